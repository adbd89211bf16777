/*
 * Attaches register blocks to a register file. The single-block calls become tables of one row, so
 * the table form holds the whole procedure: append the rows, join them into rules, store reset
 * values, then add the windows. Every route leaves the block with a pointer to the file and a
 * base, which its own get() and set() depend on.
 */
#include "register_block.h"

namespace sim {

// The mount table's side of a block: its rows joined into the board's rules
// at their place, its registers at their reset values.
void ModelRegisterFile::mount(RegisterBlock& block, uint32_t base) {
    const BlockMount one[] = {{.block = &block, .base = base}};
    mount(one);
}

void ModelRegisterFile::mount(std::span<const BlockMount> table) {
    const size_t first = rows_.size();
    for (const BlockMount& entry : table) {
        if (!entry.rows)
            continue;
        RegisterBlock& block = *entry.block;
        block.file_ = this;
        block.base_ = entry.base;
        blocks_.push_back(&block);
        for (const RegisterSpec& row : block.rows()) {
            RegisterSpec placed = row;
            placed.offset = entry.base + row.offset;
            rows_.push_back(placed);
            row_listed_.push_back(entry.listed);
            row_blocks_.push_back(&block);
            row_bases_.push_back(entry.base);
        }
    }
    // Must come before the loop below, which takes each reset value from the joined rule, with the
    // board's refinements in it, and not from the block's row alone.
    join_rows();
    // The blocks' registers start at their reset values.
    for (size_t index = first; index < rows_.size(); ++index)
        for (uint32_t i = 0; i < rows_[index].count; ++i) {
            const uint32_t offset = (rows_[index].offset + i * rows_[index].stride) & ~3u;
            values_.at(offset) = rule_slot(offset).reset;
        }
    // Windows come last so that a block with rows is already mounted and keeps the base of its
    // rows; a block with a window alone takes the window's base.
    for (const BlockMount& entry : table)
        if (entry.window_bytes != 0)
            mount_window(*entry.block, entry.window_base, entry.window_bytes);
}

void ModelRegisterFile::mount_hooks(RegisterBlock& block, uint32_t base) {
    const BlockMount one[] = {{.block = &block, .base = base, .listed = false}};
    mount(one);
}

void ModelRegisterFile::mount_window(RegisterBlock& block, uint32_t base, uint32_t bytes) {
    if (!block.mounted()) {
        block.file_ = this;
        block.base_ = base;
        blocks_.push_back(&block);
    }
    windows_.push_back({&block, base, bytes});
}

void ModelRegisterFile::watch(RegisterBlock& block, uint32_t base, BlockReadWatch before_read,
                              BlockWriteHook after_rules) {
    if (!block.mounted()) {
        block.file_ = this;
        block.base_ = base;
        blocks_.push_back(&block);
    }
    // A second call replaces the watcher set before.
    watcher_ = {&block, base, before_read, after_rules};
}

} // namespace sim
