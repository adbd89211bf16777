// Branding texts: the lookup and copy rules of the branding tables, the
// core's generic table for devices that no module supports, the flash chip
// name and the physical-layer name.
#include <cstdio>
#include <cstring>

#include "device_i.h"
#include "device_i_dispatch.h"

// These rows leave subsystem and revision open, so vendor and device alone decide. The fallback
// row has to stay last, because the lookup takes its default name from Rows - 1.
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_GenericAdapterLookupTable[HUX_GENERIC_BRANDING_ROWS] = {
    // Non-network functions of the maker's chipsets.
    {0x8086, 0x2918, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Chipset LPC Interface Controller", ""},
    {0x8086, 0x2922, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Chipset SATA AHCI Controller", ""},
    {0x8086, 0x2930, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Chipset SMBus Controller", ""},
    {0x8086, 0x2934, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Chipset USB UHCI Controller", ""},
    {0x8086, 0x293E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Chipset High Definition Audio Controller", ""},
    HUX_BRANDING_FALLBACK_ROW,
};

// Values are compared whole, not bit by bit, so a combination needs a row of its own: 0x3 is 0x1 |
// 0x2 and 0xA80 is 0x800 | 0x200 | 0x80. A combination without a row, such as 0x5, is reported as
// "None".
const HUX_PHY_LAYER_NAME Global_PhyLayerNames[HUX_PHY_LAYER_NAME_ROWS] = {
    {0x0u, "Unknown"},
    {0x1u, "10GBase-T"},
    {0x2u, "1000Base-T"},
    {0x3u, "10GBase-T / 1000Base-T"},
    {0x4u, "100Base-TX"},
    {0x7u, "10GBase-T / 1000Base-T / 100Base-TX"},
    {0x8u, "SFP Plus CU"},
    {0x10u, "10GBase-LR"},
    {0x20u, "10GBase-LRM"},
    {0x40u, "10GBase-SR"},
    {0x80u, "10GBase-KX4"},
    {0x100u, "10GBase-CX4"},
    {0x200u, "1000Base-KX"},
    {0x280u, "10GBase-KX4 / 1000Base-KX"},
    {0x400u, "1000Base-BX"},
    {0x800u, "10GBase-KR"},
    {0x880u, "10GBase-KR / 10GBase-KX4"},
    {0xA80u, "10GBase-KR / 10GBase-KX4 / 1000Base-KX"},
    {0x2000u, "SFP Plus Active DA"},
    {0x4000u, "40GBase-KR4"},
    {0x8000u, "40GBase-CR4"},
    {0x10000u, "10GBase-CR1"},
    {0x20000u, "40GBase-SR4"},
    {0x40000u, "40GBase-LR4"},
    {0x80000u, "20GBase-KR2"},
    {0x100000u, "1GBase-SGMII"},
    {0x200000u, "10GBase-XFI"},
    {0x400000u, "10GBase-SFI"},
    {0x800000u, "40GBase-XLAUI"},
    {0x1000000u, "40GBase-XLPPI"},
};

const CHAR Global_AdapterOverrideName[] = "Gigabit Dual Port Server Connection";

// Does not return null: an empty table gives "", and a null identity or one without a match gives
// the last row's name. In the generic table 8086:2922 gives "Chipset SATA AHCI Controller" with
// length 28, and an all-zero identity gives "Unknown Device" with length 14.
const CHAR* _HuxLookupBrandingString(const HUX_ADAPTER_VENDOR_INFO* Identity, UINT32* Length,
                                     const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table, UINT32 Rows) {
    if (Table == nullptr || Rows == 0) {
        if (Length != nullptr)
            *Length = 0;
        return "";
    }
    const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& fallback = Table[Rows - 1];
    const CHAR* name = fallback.AdapterName;
    if (Identity != nullptr) {
        // The first matching row wins, so specific rows stand before the
        // general rows of the same device.
        for (UINT32 i = 0; i < Rows; ++i) {
            const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& row = Table[i];
            // Vendor and device have no wildcard here. The 0xFFFF of the fallback row is compared
            // literally, so that row normally serves through the default set above and not through
            // a match.
            if (row.Vendor != Identity->Vendor || row.Device != Identity->Device)
                continue;
            if (row.Revision != HUX_BRANDING_ANY_REVISION && row.Revision != Identity->Revision)
                continue;
            if (row.SubVendor != HUX_BRANDING_ANY_ID && row.SubVendor != Identity->SubVendor)
                continue;
            if (row.SubDevice != HUX_BRANDING_ANY_ID && row.SubDevice != Identity->SubDevice)
                continue;
            // A matching row without a name still ends the search, and the fallback name stands.
            if (row.AdapterName != nullptr)
                name = row.AdapterName;
            break;
        }
    }
    if (name == nullptr)
        name = "";
    if (Length != nullptr)
        *Length = static_cast<UINT32>(std::strlen(name));
    return name;
}

// *Size goes in as the buffer's room and comes out as the text's length, which can be larger than
// the buffer, so a caller must set it again before reusing it. "Unknown Device" with a room of 8
// leaves "Unknown" and a terminator, sets *Size to 14 and returns HUX_NOT_ENOUGH_SPACE.
HUX_STATUS _HuxCopyBrandingString(const CHAR* Text, UINT32 Length, CHAR* Buffer, UINT32* Size) {
    if (Text == nullptr || Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 room = *Size;
    if (room != 0) {
        Buffer[0] = '\0';
        const UINT32 copied = Length < room ? Length : room;
        std::memcpy(Buffer, Text, copied);
        // The text is copied without its terminator, so a shorter one is ended here; the write to
        // the last byte below ends a cut one.
        if (copied < room)
            Buffer[copied] = '\0';
        Buffer[room - 1] = '\0';
    }
    *Size = Length;
    return room < Length ? HUX_NOT_ENOUGH_SPACE : HUX_SUCCESS;
}

// Unlike the lookup, this rejects a null identity. A device without a row is no error: the
// fallback name is copied like any other.
HUX_STATUS _HuxGetDeviceBrandingStringFromVendorInfoTable(const HUX_ADAPTER_VENDOR_INFO* Identity, CHAR* Buffer,
                                                          UINT32* Size, const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table,
                                                          UINT32 Rows) {
    if (Identity == nullptr || Buffer == nullptr || Size == nullptr || Table == nullptr || Rows == 0)
        return HUX_INVALID_PARAMETER;
    UINT32 length = 0;
    const CHAR* name = _HuxLookupBrandingString(Identity, &length, Table, Rows);
    return _HuxCopyBrandingString(name, length, Buffer, Size);
}

HUX_STATUS HuxGetFlashChipIdString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Buffer == nullptr || Size == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    // A module that answers through its slot settles the call, text and status alike; the steps
    // below serve the other adapters.
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetFlashChipIdString, status, Handle, Buffer, Size))
        return status;
    UINT16 id = 0;
    status = HuxGetFlashChipId(Handle, &id);
    if (status == 0) {
        const CHAR* name = nullptr;
        if (Handle->FlashInfo.SerialFlash) {
            // The identification stored the chip's row in the adapter.
            name = Handle->FlashInfo.FlashChipInfo.StringName;
            // A serial chip without a stored name is treated as no flash, which leads to the "No
            // FLASH" text below.
            if (name == nullptr)
                status = HUX_FLASH_DOES_NOT_EXIST;
        } else {
            status = _HuxLookupFlashChipIdAndStatus(id, &name);
        }
        // A name that had to be cut still returns success; *Size then holds the full length.
        if (status == 0) {
            (void)_HuxCopyBrandingString(name, static_cast<UINT32>(std::strlen(name)), Buffer, Size);
            return HUX_SUCCESS;
        }
    }
    // These two cases put a displayable text in the buffer but still return their error status.
    // Other errors leave the buffer as it was.
    if (status == HUX_FLASH_DOES_NOT_EXIST) {
        static constexpr CHAR kNoFlash[] = "No FLASH";
        (void)_HuxCopyBrandingString(kNoFlash, sizeof(kNoFlash) - 1, Buffer, Size);
    } else if (status == HUX_FLASH_ID_UNKNOWN && *Size != 0) {
        // The ID is padded to four hex digits, so 0x1F prints as "Unknown [001F]". *Size is not
        // updated on this path.
        std::snprintf(Buffer, *Size, "Unknown [%-4.4X]", id);
    }
    return status;
}

// Any non-null buffer gives success, even when the type query fails. Size is passed by value, so
// the caller does not learn that a text was cut.
HUX_STATUS HuxGetPhyLayerTypeString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32 Size) {
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed query leaves the type 0, "Unknown".
    HUX_PHYSICAL_LAYER_TYPE type = 0;
    (void)HuxGetSupportedPhysicalLayerType(Handle, &type);
    // Stays only for a type without a row; type 0 has one and reads "Unknown".
    const CHAR* text = "None";
    for (const HUX_PHY_LAYER_NAME& row : Global_PhyLayerNames) {
        if (row.Value == type) {
            text = row.Text;
            break;
        }
    }
    UINT32 size = Size;
    (void)_HuxCopyBrandingString(text, static_cast<UINT32>(std::strlen(text)), Buffer, &size);
    return HUX_SUCCESS;
}

// The empty modules' tables hold only the fallback row.
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module8AdapterLookupTable[HUX_EMPTY_MODULE_BRANDING_ROWS] = {
    HUX_BRANDING_FALLBACK_ROW,
};
// With one row, Rows - 1 is 0, so each identity ends up with "Unknown Device".
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module9AdapterLookupTable[HUX_EMPTY_MODULE_BRANDING_ROWS] = {
    HUX_BRANDING_FALLBACK_ROW,
};
