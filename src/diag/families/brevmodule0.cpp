// The diagnostic family of hardware module 0 (gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module0/diag/ombrel_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily0 = {HuxIsSupportedDeviceModule0, _BrevOmbrelInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule0(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily0, Location, Node);
}
