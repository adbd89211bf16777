// The queue-pair family on its board: the slot fill by init flags, the
// supported list by PHY kind, set-up and statistics, the EEPROM test's
// checksum and section signatures, the loopback engine's rounds, the PHY
// and external loopbacks and the same-packet engine.
#include "family_minor_fixture.h"

#include <algorithm>
#include <map>
#include <string>

#include "module4/diag/mellis_d.h"
#include "tests/support/driver_log.h"

namespace family_minor_test {
namespace mellis_family_test {
namespace {

using sim::QueuePairNvmLayout;

// The fill without its one conditional slot (17).
const std::map<unsigned, const void*>& Slots() {
    static const std::map<unsigned, const void*> slots = {
        {32, Fn(_BrevGenericTestSender)},
        {26, Fn(_BrevGenericTestTransmit)},
        {27, Fn(_BrevGenericTestBlastTransmit)},
        {28, Fn(_BrevGenericTestReceive)},
        {29, Fn(_BrevGenericPerformBerTransmit)},
        {30, Fn(_BrevGenericPerformBerReceive)},
        {31, Fn(_BrevGenericTestTransmitAndReceive)},
        {34, Fn(_BrevMellisTestEeprom)},
        {75, Fn(_BrevCalculateCurrentWireSpeed)},
        {38, Fn(_BrevGenericTestTransmitAndReceiveIncPayload)},
        {37, Fn(_BrevGenericTestTransmitAndReceiveLockStep)},
        {33, Fn(_BrevGenericTestResponder)},
        {78, Fn(_BrevMellisGetSupportedTests)},
        {46, Fn(_BrevMellisPreconfiguredLoopbackTest)},
        {79, Fn(_BrevMellisExternalLoopbackTest)},
        {0, Fn(_BrevMellisLoopback)},
        {1, Fn(_BrevMellisTransmitAndReceiveSamePacket)},
        {2, Fn(_BrevGenericTransmitSamePacket)},
        {11, Fn(_BrevMellisAdapterSpecificInit)},
        {6, Fn(_BrevMellisAllocateHwStats)},
        {5, Fn(_BrevMellisUpdateTxStats)},
        {77, Fn(_BrevMellisGetTotalBytesReceived)},
        {76, Fn(_BrevMellisGetTotalBytesTransmitted)},
    };
    return slots;
}

void ExpectSlots(BREV_ADAPTER_NODE* node, bool phy_loopback) {
    std::map<unsigned, const void*> expected = Slots();
    if (phy_loopback)
        expected.emplace(17, Fn(_BrevMellisTestPhyLoopback));
    for (unsigned slot = 0; slot < BREV_DIAG_FUNCTION_COUNT; ++slot) {
        const auto found = expected.find(slot);
        EXPECT_EQ(Slot(node, slot), found == expected.end() ? nullptr : found->second)
            << "slot " << slot << " " << Global_BrevDiagSlotNames[slot];
    }
}

// The family sends to the broadcast address.
BREV_TXRX_PARAMETERS Broadcast(UINT64 frames, UINT32 size = 256) {
    BREV_TXRX_PARAMETERS p = Block(frames, size);
    p.AcceptBroadcastPackets = TRUE;
    return p;
}

// A block for the same-packet engine: one fixed frame of an incrementing
// pattern (the engine writes its own frame format into the block).
BREV_TXRX_PARAMETERS Bulk(UINT64 frames) {
    BREV_TXRX_PARAMETERS p = Broadcast(frames, 128);
    p.PacketFormat = 0xFF020000u;
    return p;
}

bool Logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(MellisFamilyTest, ToolFlagsGetTwentyThreeSlots) {
    BREV_ADAPTER_NODE* node = OpenNode(4, kToolFlags);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Slots().size(), 23u);
    ExpectSlots(node, false);
    const HUX_LOOPBACK_MODE before = node->PreferredLoopbackMode;
    EXPECT_EQ(_BrevMellisAdapterSpecificInit(node, kToolFlags), 0u);
    EXPECT_EQ(node->PreferredLoopbackMode, before);
    EXPECT_EQ(_BrevMellisAllocateHwStats(nullptr), 1u);
    EXPECT_NE(node->HardwareStats, nullptr);

    // The byte counters and transmit count read the module's counters.
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(node->AdapterHandle);
    mellis->HwStats.gotc = 640;
    mellis->HwStats.gorc = 320;
    UINT64 bytes = 0;
    EXPECT_EQ(_BrevMellisGetTotalBytesTransmitted(node, &bytes), 0u);
    EXPECT_EQ(bytes, 640u);
    EXPECT_EQ(_BrevMellisGetTotalBytesReceived(node, &bytes), 0u);
    EXPECT_EQ(bytes, 320u);
    EXPECT_EQ(_BrevMellisUpdateTxStats(node, nullptr), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, mellis->HwStats.tpt);
}

TEST_F(MellisFamilyTest, PhyWithItsOwnLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode(4);
    ASSERT_NE(node, nullptr);
    ExpectSlots(node, true);
    EXPECT_EQ(SupportedTests(node).tests, (std::vector<UINT32>{6, 17, 1, 12}));
    TestList two = SupportedTests(node, 2);
    EXPECT_EQ(two.status, 0u);
    EXPECT_EQ(two.count, 4u);
    EXPECT_EQ(two.tests, (std::vector<UINT32>{6, 17}));
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_PHY);

    // PHY loopback passes; the engine's statistics land in the node's block.
    EXPECT_EQ(BrevTestPhyLoopback(node, Broadcast(50), nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 50u);

    // Every frame dropped: each of the five tries misses its first frame.
    board->faults().receive_ring_full = true;
    BREV_TXRX_PARAMETERS lost = Broadcast(50);
    const uint64_t before = board->counters().frames_sent;
    EXPECT_EQ(_BrevMellisTestPhyLoopback(node, &lost, nullptr, 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(board->counters().frames_sent - before, 5u);
    board->faults().receive_ring_full = false;

    // MAC loopback has no slot of this family: the preconfigured MAC
    // variant gets the framework's answer for an empty slot.
    EXPECT_EQ(_BrevMellisPreconfiguredLoopbackTest(node, 0, &stop), 0xC86A0003u);
}

TEST_F(MellisFamilyTest, Cx4PortListsTheExternalLoopback) {
    BREV_ADAPTER_NODE* node = OpenNode(1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(SupportedTests(node).tests, (std::vector<UINT32>{8, 1, 12}));
    EXPECT_EQ(node->PreferredLoopbackMode, HUX_LOOPBACK_MODE_EXTERNAL);
}

TEST_F(MellisFamilyTest, LoopbackRoundsByFrameCount) {
    struct Row {
        UINT64 frames;
        UINT32 rounds;
    };
    const Row rows[] = {{100000, 20}, {10000, 3}, {19999, 3}, {20000, 4}, {0x1000186A0ull, 20}};
    for (const Row& row : rows)
        EXPECT_EQ(_BrevMellisLoopbackRoundLimit(row.frames), row.rounds) << row.frames;
}

// The EEPROM test on an NVM changed by `change`: its status and whether it
// went on to the section signatures.
class MellisEepromTest : public MellisFamilyTest {
  protected:
    void Run(const std::function<void(std::vector<uint16_t>&)>& change, HUX_STATUS status, bool signatures_checked) {
        BREV_ADAPTER_NODE* node = OpenNode(4, kToolFlags, change);
        ASSERT_NE(node, nullptr);
        HuxEnableDebugPrint(0x900000);
        EXPECT_EQ(BrevTestEeprom(node), status);
        HuxEnableDebugPrint(0);
        const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
        EXPECT_EQ(Logged(lines, "Validating EEPROM signature"), signatures_checked);
        EXPECT_EQ(Logged(lines, "EEPROM Signature check failed"), status != 0 && signatures_checked);
    }
};

TEST_F(MellisEepromTest, GoodImagePasses) {
    ASSERT_EQ(sim::BuildQueuePairNvm()[QueuePairNvmLayout::kFn + 2], 0x464Eu);
    Run({}, 0, true);
}

TEST_F(MellisEepromTest, BadChecksumFailsBeforeAnySignature) {
    Run([](std::vector<uint16_t>& nvm) { nvm[QueuePairNvmLayout::kChecksum] ^= 1; }, 0xC86B8006u, false);
}

TEST_F(MellisEepromTest, DamagedFunctionSignatureFailsAtSectionFive) {
    Run([](std::vector<uint16_t>& nvm) { nvm[QueuePairNvmLayout::kFn + 2] ^= 0x0100; }, 0xC86B8006u, true);
}

TEST_F(MellisFamilyTest, ExternalLoopbackAtTenGigabits) {
    BREV_ADAPTER_NODE* node = OpenNode(1);
    ASSERT_NE(node, nullptr);
    CHAR text[1024] = "old";
    BREV_TXRX_PARAMETERS none = Block(0);
    EXPECT_EQ(_BrevMellisExternalLoopbackTest(node, nullptr, nullptr, &stop), 1u);
    EXPECT_EQ(BrevTestExternalLoopback(node, &none, reinterpret_cast<UINT8*>(text), &stop), 1u);
    EXPECT_STREQ(text, "old");

    BREV_TXRX_PARAMETERS twenty = Broadcast(20);
    EXPECT_EQ(BrevTestExternalLoopback(node, &twenty, reinterpret_cast<UINT8*>(text), &stop), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 20u);

    UINT32 stopped = 1;
    EXPECT_EQ(_BrevMellisExternalLoopbackTest(node, &twenty, reinterpret_cast<UINT8*>(text), &stopped), 0x486B6004u);
    EXPECT_STREQ(text, "External Loopback Test cancelled by user during 10000Mbps test.\n");
}

// A count the run at one speed cannot take (its low half is 20) is refused
// as no count is: cut, the run would send 20 frames and pass.
TEST_F(MellisFamilyTest, ExternalLoopbackCountPastThirtyTwoBitsIsRefused) {
    BREV_ADAPTER_NODE* node = OpenNode(1);
    ASSERT_NE(node, nullptr);
    CHAR text[1024] = "old";
    BREV_TXRX_PARAMETERS huge = Broadcast(20);
    huge.PacketsToSend = 0x100000000ull + 20;
    huge.PacketsToReceive = huge.PacketsToSend;
    EXPECT_EQ(_BrevMellisExternalLoopbackTest(node, &huge, reinterpret_cast<UINT8*>(text), &stop), 1u);
    EXPECT_STREQ(text, "old");
    EXPECT_EQ(node->DiagsStats.PacketsSent, 0u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 0u);
}

// Stops the run after a few callbacks.
struct StopAfter {
    UINT32* stop;
    unsigned calls;
};
void CountDown(void* context) {
    auto* after = static_cast<StopAfter*>(context);
    if (after->calls == 0 || --after->calls == 0)
        *after->stop = 1;
}

HUX_STATUS FailingTransmit(HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32*) { return 0xC86A2019u; }
HUX_STATUS RefusedLoad(HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32* count) {
    *count = 0;
    return 0xC86A2014u;
}
// A ring that never drains: each call finds it full a while later.
HUX_STATUS FullRing(HUX_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32, UINT32* count) {
    HuxDelayMicroseconds(100);
    *count = 0;
    return 0xC86A2014u;
}

// Takes what an earlier run left in the receive ring: each run builds its
// frame of random payload afresh, so an earlier run's frames would not
// compare.
void Drain(HUX_ADAPTER_HANDLE handle) {
    std::vector<UINT8> frame(BREV_ENGINE_BUFFER_BYTES);
    for (int quiet = 0; quiet < 3;) {
        HuxDelayMilliseconds(10);
        UINT32 pending = 0;
        if (HuxGetReceiveResourceCount(handle, &pending) != 0 || pending == 0) {
            ++quiet;
            continue;
        }
        quiet = 0;
        for (UINT32 i = 0; i < pending; ++i) {
            UINT32 length = BREV_ENGINE_BUFFER_BYTES;
            (void)HuxReceiveDataOnQueue(handle, 0, frame.data(), &length, nullptr);
        }
    }
}

TEST_F(MellisFamilyTest, SamePacketEngine) {
    BREV_ADAPTER_NODE* node = OpenNode(4);
    ASSERT_NE(node, nullptr);
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    HUX_LINK_SETTINGS settings = handle->LinkSettings;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    (void)HuxResetLink(handle, &settings, nullptr);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);

    // Bulk with verification: every frame comes back whole.
    BREV_TXRX_PARAMETERS bulk = Bulk(300);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTransmitAndReceive(node, &bulk, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 300u);
    EXPECT_GT(node->DiagsStats.PacketsReceived, 0u);
    EXPECT_EQ(node->DiagsStats.ValidationFailures, 0u);

    // Without verification the frames are counted, not compared.
    EXPECT_EQ(bulk.PacketFormat, 0xFF060001u);
    BREV_TXRX_PARAMETERS counted = Bulk(300);
    counted.VerifyReceiveData = FALSE;
    EXPECT_EQ(node->DiagFunctions.BrevFuncTransmitAndReceive(node, &counted, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 300u);
    EXPECT_GT(node->DiagsStats.PacketsReceived, 0u);

    // Endless until the operator stops it.
    Drain(handle);
    // (Counted without comparing: the copies an earlier run loaded into
    // the ring and did not send go out first, and each run's frame has a
    // payload of its own.)
    BREV_TXRX_PARAMETERS endless = Bulk(0);
    endless.PacketsToSend = 0xFFFFFFFFu;
    endless.VerifyReceiveData = FALSE;
    UINT32 stopped = 0;
    StopAfter after{&stopped, 3};
    ASSERT_EQ(BrevRegisterTxRxCallback(node, CountDown, 1, &after), 0u);
    EXPECT_EQ(node->DiagFunctions.BrevFuncTransmitAndReceive(node, &endless, nullptr, 0, nullptr, &stopped), 0u);
    EXPECT_EQ(stopped, 1u);
    EXPECT_GT(node->DiagsStats.PacketsSent, 0u);
    (void)BrevUnregisterTxRxCallback(node);

    // A transmit that fails ends the run as a failed sender, with nothing
    // counted; a ring that stays full counts nothing and ends it too.
    for (HUX_TRANSMIT_PACKETS transmit : {FailingTransmit, FullRing}) {
        const HUX_TRANSMIT_PACKETS saved = handle->NdiFunctions.HuxFuncTransmitPackets;
        handle->NdiFunctions.HuxFuncTransmitPackets = transmit;
        Drain(handle);
        BREV_TXRX_PARAMETERS hardware = Bulk(300);
        EXPECT_EQ(node->DiagFunctions.BrevFuncTransmitAndReceive(node, &hardware, nullptr, 0, nullptr, &stop),
                  0xC86B8008u);
        EXPECT_EQ(node->DiagsStats.PacketsSent, 0u);
        handle->NdiFunctions.HuxFuncTransmitPackets = saved;
    }

    // A frame the ring refuses to load is not sent: the copies an earlier
    // run left in the ring are not this run's frame, counted or compared.
    {
        const HUX_LOAD_PACKETS saved = handle->NdiFunctions.HuxFuncLoadPackets;
        handle->NdiFunctions.HuxFuncLoadPackets = RefusedLoad;
        Drain(handle);
        for (BOOLEAN verify : {FALSE, TRUE}) {
            BREV_TXRX_PARAMETERS refused = Bulk(300);
            refused.VerifyReceiveData = verify;
            EXPECT_EQ(node->DiagFunctions.BrevFuncTransmitAndReceive(node, &refused, nullptr, 0, nullptr, &stop),
                      0xC86B8008u)
                << "verify " << static_cast<int>(verify);
            EXPECT_EQ(node->DiagsStats.PacketsSent, 0u);
            EXPECT_EQ(node->DiagsStats.PacketsReceived, 0u);
        }
        handle->NdiFunctions.HuxFuncLoadPackets = saved;
    }

    // Random sizes go to the generic engine.
    BREV_TXRX_PARAMETERS random = Bulk(20);
    random.GenerateRandomPacketSize = TRUE;
    random.MinRandomPacketSize = 64;
    random.MaxRandomPacketSize = 512;
    random.PacketsToSend = 20;
    HuxEnableDebugPrint(0x18);
    (void)node->DiagFunctions.BrevFuncTransmitAndReceive(node, &random, nullptr, 0, nullptr, &stop);
    HuxEnableDebugPrint(0);
    EXPECT_TRUE(
        Logged(hux_test::DriverLogMessages(host), "Entering _BrevMellisTransmitAndReceive instead of bulk transmit"));
}

} // namespace
} // namespace mellis_family_test
} // namespace family_minor_test
