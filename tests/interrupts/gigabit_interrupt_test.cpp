// The interrupt tests on the gigabit board models: the cause-bit and MSI
// test of slot 23 and the generic MSI pieces under it, the legacy line
// through the driver stand-in, and the MSI-X tests of slot 86 on the
// Quarrin (zelmoran-class), yeskarn and zelmoran boards.
#include "interrupt_fixture.h"

#include "core/device_i.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "module0/diag/ombrel_d.h"
#include "os/os_i.h"

namespace interrupts_test {
namespace {

// The same status covers a cause that never latches, a lost message and vectors without memory, so
// the tests below also look at the log, the message counters or the landing words to tell which it
// was.
constexpr HUX_STATUS kInterruptTestFailed = 0xC86B8002u;
// The generic MSI test takes these as ICR, ICS, IMC, IMS: the two mask registers swap places
// against the order here.
constexpr UINT32 kIcr = 0x00C0, kIcs = 0x00C8, kIms = 0x00D0, kImc = 0x00D8;

class GigabitInterruptTest : public InterruptBoardTest {
  protected:
    // Has to run before Registers(), Table() or the offset helpers are used. With no `device` the
    // entry carries no device id and the board kind alone decides.
    BREV_ADAPTER_NODE* OpenGigabit(const char* kind = "quarrin", const char* device = nullptr) {
        nlohmann::json entry = {{"kind", kind}, {"name", "board"}, {"functions", 1}};
        if (device != nullptr)
            entry["device_id"] = device;
        BREV_ADAPTER_NODE* node = OpenBoard(entry);
        // The cast is unchecked, so `kind` must name a board built as a GigabitServerBoard. The
        // legacy-gigabit boards go through OpenBoard directly and cast `added` to their own type.
        board = static_cast<sim::GigabitServerBoard*>(added);
        return node;
    }
    sim::GigabitBoard& Registers() { return *board->registers[0]; }
    sim::MsixTable& Table() { return *Registers().interrupts().messages().table(); }
    // Capability id 0x05 is MSI and 0x11 is MSI-X. The offset is that of the capability's first
    // dword, whose upper half is the message control word; it is 0 when the board lacks the
    // capability.
    uint32_t MsiOffset() { return Function().capability_offset(0x05); }
    uint32_t MsixOffset() { return Function().capability_offset(0x11); }

    // Reads a landing word through the library's copy call instead of dereferencing the pointer,
    // which belongs to memory the library set up for messages.
    static UINT32 Landing(const UINT32* word) {
        UINT32 value = 0;
        (void)HuxKtoUMemcpy(&value, word, sizeof value);
        return value;
    }

    // Stays null in the tests that call OpenBoard themselves; those must not use Registers() or
    // Table().
    sim::GigabitServerBoard* board = nullptr;
};

// ---- slot 23: causes and MSI ----------------------------------------------------------------

TEST_F(GigabitInterruptTest, QuarrinCausesAndTheirMsiMessagesPassAndTheConfigurationComesBack) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    // Taken after the open, so that only what the interrupt test changes and fails to put back can
    // show up as a difference.
    const auto before = ConfigBytes();
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    // Causes 0-4, 6, 7, 9, 10, 12, 15 and 16: one message each.
    EXPECT_EQ(Registers().interrupts().messages().counters().msi_messages, 12u);
    EXPECT_EQ(ConfigBytes(), before);
    // The landing pages and vector records are gone.
    EXPECT_EQ(node->InterruptTest.MsiLandingWord, nullptr);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
}

// Bit b of `causes` stands for entry b of the list. For MAC 65, the Quarrin, 0x000196DF has bits
// 0-4, 6, 7, 9, 10, 12, 15 and 16 set: the twelve causes that give twelve messages in the test
// above.
TEST_F(GigabitInterruptTest, TheCauseListsFollowTheMacTypes) {
    struct Case {
        UINT32 mac;
        UINT32 causes;
    };
    // Every row contains 0xDF, causes 0-4, 6 and 7. MACs 0 and 5 have nothing beyond it; the other
    // rows add causes of their own, as 0x6DF adds 9 and 10.
    const Case cases[] = {
        {1, 0x000001FF},  {3, 0x000006DF},  {6, 0x000006DF}, {31, 0x000782DF}, {52, 0x003F92FF},
        {60, 0x17F47EDF}, {62, 0x57D4FBFF}, {0, 0x000000DF}, {5, 0x000000DF},  {65, 0x000196DF},
    };
    for (const Case& c : cases) {
        UINT8 list[32] = {};
        _BrevOmbrelDetermineInterruptBits(c.mac, list);
        UINT32 mask = 0;
        // Any nonzero entry counts as listed, so the check does not depend on the value stored:
        // entry 9 set gives 0x200.
        for (UINT32 b = 0; b < 32; ++b)
            mask |= list[b] != 0 ? 1u << b : 0u;
        EXPECT_EQ(mask, c.causes) << "MAC " << c.mac;
    }
}

TEST_F(GigabitInterruptTest, TheMessageLandsAsBeefWhateverTheWordsHighHalfHeld) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    // The generic pieces work on the landing word and capability offsets this call leaves in the
    // node, so a test that calls them directly makes this call first and frees the records
    // afterwards. BrevTestAdapterInterrupt needs neither from its caller.
    ASSERT_EQ(BrevSetExtendedInterruptCapabilities(node), 0u);
    ASSERT_NE(node->InterruptTest.MsiLandingWord, nullptr);
    EXPECT_EQ(node->InterruptTest.MsiCapabilityOffset, MsiOffset());
    BOOLEAN causes[32] = {};
    causes[4] = TRUE;
    // Only the low half is judged: a message of 0x0000BEEF and one of
    // 0xFFFFBEEF both pass.
    for (const auto& [upper, landed] :
         {std::pair{uint16_t{0}, 0x0000BEEFu}, std::pair{uint16_t{0xFFFF}, 0xFFFFBEEFu}}) {
        // With one cause listed, each round raises one message, so the word read back afterwards
        // is the one this upper half went into.
        Registers().interrupts().messages().set_msi_upper_half(upper);
        EXPECT_EQ(_BrevGenericTestMsiInterrupts(node, kIcr, kIcs, kImc, kIms, causes), 0u);
        EXPECT_EQ(Landing(node->InterruptTest.MsiLandingWord), landed);
    }
    _BrevFreeExtendedInterruptCapabilities(node);
    EXPECT_EQ(node->InterruptTest.MsiLandingWord, nullptr);
}

TEST_F(GigabitInterruptTest, ACauseThatNeverLatchesFailsTheCauseTestAndTheMsiTestWithTheRestoresDone) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    const auto before = ConfigBytes();
    // Cause 9 is on the Quarrin's list. The log names the cause by its mask, not its number: 1 <<
    // 9 is the 512 in the expected text.
    Registers().interrupts().causes().never_latch = 1u << 9;
    EXPECT_EQ(BrevTestAdapterInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(Logged(" Failed. The ICR did not respond to the ICS trigger for bit 512"));
    // Causes 0-4, 6 and 7 still latch, so a count of zero shows that the MSI part is not reached
    // once the cause part has failed.
    EXPECT_EQ(Registers().interrupts().messages().counters().msi_messages, 0u);

    // The MSI test on its own: the cause fails it, the configuration comes
    // back.
    ASSERT_EQ(BrevSetExtendedInterruptCapabilities(node), 0u);
    BOOLEAN causes[32] = {};
    // Cause 9 alone is listed, so the test fails on its first cause, after MSI was set up: the
    // path on which the restore could be missed.
    causes[9] = TRUE;
    EXPECT_EQ(_BrevGenericTestMsiInterrupts(node, kIcr, kIcs, kImc, kIms, causes), kInterruptTestFailed);
    EXPECT_TRUE(Logged(" MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit 512"));
    _BrevFreeExtendedInterruptCapabilities(node);
    EXPECT_EQ(ConfigBytes(), before);
}

TEST_F(GigabitInterruptTest, AMessageThatNeverArrivesFailsWithTheRestoresDone) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    const auto before = ConfigBytes();
    // The causes still latch, so the cause part passes and the failure comes from the landing
    // word. The log shows its low half, 0000, where BEEF should have landed.
    Registers().interrupts().messages().faults().msi_lost = true;
    EXPECT_EQ(BrevTestAdapterInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(Logged(" MSI Interrupt Test: Failed. Message Received/Expected 0000/BEEF"));
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_EQ(node->InterruptTest.MsiLandingWord, nullptr);
}

TEST_F(GigabitInterruptTest, AControlDwordThatIgnoresWritesIsTriedFiveTimesAndTheTestJudgesByTheMessages) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    // The enable bit lies in this dword. With writes to it ignored MSI stays off, so the causes
    // are raised but no message leaves the board.
    Registers().interrupts().messages().freeze_config_dword(MsiOffset());
    EXPECT_EQ(BrevTestAdapterInterrupt(node), kInterruptTestFailed);
    size_t retries = 0;
    // Matches the start of the line only, because a source line number follows the text. The
    // comparison adds 1 or 0 to the count.
    for (const std::string& line : hux_test::DriverLogMessages(host))
        retries += line.rfind(" MsgControl word didnt write line", 0) == 0;
    // Five tries to enable; the restore writes what the dword holds.
    EXPECT_EQ(retries, 5u);
    EXPECT_EQ(Registers().interrupts().messages().counters().msi_messages, 0u);
}

TEST_F(GigabitInterruptTest, WithNoListedCauseNothingIsRaisedAndTheConfigurationIsChangedAndRestored) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrevSetExtendedInterruptCapabilities(node), 0u);
    const auto before = ConfigBytes();
    // ConfigBytes() equal before and after would also hold if nothing had been touched. The write
    // count shows that the configuration did change in between.
    const uint64_t config_writes = Function().config_writes();
    const uint64_t cause_sets = Registers().registers().writes_to(kIcs);
    BOOLEAN causes[32] = {};
    EXPECT_EQ(_BrevGenericTestMsiInterrupts(node, kIcr, kIcs, kImc, kIms, causes), 0u);
    EXPECT_GT(Function().config_writes(), config_writes);
    EXPECT_EQ(Registers().registers().writes_to(kIcs), cause_sets);
    EXPECT_EQ(ConfigBytes(), before);
    _BrevFreeExtendedInterruptCapabilities(node);
}

TEST_F(GigabitInterruptTest, WithoutMsixOnlyTheMsiControlDwordIsChangedAndRestored) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrevSetExtendedInterruptCapabilities(node), 0u);
    EXPECT_EQ(node->InterruptTest.MsixCapabilityOffset, MsixOffset());
    // The library now takes the adapter for one without MSI-X. MsixOffset() asks the board, not
    // the node, so it still gives the dword to watch.
    node->InterruptTest.MsixCapabilityOffset = 0;
    std::vector<uint32_t> written;
    // The hook sets `stored` itself, so that a write it records also takes effect.
    for (uint32_t offset : {MsiOffset(), MsixOffset()})
        Function().on_write(offset, [&written](uint32_t at, uint32_t value, uint32_t& stored) {
            written.push_back(at);
            stored = value;
        });
    BOOLEAN causes[32] = {};
    causes[0] = TRUE;
    EXPECT_EQ(_BrevGenericTestMsiInterrupts(node, kIcr, kIcs, kImc, kIms, causes), 0u);
    EXPECT_EQ(std::count(written.begin(), written.end(), MsixOffset()), 0);
    // One write turns MSI on and one restores the dword. A third would mean a retry.
    EXPECT_EQ(std::count(written.begin(), written.end(), MsiOffset()), 2);
    _BrevFreeExtendedInterruptCapabilities(node);
}

TEST_F(GigabitInterruptTest, ThreeVectorsAreSavedAndPointedAtTheirWordsAndRestoredControlWordFirst) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(BrevSetExtendedInterruptCapabilities(node), 0u);
    // The Quarrin board offers 25 vectors; three are used here.
    EXPECT_EQ(node->InterruptTest.MsixVectorCount, 25u);
    // Four words a vector make 12 for three vectors, the size of `save` below. With all 25 it
    // would have to hold 100, so the count is cut before the set-up call.
    node->InterruptTest.MsixVectorCount = 3;
    for (unsigned e = 0; e < 3; ++e)
        for (unsigned k = 0; k < 4; ++k)
            Table().set_word(e, k, 0x1000u * (e + 1) + k);
    // A nonzero fill, so that the zero expected after the set-up proves the call cleared the
    // words.
    for (unsigned v = 0; v < 3; ++v)
        (void)HuxKMemset(node->InterruptTest.MsixVectors[v].LandingWord, 0xAA, 4);
    // Drops the accesses made by the marking above; the counts and positions below are those of
    // the library's call alone.
    Table().accesses().clear();
    UINT32 save[12] = {};
    _BrevGenericSetupAndRestoreMsix(node, save, TRUE);
    const auto& set_up = Table().accesses();
    ASSERT_EQ(set_up.size(), 24u);
    // All twelve reads come before the first write, so no entry is overwritten unsaved. Entry 1,
    // word 1 is i = 5: 5 / 4 + 1 = 2 and 5 % 4 = 1 give 0x2001.
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FALSE(set_up[i].write);
        EXPECT_EQ(set_up[i].dword, i);
        EXPECT_TRUE(set_up[12 + i].write);
        EXPECT_EQ(save[i], 0x1000u * (i / 4 + 1) + i % 4);
    }
    for (unsigned v = 0; v < 3; ++v) {
        const BREV_MSIX_VECTOR& vector = node->InterruptTest.MsixVectors[v];
        EXPECT_EQ(Table().word(v, 0), vector.MessageAddressLow);
        EXPECT_EQ(Table().word(v, 1), vector.MessageAddressHigh);
        // The message data is all ones but for the vector's own bit: vector 1 sends 0xFFFFFFFD. A
        // landing word thus tells which vector wrote it.
        EXPECT_EQ(Table().word(v, 2), ~(1u << v));
        // Bit 0 of the control word is the vector's mask; zero leaves the vector free to send.
        EXPECT_EQ(Table().word(v, 3), 0u);
        EXPECT_EQ(Landing(vector.LandingWord), 0u);
    }
    Table().accesses().clear();
    _BrevGenericSetupAndRestoreMsix(node, save, FALSE);
    const auto& restored = Table().accesses();
    ASSERT_EQ(restored.size(), 12u);
    // The control word, with the mask bit, goes back before the address and data, so a vector
    // saved as masked is masked again before its target changes. Entry 1 is written as dwords 7,
    // 4, 5, 6.
    const uint32_t order[] = {3, 0, 1, 2};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(restored[i].write);
        EXPECT_EQ(restored[i].dword, 4 * (i / 4) + order[i % 4]);
    }
    for (unsigned e = 0; e < 3; ++e)
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(Table().word(e, k), 0x1000u * (e + 1) + k);
    // The full count goes back before the free, which then finds the node as the set-up left it.
    node->InterruptTest.MsixVectorCount = 25;
    _BrevFreeExtendedInterruptCapabilities(node);
}

// ---- the legacy line --------------------------------------------------------------------------

TEST_F(GigabitInterruptTest, WithMsiAndMsixOffARaisedCauseSetsTheFlagTheLibraryReads) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Kept to derive each row's value from and to put back at the end. Bit 0x400 is the command
    // register's interrupt disable.
    const uint16_t command = Function().command();
    struct Case {
        const char* what;
        uint16_t command;
        bool msi;
        BOOLEAN seen;
    };
    // The last row leaves the line enabled and turns on MSI alone: a function with MSI enabled
    // does not signal on its line, so the flag stays clear.
    const Case cases[] = {
        {"line enabled", static_cast<uint16_t>(command & ~0x400u), false, TRUE},
        {"interrupt disable set", static_cast<uint16_t>(command | 0x400u), false, FALSE},
        {"MSI on", static_cast<uint16_t>(command & ~0x400u), true, FALSE},
    };
    for (const Case& c : cases) {
        Function().poke16(4, c.command);
        const uint32_t msi = Function().peek32(MsiOffset());
        // Bit 16 of the dword is bit 0 of the message control word, the MSI enable.
        Function().poke32(MsiOffset(), c.msi ? msi | 0x10000u : msi & ~0x10000u);
        EXPECT_EQ(_BrevOmbrelTestInterruptPropagation(node), c.seen) << c.what;
        Function().poke32(MsiOffset(), msi);
    }
    // The same through the plain calls.
    Function().poke16(4, static_cast<uint16_t>(command & ~0x400u));
    ASSERT_EQ(HuxInitializeInterrupts(handle), 0u);
    // No cause has been raised yet, so a flag left over from the rows above would show here.
    EXPECT_FALSE(HuxHasInterruptOccurred(handle));
    (void)HuxWriteMacRegister32(handle, kImc, 0xFFFFFFFFu);
    (void)HuxWriteMacRegister32(handle, kIcs, 0x4);
    EXPECT_FALSE(HuxHasInterruptOccurred(handle)); // masked
    (void)HuxWriteMacRegister32(handle, kIms, 0x4);
    // ICS is not written again: the cause latched while masked, and opening the mask is enough to
    // signal it.
    EXPECT_TRUE(HuxHasInterruptOccurred(handle));
    EXPECT_EQ(HuxUninitializeInterrupts(handle), 0u);
    Function().poke16(4, command);
}

// ---- slot 86: MSI-X ------------------------------------------------------------------------------

struct MsixVariant {
    // Becomes the suffix of the test's name, so it must be unique among the variants and made of
    // letters, digits or underscores.
    const char* name;
    const char* kind;
    const char* device;
    const char* entry_line;
    // Counts messages, not vectors; a board that tests its vectors in two passes has more messages
    // than vectors.
    uint64_t messages; // on a passing run
};

class GigabitMsixTest : public GigabitInterruptTest, public ::testing::WithParamInterface<MsixVariant> {
  protected:
    // Fills the table with values of its own to see them come back.
    void MarkTable() {
        // Words 0-2 get a value that names their place: entry 3, word 2 holds 0xC0DE0032. The
        // control word is not marked, since it carries the mask bit.
        for (unsigned e = 0; e < Table().entries(); ++e)
            for (unsigned k = 0; k < 3; ++k)
                Table().set_word(e, k, 0xC0DE0000u | e << 4 | k);
    }
    void ExpectTableMarked() {
        for (unsigned e = 0; e < Table().entries(); ++e) {
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(Table().word(e, k), 0xC0DE0000u | e << 4 | k) << e << "/" << k;
            // 1 is the masked state. MarkTable never wrote it, so this is the word the table
            // started with, and a vector left unmasked by the test fails here.
            EXPECT_EQ(Table().word(e, 3), 1u) << e;
        }
    }
};

TEST_P(GigabitMsixTest, EveryVectorsMessageArrivesAndTheTableComesBackWordForWord) {
    BREV_ADAPTER_NODE* node = OpenGigabit(GetParam().kind, GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    MarkTable();
    const auto before = ConfigBytes();
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0u);
    EXPECT_TRUE(Logged(GetParam().entry_line));
    EXPECT_EQ(Registers().interrupts().messages().counters().msix_messages, GetParam().messages);
    ExpectTableMarked();
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
}

TEST_P(GigabitMsixTest, AVectorNeverDeliveredFailsTheTest) {
    BREV_ADAPTER_NODE* node = OpenGigabit(GetParam().kind, GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    MarkTable();
    // Vector 3 is among those tested on all three boards, so the same fault fits every variant.
    // The table must come back on this failing path too.
    Registers().interrupts().messages().faults().lost_vectors = 1u << 3;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(LoggedStartingWith(" MSI-X Interrupt Test: Failed. Message Received/Expected"));
    ExpectTableMarked();
}

TEST_P(GigabitMsixTest, CausesLeftSetWhenAutoClearIsIgnoredFailTheTest) {
    BREV_ADAPTER_NODE* node = OpenGigabit(GetParam().kind, GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    // Messages still arrive under this fault. What fails is the check that a delivered vector's
    // cause clears by itself.
    Registers().interrupts().faults().eiac_ignored = true;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(LoggedStartingWith("MSI-X Interrupt Test:  Failed Auto-Clear test."));
}

// The pass counts are 10 for the two boards that take the zelmoran path and 10 + 9 = 19 for the
// Yeskarn.
INSTANTIATE_TEST_SUITE_P(Boards, GigabitMsixTest,
                         ::testing::Values(
                             // MAC 65: 25 vectors offered, the table's 10 tested.
                             MsixVariant{"Quarrin", "quarrin", nullptr, "Entering zelmoran MSI-X Interrupt Test", 10},
                             // MAC 62: the same.
                             MsixVariant{"Zelmoran", "gigabit", "10C9", "Entering zelmoran MSI-X Interrupt Test", 10},
                             // MAC 60: ten vectors alone, then nine with auto-clear.
                             MsixVariant{"Yeskarn", "gigabit", "10A7", "Entering yeskarn MSI-X Interrupt Test", 19}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without vector records the MSI-X test tests nothing, and says so: an
// adapter without an MSI-X capability (the older hallobrin board) does not
// support it, and one whose vectors found no memory for their messages
// fails it.
TEST_F(GigabitInterruptTest, AnMsixTestWithNoVectorSetUpIsNotASuccess) {
    BREV_ADAPTER_NODE* node =
        OpenBoard({{"kind", "legacy-gigabit"}, {"name", "hallobrin"}, {"device_id", "1004"}, {"functions", 1}});
    ASSERT_NE(node, nullptr);
    // Makes sure the missing capability is the reason for the status below, which differs from the
    // one for a failed test.
    ASSERT_EQ(Function().capability_offset(0x11), 0u) << "the board offers no MSI-X";
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0xC86A2026u);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
}

TEST_F(GigabitInterruptTest, AnMsixTestWhoseVectorsFindNoMemoryFails) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    // An allocation tries every free row of the DMA table before it gives
    // up: every allocation of the run fails.
    driver->dma_failures = 4 * static_cast<int>(HUX_MEMORY_TABLE_ROWS);
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    EXPECT_EQ(Registers().interrupts().messages().counters().msix_messages, 0u);
    driver->dma_failures = 0;
    // Run on the same node, so it also shows that the failed run left nothing behind that stops a
    // later one.
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0u) << "with memory for the vectors it passes";
}

// MAC 31 (the wolsenn board): causes 20-24 routed to each of the five
// vectors in turn by IVAR.
TEST_F(GigabitInterruptTest, TheWolsennVectorsEachTakeTheFiveCausesTheirIvarNames) {
    BREV_ADAPTER_NODE* node =
        OpenBoard({{"kind", "legacy-gigabit"}, {"name", "wolsenn"}, {"device_id", "10D3"}, {"functions", 1}});
    ASSERT_NE(node, nullptr);
    // This board has a register class of its own, so the test reaches its table and counters
    // through this reference and not through the fixture's helpers.
    sim::LegacyGigabitBoard& wolsenn = *static_cast<sim::LegacyGigabitCard*>(added)->registers[0];
    // Bus mastering on, as the machine's firmware would leave it.
    Function().poke16(4, static_cast<uint16_t>(Function().command() | 0x0006));
    HuxEnableDebugPrint(0x100000);
    sim::MsixTable& table = *wolsenn.messages().table();
    for (unsigned e = 0; e < 5; ++e)
        for (unsigned k = 0; k < 3; ++k)
            table.set_word(e, k, 0xFACE0000u | e << 4 | k);
    const auto before = ConfigBytes();
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0u);
    EXPECT_TRUE(Logged("Entering wolsenn MSI-X Interrupt Test"));
    EXPECT_TRUE(Logged("5 MSIx vectors enabled by word 0x1B in EEPROM"));
    // Five hex digits, one for each of the five causes, all 0xC: vector 4 with the digit's top
    // bit, 8, set.
    EXPECT_TRUE(Logged("Testing MSIx for vector 4. Wrote 0x000ccccc to IVAR"));
    // Five vectors, each given the five causes in turn: 5 x 5 messages.
    EXPECT_EQ(wolsenn.messages().counters().msix_messages, 25u);
    for (unsigned e = 0; e < 5; ++e) {
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(table.word(e, k), 0xFACE0000u | e << 4 | k);
        EXPECT_EQ(table.word(e, 3), 1u);
    }
    EXPECT_EQ(ConfigBytes(), before);

    // A vector that never delivers fails it.
    wolsenn.messages().faults().lost_vectors = 1u << 2;
    HuxEnableDebugPrint(0x900000);
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    // FFFFFFFB is ~(1 << 2), the data of the lost vector 2. All 32 bits are shown here, where the
    // MSI test shows the low half.
    EXPECT_TRUE(LoggedStartingWith(" MSI-X Interrupt Test: Failed. Message Received/Expected 00000000/FFFFFFFB"));
}

TEST_F(GigabitInterruptTest, TheQuarrinTestsOnlyTheVectorsItsTableHolds) {
    BREV_ADAPTER_NODE* node = OpenGigabit();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    // Vector 4 is the fifth, so vectors 0-3 pass before it fails: the "4 out of 10" expected
    // below. The 10 is the table's size, not the 25 vectors the capability offers.
    Registers().interrupts().messages().faults().lost_vectors = 1u << 4;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    // The failing vector's dump, and the count of those that passed.
    EXPECT_TRUE(LoggedStartingWith(" MSIx Table[4] DWORD0 = "));
    EXPECT_TRUE(LoggedStartingWith(" PBACL (0x5b68) = "));
    EXPECT_TRUE(LoggedContaining("Vectors test 4 out of 10. InterruptRegister = 0x"));
}

} // namespace
} // namespace interrupts_test
