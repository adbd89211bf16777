// The gigabit family's register tests: pattern matrices for the older MAC
// types, the reset-value matrix from MAC type 60 on, and the PHY register
// test both run on copper.
#pragma once

#include "diag/brevapi.h"

// One row of a pattern matrix: a block of Count dwords from Offset written
// through WriteMask and read back through PatternMask.
typedef struct {
    UINT32 Offset;
    UINT32 PatternMask;
    UINT32 WriteMask;
    UINT32 Count;
} BREV_OMBREL_PATTERN_ROW;
static_assert(sizeof(BREV_OMBREL_PATTERN_ROW) == 16);

extern const BREV_OMBREL_PATTERN_ROW Global_igorvinthRegTestMatrix[25];
extern const BREV_OMBREL_PATTERN_ROW Global_ihallobrinRegTestMatrix[19];
extern const BREV_OMBREL_PATTERN_ROW Global_DalvoskRegTestMatrix[17];

// Register test of MAC types below 60 (slot 22): the failing register goes
// to *FailingRegister, 0xFFFFFFFF when every row passed.
HUX_STATUS _BrevOmbrelTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
// Register test of MAC types 60 and above (slot 22): the twelve registers
// against their values after a device reset. *Unused is not written.
HUX_STATUS _BrevIYeskarnTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* Unused, UINT32* Stop);
// The PHY register test: the PHY reset, its advertisement register back to
// its reset bits, a write and read-back of register 4.
HUX_STATUS _BrevOmbrelTestPhyRegisters(BREV_ADAPTER_NODE* Node);
// The reset-value matrix patched for a MAC type (rows marked done are not
// checked); Rows holds 12 rows.
void _BrevOmbrelBuildResetValueMatrix(BREV_ADAPTER_NODE* Node, UINT32 MacType, void* Rows);
