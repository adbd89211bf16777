// The traffic engines on the Quarrin board model: its functions opened for
// transmit and receive, in MAC loopback, through a cable to a loopback plug
// with faults, cabled to each other, and cabled to the far ends of the
// sender/responder protocol.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "machines/machine_gigabit.h"
#include "models/wire/far_end.h"
#include "models/wire/wire_cable.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/library_location.h"

// Its own namespace: the program's sources are compiled in batches.
namespace quarrin_traffic_test {
namespace {

constexpr UINT32 kTxRx = 0x80000000u;
const sim::MacAddress kFarMac = {0x02, 0xFA, 0x00, 0x00, 0x00, 0x09};

// The fixture puts one two-function board on the simulated machine and lists both functions, but
// opens neither: each test opens what it needs. Tests that call an engine directly take a started
// node from Ready(), while the dual, peer, sender and responder tests get one that OpenFunction()
// has merely opened. Frames then travel by one of three paths: MAC loopback through SetLoopback(),
// the fixture's own cable through CableTo(), or a CabledPair joining the two functions.
class QuarrinTrafficTest : public hux_test::SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        nlohmann::json entry = {{"kind", "quarrin"}, {"name", "board"}, {"bus", 2}, {"functions", 2}};
        board = static_cast<sim::GigabitServerBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
        // The board is added before this call, so it is already on the bus when the driver starts
        // and the adapter list is generated.
        StartWithDriver();
        ASSERT_EQ(BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list), 0u);
        ASSERT_EQ(BrevGetNumberOfAdaptersInList(list), 2u);
    }

    void TearDown() override {
        // The order matters. Both cable holders are built on the board's wires, so they go while
        // the board still exists. The list is freed next, and the machine goes last, because
        // MachineBus() hands the base class a reference into it.
        far.reset();
        pair.reset();
        (void)BrevFreeAdapterList(&list);
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    BREV_ADAPTER_NODE* OpenFunction(UINT32 function) {
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, function);
        EXPECT_NE(node, nullptr);
        hux_test::SignNodeLocation(node);
        if (node != nullptr) {
            // A failed open is recorded as a test failure, but the node is still returned; a
            // caller's null check therefore covers only a missing list entry.
            EXPECT_EQ(BrevInitializeAdapter(kTxRx, node), 0u);
        }
        return node;
    }

    static HUX_STATUS SetLoopback(BREV_ADAPTER_NODE* node, HUX_LOOPBACK_MODE mode) {
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        settings.AutoNegEnabled = TRUE;
        // 0x2F is 0x1 + 0x2 + 0x4 + 0x8 + 0x20: 10 and 100 Mb/s at half and full duplex, and 1
        // Gb/s full duplex.
        settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
        settings.LoopbackMode = mode;
        // The status is returned rather than expected to be 0, since a reset on an unplugged port
        // reports the missing link even when the loopback mode makes traffic possible.
        return HuxResetLink(node->AdapterHandle, &settings, nullptr);
    }

    // Function 0 ready for traffic: started, both units on.
    BREV_ADAPTER_NODE* Ready(UINT32 function = 0) {
        BREV_ADAPTER_NODE* node = OpenFunction(function);
        if (node == nullptr)
            return nullptr;
        // The adapter is started before its transmit and receive units are switched on. The
        // engines called directly by the tests rely on all three steps having been done.
        EXPECT_EQ(HuxStartAdapter(node->AdapterHandle), 0u);
        EXPECT_EQ(HuxSetTransmitUnit(node->AdapterHandle, TRUE), 0u);
        EXPECT_EQ(HuxSetReceiveUnit(node->AdapterHandle, TRUE), 0u);
        return node;
    }

    // Function 0's port through a cable to a far end.
    void CableTo(sim::CableEnd& end) {
        far = std::make_unique<sim::WireCableEnd>(board->registers[0]->wire(), cable);
        // The board's port is end A. Frames the adapter sends are therefore counted and faulted
        // under kAtoB, and those coming back to it under kBtoA.
        cable.plug(*far, end);
    }

    static BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 size = 512) {
        // Fields not set here stay zero, so by default a run has fixed-size frames and ends at the
        // first verify error. Tests switch on random sizes or ContinueAfterVerifyError on the
        // returned copy.
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = size;
        p.PacketFormat = 0xFF020000u;
        p.VerifyReceiveData = TRUE;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = TRUE;
        p.ClearStatsCounts = TRUE;
        return p;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::GigabitServerBoard* board = nullptr;
    BREV_ADAPTER_LIST list = nullptr;
    // Declared ahead of `far`, which is constructed over it, so the cable is also destroyed after
    // it.
    sim::Cable cable{&host};
    std::unique_ptr<sim::WireCableEnd> far;
    std::unique_ptr<sim::CabledPair> pair;
    // Its address goes to every engine and protocol call. No test here raises it itself.
    UINT32 stop = 0;
};

TEST_F(QuarrinTrafficTest, TheEnginesInMacLoopback) {
    BREV_ADAPTER_NODE* node = Ready();
    ASSERT_NE(node, nullptr);
    // The port is unplugged: the link reset says so, the MAC loops anyway.
    (void)SetLoopback(node, HUX_LOOPBACK_MODE_MAC);
    // The frames are addressed to the adapter's own station address, as it is the receiver too.
    UINT8* own = node->PermanentNetAddress;

    BREV_TXRX_PARAMETERS p = Block(20);
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, own, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 20u);
    EXPECT_EQ(node->DiagsStats.GoodPacketsReceived, 20u);

    p = Block(100);
    (void)BrevClearAdapterStatistics(node);
    // The statistics were cleared just before, so the counts below are those of this run alone:
    // 100, not 120.
    EXPECT_EQ(_BrevGenericTransmitAndReceiveSamePacket(node, &p, own, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 100u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 100u);
    EXPECT_EQ(node->DiagsStats.ValidationFailures, 0u);

    p = Block(20);
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, own, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 20u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 20u);

    // Random frames go one by one and still come back whole.
    p = Block(20);
    p.GenerateRandomPacketSize = TRUE;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 1500;
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, own, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.DataVerifySuccesses, 20u);
}

TEST_F(QuarrinTrafficTest, TheTransmitTestsChoiceOnTheBoard) {
    BREV_ADAPTER_NODE* node = Ready();
    ASSERT_NE(node, nullptr);
    (void)SetLoopback(node, HUX_LOOPBACK_MODE_MAC);
    // The fixed frame goes to the family's same-frame transmitter (copies
    // loaded into the ring); random frames go one by one.
    BREV_TXRX_PARAMETERS p = Block(5);
    EXPECT_EQ(_BrevGenericTestTransmit(node, &p, nullptr, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 5u);
    (void)BrevClearAdapterStatistics(node);
    p.PacketFormat = 0xFF020001u;
    EXPECT_EQ(_BrevGenericTestTransmit(node, &p, nullptr, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 5u);
}

TEST_F(QuarrinTrafficTest, TheBurstEngineThroughACableWithACorruptedFrame) {
    BREV_ADAPTER_NODE* node = Ready();
    ASSERT_NE(node, nullptr);
    sim::LoopbackPlug plug(cable);
    CableTo(plug);
    // Fault positions count from 0, so position 3 is the fourth returning frame. The run stops
    // there, with 4 frames sent out of 10.
    cable.add_fault(sim::Cable::kBtoA, 3, sim::Cable::Corrupt(100));
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, node->PermanentNetAddress, 0, nullptr, &stop), 0x486B701Au);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 4u);
    // Positions run on across runs. The first run used up 0 to 3, so position 6 is the third frame
    // of this one.
    cable.add_fault(sim::Cable::kBtoA, 6, sim::Cable::Corrupt(100));
    p.ContinueAfterVerifyError = TRUE;
    EXPECT_EQ(_BrevGenericTransmitAndReceive(node, &p, node->PermanentNetAddress, 0, nullptr, &stop), 0u);
    // All 10 frames go out despite the bad one, and the first run's 4 are not added, because the
    // block asks for cleared counts.
    EXPECT_EQ(node->DiagsStats.PacketsSent, 10u);
    EXPECT_EQ(node->DiagsStats.ValidationFailures, 1u);
}

TEST_F(QuarrinTrafficTest, LockStepThroughACableWithFaults) {
    BREV_ADAPTER_NODE* node = Ready();
    ASSERT_NE(node, nullptr);
    sim::LoopbackPlug plug(cable);
    CableTo(plug);
    UINT8* own = node->PermanentNetAddress;
    BREV_TXRX_PARAMETERS p = Block(10);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, own, 0, nullptr, &stop), 0u);
    EXPECT_EQ(plug.returned(), 10u);

    // The first run used positions 0 to 9, so 12 is the third frame of the next run. It never
    // reaches the plug, and lock step ends with 3 frames sent.
    cable.add_fault(sim::Cable::kAtoB, 12, sim::Cable::Drop());
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, own, 0, nullptr, &stop), 0xC86B7014u);
    EXPECT_EQ(node->DiagsStats.PacketsSent, 3u);

    // The dropped frame never came back, so this direction has carried only 12 frames, 0 to 11.
    // Position 14 is thus the third echo of the coming run.
    cable.add_fault(sim::Cable::kBtoA, 14, sim::Cable::Corrupt(333, 0x40));
    (void)BrevClearAdapterStatistics(node);
    EXPECT_EQ(_BrevGenericTestTransmitAndReceiveLockStep(node, &p, own, 0, nullptr, &stop), 0x486B701Au);
    ASSERT_NE(BrevGetCorruptedPacketData(node), nullptr);
    // The offset recorded for the bad byte is the one given to Corrupt().
    EXPECT_EQ(node->CorruptedPacket.BadOffset, 333u);
}

TEST_F(QuarrinTrafficTest, TheDualAdapterTestOnTwoCabledFunctions) {
    BREV_ADAPTER_NODE* sender = OpenFunction(0);
    BREV_ADAPTER_NODE* responder = OpenFunction(1);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(responder, nullptr);
    // The pair has a cable of its own, so frames are counted on `pair->cable`, with function 0 at
    // end A. The fixture's `cable` plays no part.
    pair = std::make_unique<sim::CabledPair>(board->registers[0]->wire(), board->registers[1]->wire(), &host);
    BREV_TXRX_PARAMETERS p = Block(50);
    p.GenerateRandomPacketSize = TRUE;
    p.MinRandomPacketSize = 64;
    p.MaxRandomPacketSize = 1500;
    EXPECT_EQ(BrevTestDualAdapterSenderResponder(sender, responder, &p, nullptr, 0, nullptr, &stop), 0u);
    EXPECT_EQ(sender->DiagsStats.PacketsSent, 50u);
    EXPECT_EQ(sender->DiagsStats.PacketsReceived, 50u);
    EXPECT_EQ(pair->cable.frames(sim::Cable::kAtoB), 50u);
    EXPECT_EQ(pair->cable.frames(sim::Cable::kBtoA), 50u);
}

TEST_F(QuarrinTrafficTest, ThePeerTestOnTwoCabledFunctions) {
    BREV_ADAPTER_NODE* sender = OpenFunction(0);
    ASSERT_NE(sender, nullptr);
    pair = std::make_unique<sim::CabledPair>(board->registers[0]->wire(), board->registers[1]->wire(), &host);
    // Only the sender is opened by the test; the second function is named by its location instead
    // of by a node.
    HUX_DEVICE_LOCATION location = BrevGetNthAdapter(list, 1)->DeviceLocation;
    EXPECT_EQ(BrevTestPeerSenderResponder(sender, &location, &stop), 0u);
    // 10 and 100 Mb/s and 1 Gb/s full duplex.
    EXPECT_EQ(pair->cable.frames(sim::Cable::kAtoB), 20500u);
}

TEST_F(QuarrinTrafficTest, TheSenderAgainstAResponderFarEnd) {
    BREV_ADAPTER_NODE* node = OpenFunction(0);
    ASSERT_NE(node, nullptr);
    sim::ResponderStandIn responder(cable, kFarMac);
    CableTo(responder);
    // The search sends 8 broadcasts in its first attempt and 16 in its second, so ignoring 24
    // makes the first frame of the third attempt the one answered. The 100 test frames follow it.
    responder.options().ignore_first = 24;
    EXPECT_EQ(BrevTestSender(node, 100, nullptr, 0, 0, &stop), 0u);
    EXPECT_EQ(responder.frames_seen(), 24u + 1u + 100u);
}

TEST_F(QuarrinTrafficTest, ASilentResponderFarEndIsNotFound) {
    BREV_ADAPTER_NODE* node = OpenFunction(0);
    ASSERT_NE(node, nullptr);
    sim::ResponderStandIn responder(cable, kFarMac);
    CableTo(responder);
    responder.options().silent = true;
    EXPECT_EQ(BrevTestSender(node, 100, nullptr, 0, 0, &stop), 0x486B7001u);
    // Nine attempts of 8, 16, up to 72 broadcasts make 8 x 45 = 360. The exact total also shows
    // that none of the 100 test frames was sent.
    EXPECT_EQ(cable.frames(sim::Cable::kAtoB), 360u);
}

// Starts the sender far end once the library's responder is running.
void StartSender(void* context) {
    auto* sender = static_cast<sim::SenderStandIn*>(context);
    // The callback can run many times during the test; the phase check keeps later calls from
    // restarting an exchange already under way.
    if (sender->phase() == sim::SenderStandIn::Phase::Idle)
        sender->start();
}

TEST_F(QuarrinTrafficTest, TheResponderAgainstASenderFarEnd) {
    BREV_ADAPTER_NODE* node = OpenFunction(0);
    ASSERT_NE(node, nullptr);
    sim::SenderStandIn::Options options;
    // Command 6 brings the statistics reply checked below. Command 3 comes last because it ends
    // the responder's run.
    options.commands = {6, 3};
    sim::SenderStandIn sender(cable, kFarMac, options);
    CableTo(sender);
    // BrevTestResponder() does not return until the run is over, so the sender has to be started
    // from inside it. The context points at a local object, hence the unregistering right after
    // the run.
    ASSERT_EQ(BrevRegisterTxRxCallback(node, StartSender, 1, &sender), 0u);
    BREV_TXRX_PARAMETERS p{};
    EXPECT_EQ(BrevTestResponder(node, p, 0, &stop), 0u);
    (void)BrevUnregisterTxRxCallback(node);
    EXPECT_EQ(sender.phase(), sim::SenderStandIn::Phase::Done);
    EXPECT_EQ(sender.swapped_echoes(), 10u);
    // The reply carries the board's counters: good frames received before
    // the command frame itself (the search frame and the ten data frames),
    // no CRC errors, no missed frames; the rest of the record stays zero.
    ASSERT_EQ(sender.ieee_reply().size(), 48u);
    std::vector<UINT8> expected(48, 0);
    // The record opens with a 64-bit little-endian counter, so 1 search frame plus 10 data frames
    // appear as 11 in its lowest byte.
    expected[0] = 11;
    EXPECT_EQ(sender.ieee_reply(), expected);
    // The node's own count is also 11: the two command frames are not included.
    EXPECT_EQ(node->DiagsStats.PacketsReceived, 11u);
}

} // namespace
} // namespace quarrin_traffic_test
