// The gigabit diagnostic family's slot routines.
#pragma once

#include "diag/brevapi.h"

HUX_STATUS _BrevOmbrelInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevOmbrelGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _BrevOmbrelGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
HUX_STATUS _BrevOmbrelUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevOmbrelGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevOmbrelGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// On entry *Count is the list's capacity; on return the number of tests
// that apply (0xC86A0002 when that is more than the capacity; entries past
// it are not written).
HUX_STATUS _BrevOmbrelGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* List);
// The generic feature tests' slots (ombrel_d_features.cpp).
void _BrevOmbrelFillFeatureSlots(BREV_ADAPTER_NODE* Node);

// ---- interrupt and MSI-X tests (ombrel_d_interrupt.cpp) ----------------------------------
// The cause bits the interrupt test raises for a MAC type (List: 32 flags).
void _BrevOmbrelDetermineInterruptBits(UINT32 MacType, UINT8* List);
void _BrevOmbrelClearInterruptMask(HUX_ADAPTER_HANDLE Adapter);
BOOLEAN _BrevOmbrelTestInterruptOnAdapter(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelTestAdapterMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
// Save TRUE saves the node's vectors' table entries into the 2,048-byte
// buffer and points them at the landing words; FALSE writes them back.
void _BrevOmbrelSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT8* SaveBuffer, BOOLEAN Save);
HUX_STATUS _BrevIWolsennTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevIYeskarnTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevIZelmoranTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
// Whether a raised cause reaches the system's interrupt flag (no slot runs
// it).
BOOLEAN _BrevOmbrelTestInterruptPropagation(BREV_ADAPTER_NODE* Node);
