// The switch chip layer on an opened PF and VF: the bus words and MSI-X
// count, the PF's reset roads, initialisation and fault record, a VF's
// bandwidth, the VF's queue count, reset and stop, and the statistics
// arithmetic.
#include <cstring>

#include "module6_fixture.h"

namespace module6_chip_test {
namespace {

using module6_test::SwitchTest;

// Drives the plimsk_* layer below the public calls: each test opens a handle, takes its Shared
// hardware struct, plants values in the simulated registers, and checks what the layer returns and
// what it left in the registers. Registers are dword numbers, and the queue ones repeat every 64,
// so 0x8000 + 64 * 248 belongs to queue 248. The VF's queues are the PF's queues 248 to 251, so
// what a VF call writes is read back through the PF's model. State carries over inside a test, so
// the order of its blocks matters.
class SwitchChip : public SwitchTest {};

TEST_F(SwitchChip, BusWordsAndMsixCount) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    plimsk_hw* hw = &Interface(handle)->Shared;
    sim::PciFunction& function = Function(kPf0);
    struct Word {
        uint16_t link_status;
        plimsk_bus_width width;
        plimsk_bus_speed speed;
    };
    // The low four bits of the word at 0x82 give the speed and the next six the width: 0x0083 is
    // speed 3 at x8, 0x0013 speed 3 at x1. 0x0104 is speed 4 at x16, and both come out as unknown
    // although the call still returns 0.
    for (const Word& w : {Word{0x0083, plimsk_bus_width_pcie_x8, plimsk_bus_speed_8000},
                          Word{0x0013, plimsk_bus_width_pcie_x1, plimsk_bus_speed_8000},
                          Word{0x0104, plimsk_bus_width_unknown, plimsk_bus_speed_unknown}}) {
        SCOPED_TRACE(w.link_status);
        function.poke16(0x82, w.link_status);
        EXPECT_EQ(plimsk_get_bus_info(hw), 0);
        EXPECT_EQ(hw->bus.width, w.width);
        EXPECT_EQ(hw->bus.speed, w.speed);
        // The capabilities and payloads don't come from the link status, so they must hold still
        // while the negotiated width and speed change.
        EXPECT_EQ(hw->bus_caps.width, plimsk_bus_width_pcie_x8);
        EXPECT_EQ(hw->bus_caps.payload, plimsk_bus_payload_512);
        EXPECT_EQ(hw->bus.payload, plimsk_bus_payload_256);
    }
    EXPECT_EQ(hw->mac.max_msix_vectors, 128);
    // The MSI-X size field holds the count less one, so 0x07FF asks for 2048 vectors; the result
    // is capped at 256.
    function.poke16(0xB2, 0x07FF);
    EXPECT_EQ(plimsk_get_pcie_msix_count_generic(hw), 256);
    // Relies on the loop having ended with 0x0104, which left the negotiated width unknown.
    EXPECT_EQ(plimsk_is_slot_appropriate(hw), FALSE); // x8 capable, x0 negotiated
}

TEST_F(SwitchChip, PfResetRoadsInitAndFaults) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    plimsk_hw* hw = &Interface(handle)->Shared;
    sim::SwitchBoard& model = Model(kPf0);
    // Two roads end in the same status, 0xC86A2005, and the counters tell them apart: with DMA
    // pending the reset is not issued (0 resets), while one that never completes was issued (1
    // reset).
    struct Road {
        const char* name;
        bool stuck, dma_pending, never_done;
        HUX_STATUS status;
        uint64_t pending, resets;
    };
    const Road roads[] = {
        {"a clean reset", false, false, false, 0, 0, 1},
        {"queues that stay enabled: counted, and the reset goes on", true, false, false, 0, 1, 1},
        {"DMA pending", false, true, false, 0xC86A2005, 0, 0},
        {"a reset that never completes", false, false, true, 0xC86A2005, 0, 1},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        // Faults stay set in the model until cleared, so each row starts from none and raises its
        // own.
        model.faults() = {};
        model.faults().enable_stuck = r.stuck;
        model.faults().dma_pending = r.dma_pending;
        model.faults().reset_never_done = r.never_done;
        // 0x4000 is the enable bit of queue 0. It has to be set beforehand, as the stuck fault
        // needs an enabled queue to hold on to.
        model.set_reg(0x8006, r.stuck ? 0x4000u : 0u);
        // Both counters keep running across the rows, so each row compares differences, not
        // totals.
        const uint64_t pending = hw->mac.reset_while_pending;
        const uint64_t resets = model.counters().pf_resets;
        EXPECT_EQ(HuxResetAdapter(handle), r.status);
        EXPECT_EQ(hw->mac.reset_while_pending - pending, r.pending);
        EXPECT_EQ(model.counters().pf_resets - resets, r.resets);
    }
    model.faults() = {};
    model.set_reg(0x8006, 0);
    // The initialisation's registers.
    hw->mac.default_vid = 5;
    // The VLAN set just before must be in place by now, because initialisation copies it into the
    // queues' tag registers: 5 << 16 | 0x1000003F is 0x1005003F, checked below at queue 3.
    EXPECT_EQ(plimsk_init_hw(hw), 0);
    EXPECT_EQ(model.reg(0x38), 0u);
    EXPECT_EQ(model.reg(0x30), 0u);
    EXPECT_EQ(model.reg(0x31), 0xFFFFu);
    EXPECT_EQ(model.reg(0x37), 0xFFFFu);
    // The location registers lie two apart and each holds its own queue's number. Queues near the
    // end are sampled because a fill that stops early would show there first.
    EXPECT_EQ(model.reg(0x12802 + 2 * 254), 254u);
    EXPECT_EQ(model.reg(0x12000), 0x400u);
    // The low part grows by 8 a queue: 8 * 255 is 0x7F8, so queue 255 holds 0x507F8.
    EXPECT_EQ(model.reg(0x800C + 64 * 255), 0x50000u | 8u * 255u);
    EXPECT_EQ(model.reg(0x8007 + 64 * 3), 5u << 16 | 0x1000003Fu);
    EXPECT_EQ(model.reg(0x8003 + 64 * 200), 0x2A20u);
    EXPECT_EQ(model.reg(0x4003 + 64 * 200), 0xA220u);
    EXPECT_EQ(model.reg(0x20C5), 0x300FF6u);
    EXPECT_EQ(model.reg(0x20C6), 0x39u);
    EXPECT_EQ(model.reg(0x20C3), 0x04808111u);
    EXPECT_EQ(hw->mac.itr_scale, 0);
    EXPECT_EQ(hw->iov.total_vfs, 7);
    // The fault record of type 0x10: address from 0x11 (high) and 0x10,
    // specinfo 0x12, flags 0x13 (bit 15 valid, bits 8-13 the function).
    model.set_reg(0x10, 0xDEAD0000);
    model.set_reg(0x11, 0x12);
    model.set_reg(0x12, 0x77);
    // The function field is 5 here and is reported as 6, since 0 is kept for faults with bit 14
    // set, as the next case shows. The low byte 0x21 is the type.
    model.set_reg(0x13, 0x8000 | 0x0500 | 0x21);
    plimsk_fault fault{};
    EXPECT_EQ(plimsk_get_fault(hw, 0x10, &fault), 0);
    EXPECT_EQ(fault.address, 0x12DEAD0000ull);
    EXPECT_EQ(fault.specinfo, 0x77u);
    EXPECT_EQ(fault.func, 6);
    EXPECT_EQ(fault.type, 0x21);
    // Reading a fault also writes the valid bit back to its flags register. The write log is
    // indexed by byte offset, hence the factor 4.
    EXPECT_EQ(model.registers().last_write(0x13 * 4), 0x8000u);
    // Bit 14 overrides the function field: the fault is reported as function 0, not as field 0
    // plus 1.
    model.set_reg(0x13, 0x4000 | 0x8000);
    EXPECT_EQ(plimsk_get_fault(hw, 0x10, &fault), 0);
    EXPECT_EQ(fault.func, 0);
    model.set_reg(0x13, 0);
    EXPECT_EQ(plimsk_get_fault(hw, 0x10, &fault), -2);
    EXPECT_EQ(plimsk_get_fault(hw, 0x4, &fault), -2);
    // A VF's bandwidth: interval by bus speed, credit by rate.
    hw->iov.num_vfs = 2;
    struct Rate {
        plimsk_bus_speed speed;
        bool fpga;
        int rate;
        INT32 status;
        uint32_t written;
    };
    // The credit is rate * 128 / 125, rounded down. Below 4000 the interval doubles and the credit
    // stays: 3999 gives 4094 (0xFFE) with 0x100000 at 8000. From 4000 on the interval is the base
    // one and the credit is halved: 4000 gives 4096 / 2 = 0x800. The base interval is 0x80000,
    // 0x40000 or 0x20000 by bus speed. An FPGA multiplies the rounded credit by 5: 4094 * 5 is
    // 0x4FF6. Rate 0 gives credit 0xFFFF, above the 0xC800 of the highest accepted rate.
    const Rate rates[] = {
        {plimsk_bus_speed_8000, false, 0, 0, 0x8FFFF},      {plimsk_bus_speed_8000, false, 1, 0, 0x100001},
        {plimsk_bus_speed_8000, false, 3999, 0, 0x100FFE},  {plimsk_bus_speed_8000, true, 3999, 0, 0x104FF6},
        {plimsk_bus_speed_8000, false, 4000, 0, 0x80800},   {plimsk_bus_speed_8000, false, 100000, 0, 0x8C800},
        {plimsk_bus_speed_8000, false, 100001, -2, 0},      {plimsk_bus_speed_2500, false, 1, 0, 0x40001},
        {plimsk_bus_speed_2500, false, 4000, 0, 0x20800},   {plimsk_bus_speed_5000, false, 3999, 0, 0x80FFE},
        {plimsk_bus_speed_5000, false, 100000, 0, 0x4C800},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(testing::Message() << r.speed << " " << r.rate << (r.fpga ? " fpga" : ""));
        hw->bus.speed = r.speed;
        hw->fpga = r.fpga ? TRUE : FALSE;
        // Cleared so that the refused rate, 100001, can be seen to have written nothing.
        model.set_reg(0x2081, 0);
        EXPECT_EQ(hw->iov.ops.configure_tc(hw, 1, r.rate), r.status);
        EXPECT_EQ(model.reg(0x2081), r.written);
        if (r.status == 0) {
            EXPECT_EQ(model.reg(0x2041), 0x10000u);
            EXPECT_EQ(model.reg(0x2001), 0x10000u);
        }
    }
    // With num_vfs at 2 the valid indexes are 0 and 1, so index 2 is refused.
    EXPECT_EQ(hw->iov.ops.configure_tc(hw, 2, 100), -2);
    hw->fpga = FALSE;
    // A VLAN range whose last VLAN passes 4095 would write the next VSI's
    // table: refused.
    EXPECT_EQ(plimsk_update_vlan(hw, 4090 | 9u << 16, 0, TRUE), -2);
    // The low half of the word is the first VLAN and the high half how many follow it, so this
    // sets 4090 to 4095. 4090 is dword 127 bit 26, which gives bits 26 to 31, 0xFC000000.
    EXPECT_EQ(plimsk_update_vlan(hw, 4090 | 5u << 16, 0, TRUE), 0);
    EXPECT_EQ(model.reg(0x14000 + 127), 0xFC000000u);
    // VLANs 33 and 34 are bits 1 and 2 of dword 1. Each VSI owns 128 dwords, so VSI 1 starts at
    // 0x14000 + 128. Clearing 33 afterwards must leave 34's bit alone.
    EXPECT_EQ(plimsk_update_vlan(hw, 33 | 1u << 16, 1, TRUE), 0);
    EXPECT_EQ(model.reg(0x14000 + 128 + 1), 0x6u);
    EXPECT_EQ(plimsk_update_vlan(hw, 33, 1, FALSE), 0);
    EXPECT_EQ(model.reg(0x14000 + 128 + 1), 0x4u);
    EXPECT_EQ(plimsk_update_vlan(hw, 1, 65, TRUE), -2);
}

TEST_F(SwitchChip, VfQueueCountResetAndStop) {
    StartSwitch();
    HUX_ADAPTER_HANDLE pf = OpenFunction(kPf0);
    HUX_ADAPTER_HANDLE vf = OpenFunction(kVf);
    ASSERT_NE(pf, nullptr);
    ASSERT_NE(vf, nullptr);
    // The PF's set-up gives every queue its own location register.
    ASSERT_EQ(plimsk_init_hw(&Interface(pf)->Shared), 0);
    plimsk_hw* hw = &Interface(vf)->Shared;
    EXPECT_EQ(hw->mac.max_queues, 128);
    // Bits from 9 up of the first queue's length register carry the interrupt scale. Only queue
    // 248 gets it here; after the reset all four queues must hold it.
    Model(kPf0).set_reg(0x8002 + 64 * 248, 3u << 9);
    EXPECT_EQ(plimsk_init_hw(hw), 0);
    EXPECT_EQ(hw->mac.max_queues, 4);
    EXPECT_EQ(hw->mac.itr_scale, 3);
    // Stop and reset reprogram the ring bases with the address encoding.
    UINT8 mac[6] = {};
    // This read also stores the address in perm_addr, which the reset below encodes into the ring
    // bases.
    EXPECT_EQ(HuxReadAdapterMacAddress(vf, mac), 0u);
    // Enables the VF's second queue, so that the reset has something to disable.
    Model(kPf0).set_reg(0x8006 + 64 * 249, 0x4000);
    const uint64_t resets = Model(kVf).counters().vf_resets;
    EXPECT_EQ(plimsk_reset_hw(hw), 0);
    EXPECT_EQ(Model(kVf).counters().vf_resets - resets, 1u);
    EXPECT_EQ(Model(kPf0).reg(0x8006 + 64 * 249) & 0x4000, 0u);
    // For the address 56:34:12:9A:78:D6 the low base is the last three bytes followed by 00, and
    // the high base is FF followed by the first three. Transmit and receive queues get the same
    // low base.
    for (uint32_t q = 248; q < 252; ++q) {
        EXPECT_EQ(Model(kPf0).reg(0x8000 + 64 * q), 0x9A78D600u);
        EXPECT_EQ(Model(kPf0).reg(0x4000 + 64 * q), 0x9A78D600u);
        EXPECT_EQ(Model(kPf0).reg(0x8001 + 64 * q), 0xFF563412u);
        EXPECT_EQ(Model(kPf0).reg(0x8002 + 64 * q), 3u << 9);
    }
    // A reset that never completes; a stop with no address writes zeros.
    Model(kVf).faults().reset_never_done = true;
    EXPECT_EQ(plimsk_reset_hw(hw), -7);
    // The stop encodes whatever perm_addr holds, and an all-zero address gives plain zeros,
    // without the FF in the high base.
    std::memset(hw->mac.perm_addr, 0, 6);
    EXPECT_EQ(plimsk_stop_hw(hw), 0);
    EXPECT_EQ(Model(kPf0).reg(0x8000 + 64 * 248), 0u);
    EXPECT_EQ(Model(kPf0).reg(0x8001 + 64 * 251), 0u);
    // A VF whose queue registers read all ones has none.
    Model(kVf).faults().all_ones = true;
    EXPECT_EQ(plimsk_init_hw(hw), -3);
    EXPECT_EQ(hw->mac.max_queues, 0);
}

TEST_F(SwitchChip, StatisticsArithmetic) {
    StartSwitch();
    HUX_ADAPTER_HANDLE handle = OpenFunction(kPf0);
    ASSERT_NE(handle, nullptr);
    plimsk_hw* hw = &Interface(handle)->Shared;
    sim::SwitchBoard& model = Model(kPf0);
    plimsk_hw_stats stats{};
    // The first update takes the counters as a base.
    model.set_reg(0x8009 + 64 * 2, 10);
    model.set_reg(0x800A + 64 * 2, 0xFFFFFF00);
    model.set_reg(0x800B + 64 * 2, 0);
    model.set_reg(0x3805, 7);
    plimsk_update_hw_stats(hw, &stats);
    EXPECT_EQ(stats.q[2].tx_packets.count, 0u);
    // A 32-bit counter that wraps, a 48-bit pair that carries.
    model.set_reg(0x8009 + 64 * 2, 3);
    model.set_reg(0x800A + 64 * 2, 0x100);
    model.set_reg(0x800B + 64 * 2, 1);
    model.set_reg(0x3805, 9);
    plimsk_update_hw_stats(hw, &stats);
    // 3 - 10 modulo 2^32 is 0xFFFFFFF9. For the bytes, 0x1_00000100 less 0x0_FFFFFF00 is 0x200,
    // which needs the borrow from the high half.
    EXPECT_EQ(stats.q[2].tx_packets.count, 0xFFFFFFF9u);
    EXPECT_EQ(stats.q[2].tx_bytes.count, 0x200u);
    EXPECT_EQ(stats.vlan_drop.count, 2u);
    // A tag change moves the bases without counting.
    model.set_reg(0x8007 + 64 * 2, 0x5);
    model.set_reg(0x8009 + 64 * 2, 8);
    plimsk_update_hw_stats(hw, &stats);
    EXPECT_EQ(stats.q[2].tx_packets.count, 0xFFFFFFF9u);
    EXPECT_EQ(stats.q[2].tx_packets.base_l, 8u);
    // The packet counter needs no high base, so base_h keeps the tag with the top bit set. A
    // zeroed structure can't match even tag 0, which is why a first update counts nothing.
    EXPECT_EQ(stats.q[2].tx_packets.base_h, 0x80000005u);
    // Receive: the tag in bits 2-8 of 0x4006, drops and 48-bit bytes.
    model.set_reg(0x400A + 64 * 1, 4);
    model.set_reg(0x400B + 64 * 1, 1);
    model.set_reg(0x400C + 64 * 1, 400);
    plimsk_update_hw_stats(hw, &stats);
    EXPECT_EQ(stats.q[1].rx_packets.count, 4u);
    EXPECT_EQ(stats.q[1].rx_drops.count, 1u);
    EXPECT_EQ(stats.q[1].rx_bytes.count, 400u);
    // The public calls: a short buffer, a clear.
    std::vector<uint8_t> buffer(sizeof(plimsk_hw_stats));
    EXPECT_EQ(HuxGetAdapterStatistics(handle, buffer.data(), static_cast<UINT32>(buffer.size() - 1)), 0xC86A0002u);
    // The clear takes the present value, 4, as the adapter's new base, so the 6 set next is
    // reported as 2. These statistics are separate from the local structure used above.
    EXPECT_EQ(HuxClearAdapterStatistics(handle), 0u);
    model.set_reg(0x400A + 64 * 1, 6);
    EXPECT_EQ(HuxGetAdapterStatistics(handle, buffer.data(), static_cast<UINT32>(buffer.size())), 0u);
    plimsk_hw_stats copied{};
    std::memcpy(&copied, buffer.data(), sizeof(copied));
    EXPECT_EQ(copied.q[1].rx_packets.count, 2u);
    // The 48-bit base carries into its high half; a zero delta changes
    // nothing.
    plimsk_hw_stat stat{0, 0xFFFFFFF0u, 0};
    plimsk_update_hw_base_48b(&stat, 0x20);
    EXPECT_EQ(stat.base_l, 0x10u);
    EXPECT_EQ(stat.base_h, 1u);
    plimsk_update_hw_base_48b(&stat, 0);
    EXPECT_EQ(stat.base_h, 1u);
}

} // namespace
} // namespace module6_chip_test
