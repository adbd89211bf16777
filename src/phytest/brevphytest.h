// The fast-Ethernet PHYs' cable test, run through PHY register 29: the PHY
// sends a pulse and reports an open or a short and a count that gives the
// distance to it (count x 0.8 m). The 100-megabit family and the gigabit
// family's fast-Ethernet PHY take these routines for their cable slots.
#pragma once

#include "diag/brevapi.h"

// One cable check: Quality gets 9 (no fault) or 0; a record, when given,
// gets the fault on its first pair. Answers 0, or 0xC86B6010 (the quality
// untouched) when the PHY access refused a reading.
HUX_STATUS _BrevFEPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Quality, BREV_CABLE_QUALITY_RESULT* Result);
// The cable-quality slot: the check at forced 100 Mb/s full duplex, a
// second one with register 28 = 0x40 when the first found nothing; PHY
// registers 0 and 28 are restored. A NULL node, record or quality answers 1;
// registers 0 and 28 that cannot be read, or a check that did not complete,
// answer 0xC86B6010 with the quality untouched.
HUX_STATUS _BrevFEGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
// The TDR slot: 0 for a cable without fault, else 0xC86B6010 and, with a
// text buffer (1024 bytes), the fault named in it. The stop word is not
// looked at (the test is short).
HUX_STATUS _BrevFETdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop);
