// The diagnostic family of hardware module 0 (gigabit adapters).
#include "brevdiag_family.h"
#include "huxmodules.h"

// The family's slot fill comes with the family's own diagnostics; until then
// the family claims no device.
BREV_DIAG_FAMILY Global_BrevDiagFamily0 = {HuxIsSupportedDeviceModule0, nullptr};

HUX_STATUS BrevInitFuncPointersModule0(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily0, Location, Node);
}
