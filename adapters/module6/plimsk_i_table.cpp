// The operation-table fill of a switch host-interface function: the same
// slots for a PF and a VF, with or without BAR4 permission, whatever the
// init flags, and the tracking id's original offset in the private table.
#include "core/devicegen_i.h"
#include "plimsk_i.h"

// Points the adapter's operation table at this family's routines, so that later calls through the
// table reach code such as the transmit-mode and queue routines. It runs straight through plain
// pointer stores, touches no register, allocates nothing and reports no result. The stores do not
// depend on each other, so their order is free. The one condition comes at the end, where a single
// slot lives in a separate private table. Adapter must not be null, since its table is bound
// before anything is tested.
void _HuxPlimskInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32) {
    // The reference writes into the adapter's own table, not a copy. A slot that gets no
    // assignment below keeps whatever it held before, so a new operation needs its own line here.
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // Adapter lifecycle, registers and MSI-X.
    t.HuxFuncInitializeAdapter = _HuxPlimskInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxPlimskReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxPlimskStartAdapter;
    t.HuxFuncStopAdapter = _HuxPlimskStopAdapter;
    t.HuxFuncResetAdapter = _HuxPlimskResetAdapter;
    t.HuxFuncGetRegisterSetAddress = _HuxPlimskGetRegisterSetAddress;
    t.HuxFuncReadMacRegister32 = _HuxPlimskReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxPlimskWriteMacRegister32;
    // The two MSI-X memory accessors come from the generic set, while the size of that memory, two
    // lines down, comes from this family's own routine.
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    t.HuxFuncGetMsixMemorySize = _HuxPlimskGetMsixMemorySize;
    // The table also holds this very routine. Running it again through the slot stores the same
    // pointers, so a repeated fill changes nothing that was already set here.
    t.HuxFuncInitializeAdapterFunctions = _HuxPlimskInitAdapterFunctions;
    t.HuxFuncGetMsiXCapabilities = _HuxGenericGetMsiXCapabilities;
    t.HuxFuncGetAdapterMsiXInterruptMask = _HuxPlimskGetAdapterMsiXInterruptMask;
    t.HuxFuncGetAdapterFamily = _HuxPlimskGetAdapterFamily;
    // Link, loopback and port number.
    t.HuxFuncResetPhy = _HuxPlimskResetPhy;
    t.HuxFuncGetPhyId = _HuxPlimskGetPhyId;
    t.HuxFuncResetLink = _HuxPlimskResetLink;
    t.HuxFuncGetLinkState = _HuxPlimskGetLinkState;
    t.HuxFuncGetLinkSettings = _HuxPlimskGetLinkSettings;
    t.HuxFuncGetLinkCapabilities = _HuxPlimskGetLinkCapabilities;
    t.HuxFuncHasLinkChanged = _HuxPlimskHasLinkChanged;
    t.HuxFuncGetMediaType = _HuxPlimskGetMediaType;
    t.HuxFuncGetPepNumber = _HuxPlimskGetPepNumber;
    t.HuxFuncReadPepNumber = _HuxPlimskReadPepNumber;
    t.HuxFuncGetLinkMode = _HuxPlimskGetLinkMode;
    t.HuxFuncSetLinkMode = _HuxPlimskSetLinkMode;
    t.HuxFuncGetSupportedLinkModes = _HuxPlimskGetSupportedLinkMode;
    // Queues, rings and units.
    t.HuxFuncAllocateTransmitResources = _HuxPlimskAllocateTransmitResources;
    // Not the mirror of the transmit slot: the transmit routine builds a ring for each transmit
    // queue, this one for receive queue 0 alone. Other receive queues get theirs when
    // HuxFuncSetCurrentRxQueue selects them.
    t.HuxFuncAllocateReceiveResources = _HuxPlimskAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxPlimskFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxPlimskFreeReceiveResources;
    // Only the receive side has a disable slot in this fill. Transmit queues are disabled inside
    // HuxFuncSetTransmitUnit and HuxFuncFreeTransmitResources, which call the shared disable
    // routine directly.
    t.HuxFuncDisableRxQueue = _HuxPlimskDisableRxQueue;
    t.HuxFuncSetTransmitUnit = _HuxPlimskSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxPlimskSetReceiveUnit;
    // The setter accepts HUX_DESC_ADVANCED and refuses other types, while the getter below can
    // also answer HUX_DESC_LEGACY when there is no current receive queue.
    t.HuxFuncSetRxDescriptorType = _HuxPlimskSetRxDescriptorType;
    t.HuxFuncGetRxDescriptorType = _HuxPlimskGetRxDescriptorType;
    t.HuxFuncSetResourceCalculationMethod = _HuxPlimskSetResourceCalculationMethod;
    t.HuxFuncGetSupportedResourceMethods = _HuxPlimskGetSupportedResourceMethods;
    // The plain forms copy the current queue's record and the ForQueue forms a named queue's. They
    // fail differently: kResourceUnavailable for the former, HUX_INVALID_PARAMETER for the latter.
    t.HuxFuncGetRxControlStructure = _HuxPlimskGetRxControlStructure;
    t.HuxFuncGetRxControlStructureForQueue = _HuxPlimskGetRxControlStructureForQueue;
    t.HuxFuncGetTxControlStructure = _HuxPlimskGetTxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxPlimskGetTxControlStructureForQueue;
    // More than a setter: selecting a queue that has no ring allocates one, programs the registers
    // and enables the queue, so the call can fail for lack of memory.
    t.HuxFuncSetCurrentTxQueue = _HuxPlimskSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxPlimskSetCurrentRxQueue;
    t.HuxFuncGetCurrentTxQueue = _HuxPlimskGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxPlimskGetCurrentRxQueue;
    t.HuxFuncGetTxQueueCount = _HuxPlimskGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxPlimskGetRxQueueCount;
    t.HuxFuncIsQueueEnabled = _HuxPlimskIsQueueEnabled;
    t.HuxFuncGetTxResourceAllocation = _HuxPlimskGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxPlimskGetRxResourceAllocationAmount;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxPlimskGetTransmitResourceCountOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxPlimskGetReceiveResourceCountOnQueue;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxPlimskGetTransmitDescriptorCountOnQueue;
    // Packet transmit and receive.
    t.HuxFuncTransmitDataOnQueue = _HuxPlimskTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxPlimskTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = _HuxPlimskTransmitDataAndDescOnQueueAndConfirm;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxPlimskTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxPlimskReceiveDataOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxPlimskReceiveDataAndDescriptorOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxPlimskTransmitDataAndDescriptorOnQueue;
    t.HuxFuncLoadPackets = _HuxPlimskLoadPackets;
    t.HuxFuncTransmitPackets = _HuxPlimskTransmitPackets;
    t.HuxFuncSetStoreBadPacket = _HuxPlimskSetStoreBadPacket;
    // Transmit mode, packet size, interrupts.
    t.HuxFuncSetInterrupts = _HuxPlimskSetInterrupts;
    t.HuxFuncGetTxMode = _HuxPlimskGetTxMode;
    // Changes only the adapter's default mode. A queue's own mode bit follows when its transmit
    // structures are next set up, because that step reads the default.
    t.HuxFuncSetTxMode = _HuxPlimskSetTxMode;
    t.HuxFuncCalculateMaxPacketSize = _HuxPlimskCalculateMaxPacketSize;
    // Offloads, filters, statistics and the MAC address.
    t.HuxFuncReadAdapterMacAddress = _HuxPlimskReadAdapterMacAddress;
    t.HuxFuncGetAdapterStatistics = _HuxPlimskGetAdapterStatistics;
    t.HuxFuncClearAdapterStatistics = _HuxPlimskClearAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxPlimskUpdateTxRxStatistics;
    t.HuxFuncGetHwStatFailures = _HuxPlimskGetHwStatFailures;
    t.HuxFuncInitializeOffloadCapabilities = _HuxPlimskInitOffloadCapabilities;
    t.HuxFuncSetOffloadMode = _HuxPlimskSetOffloadMode;
    t.HuxFuncIsVlanIdEnabled = _HuxPlimskIsVlanIdEnabled;
    t.HuxFuncSetupVlanFiltering = _HuxPlimskSetupVlanFiltering;
    t.HuxFuncIsRscCapable = _HuxPlimskIsRscCapable;
    t.HuxFuncSetPromiscuousMode = _HuxPlimskSetPromiscuousMode;
    t.HuxFuncSetMacAddress = _HuxPlimskSetMacAddress;
    t.HuxFuncGetRssHwSpecs = _HuxPlimskGetRssHwSpecs;
    t.HuxFuncGetQueueFromRDTable = _HuxPlimskGetQueueFromRDTable;
    t.HuxFuncUpdatePacketContextInfo = _HuxPlimskUpdatePacketContextInfo;
    // The SPI flash.
    t.HuxFuncGetFlashSize = _HuxPlimskGetFlashSize;
    t.HuxFuncGetFlashChipId = _HuxPlimskGetFlashChipId;
    t.HuxFuncGetFlashInfoStructure = _HuxPlimskGetFlashInfoStructure;
    t.HuxFuncReadFlash32 = _HuxPlimskReadFlash32;
    t.HuxFuncReadFlash16 = _HuxPlimskReadFlash16;
    t.HuxFuncReadFlash8 = _HuxPlimskReadFlash8;
    t.HuxFuncReadFlashImage = _HuxPlimskReadFlashImage;
    t.HuxFuncFlashWriteEnable = _HuxPlimskFlashWriteEnable;
    t.HuxFuncFlashWriteDisable = _HuxPlimskFlashWriteDisable;
    t.HuxFuncWriteFlash32 = _HuxPlimskWriteFlash32;
    t.HuxFuncWriteFlash16 = _HuxPlimskWriteFlash16;
    t.HuxFuncWriteFlash8 = _HuxPlimskWriteFlash8;
    t.HuxFuncEraseFlashImage = _HuxPlimskEraseFlashImage;
    t.HuxFuncEraseFlashRegion = _HuxPlimskEraseFlashRegion;
    t.HuxFuncWriteFlashRegion = _HuxPlimskWriteFlashRegion;
    t.HuxFuncWriteFlashRegionEx = _HuxPlimskWriteFlashRegionEx;
    t.HuxFuncAcquireFlashOwnership = _HuxPlimskAcquireFlashOwnership;
    t.HuxFuncReleaseFlashOwnership = _HuxPlimskReleaseFlashOwnership;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    // Slot and routine names do not always match word for word, here and in the checksum, module
    // pointer and resource amount slots. Find a slot's routine by its assignment, not by guessing
    // from the name.
    t.HuxFuncWriteFlashStatusRegister = _HuxPlimskWriteStatusRegister;
    t.HuxFuncWriteFlashImage = _HuxPlimskWriteFlashImage;
    t.HuxFuncWriteFlashImageEx = _HuxPlimskWriteFlashImageEx;
    // The NVM modules and banks.
    t.HuxFuncUpdateEepromChecksum = _HuxPlimskUpdateNvmChecksums;
    t.HuxFuncValidateEepromChecksum = _HuxPlimskValidateNvmChecksums;
    t.HuxFuncReadIpsomarId = _HuxPlimskReadIpsomarId;
    t.HuxFuncWriteIpsomarId = _HuxPlimskWriteIpsomarId;
    t.HuxFuncIsFlashModuleSupported = _HuxPlimskIsFlashModuleSupported;
    t.HuxFuncGetFlashModuleSize = _HuxPlimskGetFlashModuleSize;
    t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxPlimskGetFlashModuleSizeFromBuffer;
    t.HuxFuncGetModuleFromComboImage = _HuxPlimskGetModuleFromComboImage;
    t.HuxFuncGetFlashModulePointerOffset = _HuxPlimskGetFlashModulePointer;
    t.HuxFuncGetFlashModuleOffset = _HuxPlimskGetFlashModuleOffset;
    t.HuxFuncReadFlashModule = _HuxPlimskReadFlashModule;
    t.HuxFuncUpdateFlashModule = _HuxPlimskUpdateFlashModule;
    t.HuxFuncUpdateFlashModuleChecksum = _HuxPlimskUpdateModuleChecksum;
    t.HuxFuncWriteSharedFlashImageEx = _HuxPlimskWriteSharedFlashImageEx;
    t.HuxFuncVerifyNvm = _HuxPlimskVerifyNvm;
    t.HuxFuncVerifyNvmModule = _HuxPlimskVerifyNvmModule;
    t.HuxFuncValidateImageForUpdate = _HuxPlimskValidateImageForUpdate;
    t.HuxFuncGetEepromVersion = _HuxPlimskGetEepromVersion;
    // This slot sits behind a pointer that may be null, and is then skipped while the main table
    // is still complete. Private has to be attached before the fill for the slot to be set.
    if (Adapter->Private != nullptr)
        Adapter->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset = _HuxPlimskGetOriginalIpsomarIdOffset;
}
