// The diagnostic family of the 40-gigabit adapters: the node's slot fill,
// the family's statistics slots, its adapter-specific set-up (the preferred
// loopback mode), default link settings and list of supported tests.
#include "zantor_d.h"

#include <cstring>
#include <initializer_list>

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"
#include "diag/engines/brevtraffic.h"
#include "os/hwbus_i.h"

#include "zantor_cable.h"
#include "zantor_i.h"

namespace zantor_d {
namespace {

// The two MAC types the family tells apart: the first selects switch loopback and adds test 62,
// the second adds tests 5 and 31. Other types get none of these on account of the MAC.
constexpr HUX_MAC_TYPE kMacChipset = 0x50003;
constexpr HUX_MAC_TYPE kMacDiscrete = 0x50001;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
// Comes back with the full number of tests in *Count, so the caller can supply a larger array and
// ask again.
constexpr HUX_STATUS kListTooShort = 0xC86A0002u;
// A bit of the node's HuxInitFlags: without it the test list is empty in driverless mode.
constexpr UINT32 kInitListInDriverlessMode = 0x10000000u;

// Neither the node nor its handle is checked here or in the helpers below, so callers need a node
// whose adapter is already open.
zantor_hw* HwOf(BREV_ADAPTER_NODE* Node) { return _HuxZantorHw(Node->AdapterHandle); }

UINT16 DeviceOf(BREV_ADAPTER_NODE* Node) { return _HuxHandleToStructurePtr(Node->AdapterHandle)->VendorInfo.Device; }

bool Partitioned(BREV_ADAPTER_NODE* Node) { return HwOf(Node)->dev_caps.npar_enable == 1; }
bool OemPartitioned(BREV_ADAPTER_NODE* Node) { return HwOf(Node)->dev_caps.sarvix_enable != 0; }

// Appends identifiers while there is room and counts them all.
class TestList {
  public:
    // The capacity is in entries, not bytes. The array stays the caller's, and a null one is
    // accepted: the tests are then only counted.
    TestList(UINT32* Entries, UINT32 Capacity) : entries_(Entries), capacity_(Capacity) {}
    void Add(std::initializer_list<UINT32> Tests) {
        for (UINT32 test : Tests) {
            // With room for 3, adding {1, 3, 55, 49} stores 1, 3 and 55 and leaves the count at 4.
            // The count never goes down, so once the array is full nothing later is stored.
            if (count_ < capacity_ && entries_ != nullptr)
                entries_[count_] = test;
            ++count_;
        }
    }
    UINT32 Count() const { return count_; }

  private:
    UINT32* entries_;
    UINT32 capacity_;
    UINT32 count_ = 0;
};

} // namespace
} // namespace zantor_d

const BREV_ZANTOR_CABLE_ROUTINES Global_BrevZantorCableRoutines = {"_BrevZantorGetCableQualityAq",
                                                                   _BrevZantorGetCableQualityAq};

// Success does not mean that a block exists: a user of HardwareStats has to test it for null. The
// statistics slots below do not read this block; they take their counters from the adapter
// interface.
HUX_STATUS _BrevZantorAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed allocation leaves the pointer empty; it is not reported.
    void* stats = HUX_ALLOC(sizeof(ZANTOR_HW_STATS));
    if (stats != nullptr)
        memset(stats, 0, sizeof(ZANTOR_HW_STATS));
    Node->HardwareStats = stats;
    return HUX_SUCCESS;
}

// Has to run before the test list is built, because _BrevZantorGetSupportedTests offers test 46
// only when the mode chosen here is not switch loopback.
HUX_STATUS _BrevZantorAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    (void)InitFlags;
    // Any one of the three conditions is enough. A discrete adapter with npar_enable and
    // sarvix_enable both 0 meets none of them and gets MAC loopback.
    const bool switch_loopback = HuxGetMacType(Node->AdapterHandle) == zantor_d::kMacChipset ||
                                 zantor_d::Partitioned(Node) || zantor_d::HwOf(Node)->dev_caps.sarvix_enable == 1;
    Node->PreferredLoopbackMode = switch_loopback ? HUX_LOOPBACK_MODE_SWITCH : HUX_LOOPBACK_MODE_MAC;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    memset(LinkSettings, 0, sizeof(*LinkSettings));
    LinkSettings->Size = 32;
    LinkSettings->AutoNegEnabled = TRUE;
    LinkSettings->WaitForAutoNegToComplete = TRUE;
    LinkSettings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_NONE;
    LinkSettings->ForcedSpeedDuplex = 0xFFFF;
    LinkSettings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // The capabilities are written straight into the advertised speeds. On failure the field is
    // overwritten with 0x80, so nothing the failed call left there survives, and the caller still
    // gets success with usable settings.
    if (HuxGetLinkCapabilities(Node->AdapterHandle, &LinkSettings->AutoNegAdvertisedSpeedDuplex) != HUX_SUCCESS) {
        LinkSettings->AutoNegAdvertisedSpeedDuplex = 0x80;
        HuxMaskedDebugPrint(0x2000, "ERROR: Could not get default AN Link Speed, set it to 10Gb.\n");
    }
    return HUX_SUCCESS;
}

// The refresh comes before the sum so that the counters are read after it. Its status is dropped:
// if it fails, the sum is made from whatever the counters hold and success is still returned.
HUX_STATUS _BrevZantorUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    const zantor_eth_stats& vsi = _HuxZantorInterface(Node->AdapterHandle)->HwStats.Vsi;
    // Assigned, not added: the value is the adapter's running total, so 10 unicast, 2 multicast
    // and 1 broadcast packets give 13 however often this is called.
    Node->DiagsStats.PacketsSent = vsi.tx_unicast + vsi.tx_multicast + vsi.tx_broadcast;
    return HUX_SUCCESS;
}

// Reads the stored counter without refreshing it, unlike _BrevZantorUpdateTxStats. For a current
// figure the statistics have to be updated first; the same holds for the received bytes below.
HUX_STATUS _BrevZantorGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = _HuxZantorInterface(Node->AdapterHandle)->HwStats.Vsi.tx_bytes;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = _HuxZantorInterface(Node->AdapterHandle)->HwStats.Vsi.rx_bytes;
    return HUX_SUCCESS;
}

// *Count carries the capacity of Tests in and the number of supported tests out, even when that is
// more than fitted. The order of the Add calls is the order in the array, so a short array loses
// the last tests.
HUX_STATUS _BrevZantorGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Kept apart because *Count is overwritten with the total before the two are compared at the
    // end.
    const UINT32 capacity = *Count;
    zantor_d::TestList list(Tests, capacity);
    if (HuxIsDriverlessMode() && (Node->HuxInitFlags & zantor_d::kInitListInDriverlessMode) == 0) {
        *Count = 0;
        return HUX_SUCCESS;
    }
    const HUX_MAC_TYPE mac = HuxGetMacType(handle);
    const UINT16 device = zantor_d::DeviceOf(Node);
    const bool partitioned = zantor_d::Partitioned(Node);

    list.Add({1, 3, 55, 49});
    HUX_FLASH_INFORMATION flash{};
    if (HuxGetFlashInfoStructure(handle, &flash) == HUX_SUCCESS && flash.FlashAddress != 0)
        list.Add({63});
    // Exactly one of the two is listed: 4 on a partitioned adapter, 11 otherwise.
    list.Add({partitioned ? 4u : 11u});
    if (!zantor_d::OemPartitioned(Node) && !HuxCheckIfPhyResetIsBlocked(handle)) {
        // The device information stays zeros when it is not read or the
        // read fails; it also decides the preconfigured loopback below.
        HUX_DEVICE info{};
        list.Add({56});
        if (!partitioned) {
            if (mac == zantor_d::kMacDiscrete)
                list.Add({5});
            // This asks by device location, while `device` comes from the open adapter's own
            // record. Test 8 needs a successful answer; the tests chosen by `device` do not.
            if (HuxGetDeviceInformation(&Node->DeviceLocation, &info) == HUX_SUCCESS) {
                if (info.DeviceId != 0x1586)
                    list.Add({8});
            } else {
                // A failed call may have written part of the structure. Clearing it again makes
                // the ID checks for test 46 see zeros, which exclude nothing.
                info = HUX_DEVICE{};
            }
            // Device 0x1589 gets only test 6 from these two checks, while 0x158A and 0x158B get 6,
            // 65 and 47.
            if (device == 0x1589 || device == 0x158A || device == 0x158B)
                list.Add({6});
            if (device == 0x158A || device == 0x158B)
                list.Add({65, 47});
            list.Add({12});
        }
        if (mac == zantor_d::kMacDiscrete)
            list.Add({31});
        list.Add({19, 20, 21, 41});
        // On a partitioned adapter `info` was never read and passes both ID checks, so there it is
        // the switch loopback mode set at initialisation that keeps test 46 out.
        if (Node->PreferredLoopbackMode != HUX_LOOPBACK_MODE_SWITCH && mac != zantor_d::kMacChipset &&
            info.DeviceId != 0x1589 && info.SubVendorId != 0x108E)
            list.Add({46});
        list.Add({57, 58, 59, 60, 66, 23, 22});
    }
    if (mac == zantor_d::kMacChipset)
        list.Add({62});
    *Count = list.Count();
    // An unpartitioned discrete 0x158B with flash, MAC loopback, no blocked PHY reset and no
    // excluded subsystem vendor reaches 26 tests. With a capacity of 20 the first 20 are stored,
    // *Count becomes 26 and the short-list status is returned.
    return list.Count() > capacity ? zantor_d::kListTooShort : HUX_SUCCESS;
}

// Needs the node's AdapterHandle, since the device ID selects some slots. Only the slots named
// here are written: on devices outside the two ID checks the cable and overheating slots keep what
// they held before.
HUX_STATUS _BrevZantorInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    const UINT16 device = zantor_d::DeviceOf(Node);

    // The unconditional slots: supported tests, the generic engines, the
    // register, interrupt, loopback and offload groups.
    t.BrevFuncGetSupportedTests = _BrevZantorGetSupportedTests;
    t.BrevFuncGetTotalBytesTransmitted = _BrevZantorGetTotalBytesTransmitted;
    t.BrevFuncGetTotalBytesReceived = _BrevZantorGetTotalBytesReceived;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestBlastTransmit = _BrevGenericTestBlastTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestTimesyncMaster = _BrevGenericTestTimesyncMasterMode;
    t.BrevFuncTestTimesyncSlave = _BrevGenericTestTimesyncSlaveMode;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestAdapterRegisters = _BrevZantorTestAdapterRegisters;
    t.BrevFuncTestAdapterInterrupt = _BrevZantorTestAdapterInterrupt;
    t.BrevFuncTestAdapterMsiXInterrupt = _BrevZantorTestAdapterMsiXInterrupts;
    t.BrevFuncTestEeprom = _BrevZantorTestEeprom;
    t.BrevFuncTestLoopback = _BrevZantorTestLoopback;
    t.BrevFuncTestPhyLoopback = _BrevZantorTestPhyLoopback;
    t.BrevFuncTestPcsPhyLoopback = _BrevZantorTestPcsPhyLoopback;
    t.BrevFuncTestMacLoopback = _BrevZantorTestMacLoopback;
    t.BrevFuncTestSwitchLoopback = _BrevZantorTestVsiLoopback;
    t.BrevFuncTestTcvrLoopback = _BrevZantorTestTransceiverLoopback;
    t.BrevFuncPreconfiguredLoopbackTest = _BrevZantorPreconfiguredLoopbackTest;
    t.BrevFuncPreconfiguredExtendedLoopbackTest = _BrevZantorPreconfiguredExtendedLoopbackTest;
    t.BrevFuncTestExternalLoopback = _BrevZantorExternalLoopbackTest;
    // Filled although the routine only returns the not-implemented status, so a caller of the slot
    // gets an answer instead of calling through an empty pointer.
    t.BrevFuncTestMultipleRxQueues = _BrevZantorTestMultipleRxQueues;
    t.BrevFuncTestPortVlan = _BrevZantorTestPortVlan;
    t.BrevFuncTestIov = _BrevZantorTestIov;
    t.BrevFuncTestWakeUpFilters = _BrevZantorTestWakeUpFilters;
    t.BrevFuncTestShadowRam = _BrevZantorTestShadowRam;
    t.BrevFuncPreconfiguredPeBasicTest = _BrevZantorPreconfiguredPeBasicTest;
    t.BrevFuncPreconfiguredIwarpLoopbackTest = _BrevZantorPreconfiguredIwarpLoopbackTest;
    t.BrevFuncConfigureFiltersForTunneledPackets = _BrevZantorConfigureFiltersForTunneledPackets;
    t.BrevFuncCleanUpFiltersForTunneledPackets = _BrevZantorCleeanUpFiltersForTunneledPackets;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    t.BrevFuncTestVlan = _BrevGenericTestVlan;
    t.BrevFuncTestVMDqSupportInHw = _BrevGenericTestVMDqSupportInHw;
    t.BrevFuncTestDceArbiters = _BrevGenericTestDceArbiters;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    t.BrevFuncTestSctpTxCrcOffload = _BrevGenericTestSctpTxCrcOffload;
    t.BrevFuncTestSctpRxCrcOffload = _BrevGenericTestSctpRxCrcOffload;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    t.BrevFuncTestFlashSecurity = _BrevGenericTestFlashSecurity;
    t.BrevFuncTestRss = _BrevGenericTestRssOffload;
    t.BrevFuncTestFcoeTxRxFeatures = _BrevGenericTestFcoeTxRxFeatures;
    t.BrevFuncTestNvgreFiltering = _BrevGenericTestNvgreFiltering;
    t.BrevFuncTestNvgreOffload = _BrevGenericTestNvgreOffload;
    t.BrevFuncTestVxlanFiltering = _BrevGenericTestVxlanFiltering;
    t.BrevFuncTestVxlanOffload = _BrevGenericTestVxlanOffload;

    // The cable routine of the devices with the external copper PHY.
    if (device == 0x1586 || device == 0x1589)
        t.BrevFuncGetCableQuality = Global_BrevZantorCableRoutines.Cable;

    // Set-up, engines and statistics.
    t.BrevFuncAdapterSpecificInit = _BrevZantorAdapterSpecificInit;
    t.BrevFuncLoopback = _BrevZantorLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncBlastTransmit = _BrevCustomBlastTransmit;
    t.BrevFuncUpdateTxStats = _BrevZantorUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevZantorAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevZantorGetDefaultLinkSettings;
    t.BrevFuncReceiveAndCheckIpv4Checksum = _BrevZantorReceiveAndCheckIpv4Checksum;
    t.BrevFuncSctpOffloadCheck = _BrevZantorCheckSctpInRxDesc;
    t.BrevFuncSetupVMDqForTest = _BrevZantorSetupVMDqForTest;

    // The 25-gigabit PHY's temperature alarm.
    if (device == 0x158A || device == 0x158B)
        t.BrevFuncTestOverheatingAlarms = _BrevZantorKordaneTemperatureThresholdTest;
    return HUX_SUCCESS;
}

// Touches none of its arguments, so any of them may be null; no traffic is sent and no link
// setting changes.
HUX_STATUS _BrevZantorTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    (void)Node, (void)Parameters, (void)LinkSettings, (void)Stop;
    return zantor_d::kNotImplemented;
}
