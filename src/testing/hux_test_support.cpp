#include "hux_test_support.h"

#include <cstring>

#include "core/device_i.h"
#include "core/huxstatus.h"
#include "diag/brevapi.h"
#include "diag/engines/brevengines.h"
#include "linux/library/linuxdevice_i_nvm.h"
#include "os/os_i.h"

// Each hardware module's reset of its process-wide virtual-function state,
// defined in the module for this reset alone (nothing in a program's road
// calls them, so no module header offers them).
void _HuxOmbrelResetProcessStateForTest(void);
void _HuxQuorinResetProcessStateForTest(void);
void _HuxMellisResetProcessStateForTest(void);

void _HuxResetStatusCodeTable(void) {
    for (UINT32 row = HUX_PREFILLED_CODE_COUNT; row < HUX_CODE_TABLE_ROWS; ++row)
        Global_CodeStruct[row] = HUX_STATUS_CODE_ENTRY{0, 0, nullptr};
}

void HuxResetLibraryForTest(void) {
    Global_HuxDeviceFileDescriptor = -1;
    Global_VorlDriverLessMode = 0;
    Global_CanMapUserSpace = 0;
    Global_DevMemFilePtr = 0;
    Global_BaseDriverReadStarted = FALSE;
    Global_BaseDriverWriteStarted = FALSE;
    _HuxResetDebugPrintState();
    _HuxResetOsServiceCaches();
    _HuxResetStatusCodeTable();
    // An open that failed after taking its slot leaves its record in the
    // table for the rest of the run; a reset ends that run, so the records the
    // core made (each carries its private block) go. Records a test placed
    // itself belong to that test.
    for (HUX_ADAPTER_HANDLE& entry : Global_HuxAdapters) {
        if (entry == nullptr || entry->Private == nullptr)
            continue;
        HUX_FREE(entry->Private);
        HUX_FREE(entry);
        entry = nullptr;
    }
    std::memset(Global_LinuxMemoryMapTable, 0, sizeof(Global_LinuxMemoryMapTable));
    std::memset(Global_LinuxNonPagedMemoryTable, 0, sizeof(Global_LinuxNonPagedMemoryTable));
    std::memset(Global_LinuxDmaPciMemoryTable, 0, sizeof(Global_LinuxDmaPciMemoryTable));
    std::memset(Global_SubstDeviceTable, 0, sizeof(Global_SubstDeviceTable));
    std::memset(Global_PciExpConfigStore, 0, sizeof(Global_PciExpConfigStore));
    std::memset(Global_LinkModeStruct, 0, sizeof(Global_LinkModeStruct));
    _HuxRemoveTestModules();
    // The diagnostic engines' process-wide queue rotation and generator seed.
    _BrevResetQueueRotationForTest();
    _BrevResetRandomSeedForTest();
    // The diagnostic framework's user filter and multi-adapter list point
    // into the run that set them.
    (void)BrevFreeUserAdapterFilter();
    BrevClearTxRxList();
    // The modules' process-wide virtual-function state.
    _HuxOmbrelResetProcessStateForTest();
    _HuxQuorinResetProcessStateForTest();
    _HuxMellisResetProcessStateForTest();
}

HUX_STATUS _HuxInstallTestModule(UINT32 ModuleNumber, const HUX_MODULE_ENTRY_POINTS* EntryPoints) {
    if (ModuleNumber >= HUX_MODULE_COUNT || EntryPoints == nullptr)
        return HUX_INVALID_PARAMETER;
    Global_ModuleEntryOverrides[ModuleNumber] = EntryPoints;
    return HUX_SUCCESS;
}

void _HuxRemoveTestModules(void) {
    for (auto& entry : Global_ModuleEntryOverrides)
        entry = nullptr;
}
