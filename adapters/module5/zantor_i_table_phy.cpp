// The operation-table slots of a 40-gigabit function's PHY side: the PHY
// firmware version, I2C and pluggable-module access and PHY flash
// ownership for every adapter; the outside vendor's copper PHYs with their
// own flash; the PHY with an I2C EEPROM of another outside vendor; the
// sideband of the chipset-integrated MAC; the PHY-ID NVM; and, run last,
// the 25-gigabit PHY's slots. The table fill runs these groups where its
// order puts them.
#include "core/devicegen_i.h"
#include "core/flash/huxphyflash.h"
#include "module5.h"
#include "zantor_phy_i.h"

void _HuxZantorInitPhyFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncGetPhyFirmwareVersion = _HuxAquantiaGetExternalPhyFirmwareVersion;
    t.HuxFuncReadI2CByte = _HuxZantorReadI2CByte;
    t.HuxFuncReadI2CEeprom8 = _HuxZantorReadI2CEeprom8;
    t.HuxFuncWriteI2CByte = _HuxZantorWriteI2CByte;
    t.HuxFuncWriteI2CEeprom8 = _HuxZantorWriteI2CEeprom8;
    t.HuxFuncReadI2CByteByMdioPort = _HuxZantorReadI2CByteByMdioPort;
    t.HuxFuncReadI2CCombined = _HuxZantorReadI2CCombined;
    t.HuxFuncWriteI2CCombined = _HuxZantorWriteI2CCombined;
    t.HuxFuncGetSfpType = _HuxZantorGetSfpType;
    t.HuxFuncAcquirePhyFlashOwnership = _HuxZantorAcquirePhyFlashOwnership;
    t.HuxFuncReleasePhyFlashOwnership = _HuxZantorReleasePhyFlashOwnership;

    const UINT16 device = Adapter->VendorInfo.Device;
    if (device == 0x1586 || device == 0x1589 || device == 0x37D1 || device == 0x37D2) {
        // An outside vendor's copper PHY with a flash of its own; it drives
        // the link LED itself.
        Adapter->PhyInfo.NvmType = static_cast<HUX_PHY_NVM_TYPE>(2);
        t.HuxFuncWritePhyFlash8 = _HuxZantorWritePhyFlash8;
        t.HuxFuncWritePhyFlash16 = _HuxWritePhyFlash16;
        t.HuxFuncWritePhyFlash32 = _HuxWritePhyFlash32;
        t.HuxFuncWritePhyFlashImage = _HuxZantorWritePhyFlashImage;
        t.HuxFuncReadPhyFlash8 = _HuxZantorReadPhyFlash8;
        t.HuxFuncReadPhyFlash16 = _HuxReadPhyFlash16;
        t.HuxFuncReadPhyFlash32 = _HuxReadPhyFlash32;
        t.HuxFuncReadPhyFlashImage = _HuxZantorReadPhyFlashImage;
        t.HuxFuncErasePhyFlash = _HuxZantorErasePhyFlash;
        t.HuxFuncDetectPhyFlash = _HuxZantorDetectPhyFlash;
        t.HuxFuncAcquirePhyFlashOwnership = _HuxZantorAqantiaAcquirePhyFlashOwnership;
        t.HuxFuncReleasePhyFlashOwnership = _HuxZantorAqantiaReleasePhyFlashOwnership;
        t.HuxFuncBlinkAdapterLeds = _HuxZantorBlinkAdapterExternalPhyLed;
        t.HuxFuncBlinkAdapterLed = _HuxZantorBlinkAdapterExternalPhyLed;
        t.HuxFuncResetPhy = _HuxAquantiaResetPhy;
    }
    if (device == 0x37D3) {
        // A PHY with an I2C EEPROM, its registers reached over I2C too.
        Adapter->PhyInfo.NvmType = static_cast<HUX_PHY_NVM_TYPE>(1);
        t.HuxFuncWritePhyEeprom8 = _HuxCortinaWritePhyEeprom8;
        t.HuxFuncWritePhyEepromImage = _HuxCortinaWritePhyEepromImage;
        t.HuxFuncReadPhyEeprom8 = _HuxCortinaReadPhyEeprom8;
        t.HuxFuncReadPhyEepromImage = _HuxCortinaReadPhyEepromImage;
        t.HuxFuncErasePhyEeprom = _HuxCortinaErasePhyEeprom;
        t.HuxFuncDetectPhyEeprom = _HuxCortinaDetectI2CPhyEeprom;
        t.HuxFuncGetPhyAddress = _HuxCortinaGetI2CPhyAddress;
        t.HuxFuncGetPhyFirmwareVersion = _HuxCortinaGetPhyFirmwareVersion;
        t.HuxFuncReadPhyRegister16 = _HuxCortinaReadI2CPhyRegister16;
        t.HuxFuncWritePhyRegister16 = _HuxCortinaWriteI2CPhyRegister16;
    }
    if (Adapter->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET) {
        t.HuxFuncReadSideBandJessarilRegister32 = _HuxZantorReadSBJessarilRegister32;
        t.HuxFuncWriteSideBandJessarilRegister32 = _HuxZantorWriteSBJessarilRegister32;
    }
    t.HuxFuncIsPhyIdNvmSupported = _HuxZantorIsPhyIdNvmSupported;
    t.HuxFuncWritePhyIdNvm8 = _HuxZantorWritePhyIdNvm8;
    t.HuxFuncReadPhyIdNvm8 = _HuxZantorReadPhyIdNvm8;
    t.HuxFuncWritePhyIdNvmImage = _HuxZantorWritePhyIdNvmImage;
    t.HuxFuncReadPhyIdNvmImage = _HuxZantorReadPhyIdNvmImage;
}

void _HuxZantorInitKordaneFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    const UINT16 device = Adapter->VendorInfo.Device;
    if (device != 0x158A && device != 0x158B)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    Adapter->PhyInfo.NvmType = static_cast<HUX_PHY_NVM_TYPE>(1);
    t.HuxFuncResetPhy = _HuxZantorKordaneResetPhy;
    t.HuxFuncUploadPhyFirmwareModule = _HuxZantorKordaneUploadFirmwareModule;
    t.HuxFuncReadThermalData = _HuxZantorKordaneReadThermalData;
    t.HuxFuncSetLineLoopback = _HuxZantorKordaneSetLineLoopback;
    t.HuxFuncGetFecMode = _HuxZantorKordaneGetFecMode;
    t.HuxFuncSetFecMode = _HuxZantorKordaneSetFecMode;
    t.HuxFuncDetectPhyEeprom = _HuxZantorKordaneDetectPhyEeprom;
    t.HuxFuncReadPhyEeprom8 = _HuxZantorKordaneReadPhyEeprom8;
    t.HuxFuncWritePhyEeprom8 = _HuxZantorKordaneWritePhyEeprom8;
    t.HuxFuncReadPhyEepromImage = _HuxZantorKordaneReadPhyEepromImage;
    t.HuxFuncWritePhyEepromImage = _HuxZantorKordaneWritePhyEepromImage;
}
