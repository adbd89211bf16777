// A register-level model of the first 10-gigabit controller: one PCI or
// PCI-X function with a 128 KB register window (BAR0), a parallel flash
// behind BAR1, and an I/O BAR reaching the registers through an offset
// port (base) and a data port (base + 4).
//
// Its registers, as blocks of one mount table:
//   0x0000 device control 0: bits 20-26 (the MAC reset) and 3 (a link
//          reset) clear themselves, bit 5 MAC loopback
//   0x0008 device control 1: bit 13 (the NVM reset) clears itself
//   0x0010 device status: bit 1 link, bits 11-15 the bus (configuration)
//   0x0018 the Microwire lines (bit 0 SK, 1 CS, 2 DI, 3 DO) of a 64-word
//          part, bits 4-5 the flash write control (0x20 lets the flash take
//          commands until 0x10 is written)
//   0x0080 / 0x0088 / 0x0090 / 0x0098 interrupt cause (clears on read; bit
//          2 a link change) / cause set / mask set / mask clear
//   0x0100 receive control (bit 1 enable, bit 2 keeps bad frames, bit 26
//          strips the FCS), 0x0600 transmit control (bit 1 enable)
//   0x0118-0x0130, 0x0608-0x0620 the receive and transmit rings (base,
//          length, head, tail) on the ring engine, keeping their
//          implemented bits; 0x0108 / 0x0110 the flow-control water marks,
//          0x0138 / 0x0628 the delay timers and 0x0640 the pause time keep
//          theirs too
//   0x0720 XPCSS status: bit 12 lanes aligned (with the link)
//   0x0758 / 0x0760 MDIO command and data: clause-45 address (00), write
//          (01) and read (10) cycles, bit 30 clears at once
//   0x2000-0x21D8 the statistics, clear on read (received frames
//          0x2000/0x2004 and transmitted 0x2100/0x2104 fed by traffic)
//   0x4058 / 0x4060 receive and transmit FIFO page select, 0x5000 / 0x6000
//          the 4 KB windows onto the 256 KB receive and 32 KB transmit
//          stores
// The link follows the wire, or stays down for a number of link resets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sim_driver.h"
#include "models/parts/dma_port.h"
#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/mac_counters.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/parallel_flash.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/parts/ring_engine.h"

namespace sim {

struct SorvelBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x1048; // 0x1048, 0x109E, 0x1A48 or 0x1B48
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
    // Device status bits 11-15: 66 MHz, 64-bit, PCI-X and its speed.
    uint32_t bus_status = 0x3800;  // PCI-X at 66 MHz on a 64-bit bus
    uint32_t flash_size = 0x20000; // 0: no flash fitted
    uint16_t flash_id = 0xBFD5;
    // NVM word 15 bits 9-10: the flash size the image names.
    uint16_t nvm_flash_code = 1;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};
    // The optics module's vendor name, one letter in each of PHY registers
    // 0x803A-0x803E of device 1.
    std::string vendor_name = "CORVA";
};

// The family's 64-word image: station address (words 0-2), the signature
// (word 10 = 0x4000), subsystem, vendor and device ids (11-14), the flash
// size code (word 15 bits 9-10) and the checksum (word 63, all words sum to
// 0xBABA).
std::vector<uint16_t> BuildSorvelNvm(const SorvelBoardConfig& config);

class SorvelBoard;

// Device control, status, the Microwire lines and the link.
class SorvelControlBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kCtrl = 0x0, kCtrl1 = 0x8, kStatus = 0x10, kLines = 0x18, kXpcss = 0x720;
    static constexpr uint32_t kMacReset = 0x07F00000, kLinkReset = 0x8, kMacLoopback = 0x20, kNvmReset = 0x2000;
    static constexpr uint32_t kSk = 0x1, kCs = 0x2, kDi = 0x4, kDo = 0x8, kFlashEnable = 0x20, kFlashDisable = 0x10;
    static constexpr uint32_t kLinkUp = 0x2, kLanesAligned = 0x1000;

    struct Faults {
        unsigned link_down_resets = 0; // link resets the link stays down for
    };
    struct Counters {
        uint64_t mac_resets = 0;
        uint64_t link_resets = 0;
    };

    SorvelControlBlock(SorvelBoard& board, MicrowireEeprom& eeprom, Faults& faults, Counters& counters)
        : board_(board), eeprom_(eeprom), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;
    void reset() override { flash_writable_ = false; }
    bool flash_writable() const { return flash_writable_; }
    bool link() const;

  private:
    uint32_t read_status(uint32_t offset, uint32_t value);
    uint32_t read_lines(uint32_t offset, uint32_t value);
    uint32_t read_xpcss(uint32_t offset, uint32_t value);
    void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
    void write_lines(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];
    SorvelBoard& board_;
    MicrowireEeprom& eeprom_;
    Faults& faults_;
    Counters& counters_;
    bool flash_writable_ = false;
};

// The interrupt cause, cause-set and mask registers.
class SorvelInterruptBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x80;
    static constexpr uint32_t kCause = 0x0, kCauseSet = 0x8, kMaskSet = 0x10, kMaskClear = 0x18;
    static constexpr uint32_t kLinkChange = 0x4;
    struct Faults {
        uint32_t causes_never_latch = 0; // cause bits that neither an event nor the cause-set register latches
    };
    explicit SorvelInterruptBlock(const Faults& faults) : faults_(faults) {}
    std::span<const RegisterSpec> rows() const override;
    void raise(uint32_t bits) { set(kCause, get(kCause) | (bits & ~faults_.causes_never_latch)); }

  private:
    void write_set(uint32_t offset, uint32_t before, uint32_t value);
    void write_mask_set(uint32_t offset, uint32_t before, uint32_t value);
    void write_mask_clear(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    const Faults& faults_;
};

// MDIO command (0x758) and data (0x760).
class SorvelMdioBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = 0x758;
    static constexpr uint32_t kCommand = 0x0, kData = 0x8, kStart = 0x40000000;
    struct Faults {
        bool mdio_busy = false; // the start bit never clears
    };
    struct Counters {
        uint64_t mdio_cycles = 0;
    };
    SorvelMdioBlock(MdioBus& bus, Faults& faults, Counters& counters)
        : bus_(bus), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_command(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];
    MdioBus& bus_;
    Faults& faults_;
    Counters& counters_;
};

// The rings, the frame path in loopback and the statistics.
class SorvelDataPath : public RegisterBlock {
  public:
    static constexpr uint32_t kRctl = 0x100, kTctl = 0x600;
    static constexpr uint32_t kEnable = 0x2, kStoreBad = 0x4, kStripFcs = 0x04000000;
    static constexpr uint32_t kRxRing = 0x118, kTxRing = 0x608;
    static constexpr uint32_t kBufferBytes = 0x4000;
    struct Counters {
        uint64_t frames_looped = 0;
        uint64_t frames_lost = 0;    // sent with no loopback on
        uint64_t frames_dropped = 0; // the receive unit off
    };

    SorvelDataPath(ModelRegisterFile& registers, DmaPort& dma, Counters& counters);
    ~SorvelDataPath() override;
    std::span<const RegisterSpec> rows() const override;
    void reset() override;
    RingEngine& rings() { return *rings_; }
    MacCounters& statistics() { return *statistics_; }

  private:
    void write_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_base(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_statistic(uint32_t offset, uint32_t value);
    void send(TxPacket& packet);
    static const RegisterSpec kRows[];

    ModelRegisterFile& regs_;
    DmaPort& dma_;
    Counters& counters_;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    std::unique_ptr<MacCounters> statistics_;
};

// The FIFO page selects and their windows.
class SorvelFifoBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kRxPage = 0x4058, kTxPage = 0x4060, kRxWindow = 0x5000, kTxWindow = 0x6000;
    static constexpr uint32_t kRxBytes = 0x40000, kTxBytes = 0x8000, kPage = 0x1000;
    explicit SorvelFifoBlock(const ModelRegisterFile& registers);
    std::span<const RegisterSpec> rows() const override;
    uint32_t window_read(uint32_t offset) override;
    std::vector<uint32_t>& rx_store() { return rx_; }
    std::vector<uint32_t>& tx_store() { return tx_; }

  private:
    static const RegisterSpec kRows[];
    const ModelRegisterFile& regs_;
    std::vector<uint32_t> rx_;
    std::vector<uint32_t> tx_;
};

class SorvelBoard : public MmioDevice {
  public:
    using Config = SorvelBoardConfig;
    static constexpr uint32_t kWindowBytes = 0x20000;
    static constexpr uint16_t kIoBar = 8;

    // clang-format off
    static constexpr RegisterSpec kTable[] = {
        {.name = "MAX_FRAME_SIZE", .offset = 0x0020, .access = Access::ReadWrite},
        {.name = "FC_LOW_WATER", .offset = 0x0108, .access = Access::ReadWrite, .reserved = 0x7FFF0007},
        {.name = "FC_HIGH_WATER", .offset = 0x0110, .access = Access::ReadWrite, .reserved = 0xFFFF0007},
        {.name = "RECEIVE_DELAY_TIMER", .offset = 0x0138, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
        {.name = "TRANSMIT_DELAY_TIMER", .offset = 0x0628, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
        {.name = "RECEIVE_ADDRESS", .offset = 0x0180, .access = Access::ReadWrite, .count = 6},
        {.name = "MULTICAST_TABLE", .offset = 0x0200, .access = Access::ReadWrite, .count = 128},
        {.name = "VLAN_FILTER_TABLE", .offset = 0x0400, .access = Access::ReadWrite, .count = 128},
        {.name = "PAUSE_TIME", .offset = 0x0640, .access = Access::ReadWrite, .reserved = 0xFFFF0000},
        {.name = "MAC_LOOPBACK_CONTROL", .offset = 0x4050, .access = Access::ReadWrite},
    };
    // clang-format on

    struct Faults : SorvelControlBlock::Faults, SorvelInterruptBlock::Faults, SorvelMdioBlock::Faults {
        // A register bit that reads 1 whatever was written (none while
        // stuck_bits is 0).
        uint32_t stuck_offset = 0;
        uint32_t stuck_bits = 0;
    };
    struct Counters : SorvelControlBlock::Counters, SorvelMdioBlock::Counters, SorvelDataPath::Counters {};

    explicit SorvelBoard(const SorvelBoardConfig& config = {}, std::vector<uint16_t> nvm = {});
    SorvelBoard(const SorvelBoard&) = delete;
    SorvelBoard& operator=(const SorvelBoard&) = delete;

    const SorvelBoardConfig& config() const { return config_; }

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;
    std::shared_ptr<PortDevice> io_ports(uint16_t base);
    std::shared_ptr<MmioDevice> flash_window();
    void reset();

    ModelRegisterFile& registers() { return regs_; }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    MicrowireEeprom& eeprom() { return *eeprom_; }
    std::vector<uint16_t>& nvm() { return eeprom_->words(); }
    ParallelFlash* flash() { return flash_.get(); }
    MdioBus& mdio() { return mdio_; }
    MdioPhy& phy() { return *phy_; }
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort dma) { dma_ = std::move(dma); }
    RingEngine& rings() { return data_path_.rings(); }
    MacCounters& statistics() { return data_path_.statistics(); }
    SorvelFifoBlock& fifo() { return fifo_; }

    void set_link(bool up);
    bool wire_link() const { return link_; }
    bool link() const { return control_.link(); }
    void raise(uint32_t cause) { interrupts_.raise(cause); }

  private:
    class Ports;
    class FlashGate;

    SorvelBoardConfig config_;
    std::shared_ptr<MicrowireEeprom> eeprom_;
    std::shared_ptr<ParallelFlash> flash_;
    MdioBus mdio_;
    std::shared_ptr<MdioPhy> phy_;
    Faults faults_;
    Counters counters_;
    DmaPort dma_;
    bool link_ = false;

    ModelRegisterFile regs_{kTable};
    SorvelControlBlock control_;
    SorvelInterruptBlock interrupts_;
    SorvelMdioBlock mdio_block_;
    SorvelDataPath data_path_;
    SorvelFifoBlock fifo_;
};

} // namespace sim
