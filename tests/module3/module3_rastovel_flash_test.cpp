// The fourth 10-gigabit generation's flash through module 3: protected
// flash identified by the firmware's information command and reached only
// by firmware commands (reads and writes through the mailbox, sector
// erases, module authentication and activation), the module map of the
// Rastovel layout in the flash and in combined images, the validation of an
// update image, module updates that keep the board's address, the shared
// image write, and open flash written and verified over the serial lines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/flash/huxflash.h"
#include "flash_machine.h"

namespace module3_test {
// Its own namespace: the program's sources are compiled in batches.
namespace module3_rastovel_flash_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;
using sim::TengigFirmware;

// Modules of 4 x 4 KB from 0x8000 on a 128 KB chip.
constexpr UINT32 kEmp = 0x8000, kPhy = 0xC000, kOrom = 0x10000, kFree = 0x14000;
constexpr UINT32 kModule = 0x4000, kChip = 0x20000;

class RastovelFlashTest : public FlashMachineTest {
  protected:
    void TearDown() override {
        progress.clear();
        FlashMachineTest::TearDown();
    }

    // A fourth-generation board whose flash the firmware owns (FLA bit 6),
    // or open flash.
    HUX_ADAPTER_HANDLE OpenFlash(bool protected_flash = true, const sim::TengigFlashImageOptions& options = {},
                                 UINT16 device = 0x1563, UINT16 units = 4,
                                 const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        const sim::TengigGeneration generation = sim::TengigGenerationOfDevice(device);
        PlaceFlashBoard(device, sim::RastovelFlashLayout(units, generation), options, adjust);
        made.window->set_secure(protected_flash);
        return StartAndOpen();
    }

    // An update image of the layout with other contents.
    std::vector<uint8_t> Update(sim::TengigFlashImageOptions options = {}) {
        if (options.seed == 1)
            options.seed = 7;
        return sim::BuildTengigFlashImage(made.layout, made.board->config().device_id, options);
    }
    std::vector<uint8_t> Module(uint32_t offset, uint8_t seed, uint16_t version = 0x0304) {
        sim::TengigFlashImageOptions options;
        options.seed = seed;
        options.firmware_version = version;
        return sim::TengigFlashModule(made.layout, made.board->config().device_id, offset, options);
    }

    UINT32 Sync() const { return board->registers().get(board->at(TengigBoard::kSwFwSync)); }
    size_t LogSize() const { return board->generation_state().firmware.log().size(); }

    static inline std::vector<UINT32> progress;
    static void Progress(UINT32 percent) { progress.push_back(percent); }
};

template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

TEST_F(RastovelFlashTest, ProtectedFlashIsIdentifiedByTheFirmware) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_PROTECTED_FLASH_MODE);
    ASSERT_EQ(Commands(TengigFirmware::kFlashInfo).size(), 1u);
    const HUX_FLASH_INFORMATION& flash = handle->FlashInfo;
    EXPECT_EQ(flash.FlashId, 0xEF40);
    EXPECT_EQ(flash.ActualFlashSize, kChip) << "the answer's size, big-endian";
    EXPECT_EQ(flash.UsableFlashSize, kChip);
    EXPECT_EQ(flash.MappedFlashAddress, nullptr) << "the window goes once the firmware owns the flash";
    EXPECT_EQ(Fn(handle->NdiFunctions.HuxFuncReadFlash16), Fn(_HuxQuorinHostIfReadFlash16));
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, kChip);
    // Sized once: asking again sends no second information command.
    EXPECT_EQ(_HuxQuorinMapAndIdFlash(handle), 0u);
    EXPECT_EQ(Commands(TengigFirmware::kFlashInfo).size(), 1u);
    UINT32 word = 0;
    ASSERT_EQ(HuxReadFlash32(handle, kEmp + 24, &word), 0u);
    EXPECT_EQ(word, kModule) << "the management firmware's header, read by a firmware command";

    // Without the id-valid bit the chip is looked up as 0xFAFA: the table's
    // protected-flash row.
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    FirmwareFaults().jedec_invalid = true;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0xFAFA);
    EXPECT_STREQ(handle->FlashInfo.FlashChipInfo.StringName, "Protected Flash");
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, kChip);
}

TEST_F(RastovelFlashTest, FirmwareReadsWritesAndErases) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    // 2048 bytes in two reads of 1024, progress 0 and 50.
    size_t from = LogSize();
    std::vector<UINT8> bytes(2048);
    ASSERT_EQ(_HuxQuorinHostIfReadFlashData(handle, kEmp, 2048, reinterpret_cast<UINT32*>(bytes.data()), Progress), 0u);
    EXPECT_EQ(bytes, FlashBytes(kEmp, 2048));
    const auto reads = Commands(TengigFirmware::kFlashRead, from);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].address, kEmp);
    EXPECT_EQ(reads[0].length, 1024u);
    EXPECT_EQ(reads[1].address, kEmp + 1024);
    EXPECT_EQ(progress, (std::vector<UINT32>{0, 50}));
    EXPECT_EQ(_HuxQuorinHostIfReadFlashData(handle, kEmp, 6, reinterpret_cast<UINT32*>(bytes.data()), nullptr),
              HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinHostIfReadFlashData(handle, kChip - 4, 8, reinterpret_cast<UINT32*>(bytes.data()), nullptr),
              HUX_INVALID_PARAMETER);
    EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);

    // 0x5000 bytes from 0x1800: every sector from 0x1000 to 0x6FFF, three
    // in the first command, then one by one.
    from = LogSize();
    ASSERT_EQ(HuxEraseFlashRegion(handle, 0x1800, 0x5000), 0u);
    const auto erases = Commands(TengigFirmware::kFlashErase, from);
    ASSERT_EQ(erases.size(), 4u);
    const std::pair<UINT32, UINT8> expected[] = {{0x1000, 3}, {0x4000, 1}, {0x5000, 1}, {0x6000, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(erases[i].address, expected[i].first);
        EXPECT_EQ(erases[i].sectors, expected[i].second);
    }
    EXPECT_EQ(FlashBytes(0x1000, 0x6000), std::vector<uint8_t>(0x6000, 0xFF));
    EXPECT_EQ(HuxEraseFlashRegion(handle, kChip - 0x1000, 0x1001), HUX_INVALID_PARAMETER);

    // 6 bytes go as 4 and then 2; the tail sits in the staged dword's top
    // bytes and is taken from the caller's bytes only.
    from = LogSize();
    UINT8 six[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ASSERT_EQ(_HuxQuorinHostIfWriteFlashData(handle, 0x2000, 6, six, nullptr), 0u);
    const auto writes = Commands(TengigFirmware::kFlashWrite, from);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].length, 4u);
    EXPECT_EQ(writes[1].length, 2u);
    EXPECT_EQ(writes[1].address, 0x2004u);
    EXPECT_EQ(FlashBytes(0x2000, 6), std::vector<uint8_t>(six, six + 6));
    EXPECT_EQ(board->host_interface().ram()[3], 0x66550000u) << "the tail staged in the top bytes";
    // Single writes and reads.
    ASSERT_EQ(HuxWriteFlash16(handle, 0x3000, 0xABCD), 0u);
    UINT16 half = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 0x3000, &half), 0u);
    EXPECT_EQ(half, 0xABCD) << "a 16-bit write reads back whole";
    ASSERT_EQ(HuxWriteFlash8(handle, 0x3010, 0x5A), 0u);
    UINT8 byte = 0;
    from = LogSize();
    ASSERT_EQ(HuxReadFlash8(handle, 0x3010, &byte), 0u);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(Commands(TengigFirmware::kFlashRead, from).at(0).length, 4u) << "an 8-bit read reads four bytes";
    ASSERT_EQ(HuxWriteFlash32(handle, 0x3020, 0x12345678), 0u);
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadFlash32(handle, 0x3020, &dword), 0u);
    EXPECT_EQ(dword, 0x12345678u);
    EXPECT_EQ(HuxReadFlash8(handle, kChip - 1, &byte), HUX_INVALID_PARAMETER) << "four bytes past the end";

    // The whole image, and a buffer of the wrong size.
    std::vector<UINT8> all(kChip + 1);
    UINT32 size = kChip;
    ASSERT_EQ(HuxReadFlashImage(handle, all.data(), &size, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + kChip), Flash());
    size = kChip + 1;
    EXPECT_EQ(HuxReadFlashImage(handle, all.data(), &size, nullptr), HUX_INVALID_PARAMETER);
    size = 0x1000;
    EXPECT_EQ(HuxReadFlashImage(handle, all.data(), &size, nullptr), kNotEnoughSpace);
    EXPECT_EQ(size, kChip);

    // Refused commands; a read's status with 1 in its low four bits counts.
    FirmwareFaults().status[TengigFirmware::kFlashRead] = 0x11;
    EXPECT_EQ(HuxReadFlash32(handle, 0x3020, &dword), 0u);
    FirmwareFaults().status[TengigFirmware::kFlashRead] = 0x02;
    EXPECT_EQ(HuxReadFlash32(handle, 0x3020, &dword), HUX_FLASH_READ_FAILED);
    FirmwareFaults().status[TengigFirmware::kFlashWrite] = 0x02;
    EXPECT_EQ(HuxWriteFlash32(handle, 0x3020, 0), kFlashWriteFailed);
    FirmwareFaults().status[TengigFirmware::kFlashErase] = 0x02;
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0x3000, 0x1000), kFlashWriteFailed);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
    std::vector<UINT8> image(0x1001);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image.data(), 0x1001, kChip - 0x1000, nullptr), HUX_FLASH_IMAGE_BAD);
}

TEST_F(RastovelFlashTest, ModuleUpdatesAuthenticateAndActivate) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);

    // The option ROM: written to the free area, authenticated and adopted;
    // no activation.
    size_t from = LogSize();
    std::vector<uint8_t> rom = Module(kOrom, 3);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, rom.data(), kModule), 0u);
    EXPECT_EQ(FlashBytes(kOrom, kModule), rom);
    EXPECT_EQ(FlashBytes(kFree, kModule), rom);
    ASSERT_EQ(Commands(TengigFirmware::kModuleUpdate, from).size(), 1u);
    EXPECT_EQ(Commands(TengigFirmware::kModuleUpdate, from)[0].module, 0xFE);
    EXPECT_TRUE(Commands(TengigFirmware::kApplyUpdate, from).empty());
    EXPECT_EQ(Sync() & 0x200u, 0u) << "the update-in-progress bit is clear again";

    // The management firmware: activated, and the call waits for the
    // firmware's restart counter.
    from = LogSize();
    UINT64 before = NowMs();
    std::vector<uint8_t> emp = Module(kEmp, 5, 0x0506);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, emp.data(), kModule), 0u);
    EXPECT_EQ(Commands(TengigFirmware::kApplyUpdate, from).size(), 1u);
    EXPECT_EQ(Firmware().restarts(), 1u);
    EXPECT_GE(NowMs() - before, 1000u);
    char text[kFirmwareRevisionTextBytes] = {};
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "REV:5.6");
    EXPECT_EQ(Sync() & 0x200u, 0u);
    UINT8 after[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, after), 0u);
    EXPECT_EQ(std::memcmp(after, mac, 6), 0);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // A restart counter that never moves: a timeout after 200 polls.
    FirmwareFaults().apply_reads = TengigFirmware::kNever;
    before = NowMs();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, emp.data(), kModule), kNvmAuthenticationTimeout);
    EXPECT_GE(NowMs() - before, 200u);
    EXPECT_EQ(Sync() & 0x200u, 0u);
    FirmwareFaults().apply_reads = 1;

    // A refusal: neither the address nor the checksum is written after it.
    FirmwareFaults().status[TengigFirmware::kModuleUpdate] = 0x02;
    from = LogSize();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, rom.data(), kModule), kNvmAuthenticationFailed);
    EXPECT_EQ(Commands(TengigFirmware::kModuleUpdate, from).size(), 1u);
    EXPECT_TRUE(Commands(0x33, from).empty()) << "no NVM word written";
    EXPECT_TRUE(Commands(0x36, from).empty()) << "no commit";
    FirmwareFaults().status.erase(TengigFirmware::kModuleUpdate);
    // A module of another device does not authenticate.
    sim::TengigFlashImageOptions other;
    other.device_id = 0x1234;
    other.seed = 9;
    std::vector<uint8_t> foreign = sim::TengigFlashModule(made.layout, 0x1563, kOrom, other);
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, foreign.data(), kModule),
              kNvmAuthenticationFailed);
    EXPECT_EQ(FlashBytes(kOrom, kModule), rom);

    // Another update under way: refused before anything is written, and the
    // bit left to its owner.
    board->registers().set(board->at(TengigBoard::kSwFwSync), 0x200);
    from = LogSize();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, rom.data(), kModule), kNvmUpdateInProgress);
    EXPECT_TRUE(Commands(TengigFirmware::kFlashWrite, from).empty());
    EXPECT_EQ(Sync() & 0x200u, 0x200u);
    board->registers().set(board->at(TengigBoard::kSwFwSync), 0);

    // A module larger than the free area.
    std::vector<UINT8> big(kModule + 1);
    UINT32 big_size = kModule + 1;
    EXPECT_EQ(_HuxRastovelWriteFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, big.data(), &big_size),
              HUX_FLASH_TOO_SMALL);

    // A write into the free area that fails: its failure is the answer, the
    // firmware is never asked to adopt the partly written module, and the
    // update-in-progress bit is clear again.
    FirmwareFaults().status[TengigFirmware::kFlashWrite] = 0x02;
    from = LogSize();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, rom.data(), kModule), kFlashWriteFailed);
    EXPECT_TRUE(Commands(TengigFirmware::kModuleUpdate, from).empty());
    EXPECT_EQ(Sync() & 0x200u, 0u);
    FirmwareFaults().status.erase(TengigFirmware::kFlashWrite);

    // A byte of the free area the chip does not take, every command
    // answered: the module reads back otherwise than written, and the
    // firmware, which would adopt it as it stands, is not asked to.
    std::vector<uint8_t> patched = Module(kOrom, 8);
    made.flash->write_faults().read_only_word = static_cast<int>(kFree + 0x1003);
    from = LogSize();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, patched.data(), kModule), kFlashWriteFailed);
    made.flash->write_faults().read_only_word = -1;
    EXPECT_TRUE(Commands(TengigFirmware::kModuleUpdate, from).empty());
    EXPECT_EQ(FlashBytes(kOrom, kModule), rom) << "the running option ROM as it was";
    EXPECT_EQ(Sync() & 0x200u, 0u);
}

TEST_F(RastovelFlashTest, ShadowRamAndPhyFirmwareUpdates) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    // A shadow RAM with another address: adopted, and the board's LAN
    // address written back over it.
    sim::TengigFlashImageOptions foreign;
    foreign.mac = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    foreign.seed = 4;
    std::vector<uint8_t> image = Update(foreign);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_SHADOW_RAM, image.data(), 0x4000), 0u);
    EXPECT_EQ(board->nvm()[sim::kRastovelSection1 + 1], 0x5A11 + 4) << "the image's words";
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(mac[3], 0x5B) << "the board's own address";
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // The PHY firmware: its version word from bytes 1534 and 1535, and the
    // PHY image reloaded.
    std::vector<uint8_t> phy = Module(kPhy, 6);
    phy[1534] = 0x12;
    phy[1535] = 0x34;
    const uint64_t restarts = board->registers().writes_to(0x10210);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, phy.data(), kModule), 0u);
    EXPECT_EQ(FlashBytes(kPhy, kModule), phy);
    EXPECT_EQ(board->nvm()[25], 0x1234);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u) << "the checksum covers the version word";
    EXPECT_EQ(board->registers().writes_to(0x10210) - restarts, 2u);
    // An FPGA-based board does not write its PHY firmware.
    _HuxQuorinHw(handle)->mac.is_fpga = TRUE;
    const size_t from = LogSize();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, phy.data(), kModule), 0u);
    EXPECT_TRUE(Commands(TengigFirmware::kFlashWrite, from).empty());
    _HuxQuorinHw(handle)->mac.is_fpga = FALSE;
}

TEST_F(RastovelFlashTest, ModuleMapAndCombinedImages) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    struct Row {
        HUX_FLASH_MODULES Module;
        bool Supported;
        UINT8 Pointer;
        UINT32 Offset;
        UINT32 Size;
    };
    const Row rows[] = {
        {HUX_FLASH_MODULE_SHADOW_RAM, true, 0xEE, 0, 0x4000},
        {HUX_FLASH_MODULE_OPTION_ROM, true, 5, kOrom, kModule},
        {HUX_FLASH_MODULE_PHY_FIRMWARE, true, 4, kPhy, kModule},
        {HUX_FLASH_MODULE_EMP_IMAGE, true, 58, kEmp, kModule},
        {HUX_FLASH_MODULE_FREE_AREA_1, true, 64, kFree, kModule},
        {HUX_FLASH_MODULE_PHY_CONFIGURATION, false, 64, 0, 8192},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Module);
        EXPECT_EQ(HuxIsFlashModuleSupported(handle, row.Module), row.Supported ? TRUE : FALSE);
        UINT8 pointer = 0xEE;
        (void)HuxGetFlashModulePointerOffset(handle, row.Module, &pointer);
        EXPECT_EQ(pointer, row.Pointer);
        UINT32 size = 0;
        ASSERT_EQ(HuxGetFlashModuleSize(handle, row.Module, &size), 0u);
        EXPECT_EQ(size, row.Size);
        UINT32 offset = 0xEEEE;
        if (row.Module != HUX_FLASH_MODULE_PHY_CONFIGURATION) {
            ASSERT_EQ(HuxGetFlashModuleOffset(handle, row.Module, &offset), 0u);
            EXPECT_EQ(offset, row.Offset);
        }
    }
    // Word 65 = 0x40 gives every firmware module 0x40000 bytes; 0 or
    // 0xFFFF is a corrupted size.
    ASSERT_EQ(HuxWriteEeprom16(handle, 65, 0x0040), 0u);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashModuleSize(handle, HUX_FLASH_MODULE_EMP_IMAGE, &size), 0u);
    EXPECT_EQ(size, 0x40000u);
    WatchMessages(0x80000);
    ASSERT_EQ(HuxWriteEeprom16(handle, 65, 0xFFFF), 0u);
    EXPECT_EQ(HuxGetFlashModuleSize(handle, HUX_FLASH_MODULE_FREE_AREA_1, &size), kNvmPointersCorrupted);
    EXPECT_TRUE(Printed("Shadow RAM FPA size corrupted!"));
    ASSERT_EQ(HuxWriteEeprom16(handle, 65, 4), 0u);
    // A pointer of 0 is offset 0 in the flash; the option ROM is supported
    // only while its pointer can be read.
    ASSERT_EQ(HuxWriteEeprom16(handle, 58, 0), 0u);
    UINT32 offset = 1;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_EMP_IMAGE, &offset), 0u);
    EXPECT_EQ(offset, 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 58, sim::TengigModulePointer(kEmp)), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 5, 0xFFFF), 0u);
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_OPTION_ROM));
    EXPECT_EQ(HuxGetFlashModuleOffset(handle, HUX_FLASH_MODULE_OPTION_ROM, &offset), kNvmPointersCorrupted);
    ASSERT_EQ(HuxWriteEeprom16(handle, 5, sim::TengigModulePointer(kOrom)), 0u);

    // Combined images: the modules at their pointers; bank A erased, so
    // bank B's pointers and size word count.
    std::vector<uint8_t> image = Update();
    UINT8* data = nullptr;
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), image.size(), &data, &size),
              0u);
    EXPECT_EQ(data, image.data() + kEmp);
    EXPECT_EQ(size, kModule);
    sim::TengigFlashImageOptions bank_b;
    bank_b.bank_a_erased = true;
    std::vector<uint8_t> second = Update(bank_b);
    second[0x4000 + 2 * 65] = 2; // bank B's free area in 2 x 4 KB
    ASSERT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_PHY_FIRMWARE, second.data(), second.size(), &data, &size),
        0u);
    EXPECT_EQ(data, second.data() + kPhy);
    EXPECT_EQ(size, 0x2000u);
    // The option ROM marked absent (byte 33 bit 3), empty pointers, too
    // small an image, a module past its end.
    sim::TengigFlashImageOptions absent;
    absent.option_rom_absent = true;
    std::vector<uint8_t> no_rom = Update(absent);
    EXPECT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_OPTION_ROM, no_rom.data(), no_rom.size(), &data, &size),
        HUX_FLASH_REGION_EMPTY);
    sim::TengigFlashImageOptions empty;
    empty.empty_pointers = true;
    std::vector<uint8_t> no_modules = Update(empty);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, no_modules.data(), no_modules.size(),
                                         &data, &size),
              HUX_FLASH_REGION_EMPTY);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), 0x7FFF, &data, &size),
              HUX_FLASH_IMAGE_BAD);
    EXPECT_EQ(
        HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_OPTION_ROM, image.data(), kOrom + 0x100, &data, &size),
        HUX_FLASH_IMAGE_BAD);
    std::vector<uint8_t> blank(0x8000, 0xFF);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, blank.data(), blank.size(), &data, &size),
              HUX_FLASH_IMAGE_BAD);

    // Module reads: four bytes at a time, the rest byte by byte; a region
    // ending at the flash's end is refused.
    size_t from = LogSize();
    std::vector<UINT8> six(6);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, 0x100, six.data(), 6), 0u);
    EXPECT_EQ(six, FlashBytes(kEmp + 0x100, 6));
    const auto reads = Commands(TengigFirmware::kFlashRead, from);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].length, 4u);
    EXPECT_EQ(reads[1].address, kEmp + 0x104);
    EXPECT_EQ(reads[2].address, kEmp + 0x105);
    ASSERT_EQ(HuxWriteEeprom16(handle, 64, sim::TengigModulePointer(kChip - kModule)), 0u);
    std::vector<UINT8> area(kModule);
    EXPECT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_FREE_AREA_1, 0, area.data(), kModule), HUX_INVALID_PARAMETER);
}

// The embedded variants: the PHY configuration block in the free area's
// place, named by word 64 of the image's start, empty when it starts with
// 0xFF; the second variant's images may carry a 4 KB prefix.
TEST_F(RastovelFlashTest, EmbeddedVariantsImages) {
    HUX_ADAPTER_HANDLE handle = OpenFlash(true, {}, 0x15C4);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, kMacRastovelSoc2);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0xEF40) << "identified by the firmware";
    EXPECT_TRUE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_PHY_CONFIGURATION));
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_PHY_FIRMWARE));
    sim::TengigFlashImageOptions prefixed;
    prefixed.soc_prefix = true;
    std::vector<uint8_t> image = Update(prefixed);
    UINT8* data = nullptr;
    UINT32 size = 0;
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), image.size(), &data, &size),
              0u);
    EXPECT_EQ(data, image.data() + 0x1000 + kEmp);
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_PHY_CONFIGURATION, image.data(), image.size(), &data,
                                         &size),
              0u);
    EXPECT_EQ(data, image.data() + 0x1000 + kFree);
    EXPECT_EQ(size, 8192u);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), 0xFFF, &data, &size),
              HUX_INVALID_PARAMETER);
    sim::TengigFlashImageOptions erased;
    erased.phy_config_erased = true;
    std::vector<uint8_t> no_config = Update(erased);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, HUX_FLASH_MODULE_PHY_CONFIGURATION, no_config.data(), no_config.size(),
                                         &data, &size),
              HUX_FLASH_REGION_EMPTY);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // Validation counts from past the prefix.
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0xFFFFFFFF, image.data(), image.size()), 0u);
}

TEST_F(RastovelFlashTest, UpdateImagesAreValidated) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Update();
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0xFFFFFFFF, image.data(), image.size()), 0u);
    // A lower security revision: refused unless the firmware's update
    // behaviour is 3.
    sim::TengigFlashImageOptions older;
    older.security_revision = 4;
    std::vector<uint8_t> old = Update(older);
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0xFFFFFFFF, old.data(), old.size()), HUX_FLASH_IMAGE_BAD);
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x04, old.data(), old.size()), 0u) << "only the module ids compared";
    Firmware().set_update_behavior(3);
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0xFFFFFFFF, old.data(), old.size()), 0u);
    Firmware().set_update_behavior(0);
    // An unreadable update behaviour counts as 1.
    FirmwareFaults().no_status.insert(TengigFirmware::kUpdateBehavior);
    EXPECT_EQ(_HuxRastovelGetNvmUpdateBehavior(handle), 1u);
    FirmwareFaults().no_status.clear();
    // Another device id; another free-area size.
    sim::TengigFlashImageOptions other;
    other.device_id = 0x15D1;
    std::vector<uint8_t> foreign = Update(other);
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x10, foreign.data(), foreign.size()), HUX_FLASH_IMAGE_BAD);
    std::vector<uint8_t> resized = Update();
    resized[2 * 65] = 3;
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x02, resized.data(), resized.size()), HUX_FLASH_IMAGE_BAD);
    // An image whose modules have no size (free-area size 0) holds no
    // module to compare: refused, nothing read outside it.
    std::vector<uint8_t> headless = Update();
    headless[2 * 65] = 0;
    EXPECT_EQ(HuxValidateImageForUpdate(handle, 0x04, headless.data(), headless.size()), kNvmPointersCorrupted);
    // The shared write validates first in protected mode.
    const size_t from = LogSize();
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, old.data(), old.size(), 0, nullptr), HUX_FLASH_IMAGE_BAD);
    EXPECT_TRUE(Commands(TengigFirmware::kFlashWrite, from).empty());
}

// The shared image write: validated, the modules one by one (the option
// ROM left with flag 0x04), then the shadow RAM with the board's free-area
// words 64 and 65 and, without flag 0x02, the board's address.
TEST_F(RastovelFlashTest, SharedImageWrites) {
    HUX_ADAPTER_HANDLE handle = OpenFlash();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> rom = FlashBytes(kOrom, kModule);
    sim::TengigFlashImageOptions update;
    update.mac = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    update.firmware_version = 0x0709;
    std::vector<uint8_t> image = Update(update);
    const std::vector<uint8_t> original = image;
    image[2 * 64] = 0x15; // another free area: the board keeps its own
    size_t from = LogSize();
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, image.data(), image.size(), kImageFlagSkipOptionRom, Progress), 0u);
    EXPECT_EQ(FlashBytes(kOrom, kModule), rom);
    EXPECT_EQ(FlashBytes(kEmp, kModule),
              std::vector<uint8_t>(original.begin() + kEmp, original.begin() + kEmp + kModule));
    EXPECT_EQ(FlashBytes(kPhy, kModule),
              std::vector<uint8_t>(original.begin() + kPhy, original.begin() + kPhy + kModule));
    std::vector<uint8_t> modules;
    for (const auto& command : Commands(TengigFirmware::kModuleUpdate, from))
        modules.push_back(command.module);
    EXPECT_EQ(modules, (std::vector<uint8_t>{5, 1}));
    EXPECT_EQ(board->nvm()[64], sim::TengigModulePointer(kFree));
    EXPECT_EQ(board->nvm()[65], 4);
    EXPECT_EQ(board->nvm()[sim::kRastovelSection1 + 1], 0x5A11 + 7) << "the image's shadow RAM";
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(mac[3], 0x5B);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(progress.back(), 100u);
    char text[kFirmwareRevisionTextBytes] = {};
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "REV:7.9");
    // Flag 0x02 writes the image's own address; flag 0x20 skips the
    // validation.
    sim::TengigFlashImageOptions older = update;
    older.security_revision = 1;
    std::vector<uint8_t> old = Update(older);
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, old.data(), old.size(),
                                         kImageFlagWriteMacAddress | kImageFlagSkipValidation | kImageFlagSkipOptionRom,
                                         nullptr),
              0u);
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(mac[3], 0xAA);
    EXPECT_EQ(Sync() & 0x200u, 0u);
}

// Open flash: single bytes over the serial lines, the whole image written
// serially (the window is unmapped) with the board's addresses carried into
// its shadow RAM, and verification against the same.
TEST_F(RastovelFlashTest, OpenFlashGoesOverTheSerialLines) {
    HUX_ADAPTER_HANDLE handle = OpenFlash(false, {}, 0x1563, 2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_UNPROTECTED_FLASH_MODE);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    EXPECT_EQ(Fn(handle->NdiFunctions.HuxFuncReadFlash8), Fn(HuxSerialReadFlash8));
    const uint32_t chip = made.layout.chip_size;
    ASSERT_EQ(chip, 0x10000u);
    UINT8 byte = 0;
    made.flash->clear_commands();
    ASSERT_EQ(HuxReadFlash8(handle, made.layout.emp + 3, &byte), 0u);
    EXPECT_EQ(byte, Flash()[made.layout.emp + 3]);
    EXPECT_FALSE(made.flash->commands().empty()) << "over the lines";

    sim::TengigFlashImageOptions update;
    update.mac = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    update.seed = 3;
    std::vector<uint8_t> image = Update(update);
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), image.size(), nullptr), 0u);
    EXPECT_EQ(Flash(), image) << "the image as preserved";
    EXPECT_EQ(image[2 * (sim::kTengigLan0Section + 2) + 1], 0x5B) << "the board's address in the image";
    std::vector<uint16_t> shadow(0x2000);
    std::memcpy(shadow.data(), image.data(), 0x4000);
    EXPECT_EQ(shadow[0x3F], sim::TengigNvmChecksumFor(sim::TengigGeneration::Fourth, shadow, 0x2000));
    // Verification carries the addresses into the reference too.
    std::vector<uint8_t> reference = Update(update);
    UINT32 fail = 0;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, reference.data(), reference.size(), &fail, nullptr), 0u);

    // A checksum that cannot be computed (a section past the image) leaves
    // the image and the flash as they are.
    std::vector<uint8_t> broken = Update(update);
    broken[2 * 7] = 0xFC;
    broken[2 * 7 + 1] = 0x1F; // word 7 = 0x1FFC: eight words from there pass the end
    const std::vector<uint8_t> before = broken;
    const uint64_t programmed = made.flash->programmed_bytes();
    EXPECT_EQ(HuxWriteFlashImage(handle, broken.data(), broken.size(), nullptr), HUX_FLASH_IMAGE_BAD);
    EXPECT_EQ(broken, before);
    EXPECT_EQ(made.flash->programmed_bytes(), programmed);
}

TEST_F(RastovelFlashTest, FlashPresenceAndBlankBoards) {
    // Without a flash (EEC bit 8 clear) the firmware version is refused.
    HUX_ADAPTER_HANDLE handle =
        OpenFlash(true, {}, 0x1563, 4, [](sim::TengigBoardConfig& config) { config.eeprom_present = false; });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_NO_FLASH_DETECTED);
    char text[kFirmwareRevisionTextBytes] = {};
    EXPECT_EQ(HuxGetFirmwareVersion(handle, text), kFlashDoesNotExist);
}

} // namespace
} // namespace module3_rastovel_flash_test
} // namespace module3_test
