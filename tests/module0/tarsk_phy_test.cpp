// PHY register access paths against the board's PHY models: MDIC and each
// paging scheme, I2C, the interconnect, the identifier and the kind map.
#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_phy.h"
#include "module0/chip/tarsk_yeskarn.h"

namespace {

using sim::MdioPhy;
using tarsk_test::TarskTest;

// Gives each test a board without a PHY and ownership hooks that only count their calls. Tests add
// models where they need them, call an accessor, and compare the model's registers and log with
// the acquire and release counts.
class TarskPhyTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        AttachQuarrin();
        SetUpPavu();
        acquires = releases = 0;
        hw.phy.ops.acquire = [](tarsk_hw*) -> INT32 {
            ++acquires;
            return 0;
        };
        hw.phy.ops.release = [](tarsk_hw*) { ++releases; };
    }

    // Puts a model on the board and returns it for later checks. It leaves hw.phy.addr alone, so a
    // test must set that itself unless the accessor chooses the address. Registers below
    // shared_below are the same on each page.
    std::shared_ptr<MdioPhy> AddPhy(UINT32 address, MdioPhy::Paging paging = MdioPhy::Paging::None,
                                    UINT32 shared_below = 0, UINT32 id = 0x01410CC0) {
        auto phy = std::make_shared<MdioPhy>(id, paging, shared_below);
        board->add_phy(address, phy);
        return phy;
    }

    // The hooks are lambdas without captures and cannot reach the fixture object, so the counters
    // are static. They outlive a single test, which is why SetUp puts them back to zero.
    static inline int acquires = 0;
    static inline int releases = 0;
};

TEST_F(TarskPhyTest, MdicReadAndWrite) {
    auto phy = AddPhy(1);
    phy->set(0, 9, 0x0300);
    hw.phy.addr = 1;
    UINT16 value = 0;
    ASSERT_EQ(tarsk_read_phy_reg_mdic(&hw, 9, &value), 0);
    EXPECT_EQ(value, 0x0300);
    ASSERT_EQ(tarsk_write_phy_reg_mdic(&hw, 4, 0x0DE1), 0);
    EXPECT_EQ(phy->get(0, 4), 0x0DE1);
    // One transaction for the read and one for the write: the plain MDIC path adds no page select.
    EXPECT_EQ(board->counters().mdic_transactions, 2u);
}

TEST_F(TarskPhyTest, MdicFailures) {
    auto phy = AddPhy(1);
    hw.phy.addr = 1;
    // A marker value: the failing reads below must leave the caller's variable as it is, both on
    // the error bit and on a timeout.
    UINT16 value = 0x5555;
    // No PHY at the address: the error bit.
    hw.phy.addr = 3;
    EXPECT_EQ(tarsk_read_phy_reg_mdic(&hw, 1, &value), -TARSK_ERR_PHY);
    EXPECT_EQ(value, 0x5555);
    hw.phy.addr = 1;
    // The PHY is present at address 1, but the reply names another register than the one asked
    // for, and such a reply counts as an error. Each fault is switched off before the next so that
    // one cause is tested at a time.
    board->faults().mdic_wrong_echo = true;
    EXPECT_EQ(tarsk_read_phy_reg_mdic(&hw, 1, &value), -TARSK_ERR_PHY);
    EXPECT_EQ(tarsk_write_phy_reg_mdic(&hw, 1, 0), -TARSK_ERR_PHY);
    board->faults().mdic_wrong_echo = false;
    board->faults().mdic_error = true;
    EXPECT_EQ(tarsk_write_phy_reg_mdic(&hw, 1, 0), -TARSK_ERR_PHY);
    board->faults().mdic_error = false;
    board->faults().mdic_never_ready = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_read_phy_reg_mdic(&hw, 1, &value), -TARSK_ERR_PHY);
    // The full wait comes to 1920 * 50 us = 96 ms before the access is given up.
    EXPECT_GE(host.now_ns() - start, 1920u * 50'000u); // 1920 polls 50 us apart
    EXPECT_EQ(value, 0x5555);
}

TEST_F(TarskPhyTest, AbroskPhysOfEarlyRevisionsWaitAfterEachCommand) {
    AddPhy(1);
    hw.phy.addr = 1;
    hw.phy.type = tarsk_phy_abrosk;
    // Together with the abrosk kind, this revision makes each MDIC command wait, so even one write
    // takes at least 10 ms.
    hw.revision_id = 2;
    const uint64_t start = host.now_ns();
    ASSERT_EQ(tarsk_write_phy_reg_mdic(&hw, 0, 0), 0);
    EXPECT_GE(host.now_ns() - start, 10'000'000u);
}

TEST_F(TarskPhyTest, M88PathUsesOwnershipAndRegisterBitsOnly) {
    auto phy = AddPhy(1);
    hw.phy.addr = 1;
    // 0x40 | 16 is 0x50, and only its low five bits reach the PHY, so the write lands in register
    // 16. This path has no page handling that could use the higher bits.
    ASSERT_EQ(tarsk_write_phy_reg_m88(&hw, 0x40 | 16, 0x0068), 0);
    EXPECT_EQ(phy->get(0, 16), 0x0068);
    EXPECT_EQ(acquires, 1);
    EXPECT_EQ(releases, 1);
    // With an empty hook the read reports success without touching the bus, so a caller cannot
    // tell from the result that its variable was not filled. A hook that fails has its own error
    // passed on instead.
    hw.phy.ops.acquire = nullptr;
    const uint64_t before = board->counters().mdic_transactions;
    UINT16 value = 0x1234;
    EXPECT_EQ(tarsk_read_phy_reg_m88(&hw, 16, &value), 0);
    EXPECT_EQ(value, 0x1234); // nothing done without an acquire slot
    EXPECT_EQ(board->counters().mdic_transactions, before);
    hw.phy.ops.acquire = [](tarsk_hw*) -> INT32 { return -TARSK_ERR_SWFW_SYNC; };
    EXPECT_EQ(tarsk_read_phy_reg_m88(&hw, 16, &value), -TARSK_ERR_SWFW_SYNC);
    EXPECT_EQ(board->counters().mdic_transactions, before);
}

TEST_F(TarskPhyTest, HestrelPagesRegistersAboveFifteen) {
    auto phy = AddPhy(1, MdioPhy::Paging::Register31, 16);
    hw.phy.addr = 1;
    // Register 17 holds a different value on page 0 and on page 5, so the value read shows which
    // page was in effect.
    phy->set(0, 17, 0x0C00);
    phy->set(5, 17, 0xBEEF);
    UINT16 value = 0;
    ASSERT_EQ(tarsk_read_phy_reg_hestrel(&hw, 17, &value), 0);
    EXPECT_EQ(value, 0x0C00);
    ASSERT_GE(phy->log().size(), 2u);
    EXPECT_TRUE(phy->log()[0].write);
    EXPECT_EQ(phy->log()[0].reg, 31u);
    // The page select is written with the whole offset, not with a page number. For offset 17 that
    // is 17, which still means page 0.
    EXPECT_EQ(phy->log()[0].value, 17);
    phy->clear_log();
    ASSERT_EQ(tarsk_read_phy_reg_hestrel(&hw, 5, &value), 0);
    // Registers below 16 are shared between the pages, so no select is needed and the read is the
    // only access.
    ASSERT_EQ(phy->log().size(), 1u); // no page select
    EXPECT_FALSE(phy->log()[0].write);
    // Page 5, register 17 in the hestrel encoding.
    ASSERT_EQ(tarsk_read_phy_reg_hestrel(&hw, 5 << 5 | 17, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    ASSERT_EQ(tarsk_write_phy_reg_hestrel_locked(&hw, 5 << 5 | 18, 0x0042), 0);
    EXPECT_EQ(phy->get(5, 18), 0x0042);
    EXPECT_EQ(acquires, 3); // the locked form takes nothing
    // With an empty acquire slot the unlocked forms do nothing.
    hw.phy.ops.acquire = nullptr;
    phy->clear_log();
    EXPECT_EQ(tarsk_write_phy_reg_hestrel(&hw, 17, 1), 0);
    EXPECT_TRUE(phy->log().empty());
    // set_page always goes to address 1.
    hw.phy.addr = 4;
    ASSERT_EQ(tarsk_set_page_hestrel(&hw, 0x6020), 0);
    // The page register takes the packed value, so 0x6020 >> 5 = 769 is the page the model
    // reports. The old address 4 is overwritten and stays changed for later accesses.
    EXPECT_EQ(hw.phy.addr, 1u);
    EXPECT_EQ(phy->page(), 769u);
}

TEST_F(TarskPhyTest, KovrantAddressByPage) {
    auto phy1 = AddPhy(1, MdioPhy::Paging::Register31, 16);
    auto phy2 = AddPhy(2, MdioPhy::Paging::Register22, 16);
    struct Case {
        UINT32 offset;
        UINT32 address;
    };
    // Page 0 goes to address 1 for registers 25 and 31 but to address 2 for register 5. Offset 32
    // + 25 is register 25 on page 1 and goes to address 2. Page 768 is at address 1 and page 3 at
    // address 2.
    for (const Case c :
         {Case{25, 1}, Case{32 + 25, 2}, Case{31, 1}, Case{5, 2}, Case{768u << 5 | 17, 1}, Case{3u << 5 | 17, 2}}) {
        UINT16 value = 0;
        ASSERT_EQ(tarsk_read_phy_reg_kovrant(&hw, c.offset, &value), 0) << c.offset;
        // The accessor stores the address it picked in hw.phy.addr, so whatever a caller had there
        // is lost.
        EXPECT_EQ(hw.phy.addr, c.address) << c.offset;
        EXPECT_EQ(tarsk_get_phy_addr_for_kovrant_page(c.offset >> 5, c.offset), c.address);
    }
    // Page select: address 2 writes register 22 with the page, address 1
    // register 31 with the page shifted.
    phy2->clear_log();
    ASSERT_EQ(tarsk_write_phy_reg_kovrant(&hw, 3u << 5 | 17, 0x0101), 0);
    EXPECT_EQ(phy2->log()[0].reg, 22u);
    EXPECT_EQ(phy2->log()[0].value, 3);
    EXPECT_EQ(phy2->get(3, 17), 0x0101);
    phy1->clear_log();
    ASSERT_EQ(tarsk_write_phy_reg_kovrant(&hw, 770u << 5 | 18, 0x0202), 0);
    EXPECT_EQ(phy1->log()[0].reg, 31u);
    // The two addresses take the page in different forms: address 2 gets the plain number 3,
    // address 1 gets 770 << 5 = 0x6040.
    EXPECT_EQ(phy1->log()[0].value, 770 << 5);
    EXPECT_EQ(phy1->get(770, 18), 0x0202);
    // The fixed-address form: address 1, page in register 22.
    ASSERT_EQ(tarsk_write_phy_reg_kovrant2(&hw, 2u << 5 | 20, 0x0303), 0);
    EXPECT_EQ(hw.phy.addr, 1u);
    EXPECT_EQ(acquires, releases);
}

TEST_F(TarskPhyTest, KovrantWakeUpPageOpensAndClosesPage800) {
    auto phy = AddPhy(1, MdioPhy::Paging::Register31, 16);
    // A known port control word, so that the checks can tell whether it was put back after the
    // wake-up page was used.
    phy->set(769, 17, 0x0031);
    UINT16 value = 0xAAAA;
    // The register number is split: the low five bits hold 3 and bit 21, moved down 16 places,
    // adds 0x20, which makes 0x23.
    ASSERT_EQ(tarsk_write_phy_reg_kovrant(&hw, 800u << 5 | 1u << 21 | 3, value), 0);
    // The port control word was opened and restored.
    EXPECT_EQ(phy->get(769, 17), 0x0031);
    // The final value alone would also fit a port that was never opened, so the log is searched
    // for the opening write: (0x0031 & 0xFFCB) | 4 = 0x0005 to register 17 on page 769.
    bool opened = false;
    for (const auto& access : phy->log())
        if (access.write && access.page == 769 && access.reg == 17 && access.value == ((0x0031 & 0xFFCB) | 4))
            opened = true;
    EXPECT_TRUE(opened);
    // The full register number 0x23 went to the address opcode register.
    EXPECT_EQ(phy->get(800, 17), 0x23);
    EXPECT_EQ(phy->get(800, 18), 0xAAAA);
    UINT16 saved = 0;
    EXPECT_EQ(tarsk_enable_phy_wakeup_reg_access_kovrant(&hw, nullptr), -TARSK_ERR_PARAM);
    EXPECT_EQ(tarsk_disable_phy_wakeup_reg_access_kovrant(&hw, nullptr), -TARSK_ERR_PARAM);
    ASSERT_EQ(tarsk_enable_phy_wakeup_reg_access_kovrant(&hw, &saved), 0);
    EXPECT_EQ(saved, 0x0031);
    // Enabling leaves page 800 selected, and the old port control word is handed back in saved.
    // The caller has to keep it for the matching disable call.
    EXPECT_EQ(phy->page(), 800u);
}

TEST_F(TarskPhyTest, SkallenPagesDebugPortAndBentrovyWorkaround) {
    auto phy1 = AddPhy(1, MdioPhy::Paging::Register31, 16);
    auto phy2 = AddPhy(2, MdioPhy::Paging::Register31, 16);
    // Page 768 register 17: address 1, page select value 0.
    UINT16 value = 0;
    ASSERT_EQ(tarsk_read_phy_reg_skallen(&hw, 768u << 5 | 17, &value), 0);
    EXPECT_EQ(hw.phy.addr, 1u);
    EXPECT_EQ(phy1->log()[0].reg, 31u);
    // For page 768 the select value is 0 and not 768 << 5, unlike the kovrant path.
    EXPECT_EQ(phy1->log()[0].value, 0);
    // Page 5: the debug port (address register 16) with offset & 0x3F.
    phy2->clear_log();
    ASSERT_EQ(tarsk_write_phy_reg_skallen(&hw, 5u << 5 | 9, 0x1234), 0);
    ASSERT_EQ(phy2->log().size(), 2u);
    EXPECT_EQ(phy2->log()[0].reg, 16u);
    // 5 << 5 | 9 is 0xA9, and masking with 0x3F leaves 0x29. The address must be written before
    // the data, and no page select is logged.
    EXPECT_EQ(phy2->log()[0].value, (5 << 5 | 9) & 0x3F);
    EXPECT_EQ(phy2->log()[1].reg, 17u);
    EXPECT_EQ(phy2->log()[1].value, 0x1234);
    // On a bentrovy PHY the debug port is registers 29/30, and powering
    // down through register 0 first writes debug register 0x43.
    hw.phy.type = tarsk_phy_bentrovy;
    hw.phy.revision = 1;
    phy2->clear_log();
    ASSERT_EQ(tarsk_write_phy_reg_skallen(&hw, 0, MII_CR_POWER_DOWN), 0);
    ASSERT_EQ(phy2->log().size(), 3u);
    EXPECT_EQ(phy2->log()[0].reg, 29u);
    // Debug register 0x43 goes through the same mask, so the address written is 0x43 & 0x3F =
    // 0x03. The third logged write is the power-down itself.
    EXPECT_EQ(phy2->log()[0].value, 0x03);
    EXPECT_EQ(phy2->log()[1].reg, 30u);
    EXPECT_EQ(phy2->log()[1].value, 0x7EFF);
    EXPECT_EQ(phy2->get(0, 0), MII_CR_POWER_DOWN);
    // The page-set form selects nothing.
    phy2->clear_log();
    ASSERT_EQ(tarsk_write_phy_reg_page_skallen(&hw, 20, 0x0001), 0);
    EXPECT_EQ(phy2->log().size(), 1u);
    // One read and two writes took ownership once each. The extra debug write during power-down
    // adds no acquire, because the call already holds the PHY.
    EXPECT_EQ(acquires, 3); // the locked and page-set forms take nothing
}

TEST_F(TarskPhyTest, YorbelPagesThroughRegister22) {
    auto phy = AddPhy(1, MdioPhy::Paging::Register22, 0);
    hw.phy.addr = 1;
    phy->set(7, 0x15, 0x0400);
    UINT16 value = 0;
    // The page is in the upper half of the offset and the register in the lower, so 0x70015 is
    // page 7, register 0x15. The page stays selected after the read.
    ASSERT_EQ(tarsk_read_phy_reg_yorbel(&hw, 0x70015, &value), 0);
    EXPECT_EQ(value, 0x0400);
    EXPECT_EQ(phy->page(), 7u);
    ASSERT_EQ(tarsk_write_phy_reg_yorbel(&hw, 0x20010, 0x9999), 0);
    EXPECT_EQ(phy->get(2, 0x10), 0x9999);
    // Makes the access fail after ownership has been taken. The equal counts below show that the
    // error path gives it back too.
    board->faults().mdic_error = true;
    EXPECT_EQ(tarsk_write_phy_reg_yorbel(&hw, 0x20010, 0), -TARSK_ERR_PHY);
    EXPECT_EQ(acquires, releases);
}

TEST_F(TarskPhyTest, InterconnectRegisters) {
    board->registers().set(0x34, 0);
    UINT16 value = 0;
    ASSERT_EQ(tarsk_write_zolfen_reg(&hw, 0x22, 0x00AB), 0);
    // Only the low bits of the register number are kept: 0x22 becomes 2, and the register holds 2
    // << 16 | 0x00AB = 0x200AB.
    EXPECT_EQ(board->registers().get(0x34), 0x2u << 16 | 0x00AB);
    ASSERT_EQ(tarsk_read_zolfen_reg(&hw, 2, &value), 0);
    // A read is marked by bit 0x00200000 in the same register that carries writes.
    EXPECT_EQ(board->registers().get(0x34) & 0x00200000u, 0x00200000u);
    hw.phy.ops.acquire = nullptr;
    board->registers().set(0x34, 0);
    EXPECT_EQ(tarsk_write_zolfen_reg(&hw, 2, 1), 0);
    EXPECT_EQ(board->registers().get(0x34), 0u);
    // The locked form does not need the acquire hook, so it still writes where the call before did
    // nothing: 3 << 16 | 1 = 0x30001. Its caller has to hold ownership already.
    EXPECT_EQ(tarsk_write_zolfen_reg_locked(&hw, 3, 1), 0);
    EXPECT_EQ(board->registers().get(0x34), 0x30001u);
}

TEST_F(TarskPhyTest, SgmiiPhyOverI2c) {
    auto phy = std::make_shared<MdioPhy>(0x01410DD0);
    board->i2c().add_phy(2, phy);
    hw.phy.addr = 2;
    UINT16 value = 0;
    ASSERT_EQ(tarsk_read_phy_reg_i2c(&hw, 2, &value), 0);
    // Register 2 returns the upper half of the identifier 0x01410DD0, and register 3, read further
    // down, the lower half 0x0DD0.
    EXPECT_EQ(value, 0x0141);
    ASSERT_EQ(tarsk_write_phy_reg_i2c(&hw, 4, 0x1234), 0);
    EXPECT_EQ(phy->get(0, 4), 0x1234);
    // Address 0 is refused with a configuration error, which keeps it apart from the PHY error for
    // an address where nobody answers.
    hw.phy.addr = 0;
    EXPECT_EQ(tarsk_write_phy_reg_i2c(&hw, 4, 0), -TARSK_ERR_CONFIG);
    hw.phy.addr = 5;
    EXPECT_EQ(tarsk_read_phy_reg_i2c(&hw, 2, &value), -TARSK_ERR_PHY); // nobody there
    board->faults().i2ccmd_never_ready = true;
    // Back to the address that does have a PHY, so the stuck command register is the only reason
    // left for the failure.
    hw.phy.addr = 2;
    EXPECT_EQ(tarsk_read_phy_reg_i2c(&hw, 2, &value), -TARSK_ERR_PHY);
    // The SGMII wrappers check the register number and take the PHY.
    board->faults().i2ccmd_never_ready = false;
    EXPECT_EQ(tarsk_read_phy_reg_sgmii_yeskarn(&hw, 256, &value), -TARSK_ERR_PARAM);
    ASSERT_EQ(tarsk_read_phy_reg_sgmii_yeskarn(&hw, 3, &value), 0);
    EXPECT_EQ(value, 0x0DD0);
    // Only the valid wrapper read took ownership. The plain I2C accessors do not take it, and
    // register 256 is turned down before the acquire.
    EXPECT_EQ(acquires, 1);
}

TEST_F(TarskPhyTest, PluggableModuleBytes) {
    std::vector<uint8_t> bytes(512);
    // Neighbouring bytes get different values, so a read that picked the wrong byte of a pair
    // would be noticed. Byte 300 becomes 0x76.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    board->i2c().set_sfp(bytes);
    UINT8 value = 0;
    ASSERT_EQ(tarsk_read_sfp_data_byte(&hw, 6, &value), 0);
    EXPECT_EQ(value, 6 ^ 0x5A);
    ASSERT_EQ(tarsk_read_sfp_data_byte(&hw, 300, &value), 0);
    EXPECT_EQ(value, (300 ^ 0x5A) & 0xFF);
    // Offsets run from 0 to 511. The first one past the end is refused for reads and writes alike,
    // while 511 is accepted below.
    EXPECT_EQ(tarsk_read_sfp_data_byte(&hw, 512, &value), -TARSK_ERR_PHY);
    EXPECT_EQ(tarsk_write_sfp_data_byte(&hw, 512, 1), -TARSK_ERR_PHY);
    ASSERT_EQ(tarsk_write_sfp_data_byte(&hw, 511, 0x77), 0);
    EXPECT_EQ(board->i2c().sfp()[511], 0x77);
    ASSERT_EQ(tarsk_write_sfp_data_byte(&hw, 100, 0x11), 0);
    EXPECT_EQ(board->i2c().sfp()[100], 0x11);
    // Bytes 100 and 101 share a 16-bit access, so writing one has to carry the old value of the
    // other along.
    EXPECT_EQ(board->i2c().sfp()[101], (101 ^ 0x5A)); // the other byte of the lane kept
    board->faults().i2ccmd_never_ready = true;
    EXPECT_EQ(tarsk_write_sfp_data_byte(&hw, 100, 0x22), -TARSK_ERR_PHY);
}

TEST_F(TarskPhyTest, PhyIdentifier) {
    auto phy = AddPhy(1, MdioPhy::Paging::None, 0, 0x01410DD3);
    hw.phy.addr = 1;
    hw.phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
    ASSERT_EQ(tarsk_get_phy_id(&hw), 0);
    // The low four bits of the identifier are split off as the revision: 0x01410DD3 gives
    // 0x01410DD0 and revision 3.
    EXPECT_EQ(hw.phy.id, 0x01410DD0u);
    EXPECT_EQ(hw.phy.revision, 3u);
    // Registers reading all ones twice: the bad identifier stays.
    phy->set(0, 2, 0xFFFF);
    phy->set(0, 3, 0xFFFF);
    phy->clear_log();
    ASSERT_EQ(tarsk_get_phy_id(&hw), 0);
    // The result is 0 although no usable identifier was found, so callers have to look at
    // hw.phy.id. The four logged reads are two attempts at registers 2 and 3.
    EXPECT_EQ(hw.phy.id, 0xFFFFFFF0u);
    EXPECT_EQ(phy->log().size(), 4u);
    // A read error is returned.
    hw.phy.addr = 6;
    EXPECT_EQ(tarsk_get_phy_id(&hw), -TARSK_ERR_PHY);
    // No read slot: nothing happens.
    hw.phy.ops.read_reg = nullptr;
    hw.phy.id = 7;
    EXPECT_EQ(tarsk_get_phy_id(&hw), 0);
    EXPECT_EQ(hw.phy.id, 7u);
}

TEST_F(TarskPhyTest, PhyIdentifierWithTheNullReaderIsZero) {
    // The null default delivers nothing; the identifier must not come from
    // whatever the stack held.
    hw.phy.ops.read_reg = tarsk_null_read_reg;
    // Nonzero presets, so the zeros checked below must have been stored by the call.
    hw.phy.id = 0x12345678;
    hw.phy.revision = 9;
    ASSERT_EQ(tarsk_get_phy_id(&hw), 0);
    EXPECT_EQ(hw.phy.id, 0u);
    EXPECT_EQ(hw.phy.revision, 0u);
}

TEST_F(TarskPhyTest, PhyAddressSearchStartsAtZero) {
    AddPhy(3, MdioPhy::Paging::None, 0, 0x01410C20);
    hw.phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
    ASSERT_EQ(tarsk_determine_phy_address(&hw), 0);
    // Addresses 0 to 2 have no PHY, and their read errors only move the search on to the next
    // address.
    EXPECT_EQ(hw.phy.addr, 3u);
    EXPECT_EQ(hw.phy.id, 0x01410C20u);
    // hw.phy.addr is 3 at this point, and the PHY at address 0 is still the one found, so the
    // search does not begin at the old address.
    AddPhy(0, MdioPhy::Paging::None, 0, 0x01540050);
    ASSERT_EQ(tarsk_determine_phy_address(&hw), 0);
    EXPECT_EQ(hw.phy.addr, 0u);
    board->faults().mdic_error = true;
    EXPECT_EQ(tarsk_determine_phy_address(&hw), -TARSK_ERR_PHY_TYPE);
    // After a failed search the address is left at the last one tried, so hw.phy.addr is of use
    // only when the call succeeded.
    EXPECT_EQ(hw.phy.addr, 7u);
}

TEST(TarskPhyKinds, EveryKnownIdentifierMapsToItsKind) {
    for (const auto& row : tarsk_phy_id_table) {
        EXPECT_EQ(tarsk_get_phy_type_from_id(row.id), row.type) << std::hex << row.id;
        EXPECT_NE(row.type, tarsk_phy_unknown);
        EXPECT_NE(row.type, tarsk_phy_none);
        EXPECT_NE(row.type, tarsk_phy_hestrel);
        EXPECT_NE(row.type, tarsk_phy_vf);
    }
    EXPECT_EQ(tarsk_get_phy_type_from_id(0x02A80380), tarsk_phy_hestrel_2);
    // Differs from the known 0x01410C20 only in the revision bits. The lookup compares whole
    // values, so callers must strip the revision first, as tarsk_get_phy_id does.
    EXPECT_EQ(tarsk_get_phy_type_from_id(0x01410C21), tarsk_phy_unknown);
    EXPECT_EQ(tarsk_get_phy_type_from_id(0), tarsk_phy_unknown);
    // This is what tarsk_get_phy_id stores when the registers read as all ones, so an absent PHY
    // comes out as unknown.
    EXPECT_EQ(tarsk_get_phy_type_from_id(0xFFFFFFF0), tarsk_phy_unknown);
}

TEST_F(TarskPhyTest, ClauseFortyFiveRegisters) {
    auto phy = AddPhy(1);
    hw.phy.addr = 1;
    hw.phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
    hw.phy.ops.write_reg = tarsk_write_phy_reg_dravenic;
    ASSERT_EQ(tarsk_write_xmdio_reg(&hw, 0x3C, 7, 0x0006), 0);
    const auto& log = phy->log();
    // The order is fixed: device 7 to register 13, address 0x3C to register 14, 0x4000 | 7 to
    // switch register 13 to data, the data to register 14, and last a 0 to register 13 to close
    // the access.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].reg, 13u);
    EXPECT_EQ(log[0].value, 7);
    EXPECT_EQ(log[1].reg, 14u);
    EXPECT_EQ(log[1].value, 0x3C);
    EXPECT_EQ(log[2].value, 0x4007);
    EXPECT_EQ(log[3].reg, 14u);
    EXPECT_EQ(log[3].value, 6);
    EXPECT_EQ(log[4].value, 0);
}

TEST_F(TarskPhyTest, MphyAccess) {
    board->registers().set(0x24, 0x80000000u);
    board->registers().set(0xE10, 0xDEADBEEF);
    UINT32 data = 0;
    ASSERT_EQ(tarsk_read_phy_reg_mphy(&hw, 0x1234, &data), 0);
    EXPECT_EQ(data, 0xDEADBEEFu);
    // The control register must come back with the value it had before, although the access uses
    // it to pass the address.
    EXPECT_EQ(board->registers().get(0x24), 0x80000000u);
    ASSERT_EQ(tarsk_write_phy_reg_mphy(&hw, 0x55, 0x11, TRUE), 0);
    EXPECT_EQ(board->registers().get(0xE10), 0x11u);
    board->registers().set(0x24, 0x00010000u); // busy
    EXPECT_FALSE(tarsk_is_mphy_ready(&hw));
    // While the busy bit stays set the read gives up with an error instead of taking data from the
    // data register.
    EXPECT_EQ(tarsk_read_phy_reg_mphy(&hw, 0x1234, &data), -TARSK_ERR_PHY);
}

} // namespace
