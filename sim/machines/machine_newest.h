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
    // The flash part, whose first bank is the shadow RAM.
    const std::vector<uint8_t>* flash_bytes() override;
    nlohmann::json describe() const override;
    // The shadow RAM and the flash are one part, so both calls give that
    // part its faults (the later call's settings hold): the write faults
    // to the flash part, whichever road writes it (the firmware's NVM
    // commands or the SPI flash controller), a shadow-RAM word's fault to
    // its low byte; the grant withheld to the firmware's NVM lock (another
    // agent holds it for ever, and the firmware refuses every erase and
    // update); busy to the part (busy for ever after its next program or
    // erase) and to the firmware (erases and updates never confirmed).
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    std::shared_ptr<NewestBoard> model;

  private:
    void apply_faults(const NvmFaultSettings& faults, int read_only_byte);

    std::vector<uint16_t> words_;
};

std::unique_ptr<Board> build_newest_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
