// The fourth 10-gigabit generation: its NVM through the firmware's commands
// (through module 3), the checksum on images, the firmware PHY token, the
// sideband pair's failures, the MAC reset kinds, malicious-driver
// detection, anti-spoofing and pruning, DMA coalescing, EEE and receive
// disable.
#include <algorithm>
#include <vector>

#include "generation_fixture.h"
#include "generation_machine.h"
#include "module3/chip/quorin_nvm.h"
#include "module3/chip/quorin_rastovel.h"
#include "module3/chip/quorin_regs.h"

namespace module3_test {
namespace {

using namespace hux_quorin;
using Command = sim::TengigFirmware::Command;

// Opens the device through the adapter handle interface, so what is checked is the path from a
// public call down to the commands the simulated firmware logged and the words the board then
// holds.
class Module3RastovelTest : public GenerationMachineTest {
  protected:
    // Copies the logged commands with the given opcode in the order they were issued, so index 0
    // is the first one sent. Being copies, the results stay usable after the log is cleared.
    std::vector<Command> Commands(UINT8 cmd) const {
        std::vector<Command> found;
        for (const Command& c : board->generation_state().firmware.log())
            if (c.cmd == cmd)
                found.push_back(c);
        return found;
    }
};

TEST_F(Module3RastovelTest, EveryWordAccessIsAFirmwareCommand) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1563);
    ASSERT_NE(handle, nullptr);
    board->generation_state().firmware.clear_log();

    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0x12, &word), 0u);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x2000u);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_EMULATED);
    // The size query and the earlier read may have left commands behind. Clearing again here is
    // what lets the count of exactly one below stand for a single word read.
    board->generation_state().firmware.clear_log();
    // The word is planted straight in the board's NVM, so the read can return 0x4321 only by
    // fetching it now.
    board->nvm()[0x0777] = 0x4321;
    ASSERT_EQ(HuxReadEeprom16(handle, 0x0777, &word), 0u);
    EXPECT_EQ(word, 0x4321);
    ASSERT_EQ(board->generation_state().firmware.log().size(), 1u);
    const Command read = board->generation_state().firmware.log()[0];
    EXPECT_EQ(read.cmd, 0x31);
    EXPECT_EQ(read.byte1, 0);
    EXPECT_EQ(read.byte2, 6);
    EXPECT_EQ(read.checksum, 0xFF);
    // Commands address the NVM in bytes while callers count in words: word 0x0777 becomes byte
    // address 0x0EEE, and one word is a length of 2.
    EXPECT_EQ(read.address, 0x0777u * 2);
    EXPECT_EQ(read.length, 2u);
    // Zero here means that every semaphore bit taken for the access was given back.
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);

    ASSERT_EQ(HuxWriteEeprom16(handle, 0x0778, 0xBEEF), 0u);
    const Command write = board->generation_state().firmware.log().back();
    EXPECT_EQ(write.cmd, 0x33);
    EXPECT_EQ(write.byte2, 10);
    EXPECT_EQ(write.checksum, 0xFF);
    EXPECT_EQ(write.address, 0x0778u * 2);
    EXPECT_EQ(write.length, 2u);
    EXPECT_EQ(write.data, 0xBEEF);
    EXPECT_EQ(board->nvm()[0x0778], 0xBEEF);
    EXPECT_NE(board->shadow_ram().flash_bank(0)[0x0778], 0xBEEF); // the shadow RAM only

    // A buffer of 513 words takes two commands; none for 0 words.
    for (UINT32 i = 0; i < 513; ++i)
        board->nvm()[0x0200 + i] = static_cast<uint16_t>(0x5000 + i);
    board->generation_state().firmware.clear_log();
    std::vector<UINT16> words(513);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0x0200, 513, words.data()), 0u);
    ASSERT_EQ(Commands(0x31).size(), 2u);
    // One command carries at most 1024 bytes, or 512 words. Word 0x0200 is byte 0x0400, so the
    // first command covers 0x0400 to 0x07FF and the second starts at 0x0800 for the one word left,
    // 2 bytes.
    EXPECT_EQ(Commands(0x31)[0].address, 0x0400u);
    EXPECT_EQ(Commands(0x31)[0].length, 1024u);
    EXPECT_EQ(Commands(0x31)[1].address, 0x0800u);
    EXPECT_EQ(Commands(0x31)[1].length, 2u);
    for (UINT32 i = 0; i < 513; ++i)
        ASSERT_EQ(words[i], 0x5000 + i) << i;
    board->generation_state().firmware.clear_log();
    // A count of zero is a success that touches nothing: no command is sent, and the caller's
    // buffer has no valid new contents to rely on.
    EXPECT_EQ(quorin_read_ee_hostif_buffer_Rastovel(Hw(handle), 0, 0, words.data()), QUORIN_SUCCESS);
    EXPECT_EQ(Commands(0x31).size(), 0u);

    // The checksum update writes word 63 and commits.
    board->generation_state().firmware.clear_log();
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    const std::vector<Command>& log = board->generation_state().firmware.log();
    // Guards the size() - 2 index below, which would wrap to a huge value on a log of fewer than
    // two entries.
    ASSERT_GE(log.size(), 2u);
    // The order matters: word 63 has to be in the shadow RAM before the commit (0x36), or the
    // flash would receive the old checksum. The commit must therefore be the last command logged.
    EXPECT_EQ(log[log.size() - 2].cmd, 0x33);
    EXPECT_EQ(log[log.size() - 2].address, 63u * 2);
    EXPECT_EQ(log.back().cmd, 0x36);
    EXPECT_EQ(log.back().byte1, 0);
    EXPECT_EQ(log.back().byte2, 0);
    EXPECT_EQ(board->nvm()[63], sim::TengigNvmChecksumFor(sim::TengigGeneration::Fourth, board->nvm(), 0x2000));
    // Unlike the plain word write above, which left the flash bank unchanged, the commit makes
    // flash and shadow RAM equal. The valid bank is asked for rather than assumed to be bank 0.
    EXPECT_EQ(board->shadow_ram().flash_bank(board->shadow_ram().valid_bank()), board->nvm());
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // A write the firmware does not answer fails; a read whose status byte
    // says failure still takes the data register (the status byte is not
    // looked at).
    board->faults().generations.firmware.no_status.insert(0x33);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x0778, 0x1111), kEepromWriteFailed);
    EXPECT_EQ(board->nvm()[0x0778], 0xBEEF);
    board->faults().generations.firmware.status[0x31] = 0x02;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x0010, &word), 0u);
    // Both the failed write and the read with a bad status must have released the semaphores, just
    // as the successful accesses did.
    EXPECT_EQ(board->registers().get(sim::TengigBoard::kSwFwSync), 0u);
}

TEST_F(Module3RastovelTest, TheSecondEmbeddedVariantReadsItsNvmThroughMovedRegisters) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x15C8);
    ASSERT_NE(handle, nullptr);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, sim::kTengigLan0Section + 1, &word), 0u);
    // This test has not written the word, so the value comes from the board's own image. That
    // shows the read reached the NVM through this variant's registers.
    EXPECT_EQ(word, 0x1B00);
    EXPECT_EQ(Hw(handle)->eeprom.word_size, 0x2000);
    ASSERT_EQ(HuxWriteEeprom16(handle, sim::kTengigLan0Section + 4, 0x0102), 0u);
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->nvm()[63], sim::TengigNvmChecksumFor(sim::TengigGeneration::EmbeddedA, board->nvm(), 0x2000));
    // Its semaphores at 0x15Fxx, all given back.
    EXPECT_EQ(board->registers().get(0x15F78), 0u);
    EXPECT_EQ(board->registers().get(0x15F70), 0u);
    // The two zero checks above would also pass if no semaphore had ever been taken. A grant count
    // above zero rules that out.
    EXPECT_GT(board->counters().generations.regsmp_grants, 0u);
}

} // namespace
} // namespace module3_test

namespace quorin_test {
namespace {

class QuorinRastovelTest : public QuorinGenerationTest {
  protected:
    // Reads the board's register directly, not through the driver, so a check sees the state of
    // the hardware model itself.
    UINT32 Reg(UINT32 offset) { return board->registers().get(offset); }
};

TEST_F(QuorinRastovelTest, ChecksumOnImages) {
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_init_eeprom_params(&hw), QUORIN_SUCCESS);
    ASSERT_EQ(hw.eeprom.word_size, 0x2000);
    auto image = [](size_t words) { return std::vector<UINT16>(words, 0); };
    // The expected checksum is 0xBABA less the sum of the words, cut to 16 bits, so large sums
    // wrap. Widening from UINT16 keeps the result between 0 and 0xFFFF, which cannot be mistaken
    // for a negative error status.
    auto sum = [](UINT32 added) { return static_cast<INT32>(static_cast<UINT16>(0xBABA - added)); };

    std::vector<UINT16> small = image(64);
    // Words 64 and 65 belong to the summed head, so an image of 64 words is too short and is
    // refused; 66 is the smallest size accepted below.
    EXPECT_EQ(quorin_calc_checksum_Rastovel(&hw, small.data(), 64), QUORIN_ERR_PARAM);
    std::vector<UINT16> bare = image(66);
    for (UINT16& w : bare)
        w = 0;
    // A pointer of 0xFFFF leads to no section, yet the pointer word itself still counts. Thirteen
    // words of 0xFFFF add -13 modulo 0x10000, so this image's checksum is 0xBABA + 13 = 0xBAC7.
    for (size_t p = 2; p <= 14; ++p)
        bare[p] = 0xFFFF;
    // Sums words 0 to 65 without word 63, where the checksum is stored. Sections reached through
    // pointers are not included; each case adds its own share separately.
    auto head_sum = [](const std::vector<UINT16>& w) {
        UINT32 s = 0;
        for (size_t i = 0; i < 66; ++i)
            if (i != 63)
                s += w[i];
        return s;
    };
    EXPECT_EQ(quorin_calc_checksum_Rastovel(&hw, bare.data(), 66), sum(head_sum(bare)));
    // Word 63 never enters its own checksum; words 64 and 65 do.
    bare[63] = 0x1234;
    EXPECT_EQ(quorin_calc_checksum_Rastovel(&hw, bare.data(), 66), sum(head_sum(bare)));
    // These two words raise the sum by 3, so the expected result moves from 0xBAC7 to 0xBAC4.
    bare[64] = 1;
    bare[65] = 2;
    EXPECT_EQ(quorin_calc_checksum_Rastovel(&hw, bare.data(), 66), sum(head_sum(bare)));

    // One pointer word under test, where it points, and what the section found there should add to
    // the head. The count is signed so that -1 can mark a refused image, which a section adding 0
    // words is not.
    struct Case {
        const char* name;
        size_t pointer_word;
        UINT16 pointer;
        UINT16 length; // the word at the pointer
        size_t image_words;
        INT32 added; // what the section adds (-1: the image is refused)
    };
    // Every word of an image is 1 beyond the head, the word at the pointer
    // too (or the length, where a length word counts): a fixed section,
    // which begins with the pointed word, adds its size.
    const Case cases[] = {
        {"word 6: 36 words from the pointer", 6, 0x100, 1, 0x200, 36},
        {"word 7: 8 words", 7, 0x100, 1, 0x200, 8},
        {"word 8: 8 words", 8, 0x100, 1, 0x200, 8},
        {"word 9: the words after its length word", 9, 0x100, 5, 0x200, 5},
        {"word 2 has a length word too", 2, 0x100, 3, 0x200, 3},
        {"word 4 names no section", 4, 0x100, 5, 0x200, 0},
        {"word 5 names no section", 5, 0x100, 5, 0x200, 0},
        {"a length of 0", 9, 0x100, 0, 0x200, 0},
        {"a length of 0xFFFF", 9, 0x100, 0xFFFF, 0x200, 0},
        {"a pointer at the NVM's size", 9, 0x2000, 5, 0x200, 0},
        {"a pointer of 0", 9, 0x0000, 5, 0x200, 0},
        {"a pointer past the image", 9, 0x300, 5, 0x200, -1},
        {"a section past the image", 9, 0x1FC, 5, 0x200, -1},
        {"a fixed section past the image", 6, 0x1F0, 1, 0x200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT16> w(c.image_words, 1);
        // The head starts at zero, so that only the pointer words, and whatever a case places
        // there, contribute to the head's sum.
        for (size_t i = 0; i < 66; ++i)
            w[i] = 0;
        for (size_t p = 2; p <= 14; ++p)
            w[p] = 0xFFFF;
        w[c.pointer_word] = c.pointer;
        // Pointers such as 0x300 and 0x2000 lie outside the 0x200-word image and must not be
        // written through. A pointer of 0 does pass this check and puts the length into word 0,
        // inside the head.
        if (c.pointer < c.image_words)
            w[c.pointer] = c.length;
        // Taken only after the pointer and length are in place, because the pointer word always
        // lies in the head and the length does too when the pointer is 0.
        const UINT32 head = head_sum(w);
        const INT32 result = quorin_calc_checksum_Rastovel(&hw, w.data(), static_cast<UINT32>(w.size()));
        if (c.added < 0) {
            EXPECT_EQ(result, QUORIN_ERR_PARAM);
            continue;
        }
        // For word 9 with length 5, the twelve remaining 0xFFFF words give -12, the pointer 0x100
        // and the section 5. The sum is 0xF9, and the checksum 0xBABA - 0xF9 = 0xB9C1. The length
        // word itself is not added.
        EXPECT_EQ(result, sum(head + static_cast<UINT32>(c.added)));
    }
}

// A read carries at most 0xFFFF words: a protected block of the whole
// 16-bit word space is refused, not read as a run of no words, which the
// firmware road answers with success and the block's buffer left unread.
TEST_F(QuorinRastovelTest, AProtectedBlockOfTheWholeWordSpaceIsNotReadAsNone) {
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    struct Row {
        UINT32 word_address;
        UINT32 block_size;
        INT32 status;
    };
    // 0x10000 is one more than a 16-bit count can hold and would be cut to 0. The second row sends
    // an ordinary two-word block down the same path to show that only the size causes the refusal.
    for (const Row row : {Row{0, 0x10000, QUORIN_ERR_INVALID_ARGUMENT}, Row{0x0777, 2, QUORIN_SUCCESS}}) {
        SCOPED_TRACE(testing::Message() << row.word_address << " + " << row.block_size);
        board->nvm()[0x0777] = 0x4321;
        // The filler differs from the planted 0x4321, so a success that never filled the buffer
        // would be caught.
        std::vector<UINT16> buffer(row.block_size, 0x7777);
        quorin_eeprom_protected_block block{
            row.word_address, quorin_type_general_config, FALSE, 0, row.block_size, 0xFFFF, buffer.data()};
        EXPECT_EQ(quorin_read_protected_blocks(&hw, &block, 1, nullptr, 0), row.status);
        if (row.status == QUORIN_SUCCESS) {
            EXPECT_EQ(buffer[0], 0x4321);
        }
    }
}

TEST_F(QuorinRastovelTest, TheTokenAloneTakesNoRegisterSemaphore) {
    ASSERT_EQ(OpenGeneration(0x15C8), QUORIN_SUCCESS);
    board->faults().generations.firmware.token_busy = sim::kTengigForever;
    board->generation_state().firmware.clear_log();
    window->writes.clear();
    EXPECT_EQ(quorin_acquire_swfw_sync_Rastovela(&hw, QUORIN_GSSR_TOKEN_SM), QUORIN_ERR_FW_TOKEN_BUSY);
    // A busy answer is retried, and the acquire gives up with the busy status after 999 requests.
    EXPECT_EQ(board->generation_state().firmware.count(0x0A), 999u);
    // Only the host interface's own bit (0x400) and the register semaphore
    // were ever written.
    for (UINT32 value : window->writes_to(0x15F78))
        EXPECT_EQ(value & ~0x80000400u, 0u);

    // Granted after two busy answers; a refusal is -39 at once; the release.
    board->faults().generations.firmware.token_busy = 2;
    board->generation_state().firmware.clear_log();
    EXPECT_EQ(quorin_acquire_swfw_sync_Rastovela(&hw, QUORIN_GSSR_TOKEN_SM | QUORIN_GSSR_PHY0_SM), QUORIN_SUCCESS);
    // Two busy answers and the one that grants the token make three requests. The count is taken
    // before the release, because the release sends a command with the same opcode.
    EXPECT_EQ(board->generation_state().firmware.count(0x0A), 3u);
    EXPECT_EQ(board->generation_state().firmware.token_holder(), 0);
    EXPECT_EQ(Reg(0x15F78) & QUORIN_GSSR_PHY0_SM, QUORIN_GSSR_PHY0_SM);
    quorin_release_swfw_sync_Rastovela(&hw, QUORIN_GSSR_TOKEN_SM | QUORIN_GSSR_PHY0_SM);
    // A holder of -1 means that nobody has the token, while 0 above was this port.
    EXPECT_EQ(board->generation_state().firmware.token_holder(), -1);
    EXPECT_EQ(Reg(0x15F78), 0u);
    board->faults().generations.firmware.token_refused = true;
    EXPECT_EQ(quorin_get_phy_token(&hw), QUORIN_ERR_FW_REFUSED);
    EXPECT_EQ(quorin_acquire_swfw_sync_Rastovela(&hw, QUORIN_GSSR_TOKEN_SM | QUORIN_GSSR_PHY0_SM),
              QUORIN_ERR_FW_REFUSED);
    // PHY0 was asked for together with the refused token. A failed acquire must leave neither
    // held, since the caller will not release after an error.
    EXPECT_EQ(Reg(0x15F78), 0u);
    board->faults().generations.firmware.token_refused = false;
    // The refusal switch is turned off first, so the failure of the release comes from the
    // command's status alone.
    board->faults().generations.firmware.status[0x0A] = 0x03;
    WatchMessages();
    EXPECT_EQ(quorin_put_phy_token(&hw), QUORIN_ERR_FW_REFUSED);
    EXPECT_TRUE(Printed("quorin_put_phy_token: Put PHY Token host interface command failed"));
}

TEST_F(QuorinRastovelTest, SidebandFailuresLeaveTheValueAndReleaseTheSemaphore) {
    ASSERT_EQ(OpenGeneration(0x15AB), QUORIN_SUCCESS);
    board->generation_state().sideband.set(0, 0x420C, 0x12345678);
    UINT32 value = 0;
    ASSERT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x420C, 0, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);
    ASSERT_EQ(quorin_write_jessaril_sb_reg(&hw, 0x4C, 2, 0xA5), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().sideband.get(2, 0x4C), 0xA5u);
    // The address register carries the register offset in its low bits and the device type from
    // bit 28 up: offset 0x4C on type 2 is 0x2000004C.
    EXPECT_EQ(board->registers().last_write(0x11144), 0x4Cu | 2u << 28);

    WatchMessages();
    board->faults().generations.sideband_busy_reads = sim::kTengigForever;
    // A marker the sideband never returns here. If it survives the call, the failed read left the
    // caller's variable alone.
    value = 0xDEAD;
    EXPECT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x420C, 0, &value), QUORIN_ERR_PHY);
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_EQ(Reg(sim::TengigBoard::kSwFwSync) & 0x6u, 0u);
    EXPECT_TRUE(Printed("quorin_jessaril_wait: Wait timed out"));

    board->faults().generations.sideband_busy_reads = 0;
    // Both the injected busy count and the busy state the board is already in are cleared, so the
    // next failure is caused by the error response and not by another timeout.
    board->generation_state().sideband_busy = 0;
    // Bit 18 marks the response as failed and the bits from 20 up hold the error code, which the
    // driver's messages print in hexadecimal as 5a.
    board->faults().generations.sideband_error = 0x1u << 18 | 0x5Au << 20;
    EXPECT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x420C, 0, &value), QUORIN_ERR_PHY);
    EXPECT_EQ(value, 0xDEADu);
    EXPECT_TRUE(Printed("quorin_read_jessaril_sb_reg_rastovel: Failed to read, error 5a"));
    EXPECT_EQ(quorin_write_jessaril_sb_reg(&hw, 0x420C, 0, 1), QUORIN_ERR_PHY);
    EXPECT_TRUE(Printed("quorin_write_jessaril_sb_reg_rastovel: Failed to write, error 5a"));
    EXPECT_EQ(Reg(sim::TengigBoard::kSwFwSync) & 0x6u, 0u);
    // The PHY semaphores refused: that status, no sideband access.
    board->faults().generations.sideband_error = 0;
    board->registers().set(sim::TengigBoard::kSwFwSync, 0x2);
    // Taken after the semaphore is marked as held, so an unchanged log size shows that the read
    // stopped before it reached the sideband.
    const size_t accesses = board->generation_state().sideband.log().size();
    EXPECT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x420C, 0, &value), QUORIN_ERR_SWFW_SYNC);
    EXPECT_EQ(board->generation_state().sideband.log().size(), accesses);

    // Through the firmware: the out value written even when the command
    // failed.
    ASSERT_EQ(OpenGeneration(0x15C4), QUORIN_SUCCESS);
    board->generation_state().sideband.set(0, 0x5054, 0xCAFEF00D);
    ASSERT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x5054, 0, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0xCAFEF00Du);
    ASSERT_EQ(quorin_write_jessaril_sb_reg(&hw, 0x5054, 0, 0x11223344), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x5054), 0x11223344u);
    board->faults().generations.firmware.no_status.insert(0x0B);
    value = 0xDEAD;
    EXPECT_EQ(quorin_read_jessaril_sb_reg(&hw, 0x5054, 0, &value), QUORIN_ERR_HOST_INTERFACE);
    // This is the opposite of the direct road above, where 0xDEAD survived a failure. A caller
    // must check the status before using the value, and cannot count on its old contents being
    // kept.
    EXPECT_NE(value, 0xDEADu);
}

TEST_F(QuorinRastovelTest, MacResetKinds) {
    ASSERT_EQ(OpenGeneration(0x15AB), QUORIN_SUCCESS);
    // Collects the reset bits from the recorded writes to the control register, in order, and
    // skips writes that carry none. The result shows both which kind of reset was made and how
    // many times.
    auto kinds = [this]() {
        std::vector<UINT32> kinds;
        for (UINT32 value : window->writes_to(QUORIN_CTRL))
            if (value & QUORIN_CTRL_RST_MASK)
                kinds.push_back(value & QUORIN_CTRL_RST_MASK);
        return kinds;
    };
    hw.force_full_reset = TRUE;
    board->registers().set(QUORIN_LINKS, 0x40000000);
    window->writes.clear();
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(kinds(), std::vector<UINT32>{QUORIN_CTRL_LNK_RST});
    // With the same LINKS value but no forced full reset, the driver picks the plain reset instead
    // of the link reset.
    hw.force_full_reset = FALSE;
    window->writes.clear();
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(kinds(), std::vector<UINT32>{QUORIN_CTRL_RST});
    // With LINKS at 0 the link reset is chosen even though no full reset is forced. The flag set
    // below makes it happen twice, and the driver clears the flag so that the next reset is single
    // again.
    board->registers().set(QUORIN_LINKS, 0);
    window->writes.clear();
    hw.mac.flags |= QUORIN_FLAGS_DOUBLE_RESET_REQUIRED;
    ASSERT_EQ(quorin_reset_hw(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(kinds(), (std::vector<UINT32>{QUORIN_CTRL_LNK_RST, QUORIN_CTRL_LNK_RST}));
    EXPECT_EQ(hw.mac.flags & QUORIN_FLAGS_DOUBLE_RESET_REQUIRED, 0);
    EXPECT_EQ(hw.mac.num_rar_entries, 128u);
    EXPECT_EQ(hw.mac.perm_addr[5], 0xAB);
    // A reset that never completes: -15, the addresses still set up.
    board->faults().reset_stuck = true;
    // Wiped so that 0xAB can come back only if the failing reset still went on to read the
    // address.
    hw.mac.perm_addr[5] = 0;
    EXPECT_EQ(quorin_reset_hw(&hw), QUORIN_ERR_RESET_FAILED);
    EXPECT_EQ(hw.mac.perm_addr[5], 0xAB);
    board->faults().reset_stuck = false;
    // The bus information of the embedded variants.
    ASSERT_EQ(quorin_get_bus_info(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.bus.width, quorin_bus_width_unknown);
    EXPECT_EQ(hw.bus.speed, quorin_bus_speed_unknown);
}

TEST_F(QuorinRastovelTest, MaliciousDriverDetectionSpoofingAndPruning) {
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    quorin_enable_mdd(&hw);
    EXPECT_EQ(Reg(0x4A80), 0x60u);
    EXPECT_EQ(Reg(0x2F00), 0x30000000u);
    quorin_disable_mdd(&hw);
    EXPECT_EQ(Reg(0x4A80), 0u);
    EXPECT_EQ(Reg(0x2F00), 0u);

    // Four queues a function: queue bit 5 is function 1, queue 32 function 8.
    board->registers().set(0x5818, 10);
    board->registers().set(0x8130, 1u << 5);
    board->registers().set(0x2FB4, 1u);
    UINT32 bitmap[2] = {0, 0};
    quorin_mdd_event(&hw, bitmap);
    // With four queues each, queue 5 belongs to function 5 / 4 = 1. Bit 0 of 0x2FB4 is queue 32,
    // so function 32 / 4 = 8. Events from the two register sets are merged into one bitmap.
    EXPECT_EQ(bitmap[0], (1u << 1) | (1u << 8));
    EXPECT_EQ(bitmap[1], 0u);
    EXPECT_EQ(Reg(0x8130), 1u << 5);    // not cleared
    board->registers().set(0x5818, 12); // eight queues
    board->registers().set(0x813C, 1u << 31);
    quorin_mdd_event(&hw, bitmap);
    // Register 0x813C starts at queue 96, so its bit 31 is queue 127, and 127 / 8 = 15. Only this
    // bit is tested because the earlier events are still pending and set bits of their own.
    EXPECT_EQ(bitmap[0] & (1u << 15), 1u << 15);

    board->registers().set(0x5818, 10);
    quorin_restore_mdd_vf(&hw, 1);
    // Function 1 owns queues 4 to 7, hence bits 4 to 7 in both register sets. Function 31 below
    // owns queues 124 to 127, the top four bits of the fourth register.
    EXPECT_EQ(board->registers().last_write(0x8130), 0xF0u);
    EXPECT_EQ(board->registers().last_write(0x2FB0), 0xF0u);
    quorin_restore_mdd_vf(&hw, 31);
    EXPECT_EQ(board->registers().last_write(0x813C), 0xF0000000u);
    // A function whose first queue is 128 or more has no bits to restore.
    const size_t writes = window->writes.size();
    // 32 x 4 = 128 is the first queue past the four 32-bit registers, so writing for it would land
    // on some other register.
    quorin_restore_mdd_vf(&hw, 32);
    quorin_restore_mdd_vf(&hw, 0xFFFFFFFFu);
    EXPECT_EQ(window->writes.size(), writes);

    quorin_set_ethertype_anti_spoofing(&hw, TRUE, 9);
    // Each register serves eight functions, with these bits starting at 16. Function 9 is the
    // second of functions 8 to 15, so its bit is 16 + 1 = 17.
    EXPECT_EQ(Reg(0x8204), 1u << 17);
    quorin_set_ethertype_anti_spoofing(&hw, FALSE, 9);
    EXPECT_EQ(Reg(0x8204), 0u);
    // Functions outside 0 to 63 have no bit.
    quorin_set_ethertype_anti_spoofing(&hw, TRUE, 64);
    quorin_set_ethertype_anti_spoofing(&hw, TRUE, -1);
    // The two writes since the count was taken are the enable and the disable for function 9, so
    // functions 64 and -1 caused none.
    EXPECT_EQ(window->writes.size(), writes + 2);

    quorin_set_source_address_pruning(&hw, TRUE, 33);
    quorin_set_source_address_pruning(&hw, TRUE, 2);
    // One bit a function over two 32-bit registers: function 2 is bit 2 of the first, and function
    // 33 is bit 33 - 32 = 1 of the second.
    EXPECT_EQ(Reg(0x50B0), 0x4u);
    EXPECT_EQ(Reg(0x50B4), 0x2u);
    quorin_set_source_address_pruning(&hw, FALSE, 33);
    EXPECT_EQ(Reg(0x50B4), 0u);
    const size_t before = window->writes.size();
    quorin_set_source_address_pruning(&hw, TRUE, 64);
    EXPECT_EQ(window->writes.size(), before);
}

TEST_F(QuorinRastovelTest, DmaCoalescing) {
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    board->registers().set(0x4268, 9u << 26); // a 9 KB frame
    board->registers().set(0x3C00, 160u << 10);
    board->registers().set(0x3C04, 4u << 10);
    // The low nine bits, where the threshold goes, are filled with ones, as are bits 12 and up.
    // The checks below can then tell a replaced threshold from a damaged neighbour.
    for (UINT32 tc = 0; tc < 8; ++tc)
        board->registers().set(0x3300 + 4 * tc, 0xFFFFF1FFu);
    auto& config = hw.mac.dmac_config;
    config.watchdog_timer = 1000;
    config.num_tcs = 2;
    config.link_speed = QUORIN_LINK_SPEED_10GB_FULL;
    // Preset to show what the configuration keeps: 0x25000000 survives, while the enable bit 31 is
    // dropped and set again as part of 0x90000000.
    board->registers().set(QUORIN_DMACR, 0xA5000000);
    ASSERT_EQ(quorin_dmac_config(&hw), QUORIN_SUCCESS);
    // Watchdog field (1000 x 100) >> 12 = 24, enabled.
    EXPECT_EQ(Reg(QUORIN_DMACR), 0x25000000u | 0x90000000u | 24);
    EXPECT_EQ(Reg(0x3300), 0xFFFFF000u | 75); // 160 KB less the 85 KB headroom
    // The second class has a 4 KB buffer, less than the 85 KB headroom, so the threshold is raised
    // to the 9 KB frame size. The third class is beyond num_tcs, and its threshold becomes 0.
    EXPECT_EQ(Reg(0x3304), 0xFFFFF000u | 9);  // never below a frame
    EXPECT_EQ(Reg(0x3308), 0xFFFFF000u);
    // The coalescing class of storage traffic; a 1 Gb/s headroom.
    config.fcoe_en = TRUE;
    config.fcoe_tc = 3;
    config.link_speed = QUORIN_LINK_SPEED_1GB_FULL;
    ASSERT_EQ(quorin_dmac_config(&hw), QUORIN_SUCCESS);
    // Class 3 is bit 3 of a field that starts at bit 16, so it appears as 1 << 19 = 0x00080000.
    EXPECT_EQ(Reg(QUORIN_DMACR), 0xB5000000u | 0x00080000u | 24);
    // At 1 Gb/s the headroom is only 9 KB, which gives 160 - 9 = 151.
    EXPECT_EQ(Reg(0x3300) & 0x1FFu, 151u);
    // A watchdog of 0 leaves coalescing off and the thresholds alone.
    config.watchdog_timer = 0;
    // Zeroed so that a threshold write by the next call would be visible.
    board->registers().set(0x3300, 0);
    ASSERT_EQ(quorin_dmac_config(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(Reg(QUORIN_DMACR) & 0x80000000u, 0u);
    EXPECT_EQ(Reg(0x3300), 0u);
    // Updating the classes fills in the thresholds and turns the enable bit on even though the
    // watchdog is still 0. A call after the configuration therefore undoes its decision to leave
    // coalescing off.
    ASSERT_EQ(quorin_dmac_update_tcs(&hw), QUORIN_SUCCESS);
    EXPECT_NE(Reg(QUORIN_DMACR) & 0x80000000u, 0u);
    EXPECT_EQ(Reg(0x3300), 151u);
}

TEST_F(QuorinRastovelTest, EnergyEfficientEthernet) {
    // The first embedded variant with its fuses clear: nothing changes.
    ASSERT_EQ(OpenGeneration(0x15AB), QUORIN_SUCCESS);
    board->registers().set(QUORIN_EEE_CTRL, 0x1);
    const size_t accesses = board->generation_state().sideband.log().size();
    ASSERT_EQ(quorin_setup_eee(&hw, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(Reg(QUORIN_EEE_CTRL), 0x1u);
    EXPECT_EQ(board->generation_state().sideband.log().size(), accesses);
    // Disabling is not held back by the fuses: it still goes over the sideband, where it clears
    // the two bits of 0x05000000 and sets 0x00008000.
    ASSERT_EQ(quorin_setup_eee(&hw, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C) & 0x05008000u, 0x00008000u);

    // Fuses set: the backplane link control, then the MAC's bits.
    ASSERT_EQ(OpenGeneration(0x15AB, [](sim::TengigBoardConfig& c) { c.variant.fuses = 0xC0; }), QUORIN_SUCCESS);
    board->generation_state().sideband.set(0, 0x420C, 0x00008000);
    ASSERT_EQ(quorin_setup_eee(&hw, TRUE), QUORIN_SUCCESS);
    // Enabling is the exact reverse: the two bits are set and 0x00008000, planted just above, is
    // cleared.
    EXPECT_EQ(board->generation_state().sideband.get(0, 0x420C), 0x05000000u);
    EXPECT_EQ(Reg(QUORIN_EEE_CTRL), 0x00030000u);
    // A failed sideband read: returned, the MAC's bits left.
    board->faults().generations.sideband_error = 0x1u << 18;
    // The sideband comes first and the MAC register after it, so an error on the way returns with
    // the MAC still as the last successful call left it.
    EXPECT_EQ(quorin_setup_eee(&hw, FALSE), QUORIN_ERR_PHY);
    EXPECT_EQ(Reg(QUORIN_EEE_CTRL), 0x00030000u);

    // The discrete controller: the PHY's auto-negotiation register.
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    ASSERT_EQ(quorin_setup_eee(&hw, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(board->mdio().phy(0)->get_mmd(7, 0x3C), 0xE);
    EXPECT_EQ(Reg(QUORIN_EEE_CTRL), 0x00030000u);
    ASSERT_EQ(quorin_setup_eee(&hw, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(board->mdio().phy(0)->get_mmd(7, 0x3C), 0);
    EXPECT_EQ(Reg(QUORIN_EEE_CTRL), 0u);
}

TEST_F(QuorinRastovelTest, ReceiveDisableAsksTheFirmwareFirst) {
    ASSERT_EQ(OpenGeneration(0x1563), QUORIN_SUCCESS);
    board->registers().set(QUORIN_RXCTRL, 0x3);
    board->registers().set(QUORIN_PFDTXGSWC, 0x1);
    quorin_disable_rx(&hw);
    // Disabling receive also clears the loopback bit in PFDTXGSWC and records in set_lben that it
    // had been on, so that a later enable can restore it.
    EXPECT_TRUE(hw.mac.set_lben);
    EXPECT_EQ(Reg(QUORIN_PFDTXGSWC), 0u);
    // Only bit 0, the receive enable, goes away; bit 1 was set before and has to survive.
    EXPECT_EQ(Reg(QUORIN_RXCTRL), 0x2u);
    ASSERT_EQ(board->generation_state().firmware.count(0xDE), 1u);
    const sim::TengigFirmware::Command command = board->generation_state().firmware.log().back();
    EXPECT_EQ(command.byte1, 1);
    EXPECT_EQ(command.checksum, 0xFF);
    EXPECT_EQ(command.port, 0);
    // Receive off already: nothing asked.
    quorin_disable_rx(&hw);
    EXPECT_EQ(board->generation_state().firmware.count(0xDE), 1u);
    // The second call returns without forgetting the loopback bit, although the register now reads
    // 0. Otherwise two disables in a row would lose it for the next enable.
    EXPECT_TRUE(hw.mac.set_lben);
    // The firmware does not answer: the register is cleared directly.
    board->registers().set(QUORIN_RXCTRL, 0x1);
    board->faults().generations.firmware.no_status.insert(0xDE);
    quorin_disable_rx(&hw);
    // The loopback bit was already clear when this call began, so there is nothing to restore and
    // the flag becomes false.
    EXPECT_FALSE(hw.mac.set_lben);
    EXPECT_EQ(Reg(QUORIN_RXCTRL), 0u);
    // The generic receive enable puts the loopback bit back.
    hw.mac.set_lben = TRUE;
    quorin_enable_rx(&hw);
    EXPECT_EQ(Reg(QUORIN_PFDTXGSWC), 1u);
}

} // namespace
} // namespace quorin_test
