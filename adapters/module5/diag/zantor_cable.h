// The 40-gigabit family's cable-quality routine for its copper PHYs with
// their own cable-test firmware (devices 0x1586 and 0x1589).
#pragma once

#include "diag/brevapi.h"

HUX_STATUS _BrevZantorGetCableQualityAq(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
