// NVM words of a 10-gigabit adapter through the public calls: detection on
// first use, reads within the size, bit-banged writes under the semaphores,
// checksum update, manual detection, buffered access and the size word.
#include "module3_fixture.h"

#include "module3/chip/quorin_nvm.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// The tests run the public NVM calls on a simulated adapter and compare the answers with the board
// model's own state: its stored words, its SPI and read-register counters, and its semaphore
// registers. Detection happens on the first NVM call rather than at opening, so a test that counts
// traffic either does one read first or takes its snapshot after opening. Tests that need a
// damaged image prepare it before the driver starts and then open the adapter themselves. Some
// reach past the public calls into the handle to plant a size or look at what detection recorded.
class Module3NvmTest : public Module3BoardTest {};

TEST_F(Module3NvmTest, FirstReadDetectsTheNvmFromTheControlRegister) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // A reference, not a copy, so the same name shows the chip record before and after the first
    // read changes it.
    const quorin_hw& hw = Interface(handle)->Shared;
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_uninitialized);
    const uint64_t sessions = board->counters().spi_sessions;

    UINT16 pointer = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0x2F, &pointer), 0u);
    EXPECT_EQ(pointer, sim::kDunmarrowVpdPointer);
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_spi);
    EXPECT_EQ(hw.eeprom.word_size, 0x4000);
    EXPECT_EQ(hw.eeprom.address_bits, 16);
    // The checksum was right: the stored settings work, the semaphore
    // delay becomes 10 ms, no manual detection ran.
    EXPECT_EQ(hw.eeprom.semaphore_delay, 10u);
    const HUX_EEPROM_INFORMATION& info = handle->EepromInfo;
    EXPECT_EQ(info.Type, HUX_EEPROM_SPI);
    EXPECT_EQ(info.SizeInWords, 0x4000u);
    EXPECT_EQ(info.AddressBits, 16);
    EXPECT_TRUE(info.Present);
    EXPECT_TRUE(info.Detected);
    EXPECT_FALSE(info.ManuallyDetected);
    // Reads go through the read register only.
    EXPECT_EQ(board->counters().spi_sessions, sessions);
    // One word needs one register read. A count above 63 fits a detection that also walked the
    // image to verify its checksum.
    EXPECT_GT(board->counters().eerd_reads, 0x3Fu);

    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x4000u);
    EXPECT_EQ(HuxGetEepromSize(handle, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(Module3NvmTest, WordIndexIsCheckedAsAWholeNumber) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    UINT16 value = 0x1234;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x3FFF, &value), 0u);
    // Cut to 16 bits, 0x10000 and 0x10005 would become the valid indexes 0 and 5, so they show
    // that the full 32-bit value is compared. 0x4000 is the first index past the end.
    for (UINT32 index : {0x4000u, 0x10000u, 0x10005u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HuxReadEeprom16(handle, index, &value), kEepromIndexBad) << index;
        EXPECT_EQ(HuxWriteEeprom16(handle, index, 0), kEepromIndexBad) << index;
    }
}

TEST_F(Module3MachineTest, WithoutNvmAccessTheSizeIsZeroAndNothingIsTouched) {
    board_ = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    // With 0x40000000 as the flags, the adapter opens but has no NVM access, and the index check
    // then refuses even word 0.
    ASSERT_EQ(Open(kBoard, &handle, 0x40000000), 0u);
    const uint64_t reads = board_->counters().eerd_reads;
    const uint64_t sessions = board_->counters().spi_sessions;
    // Starts at 7 so that a 0 afterwards proves the call wrote the result.
    UINT32 size = 7;
    EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0u);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &value), kEepromIndexBad);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0, 1), kEepromIndexBad);
    EXPECT_EQ(board_->counters().eerd_reads, reads);
    EXPECT_EQ(board_->counters().spi_sessions, sessions);
    // No size word can be made for a size of 0.
    UINT16 word = 0xABCD;
    EXPECT_EQ(HuxCalculateEepromSizeWord(handle, &word), kEepromSizeIncorrect);
    EXPECT_EQ(word, 0xABCD);
}

TEST_F(Module3NvmTest, WordWriteIsOneGuardedSpiWriteAndChecksumFollows) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    UINT16 pointer = 0;
    // This read triggers detection before the snapshots below, so detection's own traffic and
    // delays are not charged to the write.
    ASSERT_EQ(HuxReadEeprom16(handle, 0x2F, &pointer), 0u);
    const std::vector<uint16_t> before = board->nvm();
    const uint64_t enables = board->eeprom().write_enables();
    const uint64_t writes = board->eeprom().write_commands();
    const UINT64 start = NowMs();

    ASSERT_EQ(HuxWriteEeprom16(handle, pointer + 5u, 0xBEEF), 0u);
    // One enable and one command mean that both bytes of the word travel in a single SPI write.
    EXPECT_EQ(board->eeprom().write_enables() - enables, 1u);
    EXPECT_EQ(board->eeprom().write_commands() - writes, 1u);
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);
    // The write cycle's 10 ms and the semaphore delay's 10 ms.
    EXPECT_GE(NowMs() - start, 20u);
    // Everything is released afterwards.
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(board->semaphores().swsm() & 0x3u, 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEec) & 0x40u, 0u);

    UINT16 value = 0;
    // Writes go over the SPI lines but reads use the read register, so this checks the word by the
    // other path.
    ASSERT_EQ(HuxReadEeprom16(handle, pointer + 5u, &value), 0u);
    EXPECT_EQ(value, 0xBEEF);
    // A word of a checksummed section, then the checksum update.
    ASSERT_EQ(HuxWriteEeprom16(handle, sim::kDunmarrowLan0Section + 6u, 0x1234), 0u);
    // A word write does not refresh the checksum. Validation keeps failing until
    // HuxUpdateEepromChecksum runs.
    EXPECT_EQ(HuxValidateEepromChecksum(handle), kEepromReadFailed);
    UINT16 computed = 0;
    // The computed sum is delivered even though the status reports a mismatch with the stored one.
    // A caller must not take the failure to mean that the output is unset.
    EXPECT_EQ(HuxCalculateEepromChecksum(handle, &computed), kEepromImageBad);
    EXPECT_EQ(computed, sim::TengigNvmChecksum(board->nvm()));
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->nvm()[0x3F], sim::TengigNvmChecksum(board->nvm()));
    // Just three words may differ from the snapshot: the two written here and the checksum at
    // 0x3F.
    for (size_t i = 0; i < before.size(); ++i) {
        if (i != pointer + 5u && i != sim::kDunmarrowLan0Section + 6u && i != 0x3Fu) {
            ASSERT_EQ(board->nvm()[i], before[i]) << i;
        }
    }
}

TEST_F(Module3NvmTest, BufferedAccessChecksTheRun) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    UINT16 words[4] = {};
    // The start is valid but the run is not: 0x3FFF + 4 goes past the size of 0x4000.
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 0x3FFF, 4, words), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 0, 0, words), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 0, 4, nullptr), HUX_INVALID_PARAMETER);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, sim::kDunmarrowLan0Section, 4, words), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[i], board->nvm()[sim::kDunmarrowLan0Section + i]) << i;
    UINT16 data[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_EQ(HuxWriteEepromBuffer16(handle, 0x3000, 3, data), 0u);
    EXPECT_EQ(board->nvm()[0x3000], 0x1111);
    EXPECT_EQ(board->nvm()[0x3002], 0x3333);
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);
}

TEST_F(Module3NvmTest, SizeWordHoldsTheExponentAndKeepsTheOtherBits) {
    board->nvm()[0] = 0xA0C5;
    // Changing word 0 breaks the checksum, and a wrong checksum would send the first use into
    // manual detection.
    sim::TengigNvmFixChecksum(board->nvm());
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    UINT16 word = 0;
    ASSERT_EQ(HuxCalculateEepromSizeWord(handle, &word), 0u);
    // The exponent is log2(size / 64) in bits 8 to 11. 0x4000 / 64 = 256 = 2^8, so 0xA0C5 becomes
    // 0xA8C5. The old field was 0, which would mean 64 words, so the size used was not taken from
    // word 0.
    EXPECT_EQ(word, 0xA8C5); // 0x4000 words: exponent 8
    EXPECT_EQ(HuxVerifyEepromSizeWord(handle), kEepromSizeIncorrect);

    // Against a caller image: only the image's first word changes.
    UINT16 image[4] = {0x1234, 1, 2, 3};
    const std::vector<uint16_t> before = board->nvm();
    BOOLEAN updated = FALSE;
    ASSERT_EQ(HuxUpdateEepromSizeWord(handle, image, 4, &updated), 0u);
    EXPECT_TRUE(updated);
    // The field goes from 2 to 8 and the other twelve bits of 0x1234 stay.
    EXPECT_EQ(image[0], 0x1834);
    EXPECT_EQ(board->nvm(), before);
    ASSERT_EQ(HuxUpdateEepromSizeWord(handle, image, 4, &updated), 0u);
    // The flag was TRUE from the first call, so the call itself must clear it when the field is
    // already right.
    EXPECT_FALSE(updated);

    // Against the NVM: word 0 is rewritten.
    ASSERT_EQ(HuxUpdateEepromSizeWord(handle, nullptr, 0, &updated), 0u);
    EXPECT_TRUE(updated);
    EXPECT_EQ(board->nvm()[0], 0xA8C5);
    EXPECT_EQ(HuxVerifyEepromSizeWord(handle), 0u);
}

TEST_F(Module3NvmTest, SizeOutsideTheWordsRangeIsRefused) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    struct Case {
        UINT32 Size;
        HUX_STATUS Expected;
    };
    // Accepted sizes are powers of two from 64 to 0x8000, giving exponents 0 to 9. 100 is inside
    // the range but no power of two. 0x10000 is refused although its exponent, 10, would fit in
    // four bits.
    for (Case c : {Case{0, kEepromSizeIncorrect}, Case{32, kEepromSizeIncorrect}, Case{64, 0},
                   Case{100, kEepromSizeIncorrect}, Case{0x8000, 0}, Case{0x10000, kEepromSizeIncorrect}}) {
        // Marks the planted size as already found, so the calculation uses it instead of the
        // board's real 0x4000 words.
        handle->EepromInfo.ManuallyDetected = TRUE;
        handle->EepromInfo.SizeInWords = c.Size;
        UINT16 word = 0x5555;
        EXPECT_EQ(_HuxQuorinCalculateEepromSizeWordEx(handle, &word, nullptr, 0), c.Expected) << c.Size;
        if (c.Expected != 0) {
            EXPECT_EQ(word, 0x5555) << c.Size;
        }
    }
    handle->EepromInfo.SizeInWords = 64;
    UINT16 image[1] = {0xFFFF};
    UINT16 word = 0;
    ASSERT_EQ(_HuxQuorinCalculateEepromSizeWordEx(handle, &word, image, 1), 0u);
    // 64 words give exponent 0, so the field is cleared rather than merged: 0xFFFF becomes 0xF0FF.
    EXPECT_EQ(word, 0xF0FF);
}

class Module3ManualDetectionTest : public Module3MachineTest {};

TEST_F(Module3ManualDetectionTest, WrongChecksumRunsTheTrialAndTheAliasingProbe) {
    std::vector<uint16_t> image = MakeBoard()->nvm();
    // Adding 1 makes the stored checksum wrong whatever it was, and the cast lets 0xFFFF wrap to
    // 0.
    image[0x3F] = static_cast<uint16_t>(image[0x3F] + 1);
    // A recognisable value in the last word, so that a marker left behind by detection would show.
    image[0x3FFF] = 0x4242;
    board_ = AddBoard(kBoard, {}, image);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    const uint64_t enables = board_->eeprom().write_enables();

    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x4000u);
    const HUX_EEPROM_INFORMATION& info = handle->EepromInfo;
    EXPECT_TRUE(info.ManuallyDetected);
    EXPECT_EQ(info.Type, HUX_EEPROM_SPI);
    EXPECT_EQ(info.AddressBits, 16);
    EXPECT_EQ(Interface(handle)->Shared.eeprom.word_size, 0x4000);
    // The trial's marker and the probe's marker were both put back: the
    // last word holds what it held.
    EXPECT_EQ(board_->nvm()[0x3FFF], 0x4242);
    // Two markers written and two words restored make at least four writes, each with its own
    // enable.
    EXPECT_GE(board_->eeprom().write_enables() - enables, 4u);
    EXPECT_EQ(board_->counters().spi_unguarded_sessions, 0u);
    // Once detected, the size stays.
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x4000u);
    EXPECT_EQ(HuxManuallyDetectEeprom(nullptr), kHandleInvalid);
}

TEST_F(Module3ManualDetectionTest, NoWorkingWidthIsReportedAsABadImage) {
    std::vector<uint16_t> image = MakeBoard()->nvm();
    image[0x3F] = static_cast<uint16_t>(image[0x3F] + 1);
    board_ = AddBoard(kBoard, {}, image);
    // With failing writes, no address width can read its trial marker back.
    board_->eeprom().set_writes_fail(true);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    EXPECT_EQ(HuxManuallyDetectEeprom(handle), kEepromImageBad);
    // A failed detection must not be recorded as done, or later calls would rely on a size nobody
    // found.
    EXPECT_FALSE(handle->EepromInfo.ManuallyDetected);
}

} // namespace
} // namespace module3_test
