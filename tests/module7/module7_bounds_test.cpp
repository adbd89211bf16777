// Ranges at the edges of what hardware module 7 has: dword registers at the
// end of the 8 MB window, shadow-RAM runs whose end wraps in 32 bits, and
// the direct-SPI image write and its verify.
#include "module7/oxar_flash.h"
#include "module7_fixture.h"

namespace module7_bounds_test {
namespace {

using module7_test::Module7Test;

// A dword register lies wholly inside the window: at 0x7FFFFD to 0x7FFFFF
// it would reach past the mapping.
TEST_F(Module7Test, DwordRegistersEndAtTheWindowsEnd) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x7FFFFC, &value), 0u);
    EXPECT_EQ(HuxWriteMacRegister32(handle, 0x7FFFFC, 0x12345678), 0u);
    for (UINT32 offset : {0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        value = 0xA5A5A5A5u;
        EXPECT_EQ(HuxReadMacRegister32(handle, offset, &value), 0xC86A2006u);
        EXPECT_EQ(value, 0xA5A5A5A5u);
        EXPECT_EQ(HuxWriteMacRegister32(handle, offset, 0), 0xC86A2006u);
    }
    EXPECT_EQ(board->reg(0x7FFFFC), 0x12345678u) << "no refused write reached the last dword";
}

// The run's end is computed wide: 0xFFFF0000 + 0x10010 wraps to 0x10 in 32
// bits, and cut to 16 bits the run would be words 0-15.
TEST_F(Module7Test, AShadowRamRunWhoseEndWrapsIsRefusedBeforeAnyRead) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT16> words(0x10010, 0xEEEE);
    const size_t sent = board->sent().size();
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 0xFFFF0000u, 0x10010, words.data()), 1u);
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 1, 0xFFFFFFFFu, words.data()), 1u);
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 32767, 2, words.data()), 1u);
    EXPECT_EQ(board->sent().size(), sent) << "no NVM read sent";
    EXPECT_EQ(words[0], 0xEEEE);
    // The last word alone is read.
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 32767, 1, words.data()), 0u);
    EXPECT_EQ(words[0], board->shadow_word(32767));
}

// In debug mode the SPI controller programs the chip without knowing
// whether the chip took it: the image write answers success, and the verify
// paired with it finds the byte the chip left as it was.
TEST_F(Module7Test, TheDirectImageWriteIsPairedWithTheVerify) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.debug_mode = true, .flash_bytes = 0x20000});
    ASSERT_NE(handle, nullptr) << std::hex << status;
    std::vector<UINT8> image(0x2000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i * 7 + 1);
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
    UINT32 failed = 0xFFFFFFFFu;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), static_cast<UINT32>(image.size()), &failed, nullptr), 0u);

    image[0x1234] ^= 0x5A;
    board->flash().write_faults().read_only_word = 0x1234;
    EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
    EXPECT_NE(board->flash_bytes()[0x1234], image[0x1234]);
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), static_cast<UINT32>(image.size()), &failed, nullptr),
              0xC86A2010u);
    EXPECT_EQ(failed, 0x1234u);
    board->flash().write_faults() = {};

    // The byte and word reads reach the flash's last bytes, which the
    // verify of a whole-flash image compares too.
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0x1FFFF, &byte), 0u);
    EXPECT_EQ(byte, board->flash_bytes()[0x1FFFF]);
    EXPECT_EQ(HuxReadFlash16(handle, 0x1FFFE, &word), 0u);
    EXPECT_EQ(word, board->flash_bytes()[0x1FFFE] | board->flash_bytes()[0x1FFFF] << 8);
    EXPECT_EQ(HuxReadFlash32(handle, 0x1FFFC, &dword), 0u);
    EXPECT_NE(HuxReadFlash16(handle, 0x1FFFF, &word), 0u);
    EXPECT_NE(HuxReadFlash32(handle, 0x1FFFD, &dword), 0u);
    EXPECT_NE(HuxReadFlash8(handle, 0x20000, &byte), 0u);
    std::vector<UINT8> whole(board->flash_bytes().begin(), board->flash_bytes().end());
    EXPECT_EQ(HuxVerifyFlash(handle, 0x1F000, whole.data() + 0x1F000, 0x1000, &failed, nullptr), 0u);
    whole[0x1FFFF] ^= 1;
    EXPECT_EQ(HuxVerifyFlash(handle, 0x1F000, whole.data() + 0x1F000, 0x1000, &failed, nullptr), 0xC86A2010u);
    EXPECT_EQ(failed, 0x1FFFFu);

    // A sector index keeps 24 bits (0x1000000 is sector 0), and its byte
    // address does not wrap: sector 0x100000 lies at 4 GB.
    const size_t sectors = board->spi_controller().erased_sectors().size();
    EXPECT_EQ(_HuxOxarSpiEraseFlashSector(handle, 0x100000), 1u);
    EXPECT_EQ(_HuxOxarSpiEraseFlashSector(handle, 0xFFFFFF), 1u);
    EXPECT_EQ(board->spi_controller().erased_sectors().size(), sectors);

    // An image larger than the flash is refused before the erase.
    std::vector<UINT8> large(0x20004, 0x00);
    const std::vector<uint8_t> before = board->flash_bytes();
    const size_t erased = board->spi_controller().erased_sectors().size();
    EXPECT_EQ(HuxWriteFlashImage(handle, large.data(), static_cast<UINT32>(large.size()), nullptr), 0xC86A203Fu);
    EXPECT_EQ(board->spi_controller().erased_sectors().size(), erased);
    EXPECT_EQ(board->flash_bytes(), before);
}

// The admin queue's size goes into 10-bit length fields: 0x10020 would be
// cut to a 32-entry queue, 1024 to a length field of 0.
TEST_F(Module7Test, AnAdminQueueSizeTheLengthRegistersCannotHoldIsRefused) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxShutdownAdminQ(handle), 0u);
    EXPECT_EQ(HuxInitializeAdminQ(handle, 0), 1u);
    for (UINT32 size : {0x10020u, 0x400u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(HuxInitializeAdminQ(handle, size), 0xC86A0A00u);
        EXPECT_FALSE(Interface(handle)->IsAqEnabled);
        EXPECT_EQ(board->reg(0x80200), 0u);
    }
    ASSERT_EQ(HuxInitializeAdminQ(handle, 0x3FF), 0u);
    EXPECT_EQ(board->reg(0x80200), 0x800003FFu);
}

} // namespace
} // namespace module7_bounds_test
