// The library started on a machine of traffic stand-in functions (see
// traffic_adapter.h), each opened on demand through the framework.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/sim_fixture.h"
#include "standins/traffic_adapter.h"

namespace hux_test {

class TrafficTest : public SimHostTest {
  protected:
    // The functions of the machine; a test that wants others overrides it.
    virtual std::vector<TrafficFunctionConfig> Functions() { return {TrafficFunctionConfig{}}; }

    void SetUp() override {
        SimHostTest::SetUp();
        InstallDriver();
        traffic = std::make_unique<TrafficAdapter>(host, *driver, Functions());
        // A bus scan is two million configuration requests: only their
        // counts are kept.
        driver->set_record_bytes(false);
        ASSERT_EQ(Start(), 0u);
    }

    void TearDown() override {
        traffic.reset();
        SimHostTest::TearDown();
    }

    // Opens function n with full transmit/receive set-up.
    BREV_ADAPTER_NODE* Open(UINT32 function = 0, UINT32 flags = 0x80000000u) {
        BREV_ADAPTER_NODE* node = traffic->Open(function, flags);
        EXPECT_NE(node, nullptr);
        return node;
    }

    // Two functions with their own addresses.
    static std::vector<TrafficFunctionConfig> TwoFunctions() {
        TrafficFunctionConfig first;
        TrafficFunctionConfig second;
        second.mac = {0x02, 0x7A, 0x00, 0x00, 0x00, 0x02};
        return {first, second};
    }

    std::unique_ptr<TrafficAdapter> traffic;
};

} // namespace hux_test
