// The shadow RAM of hardware module 7 through the library's public EEPROM
// calls: its bounds, reads in sector pieces, writes confirmed by the
// firmware's events, the checksum, the part number, the version text, the
// tracking id, the image write, and the firmware's NVM lock.
#include "module7_fixture.h"

namespace module7_test {
namespace {

// The NVM read commands since `from`: (byte offset, byte length, last).
std::vector<std::tuple<uint32_t, uint32_t, bool>> Reads(const sim::NewestBoard& b, size_t from) {
    std::vector<std::tuple<uint32_t, uint32_t, bool>> reads;
    for (size_t i = from; i < b.sent().size(); ++i) {
        const sim::AdminCommand& c = b.sent()[i];
        if (c.opcode() == 0x0701)
            reads.emplace_back(c.param32(4), c.param16(2), (c.param8(0) & 1) != 0);
    }
    return reads;
}

TEST_F(Module7Test, ShadowRamThroughThePublicCalls) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_EMULATED);

    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 32767, &word), 0u);
    EXPECT_EQ(word, board->shadow_word(32767));
    EXPECT_EQ(HuxReadEeprom16(handle, 32768, &word), 1u);

    // 3000 words from word 1000: up to the sector's end, then the rest.
    std::vector<UINT16> words(3000);
    size_t from = board->sent().size();
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 1000, 3000, words.data()), 0u);
    using Read = std::tuple<uint32_t, uint32_t, bool>;
    EXPECT_EQ(Reads(*board, from), (std::vector<Read>{{2000, 2096, false}, {4096, 3904, true}}));
    for (UINT32 i = 0; i < 3000; ++i)
        ASSERT_EQ(words[i], board->shadow_word(1000 + i)) << i;
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 32000, 769, words.data()), 1u);
    // One command never crosses a sector.
    from = board->sent().size();
    EXPECT_EQ(oxar_read_nvm_aq(Hw(handle), 0, 2040, 10, words.data(), TRUE), OXAR_ERR_NVM);
    EXPECT_EQ(oxar_read_nvm_aq(Hw(handle), 0, 0, 2049, words.data(), TRUE), OXAR_ERR_NVM);
    EXPECT_EQ(board->sent().size(), from);
    // A failed buffer read is reported.
    board->firmware().fault(0x0701).retval = 5;
    EXPECT_EQ(HuxReadEepromBuffer16(handle, 0, 16, words.data()), 0xC86A2029u);
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), 0xC86A2029u);
    board->firmware().clear_faults();

    // A word write is confirmed by its event; a read-only word is refused.
    ASSERT_EQ(HuxWriteEeprom16(handle, 100, 0xBEEF), 0u);
    EXPECT_EQ(board->shadow_word(100), 0xBEEF);
    EXPECT_EQ(board->admin_queue().posted().back().opcode, 0x0703);
    board->firmware().mark_read_only(45);
    EXPECT_EQ(HuxWriteEeprom16(handle, 45, 1), 0xC86A203Eu);
    EXPECT_EQ(HuxWriteEeprom16(handle, 32768, 1), 1u);
    // Without its event the write is not confirmed (200 s on the FPGA).
    board->firmware().fault(0x0703).no_event = true;
    uint64_t before = host.now_ns();
    EXPECT_EQ(HuxWriteEeprom16(handle, 101, 1), 0xC86A0A02u);
    EXPECT_GE(host.now_ns() - before, 200'000'000'000ull);
    EXPECT_LT(host.now_ns() - before, 210'000'000'000ull);
    board->firmware().clear_faults();

    // The checksum: word 63 becomes what the image's sum asks, and the
    // validation sees a change.
    EXPECT_NE(HuxValidateEepromChecksum(handle), 0u);
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(board->shadow_word(63), sim::NewestShadowChecksum(board->flash_bytes(), 32768));
    EXPECT_EQ(board->firmware().updates().back(), (sim::NewestFirmware::Access{0, 126, 2}));
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    UINT16 checksum = 0;
    EXPECT_EQ(HuxCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, board->shadow_word(63));
    board->set_shadow_word(0x300, 0x0000); // inside an excluded area: no change
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    board->set_shadow_word(0x700, 0x0000);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0xC86A202Au);

    // Part number, version, tracking id.
    CHAR pba[32] = {};
    UINT32 length = 11;
    ASSERT_EQ(HuxReadPartNumberString(handle, pba, &length), 0u);
    EXPECT_STREQ(pba, "A1F0A5-001");
    length = 10;
    EXPECT_EQ(HuxReadPartNumberString(handle, pba, &length), 0xC86A2029u);
    CHAR version[64] = {};
    ASSERT_EQ(HuxGetEepromVersion(handle, version), 0u);
    EXPECT_STREQ(version, "1.04 MAP2.03");
    UINT32 id = 0;
    ASSERT_EQ(handle->NdiFunctions.HuxFuncReadIpsomarId(handle, &id), 0u);
    EXPECT_EQ(id, 0x56781234u);
    EXPECT_TRUE(HuxIsEepromWordPointer(handle, 66));
    EXPECT_FALSE(HuxIsEepromWordPointer(handle, 67));
    // No PBA block (or one of length 0) is a failed read.
    board->set_shadow_word(21, 0x1234);
    EXPECT_EQ(HuxReadPartNumberString(handle, pba, &length), 0xC86A2029u);
    board->set_shadow_word(21, 0xFAFA);
    board->set_shadow_word(0x80, 0);
    length = 32;
    EXPECT_EQ(HuxReadPartNumberString(handle, pba, &length), 0xC86A2029u);
}

TEST_F(Module7Test, ShadowRamImageWriteInSectorPieces) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT16> image(32768);
    for (size_t w = 0; w < image.size(); ++w)
        image[w] = static_cast<UINT16>(w ^ 0x5A5A);
    image[0] = 0x0052; // the bank stays valid
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), 32768, FALSE, nullptr), 0u);
    const auto& updates = board->firmware().updates();
    ASSERT_EQ(updates.size(), 17u); // 16 pieces and the checksum word
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(updates[i], (sim::NewestFirmware::Access{0, static_cast<uint32_t>(i * 4096), 4096}));
    for (uint32_t w : {1u, 2047u, 2048u, 32767u})
        EXPECT_EQ(board->shadow_word(w), image[w]) << w;
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    EXPECT_FALSE(handle->FlashInfo.FlashWriteOwnership);
}

TEST_F(Module7Test, TheFirmwaresNvmLock) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    UINT16 word = 0;
    // Busy for three requests, then granted.
    board->firmware().lock().busy_requests = 3;
    size_t from = board->sent().size();
    ASSERT_EQ(oxar_read_nvm_word(hw, 21, &word), OXAR_SUCCESS);
    EXPECT_EQ(word, 0xFAFA);
    size_t requests = 0;
    for (size_t i = from; i < board->sent().size(); ++i)
        requests += board->sent()[i].opcode() == 0x0008;
    EXPECT_EQ(requests, 4u);
    EXPECT_GT(hw->nvm.hw_semaphore_timeout, 3000u * 1000u);
    // Never granted: the counter ends the tries after 18 s.
    board->firmware().lock().busy_forever = true;
    uint64_t before = host.now_ns();
    EXPECT_EQ(oxar_acquire_nvm(hw, OXAR_RESOURCE_READ), OXAR_ERR_AQ_ERROR);
    EXPECT_EQ(hw->nvm.hw_semaphore_timeout, 0u);
    EXPECT_GE(host.now_ns() - before, 18'000'000'000ull);
    EXPECT_LT(host.now_ns() - before, 30'000'000'000ull);
    // ... and with the counter stopped, the count of tries does.
    board->faults().counter_stopped = true;
    before = host.now_ns();
    from = board->sent().size();
    EXPECT_EQ(oxar_acquire_nvm(hw, OXAR_RESOURCE_READ), OXAR_ERR_AQ_ERROR);
    EXPECT_EQ(board->sent().size() - from, 1801u);
    // A lock without time left is refused at once.
    board->firmware().lock().busy_left_ms = 0;
    from = board->sent().size();
    EXPECT_EQ(oxar_acquire_nvm(hw, OXAR_RESOURCE_WRITE), OXAR_ERR_AQ_ERROR);
    EXPECT_EQ(board->sent().size() - from, 1u);
}

TEST_F(Module7Test, SmallShadowRamsAndBlankMode) {
    // A 512-word shadow RAM sums its 512 words.
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.blank_nvm = true, .nvm_size_code = 0});
    ASSERT_NE(handle, nullptr) << std::hex << status;
    EXPECT_EQ(Hw(handle)->nvm.sr_size, 512u);
    EXPECT_EQ(Hw(handle)->nvm.blank_nvm_mode, TRUE);
    UINT16 checksum = 0;
    ASSERT_EQ(HuxCalculateEepromChecksum(handle, &checksum), 0u);
    EXPECT_EQ(checksum, sim::NewestShadowChecksum(board->flash_bytes(), 512));
    // Blank mode takes no lock.
    for (const sim::AdminCommand& c : board->sent())
        EXPECT_NE(c.opcode(), 0x0008);
    // A size code of 7 leaves no shadow RAM at all.
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    board->set_reg(0xB6100, 7u << 5);
    HUX_ADAPTER_HANDLE again = nullptr;
    ASSERT_EQ(Open(Address(), &again, kToolFlags), 0u);
    EXPECT_EQ(Hw(again)->nvm.sr_size, 0u);
}

} // namespace
} // namespace module7_test
