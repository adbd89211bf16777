// The library started on one feature stand-in function with the offload
// feature (checksums, tunnels, VLAN, MACsec, IPsec, segmentation, SCTP),
// opened once per test, and the debug log captured so that a test can look
// for the line its failure prints.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "diag/engines/brevfeatures.h"
#include "os/os_i.h"
#include "models/feature_adapter/feature_offload.h"
#include "tests/support/driver_log.h"
#include "tests/support/feature_fixture.h"

namespace feature_test {

// The frame builder fills in the SCTP CRC of the third frame kind itself,
// also when the offload mode leaves it to the adapter; the offload tests'
// receive pass expects every frame to come back with both checksum errors.
// This stand-in feature clears the CRC of such a frame when the mode in use
// has no SCTP insertion, as a frame left to the adapter would be.
class SctpLeftToAdapter : public sim::feature::Feature {
  public:
    void on_transmit(sim::feature::FeaturePort& port, std::vector<sim::feature::TxFrame>& frames) override {
        if ((port.offload_mode & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0)
            return;
        for (auto& frame : frames) {
            // A VLAN-tagged IPv4 frame carrying VXLAN (UDP port 1023) or
            // NVGRE (GRE 0x6558) around a VLAN-tagged IPv4 SCTP frame.
            std::vector<UINT8>& f = frame.bytes;
            auto be16 = [&](size_t at) { return static_cast<UINT16>(f[at] << 8 | f[at + 1]); };
            const size_t outer_ip = 18;
            if (f.size() < outer_ip + 20 || be16(12) != 0x8100 || be16(16) != 0x0800)
                continue;
            const size_t outer_l4 = outer_ip + (f[outer_ip] & 0xF) * 4u;
            size_t inner_eth = 0;
            if (f[outer_ip + 9] == 17 && f.size() > outer_l4 + 16 && be16(outer_l4 + 2) == 1023)
                inner_eth = outer_l4 + 16;
            else if (f[outer_ip + 9] == 47 && f.size() > outer_l4 + 8 && be16(outer_l4 + 2) == 0x6558)
                inner_eth = outer_l4 + 8;
            const size_t inner_ip = inner_eth + 18;
            if (inner_eth == 0 || f.size() < inner_ip + 20 + 12 || be16(inner_eth + 12) != 0x8100 ||
                be16(inner_eth + 16) != 0x0800 || f[inner_ip + 9] != 132)
                continue;
            const size_t crc = inner_ip + (f[inner_ip] & 0xF) * 4u + 8;
            std::memset(f.data() + crc, 0, 4);
        }
    }
};

class OffloadTest : public hux_test::FeatureTest {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        sim::feature::FeatureConfig config;
        // No tag-header variants: the preset runs of those are left out.
        config.offloads = 0x0FFFFFFFu;
        return {config};
    }
    void AddFeatures(sim::feature::FeatureAdapter& a) override { sim::feature::AddOffloadFeature(a); }

    void SetUp() override {
        FeatureTest::SetUp();
        // The failure lines (masks 0x800000 and 0x900000) go to the log.
        (void)HuxEnableDebugPrint(0x800000);
        node = Open();
        ASSERT_NE(node, nullptr);
        port = &adapter->port(0);
        offload = port->feature<sim::feature::OffloadFeature>();
        ASSERT_NE(offload, nullptr);
    }

    // A block for the offload tests: frames of 64 to 512 bytes.
    static BREV_TXRX_PARAMETERS Block(UINT64 frames, UINT32 format, UINT32 offloads = 0) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = frames;
        p.PacketSize = 256;
        p.MinRandomPacketSize = 64;
        p.MaxRandomPacketSize = 512;
        p.PacketFormat = format;
        p.EnableOffloads = offloads;
        p.PacketVerifyPercentage = 100;
        p.ConfirmEveryTransmit = TRUE;
        p.AcceptBroadcastPackets = TRUE;
        return p;
    }

    // Whether the debug log holds the line.
    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(line) != std::string::npos; });
    }

    BREV_ADAPTER_NODE* node = nullptr;
    sim::feature::FeaturePort* port = nullptr;
    sim::feature::OffloadFeature* offload = nullptr;
    UINT32 stop = 0;
};

} // namespace feature_test
