// Status codes: composing them, registering their texts, looking them up.
#pragma once

#include "types/hux_types.h"

#define HUX_CODE_TABLE_ROWS 1000u
#define HUX_PREFILLED_CODE_COUNT 137u

typedef struct {
    UINT8 Used;
    HUX_STATUS Code;
    const char* Text;
} HUX_STATUS_CODE_ENTRY;

extern HUX_STATUS_CODE_ENTRY Global_CodeStruct[HUX_CODE_TABLE_ROWS];

// Composes severity << 30 | 0x08600000 | facility << 16 | code and makes sure
// the table knows it (the first registration's text stays).
HUX_STATUS HuxMakeCode(UINT32 Severity, UINT32 Facility, UINT32 Code, const char* Text);
const char* HuxGetStatusCodeDescription(HUX_STATUS Status);
