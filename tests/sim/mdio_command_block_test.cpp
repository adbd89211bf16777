// The MDIO command block on its own: clause 22 through MDIC, clauses 45 and
// 22 through the 10-gigabit command pair, over an MDIO bus, with each of
// its faults. The boards mount this one block; their MDIC and MSCA tests
// run through it.
#include <gtest/gtest.h>

#include <memory>

#include "models/parts/mdio_command_block.h"

namespace {

using sim::MdioBus;
using sim::MdioCommandBlock;
using sim::MdioPhy;
using sim::ModelRegisterFile;

constexpr uint32_t kMdic = 0x0020;
// The bench mounts the block at kMsca alone and the tests reach MSRWD through it, so kMsrwd has to
// stay four bytes above kMsca.
constexpr uint32_t kMsca = 0x425C, kMsrwd = 0x4260;

// The data field stays zero so that a test can OR the expected answer into the command.
// MdicRead(1, 2) is the read opcode with 0x00220000. Neither helper masks its arguments, so a
// register above 31 would spill into the PHY field.
uint32_t MdicRead(uint32_t phy, uint32_t reg) { return MdioCommandBlock::kMdicRead | phy << 21 | reg << 16; }
// MdicWrite(1, 4, 0x0DE1) gives 0x04240DE1: opcode, PHY 1 at bit 21, register 4 at bit 16, data in
// the low half.
uint32_t MdicWrite(uint32_t phy, uint32_t reg, uint16_t data) { return 0x04000000u | phy << 21 | reg << 16 | data; }

// One bench serves both interfaces. The mount address follows the interface chosen, so an MDIC
// bench answers at kMdic and a command-pair bench at kMsca.
struct MdicBench {
    explicit MdicBench(MdioCommandBlock::Interface interface = MdioCommandBlock::Interface::Mdic)
        : block(interface, bus) {
        regs.mount(block, interface == MdioCommandBlock::Interface::Mdic ? kMdic : kMsca);
    }
    // The bus is declared before the block because members are built in declaration order and the
    // block's constructor is handed the bus.
    MdioBus bus;
    ModelRegisterFile regs{std::span<const sim::RegisterSpec>{}};
    MdioCommandBlock block;
};

TEST(MdioCommandBlock, MdicReadsAndWritesAPhyRegister) {
    MdicBench bench;
    auto phy = std::make_shared<MdioPhy>(0x01410CC0);
    bench.bus.attach(1, phy);
    bench.regs.write(kMdic, MdicWrite(1, 4, 0x0DE1));
    EXPECT_EQ(phy->get(0, 4), 0x0DE1u);
    // The cycle runs inside the register write, so no polling is needed: the command reads back as
    // written with the ready bit added.
    EXPECT_EQ(bench.regs.read(kMdic), MdicWrite(1, 4, 0x0DE1) | MdioCommandBlock::kMdicReady);
    bench.regs.write(kMdic, MdicRead(1, 2));
    // The PHY's 32-bit identifier is split over two registers: 0x01410CC0 answers 0x0141 in
    // register 2 and 0x0CC0 in register 3.
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(1, 2) | MdioCommandBlock::kMdicReady | 0x0141u);
}

TEST(MdioCommandBlock, MdicFaultsAndAbsentPhys) {
    constexpr uint32_t kReady = MdioCommandBlock::kMdicReady, kError = MdioCommandBlock::kMdicError;
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*fault)(MdioCommandBlock::Faults&);
        uint32_t phy;      // 1 answers, 9 nobody
        uint32_t command;  // read of register 3 or write of register 4
        uint32_t expected; // what MDIC reads afterwards
        uint16_t phy_reg4; // what the PHY's register 4 holds afterwards
    };
    // A failed read shows 0xFFFF with ready and error, while a failed write keeps its own data
    // beside those bits. A command that never completes reads back unchanged, without ready. The
    // wrong echo changes just the register field: register 3's data, 0x0CC0, comes back labelled
    // as register 4.
    const Case cases[] = {
        {"read", [](auto&) {}, 1, MdicRead(1, 3), MdicRead(1, 3) | kReady | 0x0CC0, 0x01E1},
        {"nobody at the address: read", [](auto&) {}, 9, MdicRead(9, 3), MdicRead(9, 3) | kReady | kError | 0xFFFF,
         0x01E1},
        {"nobody at the address: write", [](auto&) {}, 9, MdicWrite(9, 4, 0x55),
         MdicWrite(9, 4, 0x55) | kReady | kError, 0x01E1},
        {"never ready", [](auto& f) { f.mdic_never_ready = true; }, 1, MdicWrite(1, 4, 0x55), MdicWrite(1, 4, 0x55),
         0x01E1},
        {"a stalled read", [](auto& f) { f.mdic_stalled_reads = 1; }, 1, MdicRead(1, 3), MdicRead(1, 3), 0x01E1},
        {"a write beside stalled reads", [](auto& f) { f.mdic_stalled_reads = 1; }, 1, MdicWrite(1, 4, 0x55),
         MdicWrite(1, 4, 0x55) | kReady, 0x0055},
        {"every cycle fails: read", [](auto& f) { f.mdic_error = true; }, 1, MdicRead(1, 3),
         MdicRead(1, 3) | kReady | kError | 0xFFFF, 0x01E1},
        {"every cycle fails: write", [](auto& f) { f.mdic_error = true; }, 1, MdicWrite(1, 4, 0x55),
         MdicWrite(1, 4, 0x55) | kReady | kError, 0x01E1},
        {"wrong echo", [](auto& f) { f.mdic_wrong_echo = true; }, 1, MdicRead(1, 3), MdicRead(1, 4) | kReady | 0x0CC0,
         0x01E1},
        {"reads answer zero", [](auto& f) { f.mdic_reads_zero = true; }, 1, MdicRead(1, 3), MdicRead(1, 3) | kReady,
         0x01E1},
        {"a write lands", [](auto&) {}, 1, MdicWrite(1, 4, 0x55), MdicWrite(1, 4, 0x55) | kReady, 0x0055},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdicBench bench;
        auto phy = std::make_shared<MdioPhy>(0x01410CC0);
        // The seed differs from the 0x55 that the write cases send, so a write that was dropped
        // can be told from one that landed.
        phy->set(0, 4, 0x01E1);
        bench.bus.attach(1, phy);
        // The fault has to be set before the command, since the cycle is over when the register
        // write returns.
        c.fault(bench.block.faults());
        bench.regs.write(kMdic, c.command);
        EXPECT_EQ(bench.regs.read(kMdic), c.expected);
        EXPECT_EQ(phy->get(0, 4), c.phy_reg4);
    }
}

// Stalled reads are counted down: the read after them runs.
TEST(MdioCommandBlock, StalledReadsAreCountedDown) {
    MdicBench bench;
    bench.bus.attach(1, std::make_shared<MdioPhy>(0x01410CC0));
    bench.block.faults().mdic_stalled_reads = 1;
    bench.regs.write(kMdic, MdicRead(1, 3));
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(1, 3));
    // The command is issued afresh, and with the count of one used up by the first attempt this
    // read completes.
    bench.regs.write(kMdic, MdicRead(1, 3));
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(1, 3) | MdioCommandBlock::kMdicReady | 0x0CC0u);
    EXPECT_EQ(bench.block.faults().mdic_stalled_reads, 0u);
}

TEST(MdioCommandBlock, TheBoardsViewOfAClause22Read) {
    MdicBench bench;
    bench.bus.attach(1, std::make_shared<MdioPhy>(0x01410CC0));
    // The view receives what the PHY answered, and its return value is what MDIC shows. Register 2
    // turns from 0x0141 into 0x8141, while register 3 passes through unchanged.
    bench.block.clause22_view([](uint32_t phy, uint32_t reg, uint16_t data) -> uint16_t {
        return phy == 1 && reg == 2 ? static_cast<uint16_t>(data | 0x8000) : data;
    });
    bench.regs.write(kMdic, MdicRead(1, 2));
    EXPECT_EQ(bench.regs.read(kMdic) & 0xFFFFu, 0x8141u);
    bench.regs.write(kMdic, MdicRead(1, 3));
    EXPECT_EQ(bench.regs.read(kMdic) & 0xFFFFu, 0x0CC0u);
}

// A PHY that answers at two addresses and refuses a register.
class TwoAddressPhy : public sim::MdioTarget {
  public:
    // There are two kinds of failure here. A foreign address leaves value untouched, whereas
    // register 7 fills it in and still returns false. Address 2, register 5 gives 0x0205.
    bool read(uint32_t address, uint32_t reg, uint16_t& value) override {
        if (address != 1 && address != 2)
            return false;
        value = static_cast<uint16_t>(address << 8 | reg);
        return reg != 7;
    }
    bool write(uint32_t address, uint32_t reg, uint16_t value) override {
        // The value is recorded before the checks, so a refused write still leaves proof that it
        // reached the target.
        last_written = value;
        return (address == 1 || address == 2) && reg != 7;
    }
    uint16_t last_written = 0;
};

TEST(MdioCommandBlock, MdicOverABusTarget) {
    MdicBench bench;
    TwoAddressPhy phy;
    // The bus is given a raw pointer and no address: the target decides for itself which addresses
    // it answers, and it must live as long as commands are run.
    bench.bus.attach_target(&phy);
    constexpr uint32_t kReady = MdioCommandBlock::kMdicReady, kError = MdioCommandBlock::kMdicError;
    bench.regs.write(kMdic, MdicRead(2, 5));
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(2, 5) | kReady | 0x0205);
    // A refused read answers what the PHY drove, with the error bit.
    bench.regs.write(kMdic, MdicRead(1, 7));
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(1, 7) | kReady | kError | 0x0107);
    bench.regs.write(kMdic, MdicRead(3, 5));
    // The target returned without setting a value for address 3, so the all ones come from the
    // side that called it.
    EXPECT_EQ(bench.regs.read(kMdic), MdicRead(3, 5) | kReady | kError | 0xFFFF);
    bench.regs.write(kMdic, MdicWrite(1, 7, 0x1234));
    EXPECT_EQ(bench.regs.read(kMdic), MdicWrite(1, 7, 0x1234) | kReady | kError);
    EXPECT_EQ(phy.last_written, 0x1234u);
}

// The command pair: MSCA (op 27:26, PHY 25:21, device 20:16, address 15:0,
// start bit 30, clause-22 bit 28) and MSRWD.
uint32_t Command(uint32_t op, uint32_t phy, uint32_t device, uint16_t address = 0) {
    // The tests use op 0 to set the address, 1 to write, 3 to read under clause 45 and 2 to read
    // under clause 22. Command(3, 3, 1) is 0x4C610000.
    return MdioCommandBlock::kCommandStart | op << 26 | phy << 21 | device << 16 | address;
}

TEST(MdioCommandBlock, CommandPairRunsClause45Cycles) {
    MdicBench bench(MdioCommandBlock::Interface::CommandPair);
    // The map's key is the device shifted left by 16, ORed with the register, so this entry is
    // register 0xC000 of device 1.
    auto phy = MdioPhy::clause45({{1u << 16 | 0xC000, 0x1111}});
    bench.bus.attach(3, phy);
    std::vector<uint32_t> before_reads;
    // The hook runs ahead of the read itself, so the value it stores in 0xC001 is already what the
    // second read returns.
    bench.block.before_mmd_read([&](uint32_t address, uint32_t device) {
        before_reads.push_back(address << 8 | device);
        phy->set_mmd(1, 0xC001, 0x2222); // live state the board fills in
    });

    bench.regs.write(kMsca, Command(0, 3, 1, 0xC000));
    EXPECT_EQ(bench.regs.read(kMsca) & MdioCommandBlock::kCommandStart, 0u);
    // The read carries no register address of its own; it uses the 0xC000 left by the address
    // cycle before it.
    bench.regs.write(kMsca, Command(3, 3, 1));
    EXPECT_EQ(bench.regs.read(kMsrwd) >> 16, 0x1111u);
    bench.regs.write(kMsrwd, 0xABCD);
    // The write lands on 0xC000 too, which shows that the read did not move the address on.
    bench.regs.write(kMsca, Command(1, 3, 1));
    EXPECT_EQ(phy->get_mmd(1, 0xC000), 0xABCDu);
    bench.regs.write(kMsca, Command(0, 3, 1, 0xC001));
    bench.regs.write(kMsca, Command(3, 3, 1));
    EXPECT_EQ(bench.regs.read(kMsrwd), 0x2222ABCDu); // the write data kept below the read data
    // Two entries for two reads, each 3 << 8 | 1: address cycles and writes do not call the hook.
    EXPECT_EQ(before_reads, (std::vector<uint32_t>{0x301, 0x301}));

    // Nobody at an address drives all ones; a write without the start bit runs nothing.
    bench.regs.write(kMsca, Command(3, 9, 1));
    EXPECT_EQ(bench.regs.read(kMsrwd) >> 16, 0xFFFFu);
    bench.regs.write(kMsrwd, 0x5555);
    bench.regs.write(kMsca, Command(1, 3, 1) & ~MdioCommandBlock::kCommandStart);
    // The last address cycle for this PHY chose 0xC001, so a write that ran would have replaced
    // 0x2222 with 0x5555 here.
    EXPECT_EQ(phy->get_mmd(1, 0xC001), 0x2222u);
}

TEST(MdioCommandBlock, CommandPairRunsClause22Cycles) {
    MdicBench bench(MdioCommandBlock::Interface::CommandPair);
    auto phy = std::make_shared<MdioPhy>(0x01410DD0);
    bench.bus.attach(2, phy);
    bench.block.before_mmd_read([](uint32_t, uint32_t) { ADD_FAILURE() << "no clause-45 read was asked"; });
    // Clause 22 needs no address cycle first: the register number travels in the device field, so
    // the last argument here is register 2 and not a device.
    bench.regs.write(kMsca, MdioCommandBlock::kCommandClause22 | Command(2, 2, 2));
    EXPECT_EQ(bench.regs.read(kMsrwd) >> 16, 0x0141u);
    bench.regs.write(kMsrwd, 0x0DE1);
    bench.regs.write(kMsca, MdioCommandBlock::kCommandClause22 | Command(1, 2, 4));
    EXPECT_EQ(phy->get(0, 4), 0x0DE1u);
}

TEST(MdioCommandBlock, CommandPairFaults) {
    {
        SCOPED_TRACE("busy: the start bit stays set and nothing runs");
        MdicBench bench(MdioCommandBlock::Interface::CommandPair);
        auto phy = MdioPhy::clause45();
        bench.bus.attach(0, phy);
        bench.block.faults().mdio_busy = true;
        bench.regs.write(kMsrwd, 0x1234);
        bench.regs.write(kMsca, Command(1, 0, 1));
        // Software polling the start bit would see it set for as long as the fault holds, in
        // contrast to the normal cycle, where it is clear on the next read.
        EXPECT_EQ(bench.regs.read(kMsca), Command(1, 0, 1));
        EXPECT_EQ(phy->get_mmd(1, 0), 0u);
    }
    {
        SCOPED_TRACE("a device's reset bit stays set");
        MdicBench bench(MdioCommandBlock::Interface::CommandPair);
        auto phy = MdioPhy::clause45();
        bench.bus.attach(0, phy);
        // Both passes share one PHY. The pass without the fault goes first and leaves the reset
        // bit clear, so the second pass finds it set through its own write alone.
        for (bool stuck : {false, true}) {
            bench.block.faults().phy_reset_stuck = stuck;
            bench.regs.write(kMsca, Command(0, 0, 1, 0));
            // The data must be in MSRWD before the write command starts, because the cycle takes
            // it from there at once. Bit 15 of register 0 is the reset bit.
            bench.regs.write(kMsrwd, 0x8000);
            bench.regs.write(kMsca, Command(1, 0, 1));
            EXPECT_EQ(phy->get_mmd(1, 0) & 0x8000u, stuck ? 0x8000u : 0u) << stuck;
        }
    }
}

} // namespace
