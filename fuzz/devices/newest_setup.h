// A board of the newest family on the process's bus (sim_process.h),
// opened once through the core (module 7, NVM and flash access), for the
// device fuzz targets of that family.
#pragma once

#include <memory>

#include "models/newest/newest_board.h"
#include "models/newest/newest_machine.h"
#include "module7/chip/oxar_common.h"
#include "module7/chip/oxar_controlq.h"
#include "module7/oxar_flash.h"
#include "module7/oxar_i.h"
#include "sim_process.h"

namespace device_fuzz_sim {

class NewestAdapter {
  public:
    NewestAdapter(const char* target, uint8_t bus, uint64_t registers) {
        Process& process = TheProcess();
        board = std::make_shared<sim::NewestBoard>();
        sim::NewestPlacement placement;
        placement.address = sim::PciAddress::at(bus, 0);
        placement.registers = registers;
        sim::AddNewestFunction(*process.bus, placement, board);
        if (HuxInitializeAdapter(LibraryLocation(placement.address), nullptr, &handle, 0x60000000) != 0 ||
            handle == nullptr)
            device_fuzz::Fail(target, "the board did not open");
        hw = _HuxOxarHw(handle);
    }

    // Drops what the board recorded of the commands and events so far.
    void Forget() {
        board->admin_queue().clear_sent();
        board->admin_queue().clear_posted();
    }

    std::shared_ptr<sim::NewestBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
    oxar_hw* hw = nullptr;
};

} // namespace device_fuzz_sim
