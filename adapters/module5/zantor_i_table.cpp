// The operation-table fill of a 40-gigabit physical function: which routine
// each slot reaches, by register-access mode, init flags, driverless mode
// and device. Every run stores its groups again, so the last run decides.
// Slots whose routines the module does not have yet stay as they are
// (empty after the core's clearing), and their public calls answer "Not
// Implemented".
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/huxtxpool.h"
#include "os/os_i.h"
#include "zantor_i.h"
#include "zantor_nvm_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

// Ignores both arguments and returns 0, so a caller that loops over the count does nothing, for
// whatever filter type it asks about.
UINT32 _HuxZantorGetFilterCount(HUX_ADAPTER_HANDLE, HUX_HW_FILTER_TYPE) { return 0; }

// Refuses every request without looking at its arguments. The table fill still stores it, so the
// slot holds a callable routine and the refusal comes from here, not from an empty slot.
HUX_STATUS _HuxZantorEnableEth2FilterRx(HUX_ADAPTER_HANDLE, UINT8, UINT8, UINT16, BOOLEAN) { return kNotImplemented; }

// The UINT32 pointer is neither read nor written, so what it points to is unchanged after the
// call. The fill stores this routine in the slot spelled Dce, not Dcb.
HUX_STATUS _HuxZantorSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE, BOOLEAN, UINT32*) { return kNotImplemented; }

// Gives no temperature verdict: the BOOLEAN is left unwritten and the status is the same on every
// call. A caller must test the status before it reads the flag, or it acts on whatever the
// variable held before.
HUX_STATUS _HuxZantorCheckOverheating(HUX_ADAPTER_HANDLE, BOOLEAN*) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", "_HuxZantorCheckOverheating");
    return kResourceUnavailable;
}

// Reports success for both TRUE and FALSE and touches nothing, so a success here does not show
// that the transmit unit changed state. Queues are switched by the separate enable and disable
// routines in the private table.
HUX_STATUS _HuxZantorSetTransmitUnit(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }
// The receive twin of the routine above: it accepts either value, changes nothing and succeeds,
// which lets a sequence that switches both units carry on.
HUX_STATUS _HuxZantorSetReceiveUnit(HUX_ADAPTER_HANDLE, BOOLEAN) { return HUX_SUCCESS; }

// The size is the constant kMsixWindow for any handle; it is not read from the device, so the call
// works before the adapter is started.
UINT32 _HuxZantorGetMsixMemorySize(HUX_ADAPTER_HANDLE) { return kMsixWindow; }
// All 32 bits are set, so ANDing a value with this mask leaves it unchanged.
UINT32 _HuxZantorGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE) { return 0xFFFFFFFFu; }

// Stores routine addresses group by group, where a later store to the same slot wins, so defaults
// must stay ahead of the groups that replace them. Adapter must not be null, and its InitFlags,
// BaseDriverFileDescriptor and Private must be set before the call because they choose the groups.
// Nothing is cleared here: when a group is skipped, its slots keep what they held. The routine
// also stores itself in the table, so the fill can be run again through the adapter with another
// Mode.
void _HuxZantorInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode) {
    // A reference, not a copy: each store takes effect in the adapter at once, and the helpers
    // called below write to the same table.
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // This copy serves only the tests in this function. The shadow RAM and flash helpers read
    // Adapter->InitFlags again, so the field must not change while the fill runs.
    const UINT32 flags = Adapter->InitFlags;
    const bool driverless = HuxIsDriverlessMode() != FALSE;

    // ---- every adapter ---------------------------------------------------------------
    t.HuxFuncInitializeAdapterFunctions = _HuxZantorInitAdapterFunctions;
    t.HuxFuncInitializeAdapter = _HuxZantorInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxZantorReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxZantorStartAdapter;
    t.HuxFuncStopAdapter = _HuxZantorStopAdapter;
    t.HuxFuncResetAdapter = _HuxZantorResetAdapter;
    t.HuxFuncGetAdapterFamily = _HuxZantorGetAdapterFamily;
    t.HuxFuncGetRegisterSetAddress = _HuxZantorGetRegisterSetAddress;
    // The default register access, for a Mode without kCsrViaConfigSpace. Storing it on every run
    // also undoes an earlier run that chose configuration space.
    t.HuxFuncReadMacRegister32 = _HuxZantorReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxZantorWriteMacRegister32;
    t.HuxFuncGetFirmwareStatus = _HuxZantorGetFirmwareStatus;
    t.HuxFuncGetFirmwareVersion = _HuxZantorGetFirmwareVersion;
    t.HuxFuncGetMsixMemorySize = _HuxZantorGetMsixMemorySize;
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    // Stored for every adapter, whereas the slots of the flash helper further down wait for
    // kInitFlash.
    t.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;
    t.HuxFuncToggleAdapterLed = _HuxZantorToggleAdapterLed;
    t.HuxFuncBlinkAdapterLeds = _HuxZantorBlinkAdapterLeds;
    // The singular and the plural slot share one routine, so a change to it affects callers of
    // both.
    t.HuxFuncBlinkAdapterLed = _HuxZantorBlinkAdapterLeds;
    t.HuxFuncGetLanPort = _HuxZantorGetLanPort;
    t.HuxFuncValidateImageForUpdate = _HuxZantorValidateImageForUpdate;
    t.HuxFuncGetQueueFromRDTable = _HuxZantorGetQueueFromRDTable;

    // ---- registers through configuration space -------------------------------------------
    if ((Mode & kCsrViaConfigSpace) != 0) {
        // Replaces the two defaults stored above, so this group has to follow them. It also comes
        // before the helpers that query the flash programming mode, so a register access made
        // through the table during the rest of the fill already takes the chosen road.
        t.HuxFuncReadMacRegister32 = _HuxGenericReadMacRegister32Pci;
        t.HuxFuncWriteMacRegister32 = _HuxGenericWriteMacRegister32Pci;
        // Only this mode fills the slot. With the bit clear it is not written at all, unlike the
        // two register slots, which have a default.
        t.HuxFuncIsPciCsrSupported = _HuxZantorIsPciCsrSupported;
    }

    // ---- the admin queue, with the library's own driver --------------------------------------
    if (flags != 0 && !driverless) {
        // Any nonzero flag is enough here; no particular bit is tested. With flags 0, or in
        // driverless mode, the whole group is skipped, including the UDP tunnel slots, which no
        // other group in this function stores.
        t.HuxFuncHuxInitializeAdminQ = _HuxZantorInitializeAdminQ;
        t.HuxFuncHuxShutdownAdminQ = _HuxZantorShutdownAdminQ;
        t.HuxFuncHuxSendAdminQCmd = _HuxZantorSendAdminQCmd;
        t.HuxFuncHuxClearSendAdminQ = _HuxZantorClearSendAdminQ;
        t.HuxFuncHuxReceiveAdminQCmd = _HuxZantorReceiveAdminQCmd;
        // These four NVM slots and the post-update slot are also stored by the base driver group
        // below. The two conditions exclude each other through driverless, so at most one group
        // writes them in a run.
        t.HuxFuncWriteNvmFeatureConfig = _HuxZantorWriteNvmFeatureConfig;
        t.HuxFuncReadNvmFeatureConfig = _HuxZantorReadNvmFeatureConfig;
        t.HuxFuncWriteNvmImmediateFields = _HuxZantorWriteNvmImmediateFields;
        t.HuxFuncReadNvmImmediateFields = _HuxZantorReadNvmImmediateFields;
        t.HuxFuncRunOemPostUpdate = _HuxZantorRunOemPostUpdate;
        t.HuxFuncAddUdpTunnel = _HuxZantorAddUdpTunnel;
        t.HuxFuncDelUdpTunnel = _HuxZantorDelUdpTunnel;
    }
    // ---- driverless with the base driver: the NVM's configurable items through it ----------
    if (driverless && Adapter->BaseDriverFileDescriptor >= 0) {
        // The flags are not tested, so this applies even when they are 0. A descriptor of 0 counts
        // as open: driverless with descriptor 0 takes this group, while driverless with -1 takes
        // neither group and leaves the feature configuration slots as they were.
        t.HuxFuncWriteNvmFeatureConfig = _HuxZantorBaseDriverWriteNvmFeatureConfig;
        t.HuxFuncReadNvmFeatureConfig = _HuxZantorBaseDriverReadNvmFeatureConfig;
        t.HuxFuncWriteNvmImmediateFields = _HuxZantorBaseDriverWriteNvmImmediateFields;
        t.HuxFuncReadNvmImmediateFields = _HuxZantorBaseDriverReadNvmImmediateFields;
        // The same routine as in the group above, not a base driver variant, so it has to work on
        // both roads.
        t.HuxFuncRunOemPostUpdate = _HuxZantorRunOemPostUpdate;
    }

    // ---- PHY registers, identity and address ------------------------------------------------
    t.HuxFuncReadPhyRegister16 = _HuxZantorReadPhyRegister16;
    // The PHY helper called at the end of this group runs after these stores, so anything it puts
    // in the same slots prevails.
    t.HuxFuncWritePhyRegister16 = _HuxZantorWritePhyRegister16;
    t.HuxFuncReadPhyRegister16Ex = _HuxZantorReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16Ex = _HuxZantorWritePhyRegister16Ex;
    t.HuxFuncGetPhyId = _HuxZantorGetPhyId;
    t.HuxFuncGetPhyAddress = _HuxZantorGetPhyAddress;
    t.HuxFuncSetPhyAddress = _HuxZantorSetPhyAddress;
    // I2C, PHY flash ownership, the outside vendors' PHY NVMs, the sideband,
    // the PHY-ID NVM.
    _HuxZantorInitPhyFunctions(Adapter);

    // ---- the NVM view ---------------------------------------------------------------------------
    if ((flags & kInitNvm) != 0)
        t.HuxFuncReadPartNumberString = _HuxZantorReadPartNumberString;
    // Called without a condition because the helper tests kInitNvm itself and returns at once when
    // the bit is clear.
    _HuxZantorInitShadowRamFunctions(Adapter);

    // ---- flash programming mode -------------------------------------------------------------------
    t.HuxFuncGetFlashProgrammingMode = _HuxZantorGetFlashProgrammingMode;
    // Tests kInitFlash itself, so it too is called for every adapter. It asks for the programming
    // mode by a direct call, not through the slot stored just above, so those two lines do not
    // depend on their order.
    _HuxZantorInitFlashFunctions(Adapter);

    // ---- alternate RAM ---------------------------------------------------------------------------------
    if (flags != 0 && !driverless) {
        // The same condition as for the admin queue group, so the two sets of slots are filled
        // together or not at all. Driverless mode has no replacement here, even with the base
        // driver open.
        t.HuxFuncReadAltRam32 = _HuxZantorReadAltRam32;
        t.HuxFuncReadAltRam = _HuxZantorReadAltRam;
        t.HuxFuncWriteAltRam32 = _HuxZantorWriteAltRam32;
        t.HuxFuncWriteAltRam = _HuxZantorWriteAltRam;
        t.HuxFuncGetAltRamSize = _HuxZantorGetAltRamSize;
    }

    // ---- the MAC address ---------------------------------------------------------------------------
    t.HuxFuncReadAdapterMacAddress = _HuxZantorReadAdapterMacAddress;

    // ---- every adapter: link ---------------------------------------------------------------------------
    t.HuxFuncGetLinkState = _HuxZantorGetLinkState;
    t.HuxFuncGetMediaType = _HuxZantorGetMediaType;
    t.HuxFuncGetLinkMode = _HuxZantorGetLinkMode;
    t.HuxFuncGetLinkCapabilities = _HuxZantorGetLinkCapabilities;
    t.HuxFuncResetLink = _HuxZantorResetLink;
    t.HuxFuncSetLinkMode = _HuxZantorSetLinkMode;
    t.HuxFuncGetSupportedLinkModes = _HuxZantorGetSupportedLinkMode;
    t.HuxFuncGetLinkSettings = _HuxZantorGetLinkSettings;
    t.HuxFuncHasLinkChanged = _HuxZantorHasLinkChanged;
    t.HuxFuncGetSupportedPhysicalLayerType = _HuxZantorGetSupportedPhyLayerType;
    // A default that the last call of this function may replace for the 25-gigabit PHY, so it has
    // to be stored before that call.
    t.HuxFuncSetLineLoopback = _HuxZantorSetLineLoopback;

    // ---- every adapter: queues, transmit and receive ------------------------------------------------
    t.HuxFuncSetStoreBadPacket = _HuxZantorSetStoreBadPacket;
    t.HuxFuncAllocateTransmitResources = _HuxZantorAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxZantorAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxZantorFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxZantorFreeReceiveResources;
    // The slot says release and the routine says free; it is the per-queue counterpart of the slot
    // above, which frees the receive resources as a whole.
    t.HuxFuncReleaseReceiveResourcesPerQueue = _HuxZantorFreeReceiveResourcesPerQueue;
    t.HuxFuncMoveAndSetupRxResourcesToQueue = _HuxZantorMoveAndSetupRxResourcesToQueue;
    t.HuxFuncGetTxResourceAllocation = _HuxZantorGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxZantorGetRxResourceAllocationAmount;
    // The transmit count comes from a routine shared beyond this family, while the receive count
    // on the next line has one of its own. A change to the shared routine can reach other
    // adapters.
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxZantorGetReceiveResourceCountOnQueue;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxZantorGetTransmitDescriptorCountOnQueue;
    t.HuxFuncGetTxQueueCount = _HuxZantorGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxZantorGetRxQueueCount;
    t.HuxFuncGetCurrentTxQueue = _HuxZantorGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxZantorGetCurrentRxQueue;
    t.HuxFuncSetCurrentTxQueue = _HuxZantorSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxZantorSetCurrentRxQueue;
    t.HuxFuncDisableRxQueue = _HuxZantorDisableRxQueue;
    t.HuxFuncIsQueueEnabled = _HuxZantorIsQueueEnabled;
    t.HuxFuncGetTxControlStructure = _HuxZantorGetTxControlStructure;
    t.HuxFuncGetRxControlStructure = _HuxZantorGetRxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxZantorGetTxControlStructureForQueue;
    t.HuxFuncGetRxControlStructureForQueue = _HuxZantorGetRxControlStructureForQueue;
    t.HuxFuncLoadPackets = _HuxZantorLoadPackets;
    t.HuxFuncTransmitPackets = _HuxZantorTransmitPackets;
    t.HuxFuncTransmitDataOnQueue = _HuxZantorTransmitDataOnQueue;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxZantorTransmitDescriptorOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxZantorTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxZantorTransmitDataAndDescriptorOnQueue;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = _HuxZantorTransmitDataAndDescOnQueueAndConfirm;
    t.HuxFuncReceiveDataOnQueue = _HuxZantorReceiveDataOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxZantorReceiveDataAndDescriptorOnQueue;
    t.HuxFuncSetRxDescriptorType = _HuxZantorSetRxDescriptorType;
    t.HuxFuncGetRxDescriptorType = _HuxZantorGetRxDescriptorType;
    t.HuxFuncGetSupportedResourceMethods = _HuxZantorGetSupportedResourceMethods;
    // Only the address is stored. No calculation method is selected during the fill, and the same
    // holds for the descriptor type slots above.
    t.HuxFuncSetResourceCalculationMethod = _HuxZantorSetResourceCalculationMethod;

    // ---- every adapter: statistics, VLAN filters, promiscuous modes, packet size ----------------------
    t.HuxFuncSetPromiscuousMode = _HuxZantorSetPromiscuousMode;
    t.HuxFuncSetMacAddress = _HuxZantorSetMacAddress;
    t.HuxFuncGetAdapterStatistics = _HuxZantorGetAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxZantorUpdateTxRxStatistics;
    t.HuxFuncClearAdapterStatistics = _HuxZantorClearAdapterStatistics;
    t.HuxFuncGetHwStatFailures = _HuxZantorGetHwStatFailures;
    t.HuxFuncCalculateMaxPacketSize = _HuxZantorCalculateMaxPacketSize;
    t.HuxFuncIsVlanIdEnabled = _HuxZantorIsVlanIdEnabled;
    t.HuxFuncSetupVlanFiltering = _HuxZantorSetupVlanFiltering;

    // ---- every adapter: offloads, RSS, packet context, FCoE, wake-up, timesync -----------------------
    t.HuxFuncUpdatePacketContextInfo = _HuxZantorUpdatePacketContextInfo;
    t.HuxFuncSetOffloadMode = _HuxZantorSetOffloadMode;
    // The capabilities are not worked out here; that happens when the slot is called, so they must
    // not be relied on merely because the fill has returned.
    t.HuxFuncInitializeOffloadCapabilities = _HuxZantorInitOffloadCapabilities;
    t.HuxFuncIsRscCapable = _HuxZantorIsRscCapable;
    t.HuxFuncGetRssHwSpecs = _HuxZantorGetRssHwSpecs;
    // The slot meant for tests reaches the general RSS setup routine, so changes to that routine
    // also change what the tests configure.
    t.HuxFuncConfigureRssForTest = _HuxZantorSetupRss;
    t.HuxFuncEnableRxFcoeFiltering = _HuxZantorEnableRxFcoeFiltering;
    t.HuxFuncSetWakeUpFilters = _HuxZantorSetWakeUpFilters;
    t.HuxFuncClearWakeUpStatus = _HuxZantorClearWakeUpStatus;
    t.HuxFuncGetWakeUpStatus = _HuxZantorGetWakeUpStatus;
    t.HuxFuncTimesyncGetSystemTime = _HuxZantorTimesyncGetSystemTime;
    t.HuxFuncTimesyncGetTxPacketTimestamp = _HuxZantorTimesyncGetTxPacketTimestamp;
    t.HuxFuncTimesyncGetRxPacketTimestamp = _HuxZantorTimesyncGetRxPacketTimestamp;
    t.HuxFuncTimesyncClearTxPacketTimestamp = _HuxZantorTimesyncClearTxPacketTimestamp;
    t.HuxFuncTimesyncClearRxPacketTimestamp = _HuxZantorTimesyncClearRxPacketTimestamp;
    t.HuxFuncTimesyncAdjustForClockRateError = _HuxZantorTimesyncAdjustForClockRateError;
    t.HuxFuncTimesyncSetupSystemTimer = _HuxZantorTimesyncSetupSystemTimer;
    t.HuxFuncTimesyncWriteTimeAdjustment = _HuxZantorTimesyncWriteTimeAdjustment;

    // ---- every adapter: units, filters, interrupts ----------------------------------------------------
    t.HuxFuncSetTransmitUnit = _HuxZantorSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxZantorSetReceiveUnit;
    // This slot and several around it hold the short fixed-answer routines from the top, so their
    // calls reach a defined result whatever the state of the device.
    t.HuxFuncGetFilterCount = _HuxZantorGetFilterCount;
    t.HuxFuncEnableEth2FilterRx = _HuxZantorEnableEth2FilterRx;
    t.HuxFuncGetMsiCapabilities = _HuxGenericGetMsiCapabilities;
    t.HuxFuncGetMsiXCapabilities = _HuxGenericGetMsiXCapabilities;
    t.HuxFuncGetAdapterMsiXInterruptMask = _HuxZantorGetAdapterMsiXInterruptMask;
    t.HuxFuncSetHwDceArbiterConfiguration = _HuxZantorSetHwDcbArbiterConfiguration;
    t.HuxFuncCheckOverheating = _HuxZantorCheckOverheating;

    // ---- the private table: queue enable, virtual functions ----------------------------------------
    if (Adapter->Private != nullptr) {
        // Private may be null. Then just these private slots are skipped, and the public table is
        // filled as usual.
        HUX_NDI_PRIVATE_FUNCTION_TABLE& p = Adapter->Private->PrivateFunctions;
        p._HuxFuncEnableQueue = _HuxZantorEnableQueue;
        p._HuxFuncDisableQueue = _HuxZantorDisableQueue;
        // Virtual functions (slots 6 and 14, the VF's own admin commands, stay empty).
        p._HuxFuncVfInitializeAdapter = _HuxZantorVfInitializeAdapter;
        // The virtual function slots are stored whenever the private table exists; no test asks
        // whether virtual functions are in use.
        p._HuxFuncVfReleaseAdapter = _HuxZantorVfReleaseAdapter;
        p._HuxFuncVfInitializeAdminQ = _HuxZantorVfInitializeAdminQ;
        p._HuxFuncVfShutdownAdminQ = _HuxZantorVfShutdownAdminQ;
        // The four message slots cover both directions between the physical and the virtual
        // function, so one table serves either end of the exchange.
        p._HuxFuncVfSendMessageToPf = _HuxZantorVfSendMessageToPf;
        p._HuxFuncVfReceiveMessageFromVf = _HuxZantorVfReceiveMessageFromVf;
        p._HuxFuncVfSendMessageToVf = _HuxZantorVfSendMessageToVf;
        p._HuxFuncVfReceiveMessageFromPf = _HuxZantorVfReceiveMessageFromPf;
        p._HuxFuncVfGetCurrentRxQueue = _HuxZantorVfGetCurrentRxQueue;
        p._HuxFuncVfGetCurrentTxQueue = _HuxZantorVfGetCurrentTxQueue;
        p._HuxFuncVfClearSendAdminQ = _HuxZantorVfClearSendAdminQ;
        p._HuxFuncVfReset = _HuxZantorVfReset;
        p._HuxFuncVfEnableQueue = _HuxZantorVfEnableQueue;
        p._HuxFuncVfDisableQueue = _HuxZantorVfDisableQueue;
        p._HuxFuncVfAllocateTransmitResources = _HuxZantorVfAllocateTransmitResources;
        // Each allocate and free routine comes as a pair, one for the whole function and one per
        // queue. Keep both halves when changing a pair, as callers can reach either.
        p._HuxFuncVfAllocateTransmitResourcesPerQueue = _HuxZantorVfAllocateTransmitResourcesPerQueue;
        p._HuxFuncVfAllocateReceiveResources = _HuxZantorVfAllocateReceiveResources;
        p._HuxFuncVfAllocateReceiveResourcesPerQueue = _HuxZantorVfAllocateReceiveResourcesPerQueue;
        p._HuxFuncVfFreeTransmitResources = _HuxZantorVfFreeTransmitResources;
        p._HuxFuncVfFreeTransmitResourcesPerQueue = _HuxZantorVfFreeTransmitResourcesPerQueue;
        p._HuxFuncVfFreeReceiveResources = _HuxZantorVfFreeReceiveResources;
        p._HuxFuncVfFreeReceiveResourcesPerQueue = _HuxZantorVfFreeReceiveResourcesPerQueue;
    }
    // Stands outside the block above because the helper makes its own null check on Private. It
    // fills a slot that the block does not touch, so their order is free.
    _HuxZantorInitPrivateNvmFunctions(Adapter);

    // ---- the 25-gigabit PHY (its reset and line loopback take slots 5 and 234) --------------------
    _HuxZantorInitKordaneFunctions(Adapter);
}
