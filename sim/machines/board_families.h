// The board models of both families, one row per model: each generation the
// gigabit and 10-gigabit models offer, the machine kind that builds it, the
// placement call that kind puts its functions on the bus with, and the
// entry fields of its default configuration. The rows come from the
// models' own generation and device tables (the server family's data-path
// generations, the older families' devices, the chipset types, the
// 10-gigabit generations), so a generation added there gets its row here.
//
// A row also says where its generation differs from what every board
// offers (a fibre part has no PHY to manage, a virtual function no NVM of
// its own), so that a check over every row knows what to leave out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// The placement call a row's functions go on the bus with
// (models/gigabit/gigabit_machine.h, models/tengig/tengig_machine.h and
// the other families' machine headers).
enum class BoardPlacement : uint8_t {
    GigabitServer,  // AddGigabitFunction, server-family model
    GigabitOnDie,   // AddGigabitFunction, on-die-NVM model
    GigabitLegacy,  // AddGigabitFunction, older families' model
    GigabitChipset, // AddGigabitFunction, chipset LAN function
    Tengig,         // AddTengigFunction
    Switch,         // AddSwitchFunction (models/switch/switch_machine.h)
    QueuePair,      // AddQueuePairFunction (models/queue_pair/queue_pair_machine.h)
    Fortygig,       // AddFortygigFunction (models/fortygig/fortygig_machine.h)
    Fennic,         // AddFennicFunction (models/hundred_meg/fennic_machine.h)
    Sorvel,         // AddSorvelFunction (models/first_tengig/sorvel_machine.h)
    Newest,         // AddNewestFunction (models/newest/newest_machine.h)
};

// What a generation offers of the parts every board is checked on.
struct BoardOffers {
    bool phy = true;        // a PHY on the management bus
    bool nvm = true;        // software reads its NVM
    bool nvm_writes = true; // software writes its NVM
    bool frame_path = true; // rings, loopback and statistics
    bool interrupts = true; // a cause register with set and mask registers
    bool driverless = true; // opens with the repair programs' flags without the driver
};

struct BoardFamilyRow {
    std::string name; // "gigabit/pavu", "tengig/third", ...
    std::string_view
        family; // "gigabit", "tengig", "switch", "queue-pair", "fortygig", "hundred_meg", "first_tengig" or "newest"
    std::string_view kind;                                    // the machine kind that builds it
    BoardPlacement placement = BoardPlacement::GigabitServer; // the call its functions are placed with
    nlohmann::json configuration;                             // entry fields besides kind, name and bus
    BoardOffers offers;
    std::string differences; // why the row offers less, when it does
    // Registers a check of the table leaves out, with the reason in
    // `differences`: a model fault found and not yet mended.
    std::vector<uint32_t> unmended;
};

// Every row, gigabit first.
std::span<const BoardFamilyRow> board_family_rows();

} // namespace sim
