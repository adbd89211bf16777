// Boards of the older gigabit families ("legacy-gigabit" entries, see
// machine_legacy_gigabit.cpp): the models behind each function, for tests
// that inspect or break them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/gigabit/legacy_devices.h"

namespace sim {

class LegacyGigabitCard : public Board {
  public:
    LegacyGigabitCard(std::string kind, std::string name, const LegacyDeviceRow& row)
        : Board(std::move(kind), std::move(name)), row(row) {}

    std::string identity() const override;
    std::vector<uint16_t>* nvm() override;
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    const std::vector<uint8_t>* flash_bytes() override;
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    const LegacyDeviceRow& row;
    machine_json::BoardIdentity pci;
    LegacyFunctionOptions options;
    LegacyBoardParts parts;
    // The "wire" the entry named (empty: none, every port unplugged).
    std::string wire;
    // Per function, function 0 first.
    std::vector<std::shared_ptr<LegacyGigabitBoard>> registers;

  private:
    static constexpr int kUnknownWord = -2;
    int own_read_only_word_ = kUnknownWord; // the EEPROM's read-only word before any fault
};

std::unique_ptr<Board> build_legacy_gigabit_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
