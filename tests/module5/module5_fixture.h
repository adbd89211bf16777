// A simulated machine for hardware module 5 on the real road: 40-gigabit
// boards on the PCI bus model (registers behind BAR0, the MSI-X window
// behind BAR3), the library started with the driver stand-in, adapters
// opened through the core's HuxInitializeAdapter.
//   0000:05:00.0  the board under test
// Tests add more boards where they need them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/device_i.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "module5/zantor_i.h"
#include "pci/pci_bus.h"
#include "tests/support/bus_fixture.h"

namespace module5_test {

using hux_test::kToolFlags;

class Module5MachineTest : public hux_test::SimBusTest {
  protected:
    const sim::PciAddress kBoard = sim::PciAddress::at(5, 0, 0);

    void TearDown() override {
        SimBusTest::TearDown();
        boards.clear();
    }

    // A board model with the builder's image for its size unless one is
    // given.
    static std::shared_ptr<sim::FortygigBoard> MakeBoard(const sim::FortygigBoardConfig& config = {},
                                                         std::vector<uint16_t> image = {}) {
        if (image.empty())
            image = sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)});
        return std::make_shared<sim::FortygigBoard>(config, std::move(image));
    }

    // Puts a board on the bus; BAR0 reaches `window` when one is given.
    std::shared_ptr<sim::FortygigBoard> Place(sim::PciAddress address, std::shared_ptr<sim::FortygigBoard> board,
                                              std::shared_ptr<sim::MmioDevice> window = {}) {
        const uint64_t slot = boards.size();
        sim::FortygigPlacement placement;
        placement.address = address;
        placement.registers = 0xE0000000ull + slot * 0x1000000ull;
        placement.msix = 0xE0800000ull + slot * 0x1000000ull;
        placement.multifunction = address.function != 0;
        placement.window = std::move(window);
        sim::AddFortygigFunction(*bus, placement, board);
        boards[address.key()] = board;
        return board;
    }

    std::shared_ptr<sim::FortygigBoard> AddBoard(sim::PciAddress address, const sim::FortygigBoardConfig& config = {},
                                                 std::vector<uint16_t> image = {}) {
        return Place(address, MakeBoard(config, std::move(image)));
    }

    std::shared_ptr<sim::FortygigBoard> Board(sim::PciAddress address) { return boards[address.key()]; }

    // The board at 05:00.0 opened with the flags given.
    HUX_ADAPTER_HANDLE OpenBoard(UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kBoard, &handle, flags), 0u);
        return handle;
    }

    static HUX_ZANTOR_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return _HuxZantorInterface(handle); }
    static zantor_hw* Hw(HUX_ADAPTER_HANDLE handle) { return _HuxZantorHw(handle); }

    std::map<uint32_t, std::shared_ptr<sim::FortygigBoard>> boards;
};

// A register window in front of a board whose chosen registers read a fixed
// value.
class OverridingWindow : public sim::MmioDevice {
  public:
    explicit OverridingWindow(std::shared_ptr<sim::MmioDevice> inner) : inner_(std::move(inner)) {}
    std::map<uint64_t, uint32_t> fixed;
    uint64_t read(uint64_t offset, unsigned width) override {
        auto it = fixed.find(offset);
        return it != fixed.end() ? it->second : inner_->read(offset, width);
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override { inner_->write(offset, width, value); }

  private:
    std::shared_ptr<sim::MmioDevice> inner_;
};

} // namespace module5_test
