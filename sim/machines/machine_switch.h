// The switch host-interface boards on the simulated machines ("switch"
// entries, see machine_switch.cpp): the register models behind each
// function and the chip's global space, for tests that inspect or break
// them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/sim_physical.h"
#include "machine.h"
#include "models/switch/switch_board.h"
#include "models/switch/switch_flash.h"

namespace sim {

class SwitchMachineBoard : public Board {
  public:
    SwitchMachineBoard(std::string kind, std::string name) : Board(std::move(kind), std::move(name)) {}

    std::string identity() const override;
    // The switch keeps no NVM words: its NVM is the SPI flash's bytes.
    std::vector<uint16_t>* nvm() override { return nullptr; }
    const std::vector<uint8_t>* flash_bytes() override;
    // The flash part's faults (either part: a SpiFlash or a DataFlash):
    // writes that do not take, the n-th program dropped, a byte that
    // programs and erases leave as it is, a part busy for ever, and the
    // ownership the boot state machine never grants. The NVM's fields are
    // the flash's: the switch keeps its NVM there.
    bool set_nvm_faults(const NvmFaultSettings& faults, std::string& refused) override;
    bool set_flash_faults(const NvmFaultSettings& faults, std::string& refused) override;
    nlohmann::json describe() const override;

    SwitchBoardConfig config; // function 0's
    unsigned port_functions = 1;
    bool with_vf = false;
    // The port functions in order, then the VF when there is one.
    std::vector<std::shared_ptr<SwitchBoard>> registers;
    // BAR4 of every port function: the chip's global space.
    std::shared_ptr<RegisterFile> global_space = std::make_shared<RegisterFile>();
    // The SPI master in the global space and the flash part behind it.
    std::shared_ptr<SwitchSpiMaster> spi;
};

std::unique_ptr<Board> build_switch_board(Machine& machine, const nlohmann::json& entry, std::string& error);

} // namespace sim
