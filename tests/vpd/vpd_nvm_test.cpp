// The editor's NVM road in both configurations: loading through the pointer
// word, creating, saving and deleting through the core's NVM calls on a
// hand-made adapter whose NVM slots serve a word store with faults.
#include "tools/vpd_synthesis.h"
#include "vpd_test_support.h"

namespace {

using namespace vpd_test;

// Offsets count 16-bit words, not bytes: the 29 words of the standard image at kArea run from
// 0x100 to 0x11C. The word at kPointer holds the start of the area.
constexpr UINT32 kPointer = 0x2F;
constexpr UINT16 kArea = 0x100;

// Runs each typed test once per configuration type C. The adapter base class supplies the handle,
// the driver and the word store. Since the base members and image are reached from a template, the
// test bodies need this-> to name them.
template <class C> class VpdNvmTest : public NvmAdapterTest {
  protected:
    // The standard image at kArea behind the default pointer word.
    void PutStandard() {
        // Sets both halves of a loadable NVM: the word that points at the area and the area
        // itself. Tests that then break one half know that the other is good.
        store.words[kPointer] = kArea;
        store.put(kArea, StandardImage());
    }
    typename C::Image image;
};
TYPED_TEST_SUITE(VpdNvmTest, Configurations, ConfigurationName);

TYPED_TEST(VpdNvmTest, LoadThroughThePointerWord) {
    using C = TypeParam;
    auto& image = this->image;
    this->PutStandard();
    ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
    EXPECT_EQ(image.PointerOffset, kPointer);
    EXPECT_EQ(image.VpdOffset, kArea);
    EXPECT_EQ(image.Handle, this->handle());
    EXPECT_EQ(image.BufferOnly, FALSE);
    EXPECT_EQ(image.Capacity, C::kCapacity);
    EXPECT_EQ(UsedBytes<C>(image), StandardImage());
    // One read fetches the pointer word, then the full capacity is read word by word. Loading does
    // not stop at the end tag, which is why faults behind the image matter in later tests.
    EXPECT_EQ(this->store.read_calls, 1u + C::kWords);
    EXPECT_TRUE(this->store.writes.empty());
    // Another pointer word.
    this->store.words[0x40] = 0x300;
    // The third argument stores the area with the bytes of its words swapped. The same image
    // object is loaded a second time, so offsets and byte order from the first load must be
    // replaced.
    this->store.put(0x300, StandardImage(), true);
    ASSERT_EQ(C::LoadVPDPtrOverride(this->handle(), 0x40, &image), 0);
    EXPECT_EQ(image.PointerOffset, 0x40);
    EXPECT_EQ(image.VpdOffset, 0x300);
    EXPECT_EQ(C::IsVPDByteReversed(&image), TRUE);
    EXPECT_EQ(C::LoadVPD(this->handle(), nullptr), 4);
}

TYPED_TEST(VpdNvmTest, PointerWord) {
    using C = TypeParam;
    auto& image = this->image;
    this->PutStandard();
    this->store.failing_reads.insert(kPointer);
    // The image gets its handle and pointer offset before the pointer word is read, so both are
    // set even when that read fails with 1.
    EXPECT_EQ(C::LoadVPD(this->handle(), &image), 1);
    EXPECT_EQ(image.PointerOffset, kPointer);
    EXPECT_EQ(image.Handle, this->handle());
    this->store.failing_reads.clear();
    // 0x0000 and 0xFFFF both mean that no area exists. The value is still stored in VpdOffset
    // before the load gives up with 3, so a caller can tell which of the two was found.
    for (UINT16 pointer : {0x0000, 0xFFFF}) {
        this->store.words[kPointer] = pointer;
        EXPECT_EQ(C::LoadVPD(this->handle(), &image), 3) << pointer;
        EXPECT_EQ(image.VpdOffset, pointer);
    }
    // An invalid handle reads nothing.
    EXPECT_EQ(C::LoadVPD(nullptr, &image), 1);
}

TYPED_TEST(VpdNvmTest, BlankArea) {
    using C = TypeParam;
    auto& image = this->image;
    this->PutStandard();
    for (UINT16 k = 0; k < 16; ++k) {
        // An area is blank when its first two words are equal and consist of one repeated hex
        // digit: k = 0 gives 0x0000, k = 10 gives 0xAAAA, k = 15 gives the erased 0xFFFF. The rest
        // of the standard image stays behind them, so these two words alone decide.
        this->store.words[kArea] = this->store.words[kArea + 1] = static_cast<UINT16>(k * 0x1111);
        EXPECT_EQ(C::LoadVPD(this->handle(), &image), 13) << k;
        EXPECT_EQ(image.FieldCount, 0);
    }
    // Two different multiples are no blank area.
    this->store.words[kArea] = 0x1111;
    this->store.words[kArea + 1] = 0x2222;
    // With unequal words the blank check lets the area through, and the parser then rejects its
    // first tag with 6 instead of 13.
    EXPECT_EQ(C::LoadVPD(this->handle(), &image), 6);
}

TYPED_TEST(VpdNvmTest, DataWordReadFailure) {
    using C = TypeParam;
    auto& image = this->image;
    this->PutStandard();
    // A word after the end tag (the image takes 29 words).
    this->store.failing_reads.insert(kArea + 40);
    const UINT16 result = C::LoadVPD(this->handle(), &image);
    if (C::kNumber == 1) {
        // The first configuration stops at the failed read, keeping the words
        // read so far.
        EXPECT_EQ(result, 1);
        // Word 39 lies behind the image and holds the store's erased 0xFFFF. Being nonzero, it
        // shows that the word really was read, while 0 in words 40 and 41 shows that nothing was
        // put there.
        EXPECT_EQ(image.Words[39], this->store.words[kArea + 39]);
        EXPECT_EQ(image.Words[40], 0);
        EXPECT_EQ(image.Words[41], 0);
        // Words 0 to 40 make 41 data reads, because the failed one counts too; the pointer word
        // adds one more.
        EXPECT_EQ(this->store.read_calls, 1u + 41);
    } else {
        // The second goes on; the failed word stays 0.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(image.Words[40], 0);
        EXPECT_EQ(image.Words[41], this->store.words[kArea + 41]);
        EXPECT_EQ(this->store.read_calls, 1u + C::kWords);
    }
    // A failed word that holds the VPD-R tag (byte 15).
    this->store.failing_reads = {kArea + 7};
    EXPECT_EQ(C::LoadVPD(this->handle(), &image), C::kNumber == 1 ? 1 : 6);
}

TYPED_TEST(VpdNvmTest, AreaEndingPastTheNvm) {
    using C = TypeParam;
    auto& image = this->image;
    // The NVM ends 40 words after the area's start: only the second
    // configuration loads the image, whose end tag comes first.
    const UINT16 start = static_cast<UINT16>(this->store.words.size() - 40);
    this->store.words[kPointer] = start;
    this->store.put(start, StandardImage());
    // Reads from word 40 on fall outside the store and fail. The end tag sits in word 28, so a
    // loader that goes on after failures has a complete image, while one that stops at the first
    // failure returns 1.
    EXPECT_EQ(C::LoadVPD(this->handle(), &image), C::kNumber == 1 ? 1 : 0);
}

// One row of the CreateVPD table: the NVM state before the call, the arguments, and the outcome
// that both configurations must share.
struct CreateCase {
    const char* name;
    // Put into the pointer word before the call. With a start given it must be 0 or 0xFFFF for
    // creation to succeed; without one it must be a real offset.
    UINT16 pointer_value;
    UINT16 start; // 0: use the pointer
    // In bytes, whereas start and the pointer count words.
    UINT16 size;
    std::optional<UINT32> failing_read;
    std::optional<std::pair<UINT32, UINT16>> area_word; // a word in the new area
    UINT16 result;
    // Compared only when result is 0; the failing rows leave it at 0.
    UINT16 expected_start;
};

// The rows with size 255 pin down the rounding: 255 bytes take 128 words, 0 to 127, so a used word
// at 0x200 + 127 is refused with 11, while one at 0x200 + 128 is outside and ignored. Size 13 is
// refused by both configurations, although the second one's empty image takes just 11 bytes.
const std::vector<CreateCase> kCreateCases = {
    {"too_small", 0x100, 0, 13, std::nullopt, std::nullopt, 9, 0},
    {"pointer_read_fails", 0x100, 0, 256, kPointer, std::nullopt, 1, 0},
    {"existing_pointer", 0x100, 0, 256, std::nullopt, std::nullopt, 0, 0x100},
    {"existing_pointer_zero", 0x0000, 0, 256, std::nullopt, std::nullopt, 3, 0},
    {"existing_pointer_erased", 0xFFFF, 0, 256, std::nullopt, std::nullopt, 3, 0},
    {"new_area_pointer_in_use", 0x100, 0x200, 256, std::nullopt, std::nullopt, 10, 0},
    {"new_area_empty", 0xFFFF, 0x200, 256, std::nullopt, std::nullopt, 0, 0x200},
    {"new_area_pointer_zero", 0x0000, 0x200, 256, std::nullopt, std::nullopt, 0, 0x200},
    {"new_area_last_word_used", 0xFFFF, 0x200, 255, std::nullopt, std::pair<UINT32, UINT16>{0x200 + 127, 0x1234}, 11,
     0},
    {"new_area_word_after_it_used", 0xFFFF, 0x200, 255, std::nullopt, std::pair<UINT32, UINT16>{0x200 + 128, 0x1234}, 0,
     0x200},
    {"new_area_read_fails", 0xFFFF, 0x200, 256, 0x200 + 5, std::nullopt, 1, 0},
};

TYPED_TEST(VpdNvmTest, CreateChecks) {
    using C = TypeParam;
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(c.name);
        auto& store = this->store;
        // Assigning over the store in place clears the faults, counters and write log of the
        // previous row, while the adapter keeps serving the same object.
        store = NvmStore{};
        store.words[kPointer] = c.pointer_value;
        if (c.failing_read)
            store.failing_reads.insert(*c.failing_read);
        if (c.area_word)
            store.words[c.area_word->first] = c.area_word->second;
        typename C::Image image;
        EXPECT_EQ(C::CreateVPD(this->handle(), kPointer, c.start, c.size, &image), c.result);
        // Creation prepares the image in memory alone, on success as on failure. The NVM, pointer
        // word included, changes when SaveVPD is called.
        EXPECT_TRUE(store.writes.empty());
        EXPECT_EQ(store.checksum_updates, 0);
        if (c.result == 0) {
            EXPECT_EQ(image.VpdOffset, c.expected_start);
            EXPECT_EQ(image.PointerOffset, kPointer);
            EXPECT_EQ(image.Capacity, c.size);
            EXPECT_EQ(image.Modified, TRUE);
            EXPECT_EQ(image.BufferOnly, FALSE);
            // The first configuration's empty image has an empty VPD-W
            // section, the second's none.
            Bytes expected = {0x82, 0x00, 0x00, 0x90, 0x04, 0x00, 'R', 'V', 0x01, 0x41, 0x91, 0x00, 0x00, 0x78};
            // Drops the 0x91 tag and its two zero length bytes. The checksum byte 0x41 before them
            // stays valid, since it covers the bytes up to itself: 0x82 + 0x90 + 0x04 + 'R' + 'V'
            // + 0x01 + 0x41 = 0x200, which is 0 in the low byte.
            if (C::kNumber == 2)
                expected.erase(expected.begin() + 10, expected.begin() + 13);
            EXPECT_EQ(UsedBytes<C>(image), expected);
        }
    }
}

TYPED_TEST(VpdNvmTest, CreateClampsTheSize) {
    using C = TypeParam;
    auto& image = this->image;
    // An erased pointer word is required here because a start is passed; a used one would end the
    // call with 10 before the size mattered.
    this->store.words[kPointer] = 0xFFFF;
    ASSERT_EQ(C::CreateVPD(this->handle(), kPointer, 0x200, 0xFFFF, &image), 0);
    EXPECT_EQ(image.Capacity, C::kCapacity);
    // Only the clamped area is checked.
    EXPECT_EQ(this->store.read_calls, 1u + C::kWords);
}

TYPED_TEST(VpdNvmTest, CreateThenSaveTheEmptyImage) {
    using C = TypeParam;
    auto& image = this->image;
    auto& store = this->store;
    store.words[kPointer] = kArea;
    // Start 0 takes the area from the existing pointer word, so image.VpdOffset equals what the
    // NVM already holds.
    ASSERT_EQ(C::CreateVPD(this->handle(), kPointer, 0, 256, &image), 0);
    const UINT16 result = C::SaveVPD(&image);
    if (C::kNumber == 1) {
        // The empty VPD-W section needs a byte and no read-write keyword can
        // take it.
        EXPECT_EQ(result, 6);
        EXPECT_TRUE(store.writes.empty());
        EXPECT_EQ(store.checksum_updates, 0);
    } else {
        // The pointer already holds the area: only the 7 data words.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(store.written_words(),
                  (std::vector<UINT32>{kArea, kArea + 1, kArea + 2, kArea + 3, kArea + 4, kArea + 5, kArea + 6}));
        // Saving first pads the sections to an even length. The empty string gets one space (3 + 1
        // = 4 bytes) and the RV data grows from 1 to 2 bytes (3 + 3 + 2 = 8 bytes). With the end
        // tag that makes 13 bytes, or 7 words.
        const Bytes expected = VpdBuilder().string(" ").open(0x90).rv(2).close().end().bytes();
        EXPECT_EQ(ToBytes(&store.words[kArea], 13), expected);
        EXPECT_EQ(store.checksum_updates, 1);
        EXPECT_EQ(image.Modified, FALSE);
    }
}

TYPED_TEST(VpdNvmTest, SaveWritesPointerDataAndChecksum) {
    using C = TypeParam;
    auto& image = this->image;
    auto& store = this->store;
    this->PutStandard();
    ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
    const auto value = MakeValue<C>(4, "PN", "99");
    ASSERT_EQ(C::ModifyVPDField(&image, &value), 0);
    // Taken after the field change but before the save, so any word that differs later was written
    // by SaveVPD.
    const std::vector<UINT16> before = store.words;
    ASSERT_EQ(C::SaveVPD(&image), 0);
    EXPECT_EQ(image.Modified, FALSE);
    // Aligned: string 13, VPD-R 21 (PN 2, SN 7, RV 3), VPD-W 13; 57 bytes.
    ASSERT_EQ(image.UsedLength, 57);
    std::vector<UINT32> expected;
    if (C::kNumber == 1)
        expected.push_back(kPointer); // written even though it holds the area
    // 57 bytes round up to 29 words. The order matters as well as the set: the pointer, where
    // written, comes first and the data follows in ascending order.
    for (UINT32 i = 0; i < 29; ++i)
        expected.push_back(kArea + i);
    EXPECT_EQ(store.written_words(), expected);
    EXPECT_EQ(store.checksum_updates, 1);
    EXPECT_EQ(ToBytes(&store.words[kArea], 57), UsedBytes<C>(image));
    // No word outside the used area may change, not even those within the image's capacity behind
    // the end tag. The pointer word is left out because one configuration writes it again.
    for (UINT32 i = 0; i < store.words.size(); ++i)
        if (i != kPointer && (i < kArea || i >= kArea + 29u)) {
            ASSERT_EQ(store.words[i], before[i]) << i;
        }
    // Loaded again, the saved image reads back the same.
    typename C::Image again;
    // A separate image object makes sure the compared fields come from the NVM and not from
    // leftovers of the first load.
    ASSERT_EQ(C::LoadVPD(this->handle(), &again), 0);
    EXPECT_EQ(Fields<C>(again), Fields<C>(image));
}

TYPED_TEST(VpdNvmTest, SaveNeedsHandleAndOffsets) {
    using C = TypeParam;
    this->PutStandard();
    // Each pass loads a good image and then removes one thing a write depends on. An offset of 0
    // counts as not set. Both calls must refuse with 4 before they touch the NVM.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        typename C::Image image;
        ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
        if (which == 0)
            image.Handle = nullptr;
        else if (which == 1)
            image.PointerOffset = 0;
        else
            image.VpdOffset = 0;
        EXPECT_EQ(C::SaveVPD(&image), 4);
        EXPECT_EQ(C::DeleteVPD(&image), 4);
    }
    EXPECT_TRUE(this->store.writes.empty());
}

TYPED_TEST(VpdNvmTest, WriteFailureInTheMiddleOfASave) {
    using C = TypeParam;
    auto& image = this->image;
    auto& store = this->store;
    this->PutStandard();
    ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
    const std::vector<UINT16> before = store.words;
    // Data word 10 fails for good.
    store.write_failures_left[kArea + 10] = 1000;
    EXPECT_EQ(C::SaveVPD(&image), 2);
    EXPECT_EQ(image.Modified, TRUE);
    EXPECT_EQ(store.checksum_updates, 0);
    // There is no rollback: words 0 to 9 already hold the new data when word 10 fails, and the
    // later words keep the old. Modified stays TRUE and the checksum is not updated, so the image
    // can be saved again.
    for (UINT32 i = 0; i < 10; ++i)
        EXPECT_EQ(store.words[kArea + i], image.Words[i]) << i;
    for (UINT32 i = 10; i < 40; ++i)
        EXPECT_EQ(store.words[kArea + i], before[kArea + i]) << i;
    // One try per word in the first configuration, ten in the second, with
    // 500 us after each failure.
    const size_t tries = C::kNumber == 1 ? 1 : 10;
    const size_t pointer_writes = C::kNumber == 1 ? 1 : 0;
    // Failed attempts are logged too. The first configuration makes 1 + 10 + 1 = 12 writes, the
    // second 0 + 10 + 10 = 20, because it skips a pointer word that already matches.
    EXPECT_EQ(store.writes.size(), pointer_writes + 10 + tries);
    EXPECT_EQ(this->driver->delayed_us(), C::kNumber == 1 ? 0u : 5000u);
}

TYPED_TEST(VpdNvmTest, ChecksumUpdateFailure) {
    using C = TypeParam;
    auto& image = this->image;
    this->PutStandard();
    ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
    this->store.checksum_fails = true;
    EXPECT_EQ(C::SaveVPD(&image), 2);
    EXPECT_EQ(image.Modified, TRUE);
    // The word writes of the deletion succeed, and the failure comes in its last step, the
    // checksum update. The image is cleared only after that step, so its fields survive here.
    EXPECT_EQ(C::DeleteVPD(&image), 2);
    EXPECT_EQ(image.FieldCount, 9); // not cleared
}

TYPED_TEST(VpdNvmTest, DeleteVPD) {
    using C = TypeParam;
    auto& image = this->image;
    auto& store = this->store;
    this->PutStandard();
    ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
    ASSERT_EQ(C::DeleteVPD(&image), 0);
    // 0, not 0xFFFF, into the pointer word; the 29 used words erased.
    EXPECT_EQ(store.words[kPointer], 0);
    // The pointer word is cleared before the area is erased. If the deletion breaks off in
    // between, a later load finds pointer 0 and returns 3 instead of parsing a half-erased area.
    std::vector<UINT32> expected = {kPointer};
    for (UINT32 i = 0; i < 29; ++i) {
        expected.push_back(kArea + i);
        EXPECT_EQ(store.words[kArea + i], 0xFFFF);
    }
    EXPECT_EQ(store.written_words(), expected);
    EXPECT_EQ(store.checksum_updates, 1);
    EXPECT_EQ(image.FieldCount, 0);
    // A successful deletion resets the image to its initial state, so it must be loaded or created
    // again before another save; without a handle SaveVPD returns 4.
    EXPECT_EQ(image.Handle, nullptr);
    EXPECT_EQ(image.Capacity, C::kCapacity);
    EXPECT_EQ(C::LoadVPD(this->handle(), &image), 3);
}

TYPED_TEST(VpdNvmTest, DeleteWriteFailures) {
    using C = TypeParam;
    // Covers a failure in the first write and one in the middle of the erasing. Both must end the
    // deletion before the checksum update and leave the image filled.
    for (UINT32 failing : {kPointer, kArea + 3u}) {
        SCOPED_TRACE(failing);
        auto& store = this->store;
        store = NvmStore{};
        this->PutStandard();
        typename C::Image image;
        ASSERT_EQ(C::LoadVPD(this->handle(), &image), 0);
        store.write_failures_left[failing] = 1000;
        EXPECT_EQ(C::DeleteVPD(&image), 2);
        EXPECT_EQ(store.checksum_updates, 0);
        EXPECT_EQ(image.FieldCount, 9);
    }
}

// ---- Second configuration only ------------------------------------------------

class DorrantNvmTest : public NvmAdapterTest {
  protected:
    vpd_dorrant::VPD_IMAGE image;
};

TEST_F(DorrantNvmTest, SaveWritesAPointerThatDiffers) {
    store.words[kPointer] = 0xFFFF;
    // CreateVPD leaves the pointer word at 0xFFFF, so the save sees a difference from 0x200 and
    // has to write it.
    ASSERT_EQ(vpd_dorrant::CreateVPD(handle(), kPointer, 0x200, 64, &image), 0);
    ASSERT_EQ(vpd_dorrant::SaveVPD(&image), 0);
    EXPECT_EQ(store.words[kPointer], 0x200);
    ASSERT_FALSE(store.writes.empty());
    EXPECT_EQ(store.writes.front(), (std::pair<UINT32, UINT16>{kPointer, 0x200}));
    // One pointer write plus the 7 words of the padded 13-byte empty image.
    EXPECT_EQ(store.writes.size(), 8u);
}

TEST_F(DorrantNvmTest, SavePointerReadFailure) {
    store.words[kPointer] = kArea;
    store.put(kArea, StandardImage());
    ASSERT_EQ(vpd_dorrant::LoadVPD(handle(), &image), 0);
    // This save reads the pointer word to decide whether it needs writing. If that read fails, it
    // gives up before the first write and reports 2, the write error, not the 1 that a load
    // returns.
    store.failing_reads.insert(kPointer);
    EXPECT_EQ(vpd_dorrant::SaveVPD(&image), 2);
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(DorrantNvmTest, RetriedWordWrite) {
    struct Case {
        int failures;
        size_t calls;
        UINT64 delay_us;
        bool succeeds;
    };
    // A write is tried at most ten times, with 500 us after every failed try, the last included.
    // So 3 failures mean 4 calls and 1500 us; 9 failures still succeed on the tenth call; 10 or
    // more end with 10 calls and 5000 us.
    const std::vector<Case> cases = {
        {0, 1, 0, true},     {1, 2, 500, true},     {3, 4, 1500, true},
        {9, 10, 4500, true}, {10, 10, 5000, false}, {50, 10, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        store = NvmStore{};
        store.write_failures_left[0x123] = c.failures;
        // The driver's delay total is not reset with the store, so each case measures its own
        // share as a difference.
        const UINT64 delayed = driver->delayed_us();
        const HUX_STATUS status = vpd_dorrant::HuxWriteEeprom16Wrapper(handle(), 0x123, 0xBEEF);
        EXPECT_EQ(status, c.succeeds ? 0u : HUX_TIMEOUT_ERROR);
        EXPECT_EQ(store.writes.size(), c.calls);
        EXPECT_EQ(driver->delayed_us() - delayed, c.delay_us);
        EXPECT_EQ(store.words[0x123], c.succeeds ? 0xBEEF : 0xFFFF);
    }
    // A write that keeps failing in the middle of a save is retried, then
    // succeeds: the save goes on.
    store = NvmStore{};
    store.words[kPointer] = kArea;
    store.put(kArea, StandardImage());
    ASSERT_EQ(vpd_dorrant::LoadVPD(handle(), &image), 0);
    // Seven failures stay below the limit of ten tries, so the eighth write of this word succeeds.
    store.write_failures_left[kArea + 4] = 7;
    EXPECT_EQ(vpd_dorrant::SaveVPD(&image), 0);
    EXPECT_EQ(store.checksum_updates, 1);
}

// The flash image: every 32-bit group of the VPD bytes stored in reverse
// byte order.
Bytes FlashBytes(const Bytes& vpd) {
    Bytes flash = vpd;
    // Pads with zeros to whole groups, or the last reversal would run past the end. A 57-byte
    // image grows to 60, and its end tag at byte 56 moves to byte 59.
    flash.resize((flash.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < flash.size(); i += 4)
        std::reverse(flash.begin() + static_cast<long>(i), flash.begin() + static_cast<long>(i) + 4);
    return flash;
}

TEST_F(DorrantNvmTest, LoadFromFlash) {
    const UINT32 offset = 0x1000;
    const Bytes flash = FlashBytes(StandardImage());
    std::copy(flash.begin(), flash.end(), store.flash.begin() + offset);
    // Clears the rest of the 1024 bytes that the load reads, replacing the erased content behind
    // the image.
    std::fill(store.flash.begin() + offset + static_cast<long>(flash.size()), store.flash.begin() + offset + 1024, 0);
    ASSERT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), offset, &image), 0);
    EXPECT_EQ(UsedBytes<Second>(image), StandardImage());
    EXPECT_EQ(image.BufferOnly, TRUE);
    EXPECT_EQ(image.PointerOffset, 0);
    EXPECT_EQ(image.Handle, handle());
    // 256 groups of four reads, highest byte first.
    ASSERT_EQ(store.flash_reads.size(), 1024u);
    // Reading each group from its highest address down undoes the reversal made by FlashBytes, so
    // the image ends up in normal byte order.
    EXPECT_EQ(std::vector<UINT32>(store.flash_reads.begin(), store.flash_reads.begin() + 8),
              (std::vector<UINT32>{offset + 3, offset + 2, offset + 1, offset, offset + 7, offset + 6, offset + 5,
                                   offset + 4}));
    // No ownership control ("Not Implemented") counts as granted.
    EXPECT_EQ(store.acquires, 1);
    // A buffer-only image is never written.
    EXPECT_EQ(vpd_dorrant::SaveVPD(&image), 0);
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(DorrantNvmTest, LoadFromFlashOwnership) {
    const Bytes flash = FlashBytes(StandardImage());
    std::copy(flash.begin(), flash.end(), store.flash.begin());
    std::fill(store.flash.begin() + static_cast<long>(flash.size()), store.flash.begin() + 1024, 0);
    store.acquire_status = 0;
    ASSERT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, &image), 0);
    // Ownership that was granted must be given back once the load is done.
    EXPECT_EQ(store.releases, 1);
    // An empty ownership slot.
    (*adapter_)->NdiFunctions.HuxFuncAcquireFlashOwnership = nullptr;
    EXPECT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, &image), 0);
    // Any other refusal.
    (*adapter_)->NdiFunctions.HuxFuncAcquireFlashOwnership = [](HUX_ADAPTER_HANDLE, BOOLEAN) -> HUX_STATUS {
        return HUX_TIMEOUT_ERROR;
    };
    store.flash_reads.clear();
    EXPECT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, &image), 1);
    // A refused request ends the load before the first flash byte is read; clearing the log
    // beforehand makes this visible.
    EXPECT_TRUE(store.flash_reads.empty());
    EXPECT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, nullptr), 4);
}

TEST_F(DorrantNvmTest, LoadFromFlashReadFailuresAndBlankFlash) {
    // Erased flash is a blank area.
    EXPECT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, &image), 13);
    // Failed reads leave zero bytes; after the end tag they do not matter.
    const Bytes flash = FlashBytes(StandardImage());
    std::copy(flash.begin(), flash.end(), store.flash.begin());
    // The padded image ends at byte 59, so failures from byte 64 on leave the end tag readable.
    // Word 40 covers bytes 80 and 81 and therefore stays 0.
    for (UINT32 i = 64; i < 1024; ++i)
        store.failing_flash_reads.insert(i);
    ASSERT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0, &image), 0);
    EXPECT_EQ(image.Words[40], 0);
    // Past the end of the flash every read fails: the image is all zero.
    EXPECT_EQ(vpd_dorrant::LoadVPDFromFlash(handle(), 0x10000, &image), 13);
}

// ---- The repair tool's road ----------------------------------------------------

TEST_F(NvmAdapterTest, QuarrinRepairWritesTheLayoutAndNothingElse) {
    using namespace vpd_tamblin;
    // A damaged area: no end tag before the capacity.
    store.words[kPointer] = kArea;
    store.put(kArea, VpdBuilder().string("broken").open(0x90).key("XX", "1").close().end().bytes());
    // Gives the words below the area distinct values, so a stray write there would show in the
    // comparison with before. The pointer word is kept, as the repair finds the area through it.
    for (UINT32 i = 0; i < 0x100; ++i)
        store.words[i] = static_cast<UINT16>(i == kPointer ? kArea : 0x5A00 + i);
    const std::vector<UINT16> before = store.words;
    VPD_IMAGE image;
    VPD_FIELD_VALUE value;
    ASSERT_EQ(LoadVPD(handle(), &image), 6);
    // Start 0 reuses the area behind the pointer. Its old content does not stop the creation; a
    // start passed explicitly would be refused while the pointer word is in use.
    ASSERT_EQ(CreateVPD(handle(), kPointer, 0, 256, &image), 0);
    const CHAR mac[] = "001B21AABBCC";
    // Fills the empty image in memory from the MAC digits; the NVM stays untouched until SaveVPD.
    ASSERT_EQ(SynthesizeQuarrinVPD(&image, &value, mac), 0);
    EXPECT_TRUE(store.writes.empty());
    ASSERT_EQ(SaveVPD(&image), 0);
    // The pointer word, then 111 data words, then the checksum.
    ASSERT_EQ(store.writes.size(), 112u);
    // The pointer word is written although it already holds this value, as in the first
    // configuration's saves.
    EXPECT_EQ(store.writes.front(), (std::pair<UINT32, UINT16>{kPointer, kArea}));
    EXPECT_EQ(store.writes.back().first, kArea + 110u);
    EXPECT_EQ(store.checksum_updates, 1);
    const Bytes saved = ToBytes(&store.words[kArea], 221);
    // 221 bytes fill 111 words. The first 144 bytes must sum to 0 in the low byte, and the last
    // byte, 220, is the end tag.
    EXPECT_EQ(ByteSum(saved, 144), 0);
    EXPECT_EQ(saved[220], 0x78);
    for (UINT32 i = 0; i < store.words.size(); ++i)
        if (i < kArea || i >= kArea + 111u) {
            ASSERT_EQ(store.words[i], before[i]) << i;
        }
    // A second pass finds nothing to repair.
    ASSERT_EQ(LoadVPD(handle(), &image), 0);
    ASSERT_EQ(FindVPDField(&image, 4, "SN", &value), 0);
    // The serial number is the MAC string without its first two digits: 001B21AABBCC becomes
    // 1B21AABBCC. It must not look like a damage marker, or the tool would repair the area again.
    EXPECT_STREQ(reinterpret_cast<const char*>(value.Data), "1B21AABBCC");
    EXPECT_EQ(IsQuarrinDamageMarker(&value), FALSE);
}

} // namespace
