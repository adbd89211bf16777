#include "board_families.h"

#include <set>
#include <vector>

#include "machine.h"
#include "machine_chipset.h"
#include "machine_dunmarrow.h"
#include "machine_fennic.h"
#include "machine_fortygig.h"
#include "machine_gigabit.h"
#include "machine_gigabit_generations.h"
#include "machine_legacy_gigabit.h"
#include "machine_mellis.h"
#include "machine_newest.h"
#include "machine_sorvel.h"
#include "machine_switch.h"
#include "machine_tengig.h"
#include "models/gigabit/client_board.h"
#include "models/gigabit/legacy_devices.h"
#include "models/tengig/tengig_devices.h"

namespace sim {

using nlohmann::json;

namespace {

const char* generation_name(GigabitBoard::Config::Generation generation) {
    switch (generation) {
    case GigabitBoard::Config::Generation::Yeskarn:
        return "yeskarn";
    case GigabitBoard::Config::Generation::Zelmoran:
        return "zelmoran";
    case GigabitBoard::Config::Generation::Pavu:
        break;
    }
    return "pavu";
}

std::string tengig_row_name(TengigGeneration generation) {
    switch (generation) {
    case TengigGeneration::First:
        return "first";
    case TengigGeneration::Second:
        return "second";
    case TengigGeneration::Third:
        return "third";
    case TengigGeneration::Fourth:
        return "fourth";
    case TengigGeneration::EmbeddedX:
        return "embedded-x";
    case TengigGeneration::EmbeddedA:
        return "embedded-a";
    case TengigGeneration::VirtualFunction:
        return "virtual-function";
    case TengigGeneration::ByDeviceId:
        break;
    }
    return "by-device-id";
}

json device(uint16_t device_id) { return machine_json::hex_text(device_id, 4); }

// A board model's register table and window, its causes in the same window.
template <typename T> BoardModelView table_of(T* board) {
    BoardModelView view;
    view.table = &board->registers();
    view.reset = [board] { board->reset(); };
    view.read = [board](uint32_t offset) { return static_cast<uint32_t>(board->read(offset, 4)); };
    view.write = [board](uint32_t offset, uint32_t value) { board->write(offset, 4, value); };
    view.causes = board;
    return view;
}

// Function 0's model behind each placement's machine board.
BoardModelView gigabit_server_model(Board& board) {
    GigabitBoard* function = static_cast<GigabitServerBoard&>(board).registers.front().get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->ring();
    return view;
}

BoardModelView gigabit_ondie_model(Board& board) {
    GigabitBoard* function = static_cast<OnDieMachineBoard&>(board).parts.board.get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->ring();
    return view;
}

BoardModelView gigabit_legacy_model(Board& board) {
    LegacyGigabitBoard* function = static_cast<LegacyGigabitCard&>(board).registers.front().get();
    BoardModelView view = table_of(function);
    view.dma = &function->data_path().dma();
    view.rings = &function->data_path().ring();
    return view;
}

// A chipset function's causes, DMA port and rings are its frame path's.
BoardModelView gigabit_chipset_model(Board& board) {
    auto& chipset = static_cast<ChipsetMachineBoard&>(board);
    BoardModelView view = table_of(chipset.registers.get());
    if (chipset.frames != nullptr) {
        view.causes = chipset.frames.get();
        view.dma = &chipset.frames->dma();
        view.rings = &chipset.frames->ring();
    }
    return view;
}

BoardModelView tengig_model(Board& board) {
    auto* dunmarrow = dynamic_cast<DunmarrowBoard*>(&board);
    TengigBoard* function = dunmarrow != nullptr ? dunmarrow->registers.front().get()
                                                 : static_cast<TengigGenerationBoard&>(board).registers.front().get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->rings();
    return view;
}

BoardModelView switch_model(Board& board) {
    SwitchBoard* function = static_cast<SwitchMachineBoard&>(board).registers.front().get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->rings();
    return view;
}

// Port 0's direct window; its frames use no ring engine.
BoardModelView queue_pair_model(Board& board) {
    QueuePairBoard* chip = static_cast<MellisBoard&>(board).chip.get();
    BoardModelView view;
    view.table = &chip->registers(0);
    view.reset = [chip] { chip->reset(); };
    view.read = [chip](uint32_t offset) { return static_cast<uint32_t>(chip->read(offset, 4)); };
    view.write = [chip](uint32_t offset, uint32_t value) { chip->write(offset, 4, value); };
    view.causes = chip->window(0).get();
    view.dma = &chip->dma(0);
    return view;
}

BoardModelView fortygig_model(Board& board) {
    FortygigBoard* function = static_cast<FortygigMachineBoard&>(board).registers.front().get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->queues().rings();
    return view;
}

BoardModelView fennic_model(Board& board) {
    FennicBoard* function = static_cast<FennicMachineBoard&>(board).model.get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    return view;
}

BoardModelView sorvel_model(Board& board) {
    SorvelBoard* function = static_cast<SorvelMachineBoard&>(board).model.get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    view.rings = &function->rings();
    return view;
}

BoardModelView newest_model(Board& board) {
    NewestBoard* function = static_cast<NewestMachineBoard&>(board).model.get();
    BoardModelView view = table_of(function);
    view.dma = &function->dma();
    return view;
}

// What a placement's rows share: the family, how a check reaches function
// 0's model, and where the family keeps its causes and counters and which
// loopback its frames take, where they differ from the gigabit family's.
struct PlacementRow {
    BoardPlacement placement;
    std::string_view family;
    BoardModelView (*model)(Board&);
    BoardCauses causes{};
    BoardLoopback loopback = BoardLoopback::Mac;
    BoardGoodFrames good_frames{};
};

constexpr BoardCauses kTengigCauses = {.cause = 0x00800, .raise = 0x00808, .mask_set = 0x00880, .mask_clear = 0x00888};
constexpr BoardCauses kSorvelCauses = {.cause = 0x0080, .raise = 0x0088, .mask_set = 0x0090, .mask_clear = 0x0098};

constexpr PlacementRow kPlacements[] = {
    {BoardPlacement::GigabitServer, "gigabit", gigabit_server_model},
    {BoardPlacement::GigabitOnDie, "gigabit", gigabit_ondie_model},
    {BoardPlacement::GigabitLegacy, "gigabit", gigabit_legacy_model},
    {BoardPlacement::GigabitChipset, "gigabit", gigabit_chipset_model},
    {BoardPlacement::Tengig, "tengig", tengig_model, kTengigCauses},
    // A switch host interface counts per queue: queue 0's registers.
    {BoardPlacement::Switch,
     "switch",
     switch_model,
     {},
     BoardLoopback::Switch,
     {.received = 0x400A, .transmitted = 0x8009}},
    {BoardPlacement::QueuePair, "queue-pair", queue_pair_model},
    // The 40-gigabit counters run on from a base the library keeps: the
    // dump's port counters of good unicast frames, received (word 1) and
    // transmitted (word 7).
    {BoardPlacement::Fortygig,
     "fortygig",
     fortygig_model,
     {},
     BoardLoopback::Mac,
     {.received = 1, .transmitted = 7, .dump_bytes = 816}},
    // The 100-megabit board dumps its counters: the module's 64-bit totals,
    // good frames transmitted first and received tenth.
    {BoardPlacement::Fennic,
     "hundred_meg",
     fennic_model,
     {},
     BoardLoopback::Mac,
     {.received = 9, .transmitted = 0, .dump_bytes = 23 * 8}},
    {BoardPlacement::Sorvel,
     "first_tengig",
     sorvel_model,
     kSorvelCauses,
     BoardLoopback::Mac,
     {.received = 0x2000, .transmitted = 0x2100}},
    {BoardPlacement::Newest, "newest", newest_model},
};

// One function of each board: the contract is the function's, and a machine
// of one function opens cheapest.
std::vector<BoardFamilyRow> build_rows() {
    std::vector<BoardFamilyRow> rows;
    auto add = [&rows](std::string name, std::string_view kind, BoardPlacement placement,
                       json configuration) -> BoardFamilyRow& {
        BoardFamilyRow& row = rows.emplace_back();
        row.name = std::move(name);
        for (const PlacementRow& shared : kPlacements)
            if (shared.placement == placement) {
                row.family = shared.family;
                row.model = shared.model;
                row.causes = shared.causes;
                row.loopback = shared.loopback;
                row.good_frames = shared.good_frames;
            }
        row.kind = kind;
        row.placement = placement;
        row.configuration = std::move(configuration);
        return row;
    };

    // The server family: the Quarrin board's generation, then the first
    // device of each other data-path generation.
    add("gigabit/pavu", "gigabit", BoardPlacement::GigabitServer, {{"functions", 1}});
    std::set<GigabitBoard::Config::Generation> seen;
    for (const GigabitGenerationDevice& row : gigabit_generation_devices())
        if (seen.insert(row.generation).second)
            add(std::string("gigabit/") + generation_name(row.generation), "gigabit", BoardPlacement::GigabitServer,
                {{"functions", 1}, {"device_id", device(row.device_id)}});

    // The on-die-NVM controller, with its flash and without.
    add("gigabit/ondie", "ondie", BoardPlacement::GigabitOnDie, {{"device_id", "1533"}});
    BoardFamilyRow& flashless = add("gigabit/ondie-flashless", "ondie", BoardPlacement::GigabitOnDie,
                                    {{"device_id", "1532"}, {"flash", false}});
    flashless.offers.nvm = false;
    flashless.offers.nvm_writes = false;
    flashless.differences = "the flash-less part answers its NVM words from one-time-programmable records and "
                            "defaults, which the machine's NVM view shows only in part";

    // The older families, one row per device the model knows.
    for (const LegacyDeviceRow& row : kLegacyDevices) {
        BoardFamilyRow& family =
            add(std::string("gigabit/legacy-") + row.name, "legacy-gigabit", BoardPlacement::GigabitLegacy,
                {{"functions", 1}, {"device_id", device(row.device_id)}});
        if (row.phy_id == 0) {
            family.offers.phy = false;
            family.differences = "a fibre or SerDes part has no PHY on the management bus";
        }
    }

    // The chipset LAN functions, the first device of each chip type, with
    // their frame path.
    unsigned last_type = 0;
    for (const ChipsetLanBoard::DeviceTypeRow& row : ChipsetLanBoard::kDeviceTypes) {
        if (row.type == last_type)
            continue;
        last_type = row.type;
        add("gigabit/chipset-" + std::to_string(row.type), "chipset", BoardPlacement::GigabitChipset,
            {{"device_id", device(row.first)}, {"data_path", true}});
    }

    // The 10-gigabit generations: the second is the Dunmarrow board (its
    // generation names no device of its own), then the first device of
    // each generation the table names. The first device of the first, the
    // second and both embedded generations has no PHY on the MDIO bus, as
    // the chip layer finds it: its PHY register calls have nothing to reach.
    const auto no_phy = [](TengigGeneration generation) -> std::string {
        switch (generation) {
        case TengigGeneration::First:
        case TengigGeneration::Second:
            return "a backplane part (KX4/KX): no PHY answers on any MDIO address, so PHY identification "
                   "finds none and the PHY register calls reach nothing";
        case TengigGeneration::EmbeddedX:
            return "a KR backplane part: its internal PHY is set up over the sideband bus, and its PHY "
                   "register slots are the not-implemented pair, with no PHY on MDIO";
        case TengigGeneration::EmbeddedA:
            return "a device of the second embedded variant with no media type of its own: no PHY on MDIO";
        default:
            return {};
        }
    };
    BoardFamilyRow& second = add("tengig/second", "dunmarrow", BoardPlacement::Tengig, {{"functions", 1}});
    second.offers.phy = false;
    second.differences = no_phy(TengigGeneration::Second);
    std::set<TengigGeneration> generations;
    for (const TengigDeviceGeneration& row : TengigDevices()) {
        if (!generations.insert(row.generation).second)
            continue;
        BoardFamilyRow& family = add("tengig/" + tengig_row_name(row.generation), "tengig", BoardPlacement::Tengig,
                                     {{"device_id", device(row.device_id)}});
        if (row.generation == TengigGeneration::First || row.generation == TengigGeneration::EmbeddedX ||
            row.generation == TengigGeneration::EmbeddedA) {
            family.offers.phy = false;
            family.differences = no_phy(row.generation);
        }
        if (row.generation == TengigGeneration::VirtualFunction) {
            family.offers = {.phy = false, .nvm = false, .nvm_writes = false, .frame_path = false, .interrupts = false};
            family.differences = "a virtual function has no NVM, PHY or MAC of its own";
        }
    }

    // The switch host interface: a port function opens with and without
    // its queues, resets, keeps its register table and loops frames in
    // switch loopback, counting them per queue. The switch manager owns the
    // ports and their PHYs; the NVM is the flash's modules and banks, with
    // no word operations (the module leaves the EEPROM word slots empty);
    // its interrupts are MSI-X messages each vector raises, with no cause
    // register (the module's interrupt operation is empty too).
    BoardFamilyRow& switch_pf = add("switch/pf", "switch", BoardPlacement::Switch, json::object());
    switch_pf.reset_bit = {.offset = 0x20C3 * 4, .bit = 0x20000000}; // the DMA control's PF reset
    switch_pf.offers = {.phy = false, .nvm = false, .nvm_writes = false, .frame_path = true, .interrupts = false};
    switch_pf.differences =
        "a switch host interface has no PHY of its own (the switch manager owns the ports), no NVM words (its "
        "NVM is flash modules and banks: the library's EEPROM word operations answer Not Implemented) and no "
        "interrupt cause register (its interrupts are per-vector MSI-X messages)";

    // The queue-pair board of the other vendor: one port's function. Its
    // reset (opened with the data path) builds the control queue and the
    // NIC queue pair through the firmware stand-in.
    BoardFamilyRow& queue_pair = add("queue-pair/mellis", "mellis", BoardPlacement::QueuePair, {{"functions", 1}});
    queue_pair.reset_bit.bit = 0; // the MAC reset is a pulse the library writes and clears itself
    queue_pair.offers = {.phy = true, .nvm = true, .nvm_writes = true, .frame_path = false, .interrupts = false};
    queue_pair.differences =
        "it loops frames in its PHY or on the wire but refuses MAC loopback (its PHY and external loopback run in "
        "tests/module4/), and it has no interrupt cause registers; its table has no checksum-validation slot, and "
        "its software-section checksum is checked by the module's own verify";

    // The 40-gigabit physical function. Its frame path runs only when the
    // library takes it from the network driver (init flag 0x10000000): on
    // the tools queue the library reads no switch configuration and has no
    // VSI to loop in. Its first vector's causes are raised by the vector's
    // software trigger in its dynamic control, beside one plain enable
    // register; its PHYs answer on MDIO only where a board carries an
    // outside one (the 0x1572 and 0x37D0 parts have none). Without the driver every admin
    // command, the NVM's ownership among them, goes through the operating
    // system's network driver.
    BoardFamilyRow& fortygig = add("fortygig/pf", "fortygig", BoardPlacement::Fortygig, json{{"functions", 1}});
    fortygig.offers.phy = false;
    fortygig.offers.driverless_nvm = false;
    fortygig.reset_bit = {.offset = 0x92400, .bit = 0x1}; // the function's software reset
    fortygig.open_flags = 0xF0000000;
    fortygig.causes = {.cause = 0x38780,
                       .raise = 0x38480,
                       .raise_value = 0x5, // enable and software trigger
                       .raised = 0x80000001,
                       .mask_set = 0,
                       .mask_clear = 0,
                       .enable = 0x38400};
    fortygig.differences =
        "the 40-gigabit parts here have no PHY on MDIO (their PHYs are the firmware's; the outside PHYs of the "
        "copper and 25-gigabit parts are placed by their own tests, in tests/fortygig/fortygig_phy/), and without the "
        "driver the library reaches the NVM, as "
        "every admin command, only through the operating system's network driver, which the machine does not load "
        "(that road runs in tests/fortygig/fortygig_nvm/base_driver_test.cpp)";

    // The chipset-integrated 40-gigabit MAC (MAC type 0x50003): the same
    // function over the sideband registers and the SPI flash controller.
    BoardFamilyRow integrated = fortygig;
    integrated.name = "fortygig/chipset";
    integrated.configuration = {{"functions", 1}, {"device_id", "37D0"}};
    rows.push_back(std::move(integrated));

    // The 100-megabit board: its interrupt bits clear by a written 1 in the
    // status byte beside one mask-all bit, with no cause-set or mask
    // set/clear registers.
    BoardFamilyRow& fennic = add("hundred_meg/fennic", "fennic", BoardPlacement::Fennic, json::object());
    fennic.reset_bit.bit = 0; // its reset is a command written to the port register
    fennic.offers.interrupts = false;
    fennic.differences = "the interrupt bits are write-1-to-clear bits of the status word beside a mask-all bit: no "
                         "cause register that a read clears, no cause-set or mask set and clear registers";

    // The first 10-gigabit board, its optics module's PHY on MDIO.
    add("first_tengig/sorvel", "sorvel", BoardPlacement::Sorvel, json::object());

    // The newest family's FPGA board: its shadow RAM through the firmware.
    // The family's module offers no PHY register, transmit and receive or
    // interrupt operations (its table holds the base, admin-queue,
    // shadow-RAM and flash slots), so the model has none of them; its admin
    // queue's rings are DMA memory, and the opening starts the queue.
    BoardFamilyRow& newest = add("newest/fpga", "newest", BoardPlacement::Newest, json::object());
    newest.reset_bit.bit = 0; // the module's adapter reset has nothing to do
    newest.offers = {
        .phy = false, .nvm = true, .nvm_writes = true, .frame_path = false, .interrupts = false, .driverless = false};
    newest.differences =
        "the newest family's module has no PHY register, transmit and receive or interrupt operations, so no PHY, "
        "frame path or cause registers are modelled; it reaches its shadow RAM through the firmware's admin queue "
        "alone, whose rings are DMA memory: without the driver the queue cannot start and the opening fails";
    return rows;
}

} // namespace

nlohmann::json BoardFamilyRow::entry() const {
    nlohmann::json board = configuration;
    board["kind"] = std::string(kind);
    board["name"] = "board";
    board["bus"] = 2;
    board["device"] = 0;
    return board;
}

std::span<const BoardFamilyRow> board_family_rows() {
    static const std::vector<BoardFamilyRow> rows = build_rows();
    return rows;
}

} // namespace sim
