// The register file of a board model, built from the model's register
// table. A row of the table names a register, or a field of one, with its
// offset, access kind and reset value; several rows with one offset
// describe the fields of one register (a later row takes its bits from an
// earlier one), and bits no row names read and write plainly. Offsets no
// row names are plain storage too, resetting to 0.
//
// The file is also the board's mount table: a register block
// (register_block.h) mounted at a base adds its rows at base + offset, and
// the row's hooks run on every access after the generic rules, so an
// engine several boards share is written once. The block's registers are
// stored here like any other (get() and set() reach them).
//
// A board built wholly on blocks (its own side effects a block of hook rows
// too) reads and writes through the file alone:
//
//     uint32_t Board::read32(uint32_t offset) { return regs_.read(offset); }
//     void Board::write32(uint32_t offset, uint32_t value) { regs_.write(offset, value); }
//
// A board not yet moved applies the generic rules here first and then its
// own side effects for the offsets no block claims (`mounted` tells). A
// new register is one row (plus, with a side effect, one hook).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace sim {

// Per-register storage of a register file, by dword-aligned offset: pages
// of 1,024 dwords made (value-initialised) on first use, found through a
// direct table below 16 MiB and a map above. An offset never touched reads
// as a value-initialised T. Every register access of a board passes here,
// several times, so a lookup is an index, not a hash.
template <typename T> class DwordPages {
  public:
    static constexpr uint32_t kPageShift = 12;
    static constexpr uint32_t kPageBytes = 1u << kPageShift;
    static constexpr uint32_t kPageDwords = kPageBytes / 4;
    static constexpr uint32_t kDirectPages = 4096;

    // The entry of an offset, nullptr while its page was never made.
    T* find(uint32_t offset) const {
        T* page = page_of(offset >> kPageShift);
        return page == nullptr ? nullptr : page + ((offset & (kPageBytes - 1)) >> 2);
    }
    // The entry of an offset, its page made when it was not.
    T& at(uint32_t offset) {
        const uint32_t index = offset >> kPageShift;
        T* page = page_of(index);
        if (page == nullptr)
            page = make(index);
        return page[(offset & (kPageBytes - 1)) >> 2];
    }
    // Calls visit(offset, entry) for every entry of every page made.
    template <typename Visit> void for_each(Visit&& visit) {
        for (uint32_t index = 0; index < direct_.size(); ++index)
            if (T* page = direct_[index].get())
                visit_page(index, page, visit);
        for (auto& [index, page] : far_)
            visit_page(index, page.get(), visit);
    }
    void clear() {
        for_each([](uint32_t, T& entry) { entry = T{}; });
    }

  private:
    template <typename Visit> static void visit_page(uint32_t index, T* page, Visit& visit) {
        for (uint32_t i = 0; i < kPageDwords; ++i)
            visit(index * kPageBytes + i * 4u, page[i]);
    }
    T* page_of(uint32_t index) const {
        if (index < direct_.size())
            return direct_[index].get();
        if (index < kDirectPages || far_.empty())
            return nullptr;
        const auto found = far_.find(index);
        return found == far_.end() ? nullptr : found->second.get();
    }
    T* make(uint32_t index) {
        auto page = std::make_unique<T[]>(kPageDwords);
        T* made = page.get();
        if (index < kDirectPages) {
            if (direct_.size() <= index)
                direct_.resize(index + 1);
            direct_[index] = std::move(page);
        } else {
            far_[index] = std::move(page);
        }
        return made;
    }

    std::vector<std::unique_ptr<T[]>> direct_;
    std::unordered_map<uint32_t, std::unique_ptr<T[]>> far_;
};

class RegisterBlock;

// One row of a mount table: a block with its rows at `base` and, when it
// keeps one, its memory window of `window_bytes` at `window_base`.
struct BlockMount {
    RegisterBlock* block;
    uint32_t base = 0;
    uint32_t window_base = 0;
    uint32_t window_bytes = 0; // 0: no window
    bool rows = true;          // false: the window alone
    bool listed = true;        // false: hook rows alone, not in table() (mount_hooks)
};

enum class Access : uint8_t {
    ReadOnly,        // writes leave the bits as they are
    ReadWrite,       // reads answer what was written
    WriteOneToClear, // a written 1 clears the bit; a written 0 leaves it
    ClearOnRead,     // a read answers the bits and clears them; writes leave them
    SelfClearing,    // a written 1 asks for an action; the bit reads 0 once it is done
};

// A block's say over one of its registers (register_block.h), with the
// offset from the block's base: a read hook gets what the generic rule
// answered and answers what the bus sees; a write hook gets the stored
// value before the write and the value written, after the rules applied.
using BlockReadHook = uint32_t (*)(RegisterBlock& block, uint32_t offset, uint32_t value);
using BlockWriteHook = void (*)(RegisterBlock& block, uint32_t offset, uint32_t before, uint32_t value);
// A block that watches every 32-bit access (ModelRegisterFile::watch), with
// the offset from the block's base.
using BlockReadWatch = void (*)(RegisterBlock& block, uint32_t offset);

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
    // Bits of the row that are not implemented: they read 0 and keep no
    // write (read-only with reset value 0).
    uint32_t reserved = 0;
    // A block row's hooks (none in a board's own table).
    BlockReadHook on_read = nullptr;
    BlockWriteHook on_write = nullptr;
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
    uint32_t reserved = 0;
    // The block that claims the register (the last one with a row here),
    // and its hooks (a block row's), each with the block that gave it: two
    // blocks may each have a say over one register, one on the way in and
    // one on the way out.
    RegisterBlock* block = nullptr;
    uint32_t base = 0;
    BlockReadHook on_read = nullptr;
    BlockWriteHook on_write = nullptr;
    RegisterBlock* read_block = nullptr;
    uint32_t read_base = 0;
    RegisterBlock* write_block = nullptr;
    uint32_t write_base = 0;
    uint32_t read_write() const { return ~(read_only | write_one_to_clear | clear_on_read | self_clearing); }
};

class ModelRegisterFile {
  public:
    explicit ModelRegisterFile(std::span<const RegisterSpec> table);
    // The mount table keeps pointers to its blocks and they to it.
    ModelRegisterFile(const ModelRegisterFile&) = delete;
    ModelRegisterFile& operator=(const ModelRegisterFile&) = delete;

    // Every row: the board's table, then each mounted block's at its base
    // (but for the hook rows of mount_hooks).
    std::span<const RegisterSpec> table() const { return listed_; }
    // The rules of a register the table names (nullptr: plain storage).
    const RegisterRule* rule(uint32_t offset) const;

    // A board's own reset value for a register (from its configuration),
    // in place of the table's.
    void set_reset_value(uint32_t offset, uint32_t value);
    uint32_t reset_value(uint32_t offset) const;
    // Every register back to its reset value; plain storage forgotten;
    // each mounted block's own state reset.
    void reset();

    // ---- the mount table ------------------------------------------------------------------
    // Puts a block's rows at base + their offsets (their registers at their
    // reset values) and its hooks on them. A block is mounted once, in one
    // file, before the board runs; it must outlive the file's use.
    void mount(RegisterBlock& block, uint32_t base);
    // A whole mount table at once, in order (the rows joined once).
    void mount(std::span<const BlockMount> table);
    // Puts a block whose rows are hooks alone (each takes no bits) at base:
    // their hooks run on every access like any block's, but they describe
    // no register of their own, so they are not rows of table() (a walk of
    // the table passes over them; the registers read and write as the
    // table's rows, or as plain storage, say).
    void mount_hooks(RegisterBlock& block, uint32_t base);
    // Puts a block's memory window (a RAM, `bytes` long) at base: 32-bit
    // accesses inside it go to the block's window_read and window_write,
    // before any rule; the window has no rows, its dwords are this file's
    // plain storage (get(), set() and narrow accesses reach them) and keep
    // their contents across reset().
    void mount_window(RegisterBlock& block, uint32_t base, uint32_t bytes);
    // Takes a range out of every window: its offsets are registers again
    // (rows of a block mounted inside a window's span, such as a
    // controller's register block inside a memory window).
    void window_hole(uint32_t base, uint32_t bytes) { holes_.push_back({nullptr, base, bytes}); }
    // A block that sees every 32-bit access, at offsets from `base`: a read
    // before anything else, a write after the generic rules and before the
    // claiming block's hook (a scheduler that runs on the clock and that any
    // write may give work). One watcher per file; either call may be null.
    void watch(RegisterBlock& block, uint32_t base, BlockReadWatch before_read, BlockWriteHook after_rules);

    // ---- the generic rules ------------------------------------------------------------
    // A read: the stored value, clear-on-read bits cleared behind it, then
    // a test's read hook and the claiming block's read hook. `mounted`
    // (when given) tells whether a mounted block claims the offset.
    uint32_t read(uint32_t offset, bool* mounted = nullptr) {
        const uint32_t value = read_rules(offset, mounted);
        if (stuck_offset_ != nullptr && (offset & ~3u) == *stuck_offset_)
            return value | *stuck_bits_;
        return value;
    }
    // A write: read-only and clear-on-read bits kept, write-one-to-clear
    // bits cleared where a 1 is written, self-clearing bits stored as 0, the
    // rest taken; then the claiming block's write hook. Answers the stored
    // value before the write.
    uint32_t write(uint32_t offset, uint32_t value, bool* mounted = nullptr);
    // Accesses of other widths, and unaligned ones: plain storage, no rules
    // (8 bytes are two dwords, low first; narrow writes merge).
    uint64_t read_plain(uint64_t offset, unsigned width);
    void write_plain(uint64_t offset, unsigned width, uint64_t value);

    // ---- faults every read shows ---------------------------------------------------------
    // Bits of one register that read 1 whatever is stored (a register
    // test's stuck bits): every 32-bit read of `*offset` answers `*bits`
    // set, last of all, after the claiming block's hook. The file reads the
    // board's own fault fields through the pointers, so a test sets or
    // clears the fault at any time (no bits: none).
    void stick_bits(const uint32_t* offset, const uint32_t* bits) {
        stuck_offset_ = offset;
        stuck_bits_ = bits;
    }

    // ---- set-up and checks (no rules, not counted) ----------------------------------------
    uint32_t get(uint32_t offset) const;
    void set(uint32_t offset, uint32_t value) { values_.at(offset & ~3u) = value; }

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
    // The ordered log of 32-bit writes (offset and value before any rule),
    // kept while it runs; off at the start.
    struct LoggedWrite {
        uint32_t offset;
        uint32_t value;
        bool operator==(const LoggedWrite&) const = default;
    };
    void log_writes(bool on) { logging_ = on; }
    const std::vector<LoggedWrite>& write_log() const { return log_; }
    void clear_write_log() {
        log_.clear();
        log_times_.clear();
    }
    // With a clock, each logged write also gets its time: write_times()[i]
    // is the time of write_log()[i] (nothing without a clock).
    void stamp_writes(std::function<uint64_t()> now_ns) { log_clock_ = std::move(now_ns); }
    const std::vector<uint64_t>& write_times() const { return log_times_; }
    // The values the log holds for one register, in order.
    std::vector<uint32_t> values_written(uint32_t offset) const;

  private:
    uint32_t read_rules(uint32_t offset, bool* mounted);
    // The rules joined from the rows, the board's own reset values applied.
    void join_rows();
    void join_row(size_t index);
    // The rules of a register, through the index (nullptr: plain storage).
    const RegisterRule* find_rule(uint32_t offset) const {
        RegisterRule* const* found = rule_index_.find(offset);
        return found == nullptr ? nullptr : *found;
    }
    // The rules of a register, made (empty) when it has none yet. A rule
    // stays where it is until the rules are joined again.
    RegisterRule& rule_slot(uint32_t offset);
    // Forgets every rule (the joined rules are made again from the rows).
    void clear_rules() {
        rule_index_.clear();
        rule_count_ = 0;
    }
    // Calls visit(offset, rule) for every register with rules.
    template <typename Visit> void for_each_rule(Visit&& visit) const {
        for (size_t i = 0; i < rule_count_; ++i) {
            const PlacedRule& placed = rule_chunks_[i / kRuleChunk][i % kRuleChunk];
            visit(placed.offset, placed.rule);
        }
    }
    // The window holding an offset (nullptr: none).
    struct Window {
        RegisterBlock* block;
        uint32_t base;
        uint32_t bytes;
    };
    const Window* window(uint32_t offset) const {
        for (const Window& w : windows_)
            if (offset - w.base < w.bytes) {
                for (const Window& hole : holes_)
                    if (offset - hole.base < hole.bytes)
                        return nullptr;
                return &w;
            }
        return nullptr;
    }

    std::vector<RegisterSpec> rows_;
    std::vector<RegisterSpec> listed_;       // the rows table() gives
    std::vector<bool> row_listed_;           // per row: in table()
    std::vector<RegisterBlock*> row_blocks_; // per row: the block it came from (nullptr: the board's)
    std::vector<uint32_t> row_bases_;
    std::vector<RegisterBlock*> blocks_;
    std::vector<Window> windows_;
    std::vector<Window> holes_;
    struct Watcher {
        RegisterBlock* block = nullptr;
        uint32_t base = 0;
        BlockReadWatch before_read = nullptr;
        BlockWriteHook after_rules = nullptr;
    } watcher_;
    std::unordered_map<uint32_t, uint32_t> reset_values_; // the board's own, by offset
    // The joined rules, in chunks that never move, and their index by
    // offset: a board's construction joins thousands of them.
    struct PlacedRule {
        uint32_t offset = 0;
        RegisterRule rule;
    };
    static constexpr size_t kRuleChunk = 256;
    std::vector<std::unique_ptr<PlacedRule[]>> rule_chunks_;
    size_t rule_count_ = 0;
    DwordPages<RegisterRule*> rule_index_;
    DwordPages<uint32_t> values_;
    std::unordered_map<uint32_t, ReadHook> read_hooks_;
    struct Written {
        uint64_t count = 0;
        uint32_t last = 0;
    };
    DwordPages<Written> written_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
    bool logging_ = false;
    std::vector<LoggedWrite> log_;
    std::function<uint64_t()> log_clock_;
    std::vector<uint64_t> log_times_;
    const uint32_t* stuck_offset_ = nullptr;
    const uint32_t* stuck_bits_ = nullptr;
};

} // namespace sim
