// A register-level model of one function of the older gigabit controllers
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
//     CTRL alias at 0x0004), configuration-done bits, MANC, PBA and the
//     transmit FIFO pointers;
//   - the firmware stand-in of the size-word unlock (trelvish): SWSM bit 2
//     with HICR 0xC0 while NVM word 0xF8 is 0x200 sets FWSM bit 0, copies
//     word 0x3F into the read-only word 0x12 and clears FWSM bit 0 again
//     after some polls.
//
// The registers are the table below; the register file is the board's mount
// table of the MDIO command, NVM control, semaphore and host-interface
// blocks, the frame path, the interrupt causes and the board's own block of hook rows
// (legacy_board.cpp); the NVM, flash and port topics live in
// legacy_board_nvm.cpp and legacy_board_flash.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "host/sim_driver.h"
#include "legacy_data_path.h"
#include "host/sim_physical.h"
#include "models/parts/message_interrupts.h"
#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/host_interface_block.h"
#include "models/parts/mac_phy_interconnect.h"
#include "models/parts/mdio_bitbang.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/nvm_control_block.h"
#include "models/parts/parallel_flash.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/parts/semaphore_block.h"
#include "models/parts/spi_eeprom.h"
#include "models/parts/spi_flash.h"

namespace sim {

enum class LegacyFamily : uint8_t { Hallobrin, Dobrane, Fessaly, Trelvish, Vantrel, Wolsenn, Wendisar };

class LegacyGigabitBoard : public MmioDevice {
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
    static constexpr RegisterSpec kRegisterTable[] = {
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
        // test sets.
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

    enum class NvmKind : uint8_t { Microwire, Spi, OnBoardFlash };
    enum class FlashKind : uint8_t { None, SerialOnFla, SerialOnCtrlLines, Parallel };

    struct Config {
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
        uint32_t fwsm = 0;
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
        // The PCI identity the placement gives the function (the device id
        // names the part; 0x108C is the 0x108B part with management
        // firmware).
        uint16_t vendor_id = 0x8086;
        uint16_t device_id = 0;
        uint16_t subsystem_vendor_id = 0x8086;
        uint16_t subsystem_id = 0x0001;
        uint8_t revision_id = 1;
    };

    // ---- faults on demand ---------------------------------------------------------------
    // The blocks' faults: MDIC (mdic_never_ready, mdic_error,
    // mdic_reads_zero), the NVM control (grant_withheld, eerd_never_done,
    // eewr_never_done), the semaphores (smbi_stuck, swesmbi_blocked).
    struct Faults : MdioCommandBlock::Faults,
                    NvmControlBlock::Faults,
                    SemaphoreBlock::Faults,
                    HostInterfaceBlock::Faults {
        bool mdio_owner_held = false;   // EXTCNF_CTRL bit 5 never sticks (firmware owns the MDIO)
        bool commit_never_ends = false; // EECD bit 19 stays set
        bool unlock_stays_busy = false; // FWSM bit 0 never clears
        bool erase_never_done = false;  // FLA bit 30 stays set
        bool config_never_done = false; // MNG_CFG bits 18/19 stay clear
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
        uint64_t phy_resets = 0;      // PHY reset pin pulses
    };

    LegacyGigabitBoard(const Config& config, std::shared_ptr<SpiEeprom> spi);
    LegacyGigabitBoard(const Config& config, std::shared_ptr<MicrowireEeprom> microwire);
    // An NVM held in the serial flash (the flash carries the words).
    LegacyGigabitBoard(const Config& config, std::shared_ptr<SpiFlash> flash);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: registers to their reset values, an on-board NVM
    // loaded from the flash, receive address 0 from the NVM.
    void reset();

    const Config& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    uint32_t get(uint32_t offset) const { return regs_.get(offset); }
    void set(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- the NVM --------------------------------------------------------------------------------
    // The words software sees (the on-board flash's shadow for that kind).
    std::vector<uint16_t>& nvm();
    SpiEeprom* spi() { return spi_.get(); }
    MicrowireEeprom* microwire() { return microwire_.get(); }

    // ---- PHYs and lines ----------------------------------------------------------------------------
    MdioBus& mdio() { return mdio_; }
    void add_phy(uint32_t address, std::shared_ptr<MdioPhy> phy) { mdio_.attach(address, std::move(phy)); }
    // The bit-banged MDIO slave (the hallobrin type's PHY access).
    MdioBitBang& mdio_lines() { return mdio_lines_; }
    MacPhyInterconnect& interconnect() { return interconnect_; }
    void set_status_bits(uint32_t bits);
    // CTRL bit 19 as the fibre module drives it (set: no signal).
    void set_no_signal(bool no_signal) { no_signal_ = no_signal; }
    // Receive configuration words answered one per read; when they run out
    // the last one stays.
    void script_rxcw(std::vector<uint32_t> words);

    // ---- firmware ------------------------------------------------------------------------------------
    // Bits the firmware holds in SW_FW_SYNC (resource masks, not shifted).
    void set_firmware_sync(uint16_t mask) { semaphores_.set_firmware_sync(mask); }
    uint64_t fwsm_polls() const { return fwsm_polls_; }
    // A management-firmware stand-in behind the host interface (HICR
    // 0x8F00, RAM 0x8800): runs when software sets the command bit while the
    // interface is enabled; answers whether the command succeeded (status
    // valid). The interconnect register 0x0034 passes bit 27 of what a read
    // hook gives it (the device carries the firmware).
    using Firmware = std::function<bool(LegacyGigabitBoard& board)>;
    void set_firmware(Firmware firmware) { host_interface_.set_firmware(*this, std::move(firmware)); }
    uint32_t ram(uint32_t dword) const { return host_interface_.ram(dword); }

    // ---- the flash -------------------------------------------------------------------------------------
    void attach_serial_flash(std::shared_ptr<SpiFlash> flash) { serial_flash_ = std::move(flash); }
    void attach_parallel_flash(std::shared_ptr<ParallelFlash> flash) { parallel_flash_ = std::move(flash); }
    SpiFlash* serial_flash() { return serial_flash_.get(); }
    ParallelFlash* parallel_flash() { return parallel_flash_.get(); }
    // The flash window of the second memory resource.
    std::shared_ptr<MmioDevice> flash_window();
    // The I/O window (address port at +0, data port at +4).
    std::shared_ptr<PortDevice> io_ports(uint16_t base);
    // Reads and writes of the flash through either window.
    uint8_t flash_read8(uint32_t offset);
    void flash_write8(uint32_t offset, uint8_t value);

    // What the wolsenn types' PHY answers for a register it holds `value`
    // in (legacy_phy_power.cpp): nothing while CTRL bit 24 powers it down,
    // register 17 bit 4 while energy detection is on and the cable carries
    // no energy (no link in STATUS).
    uint16_t type8_phy_view(uint32_t reg, uint16_t value) const;
    // A device reset powers that PHY up again.
    void reset_phy_power();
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
    InterruptCauses& causes() { return causes_; }
    MessageInterrupts& messages() { return messages_; }
    // ---- the frame path (legacy_data_path.h) ----------------------------------------------
    LegacyDataPath& data_path() { return data_path_; }

  private:
    // The board's own side effects and its interrupt causes: hook rows over
    // its table's registers (legacy_board.cpp, legacy_interrupts.cpp).
    class OwnRegisters : public RegisterBlock {
      public:
        explicit OwnRegisters(LegacyGigabitBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;

      private:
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
        static const RegisterSpec kRows[7];
        LegacyGigabitBoard& board_;
    };
    class Interrupts : public RegisterBlock {
      public:
        explicit Interrupts(LegacyGigabitBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;

      private:
        uint32_t read_cause(uint32_t offset, uint32_t value);
        void write_cause(uint32_t offset, uint32_t before, uint32_t value);
        static const RegisterSpec kRows[4];
        LegacyGigabitBoard& board_;
    };
    void cause_rise(uint32_t rising);
    void full_reset(bool through_port);
    void load_receive_address();
    void write_ctrl(uint32_t value);
    void write_ctrl_ext(uint32_t value);

    // legacy_board_nvm.cpp
    uint32_t eecd_value(uint32_t value);
    void start_commit();
    uint32_t commit_poll();
    void commit_to_flash();
    void load_shadow_from_flash();
    void write_hicr(uint32_t value);
    uint32_t fwsm_poll(uint32_t value);

    // legacy_board_flash.cpp
    uint32_t fla_value(uint32_t stored);
    void write_fla(uint32_t value);
    void drive_ctrl_line_flash();
    void flash_command(const std::vector<uint8_t>& bytes);
    void mount_blocks();

    Config config_;
    ModelRegisterFile regs_{kRegisterTable};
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
    SemaphoreBlock semaphores_{{.swsm = kSwsm, .sync = kSwFwSync, .flag = kExtcnfCtrl, .flag_bit = kExtcnfOwner},
                               {.smbi = SemaphoreBlock::Smbi::Stored},
                               faults_,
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
    // Interrupts.
    InterruptCauses causes_{regs_, {0x00C0, 0x00C8, 0x00D0, 0x00D8, 0}};
    MessageInterrupts messages_;
    DmaPort interrupt_dma_;
    OwnRegisters own_{*this};
    Interrupts interrupts_{*this};
    LegacyDataPath data_path_{regs_};
};

} // namespace sim
