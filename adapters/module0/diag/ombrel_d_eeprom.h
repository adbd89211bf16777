// The gigabit family's NVM tests: the EEPROM test with its checksum, size
// word and signature checks, the chipset write test and flash
// configuration check, and the shadow-RAM commit test.
#pragma once

#include "diag/brevapi.h"

// The LPC bridges whose root-complex block holds the chipset's flash
// capability register (vendor 0x8086).
extern const UINT16 Global_BrevOmbrelLpcBridgeIds[46];

HUX_STATUS _BrevOmbrelTestEeprom(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevOmbrelTestEepromWrite(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevIWolsennTestEepromConfiguration(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevValidateDornelNvmConfig(BREV_ADAPTER_NODE* Node);
// The chipset's flash capability register, or 0xFFFFFFFF when it cannot be
// read (no bridge, no block, or the block could not be mapped).
UINT32 _BrevOmbrelReadVsccRegister(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevJornakTestShadowRam(BREV_ADAPTER_NODE* Node);
