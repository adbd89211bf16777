/*
 * Adds a board to a machine and joins the wire ports of two of its functions. The two named
 * helpers only assemble an entry and pass it to add_cabled_board, which has the machine build the
 * board, looks up both ports through function_port and creates the pair last, once both are known
 * to exist.
 */
#include "machine_cabled.h"

#include "machine_dunmarrow.h"
#include "machine_gigabit.h"
#include "machine_tengig.h"

namespace sim {

// Tries each board class that keeps register models; an index past the end of registers gives
// nullptr, as does a board of another class.
WirePort* function_port(Board& board, size_t function) {
    if (auto* dunmarrow = dynamic_cast<DunmarrowBoard*>(&board))
        return function < dunmarrow->registers.size() ? &dunmarrow->registers[function]->wire() : nullptr;
    if (auto* tengig = dynamic_cast<TengigGenerationBoard*>(&board))
        return function < tengig->registers.size() ? &tengig->registers[function]->wire() : nullptr;
    if (auto* quarrin = dynamic_cast<GigabitServerBoard*>(&board))
        return function < quarrin->registers.size() ? &quarrin->registers[function]->wire() : nullptr;
    return nullptr;
}

CabledBoard add_cabled_board(Machine& machine, nlohmann::json entry, std::string& error) {
    CabledBoard cabled;
    if (!entry.is_object()) {
        error = "a board entry must be an object";
        return cabled;
    }
    // The entry was taken by value, so filling in the count leaves the caller's JSON as it was.
    if (!entry.contains("functions"))
        entry["functions"] = 2;
    cabled.board = machine.add_board(entry, error);
    if (cabled.board == nullptr)
        return cabled;
    WirePort* first = function_port(*cabled.board, 0);
    WirePort* second = function_port(*cabled.board, 1);
    // A board with a single function ends here, since index 1 is then past its registers.
    if (first == nullptr || second == nullptr) {
        error = "the board has no two ports to cable";
        return cabled;
    }
    cabled.pair = std::make_unique<CabledPair>(*first, *second, &machine.host());
    return cabled;
}

CabledBoard add_cabled_dunmarrow(Machine& machine, uint8_t bus, std::string& error) {
    return add_cabled_board(machine, {{"kind", "dunmarrow"}, {"name", "dunmarrow"}, {"bus", bus}}, error);
}

CabledBoard add_cabled_quarrin(Machine& machine, uint8_t bus, std::string& error) {
    return add_cabled_board(machine, {{"kind", "quarrin"}, {"name", "quarrin"}, {"bus", bus}}, error);
}

} // namespace sim
