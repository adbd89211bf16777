// Interrupts, wake-up, the PF mailbox and the small offload switches of
// module 3 on the board model: the mask and cause registers, the throttle
// registers of each vector range, wake-up filters and status, the VF
// count, mail to and from VFs 3 and 20 with the test playing the VF side,
// FCoE redirection, the double VLAN tag, the CM tag, the inserted headers,
// the VXLAN port and the packet context.
#include "module3_fixture.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// One dword of control per VF starts here, and the buffers are 64 bytes (16 dwords) per VF. The
// cause registers are 4 bytes apart, each holding the request bits of 16 VFs.
constexpr uint32_t kPfMailbox = 0x04B00;
constexpr uint32_t kMailboxBuffer = 0x13000;
constexpr uint32_t kMailboxCause = 0x00710;

class Module3InterruptsTest : public Module3BoardTest {};

TEST_F(Module3InterruptsTest, MaskCauseAndThrottle) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetInterrupts(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x00880), 0xFFFFFFFFu);
    // Values are planted in the cause register and in 0x00810 first, so the zeros read after the
    // disable come from that call and not from registers that were empty anyway.
    board->registers().set(0x00800, 0x00100003);
    board->registers().set(0x00810, 0x55);
    ASSERT_EQ(HuxSetInterrupts(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x00880), 0u); // masked through 0x00888
    EXPECT_EQ(board->registers().read(0x00810), 0u);
    EXPECT_EQ(board->registers().read(0x00800), 0u); // the pending causes were read away
    EXPECT_EQ(board->registers().read(0x11068), 0xFFFFFu);

    struct Case {
        UINT32 Vector;
        uint32_t Register;
    };
    // The vectors are the ends of the two register ranges. Vectors 0 to 23 sit at 0x00820 + 4 *
    // vector, so 23 gives 0x0087C; from 24 on it is 0x12300 + 4 * (vector - 24), so 63 gives
    // 0x1239C.
    for (const Case c : {Case{0, 0x00820}, Case{23, 0x0087C}, Case{24, 0x12300}, Case{63, 0x1239C}}) {
        ASSERT_EQ(_HuxQuorinStartInterruptThrottleTimer(handle, c.Vector, 200), 0u);
        EXPECT_EQ(board->registers().read(c.Register), 200u << 3) << c.Vector;
    }
    // The interval starts at bit 3, and bits 12 to 15 are masked out: 0xFFFF << 3 is 0x7FFF8,
    // which leaves 0x70FF8. Bits 16 to 18 survive, so an oversized interval is not capped here.
    ASSERT_EQ(_HuxQuorinStartInterruptThrottleTimer(handle, 1, 0xFFFF), 0u);
    EXPECT_EQ(board->registers().read(0x00824), (0xFFFFu << 3) & 0xFFFF0FF8u);
    // The third generation's FPGA model runs three times as fast.
    quorin_hw* hw = _HuxQuorinHw(handle);
    // The type is kept because the routine reads it from the live hardware structure; it has to go
    // back before the queries at the end of the test.
    const quorin_mac_type type = hw->mac.type;
    hw->mac.type = quorin_mac_Pendrow;
    hw->mac.is_fpga = TRUE;
    ASSERT_EQ(_HuxQuorinStartInterruptThrottleTimer(handle, 2, 200), 0u);
    // 200 * 3 = 600 does not fit the nine-bit interval, so it is held at 511. The 100 below
    // becomes 300 and passes unchanged.
    EXPECT_EQ(board->registers().read(0x00828), 511u << 3);
    ASSERT_EQ(_HuxQuorinStartInterruptThrottleTimer(handle, 2, 100), 0u);
    EXPECT_EQ(board->registers().read(0x00828), 300u << 3);
    hw->mac.type = type;
    hw->mac.is_fpga = FALSE;

    EXPECT_EQ(HuxGetAdapterMsiXInterruptMask(handle), 0xFFFFu);
    EXPECT_EQ(HuxGetMsixMemorySize(handle), 0x4000u);
}

TEST_F(Module3InterruptsTest, WakeUpAndTheVfCount) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxSetWakeUpFilters(handle, HUX_WAKEUP_FILTERS_ALL), 0u);
    // Asking for all filters sets bits 0 to 7 and 16 to 19.
    EXPECT_EQ(board->registers().read(0x05808), 0xF00FFu);
    board->registers().set(0x05810, HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_FLX1_BIT);
    HUX_WAKEUP_STATUS status = 0;
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status, HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_FLX1_BIT);
    ASSERT_EQ(HuxClearWakeUpStatus(handle), 0u);
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(_HuxQuorinGetWakeUpStatus(handle, nullptr), HUX_INVALID_PARAMETER);

    // The SR-IOV capability's total VFs, upper half of dword 91.
    sim::PciFunction* function = bus->find(kBoard);
    ASSERT_NE(function, nullptr);
    // Dword 91 is at byte 91 * 4 = 0x16C, and 0x00400040 >> 16 gives the 64 expected below.
    function->poke32(0x16C, 0x00400040);
    EXPECT_EQ(HuxGetNoOfVfsSupported(handle), 64u);
    // Under the first generation's type the count is 0, although the capability dword still says
    // 64.
    const MacTypeAs first(handle, kMacGesmaro);
    EXPECT_EQ(_HuxQuorinGetNumOfSupportedVfs(handle), 0u);
}

TEST_F(Module3InterruptsTest, MailRoundTripsWithVfsThreeAndTwenty) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The two VFs fall under different cause registers, so both the register index and the bit
    // within it are exercised.
    for (UINT16 vf : {UINT16{3}, UINT16{20}}) {
        SCOPED_TRACE(vf);
        // For VF 20 the buffer is 0x13000 + 0x500 = 0x13500, the cause register is 0x00710 + 4 =
        // 0x00714 and the request is bit 4 (0x10). VF 3 stays in the first cause register, on bit
        // 3.
        const uint32_t buffer = kMailboxBuffer + 64u * vf;
        const uint32_t cause = kMailboxCause + 4u * (vf >> 4);
        const uint32_t request = 1u << (vf & 15);
        // PF to VF: the message in the VF's buffer, then "sent".
        HUX_VIRTUAL_MAIL_MSG out = {};
        out.VfNumber = vf;
        // The size counts dwords, so the third one lands at buffer + 8. The first depends on the
        // VF, which keeps one round's message from passing for the other's.
        out.MsgSize = 3;
        out.MsgData[0] = 0x80000001u + vf;
        out.MsgData[1] = 0x11111111;
        out.MsgData[2] = 0x22222222;
        ASSERT_EQ(HuxSendVirtualMail(handle, &out), 0u);
        EXPECT_EQ(board->registers().read(buffer), 0x80000001u + vf);
        EXPECT_EQ(board->registers().read(buffer + 8), 0x22222222u);
        EXPECT_EQ(board->registers().read(kPfMailbox + 4u * vf) & 0x1u, 0x1u);

        // VF to PF: the test writes the buffer and raises the request.
        board->registers().set(buffer, 0x00000005);
        board->registers().set(buffer + 4, 0xCAFEF00D);
        // The request is raised after the buffer is filled, as the receive takes the message once
        // it sees this bit.
        board->registers().set(cause, request);
        HUX_VIRTUAL_MAIL_MSG in = {};
        in.VfNumber = vf;
        in.MsgSize = 2;
        ASSERT_EQ(HuxReceiveVirtualMail(handle, &in), 0u);
        EXPECT_EQ(in.MsgData[0], 5u);
        EXPECT_EQ(in.MsgData[1], 0xCAFEF00Du);
        EXPECT_EQ(board->registers().read(cause) & request, 0u) << "the request is cleared when seen";
        EXPECT_EQ(board->registers().read(kPfMailbox + 4u * vf) & 0x2u, 0x2u); // acknowledged
        // The same message is not taken twice: the next receive waits and
        // times out.
        const UINT64 before = NowMs();
        EXPECT_EQ(HuxReceiveVirtualMail(handle, &in), kTimeout);
        // At least 5000 ms must pass on this clock, which shows that the receive kept waiting for
        // a request and did not refuse at once.
        EXPECT_GE(NowMs() - before, 5000u);
    }
    // Another VF's request bit is not taken for this one's: VF 33 asks on
    // bit 1 of the third cause register.
    board->registers().set(kMailboxCause, 0x2);
    HUX_VIRTUAL_MAIL_MSG in = {};
    in.VfNumber = 33;
    in.MsgSize = 1;
    EXPECT_EQ(HuxReceiveVirtualMail(handle, &in), kTimeout);
    board->registers().set(kMailboxCause + 8, 0x2);
    EXPECT_EQ(HuxReceiveVirtualMail(handle, &in), 0u);
    // Beyond the last mailbox.
    in.VfNumber = 64;
    EXPECT_EQ(HuxReceiveVirtualMail(handle, &in), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSendVirtualMail(handle, &in), HUX_INVALID_PARAMETER);
    // A message longer than the mailbox.
    HUX_VIRTUAL_MAIL_MSG large = {};
    large.VfNumber = 1;
    // The 64-byte buffer holds 16 dwords, so 17 is one too many. The answer is the timeout code,
    // not the invalid parameter one.
    large.MsgSize = 17;
    EXPECT_EQ(HuxSendVirtualMail(handle, &large), kTimeout);
}

TEST_F(Module3InterruptsTest, FcoeRedirection) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // Bits 31 and 26 are set beforehand to see the enable clear them, while the low byte 0x77 must
    // survive.
    board->registers().set(0x0EC08, 0x84000077);
    board->registers().set(0x0ED30, 0x99); // entry 8: beyond the second generation's eight
    ASSERT_EQ(HuxEnableRxFcoeFiltering(handle, TRUE), 0u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(board->registers().read(0x0ED10 + 4 * i), i) << i;
    EXPECT_EQ(board->registers().read(0x0ED30), 0x99u);
    // The low half is the FCoE EtherType 0x8906, with bits 31 and 27 set above it.
    EXPECT_EQ(board->registers().read(0x05130), 0x88008906u);
    EXPECT_EQ(board->registers().read(0x0EC08), 0x00000077u);
    EXPECT_EQ(board->registers().read(0x0ED00), 1u);
    // Off answers 1.
    EXPECT_EQ(HuxEnableRxFcoeFiltering(handle, FALSE), HUX_INVALID_PARAMETER);
    EXPECT_EQ(board->registers().read(0x0ED14), 0u);
    EXPECT_EQ(board->registers().read(0x05130), 0u);
    EXPECT_EQ(board->registers().read(0x0ED00), 0u);
    {
        // The fourth generation has 64 entries: entry 9 takes queue 1.
        const MacTypeAs fourth(handle, kMacRastovel);
        ASSERT_EQ(HuxEnableRxFcoeFiltering(handle, TRUE), 0u);
        // Queues repeat every eight entries: 9 % 8 = 1 and 63 % 8 = 7. The dword after entry 63
        // must stay untouched.
        EXPECT_EQ(board->registers().read(0x0ED10 + 4 * 9), 1u);
        EXPECT_EQ(board->registers().read(0x0ED10 + 4 * 63), 7u);
        EXPECT_EQ(board->registers().read(0x0ED10 + 4 * 64), 0u);
    }
    // The legacy switch changes only bit 1. Bit 0 is still set from the enable in the block above,
    // so the register goes from 1 to 3 and back to 1.
    ASSERT_EQ(_HuxQuorinSetLegacyRxFcoeFiltering(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x0ED00), 3u);
    ASSERT_EQ(_HuxQuorinSetLegacyRxFcoeFiltering(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x0ED00), 1u);
    EXPECT_EQ(_HuxQuorinEnableRxFcoeFiltering(nullptr, TRUE), HUX_INVALID_PARAMETER);
}

TEST_F(Module3InterruptsTest, DoubleVlanAndCongestionTags) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The write log shows that repeating a setting costs no register write: two calls to switch on
    // make one write to each register, and two to switch off add just one more.
    board->registers().log_writes(true);
    ASSERT_EQ(HuxEnableDoubleVlanTag(handle, TRUE), 0u);
    ASSERT_EQ(HuxEnableDoubleVlanTag(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().values_written(0x04A80).size(), 1u);
    EXPECT_EQ(board->registers().values_written(0x00018).size(), 1u);
    EXPECT_EQ(board->registers().read(0x04A80) & 0x8u, 0x8u);
    EXPECT_EQ(board->registers().read(0x00018) & 0x04000000u, 0x04000000u);
    ASSERT_EQ(HuxEnableDoubleVlanTag(handle, FALSE), 0u);
    ASSERT_EQ(HuxEnableDoubleVlanTag(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().values_written(0x04A80).size(), 2u);
    EXPECT_EQ(board->registers().read(0x04A80) & 0x8u, 0u);
    // Half on: both bits are written.
    board->registers().set(0x04A80, 0x8);
    // The log is emptied so that only the next call is counted. With bit 3 of 0x04A80 already set
    // and bit 26 of 0x00018 clear, a test of the first bit alone would skip the second write.
    board->registers().clear_write_log();
    ASSERT_EQ(HuxEnableDoubleVlanTag(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().values_written(0x00018).size(), 1u);
    board->registers().log_writes(false);

    // Switching on drops bit 31 and fills the low byte, giving 0x1FF; switching off clears the low
    // byte again. Bit 8 is a neighbour's and must survive both.
    board->registers().set(0x04A90, 0x80000100);
    ASSERT_EQ(_HuxQuorinSetupCmTagOffload(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x04A90), 0x000001FFu);
    EXPECT_EQ(board->registers().read(0x08B00), 0x88860000u);
    ASSERT_EQ(_HuxQuorinSetupCmTagOffload(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x04A90), 0x00000100u);
    // On the first generation switching on is refused, but switching off succeeds, so a caller may
    // switch off without asking for the type.
    const MacTypeAs first(handle, kMacGesmaro);
    EXPECT_EQ(_HuxQuorinSetupCmTagOffload(handle, TRUE), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(_HuxQuorinSetupCmTagOffload(handle, FALSE), 0u);
}

TEST_F(Module3InterruptsTest, InsertedHeaders) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The inserted length is checked against a range, not one value, so the calls are repeated to
    // try the bounds more than once.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(_HuxQuorinEnableCtsSiaHeader(handle, HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_SIA, TRUE), 0u);
        // The length field starts at bit 18 and the bits below it are zero.
        const uint32_t length = board->registers().read(0x05B80) >> 18;
        EXPECT_GE(length, 2u);
        EXPECT_LE(length, 31u);
        EXPECT_EQ(board->registers().read(0x05B80) & 0x3FFFFu, 0u);
        EXPECT_EQ(board->registers().read(0x05B84), 0x80008909u);
        // 0x7FFFFFFF, with bit 31 clear, is how a header that is off reads. When L2 and SIA are
        // both asked for, L2 wins and SIA stays off.
        EXPECT_EQ(board->registers().read(0x05B04), 0x7FFFFFFFu); // only the first named header
        ASSERT_EQ(_HuxQuorinEnableCtsSiaHeader(handle, HUX_OFFLOAD_CTS_L3 | HUX_OFFLOAD_SIA, TRUE), 0u);
        EXPECT_EQ(board->registers().read(0x05B88), 1u);
        const uint32_t l3 = board->registers().read(0x05B8C);
        // The L3 length is in bits 19 to 22 of the same register as the fixed bits, so it is
        // masked out before the comparison.
        EXPECT_EQ(l3 & ~(0xFu << 19), 0x80003263u);
        EXPECT_GE((l3 >> 19) & 0xF, 1u);
        ASSERT_EQ(_HuxQuorinEnableCtsSiaHeader(handle, HUX_OFFLOAD_SIA, TRUE), 0u);
        const uint32_t sia = board->registers().read(0x05B00);
        EXPECT_GE(sia >> 18, 2u);
        EXPECT_LE(sia >> 18, 29u);
        // Bits 16 and 17 are left out of this check; the query further down reports them as the
        // places of the GRE and nibble fields.
        EXPECT_EQ(sia & 0xFFFFu, 0u);
        EXPECT_EQ(board->registers().read(0x05B04), 0x80000000u);
        // Choosing SIA also switches off the L2 and L3 headers that the calls before it had set.
        EXPECT_EQ(board->registers().read(0x05B84), 0x7FFFFFFFu);
        EXPECT_EQ(board->registers().read(0x05B8C), 0x7FFFFFFFu);
    }
    ASSERT_EQ(_HuxQuorinEnableCtsSiaHeader(handle, HUX_OFFLOAD_SIA, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x05B04), 0x7FFFFFFFu);

    // The 99s mark outputs the query does not write: for L3, gre must still be 99.
    UINT32 low = 1, high = 1, skip = 99, gre = 99, nibble = 99;
    board->registers().set(0x05B00, 0x00A70000);
    board->registers().set(0x05B04, 0x80000000);
    ASSERT_EQ(HuxGetCtsSiaHeaderInfo(handle, HUX_OFFLOAD_SIA, &low, &high, &skip, &gre, &nibble), 0u);
    EXPECT_EQ(low, 0x00A70000u);
    EXPECT_EQ(high, 0x80000000u);
    // These three outputs are bit positions in the low word, not the fields' contents: 0x00A70000
    // >> 18 would be 41, yet 18 is expected.
    EXPECT_EQ(skip, 18u);
    EXPECT_EQ(gre, 16u);
    EXPECT_EQ(nibble, 17u);
    gre = nibble = 99;
    ASSERT_EQ(HuxGetCtsSiaHeaderInfo(handle, HUX_OFFLOAD_CTS_L3, &low, &high, &skip, &gre, &nibble), 0u);
    EXPECT_EQ(skip, 19u);
    EXPECT_EQ(gre, 99u);
    // Two headers at once match no single one, so both words come back as 0. The last two pointers
    // may be null.
    ASSERT_EQ(
        HuxGetCtsSiaHeaderInfo(handle, HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_SIA, &low, &high, &skip, nullptr, nullptr), 0u);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(skip, 19u);

    board->registers().log_writes(true);
    // The low word equals what 0x05B00 already holds, so only the high word is written.
    ASSERT_EQ(HuxUpdateSiaHeaderInfo(handle, 0x00A70000, 0x80001234), 0u);
    EXPECT_TRUE(board->registers().values_written(0x05B00).empty());
    EXPECT_EQ(board->registers().values_written(0x05B04), (std::vector<uint32_t>{0x80001234}));
    board->registers().log_writes(false);

    // 4789 is the standard VXLAN UDP port, stored in the register as it is.
    ASSERT_EQ(_HuxRastovelConfigureVxlanUdpPort(handle, 4789), 0u);
    EXPECT_EQ(board->registers().read(0x0507C), 4789u);
}

TEST_F(Module3InterruptsTest, PacketContext) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    HUX_PACKET_CONTEXT_INFO context = {};
    context.PacketType = 0x12;
    context.MacLength = 14;
    context.IpHeaderLength = 20;
    context.Mss = 1460;
    context.PayLength = 100;
    // The baseline is stored directly, so the first update has a known context to be compared
    // with.
    handle->PacketContextInfo = context;
    // Only the payload length, the packet type and the mark differ: the
    // caller's mark stands.
    HUX_PACKET_CONTEXT_INFO next = context;
    next.PayLength = 200;
    next.PacketType = 0x22;
    next.UpdatedContext = FALSE;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &next), 0u);
    EXPECT_FALSE(handle->PacketContextInfo.UpdatedContext);
    // The new payload length is stored even though the context is not marked as changed.
    EXPECT_EQ(handle->PacketContextInfo.PayLength, 200);
    // Another field: marked changed.
    next.Mss = 9000;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &next), 0u);
    EXPECT_TRUE(handle->PacketContextInfo.UpdatedContext);
    EXPECT_EQ(handle->PacketContextInfo.Mss, 9000u);
    // The mark is cleared again, so a TRUE afterwards can only come from the comparison finding
    // the tunnel length changed from 0 to 8.
    next.UpdatedContext = FALSE;
    next.TunnelLength = 8;
    ASSERT_EQ(HuxUpdatePacketContextInfo(handle, &next), 0u);
    EXPECT_TRUE(handle->PacketContextInfo.UpdatedContext);
    EXPECT_EQ(_HuxQuorinUpdatePacketContextInfo(handle, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
} // namespace module3_test
