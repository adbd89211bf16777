// The VPD editor's operations, declared once for both configurations: one
// table of static functions over a configuration (vpd.h), instantiated for
// each in its own unit (vpd_tamblin.cpp, vpd_dorrant.cpp). Each program's
// namespace gives the table's functions their names (vpd_names.h).
//
// Every operation returns one of the result codes of vpd.h (16-bit).
// FindVPDField, ModifyVPDField, DeleteVPDField, CreateVPDField, SaveVPD,
// DeleteVPD, IsVPDModified, GetVPDChecksum and IsVPDByteReversed take valid
// image and record pointers only.
#pragma once

#include "vpd.h"

namespace hux_vpd {

template <class Config> struct Operations {
    using VPD_FIELD_VALUE = BasicVpdFieldValue<Config::kValueDataBytes>;
    using VPD_IMAGE = BasicVpdImage<Config>;

    // Loading: from the NVM through the pointer word 0x2F or another one, or
    // from a caller's words (1 to the configuration's image words) into a
    // buffer-only image.
    static UINT16 LoadVPD(HUX_ADAPTER_HANDLE Handle, VPD_IMAGE* Image);
    static UINT16 LoadVPDPtrOverride(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, VPD_IMAGE* Image);
    static UINT16 LoadVPDFromBuffer(const UINT16* Words, UINT16 Count, VPD_IMAGE* Image);
    // A buffer-only image from the flash bytes at `Offset`, each 32-bit group
    // taken in reverse byte order.
    static UINT16 LoadVPDFromFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Offset,
                                   VPD_IMAGE* Image) requires Config::kFlashAndArrayCalls;

    // Enumeration of the identifier string and the keywords, in image order.
    static UINT16 EnumFirstVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);
    static UINT16 EnumNextVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);

    // Finding (kind 1: the identifier string, the key is not used; kinds 4
    // and 5: the keyword with both key characters) and editing. Every edit
    // rebuilds the whole image and parses it again.
    static UINT16 FindVPDField(const VPD_IMAGE* Image, UINT32 Kind, const CHAR* Key, VPD_FIELD_VALUE* Value);
    static UINT16 ModifyVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
    static UINT16 DeleteVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
    static UINT16 CreateVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);

    // Saving: pads every item to four bytes, then writes the pointer word,
    // the used words and the NVM checksum. A buffer-only image is only marked
    // clean.
    static UINT16 SaveVPD(VPD_IMAGE* Image);
    // The padding step of SaveVPD on its own (also for buffer-only images).
    static UINT16 alignVPD(VPD_IMAGE* Image);
    // Aligns the image and copies its used words out; `Count` is the room of
    // the caller's array on entry and the number of words copied on return.
    static UINT16 SaveVPDToArray(VPD_IMAGE* Image, UINT16* Words, UINT16* Count) requires Config::kFlashAndArrayCalls;

    // Empty images. A size above the configuration's default capacity is
    // clamped to it. CreateVPD checks the pointer word and the area and
    // builds the empty image with or without an empty VPD-W section as the
    // configuration says; InitializeVPD builds it without, unchecked.
    static UINT16 CreateVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Size,
                            VPD_IMAGE* Image);
    static UINT16 InitializeVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Capacity,
                                VPD_IMAGE* Image) requires Config::kFlashAndArrayCalls;
    static UINT16 CreateBufferVPD(UINT16 Size, VPD_IMAGE* Image);
    static UINT16 DeleteVPD(VPD_IMAGE* Image);

    static BOOLEAN IsVPDModified(const VPD_IMAGE* Image);
    static UINT8 GetVPDChecksum(const VPD_IMAGE* Image);
    static BOOLEAN IsVPDByteReversed(const VPD_IMAGE* Image);
    static UINT16 GetVPDData(VPD_IMAGE* Image, UINT16** Words, UINT16* Count);
    static const char* GetVPDErrorString(UINT32 Code);

    // One NVM word write, tried up to the configuration's number of times
    // with 500 us after every failure; the result of the last try.
    static HUX_STATUS HuxWriteEeprom16Wrapper(HUX_ADAPTER_HANDLE Handle, UINT32 Word,
                                              UINT16 Value) requires Config::kFlashAndArrayCalls;

    // Lower-level operations the programs and tests may use.
    static void ClearVPD(VPD_IMAGE* Image);
    static UINT16 RetrieveField(const VPD_IMAGE* Image, UINT16 Index, VPD_FIELD_VALUE* Value);
    static UINT16 DissectVPD(VPD_IMAGE* Image);
    static UINT8 GetVPDByte(const VPD_IMAGE* Image, UINT16 Offset);
    static void PutVPDByte(VPD_IMAGE* Image, UINT16 Offset, UINT8 Byte);
};

// Each configuration's unit instantiates its table.
extern template struct Operations<FirstConfiguration>;
extern template struct Operations<SecondConfiguration>;

} // namespace hux_vpd
