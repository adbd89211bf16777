// The chipset-integrated 40-gigabit MAC's flash programmed through its SPI
// controller while the NVM is blank or debug mode is on: the size probe,
// the size query that probes once in debug mode, the whole-flash erase,
// the image write that keeps a programmed flash's MAC addresses and
// refreshes its checksum (a partial last dword written as the image's
// bytes), and the controller's failures as the calls answer them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "flash_fixture.h"

namespace spi_controller_test {
namespace {

namespace layout = sim::fortygig_nvm;
using fortygig_nvm_test::FlashWord;
using fortygig_nvm_test::OwnChecksum;
using fortygig_nvm_test::SparseFlash;

constexpr uint32_t kFlashBytes = 0x200000;
constexpr uint32_t kAddress = 0xB70F8;

std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

class SpiControllerTest : public fortygig_nvm_test::FlashBoardTest {
  protected:
    // The chipset-integrated MAC with a blank NVM over a programmed 2 MB
    // flash, its window exposed.
    void OpenBlank() {
        sim::FortygigBoardConfig config;
        config.device_id = 0x37D0;
        config.blank_nvm = true;
        config.flash_strap = fortygig_nvm_test::kTwoMegabyteWindow;
        original = SparseFlash();
        AddFlashBoard(config, original, fortygig_nvm_test::TwoMegabyteChip());
        StartWithDriver();
        handle = OpenBoard();
        ASSERT_NE(handle, nullptr);
    }
    sim::SpiFlashController& controller() { return board->spi_controller(); }
    const std::vector<uint8_t>& bytes() { return flash->bytes(); }

    std::vector<uint8_t> original;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

// The probe bisects from 4 MB (4 MB and 2 MB fail, 1 MB reads) to the last
// readable 4 KB step plus 4 KB; another board's image written over the
// programmed flash keeps this board's MAC addresses, skips erased dwords
// and ends with a valid checksum.
TEST_F(SpiControllerTest, TheFlashIsProbedErasedAndWrittenKeepingTheBoardsAddresses) {
    OpenBlank();
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, kFlashBytes);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, kFlashBytes);
    board->log_writes(true);
    ASSERT_EQ(_HuxMistrovaDiscoverFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, kFlashBytes);
    const std::vector<uint32_t> probes = board->values_written(kAddress);
    ASSERT_EQ(probes.size(), 11u);
    EXPECT_EQ(std::vector<uint32_t>(probes.begin(), probes.begin() + 3),
              (std::vector<uint32_t>{0x400000, 0x200000, 0x100000}));
    EXPECT_EQ(probes.back(), kFlashBytes - 0x1000);
    board->log_writes(false);

    // The image ends two bytes short of a dword.
    std::vector<uint8_t> image = SparseFlash({.nvm_version = 0x7002, .mac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00}},
                                             kFlashBytes, {{0x20000, 0x5A}, {0x1FFFFC, 0x12}, {0x1FFFFD, 0x34}});
    image.resize(kFlashBytes - 2);
    const uint64_t writes = controller().counters().spi_writes;
    g_progress.clear();
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), Progress), 0u);
    EXPECT_EQ(controller().erased_sectors().size(), kFlashBytes / 0x1000 + 1); // and the checksum's sector
    // The caller's image got the board's addresses; the flash is that image
    // with its checksum refreshed.
    for (UINT32 word : {UINT32{layout::kLanAt} + 1, UINT32{layout::kPortTableAt}, UINT32{layout::kPciSerialAt},
                        UINT32{layout::kSanAt} + 1})
        EXPECT_EQ(FlashWord(bytes(), 2 * word), FlashWord(original, 2 * word)) << word;
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kVersion), 0x7002);
    EXPECT_EQ(bytes()[0x20000], 0x5A);
    EXPECT_EQ(bytes()[0x1FFFFD], 0x34);
    EXPECT_EQ(bytes()[0x1FFFFE], 0xFF);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), OwnChecksum(bytes(), 0));
    bool same = true;
    for (uint32_t at = 0; at < image.size() && same; ++at)
        same = at / 2 == layout::kChecksum || bytes()[at] == image[at];
    EXPECT_TRUE(same);
    uint64_t dwords = 0;
    for (uint32_t at = 0; at < image.size(); at += 4) {
        bool erased = true;
        for (uint32_t b = at; b < at + 4 && b < image.size(); ++b)
            erased = erased && image[b] == 0xFF;
        dwords += erased ? 0 : 1;
    }
    EXPECT_EQ(controller().counters().spi_writes - writes, dwords + 64);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), 0u);
    EXPECT_EQ(g_progress.back(), 100u);

    // With the erase skipped over an empty flash while write ownership is
    // held, nothing is written.
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    ASSERT_EQ(HuxAcquireFlashOwnership(handle, TRUE), 0u);
    const uint64_t before = controller().counters().spi_writes;
    EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()), 1, nullptr), 0xC86A2014u);
    EXPECT_EQ(controller().counters().spi_writes, before);
    EXPECT_TRUE(handle->FlashInfo.FlashWriteOwnership);
    EXPECT_EQ(HuxReleaseFlashOwnership(handle), 0u);
}

// Each failure of the controller as the erase and the image write answer
// it; no probe that reads gives size 0; in debug mode the size query probes
// once and maps the window again with the size it found.
TEST_F(SpiControllerTest, FailuresOfTheControllerAndTheDebugModeSize) {
    OpenBlank();
    std::vector<uint8_t> image = SparseFlash({}, 0x20000);
    struct Case {
        const char* name;
        void (*arrange)(sim::SpiFlashController::Faults&);
        bool erase; // the whole-flash erase, else the image write with the erase skipped
        HUX_STATUS expected;
        uint64_t failed; // commands the controller failed
    };
    const Case cases[] = {
        {"busy for ever", [](sim::SpiFlashController::Faults& f) { f.spi_busy_forever = true; }, true, 0xC86A2025u, 0},
        {"an error in sector 3", [](sim::SpiFlashController::Faults& f) { f.spi_error_address = 0x3004; }, true,
         0xC86A2025u, 1},
        {"a dword that never takes", [](sim::SpiFlashController::Faults& f) { f.spi_error_address = 0x1104; }, false,
         0xC86A2052u, 4},
        {"a size mismatch", [](sim::SpiFlashController::Faults& f) { f.spi_size_mismatch = true; }, false, 0xC86A2052u,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flash->bytes() = original;
        controller().faults() = {};
        c.arrange(controller().faults());
        const uint64_t failed = controller().counters().spi_failed;
        const size_t erased = controller().erased_sectors().size();
        const HUX_STATUS status =
            c.erase ? HuxEraseFlashImage(handle)
                    : HuxWriteFlashImageEx(handle, image.data(), static_cast<UINT32>(image.size()), 1, nullptr);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(controller().counters().spi_failed - failed, c.failed);
        if (c.failed == 1) {
            EXPECT_EQ(controller().erased_sectors().size() - erased, 3u);
        }
    }
    controller().faults() = {};
    controller().faults().spi_error = true;
    UINT32 size = 1;
    ASSERT_EQ(_HuxMistrovaDiscoverFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0u);
    controller().faults() = {};

    Interface(handle)->IsDebugModeOn = TRUE;
    Interface(handle)->IsDebugModeFlashSizeValid = FALSE;
    handle->FlashInfo.UsableFlashSize = 0x10000;
    const uint64_t reads = controller().counters().spi_reads;
    ASSERT_EQ(_HuxMistrovaGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, kFlashBytes);
    EXPECT_EQ(controller().counters().spi_reads - reads, 11u);
    EXPECT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadFlash8(handle, 0x1FFFF0, &byte), 0u);
    EXPECT_EQ(byte, bytes()[0x1FFFF0]);
    ASSERT_EQ(_HuxMistrovaGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(controller().counters().spi_reads - reads, 11u);
    Interface(handle)->IsDebugModeOn = FALSE;
}

} // namespace
} // namespace spi_controller_test
