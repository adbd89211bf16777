// Helpers of the core tests: a bare adapter record in the table of open
// adapters, for exercising the public calls without a hardware module.
#pragma once

#include <gtest/gtest.h>

#include "core/device_i.h"
#include "tests/support/driver_log.h"
#include "tests/support/sim_fixture.h"

namespace hux_test {

// A zero-filled adapter record with its private block, registered in the
// adapter table as a module would leave it; removed and freed at the end.
class BareAdapter {
  public:
    BareAdapter() {
        adapter_ = static_cast<HUX_ADAPTER_HANDLE>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
        adapter_->Private =
            static_cast<HUX_ADAPTER_PRIVATE_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_PRIVATE_STRUCTURE)));
        for (auto& slot : Global_HuxAdapters) {
            if (slot == nullptr) {
                slot = adapter_;
                break;
            }
        }
    }
    ~BareAdapter() {
        for (auto& slot : Global_HuxAdapters)
            if (slot == adapter_)
                slot = nullptr;
        HUX_FREE(adapter_->FDInfo.FilterInfo);
        HUX_FREE(adapter_->FiveTupleInfo.FilterInfo);
        HUX_FREE(adapter_->IpSecInfo.SaInfo);
        HUX_FREE(adapter_->Private);
        HUX_FREE(adapter_);
    }
    BareAdapter(const BareAdapter&) = delete;
    BareAdapter& operator=(const BareAdapter&) = delete;

    HUX_ADAPTER_HANDLE handle() const { return adapter_; }
    HUX_ADAPTER_STRUCTURE* operator->() const { return adapter_; }
    HUX_NDI_FUNCTION_TABLE& table() const { return adapter_->NdiFunctions; }
    HUX_NDI_PRIVATE_FUNCTION_TABLE& private_table() const { return adapter_->Private->PrivateFunctions; }

  private:
    HUX_ADAPTER_HANDLE adapter_ = nullptr;
};

// The debug lines written to the driver log, without their prefixes.
inline std::vector<std::string> DebugLines(const sim::SimHost& host) { return DriverLogMessages(host); }

// The library started on the simulated host (delays advance the virtual
// clock at once) and a bare adapter open.
class CoreTest : public StartedLibraryTest {
  protected:
    HUX_ADAPTER_HANDLE handle() const { return adapter->handle(); }
    HUX_NDI_FUNCTION_TABLE& table() const { return adapter->table(); }
    void SetUp() override {
        StartedLibraryTest::SetUp();
        adapter = std::make_unique<BareAdapter>();
    }
    void TearDown() override {
        adapter.reset();
        StartedLibraryTest::TearDown();
    }
    std::vector<std::string> Lines() const { return DebugLines(host); }
    // Virtual milliseconds since the test began.
    UINT64 NowMs() const { return host.now_ns() / 1000000u; }
    std::unique_ptr<BareAdapter> adapter;
};

} // namespace hux_test
