// The gigabit operation-table fill: the slots a module MAC type gets under
// each register and flash path, the slots it clears, the re-run of the I/O
// mode, and the private table's one slot.
#include <cstring>
#include <vector>

#include "core/flash/huxflash.h"
#include "core/huxtxpool.h"
#include "ombrel_fixture.h"
#include "module0/chip/tarsk_osdep.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

// Its own namespace: the program's sources are compiled in batches.
namespace ombrel_fill_test {
namespace {

using hux_test::GigabitMachineTest;
using OmbrelFillOnWindow = hux_test::StartedLibraryTest;

// Views the function table as a plain array of pointers, so slot n is the pointer n places after
// the start of NdiFunctions. The slot numbers in these tests hold as long as the table is
// contiguous pointers; an entry added or removed in the middle shifts each later number.
void* const* Slots(const HUX_ADAPTER_STRUCTURE& adapter) {
    return reinterpret_cast<void* const*>(&adapter.NdiFunctions);
}

// Turns a routine of any signature into an untyped pointer, so that routines of different types
// can share one expected column and be compared with a raw slot.
template <typename F> void* Fn(F function) { return reinterpret_cast<void*>(function); }

// A record the fill can work on without hardware.
struct Record {
    // Builds the adapter by hand with just the type, the ids and the private block. Nothing here
    // clears the function table, so the checks on slots the fill leaves alone rest on the
    // allocation coming back zeroed. The default device id suits the tests that vary the MAC type
    // alone.
    explicit Record(UINT32 mac_type, UINT16 device = 0x1521) {
        adapter = static_cast<HUX_ADAPTER_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
        adapter->HuxMacType = mac_type;
        adapter->VendorInfo.Vendor = 0x8086;
        adapter->VendorInfo.Device = device;
        // Marks that no driver file is open; a zero would be a valid descriptor.
        adapter->BaseDriverFileDescriptor = -1;
        // The fill also writes into the private table, so this block has to exist before
        // _HuxOmbrelInitAdapterFunctions runs.
        adapter->Private =
            static_cast<HUX_ADAPTER_PRIVATE_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_PRIVATE_STRUCTURE)));
    }
    // The private block goes first, because its pointer is read from the adapter that the next
    // line frees.
    ~Record() {
        HUX_FREE(adapter->Private);
        HUX_FREE(adapter);
    }
    // The record owns both allocations through raw pointers, so a copy would free them a second
    // time.
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Lets a test set a field before the fill, as the PCI-X case does with IsPciXMode.
    HUX_ADAPTER_STRUCTURE* operator->() { return adapter; }
    HUX_ADAPTER_STRUCTURE* adapter;
};

// One row of an expectation table: the slot's index and the routine it must hold after the fill.
struct SlotCase {
    unsigned slot;
    void* expected; // nullptr: empty
};

// The slots of MAC type 65 opened with the first program's flags
// (0x60000000): memory register and flash routines, the NVM word, checksum
// and image-write slots, and no one-time-programmable NVM slots.
void ExpectFirstProgramSlots(const HUX_ADAPTER_STRUCTURE& adapter) {
    // The nullptr rows matter as much as the others: they prove that this type and these flags
    // leave the slot empty. Slot 281, for example, is filled for type 64 under flag 0x2 but must
    // be empty here.
    const std::vector<SlotCase> cases = {
        {0, Fn(_HuxOmbrelInitializeAdapter)},
        {1, Fn(_HuxOmbrelReleaseAdapter)},
        {4, Fn(_HuxOmbrelResetAdapter)},
        {14, Fn(_HuxOmbrelReadMacRegister32)},
        {15, nullptr},
        {17, Fn(_HuxOmbrelWriteMacRegister32)},
        {30, nullptr},
        {63, Fn(_HuxGetTransmitResourceCountOnQueue)},
        {84, Fn(_HuxOmbrelGetEepromSize)},
        {86, Fn(_HuxOmbrelUpdateEepromSizeWord)},
        {89, Fn(_HuxOmbrelReadEeprom16)},
        {90, Fn(_HuxOmbrelReadEepromBuffer16)},
        {91, Fn(_HuxOmbrelWriteEeprom16)},
        {93, Fn(_HuxOmbrelUpdateEepromChecksum)},
        {94, Fn(_HuxOmbrelValidateEepromChecksum)},
        {95, Fn(_HuxOmbrelCalculateEepromChecksum)},
        {96, Fn(_HuxOmbrelEvaluateManageabilityCrcs)},
        {98, Fn(_HuxIBrisletWriteEepromImage)},
        {102, Fn(_HuxOmbrelManuallyDetectEeprom)},
        {106, Fn(_HuxOmbrelReadIpsomarId)},
        {109, Fn(_HuxOmbrelGetFlashSize)},
        {111, nullptr},
        {113, nullptr},
        {120, Fn(HuxMemReadFlash32)},
        {121, Fn(HuxMemReadFlash16)},
        {122, Fn(HuxMemReadFlash8)},
        {125, Fn(_HuxOmbrelEnableFlashWrites)},
        {127, Fn(HuxMemWriteFlash32)},
        {129, Fn(HuxMemWriteFlash8)},
        {130, Fn(_HuxOmbrelRegisterSetEraseFlashImage)},
        {131, Fn(_HuxSerialEraseFlashRegion)},
        {134, Fn(HuxGenericWriteFlashImage)},
        {143, Fn(_HuxVerifyFlash)},
        {154, Fn(_HuxSerialFlashWriteStatusRegister)},
        {198, Fn(_HuxOmbrelInitAdapterFunctions)},
        {209, Fn(_HuxGenericGetMsiXCapabilities)},
        {256, Fn(_HuxIDravenicReadMacAddressFromEeprom)},
        {257, Fn(_HuxIDravenicWriteMacAddressToEeprom)},
        {262, Fn(_HuxOmbrelGetEepromVersion)},
        {281, nullptr},
        {288, Fn(_HuxFaskerConfigureEcc)},
        {296, Fn(_HuxOmbrelCheckIfPhyResetIsBlocked)},
    };
    // EXPECT rather than ASSERT, so one run reports each slot that differs, with its number.
    for (const SlotCase& c : cases)
        EXPECT_EQ(Slots(adapter)[c.slot], c.expected) << "slot " << c.slot;
    // No one-time-programmable NVM on this type.
    for (unsigned slot = 297; slot <= 308; ++slot)
        EXPECT_EQ(Slots(adapter)[slot], nullptr) << "slot " << slot;
    // Stops here when the block is missing, since the next check reads through the pointer.
    ASSERT_NE(adapter.Private, nullptr);
    // This routine sits in the private table, which Slots does not reach, so it is compared by its
    // member name.
    EXPECT_EQ(adapter.Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset,
              _HuxOmbrelGetOriginalIpsomarIdOffset);
}

// Runs the fill alone on a bare record. The next test repeats the same expectations after a real
// open, so a failure in that one alone points to a step of the open and not to the fill.
TEST(OmbrelFill, TheFirstProgramsAdapterGetsItsNvmAndFlashSlots) {
    Record record(65);
    _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
    ExpectFirstProgramSlots(*record.adapter);
}

// The same slots on an adapter opened on the Quarrin board model, where the
// open's later steps (flash detection, shared-code set-up) have run too.
TEST_F(GigabitMachineTest, TheOpenedQuarrinAdapterHasTheFirstProgramsSlots) {
    // The board goes on bus 2 by default, which is the bus OpenOrFail is given below. It has to be
    // added before the driver starts.
    AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    // The expectations below are those of type 65, so the type the open worked out is checked
    // first.
    EXPECT_EQ(handle->HuxMacType, 65u);
    ExpectFirstProgramSlots(*handle);
    // The NVM slots answer through the public calls.
    UINT32 words = 0;
    EXPECT_EQ(HuxGetEepromSize(handle, &words), 0u);
    // The size is counted in 16-bit words, so 4096 words are 8 KiB.
    EXPECT_EQ(words, 4096u);
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
}

// Samples slots across the table for types from 1 to 69. A routine stored one index off is likely
// to land in such a gap, so this catches shifts that the tests of filled slots could miss.
TEST(OmbrelFill, NeverWrittenSlotsStayEmpty) {
    for (UINT32 mac_type : {1u, 20u, 31u, 40u, 60u, 64u, 65u, 67u, 68u, 69u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        for (unsigned slot : {8u, 12u, 33u, 47u, 92u, 100u, 104u, 116u, 123u, 190u, 199u, 225u, 245u, 291u, 310u, 350u})
            EXPECT_EQ(Slots(*record.adapter)[slot], nullptr) << mac_type << " slot " << slot;
    }
}

// Each row fills a fresh record with one access flag: 0x1 for memory, 0x2 for configuration space
// and 0x4 for the I/O ports. Slots 14 and 17 must follow the flag together, so that reads and
// writes take the same path.
TEST(OmbrelFill, RegisterPaths) {
    struct Case {
        UINT32 mac_type;
        UINT32 flags;
        void* read;
        void* write;
        // Expected in slot 281, the support check that goes with the configuration-space path;
        // nullptr where that path is not chosen.
        void* pci_check;
    };
    // Type 20 shows that the flag alone is not enough: it asks for 0x2 like types 64 and 55, but
    // gets the memory routines and no support check.
    const Case cases[] = {
        {65, 0x1, Fn(_HuxOmbrelReadMacRegister32), Fn(_HuxOmbrelWriteMacRegister32), nullptr},
        {65, 0x4, Fn(_HuxOmbrelReadMacRegisterIo32), Fn(_HuxOmbrelWriteMacRegisterIo32), nullptr},
        {64, 0x2, Fn(_HuxGenericReadMacRegister32Pci), Fn(_HuxGenericWriteMacRegister32Pci),
         Fn(_HuxOmbrelIsPciCsrSupported)},
        {55, 0x2, Fn(_HuxGenericReadMacRegister32Pci), Fn(_HuxGenericWriteMacRegister32Pci),
         Fn(_HuxOmbrelIsPciCsrSupported)},
        // Types without the configuration-space path keep the memory routines.
        {20, 0x2, Fn(_HuxOmbrelReadMacRegister32), Fn(_HuxOmbrelWriteMacRegister32), nullptr},
    };
    for (const Case& c : cases) {
        // A new record for each row, because a slot set by an earlier fill can survive a later
        // one, as the next test shows.
        Record record(c.mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, c.flags);
        EXPECT_EQ(Slots(*record.adapter)[14], c.read) << c.mac_type;
        EXPECT_EQ(Slots(*record.adapter)[17], c.write) << c.mac_type;
        EXPECT_EQ(Slots(*record.adapter)[281], c.pci_check) << c.mac_type;
    }
}

// Fills the same record twice. The second pass replaces the read routine but leaves slot 281 as
// the first pass set it, so a refill overwrites slots and does not start from an empty table.
// Clearing the table at the start of the fill would break this.
TEST(OmbrelFill, ARerunWithPortAccessKeepsTheConfigurationCheck) {
    Record record(64);
    _HuxOmbrelInitAdapterFunctions(record.adapter, 0x2);
    // Without this the last check could not tell a kept slot from one that the second pass stored.
    ASSERT_EQ(Slots(*record.adapter)[281], Fn(_HuxOmbrelIsPciCsrSupported));
    _HuxOmbrelInitAdapterFunctions(record.adapter, 0x4);
    EXPECT_EQ(Slots(*record.adapter)[14], Fn(_HuxOmbrelReadMacRegisterIo32));
    EXPECT_EQ(Slots(*record.adapter)[281], Fn(_HuxOmbrelIsPciCsrSupported));
}

// Each block uses its own record, so no flash routine is left over from the path tested before it.
TEST(OmbrelFill, FlashPaths) {
    {
        // The I/O BAR when asked.
        Record record(65);
        // Neither 0x20000000 nor 0x40000000 is set here; bit 0x200 by itself brings in the I/O
        // flash routines for both reads and writes.
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x200);
        EXPECT_EQ(Slots(*record.adapter)[122], Fn(_HuxOmbrelReadFlashIo8));
        EXPECT_EQ(Slots(*record.adapter)[129], Fn(_HuxOmbrelWriteFlashIo8));
    }
    {
        // One old type in PCI-X mode uses the I/O BAR unasked.
        Record record(6);
        // Has to be set before the fill, which reads the mode while it chooses the flash routines.
        record->IsPciXMode = TRUE;
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x1);
        EXPECT_EQ(Slots(*record.adapter)[120], Fn(_HuxOmbrelReadFlashIo32));
    }
    {
        // Flash reads through memory, writes always bit-banged.
        Record record(40);
        // The read and write slots are chosen separately for this type, so both are checked: a
        // memory read in slot 122 next to a serial write in slot 129.
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x1);
        EXPECT_EQ(Slots(*record.adapter)[122], Fn(HuxMemReadFlash8));
        EXPECT_EQ(Slots(*record.adapter)[129], Fn(HuxSerialWriteFlash8));
        EXPECT_EQ(Slots(*record.adapter)[130], Fn(_HuxSerialEraseFlashImage));
    }
    for (UINT32 mac_type : {67u, 69u}) {
        // No flash data slot at all.
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        // Uses the same flags that give type 65 its flash routines, so the empty slots come from
        // the MAC type and not from a missing flag.
        for (unsigned slot : {120u, 121u, 122u, 125u, 126u, 127u, 128u, 129u, 130u, 131u, 134u, 143u})
            EXPECT_EQ(Slots(*record.adapter)[slot], nullptr) << mac_type << " slot " << slot;
    }
}

// The on-die-NVM type 68 asks its flash programming mode from the slot the
// pass has just stored: with no flash detected (EECD bit 19 clear, mode 2)
// the flash data, module and image slots and slot 262 end empty; with a
// flash they are kept, and a refill after the flash appears restores them.
TEST_F(OmbrelFillOnWindow, TypeSixtyEightWithoutFlashLosesItsFlashSlots) {
    // A register file stands behind this adapter because the fill reads a register through the
    // slots it has just stored; a bare Record has nothing to answer that read.
    auto registers = std::make_shared<sim::RegisterFile>();
    hux_test::TestAdapter test_adapter(host, registers);
    HUX_ADAPTER_STRUCTURE* adapter = test_adapter.handle();
    adapter->HuxMacType = 68;
    adapter->VendorInfo.Vendor = 0x8086;
    adapter->VendorInfo.Device = 0x1533;
    adapter->BaseDriverFileDescriptor = -1;
    adapter->Private = static_cast<HUX_ADAPTER_PRIVATE_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_PRIVATE_STRUCTURE)));
    // The slots that must be empty when no flash is detected. The list also serves as the expected
    // count, so adding a slot here needs no other change.
    const std::vector<unsigned> rule_p = {114, 115, 120, 121, 122, 124, 125, 126, 127, 128,
                                          129, 130, 131, 132, 134, 136, 138, 143, 262};
    // Counts the empty slots of the list, adding 1 for each nullptr. It reads the table at the
    // time of the call, so it has to follow the fill it is meant to judge.
    auto cleared = [&] {
        unsigned empty = 0;
        for (unsigned slot : rule_p)
            empty += Slots(*adapter)[slot] == nullptr;
        return empty;
    };

    // Starts from an empty table, so that whatever is found later was stored by the fills below.
    std::memset(&adapter->NdiFunctions, 0, sizeof(adapter->NdiFunctions));
    registers->set(0x10, 0); // no flash detected
    _HuxOmbrelInitAdapterFunctions(adapter, 0x60000000);
    // The mode routine itself must stay: the fill asks it on each pass, and the refill below could
    // not notice the flash without it.
    EXPECT_EQ(Slots(*adapter)[113], Fn(_HuxJornakGetFlashProgrammingMode));
    EXPECT_EQ(cleared(), rule_p.size());

    // 0x80000 is bit 19, the flash-present bit of the register at 0x10. The same record is
    // refilled without clearing the table, so these slots go from empty to filled.
    registers->set(0x10, 0x80000); // a flash, not protected
    _HuxOmbrelInitAdapterFunctions(adapter, 0x60000000);
    EXPECT_EQ(Slots(*adapter)[120], Fn(HuxMemReadFlash32));
    EXPECT_EQ(Slots(*adapter)[127], Fn(HuxMemWriteFlash32));
    EXPECT_EQ(Slots(*adapter)[262], Fn(_HuxOmbrelGetEepromVersion));

    // The other direction: the slots hold routines from the pass before, so the fill has to clear
    // them actively and not merely skip storing them.
    registers->set(0x10, 0);
    _HuxOmbrelInitAdapterFunctions(adapter, 0x60000000);
    EXPECT_EQ(Slots(*adapter)[120], nullptr);
    EXPECT_EQ(Slots(*adapter)[262], nullptr);
    // The test allocated this block itself, so it frees it, and clears the pointer while
    // test_adapter still holds the record.
    HUX_FREE(adapter->Private);
    adapter->Private = nullptr;
}

// The older server types with a size word of their own.
TEST(OmbrelFill, SizeWordSlotsOfTypesThirteenAndTwenty) {
    // Slot 85 calculates the size word and slot 86 writes it, so the two are checked as a pair.
    for (UINT32 mac_type : {13u, 20u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[85], Fn(HuxOmbrelCalculateEepromSizeWord)) << mac_type;
        EXPECT_EQ(Slots(*record.adapter)[86], Fn(_HuxOmbrelUpdateEepromSizeWord)) << mac_type;
    }
}

// Each block checks a type whose slots differ from those of type 65 in the first tests.
TEST(OmbrelFill, TypeRanges) {
    {
        Record record(62);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[233], Fn(_HuxOmbrelGetVfDeviceCount));
        // Type 65 has the _HuxIDravenic routine in slot 256 and the _HuxIBrislet one in slot 98;
        // type 62 must still get the module's common routines in both.
        EXPECT_EQ(Slots(*record.adapter)[256], Fn(_HuxOmbrelReadMacAddressFromEeprom));
        EXPECT_EQ(Slots(*record.adapter)[98], Fn(_HuxOmbrelWriteEepromImage));
    }
    {
        Record record(69);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        // The flash size and version slots are empty, yet slot 113 still holds the
        // programming-mode routine. The types without flash data slots therefore do not have an
        // entirely empty flash section.
        EXPECT_EQ(Slots(*record.adapter)[109], nullptr);
        EXPECT_EQ(Slots(*record.adapter)[262], nullptr);
        EXPECT_EQ(Slots(*record.adapter)[113], Fn(_HuxJornakGetFlashProgrammingMode));
    }
    {
        // A virtual-function id gets the reset that does nothing.
        Record record(63, 0x10CA);
        // The reset is chosen by device id as well as by type: 0x10CA selects the routine that
        // reports success, in place of the _HuxOmbrelResetAdapter that type 65 gets.
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x0);
        EXPECT_EQ(Slots(*record.adapter)[4], Fn(_HuxOmbrelVfResetAdapter));
        EXPECT_EQ(_HuxOmbrelVfResetAdapter(record.adapter), 0u);
    }
}

// Checks single slots on both sides of the places where the choice changes. Types 4 and 8 use the
// generic image erase while 7 between them uses the serial one, and slot 134 changes at 31 but is
// generic again at 40.
TEST(OmbrelFill, TheCoresGenericRoutinesByType) {
    struct Case {
        UINT32 mac_type;
        unsigned slot;
        void* expected;
    };
    const Case cases[] = {
        {4, 130, Fn(HuxGenericEraseFlashImage)},
        {8, 130, Fn(HuxGenericEraseFlashImage)},
        {4, 131, Fn(_HuxGenericEraseFlashRegion)},
        {7, 130, Fn(_HuxSerialEraseFlashImage)},
        {1, 134, Fn(HuxGenericWriteFlashImage)},
        {30, 134, Fn(HuxGenericWriteFlashImage)},
        {31, 134, Fn(_HuxOmbrelSollimarWriteFlashImage)},
        {40, 134, Fn(HuxGenericWriteFlashImage)},
        {68, 134, Fn(HuxGenericWriteFlashImage)},
        {57, 143, Fn(_HuxVerifyFlash)},
        {68, 143, Fn(_HuxVerifyFlash)},
        {1, 63, Fn(_HuxGetTransmitResourceCountOnQueue)},
        {69, 63, Fn(_HuxGetTransmitResourceCountOnQueue)},
    };
    for (const Case& c : cases) {
        Record record(c.mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[c.slot], c.expected) << c.mac_type << " slot " << c.slot;
    }
    // The whole-OTP routines of the on-die-NVM types, with the NVM flag only.
    for (UINT32 mac_type : {68u, 69u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[299], Fn(_HuxGetOtpSize)) << mac_type;
        EXPECT_EQ(Slots(*record.adapter)[300], Fn(_HuxReadOtp)) << mac_type;
        EXPECT_EQ(Slots(*record.adapter)[301], Fn(_HuxWriteOtp)) << mac_type;
        EXPECT_EQ(Slots(*record.adapter)[308], Fn(_HuxGetAvailableOtpSize)) << mac_type;
        // The flags differ from those above by 0x20000000, the NVM flag: 0x60000000 is 0x40000000
        // plus 0x20000000. A second record is needed, since the first already holds the OTP
        // routines.
        Record without(mac_type);
        _HuxOmbrelInitAdapterFunctions(without.adapter, 0x40000000);
        for (unsigned slot : {299u, 300u, 301u, 308u})
            EXPECT_EQ(Slots(*without.adapter)[slot], nullptr) << mac_type << " slot " << slot;
    }
}

// The one-time-programmable NVM slots of the on-die-NVM types (with the NVM
// flag only), the OTP version of both, and the shadow-RAM load of 67 and 69.
TEST(OmbrelFill, OneTimeProgrammableNvmSlots) {
    // Used twice, once for the routines that must be present and once, with the NVM flag absent,
    // as a list of slots that must be empty. Slot 302 is left out because it does not apply to
    // both types; it has its own loop below.
    const std::vector<SlotCase> otp = {
        {297, Fn(_HuxJornakInitializeOtp)},
        {298, Fn(_HuxJornakIsOtpAvailable)},
        {299, Fn(_HuxGetOtpSize)},
        {300, Fn(_HuxReadOtp)},
        {301, Fn(_HuxWriteOtp)},
        {303, Fn(_HuxJornakReadOtp32)},
        {304, Fn(_HuxJornakWriteOtp32)},
        {305, Fn(_HuxJornakGetOtpLockBit)},
        {306, Fn(_HuxJornakSetOtpLockBit)},
        {307, Fn(_HuxJornakGetOtpProtectionStatus)},
        {308, Fn(_HuxGetAvailableOtpSize)},
    };
    for (UINT32 mac_type : {68u, 69u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        for (const SlotCase& c : otp)
            EXPECT_EQ(Slots(*record.adapter)[c.slot], c.expected) << mac_type << " slot " << c.slot;
        EXPECT_EQ(Slots(*record.adapter)[263], Fn(_HuxOmbrelGetOtpVersion)) << mac_type;
        Record without(mac_type);
        _HuxOmbrelInitAdapterFunctions(without.adapter, 0x40000000);
        for (const SlotCase& c : otp)
            EXPECT_EQ(Slots(*without.adapter)[c.slot], nullptr) << mac_type << " slot " << c.slot;
    }
    for (UINT32 mac_type : {67u, 69u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[302], Fn(_HuxJornakWriteOtpToShadowRam)) << mac_type;
    }
    // Ordinary types, with the NVM flag set, so the empty slots come from the type. The range 297
    // to 308 takes in slot 302 as well.
    for (UINT32 mac_type : {20u, 65u}) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        EXPECT_EQ(Slots(*record.adapter)[263], nullptr);
        for (unsigned slot = 297; slot <= 308; ++slot)
            EXPECT_EQ(Slots(*record.adapter)[slot], nullptr) << mac_type << " slot " << slot;
    }
    // Types 64 and up write an image into a buffer with their own routine.
    Record four_port(65);
    _HuxOmbrelInitAdapterFunctions(four_port.adapter, 0x60000000);
    // Differs from slot 98, which holds an _HuxIBrislet routine for this same type: the direct
    // image write and the buffer write are chosen separately.
    EXPECT_EQ(Slots(*four_port.adapter)[101], Fn(_HuxOmbrelWriteEepromImageToBuffer));
    EXPECT_EQ(Slots(*four_port.adapter)[99], Fn(_HuxOmbrelWriteEepromImageKeepConfig));
}

// The chipset-integrated LAN types reach the flash through the chipset's
// flash controller; every type gets the verify start offset, and the
// on-die-NVM types the combo-image extraction.
TEST(OmbrelFill, ChipsetFlashSlotsComboImageAndVerifyStartOffset) {
    // Reads, writes and erases belong together here; a mix of chipset and memory routines on one
    // adapter would send them down different paths to the flash.
    const std::vector<SlotCase> chipset = {
        {120, Fn(_HuxDornel8ReadFlash32)},     {121, Fn(_HuxDornel8ReadFlash16)},
        {122, Fn(_HuxDornel8ReadFlash8)},      {127, Fn(_HuxDornel8WriteFlash32)},
        {128, Fn(_HuxDornel8WriteFlash16)},    {129, Fn(_HuxDornel8WriteFlash8)},
        {130, Fn(_HuxDornel8EraseFlashImage)}, {131, Fn(_HuxDornel8EraseFlashRegion)},
    };
    // Walks each type from 1 to 69, so a chipset range that is one too wide or too narrow shows up
    // at once: 49 and 58 must fall outside, 50 and 57 inside.
    for (UINT32 mac_type = 1; mac_type <= 69; ++mac_type) {
        Record record(mac_type);
        _HuxOmbrelInitAdapterFunctions(record.adapter, 0x60000000);
        const bool is_chipset = mac_type >= 50 && mac_type <= 57;
        for (const SlotCase& c : chipset) {
            // Outside the range the check is merely that the slot does not hold the chipset
            // routine; it may be empty or hold another one, which the other tests settle.
            if (is_chipset)
                EXPECT_EQ(Slots(*record.adapter)[c.slot], c.expected) << mac_type << " slot " << c.slot;
            else
                EXPECT_NE(Slots(*record.adapter)[c.slot], c.expected) << mac_type << " slot " << c.slot;
        }
        // Of the types walked here this means 68 and 69. Type 67 must have an empty slot 117.
        EXPECT_EQ(Slots(*record.adapter)[117], mac_type > 67 ? Fn(_HuxJornakGetModuleFromComboImage) : nullptr)
            << mac_type;
        EXPECT_EQ(Slots(*record.adapter)[145], Fn(_HuxOmbrelGetFlashVerifyStartOffset)) << mac_type;
    }
}

// Changes the I/O mode on an open adapter and reads slot 14 after each change, which shows that
// the public call runs the fill again on the live table.
TEST_F(GigabitMachineTest, TheIoModeRefillsTheTable) {
    AddQuarrin();
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxSetIoMode(handle, HUX_IO_MODE_PORT, HUX_IO_MODE_MEMORY), 0u);
    EXPECT_EQ(Slots(*handle)[14], Fn(_HuxOmbrelReadMacRegisterIo32));
    // The refill must not overwrite the flags given at the open. Were the port flag stored here
    // instead, the flash and NVM choice made at the open would be lost to later refills.
    EXPECT_EQ(handle->InitFlags, 0x60000000u);
    // Going back restores the memory routine, so the switch to port access leaves nothing behind
    // in slot 14.
    EXPECT_EQ(HuxSetIoMode(handle, HUX_IO_MODE_MEMORY, HUX_IO_MODE_MEMORY), 0u);
    EXPECT_EQ(Slots(*handle)[14], Fn(_HuxOmbrelReadMacRegister32));
}

} // namespace
} // namespace ombrel_fill_test
