// Registers with their log lines, adapter start and reset with the event
// callbacks and the reset delay, LED blinking, link modes, the LAN port and
// the MSI calls.
#include <cstring>

#include "core_fixture.h"

namespace hux_test {
namespace {

// Cases here fill operation slots of a bare adapter record with small functions, call the public
// functions on its handle and compare answers, outputs, log lines and elapsed time. The slots are
// plain function pointers, so what a slot observes travels through file-level variables, and a
// case resets the counters and lists before relying on them. A slot left empty stands for a module
// without that operation, which several calls answer with 0xC86A0003 and others cover with a
// fallback. Waits are measured as differences of NowMs(), so they cost no real time.
class ControlTest : public CoreTest {};

// Keeps the context of the latest run as well as the count, so a case with two registrations can
// tell which one fired.
int g_callback_count = 0;
void* g_callback_context = nullptr;
void CountCallback(void* context) {
    ++g_callback_count;
    g_callback_context = context;
}

HUX_STATUS Succeed(HUX_ADAPTER_HANDLE) { return 0; }
HUX_STATUS SucceedWith(HUX_ADAPTER_HANDLE, BOOLEAN) { return 0; }
// The status differs from the 0xC86A0003 of an empty slot, so a case can see that the slot's own
// failure was passed on.
HUX_STATUS Fail(HUX_ADAPTER_HANDLE) { return 0xC86A2005u; }

TEST_F(ControlTest, MacRegisterAccessLogsSuccessOnly) {
    HuxEnableDebugPrint(0x6);
    // The slot ignores the offset, so both halves of a 64-bit read come back as 0xABCD1234.
    table().HuxFuncReadMacRegister32 = [](HUX_ADAPTER_HANDLE, HUX_REGISTER, UINT32* value) -> HUX_STATUS {
        *value = 0xABCD1234;
        return 0;
    };
    table().HuxFuncWriteMacRegister32 = [](HUX_ADAPTER_HANDLE, HUX_REGISTER, UINT32) -> HUX_STATUS { return 0x1; };
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle(), 0x5400, &value), 0u);
    EXPECT_EQ(value, 0xABCD1234u);
    EXPECT_EQ(_HuxReadMacReg(handle(), 0x5400), 0xABCD1234u);
    // The 64-bit read is two 32-bit reads, the second at 0x5400 + 4 = 0x5404, as the last log line
    // shows.
    EXPECT_EQ(_HuxRead64BitMacReg(handle(), 0x5400), 0xABCD1234ABCD1234ull);
    EXPECT_EQ(HuxWriteMacRegister32(handle(), 0x10, 5), 1u);
    EXPECT_EQ(HuxReadMacRegister16(handle(), 0x10, nullptr), 1u);
    // Four successful reads (one, the value read, and the two halves); the
    // failed write and the refused read print nothing.
    const auto lines = Lines();
    // This has to be fatal, because the lines below index up to lines[3].
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Read  MAC Register offset 0x00005400 = 0xabcd1234");
    EXPECT_EQ(lines[3], "Read  MAC Register offset 0x00005404 = 0xabcd1234");
}

TEST_F(ControlTest, PhyRegisterAccessLogsBothOutcomes) {
    HuxEnableDebugPrint(0x180);
    UINT16 value = 0;
    // The read slot is empty here, and unlike a MAC access the failure still leaves a line in the
    // log.
    EXPECT_EQ(HuxReadPhyRegister16(handle(), 2, &value), 0xC86A0003u);
    table().HuxFuncWritePhyRegister16Ex = [](HUX_ADAPTER_HANDLE, UINT32, HUX_REGISTER, UINT16) -> HUX_STATUS {
        return 0;
    };
    EXPECT_EQ(HuxWritePhyRegister16Ex(handle(), 0x300, 0x11, 0x8000), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "FAILED to read PHY Register offset 0x00000002",
                           "Write PHY Register page 0x0300, offset 0x00000011 = 0x8000",
                       }));
}

TEST_F(ControlTest, PhyVendorIsTheUpperHalfOfThePhyIdWhateverTheIdCallAnswers) {
    UINT16 vendor = 0xFFFF;
    // With an empty slot the vendor is overwritten with 0 and the answer is still success.
    EXPECT_EQ(HuxGetPhyVendor(handle(), &vendor), 0u);
    EXPECT_EQ(vendor, 0u);
    // The slot stores an ID but reports failure. The vendor is still taken from it, 0x01410CC2 >>
    // 16 = 0x0141, and the failure isn't passed on.
    table().HuxFuncGetPhyId = [](HUX_ADAPTER_HANDLE, UINT32* id) -> HUX_STATUS {
        *id = 0x01410CC2;
        return 0xC86A2019u;
    };
    EXPECT_EQ(HuxGetPhyVendor(handle(), &vendor), 0u);
    EXPECT_EQ(vendor, 0x0141u);
    EXPECT_EQ(HuxGetPhyVendor(handle(), nullptr), 1u);
    EXPECT_EQ(HuxGetPhyVendor(nullptr, &vendor), 1u);
}

TEST_F(ControlTest, StartAndUnitCallsRunTheirCallbacksOnSuccessOnly) {
    int start_context = 0;
    int tx_context = 0;
    // The two contexts have different addresses, so the pointer kept by CountCallback identifies
    // the registration that ran.
    ASSERT_EQ(HuxRegisterEventCallback(handle(), CountCallback, HUX_EVENT_CALLBACK_START, &start_context), 0u);
    ASSERT_EQ(HuxRegisterEventCallback(handle(), CountCallback, HUX_EVENT_CALLBACK_TX_UNIT, &tx_context), 0u);
    g_callback_count = 0;
    // The start slot is still empty, so the call fails and the registered callback must stay
    // silent.
    EXPECT_EQ(HuxStartAdapter(handle()), 0xC86A0003u);
    EXPECT_EQ(g_callback_count, 0);
    table().HuxFuncStartAdapter = Succeed;
    EXPECT_EQ(HuxStartAdapter(handle()), 0u);
    EXPECT_EQ(g_callback_count, 1);
    EXPECT_EQ(g_callback_context, &start_context);
    table().HuxFuncSetTransmitUnit = SucceedWith;
    table().HuxFuncSetReceiveUnit = SucceedWith;
    EXPECT_EQ(HuxSetTransmitUnit(handle(), TRUE), 0u);
    EXPECT_EQ(g_callback_context, &tx_context);
    EXPECT_EQ(HuxSetReceiveUnit(handle(), TRUE), 0u); // no callback for the receive unit
    EXPECT_EQ(g_callback_count, 2);
    ASSERT_EQ(HuxUnregisterEventCallback(handle(), HUX_EVENT_CALLBACK_START), 0u);
    // The start still succeeds after the callback is removed; the count staying at 2 shows that
    // nothing ran.
    EXPECT_EQ(HuxStartAdapter(handle()), 0u);
    EXPECT_EQ(g_callback_count, 2);
}

TEST_F(ControlTest, EventCallbackIndexAndCallbackAreChecked) {
    EXPECT_EQ(HuxRegisterEventCallback(handle(), CountCallback, 4, nullptr), 1u);
    EXPECT_EQ(HuxRegisterEventCallback(handle(), nullptr, 0, nullptr), 1u);
    // A null handle has an answer of its own here, distinct from the 1 for a bad index or
    // callback. HuxSetResetDelay answers 1 for it instead.
    EXPECT_EQ(HuxRegisterEventCallback(nullptr, CountCallback, 0, nullptr), 0xC86A2001u);
    EXPECT_EQ(HuxUnregisterEventCallback(handle(), 4), 1u);
    EXPECT_EQ(HuxUnregisterEventCallback(nullptr, 0), 0xC86A2001u);
    EXPECT_EQ(HuxSetResetDelay(nullptr, 5), 1u);
}

TEST_F(ControlTest, ResetWaitsTheResetDelayEvenWithoutAResetSlot) {
    // The delay stays with the adapter, so this one setting covers the three resets below.
    ASSERT_EQ(HuxSetResetDelay(handle(), 250), 0u);
    UINT64 before = NowMs();
    EXPECT_EQ(HuxResetAdapter(handle()), 0xC86A0003u);
    EXPECT_GE(NowMs() - before, 250u);
    // A failed reset still waits and runs no callback.
    ASSERT_EQ(HuxRegisterEventCallback(handle(), CountCallback, HUX_EVENT_CALLBACK_RESET, nullptr), 0u);
    g_callback_count = 0;
    table().HuxFuncResetAdapter = Fail;
    before = NowMs();
    EXPECT_EQ(HuxResetAdapter(handle()), 0xC86A2005u);
    EXPECT_GE(NowMs() - before, 250u);
    EXPECT_EQ(g_callback_count, 0);
    table().HuxFuncResetAdapter = Succeed;
    EXPECT_EQ(HuxResetAdapter(handle()), 0u);
    EXPECT_EQ(g_callback_count, 1);
}

TEST_F(ControlTest, PhyResetWaitsOnlyAfterSuccessAndLinkResetLogsItsDelay) {
    ASSERT_EQ(HuxSetResetDelay(handle(), 100), 0u);
    UINT64 before = NowMs();
    // Unlike the adapter reset, an empty PHY reset slot returns without the delay.
    EXPECT_EQ(HuxResetPhy(handle()), 0xC86A0003u);
    EXPECT_LT(NowMs() - before, 100u);
    table().HuxFuncResetPhy = Succeed;
    before = NowMs();
    EXPECT_EQ(HuxResetPhy(handle()), 0u);
    EXPECT_GE(NowMs() - before, 100u);

    // Printing is switched on after the PHY resets, so the log compared below holds the link
    // reset's two lines alone.
    HuxEnableDebugPrint(0x1000);
    before = NowMs();
    // The link reset has no slot either, but it waits the full 100 ms before giving the empty-slot
    // answer.
    EXPECT_EQ(HuxResetLink(handle(), nullptr, nullptr), 0xC86A0003u);
    EXPECT_GE(NowMs() - before, 100u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Entering HuxResetLink",
                                                 "Delaying 100 milliseconds requested by HuxSetResetDelay"}));
}

std::vector<BOOLEAN> g_toggles;
std::vector<UINT64> g_toggle_times;
// RecordToggle can't capture the fixture, so it reads the virtual clock through this pointer. It
// refers to a member of the running case and must be set anew by a case that installs
// RecordToggle.
sim::SimHost* g_host = nullptr;
HUX_STATUS RecordToggle(HUX_ADAPTER_HANDLE, BOOLEAN on) {
    g_toggles.push_back(on);
    g_toggle_times.push_back(g_host->now_ns() / 1000000u);
    return 0;
}

TEST_F(ControlTest, SoftwareBlinkTogglesEveryIntervalAndEndsOff) {
    g_host = &host;
    g_toggles.clear();
    g_toggle_times.clear();
    table().HuxFuncToggleAdapterLed = RecordToggle;
    // Two seconds at 500 ms make 2000 / 500 = 4 changes, starting with off: off, on, off, on. One
    // closing off follows, which gives five entries.
    EXPECT_EQ(HuxBlinkAdapterLed(handle(), 2, 500), 0u);
    EXPECT_EQ(g_toggles, (std::vector<BOOLEAN>{FALSE, TRUE, FALSE, TRUE, FALSE}));
    // Checks the three gaps between the four changes; the closing off at index 4 isn't held to the
    // interval.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GE(g_toggle_times[i] - g_toggle_times[i - 1], 500u);

    g_toggles.clear();
    // With an interval of 0 no change is made, but the closing off is still sent.
    EXPECT_EQ(HuxBlinkAdapterLed(handle(), 1, 0), 0xC86A0003u);
    EXPECT_EQ(g_toggles, (std::vector<BOOLEAN>{FALSE}));
    g_toggles.clear();
    EXPECT_EQ(HuxBlinkAdapterLed(handle(), 1, 300), 0u); // ceil(1000 / 300) = 4 changes
    EXPECT_EQ(g_toggles.size(), 5u);

    // A module that blinks itself is left to do so; "Not Implemented" from it
    // falls back to software.
    g_toggles.clear();
    // This answer is the one that sends the call back to software blinking; ceil(1000 / 1000) = 1
    // change, an off, and the closing off give the two entries below.
    table().HuxFuncBlinkAdapterLed = [](HUX_ADAPTER_HANDLE, UINT32, UINT32) -> HUX_STATUS { return 0xC86A0003u; };
    EXPECT_EQ(HuxBlinkAdapterLed(handle(), 1, 1000), 0u);
    EXPECT_EQ(g_toggles, (std::vector<BOOLEAN>{FALSE, FALSE}));
}

TEST_F(ControlTest, LinkModeRegistryKeepsFirstNamesAndFillsUp) {
    EXPECT_EQ(_HuxMakeLinkMode(0x100, "first"), 0x100u);
    EXPECT_EQ(_HuxMakeLinkMode(0x100, "second"), 0x100u);
    EXPECT_STREQ(HuxGetLinkModeString(0x100), "first");
    EXPECT_EQ(HuxGetLinkModeString(0x101), nullptr);
    // Starts at 1 because 0x100 already holds an entry: 127 fillers make 128. The count relies on
    // the registry being empty when the case begins.
    for (UINT32 value = 1; value < HUX_LINK_MODE_ENTRIES; ++value)
        (void)_HuxMakeLinkMode(0x1000 + value, "filler");
    // The 129th value is answered but has no name.
    EXPECT_EQ(_HuxMakeLinkMode(0x9999, "late"), 0x9999u);
    EXPECT_EQ(HuxGetLinkModeString(0x9999), nullptr);
    EXPECT_STREQ(HuxGetLinkModeString(0x1000 + 127), "filler");
    // Long names are cut to the field.
    std::memset(Global_LinkModeStruct, 0, sizeof(Global_LinkModeStruct));
    // The name is longer than the field. The registry was cleared just above, since a full one
    // would leave value 7 without a name.
    const std::string long_name(300, 'n');
    (void)_HuxMakeLinkMode(7, long_name.c_str());
    EXPECT_EQ(std::strlen(HuxGetLinkModeString(7)), HUX_LINK_MODE_NAME_LENGTH - 1);
}

TEST_F(ControlTest, LinkModeFallsBackOnTheMediaType) {
    // Static, so that the lambda can use it without a capture; a capturing lambda wouldn't convert
    // to the slot's function pointer.
    static HUX_MEDIA_TYPE media;
    table().HuxFuncGetMediaType = [](HUX_ADAPTER_HANDLE) -> HUX_MEDIA_TYPE { return media; };
    const std::tuple<HUX_MEDIA_TYPE, UINT32, const char*> cases[] = {
        {HUX_MEDIA_TYPE_COPPER, 2, "Copper"},
        {HUX_MEDIA_TYPE_FIBER, 1, "Fiber"},
        {HUX_MEDIA_TYPE_INTERNAL_SERDES, 4, "SerDes"},
        {HUX_MEDIA_TYPE_BACKPLANE, 0, "Unknown"},
    };
    for (const auto& [type, mode, name] : cases) {
        media = type;
        EXPECT_EQ(HuxGetLinkMode(handle()), mode);
        EXPECT_STREQ(HuxGetLinkModeString(mode), name);
    }
    EXPECT_EQ(HuxGetLinkMode(nullptr), 0u);
    // The media type is still backplane, which would give 0, so 0x77 shows that a filled link mode
    // slot takes precedence.
    table().HuxFuncGetLinkMode = [](HUX_ADAPTER_HANDLE) -> HUX_LINK_MODE { return 0x77; };
    EXPECT_EQ(HuxGetLinkMode(handle()), 0x77u);
}

// Writes three entries without checking its pointers, so the null list of the counting step must
// not be handed through to it.
HUX_STATUS ThreeModes(HUX_ADAPTER_HANDLE, HUX_LINK_MODE* modes, UINT32* count) {
    modes[0] = 10;
    modes[1] = 20;
    modes[2] = 30;
    *count = 3;
    return 0;
}

int g_set_calls = 0;
// Answers a nonzero value, so a 0 from HuxSetLinkMode can't be mistaken for the slot's answer.
HUX_STATUS CountSet(HUX_ADAPTER_HANDLE, HUX_LINK_MODE) {
    ++g_set_calls;
    return 0x5EC0u;
}

TEST_F(ControlTest, SupportedLinkModesAreFetchedInTwoSteps) {
    UINT32 count = 0;
    EXPECT_EQ(HuxGetSupportedLinkModes(handle(), nullptr, nullptr), 0xC86A0002u);
    EXPECT_EQ(HuxGetSupportedLinkModes(nullptr, nullptr, &count), 0xC86A2001u);
    EXPECT_EQ(HuxGetSupportedLinkModes(handle(), nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, 0u);
    table().HuxFuncGetSupportedLinkModes = ThreeModes;
    // The counting step reports the number through count while its status stays 0xC86A0002, the
    // same as with an empty slot; the count tells the two apart.
    EXPECT_EQ(HuxGetSupportedLinkModes(handle(), nullptr, &count), 0xC86A0002u);
    EXPECT_EQ(count, 3u);
    HUX_LINK_MODE modes[3] = {};
    EXPECT_EQ(HuxGetSupportedLinkModes(handle(), modes, &count), 0u);
    EXPECT_EQ(modes[2], 30u);
    // The count passed in must match the list: 2 is refused although the array has room for all
    // three modes.
    UINT32 wrong = 2;
    EXPECT_EQ(HuxGetSupportedLinkModes(handle(), modes, &wrong), 0xC86A0002u);
}

TEST_F(ControlTest, SetLinkModeOnlySetsAListedMode) {
    table().HuxFuncGetSupportedLinkModes = ThreeModes;
    table().HuxFuncSetLinkMode = CountSet;
    g_set_calls = 0;
    // 25 isn't in the list 10, 20, 30. The answer is 0 all the same, so the call counter is what
    // shows that nothing was set.
    EXPECT_EQ(HuxSetLinkMode(handle(), 25), 0u);
    EXPECT_EQ(g_set_calls, 0);
    EXPECT_EQ(HuxSetLinkMode(handle(), 20), 0x5EC0u);
    EXPECT_EQ(g_set_calls, 1);
    // The current mode is answered at once.
    table().HuxFuncGetLinkMode = [](HUX_ADAPTER_HANDLE) -> HUX_LINK_MODE { return 20; };
    EXPECT_EQ(HuxSetLinkMode(handle(), 20), 0u);
    EXPECT_EQ(g_set_calls, 1);
    EXPECT_EQ(HuxSetLinkMode(nullptr, 20), 0xC86A2001u);
    // Without a list of modes the fetch's answer is the answer.
    table().HuxFuncGetSupportedLinkModes = nullptr;
    // Mode 10 differs from the current mode 20, so the call can't return early and has to ask for
    // the list.
    EXPECT_EQ(HuxSetLinkMode(handle(), 10), 0xC86A0003u);
}

TEST_F(ControlTest, LanPortIsTheFunctionNumberWithoutASlot) {
    // The byte is 3 << 5 | 0x11 = 0x71. The upper three bits give 3, and the lower five are set to
    // show that they are dropped.
    adapter->operator->()->DeviceLocation.Bytes[1] = static_cast<UINT8>(3 << 5 | 0x11);
    EXPECT_EQ(HuxGetLanPort(handle()), 3u);
    EXPECT_EQ(HuxGetLanPort(nullptr), 0u);
}

TEST_F(ControlTest, MsiCallsZeroTheirOutputsWithoutAnAnswerFromTheModule) {
    UINT32 count = 9;
    BOOLEAN enabled = TRUE;
    EXPECT_EQ(HuxGetMsiCapabilities(handle(), &count, &enabled), 0xC86A0003u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(enabled, FALSE);
    // The outputs start nonzero and the slot below doesn't touch them, so zeros afterwards must
    // come from the public call itself.
    UINT32 mask = 9, offset = 9, capability = 9;
    HUX_PHYSICAL_ADDRESS bar = ~0ull;
    BOOLEAN present = TRUE;
    table().HuxFuncGetMsiXCapabilities = [](HUX_ADAPTER_HANDLE, UINT32*, HUX_PHYSICAL_ADDRESS*, UINT32*, UINT32*,
                                            BOOLEAN*) -> HUX_STATUS { return 0xC86A0003u; };
    EXPECT_EQ(HuxGetMsiXCapabilities(handle(), &mask, &bar, &offset, &capability, &present), 0xC86A0003u);
    const UINT64 bar_value = bar;
    EXPECT_EQ(bar_value, 0u);
    EXPECT_EQ(mask | offset | capability | present, 0u);
    // Without an MSI-X window the table calls have nothing to reach.
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMsixMemory32(handle(), 0, &value), 0xC86A0003u);
    EXPECT_EQ(HuxWriteMsixMemory32(handle(), 0, 1), 0xC86A0003u);
}

} // namespace
} // namespace hux_test
