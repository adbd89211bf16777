// The gigabit family's choice of cable-quality and TDR routines (slots 42
// and 80) under full copper set-up: one row per rule, first match wins.
#pragma once

#include "diag/brevapi.h"

typedef struct {
    UINT32 Rule;                  // 1 to 8
    const char* CableName;        // the cable-quality routine the rule names
    const char* TdrName;          // the TDR routine the rule names
    BREV_GET_CABLE_QUALITY Cable; // NULL for rule 8
    BREV_TEST_TDR Tdr;            // NULL for rule 8
    BOOLEAN PowerTests;           // the rule stores slots 57 and 58 too
} BREV_OMBREL_CABLE_RULE;

extern const BREV_OMBREL_CABLE_RULE Global_BrevOmbrelCableRules[8];
// The pair every MAC type above 66 gets under full copper, whatever rule
// matched.
extern const BREV_OMBREL_CABLE_RULE Global_BrevOmbrelLateCablePair;

// The rule for a MAC type and chip-layer PHY type (rule 8: no routines).
const BREV_OMBREL_CABLE_RULE* _BrevOmbrelChooseCableRule(UINT32 MacType, UINT32 PhyType);
