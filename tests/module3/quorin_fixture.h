// Test fixture for the 10-gigabit chip layer: the library started on the
// simulated host, a second-generation board model behind a test adapter's
// register window, and a zeroed chip-layer record whose `back` is the
// adapter, as the adapter module sets it up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "models/tengig/tengig_board.h"
#include "models/tengig/tengig_nvm.h"
#include "dunmarrow_board.h"
#include "module3/chip/quorin_api.h"
#include "module3/chip/quorin_osdep.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace quorin_test {

// PCI configuration words of the board under test.
inline sim::TengigBoard*& CurrentBoard() {
    static sim::TengigBoard* board = nullptr;
    return board;
}
inline UINT16 BoardConfigRead(void*, UINT32 offset) {
    return CurrentBoard() != nullptr ? CurrentBoard()->config_space().word(offset) : 0;
}
inline void BoardConfigWrite(void*, UINT32 offset, UINT16 value) {
    if (CurrentBoard() != nullptr)
        CurrentBoard()->config_space().set_word(offset, value);
}
inline const quorin_pci_config_access kBoardConfigAccess = {BoardConfigRead, BoardConfigWrite};

class QuorinBoardTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        previous_access_ = quorin_set_pci_config_access(&kBoardConfigAccess);
    }

    void TearDown() override {
        adapter.reset();
        CurrentBoard() = nullptr;
        quorin_set_pci_config_access(previous_access_);
        StartedLibraryTest::TearDown();
    }

    // Builds the board (with the Dunmarrow Flat image unless one is given)
    // and a fresh record carrying its PCI identity.
    void MakeBoard(const sim::TengigBoardConfig& config = {}, std::vector<uint16_t> image = {}) {
        adapter.reset();
        board = module3_test::MakeDunmarrowFlatBoard(config, std::move(image));
        CurrentBoard() = board.get();
        adapter = std::make_unique<hux_test::TestAdapter>(host, board);
        ResetRecord();
    }

    void ResetRecord() {
        hw = quorin_hw{};
        hw.back = adapter->handle();
        hw.hw_addr = adapter->handle()->RegisterSet;
        hw.vendor_id = board->config().vendor_id;
        hw.device_id = board->config().device_id;
        hw.subsystem_vendor_id = board->config().subsystem_vendor_id;
        hw.subsystem_device_id = board->config().subsystem_id;
        hw.revision_id = board->config().revision_id;
    }

    // The adapter module's set-up of a fresh record.
    INT32 InitSharedCode() { return quorin_init_shared_code(&hw); }

    UINT64 NowMs() const { return host.now_ns() / 1000000ull; }

    quorin_hw hw{};
    std::shared_ptr<sim::TengigBoard> board;
    std::unique_ptr<hux_test::TestAdapter> adapter;

  private:
    const quorin_pci_config_access* previous_access_ = nullptr;
};

} // namespace quorin_test
