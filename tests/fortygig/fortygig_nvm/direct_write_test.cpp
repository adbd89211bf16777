// The first 40-gigabit MAC type's flash programmed directly while the NVM
// is blank or debug mode is on: bytes through the window (blank) and the
// EMP's write registers (debug mode), both least significant byte first,
// sector erases by index, whole-image writes over a programmed and a blank
// flash; and the blank NVM's shadow RAM kept in the flash: the checksum
// refresh, immediate fields, MAC addresses by index across sectors and the
// bank rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "flash_fixture.h"

namespace direct_write_test {
namespace {

namespace layout = sim::fortygig_nvm;
using fortygig_nvm_test::FlashWord;
using fortygig_nvm_test::OwnChecksum;
using fortygig_nvm_test::SparseFlash;
using fortygig_nvm_test::SparseFlashOf;

constexpr uint32_t kFlashBytes = 0x200000;
constexpr std::array<uint8_t, 6> kImageMac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x00};
// Where the maintenance case puts the immediate fields and the ports'
// high words (free shadow-RAM words below 0xC40).
constexpr uint16_t kFieldsAt = 0x0B40, kPortHighAt = 0x0480;

class DirectWriteTest : public fortygig_nvm_test::FlashBoardTest {
  protected:
    // A board of the first MAC type over `bytes` on a 2 MB flash with its
    // window exposed: a blank NVM, or a programmed one in debug mode.
    void PlaceFlash(std::vector<uint8_t> bytes, bool blank = true,
                    sim::PciAddress address = sim::PciAddress::at(5, 0, 0)) {
        sim::FortygigBoardConfig config;
        config.blank_nvm = blank;
        config.debug_mode = !blank;
        config.flash_strap = fortygig_nvm_test::kTwoMegabyteWindow;
        AddFlashBoard(config, std::move(bytes), fortygig_nvm_test::TwoMegabyteChip(), address);
    }
    HUX_ADAPTER_HANDLE OpenAt(sim::PciAddress address) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(address, &handle), 0u);
        return handle;
    }
    std::shared_ptr<sim::GigabitFlashWindow> window() { return board->flash_window(); }
    const std::vector<uint8_t>& bytes() { return flash->bytes(); }
    // The bytes of an image that are not 0xFF.
    static uint64_t Programmed(const std::vector<uint8_t>& image) {
        uint64_t count = 0;
        for (uint8_t byte : image)
            count += byte != 0xFF ? 1 : 0;
        return count;
    }
};

TEST_F(DirectWriteTest, BytesGoLeastSignificantFirstOnBothRoadsAndASectorErasesByIndex) {
    PlaceFlash(SparseFlash({}, kFlashBytes, {{0x4FFF, 0x11}, {0x5000, 0x22}, {0x5FFF, 0x33}, {0x6000, 0x44}}));
    std::shared_ptr<sim::FortygigBoard> blank = board;
    std::shared_ptr<sim::SpiFlash> blank_flash = flash;
    PlaceFlash(SparseFlash(), false, sim::PciAddress::at(6, 0, 0));
    StartWithDriver();
    HUX_ADAPTER_HANDLE window_road = OpenAt(sim::PciAddress::at(5, 0, 0));
    HUX_ADAPTER_HANDLE emp_road = OpenAt(sim::PciAddress::at(6, 0, 0));
    ASSERT_NE(window_road, nullptr);
    ASSERT_NE(emp_road, nullptr);

    ASSERT_EQ(HuxWriteFlash32(window_road, 0x20100, 0x44332211u), 0u);
    ASSERT_EQ(HuxWriteFlash16(window_road, 0x20106, 0xBBAA), 0u);
    ASSERT_EQ(HuxWriteFlash32(emp_road, 0x20100, 0x88776655u), 0u);
    ASSERT_EQ(HuxWriteFlash16(emp_road, 0x20106, 0xDDCC), 0u);
    ASSERT_EQ(HuxWriteFlash8(emp_road, 0x20108, 0xEE), 0u);
    const std::vector<uint8_t> window_bytes(blank_flash->bytes().begin() + 0x20100,
                                            blank_flash->bytes().begin() + 0x20108);
    const std::vector<uint8_t> emp_bytes(bytes().begin() + 0x20100, bytes().begin() + 0x20109);
    EXPECT_EQ(window_bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xAA, 0xBB}));
    EXPECT_EQ(emp_bytes, (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88, 0xFF, 0xFF, 0xCC, 0xDD, 0xEE}));
    EXPECT_EQ(blank->counters().emp_flash_writes, 0u);
    EXPECT_EQ(board->counters().emp_flash_writes, 7u);
    // Debug mode on a programmed NVM: the direct writes, and the shared
    // image slot left to the firmware's update.
    EXPECT_EQ(emp_road->NdiFunctions.HuxFuncWriteFlashImageEx, _HuxZantorWriteFlashImageEx);
    EXPECT_EQ(emp_road->NdiFunctions.HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteSharedFlashImageEx);
    EXPECT_EQ(window_road->NdiFunctions.HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteFlashImageEx);

    // Sector 5 alone.
    ASSERT_EQ(_HuxZantorBlankFlashEraseSector(window_road, 5), 0u);
    EXPECT_EQ(blank->flash_window()->erased_sectors(), std::vector<uint32_t>{5});
    EXPECT_EQ(blank_flash->bytes()[0x4FFF], 0x11);
    EXPECT_EQ(blank_flash->bytes()[0x5000], 0xFF);
    EXPECT_EQ(blank_flash->bytes()[0x5FFF], 0xFF);
    EXPECT_EQ(blank_flash->bytes()[0x6000], 0x44);
}

// A sector index wider than the flash access register's erase field would
// spill into its start, busy and whole-flash erase bits, and its low bits
// name another sector: it is refused with the register untouched.
TEST_F(DirectWriteTest, ASectorIndexPastTheEraseFieldIsRefusedUntouched) {
    PlaceFlash(SparseFlash({}, kFlashBytes, {{0x0000, 0x40}, {0x5000, 0x22}, {0x1FFFFF, 0x33}}));
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenAt(sim::PciAddress::at(5, 0, 0));
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> before = bytes();
    // 0x800 would erase sector 0, 0x805 sector 5, 0x1000 set the busy bit
    // and 0x2000 start a whole-flash erase.
    for (uint32_t index : {0x800u, 0x805u, 0x1000u, 0x2000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(_HuxZantorBlankFlashEraseSector(handle, index), 1u);
        std::vector<uint8_t> sector(4096, 0x5A);
        EXPECT_EQ(_HuxZantorBlankFlashWriteSector(handle, index, sector.data(), 4096), 1u);
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(window()->erased_sectors().empty());
    EXPECT_EQ(window()->register_erases(), 0u);
    // The flash's last sector, inside the field, is still erased.
    ASSERT_EQ(_HuxZantorBlankFlashEraseSector(handle, 0x1FF), 0u);
    EXPECT_EQ(window()->erased_sectors(), std::vector<uint32_t>{0x1FF});
    EXPECT_EQ(bytes()[0x1FFFFF], 0xFF);
}

// Over a programmed flash the image gets the board's MAC addresses and the
// checksum is refreshed; over a blank one it is written as it is; erased
// bytes are skipped; a failing byte or a refresh that cannot be made is
// the answer.
TEST_F(DirectWriteTest, ImagesOverAProgrammedAndABlankFlash) {
    // Map version 0x2048: the 40-gigabit MAC structures are kept too, read
    // from the flash's active bank.
    const std::vector<uint8_t> original = SparseFlash({.map_version = 0x2048});
    PlaceFlash(original);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    std::vector<uint8_t> image =
        SparseFlash({.nvm_version = 0x7002, .map_version = 0x2048, .mac = kImageMac}, kFlashBytes, {{0x30000, 0x5A}});
    for (uint32_t w = 0; w < 4; ++w)
        image[2 * (layout::k40gStructuresAt + w)] ^= 0x11;
    uint64_t writes = board->counters().emp_flash_writes;
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), kFlashBytes, nullptr), 0u);
    for (UINT32 word : {UINT32{layout::kLanAt} + 1, UINT32{layout::kPortTableAt}, UINT32{layout::kPciSerialAt},
                        UINT32{layout::kBmcAt} + 1})
        EXPECT_EQ(FlashWord(bytes(), 2 * word), FlashWord(original, 2 * word)) << word;
    for (UINT32 word = layout::k40gStructuresAt; word < layout::k40gStructuresAt + 4u; ++word)
        EXPECT_EQ(FlashWord(bytes(), 2 * word), FlashWord(original, 2 * word)) << word;
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kVersion), 0x7002);
    EXPECT_EQ(bytes()[0x30000], 0x5A);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), OwnChecksum(bytes(), 0));
    EXPECT_EQ(board->counters().emp_flash_writes - writes, Programmed(image));

    // A blank flash takes the image as it is, its wrong checksum too.
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    image = SparseFlash({.mac = kImageMac});
    image[2 * layout::kChecksum] = 0x34;
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), kFlashBytes, nullptr), 0u);
    EXPECT_EQ(bytes(), image);
    // The erase skipped over an empty flash, and nothing to write.
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    std::vector<uint8_t> erased(0x1000, 0xFF);
    writes = board->counters().emp_flash_writes;
    EXPECT_EQ(HuxWriteFlashImageEx(handle, erased.data(), 0x1000, 1, nullptr), 0xC86A2014u);
    EXPECT_EQ(board->counters().emp_flash_writes, writes);

    // The byte at 20000 never takes: the write ends there, the checksum
    // left as the image had it.
    flash->bytes() = original;
    board->faults().emp_write_fails_at = 20000;
    image = SparseFlash({.mac = kImageMac}, kFlashBytes, {{20000, 0x00}});
    EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), kFlashBytes, nullptr), 0xC86A2051u);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), FlashWord(image, 2 * layout::kChecksum));
    EXPECT_EQ(bytes()[20000], 0xFF);
    board->faults().emp_write_fails_at = -1;
    // An image whose both banks are valid cannot have its checksum
    // refreshed, and says so.
    flash->bytes() = original;
    image = SparseFlash({.mac = kImageMac}, kFlashBytes, {{0x10000, 0x40}});
    EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), kFlashBytes, nullptr), 0xC86A200Fu);
    EXPECT_EQ(bytes()[0x10000], 0x40);
}

// An image larger than the flash is refused before anything is read,
// erased or written: with its size given as 0xFFFFFFFF (the caller's block
// 256 bytes longer than the flash) the write would read past the block, and
// its byte address, 24 bits wide, would wrap its writes onto the flash's
// start. The same on the debug-mode road, and for single writes there.
TEST_F(DirectWriteTest, AnImageLargerThanTheFlashIsRefusedUntouched) {
    const std::vector<uint8_t> original = SparseFlash();
    PlaceFlash(original);
    const std::shared_ptr<sim::SpiFlash> window_flash = flash;
    PlaceFlash(SparseFlash(), false, sim::PciAddress::at(6, 0, 0));
    const std::shared_ptr<sim::SpiFlash> emp_flash = flash;
    StartWithDriver();
    HUX_ADAPTER_HANDLE blank = OpenAt(sim::PciAddress::at(5, 0, 0));
    HUX_ADAPTER_HANDLE debug = OpenAt(sim::PciAddress::at(6, 0, 0));
    ASSERT_NE(blank, nullptr);
    ASSERT_NE(debug, nullptr);
    // Erased bytes but for the flash's last one and one past its end.
    std::vector<uint8_t> image(kFlashBytes + 0x100, 0xFF);
    image[kFlashBytes - 1] = 0x00;
    image[kFlashBytes + 0x80] = 0x00;
    for (HUX_ADAPTER_HANDLE handle : {blank, debug}) {
        SCOPED_TRACE(handle == blank ? "blank NVM" : "debug mode");
        const std::vector<uint8_t>& held = handle == blank ? window_flash->bytes() : emp_flash->bytes();
        const std::vector<uint8_t> before = held;
        EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), 0xFFFFFFFFu, 0x2, nullptr), 0xC86A203Fu);
        EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), kFlashBytes + 0x100, 0x2, nullptr), 0xC86A203Fu);
        EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), kFlashBytes + 1, nullptr), 0xC86A203Fu);
        EXPECT_EQ(held, before);
    }
    const uint64_t writes = board->counters().emp_flash_writes;
    EXPECT_EQ(HuxWriteFlash8(debug, kFlashBytes, 0), 0xC86A200Fu);
    EXPECT_EQ(HuxWriteFlash32(debug, kFlashBytes - 2, 0), 0xC86A200Fu);
    EXPECT_EQ(HuxWriteFlash16(debug, 0xFFFFFFFFu, 0), 0xC86A200Fu);
    EXPECT_EQ(HuxWriteFlash8(debug, 0x1000000, 0), 0xC86A200Fu);
    EXPECT_EQ(board->counters().emp_flash_writes, writes);
    // The window refuses a value that runs past the flash's end before its
    // first byte, with the window's own answer for a byte past its end.
    const std::vector<uint8_t> window_before = window_flash->bytes();
    ASSERT_NE(window_before[kFlashBytes - 1], 0x00);
    EXPECT_EQ(HuxWriteFlash16(blank, kFlashBytes - 1, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxWriteFlash32(blank, kFlashBytes - 2, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxWriteFlash32(blank, kFlashBytes - 1, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(window_flash->bytes(), window_before);
    // The whole flash is still taken, its last byte too.
    EXPECT_EQ(HuxWriteFlashImageEx(debug, image.data(), kFlashBytes, 0x2, nullptr), 0u);
    EXPECT_TRUE(std::equal(emp_flash->bytes().begin(), emp_flash->bytes().end(), image.begin()));
}

TEST_F(DirectWriteTest, TheBlankShadowRamIsKeptInTheFlash) {
    std::vector<uint16_t> ram = sim::BuildFortygigNvm();
    // Immediate fields: 0x10, and the PCIe serial address's 61 to 63.
    ram[layout::kImmediateFields] = kFieldsAt;
    const uint16_t fields[] = {8, 0x0010, 0x1111, 61, 0, 62, 0, 63, 0};
    for (size_t i = 0; i < std::size(fields); ++i)
        ram[kFieldsAt + i] = fields[i];
    // The ports' high words in sector 0, their table in sector 1.
    ram[layout::kAutoGeneratedAt + 13] = 0x0100;
    ram[layout::kAutoGeneratedAt + 14] = kPortHighAt - 0x0100;
    ram[kPortHighAt - 1] = 4u << 5;
    std::vector<uint8_t> flashed = SparseFlashOf(ram);
    flashed[2 * layout::kChecksum] ^= 0x5A;
    PlaceFlash(flashed);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncUpdateEepromChecksum, _HuxZantorBlankFlashUpdateChecksum);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteMacAddressToEepromByIndex, _HuxZantorBlankFlashWriteMacAddressByIndex);

    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), OwnChecksum(bytes(), 0));
    EXPECT_EQ(window()->erased_sectors(), std::vector<uint32_t>{0});

    ASSERT_EQ(_HuxZantorBlankFlashWriteImmediateField(handle, 0x0010, 0xBEEF), 0u);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kFieldsAt + 2)), 0xBEEF);
    const std::vector<uint8_t> before = bytes();
    EXPECT_EQ(_HuxZantorBlankFlashWriteImmediateField(handle, 0x0099, 1), 0xC86A0007u);
    EXPECT_EQ(bytes(), before);

    // Port 1's address: its immediate fields 60 (absent, passed over), 61
    // and 62, each a rewrite of sector 1; then its words across two
    // sectors, each rewritten with its bytes.
    window()->clear_erased_sectors();
    UINT8 port[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_PORT, port, 1), 0u);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kFieldsAt + 4)), 0x3322);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kFieldsAt + 6)), 0x5544);
    EXPECT_EQ(FlashWord(bytes(), 2 * (layout::kPortTableAt + 2)), 0x1102);
    EXPECT_EQ(FlashWord(bytes(), 2 * (layout::kPortTableAt + 3)), 0x3322);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kPortHighAt + 2)), 0x5544);
    EXPECT_EQ(window()->erased_sectors(), (std::vector<uint32_t>{1, 1, 1, 0}));
    // The PCIe serial address: its words and its immediate fields.
    UINT8 serial[6] = {0x02, 0xA0, 0xA1, 0xFF, 0xFE, 0xA5};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_PCI_SERIAL, serial, 0), 0u);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kPciSerialAt), 0xA002);
    EXPECT_EQ(FlashWord(bytes(), 2 * (layout::kPciSerialAt + 2)), 0xA5FE);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kFieldsAt + 4)), 0xA002);
    EXPECT_EQ(FlashWord(bytes(), 2 * (kFieldsAt + 8)), 0xA5FE);

    // The second bank active (the first a stale copy): the immediate field
    // and the port address land in the second bank alone.
    const std::vector<uint8_t> first(bytes().begin(), bytes().begin() + 0x10000);
    std::copy(first.begin(), first.end(), flash->bytes().begin() + 0x10000);
    flash->bytes()[0] = 0x80;
    ASSERT_EQ(_HuxZantorBlankFlashWriteImmediateField(handle, 0x0010, 0xCAFE), 0u);
    EXPECT_EQ(FlashWord(bytes(), 0x10000 + 2 * (kFieldsAt + 2)), 0xCAFE);
    UINT8 moved[6] = {0x02, 0x66, 0x77, 0x88, 0x99, 0xAA};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_PORT, moved, 1), 0u);
    EXPECT_EQ(FlashWord(bytes(), 0x10000 + 2 * (layout::kPortTableAt + 2)), 0x6602);
    EXPECT_EQ(FlashWord(bytes(), 0x10000 + 2 * (kPortHighAt + 2)), 0xAA99);
    EXPECT_TRUE(std::equal(first.begin() + 1, first.end(), bytes().begin() + 1)) << "the first bank is untouched";
    flash->bytes()[0] = first[0];

    // Both banks valid: refused before the flash is touched; neither: the
    // second bank.
    flash->bytes()[0x10000] = 0x40;
    const std::vector<uint8_t> both = bytes();
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0xC86A200Fu);
    EXPECT_EQ(_HuxZantorBlankFlashWriteImmediateField(handle, 0x0010, 1), 0xC86A200Fu);
    EXPECT_EQ(bytes(), both);
    flash->bytes()[0] = 0xFF;
    flash->bytes()[0x10000] = 0xFF;
    UINT32 bank = 0;
    ASSERT_EQ(_HuxZantorBlankFlashGetShadowRamPointer(handle, &bank), 0u);
    EXPECT_EQ(bank, 0x10000u);
}

} // namespace
} // namespace direct_write_test
