// The chipset LAN functions' flash: the LAN's region of the platform's
// shared flash (the NVM's banks), reached through the chipset's flash
// controller. The whole-image call refuses this flash (none of its
// programming methods knows it) without erasing it; the flash's own road
// is swept: both banks erased by block-erase cycles, then every word
// written by a hardware-sequenced write cycle, while the chip fails (a
// byte it leaves as it is, the n-th program dropped, no program or erase
// taken, the chip busy for ever with the controller's cycles in progress:
// the machine file's flash fields, through set_flash_faults) and while the
// controller answers a cycle error at a byte. Rows: a type whose
// controller's status and control are two 16-bit registers, and the last
// type, which reaches them as one dword and takes no byte or word cycle
// (its image call's refusal only). The rest of the 1 MB part must
// stay as it was. The family pairs its writes with HuxVerifyFlash: a run
// that answers success over a region that differs from the image must
// leave a difference the verify finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "machines/machine_chipset.h"
#include "tests/families/store_sweep.h"
#include "tests/support/bus_fixture.h"

namespace store_sweep_chipset_test {
namespace {

using hux_test::store_sweep::CheckWrite;

struct ChipsetRow {
    const char* name;
    const char* device_id;
    bool word_cycles; // the controller takes byte and word cycles (the last type only dwords)
};

const ChipsetRow kRows[] = {
    {"Type22", "10EA", true},
    {"Type25", "156F", false},
};

class ChipsetFlashSweep : public hux_test::store_sweep::MachineSweep,
                          public ::testing::WithParamInterface<ChipsetRow> {};

// A fault of the road: the chip's (set_flash_faults), or a cycle error the
// controller answers at a byte of the region (-1: none).
struct RoadFault {
    std::string name;
    sim::NvmFaultSettings chip;
    int64_t error_at = -1;
};

TEST_P(ChipsetFlashSweep, NoFailedFlashWriteGoesUnfound) {
    std::string error;
    auto* board = static_cast<sim::ChipsetMachineBoard*>(machine->add_board(
        {{"kind", "chipset"}, {"name", "board"}, {"bus", 2}, {"device_id", GetParam().device_id}}, error));
    ASSERT_NE(board, nullptr) << error;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(board->functions().front(), &handle), 0u);
    ASSERT_NE(board->flash_bytes(), nullptr);
    const std::vector<uint8_t>& flash = *board->flash_bytes();
    // The region as the library sizes it, from the first bank's first byte.
    const uint32_t region = sim::platform_bank_address(board->layout, 0);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    ASSERT_EQ(size % 0x1000, 0u);
    ASSERT_GE(size, 0x1000u);
    std::vector<uint8_t> images[2] = {std::vector<uint8_t>(size), std::vector<uint8_t>(size)};
    for (uint32_t i = 0; i < size; ++i) {
        images[0][i] = static_cast<uint8_t>(i * 11 + (i >> 10));
        images[1][i] = static_cast<uint8_t>(~images[0][i]);
    }

    // The image call: this flash is no part its programming methods know,
    // so it is refused before anything is erased.
    {
        const std::vector<uint8_t> before = flash;
        std::vector<uint8_t> image = images[0];
        EXPECT_EQ(HuxWriteFlashImage(handle, image.data(), size, nullptr), HUX_FLASH_ID_UNKNOWN);
        EXPECT_TRUE(flash == before) << "the refused image write left the flash as it was";
    }
    if (!GetParam().word_cycles) {
        // No word cycle is taken: the write answers so and leaves the
        // flash as it was.
        const std::vector<uint8_t> before = flash;
        EXPECT_NE(HuxWriteFlash16(handle, 0, 0x1234), 0u);
        EXPECT_TRUE(flash == before);
        return;
    }

    std::vector<RoadFault> faults = {{"no fault", {}}};
    // The region's first byte, a byte inside its second sector (or the
    // middle of a one-sector region), its last byte.
    const uint32_t inside = size > 0x1000 ? 0x1003 : size / 2 + 1;
    for (uint32_t at : {0u, inside, size - 1}) {
        sim::NvmFaultSettings chip;
        chip.read_only_word = static_cast<int>(region + at);
        faults.push_back({"byte " + std::to_string(at) + " keeps its value", chip});
    }
    // The first program (one a word's two bytes), one inside, the last.
    for (uint64_t n : {uint64_t{1}, uint64_t{inside / 2}, uint64_t{size / 2}}) {
        sim::NvmFaultSettings chip;
        chip.fail_write_after = n;
        faults.push_back({"program " + std::to_string(n) + " dropped", chip});
    }
    faults.push_back({"no program or erase taken", {.writes_fail = true}});
    faults.push_back({"busy for ever", {.busy = true}});
    // A cycle error at the first byte (its bank's erase fails too), inside
    // and at the last.
    for (uint32_t at : {0u, inside, size - 1})
        faults.push_back({"a cycle error at byte " + std::to_string(at), {}, region + at});
    faults.push_back({"no fault after the faults", {}});

    // The flash's own road: the region erased (HuxEraseFlashImage, both
    // banks), then written a word at a time (HuxWriteFlash16, one
    // hardware-sequenced write cycle each) up to the first failure; the
    // run's answer is the first failure's.
    int next = 0;
    unsigned runs = 0;
    for (const RoadFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::string refused;
        ASSERT_TRUE(board->set_flash_faults(fault.chip, refused)) << refused;
        board->controller->faults().error_address = fault.error_at;
        std::vector<uint8_t> image = images[next];
        const std::vector<uint8_t> before = flash;
        HUX_STATUS status = HuxEraseFlashImage(handle);
        for (uint32_t at = 0; status == 0 && at < size; at += 2)
            status = HuxWriteFlash16(handle, at, static_cast<UINT16>(image[at] | image[at + 1] << 8));
        board->controller->faults().error_address = -1;
        ASSERT_TRUE(board->set_flash_faults({}, refused));
        ++runs;
        const auto outside = [&](size_t at) { return at < region || at >= region + size; };
        for (size_t at = 0; at < flash.size(); ++at)
            if (outside(at) && flash[at] != before[at]) {
                ADD_FAILURE() << "byte 0x" << std::hex << at << ", outside the LAN's region, changed (status " << status
                              << ")";
                break;
            }
        auto verified = [&] {
            UINT32 failed = 0;
            return HuxVerifyFlash(handle, 0, image.data(), size, &failed, nullptr) != 0;
        };
        const std::vector<uint8_t> before_region(before.begin() + region, before.begin() + region + size);
        const std::vector<uint8_t> after_region(flash.begin() + region, flash.begin() + region + size);
        if (CheckWrite<uint8_t>(before_region, after_region, image, 0, status, verified, uint8_t{0xFF}))
            next ^= 1;
    }
    EXPECT_TRUE(std::equal(images[next ^ 1].begin(), images[next ^ 1].end(), flash.begin() + region))
        << "the last image is in the region";
    std::printf("runs %u\n", runs);
}

INSTANTIATE_TEST_SUITE_P(Types, ChipsetFlashSweep, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ChipsetRow>& info) { return info.param.name; });

} // namespace
} // namespace store_sweep_chipset_test
