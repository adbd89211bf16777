// The diagnostic family of hardware module 1 (100-megabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module1/diag/fennic_d.h"

BREV_DIAG_FAMILY Global_BrevDiagFamily1 = {HuxIsSupportedDeviceModule1, _BrevFennicInitFuncPointers};

HUX_STATUS BrevInitFuncPointersModule1(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily1, Location, Node);
}
