// The diagnostic family of hardware module 5 (40-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module5/diag/zantor_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily5 = {HuxIsSupportedDeviceModule5, _BrevZantorInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule5(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily5, Location, Node);
}
