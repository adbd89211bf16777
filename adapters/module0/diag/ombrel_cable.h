// The gigabit family's cable routines: the cable-quality routines of slot
// 42 by PHY kind, the TDR tests of slot 80, and the PHY-level cable tests
// under them. Distances are in metres.
#pragma once

#include "diag/brevapi.h"

// Slot 80.
HUX_STATUS _BrevOmbrelTdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop);
HUX_STATUS _BrevIDobraneTdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop);

// Slot 42.
HUX_STATUS _BrevOmbrelM88GetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS _BrevOmbrel88EC022GetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                             UINT32* Quality);
HUX_STATUS _BrevTrunselGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS _BrevSkallenLsiGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS _BrevSkallenAthGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);

// The PHY-level tests: four raw pair words (bits 14:13 status, 7:0 the
// distance count), or per-pair statuses and distances.
BOOLEAN _BrevIDobranePerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words);
BOOLEAN _BrevJornakPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words);
BOOLEAN _BrevI88EC022PerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words, BOOLEAN* AllGood);
BOOLEAN _BrevTrunselPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT16* Words, BOOLEAN* AllGood);
BOOLEAN _BrevSkallenAthPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood);
BOOLEAN _BrevSkallenLsiPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood);
BOOLEAN _BrevGudroskLsiPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Statuses, UINT32* Distances, BOOLEAN* AllGood);
