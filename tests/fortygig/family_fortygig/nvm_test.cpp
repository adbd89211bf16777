// The 40-gigabit shadow-RAM commit test on a board with a flash, and the
// autoload module check over modules laid into the shadow RAM: the entry
// kinds, the mismatch limit, the reset types and an unreadable skip field,
// and the board's own autoload after a global and a core reset and its
// walk over the entry types.
#include "family_fixture.h"

#include "models/fortygig/fortygig_autoload.h"
#include "models/fortygig/fortygig_firmware.h"
#include "module5/zantor_i.h"

namespace family_fortygig_test {
namespace nvm_test {
namespace {

TEST_F(ZantorFamilyTest, ShadowRamCommitsMoveTheValidBank) {
    BREV_ADAPTER_NODE* node = OpenFlashNode(sim::BuildFortygigFlash({.size = 0x200000}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Slot(node, 99), Fn(_BrevZantorTestShadowRam));
    auto valid = [&](uint32_t bank) { return (flash->bytes()[bank] & 0xC0u) == 0x40u; };
    ASSERT_TRUE(valid(0));

    // Two commits: into bank 2, then back into bank 1.
    board->firmware().settings().commit_to_other_bank = true;
    EXPECT_EQ(BrevTestShadowRam(node), 0u);
    EXPECT_TRUE(valid(0));
    EXPECT_FALSE(valid(0x10000));

    // A commit that leaves the bank where it was fails the test.
    board->firmware().settings().commit_to_other_bank = false;
    EXPECT_EQ(_BrevZantorTestShadowRam(node), 0xC86B8015u);
}

// A shadow-RAM module builder: entries appended after the length word.
struct Module {
    std::vector<uint16_t> words{0};
    void Dword(uint32_t value) {
        words.push_back(static_cast<uint16_t>(value));
        words.push_back(static_cast<uint16_t>(value >> 16));
    }
    void Single(uint32_t reg, uint32_t value) {
        Dword(reg << 4 | 1);
        Dword(value);
    }
    void Array(uint32_t reg, uint32_t step_field, const std::vector<uint32_t>& values) {
        Dword(reg << 4 | 2);
        words.push_back(static_cast<uint16_t>(values.size() * 32 | step_field << 3));
        for (uint32_t v : values)
            Dword(v);
    }
    // A skipped entry of type 3 or 4 with one element and a skip field.
    void Skipped(uint32_t type, uint32_t field, uint16_t filler) {
        Dword(type);
        words.push_back(static_cast<uint16_t>(32 | field));
        if (field < 4) {
            const uint32_t skip[4] = {4, 32, 128, 0};
            const uint32_t length = (type == 3 ? skip[field] : skip[field] + 2) * 2;
            words.insert(words.end(), length, filler);
        }
    }
    void Other() { words.insert(words.end(), {0x0005, 0x0000, 0xFFFF}); }
    void LayAt(std::vector<uint16_t>& nvm, uint16_t pointer_word, uint16_t start) {
        words[0] = static_cast<uint16_t>(words.size());
        nvm[pointer_word] = start;
        std::copy(words.begin(), words.end(), nvm.begin() + start);
    }
};

TEST_F(ZantorFamilyTest, AutoloadModulesAgainstTheRegisters) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // Thirty transmit-queue registers hold known values.
    std::vector<uint32_t> values;
    for (uint32_t q = 0; q < 30; ++q) {
        ASSERT_EQ(HuxWriteMacRegister32(handle, 0x104000 + 4 * q, 0x100 + q), 0u);
        values.push_back(0x100 + q);
    }
    auto module_with = [&](uint32_t mismatches) {
        Module m;
        m.Skipped(4, 0, 0xAAAA);
        m.Other();
        m.Single(0x104000, 0x100);
        std::vector<uint32_t> array = values;
        for (uint32_t k = 0; k < mismatches; ++k)
            array[k] ^= 0x1;
        m.Skipped(3, 1, 0x5555);
        m.Array(0x104000, 0, array);
        return m;
    };
    std::vector<uint16_t>& nvm = board->nvm();
    // Reset type 6 walks the module named by word 60: 24 mismatches pass,
    // 25 fail.
    module_with(24).LayAt(nvm, 60, 0x7000);
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 6), 0u);
    module_with(25).LayAt(nvm, 60, 0x7000);
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 6), 0xC86B8032u);
    module_with(0).LayAt(nvm, 59, 0x7400);
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 5), 0u);
    // Other reset types answer 1.
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 7), 1u);

    // A skip field past the four-entry table ends the walk.
    Module broken;
    broken.Single(0x104000, 0x100);
    broken.Skipped(3, 5, 0);
    broken.Other();
    broken.LayAt(nvm, 59, 0x7400);
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 5), 0xC86B8032u);

    // The board's own autoload: a global reset loads the type 1 and 2
    // entries of word 59's module over registers that held 0, so the
    // reset-and-check test passes; with 25 of them left unloaded it fails.
    constexpr uint32_t kFirst = 0x104000 + 4 * 34;
    auto clear = [&] {
        for (uint32_t k = 0; k < 26; ++k)
            board->set_reg(kFirst + 4 * k, 0);
    };
    auto loaded = [](uint32_t k) { return 0xA0000 + k; };
    Module global;
    global.Single(kFirst, loaded(0));
    global.Skipped(4, 0, 0x1111);
    std::vector<uint32_t> array;
    for (uint32_t k = 1; k < 26; ++k)
        array.push_back(loaded(k));
    global.Array(kFirst + 4, 0, array);
    global.Other();
    global.LayAt(nvm, 59, 0x7800);
    clear();
    EXPECT_EQ(_BrevZantorTestResetAndCheckNvmAutoLoad(node), 0u);
    for (uint32_t k = 0; k < 26; ++k)
        EXPECT_EQ(board->registers().get(kFirst + 4 * k), loaded(k)) << k;
    board->faults().autoload_left_unloaded = 25;
    clear();
    EXPECT_EQ(_BrevZantorTestResetAndCheckNvmAutoLoad(node), 0xC86B8032u);
    EXPECT_EQ(board->registers().get(kFirst), loaded(0));
    EXPECT_EQ(board->registers().get(kFirst + 4), 0u);
    board->faults().autoload_left_unloaded = 0;

    // A core reset loads word 60's module, which reset type 6 then walks.
    Module core;
    core.Array(kFirst, 1, {0xC0, 0xC1, 0xC2}); // 32 bytes apart
    core.LayAt(nvm, 60, 0x7C00);
    ASSERT_EQ(_HuxZantorResetAdapterEx(handle, HUX_ZANTOR_RESET_CORER), 0u);
    EXPECT_EQ(board->registers().get(kFirst + 32), 0xC1u);
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, HUX_ZANTOR_RESET_CORER), 0u);
}

// A module whose length carries the walk past the shadow RAM's last word
// (a skipped entry jumps from 0x7001 to 0x10004): the read there is
// refused and its failure is the answer; the walk does not come round to
// the shadow RAM's first words (laid out here as an entry that would end
// the module cleanly).
TEST_F(ZantorFamilyTest, AutoloadModulePastTheShadowRamEndIsARefusedRead) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    UINT32 words = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &words), 0u);
    ASSERT_LE(words, 0x10000u);
    std::vector<uint16_t>& nvm = board->nvm();
    constexpr uint16_t kStart = 0x7000;
    constexpr uint32_t kSkipped = 144; // elements of 128 x 2 words: 0x9000 words
    constexpr uint32_t kBeyond = kStart + 1 + 3 + kSkipped * 128 * 2;
    ASSERT_EQ(kBeyond, 0x10004u);
    nvm[60] = kStart;
    nvm[kStart] = static_cast<uint16_t>(kBeyond + 3 - kStart);
    nvm[kStart + 1] = 3, nvm[kStart + 2] = 0;
    nvm[kStart + 3] = static_cast<uint16_t>(kSkipped * 32 | 2);
    nvm[kBeyond & 0xFFFF] = 0x0005, nvm[(kBeyond + 1) & 0xFFFF] = 0, nvm[(kBeyond + 2) & 0xFFFF] = 0;
    EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 6), HUX_INVALID_PARAMETER);
}

// Registers past the register window cannot be read: each counts as a
// mismatch, whatever value the module gives, so 25 of them fail the check
// and 24 pass it as 24 mismatches would.
TEST_F(ZantorFamilyTest, AutoloadRegistersThatCannotBeReadAreMismatches) {
    BREV_ADAPTER_NODE* node = OpenNode();
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    constexpr uint32_t kOutside = 0x0FFFFF00;
    UINT32 value = 0;
    ASSERT_NE(HuxReadMacRegister32(handle, kOutside, &value), 0u);
    for (const auto& [registers, expected] : {std::pair{24u, 0u}, std::pair{25u, 0xC86B8032u}}) {
        Module m;
        for (uint32_t k = 0; k < registers; ++k)
            m.Single(kOutside + 4 * k, 0);
        m.LayAt(board->nvm(), 59, 0x7000);
        EXPECT_EQ(_BrevZantorVerifyNvmAutoLoad(handle, 5), expected) << registers;
    }
}

TEST(FortygigBoardModel, AutoloadWalkTakesTypesOneAndTwo) {
    std::vector<uint16_t> nvm(0x200, 0);
    std::vector<uint16_t> module = {0};
    auto dword = [&](uint32_t v) { module.insert(module.end(), {uint16_t(v), uint16_t(v >> 16)}); };
    dword(0x1000 << 4 | 1), dword(0xAABBCCDD); // one register
    dword(3), module.push_back(2 * 32 | 1);    // type 3: 3 + 32 x 2 x 2 words
    module.insert(module.end(), 128, 0xEEEE);
    dword(4), module.push_back(32 | 0); // type 4: 3 + (4 + 2) x 2 words
    module.insert(module.end(), 12, 0xEEEE);
    dword(0x2000 << 4 | 2), module.push_back(2 * 32 | 2 << 3); // two registers 128 bytes apart
    dword(1), dword(2);
    module.insert(module.end(), {9, 0, 0}); // another type: 3 words
    module[0] = static_cast<uint16_t>(module.size());
    nvm[59] = 0x40;
    std::copy(module.begin(), module.end(), nvm.begin() + 0x40);
    const std::vector<sim::FortygigAutoload::Load> loads = sim::FortygigAutoload::Walk(nvm, 59);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].offset, 0x1000u);
    EXPECT_EQ(loads[0].value, 0xAABBCCDDu);
    EXPECT_EQ(loads[1].offset, 0x2000u);
    EXPECT_EQ(loads[2].offset, 0x2080u);
    EXPECT_EQ(loads[2].value, 2u);
}

} // namespace
} // namespace nvm_test
} // namespace family_fortygig_test
