// The machine helper that cables a board's functions 0 and 1: the boards it
// places, the ports it joins, the entries it refuses; and the 10-gigabit
// board's LINKS register following its wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim_host.h"
#include "machines/machine_cabled.h"
#include "machines/machine_dunmarrow.h"

namespace {

struct CabledCase {
    const char* kind;
    size_t functions; // what the board gets
};

TEST(CabledMachine, EachKindGetsTwoFunctionsJoinedByTheCable) {
    const CabledCase cases[] = {{"quarrin", 2}, {"dunmarrow", 2}};
    for (const CabledCase& c : cases) {
        SCOPED_TRACE(c.kind);
        sim::SimHost host;
        sim::Machine machine(host);
        std::string error;
        sim::CabledBoard cabled = std::string(c.kind) == "quarrin" ? sim::add_cabled_quarrin(machine, 2, error)
                                                                   : sim::add_cabled_dunmarrow(machine, 2, error);
        ASSERT_NE(cabled.pair, nullptr) << error;
        ASSERT_EQ(cabled.board->functions().size(), c.functions);
        EXPECT_EQ(cabled.board->kind(), c.kind);
        sim::WirePort* first = sim::function_port(*cabled.board, 0);
        sim::WirePort* second = sim::function_port(*cabled.board, 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(sim::function_port(*cabled.board, 2), nullptr);
        EXPECT_EQ(first->plug(), sim::WirePort::Plug::Held);
        EXPECT_TRUE(first->link());
        EXPECT_TRUE(second->link());
        // A frame function 0's port sends crosses to function 1's, and back.
        std::vector<uint8_t> frame(64, 0xA5);
        first->transmit(frame);
        second->transmit(frame);
        EXPECT_EQ(cabled.cable().frames(sim::Cable::kAtoB), 1u);
        EXPECT_EQ(cabled.cable().frames(sim::Cable::kBtoA), 1u);
        EXPECT_EQ(second->delivered(), 1u);
        EXPECT_EQ(first->delivered(), 1u);
        cabled.cable().unplug();
        EXPECT_FALSE(first->link());
        cabled.pair.reset();
    }
}

TEST(CabledMachine, EntriesItRefuses) {
    struct Refusal {
        nlohmann::json entry;
        const char* error;
    };
    const Refusal refusals[] = {
        {{{"kind", "dunmarrow"}, {"name", "one"}, {"bus", 2}, {"functions", 1}}, "the board has no two ports to cable"},
        {{{"kind", "quarrin"}, {"name", "one"}, {"bus", 2}, {"functions", 1}}, "the board has no two ports to cable"},
        {{{"kind", "dunmarrow"}, {"name", "three"}, {"bus", 2}, {"functions", 3}}, "\"functions\" must be 1 or 2"},
        {nlohmann::json::array(), "a board entry must be an object"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.entry.dump());
        sim::SimHost host;
        sim::Machine machine(host);
        std::string error;
        sim::CabledBoard cabled = sim::add_cabled_board(machine, r.entry, error);
        EXPECT_EQ(cabled.pair, nullptr);
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// The register model alone: LINKS bit 30 and the link-change cause.
TEST(CabledMachine, TheTenGigabitLinkFollowsTheWireAfterARestart) {
    sim::SimHost host;
    sim::Machine machine(host);
    std::string error;
    sim::CabledBoard cabled = sim::add_cabled_dunmarrow(machine, 2, error);
    ASSERT_NE(cabled.pair, nullptr) << error;
    sim::TengigBoard& board = *static_cast<sim::DunmarrowBoard*>(cabled.board)->registers[0];
    auto links = [&] { return static_cast<uint32_t>(board.read(sim::TengigBoard::kLinks, 4)); };
    auto eicr = [&] { return board.registers().get(sim::TengigBoard::kEicr) & sim::TengigBoard::kEicrLinkChange; };
    // No auto-negotiation started yet: the wire's link does not show.
    EXPECT_EQ(links() & 0x40000000u, 0u);
    board.write(sim::TengigBoard::kAutoc, 4, 0xC0009000u);
    EXPECT_EQ(links() & 0x70000000u, 0x70000000u); // up, 10 Gb/s
    EXPECT_NE(eicr(), 0u);
    board.registers().set(sim::TengigBoard::kEicr, 0);
    cabled.cable().unplug();
    EXPECT_EQ(links() & 0x40000000u, 0u);
    EXPECT_NE(eicr(), 0u);
    board.registers().set(sim::TengigBoard::kEicr, 0);
    cabled.cable().plug(cabled.pair->first, cabled.pair->second);
    EXPECT_NE(links() & 0x40000000u, 0u);
    EXPECT_NE(eicr(), 0u);
    // Taking a set partner away drops the link at once; the wire, still
    // with link, is a partner too and brings it back at the next read.
    board.link().set_partner(false);
    EXPECT_EQ(board.registers().get(sim::TengigBoard::kLinks) & 0x40000000u, 0u);
    EXPECT_NE(links() & 0x40000000u, 0u);
}

} // namespace
