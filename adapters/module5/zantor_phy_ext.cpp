// PHY flash ownership and the outside PHYs' flash on a 40-gigabit adapter,
// and the sideband registers of the chipset-integrated MAC.
//
// Ownership holds the NVM resource for writing and keeps the firmware's
// management of the PHY off (PHY debug mode), so neither meets the library
// on the PHY's buses; the outside vendor's flash PHYs also prepare their
// flash interface. The PHY flash operations run the outside vendor's
// routines at the PHY address where the flash was found, and put the PHY
// address in use back afterwards.
#include "core/device_i_calls.h"
#include "core/flash/huxphyflash.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_phy_ext {

// The same 0x180 that the other functions here pass directly to HuxMaskedDebugPrint for their
// error messages.
constexpr UINT32 kPhyExtMask = 0x180;
constexpr UINT32 kSidebandCommand = 0xBE708, kSidebandData = 0xBE70C;
// Bit 31 of the command register reads as busy while an access runs. Bits 18 and 19 (0xC0000) are
// the error bits, and either one set fails the access.
constexpr UINT32 kSidebandBusy = 1u << 31, kSidebandErrors = 3u << 18;
// 1000 polls with 10 microseconds between them give a wait of about 10 ms before the timeout.
constexpr UINT32 kSidebandPolls = 1000, kSidebandPollUs = 10;
constexpr HUX_STATUS kSidebandFailed = 0xC86A4012u;

// One outside-vendor flash routine at the flash's PHY address.
template <typename Call> HUX_STATUS AtFlashAddress(HUX_ADAPTER_HANDLE Handle, Call call) {
    // The address is saved before the switch because the adapter keeps a single PHY address in
    // use, and it is put back whether or not the routine fails. PhyInfo.PhyAddress is the one
    // _HuxZantorDetectPhyFlash stores, so detection has to come first.
    const UINT32 in_use = HuxGetPhyAddress(Handle);
    (void)HuxSetPhyAddress(Handle, Handle->PhyInfo.PhyAddress);
    // The routine runs here, before the function returns, so lambdas may capture the caller's
    // parameters by reference.
    const HUX_STATUS status = call();
    if (status != 0)
        HuxMaskedDebugPrint(kPhyExtMask, "Can't write PHY flash image.\n");
    (void)HuxSetPhyAddress(Handle, in_use);
    // This is the routine's own status; the results of both address changes are dropped.
    return status;
}

// Packs the register into bits 0 to 15, the lowest bit of the LAN port into bit 16 and the target
// from bit 28 up. Register 0x1234 on port 1 with target 2 gives 0x20011234. Callers check the
// ranges first: a larger register would spill into the port bit, and a target above 7 would reach
// the busy bit.
UINT32 SidebandCommand(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target) {
    return static_cast<UINT32>(Register) | (HuxGetLanPort(Handle) & 1u) << 16 | Target << 28;
}

} // namespace zantor_phy_ext

HUX_STATUS _HuxZantorAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorAcquirePhyFlashOwnership");
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != 0) {
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    status = _HuxZantorSetPhyDebugMode(Handle, TRUE, TRUE);
    // A failed acquire leaves nothing held: the NVM goes back here, and the caller gets the debug
    // mode error, not the release's status. Callers must therefore not release after a failure.
    if (status != 0) {
        (void)HuxReleaseFlashOwnership(Handle);
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to turn off FW link management.\n");
    }
    return status;
}

HUX_STATUS _HuxZantorReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorReleasePhyFlashOwnership");
    // A failure here ends the release before the debug mode call below, so a nonzero status
    // belongs to the first step that failed.
    HUX_STATUS status = HuxReleaseFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to release NVM ownership (to arbitrate PHY flash access).\n");
        return status;
    }
    status = _HuxZantorSetPhyDebugMode(Handle, FALSE, FALSE);
    if (status != 0)
        HuxMaskedDebugPrint(0x180, "ERROR: Failed to turn on FW link management.\n");
    return status;
}

HUX_STATUS _HuxZantorAqantiaAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorAqantiaAcquirePhyFlashOwnership");
    // Ownership comes first because preparing the flash interface already uses the PHY. If the
    // preparation fails, ownership is given back below and the preparation's status is returned.
    HUX_STATUS status = _HuxZantorAcquirePhyFlashOwnership(Handle);
    if (status != 0)
        return status;
    status = _HuxAquantiaPreparePhyFlash(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(0x180, "Can't prepare PHY flash.\n");
        (void)_HuxZantorReleasePhyFlashOwnership(Handle);
    }
    return status;
}

HUX_STATUS _HuxZantorAqantiaReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorAqantiaReleasePhyFlashOwnership");
    // Reverse order of the acquire: the flash interface is released while ownership is still held.
    // A failure is only logged, so ownership is given back regardless and the returned status
    // covers that step alone.
    if (_HuxAquantiaReleasePhyFlash(Handle) != 0)
        HuxMaskedDebugPrint(0x180, "Releasing PHY flash failed.\n");
    return _HuxZantorReleasePhyFlashOwnership(Handle);
}

HUX_STATUS _HuxZantorReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    return zantor_phy_ext::AtFlashAddress(Handle, [&] { return _HuxAquantiaReadPhyFlash8(Handle, Offset, Value); });
}

HUX_STATUS _HuxZantorWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    return zantor_phy_ext::AtFlashAddress(Handle, [&] { return _HuxAquantiaWritePhyFlash8(Handle, Offset, Value); });
}

HUX_STATUS _HuxZantorReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorReadPhyFlashImage");
    return zantor_phy_ext::AtFlashAddress(
        Handle, [&] { return _HuxAquantiaReadPhyFlashImage(Handle, Image, ImageLength, DisplayPercent); });
}

HUX_STATUS _HuxZantorWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                        BOOLEAN IsEraseRequired, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorWritePhyFlashImage");
    // One address switch covers the whole image, so anything that asks for the PHY address during
    // the transfer sees the flash's address.
    return zantor_phy_ext::AtFlashAddress(Handle, [&] {
        return _HuxAquantiaWritePhyFlashImage(Handle, Image, ImageLength, IsEraseRequired, DisplayPercent);
    });
}

HUX_STATUS _HuxZantorErasePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering: %s.\n", "_HuxZantorErasePhyFlash");
    return zantor_phy_ext::AtFlashAddress(Handle, [&] { return _HuxAquantiaErasePhyFlash(Handle); });
}

// Tries the PHY address in use first, then the four in phy.Address, and records the address that
// answered in phy.PhyAddress for the flash operations above. The address in use is the same
// afterwards as before.
HUX_STATUS _HuxZantorDetectPhyFlash(HUX_ADAPTER_HANDLE Handle) {
    HUX_PHY_INFO& phy = Handle->PhyInfo;
    const UINT32 in_use = HuxGetPhyAddress(Handle);
    HUX_STATUS status = _HuxAquantiaDetectPhyFlash(Handle);
    if (status == kFlashDoesNotExist) {
        HuxMaskedDebugPrint(0x180, "Can't detect PHY flash on current PHY port.\n");
    } else if (status != 0) {
        // Errors other than a missing flash end the detection before any address has been changed,
        // so there is nothing to restore.
        return status;
    } else {
        phy.PhyAddress = in_use;
    }
    // The Detected flag decides, not the status: a zero status without the flag still leads to the
    // search below.
    if (phy.FlashInfo.Detected == TRUE)
        return status;
    HuxMaskedDebugPrint(0x180, "Searching for flash on other PHY port.\n");
    for (UINT32 entry = 0; entry < 4; ++entry) {
        (void)HuxSetPhyAddress(Handle, phy.Address[entry]);
        status = _HuxAquantiaDetectPhyFlash(Handle);
        if (status == kFlashDoesNotExist) {
            HuxMaskedDebugPrint(0x180, "Can't detect PHY flash on PHY port %d.\n", static_cast<int>(entry));
            continue;
        }
        if (status != 0) {
            HuxMaskedDebugPrint(0x180, "Error occurer during searching for PHY flash on port %d.\n",
                                static_cast<int>(entry));
            // Leaves the loop instead of returning, so that the address in use is restored below.
            break;
        }
        if (phy.FlashInfo.Detected == TRUE) {
            HuxMaskedDebugPrint(0x180, "PHY flash fount on port %d.\n", static_cast<int>(entry));
            phy.PhyAddress = phy.Address[entry];
            break;
        }
    }
    (void)HuxSetPhyAddress(Handle, in_use);
    // The status of the last probe. With flash at entry 2, entries 0 and 1 report
    // kFlashDoesNotExist, entry 2 reports 0 and the result is 0; if all four report no flash, the
    // result is kFlashDoesNotExist.
    return status;
}

// ---- the sideband ---------------------------------------------------------------------------------

HUX_STATUS _HuxZantorWaitForSBJessarilReady(HUX_ADAPTER_HANDLE Handle, UINT32* Command) {
    using namespace zantor_phy_ext;
    UINT32 value = 0;
    for (UINT32 poll = 0; poll < kSidebandPolls; ++poll) {
        value = _HuxZantorRead(Handle, kSidebandCommand);
        if ((value & kSidebandBusy) == 0) {
            if (Command != nullptr)
                *Command = value;
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(kSidebandPollUs);
    }
    if (Command != nullptr)
        *Command = value;
    HuxMaskedDebugPrint(0x180, "ERROR: timeout on SB JESSARIL\n");
    return kSidebandFailed;
}

HUX_STATUS _HuxZantorWriteSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                               UINT32 Value) {
    using namespace zantor_phy_ext;
    // These limits keep each field of the command word in its own bits; target 7 gives 0x70000000,
    // just below the busy bit.
    if (Target > 7 || Register > 0xFFFF)
        return HUX_INVALID_PARAMETER;
    const UINT32 command = SidebandCommand(Handle, Register, Target);
    // An earlier access must finish before the command register is written again; its error bits
    // do not matter here, hence the null.
    HUX_STATUS status = _HuxZantorWaitForSBJessarilReady(Handle, nullptr);
    if (status != 0)
        return status;
    _HuxZantorWrite(Handle, kSidebandCommand, command);
    _HuxZantorWrite(Handle, kSidebandData, Value);
    UINT32 final_command = 0;
    status = _HuxZantorWaitForSBJessarilReady(Handle, &final_command);
    // Tested before the wait's status, because the access can finish in time and still report an
    // error. Without error bits, a timeout comes back through the status below.
    if ((final_command & kSidebandErrors) != 0) {
        HuxMaskedDebugPrint(0x180, "ERROR: register write through SB JESSARIL failed");
        return kSidebandFailed;
    }
    return status;
}

HUX_STATUS _HuxZantorReadSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                              UINT32* Value) {
    using namespace zantor_phy_ext;
    if (Target > 7 || Register > 0xFFFF || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 command = SidebandCommand(Handle, Register, Target);
    HUX_STATUS status = _HuxZantorWaitForSBJessarilReady(Handle, nullptr);
    if (status != 0)
        return status;
    _HuxZantorWrite(Handle, kSidebandCommand, command);
    UINT32 final_command = 0;
    // The data register holds the result only once the busy bit has cleared, so this wait has to
    // precede the read of it.
    status = _HuxZantorWaitForSBJessarilReady(Handle, &final_command);
    if ((final_command & kSidebandErrors) != 0) {
        HuxMaskedDebugPrint(0x180, "ERROR: register read through SB JESSARIL failed");
        return kSidebandFailed;
    }
    *Value = _HuxZantorRead(Handle, kSidebandData);
    // After a timeout without error bits, Value has been written too, so callers must check this
    // status before using it.
    return status;
}
