// The gigabit family's loopback tests: the loopback engine, the MAC, PHY
// and transceiver loopback tests, the preconfigured runs and the external
// loopback over a plug.
#pragma once

#include "diag/brevapi.h"

// The preconfigured runs' frames per pass (500 on an FPGA platform).
#define BREV_OMBREL_PRECONFIGURED_FRAMES 50000u

// Slot 0: rounds of lock-step runs in the link settings' loopback mode.
HUX_STATUS _BrevOmbrelLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
// Slot 16: the engine with the link settings (the adapter's own when NULL)
// in the given loopback mode; the link is put back to no loopback.
HUX_STATUS _BrevOmbrelTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode);
HUX_STATUS _BrevOmbrelTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevOmbrelTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevOmbrelTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop);
// Slots 46 and 47: Phy selects the PHY (or transceiver) loopback.
HUX_STATUS _BrevOmbrelPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Phy, UINT32* Stop);
HUX_STATUS _BrevOmbrelPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 Phy, UINT32* Stop);
HUX_STATUS _BrevOmbrelPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, BOOLEAN Phy, BOOLEAN Extended,
                                                       UINT32* Stop);
HUX_STATUS _BrevFaskerPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, BOOLEAN Phy, BOOLEAN Extended,
                                                       UINT32* Stop);
// The preconfigured parameter block (Tso: the TSO pass's changes).
void _BrevOmbrelBuildPreconfiguredParameters(BREV_ADAPTER_NODE* Node, BOOLEAN Tso, BREV_TXRX_PARAMETERS* Parameters);
// The packet buffer split: the receive share at its maximum or minimum.
HUX_STATUS _BrevOmbrelSetPba(BREV_ADAPTER_NODE* Node, BOOLEAN MaximumReceive);

// The external loopback's frame counts per speed.
typedef struct {
    UINT32 Packets10;
    UINT32 Packets100;
    UINT32 Packets1000;
} BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS;
static_assert(sizeof(BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS) == 12);

// Slot 4: link forced for an external loopback at 10, 100 or 1000 Mb/s.
HUX_STATUS _BrevOmbrelSetupExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Speed, BREV_TXRX_PARAMETERS* Parameters);
// Slot 79: Counts is a BREV_OMBREL_EXTERNAL_LOOPBACK_COUNTS, Text the
// caller's text buffer (or NULL) for the failure line.
HUX_STATUS _BrevOmbrelExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop);
HUX_STATUS _BrevOmbrelPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 Speed, UINT32 Packets, CHAR* Text,
                                              UINT32* Stop);
