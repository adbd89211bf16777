// The gigabit family's NVM tests on the board models: the EEPROM test's
// checksum, signature and EEC bit 8 checks on the Quarrin board and on
// older boards, the chipset write test, the chipset flash capability
// register behind the LPC bridge, and the shadow-RAM commit test.
#include "diag/engines/brevengines.h"
#include "family_fixture.h"
#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "machines/machine_lpc_bridge.h"
#include "module0/diag/ombrel_d_eeprom.h"

namespace {

using family_gigabit::FamilyTest;

// The EEPROM test returns this one code for a bad checksum and for EEC bit 8 read as clear, so
// each case changes just one of the two to show which check failed.
constexpr UINT32 kEepromTestFailed = 0xC86B8006u;
constexpr UINT32 kEepromUnconfigured = 0x486B7019u;
constexpr UINT32 kFlashConfigurationError = 0xC86B701Eu;
constexpr uint32_t kEecd = 0x0010;
constexpr uint32_t kEecdPresent = 0x100;

// Repairs the checksum word (0x3F) of an image after a change.
void FixChecksum(std::vector<uint16_t>& words) {
    // The 16-bit sum wraps on purpose: words 0x00 to 0x3F must add up to 0xBABA modulo 0x10000. If
    // the first 63 words sum to 0xC000, the stored word is 0xFABA, and 0xC000 + 0xFABA = 0x1BABA,
    // which truncates to 0xBABA.
    uint16_t sum = 0;
    for (size_t i = 0; i < 0x3F; ++i)
        sum = static_cast<uint16_t>(sum + words[i]);
    words[0x3F] = static_cast<uint16_t>(0xBABA - sum);
}

class QuarrinEeprom : public FamilyTest {
  protected:
    // The board has to be added before Open, which starts the library and lists what the machine
    // holds. The cast is unchecked, so the "kind" string and the class must be changed together.
    BREV_ADAPTER_NODE* OpenQuarrin() {
        board = static_cast<sim::GigabitServerBoard*>(Add({{"kind", "quarrin"}, {"functions", 1}}));
        return Open();
    }
    sim::GigabitServerBoard* board = nullptr;
};

TEST_F(QuarrinEeprom, TheChecksumSignatureAndPresenceCases) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    // This is a reference to the model's own NVM words, so assigning to it changes what the next
    // EEPROM test reads. The copy below is taken before the first change and puts the image back
    // between cases.
    std::vector<uint16_t>& words = board->eeprom->words();
    const std::vector<uint16_t> healthy = words;
    EXPECT_EQ(BrevTestEeprom(node), 0u);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint16_t>&)> change;
        bool fix_checksum;
        UINT32 expected;
    };
    // The signature cases repair the checksum so that the signature check is what answers. Masking
    // with 0x3FFF makes bits 15:14 of the word 00 and OR-ing 0xC000 makes them 11; both are
    // refused in word 0x12, while the same 00 in word 0x0A passes. The first case leaves the
    // checksum stale: flipping bit 8 of word 0x20 shifts the sum by 0x100.
    const Case cases[] = {
        {"bad checksum", [](std::vector<uint16_t>& w) { w[0x20] ^= 0x0100; }, false, kEepromTestFailed},
        {"word 0x12 signature 00", [](std::vector<uint16_t>& w) { w[0x12] &= 0x3FFF; }, true, kEepromUnconfigured},
        {"word 0x12 signature 11", [](std::vector<uint16_t>& w) { w[0x12] |= 0xC000; }, true, kEepromUnconfigured},
        {"word 0x0A is not judged on this type", [](std::vector<uint16_t>& w) { w[0x0A] &= 0x3FFF; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the healthy image, since changes would otherwise pile up. The
        // checksum repair has to follow the change, because it sums the words as they stand.
        words = healthy;
        c.change(words);
        if (c.fix_checksum)
            FixChecksum(words);
        EXPECT_EQ(BrevTestEeprom(node), c.expected);
    }

    // The hardware reporting no valid NVM in EEC bit 8.
    words = healthy;
    // The hook alters the value read and leaves the image healthy, so the failure below comes from
    // bit 8 alone. It stays installed for the rest of the test, which is why this check runs last.
    board->registers[0]->registers().on_read(kEecd, [](uint32_t, uint32_t value) { return value & ~kEecdPresent; });
    EXPECT_EQ(BrevTestEeprom(node), kEepromTestFailed);
}

class OlderEeprom : public FamilyTest {};

TEST_F(OlderEeprom, EecBit8FailsMacType11AndNotMacType8) {
    struct Case {
        const char* device_id;
        UINT32 mac_type;
        UINT32 expected;
    };
    // Both parts go through the same steps; the expected result is all that differs. With bit 8
    // clear, type 11 fails and type 8 still passes.
    for (const Case c : {Case{"1013", 11, kEepromTestFailed}, Case{"1026", 8, 0}}) {
        SCOPED_TRACE(c.device_id);
        auto* card = static_cast<sim::LegacyGigabitCard*>(
            Add({{"kind", "legacy-gigabit"}, {"device_id", c.device_id}, {"name", c.device_id}, {"bus", 3}}));
        BREV_ADAPTER_NODE* node = Open();
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(MacType(node), c.mac_type);
        // A configured image: word 0x0A's signature 01.
        UINT16 word = 0;
        ASSERT_EQ(HuxReadEeprom16(node->AdapterHandle, 0x0A, &word), 0u);
        // The low 14 bits are kept and bits 15:14 become 01, so 0x8123 would be written as 0x4123.
        // The changed word makes the stored checksum stale, hence the update that follows.
        ASSERT_EQ(HuxWriteEeprom16(node->AdapterHandle, 0x0A, static_cast<UINT16>((word & 0x3FFF) | 0x4000)), 0u);
        ASSERT_EQ(HuxUpdateEepromChecksum(node->AdapterHandle), 0u);
        // A pass before the hook is installed shows that the image is good, so a later failure can
        // be put down to bit 8.
        EXPECT_EQ(BrevTestEeprom(node), 0u);
        card->registers.front()->registers().on_read(kEecd,
                                                     [](uint32_t, uint32_t value) { return value & ~kEecdPresent; });
        EXPECT_EQ(BrevTestEeprom(node), c.expected);
        (void)BrevFreeAdapterList(&list);
        ReleaseOpenAdapters();
        (void)Stop();
        // The list, the open adapters and the library are let go before the machine they use is
        // replaced. A new machine also leaves the next part alone in it, which matters because
        // Open takes the node at index 0.
        machine = std::make_unique<sim::Machine>(host);
    }
}

class ChipsetEeprom : public FamilyTest {
  protected:
    // The device ID decides the MAC type the tests then assert: "10EA" gives 53 and "10BD" gives
    // 51.
    BREV_ADAPTER_NODE* OpenChipset(const char* device_id) {
        chipset = static_cast<sim::ChipsetMachineBoard*>(Add({{"kind", "chipset"}, {"device_id", device_id}}));
        return Open();
    }
    sim::ChipsetMachineBoard* chipset = nullptr;
};

TEST_F(ChipsetEeprom, TheWriteTestRestoresItsWordAndRepairsABadChecksum) {
    BREV_ADAPTER_NODE* node = OpenChipset("10EA");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 53u);
    UINT16 before = 0;
    // Word 0x30 is read through the library before and after the test, so a pattern left behind by
    // the write test would show as a difference.
    ASSERT_EQ(HuxReadEeprom16(node->AdapterHandle, 0x30, &before), 0u);
    EXPECT_EQ(BrevTestEeprom(node), 0u);
    UINT16 after = 0;
    ASSERT_EQ(HuxReadEeprom16(node->AdapterHandle, 0x30, &after), 0u);
    EXPECT_EQ(after, before);

    // A bad checksum passes: the write test's checksum update repairs it.
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(node->AdapterHandle, 0x20, &word), 0u);
    // Flipping bit 0 without a checksum update puts the sum off by one. The Quarrin board fails on
    // such an image; here the test returns 0, and the validation afterwards shows that the stored
    // checksum was really brought into line.
    ASSERT_EQ(HuxWriteEeprom16(node->AdapterHandle, 0x20, static_cast<UINT16>(word ^ 0x0001)), 0u);
    EXPECT_EQ(BrevTestEeprom(node), 0u);
    EXPECT_EQ(HuxValidateEepromChecksum(node->AdapterHandle), 0u);
}

TEST_F(ChipsetEeprom, TheFlashCapabilityRegisterWithAndWithoutTheBridge) {
    BREV_ADAPTER_NODE* node = OpenChipset("10BD");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 51u);
    // No bridge in the machine: the register cannot be read, and the
    // configuration check is skipped.
    EXPECT_EQ(_BrevOmbrelReadVsccRegister(node), 0xFFFFFFFFu);
    EXPECT_EQ(_BrevValidateDornelNvmConfig(node), 0u);
}

TEST_F(ChipsetEeprom, TheFlashCapabilityRegisterBehindTheBridge) {
    // The bridge joins the machine before the library starts and lists the devices.
    sim::LpcBridge bridge = sim::add_lpc_bridge(*machine, host);
    bridge.set_capability(0x00002005);
    BREV_ADAPTER_NODE* node = OpenChipset("10BD");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevOmbrelReadVsccRegister(node), 0x00002005u);
    // A register the firmware never programmed fails the check.
    bridge.set_capability(0);
    // The new value shows up without reopening the adapter, so each call reads the register
    // afresh. Zero means readable but unprogrammed and is an error, unlike 0xFFFFFFFF, which means
    // unreadable and skips the check.
    EXPECT_EQ(_BrevOmbrelReadVsccRegister(node), 0u);
    EXPECT_EQ(_BrevValidateDornelNvmConfig(node), kFlashConfigurationError);
}

TEST_F(ChipsetEeprom, ABlockThatCannotBeMappedCountsAsUnreadable) {
    sim::LpcBridge bridge = sim::add_lpc_bridge(*machine, host);
    bridge.set_capability(0x00002005);
    // Configuration dword 60 points at memory nothing answers for.
    bridge.function->poke32(0xF0, 0x00001001u);
    BREV_ADAPTER_NODE* node = OpenChipset("10BD");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevOmbrelReadVsccRegister(node), 0xFFFFFFFFu);
}

TEST(LpcBridges, TheTableOfBridgeIds) {
    EXPECT_EQ(Global_BrevOmbrelLpcBridgeIds[0], 0x2810u);
    EXPECT_EQ(Global_BrevOmbrelLpcBridgeIds[11], 0x3A18u);
    // The run covers indexes 14 to 45, that is IDs 0x3B00 to 0x3B1F. The positions are fixed by
    // this test, so inserting an entry before index 14 breaks it.
    for (UINT32 i = 0; i < 32; ++i)
        EXPECT_EQ(Global_BrevOmbrelLpcBridgeIds[14 + i], 0x3B00u + i);
}

} // namespace

namespace {

class JornakShadowRam : public family_gigabit::FamilyTest {
  protected:
    BREV_ADAPTER_NODE* OpenJornak(bool flash) {
        jornak = static_cast<sim::OnDieMachineBoard*>(Add({{"kind", "ondie"}, {"flash", flash}}));
        return Open();
    }
    sim::OnDieMachineBoard* jornak = nullptr;
};

TEST_F(JornakShadowRam, TheCommitMovesTheSectorAndWordZeroComesBack) {
    BREV_ADAPTER_NODE* node = OpenJornak(true);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 68u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTestShadowRam, _BrevJornakTestShadowRam);
    sim::OnDieNvm& nvm = *jornak->parts.board->ondie().nvm();
    const uint16_t word0 = jornak->parts.board->nvm()[0];
    // The counter is compared as a difference, so commits made while the adapter was being opened
    // don't count.
    const uint64_t updates = nvm.counters().flash_updates;
    EXPECT_EQ(BrevTestShadowRam(node), 0u);
    // The test's commit and the commit of the restored word.
    EXPECT_EQ(nvm.counters().flash_updates - updates, 2u);
    EXPECT_EQ(jornak->parts.board->nvm()[0], word0);
}

TEST_F(JornakShadowRam, ACommitThatNeverEndsFailsAndWordZeroIsPutBack) {
    BREV_ADAPTER_NODE* node = OpenJornak(true);
    ASSERT_NE(node, nullptr);
    sim::OnDieNvm& nvm = *jornak->parts.board->ondie().nvm();
    const uint16_t word0 = jornak->parts.board->nvm()[0];
    // The fault is set after the adapter is open, so it affects the commit under test and not the
    // opening. The failed commit must still leave word zero at its old value.
    nvm.faults().update_never_done = true;
    EXPECT_EQ(BrevTestShadowRam(node), 0xC86B8023u);
    EXPECT_EQ(jornak->parts.board->nvm()[0], word0);
}

TEST_F(JornakShadowRam, NoFlashNoCommit) {
    BREV_ADAPTER_NODE* node = OpenJornak(false);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 68u);
    // An unchanged write count shows that the routine gives up before it touches the shadow RAM.
    // The error code alone can't show that, as a commit that never ends returns the same one.
    const uint64_t writes = jornak->parts.board->ondie().nvm()->counters().shadow_writes;
    EXPECT_EQ(_BrevJornakTestShadowRam(node), 0xC86B8023u);
    EXPECT_EQ(jornak->parts.board->ondie().nvm()->counters().shadow_writes, writes);
}

} // namespace
namespace {

// A healthy older board's NVM carries its type's signature: word 0x0A bits
// 15:14 up to MAC type 19, 0x7E00 in word 0x12 on the vantrel and wolsenn
// types, word 0x12 bits 15:14 after them; its EEPROM test passes.
TEST_F(OlderEeprom, EveryTypesHealthyImagePassesTheEepromTest) {
    // No signature is written here, unlike in the EEC bit 8 test: the images are tested as the
    // models supply them.
    for (const char* id : {"1004", "10D3", "105E", "1096"}) {
        SCOPED_TRACE(id);
        Add({{"kind", "legacy-gigabit"}, {"device_id", id}, {"name", id}, {"bus", 3}});
        BREV_ADAPTER_NODE* node = Open();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(BrevTestEeprom(node), 0u);
        (void)BrevFreeAdapterList(&list);
        ReleaseOpenAdapters();
        (void)Stop();
        machine = std::make_unique<sim::Machine>(host);
    }
}

} // namespace
