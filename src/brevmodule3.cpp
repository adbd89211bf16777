// The diagnostic family of hardware module 3 (10-gigabit adapters).
#include "brevdiag_family.h"
#include "huxmodules.h"

// The family's slot fill comes with the family's own diagnostics; until then
// the family claims no device.
BREV_DIAG_FAMILY Global_BrevDiagFamily3 = {HuxIsSupportedDeviceModule3, nullptr};

HUX_STATUS BrevInitFuncPointersModule3(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily3, Location, Node);
}
