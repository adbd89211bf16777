// The process-wide tables of the adapter access core: the 128 open adapters
// and the link-mode registry.
#include "device_i.h"

HUX_ADAPTER_HANDLE Global_HuxAdapters[HUX_MAX_ADAPTERS];
HUX_LINK_MODE_ENTRY Global_LinkModeStruct[HUX_LINK_MODE_ENTRIES];

BOOLEAN _HuxIsHandleValidFunc(HUX_ADAPTER_HANDLE Handle, const char* File, int Line) {
    (void)File;
    (void)Line;
    if (Handle == nullptr)
        return FALSE;
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        if (entry == Handle)
            return TRUE;
    return FALSE;
}

HUX_ADAPTER_STRUCTURE* _HuxHandleToStructurePtr(HUX_ADAPTER_HANDLE Handle) { return Handle; }
