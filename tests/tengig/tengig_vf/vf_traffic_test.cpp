// A 10-gigabit virtual function's registers, frames and mail: every VF
// register reaches the parent's register the VF map names, a VF's frames in
// MAC loopback run on parent queue 4v, and mail goes both ways with the
// library as the PF.
#include <cstring>

#include "vf_fixture.h"

namespace tengig_test {
namespace {

// The VF offsets the module uses and the parent register each reaches,
// for VF v; queue registers of VF queue i reach parent queue 4v + i.
struct Row {
    UINT32 vf_offset;
    uint32_t (*parent)(unsigned v);
};
uint32_t RxQueue(unsigned q, uint32_t r) { return (q < 64 ? 0x01000u : 0x0C000u) + 0x40u * q + r; }
uint32_t TxQueue(unsigned q, uint32_t r) { return 0x06000u + 0x40u * q + r; }

// clang-format off
const Row kRows[] = {
    {0x00000, [](unsigned v) { return 0x00300u + 4 * v; }},
    {0x00100, [](unsigned v) { return 0x00B00u + 4 * v; }},
    {0x00104, [](unsigned v) { return 0x00C00u + 4 * v; }},
    {0x00108, [](unsigned v) { return 0x00D00u + 4 * v; }},
    {0x0010C, [](unsigned v) { return 0x00E00u + 4 * v; }},
    {0x00110, [](unsigned v) { return 0x00F00u + 4 * v; }},
    {0x00114, [](unsigned v) { return 0x04D00u + 4 * v; }},
    {0x00140, [](unsigned v) { return 0x04E00u + 4 * v; }},
    {0x00300, [](unsigned v) { return 0x0EA00u + 4 * v; }},
    {0x0101C, [](unsigned v) { return 0x0101Cu + 0x40 * v; }},
    {0x01020, [](unsigned v) { return 0x01020u + 0x40 * v; }},
    {0x01024, [](unsigned v) { return 0x0D020u + 0x40 * v; }},
    {0x01034, [](unsigned v) { return 0x0D01Cu + 0x40 * v; }},
    {0x0201C, [](unsigned v) { return 0x08300u + 4 * v; }},
    {0x02020, [](unsigned v) { return 0x08400u + 8 * v; }},
    {0x02024, [](unsigned v) { return 0x08404u + 8 * v; }},
    {0x00048, [](unsigned) { return 0x00048u; }},
    {0x03190, [](unsigned) { return 0x03190u; }},
    {0x051E0, [](unsigned) { return 0x051E0u; }}, // any other offset unchanged
};
// clang-format on

TEST_F(TengigVfTest, RegisterTranslationAndConfigurationWindow) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(21));
    for (unsigned v : {5u, 20u}) {
        SCOPED_TRACE(v);
        HUX_ADAPTER_HANDLE vf = nullptr;
        ASSERT_EQ(OpenVf(v, &vf, 0), 0u);
        ASSERT_EQ(_HuxQuorinVirtIndex(vf), v);
        uint32_t pattern = 0x00A50000;
        auto expect_reaches = [&](UINT32 vf_offset, uint32_t parent) {
            SCOPED_TRACE(vf_offset);
            board_->registers().set(parent, ++pattern);
            UINT32 value = 0;
            ASSERT_EQ(HuxReadMacRegister32(vf, vf_offset, &value), 0u);
            EXPECT_EQ(value, pattern) << "parent 0x" << std::hex << parent;
        };
        for (const Row& row : kRows)
            expect_reaches(row.vf_offset, row.parent(v));
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned q = 4 * v + i;
            for (uint32_t r : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x18u, 0x28u})
                expect_reaches(0x01000 + r + 0x40 * i, RxQueue(q, r));
            // The buffer format of a queue below 16 lives at 0x02100 + 4q.
            expect_reaches(0x01014 + 0x40 * i, q < 16 ? 0x02100u + 4 * q : RxQueue(q, 0x14));
            for (uint32_t r : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x10u, 0x18u, 0x28u, 0x38u, 0x3Cu})
                expect_reaches(0x02000 + r + 0x40 * i, TxQueue(q, r));
        }
        // All sixteen words of the mailbox buffer reach the VF's message
        // memory; writes go the same way.
        for (UINT32 k = 0; k < 16; ++k) {
            ASSERT_EQ(HuxWriteMacRegister32(vf, 0x00200 + 4 * k, 0xB0000000u + k), 0u);
            EXPECT_EQ(board_->vfs().vf_mailbox().word(v, k), 0xB0000000u + k) << k;
        }
        // The VF's configuration space through the parent's window.
        UINT32 command = 0;
        ASSERT_EQ(_HuxQuorinVirtReadPciConfig32(vf, 1, &command), 0u);
        EXPECT_NE(command & 0x4u, 0u) << "the enable turned bus mastering on";
        ASSERT_EQ(_HuxQuorinVirtWritePciConfig32(vf, 3, 0x00400010u + v), 0u);
        EXPECT_EQ(board_->vfs().vf_config_dword(v, 12), 0x00400010u + v);
        EXPECT_EQ(Reg(Board::kVfConfigSelect), 0u) << "the window is closed after each access";
        ASSERT_EQ(HuxReleaseAdapter(vf), 0u);
    }
    // The queue controls the Part's cases name: VF 5's queue 2 is parent
    // queue 22; VF 20's queue 1 is queue 81, in the 0x0C000 block.
    EXPECT_EQ(RxQueue(22, 0x28), 0x01000u + 0x28u + 0x40u * 22);
    EXPECT_EQ(RxQueue(81, 0x28), 0x0C000u + 0x28u + 0x40u * 81);
}

// VF 1 and VF 2 in MAC loopback: VF 1's frames leave from and return to
// parent queue 4; a frame from VF 2 to VF 1's address reaches VF 1 alone.
TEST_F(TengigVfTest, FramesInMacLoopbackUseParentQueueFourV) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(3));
    MacLoopback(pf);
    HUX_ADAPTER_HANDLE vf1 = StartedVf(1);
    HUX_ADAPTER_HANDLE vf2 = StartedVf(2);
    ASSERT_NE(vf1, nullptr);
    ASSERT_NE(vf2, nullptr);
    EnableUnits(vf1);
    EnableUnits(vf2);
    board_->data_path().log_transmits(true);
    const uint32_t sent_before = Reg(Board::kVfPacketsSent + 4 * 1);

    for (size_t length : {60u, 1514u, 9000u}) {
        SCOPED_TRACE(length);
        board_->data_path().clear_transmits();
        std::vector<uint8_t> frame = Frame(length, VfAddress(1), static_cast<uint8_t>(length));
        ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(vf1, 0, frame.data(), static_cast<UINT32>(length), 1000, nullptr),
                  0u);
        ASSERT_EQ(board_->data_path().transmits().size(), 1u);
        EXPECT_EQ(board_->data_path().transmits()[0].queue, 4u);
        const Received got = Receive(vf1);
        ASSERT_EQ(got.status, 0u);
        EXPECT_EQ(got.bytes, frame);
        EXPECT_EQ(got.flags & 0x1u, 0x1u);
    }
    // From VF 2 (parent queue 8) to VF 1.
    board_->data_path().clear_transmits();
    std::vector<uint8_t> across = Frame(128, VfAddress(1), 7);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(vf2, 0, across.data(), 128, 1000, nullptr), 0u);
    ASSERT_EQ(board_->data_path().transmits().size(), 1u);
    EXPECT_EQ(board_->data_path().transmits()[0].queue, 8u);
    EXPECT_EQ(Receive(vf1).bytes, across);
    EXPECT_NE(Receive(vf2).status, 0u) << "nothing for VF 2";
    ExpectNoDmaFault();

    // The VF's software counts and the board's counters agree.
    quorin_hw_stats stats{};
    ASSERT_EQ(HuxGetAdapterStatistics(vf1, &stats, sizeof(stats)), 0u);
    EXPECT_EQ(stats.gptc, 3u);
    EXPECT_EQ(stats.tpt, 3u);
    EXPECT_EQ(stats.gprc, 4u);
    EXPECT_EQ(stats.tpr, 4u);
    EXPECT_EQ(Reg(Board::kVfPacketsSent + 4 * 1) - sent_before, 3u);
    EXPECT_EQ(Reg(Board::kVfPacketsReceived + 0x40 * 1), 4u);
    EXPECT_EQ(HuxGetAdapterStatistics(vf1, nullptr, sizeof(stats)), 1u);
    EXPECT_EQ(HuxGetAdapterStatistics(vf1, &stats, sizeof(stats) - 1), 0xC86A0002u);

    // Stopping the VF switches its queues off, and its release frees its
    // rings and gives the parent back.
    ASSERT_EQ(HuxStopAdapter(vf1), 0u);
    EXPECT_EQ(Reg(TxReg(4, 0x28)) & (1u << 25), 0u);
    EXPECT_EQ(Reg(RxReg(4, 0x28)) & (1u << 25), 0u);
}

// The same with DMA memory reached only through the driver's copy requests.
TEST_F(TengigVfTest, FramesThroughTheDriversCopies) {
    host.set_env("MAP_USER_MODE", "0");
    ASSERT_NO_FATAL_FAILURE(EnableVfs(2));
    MacLoopback(pf);
    HUX_ADAPTER_HANDLE vf = StartedVf(1);
    ASSERT_NE(vf, nullptr);
    EnableUnits(vf);
    std::vector<uint8_t> frame = Frame(1514, VfAddress(1), 5);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(vf, 0, frame.data(), 1514, 1000, nullptr), 0u);
    const Received got = Receive(vf);
    ASSERT_EQ(got.status, 0u);
    EXPECT_EQ(got.bytes, frame);
    EXPECT_EQ(Reg(Board::kVfPacketsReceived + 0x40), 1u);
    ExpectNoDmaFault();
}

// The stand-in's answer to an ordinary request; then the library on both
// ends, the stand-in off: the PF's mail reaches the VF, and the VF's reply
// is acknowledged by the PF's receive.
TEST_F(TengigVfTest, MailRoundTripWithTheStandInOff) {
    ASSERT_NO_FATAL_FAILURE(EnableVfs(3));
    HUX_ADAPTER_HANDLE vf = StartedVf(2);
    ASSERT_NE(vf, nullptr);
    // First with the stand-in: any request other than a reset is
    // acknowledged as its type | 0x80000000.
    HUX_VIRTUAL_MAIL_MSG request = Mail(0, {0x00000005, 1518});
    ASSERT_EQ(HuxSendVirtualMail(vf, &request), 0u);
    HUX_VIRTUAL_MAIL_MSG answer = Mail(0, {0, 0});
    ASSERT_EQ(HuxReceiveVirtualMail(vf, &answer), 0u);
    EXPECT_EQ(answer.MsgData[0], 0x80000005u);
    EXPECT_EQ(board_->vfs().vf_messages().back().words[1], 1518u);
    board_->vfs().vf_stand_in(false);

    HUX_VIRTUAL_MAIL_MSG out = Mail(2, {0x00000103, 0x11223344, 0x55667788});
    ASSERT_EQ(HuxSendVirtualMail(pf, &out), 0u);
    HUX_VIRTUAL_MAIL_MSG in = Mail(0, {0, 0, 0});
    ASSERT_EQ(HuxReceiveVirtualMail(vf, &in), 0u);
    EXPECT_EQ(in.MsgData[0], 0x103u);
    EXPECT_EQ(in.MsgData[1], 0x11223344u);
    EXPECT_EQ(in.MsgData[2], 0x55667788u);
    // The VF's read acknowledged: the PF sees VF 2's acknowledge bit.
    EXPECT_EQ(board_->vfs().vf_mailbox().events(0) & (0x10000u << 2), 0x10000u << 2);
    // Nothing more for the VF: a receive waits its 5001 checks.
    const UINT64 start = NowMs();
    EXPECT_EQ(HuxReceiveVirtualMail(vf, &in), 0xC86A0004u);
    EXPECT_GE(NowMs() - start, 5000u);

    // VF to PF: the PF's driver (the library) takes the request when it
    // comes and so acknowledges it.
    HUX_VIRTUAL_MAIL_MSG taken = Mail(2, std::vector<UINT32>(4, 0));
    HUX_STATUS received = 0xFFFFFFFFu;
    board_->vfs().on_vf_request([&](unsigned v) {
        taken.VfNumber = static_cast<UINT16>(v);
        received = HuxReceiveVirtualMail(pf, &taken);
    });
    HUX_VIRTUAL_MAIL_MSG reply = Mail(0, {0x80000103u, 0xCAFEF00Du, 0x0BADF00Du, 0x12345678u});
    ASSERT_EQ(HuxSendVirtualMail(vf, &reply), 0u);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(taken.VfNumber, 2u);
    EXPECT_EQ(taken.MsgData[0], 0x80000103u);
    EXPECT_EQ(taken.MsgData[1], 0xCAFEF00Du);
    EXPECT_EQ(taken.MsgData[3], 0x12345678u);

    // Unanswered, the VF's mail times out after 1000 checks 5 ms apart.
    board_->vfs().on_vf_request({});
    const UINT64 before = NowMs();
    EXPECT_EQ(HuxSendVirtualMail(vf, &reply), 0xC86A0004u);
    EXPECT_GE(NowMs() - before, 4995u);
    HUX_VIRTUAL_MAIL_MSG big = Mail(0, std::vector<UINT32>(16, 1));
    big.MsgSize = 17;
    EXPECT_EQ(HuxSendVirtualMail(vf, &big), 0xC86A0004u) << "longer than the mailbox";
}

} // namespace
} // namespace tengig_test
