// The older gigabit boards' flashes, written whole by HuxWriteFlashImage on
// each road their flash hangs on, while the part fails: a byte it leaves as
// it is, the n-th program dropped, no program or erase taken, the part busy
// for ever, and the lines' grant withheld where the flash hangs on FLA (the
// machine file's flash fields, through set_flash_faults). Roads: a serial
// flash on the CTRL lines, a serial flash on FLA, and the parallel part
// behind the window in each of its three programming methods (byte
// programs with the toggle-bit wait, page loads, and the program/verify
// pair with its two-byte erase), each on the smallest part of its method
// (64 KiB for the byte programs, 32 KiB otherwise). The family pairs its
// image write with HuxVerifyFlash: a write that answers success over a
// part that differs from the image must leave a difference the verify
// finds. Between two images the flash is left as each failure left it.
//
// A parallel image is the whole part, but only its first and last 256
// bytes differ from the erased value: the byte-programming writer skips an
// erased byte, so each image costs about 512 programs with their toggle
// waits, the faults' positions all lie in those bytes, and the part's last
// byte is written. Where the writer erases with the six-byte command, a
// part busy for ever is made busy once the erase is done (through the
// erase slot): on a part busy from the erase the writer waits out ten
// erases of 100,000 toggle waits of 1,000 double reads each, two thousand
// million reads of the window, before it answers; the program phase is
// where its busy road is swept. The program/verify part's two-byte erase
// gives up quickly, so that part is swept busy from the erase (its
// programs report no progress: it cannot be busy after them).
#include <gtest/gtest.h>

#include <cstdio>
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
    nlohmann::json flash; // the board's flash fields
    bool grant;           // the flash hangs on FLA, whose request can go ungranted
    bool parallel;        // behind the window: the first and last 256 bytes programmed
    bool busy_from_erase; // busy for ever swept from the erase (else from the end of the erase)
};

const Road kRoads[] = {
    {"SerialOnTheCtrlLines", 0x100E, {{"flash_size", 8192}}, false, false, true},
    {"SerialOnFla", 0x1096, {{"flash_size", 8192}}, true, false, true},
    {"ParallelBytePrograms", 0x1004, {{"flash_size", 0x10000}, {"flash_id", "BFD4"}}, false, true, false},
    {"ParallelPages", 0x1004, {{"flash_size", 0x8000}, {"flash_id", "1FDC"}}, false, true, false},
    {"ParallelProgramVerify", 0x1004, {{"flash_size", 0x8000}, {"flash_id", "31B9"}}, false, true, true},
};

constexpr UINT32 kProgrammedEnds = 0x100;

class LegacyFlashSweep : public hux_test::LegacyMachineTest, public ::testing::WithParamInterface<Road> {
  protected:
    // The erase slot of a run busy after the erase: the erase, then the
    // part busy for ever.
    static inline sim::Board* busy_after_erase = nullptr;
    static inline HUX_STATUS (*real_erase)(HUX_ADAPTER_HANDLE) = nullptr;
    static HUX_STATUS EraseThenBusy(HUX_ADAPTER_HANDLE Handle) {
        const HUX_STATUS status = real_erase(Handle);
        std::string refused;
        EXPECT_TRUE(busy_after_erase->set_flash_faults({.busy = true}, refused)) << refused;
        return status;
    }
};

TEST_P(LegacyFlashSweep, NoFailedFlashWriteGoesUnfound) {
    const Road& road = GetParam();
    nlohmann::json fields = road.flash;
    fields["functions"] = 1;
    sim::LegacyGigabitCard& board = AddLegacy(road.device_id, 2, fields);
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
        if (road.parallel) {
            // Neither is erased where it is programmed, and the two differ.
            const bool programmed = i < kProgrammedEnds || i >= size - kProgrammedEnds;
            images[0][i] = programmed ? static_cast<UINT8>((i * 7 + 1) % 0xFF) : UINT8{0xFF};
            images[1][i] = programmed ? static_cast<UINT8>((images[0][i] + 1) % 0xFF) : UINT8{0xFF};
        }
    }

    int next = 0;
    unsigned runs = 0;
    // `after_erase`: the part made busy for ever once the writer's erase
    // is done.
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what, bool after_erase = false) {
        SCOPED_TRACE(what);
        std::string refused;
        ASSERT_TRUE(board.set_flash_faults(faults, refused)) << refused;
        const auto erase = handle->NdiFunctions.HuxFuncEraseFlashImage;
        if (after_erase) {
            busy_after_erase = &board;
            real_erase = erase;
            handle->NdiFunctions.HuxFuncEraseFlashImage = EraseThenBusy;
        }
        const std::vector<UINT8>& image = images[next];
        const std::vector<UINT8> before = flash;
        const HUX_STATUS status = HuxWriteFlashImage(handle, const_cast<UINT8*>(image.data()), size, nullptr);
        handle->NdiFunctions.HuxFuncEraseFlashImage = erase;
        busy_after_erase = nullptr;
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
    // The first byte, a page's edge and a byte inside a page (parallel),
    // a sector's first byte (serial), and the last byte.
    const std::vector<uint32_t> positions = road.parallel ? std::vector<uint32_t>{0u, 0x47u, 0x80u, size - 1}
                                                          : std::vector<uint32_t>{0u, 0xFFu, 0x1000u, size - 1};
    for (uint32_t at : positions) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        write(faults, "byte " + std::to_string(at) + " keeps its value");
    }
    // The first programs, one inside, and (parallel) the last: the byte
    // writer programs the bytes that are not erased, the page writer every
    // 64-byte page (the fourth the last of the first 256 bytes), the
    // program/verify writer every byte (and tries a byte again when it does
    // not verify: there a dropped program is one the writer makes up for).
    std::vector<uint64_t> dropped = {1u, 2u, 129u};
    if (road.parallel) {
        const std::string id = road.flash["flash_id"];
        if (id == "1FDC")
            dropped = {1u, 2u, 4u, size / 64};
        else if (id == "31B9")
            dropped = {1u, 2u, 17u, size};
        else
            dropped = {1u, 2u, 17u, 2 * kProgrammedEnds};
    }
    for (uint64_t n : dropped) {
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
    if (road.busy_from_erase)
        write({.busy = true}, "busy for ever");
    else
        write({}, "busy for ever after the erase", true);
    write({}, "no fault after the faults");
    EXPECT_EQ(flash, images[next ^ 1]) << "the last image is in the flash";
    std::printf("%s: runs %u\n", road.name, runs);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, LegacyFlashSweep, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
} // namespace store_sweep_legacy_gigabit_test
