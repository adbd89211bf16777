// The diagnostic family of the first 10-gigabit adapters: the node's slot
// fill, the statistics slots, the adapter-specific set-up, default link
// settings, list of supported tests and the EEPROM test.
#include "sorvel_d.h"

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"

#include "sorvel_i.h"

using namespace hux_sorvel;

namespace {

// Indexes into the family's statistics registers, in the numbering of pladd_statistics_register: 2
// is the counter at 0x2008, 22 the one at 0x2068 and 25 the one at 0x2080.
constexpr UINT32 kTransmittedPackets = 17;
constexpr UINT32 kGoodReceived = 2, kCrcErrors = 22, kMissed = 25;
// Indexes into the node's own block of BREV_SORVEL_HW_COUNTERS entries, a different layout from
// the one above: 25 means missed packets there and transmitted bytes here.
constexpr UINT32 kBytesTransmitted = 25, kBytesReceived = 8;
constexpr UINT32 kChecksumWord = 63;

// The result can be null, and _BrevSorvelUpdateTxStats tests it before use.
HUX_PLADD_INTERFACE* InterfaceOf(BREV_ADAPTER_NODE* Node) {
    return static_cast<HUX_PLADD_INTERFACE*>(HuxGetAdapterInterface(Node->AdapterHandle));
}

const UINT64* NodeCounters(BREV_ADAPTER_NODE* Node) { return static_cast<const UINT64*>(Node->HardwareStats); }

} // namespace

HUX_STATUS _BrevSorvelGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    (void)Node;
    // Fixed values that don't depend on the node, so this can be called whatever state the adapter
    // is in.
    LinkSettings->AutoNegEnabled = TRUE;
    LinkSettings->AutoNegAdvertisedSpeedDuplex = 128;
    LinkSettings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_RX_PAUSE;
    LinkSettings->ForcedSpeedDuplex = 0;
    LinkSettings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Reserves 42 * 8 = 336 bytes and hands them to the node. The two byte-count getters test this
    // pointer for null before indexing it.
    Node->HardwareStats = HUX_ALLOC(BREV_SORVEL_HW_COUNTERS * sizeof(UINT64));
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    (void)InitFlags;
    // MAC loopback is the one loopback test this family installs in its function table.
    Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    // The totals are refreshed first, then PacketsSent is overwritten with the running total, not
    // added to. Without an interface record it keeps its old value and the call still succeeds.
    if (const HUX_PLADD_INTERFACE* pladd = InterfaceOf(Node))
        Node->DiagsStats.PacketsSent = pladd->StatisticsTotals[kTransmittedPackets];
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics) {
    // Room for all 60 counters, 480 bytes, although just three are used, because the statistics
    // call fills a whole block.
    constexpr UINT32 kBlockBytes = PLADD_STATISTICS_REGISTERS * sizeof(UINT64);
    auto* block = static_cast<UINT64*>(HUX_ALLOC(kBlockBytes));
    if (block == nullptr)
        return kAllocationFailed;
    // This status is what the caller receives, so the three figures count only when it is success.
    // The block is released on both outcomes.
    const HUX_STATUS status = HuxGetAdapterStatistics(Node->AdapterHandle, block, kBlockBytes);
    Statistics->GoodPacketsReceived = block[kGoodReceived];
    Statistics->CrcErrors = block[kCrcErrors];
    Statistics->MissedPackets = block[kMissed];
    HUX_FREE(block);
    return status;
}

// Reads the node's cached block without refreshing it, so the figure is as old as the last update
// of that block. Bytes is left alone when there is no block.
HUX_STATUS _BrevSorvelGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    if (NodeCounters(Node) == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = NodeCounters(Node)[kBytesTransmitted];
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    if (NodeCounters(Node) == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = NodeCounters(Node)[kBytesReceived];
    return HUX_SUCCESS;
}

HUX_STATUS _BrevSorvelGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    const UINT32 capacity = *Count;
    UINT32 count = 0;
    // Counts each test even when it can't be stored, so the caller learns the size needed. With
    // room for 4 and no flash, the first four identifiers are stored, Count returns 6 and the
    // status is kNotEnoughSpace. A null Tests with Count 0 therefore serves as a size query.
    auto add = [&](UINT32 test) {
        if (count < capacity && Tests != nullptr)
            Tests[count] = test;
        ++count;
    };
    // Identifiers are stored in this order, which is not numeric; a short array gets the leading
    // ones.
    for (UINT32 test : {1u, 3u, 4u, 12u, 5u, 11u})
        add(test);
    // Identifier 63 is added only when the flash query succeeds and reports a nonzero address,
    // which raises the total from 6 to 7.
    HUX_FLASH_INFORMATION flash{};
    if (HuxGetFlashInfoStructure(Node->AdapterHandle, &flash) == HUX_SUCCESS && flash.FlashAddress != 0)
        add(63);
    *Count = count;
    return capacity < count ? kNotEnoughSpace : HUX_SUCCESS;
}

// Word 63 is the last of the 64-word image, where its checksum is kept.
HUX_STATUS _BrevSorvelTestEeprom(BREV_ADAPTER_NODE* Node) { return _BrevGenericTestEeprom(Node, kChecksumWord); }

// Fills the node's dispatch table, so it has to run before a test is started through it. Shared
// engines serve the plain traffic tests, while the family's own routines cover registers,
// interrupts, loopback and statistics. Slots not assigned here keep what they held.
HUX_STATUS _BrevSorvelInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    t.BrevFuncLoopback = _BrevSorvelLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncUpdateTxStats = _BrevSorvelUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevSorvelAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevSorvelGetDefaultLinkSettings;
    t.BrevFuncGetIeeeStats = _BrevSorvelGetIeeeStats;
    t.BrevFuncAdapterSpecificInit = _BrevSorvelAdapterSpecificInit;
    t.BrevFuncTestMacLoopback = _BrevSorvelTestMacLoopback;
    t.BrevFuncTestAdapterRegisters = _BrevSorvelTestAdapterRegisters;
    t.BrevFuncTestAdapterInterrupt = _BrevSorvelTestAdapterInterrupt;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncTestEeprom = _BrevSorvelTestEeprom;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncGetTotalBytesTransmitted = _BrevSorvelGetTotalBytesTransmitted;
    t.BrevFuncGetTotalBytesReceived = _BrevSorvelGetTotalBytesReceived;
    t.BrevFuncGetSupportedTests = _BrevSorvelGetSupportedTests;
    return HUX_SUCCESS;
}
