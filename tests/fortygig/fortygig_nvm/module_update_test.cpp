// Modules of a 40-gigabit NVM replaced through the firmware: the staging
// area erased, the module sent in 4 KB updates each confirmed by an event
// that names the free area written (unrelated events passed over), a patch
// written as the whole module, the wait that ends when no event comes, the
// ownership refreshed before a grant runs out, the EMP image's update with
// the queue rebuilt after the EMP reset, the whole-NVM update's reset kind,
// and the OEM post-update step.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "tests/fortygig/fortygig_nvm/flash_fixture.h"

namespace module_update_test {
namespace {

using fortygig_nvm_test::FlashBoardTest;

constexpr UINT32 kOptionRomAt = 0x100u * 4096, kFirstFreeAreaAt = 0x380u * 4096;
constexpr UINT32 kEmpGlobalAt = 0x24u * 4096, kEmpImageAt = 0x240u * 4096;

class ModuleUpdateTest : public FlashBoardTest {
  protected:
    // The board with the builder's flash, its window exposed (8 MB), opened.
    HUX_ADAPTER_HANDLE OpenFlashBoard(sim::FortygigBoardConfig config = {}, std::vector<uint8_t> bytes = {}) {
        config.flash_strap |= 0x8u | 7u << 6;
        if (bytes.empty())
            bytes = sim::BuildFortygigFlash();
        AddFlashBoard(config, std::move(bytes));
        StartWithDriver();
        return OpenBoard();
    }

    std::vector<uint8_t> FlashBytes(UINT32 at, UINT32 count) const {
        return {flash->bytes().begin() + at, flash->bytes().begin() + at + count};
    }

    static std::vector<UINT8> Pattern(UINT32 size, UINT8 seed) {
        std::vector<UINT8> bytes(size);
        for (UINT32 i = 0; i < size; ++i)
            bytes[i] = static_cast<UINT8>(i * 13 + seed + (i >> 9));
        return bytes;
    }
};

// 10,000 bytes of the option ROM: its free area erased, then chunks of
// 4096, 4096 and 1808 bytes under the module's own pointer word, the last
// with the last-command flag, each waiting for the event that carries the
// free area's pointer word amid unrelated events; the staged copy is then
// the module's.
TEST_F(ModuleUpdateTest, AModuleGoesInFourKilobyteUpdatesConfirmedByTheFreeAreasEvents) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    board->firmware().interleave_events(true);
    std::vector<UINT8> module = Pattern(10000, 3);
    const size_t first = board->sent(sim::AdminSet::Tools).size();
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, module.data(), 10000), 0u);

    const std::vector<sim::AdminCommand> erases = ToolsCommands(0x0702, first);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].param8(1), 64); // the first free area
    EXPECT_EQ(erases[0].param16(2), 0xFFFF);
    EXPECT_EQ(erases[0].param8(0) & 1u, 1u);
    struct Chunk {
        uint8_t pointer;
        uint32_t offset, length, last;
        bool operator==(const Chunk&) const = default;
    };
    std::vector<Chunk> chunks;
    for (const sim::AdminCommand& c : ToolsCommands(0x0703, first))
        chunks.push_back({c.param8(1), c.param32(4), c.param16(2), c.param8(0) & 1u});
    const std::vector<Chunk> expected = {{5, 0, 4096, 0}, {5, 4096, 4096, 0}, {5, 8192, 1808, 1}};
    EXPECT_EQ(chunks, expected);
    EXPECT_EQ(FlashBytes(kOptionRomAt, 10000), module);
    EXPECT_EQ(FlashBytes(kFirstFreeAreaAt, 10000), module);
    // The rest of the area was erased; the module past the update keeps its bytes.
    EXPECT_EQ(flash->bytes()[kFirstFreeAreaAt + 10000], 0xFF);
    EXPECT_EQ(flash->bytes()[kOptionRomAt + 10000], sim::FortygigModuleByte(5, 10000));
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
}

// A patch of 16 bytes at 0x100 of the 0x2000-byte EMP global module writes
// the whole module read back, changed only there; a range past the module
// and a buffer larger than it are refused.
TEST_F(ModuleUpdateTest, APatchWritesTheWholeModuleChangedOnlyWhereAsked) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> expected = FlashBytes(kEmpGlobalAt, 0x2000);
    std::vector<UINT8> patch = Pattern(16, 0x40);
    std::copy(patch.begin(), patch.end(), expected.begin() + 0x100);
    const size_t first = board->sent(sim::AdminSet::Tools).size();
    ASSERT_EQ(_HuxZantorUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x100, patch.data(), 16), 0u);
    EXPECT_EQ(FlashBytes(kEmpGlobalAt, 0x2000), expected);
    const std::vector<sim::AdminCommand> updates = ToolsCommands(0x0703, first);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].param16(2), 4096);
    EXPECT_EQ(updates[1].param32(4), 4096u);

    EXPECT_EQ(_HuxZantorUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x1FF8, patch.data(), 16), 0xC86A2F03u);
    EXPECT_EQ(_HuxZantorUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x2000, patch.data(), 1), 0xC86A2F03u);
    EXPECT_EQ(_HuxZantorUpdateFlashModule(handle, HUX_FLASH_MODULE_SHADOW_RAM, 0, patch.data(), 16), 1u);
    // A buffer larger than its module writes nothing and says so.
    std::vector<UINT8> large(0x2001, 0x11);
    UINT32 size = static_cast<UINT32>(large.size());
    const size_t before = ToolsCommands(0x0703).size();
    EXPECT_EQ(_HuxZantorWriteFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, large.data(), &size), 0xC86A2010u);
    EXPECT_EQ(ToolsCommands(0x0703).size(), before);
}

// The firmware takes the update and never confirms it: the wait ends after
// 800 empty polls (80 s of virtual time) and the option ROM's update
// answers 0xC86A2F07; a failed erase event ends the update before any
// chunk.
TEST_F(ModuleUpdateTest, AnUpdateNeverConfirmedOrAFailedEraseEndsTheModuleUpdate) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> module = Pattern(4096, 9);
    board->firmware().answer(0x0703, [](const sim::AdminCommand&, sim::AdminReply&) {});
    const uint64_t start = host.now_ns();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, module.data(), 4096), 0xC86A2F07u);
    const uint64_t waited_ms = (host.now_ns() - start) / 1000000;
    EXPECT_GE(waited_ms, 80000u);
    EXPECT_LT(waited_ms, 84000u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
    board->firmware().answer(0x0703, {});

    board->firmware().settings().erase_event_retval = sim::admin_rc::kEio;
    const size_t first = board->sent(sim::AdminSet::Tools).size();
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_SETTINGS, module.data(), 4096), 0xC86A2F06u);
    EXPECT_TRUE(ToolsCommands(0x0703, first).empty());
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

// Firmware that answers the erase but never posts its event, and posts an
// unrelated events faster than they are taken, at each read of the receive
// queue's head: the wait counts every event it drops and ends at its bound
// while the flood goes on.
TEST_F(ModuleUpdateTest, AnEraseAmidEndlessUnrelatedEventsEndsAtTheWaitsBound) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> module = Pattern(4096, 9);
    board->firmware().answer(0x0702, [](const sim::AdminCommand&, sim::AdminReply&) {});
    constexpr unsigned kFlood = 5000;
    unsigned posted = 0;
    const uint32_t head = _HuxZantorHw(handle)->aq.arq.head;
    board->registers().on_read(head, [&](uint32_t offset, uint32_t value) {
        if (posted >= kFlood)
            return value;
        // Two for each one taken: the queue is never found empty.
        for (int i = 0; i < 2; ++i, ++posted) {
            sim::AdminEvent unrelated;
            unrelated.opcode = 0x0601;
            board->post_event(std::move(unrelated), sim::AdminSet::Tools);
        }
        return board->registers().get(offset);
    });
    EXPECT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_SETTINGS, module.data(), 4096), 0xC86A2F06u);
    board->registers().on_read(head, [](uint32_t, uint32_t value) { return value; });
    board->firmware().answer(0x0702, {});
    EXPECT_GT(posted, 100u);
    EXPECT_LT(posted, kFlood);
}

// A write grant shorter than 80 s is given back and taken again before
// every chunk; with the firmware's usual 180 s it is taken once.
TEST_F(ModuleUpdateTest, AGrantCloseToItsEndIsRefreshedBeforeEachChunk) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> module = Pattern(3 * 4096, 1);
    // The write grants asked for (reads of the layout words take read grants).
    auto requests = [&](size_t first) {
        size_t writes = 0;
        for (const sim::AdminCommand& c : ToolsCommands(0x0008, first))
            writes += c.param16(2) == 2;
        return writes;
    };
    size_t first = board->sent(sim::AdminSet::Tools).size();
    UINT32 size = static_cast<UINT32>(module.size());
    ASSERT_EQ(_HuxZantorWriteFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, module.data(), &size), 0u);
    EXPECT_EQ(requests(first), 1u);
    board->firmware().settings().nvm_write_timeout_ms = 60000;
    first = board->sent(sim::AdminSet::Tools).size();
    ASSERT_EQ(_HuxZantorWriteFlashModule(handle, HUX_FLASH_MODULE_OPTION_ROM, module.data(), &size), 0u);
    EXPECT_EQ(requests(first), 4u);
    EXPECT_EQ(FlashBytes(kOptionRomAt, size), module);
}

// The EMP image's last chunk makes the firmware reset the EMP: the module
// waits for the reset, rebuilds its admin queue and finds the adapter
// started; the NVM is reachable again on the new queue.
TEST_F(ModuleUpdateTest, AnEmpImageUpdateEndsWithTheQueueRebuiltAfterTheEmpReset) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> image = Pattern(2 * 4096, 0x77);
    const uint64_t resets = board->counters().chip_resets;
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_IMAGE, image.data(), 2 * 4096), 0u);
    EXPECT_EQ(board->counters().chip_resets, resets + 1);
    EXPECT_EQ(FlashBytes(kEmpImageAt, 2 * 4096), image);
    EXPECT_TRUE(Interface(handle)->IsAqEnabled);
    EXPECT_FALSE(Hw(handle)->adapter_stopped);
    EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0x29, &word), 0u);
    EXPECT_EQ(word, board->nvm()[0x29]);
}

// A flat NVM's whole-NVM module stages in place; the firmware's closing
// event names the reset the new NVM needs.
TEST_F(ModuleUpdateTest, TheWholeNvmUpdateRecordsTheResetTheFirmwareNames) {
    std::vector<uint16_t> ram = sim::BuildFortygigNvm({.structure_version = 0x4000});
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard({}, sim::BuildFortygigFlash({.shadow_ram = ram}));
    ASSERT_NE(handle, nullptr);
    board->firmware().settings().nvm_update_reset = HUX_ZANTOR_RESET_GLOBR;
    std::vector<UINT8> nvm = Pattern(2 * 4096, 0x21);
    const size_t first = board->sent(sim::AdminSet::Tools).size();
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_NVM, nvm.data(), 2 * 4096), 0u);
    EXPECT_EQ(Interface(handle)->NvmUpdateRequiredReset, HUX_ZANTOR_RESET_GLOBR);
    const std::vector<sim::AdminCommand> erases = ToolsCommands(0x0702, first);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0].param8(1), 66);
    EXPECT_EQ(FlashBytes(0xA0u * 4096, 2 * 4096), nvm);
}

TEST_F(ModuleUpdateTest, TheOemPostUpdateStepMayBeMissingFromTheFirmware) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxRunOemPostUpdate(handle), 0u);
    ASSERT_NE(board->last_command(0x0720, sim::AdminSet::Tools), nullptr);
    board->firmware().settings().oem_post_update = false;
    EXPECT_EQ(HuxRunOemPostUpdate(handle), 0u);
    board->firmware().fault(0x0720).retval = sim::admin_rc::kEio;
    EXPECT_EQ(HuxRunOemPostUpdate(handle), 0xC86A0A02u);
    EXPECT_EQ(Interface(handle)->ToolsAqReferenceCounter, 0);
}

} // namespace
} // namespace module_update_test
