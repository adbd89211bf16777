// A simulated machine on the PCI bus model with a stand-in hardware module,
// for driving the registry and the adapter lifecycle along the real road:
//   0000:01:00.0  stand-in family device 0xFADE:0x0001 (register BAR0, flash
//                 BAR2, MSI, MSI-X in a 64-bit BAR4), PCI Express
//   0000:01:00.1  stand-in family device 0xFADE:0x0002
//   0000:02:00.0  switch virtual function 0x8086:0x15A5 (module 6)
//   0000:03:00.0  a device no module claims, 0x1234:0x5678
//   0000:00:1f.0  chipset LPC controller 0x8086:0x2918
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "testing/hux_test_support.h"
#include "os/hwbus_i.h"
#include "pci/pci_bus.h"
#include "tests/support/bus_fixture.h"

namespace hux_test {

// The stand-in module's behaviour and what it saw.
struct FakeModule {
    UINT16 vendor = 0xFADE;
    UINT16 extra_vendor = 0; // a second identity it claims (vendor, device)
    UINT16 extra_device = 0;
    UINT32 validity = 0;        // the constant it reports
    HUX_STATUS init_status = 0; // what its initialisation answers
    bool set_release_before_failing = false;
    std::vector<UINT32> seen_flags;
    std::vector<HUX_DEVICE_LOCATION> seen_locations;
    int releases = 0;
    std::vector<UINT16> words = std::vector<UINT16>(64, 0xFFFF);
    static FakeModule& Get();
    static const HUX_MODULE_ENTRY_POINTS& EntryPoints();
};

class MachineTest : public SimBusTest {
  protected:
    static constexpr uint64_t kRegisters = 0xFE000000ull;
    const sim::PciAddress kFake0 = sim::PciAddress::at(1, 0, 0);
    const sim::PciAddress kFake1 = sim::PciAddress::at(1, 0, 1);
    const sim::PciAddress kSwitchVf = sim::PciAddress::at(2, 0, 0);
    const sim::PciAddress kStranger = sim::PciAddress::at(3, 0, 0);
    const sim::PciAddress kLpc = sim::PciAddress::at(0, 0x1F, 0);

    void SetUp() override {
        SimBusTest::SetUp();
        FakeModule::Get() = FakeModule{};
        FakeModule::Get().validity = Global_DeviceValidityTable[8];
        registers = std::make_shared<sim::RegisterFile>();
        sim::PciFunction& fake = bus->add_function(kFake0);
        fake.identity(0xFADE, 0x0001, 0xFADE, 0x0100, 0x02)
            .class_code(0x02, 0x00)
            .multifunction()
            .memory_bar32(0, static_cast<uint32_t>(kRegisters), 0x20000, registers)
            .memory_bar32(2, 0xFE100000u, 0x10000)
            .memory_bar64(4, 0x2FE200000ull, 0x4000);
        fake.add_pcie_capability();
        fake.add_msi();
        fake.add_msix(16, 4, 0x2000);
        bus->add_function(kFake1).identity(0xFADE, 0x0002).class_code(0x02, 0x00).memory_bar32(0, 0xFE400000u, 0x20000);
        bus->add_function(kSwitchVf).identity(0x8086, 0x15A5).class_code(0x02, 0x00);
        bus->add_function(kStranger).identity(0x1234, 0x5678).class_code(0x02, 0x00);
        bus->add_function(kLpc).identity(0x8086, 0x2918).class_code(0x06, 0x01);
    }

    // Puts the stand-in module in the registry at a number.
    void InstallFake(UINT32 number = 8) { ASSERT_EQ(_HuxInstallTestModule(number, &FakeModule::EntryPoints()), 0u); }

    // The library's own location of a function, from its scan.
    static HUX_DEVICE_LOCATION ScannedLocation(sim::PciAddress address) {
        HUX_DEVICE_LOCATION plain = PlainLocation(address);
        HUX_DEVICE_LOCATION location{};
        EXPECT_EQ(HuxGetDeviceLocationFromPciSlot(&plain, &location), 0u);
        return location;
    }

    std::shared_ptr<sim::RegisterFile> registers;
};

} // namespace hux_test
