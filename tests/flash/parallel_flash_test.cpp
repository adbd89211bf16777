// Parallel flash chips behind the test module's flash window: the chip
// model's command set, the table of programming methods by id, each method
// writing and verifying an image through the generic image writer, the
// polling writer skipping erased bytes, the erases and the faults that end
// them (a byte that never programs, a chip busy for ever, an erase that
// leaves a byte), all in bounded virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/flash/huxflash.h"
#include "models/parts/parallel_flash.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_module.h"

namespace {

using hux_test::TestModule;

constexpr uint64_t kPhysical = 0xFE900000;
constexpr UINT32 kSize = 0x8000; // the unlock cycles reach byte 0x5555

TEST(ParallelFlashModel, CommandsOfTheChip) {
    // The id 0xBFD5 comes back as two bytes in id mode: 0xBF at address 0 and 0xD5 at address 1.
    // The third field is the page size; 0 makes this a byte-programmed chip.
    sim::ParallelFlash chip({0xBFD5, kSize, 0, 2});
    // Id mode and back.
    chip.write(0x5555, 1, 0xAA);
    chip.write(0x2AAA, 1, 0x55);
    chip.write(0x5555, 1, 0x90);
    EXPECT_EQ(chip.read(0, 1), 0xBFu);
    EXPECT_EQ(chip.read(1, 1), 0xD5u);
    chip.write(0x5555, 1, 0xAA);
    chip.write(0x2AAA, 1, 0x55);
    chip.write(0x5555, 1, 0xF0);
    // The array starts blank, so 0xFF at address 0 proves that 0xF0 has left id mode; a chip still
    // in it would answer 0xBF again.
    EXPECT_EQ(chip.read(0, 1), 0xFFu);
    // A byte program clears bits; the chip toggles bit 6 while it works.
    chip.write(0x5555, 1, 0xAA);
    chip.write(0x2AAA, 1, 0x55);
    chip.write(0x5555, 1, 0xA0);
    chip.write(0x10, 1, 0x3C);
    // The status shows on any address while the chip works, so two reads in a row are compared.
    // They also use up the busy time: the next read, at 0x10, already returns data. Dropping one
    // of them would change what that read sees.
    const uint64_t first = chip.read(0, 1);
    const uint64_t second = chip.read(0, 1);
    EXPECT_NE(first & 0x40, second & 0x40);
    EXPECT_EQ(chip.read(0x10, 1), 0x3Cu);
    EXPECT_EQ(chip.byte_programs(), 1u);
    // A plain write is no program.
    chip.write(0x11, 1, 0x00);
    // Without the three unlock writes the data is dropped, so 0x11 keeps its blank 0xFF although
    // 0x00 was written to it.
    EXPECT_EQ(chip.read(0x11, 1), 0xFFu);
    // The six-byte chip erase.
    for (auto [address, value] : {std::pair{0x5555u, 0xAAu},
                                  {0x2AAAu, 0x55u},
                                  {0x5555u, 0x80u},
                                  {0x5555u, 0xAAu},
                                  {0x2AAAu, 0x55u},
                                  {0x5555u, 0x10u}})
        chip.write(address, 1, value);
    (void)chip.read(0, 1);
    (void)chip.read(0, 1);
    EXPECT_EQ(chip.read(0x10, 1), 0xFFu);
    EXPECT_EQ(chip.chip_erases(), 1u);
    // One-cycle commands: program set-up, program, verify; two-byte erase
    // and erase verify.
    chip.write(0, 1, 0x40);
    // After the set-up command 0x40 the next write carries both address and data. No unlock cycles
    // come before it, unlike the 0xA0 program above.
    chip.write(0x20, 1, 0x5A);
    chip.write(0, 1, 0xC0);
    EXPECT_EQ(chip.read(0x20, 1), 0x5Au);
    chip.write(0, 1, 0x20);
    chip.write(0, 1, 0x20);
    chip.write(0x20, 1, 0xA0);
    EXPECT_EQ(chip.read(0x20, 1), 0xFFu);
    // The counter is shared by both erase styles: one six-byte erase before and one two-byte erase
    // here make 2.
    EXPECT_EQ(chip.chip_erases(), 2u);
}

TEST(ParallelFlashModel, PagesAndFaults) {
    sim::ParallelFlash chip({0x1FDC, kSize, 64, 1});
    // Presetting 0x00 tells the two kinds of programming apart: if a page program could just clear
    // bits, 0x40 would stay 0x00 instead of becoming 0x40.
    chip.bytes()[0x40] = 0x00;
    chip.write(0x5555, 1, 0xAA);
    chip.write(0x2AAA, 1, 0x55);
    chip.write(0x5555, 1, 0xA0);
    // Sixteen bytes go into the 64-byte page 0x40 to 0x7F, each holding its own address. The load
    // is left partial on purpose, so that it is ended by a read and not by a full page.
    for (uint32_t i = 0x40; i < 0x50; ++i)
        chip.write(i, 1, static_cast<uint8_t>(i));
    (void)chip.read(0, 1); // the load ends at the first read; the chip works
    EXPECT_EQ(chip.page_programs(), 1u);
    EXPECT_EQ(chip.read(0x40, 1), 0x40u) << "a page program replaces the bytes";
    EXPECT_EQ(chip.read(0x4F, 1), 0x4Fu);
    // Faults.
    chip.never_programs(0x100);
    chip.write(0, 1, 0x40);
    chip.write(0x100, 1, 0x00);
    EXPECT_EQ(chip.read(0x100, 1), 0xFFu);
    // The byte to survive must hold something other than 0xFF, or the erase would look complete.
    // 0x40 still has the value 0x40 from the page program above.
    chip.erase_leaves(0x40);
    chip.write(0, 1, 0x20);
    chip.write(0, 1, 0x20);
    EXPECT_EQ(chip.read(0x40, 1), 0x40u);
    chip.set_busy_forever(true);
    chip.write(0x5555, 1, 0xAA);
    chip.write(0x2AAA, 1, 0x55);
    chip.write(0x5555, 1, 0xA0);
    chip.write(0x200, 1, 0x00);
    for (int i = 0; i < 100; ++i)
        (void)chip.read(0, 1);
    // Bit 6 must still flip after 100 reads. The compiler may evaluate the two reads in either
    // order, which does not matter for an inequality.
    EXPECT_NE(chip.read(0, 1) & 0x40, chip.read(0, 1) & 0x40);
}

// The expected ids are written out here instead of being taken from the table, so adding, dropping
// or moving a row means changing these sets as well.
TEST(ParallelFlashTable, EveryRowAndItsMethod) {
    const std::set<UINT16> non_polling = {0x012A, 0x2002, 0x31B4, 0x31B8, 0x31B9, 0x31BD, 0x89B4, 0x89BD};
    const std::set<UINT16> polling = {0x1F03, 0x1F05, 0x1F07, 0x1F13, 0x1F17, 0x1F3D,
                                      0x2027, 0xBFB4, 0xBFD4, 0xBFD5, 0xBFD6, 0xBFD7};
    const std::map<UINT16, UINT32> page = {{0x1F35, 128}, {0x1FBA, 256}, {0x1FDC, 64}, {0xBF3D, 128}};
    std::set<UINT16> seen;
    for (const HUX_PARALLEL_FLASH_ROW& row : Global_ParallelFlashTable) {
        // insert() reports false for an id already seen, which catches a duplicate row. The
        // pointer comparison after it checks that the lookup returns this very row and not a copy
        // or another match.
        EXPECT_TRUE(seen.insert(row.FlashId).second) << row.FlashId;
        EXPECT_EQ(_HuxGetParallelFlashRow(row.FlashId), &row);
        if (non_polling.count(row.FlashId)) {
            EXPECT_EQ(row.Method, HUX_PARALLEL_FLASH_NON_POLLING) << row.FlashId;
        } else if (polling.count(row.FlashId)) {
            EXPECT_EQ(row.Method, HUX_PARALLEL_FLASH_POLLING) << row.FlashId;
        } else {
            // ASSERT, not EXPECT: page.at() below would throw for an id that is in none of the
            // three sets.
            ASSERT_TRUE(page.count(row.FlashId)) << row.FlashId;
            EXPECT_EQ(row.Method, HUX_PARALLEL_FLASH_PAGE);
            EXPECT_EQ(row.PageSize, page.at(row.FlashId));
        }
    }
    // The loop sees just the rows that exist, so a missing one shows up here: 8 + 12 + 4 ids must
    // give 24 rows.
    EXPECT_EQ(seen.size(), non_polling.size() + polling.size() + page.size());
    EXPECT_EQ(_HuxGetParallelFlashRow(0xEF30), nullptr);
}

// Fixture that puts one model chip behind the module's flash window. Tests call Build()
// themselves, several times if they need different chips, and each call starts with a new chip
// whose counters and faults are clear.
class ParallelFlashTest : public hux_test::StartedLibraryTest {
  protected:
    void Build(const sim::ParallelFlashChip& chip) {
        // The old module is destroyed first. Plain assignment of a new one would construct it on
        // the same host while the old one was still alive.
        module.reset();
        flash = std::make_shared<sim::ParallelFlash>(chip);
        module = std::make_unique<TestModule>(host);
        UINT8* window = module->Map(flash, kPhysical, chip.size);
        // A failing ASSERT leaves Build() but not the test that called it, so the test would go on
        // with a module that has no flash window.
        ASSERT_NE(window, nullptr);
        module->UseFlashWindow(window, kPhysical, chip.size, chip.size, chip.id);
        // The slots get the generic functions for all chips. The programming method is not chosen
        // here but follows from the chip id given to the window.
        module->table().HuxFuncEraseFlashImage = HuxGenericEraseFlashImage;
        module->table().HuxFuncVerifyFlash = _HuxVerifyFlash;
        module->table().HuxFuncWriteFlashImage = HuxGenericWriteFlashImage;
    }
    void TearDown() override {
        // The module was built on the host of the base fixture, so it goes before the base tears
        // down; the member's own destructor would run too late.
        module.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    // Since 29 is odd, the pattern runs through all 256 byte values before it repeats. It starts
    // 3, 32, 61 and gives 0xFF at index 44 (44 * 29 + 3 = 1279), then again each 256 bytes.
    static std::vector<UINT8> Image(UINT32 length) {
        std::vector<UINT8> image(length);
        for (UINT32 i = 0; i < length; ++i)
            image[i] = static_cast<UINT8>(i * 29 + 3);
        return image;
    }
    std::shared_ptr<sim::ParallelFlash> flash;
    std::unique_ptr<TestModule> module;
};

TEST_F(ParallelFlashTest, TheChipIsIdentified) {
    Build({0x89BD, kSize, 0, 3});
    UINT32 size = 0;
    UINT16 id = 0;
    ASSERT_EQ(_HuxGetFlashIdAndSize(handle(), &size, &id), 0u);
    EXPECT_EQ(id, 0x89BDu);
    // A chip left in id mode would answer later array reads with its id bytes, so identification
    // has to end with the chip back in read mode.
    EXPECT_FALSE(flash->in_id_mode());
    EXPECT_EQ(flash->id_entries(), 1u);
}

TEST_F(ParallelFlashTest, EachMethodProgramsAndVerifiesAnImage) {
    struct Case {
        UINT16 id;
        UINT32 page;
        const char* method;
    };
    const Case cases[] = {{0x89BD, 0, "non-polling"}, {0x012A, 0, "non-polling"}, {0xBFD5, 0, "polling"},
                          {0x1F13, 0, "polling"},     {0x1FBA, 256, "page"},      {0x1FDC, 64, "page"},
                          {0x1F35, 128, "page"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << std::hex << c.id);
        Build({c.id, kSize, c.page, 3});
        // A flash holding data: the writer erases it first.
        for (size_t i = 0; i < kSize; ++i)
            flash->bytes()[i] = static_cast<uint8_t>(i);
        // An image ending inside a page of every page size, over a quarter
        // of the chip: each method's whole road, without the rest of it.
        std::vector<UINT8> image = Image(kSize / 4 - 100);
        // This adds an erased byte near the start, where the pattern gives 148. With the 32 the
        // pattern holds in 8092 bytes, the image has 33 bytes of 0xFF.
        image[5] = 0xFF;
        const uint64_t start = host.now_ns();
        ASSERT_EQ(HuxWriteFlashImage(handle(), image.data(), static_cast<UINT32>(image.size()), nullptr), 0u);
        EXPECT_EQ(flash->chip_erases(), 1u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash->bytes().begin()));
        UINT32 failed = 0;
        EXPECT_EQ(HuxVerifyFlash(handle(), 0, image.data(), static_cast<UINT32>(image.size()), &failed, nullptr), 0u);
        if (c.page != 0) {
            // Rounded up, because the last page is partial: 8092 bytes take 32 pages of 256, 64 of
            // 128 or 127 of 64.
            EXPECT_EQ(flash->page_programs(), (image.size() + c.page - 1) / c.page);
        } else if (c.id == 0xBFD5 || c.id == 0x1F13) {
            // For the polling chips that leaves 8092 - 33 = 8059 programs. The non-polling writer
            // below programs 0xFF bytes too and reaches the full 8092.
            const auto erased = static_cast<size_t>(std::count(image.begin(), image.end(), 0xFF));
            EXPECT_EQ(flash->byte_programs(), image.size() - erased) << "0xFF bytes are not programmed";
        } else {
            EXPECT_EQ(flash->byte_programs(), image.size());
        }
        // The clock was read before the write, so the five virtual seconds cover the erase, the
        // programming and the verify together.
        EXPECT_LT(host.now_ns() - start, 5000000000ull);
    }
}

TEST_F(ParallelFlashTest, ThePollingWriterSendsNothingForErasedBytes) {
    Build({0xBFD5, kSize, 0, 3});
    std::vector<UINT8> image(kSize, 0xFF);
    const uint64_t writes = flash->window_writes();
    ASSERT_EQ(_HuxPollingFlashWriteImage(handle(), image.data(), kSize, nullptr), 0u);
    EXPECT_EQ(flash->byte_programs(), 0u);
    // Stricter than the program count: not even an unlock cycle may reach the window for a byte
    // that is already 0xFF.
    EXPECT_EQ(flash->window_writes(), writes);
}

TEST_F(ParallelFlashTest, ABlankFlashIsNotErased) {
    // One chip for each erase command: 0xBFD5 takes the six-byte one, 0x89BD the two-byte one.
    for (UINT16 id : {0xBFD5, 0x89BD}) {
        Build({id, kSize, 0, 3});
        EXPECT_FALSE(_HuxCheckFlashFilled(handle()));
        EXPECT_EQ(HuxGenericEraseFlashImage(handle()), 0u);
        EXPECT_EQ(flash->chip_erases(), 0u);
        // The last byte is the hardest to find: a scan that stopped one byte early would call this
        // chip blank and skip the erase.
        flash->bytes()[kSize - 1] = 0x7E;
        EXPECT_TRUE(_HuxCheckFlashFilled(handle()));
        EXPECT_EQ(HuxGenericEraseFlashImage(handle()), 0u);
        EXPECT_EQ(flash->chip_erases(), 1u) << "by the id's command";
        EXPECT_EQ(flash->bytes()[kSize - 1], 0xFF);
    }
    (*module)->FlashInfo.UsableFlashSize = 0;
    // With no usable bytes there is nothing to find, so the flash counts as blank. A null handle
    // gives the opposite answer, filled, and the erase then reports the bad handle itself.
    EXPECT_FALSE(_HuxCheckFlashFilled(handle()));
    EXPECT_TRUE(_HuxCheckFlashFilled(nullptr));
    EXPECT_EQ(HuxGenericEraseFlashImage(nullptr), 0xC86A2001u);
}

TEST_F(ParallelFlashTest, AByteThatNeverPrograms) {
    for (UINT16 id : {0x89BD, 0xBFD5, 0x1FDC}) {
        SCOPED_TRACE(id);
        Build({id, kSize, id == 0x1FDC ? 64u : 0u, 3});
        // Address 0x123 lies within the 0x200-byte image, and the pattern puts 0xFA there. A 0xFF
        // at that place would hide the fault, because the byte would read back as expected.
        flash->never_programs(0x123);
        std::vector<UINT8> image = Image(0x200);
        EXPECT_EQ(HuxGenericWriteFlashImageEx(handle(), image.data(), 0x200, 3, nullptr), 0xC86A2051u);
    }
}

TEST_F(ParallelFlashTest, BusyForEverEndsInBoundedVirtualTime) {
    // The polling writer: 200 toggle waits, then 25 reads.
    Build({0xBFD5, kSize, 0, 3});
    flash->set_busy_forever(true);
    std::vector<UINT8> image = Image(0x10);
    uint64_t start = host.now_ns();
    EXPECT_EQ(_HuxPollingFlashWriteImage(handle(), image.data(), 0x10, nullptr), 0xC86A2051u);
    EXPECT_LT(host.now_ns() - start, 60000000000ull);
    // The writer gives up at the first byte; the other 15 are not tried.
    EXPECT_EQ(flash->byte_programs(), 1u);
    // The page writer.
    Build({0x1FBA, kSize, 256, 3});
    flash->set_busy_forever(true);
    start = host.now_ns();
    EXPECT_EQ(_HuxPageFlashWriteImage(handle(), image.data(), 0x10, nullptr), 0xC86A2051u);
    EXPECT_LT(host.now_ns() - start, 60000000000ull);
    // The two-byte erase: ten rounds, then an I/O failure.
    Build({0x89BD, kSize, 0, 3});
    // A blank chip would make the generic erase return 0 without sending a command, so one byte
    // has to be filled for the fault to matter.
    flash->bytes()[0] = 0;
    flash->set_busy_forever(true);
    start = host.now_ns();
    EXPECT_EQ(HuxGenericEraseFlashImage(handle()), 0xC86A8002u);
    EXPECT_LT(host.now_ns() - start, 1000000000ull);
    // The failing path must still pair each write enable with a disable, or the window would stay
    // writable after the error.
    EXPECT_EQ(module->write_enables, module->write_disables);
}

TEST_F(ParallelFlashTest, AnEraseThatLeavesAByte) {
    Build({0x89BD, kSize, 0, 3});
    flash->bytes()[0x777] = 0x12;
    flash->erase_leaves(0x777);
    EXPECT_EQ(_HuxTwoByteCommandErase(handle()), 0xC86A8002u);
    // The two-byte erase reads the array back and repeats the command while a byte remains, up to
    // ten times.
    EXPECT_EQ(flash->chip_erases(), 10u);
    // The six-byte erase trusts the chip's toggle bit once it stops.
    Build({0xBFD5, kSize, 0, 3});
    // Build() has made a new chip, so both the byte and the fault must be set again, and the erase
    // count starts from 0.
    flash->bytes()[0x777] = 0x12;
    flash->erase_leaves(0x777);
    EXPECT_EQ(_HuxSixByteCommandErase(handle()), 0u);
    EXPECT_EQ(flash->chip_erases(), 1u);
}

} // namespace
