// The register file of a board model, built from the model's register
// table. A row of the table names a register, or a field of one, with its
// offset, access kind and reset value; several rows with one offset
// describe the fields of one register (a later row takes its bits from an
// earlier one), and bits no row names read and write plainly. Offsets no
// row names are plain storage too, resetting to 0.
//
// A board applies the generic rules here first and then its own side
// effects, one switch per direction:
//
//     uint32_t Board::read32(uint32_t offset) {
//         const uint32_t value = regs_.read(offset);   // clear-on-read applied
//         switch (offset) { ... computed bits ... }
//     }
//     void Board::write32(uint32_t offset, uint32_t value) {
//         const uint32_t before = regs_.write(offset, value); // kinds applied
//         switch (offset) { ... actions ... }
//     }
//
// A new register is one row (plus, with a side effect, one case).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

namespace sim {

enum class Access : uint8_t {
    ReadOnly,        // writes leave the bits as they are
    ReadWrite,       // reads answer what was written
    WriteOneToClear, // a written 1 clears the bit; a written 0 leaves it
    ClearOnRead,     // a read answers the bits and clears them; writes leave them
    SelfClearing,    // a written 1 asks for an action; the bit reads 0 once it is done
};

struct RegisterSpec {
    const char* name;
    uint32_t offset;
    Access access;
    uint32_t reset = 0;
    uint32_t bits = 0xFFFFFFFFu; // the bits this row describes
    // The model computes these bits on the way out or from a command (line
    // levels, done flags, data fetched): what is stored is not what a read
    // sees, so no generic rule can be checked on them.
    bool driven = false;
    uint32_t count = 1; // an array: `count` registers `stride` bytes apart
    uint32_t stride = 4;
};

// One register's rules, the rows of its offset joined.
struct RegisterRule {
    const RegisterSpec* first_row = nullptr; // the register's first row
    uint32_t reset = 0;
    uint32_t read_only = 0;
    uint32_t write_one_to_clear = 0;
    uint32_t clear_on_read = 0;
    uint32_t self_clearing = 0;
    uint32_t driven = 0;
    uint32_t read_write() const { return ~(read_only | write_one_to_clear | clear_on_read | self_clearing); }
};

class ModelRegisterFile {
  public:
    explicit ModelRegisterFile(std::span<const RegisterSpec> table);

    std::span<const RegisterSpec> table() const { return table_; }
    // The rules of a register the table names (nullptr: plain storage).
    const RegisterRule* rule(uint32_t offset) const;

    // A board's own reset value for a register (from its configuration),
    // in place of the table's.
    void set_reset_value(uint32_t offset, uint32_t value);
    uint32_t reset_value(uint32_t offset) const;
    // Every register back to its reset value; plain storage forgotten.
    void reset();

    // ---- the generic rules ------------------------------------------------------------
    // A read: the stored value, clear-on-read bits cleared behind it.
    uint32_t read(uint32_t offset);
    // A write: read-only and clear-on-read bits kept, write-one-to-clear
    // bits cleared where a 1 is written, self-clearing bits stored as 0, the
    // rest taken. Answers the stored value before the write.
    uint32_t write(uint32_t offset, uint32_t value);
    // Accesses of other widths, and unaligned ones: plain storage, no rules
    // (8 bytes are two dwords, low first; narrow writes merge).
    uint64_t read_plain(uint64_t offset, unsigned width);
    void write_plain(uint64_t offset, unsigned width, uint64_t value);

    // ---- set-up and checks (no rules, not counted) ----------------------------------------
    uint32_t get(uint32_t offset) const;
    void set(uint32_t offset, uint32_t value) { values_[offset & ~3u] = value; }

    // A test's say over what one register reads: the hook gets the value the
    // generic rule answered and answers what the board goes on with.
    using ReadHook = std::function<uint32_t(uint32_t offset, uint32_t value)>;
    void on_read(uint32_t offset, ReadHook hook) { read_hooks_[offset & ~3u] = std::move(hook); }

    // ---- observation --------------------------------------------------------------------
    uint64_t reads() const { return reads_; }
    uint64_t writes() const { return writes_; }
    uint64_t writes_to(uint32_t offset) const;
    // The value last written to a register, before any rule applied.
    uint32_t last_write(uint32_t offset) const;

  private:
    std::span<const RegisterSpec> table_;
    std::unordered_map<uint32_t, RegisterRule> rules_;
    std::unordered_map<uint32_t, uint32_t> values_;
    std::unordered_map<uint32_t, ReadHook> read_hooks_;
    struct Written {
        uint64_t count = 0;
        uint32_t last = 0;
    };
    std::unordered_map<uint32_t, Written> written_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
};

} // namespace sim
