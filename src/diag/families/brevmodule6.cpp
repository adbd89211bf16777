// The diagnostic family of hardware module 6 (switch host-interface adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module6/diag/plimsk_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily6 = {HuxIsSupportedDeviceModule6, _BrevPlimskInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule6(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily6, Location, Node);
}
