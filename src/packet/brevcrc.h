// The test-frame CRC: the CRC-32 that the diagnostic frame's data-CRC
// field, appended link CRCs and FCoE CRC fields of test frames carry, and
// that the receive checks recompute. Its table is this system's own (built
// by shifting the reflected polynomial to the left); it is not the Ethernet
// FCS, so sender and checker must both use these routines.
#pragma once

#include "types/hux_types.h"

// 256 entries, all zero until the first CRC builds them.
extern UINT32 Global_Crc32Table[256];

// The low Bits bits of Value in reverse order, stepping as the frame CRC
// always has (the value moves right by the step number after each step).
UINT32 _BrevCrc32Reflect(UINT32 Value, UINT32 Bits);
void _BrevCrc32InitTable(void);
// The CRC of Length bytes (0 for a length of 0).
UINT32 _BrevCrc32Calculate(const UINT8* Bytes, UINT32 Length);
