// The queue-pair board's stores besides its NVM (whose image write is swept
// in nvm_sweep_test.cpp through its family row): the 1 MB SPI flash behind
// the flash command register, written whole with HuxWriteFlashImage while
// the chip fails. The board alone on a machine, opened once; image after
// image written while the chip leaves one byte as it is (at the first and
// last bytes, page and dword edges and a spread between), drops the n-th
// program command, takes no program or erase, or stays busy for ever after
// its first erase. The family's chip has no ownership or grant of its own
// (the machine file refuses "flash_grant_withheld"), so that fault has no
// run.
//
// The family's image write erases the sectors the image covers and programs
// it dword by dword; it reads nothing back, and pairs with the core's
// verify (HuxVerifyFlash), which must find every difference a write left
// behind an answer of success. A failed write may leave bytes of the
// sectors it erased erased (0xFF); no byte holds anything else than its old
// value, the image's or 0xFF, and no byte past the image changes (the
// images are 4 KB at the start of a flash whose first sector is erased
// beyond them, so that the erase of that sector changes nothing past them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "machines/machine_mellis.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_queue_pair_test {
namespace {

using hux_test::store_sweep::CheckWrite;
using hux_test::store_sweep::FaultPositions;

constexpr UINT32 kImageBytes = 0x1000;
constexpr size_t kSector = 0x10000;
constexpr uint8_t kErased = 0xFF;
// Each register access costs this much virtual time on the run that stays
// busy, so that the chip's 10 s wait ends after about a thousand polls.
constexpr uint64_t kStalledAccessNs = 10000000;

class QueuePairFlashSweep : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        board = static_cast<sim::MellisBoard*>(machine->add_board(
            {{"kind", "mellis"}, {"name", "board"}, {"bus", 2}, {"device", 0}, {"functions", 1}}, error));
        ASSERT_NE(board, nullptr) << error;
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    // Writes `image` with `faults` on the flash and checks the call against
    // what the chip then holds, and a success against the verify. Answers
    // whether the call reported success.
    bool WriteWith(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& image, const sim::NvmFaultSettings& faults,
                   const std::string& what, bool stalled = false) {
        SCOPED_TRACE(what);
        ++runs;
        std::string refused;
        EXPECT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        // The first sector (which the image's erase reaches) byte by byte;
        // the rest of the chip must stay as it was at the start.
        const std::vector<uint8_t>& bytes = *board->flash_bytes();
        if (rest.empty())
            rest.assign(bytes.begin() + kSector, bytes.end());
        const std::vector<uint8_t> before(bytes.begin(), bytes.begin() + kSector);
        std::vector<UINT8> written(image.begin(), image.end());
        board->chip->flash().clear_commands();
        if (stalled)
            host.set_device_access_cost_ns(kStalledAccessNs);
        const HUX_STATUS status =
            HuxWriteFlashImage(handle, written.data(), static_cast<UINT32>(written.size()), nullptr);
        host.set_device_access_cost_ns(0);
        std::string none;
        // Sound again (a chip left busy finishes once its fault is gone).
        EXPECT_TRUE(board->set_flash_faults({}, none));
        EXPECT_TRUE(std::equal(bytes.begin() + kSector, bytes.end(), rest.begin()))
            << "a byte past the first sector changed";
        const std::vector<uint8_t> after(bytes.begin(), bytes.begin() + kSector);
        auto verified = [&] {
            ++verified_differences;
            UINT32 fail_offset = 0;
            return HuxVerifyFlash(handle, 0, written.data(), static_cast<UINT32>(written.size()), &fail_offset,
                                  nullptr) != 0;
        };
        CheckWrite<uint8_t>(before, after, image, 0, status, verified, kErased);
        board->chip->flash().clear_commands();
        return status == 0;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::MellisBoard* board = nullptr;
    std::vector<uint8_t> rest; // the chip past its first sector
    unsigned runs = 0;
    unsigned verified_differences = 0; // successes the verify was asked to judge
};

TEST_F(QueuePairFlashSweep, NoFailedWriteGoesUnfoundByTheVerify) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    ASSERT_EQ(handle->FlashInfo.ActualFlashSize, board->flash_bytes()->size());

    // Two images that differ in every byte, neither of them erased bytes.
    std::vector<uint8_t> first(kImageBytes), second(kImageBytes);
    for (UINT32 i = 0; i < kImageBytes; ++i) {
        first[i] = static_cast<uint8_t>(0x11 + i * 7 + (i >> 8));
        if (first[i] == kErased)
            first[i] = 0x5A;
        second[i] = static_cast<uint8_t>(first[i] ^ 0xA5);
        if (second[i] == kErased)
            second[i] = 0x3C;
    }
    // Without a fault each is written exactly, and the verify agrees.
    ASSERT_TRUE(WriteWith(handle, first, {}, "no fault"));
    ASSERT_TRUE(WriteWith(handle, second, {}, "no fault, back"));
    UINT32 fail_offset = 0;
    std::vector<UINT8> held(second.begin(), second.end());
    EXPECT_EQ(HuxVerifyFlash(handle, 0, held.data(), kImageBytes, &fail_offset, nullptr), 0u);

    // Each fault writes the image the chip does not hold; after a success
    // the other is next.
    bool toward_first = true;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what, bool stalled = false) {
        if (WriteWith(handle, toward_first ? first : second, faults, what, stalled))
            toward_first = !toward_first;
    };
    for (uint32_t b : FaultPositions(kImageBytes)) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(b);
        write(faults, "byte " + std::to_string(b) + " keeps its value");
    }
    // A program command writes one dword: the first, second, third, a
    // middle one, the last.
    for (uint64_t n : {1u, 2u, 3u, 17u, kImageBytes / 4}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no program or erase taken");
    write({.busy = true}, "busy for ever", true);
    // And with the chip sound again, the image is written.
    write({}, "no fault after the faults");
    const std::vector<uint8_t> last(board->flash_bytes()->begin(), board->flash_bytes()->begin() + kImageBytes);
    EXPECT_EQ(last, toward_first ? second : first) << "the last image";
    // The writes that answered success over a chip that held something
    // else were found by the verify (CheckWrite), and there were such.
    EXPECT_GT(verified_differences, 0u);
    EXPECT_EQ(runs, FaultPositions(kImageBytes).size() + 10);
}

// The family's flash has no ownership or grant to withhold.
TEST_F(QueuePairFlashSweep, TheGrantFaultIsRefused) {
    std::string refused;
    EXPECT_FALSE(board->set_flash_faults({.grant_withheld = true}, refused));
    EXPECT_EQ(refused, "flash_grant_withheld");
    EXPECT_FALSE(board->set_nvm_faults({.grant_withheld = true}, refused));
    EXPECT_EQ(refused, "nvm_grant_withheld");
}

} // namespace
} // namespace store_sweep_queue_pair_test
