// The diagnostic family of the switch adapters: the node's slot fill, the
// statistics slots, the adapter-specific set-up, the list of supported
// tests, the receive-checksum check and the flash test of the NVM's bank
// pointers.
#include "plimsk_d.h"

#include "core/device_i_calls.h"
#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "diag/engines/brevsteering.h"

#include "plimsk_i.h"

namespace plimsk_d {

constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kFlashTestFailed = 0xC86B8015u;
// Kept out of kTests because it is offered only on adapters with BAR4 enabled.
constexpr UINT32 kFlashTest = 63;
// The receive descriptor the module hands back, and its status word.
constexpr UINT32 kRxDescriptorBytes = 32;
// Bits of the low half of the descriptor's third word. The checked bits say that hardware looked
// at a checksum, the error bits that it found it wrong.
constexpr UINT32 kIpChecked = 1u << 3, kL4Checked = 1u << 4, kL4Error = 1u << 14, kIpError = 1u << 15;
// The tests every switch adapter offers, in the order they are listed.
constexpr UINT32 kTests[] = {3, 20, 21, 19, 17, 56, 44, 41, 22, 61, 11};

// The per-queue counters of a queue (queues past the record count nothing).
const plimsk_hw_stats_q* QueueStats(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (Queue >= PLIMSK_MAX_QUEUES)
        return nullptr;
    // Points into the adapter's live record, so callers refresh the statistics before reading
    // through it.
    return &_HuxPlimskInterface(Handle)->HwStats.q[Queue];
}

// Drops the top byte, so 0xFF012345 and 0x00012345 compare as the same flash pointer.
UINT32 Low24(UINT32 Value) { return Value & 0xFFFFFFu; }

} // namespace plimsk_d

// The status does not show whether the record exists, so users of HardwareStats must test the
// pointer itself. The record spans 128 queues whatever number is in use: 8 totals and 640 queue
// counters of 16 bytes, 10368 bytes.
HUX_STATUS _BrevPlimskAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // A failed allocation leaves the pointer empty; it is not reported.
    Node->HardwareStats = HUX_ALLOC(sizeof(plimsk_hw_stats));
    return HUX_SUCCESS;
}

HUX_STATUS _BrevPlimskAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    (void)InitFlags;
    Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_SWITCH;
    return HUX_SUCCESS;
}

// The query's status is dropped: the caller gets success and whatever the query left in
// LinkSettings.
HUX_STATUS _BrevPlimskGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    (void)_HuxPlimskGetLinkSettings(Node->AdapterHandle, LinkSettings);
    return HUX_SUCCESS;
}

// Refreshes the transmit side first, then copies the current queue's packet count. The value is
// assigned, not added, and is zero for a queue past the record.
HUX_STATUS _BrevPlimskUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxUpdateTxRxStatistics(handle, TRUE, FALSE);
    const plimsk_hw_stats_q* stats = plimsk_d::QueueStats(handle, HuxGetCurrentTxQueue(handle));
    Node->DiagsStats.PacketsSent = stats != nullptr ? stats->tx_packets.count : 0;
    return HUX_SUCCESS;
}

// Counts the current transmit queue only, not the whole adapter. The refresh has to come before
// the read, or the count would date from an earlier update.
HUX_STATUS _BrevPlimskGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxUpdateTxRxStatistics(handle, TRUE, FALSE);
    const plimsk_hw_stats_q* stats = plimsk_d::QueueStats(handle, HuxGetCurrentTxQueue(handle));
    *Bytes = stats != nullptr ? stats->tx_bytes.count : 0;
    return HUX_SUCCESS;
}

// The receive twin of the function above: the two flags are swapped so that the receive side is
// refreshed.
HUX_STATUS _BrevPlimskGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxUpdateTxRxStatistics(handle, FALSE, TRUE);
    const plimsk_hw_stats_q* stats = plimsk_d::QueueStats(handle, HuxGetCurrentRxQueue(handle));
    *Bytes = stats != nullptr ? stats->rx_bytes.count : 0;
    return HUX_SUCCESS;
}

// Count goes in as the room in Tests and comes out as the number of tests there are. With BAR4
// enabled and room for 5, the first five are written, Count becomes 12 and the not-enough-space
// status is returned.
HUX_STATUS _BrevPlimskGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    // Saved first, because the same variable is overwritten with the result.
    const UINT32 capacity = *Count;
    UINT32 count = 0;
    auto add = [&](UINT32 test) {
        // Counting goes on past the end of the array, so a caller can pass a count of zero to
        // learn the size needed. A null array is never written to.
        if (count < capacity && Tests != nullptr)
            Tests[count] = test;
        ++count;
    };
    for (UINT32 test : plimsk_d::kTests)
        add(test);
    if (_HuxPlimskInterface(Node->AdapterHandle)->IsBar4Enabled)
        add(plimsk_d::kFlashTest);
    *Count = count;
    return capacity < count ? plimsk_d::kNotEnoughSpace : HUX_SUCCESS;
}

// Takes one packet from the current receive queue and reads the hardware's checksum verdict from
// its descriptor. The status says whether a verdict was obtained; the verdict itself goes to
// ChecksumGood, so a bad checksum still returns success.
HUX_STATUS _BrevPlimskReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood) {
    using namespace plimsk_d;
    (void)Ignored;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    if (buffer == nullptr)
        return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    // The result of the poll that follows is ignored: if nothing arrived, the receive call decides
    // the outcome.
    const UINT32 queue = HuxGetCurrentRxQueue(handle);
    (void)_BrevPollForPendingRxResource(Node, queue, 200);
    // The module hands back its whole 32-byte descriptor.
    UINT32 descriptor[kRxDescriptorBytes / 4] = {};
    // Passed in as the buffer's capacity.
    UINT32 length = BREV_ENGINE_BUFFER_BYTES;
    UINT32 flags = 0;
    HUX_STATUS status = HuxReceiveDataAndDescriptorOnQueue(handle, queue, buffer, &length, &flags, descriptor);
    // A packet from elsewhere counts as not received, since its checksum says nothing about the
    // packet under test. This check reads the data, so it must precede the free.
    if (status == HUX_SUCCESS && !_BrevIsPacketMyPacketOnQueue(Node, buffer, Parameters, queue))
        status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    // Freed before the status is examined, so the success and failure paths share one release; the
    // descriptor is a separate local and stays usable.
    HUX_FREE(buffer);
    if (status != HUX_SUCCESS)
        return status;
    const UINT32 word = descriptor[2] & 0xFFFFu;
    // One checked bit is enough to go on. With neither set the hardware gave no verdict, and
    // ChecksumGood is left unwritten.
    if ((word & (kIpChecked | kL4Checked)) == 0) {
        HuxMaskedDebugPrint(kErrors, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    }
    // 0x0018 means both were checked without error and gives TRUE; 0x8008 means the IP checksum
    // was checked and wrong and gives FALSE. The caller may pass null when only the status
    // matters.
    if (ChecksumGood != nullptr)
        *ChecksumGood = (word & (kL4Error | kIpError)) != 0 ? FALSE : TRUE;
    return HUX_SUCCESS;
}

// Two stages: the checksums must be valid, then the pointer in use must match that of the bank
// marked active. Each failure returns the same code, so only the debug text tells them apart.
HUX_STATUS _BrevPlimskTestFlash(BREV_ADAPTER_NODE* Node) {
    using namespace plimsk_d;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (HuxValidateEepromChecksum(handle) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrors, "Flash test failed because checksums were incorrect\n");
        return _BrevMakeCode(kFlashTestFailed);
    }
    UINT8 active = 0;
    UINT32 pointer = 0, bank_a = 0, bank_b = 0;
    // A pointer or bank bit that cannot be read proves nothing about the
    // banks: unread values would compare equal.
    if (HuxReadFlash8(handle, 11, &active) != HUX_SUCCESS || HuxReadFlash32(handle, 1, &pointer) != HUX_SUCCESS ||
        HuxReadFlash32(handle, 21, &bank_a) != HUX_SUCCESS || HuxReadFlash32(handle, 25, &bank_b) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrors, "Flash test failed because pointers could not be read\n");
        return _BrevMakeCode(kFlashTestFailed);
    }
    // Bit 0 alone selects the bank: an active byte of 0x03 picks bank_b, 0x02 picks bank_a.
    const UINT32 bank = (active & 1u) != 0 ? bank_b : bank_a;
    // Only the low 24 bits have to match; a difference in the top byte is no failure.
    if (Low24(pointer) != Low24(bank)) {
        HuxMaskedDebugPrint(kErrors, "Flash test failed because pointers were incorrect\n");
        return _BrevMakeCode(kFlashTestFailed);
    }
    return HUX_SUCCESS;
}

// Fills the node's table, mixing the shared engine routines with this family's own. Nothing is run
// here, and slots not named keep their earlier contents.
HUX_STATUS _BrevPlimskInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    t.BrevFuncLoopback = _BrevPlimskLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceiveSamePacket;
    t.BrevFuncTransmit = _BrevGenericTransmitSamePacket;
    t.BrevFuncBlastTransmit = _BrevCustomBlastTransmit;
    t.BrevFuncUpdateTxStats = _BrevPlimskUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevPlimskAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevPlimskGetDefaultLinkSettings;
    t.BrevFuncReceiveAndCheckIpv4Checksum = _BrevPlimskReceiveAndCheckIpv4Checksum;
    // This routine sets the switch loopback mode as the node's preference, so the preference is in
    // place only after the slot has been called.
    t.BrevFuncAdapterSpecificInit = _BrevPlimskAdapterSpecificInit;
    t.BrevFuncTestLoopback = _BrevPlimskTestLoopback;
    t.BrevFuncTestSwitchLoopback = _BrevPlimskTestQuembitLoopback;
    t.BrevFuncTestAdapterRegisters = _BrevPlimskTestAdapterRegisters;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestBlastTransmit = _BrevGenericTestBlastTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncPreconfiguredLoopbackTest = _BrevPlimskPreconfiguredLoopbackTest;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    t.BrevFuncTestVlan = _BrevGenericTestVlan;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    t.BrevFuncPreconfiguredRxFilterTest = _BrevGenericTestRxFilters;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncGetTotalBytesTransmitted = _BrevPlimskGetTotalBytesTransmitted;
    t.BrevFuncGetTotalBytesReceived = _BrevPlimskGetTotalBytesReceived;
    t.BrevFuncGetSupportedTests = _BrevPlimskGetSupportedTests;
    t.BrevFuncTestRss = _BrevGenericTestRssOffload;
    t.BrevFuncTestAdapterMsiXInterrupt = _BrevPlimskTestMsiXInterrupts;
    t.BrevFuncTestPushMode = _BrevPlimskTestPushMode;
    // Set whether or not BAR4 is enabled; _BrevPlimskGetSupportedTests decides whether the test is
    // listed.
    t.BrevFuncTestFlash = _BrevPlimskTestFlash;
    return HUX_SUCCESS;
}
