// The diagnostic family of hardware module 2 (first 10-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module2/diag/sorvel_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily2 = {HuxIsSupportedDeviceModule2, _BrevSorvelInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule2(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily2, Location, Node);
}
