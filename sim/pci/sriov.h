// The SR-IOV capability of a physical function and the virtual functions it
// puts on the bus, for any adapter family.
//
// The PF's extended capability chain gets two plain capabilities at 0x100
// and 0x140 and ends in SR-IOV at 0x160 (or, for a family whose chain is
// its own, SR-IOV alone is linked onto it at 0x160): header 0x00010010;
// control at +8 (bit 0 VF enable; bits 3 and 4 are kept as written);
// initial and total VFs in +0xC bits 15:0 and 31:16; the number of VFs in
// +0x10 (bits 3:0 by default, the family may keep more); the first-VF
// offset and stride in +0x14; the VF device id in +0x18 bits 31:16; the
// system page size at +0x20 (reset 1); VF BAR 0 to 5 at +0x24 to +0x38.
//
// Setting VF enable with k VFs puts k functions on the bus at the PF's
// routing id + offset + stride x i (vendor of the PF, the VF device id,
// class 02, BARs reading 0) and each VF's register window, made by the
// family (a family whose VFs are reached through the PF makes none), into
// physical memory at (VF BAR 0 & ~0xF) + i x S, where S =
// max(page size << 12, 0x4000). Clearing the bit takes both away again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pci_bus.h"

namespace sim {

class SriovCapability {
  public:
    static constexpr uint32_t kOffset = 0x160;
    static constexpr uint32_t kControl = kOffset + 0x08;
    static constexpr uint32_t kTotal = kOffset + 0x0C;
    static constexpr uint32_t kNumber = kOffset + 0x10;
    static constexpr uint32_t kRouting = kOffset + 0x14;
    static constexpr uint32_t kDevice = kOffset + 0x18;
    static constexpr uint32_t kPageSize = kOffset + 0x20;
    static constexpr uint32_t kVfBar0 = kOffset + 0x24;
    static constexpr uint32_t kVfBar3 = kOffset + 0x30;
    static constexpr uint32_t kVfEnable = 0x1;
    static constexpr uint32_t kWindowBytes = 0x4000;

    struct Options {
        uint16_t total_vfs = 1;
        uint16_t vf_device_id = 0;
        uint16_t first_offset = 0x80;
        uint16_t stride = 2;
        // The bits of the NumVFs field the capability keeps.
        uint16_t number_mask = 0xF;
        // The two plain capabilities ahead of SR-IOV; without them the
        // capability is linked onto the function's own chain.
        bool leading_capabilities = true;
        // Where VF i goes on the bus, for a family whose software names its
        // VFs at addresses of its own (empty: the routing id above). A VF
        // whose address another function holds is not put on the bus.
        std::function<PciAddress(unsigned vf)> address_of;
    };
    // Makes VF i's register window; called at each enable.
    using WindowFactory = std::function<std::shared_ptr<MmioDevice>(unsigned vf)>;
    // Told after the VFs were enabled (their number) and after they went (0).
    using Notice = std::function<void(unsigned count)>;

    SriovCapability(PciBus& bus, PciFunction& pf, const Options& options, WindowFactory factory);
    ~SriovCapability();
    SriovCapability(const SriovCapability&) = delete;
    SriovCapability& operator=(const SriovCapability&) = delete;

    void on_change(Notice notice) { notice_ = std::move(notice); }

    bool enabled() const { return !vfs_.empty(); }
    unsigned vf_count() const { return static_cast<unsigned>(vfs_.size()); }
    // VF i's function and where its window lies (nullptr / 0 while off).
    PciFunction* vf_function(unsigned vf);
    PciAddress vf_address(unsigned vf) const;
    uint64_t window_base(unsigned vf) const;
    std::shared_ptr<MmioDevice> window(unsigned vf) const;
    // The configuration writes of the control register, in order.
    const std::vector<uint32_t>& control_writes() const { return control_writes_; }

  private:
    void control_written(uint32_t value, uint32_t& stored);
    void enable();
    void disable();
    uint64_t stride_bytes() const;

    PciBus& bus_;
    PciFunction& pf_;
    Options options_;
    WindowFactory factory_;
    Notice notice_;
    struct Vf {
        PciAddress address;
        uint64_t base;
        std::shared_ptr<MmioDevice> window;
        bool on_bus = true;
    };
    std::vector<Vf> vfs_;
    std::vector<uint32_t> control_writes_;
};

} // namespace sim
