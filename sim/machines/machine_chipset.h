// The chipset-integrated LAN functions ("chipset" entries, see
// machine_chipset.cpp) and the on-die-NVM controllers ("ondie" entries, see
// machine_ondie.cpp) of the simulated machines: the models behind each, for
// tests that inspect or break them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "machine.h"
#include "models/gigabit/client_board.h"
#include "models/gigabit/gigabit_ondie.h"
#include "models/parts/chipset_flash_controller.h"
#include "models/parts/platform_flash.h"

namespace sim {

class ChipsetMachineBoard : public Board {
  public:
    ChipsetMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    // The words of the flash's valid bank (bank 0 when none is), as the
    // NVM stands now.
    std::vector<uint16_t>* nvm() override;
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    // The platform flash's bytes (the LAN's region lies in it, see
    // platform_flash.h), and its faults: a byte of the flash, the n-th
    // program, every program and erase, the chip busy for ever (its
    // controller's cycles then stay in progress); no grant guards the
    // controller's cycles.
    const std::vector<uint8_t>* flash_bytes() override { return flash != nullptr ? &flash->bytes() : nullptr; }
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    uint16_t subvendor = 0x8086;
    uint16_t subdevice = 0x0001;
    uint8_t revision = 0;
    std::string phy_name;
    PlatformFlashLayout layout;
    std::shared_ptr<SpiFlash> flash;
    std::shared_ptr<ChipsetFlashController> controller;
    std::shared_ptr<ChipsetLanBoard> registers;
    // The frame path behind the function ("data_path": true), else null.
    std::shared_ptr<GigabitBoard> frames;
    bool circuit_breaker = false; // on the frame path ("circuit_breaker", with "data_path")
    PciFunction* function = nullptr;

  private:
    std::vector<uint16_t> view_;
};

class OnDieMachineBoard : public Board {
  public:
    OnDieMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    // The shadow RAM (with flash) or the words the on-die NVM answers.
    std::vector<uint16_t>* nvm() override;
    nlohmann::json describe() const override;
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    const std::vector<uint8_t>* flash_bytes() override {
        return parts.flash != nullptr ? &parts.flash->bytes() : nullptr;
    }
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;

    uint16_t device_id = 0x1533;
    uint16_t subvendor = 0x8086;
    uint16_t subdevice = 0x0001;
    uint8_t revision = 3;
    OnDieConfig ondie;
    bool firmware_valid = true; // the firmware reports a valid image ("firmware_valid")
    OnDieFunction parts;
    PciFunction* function = nullptr;

  private:
    std::vector<uint16_t> view_;
};

std::unique_ptr<Board> build_chipset_board(Machine& machine, const nlohmann::json& entry, std::string& error);
std::unique_ptr<Board> build_ondie_board(Machine& machine, const nlohmann::json& entry, std::string& error);

// The PHY kind of a name ("abrosk", "lustrom", ...); false for an unknown one.
bool chipset_phy_kind(const std::string& name, ChipsetPhy::Kind& kind);

} // namespace sim
