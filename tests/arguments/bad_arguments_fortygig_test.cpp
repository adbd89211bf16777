// Bad arguments at the public calls on an opened 40-gigabit board, the
// firmware keeping its NVM (no flash behind its window), and on the same
// board with a blank NVM, its 2 MB flash behind BAR 0 and programmed by the
// library itself: the common rows, and the family's NVM and flash calls
// that take an offset, a length or a buffer (flash-module reads, updates,
// size and offset look-ups, shared and to-buffer image writes, immediate
// fields and feature configuration); at the end the same calls on the
// released handle. Every call returns; none answers success for a range
// past the end unless its row names the reason its call keeps; a refused
// flash range sends the flash no command.
#include <gtest/gtest.h>

#include <vector>

#include "core/device_i_calls.h"
#include "machines/machine_fortygig.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_fortygig_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

// The register window the module reaches (the BAR is larger: the RDMA
// engine's doorbells lie past it).
constexpr UINT32 kRegisterWindow = 0x400000;
constexpr UINT32 kEmpGlobalBytes = 0x2000;

// Successes the family's calls keep, each for its reason.
constexpr const char* kModuleEnd = "a module read at or past the module's end reads nothing and answers 0";
constexpr const char* kSizeNotFromImage =
    "a module whose size is not an image's word takes the device's size, and needs no image";
constexpr const char* kNothingToUpdate = "a module update of nothing (no buffer, no length, no module) is answered as "
                                         "done";
constexpr const char* kNoSharedImage = "a shared flash image write without an image writes nothing and answers 0";
constexpr const char* kSharedImageCut = "the shared image write takes the smaller of the image and the NVM size";

class BadArgumentsFortygigTest : public hux_test::ArgumentsTest {
  protected:
    sim::FortygigMachineBoard* Add(bool blank) {
        nlohmann::json entry = {{"kind", "fortygig"}, {"name", "fortygig"}, {"bus", 2}, {"functions", 1}};
        if (blank)
            entry["blank_nvm"] = true;
        return static_cast<sim::FortygigMachineBoard*>(AddBoard(entry));
    }
};

// The family's NVM and flash calls. `blank`: the board of a blank NVM, whose
// table holds the direct flash writes and none of the module slots.
std::vector<ArgumentRow> FamilyRows(const AdapterSizes& s, Buffers& b, bool blank) {
    const UINT32 n = s.nvm_words;
    UINT8* image = b.flash.data();
    // The flash information a module update and a shared flash image write
    // ask first is there only with a mapped flash (the blank board's); the
    // other board refuses them before their Part's successes.
    const Answer kept = blank ? Answer::kCut : Answer::kReturns;
    auto keeps = [blank](const char* reason) { return blank ? reason : nullptr; };
    return {
        // Flash-module reads: the range is checked against the module before
        // anything is filled or read.
        {"ReadFlashModule at the module's size", blank ? Answer::kRefused : Answer::kCut,
         [&](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, kEmpGlobalBytes, b.flash.data(), 16); },
         std::nullopt, blank ? nullptr : kModuleEnd},
        {"ReadFlashModule of 16 bytes at the size - 8", Answer::kRefused,
         [&](H h) {
             return HuxReadFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, kEmpGlobalBytes - 8, b.flash.data(), 16);
         }},
        {"ReadFlashModule of 0xFFFFFFF0 bytes at 0x10", Answer::kRefused,
         [&](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, 0x10, b.flash.data(), 0xFFFFFFF0u); }},
        {"ReadFlashModule of the shadow RAM at 0xFFFFFFFF", Answer::kReturns,
         [&](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_SHADOW_RAM, kWrap, b.flash.data(), 16); }},
        {"ReadFlashModule of 0 bytes", Answer::kRefused,
         [&](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, 0, b.flash.data(), 0); }},
        {"ReadFlashModule into NULL", Answer::kRefused,
         [](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, 0, nullptr, 16); }},
        {"ReadFlashModule of module 29", Answer::kRefused,
         [&](H h) { return HuxReadFlashModule(h, static_cast<HUX_FLASH_MODULES>(29), 0, b.flash.data(), 16); }},
        // Module updates.
        {"UpdateFlashModule one byte larger than the module", Answer::kRefused,
         [image](H h) { return HuxUpdateFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, image, kEmpGlobalBytes + 1); }},
        {"UpdateFlashModule of the shadow RAM", Answer::kRefused,
         [image](H h) { return HuxUpdateFlashModule(h, HUX_FLASH_MODULE_SHADOW_RAM, image, 16); }},
        {"UpdateFlashModule from NULL", kept,
         [](H h) { return HuxUpdateFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, nullptr, 16); }, std::nullopt,
         keeps(kNothingToUpdate)},
        {"UpdateFlashModule of 0 bytes", kept,
         [image](H h) { return HuxUpdateFlashModule(h, HUX_FLASH_MODULE_EMP_GLOBAL, image, 0); }, std::nullopt,
         keeps(kNothingToUpdate)},
        {"UpdateFlashModule of module 29", kept,
         [image](H h) { return HuxUpdateFlashModule(h, static_cast<HUX_FLASH_MODULES>(29), image, 16); }, std::nullopt,
         keeps(kNothingToUpdate)},
        // Size and offset look-ups.
        {"GetFlashModuleSize into NULL", Answer::kRefused,
         [](H h) { return HuxGetFlashModuleSize(h, HUX_FLASH_MODULE_EMP_GLOBAL, nullptr); }},
        {"GetFlashModuleSize of module 29", Answer::kRefused,
         [&](H h) { return HuxGetFlashModuleSize(h, static_cast<HUX_FLASH_MODULES>(29), &b.dword); }},
        {"GetFlashModuleSizeFromBuffer of a free area one byte short of its size word", Answer::kRefused,
         [&, image](H h) {
             return HuxGetFlashModuleSizeFromBuffer(h, HUX_FLASH_MODULE_FREE_AREA_1, image, 2 * 65 + 1, &b.dword);
         }},
        {"GetFlashModuleSizeFromBuffer of a free area from NULL", Answer::kRefused,
         [&](H h) {
             return HuxGetFlashModuleSizeFromBuffer(h, HUX_FLASH_MODULE_FREE_AREA_1, nullptr, 4096, &b.dword);
         }},
        {"GetFlashModuleSizeFromBuffer of a module from NULL", Answer::kCut,
         [&](H h) { return HuxGetFlashModuleSizeFromBuffer(h, HUX_FLASH_MODULE_EMP_GLOBAL, nullptr, 0, &b.dword); },
         std::nullopt, kSizeNotFromImage},
        {"GetFlashModuleSizeFromBuffer into NULL", Answer::kRefused,
         [image](H h) {
             return HuxGetFlashModuleSizeFromBuffer(h, HUX_FLASH_MODULE_FREE_AREA_1, image, 4096, nullptr);
         }},
        {"GetFlashModulePointerOffset into NULL", Answer::kRefused,
         [](H h) { return HuxGetFlashModulePointerOffset(h, HUX_FLASH_MODULE_EMP_GLOBAL, nullptr); }},
        {"GetFlashModuleOffset into NULL", Answer::kRefused,
         [](H h) { return HuxGetFlashModuleOffset(h, HUX_FLASH_MODULE_EMP_GLOBAL, nullptr); }},
        {"GetFlashModuleOffset of module 29", Answer::kRefused,
         [&](H h) { return HuxGetFlashModuleOffset(h, static_cast<HUX_FLASH_MODULES>(29), &b.dword); }},
        {"GetModuleFromComboImage of the shadow RAM from a 256-byte image", Answer::kRefused,
         [&, image](H h) {
             UINT8* module = nullptr;
             return HuxGetModuleFromComboImage(h, HUX_FLASH_MODULE_SHADOW_RAM, image, 0x100, &module, &b.dword);
         }},
        {"GetModuleFromComboImage of a module past a 64 KB image", Answer::kRefused,
         [&, image](H h) {
             UINT8* module = nullptr;
             return HuxGetModuleFromComboImage(h, HUX_FLASH_MODULE_EMP_GLOBAL, image, 0x10000, &module, &b.dword);
         }},
        {"GetModuleFromComboImage into NULL", Answer::kRefused,
         [&, image](H h) {
             return HuxGetModuleFromComboImage(h, HUX_FLASH_MODULE_SHADOW_RAM, image, 0x20000, nullptr, &b.dword);
         }},
        {"GetModuleFromComboImage from NULL", Answer::kRefused,
         [&](H h) {
             UINT8* module = nullptr;
             return HuxGetModuleFromComboImage(h, HUX_FLASH_MODULE_SHADOW_RAM, nullptr, 0x20000, &module, &b.dword);
         }},
        // Shared and to-buffer image writes.
        {"WriteSharedEepromImage from NULL", Answer::kRefused,
         [n](H h) { return HuxWriteSharedEepromImage(h, nullptr, n, TRUE, TRUE, nullptr); }, 1u},
        {"WriteSharedEepromImage of one word more than the NVM", Answer::kCut,
         [&, n](H h) { return HuxWriteSharedEepromImage(h, b.nvm.data(), n + 1, TRUE, TRUE, b.nvm.data()); },
         std::nullopt, kSharedImageCut},
        {"WriteEepromImageToBuffer from NULL", Answer::kRefused,
         [&, n](H h) { return HuxWriteEepromImageToBuffer(h, nullptr, n, TRUE, b.words.data(), n); }},
        {"WriteSharedFlashImage from NULL", kept, [](H h) { return HuxWriteSharedFlashImage(h, nullptr, 16, nullptr); },
         std::nullopt, keeps(kNoSharedImage)},
        Silent("WriteSharedFlashImageEx of 0xFFFFFFFF bytes", std::nullopt,
               [image](H h) { return HuxWriteSharedFlashImageEx(h, image, kWrap, 0x2, nullptr); }),
        Silent("WriteFlashImageEx of 0xFFFFFFFF bytes", std::nullopt,
               [image](H h) { return HuxWriteFlashImageEx(h, image, kWrap, 0x2, nullptr); }),
        // Immediate fields and feature configuration (the firmware's record
        // layout, passed through).
        {"ReadNvmImmediateFields into NULL", Answer::kRefused,
         [&](H h) { return HuxReadNvmImmediateFields(h, 7, nullptr, 10, &b.word); }},
        {"ReadNvmImmediateFields without a count", Answer::kRefused,
         [image](H h) { return HuxReadNvmImmediateFields(h, 7, image, 10, nullptr); }},
        {"WriteNvmImmediateFields from NULL", Answer::kRefused,
         [](H h) { return HuxWriteNvmImmediateFields(h, nullptr, 10, 1); }},
        {"ReadNvmFeatureConfig into NULL", Answer::kRefused,
         [&](H h) { return HuxReadNvmFeatureConfig(h, 0, nullptr, 10, &b.word); }},
        {"ReadNvmFeatureConfig without a count", Answer::kRefused,
         [image](H h) { return HuxReadNvmFeatureConfig(h, 0, image, 10, nullptr); }},
        {"WriteNvmFeatureConfig from NULL", Answer::kRefused,
         [](H h) { return HuxWriteNvmFeatureConfig(h, nullptr, 10, 1); }},
        // A length of 0 asks the firmware for nothing.
        {"ReadNvmImmediateFields of 0 bytes", Answer::kReturns,
         [&, image](H h) { return HuxReadNvmImmediateFields(h, 0, image, 0, &b.word); }},
    };
}

TEST_F(BadArgumentsFortygigTest, TheFirmwaresNvmAnswersEveryBadArgument) {
    sim::FortygigMachineBoard* board = Add(false);
    ASSERT_NE(board, nullptr);
    HUX_ADAPTER_HANDLE handle = StartAndOpen(2);
    ASSERT_NE(handle, nullptr);
    AdapterSizes sizes = SizesOf(handle);
    sizes.register_window = kRegisterWindow;
    Buffers buffers(sizes);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, sizes.nvm_words, buffers.nvm.data()), 0u);
    const std::vector<uint16_t> nvm_before = *board->nvm();

    const std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers),
             RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers), FamilyRows(sizes, buffers, false));
    Walk(rows, handle, nullptr);
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(*board->nvm(), nvm_before) << "no call changed the shadow RAM";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, nullptr, true);
}

TEST_F(BadArgumentsFortygigTest, TheBlankNvmsFlashAnswersEveryBadArgument) {
    sim::FortygigMachineBoard* board = Add(true);
    ASSERT_NE(board, nullptr);
    HUX_ADAPTER_HANDLE handle = StartAndOpen(2);
    ASSERT_NE(handle, nullptr);
    AdapterSizes sizes = SizesOf(handle);
    sizes.register_window = kRegisterWindow;
    ASSERT_EQ(sizes.flash_bytes, board->flash->bytes().size());
    Buffers buffers(sizes);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, sizes.nvm_words, buffers.nvm.data()), 0u);
    const std::vector<uint8_t> flash_before = board->flash->bytes();

    const std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers),
             FlashRangeRows(sizes, buffers), RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers),
             FamilyRows(sizes, buffers, true));
    Walk(rows, handle, board->flash.get());
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(board->flash->bytes(), flash_before) << "no call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, board->flash.get(), true);
}

} // namespace
} // namespace bad_arguments_fortygig_test
