// How every receiving engine judges a frame: the byte comparison against
// the frame it sent (sampled by the verify percentage, headers left out),
// the data CRC of diagnostic frames, the counters both keep in the node,
// the record of the last failed comparison, the folding of per-thread
// counters and the sender-side pass rule of the responder tests.
#include <algorithm>
#include <cstring>

#include "brevengines.h"
#include "packet/brevcrc.h"

namespace {

constexpr UINT32 kFailureMask = 0x900000;

// Turns a percentage into a distance between compared bytes, rounding down: 100 gives 1, 50 gives
// 2, 30 gives 3 and 10 gives 10. Anything from 51 to 100 compares every byte, and so does a value
// outside 1 to 100.
UINT32 StepOf(UINT32 percentage) { return percentage >= 1 && percentage <= 100 ? 100 / percentage : 1; }

BOOLEAN Passed(BREV_ADAPTER_NODE* node) {
    ++node->DiagsStats.DataVerifySuccesses;
    // Only the flag is dropped, the stored bytes stay. A failure record is thus valid only until
    // the next frame that passes, so read it before more frames are checked.
    node->CorruptedPacket.Valid = 0;
    return TRUE;
}

// The first difference of a frame: counted, both frames kept in the node.
BOOLEAN Failed(BREV_ADAPTER_NODE* node, const UINT8* received, const UINT8* sent, UINT32 offset, UINT32 compared) {
    HuxMaskedDebugPrint(kFailureMask, "Packet fails check\n");
    ++node->DiagsStats.DataVerifyFailures;
    BREV_CORRUPTED_PACKET& record = node->CorruptedPacket;
    record.Valid = 1;
    record.BadOffset = offset;
    // Keeps the full compared length, even when fewer bytes are stored because of the limit below.
    record.CompareSize = compared;
    HuxMaskedDebugPrint(kFailureMask, "Corrupted packet stored. Bad offset %d\n", offset);
    // Both buffers are cleared so that no bytes of an earlier, longer frame remain behind a
    // shorter one.
    std::memset(record.ReceivedPacket, 0, sizeof(record.ReceivedPacket));
    std::memset(record.ExpectedPacket, 0, sizeof(record.ExpectedPacket));
    const UINT32 kept = std::min(compared, BREV_MAX_PACKET_BYTES);
    std::memcpy(record.ReceivedPacket, received, kept);
    std::memcpy(record.ExpectedPacket, sent, kept);
    HuxMaskedDebugPrint(kFailureMask, "Compare size %d\n", compared);
    return FALSE;
}

// Compares the bytes at start, start + step, ... below the compared length.
BOOLEAN Compare(BREV_ADAPTER_NODE* node, const UINT8* received, UINT32 received_length, const UINT8* sent,
                UINT32 sent_length, UINT32 start, UINT32 step) {
    // A missing argument fails the check without touching a counter or the failure record.
    if (node == nullptr || received == nullptr || sent == nullptr)
        return FALSE;
    // Only the common length is compared, so a difference in length is no failure by itself: 60
    // received bytes against 64 sent ones are judged on 60. If start is not below that length,
    // nothing is compared and the frame passes.
    const UINT32 compared = std::min(received_length, sent_length);
    // With start 0 and step 4 the offsets are 0, 4, 8 and so on, so a wrong byte at offset 5 goes
    // unnoticed.
    for (UINT32 offset = start; offset < compared; offset += step)
        if (received[offset] != sent[offset])
            return Failed(node, received, sent, offset, compared);
    return Passed(node);
}

// Reads the first byte as the highest, so 12 34 56 78 in hex becomes 0x12345678. The casts keep a
// first byte of 0x80 or more from being shifted into the sign bit of an int.
UINT32 GetBe32(const UINT8* bytes) {
    return static_cast<UINT32>(bytes[0]) << 24 | static_cast<UINT32>(bytes[1]) << 16 |
           static_cast<UINT32>(bytes[2]) << 8 | bytes[3];
}

} // namespace

BOOLEAN _BrevCheckPacketDataCrc(BREV_ADAPTER_NODE* Node, UINT32 PacketFormat, const UINT8* Bytes, UINT32 Length,
                                const UINT8* Frame) {
    // 802.3 and raw frames carry no data CRC.
    if (PacketFormat <= 0xFF01FFFFu)
        return TRUE;
    if (Node == nullptr || Bytes == nullptr || Frame == nullptr)
        return FALSE;
    // The sender computed the CRC before its field held it: the field counts
    // as zero here too. A frame too short for the field cannot carry it.
    UINT32 carried = 0;
    UINT32 computed = 0;
    // The lower bound makes sure the whole field lies inside the frame, the upper one that the
    // frame fits into the copy.
    if (Length >= BREV_DATA_CRC_OFFSET + 4 && Length <= BREV_MAX_PACKET_BYTES) {
        // Each thread has its own buffer, so receiving threads can check frames at the same time
        // without overwriting each other's copy.
        static thread_local UINT8 copy[BREV_MAX_PACKET_BYTES];
        std::memcpy(copy, Bytes, Length);
        std::memset(copy + BREV_DATA_CRC_OFFSET, 0, 4);
        computed = _BrevCrc32Calculate(copy, Length);
        carried = GetBe32(Frame + BREV_DATA_CRC_OFFSET);
    } else {
        computed = _BrevCrc32Calculate(Bytes, Length);
        // Forces a mismatch. Even when computed is 0xFFFFFFFF, the sum wraps to 0 and still
        // differs.
        carried = computed + 1;
    }
    if (computed == carried) {
        ++Node->DiagsStats.DataCrcMatches;
        return TRUE;
    }
    ++Node->DiagsStats.DataCrcMismatches;
    return FALSE;
}

BOOLEAN _BrevFastCheckPacketData(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                 const UINT8* Sent, UINT32 SentLength, UINT32 Percentage) {
    return Compare(Node, Received, ReceivedLength, Sent, SentLength, BREV_COMPARE_START, StepOf(Percentage));
}

// Starts at offset 0 where _BrevFastCheckPacketData starts at BREV_COMPARE_START, so differences
// in the header count as failures here.
BOOLEAN _BrevFastCheckPacketDataWithHeader(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                           const UINT8* Sent, UINT32 SentLength, UINT32 Percentage) {
    return Compare(Node, Received, ReceivedLength, Sent, SentLength, 0, StepOf(Percentage));
}

BOOLEAN _BrevFastCheckPacketDataStartingAt(BREV_ADAPTER_NODE* Node, const UINT8* Received, UINT32 ReceivedLength,
                                           const UINT8* Sent, UINT32 SentLength, UINT32 StartOffset) {
    // Step 1 compares every byte from StartOffset on.
    return Compare(Node, Received, ReceivedLength, Sent, SentLength, StartOffset, 1);
}

BOOLEAN _BrevCheckPacketData(BREV_ADAPTER_NODE* Node, UINT32 PacketFormat, const UINT8* Received, UINT32 ReceivedLength,
                             const UINT8* Sent, UINT32 SentLength) {
    (void)PacketFormat;
    return _BrevFastCheckPacketData(Node, Received, ReceivedLength, Sent, SentLength, 100);
}

BOOLEAN _BrevValidatePacketAndIncrementStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             const UINT8* Received, UINT32 ReceivedLength, const UINT8* Sent,
                                             UINT32 SentLength) {
    if (Node == nullptr || Parameters == nullptr)
        return FALSE;
    // Counted before the frame is judged. Each call that gets this far also adds one to either
    // GoodPacketsReceived or ValidationFailures.
    ++Node->DiagsStats.PacketsReceived;
    BOOLEAN result = TRUE;
    if (Parameters->VerifyReceiveData == TRUE && Sent != nullptr)
        result = _BrevCheckPacketData(Node, Parameters->PacketFormat, Received, ReceivedLength, Sent, SentLength);
    // Skipped once the byte comparison has failed, so such a frame does not move the CRC counters.
    // The received frame serves both as the data and as the source of the carried CRC.
    if (Parameters->VerifyPacketDataCrc == TRUE && result == TRUE)
        result = _BrevCheckPacketDataCrc(Node, Parameters->PacketFormat, Received, ReceivedLength, Received);
    if (result == TRUE)
        ++Node->DiagsStats.GoodPacketsReceived;
    else
        ++Node->DiagsStats.ValidationFailures;
    return result;
}

void _BrevUpdateThreadTxrxStats(BREV_ADAPTER_NODE* Node, UINT32 ThreadCount) {
    if (Node == nullptr)
        return;
    BREV_DIAGS_STATS& stats = Node->DiagsStats;
    // The totals are rebuilt from zero and not added to, so calling this repeatedly does not count
    // a packet twice. Without thread buffers they stay at zero, so fold the counters before
    // _BrevFreeThreadContexts releases them.
    stats.PacketsSent = 0;
    stats.PacketsReceived = 0;
    stats.DataVerifyFailures = 0;
    if (Node->ThreadBuffers == nullptr)
        return;
    const UINT32 count = std::min(ThreadCount, Node->ThreadBufferCount);
    for (UINT32 i = 0; i < count; ++i) {
        stats.PacketsSent += Node->ThreadBuffers[i].PacketsSent;
        stats.PacketsReceived += Node->ThreadBuffers[i].PacketsReceived;
    }
}

void _BrevFreeThreadContexts(BREV_ADAPTER_NODE* Node, void* Contexts, UINT32 Count) {
    HuxMaskedDebugPrint(0x10000, "Freeing thread contexts\n");
    if (Node != nullptr && Node->ThreadBuffers != nullptr) {
        // The array is released as a whole afterwards, so Count has to cover each entry that still
        // owns buffers.
        const UINT32 count = std::min(Count, Node->ThreadBufferCount);
        for (UINT32 i = 0; i < count; ++i) {
            BREV_THREAD_BUFFERS& buffers = Node->ThreadBuffers[i];
            if (buffers.RxBuffer != nullptr)
                HUX_FREE(buffers.RxBuffer);
            if (buffers.TxBuffer != nullptr)
                HUX_FREE(buffers.TxBuffer);
            if (buffers.PacketInfo != nullptr)
                HUX_FREE(buffers.PacketInfo);
        }
        HUX_FREE(Node->ThreadBuffers);
        // With pointer and count reset, a second call finds no thread buffers to free.
        Node->ThreadBuffers = nullptr;
        Node->ThreadBufferCount = 0;
    }
    // Contexts is released even when the node is null; the caller must not use it after this call.
    if (Contexts != nullptr)
        HUX_FREE(Contexts);
}

HUX_STATUS _BrevDetermineSenderResults(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT64 received = Node->DiagsStats.PacketsReceived;
    const UINT64 sent = Node->DiagsStats.PacketsSent;
    HuxMaskedDebugPrint(0x100000, "_BrevDetermineSenderResults:\n");
    HuxMaskedDebugPrint(0x100000, " PacketsReceived = %d\n", static_cast<UINT32>(received));
    HuxMaskedDebugPrint(0x100000, " PacketsSent = %d\n", static_cast<UINT32>(sent));
    // More than a quarter of the sent packets must have come back, with the division rounding
    // down: for 100 sent, 25 fail and 26 pass. For 3 sent, one is enough. If nothing was sent or
    // received, the test fails, since 0 is not greater than 0.
    return received > sent / 4 ? HUX_SUCCESS : _BrevMakeCode(BREV_TOO_MANY_MISSING_PACKETS);
}
