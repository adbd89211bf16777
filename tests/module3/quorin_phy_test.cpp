// The PHY layer on the board model: MDIO probing and identification, PHY
// reset, copper link operations, pluggable-module identification over the
// module I2C bus, the NVM module-script lookup and the NL PHY's scripted
// reset.
#include <cstring>

#include "quorin_fixture.h"
#include "module3/chip/quorin_halbrine.h"
#include "module3/chip/quorin_phy.h"
#include "module3/chip/quorin_regs.h"

namespace quorin_test {
namespace {

// These device types go into the upper 16 bits of a register key, with the register number in the
// lower 16, both in PhyWithId and in the seeds the tests add.
constexpr UINT32 kPma = QUORIN_MDIO_PMA_PMD_DEV_TYPE;
constexpr UINT32 kAn = QUORIN_MDIO_AUTO_NEG_DEV_TYPE;
constexpr UINT32 kVendor = QUORIN_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE;
constexpr UINT32 kXs = QUORIN_MDIO_PHY_XS_DEV_TYPE;

// Splits an identifier over PMA registers 2 and 3: 0x00A19413 gives 0x00A1 in register 2 and
// 0x9413 in register 3. Probing puts them together again and takes the last hex digit as the
// revision.
std::map<uint32_t, uint16_t> PhyWithId(UINT32 id) {
    return {{kPma << 16 | 2, static_cast<uint16_t>(id >> 16)}, {kPma << 16 | 3, static_cast<uint16_t>(id & 0xFFFF)}};
}

// Base for the tests below, which call Make first. Several call it again midway and rely on a new
// board with read counts at zero and a PHY type that is unknown again.
class QuorinPhyTest : public QuorinBoardTest {
  protected:
    // Builds the board for one device id, port and NVM image, then runs the shared-code set-up.
    // The ASSERT at the end leaves only Make, so a test body carries on after a failed set-up.
    void Make(UINT16 device = 0x10F8, uint8_t function = 0, std::vector<uint16_t> image = {}) {
        sim::TengigBoardConfig config;
        config.device_id = device;
        config.function = function;
        MakeBoard(config, image);
        hw.phy.smart_speed = quorin_smart_speed_off;
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
};

TEST_F(QuorinPhyTest, NoPhyOnAnyAddress) {
    Make();
    // A non-zero start value shows that the failed probe itself puts the address back to 0.
    hw.phy.addr = 9;
    EXPECT_EQ(quorin_identify_phy_generic(&hw), QUORIN_ERR_PHY_ADDR_INVALID);
    EXPECT_EQ(hw.phy.addr, 0u);
    EXPECT_EQ(hw.phy.type, quorin_phy_unknown);
    EXPECT_EQ(hw.phy.phy_semaphore_mask, QUORIN_GSSR_PHY0_SM);
    // One read per address is enough to decide that nobody answers there; a second identifier read
    // or a retry would break this count.
    for (unsigned a = 0; a < 32; ++a)
        EXPECT_EQ(board->mdio().reads(a), 1u) << a;
    // Counts MDIO cycles run without the PHY semaphore held, so the whole scan must happen under
    // the lock.
    EXPECT_EQ(board->counters().mdio_unguarded_cycles, 0u);

    // The second port uses the other PHY semaphore.
    Make(0x10F8, 1);
    // The semaphore mask follows lan_id, which is set here directly.
    hw.bus.lan_id = 1;
    EXPECT_EQ(quorin_identify_phy_generic(&hw), QUORIN_ERR_PHY_ADDR_INVALID);
    EXPECT_EQ(hw.phy.phy_semaphore_mask, QUORIN_GSSR_PHY1_SM);

    // The discrete fourth-generation controller assumes its usual PHY.
    Make();
    hw.mac.type = quorin_mac_Rastovel;
    // The board still has no PHY, so the success and the identifier cannot come from an MDIO read;
    // only the MAC type differs from the failing case above.
    EXPECT_EQ(quorin_identify_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.id, 0x01540220u);
    EXPECT_EQ(hw.phy.type, quorin_phy_aq);
}

TEST_F(QuorinPhyTest, IdentifiersMapToTypes) {
    struct Case {
        UINT32 id;
        quorin_phy_type type;
    };
    // The lookup is called directly, without the split of the revision digit that probing does.
    // Identifiers such as 0x01540221 and 0x01540223 must therefore match as they stand.
    const Case cases[] = {
        {0x0043A400, quorin_phy_qt},
        {0x00A19410, quorin_phy_tn},
        {0x01410DD0, quorin_phy_m88},
        {0x01410EA0, quorin_phy_m88},
        {0x01540200, quorin_phy_aq},
        {0x01540221, quorin_phy_aq},
        {0x01540223, quorin_phy_aq},
        {0x03A1B420, quorin_phy_aq},
        {0x01540240, quorin_phy_rastovelem_ext_t},
        {0x01540250, quorin_phy_rastovelem_ext_t},
        {0x03429050, quorin_phy_nl},
        {0x12345670, quorin_phy_unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorin_get_phy_type_from_id(c.id), c.type) << std::hex << c.id;
}

TEST_F(QuorinPhyTest, ProbingStopsAtTheFirstPhy) {
    Make();
    // The scan goes upward from address 0, so the PHY at 5 wins over the one at 9. Its 0x00A19413
    // becomes identifier 0x00A19410 and revision 3.
    board->add_phy(5, PhyWithId(0x00A19413));
    board->add_phy(9, PhyWithId(0x01540200));
    ASSERT_EQ(quorin_identify_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.addr, 5u);
    EXPECT_EQ(hw.phy.id, 0x00A19410u);
    EXPECT_EQ(hw.phy.revision, 3u);
    EXPECT_EQ(hw.phy.type, quorin_phy_tn);
    // No read at the next address proves that the loop ended at 5 instead of going on and keeping
    // the first match.
    EXPECT_EQ(board->mdio().reads(6), 0u);
    // Known type: nothing probed again.
    ASSERT_EQ(quorin_identify_phy_generic(&hw), QUORIN_SUCCESS);
    // Address 0 was read once by the first call; a count still at 1 means that the second call
    // returned early.
    EXPECT_EQ(board->mdio().reads(0), 1u);

    // Unknown identifier: the extended abilities decide.
    for (const auto& [ext, type] : {std::pair<uint16_t, quorin_phy_type>{0x0004, quorin_phy_cu_unknown},
                                    {0x0020, quorin_phy_cu_unknown},
                                    {0x0100, quorin_phy_generic}}) {
        // A new board each round, because identification does nothing once the type is known.
        Make();
        auto regs = PhyWithId(0x11112220);
        // PMA register 0xB holds the extended abilities. Either copper bit, 0x0004 or 0x0020,
        // gives the unknown copper type; 0x0100 has neither and ends as the generic type.
        regs[kPma << 16 | 0xB] = ext;
        board->add_phy(0, regs);
        ASSERT_EQ(quorin_identify_phy_generic(&hw), QUORIN_SUCCESS);
        EXPECT_EQ(hw.phy.type, type) << ext;
    }

    // The management interface names the address to probe.
    Make();
    board->add_phy(3, PhyWithId(0x01540200));
    board->add_phy(7, PhyWithId(0x00A19410));
    // The address sits from bit 3 upward, so 7 << 3 is 0x38. An upward scan would have stopped at
    // the PHY on address 3, which must stay unread.
    hw.phy.nw_mng_if_sel = 7 << 3;
    ASSERT_EQ(quorin_identify_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.addr, 7u);
    EXPECT_EQ(board->mdio().reads(3), 0u);
    Make();
    hw.phy.nw_mng_if_sel = 12 << 3;
    // Nobody answers at the named address 12, which gives the same error as a full scan without a
    // result.
    EXPECT_EQ(quorin_identify_phy_generic(&hw), QUORIN_ERR_PHY_ADDR_INVALID);
}

TEST_F(QuorinPhyTest, MdioAccessAndItsFailures) {
    Make();
    board->add_phy(4, PhyWithId(0x00A19410));
    hw.phy.addr = 4;
    // Identification normally chooses this mask. It is skipped here, so the mask has to be set by
    // hand before the dispatchers take the semaphore.
    hw.phy.phy_semaphore_mask = QUORIN_GSSR_PHY0_SM;
    hw.phy.id = 1; // skip identification in the dispatchers
    ASSERT_EQ(quorin_write_phy_reg(&hw, 0xC400, kAn, 0x1234), QUORIN_SUCCESS);
    // Looks into the model itself, so that a write and a read that are wrong in the same way
    // cannot hide each other.
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 4, kAn, 0xC400), 0x1234);
    UINT16 value = 0;
    ASSERT_EQ(quorin_read_phy_reg(&hw, 0xC400, kAn, &value), QUORIN_SUCCESS);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
    EXPECT_EQ(board->counters().mdio_unguarded_cycles, 0u);

    board->faults().mdio_busy = true;
    // The two _mdi routines are called directly first. The dispatcher below must pass on the same
    // error and still release its semaphore, which the register check after it shows.
    EXPECT_EQ(quorin_read_phy_reg_mdi(&hw, 2, kPma, &value), QUORIN_ERR_PHY);
    EXPECT_EQ(quorin_write_phy_reg_mdi(&hw, 2, kPma, 0), QUORIN_ERR_PHY);
    EXPECT_EQ(quorin_read_phy_reg(&hw, 2, kPma, &value), QUORIN_ERR_PHY);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
    // The bus must work again before the next step, so that its error can only come from the
    // semaphore.
    board->faults().mdio_busy = false;

    // The firmware holding this port's PHY.
    board->registers().set(sim::TengigBoard::kSwFwSync, QUORIN_GSSR_PHY0_SM << 5);
    // The firmware's bits lie five places above the software's in the same register. The error
    // differs from the busy-bus one, so a caller can tell a held lock from a failed transfer.
    EXPECT_EQ(quorin_read_phy_reg(&hw, 2, kPma, &value), QUORIN_ERR_SWFW_SYNC);
}

TEST_F(QuorinPhyTest, PhyReset) {
    Make();
    auto regs = PhyWithId(0x00A19410);
    // The seed 0x2040 shows whether a reset was written: the reset replaces the whole register
    // with 0x8000, so 0x0000 is left once that bit clears. Setting only the reset bit would have
    // left 0x2040.
    regs[kXs << 16 | 0] = 0x2040;
    board->add_phy(0, regs);
    ASSERT_EQ(quorin_reset_phy_generic(&hw), QUORIN_SUCCESS); // identifies first
    EXPECT_EQ(hw.phy.type, quorin_phy_tn);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kXs, 0), 0x0000); // 0x8000 written, then cleared

    sim::SetTengigPhyRegister(*board, 0, kXs, 0, 0x2040);
    board->faults().phy_reset_stuck = true;
    const UINT64 start = NowMs();
    EXPECT_EQ(quorin_reset_phy_generic(&hw), QUORIN_ERR_RESET_FAILED);
    // The routine has to wait at least three seconds for the reset bit to clear before it gives
    // up.
    EXPECT_GE(NowMs() - start, 3000u);

    // Blocked by manageability: nothing written.
    sim::SetTengigPhyRegister(*board, 0, kXs, 0, 0x2040);
    board->registers().set(QUORIN_MMNGC, 1);
    EXPECT_TRUE(quorin_check_reset_blocked(&hw));
    // phy_reset_stuck is still on from above, so a reset that was really sent would end in
    // QUORIN_ERR_RESET_FAILED. Success together with an unchanged 0x2040 means that it was
    // skipped.
    EXPECT_EQ(quorin_reset_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kXs, 0), 0x2040);
    // The same register value does not block a reset on this MAC type.
    hw.mac.type = quorin_mac_gesmaroEB;
    EXPECT_FALSE(quorin_check_reset_blocked(&hw));

    // Nothing to reset, or too hot to reset.
    hw.mac.type = quorin_mac_halbrineEB;
    // The block must be lifted first, or the next two skips would pass for the wrong reason.
    board->registers().set(QUORIN_MMNGC, 0);
    hw.phy.type = quorin_phy_none;
    EXPECT_EQ(quorin_reset_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kXs, 0), 0x2040);
    hw.phy.type = quorin_phy_tn;
    hw.device_id = 0x151C;
    sim::SetTengigPhyRegister(*board, 0, kPma, QUORIN_TN_LASI_STATUS_REG, 0x0008);
    EXPECT_EQ(quorin_tn_check_overtemp(&hw), QUORIN_ERR_OVERTEMP);
    // The temperature error comes from quorin_tn_check_overtemp alone. The reset itself reports
    // success and leaves the PHY untouched, so its caller cannot tell a skipped reset from a
    // finished one.
    EXPECT_EQ(quorin_reset_phy_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kXs, 0), 0x2040);
}

TEST_F(QuorinPhyTest, CopperLinkOperations) {
    Make(0x151C); // copper
    auto regs = PhyWithId(0x00A19410);
    // 0x0031 is 0x0001, 0x0010 and 0x0020, one bit for each of the three speeds that the
    // capability query must return.
    regs[kPma << 16 | 4] = 0x0031; // 10G, 1G and 100M capable
    // This seed tells the two link set-up routines apart: after the first the register reads
    // 0x0180, with the seed still there and 0x0100 added, while the generic one leaves both bits
    // clear.
    regs[kAn << 16 | 0x10] = 0x0080;
    regs[kVendor << 16 | 0x20] = 0x0405; // firmware revision
    regs[kVendor << 16 | 0xB] = 0x0506;
    board->add_phy(2, regs);
    ASSERT_EQ(hw.phy.ops.init(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_tn);
    EXPECT_EQ(quorin_get_media_type(&hw), quorin_media_type_copper);
    // These two pointers are checked after init because the PHY routine depends on the type it
    // identifies; with a backplane link the MAC uses another set-up routine.
    EXPECT_EQ(hw.mac.ops.setup_link, &quorin_setup_copper_link_halbrine);
    EXPECT_EQ(hw.phy.ops.setup_link, &quorin_setup_phy_link_tnx);

    quorin_link_speed speed = 0;
    BOOLEAN autoneg = FALSE;
    ASSERT_EQ(quorin_get_link_capabilities(&hw, &speed, &autoneg), QUORIN_SUCCESS);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL | QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL);
    EXPECT_TRUE(autoneg);

    // Advertise 1G and 100M only.
    ASSERT_EQ(quorin_setup_phy_link_speed(&hw, QUORIN_LINK_SPEED_1GB_FULL | QUORIN_LINK_SPEED_100_FULL, FALSE),
              QUORIN_SUCCESS);
    // Each speed has its own place: 10G is bit 0x1000 of register 0x20, 1G bit 0x4000 of register
    // 0x17 and 100M bit 0x0100 of register 0x10. A speed left out of the request must be cleared,
    // not just left alone.
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0x20) & 0x1000, 0);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0x17) & 0x4000, 0x4000);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0x10), 0x0180);
    // Without a restart of auto-negotiation the link partner would not see the new advertisement.
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0) & 0x0200, 0x0200); // restarted

    // The generic variant uses the vendor provisioning register for 1G.
    hw.phy.autoneg_advertised = QUORIN_LINK_SPEED_10GB_FULL;
    // The generic routine takes its speeds from autoneg_advertised, so the field has to be set
    // before the call. With only 10G in it, the 1G bit in 0xC400 and both 100M bits must end up
    // clear.
    ASSERT_EQ(quorin_setup_phy_link_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0x20) & 0x1000, 0x1000);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0xC400) & 0x8000, 0);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kAn, 0x10) & 0x0180, 0);

    BOOLEAN up = TRUE;
    ASSERT_EQ(quorin_check_phy_link(&hw, &speed, &up), QUORIN_SUCCESS);
    // up started as TRUE, so FALSE shows that the call writes it even without a link. The speed
    // then reads 10G, which says nothing about a working link.
    EXPECT_FALSE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);
    // 0x0018 sets two bits, 0x0008 and 0x0010, which together read as link up at 1G.
    sim::SetTengigPhyRegister(*board, 2, kVendor, 1, 0x0018);
    ASSERT_EQ(quorin_check_phy_link(&hw, &speed, &up), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_1GB_FULL);

    UINT16 version = 0;
    // The dispatcher reaches the routine for this PHY type, which reads vendor register 0xB, while
    // the generic one reads 0x20. The two seeds differ so that a mix-up would show.
    ASSERT_EQ(quorin_get_phy_firmware_version(&hw, &version), QUORIN_SUCCESS);
    EXPECT_EQ(version, 0x0506);
    ASSERT_EQ(quorin_get_phy_firmware_version_generic(&hw, &version), QUORIN_SUCCESS);
    EXPECT_EQ(version, 0x0405);

    // Power: off sets the low-power bit unless manageability runs.
    ASSERT_EQ(quorin_set_copper_phy_power(&hw, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kVendor, 0) & 0x0800, 0x0800);
    ASSERT_EQ(quorin_set_copper_phy_power(&hw, TRUE), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kVendor, 0) & 0x0800, 0);
    // The bit is 0 after the power-on above. If it is still 0 after this request, the request was
    // dropped, although the call returns success.
    board->registers().set(0x10148, 0x4);
    ASSERT_EQ(quorin_set_copper_phy_power(&hw, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 2, kVendor, 0) & 0x0800, 0);

    // Physical layers from the extended abilities.
    sim::SetTengigPhyRegister(*board, 2, kPma, 0xB, 0x00A4);
    // 0x00A4 is 0x0080, 0x0020 and 0x0004, and the three bits give the three layers.
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw),
              QUORIN_PHYSICAL_LAYER_10GBASE_T | QUORIN_PHYSICAL_LAYER_1000BASE_T | QUORIN_PHYSICAL_LAYER_100BASE_TX);
}

// ---- pluggable modules -----------------------------------------------------------

std::vector<uint8_t> Sfp(uint8_t id, uint8_t comp10g, uint8_t comp1g, uint8_t cable, uint32_t oui,
                         uint8_t cable_compliance = 0) {
    // An all-zero module EEPROM with only the bytes that identification looks at filled in; byte 0
    // is the identifier, 3 for an SFP.
    std::vector<uint8_t> b(256, 0);
    b[0] = id;
    b[3] = comp10g;
    b[6] = comp1g;
    b[8] = cable;
    b[60] = cable_compliance;
    // The vendor code sits in the upper 24 bits and its lowest byte is dropped: 0x00407600 is
    // stored as 0x00, 0x40, 0x76 in bytes 37 to 39.
    b[37] = static_cast<uint8_t>(oui >> 24);
    b[38] = static_cast<uint8_t>(oui >> 16);
    b[39] = static_cast<uint8_t>(oui >> 8);
    return b;
}

constexpr UINT32 kTyco = 0x00407600;
constexpr UINT32 kFinisar = 0x00906500;
constexpr UINT32 kAvago = 0x00176A00;
constexpr UINT32 kCorva = 0x001B2100;
constexpr UINT32 kOther = 0x00ABCD00;

TEST_F(QuorinPhyTest, NoModuleOnTheBackplaneOrInAnEmptyCage) {
    Make();
    EXPECT_EQ(quorin_identify_module_generic(&hw), QUORIN_ERR_MODULE_NOT_PRESENT);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_not_present);
    // Without a module cage the answer must come without any bus traffic.
    EXPECT_EQ(board->i2c().starts(), 0u);

    Make(0x10FB); // fibre, nothing plugged
    EXPECT_EQ(hw.phy.ops.init(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_not_present);
    // No MDIO address answered and no module was found, so init settles on no PHY and still
    // returns success.
    EXPECT_EQ(hw.phy.type, quorin_phy_none);
    EXPECT_EQ(board->i2c().unanswered(0xA0), 10u); // ten tries of the first probe
    // The semaphore has to be free after the failed tries as well.
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync), 0u);
    // A later look at the empty cage is tried ten times too.
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_ERR_MODULE_NOT_PRESENT);
    EXPECT_EQ(board->i2c().unanswered(0xA0), 20u);
}

TEST_F(QuorinPhyTest, SfpModuleKinds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> eeprom;
        quorin_sfp_type sfp;
        quorin_phy_type phy;
        INT32 status;
        // True when the module has a 10G code and the matching 1G code, such as 0x10 with 0x01 or
        // 0x20 with 0x02; 0x20 alone is not enough.
        bool multispeed;
    };
    // Under the default policy 10G SR and LR modules of other vendors are refused, while ER, 1G
    // and cable modules pass. A refused module still has its sfp_type recorded when its codes are
    // known; only the PHY type becomes unsupported.
    const Case cases[] = {
        {"passive Tyco", Sfp(3, 0, 0, 0x04, kTyco), quorin_sfp_type_da_cu_core0, quorin_phy_sfp_passive_tyco, 0, false},
        {"passive other", Sfp(3, 0, 0, 0x04, kOther), quorin_sfp_type_da_cu_core0, quorin_phy_sfp_passive_unknown, 0,
         false},
        {"active limiting Finisar", Sfp(3, 0, 0, 0x08, kFinisar, 0x04), quorin_sfp_type_da_act_lmt_core0,
         quorin_phy_sfp_ftl_active, 0, false},
        {"active other", Sfp(3, 0, 0, 0x08, kOther), quorin_sfp_type_unknown, quorin_phy_sfp_active_unknown, 0, false},
        {"SR+SX own", Sfp(3, 0x10, 0x01, 0, kCorva), quorin_sfp_type_srlr_core0, quorin_phy_sfp_corva, 0, true},
        {"LR+LX own", Sfp(3, 0x20, 0x02, 0, kCorva), quorin_sfp_type_srlr_core0, quorin_phy_sfp_corva, 0, true},
        {"LR Avago", Sfp(3, 0x20, 0, 0, kAvago), quorin_sfp_type_srlr_core0, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED, false},
        {"SR Finisar", Sfp(3, 0x10, 0, 0, kFinisar), quorin_sfp_type_srlr_core0, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED, false},
        {"ER other", Sfp(3, 0x80, 0, 0, kOther), quorin_sfp_type_er_core0, quorin_phy_sfp_unknown, 0, false},
        {"1G-T other", Sfp(3, 0, 0x08, 0, kOther), quorin_sfp_type_1g_cu_core0, quorin_phy_sfp_unknown, 0, false},
        {"1G-SX other", Sfp(3, 0, 0x01, 0, kOther), quorin_sfp_type_1g_sx_core0, quorin_phy_sfp_unknown, 0, false},
        {"1G-LX other", Sfp(3, 0, 0x02, 0, kOther), quorin_sfp_type_1g_lx_core0, quorin_phy_sfp_unknown, 0, false},
        {"nothing known", Sfp(3, 0, 0, 0, kCorva), quorin_sfp_type_unknown, quorin_phy_sfp_corva, 0, false},
        {"not an SFP", Sfp(0x0D, 0x10, 0, 0, kCorva), quorin_sfp_type_unknown, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED, false},
    };
    Make(0x10FB);
    for (const Case& c : cases) {
        board->i2c().add_device(0xA0, c.eeprom);
        // These fields must go back to their start values each round, since identification
        // compares with the stored sfp_type. Without that, "passive other" would follow "passive
        // Tyco" with the same type and sfp_setup_needed would stay FALSE.
        hw.phy.type = quorin_phy_unknown;
        hw.phy.sfp_type = quorin_sfp_type_unknown;
        hw.phy.sfp_setup_needed = FALSE;
        EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), c.status) << c.name;
        EXPECT_EQ(hw.phy.sfp_type, c.sfp) << c.name;
        EXPECT_EQ(hw.phy.type, c.phy) << c.name;
        EXPECT_EQ(hw.phy.multispeed_fiber != 0, c.multispeed) << c.name;
        // The flag follows the change of type, not the status: the refused "LR Avago" raises it
        // too.
        EXPECT_EQ(hw.phy.sfp_setup_needed != 0, c.sfp != quorin_sfp_type_unknown) << c.name;
    }
}

TEST_F(QuorinPhyTest, SfpPolicyPortAndVendorDetails) {
    Make(0x10FB, 1);
    board->i2c().add_device(0xA0, Sfp(3, 0x10, 0, 0, kOther));
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_ERR_MODULE_NOT_SUPPORTED);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_srlr_core1); // second port
    // After a good read phy.id holds the module's identifier byte, which is 3 here.
    EXPECT_EQ(hw.phy.id, 3u);
    // The module is the same as before; only the policy changes, and the PHY type goes from
    // unsupported to unknown.
    hw.allow_unsupported_sfp = TRUE;
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_sfp_unknown);

    // Device capabilities can allow any module.
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
    image[0x2C] = 0x0081;
    // Must come after the changed word, or the stored checksum would no longer match the image.
    sim::TengigNvmFixChecksum(image);
    Make(0x10FB, 0, image);
    board->i2c().add_device(0xA0, Sfp(3, 0x10, 0, 0, kOther));
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_SUCCESS);

    // Tyco without a passive cable keeps the PHY type.
    board->i2c().add_device(0xA0, Sfp(3, 0, 0x01, 0, kTyco));
    // A marker value: byte 8 of this module is 0, so it is no passive cable, and the vendor step
    // has to leave the type as it was.
    hw.phy.type = quorin_phy_sfp_avago;
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw.phy.type, quorin_phy_sfp_avago);

    // The same module again: no set-up needed.
    hw.phy.sfp_setup_needed = FALSE;
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_SUCCESS);
    // The stored sfp_type equals the new one, so the flag cleared by hand is not raised again.
    EXPECT_FALSE(hw.phy.sfp_setup_needed);

    // A read error on an NL PHY keeps its type.
    board->i2c().remove_device(0xA0);
    hw.phy.type = quorin_phy_nl;
    hw.phy.id = 0x03429050;
    // The NL PHY is found over MDIO and sits in front of the module. An empty cage must not wipe
    // its type and identifier, although sfp_type still turns to not present.
    EXPECT_EQ(quorin_identify_sfp_module_generic(&hw), QUORIN_ERR_MODULE_NOT_PRESENT);
    EXPECT_EQ(hw.phy.type, quorin_phy_nl);
    EXPECT_EQ(hw.phy.id, 0x03429050u);
    EXPECT_EQ(hw.phy.sfp_type, quorin_sfp_type_not_present);
}

TEST_F(QuorinPhyTest, ModulePhysicalLayer) {
    struct Case {
        std::vector<uint8_t> eeprom;
        UINT32 layer;
    };
    // The third module carries both a 10G and a 1G code, but only its 10G layer is reported.
    const Case cases[] = {
        {Sfp(3, 0, 0, 0x04, kTyco), QUORIN_PHYSICAL_LAYER_SFP_PLUS_CU},
        {Sfp(3, 0, 0, 0x08, kFinisar, 0x04), QUORIN_PHYSICAL_LAYER_SFP_ACTIVE_DA},
        {Sfp(3, 0x10, 0x01, 0, kCorva), QUORIN_PHYSICAL_LAYER_10GBASE_SR},
        {Sfp(3, 0x20, 0, 0, kCorva), QUORIN_PHYSICAL_LAYER_10GBASE_LR},
        {Sfp(3, 0, 0x08, 0, kOther), QUORIN_PHYSICAL_LAYER_1000BASE_T},
        {Sfp(3, 0, 0x01, 0, kOther), QUORIN_PHYSICAL_LAYER_1000BASE_SX},
    };
    Make(0x10FB);
    // Both link registers have to be set before the loop, because the layer depends on the link
    // mode first and on the module only in this mode.
    board->registers().set(QUORIN_AUTOC, 0x6000);
    board->registers().set(QUORIN_AUTOC2, 0x20000); // SFI: the module decides
    for (const Case& c : cases) {
        board->i2c().add_device(0xA0, c.eeprom);
        // Keeps the PHY type of the previous module from carrying over into this round.
        hw.phy.type = quorin_phy_unknown;
        EXPECT_EQ(quorin_get_supported_physical_layer(&hw), c.layer) << std::hex << c.layer;
    }
    board->i2c().remove_device(0xA0);
    hw.phy.type = quorin_phy_unknown;
    EXPECT_EQ(quorin_get_supported_physical_layer(&hw), 0u);
}

std::vector<uint8_t> Qsfp(uint8_t comp10g, uint8_t comp1g, uint32_t oui, uint8_t connector = 0, uint8_t length = 0,
                          uint8_t tech = 0xF0, uint8_t id = 0x0D) {
    // Apart from the identifier in byte 0, the fields lie above byte 128. The default tech value
    // keeps a module from passing as an active cable by accident; the active assembly case passes
    // 0x00 instead.
    std::vector<uint8_t> b(256, 0);
    b[0] = id;
    b[130] = connector;
    b[131] = comp10g;
    b[134] = comp1g;
    b[146] = length;
    b[147] = tech;
    b[165] = static_cast<uint8_t>(oui >> 24);
    b[166] = static_cast<uint8_t>(oui >> 16);
    b[167] = static_cast<uint8_t>(oui >> 8);
    return b;
}

TEST_F(QuorinPhyTest, QsfpModulesOnTheSharedBus) {
    struct Case {
        const char* name;
        std::vector<uint8_t> eeprom;
        quorin_sfp_type sfp;
        quorin_phy_type phy;
        INT32 status;
    };
    // "fixed active assembly" has no compliance code and is known by connector 0x23, a length of 3
    // and tech 0x00. The same bytes with length 0 are refused, so a non-zero length is part of the
    // test.
    const Case cases[] = {
        {"passive", Qsfp(0x08, 0, kOther), quorin_sfp_type_da_cu_core0, quorin_phy_qsfp_passive_unknown, 0},
        {"SR own", Qsfp(0x10, 0x01, kCorva), quorin_sfp_type_srlr_core0, quorin_phy_qsfp_corva, 0},
        {"LR other", Qsfp(0x20, 0, kOther), quorin_sfp_type_srlr_core0, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED},
        {"active", Qsfp(0x01, 0, kOther), quorin_sfp_type_da_act_lmt_core0, quorin_phy_qsfp_active_unknown, 0},
        {"fixed active assembly", Qsfp(0, 0, kOther, 0x23, 3, 0x00), quorin_sfp_type_da_act_lmt_core0,
         quorin_phy_qsfp_active_unknown, 0},
        {"no length", Qsfp(0, 0, kOther, 0x23, 0, 0x00), quorin_sfp_type_unknown, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED},
        {"not QSFP", Qsfp(0x10, 0, kCorva, 0, 0, 0, 0x03), quorin_sfp_type_unknown, quorin_phy_sfp_unsupported,
         QUORIN_ERR_MODULE_NOT_SUPPORTED},
    };
    Make(0x1558);
    board->pins().set_arbiter(true);
    for (const Case& c : cases) {
        board->i2c().add_device(0xA0, c.eeprom);
        hw.phy.type = quorin_phy_unknown;
        hw.phy.sfp_type = quorin_sfp_type_unknown;
        hw.phy.ops.init(&hw); // sets up the shared bus and identifies
        EXPECT_TRUE(hw.phy.qsfp_shared_i2c_bus);
        // init has already identified the module once, so these checks also cover a second look at
        // a module whose type is stored.
        EXPECT_EQ(quorin_identify_qsfp_module_generic(&hw), c.status) << c.name;
        EXPECT_EQ(hw.phy.sfp_type, c.sfp) << c.name;
        EXPECT_EQ(hw.phy.type, c.phy) << c.name;
        // Bit 0 is the bus request. Left set, it would keep the other users of the shared bus out.
        EXPECT_EQ(board->registers().read(sim::TengigBoard::kEsdp) & 0x1u, 0u) << c.name; // request dropped
    }

    // Without the bus grant every read fails: no module seen.
    board->pins().set_arbiter(true, false);
    const UINT64 start = NowMs();
    // The module of the last case is still plugged in and would give
    // QUORIN_ERR_MODULE_NOT_SUPPORTED if it were read, so "not present" here comes from the
    // missing grant.
    EXPECT_EQ(quorin_identify_qsfp_module_generic(&hw), QUORIN_ERR_MODULE_NOT_PRESENT);
    EXPECT_GE(NowMs() - start, 1000u); // 200 grant polls, 5 ms apart
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEsdp) & 0x1u, 0u);
}

// ---- NVM module scripts --------------------------------------------------------------

class QuorinScriptTest : public QuorinPhyTest {
  protected:
    // Word 0x2B points to 0x300; the list at 0x301: {5 -> 0x320}, {6 ->
    // 0xFFFF}, {3 -> 0x340}, end.
    std::vector<uint16_t> ScriptImage(const std::vector<uint16_t>& block) {
        // Puts the list and one data block into a plain image. The block starts at 0x320 and entry
        // 3 points to 0x340, which leaves room for 32 words; nothing is written at 0x340 because
        // only its offset is looked up.
        std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm();
        image[0x2B] = 0x300;
        const uint16_t list[] = {5, 0x320, 6, 0xFFFF, 3, 0x340, 0xFFFF};
        for (size_t i = 0; i < std::size(list); ++i)
            image[0x301 + i] = list[i];
        for (size_t i = 0; i < block.size(); ++i)
            image[0x320 + i] = block[i];
        // Last step, since the words written above change the checksum.
        sim::TengigNvmFixChecksum(image);
        return image;
    }
};

TEST_F(QuorinScriptTest, InitSequenceLookup) {
    Make(0x10FB, 0, ScriptImage({0xAAAA, 0xFFFF}));
    struct Case {
        quorin_sfp_type sfp;
        INT32 status;
        UINT16 data;
    };
    // Several module types share one list entry: SR/LR, 1G SX, ER and active cables on port 0 all
    // reach entry 5 and so 0x320, while the passive cable reaches entry 3. The 1G LX type of port
    // 1 reaches entry 6, whose offset 0xFFFF counts as no data.
    const Case cases[] = {
        {quorin_sfp_type_srlr_core0, 0, 0x320},
        {quorin_sfp_type_1g_sx_core0, 0, 0x320},
        {quorin_sfp_type_er_core0, 0, 0x320},
        {quorin_sfp_type_da_act_lmt_core0, 0, 0x320},
        {quorin_sfp_type_da_cu_core0, 0, 0x340},
        {quorin_sfp_type_1g_lx_core1, QUORIN_ERR_MODULE_NOT_SUPPORTED, 0}, // no data block
        {quorin_sfp_type_da_cu_core1, QUORIN_ERR_MODULE_NOT_SUPPORTED, 0}, // not listed
        {quorin_sfp_type_unknown, QUORIN_ERR_MODULE_NOT_SUPPORTED, 0},
        {quorin_sfp_type_not_present, QUORIN_ERR_MODULE_NOT_PRESENT, 0},
    };
    for (const Case& c : cases) {
        hw.phy.sfp_type = c.sfp;
        UINT16 list = 0;
        UINT16 data = 0;
        EXPECT_EQ(quorin_get_sfp_init_sequence_offsets(&hw, &list, &data), c.status) << c.sfp;
        // The offset is compared only on success; after a failure it carries no promise.
        if (c.status == 0) {
            EXPECT_EQ(data, c.data) << c.sfp;
        }
    }
    Make(0x10FB); // no list in the NVM
    hw.phy.sfp_type = quorin_sfp_type_srlr_core0;
    UINT16 list = 0;
    UINT16 data = 0;
    // A missing list has its own error, apart from the one for a module that the list does not
    // cover.
    EXPECT_EQ(quorin_get_sfp_init_sequence_offsets(&hw, &list, &data), QUORIN_ERR_MODULE_NO_INIT_SEQ);
}

TEST_F(QuorinScriptTest, NlPhyResetRunsTheScript) {
    struct Case {
        std::vector<uint16_t> block;
        INT32 status;
    };
    // The first word of a block is not run as a command. Then 0xF000 starts the script, 0x0005
    // waits 5 ms, 0x1002 writes two words from register 0xC000 on, and 0xFFFF ends it. 0xF001 and
    // 0x2000 are no known commands and must stop the reset with an error.
    const Case cases[] = {
        {{0x1234, 0xF000, 0x0005, 0x1002, 0xC000, 0xAB01, 0xAB02, 0xFFFF}, 0},
        {{0x1234, 0xF001}, QUORIN_ERR_PHY},
        {{0x1234, 0x2000}, QUORIN_ERR_PHY},
        {{0x1234, 0x1001, 0xC010, 0x0042, 0xFFFF}, 0},
    };
    for (const Case& c : cases) {
        Make(0x10FB, 0, ScriptImage(c.block));
        board->add_phy(0, PhyWithId(0x03429050));
        // Identification is not run, so address, identifier, type and semaphore mask are set by
        // hand. The sfp_type chosen below leads to list entry 5, where the block was placed.
        hw.phy.addr = 0;
        hw.phy.id = 0x03429050;
        hw.phy.type = quorin_phy_nl;
        hw.phy.phy_semaphore_mask = QUORIN_GSSR_PHY0_SM;
        hw.phy.sfp_type = quorin_sfp_type_srlr_core0;
        const UINT64 start = NowMs();
        EXPECT_EQ(quorin_reset_phy_nl(&hw), c.status);
        // Picks out the first case alone, the one with a delay and two data words.
        if (c.block.size() > 3 && c.block[1] == 0xF000) {
            EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kPma, 0xC000), 0xAB01);
            EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kPma, 0xC001), 0xAB02);
            EXPECT_GE(NowMs() - start, 5u);
        }
    }
    // Reads the board left by the last round, so the case that writes 0xC010 has to stay at the
    // end of the table.
    EXPECT_EQ(sim::TengigPhyRegister(board->mdio(), 0, kPma, 0xC010), 0x0042);

    board->faults().phy_reset_stuck = true;
    // When the reset bit never clears, this routine returns QUORIN_ERR_PHY, where the generic
    // reset returns QUORIN_ERR_RESET_FAILED.
    EXPECT_EQ(quorin_reset_phy_nl(&hw), QUORIN_ERR_PHY);
}

} // namespace
} // namespace quorin_test
