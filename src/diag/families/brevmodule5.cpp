// The diagnostic family of hardware module 5 (40-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"

// The family's slot fill comes with the family's own diagnostics; until then
// the family claims no device.
BREV_DIAG_FAMILY Global_BrevDiagFamily5 = {HuxIsSupportedDeviceModule5, nullptr};

HUX_STATUS BrevInitFuncPointersModule5(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily5, Location, Node);
}
