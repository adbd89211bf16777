// Host frames per second of the diagnostic traffic engines, on the Quarrin
// board model and on the traffic stand-in adapter: the same-frame, burst
// and lock-step engines in MAC loopback, and the dual-adapter
// sender/responder test on two functions joined by a cable; then the
// virtual and host time of one peer test over the three speeds the two
// functions share (500, 5,000 and 15,000 frames).
//
// Run: build/release/bench/bench_diag_traffic [frames]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/device_i.h"
#include "diag/engines/brevengines.h"
#include "machines/machine_gigabit.h"
#include "models/wire/cable.h"
#include "models/wire/wire_cable.h"
#include "standins/traffic_adapter.h"
#include "traffic_bench.h"

namespace {

using traffic_bench::Measure;
using traffic_bench::Time;

// Makes the parameter block for one run. RunAll builds a new one before each engine, so nothing a
// run writes into its block reaches the next. The percentage of 100 has every received frame
// verified.
BREV_TXRX_PARAMETERS Block(UINT64 frames) {
    BREV_TXRX_PARAMETERS p{};
    p.PacketsToSend = frames;
    p.PacketSize = 512;
    p.PacketFormat = 0xFF020000u;
    p.VerifyReceiveData = TRUE;
    p.PacketVerifyPercentage = 100;
    p.ConfirmEveryTransmit = TRUE;
    p.ClearStatsCounts = TRUE;
    return p;
}

// The rate is worked out from the frames asked for, not from a count of those received. A run that
// stopped early therefore shows a rate that means nothing, and the status has to be read with it.
void Report(const char* name, UINT64 frames, const Measure& m) {
    std::printf("  %-30s %8llu frames  %10.0f frames/s host  %9.1f ms host  %10.1f ms virtual  (0x%08X)\n", name,
                static_cast<unsigned long long>(frames), m.per_host_second(static_cast<double>(frames)), m.host_ms,
                m.virtual_ms, m.status);
}

// The four runs and the peer test on two opened functions whose ports
// `cable` joins (the first in MAC loopback for the engines).
template <typename Loopback, typename Cable, typename Reopen>
void RunAll(sim::SimHost& host, UINT64 frames, BREV_ADAPTER_NODE* node, BREV_ADAPTER_NODE* peer, Loopback loopback,
            Cable cable, Reopen reopen, HUX_DEVICE_LOCATION peer_location) {
    // The engines and both two-port tests share this stop flag. Nothing here sets it, so the runs
    // end by their own frame counts or on an error.
    UINT32 stop = 0;
    // The order matters: the three engines need the first port looped back on itself, while the
    // later tests need real traffic between the ports. Loopback is therefore switched off before
    // the cable is connected.
    loopback(true);
    BREV_TXRX_PARAMETERS p = Block(frames);
    Report("same-frame engine", frames, Time(host, [&] {
               return _BrevGenericTransmitAndReceiveSamePacket(node, &p, node->PermanentNetAddress, 0, nullptr, &stop);
           }));
    p = Block(frames);
    Report("burst engine", frames, Time(host, [&] {
               return _BrevGenericTransmitAndReceive(node, &p, node->PermanentNetAddress, 0, nullptr, &stop);
           }));
    p = Block(frames);
    Report("lock-step engine", frames, Time(host, [&] {
               return _BrevGenericTestTransmitAndReceiveLockStep(node, &p, node->PermanentNetAddress, 0, nullptr,
                                                                 &stop);
           }));
    loopback(false);
    cable();
    p = Block(frames);
    Report("dual-adapter test", frames,
           Time(host, [&] { return BrevTestDualAdapterSenderResponder(node, peer, &p, nullptr, 0, nullptr, &stop); }));
    // The peer test opens its peer itself.
    node = reopen();
    // The peer is named by its location because reopen has closed its node, and the old peer
    // pointer is not used from here on. The first node is taken from reopen's answer, since it may
    // be a newly opened one.
    const Measure peer_test = Time(host, [&] { return BrevTestPeerSenderResponder(node, &peer_location, &stop); });
    std::printf("  peer test over 10, 100 and 1000 Mb/s: %.1f ms host, %.1f s virtual (0x%08X)\n", peer_test.host_ms,
                peer_test.virtual_ms / 1000.0, peer_test.status);
}

void QuarrinBoard(UINT64 frames) {
    traffic_bench::Session session;
    sim::SimHost& host = session.host;
    sim::SimDriver& driver = session.driver;
    {
        sim::Machine machine(host);
        std::string error;
        // A null from add_board stays null through the cast, so the check below still catches it.
        // Two functions are asked for because the second one acts as the peer.
        auto* board = static_cast<sim::GigabitServerBoard*>(machine.add_board(
            nlohmann::json{{"kind", "quarrin"}, {"name", "board"}, {"bus", 2}, {"functions", 2}}, error));
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (board == nullptr || HuxInitializeOs() != 0 ||
            BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) != 0) {
            std::printf("the Quarrin board did not start: %s\n", error.c_str());
            return;
        }
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
        BREV_ADAPTER_NODE* peer = BrevGetNthAdapter(list, 1);
        (void)BrevInitializeAdapter(0x80000000u, node);
        (void)BrevInitializeAdapter(0x80000000u, peer);
        (void)HuxStartAdapter(node->AdapterHandle);
        (void)HuxSetTransmitUnit(node->AdapterHandle, TRUE);
        (void)HuxSetReceiveUnit(node->AdapterHandle, TRUE);
        // Declared outside the callback that fills it, because the cable has to stay connected
        // through the dual-adapter and peer tests.
        std::unique_ptr<sim::CabledPair> pair;
        std::printf("Quarrin board model, %llu frames of 512 bytes:\n", static_cast<unsigned long long>(frames));
        RunAll(
            host, frames, node, peer,
            [&](bool on) {
                // Both directions of the switch apply the same negotiation settings and differ
                // only in the loopback mode. Only the first function is reset; the peer's link is
                // left alone.
                HUX_LINK_SETTINGS settings{};
                settings.Size = sizeof(settings);
                settings.AutoNegEnabled = TRUE;
                settings.AutoNegAdvertisedSpeedDuplex = 0x2F;
                settings.LoopbackMode = on ? HUX_LOOPBACK_MODE_MAC : HUX_LOOPBACK_MODE_NONE;
                (void)HuxResetLink(node->AdapterHandle, &settings, nullptr);
            },
            [&] {
                pair =
                    std::make_unique<sim::CabledPair>(board->registers[0]->wire(), board->registers[1]->wire(), &host);
            },
            [&] {
                (void)BrevReleaseAdapter(peer);
                // Only the peer has to be closed for the peer test, so the first node stays open
                // and the same pointer is handed back.
                return node;
            },
            peer->DeviceLocation);
        (void)BrevFreeAdapterList(&list);
        // The cable is taken away while the board whose wires it joins still exists.
        pair.reset();
        (void)HuxExitOs();
    }
}

} // namespace

int main(int argc, char** argv) {
    const UINT64 frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    QuarrinBoard(frames);
    {
        // A second session, begun after the Quarrin half has ended its own, so the two halves
        // share no host or driver.
        traffic_bench::Session session;
        sim::SimHost& host = session.host;
        sim::SimDriver& driver = session.driver;
        hux_test::TrafficFunctionConfig second;
        // The second function gets a station address of its own, so that sender and responder can
        // be told apart. The leading 0x02 marks a locally administered unicast address.
        second.mac = {0x02, 0x7A, 0x00, 0x00, 0x00, 0x02};
        hux_test::TrafficAdapter traffic(host, driver, {hux_test::TrafficFunctionConfig{}, second});
        driver.set_record_bytes(false);
        if (HuxInitializeOs() != 0) {
            std::printf("the library did not start\n");
            // A failed start is told by the message alone; the exit code is 0 here as well.
            return 0;
        }
        BREV_ADAPTER_NODE* node = traffic.Open(0);
        BREV_ADAPTER_NODE* peer = traffic.Open(1);
        if (node == nullptr || peer == nullptr) {
            std::printf("the stand-in adapters did not open\n");
            return 0;
        }
        std::printf("traffic stand-in adapter, %llu frames of 512 bytes:\n", static_cast<unsigned long long>(frames));
        // Created before RunAll and kept until the end of the block, so the connection made in the
        // callback lasts through the peer test.
        sim::Cable cable(&host);
        RunAll(
            host, frames, node, peer,
            [&](bool on) { traffic.port(0).loopback = on ? HUX_LOOPBACK_MODE_MAC : HUX_LOOPBACK_MODE_NONE; },
            [&] { traffic.Connect(cable, 0, 1); },
            [&] {
                // Unlike on the Quarrin board, both functions are closed and the first is opened
                // again, so the earlier node pointer must not be used afterwards.
                traffic.CloseAll();
                return traffic.Open(0);
            },
            hux_test::TrafficAdapter::Location(1));
        // Closes the function that the reopen callback left open, before the library is stopped.
        traffic.CloseAll();
        (void)HuxExitOs();
    }
    // Runs once the session of the block above has been destroyed, so nothing is still using the
    // library's state.
    HuxResetLibraryForTest();
    return 0;
}
