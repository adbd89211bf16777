// The diagnostic family of hardware module 4 (queue-pair 10-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"

// The family's slot fill comes with the family's own diagnostics; until then
// the family claims no device.
BREV_DIAG_FAMILY Global_BrevDiagFamily4 = {HuxIsSupportedDeviceModule4, nullptr};

HUX_STATUS BrevInitFuncPointersModule4(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily4, Location, Node);
}
