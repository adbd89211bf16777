// The gigabit diagnostic family: the node's slot fill for gigabit adapters,
// the family's statistics slots, its default link settings, its adapter-
// specific set-up (the preferred loopback mode) and its list of supported
// test identifiers. The fill stores its slots step by step in a fixed order
// (a later store replaces an earlier one); slots whose routines this build
// does not hold stay empty, and the framework answers them as it does for
// any empty slot. The family's tests live in ombrel_d_*.cpp by topic.
#include "ombrel_d.h"

#include <cstring>

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "ombrel_d_cable.h"
#include "ombrel_d_eeprom.h"
#include "ombrel_d_features.h"
#include "ombrel_d_firmware.h"
#include "ombrel_d_loopback.h"
#include "ombrel_d_registers.h"
#include "diag/engines/brevsteering.h"
#include "ombrel_i.h"

namespace {

// Decides, from MAC type, PHY type, media and offload bits, which diagnostic routines a gigabit
// node runs and which test identifiers it reports. The slot fill comes first and hands out the
// other routines here through the node's function table. Two stores of counters are in play: the
// node's own block, allocated here and filled for the IEEE figures, and the interface module's
// HwStats, which the byte totals and the sent-packet count read. The slot fill and the test list
// each apply their own rules, so a change for one MAC type may have to be made in both.
UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

// Gives null for a node without an adapter handle, so callers test the result before they read the
// shared MAC, PHY or counter fields.
HUX_TARSK_INTERFACE* Module(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    return handle != nullptr ? _HuxOmbrelInterface(handle) : nullptr;
}

// Builds a value to compare with the result of HuxGetLinkMode; kind and name go in together, so
// each use has to pass the matching pair.
HUX_LINK_MODE Mode(UINT32 Kind, const CHAR* Name) { return _HuxMakeLinkMode(Kind, Name); }

} // namespace

// Needs a node whose AdapterHandle is already set, because the init flags are read through it. The
// order of the steps matters: several slots are stored for all types first and then replaced or
// emptied for some, so a moved step can change which routine wins.
HUX_STATUS _BrevOmbrelInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 mac_type = MacType(Node);

    // Step 1: under full transmit/receive set-up the PHY is detected and
    // the media read; otherwise the media counts as none.
    const bool full = (handle->InitFlags & HUX_INIT_TX_RX) != 0;
    // Stays at none when the adapter was not opened for transmit and receive. Such a node is then
    // treated like one without copper: it gets a transceiver loopback slot and skips the cable
    // rules.
    HUX_MEDIA_TYPE media = HUX_MEDIA_TYPE_NONE;
    if (full) {
        // Detection has to precede both the media query and the read of the PHY type below, which
        // depend on what it finds.
        _HuxOmbrelDetectPhy(handle);
        media = HuxGetMediaType(handle);
    }
    const bool full_copper = full && media == HUX_MEDIA_TYPE_COPPER;
    const HUX_TARSK_INTERFACE* module = Module(Node);
    const UINT32 phy_type = module != nullptr ? static_cast<UINT32>(module->Shared.phy.type) : 0u;

    // Step 2.
    t.BrevFuncTestLoopback = _BrevOmbrelTestLoopback;
    t.BrevFuncTestPhyLoopback = _BrevOmbrelTestPhyLoopback;
    t.BrevFuncAdapterSpecificInit = _BrevOmbrelAdapterSpecificInit;

    // Step 3: loopbacks and the register test.
    if (!full_copper)
        t.BrevFuncTestTcvrLoopback = mac_type == 8 ? _BrevOmbrelTestPhyLoopback : _BrevOmbrelTestTransceiverLoopback;
    // Type 6 gets no MAC loopback slot. The test list is stricter: it leaves MAC loopback out for
    // types 7 and 8 as well, although their slot is filled here.
    if (mac_type != 6)
        t.BrevFuncTestMacLoopback = _BrevOmbrelTestMacLoopback;
    t.BrevFuncTestAdapterRegisters = _BrevOmbrelTestAdapterRegisters;
    // Replaces the store just made, so type 59 keeps the common register test and type 60 is the
    // first to get the other one.
    if (mac_type > 59)
        t.BrevFuncTestAdapterRegisters = _BrevIYeskarnTestAdapterRegisters;

    // Step 4: the tests every gigabit adapter offers.
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestFirmwareInterface = _BrevOmbrelTestFirmwareInterface;
    t.BrevFuncPreconfiguredLoopbackTest = _BrevOmbrelPreconfiguredLoopbackTest;
    t.BrevFuncPreconfiguredExtendedLoopbackTest = _BrevOmbrelPreconfiguredExtendedLoopbackTest;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    // Stored for every type here and taken away again in the last step for type 69, and for type
    // 68 when no flash is detected.
    t.BrevFuncTestEeprom = _BrevOmbrelTestEeprom;
    t.BrevFuncGetTotalBytesReceived = _BrevOmbrelGetTotalBytesReceived;
    t.BrevFuncGetTotalBytesTransmitted = _BrevOmbrelGetTotalBytesTransmitted;
    t.BrevFuncGetSupportedTests = _BrevOmbrelGetSupportedTests;
    t.BrevFuncTestDresmo = _BrevOmbrelTestDresmo;
    t.BrevFuncGetDresmoStatus = _BrevOmbrelGetDresmoStatus;
    // Interrupt and MSI-X tests.
    t.BrevFuncTestAdapterInterrupt = _BrevOmbrelTestAdapterInterrupt;
    t.BrevFuncTestAdapterMsiXInterrupt = _BrevOmbrelTestAdapterMsiXInterrupts;
    // Link, receive, BER receive and wire speed.
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;

    // Step 6: the cable routines under full copper, by rule; then the PHY
    // power tests of the type-8 PHY whatever the media.
    if (full_copper) {
        const BREV_OMBREL_CABLE_RULE* rule = _BrevOmbrelChooseCableRule(mac_type, phy_type);
        t.BrevFuncGetCableQuality = rule->Cable;
        t.BrevFuncTestTdr = rule->Tdr;
        // When the rule does not ask for the power tests, these two slots are left alone; the PHY
        // type check that follows can still fill them.
        if (rule->PowerTests) {
            t.BrevFuncTestPhyPowerDown = _BrevOmbrelTestPhyPowerDown;
            t.BrevFuncTestLinkDisconnect = _BrevOmbrelTestLinkDisconnect;
        }
    }
    // Uses the same PHY condition under which the test list adds identifiers 42 and 43, so the two
    // places belong together.
    if (phy_type == tarsk_phy_kovrant) {
        t.BrevFuncTestPhyPowerDown = _BrevOmbrelTestPhyPowerDown;
        t.BrevFuncTestLinkDisconnect = _BrevOmbrelTestLinkDisconnect;
    }

    // Step 7: engines, statistics and the per-type tests.
    t.BrevFuncLoopback = _BrevOmbrelLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncTestExternalLoopback = _BrevOmbrelExternalLoopbackTest;
    t.BrevFuncSetupExternalLoopback = _BrevOmbrelSetupExternalLoopback;
    t.BrevFuncUpdateTxStats = _BrevOmbrelUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevOmbrelAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevOmbrelGetDefaultLinkSettings;
    t.BrevFuncGetIeeeStats = _BrevOmbrelGetIeeeStats;
    if (mac_type == 68) {
        t.BrevFuncTestShadowRam = _BrevJornakTestShadowRam;
        t.BrevFuncTestFlashSecurity = _BrevGenericTestFlashSecurity;
    }
    // Feature tests: checksum, mailbox, SCTP, 5-tuple, circuit breaker, thermal, coalescing.
    _BrevOmbrelFillFeatureTestSlots(Node, mac_type);
    // Steering, filter and time-sync tests.
    t.BrevFuncSetupVMDqForTest = _BrevGenericSetupVMDqForTest;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    t.BrevFuncTestBcnRx = _BrevGenericTestBcnRx;
    t.BrevFuncTestTimeSyncOffload = _BrevGenericTestTimeSyncSupportinHw;
    // The master and slave tests need full time-sync offload, while the plain time-sync test above
    // is offered without that check.
    if (HuxIsOffloadCapable(Node->AdapterHandle, HUX_OFFLOAD_FULL_TIMESYNC)) {
        t.BrevFuncTestTimesyncMaster = _BrevGenericTestTimesyncMasterMode;
        t.BrevFuncTestTimesyncSlave = _BrevGenericTestTimesyncSlaveMode;
    }
    // These three ranges overlap. Type 40 gets VMDq only, type 64 gets VMDq, tuple and RSS, type
    // 66 gets VMDq and RSS, and type 68 gets RSS only.
    if (mac_type <= 67)
        t.BrevFuncTestVMDqSupportInHw = _BrevGenericTestVMDqSupportInHw;
    if (mac_type == 64 || mac_type == 65)
        t.BrevFuncTestTupleOffload = _BrevGenericTestTupleOffload;
    if (mac_type > 63)
        t.BrevFuncTestRss = _BrevGenericTestRssOffload;
    // The generic feature tests.
    _BrevOmbrelFillFeatureSlots(Node);

    // Step 8: the MAC types above 66 take one cable pair under full copper.
    if (mac_type > 66 && full_copper) {
        // Has to run after the cable rule was applied, since it overwrites that rule's two cable
        // slots. A copper type 67 therefore ends with this pair but keeps any power-test slots the
        // rule gave it.
        t.BrevFuncGetCableQuality = Global_BrevOmbrelLateCablePair.Cable;
        t.BrevFuncTestTdr = Global_BrevOmbrelLateCablePair.Tdr;
    }

    // Step 9: no EEPROM test without an NVM of its own.
    if (mac_type == 69 || (mac_type == 68 && HuxGetFlashProgrammingMode(handle) == HUX_NO_FLASH_DETECTED))
        t.BrevFuncTestEeprom = nullptr;
    return HUX_SUCCESS;
}

// Success tells only that a node was passed, not that memory was obtained. The pointer is replaced
// without a look at its old value, so the call is meant for a node that holds no block yet.
HUX_STATUS _BrevOmbrelAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed allocation leaves the pointer empty; the statistics slots
    // then answer that the resource is missing.
    Node->HardwareStats = HUX_ALLOC(sizeof(struct tarsk_hw_stats));
    // Zeroed so that counters read as 0 until the first statistics call fills the block.
    if (Node->HardwareStats != nullptr)
        std::memset(Node->HardwareStats, 0, sizeof(struct tarsk_hw_stats));
    return HUX_SUCCESS;
}

// Chooses the loopback mode in layers, each able to overrule the one before: the request in
// InitFlags, then the FPGA check, then the MAC range. With the top flag bit clear, the first layer
// is skipped and PHY loopback is the starting choice.
HUX_STATUS _BrevOmbrelAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    HUX_LOOPBACK_MODE mode = HUX_LOOPBACK_MODE_PHY;
    const UINT32 mac_type = MacType(Node);
    if (InitFlags & 0x80000000u) {
        // Identifier 6 is the one the test list adds when PHY loopback is possible; without it,
        // MAC loopback is the fallback.
        if (!BrevIsTestSupported(Node, 6)) {
            mode = HUX_LOOPBACK_MODE_MAC;
        } else if (HuxGetMediaType(Node->AdapterHandle) != HUX_MEDIA_TYPE_COPPER) {
            // Types 6 and 8 stay with PHY loopback even without copper. For type 8 this agrees
            // with the slot fill, which puts the PHY routine in the transceiver slot.
            mode = mac_type == 6 || mac_type == 8 ? HUX_LOOPBACK_MODE_PHY : HUX_LOOPBACK_MODE_TRANSCEIVER;
        } else {
            mode =
                HuxGetLinkMode(Node->AdapterHandle) == Mode(3, "SGMII") ? HUX_LOOPBACK_MODE_MAC : HUX_LOOPBACK_MODE_PHY;
        }
    }
    const HUX_TARSK_INTERFACE* module = Module(Node);
    if (module != nullptr && module->Shared.mac.is_fpga)
        mode = HUX_LOOPBACK_MODE_PHY;
    // Comes last and so wins over everything above: a type 54 part ends with MAC loopback even
    // when it is an FPGA.
    if (mac_type >= 53 && mac_type <= 57)
        mode = HUX_LOOPBACK_MODE_MAC;
    Node->PreferredLoopbackMode = mode;
    return HUX_SUCCESS;
}

// The node is not consulted, so every adapter of the family gets the same defaults. Only the
// fields set here change; the others keep what the caller had in them.
HUX_STATUS _BrevOmbrelGetDefaultLinkSettings(BREV_ADAPTER_NODE*, HUX_LINK_SETTINGS* Settings) {
    if (Settings == nullptr)
        return HUX_INVALID_PARAMETER;
    Settings->AutoNegEnabled = TRUE;
    Settings->AutoNegAdvertisedSpeedDuplex = 0x2F;
    Settings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_RX_PAUSE;
    Settings->ForcedSpeedDuplex = 0;
    Settings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    return HUX_SUCCESS;
}

// Depends on _BrevOmbrelAllocateHwStats having run with success, since the figures are read into
// the node's block first and three of them are copied out.
HUX_STATUS _BrevOmbrelGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics) {
    auto* block = static_cast<struct tarsk_hw_stats*>(Node->HardwareStats);
    if (block == nullptr)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    // The copy below happens whatever this call returns, so the caller has to look at the returned
    // status before relying on the figures.
    const HUX_STATUS status = HuxGetAdapterStatistics(Node->AdapterHandle, block, sizeof(*block));
    Statistics->GoodPacketsReceived = block->gprc;
    Statistics->CrcErrors = block->crcerrs;
    Statistics->MissedPackets = block->mpc;
    return status;
}

// The count comes from the module's HwStats, not from the node's HardwareStats block. Without a
// module PacketsSent keeps its former value and the call still succeeds.
HUX_STATUS _BrevOmbrelUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS*) {
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    const HUX_TARSK_INTERFACE* module = Module(Node);
    if (module != nullptr)
        Node->DiagsStats.PacketsSent = module->HwStats.tpt;
    return HUX_SUCCESS;
}

// Reads the module's running total without asking for an update, so the figure is as recent as the
// last refresh of HwStats.
HUX_STATUS _BrevOmbrelGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    const HUX_TARSK_INTERFACE* module = Module(Node);
    if (module == nullptr || Bytes == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = module->HwStats.tot;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    const HUX_TARSK_INTERFACE* module = Module(Node);
    if (module == nullptr || Bytes == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = module->HwStats.tor;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* List) {
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // A null list counts as capacity 0, which makes a size query possible: the call returns
    // HUX_NOT_ENOUGH_SPACE with the needed number in *Count, and a second call with that much room
    // gets the list.
    const UINT32 capacity = List != nullptr ? *Count : 0;
    UINT32 n = 0;
    // Keeps counting past the end of the list. With capacity 2 the third test is not stored, but n
    // still becomes 3.
    auto add = [&](UINT32 test) {
        if (n < capacity)
            List[n] = test;
        ++n;
    };
    // Every exit after the parameter check must go through here, or *Count would still hold the
    // caller's capacity.
    auto finish = [&]() {
        *Count = n;
        return n > capacity ? HUX_NOT_ENOUGH_SPACE : HUX_SUCCESS;
    };
    const UINT32 mac_type = MacType(Node);
    const HUX_MEDIA_TYPE media = HuxGetMediaType(handle);
    const bool copper = media == HUX_MEDIA_TYPE_COPPER;
    const HUX_LINK_MODE link = HuxGetLinkMode(handle);
    const bool sgmii = link == Mode(3, "SGMII");
    const bool copper_link = link == Mode(2, "Copper");
    const bool serdes_link = link == Mode(4, "SerDes");
    const HUX_TARSK_INTERFACE* module = Module(Node);

    add(3);
    // Broader than the slot fill's rule: a type 60 adapter with no flash detected keeps its EEPROM
    // slot, yet test 1 is not listed for it.
    if (!(mac_type == 69 || HuxGetFlashProgrammingMode(handle) == HUX_NO_FLASH_DETECTED))
        add(1);
    HUX_FLASH_INFORMATION flash = {};
    if (HuxGetFlashInfoStructure(handle, &flash) == 0 && flash.FlashAddress != 0)
        add(63);
    // Ends the list early when the PHY may not be reset, so at most tests 3, 1 and 63 are reported
    // then.
    if (HuxCheckIfPhyResetIsBlocked(handle))
        return finish();
    if (!(mac_type == 64 || mac_type == 65 || mac_type == 67))
        add(2);
    for (UINT32 test : {4u, 12u, 11u, 17u, 18u, 31u})
        add(test);
    // Types below 60 other than 40 always offer it. From 60 on the link mode decides: a type 62 in
    // SGMII mode with neither copper media nor a plugged SFP module does not get test 6.
    bool phy_loopback = true;
    if (mac_type == 40)
        phy_loopback = copper;
    else if (mac_type >= 60)
        phy_loopback = (sgmii && (_HuxGandrelIsSfpModulePlugged(handle) || copper)) || copper_link || serdes_link;
    if (phy_loopback)
        add(6);
    // Device 0x1510 qualifies whatever its media and type, but a type 67 must also be in SGMII
    // mode, even with that device identifier.
    bool external = (copper && mac_type > 6) || Node->HuxDevice.DeviceId == 0x1510;
    if (mac_type == 67)
        external = external && sgmii;
    if (external) {
        add(8);
        add(13);
    }
    // Types not named below keep the default: type 64 needs copper, while type 65 is offered the
    // test on any media.
    bool mac_loopback = true;
    if (mac_type == 6 || mac_type == 7 || mac_type == 8)
        mac_loopback = false;
    else if (mac_type == 20 || (mac_type >= 60 && mac_type <= 64))
        mac_loopback = copper;
    if (mac_loopback)
        add(5);
    if (handle->VendorInfo.Device == 0x108C && _HuxOmbrelIsMorventOnboardNvmFlash(handle)) {
        UINT16 word = 0;
        // Both bits of the mask must be set: a word of 0x001C passes, 0x0008 does not. A failed
        // read adds nothing.
        if (HuxReadEeprom16(handle, 0x10, &word) == 0 && (word & 0x000C) == 0x000C)
            add(16);
    }
    switch (mac_type) {
    case 31:
    case 60:
    case 62:
    case 64:
    case 65:
    case 67:
    case 68:
    case 69:
        add(44);
        break;
    default:
        break;
    }
    if (mac_type > 19)
        for (UINT32 test : {19u, 22u, 20u, 21u})
            add(test);
    if ((mac_type >= 60 && mac_type <= 67) || (module != nullptr && module->Shared.mac.type == tarsk_dornel10lan))
        add(23);
    if (mac_type == 62) {
        add(34);
        add(36);
    }
    if (module != nullptr && module->Shared.phy.type == tarsk_phy_kovrant) {
        add(42);
        add(43);
    }
    struct Offload {
        HUX_OFFLOAD_CAPABILITIES bits;
        UINT32 test;
    };
    // Tests are added in table order. The mask 0xA000 is 0x8000 plus 0x2000, so the entry for test
    // 29 asks about two bits at once and shares one of them with test 28.
    constexpr Offload kOffloads[] = {{0x4000, 27},  {0x8000, 28},    {0xA000, 29},
                                     {0x10000, 30}, {0x1000000, 41}, {0x40000, 32}};
    for (const Offload& offload : kOffloads)
        if (HuxIsOffloadCapable(handle, offload.bits))
            add(offload.test);
    if (mac_type > 63)
        for (UINT32 test : {33u, 40u, 46u})
            add(test);
    if (mac_type == 65)
        add(47);
    if ((mac_type == 65 || mac_type == 68 || mac_type == 69) && copper_link)
        add(48);
    // The identifiers are reported in the order they are added, 55 before 51 here, so a reader of
    // the list cannot assume it is sorted.
    if (mac_type == 68)
        for (UINT32 test : {49u, 50u, 55u, 51u, 52u, 54u, 53u})
            add(test);
    return finish();
}
