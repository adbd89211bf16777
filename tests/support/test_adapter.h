// A hand-made adapter record for tests of code that sits below the hardware
// modules (chip layers, generic engines): it takes a slot of the adapter
// table, maps a simulated register window and serves the MAC register slots
// from it, as a memory-window module would.
#pragma once

#include <memory>

#include "core/device_i.h"
#include "host/sim_host.h"

namespace hux_test {

class TestAdapter {
  public:
    // Maps `window_length` bytes of `registers` at `physical` on the host.
    TestAdapter(sim::SimHost& host, std::shared_ptr<sim::MmioDevice> registers, uint64_t physical = 0xFEB00000,
                UINT32 window_length = 0x20000);
    ~TestAdapter();
    TestAdapter(const TestAdapter&) = delete;
    TestAdapter& operator=(const TestAdapter&) = delete;

    HUX_ADAPTER_HANDLE handle() const { return adapter_; }
    HUX_ADAPTER_STRUCTURE* operator->() const { return adapter_; }

  private:
    HUX_ADAPTER_HANDLE adapter_ = nullptr;
    UINT32 length_;
};

} // namespace hux_test
