/*
 * Stores a board's registers and applies the access rules joined from its table rows. Rows are the
 * source and rules are derived from them: each change of the row list ends in a new join, while
 * accesses only look rules up by dword offset. A 32-bit access passes the watcher, windows,
 * generic rules and block hooks in a fixed order, whereas the plain accesses go straight to the
 * stored values. Reset refills those values from the rules and then lets the blocks reset
 * themselves.
 */
#include "register_file.h"

#include "register_block.h"

namespace sim {

// The four per-row vectors run in parallel and must grow together; a null block marks a row of the
// board's own table.
ModelRegisterFile::ModelRegisterFile(std::span<const RegisterSpec> table)
    : rows_(table.begin(), table.end()), row_listed_(table.size(), true), row_blocks_(table.size(), nullptr),
      row_bases_(table.size(), 0) {
    join_rows();
    reset();
}

// A block's rows describe its registers; the board's own rows at the same
// offsets come after them, so a board refines a block's register with the
// bits its generation adds (presence and size bits, a flash-enable field).
void ModelRegisterFile::join_rows() {
    listed_.clear();
    for (size_t index = 0; index < rows_.size(); ++index)
        if (row_listed_[index])
            listed_.push_back(rows_[index]);
    // Rules point into rows_, which may have moved when rows were appended, so they are all
    // rebuilt and not patched.
    clear_rules();
    // Pass 0 joins the rows that came from blocks, pass 1 the board's own. The later row wins its
    // bits, so the order of the passes is what lets the board refine a block.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t index = 0; index < rows_.size(); ++index)
            if ((row_blocks_[index] != nullptr) == (pass == 0))
                join_row(index);
    // Applied after every row, so a configured reset value survives later mounts, which join the
    // rules again.
    for (const auto& [offset, value] : reset_values_)
        rule_slot(offset).reset = value;
}

RegisterRule& ModelRegisterFile::rule_slot(uint32_t offset) {
    RegisterRule*& indexed = rule_index_.at(offset);
    if (indexed != nullptr)
        return *indexed;
    // Chunks outlive clear_rules(), so a new one is made only when the count passes what is
    // already there: rule 256 needs the second chunk.
    if (rule_count_ / kRuleChunk >= rule_chunks_.size())
        rule_chunks_.push_back(std::make_unique<PlacedRule[]>(kRuleChunk));
    PlacedRule& placed = rule_chunks_[rule_count_ / kRuleChunk][rule_count_ % kRuleChunk];
    ++rule_count_;
    // A reused slot may still hold a rule from an earlier join, so it is overwritten whole.
    placed = PlacedRule{offset, RegisterRule{}};
    indexed = &placed.rule;
    return placed.rule;
}

void ModelRegisterFile::join_row(size_t index) {
    {
        const RegisterSpec& row = rows_[index];
        for (uint32_t i = 0; i < row.count; ++i) {
            // An array row reaches one rule per element: offset 0x100, count 3 and stride 0x40
            // give 0x100, 0x140 and 0x180.
            RegisterRule& rule = rule_slot((row.offset + i * row.stride) & ~3u);
            if (rule.first_row == nullptr)
                rule.first_row = &row;
            const uint32_t bits = row.bits;
            // The row first takes its bits from every kind, so that a bit never ends up with two
            // access kinds from two rows.
            rule.read_only &= ~bits;
            rule.write_one_to_clear &= ~bits;
            rule.clear_on_read &= ~bits;
            rule.self_clearing &= ~bits;
            rule.reserved &= ~bits;
            switch (row.access) {
            case Access::ReadOnly:
                rule.read_only |= bits;
                break;
            case Access::ReadWrite:
                break;
            case Access::WriteOneToClear:
                rule.write_one_to_clear |= bits;
                break;
            case Access::ClearOnRead:
                rule.clear_on_read |= bits;
                break;
            case Access::SelfClearing:
                rule.self_clearing |= bits;
                break;
            }
            // Unimplemented bits keep nothing and reset to 0.
            const uint32_t reserved = row.reserved & bits;
            rule.reserved |= reserved;
            rule.read_only |= reserved;
            rule.write_one_to_clear &= ~reserved;
            rule.clear_on_read &= ~reserved;
            rule.self_clearing &= ~reserved;
            rule.driven = row.driven ? rule.driven | bits : rule.driven & ~bits;
            // Only the row's own bits change: a reset of 0x0000FFFF joined with bits 0xFF and
            // reset 0x12 becomes 0xFF12.
            rule.reset = (rule.reset & ~bits) | (row.reset & bits & ~reserved);
            // Board rows skip this and leave the claim with the block. A block row without a hook
            // also leaves an earlier block's hook in place, which is why each hook carries its own
            // block and base.
            if (RegisterBlock* block = row_blocks_[index]; block != nullptr) {
                rule.block = block;
                rule.base = row_bases_[index];
                if (row.on_read != nullptr) {
                    rule.on_read = row.on_read;
                    rule.read_block = block;
                    rule.read_base = row_bases_[index];
                }
                if (row.on_write != nullptr) {
                    rule.on_write = row.on_write;
                    rule.write_block = block;
                    rule.write_base = row_bases_[index];
                }
            }
        }
    }
}

const RegisterRule* ModelRegisterFile::rule(uint32_t offset) const { return find_rule(offset & ~3u); }

// Changes the rule alone; the stored value follows at the next reset().
void ModelRegisterFile::set_reset_value(uint32_t offset, uint32_t value) {
    reset_values_[offset & ~3u] = value;
    rule_slot(offset & ~3u).reset = value;
}

uint32_t ModelRegisterFile::reset_value(uint32_t offset) const {
    const RegisterRule* found = rule(offset);
    return found == nullptr ? 0 : found->reset;
}

// Values are cleared first because only nonzero reset values are written back. Blocks come last,
// so what a block's reset() stores in its registers is not overwritten.
void ModelRegisterFile::reset() {
    // A block's memory window keeps its contents.
    if (windows_.empty())
        values_.clear();
    else
        values_.for_each([this](uint32_t offset, uint32_t& value) {
            if (window(offset) == nullptr)
                value = 0;
        });
    for_each_rule([this](uint32_t offset, const RegisterRule& rule) {
        if (rule.reset != 0)
            values_.at(offset) = rule.reset;
    });
    for (RegisterBlock* block : blocks_)
        block->reset();
}

uint32_t ModelRegisterFile::get(uint32_t offset) const {
    const uint32_t* found = values_.find(offset & ~3u);
    return found == nullptr ? 0 : *found;
}

// The early return for a window means that its dwords see neither generic rules nor read hooks,
// though the watcher has already run.
uint32_t ModelRegisterFile::read_rules(uint32_t offset, bool* mounted) {
    ++reads_;
    offset &= ~3u;
    if (watcher_.before_read != nullptr)
        watcher_.before_read(*watcher_.block, offset - watcher_.base);
    if (!windows_.empty()) {
        if (const Window* w = window(offset)) {
            if (mounted != nullptr)
                *mounted = true;
            return w->block->window_read(offset - w->base);
        }
    }
    uint32_t value = get(offset);
    const RegisterRule* rule = find_rule(offset);
    // Clears only the stored copy; the hooks and the caller still get the old bits. With 0x5
    // stored and clear-on-read bits 0x1, the read answers 0x5 and leaves 0x4.
    if (rule != nullptr && (value & rule->clear_on_read) != 0)
        values_.at(offset) = value & ~rule->clear_on_read;
    if (!read_hooks_.empty()) {
        const auto hook = read_hooks_.find(offset);
        if (hook != read_hooks_.end())
            value = hook->second(offset, value);
    }
    if (rule != nullptr && rule->block != nullptr) {
        if (mounted != nullptr)
            *mounted = true;
        if (rule->on_read != nullptr)
            value = rule->on_read(*rule->read_block, offset - rule->read_base, value);
    }
    return value;
}

// Counting and logging come before the window check, so writes into a window are observed too,
// with the value as the caller gave it.
uint32_t ModelRegisterFile::write(uint32_t offset, uint32_t value, bool* mounted) {
    ++writes_;
    offset &= ~3u;
    Written& written = written_.at(offset);
    ++written.count;
    written.last = value;
    if (logging_) {
        log_.push_back({offset, value});
        if (log_clock_)
            log_times_.push_back(log_clock_());
    }
    if (!windows_.empty()) {
        if (const Window* w = window(offset)) {
            if (mounted != nullptr)
                *mounted = true;
            // The watcher gets 0 as the earlier value here, since a window's contents are not
            // looked up.
            if (watcher_.after_rules != nullptr)
                watcher_.after_rules(*watcher_.block, offset - watcher_.base, 0, value);
            w->block->window_write(offset - w->base, value);
            return 0;
        }
    }
    uint32_t& stored = values_.at(offset);
    // A copy, because stored is a reference that the next assignments change, while hooks and the
    // caller need the old value.
    const uint32_t before = stored;
    const RegisterRule* found = find_rule(offset);
    if (found == nullptr) {
        stored = value;
        if (watcher_.after_rules != nullptr)
            watcher_.after_rules(*watcher_.block, offset - watcher_.base, before, value);
        return before;
    }
    const RegisterRule& rule = *found;
    const uint32_t kept = rule.read_only | rule.clear_on_read;
    // Self-clearing bits appear in none of the three terms and so become 0. For write-one-to-clear
    // bits 0xC holding 0xC, writing 0x4 leaves 0x8.
    stored = (before & kept) | (before & rule.write_one_to_clear & ~value) | (value & rule.read_write());
    if (watcher_.after_rules != nullptr)
        watcher_.after_rules(*watcher_.block, offset - watcher_.base, before, value);
    // The register is stored before the hook runs, so a hook that calls set() has the final say.
    if (rule.block != nullptr) {
        if (mounted != nullptr)
            *mounted = true;
        if (rule.on_write != nullptr)
            rule.on_write(*rule.write_block, offset - rule.write_base, before, value);
    }
    return before;
}

uint64_t ModelRegisterFile::read_plain(uint64_t offset, unsigned width) {
    const uint32_t aligned = static_cast<uint32_t>(offset) & ~3u;
    const unsigned shift = static_cast<unsigned>(offset & 3u) * 8u;
    ++reads_;
    if (width == 8)
        return get(aligned) | static_cast<uint64_t>(get(aligned + 4)) << 32;
    const uint32_t value = get(aligned) >> shift;
    if (width >= 4)
        return value;
    // Widths of 4 and more have returned by now, which keeps the shift below 32.
    return value & ((1u << (width * 8u)) - 1u);
}

void ModelRegisterFile::write_plain(uint64_t offset, unsigned width, uint64_t value) {
    const uint32_t aligned = static_cast<uint32_t>(offset) & ~3u;
    // Counts in writes() only; writes_to(), last_write() and the log do not see plain writes.
    ++writes_;
    if (width == 8) {
        set(aligned, static_cast<uint32_t>(value));
        set(aligned + 4, static_cast<uint32_t>(value >> 32));
        return;
    }
    if (width >= 4) {
        set(aligned, static_cast<uint32_t>(value));
        return;
    }
    const unsigned shift = static_cast<unsigned>(offset & 3u) * 8u;
    // One byte at offset 0x102 gives shift 16 and mask 0x00FF0000, so writing 0xAA over 0x11223344
    // stores 0x11AA3344.
    const uint32_t mask = ((1u << (width * 8u)) - 1u) << shift;
    set(aligned, (get(aligned) & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

uint64_t ModelRegisterFile::writes_to(uint32_t offset) const {
    const Written* found = written_.find(offset & ~3u);
    return found == nullptr ? 0 : found->count;
}

// Answers 0 both for a register never written and for one last written with 0; writes_to() tells
// them apart.
uint32_t ModelRegisterFile::last_write(uint32_t offset) const {
    const Written* found = written_.find(offset & ~3u);
    return found == nullptr ? 0 : found->last;
}

// Draws on the log alone, so writes made while logging was off, or before the log was cleared, are
// absent even though writes_to() counts them.
std::vector<uint32_t> ModelRegisterFile::values_written(uint32_t offset) const {
    std::vector<uint32_t> values;
    for (const LoggedWrite& w : log_)
        if (w.offset == (offset & ~3u))
            values.push_back(w.value);
    return values;
}

} // namespace sim
