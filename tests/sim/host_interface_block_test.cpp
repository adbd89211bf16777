// The host-interface block on its own: the RAM window, a command through
// HICR answered by the firmware stand-in, the writes that are no command,
// and each of its faults. Every board mounts this one block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/parts/host_interface_block.h"

namespace {

using sim::HostInterfaceBlock;
using sim::ModelRegisterFile;
using sim::RegisterSpec;

constexpr uint32_t kRam = 0x8800, kHicr = kRam + HostInterfaceBlock::kHicr;
constexpr uint32_t kEnable = HostInterfaceBlock::kEnable, kCommand = HostInterfaceBlock::kCommand;
constexpr uint32_t kStatusValid = HostInterfaceBlock::kStatusValid;

struct Bench {
    Bench() : block(faults, counters) { block.mount_in(regs, kRam); }
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    HostInterfaceBlock::Faults faults;
    HostInterfaceBlock::Counters counters;
    HostInterfaceBlock block;
};

TEST(HostInterfaceBlock, ACommandRunsTheFirmwareOverTheRam) {
    Bench bench;
    bench.block.set_firmware([](std::vector<uint32_t>& ram) {
        ram[1] = ram[0] + 1;
        return ram[0] != 0;
    });
    bench.regs.write(kRam, 41);
    EXPECT_EQ(bench.regs.read(kRam), 41u);
    bench.regs.write(kHicr, kEnable | kCommand);
    EXPECT_EQ(bench.regs.read(kHicr), kEnable | kStatusValid);
    EXPECT_EQ(bench.regs.read(kRam + 4), 42u);
    EXPECT_EQ(bench.block.last_command()[0], 41u);
    EXPECT_EQ(bench.counters.firmware_commands, 1u);
    // A command the firmware refuses ends without status valid.
    bench.regs.write(kRam, 0);
    bench.regs.write(kHicr, kEnable | kCommand);
    EXPECT_EQ(bench.regs.read(kHicr), kEnable);
    // The RAM keeps its contents across a reset; the window has no rows,
    // and plain accesses of any width reach the same dwords.
    bench.regs.reset();
    EXPECT_EQ(bench.regs.read(kRam + 4), 1u);
    EXPECT_EQ(bench.regs.rule(kRam), nullptr);
    bench.regs.write_plain(kRam + 9, 1, 0xAB);
    EXPECT_EQ(bench.regs.read(kRam + 8), 0xAB00u);
    bench.regs.set(kRam + 12, 0x1234);
    EXPECT_EQ(bench.block.ram(3), 0x1234u);
    EXPECT_EQ(bench.block.ram()[3], 0x1234u);
}

TEST(HostInterfaceBlock, CommandsThatGetNoAnswer) {
    struct Case {
        const char* name;
        uint32_t written; // what software writes to HICR
        bool firmware;    // a stand-in is installed
        void (*fault)(HostInterfaceBlock::Faults&);
        uint32_t hicr;         // what HICR reads afterwards
        uint64_t commands;     // commands the firmware took
        unsigned other_writes; // writes handed to the board
    };
    const Case cases[] = {
        {"answered", kEnable | kCommand, true, [](auto&) {}, kEnable | kStatusValid, 1, 0},
        {"interface disabled", kCommand, true, [](auto&) {}, kCommand, 0, 1},
        {"no stand-in", kEnable | kCommand, false, [](auto&) {}, kEnable | kCommand, 0, 0},
        {"firmware silent", kEnable | kCommand, true, [](auto& f) { f.firmware_silent = true; }, kEnable | kCommand, 1,
         0},
        {"no status", kEnable | kCommand, true, [](auto& f) { f.hi_no_status = true; }, kEnable, 1, 0},
        {"no command", 0xC0, true, [](auto&) {}, 0xC0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        if (c.firmware)
            bench.block.set_firmware([](std::vector<uint32_t>&) { return true; });
        unsigned others = 0;
        bench.block.on_other_write([&others](uint32_t) { ++others; });
        c.fault(bench.faults);
        bench.regs.write(kHicr, c.written);
        EXPECT_EQ(bench.regs.read(kHicr), c.hicr);
        EXPECT_EQ(bench.counters.firmware_commands, c.commands);
        EXPECT_EQ(others, c.other_writes);
    }
}

TEST(HostInterfaceBlock, ABoardsOwnNamesForTheSilenceAndTheCount) {
    Bench bench;
    bool never_done = false;
    uint64_t host_commands = 0;
    bench.block.silence_when(&never_done);
    bench.block.count_commands_in(&host_commands);
    bench.block.set_firmware([](std::vector<uint32_t>&) { return true; });
    bench.regs.write(kHicr, kEnable | kCommand);
    never_done = true;
    bench.regs.write(kHicr, kEnable | kCommand | kStatusValid);
    EXPECT_EQ(bench.regs.read(kHicr), kEnable | kCommand) << "status valid clears as the command starts";
    EXPECT_EQ(host_commands, 2u);
    EXPECT_EQ(bench.counters.firmware_commands, 0u);
}

} // namespace
