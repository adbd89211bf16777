// Conventions every board model follows (each board of sim/models/: the
// gigabit, older-family and chipset, 10-gigabit, first 10-gigabit,
// 100-megabit, queue-pair, 40-gigabit, switch and newest boards; the
// chipset frame-path board is two of them behind one window and has no
// registers, configuration or records of its own), and why:
//
//  - Configuration: one plain aggregate, `<Board>Config` at namespace level
//    (TengigBoardConfig, FennicBoardConfig; ClientGigabitBoardConfig names
//    the board's nested record), which the board also names `Config`. The
//    constructor takes it by const reference (with, where the board has
//    them, the NVM words or flash bytes it starts with) and `config()` gives
//    it back. It holds what the hardware is built with (straps, sizes, reset
//    values, the generation, the mount table's parameters), never run-time
//    state: a different configuration is a different board, so a machine
//    file, a family row and a test all make a board the same way, and a
//    reset goes back to what the configuration says.
//  - PCI identity: part of the configuration record (vendor_id, device_id,
//    subsystem_vendor_id, subsystem_id, revision_id), since a board's
//    generation and mount table follow its device id and its model follows
//    its subsystem (the 100-megabit fibre board's PHY address); the
//    family's placement call writes it into the function's configuration
//    space, so the bus shows exactly what the model is. The placement
//    record says only where the function sits and what its BARs reach.
//  - PHYs: a PHY is a part (MdioPhy, or an MdioTarget answering at addresses
//    of its own), shared by pointer and attached to the board's MdioBus at
//    its address; the MDIO command block and the bit-banged lines reach it
//    through the bus alone, and the board keeps no PHY registers of its own,
//    so one PHY model serves every family and a test reaches the PHY the
//    driver reaches. A PHY that is a test's or a module's is attached by
//    `add_phy(address, phy)` (or a builder from a register list, the
//    10-gigabit and 40-gigabit `add_phy(address, registers)`); a PHY that
//    is part of the board (100-megabit, first 10-gigabit, queue-pair,
//    chipset) is built and attached by the constructor; what the board
//    itself does to it goes through the part (the 100-megabit board's link
//    and PHY reset line are the PHY's read and write hooks).
//  - Faults and counts: one `Faults` and one `Counters` record per board,
//    deriving from the records of every block it mounts (each block holds a
//    reference to its base, or is pointed at a field the board names its own
//    way); the board's own faults are fields, grouped in sub-records by
//    topic. `faults()` is mutable, `counters()` const; reset() clears
//    neither, so a test sets a fault before the library's reset and reads
//    the counts after it. A register test's stuck bits are the mount
//    table's (`registers().stick_bits(...)`, pointed at the board's fault
//    fields). A block's fault cases are shown once, in the block's own test.
//  - Write observation: the mount table's, for every board alike, so a
//    test asks every board the same question. `registers().writes_to()`
//    counts the 32-bit writes of a register, `last_write()` gives the value
//    last written before any rule, and the ordered log (`log_writes(true)`,
//    `write_log()`, `values_written(offset)`) gives every write in order
//    while it runs. A board keeps no write log of its own; a board-level
//    query of written values (the 40-gigabit board's `write_log()`) is a
//    view of this log.
//  - Parts: each part or block the board holds has one accessor; on the
//    larger boards those accessors are one record the board derives from
//    (TengigBlocks, GigabitBlocks, ClientGigabitParts, FennicParts,
//    FortygigParts), so the board class itself is its construction, access,
//    reset and what reaches more than one part (about 30 member functions at
//    most). A topic helper that reaches one part is a nested part of its
//    own, so that the board reads as its mount table. Chips several boards
//    carry (EEPROMs, flash and its window, the I2C bus, the MDIO PHY) are
//    parts in sim/models/parts/, and a board reaches host memory only through
//    the bounds-checked DMA port (dma_port.h).
//  - Files: a family's model is one file per topic in sim/models/<family>/:
//    its configuration record, its register table, and its own registers'
//    side effects as blocks with hook rows. An engine the tree already has
//    is mounted, not written again (the blocks below, and the MAC counters
//    over the family's own map as a MacCounterBlock, mac_counters.h).
//  - Access order: the mount table applies the generic rules, then a test's
//    read hook, then the claiming block's hook; memory windows (host RAM,
//    caches) are mounted windows of the block that owns them. What a board
//    does in front of the mount table is the access's shape and time only
//    (the 100-megabit board's byte lanes, the 40-gigabit and newest boards'
//    admin-queue poll), never a register's behaviour. The 40-gigabit and
//    newest boards keep the side effects of the registers no block claims
//    (the 40-gigabit resets, shadow RAM, EMP flash writes and timer) in one
//    switch per direction behind the mount table, run only for an offset
//    no block claims.
//  - Generations: a generation is a mount table, a row list `{block, base,
//    parameters}` the board's constructor walks; what differs between
//    generations is a base or a parameter in that list, not a branch in an
//    access. A board of one generation mounts its blocks in its
//    constructor, a block the model lacks (the 40-gigabit sideband and SPI
//    controller off the chipset-integrated MAC) left unmounted. Models
//    whose register layouts differ more than by bases are one board type
//    over several mount tables, the configuration's device id picking the
//    table and the configuration's unset fields taking that table's
//    defaults (the older-family and chipset functions: ClientGigabitBoard in
//    gigabit/client_board.h, also named LegacyGigabitBoard and
//    ChipsetLanBoard).
//
// A register block: a piece of a board model that owns a few registers at
// offsets from its base, the behaviour behind them and its own state,
// `Faults` and `Counters`. A board mounts its blocks in its register file
// (register_file.h), which is then the board's mount table: an access finds
// the register's rule by offset, applies the generic rules, then the row's
// hook. An engine several boards share is one block written once, mounted
// by each board where its generation keeps it. Each row may carry a read and
// a write hook and unimplemented bits. A block's rows describe its
// registers; a board's own rows at the same offsets refine them with the
// bits its generation adds. A block may also keep a memory window (a RAM)
// that the mount table hands it whole.
//
// The blocks written so far, each mounted by every board that has the
// engine: the MDIO command block (mdio_command_block.h: MDIC, and the
// 10-gigabit command pair), the NVM control block (nvm_control_block.h: the
// EECD/EEC lines with the grant and the bit-banged SPI or Microwire part,
// EERD and EEWR over any part's words), the semaphore block
// (semaphore_block.h: SWSM, SW_FW_SYNC with the firmware's holds, the PHY
// ownership flag), the host-interface block (host_interface_block.h: HICR,
// its RAM and the firmware stand-in's callback), the system-time block
// (system_time_block.h: the time on the virtual clock by the family's rate,
// latch, adjustment and start rules, the stamps, target time 0; the feature
// stand-in mounts it in a table of its own), the I2C lines block
// (i2c_lines_block.h: the bit-banged lines with the family's enable,
// release and keep bits), the MAC counters (mac_counters.h) and the
// admin-queue register sets the 40-gigabit and newest boards mount
// (admin_queue_block.h).
//
// A block is written like this:
//
//     class CounterBlock : public RegisterBlock {
//       public:
//         std::span<const RegisterSpec> rows() const override { return kRows; }
//       private:
//         void write_go(uint32_t offset, uint32_t before, uint32_t value);
//         static constexpr RegisterSpec kRows[] = {
//             {.name = "GO", .offset = 0, .access = Access::ReadWrite,
//              .on_write = write_hook<&CounterBlock::write_go>()},
//         };
//     };
//
// Its registers are stored in the mount table (get() and set() take offsets
// from the base); its state is its own. A block holds no static state, so
// any number of boards run side by side.
#pragma once

#include <cstdint>
#include <span>

#include "register_file.h"

namespace sim {

class RegisterBlock {
  public:
    RegisterBlock() = default;
    // The mount table points at its blocks.
    RegisterBlock(const RegisterBlock&) = delete;
    RegisterBlock& operator=(const RegisterBlock&) = delete;
    virtual ~RegisterBlock() = default;

    // The block's rows, offsets from its base.
    virtual std::span<const RegisterSpec> rows() const = 0;
    // The block's own state back to power-on; the mount table resets its
    // registers from the rows and then calls this.
    virtual void reset() {}
    // A memory window's dwords (ModelRegisterFile::mount_window), by byte
    // offset from the window's base.
    virtual uint32_t window_read(uint32_t) { return 0; }
    virtual void window_write(uint32_t, uint32_t) {}

    bool mounted() const { return file_ != nullptr; }
    uint32_t base() const { return base_; }

  protected:
    // The block's registers, by offset from its base (no rules, not counted).
    uint32_t get(uint32_t offset) const { return file_->get(base_ + offset); }
    void set(uint32_t offset, uint32_t value) { file_->set(base_ + offset, value); }
    // The mount table the block sits in (other registers a block looks at,
    // such as a semaphore that guards it).
    const ModelRegisterFile& file() const { return *file_; }

    // Hooks for a row from a member function of the block:
    //     uint32_t Block::read_x(uint32_t offset, uint32_t value);
    //     void Block::write_x(uint32_t offset, uint32_t before, uint32_t value);
    template <auto Method> static constexpr BlockReadHook read_hook() {
        return [](RegisterBlock& block, uint32_t offset, uint32_t value) -> uint32_t {
            using Block = typename MemberOf<decltype(Method)>::type;
            return (static_cast<Block&>(block).*Method)(offset, value);
        };
    }
    template <auto Method> static constexpr BlockWriteHook write_hook() {
        return [](RegisterBlock& block, uint32_t offset, uint32_t before, uint32_t value) {
            using Block = typename MemberOf<decltype(Method)>::type;
            (static_cast<Block&>(block).*Method)(offset, before, value);
        };
    }

  private:
    template <typename T> struct MemberOf;
    template <typename C, typename R, typename... A> struct MemberOf<R (C::*)(A...)> { using type = C; };

    friend class ModelRegisterFile;
    ModelRegisterFile* file_ = nullptr;
    uint32_t base_ = 0;
};

} // namespace sim
