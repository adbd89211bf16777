// The operation-table slots of a 40-gigabit physical function's NVM: the
// shadow RAM as the EEPROM view with its MAC addresses (by NVM access, the
// flash programming mode and the base driver), and the flash (by flash
// access). The table fill runs these groups where its order puts them.
#include "zantor_nvm_i.h"

using namespace hux_zantor;

void _HuxZantorInitShadowRamFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    if ((Adapter->InitFlags & kInitNvm) == 0)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncGetEepromSize = _HuxZantorGetShadowRamSize;
    t.HuxFuncGetEepromVersion = _HuxZantorGetEepromVersion;
    t.HuxFuncReadMacAddressFromEeprom = _HuxZantorReadMacAddressFromEeprom;
    t.HuxFuncWriteMacAddressToEeprom = _HuxZantorWriteMacAddressToEeprom;
    t.HuxFuncReadIpsomarId = _HuxZantorReadIpsomarId;
    t.HuxFuncWriteIpsomarId = _HuxZantorWriteIpsomarId;
    t.HuxFuncWriteEeprom16 = _HuxZantorWriteShadowRam16;
    t.HuxFuncReadEeprom16 = _HuxZantorReadShadowRam16;
    t.HuxFuncReadEepromBuffer16 = _HuxZantorReadShadowRamBuffer16;
    t.HuxFuncValidateEepromChecksum = _HuxZantorVerifyShadowRamSwChecksum;
    t.HuxFuncCalculateEepromChecksum = _HuxZantorCalculateShadowRamSwChecksum;
    t.HuxFuncReadMacAddressFromEepromByIndex = _HuxZantorReadMacAddressByIndex;
    if (_HuxZantorGetFlashProgrammingMode(Adapter) != HUX_UNPROTECTED_FLASH_MODE) {
        t.HuxFuncWriteMacAddressToEepromByIndex = _HuxZantorWriteMacAddressByIndex;
        t.HuxFuncUpdateEepromChecksum = _HuxZantorUpdateShadowRamSwChecksum;
    }
    if (Adapter->Private != nullptr)
        Adapter->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset = _HuxZantorGetOriginalIpsomarIdOffset;
}

void _HuxZantorInitFlashFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    if ((Adapter->InitFlags & kInitFlash) == 0)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncReadFlash32 = _HuxZantorReadFlash32;
    t.HuxFuncReadFlash16 = _HuxZantorReadFlash16;
    t.HuxFuncReadFlash8 = _HuxZantorReadFlash8;
    t.HuxFuncReadFlashImage = _HuxZantorReadFlashImage;
    t.HuxFuncGetFlashSize = _HuxZantorGetFlashSize;
    t.HuxFuncGetFlashChipId = _HuxZantorGetFlashChipId;
    t.HuxFuncGetFlashInfoStructure = _HuxZantorGetFlashInfoStructure;
    t.HuxFuncAcquireFlashOwnership = _HuxZantorAcquireFlashOwnership;
    t.HuxFuncReleaseFlashOwnership = _HuxZantorReleaseFlashOwnership;
    if (_HuxZantorGetFlashProgrammingMode(Adapter) != HUX_UNPROTECTED_FLASH_MODE) {
        t.HuxFuncIsFlashModuleSupported = _HuxZantorIsFlashModuleSupported;
        t.HuxFuncGetFlashModuleSize = _HuxZantorGetFlashModuleSize;
        t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxZantorGetFlashModuleSizeFromBuffer;
        t.HuxFuncGetModuleFromComboImage = _HuxZantorGetModuleFromComboImage;
        t.HuxFuncGetFlashModulePointerOffset = _HuxZantorGetFlashModulePointerOffset;
        t.HuxFuncGetFlashModuleOffset = _HuxZantorGetFlashModuleOffset;
        t.HuxFuncReadFlashModule = _HuxZantorReadFlashModule;
    }
}
