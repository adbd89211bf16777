// The 10-gigabit board's interrupts as a block mounted at 0: the extended
// cause register EICR 0x800 (read clears; a link change through the wire is
// latched before it is read), its set register EICS 0x808, the mask's set
// and clear registers EIMS 0x880 and EIMC 0x888, the auto-clear register
// EIAC 0x810 (plain storage the causes read), and PBACL 0x11068, which reads
// the pending vectors while MSI-X is on. GPIE 0x898 and the vector
// allocation registers 0x900 + 4k are plain storage. A rise of (EICR AND
// EIMS) goes out as message_interrupts.h says, EICR bit i to MSI-X entry i;
// once a vector's message went, its cause is cleared when EIAC names it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "models/parts/message_interrupts.h"
#include "models/parts/register_block.h"

namespace sim {

class TengigInterrupts : public RegisterBlock {
  public:
    static constexpr uint32_t kEicr = 0x00800, kEics = 0x00808, kEiac = 0x00810, kEims = 0x00880, kEimc = 0x00888;
    static constexpr uint32_t kPbacl = 0x11068;
    struct Faults {
        bool eiac_ignored = false; // causes stay set after their message
    };
    // `links`: the link register whose read latches a change through the
    // wire into EICR.
    TengigInterrupts(ModelRegisterFile& registers, DmaPort& dma, uint32_t links);
    std::span<const RegisterSpec> rows() const override;

    // The MSI-X table of `entries` vectors to put behind BAR 4 (none for 0).
    std::shared_ptr<MsixTable> attach_interrupts(PciFunction& function, PciBus& bus, unsigned entries);
    InterruptCauses& causes() { return causes_; }
    MessageInterrupts& messages() { return messages_; }
    Faults& interrupt_faults() { return faults_; }

  private:
    uint32_t read_cause(uint32_t offset, uint32_t value);
    void write_cause(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_pending(uint32_t offset, uint32_t value);
    void write_pending(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[];

    ModelRegisterFile& regs_;
    DmaPort& dma_;
    uint32_t links_;
    InterruptCauses causes_{regs_, {kEicr, kEics, kEims, kEimc, kEiac}};
    MessageInterrupts messages_;
    Faults faults_;
};

} // namespace sim
