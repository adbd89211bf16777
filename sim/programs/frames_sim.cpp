// frames-sim: builds the frame builder's fixed catalogue of test frames on
// a stand-in adapter of the simulated platform, prints an index of it and,
// with --pcap FILE, writes the frames as a classic pcap file for an outside
// decoder.
//
//   frames-sim [--pcap FILE]
//
// Each index line: frame number, builder road, packet type, payload
// pattern, size, offload mode, the header chain (outermost first) and, per
// checksum field, whether the frame holds the full checksum ("full"), a
// pseudo-header sum left to the adapter ("pseudo") or nothing ("none").
// Fabric-tagged frames are written without their 8 tag bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "frames_catalogue.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "linux/library/hux_host.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"
#include "standins/pcap_writer.h"

int main(int argc, char** argv) {
    std::string pcap;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pcap") == 0 && i + 1 < argc) {
            pcap = argv[++i];
        } else {
            std::fprintf(stderr, "usage: frames-sim [--pcap FILE]\n");
            return 2;
        }
    }
    sim::SimHost host;
    sim::SimDriver driver(host);
    driver.install();
    driver.set_record_bytes(false);
    HuxResetLibraryForTest();
    hux_test::PacketAdapter adapter(host, driver);
    hux::Host* previous = hux::install_host(&host);
    int status = 1;
    if (HuxInitializeOs() == 0) {
        if (adapter.Open() != nullptr) {
            const auto catalogue = frames::BuildCatalogue(adapter);
            std::vector<std::vector<uint8_t>> frames;
            for (size_t i = 0; i < catalogue.size(); ++i) {
                std::fputs(frames::IndexLine(i + 1, catalogue[i]).c_str(), stdout);
                frames.push_back(catalogue[i].bytes);
            }
            std::printf("%zu frames\n", catalogue.size());
            status = 0;
            if (!pcap.empty() && !hux_test::WritePcap(pcap, frames)) {
                std::fprintf(stderr, "frames-sim: cannot write %s\n", pcap.c_str());
                status = 1;
            }
            adapter.Close();
        } else {
            std::fprintf(stderr, "frames-sim: the stand-in adapter did not open\n");
        }
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    return status;
}
