// Generic MAC operations against the board model: receive addresses and
// pools, multicast and VLAN filters, anti-spoofing, packet buffers, the
// MAC link check, flow control, LEDs, stop and bus information.
#include <vector>

#include "module3/chip/quorin_common.h"
#include "quorin_fixture.h"
#include "module3/chip/quorin_regs.h"

namespace quorin_test {
namespace {

// Each test starts from a freshly built board whose shared code is initialised, with R and W as
// shortcuts to its registers. Tests seed registers with W, call one operation, then read back what
// it left.
class QuorinMacTest : public QuorinBoardTest {
  protected:
    void SetUp() override {
        QuorinBoardTest::SetUp();
        Make();
    }
    // SetUp calls this with the default configuration, and a test may call it again to swap in
    // another board. The ASSERT here only leaves this helper, so after a failed second call the
    // test body carries on.
    void Make(const sim::TengigBoardConfig& config = {}) {
        MakeBoard(config);
        hw.phy.smart_speed = quorin_smart_speed_off;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    UINT32 R(UINT32 offset) { return board->registers().read(offset); }
    void W(UINT32 offset, UINT32 value) { board->registers().set(offset, value); }
};

// Walks a caller's list of 6-byte addresses, all in pool `pool`.
UINT32 g_pool = 0;
// The address iterator the list updates call once per address: it hands back the current entry,
// moves the caller's position on by 6 bytes and reports g_pool as the pool. Nothing marks the end,
// so the count passed with the list must not exceed the addresses in it.
UINT8* NextAddress(quorin_hw*, UINT8** position, UINT32* vmdq) {
    UINT8* address = *position;
    *position += 6;
    *vmdq = g_pool;
    return address;
}

// Entry 5 and entry 20 sit in different register banks (0x05400 and 0x0A200 with 8 bytes per
// entry), so both are written to cover the two address calculations.
TEST_F(QuorinMacTest, ReceiveAddressEntries) {
    UINT8 mac[6] = {};
    ASSERT_EQ(quorin_get_mac_addr(&hw, mac), QUORIN_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6),
              std::vector<UINT8>(board->config().mac.begin(), board->config().mac.end()));

    UINT8 addr[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Entries run from 0 to 127, so 128 is the first index refused.
    EXPECT_EQ(quorin_set_rar(&hw, 128, addr, 0, 1), QUORIN_ERR_INVALID_ARGUMENT);
    // Seeds the upper half of the high word, which holds no address bytes, to show that setting
    // and clearing an entry both preserve it.
    W(quorin_rah(5), 0x12340000);
    ASSERT_EQ(quorin_set_rar(&hw, 5, addr, 3, 1), QUORIN_SUCCESS);
    // The first four bytes are packed lowest byte first: 02 11 22 33 becomes 0x33221102. The last
    // two, 44 55, become 0x5544 in the high word, next to the valid bit 31 and the seeded bits.
    EXPECT_EQ(R(0x05428), 0x33221102u);
    EXPECT_EQ(R(0x0542C), 0x80000000u | 0x12340000u | 0x5544u);
    EXPECT_EQ(R(0x0A600 + 8 * 5), 1u << 3);
    // Pool 40 falls in the second pool word as bit 40 - 32 = 8. The last argument is 0 this time,
    // so the valid bit stays clear although the address is stored.
    ASSERT_EQ(quorin_set_rar(&hw, 20, addr, 40, 0), QUORIN_SUCCESS);
    EXPECT_EQ(R(0x0A200 + 8 * 20), 0x33221102u);
    EXPECT_EQ(R(0x0A204 + 8 * 20), 0x5544u);
    EXPECT_EQ(R(0x0A604 + 8 * 20), 1u << 8);

    // Clearing removes the address, the valid bit and the pool mapping, but leaves the seeded
    // 0x1234 in the high word.
    ASSERT_EQ(quorin_clear_rar(&hw, 5), QUORIN_SUCCESS);
    EXPECT_EQ(R(0x05428), 0u);
    EXPECT_EQ(R(0x0542C), 0x12340000u);
    EXPECT_EQ(R(0x0A600 + 8 * 5), 0u);
    EXPECT_EQ(quorin_clear_rar(&hw, 200), QUORIN_ERR_INVALID_ARGUMENT);
}

TEST_F(QuorinMacTest, InitRxAddrsKeepsOrOverridesEntryZeroAndClearsTheRest) {
    // Entry 0 is left out because it holds the board's own address, which the first call below
    // must pick up.
    for (UINT32 i = 1; i < 128; ++i) {
        W(quorin_ral(i), 0xFFFFFFFF);
        W(quorin_rah(i), 0xFFFFFFFF);
    }
    W(QUORIN_MTA0 + 4 * 7, 0xFF);
    W(QUORIN_UTA0 + 4 * 9, 0xFF);
    // The filter type ends up in the low bits of MCSTCTRL. The value 2 read back below also shows
    // that multicast filtering is not switched on yet, since the enable bit is 0x4.
    hw.mac.mc_filter_type = 2;
    ASSERT_EQ(quorin_init_rx_addrs(&hw), QUORIN_SUCCESS);
    // An invalid (zero) address takes the one in the hardware.
    EXPECT_EQ(hw.mac.addr[5], board->config().mac[5]);
    EXPECT_EQ(hw.addr_ctrl.rar_used_count, 1u);
    for (UINT32 i = 1; i < 128; ++i)
        ASSERT_EQ(R(quorin_rah(i)), 0u) << i;
    EXPECT_EQ(R(QUORIN_MTA0 + 4 * 7), 0u);
    EXPECT_EQ(R(QUORIN_UTA0 + 4 * 9), 0u);
    EXPECT_EQ(R(QUORIN_MCSTCTRL), 2u);

    // A valid address in hw.mac.addr wins over the hardware's and is written to entry 0. Bytes 4
    // and 5 are 00 and 77, which gives 0x7700 in the high word plus the valid bit.
    const UINT8 other[6] = {0x02, 0, 0, 0, 0, 0x77};
    std::copy(other, other + 6, hw.mac.addr);
    ASSERT_EQ(quorin_init_rx_addrs(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(quorin_ral(0)), 0x00000002u);
    EXPECT_EQ(R(quorin_rah(0)), 0x80007700u);
}

TEST_F(QuorinMacTest, InsertAddressReusesMatchesAndFreeEntries) {
    ASSERT_EQ(quorin_init_rx_addrs(&hw), QUORIN_SUCCESS);
    UINT8 a[6] = {0x02, 1, 2, 3, 4, 5};
    UINT8 b[6] = {0x02, 9, 9, 9, 9, 9};
    // The return value is the entry index. Entry 0 belongs to the station address, so the first
    // insert gets 1, and the high-water mark becomes 2, one past the highest entry in use.
    EXPECT_EQ(quorin_insert_mac_addr(&hw, a, 1), 1);
    EXPECT_EQ(hw.mac.rar_highwater, 2u);
    EXPECT_EQ(quorin_insert_mac_addr(&hw, a, 2), 1); // the match gets the pool
    // Pools 1 and 2 together: (1 << 1) | (1 << 2) = 0x6. A second insert of the same address adds
    // a pool bit instead of using another entry.
    EXPECT_EQ(R(quorin_mpsar_lo(1)), 0x6u);
    EXPECT_EQ(quorin_insert_mac_addr(&hw, b, 0), 2);
    EXPECT_EQ(hw.mac.rar_highwater, 3u);

    // A freed entry below the high-water mark is used first.
    W(quorin_rah(1), 0);
    // Entry 1 was freed just by zeroing its high word, which drops the valid bit. Reusing it
    // leaves the mark at 3 because entry 2 is still the highest in use.
    UINT8 c[6] = {0x02, 7, 7, 7, 7, 7};
    EXPECT_EQ(quorin_insert_mac_addr(&hw, c, 4), 1);
    EXPECT_EQ(hw.mac.rar_highwater, 3u);

    // The station address itself lands on entry 0 and leaves pool 0.
    UINT8 station[6];
    std::copy(board->config().mac.begin(), board->config().mac.end(), station);
    // Entry 0 starts in pools 0 and 1. Inserting the station address for pool 1 keeps bit 1 and
    // clears bit 0, so 0x3 becomes 0x2.
    W(quorin_mpsar_lo(0), 0x3);
    EXPECT_EQ(quorin_insert_mac_addr(&hw, station, 1), 0);
    EXPECT_EQ(R(quorin_mpsar_lo(0)), 0x2u);

    // A full table.
    hw.mac.num_rar_entries = 3;
    // Entries 0, 1 and 2 are all taken and the limit is now 3. The write count taken here proves
    // that the refused insert changes no register.
    const UINT32 writes = board->registers().writes();
    UINT8 d[6] = {0x02, 8, 8, 8, 8, 8};
    EXPECT_EQ(quorin_insert_mac_addr(&hw, d, 0), QUORIN_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(board->registers().writes(), writes);
}

TEST_F(QuorinMacTest, PoolBitsByPoolIndex) {
    struct Case {
        UINT32 pool;
        UINT32 lo, hi;
    };
    // Pools 0 to 31 map to the low word and 32 to 63 to the high word. The cases sit on both ends
    // of each word, for example pool 63 is bit 31 of the high word.
    for (const Case c : {Case{0, 1u, 0}, Case{31, 1u << 31, 0}, Case{32, 0, 1u}, Case{63, 0, 1u << 31}}) {
        // Setting a pool adds to the bits already there, so both words are zeroed to keep one case
        // from showing up in the next.
        W(quorin_mpsar_lo(9), 0);
        W(quorin_mpsar_hi(9), 0);
        ASSERT_EQ(quorin_set_vmdq(&hw, 9, c.pool), QUORIN_SUCCESS) << c.pool;
        EXPECT_EQ(R(quorin_mpsar_lo(9)), c.lo) << c.pool;
        EXPECT_EQ(R(quorin_mpsar_hi(9)), c.hi) << c.pool;
    }
    // There is no pool 64: refused rather than shifted out of the word.
    W(quorin_mpsar_hi(9), 0);
    EXPECT_EQ(quorin_set_vmdq(&hw, 9, 64), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_set_vmdq(&hw, 9, 100), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(R(quorin_mpsar_hi(9)), 0u);
    EXPECT_EQ(quorin_set_vmdq(&hw, 128, 0), QUORIN_ERR_INVALID_ARGUMENT);
    // Clearing refuses 64 as well, though it accepts 0xFFFFFFFF, which stands for all pools, as
    // the next test uses.
    EXPECT_EQ(quorin_clear_vmdq(&hw, 9, 64), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_set_vmdq_san_mac(&hw, 64), QUORIN_ERR_INVALID_ARGUMENT);

    // The SAN variant takes its entry from san_mac_rar_index instead of an argument. Pool 33 is
    // bit 1 of the high word, hence the value 2.
    hw.mac.san_mac_rar_index = 127;
    ASSERT_EQ(quorin_set_vmdq_san_mac(&hw, 33), QUORIN_SUCCESS);
    EXPECT_EQ(R(quorin_mpsar_lo(127)), 0u);
    EXPECT_EQ(R(quorin_mpsar_hi(127)), 2u);
}

TEST_F(QuorinMacTest, ClearingTheLastPoolDropsTheAddress) {
    UINT8 addr[6] = {0x02, 1, 1, 1, 1, 1};
    // The two pools are picked from different words, 2 in the low and 40 in the high. After pool 2
    // leaves, the low word is empty, so the address survives only if both words are checked before
    // it is dropped.
    ASSERT_EQ(quorin_set_rar(&hw, 4, addr, 2, 1), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_set_vmdq(&hw, 4, 40), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_clear_vmdq(&hw, 4, 2), QUORIN_SUCCESS);
    EXPECT_NE(R(quorin_rah(4)) & QUORIN_RAH_AV, 0u); // pool 40 still uses it
    ASSERT_EQ(quorin_clear_vmdq(&hw, 4, 40), QUORIN_SUCCESS);
    EXPECT_EQ(R(quorin_rah(4)) & QUORIN_RAH_AV, 0u);
    EXPECT_EQ(R(quorin_ral(4)), 0u);

    // Entry 0 keeps its address; all pools at once.
    W(quorin_mpsar_lo(0), 0x1);
    W(quorin_mpsar_hi(0), 0x1);
    // Both pool words of entry 0 are emptied below, which would drop the address from another
    // entry. The saved high word shows that entry 0 is exempt.
    const UINT32 rah0 = R(quorin_rah(0));
    ASSERT_EQ(quorin_clear_vmdq(&hw, 0, 0xFFFFFFFF), QUORIN_SUCCESS);
    EXPECT_EQ(R(quorin_mpsar_lo(0)), 0u);
    EXPECT_EQ(R(quorin_mpsar_hi(0)), 0u);
    EXPECT_EQ(R(quorin_rah(0)), rah0);
}

TEST_F(QuorinMacTest, MulticastVectorsAndTable) {
    struct Case {
        INT32 type;
        UINT32 vector;
    };
    // The last two bytes read as 0x3412. Types 0 to 3 shift that right by 4, 3, 2 and 0 and keep
    // 12 bits: 0x3412 >> 4 = 0x341, and unshifted it is cut to 0x412. An unknown type such as 4
    // yields 0.
    const UINT8 addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
    for (const Case c : {Case{0, 0x341}, Case{1, 0x682}, Case{2, 0xD04}, Case{3, 0x412}, Case{4, 0}}) {
        hw.mac.mc_filter_type = c.type;
        EXPECT_EQ(quorin_mta_vector(&hw, addr), c.vector) << c.type;
    }

    hw.mac.mc_filter_type = 0;
    UINT8 list[12] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34, 0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
    ASSERT_EQ(quorin_update_mc_addr_list(&hw, list, 2, NextAddress, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(hw.addr_ctrl.mta_in_use, 2u);
    // The vector's upper 7 bits choose the table word and its low 5 bits the bit in it: 0x341 >> 5
    // = 0x1A and 0x341 & 0x1F = 1.
    EXPECT_EQ(R(QUORIN_MTA0 + 4 * 0x1A), 1u << 1); // vector 0x341
    EXPECT_EQ(R(QUORIN_MTA0 + 4 * 0), 1u << 0x10); // vector 0x010
    EXPECT_EQ(R(QUORIN_MCSTCTRL), 0x4u);
    // Disabling only clears the control register. The two addresses still count as in use, and
    // enabling afterwards brings back 0x4.
    ASSERT_EQ(quorin_disable_mc(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_MCSTCTRL), 0u);
    ASSERT_EQ(quorin_enable_mc(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_MCSTCTRL), 0x4u);

    // Without clearing, the earlier bits stay in the shadow table.
    ASSERT_EQ(quorin_update_mc_addr_list(&hw, list + 6, 1, NextAddress, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_MTA0 + 4 * 0x1A), 1u << 1);
    // An empty list with the clear flag set wipes the table, so the bit kept by the previous call
    // disappears.
    ASSERT_EQ(quorin_update_mc_addr_list(&hw, list, 0, NextAddress, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_MTA0 + 4 * 0x1A), 0u);
}

TEST_F(QuorinMacTest, UnicastListOverflowTurnsOnPromiscuousMode) {
    ASSERT_EQ(quorin_init_rx_addrs(&hw), QUORIN_SUCCESS);
    hw.mac.num_rar_entries = 3;
    UINT8 list[24];
    // Builds four different addresses. Each starts with 0x02, which keeps the multicast bit clear,
    // and the other bytes are their own index in the list, such as 02 07 08 09 0A 0B for the
    // second.
    for (int i = 0; i < 24; ++i)
        list[i] = static_cast<UINT8>(i % 6 == 0 ? 0x02 : i);
    g_pool = 5;
    ASSERT_EQ(quorin_update_uc_addr_list(&hw, list, 4, NextAddress), QUORIN_SUCCESS);
    // Entry 0 is taken and the limit is 3, so two of the four addresses fit and the other two are
    // counted as overflow. Promiscuous mode then covers the addresses without an entry.
    EXPECT_EQ(hw.addr_ctrl.rar_used_count, 3u);
    EXPECT_EQ(hw.addr_ctrl.overflow_promisc, 2u);
    EXPECT_NE(R(QUORIN_FCTRL) & QUORIN_FCTRL_UPE, 0u);
    // Pool 5 reached the entry through the iterator, which reads g_pool.
    EXPECT_EQ(R(quorin_mpsar_lo(1)), 1u << 5);
    // One address fits again, so the promiscuous bit goes away and entry 2, filled by the longer
    // list, is cleared.
    ASSERT_EQ(quorin_update_uc_addr_list(&hw, list, 1, NextAddress), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_FCTRL) & QUORIN_FCTRL_UPE, 0u);
    EXPECT_EQ(R(quorin_rah(2)), 0u);
    // The pool is a global that outlives the fixture, so it is put back for other tests that pass
    // NextAddress.
    g_pool = 0;
}

TEST_F(QuorinMacTest, VlanFiltersAndPoolEntries) {
    // With this bit set, a VLAN change also maintains the pool table (VLVF and VLVFB) and not just
    // the filter table.
    W(QUORIN_VT_CTL, QUORIN_VT_CTL_VT_ENABLE);
    // The filter table has one bit per VLAN: 100 / 32 = 3 picks the word and 100 % 32 = 4 the bit.
    const UINT32 vfta = QUORIN_VFTA0 + 4 * (100 / 32);
    const UINT32 bit = 1u << (100 % 32);
    ASSERT_EQ(quorin_set_vfta(&hw, 100, 3, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(vfta), bit);
    // New VLANs take free pool entries from the top down, so VLAN 100 gets entry 63 and VLAN 200
    // later gets 62. Bit 31 marks the entry valid.
    EXPECT_EQ(R(QUORIN_VLVF0 + 4 * 63), 0x80000000u | 100u);
    // Each entry has two pool words, at 2 * entry and 2 * entry + 1. For entry 63 these are 126
    // for pools 0 to 31 and 127 for pools 32 to 63, where pool 40 is bit 8.
    EXPECT_EQ(R(QUORIN_VLVFB0 + 4 * 126), 1u << 3);
    ASSERT_EQ(quorin_set_vfta(&hw, 100, 40, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_VLVFB0 + 4 * 127), 1u << 8);
    ASSERT_EQ(quorin_set_vfta(&hw, 200, 1, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_VLVF0 + 4 * 62), 0x80000000u | 200u);

    // Another pool still uses VLAN 100: its filter bit stays.
    ASSERT_EQ(quorin_set_vfta(&hw, 100, 3, FALSE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(vfta), bit);
    EXPECT_EQ(R(QUORIN_VLVFB0 + 4 * 126), 0u);
    // The last pool leaves: entry and filter bit go.
    ASSERT_EQ(quorin_set_vfta(&hw, 100, 40, FALSE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(vfta), 0u);
    EXPECT_EQ(R(QUORIN_VLVF0 + 4 * 63), 0u);

    // Valid VLAN ids end at 4095 and pools at 63, so both calls use the first value out of range.
    // The direct call to quorin_set_vlvf below checks the id on its own too.
    EXPECT_EQ(quorin_set_vfta(&hw, 4096, 0, TRUE, FALSE), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_set_vfta(&hw, 1, 64, TRUE, FALSE), QUORIN_ERR_PARAM);
    UINT32 delta = 1;
    EXPECT_EQ(quorin_set_vlvf(&hw, 4096, 0, TRUE, &delta, 0, FALSE), QUORIN_ERR_PARAM);

    // VLAN 200 was never removed, so its pool entry and filter bit are still there to be cleared.
    ASSERT_EQ(quorin_clear_vfta(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_VLVF0 + 4 * 62), 0u);
    EXPECT_EQ(R(QUORIN_VFTA0 + 4 * (200 / 32)), 0u);
}

TEST_F(QuorinMacTest, VlanPoolTableFullAndBypass) {
    W(QUORIN_VT_CTL, QUORIN_VT_CTL_VT_ENABLE);
    // VLAN 0 is given entry 0 outright; the loop below therefore starts at 1 when it fills the
    // table.
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 0, FALSE), 0);
    for (UINT32 i = 1; i < 64; ++i)
        W(QUORIN_VLVF0 + 4 * i, 0x80000000u | (1000 + i));
    // Entry i holds VLAN 1000 + i, so 1005 is found at 5. An existing match is returned even
    // though no entry is free.
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 1005, FALSE), 5);
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 7, FALSE), QUORIN_ERR_NO_SPACE);
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 7, TRUE), QUORIN_ERR_NO_SPACE);
    W(QUORIN_VLVF0 + 4 * 10, 0);
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 7, FALSE), 10);
    // With the bypass flag only an existing match counts: entry 10 is free here, yet VLAN 7 gets
    // no slot.
    EXPECT_EQ(quorin_find_vlvf_slot(&hw, 7, TRUE), QUORIN_ERR_NO_SPACE);

    // With the bypass the filter table is still set when no entry is free.
    W(QUORIN_VLVF0 + 4 * 10, 0x80000000u | 1010);
    // The pool entry is settled before the filter table is written, so the failed call leaves the
    // filter bit for VLAN 7 clear.
    EXPECT_EQ(quorin_set_vfta(&hw, 7, 1, TRUE, FALSE), QUORIN_ERR_NO_SPACE);
    EXPECT_EQ(R(QUORIN_VFTA0), 0u);
    EXPECT_EQ(quorin_set_vfta(&hw, 7, 1, TRUE, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_VFTA0), 1u << 7);

    // Pool filtering off: only the filter table.
    W(QUORIN_VT_CTL, 0);
    // The pool table is still full, so success here shows that it isn't consulted. VLAN 33 is bit
    // 1 of word 1.
    EXPECT_EQ(quorin_set_vfta(&hw, 33, 1, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_VFTA0 + 4), 1u << 1);
}

TEST_F(QuorinMacTest, AntiSpoofingBits) {
    // Each register serves eight functions: 10 / 8 = 1 picks the register and 10 % 8 = 2 the MAC
    // bit. The VLAN bit sits 8 positions higher, at bit 10, so each check can be switched
    // separately.
    quorin_set_mac_anti_spoofing(&hw, TRUE, 10);
    quorin_set_vlan_anti_spoofing(&hw, TRUE, 10);
    EXPECT_EQ(R(QUORIN_PFVFSPOOF0 + 4), (1u << 2) | (1u << 10));
    quorin_set_mac_anti_spoofing(&hw, FALSE, 10);
    EXPECT_EQ(R(QUORIN_PFVFSPOOF0 + 4), 1u << 10);
    // On this MAC type the call leaves the register untouched.
    hw.mac.type = quorin_mac_gesmaroEB;
    quorin_set_mac_anti_spoofing(&hw, TRUE, 0);
    EXPECT_EQ(R(QUORIN_PFVFSPOOF0), 0u);
}

TEST_F(QuorinMacTest, PacketBufferStrategies) {
    struct Case {
        int buffers;
        int strategy;
        std::vector<UINT32> rx_kb;
    };
    // Sizes are shares of 512 KB. Weighted gives the first half of the buffers 5/8 of the space:
    // 320 KB over two buffers is 160 each, and the remaining 192 KB makes 96 each. Counts of 0 and
    // 12 are brought to 1 and 8.
    const Case cases[] = {
        {4, QUORIN_PBA_STRATEGY_WEIGHTED, {160, 160, 96, 96, 0, 0, 0, 0}},
        {8, QUORIN_PBA_STRATEGY_EQUAL, {64, 64, 64, 64, 64, 64, 64, 64}},
        {0, QUORIN_PBA_STRATEGY_EQUAL, {512, 0, 0, 0, 0, 0, 0, 0}},
        {12, QUORIN_PBA_STRATEGY_EQUAL, {64, 64, 64, 64, 64, 64, 64, 64}},
    };
    for (const Case& c : cases) {
        // Marks all sixteen registers so that a zero in an unused buffer must have been written,
        // and a write past the eighth shows.
        for (UINT32 i = 0; i < 16; ++i)
            W(QUORIN_RXPBSIZE0 + 4 * i, 0xDEAD);
        hw.mac.ops.setup_rxpba(&hw, c.buffers, 0, c.strategy);
        const UINT32 used = c.buffers < 1 ? 1 : (c.buffers > 8 ? 8 : c.buffers);
        for (UINT32 i = 0; i < 8; ++i) {
            EXPECT_EQ(R(QUORIN_RXPBSIZE0 + 4 * i), c.rx_kb[i] << 10) << c.buffers << " " << i;
            // The 160 KB of transmit space (0x28000) is split evenly whatever the strategy. With 4
            // buffers each gets 40 KB, and the threshold is 10 KB less, 30.
            const UINT32 tx = i < used ? 0x28000 / used : 0;
            EXPECT_EQ(R(QUORIN_TXPBSIZE0 + 4 * i), tx) << c.buffers << " " << i;
            EXPECT_EQ(R(QUORIN_TXPBTHRESH0 + 4 * i), i < used ? tx / 1024 - 10 : 0);
        }
        // Nothing past the eighth buffer register is touched.
        EXPECT_EQ(R(QUORIN_RXPBSIZE0 + 4 * 8), 0xDEADu) << c.buffers;
    }
    // Headroom comes off the receive space; another strategy keeps it.
    hw.mac.ops.setup_rxpba(&hw, 2, 128, QUORIN_PBA_STRATEGY_EQUAL);
    // (512 - 128) / 2 = 192 KB per buffer. The unknown strategy 7 would have 256 KB each to give
    // out, so the unchanged 192 shows that it writes no receive sizes.
    EXPECT_EQ(R(QUORIN_RXPBSIZE0), 192u << 10);
    hw.mac.ops.setup_rxpba(&hw, 2, 0, 7);
    EXPECT_EQ(R(QUORIN_RXPBSIZE0), 192u << 10);
}

TEST_F(QuorinMacTest, LinkSpeedFromLinks) {
    struct Case {
        quorin_mac_type type;
        UINT16 device;
        UINT32 links;
        bool up;
        quorin_link_speed speed;
    };
    // Bit 30 is link up and bits 28 and 29 give the speed: 3 is 10 Gb, 2 is 1 Gb, 1 is 100 Mb. Bit
    // 27 turns these into 2.5 Gb and 5 Gb on Rastovel but is ignored on halbrineEB. A speed field
    // of 0 is unknown except for the 10 Mb device in the last row.
    const Case cases[] = {
        {quorin_mac_halbrineEB, 0x10F8, 0x70000000, true, QUORIN_LINK_SPEED_10GB_FULL},
        {quorin_mac_halbrineEB, 0x10F8, 0x78000000, true, QUORIN_LINK_SPEED_10GB_FULL},
        {quorin_mac_halbrineEB, 0x10F8, 0x20000000, false, QUORIN_LINK_SPEED_1GB_FULL},
        {quorin_mac_halbrineEB, 0x10F8, 0x50000000, true, QUORIN_LINK_SPEED_100_FULL},
        {quorin_mac_halbrineEB, 0x10F8, 0x40000000, true, QUORIN_LINK_SPEED_UNKNOWN},
        {quorin_mac_Rastovel, 0x1563, 0x78000000, true, QUORIN_LINK_SPEED_2_5GB_FULL},
        {quorin_mac_Rastovel, 0x1563, 0x58000000, true, QUORIN_LINK_SPEED_5GB_FULL},
        {quorin_mac_RastovelEM_a, 0x15E4, 0x40000000, true, QUORIN_LINK_SPEED_10_FULL},
    };
    for (const Case& c : cases) {
        hw.mac.type = c.type;
        hw.device_id = c.device;
        W(QUORIN_LINKS, c.links);
        // Starts at a value no case expects, so a speed that is never stored fails the comparison.
        // It must be stored even with the link down, as the third case shows.
        quorin_link_speed speed = 0xFFFF;
        BOOLEAN up = 2;
        ASSERT_EQ(quorin_check_mac_link_generic(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
        EXPECT_EQ(up != 0, c.up) << std::hex << c.links;
        EXPECT_EQ(speed, c.speed) << std::hex << c.links;
    }
}

TEST_F(QuorinMacTest, LinkWaitPollsAndCrosstalkGuard) {
    W(QUORIN_LINKS, 0x30000000);
    // Three polls with about 100 ms each account for the 300 ms lower bound below. The speed bits
    // are set without the up bit, so the wait runs to its end and still reports 10 Gb.
    hw.mac.max_link_up_time = 3;
    quorin_link_speed speed = 0;
    BOOLEAN up = TRUE;
    const UINT64 start = NowMs();
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, TRUE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_GE(NowMs() - start, 300u);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);

    // A fibre port with an empty cage: no link, whatever LINKS says.
    sim::TengigBoardConfig fibre;
    fibre.device_id = 0x10FB;
    Make(fibre);
    // Set after Make so that it applies to the rebuilt board. With the guard on, a link counts
    // only if a module is present.
    hw.need_crosstalk_fix = TRUE;
    W(QUORIN_LINKS, 0x70000000);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_FALSE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_UNKNOWN);
    // Bit 2 of ESDP signals a module in the cage. LINKS is unchanged, so this bit alone turns the
    // result from down to up.
    W(QUORIN_ESDP, 0x4);
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);
}

TEST_F(QuorinMacTest, FlowControlNegotiation) {
    struct Case {
        UINT32 adv, lp;
        quorin_fc_mode requested, result;
        INT32 status;
    };
    // Bit 0 is symmetric and bit 1 asymmetric pause. Both sides symmetric gives full, or receive
    // only if that was requested. Failing that, 0x2 against 0x3 gives transmit only, and 0x3
    // against 0x2 receive only. If either side advertises nothing, negotiation fails and the mode
    // is left as it was.
    const Case cases[] = {
        {0x3, 0x1, quorin_fc_full, quorin_fc_full, 0},
        {0x1, 0x1, quorin_fc_rx_pause, quorin_fc_rx_pause, 0},
        {0x2, 0x3, quorin_fc_full, quorin_fc_tx_pause, 0},
        {0x3, 0x2, quorin_fc_full, quorin_fc_rx_pause, 0},
        {0x2, 0x2, quorin_fc_full, quorin_fc_none, 0},
        {0x0, 0x3, quorin_fc_full, quorin_fc_default, QUORIN_ERR_FC_NOT_NEGOTIATED},
        {0x3, 0x0, quorin_fc_full, quorin_fc_default, QUORIN_ERR_FC_NOT_NEGOTIATED},
    };
    for (const Case& c : cases) {
        hw.fc.requested_mode = c.requested;
        // Reset for each case so that the failing rows can show an untouched current mode.
        hw.fc.current_mode = quorin_fc_default;
        // The last four arguments are the symmetric and asymmetric masks, first for our side and
        // then for the partner's. Callers pass them because each medium keeps these bits in
        // different places.
        EXPECT_EQ(quorin_negotiate_fc(&hw, c.adv, c.lp, 1, 2, 1, 2), c.status);
        EXPECT_EQ(hw.fc.current_mode, c.result) << c.adv << " " << c.lp;
    }
}

TEST_F(QuorinMacTest, FlowControlAutonegOnTheBackplane) {
    hw.phy.media_type = quorin_media_type_backplane;
    hw.fc.requested_mode = quorin_fc_full;
    W(QUORIN_LINKS, 0x40000000); // up, auto-negotiation not complete
    // Without a completed negotiation the requested mode is used as it stands, and the flag
    // records that nothing was negotiated.
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_FALSE(hw.fc.fc_was_autonegged);
    EXPECT_EQ(hw.fc.current_mode, quorin_fc_full);

    W(QUORIN_LINKS, 0xC0000000);
    W(QUORIN_LINKS2, 0x40);
    // The two bits of 0x30000000 advertise both symmetric and asymmetric pause. Against a partner
    // with asymmetric only this is the 0x3 and 0x2 row of the table above: receive pause.
    W(QUORIN_AUTOC, 0x30000000 | 0x8000);
    W(QUORIN_ANLP1, 0x800); // partner: asymmetric only
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_TRUE(hw.fc.fc_was_autonegged);
    EXPECT_EQ(hw.fc.current_mode, quorin_fc_rx_pause);

    // The registers still describe a finished negotiation, so falling back to the requested mode
    // comes from this switch alone.
    hw.fc.disable_fc_autoneg = TRUE;
    hw.mac.ops.fc_autoneg(&hw);
    EXPECT_FALSE(hw.fc.fc_was_autonegged);
    EXPECT_EQ(hw.fc.current_mode, quorin_fc_full);
}

TEST_F(QuorinMacTest, FlowControlEnable) {
    hw.fc.pause_time = 0;
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    hw.fc.pause_time = 0x680;
    // With negotiation off, quorin_fc_enable takes the requested mode as the current one, which
    // lets the rest of the test choose the mode directly.
    hw.fc.disable_fc_autoneg = TRUE;
    hw.fc.current_mode = quorin_fc_full;
    hw.fc.requested_mode = quorin_fc_full;
    // The low mark must be below the high one; equal marks are refused before the first register
    // write.
    hw.fc.high_water[0] = 10;
    hw.fc.low_water[0] = 10;
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);
    EXPECT_EQ(R(QUORIN_FCRTH0), 0u); // nothing written

    hw.fc.low_water[0] = 8;
    // Gives the second traffic class a buffer size but no water marks, to reach the path that
    // computes a high threshold without pause.
    W(QUORIN_RXPBSIZE0 + 4, 0x20000);
    W(QUORIN_MFLCN, 0xFFFF);
    ASSERT_EQ(quorin_fc_enable(&hw), QUORIN_SUCCESS);
    // The bits under 0xFFC are cleared before 0x8 and 0x2 are set, and the rest is kept: 0xFFFF
    // becomes 0xF003 and then 0xF00B.
    EXPECT_EQ(R(QUORIN_MFLCN), (0xFFFFu & ~0xFFCu) | 0x8u | 0x2u);
    EXPECT_EQ(R(QUORIN_FCCFG), 0x8u);
    // Water marks are in KB and the registers in bytes: 8 << 10 = 0x2000, with bit 31 as the
    // enable.
    EXPECT_EQ(R(QUORIN_FCRTL0), (8u << 10) | 0x80000000u);
    EXPECT_EQ(R(QUORIN_FCRTH0), (10u << 10) | 0x80000000u);
    EXPECT_EQ(R(QUORIN_FCRTL0 + 4), 0u);
    // No enable bit for this class: the threshold is its buffer size less 0x6000, here 0x1A000.
    EXPECT_EQ(R(QUORIN_FCRTH0 + 4), 0x20000u - 0x6000u);
    // The pause time fills both halves of each timer register, one half per traffic class. The
    // refresh value is half of it: 0x680 / 2 = 0x340.
    EXPECT_EQ(R(QUORIN_FCTTV0 + 12), 0x06800680u);
    EXPECT_EQ(R(QUORIN_FCRTV), 0x340u);

    hw.fc.requested_mode = quorin_fc_rx_pause;
    ASSERT_EQ(quorin_fc_enable(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_MFLCN) & 0xFFCu, 0x8u);
    EXPECT_EQ(R(QUORIN_FCCFG), 0u);
    // Buffer 0 has size 0 here, so the unsigned subtraction wraps to 0xFFFFA000.
    EXPECT_EQ(R(QUORIN_FCRTH0), 0u - 0x6000u); // no transmit pause: buffer size less 0x6000

    hw.fc.requested_mode = static_cast<quorin_fc_mode>(7);
    EXPECT_EQ(quorin_fc_enable(&hw), QUORIN_ERR_CONFIG);
}

TEST_F(QuorinMacTest, FlowControlSetUpOnTheBackplane) {
    hw.phy.media_type = quorin_media_type_backplane;
    // Strict IEEE mode rejects a request for receive pause alone, so the same setup must be
    // refused until the mode changes.
    hw.fc.strict_ieee = TRUE;
    hw.fc.requested_mode = quorin_fc_rx_pause;
    EXPECT_EQ(quorin_setup_fc(&hw), QUORIN_ERR_INVALID_LINK_SETTINGS);

    // A default request is resolved to full and stored back in requested_mode, then advertised
    // with both pause bits in PCS1GANA and AUTOC.
    hw.fc.requested_mode = quorin_fc_default;
    W(QUORIN_PCS1GLCTL, 0x00040000);
    W(QUORIN_AUTOC, 0x8000);
    ASSERT_EQ(quorin_setup_fc(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.fc.requested_mode, quorin_fc_full);
    EXPECT_EQ(R(QUORIN_PCS1GANA) & 0x180u, 0x180u);
    EXPECT_EQ(R(QUORIN_PCS1GLCTL), 0u); // strict IEEE: no timeout
    // 0x30000000 is the pause advertisement, 0x8000 the value seeded above and 0x1000 the restart
    // of auto-negotiation.
    EXPECT_EQ(R(QUORIN_AUTOC), 0x30000000u | 0x8000u | 0x1000u);

    // Transmit pause advertises the asymmetric bit only, so the symmetric bits set by the previous
    // call must also be cleared.
    hw.fc.requested_mode = quorin_fc_tx_pause;
    hw.fc.strict_ieee = FALSE;
    ASSERT_EQ(quorin_setup_fc(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_PCS1GANA) & 0x180u, 0x100u);
    EXPECT_EQ(R(QUORIN_AUTOC) & 0x30000000u, 0x20000000u);

    // An invalid mode is rejected before AUTOC is written, so no restart is triggered.
    const UINT32 autoc = R(QUORIN_AUTOC);
    hw.fc.requested_mode = static_cast<quorin_fc_mode>(7);
    EXPECT_EQ(quorin_setup_fc(&hw), QUORIN_ERR_CONFIG);
    EXPECT_EQ(R(QUORIN_AUTOC), autoc);
}

TEST_F(QuorinMacTest, Leds) {
    // Each LED has one byte with the mode in the low four bits. The bytes differ so that a write
    // to the wrong LED shows. On and off replace only the mode, turning 0x81 into 0x8E and then
    // 0x8F.
    W(QUORIN_LEDCTL, 0x84838281);
    for (UINT32 index = 0; index < 4; ++index) {
        ASSERT_EQ(quorin_led_on(&hw, index), QUORIN_SUCCESS);
        EXPECT_EQ((R(QUORIN_LEDCTL) >> (8 * index)) & 0xFF, 0x8Eu);
        ASSERT_EQ(quorin_led_off(&hw, index), QUORIN_SUCCESS);
        EXPECT_EQ((R(QUORIN_LEDCTL) >> (8 * index)) & 0xFF, 0x8Fu);
    }
    EXPECT_EQ(quorin_led_on(&hw, 4), QUORIN_ERR_PARAM);
    EXPECT_EQ(quorin_blink_led_start(&hw, 4), QUORIN_ERR_PARAM);

    // Blinking without link forces the link up first.
    W(QUORIN_LINKS, 0);
    // Only seeds the register: the force-link bit 0x1 starts clear, so the check below shows that
    // the blink call sets it along with the restart bit 0x1000.
    W(QUORIN_AUTOC, 0x8000);
    ASSERT_EQ(quorin_blink_led_start(&hw, 2), QUORIN_SUCCESS);
    // LED 2 was left at 0x8F. Starting to blink clears the mode and keeps bit 7, the blink bit;
    // stopping clears that bit and sets mode 4.
    EXPECT_EQ((R(QUORIN_LEDCTL) >> 16) & 0xFF, 0x80u);
    EXPECT_EQ(R(QUORIN_AUTOC) & 0x1001u, 0x1001u);
    ASSERT_EQ(quorin_blink_led_stop(&hw, 2), QUORIN_SUCCESS);
    EXPECT_EQ((R(QUORIN_LEDCTL) >> 16) & 0xFF, 0x04u);
    // Stopping takes back the forced link but leaves the restart bit set, so the link is
    // negotiated again.
    EXPECT_EQ(R(QUORIN_AUTOC) & 0x1001u, 0x1000u);
}

TEST_F(QuorinMacTest, StopDisablesReceiveAndMasterAccess) {
    W(QUORIN_RXCTRL, 1);
    W(QUORIN_PFDTXGSWC, 1);
    // Bit 0x10 stands for the other settings of the queue: stopping must clear the enable bit and
    // request a flush without losing it.
    W(quorin_rxdctl(3), QUORIN_RXDCTL_ENABLE | 0x10);
    ASSERT_EQ(quorin_stop_adapter(&hw), QUORIN_SUCCESS);
    EXPECT_TRUE(hw.adapter_stopped);
    EXPECT_EQ(R(QUORIN_RXCTRL), 0u);
    // The loopback bit is turned off together with receive, and this flag remembers that it was
    // on. quorin_enable_rx uses the flag to restore the bit and then clears it.
    EXPECT_TRUE(hw.mac.set_lben);
    EXPECT_EQ(R(QUORIN_PFDTXGSWC), 0u);
    EXPECT_EQ(R(quorin_rxdctl(3)), QUORIN_RXDCTL_SWFLSH | 0x10u);
    // Queue 127 is the last, so this checks that the flush loop reaches the end.
    EXPECT_EQ(R(quorin_txdctl(127)), QUORIN_TXDCTL_SWFLSH);
    EXPECT_EQ(R(QUORIN_EIMC), 0xFFFFFFFFu);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kCtrl), QUORIN_CTRL_GIO_DIS);

    // The loopback bit comes back with receive.
    quorin_enable_rx(&hw);
    EXPECT_EQ(R(QUORIN_RXCTRL), 1u);
    EXPECT_EQ(R(QUORIN_PFDTXGSWC), 1u);
    EXPECT_FALSE(hw.mac.set_lben);
}

TEST_F(QuorinMacTest, MasterDisableThatNeverCompletes) {
    board->faults().master_disable_stuck = true;
    // The low bits of this word select the completion timeout, 6 giving 1430 polls. With the first
    // wait of 800 polls at 100 microseconds each, that makes the 223 ms lower bound below.
    board->config_space().set_word(0xC8, 6);
    board->config_space().set_word(0xAA, 0x20); // transactions pending
    const UINT64 start = NowMs();
    EXPECT_EQ(quorin_disable_pcie_master(&hw), QUORIN_ERR_MASTER_PENDING);
    EXPECT_GE(NowMs() - start, (800u + 1430u) / 10u);
    EXPECT_EQ(hw.mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED, QUORIN_FLAGS_DOUBLE_RESET_REQUIRED);
    // The master status is still stuck, but with no transactions pending the call succeeds after
    // its first wait.
    board->config_space().set_word(0xAA, 0);
    EXPECT_EQ(quorin_disable_pcie_master(&hw), QUORIN_SUCCESS);
    // This type does not wait on the pending bit, so the same stuck state counts as success.
    hw.mac.type = quorin_mac_Rastovel;
    board->config_space().set_word(0xAA, 0x20);
    EXPECT_EQ(quorin_disable_pcie_master(&hw), QUORIN_SUCCESS);

    struct Case {
        UINT16 field;
        UINT32 polls;
    };
    // Every count includes a tenth on top: 1300 becomes 1430 and 800 becomes 880. Fields 0 and 5
    // both get the 880 default.
    for (const Case c : {Case{6, 1430}, Case{9, 5720}, Case{10, 22000}, Case{13, 88000}, Case{14, 37400}, Case{0, 880},
                         Case{5, 880}}) {
        // Bit 4 is set as well to show that only the low four bits choose the timeout.
        board->config_space().set_word(0xC8, static_cast<UINT16>(0x10 | c.field));
        EXPECT_EQ(quorin_pcie_timeout_poll(&hw), c.polls) << c.field;
    }
}

TEST_F(QuorinMacTest, BusInformationAndLanId) {
    sim::TengigBoardConfig config;
    config.function = 1;
    // The low four bits are the speed, 2 for 5000, and the field from bit 4 up is the width, 4 for
    // x4.
    config.link_status = 0x0042;
    Make(config);
    ASSERT_EQ(quorin_get_bus_info(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.bus.type, quorin_bus_type_pci_express);
    EXPECT_EQ(hw.bus.width, quorin_bus_width_pcie_x4);
    EXPECT_EQ(hw.bus.speed, quorin_bus_speed_5000);
    EXPECT_EQ(hw.bus.lan_id, 1);
    EXPECT_EQ(hw.bus.func, 1);
    // The swap flips only func, from 1 to 0. lan_id keeps the port number, so the two may differ
    // from here on.
    W(0x10150, QUORIN_FACTPS_LFS); // functions swapped
    hw.mac.ops.set_lan_id(&hw);
    EXPECT_EQ(hw.bus.lan_id, 1);
    EXPECT_EQ(hw.bus.func, 0);

    // Width 3 is not a known lane count and becomes unknown, while speed 3 is still decoded.
    quorin_set_pci_config_data_generic(&hw, 0x0033);
    EXPECT_EQ(hw.bus.width, quorin_bus_width_unknown);
    EXPECT_EQ(hw.bus.speed, quorin_bus_speed_8000);
}

TEST_F(QuorinMacTest, StartAndReceiveDma) {
    W(QUORIN_CTRL_EXT, 0);
    ASSERT_EQ(quorin_start_hw(&hw), QUORIN_SUCCESS);
    EXPECT_FALSE(hw.adapter_stopped);
    EXPECT_TRUE(hw.mac.autotry_restart);
    EXPECT_NE(R(QUORIN_CTRL_EXT) & QUORIN_CTRL_EXT_NS_DIS, 0u);
    EXPECT_EQ(hw.phy.media_type, quorin_media_type_backplane);
    EXPECT_FALSE(hw.need_crosstalk_fix); // capabilities word bit 7 set
    // The queue select register holds the last value written, so 127 shows that the loop over the
    // queues ran to the end.
    EXPECT_EQ(R(QUORIN_RTTDQSEL), 127u);

    // Receive is changed with the security path paused, which waits for this ready bit. SECRXCTRL
    // reading 0 afterwards shows that the path was opened again.
    W(QUORIN_SECRXSTAT, QUORIN_SECRXSTAT_SECRX_RDY);
    ASSERT_EQ(quorin_enable_rx_dma(&hw, 1), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_RXCTRL), 1u);
    EXPECT_EQ(R(QUORIN_SECRXCTRL), 0u);
    ASSERT_EQ(quorin_enable_rx_dma(&hw, 0), QUORIN_SUCCESS);
    EXPECT_EQ(R(QUORIN_RXCTRL), 0u);

    // A security path that never reports ready is waited for, then ignored.
    W(QUORIN_SECRXSTAT, 0);
    board->faults().secrx_never_ready = true;
    const UINT64 start = NowMs();
    EXPECT_EQ(quorin_disable_sec_rx_path(&hw), QUORIN_SUCCESS);
    EXPECT_GE(NowMs() - start, 40u);
    EXPECT_EQ(quorin_clear_hw_cntrs(&hw), QUORIN_SUCCESS);

    UINT8 map[8] = {};
    // Three bits per priority, lowest first. The value holds 0 to 7 in order, so each priority
    // maps to the class of the same number.
    W(QUORIN_RTRUP2TC, 0x00FAC688);
    quorin_dcb_get_rtrup2tc(&hw, map);
    const UINT8 expected[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(std::vector<UINT8>(map, map + 8), std::vector<UINT8>(expected, expected + 8));
}

} // namespace
} // namespace quorin_test
