// A register-level model of the queue-pair 10-gigabit controller: one chip
// behind two PCI functions (port = function), each with a 4 KB window onto
// its direct registers; both share the chip's indexed registers, its
// 1024-word NVM, its 1 MB SPI flash and its MDIO bus with the ports' PHYs.
//
// Direct registers of each function (its own mount table):
//   0x20/0x24  NVM command and data (QueuePairNvmBlock)
//   0x28/0x2C  flash command and data (QueuePairFlashBlock)
//   0x30       MAC control, read-write
//   0x40/0x44  work and completion doorbells (QueuePairDoorbellBlock)
//   0x50 + 8k / 0x54 + 8k  index and data of window k (QueuePairWindowBlock)
// Indexed registers (the chip's mount table): the control queue-pair
// context addresses (8q, 8q + 4) and queue status (8q + 0x40) of the queue
// engine (QueuePairQueues, queue_pair_queues.h), 0xA0, the
// ports' enables and set-up (P + 0x2000 to P + 0x2010, P = port x 0x200),
// the MAC reset bit (P + 0x2808), link and lane status (P + 0x2800, P +
// 0x280C, QueuePairLinkBlock), the MDIO frame and done registers (0x2084,
// 0x21F0, QueuePairMdioBlock) and the statistics counters (P + 0x2100 to P
// + 0x2188, clear on read, the 64-bit pairs cleared by their high half).
// Every other indexed register is plain storage. Writes of either file are
// observed through its mount table (registers(port), indexed()).
//
// Frames: what a port sends turns round in its 10-gigabit PHY while the
// PHY's loopback (4.0xC000 bit 14) is on, else goes onto the port's wire
// (with its FCS): a loopback plug by default, unplugged, or tied to the
// other port. What arrives with a good FCS goes to the queue engine without
// it; the port's counters count what left and what was taken.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/external_phy.h"
#include "models/parts/mac_counters.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_flash.h"
#include "models/wire/wire.h"
#include "pci/pci_bus.h"
#include "queue_pair_blocks.h"
#include "queue_pair_nvm.h"
#include "queue_pair_phy.h"
#include "queue_pair_queues.h"

namespace sim {

struct QueuePairBoardConfig {
    uint16_t vendor_id = 0x1678;
    uint16_t device_id = 0x0100;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
    unsigned functions = 2;
    // What the NVM is built with when none is given, and which PHYs sit on
    // the MDIO bus: kind 1 (CX4) none, 2 and 5 the 1-gigabit PHY, every
    // other kind the 10-gigabit PHY, each at its port's address.
    QueuePairNvmSettings nvm;
    QueuePairPhySettings phy;
    // Reads of the command register that still show a request busy.
    unsigned nvm_busy_reads = 2;
    unsigned flash_busy_reads = 0;
    // Status reads of the chip that still show a program or erase busy.
    unsigned flash_chip_busy_reads = 0;
    // The flash holds a small image from byte 0 (its first eight bytes set),
    // or nothing at all.
    bool blank_flash = false;
};

class QueuePairBoard {
  public:
    using Config = QueuePairBoardConfig;
    static constexpr unsigned kPorts = 2;
    static constexpr uint32_t kWindowBytes = 0x1000;
    // Direct registers.
    static constexpr uint32_t kNvmCommand = 0x20, kNvmData = 0x24, kFlashCommand = 0x28, kFlashData = 0x2C;
    static constexpr uint32_t kMacControl = 0x30, kDoorbells = 0x40;
    static constexpr uint32_t kWindowIndex = 0x50, kWindowData = 0x54;
    // Indexed registers (port registers at P + offset).
    static constexpr uint32_t kPortStride = 0x200;
    static constexpr uint32_t kPreQueue = 0xA0;
    static constexpr uint32_t kTransmitEnable = 0x2000, kPhyInterface = 0x2004, kReceiveEnable = 0x200C;
    static constexpr uint32_t kPortSetup = 0x2010, kMacReset = 0x2808, kLinkStatus = 0x2800, kLanes = 0x280C;
    static constexpr uint32_t kMdioFrame = 0x2084, kMdioDone = 0x21F0;
    static constexpr uint32_t kFlashBytes = 0x100000;

    // clang-format off
    static constexpr RegisterSpec kDirectTable[] = {
        // name                  offset                access
        {"MAC_CONTROL",          kMacControl,          Access::ReadWrite},
    };
    static constexpr RegisterSpec kIndexedTable[] = {
        {.name = "PRE_QUEUE", .offset = kPreQueue, .access = Access::ReadWrite},
        {.name = "TX_ENABLE", .offset = kTransmitEnable, .access = Access::ReadWrite, .count = kPorts,
         .stride = kPortStride},
        {.name = "PHY_INTERFACE", .offset = kPhyInterface, .access = Access::ReadWrite, .count = kPorts,
         .stride = kPortStride},
        {.name = "PORT_SETUP_8", .offset = 0x2008, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
        {.name = "RX_ENABLE", .offset = kReceiveEnable, .access = Access::ReadWrite, .count = kPorts,
         .stride = kPortStride},
        {.name = "PORT_SETUP", .offset = kPortSetup, .access = Access::ReadWrite, .count = kPorts,
         .stride = kPortStride},
        {.name = "MAC_RESET", .offset = kMacReset, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
        // The statistics: 32-bit counters and the high halves clear on read.
        {.name = "STATS_PORT0", .offset = 0x2100, .access = Access::ClearOnRead, .count = 35},
        {.name = "STATS_PORT1", .offset = 0x2300, .access = Access::ClearOnRead, .count = 35},
        // The low halves of the 64-bit counters (octets out, good packets
        // out, octets in, good packets in) clear with their high half.
        {.name = "GOTC_LOW", .offset = 0x2100, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
        {.name = "GPTC_LOW", .offset = 0x2108, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
        {.name = "GORC_LOW", .offset = 0x213C, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
        {.name = "GPRC_LOW", .offset = 0x2144, .access = Access::ReadWrite, .count = kPorts, .stride = kPortStride},
    };
    // clang-format on

    struct Faults : QueuePairNvmBlock::Faults,
                    QueuePairFlashBlock::Faults,
                    QueuePairMdioBlock::Faults,
                    QueuePairLinkBlock::Faults,
                    QueuePairQueues::Faults {};
    struct Counters : QueuePairNvmBlock::Counters,
                      QueuePairFlashBlock::Counters,
                      QueuePairMdioBlock::Counters,
                      QueuePairQueues::Counters {};

    explicit QueuePairBoard(const QueuePairBoardConfig& config = {}, std::vector<uint16_t> nvm = {});
    QueuePairBoard(const QueuePairBoard&) = delete;
    QueuePairBoard& operator=(const QueuePairBoard&) = delete;

    const QueuePairBoardConfig& config() const { return config_; }

    // ---- the functions' windows ---------------------------------------------------------
    // What a function's BAR0 reaches.
    std::shared_ptr<MmioDevice> window(unsigned port) { return windows_[port % kPorts]; }
    uint64_t read(unsigned port, uint64_t offset, unsigned width);
    void write(unsigned port, uint64_t offset, unsigned width, uint64_t value);
    // Function 0's window, as the family contract reaches a board.
    uint64_t read(uint64_t offset, unsigned width) { return read(0, offset, width); }
    void write(uint64_t offset, unsigned width, uint64_t value) { write(0, offset, width, value); }

    // Power-on reset of every register and block; NVM, flash and PHYs keep
    // what they hold.
    void reset();

    ModelRegisterFile& registers(unsigned port = 0) { return *direct_[port % kPorts]; }
    ModelRegisterFile& indexed() { return indexed_; }
    // An indexed register with its side effects.
    uint32_t indexed_read(uint32_t reg);
    void indexed_write(uint32_t reg, uint32_t value);

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- parts ----------------------------------------------------------------------------
    std::vector<uint16_t>& nvm() { return nvm_; }
    SpiFlash& flash() { return *flash_; }
    MdioBus& mdio() { return mdio_; }
    // The port's 10-gigabit or 1-gigabit PHY (nullptr: none of that kind).
    QueuePairTengigPhy* tengig_phy(unsigned port) { return tengig_[port % kPorts].get(); }
    QueuePairGigabitPhy* gigabit_phy(unsigned port) { return gigabit_[port % kPorts].get(); }
    MacCounters& statistics(unsigned port) { return *stats_[port % kPorts]; }
    DmaPort& dma(unsigned port = 0) { return dma_[port % kPorts]; }
    void attach_dma(unsigned port, DmaPort dma) { dma_[port % kPorts] = std::move(dma); }

    // The queue engine and its firmware stand-in.
    QueuePairQueues& queues() { return queues_; }

    // The wire behind a port, and the link its lanes see from it: up with a
    // loopback plug (the default) or a tied peer.
    WirePort& wire(unsigned port) { return wire_[port % kPorts]; }
    // Up plugs a loopback plug into an unplugged port; down unplugs it.
    void set_link(unsigned port, bool up);
    bool link(unsigned port) const { return wire_[port % kPorts].link(); }

  private:
    class Function;

    // A frame the queue engine sends from a port, and one arriving at a
    // port with its FCS.
    void transmit(unsigned port, std::span<const uint8_t> frame);
    void arrive(unsigned port, std::span<const uint8_t> frame_with_fcs);

    QueuePairBoardConfig config_;
    std::vector<uint16_t> nvm_;
    std::shared_ptr<SpiFlash> flash_;
    SpiFlashLines lines_;
    MdioBus mdio_;
    std::array<std::shared_ptr<QueuePairTengigPhy>, kPorts> tengig_;
    std::array<std::shared_ptr<QueuePairGigabitPhy>, kPorts> gigabit_;
    std::array<WirePort, kPorts> wire_;
    Faults faults_;
    Counters counters_;
    std::array<DmaPort, kPorts> dma_;

    ModelRegisterFile indexed_{kIndexedTable};
    QueuePairQueues queues_{[this](unsigned port) -> DmaPort& { return dma(port); },
                            [this](unsigned port, std::span<const uint8_t> frame) { transmit(port, frame); }, faults_,
                            counters_};
    QueuePairMdioBlock mdio_block_{mdio_, faults_, counters_};
    QueuePairLinkBlock link_block_{[this](unsigned port) { return link(port); }, faults_};
    std::array<std::unique_ptr<MacCounters>, kPorts> stats_;

    // Per function: its direct registers and their blocks.
    std::array<std::unique_ptr<ModelRegisterFile>, kPorts> direct_;
    std::vector<std::unique_ptr<RegisterBlock>> blocks_;
    std::array<std::shared_ptr<MmioDevice>, kPorts> windows_;
};

// A 1 MB serial flash of the family (JEDEC 20 20 14, 64 KB sectors), busy
// for `busy_reads` status reads after a program or erase.
SpiFlashChip QueuePairFlashChip(unsigned busy_reads = 0);

} // namespace sim
