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
    const std::vector<uint8_t>* flash_bytes() override { return &chip->flash().bytes(); }
    nlohmann::json describe() const override;
    // The NVM behind the command register and the SPI flash behind the
    // flash command register take every write fault and busy for ever;
    // neither has an ownership or grant to withhold.
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    std::shared_ptr<QueuePairBoard> chip;
};

std::unique_ptr<Board> build_mellis_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
