// The Quarrin board's serial flash, written whole by HuxWriteFlashImage
// over the flash-access lines while the chip fails: a byte it leaves as it
// is (at the first and last bytes, page and sector edges and a spread
// between), the n-th page program dropped, no program or erase taken, the
// chip busy for ever, the lines' grant withheld. The gigabit family pairs
// its image write with HuxVerifyFlash: a write that answers success over a
// chip that differs from the image must leave a difference the verify
// finds. Between the two images the flash is left as each failure left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/families/store_sweep.h"
#include "tests/module0/ombrel_fixture.h"

namespace store_sweep_gigabit_test {
namespace {

using hux_test::store_sweep::CheckWrite;

class GigabitFlashSweep : public hux_test::GigabitMachineTest {};

TEST_F(GigabitFlashSweep, NoFailedFlashWriteGoesUnfound) {
    sim::GigabitServerBoard& board = AddQuarrin(2, {{"flash_size", 65536}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const UINT32 size = handle->FlashInfo.ActualFlashSize;
    ASSERT_EQ(size, board.flash->bytes().size());
    std::vector<UINT8> images[2] = {std::vector<UINT8>(size), std::vector<UINT8>(size)};
    for (UINT32 i = 0; i < size; ++i) {
        images[0][i] = static_cast<UINT8>(i * 11 + (i >> 10));
        images[1][i] = static_cast<UINT8>(~(i * 5 + (i >> 8)));
    }

    int next = 0;
    auto write = [&](const sim::NvmFaultSettings& faults, const std::string& what) {
        SCOPED_TRACE(what);
        std::string refused;
        ASSERT_TRUE(board.set_flash_faults(faults, refused)) << refused;
        const std::vector<UINT8>& image = images[next];
        const std::vector<UINT8> before = board.flash->bytes();
        const HUX_STATUS status = HuxWriteFlashImage(handle, const_cast<UINT8*>(image.data()), size, nullptr);
        ASSERT_TRUE(board.set_flash_faults({}, refused));
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, const_cast<UINT8*>(image.data()), size, &failed, nullptr) != 0;
        };
        if (CheckWrite<UINT8>(before, board.flash->bytes(), image, 0, status, verified, UINT8{0xFF}))
            next ^= 1;
    };

    write({}, "no fault");
    EXPECT_EQ(board.flash->bytes(), images[0]);
    for (uint32_t at : {0u, 1u, 0xFFu, 0x100u, 0xFFFu, 0x1000u, 0x5A5Au, size / 2, size - 0x100, size - 1}) {
        sim::NvmFaultSettings faults;
        faults.read_only_word = static_cast<int>(at);
        write(faults, "byte " + std::to_string(at) + " keeps its value");
    }
    for (uint64_t n : {1u, 2u, 129u, 256u}) {
        sim::NvmFaultSettings faults;
        faults.fail_write_after = n;
        write(faults, "program " + std::to_string(n) + " dropped");
    }
    write({.writes_fail = true}, "no program or erase taken");
    write({.grant_withheld = true}, "the lines' grant withheld");
    write({.busy = true}, "busy for ever");
    write({}, "no fault after the faults");
    EXPECT_EQ(board.flash->bytes(), images[next ^ 1]) << "the last image is in the flash";
}

} // namespace
} // namespace store_sweep_gigabit_test
