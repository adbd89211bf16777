// The switch's store, its SPI flash with the NVM modules in it, written on
// its three roads while the part fails: a whole image (HuxWriteFlashImage:
// the chip erased, the image programmed, the module checksums summed
// again), one bank (HuxUpdateFlashModule of the inactive bank: the bank
// written, then made active in the base configuration with its checksum)
// and a shared image module by module (HuxWriteSharedFlashImage). Each road
// on a board of its own, opened once; before each run the flash is put
// back as it was. The faults: a byte the part leaves as it is (at the first
// bytes, the base configuration's pointers, active-bank byte and checksum
// word, the modules' first bytes and checksum words, page and module
// edges and the last byte), the n-th page program dropped, no write taken,
// a part busy for ever and the ownership the boot state machine never
// grants. After each run:
//   - no byte outside the road's range changed;
//   - no byte holds a value that is neither its old one nor the clean
//     write's (or the erased 0xFF: each write erases its sectors first);
//   - an answer of success means the flash holds exactly what the clean
//     write leaves: every flash write of this family reads its bytes back
//     and answers a byte that did not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_switch_test {
namespace {

using hux_test::store_sweep::CheckWrite;

constexpr HUX_FLASH_MODULES kBankB = HUX_FLASH_MODULE_BANK_B;
constexpr uint8_t kErased = 0xFF;

// A small layout, so that a whole image is 20 KB: the base configuration,
// the serial numbers, the board configuration and the two banks of 4 KB
// each, one after the other.
sim::SwitchNvmLayout Layout(uint8_t seed) {
    sim::SwitchNvmLayout layout;
    layout.image_size = 0x5000;
    layout.bank_a = 0x3000;
    layout.bank_a_size = 1;
    layout.bank_b = 0x4000;
    layout.bank_b_size = 1;
    layout.seed = seed;
    if (seed != 1) {
        layout.tracking_id = 0x0BADF00D;
        layout.version[2] = 0x07;
        for (auto& mac : layout.macs)
            mac[5] = static_cast<uint8_t>(mac[5] + 0x40);
    }
    return layout;
}

enum class Road { WholeImage, Bank, SharedImage };

class SwitchStoreSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Road> {
  protected:
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    HUX_ADAPTER_HANDLE StartBoard() {
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(
            machine->add_board({{"kind", "switch"}, {"name", "sw"}, {"bus", 4}, {"mac", "56:34:12:9A:78:56"}}, error));
        EXPECT_NE(board, nullptr) << error;
        if (board == nullptr)
            return nullptr;
        board->spi->record = false;
        const std::vector<uint8_t> factory = sim::SwitchNvmImage(Layout(1));
        std::copy(factory.begin(), factory.end(), Flash().begin());
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(board->functions().front(), &handle, hux_test::kToolFlags), 0u);
        return handle;
    }

    std::vector<uint8_t>& Flash() { return board->spi->bytes(); }

    // One write on the road, from a fresh copy of the update image.
    HUX_STATUS Write(HUX_ADAPTER_HANDLE handle, std::vector<uint8_t>& image) {
        image = sim::SwitchNvmImage(Layout(9));
        switch (GetParam()) {
        case Road::WholeImage:
            return HuxWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr);
        case Road::Bank:
            return HuxUpdateFlashModule(handle, kBankB, image.data() + 0x4000, 0x1000);
        case Road::SharedImage:
            return HuxWriteSharedFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr);
        }
        return HUX_INVALID_PARAMETER;
    }

    // A run from `before` with `faults`, checked against `expected` (what
    // the clean write leaves) over the flash's first `range` bytes.
    void Run(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& before, const std::vector<uint8_t>& expected,
             const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        Flash() = before;
        std::string refused;
        ASSERT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        std::vector<uint8_t> image;
        const HUX_STATUS status = Write(handle, image);
        ASSERT_TRUE(board->set_flash_faults({}, refused));
        std::vector<uint8_t> after = Flash();
        std::vector<uint8_t> was = before;
        if (GetParam() == Road::SharedImage) {
            // Each module's update sums the base configuration's checksum
            // again over the bank active then: a walk that stops after the
            // base configuration leaves the sum over the old bank there, a
            // value of neither end. The checksum word is checked by the
            // validation after a success.
            for (uint32_t at : {126u, 127u})
                was[at] = after[at];
        }
        // A success is the clean write's flash exactly (whose checksums
        // validate).
        CheckWrite(was, after, expected, 0, status, nullptr, std::optional<uint8_t>(kErased));
        ++runs;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
    unsigned runs = 0;
};

TEST_P(SwitchStoreSweep, NoFailedWriteIsAnsweredAsWritten) {
    HUX_ADAPTER_HANDLE handle = StartBoard();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> before = Flash();

    // The clean write: the whole image lands exactly as the call left it
    // (with the flash's MAC addresses); the bank and the shared image leave
    // bank B written and active, with every checksum valid.
    std::vector<uint8_t> image;
    ASSERT_EQ(Write(handle, image), 0u);
    const std::vector<uint8_t> expected = Flash();
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
    if (GetParam() == Road::WholeImage) {
        EXPECT_TRUE(std::equal(image.begin(), image.end(), expected.begin()));
        EXPECT_TRUE(std::all_of(expected.begin() + image.size(), expected.end(), [](uint8_t b) { return b == 0xFF; }));
    } else {
        EXPECT_TRUE(std::equal(image.begin() + 0x4000, image.begin() + 0x5000, expected.begin() + 0x4000));
        EXPECT_EQ(expected[11] & 1u, 1u) << "bank B active";
        EXPECT_TRUE(std::equal(before.begin() + 0x3000, before.begin() + 0x4000, expected.begin() + 0x3000))
            << "bank A kept as the fallback";
    }
    // A byte the part keeps, and the n-th page program dropped. A run
    // costs a fifth of a second here (each byte goes through the SPI
    // master, and every write is read back), so each road takes the
    // positions that carry its structure: the whole image the first bytes,
    // the base configuration's pointers, active-bank byte and checksum
    // word, page and module edges, the checksum words of the serial
    // numbers and the board configuration and the last byte, with programs
    // dropped from the first to past the last (the checksum rewrites come
    // after the image's 80 pages); a bank update its bank's edges and the
    // base configuration it rewrites twice (16 pages each); a shared image
    // each module it writes.
    std::vector<uint32_t> positions;
    std::vector<uint64_t> programs;
    switch (GetParam()) {
    case Road::WholeImage:
        positions = {0, 1, 11, 25, 126, 127, 0xFF, 0x100, 0x1000, 0x1FFE, 0x2004, 0x3000, 0x4FFF};
        programs = {1, 2, 40, 80, 81, 97, 200};
        break;
    case Road::Bank:
        positions = {1, 11, 126, 0x4000, 0x40FF, 0x4100, 0x4FFF};
        programs = {1, 16, 17, 32, 33, 48, 49};
        break;
    case Road::SharedImage:
        positions = {1, 11, 126, 0x1008, 0x1FFE, 0x2004, 0x4000, 0x4FFF};
        programs = {1, 17, 40, 80, 130, 300};
        break;
    }
    for (uint32_t at : positions) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        Run(handle, before, expected, faults, "byte " + std::to_string(at) + " keeps its value");
    }
    for (uint64_t n : programs) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        Run(handle, before, expected, faults, "program " + std::to_string(n) + " dropped");
    }
    Run(handle, before, expected, {.writes_fail = true}, "no write taken");
    Run(handle, before, expected, {.grant_withheld = true}, "ownership withheld");
    Run(handle, before, expected, {.busy = true}, "busy for ever");
    Run(handle, before, expected, {}, "no fault after the faults");
    EXPECT_EQ(Flash(), expected);
    RecordProperty("runs", static_cast<int>(runs));
}

INSTANTIATE_TEST_SUITE_P(Roads, SwitchStoreSweep, ::testing::Values(Road::WholeImage, Road::Bank, Road::SharedImage),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             switch (info.param) {
                             case Road::WholeImage:
                                 return std::string("WholeImage");
                             case Road::Bank:
                                 return std::string("Bank");
                             case Road::SharedImage:
                                 return std::string("SharedImage");
                             }
                             return std::string("Road");
                         });

} // namespace
} // namespace store_sweep_switch_test
