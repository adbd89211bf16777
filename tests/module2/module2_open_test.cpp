// Opening a first 10-gigabit adapter: the operation table by a walk of every
// slot, registers by memory and by the port pair, the bus mode, the PCI
// dword the open sets, the flash sizes the NVM names (and a flash window
// that cannot be mapped), the FIFO windows, and a release that leaves
// nothing mapped.
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "module2_fixture.h"

namespace module2_open_test {
namespace {

using module2_test::kFullFlags;
using module2_test::kToolFlags;
using module2_test::Module2Test;

// Functions of many signatures go into one column of addresses, so each is cast to a plain object
// pointer. The cast is a reinterpret_cast, which no constant expression may hold, so kFilled is
// const and not constexpr.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Reads the table by position instead of by member name: slot times the pointer size is the byte
// offset, so with 8-byte pointers slot 14 lies at byte 112. The memcpy copies the pointer's bytes
// without reading a function pointer through another type. The slot must be below kSlots, as
// nothing here checks it.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// The division gives the slot count only while the table is made of pointers alone; a member of
// another size would shift every later slot number.
constexpr size_t kSlots = sizeof(HUX_NDI_FUNCTION_TABLE) / sizeof(void*);

// One expected entry: the position in the table and the function that must stand there.
struct SlotRow {
    size_t slot;
    const void* address;
};

// The table as it stands when registers are reached by memory. A slot missing from this list is
// expected to be null, and the port form differs only in the two rows that ExpectTable replaces.
const SlotRow kFilled[] = {
    {0, Fn(_HuxSorvelInitializeAdapter)},
    {1, Fn(HuxSorvelReleaseAdapter)},
    {2, Fn(HuxSorvelStartAdapter)},
    {3, Fn(HuxSorvelStopAdapter)},
    {4, Fn(HuxSorvelResetAdapter)},
    {6, Fn(_HuxSorvelSetIoMode)},
    {7, Fn(HuxSorvelToggleAdapterLed)},
    {13, Fn(HuxSorvelGetRegisterSetAddress)},
    {14, Fn(HuxSorvelReadMacRegister32)},
    {17, Fn(HuxSorvelWriteMacRegister32)},
    {20, Fn(HuxSorvelGetRegisterSetIoAddress)},
    {24, Fn(HuxSorvelGetPhyAddress)},
    {25, Fn(HuxSorvelGetPhyId)},
    {26, Fn(HuxSorvelReadPhyRegister16)},
    {27, Fn(_HuxGenericReadPhyRegister16Ex)},
    {28, Fn(HuxSorvelWritePhyRegister16)},
    {29, Fn(_HuxGenericWritePhyRegister16Ex)},
    {46, Fn(HuxSorvelAllocateTransmitResources)},
    {48, Fn(HuxSorvelAllocateReceiveResources)},
    {49, Fn(HuxSorvelFreeTransmitResources)},
    {50, Fn(HuxSorvelFreeReceiveResources)},
    {54, Fn(HuxSorvelSetTransmitUnit)},
    {55, Fn(HuxSorvelSetReceiveUnit)},
    {56, Fn(HuxSorvelSetInterrupts)},
    {57, Fn(_HuxSorvelTransmitDataOnQueue)},
    {58, Fn(_HuxSorvelTransmitDataOnQueueAndConfirm)},
    {60, Fn(_HuxSorvelTransmitDescriptorOnQueue)},
    {61, Fn(_HuxSorvelReceiveDataOnQueue)},
    {62, Fn(_HuxSorvelReceiveDataAndDescriptorOnQueue)},
    {63, Fn(_HuxSorvelGetTransmitResourceCountOnQueue)},
    {64, Fn(_HuxSorvelGetReceiveResourceCountOnQueue)},
    {65, Fn(_HuxSorvelTransmitDataAndDescriptorOnQueue)},
    {74, Fn(HuxSorvelResetLink)},
    {75, Fn(HuxSorvelGetLinkState)},
    {76, Fn(HuxSorvelGetLinkSettings)},
    {77, Fn(HuxSorvelGetFlowControlPauseTime)},
    {78, Fn(HuxSorvelSetFlowControlPauseTime)},
    {79, Fn(_HuxSorvelGetLinkCapabilities)},
    {80, Fn(HuxSorvelHasLinkChanged)},
    {83, Fn(HuxSorvelReadAdapterMacAddress)},
    {84, Fn(HuxSorvelGetEepromSize)},
    {89, Fn(HuxSorvelReadEeprom16)},
    {91, Fn(HuxSorvelWriteEeprom16)},
    {93, Fn(HuxSorvelUpdateEepromChecksum)},
    {95, Fn(HuxSorvelCalculateEepromChecksum)},
    {98, Fn(HuxSorvelWriteEepromImage)},
    {101, Fn(_HuxGenericWriteEepromImageToBuffer)},
    {108, Fn(HuxSorvelGetFlashAddress)},
    {120, Fn(HuxMemReadFlash32)},
    {121, Fn(HuxMemReadFlash16)},
    {122, Fn(HuxMemReadFlash8)},
    {125, Fn(_HuxSorvelEnableFlashWrites)},
    {126, Fn(_HuxSorvelDisableFlashWrites)},
    {127, Fn(HuxMemWriteFlash32)},
    {128, Fn(HuxMemWriteFlash16)},
    {129, Fn(HuxMemWriteFlash8)},
    {130, Fn(HuxGenericEraseFlashImage)},
    {134, Fn(HuxGenericWriteFlashImage)},
    {143, Fn(_HuxVerifyFlash)},
    {154, Fn(_HuxSerialFlashWriteStatusRegister)},
    {158, Fn(HuxSorvelGetAdapterStatistics)},
    {159, Fn(HuxSorvelClearAdapterStatistics)},
    {160, Fn(HuxSorvelUpdateTxRxStatistics)},
    {161, Fn(_HuxSorvelGetHwStatFailures)},
    {166, Fn(_HuxSorvelGetMediaType)},
    {169, Fn(HuxSorvelGetRxControlStructure)},
    {171, Fn(HuxSorvelGetTxControlStructure)},
    {185, Fn(_HuxSorvelGetTxResourceAllocationAmount)},
    {186, Fn(_HuxSorvelGetRxResourceAllocationAmount)},
    {189, Fn(_HuxSorvelLoadPackets)},
    {191, Fn(_HuxSorvelTransmitPackets)},
    {198, Fn(_HuxSorvelInitAdapterFunctions)},
    {199, Fn(_HuxSorvelSetPhyDevice)},
    {203, Fn(HuxSorvelGetFifoSize)},
    {205, Fn(_HuxSorvelReadFifo32)},
    {208, Fn(_HuxSorvelGetFifoRange)},
    {231, Fn(_HuxSorvelGetAdapterFamily)},
    {232, Fn(_HuxSorvelSetStoreBadPacket)},
};
// A row added or dropped stops the build until this count is changed with it. It does not notice
// two rows for one slot; the later one would win in ExpectTable.
static_assert(std::size(kFilled) == 78);

// Compares the whole table, not just the listed rows: the expectation starts as all nulls, so a
// slot filled without a row here fails just as a missing function does.
void ExpectTable(const HUX_NDI_FUNCTION_TABLE& table, bool ports) {
    std::vector<const void*> expected(kSlots, nullptr);
    for (const SlotRow& row : kFilled)
        expected[row.slot] = row.address;
    // In port mode only the 32-bit register read and write change; every other slot must keep its
    // memory-mode entry.
    if (ports) {
        expected[14] = Fn(HuxSorvelReadMacRegisterIo32);
        expected[17] = Fn(HuxSorvelWriteMacRegisterIo32);
    }
    for (size_t slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(SlotOf(table, slot), expected[slot]) << "slot " << slot;
}

TEST_F(Module2Test, TheTableTheRegistersAndTheFifos) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kToolFlags);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->HuxMacType, 0x20001u);
    EXPECT_EQ(Hw(h).mac_type, pladd_farrinog);
    EXPECT_TRUE(Hw(h).adapter_stopped);
    EXPECT_EQ(Hw(h).back, h);
    EXPECT_TRUE(h->IsPciXMode) << "the check runs with the table filled";
    EXPECT_EQ(h->MaxPacketSize, 0x4000u);
    ExpectTable(h->NdiFunctions, false);
    EXPECT_TRUE(h->LinkSettings.AutoNegEnabled);
    EXPECT_EQ(h->LinkSettings.AutoNegAdvertisedSpeedDuplex, 128u);
    EXPECT_EQ(h->LinkSettings.LoopbackMode, 0u);

    // Registers: the window's last dword, and past it.
    UINT32 value = 0;
    // The value is set in the simulated register itself, so the read below must fetch it from the
    // board. The dword at 0x1FFFC ends at 0x20000, exactly the window's size.
    board->registers().set(0x1FFFC, 0x5A5A5A5A);
    EXPECT_EQ(HuxReadMacRegister32(h, 0x1FFFC, &value), 0u);
    EXPECT_EQ(value, 0x5A5A5A5Au);
    EXPECT_EQ(HuxSorvelReadMacRegister32(h, 0x20000, &value), 0xC86A2006u);
    // The port form is called by name because the table still holds the memory forms at this
    // point.
    EXPECT_EQ(HuxSorvelWriteMacRegisterIo32(h, 0x20000, 0), 0xC86A2006u);
    // A register lies wholly inside the window: a dword starting in its
    // last three bytes would reach past the mapping, in either form, and
    // no offset wraps back into it.
    const uint64_t accesses = board->registers().reads() + board->registers().writes();
    // The three high offsets catch a bound computed in 32 bits: 0xFFFFFFFD + 4 wraps to 1, which
    // would look like an offset inside the window.
    for (HUX_REGISTER offset : {0x1FFFDu, 0x1FFFEu, 0x1FFFFu, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(HuxSorvelReadMacRegister32(h, offset, &value), 0xC86A2006u);
        EXPECT_EQ(HuxSorvelWriteMacRegister32(h, offset, 0), 0xC86A2006u);
        EXPECT_EQ(HuxSorvelReadMacRegisterIo32(h, offset, &value), 0xC86A2006u);
        EXPECT_EQ(HuxSorvelWriteMacRegisterIo32(h, offset, 0), 0xC86A2006u);
    }
    // An error status alone could still follow an access; unchanged counters show the refusals
    // came before the register was read or written.
    EXPECT_EQ(board->registers().reads() + board->registers().writes(), accesses);
    // By the ports: the offset and the data.
    ASSERT_EQ(HuxSetIoMode(h, HUX_IO_MODE_PORT, HUX_IO_MODE_AUTO), 0u);
    ExpectTable(h->NdiFunctions, true);
    // Written through the ports and checked in the board's register, then 0x1FFFC is read through
    // the ports with the value set earlier, so both modes reach the same registers.
    ASSERT_EQ(HuxWriteMacRegister32(h, 0x0640, 0x1234), 0u);
    EXPECT_EQ(board->registers().get(0x0640), 0x1234u);
    EXPECT_EQ(HuxReadMacRegister32(h, 0x1FFFC, &value), 0u);
    EXPECT_EQ(value, 0x5A5A5A5Au);
    const PORT_ADDR ports = h->HardwareIoAddress;
    // Without a port base the port form must answer an error. The base is put back at once, before
    // later calls can need it.
    h->HardwareIoAddress = 0;
    EXPECT_EQ(HuxSorvelReadMacRegisterIo32(h, 0, &value), 0xC86A8002u);
    h->HardwareIoAddress = ports;
    ASSERT_EQ(HuxSetIoMode(h, HUX_IO_MODE_MEMORY, HUX_IO_MODE_AUTO), 0u);
    ExpectTable(h->NdiFunctions, false);
    UINT8 byte = 0;
    EXPECT_EQ(HuxReadMacRegister8(h, 0, &byte), 0xC86A0003u) << "no 8-bit form";

    // The FIFOs: the last transmit dword is page 0x7000 at 0x6FFC; past
    // the end, and an offset that would wrap when made bytes, are refused.
    EXPECT_EQ(HuxGetFifoSize(h), 0x48000u);
    UINT32 start = 0, end = 0;
    EXPECT_EQ(HuxGetFifoRange(h, HUX_FIFO_TYPE_TX, &start, &end), 0u);
    EXPECT_EQ(start, 0x10000u);
    // The end is exclusive: 0x11FFF is read below and 0x12000 is refused.
    EXPECT_EQ(end, 0x12000u);
    // Dword 0x11FFF is 0x1FFF past the transmit start, or byte 0x7FFC: page 0x7000 with 0xFFC left
    // over inside the page.
    EXPECT_EQ(HuxReadFifo32(h, 0x11FFF, &value), 0u);
    EXPECT_EQ(board->registers().last_write(0x4060), 0x7000u);
    EXPECT_EQ(value, board->fifo().tx_store()[0x7FFC / 4]);
    // Receive dwords start at 0, so 0x0BFF is byte 0x2FFC: page 0x2000, written to the receive
    // side's own page register at 0x4058.
    EXPECT_EQ(HuxReadFifo32(h, 0x0BFF, &value), 0u);
    EXPECT_EQ(board->registers().last_write(0x4058), 0x2000u);
    EXPECT_EQ(value, board->fifo().rx_store()[0x0BFF]);
    EXPECT_EQ(HuxReadFifo32(h, 0x12000, &value), 1u);
    // 0x40000000 times 4 is 2 to the 32nd, which is 0 in 32 bits; a bound checked only after that
    // step would let it read the first dword.
    EXPECT_EQ(_HuxSorvelReadFifo32(h, 0x40000000, &value), 1u);
    EXPECT_EQ(_HuxSorvelReadFifo32(h, 0, nullptr), 1u);

    EXPECT_EQ(HuxGetMediaType(h), HUX_MEDIA_TYPE_FIBER);
    HUX_SPEED_DUPLEX capabilities = 0;
    EXPECT_EQ(HuxGetLinkCapabilities(h, &capabilities), 0u);
    EXPECT_EQ(capabilities, 128u);
    EXPECT_EQ(_HuxSorvelGetAdapterFamily(h), 2u);
    EXPECT_EQ(HuxSetStoreBadPacket(h, TRUE), 0u);
    EXPECT_EQ(board->registers().get(0x100) & 0x4u, 0x4u);
    EXPECT_EQ(HuxSetStoreBadPacket(h, FALSE), 0u);
    EXPECT_EQ(board->registers().get(0x100) & 0x4u, 0u);

    // A start without transmit and receive set up changes nothing.
    const uint64_t writes = board->registers().writes();
    // The call succeeds although it does nothing, so the write counter is what shows that no
    // register was programmed.
    EXPECT_EQ(HuxStartAdapter(h), 0u);
    EXPECT_EQ(board->registers().writes(), writes);
    // Module 2's MAC-type entry answers its type for any location.
    HUX_DEVICE_LOCATION nowhere{};
    HUX_MAC_TYPE mac_type = 0;
    EXPECT_EQ(_HuxGetMacTypeFromPciModule2(&nowhere, &mac_type), 0u);
    EXPECT_EQ(mac_type, 0x20001u);
}

// The bus status alone decides the register form here: nobody calls HuxSetIoMode, yet the open
// leaves the port functions in the table.
TEST_F(Module2Test, PortFormsOnAConventionalPciBusAndThePciDword) {
    sim::SorvelBoardConfig config;
    config.bus_status = 0x0800;
    AddBoard(config);
    // Set before the open with a value that differs from the expected one, so the 0x002E0000 found
    // afterwards must have been written and not merely left there.
    function->poke32(0xE4, 0x00110000);
    StartWithDriver();
    HUX_ADAPTER_HANDLE h = OpenAdapter(kToolFlags | HUX_INIT_PCI_COMMAND | 0x4);
    ASSERT_NE(h, nullptr);
    ExpectTable(h->NdiFunctions, true);
    EXPECT_FALSE(h->IsPciXMode);
    EXPECT_EQ(function->peek32(0xE4), 0x002E0000u);
}

// The usable size is the smaller of what the NVM names and what the chip holds, with 64 KiB when
// the checksum fails. The actual size stays the chip's own: the first case has 0x80000 actual and
// 0x40000 usable.
TEST_F(Module2Test, TheFlashWindowIsSizedByTheNvm) {
    struct Case {
        uint32_t chip;
        uint16_t id;
        uint16_t code; // NVM word 15 bits 9-10
        bool bad_checksum;
        uint32_t usable;
    };
    const Case kCases[] = {
        {0x80000, 0xBFD7, 2, false, 0x40000}, // the NVM's 256 KiB of a 512 KiB chip
        {0x80000, 0xBFD7, 2, true, 0x10000},  // an NVM whose checksum fails: 64 KiB
        {0x20000, 0xBFD5, 3, false, 0x20000}, // never more than the chip
    };
    for (uint8_t slot = 0; slot < std::size(kCases); ++slot) {
        sim::SorvelBoardConfig config;
        config.flash_size = kCases[slot].chip;
        config.flash_id = kCases[slot].id;
        config.nvm_flash_code = kCases[slot].code;
        std::vector<uint16_t> nvm = sim::BuildSorvelNvm(config);
        // Changing word 40 spoils the sum but leaves the size code in word 15 intact, so the 64
        // KiB answer can only come from the failed checksum.
        if (kCases[slot].bad_checksum)
            nvm[40] = static_cast<uint16_t>(nvm[40] + 1);
        AddBoard(config, slot, nvm);
    }
    // The fourth board's flash cannot be mapped.
    AddBoard({}, 3);
    StartWithDriver();
    // Armed before the adapters are opened, since the open is what tries to map the flash.
    host.refuse_mmap_at(FlashBase(3), 1);
    for (uint8_t slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        HUX_ADAPTER_HANDLE h = OpenAdapter(kToolFlags, slot);
        // This holds for the fourth board too: a flash that cannot be mapped does not make the
        // open fail.
        ASSERT_NE(h, nullptr);
        if (slot < 3) {
            EXPECT_EQ(h->FlashInfo.FlashId, kCases[slot].id);
            EXPECT_EQ(h->FlashInfo.ActualFlashSize, kCases[slot].chip);
            EXPECT_EQ(h->FlashInfo.UsableFlashSize, kCases[slot].usable);
            void* window = nullptr;
            HUX_PHYSICAL_ADDRESS physical = 0;
            EXPECT_EQ(HuxGetFlashAddress(h, &window, &physical), 0u);
            EXPECT_EQ(physical, FlashBase(slot));
        } else {
            // No window: no id, no sizes, and the release unmaps nothing.
            EXPECT_EQ(h->FlashInfo.FlashId, 0u);
            EXPECT_EQ(h->FlashInfo.UsableFlashSize, 0u);
            EXPECT_EQ(h->FlashInfo.ActualFlashSize, 0u);
            EXPECT_EQ(h->FlashInfo.MappedFlashAddress, nullptr);
            void* window = nullptr;
            EXPECT_EQ(HuxGetFlashAddress(h, &window, nullptr), 0xC86A200Du);
        }
        EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    }
}

TEST_F(Module2Test, AReleaseLeavesNothingMapped) {
    HUX_ADAPTER_HANDLE h = StartAndOpen({}, kFullFlags);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(HuxStartAdapter(h), 0u);
    // Shows that there was ring memory to give back; without it the zero count below would prove
    // little.
    EXPECT_NE(Pladd(h)->TxControl.TxDescVirtual, nullptr);
    EXPECT_EQ(HuxReleaseAdapter(h), 0u);
    UINT32 left = 0;
    // The table is global and not part of the adapter, so it can still be read after the release
    // has ended the handle's use. One row still in use makes the sum nonzero.
    for (const HUX_LINUX_MEMORY_MAP_ROW& row : Global_LinuxMemoryMapTable)
        left += row.Used;
    EXPECT_EQ(left, 0u);
    // The support test by identity.
    HUX_ADAPTER_VENDOR_INFO info{0x8086, 0x1A48, 0x8086, 0x0001, 1};
    EXPECT_TRUE(_HuxIsSupportedDeviceModule2FromVendorInfo(&info));
    // Only the device number changes between the two calls, so it alone turns the answer to false.
    info.Device = 0x1A49;
    EXPECT_FALSE(_HuxIsSupportedDeviceModule2FromVendorInfo(&info));
}

} // namespace
} // namespace module2_open_test
