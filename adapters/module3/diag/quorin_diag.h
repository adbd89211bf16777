// The diagnostic family of the 10-gigabit adapters (hardware module 3): the
// slot fill the family dispatcher runs and the family's own slot routines.
#pragma once

#include <initializer_list>

#include "diag/brevapi.h"

HUX_STATUS _BrevQuorinInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevQuorinGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevQuorinUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevQuorinGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevQuorinGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevQuorinGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return (which may be more than were written).
HUX_STATUS _BrevQuorinGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);

// ---- interrupt and MSI-X tests (quorin_diag_interrupt.cpp) --------------------------------
// Flags (32 bytes): the causes the MSI test raises; answers the MAC type.
UINT32 _BrevQuorinDetermineInterruptBits(BREV_ADAPTER_NODE* Node, UINT8* Flags);
void _BrevQuorinClearInterruptMask(HUX_ADAPTER_HANDLE Adapter);
// Save TRUE saves the vectors' table entries (16 bytes each, 128 at most)
// and points them at the landing words; FALSE writes them back.
void _BrevQuorinSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT32* Saved, BOOLEAN Save);
HUX_STATUS _BrevQuorinTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevGesmaroTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevHalbrineTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
