// The diagnostic family of hardware module 5 (40-gigabit adapters).
#include "brevdiag_family.h"
#include "core/huxmodules.h"
#include "module5/diag/zantor_d.h"
#include "module5/diag/zantor_ieee.h"

// The dispatcher passes this writable record's address on each call, so a family put in its place
// takes effect at the next offer.
BREV_DIAG_FAMILY Global_BrevDiagFamily5 = {HuxIsSupportedDeviceModule5, _BrevZantorInitFuncPointers};
// The initialiser is positional: handlers must stay in the order SetupTest, DisableTestBits,
// SetPhyManage.
const BREV_FAMILY_IEEE_TEST_MODES Global_BrevIeeeTestModes5 = {_IeeeZantorSetupTest, _IeeeZantorDisableTestBits,
                                                               _IeeeZantorSetPhyManage};

HUX_STATUS BrevInitFuncPointersModule5(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    return _BrevOfferNodeToFamily(&Global_BrevDiagFamily5, Location, Node);
}
