// I2C on a 40-gigabit adapter: the per-port command registers (the module
// EEPROM's bytes, the odd-offset byte write, the 25-gigabit boards' next
// port, a missing device, a command that never becomes ready), the PHY
// flash ownership each transfer holds and the one the caller already holds,
// the combined frames on port 0's bit-banged bus with their check bytes,
// retries after a bus clear and refusals, the SFP type of each PHY type,
// and the PHY-ID NVM on port 1, port 3 and nowhere.
#include <numeric>
#include <string>

#include "phy_fixture.h"

namespace i2c_test {
namespace {

using fortygig_phy_test::kIoFailure;
using fortygig_phy_test::kTimeout;
using fortygig_phy_test::PhyBoardTest;

constexpr uint32_t kCommand = 0x881E0, kParameters = 0x881AC;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

// The opening's MDIO port mode 2 (I2C ports) sets bits 7:5 of every
// parameter register and leaves the PHY unknown; the command registers then
// serve the module EEPROM on the function's port.
TEST_F(PhyBoardTest, CommandRegisterTransfersHoldPhyFlashOwnership) {
    sim::FortygigBoardConfig config;
    for (sim::FortygigCapability& cap : config.firmware.function_capabilities)
        if (cap.id == 0x63)
            cap.logical_id = 2;
    AddStartedBoard(config);
    board->i2c(0).add_device(0xA0, Pattern(256, 3));
    sim::I2cDevice& eeprom = *board->i2c(0).device(0xA0);
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->PhyInfo.IsPhyAvailable);
    for (uint32_t port = 0; port < 4; ++port)
        EXPECT_EQ(board->reg(kParameters + 4 * port) & 0xE0u, 0xE0u) << port;

    // A read holds the NVM for writing and the PHY in debug mode for its
    // length, and takes the lines off bit-banging.
    board->set_reg(kParameters, board->reg(kParameters) | 0x100u);
    size_t first = ToolsSent();
    UINT8 value = 0;
    ASSERT_EQ(HuxReadI2CEeprom8(handle, 5, &value), 0u);
    EXPECT_EQ(value, eeprom.regs[5]);
    EXPECT_EQ(DebugModes(first), (std::vector<uint8_t>{0x30, 0x00}));
    EXPECT_EQ(board->reg(kParameters) & 0x100u, 0u);
    ExpectNothingHeld(handle);

    // A byte write sends the next byte back with it; a write by port at an
    // odd offset replaces the high byte of the word at the even offset.
    const uint8_t next = eeprom.regs[7];
    ASSERT_EQ(HuxWriteI2CEeprom8(handle, 6, 0x5A), 0u);
    EXPECT_EQ(eeprom.regs[6], 0x5A);
    EXPECT_EQ(eeprom.regs[7], next);
    board->log_writes(true);
    const uint8_t low = eeprom.regs[4];
    ASSERT_EQ(_HuxZantorWriteI2CByteByMdioPort(handle, 5, 0xA0, 0, 0xC3), 0u);
    EXPECT_EQ(eeprom.regs[5], 0xC3);
    EXPECT_EQ(eeprom.regs[4], low);
    const std::vector<uint32_t> commands = board->values_written(kCommand);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], 4u << 16 | 1u << 27);
    EXPECT_EQ(commands[1], 4u << 16 | 0xC3u << 8 | low);
    board->log_writes(false);

    // No device at the address; a port past the last; a command that becomes
    // ready late, and one that never does (100 polls 100 us apart).
    EXPECT_EQ(HuxReadI2CByte(handle, 0, 0xA2, &value), kIoFailure);
    EXPECT_EQ(HuxReadI2CByteByMdioPort(handle, 0, 0xA0, 4, &value), 1u);
    board->faults().i2c_busy_reads = 5;
    EXPECT_EQ(HuxReadI2CByte(handle, 9, 0xA0, &value), 0u);
    EXPECT_EQ(value, eeprom.regs[9]);
    board->faults().i2c_never_ready = true;
    const uint64_t before = host.now_ns();
    EXPECT_EQ(HuxReadI2CByte(handle, 9, 0xA0, &value), kTimeout);
    EXPECT_GE(host.now_ns() - before, 10'000'000u);
    board->faults() = {};
    ExpectNothingHeld(handle);

    // Ownership the caller holds is neither taken nor given back.
    ASSERT_EQ(HuxAcquirePhyFlashOwnership(handle), 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0x30);
    first = ToolsSent();
    ASSERT_EQ(HuxReadI2CEeprom8(handle, 1, &value), 0u);
    EXPECT_EQ(ToolsSent(), first);
    ASSERT_EQ(HuxReleasePhyFlashOwnership(handle), 0u);
    ExpectNothingHeld(handle);

    // A failed debug-mode step leaves no NVM ownership behind; so does a
    // refused NVM resource.
    board->firmware().fault(fortygig_phy_test::kPhyDebug).retval = sim::admin_rc::kEio;
    EXPECT_EQ(HuxAcquirePhyFlashOwnership(handle), fortygig_phy_test::kAqCommandFailed);
    EXPECT_EQ(HuxReadI2CEeprom8(handle, 1, &value), fortygig_phy_test::kAqCommandFailed);
    board->firmware().clear_faults();
    ExpectNothingHeld(handle);
    board->firmware().hold_nvm(600000);
    EXPECT_NE(HuxAcquirePhyFlashOwnership(handle), 0u);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
    EXPECT_FALSE(handle->PhyInfo.FlashInfo.FlashAcquired);

    // This MAC type has no PHY-ID NVM, and looking costs no transfer.
    const uint64_t commands_before = board->counters().i2c_commands;
    EXPECT_FALSE(HuxIsPhyIdNvmSupported(handle));
    EXPECT_EQ(board->counters().i2c_commands, commands_before);
}

// The 25-gigabit boards reach their module through the MDIO port after
// the function's.
TEST_F(PhyBoardTest, TheTwentyFiveGigabitBoardsUseTheNextPort) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x158A;
    AddStartedBoard(config);
    board->i2c(1).add_device(0xA0, Pattern(256, 11));
    board->i2c(0).add_device(0xA0, Pattern(256, 99));
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    UINT8 value = 0;
    ASSERT_EQ(HuxReadI2CEeprom8(handle, 0, &value), 0u);
    EXPECT_EQ(value, board->i2c(1).device(0xA0)->regs[0]);
    EXPECT_EQ(board->registers().writes_to(kCommand), 0u);
    EXPECT_GT(board->registers().writes_to(kCommand + 4), 0u);
}

// A function MDIO port the controller does not have (0x100; 0xFF on a
// 25-gigabit board, whose module is on the port after it) is refused as
// a port above 3, with no command sent: cut to 8 bits it would pass as
// port 0.
TEST_F(PhyBoardTest, AFunctionPortBeyondTheFourIsRefused) {
    struct Case {
        uint16_t device;
        uint32_t port;
    };
    const Case cases[] = {{0x1572, 0x100}, {0x158A, 0xFF}};
    std::vector<std::shared_ptr<sim::FortygigBoard>> placed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        sim::FortygigBoardConfig config;
        config.device_id = cases[i].device;
        for (sim::FortygigCapability& cap : config.firmware.function_capabilities)
            if (cap.id == 0x63)
                cap.phys_id = cases[i].port;
        placed.push_back(AddBoard(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), config));
        placed.back()->i2c(0).add_device(0xA0, Pattern(256, 5));
    }
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].port);
        HUX_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(sim::PciAddress::at(static_cast<uint8_t>(5 + i), 0, 0), &handle), 0u);
        UINT8 value = 0;
        EXPECT_EQ(HuxReadI2CEeprom8(handle, 0, &value), 1u);
        EXPECT_EQ(HuxWriteI2CEeprom8(handle, 0, 0x5A), 1u);
        for (uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ(placed[i]->registers().writes_to(kCommand + 4 * p), 0u) << p;
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

// The combined frames on port 0's bit-banged bus, byte by byte; a refusal
// is retried after a bus clear with the same bytes, three times at most.
TEST_F(PhyBoardTest, CombinedFramesChecksRetriesAndSfpTypes) {
    AddStartedBoard({});
    auto device = std::make_shared<sim::FortygigCombinedDevice>(0xBE);
    board->i2c(0).add_device(device);
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    EXPECT_EQ(_HuxZantorI2cCsumAdd(0xFF, 0x01), 0x01);
    EXPECT_EQ(_HuxZantorI2cCsumAdd(0xF0, 0x20), 0x11);

    ASSERT_EQ(HuxWriteI2CCombined(handle, 0x0102, 0x1234, 0xBE), 0u);
    ASSERT_EQ(device->requests().size(), 1u);
    EXPECT_EQ(device->requests()[0], (std::vector<uint8_t>{0x02, 0x02, 0x12, 0x34, 0xB5}));
    EXPECT_EQ(device->get(0x0102), 0x1234);
    UINT16 value = 0;
    ASSERT_EQ(HuxReadI2CCombined(handle, 0x0102, &value, 0xBE), 0u);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(device->requests()[1], (std::vector<uint8_t>{0x03, 0x02, 0xFA}));
    // Offset bit 15 is not sent.
    ASSERT_EQ(HuxReadI2CCombined(handle, 0x8123, &value, 0xBE), 0u);
    ASSERT_EQ(HuxReadI2CCombined(handle, 0x0123, &value, 0xBE), 0u);
    EXPECT_EQ(device->requests()[2], device->requests()[3]);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
    EXPECT_EQ(device->bad_checks(), 0u);

    // Refused three times: 0xC86A8002 with the refusal's value, after two
    // bus clears, the same request each time.
    device->clear_log();
    device->refuse = 3;
    sim::I2cBus& bus = board->i2c(0);
    const uint64_t stops = bus.stops();
    value = 0;
    EXPECT_EQ(HuxReadI2CCombined(handle, 0x0040, &value, 0xBE), kIoFailure);
    EXPECT_EQ(value, 0xBADA);
    ASSERT_EQ(device->requests().size(), 3u);
    EXPECT_EQ(device->requests()[0], device->requests()[2]);
    EXPECT_EQ(bus.stops() - stops, 5u) << "three transfers and two bus clears";
    // 0xBADA with its own check byte is a value like any other.
    device->set(0x0041, 0xBADA);
    EXPECT_EQ(HuxReadI2CCombined(handle, 0x0041, &value, 0xBE), 0u);
    EXPECT_EQ(value, 0xBADA);
    // A write answered 0xFE once goes again with the same check byte.
    device->clear_log();
    device->refuse = 1;
    ASSERT_EQ(HuxWriteI2CCombined(handle, 0x0042, 0x5566, 0xBE), 0u);
    ASSERT_EQ(device->requests().size(), 2u);
    EXPECT_EQ(device->requests()[0], device->requests()[1]);
    EXPECT_EQ(device->get(0x0042), 0x5566);
    // Nobody at the address: three attempts, each ending at its address byte.
    EXPECT_EQ(HuxWriteI2CCombined(handle, 0x0042, 1, 0xB0), kIoFailure);
    EXPECT_EQ(bus.unanswered(0xB0), 3u);
    ExpectNothingHeld(handle);

    // The caller's ownership is used as it is.
    ASSERT_EQ(HuxAcquirePhyFlashOwnership(handle), 0u);
    const size_t first = ToolsSent();
    ASSERT_EQ(HuxReadI2CCombined(handle, 0x0042, &value, 0xBE), 0u);
    EXPECT_EQ(ToolsSent(), first);
    ASSERT_EQ(HuxReleasePhyFlashOwnership(handle), 0u);

    // The SFP type of the recorded PHY type.
    const std::vector<UINT32> fibre = {1, 2, 3, 4, 12, 13, 20, 21, 25, 26, 27, 28, 29, 30};
    const std::vector<UINT32> copper = {10, 11, 17, 18, 19, 22, 23, 24};
    for (UINT32 type = 0; type <= 32; ++type) {
        handle->PhyInfo.Type = type;
        const bool is_fibre = std::find(fibre.begin(), fibre.end(), type) != fibre.end();
        const bool is_copper = std::find(copper.begin(), copper.end(), type) != copper.end();
        const HUX_SFP_TYPE expected = is_fibre    ? HUX_SFP_TYPE_FIBER
                                      : is_copper ? HUX_SFP_TYPE_CU
                                                  : HUX_SFP_TYPE_UNKNOWN;
        EXPECT_EQ(HuxGetSfpType(handle), expected) << type;
    }
}

// The chipset-integrated MAC's PHY-ID NVM: found on port 1, then on port 3,
// then nowhere; its image moved word by word, a last odd byte alone, and
// nothing past the EEPROM.
TEST_F(PhyBoardTest, PhyIdNvmOnPortOneThreeAndNone) {
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    AddStartedBoard(config);
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    const HUX_PHY_ID_NVM_INFO& info = handle->PhyInfo.PhyIdInfo;

    board->i2c(1).add_device(0xA8, Pattern(256, 1));
    ASSERT_TRUE(HuxIsPhyIdNvmSupported(handle));
    EXPECT_EQ(info.MdioPortNum, 1);
    EXPECT_EQ(info.I2cAddress, 0xA8);
    EXPECT_EQ(info.EepromSize, 256u);
    board->i2c(1).remove_device(0xA8);
    board->i2c(3).add_device(0xA8, Pattern(256, 2));
    ASSERT_TRUE(HuxIsPhyIdNvmSupported(handle));
    EXPECT_EQ(info.MdioPortNum, 3);
    sim::I2cDevice& nvm = *board->i2c(3).device(0xA8);

    UINT8 byte = 0;
    ASSERT_EQ(HuxReadPhyIdNvm8(handle, 255, &byte), 0u);
    EXPECT_EQ(byte, nvm.regs[255]);
    EXPECT_EQ(HuxReadPhyIdNvm8(handle, 256, &byte), 1u) << "the 8-bit offset would wrap";
    ASSERT_EQ(HuxWritePhyIdNvm8(handle, 9, 0x99), 0u);
    EXPECT_EQ(nvm.regs[9], 0x99);

    std::vector<uint8_t> image = Pattern(256, 50);
    g_progress.clear();
    ASSERT_EQ(HuxWritePhyIdNvmImage(handle, image.data(), 256, Progress), 0u);
    EXPECT_EQ(std::vector<uint8_t>(nvm.regs.begin(), nvm.regs.end()), image);
    EXPECT_EQ(g_progress.size(), 6u) << "every tenth of the image that falls on a word";
    // A last odd byte leaves its neighbour as it was, and a read of it
    // touches no byte past the caller's buffer.
    std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7};
    g_progress.clear();
    ASSERT_EQ(HuxWritePhyIdNvmImage(handle, odd.data(), 7, Progress), 0u);
    EXPECT_EQ(nvm.regs[6], 7);
    EXPECT_EQ(nvm.regs[7], image[7]);
    EXPECT_EQ(g_progress, (std::vector<UINT32>{100}));
    std::vector<uint8_t> read(8, 0xEE);
    ASSERT_EQ(HuxReadPhyIdNvmImage(handle, read.data(), 7, nullptr), 0u);
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0xEE}));
    std::vector<uint8_t> large(257);
    EXPECT_EQ(HuxWritePhyIdNvmImage(handle, large.data(), 257, nullptr), 1u);
    EXPECT_EQ(HuxReadPhyIdNvmImage(handle, large.data(), 257, nullptr), 1u);
    ExpectNothingHeld(handle);

    board->i2c(3).remove_device(0xA8);
    EXPECT_FALSE(HuxIsPhyIdNvmSupported(handle));
    EXPECT_EQ(HuxReadPhyIdNvm8(handle, 0, &byte), HUX_FEATURE_NOT_SUPPORTED_IN_MODE);
}

} // namespace
} // namespace i2c_test
