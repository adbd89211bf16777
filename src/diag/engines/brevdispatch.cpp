// Tests by their number: the test-name table the families' supported-test
// lists share, and the dispatcher that runs the public call of an
// identifier with fixed arguments while the caller's progress callback
// runs, and logs a failing test by name.
#include <cstring>

#include "brevengines.h"

namespace {

// Turns a test number into one call of the matching public test, with the node, a stop word and
// otherwise mostly fixed arguments. BrevPerformDiagnosticTest prepares the default link settings
// and the stop word, registers the caller's callback, and hands over to the switch in RunTest. The
// status comes back unchanged. If it is not success, the number is looked up in BrevTestNameString
// for the log line. The switch and the table are separate lists keyed by the same number, so a new
// test needs an entry in both to run and to be logged by name.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kFailureMask = 0x800000;
// Replaces an Interval of 0, both for the callback period and for the wait after the test.
constexpr UINT32 kDefaultIntervalMs = 500;

// The identifiers whose progress callback runs as the node's
// transmit/receive callback; the others use the core's periodic timer.
bool UsesNodeCallback(UINT32 id) { return id == 5 || id == 6 || id == 12 || id == 65; }

// The dispatcher passes s and link non-null. Only case 12 reads or changes link; argument matters
// to cases 8, 12 and 14, and data to cases 8 and 13. The remaining tests ignore whatever the
// caller supplied there.
HUX_STATUS RunTest(BREV_ADAPTER_NODE* n, UINT32 id, UINT32* s, void* argument, UINT8* data, HUX_LINK_SETTINGS* link) {
    // Case 3 needs somewhere to put this result, but it is dropped on return; the caller learns
    // only the status.
    UINT32 registers_result = 0;
    switch (id) {
    case 1:
        return BrevTestEeprom(n);
    case 2:
        return BrevTestFifo(n, s);
    case 3:
        return BrevTestAdapterRegisters(n, &registers_result, s);
    case 4:
        return BrevTestAdapterInterrupt(n);
    case 5:
        return BrevPreconfiguredMacLoopbackTest(n, s);
    case 6:
        return BrevPreconfiguredPhyLoopbackTest(n, s);
    case 8:
        // The argument is checked before the slot, so a null argument answers the loopback failure
        // code even on a node whose family installs no external loopback.
        if (argument == nullptr)
            return _BrevMakeCode(BREV_LOOPBACK_FAILED);
        if (n == nullptr || n->DiagFunctions.BrevFuncTestExternalLoopback == nullptr)
            return HUX_NOT_IMPLEMENTED;
        return n->DiagFunctions.BrevFuncTestExternalLoopback(n, argument, data, s);
    case 11:
        return BrevTestForLink(n, s);
    case 12:
        // The argument points to at least four readable bytes holding the advertised speed/duplex
        // value. Copying them with memcpy puts no alignment demand on the caller's pointer. With a
        // null argument the default settings filled in by the dispatcher are used as they are.
        if (argument != nullptr) {
            link->AutoNegEnabled = TRUE;
            std::memcpy(&link->AutoNegAdvertisedSpeedDuplex, argument, sizeof(UINT32));
        }
        return BrevPreconfiguredNetworkTest(n, link, s);
    case 13:
        return BrevTestTdr(n, reinterpret_cast<CHAR*>(data), s);
    case 14:
        if (argument == nullptr)
            return HUX_INVALID_PARAMETER;
        return BrevTestIPSecurity(n, argument, s);
    case 15:
        return BrevTestForModem(n, s);
    case 16:
        return BrevTestDresmo(n);
    case 17:
        return BrevPreconfiguredLoopbackTest(n, s);
    case 18:
        return BrevPreconfiguredExtendedLoopbackTest(n, s);
    case 19:
        HuxMaskedDebugPrint(kProgressMask, "Calling Preconfigured Tso Test\n");
        return BrevPreconfiguredTsoTest(n, s);
    case 20:
        // From here on, tests that take link settings get nullptr, not the defaults fetched by the
        // dispatcher.
        return BrevTestTxChecksumOffload(n, nullptr, s);
    case 21:
        return BrevTestRxChecksumOffload(n, nullptr, s);
    case 22:
        return BrevTestVlan(n, nullptr, s);
    case 23:
        return BrevTestVMDqSupportInHw(n, nullptr, s);
    case 24:
        return BrevTestNfsPacketIdentification(n, nullptr, s);
    case 25:
        return BrevTestDceArbiters(n, nullptr, s);
    case 26:
        return BrevTestMultipleRxQueues(n, nullptr, s);
    case 27:
        return BrevTestMacSecOffload(n, nullptr, s);
    case 28:
        return BrevTestIpSecOffload(n, nullptr, s);
    case 29:
        return BrevTestIpSecTsoOffload(n, nullptr, s);
    case 30:
        return BrevTestTimeSyncOffload(n, nullptr, s);
    case 31:
        return BrevPreconfiguredRxFilterTest(n, s);
    case 32:
        return BrevTestTupleOffload(n, nullptr, s);
    case 33:
        return BrevTestSctpTxCrcOffload(n, nullptr, s);
    case 34:
        return BrevTestBcnTx(n, nullptr, s);
    case 35:
        // Identifiers 35 and 36 run the same test and differ only in the selector, 1 or 2.
        return BrevTestBcnRx(n, nullptr, 1, s);
    case 36:
        return BrevTestBcnRx(n, nullptr, 2, s);
    case 37:
        return BrevTestRscOffload(n, nullptr, s);
    case 38:
        return BrevTestIov(n, s);
    case 39:
        return BrevTestFcoeTxRxFeatures(n, nullptr, s);
    case 40:
        return BrevTestSctpRxCrcOffload(n, nullptr, s);
    case 41:
        return BrevTestRss(n, nullptr, s);
    case 42:
        return BrevTestPhyPowerDown(n);
    case 43:
        return BrevTestLinkDisconnect(n, 1);
    case 44:
        return BrevTestAdapterMsiXInterrupt(n);
    case 45:
        return BrevTestFlowDirectorOffload(n, nullptr, s);
    case 46:
        return BrevTestWakeUpFilters(n, s);
    case 47:
        return BrevTestHwAlarm(n);
    case 48:
        return BrevTestEee(n, nullptr, s);
    case 49:
        return BrevTestShadowRam(n);
    case 50:
        return BrevTestDmac(n);
    case 51:
        return BrevTestQavBandwidth1Q(n, 0, s);
    case 52:
        return BrevTestQavBandwidth2Q(n, 0, s);
    case 53:
        return BrevTestQavPriority(n, 0, s);
    case 54:
        return BrevTestQavFetchConst(n, 0, s);
    case 55:
        return BrevTestFlashSecurity(n);
    case 56:
        return BrevPreconfiguredSwitchLoopbackTest(n, s);
    case 57:
        return BrevTestNvgreFiltering(n, nullptr, s);
    case 58:
        return BrevTestNvgreOffload(n, nullptr, s);
    case 59:
        return BrevTestVxlanFiltering(n, nullptr, s);
    case 60:
        return BrevTestVxlanOffload(n, nullptr, s);
    case 61:
        return BrevTestPushMode(n, s);
    case 62:
        return BrevPreconfiguredPeBasicTest(n);
    case 63:
        return BrevTestFlash(n);
    case 64:
        return BrevTestAutoload(n, s);
    case 65:
        return BrevPreconfiguredPcsPhyLoopbackTest(n, s);
    case 66:
        return BrevTestPortVlan(n, 0, s);
    // Identifier 7 has a name row but no case, so running it answers not implemented and logs a
    // failure of 'Tranceiver Loopback'. Identifier 9 has neither and answers the same status
    // without a log line.
    default: // 0, 7, 9, 10 and above 66
        return HUX_NOT_IMPLEMENTED;
    }
}

// The row of an identifier; nullptr for one without a row.
const BREV_TEST_NAME_ROW* FindRow(INT32 id) {
    for (const BREV_TEST_NAME_ROW& row : BrevTestNameString) {
        // The end row is tested before the match, so looking up -1 also gives nullptr and never
        // the row itself.
        if (row.TestId == -1)
            return nullptr;
        if (row.TestId == id)
            return &row;
    }
    return nullptr;
}

} // namespace

// Identifier 31 stands twice; every lookup finds the first row.
const BREV_TEST_NAME_ROW BrevTestNameString[57] = {
    {1, "EEPROM"},
    {2, "FIFO"},
    {3, "Register"},
    {4, "Interrupt"},
    {5, "MAC Loopback"},
    {6, "PHY Loopback"},
    {7, "Tranceiver Loopback"},
    {8, "External Loopback"},
    {11, "Link"},
    {12, "Network"},
    {13, "TDR"},
    {14, "IPSecurity"},
    {15, "Modem"},
    {16, "Corva(R) DRESMO"},
    {17, "Loopback"},
    {18, "Extended Loopback"},
    {19, "TSO"},
    {20, "TX Checksum Offload"},
    {21, "RX Checksum Offload"},
    {22, "VLAN"},
    {23, "VMDq"},
    {24, "NFS"},
    {25, "DCE"},
    {26, "Rx Queues"},
    {27, "Gerrasol"},
    {31, "RX Filters"},
    {28, "IPSec"},
    {29, "IPSec w/ TSO"},
    {30, "Time Sync"},
    {31, "Rx Filters"},
    {32, "5 tuple filter Offload"},
    {33, "SCTP Crc Offload"},
    {34, "BCN CM Tag Offload"},
    {35, "Short BCN Rx Filters"},
    {36, "BCN RX Filter"},
    {37, "RSC Offload"},
    {38, "IOV"},
    {39, "FCoE Tx/Rx Features"},
    {40, "SCTP Rx CRC Offload"},
    {41, "RSS Offload"},
    {42, "PHY Power Down"},
    {43, "PHY Link Disconnect"},
    {44, "MSIX Interrupts"},
    {45, "Flow Director filter Offload"},
    {46, "Wake Up Filters"},
    {47, "HW Alarms"},
    {48, "EEE"},
    {55, "NVM Security"},
    {56, "Switch Loopback"},
    {57, "NVGRE Filtering"},
    {58, "NVGRE Offload"},
    {59, "VXLAN Filtering"},
    {60, "VXLAN Offload"},
    {61, "Push Mode TX"},
    {64, "NVM Autoload"},
    {65, "PCS PHY Loopback"},
    {-1, "Unknown"},
};

const char* BrevGetTestNameString(INT32 TestId) {
    // An identifier can be runnable and still have no row: 49 has a case in RunTest but yields
    // "Unknown" here.
    const BREV_TEST_NAME_ROW* row = FindRow(TestId);
    return row != nullptr ? row->Name : "Unknown";
}

// Answers only the test's status: a callback that could not be registered does not fail the call,
// the test just runs without it.
HUX_STATUS BrevPerformDiagnosticTest(BREV_ADAPTER_NODE* Node, HUX_TIMER_CALLBACK Callback, UINT32 Interval,
                                     UINT32 TestId, UINT32* Stop, void* TestArgument, UINT8* Data) {
    HuxMaskedDebugPrint(kEntryMask, "Entering %s\n", "BrevPerformDiagnosticTest");
    // Zeroed first, because the status of the call that fills it is ignored.
    HUX_LINK_SETTINGS link{};
    (void)_BrevGetDefaultLinkSettings(Node, &link);
    UINT32 local_stop = 0;
    // The word is cleared below, so a stop request made before this call is lost. It has to be set
    // to 1 while the test runs, for example from the callback.
    UINT32* stop = Stop != nullptr ? Stop : &local_stop;
    *stop = 0;
    // Only what this call registered is taken away again: a callback the
    // caller had already registered on the node stays.
    bool node_callback = false;
    bool timer = false;
    // Meaningful only while timer is true.
    UINT32 timer_handle = 0;
    if (Callback != nullptr) {
        // The parameter itself is overwritten, so the registration and the closing delay both see
        // 500 instead of 0.
        if (Interval == 0)
            Interval = kDefaultIntervalMs;
        // Identifiers 5, 6, 12 and 65 go to the node's callback, all others to the timer, so at
        // most one of the two flags becomes true.
        if (UsesNodeCallback(TestId))
            node_callback = BrevRegisterTxRxCallback(Node, Callback, Interval, Node) == HUX_SUCCESS;
        else
            timer = HuxRegisterTimerCallback(Callback, &Interval, Node, &timer_handle) == HUX_SUCCESS;
    }
    const HUX_STATUS result = RunTest(Node, TestId, stop, TestArgument, Data, &link);
    if (result != HUX_SUCCESS) {
        // Uses FindRow rather than BrevGetTestNameString so that a number without a row logs
        // nothing instead of "Unknown". The cast turns 0xFFFFFFFF into -1, which FindRow also
        // answers with nullptr.
        if (const BREV_TEST_NAME_ROW* row = FindRow(static_cast<INT32>(TestId)); row != nullptr)
            HuxMaskedDebugPrint(kFailureMask, "Test '%s' failed 0x%x (%s)\n", row->Name, result,
                                _BrevStatusText(result));
    }
    if (Callback != nullptr) {
        // Must stay tied to the flag: unregistering after a failed registration could remove a
        // callback the caller had put on the node.
        if (node_callback)
            (void)BrevUnregisterTxRxCallback(Node);
        if (timer)
            (void)HuxUnregisterTimerCallback(timer_handle);
        // Runs whenever a callback was given, even if its registration failed, so such a call
        // lasts one interval longer than its test.
        HuxDelayMilliseconds(Interval);
    }
    return result;
}
