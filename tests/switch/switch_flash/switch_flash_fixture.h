// The switch flash tests: a switch board of the machine kind "switch" (one
// port function with BAR4 permission unless asked otherwise) with its SPI
// flash part, the library started on it with the driver stand-in, and the
// function opened by its location with the programs' flags.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "os/os_i.h"
#include "plimsk_i.h"
#include "tests/support/bus_fixture.h"

namespace switch_flash_test {

using hux_test::kToolFlags;

// A header shifted to the part: its opcode, and the address of a four-byte
// header (0 for shorter ones).
struct Header {
    uint8_t opcode;
    uint32_t address;
    bool operator==(const Header&) const = default;
};

class SwitchFlashTest : public hux_test::SimMachineTest {
  protected:
    void TearDown() override {
        (void)HuxEnableDebugPrint(0);
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // The board with entry fields beyond the defaults, and the library
    // started on it.
    void StartSwitch(nlohmann::json fields = nlohmann::json::object()) {
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = {{"kind", "switch"}, {"name", "sw"}, {"bus", 4}, {"mac", "56:34:12:9A:78:56"}};
        entry.update(fields);
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
        StartWithDriver();
    }

    HUX_ADAPTER_HANDLE OpenPf(HUX_STATUS expected = 0, unsigned function = 0) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(board->functions().at(function), &handle, kToolFlags), expected);
        return handle;
    }

    sim::SwitchSpiMaster& Spi() { return *board->spi; }
    std::vector<uint8_t>& Bytes() { return board->spi->bytes(); }
    uint32_t Global(uint32_t number) const { return board->global_space->get(number * 4u); }
    void SetGlobal(uint32_t number, uint32_t value) { board->global_space->set(number * 4u, value); }

    // The opcodes of the transfers that shifted a header (its first byte),
    // with the address for four-byte headers.
    std::vector<Header> Headers(uint8_t opcode) const {
        std::vector<Header> found;
        for (const auto& t : board->spi->transfers())
            if ((t.control & 0x800) != 0 && !t.out.empty() && t.out.front() == opcode)
                found.push_back({opcode, ((t.control >> 15) & 3u) == 0 ? t.header & 0xFFFFFFu : 0u});
        return found;
    }

    // The hardware is left as it was found: chip select released, the
    // part's write enable off, the controller disabled, the flash given
    // back with the masks restored, and every transfer made while the host
    // owned the flash.
    void ExpectLeftClean(uint32_t mask_low = 0, uint32_t mask_high = 0) {
        EXPECT_FALSE(Spi().selected());
        EXPECT_FALSE(Spi().write_enabled());
        EXPECT_EQ(Global(0xC29) & 0x400u, 0u);
        EXPECT_EQ(Global(0x800) & 1u, 0u);
        EXPECT_EQ(Global(0x442), mask_low);
        EXPECT_EQ(Global(0x443), mask_high);
        EXPECT_EQ(Spi().unguarded(), 0u);
        EXPECT_EQ(Spi().refused(), 0u);
    }

    // Debug messages from now on and what they printed.
    void WatchMessages(UINT32 mask = 0x90000) { (void)HuxEnableDebugPrint(mask); }
    std::string Messages() const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all;
    }
    size_t Count(const std::string& text) const {
        const std::string all = Messages();
        size_t n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    uint64_t NowMs() const { return host.now_ns() / 1000000ull; }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
};

} // namespace switch_flash_test
