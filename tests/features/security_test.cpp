// The SCTP CRC and IPsec tests on the feature stand-in, passing on the
// cooperating stand-in and failing with their code and line on each fault;
// the IPsec tolerance of the last 16 bytes for protocol types 1 and 2; the
// table of random associations.
#include <cstring>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "tests/features/offload_fixture.h"

namespace {

using feature_test::OffloadTest;
using sim::feature::OffloadFaults;

// Pins the size of an association entry, so a field added or repacked stops the build instead of
// quietly shifting the entries that the tests below index.
static_assert(sizeof(HUX_IPSEC_SA_INFO) == 56);

using Routine = HUX_STATUS (*)(BREV_ADAPTER_NODE*, BREV_TXRX_PARAMETERS*, HUX_LINK_SETTINGS*, UINT32*);

// One row of the table below: the routine to run, the fault to switch on first, and the status and
// log text it must give. A null line means only the status is judged.
struct SecurityCase {
    const char* name;
    Routine routine;
    HUX_OFFLOAD_CAPABILITIES offloads; // the preset's EnableOffloads
    bool OffloadFaults::*fault;        // nullptr: the cooperating stand-in
    HUX_STATUS status;
    const char* line;
};

// The SCTP rows share one CRC fault, so the log text shows which direction caught it. Texts are
// matched as substrings: the transmit row stops at 0x because the checksum that follows is not
// fixed here.
const SecurityCase kCases[] = {
    {"SctpReceive", _BrevGenericTestSctpRxCrcOffload, HUX_OFFLOAD_RX_SCTP_CHECKSUM, nullptr, 0, nullptr},
    {"SctpTransmit", _BrevGenericTestSctpTxCrcOffload, HUX_OFFLOAD_TX_SCTP_CHECKSUM, nullptr, 0, nullptr},
    {"IpSec", _BrevGenericTestIpSecOffload, 0, nullptr, 0, nullptr},
    {"SctpReceiveWrongCrc", _BrevGenericTestSctpRxCrcOffload, HUX_OFFLOAD_RX_SCTP_CHECKSUM,
     &OffloadFaults::sctp_wrong_crc, 0x486B701Au, "Testing SCTP RX CRC offload: Test Pass - 1."},
    {"SctpTransmitWrongCrc", _BrevGenericTestSctpTxCrcOffload, HUX_OFFLOAD_TX_SCTP_CHECKSUM,
     &OffloadFaults::sctp_wrong_crc, 0x486B701Au, "ExpectedChecksum = 0x"},
    {"IpSecFlagMissing", _BrevGenericTestIpSecOffload, 0, &OffloadFaults::ipsec_flag_missing, 0x486B701Au,
     "IpSec offload failure."},
    {"IpSecEarlierByteChanged", _BrevGenericTestIpSecOffload, 0, &OffloadFaults::ipsec_earlier_byte_changed,
     0x486B701Au, "IpSec offload failure."},
};

class SecurityTest : public OffloadTest, public ::testing::WithParamInterface<SecurityCase> {
  protected:
    // The wider mask has to be set after the base SetUp, which sets 0x800000 itself and also opens
    // the node.
    void SetUp() override {
        OffloadTest::SetUp();
        // The progress lines too: the SCTP receive test's pass line.
        (void)HuxEnableDebugPrint(0x900000);
    }
};

TEST_P(SecurityTest, JudgesTheStandIn) {
    const SecurityCase& c = GetParam();
    if (c.fault != nullptr)
        offload->faults.*c.fault = true;
    BREV_TXRX_PARAMETERS p = Block(1, BREV_PACKET_FORMAT_DEFAULT, c.offloads);
    // Widens the random sizes from Block's 64 to 512 bytes to 64 to 1008.
    p.MaxRandomPacketSize = 1008;
    EXPECT_EQ(c.routine(node, &p, nullptr, &stop), c.status);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line));
    }
    // Checked on passing and failing rows alike: a routine that returns early on a fault still has
    // to stop the port.
    EXPECT_TRUE(port->stopped);
}

// The row's name becomes part of the test's name, so gtest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Security, SecurityTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SctpTest : public OffloadTest {};

TEST_F(SctpTest, AFamilyWithoutTheCheckAnswersNotImplementedAtTheFirstFrame) {
    // Takes the check out of the function table only after the node is open, so the routines find
    // the null entry while they run.
    node->DiagFunctions.BrevFuncSctpOffloadCheck = nullptr;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestSctpRxCrcOffload(node, &p, nullptr, &stop), 0xC86A0003u);
    EXPECT_EQ(_BrevGenericTestSctpTxCrcOffload(node, &p, nullptr, &stop), 0xC86A0003u);
    // Two frames in all, one for each routine: the missing check is noticed once a frame has been
    // sent, and it ends the run there.
    EXPECT_EQ(port->counters.transmitted, 2u);
}

TEST_F(SctpTest, TheReceiveTestSendsAHundredGoodThenAHundredCorruptedFrames) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestSctpRxCrcOffload(node, &p, nullptr, &stop), 0u);
    // The count is the routine's own, 100 for each of its two halves; the block's PacketsToSend of
    // 1 does not limit it.
    EXPECT_EQ(port->counters.transmitted, 200u);
    // The routine writes its format into the caller's block, which came in as 0, and leaves it
    // there. A caller that reuses the block gets the changed format.
    EXPECT_EQ(p.PacketFormat, 0xFF0C0001u);
    EXPECT_EQ(port->offload_mode, 0u);
}

class IpSecTest : public OffloadTest {};

TEST_F(IpSecTest, EveryAssociationIsProgrammedAndTheModeRestored) {
    // A mode other than 0 is set first, so that a routine which merely cleared the mode at the end
    // would fail the comparison below.
    ASSERT_EQ(HuxSetOffloadMode(node->AdapterHandle, HUX_OFFLOAD_RX_IPV4_CHECKSUM), 0u);
    BREV_TXRX_PARAMETERS p = Block(1, 0, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    EXPECT_EQ(_BrevGenericTestIpSecOffload(node, &p, nullptr, &stop), 0u);
    EXPECT_EQ(port->counters.transmitted, 1500u);
    // Equal to the transmitted count, so no frame went by without being recognised as IPsec.
    EXPECT_EQ(offload->counters.ipsec_recognised, 1500u);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    EXPECT_EQ(p.EnableOffloads, HUX_OFFLOAD_RX_IPV4_CHECKSUM);
    // The table stays programmed: association i has SPI i + 1, its
    // address ends in i mod 128 + 1, protocol type i mod 3.
    const HUX_IPSEC_INFO& info = node->AdapterHandle->IpSecInfo;
    ASSERT_NE(info.SaInfo, nullptr);
    EXPECT_EQ(info.NoOfSaToInit, 128u);
    // The last entry, 127, has SPI 128, an address ending in 128 and type 127 % 3 = 1.
    for (UINT32 i = 0; i < 128; ++i) {
        EXPECT_EQ(info.SaInfo[i].SpiValue, i + 1);
        EXPECT_EQ(info.SaInfo[i].IpAddress[3], i + 1);
        EXPECT_EQ(info.SaInfo[i].ProtocolType, i % 3);
    }
}

TEST_F(IpSecTest, TwoHundredFiftySixAssociationsGetAddressesOneTo256) {
    offload->ipsec_associations = 256;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestIpSecOffload(node, &p, nullptr, &stop), 0u);
    const HUX_IPSEC_INFO& info = node->AdapterHandle->IpSecInfo;
    ASSERT_NE(info.SaInfo, nullptr);
    EXPECT_EQ(info.SaInfo[0].IpAddress[3], 1u);
    EXPECT_EQ(info.SaInfo[255].IpAddress[3], 256u);
}

// A change in the last 16 bytes passes for protocol types 1 and 2 only.
class TailChanger : public sim::feature::Feature {
  public:
    // XOR with a nonzero value changes the byte whatever it held. Frames of 16 bytes or fewer pass
    // through untouched.
    void on_receive(sim::feature::FeaturePort&, sim::feature::RxFrame& frame) override {
        if (frame.bytes.size() > 16)
            frame.bytes.back() ^= 0x5A;
    }
};

class TailChangedIpSecTest : public IpSecTest {
  protected:
    // The base call has to stay: it adds the offload feature, and SetUp asserts that the port has
    // one.
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        IpSecTest::AddFeatures(a);
        a.add_feature([] { return std::make_unique<TailChanger>(); });
    }
};

TEST_F(TailChangedIpSecTest, AChangedLastByteFailsTheFirstTypeZeroFrame) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    EXPECT_EQ(_BrevGenericTestIpSecOffload(node, &p, nullptr, &stop), 0x486B701Au);
    // Association 0 is of type 0: the very first frame fails.
    EXPECT_EQ(port->counters.transmitted, 1u);
}

TEST_F(TailChangedIpSecTest, OnlyTypesOneAndTwoTolerateTheLastSixteenBytes) {
    offload->ipsec_associations = 2;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    // With two associations of types 0 and 1, the type-1 frames pass
    // whatever their tail holds, the type-0 ones fail.
    EXPECT_EQ(_BrevGenericTestIpSecOffload(node, &p, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(port->counters.transmitted, 1u);
}

// ---- a table of random associations --------------------------------------------------------------------------

TEST_F(IpSecTest, TheRandomTableFillsTheEntriesAboveTheAdaptersCountAndProgramsThem) {
    // The vector zeroes its 128 entries and only 10 are asked for, so the zero SPI in entry 10
    // below shows that filling stopped at the count.
    std::vector<HUX_IPSEC_SA_INFO> table(128);
    HUX_IPSEC_INFO info{};
    info.SaInfo = table.data();
    info.NoOfSaToInit = 10;
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    EXPECT_EQ(BrevInitMultipleIpSecSa(&handle, &info), 0u);
    for (UINT32 j = 0; j < 10; ++j) {
        EXPECT_EQ(table[j].ProtocolType, j % 3);
        EXPECT_EQ(table[j].SequenceNumber, j);
        EXPECT_LE(table[j].IpAddress[3], 0x7Fu);
    }
    EXPECT_EQ(table[10].SpiValue, 0u);
    ASSERT_NE(handle->IpSecInfo.SaInfo, nullptr);
    EXPECT_EQ(handle->IpSecInfo.NoOfSaToInit, 10u);
    // The SPI is not known in advance, so the adapter's entry is compared with the caller's table
    // rather than with a constant.
    EXPECT_EQ(handle->IpSecInfo.SaInfo[3].SpiValue, table[3].SpiValue);
    // A null info and an info with a null table are both refused with 1.
    EXPECT_EQ(BrevInitMultipleIpSecSa(&handle, nullptr), 1u);
    info.SaInfo = nullptr;
    EXPECT_EQ(BrevInitMultipleIpSecSa(&handle, &info), 1u);
}

} // namespace

namespace {

class IpSecTsoTest : public feature_test::OffloadTest {};

TEST_F(IpSecTsoTest, SegmentsEveryFrameOfEveryAssociation) {
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    // 3000 bytes is more than the 1500-byte payload of a standard Ethernet frame, so the frame has
    // to be cut into segments.
    p.PacketSize = 3000;
    EXPECT_EQ(_BrevGenericTestIpSecWithTsoOffload(node, &p, nullptr, &stop), 0u);
    // Recognition is counted per segment, not per frame sent. The second check keeps the equality
    // from passing with both counters at 0.
    EXPECT_EQ(offload->counters.ipsec_recognised, offload->counters.segments);
    EXPECT_GT(offload->counters.segments, 1500u);
}

} // namespace

namespace {

// Unlike SecurityCase, a row here must name a fault, because the test applies the pointer without
// a null check.
struct TsoFault {
    const char* name;
    bool sim::feature::OffloadFaults::*fault;
    const char* line;
};

const TsoFault kTsoFaults[] = {
    {"NotSegmented", &sim::feature::OffloadFaults::not_segmented, nullptr},
    {"IpSecFlagMissing", &sim::feature::OffloadFaults::ipsec_flag_missing, "IpSec offload  along with TSo failure."},
};

class IpSecTsoFaultTest : public feature_test::OffloadTest, public ::testing::WithParamInterface<TsoFault> {};

TEST_P(IpSecTsoFaultTest, FailsValidation) {
    offload->faults.*GetParam().fault = true;
    BREV_TXRX_PARAMETERS p = Block(1, 0);
    p.PacketSize = 3000;
    EXPECT_EQ(_BrevGenericTestIpSecWithTsoOffload(node, &p, nullptr, &stop), 0x486B701Au);
    if (GetParam().line != nullptr) {
        EXPECT_TRUE(Logged(GetParam().line));
    }
    EXPECT_TRUE(port->stopped);
    // The failing path also has to put the caller's offloads back to the 0 that Block gave them.
    EXPECT_EQ(p.EnableOffloads, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, IpSecTsoFaultTest, ::testing::ValuesIn(kTsoFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
