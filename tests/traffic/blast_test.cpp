// The blast transmit on the Dunmarrow board: the blast ring loaded from a
// blast file (read through the host interface) or with built frames, and
// the family's blast routine started on it.
#include <cstring>
#include <string>
#include <vector>

#include "tests/traffic/boards.h"

namespace traffic_test {
namespace {

constexpr char kBlastFile[] = "/tmp/hux-test/blast.txt";
constexpr UINT32 kPacketType = 0x02;

class BlastTest : public DunmarrowTest {
  protected:
    // Function 0 with a blast ring for `frames` frames of up to 2,048 bytes.
    BREV_ADAPTER_NODE* Prepared(UINT32 frames) {
        BREV_ADAPTER_NODE* node = Open(0);
        if (node == nullptr)
            return nullptr;
        HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        UINT32 packets = frames;
        EXPECT_EQ(HuxAllocateTxBlastResources(handle, 2048, &packets), 0u);
        EXPECT_GE(packets, frames);
        return node;
    }

    // The frames the blast ring holds, in loading order.
    static UINT32 LoadedCount(BREV_ADAPTER_NODE* node) {
        const HUX_TX_CONTROL& pool = node->AdapterHandle->TxControl;
        return pool.BlastAllocInfo == nullptr
                   ? 0
                   : pool.Index * pool.BlastAllocInfo->PacketsPerBuffer + pool.BlastAllocInfo->PacketIndex;
    }
    static std::vector<UINT8> Loaded(BREV_ADAPTER_NODE* node, UINT32 index, UINT32 length) {
        const HUX_TX_CONTROL& pool = node->AdapterHandle->TxControl;
        const HUX_BLAST_INFO& blast = *pool.BlastAllocInfo;
        const HUX_TX_BUFFER& buffer = pool.Buffers[index / blast.PacketsPerBuffer];
        std::vector<UINT8> bytes(length);
        (void)HuxKtoUMemcpy(bytes.data(),
                            buffer.VirtualAddress + (index % blast.PacketsPerBuffer) * blast.MaxPacketSize, length);
        return bytes;
    }

    static BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 pattern) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = 512;
        p.PacketFormat = 0xFF000000u | kPacketType << 16 | pattern;
        // The blast ring is the caller's: no reset between its set-up and
        // the loading.
        p.DontResetAdapter = TRUE;
        p.DontStartAdapter = TRUE;
        p.IgnoreLinkStatus = TRUE;
        return p;
    }
};

// Ends the family's blast routine before its loop: the routine runs the
// progress callback once before it starts sending.
UINT32* g_stop = nullptr;
void StopBlast(void*) { *g_stop = 1; }

TEST_F(BlastTest, AShortBlastFileIsReadAgainFromItsStart) {
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    host.add_file(kBlastFile, "11 22 33 44;\nAA BB;\n01 02 03 04 05 06;\n");
    g_stop = &stop;
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
    EXPECT_EQ(BrevTestBlastTransmit(node, Block(8, 3), nullptr, nullptr, kBlastFile, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    ASSERT_EQ(LoadedCount(node), 8u);
    const std::vector<std::vector<UINT8>> payloads = {
        {0x11, 0x22, 0x33, 0x44}, {0xAA, 0xBB}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
    const UINT32 header = BrevGetHeaderSize(node, kPacketType);
    for (UINT32 i = 0; i < 8; ++i) {
        const std::vector<UINT8>& payload = payloads[i % 3];
        const std::vector<UINT8> frame = Loaded(node, i, header + static_cast<UINT32>(payload.size()));
        EXPECT_EQ(std::vector<UINT8>(frame.begin() + header, frame.end()), payload) << i;
    }
}

TEST_F(BlastTest, ABlastFileThatDoesNotOpenLoadsNothing) {
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    g_stop = &stop;
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
    EXPECT_EQ(BrevTestBlastTransmit(node, Block(8, 3), nullptr, nullptr, "/tmp/hux-test/missing.txt", &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(LoadedCount(node), 0u);
    // Caller data without a file is refused before anything happens.
    EXPECT_EQ(BrevTestBlastTransmit(node, Block(8, 3), nullptr, nullptr, nullptr, &stop), 1u);
    EXPECT_EQ(BrevTestBlastTransmit(nullptr, Block(8, 0), nullptr, nullptr, nullptr, &stop), 1u);
}

// A blast file that claims more bytes than the one block it is read into
// can hold: every read hands over a long run of frame text, and the reads
// are counted.
class OversizedBlastFile : public sim::SimFile {
  public:
    explicit OversizedBlastFile(int64_t bytes) : bytes_(bytes) {}
    ssize_t pread(void* buffer, size_t count, uint64_t offset) override {
        ++reads;
        if (offset >= static_cast<uint64_t>(bytes_))
            return 0;
        const size_t run = count < kRunBytes ? count : kRunBytes;
        std::memset(buffer, '5', run);
        return static_cast<ssize_t>(run);
    }
    int64_t size() override { return bytes_; }
    UINT32 reads = 0;

  private:
    static constexpr size_t kRunBytes = 1u << 20;
    int64_t bytes_;
};

TEST_F(BlastTest, AFileLargerThanAThirtyTwoBitBlockIsNotRead) {
    // A size whose low 32 bits leave a few bytes, and one whose terminator
    // wraps them to none: neither is read into a block cut to 32 bits.
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    const std::vector<int64_t> sizes = {0x100000008, 0xFFFFFFFF};
    for (const int64_t size : sizes) {
        auto file = std::make_shared<OversizedBlastFile>(size);
        host.add_node(kBlastFile, file);
        g_stop = &stop;
        ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
        EXPECT_EQ(BrevTestBlastTransmit(node, Block(8, 3), nullptr, nullptr, kBlastFile, &stop), 0u) << size;
        (void)BrevUnregisterTxRxCallback(node);
        EXPECT_EQ(file->reads, 0u) << size;
        EXPECT_EQ(LoadedCount(node), 0u) << size;
        stop = 0;
    }
}

TEST_F(BlastTest, AFrameSizeNotAboveTheHeaderTakesNoPayload) {
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    host.add_file(kBlastFile, "11 22 33 44;\n");
    g_stop = &stop;
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
    BREV_TXRX_PARAMETERS p = Block(8, 3);
    p.PacketSize = 10;
    EXPECT_EQ(BrevTestBlastTransmit(node, p, nullptr, nullptr, kBlastFile, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(LoadedCount(node), 8u);
}

TEST_F(BlastTest, APayloadNeverPassesTheBlastBuffers) {
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    // A frame size above the buffers and a file frame longer than them: the
    // reader stops at the buffers' end (the sanitizers watch the copies).
    std::string text;
    for (int i = 0; i < 17000; ++i)
        text += "5A ";
    host.add_file(kBlastFile, text + ";\n");
    g_stop = &stop;
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
    BREV_TXRX_PARAMETERS p = Block(2, 3);
    p.PacketSize = 20000;
    EXPECT_EQ(BrevTestBlastTransmit(node, p, nullptr, nullptr, kBlastFile, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_LE(LoadedCount(node), 2u);
}

TEST_F(BlastTest, BuiltFramesFillTheBlastRing) {
    BREV_ADAPTER_NODE* node = Prepared(8);
    ASSERT_NE(node, nullptr);
    g_stop = &stop;
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StopBlast, 1, nullptr), 0u);
    EXPECT_EQ(BrevTestBlastTransmit(node, Block(8, 0), nullptr, nullptr, nullptr, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(LoadedCount(node), 8u);
    // Without a destination the frames go to the broadcast address.
    const std::vector<UINT8> first = Loaded(node, 0, 6);
    EXPECT_EQ(first, std::vector<UINT8>(6, 0xFF));
}

} // namespace
} // namespace traffic_test
