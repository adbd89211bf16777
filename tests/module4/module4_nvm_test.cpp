// The queue-pair NVM through the public calls: the section chain and its
// edge cases, the word range, the command time-out, the signature and
// checksum, the MAC address and the image writes, with the chain computed
// in 32 bits and the checksum and image writes that stop at a failure.
#include <array>
#include <vector>

#include "module4_fixture.h"

namespace module4_nvm_test {
namespace {

using module4_test::Module4Test;
using sim::QueuePairNvmLayout;

TEST_F(Module4Test, SectionChainWordsAndChecksum) {
    StartBoard();
    HUX_ADAPTER_HANDLE port0 = OpenPort(0), port1 = OpenPort(1);
    ASSERT_NE(port1, nullptr);
    const UINT32 starts[] = {21, 53, 117, 133, 261};
    for (UINT16 section = 1; section <= 5; ++section) {
        EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(port0, section), starts[section - 1]) << section;
        EXPECT_EQ(_HuxMellisVerifyEepromSignature(port0, section), 0u) << section;
    }
    EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(port0, 6), 0u);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(port0, &size), 0u);
    EXPECT_EQ(size, 1024u);
    // Word 1023 is read; 1024 is refused before any register access.
    UINT16 word = 0;
    board->nvm()[1023] = 0xA55A;
    EXPECT_EQ(HuxReadEeprom16(port0, 1023, &word), 0u);
    EXPECT_EQ(word, 0xA55Au);
    const uint64_t commands = board->registers(0).writes_to(0x20);
    EXPECT_EQ(HuxReadEeprom16(port0, 1024, &word), 0xC86A200Au);
    EXPECT_EQ(HuxWriteEeprom16(port0, 1024, 0), 0xC86A200Au);
    EXPECT_EQ(board->registers(0).writes_to(0x20), commands);
    EXPECT_EQ(_HuxMellisVerifyEepromSwChecksum(port0), 0u);

    // The MAC address: the stored base, plus the port in the last byte
    // without a carry.
    std::array<UINT8, 6> mac{};
    EXPECT_EQ(HuxReadAdapterMacAddress(port1, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0x00, 0x0C, 0x4E, 0x10, 0x20, 0x01}));
    const UINT8 wrapping[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0xFF};
    EXPECT_EQ(HuxWriteMacAddressToEeprom(port0, static_cast<HUX_MAC_ADDRESS_TYPE>(1), const_cast<UINT8*>(wrapping)),
              0xC86A2026u);
    EXPECT_EQ(HuxWriteMacAddressToEeprom(port0, static_cast<HUX_MAC_ADDRESS_TYPE>(0), const_cast<UINT8*>(wrapping)),
              0u);
    EXPECT_EQ(board->nvm()[58], 0x0211u);
    EXPECT_EQ(HuxReadAdapterMacAddress(port1, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0x02, 0x11, 0x22, 0x33, 0x44, 0x00}));

    // The update renews the signature and stores the 16-bit sum of S to S + 62.
    board->nvm()[55] = 0;
    EXPECT_EQ(HuxReadAdapterMacAddress(port0, mac.data()), 0xC86A200Bu);
    for (UINT32 w = 53; w < 116; ++w)
        board->nvm()[w] = 0;
    board->nvm()[64] = 0xCBF2; // with the signature 0x5753 the sum is 0x12345
    EXPECT_EQ(HuxUpdateEepromChecksum(port0), 0u);
    EXPECT_EQ(board->nvm()[55], 0x5753u);
    EXPECT_EQ(board->nvm()[116], 0x2345u);
    EXPECT_EQ(_HuxMellisVerifyEepromSwChecksum(port0), 0u);
    board->nvm()[116] ^= 1;
    EXPECT_EQ(_HuxMellisVerifyEepromSwChecksum(port0), 0xC86A202Au);
}

TEST_F(Module4Test, ChainEdgeCases) {
    StartBoard({}, [](sim::QueuePairBoard& b) { b.nvm()[0] = 0x0085; });
    HUX_ADAPTER_HANDLE h = OpenPort(0);
    ASSERT_NE(h, nullptr);
    // Word 0 0x85: FW at 5 x 8 + 1 = 41; the rest read from 42 on (zeroes:
    // sizes 0).
    EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(h, 1), 41u);
    EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    // A header with one copy: the next section starts twice its size on; FN
    // counts one copy of FW, SW and MA whatever their copy counts.
    board->nvm() = sim::BuildQueuePairNvm();
    board->nvm()[22] = 0x0108; // FW: 32 words, one more copy
    h = OpenPort(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(h, 2), 21u + 64u);
}

TEST_F(Module4Test, ChainPastTheEndIsRefused) {
    // FW's header: 256 words with 255 more copies, SW would start at 21 +
    // 65536, which 16 bits wrap round to word 21.
    StartBoard({}, [](sim::QueuePairBoard& b) { b.nvm()[22] = 0xFF40; });
    HUX_ADAPTER_HANDLE h = OpenPort(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(h, 2), 21u + 65536u);
    const std::vector<uint16_t> before = board->nvm();
    const uint64_t writes = board->counters().nvm_writes;
    EXPECT_EQ(HuxUpdateEepromChecksum(h), 0xC86A200Au);
    std::array<UINT8, 6> mac{};
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac.data()), 0xC86A200Bu);
    EXPECT_EQ(board->counters().nvm_writes, writes);
    EXPECT_EQ(board->nvm(), before);
}

TEST_F(Module4Test, SoftwareSectionPastTheEndFailsItsChecksum) {
    // FW's header: 992 words, no copy; SW starts at 1013, so its checksum
    // word (S + 63) and most of its sum lie past the NVM. Neither the
    // partial sum nor the unread word may pass for a match.
    StartBoard({}, [](sim::QueuePairBoard& b) {
        b.nvm()[22] = 0x00F8;
        for (uint32_t i = 1013; i < 1024; ++i)
            b.nvm()[i] = 0;
    });
    HUX_ADAPTER_HANDLE h = OpenPort(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_HuxMellisGetEepromSectionStartOffset(h, 2), 1013u);
    EXPECT_EQ(_HuxMellisVerifyEepromSwChecksum(h), 0xC86A202Au);
}

// A software section whose signature lies inside the NVM and whose address
// words lie past its end: the address read answers the failed word read
// and leaves the caller's buffer as it was.
TEST_F(Module4Test, AddressWordsPastTheEndFailTheAddressRead) {
    // FW's header: 1000 words, no copy; SW starts at 1021, its signature at
    // 1023, its address words at 1026 to 1028.
    StartBoard({}, [](sim::QueuePairBoard& b) {
        b.nvm()[22] = 0x00FA;
        b.nvm()[1023] = 0x5753;
    });
    HUX_ADAPTER_HANDLE h = OpenPort(0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(_HuxMellisGetEepromSectionStartOffset(h, 2), 1021u);
    std::array<UINT8, 6> mac;
    mac.fill(0xA5);
    EXPECT_EQ(HuxReadAdapterMacAddress(h, mac.data()), 0xC86A200Au);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}));
}

TEST_F(Module4Test, CommandNeverDoneTimesOutAndStopsWrites) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    board->faults().nvm_never_done = true;
    const UINT64 start = NowUs();
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(h, 3, &word), 0xC86A0004u);
    EXPECT_GE(NowUs() - start, 1000000u);
    // The checksum update answers the failed read and writes nothing.
    const uint64_t commands = board->registers(0).writes_to(0x20);
    EXPECT_EQ(HuxUpdateEepromChecksum(h), 0xC86A0004u);
    EXPECT_EQ(board->registers(0).writes_to(0x20), commands + 2) << "the signature write, then the word-0 read";
    // The image write stops at its first failed write and signs nothing.
    std::vector<UINT16> image = board->nvm();
    image[0] ^= 1;
    image[1] ^= 1;
    const uint64_t before = board->registers(0).writes_to(0x20);
    EXPECT_EQ(HuxWriteEepromImage(h, image.data(), 1024, TRUE, board->nvm().data()), 0xC86A0004u);
    EXPECT_EQ(board->registers(0).writes_to(0x20), before + 1);
}

TEST_F(Module4Test, ImageWrites) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    std::vector<UINT16> image = sim::BuildQueuePairNvm({.mac = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}});
    image[300] = 0x1234;
    const std::vector<uint16_t> mac_words(board->nvm().begin() + 58, board->nvm().begin() + 61);
    // Without the write-MAC flag the NVM keeps its address words.
    EXPECT_EQ(HuxWriteEepromImage(h, image.data(), 1024, FALSE, nullptr), 0u);
    EXPECT_EQ(board->nvm()[300], 0x1234u);
    EXPECT_EQ(std::vector<uint16_t>(board->nvm().begin() + 58, board->nvm().begin() + 61), mac_words);
    EXPECT_EQ(_HuxMellisVerifyEepromSwChecksum(h), 0u);
    EXPECT_EQ(_HuxMellisWriteEepromImage(h, nullptr, 1024, FALSE, nullptr), 0xC86A200Bu);
    // Images shorter than the address words: only words inside the image
    // are copied (a guard word after it stays).
    std::vector<UINT16> shorter(60 + 1, 0x7777);
    EXPECT_EQ(_HuxMellisWriteEepromImageToBuffer(h, shorter.data(), 59, FALSE, image.data(), 1024), 0u);
    EXPECT_EQ(shorter[58], mac_words[0]);
    EXPECT_EQ(shorter[59], 0x7777u);
    EXPECT_EQ(shorter[60], 0x7777u);
    EXPECT_EQ(image[58], mac_words[0]);
    EXPECT_EQ(_HuxMellisWriteEepromImageToBuffer(h, shorter.data(), 59, FALSE, nullptr, 10), 0xC86A200Bu);
}

// The NVM finishes a write whether or not its store took the word: the
// image write reads each word back and answers the EEPROM write failure
// for one that did not take, before anything is signed; a signature or
// checksum word the update could not store fails it likewise.
TEST_F(Module4Test, ImageWordsThatDoNotTakeFailTheWrite) {
    HUX_ADAPTER_HANDLE h = StartAndOpen();
    ASSERT_NE(h, nullptr);
    using L = sim::QueuePairNvmLayout;
    std::vector<UINT16> image = board->nvm();
    image[300] ^= 0x5AA5;
    image[L::kSw + 9] ^= 0x00FF;
    image[L::kChecksum] = sim::QueuePairSoftwareChecksum(image);
    const struct {
        const char* what;
        int kept;
        uint64_t dropped;
    } kFaults[] = {
        {"a word of the image kept as it was", 300, 0},
        {"the write of word 300 (the 301st) dropped", -1, 301},
        {"the checksum word kept as it was", static_cast<int>(L::kChecksum), 0},
    };
    for (const auto& f : kFaults) {
        SCOPED_TRACE(f.what);
        const std::vector<uint16_t> before = board->nvm();
        board->faults().nvm_write_faults.read_only_word = f.kept;
        board->faults().nvm_write_faults.fail_countdown = f.dropped;
        std::vector<UINT16> written = image;
        EXPECT_EQ(HuxWriteEepromImage(h, written.data(), 1024, TRUE, nullptr), 0xC86A200Cu);
        board->faults().nvm_write_faults = {};
        EXPECT_NE(board->nvm(), written);
        board->nvm() = before;
    }
    // Sound again, the image is written and answered so.
    std::vector<UINT16> written = image;
    EXPECT_EQ(HuxWriteEepromImage(h, written.data(), 1024, TRUE, nullptr), 0u);
    EXPECT_EQ(board->nvm(), written);
}

} // namespace
} // namespace module4_nvm_test
