// Test fixture for the 40-gigabit chip layer: the library started on the
// simulated host, a 40-gigabit board model behind a test adapter's 4 MB
// register window, its DMA port on a PCI function with bus mastering on
// and its clock the host's virtual clock. The board carries an image from
// the NVM builder unless a test gives one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "pci/pci_bus.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace fortygig_test {

class FortygigBoardTest : public hux_test::StartedLibraryTest {
  protected:
    static constexpr uint64_t kRegisterWindow = 0xFE000000;
    static constexpr UINT32 kRegisterBytes = 0x400000;

    void SetUp() override {
        StartedLibraryTest::SetUp();
        MakeBoard();
    }

    void TearDown() override {
        adapter_.reset();
        StartedLibraryTest::TearDown();
    }

    // Builds the board (with the builder's image for its size unless one is
    // given) in place of the one the fixture started with.
    void MakeBoard(const sim::FortygigBoardConfig& config = {}, std::vector<uint16_t> image = {}) {
        adapter_.reset();
        host.physical().remove_device(kRegisterWindow);
        if (image.empty())
            image = sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)});
        board_ = std::make_shared<sim::FortygigBoard>(config, std::move(image));
        bus_ = std::make_unique<sim::PciBus>(host);
        function_ = &sim::AddFortygigFunction(*bus_, {.address = sim::PciAddress::at(3, 0)}, board_);
        adapter_ = std::make_unique<hux_test::TestAdapter>(host, board_, kRegisterWindow, kRegisterBytes);
    }

    sim::FortygigBoard& board() { return *board_; }
    sim::FortygigFirmware& firmware() { return board_->firmware(); }
    hux_test::TestAdapter& adapter() { return *adapter_; }
    HUX_ADAPTER_HANDLE handle() const { return adapter_->handle(); }
    sim::PciFunction& function() { return *function_; }
    std::shared_ptr<sim::FortygigBoard> shared_board() const { return board_; }

  private:
    std::shared_ptr<sim::FortygigBoard> board_;
    std::unique_ptr<sim::PciBus> bus_;
    sim::PciFunction* function_ = nullptr;
    std::unique_ptr<hux_test::TestAdapter> adapter_;
};

} // namespace fortygig_test
