// A simulated machine for hardware module 3 on the real road: Dunmarrow
// Flat boards (10-gigabit second generation, 8086:10F8 103C:18D0) on the
// PCI bus model, the library started with the driver stand-in, adapters
// opened through the core's HuxInitializeAdapter.
//   0000:04:00.0  the board under test (register BAR0, I/O BAR2, MSI-X BAR4)
// Tests add more boards where they need them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/device_i.h"
#include "dunmarrow_board.h"
#include "os/hwbus_i.h"
#include "models/tengig/tengig_board.h"
#include "models/tengig/tengig_machine.h"
#include "models/tengig/tengig_nvm.h"
#include "pci/pci_bus.h"
#include "module3/quorin_i.h"
#include "tests/support/bus_fixture.h"

namespace module3_test {

using hux_test::kToolFlags;

class Module3MachineTest : public hux_test::SimBusTest {
  protected:
    const sim::PciAddress kBoard = sim::PciAddress::at(4, 0, 0);

    void TearDown() override {
        SimBusTest::TearDown();
        boards.clear();
    }

    // A board model with the Dunmarrow Flat image unless a whole image is
    // given.
    static std::shared_ptr<sim::TengigBoard> MakeBoard(const sim::TengigBoardConfig& config = {},
                                                       std::vector<uint16_t> image = {}) {
        return MakeDunmarrowFlatBoard(config, std::move(image));
    }

    // Puts a board on the bus; BAR0 reaches `window` when one is given.
    // A flash, when given, hangs on the FLA lines with its bytes from BAR0 +
    // 0x20000.
    std::shared_ptr<sim::TengigBoard> Place(sim::PciAddress address, std::shared_ptr<sim::TengigBoard> board,
                                            std::shared_ptr<sim::MmioDevice> window = {},
                                            std::shared_ptr<sim::SpiFlash> flash = {}, bool multifunction = false) {
        const uint64_t slot = boards.size();
        sim::TengigPlacement placement;
        placement.address = address;
        placement.registers = 0xFB000000ull + slot * 0x100000ull;
        placement.msix = 0xFB080000ull + slot * 0x100000ull;
        placement.io_ports = static_cast<uint16_t>(0xD000 + slot * 0x20);
        placement.multifunction = multifunction || address.function != 0;
        placement.window = std::move(window);
        placement.flash = std::move(flash);
        sim::AddTengigFunction(*bus, placement, board);
        boards[address.key()] = board;
        return board;
    }

    std::shared_ptr<sim::TengigBoard> AddBoard(sim::PciAddress address, const sim::TengigBoardConfig& config = {},
                                               std::vector<uint16_t> image = {}) {
        return Place(address, MakeBoard(config, std::move(image)));
    }

    std::shared_ptr<sim::TengigBoard> Board(sim::PciAddress address) { return boards[address.key()]; }

    // The board at 04:00.0 opened with the tools' flags.
    HUX_ADAPTER_HANDLE OpenBoard(UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(kBoard, &handle, flags), 0u);
        return handle;
    }

    // A board of this configuration at 04:00.0, made ready by `prepare`
    // before the library starts, then opened: the board in board_.
    HUX_ADAPTER_HANDLE StartAndOpen(const sim::TengigBoardConfig& config,
                                    const std::function<void(sim::TengigBoard&)>& prepare = {},
                                    UINT32 flags = kToolFlags) {
        board_ = AddBoard(kBoard, config);
        if (prepare)
            prepare(*board_);
        StartWithDriver();
        return OpenBoard(flags);
    }

    static HUX_QUORIN_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return _HuxQuorinInterface(handle); }

    UINT64 NowMs() const { return host.now_ns() / 1000000ull; }

    std::map<uint32_t, std::shared_ptr<sim::TengigBoard>> boards;
    std::shared_ptr<sim::TengigBoard> board_; // the board a test placed itself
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

// A PHY on the board's MDIO bus whose identity registers (device 1
// registers 2 and 3) answer `id`.
inline void AddPhyWithId(sim::TengigBoard& board, unsigned address, uint32_t id) {
    board.add_phy(address,
                  {{1u << 16 | 2, static_cast<uint16_t>(id >> 16)}, {1u << 16 | 3, static_cast<uint16_t>(id)}});
}

// The module's MAC type of an adapter changed for the length of a scope,
// for the branches that decode registers by MAC type alone.
class MacTypeAs {
  public:
    MacTypeAs(HUX_ADAPTER_HANDLE handle, HUX_MAC_TYPE mac) : handle_(handle), saved_(handle->HuxMacType) {
        handle->HuxMacType = mac;
    }
    ~MacTypeAs() { handle_->HuxMacType = saved_; }
    MacTypeAs(const MacTypeAs&) = delete;
    MacTypeAs& operator=(const MacTypeAs&) = delete;

  private:
    HUX_ADAPTER_HANDLE handle_;
    HUX_MAC_TYPE saved_;
};

// Opened on one standard board.
class Module3BoardTest : public Module3MachineTest {
  protected:
    void SetUp() override {
        Module3MachineTest::SetUp();
        board = AddBoard(kBoard);
        StartWithDriver();
    }

    std::shared_ptr<sim::TengigBoard> board;
};

} // namespace module3_test
