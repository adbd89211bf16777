// The operation-table fill of hardware module 7 by init flags and flash
// mode, slot by slot, and a later fill that finds the flash window mapped.
#include "core/flash/huxflash.h"
#include "module7/oxar_flash.h"
#include "module7_fixture.h"

namespace module7_test {
namespace {

using Table = HUX_NDI_FUNCTION_TABLE;

// One slot: its name, where it sits and what the module stores there.
struct Slot {
    // The member's spelling, turned into a string by SLOT, so a failed comparison names the slot
    // instead of printing two bare addresses.
    const char* name;
    // The slots have different function pointer types, so each is read through its own lambda and
    // reduced to const void*. That lets one loop compare them all.
    std::function<const void*(const Table&)> get;
    // Only the address counts: a routine that behaves alike but is a different function fails the
    // comparison.
    const void* expected;
};
// Builds a Slot from a table member and the routine expected in it. The member argument is used
// twice, as text for the name and as a field access in the lambda, so it has to be spelled exactly
// as in the function table. The casts from function pointer to const void* rely on the platform
// keeping both in the same representation.
#define SLOT(member, routine)                                                                                          \
    Slot {                                                                                                             \
#member, [](const Table& t) { return reinterpret_cast<const void*>(t.member); }, reinterpret_cast <            \
                                                                                             const void*>(routine)     \
    }

// Expected in every case, even in the one whose flags are 1 and which gets no other group.
const std::vector<Slot> kBase = {
    SLOT(HuxFuncInitializeAdapter, _HuxOxarInitializeAdapter),
    SLOT(HuxFuncReleaseAdapter, _HuxOxarReleaseAdapter),
    SLOT(HuxFuncStartAdapter, _HuxOxarStartAdapter),
    SLOT(HuxFuncStopAdapter, _HuxOxarStopAdapter),
    SLOT(HuxFuncResetAdapter, _HuxOxarResetAdapter),
    SLOT(HuxFuncGetRegisterSetAddress, _HuxOxarGetRegisterSetAddress),
    SLOT(HuxFuncReadMacRegister32, _HuxOxarReadMacRegister32),
    SLOT(HuxFuncWriteMacRegister32, _HuxOxarWriteMacRegister32),
    SLOT(HuxFuncReadMsixMemory32, _HuxGenericReadMsixMemory32),
    SLOT(HuxFuncWriteMsixMemory32, _HuxGenericWriteMsixMemory32),
    SLOT(HuxFuncInitializeAdapterFunctions, _HuxOxarInitAdapterFunctions),
    SLOT(HuxFuncGetAdapterFamily, _HuxOxarGetAdapterFamily),
    SLOT(HuxFuncGetFlashProgrammingMode, _HuxOxarGetFlashProgrammingMode),
};
// Expected with 0x10000000, 0x20000000 and 0x60000000, so the shadow-RAM flag brings the admin
// queue with it even when 0x10000000 is not set.
const std::vector<Slot> kAdminQueue = {
    SLOT(HuxFuncHuxInitializeAdminQ, _HuxOxarInitializeAdminQ),
    SLOT(HuxFuncHuxShutdownAdminQ, _HuxOxarShutdownAdminQ),
    SLOT(HuxFuncHuxSendAdminQCmd, _HuxOxarSendAdminQCmd),
    SLOT(HuxFuncHuxClearSendAdminQ, _HuxOxarClearSendAdminQ),
    SLOT(HuxFuncHuxReceiveAdminQCmd, _HuxOxarReceiveAdminQCmd),
};
// Expected once 0x20000000 is among the flags; with 0x10000000 alone these slots stay null.
const std::vector<Slot> kShadowRam = {
    SLOT(HuxFuncGetEepromSize, _HuxOxarGetShadowRamSize),
    SLOT(HuxFuncReadEeprom16, _HuxOxarReadShadowRam16),
    SLOT(HuxFuncReadEepromBuffer16, _HuxOxarReadShadowRamBuffer16),
    SLOT(HuxFuncWriteEeprom16, _HuxOxarWriteShadowRam16),
    SLOT(HuxFuncUpdateEepromChecksum, _HuxOxarUpdateShadowRamSwChecksum),
    SLOT(HuxFuncValidateEepromChecksum, _HuxOxarVerifyShadowRamSwChecksum),
    SLOT(HuxFuncCalculateEepromChecksum, _HuxOxarCalculateShadowRamSwChecksum),
    SLOT(HuxFuncWriteEepromImage, _HuxOxarWriteShadowRamImage),
    SLOT(HuxFuncWriteSharedEepromImage, _HuxOxarWriteSharedShadowRamImage),
    SLOT(HuxFuncReadPartNumberString, _HuxOxarReadPartNumberString),
    SLOT(HuxFuncReadIpsomarId, _HuxOxarReadIpsomarId),
    SLOT(HuxFuncWriteIpsomarId, _HuxOxarWriteIpsomarId),
    SLOT(HuxFuncGetEepromVersion, _HuxOxarGetEepromVersion),
    SLOT(HuxFuncIsEepromWordPointer, _HuxOxarIsShadowRamWordAPointer),
};
// Expected in the three cases with flags 0x60000000, whatever the flash mode: protected, debug and
// blank boards all get the image read and the ownership pair.
const std::vector<Slot> kFlashBase = {
    SLOT(HuxFuncReadFlashImage, _HuxOxarReadFlashImage),
    SLOT(HuxFuncAcquireFlashOwnership, _HuxOxarAcquireFlashOwnership),
    SLOT(HuxFuncReleaseFlashOwnership, _HuxOxarReleaseFlashOwnership),
};
// The same three slots appear in kSpiReaders and kWindowReaders with other routines, so at most
// one of the three lists can match a table. When a case wants no readers, this list does for the
// null check, because its getters read the same members.
const std::vector<Slot> kQueueReaders = {
    SLOT(HuxFuncReadFlash8, _HuxOxarReadFlash8),
    SLOT(HuxFuncReadFlash16, _HuxOxarReadFlash16),
    SLOT(HuxFuncReadFlash32, _HuxOxarReadFlash32),
};
// Expected on the debug and the blank board, the two cases that also get the direct SPI group.
const std::vector<Slot> kSpiReaders = {
    SLOT(HuxFuncReadFlash8, _HuxOxarSpiReadFlash8),
    SLOT(HuxFuncReadFlash16, _HuxOxarSpiReadFlash16),
    SLOT(HuxFuncReadFlash32, _HuxOxarSpiReadFlash32),
};
// Expected only after a fill that finds the flash window already mapped; none of the parameterised
// cases uses this list.
const std::vector<Slot> kWindowReaders = {
    SLOT(HuxFuncReadFlash8, HuxMemReadFlash8),
    SLOT(HuxFuncReadFlash16, HuxMemReadFlash16),
    SLOT(HuxFuncReadFlash32, HuxMemReadFlash32),
};
// Null on a protected board even though the flash flags are given; the debug and blank boards have
// it filled.
const std::vector<Slot> kDirectSpi = {
    SLOT(HuxFuncGetFlashSize, _HuxOxarSpiGetFlashSize),
    SLOT(HuxFuncEraseFlashImage, _HuxOxarSpiEraseFlashImage),
    SLOT(HuxFuncWriteFlashImage, _HuxOxarSpiWriteFlashImage),
    SLOT(HuxFuncWriteFlashImageEx, _HuxOxarSpiWriteFlashImageEx),
    SLOT(HuxFuncVerifyFlash, _HuxVerifyFlash),
};
// Needs both the flash flags and an NVM with content: the blank board gets the direct SPI group
// but leaves these null, while the debug board gets both.
const std::vector<Slot> kModules = {
    SLOT(HuxFuncIsFlashModuleSupported, _HuxOxarIsFlashModuleSupported),
    SLOT(HuxFuncGetFlashModuleSize, _HuxOxarGetFlashModuleSize),
    SLOT(HuxFuncGetFlashModuleSizeFromBuffer, _HuxOxarGetFlashModuleSizeFromBuffer),
    SLOT(HuxFuncGetModuleFromComboImage, _HuxOxarGetModuleFromComboImage),
    SLOT(HuxFuncGetFlashModulePointerOffset, _HuxOxarGetFlashModulePointerOffset),
    SLOT(HuxFuncGetFlashModuleOffset, _HuxOxarGetFlashModuleOffset),
    SLOT(HuxFuncReadFlashModule, _HuxOxarReadFlashModule),
    SLOT(HuxFuncUpdateFlashModule, _HuxOxarUpdateFlashModule),
    SLOT(HuxFuncWriteSharedFlashImageEx, _HuxOxarWriteSharedFlashImageEx),
    SLOT(HuxFuncVerifyNvm, _HuxOxarVerifyNvm),
    SLOT(HuxFuncVerifyNvmModule, _HuxGenericVerifyNvmModule),
};
#undef SLOT

// NoReaders demands that the three read slots be null, not merely that they differ from the queue
// and SPI routines.
enum Readers { NoReaders, QueueReaders, SpiReaders };

// One parameter row: what the adapter is opened with, followed by what its table must then hold.
struct Case {
    const char* name;
    UINT32 flags;
    sim::NewestBoardConfig config;
    // The rows fill these five by position, so a reordering here silently changes what each row
    // claims. In the row Protected, "true, true, true, false, true" means all groups but
    // direct_spi.
    bool admin_queue, shadow_ram, flash, direct_spi, modules;
    Readers readers;
    HUX_FLASH_MODE mode;
};

// Uses EXPECT rather than ASSERT, so one run reports all wrong slots of a group. A group that is
// not installed must be null slot by slot; a leftover routine from another mode fails too.
void ExpectGroup(const Table& t, const std::vector<Slot>& group, bool installed) {
    for (const Slot& slot : group) {
        if (installed) {
            EXPECT_EQ(slot.get(t), slot.expected) << slot.name;
        } else {
            EXPECT_EQ(slot.get(t), nullptr) << slot.name;
        }
    }
}

class Module7TableTest : public Module7Test, public ::testing::WithParamInterface<Case> {};

TEST_P(Module7TableTest, FillsItsGroups) {
    const Case& c = GetParam();
    HUX_ADAPTER_HANDLE handle = StartAndOpen(c.config, c.flags);
    ASSERT_NE(handle, nullptr) << std::hex << status;
    const Table& t = handle->NdiFunctions;
    ExpectGroup(t, kBase, true);
    ExpectGroup(t, kAdminQueue, c.admin_queue);
    ExpectGroup(t, kShadowRam, c.shadow_ram);
    ExpectGroup(t, kFlashBase, c.flash);
    ExpectGroup(t, kDirectSpi, c.direct_spi);
    ExpectGroup(t, kModules, c.modules);
    // The reader slots hold one of several routines, so they are chosen by an enum and not by a
    // flag like the other groups.
    if (c.readers == QueueReaders)
        ExpectGroup(t, kQueueReaders, true);
    else if (c.readers == SpiReaders)
        ExpectGroup(t, kSpiReaders, true);
    else
        ExpectGroup(t, kQueueReaders, false);
    // Checked in the cases without flash flags as well: the mode is answered from a base slot and
    // must be right even where no flash routine is installed.
    EXPECT_EQ(HuxGetFlashProgrammingMode(handle), c.mode);
}

// Protected, Debug and Blank share the flags 0x60000000 and differ only in the board, so their
// differing tables come from the flash mode. The last three keep the default board and vary the
// flags alone. The lambda turns the row's name into the test's name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Module7TableTest,
    ::testing::Values(
        Case{"Protected", 0x60000000, {}, true, true, true, false, true, QueueReaders, HUX_PROTECTED_FLASH_MODE},
        Case{"Debug",
             0x60000000,
             {.debug_mode = true},
             true,
             true,
             true,
             true,
             true,
             SpiReaders,
             HUX_UNPROTECTED_FLASH_MODE},
        Case{"Blank", 0x60000000, {.blank_nvm = true}, true, true, true, true, false, SpiReaders, HUX_BLANK_FLASH_MODE},
        Case{"AdminQueueOnly", 0x10000000, {}, true, false, false, false, false, NoReaders, HUX_PROTECTED_FLASH_MODE},
        Case{"ShadowRamOnly", 0x20000000, {}, true, true, false, false, false, NoReaders, HUX_PROTECTED_FLASH_MODE},
        Case{"Base", 0x00000001, {}, false, false, false, false, false, NoReaders, HUX_PROTECTED_FLASH_MODE}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(Module7Test, ALaterFillReadsTheFlashThroughTheMappedWindow) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.flash_exposed = true});
    ASSERT_NE(handle, nullptr);
    // At the opening the window is mapped after the second fill.
    ASSERT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);
    // The window is mapped by now, yet the slots still hold the queue routines: mapping alone does
    // not change the table, only a fill does.
    ExpectGroup(handle->NdiFunctions, kQueueReaders, true);
    // Called through the table's own slot with flags 0. The fill has to pick the window readers
    // from the mapped address, and the module group must be in place afterwards.
    handle->NdiFunctions.HuxFuncInitializeAdapterFunctions(handle, 0);
    ExpectGroup(handle->NdiFunctions, kWindowReaders, true);
    ExpectGroup(handle->NdiFunctions, kModules, true);
    UINT16 word = 0;
    // The offset counts bytes, so word 21 of the flash is read at 42.
    EXPECT_EQ(HuxReadFlash16(handle, 2 * 21, &word), 0u);
    EXPECT_EQ(word, 0xFAFA);
}

} // namespace
} // namespace module7_test
