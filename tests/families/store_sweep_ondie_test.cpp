// The on-die-NVM gigabit controller's flash, written by HuxWriteFlashImage
// while the chip fails: a byte it leaves as it is, the n-th program
// dropped, no program or erase taken, the chip busy for ever, the lines'
// grant withheld (the machine file's flash fields, through
// set_flash_faults). The image is the flash's first 16 KB (the write erases
// 4 KB sectors); the rest of the 2 MB chip must stay as it was. The family
// pairs its image write with HuxVerifyFlash: a write that answers success
// over a chip that differs from the image must leave a difference the
// verify finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_ondie_test {
namespace {

using hux_test::store_sweep::CheckWrite;

class OnDieFlashSweep : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    std::unique_ptr<sim::Machine> machine;
};

TEST_F(OnDieFlashSweep, NoFailedFlashWriteGoesUnfound) {
    std::string error;
    auto* board = static_cast<sim::OnDieMachineBoard*>(
        machine->add_board({{"kind", "ondie"}, {"name", "board"}, {"bus", 2}, {"device_id", "1533"}}, error));
    ASSERT_NE(board, nullptr) << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    ASSERT_NE(board->flash_bytes(), nullptr);
    const std::vector<uint8_t>& flash = *board->flash_bytes();
    constexpr uint32_t kImage = 0x4000;
    std::vector<uint8_t> images[2] = {std::vector<uint8_t>(kImage), std::vector<uint8_t>(kImage)};
    for (uint32_t i = 0; i < kImage; ++i) {
        images[0][i] = static_cast<uint8_t>(i * 11 + (i >> 10));
        images[1][i] = static_cast<uint8_t>(~images[0][i]);
    }

    int next = 0;
    unsigned runs = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        ASSERT_TRUE(board->set_flash_faults(faults, refused)) << refused;
        std::vector<uint8_t> image = images[next];
        const std::vector<uint8_t> before = flash;
        const HUX_STATUS status = HuxWriteFlashImage(handle, image.data(), kImage, nullptr);
        ASSERT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        const auto changed = std::mismatch(before.begin() + kImage, before.end(), flash.begin() + kImage);
        EXPECT_TRUE(changed.first == before.end()) << "byte 0x" << std::hex << (changed.first - before.begin())
                                                   << ", past the image, changed (status " << status << ")";
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, image.data(), kImage, &failed, nullptr) != 0;
        };
        const std::vector<uint8_t> before_image(before.begin(), before.begin() + kImage);
        const std::vector<uint8_t> after_image(flash.begin(), flash.begin() + kImage);
        if (CheckWrite<uint8_t>(before_image, after_image, image, 0, status, verified, uint8_t{0xFF}))
            next ^= 1;
    };

    write({}, "no fault");
    EXPECT_TRUE(std::equal(images[0].begin(), images[0].end(), flash.begin())) << "the image is in the flash";
    for (uint32_t at : {0u, 0x1000u, kImage - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        write(faults, "byte " + std::to_string(at) + " keeps its value");
    }
    for (uint64_t n : {1u, 129u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no program or erase taken");
    write({.grant_withheld = true}, "the lines' grant withheld");
    write({.busy = true}, "busy for ever");
    write({}, "no fault after the faults");
    EXPECT_TRUE(std::equal(images[next ^ 1].begin(), images[next ^ 1].end(), flash.begin()))
        << "the last image is in the flash";
    std::printf("runs %u\n", runs);
}

} // namespace
} // namespace store_sweep_ondie_test
