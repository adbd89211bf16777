// The second generation's flow director: both hashes (values worked from
// the key iteration), the mask programming's cases, the filter commands and
// the table re-initialisation.
#include <cstring>
#include <random>

#include "generation_fixture.h"
#include "module3/chip/quorin_fdir.h"

namespace quorin_test {
namespace {

// A record field in network byte order.
UINT16 Net16(UINT16 value) {
    // The high byte is stored first whatever the host's byte order, so Net16(80) lies in memory as
    // 00 50 and reads back as 0x5000 on a little-endian machine.
    const UINT8 b[2] = {static_cast<UINT8>(value >> 8), static_cast<UINT8>(value)};
    UINT16 stored = 0;
    std::memcpy(&stored, b, 2);
    return stored;
}
// The arguments lie in memory in the order given, so on a little-endian machine Ip(10, 0, 0, 1)
// has the value 0x0100000A. Expected values below are built with the same helper and so hold for
// either byte order.
UINT32 Ip(UINT8 a, UINT8 b, UINT8 c, UINT8 d) {
    const UINT8 bytes[4] = {a, b, c, d};
    UINT32 stored = 0;
    std::memcpy(&stored, bytes, 4);
    return stored;
}
// The arguments are the word's bytes in memory order. In the flow words of these tests, byte 0 is
// the pool, byte 1 the flow type, and bytes 2 and 3 the VLAN.
quorin_atr_hash_dword Word(UINT8 b0, UINT8 b1, UINT8 b2, UINT8 b3) {
    quorin_atr_hash_dword word{};
    word.dword = Ip(b0, b1, b2, b3);
    return word;
}

TEST(QuorinFdirHash, SignatureHashOfKnownWords) {
    EXPECT_EQ(QUORIN_ATR_COMMON_HASH_KEY, 0x150D1400u);
    // With no bit set in either word the hash is 0, so no constant is mixed in.
    EXPECT_EQ(quorin_atr_compute_sig_hash_halbrine(Word(0, 0, 0, 0), Word(0, 0, 0, 0)), 0u);
    // Worked from the key iteration: a TCP flow word against two common words.
    EXPECT_EQ(quorin_atr_compute_sig_hash_halbrine(Word(0, 1, 0, 0), Word(0x12, 0x34, 0x56, 0x78)), 0x5EB60B53u);
    // Type 0x11 is the TCP type 1 with 0x10 added, so this pair changes the flow word as well as
    // the common word.
    EXPECT_EQ(quorin_atr_compute_sig_hash_halbrine(Word(0, 0x11, 0, 0), Word(0xC0, 0xA8, 0x01, 0x02)), 0x5DB21658u);
    // No input sets bit 15 or bit 31.
    std::mt19937 random(1);
    // The generator has a fixed seed, so a failing input comes up again at the same step on the
    // next run.
    for (int i = 0; i < 2000; ++i) {
        quorin_atr_hash_dword input{};
        quorin_atr_hash_dword common{};
        input.dword = random();
        common.dword = random();
        // The result is two 15-bit halves. In 0x5EB60B53 above, for example, they are 0x5EB6 and
        // 0x0B53, both below 0x8000.
        EXPECT_EQ(quorin_atr_compute_sig_hash_halbrine(input, common) & 0x80008000u, 0u);
    }
}

// The hash routine works in place: it ANDs the record with the mask and then leaves the result in
// the record's own bkt_hash. A caller that still needs the unmasked record must keep a copy.
TEST(QuorinFdirHash, PerfectHashMasksTheInputAndStoresThirteenBits) {
    quorin_atr_input input{};
    input.formatted.flow_type = QUORIN_ATR_FLOW_TYPE_TCPV4;
    input.formatted.vm_pool = 0x55;
    input.formatted.dst_ip[0] = Ip(10, 0, 0, 1);
    input.formatted.src_ip[0] = Ip(192, 168, 1, 1);
    input.formatted.src_ip[1] = 0xDEADBEEF;
    input.formatted.src_port = Net16(80);
    input.formatted.dst_port = Net16(1024);
    quorin_atr_input mask{};
    // All fields start as compared and three are then cleared. The pool 0x55 and the address word
    // 0xDEADBEEF in the input must therefore vanish before they can reach the hash.
    std::memset(&mask, 0xFF, sizeof mask);
    mask.formatted.vm_pool = 0;
    mask.formatted.src_ip[1] = 0;
    mask.formatted.bkt_hash = 0;
    quorin_atr_compute_perfect_hash_halbrine(&input, &mask);
    EXPECT_EQ(input.formatted.vm_pool, 0);
    EXPECT_EQ(input.formatted.src_ip[1], 0u);
    EXPECT_EQ(input.formatted.bkt_hash, 0x104); // worked from the key iteration

    std::mt19937 random(2);
    for (int i = 0; i < 500; ++i) {
        quorin_atr_input any{};
        quorin_atr_input any_mask{};
        for (UINT32 w = 0; w < 14; ++w) {
            any.dword_stream[w] = random();
            any_mask.dword_stream[w] = random();
        }
        // The copy is needed because the call overwrites the record that the loop below compares
        // against.
        const quorin_atr_input before = any;
        quorin_atr_compute_perfect_hash_halbrine(&any, &any_mask);
        // The loop stops before word 13, since the stored hash replaces part of what masking alone
        // would leave there.
        for (UINT32 w = 0; w < 13; ++w)
            EXPECT_EQ(any.dword_stream[w], before.dword_stream[w] & any_mask.dword_stream[w]);
        EXPECT_LE(any.formatted.bkt_hash, 0x1FFF);
    }
}

TEST(QuorinFdirHash, TcpPortMaskIsBitReversedPerHalf) {
    quorin_atr_input mask{};
    mask.formatted.src_port = Net16(0x0001);
    mask.formatted.dst_port = Net16(0x00F0);
    // Each port is brought to host order and its 16 bits are reversed: 0x0001 becomes 0x8000 and
    // 0x00F0 becomes 0x0F00. The destination port takes the upper half, which gives 0x0F008000.
    EXPECT_EQ(quorin_get_fdirtcpm_halbrine(&mask), 0x0F008000u);
}

// Each test starts with a fresh board and an initialised hw. The board must exist before
// InitSharedCode runs, and a fatal failure in SetUp keeps the test body from running.
class QuorinFdirTest : public QuorinGenerationTest {
  protected:
    void SetUp() override {
        QuorinGenerationTest::SetUp();
        MakeBoard();
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    UINT32 Reg(UINT32 offset) { return board->registers().get(offset); }

    // A mask that compares everything.
    static quorin_atr_input FullMask() {
        // Addresses, ports and tunnel fields stay zero here. A test that wants them in the mask
        // sets them itself, as PerfectFilterCommands does.
        quorin_atr_input mask{};
        mask.formatted.vm_pool = 0x7F;
        mask.formatted.flow_type = QUORIN_ATR_L4TYPE_MASK;
        // 0xEFFF is every VLAN bit except bit 12. That bit does not decide the outcome: the cases
        // below with 0xF000 and 0x1FFF have it set and are still accepted.
        mask.formatted.vlan_id = Net16(0xEFFF);
        mask.formatted.flex_bytes = 0xFFFF;
        return mask;
    }
};

TEST_F(QuorinFdirTest, MaskCases) {
    // One change to the full mask and what must come of it. A refused row gives 0 as its
    // field_mask, which is not looked at, and an accepted row has no text.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // convert to it.
        void (*change)(quorin_atr_input&);
        INT32 status;
        UINT32 field_mask; // the value of 0xEE70 when accepted
        const char* text;  // the message when refused
    };
    // Every accepted value has 0x20 set, and each field left out adds its own bit: 0x1 and 0x2 for
    // the two VLAN parts, 0x4 for the pool, 0x8 for the layer-4 type, 0x10 for the flexible bytes.
    // Comparing nothing adds them all, 0x20 + 0x1F = 0x3F.
    const Case cases[] = {
        {"everything compared", [](quorin_atr_input&) {}, 0, 0x20, nullptr},
        {"nothing compared", [](quorin_atr_input& m) { m = quorin_atr_input{}; }, 0, 0x3F, nullptr},
        {"VLAN identifier only", [](quorin_atr_input& m) { m.formatted.vlan_id = Net16(0xF000); }, 0, 0x21, nullptr},
        {"VLAN priority only", [](quorin_atr_input& m) { m.formatted.vlan_id = Net16(0x1FFF); }, 0, 0x22, nullptr},
        {"no VLAN", [](quorin_atr_input& m) { m.formatted.vlan_id = 0; }, 0, 0x23, nullptr},
        {"no pool", [](quorin_atr_input& m) { m.formatted.vm_pool = 0; }, 0, 0x24, nullptr},
        {"no flexible bytes", [](quorin_atr_input& m) { m.formatted.flex_bytes = 0; }, 0, 0x30, nullptr},
        {"no layer-4 type", [](quorin_atr_input& m) { m.formatted.flow_type = 0; }, 0, 0x28, nullptr},
        {"a VLAN mask of 0x0F00", [](quorin_atr_input& m) { m.formatted.vlan_id = Net16(0x0F00); }, QUORIN_ERR_CONFIG,
         0, "Error on VLAN mask"},
        {"a partial pool", [](quorin_atr_input& m) { m.formatted.vm_pool = 0x12; }, QUORIN_ERR_CONFIG, 0,
         "Error on vm pool mask"},
        {"a layer-4 type of 1", [](quorin_atr_input& m) { m.formatted.flow_type = 1; }, QUORIN_ERR_CONFIG, 0,
         "Error on flow type mask"},
        {"ports without a layer-4 type",
         [](quorin_atr_input& m) {
             // Clearing the type alone is accepted with 0x28 in an earlier row, so it is the port
             // mask beside it that causes the refusal.
             m.formatted.flow_type = 0;
             m.formatted.dst_port = 0xFFFF;
         },
         QUORIN_ERR_CONFIG, 0, "Error on src/dst port mask"},
        {"partial flexible bytes", [](quorin_atr_input& m) { m.formatted.flex_bytes = 0x00FF; }, QUORIN_ERR_CONFIG, 0,
         "Error on flexible byte mask"},
    };
    WatchMessages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new full mask for each row keeps one row's change from reaching the next.
        quorin_atr_input mask = FullMask();
        c.change(mask);
        // The marker 0xDEAD shows whether the register was written: a refused mask must leave it
        // as it was.
        board->registers().set(QUORIN_FDIRM, 0xDEAD);
        EXPECT_EQ(quorin_fdir_set_input_mask_halbrine(&hw, &mask, FALSE), c.status);
        const UINT32 expected = c.status == QUORIN_SUCCESS ? c.field_mask : 0xDEADu;
        EXPECT_EQ(Reg(QUORIN_FDIRM), expected);
        if (c.text != nullptr) {
            EXPECT_TRUE(Printed(std::string("quorin_fdir_set_input_mask_halbrine:  ") + c.text));
        }
    }

    // The companion masks: complements of the address and bit-reversed
    // port masks.
    quorin_atr_input mask = FullMask();
    mask.formatted.src_ip[0] = 0x0000FFFF;
    mask.formatted.dst_ip[0] = 0xFFFF0000;
    mask.formatted.src_port = Net16(0x0001);
    ASSERT_EQ(quorin_fdir_set_input_mask_halbrine(&hw, &mask, FALSE), QUORIN_SUCCESS);
    // The register holds the bits to ignore, so the address mask 0x0000FFFF is written as
    // 0xFFFF0000.
    EXPECT_EQ(Reg(QUORIN_FDIRSIP4M), 0xFFFF0000u);
    EXPECT_EQ(Reg(QUORIN_FDIRDIP4M), 0x0000FFFFu);
    // Port mask 0x0001 reverses to 0x8000 and is then complemented to 0xFFFF7FFF. TCP and UDP get
    // the same value.
    EXPECT_EQ(Reg(QUORIN_FDIRTCPM), ~0x00008000u);
    EXPECT_EQ(Reg(QUORIN_FDIRUDPM), ~0x00008000u);
    EXPECT_EQ(Reg(QUORIN_FDIRIP6M), ~0x0000FFFFu);

    // Cloud mode: every address and port compared, the tunnel fields.
    mask = FullMask();
    mask.formatted.inner_mac[0] = 0xFF;
    mask.formatted.tni_vni = 0;
    mask.formatted.tunnel_type = 0;
    ASSERT_EQ(quorin_fdir_set_input_mask_halbrine(&hw, &mask, TRUE), QUORIN_SUCCESS);
    // This is the 0x20 of a full mask with 0x40 added for cloud mode.
    EXPECT_EQ(Reg(QUORIN_FDIRM), 0x60u);
    // The three constants join to 0xFFFFFC0F.
    EXPECT_EQ(Reg(QUORIN_FDIRIP6M), 0xFFFF040Fu | 0xF000 | 0x800);
    EXPECT_EQ(Reg(QUORIN_FDIRTCPM), 0xFFFFFFFFu);
    EXPECT_EQ(Reg(QUORIN_FDIRSIP4M), 0xFFFFFFFFu);
    // Each lambda has a type of its own, which a braced list cannot mix. The unary plus turns them
    // into one function pointer type, so the list has a single element type.
    for (auto change : {+[](quorin_atr_input& m) { m.formatted.inner_mac[0] = 0x0F; },
                        +[](quorin_atr_input& m) { m.formatted.tni_vni = 0x1234; },
                        +[](quorin_atr_input& m) { m.formatted.tunnel_type = 0x00FF; }}) {
        // FullMask leaves the tunnel fields at zero, so only the field changed here, set to a
        // partial mask, can cause the refusal.
        mask = FullMask();
        change(mask);
        EXPECT_EQ(quorin_fdir_set_input_mask_halbrine(&hw, &mask, TRUE), QUORIN_ERR_CONFIG);
    }
    EXPECT_TRUE(Printed("Error on inner_mac byte mask"));
    EXPECT_TRUE(Printed("Error on TNI/VNI byte mask"));
    EXPECT_TRUE(Printed("Error on tunnel type byte mask"));
}

TEST_F(QuorinFdirTest, PerfectFilterCommands) {
    quorin_atr_input input{};
    input.formatted.flow_type = QUORIN_ATR_FLOW_TYPE_TCPV4;
    input.formatted.vm_pool = 3;
    input.formatted.src_ip[0] = Ip(192, 168, 1, 1);
    input.formatted.dst_ip[0] = Ip(10, 0, 0, 1);
    input.formatted.src_port = Net16(80);
    input.formatted.dst_port = Net16(1024);
    input.formatted.vlan_id = Net16(0x0123);
    input.formatted.flex_bytes = 0x4455;
    quorin_atr_input mask = FullMask();
    mask.formatted.src_ip[0] = 0xFFFFFFFF;
    mask.formatted.dst_ip[0] = 0xFFFFFFFF;
    mask.formatted.src_port = 0xFFFF;
    mask.formatted.dst_port = 0xFFFF;
    // One call programs the mask, masks and hashes the record, then writes the filter. The checks
    // below rely on the bkt_hash it leaves in input.
    ASSERT_EQ(quorin_fdir_add_perfect_filter_halbrine(&hw, &input, &mask, 0x21, 5, FALSE), QUORIN_SUCCESS);
    // Addresses reach the registers with their bytes as stored in the record, while the ports and
    // the VLAN are swapped to host order first.
    EXPECT_EQ(Reg(QUORIN_FDIRIPSA), Ip(192, 168, 1, 1));
    EXPECT_EQ(Reg(QUORIN_FDIRIPDA), Ip(10, 0, 0, 1));
    // The destination port goes in the upper half: 1024 is 0x400 and 80 is 0x50, so the register
    // holds 0x04000050.
    EXPECT_EQ(Reg(QUORIN_FDIRPORT), 1024u << 16 | 80);
    EXPECT_EQ(Reg(QUORIN_FDIRVLAN), 0x4455u << 16 | 0x0123);
    // The filter's identifier 0x21 shares the register with the bucket hash and takes the upper 16
    // bits.
    EXPECT_EQ(Reg(QUORIN_FDIRHASH), 0x21u << 16 | input.formatted.bkt_hash);
    // Add, update, last, queue enable; TCP; queue 5; pool 3; done.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCMD), 0x8809u | 1u << 5 | 5u << 16 | 3u << 24);
    EXPECT_EQ(Reg(QUORIN_FDIRM), 0x20u);

    // Queue 127 drops; a tunnelled type reaches bit 9 with its whole byte.
    input.formatted.flow_type = 0x11;
    input.formatted.vm_pool = 0;
    // The write routine is called directly, so nothing is masked or hashed again and the bkt_hash
    // of the earlier add is used.
    ASSERT_EQ(quorin_fdir_write_perfect_filter_halbrine(&hw, &input, 1, 127, FALSE), QUORIN_SUCCESS);
    // 0x11 shifted by 5 is 0x220, which sets bits 5 and 9. Queue 127 fills bits 16 to 22 and the
    // drop bit is 23, so the whole command is 0x00FF8A29.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCMD), 0x8A09u | 0x11u << 5 | 127u << 16 | 0x00800000u);

    // SCTP compares no ports: with a port mask it is refused.
    WatchMessages();
    // The count is taken first to show that none of the three refused adds below issues a command.
    const UINT64 writes = board->registers().writes_to(QUORIN_FDIRCMD);
    input.formatted.flow_type = QUORIN_ATR_FLOW_TYPE_SCTPV4;
    EXPECT_EQ(quorin_fdir_add_perfect_filter_halbrine(&hw, &input, &mask, 2, 1, FALSE), QUORIN_ERR_CONFIG);
    EXPECT_TRUE(Printed("quorin_fdir_add_perfect_filter_halbrine:  Error on src/dst port"));
    input.formatted.flow_type = 8;
    EXPECT_EQ(quorin_fdir_add_perfect_filter_halbrine(&hw, &input, &mask, 2, 1, FALSE), QUORIN_ERR_CONFIG);
    input.formatted.flow_type = 24;
    EXPECT_EQ(quorin_fdir_add_perfect_filter_halbrine(&hw, &input, &mask, 2, 1, FALSE), QUORIN_ERR_CONFIG);
    EXPECT_EQ(board->registers().writes_to(QUORIN_FDIRCMD), writes);
    // Without ports it is taken, the mask's type set to 7.
    mask.formatted.src_port = 0;
    mask.formatted.dst_port = 0;
    input.formatted.flow_type = QUORIN_ATR_FLOW_TYPE_SCTPV4;
    EXPECT_EQ(quorin_fdir_add_perfect_filter_halbrine(&hw, &input, &mask, 2, 1, FALSE), QUORIN_SUCCESS);
    // The mask belongs to the caller, so this change outlasts the call and would carry over to a
    // later add with the same mask.
    EXPECT_EQ(mask.formatted.flow_type, 7);

    // A command that never completes.
    board->faults().generations.fdir_command_reads = sim::kTengigForever;
    EXPECT_EQ(quorin_fdir_write_perfect_filter_halbrine(&hw, &input, 1, 1, FALSE), QUORIN_ERR_FDIR_CMD_INCOMPLETE);
    EXPECT_TRUE(Printed("quorin_fdir_write_perfect_filter_halbrine: Flow Director command did not complete!"));
}

TEST_F(QuorinFdirTest, SignatureFiltersEraseAndEnable) {
    WatchMessages();
    ASSERT_EQ(quorin_init_fdir_signature_halbrine(&hw, 0x2), QUORIN_SUCCESS);
    EXPECT_EQ(Reg(QUORIN_FDIRHKEY), QUORIN_ATR_BUCKET_HASH_KEY);
    EXPECT_EQ(Reg(QUORIN_FDIRSKEY), QUORIN_ATR_SIGNATURE_HASH_KEY);
    // The enable writes 0x4A060002, and the 0x8 seen on top is the done bit shown by the device.
    EXPECT_EQ(Reg(QUORIN_FDIRCTRL), 0x4A060002u | 0x8);
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRM), 0x7u);
    ASSERT_EQ(quorin_init_fdir_perfect_halbrine(&hw, 0x2, TRUE), QUORIN_SUCCESS);
    // The 0x7F00 in this value is the drop queue 127 in bits 8 to 14, the queue that made the
    // filter drop in the previous test.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCTRL), 0x4A467F32u);

    // Pool 7 and the VLAN bytes 12 34 are set so that a hash which took them in would differ from
    // the known value for Word(0, 1, 0, 0).
    quorin_atr_hash_dword flow = Word(0x7, QUORIN_ATR_FLOW_TYPE_TCPV4, 0x12, 0x34);
    const quorin_atr_hash_dword common = Word(0x12, 0x34, 0x56, 0x78);
    quorin_fdir_add_signature_filter_halbrine(&hw, flow, common, 9);
    // The pool and the VLAN are left out of the hash.
    EXPECT_EQ(Reg(QUORIN_FDIRHASH), 0x5EB60B53u);
    // Type 1 at bit 5 and queue 9 at bit 16 give 0x00098829.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCMD), 0x8809u | 1u << 5 | 9u << 16);
    EXPECT_TRUE(Printed("quorin_fdir_add_signature_filter_halbrine: Tx Queue=9 hash=5eb60b53"));
    // Plain IPv6 is not a signature type: nothing written.
    const UINT64 writes = board->registers().writes_to(QUORIN_FDIRCMD);
    flow = Word(0, QUORIN_ATR_FLOW_TYPE_IPV6, 0, 0);
    quorin_fdir_add_signature_filter_halbrine(&hw, flow, common, 9);
    EXPECT_EQ(board->registers().writes_to(QUORIN_FDIRCMD), writes);
    EXPECT_TRUE(Printed("quorin_fdir_add_signature_filter_halbrine:  Error on flow type input"));

    // Erase: the query finds the filter, then the remove.
    quorin_atr_input input{};
    input.formatted.bkt_hash = 0x123;
    // With the query answered as valid the remove goes out too, so the last command written is the
    // remove and not the query.
    board->faults().generations.fdir_query_valid = true;
    ASSERT_EQ(quorin_fdir_erase_perfect_filter_halbrine(&hw, &input, 4), QUORIN_SUCCESS);
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCMD), QUORIN_FDIRCMD_CMD_REMOVE_FLOW);
    EXPECT_EQ(Reg(QUORIN_FDIRHASH), 4u << 16 | 0x123);

    // The drop queue: bits 8-14, with its clear pulse.
    quorin_set_fdir_drop_queue_halbrine(&hw, 0x21);
    // 0x21 shifted by 8 is 0x2100. The 0xFF08 also covers bit 3, which the last write must have
    // cleared again.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCTRL) & 0xFF08u, 0x2100u);

    // An enable that never shows done.
    board->faults().generations.fdir_init_polls = sim::kTengigForever;
    quorin_fdir_enable_halbrine(&hw, 0);
    EXPECT_TRUE(Printed("quorin_fdir_enable_halbrine: Flow Director poll time exceeded!"));
}

TEST_F(QuorinFdirTest, ReinitialisationWaitsForACommandAndClearsStatistics) {
    board->faults().generations.fdir_command_reads = sim::kTengigForever;
    // The fault is set before this write, so the command it starts stays pending when the
    // re-initialisation looks at it.
    board->write(QUORIN_FDIRCMD, 4, QUORIN_FDIRCMD_CMD_ADD_FLOW);
    board->registers().set(QUORIN_FDIRCTRL, 0x4A06000A);
    // Writes to all registers are counted, since an aborted re-initialisation must not have
    // changed the tables in part.
    const UINT64 writes = board->registers().writes();
    WatchMessages();
    EXPECT_EQ(quorin_reinit_fdir_tables_halbrine(&hw), QUORIN_ERR_FDIR_CMD_INCOMPLETE);
    EXPECT_EQ(board->registers().writes(), writes);
    EXPECT_TRUE(Printed("Flow Director previous command did not complete, aborting table re-initialization."));

    board->faults().generations.fdir_command_reads = 1;
    (void)board->registers().read(QUORIN_FDIRCMD);
    // Nonzero values are planted first, as the later check for 0 would otherwise pass even if
    // nothing had been cleared.
    for (UINT32 reg : {QUORIN_FDIRLEN, QUORIN_FDIRUSTAT, QUORIN_FDIRFSTAT, QUORIN_FDIRMATCH, QUORIN_FDIRMISS})
        board->registers().set(reg, 0x11);
    board->registers().set(QUORIN_FDIRFREE, 0x1234);
    ASSERT_EQ(quorin_reinit_fdir_tables_halbrine(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(Reg(QUORIN_FDIRFREE), 0u);
    // The control value planted above was 0x4A06000A. It is written back without the done bit 0x8,
    // so the wait that follows sees a new completion and not the old one.
    EXPECT_EQ(board->registers().last_write(QUORIN_FDIRCTRL), 0x4A060002u);
    for (UINT32 reg : {QUORIN_FDIRLEN, QUORIN_FDIRUSTAT, QUORIN_FDIRFSTAT, QUORIN_FDIRMATCH, QUORIN_FDIRMISS})
        EXPECT_EQ(Reg(reg), 0u);

    board->faults().generations.fdir_init_polls = sim::kTengigForever;
    // The pending-command check passes this time and the wait for the tables runs out, which has
    // an error code of its own.
    EXPECT_EQ(quorin_reinit_fdir_tables_halbrine(&hw), QUORIN_ERR_FDIR_REINIT);
    EXPECT_TRUE(Printed("Flow Director Signature poll time exceeded!"));
}

} // namespace
} // namespace quorin_test
