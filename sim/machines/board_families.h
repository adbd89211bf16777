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
// its own), so that a check over every row knows what to leave out, and
// where its family keeps what a check looks at: function 0's model behind
// the machine's board, the interrupt cause registers, the loopback its
// frames take and the counters of its good frames.
#pragma once

#include <cstdint>
#include <functional>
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
    bool phy = true;            // a PHY on the management bus
    bool nvm = true;            // software reads its NVM
    bool nvm_writes = true;     // software writes its NVM
    bool frame_path = true;     // rings, loopback and statistics
    bool interrupts = true;     // a cause register a read clears, a way to raise a cause, a mask
    bool driverless = true;     // opens with the repair programs' flags without the driver
    bool driverless_nvm = true; // and reads and writes its NVM there
};

class Board;
class DmaPort;
class MmioDevice;
class ModelRegisterFile;
class RingEngine;

// Function 0's model as a check reaches it: its register table and reset,
// its register window, the window holding its interrupt causes, its DMA
// port and rings (a chipset function's frame path holds those; a board that
// runs no ring engine has none).
struct BoardModelView {
    ModelRegisterFile* table = nullptr;
    std::function<void()> reset;
    std::function<uint32_t(uint32_t)> read;
    std::function<void(uint32_t, uint32_t)> write;
    MmioDevice* causes = nullptr;
    DmaPort* dma = nullptr;
    RingEngine* rings = nullptr;
};

// Where a model keeps its interrupt causes. The cause register latches a
// cause and a read clears it; a write of `raise_value` to `raise` latches
// the `raised` bits (a cause-set register, or a vector's software trigger).
// The mask is a set and a clear register, the set register reading the
// mask; a family with one plain enable register instead names it in
// `enable` and has no set or clear register (both 0). The defaults are the
// gigabit family's.
struct BoardCauses {
    uint32_t cause = 0x00C0;
    uint32_t raise = 0x00C8;
    uint32_t raise_value = 0x1;
    uint32_t raised = 0x1;
    uint32_t mask_set = 0x00D0, mask_clear = 0x00D8;
    uint32_t enable = 0;
};

// The loopback a row's frames take (the link settings' loopback numbers).
enum class BoardLoopback : uint8_t {
    Mac = 1,    // MAC loopback
    Switch = 6, // the switch host interface's own
};

// Where a row's model counts the good frames it received and transmitted
// since the last statistics clear: two registers, or two 64-bit words of
// the statistics dump the family's library hands out (`dump_bytes` long),
// for a family whose counters the library keeps against a base. The
// defaults are the gigabit family's registers.
struct BoardGoodFrames {
    uint32_t received = 0x4074, transmitted = 0x4080; // register offsets, or dump words
    uint32_t dump_bytes = 0;                          // 0: registers
};

// The bit of the reset the library's adapter reset runs, which the model
// clears once the reset is done (bit 0: the reset leaves no bit to read).
struct BoardResetBit {
    uint32_t offset = 0;       // CTRL
    uint32_t bit = 0x04000000; // its device reset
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
    // Function 0's model behind the board the kind builds.
    BoardModelView (*model)(Board&) = nullptr;
    BoardCauses causes;
    BoardLoopback loopback = BoardLoopback::Mac;
    BoardGoodFrames good_frames;
    BoardResetBit reset_bit;
    // The open flags of the driver road: transmit and receive, NVM and
    // flash access, and what else the family needs for its frame path.
    uint32_t open_flags = 0xE0000000;
    // Registers a check of the table leaves out, with the reason in
    // `differences`: a model fault found and not yet mended.
    std::vector<uint32_t> unmended;

    // The machine-file entry of the row's board: its configuration with its
    // kind, the name "board", bus 2 and device 0.
    nlohmann::json entry() const;
};

// Every row, gigabit first.
std::span<const BoardFamilyRow> board_family_rows();

} // namespace sim
