/*
 * Runs management bus cycles inside the register write hooks, so a cycle is over when its hook
 * returns. The interface chosen at construction selects the rows, and these select the hook:
 * write_mdic answers in the register that was written, write_command in the upper half of the data
 * register. Both fetch clause-22 data through clause22_read, consult the fault switches and update
 * the counters.
 */
#include "mdio_command_block.h"

namespace sim {

// clang-format off
const RegisterSpec MdioCommandBlock::kMdicRows[] = {
    {.name = "MDIC", .offset = 0, .access = Access::ReadWrite, .on_write = write_hook<&MdioCommandBlock::write_mdic>()},
    {.name = "MDIC.DATA.READY.ERR", .offset = 0, .access = Access::ReadWrite,
     .bits = 0xFFFF | kMdicReady | kMdicError, .driven = true},
};
const RegisterSpec MdioCommandBlock::kCommandPairRows[] = {
    {.name = "MSCA", .offset = kCommand, .access = Access::ReadWrite,
     .on_write = write_hook<&MdioCommandBlock::write_command>()},
    {.name = "MSCA.START", .offset = kCommand, .access = Access::SelfClearing, .bits = kCommandStart},
    {.name = "MSRWD", .offset = kData, .access = Access::ReadWrite},
    {.name = "MSRWD.READ_DATA", .offset = kData, .access = Access::ReadWrite, .bits = 0xFFFF0000, .driven = true},
};
// clang-format on

MdioCommandBlock::MdioCommandBlock(Interface interface, MdioBus& bus)
    : interface_(interface), bus_(&bus), faults_(&own_faults_), counters_(&own_counters_) {}

// Only the addresses are kept, so the caller's two records must outlive the block.
MdioCommandBlock::MdioCommandBlock(Interface interface, MdioBus& bus, Faults& faults, Counters& counters)
    : interface_(interface), bus_(&bus), faults_(&faults), counters_(&counters) {}

std::span<const RegisterSpec> MdioCommandBlock::rows() const {
    if (interface_ == Interface::Mdic)
        return kMdicRows;
    return kCommandPairRows;
}

// The board's view is applied only when a PHY answered; otherwise the caller gets false.
bool MdioCommandBlock::clause22_read(uint32_t phy, uint32_t reg, uint16_t& data) {
    data = 0xFFFF;
    if (!bus_->read(phy, reg, data))
        return false;
    if (clause22_view_)
        data = clause22_view_(phy, reg, data);
    return true;
}

void MdioCommandBlock::write_mdic(uint32_t, uint32_t, uint32_t value) {
    ++counters_->mdic_transactions;
    // Only reads use up the stall count, and they do so even while mdic_never_ready is set. A
    // stalled cycle is counted but never reaches the bus.
    const bool stalled_read = (value & kMdicRead) != 0 && faults_->mdic_stalled_reads > 0;
    if (stalled_read)
        --faults_->mdic_stalled_reads;
    if (faults_->mdic_never_ready || stalled_read) {
        set(0, value & ~kMdicReady);
        return;
    }
    const uint32_t phy = (value >> 21) & 0x1Fu;
    const uint32_t reg = (value >> 16) & 0x1Fu;
    // The result starts as the written word, so the PHY, register and operation fields read back
    // as software wrote them.
    uint32_t result = value | kMdicReady;
    if (faults_->mdic_error) {
        result |= kMdicError;
        if (value & kMdicRead)
            result |= 0xFFFFu;
    } else if (value & kMdicRead) {
        uint16_t data = 0xFFFF;
        if (!clause22_read(phy, reg, data))
            result |= kMdicError;
        else if (faults_->mdic_reads_zero)
            data = 0;
        result = (result & ~0xFFFFu) | data;
    } else if (!bus_->write(phy, reg, static_cast<uint16_t>(value))) {
        result |= kMdicError;
    }
    // Only the register field changes, and it wraps: register 31 is echoed as 0.
    if (faults_->mdic_wrong_echo)
        result = (result & ~0x001F0000u) | ((reg + 1) & 0x1Fu) << 16;
    set(0, result);
}

void MdioCommandBlock::write_command(uint32_t, uint32_t, uint32_t value) {
    if ((value & kCommandStart) == 0)
        return;
    if (faults_->mdio_busy) {
        set(kCommand, value); // the start bit stays set
        return;
    }
    ++counters_->mdio_cycles;
    // A zero mask means no guard was named. One set bit of the mask is enough, and the cycle runs
    // either way.
    if (guard_bits_ != 0 && (file().get(guard_offset_) & guard_bits_) == 0)
        ++counters_->mdio_unguarded_cycles;
    const uint32_t phy = (value >> 21) & 0x1Fu;
    const uint32_t space = (value >> 16) & 0x1Fu; // the MMD device, or the clause-22 register
    const uint32_t operation = (value >> 26) & 0x3u;
    const uint32_t data = get(kData);
    // Replaces bits 31:16 and keeps the write data: reading 0x1234 over 0x000000AB leaves
    // 0x123400AB.
    auto answer = [this, data](uint16_t read) { set(kData, static_cast<uint32_t>(read) << 16 | (data & 0xFFFFu)); };
    if (value & kCommandClause22) {
        if (operation == 1) {
            (void)bus_->write(phy, space, static_cast<uint16_t>(data));
        } else if (operation == 2) {
            uint16_t read = 0xFFFF;
            (void)clause22_read(phy, space, read);
            answer(read);
        }
        return;
    }
    switch (operation) {
    case 0:
        // An address cycle takes its 16 bits from the command word, while a write takes them from
        // the data register.
        bus_->address_cycle(phy, space, static_cast<uint16_t>(value));
        break;
    case 1:
        bus_->write_cycle(phy, space, static_cast<uint16_t>(data), !faults_->phy_reset_stuck);
        break;
    case 3:
        // Runs before the bus read, so PHY state the hook updates can show in this answer.
        if (before_mmd_read_)
            before_mmd_read_(phy, space);
        answer(bus_->read_cycle(phy, space));
        break;
    default:
        break;
    }
}

} // namespace sim
