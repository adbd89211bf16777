// A simulated machine for hardware module 1 on the real road: one
// 100-megabit board at 0000:05:00.0 (CSRs by memory and I/O, its flash
// behind BAR2), the library started with the driver stand-in, the adapter
// opened through the core's HuxInitializeAdapter.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "models/hundred_meg/fennic_board.h"
#include "models/hundred_meg/fennic_machine.h"
#include "module1/fennic_i.h"
#include "tests/support/bus_fixture.h"

namespace module1_test {

using hux_test::kToolFlags;
constexpr UINT32 kFullFlags = 0xE0000000; // transmit and receive, NVM and flash

class Module1Test : public hux_test::SimBusTest {
  protected:
    static sim::PciAddress Address() { return sim::PciAddress::at(5, 0, 0); }

    // The board, made ready by `prepare` before it is placed and the library
    // starts (with the driver, or driverless).
    void StartBoard(const sim::FennicBoardConfig& config = {},
                    const std::function<void(sim::FennicBoard&)>& prepare = {}, bool driver = true) {
        board = AddBoard(config, 0);
        function = placed;
        if (prepare)
            prepare(*board);
        if (driver)
            StartWithDriver();
        else
            StartDriverless();
    }

    // A board at 0000:05:<slot>.0, its windows apart from the others'.
    std::shared_ptr<sim::FennicBoard> AddBoard(const sim::FennicBoardConfig& config, uint8_t slot) {
        auto made = std::make_shared<sim::FennicBoard>(config);
        sim::FennicPlacement placement;
        placement.address = sim::PciAddress::at(5, slot, 0);
        placement.registers = 0xFB000000ull + slot * 0x10000ull;
        placement.io_ports = static_cast<uint16_t>(0xE000 + slot * 0x40);
        placement.flash = config.flash_size != 0 ? 0xF0000000ull + slot * 0x1000000ull : 0;
        placed = &sim::AddFennicFunction(*bus, placement, made);
        return made;
    }

    HUX_ADAPTER_HANDLE OpenAdapter(UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(Address(), &handle, flags), 0u);
        return handle;
    }

    HUX_ADAPTER_HANDLE StartAndOpen(const sim::FennicBoardConfig& config = {}, UINT32 flags = kToolFlags,
                                    const std::function<void(sim::FennicBoard&)>& prepare = {}) {
        StartBoard(config, prepare);
        return OpenAdapter(flags);
    }

    // Opened with transmit and receive and started: the command unit runs
    // on the ring, the station address and configure bytes are in.
    HUX_ADAPTER_HANDLE Started(const sim::FennicBoardConfig& config = {},
                               const std::function<void(sim::FennicBoard&)>& prepare = {}) {
        HUX_ADAPTER_HANDLE handle = StartAndOpen(config, kFullFlags, prepare);
        if (handle != nullptr) {
            EXPECT_EQ(HuxStartAdapter(handle), 0u);
        }
        return handle;
    }

    static HUX_PELK_INTERFACE* Pelk(HUX_ADAPTER_HANDLE handle) { return FennicInterfaceOf(handle); }
    static const UINT8* ByteMap(HUX_ADAPTER_HANDLE handle) {
        return reinterpret_cast<const UINT8*>(&Pelk(handle)->ConfigByteMap);
    }

    // Frames to the board's station address, with a length-derived body.
    static std::vector<uint8_t> Frame(size_t length, const std::array<uint8_t, 6>& to, uint8_t seed = 0) {
        std::vector<uint8_t> frame(length);
        for (size_t i = 0; i < length; ++i)
            frame[i] = static_cast<uint8_t>(i * 7 + seed + length);
        std::copy(to.begin(), to.end(), frame.begin());
        for (size_t i = 6; i < 12 && i < length; ++i)
            frame[i] = static_cast<uint8_t>(0x20 + i);
        if (length >= 14) {
            frame[12] = 0x08;
            frame[13] = 0x00;
        }
        return frame;
    }

    std::shared_ptr<sim::FennicBoard> board;
    sim::PciFunction* function = nullptr;
    sim::PciFunction* placed = nullptr;
};

} // namespace module1_test
