// The diagnostic family of hardware module 4 (queue-pair 10-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module4/diag/mellis_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily4 = {HuxIsSupportedDeviceModule4, _BrevMellisInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule4(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily4, Location, Node);
}
