// The chipset LAN's NVM in the platform flash through the public calls:
// reads from the valid bank, word writes that reach only the shadow RAM,
// and the checksum update's commit into the other bank (bytes, or dwords on
// the last type), including one that fails half-way; then the chip layer's
// own edge cases on an opened adapter.
#include <numeric>

#include "models/gigabit/chipset_nvm_image.h"
#include "module0/chip/tarsk_api.h"
#include "module0/chip/tarsk_dornel8lan.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

uint16_t Sum(const std::vector<uint16_t>& words) {
    return static_cast<uint16_t>(std::accumulate(words.begin(), words.begin() + 0x40, 0u));
}

class ChipsetNvmTest : public MachineTest {
  protected:
    // One board of a chip type, the library started and the board opened.
    HUX_ADAPTER_HANDLE OpenType(unsigned type, nlohmann::json extra = nlohmann::json::object()) {
        board = &AddChipset(2, device_of_type(type), extra);
        StartWithDriver();
        return OpenOrFail(board->functions().front());
    }

    uint16_t BankWord(unsigned bank, uint32_t word) {
        return sim::platform_bank_word(*board->flash, board->layout, bank, word);
    }
    uint8_t SignatureByte(unsigned bank) { return static_cast<uint8_t>(BankWord(bank, 0x13) >> 8); }

    sim::ChipsetMachineBoard* board = nullptr;
};

TEST_F(ChipsetNvmTest, ReadsComeFromTheValidBankAndWritesStayInTheShadowRam) {
    HUX_ADAPTER_HANDLE handle = OpenType(22, {{"valid_bank", 1}, {"mac", "00:1B:21:AA:BB:CC"}});
    ASSERT_NE(handle, nullptr);
    const struct tarsk_hw* hw = _HuxOmbrelHw(handle);
    EXPECT_EQ(hw->nvm.flash_base_addr, 4096u);
    EXPECT_EQ(hw->nvm.flash_bank_size, 2048u);
    EXPECT_EQ(BankWord(0, 0), 0xFFFF) << "bank 0 is erased";
    UINT16 word = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, 0, &word), 0u);
    EXPECT_EQ(word, 0x1B00);
    ASSERT_EQ(HuxReadEeprom16(handle, 2, &word), 0u);
    EXPECT_EQ(word, 0xCCBB);

    const std::vector<uint16_t> before = *board->nvm();
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x30, 0x1234), 0u);
    ASSERT_EQ(HuxReadEeprom16(handle, 0x30, &word), 0u);
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(*board->nvm(), before) << "the flash is untouched before the commit";
    EXPECT_TRUE(hw->dev_spec.dornel8lan.shadow_ram[0x30].modified);
}

// The commit of both layouts: the byte copy of types 19-24 and the dword
// copy of type 25.
class ChipsetCommitTest : public ChipsetNvmTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ChipsetCommitTest, CommitMovesTheImageToTheOtherBankAndANewOpenReadsIt) {
    const unsigned type = GetParam();
    HUX_ADAPTER_HANDLE handle = OpenType(type);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> old_bank = *board->nvm();
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x30, 0x1234), 0u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x7FF, 0x5678), 0u);
    const uint64_t writes_before = board->controller->counters().writes;
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    // Bytes on types 19-24, dwords on the last type.
    const uint64_t cycles = board->controller->counters().writes - writes_before;
    EXPECT_EQ(cycles, type == 25 ? 1024u + 2u : 4096u + 2u);

    EXPECT_EQ(SignatureByte(1) >> 6, 0x2u) << "the new bank is valid";
    EXPECT_EQ(SignatureByte(0), 0x00) << "the old one is invalid, programmed without an erase";
    for (uint32_t w = 0; w < 2048; ++w) {
        if (w == 0x13 || w == 0x30 || w == 0x3F || w == 0x7FF)
            continue;
        ASSERT_EQ(BankWord(1, w), old_bank[w]) << w;
    }
    EXPECT_EQ(BankWord(1, 0x30), 0x1234);
    EXPECT_EQ(BankWord(1, 0x7FF), 0x5678);
    const struct tarsk_hw* hw = _HuxOmbrelHw(handle);
    for (const tarsk_shadow_ram& entry : hw->dev_spec.dornel8lan.shadow_ram) {
        ASSERT_FALSE(entry.modified);
        ASSERT_EQ(entry.value, 0xFFFF);
    }
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);

    handle = OpenOrFail(board->functions().front());
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> words(0x40);
    for (UINT32 w = 0; w < words.size(); ++w)
        ASSERT_EQ(HuxReadEeprom16(handle, w, &words[w]), 0u);
    EXPECT_EQ(words[0x30], 0x1234);
    EXPECT_EQ(Sum(words), 0xBABA);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, ChipsetCommitTest, ::testing::Values(22u, 25u));

TEST_F(ChipsetNvmTest, ACycleErrorDuringTheCommitFailsAndLeavesTheOldBankValid) {
    HUX_ADAPTER_HANDLE handle = OpenType(24);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> old_bank = *board->nvm();
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x30, 0x1234), 0u);
    // A byte in the middle of the new bank never programs.
    board->controller->faults().error_address = sim::platform_bank_address(board->layout, 1) + 0x200;
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0xC86A200Cu);
    board->controller->faults().error_address = -1;
    EXPECT_EQ(SignatureByte(0) >> 6, 0x2u);
    EXPECT_EQ(*board->nvm(), old_bank);
    EXPECT_NE(SignatureByte(1) >> 6, 0x2u) << "the half-written bank is not valid";
    // The shadow RAM keeps the change for another try.
    EXPECT_TRUE(_HuxOmbrelHw(handle)->dev_spec.dornel8lan.shadow_ram[0x30].modified);
}

// ---- the chip layer on an opened adapter -----------------------------------------------

TEST_F(ChipsetNvmTest, BoundsBanksAndEraseBlocks) {
    HUX_ADAPTER_HANDLE handle = OpenType(22);
    ASSERT_NE(handle, nullptr);
    struct tarsk_hw* hw = _HuxOmbrelHw(handle);
    UINT16 words[8] = {};
    EXPECT_EQ(tarsk_read_nvm_dornel8lan(hw, 2040, 8, words), 0);
    EXPECT_EQ(tarsk_read_nvm_dornel8lan(hw, 2047, 2, words), -TARSK_ERR_NVM);
    EXPECT_EQ(tarsk_read_nvm_dornel8lan(hw, 0, 0, words), -TARSK_ERR_NVM);
    EXPECT_EQ(tarsk_write_nvm_dornel8lan(hw, 2048, 1, words), -TARSK_ERR_NVM);
    // An offset beyond 24 bits is refused by every flash routine.
    UINT8 byte = 0;
    EXPECT_EQ(tarsk_read_flash_byte_dornel8lan(hw, 0x1000000, &byte), -TARSK_ERR_NVM);

    // An erase block size field of 0 erases a 2048-word bank in sixteen
    // 256-byte blocks.
    board->controller->config().erase_block = 0;
    const uint64_t erases = board->controller->counters().erases;
    EXPECT_EQ(tarsk_erase_flash_bank_dornel8lan(hw, 1), 0);
    EXPECT_EQ(board->controller->counters().erases - erases, 16u);
    board->controller->config().erase_block = 1;

    // Without a valid signature the bank detection fails and reads assume
    // bank 0.
    UINT32 bank = 7;
    EXPECT_EQ(tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank), 0);
    EXPECT_EQ(bank, 0u);
    board->flash->bytes()[sim::platform_bank_address(board->layout, 0) + 39] = 0xFF;
    EXPECT_EQ(tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank), -TARSK_ERR_NVM);
    EXPECT_EQ(tarsk_read_nvm_dornel8lan(hw, 0, 1, words), 0);
    EXPECT_EQ(words[0], BankWord(0, 0));
}

TEST_F(ChipsetNvmTest, TheFirstTwoTypesTakeTheBankFromEecd) {
    HUX_ADAPTER_HANDLE handle = OpenType(19, {{"valid_bank", 0}});
    ASSERT_NE(handle, nullptr);
    struct tarsk_hw* hw = _HuxOmbrelHw(handle);
    UINT32 bank = 7;
    board->registers->set(sim::ChipsetLanBoard::kEecd, 0x00400300); // both valid bits, bank 1
    EXPECT_EQ(tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank), 0);
    EXPECT_EQ(bank, 1u);
    board->registers->set(sim::ChipsetLanBoard::kEecd, 0x00000100);
    EXPECT_EQ(tarsk_valid_nvm_bank_detect_dornel8lan(hw, &bank), 0);
    EXPECT_EQ(bank, 0u) << "from the flash signature";
}

TEST_F(ChipsetNvmTest, TheLastTypeReadsPairsOfWordsAsDwords) {
    HUX_ADAPTER_HANDLE handle = OpenType(25);
    ASSERT_NE(handle, nullptr);
    struct tarsk_hw* hw = _HuxOmbrelHw(handle);
    EXPECT_EQ(hw->flash_address, handle->RegisterSet + 0xE000);
    UINT16 words[3] = {};
    const uint64_t reads = board->controller->counters().reads;
    ASSERT_EQ(tarsk_read_nvm_tossivar(hw, 1, 3, words), 0);
    // The bank detection's dword, then one for the pair and one aligned one
    // for the last word.
    EXPECT_EQ(board->controller->counters().reads - reads, 3u);
    EXPECT_EQ(words[0], BankWord(0, 1));
    EXPECT_EQ(words[1], BankWord(0, 2));
    EXPECT_EQ(words[2], BankWord(0, 3));
    UINT8 byte = 0;
    EXPECT_EQ(tarsk_read_flash_byte_dornel8lan(hw, 0, &byte), -TARSK_ERR_NVM) << "no byte cycles on this type";
    EXPECT_EQ(tarsk_write_flash_data_dornel8lan(hw, 0, 2, 0), -TARSK_ERR_NVM) << "writes move dwords only";
}

TEST_F(ChipsetNvmTest, ACommitWithoutTheChecksumMarkRunsAtTheFirstAccess) {
    sim::ChipsetImageOptions options;
    options.device_id = device_of_type(22);
    options.checksum_marked = false;
    const std::vector<uint16_t> image = sim::build_chipset_nvm(options);
    nlohmann::json nvm = sim::machine_json::words_to_json(image);
    HUX_ADAPTER_HANDLE handle = OpenType(22, {{"nvm", nvm}});
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 2048u);
    // The validation set word 0x19 bit 6 and committed into bank 1.
    EXPECT_EQ(SignatureByte(1) >> 6, 0x2u);
    EXPECT_EQ(BankWord(1, 0x19) & 0x40u, 0x40u);
    EXPECT_EQ(Sum(*board->nvm()), 0xBABA);
}

} // namespace
} // namespace chipset_test
