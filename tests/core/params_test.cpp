// The parameter blocks of the adapter record: offload mode, the filter sets
// with their generated "do not match" filters, IPsec, MACsec, RSS, TSO and
// time sync with the frequency-to-period arithmetic.
#include <cstring>

#include "core_fixture.h"

namespace hux_test {
namespace {

// Gives the tests direct access to the adapter record, both to prepare fields such as the
// capabilities and to inspect what the library stored.
class ParamsTest : public CoreTest {
  protected:
    // Returns the live record, not a copy; references taken from it follow later calls.
    HUX_ADAPTER_STRUCTURE& record() { return *adapter->operator->(); }
};

// Shared with the captureless stub below. No SetUp resets them, so a test must set the answer
// before it relies on it.
HUX_STATUS g_offload_answer = 0;
HUX_OFFLOAD_CAPABILITIES g_offload_asked = 0;

TEST_F(ParamsTest, OffloadModeStaysWithinTheCapabilities) {
    // Two capability bits are set, which leaves HUX_OFFLOAD_RSS as the mode outside them.
    record().OffloadInfo.SupportedOffload = HUX_OFFLOAD_TSO | HUX_OFFLOAD_DBC;
    table().HuxFuncSetOffloadMode = [](HUX_ADAPTER_HANDLE, HUX_OFFLOAD_CAPABILITIES mode) -> HUX_STATUS {
        g_offload_asked = mode;
        return g_offload_answer;
    };
    g_offload_answer = 0;
    EXPECT_EQ(HuxSetOffloadMode(handle(), HUX_OFFLOAD_TSO), 0u);
    EXPECT_EQ(HuxGetOffloadMode(handle()), HUX_OFFLOAD_TSO);
    EXPECT_TRUE(HuxIsOffloadEnabled(handle(), HUX_OFFLOAD_TSO));
    // An empty mask asks for no bit, so it counts as enabled whatever the mode is.
    EXPECT_TRUE(HuxIsOffloadEnabled(handle(), 0));
    EXPECT_FALSE(HuxIsOffloadEnabled(handle(), HUX_OFFLOAD_DBC));
    EXPECT_TRUE(HuxIsOffloadCapable(handle(), HUX_OFFLOAD_TSO | HUX_OFFLOAD_DBC));
    EXPECT_FALSE(HuxIsOffloadCapable(handle(), HUX_OFFLOAD_RSS));
    // Outside the capabilities: refused, the mode stays.
    EXPECT_EQ(HuxSetOffloadMode(handle(), HUX_OFFLOAD_RSS), 1u);
    EXPECT_EQ(HuxGetOffloadMode(handle()), HUX_OFFLOAD_TSO);
    // The same mode again needs no module call.
    g_offload_asked = 0;
    EXPECT_EQ(HuxSetOffloadMode(handle(), HUX_OFFLOAD_TSO), 0u);
    // Had the slot been called, the stub would have stored the TSO mode here; 0 proves that the
    // call ended earlier.
    EXPECT_EQ(g_offload_asked, 0u);
    // A mode the module refuses leaves nothing enabled.
    g_offload_answer = 0xC86A0006u;
    EXPECT_EQ(HuxSetOffloadMode(handle(), HUX_OFFLOAD_DBC), 0xC86A0006u);
    // The TSO mode that was active before is gone as well: a refusal by the module does not bring
    // back the old mode.
    EXPECT_EQ(HuxGetOffloadMode(handle()), 0u);
    EXPECT_EQ(HuxGetOffloadCapabilities(nullptr), 0u);
    // The null handle decides before the mask does, since an empty mask on a valid handle would be
    // granted.
    EXPECT_FALSE(HuxIsOffloadCapable(nullptr, 0));
}

// The arbiter call has a side effect on the offload mode: TRUE adds the DBC bit and FALSE takes it
// away. Hence the DBC capability and both slots are set up first.
TEST_F(ParamsTest, DceArbiterSwitchesTheDbcOffload) {
    record().OffloadInfo.SupportedOffload = HUX_OFFLOAD_DBC;
    table().HuxFuncSetOffloadMode = [](HUX_ADAPTER_HANDLE, HUX_OFFLOAD_CAPABILITIES) -> HUX_STATUS { return 0; };
    table().HuxFuncSetHwDceArbiterConfiguration = [](HUX_ADAPTER_HANDLE, BOOLEAN, UINT32*) -> HUX_STATUS { return 0; };
    UINT32 priorities = 8;
    EXPECT_EQ(HuxSetHwDceArbiterConfiguration(handle(), TRUE, &priorities), 0u);
    EXPECT_EQ(HuxGetOffloadMode(handle()), HUX_OFFLOAD_DBC);
    EXPECT_EQ(HuxSetHwDceArbiterConfiguration(handle(), FALSE, &priorities), 0u);
    EXPECT_EQ(HuxGetOffloadMode(handle()), 0u);
}

// The slot is empty, so the call fails, yet the caller's block must already be zeroed. The 0xAA
// pattern makes a byte that was left alone visible.
TEST_F(ParamsTest, BosquilDataIsClearedBeforeTheModuleFillsIt) {
    HUX_BOSQUIL_DATA data;
    std::memset(&data, 0xAA, sizeof(data));
    EXPECT_EQ(HuxGetBosquilData(handle(), &data), 0xC86A0003u);
    // Looking at the object as bytes covers the padding between fields as well as the fields.
    const UINT8* bytes = reinterpret_cast<const UINT8*>(&data);
    for (size_t i = 0; i < sizeof(data); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

// Number of user filters the module claims to support; it decides how many array entries are
// copied in and out.
UINT32 g_filter_count = 0;

class FilterTest : public ParamsTest {
  protected:
    // The base SetUp has to run first, because the table changed here belongs to the adapter it
    // prepares.
    void SetUp() override {
        ParamsTest::SetUp();
        g_filter_count = 0;
        // The same count is given for each filter type. It is read when the slot is called, so a
        // test can change it after SetUp.
        table().HuxFuncGetFilterCount = [](HUX_ADAPTER_HANDLE, HUX_HW_FILTER_TYPE) -> UINT32 { return g_filter_count; };
    }
};

TEST_F(FilterTest, FlowDirectorGeneratorSpreadsAddressesAndPorts) {
    HUX_FLOWDIRECTOR_INFO params = {};
    params.DropQueue = 5;
    EXPECT_EQ(HuxSetFDParams(handle(), &params, FALSE), 0xC86A2013u); // no array and nothing to generate
    // The count is 0, so no element is read; the array is there just to give a pointer that is not
    // null.
    HUX_FLOWDIRECTOR_FILTER_INFO none[1] = {};
    params.FilterInfo = none;
    ASSERT_EQ(HuxSetFDParams(handle(), &params, TRUE), 0u);
    const HUX_FLOWDIRECTOR_INFO& info = record().FDInfo;
    // Candidates in the order in which the generator takes them. Without user filters none is
    // skipped, so entry i holds candidate i, in the last address word and in the port.
    const UINT32 expected_a[10] = {31, 67, 101, 133, 167, 199, 233, 269, 271, 307};
    for (UINT32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const HUX_ATR_INPUT& flow = info.DoNotMatchFilter[i].FlowId;
        EXPECT_EQ(flow.SourceIp[3], expected_a[i]);
        EXPECT_EQ(flow.SourcePort, expected_a[i]);
        EXPECT_EQ(flow.VlanId, 1);
        EXPECT_EQ(flow.FlexBytes, 0x0800);
        // The flow type cycles through 0, 1, 2, so entry 3 is 0 again and entry 9 ends on 0.
        EXPECT_EQ(flow.FlowType, i % 3);
    }
    EXPECT_EQ(info.DoNotMatchFilter[0].FlowId.DestIp[3], 37u);
    EXPECT_EQ(info.DropQueue, 5u);
    // The record points to storage of its own even when there are no filters to copy.
    EXPECT_NE(info.FilterInfo, none);
}

// Follows a user filter through both directions. The generator must not produce a value that a
// user filter matches, so one clash moves it on to the next candidate.
TEST_F(FilterTest, UserFiltersAreCopiedAndAvoided) {
    g_filter_count = 2;
    HUX_FLOWDIRECTOR_FILTER_INFO filters[2] = {};
    filters[0].FlowId.SourcePort = 31; // clashes with candidate 0
    // A marker in the last element, to show that the copy covers the whole array and not just its
    // start.
    filters[1].RxQueue = 3;
    HUX_FLOWDIRECTOR_INFO params = {};
    params.FilterInfo = filters;
    ASSERT_EQ(HuxSetFDParams(handle(), &params, TRUE), 0u);
    // Port 31 is taken by the first user filter, so entry 0 starts with the second candidate, 67.
    EXPECT_EQ(record().FDInfo.DoNotMatchFilter[0].FlowId.SourcePort, 67);
    EXPECT_EQ(record().FDInfo.FilterInfo[1].RxQueue, 3);
    // Reading back copies into the caller's array and keeps its pointer.
    HUX_FLOWDIRECTOR_FILTER_INFO copy[2] = {};
    HUX_FLOWDIRECTOR_INFO out = {};
    // The caller provides the room: the array must hold as many entries as the filter count, 2
    // here.
    out.FilterInfo = copy;
    ASSERT_EQ(HuxGetFDParams(handle(), &out), 0u);
    EXPECT_EQ(out.FilterInfo, copy);
    EXPECT_EQ(copy[0].FlowId.SourcePort, 31);
    EXPECT_EQ(out.DoNotMatchFilter[0].FlowId.SourcePort, 67);
    // Without generation the block is taken and the filters are left alone.
    params.DropQueue = 9;
    // Changes the caller's array alone. The stored queue is still 3 afterwards, while DropQueue
    // moves to 9.
    filters[1].RxQueue = 4;
    ASSERT_EQ(HuxSetFDParams(handle(), &params, FALSE), 0u);
    EXPECT_EQ(record().FDInfo.DropQueue, 9u);
    EXPECT_EQ(record().FDInfo.FilterInfo[1].RxQueue, 3);
    HUX_FLOWDIRECTOR_INFO without = {};
    // Generation does not make the array optional: a null pointer is refused, with 1 rather than
    // the 0xC86A2013 given when nothing is to be generated.
    EXPECT_EQ(HuxSetFDParams(handle(), &without, TRUE), 1u);
}

// The generator fills ten filters for the tuple block too, but whether it sets a protocol depends
// on the MAC type in the record.
TEST_F(FilterTest, TupleGeneratorDropsTheProtocolOnLaterMacTypes) {
    HUX_5TUPLE_FILTER_INFO none[1] = {};
    HUX_5TUPLE_INFO params = {};
    params.FilterInfo = none;
    params.DefaultQueue[1] = 2;
    ASSERT_EQ(HuxSetTupleParams(handle(), &params, TRUE), 0u);
    const HUX_5TUPLE_INFO& info = record().FiveTupleInfo;
    EXPECT_EQ(info.DoNotMatchFilter[0].SourceIpaddress, 31u);
    EXPECT_EQ(info.DoNotMatchFilter[0].DestIpaddress, 37u);
    // The protocol cycles in steps of three like the flow type: 4 % 3 = 1.
    EXPECT_EQ(info.DoNotMatchFilter[4].ProtocolType, 1);
    EXPECT_EQ(info.DefaultQueue[1], 2u);
    // The type is read at the time of the call, so the same parameters give other filters from
    // here on.
    record().HuxMacType = 64;
    ASSERT_EQ(HuxSetTupleParams(handle(), &params, TRUE), 0u);
    // Entry 4 held 1 before, so zeros throughout show that the second call rewrote the earlier
    // filters.
    for (const auto& filter : info.DoNotMatchFilter)
        EXPECT_EQ(filter.ProtocolType, 0);
    HUX_5TUPLE_INFO out = {};
    EXPECT_EQ(HuxGet5TupleParams(handle(), &out), 0u);
    // With no array to copy into, the call still succeeds and leaves the pointer null instead of
    // handing out the record's own storage.
    EXPECT_EQ(out.FilterInfo, nullptr);
    EXPECT_EQ(out.DoNotMatchFilter[9].SourcePort, info.DoNotMatchFilter[9].SourcePort);
    EXPECT_EQ(HuxGet5TupleParams(nullptr, &out), 1u);
}

TEST_F(ParamsTest, IpSecAssociationsAreCopiedInAndOut) {
    // Sets the length of the association array; indices 0 to 3 are valid.
    table().HuxFuncGetIpSecMaxSaCount = [](HUX_ADAPTER_HANDLE) -> UINT32 { return 4; };
    HUX_IPSEC_SA_INFO associations[4] = {};
    // Marks the last association, so a copy that stops short would be noticed.
    associations[3].SpiValue = 0x77;
    HUX_IPSEC_INFO info = {};
    info.SaInfo = associations;
    info.NoOfSaToInit = 4;
    info.EnableRxIpSec = TRUE;
    ASSERT_EQ(HuxSetIpSecParams(handle(), &info), 0u);
    // The record keeps its own array, so the caller's may go out of scope after the call.
    EXPECT_NE(record().IpSecInfo.SaInfo, associations);
    EXPECT_EQ(record().IpSecInfo.SaInfo[3].SpiValue, 0x77u);
    HUX_IPSEC_SA_INFO copy[4] = {};
    HUX_IPSEC_INFO out = {};
    out.SaInfo = copy;
    ASSERT_EQ(HuxGetIpSecParams(handle(), &out), 0u);
    EXPECT_EQ(out.SaInfo, copy);
    EXPECT_EQ(copy[3].SpiValue, 0x77u);
    EXPECT_EQ(out.NoOfSaToInit, 4);
    EXPECT_TRUE(out.EnableRxIpSec);

    // The defaults install one test association and enable both ways.
    ASSERT_EQ(_HuxSetupIpSecDefaults(handle()), 0u);
    EXPECT_EQ(record().IpSecInfo.SaInfo[0].SpiValue, 1u);
    EXPECT_EQ(record().IpSecInfo.SaInfo[0].IpAddress[0], 0xFFFFFFFFu);
    // This entry held 0x77 from the block set above; the defaults clear the whole table before
    // they fill entry 0.
    EXPECT_EQ(record().IpSecInfo.SaInfo[3].SpiValue, 0u);
    // The earlier block enabled receive only, so this flag comes from the defaults.
    EXPECT_TRUE(record().IpSecInfo.EnableTxIpSec);
    HUX_IPSEC_SA_INFO current = {};
    // Selecting an association also copies it out: current was zeroed and now carries the
    // default's SpiValue.
    EXPECT_EQ(_HuxSetCurrentIpSecSa(handle(), 0, &current), 0u);
    EXPECT_EQ(current.SpiValue, 1u);
    // The return value here is the index selected before, not a status.
    EXPECT_EQ(_HuxGetCurrentIpSecSa(handle(), &current), 0);
    // 4 is one past the last association and is refused.
    EXPECT_EQ(_HuxSetCurrentIpSecSa(handle(), 4, &current), 1u);
}

TEST_F(ParamsTest, MacSecRssTsoAndPacketContextAreCopies) {
    HUX_MACSEC_INFO macsec = {};
    macsec.TxPnThreshold = 0xFFFFFF;
    macsec.RxKey7[3] = 9;
    ASSERT_EQ(HuxSetMacSecParams(handle(), &macsec), 0u);
    HUX_MACSEC_INFO back = {};
    ASSERT_EQ(HuxGetMacSecParams(handle(), &back), 0u);
    // Comparing the full size covers the fields the test did not mark as well as the two it did.
    EXPECT_EQ(std::memcmp(&back, &macsec, sizeof(back)), 0);
    // Initialised by position, so the order of the fields matters: 0x3F is the third,
    // CurrentRssHash.
    HUX_RSS_INFO rss = {TRUE, 4, 0x3F};
    ASSERT_EQ(HuxSetRssParams(handle(), &rss), 0u);
    EXPECT_EQ(record().RssInfo.CurrentRssHash, 0x3Fu);
    ASSERT_EQ(_HuxSetupTsoDefaults(handle()), 0u);
    UINT32 mss = 0;
    ASSERT_EQ(HuxGetTsoParams(handle(), &mss), 0u);
    EXPECT_EQ(mss, 560u);
    record().PacketContextInfo.Mss = 1460;
    HUX_PACKET_CONTEXT_INFO context = {};
    EXPECT_EQ(_HuxGetPacketContextInfo(handle(), &context), 0u);
    EXPECT_EQ(context.Mss, 1460u);
    // A null handle gives 0xC86A2001 here, whereas the null parameter block below gives the
    // general answer 1.
    EXPECT_EQ(_HuxGetPacketContextInfo(nullptr, &context), 0xC86A2001u);
    EXPECT_EQ(HuxSetMacSecParams(handle(), nullptr), 1u);
}

// The conversion divides 1000 by the frequency and, while the result is not whole, multiplies the
// dividend by 1000 and moves to a finer unit. The first unit tried is the one above the unit
// passed in.
TEST(TimesyncArithmetic, FrequencyBecomesAWholePeriod) {
    HUX_TIMESYNC_PERIOD period = {};
    // 1000 / 4 = 250 is whole at once, so the first unit is kept.
    EXPECT_EQ(_HuxTimesyncConvertFrequency(4, HUX_TIMESYNC_MILLISECONDS, &period), 0u);
    EXPECT_EQ(period.Value, 250u);
    EXPECT_EQ(period.Unit, HUX_TIMESYNC_SECONDS);
    // 1000 / 3 is not whole: one unit finer, 1,000,000 / 3 neither, and so on
    // down to femtoseconds.
    EXPECT_EQ(_HuxTimesyncConvertFrequency(3, HUX_TIMESYNC_NANOSECONDS, &period), 0u);
    EXPECT_EQ(period.Unit, HUX_TIMESYNC_FEMTOSECONDS);
    // Femtoseconds are the last step, so the remainder is dropped there: 333,333,333,333.
    EXPECT_EQ(period.Value, 1000000000000ull / 3);
    EXPECT_EQ(_HuxTimesyncConvertFrequency(0, HUX_TIMESYNC_NANOSECONDS, &period), 1u);
    // A refused frequency also overwrites the output, which held the previous result until now.
    EXPECT_EQ(period.Value, 0u);
    EXPECT_EQ(_HuxTimesyncConvertFrequency(1, HUX_TIMESYNC_NANOSECONDS, nullptr), 1u);
}

// Both periods are converted in place, and the one already in the finer unit does not change.
TEST(TimesyncArithmetic, PeriodsMeetInTheFinerUnitAndDelaysCountTicks) {
    HUX_TIMESYNC_PERIOD a = {2, HUX_TIMESYNC_MICROSECONDS};
    HUX_TIMESYNC_PERIOD b = {3, HUX_TIMESYNC_NANOSECONDS};
    EXPECT_EQ(_HuxTimesyncConvertPeriod(&a, &b), 0u);
    EXPECT_EQ(a.Value, 2000u);
    EXPECT_EQ(a.Unit, HUX_TIMESYNC_NANOSECONDS);
    EXPECT_EQ(b.Value, 3u);
    EXPECT_EQ(_HuxTimesyncConvertPeriod(&a, nullptr), 1u);
    const HUX_TIMESYNC_PERIOD tick = {8, HUX_TIMESYNC_NANOSECONDS};
    const HUX_TIMESYNC_PERIOD one_us = {1, HUX_TIMESYNC_MICROSECONDS};
    const HUX_TIMESYNC_PERIOD fine = {16000, HUX_TIMESYNC_PICOSECONDS};
    // 1 microsecond is 1000 ns, and 1000 / 8 gives 125 ticks.
    EXPECT_EQ(_HuxTimesyncCalculateDelay(&tick, &one_us), 125u);
    // Here the delay is in the finer unit: the tick becomes 8000 ps, and 16000 / 8000 gives 2. The
    // tick is const and still reads 8 ns afterwards.
    EXPECT_EQ(_HuxTimesyncCalculateDelay(&tick, &fine), 2u);
    const HUX_TIMESYNC_PERIOD zero = {0, HUX_TIMESYNC_NANOSECONDS};
    // A tick of 0 would be the divisor; the answer is 0 instead.
    EXPECT_EQ(_HuxTimesyncCalculateDelay(&zero, &one_us), 0u);
}

TEST_F(ParamsTest, TargetTimeClockStoresHalfThePeriodInTicks) {
    // Must come first, because the delay is counted in ticks of this resolution.
    ASSERT_EQ(HuxSetTimesyncSystemTimerResolution(handle(), 8, HUX_TIMESYNC_NANOSECONDS), 0u);
    // Frequency 1 in the picosecond unit is a period of 1000 in the next unit
    // (nanoseconds): 125 ticks of 8 ns, half of it 62.
    EXPECT_EQ(HuxTimesyncSetupTargetTimeClock(handle(), 1, HUX_TIMESYNC_PICOSECONDS, TRUE), 0u);
    const HUX_TIMESYNC_INFO& info = record().TimesyncInfo;
    // 1000 / 8 = 125 ticks, and 125 / 2 rounds down to 62.
    EXPECT_EQ(info.SdpDelay, 62u);
    EXPECT_TRUE(info.EnableSdpClock);
    // Taken by value, since info refers to the live record and the following calls may change it.
    const UINT64 period = info.SdpPeriod.Value;
    EXPECT_EQ(period, 1000u);
    EXPECT_EQ(info.SdpPeriod.Unit, HUX_TIMESYNC_NANOSECONDS);
    // A period shorter than a timer tick cannot be made.
    EXPECT_EQ(HuxTimesyncSetupTargetTimeClock(handle(), 1000, HUX_TIMESYNC_PICOSECONDS, TRUE), 1u);
    EXPECT_FALSE(info.EnableSdpClock);
    // Switches the clock on again with the 1000 ns period, so that the checks below show what the
    // zero frequency alone changes.
    EXPECT_EQ(HuxTimesyncSetupTargetTimeClock(handle(), 1, HUX_TIMESYNC_PICOSECONDS, TRUE), 0u);
    // A frequency of 0 has no period: the clock is switched off.
    EXPECT_EQ(HuxTimesyncSetupTargetTimeClock(handle(), 0, HUX_TIMESYNC_MILLISECONDS, TRUE), 1u);
    EXPECT_EQ(info.SdpDelay, 0u);
    EXPECT_FALSE(info.EnableSdpClock);
    // The delay and the enable flag are reset, but the last valid period stays in the record.
    EXPECT_EQ(info.SdpPeriod.Value, period);
    EXPECT_EQ(HuxTimesyncSetupTargetTimeClock(nullptr, 1, HUX_TIMESYNC_MILLISECONDS, TRUE), 1u);
}

TEST_F(ParamsTest, TimesyncModeAndBlockCopies) {
    ASSERT_EQ(HuxSetTimesyncMode(handle(), HUX_TIMESYNC_SLAVE), 0u);
    // Starts from the other mode, so the comparison cannot pass unless the call wrote the result.
    HUX_TIMESYNC_MODE mode = HUX_TIMESYNC_MASTER;
    ASSERT_EQ(HuxGetTimesyncMode(handle(), &mode), 0u);
    EXPECT_EQ(mode, HUX_TIMESYNC_SLAVE);
    EXPECT_EQ(HuxGetTimesyncMode(handle(), nullptr), 1u);
    HUX_TIMESYNC_INFO info = {};
    // The marker lies in a block that is otherwise zero, and reading it back shows that the block
    // went into the record and out again.
    info.SdpDelay = 42;
    ASSERT_EQ(HuxSetTimesyncParams(handle(), &info), 0u);
    HUX_TIMESYNC_INFO back = {};
    ASSERT_EQ(HuxGetTimesyncParams(handle(), &back), 0u);
    EXPECT_EQ(back.SdpDelay, 42u);
    HUX_TIMESYNC_PERIOD resolution = {};
    // Set after the block above, which replaced the stored time sync data; a resolution set
    // earlier would have been overwritten by it.
    ASSERT_EQ(HuxSetTimesyncSystemTimerResolution(handle(), 5, HUX_TIMESYNC_PICOSECONDS), 0u);
    ASSERT_EQ(HuxGetTimesyncSystemTimerResolution(handle(), &resolution), 0u);
    EXPECT_EQ(resolution.Value, 5u);
    EXPECT_EQ(HuxSetTimesyncMode(nullptr, HUX_TIMESYNC_SLAVE), 1u);
}

// The RSS key is the one published with the hash's verification examples,
// byte for byte.
TEST(RssKey, TheWholeKey) {
    const UINT8 published[40] = {0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3,
                                 0x8F, 0xB0, 0xD0, 0xCA, 0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3,
                                 0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B, 0xBE, 0xAC, 0x01, 0xFA};
    // Ensures at compile time that the loop neither stops short of the library's key nor reads
    // past its end.
    static_assert(sizeof(HuxRssRandomKey) == sizeof(published));
    for (size_t i = 0; i < sizeof(published); ++i)
        EXPECT_EQ(HuxRssRandomKey[i], published[i]) << i;
}

} // namespace
} // namespace hux_test
