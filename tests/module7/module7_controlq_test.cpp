// Hardware module 7's control queue through the public admin-queue calls:
// the send path's buffer and return-code rules, its refusals, postponed
// completions, events taken, and heads the ring does not have.
#include "module7_fixture.h"

namespace module7_test {
namespace {

oxar_aq_desc Command(UINT16 opcode, UINT16 flags = 0x2000) {
    oxar_aq_desc desc{};
    desc.opcode = opcode;
    desc.flags = flags;
    return desc;
}

HUX_STATUS Send(HUX_ADAPTER_HANDLE handle, oxar_aq_desc& desc, std::vector<UINT8>* buffer = nullptr,
                BOOLEAN postpone = FALSE) {
    return HuxSendAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc),
                            buffer != nullptr ? buffer->data() : nullptr,
                            buffer != nullptr ? static_cast<UINT32>(buffer->size()) : 0, postpone);
}

int g_completions = 0;
UINT16 g_completed_opcode = 0;
void Completed(oxar_hw*, oxar_aq_desc* desc) {
    ++g_completions;
    g_completed_opcode = desc->opcode;
}

TEST_F(Module7Test, SendingCommands) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);

    // A 600-byte buffer: the send path fills in its length and address.
    std::vector<UINT8> buffer(600);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<UINT8>(i * 3);
    oxar_aq_desc desc = Command(0x0A00, 0x2000 | 0x1000 | 0x0200);
    EXPECT_EQ(Send(handle, desc, &buffer), 0u);
    const sim::AdminCommand* sent = board->last_command(0x0A00);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->datalen(), 600u);
    EXPECT_NE(sent->buffer_address(), 0u);
    EXPECT_EQ(sent->buffer, buffer);

    // Return codes: a high byte alone is success; EBUSY fails with its code
    // kept as the last status.
    board->firmware().fault(0x0A01).retval = 0x0100;
    desc = Command(0x0A01);
    EXPECT_EQ(Send(handle, desc), 0u);
    EXPECT_EQ(desc.retval, 0x0100u);
    board->firmware().fault(0x0A02).retval = 0x000C;
    desc = Command(0x0A02);
    EXPECT_EQ(Send(handle, desc), 0xC86A0A02u);
    EXPECT_EQ(hw->adminq.sq_last_status, OXAR_AQ_RC_EBUSY);
    board->firmware().fault(0x0A03).retval = 23; // ESBCOMP
    desc = Command(0x0A03);
    EXPECT_EQ(oxar_sq_send_command(hw, &hw->adminq, &desc, nullptr, 0, nullptr), OXAR_ERR_AQ_ERROR);
    EXPECT_EQ(hw->adminq.sq_last_status, OXAR_AQ_RC_ESBCOMP);

    // Buffers beyond the entry's 4096 bytes are refused before the ring
    // sees them; so is one beyond 16 bits, which would be cut short.
    const size_t commands = board->sent().size();
    std::vector<UINT8> big(4097);
    desc = Command(0x0A04, 0x3000);
    EXPECT_EQ(oxar_sq_send_command(hw, &hw->adminq, &desc, big.data(), 4097, nullptr), OXAR_ERR_INVALID_SIZE);
    EXPECT_EQ(Send(handle, desc, &big), 0xC86A0A03u);
    big.resize(0x10000);
    EXPECT_EQ(Send(handle, desc, &big), 0xC86A0A03u);
    EXPECT_EQ(board->sent().size(), commands);
    // A descriptor of another size.
    EXPECT_EQ(HuxSendAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), 16, nullptr, 0, FALSE), 1u);

    // A postponed command's routine rides in its cookies and runs when the
    // ring is cleaned.
    desc = Command(0x0A05);
    const uintptr_t routine = reinterpret_cast<uintptr_t>(&Completed);
    desc.cookie_low = static_cast<UINT32>(routine);
    desc.cookie_high = static_cast<UINT32>(static_cast<UINT64>(routine) >> 32);
    g_completions = 0;
    EXPECT_EQ(Send(handle, desc, nullptr, TRUE), 0u);
    EXPECT_EQ(HuxClearSendAdminQ(handle), 0u);
    EXPECT_EQ(g_completions, 1);
    EXPECT_EQ(g_completed_opcode, 0x0A05u);

    // A command never answered times out after its 250 polls.
    board->firmware().fault(0x0A06).never = true;
    desc = Command(0x0A06);
    const uint64_t before = host.now_ns();
    EXPECT_EQ(Send(handle, desc), 0xC86A0A04u);
    EXPECT_GE(host.now_ns() - before, 260'000'000u);
    EXPECT_LT(host.now_ns() - before, 300'000'000u);

    // With the queue down the send is not enabled.
    EXPECT_EQ(HuxShutdownAdminQ(handle), 0u);
    desc = Command(0x0A07);
    EXPECT_EQ(Send(handle, desc), 0xC86A0005u);
}

TEST_F(Module7Test, ReceivingEvents) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_aq_desc desc{};
    desc.opcode = 0xFFFF;
    std::vector<UINT8> buffer(64, 0xEE);
    UINT32 pending = 99;
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), buffer.data(), 64, &pending),
              0xC86A2023u);
    EXPECT_EQ(desc.opcode, 0u);
    EXPECT_EQ(pending, 0u);

    // Two events: the first taken into a 16-byte buffer, one still pending.
    sim::AdminEvent event;
    event.opcode = 0x1234;
    event.data = std::vector<uint8_t>(40, 0x5A);
    board->post_event(event);
    event.opcode = 0x1235;
    event.flags |= sim::kAdminFlagError;
    event.retval = 5;
    board->post_event(event);
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), buffer.data(), 16, &pending),
              0u);
    EXPECT_EQ(desc.opcode, 0x1234u);
    EXPECT_EQ(desc.datalen, 40u);
    EXPECT_EQ(pending, 1u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + 16, 0x5A), 16);
    EXPECT_EQ(std::count(buffer.begin() + 16, buffer.end(), 0xEE), 48);
    // An event with the error flag is delivered and reported.
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), nullptr, 0, &pending),
              0xC86A0A02u);
    EXPECT_EQ(desc.opcode, 0x1235u);
    EXPECT_EQ(Hw(handle)->adminq.rq_last_status, 5);
    EXPECT_EQ(pending, 0u);
    // The slots go back to the firmware: many more events pass through.
    for (int i = 0; i < 40; ++i) {
        sim::AdminEvent more;
        more.opcode = static_cast<uint16_t>(0x2000 + i);
        board->post_event(more);
        ASSERT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), nullptr, 0, nullptr), 0u);
        EXPECT_EQ(desc.opcode, 0x2000u + i);
    }
}

// An event's length is the firmware's: the copy stops at the entry's
// 4096-byte buffer even when the caller's is larger, and the dump of an
// event taken into a small buffer shows only the bytes copied (it reads
// nothing past the caller's buffer).
TEST_F(Module7Test, EventLengthsStayInsideBothBuffers) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    auto post = [&](UINT16 datalen, size_t bytes) {
        const UINT32 slot = oxar_rd32(hw, hw->adminq.rq.head) & hw->adminq.rq.head_mask;
        sim::AdminEvent event;
        event.opcode = 0x0703;
        event.data = std::vector<uint8_t>(bytes, 0x5A);
        board->post_event(event);
        ASSERT_TRUE(board->dma().write(hw->adminq.rq.desc_buf.pa + 32ull * slot + 4, &datalen, sizeof(datalen)));
    };

    post(0xFFFF, 64);
    std::vector<UINT8> large(8192, 0xEE);
    oxar_rq_event_info event{};
    event.buf_len = static_cast<UINT16>(large.size());
    event.msg_buf = large.data();
    EXPECT_EQ(oxar_clean_rq_element(hw, &hw->adminq, &event, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(event.msg_len, 4096u);
    EXPECT_EQ(std::count(large.begin() + 4096, large.end(), 0xEE), 4096);

    post(256, 256);
    (void)HuxEnableDebugPrint(0x40);
    std::vector<UINT8> small(16, 0xEE);
    event = {};
    event.buf_len = static_cast<UINT16>(small.size());
    event.msg_buf = small.data();
    EXPECT_EQ(oxar_clean_rq_element(hw, &hw->adminq, &event, nullptr), OXAR_SUCCESS);
    (void)HuxEnableDebugPrint(0);
    EXPECT_EQ(event.msg_len, 16u);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0x5A), 16);
    std::string log = host.file_content("/var/log/kelvadrv.log");
    for (const auto& line : host.syslog_lines())
        log += line;
    EXPECT_NE(log.find("\t0x0000  5A 5A"), std::string::npos);
    EXPECT_EQ(log.find("\t0x0010  "), std::string::npos);
}

// A device reading all ones (or a broken head) is no endless ring.
TEST_F(Module7Test, HeadsBeyondTheRingAreOverruns) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    const size_t commands = board->sent().size();
    board->faults().send_head_reads = 0xFFFFFFFFu;
    oxar_aq_desc desc = Command(0x0A10);
    EXPECT_EQ(oxar_sq_send_command(hw, &hw->adminq, &desc, nullptr, 0, nullptr), OXAR_ERR_AQ_EMPTY);
    EXPECT_EQ(Send(handle, desc), 0xC86A0A03u);
    EXPECT_EQ(oxar_clean_sq(hw, &hw->adminq), 0u);
    EXPECT_EQ(HuxClearSendAdminQ(handle), 0u);
    EXPECT_EQ(board->sent().size(), commands);
    board->faults().send_head_reads.reset();

    board->faults().receive_head_reads = 0xFFFFu;
    oxar_rq_event_info event{};
    UINT16 pending = 7;
    EXPECT_EQ(oxar_clean_rq_element(hw, &hw->adminq, &event, &pending), OXAR_ERR_AQ_EMPTY);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), sizeof(desc), nullptr, 0, nullptr),
              0xC86A0A02u);
    // A word write's confirmation wait ends (its bound is its time limit
    // in 2 ms steps) instead of taking the same non-event for ever.
    EXPECT_EQ(HuxWriteEeprom16(handle, 100, 0x1234), 0xC86A0A02u);
}

} // namespace
} // namespace module7_test
