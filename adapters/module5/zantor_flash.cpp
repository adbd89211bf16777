// Flash ownership of a 40-gigabit adapter: outside blank mode the firmware
// arbitrates the flash through its NVM resource, which this module takes
// on the tools admin queue.
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

constexpr UINT32 kFlashMask = 0x80000;

} // namespace

// The tools queue is taken first; a refused NVM resource gives it back
// (outside debug mode: there a failure is forgiven, the caller goes on as
// the owner and gives both back itself).
HUX_STATUS _HuxZantorAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE)
        return HUX_SUCCESS;
    const bool debug = _HuxZantorInterface(Handle)->IsDebugModeOn != FALSE;
    const HUX_STATUS tools = _HuxZantorAquireToolsAq(Handle);
    if (tools != 0) {
        HuxMaskedDebugPrint(kFlashMask, "ERROR: Failed to acquire Tools AQ (0x%X).\n", tools);
        return debug ? HUX_SUCCESS : tools;
    }
    const zantor_status_code chip =
        zantor_acquire_nvm(_HuxZantorHw(Handle), Write ? ZANTOR_RESOURCE_WRITE : ZANTOR_RESOURCE_READ);
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "ERROR: Failed to acquire NVM ownership (SC %d).\n", chip);
        if (debug)
            return HUX_SUCCESS;
        (void)_HuxZantorReleaseToolsAq(Handle);
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE)
        return HUX_SUCCESS;
    zantor_release_nvm(_HuxZantorHw(Handle));
    (void)_HuxZantorReleaseToolsAq(Handle);
    return HUX_SUCCESS;
}

ZantorFlashOwnership::ZantorFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write)
    : handle_(Handle), status_(HuxAcquireFlashOwnership(Handle, Write)), held_(status_ == 0) {}

HUX_STATUS ZantorFlashOwnership::release() {
    if (!held_)
        return HUX_SUCCESS;
    held_ = false;
    return HuxReleaseFlashOwnership(handle_);
}
