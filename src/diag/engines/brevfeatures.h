// The generic feature tests the families install in their slots: checksum
// offloads, MACsec, VLAN and the incrementing payload; EEE, wake-up filters,
// line loopback, DCE arbiters and the congestion tag; the tunnel offload and
// filter tests; SCTP CRC and IPsec offloads; and the EEPROM, FIFO and
// register pattern tests.
#pragma once

#include "brevengines.h"

// ---- checksum offloads, MACsec, VLAN, incrementing payload -------------------------------------------

HUX_STATUS _BrevGenericTestRxChecksumOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestTxChecksumOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestMacSecOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevClientTestVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
// The slot's 32-bit value is not used: the frames go to the broadcast
// address.
HUX_STATUS _BrevGenericTestTransmitAndReceiveIncPayload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                        UINT32 Value, UINT32* Stop);
HUX_STATUS BrevTestTransmitAndReceiveIncPayload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, UINT32 Value,
                                                UINT32* Stop);

// ---- EEE, wake-up filters, line loopback, DCE arbiters, congestion tag ----------------------------------

// The EEE test's callback context: 24 bytes on the 32-bit target.
typedef struct {
    BREV_ADAPTER_NODE* Node;
    UINT32* Stop;
    HUX_STATUS* Result;
    UINT64 ElapsedMilliseconds;
    UINT8 Finished;
} BREV_EEE_CALLBACK_CONTEXT;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BREV_EEE_CALLBACK_CONTEXT) == 24);
#endif

void _BrevEeeTestCallback(void* Context);
HUX_STATUS _BrevGenericTestEee(BREV_ADAPTER_NODE* Node, void* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestWakeUpFilters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevTestLineLoopback(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestDceArbiters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                       HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestBcnTx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- tunnels -----------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestVxlanOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestNvgreOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestVxlanFiltering(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestNvgreFiltering(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                          HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- SCTP CRC and IPsec -------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestSctpRxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestSctpTxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestIpSecOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevGenericTestIpSecWithTsoOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS BrevInitMultipleIpSecSa(HUX_ADAPTER_HANDLE* Handle, HUX_IPSEC_INFO* Info);

// ---- EEPROM, FIFO and register patterns -----------------------------------------------------------------------

HUX_STATUS _BrevGenericTestEeprom(BREV_ADAPTER_NODE* Node, UINT32 ChecksumWord);
HUX_STATUS _BrevGenericTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevFifoPatternTest(BREV_ADAPTER_NODE* Node, UINT32 Dwords, UINT32* Stop);
UINT32 _BrevPatternTest(BREV_ADAPTER_NODE* Node, UINT32 FirstOffset, UINT32 CompareMask, UINT32 ValueMask, UINT32 Count,
                        UINT32* Stop);
UINT32 _BrevBlockMemoryTest(BREV_ADAPTER_NODE* Node, UINT32 FirstOffset, UINT32 Value, UINT32 CompareMask, UINT32 Count,
                            UINT32 Step, UINT32* Stop);

// ---- shared by the feature tests ------------------------------------------------------------------------------

// Switches into the caller's link settings, or else the node's preferred
// loopback mode at the highest speed; "no link" from the reset counts as
// success, no preferred mode answers "Not Implemented".
HUX_STATUS _BrevFeatureSetLoopbackMode(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
