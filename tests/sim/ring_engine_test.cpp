// The family-free data-path parts: the ring engine over a register map and
// a descriptor codec of a test family, the wire ports, the frame helpers and
// the statistics counters.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "models/parts/mac_counters.h"
#include "models/parts/ring_engine.h"
#include "models/wire/frame.h"
#include "models/wire/wire.h"
#include "pci/pci_bus.h"

namespace {

using sim::RingDescriptor;

// A test family: D0-D1 buffer, D2 bits 15:0 length, bit 20 context, bit 24
// end of packet, bit 27 report; done is D3 bit 0. Receive write-backs put
// the length in D2 and done, end of packet and the status in D3.
class TestCodec : public sim::DescriptorCodec {
  public:
    // Every field but the buffer address comes out of D2. A D2 of 0x09000005, for instance,
    // decodes as five bytes with end of packet (bit 24) and report (bit 27) set, and no context.
    sim::TxDescriptorView decode_tx(unsigned, const RingDescriptor& d) const override {
        const uint32_t d2 = sim::descriptor_dword(d, 2);
        sim::TxDescriptorView view;
        view.context = (d2 & (1u << 20)) != 0;
        view.buffer = sim::descriptor_qword(d, 0);
        view.length = d2 & 0xFFFF;
        view.end_of_packet = (d2 & (1u << 24)) != 0;
        view.report_status = (d2 & (1u << 27)) != 0;
        return view;
    }
    // The done bit is ORed into D3, so whatever the descriptor already held there survives: a D3
    // of 0xF0 becomes 0xF1.
    void complete_tx(unsigned, RingDescriptor& d) const override {
        sim::set_descriptor_dword(d, 3, sim::descriptor_dword(d, 3) | 1u);
    }
    uint64_t rx_buffer(unsigned, const RingDescriptor& d) const override { return sim::descriptor_qword(d, 0); }
    // Unlike the transmit side, this replaces D2 and D3 whole, so nothing that was in them before
    // remains. The shift binds tighter than the OR: status 0x5A with end of packet gives a D3 of
    // 0x5A03, and 0x5A01 without it.
    void complete_rx(unsigned, RingDescriptor& d, const sim::RxCompletion& c) const override {
        sim::set_descriptor_dword(d, 2, c.length);
        sim::set_descriptor_dword(d, 3, 1u | (c.end_of_packet ? 2u : 0u) | c.status << 8);
    }
};

// The tests lay out one RAM block by hand: a ring of eight 16-byte descriptors takes 0x80 bytes,
// well inside the 0x1000 between the two rings, and the buffers start at 0x4000. Anything added
// here must stay clear of the other areas and within the 0x20000 bytes that SetUp maps.
constexpr uint64_t kRam = 0x50000000;
constexpr uint64_t kTxRing = kRam;
constexpr uint64_t kRxRing = kRam + 0x1000;
constexpr uint64_t kHeadWord = kRam + 0x2000;
constexpr uint64_t kBuffers = kRam + 0x4000;

class RingEngineTest : public ::testing::Test {
  protected:
    // Builds the chain the engine needs, in order: a PCI function, RAM it can reach, a DMA port
    // over both, then the engine on the port, the registers and the codec. Head and tail are left
    // at zero, so both queues start with nothing offered.
    void SetUp() override {
        function = &bus.add_function(sim::PciAddress::at(1, 0));
        // Offset 4 is the PCI command register; 0x0006 sets memory space (bit 1) and bus master
        // (bit 2). Without bus master the port refuses the engine's accesses.
        function->poke16(4, 0x0006);
        ram = host.physical().add_ram(kRam, 0x20000);
        std::memset(ram, 0, 0x20000);
        port = sim::DmaPort(host.physical(), *function);
        sim::RingMap map;
        // As the tests use them, 0x100 is the ring's base, 0x108 its length, 0x110 the head, 0x118
        // the tail and 0x138 the address the head is written back to. The receive ring has the
        // same order from 0x200, without a head write-back.
        map.transmit.push_back({0x100, 0x104, 0x108, 0x110, 0x118, 0x138, 0x13C});
        map.receive.push_back({0x200, 0x204, 0x208, 0x210, 0x218});
        engine = std::make_unique<sim::RingEngine>(regs, port, map, codec);
        regs.set(0x100, static_cast<uint32_t>(kTxRing));
        // The length is in bytes, not entries: 8 * 16 = 128 makes valid indices 0 to 7.
        regs.set(0x108, 8 * 16);
        regs.set(0x200, static_cast<uint32_t>(kRxRing));
        regs.set(0x208, 8 * 16);
    }

    // Turns a physical address into a pointer into the test's RAM. There is no range check, so the
    // address must lie in the 0x20000 bytes from kRam.
    uint8_t* At(uint64_t physical) { return ram + (physical - kRam); }
    // Overwrites the whole 16-byte slot, so a done bit from earlier use is gone unless d3 brings
    // it back. The index counts 16-byte slots whatever spacing the ring has; a ring of 32-byte
    // descriptors needs 2 * i for its entry i.
    void PutDescriptor(uint64_t ring, unsigned index, uint64_t buffer, uint32_t d2, uint32_t d3 = 0) {
        RingDescriptor d{};
        sim::set_descriptor_dword(d, 0, static_cast<uint32_t>(buffer));
        sim::set_descriptor_dword(d, 1, static_cast<uint32_t>(buffer >> 32));
        sim::set_descriptor_dword(d, 2, d2);
        sim::set_descriptor_dword(d, 3, d3);
        std::memcpy(At(ring + 16 * index), d.data(), 16);
    }
    // Reads straight from RAM, so a test sees what the engine wrote back rather than any copy it
    // holds. Descriptor 2, dword 3 lies at 16 * 2 + 4 * 3 = 44 bytes into the ring.
    uint32_t Dword(uint64_t ring, unsigned index, unsigned dword) {
        uint32_t value = 0;
        std::memcpy(&value, At(ring + 16 * index + 4 * dword), 4);
        return value;
    }
    // Moves the tail, then runs queue 0. The tail is one past the last descriptor offered, so with
    // head 0 a tail of 3 offers 0, 1 and 2. Packets are copied out because the engine reuses their
    // storage after the sink returns.
    std::vector<sim::TxPacket> Transmit(uint32_t tail) {
        regs.set(0x118, tail);
        std::vector<sim::TxPacket> packets;
        engine->transmit(0, [&](sim::TxPacket& p) { packets.push_back(p); });
        return packets;
    }

    // Declaration order matters: bus is initialised from host, so host must come first. The engine
    // comes last and is therefore destroyed first, while the registers, port and codec it was
    // built on still exist.
    sim::SimHost host;
    sim::PciBus bus{host};
    sim::PciFunction* function = nullptr;
    uint8_t* ram = nullptr;
    sim::DmaPort port;
    sim::ModelRegisterFile regs{std::span<const sim::RegisterSpec>{}};
    TestCodec codec;
    std::unique_ptr<sim::RingEngine> engine;
};

TEST_F(RingEngineTest, TransmitGathersAPacketAndReportsItsDescriptors) {
    std::memcpy(At(kBuffers), "HEAD", 4);
    std::memcpy(At(kBuffers + 0x100), "TAIL!", 5);
    PutDescriptor(kTxRing, 0, 0, 1u << 20 | 1u << 27);                          // a context, reported
    PutDescriptor(kTxRing, 1, kBuffers, 4);                                     // first data, no report
    PutDescriptor(kTxRing, 2, kBuffers + 0x100, 5 | 1u << 24 | 1u << 27, 0xF0); // end of packet
    // Bit 0 is a flag and not part of the address: the register holds 0x50002001, yet the head
    // lands at 0x50002000.
    regs.set(0x138, static_cast<uint32_t>(kHeadWord) | 1u);
    const auto packets = Transmit(3);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(std::string(packets[0].bytes.begin(), packets[0].bytes.end()), "HEADTAIL!");
    EXPECT_TRUE(packets[0].context.has_value());
    // The context descriptor is attached to the packet but not counted; only the two data
    // descriptors are.
    EXPECT_EQ(packets[0].descriptors, 2u);
    EXPECT_EQ(regs.get(0x110), 3u);
    // Only the reported descriptors are done, and only their last dword moved.
    EXPECT_EQ(Dword(kTxRing, 0, 3), 1u);
    EXPECT_EQ(Dword(kTxRing, 1, 3), 0u);
    EXPECT_EQ(Dword(kTxRing, 2, 3), 0xF1u);
    EXPECT_EQ(Dword(kTxRing, 2, 2), 5u | 1u << 24 | 1u << 27);
    // The head word in RAM must agree with the head register, one past the last descriptor used.
    uint32_t head = 0;
    std::memcpy(&head, At(kHeadWord), 4);
    EXPECT_EQ(head, 3u);
}

TEST_F(RingEngineTest, APacketEndingBeyondTheTailWaitsAndHeadWraps) {
    // Starting at 6 in a ring of eight makes the packet cross the end: it occupies descriptors 6,
    // 7 and 0.
    regs.set(0x110, 6);
    PutDescriptor(kTxRing, 6, kBuffers, 10);
    PutDescriptor(kTxRing, 7, kBuffers, 10);
    PutDescriptor(kTxRing, 0, kBuffers, 10 | 1u << 24);
    // Tail 0 offers only 6 and 7, and neither ends the packet. The head must stay at 6 so that the
    // next run gathers the packet again from its start.
    EXPECT_TRUE(Transmit(0).empty());
    EXPECT_EQ(regs.get(0x110), 6u);
    const auto packets = Transmit(1);
    ASSERT_EQ(packets.size(), 1u);
    // Three buffers of ten bytes; the head went 6, 7, 0 and stopped at 1.
    EXPECT_EQ(packets[0].bytes.size(), 30u);
    EXPECT_EQ(regs.get(0x110), 1u);
    // Head or tail outside the ring: nothing is fetched.
    regs.set(0x110, 9);
    EXPECT_TRUE(Transmit(2).empty());
    // Three and not five: the run that found no end of packet added nothing to the count, nor did
    // the one with its head out of range.
    EXPECT_EQ(engine->counters().tx_descriptors, 3u);
}

// The engine keeps its packet storage from one packet to the next: each
// packet still comes whole and alone, whether the sink changes the bytes in
// place, moves them out, or sends on the engine again from inside.
TEST_F(RingEngineTest, EachPacketComesWholeWhateverTheSinkDoesWithItsBytes) {
    std::memcpy(At(kBuffers), "LONGER-FRAME", 12);
    std::memcpy(At(kBuffers + 0x100), "SHORT", 5);
    // Lengths run 12, 5, 4, 2 over two buffers, so bytes left over from a longer packet would show
    // up in a shorter one.
    PutDescriptor(kTxRing, 0, kBuffers, 12 | 1u << 24);
    PutDescriptor(kTxRing, 1, kBuffers + 0x100, 5 | 1u << 24);
    PutDescriptor(kTxRing, 2, kBuffers, 4 | 1u << 24);
    PutDescriptor(kTxRing, 3, kBuffers + 0x100, 2 | 1u << 24);
    std::vector<std::string> seen;
    auto keep = [&](sim::TxPacket& p) { seen.emplace_back(p.bytes.begin(), p.bytes.end()); };
    // In place, as a board appending its FCS does.
    regs.set(0x118, 2);
    // The 64 extra bytes go in after the packet was recorded. If the engine did not start the next
    // packet empty, they would turn up in SHORT.
    engine->transmit(0, [&](sim::TxPacket& p) {
        keep(p);
        p.bytes.insert(p.bytes.end(), 64, 0xEE);
    });
    // Moved out, then a sink that runs the ring again before it returns.
    regs.set(0x118, 4);
    // Lets only the first call nest; later packets take the plain path below.
    bool inner = false;
    engine->transmit(0, [&](sim::TxPacket& p) {
        if (!inner) {
            inner = true;
            std::vector<uint8_t> taken = std::move(p.bytes);
            seen.emplace_back(taken.begin(), taken.end());
            // The nested run starts while the outer one is still inside its sink. Had it fetched
            // descriptor 2 again, LONG would appear twice in the list.
            engine->transmit(0, keep);
            return;
        }
        keep(p);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"LONGER-FRAME", "SHORT", "LONG", "SH"}));
    EXPECT_EQ(regs.get(0x110), 4u);
}

TEST_F(RingEngineTest, CompletionsWithheldOrHeld) {
    PutDescriptor(kTxRing, 0, kBuffers, 8 | 1u << 24 | 1u << 27);
    PutDescriptor(kTxRing, 1, kBuffers, 8 | 1u << 24 | 1u << 27);
    // Withholding drops the write-back but not the packet: it still reaches the sink and the head
    // still moves.
    engine->faults().withhold_completion = true;
    EXPECT_EQ(Transmit(1).size(), 1u);
    EXPECT_EQ(Dword(kTxRing, 0, 3), 0u);
    EXPECT_EQ(regs.get(0x110), 1u);
    engine->faults().withhold_completion = false;
    // Holding only delays the write-back until release_completions().
    engine->faults().hold_completion = true;
    EXPECT_EQ(Transmit(2).size(), 1u);
    EXPECT_EQ(Dword(kTxRing, 1, 3), 0u);
    engine->release_completions();
    EXPECT_EQ(Dword(kTxRing, 1, 3), 1u);
    // The release brings back held completions only; the one withheld earlier stays lost.
    EXPECT_EQ(Dword(kTxRing, 0, 3), 0u);
}

TEST_F(RingEngineTest, ARefusalStopsTheQueueUntilItIsProgrammedAgain) {
    PutDescriptor(kTxRing, 0, kBuffers, 8 | 1u << 24);
    // Clears bus master (bit 2) and leaves memory space on, so the engine's own accesses are
    // refused.
    function->poke16(4, 0x0002);
    EXPECT_TRUE(Transmit(1).empty());
    EXPECT_TRUE(engine->stopped(true, 0));
    EXPECT_EQ(port.last_refusal(), sim::DmaPort::Refusal::BusMasterOff);
    function->poke16(4, 0x0006);
    // Giving bus master back is not enough, because the stop outlasts its cause until restart().
    EXPECT_TRUE(Transmit(1).empty());
    ASSERT_TRUE(engine->ring_base(0x100).has_value());
    engine->restart(true, 0);
    // The refused descriptor was not consumed: the same tail of 1 now sends it.
    EXPECT_EQ(Transmit(1).size(), 1u);
    // A buffer outside RAM stops it as well.
    PutDescriptor(kTxRing, 1, 0xFEB00000, 8 | 1u << 24);
    // The descriptor itself is in RAM and can be fetched; it is the buffer at 0xFEB00000 that lies
    // outside the RAM mapped at 0x50000000.
    EXPECT_TRUE(Transmit(2).empty());
    EXPECT_EQ(port.last_refusal(), sim::DmaPort::Refusal::NotRam);
    // One refusal for bus master and one for the buffer. The run on the already stopped queue
    // added none.
    EXPECT_EQ(engine->counters().refusals, 2u);
}

TEST_F(RingEngineTest, ReceiveSpansDescriptorsAtTheBufferSize) {
    for (unsigned i = 0; i < 8; ++i)
        PutDescriptor(kRxRing, i, kBuffers + 0x1000 * i, 0);
    regs.set(0x218, 7); // seven descriptors offered
    std::vector<uint8_t> frame(2500);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i);
    sim::RxCompletion completion;
    completion.status = 0x5A;
    // 2500 bytes in 1024-byte buffers take three descriptors: 1024, 1024 and 452.
    EXPECT_EQ(engine->receive(0, frame, 1024, completion), sim::RingEngine::RxResult::Delivered);
    EXPECT_EQ(regs.get(0x210), 3u);
    EXPECT_EQ(Dword(kRxRing, 0, 2), 1024u);
    // The first descriptor is done and carries the status, but only the last one has the
    // end-of-packet bit.
    EXPECT_EQ(Dword(kRxRing, 0, 3), 1u | 0x5Au << 8);
    EXPECT_EQ(Dword(kRxRing, 2, 2), 452u);
    EXPECT_EQ(Dword(kRxRing, 2, 3), 3u | 0x5Au << 8);
    EXPECT_EQ(std::memcmp(At(kBuffers + 0x2000), frame.data() + 2048, 452), 0);
    // Room is tail minus head, 7 - 3 = 4.
    EXPECT_EQ(engine->receive_room(0), 4u);
    // A frame needing more than the room is not taken.
    EXPECT_EQ(engine->receive(0, std::vector<uint8_t>(5000), 1024, {}), sim::RingEngine::RxResult::NoDescriptor);
    // The 5000 bytes need five descriptors with four free. The refusal comes before the head
    // moves, so no part of the frame takes up ring entries.
    EXPECT_EQ(regs.get(0x210), 3u);
    // This fault refuses even a 60-byte frame that would fit the four free descriptors.
    engine->faults().no_receive_descriptors = true;
    EXPECT_EQ(engine->receive(0, std::vector<uint8_t>(60), 1024, {}), sim::RingEngine::RxResult::NoDescriptor);
    engine->faults().no_receive_descriptors = false;
    engine->faults().writeback_length_excess = 100;
    EXPECT_EQ(engine->receive(0, std::vector<uint8_t>(60), 1024, {}), sim::RingEngine::RxResult::Delivered);
    // Only the reported length is raised, 60 + 100, to imitate a device that claims more than it
    // received.
    EXPECT_EQ(Dword(kRxRing, 3, 2), 160u);
    // The frame that was too long and the one refused by the fault.
    EXPECT_EQ(engine->counters().rx_no_descriptor, 2u);
}

// Descriptors 32 bytes apart (the length register still counts bytes),
// and a descriptor pushed in place of a ring entry.
TEST_F(RingEngineTest, WiderDescriptorsAndPushedOnes) {
    sim::RingMap map;
    map.transmit.push_back({0x100, 0x104, 0x108, 0x110, 0x118});
    // The last value is the spacing of the descriptors in bytes; the transmit ring gives none and
    // keeps 16.
    map.receive.push_back({0x200, 0x204, 0x208, 0x210, 0x218, 0, 0, 32});
    sim::RingEngine wide(regs, port, map, codec);
    // The same 128 bytes as before now hold four descriptors, not eight.
    regs.set(0x208, 4 * 32);
    for (unsigned i = 0; i < 4; ++i)
        PutDescriptor(kRxRing, 2 * i, kBuffers + 0x1000 * i, 0);
    regs.set(0x218, 3);
    EXPECT_EQ(wide.receive_room(0), 3u);
    for (unsigned n = 0; n < 2; ++n)
        EXPECT_EQ(wide.receive(0, std::vector<uint8_t>(100, static_cast<uint8_t>(n + 1)), 2048, {}),
                  sim::RingEngine::RxResult::Delivered);
    EXPECT_EQ(Dword(kRxRing, 2, 2), 100u); // the second descriptor, 32 bytes on
    // Slot 1 is the upper half of the first wide descriptor; an engine stepping by 16 bytes would
    // have written its second completion here.
    EXPECT_EQ(Dword(kRxRing, 1, 3), 0u);
    // The first byte of the second buffer, 0x5000 into RAM, holds the second frame's fill value.
    EXPECT_EQ(ram[0x4000 + 0x1000], 2u);

    std::memcpy(At(kBuffers), "PUSHED", 6);
    RingDescriptor d{};
    sim::set_descriptor_dword(d, 0, static_cast<uint32_t>(kBuffers));
    sim::set_descriptor_dword(d, 2, 6 | 1u << 24 | 1u << 27);
    std::vector<sim::TxPacket> packets;
    auto sink = [&](sim::TxPacket& p) { packets.push_back(p); };
    // The descriptor comes from the caller and the tail is not touched; the index says only where
    // the completion goes and where the head moves.
    ASSERT_TRUE(wide.transmit_pushed(0, 5, d, sink));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(std::string(packets[0].bytes.begin(), packets[0].bytes.end()), "PUSHED");
    EXPECT_EQ(Dword(kTxRing, 5, 3), 1u); // done in ring entry 5, which was never fetched
    // Only D3 was written back. The pushed D2 was not copied into the ring.
    EXPECT_EQ(Dword(kTxRing, 5, 2), 0u);
    // One past the pushed index, although the head stood at 0 before.
    EXPECT_EQ(regs.get(0x110), 6u);
    // An index outside the ring moves nothing.
    EXPECT_FALSE(wide.transmit_pushed(0, 8, d, sink));
    EXPECT_EQ(packets.size(), 1u);
}

// ---- wire ----------------------------------------------------------------------------------------

TEST(WirePort, PlugsTiesAndHeldEnds) {
    sim::WirePort a;
    sim::WirePort b;
    std::vector<std::vector<uint8_t>> at_a;
    std::vector<std::vector<uint8_t>> at_b;
    a.set_receiver([&](std::span<const uint8_t> f) { at_a.emplace_back(f.begin(), f.end()); });
    b.set_receiver([&](std::span<const uint8_t> f) { at_b.emplace_back(f.begin(), f.end()); });
    const std::vector<uint8_t> frame = {1, 2, 3, 4};
    EXPECT_FALSE(a.link());
    a.transmit(frame);
    // With nothing plugged in, a frame is dropped and counted as lost.
    EXPECT_EQ(a.lost(), 1u);
    a.plug_loopback();
    EXPECT_TRUE(a.link());
    a.transmit(frame);
    EXPECT_EQ(at_a.size(), 1u);
    // Tying replaces the loopback, so the next frame from a reaches b.
    sim::WirePort::tie(a, b);
    EXPECT_EQ(a.peer(), &b);
    a.transmit(frame);
    EXPECT_EQ(at_b.size(), 1u);
    // Holding one end lets the other go.
    b.hold();
    EXPECT_EQ(a.plug(), sim::WirePort::Plug::Unplugged);
    b.transmit(frame);
    // A held end has no peer; what it transmits is recorded in sent() for the test to examine.
    ASSERT_EQ(b.sent().size(), 1u);
    b.inject(frame);
    ASSERT_EQ(at_b.size(), 2u);
    // Four bytes plus a four-byte FCS: inject() appends the FCS but does not pad the frame.
    EXPECT_EQ(at_b[1].size(), 8u);
    EXPECT_TRUE(sim::frame::fcs_valid(at_b[1]));
    // The first flag spoils the FCS; the second, used next, delivers the bytes exactly as given,
    // with no FCS.
    b.inject(frame, {true, false});
    EXPECT_FALSE(sim::frame::fcs_valid(at_b[2]));
    b.inject(frame, {false, true});
    EXPECT_EQ(at_b[3], frame);
    b.set_held_link(false);
    EXPECT_FALSE(b.link());
    {
        sim::WirePort c;
        // The tied port is destroyed at the end of this scope, and its going must unplug a rather
        // than leave it pointing at a dead peer.
        sim::WirePort::tie(a, c);
        EXPECT_TRUE(a.link());
    }
    EXPECT_FALSE(a.link()); // the peer went away
}

// ---- frames ----------------------------------------------------------------------------------------

// An IPv4/UDP frame: 14 bytes Ethernet, 20 IP, 8 UDP, 4 payload.
std::vector<uint8_t> UdpFrame() {
    // Both checksum fields, bytes 24-25 and 40-41, stay zero for the tests to fill in.
    std::vector<uint8_t> f(46, 0);
    f[12] = 0x08;
    f[14] = 0x45;
    // 20 IP + 8 UDP + 4 payload; the UDP length below is 8 + 4 = 12. Changing the payload size
    // means changing both, and the frame size too.
    f[17] = 32; // total length
    f[22] = 64;
    f[23] = 17;
    for (size_t i = 26; i < 34; ++i)
        f[i] = static_cast<uint8_t>(i);
    f[35] = 0x35; // source port 53
    f[37] = 0x44;
    f[39] = 12; // UDP length
    f[42] = 'd';
    f[43] = 'a';
    f[44] = 't';
    f[45] = 'a';
    return f;
}

TEST(Frame, CrcPaddingTagsAndChecksums) {
    const std::string check = "123456789";
    // The standard check value of the Ethernet CRC-32 for these nine digits.
    EXPECT_EQ(sim::frame::crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    std::vector<uint8_t> frame = UdpFrame();
    sim::frame::pad(frame);
    // 60 is the shortest Ethernet frame without its FCS; the four bytes appended next bring it to
    // 64.
    EXPECT_EQ(frame.size(), 60u);
    sim::frame::append_fcs(frame);
    EXPECT_TRUE(sim::frame::fcs_valid(frame));
    frame[20] ^= 1;
    EXPECT_FALSE(sim::frame::fcs_valid(frame));

    std::vector<uint8_t> udp = UdpFrame();
    EXPECT_FALSE(sim::frame::check_checksums(udp).ipv4_good);
    ASSERT_TRUE(sim::frame::insert_ipv4_checksum(udp));
    ASSERT_TRUE(sim::frame::insert_l4_checksum(udp));
    sim::frame::ChecksumCheck check_sums = sim::frame::check_checksums(udp);
    EXPECT_TRUE(check_sums.ipv4_present && check_sums.ipv4_good);
    EXPECT_TRUE(check_sums.l4_present && check_sums.l4_good);
    // Tagged, the same headers are found behind the tag.
    sim::frame::insert_vlan(udp, 0x2FFF);
    EXPECT_EQ(sim::frame::vlan_tag(udp), 0x2FFF);
    check_sums = sim::frame::check_checksums(udp);
    EXPECT_TRUE(check_sums.ipv4_good && check_sums.l4_good);
    // Behind the four-byte tag, byte 44 is what was byte 40, the high byte of the UDP checksum.
    // The stored sum is spoiled here, not the payload.
    udp[44] ^= 0xFF;
    EXPECT_FALSE(sim::frame::check_checksums(udp).l4_good);
    sim::frame::strip_vlan(udp);
    EXPECT_EQ(sim::frame::vlan_tag(udp), -1);
    EXPECT_EQ(udp.size(), 46u);
    const std::vector<uint8_t> broadcast(14, 0xFF);
    EXPECT_TRUE(sim::frame::is_broadcast(broadcast));
    // An all-ones address also has the group bit set, so a broadcast counts as multicast here.
    EXPECT_TRUE(sim::frame::is_multicast(broadcast));
}

// ---- counters --------------------------------------------------------------------------------------

TEST(MacCounters, SizesKindsPairsAndTheLimit) {
    // An entry with two offsets is a 64-bit counter, low half first; one with a single offset is a
    // 32-bit counter.
    constexpr sim::MacStatRegister kMap[] = {
        {sim::MacStat::TotalTransmitted, 0x10},     {sim::MacStat::GoodOctetsTransmitted, 0x20, 0x24},
        {sim::MacStat::Transmitted64, 0x30},        {sim::MacStat::Transmitted1522, 0x44},
        {sim::MacStat::BroadcastTransmitted, 0x50}, {sim::MacStat::CrcErrors, 0x60},
    };
    sim::ModelRegisterFile regs{std::span<const sim::RegisterSpec>{}};
    sim::MacCounters counters(regs, kMap);
    // The all-ones frame counts as a broadcast and falls in the 64-byte size class; the
    // zero-filled 1500-byte one is no broadcast and falls in the class up to 1522.
    counters.count_transmitted(std::vector<uint8_t>(64, 0xFF));
    counters.count_transmitted(std::vector<uint8_t>(1500, 0));
    EXPECT_EQ(regs.get(0x10), 2u);
    EXPECT_EQ(regs.get(0x20), 1564u);
    EXPECT_EQ(regs.get(0x30), 1u);
    EXPECT_EQ(regs.get(0x44), 1u);
    EXPECT_EQ(regs.get(0x50), 1u);
    // Forces a carry into the high half: 1564 + 0xFFFFFFFF = 0x10000061B, so 0x24 holds 1 and 0x20
    // holds 0x61B.
    counters.add(sim::MacStat::GoodOctetsTransmitted, 0xFFFFFFFFull);
    EXPECT_EQ(counters.value(sim::MacStat::GoodOctetsTransmitted), 1564ull + 0xFFFFFFFFull);
    counters.after_read(0x24);
    EXPECT_EQ(regs.get(0x20), 0u);
    counters.add(sim::MacStat::CrcErrors, 0x1FFFFFFFFull);
    // A single 32-bit counter stops at its maximum instead of wrapping.
    EXPECT_EQ(regs.get(0x60), 0xFFFFFFFFu);
    counters.clear();
    EXPECT_EQ(regs.get(0x10) | regs.get(0x24) | regs.get(0x60), 0u);
}

// Mounted as hooks over a board's clear-on-read counters: the high half's
// read takes the low half with it, the low half's read clears only itself,
// and the hooks add no row to the board's table.
TEST(MacCounters, TheBlockClearsAPairOnItsHighHalf) {
    constexpr sim::MacStatRegister kMap[] = {
        {sim::MacStat::GoodOctetsReceived, 0x20, 0x24},
        {sim::MacStat::GoodReceived, 0x28},
    };
    constexpr sim::RegisterSpec kTable[] = {
        {.name = "counters", .offset = 0x20, .access = sim::Access::ClearOnRead, .count = 3},
    };
    sim::ModelRegisterFile regs{kTable};
    sim::MacCounterBlock block(regs, kMap);
    // The block is left out of the listing, which is why the table still has just the board's one
    // row.
    const sim::BlockMount mounts[] = {{.block = &block, .listed = false}};
    regs.mount(mounts);
    EXPECT_EQ(regs.table().size(), 1u);

    block.counters().add(sim::MacStat::GoodOctetsReceived, 0x100000005ull);
    block.counters().add(sim::MacStat::GoodReceived, 7);
    EXPECT_EQ(regs.read(0x28), 7u);
    EXPECT_EQ(regs.read(0x28), 0u);
    // The clear-on-read rule empties 0x24 itself; the block's hook is what empties 0x20 along with
    // it.
    EXPECT_EQ(regs.read(0x24), 1u);
    EXPECT_EQ(regs.get(0x20), 0u) << "the low half stayed after the high half's read";
    block.counters().add(sim::MacStat::GoodOctetsReceived, 0x100000009ull);
    // The pair was empty before this add; a low half left from the first round would give 5 + 9 =
    // 14 here.
    EXPECT_EQ(regs.read(0x20), 9u);
    EXPECT_EQ(regs.get(0x24), 1u) << "the low half's read cleared the high half";
}

} // namespace
