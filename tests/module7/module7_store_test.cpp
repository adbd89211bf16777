// Writes of hardware module 7 that the flash part does not take: the
// shadow-RAM image write answers the word that did not take and leaves the
// checksum as it was, and the firmware's erase and update are what the part
// makes of them.
#include "module7_fixture.h"

namespace module7_store_test {
namespace {

using module7_test::Module7Test;

// A byte the part keeps: the piece's update and then the word's own write
// come back with the firmware's EIO. The image write answers the word's
// failure; the checksum is not computed over the half-written image.
TEST_F(Module7Test, AShadowRamImageWriteAnswersAWordThatDidNotTake) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.nvm_size_code = 2});
    ASSERT_NE(handle, nullptr) << std::hex << status;
    const uint32_t words = board->shadow_ram_words();
    std::vector<UINT16> before(words), image(words);
    for (uint32_t w = 0; w < words; ++w) {
        before[w] = board->shadow_word(w);
        image[w] = static_cast<UINT16>(before[w] ^ (w < 64 ? 0 : 0x5AA5));
    }
    board->flash().write_faults().read_only_word = 2 * 100;
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), words, TRUE, nullptr), 0xC86A200Cu);
    board->flash().write_faults() = {};
    EXPECT_EQ(board->shadow_word(100), before[100]);
    EXPECT_EQ(board->shadow_word(63), before[63]) << "the checksum is left as it was";
    for (uint32_t w = 0; w < words; ++w)
        ASSERT_TRUE(board->shadow_word(w) == before[w] || board->shadow_word(w) == image[w]) << w;
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);

    // Sound again, the same image is written whole.
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), words, TRUE, nullptr), 0u);
    for (uint32_t w = 64; w < words; ++w)
        ASSERT_EQ(board->shadow_word(w), image[w]) << w;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
}

} // namespace
} // namespace module7_store_test
