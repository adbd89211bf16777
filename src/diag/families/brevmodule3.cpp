// The diagnostic family of hardware module 3 (10-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module3/diag/quorin_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily3 = {HuxIsSupportedDeviceModule3, _BrevQuorinInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule3(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily3, Location, Node);
}
