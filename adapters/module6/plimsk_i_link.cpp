// The switch host interface's link: the PCI Express connection between the
// host and the switch chip. Capabilities and state come from the bus speed
// and width the chip layer read; the one loopback is switch loopback
// (register 1 bit 2); the one link mode is "Copper". The function's port
// number is read from its PCI Vital Product Data through the VPD
// capability of its configuration space.
#include <cstring>

#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "os/pci_i.h"
#include "os/pciexp_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace {

// Debug mask of the messages printed while loopback or link settings are changed. The VPD walk
// prints under kVpdMask instead, so each can be traced without the other.
constexpr UINT32 kLinkMask = 0x1000;
constexpr UINT32 kVpdMask = 0x200;
constexpr HUX_REGISTER kLoopbackRegister = 1;
constexpr UINT32 kSwitchLoopbackBit = 0x4;
constexpr HUX_LINK_MODE kCopperMode = 2;
// Bit 31 of the VPD capability's first dword. It is written as 0 together with an address, and
// reads as 1 once the dword at that address is ready.
constexpr UINT32 kVpdFlag = 0x80000000u;
// A poll is followed by a 1 ms delay, so one VPD dword is given about 10 ms before the read gives
// up.
constexpr UINT32 kVpdPolls = 10;
// The VPD address space is 15 bits: a walk that passes its end, or takes
// more steps than its bytes could hold resources and keywords, has met an
// image whose lengths do not add up.
constexpr UINT32 kVpdEnd = 0x8000;
// Resources and keywords draw on the same count. The limit ends the walk even when p has stopped
// advancing.
constexpr UINT32 kWalkSteps = 0x8000;

// Link capability by bus speed (rows 2500, 5000, 8000) and width (x1, x2,
// x4, x8).
constexpr HUX_SPEED_DUPLEX kCapabilities[3][4] = {
    {0x20, 0x400, 0x800, 0x80},
    {0x400, 0x800, 0x80, 0x1000},
    {0x800, 0x80, 0x1000, 0x2000},
};

// The order matters: AdapterInterface is read only from a handle that passed the first test.
// Functions that go on to _HuxPlimskHw or _HuxPlimskInterface check this first.
bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

// Gives the row of kCapabilities. -1 means the speed has no row and must be tested for before
// indexing.
int SpeedRow(plimsk_bus_speed Speed) {
    switch (Speed) {
    case plimsk_bus_speed_2500:
        return 0;
    case plimsk_bus_speed_5000:
        return 1;
    case plimsk_bus_speed_8000:
        return 2;
    default:
        return -1;
    }
}

// Gives the column of kCapabilities, with -1 for a width outside the table, as SpeedRow does for
// speeds.
int WidthColumn(plimsk_bus_width Width) {
    switch (Width) {
    case plimsk_bus_width_pcie_x1:
        return 0;
    case plimsk_bus_width_pcie_x2:
        return 1;
    case plimsk_bus_width_pcie_x4:
        return 2;
    case plimsk_bus_width_pcie_x8:
        return 3;
    default:
        return -1;
    }
}

// The one place the mode value is built. The getters hand it out and _HuxPlimskSetLinkMode
// compares against it, so a mode obtained from a getter is accepted by the setter.
HUX_LINK_MODE CopperMode() { return _HuxMakeLinkMode(kCopperMode, "Copper"); }

} // namespace

// Looks up one table entry for the present bus speed and width. For example, 5000 at x4 is row 1,
// column 2, which gives 0x80. The output is set to 0 before the handle is checked, so callers that
// drop the status still work with a defined value.
HUX_STATUS _HuxPlimskGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    if (Capabilities == nullptr)
        return HUX_INVALID_PARAMETER;
    *Capabilities = 0;
    if (!Valid(Handle))
        return kHandleInvalid;
    const plimsk_hw* hw = _HuxPlimskHw(Handle);
    const int row = SpeedRow(hw->bus.speed);
    const int column = WidthColumn(hw->bus.width);
    // A -1 from either lookup would index outside the table.
    if (row < 0 || column < 0)
        return kPciCapabilityNotFound;
    *Capabilities = kCapabilities[row][column];
    return HUX_SUCCESS;
}

// AutoNegEnabled is an input here: the caller sets it first, and it decides which of the two speed
// fields receives the capabilities. The other field is marked invalid, so exactly one of them
// carries a speed.
void _HuxPlimskSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    Settings->Size = sizeof(HUX_LINK_SETTINGS);
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // Remains 0 when the bus speed or width is not in the table, and that 0 then becomes the
    // default speed.
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)_HuxPlimskGetLinkCapabilities(Handle, &capabilities);
    if (Settings->AutoNegEnabled) {
        Settings->AutoNegAdvertisedSpeedDuplex = capabilities;
        Settings->ForcedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
    } else {
        Settings->AutoNegAdvertisedSpeedDuplex = HUX_SPEED_DUPLEX_INVALID;
        Settings->ForcedSpeedDuplex = capabilities;
    }
}

// Returns the settings stored in the handle by the last reset or setup; no register is read.
// AdapterInterface is not needed for this, so only the handle itself is checked.
HUX_STATUS _HuxPlimskGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    std::memcpy(Settings, &Handle->LinkSettings, sizeof(HUX_LINK_SETTINGS));
    return HUX_SUCCESS;
}

// The hardware bit is the source of the answer, not the LoopbackMode stored in the handle. Mode
// must point to storage, since it is written without a test, and the result of the register read
// is not passed on.
HUX_STATUS _HuxPlimskGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, kLoopbackRegister, &value);
    if ((value & kSwitchLoopbackBit) != 0) {
        HuxMaskedDebugPrint(0x3020, "Current loopback mode: Switch\n");
        *Mode = HUX_LOOPBACK_MODE_SWITCH;
    } else {
        HuxMaskedDebugPrint(0x3020, "Current loopback mode: NONE\n");
        *Mode = HUX_LOOPBACK_MODE_NONE;
    }
    return HUX_SUCCESS;
}

// Success does not prove that State was filled: a null State or an invalid handle also returns
// HUX_SUCCESS, with nothing written.
HUX_STATUS _HuxPlimskGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State) {
    if (State == nullptr || !Valid(Handle))
        return HUX_SUCCESS;
    const plimsk_hw* hw = _HuxPlimskHw(Handle);
    State->Size = sizeof(HUX_LINK_STATE);
    // The link counts as up when both bus values are nonzero, whether or not the table knows them.
    // An up link can therefore still report a LinkSpeedDuplex of 0.
    const BOOLEAN link = hw->bus.width != 0 && hw->bus.speed != 0 ? TRUE : FALSE;
    State->LinkEstablished = link;
    State->MediaPresent = link;
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)_HuxPlimskGetLinkCapabilities(Handle, &capabilities);
    // The capability for the current speed and width is a single value, so it doubles as the
    // current link speed.
    State->LinkSpeedDuplex = capabilities;
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_NONE;
    (void)_HuxPlimskGetLoopbackMode(Handle, &mode);
    State->LoopbackMode = mode;
    State->LinkFlowControl = HUX_FLOW_CONTROL_NONE;
    State->MediaType = HUX_MEDIA_TYPE_COPPER;
    return HUX_SUCCESS;
}

// TRUE means that a switch to one of the two supported modes was carried out. FALSE covers both a
// mode that is already in force and a mode other than Switch or NONE, so it cannot be used to tell
// these apart.
BOOLEAN _HuxPlimskSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings) {
    HUX_LOOPBACK_MODE current = HUX_LOOPBACK_MODE_NONE;
    (void)_HuxPlimskGetLoopbackMode(Handle, &current);
    if (Settings->LoopbackMode == current)
        return FALSE;
    UINT32 value = 0;
    // Both branches read the register first and change only the loopback bit, because the other
    // bits of register 1 must keep their values.
    if (Settings->LoopbackMode == HUX_LOOPBACK_MODE_SWITCH) {
        HuxMaskedDebugPrint(kLinkMask, "Setting loopback mode to: Switch\n");
        (void)HuxReadMacRegister32(Handle, kLoopbackRegister, &value);
        (void)HuxWriteMacRegister32(Handle, kLoopbackRegister, value | kSwitchLoopbackBit);
        return TRUE;
    }
    if (Settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
        HuxMaskedDebugPrint(kLinkMask, "Setting loopback mode to: NONE\n");
        (void)HuxReadMacRegister32(Handle, kLoopbackRegister, &value);
        // The write is skipped if the bit is already clear by the time of this second read.
        if ((value & kSwitchLoopbackBit) != 0)
            (void)HuxWriteMacRegister32(Handle, kLoopbackRegister, value & ~kSwitchLoopbackBit);
        return TRUE;
    }
    return FALSE;
}

// Settings may be null, the handle's own settings, or a separate structure. Null means that the
// link is reset with the settings now in force. The chosen settings are checked against the
// capabilities, stored in the handle and applied to the loopback bit; State, if given, is filled
// last.
HUX_STATUS _HuxPlimskResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State) {
    if (!Valid(Handle))
        return kHandleInvalid;
    // Kept for comparison with the pointers used below: memcpy must not be given the same block as
    // source and destination.
    HUX_LINK_SETTINGS* own = &Handle->LinkSettings;
    HUX_LINK_SETTINGS* allocated = nullptr;
    HUX_STATUS status = HUX_SUCCESS;
    if (Settings != nullptr && Settings != own) {
        // Stored at once: they stay even when the checks below refuse them.
        std::memcpy(own, Settings, sizeof(HUX_LINK_SETTINGS));
        HuxMaskedDebugPrint(kLinkMask, "New specified settings:\n");
        HuxMaskedDebugPrint(kLinkMask, " AutoNegEnabled               = %d\n",
                            static_cast<int>(Settings->AutoNegEnabled));
        HuxMaskedDebugPrint(kLinkMask, " AutoNegAdvertisedFlowControl = 0x%X\n",
                            static_cast<UINT32>(Settings->AutoNegAdvertisedFlowControl));
        HuxMaskedDebugPrint(kLinkMask, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                            static_cast<UINT32>(Settings->AutoNegAdvertisedSpeedDuplex));
        HuxMaskedDebugPrint(kLinkMask, " ForcedSpeedDuplex            = 0x%X\n",
                            static_cast<UINT32>(Settings->ForcedSpeedDuplex));
        HuxMaskedDebugPrint(kLinkMask, " LoopbackMode                 = 0x%X\n",
                            static_cast<UINT32>(Settings->LoopbackMode));
    }
    HUX_LINK_SETTINGS* settings = Settings;
    // With no Settings given, the current ones are fetched into a temporary copy, and the rest of
    // the function works on that copy as if the caller had passed it.
    if (settings == nullptr) {
        allocated = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
        if (allocated == nullptr)
            status = kAllocationFailed;
        else
            (void)HuxGetLinkSettings(Handle, allocated);
        settings = allocated;
    }
    // Null here means that the allocation failed. The checks are skipped, status already holds
    // kAllocationFailed, and State is still filled.
    if (settings != nullptr) {
        bool checked = true;
        // The requested speeds are compared with the capabilities only when no loopback is asked
        // for; with any other mode they are stored unchecked.
        if (settings->LoopbackMode == HUX_LOOPBACK_MODE_NONE) {
            HuxMaskedDebugPrint(kLinkMask, "HUX_LOOPBACK_MODE_NONE is set\n");
            HUX_SPEED_DUPLEX capabilities = 0;
            (void)HuxGetLinkCapabilities(Handle, &capabilities);
            if (settings->AutoNegEnabled) {
                HuxMaskedDebugPrint(kLinkMask, "Autoneg link reset\n");
                // A bit that is left over is a speed the bus cannot offer. With capabilities 0x80,
                // a request of 0x80 leaves 0 and passes, while 0x880 leaves 0x800 and is refused.
                // A request of 0 passes too. The forced speed is tested in the same way.
                if ((settings->AutoNegAdvertisedSpeedDuplex & ~capabilities) != 0) {
                    HuxMaskedDebugPrint(
                        kLinkMask, "Unsupported autoneg speed settings 0x%X, adapter capabilities 0x%X\n",
                        static_cast<UINT32>(settings->AutoNegAdvertisedSpeedDuplex), static_cast<UINT32>(capabilities));
                    checked = false;
                }
            } else if ((settings->ForcedSpeedDuplex & ~capabilities) != 0) {
                HuxMaskedDebugPrint(kLinkMask, "Forcing an unsupported speed (0x%X)\n",
                                    static_cast<UINT32>(settings->ForcedSpeedDuplex));
                checked = false;
            } else {
                HuxMaskedDebugPrint(kLinkMask, "Forced link reset\n");
            }
        }
        if (checked) {
            // A caller's separate structure was already copied above; this copy matters for the
            // temporary one.
            if (settings != own)
                std::memcpy(own, settings, sizeof(HUX_LINK_SETTINGS));
            (void)_HuxPlimskSetLoopbackMode(Handle, settings);
        } else {
            status = HUX_INVALID_PARAMETER;
        }
    }
    // Filled after a refusal as well, so the caller sees the state that is really in force.
    if (State != nullptr)
        (void)HuxGetLinkState(Handle, State);
    // Holds only the temporary copy made for a null Settings, so a structure owned by the caller
    // is not released here.
    HUX_FREE(allocated);
    return status;
}

// Polling this will not reveal a change in speed, width or loopback; _HuxPlimskGetLinkState has to
// be called for that.
BOOLEAN _HuxPlimskHasLinkChanged(HUX_ADAPTER_HANDLE) { return FALSE; }
HUX_MEDIA_TYPE _HuxPlimskGetMediaType(HUX_ADAPTER_HANDLE) { return HUX_MEDIA_TYPE_COPPER; }

// Either pointer may be null, so a caller can ask for the count alone. Modes needs room for one
// entry; its size is not checked.
HUX_STATUS _HuxPlimskGetSupportedLinkMode(HUX_ADAPTER_HANDLE, HUX_LINK_MODE* Modes, UINT32* Count) {
    if (Modes != nullptr)
        Modes[0] = CopperMode();
    if (Count != nullptr)
        *Count = 1;
    return HUX_SUCCESS;
}

HUX_LINK_MODE _HuxPlimskGetLinkMode(HUX_ADAPTER_HANDLE) { return CopperMode(); }

HUX_STATUS _HuxPlimskSetLinkMode(HUX_ADAPTER_HANDLE, HUX_LINK_MODE Mode) {
    if (Mode == CopperMode())
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(0x3000, "%s: ERROR: unsupported link mode: %d\n", __func__, static_cast<int>(Mode));
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _HuxPlimskResetPhy(HUX_ADAPTER_HANDLE) {
    HuxMaskedDebugPrint(0x10000, "Entering =EMPTY= %s\n", __func__);
    return kNotImplemented;
}

// The PHY id output is left unwritten, so the caller must look at the status before using it.
HUX_STATUS _HuxPlimskGetPhyId(HUX_ADAPTER_HANDLE, UINT32*) {
    HuxMaskedDebugPrint(0x10000, "Entering =EMPTY= %s\n", __func__);
    return kNotImplemented;
}

// ---- the port number from the PCI VPD ---------------------------------------------------

HUX_STATUS _HuxPlimskReadVpdCapabilityData(HUX_DEVICE_LOCATION* Location, UINT32 CapabilityOffset, UINT16 Address,
                                           UINT32 Size, UINT8* Buffer) {
    // Refused before the bus is touched. On later errors, Buffer may already hold the bytes of the
    // dwords read up to then.
    if (Size == 0)
        return kNotSupportedInMode;
    const UINT32 start = Address;
    const UINT32 end = start + Size;
    // The configuration calls take dword indexes, not byte offsets. A capability at byte 0x40 is
    // index 0x10, and its data dword is the next index, 0x11.
    const UINT32 capability = CapabilityOffset / 4u;
    // The hardware is read in aligned dwords, while Address and Size may be unaligned. For Address
    // 6 and Size 3 the loop reads the dwords at 4 and 8, and keeps bytes 2 and 3 of the first and
    // byte 0 of the second.
    for (UINT32 a = start & ~3u; a < end; a += 4) {
        UINT32 dword = 0;
        // The low 16 bits hold the capability's id and next pointer and are written back as read.
        // The address goes into bits 16 to 30 with bit 31 clear, which starts the transfer:
        // address 8 makes the upper half 0x0008.
        HUX_STATUS status = HuxReadPciConfig32(*Location, capability, &dword);
        if (status == HUX_SUCCESS)
            status = HuxWritePciConfig32(*Location, capability, (dword & 0xFFFFu) | (a & 0x7FFFu) << 16);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI config space\n");
            return status;
        }
        bool done = false;
        // Waits for the device to raise the flag. The delay also follows the successful poll, so
        // each dword costs at least 1 ms.
        for (UINT32 poll = 0; poll < kVpdPolls && !done; ++poll) {
            status = HuxReadPciConfig32(*Location, capability, &dword);
            if (status != HUX_SUCCESS) {
                // The data was never confirmed: the read ends with the
                // poll's own status.
                HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI config space\n");
                return status;
            }
            HuxDelayMilliseconds(1);
            done = (dword & kVpdFlag) != 0;
        }
        // The device never raised the flag. This has its own status, while a failed configuration
        // access returns the status of that access.
        if (!done) {
            HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI config space\n");
            return kPciCapabilityNotFound;
        }
        UINT32 data = 0;
        // Must come after the flag was seen: before that, the data dword need not belong to the
        // address just written.
        status = HuxReadPciConfig32(*Location, capability + 1, &data);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI config space\n");
            return status;
        }
        // The byte at the lowest address is in the lowest bits. The bounds test drops the bytes of
        // the first and last dword that lie outside the request.
        for (UINT32 i = 0; i < 4; ++i)
            if (a + i >= start && a + i < end)
                Buffer[a + i - start] = static_cast<UINT8>(data >> (8 * i));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxPlimskGetPepNumberFromVpdCapability(HUX_DEVICE_LOCATION* Location, UINT32 CapabilityOffset,
                                                   UINT8* PepNumber) {
    // A failed read returns before its output is complete, which is why the variables passed to it
    // are set to zero first.
    auto read = [&](UINT32 at, UINT32 size, UINT8* out) {
        return _HuxPlimskReadVpdCapabilityData(Location, CapabilityOffset, static_cast<UINT16>(at), size, out);
    };
    UINT32 p = 0;
    // Outer loop over resources, one tag per round. p is a byte address in VPD space and must
    // stand on a tag at the top of the loop.
    for (UINT32 steps = 0; p < kVpdEnd && steps < kWalkSteps; ++steps) {
        UINT8 tag = 0;
        if (read(p, 1, &tag) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI VPD capability data\n");
            return kNotSupportedInMode;
        }
        // The identifier string holds no keywords and is skipped whole, with its tag and two
        // length bytes. A length of 0x10 at p = 0 moves p to 0x13.
        if (tag == 0x82) {
            UINT8 length = 0;
            (void)read(p + 1, 1, &length);
            p += length + 3u;
            continue;
        }
        // The end tag: all resources were passed and none held a usable VP keyword.
        if (tag == 0x78) {
            HuxMaskedDebugPrint(kVpdMask, "Structure element containing PEP number not found\n");
            return kNotSupportedInMode;
        }
        // Only the read-only and read-write resources, 0x90 and 0x91, hold keywords and go on to
        // the inner loop.
        if (tag != 0x90 && tag != 0x91) {
            HuxMaskedDebugPrint(kVpdMask, "PCI VPD capability corrupted\n");
            return kNotSupportedInMode;
        }
        UINT8 length[2] = {};
        (void)read(p + 1, 2, length);
        // The length is stored low byte first: 0x34 then 0x01 means 0x0134 bytes of keywords.
        UINT16 remaining = static_cast<UINT16>(length[0] | length[1] << 8);
        p += 3;
        // Inner loop over the keywords of one resource. When remaining reaches 0, p stands on the
        // next tag and the outer loop continues from there.
        while (remaining != 0 && p < kVpdEnd && ++steps < kWalkSteps) {
            UINT8 keyword[2] = {};
            if (read(p, 2, keyword) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI VPD capability data\n");
                // Leaves the inner loop only. The outer loop then reads a tag at the same p, and
                // ends the walk if that read fails too.
                break;
            }
            if (keyword[0] == 'V' && keyword[1] == 'P') {
                // The size byte that follows the keyword, then the two characters of the port
                // number.
                UINT8 element[3] = {};
                if (read(p + 2, 3, element) != HUX_SUCCESS) {
                    HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI VPD capability data\n");
                    p += 2;
                    break;
                }
                // Only a size of exactly 2 is accepted as a port number.
                if (element[0] == 2) {
                    // The number is stored as ASCII digits. '1','2' gives 1 * 10 + 2 = 12, while
                    // '3' followed by a zero byte is a single digit and gives 3.
                    const UINT32 first = static_cast<UINT32>(element[1] - 0x30);
                    const UINT32 number =
                        element[2] == 0 ? first : first * 10u + static_cast<UINT32>(element[2] - 0x30);
                    *PepNumber = static_cast<UINT8>(number);
                    return HUX_SUCCESS;
                }
                HuxMaskedDebugPrint(kVpdMask, "PCI VPD capability structure element is corrupted\n");
                // The walk resumes with the length byte read as a tag.
                p += 2;
                break;
            }
            UINT8 size = 0;
            if (read(p + 2, 1, &size) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kVpdMask, "Failed to read PCI VPD capability data\n");
                break;
            }
            // A keyword takes two name bytes, one size byte and its data. With size 4, p and
            // remaining both move by 7; they must move together, or the end of the resource would
            // be missed.
            p += size + 3u;
            remaining = static_cast<UINT16>(remaining - (size + 3u));
        }
    }
    // The lengths never led to the end tag.
    HuxMaskedDebugPrint(kVpdMask, "PCI VPD capability corrupted\n");
    return kNotSupportedInMode;
}

// Goes to the hardware, unlike _HuxPlimskGetPepNumber. It takes a copy of the configuration space
// to find the VPD capability, then walks the VPD itself. PepNumber is written only on success.
HUX_STATUS _HuxPlimskReadPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber) {
    if (PepNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    // 1024 dwords are 4096 bytes, the full configuration space of a PCI Express function. The
    // block is taken from the heap and must be freed on each path below.
    constexpr UINT32 kDwords = 1024;
    auto* image = static_cast<UINT32*>(HUX_ALLOC(kDwords * 4));
    if (image == nullptr)
        return kAllocationFailed;
    std::memset(image, 0, kDwords * 4);
    HUX_STATUS status = HuxGetPciExDeviceInformation(Handle->DeviceLocation, image, kDwords);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kVpdMask, "Failed to read PEP number from PCI config space\n");
        HUX_FREE(image);
        return status;
    }
    UINT32 offset = 0;
    // 3 is the capability id of VPD. Only the offset is used later and the returned pointer is
    // just tested for null, so the image can be freed right away.
    const bool found = HuxFindPciExCapability(image, 3, &offset) != nullptr;
    HUX_FREE(image);
    if (!found) {
        HuxMaskedDebugPrint(kVpdMask, "Failed to read PEP number from PCI config space - VPD not present\n");
        return kNotSupportedInMode;
    }
    status = _HuxPlimskGetPepNumberFromVpdCapability(&Handle->DeviceLocation, offset, PepNumber);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kVpdMask, "Failed to read PEP number from VPD PCI capability\n");
    return status;
}

// Returns the number already held in the interface without touching the bus. kUnknownPep marks
// that none is known; it is turned into an error here so that it is not taken for a port.
HUX_STATUS _HuxPlimskGetPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber) {
    if (PepNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Valid(Handle))
        return kHandleInvalid;
    const UINT8 pep = _HuxPlimskInterface(Handle)->PepNumber;
    if (pep == kUnknownPep)
        return kNotSupportedInMode;
    *PepNumber = pep;
    return HUX_SUCCESS;
}
