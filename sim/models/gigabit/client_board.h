// A register-level model of one function of the older gigabit controllers
// or of a chipset-integrated LAN function: one board type over two mount
// tables, the configuration's device id picking the table (a chipset LAN
// function's id the chipset table, any other the older families').
//
// The older families' table
// (the conventional-PCI, PCI-X and early PCI Express families: hallobrin,
// dobrane, fessaly, trelvish, vantrel, wolsenn, wendisar), as their chip
// layer drives it:
//   - the NVM behind the EEPROM control register: a Microwire part or an
//     SPI part bit-banged on its lines (with the request/grant handshake
//     where the family has it), the EEPROM read register EERD, the write
//     register EEWR on the same store, and for the vantrel and wolsenn
//     types an NVM held in the serial flash (2048 words read by EERD and
//     written by EEWR into a shadow, committed into the flash by EECD bit
//     19 with the sector-erase opcode of FLOP);
//   - the software/firmware semaphore (SWSM bits 0-2), the second software
//     semaphore 0x5B58, the MDIO software-ownership bit of EXTCNF_CTRL and
//     SW_FW_SYNC, each with the firmware holding it on demand;
//   - PHYs on the MDIC management bus, or (hallobrin) a clause-22 MDIO slave
//     clocked by CTRL's software-definable pins, the PHY's reset pin on
//     CTRL_EXT; the MAC-PHY interconnect behind 0x0034; STATUS link, speed
//     and duplex, the receive configuration word scripted per read;
//   - the flash: a serial flash on the FLA lines (erase bit 31, busy bit
//     30) or, on the lumbrick types, on CTRL_EXT and CTRL lines; a parallel
//     flash; the flash window the PCI side maps (flash_window()), which
//     programs a serial flash's bytes while EECD bits 5:4 enable writes;
//   - the I/O window (io_ports()): an address port and a byte-laned data
//     port reaching the registers (below 0x20000) and the flash (0x80000 +
//     byte);
//   - resets (CTRL bit 26 self-clearing, also through the I/O window or the
//     CTRL alias at 0x0004; CTRL bit 31 raised resets the PHY on the
//     management bus, out of loopback), configuration-done bits, MANC, PBA and the
//     transmit FIFO pointers;
//   - the firmware stand-in of the size-word unlock (trelvish): SWSM bit 2
//     with HICR 0xC0 while NVM word 0xF8 is 0x200 sets FWSM bit 0, copies
//     word 0x3F into the read-only word 0x12 and clears FWSM bit 0 again
//     after some polls.
//
// Its registers are kOlderFamilyTable; its mount table holds the MDIO
// command, NVM control, semaphore and host-interface blocks, the frame path,
// the interrupt causes and the table's own block of hook rows
// (legacy_board.cpp); the NVM, flash and port topics live in
// legacy_board_nvm.cpp and legacy_board_flash.cpp.
//
// The chipset table: a chipset-integrated LAN function (chip types 19 to
// 25, picked by the device id), as the chip layer drives it. BAR 0
// holds the MAC registers; the chipset's flash controller is a window of
// its own (BAR 1) on types 19-24 and lies at BAR 0 + 0xE000 on type 25.
//
// Its registers are kChipsetTable; its mount table holds the MDIO command
// block, the semaphore block and the table's own block of hook rows
// (chipset_registers.cpp):
//   - CTRL: bit 26 resets the MAC (clears the software flag, reports LAN
//     init done in STATUS bit 9, and with bit 31 resets the PHY and reports
//     STATUS bit 10); bit 31 alone resets the PHY; bits 16/17 toggle the
//     PHY's power (LANPHYPC), after which CTRL_EXT bit 2 comes up some polls
//     later on types 24-25;
//   - STATUS: link, duplex and speed from the PHY;
//   - MDIC (the MDIO command block): the PHY at addresses 1 and 2
//     (chipset_phy.h);
//   - the MAC-PHY interconnect's registers behind 0x0034 (bits 20:16 the
//     register, 21 a read);
//   - EXTCNF_CTRL bit 5, the software flag (the semaphore block): firmware
//     holds it on demand;
//   - receive addresses, the shared ones of types 23-25 under the
//     firmware's write lock (FWSM bits 9:7);
//   - EECD bits 9:8 and 22 report the valid NVM bank on types 19-20.
//
// What the two tables share: the MDIO command block at MDIC, the semaphore
// block (laid out per table), the configuration record, the PCI identity in
// it, the faults and counters records, the mount table's write log.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chipset_phy.h"
#include "host/sim_driver.h"
#include "host/sim_physical.h"
#include "legacy_data_path.h"
#include "models/parts/chipset_flash_controller.h"
#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/host_interface_block.h"
#include "models/parts/mac_phy_interconnect.h"
#include "models/parts/mdio_bitbang.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/message_interrupts.h"
#include "models/parts/nvm_control_block.h"
#include "models/parts/parallel_flash.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/parts/semaphore_block.h"
#include "models/parts/spi_eeprom.h"
#include "models/parts/spi_flash.h"

namespace sim {

enum class LegacyFamily : uint8_t { Hallobrin, Dobrane, Fessaly, Trelvish, Vantrel, Wolsenn, Wendisar };

class ClientGigabitBoard;

// The board's parts and blocks, one accessor each: the record the board
// derives from. The parts are the board's members; the board's own member
// functions are its construction, access, reset and what reaches more than
// one part.
class ClientGigabitParts {
  public:
    // ---- the NVM parts (null where the board has none) ----
    SpiEeprom* spi();
    MicrowireEeprom* microwire();

    // ---- PHYs and lines ----
    MdioBus& mdio();
    void add_phy(uint32_t address, std::shared_ptr<MdioPhy> phy);
    // The bit-banged MDIO slave (the hallobrin type's PHY access).
    MdioBitBang& mdio_lines();
    MacPhyInterconnect& interconnect();
    // CTRL bit 19 as the fibre module drives it (set: no signal).
    void set_no_signal(bool no_signal);

    // ---- firmware ----
    // Bits the firmware holds in SW_FW_SYNC (resource masks, not shifted).
    void set_firmware_sync(uint16_t mask);
    uint64_t fwsm_polls() const;
    // The host interface's RAM (the firmware stand-in's, set_firmware()).
    uint32_t ram(uint32_t dword) const;

    // ---- the flash (the older families) ----
    void attach_serial_flash(std::shared_ptr<SpiFlash> flash);
    void attach_parallel_flash(std::shared_ptr<ParallelFlash> flash);
    SpiFlash* serial_flash();
    ParallelFlash* parallel_flash();

    // ---- interrupts and the frame path (the older families) ----
    InterruptCauses& causes();
    MessageInterrupts& messages();
    LegacyDataPath& data_path();

    // ---- a chipset function ----
    // The PHY at addresses 1 and 2 (chipset_phy.h); the chipset's flash
    // controller when it lies in BAR 0 (type 25); the interconnect's
    // registers behind 0x0034; FWSM as the firmware sets it.
    ChipsetPhy& phy();
    ChipsetFlashController* flash();
    uint16_t zolfen(uint32_t reg) const;
    void set_zolfen(uint32_t reg, uint16_t value);
    void set_fwsm(uint32_t value);

  private:
    ClientGigabitBoard& board();
    const ClientGigabitBoard& board() const;
};

class ClientGigabitBoard : public MmioDevice, public ClientGigabitParts {
  public:
    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kCtrl = 0x0000;
    static constexpr uint32_t kCtrlAlias = 0x0004;
    static constexpr uint32_t kStatus = 0x0008;
    static constexpr uint32_t kEecd = 0x0010;
    static constexpr uint32_t kEerd = 0x0014;
    static constexpr uint32_t kCtrlExt = 0x0018;
    static constexpr uint32_t kFla = 0x001C;
    static constexpr uint32_t kMdic = 0x0020;
    static constexpr uint32_t kInterconnect = 0x0034;
    static constexpr uint32_t kIcr = 0x00C0;
    static constexpr uint32_t kTxcw = 0x0178;
    static constexpr uint32_t kRxcw = 0x0180;
    static constexpr uint32_t kLedctl = 0x0E00;
    static constexpr uint32_t kExtcnfCtrl = 0x0F00;
    static constexpr uint32_t kPba = 0x1000;
    static constexpr uint32_t kMngCfg = 0x1010;
    static constexpr uint32_t kEewr = 0x102C;
    static constexpr uint32_t kFlop = 0x103C;
    static constexpr uint32_t kRal0 = 0x5400;
    static constexpr uint32_t kRah0 = 0x5404;
    static constexpr uint32_t kManc = 0x5820;
    static constexpr uint32_t kSwsm = 0x5B50;
    static constexpr uint32_t kFwsm = 0x5B54;
    static constexpr uint32_t kSwsm2 = 0x5B58;
    static constexpr uint32_t kSwFwSync = 0x5B5C;
    static constexpr uint32_t kHostRam = 0x8800, kHicr = kHostRam + HostInterfaceBlock::kHicr;
    // The chipset table's own registers and windows.
    static constexpr uint32_t kStrap = 0x000C, kFextnvm4 = 0x0024, kFextnvm = 0x0028, kZolfen = 0x0034;
    static constexpr uint32_t kFextnvm3 = 0x003C, kSvcr = 0x00F0, kSvt = 0x00F4, kLtrv = 0x00F8, kTipg = 0x0410;
    static constexpr uint32_t kExtcnfSize = 0x0F08, kPhyCtrl = 0x0F10, kPcieAnaCfg = 0x0F18;
    static constexpr uint32_t kRal = 0x5400, kShra = 0x5438, kRaicc = 0x5F50;
    static constexpr uint32_t kFlashWindow = 0xE000, kFlashWindowSize = 0x100;
    static constexpr uint32_t kWindowSize = 0x20000;
    static constexpr uint32_t kCtrlLanphypcOverride = 1u << 16, kCtrlLanphypcValue = 1u << 17;
    static constexpr uint32_t kStatusLanInitDone = 1u << 9, kStatusPhyResetAsserted = 1u << 10;
    static constexpr uint32_t kCtrlExtLanphypcDone = 1u << 2;
    static constexpr uint32_t kSwflag = 1u << 5;
    static constexpr uint32_t kAddressValid = 0x80000000u;

    // CTRL
    static constexpr uint32_t kCtrlSlu = 0x40, kCtrlLedPin = 0x40000, kCtrlNoSignal = 0x80000;
    static constexpr uint32_t kCtrlMdioData = 0x100000, kCtrlMdioClock = 0x200000;
    static constexpr uint32_t kCtrlMdioDataOut = 0x1000000, kCtrlMdioClockOut = 0x2000000;
    static constexpr uint32_t kCtrlReset = 0x04000000, kCtrlPhyReset = 0x80000000;
    // The lumbrick serial flash's data lines on CTRL.
    static constexpr uint32_t kCtrlFlashSo = 0x40000, kCtrlFlashSi = 0x80000;
    // STATUS
    static constexpr uint32_t kStatusFd = 0x1, kStatusLu = 0x2, kStatusFunction = 0xC;
    static constexpr uint32_t kStatusSpeed100 = 0x40, kStatusSpeed1000 = 0x80;
    // EECD
    static constexpr uint32_t kEecdSk = 0x1, kEecdCs = 0x2, kEecdDi = 0x4, kEecdDo = 0x8;
    static constexpr uint32_t kEecdFlashWrites = 0x30, kEecdFlashWriteEnable = 0x20, kEecdReq = 0x40;
    static constexpr uint32_t kEecdGnt = 0x80, kEecdPresent = 0x100, kEecdAutoRead = 0x200;
    static constexpr uint32_t kEecdAddrBits = 0x400, kEecdSpiFitted = 0x2000, kEecdSizeField = 0x7800;
    static constexpr uint32_t kEecdWidth = 0x18000, kEecdCommit = 0x80000, kEecdFlashAccess = 0x100000;
    static constexpr uint32_t kEecdUnprotected = 0x2000000;
    // EERD / EEWR
    static constexpr uint32_t kRwStart = 0x1, kRwDone = 0x2;
    // CTRL_EXT
    static constexpr uint32_t kCtrlExtPhyReset = 0x10, kCtrlExtPhyResetOut = 0x100;
    static constexpr uint32_t kCtrlExtFlashSck = 0x40, kCtrlExtFlashCs = 0x80, kCtrlExtFlashEnable = 0x10;
    static constexpr uint32_t kCtrlExtNvmReload = 0x2000;
    // FLA
    static constexpr uint32_t kFlaSck = 0x1, kFlaCs = 0x2, kFlaSi = 0x4, kFlaSo = 0x8, kFlaReq = 0x10;
    static constexpr uint32_t kFlaGnt = 0x20, kFlaBusy = 0x40000000, kFlaErase = 0x80000000;
    // MDIC (the MDIO command block's)
    static constexpr uint32_t kMdicRead = MdioCommandBlock::kMdicRead, kMdicReady = MdioCommandBlock::kMdicReady;
    static constexpr uint32_t kMdicError = MdioCommandBlock::kMdicError;
    // SWSM / FWSM / EXTCNF_CTRL
    static constexpr uint32_t kSwsmSmbi = 0x1, kSwsmSwesmbi = 0x2, kSwsmUnlock = 0x4;
    static constexpr uint32_t kFwsmUnlockBusy = 0x1, kExtcnfOwner = 0x20;
    // HICR: the unlock command, and the firmware reset around a flash commit.
    static constexpr uint32_t kHicrUnlock = 0xC0, kHicrResetEnable = 0x40, kHicrReset = 0x80;
    // HICR: the host interface's enable, command and status-valid bits;
    // 0x0034 bit 27: the device carries management firmware.
    static constexpr uint32_t kHicrEnable = 0x1, kHicrCommand = 0x2, kHicrStatusValid = 0x4;
    static constexpr uint32_t kInterconnectManaged = 1u << 27;

    // The NVM words of an on-board NVM flash, and the flash bytes that hold
    // them (the NVM area the flash routines keep).
    static constexpr size_t kFlashNvmWords = 2048;
    static constexpr uint32_t kFlashNvmArea = 8192;

    // clang-format off
    // The older families' registers.
    static constexpr RegisterSpec kOlderFamilyTable[] = {
        // name                 offset         access                   reset        bits                     driven
        {"CTRL",                kCtrl,         Access::ReadWrite},
        {"CTRL.RST",            kCtrl,         Access::SelfClearing,    0,           kCtrlReset},
        // The MDIO data pin reads the line while the station has released it;
        // on the hallobrin type pin 1 (bit 19) is the fibre module's
        // no-signal input, elsewhere a line software drives.
        {"CTRL.MDIO",           kCtrl,         Access::ReadWrite,       0,           kCtrlMdioData | kCtrlFlashSo | kCtrlNoSignal, true},
        {"CTRL_ALIAS",          kCtrlAlias,    Access::ReadWrite},
        {"CTRL_ALIAS.RST",      kCtrlAlias,    Access::SelfClearing,    0,           kCtrlReset},
        // Function number from the configuration; link, speed and duplex a
        // test sets, with link, full duplex and 1000 Mb/s while the port's
        // wire gives link.
        {"STATUS",              kStatus,       Access::ReadOnly},
        // EECD, EERD and EEWR are the NVM control block's. Static bits
        // from the configuration; flash write control, address width and
        // flash access are software's too; the commit bit reads set while a
        // commit runs.
        {"EECD.flash",          kEecd,         Access::ReadWrite,       0,           kEecdFlashWrites | kEecdWidth | kEecdFlashAccess},
        {"EECD.COMMIT",         kEecd,         Access::ReadOnly,        0,           kEecdCommit,             true},
        {"CTRL_EXT",            kCtrlExt,      Access::ReadWrite},
        {"CTRL_EXT.EE_RST",     kCtrlExt,      Access::SelfClearing,    0,           kCtrlExtNvmReload},
        {"FLA",                 kFla,          Access::ReadWrite},
        {"FLA.SO.GNT.BUSY",     kFla,          Access::ReadOnly,        0,           kFlaSo | kFlaGnt | kFlaBusy, true},
        {"FLA.ERASE",           kFla,          Access::SelfClearing,    0,           kFlaErase},
        {"ZOLFEN_CTRL_STA",     kInterconnect, Access::ReadWrite,       0,           0xFFFFFFFF,              true},
        {"ICR",                 kIcr,          Access::ClearOnRead},
        {"TXCW",                kTxcw,         Access::ReadWrite},
        // Bits 29:16 are not implemented.
        {"TXCW.reserved",       kTxcw,         Access::ReadOnly,        0,           0x3FFF0000},
        // What the link partner sends; a test scripts it read by read.
        {"RXCW",                kRxcw,         Access::ReadOnly,        0,           0xFFFFFFFF,              true},
        {"LEDCTL",              kLedctl,       Access::ReadWrite,       0x07068302},
        // The MDIO software-ownership bit (5) is the semaphore block's.
        {"EXTCNF_CTRL",         kExtcnfCtrl,   Access::ReadWrite,       0,           ~kExtcnfOwner},
        {"PBA",                 kPba,          Access::ReadWrite,       0x00100030},
        // Configuration done of both ports.
        {"MNG_CFG",             kMngCfg,       Access::ReadWrite,       0x000C0000},
        {"FLOP",                kFlop,         Access::ReadWrite},
        {"RAL0",                kRal0,         Access::ReadWrite},
        {"RAH0",                kRah0,         Access::ReadWrite},
        {"MANC",                kManc,         Access::ReadWrite},
        // SMBI, SWESMBI and SW_FW_SYNC are the semaphore block's, HICR and
        // its RAM the host-interface block's.
        {"SWSM.UNLOCK",         kSwsm,         Access::ReadWrite,       0,           ~(kSwsmSmbi | kSwsmSwesmbi)},
        {"FWSM",                kFwsm,         Access::ReadOnly},
        {"SWSM2",               kSwsm2,        Access::ReadWrite},
    };
    // clang-format on
    // clang-format off
    // A chipset LAN function's registers.
    static constexpr RegisterSpec kChipsetTable[] = {
        // name               offset        access                   reset  bits                      driven
        {"CTRL",              kCtrl,        Access::ReadWrite},
        {"CTRL.RST",          kCtrl,        Access::SelfClearing,    0,     kCtrlReset},
        {"STATUS",            kStatus,      Access::ReadWrite},
        {"STATUS.LU.FD.SPEED",kStatus,      Access::ReadOnly,        0,     0x000000C3,               true},
        {"STRAP",             kStrap,       Access::ReadOnly},        // from the configuration
        {"EECD",              kEecd,        Access::ReadWrite},       // from the configuration
        {"CTRL_EXT",          kCtrlExt,     Access::ReadWrite},
        {"FEXTNVM4",          kFextnvm4,    Access::ReadWrite},
        {"FEXTNVM",           kFextnvm,     Access::ReadWrite},       // from the configuration
        {"ZOLFEN_CTRL_STA",   kZolfen,      Access::ReadWrite},
        {"ZOLFEN.DATA",       kZolfen,      Access::ReadWrite,       0,     0x0000FFFF,               true},
        {"FEXTNVM3",          kFextnvm3,    Access::ReadWrite},
        {"ICR",               kIcr,         Access::ClearOnRead},
        {"SVCR",              kSvcr,        Access::ReadWrite},
        {"SVT",               kSvt,         Access::ReadWrite},
        {"LTRV",              kLtrv,        Access::ReadWrite},
        {"TIPG",              kTipg,        Access::ReadWrite,       0x00602006},
        {"LEDCTL",            kLedctl,      Access::ReadWrite,       0x07068302},
        // From the configuration; the software flag (bit 5) is the semaphore block's.
        {"EXTCNF_CTRL",       kExtcnfCtrl,  Access::ReadWrite,       0,     ~kSwflag},
        {"EXTCNF_SIZE",       kExtcnfSize,  Access::ReadOnly},        // from the configuration
        {"PHY_CTRL",          kPhyCtrl,     Access::ReadWrite},
        {"PCIEANACFG",        kPcieAnaCfg,  Access::ReadWrite},
        {"PBA",               kPba,         Access::ReadWrite},       // from the configuration
        {"RAL",               kRal,         Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 8},
        {"RAH",               kRal + 4,     Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 8},
        {"SHRAL",             kShra,        Access::ReadWrite,       0,     0xFFFFFFFF, false, 4, 8},
        {"SHRAH",             kShra + 4,    Access::ReadWrite,       0,     0xFFFFFFFF, false, 4, 8},
        {"FWSM",              kFwsm,        Access::ReadOnly},        // from the configuration
        {"RAICC",             kRaicc,       Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 4},
    };
    // clang-format on

    // The device ids of each chip type (a row per range).
    struct DeviceTypeRow {
        uint16_t first;
        uint16_t last;
        unsigned type;
    };
    static constexpr DeviceTypeRow kDeviceTypes[] = {
        {0x1049, 0x104D, 19}, {0x10C4, 0x10C5, 19}, {0x1501, 0x1501, 19}, {0x10BD, 0x10BD, 20}, {0x10BF, 0x10C0, 20},
        {0x10C2, 0x10C3, 20}, {0x10CB, 0x10CE, 20}, {0x10E5, 0x10E5, 20}, {0x10F5, 0x10F5, 20}, {0x294C, 0x294C, 20},
        {0x10DE, 0x10DF, 21}, {0x1525, 0x1525, 21}, {0x10EA, 0x10EB, 22}, {0x10EF, 0x10F0, 22}, {0x1502, 0x1503, 23},
        {0x153A, 0x153B, 24}, {0x1559, 0x155A, 24}, {0x15A0, 0x15A3, 24}, {0x156F, 0x1570, 25}, {0x15B7, 0x15B9, 25},
        {0x15D6, 0x15D8, 25}, {0x15E3, 0x15E3, 25},
    };
    // 0 for a device id that is no chipset LAN function.
    static unsigned type_of(uint16_t device_id);

    enum class NvmKind : uint8_t { Microwire, Spi, OnBoardFlash };
    enum class FlashKind : uint8_t { None, SerialOnFla, SerialOnCtrlLines, Parallel };

    // One configuration for both tables. The device id picks the table:
    // a chipset LAN function's id (type_of) the chipset table, any other
    // the older families'. Fields a table does not read stay unused.
    struct Config {
        // ---- both tables ----
        // The PCI identity the placement gives the function (the device id
        // names the part; 0x108C is the 0x108B part with management
        // firmware).
        uint16_t vendor_id = 0x8086;
        uint16_t device_id = 0;
        uint16_t subsystem_vendor_id = 0x8086;
        uint16_t subsystem_id = 0x0001;
        // Unset: the table's default (1 for the older families, 0 for a
        // chipset function).
        std::optional<uint8_t> revision_id;
        // FWSM at reset; unset: the table's default (0 for the older
        // families; 0x8040 on a chipset function: bit 6 PHY reset allowed,
        // bits 9:7 write lock, bit 15 firmware valid).
        std::optional<uint32_t> fwsm;

        // ---- the older families ----
        LegacyFamily family = LegacyFamily::Trelvish;
        unsigned lan_id = 0;
        NvmKind nvm = NvmKind::Spi;
        // The EECD bits the hardware shows of itself (presence, auto-read or
        // large Microwire, address width, SPI fitted, size, on-board flash,
        // unprotected flash), by family and part.
        uint32_t eecd = 0;
        bool grant_required = true; // the bit-bang lines work only while granted
        bool has_eerd = true;
        bool has_eewr = false;
        // Word 0x12 is read-only to writes (the trelvish types' size word).
        bool size_word_read_only = false;
        FlashKind flash = FlashKind::None;
        uint32_t manc = 0;
        uint32_t status = 0; // link, speed, duplex bits
        // The hardware loads receive address 0 from NVM words 0-2 at reset
        // (function 1: the last bit flipped).
        bool loads_mac = true;
        // Polls the EECD commit bit reads busy; polls FWSM bit 0 stays set
        // after the unlock; reads FLA stays busy after an erase.
        unsigned commit_busy_polls = 3;
        unsigned unlock_busy_polls = 2;
        unsigned erase_busy_reads = 2;

        // ---- a chipset LAN function ----
        ChipsetPhy::Kind phy = ChipsetPhy::Kind::Abrosk;
        uint32_t phy_revision = 2;
        // STRAP: SMBus address in bits 23:17, frequency in 13:12; bits 5:1
        // the NVM size of type 25 (1: banks of 2048 words).
        uint32_t strap = 0x00C81002;
        uint32_t fextnvm = 0;
        uint32_t extcnf_ctrl = 0;
        uint32_t extcnf_size = 0;
        uint32_t pba = 26;  // receive buffer in KiB, low half
        int eecd_bank = -1; // types 19-20: the bank EECD reports (-1: none)
        unsigned lanphypc_done_polls = 2;
        bool shared_addresses_locked = false; // type 23: the firmware holds them
    };

    // ---- faults on demand ---------------------------------------------------------------
    // The blocks' faults: MDIC (mdic_never_ready, mdic_error,
    // mdic_reads_zero), the NVM control (grant_withheld, eerd_never_done,
    // eewr_never_done), the semaphores (smbi_stuck, swesmbi_blocked).
    struct Faults : MdioCommandBlock::Faults,
                    NvmControlBlock::Faults,
                    SemaphoreBlock::Faults,
                    HostInterfaceBlock::Faults {
        bool mdio_owner_held = false;      // EXTCNF_CTRL bit 5 never sticks (firmware owns the MDIO)
        bool commit_never_ends = false;    // EECD bit 19 stays set
        bool unlock_stays_busy = false;    // FWSM bit 0 never clears
        bool erase_never_done = false;     // FLA bit 30 stays set
        bool flash_grant_withheld = false; // FLA bit 5 never answers the request: the lines stay idle
        bool config_never_done = false;    // MNG_CFG bits 18/19 stay clear
        // Register tests: bits of one register stuck at 1.
        uint32_t stuck_offset = 0xFFFFFFFFu;
        uint32_t stuck_bits = 0;
        // The type-8 PHY (legacy_phy_power.cpp): CTRL bit 24 does not power
        // it down; its energy-detect flag never rises.
        bool phy_power_down_ignored = false;
        bool energy_detect_silent = false;
    };

    // ---- observation ----------------------------------------------------------------------
    // The blocks' counts: mdic_transactions; eerd_reads, eewr_writes and
    // ungranted_selects (bit-bang chip selects without the grant or the
    // request).
    struct Counters : MdioCommandBlock::Counters,
                      NvmControlBlock::Counters,
                      SemaphoreBlock::Counters,
                      HostInterfaceBlock::Counters {
        uint64_t resets = 0;
        uint64_t port_resets = 0; // resets written through the I/O window
        uint64_t commits = 0;
        uint64_t firmware_resets = 0; // HICR 0x40 then 0x80
        uint64_t unlocks = 0;
        uint64_t register_erases = 0;
        uint64_t window_programs = 0; // flash bytes programmed through the window
        uint64_t phy_resets = 0;      // PHY reset pin pulses (CTRL bit 31; the hallobrin CTRL_EXT pin)
        // A chipset function: MAC resets, LANPHYPC toggles.
        uint64_t mac_resets = 0;
        uint64_t lanphypc_toggles = 0;
    };

    // An older family's function, by its NVM part.
    ClientGigabitBoard(const Config& config, std::shared_ptr<SpiEeprom> spi);
    ClientGigabitBoard(const Config& config, std::shared_ptr<MicrowireEeprom> microwire);
    // An NVM held in the serial flash (the flash carries the words).
    ClientGigabitBoard(const Config& config, std::shared_ptr<SpiFlash> flash);
    // A chipset LAN function; `flash` is the controller of type 25's
    // register space (null on the other types, whose controller is a window
    // of its own).
    explicit ClientGigabitBoard(const Config& config, std::shared_ptr<ChipsetFlashController> flash = nullptr);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: registers to their reset values, an on-board NVM
    // loaded from the flash, receive address 0 from the NVM.
    void reset();

    // The configuration, with the table's defaults filled in.
    const Config& config() const { return config_; }
    // The chip type of a chipset function (19-25), 0 for an older family's.
    unsigned type() const { return type_; }
    ModelRegisterFile& registers() { return regs_; }
    uint32_t get(uint32_t offset) const { return regs_.get(offset); }
    void set(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // The parts and blocks: ClientGigabitParts, above.

    // ---- the NVM --------------------------------------------------------------------------------
    // The words software sees (the on-board flash's shadow for that kind).
    std::vector<uint16_t>& nvm();

    // ---- PHYs and lines ----------------------------------------------------------------------------
    void set_status_bits(uint32_t bits);
    // Receive configuration words answered one per read; when they run out
    // the last one stays.
    void script_rxcw(std::vector<uint32_t> words);

    // ---- firmware ------------------------------------------------------------------------------------
    // A management-firmware stand-in behind the host interface (HICR
    // 0x8F00, RAM 0x8800): runs when software sets the command bit while the
    // interface is enabled; answers whether the command succeeded (status
    // valid). The interconnect register 0x0034 passes bit 27 of what a read
    // hook gives it (the device carries the firmware).
    using Firmware = std::function<bool(ClientGigabitBoard& board)>;
    void set_firmware(Firmware firmware) { host_interface_.set_firmware(*this, std::move(firmware)); }

    // ---- the flash -------------------------------------------------------------------------------------
    // The flash window of the second memory resource.
    std::shared_ptr<MmioDevice> flash_window();
    // The I/O window (address port at +0, data port at +4).
    std::shared_ptr<PortDevice> io_ports(uint16_t base);

    // What the wolsenn types' PHY answers for a register it holds `value`
    // in (legacy_phy_power.cpp): nothing while CTRL bit 24 powers it down,
    // register 17 bit 4 while energy detection is on and the cable carries
    // no energy (no link in STATUS).
    uint16_t type8_phy_view(uint32_t reg, uint16_t value) const;
    // A device reset powers that PHY up again.
    void reset_phy_power();
    // CTRL bit 31 raised on the older families' table (legacy_phy_power.cpp).
    void reset_phy();
    static constexpr uint16_t kPhyControlResetAndLoopback = 0xC000;
    // STATUS as software reads it: the stored bits, and link, full duplex
    // and 1000 Mb/s while the wire gives link.
    uint32_t status_value(uint32_t stored) const;
    // The bits a register the register tests write keeps (all bits for a
    // register without a narrower width; legacy_implemented_bits.cpp).
    uint32_t implemented_bits(uint32_t offset) const;
    // ---- interrupts (legacy_interrupts.cpp) --------------------------------------------------
    // ICR 0x00C0 (read clears), ICS 0x00C8, IMS 0x00D0, IMC 0x00D8; a rise of
    // (ICR AND IMS) goes out as message_interrupts.h says. With MSI-X on and
    // CTRL_EXT bit 31 set, ICR causes 20-24 go to the vectors IVAR 0x00E4's
    // 4-bit fields name (bit 3 valid). The board masters the bus for its
    // messages through the function's DMA port.
    std::shared_ptr<MsixTable> attach_interrupts(PciFunction& function, PciBus& bus, PhysicalMemory& memory,
                                                 unsigned table_entries);

  private:
    // The older families' own side effects and their interrupt causes: hook
    // rows over their table's registers (client_board.cpp,
    // legacy_interrupts.cpp), with the resets they run.
    class OwnRegisters : public RegisterBlock {
      public:
        explicit OwnRegisters(ClientGigabitBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;
        // A MAC reset (CTRL, its alias, the I/O window), and receive
        // address 0 from the NVM.
        void full_reset(bool through_port);
        void load_receive_address();

      private:
        void ctrl_written(uint32_t value);
        void ctrl_ext_written(uint32_t value);
        uint32_t read_ctrl(uint32_t offset, uint32_t value);
        void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
        void write_ctrl_alias(uint32_t offset, uint32_t before, uint32_t value);
        void write_ctrl_ext(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_fla(uint32_t offset, uint32_t value);
        void write_fla(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_interconnect(uint32_t offset, uint32_t value);
        void write_interconnect(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_rxcw(uint32_t offset, uint32_t value);
        uint32_t read_fwsm(uint32_t offset, uint32_t value);
        uint32_t read_status(uint32_t offset, uint32_t value);
        static const RegisterSpec kRows[8];
        ClientGigabitBoard& board_;
    };
    class Interrupts : public RegisterBlock {
      public:
        explicit Interrupts(ClientGigabitBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;
        // A rise of (ICR AND IMS) as a message.
        void cause_rise(uint32_t rising);

      private:
        uint32_t read_cause(uint32_t offset, uint32_t value);
        void write_cause(uint32_t offset, uint32_t before, uint32_t value);
        static const RegisterSpec kRows[4];
        ClientGigabitBoard& board_;
    };
    // A chipset function's side effects: hook rows over its table's
    // registers (chipset_registers.cpp).
    class ChipsetRegisters : public RegisterBlock {
      public:
        explicit ChipsetRegisters(ClientGigabitBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;

      private:
        uint32_t read_status(uint32_t offset, uint32_t value);
        uint32_t read_ctrl_ext(uint32_t offset, uint32_t value);
        void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
        void write_zolfen(uint32_t offset, uint32_t before, uint32_t value);
        void write_address(uint32_t offset, uint32_t before, uint32_t value);
        bool receive_address_locked(uint32_t offset) const;
        static const RegisterSpec kRows[8];
        ClientGigabitBoard& board_;
    };
    // The older families' NVM beside the NVM control block: the on-board
    // NVM flash's shadow and its commit into the serial flash, the firmware
    // reset and the size-word unlock (legacy_board_nvm.cpp).
    class NvmFlash {
      public:
        explicit NvmFlash(ClientGigabitBoard& board) : board_(board) {}
        uint32_t eecd_value(uint32_t value);
        void start_commit();
        void load_shadow_from_flash();
        void write_hicr(uint32_t value);
        uint32_t fwsm_poll(uint32_t value);

      private:
        void commit_to_flash();
        ClientGigabitBoard& board_;
    };
    // The older families' flash: FLA and the lumbrick lines, the board's
    // own commands to its serial flash, the bytes both windows reach
    // (legacy_board_flash.cpp).
    class FlashLines {
      public:
        explicit FlashLines(ClientGigabitBoard& board) : board_(board) {}
        uint32_t fla_value(uint32_t stored);
        void write_fla(uint32_t value);
        void drive_ctrl_line_flash();
        void flash_command(const std::vector<uint8_t>& bytes);
        uint8_t flash_read8(uint32_t offset);
        void flash_write8(uint32_t offset, uint8_t value);

      private:
        ClientGigabitBoard& board_;
    };
    void mount_blocks();

    Config config_;
    unsigned type_ = type_of(config_.device_id);
    ModelRegisterFile regs_{type_ != 0 ? std::span<const RegisterSpec>(kChipsetTable)
                                       : std::span<const RegisterSpec>(kOlderFamilyTable)};
    Faults faults_;
    Counters counters_;

    std::shared_ptr<SpiEeprom> spi_;
    std::shared_ptr<MicrowireEeprom> microwire_;
    std::vector<uint16_t> shadow_; // the on-board NVM flash's words
    std::shared_ptr<SpiFlash> serial_flash_;
    std::shared_ptr<ParallelFlash> parallel_flash_;
    std::shared_ptr<MmioDevice> flash_window_;
    std::shared_ptr<PortDevice> io_ports_;

    MdioBus mdio_;
    MdioCommandBlock mdio_block_{MdioCommandBlock::Interface::Mdic, mdio_, faults_, counters_};
    NvmControlBlock nvm_control_{
        {.lines = kEecd, .read = kEerd, .write = kEewr},
        {.grant_required = config_.grant_required, .reads = config_.has_eerd, .writes = config_.has_eewr},
        faults_,
        counters_};
    // The older families' SWSM, SW_FW_SYNC and MDIO ownership bit; a
    // chipset function's software flag alone.
    SemaphoreBlock semaphores_{
        type_ != 0
            ? SemaphoreBlock::Layout{.flag = kExtcnfCtrl, .flag_bit = kSwflag}
            : SemaphoreBlock::Layout{.swsm = kSwsm, .sync = kSwFwSync, .flag = kExtcnfCtrl, .flag_bit = kExtcnfOwner},
        type_ != 0 ? SemaphoreBlock::Options{} : SemaphoreBlock::Options{.smbi = SemaphoreBlock::Smbi::Stored}, faults_,
        counters_};
    HostInterfaceBlock host_interface_{faults_, counters_};
    MdioBitBang mdio_lines_{mdio_};
    MacPhyInterconnect interconnect_;
    bool no_signal_ = false;
    std::deque<uint32_t> rxcw_script_;
    uint32_t rxcw_last_ = 0;

    unsigned commit_busy_left_ = 0;
    unsigned unlock_busy_left_ = 0;
    unsigned erase_busy_left_ = 0;
    uint64_t fwsm_polls_ = 0;
    uint32_t io_address_ = 0;
    bool reset_enable_seen_ = false;
    friend class LegacyIoPorts;
    friend class LegacyFlashWindow;
    friend class ClientGigabitParts;
    // Interrupts.
    InterruptCauses causes_{regs_, {0x00C0, 0x00C8, 0x00D0, 0x00D8, 0}};
    MessageInterrupts messages_;
    DmaPort interrupt_dma_;
    OwnRegisters own_{*this};
    Interrupts interrupts_{*this};
    NvmFlash nvm_flash_{*this};
    FlashLines flash_lines_{*this};
    LegacyDataPath data_path_{regs_};

    // A chipset function.
    ChipsetPhy phy_{config_.phy, config_.phy_revision};
    std::shared_ptr<ChipsetFlashController> chipset_flash_;
    ChipsetRegisters chipset_own_{*this};
    std::array<uint16_t, 32> zolfen_{};
    bool lanphypc_asserted_ = false;
    unsigned lanphypc_done_in_ = 0;
};

inline ClientGigabitBoard& ClientGigabitParts::board() { return static_cast<ClientGigabitBoard&>(*this); }
inline const ClientGigabitBoard& ClientGigabitParts::board() const {
    return static_cast<const ClientGigabitBoard&>(*this);
}
inline SpiEeprom* ClientGigabitParts::spi() { return board().spi_.get(); }
inline MicrowireEeprom* ClientGigabitParts::microwire() { return board().microwire_.get(); }
inline MdioBus& ClientGigabitParts::mdio() { return board().mdio_; }
inline void ClientGigabitParts::add_phy(uint32_t address, std::shared_ptr<MdioPhy> phy) {
    board().mdio_.attach(address, std::move(phy));
}
inline MdioBitBang& ClientGigabitParts::mdio_lines() { return board().mdio_lines_; }
inline MacPhyInterconnect& ClientGigabitParts::interconnect() { return board().interconnect_; }
inline void ClientGigabitParts::set_no_signal(bool no_signal) { board().no_signal_ = no_signal; }
inline void ClientGigabitParts::set_firmware_sync(uint16_t mask) { board().semaphores_.set_firmware_sync(mask); }
inline uint64_t ClientGigabitParts::fwsm_polls() const { return board().fwsm_polls_; }
inline uint32_t ClientGigabitParts::ram(uint32_t dword) const { return board().host_interface_.ram(dword); }
inline void ClientGigabitParts::attach_serial_flash(std::shared_ptr<SpiFlash> flash) {
    board().serial_flash_ = std::move(flash);
}
inline void ClientGigabitParts::attach_parallel_flash(std::shared_ptr<ParallelFlash> flash) {
    board().parallel_flash_ = std::move(flash);
}
inline SpiFlash* ClientGigabitParts::serial_flash() { return board().serial_flash_.get(); }
inline ParallelFlash* ClientGigabitParts::parallel_flash() { return board().parallel_flash_.get(); }
inline InterruptCauses& ClientGigabitParts::causes() { return board().causes_; }
inline MessageInterrupts& ClientGigabitParts::messages() { return board().messages_; }
inline LegacyDataPath& ClientGigabitParts::data_path() { return board().data_path_; }
inline ChipsetPhy& ClientGigabitParts::phy() { return board().phy_; }
inline ChipsetFlashController* ClientGigabitParts::flash() { return board().chipset_flash_.get(); }
inline uint16_t ClientGigabitParts::zolfen(uint32_t reg) const { return board().zolfen_[reg & 0x1Fu]; }
inline void ClientGigabitParts::set_zolfen(uint32_t reg, uint16_t value) { board().zolfen_[reg & 0x1Fu] = value; }
inline void ClientGigabitParts::set_fwsm(uint32_t value) { board().regs_.set(ClientGigabitBoard::kFwsm, value); }

// The older families' and the chipset's names of the board.
using LegacyGigabitBoard = ClientGigabitBoard;
using ChipsetLanBoard = ClientGigabitBoard;
using ClientGigabitBoardConfig = ClientGigabitBoard::Config;

} // namespace sim
