// The queue-pair 10-gigabit boards on the simulated machines ("mellis"
// entries, see machine_mellis.cpp): the chip model behind both functions,
// for tests that inspect or break it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/queue_pair/queue_pair_board.h"

namespace sim {

class MellisBoard : public Board {
  public:
    MellisBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &chip->nvm(); }
    nlohmann::json describe() const override;

    std::shared_ptr<QueuePairBoard> chip;
};

std::unique_ptr<Board> build_mellis_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
