// The 10-gigabit boards of any generation on the simulated machines
// ("tengig" entries, see machine_tengig.cpp): the register models behind
// each function, for tests that inspect or break them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/tengig/tengig_board.h"
#include "models/tengig/tengig_flash_image.h"

namespace sim {

class TengigGenerationBoard : public Board {
  public:
    TengigGenerationBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override { return &registers.front()->nvm(); }
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    const std::vector<uint8_t>* flash_bytes() override { return flash != nullptr ? &flash->bytes() : nullptr; }
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    TengigBoardConfig config; // function 0's; function n answers to the MAC plus n
    // Per function, function 0 first (one NVM, one flash behind it).
    std::vector<std::shared_ptr<TengigBoard>> registers;
    // A board with a whole flash chip ("flash"): the chip, its layout, and
    // per function the window in front of the registers.
    std::shared_ptr<SpiFlash> flash;
    TengigFlashLayout layout;
    std::vector<std::shared_ptr<GigabitFlashWindow>> windows;
    bool protected_flash = false;
    bool firmware_valid = true;

  private:
    bool ownership_withheld_ = false; // the firmware holds the flash's semaphore bit for a fault
};

std::unique_ptr<Board> build_tengig_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
