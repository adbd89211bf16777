// A small simulated machine on the PCI bus model, started with the driver
// stand-in or driverless:
//   0000:00:00.0  host bridge
//   0000:00:02.0  display controller, 32-bit memory BAR
//   0000:00:1c.0  root port (multi-function), hot-plug slot 7, secondary bus 1
//   0000:01:00.0  gigabit NIC function 0 (64-bit BAR0, I/O BAR2, flash BAR3),
//                 PCI Express, MSI, MSI-X and VPD capabilities; bound to the
//                 base driver "tarskbe" with interface eth0
//   0000:01:00.1  gigabit NIC function 1, interface eth1
//   0000:01:00.3  gigabit NIC function 3 (no function 2)
//   0000:00:1c.4  root port, hot-plug slot 9, buses 2-4
//   0000:02:00.0  switch upstream port (no slot), buses 3-4
//   0000:03:01.0  switch downstream port (no slot), bus 4
//   0000:04:00.0  10-gigabit NIC, no base driver
//   0000:00:1f.0  ISA bridge (multi-function)
//   0000:00:1f.2  storage controller, I/O BARs only, 256-byte space
//   0001:00:00.0  a NIC of vendor 0x1678 on segment 1
// Firmware tables (ACPI with MCFG at 0xE0000000) are in physical memory and
// the configuration window is mapped there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pci/firmware_tables.h"
#include "types/hux_device.h"
#include "os/huxbios.h"
#include "pci/pci_bus.h"
#include "os/pci_i.h"
#include "os/pciexp_i.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/driver_log.h"

namespace hux_test {

inline HUX_DEVICE_LOCATION LocationOf(sim::PciAddress address) {
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = address.slot_word();
    return location;
}

inline sim::PciAddress AddressOf(const HUX_DEVICE_LOCATION& location) {
    return sim::PciAddress::from_slot_word(location.Words[0]);
}

class PciMachineTest : public SimBusTest {
  protected:
    static constexpr uint64_t kEcamBase = 0xE0000000ull;
    static constexpr uint64_t kNicRegisters = 0x1FEBC0000ull;

    const sim::PciAddress kHostBridge = sim::PciAddress::at(0, 0);
    const sim::PciAddress kDisplay = sim::PciAddress::at(0, 2);
    const sim::PciAddress kRootPort = sim::PciAddress::at(0, 0x1C, 0);
    const sim::PciAddress kNic0 = sim::PciAddress::at(1, 0, 0);
    const sim::PciAddress kNic1 = sim::PciAddress::at(1, 0, 1);
    const sim::PciAddress kNic3 = sim::PciAddress::at(1, 0, 3);
    const sim::PciAddress kRootPort2 = sim::PciAddress::at(0, 0x1C, 4);
    const sim::PciAddress kUpstream = sim::PciAddress::at(2, 0, 0);
    const sim::PciAddress kDownstream = sim::PciAddress::at(3, 1, 0);
    const sim::PciAddress kTenGig = sim::PciAddress::at(4, 0, 0);
    const sim::PciAddress kLpc = sim::PciAddress::at(0, 0x1F, 0);
    const sim::PciAddress kStorage = sim::PciAddress::at(0, 0x1F, 2);
    const sim::PciAddress kOtherSegment = sim::PciAddress::at(0, 0, 0, 1);

    void SetUp() override {
        SimBusTest::SetUp();
        _HuxResetFirmwareTableCache();
        _HuxResetPciExpressState();
        firmware = std::make_unique<sim::FirmwareTables>(host);
        BuildMachine();
    }

    void TearDown() override {
        SimBusTest::TearDown();
        firmware.reset();
    }

    void BuildMachine() {
        bus->add_function(kHostBridge).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
        bus->add_function(kDisplay)
            .identity(0x8086, 0x3E92, 0x1028, 0x0869, 0x02)
            .class_code(0x03, 0x00)
            .memory_bar32(0, 0xF6000000, 0x1000000)
            .interrupt(16);

        sim::PciFunction& port = bus->add_bridge(kRootPort, 1, 1);
        port.identity(0x8086, 0xA110).multifunction();
        port.hot_plug_slot(sim::SlotOptions{7, true, true, true, true});

        nic_registers = std::make_shared<sim::RegisterFile>();
        for (uint8_t function : {0, 1, 3}) {
            sim::PciFunction& nic = bus->add_function(sim::PciAddress::at(1, 0, function));
            nic.identity(0x8086, 0x10C9, 0x8086, 0xA03C, 0x01)
                .class_code(0x02, 0x00)
                .multifunction()
                .interrupt(static_cast<uint8_t>(10 + function));
            nic.memory_bar64(0, kNicRegisters + 0x100000u * function, 0x20000, function == 0 ? nic_registers : nullptr);
            nic.io_bar(2, static_cast<uint16_t>(0xE000 + 0x20 * function), 0x20);
            nic.memory_bar32(3, 0xFEBA0000u + 0x10000u * function, 0x4000);
            nic.add_pcie_capability(sim::PcieOptions{0, 1, 2});
            nic.add_msi();
            nic.add_msix(10, 3, 0);
            nic.add_vpd();
        }
        bus->add_base_driver("tarskbe");
        bus->add_interface("eth0", kNic0, "tarskbe");
        bus->add_interface("eth1", kNic1, "tarskbe");
        bus->bind(kNic0, "tarskbe");
        bus->bind(kNic1, "tarskbe");

        sim::PciFunction& port2 = bus->add_bridge(kRootPort2, 2, 4);
        port2.identity(0x8086, 0xA114);
        port2.hot_plug_slot(sim::SlotOptions{9, true, true, true, true});
        bus->add_bridge(kUpstream, 3, 4).identity(0x10B5, 0x8724);
        bus->add_bridge(kDownstream, 4, 4).identity(0x10B5, 0x8724);
        bus->add_function(kTenGig)
            .identity(0x8086, 0x10FB, 0x8086, 0x000C, 0x01)
            .class_code(0x02, 0x00)
            .memory_bar64(0, 0xFB000000, 0x80000)
            .memory_bar64(4, 0xFB100000, 0x4000)
            .interrupt(32)
            .add_pcie_capability(sim::PcieOptions{0, 0, 2});

        bus->add_function(kLpc, false).identity(0x8086, 0x2918).class_code(0x06, 0x01).multifunction();
        bus->add_function(kStorage, false)
            .identity(0x8086, 0x2922, 0x8086, 0x2922)
            .class_code(0x01, 0x06, 0x01)
            .io_bar(0, 0xF090, 8)
            .io_bar(1, 0xF080, 4)
            .io_bar(4, 0xF060, 32);

        bus->add_function(kOtherSegment)
            .identity(0x1678, 0x0300, 0x1678, 0x0001)
            .class_code(0x02, 0x00)
            .memory_bar32(0, 0xA0000000, 0x100000);

        bus->map_ecam(kEcamBase);
        firmware->standard_acpi(kEcamBase);
        bus->install_sockets();
    }

    std::vector<HUX_DEVICE_LOCATION> ScanAll() {
        UINT32 count = 0;
        EXPECT_EQ(HuxScanPciBus(nullptr, &count), HUX_NOT_ENOUGH_SPACE);
        std::vector<HUX_DEVICE_LOCATION> list(count);
        if (count != 0) {
            EXPECT_EQ(HuxScanPciBus(list.data(), &count), 0u);
        }
        return list;
    }

    // The driver log's messages (prefixes removed).
    std::vector<std::string> LogLines() const { return DriverLogMessages(host); }

    bool Logged(const std::string& text) const {
        for (const std::string& line : LogLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<sim::FirmwareTables> firmware;
    std::shared_ptr<sim::RegisterFile> nic_registers;
};

} // namespace hux_test
