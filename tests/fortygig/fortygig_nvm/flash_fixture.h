// A 40-gigabit board with a flash behind its window, on the module-5
// machine fixture: 0000:05:00.0 carries the flash given (the builder's
// whole flash unless a test gives one), its shadow RAM loaded from the
// flash's active bank.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "models/parts/spi_flash.h"
#include "tests/module5/module5_fixture.h"

namespace fortygig_nvm_test {

inline sim::SpiFlashChip FlashChip(uint8_t manufacturer, uint8_t type, uint8_t capacity, uint32_t size) {
    sim::SpiFlashChip chip;
    chip.manufacturer = manufacturer;
    chip.memory_type = type;
    chip.capacity = capacity;
    chip.size = size;
    return chip;
}

// The default chip of an 8 MB flash (the table id 0x20BB the board's
// flash-id register reports).
inline sim::SpiFlashChip EightMegabyteChip() { return FlashChip(0x20, 0xBB, 0x17, 0x800000); }

class FlashBoardTest : public module5_test::Module5MachineTest {
  protected:
    // A board at 05:00.0 with a flash of `bytes` (the chip given) placed
    // behind its window.
    std::shared_ptr<sim::FortygigBoard> AddFlashBoard(sim::FortygigBoardConfig config, std::vector<uint8_t> bytes,
                                                      sim::SpiFlashChip chip = EightMegabyteChip()) {
        flash = std::make_shared<sim::SpiFlash>(chip);
        flash->bytes() = std::move(bytes);
        board = MakeBoard(config);
        sim::FortygigPlacement placement;
        placement.address = kBoard;
        placement.registers = 0xE0000000ull;
        placement.msix = 0xE1000000ull;
        placement.flash = flash;
        sim::AddFortygigFunction(*bus, placement, board);
        boards[kBoard.key()] = board;
        return board;
    }

    // The admin commands of an opcode the tools queue took from `first` on.
    std::vector<sim::AdminCommand> ToolsCommands(uint16_t opcode, size_t first = 0) {
        std::vector<sim::AdminCommand> found;
        const std::vector<sim::AdminCommand>& sent = board->sent(sim::AdminSet::Tools);
        for (size_t i = first; i < sent.size(); ++i)
            if (sent[i].opcode() == opcode)
                found.push_back(sent[i]);
        return found;
    }

    size_t NvmReads() { return ToolsCommands(0x0701).size(); }

    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::FortygigBoard> board;
};

} // namespace fortygig_nvm_test
