// The gigabit module's NVM words, size detection and checksums on the
// four-port board model: ranges, the EECD error-clear bit, the wait after a
// word, runs crossing the end, writes that do not take, the size word, and
// the checksum calculation and update with their failures.
#include <numeric>

#include "models/gigabit/gigabit_nvm_image.h"
#include "ombrel_fixture.h"

namespace {

using hux_test::GigabitMachineTest;

// Adds the board in SetUp but leaves the open to each test, so that a test can change NVM words
// first and have the open see them.
class OmbrelNvmTest : public GigabitMachineTest {
  protected:
    void SetUp() override {
        GigabitMachineTest::SetUp();
        board = &AddQuarrin();
    }
    HUX_ADAPTER_HANDLE OpenBoard(UINT32 flags = 0x60000000) {
        StartWithDriver();
        return OpenOrFail(2, 0, flags);
    }
    // The model's live storage: a change here is seen by the next read through the library, and a
    // library write shows up here.
    std::vector<uint16_t>& words() { return board->eeprom->words(); }
    // The registers of function 0, the same function that OpenBoard opens.
    sim::GigabitBoard& regs() { return *board->registers[0]; }
    // Owned by the machine, so it is valid until the base class drops the machine in TearDown.
    sim::GigabitServerBoard* board = nullptr;
};

// The part has 4096 words, so 4095 is the last good index and 4096 the first refused one, for
// reads and writes alike.
TEST_F(OmbrelNvmTest, WordIndexRangeAndTheWaitAfterEachWord) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 4095, &value), 0u);
    EXPECT_EQ(value, words()[4095]);
    // The word at the size is refused; the wait follows a refused read too.
    const uint64_t before = host.now_ns();
    EXPECT_EQ(HuxReadEeprom16(handle, 4096, &value), 0xC86A200Au);
    // The simulated clock must move by at least 100000 ns, that is 100 microseconds, even though
    // no word was read.
    EXPECT_GE(host.now_ns() - before, 100000u);
    EXPECT_EQ(HuxReadEeprom16(handle, 0, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxWriteEeprom16(handle, 4096, 0), 0xC86A200Au);
    EXPECT_EQ(HuxReadEeprom16(nullptr, 0, &value), HUX_ADAPTER_HANDLE_INVALID);
}

TEST_F(OmbrelNvmTest, EveryWordAccessClearsTheEecdErrorBits) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // 0x38000 sets bits 15, 16 and 17, and a single read has to clear all three.
    regs().control().set_eecd_errors(0x38000);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 1, &value), 0u);
    EXPECT_EQ(regs().control().eecd_errors(), 0u);
    // 0x40000 is bit 18 of the register at 0x10, the bit whose write clears the errors.
    EXPECT_NE(regs().registers().last_write(0x10) & 0x40000u, 0u);
    regs().control().set_eecd_errors(0x8000);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x200, 0x1234), 0u);
    EXPECT_EQ(words()[0x200], 0x1234);
}

// Asks for ten words from 4092, of which four exist (4092 to 4095). The call succeeds and leaves
// the rest of the buffer alone, so a caller cannot tell from the status that the run was cut
// short.
TEST_F(OmbrelNvmTest, ARunCrossingTheEndFillsWhatLiesBelowIt) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    for (UINT32 i = 4092; i < 4096; ++i)
        words()[i] = static_cast<UINT16>(0x1000 + i);
    std::vector<UINT16> run(10, 0xEEEE);
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 4092, 10, run.data()), 0u);
    for (UINT32 i = 0; i < 4; ++i)
        EXPECT_EQ(run[i], 0x1000 + 4092 + i);
    EXPECT_EQ(run[4], 0xEEEE);
    // A start at the size itself has nothing to read and is refused, unlike a run that merely
    // crosses the end. A count of zero passed straight to the module's routine succeeds.
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 4096, 1, run.data()), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxOmbrelReadEepromBuffer16(handle, 0, 0, run.data()), 0u);
}

TEST_F(OmbrelNvmTest, AWriteThePartDoesNotTakeIsAFailedWrite) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // Makes the model drop one write. The failure has to be noticed by the library, and the second
    // attempt succeeds because the fault is used up.
    board->eeprom->fail_write_after(1);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x300, 0xBEEF), 0xC86A200Cu);
    EXPECT_EQ(words()[0x300], 0xFFFF);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x300, 0xBEEF), 0u);
    EXPECT_EQ(words()[0x300], 0xBEEF);
}

TEST_F(OmbrelNvmTest, ChecksumOfTheFirstSection) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // Words 0x00..0x3E summing to 0x1234 give 0xBABA - 0x1234.
    for (UINT32 i = 0; i < 0x3F; ++i)
        words()[i] = 0;
    // The one non-zero word, so the sum is 0x1234 and the checksum 0xBABA - 0x1234 = 0xA886.
    words()[0x10] = 0x1234;
    UINT16 checksum = 0;
    EXPECT_EQ(HuxCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, 0xA886);
    EXPECT_EQ(HuxCalculateEepromChecksum(handle, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(OmbrelNvmTest, ChecksumStopsAtAWordThatCannotBeRead) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    regs().faults().eerd_never_done = true;
    // A non-zero start value, so that the zero below proves the failing call wrote the result and
    // did not leave a partial sum in it.
    UINT16 checksum = 0x5555;
    const HUX_STATUS status = HuxCalculateEepromChecksum(handle, &checksum);
    EXPECT_NE(status, 0u);
    EXPECT_EQ(checksum, 0u);
}

TEST_F(OmbrelNvmTest, UpdateRewritesTheFourSectionChecksums) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // Moves each section's sum by 0x1111 without touching its checksum word, so all the sections
    // are wrong before the update.
    for (uint16_t section : sim::kQuarrinSections)
        words()[section + 5] = static_cast<uint16_t>(words()[section + 5] + 0x1111);
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    for (uint16_t section : sim::kQuarrinSections)
        EXPECT_EQ(sim::gigabit_section_sum(words(), section), sim::kGigabitNvmSum) << section;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
}

// The two faults stop the update at different steps and give different codes: a withheld grant
// ends as the failed-write status, an unfinished read as a checksum status. The first fault is
// lifted before the second is set, so each acts alone.
TEST_F(OmbrelNvmTest, AFailedUpdateIsReported) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The NVM grant never comes: the checksum words cannot be written.
    regs().faults().grant_withheld = true;
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0xC86A200Cu);
    regs().faults().grant_withheld = false;
    // The read register never completes: the sections cannot be summed.
    regs().faults().eerd_never_done = true;
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0xC86A2029u);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0xC86A2029u);
}

TEST_F(OmbrelNvmTest, SizeWordsAndTheGenericProbe) {
    struct Case {
        uint16_t word;
        UINT32 size;
    };
    // A valid size word says 2^(e + 6); a word without bit 4 leaves the size
    // to the probe, which finds the 4096 words of the part.
    for (const Case c : {Case{0x4C1F, 512}, Case{0x581F, 4096}, Case{0x4C0F, 4096}, Case{0x0000, 4096}}) {
        SCOPED_TRACE(c.word);
        words()[0x12] = c.word;
        sim::fix_quarrin_checksums(words());
        // Taken after the checksums are refitted and before the open, so the comparison below
        // covers whatever the open and the size call write.
        const std::vector<uint16_t> before = words();
        HUX_ADAPTER_HANDLE handle = OpenBoard();
        ASSERT_NE(handle, nullptr);
        UINT32 size = 0;
        EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
        EXPECT_EQ(size, c.size);
        // The probe puts back the word its marker landed on.
        EXPECT_EQ(words(), before);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        Stop();
        // The same board serves each round, so its usual size word is put back at the end.
        words()[0x12] = sim::kQuarrinSizeWord;
    }
}

TEST_F(OmbrelNvmTest, ABadChecksumStartsTheTrialDetection) {
    // Changes the checksum word itself, so the first section no longer adds up although its data
    // words are intact.
    words()[0x3F] ^= 0x0101;
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_TRUE(handle->EepromInfo.ManuallyDetected);
    EXPECT_TRUE(handle->EepromInfo.Detected);
}

TEST_F(OmbrelNvmTest, ReloadAndEepromVersion) {
    words()[5] = 0x1234;
    sim::fix_quarrin_checksums(words());
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    CHAR version[16] = {};
    EXPECT_EQ(HuxGetEepromVersion(handle, version), 0u);
    // From 0x1234 the top digit gives the 1 and the low byte the 34; the digit 2 between them does
    // not appear.
    EXPECT_STREQ(version, "1.34");
    EXPECT_EQ(_HuxOmbrelReloadEeprom(handle), 0u);
    // The reload is seen as a write of bit 13 (0x2000) to the register at 0x18.
    EXPECT_NE(regs().registers().last_write(0x18) & 0x2000u, 0u);
}

TEST_F(OmbrelNvmTest, ImageWriteKeepsTheBoardsAddresses) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT16> image = words();
    for (uint16_t section : sim::kQuarrinSections)
        for (int w = 0; w < 3; ++w)
            image[section + w] = 0x0000;
    // Points the image at word 0x500 for alternate addresses. The check on twelve words there,
    // three for each of the four ports, shows that the write leaves that area blank.
    image[0x37] = 0x0500; // the alternate addresses
    image[0x200] = 0x4242;
    // Taken before the write, since words() is the live storage and would otherwise be compared
    // with itself.
    const std::vector<uint16_t> before = words();
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, nullptr), 0u);
    for (uint16_t section : sim::kQuarrinSections)
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(words()[section + w], before[section + w]);
    EXPECT_EQ(words()[0x200], 0x4242);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(words()[0x500 + i], 0xFFFF);
    // The image was edited without refitting its checksum words, yet after the write each section
    // has to sum correctly with the board's own addresses in it.
    for (uint16_t section : sim::kQuarrinSections)
        EXPECT_EQ(sim::gigabit_section_sum(words(), section), sim::kGigabitNvmSum) << section;
    EXPECT_EQ(HuxWriteEepromImage(handle, nullptr, 4, FALSE, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
