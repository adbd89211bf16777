// The cable-quality record of `BrevGetCableQuality` and what the families'
// cable routines share. The record holds the overall result, the number of
// faulty pairs and one {status, distance} entry per copper pair A to D;
// distances are in metres.
#pragma once

#include "diag/brevapi.h"

// Pair and overall statuses of the 10-gigabit routines.
#define BREV_CABLE_GOOD 0u
#define BREV_CABLE_SHORT 1u
#define BREV_CABLE_OPEN 2u
#define BREV_CABLE_PAIR_TO_PAIR 3u

// The quality word of a good cable, and of one with a fault found.
#define BREV_CABLE_QUALITY_GOOD 9u
#define BREV_CABLE_QUALITY_FAULT 0u

// "Cable diagnostic falure".
#define BREV_CABLE_DIAGNOSTIC_FAILED 0xC86B6010u

typedef struct {
    UINT32 Status;
    UINT32 Distance;
} BREV_CABLE_PAIR_RESULT;

struct _BREV_CABLE_QUALITY_RESULT {
    UINT32 OverallStatus;
    UINT32 OverallDistance;
    UINT32 FaultyPairCount;
    BREV_CABLE_PAIR_RESULT Pair[4];
};
static_assert(sizeof(BREV_CABLE_QUALITY_RESULT) == 44);

// The signal-to-noise grade of a serial link (0 to 5) for its physical
// layer: direct-attach and backplane links from 14 dB up in steps,
// optical links from 16 dB up;
// FALSE for other layers, which leave the grade as it was.
BOOLEAN BrevGradeSerialLink(double SnrDecibels, UINT32 Layer, UINT32* Grade);

// The pair walk of the PHYs with cable-test firmware: `Status` holds one
// nibble per pair, pair A lowest (bits 2:0: 1-3 tied to another pair, 4
// short, 7 open), `Distances` the pairs' distances. The nearest short or
// open sets the overall result; a pair tied to another before any short or
// open ends the walk with 0xC86B6010. A cable without fault grades 9.
HUX_STATUS BrevWalkFirmwareCablePairs(UINT16 Status, const UINT32* Distances, BREV_CABLE_QUALITY_RESULT* Result,
                                      UINT32* Quality);

// The record and quality word of a cable without fault ("Final Result:
// Channel Good").
void BrevSetGoodCable(BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
