// The older types' flash beyond the memory window: flash writes switched
// through EECD, the I/O window's address and data ports with their byte
// lanes (8- and 32-bit round trips, and the 16-bit lane as it is built),
// the register-driven erase and its busy flash, the on-board flash types'
// erase by chip id (after the trial identification), the erase that spares
// the NVM area and the image write that keeps it.
#include <cstring>
#include <vector>

#include "core/flash/huxflash.h"
#include "legacy_fixture.h"

namespace {

using hux_test::LegacyMachineTest;
using Board = sim::LegacyGigabitBoard;

class LegacyFlashTest : public LegacyMachineTest {
  protected:
    sim::LegacyGigabitCard& Card(size_t index) {
        return *static_cast<sim::LegacyGigabitCard*>(machine->boards()[index].get());
    }
};

TEST_F(LegacyFlashTest, FlashWritesAreSwitchedThroughEecd) {
    sim::LegacyGigabitCard& card = AddLegacy(0x1013, 2);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::LegacyGigabitBoard& board = *card.registers[0];
    EXPECT_EQ(HuxFlashWriteEnable(handle), 0u);
    EXPECT_EQ(board.get(Board::kEecd) & 0x30, 0x20u);
    EXPECT_EQ(HuxWriteFlash8(handle, 0x100, 0x5A), 0u);
    EXPECT_EQ(card.parts.serial_flash->bytes()[0x100], 0x5A);
    EXPECT_EQ(HuxFlashWriteDisable(handle), 0u);
    EXPECT_EQ(board.get(Board::kEecd) & 0x30, 0x10u);
    // Disabled: the window takes no write.
    EXPECT_EQ(HuxWriteFlash8(handle, 0x101, 0x00), 0u);
    EXPECT_EQ(card.parts.serial_flash->bytes()[0x101], 0xFF);
}

TEST_F(LegacyFlashTest, TheIoWindowsPortsAndLanes) {
    sim::LegacyGigabitCard& card = AddLegacy(0x1013, 2);
    std::vector<uint8_t>& bytes = card.parts.serial_flash->bytes();
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(0x10 + i);
    StartWithDriver();
    // Flash through the I/O BAR.
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, 0x60000200);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->HardwareIoAddress, 0u);
    for (UINT32 i = 0; i < 8; ++i) {
        UINT8 value = 0;
        EXPECT_EQ(HuxReadFlash8(handle, i, &value), 0u);
        EXPECT_EQ(value, 0x10 + i) << i;
    }
    UINT32 dword = 0;
    EXPECT_EQ(HuxReadFlash32(handle, 4, &dword), 0u);
    EXPECT_EQ(dword, 0x17161514u);
    // The 16-bit lane is index & 1 of the aligned dword: index 6 reads bytes
    // 4 and 5, index 7 bytes 5 and 6.
    UINT16 word = 0;
    EXPECT_EQ(HuxReadFlash16(handle, 6, &word), 0u);
    EXPECT_EQ(word, 0x1514);
    EXPECT_EQ(HuxReadFlash16(handle, 7, &word), 0u);
    EXPECT_EQ(word, 0x1615);
    EXPECT_EQ(HuxReadFlash16(handle, 0, &word), 0u);
    EXPECT_EQ(word, 0x1110);
    // 8- and 32-bit writes round-trip while flash writes are enabled.
    EXPECT_EQ(HuxFlashWriteEnable(handle), 0u);
    EXPECT_EQ(HuxWriteFlash8(handle, 0x203, 0x3C), 0u);
    UINT8 back = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0x203, &back), 0u);
    EXPECT_EQ(back, 0x3C);
    EXPECT_EQ(HuxWriteFlash32(handle, 0x300, 0x8421C3A5), 0u);
    EXPECT_EQ(HuxReadFlash32(handle, 0x300, &dword), 0u);
    EXPECT_EQ(dword, 0x8421C3A5u);
    EXPECT_EQ(bytes[0x301], 0xC3);
    // Null outputs and a bad handle.
    EXPECT_EQ(_HuxOmbrelReadFlashIo8(handle, 0, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxOmbrelReadFlashIo32(nullptr, 0, &dword), HUX_ADAPTER_HANDLE_INVALID);
    // The registers through the same window (addresses below 0x20000).
    EXPECT_EQ(HuxSetIoMode(handle, HUX_IO_MODE_PORT, HUX_IO_MODE_PORT), 0u);
    card.registers[0]->set_status_bits(Board::kStatusLu);
    UINT32 status = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x8, &status), 0u);
    EXPECT_EQ(status & Board::kStatusLu, Board::kStatusLu);
}

TEST_F(LegacyFlashTest, JostrelUsesTheIoWindowOnlyWhenAsked) {
    AddLegacy(0x1008, 2);
    StartWithDriver();
    HUX_ADAPTER_HANDLE memory = OpenOrFail(2);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->NdiFunctions.HuxFuncReadFlash8, HuxMemReadFlash8);
    EXPECT_EQ(HuxReleaseAdapter(memory), 0u);
    HUX_ADAPTER_HANDLE ports = OpenOrFail(2, 0, 0x60000200);
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->NdiFunctions.HuxFuncReadFlash8, _HuxOmbrelReadFlashIo8);
    // The parallel flash answers its id through the ports too.
    EXPECT_EQ(ports->FlashInfo.FlashId, 0xBFD5);
}

TEST_F(LegacyFlashTest, TheRegisterDrivenEraseAndABusyFlash) {
    sim::LegacyGigabitCard& card = AddLegacy(0x1013, 2);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::LegacyGigabitBoard& board = *card.registers[0];
    card.parts.serial_flash->bytes()[0x40] = 0x00;
    board.set(Board::kEecd, board.get(Board::kEecd) | 0x20);
    EXPECT_EQ(_HuxOmbrelRegisterSetEraseFlashImage(handle), 0u);
    EXPECT_EQ(board.counters().register_erases, 1u);
    EXPECT_EQ(card.parts.serial_flash->bytes()[0x40], 0xFF);
    EXPECT_EQ(board.get(Board::kEecd) & 0x30, 0x20u); // EECD put back
    // A flash that stays busy: 100,000 polls 1 ms apart, 0xC86A2051.
    board.faults().erase_never_done = true;
    EXPECT_EQ(_HuxOmbrelRegisterSetEraseFlashImage(handle), HUX_FLASH_WRITE_FAILED);
    EXPECT_EQ(board.get(Board::kEecd) & 0x30, 0x20u);
}

TEST_F(LegacyFlashTest, OnBoardFlashErasedByItsChipId) {
    // An on-board flash that answers no identification command, with a
    // broken NVM: the trial finds it (its sector erase is 0x20: 0xBF86).
    AddLegacy(0x108B, 2, {{"nvm_flash", true}, {"unidentified_flash", "20"}, {"flash_size", 0x80000}});
    AddLegacy(0x108B, 3, {{"nvm_flash", true}, {"unidentified_flash", "D7"}, {"flash_size", 0x80000}});
    AddLegacy(0x108B, 4, {{"nvm_flash", true}});
    for (size_t i = 0; i < 2; ++i) {
        sim::LegacyGigabitBoard& board = *Card(i).registers[0];
        board.set(Board::kEecd, board.get(Board::kEecd) & ~Board::kEecdPresent);
    }
    StartWithDriver();
    struct Case {
        uint8_t bus;
        UINT16 id;
        bool register_erase;
    };
    for (const Case& c : {Case{2, 0xBF86, true}, Case{3, 0x9D86, true}, Case{4, 0xEF30, false}}) {
        SCOPED_TRACE(int{c.bus});
        sim::LegacyGigabitCard& card = Card(c.bus - 2);
        HUX_ADAPTER_HANDLE handle = OpenOrFail(c.bus);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->FlashInfo.FlashId, c.id);
        card.parts.serial_flash->bytes()[0x3000] = 0x00;
        const UINT64 start = host.now_ns() / 1000000;
        EXPECT_EQ(HuxEraseFlashImage(handle), 0u);
        EXPECT_EQ(card.registers[0]->counters().register_erases, c.register_erase ? 1u : 0u);
        if (c.register_erase) {
            EXPECT_GE(host.now_ns() / 1000000 - start, 3000u);
        }
        EXPECT_EQ(card.parts.serial_flash->bytes()[0x3000], 0xFF);
        if (c.register_erase) {
            EXPECT_EQ(card.registers[0]->get(Board::kEecd) & 0x30, 0x10u); // writes disabled again
        }
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyFlashTest, ASharedProtectedFlashMayNotBeErased) {
    AddLegacy(0x108B, 2, {{"nvm_flash", true}, {"unidentified_flash", "20"}});
    sim::LegacyGigabitBoard& board = *Card(0).registers[0];
    board.set(Board::kEecd, board.get(Board::kEecd) & ~Board::kEecdUnprotected);
    board.set(Board::kFlop, 0x2000);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0x8086);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x80000u);
    EXPECT_FALSE(handle->FlashInfo.SerialFlash);
    // The commands come from FLOP's sector erase (0x20: the SST row).
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.SmallSectorErase, 0x20);
    EXPECT_EQ(_HuxOmbrelMorventEraseFlashImage(handle), HUX_FLASH_WRITE_FAILED);
    EXPECT_EQ(board.counters().register_erases, 0u);
}

TEST_F(LegacyFlashTest, SollimarEraseAndImageKeepTheNvmArea) {
    AddLegacy(0x10D3, 2, {{"nvm_flash", true}, {"flash_size", 0x10000}});
    AddLegacy(0x10D3, 3, {{"nvm_flash", true}, {"flash_size", 0x2000}});
    StartWithDriver();
    sim::LegacyGigabitCard& card = Card(0);
    std::vector<uint8_t>& bytes = card.parts.serial_flash->bytes();
    const std::vector<uint8_t> nvm_area(bytes.begin(), bytes.begin() + 8192);
    std::fill(bytes.begin() + 8192, bytes.end(), 0x00);
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x10000u);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_TRUE(std::equal(nvm_area.begin(), nvm_area.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + 8192, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
    // The image goes after the NVM area, which is written back as it was.
    std::vector<UINT8> image(0x1000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i ^ 0x5A);
    EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
    EXPECT_TRUE(std::equal(nvm_area.begin(), nvm_area.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin() + 8192));
    // Too large, or no image: refused before anything is read.
    std::vector<UINT8> big(0x10000 - 8192 + 1, 0x00);
    EXPECT_EQ(HuxWriteFlashImage(handle, big.data(), static_cast<UINT32>(big.size()), nullptr), 0xC86A2010u);
    EXPECT_EQ(_HuxOmbrelSollimarWriteFlashImage(handle, nullptr, 16, nullptr), 0xC86A2010u);
    // A byte of the NVM area that cannot be read ends the write before
    // anything is erased or written.
    const auto read8 = handle->NdiFunctions.HuxFuncReadFlash8;
    handle->NdiFunctions.HuxFuncReadFlash8 = [](HUX_ADAPTER_HANDLE, UINT32 index, UINT8* value) -> HUX_STATUS {
        *value = 0;
        return index == 100 ? 0xC86A2052u : 0u;
    };
    const std::vector<uint8_t> kept = bytes;
    EXPECT_EQ(_HuxOmbrelSollimarWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr),
              0xC86A2052u);
    handle->NdiFunctions.HuxFuncReadFlash8 = read8;
    EXPECT_EQ(bytes, kept);
    // A flash of exactly 8192 bytes has nothing to erase.
    HUX_ADAPTER_HANDLE small = OpenOrFail(3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->FlashInfo.ActualFlashSize, 0x2000u);
    EXPECT_EQ(HuxEraseFlashImage(small), HUX_FLASH_DOES_NOT_EXIST);
}

} // namespace
