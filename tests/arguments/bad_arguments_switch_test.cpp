// Bad arguments at the public calls on an opened switch board (one port
// function with its 1 MB SPI flash and the NVM modules in it): the common
// flash, MSI-X, PHY, statistics and PCI rows, the switch's register rows
// (its registers are dword numbers, bit 31 for the chip's global space),
// and its own calls that take a module, an offset, a length or a buffer:
// flash-module reads, updates, sizes, offsets and pointers, images located,
// validated, verified and written, the tracking id and the version text.
// Then the same calls on the released handle. Every call returns; none
// answers success for a range past the end unless its row names why; a
// refused flash range sends the flash no command; no refused call changes
// the flash.
#include <gtest/gtest.h>

#include <vector>

#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_switch_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

constexpr HUX_FLASH_MODULES kBase = HUX_FLASH_MODULE_BASE_CONFIGURATION;
constexpr HUX_FLASH_MODULES kSerial = HUX_FLASH_MODULE_SERIAL_NUMBERS;
constexpr HUX_FLASH_MODULES kBankA = HUX_FLASH_MODULE_BANK_A;
constexpr HUX_FLASH_MODULES kBankB = HUX_FLASH_MODULE_BANK_B;
constexpr HUX_STATUS kImageBad = 0xC86A2010u;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
// The switch's region erase answers 1 for a region past the flash.
constexpr HUX_STATUS kRegionPastFlash = 1u;

// The module read is cut at the module's end: it fills the bytes from the
// offset to the module's end and answers success; the caller knows the
// module's size (HuxGetFlashModuleSize) and so how many bytes were read.
constexpr const char* kModuleCut = "the module read stops at the module's end: min(length, module size - offset) bytes";
// The core answers an update with nothing to write as done.
constexpr const char* kNothingToUpdate = "an update with no buffer, no bytes or a module above 28 writes nothing";
// A shared image write without an image writes nothing and answers done.
constexpr const char* kNoSharedImage = "the shared image write without an image writes nothing";

// The switch's registers are dword numbers: BAR0 holds 0x100000 of them,
// BAR4 (bit 31) 0x1000000.
std::vector<ArgumentRow> SwitchRegisterRows(Buffers& b) {
    constexpr UINT32 kDwords = 0x400000 / 4, kGlobal = 0x80000000u, kGlobalDwords = 0x4000000 / 4;
    auto refused = [](std::string name, std::function<HUX_STATUS(H)> call) {
        return ArgumentRow{std::move(name), Answer::kRefused, std::move(call)};
    };
    return {
        refused("ReadMacRegister32 at the window's dword count",
                [&](H h) { return HuxReadMacRegister32(h, kDwords, &b.dword); }),
        refused("ReadMacRegister32 at 0x40000000 (times 4 wraps to 0)",
                [&](H h) { return HuxReadMacRegister32(h, 0x40000000u, &b.dword); }),
        refused("ReadMacRegister32 at 0x3FFFFFFF (times 4 wraps below the window)",
                [&](H h) { return HuxReadMacRegister32(h, 0x3FFFFFFFu, &b.dword); }),
        refused("ReadMacRegister32 into NULL", [](H h) { return HuxReadMacRegister32(h, 0, nullptr); }),
        refused("WriteMacRegister32 at the window's dword count",
                [](H h) { return HuxWriteMacRegister32(h, kDwords, 0); }),
        refused("WriteMacRegister32 at 0x40000001 (times 4 wraps to 4)",
                [](H h) { return HuxWriteMacRegister32(h, 0x40000001u, 0); }),
        refused("ReadMacRegister32 in the global space at its dword count",
                [&](H h) { return HuxReadMacRegister32(h, kGlobal | kGlobalDwords, &b.dword); }),
        refused("ReadMacRegister32 in the global space at 0x7FFFFFFF",
                [&](H h) { return HuxReadMacRegister32(h, 0xFFFFFFFFu, &b.dword); }),
        refused("WriteMacRegister32 in the global space at 0x40000000 (times 4 wraps to 0)",
                [](H h) { return HuxWriteMacRegister32(h, kGlobal | 0x40000000u, 0); }),
        refused("ReadMacRegister16", [&](H h) { return HuxReadMacRegister16(h, 0, &b.word); }),
        refused("WriteMacRegister8", [](H h) { return HuxWriteMacRegister8(h, 0, 0); }),
    };
}

// The switch has no NVM words: its NVM is the flash's modules.
std::vector<ArgumentRow> NvmWordRows(Buffers& b) {
    return {
        {"ReadEeprom16", Answer::kRefused, [&](H h) { return HuxReadEeprom16(h, 0, &b.word); }},
        {"ReadEepromBuffer16 of 16 words", Answer::kRefused,
         [&](H h) { return HuxReadEepromBuffer16(h, 0, 16, b.sixteen.data()); }},
        {"WriteEepromBuffer16 of 16 words", Answer::kRefused,
         [&](H h) { return HuxWriteEepromBuffer16(h, 0, 16, b.sixteen.data()); }},
        {"WriteEepromImage from NULL", Answer::kRefused,
         [](H h) { return HuxWriteEepromImage(h, nullptr, 16, TRUE, nullptr); }},
        {"GetEepromSize into NULL", Answer::kRefused, [](H h) { return HuxGetEepromSize(h, nullptr); }},
    };
}

// The erase rows of the common table with the switch's own code, and the
// verify rows as they are.
std::vector<ArgumentRow> SwitchFlashRangeRows(const AdapterSizes& s, Buffers& b) {
    const UINT32 f = s.flash_bytes;
    UINT8* image = b.flash.data();
    return {
        Silent("VerifyFlash of 0x100 bytes at the size", kFlashRangeBad,
               [&, f, image](H h) { return HuxVerifyFlash(h, f, image, 0x100, &b.dword, nullptr); }),
        Silent("VerifyFlash of 0x200 bytes at 0xFFFFFF00", kFlashRangeBad,
               [&, image](H h) { return HuxVerifyFlash(h, 0xFFFFFF00u, image, 0x200, &b.dword, nullptr); }),
        Silent("VerifyFlash of size - offset + 1 bytes at 0x100", kFlashRangeBad,
               [&, f, image](H h) { return HuxVerifyFlash(h, 0x100, image, f - 0x100 + 1, &b.dword, nullptr); }),
        Silent("VerifyFlash from NULL", 1u, [&](H h) { return HuxVerifyFlash(h, 0, nullptr, 4, &b.dword, nullptr); }),
        Silent("EraseFlashRegion of 0x100 bytes at the size", kRegionPastFlash,
               [f](H h) { return HuxEraseFlashRegion(h, f, 0x100); }),
        Silent("EraseFlashRegion of 0x100 bytes at the size - 0x80", kRegionPastFlash,
               [f](H h) { return HuxEraseFlashRegion(h, f - 0x80, 0x100); }),
        Silent("EraseFlashRegion of 0x200 bytes at 0xFFFFFF00", kRegionPastFlash,
               [](H h) { return HuxEraseFlashRegion(h, 0xFFFFFF00u, 0x200); }),
        Silent("EraseFlashRegion of 0xFFFFFFFF bytes at 0x1000", kRegionPastFlash,
               [](H h) { return HuxEraseFlashRegion(h, 0x1000, kWrap); }),
        Silent("EraseFlashSectorRange of 0x2000 bytes at 0xFFFFF000", kFlashRangeBad,
               [](H h) { return HuxEraseFlashSectorRange(h, 0xFFFFF000u, 0x2000); }),
        Silent("WriteFlashRegionEx of 0x200 bytes at 0xFFFFFF00, already erased", std::nullopt,
               [image](H h) { return HuxWriteFlashRegionEx(h, image, 0x200, 0xFFFFFF00u, 0x1, nullptr); }),
        Silent("WriteFlashRegionEx of 0xFFFFFFFF bytes at 0x1000, already erased", std::nullopt,
               [image](H h) { return HuxWriteFlashRegionEx(h, image, kWrap, 0x1000, 0x1, nullptr); }),
        Silent("ReadFlashImage into NULL", kNotEnoughSpace,
               [&](H h) {
                   b.dword = 0x100000;
                   return HuxReadFlashImage(h, nullptr, &b.dword, nullptr);
               }),
        Silent("ReadFlashImage into a buffer one byte short", kNotEnoughSpace,
               [&, f](H h) {
                   b.dword = f - 1;
                   return HuxReadFlashImage(h, b.flash.data(), &b.dword, nullptr);
               }),
        Silent("ReadFlashImage with a NULL size", 1u,
               [&](H h) { return HuxReadFlashImage(h, b.flash.data(), nullptr, nullptr); }),
    };
}

// A row refused with `code` that may read the flash (never write it).
ArgumentRow Refused(std::string name, HUX_STATUS code, std::function<HUX_STATUS(H)> call) {
    return ArgumentRow{std::move(name), Answer::kRefused, std::move(call), code};
}

// The switch's own calls. `image` is a valid NVM image of the flash's size
// (inside `b.flash`).
std::vector<ArgumentRow> SwitchModuleRows(Buffers& b, UINT8* image, UINT32 image_size) {
    UINT8* out = b.flash.data();
    return {
        // Module reads.
        Silent("ReadFlashModule at the module's size", 1u,
               [out](H h) { return HuxReadFlashModule(h, kBase, 0x1000, out, 4); }),
        Silent("ReadFlashModule at 0xFFFFFFFF", 1u, [out](H h) { return HuxReadFlashModule(h, kBase, kWrap, out, 4); }),
        Silent("ReadFlashModule into NULL", 1u, [](H h) { return HuxReadFlashModule(h, kBase, 0, nullptr, 4); }),
        Silent("ReadFlashModule of 0 bytes", 1u, [out](H h) { return HuxReadFlashModule(h, kBase, 0, out, 0); }),
        Silent("ReadFlashModule of an unsupported module", std::nullopt,
               [out](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_PHY_CONFIGURATION, 0, out, 4); }),
        Silent("ReadFlashModule of the active-bank module", 1u,
               [out](H h) { return HuxReadFlashModule(h, HUX_FLASH_MODULE_BANK_A_AND_B, 0, out, 4); }),
        {"ReadFlashModule of 0xFFFFFFF0 bytes at 0x10", Answer::kCut,
         [out](H h) { return HuxReadFlashModule(h, kBase, 0x10, out, 0xFFFFFFF0u); }, std::nullopt, kModuleCut},
        {"ReadFlashModule of 0xFFFFFFFF bytes at the serial numbers' last byte", Answer::kCut,
         [out](H h) { return HuxReadFlashModule(h, kSerial, 0xFFF, out, kWrap); }, std::nullopt, kModuleCut},
        // Module updates (the public call passes offset 0). The module's
        // size, and which bank is active, are read from the flash first:
        // these refusals read the base configuration, and write nothing.
        Refused("UpdateFlashModule of one byte more than the module", kImageBad,
                [image](H h) { return HuxUpdateFlashModule(h, kSerial, image + 0x1000, 0x1001); }),
        Refused("UpdateFlashModule of 0xFFFFFFFF bytes", kImageBad,
                [image](H h) { return HuxUpdateFlashModule(h, kBankB, image + 0x80000, kWrap); }),
        Refused("UpdateFlashModule of the active bank", 0xC86A2051u,
                [image](H h) { return HuxUpdateFlashModule(h, kBankA, image + 0x10000, 0x4000); }),
        Silent("UpdateFlashModule of an unsupported module", 1u,
               [image](H h) { return HuxUpdateFlashModule(h, HUX_FLASH_MODULE_PHY_CONFIGURATION, image, 16); }),
        {"UpdateFlashModule from NULL", Answer::kCut, [](H h) { return HuxUpdateFlashModule(h, kSerial, nullptr, 16); },
         std::nullopt, kNothingToUpdate, true},
        {"UpdateFlashModule of 0 bytes", Answer::kCut,
         [image](H h) { return HuxUpdateFlashModule(h, kSerial, image, 0); }, std::nullopt, kNothingToUpdate, true},
        {"UpdateFlashModule of module 29", Answer::kCut,
         [image](H h) { return HuxUpdateFlashModule(h, static_cast<HUX_FLASH_MODULES>(29), image, 16); }, std::nullopt,
         kNothingToUpdate, true},
        Silent("UpdateFlashModuleChecksum of an unsupported module", 1u,
               [](H h) { return HuxUpdateFlashModuleChecksum(h, HUX_FLASH_MODULE_PHY_CONFIGURATION); }),
        // Sizes, offsets and pointers.
        Silent("GetFlashModuleSize into NULL", 1u, [](H h) { return HuxGetFlashModuleSize(h, kSerial, nullptr); }),
        Silent("GetFlashModuleSize of module 0xFFFFFFFF", 1u,
               [&](H h) { return HuxGetFlashModuleSize(h, static_cast<HUX_FLASH_MODULES>(kWrap), &b.dword); }),
        Silent("GetFlashModuleOffset into NULL", 1u, [](H h) { return HuxGetFlashModuleOffset(h, kSerial, nullptr); }),
        Silent("GetFlashModuleOffset of an unsupported module", 1u,
               [&](H h) { return HuxGetFlashModuleOffset(h, HUX_FLASH_MODULE_PHY_CONFIGURATION, &b.dword); }),
        Silent("GetFlashModulePointerOffset into NULL", 1u,
               [](H h) { return HuxGetFlashModulePointerOffset(h, kSerial, nullptr); }),
        Silent("GetFlashModuleSizeFromBuffer of a NULL image", 1u,
               [&](H h) { return HuxGetFlashModuleSizeFromBuffer(h, kSerial, nullptr, 0x1000, &b.dword); }),
        Silent("GetFlashModuleSizeFromBuffer of an image of 12 bytes", 0xC86A2038u,
               [&, image](H h) { return HuxGetFlashModuleSizeFromBuffer(h, kSerial, image, 12, &b.dword); }),
        Silent("GetFlashModuleSizeFromBuffer into NULL", 1u,
               [image](H h) { return HuxGetFlashModuleSizeFromBuffer(h, kSerial, image, 0x1000, nullptr); }),
        // Modules located in an image.
        Silent("GetModuleFromComboImage of an image shorter than the base configuration", kImageBad,
               [&, image](H h) {
                   UINT8* module = nullptr;
                   return HuxGetModuleFromComboImage(h, kSerial, image, 0xFFF, &module, &b.dword);
               }),
        Silent("GetModuleFromComboImage of a module past the image's end", kImageBad,
               [&, image](H h) {
                   UINT8* module = nullptr;
                   return HuxGetModuleFromComboImage(h, kBankA, image, 0x12000, &module, &b.dword);
               }),
        Silent("GetModuleFromComboImage from NULL", 1u,
               [&](H h) {
                   UINT8* module = nullptr;
                   return HuxGetModuleFromComboImage(h, kSerial, nullptr, 0x1000, &module, &b.dword);
               }),
        Silent("GetModuleFromComboImage into NULL", 1u,
               [&, image, image_size](H h) {
                   return HuxGetModuleFromComboImage(h, kSerial, image, image_size, nullptr, &b.dword);
               }),
        // Images validated, verified and written.
        Silent("ValidateImageForUpdate of a NULL image", std::nullopt,
               [image_size](H h) { return HuxValidateImageForUpdate(h, 0, nullptr, image_size); }),
        Silent("ValidateImageForUpdate of an image of 0x1000 bytes", kImageBad,
               [image](H h) { return HuxValidateImageForUpdate(h, 0, image, 0x1000); }),
        {"VerifyNvm of a NULL image", Answer::kRefused,
         [&](H h) { return HuxVerifyNvm(h, nullptr, 0x1000, nullptr, &b.dword, nullptr); }},
        {"VerifyNvm of an image of 0x1000 bytes", Answer::kRefused,
         [&, image](H h) { return HuxVerifyNvm(h, image, 0x1000, nullptr, &b.dword, nullptr); }},
        {"VerifyNvmModule of a NULL image", Answer::kRefused,
         [&](H h) { return HuxVerifyNvmModule(h, nullptr, 0x1000, kSerial, &b.dword, nullptr); }},
        {"VerifyNvmModule of an image of 0x1000 bytes", Answer::kRefused,
         [&, image](H h) { return HuxVerifyNvmModule(h, image, 0x1000, kSerial, &b.dword, nullptr); }},
        Silent("WriteFlashImage of 0 bytes", kImageBad,
               [image](H h) { return HuxWriteFlashImage(h, image, 0, nullptr); }),
        Silent("WriteFlashImage of 0xFFFFFFFF bytes", kImageBad,
               [image](H h) { return HuxWriteFlashImage(h, image, kWrap, nullptr); }),
        // The flash's serial-numbers size is read before the addresses
        // are carried over.
        Refused("WriteFlashImage of an image whose serial numbers pass its end", kImageBad,
                [image](H h) { return HuxWriteFlashImage(h, image, 0x1800, nullptr); }),
        Silent("WriteFlashImageEx of one byte more than the flash", kImageBad,
               [image](H h) { return HuxWriteFlashImageEx(h, image, 0x100001, 0x2, nullptr); }),
        Silent("WriteSharedFlashImage of an image of 0x1000 bytes", kImageBad,
               [image](H h) { return HuxWriteSharedFlashImage(h, image, 0x1000, nullptr); }),
        {"WriteSharedFlashImage from NULL", Answer::kCut,
         [image_size](H h) { return HuxWriteSharedFlashImage(h, nullptr, image_size, nullptr); }, std::nullopt,
         kNoSharedImage, true},
        // The tracking id and the version text.
        Silent("ReadIpsomarId into NULL", 1u, [](H h) { return HuxReadIpsomarId(h, nullptr); }),
        Silent("GetEepromVersion into NULL", 1u, [](H h) { return HuxGetEepromVersion(h, nullptr); }),
    };
}

class BadArgumentsSwitchTest : public hux_test::ArgumentsTest {};

TEST_F(BadArgumentsSwitchTest, SwitchAnswersEveryBadArgument) {
    auto* board = static_cast<sim::SwitchMachineBoard*>(
        AddBoard({{"kind", "switch"}, {"name", "switch"}, {"bus", 5}, {"mac", "56:34:12:9A:78:56"}}));
    ASSERT_NE(board, nullptr);
    const std::vector<uint8_t> nvm = sim::SwitchNvmImage();
    std::copy(nvm.begin(), nvm.end(), board->spi->bytes().begin());
    HUX_ADAPTER_HANDLE handle = StartAndOpen(5);
    ASSERT_NE(handle, nullptr);
    AdapterSizes sizes;
    sizes.flash_bytes = handle->FlashInfo.ActualFlashSize;
    sizes.msix_bytes = HuxGetMsixMemorySize(handle);
    ASSERT_EQ(sizes.flash_bytes, board->spi->bytes().size());
    Buffers buffers(sizes);
    // A valid image of the flash's size at the start of the flash buffer.
    std::copy(nvm.begin(), nvm.end(), buffers.flash.begin());
    board->spi->flash()->clear_commands();
    const std::vector<uint8_t> flash_before = board->spi->bytes();

    const std::vector<ArgumentRow> rows =
        Join(FlashAccessRows(sizes, buffers), SwitchFlashRangeRows(sizes, buffers), SwitchRegisterRows(buffers),
             NvmWordRows(buffers), OtherRows(sizes, buffers), AmountRows(),
             SwitchModuleRows(buffers, buffers.flash.data(), static_cast<UINT32>(nvm.size())));
    Walk(rows, handle, board->spi->flash());
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(board->spi->bytes(), flash_before) << "no refused call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, board->spi->flash(), true);
}

} // namespace
} // namespace bad_arguments_switch_test
