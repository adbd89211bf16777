// The VPD editor: loads the PCI Vital Product Data image an adapter keeps in
// its NVM, parses it into a table of fields, edits identifier-string and
// keyword fields, re-serialises the image after every change and saves it
// back word by word.
//
// The editor is written once and built in two configurations, one per
// program: the VPD repair tool uses a 256-word image (vpd_tamblin.h), the
// byte-order repair tool a 512-word image with a few different rules
// (vpd_dorrant.h). This header holds what both share: the record layouts as
// templates over a configuration, the configurations themselves, the result
// codes and the field kinds. The operations are declared once for both in
// vpd_operations.h.
#pragma once

#include <cstdint>

#include "types/hux_types.h"

namespace hux_vpd {

// Result codes of every editor operation (16-bit).
enum : UINT16 {
    VPD_SUCCESS = 0,
    VPD_EEPROM_READ_ERROR = 1,
    VPD_EEPROM_WRITE_ERROR = 2,
    VPD_NOT_FOUND = 3,
    VPD_INTERNAL_ERROR = 4,
    VPD_OUT_OF_MEMORY = 5,
    VPD_DECODING_ERROR = 6,
    VPD_END = 7,
    VPD_DATA = 8,
    VPD_NO_SPACE = 9,
    VPD_POINTER_EXISTS = 10,
    VPD_REGION_NOT_EMPTY = 11,
    VPD_FIELD_EXISTS = 12,
    VPD_BLANK = 13,
};

// Field kinds of the field table, in image order.
enum : UINT32 {
    VPD_FIELD_STRING = 1,     // identifier string
    VPD_FIELD_READ_ONLY = 2,  // VPD-R header (length = section length)
    VPD_FIELD_READ_WRITE = 3, // VPD-W header (length = section length)
    VPD_FIELD_RO_KEYWORD = 4, // keyword of the VPD-R section
    VPD_FIELD_RW_KEYWORD = 5, // keyword of the VPD-W section
    VPD_FIELD_CHECKSUM = 6,   // the RV keyword
    VPD_FIELD_END = 7,        // end tag (length 0)
};

// Item tags of the PCI VPD resource format.
inline constexpr UINT8 kTagString = 0x82;
inline constexpr UINT8 kTagReadOnly = 0x90;
inline constexpr UINT8 kTagReadWrite = 0x91;
inline constexpr UINT8 kTagEnd = 0x78;

// The NVM word that holds the VPD pointer unless a caller names another.
inline constexpr UINT16 kDefaultPointerWord = 0x2F;

// One entry of the field table.
struct VPD_FIELD {
    UINT32 Kind;
    CHAR Key[2];    // zero for the identifier string, headers and end tag
    UINT16 Length;  // data length; for section headers the section length
    UINT16 Offset;  // first data byte; headers: first keyword; end: the tag
    UINT8 Checksum; // the stored checksum byte (RV only)
};

// The record through which a caller reads or writes one field. A retrieved
// field's data is followed by a zero byte, so a field can be retrieved only
// when its length is below the size of the data array.
template <UINT16 DataBytes> struct BasicVpdFieldValue {
    UINT32 Kind;
    CHAR Key[2];
    UINT16 Length;
    UINT8 Data[DataBytes];
};

// First configuration: 256-word image, 512-byte default capacity.
struct FirstConfiguration {
    static constexpr UINT16 kImageWords = 256;
    static constexpr UINT16 kFieldEntries = 256;
    static constexpr UINT16 kDefaultCapacity = 512;
    static constexpr UINT16 kValueDataBytes = 512;
    // The blank-area test runs only in the NVM load, before parsing.
    static constexpr bool kBlankTestInParser = false;
    // FG, LC and PG are not accepted keys.
    static constexpr bool kExtraKeys = false;
    // The NVM load stops at the first failed data-word read.
    static constexpr bool kDataReadFailureStopsLoad = true;
    // The VPD-W header is padded to 1 mod 4 (else to an odd length).
    static constexpr bool kReadWritePadToFour = true;
    // The save reads the pointer word and writes it only when it differs.
    static constexpr bool kPointerWriteOnlyWhenDiffers = false;
    // Calls of the NVM word write per word (500 us after each failure).
    static constexpr UINT32 kWordWriteTries = 1;
    // CreateVPD's empty image keeps an empty VPD-W section.
    static constexpr bool kCreateWithReadWrite = true;
    // No loading from flash, export to a word array, InitializeVPD or
    // retried word write of its own.
    static constexpr bool kFlashAndArrayCalls = false;
};

// Second configuration: 512-word image, 1024-byte default capacity.
struct SecondConfiguration {
    static constexpr UINT16 kImageWords = 512;
    static constexpr UINT16 kFieldEntries = 512;
    static constexpr UINT16 kDefaultCapacity = 1024;
    static constexpr UINT16 kValueDataBytes = 1024;
    static constexpr bool kBlankTestInParser = true;
    static constexpr bool kExtraKeys = true;
    static constexpr bool kDataReadFailureStopsLoad = false;
    static constexpr bool kReadWritePadToFour = false;
    static constexpr bool kPointerWriteOnlyWhenDiffers = true;
    static constexpr UINT32 kWordWriteTries = 10;
    static constexpr bool kCreateWithReadWrite = false;
    static constexpr bool kFlashAndArrayCalls = true;
};

// The editor's image object. The caller owns it; the editor allocates
// nothing.
template <class Config> struct BasicVpdImage {
    BOOLEAN Modified;     // set by edits and builders, cleared by a save
    BOOLEAN BufferOnly;   // no adapter behind it: never written to NVM
    BOOLEAN ByteReversed; // the two bytes of every word are exchanged
    UINT16 PointerOffset; // the NVM word that holds the VPD pointer
    UINT16 VpdOffset;     // the first NVM word of the VPD area
    HUX_ADAPTER_HANDLE Handle;
    UINT16 Words[Config::kImageWords];
    VPD_FIELD Fields[Config::kFieldEntries];
    UINT16 FieldCount;
    UINT16 UsedLength; // bytes from offset 0 through the end tag
    UINT16 Capacity;   // bytes
    UINT16 Cursor;     // the next field to enumerate
    UINT8 Checksum;    // the RV checksum byte last read or written
};

// Every parsed item takes at least three bytes (the end tag, which ends the
// parse, one), so the field table can never overflow.
static_assert(FirstConfiguration::kFieldEntries >= FirstConfiguration::kImageWords * 2 / 3 + 2);
static_assert(SecondConfiguration::kFieldEntries >= SecondConfiguration::kImageWords * 2 / 3 + 2);
static_assert(FirstConfiguration::kDefaultCapacity == FirstConfiguration::kImageWords * 2);
static_assert(SecondConfiguration::kDefaultCapacity == SecondConfiguration::kImageWords * 2);

// The text of a result code; "Unknown error code" for any other value.
const char* VpdErrorText(UINT32 Code);

// True when the first two image words both equal k * 0x1111 for one k from
// 0 to 15 (an erased or never-written area).
bool IsBlankArea(UINT16 First, UINT16 Second);

// True when the two characters are a key the parser accepts in a section
// (RV is handled by the parser itself); `extra_keys` adds FG, LC and PG.
bool IsAcceptedKey(CHAR First, CHAR Second, bool extra_keys);

} // namespace hux_vpd
