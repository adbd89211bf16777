// The mailboxes' TLV messages: the builders with their lengths and
// refusals (the 4095-byte limit among them), the readers, the attribute
// check by kind, the parse and dispatch (unknown attributes and ids, an
// attribute that claims more than its message holds), and the self-test
// message answered through a mailbox's enqueue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plimsk_tlv.h"

namespace tlv_test {

constexpr UINT32 kFlag = PLIMSK_TLV_MSG_FLAG;
UINT32 Len(UINT32 header) { return header >> 20; }

// What a mailbox's enqueue was handed, the words of each message.
std::vector<std::vector<UINT32>> g_sent;
INT32 CaptureEnqueue(plimsk_hw*, plimsk_mbx_info*, const UINT32* msg) {
    g_sent.emplace_back(msg, msg + 1 + (Len(msg[0]) + 3) / 4);
    return 0;
}

// A handler that keeps the attributes it was handed.
UINT32* g_seen[PLIMSK_TLV_RESULTS];
int g_calls = 0;
INT32 Keep(plimsk_hw*, UINT32** results, plimsk_mbx_info*) {
    std::memcpy(g_seen, results, sizeof(g_seen));
    ++g_calls;
    return 5;
}

TEST(SwitchTlv, BuildersGrowTheMessageByWholeWords) {
    UINT32 msg[32] = {};
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 0x12345), 0);
    EXPECT_EQ(msg[0], 0x00012345u);

    struct Row {
        INT64 value;
        UINT32 len;
        INT32 status;
        UINT32 grows;
        UINT32 low, high; // the payload words
    };
    const Row rows[] = {
        {0x1FF, 1, 0, 8, 0xFF, 0},     {0x12345, 2, 0, 8, 0x2345, 0},
        {-2, 4, 0, 8, 0xFFFFFFFEu, 0}, {0x1122334455667788, 8, 0, 12, 0x55667788u, 0x11223344u},
        {1, 3, -2, 0, 0, 0},           {1, 0, -2, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.len);
        ASSERT_EQ(plimsk_tlv_msg_init(msg, 1), 0);
        EXPECT_EQ(plimsk_tlv_attr_put_value(msg, 7, row.value, row.len), row.status);
        EXPECT_EQ(Len(msg[0]), row.grows);
        if (row.status != 0)
            continue;
        EXPECT_EQ(msg[1], 7u | row.len << 20);
        EXPECT_EQ(msg[2], row.low);
        if (row.len == 8) {
            EXPECT_EQ(msg[3], row.high);
        }
    }

    // A flag is a bare header; an address and VLAN declares 6 bytes and
    // takes 12; a string takes its bytes with the terminating zero.
    const UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 1), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_bool(msg, 1), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_mac_vlan(msg, 2, mac, 0x800A), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_null_string(msg, 3, "ab"), 0);
    EXPECT_EQ(Len(msg[0]), 4u + 12u + 8u);
    EXPECT_EQ(msg[1], 1u);
    EXPECT_EQ(msg[2], 2u | 6u << 20);
    EXPECT_EQ(msg[3], 0x33221102u);
    EXPECT_EQ(msg[4], 0x800A5544u);
    EXPECT_EQ(msg[5], 3u | 3u << 20);
    EXPECT_EQ(msg[6], 0x00006261u);
    UINT8 back[6] = {};
    UINT16 vlan = 0;
    ASSERT_EQ(plimsk_tlv_attr_get_mac_vlan(&msg[2], back, &vlan), 0);
    EXPECT_EQ(std::memcmp(back, mac, 6), 0);
    EXPECT_EQ(vlan, 0x800A);

    // Refusals leave the message as it was.
    const UINT32 before = msg[0];
    const UINT32 words[2] = {1, 2};
    EXPECT_EQ(plimsk_tlv_attr_put_le_struct(msg, 4, words, 6), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_le_struct(msg, 4, words, 0), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_mac_vlan(msg, 4, nullptr, 0), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_null_string(msg, 4, nullptr), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_bool(nullptr, 4), -2);
    EXPECT_EQ(plimsk_tlv_msg_init(nullptr, 4), -2);
    EXPECT_EQ(msg[0], before);
    ASSERT_EQ(plimsk_tlv_attr_put_le_struct(msg, 4, words, 8), 0);
    EXPECT_EQ(Len(msg[0]), Len(before) + 12u);
}

TEST(SwitchTlv, NestedAttributesAndTheLengthLimit) {
    UINT32 msg[1100] = {};
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 9), 0);
    // An empty nested attribute is left out; a filled one counts whole.
    ASSERT_NE(plimsk_tlv_attr_nest_start(msg, 12), nullptr);
    ASSERT_EQ(plimsk_tlv_attr_nest_stop(msg), 0);
    EXPECT_EQ(msg[0], 9u | kFlag);
    UINT32* nest = plimsk_tlv_attr_nest_start(msg, 12);
    ASSERT_EQ(nest, &msg[1]);
    ASSERT_EQ(plimsk_tlv_attr_put_value(nest, 5, 0x42, 4), 0);
    EXPECT_EQ(msg[0], 9u | kFlag) << "the outer length waits for the stop";
    ASSERT_EQ(plimsk_tlv_attr_nest_stop(msg), 0);
    EXPECT_EQ(Len(msg[0]), 12u);
    EXPECT_EQ(msg[1], 12u | 8u << 20);

    // The length field holds 4095 bytes: a builder that would pass it
    // refuses and the message stays as it was, whatever the kind.
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 9), 0);
    while (plimsk_tlv_attr_put_value(msg, 1, 1, 4) == 0) {
    }
    const UINT32 full = msg[0];
    EXPECT_EQ(Len(full), 8u * (4095u / 8u));
    EXPECT_EQ(plimsk_tlv_attr_put_value(msg, 1, 1, 8), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_mac_vlan(msg, 1, reinterpret_cast<const UINT8*>("abcdef"), 0), -2);
    EXPECT_EQ(plimsk_tlv_attr_put_null_string(msg, 1, "a long enough string"), -2);
    EXPECT_EQ(msg[0], full);
    ASSERT_EQ(plimsk_tlv_attr_put_bool(msg, 1), 0) << "4 bytes still fit";
    EXPECT_EQ(Len(msg[0]), 4092u);
    EXPECT_EQ(plimsk_tlv_attr_put_bool(msg, 1), -2);
    // A nested attribute grown to the limit on its own does not fit into a
    // message that already holds something.
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 9), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_bool(msg, 1), 0);
    nest = plimsk_tlv_attr_nest_start(msg, 12);
    while (plimsk_tlv_attr_put_value(nest, 1, 1, 4) == 0) {
    }
    EXPECT_EQ(plimsk_tlv_attr_nest_stop(msg), -2);
    EXPECT_EQ(Len(msg[0]), 4u);
}

TEST(SwitchTlv, ReadersCheckTheLengthAskedFor) {
    UINT32 msg[16] = {};
    ASSERT_EQ(plimsk_tlv_msg_init(msg, 1), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_value(msg, 1, 0x1234, 2), 0);
    ASSERT_EQ(plimsk_tlv_attr_put_value(msg, 2, 0x0102030405060708, 8), 0);
    const UINT32 words[2] = {0xA, 0xB};
    ASSERT_EQ(plimsk_tlv_attr_put_le_struct(msg, 3, words, 8), 0);
    UINT16 v16 = 0;
    UINT32 v32 = 0;
    UINT64 v64 = 0;
    EXPECT_EQ(plimsk_tlv_attr_get_value(&msg[1], &v16, 2), 0);
    EXPECT_EQ(v16, 0x1234);
    EXPECT_EQ(plimsk_tlv_attr_get_value(&msg[1], &v32, 4), -2);
    EXPECT_EQ(plimsk_tlv_attr_get_value(&msg[3], &v64, 8), 0);
    EXPECT_EQ(v64, 0x0102030405060708ull);
    UINT32 out[2] = {};
    EXPECT_EQ(plimsk_tlv_attr_get_le_struct(&msg[6], out, 4), -2);
    EXPECT_EQ(plimsk_tlv_attr_get_le_struct(&msg[6], out, 8), 0);
    EXPECT_EQ(out[1], 0xBu);
    EXPECT_EQ(plimsk_tlv_attr_get_value(nullptr, &v16, 2), -2);
    EXPECT_EQ(plimsk_tlv_attr_get_null_string(&msg[1], nullptr), -2);
}

TEST(SwitchTlv, AttributesAreCheckedByTheirKind) {
    const plimsk_tlv_attr table[] = {
        {1, PLIMSK_TLV_NULL_STRING, 4}, {2, PLIMSK_TLV_MAC_ADDR, 6},
        {3, PLIMSK_TLV_BOOL, 0},        {4, PLIMSK_TLV_UNSIGNED, 2},
        {5, PLIMSK_TLV_LE_STRUCT, 8},   {6, PLIMSK_TLV_NESTED, 0},
        {8, PLIMSK_TLV_MAX_TYPE, 0},    {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0},
    };
    struct Row {
        UINT32 header;
        UINT32 payload;
        INT32 status;
    };
    const Row rows[] = {
        {1 | 3u << 20, 0x00006261, 0},  // "ab" and its zero
        {1 | 2u << 20, 0x00006261, -2}, // no terminating zero
        {1 | 5u << 20, 0x64636261, -2}, // above the descriptor's 4
        {1 | 0u << 20, 0, -2},          // empty
        {2 | 6u << 20, 0, 0},
        {2 | 8u << 20, 0, -2},
        {3, 0, 0},
        {3 | 4u << 20, 0, -2},
        {4 | 2u << 20, 0, 0},
        {4 | 4u << 20, 0, -2},
        {5 | 8u << 20, 0, 0},
        {5 | 4u << 20, 0, -2},
        {6 | 8u << 20, 0, 0},
        {6 | 6u << 20, 0, -2},
        {7 | 4u << 20, 0, PLIMSK_NOT_IMPLEMENTED}, // not in the table
        {8, 0, -2},                                // a kind beyond the last
        {3 | kFlag, 0, -2},                        // a message header
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.header);
        const UINT32 attr[3] = {row.header, row.payload, 0};
        EXPECT_EQ(plimsk_tlv_attr_validate(attr, table), row.status);
    }
}

TEST(SwitchTlv, ParseAndDispatch) {
    const plimsk_tlv_attr attrs[] = {{1, PLIMSK_TLV_UNSIGNED, 4},
                                     {3, PLIMSK_TLV_BOOL, 0},
                                     {4, PLIMSK_TLV_NULL_STRING, 80},
                                     {PLIMSK_TLV_TABLE_END, PLIMSK_TLV_MAX_TYPE, 0}};
    const plimsk_msg_data table[] = {
        {0x100, attrs, Keep}, {0x200, attrs, Keep}, {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error}};

    // Attribute 2 is not in the table: skipped, the others found.
    UINT32 msg[16] = {0x100 | kFlag | 20u << 20, 1 | 4u << 20, 0x55, 2 | 4u << 20, 0x66, 3};
    g_calls = 0;
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, msg, nullptr, table), 5);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen[1], &msg[1]);
    EXPECT_EQ(g_seen[2], nullptr);
    EXPECT_EQ(g_seen[3], &msg[5]);

    // An id of 32 or more ends the parse; the handler still runs with what
    // came before it.
    UINT32 wide[8] = {0x200 | kFlag | 20u << 20, 1 | 4u << 20, 0x55, 40 | 4u << 20, 0, 3};
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, wide, nullptr, table), 5);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_seen[1], &wide[1]);
    EXPECT_EQ(g_seen[3], nullptr);

    // Malformed: no handler runs. Each message sits in a buffer of its own
    // words, so a look past them is caught; a string claiming 80 bytes
    // in a message of 8 is refused before its last byte is read.
    struct Bad {
        const char* what;
        std::vector<UINT32> words;
    };
    const Bad bad[] = {
        {"an attribute longer than its message", {0x100 | kFlag | 8u << 20, 4 | 80u << 20, 0x6261}},
        {"the last attribute past the end", {0x100 | kFlag | 6u << 20, 1 | 4u << 20, 0x55}},
        {"a wrong length", {0x100 | kFlag | 8u << 20, 1 | 2u << 20, 0x55}},
        {"no message flag", {0x100 | 8u << 20, 1 | 4u << 20, 0x55}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        std::vector<UINT32> words = b.words;
        EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, words.data(), nullptr, table), -2);
    }
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, msg, nullptr, nullptr), -2);

    // An id between two of the table's goes to its last entry, which takes
    // the message whole.
    UINT32 unknown[2] = {0x150 | kFlag | 4u << 20, 3};
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, unknown, nullptr, table), PLIMSK_NOT_IMPLEMENTED);
    const plimsk_msg_data keep_all[] = {{0x100, attrs, Keep}, {PLIMSK_TLV_TABLE_END, nullptr, Keep}};
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, unknown, nullptr, keep_all), 5);
    EXPECT_EQ(g_seen[0], unknown);
}

TEST(SwitchTlv, SelfTestMessages) {
    plimsk_mbx_info mbx{};
    mbx.ops.enqueue_tx = CaptureEnqueue;
    const plimsk_msg_data table[] = {{0, plimsk_tlv_msg_test_attr, plimsk_tlv_msg_test},
                                     {PLIMSK_TLV_TABLE_END, nullptr, plimsk_tlv_msg_error}};

    // 0x2FFE: attributes 1-11 and a nested 12 holding attribute 1; 0x1FFE
    // selects nothing to nest, so it is 0xFFE's message.
    UINT32 msg[64] = {}, plain[64] = {};
    ASSERT_EQ(plimsk_tlv_msg_test_create(msg, 0x2FFE), 0);
    ASSERT_EQ(plimsk_tlv_msg_test_create(plain, 0x1FFE), 0);
    UINT32 reference[64] = {};
    ASSERT_EQ(plimsk_tlv_msg_test_create(reference, 0xFFE), 0);
    EXPECT_EQ(plain[0], reference[0]);
    EXPECT_EQ(Len(msg[0]), Len(plain[0]) + 4u + 12u);

    struct Case {
        const char* what;
        UINT32* msg;
        int corrupt_word; // -1: none
        INT32 result;
    };
    UINT32 changed[64], changed_nested[64];
    std::memcpy(changed, msg, sizeof(changed));
    std::memcpy(changed_nested, msg, sizeof(changed_nested));
    // Attribute 3's payload is word 8 (after the string's three words and
    // the address's three); the nested string's first payload word is the
    // message's last but one.
    const int nested_string = static_cast<int>(1 + Len(msg[0]) / 4) - 2;
    const Case cases[] = {
        {"the patterns", msg, -1, 0},
        {"attribute 3 changed", changed, 8, -9},
        {"the nested string changed", changed_nested, nested_string, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.corrupt_word >= 0)
            c.msg[c.corrupt_word] ^= 0x1;
        g_sent.clear();
        EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, c.msg, &mbx, table), 0);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0], (std::vector<UINT32>{kFlag | 8u << 20, 13u | 4u << 20, static_cast<UINT32>(c.result)}));
    }

    // The answer carries the peer's result into the mailbox; no reply.
    UINT32 answer[3] = {kFlag | 8u << 20, 13u | 4u << 20, static_cast<UINT32>(-9)};
    g_sent.clear();
    EXPECT_EQ(plimsk_tlv_msg_parse(nullptr, answer, &mbx, table), 0);
    EXPECT_EQ(mbx.test_result, -9);
    EXPECT_TRUE(g_sent.empty());
}

} // namespace tlv_test
