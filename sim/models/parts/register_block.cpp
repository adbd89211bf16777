#include "register_block.h"

namespace sim {

// The mount table's side of a block: its rows joined into the board's rules
// at their place, its registers at their reset values.
void ModelRegisterFile::mount(RegisterBlock& block, uint32_t base) {
    block.file_ = this;
    block.base_ = base;
    blocks_.push_back(&block);
    const size_t first = rows_.size();
    for (const RegisterSpec& row : block.rows()) {
        RegisterSpec placed = row;
        placed.offset = base + row.offset;
        rows_.push_back(placed);
        row_blocks_.push_back(&block);
        row_bases_.push_back(base);
    }
    join_rows();
    // The block's registers start at their reset values.
    for (size_t index = first; index < rows_.size(); ++index)
        for (uint32_t i = 0; i < rows_[index].count; ++i) {
            const uint32_t offset = (rows_[index].offset + i * rows_[index].stride) & ~3u;
            values_[offset] = rules_[offset].reset;
        }
}

void ModelRegisterFile::mount_window(RegisterBlock& block, uint32_t base, uint32_t bytes) {
    if (!block.mounted()) {
        block.file_ = this;
        block.base_ = base;
        blocks_.push_back(&block);
    }
    windows_.push_back({&block, base, bytes});
}

} // namespace sim
