// The SR-IOV capability of a physical function and the virtual functions it
// puts on the bus, for any adapter family.
//
// The PF's extended capability chain gets two plain capabilities at 0x100
// and 0x140 and ends in SR-IOV at 0x160 (or, for a family whose chain is
// its own, SR-IOV alone is linked onto it at 0x160): header 0x00010010;
// capabilities at +4 (0); control at +8 (bit 0 VF enable; bits 3 and 4 are
// kept as written); initial and total VFs in +0xC bits 15:0 and 31:16; the
// number of VFs in +0x10 (bits 3:0 by default, the family may keep more)
// with the function dependency link (the PF's function number) in bits
// 23:16; the first-VF offset and stride in +0x14; the VF device id in
// +0x18 bits 31:16; the supported page sizes at +0x1C (4 KB and the usual
// larger ones); the system page size at +0x20 (reset 1, 4 KB); VF BAR 0 to
// 5 at +0x24 to +0x38, which size like BARs: each VF's share is the BAR's
// size, at least one system page, and a write takes only the address bits
// above it (the type bits are read-only, an unimplemented VF BAR reads 0).
// The machine's firmware places the VF BARs as it places the PF's BARs
// (Options::bars), so that their memory is there before the VFs are.
//
// Setting VF enable with k VFs puts k functions on the bus where the
// routing rule puts them: routing id = the PF's + First VF Offset + i x VF
// Stride (a VF past the PF's bus sits on a later bus). A VF reads as a VF
// does: 0xFFFF in its vendor and device id fields (software takes the ids
// from the PF and its SR-IOV capability), the PF's subsystem ids, revision
// and class, BARs that read 0 (its memory is the PF's VF BARs' share i),
// no interrupt pin, memory decoding left to the PF's VF memory enable, and
// the capabilities of a VF of these families: MSI-X at 0x70 (its table at
// offset 0 of VF BAR `vf_msix_bar`, the pending bits at 0x2000), PCI
// Express at 0xA0 (an endpoint with the PF's link capabilities and, as a
// VF's link status is reserved, a Link Status of 0), advanced error
// reporting at 0x100 and alternative routing-id interpretation at 0x150.
// Each VF's register window, made by the family (a family whose VFs are
// reached through the PF makes none), lies in physical memory at (VF BAR 0
// & ~0xF) + i x S, where S is VF BAR 0's share. Clearing the bit takes
// both away again.
#pragma once

#include <array>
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
    static constexpr uint32_t kSupportedPageSizes = kOffset + 0x1C;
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
        // The VF BARs: kind (a 64-bit BAR takes the next one as its high
        // half), each VF's share in bytes, and where the machine's firmware
        // placed the first VF's share (0: not placed).
        struct VfBar {
            PciFunction::BarKind kind = PciFunction::BarKind::None;
            uint64_t size = 0;
            uint64_t base = 0;
        };
        std::array<VfBar, 6> bars{};
        // The VFs' MSI-X: vectors and the VF BAR holding table and pending bits.
        uint16_t vf_msix_vectors = 3;
        uint8_t vf_msix_bar = 3;
    };
    // 4 KB, 8 KB, 64 KB, 256 KB, 1 MB and 4 MB pages.
    static constexpr uint32_t kPageSizesSupported = 0x553;
    static constexpr uint32_t kVfPendingBitsOffset = 0x2000;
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
    // Where the routing rule puts VF i.
    PciAddress vf_address(unsigned vf) const;
    uint64_t window_base(unsigned vf) const;
    std::shared_ptr<MmioDevice> window(unsigned vf) const;
    // The configuration writes of the control register, in order.
    const std::vector<uint32_t>& control_writes() const { return control_writes_; }

  private:
    void control_written(uint32_t value, uint32_t& stored);
    void vf_bar_written(unsigned index, uint32_t value, uint32_t& stored) const;
    void enable();
    void disable();
    void shape(PciFunction& vf) const;
    // A VF's share of VF BAR index: its size, at least one system page.
    uint64_t share(unsigned index) const;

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
