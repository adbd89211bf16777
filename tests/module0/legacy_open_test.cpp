// Boards of every older gigabit family opened through module 0 with the
// repair programs' flags: the module MAC type, the NVM kind, address bits
// and size as the family's parameters and the first access give them, the
// flash found by the family's path and capped by its NVM word, and the
// NVM's MAC address; and a frame that comes back only while the receive
// control loops it.
#include <cstring>
#include <map>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "legacy_fixture.h"
#include "tests/support/frames.h"

namespace {

using hux_test::LegacyMachineTest;

void* const* Slots(const HUX_ADAPTER_STRUCTURE& adapter) {
    return reinterpret_cast<void* const*>(&adapter.NdiFunctions);
}

template <typename F> void* Fn(F function) { return reinterpret_cast<void*>(function); }

// The slots of the older types' NVM, flash and one-time-programmable NVM
// rows of the fill, for one module MAC type.
std::map<unsigned, void*> ExpectedSlots(UINT32 m) {
    const bool size_word = m == 13 || m == 20;
    const bool parallel = m == 3 || m == 6 || m == 8;
    std::map<unsigned, void*> slots = {
        {85, size_word ? Fn(HuxOmbrelCalculateEepromSizeWord) : Fn(_HuxOmbrelGenericCalculateEepromSizeWord)},
        {86, size_word ? Fn(_HuxOmbrelUpdateEepromSizeWord) : Fn(_HuxOmbrelGenericUpdateEepromSizeWord)},
        {87, size_word ? Fn(_HuxOmbrelVerifyEepromSizeWord) : Fn(_HuxOmbrelGenericVerifyEepromSizeWord)},
        {98, Fn(_HuxOmbrelWriteEepromImage)},
        {99, Fn(_HuxOmbrelWriteEepromImageKeepConfig)},
        {101, Fn(_HuxGenericWriteEepromImageToBuffer)},
        {103, size_word ? Fn(_HuxITrelvishEraseEepromImage) : nullptr},
        {120, Fn(HuxMemReadFlash32)},
        {122, Fn(HuxMemReadFlash8)},
        {125, Fn(_HuxOmbrelEnableFlashWrites)},
        {126, Fn(_HuxOmbrelDisableFlashWrites)},
        {127, m == 40 ? Fn(HuxSerialWriteFlash32) : Fn(HuxMemWriteFlash32)},
        {129, m == 40 ? Fn(HuxSerialWriteFlash8) : Fn(HuxMemWriteFlash8)},
        {131, parallel ? Fn(_HuxGenericEraseFlashRegion) : Fn(_HuxSerialEraseFlashRegion)},
        {134, m == 31 ? Fn(_HuxOmbrelSollimarWriteFlashImage) : Fn(HuxGenericWriteFlashImage)},
        {263, nullptr},
    };
    if (parallel)
        slots[130] = Fn(HuxGenericEraseFlashImage);
    else if (m == 30)
        slots[130] = Fn(_HuxOmbrelMorventEraseFlashImage);
    else if (m == 31)
        slots[130] = Fn(_HuxOmbrelSollimarEraseFlashImage);
    else
        slots[130] = Fn(_HuxSerialEraseFlashImage);
    // No one-time-programmable NVM on these types.
    for (unsigned slot = 297; slot <= 308; ++slot)
        slots[slot] = nullptr;
    return slots;
}

struct OpenCase {
    uint16_t device_id;
    UINT32 mac_type;
    enum tarsk_nvm_type nvm;
    HUX_EEPROM_TYPE eeprom;
    UINT32 words;
    UINT16 address_bits;
    UINT16 flash_id; // 0: none
    UINT32 flash_size;
};

TEST_F(LegacyMachineTest, EveryFamilyOpensWithTheToolFlags) {
    const OpenCase cases[] = {
        {0x1001, 3, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x1004, 3, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x1008, 6, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 64, 6, 0xBFD5, 0x20000},
        {0x100E, 7, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xEF30, 0x20000},
        {0x1026, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1028, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1010, 8, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xBFD5, 0x20000},
        {0x1013, 11, tarsk_nvm_eeprom_microwire, HUX_EEPROM_MICROWIRE, 256, 8, 0xEF30, 0x20000},
        {0x1076, 11, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 256, 8, 0xEF30, 0x20000},
        {0x1019, 13, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x105E, 20, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x107D, 20, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x108B, 30, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x10D3, 31, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x150C, 31, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0, 0},
        {0x1096, 40, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
        {0x1098, 40, tarsk_nvm_eeprom_spi, HUX_EEPROM_SPI, 1024, 16, 0xEF30, 0x20000},
    };
    uint8_t bus = 2;
    for (const OpenCase& c : cases)
        AddLegacy(c.device_id, bus++, {{"functions", 1}});
    StartWithDriver();
    // Every board opens from its location of one scan.
    const std::vector<HUX_DEVICE_LOCATION> scanned = hux_test::ScanLocations();
    bus = 2;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
        HUX_ADAPTER_HANDLE handle = OpenOrFail(scanned, bus++);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->HuxMacType, c.mac_type);
        UINT32 size = 0;
        EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
        EXPECT_EQ(size, c.words);
        EXPECT_EQ(Hw(handle)->nvm.type, c.nvm);
        EXPECT_EQ(handle->EepromInfo.Type, c.eeprom);
        EXPECT_EQ(handle->EepromInfo.AddressBits, c.address_bits);
        EXPECT_EQ(handle->FlashInfo.FlashId, c.flash_id);
        EXPECT_EQ(handle->FlashInfo.UsableFlashSize, c.flash_size);
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
        EXPECT_EQ(mac[3], bus - 1);
        for (const auto& [slot, expected] : ExpectedSlots(c.mac_type))
            EXPECT_EQ(Slots(*handle)[slot], expected) << "slot " << slot;
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
    // The cases cover the whole device table.
    EXPECT_EQ(std::size(cases), sim::kLegacyDevices.size());
    for (size_t i = 0; i < sim::kLegacyDevices.size(); ++i)
        EXPECT_EQ(cases[i].device_id, sim::kLegacyDevices[i].device_id);
}

TEST_F(LegacyMachineTest, TheFlashIsCappedByItsNvmWord) {
    // 512 KiB fitted, 128 KiB configured in word 0x0F.
    AddLegacy(0x105E, 2, {{"functions", 1}, {"flash_size", 0x80000}});
    sim::LegacyGigabitCard& card = *static_cast<sim::LegacyGigabitCard*>(machine->boards()[0].get());
    std::vector<uint16_t>& words = card.registers[0]->nvm();
    words[0x0F] = static_cast<uint16_t>((words[0x0F] & ~0x0700u) | 1u << 8);
    sim::fix_legacy_checksum(words);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x80000u);
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0x20000u);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x20000u);
}

TEST_F(LegacyMachineTest, PciShapesOfTheOlderFamilies) {
    AddLegacy(0x1004, 2);
    AddLegacy(0x1010, 3);
    AddLegacy(0x10D3, 4);
    AddLegacy(0x10D3, 5, {{"flash", false}});
    StartWithDriver();
    sim::PciFunction* pci = machine->bus().find(sim::PciAddress::at(2, 0, 0));
    ASSERT_NE(pci, nullptr);
    EXPECT_EQ(pci->capability_offset(0x10), 0); // conventional PCI: no PCI Express capability
    EXPECT_EQ(pci->peek8(0x0E) & 0x80, 0);
    sim::PciFunction* dual = machine->bus().find(sim::PciAddress::at(3, 0, 1));
    ASSERT_NE(dual, nullptr);
    EXPECT_NE(dual->capability_offset(0x07), 0); // PCI-X
    EXPECT_EQ(dual->peek8(0x0E) & 0x80, 0x80);   // dual port: multi-function
    // The wolsenn type's flash window needs a third memory resource.
    HUX_ADAPTER_HANDLE with = OpenOrFail(4);
    ASSERT_NE(with, nullptr);
    EXPECT_NE(with->FlashInfo.FlashAddress, 0u);
    HUX_ADAPTER_HANDLE without = OpenOrFail(5);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->FlashInfo.FlashAddress, 0u);
}

// With no cable behind the model a frame leaves and is gone; the MAC
// loopback the link reset sets brings it back, and the link reset without
// a loopback ends that again.
TEST_F(LegacyMachineTest, AFrameComesBackOnlyInTheLoopback) {
    AddLegacy(0x105E, 2, {{"functions", 1}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, 0xE0000000);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxStartAdapter(handle), 0u);
    hux_test::EnableTransmitAndReceive(handle);
    std::array<uint8_t, 6> station{};
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, station.data()), 0u);
    const std::vector<uint8_t> frame = hux_test::TestFrame(200, station);
    for (const HUX_LOOPBACK_MODE mode : {HUX_LOOPBACK_MODE_NONE, HUX_LOOPBACK_MODE_MAC, HUX_LOOPBACK_MODE_NONE}) {
        SCOPED_TRACE(mode);
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = mode;
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        (void)HuxResetLink(handle, &settings, &state);
        std::vector<uint8_t> sent = frame;
        ASSERT_EQ(
            HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(sent.size()), 1000, nullptr),
            0u);
        const hux_test::ReceivedFrame received = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
        if (mode == HUX_LOOPBACK_MODE_MAC) {
            ASSERT_EQ(received.status, 0u);
            EXPECT_EQ(received.bytes, frame);
        } else {
            EXPECT_EQ(received.status, 0xC86A2014u) << "a frame came back without a loopback";
        }
    }
}

} // namespace
