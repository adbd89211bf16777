// The 10-gigabit boards of the simulated machines ("dunmarrow" entries, see
// machine_dunmarrow.cpp): the register models behind each function, for
// tests that inspect or break them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/parts/spi_eeprom.h"
#include "models/tengig/tengig_board.h"

namespace sim {

class DunmarrowBoard : public Board {
  public:
    DunmarrowBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &eeprom->words(); }
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;

    TengigBoardConfig config; // function 0's; function n answers to the MAC plus n
    std::shared_ptr<SpiEeprom> eeprom;
    // Per function, function 0 first.
    std::vector<std::shared_ptr<TengigBoard>> registers;
};

std::unique_ptr<Board> build_dunmarrow_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
