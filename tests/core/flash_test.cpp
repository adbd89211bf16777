// The flash calls: record fallbacks, ownership, guards on the restricted
// chip, the shared image write, NVM verification, the chip name and the
// flash chip table.
#include <cstring>
#include <map>
#include <set>

#include "core_fixture.h"

namespace hux_test {
// Its own namespace: the program's sources are compiled in batches.
namespace flash_test {
namespace {

// The fixture adds one thing to CoreTest: direct access to the adapter's flash record, so a test
// chooses the chip it runs on by writing fields instead of going through detection.
class FlashTest : public CoreTest {
  protected:
    // Returns a reference into the live adapter, not a copy, so a value set here is what the next
    // library call sees.
    HUX_FLASH_INFORMATION& flash() { return adapter->operator->()->FlashInfo; }
};

// The slots are plain function pointers and carry no state of their own, so the fakes record into
// globals. These outlive a test, and whoever reads them must reset them first.
int g_acquires = 0;
int g_releases = 0;
std::vector<BOOLEAN> g_acquire_writes;
// Stores the raw argument, so a value such as 2 can be told apart from FALSE afterwards.
HUX_STATUS Acquire(HUX_ADAPTER_HANDLE, BOOLEAN write) {
    ++g_acquires;
    g_acquire_writes.push_back(write);
    return 0;
}
HUX_STATUS Release(HUX_ADAPTER_HANDLE) {
    ++g_releases;
    return 0;
}

TEST_F(FlashTest, OwnershipIsTakenOnceAndTheOtherKindIsGivenBackFirst) {
    g_acquires = g_releases = 0;
    g_acquire_writes.clear();
    table().HuxFuncAcquireFlashOwnership = Acquire;
    table().HuxFuncReleaseFlashOwnership = Release;
    EXPECT_EQ(HuxReleaseFlashOwnership(handle()), 0u); // nothing held: no slot call
    EXPECT_EQ(g_releases, 0);
    EXPECT_EQ(HuxAcquireFlashOwnership(handle(), FALSE), 0u);
    EXPECT_EQ(HuxAcquireFlashOwnership(handle(), FALSE), 0u); // already held
    EXPECT_EQ(g_acquires, 1);
    EXPECT_TRUE(flash().FlashReadOwnership);
    // Read ownership is held here. Asking for write must first release it through the slot, which
    // takes g_releases from 0 to 1, and then acquire, so the two flags are not left set together.
    EXPECT_EQ(HuxAcquireFlashOwnership(handle(), TRUE), 0u);
    EXPECT_EQ(g_releases, 1);
    EXPECT_FALSE(flash().FlashReadOwnership);
    EXPECT_TRUE(flash().FlashWriteOwnership);
    // Any value other than TRUE asks for read ownership.
    EXPECT_EQ(HuxAcquireFlashOwnership(handle(), 2), 0u);
    // Four successful calls leave three entries: the repeated FALSE was answered from the flag
    // without reaching the slot. The 2 arrives unchanged, although the library treats it as a read
    // request.
    EXPECT_EQ(g_acquire_writes, (std::vector<BOOLEAN>{FALSE, TRUE, 2}));
    EXPECT_EQ(HuxReleaseFlashOwnership(handle()), 0u);
    EXPECT_FALSE(flash().FlashReadOwnership || flash().FlashWriteOwnership);
    // A failed acquire leaves the flag clear.
    table().HuxFuncAcquireFlashOwnership = [](HUX_ADAPTER_HANDLE, BOOLEAN) -> HUX_STATUS { return 0xC86A2045u; };
    // Nothing is held at this point, so the request does reach the slot, and the slot's own status
    // must come back unaltered.
    EXPECT_EQ(HuxAcquireFlashOwnership(handle(), TRUE), 0xC86A2045u);
    EXPECT_FALSE(flash().FlashWriteOwnership);
}

TEST_F(FlashTest, RecordFallbacksAnswerTheChipIdLookup) {
    // The usable and actual sizes differ on purpose: HuxGetFlashSize must answer 0x8000 and
    // HuxGetFlashChipSize 0x10000, which shows the field each one reads.
    flash().FlashId = 0x1F65;
    flash().UsableFlashSize = 0x8000;
    flash().ActualFlashSize = 0x10000;
    UINT16 id = 0;
    UINT32 size = 0;
    EXPECT_EQ(HuxGetFlashChipId(handle(), &id), 0u);
    EXPECT_EQ(id, 0x1F65);
    EXPECT_EQ(HuxGetFlashSize(handle(), &size), 0u);
    EXPECT_EQ(size, 0x8000u);
    EXPECT_EQ(HuxGetFlashChipSize(handle(), &size), 0u);
    EXPECT_EQ(size, 0x10000u);
    HUX_FLASH_INFORMATION copy = {};
    EXPECT_EQ(HuxGetFlashInfoStructure(handle(), &copy), 0u);
    EXPECT_EQ(copy.ActualFlashSize, 0x10000u);

    // 0xFFFF is one of the ids the lookup treats as no flash, so the sizes still in the record
    // must not be handed out.
    flash().FlashId = 0xFFFF;
    EXPECT_EQ(HuxGetFlashSize(handle(), &size), 0xC86A200Du);
    HUX_FLASH_INFORMATION untouched = {};
    EXPECT_EQ(HuxGetFlashInfoStructure(handle(), &untouched), 0xC86A200Du);
    // A refused call must leave the caller's structure alone. The record still holds 0x10000, so a
    // copy made before the check would show here.
    EXPECT_EQ(untouched.ActualFlashSize, 0u);
}

TEST_F(FlashTest, ChipSizeOfAnUnknownHandleAnswersZeroAndANullSizeIsRefused) {
    UINT32 size = 0x1234;
    EXPECT_EQ(HuxGetFlashChipSize(nullptr, &size), 0u);
    // The status is 0, yet the size was not written. A caller with an unknown handle therefore
    // keeps whatever its variable held before.
    EXPECT_EQ(size, 0x1234u);
    EXPECT_EQ(HuxGetFlashChipSize(handle(), nullptr), 1u);
}

UINT32 g_erase_offset = 0;
UINT32 g_erase_size = 0;
// Records the request so the test can see that an accepted erase reached the slot with its offset
// intact.
HUX_STATUS Erase(HUX_ADAPTER_HANDLE, UINT32 offset, UINT32 size) {
    g_erase_offset = offset;
    g_erase_size = size;
    return 0;
}

TEST_F(FlashTest, RestrictedChipRefusesModulesSharedImagesAndFarErases) {
    flash().FlashId = 0x0120;
    UINT8 image[16] = {};
    table().HuxFuncEraseFlashRegion = Erase;
    // The end of the range decides, not its start: 0x1F000 + 0x2000 = 0x21000 is refused, while
    // the next call ends exactly at 0x20000 and passes.
    EXPECT_EQ(HuxEraseFlashRegion(handle(), 0x1F000, 0x2000), 0xC86A200Fu);
    EXPECT_EQ(HuxEraseFlashRegion(handle(), 0x1F000, 0x1000), 0u);
    EXPECT_EQ(g_erase_offset, 0x1F000u);
    // In 32 bits 0xFFFFF000 + 0x2000 wraps to 0x1000, which would look like a small, permitted
    // end. The guard has to compare in a way that survives this.
    EXPECT_EQ(HuxEraseFlashRegion(handle(), 0xFFFFF000, 0x2000), 0xC86A200Fu); // no wrap-around
    // Module updates and shared image writes are refused whatever the size, here 16 bytes, and
    // with a different status from the one for far erases.
    EXPECT_EQ(HuxUpdateFlashModule(handle(), HUX_FLASH_MODULE_OPTION_ROM, image, 16), 0xC86A2053u);
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle(), image, 16, 0, nullptr), 0xC86A2053u);
    // Without flash the record read fails first.
    flash().FlashId = 0;
    EXPECT_EQ(HuxEraseFlashRegion(handle(), 0, 0x1000), 0xC86A200Du);
}

UINT32 g_percent = 0;
void Percent(UINT32 value) { g_percent = value; }

TEST_F(FlashTest, SharedImageWriteReportsCompletion) {
    // An id other than the restricted 0x0120, so the chip guard lets the shared image calls
    // through.
    flash().FlashId = 0x1F65;
    UINT8 image[16] = {};
    g_percent = 0;
    // An empty image with no write slot installed counts as done: the status is 0 and the callback
    // still receives 100.
    EXPECT_EQ(HuxWriteSharedFlashImage(handle(), nullptr, 0, Percent), 0u);
    EXPECT_EQ(g_percent, 100u);
    g_percent = 0;
    // With real data the absent slot matters. The call fails, and the callback must not report a
    // completion that did not happen.
    EXPECT_EQ(HuxWriteSharedFlashImage(handle(), image, 16, Percent), 0xC86A0003u);
    EXPECT_EQ(g_percent, 0u);
    // This slot returns its flags as the status, so flags of 0 mean success. It never calls the
    // callback, so the 100 below has to come from the library call itself.
    table().HuxFuncWriteSharedFlashImageEx = [](HUX_ADAPTER_HANDLE, UINT8*, UINT32, UINT32 flags,
                                                HUX_WRITE_FLASH_CALLBACK) -> HUX_STATUS { return flags; };
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle(), image, 16, 0, Percent), 0u);
    EXPECT_EQ(g_percent, 100u);
}

TEST_F(FlashTest, VerifyNvmFallsBackOnTheWholeImageAndNamesTheGenericModule) {
    UINT8 image[16] = {};
    // Starts as a module other than the generic one, so it is visible whether a call wrote to it.
    HUX_FLASH_MODULES failing = HUX_FLASH_MODULE_SHADOW_RAM;
    UINT32 offset = 0;
    EXPECT_EQ(HuxVerifyNvm(handle(), image, 16, &failing, &offset, nullptr), 0xC86A0003u);
    EXPECT_EQ(failing, HUX_FLASH_MODULE_SHADOW_RAM);
    // Reports the failure at start + 7. The offset of 7 expected below therefore also proves that
    // the verification starts at 0.
    table().HuxFuncVerifyFlash = [](HUX_ADAPTER_HANDLE, UINT32 start, UINT8*, UINT32, UINT32* fail,
                                    HUX_WRITE_FLASH_CALLBACK) -> HUX_STATUS {
        *fail = start + 7;
        return 0xC86A2010u;
    };
    EXPECT_EQ(HuxVerifyNvm(handle(), image, 16, &failing, &offset, nullptr), 0xC86A2010u);
    EXPECT_EQ(failing, HUX_GENERIC_FLASH_IMAGE);
    EXPECT_EQ(offset, 7u);
    // The failing module is an optional output: a null pointer is accepted and the slot's status
    // still comes back.
    EXPECT_EQ(HuxVerifyNvm(handle(), image, 16, nullptr, &offset, nullptr), 0xC86A2010u);
}

// A flash holding one module, and a combo image holding it too.
std::vector<UINT8> g_flash_module;
// The combo image is four filler bytes followed by the module, so the module begins at
// g_combo_offset, 4.
std::vector<UINT8> g_combo;
UINT32 g_combo_offset = 4;
// Kept apart from the real vector sizes so that a test can make the combo image claim a wrong
// module size or fail to yield the module at all.
UINT32 g_combo_size = 0;
HUX_STATUS g_combo_status = 0;
std::vector<UINT32> g_progress;
void Progress(UINT32 value) { g_progress.push_back(value); }

// Prepares a flash and a combo image that agree. Each test then spoils one thing and checks how
// HuxVerifyNvmModule answers.
class VerifyModuleTest : public FlashTest {
  protected:
    void SetUp() override {
        FlashTest::SetUp();
        g_flash_module.assign(100, 0);
        // Neighbouring bytes differ, so comparing at a shifted position would not pass by
        // accident. The values wrap at 256: index 86 gives 258, stored as 2.
        for (size_t i = 0; i < g_flash_module.size(); ++i)
            g_flash_module[i] = static_cast<UINT8>(i * 3);
        g_combo.assign(4, 0xEE);
        g_combo.insert(g_combo.end(), g_flash_module.begin(), g_flash_module.end());
        g_combo_size = 100;
        g_combo_status = 0;
        g_progress.clear();
        auto& t = table();
        // Only the option ROM exists on this flash. Any other module must be turned away before
        // the slots below matter.
        t.HuxFuncIsFlashModuleSupported = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES module) -> BOOLEAN {
            return module == HUX_FLASH_MODULE_OPTION_ROM;
        };
        t.HuxFuncGetFlashModuleSize = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES, UINT32* size) -> HUX_STATUS {
            *size = static_cast<UINT32>(g_flash_module.size());
            return 0;
        };
        // Hands back a pointer into the caller's combo buffer, so no memory changes hands and the
        // buffer must outlive the comparison.
        t.HuxFuncGetModuleFromComboImage = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES, UINT8* combo, UINT32,
                                              UINT8** module, UINT32* size) -> HUX_STATUS {
            *module = combo + g_combo_offset;
            *size = g_combo_size;
            return g_combo_status;
        };
        // There is no bounds check here: offset + size must stay within g_flash_module, which
        // holds as long as the library respects the size slot.
        t.HuxFuncReadFlashModule = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES, UINT32 offset, UINT8* buffer,
                                      UINT32 size) -> HUX_STATUS {
            std::memcpy(buffer, g_flash_module.data() + offset, size);
            return 0;
        };
    }
    HUX_STATUS Verify(HUX_FLASH_MODULES module, UINT32* fail) {
        return HuxVerifyNvmModule(handle(), g_combo.data(), static_cast<UINT32>(g_combo.size()), module, fail,
                                  Progress);
    }
};

TEST_F(VerifyModuleTest, MatchingModuleReportsProgressEveryTenth) {
    UINT32 fail = 0xFFFF;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_OPTION_ROM, &fail), 0u);
    // For 100 bytes a report comes every ten bytes, counted from one: offset 0 gives 1, offset 10
    // gives 11, offset 90 gives 91. No final 100 is sent.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{1, 11, 21, 31, 41, 51, 61, 71, 81, 91}));
    // A match leaves the failing offset untouched, so only the status tells success from failure.
    EXPECT_EQ(fail, 0xFFFFu);
}

TEST_F(VerifyModuleTest, FirstDifferenceIsReported) {
    // Flips byte 42 of the module, which is byte 46 of the combo. The reported offset must be 42,
    // relative to the module and not to the combo image.
    g_combo[4 + 42] ^= 0xFF;
    UINT32 fail = 0;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_OPTION_ROM, &fail), 0xC86A2010u);
    EXPECT_EQ(fail, 42u);
}

TEST_F(VerifyModuleTest, GuardsAnswerBeforeAnythingIsCompared) {
    UINT32 fail = 0;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_NVM, &fail), 0xC86A201Fu);
    // The combo now claims 99 bytes while the flash reports 100. Unequal sizes are refused without
    // comparing the part they share.
    g_combo_size = 99;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_OPTION_ROM, &fail), 0xC86A201Bu);
    // The claimed size is still 99, so this also fixes the order: a failed extraction is reported
    // before the size mismatch.
    g_combo_status = 0xC86A2036u;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_OPTION_ROM, &fail), 0xC86A2036u);
    // The null offset pointer is refused with 1 although the extraction slot would still fail, so
    // the argument check comes before the extraction.
    EXPECT_EQ(_HuxGenericVerifyNvmModule(handle(), g_combo.data(), 104, HUX_FLASH_MODULE_OPTION_ROM, nullptr, Progress),
              1u);
    EXPECT_TRUE(g_progress.empty());
}

TEST_F(VerifyModuleTest, SmallModulesReportNoProgress) {
    // All three sizes must shrink together, 9 bytes of module and 4 + 9 = 13 of combo, or the size
    // guard would answer instead. A tenth of 9 is 0 in whole numbers, so there is no step to
    // report at.
    g_flash_module.resize(9);
    g_combo.resize(13);
    g_combo_size = 9;
    UINT32 fail = 0;
    EXPECT_EQ(Verify(HUX_FLASH_MODULE_OPTION_ROM, &fail), 0u);
    EXPECT_TRUE(g_progress.empty());
}

std::vector<UINT32> g_modules_asked;
// Says yes to everything and logs each question, so a refusal can only come from the library's own
// range check.
BOOLEAN EveryModule(HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES Module) {
    g_modules_asked.push_back(Module);
    return TRUE;
}

TEST_F(FlashTest, ReadFlashModuleRefusesModulesTheFlashDoesNotHave) {
    UINT8 buffer[4];
    EXPECT_EQ(HuxReadFlashModule(handle(), HUX_FLASH_MODULE_OPTION_ROM, 0, buffer, 4), 0xC86A201Fu);
    // A slot that accepts every module is never asked about one beyond the
    // last module the flash can hold.
    g_modules_asked.clear();
    handle()->NdiFunctions.HuxFuncIsFlashModuleSupported = EveryModule;
    EXPECT_EQ(HuxIsFlashModuleSupported(handle(), HUX_FLASH_MODULE_PF_ALLOCATIONS), TRUE);
    for (UINT32 module : {29u, 30u, 0xFFFFFFFFu})
        EXPECT_EQ(HuxIsFlashModuleSupported(handle(), static_cast<HUX_FLASH_MODULES>(module)), FALSE) << module;
    // The read applies the same limit. The log checked next holds a single entry, so this call did
    // not ask the slot either.
    EXPECT_EQ(HuxReadFlashModule(handle(), static_cast<HUX_FLASH_MODULES>(29), 0, buffer, 4), 0xC86A201Fu);
    EXPECT_EQ(g_modules_asked, (std::vector<UINT32>{HUX_FLASH_MODULE_PF_ALLOCATIONS}));
}

TEST(FlashChipTable, HoldsSixtyOneRowsWithUniqueIdsAndTheGenericRowFirst) {
    std::set<UINT16> ids;
    for (const HUX_FLASH_CHIP_INFORMATION& row : Global_FlashChipTable) {
        // insert reports false for an id already present, so a duplicate is printed in hex here
        // and not merely noticed in the final count.
        EXPECT_TRUE(ids.insert(row.FlashId).second) << std::hex << row.FlashId;
        // This one is an ASSERT because the strlen on the next line must not run on a null name.
        ASSERT_NE(row.StringName, nullptr);
        EXPECT_GT(std::strlen(row.StringName), 0u);
        EXPECT_LE(row.Strategy, HUX_FLASH_DUMMY_STRATEGY);
        EXPECT_TRUE(row.FastRead == 0x03 || row.FastRead == 0x0B || row.FastRead == 0x00);
    }
    EXPECT_EQ(ids.size(), 61u);
    EXPECT_EQ(Global_FlashChipTable[0].FlashId, 0xFDFD);
    EXPECT_STREQ(Global_FlashChipTable[0].StringName, "Generic JEDEC Flash");
    // Rows are pinned by position here and below, so inserting a row earlier in the table shifts
    // these expectations. The double space is part of the expected name.
    EXPECT_STREQ(Global_FlashChipTable[54].StringName, "EON EN25Q  Family");
    const HUX_FLASH_CHIP_INFORMATION& sst = Global_FlashChipTable[38];
    EXPECT_EQ(sst.FlashId, 0xBF41);
    EXPECT_EQ(sst.Strategy, HUX_FLASH_SST_STRATEGY);
    EXPECT_EQ(sst.BulkWrite, 0xAD);
    EXPECT_EQ(sst.PreOpMenu, 0x5006);
    EXPECT_TRUE(sst.NeedsUnprotect);
    EXPECT_EQ(Global_FlashChipTable[60].FlashId, 0xFEFE);
}

TEST(FlashChipTable, LookupByIdFindsRowsAndTurnsUnknownIdsGeneric) {
    // The id is passed by address because the lookup may rewrite it.
    UINT16 id = 0x20FD;
    const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
    EXPECT_TRUE(_HuxGetFlashChipInformationById(&id, &row));
    EXPECT_STREQ(row->StringName, "Numonyx M25P10");
    EXPECT_EQ(row->FlashSize, 0x20000u);
    id = 0xFDFD;
    EXPECT_TRUE(_HuxGetFlashChipInformationById(&id, &row));
    EXPECT_EQ(row, &Global_FlashChipTable[0]);
    // An unknown id returns false but still yields a usable result: the row is the generic one and
    // the id becomes 0xFDFD. Asking for 0xFDFD itself gives the same row with true, so only the
    // return value tells them apart.
    id = 0x1234;
    EXPECT_FALSE(_HuxGetFlashChipInformationById(&id, &row));
    EXPECT_EQ(id, 0xFDFD);
    EXPECT_EQ(row, &Global_FlashChipTable[0]);
}

TEST(FlashChipTable, ParallelSizesByIdAndTheNoFlashIds) {
    const std::map<UINT16, UINT32> sizes = {
        {0x1FDC, 0x8000},  {0x31B9, 0x8000},  {0x1F03, 0x10000}, {0x1F3D, 0x10000}, {0x2002, 0x10000},
        {0x2027, 0x10000}, {0x31B8, 0x10000}, {0xBF3D, 0x10000}, {0xBFB4, 0x10000}, {0xBFD4, 0x10000},
        {0x1F05, 0x20000}, {0x1F17, 0x20000}, {0x1F35, 0x20000}, {0x31B4, 0x20000}, {0x89B4, 0x20000},
        {0xBFD5, 0x20000}, {0x012A, 0x40000}, {0x1F07, 0x40000}, {0x1FBA, 0x40000}, {0x31BD, 0x40000},
        {0x89BD, 0x40000}, {0xBFD6, 0x40000}, {0x1F13, 0x80000}, {0xBFD7, 0x80000}, {0xEF40, 0xFA0000},
    };
    for (const auto& [id, size] : sizes)
        EXPECT_EQ(_HuxGetFlashSizeById(id), size) << std::hex << id;
    // This id is absent from the size map above, and the answer is 0 instead of a guess.
    EXPECT_EQ(_HuxGetFlashSizeById(0x1F65), 0u);
    // Five ids mean that no flash is present. The name pointer may be null when only the status is
    // wanted.
    for (UINT16 none : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF})
        EXPECT_EQ(_HuxLookupFlashChipIdAndStatus(none, nullptr), 0xC86A200Du) << std::hex << none;
    const CHAR* name = nullptr;
    EXPECT_EQ(_HuxLookupFlashChipIdAndStatus(0xBF8D, &name), 0u);
    EXPECT_STREQ(name, "SST 25VF040B");
    // Success does not mean the id is known: an unlisted id also returns 0, with the generic name.
    EXPECT_EQ(_HuxLookupFlashChipIdAndStatus(0x4242, &name), 0u);
    EXPECT_STREQ(name, "Generic JEDEC Flash");
}

TEST_F(FlashTest, ChipNameComesFromTheSerialRowOrTheTable) {
    char buffer[32];
    UINT32 size = sizeof(buffer);
    flash().FlashId = 0xFFFF;
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 0xC86A200Du);
    EXPECT_STREQ(buffer, "No FLASH");
    // "No FLASH" respects the buffer size.
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size covers the terminator, so 3 leaves room for two characters and a zero. The
    // untouched fourth byte shows that nothing was written beyond the stated size.
    size = 3;
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), small, &size), 0xC86A200Du);
    EXPECT_STREQ(small, "No");
    EXPECT_EQ(small[3], 'x');

    flash().FlashId = 0x1F44;
    // The size is both input and output and has to be set again before each call. On return it is
    // 14, the length of the name without its terminator.
    size = sizeof(buffer);
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Atmel 25DF041A");
    EXPECT_EQ(size, 14u);

    // The id still belongs to the Atmel row, yet the name now comes from the chip record, so the
    // serial flag takes precedence over the table.
    flash().SerialFlash = TRUE;
    flash().FlashChipInfo.StringName = "Serial Row Name";
    size = sizeof(buffer);
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 0u);
    EXPECT_STREQ(buffer, "Serial Row Name");
    // A serial flash without a name does not fall back on the table. It is answered as if there
    // were no flash.
    flash().FlashChipInfo.StringName = nullptr;
    size = sizeof(buffer);
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 0xC86A200Du);
    EXPECT_STREQ(buffer, "No FLASH");
}

TEST_F(FlashTest, UnknownChipIdFromTheModuleIsShownInHex) {
    // Fills in an id but returns a nonzero status. The library must keep that status and show the
    // id padded to four hex digits, 00AB.
    table().HuxFuncGetFlashChipId = [](HUX_ADAPTER_HANDLE, UINT16* id) -> HUX_STATUS {
        *id = 0xAB;
        return 0x086A200Eu;
    };
    char buffer[32];
    UINT32 size = sizeof(buffer);
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 0x086A200Eu);
    EXPECT_STREQ(buffer, "Unknown [00AB]");
    char small[8];
    // The full text needs 14 characters and a terminator. With 8 bytes it is cut after seven,
    // which leaves just the first word.
    size = sizeof(small);
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), small, &size), 0x086A200Eu);
    EXPECT_STREQ(small, "Unknown");
    // A module's own name answer stands unless it is "Not Implemented".
    table().HuxFuncGetFlashChipIdString = [](HUX_ADAPTER_HANDLE, CHAR*, UINT32*) -> HUX_STATUS { return 7; };
    EXPECT_EQ(HuxGetFlashChipIdString(handle(), buffer, &size), 7u);
}

TEST_F(FlashTest, UnprotectRewritesTheStatusRegisterOnlyForProtectedChipsAndAlwaysWaits) {
    // Static, so that the lambda without captures can reach it, and cleared by hand because it
    // keeps its value if the test runs again.
    static int writes = 0;
    writes = 0;
    flash().FlashChipInfo.NeedsUnprotect = TRUE;
    UINT64 before = NowMs();
    HuxUnprotectFlash(handle());
    // No status register slot has been set by the test yet, so the wait of at least 10 ms does not
    // depend on one.
    EXPECT_GE(NowMs() - before, 10u);
    table().HuxFuncWriteFlashStatusRegister = [](HUX_ADAPTER_HANDLE, BOOLEAN unprotect) -> HUX_STATUS {
        // Counts only calls that pass exactly TRUE, so a call asking to protect the chip would not
        // be counted as an unprotect.
        writes += unprotect == TRUE;
        return 0;
    };
    HuxUnprotectFlash(handle());
    EXPECT_EQ(writes, 1);
    flash().FlashChipInfo.NeedsUnprotect = FALSE;
    HuxUnprotectFlash(handle());
    EXPECT_EQ(writes, 1);
}

TEST_F(FlashTest, AlternateRamRefusesAnUnknownSizeAndRangesPastIt) {
    UINT32 value = 0;
    UINT32 words[4] = {};
    // No size slot: the size is 0 and every address is out of range.
    EXPECT_EQ(HuxReadAltRam32(handle(), 0, &value), 1u);
    table().HuxFuncGetAltRamSize = [](HUX_ADAPTER_HANDLE, UINT32* size) -> HUX_STATUS {
        *size = 2048;
        return 0;
    };
    // 2044 + 4 = 2048 ends exactly at the size, so the range is accepted and the call gets as far
    // as the absent read slot, which gives a different status. The next two ranges end at 2049 and
    // are refused with 1.
    EXPECT_EQ(HuxReadAltRam(handle(), 2044, 4, words), 0xC86A0003u);
    EXPECT_EQ(HuxReadAltRam(handle(), 2045, 4, words), 1u);
    EXPECT_EQ(HuxWriteAltRam(handle(), 2047, 2, words), 1u);
}

} // namespace
} // namespace flash_test
} // namespace hux_test
