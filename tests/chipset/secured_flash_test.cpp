// The on-die-NVM controller's secured flash through module 0: the flash set
// of each programming mode, flash modules and their sizes and offsets,
// module reads and updates, combo images, the firmware-image update with
// the firmware's authentication (accepted, rejected, unanswered), the
// protected regions, verification with its skips, the whole-flash erase
// and its fall-backs, and flash ownership.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

constexpr HUX_FLASH_MODULES kShadow = HUX_FLASH_MODULE_SHADOW_RAM;
constexpr HUX_FLASH_MODULES kRom = HUX_FLASH_MODULE_OPTION_ROM;
constexpr HUX_FLASH_MODULES kFirmware = HUX_FLASH_MODULE_EMP_IMAGE;
constexpr HUX_FLASH_MODULES kFreeArea = HUX_FLASH_MODULE_FREE_AREA_1;

// Stores a 16-bit word low byte first at twice its word number, so word 0x12 with 0x4000 puts 0x00
// in byte 0x24 and 0x40 in byte 0x25. There is no bounds check: the image must already reach past
// byte 2 * word + 1.
void PutWord(std::vector<UINT8>& image, UINT32 word, UINT16 value) {
    image[2 * word] = static_cast<UINT8>(value);
    image[2 * word + 1] = static_cast<UINT8>(value >> 8);
}

// Holds one simulated on-die board and the adapter opened on it. Tests compare what the library
// returns with the simulated flash and shadow RAM, which the accessors expose by reference, so a
// test can also change the device behind the library's back.
class SecuredFlashTest : public MachineTest {
  protected:
    // The board is added before the driver starts, and the adapter is opened last on the board's
    // first function. `extra` overrides the board's configuration, for example to make it
    // protected. The result can be null, so callers assert on it before going on.
    HUX_ADAPTER_HANDLE OpenOnDie(nlohmann::json extra = nlohmann::json::object()) {
        board = &AddOnDie(2, extra);
        StartWithDriver();
        handle = OpenOrFail(board->functions().front());
        return handle;
    }
    // This and the two accessors below dereference `board`, so they may be called only after
    // OpenOnDie() has set it.
    sim::OnDieNvm& nvm() { return *board->parts.board->ondie().nvm(); }
    std::vector<uint8_t>& flash() { return board->parts.flash->bytes(); }
    // Indexed by 16-bit word, while flash() is indexed by byte: shadow()[0x10] corresponds to
    // bytes 0x20 and 0x21.
    std::vector<uint16_t>& shadow() { return board->parts.board->nvm(); }

    // A combo image as the flash lays it out: a valid shadow-RAM bank 0 with
    // the firmware at 0x3000 and the free area at 0x10000 (64 KiB), and a
    // firmware of 64 KiB whose first dword is `first`.
    std::vector<UINT8> Combo(UINT32 first) {
        // 0x13000 is exactly the firmware's start 0x3000 plus its 0x10000 bytes, so an image one
        // byte shorter no longer holds the firmware. The 0xFF fill leaves bank 1 at byte 0x1000
        // without a valid signature.
        std::vector<UINT8> image(0x13000, 0xFF);
        // Bank 0 is 2048 words, or 4096 bytes, taken from the board's current shadow RAM. Changes
        // a test makes to shadow() before calling Combo() therefore end up in the image.
        for (UINT32 w = 0; w < 2048; ++w)
            PutWord(image, w, shadow()[w]);
        // The word that marks a bank as valid. With 0xFFFF here instead, the offset lookup from a
        // buffer passes over bank 0.
        PutWord(image, 0x12, 0x4000);
        // Bit 15 makes the low bits a count of 4 KiB units: 0x8003 is 3 * 0x1000 = 0x3000. The
        // free-area pointer 0x8010 below likewise gives 0x10000.
        PutWord(image, 0x10, 0x8003);
        PutWord(image, 0x40, 0x8010);
        // A size in 4 KiB units, 0x10 * 0x1000 = 0x10000. The firmware module's size is also read
        // from this word, so a zero here makes that size query fail.
        PutWord(image, 0x41, 0x0010);
        // The first dword, low byte first, is what the tests vary to have the simulated firmware
        // accept or reject the image.
        for (UINT32 i = 0; i < 4; ++i)
            image[0x3000 + i] = static_cast<UINT8>(first >> (8 * i));
        // Starts at 4 to keep the first dword. The pattern makes written data distinguishable from
        // erased flash where tests look: byte 0x3004 holds 4 * 7 = 0x1C, not 0xFF.
        for (UINT32 i = 4; i < 0x10000; ++i)
            image[0x3000 + i] = static_cast<UINT8>(i * 7);
        // Word 0x1829, byte 0x3052, lies inside the pattern just written, so this must come after
        // the fill loop.
        PutWord(image, 0x3000 / 2 + 41, 0); // no mDNS area
        return image;
    }

    // Both stay null until OpenOnDie() runs. The flash-set test leaves them null and reaches its
    // boards through `machine` instead.
    sim::OnDieMachineBoard* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

// ---- the flash set ----------------------------------------------------------------------------------

TEST_F(SecuredFlashTest, TheFlashSetOfEachProgrammingMode) {
    // Six boards side by side, added in the order of the rows below, because the loop pairs board
    // and row by position. A new board needs its row at the same place.
    AddOnDie(2, {{"name", "blank"}, {"firmware_valid", false}});
    AddOnDie(3, {{"name", "protected"}, {"protected", true}});
    AddOnDie(4, {{"name", "no-flash"}, {"flash", false}});
    AddOnDie(5, {{"name", "1531"}, {"device_id", "1531"}, {"firmware_valid", false}});
    AddOnDie(6, {{"name", "1532"}, {"device_id", "1532"}});
    AddOnDie(7, {{"name", "valid firmware"}});
    StartWithDriver();
    // The expected function-table entries. A null means the entry must be null, except for
    // `write_region`, where it means that no particular function is expected.
    struct Row {
        const char* name;
        HUX_FLASH_MODE mode;
        void* read8;
        void* erase_image;
        void* write_image;
        void* write_region;
        void* verify;
        void* module_read;
        void* shared;
        void* ownership;
        void* combo;
    };
    // Casts function pointers of different signatures to one type, so that they fit in the rows
    // and can be compared with null or with each other.
    auto p = [](auto f) { return reinterpret_cast<void*>(f); };
    const Row rows[] = {
        {"blank", HUX_BLANK_FLASH_MODE, p(HuxFlswReadFlash8), p(_HuxJornakEraseFlashImage),
         p(_HuxJornakWriteFlashImage), nullptr, p(_HuxVerifyFlash), p(_HuxJornakReadFlashModule),
         p(_HuxJornakWriteSharedFlashImageEx), p(_HuxJornakAcquireFlashOwnership),
         p(_HuxJornakGetModuleFromComboImage)},
        {"protected", HUX_PROTECTED_FLASH_MODE, p(HuxFlswReadFlash8), nullptr, nullptr,
         p(_HuxJornakWriteFlashRegionWithProtectionCheck), p(_HuxVerifyFlashJornak), p(_HuxJornakReadFlashModule),
         p(_HuxJornakWriteSharedFlashImageEx), p(_HuxJornakAcquireFlashOwnership),
         p(_HuxJornakGetModuleFromComboImage)},
        {"no-flash", HUX_NO_FLASH_DETECTED, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         p(_HuxJornakAcquireFlashOwnership), p(_HuxJornakGetModuleFromComboImage)},
        {"1531", HUX_BLANK_FLASH_MODE, p(HuxFlswReadFlash8), p(_HuxJornakEraseFlashImage), p(_HuxJornakWriteFlashImage),
         nullptr, nullptr, nullptr, p(_HuxJornakWriteFlashImageEx), p(_HuxJornakAcquireFlashOwnership),
         p(_HuxJornakGetModuleFromComboImage)},
        {"1532", HUX_NO_FLASH_DETECTED, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         p(_HuxJornakGetModuleFromComboImage)},
        {"valid firmware", HUX_UNPROTECTED_FLASH_MODE, p(HuxFlswReadFlash8), p(_HuxJornakEraseFlashImage),
         p(_HuxJornakWriteFlashImage), nullptr, p(_HuxVerifyFlash), p(_HuxJornakReadFlashModule),
         p(_HuxJornakWriteSharedFlashImageEx), p(_HuxJornakAcquireFlashOwnership),
         p(_HuxJornakGetModuleFromComboImage)},
    };
    size_t i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HUX_ADAPTER_HANDLE h = OpenOrFail(machine->boards()[i++]->functions().front());
        ASSERT_NE(h, nullptr);
        const HUX_NDI_FUNCTION_TABLE& t = h->NdiFunctions;
        EXPECT_EQ(HuxGetFlashProgrammingMode(h), row.mode);
        EXPECT_EQ(p(t.HuxFuncReadFlash8), row.read8);
        EXPECT_EQ(p(t.HuxFuncEraseFlashImage), row.erase_image);
        EXPECT_EQ(p(t.HuxFuncWriteFlashImage), row.write_image);
        // Where no specific region write is named but the flash can be read, the entry must still
        // be set. Rows without a flash read, such as "no-flash", leave it unchecked.
        if (row.write_region != nullptr) {
            EXPECT_EQ(p(t.HuxFuncWriteFlashRegion), row.write_region);
        } else if (row.read8 != nullptr) {
            EXPECT_NE(t.HuxFuncWriteFlashRegion, nullptr) << "the engine's region write";
        }
        EXPECT_EQ(p(t.HuxFuncVerifyFlash), row.verify);
        EXPECT_EQ(p(t.HuxFuncReadFlashModule), row.module_read);
        EXPECT_EQ(p(t.HuxFuncWriteSharedFlashImageEx), row.shared);
        EXPECT_EQ(p(t.HuxFuncAcquireFlashOwnership), row.ownership);
        EXPECT_EQ(p(t.HuxFuncGetModuleFromComboImage), row.combo);
        EXPECT_EQ(t.HuxFuncGetFlashVerifyStartOffset, _HuxOmbrelGetFlashVerifyStartOffset);
        // Boards without a flash read have no size to compare, so the sizes are checked just for
        // the rows that have one.
        if (row.read8 != nullptr) {
            EXPECT_EQ(h->FlashInfo.UsableFlashSize, h->FlashInfo.ActualFlashSize);
            EXPECT_EQ(h->FlashInfo.UsableFlashSize, 0x200000u);
        }
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

// ---- modules --------------------------------------------------------------------------------------

TEST_F(SecuredFlashTest, ModulesSizesAndOffsets) {
    ASSERT_NE(OpenOnDie(), nullptr);
    UINT32 value = 0;
    EXPECT_TRUE(HuxIsFlashModuleSupported(handle, kRom)) << "2 MiB";
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, HUX_FLASH_MODULE_PHY_ANALOG));
    ASSERT_EQ(HuxGetFlashModuleSize(handle, kShadow, &value), 0u);
    EXPECT_EQ(value, 4096u);
    ASSERT_EQ(HuxGetFlashModuleSize(handle, kRom, &value), 0u);
    // The option ROM has no size word of its own here: 0x3000 - 0x2000 = 0x1000, so its size
    // depends on the firmware pointer.
    EXPECT_EQ(value, 0x1000u) << "from 8192 to the firmware at 0x3000";
    ASSERT_EQ(HuxGetFlashModuleSize(handle, kFirmware, &value), 0u);
    EXPECT_EQ(value, 0x10000u);
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, kFirmware, &value), 0u);
    EXPECT_EQ(value, 0x3000u) << "pointer 0x8003";
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, kShadow, &value), 0u);
    EXPECT_EQ(value, 0u);
    UINT8 pointer = 0;
    ASSERT_EQ(HuxGetFlashModulePointerOffset(handle, kFreeArea, &pointer), 0u);
    // 64 is 0x40, the word number of the free-area pointer, not a byte offset.
    EXPECT_EQ(pointer, 64);
    shadow()[0x10] = 0x0400;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, kFirmware, &value), 0u);
    EXPECT_EQ(value, 0x400u) << "without bit 15 the value itself";
    // 0xFFFF is taken as no pointer, even though its bit 15 is set. The option ROM's size fails
    // along with the firmware's offset, since it is measured up to the firmware.
    shadow()[0x10] = 0xFFFF;
    EXPECT_EQ(HuxGetFlashModuleOffset(handle, kFirmware, &value), 0xC86A2038u);
    EXPECT_EQ(HuxGetFlashModuleSize(handle, kRom, &value), 0xC86A2038u);
    // The pointer is put back first, so that the next failure comes from the zero size word alone.
    shadow()[0x10] = 0x8003;
    shadow()[0x41] = 0;
    EXPECT_EQ(HuxGetFlashModuleSize(handle, kFirmware, &value), 0xC86A2038u);
    shadow()[0x41] = 0x10;
    // Exactly 1 MiB holds no option ROM; 1 MiB and 4 KiB holds it at 8192.
    handle->FlashInfo.UsableFlashSize = 0x100000;
    EXPECT_FALSE(HuxIsFlashModuleSupported(handle, kRom));
    EXPECT_EQ(_HuxJornakGetFlashModuleOffset(handle, kRom, &value), 1u);
    handle->FlashInfo.UsableFlashSize = 0x101000;
    ASSERT_EQ(HuxGetFlashModuleOffset(handle, kRom, &value), 0u);
    EXPECT_EQ(value, 8192u);
    handle->FlashInfo.UsableFlashSize = 0x200000;

    // From a buffer.
    std::vector<UINT8> image = Combo(0);
    ASSERT_EQ(HuxGetFlashModuleSizeFromBuffer(handle, kFirmware, image.data(), image.size(), &value), 0u);
    EXPECT_EQ(value, 0x10000u);
    // Word 0x41 sits at bytes 0x82 and 0x83, past the 0x80 bytes the call is told about.
    EXPECT_EQ(HuxGetFlashModuleSizeFromBuffer(handle, kFirmware, image.data(), 0x80, &value), 0xC86A2010u)
        << "word 0x41 is outside";
    ASSERT_EQ(_HuxJornakGetFlashModuleOffsetFromBuffer(handle, kShadow, image.data(), image.size(), &value), 0u);
    EXPECT_EQ(value, 0u);
    // Bank 0 loses its signature, and bank 1 is still 0xFF from the fill, so neither bank is valid
    // and the lookup fails.
    PutWord(image, 0x12, 0xFFFF);
    EXPECT_EQ(_HuxJornakGetFlashModuleOffsetFromBuffer(handle, kShadow, image.data(), image.size(), &value),
              0xC86A2010u);
    // Bank 1 starts at word 0x800, so its signature is word 0x812, byte 0x1024. With it set, the
    // shadow RAM is found at 4096, the start of bank 1.
    PutWord(image, 0x800 + 0x12, 0x4000);
    ASSERT_EQ(_HuxJornakGetFlashModuleOffsetFromBuffer(handle, kShadow, image.data(), image.size(), &value), 0u);
    EXPECT_EQ(value, 4096u);
    PutWord(image, 0x40, 0);
    EXPECT_EQ(_HuxJornakGetFlashModuleOffsetFromBuffer(handle, kFreeArea, image.data(), image.size(), &value),
              0xC86A2036u);
}

// The returned module points into the caller's image and is not a copy, so it is usable only as
// long as the image buffer is.
TEST_F(SecuredFlashTest, ComboImagesGiveTheirModules) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT8> image = Combo(0x12345678);
    UINT8* module = nullptr;
    UINT32 size = 0;
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, kFirmware, image.data(), image.size(), &module, &size), 0u);
    EXPECT_EQ(module, image.data() + 0x3000);
    EXPECT_EQ(size, 0x10000u);
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, kShadow, image.data(), image.size(), &module, &size), 0u);
    EXPECT_EQ(module, image.data());
    EXPECT_EQ(size, 4096u);
    ASSERT_EQ(HuxGetModuleFromComboImage(handle, kRom, image.data(), image.size(), &module, &size), 0u);
    EXPECT_EQ(module, image.data() + 8192);
    // The shadow RAM's two banks take 2 * 4096 = 8192 bytes, so 8191 is one byte short even though
    // bank 0 itself would fit.
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kShadow, image.data(), 8191, &module, &size), 0xC86A2010u)
        << "too small";
    // One byte short of 0x3000 + 0x10000. The size is set to 0 on this failure, so the value from
    // the successful call before does not survive.
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kFirmware, image.data(), 0x12FFF, &module, &size), 0xC86A2010u);
    EXPECT_EQ(size, 0u);
    PutWord(image, 0x10, 0x8002);
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kRom, image.data(), image.size(), &module, &size), 0xC86A2036u)
        << "the firmware right at 8192 leaves no option ROM";
    // A null image gives 1, a different result from the 0xC86A2010 for an image that is too small.
    EXPECT_EQ(HuxGetModuleFromComboImage(handle, kShadow, nullptr, 0, &module, &size), 1u);
}

TEST_F(SecuredFlashTest, ModuleReadsAndAnUpdateAtAnOffset) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT8> buffer(16);
    ASSERT_EQ(HuxReadFlashModule(handle, kShadow, 0, buffer.data(), buffer.size()), 0u);
    for (UINT32 i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], flash()[i]) << i;
    // A read that runs past the module is cut to it.
    std::vector<UINT8> tail(64, 0);
    // Six bytes, 4090 to 4095, remain in the module and land in tail[0] to tail[5]. The buffer
    // began as zeros, so the 0xFF in tail[6] shows that the byte past the module was filled, not
    // left alone.
    ASSERT_EQ(HuxReadFlashModule(handle, kShadow, 4090, tail.data(), tail.size()), 0u);
    EXPECT_EQ(tail[5], flash()[4095]);
    EXPECT_EQ(tail[6], 0xFF);
    EXPECT_EQ(HuxReadFlashModule(handle, kShadow, 4096, tail.data(), tail.size()), 1u);
    // The update at an offset writes the whole merged module, the new data
    // at the offset included.
    const std::vector<uint8_t> before(flash().begin(), flash().begin() + 4096);
    std::vector<UINT8> data(0x200, 0x5A);
    ASSERT_EQ(_HuxJornakUpdateFlashModule(handle, kShadow, 0x100, data.data(), data.size()), 0u);
    // The 0x200 new bytes cover 0x100 to 0x2FF. All other bytes of the module must keep their old
    // value, which is why it was copied before the update.
    for (UINT32 i = 0; i < 4096; ++i)
        ASSERT_EQ(flash()[i], i >= 0x100 && i < 0x300 ? 0x5A : before[i]) << i;
    EXPECT_EQ(_HuxJornakUpdateFlashModule(handle, kShadow, 0x200, data.data(), data.size()), 1u)
        << "an offset at the buffer's size";
    const std::vector<uint8_t> kept(flash().begin(), flash().begin() + 4096);
    // 0x80000000 + 0x80000010 is 0x100000010, which wraps to 0x10 in 32 bits and would pass a
    // plain check of the end against the module's size. The buffer holds just 0x200 bytes, so the
    // call has to fail before reading it.
    EXPECT_EQ(_HuxJornakUpdateFlashModule(handle, kShadow, 0x80000000u, data.data(), 0x80000010u), 1u)
        << "an offset and size whose end wraps 32 bits: nothing of the buffer is read";
    EXPECT_EQ(std::vector<uint8_t>(flash().begin(), flash().begin() + 4096), kept);
    EXPECT_EQ(_HuxJornakUpdateFlashModule(handle, HUX_FLASH_MODULE_PHY_ANALOG, 0, data.data(), 1), 1u);
}

// ---- the firmware-image update -----------------------------------------------------------------------------

TEST_F(SecuredFlashTest, AFirmwareImageTheFirmwareAcceptsMovesTheFreeArea) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT8> image = Combo(nvm().config().accepted_first_dword);
    std::vector<UINT32> progress;
    // A lambda without captures converts to a plain function pointer, and a static can be used
    // without capturing it. It is set again on the next line because `progress` is a local that
    // lives for one run of the test.
    static std::vector<UINT32>* g_progress = nullptr;
    g_progress = &progress;
    auto callback = [](UINT32 percent) { g_progress->push_back(percent); };
    // The option ROM is left alone (flag 4).
    ASSERT_EQ(_HuxJornakWriteProtectedFlashImageEx(handle, image.data(), image.size(), 0x6, callback), 0u);
    EXPECT_EQ(nvm().counters().authentications, 1u);
    // Staged behind the running image (which sat at 0x3000, as the new one
    // does), and now the firmware.
    EXPECT_EQ(shadow()[0x10], 0x8013);
    EXPECT_EQ(flash()[0x13000 + 4], image[0x3004]);
    // The old image's place is the free area now.
    EXPECT_EQ(shadow()[0x40], 0x8003);
    EXPECT_EQ(shadow()[0x41], 0x0010);
    EXPECT_EQ(progress, (std::vector<UINT32>{0, 30, 70}));
}

// Three ways for the update to fail, each with its own result: 0xC86A2039 for a rejected image,
// 0xC86A203A when the earlier NVM dump is not done, and 0xC86A203B when the authentication does
// not finish.
TEST_F(SecuredFlashTest, AFirmwareImageRejectedOrUnanswered) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT8> image = Combo(0xBAD0BAD0);
    EXPECT_EQ(_HuxJornakWriteProtectedFlashImageEx(handle, image.data(), image.size(), 0x6, nullptr), 0xC86A2039u);
    EXPECT_EQ(shadow()[0x10], 0x8003) << "the running image stays";
    UINT32 size = 0x10000;
    // The last NVM dump did not complete: nothing is written.
    nvm().config().dump_done = false;
    std::vector<UINT8> fresh = Combo(nvm().config().accepted_first_dword);
    board->parts.flash->bytes()[0x13000] = 0x00;
    // Makes the free area start at 0x20 * 0x1000 = 0x20000, the address the module writes below
    // are aimed at.
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x40, 0x8020), 0u);
    const uint64_t authentications = nvm().counters().authentications;
    EXPECT_EQ(_HuxJornakWriteFlashModule(handle, kFirmware, 0x20000, fresh.data() + 0x3000, &size), 0xC86A203Au);
    // An unchanged count shows that the write was refused before an authentication was even
    // started.
    EXPECT_EQ(nvm().counters().authentications, authentications);
    // Without this the next call would stop at the dump check again and never reach the
    // authentication.
    nvm().config().dump_done = true;
    // An authentication that never ends.
    nvm().faults().firmware_silent = true;
    const UINT64 start = host.now_ns();
    EXPECT_EQ(_HuxJornakWriteFlashModule(handle, kFirmware, 0x20000, fresh.data() + 0x3000, &size), 0xC86A203Bu);
    // The library has to wait at least five seconds on the host's clock before it gives up.
    EXPECT_GE(host.now_ns() - start, 5'000'000'000u);
}

// A failed earlier update gives the same 0xC86A203A as an unfinished dump. The target's 64 KiB are
// compared as well, since the result alone would not show that the flash was left untouched.
TEST_F(SecuredFlashTest, PreviousUpdateThatFailedStopsTheFirmwareWrite) {
    ASSERT_NE(OpenOnDie(), nullptr);
    nvm().set_last_update(false, false);
    std::vector<UINT8> image = Combo(0);
    UINT32 size = 0x10000;
    const std::vector<uint8_t> before(flash().begin() + 0x20000, flash().begin() + 0x30000);
    EXPECT_EQ(_HuxJornakWriteFlashModule(handle, kFirmware, 0x20000, image.data() + 0x3000, &size), 0xC86A203Au);
    EXPECT_EQ(nvm().counters().authentications, 0u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), flash().begin() + 0x20000)) << "nothing written";
}

// ---- protected regions ---------------------------------------------------------------------------------

TEST_F(SecuredFlashTest, ProtectedModeRefusesTheLowSectorsAndTheRunningFirmware) {
    ASSERT_NE(OpenOnDie({{"protected", true}}), nullptr);
    std::vector<UINT8> data(0x100, 0x00);
    // 8191 is the last byte of the protected first 8 KiB. The write below starts there and runs on
    // past 8192, and is refused as a whole.
    EXPECT_TRUE(_HuxJornakIsFlashRegionProtected(handle, 8191, 1));
    EXPECT_EQ(HuxWriteFlashRegion(handle, data.data(), data.size(), 8191, nullptr), 0xC86A2035u);
    EXPECT_EQ(HuxWriteFlashRegion(handle, data.data(), data.size(), 0x4000, nullptr), 0xC86A2035u)
        << "inside the running firmware";
    // 0x13000 is the first byte after the running firmware, which covers 0x3000 to 0x12FFF.
    EXPECT_FALSE(_HuxJornakIsFlashRegionProtected(handle, 0x13000, 0x100));
    ASSERT_EQ(HuxWriteFlashRegion(handle, data.data(), data.size(), 0x13000, nullptr), 0u);
    EXPECT_EQ(flash()[0x13000], 0x00);
    // The controller itself refuses the engine's writes there.
    const uint64_t refusals = nvm().counters().protected_refusals;
    // A single-byte write does not go through the library's region check, so here the refusal has
    // to come from the controller, whose counter goes up by one.
    EXPECT_NE(HuxWriteFlash8(handle, 0x100, 0x00), 0u);
    EXPECT_EQ(nvm().counters().protected_refusals, refusals + 1);
    EXPECT_EQ(flash()[0x100], board->parts.flash->bytes()[0x100]);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0xC86A0003u) << "no whole-flash erase in protected mode";
}

// ---- verification ----------------------------------------------------------------------------------------

TEST_F(SecuredFlashTest, VerificationSkipsTheAdapterOwnWordsAndChecksTheImage) {
    ASSERT_NE(OpenOnDie({{"protected", true}}), nullptr);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncVerifyFlash, _HuxVerifyFlashJornak);
    // The pointer counts words, so 0x0200 is byte 0x400. The alternate address follows the same
    // rule: 0x0100 is byte 0x200.
    shadow()[0x2F] = 0x0200; // a 1 KiB area at byte 0x400
    shadow()[0x37] = 0x0100; // an alternate address at byte 0x200
    // The same two pointers are written to the flash, low byte first, so that shadow RAM and flash
    // agree. This must precede the copy into `image`, which starts out identical to the flash.
    flash()[2 * 0x2F] = 0x00;
    flash()[2 * 0x2F + 1] = 0x02;
    flash()[2 * 0x37] = 0x00;
    flash()[2 * 0x37 + 1] = 0x01;
    std::vector<UINT8> image(flash().begin(), flash().begin() + 0x13000);
    UINT32 fail = 0;
    ASSERT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 0u);
    // Differences in the MAC words, the 1 KiB area and the alternate address
    // are not differences.
    image[0] ^= 0xFF;
    // The last byte of the skipped area, 0x7FF. Byte 0x800, changed further down, is the first one
    // after it and must count as a difference.
    image[0x400 + 1023] ^= 0xFF;
    // The sixth and last byte of the alternate MAC address at 0x200.
    image[0x205] ^= 0xFF;
    ASSERT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 0u);
    image[0x800] ^= 0xFF;
    // A shadow-RAM difference gives 0xC86A2052, while one in the option ROM or the firmware gives
    // 1. In these three cases `fail` is the byte offset in the image.
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 0xC86A2052u);
    EXPECT_EQ(fail, 0x800u);
    // A second XOR with 0xFF restores the byte. Each difference is undone before the next, because
    // the check reports the first one it meets.
    image[0x800] ^= 0xFF;
    image[0x2100] ^= 0xFF; // the option ROM
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 1u);
    EXPECT_EQ(fail, 0x2100u);
    image[0x2100] ^= 0xFF;
    image[0x3010] ^= 0xFF; // the firmware
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 1u);
    EXPECT_EQ(fail, 0x3010u);
    image[0x3010] ^= 0xFF;
    // An image too short for what the check reads: the first byte beyond it.
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), 0x12000, &fail, nullptr), 0xC86A2010u);
    EXPECT_EQ(fail, 0x12000u);
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), 30, &fail, nullptr), 0xC86A2010u);
    // 37 is 2 * 0x12 + 1, the upper byte of the signature word 0x12.
    EXPECT_EQ(fail, 37u);
    // A pointer at 8192 means no option ROM: skipped.
    shadow()[0x40] = 0x8002;
    // A difference is left in the option ROM on purpose: the call succeeds because that range is
    // no longer compared.
    image[0x2100] ^= 0xFF;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 0u);
    shadow()[0x40] = 0xFFFF;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), image.size(), &fail, nullptr), 0xC86A2052u);
    // 64 is the pointer's word number 0x40. Here `fail` does not hold a byte offset, which would
    // be 128.
    EXPECT_EQ(fail, 64u);
}

// ---- erase and ownership ----------------------------------------------------------------------------

TEST_F(SecuredFlashTest, WholeFlashEraseAndItsFallBacks) {
    ASSERT_NE(OpenOnDie(), nullptr);
    // The firmware erases the device on the engine's command.
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_EQ(flash()[0], 0xFF);
    EXPECT_EQ(board->parts.flsw->commands().back().opcode, 3u);
    // A refused command falls back to the bit-banged erase.
    flash()[0x100] = 0x00;
    const uint64_t erases = board->parts.flash->erases();
    board->parts.flsw->set_refuse_commands(true);
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_GT(board->parts.flash->erases(), erases);
    EXPECT_EQ(flash()[0x100], 0xFF);
    // Lifted so that the last case reaches the fall-back through the invalid firmware and not
    // through a refused command.
    board->parts.flsw->set_refuse_commands(false);
    // So does a part whose firmware is not valid.
    flash()[0x100] = 0x00;
    board->parts.board->registers().set(0x5B54, 0);
    const size_t commands = board->parts.flsw->commands().size();
    ASSERT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_EQ(board->parts.flsw->commands().size(), commands) << "no engine command";
    EXPECT_EQ(flash()[0x100], 0xFF);
}

TEST_F(SecuredFlashTest, OwnershipIsTheNvmSynchronisationBit) {
    ASSERT_NE(OpenOnDie(), nullptr);
    ASSERT_EQ(HuxAcquireFlashOwnership(handle, FALSE), 0u);
    EXPECT_EQ(board->parts.board->semaphores().sync() & 1u, 0u) << "reading takes nothing";
    ASSERT_EQ(HuxAcquireFlashOwnership(handle, TRUE), 0u);
    EXPECT_EQ(board->parts.board->semaphores().sync() & 1u, 1u);
    ASSERT_EQ(HuxReleaseFlashOwnership(handle), 0u);
    EXPECT_EQ(board->parts.board->semaphores().sync() & 1u, 0u);
    // The firmware now holds bit 0, which the driver gave back just before, so the driver's
    // request fails with 0xC86A0004.
    board->parts.board->semaphores().set_firmware_sync(1);
    EXPECT_EQ(HuxAcquireFlashOwnership(handle, TRUE), 0xC86A0004u);
}

TEST_F(SecuredFlashTest, ImageWriteAndSharedImageWrite) {
    ASSERT_NE(OpenOnDie(), nullptr);
    std::vector<UINT8> image = Combo(nvm().config().accepted_first_dword);
    EXPECT_EQ(_HuxJornakWriteFlashImageEx(handle, image.data(), image.size(), 0x0, nullptr), 0xC86A0003u)
        << "without MAC-address preservation";
    // Flag 0x2 gets past the refusal above, so this result comes from the missing image.
    EXPECT_EQ(_HuxJornakWriteFlashImageEx(handle, nullptr, 0, 0x2, nullptr), 0xC86A2010u);
    ASSERT_EQ(HuxWriteFlashImage(handle, image.data(), image.size(), nullptr), 0u);
    EXPECT_EQ(flash()[0x3004], image[0x3004]);
    // The image ends at 0x12FFF, so this byte is not written by it and stays as the erase left it.
    EXPECT_EQ(flash()[0x13000], 0xFF) << "erased first";
    // The shared image: the protected write, then the shadow RAM from the
    // image with this adapter's free-area words.
    std::vector<UINT8> shared = Combo(nvm().config().accepted_first_dword);
    // A marker in a word that is expected to come from the image, to tell it from the adapter's
    // own free-area words.
    PutWord(shared, 0x30, 0x7777);
    ASSERT_EQ(HuxWriteSharedFlashImageEx(handle, shared.data(), shared.size(), 0x6, nullptr), 0u);
    EXPECT_EQ(shadow()[0x30], 0x7777);
    // The image carries 0x8010 in this word. 0x8003 is what the firmware update left there when
    // the old image's place became the free area, so copying the image's word would point the
    // adapter at the wrong area.
    EXPECT_EQ(shadow()[0x40], 0x8003) << "the adapter's own free area after the update";
}

} // namespace
} // namespace chipset_test
