// The switch chip layer's SR-IOV register operations on a PF: queues,
// vectors, rates and queue maps divided among VFs, a VF's interrupt
// moderator, default address and VLAN, reset and logical port, its queue
// statistics, the PF's interrupt moderator and the DGLORT decoder. Each
// operation's writes are checked where they carry meaning and, whole, as a
// golden (their number and a digest of the ordered write log).
#include "module6_fixture.h"

namespace module6_sriov_test {
namespace {

using module6_test::SwitchTest;

// The ordered write log in one number (FNV-1a over offset and value).
uint64_t Digest(const std::vector<sim::ModelRegisterFile::LoggedWrite>& log) {
    uint64_t hash = 1469598103934665603ull;
    for (const sim::ModelRegisterFile::LoggedWrite& w : log)
        for (uint32_t word : {w.offset, w.value})
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((word >> (8 * b)) & 0xFFu)) * 1099511628211ull;
    return hash;
}

class SwitchSriov : public SwitchTest {
  protected:
    void SetUp() override {
        SwitchTest::SetUp();
        StartSwitch();
        handle = OpenFunction(kPf0);
        ASSERT_NE(handle, nullptr);
        hw = &Interface(handle)->Shared;
        model = &Model(kPf0);
        hw->mac.default_vid = 5;
        hw->iov.total_vfs = 7;
        model->registers().log_writes(true);
    }
    // The writes since the last call.
    std::vector<sim::ModelRegisterFile::LoggedWrite> Writes() {
        std::vector<sim::ModelRegisterFile::LoggedWrite> log = model->registers().write_log();
        model->registers().clear_write_log();
        return log;
    }
    uint32_t Reg(uint32_t number) { return model->reg(number); }
    uint32_t Slot(uint32_t n) {
        EXPECT_EQ(Reg(0x2800 + n), Reg(0x3000 + n)) << "map slot " << n;
        return Reg(0x2800 + n);
    }

    HUX_ADAPTER_HANDLE handle = nullptr;
    plimsk_hw* hw = nullptr;
    sim::SwitchBoard* model = nullptr;
};

TEST_F(SwitchSriov, ResourcesModeratorsAddressAndReset) {
    plimsk_iov_ops& iov = hw->iov.ops;
    EXPECT_EQ(iov.assign_resources(hw, 2, 65), -2);
    EXPECT_EQ(iov.assign_resources(hw, 2, 1), -2);
    EXPECT_EQ(iov.assign_resources(hw, 8, 8), -2);
    EXPECT_TRUE(Writes().empty());

    // Two VFs of 16 queues and 32 vectors: VF 0 from queue 224, VF 1 from
    // 240; vectors 256 and 288.
    ASSERT_EQ(iov.assign_resources(hw, 2, 2), 0);
    const std::vector<sim::ModelRegisterFile::LoggedWrite> assigned = Writes();
    EXPECT_EQ(hw->iov.num_vfs, 2);
    EXPECT_EQ(Reg(0x2001), 0x1FFFFFu);
    EXPECT_EQ(Reg(0x18846), 0xFFFFFFFFu);
    EXPECT_EQ(Reg(0x8007 + 64 * 223), 5u << 16 | 0x1000003Fu);
    EXPECT_EQ(Reg(0x4006 + 64 * 128), 0xFCu);
    EXPECT_EQ(Reg(0x8007 + 64 * 241), 1u | 1u << 10 | 5u << 16 | 0x40u);
    EXPECT_EQ(Reg(0x4007 + 64 * 241), 0x201u);
    EXPECT_EQ(Reg(0x4006 + 64 * 241), 0x104u);
    EXPECT_EQ(Reg(0x12800 + 2 * 257), 256u);
    EXPECT_EQ(Reg(0x12800 + 2 * 288), 256u);
    EXPECT_EQ(Reg(0x12800), 288u);
    EXPECT_EQ(Slot(3), 227u);
    EXPECT_EQ(Slot(100), 224u);
    EXPECT_EQ(Slot(256 + 15), 255u);
    EXPECT_EQ(Slot(300), 240u);
    EXPECT_EQ(Slot(512), 0u);
    EXPECT_EQ(assigned.size(), 6u + 32u + 2u + 96u * 3u + 511u + 1u + 32u * 4u + 2048u * 2u);
    EXPECT_EQ(Digest(assigned), 0x14212FEA2DB7AD2Aull);

    // The moderators: the highest unmasked vector of the VF's range, linked
    // from the next VF's first vector or, for the last VF, from 0x12800.
    for (uint32_t v = 300; v < 320; ++v)
        model->set_reg(0x11003 + 4 * v, 1);
    ASSERT_EQ(iov.assign_int_moderator(hw, 1), 0);
    EXPECT_EQ(Reg(0x12800), 299u);
    ASSERT_EQ(iov.assign_int_moderator(hw, 0), 0);
    EXPECT_EQ(Reg(0x12800 + 2 * 288), 287u);
    EXPECT_EQ(iov.assign_int_moderator(hw, 2), -2);
    (void)Writes();

    // VF 0's default address and VLAN (the switch VLAN: no PF VLAN).
    plimsk_vf_info vf0{};
    vf0.vf_idx = 0;
    vf0.sw_vid = 7;
    const UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(vf0.mac, mac, 6);
    ASSERT_EQ(iov.assign_default_mac_vlan(hw, &vf0), 0);
    EXPECT_EQ(Reg(0x8000 + 64 * 224), 0x33445500u);
    EXPECT_EQ(Reg(0x8001 + 64 * 224), 0xFF021122u);
    EXPECT_EQ(Reg(0x8007 + 64 * 239), 0x40u | 7u << 16);
    EXPECT_EQ(Slot(0), 224u);
    EXPECT_EQ(Digest(Writes()), 0x108CE6D215065B3Full);
    // A PF VLAN is marked; a queue that never stops refuses the address.
    vf0.pf_vid = 9;
    model->faults().enable_stuck = true;
    model->set_reg(0x8006 + 64 * 224, 0x4000);
    EXPECT_EQ(iov.assign_default_mac_vlan(hw, &vf0), -6);
    EXPECT_EQ(Reg(0x8007 + 64 * 224), 0x40u | 9u << 16);
    EXPECT_EQ(Reg(0x8000 + 64 * 224), 0x33445500u);
    model->faults().enable_stuck = false;
    EXPECT_EQ(iov.assign_default_mac_vlan(hw, nullptr), -2);
    (void)Writes();

    // VF 1's reset, on VSI 3.
    plimsk_vf_info vf1{};
    vf1.vf_idx = 1;
    vf1.vsi = 3;
    vf1.pf_vid = 12;
    std::memcpy(vf1.mac, mac, 6);
    model->set_reg(0x14000 + 128 * 3 + 5, 0xFFFF);
    ASSERT_EQ(iov.reset_resources(hw, &vf1), 0);
    EXPECT_EQ(Reg(0x18846), 0x2u);
    EXPECT_EQ(Reg(0x8007 + 64 * 245), 1u | 0x40u | 1u << 10 | 12u << 16);
    EXPECT_EQ(Reg(0x4006 + 64 * 245), 0x104u);
    EXPECT_EQ(Reg(0x2001), 0x1FFFFFu);
    EXPECT_EQ(Reg(0x12800), 288u);
    EXPECT_EQ(Reg(0x12800 + 2 * 300), 299u);
    EXPECT_EQ(Reg(0x14000 + 128 * 3 + 5), 0u);
    EXPECT_EQ(Reg(0x8001 + 64 * 255), 0xFF021122u);
    EXPECT_EQ(Slot(256 + 15), 255u);
    EXPECT_EQ(Slot(256 + 16), 240u);
    EXPECT_EQ(Digest(Writes()), 0x57E3C9322EBBA61Bull);
    EXPECT_EQ(iov.reset_resources(hw, nullptr), -2);

    // A logical port inside the port map, and one outside it.
    hw->mac.dglort_map = 0xFF000100;
    ASSERT_EQ(iov.set_lport(hw, &vf1, 5, 0x3), 0);
    EXPECT_EQ(vf1.glort, 0x105);
    EXPECT_EQ(vf1.vf_flags, 0xB);
    EXPECT_EQ(iov.set_lport(hw, &vf1, 0x105, 0), -2);

    // VF 1's statistics: its queues from 240, one record each.
    plimsk_hw_stats_q stats[16] = {};
    model->set_reg(0x8009 + 64 * 241, 5);
    iov.update_stats(hw, stats, 1);
    EXPECT_EQ(stats[1].tx_packets.count, 0u) << "the first update takes the base";
    model->set_reg(0x8009 + 64 * 241, 8);
    iov.update_stats(hw, stats, 1);
    EXPECT_EQ(stats[1].tx_packets.count, 3u);
}

TEST_F(SwitchSriov, PfInitModeratorAndDglortDecoder) {
    // The PF's initialisation, whole (its meaning is checked in the chip
    // layer's test).
    ASSERT_EQ(plimsk_init_hw(hw), 0);
    const std::vector<sim::ModelRegisterFile::LoggedWrite> init = Writes();
    EXPECT_EQ(init.size(), 11u + 255u + 1u + 256u * 4u + 3u);
    EXPECT_EQ(Digest(init), 0x29F0D0949952D097ull);
    for (uint32_t v = 200; v < 256; ++v)
        model->set_reg(0x11003 + 4 * v, 1);
    hw->mac.ops.update_int_moderator(hw);
    EXPECT_EQ(Reg(0x12A00), 199u);
    EXPECT_EQ(Reg(0x12800), 199u);
    EXPECT_EQ(model->registers().values_written(0x12000 * 4), (std::vector<uint32_t>{0, 0x400}));
    (void)Writes();

    plimsk_dglort_cfg cfg{};
    cfg.glort = 0x100;
    cfg.idx = 1;
    cfg.queue_b = 16;
    cfg.queue_l = 3;
    cfg.rss_l = 1;
    cfg.pc_l = 2;
    cfg.vsi_l = 1;
    struct Refused {
        const char* field;
        void (*spoil)(plimsk_dglort_cfg&);
    };
    for (const Refused& r : {Refused{"idx", [](plimsk_dglort_cfg& c) { c.idx = 8; }},
                             Refused{"rss_l", [](plimsk_dglort_cfg& c) { c.rss_l = 8; }},
                             Refused{"pc_l", [](plimsk_dglort_cfg& c) { c.pc_l = 4; }},
                             Refused{"vsi_l", [](plimsk_dglort_cfg& c) { c.vsi_l = 7; }},
                             Refused{"vsi_b", [](plimsk_dglort_cfg& c) { c.vsi_b = 65; }},
                             Refused{"queue_l", [](plimsk_dglort_cfg& c) { c.queue_l = 9; }},
                             Refused{"queue_b", [](plimsk_dglort_cfg& c) { c.queue_b = 256; }}}) {
        plimsk_dglort_cfg spoilt = cfg;
        r.spoil(spoilt);
        EXPECT_EQ(plimsk_configure_dglort_map(hw, &spoilt), -2) << r.field;
    }
    EXPECT_EQ(plimsk_configure_dglort_map(hw, nullptr), -2);
    EXPECT_TRUE(Writes().empty());
    model->set_reg(0x8007 + 64 * 22, 0x12345000 | 0x7F);
    ASSERT_EQ(plimsk_configure_dglort_map(hw, &cfg), 0);
    // Eight queues from 16, two to an RSS set: glorts 0x100 to 0x103, the
    // priority class the set's low two bits.
    EXPECT_EQ(Reg(0x800D + 64 * 17), 0x100u);
    EXPECT_EQ(Reg(0x400E + 64 * 23), 0x103u);
    EXPECT_EQ(Reg(0x8007 + 64 * 22), 0x12345000u | 0x7Fu | 3u << 7);
    EXPECT_EQ(Reg(56 + 1), 16u | 1u << 8 | 2u << 11 | 1u << 13 | 3u << 24);
    EXPECT_EQ(Reg(48 + 1), 0xFFF80100u);
    EXPECT_EQ(Digest(Writes()), 0x111087F42787C238ull);
}

} // namespace
} // namespace module6_sriov_test
