// The board kinds a machine description may name. A new kind is a builder
// in a file of its own (see machine.h) and one row here.
#include "machine_chipset.h"
#include "machine_dunmarrow.h"
#include "machine_fortygig.h"
#include "machine_gigabit.h"
#include "machine_legacy_gigabit.h"
#include "machine_switch.h"
#include "machine_mellis.h"
#include "machine_tengig.h"

namespace sim {

namespace {

const BoardKind kBoardKinds[] = {
    {"quarrin", build_quarrin_board, "four-port gigabit OEM board 8086:1521 103C:17D1"},
    {"gigabit", build_gigabit_board, "gigabit server board 8086:1521 of another identity"},
    {"dunmarrow", build_dunmarrow_board, "dual-port 10-gigabit OEM board 8086:10F8 103C:18D0"},
    {"legacy-gigabit", build_legacy_gigabit_board, "older gigabit board (PCI, PCI-X, early PCI Express), by device id"},
    {"chipset", build_chipset_board, "chipset-integrated gigabit LAN function, NVM in the platform flash"},
    {"ondie", build_ondie_board, "gigabit controller with on-die NVM, with or without flash"},
    {"tengig", build_tengig_board, "10-gigabit board of the generation its device id names"},
    {"switch", build_switch_board, "switch host interface: 1 to 4 port functions 8086:15A4, optionally a VF 15A5"},
    {"mellis", build_mellis_board, "queue-pair 10-gigabit board 1678:0100 or 1678:0110, two ports on one chip"},
    {"fortygig", build_fortygig_board, "40-gigabit board 8086:1572 of one to four functions, by device id"},
};

} // namespace

std::span<const BoardKind> board_kinds() { return kBoardKinds; }

} // namespace sim
