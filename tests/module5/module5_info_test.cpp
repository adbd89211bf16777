// What an opened 40-gigabit adapter reads of its device and firmware: the
// firmware text with and without the debug mark, the firmware status, the
// alternate RAM and the part number taken through the tools queue, the
// capability list read a second time at the size firmware asks for, the
// switch configuration walked no further than its page, and the MAC
// address.
#include <cstring>
#include <string>

#include "core/device_i_calls.h"
#include "module5_fixture.h"

namespace module5_info_test {
namespace {

using module5_test::Module5MachineTest;

class Module5InfoTest : public Module5MachineTest {
  protected:
    void SetUp() override {
        Module5MachineTest::SetUp();
        board = AddBoard(kBoard);
    }
    std::shared_ptr<sim::FortygigBoard> board;
};

TEST_F(Module5InfoTest, FirmwareTextStatusAlternateRamPartNumberAndMac) {
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);

    CHAR text[35];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "FW:4.53 API:1.5 ");
    board->set_reg(0x78E8C, 1);
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "FW:4.53 API:1.5 DBG");
    board->set_reg(0x78E8C, 0);
    board->firmware().fault(0x0001).retval = 5;
    ASSERT_EQ(HuxGetFirmwareVersion(handle, text), 0u);
    EXPECT_STREQ(text, "");
    board->firmware().clear_faults();

    HUX_FIRMWARE_STATUS status = HUX_FIRMWARE_INVALID;
    ASSERT_EQ(_HuxZantorGetFirmwareStatus(handle, &status), 0u);
    EXPECT_EQ(status, HUX_FIRMWARE_VALID);

    // The alternate RAM through the tools queue, which is parked again
    // after each routine.
    UINT32 size = 0;
    ASSERT_EQ(HuxGetAltRamSize(handle, &size), 0u);
    EXPECT_EQ(size, 2048u);
    ASSERT_EQ(HuxWriteAltRam32(handle, 2047, 0xCAFEF00Du), 0u);
    const sim::AdminCommand* write = board->last_command(0x0900, sim::AdminSet::Tools);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->param32(0), 2047u);
    EXPECT_EQ(write->param32(4), 0xCAFEF00Du);
    EXPECT_EQ(write->param32(8), 0xFFFFFFFFu);
    EXPECT_EQ(write->param32(12), 0u);
    UINT32 value = 0;
    ASSERT_EQ(HuxReadAltRam32(handle, 2047, &value), 0u);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_NE(HuxReadAltRam32(handle, 2048, &value), 0u);
    EXPECT_EQ(board->reg(0x80240), 0u);
    board->firmware().fault(0x0902).retval = 5;
    EXPECT_EQ(HuxReadAltRam32(handle, 1, &value), 0xC86A2040u);
    board->firmware().clear_faults();

    // The part number of the first MAC is read from the shadow RAM.
    CHAR part[32] = {};
    UINT32 part_size = sizeof(part);
    ASSERT_EQ(HuxReadPartNumberString(handle, part, &part_size), 0u);
    EXPECT_STREQ(part, "G12345-002");

    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    const std::array<uint8_t, 6> expected = board->config().firmware.mac;
    EXPECT_EQ(std::memcmp(mac, expected.data(), 6), 0);
    EXPECT_EQ(board->reg(0x80240), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A firmware answer without the LAN address's validity flag gives no
// address: the read is refused rather than answered 0 over the caller's
// buffer as it was.
TEST_F(Module5InfoTest, MacAddressWithoutItsValidityFlagIsRefused) {
    board->firmware().settings().mac_flags = 0x40;
    board->firmware().reset();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    UINT8 mac[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_NE(HuxReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(board->reg(0x80240), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A function capability list longer than the first buffer is read again at
// the size firmware reported.
TEST_F(Module5InfoTest, CapabilitiesReadAgainAtTheReportedSize) {
    std::vector<sim::FortygigCapability>& caps = board->firmware().settings().function_capabilities;
    while (caps.size() * 32 <= 1536)
        caps.push_back({.id = 0x17, .number = 384});
    caps.push_back({.id = 0x42, .number = 48, .phys_id = 0});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT16> sizes;
    for (const sim::AdminCommand& command : board->sent(sim::AdminSet::Tools))
        if (command.opcode() == 0x000A)
            sizes.push_back(command.datalen());
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 1536u);
    EXPECT_EQ(sizes[1], caps.size() * 32);
    EXPECT_EQ(Hw(handle)->func_caps.num_tx_qp, 48u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// A switch configuration page that reports more elements than it holds is
// walked and kept only as far as the page goes; a VEB reported before the
// PF takes the PF id the record held before the walk.
TEST_F(Module5InfoTest, SwitchConfigurationWalkStopsAtThePage) {
    board->firmware().answer(0x0200, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        std::vector<uint8_t> page(512, 0);
        page[0] = 40; // reported
        page[2] = 40; // total
        auto element = [&page](unsigned i, uint8_t type, uint16_t seid, uint16_t uplink) {
            uint8_t* e = page.data() + 16 + 16 * i;
            e[0] = type;
            e[2] = static_cast<uint8_t>(seid);
            e[3] = static_cast<uint8_t>(seid >> 8);
            e[4] = static_cast<uint8_t>(uplink);
            e[5] = static_cast<uint8_t>(uplink >> 8);
        };
        element(0, 17, 160, 2); // a VEB before the PF
        element(1, 1, 2, 0);
        element(2, 2, 16, 512);
        for (unsigned i = 3; i < 31; ++i)
            element(i, 5, static_cast<uint16_t>(600 + i), 0);
        reply.set_datalen(512);
        reply.data = std::move(page);
    });
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenBoard(0x70000000);
    ASSERT_NE(handle, nullptr);
    HUX_ZANTOR_INTERFACE* zantor = Interface(handle);
    EXPECT_TRUE(zantor->IsVebEnabled);
    EXPECT_EQ(zantor->VebCtx.seid, 160);
    EXPECT_EQ(zantor->VebCtx.uplink_seid, 0);
    EXPECT_EQ(zantor->MacSeid, 2u);
    EXPECT_EQ(zantor->PfSeid, 16u);
    EXPECT_EQ(zantor->VsiSeid, 512u);
    ASSERT_NE(zantor->SwitchConfig, nullptr);
    // Zero elements: nothing kept, the answer 0.
    board->firmware().answer(0x0200, [](const sim::AdminCommand&, sim::AdminReply& reply) {
        reply.set_datalen(512);
        reply.data = std::vector<uint8_t>(512, 0);
    });
    EXPECT_EQ(_HuxZantorGetSwitchConfiguration(handle), 0u);
    EXPECT_EQ(zantor->SwitchConfig, nullptr);
    EXPECT_FALSE(zantor->IsVebEnabled);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

} // namespace
} // namespace module5_info_test
