// The admin queue on the board model: bring-up on the physical-function and
// tools sets, shutdown, the send and receive edge cases, and the reclaim and
// receive guards against heads the rings do not have.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "zantor_fixture.h"

namespace zantor_adminq_test {
namespace {

using zantor_test::ZantorTest;

class ZantorAdminqTest : public ZantorTest {
  protected:
    zantor_aq_desc RingSlot(zantor_adminq_ring& ring, UINT32 index) {
        zantor_aq_desc desc{};
        (void)HuxKtoUMemcpy(&desc, static_cast<zantor_aq_desc*>(ring.desc_buf.va) + index, sizeof(desc));
        return desc;
    }
    UINT32 Reg(UINT32 offset) { return board().registers().get(offset); }

    // A direct command nobody else sends.
    zantor_status_code SendPfContext(zantor_asq_cmd_details* details = nullptr, UINT8 pf = 1) {
        zantor_aq_desc desc;
        zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_pf_context);
        desc.params.raw[0] = pf;
        return zantor_asq_send_command(&hw, &desc, nullptr, 0, details);
    }

    // Events posted by the firmware, one a call.
    void Post(uint16_t opcode, std::vector<uint8_t> data = {}) {
        sim::AdminEvent event;
        event.opcode = opcode;
        event.data = std::move(data);
        board().post_event(std::move(event));
    }
};

// Bring-up on the physical-function set of a first-type part: the ring
// registers, receive slots armed, the versions stored, the NVM words read
// through the shadow-RAM registers, and the NVM resource released last.
TEST_F(ZantorAdminqTest, BringUpOnThePfSet) {
    const size_t live = LiveDma();
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);

    EXPECT_EQ(Reg(ZANTOR_PF_ATQLEN), 32u | 0x80000000u);
    EXPECT_EQ(Reg(ZANTOR_PF_ARQLEN), 32u | 0x80000000u);
    EXPECT_EQ(Reg(ZANTOR_PF_ATQBAL), static_cast<UINT32>(hw.aq.asq.desc_buf.pa));
    EXPECT_EQ(Reg(ZANTOR_PF_ATQBAH), static_cast<UINT32>(hw.aq.asq.desc_buf.pa >> 32));
    EXPECT_EQ(Reg(ZANTOR_PF_ARQBAL), static_cast<UINT32>(hw.aq.arq.desc_buf.pa));
    EXPECT_EQ(Reg(ZANTOR_PF_ARQT), 31u);
    EXPECT_EQ(hw.aq.asq.count, 32);
    EXPECT_EQ(hw.aq.arq.count, 32);
    EXPECT_EQ(hw.aq.asq_cmd_timeout, 250u);
    for (UINT32 slot : {0u, 17u, 31u}) {
        const zantor_aq_desc desc = RingSlot(hw.aq.arq, slot);
        EXPECT_EQ(desc.flags, 0x1200);
        EXPECT_EQ(desc.datalen, 4096);
        EXPECT_EQ(desc.opcode, 0);
        const UINT64 pa = static_cast<UINT64>(desc.params.external.addr_high) << 32 | desc.params.external.addr_low;
        EXPECT_EQ(pa, hw.aq.arq.r.arq_bi[slot].pa);
    }

    EXPECT_EQ(hw.aq.fw_maj_ver, 4);
    EXPECT_EQ(hw.aq.fw_min_ver, 53);
    EXPECT_EQ(hw.aq.fw_build, firmware().versions().fw_build);
    EXPECT_EQ(hw.aq.api_maj_ver, 1);
    EXPECT_EQ(hw.aq.api_min_ver, 5);
    EXPECT_EQ(hw.nvm.version, 0x6001);
    EXPECT_EQ(hw.nvm.eipsomar, 0x8000ABCDu);
    EXPECT_EQ(hw.nvm.oem_ver, 0x01020304u);
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0001, 0x0009}));
    EXPECT_EQ(Sent().back().param16(0), ZANTOR_NVM_RESOURCE_ID);
    EXPECT_FALSE(hw.nvm_release_on_done);
    EXPECT_EQ(hw.nvmupd_state, ZANTOR_NVMUPD_STATE_INIT);

    // Shutdown tells the firmware the driver unloads, clears the registers
    // and gives every DMA block back.
    EXPECT_EQ(zantor_shutdown_adminq(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(Sent().back().opcode(), 0x0003);
    EXPECT_EQ(Sent().back().param32(0), 1u);
    ASSERT_EQ(firmware().shutdowns().size(), 1u);
    EXPECT_EQ(Reg(ZANTOR_PF_ATQLEN), 0u);
    EXPECT_EQ(Reg(ZANTOR_PF_ARQBAL), 0u);
    EXPECT_EQ(hw.aq.asq.count, 0);
    EXPECT_EQ(LiveDma(), live);
}

// On the second MAC type the same NVM words are read through NVM read
// commands, each under the NVM resource, and the resource is released last.
TEST_F(ZantorAdminqTest, BringUpReadsTheNvmByCommandsOnTheSecondType) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    Rebuild(config);
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    std::vector<uint32_t> words;
    for (const sim::AdminCommand& command : Sent()) {
        if (command.opcode() != 0x0701)
            continue;
        EXPECT_EQ(command.param8(0), 1); // last command
        EXPECT_EQ(command.param8(1), 0); // module 0: the NVM from byte 0
        EXPECT_EQ(command.param16(2), 2);
        EXPECT_EQ(command.flags(), 0x3000);
        words.push_back(command.param32(4) / 2);
    }
    EXPECT_EQ(words, (std::vector<uint32_t>{0x18, 0x2D, 0x2E, 0x17, 0x300 + 0x83, 0x300 + 0x84}));
    EXPECT_EQ(Sent().back().opcode(), 0x0009);
    EXPECT_EQ(hw.nvm.oem_ver, 0x01020304u);
    EXPECT_EQ(hw.nvm.eipsomar, 0x8000ABCDu);
}

// The OEM version words sit at the OEM pointer + 0x83 and + 0x84 of the
// 32768-word shadow RAM: an empty pointer, or one whose words would pass the
// shadow RAM, reads no version and leaves the record's as it was, instead
// of a 16-bit sum wrapping onto the image's first words.
TEST_F(ZantorAdminqTest, TheOemVersionIsReadOnlyInsideTheShadowRam) {
    struct Row {
        uint16_t pointer;
        UINT32 version; // what the record holds after the bring-up
    };
    const Row rows[] = {
        {0xFFFF, 0xDEADBEEFu}, // empty: + 0x83 cut to 16 bits is word 0x82
        {0xFF7D, 0xDEADBEEFu}, // + 0x83 cut to 16 bits is word 0
        {0x7F7D, 0xDEADBEEFu}, // both words past the shadow RAM
        {0x7F7C, 0xDEADBEEFu}, // the second word past it
        {0x7F7B, 0x0A0B0C0Du}, // the last two words
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "pointer " << row.pointer);
        std::vector<uint16_t> image = sim::BuildFortygigNvm();
        ASSERT_EQ(image.size(), 0x8000u);
        image[0x17] = row.pointer;
        image[0x7FFE] = 0x0A0B;
        image[0x7FFF] = 0x0C0D;
        Rebuild({}, image);
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
        hw.nvm.oem_ver = 0xDEADBEEFu;
        ASSERT_EQ(zantor_init_adminq(&hw), ZANTOR_SUCCESS);
        EXPECT_EQ(hw.nvm.oem_ver, row.version);
        EXPECT_EQ(hw.nvm.eipsomar, 0x8000ABCDu);
    }
}

// The tools set: its registers, and a shutdown that sends no queue shutdown
// and leaves the registers to the other users of the queue.
TEST_F(ZantorAdminqTest, ToolsSetKeepsItsRegisters) {
    const size_t live = LiveDma();
    hw.aq_dbg_ena = TRUE;
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    EXPECT_EQ(Reg(ZANTOR_GL_ATQLEN), 32u | 0x80000000u);
    EXPECT_EQ(Reg(ZANTOR_GL_ARQT), 31u);
    EXPECT_EQ(Reg(ZANTOR_PF_ATQLEN), 0u);
    EXPECT_EQ(board().sent(sim::AdminSet::Tools).front().opcode(), 0x0001);
    EXPECT_EQ(zantor_shutdown_adminq(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(Sent().back().opcode(), 0x0009);
    EXPECT_TRUE(firmware().shutdowns().empty());
    EXPECT_EQ(Reg(ZANTOR_GL_ATQLEN), 32u | 0x80000000u);
    EXPECT_EQ(LiveDma(), live);
}

// Bring-up failures, each leaving no DMA block and both rings down.
TEST_F(ZantorAdminqTest, BringUpFailures) {
    const size_t live = LiveDma();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        zantor_status_code expected;
    };
    const Case cases[] = {
        {"no receive entries", [this] { hw.aq.num_arq_entries = 0; }, ZANTOR_ERR_CONFIG},
        {"no send buffer size", [this] { hw.aq.asq_buf_size = 0; }, ZANTOR_ERR_CONFIG},
        {"base low reads back another value", [this] { board().faults().base_low_mismatch = true; },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR},
        {"no DMA memory for the receive buffers", [this] { driver->dma_successes_left = 40; }, ZANTOR_ERR_NO_MEMORY},
        {"firmware API 2.0", [this] { firmware().versions().api_major = 2; }, ZANTOR_ERR_FIRMWARE_API_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        driver->dma_successes_left = -1;
        c.arrange();
        EXPECT_EQ(Open(), c.expected);
        driver->dma_successes_left = -1;
        EXPECT_EQ(hw.aq.asq.count, 0);
        EXPECT_EQ(hw.aq.arq.count, 0);
        EXPECT_EQ(LiveDma(), live);
    }

    // API 2.0 is taken when the check is skipped.
    Rebuild();
    firmware().versions().api_major = 2;
    hw.vorl_force_init = TRUE;
    EXPECT_EQ(Open(), ZANTOR_SUCCESS);
}

// A firmware that never answers: ten version requests, each after its 250
// polls, 100 ms apart on freshly programmed rings, then -54 with both rings
// freed.
TEST_F(ZantorAdminqTest, TenTimeoutsGiveUp) {
    const size_t live = LiveDma();
    firmware().set_silent(true);
    const UINT64 start = NowMs();
    EXPECT_EQ(Open(), ZANTOR_ERR_ADMIN_QUEUE_TIMEOUT);
    const UINT64 elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 10u * 250u + 10u * 100u);
    EXPECT_LT(elapsed, 10u * 250u + 10u * 100u + 500u);
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>(10, 0x0001));
    EXPECT_EQ(LiveDma(), live);
}

// The send's edge cases on an open queue.
TEST_F(ZantorAdminqTest, SendEdgeCases) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ClearSent();

    // A postponed command takes a slot without the tail write; the next
    // plain send hands both to the firmware.
    zantor_asq_cmd_details postponed{};
    postponed.async = TRUE;
    postponed.postpone = TRUE;
    const UINT16 ntu = hw.aq.asq.next_to_use;
    EXPECT_EQ(SendPfContext(&postponed, 5), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.aq.asq.next_to_use, ntu + 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(SendPfContext(nullptr, 6), ZANTOR_SUCCESS);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0].param8(0), 5);
    EXPECT_EQ(Sent()[1].param8(0), 6);

    // Postpone without async is refused.
    zantor_asq_cmd_details bad{};
    bad.postpone = TRUE;
    EXPECT_EQ(SendPfContext(&bad), ZANTOR_ERR_PARAM);

    // A buffer above the ring's buffer size.
    std::vector<UINT8> big(4097);
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_driver_version);
    EXPECT_EQ(zantor_asq_send_command(&hw, &desc, big.data(), 4097, nullptr), ZANTOR_ERR_INVALID_SIZE);

    // Flags set and cleared by the details, the cookie in the descriptor.
    zantor_asq_cmd_details cookie{};
    cookie.cookie = 0x1122334455667788ull;
    cookie.flags_ena = 0x0010;
    cookie.flags_dis = 0x2000;
    ClearSent();
    EXPECT_EQ(SendPfContext(&cookie), ZANTOR_SUCCESS);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].flags(), 0x0010);
    EXPECT_EQ(sim::AdminGet32(Sent()[0].descriptor, 8), 0x11223344u);
    EXPECT_EQ(sim::AdminGet32(Sent()[0].descriptor, 12), 0x55667788u);

    // Only the low byte of the return code counts: 0x0100 is success after
    // the error line.
    WatchMessages();
    firmware().fault(zantor_aqc_opc_set_pf_context).retval = 0x0100;
    EXPECT_EQ(SendPfContext(), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.aq.asq_last_status, ZANTOR_AQ_RC_OK);
    EXPECT_TRUE(Printed("AQTX: Command completed with error 0x100."));
    firmware().fault(zantor_aqc_opc_set_pf_context).retval = 0x010C;
    EXPECT_EQ(SendPfContext(), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(hw.aq.asq_last_status, ZANTOR_AQ_RC_EBUSY);
    firmware().clear_faults();

    // A command answered late: still within the 250 polls.
    firmware().fault(zantor_aqc_opc_set_pf_context).delay_ms = 100;
    EXPECT_EQ(SendPfContext(), ZANTOR_SUCCESS);
    firmware().clear_faults();
}

// An asynchronous command whose slot the firmware does not answer returns
// at once with the descriptor as placed; 31 such commands fill the 32-slot
// ring, and the next send finds it full.
TEST_F(ZantorAdminqTest, AsyncCommandsFillTheRing) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    firmware().fault(zantor_aqc_opc_set_pf_context).never = true;
    zantor_aq_desc written_back{};
    zantor_asq_cmd_details details{};
    details.async = TRUE;
    details.wb_desc = &written_back;
    const UINT64 start = NowMs();
    EXPECT_EQ(SendPfContext(&details, 9), ZANTOR_SUCCESS);
    EXPECT_LT(NowMs() - start, 5u);
    EXPECT_EQ(written_back.opcode, zantor_aqc_opc_set_pf_context);
    EXPECT_EQ(written_back.flags, 0x2000);
    EXPECT_EQ(written_back.params.raw[0], 9);
    EXPECT_EQ(written_back.retval, 0);

    for (int i = 1; i < 31; i++)
        ASSERT_EQ(SendPfContext(&details), ZANTOR_SUCCESS) << i;
    WatchMessages();
    EXPECT_EQ(SendPfContext(&details), ZANTOR_ERR_ADMIN_QUEUE_FULL);
    EXPECT_TRUE(Printed("AQTX: Error queue is full."));
}

// Sends on a ring that is down, and on one whose head register reads a slot
// the ring does not have: -32, nothing sent.
TEST_F(ZantorAdminqTest, SendOnAQueueThatCannotTakeIt) {
    zantor_adminq_init_regs(&hw);
    EXPECT_EQ(SendPfContext(), ZANTOR_ERR_QUEUE_EMPTY);
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ClearSent();
    board().faults().send_head_reads = 32;
    EXPECT_EQ(SendPfContext(), ZANTOR_ERR_QUEUE_EMPTY);
    // The reclaim walks nothing for such a head.
    const UINT16 ntc = hw.aq.asq.next_to_clean;
    EXPECT_EQ(zantor_clean_asq(&hw), static_cast<UINT16>(32 + ntc - hw.aq.asq.next_to_use - 1));
    EXPECT_EQ(hw.aq.asq.next_to_clean, ntc);
    board().faults().send_head_reads.reset();
    EXPECT_TRUE(Sent().empty());
}

// Events: none waiting (-57, pending 0), delivery with the data cut to the
// caller's buffer, pending counts across the wrap, error events delivered
// with -53, and the slot re-armed and handed back.
TEST_F(ZantorAdminqTest, ReceiveEvents) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    std::vector<UINT8> buffer(4096);
    zantor_arq_event_info e{};
    e.buf_len = 4096;
    e.msg_buf = buffer.data();
    UINT16 pending = 99;
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_ERR_ADMIN_QUEUE_NO_WORK);
    EXPECT_EQ(pending, 0);

    // A buffer smaller than the event's data gets what fits.
    Post(0x0703, std::vector<uint8_t>(100, 0x5A));
    e.buf_len = 40;
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_SUCCESS);
    EXPECT_EQ(e.desc.opcode, 0x0703);
    EXPECT_EQ(e.msg_len, 40);
    EXPECT_EQ(buffer[39], 0x5A);
    EXPECT_EQ(buffer[40], 0);
    EXPECT_EQ(pending, 0);
    const zantor_aq_desc rearmed = RingSlot(hw.aq.arq, 0);
    EXPECT_EQ(rearmed.flags, 0x1200);
    EXPECT_EQ(rearmed.datalen, 4096);
    EXPECT_EQ(Reg(ZANTOR_PF_ARQT), 0u);
    e.buf_len = 4096;

    // 29 more events, then clean all but the last: the ring's next slot to
    // clean is 30; four more events wrap the head to 2.
    for (int i = 0; i < 29; i++)
        Post(0x1001);
    for (int i = 0; i < 29; i++)
        ASSERT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_SUCCESS);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(hw.aq.arq.next_to_clean, 30);
    for (int i = 0; i < 4; i++)
        Post(0x1001);
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.aq.arq.next_to_clean, 31);
    EXPECT_EQ(pending, 3);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_SUCCESS);
    EXPECT_EQ(pending, 0);

    // An event with the error flag is delivered and answers -53.
    sim::AdminEvent failed;
    failed.opcode = 0x0703;
    failed.flags |= sim::kAdminFlagError;
    failed.retval = ZANTOR_AQ_RC_EPERM;
    board().post_event(failed);
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, nullptr), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(e.desc.opcode, 0x0703);
    EXPECT_EQ(hw.aq.arq_last_status, ZANTOR_AQ_RC_EPERM);
}

// The firmware sets an event's `datalen`: one above the slot's buffer gets
// no more than the buffer holds, however large the caller's buffer.
TEST_F(ZantorAdminqTest, EventCopyStaysInsideTheSlotBuffer) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    Post(0x0703, std::vector<uint8_t>(16, 0x33));
    zantor_aq_desc slot = RingSlot(hw.aq.arq, 0);
    slot.datalen = 0xF000;
    (void)HuxUtoKMemcpy(hw.aq.arq.desc_buf.va, &slot, sizeof(slot));
    std::vector<UINT8> buffer(0x10000);
    zantor_arq_event_info e{};
    e.buf_len = 0xFFFF;
    e.msg_buf = buffer.data();
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, nullptr), ZANTOR_SUCCESS);
    EXPECT_EQ(e.msg_len, 4096);
    EXPECT_EQ(buffer[15], 0x33);
}

// A receive head that names no slot (100 on 32 slots) answers -32 and the
// ring is left alone; a ring that is down answers -32 too.
TEST_F(ZantorAdminqTest, ReceiveHeadOutOfRange) {
    zantor_arq_event_info e{};
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, nullptr), ZANTOR_ERR_QUEUE_EMPTY);
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    board().faults().receive_head_reads = 100;
    const UINT32 tail = Reg(ZANTOR_PF_ARQT);
    UINT16 pending = 7;
    EXPECT_EQ(zantor_clean_arq_element(&hw, &e, &pending), ZANTOR_ERR_QUEUE_EMPTY);
    EXPECT_EQ(pending, 7);
    EXPECT_EQ(hw.aq.arq.next_to_clean, 0);
    EXPECT_EQ(Reg(ZANTOR_PF_ARQT), tail);
    board().faults().receive_head_reads.reset();
}

// The descriptor dump: the four descriptor lines and the buffer in lines of
// 16 bytes, the last padded with zeros, only for the classes of
// `debug_mask`.
TEST_F(ZantorAdminqTest, DescriptorDump) {
    WatchMessages();
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, 0x0701);
    desc.datalen = 18;
    UINT8 buffer[18];
    for (UINT8 i = 0; i < 18; i++)
        buffer[i] = static_cast<UINT8>(0xA0 + i);
    zantor_debug_aq(&hw, ZANTOR_DEBUG_AQ_COMMAND, &desc, buffer, 18);
    EXPECT_FALSE(Printed("AQ CMD"));
    hw.debug_mask = 0xFFFFFFFF;
    zantor_debug_aq(&hw, ZANTOR_DEBUG_AQ_COMMAND, &desc, buffer, 18);
    EXPECT_TRUE(Printed("AQ CMD: opcode 0x0701, flags 0x2000, datalen 0x0012, retval 0x0000\n"));
    EXPECT_TRUE(Printed("\tcookie (h,l) 0x00000000 0x00000000\n"));
    EXPECT_TRUE(Printed("\taddr (h,l)   0x00000000 0x00000000\n"));
    EXPECT_TRUE(Printed("AQ CMD Buffer:\n"));
    EXPECT_TRUE(Printed("\t0x0000  A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF\n"));
    EXPECT_TRUE(Printed("\t0x0010  B0 B1 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"));
}

// The driverless road hands the command to the base driver's channel; its
// failure is -53. With no channel installed every command fails so.
TEST_F(ZantorAdminqTest, DriverlessSeam) {
    static int calls = 0;
    calls = 0;
    const zantor_base_driver_aq_command previous =
        zantor_set_base_driver_aq_command([](zantor_hw*, zantor_aq_desc* desc, void*, UINT16) -> HUX_STATUS {
            calls++;
            return desc->opcode == zantor_aqc_opc_set_pf_context ? HUX_SUCCESS : 0xC86A2045u;
        });
    const UINT8 driverless = Global_VorlDriverLessMode;
    Global_VorlDriverLessMode = 1;
    zantor_aq_desc desc;
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_set_pf_context);
    EXPECT_EQ(zantor_asq_send_command(&hw, &desc, nullptr, 0, nullptr), ZANTOR_SUCCESS);
    zantor_fill_default_direct_cmd_desc(&desc, zantor_aqc_opc_get_version);
    EXPECT_EQ(zantor_asq_send_command(&hw, &desc, nullptr, 0, nullptr), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    (void)zantor_set_base_driver_aq_command(nullptr);
    EXPECT_EQ(zantor_asq_send_command(&hw, &desc, nullptr, 0, nullptr), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    Global_VorlDriverLessMode = driverless;
    (void)zantor_set_base_driver_aq_command(previous);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace zantor_adminq_test
