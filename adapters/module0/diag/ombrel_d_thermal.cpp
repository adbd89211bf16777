// The gigabit family's thermal trip-point test: it programs three alarm
// thresholds, drives the alarm logic through the temperature override one
// degree at a time up through the rising trip points and down through the
// falling ones, and checks that the thermal status changes exactly there.
#include "diag/brevstatus.h"
#include "ombrel_d_features.h"
#include "ombrel_i.h"
#include "os/os_i.h"
#include "tarsk_mac.h"

namespace {

constexpr UINT32 kReading = 0x8100;
constexpr UINT32 kThreshold1 = 0x8104, kThreshold2 = 0x8108, kThreshold3 = 0x810C;
constexpr UINT32 kThermalStatus = 0x8110;
constexpr UINT32 kOverride = 0x811C;
constexpr UINT32 kOverrideOn = 0x80000000u;

constexpr HUX_STATUS kWrongAlarms = 0xC86B8021u;
constexpr HUX_STATUS kOverheated = 0xC86B8019u;

// One point of the walk: the temperature and the expected status bits 30,
// 1 and 0.
struct TripPoint {
    INT16 Temperature;
    UINT8 Bit30;
    UINT8 Bit1;
    UINT8 Bit0;
    UINT8 Spare;
};
static_assert(sizeof(TripPoint) == 6);

const TripPoint OverheatingAlarmTestTrippoints[7] = {
    {0, 0, 0, 0, 0},   // the start: the measured temperature
    {111, 1, 0, 0, 0}, // the first alarm rises
    {116, 1, 1, 0, 0}, // the second rises
    {121, 1, 1, 1, 0}, // the third rises
    {109, 1, 1, 0, 0}, // the third falls
    {104, 1, 0, 0, 0}, // the second falls
    {99, 0, 0, 0, 0},  // the first falls
};

// The working copy of a point, compared whole.
struct ThermalState {
    INT16 Temperature;
    UINT8 Bits[3];
    UINT8 Zero[3];
};
static_assert(sizeof(ThermalState) == 8);

bool Same(const ThermalState& a, const ThermalState& b) {
    return a.Temperature == b.Temperature && a.Bits[0] == b.Bits[0] && a.Bits[1] == b.Bits[1] && a.Bits[2] == b.Bits[2];
}

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

const char* Flag(UINT8 Bit) { return Bit ? " TRUE " : "FALSE "; }

} // namespace

HUX_STATUS _BrevOmbrelTestOverheatingAlarms(BREV_ADAPTER_NODE* Node) {
    HuxMaskedDebugPrint(0x100000, "Entering _BrevOmbrelTestOverheatingAlarms Test\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    struct tarsk_hw* hw = handle != nullptr ? _HuxOmbrelHw(handle) : nullptr;
    HUX_STATUS status = 0;
    bool held = false;
    if (hw == nullptr || tarsk_get_hw_semaphore_generic(hw) != 0)
        status = _BrevMakeCode(kWrongAlarms);
    else
        held = true;

    const UINT32 control = Read(handle, kOverride);
    if (control & kOverrideOn) {
        Write(handle, kOverride, control & ~kOverrideOn);
        HuxDelayMilliseconds(10);
    }
    const UINT32 raw = Read(handle, kReading) & 0x1FFu;
    const INT32 measured = (raw & 0x100u) ? -static_cast<INT32>(raw & 0xFFu) : static_cast<INT32>(raw);
    if (measured > 90)
        status = _BrevMakeCode(kOverheated);

    if (status != 0) {
        if (held)
            tarsk_put_hw_semaphore_generic(hw);
    } else {
        ThermalState points[7] = {};
        for (UINT32 i = 0; i < 7; ++i) {
            points[i].Temperature = OverheatingAlarmTestTrippoints[i].Temperature;
            points[i].Bits[0] = OverheatingAlarmTestTrippoints[i].Bit30;
            points[i].Bits[1] = OverheatingAlarmTestTrippoints[i].Bit1;
            points[i].Bits[2] = OverheatingAlarmTestTrippoints[i].Bit0;
        }
        points[0].Temperature = static_cast<INT16>(measured);
        ThermalState current = points[0];
        ThermalState previous = points[0];
        previous.Temperature = static_cast<INT16>(measured - 1);
        Write(handle, kThreshold1, 0x030A006Eu);
        Write(handle, kThreshold2, 0x100A0073u);
        Write(handle, kThreshold3, 0x800A0078u);
        Write(handle, kOverride, raw | kOverrideOn);
        tarsk_put_hw_semaphore_generic(hw);
        HuxDelayMilliseconds(500);

        UINT32 i = 0;
        for (;;) {
            if (tarsk_get_hw_semaphore_generic(hw) != 0) {
                status = _BrevMakeCode(kWrongAlarms);
                break;
            }
            Write(handle, kOverride, static_cast<UINT32>(static_cast<INT32>(current.Temperature)) | kOverrideOn);
            HuxDelayMilliseconds(50);
            const UINT32 bits = Read(handle, kThermalStatus);
            current.Bits[0] = (bits >> 30) & 1u;
            current.Bits[1] = (bits >> 1) & 1u;
            current.Bits[2] = bits & 1u;
            tarsk_put_hw_semaphore_generic(hw);
            HuxMaskedDebugPrint(0x100000, "Thermal state : %d\t%03d\t%s\t%s\t%s\n", static_cast<int>(i),
                                static_cast<int>(current.Temperature), Flag(current.Bits[0]), Flag(current.Bits[1]),
                                Flag(current.Bits[2]));
            if (!Same(current, previous)) {
                if (!Same(current, points[i])) {
                    status = _BrevMakeCode(kWrongAlarms);
                    break;
                }
                ++i;
                if (i > 6)
                    break; // every trip point changed where it should
            }
            INT32 next = 0;
            if (i <= 3) {
                next = current.Temperature + 1;
                if (next > points[i].Temperature) {
                    status = _BrevMakeCode(kWrongAlarms); // the alarm did not rise at its point
                    break;
                }
            } else {
                next = current.Temperature - 1;
                if (next < points[i].Temperature) {
                    status = _BrevMakeCode(kWrongAlarms); // nor fell at its point
                    break;
                }
            }
            current.Temperature = static_cast<INT16>(next);
            previous = current;
        }
    }

    // The override ends switched off whenever the semaphore can be taken.
    if (hw != nullptr && tarsk_get_hw_semaphore_generic(hw) == 0) {
        Write(handle, kOverride, Read(handle, kOverride) & ~kOverrideOn);
        tarsk_put_hw_semaphore_generic(hw);
    }
    return status;
}
