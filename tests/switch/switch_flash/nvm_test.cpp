// The NVM modules of the switch's flash against the model's image builder:
// locations and sizes in the flash and in images, checksums, module and
// bank updates, whole-image updates, verification, the tracking id, the
// version text and the MAC address by port number.
#include <algorithm>
#include <cstring>
#include <memory>

#include "models/switch/switch_nvm.h"
#include "switch_flash_fixture.h"

namespace nvm_test {

using sim::SwitchNvmImage;
using sim::SwitchNvmLayout;
using switch_flash_test::SwitchFlashTest;

constexpr HUX_FLASH_MODULES kBase = HUX_FLASH_MODULE_BASE_CONFIGURATION;
constexpr HUX_FLASH_MODULES kSerial = HUX_FLASH_MODULE_SERIAL_NUMBERS;
constexpr HUX_FLASH_MODULES kBoard = HUX_FLASH_MODULE_WIMBRASSO_CONFIG;
constexpr HUX_FLASH_MODULES kBankB = HUX_FLASH_MODULE_BANK_B;
constexpr HUX_FLASH_MODULES kBankA = HUX_FLASH_MODULE_BANK_A;

class SwitchNvmTest : public SwitchFlashTest {
  protected:
    // The board with `layout`'s image in its flash, the PF opened.
    HUX_ADAPTER_HANDLE OpenWithImage(const SwitchNvmLayout& layout = {}) {
        StartSwitch();
        Load(SwitchNvmImage(layout));
        HUX_ADAPTER_HANDLE handle = OpenPf();
        Spi().clear_transfers();
        return handle;
    }
    void Load(const std::vector<uint8_t>& image) {
        std::fill(Bytes().begin(), Bytes().end(), 0xFF);
        std::copy(image.begin(), image.end(), Bytes().begin());
    }
    std::vector<uint8_t> Flash(uint32_t at, uint32_t size) {
        return std::vector<uint8_t>(Bytes().begin() + at, Bytes().begin() + at + size);
    }
    uint16_t Word(uint32_t at) { return static_cast<uint16_t>(Bytes()[at] | Bytes()[at + 1] << 8); }
    static std::vector<uint8_t> Slice(const std::vector<uint8_t>& image, uint32_t at, uint32_t size) {
        return std::vector<uint8_t>(image.begin() + at, image.begin() + at + size);
    }
    // An update image: other contents and other MAC addresses.
    static SwitchNvmLayout Other() {
        SwitchNvmLayout layout;
        layout.seed = 9;
        layout.tracking_id = 0x0BADF00D;
        layout.version[2] = 0x07;
        for (auto& mac : layout.macs)
            mac[5] = static_cast<uint8_t>(mac[5] + 0x40);
        return layout;
    }
};

TEST_F(SwitchNvmTest, ModulesAreFoundThroughTheBaseConfiguration) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    struct Row {
        HUX_FLASH_MODULES module;
        UINT32 offset, size;
        UINT8 pointer;
    };
    for (const Row& row : {Row{kBase, 0, 0x1000, 0}, Row{kSerial, 0x1000, 0x1000, 13}, Row{kBoard, 0x2000, 0x1000, 17},
                           Row{kBankB, 0x80000, 0x4000, 25}, Row{kBankA, 0x10000, 0x4000, 21}}) {
        SCOPED_TRACE(row.module);
        EXPECT_TRUE(HuxIsFlashModuleSupported(handle, row.module));
        UINT32 offset = 0, size = 0;
        UINT8 pointer = 0xEE;
        EXPECT_EQ(HuxGetFlashModuleOffset(handle, row.module, &offset), 0u);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(HuxGetFlashModuleSize(handle, row.module, &size), 0u);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(HuxGetFlashModulePointerOffset(handle, row.module, &pointer), 0u);
        EXPECT_EQ(pointer, row.pointer);
    }
    EXPECT_TRUE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_BANK_A_AND_B));
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_PHY_CONFIGURATION));
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_PROGRAMMABLE_COUNT));
    UINT8 pointer = 0;
    EXPECT_EQ(HuxGetFlashModulePointerOffset(handle, HUX_FLASH_MODULE_PROGRAMMABLE_COUNT, &pointer), 1u);

    // A module read gives the module's bytes, cut at its end; the caller's
    // bytes past the cut are left as they were (the module's size tells
    // the caller where the cut is).
    const std::vector<uint8_t> image = SwitchNvmImage();
    std::vector<uint8_t> buffer(64, 0);
    EXPECT_EQ(HuxReadFlashModule(handle, kBoard, 0xFF0, buffer.data(), 64), 0u);
    EXPECT_EQ(Slice(buffer, 0, 16), Slice(image, 0x2FF0, 16));
    EXPECT_TRUE(std::all_of(buffer.begin() + 16, buffer.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(HuxReadFlashModule(handle, kBoard, 0x1000, buffer.data(), 4), 1u);
    ExpectLeftClean();
}

// A length far past the module (and past the caller's buffer) is cut at
// the module's end before a byte of the buffer is touched: the read fills
// exactly the module's rest, and nothing after it.
TEST_F(SwitchNvmTest, AModuleReadTouchesNoBytePastTheModulesEnd) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> image = SwitchNvmImage();
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashModuleSize(handle, kBase, &size), 0u);
    ASSERT_EQ(size, 0x1000u);
    // Exactly the bytes from offset 0x10 to the module's end.
    auto rest = std::make_unique<UINT8[]>(size - 0x10);
    EXPECT_EQ(HuxReadFlashModule(handle, kBase, 0x10, rest.get(), 0xFFFFFFF0u), 0u);
    EXPECT_EQ(std::vector<uint8_t>(rest.get(), rest.get() + size - 0x10), Slice(image, 0x10, size - 0x10));
    auto serial = std::make_unique<UINT8[]>(8);
    EXPECT_EQ(HuxReadFlashModule(handle, kSerial, 0xFF8, serial.get(), 0xFFFFFFFFu), 0u);
    EXPECT_EQ(std::vector<uint8_t>(serial.get(), serial.get() + 8), Slice(image, 0x1FF8, 8));

    // A read refused (its offset at the module's end) touches nothing.
    std::vector<uint8_t> untouched(16, 0x5A);
    EXPECT_EQ(HuxReadFlashModule(handle, kBase, 0x1000, untouched.data(), 0xFFFFFFFFu), 1u);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0x5A; }));
    ExpectLeftClean();
}

TEST_F(SwitchNvmTest, BrokenSizesAndPointersAreReported) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> good = SwitchNvmImage();
    struct Row {
        const char* name;
        uint32_t at;
        std::vector<uint8_t> bytes;
        HUX_STATUS size, offset;
    };
    const Row rows[] = {
        {"size 0", 24, {0x00}, 0xC86A2038, 0},
        {"size 255", 24, {0xFF}, 0xC86A2038, 0},
        {"pointer 0", 25, {0, 0, 0}, 0, 0xC86A2036},
        {"pointer ffffff", 25, {0xFF, 0xFF, 0xFF}, 0, 0xC86A2036},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = good;
        std::copy(row.bytes.begin(), row.bytes.end(), image.begin() + row.at);
        std::copy(image.begin(), image.begin() + 32, Bytes().begin());
        UINT32 size = 0, offset = 0;
        EXPECT_EQ(HuxGetFlashModuleSize(handle, kBankB, &size), row.size);
        EXPECT_EQ(HuxGetFlashModuleOffset(handle, kBankB, &offset), row.offset);
        EXPECT_EQ(HuxGetFlashModuleSizeFromBuffer(handle, kBankB, image.data(), 0x100000, &size), row.size);
        UINT8* module = nullptr;
        UINT32 module_size = 7;
        const HUX_STATUS located =
            HuxGetModuleFromComboImage(handle, kBankB, image.data(), 0x100000, &module, &module_size);
        EXPECT_EQ(located, row.size != 0 ? row.size : row.offset);
    }
    // An image whose bank B runs past its end gives bank B up to the end.
    UINT8* module = nullptr;
    UINT32 module_size = 0;
    std::vector<uint8_t> image = good;
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kBankB, image.data(), 0x81000, &module, &module_size), 0u);
    EXPECT_EQ(module, image.data() + 0x80000);
    EXPECT_EQ(module_size, 0x1000u);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kBankA, image.data(), 0x12000, &module, &module_size), 0xC86A2010u);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kBankA, image.data(), 0xFFF, &module, &module_size), 0xC86A2010u);
}

TEST_F(SwitchNvmTest, ChecksumsAreValidatedAndUpdatedAsTheBuilderSumsThem) {
    SwitchNvmLayout bad;
    bad.bad_serial_checksum = true;
    bad.bad_board_checksum = true;
    HUX_ADAPTER_HANDLE handle = OpenWithImage(bad);
    ASSERT_NE(handle, nullptr);
    WatchMessages();
    // The walk stops at the first bad module.
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0xC86A2010u);
    EXPECT_EQ(Count("Checksum verification for module 18 failed."), 1u);
    EXPECT_EQ(Count("Checksum verification for module 19 failed."), 0u);

    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    const std::vector<uint8_t> good = SwitchNvmImage();
    EXPECT_EQ(Word(126), sim::SwitchNvmWord(good, 126));
    EXPECT_EQ(Word(0x1000 + 4094), sim::SwitchNvmWord(good, 0x1000 + 4094));
    EXPECT_EQ(Word(0x2000 + 4), sim::SwitchNvmWord(good, 0x2000 + 4));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // The base word covers the active bank.
    Bytes()[0x10000 + 5] ^= 0x01;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0xC86A2010u);
    EXPECT_EQ(HuxUpdateFlashModuleChecksum(handle, kBase), 0u);
    EXPECT_EQ(Word(126), sim::SwitchNvmBaseChecksum(Bytes()));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    ExpectLeftClean();
}

TEST_F(SwitchNvmTest, ABankUpdateWritesTheInactiveBankAndActivatesIt) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> bank_a = Flash(0x10000, 0x4000);
    std::vector<uint8_t> update = Slice(SwitchNvmImage(Other()), 0x80000, 0x4000);
    // The active bank is refused.
    EXPECT_EQ(HuxUpdateFlashModule(handle, kBankA, update.data(), 0x4000), 0xC86A2051u);
    EXPECT_EQ(HuxUpdateFlashModule(handle, kBankB, update.data(), 0x4000), 0u);
    EXPECT_EQ(Flash(0x80000, 0x4000), update);
    EXPECT_EQ(Flash(0x10000, 0x4000), bank_a);
    EXPECT_EQ(Bytes()[11] & 1, 1);
    EXPECT_EQ(Flash(1, 3), (std::vector<uint8_t>{0x08, 0x00, 0x00}));
    EXPECT_EQ(Word(126), sim::SwitchNvmBaseChecksum(Bytes()));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(HuxUpdateFlashModule(handle, kBankB, update.data(), 0x4000), 0xC86A2051u);
    // Bank B active: the active-bank module verifies bank B.
    UINT32 fail = 0;
    std::vector<uint8_t> image = Bytes();
    image.resize(0x100000);
    EXPECT_EQ(HuxVerifyNvmModule(handle, image.data(), 0x100000, HUX_FLASH_MODULE_BANK_A_AND_B, &fail, nullptr), 0u);
    image[0x80000 + 10] ^= 1;
    EXPECT_EQ(HuxVerifyNvmModule(handle, image.data(), 0x100000, HUX_FLASH_MODULE_BANK_A_AND_B, &fail, nullptr),
              0xC86A2010u);
    EXPECT_EQ(fail, 10u);
    ExpectLeftClean();
}

TEST_F(SwitchNvmTest, ASharedImageWrittenTwiceAlternatesTheBanksAndKeepsTheAddresses) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> macs = Flash(0x1000 + 8, 72);
    std::vector<uint8_t> update = SwitchNvmImage(Other());
    const std::vector<uint8_t> update_a = Slice(update, 0x10000, 0x4000), update_b = Slice(update, 0x80000, 0x4000);
    const std::vector<uint8_t> bank_a = Flash(0x10000, 0x4000), bank_b = Flash(0x80000, 0x4000);

    static std::vector<UINT32> percents;
    percents.clear();
    auto progress = [](UINT32 p) { percents.push_back(p); };
    EXPECT_EQ(HuxWriteSharedFlashImage(handle, update.data(), 0x100000, progress), 0u);
    EXPECT_EQ(Flash(0x80000, 0x4000), update_b);
    EXPECT_EQ(Flash(0x10000, 0x4000), bank_a);
    EXPECT_EQ(Bytes()[11] & 1, 1);
    EXPECT_EQ(Flash(0x1000 + 8, 72), macs);
    EXPECT_EQ(Flash(0x2000 + 8, 64), Slice(update, 0x2000 + 8, 64));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(percents, (std::vector<UINT32>{0, 20, 40, 60, 80, 100, 100}));

    update = SwitchNvmImage(Other());
    EXPECT_EQ(HuxWriteSharedFlashImage(handle, update.data(), 0x100000, nullptr), 0u);
    EXPECT_EQ(Flash(0x10000, 0x4000), update_a);
    EXPECT_EQ(Flash(0x80000, 0x4000), update_b);
    EXPECT_EQ(Bytes()[11] & 1, 0);
    EXPECT_EQ(Flash(1, 3), (std::vector<uint8_t>{0x01, 0x00, 0x00}));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_NE(update_b, bank_b);
    ExpectLeftClean();
}

TEST_F(SwitchNvmTest, SharedImageFlagsAndAnEmptyBank) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> board = Flash(0x2000, 0x1000);

    // An image whose bank B pointer is empty stops there, after the base
    // configuration, the serial numbers and the board configuration.
    SwitchNvmLayout empty_b = Other();
    empty_b.bank_b = 0;
    std::vector<uint8_t> update = SwitchNvmImage(empty_b);
    static std::vector<UINT32> percents;
    percents.clear();
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, update.data(), 0x100000, 0, [](UINT32 p) { percents.push_back(p); }),
              0xC86A2036u);
    EXPECT_EQ(percents, (std::vector<UINT32>{0, 20, 40, 60}));
    EXPECT_EQ(Flash(0x2000 + 8, 64), Slice(update, 0x2000 + 8, 64));
    EXPECT_EQ(Bytes()[11] & 1, 0);

    // 0x2: the image's addresses; 0x10: the board configuration stays;
    // 0x20: no validation (the image's board checksum is wrong).
    Load(SwitchNvmImage());
    SwitchNvmLayout other = Other();
    other.bad_board_checksum = true;
    update = SwitchNvmImage(other);
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, update.data(), 0x100000, 0x10, nullptr), 0xC86A2010u);
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle, update.data(), 0x100000, 0x2 | 0x10 | 0x20, nullptr), 0u);
    EXPECT_EQ(Flash(0x2000, 0x1000), board);
    EXPECT_EQ(Flash(0x1000 + 8, 72), Slice(update, 0x1000 + 8, 72));
}

TEST_F(SwitchNvmTest, ImagesAreValidatedForUpdate) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    struct Row {
        const char* name;
        void (*change)(SwitchNvmLayout&);
        HUX_STATUS status;
    };
    const Row rows[] = {
        {"good", [](SwitchNvmLayout&) {}, 0},
        {"bank B active", [](SwitchNvmLayout& l) { l.bank_b_active = true; }, 0xC86A2010},
        {"base checksum", [](SwitchNvmLayout& l) { l.bad_base_checksum = true; }, 0xC86A2010},
        {"board checksum", [](SwitchNvmLayout& l) { l.bad_board_checksum = true; }, 0xC86A2010},
        {"serial checksum (not checked)", [](SwitchNvmLayout& l) { l.bad_serial_checksum = true; }, 0},
        {"board size 0", [](SwitchNvmLayout& l) { l.board_size = 0; }, 0xC86A2038},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SwitchNvmLayout layout;
        row.change(layout);
        std::vector<uint8_t> image = SwitchNvmImage(layout);
        EXPECT_EQ(HuxValidateImageForUpdate(handle, 0, image.data(), 0x100000), row.status);
    }
}

TEST_F(SwitchNvmTest, VerificationSkipsTheBytesAnUpdateChanges) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = SwitchNvmImage();
    static std::vector<UINT32> percents;
    percents.clear();
    HUX_FLASH_MODULES failed = HUX_GENERIC_FLASH_IMAGE;
    UINT32 fail = 0;
    // Bytes left out: the base's pointer and active bit and checksum, the
    // MAC addresses, the board checksum; bank B's checksum bytes.
    for (UINT32 at : {1u, 3u, 11u, 126u, 0x1000u + 8, 0x1000u + 123, 0x1000u + 4094, 0x2000u + 5, 0x80000u + 126})
        image[at] ^= 0x5A;
    EXPECT_EQ(HuxVerifyNvm(handle, image.data(), 0x100000, &failed, &fail, [](UINT32 p) { percents.push_back(p); }),
              0u);
    EXPECT_EQ(percents, (std::vector<UINT32>{20, 40, 60, 100}));
    EXPECT_EQ(HuxVerifyNvmModule(handle, image.data(), 0x100000, kBankB, &fail, nullptr), 0u);

    struct Row {
        UINT32 at;
        HUX_FLASH_MODULES module;
        UINT32 offset;
    };
    for (const Row& row : {Row{4, kBase, 4}, Row{0x1000 + 80, kSerial, 80}, Row{0x2000 + 6, kBoard, 6},
                           Row{0x10000 + 126, kBankA, 126}}) {
        SCOPED_TRACE(row.at);
        image[row.at] ^= 0x01;
        EXPECT_EQ(HuxVerifyNvm(handle, image.data(), 0x100000, &failed, &fail, nullptr), 0xC86A2010u);
        EXPECT_EQ(failed, row.module);
        EXPECT_EQ(fail, row.offset);
        image[row.at] ^= 0x01;
    }

    // An image module longer than the flash's fails where the flash's ends.
    SwitchNvmLayout longer;
    longer.bank_a_size = 8;
    image = SwitchNvmImage(longer);
    std::copy(Bytes().begin() + 0x10000, Bytes().begin() + 0x14000, image.begin() + 0x10000);
    EXPECT_EQ(HuxVerifyNvmModule(handle, image.data(), 0x100000, kBankA, &fail, nullptr), 0xC86A2010u);
    EXPECT_EQ(fail, 0x4000u);

    // Bank B active: the whole-NVM verification refuses.
    Bytes()[11] |= 1;
    EXPECT_EQ(HuxVerifyNvm(handle, SwitchNvmImage().data(), 0x100000, &failed, &fail, nullptr), 0xC86A2010u);
}

TEST_F(SwitchNvmTest, TrackingIdVersionAndTheMacAddressByPort) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    UINT32 id = 0;
    EXPECT_EQ(HuxReadIpsomarId(handle, &id), 0u);
    EXPECT_EQ(id, 0x12345678u);
    CHAR version[32] = {};
    EXPECT_EQ(HuxGetEepromVersion(handle, version), 0u);
    EXPECT_STREQ(version, "01.02.3");
    UINT32 offset = 0;
    ASSERT_EQ(handle->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset(&offset), 0u);
    EXPECT_EQ(offset, 84u);

    // Port 3 (the function's VPD) reads its record at 0x1000 + 8 + 24.
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0xA0, 0xC9, 0x10, 0x20, 0x33}));

    // A base whose pointer bytes are not symmetric (03 00 00).
    SwitchNvmLayout moved;
    moved.serial_numbers = 0x30000;
    Load(SwitchNvmImage(moved));
    EXPECT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x00, 0xA0, 0xC9, 0x10, 0x20, 0x33}));

    // A failed read gives 0xDEADBEAF.
    Spi().faults().busy_stuck = true;
    EXPECT_EQ(HuxReadIpsomarId(handle, &id), 0xC86A0004u);
    EXPECT_EQ(id, 0xDEADBEAFu);
    Spi().faults().busy_stuck = false;
}

TEST_F(SwitchNvmTest, ShortUpdatesKeepTheRestOfTheirModule) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> serial = Flash(0x1000, 0x1000);
    UINT8 bytes[16];
    std::memset(bytes, 0x3C, sizeof bytes);
    EXPECT_EQ(HuxUpdateFlashModule(handle, kSerial, bytes, 16), 0u);
    EXPECT_EQ(Flash(0x1000, 16), std::vector<uint8_t>(16, 0x3C));
    EXPECT_EQ(Flash(0x1000 + 16, 4078), Slice(serial, 16, 4078));

    // The base configuration: a short buffer keeps the flash's layout and
    // the bytes it does not reach.
    const std::vector<uint8_t> base = Flash(0, 0x1000);
    UINT8 head[4] = {0x77, 0x00, 0x00, 0x00};
    EXPECT_EQ(HuxUpdateFlashModule(handle, kBase, head, 4), 0u);
    EXPECT_EQ(Bytes()[0], 0x77);
    EXPECT_EQ(Flash(1, 3), Slice(base, 1, 3));
    EXPECT_EQ(Flash(4, 122), Slice(base, 4, 122));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    ExpectLeftClean();
}

TEST_F(SwitchNvmTest, WholeImageWritesKeepTheAddressesAndCheckTheImageFirst) {
    HUX_ADAPTER_HANDLE handle = OpenWithImage();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> before = Bytes();
    const std::vector<uint8_t> macs = Flash(0x1000 + 8, 72), more = Flash(0x1000 + 92, 32);

    // Too large for the flash, or a serial-numbers module past the image
    // end: refused before anything is erased.
    std::vector<uint8_t> big(0x100001, 0x11);
    EXPECT_EQ(HuxWriteFlashImage(handle, big.data(), 0x100001, nullptr), 0xC86A2010u);
    std::vector<uint8_t> cut = SwitchNvmImage(Other());
    EXPECT_EQ(HuxWriteFlashImage(handle, cut.data(), 0x1800, nullptr), 0xC86A2010u);
    EXPECT_EQ(Bytes(), before);

    // An image up to bank A's end: the whole flash erased, the image
    // written with the flash's addresses, the checksums summed again.
    SwitchNvmLayout layout = Other();
    layout.image_size = 0x14000;
    std::vector<uint8_t> image = SwitchNvmImage(layout);
    EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), 0x14000, nullptr), 0u);
    EXPECT_EQ(Flash(0x1000 + 8, 72), macs);
    EXPECT_EQ(Flash(0x1000 + 92, 32), more);
    EXPECT_EQ(Flash(0x10000, 0x4000), Slice(image, 0x10000, 0x4000));
    EXPECT_EQ(Bytes()[0x80000], 0xFF);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    ExpectLeftClean();

    // An erase that fails is the answer.
    Spi().flash()->set_busy_forever(true);
    Spi().record = false;
    EXPECT_EQ(HuxWriteFlashImageEx(handle, image.data(), 0x14000, 0x2, nullptr), 0xC86A2051u);
}

} // namespace nvm_test
