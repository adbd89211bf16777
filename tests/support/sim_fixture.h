// Test fixtures that run the library on the simulated host. Every test starts
// from the state of a fresh process: the library is reset, a new simulated
// host with the driver stand-in is installed, and everything is put back
// afterwards.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "testing/hux_test_support.h"
#include "os/os_i.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"

namespace hux_test {

// The simulated host installed, the library not started.
class SimHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HuxResetLibraryForTest();
        previous_ = hux::install_host(&host);
        driver = std::make_unique<sim::SimDriver>(host);
    }

    void TearDown() override {
        if (started_)
            (void)HuxExitOs();
        hux::install_host(previous_);
        HuxResetLibraryForTest();
    }

    // Installs the driver stand-in as the set-up describes.
    void InstallDriver(const sim::SimDriver::Setup& setup = {}) { driver->install(setup); }

    // Starts the library through the real start-up road; a successful start
    // is stopped again at the end of the test.
    HUX_STATUS Start() {
        const HUX_STATUS status = HuxInitializeOs();
        started_ = status == 0;
        return status;
    }

    // Stops the library now (the end of the test then does nothing more).
    HUX_STATUS Stop() {
        started_ = false;
        return HuxExitOs();
    }

    std::vector<std::string> Commands() const {
        std::vector<std::string> texts;
        for (const auto& record : host.commands())
            texts.push_back(record.command);
        return texts;
    }

    sim::SimHost host;
    std::unique_ptr<sim::SimDriver> driver;

  private:
    hux::Host* previous_ = nullptr;
    bool started_ = false;
};

// The library started on a root machine whose driver node works at once.
class StartedLibraryTest : public SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        InstallDriver();
        ASSERT_EQ(Start(), 0u);
    }
};

} // namespace hux_test
