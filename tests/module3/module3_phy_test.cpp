// The PHY, I2C, analog and sideband paths of module 3 on the board model:
// PHY registers by MDIO device and their failure, the PHY's address,
// identity, firmware version and reset with their status conversions, the
// pluggable module's bytes, the paged analog space under the semaphore and
// its range, the sideband bus's checks and failure.
#include "module3_fixture.h"

#include "module3/chip/quorin_api.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint32_t kTnPhyId = 0x00A19410;

class Module3PhyTest : public Module3MachineTest {
  protected:
    // The backplane board with a copper PHY at MDIO address 0.
    HUX_ADAPTER_HANDLE OpenWithPhy(uint32_t id = kTnPhyId) {
        return StartAndOpen({}, [id](sim::TengigBoard& board) { AddPhyWithId(board, 0, id); });
    }
};

TEST_F(Module3PhyTest, PhyRegistersByDeviceAndTheirFailure) {
    HUX_ADAPTER_HANDLE handle = OpenWithPhy();
    ASSERT_NE(handle, nullptr);
    sim::SetTengigPhyRegister(*board_, 0, 3, 0x0020, 0x1234);
    sim::SetTengigPhyRegister(*board_, 0, 1, 0x0020, 0x4321);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadPhyRegister16Ex(handle, 3, 0x0020, &value), 0u);
    EXPECT_EQ(value, 0x1234);
    // The plain calls reach device 1.
    EXPECT_EQ(HuxReadPhyRegister16(handle, 0x0020, &value), 0u);
    EXPECT_EQ(value, 0x4321);
    EXPECT_EQ(HuxWritePhyRegister16Ex(handle, 7, 0x0010, 0xBEEF), 0u);
    EXPECT_EQ(sim::TengigPhyRegister(board_->mdio(), 0, 7, 0x0010), 0xBEEF);
    EXPECT_EQ(HuxWritePhyRegister16(handle, 0x0011, 0xCAFE), 0u);
    EXPECT_EQ(sim::TengigPhyRegister(board_->mdio(), 0, 1, 0x0011), 0xCAFE);
    EXPECT_EQ(_HuxQuorinReadPhyRegister16Ex(handle, 3, 0, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinReadPhyRegister16(handle, 0, nullptr), HUX_INVALID_PARAMETER);

    // An MDIO cycle that never completes is a hardware failure.
    board_->faults().mdio_busy = true;
    EXPECT_EQ(HuxReadPhyRegister16Ex(handle, 3, 0x0020, &value), kHardwareFailure);
    EXPECT_EQ(HuxWritePhyRegister16Ex(handle, 3, 0x0020, 1), kHardwareFailure);
    EXPECT_EQ(HuxReadPhyRegister16(handle, 0x0020, &value), kHardwareFailure);
    EXPECT_EQ(HuxWritePhyRegister16(handle, 0x0020, 1), kHardwareFailure);
}

TEST_F(Module3PhyTest, AddressIdentityAndFirmwareVersion) {
    HUX_ADAPTER_HANDLE handle = OpenWithPhy();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetPhyAddress(handle), 0u);
    EXPECT_EQ(HuxSetPhyAddress(handle, 31), 0u);
    EXPECT_EQ(HuxGetPhyAddress(handle), 31u);
    EXPECT_EQ(HuxSetPhyAddress(handle, 32), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxGetPhyAddress(handle), 31u);
    ASSERT_EQ(HuxSetPhyAddress(handle, 0), 0u);

    UINT32 id = 0;
    EXPECT_EQ(HuxGetPhyId(handle, &id), 0u);
    EXPECT_EQ(id, kTnPhyId);
    EXPECT_EQ(_HuxQuorinGetPhyId(handle, nullptr), HUX_INVALID_PARAMETER);
    // An identity still unknown is looked for first.
    _HuxQuorinHw(handle)->phy.id = 0;
    _HuxQuorinHw(handle)->phy.type = quorin_phy_unknown;
    EXPECT_EQ(HuxGetPhyId(handle, &id), 0u);
    EXPECT_EQ(id, kTnPhyId);
    // One the chip layer does not find again stays 0.
    _HuxQuorinHw(handle)->phy.id = 0;
    EXPECT_EQ(HuxGetPhyId(handle, &id), 0u);
    EXPECT_EQ(id, 0u);

    // This PHY keeps its firmware version where its chip-layer routine
    // reads it; the status is the chip layer's own.
    UINT16 version = 0;
    const INT32 expected = quorin_get_phy_firmware_version(_HuxQuorinHw(handle), &version);
    EXPECT_EQ(HuxGetPhyFirmwareVersion(handle, &version), static_cast<HUX_STATUS>(expected));
    // Other PHY kinds have none.
    _HuxQuorinHw(handle)->phy.type = quorin_phy_none;
    EXPECT_EQ(HuxGetPhyFirmwareVersion(handle, &version), HUX_FEATURE_NOT_ENABLED_IN_HW);
}

INT32 FailingReset(quorin_hw*) { return QUORIN_ERR_RESET_FAILED; }

TEST_F(Module3PhyTest, ResetStatusConversions) {
    HUX_ADAPTER_HANDLE handle = OpenWithPhy();
    ASSERT_NE(handle, nullptr);
    quorin_hw* hw = _HuxQuorinHw(handle);
    EXPECT_EQ(HuxResetPhy(handle), 0u);
    EXPECT_FALSE(hw->phy.reset_if_overtemp);
    hw->phy.ops.reset = FailingReset;
    EXPECT_EQ(HuxResetPhy(handle), kResetFailed);
    hw->phy.ops.reset = nullptr; // the chip layer answers "not there"
    EXPECT_EQ(HuxResetPhy(handle), kNotImplemented);
}

TEST_F(Module3PhyTest, PagedAnalogAccessUnderTheSemaphoreAndItsRange) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    board_->analog().set_reg(14, 0x30, 0x5A);
    UINT8 value = 0;
    EXPECT_EQ(HuxReadAnalogReg8(handle, 14, 0x30, &value), 0u);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(HuxWriteAnalogReg8(handle, 9, 0x31, 0xA5), 0u);
    EXPECT_EQ(board_->analog().reg_of(9, 0x31), 0xA5);
    EXPECT_EQ(board_->analog().page(), 9u);
    EXPECT_EQ(HuxReadAnalogReg8(handle, 15, 0x30, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxWriteAnalogReg8(handle, 15, 0x30, 1), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinReadAnalogReg8Ex(handle, 1, 0x30, nullptr), HUX_INVALID_PARAMETER);
    // Page and register were reached while the semaphore bit was held, and
    // it is free again.
    EXPECT_EQ(board_->counters().analog_unguarded_paged, 0u);
    EXPECT_EQ(board_->registers().read(sim::TengigBoard::kSwFwSync) & 0x8u, 0u);
    const std::vector<sim::TengigBoard::AnalogWrite> expected = {
        {0, 1, 14, true}, {14, 1, 9, true}, {9, 0x31, 0xA5, true}};
    EXPECT_EQ(board_->analog().writes(), expected);

    // A semaphore that cannot be taken: the chip layer's status, nothing
    // written.
    board_->analog().clear_writes();
    board_->faults().smbi_stuck = true;
    const HUX_STATUS refused = HuxWriteAnalogReg8(handle, 2, 0x10, 1);
    EXPECT_NE(refused, 0u);
    EXPECT_EQ(refused, static_cast<HUX_STATUS>(QUORIN_ERR_SWFW_SYNC));
    EXPECT_TRUE(board_->analog().writes().empty());

    // The plain analog routines take no page.
    board_->faults().smbi_stuck = false;
    board_->analog().set_reg(9, 0x40, 0x77);
    EXPECT_EQ(_HuxQuorinReadAnalogReg8(handle, 0x40, &value), 0u);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(_HuxQuorinReadAnalogReg8(handle, 0x40, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(Module3PhyTest, TheFirstGenerationLooksAtNoPage) {
    sim::TengigBoardConfig config;
    config.device_id = 0x10C6;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->HuxMacType, kMacGesmaro);
    UINT8 value = 0;
    // Page 15 is not refused and no page is selected: the plain analog
    // operation reaches the register on the page the core has.
    EXPECT_EQ(HuxWriteAnalogReg8(handle, 15, 0x24, 0x3C), 0u);
    EXPECT_EQ(board_->analog().reg_of(0, 0x24), 0x3C);
    EXPECT_EQ(board_->analog().page(), 0u);
    board_->analog().set_reg(0, 0x25, 0xC3);
    EXPECT_EQ(HuxReadAnalogReg8(handle, 15, 0x25, &value), 0u);
    EXPECT_EQ(value, 0xC3);
    for (const sim::TengigBoard::AnalogWrite& write : board_->analog().writes())
        EXPECT_NE(write.reg, 1u) << "a page select";
}

TEST_F(Module3PhyTest, SidebandChecksAndFailure) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    UINT32 value = 0;
    struct Case {
        UINT32 Register;
        UINT32 Target;
        HUX_STATUS Status;
    };
    // The second generation has no sideband bus: the chip layer refuses.
    for (const Case c : {Case{0x4000, 8, HUX_INVALID_PARAMETER}, Case{0x10000, 0, HUX_INVALID_PARAMETER},
                         Case{0xFFFF, 7, kJessarilAccessFailed}, Case{0x4E08, 0, kJessarilAccessFailed}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Register << " " << c.Target);
        EXPECT_EQ(_HuxQuorinReadSBJessarilRegister32(handle, c.Register, c.Target, &value), c.Status);
        EXPECT_EQ(_HuxQuorinWriteSBJessarilRegister32(handle, c.Register, c.Target, 1), c.Status);
    }
    EXPECT_EQ(_HuxQuorinReadSBJessarilRegister32(handle, 0x4000, 0, nullptr), HUX_INVALID_PARAMETER);
    // The slots are the embedded parts' only.
    EXPECT_EQ(HuxReadSideBandJessarilRegister32(handle, 0x4000, 0, &value), kNotImplemented);
}

TEST_F(Module3PhyTest, ModuleBytesAndTheBus) {
    sim::TengigBoardConfig config;
    config.device_id = 0x10FB;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config, [](sim::TengigBoard& board) {
        std::vector<uint8_t> module(256, 0);
        module[0] = 3;    // SFP
        module[3] = 0x10; // 10GBASE-SR
        module[37] = 0x00;
        module[38] = 0x1B;
        module[39] = 0x21;
        module[0x60] = 0x42;
        board.i2c().add_device(0xA0, module);
        board.i2c().add_device(0xA2, std::vector<uint8_t>(256, 0x99));
    });
    ASSERT_NE(handle, nullptr);
    UINT8 value = 0;
    EXPECT_EQ(HuxReadI2CEeprom8(handle, 0x60, &value), 0u);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(HuxWriteI2CEeprom8(handle, 0x61, 0x24), 0u);
    EXPECT_EQ(board_->i2c().device(0xA0)->regs[0x61], 0x24);
    EXPECT_EQ(HuxReadI2CByte(handle, 0x10, 0xA2, &value), 0u);
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(HuxWriteI2CByte(handle, 0x11, 0xA2, 0x55), 0u);
    EXPECT_EQ(board_->i2c().device(0xA2)->regs[0x11], 0x55);
    // The combined protocol is the external link device's, which this
    // generation does not have: the chip layer's answer comes back as it is.
    UINT16 word = 0;
    EXPECT_EQ(HuxReadI2CCombined(handle, 0x0002, &word, 0xBE), static_cast<HUX_STATUS>(QUORIN_NOT_IMPLEMENTED));
    EXPECT_EQ(HuxWriteI2CCombined(handle, 0x0002, 1, 0xBE), static_cast<HUX_STATUS>(QUORIN_NOT_IMPLEMENTED));
    EXPECT_EQ(HuxGetSfpType(handle), HUX_SFP_TYPE_FIBER);
}

TEST_F(Module3PhyTest, PhyFlashOwnershipIsTheNvmOwnership) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({});
    ASSERT_NE(handle, nullptr);
    // The second generation has no flash ownership: the public call's
    // answer is passed on both ways.
    EXPECT_EQ(_HuxQuorinAcquirePhyFlashOwnership(handle), kNotImplemented);
    EXPECT_EQ(_HuxQuorinReleasePhyFlashOwnership(handle), 0u); // nothing held: a warning only
}

} // namespace
} // namespace module3_test
