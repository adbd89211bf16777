// Module-3 tests on a machine with a 10-gigabit board that carries a whole
// flash chip (third generation: the Pendrow layout; fourth: the Rastovel
// layout) at 0000:04:00.0, BAR0 grown to hold the registers and the flash
// window, opened through the core as the repair programs open theirs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generation_machine.h"
#include "models/tengig/tengig_flash_image.h"
#include "module3/quorin_nvm_i.h"

namespace module3_test {

class FlashMachineTest : public GenerationMachineTest {
  protected:
    // Places a board of `device_id` with the layout's flash.
    sim::TengigFlashBoard PlaceFlashBoard(UINT16 device_id, const sim::TengigFlashLayout& layout,
                                          const sim::TengigFlashImageOptions& options = {},
                                          const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        made = sim::MakeTengigFlashBoard(device_id, layout, options, adjust);
        const uint64_t slot = boards.size();
        sim::TengigPlacement placement;
        placement.address = kBoard;
        placement.registers = 0xE0000000ull + slot * 0x1000000ull;
        placement.register_bar = made.register_bar;
        placement.msix = 0xDF000000ull + slot * 0x10000ull;
        placement.io_ports = static_cast<uint16_t>(0xD000 + slot * 0x20);
        placement.window = made.window;
        sim::AddTengigFunction(*bus, placement, made.board);
        boards[kBoard.key()] = made.board;
        board = made.board;
        return made;
    }

    HUX_ADAPTER_HANDLE OpenFlashBoard(UINT16 device_id, const sim::TengigFlashLayout& layout,
                                      const sim::TengigFlashImageOptions& options = {},
                                      const std::function<void(sim::TengigBoardConfig&)>& adjust = {},
                                      UINT32 flags = kToolFlags) {
        PlaceFlashBoard(device_id, layout, options, adjust);
        return StartAndOpen(flags);
    }

    std::vector<uint8_t>& Flash() { return made.flash->bytes(); }
    std::vector<uint8_t> FlashBytes(uint32_t offset, uint32_t length) {
        return {Flash().begin() + offset, Flash().begin() + offset + length};
    }
    sim::TengigFirmware& Firmware() { return board->generation_state().firmware; }
    sim::TengigFirmware::Faults& FirmwareFaults() { return board->faults().generations.firmware; }
    // Commands of one code the firmware took since `from`.
    std::vector<sim::TengigFirmware::Command> Commands(uint8_t code, size_t from = 0) const {
        std::vector<sim::TengigFirmware::Command> found;
        const auto& log = made.board->generation_state().firmware.log();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].cmd == code)
                found.push_back(log[i]);
        return found;
    }

    sim::TengigFlashBoard made;
};

} // namespace module3_test
