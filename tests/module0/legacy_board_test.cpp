// The older gigabit boards' register model: every register of its table
// follows its row, on a function of every modelled device, with each NVM
// kind and the second port's function.
#include <gtest/gtest.h>

#include <memory>

#include "models/gigabit/legacy_devices.h"
#include "tests/support/register_walk.h"

namespace {

// Registers are checked in two ways: a generic walk of the register table over the modelled
// devices, and one device's reset values followed by hand. The walk receives a factory instead of
// a finished board, and each call makes the parts anew along with the function. The lambda holds
// its arguments by reference, so it must not outlive this call.
void WalkDevice(const sim::LegacyDeviceRow& row, const sim::LegacyFunctionOptions& options) {
    hux_test::WalkRegisterTable([&] {
        const sim::LegacyBoardParts parts = sim::make_legacy_parts(row, options);
        return sim::make_legacy_function(row, parts, options);
    });
}

TEST(LegacyBoardRegisters, EveryRegisterFollowsItsRowOnEveryDevice) {
    for (const sim::LegacyDeviceRow& row : sim::kLegacyDevices) {
        SCOPED_TRACE(row.name);
        WalkDevice(row, {});
    }
}

TEST(LegacyBoardRegisters, TheSecondPortAndTheOnBoardFlash) {
    for (const sim::LegacyDeviceRow& row : sim::kLegacyDevices) {
        SCOPED_TRACE(row.name);
        if (row.functions > 1) {
            sim::LegacyFunctionOptions second;
            second.lan_id = 1;
            WalkDevice(row, second);
        }
        // The flash options start from the defaults, not from `second`, so a two-port device of
        // these families is not walked with both settings at once.
        if (row.family == sim::LegacyFamily::Vantrel || row.family == sim::LegacyFamily::Wolsenn) {
            sim::LegacyFunctionOptions on_board;
            on_board.on_board_flash = true;
            WalkDevice(row, on_board);
        }
    }
}

TEST(LegacyBoardRegisters, ResetBringsBackTheConfigurationAndTheMac) {
    const sim::LegacyDeviceRow* row = sim::find_legacy_device(0x105E);
    ASSERT_NE(row, nullptr);
    sim::LegacyFunctionOptions options;
    options.lan_id = 1;
    const sim::LegacyBoardParts parts = sim::make_legacy_parts(*row, options);
    auto board = sim::make_legacy_function(*row, parts, options);
    // Function 1 in STATUS bits 3:2.
    EXPECT_EQ(board->read(sim::LegacyGigabitBoard::kStatus, 4) & 0xCu, 0x4u);
    const uint32_t ral = static_cast<uint32_t>(board->read(sim::LegacyGigabitBoard::kRal0, 4));
    const uint32_t rah = static_cast<uint32_t>(board->read(sim::LegacyGigabitBoard::kRah0, 4));
    // The NVM's MAC, its last bit flipped, address valid.
    EXPECT_EQ(ral, 0x40211B00u) << std::hex << ral;
    // Bit 31 is the address-valid flag. The low half holds the last two MAC bytes, lowest first:
    // 0x0100 is byte 4 = 00 and byte 5 = 01, where port 1 has flipped the final bit.
    EXPECT_EQ(rah, 0x80000100u) << std::hex << rah;
    // Both registers are zeroed first, so the checks after the reset pass only if it really loads
    // them again.
    board->write(sim::LegacyGigabitBoard::kRal0, 4, 0);
    board->write(sim::LegacyGigabitBoard::kLedctl, 4, 0);
    board->reset();
    EXPECT_EQ(board->read(sim::LegacyGigabitBoard::kRal0, 4), ral);
    EXPECT_EQ(board->read(sim::LegacyGigabitBoard::kLedctl, 4), 0x07068302u);
}

} // namespace
