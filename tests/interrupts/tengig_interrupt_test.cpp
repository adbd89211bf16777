// The interrupt tests on the 10-gigabit board models: the MSI test of slot
// 23 (which the boards, without an MSI capability, pass untried; the same
// test given an MSI capability), and the MSI-X tests of slot 86 on the first
// generation (gesmaro) and the second (the Dunmarrow board).
#include "interrupt_fixture.h"

#include "core/device_i.h"
#include "machines/machine_dunmarrow.h"
#include "machines/machine_tengig.h"
#include "module3/diag/quorin_d.h"
#include "os/os_i.h"

namespace interrupts_test {
// Its own namespace: the program's sources are compiled in batches.
namespace tengig_interrupt_test {
namespace {

// The tests open a simulated board, run one of the library's interrupt self-tests on it and judge
// the outcome from the returned status, the board model's message counters and the log. OpenTengig
// has to come first, because it fills `registers`, through which the tests reach the counters, the
// MSI-X table and the fault switches. Faults are set before the run they are meant to spoil.
// Several tests also compare configuration space or table words with their state before the run,
// so a self-test that leaves the device altered fails here even when it reports success.
constexpr HUX_STATUS kInterruptTestFailed = 0xC86B8002u;

class TengigInterruptTest : public InterruptBoardTest {
  protected:
    BREV_ADAPTER_NODE* OpenTengig(const char* device = nullptr) {
        nlohmann::json entry = {{"name", "board"}, {"functions", 1}};
        if (device == nullptr) {
            entry["kind"] = "dunmarrow";
        } else {
            entry["kind"] = "tengig";
            entry["device_id"] = device;
        }
        BREV_ADAPTER_NODE* node = OpenBoard(entry);
        // The static_cast is unchecked, so this branch must mirror the kind chosen above: a null
        // device means a Dunmarrow board, any other a first-generation one.
        if (device == nullptr)
            registers = static_cast<sim::DunmarrowBoard*>(added)->registers[0].get();
        else
            registers = static_cast<sim::TengigGenerationBoard*>(added)->registers[0].get();
        return node;
    }
    sim::MsixTable& Table() { return *registers->interrupts().messages().table(); }

    sim::TengigBoard* registers = nullptr;
};

TEST_F(TengigInterruptTest, WithoutAnMsiBlockTheInterruptTestPassesUntried) {
    BREV_ADAPTER_NODE* node = OpenTengig();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    EXPECT_TRUE(Logged("MSI test is unsupported."));
    // A status of 0 alone cannot tell an untried test from one that ran and passed; the zero
    // message count can.
    EXPECT_EQ(registers->interrupts().messages().counters().msi_messages, 0u);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
}

TEST_F(TengigInterruptTest, WithAnMsiCapabilityTheCausesGoOutAsMessages) {
    BREV_ADAPTER_NODE* node = OpenTengig();
    ASSERT_NE(node, nullptr);
    // An MSI capability (64-bit) at 0x50 heading the function's list, and
    // the module's query of it.
    Function().poke8(0x50, 0x05);
    // The old list head becomes the new capability's next pointer before 0x34 is overwritten. In
    // the other order 0x50 would point to itself and the capabilities already there would drop out
    // of the list.
    Function().poke8(0x51, Function().peek8(0x34));
    // Message control: bit 7 marks 64-bit addressing, and the enable bit 0 stays clear, so MSI
    // starts switched off.
    Function().poke16(0x52, 0x0080);
    Function().poke8(0x34, 0x50);
    node->AdapterHandle->NdiFunctions.HuxFuncGetMsiCapabilities = _HuxGenericGetMsiCapabilities;
    // Taken after the pokes, so the added capability belongs to the state the self-test must bring
    // back.
    const auto before = ConfigBytes();
    EXPECT_EQ(BrevTestAdapterInterrupt(node), 0u);
    // Causes 0-19 and 30 on the second generation.
    EXPECT_EQ(registers->interrupts().messages().counters().msi_messages, 21u);
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_EQ(registers->registers().read(0x00898) & 0x40000000u, 0u);

    // Cause 5 will not latch. The log names it by its mask, not its index: 1 << 5 = 32, hence "bit
    // 32" below.
    registers->interrupts().causes().never_latch = 1u << 5;
    HuxEnableDebugPrint(0x900000);
    EXPECT_EQ(BrevTestAdapterInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(Logged(" MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit 32"));
    // The failing run has to restore configuration space as well, not just the passing one.
    EXPECT_EQ(ConfigBytes(), before);
}

TEST_F(TengigInterruptTest, TheCauseListFollowsTheGeneration) {
    BREV_ADAPTER_NODE* node = OpenTengig();
    ASSERT_NE(node, nullptr);
    UINT8 flags[32] = {};
    EXPECT_EQ(_BrevQuorinDetermineInterruptBits(node, flags), 0x30002u);
    // Twenty low causes and cause 30 make 21 flags, the same number as the messages counted in the
    // MSI test above.
    for (UINT32 b = 0; b < 32; ++b)
        EXPECT_EQ(flags[b], b < 20 || b == 30 ? 1 : 0) << b;
}

// One board for the parameterized tests: `device` goes straight to OpenTengig, and `name` becomes
// the suffix of the test's name.
struct TengigVariant {
    const char* name;
    const char* device; // nullptr: the Dunmarrow board
    uint64_t messages;  // on a passing run
};

class TengigMsixTest : public TengigInterruptTest, public ::testing::WithParamInterface<TengigVariant> {
  protected:
    void MarkTable() {
        // Gives each word its own value, so a word restored to the wrong place shows up as well as
        // a lost one: entry 6, word 2 holds 0xD00D0062. Word 3, the vector control, is left alone.
        for (unsigned e = 0; e < 16; ++e)
            for (unsigned k = 0; k < 3; ++k)
                Table().set_word(e, k, 0xD00D0000u | e << 4 | k);
    }
    void ExpectTableMarked() {
        for (unsigned e = 0; e < 16; ++e) {
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_EQ(Table().word(e, k), 0xD00D0000u | e << 4 | k) << e << "/" << k;
            // Bit 0 of the vector control is the mask bit, so each vector must end up masked with
            // no other bit set.
            EXPECT_EQ(Table().word(e, 3), 1u) << e;
        }
    }
};

TEST_P(TengigMsixTest, EveryVectorsMessageArrivesAndTheTableComesBackWordForWord) {
    BREV_ADAPTER_NODE* node = OpenTengig(GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x100000);
    MarkTable();
    const auto before = ConfigBytes();
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), 0u);
    EXPECT_TRUE(Logged("Entering 10 Gigabit MSI-X Interrupt Test"));
    EXPECT_EQ(registers->interrupts().messages().counters().msix_messages, GetParam().messages);
    ExpectTableMarked();
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_EQ(registers->registers().read(0x00898) & 0xC0000010u, 0u);
    EXPECT_EQ(node->InterruptTest.MsixVectors, nullptr);
}

TEST_P(TengigMsixTest, AVectorNeverDeliveredFailsWithItsDump) {
    BREV_ADAPTER_NODE* node = OpenTengig(GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    MarkTable();
    // Bit 6 of the mask stands for vector 6, so that one vector's message is lost.
    registers->interrupts().messages().faults().lost_vectors = 1u << 6;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(LoggedStartingWith(" MSI-X Interrupt Test: Failed. Message Received/Expected"));
    // The table must come back after a failed run too.
    ExpectTableMarked();
}

TEST_P(TengigMsixTest, CausesLeftSetWhenAutoClearIsIgnoredFailTheTest) {
    BREV_ADAPTER_NODE* node = OpenTengig(GetParam().device);
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    registers->interrupts().interrupt_faults().eiac_ignored = true;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    // A lost vector returns the same status, so only this line shows that the auto-clear step was
    // the one that failed.
    EXPECT_TRUE(LoggedStartingWith("MSI-X Interrupt Test:  Failed Auto-Clear test."));
}

// The lambda turns each variant's name into part of a test name, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boards, TengigMsixTest,
                         ::testing::Values(
                             // 16 vectors alone, then 16 with auto-clear.
                             TengigVariant{"FirstGeneration", "10C6", 32},
                             // 16 vectors, each masked, pending and sent on unmask.
                             TengigVariant{"Dunmarrow", nullptr, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TengigInterruptTest, TheSecondGenerationDumpsTheFailingVector) {
    BREV_ADAPTER_NODE* node = OpenTengig();
    ASSERT_NE(node, nullptr);
    HuxEnableDebugPrint(0x900000);
    // Vectors count from 0, so bit 6 is the vector that the dump below calls both "Table[6]" and
    // "test 6 out of 16".
    registers->interrupts().messages().faults().lost_vectors = 1u << 6;
    EXPECT_EQ(BrevTestAdapterMsiXInterrupt(node), kInterruptTestFailed);
    EXPECT_TRUE(LoggedStartingWith(" MSIx Table[6] DWORD3 = "));
    EXPECT_TRUE(LoggedStartingWith(" MSI-X PCI-E message control word 0x"));
    EXPECT_TRUE(LoggedContaining("Vectors test 6 out of 16. InterruptRegister = 0x"));
}

} // namespace
} // namespace tengig_interrupt_test
} // namespace interrupts_test
