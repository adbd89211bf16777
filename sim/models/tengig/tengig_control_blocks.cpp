#include "tengig_control_blocks.h"

namespace sim {

// clang-format off
const RegisterSpec TengigControlBlock::kRows[] = {
    {.name = "CTRL", .offset = kCtrl, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigControlBlock::write_control>()},
    {.name = "CTRL.RST", .offset = kCtrl, .access = Access::SelfClearing, .bits = kLinkReset | kDeviceReset},
    // The function number, from the configuration.
    {.name = "STATUS", .offset = kStatus, .access = Access::ReadOnly,
     .on_read = read_hook<&TengigControlBlock::read_status>()},
    {.name = "STATUS.GIO", .offset = kStatus, .access = Access::ReadOnly, .bits = kStatusGio, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> TengigControlBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigLinkBlock::kRows[] = {
    // AUTOC and LINKS reset from the configuration.
    {.name = "AUTOC", .offset = kAutoc, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigLinkBlock::write_autoc>()},
    {.name = "LINKS", .offset = kLinks, .access = Access::ReadWrite,
     .on_read = read_hook<&TengigLinkBlock::read_links>()},
    // Bit 16 set by an AUTOC restart.
    {.name = "ANLP1", .offset = kAnlp1, .access = Access::ReadWrite},
};
// clang-format on

std::span<const RegisterSpec> TengigLinkBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec TengigVfResetEvents::kRows[] = {
    {.name = "VFRE_HIGH", .offset = kVfreHigh, .access = Access::ReadWrite},
    {.name = "VFRE", .offset = kVfre, .access = Access::ReadWrite},
    {.name = "VFRECLEAR", .offset = kVfreClear, .access = Access::WriteOneToClear,
     .on_write = write_hook<&TengigVfResetEvents::write_clear>()},
    {.name = "VFRECLEAR_HIGH", .offset = kVfreClearHigh, .access = Access::WriteOneToClear,
     .on_write = write_hook<&TengigVfResetEvents::write_clear>()},
};
// clang-format on

std::span<const RegisterSpec> TengigVfResetEvents::rows() const { return kRows; }

// ---- CTRL and STATUS ------------------------------------------------------------------------

void TengigControlBlock::write_control(uint32_t, uint32_t, uint32_t value) {
    if (value & kMasterDisable)
        ++counters_.master_disables;
    if (value & kDeviceReset) {
        ++counters_.device_resets;
        if (device_reset_)
            device_reset_();
    }
    if (value & kLinkReset)
        ++counters_.link_resets;
    // Reset bits clear themselves once the reset is done (at once).
    if (faults_.reset_stuck)
        set(kCtrl, value);
}

uint32_t TengigControlBlock::read_status(uint32_t, uint32_t value) {
    return faults_.master_disable_stuck ? value | kStatusGio : value;
}

// ---- the link -------------------------------------------------------------------------------

void TengigLinkBlock::set_links(uint32_t links) {
    const uint32_t before = get(kLinks);
    set(kLinks, links);
    if ((before ^ links) & kLinksUp) {
        ++counters_.link_changes;
        // The cause register is the mount table's, outside the block.
        set(cause_ - base(), get(cause_ - base()) | change_);
    }
}

void TengigLinkBlock::set_partner(bool present, uint32_t speed_code) {
    partner_ = present;
    speed_code_ = speed_code & 0x3;
    from_wire_ = false;
    if (!present)
        set_links(get(kLinks) & ~kLinksUp);
}

// A restart starts auto-negotiation, which the partner-ability register
// shows; with a partner on the wire the link comes up.
void TengigLinkBlock::write_autoc(uint32_t, uint32_t, uint32_t value) {
    if ((value & kRestart) == 0)
        return;
    if (!faults_.an_never_starts)
        set(kAnlp1, get(kAnlp1) | kPartnerSeen);
    autoneg_started_ = true;
    if (partner_ || wire_.link()) {
        from_wire_ = !partner_;
        set_links((get(kLinks) & ~kLinksSpeed) | kLinksUp | speed_code_ << 28);
    }
}

// Once auto-negotiation has started, a link through the wire's partner
// comes up when the wire has link and lasts while it does.
uint32_t TengigLinkBlock::read_links(uint32_t, uint32_t value) {
    const bool wire = wire_.link();
    if (from_wire_ && (value & kLinksUp) && !wire) {
        from_wire_ = false;
        set_links(value & ~kLinksUp);
        return get(kLinks);
    }
    if (!(value & kLinksUp) && wire && autoneg_started_) {
        from_wire_ = true;
        set_links((value & ~kLinksSpeed) | kLinksUp | speed_code_ << 28);
        return get(kLinks);
    }
    return value;
}

// ---- VF reset events ------------------------------------------------------------------------

void TengigVfResetEvents::write_clear(uint32_t offset, uint32_t, uint32_t value) {
    const uint32_t events = offset == kVfreClear ? kVfre : kVfreHigh;
    set(events, get(events) & ~value);
}

} // namespace sim
