// The gigabit family's slots of the framework's generic feature tests:
// FIFO, incrementing payload, checksum offloads, VLAN, DCE arbiters,
// MACsec, IPsec, the congestion tag, wake-up filters, SCTP CRC, flash
// security and EEE, each under the MAC types that have the feature.
#include "core/device_i.h"
#include "diag/engines/brevfeatures.h"
#include "ombrel_d.h"

void _BrevOmbrelFillFeatureSlots(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    const UINT32 mac_type = static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu);
    t.BrevFuncTestFifo = _BrevGenericTestFifo;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    // The client controllers have their own VLAN variant.
    if (mac_type > 19)
        t.BrevFuncTestVlan = mac_type >= 50 && mac_type <= 57 ? _BrevClientTestVlan : _BrevGenericTestVlan;
    t.BrevFuncTestDceArbiters = _BrevGenericTestDceArbiters;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    t.BrevFuncTestMacSecOffload = _BrevGenericTestMacSecOffload;
    t.BrevFuncTestIpSecOffload = _BrevGenericTestIpSecOffload;
    t.BrevFuncTestIpSecTsoOffload = _BrevGenericTestIpSecWithTsoOffload;
    t.BrevFuncTestBcnTx = _BrevGenericTestBcnTx;
    if (mac_type > 63) {
        t.BrevFuncTestWakeUpFilters = _BrevGenericTestWakeUpFilters;
        t.BrevFuncTestSctpTxCrcOffload = _BrevGenericTestSctpTxCrcOffload;
        t.BrevFuncTestSctpRxCrcOffload = _BrevGenericTestSctpRxCrcOffload;
    }
    if (mac_type == 68)
        t.BrevFuncTestFlashSecurity = _BrevGenericTestFlashSecurity;
    if (mac_type > 64)
        t.BrevFuncTestEee = _BrevGenericTestEee;
}
