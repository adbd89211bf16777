// The MAC addresses module 3 reads from the NVM and the LAN port a PCI
// function is, on the Dunmarrow Flat image and variants of it: each
// function's LAN address from its port's section, the LAN function select
// that swaps the ports, the port override of two first-generation devices,
// a configuration pointer of 0xFFFF, and the other address kinds.
#include "module3_fixture.h"

#include <cstring>

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint16_t kConfig = sim::kDunmarrowConfigSection;

class Module3AddressesTest : public Module3MachineTest {
  protected:
    // Both functions of one board over one NVM image, the library started
    // and both opened.
    void OpenBoth(std::vector<uint16_t> image = {}, const sim::TengigBoardConfig& base = {}) {
        sim::TengigBoardConfig config0 = base;
        config0.function = 0;
        auto first = MakeBoard(config0, std::move(image));
        sim::TengigBoardConfig config1 = base;
        config1.function = 1;
        auto second = std::make_shared<sim::TengigBoard>(config1, first->shared_eeprom());
        Place(kBoard, first, {}, {}, true);
        Place(kSecond, second);
        StartWithDriver();
        ASSERT_EQ(Open(kBoard, &function0), 0u);
        ASSERT_EQ(Open(kSecond, &function1), 0u);
    }
    std::vector<uint16_t> Image() {
        sim::DunmarrowFlatNvmOptions options;
        return sim::BuildDunmarrowFlatNvm(options);
    }
    std::array<UINT8, 6> LanAddress(HUX_ADAPTER_HANDLE handle) {
        std::array<UINT8, 6> mac = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac.data()), 0u);
        return mac;
    }
    static std::array<UINT8, 6> Plus(std::array<UINT8, 6> mac, UINT8 n) {
        mac[5] = static_cast<UINT8>(mac[5] + n);
        return mac;
    }

    const sim::PciAddress kSecond = sim::PciAddress::at(4, 0, 1);
    HUX_ADAPTER_HANDLE function0 = nullptr;
    HUX_ADAPTER_HANDLE function1 = nullptr;
};

TEST_F(Module3AddressesTest, EachFunctionReadsItsPortsAddress) {
    OpenBoth();
    const std::array<UINT8, 6> base = sim::TengigBoardConfig{}.mac;
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    EXPECT_EQ(HuxGetLanPort(function1), 1u);
    EXPECT_FALSE(_HuxQuorinGetLanFuncSelect(function0));
    EXPECT_EQ(LanAddress(function0), base);
    EXPECT_EQ(LanAddress(function1), Plus(base, 1));
    std::array<UINT8, 6> mac = {};
    EXPECT_EQ(HuxReadMacAddressFromEepromByIndex(function1, HUX_MAC_ADDRESS_LAN, mac.data(), 7), 0u);
    EXPECT_EQ(mac, Plus(base, 1));
}

TEST_F(Module3AddressesTest, TheFunctionSelectSwapsThePorts) {
    std::vector<uint16_t> image = Image();
    image[kConfig + 5] = 0x0008;
    sim::TengigNvmFixChecksum(image);
    OpenBoth(image);
    EXPECT_TRUE(_HuxQuorinGetLanFuncSelect(function0));
    EXPECT_EQ(HuxGetLanPort(function0), 1u);
    EXPECT_EQ(HuxGetLanPort(function1), 0u);
    const std::array<UINT8, 6> base = sim::TengigBoardConfig{}.mac;
    // Function 1 is port 0 and reads its address through word 9.
    EXPECT_EQ(LanAddress(function1), base);
    EXPECT_EQ(LanAddress(function0), Plus(base, 1));
    {
        // The first generation keeps the select in bit 10.
        const MacTypeAs first(function0, kMacGesmaro);
        EXPECT_FALSE(_HuxQuorinGetLanFuncSelect(function0));
    }
    {
        // From the fourth generation on it is bit 15 of word 1.
        const MacTypeAs fourth(function0, kMacRastovel);
        EXPECT_FALSE(_HuxQuorinGetLanFuncSelect(function0));
    }
}

TEST_F(Module3AddressesTest, SelectBitsOfOtherGenerations) {
    std::vector<uint16_t> image = Image();
    image[kConfig + 5] = 0x0400;
    image[1] = 0x8000;
    OpenBoth(image);
    EXPECT_FALSE(_HuxQuorinGetLanFuncSelect(function0));
    const MacTypeAs first(function0, kMacGesmaro);
    EXPECT_TRUE(_HuxQuorinGetLanFuncSelect(function0));
    const MacTypeAs fourth(function1, kMacRastovel);
    EXPECT_TRUE(_HuxQuorinGetLanFuncSelect(function1));
    EXPECT_EQ(_HuxQuorinGetLanPort(function1), 0u);
}

TEST_F(Module3AddressesTest, NoConfigurationSectionMeansNoSwap) {
    // Word 6 of 0xFFFF names no section: its word 5 lies beyond the NVM and
    // reads as 0, instead of wrapping round to word 4.
    std::vector<uint16_t> image = Image();
    image[6] = 0xFFFF;
    image[4] = 0x0008;
    OpenBoth(image);
    EXPECT_FALSE(_HuxQuorinGetLanFuncSelect(function0));
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    EXPECT_EQ(HuxGetLanPort(function1), 1u);
}

TEST_F(Module3AddressesTest, ThePortOverrideOfTwoDevices) {
    std::vector<uint16_t> image = Image();
    image[kConfig + 5] = 0x0401; // override on, port bit 1
    OpenBoth(image);
    // The board answers as one of the two devices with the override.
    function0->VendorInfo.Device = 0x10C7;
    function1->VendorInfo.Device = 0x10C8;
    // Select bit 3 clear: function 0 takes 1 - the port bit.
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    Board(kBoard)->nvm()[kConfig + 5] = 0x0400;
    EXPECT_EQ(HuxGetLanPort(function0), 1u);
    EXPECT_EQ(HuxGetLanPort(function1), 1u); // other functions keep their number
    // Without the override bit, or with the select set, the function number.
    Board(kBoard)->nvm()[kConfig + 5] = 0x0000;
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    Board(kBoard)->nvm()[kConfig + 5] = 0x0408;
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    EXPECT_EQ(HuxGetLanPort(function1), 1u);
    {
        // The first generation's select is bit 10: set, so no override.
        const MacTypeAs first(function0, kMacGesmaro);
        Board(kBoard)->nvm()[kConfig + 5] = 0x0400;
        EXPECT_TRUE(_HuxQuorinGetLanFuncSelect(function0));
        EXPECT_EQ(_HuxQuorinGetLanPort(function0), 0u);
    }
    function0->VendorInfo.Device = 0x10F8;
    function1->VendorInfo.Device = 0x10F8;
}

TEST_F(Module3AddressesTest, OtherAddressKinds) {
    std::vector<uint16_t> image = Image();
    // The alternative block: one entry per port; the read takes the first.
    image[55] = 0x0300;
    for (uint16_t i = 0; i < 6; ++i)
        image[0x0300 + i] = static_cast<uint16_t>(0x1100 + i);
    // The copy beside the PCI serial number: configuration section + 17.
    image[kConfig + 17] = 0x0201;
    image[kConfig + 18] = 0x0403;
    image[kConfig + 19] = 0x0605;
    OpenBoth(image);
    std::array<UINT8, 6> mac = {};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(function1, HUX_MAC_ADDRESS_ALTERNATE, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0x00, 0x11, 0x01, 0x11, 0x02, 0x11}));
    ASSERT_EQ(HuxReadMacAddressFromEeprom(function0, HUX_MAC_ADDRESS_PCI_SERIAL, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{1, 2, 3, 4, 5, 6}));
    UINT16 location = 0;
    ASSERT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, nullptr, 0, &location), 0u);
    EXPECT_EQ(location, kConfig + 17);
    // No storage-network block: all ones, no failure.
    ASSERT_EQ(HuxReadMacAddressFromEeprom(function0, HUX_MAC_ADDRESS_SAN, mac.data()), 0u);
    EXPECT_EQ(mac, (std::array<UINT8, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(HuxReadMacAddressFromEeprom(function0, HUX_MAC_ADDRESS_BMC, mac.data()), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(HuxReadMacAddressFromEeprom(function0, HUX_MAC_ADDRESS_PORT, mac.data()), HUX_FEATURE_NOT_SUPPORTED);
    // Serial-address locations by MAC type and image.
    std::vector<UINT16> small(5, 0);
    EXPECT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, small.data(), 5, &location), kConfigurationFailed);
    std::vector<UINT16> copy(image.begin(), image.begin() + 0x200);
    ASSERT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, copy.data(), 0x200, &location), 0u);
    EXPECT_EQ(location, kConfig + 17);
    ASSERT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, copy.data(), kConfig, &location), 0u);
    EXPECT_EQ(location, 0u); // the pointer lies beyond the image
    {
        const MacTypeAs fourth(function0, kMacRastovel);
        ASSERT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, copy.data(), 0x200, &location), 0u);
        EXPECT_EQ(location, kConfig + 4);
    }
    const MacTypeAs first(function0, kMacGesmaro);
    EXPECT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, copy.data(), 0x200, &location),
              HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(HuxReadMacAddressFromEeprom(function0, HUX_MAC_ADDRESS_PCI_SERIAL, mac.data()),
              HUX_FEATURE_NOT_SUPPORTED);
}

// The copy beside the PCI serial number sits a fixed distance past the
// configuration section: a section pointer near the end of the 16-bit word
// space puts it past that space, not on the image's first words.
TEST_F(Module3AddressesTest, SerialCopyPastTheWordSpaceIsNotStored) {
    std::vector<uint16_t> image = Image();
    image[kConfig + 17] = 0x0201;
    image[kConfig + 18] = 0x0403;
    image[kConfig + 19] = 0x0605;
    OpenBoth(image);
    struct Row {
        HUX_MAC_TYPE mac;
        UINT16 pointer; // the image's configuration pointer: + 17, + 17, + 4 pass 0xFFFF
    };
    for (const Row& row : {Row{kMacHalbrine, 0xFFF0}, Row{kMacPendrow, 0xFFF0}, Row{kMacRastovel, 0xFFFD}}) {
        SCOPED_TRACE(static_cast<int>(row.mac));
        const MacTypeAs as(function0, row.mac);
        std::vector<UINT16> big(image.begin(), image.end());
        big.resize(0x10000, 0xFFFF);
        big[6] = row.pointer;
        UINT16 location = 0x5555;
        ASSERT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, big.data(), 0x10000, &location), 0u);
        EXPECT_EQ(location, 0u);
        const std::vector<UINT16> first(big.begin() + 1, big.begin() + 4);
        std::vector<UINT16> buffer(0x10000);
        ASSERT_EQ(HuxWriteEepromImageToBuffer(function0, big.data(), 0x10000, FALSE, buffer.data(), 0x10000), 0u);
        EXPECT_EQ(std::vector<UINT16>(big.begin() + 1, big.begin() + 4), first) << "words 1 to 3 of the image";
        EXPECT_EQ(std::vector<UINT16>(buffer.begin() + 1, buffer.begin() + 4), first);
    }
}

} // namespace
} // namespace module3_test
