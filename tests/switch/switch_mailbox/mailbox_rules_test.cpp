// The mailbox's rules that need no register: the index space of both
// window sizes, the checks of a PF-VF and a switch-manager header, the
// error header, the received-size check, the handler-table check and the
// set-up of each link.
#include <gtest/gtest.h>

#include <vector>

#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace mailbox_rules_test {

// The table checks only need a handler address that is not null. No test here delivers a message,
// so the body does nothing.
INT32 Handler(plimsk_hw*, UINT32**, plimsk_mbx_info*) { return 0; }

// Only the window length is set and the other fields start at zero. The index arithmetic and the
// header checks take the size of their index space from this length, so a test must choose it
// before it sets head and tail.
plimsk_mbx_info WithWindow(UINT16 len) {
    plimsk_mbx_info mbx{};
    mbx.mbmem_len = len;
    return mbx;
}

// Indexes run from 1 to 2 * len - 2, which is 14 for a window of 8 words and 1022 for 512, and 0
// is skipped: 14 + 1 gives 1, and 1 - 1 gives 14. Two indexes share each usable word, so a full
// window (distance 7) can be told from an empty one (distance 0).
TEST(SwitchMailboxRules, TheIndexSpace) {
    struct Row {
        UINT16 len, index, n;
        UINT16 sum, difference, word;
    };
    // In the third row 9 + 6 = 15 passes 14 and comes back to 1, and index 9 falls on word 9 - 7 =
    // 2, as word 0 is left out. In the last row 600 + 500 = 1100 loses 1022 and gives 78, and
    // index 600 falls on word 600 - 511 = 89.
    for (const Row& r : {Row{8, 14, 1, 1, 13, 7}, Row{8, 1, 1, 2, 14, 1}, Row{8, 9, 6, 1, 3, 2}, Row{8, 7, 0, 7, 7, 7},
                         Row{512, 1022, 1, 1, 1021, 511}, Row{512, 600, 500, 78, 100, 89}}) {
        SCOPED_TRACE(testing::Message() << r.len << ": " << r.index << " and " << r.n);
        plimsk_mbx_info mbx = WithWindow(r.len);
        // One index serves both ends because the tail and head functions must agree. They return
        // the new index without storing it, so the subtractions still start from r.index.
        mbx.tail = mbx.head = r.index;
        EXPECT_EQ(plimsk_mbx_tail_add(&mbx, r.n), r.sum);
        EXPECT_EQ(plimsk_mbx_head_add(&mbx, r.n), r.sum);
        EXPECT_EQ(plimsk_mbx_tail_sub(&mbx, r.n), r.difference);
        EXPECT_EQ(plimsk_mbx_head_sub(&mbx, r.n), r.difference);
        EXPECT_EQ(plimsk_mbx_index_word(&mbx, r.index), r.word);
        // The distance undoes the sum.
        EXPECT_EQ(plimsk_mbx_index_len(&mbx, r.index, r.sum), r.n);
    }
    plimsk_mbx_info mbx = WithWindow(8);
    // The order of the arguments matters: from 14 to 1 is one step across the wrap, from 1 to 14
    // is thirteen. Equal indexes are distance 0, not a whole lap.
    EXPECT_EQ(plimsk_mbx_index_len(&mbx, 14, 1), 1);
    EXPECT_EQ(plimsk_mbx_index_len(&mbx, 1, 14), 13);
    EXPECT_EQ(plimsk_mbx_index_len(&mbx, 5, 5), 0);
}

TEST(SwitchMailboxRules, PfVfHeaderChecks) {
    // This side: head 3, tail 5 with 2 words unacknowledged.
    plimsk_mbx_info mbx = WithWindow(8);
    mbx.head = 3;
    mbx.tail = 5;
    mbx.tail_len = 2;
    // The type is in bits 0-3, the tail in bits 4-7 and the head in bits 8-11; connect rows add
    // their size from bit 16. Both indexes are the other side's, so its head is held against this
    // side's tail and its tail against this side's head.
    auto data = [](UINT32 type, UINT32 tail, UINT32 head) { return type | tail << 4 | head << 8; };
    struct Row {
        const char* what;
        UINT32 hdr;
        INT32 status;
    };
    // The accepted connect sizes, 7 and 127, are one below a power of two; 6, 8 and 128 are not.
    // For data, head 4 leaves 5 - 4 = 1 word in flight, but head 2 would leave 3 where only 2 were
    // sent. Tail 10 brings 10 - 3 = 7 new words, all that the window holds beside word 0, and tail
    // 11 would bring 8.
    const Row rows[] = {
        {"a reserved bit", data(8, 3, 5) | 0x1000, -498},
        {"connect, 127 words", data(12, 0, 5) | 127u << 16, 0},
        {"connect, 7 words", data(12, 0, 5) | 7u << 16, 0},
        {"connect, 6 words", data(12, 0, 5) | 6u << 16, -501},
        {"connect, 8 words", data(12, 0, 5) | 8u << 16, -501},
        {"connect, 128 words", data(12, 0, 5) | 128u << 16, -501},
        {"connect with a tail", data(12, 2, 5) | 127u << 16, -507},
        {"connect, head 0", data(12, 0, 0) | 127u << 16, -506},
        {"error, head 15", data(14, 0, 15), -506},
        {"error with a tail", data(14, 1, 5), -507},
        {"data, all acknowledged", data(8, 3, 5), 0},
        {"data, one word left", data(8, 3, 4), 0},
        {"data, head behind the words in flight", data(8, 3, 2), -506},
        {"data, tail 0", data(8, 0, 5), -507},
        {"data, 7 new words", data(8, 10, 5), 0},
        {"data, 8 new words", data(8, 11, 5), -507},
        {"disconnect at this side's head", data(13, 3, 5), 0},
        {"disconnect elsewhere", data(13, 4, 5), -507},
        {"type 9", data(9, 3, 5), -503},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mbx.mbx_hdr = row.hdr;
        EXPECT_EQ(plimsk_mbx_validate_msg_hdr(&mbx), row.status);
    }

    // A failed check is answered by an error header carrying the code;
    // other codes leave the header alone.
    mbx.mbx_hdr = 0;
    // Cleared first, so that the 0x2 expected below can only come from building the error header.
    mbx.mbx_lock = 0;
    plimsk_mbx_create_error_msg(&mbx, -2);
    EXPECT_EQ(mbx.mbx_hdr, 0u);
    plimsk_mbx_create_error_msg(&mbx, -498);
    // Type 14, this side's head 3 and a tail of 0. The code is kept as its low 16 bits: 65536 -
    // 498 = 65038, which is 0xFE0E.
    EXPECT_EQ(mbx.mbx_hdr, 14u | 3u << 8 | 0xFE0Eu << 16);
    EXPECT_EQ(mbx.mbx_lock, 0x2u);
}

TEST(SwitchMailboxRules, SwitchManagerHeaderChecks) {
    // This side: head 100, tail 3 (just past the wrap) with 5 words
    // unacknowledged.
    plimsk_mbx_info mbx = WithWindow(512);
    mbx.head = 100;
    mbx.tail = 3;
    mbx.tail_len = 5;
    // The tail takes bits 0-11, the version bits 12-15 and the head the bits from 16 on.
    auto hdr = [](UINT32 tail, UINT32 version, UINT32 head) { return tail | version << 12 | head << 16; };
    struct Row {
        const char* what;
        UINT32 hdr;
        INT32 status;
    };
    // Indexes in this header run from 1 to 511, so a lap is 511 rather than 1022. Head 510 against
    // tail 3 leaves 3 + 511 - 510 = 4 words, within the 5 in flight; head 500 would leave 14. Tail
    // 99 against head 100 means 99 + 511 - 100 = 510 new words.
    const Row rows[] = {
        {"version 0, any fields", hdr(0, 0, 4000), 0},
        {"version 2", hdr(100, 2, 3), -504},
        {"head 0", hdr(100, 1, 0), -506},
        {"head 512", hdr(100, 1, 512), -506},
        {"tail 0", hdr(0, 1, 3), -507},
        {"tail 600", hdr(600, 1, 3), -507},
        {"all acknowledged", hdr(100, 1, 3), 0},
        {"the head before the wrap, one lap on", hdr(100, 1, 510), 0},
        {"the head further back than the words in flight", hdr(100, 1, 500), -506},
        {"510 new words", hdr(99, 1, 3), 0},
        {"a tail behind this side's head, one lap on", hdr(50, 1, 3), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mbx.mbx_hdr = row.hdr;
        EXPECT_EQ(plimsk_sm_mbx_validate_fifo_hdr(&mbx), row.status);
    }
}

TEST(SwitchMailboxRules, ReceivedWordsMustFitTheLargestMessage) {
    plimsk_mbx_info mbx = WithWindow(8);
    plimsk_fifo_init(&mbx.rx, mbx.buffer + PLIMSK_MBX_TX_BUFFER_SIZE, PLIMSK_MBX_RX_BUFFER_SIZE);
    mbx.max_size = 127;
    UINT32* rx = mbx.rx.buffer;
    struct Row {
        const char* what;
        std::vector<UINT32> headers; // message lengths in bytes, one after the other
        UINT16 words;
        INT32 status;
    };
    // Lengths are in bytes and exclude the header word: 504 bytes make 127 words, just max_size,
    // and 508 make 128. In the second row the messages take 3, 1 and 10 words, so 7 received words
    // end inside the third.
    const Row rows[] = {
        {"one message whole", {8}, 3, 0},
        {"two whole, a third begun", {8, 0, 36}, 7, 0},
        {"the largest message begun", {504}, 7, 0},
        {"one word too many", {508}, 7, -501},
        {"a length that would wrap", {4093}, 7, -501},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UINT16 at = 0;
        for (UINT32 len : row.headers) {
            // Only header words are written, each where the message before it ends. The FIFO's own
            // tail stays put; the received count is passed to the check instead.
            rx[at] = len << 20 | 0x10001u;
            at = static_cast<UINT16>(at + plimsk_mbx_msg_len(rx[at]));
        }
        EXPECT_EQ(plimsk_mbx_validate_msg_size(&mbx, row.words), row.status);
    }
}

TEST(SwitchMailboxRules, TheHandlerTableCheck) {
    // Ids must rise strictly and stay below 32, so 31 is the highest one accepted.
    const plimsk_tlv_attr good_attrs[] = {
        {0, PLIMSK_TLV_BOOL, 0}, {31, PLIMSK_TLV_BOOL, 0}, {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0}};
    const plimsk_tlv_attr wide_attrs[] = {{32, PLIMSK_TLV_BOOL, 0}, {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0}};
    const plimsk_tlv_attr unsorted_attrs[] = {
        {3, PLIMSK_TLV_BOOL, 0}, {3, PLIMSK_TLV_BOOL, 0}, {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0}};
    struct Row {
        const char* what;
        std::vector<plimsk_msg_data> table;
        INT32 status;
    };
    const Row rows[] = {
        {"good", {{1, good_attrs, Handler}, {2, nullptr, Handler}, {PLIMSK_TLV_TABLE_END, nullptr, Handler}}, 0},
        {"a missing handler", {{1, nullptr, nullptr}, {PLIMSK_TLV_TABLE_END, nullptr, Handler}}, -2},
        {"ids not increasing",
         {{2, nullptr, Handler}, {2, nullptr, Handler}, {PLIMSK_TLV_TABLE_END, nullptr, Handler}},
         -2},
        {"an attribute id of 32", {{1, wide_attrs, Handler}, {PLIMSK_TLV_TABLE_END, nullptr, Handler}}, -2},
        {"attribute ids not increasing", {{1, unsorted_attrs, Handler}, {PLIMSK_TLV_TABLE_END, nullptr, Handler}}, -2},
        {"an end without a handler", {{1, nullptr, Handler}, {PLIMSK_TLV_TABLE_END, nullptr, nullptr}}, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(plimsk_mbx_validate_handlers(row.table.data()), row.status);
    }
    // Having no table at all is accepted, unlike a malformed one.
    EXPECT_EQ(plimsk_mbx_validate_handlers(nullptr), 0);
}

TEST(SwitchMailboxRules, SetUpOfEachLink) {
    const plimsk_msg_data table[] = {{PLIMSK_TLV_TABLE_END, nullptr, Handler}};
    const plimsk_msg_data broken[] = {{PLIMSK_TLV_TABLE_END, nullptr, nullptr}};
    plimsk_hw hw{};
    plimsk_mbx_info mbx{};

    // A PF's mailbox for VF 5, a VF's to its PF, the switch manager's.
    hw.mac.type = plimsk_mac_pf;
    ASSERT_EQ(plimsk_pfvf_mbx_init(&hw, &mbx, table, 5), 0);
    // The registers follow from the VF number: 0x18800 + 5, and 16 words of window memory per VF,
    // 0x18000 + 5 * 16 = 0x18050.
    EXPECT_EQ(mbx.mbx_reg, 0x18805u);
    EXPECT_EQ(mbx.mbmem_reg, 0x18050u);
    EXPECT_EQ(mbx.mbmem_len, 8u);
    EXPECT_EQ(mbx.head, 1u);
    EXPECT_EQ(mbx.tail, 1u);
    EXPECT_EQ(mbx.local, 0xFFFFu);
    EXPECT_EQ(mbx.remote, 0xFFFFu);
    EXPECT_EQ(mbx.max_size, 127u);
    EXPECT_EQ(mbx.usec_delay, 500u);
    EXPECT_EQ(mbx.timeout, 0u);
    EXPECT_EQ(mbx.tx.size, 512u);
    EXPECT_EQ(mbx.rx.size, 128u);
    // Both FIFOs share one buffer, with the receive part right behind the 512 transmit words. Its
    // 128 words are one more than max_size.
    EXPECT_EQ(mbx.rx.buffer, mbx.buffer + 512);
    EXPECT_EQ(mbx.ops.process, plimsk_mbx_process);
    EXPECT_EQ(mbx.msg_data, table);
    EXPECT_EQ(plimsk_pfvf_mbx_init(&hw, &mbx, table, 64), -511);
    hw.mac.type = plimsk_mac_vf;
    ASSERT_EQ(plimsk_pfvf_mbx_init(&hw, &mbx, table, 0), 0);
    EXPECT_EQ(mbx.mbx_reg, 0x10u);
    EXPECT_EQ(mbx.mbmem_reg, 0x28u);
    hw.mac.type = plimsk_mac_unknown;
    EXPECT_EQ(plimsk_pfvf_mbx_init(&hw, &mbx, table, 0), -511);
    plimsk_mbx_info sm{};
    // The type is still unknown here, so this set-up does not depend on it, unlike the one above.
    ASSERT_EQ(plimsk_sm_mbx_init(&hw, &sm, table), 0);
    EXPECT_EQ(sm.mbx_reg, 0x18842u);
    EXPECT_EQ(sm.mbmem_reg, 0x18600u);
    EXPECT_EQ(sm.mbmem_len, 512u);
    EXPECT_EQ(sm.ops.process, plimsk_sm_mbx_process);
    EXPECT_EQ(sm.ops.connect, plimsk_sm_mbx_connect);

    // A malformed table leaves the mailbox closed, without operations.
    plimsk_mbx_info refused{};
    EXPECT_EQ(plimsk_sm_mbx_init(&hw, &refused, broken), -2);
    EXPECT_EQ(refused.state, PLIMSK_STATE_CLOSED);
    EXPECT_EQ(refused.ops.process, nullptr);
    EXPECT_EQ(refused.rx.buffer, nullptr);
    // A refused registration must keep the table already in place.
    EXPECT_EQ(sm.ops.register_handlers(&sm, broken), -2);
    EXPECT_EQ(sm.msg_data, table);

    // Closed: nothing queues, nothing is read, nothing is ready.
    const UINT32 msg[1] = {0x10001u};
    EXPECT_EQ(sm.ops.enqueue_tx(&hw, &sm, msg), -511);
    EXPECT_EQ(sm.ops.process(&hw, &sm), 0);
    EXPECT_FALSE(sm.ops.tx_ready(&sm, 1));
    EXPECT_TRUE(sm.ops.tx_complete(&sm));
    EXPECT_FALSE(sm.ops.rx_ready(&sm));
    // The refused enqueue and the failed tx_ready must not count as busy.
    EXPECT_EQ(sm.tx_busy, 0u);
}

} // namespace mailbox_rules_test
