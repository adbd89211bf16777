// Hardware module 7's admin-command wrappers, each as the firmware
// stand-in decoded it byte by byte, with the answers unpacked; and the
// receive-queue context packing with its registers.
#include <array>

#include "module7_fixture.h"

namespace module7_test {
namespace {

using Params = std::array<uint8_t, 16>;

// One row pairs a wrapper call with the descriptor the board must have recorded for it. The call
// runs only in the loop after the table, so values a lambda needs either live inside it or outlast
// the table.
struct WrapperCase {
    const char* name;
    std::function<oxar_status_code(oxar_hw*)> call;
    // Rows with more than 512 bytes of data also expect flag 0x0200: the NVM update of 0x300 bytes
    // has it, while the NVM read of exactly 0x200 does not.
    uint16_t opcode, flags, datalen;
    Params params; // descriptor bytes 16-31; addresses (24-31) of buffer commands are not compared
};

// Offsets are those of the whole descriptor, so {18, 2} lands in params[2]. Bytes not named stay 0
// and are therefore expected to be 0. An offset below 16 would wrap in the unsigned subtraction
// and index outside the array, so keep them within 16 to 31.
Params P(std::initializer_list<std::pair<unsigned, uint8_t>> bytes) {
    Params params{};
    for (const auto& [offset, value] : bytes)
        params[offset - 16] = value;
    return params;
}

TEST_F(Module7Test, EveryWrapperAsTheFirmwareDecodedIt) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    // Static, so the lambdas with empty capture lists can name it; mac below is an automatic
    // variable and has to be captured. The largest length passed with it is 1024, its full size.
    static std::vector<UINT8> buffer(1024, 0);
    // The add, update, get and free rows share this one context and run in that order. Each
    // expects number 5 with bit 0x8000 set, bytes 0x05 and 0x80, so no earlier row may leave
    // another number here.
    static oxar_vsi_ctx vsi{};
    vsi.vsi_num = 5;
    vsi.vf_num = 3;
    // Sent low byte first: the add row expects 0x02 in byte 22 and 0x01 in byte 23.
    vsi.flags = 0x0102;
    // The MAC write row expects this address as two numbers, each stored low byte first: 0x001B
    // gives 1B 00 in bytes 18-19, and 0x21AABBCC gives CC BB AA 21 in bytes 20-23. Of the flags
    // 0xC0FF only the high byte arrives, in byte 17.
    const UINT8 mac[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    UINT64 value = 0;
    UINT32 modified = 0;
    const std::vector<WrapperCase> cases = {
        {"get version", [](oxar_hw* h) { return oxar_aq_get_fw_version(h, nullptr); }, 0x0001, 0x2000, 0, P({})},
        {"driver version",
         [](oxar_hw* h) {
             // The string's length ends at the first byte outside 7-bit ASCII: 0x80 cuts it after
             // "abc", so the data length is 3 and 'd' is not sent.
             oxar_driver_version dv{1, 2, 3, 4, {'a', 'b', 'c', 0x80, 'd'}};
             return oxar_aq_send_driver_version(h, &dv, nullptr);
         },
         0x0002, 0x3400, 3, P({{16, 1}, {17, 2}, {18, 3}, {19, 4}})},
        {"driver version of 40 characters",
         [](oxar_hw* h) {
             oxar_driver_version dv{};
             // The fill leaves no terminator in the field, so the length has to stop at its own
             // limit, 32 in this row.
             std::memset(dv.driver_string, 'x', sizeof(dv.driver_string));
             return oxar_aq_send_driver_version(h, &dv, nullptr);
         },
         0x0002, 0x3400, 32, P({})},
        {"queue shutdown", [](oxar_hw* h) { return oxar_aq_queue_shutdown(h, FALSE); }, 0x0003, 0x2000, 0, P({})},
        {"request resource",
         [](oxar_hw* h) {
             UINT64 t = 0;
             // 0x105 & 0xFF is 5, the value expected in byte 24.
             return oxar_aq_request_resource(h, 1, 2, 0x105 & 0xFF, &t, nullptr);
         },
         0x0008, 0x2000, 0, P({{16, 1}, {18, 2}, {24, 5}})},
        {"release resource", [](oxar_hw* h) { return oxar_aq_release_resource(h, 1, 7, nullptr); }, 0x0009, 0x2000, 0,
         P({{16, 1}, {24, 7}})},
        {"function capabilities",
         [](oxar_hw* h) {
             UINT16 size = 0;
             return oxar_aq_discover_capabilities(h, buffer.data(), 1024, &size, 0x000A, nullptr);
         },
         0x000A, 0x3200, 1024, P({})},
        {"MAC read", [](oxar_hw* h) { return oxar_aq_manage_mac_read(h, buffer.data(), 24, nullptr); }, 0x0107, 0x3000,
         24, P({})},
        {"MAC write",
         [&mac](oxar_hw* h) { return oxar_aq_manage_mac_write(h, buffer.data(), 16, mac, 0xC0FF, nullptr); }, 0x0108,
         0x3000, 16, P({{17, 0xC0}, {18, 0x1B}, {19, 0x00}, {20, 0xCC}, {21, 0xBB}, {22, 0xAA}, {23, 0x21}})},
        {"port parameters",
         [](oxar_hw* h) { return oxar_aq_set_port_parameters(h, 0x123, TRUE, FALSE, TRUE, nullptr); }, 0x0203, 0x2000,
         0, P({{16, 5}, {18, 0x23}, {19, 0x01}})},
        {"allocate resources",
         [](oxar_hw* h) {
             // Three 16-bit values make the 6 bytes of data the row expects.
             oxar_aqc_alloc_free_resource_data_elem e{7, 1, 0};
             return oxar_aq_alloc_free_resource(h, 1, &e, sizeof(e), 0x0208, nullptr);
         },
         0x0208, 0x3400, 6, P({{16, 1}})},
        {"add VSI", [](oxar_hw* h) { return oxar_aq_add_vsi(h, &vsi, nullptr); }, 0x0210, 0x3400, 128,
         P({{16, 5}, {17, 0x80}, {20, 3}, {22, 0x02}, {23, 0x01}})},
        {"update VSI", [](oxar_hw* h) { return oxar_aq_update_vsi(h, &vsi, nullptr); }, 0x0211, 0x3400, 128,
         P({{16, 5}, {17, 0x80}})},
        {"get VSI parameters", [](oxar_hw* h) { return oxar_aq_get_vsi_params(h, &vsi, nullptr); }, 0x0212, 0x3000, 128,
         P({{16, 5}, {17, 0x80}})},
        {"free VSI", [](oxar_hw* h) { return oxar_aq_free_vsi(h, &vsi, TRUE, nullptr); }, 0x0213, 0x2000, 128,
         P({{16, 5}, {17, 0x80}, {18, 1}})},
        {"set storm", [](oxar_hw* h) { return oxar_aq_set_storm_control(h, 0xFFFFFFFF, 0x12345, 0xA5); }, 0x0280,
         0x2000, 0, P({{16, 0xFF}, {17, 0xFF}, {18, 0x07}, {20, 0x45}, {21, 0x23}, {22, 0x01}, {24, 0xA5}})},
        {"switch rules", [](oxar_hw* h) { return oxar_aq_switch_rules(h, buffer.data(), 600, 0x02A1, nullptr); },
         0x02A1, 0x3200, 600, P({})},
        {"PHY abilities",
         [](oxar_hw* h) { return oxar_aq_get_phy_capabilities(h, 0, TRUE, TRUE, buffer.data(), nullptr); }, 0x0600,
         0x3200, 536, P({{18, 3}})},
        {"NVM read", [](oxar_hw* h) { return oxar_aq_read_nvm(h, 0, 0x123456, 0x200, buffer.data(), TRUE, nullptr); },
         0x0701, 0x3000, 0x200, P({{16, 1}, {18, 0x00}, {19, 0x02}, {20, 0x56}, {21, 0x34}, {22, 0x12}})},
        {"NVM erase", [](oxar_hw* h) { return oxar_aq_erase_nvm(h, 68, 0, 0xFFFF, TRUE, nullptr); }, 0x0702, 0x2000, 0,
         P({{16, 1}, {17, 68}, {18, 0xFF}, {19, 0xFF}})},
        {"NVM update",
         [](oxar_hw* h) { return oxar_aq_update_nvm(h, 68, 0x1000, 0x300, buffer.data(), FALSE, nullptr); }, 0x0703,
         0x3600, 0x300, P({{17, 68}, {19, 0x03}, {21, 0x10}})},
        {"add LAN transmit queues", [](oxar_hw* h) { return oxar_aq_add_lan_txq(h, 13, buffer.data(), nullptr); },
         0x0C20, 0x3200, 520, P({{16, 13}})},
        {"debug write",
         [](oxar_hw* h) { return oxar_aq_debug_write_register(h, 0xB8190, 0x1122334455667788ull, nullptr); }, 0xFF04,
         0x2000, 0,
         P({{20, 0x90},
            {21, 0x81},
            {22, 0x0B},
            {24, 0x44},
            {25, 0x33},
            {26, 0x22},
            {27, 0x11},
            {28, 0x88},
            {29, 0x77},
            {30, 0x66},
            {31, 0x55}})},
    };
    for (const WrapperCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure has to end the test here: if nothing was sent, back() would still be the
        // previous row's command and the checks below would compare the wrong one.
        ASSERT_EQ(c.call(hw), OXAR_SUCCESS);
        const sim::AdminCommand& sent = board->sent().back();
        EXPECT_EQ(sent.opcode(), c.opcode);
        EXPECT_EQ(sent.flags(), c.flags);
        EXPECT_EQ(sent.datalen(), c.datalen);
        // With a data length, bytes 24-31 can hold the buffer's address, which differs from run to
        // run, so only bytes 16-23 are compared. Rows without data compare all 16, which is how
        // the values in byte 24 of the resource rows get checked.
        const unsigned compared = c.datalen != 0 ? 8 : 16;
        for (unsigned i = 0; i < compared; ++i)
            EXPECT_EQ(sent.param8(i), c.params[i]) << "byte " << 16 + i;
        // The free VSI row has a data length of 128 but no buffer flag 0x1000, so the length alone
        // does not tell whether there is a buffer to measure.
        if (sent.has_buffer()) {
            EXPECT_EQ(sent.buffer.size(), c.datalen);
        }
    }

    // Answers unpacked.
    board->firmware().versions() = {
        .rom = 0x01020304, .build = 0xCAFE, .fw_major = 9, .fw_minor = 8, .api_major = 0, .api_minor = 11};
    ASSERT_EQ(oxar_aq_get_fw_version(hw, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(hw->fw_build, 0xCAFEu);
    EXPECT_EQ(hw->fw_maj_ver, 9u);
    EXPECT_EQ(hw->fw_min_ver, 8u);
    EXPECT_EQ(hw->api_min_ver, 11u);
    // The resource time-out, also when the firmware answers busy.
    board->firmware().lock().busy_requests = 1;
    board->firmware().lock().busy_left_ms = 1234;
    // The call fails, yet the time left is still stored: a caller needs it to know how long to
    // wait before asking again.
    EXPECT_EQ(oxar_aq_request_resource(hw, 1, 2, 0, &value, nullptr), OXAR_ERR_AQ_ERROR);
    EXPECT_EQ(value, 1234u);
    // Only one busy answer was set up, so the same call now gets the resource and value is
    // overwritten, from 1234 to 3000.
    EXPECT_EQ(oxar_aq_request_resource(hw, 1, 2, 0, &value, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(value, 3000u);
    // Three capability elements, the third unknown.
    board->firmware().function_capabilities() = {
        {.id = 0x41, .number = 64, .phys_id = 3}, {.id = 0x42, .number = 64}, {.id = 0x99, .number = 1}};
    // Cleared so that the counts checked below can come only from this answer and not from an
    // earlier discovery.
    hw->func_caps = {};
    UINT16 size = 0;
    ASSERT_EQ(oxar_aq_discover_capabilities(hw, buffer.data(), 1024, &size, 0x000A, nullptr), OXAR_SUCCESS);
    // Three elements of 32 bytes each: the unknown id 0x99 counts towards the size and does not
    // make the call fail.
    EXPECT_EQ(size, 96u);
    EXPECT_EQ(hw->func_caps.common_cap.num_rx_q, 64u);
    EXPECT_EQ(hw->func_caps.common_cap.rx_q_first_id, 3u);
    EXPECT_EQ(hw->func_caps.common_cap.num_tx_q, 64u);
    // An answer claiming more elements than its data holds is parsed as far
    // as the data goes.
    board->firmware().answer(0x000B, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        // 1000 elements would be 32000 bytes, far past the 1024-byte buffer. The 64 bytes of data
        // hold two elements: id 0x43 with number 77, and one of zeros.
        reply.set_param32(4, 1000);
        std::vector<uint8_t> data(64, 0);
        data[0] = 0x43;
        data[4] = 77;
        reply.set_datalen(64);
        reply.data = data;
    });
    ASSERT_EQ(oxar_aq_discover_capabilities(hw, buffer.data(), 1024, &size, 0x000B, nullptr), OXAR_SUCCESS);
    // Opcode 0x000B fills dev_caps, where 0x000A above filled func_caps; 0x000C is neither and is
    // refused.
    EXPECT_EQ(hw->dev_caps.common_cap.num_msix_vectors, 77u);
    EXPECT_EQ(oxar_aq_discover_capabilities(hw, buffer.data(), 1024, &size, 0x000C, nullptr), OXAR_ERR_PARAM);
    // The MAC addresses; a buffer too small for them is refused unsent.
    ASSERT_EQ(oxar_aq_manage_mac_read(hw, buffer.data(), 24, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(std::memcmp(hw->port_info.lan_addr, board->config().mac.data(), 6), 0);
    EXPECT_EQ(std::memcmp(hw->port_info.wol_addr, board->config().mac.data(), 6), 0);
    // Counted after the last successful command, so each of the three refusals below must leave it
    // as it is.
    const size_t sent_before = board->sent().size();
    EXPECT_EQ(oxar_aq_manage_mac_read(hw, buffer.data(), 23, nullptr), OXAR_ERR_PARAM);
    // 0x1000000 is the first offset that needs a 25th bit, while the descriptor carries the offset
    // in three bytes (20-22 in the NVM read row). Cut to 24 bits it would read offset 0 instead.
    EXPECT_EQ(oxar_aq_read_nvm(hw, 0, 0x1000000, 2, buffer.data(), TRUE, nullptr), OXAR_ERR_PARAM);
    EXPECT_EQ(oxar_aq_debug_read_register(hw, 0, nullptr, nullptr), OXAR_ERR_BAD_PTR);
    EXPECT_EQ(board->sent().size(), sent_before);
    // Register reads and the modify through the firmware; VSI counts.
    board->firmware().answer(0xFF03, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        // The high half of the 64-bit value comes first, in bytes 24-27, and the low half follows
        // in 28-31, the same order the debug write row sends.
        reply.set_param32(8, 0xAABBCCDD);
        reply.set_param32(12, 0x11223344);
    });
    ASSERT_EQ(oxar_aq_debug_read_register(hw, 0x1234, &value, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(value, 0xAABBCCDD11223344ull);
    board->firmware().answer(0xFF07,
                             [](const sim::AdminCommand&, sim::AdminReply& reply) { reply.set_param32(4, 0x5A5A); });
    ASSERT_EQ(oxar_aq_debug_modify_register(hw, 0x1234, 0xF0, 0x0F, &modified, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(modified, 0x5A5Au);
    // The modify carries the register address in the first parameter dword, unlike the debug
    // write, whose address starts at byte 20.
    EXPECT_EQ(board->sent().back().param32(0), 0x1234u);
    EXPECT_EQ(board->sent().back().param32(8), 0xF0u);
    board->firmware().answer(0x0210, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        // The answer's number has bit 0x8000 set too; it must be stripped before the number is
        // stored, so 0x8123 becomes 0x123.
        reply.set_param16(0, 0x8123);
        reply.set_param16(4, 3);
        reply.set_param16(6, 381);
    });
    vsi.alloc_from_pool = TRUE;
    ASSERT_EQ(oxar_aq_add_vsi(hw, &vsi, nullptr), OXAR_SUCCESS);
    EXPECT_EQ(board->sent().back().param16(0), 5u); // from the pool: no 0x8000
    EXPECT_EQ(vsi.vsi_num, 0x123u);
    EXPECT_EQ(vsi.vsis_allocd, 3u);
    EXPECT_EQ(vsi.vsis_unallocated, 381u);
    board->firmware().answer(0x0281, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        // The thresholds are 19 bits wide, so all ones reads back as 0x7FFFF; the set storm row
        // cuts 0xFFFFFFFF in the same way before sending.
        reply.set_param32(0, 0xFFFFFFFF);
        reply.set_param32(4, 0x100);
        reply.set_param32(8, 6);
    });
    UINT32 bcast = 0, mcast = 0, ctl = 0;
    ASSERT_EQ(oxar_aq_get_storm_control(hw, &bcast, &mcast, &ctl), OXAR_SUCCESS);
    EXPECT_EQ(bcast, 0x7FFFFu);
    EXPECT_EQ(mcast, 0x100u);
    EXPECT_EQ(ctl, 6u);
}

TEST(Module7Context, PackingReceiveQueueContexts) {
    // 57 one-bits of the base fill image bits 32-88 and nothing else.
    oxar_rlan_ctx ctx{};
    ctx.base = (1ull << 57) - 1;
    UINT8 image[32] = {};
    ASSERT_EQ(oxar_set_ctx(reinterpret_cast<const UINT8*>(&ctx), image, oxar_rlan_ctx_info), OXAR_SUCCESS);
    for (unsigned bit = 0; bit < 256; ++bit)
        EXPECT_EQ((image[bit / 8] >> (bit % 8)) & 1, bit >= 32 && bit <= 88 ? 1 : 0) << "bit " << bit;

    // Every field at its widest round-trips through the image.
    oxar_rlan_ctx full{};
    // Each value has to fit its field's packed width, as packing drops the bits beyond it and the
    // comparison below would then fail.
    full.head = 0x1FFF;
    full.cpuid = 0xAB;
    full.base = 0x0123456789ABCDEull & ((1ull << 57) - 1);
    full.qlen = 0x1555;
    full.dbuff = 0x55;
    full.hbuff = 0x15;
    full.dtype = 2;
    full.dsize = 1;
    full.crcstrip = 1;
    full.l2tsel = 1;
    full.hsplit_0 = 0xA;
    full.hsplit_1 = 3;
    full.dsi = 1;
    full.showiv = 1;
    full.rxmax = 0x3A5C;
    full.tphrdesc_ena = 1;
    // The one zero among set neighbours shows up a one-bit field packed a place too high or too
    // low.
    full.tphwdesc_ena = 0;
    full.tphdata_ena = 1;
    full.tphhead_ena = 1;
    full.adv_desc = 1;
    full.lrxqthresh = 5;
    std::memset(image, 0, sizeof(image));
    ASSERT_EQ(oxar_set_ctx(reinterpret_cast<const UINT8*>(&full), image, oxar_rlan_ctx_info), OXAR_SUCCESS);
    oxar_rlan_ctx back{};
    ASSERT_EQ(oxar_get_ctx(image, reinterpret_cast<UINT8*>(&back), oxar_rlan_ctx_info), OXAR_SUCCESS);
    unsigned rows = 0;
    // The table ends at the row of width 0. Comparing by each row's offset and size leaves out the
    // structure's padding, which the unpacking need not set.
    for (const oxar_ctx_ele* e = oxar_rlan_ctx_info; e->width != 0; ++e, ++rows)
        EXPECT_EQ(std::memcmp(reinterpret_cast<const UINT8*>(&full) + e->offset,
                              reinterpret_cast<const UINT8*>(&back) + e->offset, e->size_of),
                  0)
            << "row " << rows;
    // One row for each of the 21 fields set above. A field added to the table without a value here
    // would only compare zero with zero, and this count catches that.
    EXPECT_EQ(rows, 21u);
    // Bits beyond a field's width are not packed.
    oxar_rlan_ctx wide{};
    // qlen has the 13 bits 89-101, between base and dbuff, so three of these 16 one-bits must be
    // dropped. Byte 12 holds bits 96-103, and shifting it by 6 leaves bits 102 and 103.
    wide.qlen = 0xFFFF;
    std::memset(image, 0, sizeof(image));
    ASSERT_EQ(oxar_set_ctx(reinterpret_cast<const UINT8*>(&wide), image, oxar_rlan_ctx_info), OXAR_SUCCESS);
    EXPECT_EQ(image[12] >> 6, 0); // bit 102 onwards belongs to dbuff
    // A row of another size stops the packing.
    const oxar_ctx_ele bad[] = {{0, 3, 8, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(oxar_set_ctx(reinterpret_cast<const UINT8*>(&full), image, bad), OXAR_ERR_INVALID_SIZE);
}

TEST_F(Module7Test, ReceiveQueueContextRegisters) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, 0x00000001);
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    UINT8 image[32];
    for (unsigned i = 0; i < 32; ++i)
        image[i] = static_cast<UINT8>(i + 1);
    // Function 7 and queue 2047 are the highest accepted; 8 and 2048 are refused below.
    hw->bus.func = 7;
    ASSERT_EQ(oxar_copy_rxq_context_to_hw(hw, image, 2047), OXAR_SUCCESS);
    // 7 * 2048 + 2047 is 16383, so the context starts at 0x28FFFC. Its eight dwords follow 4 bytes
    // apart, the last at +28 with image bytes 29-32, low byte first.
    const uint32_t first = 0x280000 + 4 * (7 * 2048 + 2047);
    EXPECT_EQ(board->registers().get(first), 0x04030201u);
    EXPECT_EQ(board->registers().get(first + 28), 0x201F1E1Du);
    EXPECT_EQ(oxar_copy_rxq_context_to_hw(hw, image, 2048), OXAR_ERR_PARAM);
    EXPECT_EQ(oxar_copy_rxq_context_to_hw(hw, nullptr, 0), OXAR_ERR_BAD_PTR);
    ASSERT_EQ(oxar_clear_rxq_context(hw, 2047), OXAR_SUCCESS);
    EXPECT_EQ(board->registers().get(first + 28), 0u);
    hw->bus.func = 8;
    EXPECT_EQ(oxar_clear_rxq_context(hw, 0), OXAR_ERR_PARAM);
    // With function 0 the address depends on the queue alone: queue 2 starts at 0x280008.
    hw->bus.func = 0;
    oxar_rlan_ctx ctx{};
    ctx.qlen = 512;
    ASSERT_EQ(oxar_write_rxq_context(hw, &ctx, 2), OXAR_SUCCESS);
    EXPECT_EQ(board->registers().get(0x280000 + 4 * 2 + 8), 512u << 25);
}

} // namespace
} // namespace module7_test
