#include "sriov.h"

#include <vector>

namespace sim {

namespace {

// Extended capability header: id, version 1, next pointer.
uint32_t header(uint16_t id, uint32_t next) { return id | 1u << 16 | next << 20; }

constexpr uint16_t kErrorReporting = 0x0001;
constexpr uint16_t kSerialNumber = 0x0003;
constexpr uint16_t kSriov = 0x0010;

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
    pf_.poke32(kRouting, static_cast<uint32_t>(options_.stride) << 16 | options_.first_offset);
    pf_.poke32(kDevice, static_cast<uint32_t>(options_.vf_device_id) << 16);
    pf_.poke32(kPageSize, 1);
    // The fixed fields read back as they are.
    for (uint32_t fixed : {kOffset, kTotal, kRouting, kDevice})
        pf_.on_write(fixed, [](uint32_t, uint32_t, uint32_t&) {});
    pf_.on_write(kNumber,
                 [this](uint32_t, uint32_t value, uint32_t& stored) { stored = value & options_.number_mask; });
    pf_.on_write(kControl, [this](uint32_t, uint32_t value, uint32_t& stored) { control_written(value, stored); });
}

SriovCapability::~SriovCapability() {
    for (const Vf& vf : vfs_)
        if (vf.window)
            bus_.host().physical().remove_device(vf.base);
}

void SriovCapability::control_written(uint32_t value, uint32_t& stored) {
    control_writes_.push_back(value);
    const bool was = (stored & kVfEnable) != 0;
    stored = value;
    const bool now = (value & kVfEnable) != 0;
    if (now && !was)
        enable();
    else if (!now && was)
        disable();
}

uint64_t SriovCapability::stride_bytes() const {
    const uint64_t page = static_cast<uint64_t>(pf_.peek32(kPageSize)) << 12;
    return page < kWindowBytes ? kWindowBytes : page;
}

PciAddress SriovCapability::vf_address(unsigned vf) const {
    if (options_.address_of)
        return options_.address_of(vf);
    const PciAddress& pf = pf_.address();
    const uint32_t routing = static_cast<uint32_t>(pf.bus) << 8 | (pf.device & 0x1Fu) << 3 | (pf.function & 7u);
    const uint32_t id = routing + options_.first_offset + options_.stride * vf;
    return PciAddress::at(static_cast<uint8_t>(id >> 8), static_cast<uint8_t>((id >> 3) & 0x1F),
                          static_cast<uint8_t>(id & 7), pf.segment);
}

void SriovCapability::enable() {
    const unsigned count = pf_.peek32(kNumber) & options_.number_mask;
    const uint64_t first = pf_.peek32(kVfBar0) & ~0xFull;
    unsigned enabled = 0;
    for (unsigned i = 0; i < count && i < options_.total_vfs; ++i, ++enabled) {
        Vf vf{vf_address(i), first + i * stride_bytes(), factory_ ? factory_(i) : nullptr};
        vf.on_bus = bus_.find(vf.address) == nullptr;
        if (vf.on_bus) {
            PciFunction& function = bus_.add_function(vf.address);
            function.identity(pf_.vendor(), options_.vf_device_id, pf_.peek16(0x2C), pf_.peek16(0x2E), pf_.peek8(0x08))
                .class_code(0x02, 0x00);
        }
        if (vf.window)
            bus_.host().physical().add_device(vf.base, kWindowBytes, vf.window);
        vfs_.push_back(std::move(vf));
    }
    if (notice_)
        notice_(enabled);
}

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

PciFunction* SriovCapability::vf_function(unsigned vf) {
    return vf < vfs_.size() && vfs_[vf].on_bus ? bus_.find(vfs_[vf].address) : nullptr;
}

uint64_t SriovCapability::window_base(unsigned vf) const { return vf < vfs_.size() ? vfs_[vf].base : 0; }

std::shared_ptr<MmioDevice> SriovCapability::window(unsigned vf) const {
    return vf < vfs_.size() ? vfs_[vf].window : nullptr;
}

} // namespace sim
