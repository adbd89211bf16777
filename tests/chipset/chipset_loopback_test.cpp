// The MAC loopback of a chipset LAN function with a frame path, set and
// ended through the link reset: the interconnect's loopback script brings a
// frame back, and the link reset without a loopback ends it again, the
// jumbo-frame workaround the loopback switched off (types 54, 55 and 57)
// back on as the adapter reset left it.
#include <array>

#include "chipset_fixture.h"
#include "tests/support/frames.h"

namespace chipset_loopback_test {
namespace {

constexpr UINT32 kReceiveControl = 0x0100;
constexpr UINT32 kStripCrc = 1u << 26;

class ChipsetLoopback : public chipset_test::MachineTest, public ::testing::WithParamInterface<UINT16> {};

TEST_P(ChipsetLoopback, TheLinkResetWithoutALoopbackEndsTheMacLoopback) {
    AddChipset(2, GetParam(), {{"data_path", true}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(sim::PciAddress::at(2, 0x19, 0), 0xE0000000);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    hux_test::EnableTransmitAndReceive(handle);
    std::array<uint8_t, 6> station{};
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, station.data()), 0u);
    const std::vector<uint8_t> frame = hux_test::TestFrame(200, station);
    UINT32 started = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, kReceiveControl, &started), 0u);
    for (const HUX_LOOPBACK_MODE mode : {HUX_LOOPBACK_MODE_MAC, HUX_LOOPBACK_MODE_NONE}) {
        SCOPED_TRACE(mode);
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = mode;
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        (void)HuxResetLink(handle, &settings, &state);
        HUX_LINK_STATE now{};
        now.Size = sizeof(now);
        ASSERT_EQ(HuxGetLinkState(handle, &now), 0u);
        EXPECT_EQ(now.LoopbackMode, mode);
        std::vector<uint8_t> sent = frame;
        ASSERT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(sent.size()), 1000, nullptr),
            0u);
        const hux_test::ReceivedFrame received = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
        if (mode == HUX_LOOPBACK_MODE_MAC) {
            EXPECT_EQ(received.status, 0u);
        } else {
            EXPECT_EQ(received.status, 0xC86A2014u) << "the function kept looping frames after the loopback ended";
        }
    }
    UINT32 ended = 0;
    ASSERT_EQ(HuxReadMacRegister32(handle, kReceiveControl, &ended), 0u);
    EXPECT_EQ(ended & kStripCrc, started & kStripCrc) << "the receive control's CRC strip as the adapter reset left it";
}

// Type 22 (module MAC type 53), and type 23 (54), whose MAC loopback also
// switches the jumbo-frame workaround off.
INSTANTIATE_TEST_SUITE_P(Types, ChipsetLoopback, ::testing::Values(UINT16{0x10EA}, UINT16{0x1502}));

} // namespace
} // namespace chipset_loopback_test
