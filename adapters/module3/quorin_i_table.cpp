// The operation-table fill of a 10-gigabit physical function: which routine
// each slot reaches, by MAC type, register-access mode, device and
// revision. Every run stores everything again, so the last run decides.
// Slots whose routines the module does not have yet stay as they are
// (empty after the core's clearing), and their public calls answer "Not
// Implemented".
#include <initializer_list>

#include "core/flash/huxflash.h"
#include "core/flash/huxphyflash.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "quorin_nvm_i.h"

using namespace hux_quorin;

namespace {

// The two access bits of Mode. With neither set, registers are reached through the memory window;
// the I/O port bit wins if both are set.
constexpr UINT32 kCsrViaConfigSpace = 0x2;
constexpr UINT32 kCsrViaIoPorts = 0x4;

// Compares one by one, so the order of the list does not matter and an empty list answers false.
bool IsOneOf(UINT16 Id, std::initializer_list<UINT16> Ids) {
    for (UINT16 id : Ids)
        if (id == Id)
            return true;
    return false;
}

} // namespace

// Fills the slots from top to bottom, and a later store to the same slot replaces an earlier one,
// so a special case must stay below the default it overrides. The MAC type, vendor information,
// device location and driver file descriptor must be set before the call, because the choices
// depend on them. A slot skipped by its condition is not cleared: after a second run with another
// Mode it still holds what the first run stored. Besides the table, the PHY's NVM type and one
// private slot may be written.
void _HuxQuorinInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode) {
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // The range tests below rely on the order of the HUX_MAC_TYPE values, with kMacGesmaro,
    // kMacHalbrine and kMacPendrow as the boundaries. A new type takes its routines from its place
    // in that order, while tests for equality pass it by.
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    const UINT16 device = Adapter->VendorInfo.Device;
    // Drops the other bits of Mode, so that the later comparison asks for configuration-space
    // access without the ports: Mode 0x3 gives 0x2 and matches, Mode 0x6 stays 0x6 and does not.
    const UINT32 access = Mode & (kCsrViaConfigSpace | kCsrViaIoPorts);

    // ---- slots stored for every adapter ----------------------------------------------
    t.HuxFuncInitializeAdapter = _HuxQuorinInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxQuorinReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxQuorinStartAdapter;
    t.HuxFuncStopAdapter = _HuxQuorinStopAdapter;
    // The routine behind this slot rewrites the two register-access slots chosen further down. A
    // later run of this function chooses them again from Mode and so undoes such a switch.
    t.HuxFuncSetIoMode = _HuxQuorinSetIoMode;
    t.HuxFuncGetRegisterSetAddress = _HuxQuorinGetRegisterSetAddress;
    t.HuxFuncGetRegisterSetIoAddress = _HuxQuorinGetRegisterSetIoAddress;
    t.HuxFuncFreeTransmitResources = _HuxQuorinFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxQuorinFreeReceiveResources;
    // Queues, rings, transmit and receive.
    t.HuxFuncAllocateTransmitResources = _HuxQuorinAllocateTransmitResources;
    t.HuxFuncAllocateTxBlastResources = _HuxQuorinAllocateTxBlastResources;
    t.HuxFuncAllocateReceiveResources = _HuxQuorinAllocateReceiveResources;
    t.HuxFuncMoveAndSetupRxResourcesToQueue = _HuxQuorinMoveAndSetupRxResourcesToQueue;
    t.HuxFuncDisableRxQueue = _HuxQuorinDisableRxQueue;
    t.HuxFuncSetTransmitUnit = _HuxQuorinSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxQuorinSetReceiveUnit;
    t.HuxFuncTransmitDataOnQueue = _HuxQuorinTransmitDataOnQueue;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = _HuxQuorinTransmitDataAndDescOnQueueAndConfirm;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxQuorinTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxQuorinReceiveDataOnQueue;
    t.HuxFuncSetRxDescriptorType = _HuxQuorinSetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = _HuxQuorinSetTxDescriptorType;
    t.HuxFuncGetRxDescriptorType = _HuxQuorinGetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = _HuxQuorinGetTxDescriptorType;
    t.HuxFuncSetResourceCalculationMethod = _HuxQuorinSetResourceCalculationMethod;
    t.HuxFuncGetSupportedResourceMethods = _HuxQuorinGetSupportedResourceMethods;
    t.HuxFuncGetRxControlStructure = _HuxQuorinGetRxControlStructure;
    t.HuxFuncGetRxControlStructureForQueue = _HuxQuorinGetRxControlStructureForQueue;
    t.HuxFuncGetTxControlStructure = _HuxQuorinGetTxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxQuorinGetTxControlStructureForQueue;
    t.HuxFuncSetCurrentTxQueue = _HuxQuorinSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxQuorinSetCurrentRxQueue;
    t.HuxFuncGetCurrentTxQueue = _HuxQuorinGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxQuorinGetCurrentRxQueue;
    t.HuxFuncIsQueueEnabled = _HuxQuorinIsQueueEnabled;
    t.HuxFuncLoadBlastPacket = _HuxQuorinLoadBlastPacket;
    t.HuxFuncBlastTransmitPackets = _HuxQuorinBlastTransmitPackets;
    t.HuxFuncGetTxResourceAllocation = _HuxQuorinGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxQuorinGetRxResourceAllocationAmount;
    t.HuxFuncSetRarEntry = _HuxQuorinSetRarEntry;
    t.HuxFuncGetRarEntry = _HuxQuorinGetRarEntry;
    t.HuxFuncSetOffloadMode = _HuxQuorinSetOffloadMode;
    t.HuxFuncIsVlanIdEnabled = _HuxQuorinIsVlanIdEnabled;
    t.HuxFuncSetupVlanFiltering = _HuxQuorinSetupVlanFiltering;
    t.HuxFuncSetStoreBadPacket = _HuxQuorinSetStoreBadPacket;
    t.HuxFuncGetNoOfVmdqPoolsSupported = _HuxQuorinGetNoOfVmdqPoolsSupported;
    t.HuxFuncSetPromiscuousMode = _HuxQuorinSetPromiscuousMode;
    t.HuxFuncReadAdapterMacAddress = _HuxQuorinReadAdapterMacAddress;
    t.HuxFuncGetEepromSize = _HuxQuorinGetEepromSize;
    t.HuxFuncCalculateEepromSizeWord = _HuxQuorinCalculateEepromSizeWord;
    t.HuxFuncReadEeprom16 = _HuxQuorinReadEeprom16;
    t.HuxFuncReadEepromBuffer16 = _HuxQuorinReadEepromBuffer16;
    t.HuxFuncWriteEeprom16 = _HuxQuorinWriteEeprom16;
    t.HuxFuncWriteEepromBuffer16 = _HuxQuorinWriteEepromBuffer16;
    t.HuxFuncUpdateEepromChecksum = _HuxQuorinUpdateEepromChecksum;
    t.HuxFuncValidateEepromChecksum = _HuxQuorinValidateEepromChecksum;
    t.HuxFuncCalculateEepromChecksum = _HuxQuorinCalculateEepromChecksum;
    t.HuxFuncManuallyDetectEeprom = _HuxQuorinManuallyDetectEeprom;
    t.HuxFuncGetFlashAddress = _HuxQuorinGetFlashAddress;
    t.HuxFuncGetFlashSize = _HuxQuorinGetFlashSize;
    t.HuxFuncGetFlashChipId = _HuxQuorinGetFlashChipId;
    t.HuxFuncGetFlashInfoStructure = _HuxQuorinGetFlashInfoStructure;
    t.HuxFuncInitializeOffloadCapabilities = _HuxQuorinInitializeOffloadCapabilities;
    t.HuxFuncIsRscCapable = _HuxQuorinIsRscCapable;
    t.HuxFuncGetAdapterFamily = _HuxQuorinGetAdapterFamily;
    // PHY, I2C and link.
    t.HuxFuncResetPhy = _HuxQuorinResetPhy;
    // The blink routine switches the LED through HuxToggleAdapterLed, while the routine stored
    // here picks the LED number for the MAC type.
    t.HuxFuncToggleAdapterLed = _HuxQuorinToggleAdapterLed;
    t.HuxFuncGetMsixMemorySize = _HuxQuorinGetMsixMemorySize;
    t.HuxFuncGetPhyId = _HuxQuorinGetPhyId;
    t.HuxFuncReadPhyRegister16Ex = _HuxQuorinReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16Ex = _HuxQuorinWritePhyRegister16Ex;
    t.HuxFuncReadI2CEeprom8 = _HuxQuorinReadI2CEeprom8;
    t.HuxFuncWriteI2CEeprom8 = _HuxQuorinWriteI2CEeprom8;
    t.HuxFuncReadI2CByte = _HuxQuorinReadI2CByte;
    t.HuxFuncReadI2CCombined = _HuxQuorinReadI2CCombined;
    t.HuxFuncWriteI2CByte = _HuxQuorinWriteI2CByte;
    t.HuxFuncWriteI2CCombined = _HuxQuorinWriteI2CCombined;
    t.HuxFuncSetInterrupts = _HuxQuorinSetInterrupts;
    t.HuxFuncResetLink = _HuxQuorinResetLink;
    t.HuxFuncGetLinkState = _HuxQuorinGetLinkState;
    t.HuxFuncGetLinkSettings = _HuxQuorinGetLinkSettings;
    t.HuxFuncGetFlowControlPauseTime = _HuxQuorinGetFlowControlPauseTime;
    t.HuxFuncSetFlowControlPauseTime = _HuxQuorinSetFlowControlPauseTime;
    t.HuxFuncGetLinkCapabilities = _HuxQuorinGetLinkCapabilities;
    t.HuxFuncHasLinkChanged = _HuxQuorinHasLinkChanged;
    // Adapter information.
    t.HuxFuncReadPartNumber = _HuxQuorinReadPartNumber;
    t.HuxFuncReadPartNumberString = _HuxQuorinReadPartNumberString;
    // Clearing, the packet update and the CRC error count work on the same totals as the full
    // statistics query. That query has a first-generation variant and is therefore stored further
    // down.
    t.HuxFuncClearAdapterStatistics = _HuxQuorinClearAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxQuorinUpdateTxRxStatistics;
    t.HuxFuncGetHwStatFailures = _HuxQuorinGetHwStatFailures;
    t.HuxFuncGetLanPort = _HuxQuorinGetLanPort;
    t.HuxFuncGetMediaType = _HuxQuorinGetMediaType;
    t.HuxFuncGetSupportedPhysicalLayerType = _HuxQuorinGetSupportedPhysicalLayerType;
    t.HuxFuncGetSfpType = _HuxQuorinGetSfpType;
    t.HuxFuncGetTxQueueCount = _HuxQuorinGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxQuorinGetRxQueueCount;
    t.HuxFuncGetFilterCount = _HuxQuorinGetFilterCount;
    t.HuxFuncBlinkAdapterLed = _HuxQuorinBlinkAdapterLed;
    t.HuxFuncSetPhyAddress = _HuxQuorinSetPhyAddress;
    // Internal memories.
    t.HuxFuncGetFifoSize = _HuxQuorinGetFifoSize;
    t.HuxFuncCalculateMaxPacketSize = _HuxQuorinCalculateMaxPacketSize;
    t.HuxFuncGetFifoRange = _HuxQuorinGetFifoRange;
    t.HuxFuncGetDescriptorCacheSize = _HuxQuorinGetDescriptorCacheSize;
    t.HuxFuncGetDescriptorCacheRange = _HuxQuorinGetDescriptorCacheRange;
    // Offloads, filters, interrupts.
    t.HuxFuncGetAdapterMsiXInterruptMask = _HuxQuorinGetAdapterMsiXInterruptMask;
    t.HuxFuncGetNumberOfRarEntries = _HuxQuorinGetNumberOfRarEntries;
    t.HuxFuncEnableEth2FilterRx = _HuxQuorinEnableEth2FilterRx;
    t.HuxFuncUpdatePacketContextInfo = _HuxQuorinUpdatePacketContextInfo;
    // The routine checks its index against the count that the receive-address entry slot reports,
    // so the two slots belong together.
    t.HuxFuncSetMacAddress = _HuxQuorinSetMacAddress;
    t.HuxFuncStartInterruptThrottleTimer = _HuxQuorinStartInterruptThrottleTimer;
    t.HuxFuncGetRssHwSpecs = _HuxQuorinGetRssHwSpecs;
    t.HuxFuncGetQueueFromRDTable = _HuxQuorinGetQueueFromRDTable;
    t.HuxFuncCheckMacAdrForQueue = _HuxQuorinCheckMacAdrForQueue;
    // Addresses in NVM.
    t.HuxFuncReadMacAddressFromEeprom = _HuxQuorinReadMacAddressFromEeprom;
    // NVM images, addresses, versions and ids.
    t.HuxFuncGetAsfEepromSupport = _HuxQuorinGetAsfEepromSupport;
    t.HuxFuncWriteEepromImage = _HuxQuorinWriteEepromImage;
    t.HuxFuncWriteSharedEepromImage = _HuxQuorinWriteSharedEepromImage;
    t.HuxFuncWriteEepromImageToBuffer = _HuxQuorinWriteEepromImageToBuffer;
    t.HuxFuncReadIpsomarId = _HuxQuorinReadIpsomarId;
    t.HuxFuncWriteIpsomarId = _HuxQuorinWriteIpsomarId;
    t.HuxFuncWriteMacAddressToEeprom = _HuxQuorinWriteMacAddressToEeprom;
    t.HuxFuncGetEepromVersion = _HuxQuorinGetEepromVersion;
    t.HuxFuncIsEepromWordPointer = _HuxQuorinIsEepromWordPointer;
    t.HuxFuncEvaluateManageabilityCrcs = _HuxQuorinEvaluateEepromManageabilityCrcs;
    t.HuxFuncWriteEepromImageKeepConfig = HuxQuorinWriteEepromImageKeepConfig;
    t.HuxFuncReadMacAddressFromEepromByIndex = _HuxIQuorinReadMacAddressByIndex;

    // MSI-X table access uses the shared generic routines, with no choice by MAC type.
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    // The MSI-X capability query beside the table access: the interrupt
    // tests find the vectors through it.
    t.HuxFuncGetMsiXCapabilities = _HuxGenericGetMsiXCapabilities;
    t.HuxFuncReadAnalogReg8 = _HuxQuorinReadAnalogReg8Ex;
    t.HuxFuncWriteAnalogReg8 = _HuxQuorinWriteAnalogReg8Ex;
    t.HuxFuncReleaseReceiveResourcesPerQueue = _HuxQuorinFreeReceiveResourcesPerQueue;
    // Storing null empties the slot on every run, even if something filled it in the meantime. A
    // slot that is merely left out would keep its old value. The write-percentage slot below is
    // handled the same way.
    t.HuxFuncGetFlashChipIdString = nullptr;
    t.HuxFuncFlashWriteEnable = _HuxQuorinEnableFlashWrites;
    t.HuxFuncFlashWriteDisable = _HuxQuorinDisableFlashWrites;
    t.HuxFuncGetFlashWritePercentage = nullptr;
    t.HuxFuncGetEepromFlashSize = _HuxIQuorinGetEepromFlashSize;
    t.HuxFuncVerifyNvmModule = _HuxGenericVerifyNvmModule;
    // The function stores itself, so a refill can be requested through the table like any other
    // operation.
    t.HuxFuncInitializeAdapterFunctions = _HuxQuorinInitAdapterFunctions;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;
    // Generic image writers as the default for every MAC type. The kMacPendrow block below
    // replaces this slot and the Ex slot; the region writer after them stays generic.
    t.HuxFuncWriteFlashImage = HuxGenericWriteFlashImage;
    t.HuxFuncWriteFlashImageEx = HuxGenericWriteFlashImageEx;
    t.HuxFuncWriteFlashRegion = HuxGenericWriteFlashRegion;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncVerifyNvm = HuxGenericVerifyNvm;
    t.HuxFuncConfigureRssForTest = _HuxQuorinSetupRss;
    t.HuxFuncGetSupportedLinkModes = _HuxQuorinGetSupportedLinkMode;
    t.HuxFuncReadMacAddressFromEepromByIndex = _HuxIQuorinReadMacAddressByIndex;

    // ---- conditional stores, in order ---------------------------------------------------
    t.HuxFuncResetAdapter = _HuxQuorinResetAdapter;
    // The memory window is the starting choice, and the two tests below may replace it. Read and
    // write are stored in pairs, so both use the same path.
    t.HuxFuncReadMacRegister32 = _HuxQuorinReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxQuorinWriteMacRegister32;
    // Configuration-space access needs its own bit without the port bit, and a MAC type above
    // kMacHalbrine. If the bit is set on an older type, the request is passed over and the memory
    // window stays.
    if (access == kCsrViaConfigSpace && mac > kMacHalbrine) {
        HuxMaskedDebugPrint(0x200, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        t.HuxFuncReadMacRegister32 = _HuxGenericReadMacRegister32Pci;
        t.HuxFuncWriteMacRegister32 = _HuxGenericWriteMacRegister32Pci;
        // This slot is stored only in this branch. The routine behind it also sets up the offsets
        // and the lock in PciCsrIoInfo before it tries the NVM reads.
        t.HuxFuncIsPciCsrSupported = _HuxQuorinIsPciCsrSupported;
    }
    // Tests the port bit alone and comes last, so ports win over configuration space when both
    // bits are set, and no MAC type is excluded.
    if ((Mode & kCsrViaIoPorts) != 0) {
        t.HuxFuncReadMacRegister32 = _HuxQuorinReadMacRegisterIo32;
        t.HuxFuncWriteMacRegister32 = _HuxQuorinWriteMacRegisterIo32;
    }

    // Default PHY access. Devices 0x15AC and 0x15CE replace the register routines near the end,
    // and 0x15AC also the address routine, so these stores must come first.
    t.HuxFuncGetPhyAddress = _HuxQuorinGetPhyAddress;
    t.HuxFuncReadPhyRegister16 = _HuxQuorinReadPhyRegister16;
    t.HuxFuncWritePhyRegister16 = _HuxQuorinWritePhyRegister16;
    // Default for adapters whose PHY has no firmware query of its own. The device blocks for
    // outside PHYs below replace it with a vendor routine.
    t.HuxFuncGetPhyFirmwareVersion = _HuxQuorinGetPhyFwVersion;
    // This store and the seven after it are the defaults that revision 0 of the first generation
    // replaces further down. A change to one of these slots usually needs a look at its revision 0
    // counterpart.
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxQuorinTransmitDataOnQueueAndConfirm;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxQuorinReceiveDataAndDescriptorOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxQuorinGetReceiveResourceCountOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxQuorinTransmitDataAndDescriptorOnQueue;
    t.HuxFuncLoadPackets = _HuxQuorinLoadPackets;
    t.HuxFuncTransmitPackets = _HuxQuorinTransmitPackets;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxQuorinGetTransmitDescriptorCountOnQueue;
    t.HuxFuncSetHwMacAddressPacketClassification = _HuxQuorinSetHwMacAddressPacketClassification;
    // The first generation has its own routine, and every other MAC type takes the second one. The
    // same two-way choice returns below for the FIFO, the arbiter and the descriptor cache.
    t.HuxFuncEnableTxRoundRobinQueue =
        mac == kMacGesmaro ? _HuxQuorinGesmaroEnableRoundRobinTxQueue : _HuxQuorinHalbrineEnableRoundRobinTxQueue;

    if (mac <= kMacHalbrine) {
        // The size-word update and check are stored for the first two generations alone. For later
        // types these slots keep whatever they held before the call.
        t.HuxFuncUpdateEepromSizeWord = _HuxQuorinUpdateEepromSizeWord;
        t.HuxFuncVerifyEepromSizeWord = _HuxQuorinVerifyEepromSizeWord;
    }
    // Flash data: the first two generations read and write the mapped
    // window directly; later generations share the flash with firmware and
    // take flash ownership around every access.
    if (mac <= kMacHalbrine) {
        t.HuxFuncReadFlash32 = HuxMemReadFlash32;
        t.HuxFuncReadFlash16 = HuxMemReadFlash16;
        t.HuxFuncReadFlash8 = HuxMemReadFlash8;
        t.HuxFuncWriteFlash32 = HuxMemWriteFlash32;
        t.HuxFuncWriteFlash16 = HuxMemWriteFlash16;
        t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
    } else {
        // These variants depend on flash ownership, so the acquire and release slots further down
        // are stored under the matching condition, MAC types above kMacHalbrine. The two
        // conditions must stay the same.
        t.HuxFuncReadFlash32 = HuxMemReadFlash32WithSemaphore;
        t.HuxFuncReadFlash16 = HuxMemReadFlash16WithSemaphore;
        t.HuxFuncReadFlash8 = HuxMemReadFlash8WithSemaphore;
        t.HuxFuncWriteFlash32 = HuxMemWriteFlash32WithSemaphore;
        t.HuxFuncWriteFlash16 = HuxMemWriteFlash16WithSemaphore;
        t.HuxFuncWriteFlash8 = HuxMemWriteFlash8WithSemaphore;
        // The whole-image read is stored for the later generations only; the mapped-window branch
        // above leaves this slot as it was.
        t.HuxFuncReadFlashImage = HuxMemReadFlashImageWithSemaphore;
    }
    // Without the driver and without a way to map device memory into the
    // process, the flash is reached over the bit-banged serial lines.
    if (HuxIsDriverlessMode() && !HuxCanMapMemoryToUserSpace() && mac <= kMacPendrow &&
        Adapter->BaseDriverFileDescriptor < 0) {
        // All conditions must hold: driverless mode, no mapping to user space, a MAC type up to
        // kMacPendrow and no open base driver (descriptor below 0). The six data slots are
        // replaced together, so reads and writes go over the same lines. Because this follows the
        // generation choice above, it replaces the mapped and the ownership variants alike.
        t.HuxFuncWriteFlash32 = HuxSerialWriteFlash32;
        t.HuxFuncWriteFlash16 = HuxSerialWriteFlash16;
        t.HuxFuncWriteFlash8 = HuxSerialWriteFlash8;
        t.HuxFuncReadFlash32 = HuxSerialReadFlash32;
        t.HuxFuncReadFlash16 = HuxSerialReadFlash16;
        t.HuxFuncReadFlash8 = HuxSerialReadFlash8;
    }
    // Serial erase is the default for every MAC type. The kMacPendrow block replaces both erase
    // slots, so it must come after these stores.
    t.HuxFuncEraseFlashImage = _HuxSerialEraseFlashImage;
    t.HuxFuncEraseFlashRegion = _HuxSerialEraseFlashRegion;
    // The third generation: firmware status and version, the module map of
    // its flash and module updates; it erases through the flash access
    // register.
    if (mac == kMacPendrow) {
        // The block fills slots that stay untouched on the first two generations, and replaces
        // four stored earlier: the two generic image writers and the two serial erase routines.
        // The firmware status routine is the one that later generations use as well.
        t.HuxFuncGetFirmwareStatus = _HuxRastovelGetFirmwareStatus;
        t.HuxFuncWriteSharedFlashImageEx = _HuxPendrowWriteSharedFlashImageEx;
        t.HuxFuncGetFirmwareVersion = _HuxQuorinGetFirmwareVersion;
        t.HuxFuncIsFlashModuleSupported = _HuxPendrowIsFlashModuleSupported;
        t.HuxFuncGetFlashModuleSize = _HuxPendrowGetFlashModuleSize;
        t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxPendrowGetFlashModuleSizeFromBuffer;
        t.HuxFuncGetModuleFromComboImage = _HuxPendrowGetModuleFromComboImage;
        t.HuxFuncGetFlashModulePointerOffset = _HuxPendrowGetFlashModulePointer;
        t.HuxFuncReadFlashModule = _HuxPendrowReadFlashModule;
        t.HuxFuncUpdateFlashModule = _HuxPendrowUpdateFlashModule;
        t.HuxFuncGetFlashVerifyStartOffset = _HuxPendrowGetFlashVerifyStartOffset;
        t.HuxFuncWriteFlashImage = _HuxPendrowWriteFlashImage;
        t.HuxFuncWriteFlashImageEx = _HuxPendrowWriteFlashImageEx;
        // Erasing goes through the register set here, in place of the serial routines stored
        // above. If this store came before them, the serial erase would win.
        t.HuxFuncEraseFlashRegion = _HuxQuorinRegisterSetEraseFlashRegion;
        t.HuxFuncEraseFlashImage = _HuxQuorinRegisterSetEraseFlashImage;
    }
    t.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;

    if (mac > kMacHalbrine) {
        // Ownership is taken and given back by a matching pair, so these two slots must be changed
        // together.
        t.HuxFuncAcquireFlashOwnership = _HuxPendrowAcquireFlashOwnership;
        t.HuxFuncReleaseFlashOwnership = _HuxPendrowReleaseFlashOwnership;
    }
    // Later generations write their shared flash as one generic image (until
    // the flash identification switches the slot), and know their flash
    // programming mode.
    if (mac > kMacPendrow) {
        // MAC types above kMacPendrow never enter the block above, so firmware status, firmware
        // version and combo-image lookup are stored here for them. The other module slots of that
        // block, such as size, read and update, are not.
        t.HuxFuncWriteSharedFlashImageEx = HuxGenericWriteFlashImageEx;
        t.HuxFuncGetFlashProgrammingMode = _HuxRastovelGetFlashProgrammingMode;
        t.HuxFuncGetFirmwareVersion = _HuxRastovelGetFirmwareVersion;
        t.HuxFuncGetFirmwareStatus = _HuxRastovelGetFirmwareStatus;
        t.HuxFuncGetModuleFromComboImage = _HuxRastovelGetModuleFromComboImage;
    }
    // Unit identification fuses; thermal data from the second generation on.
    t.HuxFuncGetBosquilData = mac <= kMacGesmaro ? _HuxQuorinGetBosquilData : _HuxQuorinHalbrineGetBosquilData;
    if (mac > kMacGesmaro)
        t.HuxFuncReadThermalData = _HuxQuorinReadThermalData;
    if (mac > kMacPendrow)
        t.HuxFuncConfigureVxlanUdpPort = _HuxRastovelConfigureVxlanUdpPort;
    // Both routines run the same counter code; the first passes the flag that selects the first
    // generation's addresses and corrections. For kMacGesmaro at revision 0 this choice is
    // reversed further down.
    t.HuxFuncGetAdapterStatistics =
        mac == kMacGesmaro ? _HuxQuorinGesmaroGetAdapterStatistics : _HuxQuorinGetAdapterStatistics;
    t.HuxFuncReadFifo32 = mac == kMacGesmaro ? _HuxQuorinGesmaroReadFifo32 : _HuxQuorinHalbrineReadFifo32;
    t.HuxFuncWriteFifo32 = mac == kMacGesmaro ? _HuxQuorinGesmaroWriteFifo32 : _HuxQuorinHalbrineWriteFifo32;
    if (mac > kMacGesmaro) {
        // Virtual devices and the mailbox to them are offered above kMacGesmaro. The mail routines
        // are the physical function's side of the exchange.
        t.HuxFuncEnableVirtualDevices = _HuxQuorinEnableVirtualDevices;
        t.HuxFuncScanForEnabledVirtualDevices = _HuxQuorinScanForEnabledVirtualDevices;
        t.HuxFuncGetNumOfSupportedVfs = _HuxQuorinGetNumOfSupportedVfs;
        t.HuxFuncSendVirtualMail = _HuxQuorinSendPhysicalFunctionMail;
        t.HuxFuncRcvVirtualMail = _HuxQuorinRcvPhysicalFunctionMail;
    }
    // The slot says Dce and the routines say Dcb; the assignment is meant to join the two names.
    t.HuxFuncSetHwDceArbiterConfiguration = mac == kMacGesmaro ? _HuxQuorinGesmaroSetHwDcbArbiterConfiguration
                                                               : _HuxQuorinHalbrineSetHwDcbArbiterConfiguration;
    // First-generation revision 0 keeps its descriptors complemented and
    // counts its statistics the generic way.
    if (mac == kMacGesmaro && Adapter->VendorInfo.Revision == 0) {
        // Replaces the eight defaults stored earlier as one set. The send and receive sides must
        // agree on the descriptor form, so replacing just some of them would leave the two sides
        // at odds. Revision 1 and later keep the defaults.
        t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxQuorinGesmaroRev0TransmitDataOnQueueAndConfirm;
        t.HuxFuncLoadPackets = _HuxQuorinGesmaroRev0LoadPackets;
        t.HuxFuncTransmitPackets = _HuxQuorinGesmaroRev0TransmitPackets;
        t.HuxFuncGetReceiveResourceCountOnQueue = _HuxQuorinGesmaroRev0GetReceiveResourceCountOnQueue;
        t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxQuorinGesmaroRev0TransmitDataAndDescriptorOnQueue;
        t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxQuorinGesmaroRev0ReceiveDataAndDescriptorOnQueue;
        t.HuxFuncSetHwMacAddressPacketClassification = _HuxQuorinGesmaroRev0SetHwMacAddressPacketClassification;
        t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxQuorinGesmaroRev0GetTransmitDescriptorCountOnQueue;
        // Undoes the first-generation choice made above: revision 0 reads the counter addresses of
        // the later generations, takes its byte counters as low/high pairs and skips the
        // subtraction of missed packets and broadcasts.
        t.HuxFuncGetAdapterStatistics = _HuxQuorinGetAdapterStatistics;
    }
    if (mac <= kMacHalbrine)
        t.HuxFuncSetLineLoopback = _HuxQuorinSetLineLoopback;
    t.HuxFuncReadDescriptorCache32 =
        mac == kMacGesmaro ? _HuxGesmaroReadDescriptorCache32 : _HuxHalbrineReadDescriptorCache32;
    if (mac > kMacGesmaro) {
        // From here to the end of the block, the slots for IPsec, time stamps, FCoE, double VLAN
        // tags and wake-up are filled for MAC types above kMacGesmaro. On the first generation
        // they keep their earlier contents.
        t.HuxFuncGetIpSecMaxSaCount = _HuxQuorinGetIpSecMaxSaCount;
        t.HuxFuncGetUsedSaCount = _HuxQuorinGetUsedSaCount;
        t.HuxFuncCheckValidTimeStamp = _HuxQuorinCheckValidTimeStamp;
        t.HuxFuncTimesyncGetSystemTime = _HuxQuorinTimesyncGetSystemTime;
        t.HuxFuncTimesyncGetTxPacketTimestamp = _HuxQuorinTimesyncGetTxPacketTimestamp;
        t.HuxFuncTimesyncGetRxPacketTimestamp = _HuxQuorinTimesyncGetRxPacketTimestamp;
        t.HuxFuncTimesyncClearTxPacketTimestamp = _HuxQuorinTimesyncClearTxPacketTimestamp;
        t.HuxFuncTimesyncClearRxPacketTimestamp = _HuxQuorinTimesyncClearRxPacketTimestamp;
        t.HuxFuncTimesyncAdjustForClockRateError = _HuxQuorinTimesyncAdjustForClockRateError;
        t.HuxFuncTimesyncWriteTimeAdjustment = _HuxQuorinTimesyncWriteTimeAdjustment;
        t.HuxFuncEnableRxFcoeFiltering = _HuxQuorinEnableRxFcoeFiltering;
        t.HuxFuncSetLegacyRxFcoeFiltering = _HuxQuorinSetLegacyRxFcoeFiltering;
        t.HuxFuncGetCtsSiaHeaderInfo = _HuxQuorinGetCtsSiaHeaderInfo;
        t.HuxFuncEnableDoubleVlanTag = _HuxQuorinEnableDoubleVlanTag;
        t.HuxFuncUpdateSiaHeaderInfo = _HuxQuorinUpdateSiaHeaderInfo;
        t.HuxFuncSetWakeUpFilters = _HuxQuorinSetWakeUpFilters;
        t.HuxFuncClearWakeUpStatus = _HuxQuorinClearWakeUpStatus;
        t.HuxFuncGetWakeUpStatus = _HuxQuorinGetWakeUpStatus;
        t.HuxFuncTimesyncGetRxSequenceId = _HuxQuorinTimesyncGetRxTimestampSequenceId;
    }
    if (mac <= kMacHalbrine) {
        // Link mode can be read and set through the table on the first two generations, the same
        // range that gets the line loopback above.
        t.HuxFuncGetLinkMode = _HuxQuorinGetLinkMode;
        t.HuxFuncSetLinkMode = _HuxQuorinSetLinkMode;
    }
    if (mac > kMacGesmaro)
        t.HuxFuncCheckIfPhyResetIsBlocked = _HuxQuorinCheckIfPhyResetIsBlocked;
    if (mac == kMacPendrow || mac == kMacRastovel) {
        // Two MAC types are named one by one, so others in the same range get neither slot here.
        // The overheating check may still be replaced by the device test below.
        t.HuxFuncCheckOverheating = _HuxQuorinCheckOverheating;
        t.HuxFuncReloadPhyImage = _HuxPendrowReloadPhyImage;
    }

    // Boards with an outside PHY that keeps an NVM of its own: a flash
    // behind an Aquantia-style PHY, or a Cortina-style PHY's EEPROM over I2C
    // (0x15AC) or MDIO (0x15CE).
    if (IsOneOf(device, {0x15AD, 0x15C8})) {
        // From here on the PCI device id decides, whatever the MAC type. NvmType records that the
        // PHY keeps its data in flash, and it is stored together with the matching routines so
        // that both describe the same part.
        Adapter->PhyInfo.NvmType = HUX_PHY_NVM_FLASH;
        t.HuxFuncWritePhyFlash8 = _HuxAquantiaWritePhyFlash8;
        // The byte and image routines are specific to this PHY, while the 16-bit and 32-bit ones
        // are shared routines that are not tied to its vendor.
        t.HuxFuncWritePhyFlash16 = _HuxWritePhyFlash16;
        t.HuxFuncWritePhyFlash32 = _HuxWritePhyFlash32;
        t.HuxFuncWritePhyFlashImage = _HuxAquantiaWritePhyFlashImage;
        t.HuxFuncReadPhyFlash8 = _HuxAquantiaReadPhyFlash8;
        t.HuxFuncReadPhyFlash16 = _HuxReadPhyFlash16;
        t.HuxFuncReadPhyFlash32 = _HuxReadPhyFlash32;
        t.HuxFuncReadPhyFlashImage = _HuxAquantiaReadPhyFlashImage;
        t.HuxFuncErasePhyFlash = _HuxAquantiaErasePhyFlash;
        t.HuxFuncDetectPhyFlash = _HuxAquantiaDetectPhyFlash;
        // Ownership of the PHY flash means preparing it and releasing it again here, so the
        // general acquire and release slots hold this PHY's own pair.
        t.HuxFuncAcquirePhyFlashOwnership = _HuxAquantiaPreparePhyFlash;
        t.HuxFuncReleasePhyFlashOwnership = _HuxAquantiaReleasePhyFlash;
        // Replaces the default firmware version query stored earlier; the next line does the same
        // for the overheating check where the MAC type had set one.
        t.HuxFuncGetPhyFirmwareVersion = _HuxAquantiaGetExternalPhyFirmwareVersion;
        t.HuxFuncCheckOverheating = _HuxRastovelEmTCheckOverheating;
    }
    if (IsOneOf(device, {0x15AC, 0x15CE})) {
        // Marks the PHY's store as an EEPROM, and the block fills the EEPROM slots instead of the
        // flash slots. Both devices share these routines; the two tests after it then set apart
        // how the PHY is reached.
        Adapter->PhyInfo.NvmType = HUX_PHY_NVM_EEPROM;
        t.HuxFuncWritePhyEeprom8 = _HuxCortinaWritePhyEeprom8;
        t.HuxFuncWritePhyEepromImage = _HuxCortinaWritePhyEepromImage;
        t.HuxFuncReadPhyEeprom8 = _HuxCortinaReadPhyEeprom8;
        t.HuxFuncReadPhyEepromImage = _HuxCortinaReadPhyEepromImage;
        t.HuxFuncErasePhyEeprom = _HuxCortinaErasePhyEeprom;
        // The I2C detection is stored for both devices first. It is right for 0x15AC, and the
        // 0x15CE test below replaces it with the MDIO one.
        t.HuxFuncDetectPhyEeprom = _HuxCortinaDetectI2CPhyEeprom;
        t.HuxFuncGetPhyFirmwareVersion = _HuxCortinaGetPhyFirmwareVersion;
        t.HuxFuncAcquirePhyFlashOwnership = _HuxQuorinAcquirePhyFlashOwnership;
        t.HuxFuncReleasePhyFlashOwnership = _HuxQuorinReleasePhyFlashOwnership;
    }
    if (device == 0x15AC) {
        // Register access and address lookup move to I2C together, so that the address belongs to
        // the bus on which it is used.
        t.HuxFuncReadPhyRegister16 = _HuxCortinaReadI2CPhyRegister16;
        t.HuxFuncWritePhyRegister16 = _HuxCortinaWriteI2CPhyRegister16;
        t.HuxFuncGetPhyAddress = _HuxCortinaGetI2CPhyAddress;
    }
    if (device == 0x15CE) {
        // Over MDIO the register routines and the EEPROM detection change. The PHY address keeps
        // the default routine, unlike on the I2C device.
        t.HuxFuncReadPhyRegister16 = _HuxCortinaReadMdioPhyRegister16;
        t.HuxFuncWritePhyRegister16 = _HuxCortinaWriteMdioPhyRegister16;
        t.HuxFuncDetectPhyEeprom = _HuxCortinaDetectMdioPhyEeprom;
    }
    // The bypass controller answers function 0 of a bypass board.
    if (IsOneOf(device, {0x155C, 0x155D}) && (Adapter->DeviceLocation.Bytes[1] >> 5) == 0) {
        // The function number is the top three bits of the location byte: 0x1F >> 5 is 0 and
        // passes, 0x20 >> 5 is 1 and fails. The other functions of the board therefore do not get
        // the bypass slots from this run.
        t.HuxFuncSetBypassMode = _HuxQuorinSetBypassMode;
        t.HuxFuncSetBypassWatchdogTimer = _HuxQuorinSetBypassWatchdogTimer;
        t.HuxFuncEnableBypassWatchdogTimer = _HuxQuorinEnableBypassWatchdogTimer;
        t.HuxFuncGetBypassMode = _HuxQuorinGetBypassMode;
        t.HuxFuncGetBypassWatchdogSettings = _HuxQuorinGetBypassWatchdogSettings;
        t.HuxFuncClearBypassLog = _HuxQuorinClearBypassLog;
    }
    // Only the reset differs for a virtual function in this table. The test comes after the
    // default store, because the last store decides.
    if (_HuxQuorinIsVirtualFunction(device))
        t.HuxFuncResetAdapter = _HuxQuorinVfResetAdapter;
    // The private table's one slot.
    if (Adapter->Private != nullptr)
        Adapter->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset = _HuxQuorinGetOriginalIpsomarIdOffset;
    if (mac == kMacSembrik || mac == kMacRastovelSoc2) {
        // Stored as a pair for the two MAC types named in the condition, the same two for which
        // the LED toggle uses LED 0. Other types leave these slots as they were.
        t.HuxFuncReadSideBandJessarilRegister32 = _HuxQuorinReadSBJessarilRegister32;
        t.HuxFuncWriteSideBandJessarilRegister32 = _HuxQuorinWriteSBJessarilRegister32;
    }
}
