// A simulated machine for hardware module 2 on the real road: first
// 10-gigabit boards at 0000:06:<slot>.0 (registers behind BAR0, the flash
// behind BAR1, the offset/data ports behind BAR2), the library started with
// the driver stand-in, adapters opened through the core's
// HuxInitializeAdapter.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "models/first_tengig/sorvel_board.h"
#include "models/first_tengig/sorvel_machine.h"
#include "module2/sorvel_i.h"
#include "tests/support/bus_fixture.h"

namespace module2_test {

using hux_test::kToolFlags;
constexpr UINT32 kFullFlags = 0xE0000000; // transmit and receive, NVM and flash

class Module2Test : public hux_test::SimBusTest {
  public:
    static std::vector<uint8_t> Frame(size_t length, uint8_t seed = 0) {
        std::vector<uint8_t> frame(length);
        for (size_t i = 0; i < length; ++i)
            frame[i] = static_cast<uint8_t>(i * 11 + seed + length);
        const uint8_t station[6] = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};
        std::memcpy(frame.data(), station, 6);
        return frame;
    }

  protected:
    static sim::PciAddress Address(uint8_t slot = 0) { return sim::PciAddress::at(6, slot, 0); }
    static uint64_t FlashBase(uint8_t slot) { return 0xF0000000ull + slot * 0x1000000ull; }

    std::shared_ptr<sim::SorvelBoard> AddBoard(const sim::SorvelBoardConfig& config = {}, uint8_t slot = 0,
                                               std::vector<uint16_t> nvm = {}) {
        auto made = std::make_shared<sim::SorvelBoard>(config, std::move(nvm));
        sim::SorvelPlacement placement;
        placement.address = Address(slot);
        placement.registers = 0xFB000000ull + slot * 0x100000ull;
        placement.flash = config.flash_size != 0 ? FlashBase(slot) : 0;
        placement.io_ports = static_cast<uint16_t>(0xD000 + slot * 0x10);
        placed = &sim::AddSorvelFunction(*bus, placement, made);
        if (slot == 0) {
            board = made;
            function = placed;
        }
        return made;
    }

    HUX_ADAPTER_HANDLE OpenAdapter(UINT32 flags = kToolFlags, uint8_t slot = 0) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(Address(slot), &handle, flags), 0u);
        return handle;
    }

    HUX_ADAPTER_HANDLE StartAndOpen(const sim::SorvelBoardConfig& config = {}, UINT32 flags = kToolFlags,
                                    const std::function<void(sim::SorvelBoard&)>& prepare = {}) {
        AddBoard(config);
        if (prepare)
            prepare(*board);
        StartWithDriver();
        return OpenAdapter(flags);
    }

    // Opened with transmit and receive and started: the chip initialised,
    // both rings programmed and both units on.
    HUX_ADAPTER_HANDLE Started(const sim::SorvelBoardConfig& config = {},
                               const std::function<void(sim::SorvelBoard&)>& prepare = {}) {
        HUX_ADAPTER_HANDLE handle = StartAndOpen(config, kFullFlags, prepare);
        if (handle != nullptr) {
            EXPECT_EQ(HuxStartAdapter(handle), 0u);
            EXPECT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
            EXPECT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
        }
        return handle;
    }

    static HUX_PLADD_INTERFACE* Pladd(HUX_ADAPTER_HANDLE handle) { return SorvelInterfaceOf(handle); }
    static pladd_hw& Hw(HUX_ADAPTER_HANDLE handle) { return Pladd(handle)->Shared; }

    // MAC loopback through the link reset (no cable: no link).
    static void MacLoopback(HUX_ADAPTER_HANDLE handle) {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
        EXPECT_EQ(HuxResetLink(handle, &settings, nullptr), 0xC86A2008u);
    }

    std::shared_ptr<sim::SorvelBoard> board;
    sim::PciFunction* function = nullptr;
    sim::PciFunction* placed = nullptr;
};

} // namespace module2_test
