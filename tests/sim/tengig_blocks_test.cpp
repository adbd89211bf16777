// The 10-gigabit board's own blocks, each mounted alone in a mount table:
// what each does on its registers and each fault it offers, shown once
// here rather than per board.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/tengig/tengig_control_blocks.h"
#include "models/tengig/tengig_generation_blocks.h"
#include "models/tengig/tengig_ipsec_block.h"
#include "models/tengig/tengig_memories_block.h"

// Its own namespace: the program's sources are compiled in batches.
namespace tengig_blocks_test {
namespace {

using sim::ModelRegisterFile;
using sim::RegisterSpec;

// A mount table holding one block at a base.
struct Table {
    ModelRegisterFile regs{std::span<const RegisterSpec>{}};
    uint32_t base = 0;
    // The block is held by reference, so tests build it before the Table. The reset comes right
    // after the mount; whatever a test sets through the block's own calls, such as a cache dword
    // or a link partner, is set after this constructor.
    Table(sim::RegisterBlock& block, uint32_t at) : base(at) {
        regs.mount(block, at);
        regs.reset();
    }
    uint32_t read(uint32_t offset) { return regs.read(base + offset); }
    void write(uint32_t offset, uint32_t value) { (void)regs.write(base + offset, value); }
};

// Given as a number of reads or polls, this stands for a condition that does not end.
constexpr uint64_t kForever = sim::kTengigForever;

TEST(TengigSidebandBlock, ACommandShowsBusyAndItsErrorThenTheDataAnswers) {
    struct Case {
        const char* name;
        // How many control reads after a command still show busy. With 2, the reads answer busy,
        // busy, ready.
        uint64_t busy_reads;
        uint32_t error;
        std::vector<bool> busy; // control reads in turn
    };
    const Case cases[] = {
        {"ready at once", 0, 0, {false, false}},
        {"busy for two reads", 2, 0, {true, true, false}},
        {"busy for ever", kForever, 0, {true, true, true, true}},
        {"an error code shown", 0, 0x00340000, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TengigSidebandBlock::State state;
        // The error code is given already in place, inside the 0x0FFC0000 field that the loop
        // below masks out of each control read.
        sim::TengigSidebandBlock::Faults faults{.sideband_busy_reads = c.busy_reads, .sideband_error = c.error};
        sim::TengigSidebandBlock::Counters counters;
        sim::TengigSidebandBlock block(state, faults, counters);
        Table table(block, 0x11144);
        table.write(0, 0x2000004C); // device type 2, address 0x4C
        for (bool busy : c.busy) {
            const uint32_t control = table.read(0);
            EXPECT_EQ((control & sim::TengigSidebandBlock::kBusy) != 0, busy);
            EXPECT_EQ(control & 0x0FFC0000u, c.error);
        }
        // The data register works on the device type and address of the last command. It is not
        // held back by the busy bit: the case that is busy for ever stores and reads back the same
        // value.
        table.write(4, 0x1234);
        EXPECT_EQ(state.sideband.get(2, 0x4C), 0x1234u);
        EXPECT_EQ(table.read(4), 0x1234u);
        // The log holds just the one data write, so the command written to the control register is
        // not recorded as a write to the target.
        EXPECT_EQ(state.sideband.writes_to(2, 0x4C), (std::vector<uint32_t>{0x1234}));
    }
}

TEST(TengigFlowDirector, InitialisationAndCommandsEndAfterTheirReads) {
    struct Case {
        const char* name;
        // Counts the reads up to the one that shows completion: 0 completes at the write and 1 at
        // the first read, so both show done to the single read made here. command_reads counts the
        // same way for the command register.
        uint64_t init_polls;
        uint64_t command_reads;
        bool query_valid;
        bool done_after_one_read; // both the initialisation and the command
        // Completion clears the low two bits of the written 0x13, leaving 0x10. A query that finds
        // its filter also sets bit 2, giving 0x14. An unfinished command reads back as written.
        uint32_t command_after;   // the command register once done
    };
    const Case cases[] = {
        {"done at the first read", 1, 1, false, true, 0x10},
        {"done at the write", 0, 0, false, true, 0x10},
        {"never done", kForever, kForever, false, false, 0x13},
        {"a query finds its filter", 1, 1, true, true, 0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TengigFlowDirector::Faults faults{
            .fdir_init_polls = c.init_polls, .fdir_command_reads = c.command_reads, .fdir_query_valid = c.query_valid};
        sim::TengigFlowDirector::Counters counters;
        sim::TengigFlowDirector block(faults, counters);
        Table table(block, 0xEE00);
        table.write(0, 0x1);
        EXPECT_EQ((table.read(0) & sim::TengigFlowDirector::kInitDone) != 0, c.done_after_one_read);
        table.write(sim::TengigFlowDirector::kCommand, 0x13); // a query
        EXPECT_EQ(table.read(sim::TengigFlowDirector::kCommand), c.command_after);
    }
}

TEST(TengigVfMailboxBlock, TheStandInAnswersAResetAsItsFaultSays) {
    using Reply = sim::TengigVfMailboxBlock::Faults::VfReset;
    constexpr uint32_t kMailbox = sim::TengigVfMailboxBlock::kMailbox;
    struct Case {
        const char* name;
        Reply reply;
        // Word 0 is the request 0x1 with reply bits added on top: 0xA0000001 acknowledges,
        // 0x60000001 refuses. Reply::Other acknowledges request 2, which was not sent, and
        // Reply::Silent leaves the request as it was.
        std::vector<uint32_t> buffer; // words 0-3 after the request
        uint32_t mailbox;             // the PF's bits the next read shows
    };
    const Case cases[] = {
        {"acknowledged with the address", Reply::Ack, {0xA0000001, 0x5A211B02, 0xED10, 7}, 0x30},
        {"refused", Reply::Nack, {0x60000001, 0, 0, 0}, 0x30},
        {"a wrong answer", Reply::Other, {0xA0000002, 0, 0, 0}, 0x30},
        {"no answer", Reply::Silent, {0x1, 0, 0, 0}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TengigVfMailboxBlock::State state;
        sim::TengigVfMailboxBlock::Faults faults{.vf_reset_reply = c.reply};
        sim::TengigVfMailboxBlock::Counters counters;
        // The six address bytes are packed lowest byte first: 02 1B 21 5A becomes 0x5A211B02 and
        // 10 ED becomes 0xED10. The 7 comes back as word 3 of an acknowledged reset.
        sim::TengigVfMailboxBlock block({{0x02, 0x1B, 0x21, 0x5A, 0x10, 0xED}, 7}, state, faults, counters);
        Table table(block, 0x200);
        // This read clears the 0x80 bit, so it must come before the exchange: the later check
        // masks with 0xB0 and expects that bit gone.
        EXPECT_EQ(table.read(kMailbox), 0x80u); // reset done, read once
        table.write(0, 0x1);                    // a reset request
        // The message is put in the buffer first and sent by bit 0 here. The reply replaces it
        // during this same write, so the buffer can be read at once.
        table.write(kMailbox, 0x1);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(table.read(4 * i), c.buffer[i]) << i;
        EXPECT_EQ(table.read(kMailbox) & 0xB0u, c.mailbox);
        ASSERT_EQ(state.vf_messages.size(), 1u);
        // The log keeps the request as it was sent, even where the reply has since overwritten
        // word 0 of the buffer.
        EXPECT_EQ(state.vf_messages[0].words[0], 0x1u);
    }
}

TEST(TengigVfMailboxBlock, AResetInProgressAndRefusedRequests) {
    constexpr uint32_t kMailbox = sim::TengigVfMailboxBlock::kMailbox;
    sim::TengigVfMailboxBlock::State state;
    // Each mailbox read uses up one of the two in-progress reads, so bit 0x40 shows twice and is
    // gone at the third.
    sim::TengigVfMailboxBlock::Faults faults{.vf_reset_in_progress_reads = 2, .vf_refuse = true};
    sim::TengigVfMailboxBlock::Counters counters;
    sim::TengigVfMailboxBlock block({}, state, faults, counters);
    Table table(block, 0x200);
    EXPECT_NE(table.read(kMailbox) & 0x40u, 0u);
    EXPECT_NE(table.read(kMailbox) & 0x40u, 0u);
    EXPECT_EQ(table.read(kMailbox) & 0x40u, 0u);
    // A refused address change; a multicast list is never refused.
    table.write(0, 0x2);
    table.write(kMailbox, 0x1);
    // A refusal sets 0x40000000 over the request number. The multicast request below is
    // acknowledged with 0x80000000 although vf_refuse is still on.
    EXPECT_EQ(table.read(0), 0x40000002u);
    table.write(0, 0x3);
    table.write(kMailbox, 0x1);
    EXPECT_EQ(table.read(0), 0x80000003u);
}

// A cache line is asked for through a control register and its dwords are then read from a data
// window. The faults change only how the request appears to end; the data answers in each case
// here.
TEST(TengigMemoriesBlock, CacheRequestsEndAsTheirFaultsSay) {
    using M = sim::TengigMemoriesBlock;
    sim::TengigDiagFaults diag;
    // The first generation's receive cache: the request bit stays for two reads.
    {
        M::Faults faults{.desc_cache_busy_reads = 2};
        M block({.rx_line_dwords = 4, .first_gen_caches = true}, diag, faults);
        Table table(block, 0);
        block.set_descriptor_cache_dword(false, 4 * 3 + 1, 0xCAFE);
        table.write(M::kDescCacheRxGen1, M::kDescCacheRequestGen1 | 3u << 11);
        EXPECT_EQ(table.read(M::kDescCacheRxDataGen1 + 4), 0xCAFEu);
        // The data read above does not use up a busy read: the request bit still shows for two
        // reads of the control register itself.
        EXPECT_NE(table.read(M::kDescCacheRxGen1) & M::kDescCacheRequestGen1, 0u);
        EXPECT_NE(table.read(M::kDescCacheRxGen1) & M::kDescCacheRequestGen1, 0u);
        EXPECT_EQ(table.read(M::kDescCacheRxGen1) & M::kDescCacheRequestGen1, 0u);
    }
    // The later generations' transmit cache line: ready, or never.
    for (bool never : {false, true}) {
        SCOPED_TRACE(never ? "never ready" : "ready");
        M::Faults faults{.tx_desc_cache_never_ready = never};
        M block({}, diag, faults);
        Table table(block, 0);
        block.set_descriptor_cache_dword(true, 4 * 5 + 2, 0xBEEF);
        table.write(M::kTxDescCacheCtl, 5);
        EXPECT_EQ(table.read(M::kTxDescCacheData + 8), 0xBEEFu);
        // Either way the register reads back the line number written; only the ready bit depends
        // on the fault.
        EXPECT_EQ(table.read(M::kTxDescCacheCtl), never ? 5u : 5u | M::kTxDescCacheReady);
    }
}

// Values are staged in data registers, and a write to an index register with the write bit then
// moves them into the table entry it names. The data must therefore be written before the index.
TEST(TengigIpsecBlock, CommandsMoveEntriesUnlessStuckOrOutOfRange) {
    using I = sim::TengigIpsecBlock;
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "stuck" : "clearing");
        I::Faults faults{.ipsec_command_stuck = stuck};
        I::Counters counters;
        I block(faults, counters);
        Table table(block, 0x08900);
        table.write(I::kTxSalt, 0x5A17);
        // The entry number starts at bit 3, above the command bits.
        table.write(I::kTxIdx, I::kWrite | 9u << 3);
        EXPECT_EQ(block.tx_sa(9).salt, 0x5A17u);
        // A stuck command only keeps its bit showing; the salt reached entry 9 in both cases.
        EXPECT_EQ(table.read(I::kTxIdx) & I::kWrite, stuck ? I::kWrite : 0u);
        // An IP-address entry beyond the table's 128 moves nothing.
        table.write(I::kRxIpAddr, 0x0A000001);
        table.write(I::kRxIdx, I::kWrite | 200u << 3 | 1u << 1);
        // Checking the whole table also rules out an index that wraps: 200 modulo 128 would have
        // landed in entry 72.
        for (uint32_t i = 0; i < I::kRxIpCount; ++i)
            EXPECT_EQ(block.rx_ip(i)[0], 0u) << i;
    }
}

TEST(TengigControlBlock, StuckResetAndMasterDisable) {
    using C = sim::TengigControlBlock;
    struct Case {
        const char* name;
        // The faults affect separate registers: reset_stuck leaves the reset bit showing in CTRL,
        // and master_disable_stuck leaves kStatusGio set in STATUS.
        C::Faults faults;
        uint32_t ctrl;   // after a device reset
        uint32_t status; // STATUS as read
    };
    const Case cases[] = {
        {"healthy", {}, 0, 0},
        {"reset stuck", {.reset_stuck = true}, C::kDeviceReset, 0},
        {"master disable stuck", {.master_disable_stuck = true}, 0, C::kStatusGio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C::Faults faults = c.faults;
        C::Counters counters;
        int resets = 0;
        C block(faults, counters, [&resets] { ++resets; });
        Table table(block, 0);
        table.write(C::kCtrl, C::kDeviceReset);
        // The callback runs once even when the reset bit stays stuck. The reset in Table's
        // constructor does not count, as it goes through the register file and not through CTRL.
        EXPECT_EQ(resets, 1);
        EXPECT_EQ(table.read(C::kCtrl), c.ctrl);
        EXPECT_EQ(table.read(C::kStatus), c.status);
    }
}

TEST(TengigLinkBlock, ARestartStartsAutoNegotiationUnlessItNeverStarts) {
    using L = sim::TengigLinkBlock;
    // The cause register lies below the block's base, so this difference is negative and wraps as
    // an unsigned value. Adding the base 0x42A0 wraps it back to 0x800, the address given to the
    // block.
    constexpr uint32_t kCause = 0x800 - 0x42A0; // from the block's base
    for (bool never : {false, true}) {
        SCOPED_TRACE(never ? "never starts" : "starts");
        sim::WirePort wire;
        L::Faults faults{.an_never_starts = never};
        L::Counters counters;
        L block(wire, 0x800, 0x00100000, faults, counters);
        Table table(block, 0x42A0);
        // The partner is present with speed code 2, which the link register shows from bit 28 up.
        // It is set before the restart so that negotiation has someone to find.
        block.set_partner(true, 2);
        table.write(L::kAutoc, L::kRestart);
        EXPECT_EQ(table.read(L::kAnlp1) & L::kPartnerSeen, never ? 0u : L::kPartnerSeen);
        // The partner brings the link up either way, at its speed, and the
        // change shows in the cause register.
        EXPECT_EQ(table.read(L::kLinks), L::kLinksUp | 2u << 28);
        // The block raises the bits it was built with, 0x00100000, in a register outside its own
        // range, so the check goes to the register file by absolute address.
        EXPECT_EQ(table.regs.get(table.base + kCause), 0x00100000u);
    }
}

} // namespace
} // namespace tengig_blocks_test
