// Receive-side scaling on the feature stand-in: the test vectors equal the
// stand-in's own Toeplitz hash, and the RSS test passes with redirection
// tables of 128 and 512 entries and fails with its code on each fault.
#include <cstring>
#include <functional>

#include "steering_fixture.h"

namespace {

using sim::feature::SteeringFaults;
using sim::feature::SteeringFeature;
using sim::feature::SteeringSettings;
using steering_test::SteeringTest;

// The hash input of a vector as the frame carries it: addresses (an IPv4
// address as its four bytes, an IPv6 word as its low then its high 16 bits,
// most significant byte first), then for the TCP types the two ports.
std::vector<UINT8> HashInput(const BREV_RSS_TEST_VECTOR& row) {
    std::vector<UINT8> input;
    const bool v6 = row.RssType == 3 || row.RssType == 5;
    auto address = [&](const UINT32* words) {
        if (!v6) {
            for (int shift = 24; shift >= 0; shift -= 8)
                input.push_back(static_cast<UINT8>(words[3] >> shift));
            return;
        }
        for (int w = 0; w < 4; ++w) {
            input.push_back(static_cast<UINT8>(words[w] >> 8));
            input.push_back(static_cast<UINT8>(words[w]));
            input.push_back(static_cast<UINT8>(words[w] >> 24));
            input.push_back(static_cast<UINT8>(words[w] >> 16));
        }
    };
    address(row.SourceAddress);
    address(row.DestinationAddress);
    if (row.RssType == 1 || row.RssType == 3) {
        const UINT16 source = static_cast<UINT16>(row.Ports);
        const UINT16 destination = static_cast<UINT16>(row.Ports >> 16);
        input.insert(input.end(), {static_cast<UINT8>(source >> 8), static_cast<UINT8>(source),
                                   static_cast<UINT8>(destination >> 8), static_cast<UINT8>(destination)});
    }
    return input;
}

TEST(RssVectorTest, EveryRowEqualsTheStandInsHash) {
    for (UINT32 r = 0; r < BREV_RSS_TEST_VECTOR_COUNT; ++r) {
        SCOPED_TRACE(r);
        const BREV_RSS_TEST_VECTOR& row = Global_HuxRssTestTable[r];
        const UINT32 expected_type = r < 23 ? 1 : r < 46 ? 2 : r < 69 ? 3 : 5;
        EXPECT_EQ(row.RssType, expected_type);
        const std::vector<UINT8> input = HashInput(row);
        EXPECT_EQ(SteeringFeature::Hash(input.data(), static_cast<UINT32>(input.size())), row.Hash);
    }
    // The two rows of the published vectors.
    EXPECT_EQ(Global_HuxRssTestTable[0].Hash, 0x19D908AFu);
    EXPECT_EQ(Global_HuxRssTestTable[0].SourceAddress[3], 0x420995BBu);      // 66.9.149.187
    EXPECT_EQ(Global_HuxRssTestTable[0].DestinationAddress[3], 0xA18E6450u); // 161.142.100.80
    EXPECT_EQ(Global_HuxRssTestTable[0].Ports, 1766u << 16 | 2749u);
    EXPECT_EQ(Global_HuxRssTestTable[23].Hash, 0x7124AED2u);
    EXPECT_EQ(Global_HuxRssTestTable[23].Ports, 32u << 16 | 10u);
    EXPECT_EQ(sizeof(BREV_RSS_TEST_VECTOR), 44u);
    EXPECT_EQ(std::memcmp(Global_HuxRssTestKey, "\x6D\x5A\x56\xDA", 4), 0);
}

struct RssCase {
    const char* name;
    UINT32 table;
    std::function<void(SteeringFaults&)> inject;
    HUX_STATUS expected;
    const char* line; // the failure line, "" when it passes
};

class RssOffloadTest : public SteeringTest, public ::testing::WithParamInterface<RssCase> {
  protected:
    SteeringSettings Settings() override {
        SteeringSettings s;
        s.rss_table = GetParam().table;
        return s;
    }
};

TEST_P(RssOffloadTest, EachVectorLandsOnItsQueueWithItsHashAndType) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    GetParam().inject(Steering().faults);
    if (*GetParam().line != 0)
        LogLines();
    BREV_TXRX_PARAMETERS p = Block(HUX_OFFLOAD_RSS);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestRssOffload(node, &p, nullptr, &stop), GetParam().expected);
    if (*GetParam().line != 0) {
        EXPECT_TRUE(Logged(GetParam().line)) << GetParam().line;
    }
    if (GetParam().expected == 0) {
        EXPECT_EQ(adapter->port(0).counters.received, GetParam().table);
    }
    // Queues 1 to 3 were released, the offload mode is 0 again.
    EXPECT_EQ(adapter->port(0).offload_mode, 0u);
    EXPECT_TRUE(adapter->port(0).stopped);
}

const RssCase kRssCases[] = {
    {"Table128", 128, [](SteeringFaults&) {}, 0, ""},
    {"Table512", 512, [](SteeringFaults&) {}, 0, ""},
    {"WrongHash", 128, [](SteeringFaults& f) { f.wrong_rss_hash = true; }, 0x486B701Au,
     "Hardware didnot calculate the right HASH for the Packet in RSS test"},
    {"WrongQueue", 128, [](SteeringFaults& f) { f.wrong_rss_queue = true; }, 0x486B701Au,
     "Packet erroneously received in queue"},
    {"WrongType", 128, [](SteeringFaults& f) { f.wrong_rss_type = true; }, 0x486B701Au,
     "Hardware has the wrong RSSTYPE in RSS test"},
};
INSTANTIATE_TEST_SUITE_P(Faults, RssOffloadTest, ::testing::ValuesIn(kRssCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RssNoQueueTest : public SteeringTest {
  protected:
    SteeringSettings Settings() override {
        SteeringSettings s;
        s.rss_queues = 0;
        return s;
    }
};

TEST_F(RssNoQueueTest, NoRssQueueEndsTheTestBeforeAnyFrame) {
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    BREV_TXRX_PARAMETERS p = Block(HUX_OFFLOAD_RSS);
    UINT32 stop = 0;
    EXPECT_EQ(_BrevGenericTestRssOffload(node, &p, nullptr, &stop), 0xC86A0002u);
    EXPECT_EQ(adapter->port(0).counters.transmit_calls, 0u);
}

} // namespace
