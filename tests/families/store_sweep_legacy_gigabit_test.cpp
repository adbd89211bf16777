// The older gigabit boards' flashes, written whole by HuxWriteFlashImage on
// each road their flash hangs on, while the part fails: a byte it leaves as
// it is, the n-th program dropped, no program or erase taken, the part busy
// for ever, and the lines' grant withheld where the flash hangs on FLA (the
// machine file's flash fields, through set_flash_faults). Roads: a serial
// flash on the CTRL lines, and a serial flash on the FLA lines. (A parallel
// part behind the window takes the same faults, but its byte-polled
// programs make a sweep of the smallest part it comes in, 128 KiB, cost
// minutes; the parallel parts are swept on the first 10-gigabit and
// 100-megabit boards.) The family pairs its image write with
// HuxVerifyFlash: a write that answers success over a part that differs
// from the image must leave a difference the verify finds. Between two
// images the flash is left as each failure left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/families/store_sweep.h"
#include "tests/module0/legacy_fixture.h"

namespace store_sweep_legacy_gigabit_test {
namespace {

using hux_test::store_sweep::CheckWrite;

struct Road {
    const char* name;
    uint16_t device_id;
    bool grant; // the flash hangs on FLA, whose request can go ungranted
};

const Road kRoads[] = {
    {"SerialOnTheCtrlLines", 0x100E, false},
    {"SerialOnFla", 0x1096, true},
};

class LegacyFlashSweep : public hux_test::LegacyMachineTest, public ::testing::WithParamInterface<Road> {};

TEST_P(LegacyFlashSweep, NoFailedFlashWriteGoesUnfound) {
    const Road& road = GetParam();
    sim::LegacyGigabitCard& board = AddLegacy(road.device_id, 2, {{"functions", 1}, {"flash_size", 8192}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(board.flash_bytes(), nullptr);
    const std::vector<UINT8>& flash = *board.flash_bytes();
    const UINT32 size = static_cast<UINT32>(flash.size());
    std::vector<UINT8> images[2] = {std::vector<UINT8>(size), std::vector<UINT8>(size)};
    for (UINT32 i = 0; i < size; ++i) {
        images[0][i] = static_cast<UINT8>(i * 11 + (i >> 10));
        images[1][i] = static_cast<UINT8>(~images[0][i]);
    }

    int next = 0;
    unsigned runs = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        ASSERT_TRUE(board.set_flash_faults(faults, refused)) << refused;
        const std::vector<UINT8>& image = images[next];
        const std::vector<UINT8> before = flash;
        const HUX_STATUS status = HuxWriteFlashImage(handle, const_cast<UINT8*>(image.data()), size, nullptr);
        ASSERT_TRUE(board.set_flash_faults({}, refused));
        ++runs;
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, const_cast<UINT8*>(image.data()), size, &failed, nullptr) != 0;
        };
        if (CheckWrite<UINT8>(before, flash, image, 0, status, verified, UINT8{0xFF}))
            next ^= 1;
    };

    write({}, "no fault");
    EXPECT_EQ(flash, images[0]);
    for (uint32_t at : {0u, 0xFFu, 0x1000u, size - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        write(faults, "byte " + std::to_string(at) + " keeps its value");
    }
    for (uint64_t n : {1u, 2u, 129u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no program or erase taken");
    if (road.grant) {
        write({.grant_withheld = true}, "the lines' grant withheld");
    } else {
        std::string refused;
        EXPECT_FALSE(board.set_flash_faults({.grant_withheld = true}, refused));
        EXPECT_EQ(refused, "flash_grant_withheld");
    }
    write({.busy = true}, "busy for ever");
    write({}, "no fault after the faults");
    EXPECT_EQ(flash, images[next ^ 1]) << "the last image is in the flash";
    std::printf("%s: runs %u\n", road.name, runs);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, LegacyFlashSweep, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
} // namespace store_sweep_legacy_gigabit_test
