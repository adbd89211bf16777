// How the engines judge a received frame: the test-frame CRC, the data CRC
// of diagnostic frames, the sampled byte comparison with its record of the
// last failure, the validation counters and the sender's pass rule.
#include <cstring>
#include <vector>

#include "core/huxstatus.h"
#include "diag/engines/brevengines.h"
#include "diag_support.h"
#include "packet/brevcrc.h"
#include "tests/support/traffic_fixture.h"

namespace {

using diag_test::MakeNode;

// Known answers pin the exact form of the CRC, so a changed seed, bit order or final step shows up
// at once. CRC tables are linear under XOR: entry 3 must equal entry 1 XOR entry 2, here
// 0x1E000000 ^ 0x02000000 = 0x1C000000.
TEST(FrameCrc, KnownAnswersAndTheFirstTableEntries) {
    const UINT8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(_BrevCrc32Calculate(abc, 3), 0xECF2EE00u);
    const UINT8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(_BrevCrc32Calculate(digits, 9), 0xE1FFE3ECu);
    EXPECT_EQ(Global_Crc32Table[0], 0u);
    EXPECT_EQ(Global_Crc32Table[1], 0x1E000000u);
    EXPECT_EQ(Global_Crc32Table[2], 0x02000000u);
    EXPECT_EQ(Global_Crc32Table[3], 0x1C000000u);
    // The length alone bounds the sum: the same non-empty buffer with length 0 gives 0.
    EXPECT_EQ(_BrevCrc32Calculate(abc, 0), 0u);
}

class DataCrcTest : public hux_test::TrafficTest {};

TEST_F(DataCrcTest, AFrameBuiltWithItsDataCrcPassesAndFailsWithOnePayloadByteChanged) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p{};
    p.PacketFormat = 0xFF020000u;
    p.PacketSize = 256;
    p.CalculatePacketDataCrc = TRUE;
    p.VerifyPacketDataCrc = TRUE;
    // The buffer starts as zeros, so the non-zero bytes found at 44 to 47 below must have been
    // written by the builder.
    std::vector<UINT8> frame(BREV_MAX_PACKET_BYTES, 0);
    const UINT16 length = BrevBuildPacket(node, &p, nullptr, 0, nullptr, frame.data());
    ASSERT_EQ(length, 256u);
    // The field holds the CRC most significant byte first.
    EXPECT_NE(frame[44] | frame[45] | frame[46] | frame[47], 0);
    // A direct check counts a match but no received frame. That is why DataCrcMatches ends at 2
    // below while GoodPacketsReceived is only 1.
    EXPECT_TRUE(_BrevCheckPacketDataCrc(node, p.PacketFormat, frame.data(), length, frame.data()));
    EXPECT_EQ(node->DiagsStats.DataCrcMatches, 1u);
    EXPECT_TRUE(_BrevValidatePacketAndIncrementStats(node, &p, frame.data(), length, nullptr, 0));
    // Offset 100 lies past the CRC field at 44 to 47 and inside the 256 bytes, so the stored CRC
    // stays as built and only the data under it changes.
    frame[100] ^= 0x01;
    EXPECT_FALSE(_BrevValidatePacketAndIncrementStats(node, &p, frame.data(), length, nullptr, 0));
    EXPECT_EQ(node->DiagsStats.DataCrcMatches, 2u);
    EXPECT_EQ(node->DiagsStats.DataCrcMismatches, 1u);
    // Both validations count as received, the failed one too: 2 received = 1 good + 1 validation
    // failure.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 2u);
    EXPECT_EQ(node->DiagsStats.GoodPacketsReceived, 1u);
    EXPECT_EQ(node->DiagsStats.ValidationFailures, 1u);
    // 802.3 frames carry no data CRC: nothing is counted.
    EXPECT_TRUE(_BrevCheckPacketDataCrc(node, 0xFF010001u, frame.data(), length, frame.data()));
    // The frame still holds the changed byte, yet the call above returned TRUE. The format decides
    // before the content does, and both counters keep their earlier values.
    EXPECT_EQ(node->DiagsStats.DataCrcMatches, 2u);
    EXPECT_EQ(node->DiagsStats.DataCrcMismatches, 1u);
}

// The byte comparison's edge cases, each on a fresh node.
struct CompareCase {
    const char* name;
    UINT32 received_length;
    UINT32 sent_length;
    // Sampling starts at offset 44. 50 looks at every second byte, so 44 and 46 are seen and 45 is
    // not; values outside 1 to 100 fall back to every byte.
    UINT32 percentage;
    std::vector<UINT32> changed; // offsets changed in the received frame (beyond it, in the sent one)
    bool passes;
    // Counted from the start of the frame, not of the payload. Read only when the case is expected
    // to fail, as is the next field.
    UINT32 bad_offset;
    // The shorter of the two lengths, header included although the header is not compared: 60
    // received against 100 sent gives 60.
    UINT32 compared;
};

TEST(FrameCompare, EdgeCases) {
    const CompareCase cases[] = {
        {"44 equal bytes: nothing compared", 44, 44, 100, {}, true, 0, 0},
        {"headers differ only", 100, 100, 100, {0, 13, 43}, true, 0, 0},
        {"first payload byte", 100, 100, 100, {44}, false, 44, 100},
        {"half: an odd offset is skipped", 100, 100, 50, {45}, true, 0, 0},
        {"half: an even one is seen", 100, 100, 50, {46}, false, 46, 100},
        {"0 compares every byte", 100, 100, 0, {45}, false, 45, 100},
        {"101 compares every byte", 100, 100, 101, {45}, false, 45, 100},
        {"shorter received frame: its length only", 60, 100, 100, {70}, true, 0, 0},
        {"shorter received frame: within it", 60, 100, 100, {59}, false, 59, 60},
        {"first difference recorded", 200, 200, 100, {150, 120}, false, 120, 200},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are checked for exactly 1, which holds only if no earlier case has used the
        // node.
        auto node = MakeNode();
        std::vector<UINT8> sent(c.sent_length), received(c.received_length);
        // The step of 7 makes neighbouring bytes differ, so a comparison at a wrong offset cannot
        // pass by luck. Offset 44 holds 311 mod 256 = 55.
        for (UINT32 i = 0; i < c.sent_length; ++i)
            sent[i] = static_cast<UINT8>(i * 7 + 3);
        for (UINT32 i = 0; i < c.received_length; ++i)
            received[i] = i < c.sent_length ? sent[i] : 0;
        // XOR with a non-zero value is certain to change the byte. Offset 70 with 60 bytes
        // received lands in the sent frame, which must be long enough to hold it.
        for (UINT32 offset : c.changed)
            (offset < c.received_length ? received[offset] : sent[offset]) ^= 0x5A;
        const BOOLEAN result = _BrevFastCheckPacketData(node.get(), received.data(), c.received_length, sent.data(),
                                                        c.sent_length, c.percentage);
        EXPECT_EQ(result == TRUE, c.passes);
        const BREV_CORRUPTED_PACKET* record = BrevGetCorruptedPacketData(node.get());
        if (c.passes) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 1u);
            continue;
        }
        // Fatal, because the record is dereferenced next; a failure here ends the test and the
        // remaining cases do not run.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(node->DiagsStats.DataVerifyFailures, 1u);
        EXPECT_EQ(record->BadOffset, c.bad_offset);
        EXPECT_EQ(record->CompareSize, c.compared);
        EXPECT_EQ(std::memcmp(record->ReceivedPacket, received.data(), c.compared), 0);
        EXPECT_EQ(std::memcmp(record->ExpectedPacket, sent.data(), c.compared), 0);
        // A later passing comparison clears the record.
        EXPECT_TRUE(_BrevFastCheckPacketData(node.get(), sent.data(), c.sent_length, sent.data(), c.sent_length, 100));
        EXPECT_EQ(BrevGetCorruptedPacketData(node.get()), nullptr);
    }
}

TEST(FrameCompare, TheVariantsWithHeaderAndFromAnOffset) {
    auto node = MakeNode();
    std::vector<UINT8> a(64, 1), b(64, 1);
    b[3] = 2;
    // This variant starts at offset 0, so the difference at byte 3 counts. With a received length
    // of 0 there is nothing to compare and it passes.
    EXPECT_FALSE(_BrevFastCheckPacketDataWithHeader(node.get(), b.data(), 64, a.data(), 64, 100));
    EXPECT_EQ(node->CorruptedPacket.BadOffset, 3u);
    EXPECT_TRUE(_BrevFastCheckPacketDataWithHeader(node.get(), b.data(), 0, a.data(), 64, 100));
    // The start offset is inclusive: 4 steps over the changed byte 3, 3 finds it, and 64 equals
    // the length and leaves nothing to compare.
    EXPECT_TRUE(_BrevFastCheckPacketDataStartingAt(node.get(), b.data(), 64, a.data(), 64, 4));
    EXPECT_FALSE(_BrevFastCheckPacketDataStartingAt(node.get(), b.data(), 64, a.data(), 64, 3));
    EXPECT_TRUE(_BrevFastCheckPacketDataStartingAt(node.get(), b.data(), 64, a.data(), 64, 64));
}

// The limit is strict: of 1000 sent frames 251 pass, while 250, exactly a quarter, fail.
TEST(SenderRule, MoreThanAQuarterOfTheFramesMustComeBack) {
    auto node = MakeNode();
    node->DiagsStats.PacketsSent = 1000;
    node->DiagsStats.PacketsReceived = 251;
    EXPECT_EQ(_BrevDetermineSenderResults(node.get()), 0u);
    node->DiagsStats.PacketsReceived = 250;
    EXPECT_EQ(_BrevDetermineSenderResults(node.get()), 0x886B700Bu);
    EXPECT_STREQ(HuxGetStatusCodeDescription(0x886B700Bu), "Too many missing packets");
}

TEST(ThreadCounters, FoldingCountsTheFirstRecordsAndZeroesTheDataCheckFailures) {
    auto node = MakeNode();
    BREV_THREAD_BUFFERS records[3] = {};
    records[0].PacketsSent = 5;
    records[0].PacketsReceived = 4;
    records[1].PacketsSent = 7;
    records[1].PacketsReceived = 6;
    records[2].PacketsSent = 100;
    node->ThreadBuffers = records;
    node->ThreadBufferCount = 3;
    node->DiagsStats.DataVerifyFailures = 9;
    _BrevUpdateThreadTxrxStats(node.get(), 2);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 12u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 10u);
    EXPECT_EQ(node->DiagsStats.DataVerifyFailures, 0u);
    // A count beyond the records stops at their number.
    _BrevUpdateThreadTxrxStats(node.get(), 10);
    // 5 + 7 + 100 = 112. The totals are rebuilt on each call; adding to the earlier 12 would give
    // 124.
    EXPECT_EQ(node->DiagsStats.PacketsSent, 112u);
    // The records live on the stack and are destroyed before the node, which was declared first.
    // Clearing the pointer keeps the node from holding a dangling address while it is destroyed.
    node->ThreadBuffers = nullptr;
    node->ThreadBufferCount = 0;
}

} // namespace
