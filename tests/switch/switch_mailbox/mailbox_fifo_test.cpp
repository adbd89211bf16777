// The mailbox's FIFOs and CRC-16: the known answers, the header check, the
// message lengths from a TLV header word (lengths 4093-4095 among them),
// queueing with its refusals, and CRCs that wrap around the buffer.
#include <gtest/gtest.h>

#include <vector>

#include "plimsk_mbx.h"

namespace mailbox_fifo_test {

TEST(SwitchMailboxCrc, KnownAnswersAndTheHeaderCheck) {
    const UINT32 zero = 0x00000000u;
    EXPECT_EQ(plimsk_crc_16b(&zero, 0xFFFF, 2), 0x72F5);
    const UINT32 abc = 0x00636261u;
    EXPECT_EQ(plimsk_crc_16b(&abc, 0xFFFF, 2), 0x8DF6);
    // A header whose upper half holds the CRC of its lower half checks to
    // 0 over one half; any other upper half does not.
    for (UINT32 low : {0x0018u, 0x0A28u, 0x000Cu}) {
        const UINT32 header = low | static_cast<UINT32>(plimsk_crc_16b(&low, 0xFFFF, 1)) << 16;
        EXPECT_EQ(plimsk_crc_16b(&header, 0xFFFF, 1), 0) << std::hex << low;
        const UINT32 broken = header ^ 0x10000u;
        EXPECT_NE(plimsk_crc_16b(&broken, 0xFFFF, 1), 0) << std::hex << low;
    }
    // A seed carries a CRC on: two words at once equal one after the other.
    const UINT32 words[2] = {0x11223344u, 0x55667788u};
    EXPECT_EQ(plimsk_crc_16b(words, 0xFFFF, 4), plimsk_crc_16b(words + 1, plimsk_crc_16b(words, 0xFFFF, 2), 2));
}

TEST(SwitchMailboxFifo, MessageLengthsComeFromTheTlvLength) {
    struct Row {
        UINT32 length; // bytes, bits 20-31 of the first word
        UINT16 words;
    };
    for (const Row& row : {Row{0, 1}, Row{1, 2}, Row{4, 2}, Row{5, 3}, Row{508, 128}, Row{4092, 1024}, Row{4093, 1025},
                           Row{4095, 1025}}) {
        SCOPED_TRACE(row.length);
        EXPECT_EQ(plimsk_mbx_msg_len(row.length << 20 | 0xABCDEu), row.words);
    }
}

TEST(SwitchMailboxFifo, QueueingWrapsAndRefusesWhatDoesNotFit) {
    std::vector<UINT32> storage(8, 0);
    plimsk_mbx_fifo fifo;
    plimsk_fifo_init(&fifo, storage.data(), 8);
    EXPECT_TRUE(plimsk_fifo_empty(&fifo));
    EXPECT_EQ(plimsk_fifo_head_len(&fifo), 0);

    const UINT32 three[3] = {8u << 20 | 0x1, 0xA1, 0xA2}; // 8 bytes: three words
    const UINT32 two[2] = {4u << 20 | 0x2, 0xB1};
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, three), 0);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, two), 0);
    EXPECT_EQ(plimsk_fifo_used(&fifo), 5);
    EXPECT_EQ(plimsk_fifo_unused(&fifo), 3);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, three), 0);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, two), PLIMSK_ERR_MBX_FULL);
    const UINT32 huge[1] = {4095u << 20};
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, huge), PLIMSK_ERR_MBX_NO_SPACE);

    EXPECT_EQ(plimsk_fifo_head_drop(&fifo), 3);
    EXPECT_EQ(plimsk_fifo_head_len(&fifo), 2);
    EXPECT_EQ(plimsk_fifo_head_drop(&fifo), 2);
    EXPECT_EQ(plimsk_fifo_head_drop(&fifo), 3);
    EXPECT_TRUE(plimsk_fifo_empty(&fifo));
    // With head and tail at word 5, a two-word message and then a
    // three-word one that wraps from word 7 to words 0 and 1.
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, two), 0);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, three), 0);
    EXPECT_EQ(plimsk_fifo_head_drop(&fifo), 2);
    EXPECT_EQ(plimsk_fifo_head_drop(&fifo), 3);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, two), 0);
    EXPECT_EQ(plimsk_fifo_enqueue(&fifo, three), 0);
    EXPECT_EQ(storage[7], three[0]);
    EXPECT_EQ(storage[0], 0xA1u);
    EXPECT_EQ(storage[1], 0xA2u);
    EXPECT_EQ(plimsk_fifo_head_offset(&fifo, 0), 5);
    EXPECT_EQ(plimsk_fifo_tail_offset(&fifo, 0), 2);

    // A CRC across the wrap equals the CRC of the words in order.
    const UINT32 in_order[4] = {storage[6], storage[7], storage[0], storage[1]};
    EXPECT_EQ(plimsk_fifo_crc(&fifo, 6, 4, 0xFFFF), plimsk_crc_16b(in_order, 0xFFFF, 8));

    plimsk_fifo_drop_all(&fifo);
    EXPECT_TRUE(plimsk_fifo_empty(&fifo));
}

} // namespace mailbox_fifo_test
