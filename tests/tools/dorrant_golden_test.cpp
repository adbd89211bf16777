// Standard output and standard error of the byte-order repair tool on
// simulated machines: no board, a swapped image repaired (and a second run
// that finds nothing to do), a swapped image that does not decode, a first
// word without the identifier-string tag, the target identity at function
// 1, an NVM that refuses every write, and a board that cannot be opened.
#include "dorrant_fixture.h"

namespace dorrant_test {
namespace {

const sim::PciAddress kFunction0 = sim::PciAddress::at(4, 0, 0);
const sim::PciAddress kFunction1 = sim::PciAddress::at(4, 0, 1);
constexpr const char* kMac0 = "001B215A10F8";
constexpr const char* kMac1 = "001B215A10F9";

sim::TengigBoardConfig SecondFunction() {
    sim::TengigBoardConfig config;
    config.mac[5] = 0xF9;
    return config;
}

std::string Candidate() { return std::string("Candidate device found at 4/0/0, MAC ") + kMac0 + "\n"; }

// Every word but the VPD words written and the checksum word is as before.
void ExpectOnlyVpdAndChecksumChanged(const std::vector<uint16_t>& before, const std::vector<uint16_t>& after,
                                     size_t vpd_words) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const bool vpd = i >= sim::kDunmarrowVpdPointer && i < sim::kDunmarrowVpdPointer + vpd_words;
        if (!vpd && i != 0x3F) {
            ASSERT_EQ(after[i], before[i]) << "word " << i;
        }
    }
}

TEST_F(DorrantTest, NoSupportedAdapter) {
    StartWithDriver();
    const RunResult run = Run();
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(run.Out, Banner() + kNoBoard);
    EXPECT_EQ(run.Err, "");
}

TEST_F(DorrantTest, SwappedImageIsSavedInNormalOrderAndASecondRunLeavesIt) {
    const std::vector<uint16_t> aligned = AlignedVpd();
    auto board = AddBoard(kFunction0, Swapped(aligned));
    AddBoard(kFunction1, aligned, SecondFunction());
    StartWithDriver();
    const std::vector<uint16_t> before = board->nvm();
    const uint64_t enables = board->eeprom().write_enables();

    const RunResult run = Run();
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(run.Out, Banner() + kTableHeader + TableLine(1, kMac0) + TableLine(2, kMac1) + kTableEnd + Candidate() +
                           "not found.\n"
                           "Checking for Big Endian format...\n"
                           "Found Big Endian format VPD, fixing image.\n"
                           "Converted from Big Endian to Little Endian format.\n"
                           "Saving new VPD... Saved!\n");
    EXPECT_EQ(run.Err, "");
    RecordProperty("repair_virtual_ms", static_cast<int>(run.VirtualMilliseconds));
    RecordProperty("repair_cpu_ms", static_cast<int>(run.CpuMilliseconds));
    std::printf("one repair run: %.0f ms of simulated time, %.0f ms of CPU time\n", run.VirtualMilliseconds,
                run.CpuMilliseconds);

    // The VPD area holds the image in normal order, field for field and
    // byte for byte; the checksum is right again.
    const std::vector<uint16_t>& nvm = board->nvm();
    size_t used_words = 0;
    for (size_t i = 0; i < aligned.size(); ++i)
        if (aligned[i] != 0)
            used_words = i + 1;
    for (size_t i = 0; i < used_words; ++i)
        ASSERT_EQ(nvm[sim::kDunmarrowVpdPointer + i], aligned[i]) << i;
    EXPECT_EQ(nvm[0x2F], sim::kDunmarrowVpdPointer);
    EXPECT_EQ(nvm[0x3F], sim::TengigNvmChecksum(nvm));
    ExpectOnlyVpdAndChecksumChanged(before, nvm, used_words);
    // One write cycle per saved word and one for the checksum; the pointer
    // word already held the start word.
    EXPECT_EQ(board->eeprom().write_enables() - enables, used_words + 1);
    // Every word waits for its write cycle (10 ms) and the semaphore delay
    // (10 ms).
    EXPECT_GE(run.VirtualMilliseconds, 20.0 * static_cast<double>(used_words + 1));
    EXPECT_EQ(board->counters().spi_unguarded_sessions, 0u);

    const std::vector<uint16_t> repaired = nvm;
    const RunResult again = Run();
    EXPECT_EQ(again.Out, Banner() + kTableHeader + TableLine(1, kMac0) + TableLine(2, kMac1) + kTableEnd + Candidate() +
                             "not found.\n"
                             "Checking for Big Endian format...\n"
                             "Little Endian format VPD, no problem.\n"
                             "Device does not need fixing.\n");
    EXPECT_EQ(again.Err, "");
    EXPECT_EQ(board->nvm(), repaired);
}

TEST_F(DorrantTest, SwappedImageThatDoesNotDecodeIsNotWritten) {
    std::vector<uint16_t> vpd = AlignedVpd();
    // The first keyword's key becomes one that no section accepts.
    const size_t key_byte = 3 + (vpd[0] >> 8) + 3; // identifier, VPD-R header, then "PN"
    auto put = [&vpd](size_t byte, uint8_t value) {
        uint16_t& w = vpd[byte / 2];
        w = byte % 2 == 0 ? static_cast<uint16_t>((w & 0xFF00) | value)
                          : static_cast<uint16_t>((w & 0x00FF) | value << 8);
    };
    put(key_byte, 'Q');
    put(key_byte + 1, 'Q');
    auto board = AddBoard(kFunction0, Swapped(vpd));
    StartWithDriver();
    const std::vector<uint16_t> before = board->nvm();
    const RunResult run = Run();
    EXPECT_EQ(run.Out, Banner() + kTableHeader + TableLine(1, kMac0) + kTableEnd + Candidate() +
                           "Could not read the VPD from EEPROM!\n"
                           "Checking for Big Endian format...\n"
                           "Found Big Endian format VPD, fixing image.\n"
                           "Failure code: 6\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(board->nvm(), before);
}

TEST_F(DorrantTest, FirstWordWithoutTheTagNeedsNoFixing) {
    std::vector<uint16_t> vpd(sim::kDunmarrowVpdWords, 0);
    vpd[0] = 0x1234;
    vpd[1] = 0x5678;
    auto board = AddBoard(kFunction0, vpd);
    StartWithDriver();
    const std::vector<uint16_t> before = board->nvm();
    const RunResult run = Run();
    EXPECT_EQ(run.Out, Banner() + kTableHeader + TableLine(1, kMac0) + kTableEnd + Candidate() +
                           "Could not read the VPD from EEPROM!\n"
                           "Checking for Big Endian format...\n"
                           "Device does not need fixing.\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(board->nvm(), before);
}

TEST_F(DorrantTest, TargetIdentityAtFunctionOneIsNoCandidate) {
    sim::TengigBoardConfig other;
    other.subsystem_vendor_id = 0x8086;
    other.subsystem_id = 0x000F;
    auto first = AddBoard(kFunction0, Swapped(AlignedVpd()), other);
    auto second = AddBoard(kFunction1, Swapped(AlignedVpd()), SecondFunction());
    StartWithDriver();
    const std::vector<uint16_t> before = second->nvm();
    const RunResult run = Run();
    EXPECT_EQ(run.Out, Banner() + kTableHeader + TableLine(1, kMac0, "10 Gigabit Quad Port Server Adapter") +
                           TableLine(2, kMac1) + kTableEnd + kNoBoard);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(second->nvm(), before);
}

TEST_F(DorrantTest, NvmThatRefusesEveryWriteFailsTheSave) {
    auto board = AddBoard(kFunction0, Swapped(AlignedVpd()));
    // The controller never grants the NVM lines: every bit-banged write
    // fails, each word is tried ten times.
    board->faults().grant_never = true;
    StartWithDriver();
    const std::vector<uint16_t> before = board->nvm();
    const RunResult run = Run();
    EXPECT_EQ(run.Out, Banner() + kTableHeader + TableLine(1, kMac0) + kTableEnd + Candidate() +
                           "not found.\n"
                           "Checking for Big Endian format...\n"
                           "Found Big Endian format VPD, fixing image.\n"
                           "Converted from Big Endian to Little Endian format.\n"
                           "Saving new VPD... Failed.\n");
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(board->nvm(), before);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
}

// A board whose register window reads all ones cannot be opened: the
// listing and the search each say so on standard error, in their own
// wording, and the board is left alone.
TEST_F(DorrantTest, BoardThatCannotBeOpened) {
    auto board = AddBoard(kFunction0, Swapped(AlignedVpd()), {}, /*unreachable=*/true);
    StartWithDriver();
    const std::vector<uint16_t> before = board->nvm();
    const RunResult run = Run();
    EXPECT_EQ(run.Result, 0);
    EXPECT_EQ(run.Out, Banner() + kTableHeader + kTableEnd + kNoBoard);
    EXPECT_EQ(run.Err, "Cannot intialize adapter.\n"
                       "Cannot initialize adapter.\n");
    EXPECT_EQ(board->nvm(), before);
}

} // namespace
} // namespace dorrant_test
