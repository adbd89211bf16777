// Frames per second of the frame builder on the stand-in adapter: the
// 60-byte diagnostic frame with and without its data CRC, a 1514-byte
// TCP/IPv4 frame with software checksums, a 1514-byte SCTP frame with its
// CRC32c, and the segmentation of a 9000-byte TCP frame at MSS 1460.
//
//   bench_packet_builder [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "linux/library/hux_host.h"
#include "os/os_i.h"
#include "packet/brevpacket.h"
#include "testing/hux_test_support.h"
#include "standins/packet_adapter.h"

namespace {

// Times repeated calls of build, which must return nonzero for success. The first zero prints a
// failed row and gives up without a rate.
template <typename Build> void Measure(const char* what, long frames, Build build) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i)
        if (build() == 0) {
            std::printf("%-46s failed\n", what);
            return;
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-46s %12.0f frames/s\n", what, static_cast<double>(frames) / seconds);
}

} // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 20000;
    sim::SimHost host;
    sim::SimDriver driver(host);
    driver.install();
    driver.set_record_bytes(false);
    HuxResetLibraryForTest();
    hux_test::PacketAdapter adapter(host, driver);
    hux::Host* previous = hux::install_host(&host);
    // The OS layer must be up before the adapter opens, and the short circuit keeps that order.
    if (HuxInitializeOs() != 0 || adapter.Open() == nullptr) {
        std::fprintf(stderr, "bench_packet_builder: the stand-in adapter did not open\n");
        return 1;
    }
    BREV_ADAPTER_NODE* node = adapter.node();
    BREV_TXRX_PARAMETERS* p = BrevAllocateTxrxParametersStructure(1);
    // One buffer serves every run; each build overwrites it, and the segmentation later reads its
    // source frame from it.
    std::vector<UINT8> frame(BREV_FRAME_BUFFER_BYTES);
    // Clears the whole structure first, so no field survives from the previous frame. The
    // single-frame runs call it in every iteration, so its small cost is part of their rates.
    auto format = [&](UINT32 type, UINT32 size, bool crc) {
        std::memset(p, 0, sizeof(*p));
        // The type lands in bits 16 to 23 below a top byte of ones: type 6 gives 0xFF060000, type
        // 12 gives 0xFF0C0000.
        p->PacketFormat = 0xFF000000u | type << 16;
        p->PacketSize = size;
        p->CalculatePacketDataCrc = crc ? TRUE : FALSE;
    };
    Measure("diagnostic frame, 60 bytes", frames, [&] {
        format(2, 60, false);
        return _BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data());
    });
    // Differs from the run above only in the CRC flag, so the gap between the two rates is the
    // price of the data CRC.
    Measure("diagnostic frame, 60 bytes, data CRC", frames, [&] {
        format(2, 60, true);
        return _BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data());
    });
    Measure("TCP/IPv4, 1514 bytes, software checksums", frames, [&] {
        format(6, 1514, false);
        return _BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data());
    });
    Measure("SCTP/IPv4, 1514 bytes, CRC32c", frames, [&] {
        format(12, 1514, false);
        return _BrevBuildPacket(node, p, nullptr, 0, nullptr, frame.data());
    });
    std::vector<UINT8> segments(BREV_SEGMENT_BUFFER_BYTES);
    UINT32 lengths[BREV_MAX_SEGMENTS];
    // 9054 is 9000 payload bytes plus 14 of Ethernet, 20 of IPv4 and 20 of TCP header.
    format(6, 9054, false);
    (void)BrevClearProtocolInfo(node);
    // Headers are added from the innermost outwards, after the clear has emptied the node's
    // protocol list.
    BrevAddProtocol(node, BREV_HEADER_TCP)->Options.Tcp.Mss = 1460;
    (void)BrevAddProtocol(node, BREV_HEADER_IPV4);
    (void)BrevAddProtocol(node, BREV_HEADER_ETH_II);
    // Built once, outside the timing, so the last row measures segmentation alone.
    const UINT16 length = BrevBuildProtocolPacket(node, p, nullptr, 0, frame.data());
    // Here zero means success, the reverse of what Measure expects, so success is turned into the
    // segment count. At MSS 1460, 9000 bytes make six full segments and one of 240.
    Measure("segmentation of 9000 bytes at MSS 1460", frames, [&] {
        UINT32 count = 0;
        return _BrevBuildPacketSegments(node, frame.data(), length, segments.data(), lengths, &count) == 0 ? count : 0u;
    });
    // Teardown runs backwards: parameters, adapter, OS layer, and the local host is uninstalled
    // last.
    HUX_FREE(p);
    adapter.Close();
    (void)HuxExitOs();
    hux::install_host(previous);
    return 0;
}
