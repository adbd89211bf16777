// Hardware module 7 driving the flash directly through the SPI flash
// controller (blank and debug mode): the size probe, reads and writes of
// up to 64 bytes, sector and whole-flash erase, image writes, the
// controller's faults, the whole-flash read, and the flash window.
#include "module7/oxar_flash.h"
#include "module7_fixture.h"

namespace module7_test {
namespace {

TEST_F(Module7Test, BlankFlashThroughTheSpiController) {
    sim::NewestBoardConfig config{.blank_nvm = true, .flash_bytes = 0x100000};
    config.spi_controller.fifo_bytes = 128;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr) << std::hex << status;
    // The size probe at the opening found 1 MB; other sizes converge too.
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x100000u);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0xFAFA);
    std::vector<uint8_t> saved = board->flash_bytes();
    for (UINT32 bytes : {0x10000u, 0x800000u}) {
        board->flash_bytes().assign(bytes, 0xFF);
        ASSERT_EQ(_HuxOxarSpiDiscoverFlashSize(handle, &size), 0u);
        EXPECT_EQ(size, bytes);
    }
    board->flash_bytes() = saved;

    // A 6-byte read fills 6 bytes of the caller's buffer.
    std::vector<UINT8> six(8, 0xEE);
    ASSERT_EQ(_HuxOxarSpiReadFlash(handle, 0x2A, six.data(), 6), 0u);
    EXPECT_TRUE(std::equal(six.begin(), six.begin() + 6, board->flash_bytes().begin() + 0x2A));
    EXPECT_EQ(six[6], 0xEE);
    EXPECT_EQ(six[7], 0xEE);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 42, &word), 0u);
    EXPECT_EQ(word, 0xFAFA);

    // Writes: 66 bytes are refused, 68 go; a partial last dword is padded
    // with erased bytes; programming without an erase only clears bits.
    ASSERT_EQ(_HuxOxarSpiEraseFlashSector(handle, 0x80), 0u);
    std::vector<UINT8> data(68);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT8>(0xF0 | i);
    EXPECT_EQ(_HuxOxarSpiWriteFlash(handle, 0x80000, data.data(), 66), 1u);
    ASSERT_EQ(_HuxOxarSpiWriteFlash(handle, 0x80000, data.data(), 68), 0u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), board->flash_bytes().begin() + 0x80000));
    std::vector<UINT8> partial = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ASSERT_EQ(_HuxOxarSpiWriteFlash(handle, 0x80100, partial.data(), 6), 0u);
    EXPECT_EQ(board->flash_bytes()[0x80105], 0x66);
    EXPECT_EQ(board->flash_bytes()[0x80106], 0xFF);
    EXPECT_EQ(board->flash_bytes()[0x80107], 0xFF);
    UINT32 dword = 0x0F0F0F0F;
    ASSERT_EQ(_HuxOxarSpiWriteFlash32(handle, 0x80000, &dword), 0u);
    EXPECT_EQ(board->flash_bytes()[0x80000], 0xF0 & 0x0F);

    // Sector indexes keep 24 bits: 0x1000000 erases the sector at 0.
    ASSERT_EQ(_HuxOxarSpiEraseFlashSector(handle, 0x1000000), 0u);
    EXPECT_EQ(board->spi_controller().erased_sectors().back(), 0u);
    EXPECT_EQ(_HuxOxarSpiEraseFlashSector(handle, 0x100), 1u); // beyond the flash

    // The controller's faults.
    board->faults().spi_busy_forever = true;
    EXPECT_EQ(_HuxOxarSpiReadFlash32(handle, 0, &dword), 0xC86A2014u);
    EXPECT_EQ(_HuxOxarSpiEraseFlashSector(handle, 1), 0xC86A2025u);
    board->faults().spi_busy_forever = false;
    board->faults().spi_error = true;
    EXPECT_EQ(_HuxOxarSpiReadFlash32(handle, 0, &dword), 0xC86A2052u);
    EXPECT_EQ(_HuxOxarSpiWriteFlash32(handle, 0, &dword), 0xC86A2052u);
    EXPECT_EQ(_HuxOxarSpiEraseFlashSector(handle, 1), 0xC86A2025u);
    board->faults().spi_error = false;

    // An all-0xFF image after the erase writes nothing.
    std::vector<UINT8> blank(0x100000, 0xFF);
    const uint64_t writes = board->counters().spi_writes;
    ASSERT_EQ(HuxWriteFlashImage(handle, blank.data(), 0x100000, nullptr), 0u);
    EXPECT_EQ(board->counters().spi_writes, writes);
    EXPECT_TRUE(
        std::all_of(board->flash_bytes().begin(), board->flash_bytes().end(), [](uint8_t b) { return b == 0xFF; }));
    // A dword that fails four times ends the write and gives the ownership
    // back; with ownership held beforehand an unerased write does not start.
    std::vector<UINT8> image(0x100000, 0xFF);
    image[0x40] = 0x12;
    board->faults().spi_error_address = 0x40;
    EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), 0x100000, 1, nullptr), 0xC86A2052u);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
    board->faults().spi_error_address = -1;
    ASSERT_EQ(HuxAcquireFlashOwnership(handle, TRUE), 0u);
    EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), 0x100000, 1, nullptr), 0xC86A2014u);
    ASSERT_EQ(HuxReleaseFlashOwnership(handle), 0u);
    ASSERT_EQ(HuxWriteFlashImageEx(handle, image.data(), 0x100000, 1, nullptr), 0u);
    EXPECT_EQ(board->flash_bytes()[0x40], 0x12);
    // An image of 6 bytes: its last two bytes go in a padded dword.
    std::vector<UINT8> odd = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    ASSERT_EQ(HuxWriteFlashImage(handle, odd.data(), 6, nullptr), 0u);
    EXPECT_EQ(board->flash_bytes()[5], 0x06);
    EXPECT_EQ(board->flash_bytes()[6], 0xFF);
}

TEST_F(Module7Test, DebugModeFlashWindowAndWholeFlashRead) {
    // The window (1 MB) is smaller than the 2 MB flash.
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.debug_mode = true, .flash_exposed = true, .window_code = 4});
    ASSERT_NE(handle, nullptr) << std::hex << status;
    const HUX_FLASH_INFORMATION& flash = handle->FlashInfo;
    EXPECT_EQ(flash.FlashAddress, kRegisters + 0x1000000);
    EXPECT_EQ(flash.FlashId, 0xFAFA);
    EXPECT_EQ(flash.UsableFlashSize, 0x100000u);
    ASSERT_NE(flash.MappedFlashAddress, nullptr);
    // The first size query probes 2 MB and maps the window again, no
    // larger than the strap exposes it.
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(flash.ActualFlashSize, 0x200000u);
    EXPECT_EQ(size, 0x100000u);
    ASSERT_NE(flash.MappedFlashAddress, nullptr);
    EXPECT_EQ(host.mmap_log().back().length, 0x100000u);
    EXPECT_EQ(Interface(handle)->IsDebugModeFlashSizeValid, TRUE);
    // Reads go through the window once a fill installs its readers.
    handle->NdiFunctions.HuxFuncInitializeAdapterFunctions(handle, 0);
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadFlash32(handle, 0x20000, &dword), 0u);
    EXPECT_EQ(dword, board->flash_bytes()[0x20000] | board->flash_bytes()[0x20001] << 8 |
                         board->flash_bytes()[0x20002] << 16 |
                         static_cast<UINT32>(board->flash_bytes()[0x20003]) << 24);
    // The whole flash as the window shows it.
    std::vector<UINT8> image(16);
    UINT32 length = 16;
    EXPECT_EQ(HuxReadFlashImage(handle, image.data(), &length, nullptr), 0xC86A0002u);
    EXPECT_EQ(length, 0x100000u);
    image.resize(length);
    ASSERT_EQ(HuxReadFlashImage(handle, image.data(), &length, nullptr), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), board->flash_bytes().begin()));
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(MappingsLeft(), 0u);
}

TEST_F(Module7Test, AFlashWindowThatCannotBeMapped) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.flash_exposed = true}, kToolFlags, [this](sim::NewestBoard&) {
        host.refuse_mmap_at(kRegisters + 0x1000000);
    });
    ASSERT_NE(handle, nullptr) << std::hex << status;
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashAddress, kRegisters + 0x1000000);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 42, &word), 0u); // through the firmware
    EXPECT_EQ(word, 0xFAFA);
}

} // namespace
} // namespace module7_test
