// A start (or an open, or the RDMA engine's bring-up) that fails part-way
// and is asked again, on a board of every family: one row per family, each
// with a step of its road made to fail once after the road has built
// something (DMA blocks, rings, queues in the device, the host memory
// cache) or marked something done. Each row holds that
//   - the failing call answers a failure;
//   - the call asked again, the fault gone, answers 0 and builds what a
//     clean call builds: the driver stand-in then holds as many DMA blocks
//     as after a clean call (more: the first call's were built over and
//     lost; fewer: the call asked again answered without doing its work),
//     and the row's own sign of the work is there;
//   - after the release no DMA block is left, and LeakSanitizer finds no
//     host memory of the first call's (the process's exit checks it).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_i.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "machines/machine_fennic.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_mellis.h"
#include "module5/zantor_i.h"
#include "module5/zantor_iwarp.h"
#include "tests/support/bus_fixture.h"

namespace rollback_test {
namespace {

using sim::BoardFamilyRow;

// The road a row fails part-way.
enum class Road {
    Start,  // HuxStartAdapter on an adapter opened (and stopped) with the row's flags
    Open,   // HuxInitializeAdapter with the row's flags
    Engine, // the 40-gigabit RDMA engine's bring-up on an opened adapter
};

struct Row {
    std::string_view board; // the family row's name
    std::string_view why;   // what fails, after what was built
    Road road;
    // Makes the next call of the road fail; `undo` takes the fault away.
    std::function<void(sim::Board&, sim::SimDriver&)> fault;
    std::function<void(sim::Board&, sim::SimDriver&)> undo;
    // A count the road's work moves on (none: the DMA blocks tell): the
    // call asked again must move it as much as a clean call does.
    std::function<uint64_t(sim::Board&)> work = nullptr;
};

// A row in a failure's message: its board and what fails.
void PrintTo(const Row& row, std::ostream* os) { *os << row.board << ": " << row.why; }

// The start's (or open's) first DMA allocation refused: the road has its
// marks set or its first blocks built by then.
void FailDma(sim::Board&, sim::SimDriver& driver) { driver.dma_successes_left = 0; }
void DmaBack(sim::Board&, sim::SimDriver& driver) { driver.dma_successes_left = -1; }

sim::FortygigBoard& Fortygig(sim::Board& board) {
    return *static_cast<sim::FortygigMachineBoard&>(board).registers.front();
}
sim::QueuePairBoard& QueuePair(sim::Board& board) { return *static_cast<sim::MellisBoard&>(board).chip; }
sim::FennicBoard& Fennic(sim::Board& board) { return *static_cast<sim::FennicMachineBoard&>(board).model; }

// The queue-pair controller's control opcodes (bit n of its fault masks).
constexpr unsigned kCreateCq = 0x03;
// The RDMA engine's create-CCQ opcode.
constexpr uint8_t kEngineCreateCq = 0x03;
// The 100-megabit controller's command byte (its status word's bits 16-23).
constexpr uint32_t kFennicCommandByte = 0x00FF0000u;
// The 40-gigabit firmware's MAC configuration command.
constexpr uint16_t kSetMacConfig = 0x0603;

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"gigabit/pavu", "the transmit pool's first buffer", Road::Start, FailDma, DmaBack},
        {"hundred_meg/fennic", "the command unit never takes a command, after the rings were set up", Road::Start,
         [](sim::Board& b, sim::SimDriver&) { Fennic(b).faults().command_byte_stuck = true; },
         [](sim::Board& b, sim::SimDriver&) {
             // The fault gone, the command byte it kept set is dropped.
             Fennic(b).faults().command_byte_stuck = false;
             Fennic(b).registers().set(0, Fennic(b).registers().get(0) & ~kFennicCommandByte);
         },
         [](sim::Board& b) { return Fennic(b).counters().blocks; }},
        {"first_tengig/sorvel", "the transmit ring, after the hardware initialisation marked it started", Road::Start,
         FailDma, DmaBack},
        {"tengig/second", "the transmit pool, after the chip layer's start marked it started", Road::Start, FailDma,
         DmaBack},
        {"queue-pair/mellis", "the NIC completion queue's create, after the control queues were built", Road::Start,
         [](sim::Board& b, sim::SimDriver&) { QueuePair(b).faults().error_opcodes = 1u << kCreateCq; },
         [](sim::Board& b, sim::SimDriver&) { QueuePair(b).faults().error_opcodes = 0; }},
        {"fortygig/pf", "the MAC configuration refused as busy once, after the host memory cache was built",
         Road::Start, [](sim::Board& b, sim::SimDriver&) { Fortygig(b).firmware().fault(kSetMacConfig).busy = 1; },
         [](sim::Board& b, sim::SimDriver&) { Fortygig(b).firmware().clear_faults(); }},
        {"fortygig/pf", "the RDMA engine's control completion queue, after its control queue pair and cache",
         Road::Engine, [](sim::Board& b, sim::SimDriver&) { Fortygig(b).faults().pe_fail_opcode = kEngineCreateCq; },
         [](sim::Board& b, sim::SimDriver&) { Fortygig(b).faults().pe_fail_opcode.reset(); }},
        {"switch/pf", "the transmit pool's first buffer", Road::Start, FailDma, DmaBack},
        // The newest family's start builds nothing: its open does.
        {"newest/fpga", "the open's first DMA block", Road::Open, FailDma, DmaBack},
    };
    return rows;
}

const BoardFamilyRow* FamilyRow(std::string_view name) {
    for (const BoardFamilyRow& row : sim::board_family_rows())
        if (row.name == name)
            return &row;
    return nullptr;
}

class Rollback : public hux_test::SimMachineTest, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        family = FamilyRow(GetParam().board);
        ASSERT_NE(family, nullptr) << GetParam().board;
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        board = machine->add_board(family->entry(), error);
        ASSERT_NE(board, nullptr) << error;
    }
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // An adapter ready for the row's road: opened, and stopped for a start.
    HUX_ADAPTER_HANDLE Prepare() {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(board->functions().front(), &handle, family->open_flags), 0u);
        if (handle != nullptr && GetParam().road == Road::Start) {
            EXPECT_EQ(HuxStopAdapter(handle), 0u);
        }
        return handle;
    }

    // The road once; an open gives its handle back through `handle`.
    HUX_STATUS Run(HUX_ADAPTER_HANDLE& handle) {
        switch (GetParam().road) {
        case Road::Start:
            return HuxStartAdapter(handle);
        case Road::Open:
            return Open(board->functions().front(), &handle, family->open_flags);
        case Road::Engine:
            return _HuxZantorInitializeProtocolEngine(handle, 0, TRUE);
        }
        return HUX_SUCCESS;
    }

    uint64_t Work() { return GetParam().work ? GetParam().work(*board) : 0; }

    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
    const BoardFamilyRow* family = nullptr;
};

TEST_P(Rollback, AFailedCallAskedAgainBuildsOnceAndTheReleaseFreesAll) {
    const Row& row = GetParam();
    StartWithDriver();
    const size_t base = driver->live_allocations();

    // A clean call: what it builds, and the work it does.
    HUX_ADAPTER_HANDLE handle = row.road == Road::Open ? nullptr : Prepare();
    uint64_t before = Work();
    ASSERT_EQ(Run(handle), 0u);
    ASSERT_NE(handle, nullptr);
    const size_t clean = driver->live_allocations();
    const uint64_t clean_work = Work() - before;
    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    ASSERT_EQ(driver->live_allocations(), base);

    // The call failing part-way, then asked again.
    handle = row.road == Road::Open ? nullptr : Prepare();
    row.fault(*board, *driver);
    EXPECT_NE(Run(handle), 0u) << row.why;
    row.undo(*board, *driver);
    if (row.road == Road::Open) {
        // The core keeps the handle of a failed opening; its release is
        // the caller's.
        if (handle != nullptr) {
            EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        }
        handle = nullptr;
    }
    before = Work();
    ASSERT_EQ(Run(handle), 0u) << row.why;
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(driver->live_allocations(), clean) << row.why;
    EXPECT_EQ(Work() - before, clean_work) << row.why;
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(driver->live_allocations(), base) << row.why;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name(info.param.board);
    for (char& c : name)
        if (c == '/' || c == '-')
            c = '_';
    switch (info.param.road) {
    case Road::Start:
        return name + "_start";
    case Road::Open:
        return name + "_open";
    case Road::Engine:
        return name + "_rdma_engine";
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, Rollback, ::testing::ValuesIn(Rows()), RowName);

} // namespace
} // namespace rollback_test
