// Device recognition of the hardware modules of this build, on simulated
// devices and on identities: which module claims a device, its MAC type,
// its branding by location, the alternate-NVM answers, and the refusal of
// devices that no module claims.
#include <cstring>
#include <string>

#include "machine_fixture.h"
#include "module0/module0.h"
#include "module3/module3.h"
#include "module3/chip/quorin_api.h"
#include "module3/chip/quorin_type.h"
#include "module0/chip/tarsk_api.h"

namespace hux_test {
namespace {

// One simulated function together with the answers expected for it. A null name means that the
// branding test passes over the row.
struct Board {
    sim::PciAddress address;
    UINT16 vendor, device, sub_vendor, sub_device;
    UINT8 revision;
    UINT32 module;         // 0xFFFFFFFF: no module
    HUX_MAC_TYPE mac_type; // from the registry
    const char* name;      // branding by location
    // The answer expected from HuxIsHulvaneSupportedByAdapterFamily.
    bool hulvane;
};

// The rows use buses 4 to 11, clear of the functions the base fixture puts on buses 0 to 3. A new
// row must also stay off bus 12, where a later test adds its own board, and off 0x40, which has to
// remain empty. The last row's address is written out in other tests, so moving it means changing
// them as well.
const Board kBoards[] = {
    {sim::PciAddress::at(4, 0, 0), 0x8086, 0x1521, 0x103C, 0x17D1, 1, 0, 65, "Quad Port Gigabit Server Adapter", false},
    {sim::PciAddress::at(4, 0, 1), 0x8086, 0x10BE, 0x8086, 0x00AA, 0, 0, 51, "Gigabit Dual Port Server Adapter", false},
    {sim::PciAddress::at(5, 0, 0), 0x8086, 0x1229, 0x8086, 0x002E, 0x08, 1, 0x10008, "100 Megabit Desktop Adapter",
     false},
    // A chipset-integrated part has one type whatever its revision.
    {sim::PciAddress::at(5, 2, 0), 0x8086, 0x1039, 0x8086, 0x0001, 0x10, 1, 0x10011, nullptr, false},
    {sim::PciAddress::at(5, 1, 0), 0x8086, 0x1048, 0x8086, 0x0001, 0, 2, 0x20001, "10 Gigabit XF Server Adapter",
     false},
    {sim::PciAddress::at(6, 0, 0), 0x8086, 0x10FB, 0x8086, 0x0050, 1, 3, 0x30002, "10 Gigabit Dual Port Server Adapter",
     false},
    {sim::PciAddress::at(6, 0, 1), 0x8086, 0x1306, 0x8086, 0x0001, 0, 3, 0x30006, nullptr, true},
    {sim::PciAddress::at(7, 0, 0), 0x1678, 0x0100, 0x8086, 0x0001, 0, 4, 0x40001,
     "10 Gigabit Queue Pair Server Adapter", false},
    {sim::PciAddress::at(8, 0, 0), 0x8086, 0x1583, 0x8086, 0x0008, 0, 5, 0x50001, "40 Gigabit Dual Port Server Adapter",
     true},
    {sim::PciAddress::at(8, 0, 1), 0x8086, 0x37D3, 0x8086, 0x0019, 0, 5, 0x50003, "40 Gigabit Server Adapter", false},
    {sim::PciAddress::at(9, 0, 0), 0x8086, 0x15A4, 0x8086, 0x0001, 0, 6, 0x60001, nullptr, false},
    {sim::PciAddress::at(10, 0, 0), 0x8086, 0xF0A5, 0x8086, 0x0001, 0, 7, 0x70001,
     "Admin Queue Controller Network Connection", true},
    {sim::PciAddress::at(11, 0, 0), 0x8086, 0x2918, 0x8086, 0x0001, 0, 0xFFFFFFFFu, 0,
     "Chipset LPC Interface Controller", false},
    {sim::PciAddress::at(11, 0, 1), 0x1234, 0x5678, 0x1234, 0x0001, 0, 0xFFFFFFFFu, 0, "Unknown Device", false},
};

// Finds the first row with the device id and ignores the vendor, so ids in the table should stay
// unique.
const Board& BoardOf(UINT16 device) {
    for (const Board& board : kBoards)
        if (board.device == device)
            return board;
    // An id that is not listed gives the first row and no error, so callers have to pass an id
    // from the table.
    return kBoards[0];
}

class FamilyMachineTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The boards are added to those of the base fixture. Each is marked multifunction because
        // some share a slot, such as 4:0.0 and 4:0.1, and a PCI scan looks past function 0 only
        // when that function says there are more.
        for (const Board& board : kBoards)
            bus->add_function(board.address)
                .identity(board.vendor, board.device, board.sub_vendor, board.sub_device, board.revision)
                .class_code(0x02, 0x00)
                .multifunction();
        StartDriverless();
    }
};

// Asks the same question by location, by module number, by bare identity and by configuration
// image. The answers must agree, whichever form a caller holds.
TEST_F(FamilyMachineTest, EachFamilyClaimsItsDevicesAndTheRestAreRefused) {
    for (const Board& board : kBoards) {
        SCOPED_TRACE(std::to_string(board.address.bus) + " " + std::to_string(board.device));
        HUX_DEVICE_LOCATION location = PlainLocation(board.address);
        // Starts at the value that stands for no module, so a row without one passes whether the
        // call writes that value or leaves the variable alone.
        UINT32 module = 0xFFFFFFFFu;
        EXPECT_EQ(HuxDoesAnyModuleSupportDevice(&location, &module), board.module != 0xFFFFFFFFu ? TRUE : FALSE);
        EXPECT_EQ(module, board.module);
        EXPECT_EQ(HuxGetDeviceFamily(&location), board.module);
        EXPECT_EQ(HuxIsSupportedDeviceLocation(&location), board.module != 0xFFFFFFFFu ? TRUE : FALSE);
        // Exactly one module claims a device of this build.
        UINT32 claims = 0;
        // Asks each module directly instead of through the registry's search. With exactly one
        // claim, the order of that search cannot change the answer.
        for (UINT32 n = 0; n < HUX_MODULE_COUNT; ++n)
            claims += HuxModuleIsSupportedDevice(&location, n) ? 1u : 0u;
        EXPECT_EQ(claims, board.module != 0xFFFFFFFFu ? 1u : 0u);
        EXPECT_EQ(HuxModuleGetMacTypeFromPci(&location), board.mac_type);
        EXPECT_EQ(HuxIsHulvaneSupportedByAdapterFamily(&location), board.hulvane ? TRUE : FALSE);
        // The same answers on the device's identity.
        HUX_ADAPTER_VENDOR_INFO info{board.vendor, board.device, board.sub_vendor, board.sub_device, board.revision};
        // Set back because the call by location has left its module number here, which would hide
        // a second call that writes nothing.
        module = 0xFFFFFFFFu;
        (void)HuxDoesAnyModuleSupportDeviceFromVendorInfo(&info, &module);
        EXPECT_EQ(module, board.module);
        PCI_DEVICE image{};
        ASSERT_EQ(HuxGetPciDeviceInformation(location, &image, 16), 0u);
        EXPECT_EQ(HuxIsSupportedDevice(&image), board.module != 0xFFFFFFFFu ? TRUE : FALSE);
        // Only unclaimed rows are checked: with no module to ask, the call ends with the same
        // status that refuses an opening.
        if (board.module == 0xFFFFFFFFu) {
            HUX_DEVICE device{};
            EXPECT_EQ(HuxModuleGetDeviceInformation(location, &device), 0xC86A201Fu);
        }
    }
}

TEST_F(FamilyMachineTest, BrandingByLocationComesFromTheClaimingModulesTable) {
    for (const Board& board : kBoards) {
        // These rows state no expected text, so there is nothing to compare.
        if (board.name == nullptr)
            continue;
        SCOPED_TRACE(board.name);
        HUX_DEVICE_LOCATION location = PlainLocation(board.address);
        CHAR buffer[128];
        // The size goes in as the buffer's capacity and comes back as the length of the text
        // without its terminator.
        UINT32 size = sizeof(buffer);
        EXPECT_EQ(HuxGetDeviceBrandingString(&location, buffer, &size), 0u);
        EXPECT_STREQ(buffer, board.name);
        EXPECT_EQ(size, std::strlen(board.name));
        // The location from the library's scan gives the same text.
        HUX_DEVICE_LOCATION scanned = ScannedLocation(board.address);
        // The capacity has to be restored before each call. After "40 Gigabit Server Adapter" the
        // variable holds 25, and the text needs 26 bytes with its terminator.
        size = sizeof(buffer);
        EXPECT_EQ(HuxGetDeviceBrandingString(&scanned, buffer, &size), 0u);
        EXPECT_STREQ(buffer, board.name);
        // And the configuration image.
        PCI_DEVICE image{};
        ASSERT_EQ(HuxGetPciDeviceInformation(location, &image, 16), 0u);
        size = sizeof(buffer);
        EXPECT_EQ(HuxGetPciDeviceBrandingString(&image, buffer, &size), 0u);
        EXPECT_STREQ(buffer, board.name);
        // A module's entry point refuses a device of another family.
        if (board.module < 8) {
            // Gives a different module for each number from 0 to 7; module 7 wraps round to 0.
            // Rows without a module do not get here, as 0xFFFFFFFF is not below 8.
            const UINT32 other = (board.module + 1) % 8;
            size = sizeof(buffer);
            EXPECT_EQ(HuxModuleGetDeviceBrandingString(&location, buffer, &size, other), 0xC86A201Fu);
        }
    }
    // Eight bytes hold seven characters and the terminator, so "Unknown Device" is cut to
    // "Unknown". The size still reports the full 14 characters, which tells the caller how much
    // room the text needs.
    CHAR buffer[8];
    UINT32 size = sizeof(buffer);
    HUX_DEVICE_LOCATION stranger = PlainLocation(sim::PciAddress::at(11, 0, 1));
    EXPECT_EQ(HuxGetDeviceBrandingString(&stranger, buffer, &size), 0xC86A0002u);
    EXPECT_STREQ(buffer, "Unknown");
    EXPECT_EQ(size, 14u);
    // Each of the three calls has one null argument and two good ones, so each pointer is shown to
    // be checked by itself.
    EXPECT_EQ(HuxGetDeviceBrandingString(nullptr, buffer, &size), 1u);
    EXPECT_EQ(HuxGetDeviceBrandingString(&stranger, nullptr, &size), 1u);
    EXPECT_EQ(HuxGetDeviceBrandingString(&stranger, buffer, nullptr), 1u);
}

TEST_F(FamilyMachineTest, DevicesNoModuleClaimsOpenNothing) {
    // Every module opens its adapters (their own tests follow that road);
    // a device no module claims is refused before a slot is taken.
    for (const Board& board : kBoards) {
        // Claimed boards are left out because opening them would run the real module's
        // initialisation.
        if (board.module != 0xFFFFFFFFu)
            continue;
        SCOPED_TRACE(board.device);
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(HuxInitializeAdapter(PlainLocation(board.address), nullptr, &handle, 0x60000000), 0xC86A201Fu);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(OpenCount(), 0u);
    }
}

TEST_F(FamilyMachineTest, MacTypeEntryPointsReadTheLocation) {
    // A value that no module reports, so a call that succeeds without writing the type would be
    // noticed.
    HUX_MAC_TYPE mac_type = 0xDEAD;
    HUX_DEVICE_LOCATION gigabit = PlainLocation(BoardOf(0x1521).address);
    EXPECT_EQ(_HuxGetMacTypeFromPciModule0(&gigabit, &mac_type), 0u);
    EXPECT_EQ(mac_type, 65u);
    HUX_DEVICE_LOCATION ten = PlainLocation(BoardOf(0x10FB).address);
    EXPECT_EQ(_HuxGetMacTypeFromPciModule3(&ten, &mac_type), 0u);
    EXPECT_EQ(mac_type, 0x30002u);
    // A location with no function behind it: the read fails and the type
    // stays 0.
    HUX_DEVICE_LOCATION empty = PlainLocation(sim::PciAddress::at(0x40, 3, 0));
    // Modules 2 and 4 are left out because they answer without reading the device and so cannot
    // fail here.
    for (UINT32 n : {0u, 1u, 3u, 5u, 6u, 7u}) {
        SCOPED_TRACE(n);
        // Preset again for each module, so the 0 below proves that a failed read clears the
        // caller's variable.
        mac_type = 0xDEAD;
        EXPECT_NE(Global_HardwareModules[n].GetMacTypeFromPci(&empty, &mac_type), 0u);
        EXPECT_EQ(mac_type, 0u);
        EXPECT_FALSE(Global_HardwareModules[n].IsSupportedDevice(&empty));
    }
    // The first 10-gigabit and the queue-pair families answer their one
    // type without reading.
    EXPECT_EQ(_HuxGetMacTypeFromPciModule2(&empty, &mac_type), 0u);
    EXPECT_EQ(mac_type, 0x20001u);
    EXPECT_EQ(_HuxGetMacTypeFromPciModule4(&empty, &mac_type), 0u);
    EXPECT_EQ(mac_type, 0x40001u);
    // A null location is refused by all eight, including the two that do not read the device for
    // its type.
    for (UINT32 n = 0; n < 8; ++n)
        EXPECT_FALSE(Global_HardwareModules[n].IsSupportedDevice(nullptr)) << n;
}

TEST_F(FamilyMachineTest, VirtualFunctionLocationsAreDecidedByTheirServingModule) {
    // A location as a family's virtual-function scan makes it.
    HUX_DEVICE_LOCATION location = PlainLocation(BoardOf(0x1521).address);
    location.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
    location.Vf.IsVirtualDevice = 1;
    location.Vf.SupportedModule = 0;
    EXPECT_TRUE(HuxIsSupportedDeviceModule0(&location));
    location.Vf.SupportedModule = 1;
    // The identity behind this location still belongs to module 0. With the signature present, the
    // module number in the location decides instead.
    EXPECT_FALSE(HuxIsSupportedDeviceModule0(&location));
    // Unsigned, the identity is read, but the virtual byte still decides.
    location.Vf.ReservedForSignature = 0;
    EXPECT_FALSE(HuxIsSupportedDeviceModule0(&location));
    location.Vf.SupportedModule = 0;
    HUX_DEVICE_LOCATION stranger = PlainLocation(sim::PciAddress::at(11, 0, 1));
    stranger.Vf.IsVirtualDevice = 1;
    // The identity 0x1234:0x5678 is not one of module 0's, yet the location is claimed. For a
    // virtual device the fields of the location outweigh what the bus says.
    EXPECT_TRUE(HuxIsSupportedDeviceModule0(&stranger));
}

// Keeps one adapter open and changes the EEPROM word, the flags and the buffer size between calls.
// The text follows each change, so the override is decided anew on every call.
TEST_F(FamilyMachineTest, AdapterOverrideNamesTheOneBoardWhoseEepromSaysSo) {
    // A stand-in in module 0's place opens the one board the override names.
    bus->add_function(sim::PciAddress::at(12, 0, 0)).identity(0x8086, 0x107B, 0x1028, 0x018A, 0).class_code(2, 0);
    FakeModule::Get().vendor = 0xFFFF;
    FakeModule::Get().extra_vendor = 0x8086;
    FakeModule::Get().extra_device = 0x107B;
    FakeModule::Get().validity = Global_DeviceValidityTable[0];
    InstallFake(0);
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(sim::PciAddress::at(12, 0, 0), &handle, 0x60000000), 0u);
    CHAR buffer[64];
    UINT32 size = sizeof(buffer);
    FakeModule::Get().words[3] = 0x0000; // bit 11 clear
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Gigabit Dual Port Server Connection");
    // Bit 11 set: the module's own text stays.
    FakeModule::Get().words[3] = 0x0800;
    size = sizeof(buffer);
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Stand-in Family Adapter");
    // Without EEPROM access the override is not looked at.
    FakeModule::Get().words[3] = 0x0000;
    // Changes the flag in the open record itself: 0x60000000 becomes 0x40000000, and the next call
    // already acts on it.
    handle->InitFlags &= ~0x20000000u;
    size = sizeof(buffer);
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Stand-in Family Adapter");
    // Put back because the cut override text below needs EEPROM access again.
    handle->InitFlags |= 0x20000000u;
    // The override text is cut to the buffer's size too.
    size = 30;
    // Of 30 bytes one goes to the terminator, which leaves 29 of the 35 characters. The size comes
    // back as the full 35.
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, buffer, &size), 0xC86A0002u);
    EXPECT_STREQ(buffer, "Gigabit Dual Port Server Conn");
    EXPECT_EQ(size, 35u);
    // A buffer too small for the module's text ends there.
    size = 8;
    // The word and the flag would still select the override, but the module's own text is fetched
    // first and does not fit in 8 bytes. That failure ends the call, so the cut text and the
    // length 23 are the module's.
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, buffer, &size), 0xC86A0002u);
    EXPECT_STREQ(buffer, "Stand-i");
    EXPECT_EQ(size, 23u);
    // A handle that is not in the table is answered with 1, as a null buffer is, and not with the
    // stale-handle status of the register and EEPROM calls.
    EXPECT_EQ(HuxGetAdapterBrandingString(reinterpret_cast<HUX_ADAPTER_HANDLE>(0x10), buffer, &size), 1u);
    EXPECT_EQ(HuxGetAdapterBrandingString(handle, nullptr, &size), 1u);
}

// ---- identity tables, without a machine ---------------------------------------

TEST(GigabitRecognition, ChipTypesMapToTheFamilysTypes) {
    // The index is the chip layer's type. Several chips can share one family type: 5 to 8 all give
    // 8, and both 30 and 34 give 67. The array is sized by the library's constant, so a chip type
    // added there without a value here is expected to map to 0.
    const UINT32 expected[HUX_OMBREL_CHIP_MAC_TYPES] = {
        0,  1,  3,  6,  7,  8,  8,  8,  8,  11, 11, 13, 13, 20, 20, 30, 31, 31,
        40, 50, 51, 52, 53, 54, 55, 57, 60, 62, 64, 65, 67, 68, 69, 63, 67,
    };
    for (UINT32 chip = 0; chip < HUX_OMBREL_CHIP_MAC_TYPES; ++chip)
        EXPECT_EQ(_HuxOmbrelMapChipMacType(chip), expected[chip]) << chip;
    // The table ends at index 34, so 35 is the first value past it. It and the largest value both
    // give 0.
    EXPECT_EQ(_HuxOmbrelMapChipMacType(35), 0u);
    EXPECT_EQ(_HuxOmbrelMapChipMacType(0xFFFFFFFFu), 0u);
}

TEST(GigabitRecognition, EveryChipLayerDeviceIdIsRecognisedUnderTheFamilyVendorOnly) {
    for (const tarsk_device_id_range& row : tarsk_device_id_table) {
        // The range includes its last id. The counter is 32 bits wide so that it can pass an upper
        // end of 0xFFFF and stop.
        for (UINT32 id = row.first; id <= row.last; ++id) {
            SCOPED_TRACE(id);
            PCI_DEVICE image{};
            image.VendorId = 0x8086;
            image.DeviceId = static_cast<UINT16>(id);
            const UINT32 mac_type = _HuxOmbrelGetMacIdFromPci(&image, nullptr);
            EXPECT_NE(mac_type, 0u);
            EXPECT_TRUE(HuxIsFelvon1000Device(&image));
            HUX_ADAPTER_VENDOR_INFO info{0x8086, static_cast<UINT16>(id), 0, 0, 0};
            EXPECT_TRUE(_HuxIsSupportedDeviceModule0FromVendorInfo(&info));
            // Only the vendor changes, so the refusals below cannot come from the device id.
            image.VendorId = 0x8087;
            info.Vendor = 0x8087;
            EXPECT_FALSE(HuxIsFelvon1000Device(&image));
            EXPECT_FALSE(_HuxIsSupportedDeviceModule0FromVendorInfo(&info));
        }
    }
    PCI_DEVICE image{};
    image.VendorId = 0x8086;
    image.DeviceId = 0x0001;
    // Here the vendor is right and the device id is unknown. Without a record to fall back on, the
    // type is 0.
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, nullptr), 0u);
    EXPECT_FALSE(HuxIsFelvon1000Device(nullptr));
}

// Device 0x10BE is looked up as 0x10F5 and 0xFF20 as 0xF0E0. Callers without a record see only the
// resulting type; a record shows the id that was really used.
TEST(GigabitRecognition, TwoDeviceIdsAreReadAsOthersAndVirtualFunctionsAreKnown) {
    PCI_DEVICE image{};
    image.VendorId = 0x8086;
    image.DeviceId = 0x10BE;
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, nullptr), 51u);
    image.DeviceId = 0xFF20;
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, nullptr), 60u);
    // A record passed in keeps the id the chip layer knows, and the copied
    // identity; its type is not cleared first.
    auto* hw = static_cast<tarsk_hw*>(HUX_ALLOC(sizeof(tarsk_hw)));
    ASSERT_NE(hw, nullptr);
    image.DeviceId = 0x10BE;
    image.RevisionId = 3;
    image.SubsystemVendorId = 0x1028;
    image.SubsystemId = 0x0042;
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, hw), 51u);
    EXPECT_EQ(hw->device_id, 0x10F5);
    EXPECT_EQ(hw->vendor_id, 0x8086);
    EXPECT_EQ(hw->revision_id, 3);
    EXPECT_EQ(hw->subsystem_vendor_id, 0x1028);
    EXPECT_EQ(hw->subsystem_device_id, 0x0042);
    image.DeviceId = 0xFF20;
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, hw), 60u);
    EXPECT_EQ(hw->device_id, 0xF0E0);
    image.DeviceId = 0x0001; // unknown: the record's type stays
    // The answer 60 is left over from the lookup before. A caller that reuses a record cannot tell
    // an unknown device by a type of 0.
    EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, hw), 60u);
    HUX_FREE(hw);

    for (UINT16 id : {0x10CA, 0x152D}) {
        image.DeviceId = id;
        EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, nullptr), 63u) << id;
        EXPECT_TRUE(_HuxOmbrelIsVirtualFunction(id));
    }
    for (UINT16 id : {0x1520, 0x152F}) {
        image.DeviceId = id;
        EXPECT_EQ(_HuxOmbrelGetMacIdFromPci(&image, nullptr), 67u) << id;
        EXPECT_TRUE(_HuxOmbrelIsVirtualFunction(id));
    }
    UINT32 virtual_functions = 0;
    // Goes through all 65536 ids. A total of 4 proves that the ids checked above are the only
    // virtual functions. The counter is wider than 16 bits because a UINT16 would wrap to 0 and
    // never end the loop.
    for (UINT32 id = 0; id <= 0xFFFF; ++id)
        virtual_functions += _HuxOmbrelIsVirtualFunction(static_cast<UINT16>(id)) ? 1u : 0u;
    EXPECT_EQ(virtual_functions, 4u);
}

TEST(GigabitRecognition, AdapterTypeIsSetFromItsVendorInformation) {
    // Zero-initialised, so AdapterInterface is null: the type can be set before the adapter has a
    // chip record.
    HUX_ADAPTER_STRUCTURE adapter{};
    adapter.VendorInfo = {0x8086, 0x10BE, 0x8086, 0x00AA, 0};
    EXPECT_TRUE(_HuxOmbrelSetMacIdFromPci(&adapter));
    EXPECT_EQ(adapter.HuxMacType, 51u);
    auto* hw = static_cast<tarsk_hw*>(HUX_ALLOC(sizeof(tarsk_hw)));
    adapter.AdapterInterface = hw;
    EXPECT_TRUE(_HuxOmbrelSetMacIdFromPci(&adapter));
    // With a record attached, the lookup also fills it in, using the substituted id.
    EXPECT_EQ(hw->device_id, 0x10F5);
    // Detached before the memory is freed, because the next call would otherwise write through the
    // old pointer.
    adapter.AdapterInterface = nullptr;
    HUX_FREE(hw);
    adapter.VendorInfo.Device = 0x0001;
    EXPECT_FALSE(_HuxOmbrelSetMacIdFromPci(&adapter));
    // A failed lookup overwrites the 51 from before, so the adapter does not keep the type of
    // another device.
    EXPECT_EQ(adapter.HuxMacType, 0u);
}

TEST(TenGigabitRecognition, ChipTypesMapToTheFamilysTypes) {
    // Five chip types, 3, 5 and 9 to 11, share 0x30064, the type that the virtual function ids
    // below also get. The last valid index is 11, so 12 is the first value that falls outside.
    const HUX_MAC_TYPE expected[HUX_QUORIN_CHIP_MAC_TYPES] = {
        0, 0x30001, 0x30002, 0x30064, 0x30003, 0x30064, 0x30004, 0x30005, 0x30006, 0x30064, 0x30064, 0x30064,
    };
    for (UINT32 chip = 0; chip < HUX_QUORIN_CHIP_MAC_TYPES; ++chip)
        EXPECT_EQ(_HuxQuorinMapChipMacType(chip), expected[chip]) << chip;
    EXPECT_EQ(_HuxQuorinMapChipMacType(12), 0u);
}

TEST(TenGigabitRecognition, EveryChipLayerDeviceIdIsRecognisedUnderTheFamilyVendorOnly) {
    UINT32 rows = 0;
    const quorin_device_map_row* map = quorin_device_map(&rows);
    // With an empty map the loop would check nothing and the test would still pass.
    ASSERT_GT(rows, 0u);
    for (UINT32 i = 0; i < rows; ++i) {
        SCOPED_TRACE(map[i].device_id);
        PCI_DEVICE image{};
        image.VendorId = 0x8086;
        image.DeviceId = map[i].device_id;
        // The expected value goes through the mapping checked in the test above, so a failure here
        // points at the lookup of the id.
        EXPECT_EQ(_HuxQuorinGetMacTypeFromPci(&image), _HuxQuorinMapChipMacType(map[i].type));
        EXPECT_TRUE(_HuxIsFelvonQuorinDevice(&image));
        image.VendorId = 0x1234;
        EXPECT_FALSE(_HuxIsFelvonQuorinDevice(&image));
        HUX_ADAPTER_VENDOR_INFO info{0x1234, map[i].device_id, 0, 0, 0};
        EXPECT_FALSE(_HuxIsSupportedDeviceModule3FromVendorInfo(&info));
        info.Vendor = 0x8086;
        EXPECT_TRUE(_HuxIsSupportedDeviceModule3FromVendorInfo(&info));
    }
    for (UINT16 id : {0x10ED, 0x152E, 0x1515, 0x1530}) {
        PCI_DEVICE image{};
        image.VendorId = 0x8086;
        image.DeviceId = id;
        EXPECT_EQ(_HuxQuorinGetMacTypeFromPci(&image), 0x30064u) << id;
        EXPECT_TRUE(_HuxQuorinIsVirtualFunction(id));
    }
    UINT32 virtual_functions = 0;
    // As in the gigabit family, the count over every possible id shows that the four listed above
    // are the only ones.
    for (UINT32 id = 0; id <= 0xFFFF; ++id)
        virtual_functions += _HuxQuorinIsVirtualFunction(static_cast<UINT16>(id)) ? 1u : 0u;
    EXPECT_EQ(virtual_functions, 4u);
}

TEST(TenGigabitRecognition, SharedCodeTypeClearsTheRecordAndSkipsOtherVendors) {
    auto* hw = static_cast<quorin_hw*>(HUX_ALLOC(sizeof(quorin_hw)));
    ASSERT_NE(hw, nullptr);
    // A known type is set beforehand, so the unknown type afterwards proves that the call clears
    // it.
    hw->mac.type = quorin_mac_halbrineEB;
    hw->vendor_id = 0x1234;
    hw->device_id = 0x10FB;
    // The device id is a valid one, so the 0 is due to the vendor alone. Correcting only the
    // vendor gives 0x30002 below.
    EXPECT_EQ(_HuxQuorinGetMacTypeFromSharedCode(hw), 0u);
    EXPECT_EQ(hw->mac.type, quorin_mac_unknown);
    hw->vendor_id = 0x8086;
    EXPECT_EQ(_HuxQuorinGetMacTypeFromSharedCode(hw), 0x30002u);
    hw->device_id = 0x0001;
    // Unlike the gigabit lookup, which keeps the type of a reused record, this one clears it
    // first, so an unknown id gives 0 even after a success.
    EXPECT_EQ(_HuxQuorinGetMacTypeFromSharedCode(hw), 0u);
    HUX_FREE(hw);

    HUX_ADAPTER_STRUCTURE adapter{};
    // Not a type of this family, so both the success and the failure below must overwrite it.
    adapter.HuxMacType = 0x1234;
    adapter.VendorInfo = {0x8086, 0x1528, 0x8086, 0x0001, 1};
    EXPECT_TRUE(_HuxQuorinSetMacTypeFromPci(&adapter));
    EXPECT_EQ(adapter.HuxMacType, 0x30003u);
    adapter.VendorInfo.Vendor = 0x1234;
    EXPECT_FALSE(_HuxQuorinSetMacTypeFromPci(&adapter));
    // The failure replaces the 0x30003 of the successful call with 0.
    EXPECT_EQ(adapter.HuxMacType, 0u);
}

} // namespace
} // namespace hux_test
