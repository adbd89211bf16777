// The PCI functions of the simulated bus: configuration space with its
// read-only identity, capabilities, BARs and hot-plug slots.
#include "pci_bus.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// Offset from the start of the PCI Express capability, not from the start of configuration space.
constexpr uint32_t kSlotRegisters = 0x18; // slot control (low half), slot status (high half)
// Set means the slot's power is off; a clear bit means it is on.
constexpr uint32_t kPowerControllerOff = 0x0400;
constexpr uint32_t kPresenceDetect = 0x0040; // in the slot status

// Declared ahead because the capability methods call it before its definition further down.
std::vector<uint8_t> pcie_capability_body(const PcieOptions& options);

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. Width 2 gives
// 0xFFFF.
uint32_t all_ones(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u; }

// The address bits a BAR of this size decodes: the size taken up to a power
// of two, at least `least` bytes (16 for memory, 4 for I/O).
uint64_t address_mask(uint64_t size, uint64_t least) {
    // A size of 0x5000 is taken up to 0x8000, so the mask clears the low 15 bits. The 2^63 limit
    // stops the loop before the shift would push the span to 0 and make it endless.
    uint64_t span = least;
    while (span < size && span < (1ull << 63))
        span <<= 1;
    return ~(span - 1);
}

} // namespace

std::string PciAddress::text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%04x:%02x:%02x.%x", segment, bus, device, function);
    return buffer;
}

// Packs the bus into bits 0 to 7, the device into 8 to 12, the function into 13 to 15 and the
// segment into 24 to 31. Bus 3, device 2, function 1 in segment 0 gives 0x2203. Only the segment's
// low eight bits survive.
uint32_t PciAddress::slot_word() const {
    return static_cast<uint32_t>(bus) | static_cast<uint32_t>((device & 0x1F) | (function & 7) << 5) << 8 |
           static_cast<uint32_t>(segment) << 24;
}

// The reverse of slot_word(); bits 16 to 23 are ignored.
PciAddress PciAddress::from_slot_word(uint32_t word) {
    PciAddress address;
    address.bus = static_cast<uint8_t>(word);
    address.device = static_cast<uint8_t>((word >> 8) & 0x1F);
    address.function = static_cast<uint8_t>((word >> 13) & 7);
    address.segment = static_cast<uint8_t>(word >> 24);
    return address;
}

// ---- PciFunction -------------------------------------------------------------------

PciFunction::PciFunction(PciBus& bus, PciAddress address, bool extended)
    : bus_(bus), address_(address), extended_(extended) {}

bool PciFunction::powered() const { return bus_.bus_powered(address_.segment, address_.bus); }

// The peek and poke helpers work on the raw bytes: they run no hooks, count no access and check no
// bounds. The caller must keep the offset inside the configuration space.
uint16_t PciFunction::peek16(uint32_t offset) const {
    return static_cast<uint16_t>(config_[offset] | config_[offset + 1] << 8);
}

uint32_t PciFunction::peek32(uint32_t offset) const {
    return static_cast<uint32_t>(peek16(offset)) | static_cast<uint32_t>(peek16(offset + 2)) << 16;
}

// Goes past the read-only rules of config_write(), which is how the setup methods can fill in
// registers that a driver cannot change.
void PciFunction::poke16(uint32_t offset, uint16_t value) {
    config_[offset] = static_cast<uint8_t>(value);
    config_[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PciFunction::poke32(uint32_t offset, uint32_t value) {
    poke16(offset, static_cast<uint16_t>(value));
    poke16(offset + 2, static_cast<uint16_t>(value >> 16));
}

// Works on the whole dword around the offset, so a read hook is given the aligned offset and the
// full stored dword whatever the width. The counter also goes up for reads past the end, which
// answer all ones.
uint32_t PciFunction::config_read(uint32_t offset, unsigned width) {
    ++reads_;
    if (offset + width > config_size())
        return all_ones(width);
    const uint32_t aligned = offset & ~3u;
    uint32_t value = peek32(aligned);
    const auto hook = read_hooks_.find(aligned);
    if (hook != read_hooks_.end())
        value = hook->second(aligned, value);
    if (width == 4 && offset == aligned)
        return value;
    // Reads that cross the dword take the next one too.
    uint64_t wide = value;
    // The recursion runs the next dword's hook as well and counts as another read. Four bytes at
    // 0x0E join the dwords at 0x0C and 0x10 and shift the pair right by 16.
    if ((offset & 3u) + width > 4)
        wide |= static_cast<uint64_t>(config_read(aligned + 4, 4)) << 32;
    return static_cast<uint32_t>(wide >> (8 * (offset & 3u))) & all_ones(width);
}

void PciFunction::config_write(uint32_t offset, unsigned width, uint32_t value) {
    ++writes_;
    if (offset + width > config_size())
        return;
    const uint32_t aligned = offset & ~3u;
    const unsigned shift = 8 * (offset & 3u);
    if (shift + 8 * width > 32) {
        // Split a write that crosses the dword.
        const unsigned first = 4 - (offset & 3u);
        // Each part then lies within one dword and passes through that dword's own rules and hook.
        // Writing 0x11223344 at 0x0E stores 0x3344 there and 0x1122 at 0x10.
        config_write(offset, first, value & all_ones(first));
        config_write(aligned + 4, width - first, value >> (8 * first));
        return;
    }
    // A narrow write is widened to its dword with the stored bytes around it, so the rules below
    // can compare and mask whole registers. One byte at 0x05 uses the mask 0x0000FF00.
    const uint32_t stored = peek32(aligned);
    const uint32_t mask = all_ones(width) << shift;
    uint32_t merged = (stored & ~mask) | ((value << shift) & mask);
    // The identity, class and header type are read-only.
    if (aligned == 0x00 || aligned == 0x08 || (!is_bridge() && aligned == 0x2C))
        merged = stored;
    // The header type at 0x0E is bits 16 to 23 of this dword; the cache line size, latency timer
    // and BIST bytes around it stay writable.
    if (aligned == 0x0C)
        merged = (merged & 0xFF00FFFFu) | (stored & 0x00FF0000u);
    // The status register's bits (the capability-list bit among them) are
    // not set by writes.
    if (aligned == 0x04)
        merged = (merged & 0x0000FFFFu) | (stored & 0xFFFF0000u);
    // A bridge header keeps bus numbers and windows in part of this range, so the BAR masks apply
    // to ordinary functions only.
    if (!is_bridge() && aligned >= 0x10 && aligned <= 0x24)
        merged = bar_written((aligned - 0x10) / 4, merged, stored);
    // The expansion ROM BAR: the address bits its size leaves writable and
    // the enable bit; without a ROM it reads 0 and stays 0.
    if (!is_bridge() && aligned == 0x30)
        merged =
            rom_size_ == 0 ? stored : (merged & static_cast<uint32_t>(address_mask(rom_size_, 0x800))) | (merged & 1u);
    // The hook sees the value after the read-only rules and decides what is stored. The kept value
    // starts as the old one, so a hook that does not assign it leaves the register unchanged.
    const auto hook = write_hooks_.find(aligned);
    if (hook != write_hooks_.end()) {
        uint32_t kept = stored;
        hook->second(aligned, merged, kept);
        poke32(aligned, kept);
    } else {
        poke32(aligned, merged);
    }
}

PciFunction& PciFunction::identity(uint16_t vendor, uint16_t device, uint16_t subvendor, uint16_t subdevice,
                                   uint8_t revision) {
    poke16(0x00, vendor);
    poke16(0x02, device);
    config_[0x08] = revision;
    // In a bridge header offset 0x2C is not the subsystem identity, so the two values are ignored
    // there.
    if (!is_bridge()) {
        poke16(0x2C, subvendor);
        poke16(0x2E, subdevice);
    }
    return *this;
}

PciFunction& PciFunction::class_code(uint8_t base, uint8_t sub, uint8_t progif) {
    config_[0x09] = progif;
    config_[0x0A] = sub;
    config_[0x0B] = base;
    return *this;
}

PciFunction& PciFunction::interrupt(uint8_t line, uint8_t pin) {
    config_[0x3C] = line;
    config_[0x3D] = pin;
    return *this;
}

PciFunction& PciFunction::multifunction(bool on) {
    // Bit 7 marks a multifunction device; the low seven bits hold the header layout and must
    // survive.
    config_[0x0E] = static_cast<uint8_t>(on ? (config_[0x0E] | 0x80) : (config_[0x0E] & 0x7F));
    return *this;
}

// ---- BARs -------------------------------------------------------------------------------

PciFunction& PciFunction::bar(unsigned index, uint32_t raw) {
    // The BAR's kind is not touched. While it is None, bar_written() applies no size mask and lets
    // a nonzero register take whatever is written.
    poke32(0x10 + 4 * index, raw);
    return *this;
}

PciFunction& PciFunction::expansion_rom(uint32_t size) {
    // Only the size is recorded; config_write() uses it to decide which address bits of the ROM
    // BAR can be written.
    rom_size_ = size;
    return *this;
}

// Yields what a BAR holds after a write. Drivers size a BAR by writing all ones and looking at
// which bits stuck, so the bits below the size must read back as fixed.
uint32_t PciFunction::bar_written(unsigned index, uint32_t value, uint32_t stored) const {
    const Bar& bar = bars_[index];
    switch (bar.kind) {
    case BarKind::None:
        // Unimplemented, or a raw value of a test's device.
        return stored == 0 ? 0u : value;
    case BarKind::Io:
        // Bit 0 marks I/O space and is forced on: all ones written to a BAR of 0x20 ports leaves
        // 0xFFFFFFE1.
        return (value & static_cast<uint32_t>(address_mask(bar.size, 4))) | 0x1u;
    case BarKind::Memory32:
    case BarKind::Memory64:
        // The low four bits are type flags and come from the stored value. All ones written to a
        // 64 KiB BAR of the 64-bit kind leaves 0xFFFF0004.
        return (value & static_cast<uint32_t>(address_mask(bar.size, 16)) & ~0xFu) | (stored & 0xFu);
    case BarKind::Memory64High:
        // The size is recorded with the lower half, one index down. For 8 GiB the upper mask is
        // 0xFFFFFFFE, for anything up to 4 GiB it is all ones. Index 0 has no lower neighbour to
        // look at.
        return index == 0 ? value : value & static_cast<uint32_t>(address_mask(bars_[index - 1].size, 16) >> 32);
    }
    return stored;
}

PciFunction& PciFunction::memory_bar32(unsigned index, uint32_t base, uint32_t size,
                                       std::shared_ptr<MmioDevice> window) {
    // The register drops the low four address bits while the window is added at base as given, so
    // base should be aligned. A later write to the BAR changes the register without moving the
    // window.
    poke32(0x10 + 4 * index, base & ~0xFu);
    bars_[index] = Bar{BarKind::Memory32, base, size};
    if (window)
        bus_.host().physical().add_device(base, size, std::move(window));
    return *this;
}

PciFunction& PciFunction::memory_bar64(unsigned index, uint64_t base, uint64_t size,
                                       std::shared_ptr<MmioDevice> window) {
    // The 0x4 flag announces a 64-bit BAR, which also takes up the register at index + 1, so the
    // last BAR index cannot be used here.
    poke32(0x10 + 4 * index, (static_cast<uint32_t>(base) & ~0xFu) | 0x4u);
    poke32(0x10 + 4 * (index + 1), static_cast<uint32_t>(base >> 32));
    bars_[index] = Bar{BarKind::Memory64, base, size};
    bars_[index + 1] = Bar{BarKind::Memory64High, 0, 0};
    if (window)
        bus_.host().physical().add_device(base, size, std::move(window));
    return *this;
}

PciFunction& PciFunction::io_bar(unsigned index, uint16_t base, uint16_t size, std::shared_ptr<PortDevice> ports) {
    poke32(0x10 + 4 * index, static_cast<uint32_t>(base & ~0x3u) | 0x1u);
    bars_[index] = Bar{BarKind::Io, base, size};
    if (ports) {
        // The range is recorded whether or not a driver is attached. This copy of the pointer must
        // be taken before the move below empties it.
        bus_.port_ranges_.push_back(PciBus::PortRange{base, size, ports});
        if (bus_.driver_ != nullptr)
            bus_.driver_->add_port_device(base, size, std::move(ports));
    }
    return *this;
}

// ---- capabilities ------------------------------------------------------------------------

uint8_t PciFunction::add_capability(uint8_t id, const std::vector<uint8_t>& body) {
    // The body starts behind the two header bytes, so body byte 0 is capability byte 2. The return
    // value is the capability's offset, or 0 when it does not fit.
    const uint32_t offset = next_capability_;
    if (offset + 2 + body.size() > 256)
        return 0; // the list is full
    config_[offset] = id;
    config_[offset + 1] = 0;
    std::copy(body.begin(), body.end(), config_.begin() + offset + 2);
    // The first capability is linked from the pointer at 0x34, each later one from the
    // next-pointer byte of the one before it.
    if (last_capability_ == 0)
        config_[0x34] = static_cast<uint8_t>(offset);
    else
        config_[last_capability_ + 1u] = static_cast<uint8_t>(offset);
    last_capability_ = static_cast<uint8_t>(offset);
    // Rounded up to a dword: a capability at 0x40 with a 12-byte body ends at 0x4E, so the next
    // one starts at 0x50.
    next_capability_ = static_cast<uint8_t>((offset + 2 + body.size() + 3) & ~3u);
    // The status bit that says a capability list exists; capability_offset() finds nothing without
    // it.
    config_[0x06] |= 0x10;
    return static_cast<uint8_t>(offset);
}

uint8_t PciFunction::add_capability_at(uint8_t offset, uint8_t id, const std::vector<uint8_t>& body) {
    // The list only grows upwards: an offset below the next free byte could overwrite an earlier
    // capability. Skipping ahead leaves a gap of unused bytes.
    if (offset < next_capability_ || (offset & 3u) != 0)
        return 0;
    next_capability_ = offset;
    return add_capability(id, body);
}

uint16_t PciFunction::add_extended_capability(uint16_t id, uint8_t version, uint16_t offset,
                                              const std::vector<uint8_t>& body) {
    // Extended capabilities live from 0x100 to 4095 and start on a dword; the 4 is their header.
    if (!extended_ || offset < 0x100 || (offset & 3u) != 0 || offset + 4u + body.size() > 4096)
        return 0;
    // Walk the list to its end (an empty head counts as an entry).
    uint32_t last = 0;
    if (peek32(0x100) != 0 || offset == 0x100) {
        // The top 12 bits of each header hold the next offset. The step limit ends the walk even
        // if the links form a loop.
        for (uint32_t at = 0x100, steps = 0; at >= 0x100 && steps < 64; ++steps) {
            last = at;
            at = peek32(at) >> 20;
            if (at == 0)
                break;
        }
    } else {
        last = 0x100; // an empty head that points on
    }
    // The next offset is left at 0, which makes this entry the end of the list.
    poke32(offset, static_cast<uint32_t>(id) | static_cast<uint32_t>(version & 0xF) << 16);
    std::copy(body.begin(), body.end(), config_.begin() + offset + 4);
    // Linked only after the entry is written, keeping the predecessor's id and version in the low
    // 20 bits. An entry placed at an empty head is its own last and needs no link.
    if (last != offset)
        poke32(last, (peek32(last) & 0x000FFFFFu) | static_cast<uint32_t>(offset) << 20);
    return offset;
}

uint8_t PciFunction::add_pcie_capability(const PcieOptions& options) {
    return add_capability(0x10, pcie_capability_body(options));
}

uint8_t PciFunction::add_pcie_capability_at(uint8_t offset, const PcieOptions& options) {
    return add_capability_at(offset, 0x10, pcie_capability_body(options));
}

namespace {

std::vector<uint8_t> pcie_capability_body(const PcieOptions& options) {
    std::vector<uint8_t> body(0x3C - 2, 0);
    // Takes offsets as counted from the start of the capability and subtracts the two header bytes
    // that the body does not contain.
    const auto put = [&body](uint32_t offset, uint32_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i)
            body[offset - 2 + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    body[0] = static_cast<uint8_t>(0x2 | (options.port_type & 0xF) << 4); // version 2
    body[2] = options.supported_payload & 7;                              // device capabilities
    body[6] = static_cast<uint8_t>((options.max_payload & 7) << 5);       // device control
    // Link Capabilities: maximum speed and width, ASPM L0s and L1 with
    // their exit latencies (under 2 us and 32 us); Link Capabilities 2:
    // every speed up to the maximum; Link Control 2: the maximum as the
    // target. Link Status: the speed and width the slot trained the link
    // at, never above the maximum, on the slot's reference clock.
    const uint32_t speed = options.link_speed == 0 ? 1u : (options.link_speed > 4 ? 4u : options.link_speed);
    const uint32_t width = options.link_width == 0 ? 1u : (options.link_width & 0x3Fu);
    // Zero stands for the maximum, and a larger value is cut down to it.
    const uint32_t trained_speed =
        options.trained_speed == 0 || options.trained_speed > speed ? speed : options.trained_speed;
    const uint32_t trained_width =
        options.trained_width == 0 || options.trained_width > width ? width : options.trained_width;
    // A link of speed 3 and width 8 gives 0x2DC83.
    put(0x0C, speed | width << 4 | 0x3u << 10 | 0x5u << 12 | 0x5u << 15, 4);
    put(0x12, trained_speed | trained_width << 4 | 0x1000u, 2);
    // One bit per speed, beginning at bit 1: speed 3 gives 0xE, bits 1 to 3.
    put(0x2C, ((2u << speed) - 2u) & 0xFEu, 4);
    put(0x30, speed, 2);
    return body;
}

} // namespace

uint8_t PciFunction::add_msi(bool address64) {
    return add_capability(0x05, std::vector<uint8_t>(address64 ? 12 : 8, 0));
}

uint8_t PciFunction::add_msix(uint16_t table_size, uint8_t table_bar, uint32_t table_offset, uint32_t pba_offset) {
    // The field holds the number of entries less one, so 64 entries are stored as 0x3F; table_size
    // should be 1 to 2048.
    const uint16_t control = static_cast<uint16_t>((table_size - 1) & 0x7FF);
    const uint32_t table = (table_offset & ~7u) | (table_bar & 7u);
    // By default the pending bits follow the table, whose entries take 16 bytes each. The 7 and
    // the mask below round up to 8 bytes: five entries at 0x2000 put them at 0x2050. The low three
    // bits of both words are left for the BAR index.
    const uint32_t pending = pba_offset != kPbaBehindTable ? pba_offset : table_offset + table_size * 16u + 7u;
    const uint32_t pba = (pending & ~7u) | (table_bar & 7u);
    std::vector<uint8_t> body = {static_cast<uint8_t>(control), static_cast<uint8_t>(control >> 8)};
    for (uint32_t word : {table, pba})
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return add_capability(0x11, body);
}

uint8_t PciFunction::add_vpd() { return add_capability(0x03, std::vector<uint8_t>(6, 0)); }

uint8_t PciFunction::add_pcix() { return add_capability(0x07, std::vector<uint8_t>(6, 0)); }

uint8_t PciFunction::capability_offset(uint8_t id) const {
    if ((config_[0x06] & 0x10) == 0)
        return 0;
    uint8_t pointer = config_[0x34];
    // At four bytes each, 48 capabilities fill the space from 0x40 to 0xFF, so the limit only cuts
    // off lists that loop.
    for (int step = 0; step < 48 && pointer != 0 && pointer != 0xFF; ++step) {
        if (config_[pointer] == id)
            return pointer;
        pointer = config_[pointer + 1u];
    }
    return 0;
}

uint8_t PciFunction::max_payload() const {
    const uint8_t cap = capability_offset(0x10);
    // Read from the device control register, so it reflects what a driver has written since, not
    // just the initial option. The result is the encoded value, and 0 also stands for a function
    // without the capability.
    return cap == 0 ? 0 : static_cast<uint8_t>((peek16(cap + 8u) >> 5) & 7);
}

// ---- hot-plug slots -------------------------------------------------------------------------

PciFunction& PciFunction::hot_plug_slot(const SlotOptions& options) {
    uint8_t cap = capability_offset(0x10);
    if (cap == 0)
        cap = add_pcie_capability(PcieOptions{6, 0, 2});
    slot_offset_ = cap;
    poke16(cap + 2u, static_cast<uint16_t>(peek16(cap + 2u) | 0x0100)); // slot implemented
    uint32_t capabilities = static_cast<uint32_t>(options.physical_slot & 0x1FFF) << 19;
    if (options.power_controller)
        capabilities |= 0x02;
    if (options.power_indicator)
        capabilities |= 0x10;
    if (options.hot_plug_capable)
        capabilities |= 0x40;
    // The physical slot number begins at bit 19, so slot 5 contributes 0x280000.
    poke32(cap + 0x14u, capabilities);
    // Power on, indicators on.
    poke32(cap + kSlotRegisters, 0x0100);
    card_present_ = options.card_present;
    // Presence is worked out at each read, so set_card_present() takes effect without touching the
    // stored register. Both hooks capture this, so the function must stay at its address while
    // they are installed.
    on_read(cap + kSlotRegisters, [this](uint32_t, uint32_t stored) {
        const uint32_t status = (stored >> 16) & ~kPresenceDetect;
        return (stored & 0xFFFFu) | (status | (card_present_ ? kPresenceDetect : 0u)) << 16;
    });
    on_write(cap + kSlotRegisters, [this](uint32_t, uint32_t value, uint32_t& stored) { slot_write(value, stored); });
    // A repeated call must not list the same slot twice on the bus.
    if (std::find(bus_.slots_.begin(), bus_.slots_.end(), this) == bus_.slots_.end())
        bus_.slots_.push_back(this);
    return *this;
}

// Reads the stored bytes directly, so it neither runs the hook nor adds to the read count.
uint16_t PciFunction::slot_control() const { return slot_offset_ == 0 ? 0 : peek16(slot_offset_ + kSlotRegisters); }

void PciFunction::set_card_present(bool present) { card_present_ = present; }

void PciFunction::slot_write(uint32_t value, uint32_t& stored) {
    uint32_t control = value & 0xFFFFu;
    // Records the control value as it arrived, before a stuck power controller alters it.
    slot_writes_.push_back(static_cast<uint16_t>(control));
    // With the power stuck, the old power bit is put back, so no change is noticed below and the
    // bus is not told.
    if (power_stuck_)
        control = (control & ~kPowerControllerOff) | (stored & kPowerControllerOff);
    // Status bits are cleared by writing ones.
    const uint32_t status = (stored >> 16) & ~(value >> 16);
    stored = control | status << 16;
    const bool powered = (control & kPowerControllerOff) == 0;
    // The bus hears of real changes only. slot_powered_ is updated before the call, but
    // config_write() stores the new register after this hook returns, so slot_control() still
    // gives the old value during power_changed().
    if (powered != slot_powered_) {
        slot_powered_ = powered;
        bus_.power_changed(*this, powered);
    }
}

} // namespace sim
