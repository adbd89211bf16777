// The board kinds a machine description may name. A new kind is a builder
// in a file of its own (see machine.h), one row here and its table of
// typed fields (machine_fields.h).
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

// Each kind's entry fields, one typed row each (machine_fields.h), in the
// order the README lists them; the place every board has and the NVM and
// flash fault fields are the machine's (machine.cpp).
constexpr std::string_view kPlacedMac = "00:1B:21:<bus>:<device x 8>:00";
// Shared by the server and Dunmarrow tables. The other tables with such a row write their own
// text, because theirs also states a word count or which part of the NVM is meant.
constexpr std::string_view kHexWords = "the whole NVM: an array of texts of hexadecimal words";
// Default text for a words row whose image comes from the entry's other fields. It says "above",
// so the row has to stay below the fields that shape the image, such as the MAC and the subsystem.
// Moved to the top of a table, the text would no longer be true.
constexpr std::string_view kBuilt = "built from the fields above";
// For kinds whose ports are all unplugged or all looped back. The server boards can't use this
// list, since their wire may also name another board's function or be an array with one text per
// function.
constexpr std::string_view kWires[] = {"unplugged", "loopback"};

// The accepted names, without quotes. The row below repeats them in its help text and gives its
// default with JSON quotes, so a new or renamed state has to be changed in both places.
constexpr std::string_view kQuarrinVpds[] = {"healthy", "undecodable", "sn-marker", "blank"};
// Used by both the "quarrin" and the "gigabit" kind. Their subsystem defaults differ, so that row
// leaves the default value empty and puts both ids in its default text. The placed MAC ends in 00
// to leave room for the function number: on bus 3, device 2 the text gives 00:1B:21:03:10:00, and
// function 3 answers to 00:1B:21:03:10:03. In the sriov row the aperture grows with the count, so
// total_vfs 8 means 8 x 48 KB = 384 KB behind BAR 1.
constexpr EntryField kServerFields[] = {
    number_field("functions", 1, 4, "4", "1 to 4"),
    hex_field("device_id", 4, "", "PCI device id", "\"1521\""),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"103C:17D1\" / \"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("function 0's MAC address; function n answers to it plus n", kPlacedMac),
    name_field("vpd", kQuarrinVpds, "\"healthy\"",
               "\"healthy\", \"undecodable\" (the first damage), \"sn-marker\" (the second), \"blank\""),
    hex_field("vpd_pointer", 4, "\"0400\"", "NVM word 0x2F; \"0000\" and \"FFFF\" hold no VPD"),
    flag_field("flash", true, "a serial flash on the flash-access lines"),
    power_of_two_field("flash_size", 0x10000, 0x1000000, "131072", "the flash chip's bytes, a power of two"),
    hex_field("flash_config", 4, "\"0100\"", "register 0x5BFC, the configured flash"),
    words_field(kHexWords, kBuilt),
    other_field("wire", "unplugged, loopback or <board>/<function> of a gigabit board listed earlier", "\"unplugged\"",
                "what the ports are plugged into: \"unplugged\" or \"loopback\" (every function), "
                "\"<board>/<function>\" (function 0 tied to a function of a board listed earlier, or of this one), "
                "or an array of these texts, one per function"),
    other_field("sriov", "{\"total_vfs\": 1 to 8}", "",
                "`{\"total_vfs\": n}` (1 to 8): function 0 is an SR-IOV physical function (use with device "
                "\"10C9\"): 32-bit BAR 0, a BAR 1 aperture of n x 48 KB, the SR-IOV capability at 0x160 whose VF "
                "enable puts the VFs (8086:10CA) on the bus and their 16 KB register windows in memory, the PF/VF "
                "mailbox and the PF and VF stand-ins (`sim/models/gigabit/gigabit_sriov.h`); the NVM configures a "
                "512 KB flash",
                "none"),
    flag_field("circuit_breaker", false,
               "a circuit breaker on the frame path, its registers at 0xA000 (capability 0x5B84 bit 3 set)"),
};

// Kept apart from the Quarrin list because the damage differs: here it is the byte order within
// each VPD word, so a word 0x1234 reads as 0x3412. The third name adds a bad keyword to that
// exchange, so putting the bytes back in order is not enough to decode it.
constexpr std::string_view kDunmarrowVpds[] = {"normal", "swapped", "swapped-undecodable", "blank"};
// The chip has two ports at most, so the functions range ends at 2 and the MAC offset is only ever
// 0 or 1. There are no flash or wire rows for this kind.
constexpr EntryField kDunmarrowFields[] = {
    number_field("functions", 1, 2, "2", "1 or 2"),
    hex_field("device_id", 4, "", "PCI device id", "\"10F8\""),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"103C:18D0\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("function 0's MAC address; function 1 answers to it plus 1", kPlacedMac),
    name_field("vpd", kDunmarrowVpds, "\"normal\"",
               "\"normal\", \"swapped\" (the two bytes of every VPD word exchanged), \"swapped-undecodable\" "
               "(exchanged, with a keyword no section accepts), \"blank\" (all zero)"),
    words_field(kHexWords, kBuilt),
};

// The device id has no default because the number of ports depends on it; the functions range of 1
// to 2 is only the outer limit. The second port's address flips the last bit rather than adding
// one: a base ending in 01 gives 00, not 02. A parallel flash needs 32 KiB because its command
// address 0x5555 is 21845, past the end of a 16 KiB part (16384) but inside 32768. The size row
// itself starts at 8192, so it admits smaller chips for other parts.
constexpr EntryField kLegacyFields[] = {
    hex_field("device_id", 4, "", "PCI device id, one of the devices above", "required"),
    number_field("functions", 1, 2, "", "1 up to the device's ports", "its ports"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("function 0's MAC address (the NVM's words 0-2; a second port answers with the last bit flipped)",
              kPlacedMac),
    flag_field("nvm_flash", false,
               "vantrel and wolsenn types: the NVM held in the on-board serial flash (2048 words, committed by the "
               "checksum update)"),
    flag_field("flash", true, "a flash is fitted"),
    power_of_two_field("flash_size", 0x2000, 0x800000, "131072", "the flash chip's bytes, a power of two from 8192"),
    hex_field("flash_id", 4, "",
              "a parallel flash's id \"VVDD\" (manufacturer, device), which decides how the library sizes and "
              "programs it; the page parts 1F35, 1FBA, 1FDC and BF3D load pages of 128, 256, 64 and 128 bytes",
              "\"BFD5\", a byte-programmed 128 KiB part; a parallel part needs at least 32 KiB for its 0x5555 "
              "command address"),
    hex_field("unidentified_flash", 2, "",
              "the serial flash answers no identification command; the text is its sector-erase opcode (\"20\", "
              "\"D7\", \"DB\")",
              "a Winbond part"),
    words_field("the whole NVM: an array of texts of hexadecimal words (the part's size; 2048 with `nvm_flash`)",
                kBuilt),
    name_field("wire", kWires, "\"unplugged\"",
               "every port's wire: \"unplugged\" (no link; a frame leaves only by a MAC or transceiver loopback) or "
               "\"loopback\" (a plug: STATUS, the PHY and the SerDes link words show link, and every frame sent comes "
               "back)"),
};

// The row that uses this list has no fixed default: without a name the PHY follows the chipset
// generation, and a name given here overrides that choice.
constexpr std::string_view kChipsetPhys[] = {"hestrel3", "jorvin",  "kovrant", "bentrovy",
                                             "abrosk",   "culvesh", "lustrom"};
// The functions row admits only 1, so an entry may state the count but not change it. The MAC text
// is written out instead of using kPlacedMac because the device number may be absent here and then
// counts as 0. The words row covers only the bank that valid_bank selects, 2048 words or 4096
// bytes. The circuit breaker sits on the frame path, so its flag means something only together
// with data_path.
constexpr EntryField kChipsetFields[] = {
    hex_field("device_id", 4, "",
              "PCI device id of a chipset LAN function (\"1049\", \"10BD\", \"10DE\", \"10EA\", \"1502\", \"153A\", "
              "\"156F\", ...)",
              "\"10EA\""),
    number_field("functions", 1, 1, "1", "the one LAN function"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "0"),
    mac_field("the MAC address in the NVM", "00:1B:21:<bus>:<device x 8>:00 (device as given, else 0)"),
    name_field("phy", kChipsetPhys, "",
               "the PHY: \"hestrel3\", \"jorvin\", \"kovrant\", \"bentrovy\", \"abrosk\", \"culvesh\", \"lustrom\"",
               "the generation's own"),
    number_field("valid_bank", 0, 1, "0", "the flash bank marked valid, 0 or 1"),
    words_field("the valid bank's 2048 words: an array of texts of hexadecimal words", kBuilt),
    flag_field("data_path", false,
               "a frame path behind the function (rings, statistics, MAC and PHY loopback; "
               "`sim/models/gigabit/chipset_data_path.h`), bus mastering on at start"),
    flag_field("circuit_breaker", false,
               "with `data_path`: a circuit breaker on the frame path, its registers behind the function's indirect "
               "window"),
};

// The flash default depends on the device id, which a plain flag row with one fixed value can't
// express: "1532" has no flash unless told otherwise, the other ids have one. The same choice
// decides where the MAC is stored, in the shadow RAM's image or in the records of the on-die NVM.
constexpr EntryField kOnDieFields[] = {
    hex_field("device_id", 4, "", "PCI device id (\"1533\", \"1531\", \"1532\")", "\"1533\""),
    number_field("functions", 1, 1, "1", "the one function"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "3"),
    mac_field("the MAC address in the NVM (without flash: in the on-die NVM's records)", kPlacedMac),
    flag_field_by("flash", "true, false for \"1532\"", "a flash of 2 MB holding the shadow RAM's image"),
    flag_field("protected", false, "the flash in protected mode"),
    flag_field("firmware_valid", true, "the firmware reports a valid image (false: a blank flash)"),
    words_field("the shadow RAM: 2048 texts of hexadecimal words", kBuilt),
};

// The device id is required because it selects the generation, and with it the NVM size, the
// checksum and the flash layout. The last three rows apply only when flash is true, which is not
// the default. The flash_units examples put the chip at 32 KiB per unit: 4 units make 128 KiB and
// 2 make 64 KiB.
constexpr EntryField kTengigFields[] = {
    hex_field("device_id", 4, "", "PCI device id", "required"),
    number_field("functions", 1, 2, "1", "1 or 2, over one NVM (and one flash)"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("function 0's MAC address; function 1 answers to it plus 1", kPlacedMac),
    words_field("the whole NVM (2048 words on the third generation, 8192 on the fourth)",
                "a factory image with the generation's checksum"),
    flag_field("flash", false,
               "third and fourth generation: a whole flash chip behind FLA, laid out as an update carries it (the "
               "third generation's 2 MiB layout, the fourth's modules), reached through the window in BAR0, the "
               "serial lines and the firmware's flash commands"),
    number_field("flash_units", 1, 64, "4",
                 "fourth generation with `flash`: the modules' size in 4 KB units (NVM word 65; 4 is a 128 KiB chip, "
                 "2 a 64 KiB one)"),
    flag_field("protected", false,
               "fourth generation with `flash`: the flash is protected (FLA bit 6), reached only through the "
               "firmware"),
    flag_field("firmware_valid", true,
               "with `flash`: false leaves the firmware invalid (FWSM bit 15 clear); a fourth-generation board's "
               "flash is then blank to the library"),
};

// The two dataflash names differ in page size, which changes where an offset falls: byte 512
// starts the second page with 512-byte pages but still lies in the first with 528. The longer page
// lasts only until a power cycle.
constexpr std::string_view kSwitchFlashes[] = {"winbond", "numonyx", "dataflash", "dataflash-528"};
// The functions row counts port functions only; vf adds one more after them, so a board can show
// five. The VF's address is the base plus 0x80, well clear of the port functions' offsets 0 to 3.
// The bar4 range starts at -1 so that "no function has the permission" can be written as a number;
// 0 already means the first function.
constexpr EntryField kSwitchFields[] = {
    number_field("functions", 1, 4, "1", "port functions, 1 to 4"),
    flag_field("vf", false, "a virtual function after them"),
    hex_field("device_id", 4, "", "the PFs' device id: \"15A4\", \"15D0\", \"15D5\"", "\"15A4\""),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("function 0's MAC address (registers 0x28/0x29); function n answers to it plus n, the VF to it plus "
              "0x80",
              kPlacedMac),
    number_field("vf_index", 0, 63, "0",
                 "the VF's index at the first PF (0-63): its mailbox is the PF's mailbox for that VF"),
    number_field("bar4", -1, 3, "0", "the port function with BAR4 permission (register 0 bit 2); -1: none"),
    flag_field("fpga", false, "the chip is an FPGA model (register 0x1886A reads 1)"),
    name_field("flash", kSwitchFlashes, "\"winbond\"",
               "the SPI flash part: \"winbond\" (1 MB, EF 30 14), \"numonyx\" (4 MB, 20 BA 16), \"dataflash\" (4 MB, "
               "1F 27 01, 512-byte pages) or \"dataflash-528\" (528-byte pages until power-cycled)"),
};

// The default MAC is a fixed address, not one derived from bus and device, so two boards of this
// kind left at the default share it. With a base ending in 00, the second port answers to 01. The
// phy row sets one kind for both ports; 1 means there is no PHY at all.
constexpr EntryField kMellisFields[] = {
    hex_field("device_id", 4, "", "\"0100\" or \"0110\"", "\"0100\""),
    number_field("functions", 1, 2, "2", "1 or 2"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("the NVM's base address; port n answers to it plus n", "00:0C:4E:10:20:00"),
    number_field("phy", 1, 9, "4",
                 "both ports' PHY kind: 1 CX4 (no PHY), 2 and 5 the 1-gigabit PHY, the others the 10-gigabit PHY "
                 "with firmware"),
    name_field("wire", kWires, "\"unplugged\"", "\"unplugged\" or \"loopback\" (a plug on each port)"),
    words_field("the whole NVM (1024 words)", "an image with a valid section chain and checksum"),
};

// A list rather than a range, because only these two sizes are accepted; a range from 64 to 256
// would also let 100 through. The sizes need six and eight address bits.
constexpr std::string_view kFennicNvmWords[] = {"64", "256"};
// The length of the words row follows nvm_words, so a full image of 256 words needs nvm_words set
// to 256 as well; the default is 64. The phy_id row takes eight digits, a 32-bit value, where the
// device id takes four.
constexpr EntryField kFennicFields[] = {
    hex_field("device_id", 4, "", "PCI device id, one of the family's", "\"1229\""),
    number_field("functions", 1, 1, "1", "the one function"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "8"),
    mac_field("the NVM's station address (words 0-2)", kPlacedMac),
    numbers_field("nvm_words", kFennicNvmWords, "64", "64 or 256"),
    flag_field("flash", true, "a flash is fitted"),
    power_of_two_field("flash_size", 0x2000, 0x1000000, "131072",
                       "the flash chip's bytes, a power of two from 8192 to 16777216"),
    hex_field("phy_id", 8, "\"00154061\"", "the PHY's identifier, eight hexadecimal digits"),
    name_field("wire", kWires, "\"unplugged\"", "\"unplugged\" or \"loopback\" (a plug: link up, every frame back)"),
    words_field("the whole NVM (`nvm_words` words)", "an image with the station address and checksum"),
};

// Link is a plain flag here, as this kind has no loopback plug to choose. The default image
// contains a flash size code and a checksum over a fixed 64 words, so it depends on flash_size as
// well as on the ids and the MAC.
constexpr EntryField kSorvelFields[] = {
    hex_field("device_id", 4, "", "\"1048\", \"109E\", \"1A48\" or \"1B48\"", "\"1048\""),
    number_field("functions", 1, 1, "1", "the one function"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("the NVM's station address (words 0-2)", kPlacedMac),
    flag_field("pci_x", true, "the function sits on a PCI-X bus (else conventional PCI)"),
    flag_field("flash", true, "a flash is fitted"),
    power_of_two_field("flash_size", 0x2000, 0x1000000, "131072",
                       "the flash chip's bytes, a power of two from 8192 to 16777216"),
    flag_field("link", false, "the wire gives link"),
    words_field("the whole NVM (64 words)", "an image with signature, ids, flash size code and checksum"),
};

// The words row covers 32768 words, 64 KiB. With blank_nvm the firmware stays silent and the flash
// is programmed directly; the shadow RAM then lies in the first bank of a 2 MB flash behind BAR0.
constexpr EntryField kFortygigFields[] = {
    hex_field("device_id", 4, "", "PCI device id (\"37D0\" and the other chipset-integrated ids give MAC type 0x50003)",
              "\"1572\""),
    number_field("functions", 1, 4, "4", "1 to 4"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "2"),
    mac_field("function 0's MAC address (the firmware's); function n answers to it plus n", kPlacedMac),
    words_field("the whole shadow RAM (32768 words)",
                "the NVM builder's image (each function's LAN, BMC, SAN and port addresses from `mac`)"),
    flag_field("blank_nvm", false,
               "true: a blank NVM (firmware silent, flash programmed directly) over a 2 MB flash exposed behind "
               "BAR0, whose first bank holds the shadow RAM"),
    name_field("wire", kWires, "\"unplugged\"",
               "\"unplugged\" (no link) or \"loopback\" (a plug in each function's port: link up, every frame back)"),
};

// The default MAC can't be the placed one. The top two bits of its first byte must read 01 for the
// shadow RAM bank to count as valid: 0x52 is 0101 0010 and passes, while the 00 that starts
// kPlacedMac would make the bank invalid. A MAC given in an entry needs a first byte from 40 to 7F
// for the same reason.
constexpr EntryField kNewestFields[] = {
    hex_field("device_id", 4, "", "PCI device id (\"F0A6\", the family's virtual function, is not opened)", "\"F0A5\""),
    number_field("functions", 1, 1, "1", "the one function"),
    pair_field("subsystem", "", "\"VVVV:DDDD\"", "\"8086:0001\""),
    number_field("revision", 0, 255, "", "PCI revision", "1"),
    mac_field("the shadow RAM's words 0-2 (bits 7-6 of the first byte stay 01, or the bank reads invalid)",
              "52:54:00:F0:A5:00"),
    flag_field("debug_mode", false, "register 0x73254 bit 0: the flash is driven directly (unprotected mode)"),
    flag_field("blank", false, "the NVM is blank (register 0xB6108 bit 6 clear)"),
    flag_field("flash_exposed", false, "the flash window behind BAR0 + 0x1000000 (1 MB)"),
    power_of_two_field("flash_size", 0x20000, 0x1000000, "2097152",
                       "the flash's bytes, a power of two from 131072 to 16777216"),
};

// Each row ties a kind's name to its builder, a one-line description and its field table, so
// "ondie" leads to build_ondie_board and kOnDieFields. Two kinds may share a table, as "quarrin"
// and "gigabit" do, while keeping separate builders. The field tables have to be defined above
// this array.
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

// The span takes its length from the array, so a new row needs no count changed. It owns nothing,
// and stays valid for the whole run because the array has static storage. Callers see the kinds in
// the order of the rows.
std::span<const BoardKind> board_kinds() { return kBoardKinds; }

} // namespace sim
