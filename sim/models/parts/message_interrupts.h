// How a board model's interrupts reach the host: a cause register with its
// mask, and the delivery of a rise of (cause AND mask) as the PCI function
// is configured.
//
// InterruptCauses keeps a cause register, its set and mask registers (and
// an auto-clear register) in the board's register file and reports each
// rise of (cause AND mask) once: a cause that stays set and unmasked does
// not report again until it was cleared or masked in between.
//
// MessageInterrupts delivers such a rise. With MSI-X enabled (bit 31 of the
// capability's first dword) it sends the vectors the board names: an entry
// of the MSI-X table (16 bytes: address low, address high, data, vector
// control) whose control bit 0 is set keeps its message pending until it is
// unmasked; an unmasked entry's data goes out as a dword to its 64-bit
// address in simulated memory. With MSI enabled (bit 16 of that
// capability's first dword) and MSI-X off, the capability's 16-bit message
// data goes out as a dword to its 64-bit message address. With neither, and
// the command register's interrupt-disable bit (10) clear, the function's
// interrupt line is asserted at the driver stand-in. Messages are bus-master
// writes: they go through the board's DMA port and are refused while bus
// mastering is off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "models/parts/dma_port.h"
#include "models/parts/register_file.h"
#include "pci/pci_bus.h"

namespace sim {

class InterruptCauses {
  public:
    struct Layout {
        uint32_t cause;      // read clears (writes follow the board's rule)
        uint32_t cause_set;  // written bits set causes
        uint32_t mask_set;   // written bits unmask; reads the mask
        uint32_t mask_clear; // written bits mask (reads the last write)
        uint32_t auto_clear; // 0: none
    };
    InterruptCauses(ModelRegisterFile& registers, Layout layout) : regs_(registers), layout_(layout) {}

    // The board's say over a rise: the rising bits of (cause AND mask).
    void on_rise(std::function<void(uint32_t rising)> rise) { rise_ = std::move(rise); }

    // A board calls these before its own rules; they answer true for the
    // offsets that are theirs.
    bool read(uint32_t offset, uint32_t& value);
    bool write(uint32_t offset, uint32_t value);

    // Causes the board raises itself, and causes a message cleared.
    void raise(uint32_t bits);
    void clear(uint32_t bits);
    uint32_t cause() const { return regs_.get(layout_.cause); }
    uint32_t mask() const { return regs_.get(layout_.mask_set); }
    uint32_t auto_clear() const { return layout_.auto_clear == 0 ? 0 : regs_.get(layout_.auto_clear); }
    // After a reset of the register file nothing is active.
    void reset() { active_ = 0; }

    // Faults: cause bits that never latch.
    uint32_t never_latch = 0;

    // What the board raised, what the host could have seen of it (reads of
    // the cause register that found bits set), and raises whose bits the
    // fault kept from latching.
    struct Counters {
        uint64_t raised = 0;
        uint64_t set_reads = 0;
        uint64_t suppressed = 0;
    };
    const Counters& counters() const { return counters_; }

  private:
    void sync();
    void evaluate();

    ModelRegisterFile& regs_;
    Layout layout_;
    std::function<void(uint32_t)> rise_;
    uint32_t active_ = 0;
    Counters counters_;
};

// The MSI-X table behind a BAR: plain storage, with a callback when a
// vector-control dword is written. The pending-bit array the capability
// names follows the table in the same window and reads the pending bits.
class MsixTable : public MmioDevice {
  public:
    MsixTable(unsigned entries, uint32_t window_bytes);
    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    unsigned entries() const { return entries_; }
    uint32_t word(unsigned entry, unsigned dword) const;
    void set_word(unsigned entry, unsigned dword, uint32_t value);
    bool masked(unsigned entry) const { return (word(entry, 3) & 1u) != 0; }
    void on_control_write(std::function<void(unsigned entry)> written) { control_written_ = std::move(written); }
    void set_pending_source(std::function<uint64_t()> pending) { pending_ = std::move(pending); }
    uint32_t pba_offset() const { return (entries_ * 16u + 7u) & ~7u; }
    // Every dword access, in order (observation).
    struct Access {
        bool write;
        uint32_t dword;
    };
    std::vector<Access>& accesses() { return accesses_; }

  private:
    unsigned entries_;
    std::vector<Access> accesses_;
    std::vector<uint32_t> words_;
    std::function<void(unsigned)> control_written_;
    std::function<uint64_t()> pending_;
};

// The MSI-X vectors a rise of causes 20-24 reaches through IVAR: cause
// 20 + k by the register's 4-bit field k (bit 3 valid, bits 2:0 the vector).
uint64_t IvarVectors(uint32_t ivar, uint32_t rising);

class MessageInterrupts {
  public:
    struct Faults {
        bool msi_lost = false;     // MSI messages never arrive
        uint64_t lost_vectors = 0; // MSI-X vectors (a bit each) whose messages never arrive
    };
    struct Counters {
        uint64_t msi_messages = 0;
        uint64_t msix_messages = 0;
        uint64_t line_assertions = 0;
        uint64_t lost = 0;    // dropped by a fault
        uint64_t refused = 0; // refused by the DMA port
    };

    // The function whose configuration decides the delivery, the bus whose
    // driver stand-in sees the line, and the board's DMA port.
    void attach(PciFunction& function, PciBus& bus, DmaPort& dma);
    bool attached() const { return function_ != nullptr; }
    // Makes the MSI-X table (entries as the capability says) to put behind
    // the table's BAR.
    std::shared_ptr<MsixTable> make_table(unsigned entries, uint32_t window_bytes = 0x4000);
    MsixTable* table() { return table_.get(); }

    bool msix_enabled() const;
    bool msi_enabled() const;
    bool line_enabled() const;

    // A rise: under MSI-X the vectors (a bit each) go out; under MSI one
    // message; otherwise the line.
    void signal(uint64_t vectors);
    // One MSI-X vector: sent, or pending while its entry is masked.
    void send_vector(unsigned vector);
    uint64_t pending() const { return pending_; }
    // Told of each MSI-X message that went out (an auto-clear follows it).
    void on_sent(std::function<void(unsigned vector)> sent) { sent_ = std::move(sent); }

    // What the board writes above the 16-bit MSI data (0: zeros).
    void set_msi_upper_half(uint16_t bits) { msi_upper_half_ = bits; }

    // A configuration dword that ignores writes (a fault).
    void freeze_config_dword(uint32_t offset);

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

  private:
    void send_msi();
    void message(uint64_t address, uint32_t data, bool msix);

    PciFunction* function_ = nullptr;
    PciBus* bus_ = nullptr;
    DmaPort* dma_ = nullptr;
    std::shared_ptr<MsixTable> table_;
    uint64_t pending_ = 0;
    uint16_t msi_upper_half_ = 0;
    std::function<void(unsigned)> sent_;
    Faults faults_;
    Counters counters_;
};

} // namespace sim
