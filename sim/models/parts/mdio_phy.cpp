/*
 * Models PHY registers and the management bus in front of them. Registers live in one map keyed by
 * space (page or MMD device) in the upper half and register number in the lower. A clause-22
 * access goes from the bus to the PHY, which resolves the page, then applies window, hooks and
 * log. Data cycles through registers 13 and 14 leave that path for the MMD accessors, which
 * clause-45 bus cycles reach directly.
 */
#include "mdio_phy.h"

namespace sim {

// ---- PHY -----------------------------------------------------------------------------------

MdioPhy::MdioPhy(uint32_t id, Paging paging, uint32_t shared_below) : paging_(paging), shared_below_(shared_below) {
    set(0, 2, static_cast<uint16_t>(id >> 16));
    set(0, 3, static_cast<uint16_t>(id));
}

std::shared_ptr<MdioPhy> MdioPhy::clause45(std::map<uint32_t, uint16_t> registers) {
    auto phy = std::make_shared<MdioPhy>();
    // Replaces the whole map, including the two id entries the default constructor stored, so only
    // the caller's registers exist.
    phy->regs_ = std::move(registers);
    return phy;
}

bool MdioPhy::paged(uint32_t reg) const {
    switch (paging_) {
    case Paging::None:
        return false;
    case Paging::Register22:
        // The page-select register is itself flat; otherwise a page change would move the register
        // that selects the page.
        return reg != 22 && reg >= shared_below_;
    case Paging::Register31:
        return reg != 31 && reg >= shared_below_;
    case Paging::Register29Indirect:
        return reg == 30;
    case Paging::Register22And29:
        return reg != 22 && reg != 29 && reg >= shared_below_;
    }
    return false;
}

uint32_t MdioPhy::page_of(uint32_t reg) const {
    if (!paged(reg))
        return 0;
    if (paging_ == Paging::Register29Indirect || (paging_ == Paging::Register22And29 && reg >= 30))
        return upper_page_;
    return page_;
}

uint16_t MdioPhy::stored(uint32_t at) const {
    const auto found = regs_.find(at);
    return found == regs_.end() ? 0 : found->second;
}

uint16_t MdioPhy::read(uint32_t reg) {
    // Control 0x4007 selects function 1 on device 7, so the read moves MMD data; read_mmd logs it,
    // hence the early return. Function 0 falls through to plain register 14.
    if (mmd_access_ && reg == 14 && (mmd_control_ >> 14) != 0) {
        const uint32_t device = mmd_control_ & 0x1Fu;
        return read_mmd(device, mmd_register_[device]);
    }
    const uint32_t page = page_of(reg);
    uint16_t value = stored(key(page, reg));
    if (lsi_window_ && page == 0 && reg == 17)
        value = window(window_address_);
    // Each hook gets the answer of the one before, and the log records the final value. Nothing is
    // written back to the stored register.
    if (c22_read_hook_)
        value = c22_read_hook_(page, reg, value);
    for (const Hook& hook : extra_read_hooks_)
        value = hook(page, reg, value);
    log_.push_back({false, page, reg, value, now_ns()});
    return value;
}

void MdioPhy::write(uint32_t reg, uint16_t value) {
    if (mmd_access_ && reg == 13) {
        mmd_control_ = value;
    } else if (mmd_access_ && reg == 14) {
        // Only the data function returns early. Control and address writes go on below, so they
        // are also logged and stored as ordinary registers.
        const uint32_t device = mmd_control_ & 0x1Fu;
        if ((mmd_control_ >> 14) == 0) {
            mmd_register_[device] = value;
        } else {
            write_mmd(device, mmd_register_[device], value);
            return;
        }
    }
    // Resolved before a page select takes effect, and logged before reset clearing and hooks, so
    // the log shows what the bus sent.
    const uint32_t page = page_of(reg);
    log_.push_back({true, page, reg, value, now_ns()});
    if (lsi_window_ && page == 0 && reg == 16) {
        window_address_ = value;
    } else if (lsi_window_ && page == 0 && reg == 17) {
        window_[window_address_] = value;
        window_writes_.push_back({window_address_, value});
    }
    // Takes effect from the next access. For Register31 a write of 0x00A0 selects page 5.
    if ((paging_ == Paging::Register22 || paging_ == Paging::Register22And29) && reg == 22)
        page_ = value;
    else if (paging_ == Paging::Register31 && reg == 31)
        page_ = value >> 5;
    else if ((paging_ == Paging::Register29Indirect || paging_ == Paging::Register22And29) && reg == 29)
        upper_page_ = value;
    // The reset bit of the control register clears itself.
    if (reg == 0 && !paged(0))
        value &= 0x7FFF;
    // Hooks run after the reset bit is dropped, and the last answer is what gets stored: 0x9140
    // written to an unpaged register 0 reaches them as 0x1140.
    if (c22_write_hook_)
        value = c22_write_hook_(page, reg, value);
    for (const Hook& hook : extra_write_hooks_)
        value = hook(page, reg, value);
    regs_[key(page, reg)] = value;
}

uint16_t MdioPhy::window(uint16_t address) const {
    const auto found = window_.find(address);
    return found == window_.end() ? 0 : found->second;
}

uint16_t MdioPhy::read_mmd(uint32_t device, uint32_t reg) {
    const uint32_t at = key(device, reg);
    uint16_t value = stored(at);
    // With 0x0006 stored and 0x0004 latched, the first read starts from 0x0002 and the next from
    // 0x0006, since the latch entry is erased here.
    if (const auto latched = latched_.find(at); latched != latched_.end()) {
        value = static_cast<uint16_t>(value & ~latched->second);
        latched_.erase(latched);
    }
    if (read_hook_)
        value = read_hook_(device, reg, value);
    log_.push_back({false, device, reg, value, now_ns()});
    // Cleared after the hook and log have used the value; writing the map directly keeps this from
    // counting as a latched drop.
    if (clear_on_read_.count(at) != 0)
        regs_[at] = 0;
    return value;
}

void MdioPhy::write_mmd(uint32_t device, uint32_t reg, uint16_t value, bool reset_completes) {
    log_.push_back({true, device, reg, value, now_ns()});
    if (reg == 0 && reset_completes)
        value &= 0x7FFF; // the reset completes at once
    regs_[key(device, reg)] = value;
    if (write_hook_)
        write_hook_(device, reg, value);
}

uint16_t MdioPhy::get(uint32_t page, uint32_t reg) const { return stored(key(paged(reg) ? page : 0u, reg)); }

void MdioPhy::set(uint32_t page, uint32_t reg, uint16_t value) { regs_[key(paged(reg) ? page : 0u, reg)] = value; }

uint16_t MdioPhy::get_mmd(uint32_t device, uint32_t reg) const { return stored(key(device, reg)); }

void MdioPhy::set_mmd(uint32_t device, uint32_t reg, uint16_t value) {
    const uint32_t at = key(device, reg);
    if (const auto latch = latch_low_.find(at); latch != latch_low_.end()) {
        // Bits that were 1, become 0 and are watched: 0x0006 to 0x0002 with mask 0x0004 gives
        // 0x0004. This must be computed before the new value is stored; repeated drops accumulate
        // until a read.
        const uint16_t fell = static_cast<uint16_t>(stored(at) & ~value & latch->second);
        if (fell != 0)
            latched_[at] = static_cast<uint16_t>(latched_[at] | fell);
    }
    regs_[at] = value;
}

// ---- bus -------------------------------------------------------------------------------------

MdioPhy* MdioBus::phy(uint32_t address) {
    const auto found = phys_.find(address & 0x1Fu);
    return found == phys_.end() ? nullptr : found->second.get();
}

const MdioPhy* MdioBus::phy(uint32_t address) const {
    const auto found = phys_.find(address & 0x1Fu);
    return found == phys_.end() ? nullptr : found->second.get();
}

bool MdioBus::read(uint32_t address, uint32_t reg, uint16_t& value) {
    ++reads_[address & 0x1Fu];
    if (target_ != nullptr) {
        value = 0xFFFF;
        return target_->read(address, reg, value);
    }
    MdioPhy* target = phy(address);
    if (target == nullptr) {
        value = 0xFFFF;
        return false;
    }
    value = target->read(reg);
    return true;
}

bool MdioBus::write(uint32_t address, uint32_t reg, uint16_t value) {
    if (target_ != nullptr)
        return target_->write(address, reg, value);
    MdioPhy* target = phy(address);
    if (target == nullptr)
        return false;
    target->write(reg, value);
    return true;
}

void MdioBus::address_cycle(uint32_t address, uint32_t device, uint16_t reg) {
    mmd_address_[address & 0x1Fu][device] = reg;
}

uint16_t MdioBus::read_cycle(uint32_t address, uint32_t device) {
    ++reads_[address & 0x1Fu];
    MdioPhy* target = phy(address);
    if (target == nullptr)
        return 0xFFFF; // nobody drives the bus
    // Without an earlier address cycle the map yields register 0. The cycle does not advance the
    // address.
    return target->read_mmd(device, mmd_address_[address & 0x1Fu][device]);
}

void MdioBus::write_cycle(uint32_t address, uint32_t device, uint16_t value, bool reset_completes) {
    MdioPhy* target = phy(address);
    if (target != nullptr)
        target->write_mmd(device, mmd_address_[address & 0x1Fu][device], value, reset_completes);
}

uint64_t MdioBus::reads(uint32_t address) const {
    const auto found = reads_.find(address & 0x1Fu);
    return found == reads_.end() ? 0 : found->second;
}

} // namespace sim
