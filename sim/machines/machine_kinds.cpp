// The board kinds a machine description may name. A new kind is a builder
// in a file of its own (see machine.h) and one row here.
#include "machine_chipset.h"
#include "machine_dunmarrow.h"
#include "machine_fennic.h"
#include "machine_fortygig.h"
#include "machine_gigabit.h"
#include "machine_legacy_gigabit.h"
#include "machine_switch.h"
#include "machine_mellis.h"
#include "machine_newest.h"
#include "machine_sorvel.h"
#include "machine_tengig.h"

namespace sim {

namespace {

// Each kind's own entry fields (machine.h lists those every kind has); a
// field a builder reads is listed here too, or the entries naming it are
// refused.
constexpr std::string_view kServerFields[] = {"vpd",          "vpd_pointer", "flash", "flash_size",
                                              "flash_config", "wire",        "sriov", "circuit_breaker"};
constexpr std::string_view kDunmarrowFields[] = {"vpd"};
constexpr std::string_view kTengigFields[] = {"flash", "flash_units", "protected", "firmware_valid"};
constexpr std::string_view kLegacyFields[] = {"nvm_flash",          "flash", "flash_size", "flash_id",
                                              "unidentified_flash", "wire"};
constexpr std::string_view kChipsetFields[] = {"phy", "valid_bank", "data_path", "circuit_breaker"};
constexpr std::string_view kOnDieFields[] = {"flash", "protected", "firmware_valid"};
constexpr std::string_view kSwitchFields[] = {"vf", "bar4", "fpga", "flash", "vf_index"};
constexpr std::string_view kMellisFields[] = {"phy", "wire"};
constexpr std::string_view kFennicFields[] = {"nvm_words", "flash", "flash_size", "phy_id", "wire"};
constexpr std::string_view kSorvelFields[] = {"pci_x", "flash", "flash_size", "link"};
constexpr std::string_view kNewestFields[] = {"debug_mode", "blank", "flash_exposed", "flash_size"};
constexpr std::string_view kFortygigFields[] = {"blank_nvm", "wire"};

const BoardKind kBoardKinds[] = {
    {"quarrin", build_quarrin_board, "four-port gigabit OEM board 8086:1521 103C:17D1", kServerFields},
    {"gigabit", build_gigabit_board, "gigabit server board 8086:1521 of another identity", kServerFields},
    {"dunmarrow", build_dunmarrow_board, "dual-port 10-gigabit OEM board 8086:10F8 103C:18D0", kDunmarrowFields},
    {"legacy-gigabit", build_legacy_gigabit_board, "older gigabit board (PCI, PCI-X, early PCI Express), by device id",
     kLegacyFields},
    {"chipset", build_chipset_board, "chipset-integrated gigabit LAN function, NVM in the platform flash",
     kChipsetFields},
    {"ondie", build_ondie_board, "gigabit controller with on-die NVM, with or without flash", kOnDieFields},
    {"tengig", build_tengig_board, "10-gigabit board of the generation its device id names", kTengigFields},
    {"switch", build_switch_board, "switch host interface: 1 to 4 port functions 8086:15A4, optionally a VF 15A5",
     kSwitchFields},
    {"mellis", build_mellis_board, "queue-pair 10-gigabit board 1678:0100 or 1678:0110, two ports on one chip",
     kMellisFields},
    {"fennic", build_fennic_board,
     "100-megabit board 8086:1229 (or another of the family), Microwire NVM and parallel flash", kFennicFields},
    {"sorvel", build_sorvel_board, "first 10-gigabit board 8086:1048 (109E, 1A48, 1B48), 64-word NVM, parallel flash",
     kSorvelFields},
    {"fortygig", build_fortygig_board, "40-gigabit board 8086:1572 of one to four functions, by device id",
     kFortygigFields},
    {"newest", build_newest_board, "newest-family FPGA board 8086:F0A5, admin queue, SPI flash controller, 2 MB flash",
     kNewestFields},
};

} // namespace

std::span<const BoardKind> board_kinds() { return kBoardKinds; }

} // namespace sim
