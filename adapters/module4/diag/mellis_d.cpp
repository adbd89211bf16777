// The diagnostic family of the queue-pair adapters: the node's slot fill,
// the statistics slots, the adapter-specific set-up, the list of supported
// tests and the EEPROM test.
#include "mellis_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"

#include "mellis_i.h"

namespace {

// Supplies the adapter-specific entries of a diagnostic node's function table and combines them
// with the generic test engines. _BrevMellisInitFuncPointers fills the table, and callers then
// reach the statistics, set-up, test list and EEPROM check through it. Statistics come from
// counters held in the adapter's interface, which _BrevMellisUpdateTxStats refreshes and the byte
// getters merely read. The PHY's loopback support shapes the test list, and support for the PHY
// loopback test in turn decides the preferred loopback mode.
constexpr UINT32 kPhyLoopbackTest = 6;
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kEepromTestFailed = 0xC86B8006u;
constexpr UINT16 kFirstSection = 1, kLastSection = 5;

// Returns a reference to the interface's own counters, which are separate from the block that
// _BrevMellisAllocateHwStats hangs on the node.
const mellis_hw_stats& StatsOf(BREV_ADAPTER_NODE* Node) { return MellisInterfaceOf(Node->AdapterHandle)->HwStats; }

} // namespace

// Success shows only that the node was not null, so code that uses HardwareStats has to test the
// pointer first.
HUX_STATUS _BrevMellisAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed allocation leaves the pointer empty; it is not reported.
    Node->HardwareStats = HUX_ALLOC(sizeof(mellis_hw_stats));
    return HUX_SUCCESS;
}

HUX_STATUS _BrevMellisAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    // Without the transmit and receive flag, PreferredLoopbackMode keeps its earlier value.
    if ((InitFlags & BREV_INIT_TX_RX) == 0)
        return HUX_SUCCESS;
    Node->PreferredLoopbackMode =
        BrevIsTestSupported(Node, kPhyLoopbackTest) ? HUX_LOOPBACK_MODE_PHY : HUX_LOOPBACK_MODE_EXTERNAL;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevMellisUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    // The counter is assigned, not added, so repeated calls do not count packets twice.
    Node->DiagsStats.PacketsSent = StatsOf(Node).tpt;
    return HUX_SUCCESS;
}

// Reports the value from the last statistics refresh and does not start one, so update the
// statistics first when a current figure is needed.
HUX_STATUS _BrevMellisGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = StatsOf(Node).gotc;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevMellisGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    *Bytes = StatsOf(Node).gorc;
    return HUX_SUCCESS;
}

// Count carries the capacity of Tests on entry and the number of supported tests on return.
HUX_STATUS _BrevMellisGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    const UINT32 capacity = *Count;
    UINT32 count = 0;
    auto add = [&](UINT32 test) {
        // Counting goes on after the array is full. With room for 2 and tests 6, 17, 1 and 12
        // supported, the first two are stored and Count becomes 4. A null Tests gives just the
        // count.
        if (count < capacity && Tests != nullptr)
            Tests[count] = test;
        ++count;
    };
    const mellis_phy_info& phy = MellisHwOf(Node->AdapterHandle)->phy;
    if (phy.loopback_supported) {
        add(kPhyLoopbackTest);
        add(17);
    }
    if (phy.type == mellis_phy_type_cx4)
        add(8);
    HUX_FLASH_INFORMATION flash{};
    // Test 63 needs both a successful query and a nonzero flash address.
    if (HuxGetFlashInfoStructure(Node->AdapterHandle, &flash) == HUX_SUCCESS && flash.FlashAddress != 0)
        add(63);
    add(1);
    add(12);
    *Count = count;
    return HUX_SUCCESS;
}

// The checksum covers the image first, and signatures are looked at only once it passes. Both
// failures return the same code, so the debug output is what tells them apart.
HUX_STATUS _BrevMellisTestEeprom(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgress, "Verifying EEPROM Checksum\n");
    if (_HuxMellisVerifyEepromSwChecksum(handle) != HUX_SUCCESS)
        return _BrevMakeCode(kEepromTestFailed);
    HuxMaskedDebugPrint(kProgress, "EEPROM Checksum check passed\n");
    HuxMaskedDebugPrint(kProgress, "Validating EEPROM signature\n");
    // Sections 1 to 5 are checked, both ends included, and the first bad one ends the test.
    for (UINT16 section = kFirstSection; section <= kLastSection; ++section) {
        if (_HuxMellisVerifyEepromSignature(handle, section) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrors, "EEPROM Signature check failed\n");
            return _BrevMakeCode(kEepromTestFailed);
        }
    }
    HuxMaskedDebugPrint(kProgress, "EEPROM Signature check passed\n");
    return HUX_SUCCESS;
}

// Node must not be null, and its HuxInitFlags must be set beforehand because one slot depends on
// them.
HUX_STATUS _BrevMellisInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestBlastTransmit = _BrevGenericTestBlastTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestEeprom = _BrevMellisTestEeprom;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncGetSupportedTests = _BrevMellisGetSupportedTests;
    t.BrevFuncPreconfiguredLoopbackTest = _BrevMellisPreconfiguredLoopbackTest;
    // Without the flag this slot is not written and keeps whatever the table held before.
    if ((Node->HuxInitFlags & BREV_INIT_TX_RX) != 0)
        t.BrevFuncTestPhyLoopback = _BrevMellisTestPhyLoopback;
    t.BrevFuncTestExternalLoopback = _BrevMellisExternalLoopbackTest;
    t.BrevFuncLoopback = _BrevMellisLoopback;
    t.BrevFuncTransmitAndReceive = _BrevMellisTransmitAndReceiveSamePacket;
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncAdapterSpecificInit = _BrevMellisAdapterSpecificInit;
    t.BrevFuncAllocateHwStats = _BrevMellisAllocateHwStats;
    t.BrevFuncUpdateTxStats = _BrevMellisUpdateTxStats;
    t.BrevFuncGetTotalBytesReceived = _BrevMellisGetTotalBytesReceived;
    t.BrevFuncGetTotalBytesTransmitted = _BrevMellisGetTotalBytesTransmitted;
    return HUX_SUCCESS;
}
