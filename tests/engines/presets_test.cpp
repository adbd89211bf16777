// The tests offered without a parameter block: each call's block, taken by
// a capturing slot, compared field by field with its definition; the
// capability refusals; the calls that run their slot more than once; the
// offload mode the calls put back.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "tests/support/traffic_fixture.h"

namespace {

// Replaces the adapter's test slots with functions that record what they are given and return at
// once, then calls the library's tests and examines the recordings. Each call goes from the
// library through the node's function table into a capture, which copies the block and notes the
// link pointer, the value and the offload mode in force. The captures and the slots' answer are
// shared globals that SetUp resets; a test that counts or indexes the captures of one call clears
// the earlier ones first. Supported offloads are set straight on the adapter to steer which runs
// the library makes.
struct Capture {
    int slot;
    BREV_TXRX_PARAMETERS block;
    // Kept to compare the pointer alone: null, not null, or the caller's own. What it points to is
    // not looked at after the call.
    HUX_LINK_SETTINGS* link;
    // WithValue's argument or the mode given to Loopback; the other two captures store 0.
    UINT64 value;
    HUX_OFFLOAD_CAPABILITIES mode; // the adapter's offload mode while the slot ran
};
// In call order, which the multi-run tests rely on. A global, since the slots are plain functions
// with no argument that leads back to the fixture.
std::vector<Capture> g_captures;
// What the capture slots return; a test that sets a failure must put 0 back before it expects
// success again.
HUX_STATUS g_answer = 0;

// The template argument stamps each table entry with its own number, so a capture tells which slot
// the library picked. The offload mode is read here because the library may have put the old one
// back by the time the call returns.
template <int Slot> HUX_STATUS WithLink(BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* l, UINT32*) {
    g_captures.push_back({Slot, *p, l, 0, HuxGetOffloadMode(n->AdapterHandle)});
    return g_answer;
}
template <int Slot> HUX_STATUS WithValue(BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS* p, UINT32 v, UINT32*) {
    g_captures.push_back({Slot, *p, nullptr, v, HuxGetOffloadMode(n->AdapterHandle)});
    return g_answer;
}
HUX_STATUS Loopback(BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* l, UINT16, UINT8*, UINT32*,
                    UINT32 mode) {
    g_captures.push_back({16, *p, l, mode, HuxGetOffloadMode(n->AdapterHandle)});
    return g_answer;
}
HUX_STATUS MacLoopback(BREV_ADAPTER_NODE* n, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* l, UINT16, UINT8*, UINT32*) {
    g_captures.push_back({19, *p, l, 0, HuxGetOffloadMode(n->AdapterHandle)});
    return g_answer;
}

class PresetTest : public hux_test::TrafficTest {
  protected:
    // The offload bits are wide enough that the calls pass their capability checks unless a test
    // narrows them. The packet limit of 2000 shows up again as the upper size bound in blocks that
    // follow the adapter.
    std::vector<hux_test::TrafficFunctionConfig> Functions() override {
        hux_test::TrafficFunctionConfig config;
        config.offloads = 0x7FFFFFFFu;
        config.max_packet_size = 2000;
        return {config};
    }

    void SetUp() override {
        TrafficTest::SetUp();
        node = Open();
        ASSERT_NE(node, nullptr);
        // The table belongs to the node, so the captures can be put in only after Open has
        // returned one. A test that calls into another slot has to add its capture here.
        BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
        t.BrevFuncTestWakeUpFilters = WithLink<67>;
        t.BrevFuncTestNfsPacketIdentification = WithLink<56>;
        t.BrevFuncTestMultipleRxQueues = WithLink<54>;
        t.BrevFuncTestDceArbiters = WithLink<53>;
        t.BrevFuncTestVMDqSupportInHw = WithLink<52>;
        t.BrevFuncTestPortVlan = WithValue<51>;
        t.BrevFuncTestVlan = WithLink<50>;
        t.BrevFuncTestVxlanFiltering = WithLink<90>;
        t.BrevFuncTestNvgreFiltering = WithLink<88>;
        t.BrevFuncTestVxlanOffload = WithLink<91>;
        t.BrevFuncTestNvgreOffload = WithLink<89>;
        t.BrevFuncTestFlowDirectorOffload = WithLink<87>;
        t.BrevFuncTestFcoeTxRxFeatures = WithLink<85>;
        t.BrevFuncTestTimeSyncOffload = WithLink<66>;
        t.BrevFuncTestIpSecTsoOffload = WithLink<61>;
        t.BrevFuncTestBcnTx = WithLink<64>;
        t.BrevFuncTestIpSecOffload = WithLink<60>;
        t.BrevFuncTestMacSecOffload = WithLink<59>;
        t.BrevFuncTestTupleOffload = WithLink<83>;
        t.BrevFuncTestRscOffload = WithLink<71>;
        t.BrevFuncTestRss = WithLink<84>;
        t.BrevFuncTestSctpTxCrcOffload = WithLink<68>;
        t.BrevFuncTestSctpRxCrcOffload = WithLink<69>;
        t.BrevFuncTestRxChecksumOffload = WithLink<55>;
        t.BrevFuncTestTxChecksumOffload = WithLink<49>;
        t.BrevFuncTestBcnRx = WithValue<63>;
        t.BrevFuncTestLoopback = Loopback;
        t.BrevFuncTestMacLoopback = MacLoopback;
        g_captures.clear();
        g_answer = 0;
    }

    // Overwrites the supported bits in the adapter itself and leaves the current offload mode
    // alone. The bits last until the next call, so later steps in a test inherit them.
    void SetCapabilities(HUX_OFFLOAD_CAPABILITIES bits) { node->AdapterHandle->OffloadInfo.SupportedOffload = bits; }

    BREV_ADAPTER_NODE* node = nullptr;
};

// The common starting block: random sizes between min and max, full verification, each frame
// confirmed. Fields not set stay 0, so a case that needs a packet count, a format or offloads adds
// them on top.
BREV_TXRX_PARAMETERS Standard(UINT32 min, UINT32 max) {
    BREV_TXRX_PARAMETERS p{};
    p.ClearStatsCounts = TRUE;
    p.VerifyReceiveData = TRUE;
    p.GenerateRandomPacketData = TRUE;
    p.GenerateRandomPayloadData = TRUE;
    p.GenerateRandomPacketSize = TRUE;
    p.ConfirmEveryTransmit = TRUE;
    p.PacketSize = 1008;
    p.PacketVerifyPercentage = 100;
    p.MinRandomPacketSize = min;
    p.MaxRandomPacketSize = max;
    return p;
}

// Names the fields that differ, so a failure says which.
std::string Differences(const BREV_TXRX_PARAMETERS& a, const BREV_TXRX_PARAMETERS& b) {
    std::string out;
// Compares field by field, since a memcmp of the whole struct would also see padding bytes. The
// field's name is turned into text, so two differing fields might give "PacketSize PacketFormat "
// and equal blocks give an empty string.
#define FIELD(f)                                                                                                       \
    if (std::memcmp(&a.f, &b.f, sizeof(a.f)) != 0)                                                                     \
        out += #f " ";
    // The list is kept by hand: a field added to BREV_TXRX_PARAMETERS is compared only once it is
    // named here.
    FIELD(PacketCountLimit)
    FIELD(PacketsToSend)
    FIELD(PacketsToReceive)
    FIELD(CustomDataDescriptor)
    FIELD(CustomContextDescriptor)
    FIELD(UseCustomDescriptors)
    FIELD(PacketSize)
    FIELD(MinRandomPacketSize)
    FIELD(MaxRandomPacketSize)
    FIELD(HwStatErrorThreshold)
    FIELD(PacketPacingMicrosecondValue)
    FIELD(TxQueueNumber)
    FIELD(RxQueueNumber)
    FIELD(TxFifoCfg)
    FIELD(RxFifoCfg)
    FIELD(ExpectedSourceAddress)
    FIELD(NumberOfDestinationAddresses)
    FIELD(DiagTestMaxMissingPackets)
    FIELD(EnableOffloads)
    FIELD(PacketFormat)
    FIELD(PacketVerifyPercentage)
    FIELD(BytesPerTransmit)
    FIELD(Threads)
    FIELD(TestComplexity)
    FIELD(ClearStatsCounts)
    FIELD(StopOnDescWbError)
    FIELD(IgnoreLinkStatus)
    FIELD(UseBrevHardwareStats)
    FIELD(ContinueAfterVerifyError)
    FIELD(ConfirmEveryTransmit)
    FIELD(DontResetAdapter)
    FIELD(DontStartAdapter)
    FIELD(ContinueOnMissingPacket)
    FIELD(AcceptBroadcastPackets)
    FIELD(CalculatePacketDataCrc)
    FIELD(GenerateRandomPacketData)
    FIELD(GenerateRandomPayloadData)
    FIELD(GenerateRandomPacketSize)
    FIELD(GenerateRandomPayloadSize)
    FIELD(SmartEchoDisabled)
    FIELD(TxPacketPacingDisabled)
    FIELD(StopOnHwStatError)
    FIELD(VlanStrippingEnabled)
    FIELD(VlanFilteringEnabled)
    FIELD(AddFabricTag)
    FIELD(EnableCustomProtocolInfo)
    FIELD(VerifyHwGeneratedCrc)
    FIELD(VerifyPacketDataCrc)
    FIELD(VerifyReceiveData)
    FIELD(RestrictToExpectedSource)
    FIELD(EnableThreadedTxrx)
    FIELD(DropBadPackets)
    FIELD(LineLoopback)
    FIELD(DisableK1)
#undef FIELD
    return out;
}

struct PresetCase {
    const char* name;
    std::function<HUX_STATUS(BREV_ADAPTER_NODE*, UINT32*)> call;
    int slot;
    BREV_TXRX_PARAMETERS expected;
};

TEST_F(PresetTest, EachCallsBlockIsItsDefinition) {
    const UINT32 max = 2000;
    auto with = [](BREV_TXRX_PARAMETERS p, auto change) {
        change(p);
        return p;
    };
    BREV_TXRX_PARAMETERS wake{};
    wake.ClearStatsCounts = TRUE;
    wake.AcceptBroadcastPackets = TRUE;
    wake.PacketSize = 1008;
    // The size bound is 2000 - 4 = 1996, which leaves room for the four bytes of a VLAN tag. Both
    // VLAN cases expect this same block.
    BREV_TXRX_PARAMETERS vlan = with(Standard(64, max - 4), [](auto& p) {
        p.PacketFormat = 0xFF020001u;
        p.ContinueOnMissingPacket = TRUE;
        p.StopOnHwStatError = TRUE;
        p.StopOnDescWbError = TRUE;
        p.HwStatErrorThreshold = 1;
    });
    // Built from zero and not from Standard, because this block has a fixed size of 1800 and
    // leaves receive verification off.
    BREV_TXRX_PARAMETERS rsc{};
    rsc.PacketSize = 1800;
    rsc.ClearStatsCounts = TRUE;
    rsc.GenerateRandomPacketData = TRUE;
    rsc.GenerateRandomPayloadData = TRUE;
    rsc.ConfirmEveryTransmit = TRUE;
    rsc.DontResetAdapter = TRUE;
    rsc.ContinueOnMissingPacket = TRUE;
    rsc.StopOnHwStatError = TRUE;
    rsc.StopOnDescWbError = TRUE;
    rsc.HwStatErrorThreshold = 1;
    rsc.PacketFormat = 0xFF060001u;
    rsc.EnableOffloads = 0x20000u;
    auto broadcast = [](auto& p) { p.AcceptBroadcastPackets = TRUE; };
    // Bounds written as max follow the adapter's 2000; the fixed ones, such as 4096 for the NFS
    // and queue cases, are expected as they stand even though they exceed it.
    const std::vector<PresetCase> cases = {
        {"wake-up filters", BrevTestWakeUpFilters, 67, wake},
        {"NFS", [](auto n, auto s) { return BrevTestNfsPacketIdentification(n, nullptr, s); }, 56, Standard(512, 4096)},
        {"receive queues", [](auto n, auto s) { return BrevTestMultipleRxQueues(n, nullptr, s); }, 54,
         with(Standard(64, 4096), [](auto& p) { p.PacketFormat = 0xFF030001u; })},
        {"DCE", [](auto n, auto s) { return BrevTestDceArbiters(n, nullptr, s); }, 53,
         with(Standard(64, 4096), [](auto& p) { p.PacketFormat = 0xFF030001u; })},
        {"VMDq", [](auto n, auto s) { return BrevTestVMDqSupportInHw(n, nullptr, s); }, 52,
         with(Standard(64, 4096), [](auto& p) { p.PacketFormat = 0xFF190001u; })},
        {"port VLAN", [](auto n, auto s) { return BrevTestPortVlan(n, 7, s); }, 51, vlan},
        {"VLAN", [](auto n, auto s) { return BrevTestVlan(n, nullptr, s); }, 50, vlan},
        {"VXLAN filters", [](auto n, auto s) { return BrevTestVxlanFiltering(n, nullptr, s); }, 90,
         with(Standard(74, max), broadcast)},
        {"NVGRE filters", [](auto n, auto s) { return BrevTestNvgreFiltering(n, nullptr, s); }, 88,
         with(Standard(74, max), broadcast)},
        {"VXLAN offload", [](auto n, auto s) { return BrevTestVxlanOffload(n, nullptr, s); }, 91,
         with(Standard(64, max), [](auto& p) { p.PacketsToSend = 15000; })},
        {"NVGRE offload", [](auto n, auto s) { return BrevTestNvgreOffload(n, nullptr, s); }, 89,
         with(Standard(64, max), [](auto& p) { p.PacketsToSend = 15000; })},
        {"flow director", [](auto n, auto s) { return BrevTestFlowDirectorOffload(n, nullptr, s); }, 87,
         with(Standard(74, max),
              [](auto& p) {
                  p.AcceptBroadcastPackets = TRUE;
                  p.EnableOffloads = 0x2000000u;
              })},
        {"FCoE", [](auto n, auto s) { return BrevTestFcoeTxRxFeatures(n, nullptr, s); }, 85,
         with(Standard(64, 1008),
              [](auto& p) {
                  p.AcceptBroadcastPackets = TRUE;
                  p.EnableOffloads = 0x800000u;
              })},
        {"time sync", [](auto n, auto s) { return BrevTestTimeSyncOffload(n, nullptr, s); }, 66,
         with(Standard(64, 1400), [](auto& p) { p.EnableOffloads = 0x10000u; })},
        {"IPsec with TSO", [](auto n, auto s) { return BrevTestIpSecTsoOffload(n, nullptr, s); }, 61,
         Standard(91, 1842)},
        {"BCN transmit", [](auto n, auto s) { return BrevTestBcnTx(n, nullptr, s); }, 64,
         with(Standard(64, 1842), [](auto& p) { p.EnableOffloads = 0x80000u; })},
        {"IPsec", [](auto n, auto s) { return BrevTestIpSecOffload(n, nullptr, s); }, 60, Standard(91, 1842)},
        {"MACsec", [](auto n, auto s) { return BrevTestMacSecOffload(n, nullptr, s); }, 59,
         with(Standard(64, 1842), [](auto& p) { p.PacketFormat = 0xFF060001u; })},
        {"5-tuple", [](auto n, auto s) { return BrevTestTupleOffload(n, nullptr, s); }, 83,
         with(Standard(74, max), [](auto& p) { p.EnableOffloads = 0x4000000u; })},
        {"5-tuple by its other name", [](auto n, auto s) { return BrevTest5TupleOffload(n, nullptr, s); }, 83,
         with(Standard(74, max), [](auto& p) { p.EnableOffloads = 0x4000000u; })},
        {"RSC", [](auto n, auto s) { return BrevTestRscOffload(n, nullptr, s); }, 71, rsc},
    };
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single capture asserted below belongs to this call.
        g_captures.clear();
        UINT32 stop = 0;
        EXPECT_EQ(c.call(node, &stop), 0u);
        ASSERT_EQ(g_captures.size(), 1u);
        EXPECT_EQ(g_captures[0].slot, c.slot);
        EXPECT_EQ(Differences(g_captures[0].block, c.expected), "");
    }
    // The port VLAN test hands its value on in place of the link settings;
    // the wake-up test gives no link settings.
    g_captures.clear();
    (void)BrevTestPortVlan(node, 7, nullptr);
    EXPECT_EQ(g_captures[0].value, 7u);
    g_captures.clear();
    UINT32 stop = 0;
    (void)BrevTestWakeUpFilters(node, &stop);
    EXPECT_EQ(g_captures[0].link, nullptr);
    // Port VLAN reached its slot above with a null stop word; the wake-up call needs a real one.
    EXPECT_EQ(BrevTestWakeUpFilters(node, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(PresetTest, TheTupleAndRscTestsTakeTheDefaultLinkInThePreferredLoopback) {
    // Null link settings are replaced before the slot is called, so it gets a pointer from both
    // calls. Settings from the caller go through as the same pointer, not as a copy.
    for (auto call : {BrevTestTupleOffload, BrevTestRscOffload}) {
        g_captures.clear();
        ASSERT_EQ(call(node, nullptr, nullptr), 0u);
        ASSERT_EQ(g_captures.size(), 1u);
        ASSERT_NE(g_captures[0].link, nullptr);
    }
    HUX_LINK_SETTINGS given{};
    g_captures.clear();
    ASSERT_EQ(BrevTestTupleOffload(node, &given, nullptr), 0u);
    EXPECT_EQ(g_captures[0].link, &given);
}

TEST_F(PresetTest, MissingCapabilitiesAreRefusedBeforeTheAdapterIsTouched) {
    SetCapabilities(0);
    hux_test::TrafficPort& port = traffic->port(0);
    // Opening the adapter may already have reset the port, so the later count is compared with
    // this one and not with 0.
    const uint64_t resets = port.resets;
    const HUX_STATUS not_supported = 0xC86B8014u;
    EXPECT_EQ(BrevTestFlowDirectorOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestFcoeTxRxFeatures(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestTimeSyncOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestIpSecOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestMacSecOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestBcnTx(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestTupleOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestRscOffload(node, nullptr, nullptr), not_supported);
    EXPECT_EQ(BrevTestRss(node, nullptr, nullptr), not_supported);
    // Only part of IPsec with TSO is not enough.
    SetCapabilities(0x8000);
    EXPECT_EQ(BrevTestIpSecTsoOffload(node, nullptr, nullptr), not_supported);
    // Either 5-tuple bit is.
    SetCapabilities(0x40000);
    EXPECT_EQ(BrevTestTupleOffload(node, nullptr, nullptr), 0u);
    // The SCTP tests answer "Not Implemented" for a missing capability and
    // for a missing stop word.
    SetCapabilities(0);
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestSctpTxCrcOffload(node, nullptr, &stop), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(BrevTestSctpRxCrcOffload(node, nullptr, &stop), HUX_NOT_IMPLEMENTED);
    // With the capabilities back, the refusals that follow can come only from the null stop word
    // and the null node.
    SetCapabilities(0x7FFFFFFF);
    EXPECT_EQ(BrevTestSctpTxCrcOffload(node, nullptr, nullptr), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(BrevTestSctpTxCrcOffload(nullptr, nullptr, &stop), HUX_NOT_IMPLEMENTED);
    // Nothing was reset; only the allowed 5-tuple run reached its slot.
    EXPECT_EQ(port.resets, resets);
    EXPECT_EQ(g_captures.size(), 1u);
}

// The block fields by which the sequences are compared; packets is 0 where a block sets no count.
struct RunSeen {
    HUX_OFFLOAD_CAPABILITIES offloads;
    UINT32 format;
    UINT64 packets;
};
// Keeps the order of the calls, so comparing the result with a list checks the sequence as well as
// the runs.
std::vector<RunSeen> Runs(int slot) {
    std::vector<RunSeen> runs;
    for (const Capture& c : g_captures)
        if (c.slot == slot)
            runs.push_back({c.block.EnableOffloads, c.block.PacketFormat, c.block.PacketsToSend});
    return runs;
}
bool operator==(const RunSeen& a, const RunSeen& b) {
    return a.offloads == b.offloads && a.format == b.format && a.packets == b.packets;
}

TEST_F(PresetTest, TheMultiRunSequences) {
    // RSS: the plain run, then one per tag kind the adapter has.
    SetCapabilities(0x1000000u | 0x40000000u);
    EXPECT_EQ(BrevTestRss(node, nullptr, nullptr), 0u);
    // Each tag bit is added to the plain run's bit: 0x1000000 | 0x40000000 = 0x41000000.
    EXPECT_EQ(Runs(84), (std::vector<RunSeen>{{0x1000000u, 0, 0}, {0x41000000u, 0, 0}}));
    g_captures.clear();
    // The RSS bit and three tag bits, so one plain run and three tagged ones make 4.
    SetCapabilities(0x71000000u);
    EXPECT_EQ(BrevTestRss(node, nullptr, nullptr), 0u);
    EXPECT_EQ(Runs(84).size(), 4u);
    // The first failing run ends the sequence.
    g_captures.clear();
    // The four-run capabilities are still set, so a single capture shows that the failure stopped
    // the sequence. The slot's own status is handed back unchanged.
    g_answer = 0x486B701Au;
    EXPECT_EQ(BrevTestRss(node, nullptr, nullptr), 0x486B701Au);
    EXPECT_EQ(Runs(84).size(), 1u);
    g_answer = 0;

    // Receive checksums: four runs of 3,500 frames only with all three tag
    // kinds, else one of 15,000.
    g_captures.clear();
    // Two of the three tag bits: no tagged run is made, not even for the two that are there.
    SetCapabilities(0x30000000u);
    EXPECT_EQ(BrevTestRxChecksumOffload(node, nullptr, nullptr), 0u);
    EXPECT_EQ(Runs(55), (std::vector<RunSeen>{{0x10u, 0xFF1F0001u, 15000}}));
    g_captures.clear();
    SetCapabilities(0x70000000u);
    EXPECT_EQ(BrevTestRxChecksumOffload(node, nullptr, nullptr), 0u);
    // The tag bits replace 0x10 here, where the RSS runs add them to the plain bit. Neither
    // checksum call needs its own bit among the capabilities: only the tag bits are set at this
    // point.
    EXPECT_EQ(Runs(55), (std::vector<RunSeen>{{0x10u, 0xFF1F0001u, 3500},
                                              {0x10000000u, 0xFF2D0001u, 3500},
                                              {0x20000000u, 0xFF2E0001u, 3500},
                                              {0x40000000u, 0xFF2F0001u, 3500}}));
    g_captures.clear();
    EXPECT_EQ(BrevTestTxChecksumOffload(node, nullptr, nullptr), 0u);
    EXPECT_EQ(Runs(49), (std::vector<RunSeen>{
                            {0x1u, 0, 3500}, {0x10000000u, 0, 3500}, {0x20000000u, 0, 3500}, {0x40000000u, 0, 3500}}));

    // SCTP: three runs with the L2 tag and SIA kinds, else one.
    g_captures.clear();
    // The two SCTP bits, 0x200000 and 0x400000, plus the tag bits 0x10000000 and 0x40000000. A
    // tagged run carries one of each, for instance 0x10000000 | 0x200000 = 0x10200000.
    SetCapabilities(0x50600000u);
    UINT32 stop = 0;
    EXPECT_EQ(BrevTestSctpTxCrcOffload(node, nullptr, &stop), 0u);
    EXPECT_EQ(BrevTestSctpRxCrcOffload(node, nullptr, &stop), 0u);
    EXPECT_EQ(Runs(68), (std::vector<RunSeen>{{0x200000u, 0, 0}, {0x10200000u, 0, 0}, {0x40200000u, 0, 0}}));
    EXPECT_EQ(Runs(69), (std::vector<RunSeen>{{0x400000u, 0, 0}, {0x10400000u, 0, 0}, {0x40400000u, 0, 0}}));
    g_captures.clear();
    // Without 0x40000000 the tagged runs are dropped together, including the one for 0x10000000,
    // which is still set.
    SetCapabilities(0x10600000u);
    EXPECT_EQ(BrevTestSctpTxCrcOffload(node, nullptr, &stop), 0u);
    EXPECT_EQ(Runs(68).size(), 1u);

    // BCN receive: selector 1 runs index 4 once, selector 2 indexes 0 to 7.
    g_captures.clear();
    EXPECT_EQ(BrevTestBcnRx(node, nullptr, 1, &stop), 0u);
    ASSERT_EQ(g_captures.size(), 1u);
    EXPECT_EQ(g_captures[0].value, 4u);
    g_captures.clear();
    EXPECT_EQ(BrevTestBcnRx(node, nullptr, 2, &stop), 0u);
    ASSERT_EQ(g_captures.size(), 8u);
    for (UINT32 i = 0; i < 8; ++i)
        EXPECT_EQ(g_captures[i].value, i);
    // Not built from Standard: one frame of fixed size 60 is sent and one is to be received, with
    // no verification and no random data. Only the first of the eight runs is compared in full.
    BREV_TXRX_PARAMETERS bcn{};
    bcn.ClearStatsCounts = TRUE;
    bcn.ConfirmEveryTransmit = TRUE;
    bcn.PacketSize = 60;
    bcn.PacketFormat = 0xFF020000u;
    bcn.PacketCountLimit = 100;
    bcn.PacketsToSend = 1;
    bcn.PacketsToReceive = 1;
    EXPECT_EQ(Differences(g_captures[0].block, bcn), "");
    // Each run moved the link into the preferred loopback and back.
    EXPECT_EQ(traffic->port(0).loopback, HUX_LOOPBACK_MODE_NONE);
}

TEST_F(PresetTest, TheOffloadModeIsPutBack) {
    SetCapabilities(0x7FFFFFFFu);
    // 0x10 is the marker the later checks look for. With all the tag bits supported, the transmit
    // checksum call goes through four runs before the marker has to be back.
    ASSERT_EQ(HuxSetOffloadMode(node->AdapterHandle, 0x10u), 0u);
    EXPECT_EQ(BrevTestTxChecksumOffload(node, nullptr, nullptr), 0u);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), 0x10u);
    EXPECT_EQ(BrevTestVxlanOffload(node, nullptr, nullptr), 0u);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), 0x10u);
    // Also when the slot is empty.
    node->DiagFunctions.BrevFuncTestTxChecksumOffload = nullptr;
    node->DiagFunctions.BrevFuncTestNvgreOffload = nullptr;
    // The return for an empty slot must not skip the restore: the mode has to read 0x10 after both
    // calls.
    EXPECT_EQ(BrevTestTxChecksumOffload(node, nullptr, nullptr), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(BrevTestNvgreOffload(node, nullptr, nullptr), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), 0x10u);
    // The TSO test runs its loopback with segmentation on, then restores.
    UINT32 stop = 0;
    g_captures.clear();
    EXPECT_EQ(BrevPreconfiguredTsoTest(node, &stop), 0u);
    ASSERT_EQ(g_captures.size(), 1u);
    // The mode seen inside the slot differs from the 0x10 found after the call, so segmentation is
    // on just for the run.
    EXPECT_EQ(g_captures[0].mode, HUX_OFFLOAD_TSO);
    EXPECT_EQ(g_captures[0].block.EnableOffloads, HUX_OFFLOAD_TSO);
    EXPECT_EQ(g_captures[0].block.PacketVerifyPercentage, 0u);
    EXPECT_EQ(g_captures[0].block.DontResetAdapter, TRUE);
    EXPECT_EQ(g_captures[0].block.MaxRandomPacketSize, 2000u);
    EXPECT_EQ(HuxGetOffloadMode(node->AdapterHandle), 0x10u);
}

TEST_F(PresetTest, PreconfiguredLoopbacksTakeTheGenericCallWithTheLoopbackPreset) {
    // A stop word that is already set is refused like a null one, and neither attempt reaches the
    // slot, which the empty captures confirm.
    UINT32 stop = 1;
    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, &stop), HUX_INVALID_PARAMETER);
    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_TRUE(g_captures.empty());
    stop = 0;
    EXPECT_EQ(BrevPreconfiguredMacLoopbackTest(node, &stop), 0u);
    ASSERT_EQ(g_captures.size(), 1u);
    EXPECT_EQ(g_captures[0].slot, 19);
    BREV_TXRX_PARAMETERS expected{};
    // The expected block comes from the library's own preset function, so the comparison shows
    // that the call passes it on unaltered; the 50,000 frames are the one number pinned here by
    // value.
    _BrevSetStandardLoopbackPreset(&expected);
    EXPECT_EQ(expected.PacketsToSend, 50000u);
    EXPECT_EQ(Differences(g_captures[0].block, expected), "");
    EXPECT_EQ(g_captures[0].link, nullptr);
}

} // namespace
