// The flash slots of a 10-gigabit adapter once it is open: the third
// generation's window and module routines, and the fourth generation's in
// each programming mode (protected flash on firmware commands, open flash
// with direct byte access over the lines, and a blank board, whose
// identification ends before the slot switch and keeps the window).
#include <cstring>
#include <vector>

#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "flash_machine.h"

namespace module3_test {
// Its own namespace: the program's sources are compiled in batches.
namespace module3_flash_slots_test {
namespace {

using namespace hux_quorin;

// Opens simulated boards of two generations and compares the adapter's function table, slot by
// slot, with the routines expected for each flash mode. Slots are named by index: the expectation
// lists pair an index with a routine or with null, and Check reads the same index from the live
// table. The fourth generation's lists are put together from a part common to its three tests, a
// firmware-command part used by two of them, and the entries peculiar to the mode. The mode itself
// follows from two settings made before the library starts: whether the flash is secured and
// whether the firmware is valid.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Treats the table as a plain array of pointers, so an index counts pointer-sized members from its
// start: with 8-byte pointers slot 113 lies at byte 904. Adding or removing a member shifts every
// index after it. The index is not checked against the table's size, and memcpy avoids reading a
// function pointer through an object pointer type.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// Routine is only text for the failure message; the comparison uses Address.
struct Slot {
    size_t Index;
    const char* Routine;
    const void* Address;
};

// A macro rather than a function, because the routine's name has to be turned into text for the
// message along with its address.
#define SLOT(index, routine)                                                                                           \
    Slot { index, #routine, Fn(routine) }
// Demands that the slot is null. That differs from leaving an index out of a list, which leaves
// the slot unchecked.
#define EMPTY(index)                                                                                                   \
    Slot { index, "(empty)", nullptr }

class FlashSlotsTest : public FlashMachineTest {
  protected:
    // A null handle ends only this helper, since ASSERT returns from the function it stands in.
    // Mismatched slots are reported one by one without stopping, so one run shows all the
    // differences.
    void Check(HUX_ADAPTER_HANDLE handle, const std::vector<Slot>& slots) {
        ASSERT_NE(handle, nullptr);
        for (const Slot& slot : slots)
            EXPECT_EQ(SlotOf(handle->NdiFunctions, slot.Index), slot.Address) << slot.Index << " " << slot.Routine;
    }

    // The slots every fourth-generation board shares whatever its mode.
    static std::vector<Slot> FourthCommon() {
        // Holds for the blank board too, so only slots that do not depend on the slot switch
        // belong here. Slot 145 is empty, whereas the third generation fills it.
        return {SLOT(113, _HuxRastovelGetFlashProgrammingMode), SLOT(117, _HuxRastovelGetModuleFromComboImage),
                SLOT(135, HuxGenericWriteFlashImageEx),         SLOT(141, _HuxPendrowAcquireFlashOwnership),
                SLOT(142, _HuxPendrowReleaseFlashOwnership),    EMPTY(145),
                SLOT(290, _HuxQuorinCheckOverheating),          SLOT(291, _HuxPendrowReloadPhyImage),
                SLOT(294, _HuxRastovelGetFirmwareVersion),      SLOT(295, _HuxRastovelGetFirmwareStatus)};
    }

    // The host-interface set of a board whose flash the firmware serves.
    static std::vector<Slot> FirmwareCommands() {
        // Leaves out 122, 129, 134 and 143 (byte read, byte write, image write and verify),
        // because protected and open flash fill those differently. Each of the two tests adds its
        // own four.
        return {SLOT(114, _HuxRastovelIsFlashModuleSupported),
                SLOT(115, _HuxRastovelGetFlashModuleSize),
                SLOT(116, _HuxRastovelGetFlashModuleSizeFromBuffer),
                SLOT(118, _HuxRastovelGetFlashModulePointer),
                SLOT(119, _HuxRastovelGetFlashModuleOffset),
                SLOT(120, _HuxQuorinHostIfReadFlash32),
                SLOT(121, _HuxQuorinHostIfReadFlash16),
                SLOT(123, _HuxQuorinHostIfReadFlashImage),
                SLOT(124, _HuxRastovelReadFlashModule),
                SLOT(125, _HuxFlswFlashWriteEnable),
                SLOT(126, _HuxFlswFlashWriteDisable),
                SLOT(127, _HuxQuorinHostIfWriteFlash32),
                SLOT(128, _HuxQuorinHostIfWriteFlash16),
                SLOT(130, _HuxSerialEraseFlashImage),
                SLOT(131, _HuxQuorinHostIfEraseFlashRegion),
                SLOT(132, _HuxRastovelUpdateFlashModule),
                SLOT(136, _HuxQuorinHostIfWriteFlashRegion),
                SLOT(138, _HuxRastovelWriteSharedFlashImageEx),
                SLOT(148, _HuxRastovelValidateImageForUpdate)};
    }

    // The arguments choose the mode: secure with valid firmware gives protected flash, not secure
    // with valid firmware gives open flash, and not secure with invalid firmware gives a blank
    // board.
    HUX_ADAPTER_HANDLE OpenFourth(bool secure, bool firmware_valid) {
        // Clearing bit 15 of the firmware status value marks the firmware invalid. It is done in
        // the board's configuration, so the model is built with it.
        PlaceFlashBoard(0x1563, sim::RastovelFlashLayout(4), {}, [firmware_valid](sim::TengigBoardConfig& config) {
            if (!firmware_valid)
                config.variant.fwsm &= ~0x8000u;
        });
        // Has to come after the board is placed, which provides the window, and before the start,
        // because the slots are chosen while the adapter is opened.
        made.window->set_secure(secure);
        return StartAndOpen();
    }
};

TEST_F(FlashSlotsTest, ThirdGenerationWindowAndModules) {
    HUX_ADAPTER_HANDLE handle = OpenFlashBoard(0x1528, sim::PendrowFlashLayout());
    // The image writers are the generic ones with the banks read back after
    // them (134, 135).
    Check(handle, {EMPTY(113),
                   SLOT(114, _HuxPendrowIsFlashModuleSupported),
                   SLOT(115, _HuxPendrowGetFlashModuleSize),
                   SLOT(116, _HuxPendrowGetFlashModuleSizeFromBuffer),
                   SLOT(117, _HuxPendrowGetModuleFromComboImage),
                   SLOT(118, _HuxPendrowGetFlashModulePointer),
                   EMPTY(119),
                   SLOT(120, HuxMemReadFlash32WithSemaphore),
                   SLOT(121, HuxMemReadFlash16WithSemaphore),
                   SLOT(122, HuxMemReadFlash8WithSemaphore),
                   SLOT(123, HuxMemReadFlashImageWithSemaphore),
                   SLOT(124, _HuxPendrowReadFlashModule),
                   SLOT(125, _HuxQuorinEnableFlashWrites),
                   SLOT(126, _HuxQuorinDisableFlashWrites),
                   SLOT(127, HuxMemWriteFlash32WithSemaphore),
                   SLOT(128, HuxMemWriteFlash16WithSemaphore),
                   SLOT(129, HuxMemWriteFlash8WithSemaphore),
                   SLOT(130, _HuxQuorinRegisterSetEraseFlashImage),
                   SLOT(131, _HuxQuorinRegisterSetEraseFlashRegion),
                   SLOT(132, _HuxPendrowUpdateFlashModule),
                   SLOT(134, _HuxPendrowWriteFlashImage),
                   SLOT(135, _HuxPendrowWriteFlashImageEx),
                   SLOT(136, HuxGenericWriteFlashRegion),
                   SLOT(138, _HuxPendrowWriteSharedFlashImageEx),
                   SLOT(141, _HuxPendrowAcquireFlashOwnership),
                   SLOT(142, _HuxPendrowReleaseFlashOwnership),
                   SLOT(143, _HuxVerifyFlash),
                   SLOT(145, _HuxPendrowGetFlashVerifyStartOffset),
                   EMPTY(148),
                   SLOT(290, _HuxQuorinCheckOverheating),
                   SLOT(291, _HuxPendrowReloadPhyImage),
                   SLOT(294, _HuxQuorinGetFirmwareVersion),
                   SLOT(295, _HuxRastovelGetFirmwareStatus)});
    // The memory routines in slots 120 to 123 and 127 to 129 work through this mapping, so it must
    // exist in this mode.
    EXPECT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
}

TEST_F(FlashSlotsTest, FourthGenerationProtectedFlash) {
    HUX_ADAPTER_HANDLE handle = OpenFourth(true, true);
    std::vector<Slot> slots = FourthCommon();
    // The order of the entries does not matter, as Check goes by each entry's own index.
    for (const Slot& slot : FirmwareCommands())
        slots.push_back(slot);
    // Here the byte routines go through firmware commands like the wider ones, and image writes
    // use the protected writer.
    for (const Slot& slot : {SLOT(122, _HuxQuorinHostIfReadFlash8), SLOT(129, _HuxQuorinHostIfWriteFlash8),
                             SLOT(134, _HuxRastovelWriteProtectedFlashImage), SLOT(143, _HuxVerifyFlash)})
        slots.push_back(slot);
    Check(handle, slots);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_PROTECTED_FLASH_MODE);
    // With every access served by the firmware, no window is mapped.
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
}

TEST_F(FlashSlotsTest, FourthGenerationOpenFlash) {
    // Differs from the protected case only in the secure setting, so the four slots added below
    // show what that setting alone changes.
    HUX_ADAPTER_HANDLE handle = OpenFourth(false, true);
    std::vector<Slot> slots = FourthCommon();
    for (const Slot& slot : FirmwareCommands())
        slots.push_back(slot);
    // Bytes go directly over the serial lines, while the 16-bit and 32-bit routines stay on
    // firmware commands from the shared list.
    for (const Slot& slot : {SLOT(122, HuxSerialReadFlash8), SLOT(129, HuxSerialWriteFlash8),
                             SLOT(134, _HuxRastovelDebugWriteFlashImage), SLOT(143, _HuxRastovelDebugVerifyFlash)})
        slots.push_back(slot);
    Check(handle, slots);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_UNPROTECTED_FLASH_MODE);
    EXPECT_EQ(handle->FlashInfo.MappedFlashAddress, nullptr);
}

// A blank board (the firmware invalid) ends its identification before the
// slot switch: it keeps the window routines and the window.
TEST_F(FlashSlotsTest, FourthGenerationBlankBoardKeepsTheWindow) {
    HUX_ADAPTER_HANDLE handle = OpenFourth(false, false);
    std::vector<Slot> slots = FourthCommon();
    // The module slots listed here are empty, yet 113 and 117 from the common list are still
    // filled. Reads and writes match the third generation's window routines, but both erase slots
    // hold the serial versions.
    for (const Slot& slot : {EMPTY(114),
                             EMPTY(115),
                             EMPTY(116),
                             EMPTY(118),
                             EMPTY(119),
                             SLOT(120, HuxMemReadFlash32WithSemaphore),
                             SLOT(121, HuxMemReadFlash16WithSemaphore),
                             SLOT(122, HuxMemReadFlash8WithSemaphore),
                             SLOT(123, HuxMemReadFlashImageWithSemaphore),
                             EMPTY(124),
                             SLOT(125, _HuxQuorinEnableFlashWrites),
                             SLOT(126, _HuxQuorinDisableFlashWrites),
                             SLOT(127, HuxMemWriteFlash32WithSemaphore),
                             SLOT(128, HuxMemWriteFlash16WithSemaphore),
                             SLOT(129, HuxMemWriteFlash8WithSemaphore),
                             SLOT(130, _HuxSerialEraseFlashImage),
                             SLOT(131, _HuxSerialEraseFlashRegion),
                             EMPTY(132),
                             SLOT(134, HuxGenericWriteFlashImage),
                             SLOT(136, HuxGenericWriteFlashRegion),
                             SLOT(138, HuxGenericWriteFlashImageEx),
                             SLOT(143, _HuxVerifyFlash),
                             EMPTY(148)})
        slots.push_back(slot);
    Check(handle, slots);
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), HUX_BLANK_FLASH_MODE);
    // ASSERT rather than EXPECT, because the read below goes through this mapping.
    ASSERT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
    UINT8 byte = 0;
    // Goes through the public call, so it proves that the installed routine really reaches the
    // flash contents and not merely that its address is right.
    ASSERT_EQ(HuxReadFlash8(handle, 0x8000 + 60, &byte), 0u);
    EXPECT_EQ(byte, 1) << "the management firmware's module id, through the window";
    // The blank branch of the slot switch, run by hand: bytes through the
    // window.
    _HuxRastovelInitFlashFunctions(handle);
    // These checks come last because the call above rewrites slots that Check has already
    // compared. The byte slots move from the semaphore versions to the plain window routines,
    // while the 32-bit read moves to firmware commands, so this branch leaves a mixed table.
    EXPECT_EQ(Fn(handle->NdiFunctions.HuxFuncReadFlash8), Fn(HuxMemReadFlash8));
    EXPECT_EQ(Fn(handle->NdiFunctions.HuxFuncWriteFlash8), Fn(HuxMemWriteFlash8));
    EXPECT_EQ(Fn(handle->NdiFunctions.HuxFuncReadFlash32), Fn(_HuxQuorinHostIfReadFlash32));
}

} // namespace
} // namespace module3_flash_slots_test
} // namespace module3_test
