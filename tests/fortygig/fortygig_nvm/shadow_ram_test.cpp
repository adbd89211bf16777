// The shadow RAM of a 40-gigabit adapter through the library's EEPROM
// calls: size, word and buffer reads, writes confirmed by the firmware's
// completion event (a read-only word refused), the checksum against the
// test's own sum of the model's words, the version text and tracking id,
// and the blank NVM's writes through the shadow-RAM control registers.
#include <gtest/gtest.h>

#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "tests/module5/module5_fixture.h"

namespace shadow_ram_test {
namespace {

using module5_test::Module5MachineTest;

constexpr HUX_STATUS kReadOnlyWord = 0xC86A203Eu;
constexpr HUX_STATUS kAqCommandFailed = 0xC86A0A02u;
constexpr UINT32 kWords = 32768;

TEST_F(Module5MachineTest, EepromViewReadsTheShadowRamWordsChecksumVersionAndTrackingId) {
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.nvm_version = 0x1234, .map_version = 0x2047});
    image[0x7FFF] = 0x7A7A;
    image[sim::fortygig_nvm::kChecksum] = sim::FortygigNvmChecksum(image);
    auto board = AddBoard(kBoard, {}, image);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, kWords);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_EMULATED);
    EXPECT_TRUE(handle->EepromInfo.Present);
    for (UINT32 word : {0u, 0x29u, 0x3Fu, 0x1234u, 0x7FFFu}) {
        UINT16 value = 0;
        ASSERT_EQ(HuxReadEeprom16(handle, word, &value), 0u) << word;
        EXPECT_EQ(value, image[word]) << word;
    }
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, kWords, &value), 1u);
    // A run across a sector's end, and one that passes the shadow RAM's.
    std::vector<UINT16> run(300);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 2000, 300, run.data()), 0u);
    EXPECT_EQ(run, std::vector<UINT16>(image.begin() + 2000, image.begin() + 2300));
    EXPECT_EQ(HuxReadEepromBuffer16(handle, kWords - 10, 11, run.data()), 1u);

    UINT16 checksum = 0;
    ASSERT_EQ(HuxCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, sim::FortygigNvmChecksum(board->nvm()));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    CHAR version[32] = {};
    ASSERT_EQ(HuxGetEepromVersion(handle, version), 0u);
    EXPECT_STREQ(version, "1.34 MAP2.47");
    UINT32 id = 0;
    ASSERT_EQ(HuxReadIpsomarId(handle, &id), 0u);
    EXPECT_EQ(id, 0x8000ABCDu);
    UINT32 original = 0;
    ASSERT_EQ(handle->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset(&original), 0u);
    EXPECT_EQ(original, 52u);
    // Every word was read under the firmware's NVM resource, given back.
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
    EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);
}

TEST_F(Module5MachineTest, WordWritesWaitForTheirCompletionAndTheChecksumIsTheModelsSum) {
    auto board = AddBoard(kBoard);
    board->mark_read_only(0x500, 1);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // Unrelated events on the receive queue are passed over.
    board->firmware().interleave_events(true);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x400, 0xBEEF), 0u);
    EXPECT_EQ(board->nvm()[0x400], 0xBEEF);
    const sim::AdminCommand* update = board->last_command(0x0703, sim::AdminSet::Tools);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->param32(4), 0x800u); // byte offset
    EXPECT_EQ(update->param16(2), 2u);     // bytes

    EXPECT_EQ(HuxWriteEeprom16(handle, 0x500, 0x1111), kReadOnlyWord);
    EXPECT_NE(board->nvm()[0x500], 0x1111);
    EXPECT_EQ(HuxWriteEeprom16(handle, kWords, 1), 1u);

    EXPECT_NE(HuxValidateEepromChecksum(handle), 0u);
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->nvm()[0x3F], sim::FortygigNvmChecksum(board->nvm()));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);

    // The tracking id's halves and the checksum after them.
    ASSERT_EQ(HuxWriteIpsomarId(handle, 0x12345678u), 0u);
    EXPECT_EQ(board->nvm()[0x2D], 0x5678);
    EXPECT_EQ(board->nvm()[0x2E], 0x1234);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
}

// Another user holds the NVM: the read is refused with the NVM resource's
// failure, and the tools queue taken for it is given back (in debug mode
// the refusal is forgiven, and the read goes on).
TEST_F(Module5MachineTest, ARefusedNvmResourceGivesTheToolsQueueBack) {
    auto board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->firmware().hold_nvm(60000);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &value), kAqCommandFailed);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
    EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);
    board->firmware().hold_nvm(60000);
    Interface(handle)->IsDebugModeOn = TRUE;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x10, &value), 0u);
    EXPECT_EQ(value, board->nvm()[0x10]);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
}

// A firmware that takes the update but never reports it: the wait ends
// after its 800 empty polls of 100 ms (and their 2 ms steps).
TEST_F(Module5MachineTest, AWriteWithoutItsCompletionEventFailsAfterEightySeconds) {
    auto board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->firmware().answer(0x0703, [](const sim::AdminCommand&, sim::AdminReply&) {});
    const uint64_t before = host.now_ns();
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x400, 1), kAqCommandFailed);
    const uint64_t waited_ms = (host.now_ns() - before) / 1000000;
    EXPECT_GE(waited_ms, 80000u);
    EXPECT_LT(waited_ms, 83000u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
}

// A stream of unrelated events (one after every poll) no longer holds the
// wait: every poll counts towards the limit.
TEST_F(Module5MachineTest, AStreamOfOtherEventsEndsTheCompletionWaitAtItsLimit) {
    auto board = AddBoard(kBoard);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    ZantorToolsAqHold hold(handle);
    ASSERT_EQ(hold.status(), 0u);
    // An event arrives before every look at the receive ring's head: the
    // queue never runs dry.
    board->registers().on_read(sim::kToolsAdminRegisters.receive_head, [&](uint32_t, uint32_t value) {
        sim::AdminEvent event;
        event.opcode = 0x1001;
        board->post_event(event, sim::AdminSet::Tools);
        return value;
    });
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxZantorWaitForNvmUpdateCompletion(handle, 0, 0, 2), kAqCommandFailed);
    const uint64_t waited_ms = (host.now_ns() - before) / 1000000;
    EXPECT_GE(waited_ms, 80000u);
    EXPECT_LT(waited_ms, 90000u);
}

// While the NVM is blank the firmware is silent: words go straight into
// the shadow RAM through its control and data registers, a word the
// firmware would refuse included, and the address of the access before
// does not mix into the next one.
TEST_F(Module5MachineTest, BlankShadowRamWritesGoThroughTheControlRegisters) {
    sim::FortygigBoardConfig config;
    config.blank_nvm = true;
    auto board = AddBoard(kBoard, config);
    board->mark_read_only(2, 1);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_UNPROTECTED_FLASH_MODE);
    UINT16 value = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 5, &value), 0u);
    EXPECT_EQ(value, board->nvm()[5]);
    ASSERT_EQ(HuxWriteEeprom16(handle, 2, 0x2222), 0u);
    EXPECT_EQ(board->nvm()[2], 0x2222);
    EXPECT_NE(board->nvm()[7], 0x2222);
    EXPECT_EQ(board->counters().shadow_writes, 1u);
    // A control register whose done bit never returns.
    board->faults().shadow_never_done = true;
    EXPECT_EQ(HuxWriteEeprom16(handle, 3, 0x3333), 0xC86A200Cu);
    EXPECT_NE(board->nvm()[3], 0x3333);
}

} // namespace
} // namespace shadow_ram_test
