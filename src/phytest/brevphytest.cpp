#include "brevphytest.h"

#include <cstdio>
#include <cstring>

#include "cable.h"
#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "diag/brevdiag.h"
#include "os/os_i.h"

namespace brevphytest {

constexpr UINT32 kTdrRegister = 29;
constexpr UINT16 kTdrStart = 0xA000;
constexpr UINT32 kReadings = 100;
constexpr UINT16 kCount = 0x01FF, kOpen = 0x0200, kShort = 0x0400;
constexpr size_t kTextBytes = 1024;

// A read the PHY access refused gives no value: the caller tells it from
// a reading.
bool Read(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16* value) {
    *value = 0;
    return HuxReadPhyRegister16(node->AdapterHandle, reg, value) == HUX_SUCCESS;
}
void Write(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 value) {
    (void)HuxWritePhyRegister16(node->AdapterHandle, reg, value);
}

// The bits a reading is compared by.
UINT16 Fields(UINT16 reading) { return static_cast<UINT16>(reading & (kCount | kOpen | kShort)); }
// A fault is exactly one of the open and short bits.
bool IsFault(UINT16 reading) { return ((reading & kOpen) != 0) != ((reading & kShort) != 0); }

} // namespace brevphytest

HUX_STATUS _BrevFEPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Quality, BREV_CABLE_QUALITY_RESULT* Result) {
    namespace b = brevphytest;
    if (Result != nullptr) {
        std::memset(Result, 0, sizeof *Result);
        for (BREV_CABLE_PAIR_RESULT& pair : Result->Pair)
            pair.Status = 1;
    }
    // Readings until three in a row agree (or the last of 100 decides). A
    // reading the PHY access refused holds no fault bits: it would grade
    // the cable good, so it ends the check as one that did not complete,
    // with the quality left as the caller had it.
    UINT16 readings[3] = {};
    UINT16 reading = 0;
    bool read = true;
    for (UINT32 n = 0; n < b::kReadings && read; ++n) {
        b::Write(Node, b::kTdrRegister, b::kTdrStart);
        HuxDelayMicroseconds(100);
        read = b::Read(Node, b::kTdrRegister, &reading);
        readings[0] = readings[1];
        readings[1] = readings[2];
        readings[2] = b::Fields(reading);
        if (n >= 2 && readings[0] == readings[2] && readings[1] == readings[2])
            break;
    }
    b::Write(Node, b::kTdrRegister, 0);
    if (!read)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    *Quality = BREV_CABLE_QUALITY_GOOD;
    if (!b::IsFault(reading))
        return HUX_SUCCESS;
    *Quality = BREV_CABLE_QUALITY_FAULT;
    if (Result == nullptr)
        return HUX_SUCCESS;
    const UINT32 status = (reading & b::kOpen) != 0 ? BREV_CABLE_OPEN : BREV_CABLE_SHORT;
    (void)HuxDebugPrint(status == BREV_CABLE_OPEN ? "Cable open detected.\n" : "Cable short detected.\n");
    const UINT32 metres = (reading & b::kCount) * 8u / 10u;
    Result->OverallStatus = status;
    Result->Pair[0].Status = status;
    Result->OverallDistance = metres;
    Result->Pair[0].Distance = metres;
    Result->FaultyPairCount = 1;
    (void)HuxDebugPrint("Distance to cable problem: %dm\n", static_cast<int>(metres));
    return HUX_SUCCESS;
}

HUX_STATUS _BrevFEGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    namespace b = brevphytest;
    // The check fills the record it is given: without one there is nothing
    // to report the result in.
    if (Node == nullptr || Quality == nullptr || Result == nullptr)
        return HUX_INVALID_PARAMETER;
    // Registers 0 and 28 are put back after the checks: when either cannot
    // be read, it could not be, so the PHY is left as it is and no check
    // runs.
    UINT16 control = 0;
    UINT16 special = 0;
    if (!b::Read(Node, 0, &control) || !b::Read(Node, 28, &special))
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    b::Write(Node, 0, 0x2100);
    b::Write(Node, 28, 0);
    HuxDelayMicroseconds(100);
    // The quality is the caller's only once the checks completed: a first
    // check's 9 does not stand for a second check that did not.
    UINT32 quality = *Quality;
    HUX_STATUS status = _BrevFEPerformTdrCheck(Node, &quality, Result);
    if (status == HUX_SUCCESS && Result->OverallStatus == BREV_CABLE_GOOD) {
        b::Write(Node, 28, 0x40);
        status = _BrevFEPerformTdrCheck(Node, &quality, Result);
    }
    if (status == HUX_SUCCESS)
        *Quality = quality;
    b::Write(Node, 28, special);
    b::Write(Node, 0, control);
    return status;
}

HUX_STATUS _BrevFETdrTest(BREV_ADAPTER_NODE* Node, CHAR* Text, UINT32* Stop) {
    namespace b = brevphytest;
    (void)Stop;
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_CABLE_QUALITY_RESULT record{};
    UINT32 quality = 0;
    const HUX_STATUS status = BrevGetCableQuality(Node, &record, &quality);
    if (status == HUX_SUCCESS && record.OverallStatus == BREV_CABLE_GOOD)
        return HUX_SUCCESS;
    if (Text != nullptr) {
        const char* what = record.OverallStatus == BREV_CABLE_SHORT  ? "Short\n"
                           : record.OverallStatus == BREV_CABLE_OPEN ? "Open\n"
                                                                     : "Internal TDR Test Error\n";
        (void)snprintf(Text, b::kTextBytes, "TDR Test located problem: %s", what);
    }
    return BREV_CABLE_DIAGNOSTIC_FAILED;
}
