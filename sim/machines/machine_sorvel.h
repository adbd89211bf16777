// The first 10-gigabit boards on the simulated machines ("sorvel" entries,
// see machine_sorvel.cpp): the board model behind the function, for tests
// that inspect or break it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/first_tengig/sorvel_board.h"

namespace sim {

class SorvelMachineBoard : public Board {
  public:
    SorvelMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &model->nvm(); }
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    const std::vector<uint8_t>* flash_bytes() override;
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    std::shared_ptr<SorvelBoard> model;
};

std::unique_ptr<Board> build_sorvel_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
