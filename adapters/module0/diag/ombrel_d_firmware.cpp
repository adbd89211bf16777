// The gigabit family's management-firmware tests: the host interface
// answering, the firmware's self test and the status report built from the
// firmware's registers; and the type-8 PHY's power-down and energy-detect
// link-disconnect tests.
#include "ombrel_d_firmware.h"

#include "diag/engines/brevengines.h"
#include "ombrel_i.h"

namespace ombrel_d_firmware {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
constexpr UINT32 kSelfDiagnosticFailed = 0xC86B800Eu;
constexpr UINT32 kCannotRun = 0xC86B800Fu;
constexpr UINT32 kBistFailed = 0xC86B8010u;
constexpr UINT32 kPhyRegisterTestFailed = 0xC86B8011u;
// Returned to the caller as it stands, while the other result codes of this group pass through
// _BrevMakeCode first.
constexpr UINT32 kNoLink = 0xC86A2008u;
constexpr UINT32 kHicr = 0x8F00;
constexpr UINT32 kInterconnect = 0x0034;
constexpr UINT32 kFwsm = 0x5B54;
constexpr UINT32 kSelfTestMailbox = 0x5B6C;
constexpr UINT32 kFirmwareClock = 0x8F14;
constexpr UINT32 kManc = 0x5820;
constexpr UINT32 kSelfTestCommand = 66;
constexpr UINT32 kManagementTest = 16;
constexpr UINT16 kPhyVendor = 0x0141;

// Drops the status of the read, so callers see just a number. The value starts at 0, which makes a
// read that stores nothing come back as 0 instead of an uninitialized word.
UINT32 Read(HUX_ADAPTER_HANDLE handle, UINT32 offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(handle, offset, &value);
    return value;
}

// Follows the same convention as Read. The power-down test depends on the zero start: it takes 0
// from the vendor ID register as the sign that the PHY no longer answers.
UINT16 Phy(HUX_ADAPTER_HANDLE handle, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(handle, reg, &value);
    return value;
}

// A null module interface counts as another PHY type, so both PHY tests then answer
// HUX_NOT_IMPLEMENTED instead of following a null pointer.
bool Type8Phy(BREV_ADAPTER_NODE* Node) {
    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Node->AdapterHandle);
    return module != nullptr && module->Shared.phy.type == tarsk_phy_kovrant;
}

// Sets bit 15 of PHY register 0, the standard MII reset bit, and writes the other bits back as
// read so that the link settings in the same register survive. It does not wait for the reset to
// end; each caller delays afterwards.
void SoftResetPhy(HUX_ADAPTER_HANDLE handle) {
    (void)HuxWritePhyRegister16(handle, 0, static_cast<UINT16>(Phy(handle, 0) | 0x8000));
}

// The message names _BrevOmbrelGetDresmoStatus, so this helper suits that function alone. A later
// call overwrites an earlier one, which the status report uses to refine its answer.
void SetCode(UINT32* Code, UINT32 value, const char* name) {
    HuxMaskedDebugPrint(kProgressMask, "_BrevOmbrelGetDresmoStatus: DRESMO Fail - Setting %s\n", name);
    *Code = value;
}

} // namespace ombrel_d_firmware

BOOLEAN _BrevOmbrelIsDeviceIdDresmoCapable(UINT16 DeviceId) { return DeviceId == 0x108C ? TRUE : FALSE; }

// Bit 0 of HICR decides whether there is an interface to try. When it is clear, no command is sent
// and the test succeeds; when it is set, the outcome of the empty command 0 is the result.
HUX_STATUS _BrevOmbrelTestFirmwareInterface(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_NOT_IMPLEMENTED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (ombrel_d_firmware::Read(handle, ombrel_d_firmware::kHicr) & 0x1)
        return _HuxOmbrelHostInterfaceCommand(handle, 0);
    return HUX_SUCCESS;
}

// Clears the low half of the mailbox before the command, keeping the high half, so that a nonzero
// low half seen later must come from this run. A command that fails returns its own status with
// *Result at 0.
HUX_STATUS _BrevOmbrelRunDresmoSelfTest(BREV_ADAPTER_NODE* Node, UINT32* Result) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    *Result = 0;
    (void)HuxWriteMacRegister32(handle, ombrel_d_firmware::kSelfTestMailbox,
                                ombrel_d_firmware::Read(handle, ombrel_d_firmware::kSelfTestMailbox) & 0xFFFF0000u);
    const HUX_STATUS status = _HuxOmbrelHostInterfaceCommand(handle, ombrel_d_firmware::kSelfTestCommand);
    HuxMaskedDebugPrint(ombrel_d_firmware::kProgressMask,
                        "_BrevOmbrelRunDresmoSelfTest: self test command returned 0x%08x - %s\n", status,
                        _BrevStatusText(status));
    if (status != HUX_SUCCESS)
        return status;
    // Polls up to 40 times at 100 ms, about 4 seconds in all. Running out of time still returns
    // HUX_SUCCESS with *Result at 0, so callers must look at the result as well as the status.
    for (UINT32 poll = 0; poll < 40; ++poll) {
        HuxDelayMilliseconds(100);
        const UINT32 value = ombrel_d_firmware::Read(handle, ombrel_d_firmware::kSelfTestMailbox) & 0xFFFFu;
        if (value != 0) {
            *Result = value;
            HuxMaskedDebugPrint(ombrel_d_firmware::kProgressMask,
                                "_BrevOmbrelRunDresmoSelfTest: Result from self test 0x%04x\n", value);
            break;
        }
    }
    return HUX_SUCCESS;
}

// Takes the six bits 24:19 of FWSM. A register value of 0x00280000, for example, shifted right by
// 19 gives code 5.
HUX_STATUS _BrevOmbrelGetDresmoFirmwareCodes(BREV_ADAPTER_NODE* Node, UINT32* Codes) {
    *Codes = (ombrel_d_firmware::Read(Node->AdapterHandle, ombrel_d_firmware::kFwsm) >> 19) & 0x3Fu;
    return HUX_SUCCESS;
}

// Goes from the cheapest check to the longest: test support, the interconnect bit, an empty host
// command, then the self test. HUX_NOT_IMPLEMENTED is kept for an adapter that lacks the test,
// because the status report treats that answer differently from a failure.
HUX_STATUS _BrevOmbrelTestDresmo(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (BrevIsTestSupported(Node, ombrel_d_firmware::kManagementTest) != TRUE)
        return HUX_NOT_IMPLEMENTED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if ((ombrel_d_firmware::Read(handle, ombrel_d_firmware::kInterconnect) & (1u << 27)) == 0) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "DRESMO configured on a non-DRESMO skew!\n");
        return _BrevMakeCode(ombrel_d_firmware::kCannotRun);
    }
    // Proves that the firmware answers at all before the self test, so a dead interface gets its
    // own code and is not reported as a failed self test.
    const HUX_STATUS empty = _HuxOmbrelHostInterfaceCommand(handle, 0);
    if (empty != HUX_SUCCESS) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "Host Interface NULL command failed code %x - %s\n", empty,
                            _BrevStatusText(empty));
        return _BrevMakeCode(ombrel_d_firmware::kSelfDiagnosticFailed);
    }
    UINT32 result = 0;
    const HUX_STATUS status = _BrevOmbrelRunDresmoSelfTest(Node, &result);
    if (status != HUX_SUCCESS)
        return status;
    // Just the exact value 0x0119 passes. A self test that timed out leaves 0 here and therefore
    // ends as a BIST failure.
    if (result == BREV_DRESMO_SELF_TEST_PASSED)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "DRESMO BIST returned 0x%x\n", result);
    return _BrevMakeCode(ombrel_d_firmware::kBistFailed);
}

// Sets *Overall to 0 when the test does not apply, 1 when it passed and 2 when it failed; *Code
// then gives the detail. Node is used before the test checks it, so it must not be null. A failed
// adapter can still return HUX_SUCCESS, meaning that the cause was found.
HUX_STATUS _BrevOmbrelGetDresmoStatus(BREV_ADAPTER_NODE* Node, UINT32* Overall, UINT32* Code, UINT32* FirmwareState) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    *FirmwareState = 0;
    const HUX_STATUS test = _BrevOmbrelTestDresmo(Node);
    if (test == HUX_NOT_IMPLEMENTED) {
        *Overall = 0;
        ombrel_d_firmware::SetCode(Code, BREV_DRESMO_ADAPTER_NOT_DRESMO, "BREV_DRESMO_ADAPTER_NOT_DRESMO");
        // Each step replaces the code before it. Device 0x108C goes from 1 to 2, and on to 3 if
        // its onboard NVM is flash; other devices stay at 1.
        if (Node->HuxDevice.DeviceId == 0x108C) {
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_WRONG_NVM_TYPE, "BREV_DRESMO_WRONG_NVM_TYPE");
            if (_HuxOmbrelIsMorventOnboardNvmFlash(handle))
                ombrel_d_firmware::SetCode(Code, BREV_DRESMO_DISABLED, "BREV_DRESMO_DISABLED");
        }
        return HUX_NOT_IMPLEMENTED;
    }
    UINT32 result = 0;
    if (test != HUX_SUCCESS) {
        *Overall = 2;
        *Code = 0;
        (void)_BrevOmbrelGetDresmoFirmwareCodes(Node, FirmwareState);
        // From here the causes are tried in order and the first match returns, so a later check
        // can assume that the earlier ones found nothing.
        if ((ombrel_d_firmware::Read(handle, ombrel_d_firmware::kInterconnect) & (1u << 27)) == 0) {
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_ADAPTER_NOT_DRESMO, "BREV_DRESMO_ADAPTER_NOT_DRESMO");
            return HUX_SUCCESS;
        }
        const UINT32 first = ombrel_d_firmware::Read(handle, ombrel_d_firmware::kFwsm);
        // Bits 3:1 of FWSM must hold 3 for the firmware to count as enabled. A low byte of 0x06
        // passes, since 0x06 >> 1 is 3.
        if (((first >> 1) & 0x7u) != 0x3u) {
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_DISABLED, "BREV_DRESMO_DISABLED");
            return HUX_SUCCESS;
        }
        // Watches bits 18:16 of FWSM for up to 2 seconds against the first sample. The XOR exposes
        // a change in either direction: 0x00010000 against 0x00020000 leaves 0x00030000, which is
        // reported as a reset loop.
        for (UINT32 i = 0; i < 5; ++i) {
            HuxDelayMilliseconds(400);
            if (((ombrel_d_firmware::Read(handle, ombrel_d_firmware::kFwsm) ^ first) & 0x00070000u) != 0) {
                ombrel_d_firmware::SetCode(Code, BREV_DRESMO_FW_RESET_LOOP, "BREV_DRESMO_FW_RESET_LOOP");
                return HUX_SUCCESS;
            }
        }
        const UINT32 clock = ombrel_d_firmware::Read(handle, ombrel_d_firmware::kFirmwareClock);
        HuxDelayMilliseconds(1000);
        // Two equal samples one second apart mean that the firmware's clock stands still.
        if (ombrel_d_firmware::Read(handle, ombrel_d_firmware::kFirmwareClock) == clock) {
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_FW_CLOCK_ERROR, "BREV_DRESMO_FW_CLOCK_ERROR");
            return HUX_SUCCESS;
        }
        // No known cause matched, so the raw self-test result becomes the code. If the command
        // itself fails, *Code stays 0 and the status goes back.
        const HUX_STATUS status = _BrevOmbrelRunDresmoSelfTest(Node, &result);
        if (status == HUX_SUCCESS)
            *Code = result;
        return status;
    }
    *Overall = 1;
    *Code = 0;
    (void)_BrevOmbrelGetDresmoFirmwareCodes(Node, FirmwareState);
    // The self test already passed inside _BrevOmbrelTestDresmo, which does not hand out its
    // result, so it is run again to fill *Code.
    const HUX_STATUS status = _BrevOmbrelRunDresmoSelfTest(Node, &result);
    if (status == HUX_SUCCESS) {
        *Code = result;
    } else {
        // Reached when the repeated command failed. MANC bits 17 and 15 must both be set, and
        // after that bits 7:2 must all be set; if both conditions hold, *Code stays 0.
        const UINT32 manc = ombrel_d_firmware::Read(handle, ombrel_d_firmware::kManc);
        if ((manc & (1u << 17)) == 0 || (manc & (1u << 15)) == 0)
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_LAN_CONNECTIVITY_ERROR, "BREV_DRESMO_LAN_CONNECTIVITY_ERROR");
        else if ((manc & 0xFCu) != 0xFCu)
            ombrel_d_firmware::SetCode(Code, BREV_DRESMO_PACKET_TYPE_FILTERS_ERROR,
                                       "BREV_DRESMO_PACKET_TYPE_FILTERS_ERROR");
    }
    return status;
}

// Reads the PHY's vendor ID three times: present after a reset, 0 once bit 24 of MAC register 0 is
// set, and present again after a second reset. The first read matters because without it a PHY
// that never answered would look powered down.
HUX_STATUS _BrevOmbrelTestPhyPowerDown(BREV_ADAPTER_NODE* Node) {
    if (!ombrel_d_firmware::Type8Phy(Node))
        return HUX_NOT_IMPLEMENTED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(ombrel_d_firmware::kProgressMask, "Starting Gelvanti PHY Powerdown Test\n");
    (void)HuxResetAdapter(handle);
    HuxDelayMilliseconds(500);
    UINT16 id = ombrel_d_firmware::Phy(handle, 2);
    if (id != ombrel_d_firmware::kPhyVendor) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "PHY ID Vendor incorrect. Read 0x%04x but expected 0x%04x\n",
                            id, ombrel_d_firmware::kPhyVendor);
        return _BrevMakeCode(ombrel_d_firmware::kPhyRegisterTestFailed);
    }
    (void)HuxWriteMacRegister32(handle, 0x0000, ombrel_d_firmware::Read(handle, 0x0000) | (1u << 24));
    HuxDelayMilliseconds(500);
    id = ombrel_d_firmware::Phy(handle, 2);
    if (id != 0) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask,
                            "PHY ID Vendor did not return 0 - returned 0x%04x. PHY did not power down\n", id);
        return _BrevMakeCode(ombrel_d_firmware::kPhyRegisterTestFailed);
    }
    (void)HuxResetAdapter(handle);
    HuxDelayMilliseconds(500);
    id = ombrel_d_firmware::Phy(handle, 2);
    if (id == ombrel_d_firmware::kPhyVendor) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kProgressMask, "Vendor ID correctly returned value. Test passed!\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask,
                        "PHY ID Vendor incorrect after power up. Read 0x%04x but expected 0x%04x\n", id,
                        ombrel_d_firmware::kPhyVendor);
    return _BrevMakeCode(ombrel_d_firmware::kPhyRegisterTestFailed);
}

// Works in two calls that share state in the PHY. The call with Prepare set brings up link and
// clears bits 9:8 of PHY register 16; the call without it checks the effect and sets those bits
// again.
HUX_STATUS _BrevOmbrelTestLinkDisconnect(BREV_ADAPTER_NODE* Node, UINT8 Prepare) {
    if (!ombrel_d_firmware::Type8Phy(Node))
        return HUX_NOT_IMPLEMENTED;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Prepare) {
        (void)HuxResetAdapter(handle);
        if (_BrevPollForValidLinkState(Node, nullptr, 0, FALSE) != TRUE) {
            HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "Couldnt link. Returning error.\n");
            return ombrel_d_firmware::kNoLink;
        }
        (void)HuxWritePhyRegister16(handle, 16, static_cast<UINT16>(ombrel_d_firmware::Phy(handle, 16) & ~0x0300u));
        // Both phases reset the PHY right after changing register 16 and then wait before register
        // 17 is judged.
        ombrel_d_firmware::SoftResetPhy(handle);
        HuxDelayMilliseconds(10000);
        return HUX_SUCCESS;
    }
    HuxDelayMilliseconds(2000);
    // With bits 9:8 still cleared by the first call, bit 4 of register 17 has to read 0. Otherwise
    // its being set later would prove nothing.
    if (ombrel_d_firmware::Phy(handle, 17) & 0x0010) {
        HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "0x11.4 is still set. No link disconnect verified\n");
        return _BrevMakeCode(ombrel_d_firmware::kPhyRegisterTestFailed);
    }
    (void)HuxWritePhyRegister16(handle, 16, static_cast<UINT16>(ombrel_d_firmware::Phy(handle, 16) | 0x0300u));
    ombrel_d_firmware::SoftResetPhy(handle);
    HuxDelayMilliseconds(2000);
    // Allows up to 30 polls at 500 ms, 15 seconds on top of the delay above, for bit 4 to appear.
    for (UINT32 i = 0; i < 30; ++i) {
        if (ombrel_d_firmware::Phy(handle, 17) & 0x0010) {
            HuxMaskedDebugPrint(ombrel_d_firmware::kProgressMask, "Link disconnect was validated successfully!\n");
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(500);
    }
    HuxMaskedDebugPrint(ombrel_d_firmware::kErrorMask, "0x11.4 is not set. No link disconnect verified\n");
    return _BrevMakeCode(ombrel_d_firmware::kPhyRegisterTestFailed);
}
