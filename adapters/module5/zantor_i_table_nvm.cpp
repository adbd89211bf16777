// The operation-table slots of a 40-gigabit physical function's NVM: the
// shadow RAM as the EEPROM view with its MAC addresses (by NVM access, the
// flash programming mode and the base driver), and the flash (by flash
// access). The table fill runs these groups where its order puts them.
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "module5.h"
#include "zantor_i.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace zantor_i_table_nvm {

// The library runs driverless and the adapter's base driver is open.
bool BaseDriverRoad(const HUX_ADAPTER_STRUCTURE* Adapter) {
    // The driverless test comes first, so the descriptor is not looked at otherwise. Descriptor 0
    // counts as open and a negative one as closed: driverless with 3 gives true, with -1 false.
    return HuxIsDriverlessMode() && Adapter->BaseDriverFileDescriptor >= 0;
}

} // namespace zantor_i_table_nvm

using namespace zantor_i_table_nvm;

// Builds the EEPROM slots in three layers: defaults, then the pair that depends on the programming
// mode, then the base driver's replacements. Later layers overwrite earlier ones, so their order
// decides the result.
void _HuxZantorInitShadowRamFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Without the NVM bit no slot is touched, not even the private one at the end.
    if ((Adapter->InitFlags & kInitNvm) == 0)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncGetEepromSize = _HuxZantorGetShadowRamSize;
    t.HuxFuncGetEepromVersion = _HuxZantorGetEepromVersion;
    t.HuxFuncReadMacAddressFromEeprom = _HuxZantorReadMacAddressFromEeprom;
    t.HuxFuncWriteMacAddressToEeprom = _HuxZantorWriteMacAddressToEeprom;
    t.HuxFuncReadIpsomarId = _HuxZantorReadIpsomarId;
    t.HuxFuncWriteIpsomarId = _HuxZantorWriteIpsomarId;
    // The word, buffer and shared image slots set here hold for the library's own access; the base
    // driver layer below overwrites them.
    t.HuxFuncWriteEeprom16 = _HuxZantorWriteShadowRam16;
    t.HuxFuncReadEeprom16 = _HuxZantorReadShadowRam16;
    t.HuxFuncReadEepromBuffer16 = _HuxZantorReadShadowRamBuffer16;
    t.HuxFuncValidateEepromChecksum = _HuxZantorVerifyShadowRamSwChecksum;
    t.HuxFuncCalculateEepromChecksum = _HuxZantorCalculateShadowRamSwChecksum;
    t.HuxFuncReadMacAddressFromEepromByIndex = _HuxZantorReadMacAddressByIndex;
    t.HuxFuncIsEepromWordPointer = _HuxZantorIsShadowRamWordAPointer;
    t.HuxFuncWriteEepromImage = _HuxZantorWriteShadowRamImage;
    t.HuxFuncWriteEepromImageToBuffer = _HuxZantorWriteShadowRamImageToBuffer;
    t.HuxFuncWriteEepromImageKeepConfig = _HuxZantorWriteShadowRamImageKeepConfig;
    t.HuxFuncWriteSharedEepromImage = _HuxZantorWriteSharedShadowRamImage;
    // A blank NVM's shadow RAM is edited in the flash itself.
    if (_HuxZantorGetFlashProgrammingMode(Adapter) == HUX_UNPROTECTED_FLASH_MODE) {
        // The mode is sampled once, during the fill. If the NVM stops being blank later, these two
        // slots keep the blank-flash routines until the fill runs again.
        t.HuxFuncWriteMacAddressToEepromByIndex = _HuxZantorBlankFlashWriteMacAddressByIndex;
        t.HuxFuncUpdateEepromChecksum = _HuxZantorBlankFlashUpdateChecksum;
    } else {
        t.HuxFuncWriteMacAddressToEepromByIndex = _HuxZantorWriteMacAddressByIndex;
        t.HuxFuncUpdateEepromChecksum = _HuxZantorUpdateShadowRamSwChecksum;
    }
    // Driverless with the base driver open: the words, checksum and shared
    // image through the driver's requests.
    if (BaseDriverRoad(Adapter)) {
        // Repeats the default stored above, so the result is the same; reading a MAC address by
        // index has no separate base driver routine.
        t.HuxFuncReadMacAddressFromEepromByIndex = _HuxZantorReadMacAddressByIndex;
        t.HuxFuncWriteEeprom16 = _HuxZantorBaseDriverWriteEeprom16;
        t.HuxFuncReadEeprom16 = _HuxZantorBaseDriverReadEeprom16;
        t.HuxFuncReadEepromBuffer16 = _HuxZantorBaseDriverReadEepromBuffer16;
        // Overrides whichever checksum routine the mode chose. On a blank NVM with descriptor 3,
        // the checksum update goes through the base driver, while writing a MAC address by index
        // keeps the blank-flash routine, since this layer does not store that slot.
        t.HuxFuncUpdateEepromChecksum = _HuxZantorBaseDriverUpdateEepromChecksum;
        t.HuxFuncWriteSharedEepromImage = _HuxZantorBaseDriverWriteSharedEepromImage;
        // The flash helper stores the same two verify routines, but only with kInitFlash. Storing
        // them here as well provides them when just the NVM bit is set.
        t.HuxFuncVerifyNvm = _HuxZantorVerifyNvm;
        t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
        t.HuxFuncValidateEepromChecksum = _HuxZantorVerifyShadowRamSwChecksum;
        t.HuxFuncCalculateEepromChecksum = _HuxZantorCalculateShadowRamSwChecksum;
    }
    // The private table is optional; without it the public slots above are still complete.
    if (Adapter->Private != nullptr)
        Adapter->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset = _HuxZantorGetOriginalIpsomarIdOffset;
}

// The private table's feature-configuration keeper, for every adapter.
void _HuxZantorInitPrivateNvmFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    // No init flag is tested, so the slot is filled even when InitFlags is 0.
    if (Adapter->Private != nullptr)
        Adapter->Private->PrivateFunctions._HuxFuncPreserveFeatureConfig = _HuxZantorPreserveFeatureConfig;
}

// Stores the read defaults, then adds direct programming, module access and the base driver's
// routines, each under its own condition. The conditions can overlap, and the last store to a slot
// wins.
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
    t.HuxFuncFlashWriteEnable = _HuxFlswFlashWriteEnable;
    t.HuxFuncFlashWriteDisable = _HuxFlswFlashWriteDisable;
    // Acquire and release are a pair and must come from the same road; the base driver block
    // replaces both together.
    t.HuxFuncAcquireFlashOwnership = _HuxZantorAcquireFlashOwnership;
    t.HuxFuncReleaseFlashOwnership = _HuxZantorReleaseFlashOwnership;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncIsHulvaneSupported = _HuxZantorIsHulvaneSupported;
    // The flash programmed directly while the NVM is blank or debug mode is
    // on: by the SPI controller on the chipset-integrated MAC, else by the
    // window, the EMP's write registers and the flash access register.
    const bool blank = _HuxZantorGetFlashProgrammingMode(Adapter) == HUX_UNPROTECTED_FLASH_MODE;
    // The null test must come first, since the debug flag lives in the interface structure.
    // Without an interface, debug counts as off.
    const bool debug = Adapter->AdapterInterface != nullptr && _HuxZantorInterface(Adapter)->IsDebugModeOn;
    if (blank || debug) {
        if (HuxGetMacType(Adapter) == HUX_ZANTOR_MAC_TYPE_CHIPSET) {
            // Replaces the size routine stored above. This branch fills four slots only; the
            // narrow writes and region slots of the other branch stay untouched.
            t.HuxFuncGetFlashSize = _HuxMistrovaGetFlashSize;
            t.HuxFuncEraseFlashImage = _HuxMistrovaEraseFlashImage;
            t.HuxFuncWriteFlashImage = _HuxMistrovaWriteFlashImage;
            t.HuxFuncWriteFlashImageEx = _HuxMistrovaWriteFlashImageEx;
        } else {
            t.HuxFuncEraseFlashImage = _HuxZantorEraseFlashImage;
            t.HuxFuncWriteFlashImage = _HuxZantorWriteFlashImage;
            t.HuxFuncWriteFlashImageEx = _HuxZantorWriteFlashImageEx;
            // On a blank NVM a shared image is written like a whole one. With debug on and an NVM
            // that is not blank, the next block overwrites this slot, while the direct erase and
            // write slots remain.
            t.HuxFuncWriteSharedFlashImageEx = _HuxZantorWriteFlashImageEx;
            t.HuxFuncWriteFlash32 = _HuxZantorWriteFlash32;
            t.HuxFuncWriteFlash16 = _HuxZantorWriteFlash16;
            t.HuxFuncWriteFlash8 = _HuxZantorWriteFlash8;
            t.HuxFuncEraseFlashRegion = _HuxSerialEraseFlashRegion;
            t.HuxFuncWriteFlashRegion = HuxGenericWriteFlashRegion;
            t.HuxFuncWriteFlashRegionEx = HuxGenericWriteFlashRegionEx;
        }
    }
    // Independent of debug. Blank gives direct programming without these module slots, not blank
    // without debug gives the module slots alone, and not blank with debug gives both.
    if (!blank) {
        t.HuxFuncIsFlashModuleSupported = _HuxZantorIsFlashModuleSupported;
        t.HuxFuncGetFlashModuleSize = _HuxZantorGetFlashModuleSize;
        t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxZantorGetFlashModuleSizeFromBuffer;
        t.HuxFuncGetModuleFromComboImage = _HuxZantorGetModuleFromComboImage;
        t.HuxFuncGetFlashModulePointerOffset = _HuxZantorGetFlashModulePointerOffset;
        t.HuxFuncGetFlashModuleOffset = _HuxZantorGetFlashModuleOffset;
        t.HuxFuncReadFlashModule = _HuxZantorReadFlashModule;
        t.HuxFuncUpdateFlashModule = _HuxZantorUpdateFlashModule;
        t.HuxFuncWriteSharedFlashImageEx = _HuxZantorWriteSharedFlashImageEx;
        t.HuxFuncVerifyNvm = _HuxZantorVerifyNvm;
        t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
    }
    // Has to stay last, so that its reads, size and ownership pair replace those from every
    // earlier block, including the chipset size routine. Module size and offset slots are not
    // stored here and keep their earlier contents.
    if (BaseDriverRoad(Adapter)) {
        t.HuxFuncReadFlash32 = _HuxZantorBaseDriverReadFlash32;
        t.HuxFuncReadFlash16 = _HuxZantorBaseDriverReadFlash16;
        t.HuxFuncReadFlash8 = _HuxZantorBaseDriverReadFlash8;
        t.HuxFuncReadFlashImage = _HuxZantorBaseDriverReadFlashImage;
        t.HuxFuncGetFlashSize = _HuxZantorBaseDriverGetFlashSize;
        t.HuxFuncReadFlashModule = _HuxZantorBaseDriverReadFlashModule;
        t.HuxFuncUpdateFlashModule = _HuxZantorBaseDriverUpdateFlashModule;
        t.HuxFuncVerifyNvm = _HuxZantorVerifyNvm;
        t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
        // Changes the slot only on a blank NVM, where the direct image writer may have been
        // stored; otherwise the same routine is already there.
        t.HuxFuncWriteSharedFlashImageEx = _HuxZantorWriteSharedFlashImageEx;
        t.HuxFuncAcquireFlashOwnership = _HuxZantorBaseDriverAcquireFlashOwnership;
        t.HuxFuncReleaseFlashOwnership = _HuxZantorBaseDriverReleaseFlashOwnership;
    }
}
