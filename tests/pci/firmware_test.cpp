// The firmware table scans over the simulated machine's physical memory.
#include <cstring>

#include "os/huxbios.h"
#include "pci_fixture.h"

namespace {

using hux_test::LocationOf;
using hux_test::PciMachineTest;

// Runs the library's firmware table scans against simulated physical memory, once per test with
// the driver and once without it. The bool parameter picks the start in SetUp, after the base
// fixture has built the machine. Tests place or overwrite tables through `firmware`, call the
// scans, then check addresses, sizes, return codes and log lines. A test that places no ACPI
// tables relies on those the fixture already holds, whose root pointer is at 0xF6A40.
class Firmware : public PciMachineTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        PciMachineTest::SetUp();
        if (GetParam())
            StartWithDriver();
        else
            StartDriverless();
    }
};

TEST_P(Firmware, AcpiTablesAndTheMcfgWindow) {
    EXPECT_EQ(_HuxFindRsdPtrStructureTable(HUX_BIOS_AREA_START), 0xF6A40u);
    EXPECT_EQ(HuxTestBiosAcpi(), 0u);
    EXPECT_EQ(HuxTestBiosPciE(), 0u);
    UINT32 length = 0;
    EXPECT_EQ(_HuxGetAcpiAsfBaseAddress(&length, HUX_BIOS_AREA_START), sim::FirmwareTables::kTableMemory + 0x1000);
    EXPECT_EQ(length, 64u);
    EXPECT_EQ(_HuxGetAcpiMcfgBaseAddress(HUX_BIOS_AREA_START), 0xE0000000u);

    UINT32 address = 0;
    EXPECT_EQ(_HuxGetPciExpressBaseAddress(LocationOf(sim::PciAddress::at(3, 0, 1)), &address), 0u);
    // Each function has 4 KB of the window: base + (bus << 20) + (device << 15) + (function <<
    // 12). For 3:0.1 that is 0xE0000000 + 0x300000 + 0x1000.
    EXPECT_EQ(address, 0xE0301000u);
    EXPECT_EQ(Global_AcpiMcfgBaseAddrValid, 1);
    EXPECT_EQ(_HuxGetPciExpressBaseAddress(LocationOf(kTenGig), &address), 0u);
    EXPECT_EQ(address, 0xE0400000u);
    EXPECT_EQ(_HuxGetPciExpressBaseAddress(LocationOf(kTenGig), nullptr), 1u);
}

TEST_P(Firmware, SmbiosEntryPointAndTable) {
    const std::vector<UINT8> structures = {0, 24, 0, 0, 1, 2, 3, 4, 'S', 'I', 'M', 0, 0};
    firmware->place_smbios(0xF0000, 0xF1000, structures);
    EXPECT_EQ(_HuxFindSmbiosStructureTable(), 0xF0000u);
    UINT8 entry[31];
    UINT32 size = 0;
    // A null buffer with size 0 asks for the size: the call fails, yet still fills the entry point
    // and reports the 13 bytes needed.
    EXPECT_EQ(HuxGetSmbiosTables(entry, nullptr, &size), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, structures.size());
    EXPECT_EQ(std::memcmp(entry, "_SM_", 4), 0);
    std::vector<UINT8> table(64, 0xEE);
    size = 4;
    EXPECT_EQ(HuxGetSmbiosTables(entry, table.data(), &size), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, structures.size());
    // A roomy buffer succeeds, and the size comes back as the bytes used, 13, not the 64 offered.
    size = 64;
    EXPECT_EQ(HuxGetSmbiosTables(entry, table.data(), &size), 0u);
    EXPECT_EQ(size, structures.size());
    EXPECT_TRUE(std::equal(structures.begin(), structures.end(), table.begin()));
    // Table and size may both be null when only the entry point is wanted; a table without a size
    // is an error.
    EXPECT_EQ(HuxGetSmbiosTables(entry, nullptr, nullptr), 0u);
    EXPECT_EQ(HuxGetSmbiosTables(entry, table.data(), nullptr), 1u);
    EXPECT_EQ(HuxGetSmbiosTables(nullptr, nullptr, nullptr), 1u);
}

TEST_P(Firmware, IrqRoutingTableSkipsAnInvalidSize) {
    HuxEnableDebugPrint(0x400000);
    // A $PIR header alone takes 32 bytes and each slot entry 16, so this table has no entries,
    // while the 48-byte one after it has one. The scan must pass over the first and go on.
    firmware->place_pir(0xF5000, 32);
    firmware->place_pir(0xF5100, 48);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetPciIrqRoutingTable(nullptr, &size), HUX_NOT_ENOUGH_SPACE);
    EXPECT_EQ(size, 48u);
    EXPECT_TRUE(Logged("IRQ table size of 32 bytes not valid."));
    std::vector<UINT8> table(48, 0);
    EXPECT_EQ(HuxGetPciIrqRoutingTable(table.data(), &size), 0u);
    EXPECT_EQ(std::memcmp(table.data(), "$PIR", 4), 0);
    // Byte 6 is the low byte of the table's own size field.
    EXPECT_EQ(table[6], 48);
    EXPECT_EQ(HuxGetPciIrqRoutingTable(nullptr, nullptr), 1u);
}

TEST_P(Firmware, RsdtOfLength44HasTwoEntries) {
    HuxEnableDebugPrint(0x400000);
    const UINT32 rsdt = static_cast<UINT32>(sim::FirmwareTables::kTableMemory) + 0x8000;
    // An RSDT has a 36-byte header and 4-byte entries, so length 44 covers (44 - 36) / 4 = 2 of
    // them. The MCFG is reachable only through the third, so finding it would mean the scan
    // overran the length.
    const UINT32 first = rsdt + 0x100, second = rsdt + 0x200, third = rsdt + 0x300;
    firmware->place_table(first, "FACP", 36);
    firmware->place_table(second, "APIC", 36);
    firmware->place_mcfg(third, 0xD0000000);
    // The third entry is past the header's length: it is never examined.
    firmware->place_rsdt_with_length(rsdt, 44, {first, second, third});
    // Overwrites the fixture's root pointer, so the scan is led to this RSDT.
    firmware->place_rsdp(0xF6A40, rsdt);
    EXPECT_EQ(_HuxGetAcpiMcfgBaseAddress(HUX_BIOS_AREA_START), 0u);
    size_t examined = 0;
    for (const auto& line : LogLines())
        examined += line.rfind("The physical address of Entry no.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(examined, 2u);
    // The root pointer is found here but no MCFG, which gives a different code from the missing
    // root pointer in the EFI test.
    EXPECT_EQ(HuxTestBiosPciE(), 0xC86A1002u);
    EXPECT_EQ(HuxTestBiosAcpi(), 0xC86A1002u);
}

TEST_P(Firmware, EfiSystemTableNamesTheRootPointer) {
    // Clears the eight-byte root pointer signature, so the BIOS area scan finds nothing and only
    // the EFI system table can lead to the tables.
    firmware->write(0xF6A40, std::string(8, '\0'));
    EXPECT_EQ(HuxTestBiosAcpi(), 0xC86A1001u);
    EXPECT_EQ(HuxTestBiosPciE(), 0xC86A1001u);
    const UINT32 root = static_cast<UINT32>(sim::FirmwareTables::kTableMemory) + 0x9000;
    // The new root pointer refers back to the fixture's own tables, hence the usual MCFG base
    // below.
    firmware->place_rsdp(root, static_cast<UINT32>(sim::FirmwareTables::kTableMemory));
    char text[64];
    std::snprintf(text, sizeof(text), "ACPI20=0x%x\nACPI=0x%x\n", root, root);
    firmware->set_efi_systab(text);
    EXPECT_EQ(_HuxFindEfiRsdPtrStructureTable(), root);
    EXPECT_EQ(_HuxGetAcpiMcfgBaseAddress(HUX_BIOS_AREA_START), 0xE0000000u);
    firmware->set_efi_systab("SMBIOS=0xf0000\n");
    EXPECT_EQ(_HuxFindEfiRsdPtrStructureTable(), 0u);
}

TEST_P(Firmware, IscsiBootTableNamesTheAdapters) {
    EXPECT_FALSE(HuxIsAdapterIscsiBoot(LocationOf(kNic0)));
    firmware->place_ibft(0xE8000, sim::FirmwareTables::nic(1, 0, 0), sim::FirmwareTables::nic(4, 0, 0));
    EXPECT_EQ(_HuxFindIscsiIbftTable(), 0xE8000u);
    EXPECT_TRUE(HuxIsAdapterIscsiBoot(LocationOf(kNic0)));
    EXPECT_TRUE(HuxIsAdapterIscsiBoot(LocationOf(kTenGig)));
    // Same bus and device as the first adapter but function 1, so the function number must take
    // part in the match.
    EXPECT_FALSE(HuxIsAdapterIscsiBoot(LocationOf(kNic1)));
    EXPECT_TRUE(_LinuxHuxIsAdapterIscsiBoot(LocationOf(kTenGig)));
    EXPECT_FALSE(_LinuxHuxIsAdapterIscsiBoot(LocationOf(kNic1)));
}

TEST_P(Firmware, IscsiTableOfAnotherOemIsIgnored) {
    HuxEnableDebugPrint(0x200);
    // The table does name kNic0, so only the OEM ID can cause the refusal.
    firmware->place_ibft(0xC0000, sim::FirmwareTables::nic(1, 0, 0), 0, "OTHER");
    EXPECT_FALSE(HuxIsAdapterIscsiBoot(LocationOf(kNic0)));
    EXPECT_TRUE(Logged("OEM ID did not match (SIMIBFT)"));
    EXPECT_FALSE(_LinuxHuxIsAdapterIscsiBoot(LocationOf(kNic0)));
}

TEST_P(Firmware, FirstNicMatchEndsTheTest) {
    HuxEnableDebugPrint(0x200);
    // Both NIC entries name the same function, so a scan that went on after the first match would
    // log nic 2.
    firmware->place_ibft(0xA0100, sim::FirmwareTables::nic(1, 0, 1), sim::FirmwareTables::nic(1, 0, 1));
    EXPECT_TRUE(HuxIsAdapterIscsiBoot(LocationOf(kNic1)));
    EXPECT_FALSE(Logged("Testing against nic 2"));
    EXPECT_TRUE(Logged("iSCSI table was Found"));
}

INSTANTIATE_TEST_SUITE_P(Roads, Firmware, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("Driver") : std::string("Driverless");
});

// Plain tests outside the fixture: no machine is started, and a null mapping must yield zero or
// null.
TEST(FirmwareArguments, NullMappedAddresses) {
    EXPECT_EQ(_HuxReadMemoryAddress32(nullptr), 0u);
    EXPECT_EQ(_HuxFindIrqRoutingTable(nullptr), nullptr);
}

} // namespace
