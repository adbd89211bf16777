// Hardware module 7's flash modules through the firmware: sizes and
// places, reads in pieces, updates that erase and rewrite the whole
// module, their failures, modules out of combined images, verification and
// the admin-queue readers.
#include "module7_fixture.h"

namespace module7_test {
namespace {

constexpr HUX_FLASH_MODULES kModuleShadowRam = HUX_FLASH_MODULE_SHADOW_RAM;
constexpr HUX_FLASH_MODULES kModuleOptionRom = HUX_FLASH_MODULE_OPTION_ROM;
constexpr HUX_FLASH_MODULES kModuleNvm = HUX_FLASH_MODULE_NVM;

TEST_F(Module7Test, FlashModulesSizesPlacesAndReads) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0, offset = 0;
    struct Place {
        HUX_FLASH_MODULES module;
        UINT32 size, offset;
    };
    for (const Place& p : {Place{kModuleShadowRam, 0x10000, 0}, Place{kModuleOptionRom, 0x10000, 0x20000},
                           Place{kModuleNvm, 0x4000, 0x40000}}) {
        SCOPED_TRACE(static_cast<int>(p.module));
        EXPECT_TRUE(HuxIsFlashModuleSupported(handle, p.module));
        ASSERT_EQ(HuxGetFlashModuleSize(handle, p.module, &size), 0u);
        EXPECT_EQ(size, p.size);
        offset = 0xDEAD;
        ASSERT_EQ(HuxGetFlashModuleOffset(handle, p.module, &offset), 0u);
        EXPECT_EQ(offset, p.offset);
    }
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, static_cast<HUX_FLASH_MODULES>(3)));
    UINT8 pointer = 0;
    ASSERT_EQ(HuxGetFlashModulePointerOffset(handle, kModuleOptionRom, &pointer), 0u);
    EXPECT_EQ(pointer, 68u);

    // 0x2000 bytes at 0x1800 of the NVM module: 0x800 to the sector's end,
    // a whole sector, then 0x800 with the last-command flag.
    std::vector<UINT8> buffer(0x2000);
    const size_t from = board->sent().size();
    ASSERT_EQ(HuxReadFlashModule(handle, kModuleNvm, 0x1800, buffer.data(), 0x2000), 0u);
    std::vector<std::tuple<uint8_t, uint32_t, uint32_t, bool>> reads;
    for (size_t i = from; i < board->sent().size(); ++i) {
        const sim::AdminCommand& c = board->sent()[i];
        if (c.opcode() == 0x0701 && c.param8(1) == 66) // the size word is read first
            reads.emplace_back(c.param8(1), c.param32(4), c.param16(2), (c.param8(0) & 1) != 0);
    }
    using Read = std::tuple<uint8_t, uint32_t, uint32_t, bool>;
    EXPECT_EQ(reads,
              (std::vector<Read>{{66, 0x1800, 0x800, false}, {66, 0x2000, 0x1000, false}, {66, 0x3000, 0x800, true}}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), board->flash_bytes().begin() + 0x41800));
    // At or beyond the size nothing is read; past the end is refused.
    EXPECT_EQ(HuxReadFlashModule(handle, kModuleNvm, 0x4000, buffer.data(), 16), 0u);
    EXPECT_EQ(HuxReadFlashModule(handle, kModuleNvm, 0x3000, buffer.data(), 0x1001), 1u);
    // The shadow RAM's module reads the active bank.
    ASSERT_EQ(HuxReadFlashModule(handle, kModuleShadowRam, 0, buffer.data(), 64), 0u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 64, board->flash_bytes().begin()));

    // The admin-queue readers, refused while read ownership is held.
    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 42, &word), 0u);
    EXPECT_EQ(word, 0xFAFA);
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadFlash8(handle, 0x20001, &byte), 0u);
    EXPECT_EQ(byte, board->flash_bytes()[0x20001]);
    ASSERT_EQ(HuxAcquireFlashOwnership(handle, FALSE), 0u);
    EXPECT_EQ(HuxReadFlash16(handle, 42, &word), 0xC86A2052u);
    ASSERT_EQ(HuxReleaseFlashOwnership(handle), 0u);
    EXPECT_EQ(HuxReadFlash16(handle, 0x200000, &word), 0xC86A2052u); // beyond the flash
}

TEST_F(Module7Test, FlashModuleUpdates) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> before = board->flash_bytes();
    // 0x20 bytes at 0x100 of the 0x4000-byte NVM module: the whole module
    // erased and rewritten.
    std::vector<UINT8> bytes(0x20, 0x3C);
    ASSERT_EQ(handle->NdiFunctions.HuxFuncUpdateFlashModule(handle, kModuleNvm, 0x100, bytes.data(), 0x20), 0u);
    using Access = sim::NewestFirmware::Access;
    EXPECT_EQ(board->firmware().erases(), (std::vector<Access>{{66, 0x40000, 0x4000}}));
    EXPECT_EQ(board->firmware().updates(),
              (std::vector<Access>{
                  {66, 0x40000, 0x1000}, {66, 0x41000, 0x1000}, {66, 0x42000, 0x1000}, {66, 0x43000, 0x1000}}));
    std::vector<uint8_t> expected = before;
    std::fill_n(expected.begin() + 0x40100, 0x20, 0x3C);
    EXPECT_EQ(board->flash_bytes(), expected);
    // The NVM module's closing event was taken too.
    UINT32 pending = 0;
    oxar_aq_desc desc{};
    EXPECT_EQ(HuxReceiveAdminQCmd(handle, reinterpret_cast<UINT8*>(&desc), 32, nullptr, 0, &pending), 0xC86A2023u);
    // Beyond the module.
    EXPECT_EQ(handle->NdiFunctions.HuxFuncUpdateFlashModule(handle, kModuleNvm, 0x3FF0, bytes.data(), 0x20),
              0xC86A2010u);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncUpdateFlashModule(handle, kModuleShadowRam, 0, bytes.data(), 0x20), 1u);

    // The option ROM from its start; an erase whose event reports an
    // error fails the update with the module's number.
    std::vector<UINT8> rom(0x10000, 0xA7);
    ASSERT_EQ(HuxUpdateFlashModule(handle, kModuleOptionRom, rom.data(), 0x10000), 0u);
    EXPECT_TRUE(std::all_of(board->flash_bytes().begin() + 0x20000, board->flash_bytes().begin() + 0x30000,
                            [](uint8_t b) { return b == 0xA7; }));
    board->firmware().set_erase_event_retval(5);
    EXPECT_EQ(HuxUpdateFlashModule(handle, kModuleOptionRom, rom.data(), 0x10000), 0xC86A2F07u);
    board->firmware().set_erase_event_retval(0);
    // An update whose completion event never comes: the wait ends after
    // its 200 s.
    board->firmware().fault(0x0703).no_event = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(HuxUpdateFlashModule(handle, kModuleOptionRom, rom.data(), 0x1000), 0xC86A2F07u);
    EXPECT_GE(host.now_ns() - start, 200'000'000'000ull);
    EXPECT_LT(host.now_ns() - start, 210'000'000'000ull);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

TEST_F(Module7Test, ModulesOutOfCombinedImagesAndVerification) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    auto put = [](std::vector<UINT8>& image, size_t at, UINT16 word) {
        image[at] = static_cast<UINT8>(word);
        image[at + 1] = static_cast<UINT8>(word >> 8);
    };
    UINT8* start = nullptr;
    UINT32 size = 0;
    struct Case {
        const char* name;
        size_t image_bytes;
        UINT8 first_bank, second_bank;
        UINT16 pointer; // option-ROM pointer word of the bank used
        HUX_STATUS expected;
        size_t offset; // from the image start
    };
    const Case cases[] = {
        {"first bank, sectors", 0x50000, 0x41, 0xFF, 0x8003, 0, 0x3000},
        {"second bank, words", 0x50000, 0x85, 0x41, 0x0100, 0, 0x200},
        {"no valid bank", 0x50000, 0x85, 0xC0, 0x8003, 0xC86A2010u, 0},
        {"no module", 0x50000, 0x41, 0xFF, 0xFFFF, 0xC86A200Fu, 0},
        {"second bank beyond a short image", 0x8000, 0x85, 0x41, 0x8003, 0xC86A2010u, 0},
        {"module past the image's end", 0x10000, 0x41, 0xFF, 0x8001, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT8> image(c.image_bytes, 0);
        image[0] = c.first_bank;
        if (c.image_bytes > 0x10000)
            image[0x10000] = c.second_bank;
        const size_t bank = c.first_bank == 0x41 || c.image_bytes <= 0x10000 ? 0 : 0x10000;
        put(image, bank + 2 * 68, c.pointer);
        start = nullptr;
        EXPECT_EQ(HuxGetModuleFromComboImage(handle, kModuleOptionRom, image.data(), static_cast<UINT32>(image.size()),
                                             &start, &size),
                  c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(start, image.data() + c.offset);
            EXPECT_EQ(size, 0x10000u);
        }
    }

    // The flash's own contents verify; a changed option-ROM byte does not.
    std::vector<UINT8> image = board->flash_bytes();
    HUX_FLASH_MODULES failed = kModuleShadowRam;
    UINT32 failed_offset = 0;
    EXPECT_EQ(HuxVerifyNvm(handle, image.data(), static_cast<UINT32>(image.size()), &failed, &failed_offset, nullptr),
              0u);
    image[0x20010] ^= 0xFF;
    EXPECT_NE(HuxVerifyNvm(handle, image.data(), static_cast<UINT32>(image.size()), &failed, &failed_offset, nullptr),
              0u);
    EXPECT_EQ(failed, kModuleOptionRom);
}

} // namespace
} // namespace module7_test
