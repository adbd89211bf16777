// The feature stand-in with its steering feature, for the steering, filter
// and coalescing tests: one function in MAC loopback unless a test asks for
// others.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "diag/engines/brevsteering.h"
#include "standins/feature_steering.h"
#include "tests/support/driver_log.h"
#include "tests/support/feature_fixture.h"

namespace steering_test {

class SteeringTest : public hux_test::FeatureTest {
  protected:
    virtual sim::feature::SteeringSettings Settings() { return {}; }
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        const sim::feature::SteeringSettings settings = Settings();
        a.add_feature([settings] { return std::make_unique<sim::feature::SteeringFeature>(settings); });
    }
    // Function n's node, from the library's own form of its location.
    BREV_ADAPTER_NODE* Open(UINT32 function = 0, UINT32 flags = 0x80000000u) {
        BREV_ADAPTER_NODE* node = adapter->Open(function, flags);
        EXPECT_NE(node, nullptr);
        return node;
    }
    sim::feature::SteeringFeature& Steering(UINT32 function = 0) {
        return *adapter->port(function).feature<sim::feature::SteeringFeature>();
    }
    // Failure and progress lines (masks 0x900000 and 0x100000) go to the
    // log from here on, for a fault case that looks for its line.
    static void LogLines() { (void)HuxEnableDebugPrint(0x900000); }
    bool Logged(const std::string& line) const {
        const std::vector<std::string> lines = hux_test::DriverLogMessages(host);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(line) != std::string::npos; });
    }
    // A block as the preset calls give: statistics cleared, frames checked.
    static BREV_TXRX_PARAMETERS Block(UINT32 offloads) {
        BREV_TXRX_PARAMETERS p{};
        p.PacketsToSend = 1;
        p.PacketSize = 256;
        p.PacketFormat = 0xFF020000u;
        p.PacketVerifyPercentage = 100;
        p.EnableOffloads = offloads;
        return p;
    }
};

} // namespace steering_test
