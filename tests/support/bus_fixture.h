// Test fixtures that run the library on a simulated machine with a PCI bus
// model: the library started with the driver stand-in answering from the
// machine's bus, or with no driver to reach (driverless mode); adapters
// opened along the real road by their location; and every adapter a test
// leaves open released before the library stops.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/device_i.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "tests/support/library_location.h"
#include "tests/support/sim_fixture.h"

namespace hux_test {

// The flags both repair programs open their adapters with: NVM and flash
// access, no transmit or receive set-up.
inline constexpr UINT32 kToolFlags = 0x60000000;

// A machine whose bus the fixture that derives from this one owns (its own
// bus model, or the bus of a machine description).
class SimMachineTest : public SimHostTest {
  protected:
    void TearDown() override {
        ReleaseOpenAdapters();
        SimHostTest::TearDown();
    }

    // The bus whose functions the driver stand-in answers for.
    virtual sim::PciBus& MachineBus() = 0;

    // Lets the installed driver stand-in answer from the machine's bus. A bus
    // scan is two million configuration requests: only their counts are
    // kept.
    void AttachDriverToBus() {
        MachineBus().attach(*driver);
        driver->set_record_bytes(false);
    }

    // Starts the library with the driver stand-in loaded, its node present
    // and answering from the machine's bus.
    void StartWithDriver() {
        InstallDriver();
        AttachDriverToBus();
        ASSERT_EQ(Start(), 0u);
        ASSERT_EQ(Global_VorlDriverLessMode, 0);
    }

    // Starts the library where the driver is neither loaded nor installed and
    // has no node: the library runs driverless.
    void StartDriverless() {
        sim::SimDriver::Setup setup;
        setup.loaded = false;
        setup.node_present = false;
        setup.module_installed = false;
        InstallDriver(setup);
        ASSERT_EQ(Start(), 0u);
        ASSERT_EQ(Global_VorlDriverLessMode, 1);
    }

    // The location of a function as a caller outside the library names it
    // (no signature).
    static HUX_DEVICE_LOCATION PlainLocation(sim::PciAddress address) {
        HUX_DEVICE_LOCATION location{};
        location.Words[0] = address.slot_word();
        return location;
    }

    // Opens the function at `address` through the core, from the library's
    // own form of its location (no slot lookup: see library_location.h).
    HUX_STATUS Open(sim::PciAddress address, HUX_ADAPTER_HANDLE* handle, UINT32 flags = kToolFlags) {
        return HuxInitializeAdapter(hux_test::LibraryLocation(address), nullptr, handle, flags);
    }
    // The same from the plain slot word, which the open looks up on the bus.
    HUX_STATUS OpenBySlot(sim::PciAddress address, HUX_ADAPTER_HANDLE* handle, UINT32 flags = kToolFlags) {
        return HuxInitializeAdapter(PlainLocation(address), nullptr, handle, flags);
    }

    // The entries of the table of open adapters in use.
    static UINT32 OpenCount() {
        UINT32 count = 0;
        for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
            count += entry != nullptr;
        return count;
    }

    static void ReleaseOpenAdapters() {
        for (HUX_ADAPTER_HANDLE& entry : Global_HuxAdapters)
            if (entry != nullptr)
                (void)HuxReleaseAdapter(entry);
    }
};

// A machine of its own: an empty bus model made before every test, on
// which the test or the fixture places its functions.
class SimBusTest : public SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        bus = std::make_unique<sim::PciBus>(host);
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        bus.reset();
    }

    sim::PciBus& MachineBus() override { return *bus; }

    std::unique_ptr<sim::PciBus> bus;
};

} // namespace hux_test
