// The 40-gigabit boards of the simulated machines ("fortygig" entries, see
// machine_fortygig.cpp): the register models behind each function, for
// tests that inspect or break them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/fortygig/fortygig_board.h"

namespace sim {

class FortygigMachineBoard : public Board {
  public:
    FortygigMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &registers.front()->nvm(); }
    nlohmann::json describe() const override;
    // The write faults go to the shadow RAM the functions share: updates
    // the firmware takes that do not take, a word that keeps its value, the
    // NVM resource never granted, an update that never completes.
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    // A blank NVM's flash: its chip's write faults (on every road that
    // programs it: the EMP's write register, the window, the flash access
    // register's erases), busy for ever, and the grant of its serial lines
    // withheld. A board without a flash takes none.
    const std::vector<uint8_t>* flash_bytes() override { return flash ? &flash->bytes() : nullptr; }
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    FortygigBoardConfig config; // function 0's; function n answers to the MAC plus n
    // Per function, function 0 first; they share function 0's shadow RAM.
    std::vector<std::shared_ptr<FortygigBoard>> registers;
    // The blank NVM's flash the functions share (nullptr: the firmware
    // keeps the NVM, and the board has no flash).
    std::shared_ptr<SpiFlash> flash;
};

std::unique_ptr<Board> build_fortygig_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
