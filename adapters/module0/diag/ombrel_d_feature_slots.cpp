// The slots of the gigabit family's feature tests, stored by the family's
// fill: the checksum, mailbox, SCTP and 5-tuple routines the framework's
// engines call, the circuit-breaker, thermal, coalescing and Qav tests.
#include "ombrel_d_features.h"

void _BrevOmbrelFillFeatureTestSlots(BREV_ADAPTER_NODE* Node, UINT32 MacType) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    t.BrevFuncTestIovMailbox = _BrevOmbrelTestIovMailbox;
    t.BrevFuncReceiveAndCheckIpv4Checksum = _BrevOmbrelReceiveAndCheckIpv4Checksum;
    if ((MacType >= 50 && MacType <= 57) || MacType >= 60)
        t.BrevFuncTestCircuitBreakerFilter = _BrevIYeskarnTestCircuitBreakerFilter;
    if (MacType > 63)
        t.BrevFuncSctpOffloadCheck = _BrevOmbrelValidateSctpTxRxOffload;
    if (MacType == 64 || MacType == 65)
        t.BrevFuncConfigureTupleFilters = _BrevOmbrelConfigureTupleFiltersForTest;
    if (MacType == 65 || MacType == 67)
        t.BrevFuncTestOverheatingAlarms = _BrevOmbrelTestOverheatingAlarms;
    if (MacType == 68) {
        t.BrevFuncTestDmac = _BrevJornakTestDmac;
        t.BrevFuncTestQav = _BrevJornakQavTestsEngine;
    }
}
