// The flash of hardware module 7 through the firmware: the programming
// mode, ownership (kept by the core alone), the byte, word and dword reads
// by NVM read commands.
#include <cstring>

#include "os/os_i.h"
#include "oxar_flash.h"

using namespace hux_oxar;

HUX_FLASH_MODE _HuxOxarGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle) {
    HUX_OXAR_INTERFACE* oxar = _HuxOxarInterface(Handle);
    if (oxar->Shared.nvm.blank_nvm_mode)
        return HUX_BLANK_FLASH_MODE;
    return oxar->IsDebugModeOn ? HUX_UNPROTECTED_FLASH_MODE : HUX_PROTECTED_FLASH_MODE;
}

HUX_STATUS _HuxOxarAcquireFlashOwnership(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }
HUX_STATUS _HuxOxarReleaseFlashOwnership(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }
