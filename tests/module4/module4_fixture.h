// A simulated machine for hardware module 4 on the real road: one
// queue-pair board (1678:0100) whose two functions sit at 0000:04:00.0 and
// 04:00.1, the library started with the driver stand-in, adapters opened
// through the core's HuxInitializeAdapter.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "models/queue_pair/queue_pair_board.h"
#include "models/queue_pair/queue_pair_machine.h"
#include "module4/mellis_i.h"
#include "tests/support/bus_fixture.h"

namespace module4_test {

using hux_test::kToolFlags;
// The tools' flags with the data path (init flag bit 31).
inline constexpr UINT32 kDataFlags = 0x80000000u | kToolFlags;

class Module4Test : public hux_test::SimBusTest {
  protected:
    static sim::PciAddress Port(unsigned port) { return sim::PciAddress::at(4, 0, static_cast<uint8_t>(port)); }

    // The board, made ready by `prepare` before it is placed and the library
    // starts.
    void StartBoard(const sim::QueuePairBoardConfig& config = {},
                    const std::function<void(sim::QueuePairBoard&)>& prepare = {}, std::vector<uint16_t> nvm = {}) {
        board = std::make_shared<sim::QueuePairBoard>(config, std::move(nvm));
        if (prepare)
            prepare(*board);
        for (unsigned port = 0; port < config.functions; ++port) {
            sim::QueuePairPlacement placement;
            placement.address = Port(port);
            placement.port = port;
            placement.registers = 0xFB000000ull + port * 0x10000ull;
            placement.multifunction = config.functions > 1;
            sim::AddQueuePairFunction(*bus, placement, board);
        }
        StartWithDriver();
    }

    HUX_ADAPTER_HANDLE OpenPort(unsigned port, UINT32 flags = kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(Port(port), &handle, flags), 0u);
        return handle;
    }

    // Started and opened in one: port 0 unless said otherwise.
    HUX_ADAPTER_HANDLE StartAndOpen(const sim::QueuePairBoardConfig& config = {},
                                    const std::function<void(sim::QueuePairBoard&)>& prepare = {},
                                    UINT32 flags = kToolFlags, unsigned port = 0) {
        StartBoard(config, prepare);
        return OpenPort(port, flags);
    }

    // A board of one function, its port opened for the data path and
    // started.
    HUX_ADAPTER_HANDLE StartOnePort() {
        sim::QueuePairBoardConfig config;
        config.functions = 1;
        StartBoard(config);
        HUX_ADAPTER_HANDLE handle = OpenPort(0, kDataFlags);
        if (handle != nullptr) {
            EXPECT_EQ(HuxStartAdapter(handle), 0u);
        }
        return handle;
    }

    static HUX_MELLIS_INTERFACE* Interface(HUX_ADAPTER_HANDLE handle) { return MellisInterfaceOf(handle); }
    static mellis_hw& Hw(HUX_ADAPTER_HANDLE handle) { return *MellisHwOf(handle); }

    // The board's writes of one indexed register while its log ran.
    std::vector<uint32_t> IndexedWrites(uint32_t reg) const { return board->indexed().values_written(reg); }
    UINT64 NowUs() const { return host.now_ns() / 1000ull; }

    std::shared_ptr<sim::QueuePairBoard> board;
};

// A board configuration whose ports carry the given PHY kinds.
inline sim::QueuePairBoardConfig WithPhys(uint8_t port0, uint8_t port1) {
    sim::QueuePairBoardConfig config;
    config.nvm.phy_kinds = {port0, port1, 0, 0};
    return config;
}

} // namespace module4_test
