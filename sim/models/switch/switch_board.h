// A register-level model of one host-interface function of a multi-port
// switch chip, as the switch module drives it: a port function (PF) or the
// virtual function (VF) a PF serves. The registers are numbered as dword
// indexes in the hardware's terms (byte offset = 4 x number); the model's
// tables hold byte offsets.
//
// The board is built wholly on register blocks (models/parts/register_block.h):
//   - the control block: register 0 (bit 2 BAR4 permission; on a VF bit 3
//     resets its queues and clears with the write of 0), register 1 (bit 2
//     switch loopback), the PF's MAC address in 0x28/0x29, the DMA control
//     0x20C3 (bit 0 transmit unit, bit 4 receive unit, bit 29 the PF reset,
//     bits 3 and 7 DMA pending), the reset-done flag 0x13000 bit 8 and the
//     FPGA marker 0x1886A;
//   - the queue block: the 256 receive blocks at 0x4000 + 64q and the 256
//     transmit blocks at 0x8000 + 64q as one window. Enable bits (receive
//     0x4006 bit 0, transmit 0x8006 bit 14) read back at once. On a VF, its
//     block q is its PF's block b + q for the queues it owns; its other
//     blocks read all ones and ignore writes.
//     The ring base words, the ring length and one 16-bit register of each
//     block (receive 0xE, transmit 0xD) keep only their implemented bits.
//   - the push window: 0x40000 + 4 x (256q + i), the four dwords of
//     transmit descriptor i of queue q, run when the fourth is written.
//   - the MSI-X message block: 256 entries of four registers at
//     0x11000 + 4v (address low, high, data, vector control; plain
//     storage of the mount table) and the send registers 0x12400 + v:
//     0x90000000 written there sends entry v's data to its address unless
//     the entry is masked or has no address.
// Frames move on the function's data path (switch_data_path.h): its rings
// through its own DMA port, switch loopback, its wire, the counters.
// The mailboxes (switch_mailbox.h): a PF's windows and controls at
// 0x18000-0x18842 with the switch-manager stand-in behind them; a VF's
// control 0x10 and words 0x20-0x2F, which are its PF's for its index.
// 0x20C4 reads bit 13 (the host interface's state is worth asking).
// Every other register is plain storage (the statistics counters, the VLAN
// and RSS tables, the interrupt registers). The PCI Vital Product Data
// behind the function's VPD capability is the board's image, read one
// dword at a time (vpd_dword); a VF has none.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/sim_physical.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/wire/wire.h"
#include "switch_data_path.h"
#include "switch_mailbox.h"

namespace sim {

// Byte offset of a register number.
constexpr uint32_t SwitchRegister(uint32_t number) { return number * 4u; }

// A VPD image: the identifier string, a read-only section with a part
// number, a serial number, the port number keyword "VP" (two bytes: the
// digits, a single digit followed by 0) and the checksum keyword, and the
// end tag.
std::vector<uint8_t> SwitchVpdImage(unsigned port);

struct SwitchBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x15A4; // 0x15A5: the virtual function
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
    // Register 0 bit 2: this function may reach the global space (BAR4).
    bool bar4_permission = true;
    // A PF's address in 0x28/0x29; a VF's address its PF prepares in its
    // first queue's ring base.
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x00};
    // A VF's default VLAN, which its PF leaves in 0x8007 bits 16-27.
    uint16_t vlan = 0;
    bool fpga = false; // register 0x1886A reads 1
    // PCI Express words: device capabilities (0x74), device control (0x78),
    // link capabilities (0x7C), link status (0x82); MSI-X control (0xB2);
    // ARI (bit 4 of word 0x190).
    uint32_t device_capabilities = 0x0002;
    uint16_t device_control = 0x0020;
    uint32_t link_capabilities = 0x0083; // 8 GT/s, x8
    uint16_t link_status = 0x0083;
    uint16_t msix_control = 0x007F;
    bool ari = false;
    // The PCI VPD image (a PF's; empty: no VPD capability).
    std::vector<uint8_t> vpd = SwitchVpdImage(3);
    // A VF's queues: its block q is its PF's block queue_base + q.
    uint32_t queue_base = 248;
    uint32_t queue_count = 4;
    // A VF's index at its PF: its mailbox is the PF's mailbox for VF
    // vf_index (0-63).
    unsigned vf_index = 0;

    bool virtual_function() const { return device_id == 0x15A5; }
};

class SwitchBoard;

// Register 0, register 1, the MAC address, the DMA control with the PF
// reset, the reset-done flag and the FPGA marker.
class SwitchControlBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kControl = SwitchRegister(0);
    static constexpr uint32_t kLoopback = SwitchRegister(1);
    static constexpr uint32_t kMacLow = SwitchRegister(0x28);
    static constexpr uint32_t kMacHigh = SwitchRegister(0x29);
    static constexpr uint32_t kDmaControl = SwitchRegister(0x20C3);
    static constexpr uint32_t kResetDone = SwitchRegister(0x13000);
    static constexpr uint32_t kFpga = SwitchRegister(0x1886A);
    static constexpr uint32_t kBar4Permission = 0x4, kVfReset = 0x8, kTransmitUnit = 0x1;
    static constexpr uint32_t kPfReset = 0x20000000, kDmaPending = 0x88, kResetDoneBit = 0x100;

    struct Faults {
        bool reset_never_done = false; // 0x13000 bit 8 stays clear after a PF reset; a VF's bit 3 stays set
        bool dma_pending = false;      // 0x20C3 bits 3 and 7 read set
    };
    struct Counters {
        uint64_t pf_resets = 0;
        uint64_t vf_resets = 0;
    };

    SwitchControlBlock(SwitchBoard& board, Faults& faults, Counters& counters)
        : board_(board), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_control(uint32_t offset, uint32_t before, uint32_t value);
    void write_dma(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_dma(uint32_t offset, uint32_t value);

    SwitchBoard& board_;
    Faults& faults_;
    Counters& counters_;
};

// The receive and transmit queue blocks, one window over both. A PF keeps
// its blocks' registers in a storage of their own (offsets as in the window,
// Offset()), which its rings read; a VF's window reaches its PF's storage.
class SwitchQueueBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kQueues = 256;
    static constexpr uint32_t kRegistersPerQueue = 64;
    static constexpr uint32_t kReceiveBase = SwitchRegister(0x4000);
    static constexpr uint32_t kTransmitBase = SwitchRegister(0x8000);
    static constexpr uint32_t kWindowBytes = 2u * kQueues * kRegistersPerQueue * 4u;
    // Registers of a queue block, by number from its start.
    static constexpr uint32_t kRingBaseLow = 0, kRingBaseHigh = 1, kRingLength = 2, kHead = 4, kTail = 5;
    static constexpr uint32_t kControl = 6, kTag = 7, kBufferControl = 9;
    static constexpr uint32_t kTxPackets = 9, kTxBytesLow = 0xA, kRxPackets = 0xA, kRxDrops = 0xB, kRxBytesLow = 0xC;
    static constexpr uint32_t kReceiveEnable = 0x1, kTransmitEnable = 0x4000;

    // The byte offset of a block's register in the storage (and the window).
    static constexpr uint32_t Offset(bool transmit, uint32_t block, uint32_t reg) {
        return (((transmit ? kQueues : 0u) + block % kQueues) * kRegistersPerQueue + reg % kRegistersPerQueue) * 4u;
    }

    struct Faults {
        bool enable_stuck = false; // a queue's enable bit does not clear
        // Bits of one queue-block register (by register number; 0: none)
        // that read set whatever is written.
        uint32_t stuck_register = 0;
        uint32_t stuck_bits = 0;
        bool head_out_of_range = false; // a head register reads its ring's size
        bool tail_out_of_range = false; // a tail register reads its ring's size
    };

    SwitchQueueBlock(SwitchBoard& board, Faults& faults) : board_(board), faults_(faults) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    void reset() override { storage_.reset(); }
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

    ModelRegisterFile& storage() { return storage_; }
    // A register of receive (transmit false) or transmit block q.
    uint32_t get_queue(bool transmit, uint32_t queue, uint32_t reg) const {
        return storage_.get(Offset(transmit, queue, reg));
    }
    void set_queue(bool transmit, uint32_t queue, uint32_t reg, uint32_t value) {
        storage_.set(Offset(transmit, queue, reg), value);
    }
    // A write as the block's registers take it (an enable bit held by the
    // fault stays).
    void store(bool transmit, uint32_t queue, uint32_t reg, uint32_t value);
    // Queues off, heads and tails 0 (a PF reset), for `count` queues from
    // `first`.
    void stop_queues(uint32_t first, uint32_t count);

  private:
    SwitchBoard& board_;
    Faults& faults_;
    ModelRegisterFile storage_{std::span<const RegisterSpec>{}};
};

// The MSI-X message block: the entries' window at 0x11000 and the send
// registers' window at 0x12400 (two mounts of one block, told apart by
// where they sit).
class SwitchMsixBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kVectors = 256;
    static constexpr uint32_t kEntryBase = SwitchRegister(0x11000);
    static constexpr uint32_t kEntryBytes = kVectors * 16u;
    static constexpr uint32_t kSendBase = SwitchRegister(0x12400);
    static constexpr uint32_t kSendBytes = 768u * 4u;
    static constexpr uint32_t kSend = 0x90000000u;

    struct Faults {
        int silent_vector = -1;    // this vector never sends
        bool all_silent = false;   // no vector sends: every message is lost
        bool masked_sends = false; // a masked entry sends all the same
    };
    struct Counters {
        uint64_t msix_messages = 0;
    };

    SwitchMsixBlock(SwitchBoard& board, Faults& faults, Counters& counters)
        : board_(board), faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    uint32_t window_read(uint32_t offset) override { return get(offset); }
    void window_write(uint32_t offset, uint32_t value) override { set(offset, value); }
    // Entry word k (0-3) of vector v.
    uint32_t entry(uint32_t vector, unsigned word) const { return get(((vector % kVectors) * 4u + word % 4u) * 4u); }

  private:
    void send(uint32_t vector);

    SwitchBoard& board_;
    Faults& faults_;
    Counters& counters_;
    friend class SwitchMsixSendWindow;
};

// The send registers' mount of the MSI-X block.
class SwitchMsixSendWindow : public RegisterBlock {
  public:
    explicit SwitchMsixSendWindow(SwitchMsixBlock& block) : block_(block) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    uint32_t window_read(uint32_t) override { return 0; }
    void window_write(uint32_t offset, uint32_t value) override;

  private:
    SwitchMsixBlock& block_;
};

// The push window: the four dwords of each (queue, descriptor) slot; the
// fourth one's write hands the descriptor to the data path.
class SwitchPushWindow : public RegisterBlock {
  public:
    static constexpr uint32_t kBase = SwitchRegister(0x40000);
    static constexpr uint32_t kBytes = 256u * 256u * 16u;

    explicit SwitchPushWindow(SwitchBoard& board) : board_(board) {}
    std::span<const RegisterSpec> rows() const override { return {}; }
    void reset() override { slots_.clear(); }
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

  private:
    SwitchBoard& board_;
    std::unordered_map<uint32_t, RingDescriptor> slots_;
};

class SwitchBoard : public MmioDevice {
  public:
    using Config = SwitchBoardConfig;

    static constexpr uint64_t kRegisterBytes = 0x400000; // BAR0, 4 MB
    static constexpr uint64_t kMsixBytes = 0x2000;       // the MSI-X table, 8 KB
    static constexpr uint64_t kGlobalBytes = 0x4000000;  // BAR4, the chip's global space, 64 MB

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        {"DMA_CTRL2",          SwitchRegister(0x20C4),  Access::ReadWrite, 0x2000},
        {"PCIE_GLOBAL_TIMEOUT", SwitchRegister(0x3800), Access::ReadWrite, 0, 0xFFFFFFFF, false, 8},
    };
    // clang-format on

    struct Faults : SwitchControlBlock::Faults,
                    SwitchQueueBlock::Faults,
                    SwitchDataPath::Faults,
                    SwitchMsixBlock::Faults {
        bool vpd_never_done = false; // the VPD capability's flag never rises
        bool all_ones = false;       // every register reads all ones (the device has gone)
    };
    struct Counters : SwitchControlBlock::Counters, SwitchDataPath::Counters, SwitchMsixBlock::Counters {
        uint64_t vpd_reads = 0;
    };

    explicit SwitchBoard(const SwitchBoardConfig& config = {});

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value, the queues off.
    void reset();

    const SwitchBoardConfig& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    const ModelRegisterFile& registers() const { return regs_; }
    uint32_t reg(uint32_t number) { return static_cast<uint32_t>(read(SwitchRegister(number), 4)); }
    void reg_write(uint32_t number, uint32_t value) { write(SwitchRegister(number), 4, value); }
    // A plain store, no rules (a queue block's register too).
    void set_reg(uint32_t number, uint32_t value);
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }
    SwitchQueueBlock& queues() { return queues_; }
    SwitchMsixBlock& msix_block() { return msix_block_; }

    // ---- frames ------------------------------------------------------------------------------
    SwitchDataPath& data_path() { return data_path_; }
    RingEngine& rings() { return data_path_.rings(); }
    DmaPort& dma() { return data_path_.dma(); }
    void attach_dma(DmaPort dma) { data_path_.attach_dma(std::move(dma)); }
    // What the function's port is plugged into (its frames carry their FCS).
    WirePort& wire() { return wire_; }

    // ---- the virtual function ---------------------------------------------------------------
    // A VF's registers reach its PF's queue blocks; the PF leaves the VF's
    // MAC address in the VF's first queue's ring base and its VLAN in that
    // queue's 0x8007 bits 16-27.
    void attach_pf(std::shared_ptr<SwitchBoard> pf);
    SwitchBoard* pf() const { return pf_.get(); }
    // The PF block a VF's queue q is (false: the VF does not own it).
    bool pf_queue(uint32_t queue, uint32_t& pf_block) const;

    // ---- PCI Vital Product Data -------------------------------------------------------------
    const std::vector<uint8_t>& vpd() const { return vpd_; }
    void set_vpd(std::vector<uint8_t> image) { vpd_ = std::move(image); }
    // The dword at a VPD byte address (bytes past the image read 0); false
    // while the fault holds the flag down.
    bool vpd_dword(uint32_t address, uint32_t& data);

    // ---- the mailboxes --------------------------------------------------------------------------
    // A PF's own (to the switch manager and its VFs); a VF's are its PF's.
    SwitchMailbox& mailbox() { return pf_ != nullptr ? pf_->mailbox() : *mailbox_; }

    // ---- the other windows ----------------------------------------------------------------
    std::shared_ptr<RegisterFile> msix_table() { return msix_; }

    // The PF reset of 0x20C3 bit 29: queues off, heads and tails 0, the
    // reset-done flag set.
    void pf_reset();
    // A VF's queue reset (register 0 bit 3): its queues off.
    void vf_reset();

  private:
    SwitchBoardConfig config_;
    ModelRegisterFile regs_{kRegisterTable};
    Faults faults_;
    Counters counters_;
    SwitchControlBlock control_{*this, faults_, counters_};
    SwitchQueueBlock queues_{*this, faults_};
    SwitchPushWindow push_{*this};
    SwitchMsixBlock msix_block_{*this, faults_, counters_};
    SwitchMsixSendWindow msix_send_{msix_block_};
    SwitchDataPath data_path_{*this, faults_, counters_};
    WirePort wire_;
    std::shared_ptr<SwitchBoard> pf_;
    // A PF's mailboxes and their window; a VF's window onto its PF's.
    std::unique_ptr<SwitchMailbox> mailbox_;
    std::unique_ptr<SwitchPfMailboxBlock> pf_mailbox_block_;
    std::unique_ptr<SwitchVfMailboxBlock> vf_mailbox_block_;
    std::vector<uint8_t> vpd_;
    std::shared_ptr<RegisterFile> msix_ = std::make_shared<RegisterFile>();
};

} // namespace sim
