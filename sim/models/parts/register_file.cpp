#include "register_file.h"

namespace sim {

ModelRegisterFile::ModelRegisterFile(std::span<const RegisterSpec> table) : table_(table) {
    for (const RegisterSpec& row : table) {
        for (uint32_t i = 0; i < row.count; ++i) {
            RegisterRule& rule = rules_[(row.offset + i * row.stride) & ~3u];
            if (rule.first_row == nullptr)
                rule.first_row = &row;
            const uint32_t bits = row.bits;
            rule.read_only &= ~bits;
            rule.write_one_to_clear &= ~bits;
            rule.clear_on_read &= ~bits;
            rule.self_clearing &= ~bits;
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
            rule.driven = row.driven ? rule.driven | bits : rule.driven & ~bits;
            rule.reset = (rule.reset & ~bits) | (row.reset & bits);
        }
    }
    reset();
}

const RegisterRule* ModelRegisterFile::rule(uint32_t offset) const {
    const auto found = rules_.find(offset & ~3u);
    return found == rules_.end() ? nullptr : &found->second;
}

void ModelRegisterFile::set_reset_value(uint32_t offset, uint32_t value) {
    RegisterRule& rule = rules_[offset & ~3u];
    rule.reset = value;
}

uint32_t ModelRegisterFile::reset_value(uint32_t offset) const {
    const RegisterRule* found = rule(offset);
    return found == nullptr ? 0 : found->reset;
}

void ModelRegisterFile::reset() {
    values_.clear();
    for (const auto& [offset, rule] : rules_)
        if (rule.reset != 0)
            values_[offset] = rule.reset;
}

uint32_t ModelRegisterFile::get(uint32_t offset) const {
    const auto found = values_.find(offset & ~3u);
    return found == values_.end() ? 0 : found->second;
}

uint32_t ModelRegisterFile::read(uint32_t offset) {
    ++reads_;
    offset &= ~3u;
    uint32_t value = get(offset);
    if (const RegisterRule* found = rule(offset); found != nullptr && (value & found->clear_on_read) != 0)
        values_[offset] = value & ~found->clear_on_read;
    if (!read_hooks_.empty()) {
        const auto hook = read_hooks_.find(offset);
        if (hook != read_hooks_.end())
            value = hook->second(offset, value);
    }
    return value;
}

uint32_t ModelRegisterFile::write(uint32_t offset, uint32_t value) {
    ++writes_;
    offset &= ~3u;
    Written& written = written_[offset];
    ++written.count;
    written.last = value;
    uint32_t& stored = values_[offset];
    const uint32_t before = stored;
    const RegisterRule* found = rule(offset);
    if (found == nullptr) {
        stored = value;
        return before;
    }
    const uint32_t kept = found->read_only | found->clear_on_read;
    stored = (before & kept) | (before & found->write_one_to_clear & ~value) | (value & found->read_write());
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
    return value & ((1u << (width * 8u)) - 1u);
}

void ModelRegisterFile::write_plain(uint64_t offset, unsigned width, uint64_t value) {
    const uint32_t aligned = static_cast<uint32_t>(offset) & ~3u;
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
    const uint32_t mask = ((1u << (width * 8u)) - 1u) << shift;
    set(aligned, (get(aligned) & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask));
}

uint64_t ModelRegisterFile::writes_to(uint32_t offset) const {
    const auto found = written_.find(offset & ~3u);
    return found == written_.end() ? 0 : found->second.count;
}

uint32_t ModelRegisterFile::last_write(uint32_t offset) const {
    const auto found = written_.find(offset & ~3u);
    return found == written_.end() ? 0 : found->second.last;
}

} // namespace sim
