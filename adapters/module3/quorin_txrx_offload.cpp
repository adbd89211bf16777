// Transmit offloads of a 10-gigabit queue: the context descriptor and the
// offload fields of the data descriptor that follows it.
#include "quorin_i.h"

HUX_STATUS _HuxQuorinSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE, UINT32, HUX_GENERIC_DESCRIPTOR*, HUX_GENERIC_DESCRIPTOR*,
                                          BOOLEAN* ContextUsed) {
    if (ContextUsed != nullptr)
        *ContextUsed = FALSE;
    return HUX_SUCCESS;
}
