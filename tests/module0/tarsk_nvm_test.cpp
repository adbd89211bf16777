// NVM access of the gigabit chip layer on the board model: the EEPROM read
// register, bit-banged SPI and Microwire, ownership, size detection,
// checksums, part numbers, versions and protected blocks.
#include <cstring>
#include <string>

#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_nvm.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using tarsk_test::TarskTest;

// The tests here start from a Quarrin board that passes its checksums, with the function table
// already filled in. Tests that need another part or size derive from TarskTest directly and
// attach their own board.
class TarskNvmTest : public TarskTest {
  protected:
    // The order matters: the base fixture comes first, then the board is attached, and only then
    // can SetUpPavu work on the attached hardware.
    void SetUp() override {
        TarskTest::SetUp();
        AttachQuarrin();
        SetUpPavu();
    }

    // Checks that an NVM access left every lock free.
    void ExpectReleased() {
        // Zero here means that neither a software nor a firmware ownership bit is left, so this
        // helper cannot be used in a test where firmware still holds the NVM.
        EXPECT_EQ(board->semaphores().sync(), 0u);
        EXPECT_FALSE(board->control().requested());
        EXPECT_FALSE(board->semaphores().swesmbi_held());
        EXPECT_FALSE(eeprom->selected());
        // These two counters cover the time during the access and not just the state after it: a
        // chip select or an ownership write without its lock stays counted even when everything
        // was released later.
        EXPECT_EQ(board->counters().unguarded_selects, 0u);
        EXPECT_EQ(board->counters().unguarded_sync_writes, 0u);
    }
};

TEST_F(TarskNvmTest, EerdReadsWordsWithoutOwnership) {
    UINT16 words[3] = {};
    ASSERT_EQ(tarsk_read_nvm(&hw, 0, 3, words), 0);
    EXPECT_EQ(words[0], 0x1B00);
    EXPECT_EQ(words[1], 0x3C21);
    EXPECT_EQ(words[2], 0x504D);
    // The register path costs one register read per word and touches neither the chip select nor
    // the semaphores, which is why it needs no ownership.
    EXPECT_EQ(board->counters().eerd_reads, 3u);
    EXPECT_EQ(board->counters().spi_selects, 0u);
    EXPECT_EQ(board->counters().semaphore_acquisitions, 0u);
    UINT16 word = 0;
    // Word 4095 is the last one of the 4096-word part, so this pins the upper bound from the
    // inside.
    EXPECT_EQ(tarsk_read_nvm(&hw, 4095, 1, &word), 0);
}

TEST_F(TarskNvmTest, OutOfBoundsRequestsFailBeforeAnyAccess) {
    struct Case {
        UINT16 offset;
        UINT16 words;
    };
    // 4096 is the first word past the end, 4090 + 7 = 4097 overshoots by one, and a count of zero
    // is refused as well. 0xFFFF + 1 is 0x10000, which would look like 0 and pass if the sum were
    // cut to 16 bits.
    for (const Case c : {Case{4096, 1}, Case{4090, 7}, Case{0, 0}, Case{0xFFFF, 1}}) {
        UINT16 data[8] = {};
        EXPECT_EQ(tarsk_read_nvm_eerd(&hw, c.offset, c.words, data), -TARSK_ERR_NVM);
        EXPECT_EQ(tarsk_read_nvm_spi(&hw, c.offset, c.words, data), -TARSK_ERR_NVM);
        EXPECT_EQ(tarsk_write_nvm_spi(&hw, c.offset, c.words, data), -TARSK_ERR_NVM);
    }
    // The bounds check has to come before the acquire: after twelve refused calls no register read
    // was started and no semaphore was taken.
    EXPECT_EQ(board->counters().eerd_reads, 0u);
    EXPECT_EQ(board->counters().semaphore_acquisitions, 0u);
}

TEST_F(TarskNvmTest, EerdReadThatNeverCompletesTimesOut) {
    board->faults().eerd_never_done = true;
    const uint64_t before = host.now_ns();
    UINT16 word = 0x7777;
    EXPECT_EQ(tarsk_read_nvm(&hw, 0x10, 1, &word), -TARSK_ERR_NVM);
    // On a timeout the caller's word keeps its old value, so the returned code is the only sign
    // that there is no data.
    EXPECT_EQ(word, 0x7777);
    // 100,000 polls five microseconds apart.
    EXPECT_GE(host.now_ns() - before, 500'000'000u);
}

TEST_F(TarskNvmTest, WordWriteGoesThroughSpiUnderTheSemaphores) {
    const auto before = eeprom->words();
    UINT16 word = 0xBEEF;
    ASSERT_EQ(tarsk_write_nvm(&hw, 0x30, 1, &word), 0);
    // A single word costs exactly one write enable and one write command, and the part commits it
    // once.
    EXPECT_EQ(eeprom->write_enables(), 1u);
    EXPECT_EQ(eeprom->write_commands(), 1u);
    EXPECT_EQ(eeprom->committed_writes(), 1u);
    ExpectReleased();
    UINT16 back = 0;
    ASSERT_EQ(tarsk_read_nvm(&hw, 0x30, 1, &back), 0);
    EXPECT_EQ(back, 0xBEEF);
    auto expected = before;
    expected[0x30] = 0xBEEF;
    // The whole image is compared, not just word 0x30, so that a write which also hits a neighbour
    // or a wrong page is caught.
    EXPECT_EQ(eeprom->words(), expected);
}

TEST_F(TarskNvmTest, WritesGoPageByPage) {
    const auto before = eeprom->words();
    // The count is chosen to cross one page boundary: with 32-byte pages, which hold 16 words,
    // starting at word 6 gives 10 words on the first page and 10 on the second.
    UINT16 data[20];
    for (UINT16 i = 0; i < 20; ++i)
        data[i] = static_cast<UINT16>(0xA000 + i);
    const uint64_t start = host.now_ns();
    ASSERT_EQ(tarsk_write_nvm(&hw, 6, 20, data), 0);
    // Words 6-15 end at byte 32, words 16-25 are the second page.
    EXPECT_EQ(eeprom->write_commands(), 2u);
    // Each page needs its own write enable, so the enables must match the write commands.
    EXPECT_EQ(eeprom->write_enables(), 2u);
    // 20,000,000 ns is two pages at 10 ms each.
    EXPECT_GE(host.now_ns() - start, 20'000'000u); // one semaphore delay per page
    ExpectReleased();
    auto expected = before;
    for (UINT16 i = 0; i < 20; ++i)
        expected[6 + i] = data[i];
    EXPECT_EQ(eeprom->words(), expected);
}

TEST_F(TarskNvmTest, MissingGrantReleasesTheSemaphoreBit) {
    // The acquire has two stages, the ownership bit and then the grant from the control register.
    // Withholding the grant fails the second stage, and the first one must then be undone.
    board->faults().grant_withheld = true;
    const auto before = eeprom->words();
    UINT16 word = 0x1111;
    EXPECT_EQ(tarsk_write_nvm(&hw, 0x30, 1, &word), -TARSK_ERR_NVM);
    EXPECT_EQ(eeprom->words(), before);
    ExpectReleased();
    UINT16 data[2];
    // The SPI reader is called directly because hw.nvm.ops.read uses the register path here, which
    // asks for no grant and would not notice the fault.
    EXPECT_EQ(tarsk_read_nvm_spi(&hw, 0, 2, data), -TARSK_ERR_NVM);
    ExpectReleased();
}

TEST_F(TarskNvmTest, FirmwareHoldingTheNvmBlocksTheWriteForItsBoundedWait) {
    // The firmware's claim is set before the write, so the software can take the hardware
    // semaphore but never the NVM bit behind it.
    board->semaphores().set_firmware_sync(TARSK_SWFW_EEP_SM);
    const auto before = eeprom->words();
    const uint64_t start = host.now_ns();
    UINT16 word = 0x1111;
    EXPECT_EQ(tarsk_write_nvm(&hw, 0x30, 1, &word), -TARSK_ERR_SWFW_SYNC);
    // The wait is bounded at 200 tries of 5 ms, one second in all.
    EXPECT_GE(host.now_ns() - start, 200u * 5'000'000u);
    // Each try takes the hardware semaphore and gives it back before waiting, so that firmware can
    // reach the ownership register to drop its bit; hence one acquisition per try.
    EXPECT_EQ(board->counters().semaphore_acquisitions, 200u);
    EXPECT_EQ(eeprom->words(), before);
    EXPECT_EQ(board->semaphores().sync(), 0x10000u); // only the firmware's bit
    EXPECT_FALSE(board->semaphores().swesmbi_held());
}

TEST_F(TarskNvmTest, StuckHardwareSemaphoreFailsTheAcquire) {
    // Here the semaphore that guards the ownership register cannot be had at all. The caller sees
    // the same error code as when firmware owns the NVM, and no write command reaches the part.
    board->faults().smbi_stuck = true;
    UINT16 word = 0x1111;
    EXPECT_EQ(tarsk_write_nvm(&hw, 0x30, 1, &word), -TARSK_ERR_SWFW_SYNC);
    EXPECT_EQ(eeprom->write_commands(), 0u);
}

TEST_F(TarskNvmTest, AccessErrorFlagsAreClearedBeforeBitBanging) {
    // 0x18000 sets bits 15 and 16, which are left over from an earlier access. The write has to
    // clear them and still succeed.
    board->control().set_eecd_errors(0x18000);
    UINT16 word = 0x2222;
    ASSERT_EQ(tarsk_write_nvm(&hw, 0x31, 1, &word), 0);
    EXPECT_EQ(board->control().eecd_errors(), 0u);
    EXPECT_EQ(eeprom->words()[0x31], 0x2222);
}

TEST_F(TarskNvmTest, AWriteThatDoesNotTakeIsNotNoticedHere) {
    // The chip layer does not read back; the caller compares.
    eeprom->set_writes_fail(true);
    UINT16 word = 0x3333;
    EXPECT_EQ(tarsk_write_nvm(&hw, 0x32, 1, &word), 0);
    // Word 0x32 keeps the 0x0000 it had in the image although the write returned 0, so a zero
    // result means only that the commands were sent.
    EXPECT_EQ(eeprom->words()[0x32], 0x0000);
    ExpectReleased();
}

TEST_F(TarskNvmTest, SectionChecksumUpdateRewritesAllFourSections) {
    // Damage each section.
    for (UINT16 first : tarsk_nvm_section_offsets)
        eeprom->words()[first + 0x10] ^= 0x0F0F;
    // This guards the test itself: without damage that validation notices, the update below would
    // prove nothing.
    ASSERT_NE(tarsk_validate_nvm_checksum(&hw), 0);
    const uint64_t reads = board->counters().eerd_reads;
    ASSERT_EQ(tarsk_update_nvm_checksum(&hw), 0);
    // Each section is 64 words: the update sums the first 63 through the read register and writes
    // the 64th as the checksum, so 4 x 63 = 252 reads and four write commands.
    EXPECT_EQ(board->counters().eerd_reads - reads, 4u * 63u);
    EXPECT_EQ(eeprom->write_commands(), 4u);
    // A section is valid when all 64 words, checksum included, add up to 0xBABA in 16 bits.
    for (UINT16 first : tarsk_nvm_section_offsets)
        EXPECT_EQ(sim::gigabit_section_sum(eeprom->words(), first), 0xBABA) << first;
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), 0);
    ExpectReleased();
}

TEST_F(TarskNvmTest, BlankSectionsGetTheBlankChecksum) {
    for (UINT16 first : tarsk_nvm_section_offsets)
        for (UINT16 i = 0; i < 0x40; ++i)
            eeprom->words()[first + i] = 0xFFFF;
    ASSERT_EQ(tarsk_update_nvm_checksum(&hw), 0);
    // 63 words of 0xFFFF add up to -63, or 0xFFC1 in 16 bits. The checksum is 0xBABA - 0xFFC1 =
    // 0xBABA + 0x3F = 0xBAF9.
    for (UINT16 first : tarsk_nvm_section_offsets)
        EXPECT_EQ(eeprom->words()[first + 0x3F], 0xBAF9);
}

TEST_F(TarskNvmTest, ValidationStopsAtTheFirstBadSection) {
    // Flipping the lowest bit shifts this section's sum by one, the smallest damage a checksum can
    // show.
    eeprom->words()[0xC0 + 5] ^= 1;
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), -TARSK_ERR_NVM);
    // The single-section check tells where the fault lies: 0x80 still passes while 0xC0 fails, and
    // the full validation returns the error of the bad section.
    EXPECT_EQ(tarsk_validate_nvm_checksum_with_offset(&hw, 0x80), 0);
    EXPECT_EQ(tarsk_validate_nvm_checksum_with_offset(&hw, 0xC0), -TARSK_ERR_NVM);
}

TEST_F(TarskNvmTest, DravenicChecksumsFollowTheCompatibilityBit) {
    // The board's own checksum functions are swapped for this family's pair, while
    // tarsk_validate_nvm_checksum and tarsk_update_nvm_checksum keep going through hw.nvm.ops.
    hw.nvm.ops.update = tarsk_update_nvm_checksum_dravenic;
    hw.nvm.ops.validate = tarsk_validate_nvm_checksum_dravenic;
    eeprom->words()[TARSK_NVM_COMPAT] = 0x0000;
    // The sums are repaired after the compatibility word was changed, so that the damage below is
    // the only fault in the image.
    sim::fix_quarrin_checksums(eeprom->words());
    eeprom->words()[0x100 + 7] ^= 0x0100;           // section 3 damaged
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), 0); // only section 0 counts
    ASSERT_EQ(tarsk_update_nvm_checksum(&hw), 0);
    // The update sets bit 15 of the compatibility word as well as rewriting the four checksums;
    // from then on validation covers all the sections.
    EXPECT_EQ(eeprom->words()[TARSK_NVM_COMPAT] & 0x8000, 0x8000);
    for (UINT16 first : tarsk_nvm_section_offsets)
        EXPECT_EQ(sim::gigabit_section_sum(eeprom->words(), first), 0xBABA);
    // The same flip as before brings the old value back, but the update has since summed the
    // changed one, so restoring it now breaks section 3. With bit 15 set, the fault is reported.
    eeprom->words()[0x100 + 7] ^= 0x0100;
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), -TARSK_ERR_NVM);
}

TEST_F(TarskNvmTest, GenericChecksumWorkedExample) {
    hw.nvm.ops.update = tarsk_update_nvm_checksum_generic;
    hw.nvm.ops.validate = tarsk_validate_nvm_checksum_generic;
    // Clearing the section leaves the sum to the two words set below. Word 0x3E is the last one
    // summed, so a loop that ends too early would miss it.
    for (UINT16 i = 0; i < 0x40; ++i)
        eeprom->words()[i] = 0;
    eeprom->words()[0] = 0x1000;
    eeprom->words()[0x3E] = 0x0234; // words 0x00-0x3E sum to 0x1234
    ASSERT_EQ(tarsk_update_nvm_checksum(&hw), 0);
    // 0xBABA - 0x1234 = 0xA886.
    EXPECT_EQ(eeprom->words()[0x3F], 0xA886);
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), 0);
    // One more than the right checksum makes the sum 0xBABB, which must fail.
    eeprom->words()[0x3F] = 0xA887;
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), -TARSK_ERR_NVM);
}

TEST_F(TarskNvmTest, ChecksumErrorsArePassedOn) {
    // The update can fail in two places. First the reads time out, so it must stop before writing
    // a checksum made from missing words.
    board->faults().eerd_never_done = true;
    EXPECT_EQ(tarsk_update_nvm_checksum(&hw), -TARSK_ERR_NVM);
    EXPECT_EQ(eeprom->write_commands(), 0u);
    board->faults().eerd_never_done = false;
    // Now the reads work again and the write fails for want of a grant; that error must reach the
    // caller too.
    board->faults().grant_withheld = true;
    EXPECT_EQ(tarsk_update_nvm_checksum(&hw), -TARSK_ERR_NVM);
}

TEST_F(TarskNvmTest, LedDefaultFallsBackOnBlankWords) {
    struct Case {
        UINT16 word;
        tarsk_media_type media;
        UINT16 expected;
    };
    // Both blank patterns, 0xFFFF and 0x0000, are replaced by a default that depends on the media:
    // 0x8911 for copper and 0x1118 for internal serdes. Any other word, such as 0x4321, is passed
    // through.
    for (const Case c :
         {Case{0xFFFF, tarsk_media_type_copper, 0x8911}, Case{0x0000, tarsk_media_type_internal_serdes, 0x1118},
          Case{0x4321, tarsk_media_type_copper, 0x4321}}) {
        eeprom->words()[4] = c.word;
        hw.phy.media_type = c.media;
        UINT16 data = 0;
        EXPECT_EQ(hw.nvm.ops.valid_led_default(&hw, &data), 0);
        EXPECT_EQ(data, c.expected);
    }
    board->faults().eerd_never_done = true;
    UINT16 data = 0;
    hw.phy.media_type = tarsk_media_type_copper;
    EXPECT_EQ(hw.nvm.ops.valid_led_default(&hw, &data), -TARSK_ERR_NVM);
    // Even when the read fails the output holds the copper default, so a caller that goes on after
    // the error still has a usable LED setting.
    EXPECT_EQ(data, 0x8911);
}

// ---- size detection
// -------------------------------------------------------------------------------

TEST_F(TarskTest, NvmParametersFollowTheControlRegister) {
    struct Case {
        unsigned size_field;
        unsigned address_bits; // of the part, EECD bit 10
        tarsk_nvm_override override;
        UINT16 word_size;
        UINT16 page_size;
        // Kept apart from address_bits because an override wins over what the part reports: a
        // 16-bit part forced to the small type ends up with 8.
        UINT16 expected_address_bits;
        bool spi_read;
    };
    // The size is 64 words shifted left by the size field: 0 gives 64, 6 gives 4096 and 9 gives
    // 0x8000, where larger fields are capped. Pages are 8 bytes for 8 address bits and 32 for 16,
    // but 128 at 0x8000 words whatever the address width, as the row with field 15 shows.
    const Case cases[] = {
        {0, 8, tarsk_nvm_override_none, 64, 8, 8, false},
        {6, 16, tarsk_nvm_override_none, 4096, 32, 16, false},
        {8, 16, tarsk_nvm_override_none, 0x4000, 32, 16, false},
        {9, 16, tarsk_nvm_override_none, 0x8000, 128, 16, true},
        {12, 16, tarsk_nvm_override_none, 0x8000, 128, 16, true},
        {15, 8, tarsk_nvm_override_none, 0x8000, 128, 8, true},
        {6, 16, tarsk_nvm_override_spi_small, 4096, 8, 8, false},
        {6, 8, tarsk_nvm_override_spi_large, 4096, 32, 16, false},
    };
    for (const Case& c : cases) {
        // The model holds just 64 words in each case, because the size under test comes from the
        // board's size field and no word is read.
        auto part = std::make_shared<sim::SpiEeprom>(64, c.address_bits);
        sim::GigabitBoard::Config config;
        config.size_field = c.size_field;
        Attach(std::make_shared<sim::GigabitBoard>(part, config));
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
        // The override has to be in place before tarsk_init_nvm_params, which settles page size
        // and address width from it.
        hw.nvm.override = c.override;
        ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
        EXPECT_EQ(hw.nvm.word_size, c.word_size) << c.size_field;
        EXPECT_EQ(hw.nvm.page_size, c.page_size) << c.size_field;
        EXPECT_EQ(hw.nvm.address_bits, c.expected_address_bits) << c.size_field;
        // At 0x8000 words the read function changes from the register path to SPI; all smaller
        // sizes keep the register path.
        EXPECT_EQ(hw.nvm.ops.read, c.spi_read ? tarsk_read_nvm_spi : tarsk_read_nvm_eerd);
        EXPECT_EQ(hw.nvm.type, tarsk_nvm_eeprom_spi);
        EXPECT_EQ(hw.nvm.opcode_bits, 8);
        EXPECT_EQ(hw.nvm.delay_usec, 1);
    }
}

TEST_F(TarskTest, LargePartsAreReadThroughSpi) {
    // Multiplying by 7, an odd number, and cutting to 16 bits gives each of the 0x8000 words a
    // different value, so a read from a wrong address cannot match by chance.
    std::vector<uint16_t> image(0x8000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint16_t>(i * 7 + 3);
    eeprom = std::make_shared<sim::SpiEeprom>(image.size(), 16);
    eeprom->set_page_size(128);
    eeprom->words() = image;
    sim::GigabitBoard::Config config;
    // 64 << 9 is 0x8000 words, the size at which reads go through SPI.
    config.size_field = 9;
    board = std::make_shared<sim::GigabitBoard>(eeprom, config);
    Attach(board);
    SetUpPavu();
    UINT16 words[5] = {};
    // Word 0x7FF0 is byte 0xFFE0, close to the top of what a 16-bit byte address can reach.
    ASSERT_EQ(tarsk_read_nvm(&hw, 0x7FF0, 5, words), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(words[i], image[0x7FF0 + i]);
    EXPECT_EQ(eeprom->read_commands(), 1u); // one command for all words
    EXPECT_EQ(board->counters().eerd_reads, 0u);
    // Unlike the register path, an SPI read takes ownership and the grant, so both must be given
    // back afterwards.
    EXPECT_EQ(board->semaphores().sync(), 0u);
    EXPECT_FALSE(board->control().requested());
    // A page of 128 bytes holds 64 words.
    UINT16 data[70];
    for (UINT16 i = 0; i < 70; ++i)
        data[i] = static_cast<UINT16>(0x5000 + i);
    // Word 0x100 is byte 0x200, the start of a 128-byte page, so the 70 words split into 64 and 6.
    ASSERT_EQ(tarsk_write_nvm(&hw, 0x100, 70, data), 0);
    EXPECT_EQ(eeprom->write_commands(), 2u);
    for (UINT16 i = 0; i < 70; ++i)
        EXPECT_EQ(eeprom->words()[0x100 + i], data[i]);
}

TEST_F(TarskTest, EightBitAddressingCarriesAddressBitEightInTheOpcode) {
    // 256 words are 512 bytes, which takes nine address bits, one more than this part accepts in
    // its address byte.
    eeprom = std::make_shared<sim::SpiEeprom>(256, 8);
    eeprom->set_page_size(8);
    for (size_t i = 0; i < 256; ++i)
        eeprom->words()[i] = static_cast<uint16_t>(0x1000 + i);
    board = std::make_shared<sim::GigabitBoard>(eeprom, sim::GigabitBoard::Config{});
    Attach(board);
    ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
    // The NVM fields are filled by hand instead of by tarsk_init_nvm_params, which fixes the
    // geometry the SPI code must work with independently of the board's size field.
    hw.nvm.type = tarsk_nvm_eeprom_spi;
    hw.nvm.word_size = 256;
    hw.nvm.address_bits = 8;
    hw.nvm.opcode_bits = 8;
    hw.nvm.page_size = 8;
    hw.nvm.delay_usec = 1;
    // The generic pair is installed as the lock for the SPI calls; the request it leaves behind,
    // if any, is what the last line looks for.
    hw.nvm.ops.acquire = tarsk_acquire_nvm_generic;
    hw.nvm.ops.release = tarsk_release_nvm_generic;
    // Word 0x90 is byte 0x120: opcode 0x0B and address 0x20 on the wire.
    UINT16 word = 0;
    ASSERT_EQ(tarsk_read_nvm_spi(&hw, 0x90, 1, &word), 0);
    EXPECT_EQ(word, 0x1090);
    UINT16 low = 0;
    // Word 0x10 is byte 0x20, the same low address byte as word 0x90. If the ninth bit were
    // dropped, both reads would return 0x1010.
    ASSERT_EQ(tarsk_read_nvm_spi(&hw, 0x10, 1, &low), 0);
    EXPECT_EQ(low, 0x1010);
    UINT16 data[2] = {0xCAFE, 0xF00D};
    ASSERT_EQ(tarsk_write_nvm_spi(&hw, 0x90, 2, data), 0);
    EXPECT_EQ(eeprom->words()[0x90], 0xCAFE);
    EXPECT_EQ(eeprom->words()[0x91], 0xF00D);
    // A write that lost the ninth bit would have landed here.
    EXPECT_EQ(eeprom->words()[0x10], 0x1010);
    EXPECT_FALSE(board->control().requested());
}

// ---- Microwire (the oldest type)
// -------------------------------------------------------------------

class TarskMicrowireTest : public TarskTest {
  protected:
    // Builds a 64-word part with 6 address bits, since 2^6 = 64, on a board that asks for no
    // grant. Word i holds i in both bytes, so word 0x20 reads 0x2020 and a wrong address shows at
    // once.
    void SetUp() override {
        TarskTest::SetUp();
        part = std::make_shared<sim::MicrowireEeprom>(64, 6);
        for (size_t i = 0; i < 64; ++i)
            part->words()[i] = static_cast<uint16_t>(0x0101 * i);
        sim::GigabitBoard::Config config;
        config.grant_required = false;
        board = std::make_shared<sim::GigabitBoard>(part, config);
        Attach(board, 0x1000);
        // With TRUE the call also sets up the NVM parameters, so these tests can access words
        // without a separate init step.
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, TRUE), 0);
    }
    // Held by the fixture so that tests can change and inspect the words behind the driver's back.
    std::shared_ptr<sim::MicrowireEeprom> part;
};

TEST_F(TarskMicrowireTest, ReadsAndWritesWords) {
    EXPECT_EQ(hw.mac.type, tarsk_gorvinth);
    EXPECT_EQ(hw.nvm.type, tarsk_nvm_eeprom_microwire);
    EXPECT_EQ(hw.nvm.word_size, 64);
    UINT16 words[3] = {};
    ASSERT_EQ(tarsk_read_nvm(&hw, 0x20, 3, words), 0);
    EXPECT_EQ(words[0], 0x2020);
    EXPECT_EQ(words[2], 0x2222);
    UINT16 data[2] = {0xABCD, 0x1234};
    // 0x3E and 0x3F are the last two words, so this write ends exactly at the limit of the part.
    ASSERT_EQ(tarsk_write_nvm(&hw, 0x3E, 2, data), 0);
    EXPECT_EQ(part->words()[0x3E], 0xABCD);
    EXPECT_EQ(part->words()[0x3F], 0x1234);
    // Microwire has no pages here: two words take two separate writes.
    EXPECT_EQ(part->writes(), 2u);
    // The generic checksum on the small part.
    ASSERT_EQ(tarsk_update_nvm_checksum(&hw), 0);
    EXPECT_EQ(tarsk_validate_nvm_checksum(&hw), 0);
}

TEST_F(TarskMicrowireTest, AWriteThatNeverCompletesFails) {
    part->set_write_never_completes(true);
    UINT16 word = 0x5A5A;
    // The write has to give up waiting for the part and report it, rather than return success or
    // hang.
    EXPECT_EQ(tarsk_write_nvm(&hw, 5, 1, &word), -TARSK_ERR_NVM);
    EXPECT_EQ(part->words()[5], 0x0505);
}

TEST_F(TarskMicrowireTest, MacAddressComesFromTheFirstThreeWords) {
    part->words()[0] = 0x1100;
    part->words()[1] = 0x3322;
    part->words()[2] = 0x5544;
    ASSERT_EQ(tarsk_read_mac_addr(&hw), 0);
    // Each word gives its low byte first: 0x1100 becomes 00 11. The result goes both to the
    // permanent and to the current address.
    const UINT8 expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(hw.mac.perm_addr, expected, 6), 0);
    EXPECT_EQ(std::memcmp(hw.mac.addr, expected, 6), 0);
}

// ---- part number
// ---------------------------------------------------------------------------------------

TEST_F(TarskNvmTest, LegacyPartNumber) {
    // Without the 0xFAFA marker in word 8, the two words are the number itself, word 8 being the
    // upper half.
    eeprom->words()[8] = 0x1234;
    eeprom->words()[9] = 0x5678;
    UINT32 number = 0;
    ASSERT_EQ(tarsk_read_pba_num(&hw, &number), 0);
    EXPECT_EQ(number, 0x12345678u);
    UINT32 length = 0;
    ASSERT_EQ(tarsk_read_pba_length(&hw, &length), 0);
    // Ten characters and the terminating zero.
    EXPECT_EQ(length, 11u);
    UINT8 text[11];
    ASSERT_EQ(tarsk_read_pba_string(&hw, text, sizeof(text)), 0);
    // The eight hex digits are split as six, a dash, an added 0 and the last two: 12345678 becomes
    // 123456-078.
    EXPECT_STREQ(reinterpret_cast<char*>(text), "123456-078");
    // A buffer of 10 would hold the characters but not the terminator, so it is refused.
    EXPECT_EQ(tarsk_read_pba_string(&hw, text, 10), -TARSK_ERR_NO_SPACE);
    eeprom->words()[8] = 0xABCD;
    eeprom->words()[9] = 0xEF01;
    ASSERT_EQ(tarsk_read_pba_string(&hw, text, sizeof(text)), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "ABCDEF-001");
}

TEST_F(TarskNvmTest, StringPartNumber) {
    // 0xFAFA says that the part number is a string, and word 9 then points to its block at 0x40.
    eeprom->words()[8] = 0xFAFA;
    eeprom->words()[9] = 0x0040;
    const char* characters = "G12345-002";
    // The length counts words and includes itself: 1 + 5 words of two characters each.
    eeprom->words()[0x40] = 6;
    for (int i = 0; i < 5; ++i)
        eeprom->words()[0x41 + i] = static_cast<uint16_t>(characters[2 * i] << 8 | characters[2 * i + 1]);
    UINT32 number = 0;
    // A string part number has no numeric form, so the caller must use the string function
    // instead.
    EXPECT_EQ(tarsk_read_pba_num(&hw, &number), -TARSK_NOT_IMPLEMENTED);
    UINT32 length = 0;
    ASSERT_EQ(tarsk_read_pba_length(&hw, &length), 0);
    // (6 - 1) x 2 characters plus the terminator is 11.
    EXPECT_EQ(length, 11u);
    UINT8 text[16];
    // Filling with 'x' makes a missing terminator visible, as the comparison would run on into the
    // filler.
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(tarsk_read_pba_string(&hw, text, 11), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), characters);
    EXPECT_EQ(tarsk_read_pba_string(&hw, text, 10), -TARSK_ERR_NO_SPACE);
    // The null check comes before the size check: a length of 10 alone would have given the
    // no-space error.
    EXPECT_EQ(tarsk_read_pba_string(&hw, nullptr, 10), -TARSK_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tarsk_read_pba_length(&hw, nullptr), -TARSK_ERR_INVALID_ARGUMENT);
    UINT16 size = 0;
    ASSERT_EQ(tarsk_get_pba_block_size(&hw, nullptr, 0, &size), 0);
    EXPECT_EQ(size, 6);
    // A length of 0 or 0xFFFF means there is no usable block, and the three functions that depend
    // on it report the same error.
    for (UINT16 bad : {0x0000, 0xFFFF}) {
        eeprom->words()[0x40] = bad;
        EXPECT_EQ(tarsk_read_pba_length(&hw, &length), -TARSK_ERR_NVM_PBA_SECTION);
        EXPECT_EQ(tarsk_read_pba_string(&hw, text, 16), -TARSK_ERR_NVM_PBA_SECTION);
        EXPECT_EQ(tarsk_get_pba_block_size(&hw, nullptr, 0, &size), -TARSK_ERR_NVM_PBA_SECTION);
    }
}

TEST(TarskPba, RawBlocksFromAndIntoImages) {
    tarsk_hw hw{};
    std::vector<UINT16> image(0x50, 0);
    image[8] = 0xFAFA;
    image[9] = 0x40;
    image[0x40] = 4;
    image[0x41] = 0x4142;
    UINT16 block[8] = {};
    tarsk_pba pba{{0, 0}, block};
    // Nine words end at index 8, so word 9, the pointer, is missing.
    EXPECT_EQ(tarsk_read_pba_raw(&hw, image.data(), 9, 8, &pba), -TARSK_ERR_PARAM);
    // The block is four words long and the caller allows three.
    EXPECT_EQ(tarsk_read_pba_raw(&hw, image.data(), 0x50, 3, &pba), -TARSK_ERR_PARAM); // too big
    ASSERT_EQ(tarsk_read_pba_raw(&hw, image.data(), 0x50, 8, &pba), 0);
    EXPECT_EQ(block[0], 4);
    EXPECT_EQ(block[1], 0x4142);
    EXPECT_EQ(tarsk_read_pba_raw(&hw, image.data(), 0x42, 8, &pba),
              -TARSK_ERR_PARAM); // past the end
    std::vector<UINT16> target(0x50, 0xFFFF);
    // The two leading words go to 8 and 9, and the block goes where the second of them points,
    // 0x40.
    ASSERT_EQ(tarsk_write_pba_raw(&hw, target.data(), 0x50, &pba), 0);
    EXPECT_EQ(target[8], 0xFAFA);
    EXPECT_EQ(target[0x41], 0x4142);
    pba.pba_block = nullptr;
    // With the marker still set, a block is needed to write, so a null pointer is refused before
    // the image is used.
    EXPECT_EQ(tarsk_write_pba_raw(&hw, target.data(), 0x50, &pba), -TARSK_ERR_PARAM);
    UINT16 size = 0;
    // An image of 0x40 words ends at 0x3F, one short of the length word.
    EXPECT_EQ(tarsk_get_pba_block_size(&hw, image.data(), 0x40, &size), -TARSK_ERR_PARAM);
    image[8] = 0x1234;
    // Without the marker there is no block: success with size 0, not an error.
    ASSERT_EQ(tarsk_get_pba_block_size(&hw, image.data(), 0x50, &size), 0);
    EXPECT_EQ(size, 0);
}

// ---- MAC address and versions
// -----------------------------------------------------------------------------

TEST_F(TarskNvmTest, MacAddressAsLoadedIntoReceiveAddressZero) {
    // The address is taken from the two registers lowest byte first, 00 1B 21 3C and then 4D 50.
    // The upper half of the second register, 0x8000, is not part of it.
    board->registers().set(0x5400, 0x3C211B00);
    board->registers().set(0x5404, 0x8000504D);
    ASSERT_EQ(tarsk_read_mac_addr(&hw), 0);
    const UINT8 expected[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x50};
    EXPECT_EQ(std::memcmp(hw.mac.perm_addr, expected, 6), 0);
    EXPECT_EQ(std::memcmp(hw.mac.addr, expected, 6), 0);
    UINT8 current[6] = {};
    tarsk_get_mac_addr(&hw, current);
    EXPECT_EQ(std::memcmp(current, expected, 6), 0);
}

// The option ROM's version words are placed wide: a pointer that puts them
// past the 16-bit word space gives no option-ROM version (cut to 16 bits
// they would be the first words, reported as the version).
TEST_F(TarskNvmTest, OptionRomVersionPastTheWordSpaceIsNone) {
    struct Case {
        UINT16 pointer;
        UINT16 low_word; // where the low version word would be read cut to 16 bits
    };
    // The low version word sits 0x83 past the pointer: 0xFF80 + 0x83 = 0x10003 and 0xFF7D + 0x83 =
    // 0x10000, which would wrap to words 3 and 0. Plausible version words are put there, so a
    // wrapped read would be reported as valid.
    for (const Case c : {Case{0xFF80, 3}, Case{0xFF7D, 0}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pointer);
        eeprom->words()[0x3D] = c.pointer;
        eeprom->words()[c.low_word] = 0x0102;
        eeprom->words()[c.low_word + 1] = 0x0506;
        // Left uninitialised, so the zeros checked below must come from the function itself.
        tarsk_fw_version version;
        tarsk_get_fw_version(&hw, &version);
        EXPECT_FALSE(version.or_valid);
        EXPECT_EQ(version.or_major, 0);
        EXPECT_EQ(version.or_build, 0);
        EXPECT_EQ(version.or_patch, 0);
    }
}

TEST_F(TarskNvmTest, FirmwareVersionWords) {
    eeprom->words()[0x43] = 0x8012;
    eeprom->words()[0x42] = 0x3456;
    eeprom->words()[5] = 0x1230;
    eeprom->words()[0x3D] = 0x0300;
    eeprom->words()[0x0300 + 0x84] = 0x0506;
    eeprom->words()[0x0300 + 0x83] = 0x0102;
    tarsk_fw_version version;
    tarsk_get_fw_version(&hw, &version);
    EXPECT_EQ(version.eep_major, 1);
    // 0x1230 is read as major 1 and minor 23, the hex digits 2 and 3 turned into the decimal
    // number.
    EXPECT_EQ(version.eep_minor, 23);
    // Word 0x43 is the upper half here. In the next case, where its bit 15 is clear, word 0x42 is
    // the upper half.
    EXPECT_EQ(version.ipsomar_id, 0x80123456u);
    EXPECT_TRUE(version.or_valid);
    EXPECT_EQ(version.or_major, 0x01);
    // The build straddles the two words: the low byte of 0x0102 and the high byte of 0x0506 give
    // 0x0205.
    EXPECT_EQ(version.or_build, 0x0205);
    EXPECT_EQ(version.or_patch, 0x06);
    // Another family member: plain version fields and the other word order.
    hw.mac.type = tarsk_zelmoran;
    eeprom->words()[0x43] = 0x0012;
    eeprom->words()[5] = 0x2345;
    tarsk_get_fw_version(&hw, &version);
    EXPECT_EQ(version.eep_major, 2);
    // From 0x2345 this type takes 2, 0x34 and 5 as they stand, without the decimal conversion seen
    // above.
    EXPECT_EQ(version.eep_minor, 0x34);
    EXPECT_EQ(version.eep_build, 5);
    EXPECT_EQ(version.ipsomar_id, 0x34560012u);
    EXPECT_FALSE(version.or_valid);
    // Outside the family nothing is filled.
    hw.mac.type = tarsk_trelvish;
    tarsk_get_fw_version(&hw, &version);
    // The structure still held the previous result, so the zeros show that it is cleared before
    // the type is checked.
    EXPECT_EQ(version.eep_major, 0);
    EXPECT_EQ(version.ipsomar_id, 0u);
}

// ---- protected blocks
// ------------------------------------------------------------------------------------------

TEST_F(TarskNvmTest, ProtectedBlocksFromTheFamilyTable) {
    eeprom->words()[0x37] = 0xFFFF; // no alternate MAC block
    eeprom->words()[0x3D] = 0x0500; // iSCSI block: 20 bytes
    eeprom->words()[0x501] = 20;
    eeprom->words()[0x3C] = 0xFFFF;
    UINT16 count = 0;
    // A null array asks only for the count, which lets the caller size its buffer before the
    // second call.
    ASSERT_EQ(tarsk_get_protected_blocks(&hw, nullptr, &count, tarsk_block_all, nullptr, 0), 0);
    EXPECT_EQ(count, 12); // 14 rows, two pointer rows blank
    ASSERT_EQ(tarsk_get_protected_blocks(&hw, nullptr, &count, tarsk_block_mac_address, nullptr, 0), 0);
    EXPECT_EQ(count, 4);
    tarsk_nvm_protected_block blocks[12] = {};
    // The count is also an input, the room in the array; 11 is one short of the 12 rows.
    UINT16 room = 11;
    EXPECT_EQ(tarsk_get_protected_blocks(&hw, blocks, &room, tarsk_block_all, nullptr, 0), -TARSK_ERR_NO_SPACE);
    room = 12;
    ASSERT_EQ(tarsk_get_protected_blocks(&hw, blocks, &room, tarsk_block_all, nullptr, 0), 0);
    // This is row 11 of the table: a blank pointer row before it was skipped, so it moved up by
    // one.
    EXPECT_EQ(blocks[10].block_type, tarsk_block_iscsi_boot_config);
    // The size word gives 20 bytes, and a block counts in words, so 10.
    EXPECT_EQ(blocks[10].block_size, 10u);
    // The family table itself is not changed.
    EXPECT_EQ(tarsk_protected_blocks_dravenic[11].block_size, 0u);
    EXPECT_EQ(tarsk_get_protected_blocks(&hw, blocks, nullptr, tarsk_block_all, nullptr, 0),
              -TARSK_ERR_INVALID_ARGUMENT);
}

TEST_F(TarskNvmTest, ProtectedBlockMergeKeepsTheBitsOutsideTheMask) {
    for (UINT16 i = 0; i < 3; ++i)
        eeprom->words()[0x200 + i] = static_cast<uint16_t>(0xAB00 | i);
    UINT16 buffer[3] = {0x1111, 0x2222, 0x3333};
    tarsk_nvm_protected_block block{0x200, tarsk_block_user, FALSE, 0, 3, 0x00FF, buffer};
    std::vector<UINT16> image(0x300, 0);
    // The image starts out as zeros, yet the result has 0xAB in its upper byte: the bits outside
    // the mask come from the chip even when the output goes to an image. For the first word,
    // 0xAB00 and 0x1111 under mask 0x00FF give 0xAB11.
    ASSERT_EQ(tarsk_write_protected_blocks(&hw, &block, 1, image.data(), 0x300), 0);
    EXPECT_EQ(image[0x200], 0xAB11);
    EXPECT_EQ(image[0x202], 0xAB33);
    // A null image sends the same merge to the chip itself.
    ASSERT_EQ(tarsk_write_protected_blocks(&hw, &block, 1, nullptr, 0), 0);
    EXPECT_EQ(eeprom->words()[0x201], 0xAB22);
    UINT16 back[3] = {};
    tarsk_nvm_protected_block reader{0x200, tarsk_block_user, FALSE, 0, 3, 0xFFFF, back};
    ASSERT_EQ(tarsk_read_protected_blocks(&hw, &reader, 1, nullptr, 0), 0);
    EXPECT_EQ(back[2], 0xAB33);
    // An image of 0x201 words holds just the first of the block's three words, so the read is
    // refused.
    EXPECT_EQ(tarsk_read_protected_blocks(&hw, &reader, 1, image.data(), 0x201), -TARSK_ERR_INVALID_ARGUMENT);
    reader.buffer = nullptr;
    EXPECT_EQ(tarsk_read_protected_blocks(&hw, &reader, 1, nullptr, 0), -TARSK_ERR_INVALID_ARGUMENT);
    // With a count of zero no block is looked at, so its null buffer does not matter.
    EXPECT_EQ(tarsk_read_protected_blocks(&hw, &reader, 0, nullptr, 0), 0);
    // A pointer block whose pointer is blank cannot be merged.
    eeprom->words()[0x37] = 0xFFFF;
    tarsk_nvm_protected_block pointed{0x37, tarsk_block_alt_mac_address, TRUE, 0, 3, 0xFFFF, buffer};
    EXPECT_EQ(tarsk_write_protected_blocks(&hw, &pointed, 1, nullptr, 0), -TARSK_ERR_NVM);
}

TEST_F(TarskNvmTest, ProtectedBlockSizes) {
    tarsk_nvm_protected_block pxe{0x3C, tarsk_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr};
    std::vector<UINT16> image(0x100, 0);
    image[0x3C] = 0x80;
    image[0x81] = 0x0C00; // high byte 12: six words
    // The size is in the high byte of the word after the pointed-to one, in bytes; the iSCSI block
    // in the test above uses the plain value of that word.
    ASSERT_EQ(tarsk_get_protected_block_size(&hw, &pxe, image.data(), 0x100), 0);
    EXPECT_EQ(pxe.block_size, 6u);
    tarsk_nvm_protected_block blank{0x3C, tarsk_type_pxe_vlan, TRUE, 0, 0, 0xFFFF, nullptr};
    image[0x3C] = 0xFFFF;
    // A blank pointer is a normal state, an absent block, and gives size 0 with success.
    ASSERT_EQ(tarsk_get_protected_block_size(&hw, &blank, image.data(), 0x100), 0);
    EXPECT_EQ(blank.block_size, 0u);
    tarsk_nvm_protected_block other{0x10, tarsk_block_wol_config, TRUE, 0, 0, 0xFFFF, nullptr};
    // Only some pointer blocks store their own size; for a type without a known size word the
    // request is refused.
    EXPECT_EQ(tarsk_get_protected_block_size(&hw, &other, image.data(), 0x100), -TARSK_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tarsk_get_protected_block_size(&hw, &pxe, image.data(), 0x20),
              0); // size known already
    // Clearing the size forces a new lookup, and now the image of 0x20 words is too short to hold
    // the pointer at 0x3C.
    pxe.block_size = 0;
    EXPECT_EQ(tarsk_get_protected_block_size(&hw, &pxe, image.data(), 0x20), -TARSK_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tarsk_get_protected_block_size(&hw, nullptr, nullptr, 0), -TARSK_ERR_INVALID_ARGUMENT);
}

} // namespace
