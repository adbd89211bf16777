// Chipset-integrated LAN functions and on-die-NVM controllers opened with
// the repair programs' flags along the real road, and released.
#include "tests/chipset/chipset_fixture.h"

#include "models/gigabit/chipset_nvm_image.h"

namespace chipset_test {
namespace {

TEST_F(MachineTest, ChipsetTypesAndOnDieControllersOpenWithTheToolFlagsAndRelease) {
    const unsigned types[] = {19, 22, 23, 24, 25};
    uint8_t bus = 2;
    for (unsigned type : types)
        AddChipset(bus++, device_of_type(type), {{"mac", "00:1B:21:0C:00:" + std::to_string(10 + type)}});
    AddOnDie(bus++, {{"mac", "00:1B:21:0D:00:31"}});
    AddOnDie(bus++, {{"mac", "00:1B:21:0D:00:32"}, {"device_id", "1532"}});
    StartWithDriver();
    // Every board opens from its location of one scan.
    const std::vector<HUX_DEVICE_LOCATION> scanned = hux_test::ScanLocations();
    for (const auto& board : machine->boards()) {
        SCOPED_TRACE(board->name());
        HUX_ADAPTER_HANDLE handle = OpenOrFail(scanned, board->functions().front());
        ASSERT_NE(handle, nullptr);
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
        const std::vector<uint16_t>* words = board->nvm();
        EXPECT_EQ(mac[0] | mac[1] << 8, (*words)[0]);
        EXPECT_EQ(mac[4] | mac[5] << 8, (*words)[2]);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
    EXPECT_EQ(OpenCount(), 0u);
}

} // namespace
} // namespace chipset_test
