// The diagnostic family of the 10-gigabit adapters: the node's slot fill,
// the family's statistics slots, its adapter-specific set-up (the preferred
// loopback mode), default link settings and list of supported tests.
#include "quorin_d.h"

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevsteering.h"

#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kPhyLoopbackTest = 6;
// Physical layers served by the serial-link cable routine: SFP+ direct
// attach copper, 10GBASE-LR, -LRM, -SR, -KR and active direct attach.
constexpr UINT32 kSerialLinkLayers = 0x2878;

HUX_QUORIN_INTERFACE* InterfaceOf(BREV_ADAPTER_NODE* Node) { return _HuxQuorinInterface(Node->AdapterHandle); }

// Appends identifiers while there is room and counts them all.
class TestList {
  public:
    TestList(UINT32* Entries, UINT32 Capacity) : entries_(Entries), capacity_(Capacity) {}
    void Add(UINT32 Test) {
        if (count_ < capacity_ && entries_ != nullptr)
            entries_[count_] = Test;
        ++count_;
    }
    void Add(std::initializer_list<UINT32> Tests) {
        for (UINT32 test : Tests)
            Add(test);
    }
    UINT32 Count() const { return count_; }

  private:
    UINT32* entries_;
    UINT32 capacity_;
    UINT32 count_ = 0;
};

} // namespace

HUX_STATUS _BrevQuorinAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed allocation leaves the pointer empty; it is not reported.
    Node->HardwareStats = HUX_ALLOC(sizeof(quorin_hw_stats));
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_TRANSCEIVER;
    if ((InitFlags & HUX_INIT_TX_RX) == 0)
        return HUX_SUCCESS;
    Node->PreferredLoopbackMode =
        BrevIsTestSupported(Node, kPhyLoopbackTest) ? HUX_LOOPBACK_MODE_PHY : HUX_LOOPBACK_MODE_MAC;
    if (HuxGetMacType(Node->AdapterHandle) >= kMacPendrow)
        Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    LinkSettings->Size = sizeof(HUX_LINK_SETTINGS);
    LinkSettings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    LinkSettings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    LinkSettings->WaitForAutoNegToComplete = FALSE;
    (void)_HuxQuorinDetectPhy(Node->AdapterHandle);
    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    (void)quorin_get_link_capabilities(&InterfaceOf(Node)->Shared, &speed, &autoneg);
    LinkSettings->AutoNegEnabled = autoneg;
    if (autoneg) {
        LinkSettings->AutoNegAdvertisedSpeedDuplex = speed;
        LinkSettings->ForcedSpeedDuplex = 0;
    } else {
        LinkSettings->AutoNegAdvertisedSpeedDuplex = 0;
        LinkSettings->ForcedSpeedDuplex = speed;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    Node->DiagsStats.PacketsSent = InterfaceOf(Node)->HwStats.tpt;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = InterfaceOf(Node)->HwStats.gotc;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = InterfaceOf(Node)->HwStats.tor;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevQuorinGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics) {
    auto* stats = static_cast<quorin_hw_stats*>(HUX_ALLOC(sizeof(quorin_hw_stats)));
    if (stats == nullptr)
        return kAllocationFailed;
    const HUX_STATUS status = HuxGetAdapterStatistics(Node->AdapterHandle, stats, sizeof(quorin_hw_stats));
    UINT64 missed = 0;
    for (UINT64 count : stats->mpc)
        missed += count;
    Statistics->GoodPacketsReceived = stats->gprc;
    Statistics->CrcErrors = stats->crcerrs;
    Statistics->MissedPackets = missed;
    Statistics->Counters[1] = stats->crcerrs + stats->illerrc + stats->errbc + stats->rfc;
    Statistics->Counters[2] = stats->tpr;
    HUX_FREE(stats);
    return status;
}

HUX_STATUS _BrevQuorinGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const quorin_hw* hw = &InterfaceOf(Node)->Shared;
    const HUX_MAC_TYPE mac = HuxGetMacType(handle);
    TestList list(Tests, *Count);

    if (HuxCheckIfPhyResetIsBlocked(handle) == 1) {
        list.Add({1, 3});
        *Count = list.Count();
        return HUX_SUCCESS;
    }
    HUX_FLASH_INFORMATION flash{};
    if (HuxGetFlashInfoStructure(handle, &flash) == 0 && flash.FlashAddress != 0)
        list.Add(63);
    list.Add({1, 3, 4, 12, 5});

    const HUX_MEDIA_TYPE media = HuxGetMediaType(handle);
    HUX_PHYSICAL_LAYER_TYPE layer = HUX_PHYSICAL_LAYER_UNKNOWN;
    (void)HuxGetSupportedPhysicalLayerType(handle, &layer);
    const bool fiber_not_copper_layer = media == HUX_MEDIA_TYPE_FIBER && layer != HUX_PHYSICAL_LAYER_10GBASE_T &&
                                        layer != HUX_PHYSICAL_LAYER_1000BASE_T;
    if (mac == kMacPendrow || mac == kMacRastovel || fiber_not_copper_layer || Node->HuxDevice.DeviceId == 0x10FC)
        list.Add(8);
    if (media == HUX_MEDIA_TYPE_COPPER && !hw->mac.is_fpga)
        list.Add(6);
    if (mac != kMacGesmaro)
        list.Add(2);
    list.Add({7, 11, 17, 18, 19, 20, 21, 22, 23});
    if (mac <= kMacPendrow)
        list.Add(24);
    list.Add({25, 26, 31, 44});
    if (mac > kMacGesmaro) {
        if (mac <= kMacPendrow)
            list.Add(32);
        list.Add(33);
        if (mac <= kMacSembrik)
            list.Add(34);
        list.Add({36, 37, 39, 28, 29});
        if (mac <= kMacRastovel)
            list.Add(27);
        list.Add({41, 40, 45, 46});
    }
    if (mac > kMacHalbrine)
        list.Add(49);
    if (mac > kMacPendrow) {
        list.Add({50, 55, 57, 58, 59, 60});
        if (hw->phy.type == quorin_phy_rastovelem_kr || hw->phy.type == quorin_phy_rastovelem_kx4)
            list.Add(kPhyLoopbackTest);
    }
    if (mac == kMacSembrik)
        list.Add(64);
    if (HuxIsOffloadCapable(handle, HUX_OFFLOAD_TIMESYNC) && hw->device_id != 0x15AC)
        list.Add(30);
    *Count = list.Count();
    return HUX_SUCCESS;
}

// The family's routines and the framework's engines go into the node's
// table, step by step; a later store to a slot replaces an earlier one.
// Slots whose routines are not part of this build stay empty.
HUX_STATUS _BrevQuorinInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    const HUX_MAC_TYPE mac = HuxGetMacType(Node->AdapterHandle);
    const quorin_hw* hw = &InterfaceOf(Node)->Shared;

    // Step 1: the unconditional engines, statistics, EEPROM, set-up,
    // lock-step, responder, supported tests, loopback, FIFO, preconfigured
    // and external loopback slots.
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncGetTotalBytesTransmitted = _BrevQuorinGetTotalBytesTransmitted;
    t.BrevFuncGetTotalBytesReceived = _BrevQuorinGetTotalBytesReceived;
    t.BrevFuncTestEeprom = _BrevQuorinTestEeprom;
    t.BrevFuncAdapterSpecificInit = _BrevQuorinAdapterSpecificInit;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncGetSupportedTests = _BrevQuorinGetSupportedTests;
    t.BrevFuncTestLoopback = _BrevQuorinTestLoopback;
    t.BrevFuncTestMacLoopback = _BrevQuorinTestMacLoopback;
    t.BrevFuncTestTcvrLoopback = _BrevQuorinTestTransceiverLoopback;
    t.BrevFuncPreconfiguredLoopbackTest = _BrevQuorinPreconfiguredLoopbackTest;
    t.BrevFuncPreconfiguredExtendedLoopbackTest = _BrevQuorinPreconfiguredExtendedLoopbackTest;
    t.BrevFuncTestExternalLoopback = _BrevQuorinExternalLoopbackTest;

    // Step 2: time-sync master and slave, when both offload bits are there.

    // Step 3: by MAC generation.
    if (mac <= kMacGesmaro) {
        t.BrevFuncTestAdapterRegisters = _BrevQuorinTestAdapterRegisters;
    } else if (mac == kMacHalbrine) {
        t.BrevFuncTestAdapterRegisters = _BrevQuorinHalbrineTestAdapterRegisters;
    } else {
        t.BrevFuncTestShadowRam = _BrevPendrowTestShadowRam;
        t.BrevFuncTestAdapterRegisters = _BrevQuorinPendrowTestAdapterRegisters;
    }
    // Multiple receive queues and DCB arbiters (the first generation's
    // arbiter test is the generic one, stored with the feature tests).
    if (mac <= kMacGesmaro) {
        t.BrevFuncTestMultipleRxQueues = _BrevQuorinTestMultipleRxQueues;
    } else {
        t.BrevFuncTestDceArbiters = _BrevHalbrineTestDceArbiters;
        t.BrevFuncTestMultipleRxQueues = _BrevHalbrineTestMultipleRxQueues;
    }

    // Step 4: the receive-filter preset and the mailbox.
    t.BrevFuncTestIovMailbox = _BrevQuorinTestIovMailbox;

    // Step 5: with full transmit/receive set-up on real silicon, the PHY's
    // loopback and alarm slots and the cable routine the PHY or the
    // physical layer calls for.
    if ((Node->HuxInitFlags & BREV_INIT_TX_RX) != 0 && !hw->mac.is_fpga) {
        HUX_PHYSICAL_LAYER_TYPE layer = HUX_PHYSICAL_LAYER_UNKNOWN;
        (void)HuxGetSupportedPhysicalLayerType(Node->AdapterHandle, &layer);
        const UINT32 phy = hw->phy.type;
        if (phy == quorin_phy_tn || phy == quorin_phy_aq || phy == quorin_phy_rastovelem_ext_t) {
            t.BrevFuncGetCableQuality =
                phy == quorin_phy_tn ? _BrevQuorinGetCableQuality : _BrevQuorinGetCableQualityAq;
            t.BrevFuncTestPhyLoopback = _BrevQuorinTestPhyLoopback;
            t.BrevFuncCheckHwAlarm = _BrevQuorinCheckHwAlarm;
        } else if ((layer & kSerialLinkLayers) != 0) {
            t.BrevFuncGetCableQuality = _BrevQuorinGetCableQualitySerialLink;
        }
    }

    // Step 6: the engines every adapter gets.
    t.BrevFuncLoopback = _BrevQuorinLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncBlastTransmit = _BrevCustomBlastTransmit;
    t.BrevFuncUpdateTxStats = _BrevQuorinUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevQuorinAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevQuorinGetDefaultLinkSettings;
    t.BrevFuncGetIeeeStats = _BrevQuorinGetIeeeStats;
    t.BrevFuncReceiveAndCheckIpv4Checksum = _BrevQuorinReceiveAndCheckIpv4Checksum;
    t.BrevFuncTestFanFailure = _BrevQuorinTestFanFailure;
    t.BrevFuncSctpOffloadCheck = _BrevQuorinValidateSctpTxRxOffload;

    // Step 7: the offload tests of the second generation on.
    if (mac > kMacGesmaro) {
        t.BrevFuncTestEcc = _BrevQuorinTestEcc;
        if (mac <= kMacPendrow)
            t.BrevFuncConfigureTupleFilters = _BrevQuorinConfigureTupleFiltersForTest;
        if (mac == kMacSembrik)
            t.BrevFuncTestAutoload = _BrevRastovelemVerifyNvmAutoload;
    }

    // Step 8: the fourth generation's own tests.
    if (mac > kMacPendrow) {
        t.BrevFuncTestDmac = _BrevRastovelTestDmac;
        t.BrevFuncConfigureFiltersForTunneledPackets = _BrevRastovelConfigureFiltersForTunneledPackets;
    }

    // Link, receive, same-frame and blast transmit, BER receive and wire speed.
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestBlastTransmit = _BrevGenericTestBlastTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    // Steering, filter, time-sync and virtual-function tests.
    t.BrevFuncSetupVMDqForTest = _BrevGenericSetupVMDqForTest;
    t.BrevFuncTestVMDqSupportInHw = _BrevGenericTestVMDqSupportInHw;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    if (HuxIsOffloadCapable(Node->AdapterHandle, HUX_OFFLOAD_FULL_TIMESYNC)) {
        t.BrevFuncTestTimesyncMaster = _BrevGenericTestTimesyncMasterMode;
        t.BrevFuncTestTimesyncSlave = _BrevGenericTestTimesyncSlaveMode;
    }
    if (mac > kMacGesmaro) {
        t.BrevFuncTestBcnRx = _BrevGenericTestBcnRx;
        t.BrevFuncTestIov = _BrevGenericTestIov;
        t.BrevFuncTestTimeSyncOffload = _BrevGenericTestTimeSyncSupportinHw;
        t.BrevFuncTestRscOffload = _BrevGenericTestRscOffload;
        t.BrevFuncTestRss = _BrevGenericTestRssOffload;
        t.BrevFuncTestFcoeTxRxFeatures = _BrevGenericTestFcoeTxRxFeatures;
        // FCoE transmit CRC (quorin_d_fcoe.cpp).
        t.BrevFuncTestFcoeTxCrc = _BrevQuorinTestFcoeTxCrcOffload;
        t.BrevFuncTestFlowDirectorOffload = _BrevGenericTestFlowDirectorOffload;
    }
    if (mac == kMacHalbrine || mac == kMacPendrow)
        t.BrevFuncTestTupleOffload = _BrevGenericTestTupleOffload;
    // The generic feature tests.
    _BrevQuorinFillFeatureSlots(Node);

    // Interrupt and MSI-X tests.
    t.BrevFuncTestAdapterInterrupt = _BrevQuorinTestAdapterInterrupt;
    t.BrevFuncTestAdapterMsiXInterrupt = _BrevQuorinTestMsiXInterrupts;

    // FIFO test for every adapter; the fourth generation's own time-sync test
    // replaces the generic one.
    t.BrevFuncTestFifo = _BrevQuorinTestFifo;
    if (mac > kMacPendrow)
        t.BrevFuncTestTimeSyncOffload = _BrevRastovelTestTimeSyncSupportinHw;

    // NFS packet typing, up to the third generation.
    if (mac <= kMacPendrow)
        t.BrevFuncTestNfsPacketIdentification = _BrevQuorinTestNfsPacketIdentification;

    // Step 9: memory shorts.
    t.BrevFuncTestMemoryShorts = _BrevQuorinTestMemoryShorts;
    return HUX_SUCCESS;
}
