// Opening and releasing a 10-gigabit adapter through the core on a
// simulated Dunmarrow Flat board: MAC type, windows, chip-layer set-up,
// flash, sizes, offloads, and the release.
#include "module3_fixture.h"

#include "module3/chip/quorin_api.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

TEST_F(Module3BoardTest, OpensWithTheToolFlagsAndReleases) {
    const int windows_before = host.mapped_windows();
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, kMacHalbrine);
    // The second generation keeps exactly the flags asked for.
    EXPECT_EQ(handle->InitFlags, kToolFlags);
    EXPECT_NE(handle->RegisterSet, nullptr);
    EXPECT_EQ(static_cast<UINT64>(handle->HardwarePhysicalAddress), 0xFB000000ull);
    EXPECT_NE(handle->MsixAddress, nullptr);
    EXPECT_EQ(static_cast<UINT64>(handle->MsixPhysicalAddress), 0xFB080000ull);
    EXPECT_EQ(handle->HardwareIoAddress, 0xD000);
    EXPECT_EQ(HuxGetMacType(handle), kMacHalbrine);

    HUX_QUORIN_INTERFACE* quorin = Interface(handle);
    ASSERT_NE(quorin, nullptr);
    EXPECT_EQ(static_cast<void*>(&quorin->Shared), handle->AdapterInterface);
    const quorin_hw& hw = quorin->Shared;
    EXPECT_EQ(hw.mac.type, quorin_mac_halbrineEB);
    EXPECT_EQ(hw.back, handle);
    EXPECT_EQ(hw.hw_addr, handle->RegisterSet);
    EXPECT_TRUE(hw.adapter_stopped);
    EXPECT_TRUE(hw.fc.disable_fc_autoneg);
    EXPECT_EQ(hw.phy.smart_speed, quorin_smart_speed_off);
    EXPECT_TRUE(hw.force_full_reset);
    EXPECT_TRUE(hw.allow_unsupported_sfp);
    EXPECT_EQ(hw.eeprom.semaphore_delay, 0u);
    EXPECT_EQ(hw.phy.type, quorin_phy_none);
    EXPECT_EQ(hw.mbx.size, 16);
    // The MSI-X count comes from the function's configuration space.
    EXPECT_EQ(hw.mac.max_msix_vectors, 64);
    // Nothing was detected yet: the NVM is detected on its first use.
    EXPECT_EQ(hw.eeprom.type, quorin_eeprom_uninitialized);

    EXPECT_EQ(quorin->NumberOfTxQueues, 128u);
    EXPECT_EQ(quorin->NumberOfRxQueues, 128u);
    ASSERT_NE(quorin->TxControl, nullptr);
    ASSERT_NE(quorin->RxControl, nullptr);
    EXPECT_EQ(quorin->TxFifoSize, 0x28000u);
    // The receive packet-buffer size is set from initialisation on, as a
    // reset sets it, so a first start does not program a buffer of size 0.
    EXPECT_EQ(quorin->RxFifoSize, 0x80000u);
    EXPECT_EQ(quorin->TxDescriptorCacheSize, 0x14000u);
    EXPECT_EQ(quorin->RxDescriptorCacheSize, 0x870u);
    EXPECT_EQ(handle->MaxPacketSize, 0x4000u);
    EXPECT_EQ(handle->OffloadInfo.SupportedOffload, 0x0FFFE05Du);
    EXPECT_FALSE(handle->IsSocDevice);
    EXPECT_FALSE(handle->IcspInformation.IcspCapable);

    // Default link settings from the chip layer's link capabilities
    // (backplane KX4/KX: auto-negotiated 10 and 1 Gb/s).
    EXPECT_TRUE(handle->LinkSettings.AutoNegEnabled);
    EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0xA0u);
    EXPECT_EQ(handle->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(handle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_NONE);

    // No flash on this board: register 0x110F4 reads 0.
    EXPECT_EQ(static_cast<UINT64>(handle->FlashInfo.FlashAddress), 0u);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    EXPECT_EQ(handle->FlashInfo.SerialFlashOffsets.FlashClockRegister.RegisterOffset, 0x1001Cu);
    UINT32 flash_size = 1;
    EXPECT_EQ(HuxGetFlashSize(handle, &flash_size), kFlashDoesNotExist);
    EXPECT_EQ(flash_size, 0u);

    // No driver-loaded bit without transmit/receive set-up.
    EXPECT_EQ(board->registers().read(0x00018) & 0x10000000u, 0u);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(host.mapped_windows(), windows_before);
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        EXPECT_EQ(entry, nullptr);
}

TEST_F(Module3BoardTest, MacAddressComesFromReceiveAddressZero) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    const auto& expected = board->config().mac;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mac[i], expected[i]) << i;
    EXPECT_EQ(HuxReadAdapterMacAddress(handle, nullptr), HUX_INVALID_PARAMETER);
}

TEST_F(Module3BoardTest, BrandingAndVendorInformation) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    HUX_ADAPTER_VENDOR_INFO info{};
    ASSERT_EQ(HuxGetVendorInformation(handle, &info), 0u);
    EXPECT_EQ(info.Vendor, 0x8086);
    EXPECT_EQ(info.Device, 0x10F8);
    EXPECT_EQ(info.SubVendor, 0x103C);
    EXPECT_EQ(info.SubDevice, 0x18D0);
    CHAR name[100] = {};
    UINT32 size = sizeof(name);
    HUX_DEVICE_LOCATION location = handle->DeviceLocation;
    ASSERT_EQ(HuxGetDeviceBrandingString(&location, name, &size), 0u);
    EXPECT_STRNE(name, "");
    EXPECT_EQ(HuxGetAdapterFamily(handle), kFamily);
}

// A board whose controller says it has flash (register 0x110F4), with an
// Atmel 26DF081 (1 MiB, JEDEC 1F 45 01) on the FLA lines: the opening
// identifies the chip over the lines, limits the usable size to the 256 KiB
// window the register gives, programs the erase opcodes and maps the window,
// which the memory-window flash routines then read.
TEST_F(Module3MachineTest, FlashIsIdentifiedAtOpening) {
    sim::TengigBoardConfig config;
    config.flash_register = 0x2200;
    auto board = MakeBoard(config);
    sim::SpiFlashChip chip;
    chip.manufacturer = 0x1F;
    chip.memory_type = 0x45;
    chip.capacity = 0x01;
    chip.size = 0x100000;
    auto flash = std::make_shared<sim::SpiFlash>(chip);
    flash->bytes()[0x10] = 0x5A;
    flash->bytes()[0x11] = 0xC3;
    Place(kBoard, board, {}, flash);
    StartWithDriver();
    const int windows_before = host.mapped_windows();

    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    ASSERT_FALSE(flash->commands().empty());
    EXPECT_EQ(flash->commands().front().opcode, 0x9F);
    const HUX_FLASH_INFORMATION& info = handle->FlashInfo;
    EXPECT_EQ(static_cast<UINT64>(info.FlashAddress), 0xFB000000ull + 0x20000);
    EXPECT_NE(info.MappedFlashAddress, nullptr);
    EXPECT_EQ(info.FlashId, 0x1F45);
    EXPECT_EQ(info.FlashChipInfo.FlashId, 0x1F45);
    EXPECT_EQ(info.FlashChipInfo.ChipErase, 0xC7);
    EXPECT_EQ(info.FlashChipInfo.LargeSectorErase, 0xD8);
    EXPECT_EQ(info.ActualFlashSize, 0x100000u);
    EXPECT_EQ(info.UsableFlashSize, 0x40000u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kFlop), 0xC7D8u);

    UINT16 id = 0;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, 0x1F45);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x40000u);
    UINT8 byte = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0x10, &byte), 0u);
    EXPECT_EQ(byte, 0x5A);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadFlash16(handle, 0x10, &word), 0u);
    EXPECT_EQ(word, 0xC35A);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(host.mapped_windows(), windows_before);
}

// The same board model without flash: the opening succeeds, and the flash
// calls answer "Flash does not exist".
TEST_F(Module3MachineTest, WithoutFlashTheOpeningGoesOn) {
    auto board = MakeBoard();
    Place(kBoard, board);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), 0u);
    EXPECT_EQ(static_cast<UINT64>(handle->FlashInfo.FlashAddress), 0u);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0);
    UINT16 id = 1;
    EXPECT_EQ(HuxGetFlashChipId(handle, &id), kFlashDoesNotExist);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module3MachineTest, RegisterWindowThatReadsAllOnesFailsTheSecondGeneration) {
    auto board = MakeBoard();
    auto window = std::make_shared<OverridingWindow>(board);
    window->fixed[0x00008] = 0xFFFFFFFFu;
    Place(kBoard, board, window);
    StartWithDriver();
    const int windows_before = host.mapped_windows();
    HUX_ADAPTER_HANDLE handle = nullptr;
    // Configuration-space register access does not exist before the third
    // generation: the opening fails, and the module leaves nothing behind.
    EXPECT_EQ(Open(kBoard, &handle), kInitFailed);
    if (handle != nullptr && _HuxIsHandleValid(handle)) {
        EXPECT_EQ(handle->AdapterInterface, nullptr);
        EXPECT_EQ(handle->RegisterSet, nullptr);
        EXPECT_EQ(handle->InitFlags & 0x6u, 0x2u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
    EXPECT_EQ(host.mapped_windows(), windows_before);
}

// The core keeps the handle of a failed opening. Nothing on it may reach
// the interface record the module freed: every public call answers a
// failure.
TEST_F(Module3MachineTest, CallsOnTheHandleOfAFailedOpeningAnswerFailures) {
    auto board = MakeBoard();
    auto window = std::make_shared<OverridingWindow>(board);
    window->fixed[0x00008] = 0xFFFFFFFFu;
    Place(kBoard, board, window);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kBoard, &handle), kInitFailed);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(_HuxIsHandleValid(handle));
    ASSERT_EQ(handle->AdapterInterface, nullptr);
    const std::vector<uint16_t> nvm_before = board->nvm();

    UINT16 word = 0x1234;
    UINT32 size = 77;
    UINT16 words[4] = {};
    UINT16 checksum = 0;
    UINT8 byte = 0;
    UINT8 mac[6] = {};
    HUX_FLASH_INFORMATION flash{};
    UINT16 chip = 0;
    UINT32 value = 0;
    const HUX_STATUS answers[] = {
        HuxReadEeprom16(handle, 0, &word),
        HuxWriteEeprom16(handle, 0, 0x5555),
        HuxReadEepromBuffer16(handle, 0, 4, words),
        HuxWriteEepromBuffer16(handle, 0, 4, words),
        HuxGetEepromSize(handle, &size),
        HuxUpdateEepromChecksum(handle),
        HuxValidateEepromChecksum(handle),
        HuxCalculateEepromChecksum(handle, &checksum),
        HuxFlashWriteEnable(handle),
        HuxFlashWriteDisable(handle),
        HuxReadFlash8(handle, 0, &byte),
        HuxWriteFlash8(handle, 0, 0xA5),
        HuxGetFlashSize(handle, &size),
        HuxGetFlashChipId(handle, &chip),
        HuxGetFlashInfoStructure(handle, &flash),
        HuxReadAdapterMacAddress(handle, mac),
        HuxReadMacRegister32(handle, 0x00008, &value),
        HuxStartAdapter(handle),
        HuxResetAdapter(handle),
    };
    for (size_t i = 0; i < std::size(answers); ++i)
        EXPECT_NE(answers[i], 0u) << "call " << i;
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(HuxFlashWriteEnable(handle), HUX_NOT_IMPLEMENTED);
    EXPECT_EQ(board->nvm(), nvm_before);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(Module3BoardTest, BothRegisterModesAtOnceAreRefused) {
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(kBoard, &handle, kToolFlags | 0x6), HUX_INVALID_PARAMETER);
    if (handle != nullptr && _HuxIsHandleValid(handle)) {
        EXPECT_EQ(handle->AdapterInterface, nullptr);
        (void)HuxReleaseAdapter(handle);
    }
}

} // namespace
} // namespace module3_test
