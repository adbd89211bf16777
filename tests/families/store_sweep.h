// The rules of the store-failure sweeps (nvm_sweep_test.cpp for the NVM
// words of every board in the family rows, store_sweep_<family>_test.cpp
// for each family's other stores and roads: shadow RAM, flash through the
// firmware, a window or bit-banged lines): where a fault is put, and what a
// whole-image write may leave behind.
//
// After every write, whatever it answered:
//   - no unit (word or byte) past the written range changed;
//   - no unit holds a value that is neither the one it had before the call
//     nor the image's (on a flash, whose write erases a sector before it
//     programs it, a unit may also be left erased: a flash store passes
//     its erased value);
//   - an answer of success means the store holds the image, unless the
//     family pairs its write with a verify call, which must then find the
//     difference.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "tests/support/bus_fixture.h"

namespace hux_test::store_sweep {

// A sweep's fixture: a machine of its own per case, whose boards the case
// adds, answered for by the driver stand-in.
class MachineSweep : public hux_test::SimMachineTest {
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

// The positions a unit fault is put at in a store of `size` units: the
// first units, the pointer words of the families' layouts, the units round
// a checksum at 0x3F, page edges of 8 to 256 units, the last units and a
// spread between.
inline std::vector<uint32_t> FaultPositions(uint32_t size) {
    std::set<uint32_t> at = {0,    1,    3,    0x0E, 0x0F, 0x10, 0x12,  0x17,  0x1F,  0x20, 0x2F,
                             0x3E, 0x3F, 0x40, 0x7F, 0x80, 0xFF, 0x100, 0x1FF, 0x200, 0x3FF};
    at.insert(size / 2);
    at.insert(size - 2);
    at.insert(size - 1);
    for (uint32_t k = 1; k < 24; ++k)
        at.insert(size / 24 * k + k % 7);
    std::vector<uint32_t> positions;
    for (uint32_t w : at)
        if (w < size)
            positions.push_back(w);
    return positions;
}

// Checks one write of `image` at unit `start` of a store that held
// `before` and now holds `after`, answered `status`. `verified`, when the
// family pairs the write with a verify call, answers whether that call
// found the store to differ from the image (it is asked only after a
// success that left a difference). Answers whether the store holds the
// image. `erased`, for a flash store, is the value an erased unit reads.
template <typename Unit>
bool CheckWrite(const std::vector<Unit>& before, const std::vector<Unit>& after, const std::vector<Unit>& image,
                size_t start, HUX_STATUS status, const std::function<bool()>& verified = nullptr,
                std::optional<Unit> erased = std::nullopt) {
    const size_t end = start + image.size();
    for (size_t u = 0; u < after.size() && u < before.size(); ++u)
        if ((u < start || u >= end) && after[u] != before[u]) {
            ADD_FAILURE() << "unit " << u << ", outside the image, changed (status " << std::hex << status << ")";
            break;
        }
    for (size_t u = start; u < end && u < after.size() && u < before.size(); ++u)
        if (after[u] != before[u] && after[u] != image[u - start] && (!erased || after[u] != *erased)) {
            ADD_FAILURE() << "unit " << u << " holds " << +after[u] << ", neither its old " << +before[u]
                          << " nor the image's " << +image[u - start] << " (status " << std::hex << status << ")";
            break;
        }
    size_t differs = end;
    for (size_t u = start; u < end; ++u)
        if (u >= after.size() || after[u] != image[u - start]) {
            differs = u;
            break;
        }
    if (status == 0 && differs != end) {
        if (!verified) {
            ADD_FAILURE() << "success answered, and unit " << differs << " does not hold the image's "
                          << +image[differs - start];
        } else {
            EXPECT_TRUE(verified()) << "success answered with unit " << differs
                                    << " not the image's, and the verify found no difference";
        }
    }
    return differs == end;
}

} // namespace hux_test::store_sweep
