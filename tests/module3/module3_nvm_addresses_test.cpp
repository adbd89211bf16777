// Writing the MAC addresses a 10-gigabit NVM keeps, and the NVM's version
// text, tracking id, pointer words and ASF support, on the Dunmarrow Flat
// image with a configuration section (word 6), an alternative MAC block
// (word 55) and both storage-network blocks (words 39 and 40); and the
// board's own addresses carried into a new image before it is written.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "models/tengig/tengig_variants.h"
#include "module3/quorin_nvm_i.h"
#include "module3_fixture.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint16_t kNvmConfigSection = 0x0140;
constexpr uint16_t kSerial = kNvmConfigSection + 17;
constexpr uint16_t kAlternativeMac = 0x0300;
constexpr uint16_t kAlternativeSan = 0x0310;
constexpr uint16_t kSan = 0x0320;
constexpr uint16_t kLan0 = sim::kDunmarrowLan0Section;
constexpr uint16_t kLan1 = sim::kDunmarrowLan1Section;

using Mac = std::array<UINT8, 6>;
constexpr Mac kNew = {0x00, 0x1B, 0x21, 0x11, 0x22, 0x33};

std::array<uint16_t, 3> Words(const Mac& mac) {
    return {static_cast<uint16_t>(mac[0] | mac[1] << 8), static_cast<uint16_t>(mac[2] | mac[3] << 8),
            static_cast<uint16_t>(mac[4] | mac[5] << 8)};
}

// The Dunmarrow Flat image with a configuration section, an alternative
// MAC block, both storage-network blocks, and words 5 of the section as
// given.
std::vector<uint16_t> Image(uint16_t control = 0, const Mac& mac = sim::TengigBoardConfig{}.mac) {
    sim::DunmarrowFlatNvmOptions options;
    options.mac = mac;
    std::vector<uint16_t> image = sim::BuildDunmarrowFlatNvm(options);
    image[6] = kNvmConfigSection;
    image[kNvmConfigSection] = 0x0018;
    for (uint16_t i = 1; i <= 0x18; ++i)
        image[kNvmConfigSection + i] = 0;
    image[kNvmConfigSection + 5] = control;
    for (unsigned i = 0; i < 3; ++i)
        image[kSerial + i] = Words(mac)[i];
    image[55] = kAlternativeMac;
    image[39] = kAlternativeSan;
    image[40] = kSan;
    for (uint16_t i = 0; i < 7; ++i) {
        image[kAlternativeMac + i] = static_cast<uint16_t>(0x0A00 + i);
        image[kAlternativeSan + i] = static_cast<uint16_t>(0x0B00 + i);
        image[kSan + i] = static_cast<uint16_t>(0x0C00 + i);
    }
    sim::TengigNvmFixChecksum(image);
    return image;
}

class Module3NvmAddressesTest : public Module3MachineTest {
  protected:
    void TearDown() override {
        word_writes = 0;
        failing_write = 0;
        failing_read = ~0u;
        Module3MachineTest::TearDown();
    }

    // Function 0 (and 1, over the same NVM) of a board with `image`.
    void OpenBoard(std::vector<uint16_t> image, bool both = false, sim::TengigBoardConfig config = {}) {
        config.function = 0;
        board = MakeBoard(config, std::move(image));
        PlaceFunction(kBoard, board, both);
        if (both) {
            config.function = 1;
            second = std::make_shared<sim::TengigBoard>(config, board->shared_eeprom());
            PlaceFunction(kSecond, second, true);
        }
        StartWithDriver();
        ASSERT_EQ(Open(kBoard, &function0), 0u);
        if (both) {
            ASSERT_EQ(Open(kSecond, &function1), 0u);
        }
    }

    void PlaceFunction(sim::PciAddress address, std::shared_ptr<sim::TengigBoard> on, bool multifunction) {
        sim::TengigPlacement placement;
        placement.address = address;
        placement.registers = 0xFB000000ull + address.function * 0x100000ull;
        placement.msix = 0xFB080000ull + address.function * 0x100000ull;
        placement.multifunction = multifunction;
        sim::AddTengigFunction(*bus, placement, on);
        boards[address.key()] = on;
    }

    std::vector<uint16_t>& Nvm() { return board->nvm(); }
    std::vector<uint16_t> At(uint16_t first, size_t count) {
        return {Nvm().begin() + first, Nvm().begin() + first + static_cast<std::ptrdiff_t>(count)};
    }
    static std::vector<uint16_t> Vector(const Mac& mac) {
        const auto w = Words(mac);
        return {w.begin(), w.end()};
    }
    static Mac Read(HUX_ADAPTER_HANDLE handle, HUX_MAC_ADDRESS_TYPE type, HUX_STATUS expected = 0) {
        Mac mac = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, type, mac.data()), expected);
        return mac;
    }
    static HUX_STATUS Write(HUX_ADAPTER_HANDLE handle, HUX_MAC_ADDRESS_TYPE type, Mac mac) {
        return HuxWriteMacAddressToEeprom(handle, type, mac.data());
    }

    // NVM word writes that fail at the `failing_write`-th.
    static inline int word_writes = 0;
    static inline int failing_write = 0;
    static HUX_STATUS FailingWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
        if (++word_writes == failing_write)
            return kEepromWriteFailed;
        return _HuxQuorinWriteEeprom16(Handle, Index, Value);
    }

    // NVM word reads that fail at the chosen word.
    static inline UINT32 failing_read = ~0u;
    static HUX_STATUS FailingRead(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
        if (Index == failing_read) {
            *Value = 0x5A5A; // what a failed read leaves is not to be used
            return kEepromReadFailed;
        }
        return _HuxQuorinReadEeprom16(Handle, Index, Value);
    }

    const sim::PciAddress kSecond = sim::PciAddress::at(4, 0, 1);
    std::shared_ptr<sim::TengigBoard> board;
    std::shared_ptr<sim::TengigBoard> second;
    HUX_ADAPTER_HANDLE function0 = nullptr;
    HUX_ADAPTER_HANDLE function1 = nullptr;
};

// A LAN write of port 0 on the second generation also rewrites the copy
// beside the serial number (word-6 pointer + 17) and the alternative
// block's first entry; the SAN address goes into both blocks.
TEST_F(Module3NvmAddressesTest, PortZerosAddressesAndTheirCopies) {
    OpenBoard(Image());
    ASSERT_EQ(Write(function0, HUX_MAC_ADDRESS_LAN, kNew), 0u);
    EXPECT_EQ(At(kLan0 + 1, 3), Vector(kNew));
    EXPECT_EQ(At(kSerial, 3), Vector(kNew));
    EXPECT_EQ(At(kAlternativeMac, 3), Vector(kNew));
    EXPECT_EQ(At(kAlternativeMac + 3, 3), (std::vector<uint16_t>{0x0A03, 0x0A04, 0x0A05}));
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_LAN), kNew);
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_PCI_SERIAL), kNew);
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_ALTERNATE), kNew);

    const Mac san = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x66};
    ASSERT_EQ(Write(function0, HUX_MAC_ADDRESS_SAN, san), 0u);
    EXPECT_EQ(At(kSan, 3), Vector(san)) << "the chip layer's block, function 0's words";
    EXPECT_EQ(At(kAlternativeSan + 1, 3), Vector(san)) << "the alternative block's words 1-3";
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_SAN), san);

    (void)Read(function0, HUX_MAC_ADDRESS_BMC, HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(Write(function0, HUX_MAC_ADDRESS_PORT, kNew), HUX_FEATURE_NOT_SUPPORTED);
    // Without a SAN block the chip layer refuses the write.
    Nvm()[40] = 0xFFFF;
    EXPECT_EQ(Write(function0, HUX_MAC_ADDRESS_SAN, san), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_SAN), (Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Function 1 with the LAN function select set is port 0: it reads and
// writes port 0's section; the alternative read always gives the block's
// first entry, and the entry a write takes follows the select and the port.
TEST_F(Module3NvmAddressesTest, TheFunctionSelectAndTheAlternativeBlock) {
    OpenBoard(Image(0x0008), true);
    const Mac base = sim::TengigBoardConfig{}.mac;
    EXPECT_EQ(HuxGetLanPort(function1), 0u);
    EXPECT_EQ(HuxGetLanPort(function0), 1u);
    EXPECT_EQ(Read(function1, HUX_MAC_ADDRESS_LAN), base) << "through word 9";
    ASSERT_EQ(Write(function1, HUX_MAC_ADDRESS_LAN, kNew), 0u);
    EXPECT_EQ(At(kLan0 + 1, 3), Vector(kNew));
    EXPECT_EQ(At(kSerial, 3), Vector(kNew)) << "port 0 rewrites the serial copy";
    EXPECT_EQ(At(kAlternativeMac + 3, 3), Vector(kNew)) << "select set, port 0: the second entry";
    const Mac other = {0x00, 0x1B, 0x21, 0x77, 0x88, 0x99};
    ASSERT_EQ(Write(function0, HUX_MAC_ADDRESS_LAN, other), 0u);
    EXPECT_EQ(At(kLan1 + 1, 3), Vector(other));
    EXPECT_EQ(At(kAlternativeMac, 3), Vector(other)) << "select set, port 1: the first entry";
    EXPECT_EQ(At(kSerial, 3), Vector(kNew)) << "port 1 leaves the serial copy";
    EXPECT_EQ(Read(function1, HUX_MAC_ADDRESS_ALTERNATE), other);
    EXPECT_EQ(Read(function0, HUX_MAC_ADDRESS_ALTERNATE), other);
    // Function 1's SAN address: the chip layer's words 3-5, the alternative
    // block's words 4-6.
    const Mac san = {0x00, 0x1B, 0x21, 0x44, 0x55, 0x67};
    ASSERT_EQ(Write(function1, HUX_MAC_ADDRESS_SAN, san), 0u);
    EXPECT_EQ(At(kSan + 3, 3), Vector(san));
    EXPECT_EQ(At(kAlternativeSan + 4, 3), Vector(san));
    EXPECT_EQ(At(kAlternativeSan + 1, 3), (std::vector<uint16_t>{0x0B01, 0x0B02, 0x0B03}));
}

// A word that cannot be read counts as 0: the select bit of a configuration
// word that fails is clear (function 1 stays port 1), and an address word
// that fails gives zero bytes with the read's failure.
TEST_F(Module3NvmAddressesTest, WordsThatCannotBeReadCountAsZero) {
    OpenBoard(Image(0x0008), true);
    EXPECT_EQ(HuxGetLanPort(function1), 0u) << "select set";
    Mac port0 = Read(function1, HUX_MAC_ADDRESS_LAN);
    function1->NdiFunctions.HuxFuncReadEeprom16 = FailingRead;
    failing_read = kNvmConfigSection + 5;
    EXPECT_EQ(HuxGetLanPort(function1), 1u) << "the select word failed: no select";
    failing_read = kLan0 + 2;
    port0[2] = port0[3] = 0;
    EXPECT_EQ(Read(function1, HUX_MAC_ADDRESS_LAN, kEepromReadFailed), port0)
        << "port 0's address with its middle word as 0";
}

TEST_F(Module3NvmAddressesTest, PortOneWritesTheSecondAlternativeEntry) {
    OpenBoard(Image(), true);
    EXPECT_EQ(HuxGetLanPort(function1), 1u);
    ASSERT_EQ(Write(function1, HUX_MAC_ADDRESS_LAN, kNew), 0u);
    EXPECT_EQ(At(kLan1 + 1, 3), Vector(kNew));
    EXPECT_EQ(At(kAlternativeMac + 3, 3), Vector(kNew));
    EXPECT_EQ(At(kAlternativeMac, 3), (std::vector<uint16_t>{0x0A00, 0x0A01, 0x0A02}));
    EXPECT_EQ(Read(function1, HUX_MAC_ADDRESS_ALTERNATE), (Mac{0x00, 0x0A, 0x01, 0x0A, 0x02, 0x0A}))
        << "the first entry, whatever the port";
    // The port override of devices 0x10C7 and 0x10C8 (bit 10, port in bit 0).
    Nvm()[kNvmConfigSection + 5] = 0x0400;
    function0->VendorInfo.Device = 0x10C7;
    EXPECT_EQ(HuxGetLanPort(function0), 1u);
    Nvm()[kNvmConfigSection + 5] = 0x0401;
    EXPECT_EQ(HuxGetLanPort(function0), 0u);
    function1->VendorInfo.Device = 0x10C8;
    EXPECT_EQ(HuxGetLanPort(function1), 1u) << "only function 0 follows the override";
}

TEST_F(Module3NvmAddressesTest, VersionTrackingIdAndPointerWords) {
    std::vector<uint16_t> image = Image();
    image[41] = 0x0001;
    image[42] = 0x0203;
    sim::TengigNvmFixChecksum(image);
    OpenBoard(image);
    char version[kEepromVersionTextBytes] = {};
    ASSERT_EQ(HuxGetEepromVersion(function0, version), 0u);
    EXPECT_STREQ(version, "0001.0203");
    EXPECT_EQ(function0->NdiFunctions.HuxFuncGetEepromVersion(nullptr, version), HUX_INVALID_PARAMETER);
    EXPECT_EQ(function0->NdiFunctions.HuxFuncGetEepromVersion(function0, nullptr), HUX_INVALID_PARAMETER);

    // The tracking id: low half in word 45, high in word 46; read back by
    // the order bit 15 of the high half gives.
    struct Case {
        UINT32 Written;
        UINT16 Low, High;
        UINT32 Read;
    };
    for (const Case c : {Case{0x80001234, 0x1234, 0x8000, 0x80001234}, Case{0x00011234, 0x1234, 0x0001, 0x12340001}}) {
        ASSERT_EQ(HuxWriteIpsomarId(function0, c.Written), 0u);
        EXPECT_EQ(Nvm()[45], c.Low);
        EXPECT_EQ(Nvm()[46], c.High);
        UINT32 id = 0;
        ASSERT_EQ(HuxReadIpsomarId(function0, &id), 0u);
        EXPECT_EQ(id, c.Read);
    }
    // A failed write is the answer: the low half's, or the high half's.
    function0->NdiFunctions.HuxFuncWriteEeprom16 = FailingWrite;
    failing_write = 1;
    EXPECT_EQ(HuxWriteIpsomarId(function0, 0x55556666), kEepromWriteFailed);
    EXPECT_EQ(Nvm()[45], 0x1234);
    EXPECT_EQ(Nvm()[46], 0x0001) << "the high half follows only a written low half";
    word_writes = 0;
    failing_write = 2;
    EXPECT_EQ(HuxWriteIpsomarId(function0, 0x55556666), kEepromWriteFailed);
    EXPECT_EQ(Nvm()[45], 0x6666);

    for (UINT32 word = 0; word < 64; ++word)
        EXPECT_EQ(HuxIsEepromWordPointer(function0, word), (word >= 3 && word <= 15) || word == 43) << word;
    EXPECT_EQ(HuxGetAsfEepromSupport(function0, nullptr, 0), HUX_ASF2_SUPPORTED);
    UINT32 offset = 7;
    ASSERT_NE(function0->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset, nullptr);
    EXPECT_EQ(function0->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset(&offset), 0u);
    EXPECT_EQ(offset, 0u);
}

// The third generation's version word 24: major, minor, id.
TEST_F(Module3NvmAddressesTest, TheVersionWordOfLaterGenerations) {
    sim::TengigBoardConfig config = sim::TengigConfigFor(0x1528);
    std::vector<uint16_t> image = sim::BuildTengigNvm(sim::TengigGeneration::Third, 2048, config.mac);
    image[24] = 0x1234;
    sim::TengigNvmFixChecksumFor(sim::TengigGeneration::Third, image, 2048);
    board = Place(kBoard, sim::MakeTengigBoard(config, image));
    StartWithDriver();
    ASSERT_EQ(Open(kBoard, &function0), 0u);
    char version[kEepromVersionTextBytes] = {};
    ASSERT_EQ(HuxGetEepromVersion(function0, version), 0u);
    EXPECT_STREQ(version, "1.23.4");
    Nvm()[24] = 0xFFFF;
    ASSERT_EQ(HuxGetEepromVersion(function0, version), 0u);
    EXPECT_STREQ(version, "f.ff.f");
}

// Before an image is written the board's own addresses go into it: both
// LAN sections, the serial copy, both SAN blocks; its alternative block is
// emptied. Nothing is stored outside the image, and words that cannot be
// read count as 0.
TEST_F(Module3NvmAddressesTest, TheBoardsAddressesIntoANewImage) {
    OpenBoard(Image());
    const Mac foreign = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    std::vector<uint16_t> image = Image(0, foreign);
    image.resize(0x400);
    _HuxQuorinWriteMacAddressToImage(function0, image.data(), static_cast<UINT32>(image.size()));
    const Mac base = sim::TengigBoardConfig{}.mac;
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + kLan0 + 1, image.begin() + kLan0 + 4), At(kLan0 + 1, 3));
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + kLan1 + 1, image.begin() + kLan1 + 4), At(kLan1 + 1, 3));
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + kSerial, image.begin() + kSerial + 3), Vector(base));
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + kSan, image.begin() + kSan + 6), At(kSan, 6));
    EXPECT_EQ(std::vector<uint16_t>(image.begin() + kAlternativeMac, image.begin() + kAlternativeMac + 6),
              std::vector<uint16_t>(6, 0xFFFF));
    EXPECT_EQ(image[kAlternativeMac + 6], 0x0A06);

    // An image whose word 55 is 0x0100 loses words 0x100-0x105.
    std::vector<uint16_t> other = Image(0, foreign);
    other[55] = 0x0100;
    _HuxQuorinWriteMacAddressToImage(function0, other.data(), static_cast<UINT32>(other.size()));
    EXPECT_EQ(std::vector<uint16_t>(other.begin() + 0x100, other.begin() + 0x106), std::vector<uint16_t>(6, 0xFFFF));

    // The serial copy into an image that ends inside it: only the words
    // inside.
    std::vector<uint16_t> short_image = Image(0, foreign);
    short_image.resize(kSerial + 2);
    ASSERT_EQ(
        _HuxQuorinWriteSerialMacAddress(function0, short_image.data(), kSerial + 2, const_cast<UINT8*>(kNew.data())),
        0u);
    EXPECT_EQ(short_image[kSerial], Words(kNew)[0]);
    EXPECT_EQ(short_image[kSerial + 1], Words(kNew)[1]);
    std::vector<uint16_t> tiny(5, 0);
    UINT16 location = 0;
    EXPECT_EQ(_HuxIQuorinGetSerialMacAddressLocation(function0, tiny.data(), 5, &location), kConfigurationFailed);

    // An NVM section whose words lie beyond the NVM: they count as 0.
    Nvm()[9] = 0x3FFE;
    std::vector<uint16_t> again = Image(0, foreign);
    _HuxQuorinWriteMacAddressToImage(function0, again.data(), static_cast<UINT32>(again.size()));
    EXPECT_EQ(again[kLan0 + 1], Nvm()[0x3FFF]);
    EXPECT_EQ(again[kLan0 + 2], 0);
    EXPECT_EQ(again[kLan0 + 3], 0);
}

} // namespace
} // namespace module3_test
