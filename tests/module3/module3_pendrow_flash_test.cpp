// The third 10-gigabit generation's flash through module 3: a 2 MiB chip
// identified over the FLA lines and read through the window under flash
// ownership, erased sector by sector through the flash access register,
// its modules found by the NVM's pointer words, read, patched and updated
// (the management firmware into the free area with the pointers exchanged,
// the PHY firmware in place), combined images written module by module, and
// the firmware's date and revision read from its module.
#include <cstring>
#include <string>
#include <vector>

#include "core/flash/huxflash.h"
#include "flash_machine.h"

namespace module3_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;

constexpr UINT32 kEmp = 0x10000, kPhy = 0x50000, kFree = 0x90000, kOrom = 0xD0000;
constexpr UINT32 kModule = 0x40000;

class PendrowFlashTest : public FlashMachineTest {
  protected:
    void TearDown() override {
        acquisitions.clear();
        word_writes = 0;
        failing_write = 0;
        FlashMachineTest::TearDown();
    }

    HUX_ADAPTER_HANDLE Open(const sim::TengigFlashImageOptions& options = {}) {
        return OpenFlashBoard(0x1528, sim::PendrowFlashLayout(), options);
    }

    std::vector<UINT8> Pattern(size_t length, UINT8 seed) {
        std::vector<UINT8> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<UINT8>(seed + i * 7 + (i >> 8));
        return bytes;
    }

    // Every acquisition of flash ownership, with the number of sectors
    // erased before it.
    static inline std::vector<size_t> acquisitions;
    static inline sim::GigabitFlashWindow* watched = nullptr;
    static HUX_STATUS CountingAcquire(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
        acquisitions.push_back(watched->erased_sectors().size());
        return _HuxPendrowAcquireFlashOwnership(Handle, Write);
    }

    // NVM word writes that fail from the `failing_write`-th on (0: none).
    static inline int word_writes = 0;
    static inline int failing_write = 0;
    static HUX_STATUS FailingWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
        ++word_writes;
        if (failing_write != 0 && word_writes == failing_write)
            return kEepromWriteFailed;
        return _HuxQuorinWriteEeprom16(Handle, Index, Value);
    }
};

TEST_F(PendrowFlashTest, IdentifiedThroughTheLinesAndMappedWhole) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    const HUX_FLASH_INFORMATION& flash = handle->FlashInfo;
    EXPECT_EQ(flash.FlashId, 0xEF40);
    EXPECT_EQ(flash.ActualFlashSize, 0x200000u);
    EXPECT_EQ(flash.UsableFlashSize, 0x200000u) << "0x110F4 = 0x2500: a 2 MiB window";
    EXPECT_NE(flash.MappedFlashAddress, nullptr);
    ASSERT_FALSE(made.flash->commands().empty());
    EXPECT_EQ(made.flash->commands().front().opcode, 0x9F);
    EXPECT_EQ(board->registers().read(0x1013C), 0xC720u) << "chip erase and the small-sector erase";
    EXPECT_EQ(HuxGetEepromFlashSize(handle), 0x200000u);
    UINT32 start = 0;
    ASSERT_EQ(handle->NdiFunctions.HuxFuncGetFlashVerifyStartOffset(handle, &start), 0u);
    EXPECT_EQ(start, 8192u);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_FLASH_SECURITY_NOT_SUPPORTED);
}

// 8 KB from the management firmware through a window cut to 6 KB past
// it: 6 KB through the window under read ownership, given up and taken
// again after 4 KB, and the last 2 KB over the serial lines.
TEST_F(PendrowFlashTest, RangeReadsThroughTheWindowUnderOwnership) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    watched = made.window.get();
    handle->NdiFunctions.HuxFuncAcquireFlashOwnership = CountingAcquire;
    handle->FlashInfo.UsableFlashSize = kEmp + 0x1800;
    const uint64_t window_reads = made.window->flash_window_reads();
    made.flash->clear_commands();
    const UINT64 before = NowMs();
    std::vector<UINT8> buffer(0x2000);
    ASSERT_EQ(HuxMemReadFlashData(handle, kEmp, 0x2000, buffer.data(), nullptr), 0u);
    EXPECT_EQ(buffer, FlashBytes(kEmp, 0x2000));
    EXPECT_EQ(made.window->flash_window_reads() - window_reads, 0x1800u);
    EXPECT_EQ(acquisitions.size(), 3u) << "taken, taken again after 4 KB, and for the serial lines";
    EXPECT_GE(NowMs() - before, 5u);
    bool serial_read = false;
    for (const auto& command : made.flash->commands())
        serial_read |= command.opcode == 0x03;
    EXPECT_TRUE(serial_read) << "the last 2 KB over the lines";
    EXPECT_EQ(board->registers().get(TengigBoard::kSwFwSync) & 0x1u, 0u) << "ownership given back";
}

TEST_F(PendrowFlashTest, RegionEraseThroughTheFlashAccessRegister) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    watched = made.window.get();
    handle->NdiFunctions.HuxFuncAcquireFlashOwnership = CountingAcquire;
    const UINT32 eec = board->registers().get(TengigBoard::kEec);
    std::fill(Flash().begin() + 0x2000, Flash().begin() + 0x10000, 0x11);
    // Sectors 3 to 11; ownership dropped and taken again after sectors 4 and 8.
    ASSERT_EQ(HuxEraseFlashRegion(handle, 0x3000, 0x9000), 0u);
    EXPECT_EQ(made.window->erased_sectors(), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(acquisitions, (std::vector<size_t>{0, 2, 6}));
    EXPECT_EQ(FlashBytes(0x3000, 0x9000), std::vector<uint8_t>(0x9000, 0xFF));
    EXPECT_EQ(Flash()[0x2FFF], 0x11);
    EXPECT_EQ(Flash()[0xC000], 0x11);
    EXPECT_EQ(board->registers().get(TengigBoard::kEec), eec) << "EEC restored as it was";

    made.window->clear_erased_sectors();
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0x3100, 0x1000), HUX_INVALID_PARAMETER);
    EXPECT_TRUE(made.window->erased_sectors().empty());
    // A busy bit that never clears: the first sector's erase fails, and
    // ownership is still given back.
    made.window->set_erase_busy_reads(sim::GigabitFlashWindow::kBusyForever);
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0x1000, 0x2000), kFlashWriteFailed);
    EXPECT_EQ(made.window->erased_sectors().size(), 1u);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

TEST_F(PendrowFlashTest, ModuleMapSizesAndCombinedImages) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    struct Row {
        HUX_FLASH_MODULES Module;
        bool Supported;
        UINT8 Pointer;
        UINT32 Offset;
        UINT32 Size;
    };
    const Row rows[] = {
        {HUX_FLASH_MODULE_SHADOW_RAM, true, 0, 0, 4096},
        {HUX_FLASH_MODULE_OPTION_ROM, true, 5, kOrom, 0x80000},
        {HUX_FLASH_MODULE_PHY_FIRMWARE, true, 4, kPhy, kModule},
        {HUX_FLASH_MODULE_EMP_IMAGE, true, 15, kEmp, kModule},
        {HUX_FLASH_MODULE_FREE_AREA_1, true, 62, kFree, kModule},
        {HUX_FLASH_MODULE_PHY_CONFIGURATION, false, 0, 0, 0},
        {HUX_FLASH_MODULE_PCIE_ANALOG, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Module);
        EXPECT_EQ(HuxIsFlashModuleSupported(handle, row.Module), row.Supported ? TRUE : FALSE);
        UINT8 pointer = 0xEE;
        UINT32 offset = 0xEEEE;
        UINT32 size = 0;
        if (!row.Supported) {
            EXPECT_EQ(HuxGetFlashModulePointerOffset(handle, row.Module, &pointer), HUX_INVALID_PARAMETER);
            EXPECT_EQ(_HuxPendrowGetFlashModuleOffset(handle, row.Module, &offset), HUX_INVALID_PARAMETER);
            EXPECT_EQ(HuxGetFlashModuleSize(handle, row.Module, &size), HUX_INVALID_PARAMETER);
            continue;
        }
        if (row.Module != HUX_FLASH_MODULE_SHADOW_RAM) {
            ASSERT_EQ(HuxGetFlashModulePointerOffset(handle, row.Module, &pointer), 0u);
            EXPECT_EQ(pointer, row.Pointer);
        }
        ASSERT_EQ(_HuxPendrowGetFlashModuleOffset(handle, row.Module, &offset), 0u);
        EXPECT_EQ(offset, row.Offset);
        ASSERT_EQ(HuxGetFlashModuleSize(handle, row.Module, &size), 0u);
        EXPECT_EQ(size, row.Size);
    }
    // The Pendrow layout has no offset slot of its own.
    UINT32 offset = 0;
    EXPECT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset), kNotImplemented);

    // Word 62 = 0x8020 puts the free area at 0x20000; an option ROM at
    // 0x60000 on a 0x80000-byte usable flash keeps 0x20000 bytes.
    ASSERT_EQ(HuxWriteEeprom16(handle, 62, 0x8020), 0u);
    ASSERT_EQ(_HuxPendrowGetFlashModuleOffset(handle, HUX_FLASH_MODULE_FREE_AREA_1, &offset), 0u);
    EXPECT_EQ(offset, 0x20000u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 5, 0x8060), 0u);
    handle->FlashInfo.UsableFlashSize = 0x80000;
    WatchMessages(0x80000);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashModuleSize(handle, HUX_FLASH_MODULE_OPTION_ROM, &size), 0u);
    EXPECT_EQ(size, 0x20000u);
    EXPECT_TRUE(Printed("Warning! OROM size decreased to 0x20000"));
    handle->FlashInfo.UsableFlashSize = 0x200000;
    // Absent pointers: 0 and 0xFFFF.
    for (UINT16 absent : {UINT16{0}, UINT16{0xFFFF}}) {
        ASSERT_EQ(HuxWriteEeprom16(handle, 4, absent), 0u);
        EXPECT_EQ(_HuxPendrowGetFlashModuleOffset(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, &offset),
                  kNvmPointersCorrupted);
    }
    EXPECT_TRUE(Printed("Shadow RAM pointer corrupted!"));
    ASSERT_EQ(HuxWriteEeprom16(handle, 4, 0x8050), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 5, 0x80D0), 0u);
    // The shadow RAM at 4096 once the second bank is valid.
    board->generation_state().flash->bank1_valid = true;
    ASSERT_EQ(_HuxPendrowGetFlashModuleOffset(handle, HUX_FLASH_MODULE_SHADOW_RAM, &offset), 0u);
    EXPECT_EQ(offset, 4096u);
    board->generation_state().flash->bank1_valid = false;

    // A combined image: every module at its pointer, from the valid bank.
    std::vector<uint8_t> image = sim::BuildTengigFlashImage(made.layout, 0x1528, {});
    UINT8* data = nullptr;
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), image.size(), &data, &size),
              0u);
    EXPECT_EQ(data, image.data() + kEmp);
    EXPECT_EQ(size, kModule);
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_SHADOW_RAM, image.data(), image.size(), &data, &size),
              0u);
    EXPECT_EQ(data, image.data());
    // Bank A erased: bank B at 4096.
    sim::TengigFlashImageOptions erased_a;
    erased_a.bank_a_erased = true;
    std::vector<uint8_t> bank_b = sim::BuildTengigFlashImage(made.layout, 0x1528, erased_a);
    ASSERT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_SHADOW_RAM, bank_b.data(), bank_b.size(), &data, &size),
        0u);
    EXPECT_EQ(data, bank_b.data() + 4096);
    ASSERT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, bank_b.data(), bank_b.size(), &data, &size),
        0u);
    EXPECT_EQ(data, bank_b.data() + kPhy);
    // Empty pointers are empty whether 0 or 0xFFFF.
    sim::TengigFlashImageOptions empty;
    empty.empty_pointers = true;
    std::vector<uint8_t> no_modules = sim::BuildTengigFlashImage(made.layout, 0x1528, empty);
    size = 1;
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, no_modules.data(), no_modules.size(),
                                         &data, &size),
              HUX_FLASH_REGION_EMPTY);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
    // Too small, no valid bank, a module beyond the image.
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), 8191, &data, &size),
              HUX_FLASH_IMAGE_BAD);
    std::vector<uint8_t> blank(0x10000, 0xFF);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, blank.data(), blank.size(), &data, &size),
              HUX_FLASH_IMAGE_BAD);
    EXPECT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), kEmp + kModule - 1, &data, &size),
        HUX_FLASH_IMAGE_BAD);
    EXPECT_TRUE(Printed("Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n"));
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_PHY_CONFIGURATION, image.data(), image.size(), &data,
                                         &size),
              HUX_INVALID_PARAMETER);
    // The option ROM's size in a buffer is cut to the buffer.
    ASSERT_EQ(HuxGetFlashModuleSizeFromBuffer(handle, HUX_FLASH_MODULE_OPTION_ROM, image.data(), kOrom + 0x1000, &size),
              0u);
    EXPECT_EQ(size, 0x1000u);
}

TEST_F(PendrowFlashTest, ModuleReadsAndVerification) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> buffer(32);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, 0x100, buffer.data(), 32), 0u);
    EXPECT_EQ(buffer, FlashBytes(kEmp + 0x100, 32));
    // Past the module's end: what is left, the rest 0xFF.
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, kModule - 8, buffer.data(), 32), 0u);
    EXPECT_EQ(std::vector<UINT8>(buffer.begin(), buffer.begin() + 8), FlashBytes(kEmp + kModule - 8, 8));
    EXPECT_EQ(std::vector<UINT8>(buffer.begin() + 8, buffer.end()), std::vector<UINT8>(24, 0xFF));
    EXPECT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, kModule, buffer.data(), 32),
              HUX_INVALID_PARAMETER);
    // A module ending exactly at the flash's end is read whole.
    ASSERT_EQ(HuxWriteEeprom16(handle, 5, 0x8180), 0u);
    std::vector<UINT8> rom(0x80000);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, 0, rom.data(), 0x80000), 0u);
    EXPECT_EQ(rom, FlashBytes(0x180000, 0x80000));

    // Verification starts 8 KB into the flash.
    std::vector<UINT8> reference = FlashBytes(8192, 0x1000);
    UINT32 fail = 0;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, reference.data(), 0x1000, &fail, nullptr), 0u);
    reference[0x10] ^= 0xFF;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, reference.data(), 0x1000, &fail, nullptr), HUX_FLASH_IMAGE_BAD);
    EXPECT_EQ(fail, 8192u + 0x10);
}

// A new management firmware goes into the free area, the two pointers
// change places and the shadow RAM is committed; the next one goes back.
TEST_F(PendrowFlashTest, ManagementFirmwareUpdateExchangesThePointers) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> running = FlashBytes(kEmp, kModule);
    const uint64_t commits = board->counters().generations.flash_commits;
    std::vector<UINT8> module = Pattern(kModule, 0x21);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, module.data(), kModule), 0u);
    EXPECT_EQ(FlashBytes(kFree, kModule), module);
    EXPECT_EQ(FlashBytes(kEmp, kModule), running) << "the running module is not overwritten";
    EXPECT_EQ(board->nvm()[15], 0x8090);
    EXPECT_EQ(board->nvm()[62], 0x8010);
    EXPECT_GT(board->counters().generations.flash_commits, commits);
    EXPECT_EQ(board->shadow_ram().flash_bank(board->shadow_ram().valid_bank())[15], 0x8090) << "committed to flash";
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(made.window->refused_window_writes(), 0u) << "every window write under write enable";
    EXPECT_EQ(board->registers().get(TengigBoard::kSwFwSync) & 0x1u, 0u);

    // 16 bytes at 0x100 rewrite the whole module into the (new) free area.
    std::vector<UINT8> patch = Pattern(16, 0x77);
    ASSERT_EQ(
        handle->NdiFunctions.HuxFuncUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, 0x100, patch.data(), 16), 0u);
    std::vector<UINT8> merged = module;
    std::copy(patch.begin(), patch.end(), merged.begin() + 0x100);
    EXPECT_EQ(FlashBytes(kEmp, kModule), merged);
    EXPECT_EQ(board->nvm()[15], 0x8010);
    EXPECT_EQ(board->nvm()[62], 0x8090);
    // A patch past the module's end, and a module larger than its area.
    EXPECT_EQ(handle->NdiFunctions.HuxFuncUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, kModule - 8,
                                                            patch.data(), 16),
              HUX_FLASH_IMAGE_BAD);
    std::vector<UINT8> big(kModule + 1);
    UINT32 big_size = kModule + 1;
    EXPECT_EQ(_HuxPendrowWriteFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, big.data(), &big_size),
              HUX_FLASH_TOO_SMALL);
}

TEST_F(PendrowFlashTest, ShortModulesAndAFailedPointerExchange) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    // Offset 0 with 100 bytes writes a 100-byte module image.
    std::vector<UINT8> module = Pattern(100, 0x31);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, module.data(), 100), 0u);
    EXPECT_EQ(FlashBytes(kFree, 100), module);
    EXPECT_EQ(FlashBytes(kFree + 100, 0x1000 - 100), std::vector<uint8_t>(0x1000 - 100, 0xFF));
    EXPECT_EQ(board->nvm()[15], 0x8090);

    // The second pointer write fails: the module's pointer goes back, so the
    // two never name one area.
    handle->NdiFunctions.HuxFuncWriteEeprom16 = FailingWrite;
    word_writes = 0;
    failing_write = 2;
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, module.data(), 100), kEepromWriteFailed);
    EXPECT_EQ(word_writes, 3);
    EXPECT_EQ(board->nvm()[15], 0x8090);
    EXPECT_EQ(board->nvm()[62], 0x8010);
}

TEST_F(PendrowFlashTest, PhyFirmwareIsWrittenInPlaceAndReloaded) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    sim::SetTengigPhyRegister(*board, 0, 30, 0xC474, 0x0003);
    sim::SetTengigPhyRegister(*board, 0, 30, 0xC442, 0x0000);
    const uint64_t restarts = board->registers().writes_to(0x10210);
    std::vector<UINT8> module = Pattern(kModule, 0x41);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, module.data(), kModule), 0u);
    EXPECT_EQ(FlashBytes(kPhy, kModule), module);
    EXPECT_EQ(FlashBytes(kFree, 0x1000), std::vector<uint8_t>(0x1000, 0xFF)) << "the free area untouched";
    EXPECT_EQ(board->nvm()[4], 0x8050) << "no pointer exchanged";
    EXPECT_EQ(board->nvm()[62], 0x8090);
    // The PHY restarted (bit 6 set and cleared) and its image reloaded.
    EXPECT_EQ(board->registers().writes_to(0x10210) - restarts, 2u);
    EXPECT_EQ(board->registers().get(0x10210) & 0x40u, 0u);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, 30, 0xC474), 0x0002);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, 30, 0xC442), 0x0001);
}

// The shared image write: the modules of the image (the option ROM left
// alone with flag 0x04), then its shadow RAM as the NVM with the board's
// own addresses.
TEST_F(PendrowFlashTest, SharedImageWrites) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> rom = FlashBytes(kOrom, 0x80000);
    sim::TengigFlashImageOptions update;
    update.seed = 9;
    update.mac = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    std::vector<uint8_t> image = sim::BuildTengigFlashImage(made.layout, 0x1528, update);
    const std::vector<uint8_t> original = image;
    static std::vector<UINT32> progress;
    progress.clear();
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), image.size(), kImageFlagSkipOptionRom,
                                         [](UINT32 percent) { progress.push_back(percent); }),
              0u);
    EXPECT_EQ(FlashBytes(kOrom, 0x80000), rom) << "flag 0x04 leaves the option ROM";
    EXPECT_EQ(FlashBytes(kPhy, kModule),
              std::vector<uint8_t>(original.begin() + kPhy, original.begin() + kPhy + kModule));
    EXPECT_EQ(FlashBytes(kFree, kModule),
              std::vector<uint8_t>(original.begin() + kEmp, original.begin() + kEmp + kModule))
        << "the management firmware into the free area";
    EXPECT_EQ(board->nvm()[15], 0x8090);
    EXPECT_EQ(board->nvm()[62], 0x8010);
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), 100u);
    // The board kept its LAN address.
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(mac[3], 0x5B);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // An image whose last listed module (the management firmware) is
    // absent still goes through.
    std::vector<uint8_t> without = sim::BuildTengigFlashImage(made.layout, 0x1528, update);
    without[2 * 15] = 0;
    without[2 * 15 + 1] = 0;
    EXPECT_EQ(
        _HuxPendrowWriteProtectedFlashImageEx(handle, without.data(), without.size(), kImageFlagSkipOptionRom, nullptr),
        0u);

    // Without a management firmware pointer the generic writer takes the
    // image.
    WatchMessages(0x10000);
    ASSERT_EQ(HuxWriteEeprom16(handle, 15, 0xFFFF), 0u);
    std::vector<uint8_t> small(0x2000, 0xFF);
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, small.data(), small.size(), 0, nullptr), HUX_FLASH_IMAGE_BAD);
    EXPECT_TRUE(Printed("Entering HuxGenericWriteSharedFlashImageEx."));
}

TEST_F(PendrowFlashTest, FirmwareDateAndRevisionFromTheFlash) {
    HUX_ADAPTER_HANDLE handle = Open();
    ASSERT_NE(handle, nullptr);
    char text[sim::kPendrowFirmwareLength + kFirmwareDateTextBytes] = {};
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "DATE:6-21-20 REV:1.2");
    // The longest text fits the documented 29 bytes.
    const UINT32 at = kEmp + 2 * (sim::kPendrowFirmwareLength + 5);
    for (UINT32 i = 0; i < 6; ++i)
        Flash()[at + i] = 0xFF;
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "DATE:255-255-255 REV:255.255");
    EXPECT_EQ(std::strlen(text) + 1, kFirmwareDateTextBytes);
    // A length word of 0x8000 or more wraps the offset to 16 bits: 2 x
    // 0x8003 = 0x0006, so the date is read at module + 16.
    Flash()[kEmp + 8] = 0x03;
    Flash()[kEmp + 9] = 0x80;
    Flash()[kEmp + 16] = 0x01;
    Flash()[kEmp + 17] = 0x02;
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_EQ(std::string(text).substr(0, 9), "DATE:2-1-");
    // An unreadable flash leaves the buffer as it was.
    std::strcpy(text, "untouched");
    handle->FlashInfo.UsableFlashSize = kEmp;
    EXPECT_EQ(HuxGetFirmwareVersion(handle, text), HUX_INVALID_PARAMETER);
    EXPECT_STREQ(text, "untouched");
}

} // namespace
} // namespace module3_test
