// The library started on a machine of feature stand-in functions (see
// sim/models/feature_adapter/feature_adapter.h). A test adds the features
// it needs in AddFeatures (called before the library starts) and opens its
// nodes on demand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "standins/feature_adapter.h"
#include "tests/support/sim_fixture.h"

namespace hux_test {

class FeatureTest : public SimHostTest {
  protected:
    // The functions of the machine; a test that wants others overrides it.
    virtual std::vector<sim::feature::FeatureConfig> Functions() { return {sim::feature::FeatureConfig{}}; }
    virtual void AddFeatures(sim::feature::FeatureAdapter&) {}

    void SetUp() override {
        SimHostTest::SetUp();
        InstallDriver();
        adapter = std::make_unique<sim::feature::FeatureAdapter>(host, *driver, Functions());
        AddFeatures(*adapter);
        // A bus scan is two million configuration requests: only their
        // counts are kept.
        driver->set_record_bytes(false);
        ASSERT_EQ(Start(), 0u);
    }

    void TearDown() override {
        adapter.reset();
        SimHostTest::TearDown();
    }

    BREV_ADAPTER_NODE* Open(UINT32 function = 0, UINT32 flags = 0x80000000u) {
        BREV_ADAPTER_NODE* node = adapter->Open(function, flags);
        EXPECT_NE(node, nullptr);
        return node;
    }

    // Two functions with their own addresses.
    static std::vector<sim::feature::FeatureConfig> TwoFunctions() {
        sim::feature::FeatureConfig first;
        sim::feature::FeatureConfig second;
        second.mac = {0x02, 0xFE, 0x00, 0x00, 0x00, 0x02};
        return {first, second};
    }

    std::unique_ptr<sim::feature::FeatureAdapter> adapter;
};

} // namespace hux_test
