// NVM access on the board model: parameters from the NVM control register,
// EERD/EEWR register paths, the bit-banged SPI path with its semaphore and
// grant, page bursts and the page-size probe, the sectioned checksum and
// the second generation's read-path choice.
#include "quorin_fixture.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_nvm.h"
#include "module3/chip/quorin_sem.h"

namespace quorin_test {
namespace {

class QuorinNvmTest : public QuorinBoardTest {
  protected:
    // A board whose EEPROM has `words` words, with `image` (default: the
    // word index as value) and the second generation's operations.
    void MakeNvmBoard(size_t words, unsigned size_field, unsigned address_bits = 16, std::vector<uint16_t> image = {}) {
        sim::TengigBoardConfig config;
        config.eeprom_words = words;
        config.eeprom_size_field = size_field;
        config.eeprom_address_bits = address_bits;
        if (image.empty()) {
            image.resize(words);
            for (size_t i = 0; i < words; ++i)
                image[i] = static_cast<uint16_t>(0x5A00 ^ i);
        }
        MakeBoard(config, image);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }

    UINT32 Sync() { return board->registers().read(sim::TengigBoard::kSwFwSync); }
    UINT32 Eec() { return board->registers().read(sim::TengigBoard::kEec); }
    // The NVM is released: no semaphore bit, no request, deselected.
    void ExpectReleased() {
        EXPECT_EQ(Sync(), 0u);
        EXPECT_EQ(Eec() & 0x40u, 0u);
        EXPECT_EQ(Eec() & 0x2u, 0x2u);
        EXPECT_EQ(board->semaphores().swsm() & 0x3u, 0u);
    }
};

TEST_F(QuorinNvmTest, ParametersComeFromTheControlRegisterOnce) {
    struct Case {
        unsigned field;
        unsigned address_bits;
        UINT16 words;
    };
    for (const Case c : {Case{6, 16, 4096}, Case{8, 16, 16384}, Case{0, 8, 64}, Case{2, 8, 256}, Case{9, 16, 32768},
                         Case{10, 16, 0}, Case{15, 16, 0}}) {
        MakeNvmBoard(256, c.field, c.address_bits);
        ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
        EXPECT_EQ(hw.eeprom.type, quorin_eeprom_spi) << c.field;
        EXPECT_EQ(hw.eeprom.word_size, c.words) << c.field;
        EXPECT_EQ(hw.eeprom.address_bits, c.address_bits) << c.field;
        EXPECT_EQ(hw.eeprom.semaphore_delay, 10u);
        EXPECT_EQ(hw.eeprom.word_page_size, 0);
    }
    // With a size that does not fit, every access fails.
    UINT16 word = 0;
    EXPECT_EQ(quorin_read_eeprom(&hw, 0, &word), QUORIN_ERR_NVM);
    EXPECT_EQ(quorin_write_eeprom(&hw, 0, 0), QUORIN_ERR_NVM);

    // Once detected, the parameters stay.
    MakeNvmBoard(256, 2, 8);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    hw.eeprom.word_size = 7;
    hw.eeprom.address_bits = 16;
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.word_size, 7);
    EXPECT_EQ(hw.eeprom.address_bits, 16);
}

TEST_F(QuorinNvmTest, AbsentEepromLeavesTypeNoneAndSizeUntouched) {
    sim::TengigBoardConfig config;
    config.eeprom_present = false;
    config.eeprom_address_bits = 8;
    MakeBoard(config);
    hw.mvals = quorin_mvals_base;
    ASSERT_EQ(quorin_init_eeprom_params_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_none);
    EXPECT_EQ(hw.eeprom.word_size, 0);
    EXPECT_EQ(hw.eeprom.address_bits, 8);
}

TEST_F(QuorinNvmTest, EerdReadsAWholeRunInsideTheNvm) {
    MakeNvmBoard(4096, 6);
    const UINT64 reads = board->counters().eerd_reads;
    const UINT64 sessions = board->counters().spi_sessions;
    UINT16 words[3] = {};
    EXPECT_EQ(quorin_read_eerd_buffer_generic(&hw, 0, 0, words), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_read_eerd_buffer_generic(&hw, 4096, 1, words), QUORIN_ERR_NVM);
    ASSERT_EQ(quorin_read_eerd_buffer_generic(&hw, 4093, 3, words), QUORIN_SUCCESS);
    EXPECT_EQ(words[2], board->nvm()[4095]);
    EXPECT_EQ(board->counters().eerd_reads - reads, 3u); // one per word
    ASSERT_EQ(quorin_read_eerd_generic(&hw, 17, words), QUORIN_SUCCESS);
    EXPECT_EQ(words[0], board->nvm()[17]);
    EXPECT_EQ(board->counters().spi_sessions, sessions); // the register path never bit-bangs
}

// A run that starts inside the NVM and goes on past its end is refused
// before its first word is read or written, however far it would reach.
TEST_F(QuorinNvmTest, EerdAndEewrRefuseARunPastTheNvmEnd) {
    struct Case {
        UINT16 offset;
        UINT16 words;
    };
    for (const Case c : {Case{4095, 2}, Case{4094, 3}, Case{1, 4096}, Case{0, 0xFFFF}, Case{0x0FFF, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.words);
        MakeNvmBoard(4096, 6);
        const std::vector<uint16_t> before = board->nvm();
        const UINT64 reads = board->counters().eerd_reads;
        const UINT64 writes = board->counters().eewr_writes;
        std::vector<UINT16> data(c.words, 0x7777);
        EXPECT_EQ(quorin_read_eerd_buffer_generic(&hw, c.offset, c.words, data.data()), QUORIN_ERR_NVM);
        EXPECT_EQ(board->counters().eerd_reads, reads);
        EXPECT_EQ(data[0], 0x7777);
        EXPECT_EQ(quorin_write_eewr_buffer_generic(&hw, c.offset, c.words, data.data()), QUORIN_ERR_NVM);
        EXPECT_EQ(board->counters().eewr_writes, writes);
        EXPECT_EQ(board->nvm(), before);
    }
}

TEST_F(QuorinNvmTest, EerdTimeoutAndAFailedUpdateLeaveTheChecksumWord) {
    MakeNvmBoard(4096, 6);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    const UINT16 stored = board->nvm()[0x3F];
    board->faults().eerd_never_done = true;
    const UINT64 start = NowMs();
    UINT16 word = 0;
    EXPECT_EQ(quorin_read_eerd_generic(&hw, 1, &word), QUORIN_ERR_NVM);
    EXPECT_GE(NowMs() - start, 500u); // 100000 polls, 5 us apart
    EXPECT_EQ(quorin_update_eeprom_checksum(&hw), QUORIN_ERR_NVM);
    EXPECT_EQ(board->nvm()[0x3F], stored);
}

TEST_F(QuorinNvmTest, EewrWritesAWordAndTimesOut) {
    MakeNvmBoard(4096, 6);
    ASSERT_EQ(quorin_write_eewr_generic(&hw, 0x123, 0xC0DE), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x123], 0xC0DE);
    UINT16 words[2] = {1, 2};
    EXPECT_EQ(quorin_write_eewr_buffer_generic(&hw, 0, 0, words), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_write_eewr_buffer_generic(&hw, 4096, 1, words), QUORIN_ERR_NVM);
    ASSERT_EQ(quorin_write_eewr_buffer_generic(&hw, 0x200, 2, words), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x201], 2);
    board->faults().eewr_never_done = true;
    EXPECT_EQ(quorin_write_eewr_generic(&hw, 0x124, 1), QUORIN_ERR_NVM);
    EXPECT_EQ(board->nvm()[0x124], static_cast<uint16_t>(0x5A00 ^ 0x124));
}

TEST_F(QuorinNvmTest, BitBangReadAcrossTheEightBitAddressBoundary) {
    MakeNvmBoard(256, 2, 8);
    UINT16 words[4] = {};
    ASSERT_EQ(quorin_read_eeprom_buffer_bit_bang_generic(&hw, 126, 4, words), QUORIN_SUCCESS);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[i], board->nvm()[126 + i]) << i;
    EXPECT_EQ(board->eeprom().read_commands(), 4u);
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);
    ExpectReleased();

    EXPECT_EQ(quorin_read_eeprom_buffer_bit_bang_generic(&hw, 0, 0, words), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(quorin_read_eeprom_buffer_bit_bang_generic(&hw, 253, 4, words), QUORIN_ERR_NVM);
    EXPECT_EQ(quorin_read_eeprom_bit_bang_generic(&hw, 256, words), QUORIN_ERR_NVM);
}

TEST_F(QuorinNvmTest, LongBitBangReadsRunInChunksOfAtMost256Words) {
    MakeNvmBoard(4096, 6);
    std::vector<UINT16> words(600);
    ASSERT_EQ(quorin_read_eeprom_buffer_bit_bang_generic(&hw, 1000, 600, words.data()), QUORIN_SUCCESS);
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i], board->nvm()[1000 + i]) << i;
    // Three acquire/release cycles: 256, 256 and 88 words.
    EXPECT_EQ(board->eeprom().read_commands(), 600u);
    ExpectReleased();
}

TEST_F(QuorinNvmTest, EachWordIsItsOwnWriteCycleWithoutAPageSize) {
    MakeNvmBoard(4096, 6);
    const std::vector<uint16_t> before = board->nvm();
    UINT16 data[3] = {0x1111, 0x2222, 0x3333};
    const UINT64 start = NowMs();
    ASSERT_EQ(quorin_write_eeprom_buffer_bit_bang_generic(&hw, 0x300, 3, data), QUORIN_SUCCESS);
    EXPECT_GE(NowMs() - start, 30u + 10u); // 10 ms per cycle, then the semaphore delay
    EXPECT_EQ(board->eeprom().write_enables(), 3u);
    EXPECT_EQ(board->eeprom().write_commands(), 3u);
    EXPECT_EQ(board->eeprom().committed_writes(), 3u);
    for (size_t i = 0; i < before.size(); ++i) {
        const uint16_t want = i >= 0x300 && i < 0x303 ? data[i - 0x300] : before[i];
        ASSERT_EQ(board->nvm()[i], want) << i;
    }
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);
    ExpectReleased();
}

TEST_F(QuorinNvmTest, PageBurstsStopAtPageEnds) {
    MakeNvmBoard(4096, 6);
    hw.eeprom.word_page_size = 16; // the model's 32-byte pages
    std::vector<UINT16> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT16>(0xA000 + i);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    hw.eeprom.word_page_size = 16;
    ASSERT_EQ(quorin_write_eeprom_buffer_bit_bang_generic(&hw, 10, 40, data.data()), QUORIN_SUCCESS);
    EXPECT_EQ(board->eeprom().write_commands(), 4u); // 6, 16, 16 and 2 words
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(board->nvm()[10 + i], data[i]) << i;
    EXPECT_EQ(board->nvm()[9], static_cast<uint16_t>(0x5A00 ^ 9));
    EXPECT_EQ(board->nvm()[50], static_cast<uint16_t>(0x5A00 ^ 50));
}

TEST_F(QuorinNvmTest, LongWriteProbesThePageSizeFirst) {
    MakeNvmBoard(4096, 6);
    std::vector<UINT16> data(130);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT16>(0x7000 + i);
    ASSERT_EQ(quorin_write_eeprom_buffer_bit_bang_generic(&hw, 0x400, 130, data.data()), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.word_page_size, 16);
    // The probe's burst, the burst that puts back the page it wrote over,
    // then 130 words in 16-word pages (9 bursts).
    EXPECT_EQ(board->eeprom().write_commands(), 1u + 1u + 9u);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(board->nvm()[0x400 + i], data[i]) << i;
}

// A first word that kept an older value is not what a wrapping page
// leaves: the probe fails and the page size stays unknown, so the write
// that follows takes one cycle per word and every word lands where it
// belongs. A page size is taken only when the first word says 128 minus a
// power of two and the page's last word holds the last value written (the
// model's pages are 16 words; a stale 0 would pass for 128 on the first
// word alone).
TEST_F(QuorinNvmTest, AProbeThatReadsBackNoPageEdgeKeepsThePageSizeUnknown) {
    struct Case {
        uint16_t stale; // the first word's value, which writes leave
        UINT16 page;    // the page size the probe then takes
    };
    const Case cases[] = {{0x0000, 0}, {0x0040, 0}, {0x0070, 16}, {0x007F, 1},
                          {0x0041, 0}, {0x0080, 0}, {0x5A00, 0},  {0xFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stale);
        MakeNvmBoard(4096, 6);
        board->nvm()[0x400] = c.stale;
        board->eeprom().set_read_only_word(0x400);
        ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
        const INT32 probed = quorin_detect_eeprom_page_size_generic(&hw, 0x400);
        EXPECT_EQ(hw.eeprom.word_page_size, c.page);
        EXPECT_EQ(probed, c.page == 0 ? QUORIN_ERR_NVM : QUORIN_SUCCESS);
        ExpectReleased();
    }
    // The long write after a failed probe: one cycle per word, none wrapped.
    MakeNvmBoard(4096, 6);
    board->nvm()[0x400] = 0x5A00;
    board->eeprom().set_read_only_word(0x400);
    std::vector<UINT16> data(130);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT16>(0x7000 + i);
    ASSERT_EQ(quorin_write_eeprom_buffer_bit_bang_generic(&hw, 0x400, 130, data.data()), QUORIN_SUCCESS);
    EXPECT_EQ(hw.eeprom.word_page_size, 0);
    // The probe's burst, one cycle per word it changed to put it back
    // (words 1-15 of the model's first page; word 0 kept its value), then
    // one per word of the write.
    EXPECT_EQ(board->eeprom().write_commands(), 1u + 15u + 130u);
    EXPECT_EQ(board->nvm()[0x400], 0x5A00);
    for (size_t i = 1; i < data.size(); ++i)
        ASSERT_EQ(board->nvm()[0x400 + i], data[i]) << i;
}

TEST_F(QuorinNvmTest, FailuresReleaseTheNvm) {
    MakeNvmBoard(4096, 6);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    const std::vector<uint16_t> before = board->nvm();

    board->faults().grant_never = true;
    EXPECT_EQ(quorin_write_eeprom(&hw, 5, 0), QUORIN_ERR_NVM);
    ExpectReleased();
    board->faults().grant_never = false;

    board->faults().spi_busy = true;
    EXPECT_EQ(quorin_write_eeprom(&hw, 5, 0), QUORIN_ERR_NVM);
    ExpectReleased();
    board->faults().spi_busy = false;

    board->faults().smbi_stuck = true;
    EXPECT_EQ(quorin_write_eeprom(&hw, 5, 0), QUORIN_ERR_SWFW_SYNC);
    board->faults().smbi_stuck = false;
    ExpectReleased();

    board->faults().swesmbi_never = true;
    EXPECT_EQ(quorin_write_eeprom(&hw, 5, 0), QUORIN_ERR_SWFW_SYNC);
    board->faults().swesmbi_never = false;
    ExpectReleased();

    EXPECT_EQ(board->eeprom().write_commands(), 0u);
    EXPECT_EQ(board->nvm(), before);
}

TEST_F(QuorinNvmTest, FirmwareHoldingTheNvmTimesOutAndItsStaleBitIsCleared) {
    MakeNvmBoard(4096, 6);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    board->registers().set(sim::TengigBoard::kSwFwSync, 0x20); // firmware's NVM bit
    const UINT64 start = NowMs();
    EXPECT_EQ(quorin_write_eeprom(&hw, 5, 0x55), QUORIN_ERR_SWFW_SYNC);
    EXPECT_GE(NowMs() - start, 1000u); // 200 attempts, 5 ms apart
    EXPECT_EQ(Sync(), 0u);
    ASSERT_EQ(quorin_write_eeprom(&hw, 5, 0x55), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[5], 0x55);
}

TEST_F(QuorinNvmTest, DebugModeSkipsTheSoftwareSemaphore) {
    MakeNvmBoard(4096, 6);
    hw.mac.debug_mode = 1;
    board->faults().smbi_stuck = true;
    board->registers().set(sim::TengigBoard::kSwsm, 0);
    ASSERT_EQ(quorin_get_eeprom_semaphore(&hw), QUORIN_SUCCESS);
    quorin_release_eeprom_semaphore(&hw);
    ASSERT_EQ(quorin_write_eeprom(&hw, 6, 0x66), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[6], 0x66);
}

TEST_F(QuorinNvmTest, ChecksumCases) {
    // An all-zero NVM: no sections, checksum 0xBABA.
    MakeNvmBoard(4096, 6, 16, std::vector<uint16_t>(4096, 0));
    EXPECT_EQ(quorin_calc_eeprom_checksum_generic(&hw), 0xBABA);

    // Words 0..0x3E summing to 0xBABA and no sections give 0.
    std::vector<uint16_t> image(4096, 0);
    image[0x20] = 0xBABA;
    MakeNvmBoard(4096, 6, 16, image);
    EXPECT_EQ(quorin_calc_eeprom_checksum_generic(&hw), 0);

    // A section is summed from the word after its length word.
    image[0x04] = 0x100;
    image[0x100] = 3;
    image[0x101] = 1;
    image[0x102] = 2;
    image[0x103] = 3;
    image[0x104] = 0x4000; // past the section
    MakeNvmBoard(4096, 6, 16, image);
    EXPECT_EQ(quorin_calc_eeprom_checksum_generic(&hw), static_cast<UINT16>(0 - 0x100 - 6));
    EXPECT_EQ(quorin_calc_eeprom_checksum_generic(&hw), sim::TengigNvmChecksum(image));

    // A section running past the NVM end fails the computation.
    image[0x05] = 4090;
    image[4090] = 20;
    MakeNvmBoard(4096, 6, 16, image);
    EXPECT_EQ(quorin_calc_eeprom_checksum_generic(&hw), QUORIN_ERR_NVM);
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_ERR_NVM);
}

TEST_F(QuorinNvmTest, ValidateComparesAndUpdateWritesWordThreeF) {
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
    image[0x3F] ^= 1;
    MakeNvmBoard(16384, 8, 16, image);
    UINT16 computed = 0;
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_ERR_NVM_CHECKSUM);
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, &computed), QUORIN_ERR_NVM_CHECKSUM);
    EXPECT_EQ(computed, sim::TengigNvmChecksum(image));
    ASSERT_EQ(quorin_update_eeprom_checksum(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(board->nvm()[0x3F], computed);
    EXPECT_EQ(board->eeprom().write_commands(), 1u);
    EXPECT_EQ(quorin_validate_eeprom_checksum(&hw, nullptr), QUORIN_SUCCESS);
}

TEST_F(QuorinNvmTest, SecondGenerationChoosesEerdWithinItsReach) {
    MakeNvmBoard(32768, 9);
    // Before the parameters are known every read is bit-banged.
    hw.eeprom.type = quorin_eeprom_uninitialized;
    const UINT64 eerd = board->counters().eerd_reads;
    UINT16 word = 0;
    ASSERT_EQ(quorin_read_eeprom(&hw, 3, &word), QUORIN_SUCCESS);
    EXPECT_EQ(word, board->nvm()[3]);
    EXPECT_EQ(board->counters().eerd_reads, eerd);
    EXPECT_EQ(board->eeprom().read_commands(), 1u);
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_spi);

    ASSERT_EQ(quorin_read_eeprom(&hw, 0x3FFF, &word), QUORIN_SUCCESS);
    EXPECT_EQ(word, board->nvm()[0x3FFF]);
    EXPECT_EQ(board->counters().eerd_reads, eerd + 1);
    ASSERT_EQ(quorin_read_eeprom(&hw, 0x4000, &word), QUORIN_SUCCESS);
    EXPECT_EQ(word, board->nvm()[0x4000]);
    EXPECT_EQ(board->eeprom().read_commands(), 2u);

    std::vector<UINT16> words(17);
    ASSERT_EQ(quorin_read_eeprom_buffer(&hw, 0x3FF0, 16, words.data()), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().eerd_reads, eerd + 17);
    ASSERT_EQ(quorin_read_eeprom_buffer(&hw, 0x3FF0, 17, words.data()), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().eerd_reads, eerd + 17);
    EXPECT_EQ(board->eeprom().read_commands(), 2u + 17u);
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], board->nvm()[0x3FF0 + i]);

    hw.eeprom.type = quorin_flash;
    ASSERT_EQ(quorin_read_eeprom(&hw, 3, &word), QUORIN_SUCCESS);
    EXPECT_EQ(board->counters().eerd_reads, eerd + 17);
    EXPECT_EQ(board->eeprom().read_commands(), 2u + 17u + 1u);
}

} // namespace
} // namespace quorin_test
