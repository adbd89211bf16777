/*
 * Simulates a PHY as a sparse map of paged registers, with some values worked out on demand.
 * read() and write() resolve the page through page_of(), handle the page-select and indirect
 * registers themselves and leave the rest to get() and set(). Addresses 1 and 2 have separate page
 * selects but share the same register storage. Each answered access is logged, and writes_to()
 * searches that log.
 */
#include "chipset_phy.h"

namespace sim {

// The last column is the page 0 register that reports link status; it also picks which of the two
// bit layouts computed() uses.
const std::array<ChipsetPhy::KindRow, 7> ChipsetPhy::kKinds = {{
    {Kind::Hestrel3, "hestrel3", 0x02A80390, 17},
    {Kind::Jorvin, "jorvin", 0x02A80310, 17},
    {Kind::Kovrant, "kovrant", 0x01410CB0, 17},
    {Kind::Bentrovy, "bentrovy", 0x004DD040, 17},
    {Kind::Abrosk, "abrosk", 0x01540050, 26},
    {Kind::Culvesh, "culvesh", 0x01540090, 26},
    {Kind::Lustrom, "lustrom", 0x015400A0, 26},
}};

const ChipsetPhy::KindRow& ChipsetPhy::row(Kind kind) {
    for (const KindRow& candidate : kKinds)
        if (candidate.kind == kind)
            return candidate;
    // A kind without a row falls back to the first entry, so the returned reference is always
    // valid.
    return kKinds[0];
}

// Registers 1 to 3 and the status register need no start value, because computed() derives them on
// page 0.
ChipsetPhy::ChipsetPhy(Kind kind, uint32_t revision) : kind_(kind), revision_(revision) {
    set(0, 0, 0x1140);
    set(0, 4, 0x0DE1);
    set(0, 5, 0x05E1); // the partner: 10/100 both duplexes, pause
    set(0, 9, 0x0300);
}

// Returns both page selects to 0 and counts the reset; stored registers, the link and the log keep
// their contents.
void ChipsetPhy::reset() {
    ++resets_;
    page1_ = 0;
    page2_ = 0;
}

uint16_t ChipsetPhy::get(uint32_t page, uint32_t reg) const {
    // Registers below 16 are the same on every page. get() and set() must fold them alike, or a
    // value would be stored under one key and looked up under another.
    if (reg < 16)
        page = 0;
    const uint16_t value = computed(page, reg);
    return value;
}

void ChipsetPhy::set(uint32_t page, uint32_t reg, uint16_t value) {
    if (reg < 16)
        page = 0;
    // Page 769 register 17 has the key 0x30111. Masking the register to 8 bits keeps it out of the
    // page part.
    regs_[page << 8 | (reg & 0xFFu)] = value;
}

uint16_t ChipsetPhy::emi(uint16_t address) const {
    const auto found = emi_.find(address);
    return found == emi_.end() ? 0 : found->second;
}

// Starts from the stored value, or 0 if never written. On page 0 the identity and link registers
// are replaced by live values, so what is written to them does not show up in a read; other pages
// are plain storage.
uint16_t ChipsetPhy::computed(uint32_t page, uint32_t reg) const {
    const auto found = regs_.find(page << 8 | (reg & 0xFFu));
    uint16_t value = found == regs_.end() ? 0 : found->second;
    if (page != 0)
        return value;
    // With link up this reads 0x796D, bits 5 and 2 added for negotiation complete and link.
    if (reg == 1)
        return static_cast<uint16_t>(0x7949u | (link_.up ? 0x0024u : 0u));
    if (reg == 2)
        return static_cast<uint16_t>(id() >> 16);
    if (reg == 3)
        return static_cast<uint16_t>(id());
    if (reg == row(kind_).status_register) {
        if (reg == 17) {
            // Speed in bits 15:14, duplex 13, resolved 11, link 10.
            value = 0;
            if (link_.up) {
                // A 1000 full duplex link reads 0xAC00 here and 0x3240 in the other layout; with
                // the link down both read 0.
                value |= link_.speed == 1000 ? 0x8000u : link_.speed == 100 ? 0x4000u : 0u;
                value |= link_.full_duplex ? 0x2000u : 0u;
                value |= 0x0C00u;
            }
        } else {
            // Auto-negotiation complete 12, duplex 13, speed 9:8, link 6.
            value = 0;
            if (link_.up) {
                value |= link_.speed == 1000 ? 0x0200u : link_.speed == 100 ? 0x0100u : 0u;
                value |= link_.full_duplex ? 0x2000u : 0u;
                value |= 0x1040u;
            }
        }
    }
    return value;
}

// Picks out the address and data pair of the EMI registers: 29 and 30 on Bentrovy, 16 and 17 on
// the others. is_address is set only when the result is true.
bool ChipsetPhy::emi_registers(uint32_t reg, bool& is_address) const {
    const uint32_t address_register = kind_ == Kind::Bentrovy ? 29u : 16u;
    if (reg == address_register || reg == address_register + 1) {
        is_address = reg == address_register;
        return true;
    }
    return false;
}

uint32_t ChipsetPhy::page_of(uint32_t address, uint32_t reg) const {
    if (reg < 16)
        return 0;
    if (address == 2)
        return page2_;
    // On PHYs that split page zero, address 1 with page 0 selected means page 768, so its
    // registers from 16 up stay apart from those address 2 sees on page 0.
    return page1_ == 0 && split_page_zero() ? 768u : page1_;
}

// False means that the cycle failed. When the PHY does not answer at all, value is left untouched
// and nothing is logged.
bool ChipsetPhy::read(uint32_t address, uint32_t reg, uint16_t& value) {
    if (needs_lanphypc_ || (address != 1 && address != 2))
        return false;
    const uint32_t page = page_of(address, reg);
    if (reg >= 16) {
        if (address == 1 && reg == 31) {
            // The page sits above the low five bits, so page 769 reads back as 0x6020; write()
            // shifts it down again.
            value = static_cast<uint16_t>(page1_ << 5);
        } else if (address == 2 && reg == 22) {
            value = static_cast<uint16_t>(page2_);
        } else if (address == 1 && page == 800 && (get(769, 17) & 0x0004u) && (reg == 17 || reg == 18)) {
            // While bit 2 of page 769 register 17 is set, page 800 is reached indirectly: register
            // 17 holds the address and 18 moves the data.
            value = reg == 17 ? wakeup_address_ : get(800, wakeup_address_);
        } else if (bool is_address = false; address == 2 && page == 0 && emi_registers(reg, is_address)) {
            value = is_address ? emi_address_ : emi(emi_address_);
        } else {
            value = get(page, reg);
        }
    } else {
        value = get(0, reg);
    }
    // Hooks run in order, each seeing the result of the one before. The slow-MDIO check follows
    // them, so its 0xFFFF overrides any hook, and the log keeps the value finally returned.
    for (const MdioPhy::Hook& hook : read_hooks_)
        value = hook(page, reg, value);
    if (needs_slow_mdio_ && !slow_mdio())
        value = 0xFFFF;
    log_.push_back({false, address, page, reg, value});
    // A read marked as failing is still logged and still fills value.
    return failing_.count(page << 8 | (reg & 0xFFu)) == 0;
}

bool ChipsetPhy::write(uint32_t address, uint32_t reg, uint16_t value) {
    if (needs_lanphypc_ || (address != 1 && address != 2))
        return false;
    const uint32_t page = page_of(address, reg);
    // Logged before the hooks, so the log shows what the caller sent and not what was stored.
    log_.push_back({true, address, page, reg, value});
    for (const MdioPhy::Hook& hook : write_hooks_)
        value = hook(page, reg, value);
    if (reg < 16) {
        if (reg == 0)
            value &= 0x7FFF; // the reset completes at once
        set(0, reg, value);
        return true;
    }
    if (address == 1 && reg == 31) {
        page1_ = value >> 5;
    } else if (address == 2 && reg == 22) {
        page2_ = value;
    } else if (address == 1 && page == 800 && (get(769, 17) & 0x0004u) && (reg == 17 || reg == 18)) {
        if (reg == 17)
            wakeup_address_ = value;
        else
            set(800, wakeup_address_, value);
    } else if (bool is_address = false; address == 2 && page == 0 && emi_registers(reg, is_address)) {
        if (is_address)
            emi_address_ = value;
        else
            emi_[emi_address_] = value;
    } else {
        set(page, reg, value);
    }
    return true;
}

// Returns the values in the order written, repeats included, from both addresses. The page must be
// the resolved one: 0 for registers below 16, and for a page-select write the page in force before
// it.
std::vector<uint16_t> ChipsetPhy::writes_to(uint32_t page, uint32_t reg) const {
    std::vector<uint16_t> values;
    for (const Access& access : log_)
        if (access.write && access.page == page && access.reg == reg)
            values.push_back(access.value);
    return values;
}

} // namespace sim
