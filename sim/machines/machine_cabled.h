// Boards whose functions 0 and 1 are joined by a cable, for the tests that
// run traffic between two adapters of one machine: a Quarrin board (kind
// "quarrin") or a Dunmarrow Flat board (kind "dunmarrow"), each with two
// functions. The cable's end A is function 0's port, end B function 1's;
// its faults, hooks and frame logs are the test's to use.
#pragma once

#include <memory>
#include <string>

#include "machine.h"
#include "models/wire/wire_cable.h"

namespace sim {

struct CabledBoard {
    Board* board = nullptr; // owned by the machine
    std::unique_ptr<CabledPair> pair;
    Cable& cable() { return pair->cable; }
};

// The wire port of a function of a board that has one (nullptr otherwise).
WirePort* function_port(Board& board, size_t function);

// Adds the board of `entry` to the machine and cables its functions 0 and
// 1; the cable runs on the machine's host clock. An entry without a
// function count gets two. On failure the answer holds no pair and
// `error` says why (a board that was added stays on the machine).
CabledBoard add_cabled_board(Machine& machine, nlohmann::json entry, std::string& error);

// A Dunmarrow Flat board on `bus` with its two functions cabled.
CabledBoard add_cabled_dunmarrow(Machine& machine, uint8_t bus, std::string& error);
// A two-function Quarrin board on `bus` with its functions cabled.
CabledBoard add_cabled_quarrin(Machine& machine, uint8_t bus, std::string& error);

} // namespace sim
