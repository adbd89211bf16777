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

    FortygigBoardConfig config; // function 0's; function n answers to the MAC plus n
    // Per function, function 0 first; each keeps its copy of the board's
    // NVM image, function 0's is the one reported and saved.
    std::vector<std::shared_ptr<FortygigBoard>> registers;
};

std::unique_ptr<Board> build_fortygig_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
