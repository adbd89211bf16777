// The rules that pick the gigabit family's cable-quality and TDR routines
// by PHY type (or, for three MAC types, by MAC type). The routines come with
// the PHY's cable diagnostics; rule 8 leaves both slots empty.
#include "ombrel_d_cable.h"

#include "ombrel_cable.h"
#include "ombrel_cable_sampled.h"
#include "phytest/brevphytest.h"

// clang-format off
const BREV_OMBREL_CABLE_RULE Global_BrevOmbrelCableRules[8] = {
    {1, "_BrevOmbrelFostrumGetCableQuality", "_BrevOmbrelTdrTest",   _BrevOmbrelFostrumGetCableQuality, _BrevOmbrelTdrTest, TRUE},
    {2, "_BrevOmbrelM88GetCableQuality",     "_BrevIDobraneTdrTest", _BrevOmbrelM88GetCableQuality,     _BrevIDobraneTdrTest, FALSE},
    {3, "_BrevOmbrel88EC022GetCableQuality", "_BrevOmbrelTdrTest",   _BrevOmbrel88EC022GetCableQuality, _BrevOmbrelTdrTest,   FALSE},
    {4, "_BrevTrunselGetCableQuality",       "_BrevOmbrelTdrTest",   _BrevTrunselGetCableQuality,       _BrevOmbrelTdrTest,   FALSE},
    {5, "_BrevSkallenLsiGetCableQuality",    "_BrevOmbrelTdrTest",   _BrevSkallenLsiGetCableQuality,    _BrevOmbrelTdrTest,   FALSE},
    {6, "_BrevSkallenAthGetCableQuality",    "_BrevOmbrelTdrTest",   _BrevSkallenAthGetCableQuality,    _BrevOmbrelTdrTest,   FALSE},
    {7, "_BrevFEGetCableQuality",            "_BrevFETdrTest",       _BrevFEGetCableQuality,            _BrevFETdrTest,       FALSE},
    {8, nullptr,                             nullptr,                nullptr, nullptr, FALSE},
};
const BREV_OMBREL_CABLE_RULE Global_BrevOmbrelLateCablePair =
    {0, "_BrevOmbrelM88GetCableQuality",     "_BrevOmbrelTdrTest",   _BrevOmbrelM88GetCableQuality,     _BrevOmbrelTdrTest,   FALSE};
// clang-format on

const BREV_OMBREL_CABLE_RULE* _BrevOmbrelChooseCableRule(UINT32 MacType, UINT32 PhyType) {
    unsigned index = 7;
    if (PhyType == 4 || PhyType == 6)
        index = 0;
    else if (MacType == 7 || MacType == 8 || MacType == 30)
        index = 1;
    else if (PhyType == 5)
        index = 2;
    else if (PhyType == 8)
        index = 3;
    else if (PhyType >= 10 && PhyType <= 13)
        index = 4;
    else if (PhyType == 9)
        index = 5;
    else if (PhyType == 7)
        index = 6;
    return &Global_BrevOmbrelCableRules[index];
}
