// Whole NVM images written through module 3: the board keeps its LAN and
// SAN addresses (and, on flash-emulated NVMs, its firmware pointers and the
// flash-size bits of word 0), the image's alternative block is emptied, a
// long image is cut to the NVM, the word-by-word fallback writes only the
// words that differ and reports a failed word, and the protected
// configuration blocks of the board go into the image.
#include <array>
#include <vector>

#include "flash_machine.h"
#include "models/tengig/tengig_nvm.h"
#include "module3/chip/quorin_api.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_pendrow.h"
#include "module3/chip/quorin_rastovel.h"
#include "module3/chip/quorin_nvm.h"

namespace module3_test {
// Its own namespace: the program's sources are compiled in batches.
namespace module3_nvm_image_test {
namespace {

using namespace hux_quorin;

constexpr uint16_t kLan0 = sim::kDunmarrowLan0Section;
constexpr uint16_t kLan1 = sim::kDunmarrowLan1Section;
constexpr uint16_t kAlternativeMac = 0x0300;
constexpr uint16_t kSan = 0x0320;
constexpr UINT32 kWords = 16384;

std::vector<uint16_t> DunmarrowImage(const std::array<uint8_t, 6>& mac, uint16_t vpd_word = 0) {
    sim::DunmarrowFlatNvmOptions options;
    options.mac = mac;
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm(options);
    image[55] = kAlternativeMac;
    image[40] = kSan;
    for (uint16_t i = 0; i < 6; ++i) {
        image[kAlternativeMac + i] = static_cast<uint16_t>(0x0A00 + i + mac[5]);
        image[kSan + i] = static_cast<uint16_t>(0x0C00 + i + mac[5]);
    }
    image[0x0340] = vpd_word;
    sim::TengigNvmFixChecksum(image);
    return image;
}

class Module3NvmImageTest : public FlashMachineTest {
  protected:
    void TearDown() override {
        word_writes = 0;
        failing_write = 0;
        buffer_writes = 0;
        checksum_updates = 0;
        FlashMachineTest::TearDown();
    }

    HUX_ADAPTER_HANDLE OpenDunmarrow() {
        board = Place(kBoard, MakeBoard({}, DunmarrowImage(sim::TengigBoardConfig{}.mac)));
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kBoard, &handle), 0u);
        return handle;
    }

    // Slot hooks that count and fail on demand.
    void Hook(HUX_ADAPTER_HANDLE handle, bool buffered_fails = false) {
        handle->NdiFunctions.HuxFuncWriteEeprom16 = CountingWrite;
        handle->NdiFunctions.HuxFuncWriteEepromBuffer16 = buffered_fails ? FailingBuffer : CountingBuffer;
        handle->NdiFunctions.HuxFuncUpdateEepromChecksum = CountingChecksum;
    }
    static inline int word_writes = 0;
    static inline int failing_write = 0;
    static inline int buffer_writes = 0;
    static inline int checksum_updates = 0;
    static HUX_STATUS CountingWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
        if (++word_writes == failing_write)
            return kEepromWriteFailed;
        return _HuxQuorinWriteEeprom16(Handle, Index, Value);
    }
    static HUX_STATUS CountingBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Length, UINT16* Data) {
        ++buffer_writes;
        return _HuxQuorinWriteEepromBuffer16(Handle, Index, Length, Data);
    }
    static HUX_STATUS FailingBuffer(HUX_ADAPTER_HANDLE, UINT32, UINT32, UINT16*) {
        ++buffer_writes;
        return kEepromWriteFailed;
    }
    static HUX_STATUS CountingChecksum(HUX_ADAPTER_HANDLE Handle) {
        ++checksum_updates;
        return _HuxQuorinUpdateEepromChecksum(Handle);
    }

    std::vector<uint16_t> Nvm(uint16_t first, size_t count) {
        return {board->nvm().begin() + first, board->nvm().begin() + first + static_cast<std::ptrdiff_t>(count)};
    }
    static std::vector<uint16_t> Part(const std::vector<uint16_t>& image, uint16_t first, size_t count) {
        return {image.begin() + first, image.begin() + first + static_cast<std::ptrdiff_t>(count)};
    }

    const std::array<uint8_t, 6> kForeign = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
};

TEST_F(Module3NvmImageTest, AnImageKeepsTheBoardsAddresses) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> lan0 = Nvm(kLan0 + 1, 3);
    const std::vector<uint16_t> lan1 = Nvm(kLan1 + 1, 3);
    const std::vector<uint16_t> san = Nvm(kSan, 6);
    std::vector<uint16_t> image = DunmarrowImage(kForeign, 0x4242);
    Hook(handle);
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, nullptr), 0u);
    EXPECT_EQ(buffer_writes, 1) << "one buffered write";
    EXPECT_EQ(checksum_updates, 1);
    EXPECT_EQ(Nvm(kLan0 + 1, 3), lan0);
    EXPECT_EQ(Nvm(kLan1 + 1, 3), lan1);
    EXPECT_EQ(Nvm(kSan, 6), san);
    EXPECT_EQ(Nvm(kAlternativeMac, 6), std::vector<uint16_t>(6, 0xFFFF)) << "the image's alternative block emptied";
    EXPECT_EQ(board->nvm()[0x0340], 0x4242) << "the image's own words";
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    // With its own addresses.
    image = DunmarrowImage(kForeign, 0x4343);
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr), 0u);
    EXPECT_EQ(Nvm(kLan0 + 1, 3), Part(image, kLan0 + 1, 3));

    // A long image is cut to the NVM.
    std::vector<uint16_t> longer = DunmarrowImage(kForeign);
    longer.resize(kWords + 64, 0x1111);
    ASSERT_EQ(HuxWriteEepromImage(handle, longer.data(), static_cast<UINT32>(longer.size()), TRUE, nullptr), 0u);
    EXPECT_EQ(board->nvm().size(), kWords);
    EXPECT_EQ(board->nvm()[kWords - 1], 0xFFFF);

    // Refusals.
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteEepromImage(handle, nullptr, 4, FALSE, nullptr), kEepromImageBad);
    EXPECT_EQ(_HuxQuorinWriteSharedEepromImage(nullptr, image.data(), 4, FALSE, FALSE, nullptr), kHandleInvalid);
}

// Without a buffered write, word by word: a current copy equal to the
// image writes nothing but still redoes the checksum; a failing word ends
// the loop and is the answer, and the checksum is left as it was so that
// the partly written image does not validate.
TEST_F(Module3NvmImageTest, TheWordByWordFallback) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    // The size word as the image write computes it (16384 words: 8 in
    // bits 8-11), so that the image equals the board.
    board->nvm()[0] = 0x0800;
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    Hook(handle, true);
    std::vector<uint16_t> current(board->nvm().begin(), board->nvm().end());
    std::vector<uint16_t> image = current;
    WatchMessages(0x40000);
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), kWords, TRUE, current.data()), 0u);
    EXPECT_TRUE(Printed("Writing EEPOM buffer did ont succeed, trying write by word"));
    EXPECT_EQ(buffer_writes, 1);
    EXPECT_EQ(word_writes, 0) << "nothing differs";
    EXPECT_EQ(checksum_updates, 1);

    // Three words differ; the second fails.
    image[0x0400] = 0x1111;
    image[0x0401] = 0x2222;
    image[0x0402] = 0x3333;
    failing_write = 2;
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), kWords, TRUE, current.data()), kEepromWriteFailed);
    EXPECT_EQ(word_writes, 2) << "the loop ends at the failed word";
    EXPECT_EQ(checksum_updates, 1) << "no checksum over a partly written image";
    EXPECT_EQ(board->nvm()[0x0400], 0x1111);
    EXPECT_NE(board->nvm()[0x0402], 0x3333);
}

// Word 0 of the Dunmarrow board keeps its old value. The page-size probe
// then reads back a value no wrapping page leaves and fails, so the image
// goes one word per write cycle, none wrapped over another; the read-back
// finds word 0 and the write is reported failed, with no checksum over it.
TEST_F(Module3NvmImageTest, AFirstWordThatDoesNotTakeFailsTheProbeAndTheWrite) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint16_t> before = board->nvm();
    // A shorter image: long enough for the probe, cheap word by word.
    constexpr UINT32 kImageWords = 0x180;
    std::vector<uint16_t> image = DunmarrowImage(kForeign, 0x4242);
    image.resize(kImageWords);
    for (UINT32 w = 0x40; w < kImageWords; ++w)
        image[w] = static_cast<uint16_t>(0x6100 + w);
    board->eeprom().set_read_only_word(0);
    Hook(handle);
    WatchMessages(0x40);
    EXPECT_EQ(HuxWriteEepromImage(handle, image.data(), kImageWords, TRUE, nullptr), kEepromWriteFailed);
    EXPECT_TRUE(Printed("page size not detected"));
    EXPECT_EQ(checksum_updates, 0);
    EXPECT_EQ(board->nvm()[0], before[0]);
    for (UINT32 w = 1; w < kImageWords; ++w) {
        ASSERT_EQ(board->nvm()[w], image[w]) << "word " << w;
    }
    for (UINT32 w = kImageWords; w < kWords; ++w)
        ASSERT_EQ(board->nvm()[w], before[w]) << "word " << w;
}

// Before a long bit-banged write the page-size probe writes its pattern
// (0 to 127) over the first words of the write, a page of them taking it;
// it puts them back before the image goes. Whichever write is then dropped
// (the probe's burst, the burst that puts the page back, the image's first
// page or a later one), no word is left holding neither its old value nor
// the image's, and a success means the NVM holds the image.
TEST_F(Module3NvmImageTest, AWriteDroppedAfterThePageSizeProbeLeavesNoPatternBehind) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    constexpr UINT32 kImageWords = 0x180;
    for (uint64_t dropped : {1u, 2u, 3u, 4u, 12u}) {
        SCOPED_TRACE(dropped);
        // A fresh open: the page size is probed again.
        ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
        ASSERT_EQ(Open(kBoard, &handle), 0u);
        const std::vector<uint16_t> before = board->nvm();
        std::vector<uint16_t> image(before.begin(), before.begin() + kImageWords);
        for (UINT32 w = 0x40; w < kImageWords; ++w)
            image[w] = static_cast<uint16_t>(image[w] ^ 0x0FF0);
        board->eeprom().fail_write_after(dropped);
        const HUX_STATUS status = HuxWriteEepromImage(handle, image.data(), kImageWords, TRUE, nullptr);
        board->eeprom().fail_write_after(0);
        const std::vector<uint16_t>& after = board->nvm();
        bool holds_image = true;
        for (UINT32 w = 0; w < kImageWords; ++w) {
            if (w == QUORIN_NVM_CHECKSUM)
                continue; // the library's own checksum
            EXPECT_TRUE(after[w] == before[w] || after[w] == image[w])
                << "word " << w << " holds " << after[w] << ", neither " << before[w] << " nor " << image[w];
            holds_image = holds_image && after[w] == image[w];
        }
        if (status == 0) {
            EXPECT_TRUE(holds_image) << "success answered over a write that did not take";
        } else {
            EXPECT_EQ(status, kEepromWriteFailed);
        }
        for (UINT32 w = kImageWords; w < kWords; ++w)
            ASSERT_EQ(after[w], before[w]) << "word " << w;
    }
}

// A flash-emulated NVM keeps the board's firmware pointers and the flash
// size bits of word 0; a pointer the NVM does not hold (0xFFFF) leaves the
// image's word.
TEST_F(Module3NvmImageTest, FlashEmulatedNvmsKeepTheFirmwarePointers) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1563, sim::RastovelFlashLayout(4));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetEepromInfo(handle)->Type, HUX_EEPROM_EMULATED);
    const std::vector<uint16_t> nvm = board->nvm();
    std::vector<uint16_t> image = nvm;
    for (UINT32 word : {4u, 5u, 58u, 64u, 65u})
        image[word] = 0x1234;
    image[0] = static_cast<uint16_t>((image[0] & ~0x0700u) | 0x0300);
    board->nvm()[5] = 0xFFFF;
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr), 0u);
    for (UINT32 word : {4u, 58u, 64u, 65u})
        EXPECT_EQ(board->nvm()[word], nvm[word]) << word;
    EXPECT_EQ(board->nvm()[5], 0x1234) << "the NVM had no option ROM pointer";
    EXPECT_EQ(board->nvm()[0] & 0x0700u, nvm[0] & 0x0700u);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    // With the firmware pointers asked for, the image's go in.
    image = nvm;
    image[58] = 0x8011;
    ASSERT_EQ(HuxWriteSharedEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, TRUE, nullptr),
              0u);
    EXPECT_EQ(board->nvm()[58], 0x8011);
}

// The second embedded variant with protected flash never tries the
// buffered write; the word loop stops at the NVM's end, so a longer image
// is no failure.
TEST_F(Module3NvmImageTest, ProtectedEmbeddedVariantsWriteWordByWord) {
    PlaceFlashBoard(0x15C4, sim::RastovelFlashLayout(4, sim::TengigGeneration::EmbeddedA));
    made.window->set_secure(true);
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxGetFlashProgrammingMode(handle), HUX_PROTECTED_FLASH_MODE);
    Hook(handle);
    std::vector<uint16_t> current = board->nvm();
    std::vector<uint16_t> image = current;
    image[0x0500] = 0x5555;
    image.resize(current.size() + 16, 0x7777);
    current.resize(image.size(), 0x7777);
    ASSERT_EQ(HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, current.data()), 0u);
    EXPECT_EQ(buffer_writes, 0);
    EXPECT_EQ(word_writes, 4) << "the one word that differs, then the three firmware-section CRCs";
    EXPECT_EQ(board->nvm()[0x0500], 0x5555);
}

TEST_F(Module3NvmImageTest, ImagesIntoABuffer) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> image = DunmarrowImage(kForeign);
    std::vector<uint16_t> buffer(0x200, 0);
    const std::vector<uint16_t> before = board->nvm();
    ASSERT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, buffer.data(),
                                          0x200),
              0u);
    EXPECT_EQ(Part(buffer, kLan0 + 1, 3), Nvm(kLan0 + 1, 3));
    EXPECT_EQ(Part(buffer, 0x10, 0x10), Part(image, 0x10, 0x10));
    EXPECT_EQ(board->nvm(), before) << "nothing written to the NVM";
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteEepromImageToBuffer(handle, image.data(), 4, FALSE, nullptr, 4),
              kEepromImageBad);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteEepromImageToBuffer(nullptr, image.data(), 4, FALSE, buffer.data(), 4),
              HUX_INVALID_PARAMETER);
}

// Keeping the protected configuration: the board's blocks go into the
// image before it is written; blocks of another size refuse the merge and
// nothing is written.
TEST_F(Module3NvmImageTest, ProtectedBlocksAreKept) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> current = board->nvm();
    std::vector<uint16_t> image = DunmarrowImage(kForeign, 0x4444);
    ASSERT_EQ(HuxWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), FALSE,
                                            current.data(), 0x1, nullptr, 0),
              0u);
    EXPECT_EQ(Part(image, kLan0 + 1, 3), Part(current, kLan0 + 1, 3)) << "the board's addresses in the image";
    EXPECT_EQ(Part(image, kLan1 + 1, 3), Part(current, kLan1 + 1, 3));
    EXPECT_EQ(board->nvm(), current) << "not written";
    ASSERT_EQ(HuxWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), TRUE,
                                            current.data(), 0x1, nullptr, 0),
              0u);
    EXPECT_EQ(Nvm(kLan0 + 1, 3), Part(current, kLan0 + 1, 3));
    EXPECT_EQ(board->nvm()[0x0340], 0x4444);

    // The image's LAN core section is longer than the board's.
    current = board->nvm();
    std::vector<uint16_t> other = DunmarrowImage(kForeign, 0x4545);
    other[kLan0] = static_cast<uint16_t>(other[kLan0] + 1);
    WatchMessages(0x840000);
    EXPECT_EQ(HuxWriteEepromImageKeepConfig(handle, other.data(), static_cast<UINT32>(other.size()), TRUE,
                                            current.data(), 0x200, nullptr, 0),
              kNvmCannotMergeImages);
    EXPECT_TRUE(Printed("Block size mismatch at block 0!"));
    EXPECT_EQ(board->nvm(), current);

    // The caller's own rows: their buffers carry the board's blocks back.
    quorin_eeprom_protected_block rows[2] = {};
    UINT16 count = 2;
    ASSERT_EQ(quorin_get_protected_blocks(_HuxQuorinHw(handle), rows, &count, 0x1, current.data(),
                                          static_cast<UINT32>(current.size())),
              0);
    ASSERT_EQ(count, 2u);
    std::vector<uint16_t> third = DunmarrowImage(kForeign, 0x4646);
    ASSERT_EQ(HuxWriteEepromImageKeepConfig(handle, third.data(), static_cast<UINT32>(third.size()), FALSE,
                                            current.data(), 0x1, rows, 2),
              0u);
    ASSERT_NE(rows[0].buffer, nullptr);
    EXPECT_EQ(rows[0].buffer[0], current[kLan0 + 1]);
    EXPECT_EQ(Part(third, kLan0 + 1, 3), Part(current, kLan0 + 1, 3));
    HUX_FREE(rows[0].buffer);
    HUX_FREE(rows[1].buffer);
}

// A pointer block sits at its pointer word plus the block's offset: a
// pointer near the end of the 16-bit word space puts the block past it,
// and the keep refuses the image instead of writing the board's block over
// the image's first words.
TEST_F(Module3NvmImageTest, KeptBlockPastTheWordSpaceIsRefused) {
    HUX_ADAPTER_HANDLE handle = OpenDunmarrow();
    ASSERT_NE(handle, nullptr);
    std::vector<uint16_t> current = board->nvm();
    ASSERT_NE(current[6], 0xFFFF) << "the board has the configuration block";
    for (UINT16 i = 0; i < 0x20; ++i)
        current[current[6] + i] = static_cast<uint16_t>(0xBE00 + i);
    struct Row {
        UINT32 mask;
        uint16_t pointer; // word 6 of the image: + 0x11 and + 7 pass 0xFFFF
    };
    for (const Row& row : {Row{quorin_type_general_config, 0xFFF8}, Row{quorin_type_flash_config, 0xFFFA}}) {
        SCOPED_TRACE(row.mask);
        std::vector<uint16_t> image = DunmarrowImage(kForeign, 0x4747);
        image[6] = row.pointer;
        const std::vector<uint16_t> before = image;
        EXPECT_NE(HuxWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), FALSE,
                                                current.data(), row.mask, nullptr, 0),
                  0u);
        EXPECT_EQ(image, before) << "no word of the image taken by the board's block";
    }

    // A caller's row names its place and size in 32 bits: a place past the
    // 16-bit word space is not cut to one of the image's first words, and a
    // pointer plus an offset that passes 2^32 does not wrap back into the
    // image.
    std::vector<uint16_t> board_words = current;
    board_words[0x10] = 0x0040;
    const quorin_eeprom_protected_block wrapping[] = {
        {0x00010005u, quorin_type_general_config, FALSE, 0, 3, 0xFFFF, nullptr},
        {0x0010, quorin_type_general_config, TRUE, 0xFFFFFFF8u, 3, 0xFFFF, nullptr},
        {0x80000000u, quorin_type_general_config, FALSE, 0, 0x80000008u, 0xFFFF, nullptr},
    };
    for (const quorin_eeprom_protected_block& row : wrapping) {
        SCOPED_TRACE(testing::Message() << row.word_address << " + " << row.pointed_word_offset);
        quorin_eeprom_protected_block one[1] = {row};
        std::vector<uint16_t> image = board_words;
        for (UINT16 i = 0; i < 3; ++i)
            image[5 + i] = image[0x38 + i] = 0x7777;
        const std::vector<uint16_t> before = image;
        EXPECT_NE(HuxWriteEepromImageKeepConfig(handle, image.data(), static_cast<UINT32>(image.size()), FALSE,
                                                board_words.data(), 0, one, 1),
                  0u);
        EXPECT_EQ(image, before);
        HUX_FREE(one[0].buffer);
    }

    // Every generation's table: each pointer row with an offset, its pointer
    // word set so that pointer + offset is 0x10001.
    quorin_hw* hw = _HuxQuorinHw(handle);
    for (auto table :
         {quorin_protected_blocks_halbrine, quorin_protected_blocks_Pendrow, quorin_protected_blocks_Rastovel}) {
        UINT16 rows = 0;
        const quorin_eeprom_protected_block* first = table(&rows);
        for (UINT16 r = 0; r < rows; ++r) {
            quorin_eeprom_protected_block block = first[r];
            if (!block.pointer || block.pointed_word_offset < 2)
                continue;
            SCOPED_TRACE(testing::Message() << "word " << block.word_address << " + " << block.pointed_word_offset);
            std::vector<UINT16> words(block.block_size + 1, 0xABCD);
            block.buffer = words.data();
            std::vector<uint16_t> image = current;
            image[block.word_address] = static_cast<uint16_t>(0x10001 - block.pointed_word_offset);
            const std::vector<uint16_t> before = image;
            EXPECT_NE(quorin_read_protected_blocks(hw, &block, 1, image.data(), static_cast<UINT32>(image.size())), 0);
            EXPECT_NE(quorin_write_protected_blocks(hw, &block, 1, image.data(), static_cast<UINT32>(image.size())), 0);
            EXPECT_EQ(image, before);
        }
    }
}

} // namespace
} // namespace module3_nvm_image_test
} // namespace module3_test
