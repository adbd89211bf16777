// Starting a 40-gigabit adapter opened with transmit and receive work,
// again after a start that failed: every step after the host memory cache
// is built, refused once by the firmware, fails the start, and the start
// asked again builds the cache afresh; the release then gives back every
// DMA block (and LeakSanitizer finds none of the cache's host memory).
#include "module5/chip/zantor_adminq_cmd.h"
#include "module5_fixture.h"

namespace module5_start_test {
namespace {

using module5_test::Module5MachineTest;

// Transmit/receive set-up, NVM and flash access, the adapter's own queue.
constexpr UINT32 kTxRxFlags = 0xF0000000u;
// The same with the promiscuous start.
constexpr UINT32 kPromiscuousFlags = kTxRxFlags | 0x01000000u;

TEST_F(Module5MachineTest, StartRetriedAfterALateFailureBuildsTheCacheOnce) {
    struct Case {
        const char* step;
        uint16_t opcode;
        UINT32 flags;
    };
    const Case cases[] = {
        {"the MAC configuration", zantor_aqc_opc_set_mac_config, kTxRxFlags},
        {"the link events", zantor_aqc_opc_set_phy_int_mask, kTxRxFlags},
        {"the VSI parameters read", zantor_aqc_opc_get_vsi_parameters, kPromiscuousFlags},
        {"the VSI parameters written", zantor_aqc_opc_update_vsi_parameters, kPromiscuousFlags},
        {"the promiscuous mode", zantor_aqc_opc_set_vsi_promiscuous_modes, kPromiscuousFlags},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0));
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.step);
        const sim::PciAddress address = sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0);
        const size_t blocks = driver->live_allocations();
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(address, &handle, c.flags), 0u);
        Board(address)->firmware().fault(c.opcode).busy = 1;
        EXPECT_NE(HuxStartAdapter(handle), 0u);
        EXPECT_TRUE(Hw(handle)->adapter_stopped);
        // Nothing of the cache is left for the next start to build over.
        EXPECT_EQ(Hw(handle)->hmc.hmc_obj, nullptr);
        EXPECT_EQ(Hw(handle)->hmc.sd_table.sd_entry, nullptr);
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        EXPECT_FALSE(Hw(handle)->adapter_stopped);
        ASSERT_NE(Hw(handle)->hmc.sd_table.sd_entry, nullptr);
        EXPECT_EQ(Hw(handle)->hmc.sd_table.sd_entry[0].u.bp.ref_cnt, 1u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        EXPECT_EQ(driver->live_allocations(), blocks);
    }
}

} // namespace
} // namespace module5_start_test
