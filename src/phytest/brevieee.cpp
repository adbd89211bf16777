// The framework's calls into the IEEE test modes: the lane switch of the
// high-speed serdes and the two test runs, which hold the test until the
// caller's stop word holds 1.
#include "diag/brevdiag.h"
#include "ieee.h"

HUX_STATUS BrevSetIeeeHssLanes(BREV_ADAPTER_NODE* Node, UINT32 Lanes) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return IeeeHssSetLanes(Node, Lanes);
}

HUX_STATUS BrevGetIeeeHssLanes(BREV_ADAPTER_NODE* Node, UINT8* Lanes) {
    if (Node == nullptr || Lanes == nullptr)
        return HUX_INVALID_PARAMETER;
    return IeeeHssGetLanes(Node, Lanes);
}

HUX_STATUS BrevPerformIeeeHssTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32 Value0, UINT32 Value1, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    return IeeeHssRunTest(Node, Mode, Value0, Value1, Stop);
}

HUX_STATUS BrevPerformIeeeTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop) {
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    return IeeeRunTest(Node, Mode, Stop);
}
