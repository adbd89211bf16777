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
#include "standins/feature_offload.h"
#include "tests/support/driver_log.h"
#include "tests/support/feature_fixture.h"

namespace feature_test {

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
