// The newest family's boards on the simulated machines ("newest" entries,
// see machine_newest.cpp): the board model behind the function, for tests
// that inspect or break it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/newest/newest_board.h"

namespace sim {

class NewestMachineBoard : public Board {
  public:
    NewestMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    // The shadow RAM as the flash's first bank holds it.
    std::vector<uint16_t>* nvm() override;
    nlohmann::json describe() const override;

    std::shared_ptr<NewestBoard> model;

  private:
    std::vector<uint16_t> words_;
};

std::unique_ptr<Board> build_newest_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
