// A simulated machine for hardware module 7 on the real road: one board of
// the newest family at 0000:07:00.0 (registers behind BAR0, the flash
// window 16 MB above them), the library started with the driver stand-in,
// adapters opened through the core's HuxInitializeAdapter.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "models/newest/newest_board.h"
#include "models/newest/newest_machine.h"
#include "module7/oxar_i.h"
#include "tests/support/bus_fixture.h"

namespace module7_test {

using hux_test::kToolFlags;

class Module7Test : public hux_test::SimBusTest {
  protected:
    static constexpr uint64_t kRegisters = 0xE0000000ull;
    static sim::PciAddress Address() { return sim::PciAddress::at(7, 0, 0); }

    void AddBoard(const sim::NewestBoardConfig& config = {}, std::vector<uint8_t> flash = {}) {
        board = std::make_shared<sim::NewestBoard>(config, std::move(flash));
        sim::NewestPlacement placement;
        placement.address = Address();
        placement.registers = kRegisters;
        sim::AddNewestFunction(*bus, placement, board);
    }

    // The board placed (prepared by the caller first), the library started
    // and the adapter opened with `flags`; the open's status in `status`.
    HUX_ADAPTER_HANDLE StartAndOpen(const sim::NewestBoardConfig& config = {}, UINT32 flags = kToolFlags,
                                    const std::function<void(sim::NewestBoard&)>& prepare = {}) {
        AddBoard(config);
        if (prepare)
            prepare(*board);
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        status = Open(Address(), &handle, flags);
        return status == 0 ? handle : nullptr;
    }

    static HUX_OXAR_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return _HuxOxarInterface(handle); }
    static oxar_hw* Hw(HUX_ADAPTER_HANDLE handle) { return _HuxOxarHw(handle); }

    // Mappings of device memory still in place (each mmap not unmapped).
    size_t MappingsLeft() const {
        size_t made = 0;
        for (const auto& record : host.mmap_log())
            made += record.address != nullptr && record.address != MAP_FAILED;
        return made - host.munmap_log().size();
    }

    std::shared_ptr<sim::NewestBoard> board;
    HUX_STATUS status = 0;
};

} // namespace module7_test
