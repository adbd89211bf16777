// The flash of a 40-gigabit adapter: the module layout by MAC type,
// revision and map version, modules cut out of whole images in memory, and
// the flash found and read on each road (the mapped window, the window
// shrunk to a 2 MB flash, the bit-banged lines of a blank NVM, the admin
// queue's NVM reads in module chunks).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/device_i_calls.h"
#include "models/parts/spi_flash.h"
#include "module5/zantor_nvm_i.h"
#include "flash_fixture.h"

namespace flash_test {
namespace {

using module5_test::Module5MachineTest;

using FlashTest = fortygig_nvm_test::FlashBoardTest;
using fortygig_nvm_test::FlashChip;

TEST_F(Module5MachineTest, TheModuleTableFollowsMacTypeRevisionAndMapVersion) {
    sim::FortygigBoardConfig chipset;
    chipset.device_id = 0x37D0;
    chipset.revision_id = 1;
    auto first = AddBoard(kBoard);
    auto soc = AddBoard(sim::PciAddress::at(6, 0, 0), chipset);
    StartWithDriver();
    HUX_ADAPTER_HANDLE xl = OpenBoard();
    HUX_ADAPTER_HANDLE mistrova = nullptr;
    ASSERT_EQ(Open(sim::PciAddress::at(6, 0, 0), &mistrova), 0u);
    ASSERT_NE(xl, nullptr);

    UINT8 pointer = 0;
    UINT32 size = 0;
    // The first MAC type: analog modules, the PE settings at 83, the option
    // ROM of 0x122000 bytes, no PE image.
    EXPECT_TRUE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_PCIE_ANALOG));
    EXPECT_FALSE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_PE_IMAGE));
    EXPECT_FALSE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_PHY_FIRMWARE));
    ASSERT_EQ(HuxGetFlashModuleSize(xl, HUX_FLASH_MODULE_OPTION_ROM, &size), 0u);
    EXPECT_EQ(size, 0x122000u);
    EXPECT_EQ(_HuxZantorIsFlashModuleSigned(xl, HUX_FLASH_MODULE_PCIE_ANALOG), TRUE);
    EXPECT_EQ(_HuxZantorIsFlashModuleSigned(xl, HUX_FLASH_MODULE_EMP_SETTINGS), FALSE);
    HUX_FLASH_MODULES area = HUX_FLASH_MODULE_INVALID;
    ASSERT_EQ(_HuxZantorGetFlashModuleFpa(xl, HUX_FLASH_MODULE_EMP_IMAGE, &area), 0u);
    EXPECT_EQ(area, HUX_FLASH_MODULE_FREE_AREA_1);
    ASSERT_EQ(_HuxZantorGetFlashModuleFpa(xl, HUX_FLASH_MODULE_EMP_GLOBAL, &area), 0u);
    EXPECT_EQ(area, HUX_FLASH_MODULE_FREE_AREA_2);
    // A free area's size is its size word in sectors.
    first->nvm()[69] = 0x20;
    ASSERT_EQ(HuxGetFlashModuleSize(xl, HUX_FLASH_MODULE_FREE_AREA_3, &size), 0u);
    EXPECT_EQ(size, 0x20000u);
    ASSERT_EQ(HuxGetFlashModulePointerOffset(xl, HUX_FLASH_MODULE_PE_SETTINGS, &pointer), 1u); // not on this type
    EXPECT_EQ(_HuxZantorIsFlashModulePointer(xl, 0x40016, 77), FALSE);
    EXPECT_EQ(_HuxZantorIsFlashModulePointer(xl, 0x40017, 77), TRUE);

    // The chipset MAC of revision 1: map 0x1025 moves the PE settings to 83
    // and has the activity list at 61; map 0x1024 neither.
    ASSERT_NE(mistrova, nullptr);
    soc->nvm()[0x29] = 0x1025;
    ASSERT_EQ(HuxGetFlashModulePointerOffset(mistrova, HUX_FLASH_MODULE_PE_SETTINGS, &pointer), 0u);
    EXPECT_EQ(pointer, 83);
    ASSERT_EQ(HuxGetFlashModulePointerOffset(mistrova, HUX_FLASH_MODULE_PHY_ACTIVITY_LIST, &pointer), 0u);
    EXPECT_EQ(pointer, 61);
    soc->nvm()[0x29] = 0x1024;
    ASSERT_EQ(HuxGetFlashModulePointerOffset(mistrova, HUX_FLASH_MODULE_PE_SETTINGS, &pointer), 0u);
    EXPECT_EQ(pointer, 61);
    EXPECT_FALSE(HuxIsFlashModuleSupported(mistrova, HUX_FLASH_MODULE_PHY_ACTIVITY_LIST));
    EXPECT_FALSE(HuxIsFlashModuleSupported(mistrova, HUX_FLASH_MODULE_PCIE_ANALOG));
    ASSERT_EQ(HuxGetFlashModuleSize(mistrova, HUX_FLASH_MODULE_OPTION_ROM, &size), 0u);
    EXPECT_EQ(size, 0x138000u);
    EXPECT_EQ(_HuxZantorIsFlashModulePointer(mistrova, 0, 3), FALSE);

    // A flat NVM has the shadow RAM, the option ROM (0xAF000 bytes, word
    // 68) and the whole NVM (word 66) only.
    first->nvm()[0x2B] = 0x4000;
    EXPECT_TRUE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_NVM));
    EXPECT_FALSE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_FREE_AREA_1));
    EXPECT_FALSE(HuxIsFlashModuleSupported(xl, HUX_FLASH_MODULE_EMP_IMAGE));
    ASSERT_EQ(HuxGetFlashModuleSize(xl, HUX_FLASH_MODULE_OPTION_ROM, &size), 0u);
    EXPECT_EQ(size, 0xAF000u);
    ASSERT_EQ(HuxGetFlashModulePointerOffset(xl, HUX_FLASH_MODULE_OPTION_ROM, &pointer), 0u);
    EXPECT_EQ(pointer, 68);
    first->nvm()[0x2B] = 0x0100;

    // Modules cut out of whole images: the bank by its control byte (0x7F
    // valid; 0xFF then 0x40; neither), pointers in sectors and in words, an
    // empty pointer, and the combined-image mend: a module starting at or
    // past the buffer's end, or ending past it.
    std::vector<uint8_t> image(0x400000, 0xFF);
    auto put16 = [&](size_t at, uint16_t value) {
        image[at] = static_cast<uint8_t>(value);
        image[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    UINT8* module = nullptr;
    UINT32 module_size = 0;
    auto cut = [&](HUX_FLASH_MODULES m, UINT32 bytes) {
        return HuxGetModuleFromComboImage(xl, m, image.data(), bytes, &module, &module_size);
    };
    EXPECT_EQ(cut(HUX_FLASH_MODULE_SHADOW_RAM, 0x400000), 0xC86A2010u);
    image[0x10000] = 0x40;
    ASSERT_EQ(cut(HUX_FLASH_MODULE_SHADOW_RAM, 0x400000), 0u);
    EXPECT_EQ(module, image.data() + 0x10000);
    EXPECT_EQ(module_size, 0x10000u);
    image[0] = 0x7F;
    put16(2 * 9, 0x8012);  // EMP global in sector 0x12
    put16(2 * 14, 0x0012); // the management module at word 0x12
    put16(2 * 15, 0x7FFF); // no EMP settings
    put16(2 * 11, 0x8300); // the EMP image at 0x300000, 0x122000 bytes
    ASSERT_EQ(cut(HUX_FLASH_MODULE_EMP_GLOBAL, 0x400000), 0u);
    EXPECT_EQ(module, image.data() + 0x12000);
    EXPECT_EQ(module_size, 0x2000u);
    ASSERT_EQ(cut(HUX_FLASH_MODULE_MANAGEABILITY, 0x400000), 0u);
    EXPECT_EQ(module, image.data() + 0x24);
    EXPECT_EQ(cut(HUX_FLASH_MODULE_EMP_SETTINGS, 0x400000), 0xC86A200Fu);
    EXPECT_EQ(cut(HUX_FLASH_MODULE_EMP_GLOBAL, 0x12000), 1u);
    EXPECT_EQ(cut(HUX_FLASH_MODULE_EMP_IMAGE, 0x400000), 0xC86A2010u);
    // The flat test of an image reads its shadow RAM's structure version.
    BOOLEAN flat = TRUE;
    ASSERT_EQ(_HuxZantorIsFlatNvmImage(xl, &flat, image.data(), 0x400000), 0u);
    EXPECT_FALSE(flat);
    put16(2 * 0x2B, 0x4001);
    ASSERT_EQ(_HuxZantorIsFlatNvmImage(xl, &flat, image.data(), 0x400000), 0u);
    EXPECT_TRUE(flat);
    std::vector<uint8_t> none(0x8000, 0xFF);
    EXPECT_EQ(_HuxZantorIsFlatNvmImage(xl, &flat, none.data(), static_cast<UINT32>(none.size())), 0xC86A200Au);
    // A free area's size word (word 65 for the first) is read from a
    // buffer only when both its bytes are in it.
    for (const UINT32 bytes : {131u, 132u}) {
        SCOPED_TRACE(bytes);
        std::vector<uint8_t> words(bytes, 0x00);
        words[130] = 0x03;
        size = 0;
        const HUX_STATUS status =
            HuxGetFlashModuleSizeFromBuffer(xl, HUX_FLASH_MODULE_FREE_AREA_1, words.data(), bytes, &size);
        EXPECT_EQ(status, bytes == 132 ? 0u : 1u);
        EXPECT_EQ(size, bytes == 132 ? 3u * 4096u : 0u);
    }
}

// The window the strap exposes, mapped and read without the admin queue
// (the chip found by its id register); an 8 MB window over a 2 MB flash on
// the first MAC type is shrunk (bits 8:6 = 101) and mapped at its new
// address.
TEST_F(FlashTest, TheMappedWindowIsReadWithoutTheAdminQueueAndShrunkToA2MbFlash) {
    sim::FortygigBoardConfig config;
    config.flash_id = 0xC224; // 2 MB
    config.flash_strap |= 0x8u | 7u << 6;
    std::vector<uint8_t> bytes = sim::BuildFortygigFlash({.size = 0x200000});
    bytes[0x1FFFFF] = 0x5A;
    AddFlashBoard(config, bytes, FlashChip(0xC2, 0x24, 0x15, 0x200000));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(board->registers().get(0xBE484), 0x10u | 0x8u | 5u << 6);
    EXPECT_EQ(handle->FlashInfo.FlashAddress, 0xE0000000ull + 0x400000u);
    ASSERT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x200000u);
    UINT16 id = 0;
    ASSERT_EQ(HuxGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, 0xFEFE);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashId, 0xC224);
    const size_t before = NvmReads();
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadFlash8(handle, 0x1FFFFF, &byte), 0u);
    EXPECT_EQ(byte, 0x5A);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 0x20001, &word), 0u);
    EXPECT_EQ(word, bytes[0x20001] | bytes[0x20002] << 8);
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadFlash32(handle, 0x24000, &dword), 0u);
    EXPECT_EQ(dword,
              static_cast<UINT32>(bytes[0x24000] | bytes[0x24001] << 8 | bytes[0x24002] << 16 | bytes[0x24003] << 24));
    EXPECT_EQ(NvmReads(), before);
}

// With the window not exposed the reads are the firmware's: single reads,
// and a module read of 10,000 bytes from module offset 0x0F00 in chunks
// of 0x100 (to the next 4 KB boundary), 4096, 4096 and the 1552 bytes
// left, with the last-command flag on the last alone. With bank 2 active the shadow RAM module is read there.
TEST_F(FlashTest, AdminQueueReadsComeInModuleChunksAndFollowTheActiveBank) {
    std::vector<uint8_t> bytes = sim::BuildFortygigFlash({.bank1_valid = false, .bank2_valid = true});
    AddFlashBoard({}, bytes, FlashChip(0x20, 0xBB, 0x17, 0x800000));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 0x20010, &word), 0u);
    EXPECT_EQ(word, bytes[0x20010] | bytes[0x20011] << 8);

    const size_t first = board->sent(sim::AdminSet::Tools).size();
    std::vector<UINT8> buffer(10000);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, 0x0F00, buffer.data(), 10000), 0u);
    for (size_t i = 0; i < buffer.size(); i += 997)
        EXPECT_EQ(buffer[i], sim::FortygigModuleByte(5, static_cast<uint32_t>(0x0F00 + i))) << i;
    std::vector<std::pair<uint32_t, uint32_t>> chunks; // length, last flag
    const std::vector<sim::AdminCommand>& sent = board->sent(sim::AdminSet::Tools);
    for (size_t i = first; i < sent.size(); ++i)
        if (sent[i].opcode() == 0x0701)
            chunks.emplace_back(sent[i].param16(2), sent[i].param8(0) & 1u);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x100, 0}, {4096, 0}, {4096, 0}, {1552, 1}};
    EXPECT_EQ(chunks, expected);
    // At the module's size nothing is read; past it the call is refused.
    EXPECT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x2000, buffer.data(), 16), 0u);
    EXPECT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x1FF0, buffer.data(), 17), 1u);

    UINT32 bank = 0xFFFFFFFFu;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_SHADOW_RAM, &bank), 0u);
    EXPECT_EQ(bank, 0x10000u);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_SHADOW_RAM, 0x80, buffer.data(), 8), 0u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8, bytes.begin() + 0x10080));
    UINT32 offset = 0;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset), 0u);
    EXPECT_EQ(offset, 0x240u * 4096);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
}

// A module whose pointer word is empty (0xFFFF or 0x7FFF) is not in the
// flash: its offset is refused and the caller's output left as it was.
TEST_F(FlashTest, AModuleWithAnEmptyPointerWordHasNoOffset) {
    std::vector<uint8_t> bytes = sim::BuildFortygigFlash({});
    for (auto [word, value] : {std::pair<uint32_t, uint16_t>{9, 0xFFFF}, {15, 0x7FFF}}) {
        bytes[2 * word] = static_cast<uint8_t>(value);
        bytes[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    }
    AddFlashBoard({}, bytes, FlashChip(0x20, 0xBB, 0x17, 0x800000));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    for (HUX_FLASH_MODULES module : {HUX_FLASH_MODULE_EMP_GLOBAL, HUX_FLASH_MODULE_EMP_SETTINGS}) {
        SCOPED_TRACE(module);
        UINT32 offset = 0x12345678u;
        EXPECT_EQ(HuxGetFlashModuleOffset(handle, module, &offset), 0xC86A200Fu);
        EXPECT_EQ(offset, 0x12345678u);
    }
    UINT32 offset = 0;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset), 0u);
    EXPECT_NE(offset, 0u);
}

// A blank NVM: the flash is identified over the bit-banged lines by its
// JEDEC answer, read through them, and the shadow RAM's bank found in it.
TEST_F(FlashTest, ABlankFlashIsIdentifiedAndReadOverTheLines) {
    sim::FortygigBoardConfig config;
    config.blank_nvm = true;
    std::vector<uint8_t> bytes = sim::BuildFortygigFlash({.size = 0x200000});
    AddFlashBoard(config, bytes, FlashChip(0xC2, 0x24, 0x15, 0x200000));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x200000u);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashId, 0xC224);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 0x20002, &word), 0u);
    EXPECT_EQ(word, bytes[0x20002] | bytes[0x20003] << 8);
    UINT32 bank = 0xFFFFFFFFu;
    ASSERT_EQ(_HuxZantorBlankFlashGetShadowRamPointer(handle, &bank), 0u);
    EXPECT_EQ(bank, 0u);
    UINT16 map = 0;
    ASSERT_EQ(_HuxZantorGetNvmMapVersion(handle, &map, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(map, 0x2020);
}

} // namespace
} // namespace flash_test
