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
