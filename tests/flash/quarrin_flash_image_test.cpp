// A whole flash image on the Quarrin board through module 0: the window
// does not take writes, so after the attempts at its first byte the image
// goes over the serial lines; the verification compares it through the
// window, and a byte changed in the chip is found with its offset.
#include <gtest/gtest.h>

#include <vector>

#include "tests/module0/ombrel_fixture.h"

// Its own namespace: the program's sources are compiled in batches.
namespace quarrin_flash_image_test {
namespace {

std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

class QuarrinFlashImageTest : public hux_test::GigabitMachineTest {};

// The smallest flash the board takes: every byte of it goes over the
// serial lines.
const nlohmann::json kSmallFlash = {{"flash_size", 65536}};

TEST_F(QuarrinFlashImageTest, AFullImageIsWrittenSeriallyAndVerified) {
    sim::GigabitServerBoard& board = AddQuarrin(2, kSmallFlash);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const UINT32 size = handle->FlashInfo.ActualFlashSize;
    ASSERT_EQ(size, board.flash->bytes().size());
    std::vector<UINT8> image(size);
    for (UINT32 i = 0; i < size; ++i)
        image[i] = static_cast<UINT8>(i * 11 + (i >> 10));
    board.flash->clear_commands();
    const uint64_t window_writes = board.windows[0]->flash_window_writes();

    g_progress.clear();
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), size, Progress), 0u);
    EXPECT_EQ(board.flash->bytes(), image);
    EXPECT_EQ(board.windows[0]->flash_window_writes() - window_writes, 25u)
        << "25 attempts at the first byte through the window";
    size_t programs = 0;
    for (const sim::SpiFlash::Command& c : board.flash->commands())
        programs += c.opcode == 0x02;
    EXPECT_EQ(programs, size / 256) << "then page programs over the serial lines";
    EXPECT_EQ(g_progress.back(), 100u);

    g_progress.clear();
    UINT32 failed = 0xDEAD;
    ASSERT_EQ(HuxVerifyFlash(handle, 0, image.data(), size, &failed, Progress), 0u);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), 100u);
    EXPECT_EQ(failed, 0xDEADu);

    board.flash->bytes()[0x1ABCD % size] ^= 0x10;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), size, &failed, nullptr), 0xC86A2010u);
    EXPECT_EQ(failed, 0x1ABCD % size);
    // The generic verification of the whole NVM falls back on it.
    HUX_FLASH_MODULES module = HUX_FLASH_MODULE_INVALID;
    EXPECT_EQ(HuxVerifyNvm(handle, image.data(), size, &module, &failed, nullptr), 0xC86A2010u);
    EXPECT_EQ(module, HUX_GENERIC_FLASH_IMAGE);
}

// With a window that programs the chip, the whole image goes through the
// window: no page program reaches the serial lines.
TEST_F(QuarrinFlashImageTest, AProgrammingWindowTakesTheWholeImage) {
    sim::GigabitServerBoard& board = AddQuarrin(2, kSmallFlash);
    for (auto& window : board.windows)
        window->set_window_programs(true);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const UINT32 size = handle->FlashInfo.ActualFlashSize;
    std::vector<UINT8> image(size);
    for (UINT32 i = 0; i < size; ++i)
        image[i] = static_cast<UINT8>(i * 7 + (i >> 9));
    board.flash->clear_commands();
    g_progress.clear();
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), size, Progress), 0u);
    EXPECT_EQ(board.flash->bytes(), image);
    for (const sim::SpiFlash::Command& c : board.flash->commands())
        EXPECT_NE(c.opcode, 0x02) << "no page program over the serial lines";
    EXPECT_GE(board.windows[0]->flash_window_programs(), size);
    EXPECT_EQ(g_progress.back(), 100u);
    UINT32 failed = 0xDEAD;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), size, &failed, nullptr), 0u);
}

} // namespace
} // namespace quarrin_flash_image_test
