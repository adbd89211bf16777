// The gigabit family's sampled cable test for its own PHYs. The PHY is set
// up as a sampler (link forced down, its sampling engine on), then for one
// pair at a time it fires a pulse and sends the sampled line to the host in
// a frame: from the first byte 0x7F (the marker), bytes 5-14 are the
// baseline and bytes 19-269 the 251 samples, the outgoing pulse in the
// first five. The evaluation finds the largest and smallest samples and
// judges them against calibration tables; eight captures per pair are
// averaged, and the four pairs merged into the cable-quality record.
#include "ombrel_cable_sampled.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/brevdiag.h"
#include "linux/library/hux_host.h"
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "os/os_i.h"
#include "phytest/cable.h"

// clang-format off
const double BREV_FOSTRUM_TDR_LENGTH_TABLE[BREV_FOSTRUM_TDR_SAMPLES] = {
    0.0, 0.0, 0.1, 0.9, 1.7, 2.5, 3.3, 4.1, 4.9, 5.7,
    6.6, 7.4, 8.2, 9.0, 9.8, 10.6, 11.4, 12.3, 13.1, 13.9,
    14.7, 15.5, 16.3, 17.1, 18.0, 18.8, 19.6, 20.4, 21.2, 22.0,
    22.9, 23.7, 24.5, 25.3, 26.1, 26.9, 27.7, 28.6, 29.4, 30.2,
    31.0, 31.8, 32.6, 33.4, 34.3, 35.1, 35.9, 36.7, 37.5, 38.3,
    39.2, 40.0, 40.8, 41.6, 42.4, 43.2, 44.0, 44.8, 45.7, 46.5,
    47.3, 48.1, 48.9, 49.7, 50.5, 51.4, 52.2, 53.0, 53.8, 54.6,
    55.4, 56.2, 57.1, 57.9, 58.7, 59.5, 60.3, 61.1, 61.9, 62.8,
    63.6, 64.4, 65.2, 66.0, 66.8, 67.6, 68.5, 69.3, 70.1, 70.9,
    71.7, 72.5, 73.3, 74.2, 75.0, 75.8, 76.6, 77.4, 78.2, 79.0,
    79.9, 80.7, 81.5, 82.3, 83.1, 83.9, 84.7, 85.5, 86.4, 87.2,
    88.0, 88.8, 89.6, 90.4, 91.2, 92.1, 92.9, 93.7, 94.5, 95.3,
    96.1, 96.9, 97.8, 98.6, 99.4, 100.2, 101.0, 101.8, 102.6, 103.5,
    104.3, 105.1, 105.9, 106.7, 107.5, 108.3, 109.2, 110.0, 110.8, 111.6,
    112.4, 113.2, 114.0, 114.9, 115.7, 116.5, 117.3, 118.1, 118.9, 119.7,
    120.6, 121.4, 122.2, 123.0, 123.8, 124.6, 125.4, 126.2, 127.1, 127.9,
    128.7, 129.5, 130.3, 131.1, 131.9, 132.8, 133.6, 134.4, 135.2, 136.0,
    136.8, 137.6, 138.5, 139.3, 140.1, 140.9, 141.7, 142.5, 143.3, 144.2,
    145.0, 145.8, 146.6, 147.4, 148.2, 149.0, 149.9, 150.7, 151.5, 152.3,
    153.1, 153.9, 154.7, 155.6, 156.4, 157.2, 158.0, 158.8, 159.6, 160.4,
    161.3, 162.1, 162.9, 163.7, 164.5, 165.3, 166.1, 167.0, 167.8, 168.6,
    169.4, 170.2, 171.0, 171.9, 172.7, 173.5, 174.3, 175.1, 175.9, 176.8,
    177.6, 178.4, 179.2, 180.0, 180.8, 181.7, 182.5, 183.3, 184.1, 184.9,
    185.7, 186.5, 187.4, 188.2, 189.0, 189.8, 190.6, 191.4, 192.3, 193.1,
    193.9, 194.7, 195.5, 196.3, 197.2, 198.0, 198.8, 199.6, 200.4, 201.2,
    202.1,
};
// The three tables share one index, the sample number: the distance in metres, the short level and
// the open level there. The evaluation takes thresholds[4] percent of the short level and
// thresholds[5] percent of the open level. Sample 100 has 79.9 m, -103 and 92, so with the default
// 75 percent a dip of -77 or a peak of 69 counts as a fault.
const double BREV_FOSTRUM_TDR_SHORT_TABLE[BREV_FOSTRUM_TDR_SAMPLES] = {
    -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0,
    -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0,
    -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0,
    -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0,
    -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0, -147.0,
    -147.0, -146.0, -146.0, -145.0, -145.0, -144.0, -144.0, -143.0, -143.0, -142.0,
    -141.0, -141.0, -140.0, -140.0, -139.0, -139.0, -138.0, -137.0, -137.0, -136.0,
    -136.0, -135.0, -135.0, -134.0, -134.0, -133.0, -132.0, -131.0, -129.0, -128.0,
    -127.0, -126.0, -125.0, -123.0, -122.0, -121.0, -120.0, -119.0, -117.0, -116.0,
    -115.0, -114.0, -113.0, -111.0, -110.0, -109.0, -108.0, -107.0, -105.0, -104.0,
    -103.0, -102.0, -101.0, -100.0, -99.0, -98.0, -97.0, -95.0, -94.0, -93.0,
    -92.0, -91.0, -90.0, -89.0, -88.0, -87.0, -86.0, -85.0, -84.0, -82.0,
    -81.0, -80.0, -79.0, -78.0, -77.0, -76.0, -75.0, -74.0, -74.0, -73.0,
    -72.0, -71.0, -70.0, -70.0, -69.0, -68.0, -67.0, -66.0, -66.0, -65.0,
    -64.0, -63.0, -62.0, -62.0, -61.0, -60.0, -59.0, -58.0, -58.0, -57.0,
    -56.0, -55.0, -55.0, -54.0, -54.0, -53.0, -53.0, -52.0, -52.0, -51.0,
    -50.0, -50.0, -49.0, -49.0, -48.0, -48.0, -47.0, -46.0, -46.0, -45.0,
    -45.0, -44.0, -44.0, -43.0, -43.0, -42.0, -42.0, -41.0, -41.0, -40.0,
    -40.0, -40.0, -39.0, -39.0, -38.0, -38.0, -38.0, -37.0, -37.0, -36.0,
    -36.0, -36.0, -35.0, -35.0, -34.0, -34.0, -34.0, -33.0, -33.0, -32.0,
    -32.0, -32.0, -32.0, -31.0, -31.0, -31.0, -31.0, -30.0, -30.0, -30.0,
    -30.0, -29.0, -29.0, -29.0, -29.0, -28.0, -28.0, -28.0, -28.0, -27.0,
    -27.0, -27.0, -27.0, -26.0, -26.0, -26.0, -25.0, -25.0, -24.0, -24.0,
    -23.0, -22.0, -22.0, -21.0, -20.0, -20.0, -19.0, -18.0, -18.0, -17.0,
    -17.0, -16.0, -15.0, -15.0, -14.0, -14.0, -13.0, -12.0, -12.0, -11.0,
    -11.0,
};
const double BREV_FOSTRUM_TDR_OPEN_TABLE[BREV_FOSTRUM_TDR_SAMPLES] = {
    94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0,
    94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0,
    94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0, 94.0,
    94.0, 94.0, 94.0, 94.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0,
    93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0,
    93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0,
    93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 93.0, 92.0, 92.0, 92.0,
    92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0,
    92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0,
    92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0, 92.0,
    92.0, 91.0, 91.0, 90.0, 90.0, 89.0, 88.0, 88.0, 87.0, 87.0,
    86.0, 85.0, 85.0, 84.0, 84.0, 83.0, 82.0, 82.0, 81.0, 81.0,
    80.0, 79.0, 79.0, 78.0, 78.0, 77.0, 76.0, 75.0, 75.0, 74.0,
    73.0, 72.0, 71.0, 71.0, 70.0, 69.0, 68.0, 67.0, 67.0, 66.0,
    65.0, 64.0, 63.0, 63.0, 62.0, 61.0, 60.0, 59.0, 59.0, 58.0,
    57.0, 56.0, 56.0, 55.0, 55.0, 54.0, 54.0, 53.0, 53.0, 52.0,
    51.0, 51.0, 50.0, 50.0, 49.0, 49.0, 48.0, 47.0, 47.0, 46.0,
    46.0, 45.0, 45.0, 44.0, 44.0, 43.0, 43.0, 42.0, 42.0, 42.0,
    41.0, 41.0, 40.0, 40.0, 40.0, 39.0, 39.0, 39.0, 38.0, 38.0,
    38.0, 37.0, 37.0, 37.0, 36.0, 36.0, 35.0, 35.0, 35.0, 34.0,
    34.0, 34.0, 34.0, 33.0, 33.0, 33.0, 33.0, 32.0, 32.0, 32.0,
    32.0, 31.0, 31.0, 31.0, 31.0, 30.0, 30.0, 30.0, 30.0, 29.0,
    29.0, 29.0, 29.0, 28.0, 28.0, 28.0, 28.0, 27.0, 27.0, 27.0,
    26.0, 26.0, 26.0, 25.0, 25.0, 25.0, 24.0, 24.0, 24.0, 23.0,
    23.0, 23.0, 22.0, 22.0, 22.0, 21.0, 21.0, 21.0, 20.0, 20.0,
    19.0,
};
// clang-format on

INT32 Global_WembricTdrThresholds[6] = {200, 400, 60, 100, 75, 75};
// While this is 0, each evaluation puts the default thresholds back, so values written straight
// into the array do not last. The setter raises it, and the evaluation then uses the array as it
// stands.
UINT8 Global_UseWembricThresholdSetupScreen = 0;
// The six arrays run in step: entry 8 * pair + capture describes one capture, so capture 3 of pair
// 2 is entry 19 in each. A later run of the same pair overwrites its eight entries.
INT32 Global_ChannelStatus[32];
INT32 Global_ChannelDistance[32];
INT32 Global_ChannelSampleIndex[32];
INT32 Global_ChannelMaxSampleValue[32];
INT32 Global_ChannelMinSampleValue[32];
INT32 Global_ChannelThresholdToPass[32];
UINT8 Global_GcdLog = 0;

// Every register the set-up, the pulse and the capture loop touch, in
// ascending order, with the status and identifier registers and the
// gigabit status beside the gigabit control register.
const UINT32 Global_BrevFostrumDumpRegisters[28] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0009, 0x000A, 0x0011, 0x00B5, 0x00B9, 0x00F5, 0x00F6, 0x1F32, 0x1F33, 0x1F34,
    0x1F70, 0x1F72, 0x1F75, 0x1F76, 0x1F91, 0x1F92, 0x1F93, 0x1F97, 0x1FB6, 0x2F5B, 0x2F90, 0x4010, 0x4011, 0x4012,
};

namespace ombrel_cable_sampled {

constexpr UINT32 kLogMask = 0x100000;
// These have to stay equal to the initial values of the global array, or the first evaluation
// would change the thresholds a caller had read before it.
constexpr INT32 kDefaultThresholds[6] = {200, 400, 60, 100, 75, 75};
constexpr UINT32 kPairBytes = 4 * BREV_FOSTRUM_TDR_RECORD_BYTES;                                 // 4,320
constexpr UINT32 kCaptureBlockBytes = BREV_FOSTRUM_TDR_CAPTURES * BREV_FOSTRUM_TDR_RECORD_BYTES; // 8,640
constexpr UINT32 kLastSample = BREV_FOSTRUM_TDR_SAMPLES - 1;
// The samples start 19 bytes from the marker and there are 251 of them, so the last is at 269 and
// a frame needs 270 bytes counted from the marker.
constexpr UINT32 kFrameFromMarker = 270;
constexpr UINT32 kBaselineAt = 5;
constexpr UINT32 kSamplesAt = 19;
constexpr UINT32 kAttempts = 50;
constexpr UINT32 kScratchBytes = 2048;
constexpr UINT32 kMacReceiveControl = 0x0100;
constexpr UINT32 kNoFaultDistance = 300;
constexpr const char* kCaptureLog = "GcdRxPac.hex";
constexpr const char* kRegisterDump = "RegDump.txt";

// A count of n makes the next n calls of Allocate fail, after which it works again. A count of 1
// before a single pair's run loses the capture block but not the buffer, which exercises the
// one-sided clean-up there.
UINT32 g_fail_allocations = 0;

void* Allocate(size_t bytes) {
    if (g_fail_allocations > 0) {
        --g_fail_allocations;
        return nullptr;
    }
    return HUX_ALLOC(bytes);
}

HUX_ADAPTER_HANDLE Handle(BREV_ADAPTER_NODE* node) { return node->AdapterHandle; }
UINT16 Read(BREV_ADAPTER_NODE* node, UINT32 reg) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Handle(node), reg, &value);
    return value;
}
void Write(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 value) { (void)HuxWritePhyRegister16(Handle(node), reg, value); }
void Or(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 bits) {
    Write(node, reg, static_cast<UINT16>(Read(node, reg) | bits));
}
void And(BREV_ADAPTER_NODE* node, UINT32 reg, UINT16 bits) {
    Write(node, reg, static_cast<UINT16>(Read(node, reg) & bits));
}

// The samples of one capture, signed, and its baseline.
struct Samples {
    INT32 p[BREV_FOSTRUM_TDR_SAMPLES];
    INT32 baseline;
};

INT32 Signed(UINT8 byte) { return static_cast<INT32>(static_cast<INT8>(byte)); }
const double* Length() { return BREV_FOSTRUM_TDR_LENGTH_TABLE; }

// Where a peak (or a dip) lies between its neighbours: a top two samples
// wide halfway between them, three wide on the middle one, else weighted by
// the neighbours when one of them leans the same way and the two are near
// alike. `moved` tells a three-wide top's middle.
double Place(const Samples& s, UINT32 at, bool dip, UINT32* moved) {
    *moved = at;
    // The last sample has no neighbour after it and sample 0 none before it, so going on would
    // read outside the samples. Sample 0 can only come up as a dip, since the evaluation starts
    // its search for the peak at sample 5.
    if (at == kLastSample || (dip && at == 0))
        return Length()[at];
    const INT32 o = s.p[at];
    const INT32 t = s.p[at + 1];
    const INT32 u = s.p[at - 1];
    // A top that starts on the last sample but one has only two samples.
    if (o == t && at + 2 <= kLastSample && o == s.p[at + 2]) {
        *moved = at + 1;
        return Length()[at + 1];
    }
    // The evaluation keeps the first of equal samples, so a flat top can only go on to the right;
    // this is why the samples after at are the ones compared. Two equal samples at 100 and 101
    // give (79.9 + 80.7) / 2 = 80.3 m.
    if (o == t)
        return (Length()[at] + Length()[at + 1]) / 2;
    const bool leans = dip ? (t < 0 || u < 0) : (t > 0 || u > 0);
    // The neighbours pull the place only if they are within 2 of each other. A dip of -80 at
    // sample 100 with -20 before it and -19 after it gives (80 * 79.9 + 20 * 79.0 + 19 * 80.7) /
    // 119, about 79.88 m; the signs cancel because all three are negative.
    if (leans && std::abs(u - t) < 3) {
        // Neighbours that cancel the sample itself give no weight to share.
        const INT32 weight = o + u + t;
        if (weight == 0)
            return Length()[at];
        return (o * Length()[at] + u * Length()[at - 1] + t * Length()[at + 1]) / weight;
    }
    return Length()[at];
}

// Toward zero; a level a caller's percentage puts beyond 32 bits stops at
// the end of the range.
INT32 Truncate(double value) {
    // Casting a double outside the range of INT32 is undefined, and a caller may set any
    // percentage: 2147483647 percent of -147 is about -3.16 billion and is held at INT32_MIN.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<INT32>(value);
}

void RestoreDefaults() { std::memcpy(Global_WembricTdrThresholds, kDefaultThresholds, sizeof kDefaultThresholds); }

// Appends bytes to a file in the current directory; false when it cannot
// be opened or written.
bool AppendToFile(const char* path, const void* bytes, size_t count) {
    const int fd = hux::host().open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const auto* at = static_cast<const UINT8*>(bytes);
    bool written = true;
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped until
    // count is used up. A return of 0 or less ends it with false, and what was written before
    // stays in the file.
    while (count > 0) {
        const ssize_t n = hux::host().write(fd, at, count);
        if (n <= 0) {
            written = false;
            break;
        }
        at += n;
        count -= static_cast<size_t>(n);
    }
    (void)hux::host().close(fd);
    return written;
}

// The capture as it came, then 15 '*'.
bool LogCapture(const UINT8* buffer, UINT32 length) {
    static const char kStars[] = "***************";
    if (!AppendToFile(kCaptureLog, buffer, length))
        return false;
    return AppendToFile(kCaptureLog, kStars, sizeof kStars - 1);
}

BOOLEAN IsFault(INT32 status) { return status == BREV_FOSTRUM_OPEN || status == BREV_FOSTRUM_SHORT ? TRUE : FALSE; }

// One fold of the merge: the running result (status, distance) and the
// next pair's.
void Fold(INT32& status, INT32& distance, INT32 s, INT32 d) {
    // The merge ranks a fault over a mismatch, over undetermined, over no problem. A worse status
    // replaces the running one, and an equal one below a fault only lowers the distance. Among
    // faults the nearer wins and a tie keeps the earlier: open at 50, short at 30 and no problem
    // at 0 end as short at 30.
    const auto take = [&] {
        status = s;
        distance = d;
    };
    const auto smaller = [&] {
        if (d < distance)
            distance = d;
    };
    // A running distance of exactly 300 is taken as no result yet, and the next pair replaces it
    // whatever the two statuses are.
    if (distance == static_cast<INT32>(kNoFaultDistance)) {
        take();
        return;
    }
    switch (s) {
    case BREV_FOSTRUM_OPEN:
    case BREV_FOSTRUM_SHORT:
        if (!(IsFault(status) && distance <= d))
            take();
        break;
    case BREV_FOSTRUM_MISMATCH:
        if (IsFault(status))
            break;
        if (status == BREV_FOSTRUM_MISMATCH)
            smaller();
        else
            take();
        break;
    case BREV_FOSTRUM_UNDETERMINED:
        if (status == BREV_FOSTRUM_MISMATCH || IsFault(status))
            break;
        if (status == BREV_FOSTRUM_UNDETERMINED)
            smaller();
        else
            take();
        break;
    case BREV_FOSTRUM_NO_PROBLEM:
        if (status == BREV_FOSTRUM_UNDETERMINED || status == BREV_FOSTRUM_MISMATCH || IsFault(status))
            break;
        if (status == BREV_FOSTRUM_NO_PROBLEM)
            smaller();
        else
            take();
        break;
    default:
        break;
    }
}

// The record's code for a pair status: undetermined is a test error,
// no problem good, then mismatch, open and short.
UINT32 RecordStatus(INT32 status) {
    // Pair statuses and record codes are separate numberings, so a pair status has to pass through
    // here before it goes into the record. A value outside the five known ones is reported as a
    // test error.
    switch (status) {
    case BREV_FOSTRUM_UNDETERMINED:
        return 3;
    case BREV_FOSTRUM_NO_PROBLEM:
        return BREV_CABLE_GOOD;
    case BREV_FOSTRUM_MISMATCH:
        return 4;
    case BREV_FOSTRUM_OPEN:
        return BREV_CABLE_OPEN;
    case BREV_FOSTRUM_SHORT:
        return BREV_CABLE_SHORT;
    default:
        return 3;
    }
}

} // namespace ombrel_cable_sampled

namespace ocs = ombrel_cable_sampled;

void _BrevOmbrelFostrumFailAllocations(UINT32 Count) { ocs::g_fail_allocations = Count; }

// ---- evaluation ------------------------------------------------------------------------------

HUX_STATUS _BrevOmbrelFostrumTdrPostProcessing(BREV_FOSTRUM_TDR_CAPTURE* Capture, UINT32 Length, const UINT8* Buffer) {
    // The steps run in a fixed order: frame and baseline checks, then the dip, the outgoing pulse
    // and the peak. The first that finds a fault decides, so a short hides an open. Each failing
    // return comes before the first write to Capture, which lets the caller use the same slot
    // again for its next attempt.
    if (Capture == nullptr || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!Global_UseWembricThresholdSetupScreen)
        ocs::RestoreDefaults();
    const auto* found = static_cast<const UINT8*>(std::memchr(Buffer, 0x7F, Length));
    if (found == nullptr)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    const auto marker = static_cast<UINT32>(found - Buffer);
    // The marker lies inside the buffer, so the subtraction cannot wrap. A frame cut off before
    // its last sample is refused here, ahead of the reads that would run past Length.
    if (Length - marker < ocs::kFrameFromMarker)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    INT32 sum = 0;
    for (UINT32 i = 0; i < 10; ++i)
        sum += ocs::Signed(found[ocs::kBaselineAt + i]);
    // The mean of the ten bytes is rounded toward zero and taken off the samples before they are
    // held against a level. A baseline beyond 100 either way is refused; it would leave a signed
    // byte at most 27 steps on that side.
    const INT32 g = sum / 10;
    if (g > 100 || g < -100)
        return BREV_CABLE_DIAGNOSTIC_FAILED;

    ocs::Samples s{};
    s.baseline = g;
    for (UINT32 j = 0; j < BREV_FOSTRUM_TDR_SAMPLES; ++j)
        s.p[j] = ocs::Signed(found[ocs::kSamplesAt + j]);
    // The outgoing pulse in samples 0 to 4 could win as the peak, so that search starts at 5. The
    // strict comparisons keep the first of equal samples, which Place relies on for flat tops.
    UINT32 l = 5;
    UINT32 h = 0;
    for (UINT32 j = 5; j <= ocs::kLastSample; ++j) {
        if (s.p[j] > s.p[l])
            l = j;
        if (s.p[j] < s.p[h])
            h = j;
    }
    UINT32 peak_at = l;
    UINT32 dip_at = h;
    const double peak_distance = ocs::Place(s, l, false, &peak_at);
    const double dip_distance = ocs::Place(s, h, true, &dip_at);
    Capture->PeakValue = s.p[l] - g;
    Capture->DipValue = s.p[h] - g;

    const INT32* thresholds = Global_WembricTdrThresholds;
    const INT32 short_level = ocs::Truncate(thresholds[4] / 100.0 * BREV_FOSTRUM_TDR_SHORT_TABLE[h]);
    // The second test looks at the raw sample. At -126 or below the byte is at the end of its
    // range, and with a baseline of -100 the difference would be only -26, which can miss the
    // level. The peak test further down does the same above 125.
    if (s.p[h] - g <= short_level || s.p[h] <= -126) {
        HuxMaskedDebugPrint(ocs::kLogMask, "Short at %.1f meters\n", dip_distance);
        Capture->Threshold = short_level;
        Capture->SampleIndex = static_cast<INT32>(dip_at);
        Capture->SampleValue = s.p[h] - g;
        Capture->Status = BREV_FOSTRUM_SHORT;
        Capture->Distance = ocs::Truncate(dip_distance);
        return HUX_SUCCESS;
    }

    // This sum judges the five samples the peak search leaves out. With 60, 70, 60, 40 and 20 and
    // a baseline of 2 it is 250 - 10 = 240, over the default 200: the position is the largest
    // sample, number 1, which is 0 m. The sign alone tells open from short, so this one is open.
    const INT32 near = s.p[0] + s.p[1] + s.p[2] + s.p[3] + s.p[4] - 5 * g;
    HuxMaskedDebugPrint(ocs::kLogMask, "PulseNear0 substract DC Value %d", std::abs(near));
    if (std::abs(near) > thresholds[0]) {
        UINT32 position = 0;
        for (UINT32 j = 1; j < 5; ++j)
            if (s.p[j] > s.p[position])
                position = j;
        HuxMaskedDebugPrint(ocs::kLogMask, "OpenS at %.1f meters\n", BREV_FOSTRUM_TDR_LENGTH_TABLE[position]);
        Capture->SampleValue = near;
        Capture->SampleIndex = static_cast<INT32>(position);
        Capture->Threshold = thresholds[0];
        Capture->Distance = ocs::Truncate(BREV_FOSTRUM_TDR_LENGTH_TABLE[position]);
        Capture->Status = near > 0 ? BREV_FOSTRUM_OPEN : BREV_FOSTRUM_SHORT;
        return HUX_SUCCESS;
    }

    const INT32 open_level = ocs::Truncate(thresholds[5] / 100.0 * BREV_FOSTRUM_TDR_OPEN_TABLE[l]);
    // These two are set for a channel without a problem as well, and show how near its peak came
    // to the level. SampleIndex is written only for a fault and otherwise keeps the zero the
    // caller cleared it to.
    Capture->Threshold = open_level;
    Capture->SampleValue = s.p[l] - g;
    if (s.p[l] - g < open_level && s.p[l] <= 125) {
        HuxMaskedDebugPrint(ocs::kLogMask, "No problem found in channel\n");
        Capture->Distance = 0;
        Capture->Status = BREV_FOSTRUM_NO_PROBLEM;
    } else {
        HuxMaskedDebugPrint(ocs::kLogMask, "Open at %.1f meters\n", peak_distance);
        Capture->SampleIndex = static_cast<INT32>(peak_at);
        Capture->Distance = ocs::Truncate(peak_distance);
        Capture->Status = BREV_FOSTRUM_OPEN;
    }
    return HUX_SUCCESS;
}

void _BrevOmbrelFostrumTdrGetAverageResults(const BREV_FOSTRUM_TDR_CAPTURE* Captures, BREV_FOSTRUM_TDR_PAIR* Result) {
    if (Captures == nullptr || Result == nullptr)
        return;
    UINT32 total = 0;
    for (UINT32 i = 0; i < BREV_FOSTRUM_TDR_CAPTURES; ++i)
        total += static_cast<UINT32>(Captures[i].Distance);
    // The mean only serves to drop outliers. Distances 40, 40, 40, 40, 41, 41, 41 and 120 add up
    // to 403 and give 50; 120 is 70 away, beyond the 14 allowed, and has no vote. The other seven
    // average 283 / 7 = 40, the distance reported if they share one status.
    const UINT32 mean = total / BREV_FOSTRUM_TDR_CAPTURES;
    UINT32 count[5] = {};
    UINT32 sum[5] = {};
    for (UINT32 i = 0; i < BREV_FOSTRUM_TDR_CAPTURES; ++i) {
        const BREV_FOSTRUM_TDR_CAPTURE& c = Captures[i];
        // The difference is taken in unsigned arithmetic and the cast brings the sign back: 50 -
        // 120 wraps and becomes -70.
        const auto apart = static_cast<INT32>(mean - static_cast<UINT32>(c.Distance));
        if (apart < -14 || apart > 14)
            continue;
        if (c.Status < BREV_FOSTRUM_NO_PROBLEM || c.Status > BREV_FOSTRUM_SHORT) {
            HuxMaskedDebugPrint(ocs::kLogMask,
                                "_BrevOmbrelFostrumTdrGetAverageResults: Error ChannelStatus of iteration %d is "
                                "undefined\n",
                                static_cast<int>(i));
            continue;
        }
        ++count[c.Status];
        sum[c.Status] += static_cast<UINT32>(c.Distance);
    }
    // The division needs a count above zero, which holds because set is called only for a status
    // with at least four votes. The status constants index both arrays, so they have to match the
    // numbers 1 to 4 used for the counts below.
    const auto set = [&](INT32 status) {
        Result->Status = status;
        Result->Distance = static_cast<INT32>(sum[status] / count[status]);
    };
    // Four votes decide for short, no problem or open only if the other two of these have at most
    // one vote each. Four shorts and two opens are therefore undetermined, and the distance then
    // stays as the caller preset it.
    const UINT32 c1 = count[1], c2 = count[2], c3 = count[3], c4 = count[4];
    if (c4 >= 4 && c1 <= 1 && c3 <= 1)
        set(BREV_FOSTRUM_SHORT);
    else if (c1 >= 4 && c4 <= 1 && c3 <= 1)
        set(BREV_FOSTRUM_NO_PROBLEM);
    else if (c3 >= 4 && c4 <= 1 && c1 <= 1)
        set(BREV_FOSTRUM_OPEN);
    else if (c2 >= 4)
        set(BREV_FOSTRUM_MISMATCH);
    else
        Result->Status = BREV_FOSTRUM_UNDETERMINED;
}

HUX_STATUS _BrevIJostrelxWhatIsTheImpedenceMismatchQuality(UINT32 MismatchCount, UINT32* Quality) {
    if (Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    // The range check keeps the quality between 3 and 6. A count outside it is a failure and
    // leaves Quality unwritten.
    if (MismatchCount < 1 || MismatchCount > 4)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    *Quality = 7 - MismatchCount;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelFostrumGradePairs(const BREV_FOSTRUM_TDR_PAIR* Pairs, HUX_STATUS RunStatus,
                                        BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality) {
    if (Pairs == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    // Status and distance are merged from the pairs, while the two counts are taken from the pairs
    // one by one. faulty takes in mismatched and undetermined pairs too. Two mismatched pairs
    // beside two good ones give overall status 4, a count of 2 and quality 5.
    INT32 status = Pairs[0].Status;
    INT32 distance = Pairs[0].Distance;
    for (UINT32 k = 1; k < 4; ++k)
        ocs::Fold(status, distance, Pairs[k].Status, Pairs[k].Distance);
    UINT32 faulty = 0;
    UINT32 mismatched = 0;
    for (UINT32 k = 0; k < 4; ++k) {
        const INT32 s = Pairs[k].Status;
        Result->Pair[k].Status = ocs::RecordStatus(s);
        Result->Pair[k].Distance = static_cast<UINT32>(Pairs[k].Distance);
        if (s != BREV_FOSTRUM_NO_PROBLEM)
            ++faulty;
        if (s == BREV_FOSTRUM_MISMATCH)
            ++mismatched;
    }
    // The run's status is passed through unless the grading itself fails: an undetermined merge
    // turns it into a failed diagnostic. The pair entries, the count and the distance are filled
    // in either way.
    HUX_STATUS answer = RunStatus;
    switch (status) {
    case BREV_FOSTRUM_NO_PROBLEM:
        Result->OverallStatus = BREV_CABLE_GOOD;
        *Quality = BREV_CABLE_QUALITY_GOOD;
        break;
    case BREV_FOSTRUM_MISMATCH: {
        Result->OverallStatus = 4;
        const HUX_STATUS graded = _BrevIJostrelxWhatIsTheImpedenceMismatchQuality(mismatched, Quality);
        if (graded != HUX_SUCCESS)
            answer = graded;
        break;
    }
    case BREV_FOSTRUM_OPEN:
        Result->OverallStatus = BREV_CABLE_OPEN;
        *Quality = BREV_CABLE_QUALITY_FAULT;
        break;
    case BREV_FOSTRUM_SHORT:
        Result->OverallStatus = BREV_CABLE_SHORT;
        *Quality = BREV_CABLE_QUALITY_FAULT;
        break;
    default:
        Result->OverallStatus = 3;
        *Quality = BREV_CABLE_QUALITY_FAULT;
        answer = BREV_CABLE_DIAGNOSTIC_FAILED;
        break;
    }
    Result->FaultyPairCount = faulty;
    Result->OverallDistance = static_cast<UINT32>(distance);
    return answer;
}

// ---- the PHY and the capture ---------------------------------------------------------------

HUX_STATUS _BrevOmbrelPollForLink(BREV_ADAPTER_NODE* Node, BOOLEAN Up) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The wait is short: 1,000 reads for link up or 960 for link down, 1 microsecond apart. Up is
    // compared with FALSE first, so any non-zero value asks for link up.
    const UINT32 reads = Up ? 1000 : 960;
    for (UINT32 n = 0; n < reads; ++n) {
        const bool link = (ocs::Read(Node, 17) & 0x0400) != 0;
        if (link == (Up != FALSE))
            return HUX_SUCCESS;
        HuxDelayMicroseconds(1);
    }
    return BREV_CABLE_DIAGNOSTIC_FAILED;
}

HUX_STATUS _BrevOmbrelFostrumTdrConfigPhy(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_ADAPTER_HANDLE handle = ocs::Handle(Node);
    UINT32 control = 0;
    (void)HuxReadMacRegister32(handle, ocs::kMacReceiveControl, &control);
    (void)HuxWriteMacRegister32(handle, ocs::kMacReceiveControl, control | 0x801Cu);
    (void)tarsk_phy_hw_reset(_HuxOmbrelHw(handle));
    HuxDelayMilliseconds(100);

    // Register 0 is the standard PHY control register. 0x4140 is loopback at 1000 Mb/s full duplex
    // without auto-negotiation, held while the next five writes go in; 0x0140 then drops the
    // loopback and keeps the rest.
    ocs::Write(Node, 0, 0x4140);
    for (UINT32 reg : {0x1F91u, 0x1F92u, 0x1F93u})
        ocs::Write(Node, reg, 1);
    ocs::Write(Node, 0x1F33, 1);
    ocs::Write(Node, 0x1F33, 2);
    ocs::Write(Node, 0, 0x0140);
    ocs::Or(Node, 0x4011, 2);
    ocs::And(Node, 0x1F76, 0x3FFF);

    // The sampler is ready once bits 14:12 read set.
    UINT16 ready = ocs::Read(Node, 0x1FB6);
    // The first read and nine more, 20 ms apart, are all the sampler gets, about 180 ms. The count
    // is tested before the delay, so the tenth round returns without another read.
    for (UINT32 rereads = 0; (ready & 0x7000) != 0x7000;) {
        if (++rereads == 10)
            return BREV_FOSTRUM_LINK_STILL_UP;
        HuxDelayMilliseconds(20);
        ready = ocs::Read(Node, 0x1FB6);
    }

    // In the standard gigabit control register bit 12 selects a manual master or slave role and
    // bit 11 makes it master, so the role is not left to negotiation.
    ocs::Or(Node, 9, 0x1800);
    ocs::Or(Node, 181, 7);
    ocs::Write(Node, 185, 10);
    ocs::Write(Node, 0x1F75, 0x795F);
    ocs::Write(Node, 0x1F72, 0xFFF0);
    ocs::Or(Node, 0x2F90, 6);
    ocs::Or(Node, 0x1F70, 1);
    ocs::Write(Node, 0x2F5B, ocs::Read(Node, 0x2F5B));

    // The writes below are made only once the link reads down. The code returned otherwise is the
    // same as for a sampler that did not become ready, so it does not tell which of the two waits
    // ran out.
    if (_BrevOmbrelPollForLink(Node, FALSE) != HUX_SUCCESS)
        return BREV_FOSTRUM_LINK_STILL_UP;

    ocs::Write(Node, 0x1F34, 4);
    // Bits 11:8 are replaced by 7 and bit 7 is set, with the rest kept: 0x0C05 becomes 0x0785. Bit
    // 7 is the one the capture routine raises and drops around each pulse.
    ocs::Write(Node, 0x4010, static_cast<UINT16>((ocs::Read(Node, 0x4010) & 0xF0FF) | 0x0780));
    ocs::Write(Node, 0x1F32, 0x3FFF);
    ocs::Write(Node, 246, 1);
    ocs::Write(Node, 245, 1);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelReceiveCableData(BREV_ADAPTER_NODE* Node, UINT32* Length, UINT8* Buffer, UINT32* HeaderBytes,
                                       BOOLEAN Wait) {
    (void)Wait;
    if (Node == nullptr || Length == nullptr || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // Length comes in as the capacity and goes out as the bytes received, so a caller has to set
    // it again before each call. The answer is success even when nothing came; only Length tells.
    const UINT32 capacity = *Length;
    UINT8 scratch[ocs::kScratchBytes];
    UINT32 appended = 0;
    UINT32 ask = ocs::kScratchBytes;
    bool header = HeaderBytes != nullptr;
    for (;;) {
        UINT32 got = ask;
        UINT32 flags = 0;
        if (HuxReceiveData(ocs::Handle(Node), scratch, &got, &flags) != HUX_SUCCESS)
            break;
        // A receive that brings nothing ends the capture: asking for its
        // length next would drop every later frame.
        if (got == 0 || got > ocs::kScratchBytes)
            break;
        if (header) {
            *HeaderBytes = got;
            header = false;
            continue;
        }
        // appended stays within capacity, so the subtraction cannot wrap. A frame that does not
        // fit ends the capture and no part of it is copied; the frames before it stay.
        if (got > capacity - appended)
            break;
        std::memcpy(Buffer + appended, scratch, got);
        appended += got;
        ask = got;
    }
    *Length = appended;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelFostrumTdrPulseAndExtractData(BREV_ADAPTER_NODE* Node, UINT32 Pair, UINT32* Length,
                                                    UINT8* Buffer) {
    if (Node == nullptr || Length == nullptr || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    ocs::Write(Node, 246, 1);
    ocs::Write(Node, 245, 1);
    (void)HuxSetReceiveUnit(ocs::Handle(Node), TRUE);
    // The register is cleared first because the pair bits are ORed in: after pair 3, which is
    // 0xAC00, pair 0 would otherwise still read 0xAC00. Pair 2 gives 0xA800.
    ocs::Write(Node, 0x4012, 0);
    if (Pair <= 3) {
        ocs::Or(Node, 0x4012, static_cast<UINT16>(0xA000 | (Pair << 10)));
        ocs::Or(Node, 0x4010, 0x0080);
        // Register 185 gets 10 plus 32 per pair, so pair 2 is 74, and bit 0 is raised by a write
        // of its own, which makes 75. Bit 7 of register 0x4010 is up from before these writes
        // until after them.
        ocs::Write(Node, 185, static_cast<UINT16>(10 + 32 * Pair));
        ocs::Or(Node, 185, 1);
        ocs::And(Node, 0x4010, static_cast<UINT16>(~0x0080u));
    } else {
        HuxMaskedDebugPrint(ocs::kLogMask, "_BrevOmbrelFostrumTdrPulseAndExtract: We shouldn't be here\n");
    }
    (void)_BrevOmbrelReceiveCableData(Node, Length, Buffer, nullptr, FALSE);
    (void)HuxSetReceiveUnit(ocs::Handle(Node), FALSE);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOmbrelFostrumTdr(BREV_ADAPTER_NODE* Node, BREV_FOSTRUM_TDR_PAIR* Pairs, UINT32 Pair) {
    if (Node == nullptr || Pairs == nullptr || Pair > 3)
        return HUX_INVALID_PARAMETER;
    auto* captures = static_cast<BREV_FOSTRUM_TDR_CAPTURE*>(ocs::Allocate(ocs::kCaptureBlockBytes));
    (void)HuxResetAdapter(ocs::Handle(Node));
    HuxDelayMilliseconds(2);
    auto* buffer = static_cast<UINT8*>(ocs::Allocate(BREV_FOSTRUM_TDR_CAPTURE_BYTES));
    // Both allocations are tested together, so that whichever of the two succeeded is freed. The
    // adapter has been reset by then, but the PHY set-up has not begun.
    if (captures == nullptr || buffer == nullptr) {
        HuxMaskedDebugPrint(ocs::kLogMask, "_BrevOmbrelFostrumTdr : Mem Alloc failed\n");
        if (captures != nullptr)
            HUX_FREE(captures);
        if (buffer != nullptr)
            HUX_FREE(buffer);
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    }
    std::memset(captures, 0, ocs::kCaptureBlockBytes);
    (void)_BrevOmbrelFostrumTdrConfigPhy(Node);
    // The first capture after the set-up is not used.
    UINT32 length = BREV_FOSTRUM_TDR_CAPTURE_BYTES;
    HUX_STATUS status = _BrevOmbrelFostrumTdrPulseAndExtractData(Node, Pair, &length, buffer);
    UINT32 evaluated = 0;
    // Up to fifty attempts may go into eight usable captures. evaluated moves on only after a
    // capture was evaluated and, with the log on, written, so a refused frame leaves its slot to
    // the next attempt. The length is set anew each time because the receive routine leaves its
    // byte count there.
    for (UINT32 attempt = 0; status == HUX_SUCCESS && attempt < ocs::kAttempts; ++attempt) {
        if (evaluated == BREV_FOSTRUM_TDR_CAPTURES)
            break;
        std::memset(buffer, 0, BREV_FOSTRUM_TDR_CAPTURE_BYTES);
        length = BREV_FOSTRUM_TDR_CAPTURE_BYTES;
        (void)_BrevOmbrelFostrumTdrPulseAndExtractData(Node, Pair, &length, buffer);
        if (_BrevOmbrelFostrumTdrPostProcessing(&captures[evaluated], length, buffer) != HUX_SUCCESS)
            continue;
        // With the log on, a capture that cannot be written fails the pair's run, so the state of
        // the current directory can change the test's outcome.
        if (Global_GcdLog == 1 && !ocs::LogCapture(buffer, length)) {
            status = BREV_CABLE_DIAGNOSTIC_FAILED;
            break;
        }
        ocs::Write(Node, 0x1F97, 40);
        ++evaluated;
    }
    if (status == HUX_SUCCESS && evaluated < BREV_FOSTRUM_TDR_CAPTURES)
        status = BREV_CABLE_DIAGNOSTIC_FAILED;
    if (status == HUX_SUCCESS) {
        // The pair's entry is touched only after a full set of captures; a failed run leaves it as
        // it was. The preset is needed because the averaging does not write the distance of an
        // undetermined pair.
        Pairs[Pair].Distance = 0;
        Pairs[Pair].Status = BREV_FOSTRUM_UNDETERMINED;
        _BrevOmbrelFostrumTdrStoreAllIndividualChannelResults(Pair, captures);
        _BrevOmbrelFostrumTdrGetAverageResults(captures, &Pairs[Pair]);
    }
    HUX_FREE(buffer);
    HUX_FREE(captures);
    return status;
}

HUX_STATUS _BrevOmbrelFostrumGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                             UINT32* Quality) {
    if (Node == nullptr || Result == nullptr || Quality == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* pairs = static_cast<BREV_FOSTRUM_TDR_PAIR*>(ocs::Allocate(ocs::kPairBytes));
    // Without memory nothing was measured: a failure, not the caller's
    // preset quality read as a good cable.
    if (pairs == nullptr)
        return BREV_CABLE_DIAGNOSTIC_FAILED;
    std::memset(pairs, 0, ocs::kPairBytes);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 k = 0; k < 4; ++k) {
        // A failed diagnostic gets one more run, with its own adapter reset and PHY set-up, and
        // the loop then goes on to the next pair whatever that gave. A pair that fails twice
        // leaves zeros in its entry.
        status = _BrevOmbrelFostrumTdr(Node, pairs, k);
        if (status == BREV_CABLE_DIAGNOSTIC_FAILED)
            status = _BrevOmbrelFostrumTdr(Node, pairs, k);
    }
    status = _BrevOmbrelFostrumGradePairs(pairs, status, Result, Quality);
    HUX_FREE(pairs);
    return status;
}

// ---- for callers outside the slots -------------------------------------------------------------

HUX_STATUS _BrevGandrelFostrumTdrSetIndividualThresholds(const INT32* Thresholds) {
    // A null pointer asks for the defaults and still raises the flag below, so later evaluations
    // stop restoring them by themselves. Otherwise the array has to hold six values.
    if (Thresholds == nullptr)
        ocs::RestoreDefaults();
    else
        std::memcpy(Global_WembricTdrThresholds, Thresholds, sizeof Global_WembricTdrThresholds);
    Global_UseWembricThresholdSetupScreen = 1;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevGandrelFostrumTdrGetIndividualThresholds(INT32* Thresholds) {
    if (Thresholds == nullptr)
        return HUX_INVALID_PARAMETER;
    std::memcpy(Thresholds, Global_WembricTdrThresholds, sizeof Global_WembricTdrThresholds);
    return HUX_SUCCESS;
}

void _BrevOmbrelFostrumTdrStoreAllIndividualChannelResults(UINT32 Pair, const BREV_FOSTRUM_TDR_CAPTURE* Captures) {
    if (Captures == nullptr || Pair > 3)
        return;
    for (UINT32 c = 0; c < BREV_FOSTRUM_TDR_CAPTURES; ++c) {
        const UINT32 entry = 8 * Pair + c;
        Global_ChannelStatus[entry] = Captures[c].Status;
        Global_ChannelDistance[entry] = Captures[c].Distance;
        Global_ChannelSampleIndex[entry] = Captures[c].SampleIndex;
        Global_ChannelMaxSampleValue[entry] = Captures[c].PeakValue;
        Global_ChannelMinSampleValue[entry] = Captures[c].DipValue;
        Global_ChannelThresholdToPass[entry] = Captures[c].Threshold;
    }
}

HUX_STATUS _BrevOmbrelFostrumTdrGetAllIndividualChannelResults(UINT32* Count, INT32* Status, INT32* Distance,
                                                               INT32* SampleIndex, INT32* MaxSampleValue,
                                                               INT32* MinSampleValue, INT32* ThresholdToPass) {
    if (Count == nullptr || Status == nullptr || Distance == nullptr || SampleIndex == nullptr ||
        MaxSampleValue == nullptr || MinSampleValue == nullptr || ThresholdToPass == nullptr)
        return HUX_INVALID_PARAMETER;
    *Count = BREV_FOSTRUM_TDR_CAPTURES;
    // Each output array has to hold 32 entries, since the whole of each global array is copied,
    // while Count gives the captures per pair, 8. Entries of a pair that has not been measured
    // read 0.
    std::memcpy(Status, Global_ChannelStatus, sizeof Global_ChannelStatus);
    std::memcpy(Distance, Global_ChannelDistance, sizeof Global_ChannelDistance);
    std::memcpy(SampleIndex, Global_ChannelSampleIndex, sizeof Global_ChannelSampleIndex);
    std::memcpy(MaxSampleValue, Global_ChannelMaxSampleValue, sizeof Global_ChannelMaxSampleValue);
    std::memcpy(MinSampleValue, Global_ChannelMinSampleValue, sizeof Global_ChannelMinSampleValue);
    std::memcpy(ThresholdToPass, Global_ChannelThresholdToPass, sizeof Global_ChannelThresholdToPass);
    return HUX_SUCCESS;
}

void _BrevWembricCableDiagnosticsLogFileEnable(void) { Global_GcdLog = 1; }
void _BrevWembricCableDiagnosticsLogFileDisable(void) { Global_GcdLog = 0; }
BOOLEAN _BrevWembricCableDiagnosticsLogFileStatus(void) { return Global_GcdLog == 1 ? TRUE : FALSE; }

HUX_STATUS _BrevOmbrelFostrumPrintOutRegisters(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    for (UINT32 reg : Global_BrevFostrumDumpRegisters) {
        // The longest line, with four digits in both numbers, is 25 characters and fits. Lines are
        // appended to what the file already holds, and a failure part of the way leaves the
        // registers written so far.
        char line[48];
        const int n = std::snprintf(line, sizeof line, "reg 0x%04X value: 0x%x\n", static_cast<unsigned>(reg),
                                    static_cast<unsigned>(ocs::Read(Node, reg)));
        if (n <= 0 || !ocs::AppendToFile(ocs::kRegisterDump, line, static_cast<size_t>(n)))
            return BREV_CABLE_DIAGNOSTIC_FAILED;
    }
    return HUX_SUCCESS;
}
