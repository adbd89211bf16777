// The 10-gigabit family's slots of the framework's generic feature tests:
// incrementing payload, checksum offloads, VLAN, DCE arbiters, MACsec,
// IPsec, the congestion tag, wake-up filters, SCTP CRC and the VXLAN and
// NVGRE tests, each under the MAC types that have the feature.
#include "core/device_i.h"
#include "diag/engines/brevfeatures.h"
#include "quorin_d.h"

void _BrevQuorinFillFeatureSlots(BREV_ADAPTER_NODE* Node) {
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    const UINT32 mac_type = static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle));
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestTxChecksumOffload = _BrevGenericTestTxChecksumOffload;
    t.BrevFuncTestVlan = _BrevGenericTestVlan;
    // The later generations bring their own arbiter test.
    if (mac_type == 0x30001)
        t.BrevFuncTestDceArbiters = _BrevGenericTestDceArbiters;
    t.BrevFuncTestRxChecksumOffload = _BrevGenericTestRxChecksumOffload;
    if (mac_type > 0x30001) {
        t.BrevFuncTestMacSecOffload = _BrevGenericTestMacSecOffload;
        t.BrevFuncTestIpSecOffload = _BrevGenericTestIpSecOffload;
        t.BrevFuncTestIpSecTsoOffload = _BrevGenericTestIpSecWithTsoOffload;
        t.BrevFuncTestWakeUpFilters = _BrevGenericTestWakeUpFilters;
        t.BrevFuncTestSctpTxCrcOffload = _BrevGenericTestSctpTxCrcOffload;
        t.BrevFuncTestSctpRxCrcOffload = _BrevGenericTestSctpRxCrcOffload;
    }
    if (mac_type >= 0x30002 && mac_type <= 0x30005)
        t.BrevFuncTestBcnTx = _BrevGenericTestBcnTx;
    if (mac_type > 0x30003) {
        t.BrevFuncTestNvgreFiltering = _BrevGenericTestNvgreFiltering;
        t.BrevFuncTestNvgreOffload = _BrevGenericTestNvgreOffload;
        t.BrevFuncTestVxlanFiltering = _BrevGenericTestVxlanFiltering;
        t.BrevFuncTestVxlanOffload = _BrevGenericTestVxlanOffload;
    }
}
