// The chip layer's copy of the link state: media types, the early
// firmware's PHY type, the flow-control mode from the pause bits, the
// refreshes, and the flow-control set with its retry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zantor_fixture.h"

namespace zantor_link_test {
namespace {

using zantor_test::ZantorTest;

class ZantorLinkTest : public ZantorTest {
  protected:
    void SetUp() override {
        ZantorTest::SetUp();
        // A loopback plug in the port: the firmware's link is the link.
        board().wire().plug_loopback();
        ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    }
};

// Every PHY type's media.
TEST_F(ZantorLinkTest, MediaTypeOfEveryPhyType) {
    for (UINT32 type = 0; type <= 40; type++) {
        SCOPED_TRACE(type);
        zantor_media_type expected = ZANTOR_MEDIA_TYPE_UNKNOWN;
        if ((type >= 1 && type <= 4) || type == 30)
            expected = ZANTOR_MEDIA_TYPE_BACKPLANE;
        else if ((type >= 10 && type <= 13) || (type >= 22 && type <= 24))
            expected = ZANTOR_MEDIA_TYPE_DA;
        else if (type >= 17 && type <= 19)
            expected = ZANTOR_MEDIA_TYPE_BASET;
        else if (type == 20 || type == 21 || (type >= 25 && type <= 28))
            expected = ZANTOR_MEDIA_TYPE_FIBER;
        hw.phy.link_info.phy_type = static_cast<zantor_aq_phy_type>(type);
        EXPECT_EQ(zantor_get_media_type(&hw), expected);
    }
}

// The link read: the pause bits give the flow-control mode; firmware
// before 4.40 reporting type 0x0E means SFP+ copper (the media type stays
// the one of 0x0E); a failed read leaves the copy alone.
TEST_F(ZantorLinkTest, LinkReadDerivesModes) {
    struct Case {
        UINT16 fw_minor;
        UINT8 phy_type;
        UINT8 an_info;
        zantor_aq_phy_type stored;
        zantor_media_type media;
        zantor_fc_mode fc;
    };
    const Case cases[] = {
        {53, 24, 0x60, ZANTOR_PHY_TYPE_40GBASE_CR4, ZANTOR_MEDIA_TYPE_DA, ZANTOR_FC_FULL},
        {53, 20, 0x20, ZANTOR_PHY_TYPE_10GBASE_SR, ZANTOR_MEDIA_TYPE_FIBER, ZANTOR_FC_TX_PAUSE},
        {53, 31, 0x40, ZANTOR_PHY_TYPE_25GBASE_KR, ZANTOR_MEDIA_TYPE_UNKNOWN, ZANTOR_FC_RX_PAUSE},
        {53, 30, 0x00, ZANTOR_PHY_TYPE_20GBASE_KR2, ZANTOR_MEDIA_TYPE_BACKPLANE, ZANTOR_FC_NONE},
        {33, 0x0E, 0x00, ZANTOR_PHY_TYPE_10GBASE_SFPP_CU, ZANTOR_MEDIA_TYPE_UNKNOWN, ZANTOR_FC_NONE},
        {40, 0x0E, 0x00, static_cast<zantor_aq_phy_type>(0x0E), ZANTOR_MEDIA_TYPE_UNKNOWN, ZANTOR_FC_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "4." << c.fw_minor << " type " << int(c.phy_type));
        hw.aq.fw_min_ver = c.fw_minor;
        sim::FortygigLink link = firmware().link();
        link.phy_type = c.phy_type;
        link.an_info = c.an_info;
        firmware().set_link(link);
        hw.phy.get_link_info = TRUE;
        ASSERT_EQ(zantor_aq_get_link_info(&hw, FALSE, nullptr, nullptr), ZANTOR_SUCCESS);
        EXPECT_EQ(hw.phy.link_info.phy_type, c.stored);
        EXPECT_EQ(hw.phy.media_type, c.media);
        EXPECT_EQ(hw.fc.current_mode, c.fc);
        EXPECT_FALSE(hw.phy.get_link_info);
    }

    const zantor_link_status before = hw.phy.link_info;
    hw.phy.get_link_info = TRUE;
    firmware().fault(zantor_aqc_opc_get_link_status).retval = ZANTOR_AQ_RC_EIO;
    EXPECT_EQ(zantor_aq_get_link_info(&hw, TRUE, nullptr, nullptr), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(memcmp(&hw.phy.link_info, &before, sizeof(before)), 0);
    EXPECT_TRUE(hw.phy.get_link_info);
    // A stale copy whose refresh fails gives an unknown speed.
    EXPECT_EQ(zantor_get_link_speed(&hw), ZANTOR_LINK_SPEED_UNKNOWN);
    BOOLEAN up = FALSE;
    EXPECT_EQ(zantor_get_link_status(&hw, &up), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    firmware().clear_faults();
    EXPECT_EQ(zantor_get_link_status(&hw, &up), ZANTOR_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(zantor_get_link_speed(&hw), ZANTOR_LINK_SPEED_40GB);
}

// A PHY type, a speed and a return code the tables do not name are kept as
// the firmware wrote them (the records hold any byte).
TEST_F(ZantorLinkTest, UnnamedValuesFromTheFirmwareAreKept) {
    sim::FortygigLink link = firmware().link();
    link.phy_type = 0xFF;
    link.link_speed = 0xFF;
    firmware().set_link(link);
    hw.phy.get_link_info = TRUE;
    ASSERT_EQ(zantor_aq_get_link_info(&hw, FALSE, nullptr, nullptr), ZANTOR_SUCCESS);
    EXPECT_EQ(static_cast<UINT32>(hw.phy.link_info.phy_type), 0xFFu);
    EXPECT_EQ(hw.phy.media_type, ZANTOR_MEDIA_TYPE_UNKNOWN);
    EXPECT_EQ(static_cast<UINT32>(zantor_get_link_speed(&hw)), 0xFFu);

    sim::AdminEvent event;
    event.opcode = 0x0703;
    event.flags = 0x0007;
    event.retval = 0xFFFF;
    board().post_event(std::move(event));
    zantor_arq_event_info info{};
    EXPECT_EQ(zantor_clean_arq_element(&hw, &info, nullptr), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(static_cast<INT32>(hw.aq.arq_last_status), 0xFFFF);
}

// With media present the refresh also reads the module type from the PHY
// abilities; an FPGA part answers 1000BASE-T without asking.
TEST_F(ZantorLinkTest, RefreshTakesTheModuleType) {
    ClearSent();
    ASSERT_EQ(zantor_update_link_info(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0607, 0x0600}));
    EXPECT_EQ(Sent()[0].param16(0), 3);
    EXPECT_EQ(hw.phy.link_info.module_type[0], 0x11);

    hw.mac.is_fpga = TRUE;
    ClearSent();
    ASSERT_EQ(zantor_aq_get_link_info(&hw, TRUE, nullptr, nullptr), ZANTOR_SUCCESS);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(hw.phy.link_info.phy_type, ZANTOR_PHY_TYPE_1000BASE_T);
    EXPECT_EQ(hw.phy.media_type, ZANTOR_MEDIA_TYPE_BASET);
    EXPECT_EQ(hw.phy.link_info.link_speed, ZANTOR_LINK_SPEED_1GB);
    EXPECT_EQ(hw.phy.link_info.an_info, 0x80);
}

// Flow control: a change sends the PHY configuration built from the
// abilities; no change sends none; a refresh that fails is tried once more
// a second later.
TEST_F(ZantorLinkTest, SetFlowControl) {
    UINT8 failures = 0xFF;
    hw.fc.requested_mode = ZANTOR_FC_FULL;
    ClearSent();
    ASSERT_EQ(zantor_set_fc(&hw, &failures, TRUE), ZANTOR_SUCCESS);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0600, 0x0601, 0x0607, 0x0600}));
    const sim::AdminCommand& config = Sent()[1];
    const sim::FortygigPhyAbilities& phy = firmware().phy();
    EXPECT_EQ(config.param32(0), phy.phy_type);
    EXPECT_EQ(config.param8(4), phy.link_speed);
    EXPECT_EQ(config.param8(5), 0x18 | 0x03 | 0x20);

    // The PHY now advertises both pause bits: nothing to configure.
    ClearSent();
    ASSERT_EQ(zantor_set_fc(&hw, &failures, FALSE), ZANTOR_SUCCESS);
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0600, 0x0607, 0x0600}));

    // The refresh fails once: one retry after 1000 ms, success.
    firmware().fault(zantor_aqc_opc_get_link_status).busy = 1;
    const UINT64 start = NowMs();
    ASSERT_EQ(zantor_set_fc(&hw, &failures, FALSE), ZANTOR_SUCCESS);
    EXPECT_GE(NowMs() - start, 1000u);
    EXPECT_EQ(failures, 0);

    // Twice: the update bit and the failure.
    firmware().fault(zantor_aqc_opc_get_link_status).busy = 2;
    EXPECT_EQ(zantor_set_fc(&hw, &failures, FALSE), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(failures, ZANTOR_SET_FC_AQ_FAIL_UPDATE);

    // A refused abilities read stops at once.
    firmware().fault(zantor_aqc_opc_get_phy_abilities).retval = ZANTOR_AQ_RC_EIO;
    EXPECT_EQ(zantor_set_fc(&hw, &failures, FALSE), ZANTOR_ERR_UNKNOWN_PHY);
    EXPECT_EQ(failures, ZANTOR_SET_FC_AQ_FAIL_GET);
    firmware().clear_faults();

    // A refused configuration is noted and the link refreshed.
    hw.fc.requested_mode = ZANTOR_FC_NONE;
    firmware().fault(zantor_aqc_opc_set_phy_config).retval = ZANTOR_AQ_RC_EINVAL;
    EXPECT_EQ(zantor_set_fc(&hw, &failures, FALSE), ZANTOR_SUCCESS);
    EXPECT_EQ(failures, ZANTOR_SET_FC_AQ_FAIL_SET);
}

} // namespace
} // namespace zantor_link_test
