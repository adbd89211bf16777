// A register-level model of the 100-megabit controller: one conventional
// PCI function whose control and status registers (CSRs, 32 bytes) sit
// behind a 4 KB memory BAR and an I/O BAR alike, reached 8, 16 or 32 bits
// wide, with a parallel flash chip behind a third BAR.
//
// The CSRs (offsets in bytes):
//   0x00  status word: bits 2-5 the receive unit (0 idle, 0x08 no
//         resources, 0x10 ready), bits 6-7 the command unit (0 idle, 0x40
//         suspended, 0x80 active)
//   0x01  interrupt bits (0x80 command done, 0x40 frame received, 0x10 no
//         receive resources, 0x04 software interrupt), a written 1 clears
//   0x02  command byte: the command runs as it is written, the byte reads
//         0 afterwards (the fault keeps it set and runs nothing)
//   0x03  interrupt mask: bit 0 masks all, bit 1 raises the software
//         interrupt
//   0x04  general pointer of a command
//   0x08  port: 0 software reset (units idle, configuration, station
//         address and counters cleared; the dump address stays), 2
//         selective reset (units idle), 1 self-test: the controller of a
//         revision above 7 writes {signature, result} (8 bytes) to the
//         16-byte aligned address in bits 4-31, 20 ms later
//   0x0C  flash control, bits 0-1 (01 lets the flash take commands)
//   0x0E  Microwire lines: bit 0 SK, 1 CS (1 selects), 2 DI, 3 DO
//   0x10  MDI control (the MDIO command block's MDIC layout)
//   0x18  bit 31 link changed, a written 1 clears
//   0x1C  general control: bit 2 the Lostrevin enable, bit 3 holds the
//         outside-vendor PHYs in reset
//
// The command unit walks a list of command blocks in host memory (status,
// command, link, body): no-operation, station address, configure (32
// bytes) and transmit (the frame in the block, its count in bits 0-13 of
// the byte-count word); each block done gets status 0xA000, then the unit
// goes idle on an end-of-list bit, suspends on a suspend bit, else follows
// the link. Resume follows the suspended block's link. The receive unit
// fills one frame descriptor per frame (its buffer, the count with 0xC000,
// status 0xA000) and stops with "no resources" after an end-of-list one.
// The 16 counters are dumped with their completion word on command.
//
// Where a frame goes is the configure bytes' say: byte 10 bits 6-7 = 01
// loops it inside the controller, otherwise it goes to the PHY, which
// returns it while its register 0 bit 14 is set, else to the wire (a plug
// returns it). Received frames pass the filter of bytes 15 (bit 0 all, bit
// 1 no broadcast) and the station address.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/sim_driver.h"
#include "models/parts/dma_port.h"
#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/parallel_flash.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"

namespace sim {

struct FennicBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x1229;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 8;
    unsigned nvm_words = 64;       // 64 (6 address bits) or 256 (8)
    uint32_t flash_size = 0x20000; // the parallel flash's bytes (0: none fitted)
    uint16_t flash_id = 0xBFD5;    // its manufacturer and device bytes
    uint32_t phy_id = 0x00154061;  // the PHY's registers 2 and 3
    // The general status byte (CSR 0x1D) after reset: bits 4-5 say which
    // encryption engine the controller carries.
    uint8_t general_status = 0;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};
    // The fibre board's subsystem puts its PHY at address 0, others at 1.
    bool fibre() const { return subsystem_vendor_id == 0x0E11 && subsystem_id == 0xB0E1; }
};

// The family's NVM image: the station address in words 0-2 (low byte
// first), word 3 (its compatibility word), and the checksum in the last
// word, so that all words sum to 0xBABA.
std::vector<uint16_t> BuildFennicNvm(const FennicBoardConfig& config);

class FennicBoard;

// The command and receive units, the port and the counter dump: CSRs 0x00
// to 0x08 and every DMA the controller makes.
class FennicUnitsBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kStatusCommand = 0x00, kPointer = 0x04, kPort = 0x08;
    // The status word and the interrupt bits of dword 0.
    static constexpr uint32_t kRuIdle = 0x00, kRuNoResources = 0x08, kRuReady = 0x10;
    static constexpr uint32_t kCuIdle = 0x00, kCuSuspended = 0x40, kCuActive = 0x80;
    static constexpr uint32_t kIrqCommandDone = 0x80, kIrqFrame = 0x40, kIrqNoResources = 0x10, kIrqSoftware = 0x04;
    static constexpr unsigned kDumpCounters = 16;
    static constexpr uint16_t kDumpComplete = 0xA007;

    struct Faults {
        bool command_byte_stuck = false; // the command byte stays set and nothing runs
        bool self_test_fails = false;    // the self-test writes a non-zero result
        bool self_test_silent = false;   // the self-test writes nothing
        // Command blocks complete this long after the unit reaches them (0:
        // at once), or never.
        uint64_t block_delay_us = 0;
        bool blocks_never_complete = false;
        // A transmit block's frame goes out but the block is never marked
        // done, and the unit waits on it.
        bool transmit_never_completes = false;
        // Every arriving frame finds no receive frame descriptor ready.
        bool receive_ring_full = false;
        // No interrupt bit latches in the status word.
        bool interrupts_never_latch = false;
    };
    struct Counters {
        uint64_t commands = 0;        // command bytes taken
        uint64_t blocks = 0;          // command blocks run
        uint64_t frames_sent = 0;     // transmit blocks
        uint64_t frames_received = 0; // frames put into a descriptor
        uint64_t frames_dropped = 0;  // no descriptor, unit not ready, or filtered
        uint64_t dumps = 0;
        uint64_t self_tests = 0; // self-test commands taken
    };

    FennicUnitsBlock(FennicBoard& board, const uint32_t& lanes, Faults& faults, Counters& counters)
        : board_(board), lanes_(lanes), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override;

    // The controller's view of its configure bytes and station address.
    const std::array<uint8_t, 32>& configuration() const { return config_; }
    const std::array<uint8_t, 6>& station() const { return station_; }
    uint32_t cu_state() const { return cu_state_; }
    uint32_t ru_state() const { return ru_state_; }
    // The dump counters (traffic feeds counters 0 and 9, 12 counts frames
    // with no descriptor); a test may set any of them.
    std::array<uint32_t, kDumpCounters>& dump_counters() { return dump_; }
    // A frame arriving from the PHY or the wire (with its FCS).
    void receive(std::vector<uint8_t> frame_with_fcs);
    // The unit's blocks that were waiting for their time.
    void run_due();

  private:
    uint32_t read_status(uint32_t offset, uint32_t value);
    void write_status(uint32_t offset, uint32_t before, uint32_t value);
    void write_port(uint32_t offset, uint32_t before, uint32_t value);
    void command(uint8_t command, uint32_t pointer);
    void run_blocks();
    void run_block(uint32_t address, uint16_t command);
    void transmit(uint32_t address);
    void dump(bool reset);
    void self_test(uint32_t address);
    void interrupt(uint32_t bits);
    void units_idle();

    static const RegisterSpec kRows[];

    FennicBoard& board_;
    const uint32_t& lanes_;
    Faults& faults_;
    Counters& counters_;
    std::array<uint8_t, 32> config_{};
    std::array<uint8_t, 6> station_{};
    std::array<uint32_t, kDumpCounters> dump_{};
    uint32_t cu_state_ = kCuIdle;
    uint32_t ru_state_ = kRuIdle;
    uint32_t cu_block_ = 0; // the block the unit runs or suspended on
    uint32_t ru_next_ = 0;  // the next receive descriptor
    uint32_t dump_address_ = 0;
    bool waiting_ = false; // the unit waits for a block's time
};

// The flash control and Microwire lines (CSR 0x0C to 0x0F).
class FennicLinesBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x0C;
    static constexpr uint32_t kFlashControl = 0x3, kSk = 0x10000, kCs = 0x20000, kDi = 0x40000, kDo = 0x80000;

    FennicLinesBlock(MicrowireEeprom& eeprom, const uint32_t& lanes) : eeprom_(eeprom), lanes_(lanes) {}
    std::span<const RegisterSpec> rows() const override;
    bool flash_writable() const { return (get(0) & kFlashControl) == 1; }

  private:
    uint32_t read_lines(uint32_t offset, uint32_t value);
    void write_lines(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];
    MicrowireEeprom& eeprom_;
    const uint32_t& lanes_;
};

// The board's parts and blocks, one accessor each: the record the board
// derives from. The parts are the board's members; the board's own member
// functions are its construction, access, reset and what reaches more than
// one part.
class FennicParts {
  public:
    // The command and receive units with the counter dump (CSRs 0x00-0x08).
    FennicUnitsBlock& units();
    // ---- the NVM and the flash (null when none is fitted) ----
    MicrowireEeprom& eeprom();
    std::vector<uint16_t>& nvm();
    ParallelFlash* flash();
    // ---- the PHY on the board's MDIO bus, at address 0 on the fibre board, else 1 ----
    MdioBus& mdio();
    MdioPhy& phy();
    uint32_t phy_address() const;
    // ---- host memory ----
    DmaPort& dma();
    void attach_dma(DmaPort dma);

  private:
    FennicBoard& board();
    const FennicBoard& board() const;
};

class FennicBoard : public MmioDevice, public FennicParts {
  public:
    using Config = FennicBoardConfig;
    static constexpr uint32_t kCsrBytes = 32;
    static constexpr uint32_t kMemoryBar = 0x1000, kIoBar = 0x20;
    static constexpr uint32_t kMdi = 0x10, kLinkChanged = 0x18, kGeneralControl = 0x1C;
    static constexpr uint32_t kLinkChangedBit = 0x80000000u, kPhyResetLine = 0x08;

    // clang-format off
    static constexpr RegisterSpec kTable[] = {
        {.name = "LINK_CHANGED", .offset = kLinkChanged, .access = Access::ReadWrite},
        {.name = "LINK_CHANGED.BIT", .offset = kLinkChanged, .access = Access::WriteOneToClear, .bits = kLinkChangedBit},
        {.name = "GENERAL_CONTROL", .offset = kGeneralControl, .access = Access::ReadWrite, .bits = 0x000000FF},
        {.name = "GENERAL_STATUS", .offset = kGeneralControl, .access = Access::ReadOnly, .bits = 0x0000FF00},
        {.name = "GENERAL_RESERVED", .offset = kGeneralControl, .access = Access::ReadWrite, .bits = 0xFFFF0000,
         .reserved = 0xFFFF0000},
    };
    // clang-format on

    struct Faults : FennicUnitsBlock::Faults, MdioCommandBlock::Faults {};
    struct Counters : FennicUnitsBlock::Counters, MdioCommandBlock::Counters {};

    explicit FennicBoard(const FennicBoardConfig& config = {}, std::vector<uint16_t> nvm = {});
    FennicBoard(const FennicBoard&) = delete;
    FennicBoard& operator=(const FennicBoard&) = delete;

    const FennicBoardConfig& config() const { return config_; }

    // ---- the windows ------------------------------------------------------------------------
    // BAR0: the CSRs (offsets past them read all ones).
    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;
    // BAR1: the same CSRs by I/O port, and BAR2: the flash, taking commands
    // only while the flash control says so.
    std::shared_ptr<PortDevice> io_ports(uint16_t base);
    std::shared_ptr<MmioDevice> flash_window();

    // Power-on reset of every register and block; NVM, flash and PHY keep
    // what they hold.
    void reset();

    ModelRegisterFile& registers() { return regs_; }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // The parts and blocks: FennicParts, above.

    // The virtual clock and the host's event queue (placement).
    void attach_clock(std::function<uint64_t()> now_ns, std::function<void(uint64_t, std::function<void()>)> schedule);
    uint64_t now_ns() const { return clock_ ? clock_() : 0; }
    void schedule(uint64_t due_ns, std::function<void()> event);

    // ---- the wire ----------------------------------------------------------------------------
    // The link the PHY sees, and whether a plug returns what leaves.
    void set_link(bool up);
    bool link() const { return link_; }
    void set_wire_loopback(bool on) { wire_loopback_ = on; }
    bool wire_loopback() const { return wire_loopback_; }
    // A frame that left the controller for the PHY (with its FCS).
    void to_phy(std::vector<uint8_t> frame_with_fcs);
    uint64_t frames_lost() const { return frames_lost_; }

  private:
    friend class FennicParts;
    class Ports;
    class FlashGate;
    // The model's say over the PHY's registers: the link it reports, the
    // speed it resolves, the outside-vendor PHYs held in reset by the
    // general control's line (fennic_board.cpp).
    class PhyHooks {
      public:
        explicit PhyHooks(FennicBoard& board) : board_(board) {}
        void attach();
        // The PHY is held in reset: it reads all ones and takes no writes.
        bool held() const;

      private:
        bool outside_vendor() const;
        uint16_t speed_bits() const;
        FennicBoard& board_;
    };

    uint32_t csr_read(uint32_t offset, unsigned width);
    void csr_write(uint32_t offset, unsigned width, uint32_t value);

    FennicBoardConfig config_;
    std::shared_ptr<MicrowireEeprom> eeprom_;
    std::shared_ptr<ParallelFlash> flash_;
    MdioBus mdio_;
    std::shared_ptr<MdioPhy> phy_;
    Faults faults_;
    Counters counters_;
    DmaPort dma_;
    std::function<uint64_t()> clock_;
    std::function<void(uint64_t, std::function<void()>)> schedule_;
    bool link_ = false;
    bool link_fell_ = false;
    bool wire_loopback_ = false;
    uint64_t frames_lost_ = 0;
    uint32_t lanes_ = 0xFFFFFFFFu; // the bytes of dword the access in progress covers

    ModelRegisterFile regs_{kTable};
    FennicUnitsBlock units_{*this, lanes_, faults_, counters_};
    FennicLinesBlock lines_;
    MdioCommandBlock mdi_{MdioCommandBlock::Interface::Mdic, mdio_, faults_, counters_};
    PhyHooks phy_hooks_{*this};
};

inline FennicBoard& FennicParts::board() { return static_cast<FennicBoard&>(*this); }
inline const FennicBoard& FennicParts::board() const { return static_cast<const FennicBoard&>(*this); }
inline FennicUnitsBlock& FennicParts::units() { return board().units_; }
inline MicrowireEeprom& FennicParts::eeprom() { return *board().eeprom_; }
inline std::vector<uint16_t>& FennicParts::nvm() { return board().eeprom_->words(); }
inline ParallelFlash* FennicParts::flash() { return board().flash_.get(); }
inline MdioBus& FennicParts::mdio() { return board().mdio_; }
inline MdioPhy& FennicParts::phy() { return *board().phy_; }
inline uint32_t FennicParts::phy_address() const { return board().config_.fibre() ? 0u : 1u; }
inline DmaPort& FennicParts::dma() { return board().dma_; }
inline void FennicParts::attach_dma(DmaPort dma) { board().dma_ = std::move(dma); }

} // namespace sim
