// The VPD editor's image logic: buffer in, buffer out. Parsing, retrieving,
// enumerating and finding fields, the serialiser and the three edits, the
// padding, loading from a caller's words, the empty-image builders and the
// export of the used words, all over one configuration (vpd.h). Nothing here
// reaches an adapter; the NVM and flash reads and writes are in vpd_nvm.h.
#pragma once

#include <array>
#include <cstring>

#include "vpd.h"

namespace hux_vpd {

// The editor's debug hook. Progress and error texts are handed to it and
// not printed.
[[gnu::format(printf, 1, 2)]] inline void vpddbg(const char*, ...) {}

// The empty images the builders write: an identifier string of length 0, a
// VPD-R section holding only RV (checksum 0x41), with or without an empty
// VPD-W section, and the end tag.
inline constexpr std::array<UINT8, 14> kEmptyImageWithReadWrite = {
    kTagString, 0x00, 0x00, kTagReadOnly, 0x04, 0x00, 'R', 'V', 0x01, 0x41, kTagReadWrite, 0x00, 0x00, kTagEnd};
inline constexpr std::array<UINT8, 11> kEmptyImageWithoutReadWrite = {
    kTagString, 0x00, 0x00, kTagReadOnly, 0x04, 0x00, 'R', 'V', 0x01, 0x41, kTagEnd};

// The byte sum of the bytes before `end`, modulo 256.
template <size_t N> constexpr UINT8 byte_sum(const std::array<UINT8, N>& bytes, size_t end) {
    UINT32 sum = 0;
    for (size_t i = 0; i < end; ++i)
        sum += bytes[i];
    return static_cast<UINT8>(sum);
}
// Both empty images carry a correct checksum at byte 9.
static_assert(byte_sum(kEmptyImageWithReadWrite, 10) == 0);
static_assert(byte_sum(kEmptyImageWithoutReadWrite, 10) == 0);

template <class Config> struct ImageEditor {
    using Image = BasicVpdImage<Config>;
    using Value = BasicVpdFieldValue<Config::kValueDataBytes>;

    static constexpr UINT32 kImageBytes = Config::kImageWords * 2u;
    static constexpr UINT16 kDefaultCapacity = Config::kDefaultCapacity;
    static constexpr UINT16 kSmallestImage = 14;

    // ---- Clearing and byte access -----------------------------------------

    static void ClearVPD(Image* image) {
        std::memset(static_cast<void*>(image), 0, sizeof(Image));
        image->Capacity = kDefaultCapacity;
    }

    // Byte i of the image: the low byte of word i/2 for even i, the high byte
    // for odd i, the other way round when the image is byte-reversed. Offsets
    // past the word array read as 0 (the parser can look one byte past the
    // capacity at an RV keyword of length 0).
    static UINT8 GetVPDByte(const Image* image, UINT32 i) {
        if (i >= kImageBytes)
            return 0;
        const UINT16 word = image->Words[i / 2];
        const bool high = ((i & 1u) != 0) != (image->ByteReversed != FALSE);
        return static_cast<UINT8>(high ? word >> 8 : word & 0xFFu);
    }

    // The byte as stored in normal order, whatever the flag says.
    static UINT8 StoredByte(const Image* image, UINT32 i) {
        if (i >= kImageBytes)
            return 0;
        const UINT16 word = image->Words[i / 2];
        return static_cast<UINT8>((i & 1u) != 0 ? word >> 8 : word & 0xFFu);
    }

    // Writing always uses the normal order.
    static void PutVPDByte(Image* image, UINT32 i, UINT8 byte) {
        if (i >= kImageBytes)
            return;
        UINT16& word = image->Words[i / 2];
        word = (i & 1u) != 0 ? static_cast<UINT16>((word & 0x00FFu) | (byte << 8))
                             : static_cast<UINT16>((word & 0xFF00u) | byte);
    }

    static void HexDump(const Image* image) {
        vpddbg("   Raw VPD view\n");
        vpddbg("   ------------\n");
        for (UINT32 row = 0; row < image->Capacity && row < kImageBytes; row += 16) {
            vpddbg("   %02X: ", row / 2);
            for (UINT32 word = 0; word < 8; ++word)
                vpddbg("%04X ", image->Words[(row / 2 + word) % Config::kImageWords]);
            vpddbg("  ");
            for (UINT32 i = 0; i < 16; ++i) {
                const UINT8 c = GetVPDByte(image, row + i);
                vpddbg("%c", c >= 0x20 && c < 0x7F ? c : '.');
            }
            vpddbg("\n");
        }
    }

    // ---- Parsing ------------------------------------------------------------

    static bool IsTag(UINT8 byte) {
        return byte == kTagString || byte == kTagReadOnly || byte == kTagReadWrite || byte == kTagEnd;
    }

    static VPD_FIELD* NewField(Image* image) {
        if (image->FieldCount >= Config::kFieldEntries)
            return nullptr;
        VPD_FIELD* field = &image->Fields[image->FieldCount++];
        *field = VPD_FIELD{};
        return field;
    }

    static UINT16 HeaderLength(const Image* image, UINT32 start) {
        return static_cast<UINT16>(GetVPDByte(image, start + 1) | GetVPDByte(image, start + 2) << 8);
    }

    static UINT16 DissectString(Image* image, UINT16* offset) {
        const UINT32 start = *offset;
        if (start + 3 > image->Capacity) {
            vpddbg("Error: DissectString: SIZE\n");
            return VPD_DECODING_ERROR;
        }
        const UINT16 length = HeaderLength(image, start);
        if (start + 3 + length > image->Capacity) {
            vpddbg("Error: DissectString: SIZE (1)\n");
            return VPD_DECODING_ERROR;
        }
        VPD_FIELD* field = NewField(image);
        if (field == nullptr)
            return VPD_DECODING_ERROR;
        field->Kind = VPD_FIELD_STRING;
        field->Length = length;
        field->Offset = static_cast<UINT16>(start + 3);
        vpddbg("Dissected String at offset %d\n", static_cast<int>(start));
        *offset = static_cast<UINT16>(start + 3 + length);
        return VPD_SUCCESS;
    }

    static UINT16 DissectKey(Image* image, bool read_only, UINT16* offset) {
        const UINT32 start = *offset;
        if (start + 3 > image->Capacity) {
            vpddbg("Error: DissectKey:SIZE\n");
            return VPD_DECODING_ERROR;
        }
        const CHAR first = static_cast<CHAR>(GetVPDByte(image, start));
        const CHAR second = static_cast<CHAR>(GetVPDByte(image, start + 1));
        const UINT8 length = GetVPDByte(image, start + 2);
        const UINT32 data = start + 3;
        if (data + length > image->Capacity) {
            vpddbg("Error: DissectKey:SIZE\n");
            return VPD_DECODING_ERROR;
        }
        // The entry is counted before its key is checked, so a rejected key
        // stays in the table as a keyword of its section.
        VPD_FIELD* field = NewField(image);
        if (field == nullptr)
            return VPD_DECODING_ERROR;
        field->Kind = read_only ? VPD_FIELD_RO_KEYWORD : VPD_FIELD_RW_KEYWORD;
        field->Key[0] = first;
        field->Key[1] = second;
        field->Length = length;
        field->Offset = static_cast<UINT16>(data);
        if (first == 'R' && second == 'V') {
            if (!read_only) {
                vpddbg("Checksum encountered in VPDW!\n");
                return VPD_DECODING_ERROR;
            }
            // Only the first data byte counts; the rest is skipped, and the
            // parse always moves on by at least one byte.
            field->Kind = VPD_FIELD_CHECKSUM;
            field->Checksum = GetVPDByte(image, data);
            image->Checksum = field->Checksum;
            *offset = static_cast<UINT16>(data + (length > 0 ? length : 1));
        } else if (!IsAcceptedKey(first, second, Config::kExtraKeys)) {
            vpddbg("Error: DissectVPDKey: Unknown '%c%c' at offset %d\n", first, second, static_cast<int>(start));
            return VPD_DECODING_ERROR;
        } else {
            *offset = static_cast<UINT16>(data + length);
        }
        vpddbg("Dissected %s Key at offset %d: %c%c Len=%d\n", read_only ? "VPDR" : "VPDW", static_cast<int>(start),
               first, second, length);
        return VPD_SUCCESS;
    }

    static UINT16 DissectHive(Image* image, bool read_only, UINT16* offset) {
        const UINT32 start = *offset;
        if (start + 3 > image->Capacity) {
            vpddbg("Error: SIZE\n");
            return VPD_DECODING_ERROR;
        }
        const UINT16 length = HeaderLength(image, start);
        const UINT32 end = start + 3 + length;
        if (end > image->Capacity) {
            vpddbg("Error: SIZE\n");
            return VPD_DECODING_ERROR;
        }
        VPD_FIELD* field = NewField(image);
        if (field == nullptr)
            return VPD_DECODING_ERROR;
        field->Kind = read_only ? VPD_FIELD_READ_ONLY : VPD_FIELD_READ_WRITE;
        field->Length = length;
        field->Offset = static_cast<UINT16>(start + 3);
        vpddbg("Found %s Hive at offset %d\n", read_only ? "VPDR" : "VPDW", static_cast<int>(start));
        UINT16 position = static_cast<UINT16>(start + 3);
        while (position < end) {
            const UINT16 result = DissectKey(image, read_only, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        if (position != end) {
            vpddbg("byteoffset does not match hive_end (%d %d)\n", position, static_cast<int>(end));
            return VPD_DECODING_ERROR;
        }
        *offset = position;
        return VPD_SUCCESS;
    }

    static UINT16 DissectEnd(Image* image, UINT16* offset) {
        if (*offset + 1u > image->Capacity) {
            vpddbg("Error: DissectEnd:SIZE\n");
            return VPD_DECODING_ERROR;
        }
        VPD_FIELD* field = NewField(image);
        if (field == nullptr)
            return VPD_DECODING_ERROR;
        field->Kind = VPD_FIELD_END;
        field->Offset = *offset;
        vpddbg("Dissected END at offset %d\n", *offset);
        *offset = static_cast<UINT16>(*offset + 1);
        image->UsedLength = *offset;
        return VPD_END;
    }

    static UINT16 DissectField(Image* image, UINT16* offset) {
        const UINT8 tag = GetVPDByte(image, *offset);
        vpddbg("In DissectField, byteoffset %d, tag is %d\n", *offset, tag);
        switch (tag) {
        case kTagString:
            return DissectString(image, offset);
        case kTagReadOnly:
            return DissectHive(image, true, offset);
        case kTagReadWrite:
            return DissectHive(image, false, offset);
        case kTagEnd:
            return DissectEnd(image, offset);
        default:
            return VPD_DECODING_ERROR;
        }
    }

    static UINT16 DissectVPD(Image* image) {
        if constexpr (Config::kBlankTestInParser) {
            if (IsBlankArea(image->Words[0], image->Words[1]))
                return VPD_BLANK;
        }
        image->ByteReversed = FALSE;
        if (!IsTag(GetVPDByte(image, 0)) && IsTag(GetVPDByte(image, 1)))
            image->ByteReversed = TRUE;
        image->FieldCount = 0;
        UINT16 offset = 0;
        UINT16 result;
        do {
            result = DissectField(image, &offset);
        } while (result == VPD_SUCCESS && offset < image->Capacity);
        if (result == VPD_END)
            return VPD_SUCCESS;
        if (result == VPD_SUCCESS) {
            vpddbg("Error: reached VPD end without seeing SMALL_RESOURCE_END\n");
            return VPD_DECODING_ERROR;
        }
        HexDump(image);
        return result;
    }

    // ---- Retrieving, enumerating and finding --------------------------------

    static UINT16 RetrieveField(const Image* image, UINT16 index, Value* value) {
        if (index >= image->FieldCount)
            return VPD_END;
        const VPD_FIELD& field = image->Fields[index];
        if (field.Length >= Config::kValueDataBytes)
            return VPD_INTERNAL_ERROR;
        value->Kind = field.Kind;
        value->Key[0] = field.Key[0];
        value->Key[1] = field.Key[1];
        value->Length = field.Length;
        for (UINT32 i = 0; i < field.Length; ++i)
            value->Data[i] = GetVPDByte(image, field.Offset + i);
        value->Data[field.Length] = 0;
        switch (field.Kind) {
        case VPD_FIELD_READ_ONLY:
        case VPD_FIELD_READ_WRITE:
        case VPD_FIELD_CHECKSUM:
        case VPD_FIELD_END:
            return VPD_DATA;
        default:
            return VPD_SUCCESS;
        }
    }

    // Retrieves from the cursor on, skipping headers, RV and the end tag.
    static UINT16 EnumFromCursor(Image* image, Value* value) {
        UINT16 result;
        do {
            result = RetrieveField(image, image->Cursor, value);
            image->Cursor = static_cast<UINT16>(image->Cursor + 1);
        } while (result == VPD_DATA);
        return result;
    }

    static UINT16 EnumFirstVPDField(Image* image, Value* value) {
        if (image == nullptr || value == nullptr)
            return VPD_INTERNAL_ERROR;
        image->Cursor = 0;
        return EnumFromCursor(image, value);
    }

    static UINT16 EnumNextVPDField(Image* image, Value* value) {
        if (image == nullptr || value == nullptr)
            return VPD_INTERNAL_ERROR;
        return EnumFromCursor(image, value);
    }

    static bool field_names_match(UINT32 kind, const CHAR* key, const VPD_FIELD& field) {
        if (kind == VPD_FIELD_STRING)
            return field.Kind == VPD_FIELD_STRING;
        if (kind == VPD_FIELD_RO_KEYWORD || kind == VPD_FIELD_RW_KEYWORD)
            return field.Kind == kind && field.Key[0] == key[0] && field.Key[1] == key[1];
        return false;
    }

    // The index of the first entry that matches, or -1.
    static int FindIndex(const Image* image, UINT32 kind, const CHAR* key) {
        for (UINT16 i = 0; i < image->FieldCount; ++i)
            if (field_names_match(kind, key, image->Fields[i]))
                return i;
        return -1;
    }

    static UINT16 FindVPDField(const Image* image, UINT32 kind, const CHAR* key, Value* value) {
        const int index = FindIndex(image, kind, key);
        if (index < 0)
            return VPD_END;
        return RetrieveField(image, static_cast<UINT16>(index), value);
    }

    // The last header of the given kind before `index`, or -1.
    static int HeaderBefore(const Image* image, int index, UINT32 header_kind) {
        for (int i = index - 1; i >= 0; --i)
            if (image->Fields[i].Kind == header_kind)
                return i;
        return -1;
    }

    static int FirstOfKind(const Image* image, UINT32 kind) {
        for (UINT16 i = 0; i < image->FieldCount; ++i)
            if (image->Fields[i].Kind == kind)
                return i;
        return -1;
    }

    // The section header a keyword of this kind belongs to.
    static UINT32 SectionOf(UINT32 keyword_kind) {
        return keyword_kind == VPD_FIELD_RO_KEYWORD ? VPD_FIELD_READ_ONLY : VPD_FIELD_READ_WRITE;
    }

    // ---- Serialising ----------------------------------------------------------

    static UINT8 DataByte(const Value* value, UINT32 i) { return i < Config::kValueDataBytes ? value->Data[i] : 0; }

    // The text up to its first zero byte or its length, padded with spaces.
    static void SerializeString(const Value* value, Image* image, UINT32 position) {
        bool ended = false;
        for (UINT32 i = 0; i < value->Length; ++i) {
            const UINT8 c = ended ? 0 : DataByte(value, i);
            ended = ended || c == 0;
            PutVPDByte(image, position + i, ended ? ' ' : c);
        }
    }

    static void SerializeData(const Value* value, Image* image, UINT32 position) {
        for (UINT32 i = 0; i < value->Length; ++i)
            PutVPDByte(image, position + i, DataByte(value, i));
    }

    // Writes one field at the running position and moves the position past
    // the bytes written. The capacity check counts length + 3 bytes for
    // every kind but RV and the end tag, so a section header is only written
    // when its whole section would fit. RV counts what it writes: its
    // checksum byte even at a length of 0.
    static UINT16 SerializeField(const Value* value, Image* image, UINT16* position) {
        UINT32 need;
        switch (value->Kind) {
        case VPD_FIELD_STRING:
        case VPD_FIELD_READ_ONLY:
        case VPD_FIELD_READ_WRITE:
        case VPD_FIELD_RO_KEYWORD:
        case VPD_FIELD_RW_KEYWORD:
            need = value->Length + 3u;
            break;
        case VPD_FIELD_CHECKSUM:
            need = 3u + (value->Length > 0 ? value->Length : 1u);
            break;
        case VPD_FIELD_END:
            need = 1;
            break;
        default:
            return VPD_INTERNAL_ERROR;
        }
        const UINT32 at = *position;
        if (at + need > image->Capacity)
            return VPD_NO_SPACE;
        // A keyword's length is one byte, and RV is the checksum keyword: a
        // longer value or a read-only keyword named RV would be read back as
        // something other than what was asked for, so the field is refused
        // before the image changes.
        const bool keyword = value->Kind == VPD_FIELD_RO_KEYWORD || value->Kind == VPD_FIELD_RW_KEYWORD ||
                             value->Kind == VPD_FIELD_CHECKSUM;
        if (keyword && value->Length > 0xFF)
            return VPD_DECODING_ERROR;
        if (value->Kind == VPD_FIELD_RO_KEYWORD && value->Key[0] == 'R' && value->Key[1] == 'V')
            return VPD_DECODING_ERROR;
        const UINT8 low = static_cast<UINT8>(value->Length & 0xFFu);
        const UINT8 high = static_cast<UINT8>(value->Length >> 8);
        UINT32 written = 0;
        switch (value->Kind) {
        case VPD_FIELD_STRING:
            PutVPDByte(image, at, kTagString);
            PutVPDByte(image, at + 1, low);
            PutVPDByte(image, at + 2, high);
            SerializeString(value, image, at + 3);
            written = 3u + value->Length;
            break;
        case VPD_FIELD_READ_ONLY:
        case VPD_FIELD_READ_WRITE:
            PutVPDByte(image, at, value->Kind == VPD_FIELD_READ_ONLY ? kTagReadOnly : kTagReadWrite);
            PutVPDByte(image, at + 1, low);
            PutVPDByte(image, at + 2, high);
            written = 3;
            break;
        case VPD_FIELD_RO_KEYWORD:
        case VPD_FIELD_RW_KEYWORD:
            PutVPDByte(image, at, static_cast<UINT8>(value->Key[0]));
            PutVPDByte(image, at + 1, static_cast<UINT8>(value->Key[1]));
            PutVPDByte(image, at + 2, low);
            SerializeData(value, image, at + 3);
            written = 3u + value->Length;
            break;
        case VPD_FIELD_CHECKSUM: {
            PutVPDByte(image, at, 'R');
            PutVPDByte(image, at + 1, 'V');
            PutVPDByte(image, at + 2, low);
            // Every byte from offset 0 was written by this serialisation, so
            // the stored bytes are the written ones.
            UINT32 sum = 0;
            for (UINT32 i = 0; i < at + 3; ++i)
                sum += StoredByte(image, i);
            const UINT8 checksum = static_cast<UINT8>(0x100u - (sum & 0xFFu));
            image->Checksum = checksum;
            PutVPDByte(image, at + 3, checksum);
            for (UINT32 i = 1; i < value->Length; ++i)
                PutVPDByte(image, at + 3 + i, 0);
            // The checksum byte is written even for a length of 0, as the
            // parser skips at least one byte after RV.
            written = 3u + (value->Length > 0 ? value->Length : 1u);
            break;
        }
        case VPD_FIELD_END:
            PutVPDByte(image, at, kTagEnd);
            image->UsedLength = static_cast<UINT16>(at + 1);
            written = 1;
            break;
        }
        *position = static_cast<UINT16>(at + written);
        return VPD_SUCCESS;
    }

    // Whether the field table is a whole parse, ending with the end tag. An
    // image whose last parse failed holds only the fields before the failure;
    // rebuilt from them, the image would lose the rest or pick up stale bytes
    // after them, so edits and padding refuse it.
    static bool Decoded(const Image* image) {
        return image->FieldCount > 0 && image->Fields[image->FieldCount - 1].Kind == VPD_FIELD_END;
    }

    // Replaces the image words by the scratch's and parses them again.
    static UINT16 TakeScratch(Image* image, const Image& scratch) {
        std::memcpy(image->Words, scratch.Words, sizeof(image->Words));
        image->Modified = TRUE;
        return DissectVPD(image);
    }

    // ---- Editing ----------------------------------------------------------------

    static UINT16 ModifyVPDField(Image* image, const Value* value) {
        Value old;
        const UINT16 found = FindVPDField(image, value->Kind, value->Key, &old);
        if (found != VPD_SUCCESS)
            return found;
        if (!Decoded(image))
            return VPD_DECODING_ERROR;
        const int index = FindIndex(image, value->Kind, value->Key);
        const int header = value->Kind == VPD_FIELD_STRING ? -1 : HeaderBefore(image, index, SectionOf(value->Kind));
        Image scratch = *image;
        Value field;
        UINT16 position = 0;
        for (UINT16 i = 0; i < image->FieldCount; ++i) {
            UINT16 result = RetrieveField(image, i, &field);
            if (result != VPD_SUCCESS && result != VPD_DATA)
                return result;
            if (i == header)
                field.Length = static_cast<UINT16>(field.Length + value->Length - old.Length);
            result = SerializeField(i == index ? value : &field, &scratch, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        return TakeScratch(image, scratch);
    }

    static UINT16 DeleteVPDField(Image* image, const Value* value) {
        Value old;
        const UINT16 found = FindVPDField(image, value->Kind, value->Key, &old);
        if (found != VPD_SUCCESS)
            return found;
        if (!Decoded(image))
            return VPD_DECODING_ERROR;
        const int index = FindIndex(image, value->Kind, value->Key);
        const int header = value->Kind == VPD_FIELD_STRING ? -1 : HeaderBefore(image, index, SectionOf(value->Kind));
        Image scratch = *image;
        Value field;
        UINT16 position = 0;
        for (UINT16 i = 0; i < image->FieldCount; ++i) {
            if (i == index)
                continue;
            UINT16 result = RetrieveField(image, i, &field);
            if (result != VPD_SUCCESS && result != VPD_DATA)
                return result;
            if (i == header)
                field.Length = static_cast<UINT16>(field.Length - (old.Length + 3));
            result = SerializeField(&field, &scratch, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        return TakeScratch(image, scratch);
    }

    static UINT16 CreateVPDField(Image* image, const Value* value) {
        if (FindIndex(image, value->Kind, value->Key) >= 0)
            return VPD_FIELD_EXISTS;
        if (!Decoded(image))
            return VPD_DECODING_ERROR;
        // A read-only keyword goes just before RV, a read-write keyword just
        // before the end tag; the section that holds that place grows.
        int before = -1;
        int header = -1;
        if (value->Kind == VPD_FIELD_RO_KEYWORD) {
            before = FirstOfKind(image, VPD_FIELD_CHECKSUM);
            header = before >= 0 ? HeaderBefore(image, before, VPD_FIELD_READ_ONLY)
                                 : FirstOfKind(image, VPD_FIELD_READ_ONLY);
        } else if (value->Kind == VPD_FIELD_RW_KEYWORD) {
            before = FirstOfKind(image, VPD_FIELD_END);
            header = HeaderBefore(image, before >= 0 ? before : image->FieldCount, VPD_FIELD_READ_WRITE);
        }
        // Without a section of its kind the keyword would stand outside any
        // section, where its first byte can read as an item tag and the
        // rebuilt image decode without it: refused, the image left as it is.
        const bool keyword = value->Kind == VPD_FIELD_RO_KEYWORD || value->Kind == VPD_FIELD_RW_KEYWORD;
        if (keyword && header < 0)
            return VPD_DECODING_ERROR;

        Image scratch;
        ClearVPD(&scratch);
        Value field;
        UINT16 position = 0;
        UINT16 result;
        if (value->Kind == VPD_FIELD_STRING) {
            result = SerializeField(value, &scratch, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        for (UINT16 i = 0; i < image->FieldCount; ++i) {
            result = RetrieveField(image, i, &field);
            if (result != VPD_SUCCESS && result != VPD_DATA)
                return result;
            if (i == before) {
                result = SerializeField(value, &scratch, &position);
                if (result != VPD_SUCCESS)
                    return result;
            }
            if (i == header)
                field.Length = static_cast<UINT16>(field.Length + value->Length + 3);
            result = SerializeField(&field, &scratch, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        return TakeScratch(image, scratch);
    }

    // ---- Alignment ----------------------------------------------------------------

    static bool ReadWriteAligned(UINT16 length) {
        if constexpr (Config::kReadWritePadToFour)
            return length % 4 == 1;
        else
            return length % 2 == 1;
    }

    // Re-serialises every field so that each item takes a multiple of four
    // bytes (the second configuration pads the VPD-W section only to an odd
    // length): the identifier string is padded with spaces, the VPD-R padding
    // goes into RV, the VPD-W padding into the read-write keyword just before
    // the end tag.
    static UINT16 alignVPD(Image* image) {
        if (!Decoded(image))
            return VPD_DECODING_ERROR;
        Image scratch;
        ClearVPD(&scratch);
        UINT16 read_only_pad = 0;
        UINT16 read_write_pad = 0;
        UINT16 position = 0;
        Value field;
        for (UINT16 i = 0; i < image->FieldCount; ++i) {
            std::memset(static_cast<void*>(&field), 0, sizeof(field));
            UINT16 result = RetrieveField(image, i, &field);
            if (result != VPD_SUCCESS && result != VPD_DATA)
                return result;
            switch (field.Kind) {
            case VPD_FIELD_STRING:
                while (field.Length % 4 != 1)
                    ++field.Length;
                break;
            case VPD_FIELD_READ_ONLY:
                while (field.Length % 4 != 1) {
                    ++field.Length;
                    ++read_only_pad;
                }
                break;
            case VPD_FIELD_READ_WRITE:
                while (!ReadWriteAligned(field.Length)) {
                    ++field.Length;
                    ++read_write_pad;
                }
                break;
            case VPD_FIELD_CHECKSUM:
                field.Length = static_cast<UINT16>(field.Length + read_only_pad);
                break;
            case VPD_FIELD_RW_KEYWORD:
                if (i + 2 == image->FieldCount)
                    field.Length = static_cast<UINT16>(field.Length + read_write_pad);
                break;
            default:
                break;
            }
            result = SerializeField(&field, &scratch, &position);
            if (result != VPD_SUCCESS)
                return result;
        }
        return TakeScratch(image, scratch);
    }

    // ---- Loading from a caller's words ------------------------------------------

    static UINT16 LoadVPDFromBuffer(const UINT16* words, UINT16 count, Image* image) {
        if (image == nullptr || words == nullptr || count == 0 || count > Config::kImageWords)
            return VPD_INTERNAL_ERROR;
        ClearVPD(image);
        image->BufferOnly = TRUE;
        image->Capacity = kDefaultCapacity;
        std::memcpy(image->Words, words, count * sizeof(UINT16));
        return DissectVPD(image);
    }

    // ---- Building empty images --------------------------------------------------

    static UINT16 Clamp(UINT16 size) { return size > kDefaultCapacity ? kDefaultCapacity : size; }

    template <size_t N>
    static UINT16 BuildEmpty(HUX_ADAPTER_HANDLE handle, UINT16 pointer, UINT16 start, UINT16 capacity, Image* image,
                             const std::array<UINT8, N>& bytes) {
        ClearVPD(image);
        image->Handle = handle;
        image->PointerOffset = pointer;
        image->VpdOffset = start;
        image->Capacity = Clamp(capacity);
        image->Modified = TRUE;
        for (size_t i = 0; i < N; ++i)
            PutVPDByte(image, static_cast<UINT32>(i), bytes[i]);
        return DissectVPD(image);
    }

    // The empty image with an empty VPD-W section.
    static UINT16 SetupVPD(HUX_ADAPTER_HANDLE handle, UINT16 pointer, UINT16 start, UINT16 capacity, Image* image) {
        return BuildEmpty(handle, pointer, start, capacity, image, kEmptyImageWithReadWrite);
    }

    // The empty image without a VPD-W section.
    static UINT16 InitializeVPD(HUX_ADAPTER_HANDLE handle, UINT16 pointer, UINT16 start, UINT16 capacity,
                                Image* image) {
        if (image == nullptr)
            return VPD_INTERNAL_ERROR;
        return BuildEmpty(handle, pointer, start, capacity, image, kEmptyImageWithoutReadWrite);
    }

    static UINT16 CreateBufferVPD(UINT16 size, Image* image) {
        if (image == nullptr)
            return VPD_INTERNAL_ERROR;
        if (size < kSmallestImage)
            return VPD_NO_SPACE;
        ClearVPD(image);
        image->Capacity = Clamp(size);
        image->Modified = TRUE;
        image->BufferOnly = TRUE;
        for (size_t i = 0; i < kEmptyImageWithReadWrite.size(); ++i)
            PutVPDByte(image, static_cast<UINT32>(i), kEmptyImageWithReadWrite[i]);
        return DissectVPD(image);
    }

    // ---- Exporting the used words -------------------------------------------------

    static UINT32 UsedWords(const Image* image) {
        const UINT32 words = (image->UsedLength + 1u) / 2;
        return words < Config::kImageWords ? words : Config::kImageWords;
    }

    static UINT16 SaveVPDToArray(Image* image, UINT16* words, UINT16* count) {
        if (image == nullptr || words == nullptr || count == nullptr)
            return VPD_INTERNAL_ERROR;
        const UINT16 aligned = alignVPD(image);
        if (aligned != VPD_SUCCESS)
            return aligned;
        const UINT32 used = UsedWords(image);
        if (*count < used)
            return VPD_NO_SPACE;
        *count = static_cast<UINT16>(used);
        std::memcpy(words, image->Words, used * sizeof(UINT16));
        return VPD_SUCCESS;
    }

    static UINT16 GetVPDData(Image* image, UINT16** words, UINT16* count) {
        if (image == nullptr || words == nullptr || count == nullptr)
            return VPD_INTERNAL_ERROR;
        *words = image->Words;
        *count = static_cast<UINT16>((image->UsedLength + 1u) / 2);
        return VPD_SUCCESS;
    }
};

} // namespace hux_vpd
