// Whole NVM images written with the board's NVM failing, on every board
// model of both families that writes its NVM (sim/machines/board_families.h,
// and the 40-gigabit board with a blank NVM):
// each row's board alone on a machine, opened once, and image after image
// written through HuxWriteEepromImage while the NVM part fails one word (at
// the first and last words, the checksum, the pointer words, page edges and
// a spread between), drops the n-th write, takes no write, withholds its
// grant or stays busy for ever. After every call:
//   - an answer of success means the NVM holds the image, whose checksum
//     validates;
//   - no word holds a value that is neither the one it had before the call
//     nor the image's.
// Without a fault the image is written exactly (bar the checksum word, which
// the library computes). The images alternate between the board's factory
// image and one with words changed at every position that carries no
// structure of its own, so that most faults meet a word the image changes.
// A failed call leaves the NVM as the failure left it (its checksum invalid
// as a rule), and the next call writes the same image again over it: every
// write after a failure also shows that the library finds and sizes an NVM a
// failed write left, without touching a word it does not mean to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"
#include "tests/families/store_sweep.h"
#include "tests/support/nvm_checksum.h"

namespace nvm_sweep_test {
namespace {

using sim::BoardFamilyRow;

constexpr uint32_t kChecksumWord = 0x3F;
// A word below the checksum every family lets software change.
constexpr uint32_t kFreeChecksummedWord = 0x3E;
constexpr uint32_t kImageWords = 0x200;

using hux_test::store_sweep::FaultPositions;

class NvmSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<const BoardFamilyRow*> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        if (!Row().offers.nvm_writes)
            GTEST_SKIP() << Row().differences;
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        board = machine->add_board(Row().entry(), error);
        ASSERT_NE(board, nullptr) << error;
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }
    const BoardFamilyRow& Row() const { return *GetParam(); }

    std::vector<uint16_t> Nvm() { return *board->nvm(); }

    // Writes `image` with `faults` on the NVM and checks the call against
    // what the NVM then holds; the image is compared as the call left it
    // (the library puts the board's size word into it). An image whose
    // checksum and CRC words the library is to compute (`computed`) is only
    // written. Answers whether the call reported success.
    bool WriteWith(HUX_ADAPTER_HANDLE handle, const std::vector<uint16_t>& written, const sim::NvmFaultSettings& faults,
                   const std::string& what, bool computed = false) {
        SCOPED_TRACE(what);
        std::string refused;
        if (!board->set_nvm_faults(faults, refused)) {
            // Not a fault this board's NVM can have (machine.h says which).
            EXPECT_TRUE(board->set_nvm_faults({}, refused));
            return false;
        }
        const std::vector<uint16_t> before = Nvm();
        std::vector<uint16_t> image = written;
        const HUX_STATUS status =
            HuxWriteEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr);
        std::string none;
        EXPECT_TRUE(board->set_nvm_faults({}, none));
        const std::vector<uint16_t> after = Nvm();
        if (computed) {
            // The checksum and the manageability CRCs take the values the
            // library computes for the image.
            EXPECT_EQ(status, 0u) << std::hex << status;
            return status == 0;
        }
        hux_test::store_sweep::CheckWrite(before, after, image, 0, status);
        if (status == 0) {
            EXPECT_EQ(hux_test::ValidateNvmChecksum(handle), 0u) << "success answered over an invalid checksum";
        }
        return status == 0;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
};

TEST_P(NvmSweep, NoFailedWriteIsAnsweredAsWritten) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    UINT32 nvm_words = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &nvm_words), 0u);
    // The images cover the NVM up to its first 512 words: the pointer
    // words, the checksum, page edges up to 256 words and the first
    // sections, at a cost a bit-banged 16384-word NVM keeps within CI's
    // time.
    const UINT32 size = std::min<UINT32>(nvm_words, kImageWords);
    ASSERT_GT(size, kChecksumWord);
    const std::vector<uint32_t> positions = FaultPositions(size);

    // The factory image, and one that differs from it at every position
    // that is neither a structure word (below the checksum, or the first
    // word of a section a word there points at) nor the checksum.
    std::vector<uint16_t> factory = Nvm();
    factory.resize(size);
    std::set<uint32_t> structure;
    for (uint32_t w = 0; w <= kChecksumWord; ++w)
        structure.insert(w);
    for (uint32_t w = 0; w <= kChecksumWord; ++w)
        structure.insert(factory[w]);
    std::vector<uint16_t> changed = factory;
    changed[kFreeChecksummedWord] = static_cast<uint16_t>(changed[kFreeChecksummedWord] ^ 0x00FF);
    for (uint32_t w : positions)
        if (structure.count(w) == 0)
            changed[w] = static_cast<uint16_t>(changed[w] ^ 0x5AA5);

    // Without a fault the image is written exactly, with the checksum the
    // library computes; the images are then as the NVM holds them.
    ASSERT_TRUE(WriteWith(handle, changed, {}, "no fault", true));
    changed = Nvm();
    changed.resize(size);
    ASSERT_TRUE(WriteWith(handle, factory, {}, "no fault, back", true));
    factory = Nvm();
    factory.resize(size);
    ASSERT_NE(factory, changed);

    // Each fault writes the image the NVM does not hold; after a success
    // the other is next.
    bool toward_changed = true;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        if (WriteWith(handle, toward_changed ? changed : factory, faults, what))
            toward_changed = !toward_changed;
    };
    for (uint32_t w : positions) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(w);
        write(faults, "word " + std::to_string(w) + " keeps its value");
    }
    for (uint64_t n : {1u, 2u, 3u, 17u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "write " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no write taken");
    write({.grant_withheld = true}, "grant withheld");
    write({.busy = true}, "busy for ever");
    // And with the NVM sound again, the image is written.
    write({}, "no fault after the faults");
    std::vector<uint16_t> last = Nvm();
    last.resize(size);
    EXPECT_EQ(last, toward_changed ? factory : changed) << "the last image";
}

// Boards swept here that the family table does not list: the 40-gigabit
// board with a blank NVM (the table's 40-gigabit row, one function whose
// shadow RAM is written through the firmware, is swept with the others).
const std::vector<BoardFamilyRow>& SweptOnlyRows() {
    static const std::vector<BoardFamilyRow> rows = [] {
        std::vector<BoardFamilyRow> list;
        BoardFamilyRow& blank = list.emplace_back();
        blank.name = "fortygig/blank";
        blank.family = "fortygig";
        blank.kind = "fortygig";
        blank.configuration = {{"functions", 1}, {"blank_nvm", true}};
        return list;
    }();
    return rows;
}

std::vector<const BoardFamilyRow*> Rows() {
    std::vector<const BoardFamilyRow*> rows;
    for (const BoardFamilyRow& row : sim::board_family_rows())
        rows.push_back(&row);
    for (const BoardFamilyRow& row : SweptOnlyRows())
        rows.push_back(&row);
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<const BoardFamilyRow*>& info) {
    std::string name = info.param->name;
    for (char& c : name)
        if (c == '/' || c == '-')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBoard, NvmSweep, ::testing::ValuesIn(Rows()), RowName);

} // namespace
} // namespace nvm_sweep_test
