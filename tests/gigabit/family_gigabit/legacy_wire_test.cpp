// The older families' port wire on the board models: the link test sees
// link through each media's own path (the PHY on the management bus or on
// the bit-banged lines, the fibre and SerDes link words) while a loopback
// plug is in, and none with the port unplugged; the machine entry names
// the plug. (The dead-adapter sweep runs the frame path through the plug.)
#include "family_fixture.h"
#include "machines/machine_legacy_gigabit.h"

namespace {

using family_gigabit::FamilyTest;

constexpr UINT32 kLinkTest = 11;
constexpr UINT32 kLinkTestFailed = 0xC86B8007u;

class LegacyWire : public FamilyTest {
  protected:
    sim::LegacyGigabitCard* Card(const char* device_id, const char* wire) {
        return static_cast<sim::LegacyGigabitCard*>(
            Add({{"kind", "legacy-gigabit"}, {"device_id", device_id}, {"functions", 1}, {"wire", wire}}));
    }
};

TEST_F(LegacyWire, TheLinkTestFollowsThePlugOnEveryMediaPath) {
    struct Case {
        const char* device_id;
        const char* path;
    };
    const Case cases[] = {
        {"1004", "copper PHY on the bit-banged lines"},
        {"1013", "copper PHY on MDIC"},
        {"1001", "fibre, STATUS link"},
        {"1028", "internal SerDes (dobrane family)"},
        {"1098", "internal SerDes (wendisar family)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device_id) + ": " + c.path);
        sim::LegacyGigabitCard* card = Card(c.device_id, "loopback");
        ASSERT_NE(card, nullptr);
        BREV_ADAPTER_NODE* node = Open(BREV_INIT_TX_RX);
        ASSERT_NE(node, nullptr);
        UINT32 stop = 0;
        EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, kLinkTest, &stop, nullptr, nullptr), 0u);
        card->registers.front()->data_path().wire().unplug();
        EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, kLinkTest, &stop, nullptr, nullptr), kLinkTestFailed);
        (void)BrevFreeAdapterList(&list);
        ReleaseOpenAdapters();
        (void)Stop();
        machine = std::make_unique<sim::Machine>(host);
    }
}

// A test that loops the port back leaves no loopback behind once the
// adapter is released and initialised again: the link state reports none
// and the link test sees the unplugged wire.
TEST_F(LegacyWire, NoLoopbackOutlivesAReinitialisation) {
    struct Case {
        const char* device_id;
        UINT32 test;
    };
    const Case cases[] = {
        {"10D3", 30}, // the receive-filter tests on a copper PHY
        {"10D3", 31},
        {"1028", 6}, // the PHY loopback test on an internal SerDes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device_id) + " after test " + std::to_string(c.test));
        sim::LegacyGigabitCard* card = Card(c.device_id, "loopback");
        ASSERT_NE(card, nullptr);
        card->registers.front()->data_path().wire().unplug();
        BREV_ADAPTER_NODE* node = Open(BREV_INIT_TX_RX);
        ASSERT_NE(node, nullptr);
        UINT32 stop = 0;
        // Its answer on an unplugged port does not matter: it loops the port.
        (void)BrevPerformDiagnosticTest(node, nullptr, 0, c.test, &stop, nullptr, nullptr);
        ASSERT_EQ(BrevReleaseAdapter(node), 0u);
        ASSERT_EQ(BrevInitializeAdapter(BREV_INIT_TX_RX, node), 0u);
        HUX_LINK_STATE state = {};
        state.Size = sizeof(state);
        EXPECT_EQ(HuxGetLinkState(node->AdapterHandle, &state), 0u);
        EXPECT_EQ(state.LoopbackMode, HUX_LOOPBACK_MODE_NONE);
        EXPECT_FALSE(state.LinkEstablished);
        EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, kLinkTest, &stop, nullptr, nullptr), kLinkTestFailed);
        (void)BrevFreeAdapterList(&list);
        ReleaseOpenAdapters();
        (void)Stop();
        machine = std::make_unique<sim::Machine>(host);
    }
}

TEST_F(LegacyWire, TheMachineEntryNamesThePlug) {
    sim::LegacyGigabitCard* card = Card("1004", "loopback");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->registers.front()->data_path().wire().link());
    EXPECT_EQ(card->describe()["wire"], "loopback");
    std::string error;
    EXPECT_EQ(machine->add_board(
                  {{"kind", "legacy-gigabit"}, {"device_id", "1004"}, {"name", "other"}, {"bus", 3}, {"wire", "tied"}},
                  error),
              nullptr);
    EXPECT_NE(error.find("\"wire\""), std::string::npos) << error;
    // No plug named: unplugged, as before the wire existed, and no field
    // written back.
    sim::LegacyGigabitCard* plain = static_cast<sim::LegacyGigabitCard*>(
        Add({{"kind", "legacy-gigabit"}, {"device_id", "1004"}, {"name", "plain"}, {"bus", 4}}));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->registers.front()->data_path().wire().link());
    EXPECT_FALSE(plain->describe().contains("wire"));
}

} // namespace
