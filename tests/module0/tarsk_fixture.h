// Fixtures of the gigabit chip-layer tests: the library started on the
// simulated host, a hand-made adapter whose register window is a board
// model (or a plain register file), and a chip-layer record on it.
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/gigabit_nvm_image.h"
#include "tests/support/sim_fixture.h"
#include "module0/chip/tarsk_api.h"
#include "module0/chip/tarsk_defines.h"
#include "module0/chip/tarsk_hw.h"
#include "tests/support/test_adapter.h"

namespace tarsk_test {

// A device id of each MAC type (index = type).
inline UINT16 device_id_of(enum tarsk_mac_type type) {
    for (const auto& row : tarsk_device_id_table)
        if (row.type == type)
            return row.first;
    return 0;
}

class TarskTest : public hux_test::StartedLibraryTest {
  protected:
    void TearDown() override {
        adapter_.reset();
        hux_test::StartedLibraryTest::TearDown();
    }

    // Puts a register window behind the adapter and prepares the record.
    void Attach(std::shared_ptr<sim::MmioDevice> window, UINT16 device_id = 0x1521) {
        adapter_ = std::make_unique<hux_test::TestAdapter>(host, std::move(window));
        hw = tarsk_hw{};
        hw.back = adapter_->handle();
        hw.hw_addr = (*adapter_)->RegisterSet;
        hw.device_id = device_id;
        hw.vendor_id = 0x8086;
        hw.subsystem_vendor_id = 0x103C;
        hw.subsystem_device_id = 0x17D1;
    }

    // A plain register file behind the adapter.
    std::shared_ptr<sim::RegisterFile> AttachRegisters(UINT16 device_id = 0x1521) {
        auto registers = std::make_shared<sim::RegisterFile>();
        Attach(registers, device_id);
        return registers;
    }

    // The Quarrin board (function `lan_id`) with its NVM image.
    std::shared_ptr<sim::GigabitBoard> AttachQuarrin(const std::vector<uint16_t>& image = sim::build_quarrin_nvm(),
                                                     unsigned lan_id = 0) {
        eeprom = sim::make_quarrin_eeprom(image);
        sim::GigabitBoard::Config config;
        config.lan_id = lan_id;
        board = std::make_shared<sim::GigabitBoard>(eeprom, config);
        Attach(board, 0x1521);
        return board;
    }

    // Chip-layer set-up as the gigabit module does it on the first program's
    // road: tables and family installers, then the MAC and NVM parameters.
    void SetUpPavu() {
        ASSERT_EQ(tarsk_setup_init_funcs(&hw, FALSE), 0);
        ASSERT_EQ(tarsk_init_mac_params(&hw), 0);
        ASSERT_EQ(tarsk_init_nvm_params(&hw), 0);
    }

    HUX_ADAPTER_HANDLE handle() const { return adapter_->handle(); }

    tarsk_hw hw{};
    std::shared_ptr<sim::SpiEeprom> eeprom;
    std::shared_ptr<sim::GigabitBoard> board;

  private:
    std::unique_ptr<hux_test::TestAdapter> adapter_;
};

} // namespace tarsk_test
