// Module 3's feature routines on boards of the other 10-gigabit
// generations, opened through the core: the copper PHY's link alarm as a
// link change, the sideband registers through their slots, the fourth
// generation's time adjustment and MAC loopback, and the first
// generation's analog space and descriptor caches.
#include "generation_machine.h"
#include "module3/chip/quorin_api.h"
#include "module3/chip/quorin_rastovel.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint32_t kEicr = 0x00800;

class Module3GenerationFeaturesTest : public GenerationMachineTest {
  protected:
    sim::MdioPhy& Phy(unsigned address = 1) { return *board->mdio().phy(address); }
    // A link alarm raised by the copper PHY, as its alarm registers show it.
    void RaiseLinkAlarm() {
        Phy().set_mmd(30, 0xFC00, 0x1);
        Phy().set_mmd(30, 0xFC01, 0x1000);
        Phy().set_mmd(7, 0xFC00, 0x200);
        Phy().set_mmd(7, 0xCC01, 0x1);
    }
    static HUX_STATUS SetLoopback(HUX_ADAPTER_HANDLE handle, HUX_LOOPBACK_MODE mode) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = mode;
        return _HuxQuorinSetLoopbackMode(handle, &settings);
    }
};

TEST_F(Module3GenerationFeaturesTest, TheCopperPhysAlarmIsALinkChange) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x15AD);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Hw(handle)->phy.type, quorin_phy_rastovelem_ext_t);
    (void)board->registers().read(kEicr);
    // No alarm: no change, and the internal side is left alone.
    board->generation_state().sideband.clear_log();
    EXPECT_EQ(HuxHasLinkChanged(handle), FALSE);
    EXPECT_TRUE(board->generation_state().sideband.writes_to(0, 0x420C).empty());

    // An alarm: a change, and the internal side set up at the PHY's speed.
    RaiseLinkAlarm();
    EXPECT_EQ(HuxHasLinkChanged(handle), TRUE);
    ASSERT_FALSE(board->generation_state().sideband.writes_to(0, 0x420C).empty());
    EXPECT_EQ(board->generation_state().sideband.writes_to(0, 0x420C)[0] & 0x700u, 0x400u);
    // Reading the alarms cleared them.
    EXPECT_EQ(Phy().get_mmd(30, 0xFC00), 0);
    EXPECT_EQ(HuxHasLinkChanged(handle), FALSE);
}

TEST_F(Module3GenerationFeaturesTest, AManagedPhyIsNotAskedForItsAlarm) {
    // Bit 24 of the interface select: the PHY is the manageability side's.
    HUX_ADAPTER_HANDLE handle =
        OpenDevice(0x15AD, [](sim::TengigBoardConfig& c) { c.variant.nw_mng_if_sel |= 0x01000000; });
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Hw(handle)->phy.type, quorin_phy_rastovelem_ext_t);
    ASSERT_NE(Hw(handle)->phy.nw_mng_if_sel & 0x01000000u, 0u);
    (void)board->registers().read(kEicr);
    RaiseLinkAlarm();
    EXPECT_EQ(HuxHasLinkChanged(handle), FALSE);
    EXPECT_EQ(Phy().get_mmd(30, 0xFC00), 0x1) << "the alarm was not read";
}

TEST_F(Module3GenerationFeaturesTest, TheCauseBitComesFirst) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x15AD);
    ASSERT_NE(handle, nullptr);
    board->registers().set(kEicr, 0x00100000);
    RaiseLinkAlarm();
    EXPECT_EQ(HuxHasLinkChanged(handle), TRUE);
    EXPECT_EQ(Phy().get_mmd(30, 0xFC00), 0x1) << "the alarm was not read";
}

TEST_F(Module3GenerationFeaturesTest, SidebandRegistersThroughTheSlots) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x15AD);
    ASSERT_NE(handle, nullptr);
    board->generation_state().sideband.set(0, 0x4208, 0x12345678);
    UINT32 value = 0;
    ASSERT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x4208, 0, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x420C, 0, 0x00000400), 0u);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C), 0x00000400u);
    // A transaction the bus ends with an error status.
    board->faults().generations.sideband_error = 0x1u << 18 | 0x5Au << 20;
    EXPECT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x4208, 0, &value), kJessarilAccessFailed);
    EXPECT_EQ(HuxWriteSideBandJessarilRegister32(handle, 0x420C, 0, 1), kJessarilAccessFailed);
}

TEST_F(Module3GenerationFeaturesTest, FourthGenerationTimeAdjustment) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1563);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, kMacRastovel);
    board->registers().set(0x08C14, 0x01000000);
    board->time().set_system_time(0x100000000ull);
    board->registers().log_writes(true);
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, 0x7FFFFFF), 0u);
    EXPECT_EQ(board->registers().values_written(0x08C18), (std::vector<uint32_t>{0x07FFFFFF}));
    EXPECT_TRUE(board->registers().values_written(0x08C1C).empty());
    EXPECT_EQ(board->time().system_time(), 0x100000000ull + 0x7FFFFFF);
    ASSERT_EQ(HuxTimesyncWriteTimeAdjustment(handle, -0x100), 0u);
    EXPECT_EQ(board->registers().values_written(0x08C18).back(), 0x80000100u);
    EXPECT_EQ(board->time().system_time(), 0x100000000ull + 0x7FFFFFF - 0x100);
}

TEST_F(Module3GenerationFeaturesTest, FourthGenerationMacLoopback) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1563);
    ASSERT_NE(handle, nullptr);
    // The loopback routines ask the PHY's kind: identify it.
    ASSERT_EQ(quorin_identify_phy(Hw(handle)), QUORIN_SUCCESS);
    ASSERT_EQ(Hw(handle)->phy.type, quorin_phy_aq);
    board->registers().log_writes(true);
    ASSERT_EQ(SetLoopback(handle, HUX_LOOPBACK_MODE_MAC), 0u);
    // The enable, then the MAC loopback bit of HLREG0; AUTOC untouched.
    EXPECT_TRUE(board->registers().values_written(0x042A0).empty());
    EXPECT_EQ(board->registers().values_written(0x04330), (std::vector<uint32_t>{0x1}));
    ASSERT_FALSE(board->registers().values_written(0x04240).empty());
    EXPECT_NE(board->registers().read(0x04240) & 0x8000u, 0u);
    ASSERT_EQ(SetLoopback(handle, HUX_LOOPBACK_MODE_NONE), 0u);
    EXPECT_EQ(board->registers().read(0x04240) & 0x8000u, 0u);
    EXPECT_EQ(board->registers().values_written(0x04330).back(), 0u);
}

TEST_F(Module3GenerationFeaturesTest, FirstGenerationAnalogSpaceAndDescriptorCache) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x10C6);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, kMacGesmaro);
    // The analog core sits behind the first generation's own window; no
    // page is selected.
    ASSERT_EQ(HuxWriteAnalogReg8(handle, 3, 0x24, 0x5A), 0u);
    EXPECT_EQ(board->analog().reg_of(0, 0x24), 0x5A);
    EXPECT_EQ(board->analog().page(), 0u);
    UINT8 value = 0;
    ASSERT_EQ(HuxReadAnalogReg8(handle, 3, 0x24, &value), 0u);
    EXPECT_EQ(value, 0x5A);
    // The first generation's descriptor-cache registers, through the slot.
    board->memories().set_descriptor_cache_dword(false, 5, 0x0C0C0005);
    UINT32 word = 0;
    ASSERT_EQ(HuxReadDescriptorCache32(handle, 5, &word), 0u);
    EXPECT_EQ(word, 0x0C0C0005u);
}

} // namespace
} // namespace module3_test
