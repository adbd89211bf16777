// The MAC addresses of a 40-gigabit NVM: every type read where the map
// version puts it, the offsets by type, MAC type and map version on images,
// writes by index and by type, and the adapter's addresses carried into
// another board's image (a duplicate port address replaced, two ports that
// meet on one image port, pointers reaching outside the image).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/device_i_calls.h"
#include "module5/zantor_nvm_i.h"
#include "tests/module5/module5_fixture.h"

namespace mac_address_test {
namespace {

using module5_test::Module5MachineTest;
namespace layout = sim::fortygig_nvm;

using Mac = std::array<UINT8, 6>;
constexpr Mac kMac = {0x00, 0x1B, 0x21, 0x40, 0x10, 0x00};

Mac Plus(Mac mac, unsigned add) {
    mac[5] = static_cast<UINT8>(mac[5] + add);
    return mac;
}

Mac Read(HUX_ADAPTER_HANDLE handle, HUX_MAC_ADDRESS_TYPE type, UINT32 index, HUX_STATUS* status = nullptr) {
    Mac mac{};
    const HUX_STATUS answer = HuxReadMacAddressFromEepromByIndex(handle, type, mac.data(), index);
    if (status != nullptr)
        *status = answer;
    else
        EXPECT_EQ(answer, 0u) << type << " " << index;
    return mac;
}

// Three words of an image at a word index as an address.
Mac InImage(const std::vector<uint16_t>& image, size_t at, size_t high) {
    Mac mac{};
    const size_t words[3] = {at, at + 1, high};
    for (size_t k = 0; k < 3; ++k) {
        mac[2 * k] = static_cast<UINT8>(image[words[k]]);
        mac[2 * k + 1] = static_cast<UINT8>(image[words[k]] >> 8);
    }
    return mac;
}

class MacAddresses : public Module5MachineTest {
  protected:
    void OpenWith(std::vector<uint16_t> image) {
        board = AddBoard(kBoard, {}, std::move(image));
        StartWithDriver();
        handle = OpenBoard();
        ASSERT_NE(handle, nullptr);
    }
    std::shared_ptr<sim::FortygigBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(MacAddresses, EveryTypeIsReadWhereItsMapPutsItAndBadIndexesAreRefused) {
    OpenWith(sim::BuildFortygigNvm({.mac = kMac}));
    Mac lan{};
    ASSERT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, lan.data()), 0u);
    EXPECT_EQ(lan, kMac);
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PF, 5), Plus(kMac, 5));
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_LAN, 15), Plus(kMac, 15));
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_SAN, 3), Plus(kMac, 0x23));
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_BMC, 2), Plus(kMac, 0x42));
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PORT, 1), Plus(kMac, 1));
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PCI_SERIAL, 0), (Mac{0x00, 0x1B, 0x21, 0xFF, 0xFE, 0x00}));
    struct Bad {
        HUX_MAC_ADDRESS_TYPE type;
        UINT32 index;
    };
    for (const Bad& bad :
         {Bad{HUX_MAC_ADDRESS_SAN, 16}, Bad{HUX_MAC_ADDRESS_PORT, 4}, Bad{HUX_MAC_ADDRESS_PCI_SERIAL, 1},
          Bad{HUX_MAC_ADDRESS_PF, 16}, Bad{HUX_MAC_ADDRESS_ALTERNATE, 0}}) {
        HUX_STATUS status = 0;
        (void)Read(handle, bad.type, bad.index, &status);
        EXPECT_EQ(status, 1u) << bad.type << " " << bad.index;
    }
    EXPECT_FALSE(handle->FlashInfo.FlashReadOwnership);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);

    // The offsets by MAC type and map version, on images (the first MAC
    // type here).
    std::vector<uint16_t> image = board->nvm();
    image[layout::kOldPortTable] = 0x0980;
    struct PortCase {
        uint16_t map;
        UINT32 offset, high;
    };
    for (const PortCase& c :
         {PortCase{0x1090, 0x0980 + 67 + 2, 0x0980 + 78 + 2}, PortCase{0x1095, 0x0980 + 88 + 2, 0x0980 + 99 + 2},
          PortCase{0x2003, 0x0980 + 88 + 2, 0x0980 + 99 + 2},
          PortCase{0x1016, layout::kPortTableAt + 2, layout::kPortHighAt + 2},
          PortCase{0x2020, layout::kPortTableAt + 2, layout::kPortHighAt + 2}}) {
        image[layout::kMapVersion] = c.map;
        UINT32 offset = 0, high = 0;
        ASSERT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_PORT, 1, &offset, &high, image.data(),
                                                static_cast<UINT32>(image.size())),
                  0u)
            << std::hex << c.map;
        EXPECT_EQ(offset, c.offset) << std::hex << c.map;
        EXPECT_EQ(high, c.high) << std::hex << c.map;
    }
    // Function addresses: refused on the first MAC type's maps up to 0x2010
    // (0x1016 excepted), 8 words further on from structure version 0x2001.
    UINT32 offset = 0;
    image[layout::kMapVersion] = 0x2010;
    EXPECT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_LAN, 0, &offset, nullptr, image.data(),
                                            static_cast<UINT32>(image.size())),
              0xC86A200Bu);
    image[layout::kMapVersion] = 0x1016;
    ASSERT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_PF, 2, &offset, nullptr, image.data(),
                                            static_cast<UINT32>(image.size())),
              0u);
    EXPECT_EQ(offset, layout::kLanAt + 4u * 2 + 1);
    image[layout::kStructureVersion] = 0x2001;
    ASSERT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_BMC, 1, &offset, nullptr, image.data(),
                                            static_cast<UINT32>(image.size())),
              0u);
    EXPECT_EQ(offset, layout::kBmcAt + 3u + 1);
    // A map version word of 0xFFFF; a pointer past the image.
    image[layout::kMapVersion] = 0xFFFF;
    EXPECT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_PORT, 0, &offset, nullptr, image.data(),
                                            static_cast<UINT32>(image.size())),
              0xC86A200Fu);
    image[layout::kMapVersion] = 0x2020;
    image[layout::kPfSection] = 0x7FF0;
    EXPECT_EQ(_HuxZantorGetMacAddressOffset(handle, HUX_MAC_ADDRESS_PF, 0, &offset, nullptr, image.data(), 0x1000),
              0xC86A200Au);
}

TEST_F(MacAddresses, WritesByIndexAndByTypeReachTheirWords) {
    OpenWith(sim::BuildFortygigNvm({.mac = kMac}));
    Mac lan = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(HuxWriteMacAddressToEeprom(handle, HUX_MAC_ADDRESS_LAN, lan.data()), 0u);
    EXPECT_EQ(InImage(board->nvm(), layout::kLanAt + 1, layout::kLanAt + 3), lan);
    Mac port = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x03};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_PORT, port.data(), 3), 0u);
    EXPECT_EQ(InImage(board->nvm(), layout::kPortTableAt + 6, layout::kPortHighAt + 6), port);
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PORT, 3), port);
    Mac san = {0x02, 0x01, 0x02, 0x03, 0x04, 0x05};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_SAN, san.data(), 7), 0u);
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_SAN, 7), san);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
}

// On a flat NVM the port and PCIe serial-number addresses are immediate
// fields the firmware serves: three fields from the type's id, one word
// each.
TEST_F(MacAddresses, AFlatNvmsPortAddressesAreTheFirmwaresImmediateFields) {
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.structure_version = 0x4000, .mac = kMac});
    OpenWith(image);
    std::map<uint32_t, uint16_t>& fields = board->firmware().nvm_config();
    fields[60] = 0x1100;
    fields[61] = 0x3322;
    fields[62] = 0x5544;
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PORT, 0), (Mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    Mac serial = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    ASSERT_EQ(HuxWriteMacAddressToEepromByIndex(handle, HUX_MAC_ADDRESS_PCI_SERIAL, serial.data(), 0), 0u);
    EXPECT_EQ(fields[61], 0x0302);
    EXPECT_EQ(fields[62], 0x0504);
    EXPECT_EQ(fields[63], 0x0706);
    EXPECT_EQ(Read(handle, HUX_MAC_ADDRESS_PCI_SERIAL, 0), serial);
}

// An immediate-field section of length 0xFFFF in an image that holds all
// of it: the walk over its pairs ends after the last one, with no field
// found, and the copy into the buffer is made with the section as it was.
TEST_F(MacAddresses, AnImmediateFieldSectionOfTheLongestLengthIsWalkedToItsEnd) {
    OpenWith(sim::BuildFortygigNvm({.mac = kMac}));
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.structure_version = 0x4000, .mac = kMac});
    image.resize(98306, 0xFFFF);
    image[layout::kImmediateFields] = 0x8008; // sector 8: word 0x8000
    image[0x8000] = 0xFFFF;
    std::vector<uint16_t> out(image.size());
    ASSERT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, out.data(),
                                          static_cast<UINT32>(out.size())),
              0u);
    EXPECT_TRUE(std::all_of(out.begin() + 0x8000, out.end(), [](uint16_t w) { return w == 0xFFFF; }));
    EXPECT_EQ(out[layout::kImmediateFields], 0x8008);
}

// Another board's image takes this board's addresses: the functions', the
// BMC's, the SAN's, the PCIe serial number's and the ports'. The image maps
// functions 0 and 1 to its port 0: adapter port 0 (main function 0) takes
// it, adapter port 1 the first image port without an address (1). Adapter
// port 2 holds function 6's address: it is written as its main function's.
TEST_F(MacAddresses, TheAdaptersAddressesGoIntoAnotherBoardsImage) {
    std::vector<uint16_t> own = sim::BuildFortygigNvm({.mac = kMac});
    const Mac function6 = Plus(kMac, 6);
    for (size_t k = 0; k < 3; ++k) {
        const uint16_t word = static_cast<uint16_t>(function6[2 * k] | function6[2 * k + 1] << 8);
        own[k < 2 ? layout::kPortTableAt + 4 + k : layout::kPortHighAt + 4] = word;
    }
    OpenWith(own);
    const Mac other = {0x00, 0xAA, 0x00, 0x99, 0x00, 0x00};
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.mac = other});
    image[layout::kPfPortsAt + 2] = 0; // function 1 on image port 0
    ASSERT_EQ(_HuxZantorWriteMacAddressToImage(handle, image.data(), static_cast<UINT32>(image.size())), 0u);
    for (unsigned pf = 0; pf < 16; ++pf)
        EXPECT_EQ(InImage(image, layout::kLanAt + 4 * pf + 1, layout::kLanAt + 4 * pf + 3), Plus(kMac, pf)) << pf;
    EXPECT_EQ(InImage(image, layout::kSanAt + 3 * 9 + 1, layout::kSanAt + 3 * 9 + 3), Plus(kMac, 0x29));
    EXPECT_EQ(InImage(image, layout::kBmcAt + 3 * 4 + 1, layout::kBmcAt + 3 * 4 + 3), Plus(kMac, 0x44));
    EXPECT_EQ(InImage(image, layout::kPciSerialAt, layout::kPciSerialAt + 2),
              (Mac{0x00, 0x1B, 0x21, 0xFF, 0xFE, 0x00}));
    auto image_port = [&](unsigned q) {
        return InImage(image, layout::kPortTableAt + 2 * q, layout::kPortHighAt + 2 * q);
    };
    EXPECT_EQ(image_port(0), kMac);
    EXPECT_EQ(image_port(1), Plus(kMac, 1));
    EXPECT_EQ(image_port(2), Plus(kMac, 2));
    EXPECT_EQ(image_port(3), Plus(kMac, 3));

    // An image whose auto-generated pointers lie outside it: refused with
    // nothing stored.
    std::vector<uint16_t> broken = sim::BuildFortygigNvm({.mac = other});
    broken[layout::kAutoGenerated] = 0x7FF0;
    const std::vector<uint16_t> before = broken;
    EXPECT_EQ(_HuxZantorWriteMacAddressToImage(handle, broken.data(), 0x1000), 0xC86A200Au);
    EXPECT_EQ(broken, before);
}

// An image without a function section (word 0x48 = 0xFFFF) takes none of
// the functions' addresses: their position's word, the section pointer plus
// 24 less 8 (this structure version), lies past the image. Summed in 16
// bits it wraps onto word 15, whose value (here 0x1E0) is then taken as the
// table's relative offset, and the addresses land on the words from 0x1F0.
TEST_F(MacAddresses, AnImageWithoutAFunctionSectionKeepsItsOtherBlocks) {
    OpenWith(sim::BuildFortygigNvm({.mac = kMac}));
    std::vector<uint16_t> image = sim::BuildFortygigNvm({.mac = {0x00, 0xAA, 0x00, 0x99, 0x00, 0x00}});
    image[layout::kPfSection] = 0xFFFF;
    image[15] = 0x01E0;
    const std::vector<uint16_t> before = image;
    std::vector<uint16_t> out(image.size());
    ASSERT_EQ(HuxWriteEepromImageToBuffer(handle, image.data(), static_cast<UINT32>(image.size()), FALSE, out.data(),
                                          static_cast<UINT32>(out.size())),
              0u);
    for (UINT32 at = 0x1E0; at < 0x300; ++at)
        EXPECT_EQ(out[at], before[at]) << std::hex << at;
}

} // namespace
} // namespace mac_address_test
