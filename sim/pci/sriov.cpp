/*
 * Builds the SR-IOV capability in a physical function's configuration space and turns writes to it
 * into virtual functions on the bus. The constructor pokes the reset values first and then hooks
 * the registers, so that later writes keep the read-only bits. A control write that flips VF
 * enable runs enable() or disable(). enable() reads the VF count, the page size and the VF BARs
 * back from configuration space, so software has to program those before it sets the bit. What it
 * made stays in vfs_, and disable() works from that list, not from the registers.
 */
#include "sriov.h"

#include <vector>

namespace sim {

namespace {

// Extended capability header: id, version 1, next pointer.
uint32_t header(uint16_t id, uint32_t next) { return id | 1u << 16 | next << 20; }

constexpr uint16_t kErrorReporting = 0x0001;
constexpr uint16_t kSerialNumber = 0x0003;
constexpr uint16_t kSriov = 0x0010;
constexpr uint16_t kAlternativeRouting = 0x000E;

} // namespace

SriovCapability::SriovCapability(PciBus& bus, PciFunction& pf, const Options& options, WindowFactory factory)
    : bus_(bus), pf_(pf), options_(options), factory_(std::move(factory)) {
    if (options_.leading_capabilities) {
        pf_.poke32(0x100, header(kErrorReporting, 0x140));
        pf_.poke32(0x140, header(kSerialNumber, kOffset));
        pf_.poke32(kOffset, header(kSriov, 0));
    } else {
        (void)pf_.add_extended_capability(kSriov, 1, kOffset, std::vector<uint8_t>(0x3C, 0));
    }
    pf_.poke32(kTotal, static_cast<uint32_t>(options_.total_vfs) << 16 | options_.total_vfs);
    // The function dependency link: the PF depends on no other function.
    pf_.poke32(kNumber, static_cast<uint32_t>(pf_.address().function & 7u) << 16);
    pf_.poke32(kRouting, static_cast<uint32_t>(options_.stride) << 16 | options_.first_offset);
    pf_.poke32(kDevice, static_cast<uint32_t>(options_.vf_device_id) << 16);
    pf_.poke32(kSupportedPageSizes, kPageSizesSupported);
    pf_.poke32(kPageSize, 1);
    // The VF BARs where the firmware placed them; a 64-bit one takes the
    // next register as its high half.
    for (unsigned i = 0; i < options_.bars.size(); ++i) {
        Options::VfBar& bar = options_.bars[i];
        const uint32_t at = kVfBar0 + 4 * i;
        if (bar.kind == PciFunction::BarKind::Memory32) {
            pf_.poke32(at, static_cast<uint32_t>(bar.base) & ~0xFu);
        } else if (bar.kind == PciFunction::BarKind::Memory64 && i + 1 < options_.bars.size()) {
            pf_.poke32(at, (static_cast<uint32_t>(bar.base) & ~0xFu) | 0x4u);
            pf_.poke32(at + 4, static_cast<uint32_t>(bar.base >> 32));
            // The next slot becomes the high half, and ++i steps over it so that the loop does not
            // clear it. A 64-bit BAR in slot 5 has no partner and ends up unimplemented in the
            // else branch.
            options_.bars[i + 1] = Options::VfBar{PciFunction::BarKind::Memory64High, 0, 0};
            ++i;
        } else {
            bar = Options::VfBar{};
        }
    }
    for (unsigned i = 0; i < options_.bars.size(); ++i)
        pf_.on_write(kVfBar0 + 4 * i,
                     [this, i](uint32_t, uint32_t value, uint32_t& stored) { vf_bar_written(i, value, stored); });
    // The fixed fields read back as they are.
    for (uint32_t fixed : {kOffset, kOffset + 4, kTotal, kRouting, kDevice, kSupportedPageSizes, kOffset + 0x3C})
        pf_.on_write(fixed, [](uint32_t, uint32_t, uint32_t&) {});
    pf_.on_write(kNumber, [this](uint32_t, uint32_t value, uint32_t& stored) {
        // Only the mask's bits change and the dependency link survives: with mask 0xF, writing
        // 0x14 over 0x00010000 stores 0x00010004.
        stored = (value & options_.number_mask) | (stored & 0x00FF0000u);
    });
    // One page size of those supported.
    pf_.on_write(kPageSize, [](uint32_t, uint32_t value, uint32_t& stored) {
        // 0x10 (64 KB) is taken; 0x3 names two sizes, 0x4 is not supported and 0 names none, so
        // each of these leaves the old size.
        if ((value & kPageSizesSupported) != 0 && (value & (value - 1)) == 0)
            stored = value;
    });
    pf_.on_write(kControl, [this](uint32_t, uint32_t value, uint32_t& stored) { control_written(value, stored); });
}

SriovCapability::~SriovCapability() {
    for (const Vf& vf : vfs_)
        if (vf.window)
            bus_.host().physical().remove_device(vf.base);
}

void SriovCapability::control_written(uint32_t value, uint32_t& stored) {
    control_writes_.push_back(value);
    // Only a change of the bit acts. Writing 0x9 over 0x1 keeps the VFs as they are, so a new VF
    // count or BAR takes effect at the next enable.
    const bool was = (stored & kVfEnable) != 0;
    stored = value;
    const bool now = (value & kVfEnable) != 0;
    if (now && !was)
        enable();
    else if (!now && was)
        disable();
}

uint64_t SriovCapability::share(unsigned index) const {
    // Bit n of the register stands for 4 KB << n, hence the shift: 0x10 gives 0x10000, and a BAR
    // of 0x4000 bytes then has a share of 0x10000. A size of 0 counts as kWindowBytes.
    const uint64_t page = static_cast<uint64_t>(pf_.peek32(kPageSize)) << 12;
    const uint64_t size = options_.bars[index].size != 0 ? options_.bars[index].size : kWindowBytes;
    return size < page ? page : size;
}

void SriovCapability::vf_bar_written(unsigned index, uint32_t value, uint32_t& stored) const {
    // The address bits above one VF's share, the share taken up to a power
    // of two.
    const auto mask = [this](unsigned bar) {
        uint64_t span = 16;
        // A share of 0x6000 gives span 0x8000. The second test stops before the shift would turn
        // span into 0 and the loop would never end.
        while (span < share(bar) && span < (1ull << 63))
            span <<= 1;
        return ~(span - 1);
    };
    switch (options_.bars[index].kind) {
    case PciFunction::BarKind::Memory32:
    case PciFunction::BarKind::Memory64:
        stored = (value & static_cast<uint32_t>(mask(index)) & ~0xFu) | (stored & 0xFu);
        break;
    case PciFunction::BarKind::Memory64High:
        // The high half follows the mask of the low BAR before it. Up to a 4 GB share every bit is
        // writable; 8 GB clears bit 0.
        stored = index == 0 ? value : value & static_cast<uint32_t>(mask(index - 1) >> 32);
        break;
    default:
        break; // unimplemented: reads 0
    }
}

PciAddress SriovCapability::vf_address(unsigned vf) const {
    const PciAddress& pf = pf_.address();
    const uint32_t routing = static_cast<uint32_t>(pf.bus) << 8 | (pf.device & 0x1Fu) << 3 | (pf.function & 7u);
    // Carries move a VF to a later device or bus. For a PF at bus 1, device 0, function 0 with
    // offset 0x80 and stride 2, VF 3 has id 0x186 (device 0x10, function 6) and VF 64 has 0x200,
    // on bus 2.
    const uint32_t id = routing + options_.first_offset + options_.stride * vf;
    return PciAddress::at(static_cast<uint8_t>(id >> 8), static_cast<uint8_t>((id >> 3) & 0x1F),
                          static_cast<uint8_t>(id & 7), pf.segment);
}

void SriovCapability::enable() {
    const unsigned count = pf_.peek32(kNumber) & options_.number_mask;
    uint64_t first = pf_.peek32(kVfBar0) & ~0xFull;
    if (options_.bars[0].kind == PciFunction::BarKind::Memory64)
        first |= static_cast<uint64_t>(pf_.peek32(kVfBar0 + 4)) << 32;
    unsigned enabled = 0;
    // The count is what software wrote, so total_vfs caps it. With 0 nothing is made, enabled()
    // stays false and the notice still comes.
    for (unsigned i = 0; i < count && i < options_.total_vfs; ++i, ++enabled) {
        Vf vf{vf_address(i), first + i * share(0), factory_ ? factory_(i) : nullptr};
        // An address already taken on the bus is left to its owner: the VF still gets its window
        // and counts as enabled, but vf_function() returns nullptr for it and disable() does not
        // remove the other function.
        vf.on_bus = bus_.find(vf.address) == nullptr;
        if (vf.on_bus)
            shape(bus_.add_function(vf.address));
        if (vf.window)
            bus_.host().physical().add_device(vf.base, kWindowBytes, vf.window);
        vfs_.push_back(std::move(vf));
    }
    if (notice_)
        notice_(enabled);
}

// Uses the addresses and bases saved at enable, since BARs and page size can be rewritten while
// the VFs are up. The list is cleared before the notice, so a listener already sees vf_count() 0.
void SriovCapability::disable() {
    for (const Vf& vf : vfs_) {
        if (vf.window)
            bus_.host().physical().remove_device(vf.base);
        if (vf.on_bus)
            bus_.remove_function(vf.address);
    }
    vfs_.clear();
    if (notice_)
        notice_(0);
}

void SriovCapability::shape(PciFunction& vf) const {
    // No vendor or device id of its own; the rest of the identity is the PF's.
    vf.identity(0xFFFF, 0xFFFF, pf_.peek16(0x2C), pf_.peek16(0x2E), pf_.peek8(0x08))
        .class_code(pf_.peek8(0x0B), pf_.peek8(0x0A), pf_.peek8(0x09));
    // Of the command register a VF has only bus mastering: its memory
    // decoding is the PF's VF memory enable, and it has no INTx.
    vf.on_write(
        0x04, [](uint32_t, uint32_t value, uint32_t& stored) { stored = (stored & 0xFFFF0000u) | (value & 0x0004u); });
    const uint8_t bir = options_.vf_msix_bar & 7u;
    // The field holds the vector count less one: 3 vectors store 2. At least one vector is needed,
    // as 0 would wrap to 0x7FF and read as 2048.
    const uint16_t control = static_cast<uint16_t>((options_.vf_msix_vectors - 1u) & 0x7FFu);
    std::vector<uint8_t> msix = {static_cast<uint8_t>(control),
                                 static_cast<uint8_t>(control >> 8),
                                 bir,
                                 0,
                                 0,
                                 0,
                                 static_cast<uint8_t>(bir | (kVfPendingBitsOffset & 0xF8u)),
                                 static_cast<uint8_t>(kVfPendingBitsOffset >> 8),
                                 0,
                                 0};
    (void)vf.add_capability_at(0x70, 0x11, msix);
    // PCI Express: an endpoint with function-level reset, the PF's link
    // capabilities; its link status is reserved and reads 0.
    const uint8_t pf_pcie = pf_.capability_offset(0x10);
    PcieOptions pcie;
    if (pf_pcie != 0) {
        pcie.supported_payload = pf_.peek8(pf_pcie + 4u) & 7u;
        pcie.link_speed = pf_.peek8(pf_pcie + 0x0Cu) & 0xFu;
        pcie.link_width = static_cast<uint8_t>((pf_.peek16(pf_pcie + 0x0Cu) >> 4) & 0x3Fu);
    }
    const uint8_t at = vf.add_pcie_capability_at(0xA0, pcie);
    if (at != 0) {
        if (pf_pcie != 0)
            vf.poke32(at + 0x0Cu, pf_.peek32(pf_pcie + 0x0Cu));
        vf.poke32(at + 4u, vf.peek32(at + 4u) | 0x10000000u);
        vf.poke16(at + 0x12u, 0);
    }
    (void)vf.add_extended_capability(kErrorReporting, 1, 0x100, std::vector<uint8_t>(0x44, 0));
    (void)vf.add_extended_capability(kAlternativeRouting, 1, 0x150, std::vector<uint8_t>(4, 0));
}

PciFunction* SriovCapability::vf_function(unsigned vf) {
    return vf < vfs_.size() && vfs_[vf].on_bus ? bus_.find(vfs_[vf].address) : nullptr;
}

uint64_t SriovCapability::window_base(unsigned vf) const { return vf < vfs_.size() ? vfs_[vf].base : 0; }

// Shared ownership lets a caller keep the window after disable() has unmapped it. The result is
// also null when the family made none.
std::shared_ptr<MmioDevice> SriovCapability::window(unsigned vf) const {
    return vf < vfs_.size() ? vfs_[vf].window : nullptr;
}

} // namespace sim
