// A four-port gigabit board opened through module 0 and released again: the
// module MAC type and record, the windows it maps, the chip layer's set-up,
// the NVM detection, the flash identification, and what a refused open
// leaves behind.
#include <cstring>

#include "core/flash/huxflash.h"
#include "ombrel_fixture.h"
#include "module0/chip/tarsk_hw.h"

namespace {

using hux_test::GigabitMachineTest;

// Rows of the library's memory-map table in use (every window the module
// maps is one).
UINT32 MappedRows() {
    UINT32 rows = 0;
    for (const HUX_LINUX_MEMORY_MAP_ROW& row : Global_LinuxMemoryMapTable)
        rows += row.Used != 0;
    return rows;
}

TEST_F(GigabitMachineTest, OpensTheQuarrinBoardAndReadsItsNvm) {
    sim::GigabitServerBoard& board = AddQuarrin();
    StartWithDriver();
    const UINT32 rows_before = MappedRows();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 65u);
    EXPECT_EQ(handle->InitFlags, 0x60000000u);
    EXPECT_TRUE(handle->AdapterStopped);
    EXPECT_FALSE(handle->AdapterInitialized);
    ASSERT_NE(handle->RegisterSet, nullptr);
    ASSERT_NE(handle->MsixAddress, nullptr);
    EXPECT_EQ(handle->HardwarePhysicalAddress, machine->bus().find(board.functions()[0])->bars()[0].base);

    const HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(handle);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<const void*>(&module->Shared), static_cast<const void*>(module));
    EXPECT_EQ(module->Shared.back, handle);
    EXPECT_EQ(module->Shared.hw_addr, handle->RegisterSet);
    EXPECT_EQ(module->Shared.mac.type, tarsk_pavu);
    // Not taken from the system's driver: the PHY is never reset.
    EXPECT_TRUE(module->Shared.phy.reset_disable);
    EXPECT_EQ(module->NumberOfTxQueues, 8u);
    EXPECT_EQ(module->NumberOfRxQueues, 8u);
    EXPECT_NE(module->TxControl, nullptr);
    EXPECT_NE(module->RxControl, nullptr);
    EXPECT_EQ(handle->MaxPacketSize, 0x4000u);
    // Copper by default: the default settings advertise the five speeds.
    EXPECT_TRUE(handle->LinkSettings.AutoNegEnabled);
    EXPECT_EQ(handle->LinkSettings.AutoNegAdvertisedSpeedDuplex, 0x2Fu);
    EXPECT_EQ(handle->LinkSettings.ForcedSpeedDuplex, 0xFFFFu);
    EXPECT_EQ(handle->LinkSettings.LoopbackMode, HUX_LOOPBACK_MODE_INVALID);

    UINT16 pointer = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x2F, &pointer), 0u);
    EXPECT_EQ(pointer, board.eeprom->words()[0x2F]);
    // The size came from word 0x12.
    EXPECT_TRUE(handle->EepromInfo.Detected);
    EXPECT_TRUE(handle->EepromInfo.Present);
    EXPECT_EQ(handle->EepromInfo.SizeInWords, 4096u);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_SPI);
    EXPECT_FALSE(handle->EepromInfo.ManuallyDetected);

    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    const std::vector<uint16_t>& words = board.eeprom->words();
    EXPECT_EQ(mac[0], words[0] & 0xFF);
    EXPECT_EQ(mac[1], words[0] >> 8);
    EXPECT_EQ(mac[5], words[2] >> 8);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(MappedRows(), rows_before);
}

TEST_F(GigabitMachineTest, OtherFunctionsReadTheirOwnSection) {
    AddQuarrin(3, {{"mac", "00:1B:21:10:20:30"}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(3, 2);
    ASSERT_NE(handle, nullptr);
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
    const UINT8 expected[6] = {0x00, 0x1B, 0x21, 0x10, 0x20, 0x32};
    EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
    EXPECT_EQ(HuxGetLanPort(handle), 2u);
    // The adapter's own address: receive address 0, loaded from the same
    // section at reset.
    UINT8 adapter_mac[6] = {};
    EXPECT_EQ(HuxReadAdapterMacAddress(handle, adapter_mac), 0u);
    EXPECT_EQ(std::memcmp(adapter_mac, expected, 6), 0);
}

TEST_F(GigabitMachineTest, FlashIsFoundAndIdentifiedAtOpen) {
    sim::GigabitServerBoard& board = AddQuarrin();
    board.flash->bytes()[0] = 0x55;
    board.flash->bytes()[1] = 0xAA;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    const HUX_FLASH_INFORMATION& flash = handle->FlashInfo;
    EXPECT_EQ(flash.FlashAddress, handle->HardwarePhysicalAddress + 0x20000);
    EXPECT_EQ(flash.FlashId, 0xEF30); // the Winbond W25X family row
    EXPECT_STREQ(flash.FlashChipInfo.StringName, "Winbond W25X Family");
    EXPECT_EQ(flash.ActualFlashSize, 0x20000u);
    EXPECT_EQ(flash.UsableFlashSize, 0x20000u);
    EXPECT_TRUE(flash.SerialFlash);
    EXPECT_NE(flash.MappedFlashAddress, nullptr);
    // The serial identification ran over the flash-access lines.
    EXPECT_EQ(board.flash->commands().front().opcode, 0x9F);
    // FLOP took the chip row's whole-chip and sector erase opcodes.
    EXPECT_EQ(board.registers[0]->registers().get(0x103C), 0x20C7u);

    UINT32 size = 0;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x20000u);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadFlash16(handle, 0, &word), 0u);
    EXPECT_EQ(word, 0xAA55);
    UINT8 byte = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0x1FFFF, &byte), 0u);
    EXPECT_EQ(HuxReadFlash8(handle, 0x20000, &byte), HUX_INVALID_PARAMETER);

    // A second question does not go to the chip again.
    const size_t commands = board.flash->commands().size();
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0u);
    HUX_FLASH_INFORMATION copy = {};
    EXPECT_EQ(HuxGetFlashInfoStructure(handle, &copy), 0u);
    EXPECT_EQ(copy.FlashId, 0xEF30);
    EXPECT_EQ(board.flash->commands().size(), commands);
}

TEST_F(GigabitMachineTest, ABoardWithoutFlashReportsNone) {
    AddQuarrin(2, {{"flash", false}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashAddress, 0u);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    UINT32 size = 0xDEAD;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0xC86A200Du);
    EXPECT_EQ(size, 0u);
}

TEST_F(GigabitMachineTest, FlagsThatNameTwoRegisterPathsAreRefused) {
    AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(sim::PciAddress::at(2, 0, 0), &handle, 0x60000006), HUX_INVALID_PARAMETER);
    ASSERT_NE(handle, nullptr); // the core keeps the slot until the handle is released
    EXPECT_EQ(handle->AdapterInterface, nullptr);
}

TEST_F(GigabitMachineTest, WithoutTheNvmFlagNoWordIsServed) {
    AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, 0x40000000);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0xDEAD;
    EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0u);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), 0xC86A200Au);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0, 0x1234), 0xC86A200Au);
}

TEST_F(GigabitMachineTest, WithoutTheFlashFlagTheFlashIsLeftAlone) {
    sim::GigabitServerBoard& board = AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, 0x20000000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0u);
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0u);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
    EXPECT_TRUE(board.flash->commands().empty());
}

TEST_F(GigabitMachineTest, AVirtualFunctionIdKeepsOnlyTheLowFlagBits) {
    AddQuarrin(2, {{"device_id", "1520"}, {"functions", 1}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 67u);
    EXPECT_EQ(handle->InitFlags, 0u);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncResetAdapter, _HuxOmbrelVfResetAdapter);
    UINT32 size = 0xDEAD;
    EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST_F(GigabitMachineTest, ARefusedOpenLeavesNoWindowAndNoRecord) {
    sim::GigabitServerBoard& board = AddQuarrin();
    // The register window answers all ones: the memory path is given up and
    // the configuration-space path does not answer either.
    board.registers[0]->control().set_status_bits(0xFFFFFFFFu);
    StartWithDriver();
    const UINT32 rows_before = MappedRows();
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(sim::PciAddress::at(2, 0, 0), &handle), 0xC86A2002u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->AdapterInterface, nullptr);
    EXPECT_EQ(handle->RegisterSet, nullptr);
    EXPECT_EQ(handle->MsixAddress, nullptr);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncReadEeprom16, nullptr);
    EXPECT_EQ(MappedRows(), rows_before);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

TEST_F(GigabitMachineTest, AnotherIdentityOpensTheSameWay) {
    AddBoard({{"kind", "gigabit"}, {"name", "retail"}, {"bus", 5}, {"functions", 2}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(5, 1);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 65u);
    EXPECT_EQ(handle->VendorInfo.SubVendor, 0x8086);
    EXPECT_EQ(handle->VendorInfo.SubDevice, 0x0001);
}

TEST_F(GigabitMachineTest, DriverlessOpenReachesTheSameWords) {
    sim::GigabitServerBoard& board = AddQuarrin();
    StartDriverless();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, 65u);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x12, &word), 0u);
    EXPECT_EQ(word, board.eeprom->words()[0x12]);
}

} // namespace

namespace {

using hux_test::GigabitMachineTest;

// The flash window refused by the host: at identification only (the chip is
// then identified over the flash-access lines and the final mapping takes),
// or at identification and the final mapping too (the adapter opens without
// a mapped window). Either way nothing is unmapped that was never mapped,
// and release leaves no window behind.
TEST_F(GigabitMachineTest, ARefusedFlashWindowIsNeverUnmapped) {
    struct Case {
        const char* name;
        unsigned refusals;
        bool mapped;
    };
    const Case cases[] = {{"identification", 1, true}, {"identification and final", 2, false}};
    for (const Case& c : cases)
        AddQuarrin(static_cast<uint8_t>(2 + c.refusals), {{"functions", 1}});
    StartWithDriver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::GigabitServerBoard& board =
            *static_cast<sim::GigabitServerBoard*>(machine->boards()[c.refusals - 1].get());
        const uint64_t flash = machine->bus().find(board.functions()[0])->bars()[0].base + 0x20000;
        host.refuse_mmap_at(flash, c.refusals);
        const UINT32 rows_before = MappedRows();
        const size_t maps_before = host.mmap_log().size();
        const size_t unmaps_before = host.munmap_log().size();
        HUX_ADAPTER_HANDLE handle = OpenOrFail(static_cast<uint8_t>(2 + c.refusals));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->FlashInfo.FlashAddress, flash);
        EXPECT_EQ(handle->FlashInfo.FlashId, 0xEF30);
        EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0x20000u);
        EXPECT_EQ(handle->FlashInfo.MappedFlashAddress != nullptr, c.mapped);
        size_t refused = 0;
        for (size_t i = maps_before; i < host.mmap_log().size(); ++i)
            refused += host.mmap_log()[i].offset == flash && host.mmap_log()[i].address == nullptr;
        EXPECT_EQ(refused, c.refusals);

        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        EXPECT_EQ(MappedRows(), rows_before);
        // Every unmap names an address a mapping gave.
        for (size_t i = unmaps_before; i < host.munmap_log().size(); ++i) {
            void* const address = host.munmap_log()[i].address;
            EXPECT_NE(address, nullptr);
            bool given = false;
            for (size_t j = maps_before; j < host.mmap_log().size(); ++j)
                given = given || host.mmap_log()[j].address == address;
            EXPECT_TRUE(given) << address;
        }
    }
}

} // namespace
