// The shadow RAM of a blank 40-gigabit NVM found and kept in the flash
// itself, while the firmware does not serve it: the active basic bank.
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kBlankMask = 0x80000;
constexpr UINT32 kSecondBank = 0x10000;

bool BankValid(UINT16 ControlWord) { return (ControlWord & 0xC0u) == 0x40u; }

} // namespace

// Neither bank valid: the second one; both valid: refused.
HUX_STATUS _HuxZantorBlankFlashGetShadowRamPointer(HUX_ADAPTER_HANDLE Handle, UINT32* ShadowRamPointer) {
    if (ShadowRamPointer == nullptr) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Invalid parameter\n");
        return HUX_INVALID_PARAMETER;
    }
    UINT16 first = 0, second = 0;
    HUX_STATUS status = HuxReadFlash16(Handle, 0, &first);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: Flash read failed\n");
        return status;
    }
    status = HuxReadFlash16(Handle, kSecondBank, &second);
    if (status != 0) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: flash read failed\n");
        return status;
    }
    if (BankValid(first) && BankValid(second)) {
        HuxMaskedDebugPrint(kBlankMask, "ERROR: both banks marked valid\n");
        return kFlashIndexBad;
    }
    *ShadowRamPointer = BankValid(first) ? 0 : kSecondBank;
    return HUX_SUCCESS;
}
