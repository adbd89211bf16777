// The gigabit module's flash detection: the window by MAC type, the on-die
// part's id register, the cap by the configured size, the size that the
// NVM configures, and the bit-banged interface's grant.
#include <cstring>

#include "core/flash/huxflash.h"
#include "models/gigabit/gigabit_nvm_image.h"
#include "ombrel_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

using hux_test::GigabitMachineTest;

// The part holds 0x100000 bytes (1 MiB) but the NVM configures 0x20000 (128 KiB). Both figures are
// kept: the actual size describes the part, the usable size limits access.
TEST_F(GigabitMachineTest, AFlashLargerThanConfiguredIsCut) {
    AddQuarrin(2, {{"flash_size", 0x100000}});
    StartWithDriver();
    // Turned on before the open, because flash detection runs during the open and writes the
    // message then.
    ASSERT_EQ(HuxEnableDebugPrint(0x80200), 0u);
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x100000u);
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0x20000u);
    const std::string log = host.file_content("/var/log/kelvadrv.log");
    // The message gives the size in decimal: 131072 is the 0x20000 checked above.
    EXPECT_NE(log.find("Physical flash size is larger than EEPROM setting - setting flash size to 131072"),
              std::string::npos);
}

TEST_F(GigabitMachineTest, TheConfiguredSizeAndItsUpperHalf) {
    struct Case {
        const char* config;
        UINT32 usable;
    };
    // Above 256 KiB configured, without bit 13 the top 128 KiB are not usable.
    for (const Case c : {Case{"0300", 0x60000}, Case{"2300", 0x80000}, Case{"0200", 0x20000}, Case{"2200", 0x40000}}) {
        SCOPED_TRACE(c.config);
        // Each round needs its own machine, since the board of the round before would still sit on
        // bus 2.
        machine = std::make_unique<sim::Machine>(host);
        AddQuarrin(2, {{"flash_size", 0x100000}, {"flash_config", c.config}});
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->FlashInfo.UsableFlashSize, c.usable);
        UINT8 byte = 0;
        // Reads the last usable byte, at offset usable - 1, to show that the limit is inclusive up
        // to there.
        EXPECT_EQ(HuxReadFlash8(handle, c.usable - 1, &byte), 0u);
        // Released before Stop, so no adapter is open when the library goes down.
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        (void)Stop();
    }
}

// Calls the size routine directly on an open adapter, so the NVM words can be changed between
// calls without opening again.
TEST_F(GigabitMachineTest, TheNvmConfiguresAFlashSize) {
    struct Case {
        uint16_t word;
        UINT32 size;
    };
    for (const Case c : {Case{0x0006, 0x60000}, Case{0x0007, 0x80000}, Case{0x0002, 0x20000}}) {
        SCOPED_TRACE(c.word);
        machine = std::make_unique<sim::Machine>(host);
        sim::GigabitServerBoard& board = AddQuarrin();
        board.eeprom->words()[0x28] = c.word;
        // The changed word breaks the section sum, and the size is taken from the NVM only when
        // the checksum holds, so the checksums are refitted before the open.
        sim::fix_quarrin_checksums(board.eeprom->words());
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(_HuxOmbrelGetEepromFlashSize(handle), c.size);
        // An invalid checksum leaves the smallest size.
        board.eeprom->words()[0x3F] ^= 1;
        // Flipping one bit of the checksum word is enough: the configured size is ignored and
        // 0x10000 (64 KiB) comes back, whatever word 0x28 says.
        EXPECT_EQ(_HuxOmbrelGetEepromFlashSize(handle), 0x10000u);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
        (void)Stop();
    }
}

// Failing to get the flash interface must not fail the open. The adapter opens, no command reaches
// the part, and the size call then reports that there is no flash.
TEST_F(GigabitMachineTest, AWithheldGrantLeavesTheFlashUnidentified) {
    sim::GigabitServerBoard& board = AddQuarrin();
    board.windows[0]->set_grant_withheld(true);
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(board.flash->commands().empty());
    // A value the call would not produce, so the zero checked below is known to have been written
    // by the failing call.
    UINT32 size = 0xDEAD;
    EXPECT_EQ(HuxGetFlashSize(handle, &size), 0xC86A200Du);
    EXPECT_EQ(size, 0u);
}

// ---- detection on records of other types ---------------------------------------------------

class FlashDetectionTest : public hux_test::StartedLibraryTest {
  protected:
    // The library has to be started before HUX_ALLOC and the test adapter are used. The module
    // block is zero-cost here: it gives the detection a place for its per-adapter interface data.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        registers = std::make_shared<sim::RegisterFile>();
        adapter = std::make_unique<hux_test::TestAdapter>(host, registers);
        module = static_cast<HUX_TARSK_INTERFACE*>(HUX_ALLOC(sizeof(HUX_TARSK_INTERFACE)));
        (*adapter)->AdapterInterface = module;
    }
    // Runs in the reverse order: the module block is freed and its pointer cleared while the
    // adapter still exists, then the adapter goes, and the library stops last.
    void TearDown() override {
        HUX_FREE(module);
        (*adapter)->AdapterInterface = nullptr;
        adapter.reset();
        StartedLibraryTest::TearDown();
    }
    // A scanned device with the given memory resources.
    static HUX_DEVICE Device(std::initializer_list<HUX_PHYSICAL_ADDRESS> memory) {
        // Starts zeroed, so ResourceCount is both the number of entries so far and the index of
        // the next one.
        HUX_DEVICE device{};
        device.Signature = HUX_DEVICE_SIGNATURE;
        for (HUX_PHYSICAL_ADDRESS base : memory) {
            device.IoResource[device.ResourceCount].Type = HuxIoResourceMemory;
            device.IoResource[device.ResourceCount].MemoryAddress = base;
            ++device.ResourceCount;
        }
        return device;
    }
    HUX_ADAPTER_HANDLE handle() { return adapter->handle(); }
    // Shared with the test adapter, so a value set here is what the module's register reads
    // return.
    std::shared_ptr<sim::RegisterFile> registers;
    std::unique_ptr<hux_test::TestAdapter> adapter;
    HUX_TARSK_INTERFACE* module = nullptr;
};

TEST_F(FlashDetectionTest, TheWindowByMacType) {
    struct Case {
        UINT32 mac_type;
        size_t resources;
        HUX_STATUS status;
        HUX_PHYSICAL_ADDRESS window;
    };
    // The order of the rows matters, because the same adapter is used throughout. Type 62 is
    // refused right after type 57 found 0xF0000000, and its window must be 0, so a refused
    // detection has to clear the address left from before.
    const Case cases[] = {
        {31, 2, 0xC86A200D, 0}, // needs a third resource
        {31, 3, 0, 0xF1000000}, // then the second is the window
        {20, 2, 0, 0xF1000000}, // the second resource
        {57, 2, 0, 0xF0000000}, // the first resource
        {62, 2, 0xC86A200D, 0}, //
        {20, 1, 0xC86A200D, 0}, // no second resource
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac_type);
        handle()->HuxMacType = c.mac_type;
        std::vector<HUX_PHYSICAL_ADDRESS> all = {0xF0000000, 0xF1000000, 0xF2000000};
        HUX_DEVICE device{};
        if (c.resources == 1)
            device = Device({all[0]});
        else if (c.resources == 2)
            device = Device({all[0], all[1]});
        else
            device = Device({all[0], all[1], all[2]});
        EXPECT_EQ(_HuxOmbrelDetectFlash(handle(), &device), c.status);
        EXPECT_EQ(handle()->FlashInfo.FlashAddress, c.window);
    }
}

// These types have no separate flash resource; the window lies inside the register memory at
// offset 0x20000, so 0x1F0000000 gives 0x1F0020000. The base above 4 GiB also shows that the
// address is not cut to 32 bits.
TEST_F(FlashDetectionTest, TheRegisterWindowOfTheServerTypes) {
    handle()->HuxMacType = 65;
    handle()->HardwarePhysicalAddress = 0x1F0000000ull;
    HUX_DEVICE device = Device({0x1F0000000ull});
    registers->set(0x5BFC, 0x0000);
    EXPECT_EQ(_HuxOmbrelDetectFlash(handle(), &device), 0xC86A200Du);
    // Any one of these bits is enough to report a flash, so each is tried alone.
    for (UINT32 bit : {0x100u, 0x200u, 0x400u, 0x2000u}) {
        registers->set(0x5BFC, bit);
        EXPECT_EQ(_HuxOmbrelDetectFlash(handle(), &device), 0u);
        EXPECT_EQ(handle()->FlashInfo.FlashAddress, 0x1F0020000ull) << bit;
    }
    handle()->HuxMacType = 64;
    // Type 64 reads its bits from 0x5BBC. The register used by type 65 is cleared first, so the
    // success can come from the new place alone.
    registers->set(0x5BFC, 0);
    registers->set(0x5BBC, 0x100);
    EXPECT_EQ(_HuxOmbrelDetectFlash(handle(), &device), 0u);
}

TEST_F(FlashDetectionTest, TheOnDiePartsIdRegister) {
    handle()->HuxMacType = 68;
    HUX_DEVICE device = Device({0x1F0000000ull});
    struct Case {
        uint32_t reg;
        UINT16 id;
    };
    // In 0x1240EF01 the byte 0xEF becomes the high half of the id and 0x40, the byte above it, the
    // low half. With 0xBF in that place the low half comes from the top byte instead, so
    // 0x5634BF01 gives 0xBF56 and not 0xBF34. The first two values yield no id, shown as 0xFFFF.
    for (const Case c :
         {Case{0xFFFFFF00u, 0xFFFF}, Case{0x123456FFu, 0xFFFF}, Case{0x1240EF01u, 0xEF40}, Case{0x5634BF01u, 0xBF56}}) {
        SCOPED_TRACE(c.reg);
        registers->set(0x12068, c.reg);
        registers->set(0x5BFC, 0x100);
        // Cleared in each round, so the id compared below comes from this call and not from the
        // row before.
        handle()->FlashInfo.FlashId = 0;
        (void)_HuxOmbrelDetectFlash(handle(), &device);
        EXPECT_EQ(handle()->FlashInfo.FlashId, c.id);
        if (c.id == 0xFFFF) {
            EXPECT_EQ(handle()->FlashInfo.FlashAddress, 0u);
        }
    }
}

// 0x20000000 lacks bit 0x40000000, and detection is refused although type 65 can have a flash.
// Both id fields must then read 0xFFFF, not 0. Type 67 is refused even with both bits set, so
// there the type decides.
TEST_F(FlashDetectionTest, NoFlashFlagNoFlash) {
    handle()->HuxMacType = 65;
    handle()->InitFlags = 0x20000000;
    EXPECT_EQ(_HuxOmbrelMapAndIdFlash(handle()), 0xC86A200Du);
    EXPECT_EQ(handle()->FlashInfo.FlashId, 0xFFFF);
    EXPECT_EQ(handle()->FlashInfo.FlashChipInfo.FlashId, 0xFFFF);
    handle()->HuxMacType = 67;
    handle()->InitFlags = 0x60000000;
    EXPECT_EQ(_HuxOmbrelMapAndIdFlash(handle()), 0xC86A200Du);
}

TEST_F(FlashDetectionTest, RegisterDrivenEraseWaitsForTheBusyBit) {
    handle()->HuxMacType = 65;
    // A recognisable starting value, which the erase must restore after it has changed the
    // register.
    registers->set(0x10, 0x30);
    int busy_reads = 3;
    // Reports busy through bit 30 of register 0x1C for three reads and then clears it. The counter
    // is captured by reference, so setting it again below rearms the same hook.
    registers->on_read(0x1C, [&](uint32_t, uint32_t stored) {
        return busy_reads-- > 0 ? (stored | 0x40000000u) : (stored & ~0x40000000u);
    });
    EXPECT_EQ(_HuxOmbrelRegisterSetEraseFlashImage(handle()), 0u);
    EXPECT_EQ(registers->get(0x10), 0x30u); // put back
    // More busy reads than the wait allows, so the erase must give up with its own status and not
    // loop on.
    busy_reads = 1000000;
    EXPECT_EQ(_HuxOmbrelRegisterSetEraseFlashImage(handle()), 0xC86A2051u);
}

TEST_F(FlashDetectionTest, SerialRegisterPlaces) {
    handle()->HuxMacType = 7;
    _HuxOmbrelSerialFlashDetectRegisters(handle());
    // A reference into the adapter, so it shows the new places after each later detection call
    // without being fetched again.
    HUX_SERIAL_FLASH_OFFSETS& lines = handle()->FlashInfo.SerialFlashOffsets;
    EXPECT_EQ(lines.FlashClockRegister.RegisterOffset, 0x18u);
    EXPECT_EQ(lines.FlashDataRegister.So, 0x40000u);
    // The mask and the position describe the same line: 0x40000 is 1 shifted left by 18.
    EXPECT_EQ(lines.FlashDataRegister.SoPosition, 18);
    handle()->HuxMacType = 68;
    _HuxOmbrelSerialFlashDetectRegisters(handle());
    EXPECT_EQ(lines.FlashClockRegister.RegisterOffset, 0x1201Cu);
    _HuxOmbrelFlswFlashDetectRegisters(handle());
    EXPECT_EQ(handle()->FlashInfo.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset, 0x12048u);
    handle()->HuxMacType = 65;
    _HuxOmbrelFlswFlashDetectRegisters(handle());
    // The offset was 0x12048 a moment ago for type 68, so 0 shows that the call overwrites old
    // places for a type without this interface.
    EXPECT_EQ(handle()->FlashInfo.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset, 0u);
    EXPECT_EQ(lines._HuxEnableSerialFlashInterface, _HuxOmbrelSerialFlashEnableBitInterface);
}

} // namespace
