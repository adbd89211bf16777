// The sampled cable test of the gigabit family's own PHYs (the fostrum
// kinds), which have no cable test of their own: the PHY fires a pulse down
// one pair and sends what it samples of the reflection to the host as
// received frames; the host finds the reflection's peak and dip, turns the
// sample position into metres by calibration tables, and grades each pair
// from eight captures. Distances are in metres.
#pragma once

#include "diag/brevapi.h"

#define BREV_FOSTRUM_TDR_SAMPLES 251u
#define BREV_FOSTRUM_TDR_CAPTURE_BYTES 0x40000u
// One capture record, and one pair result, each take this many bytes of
// their block.
#define BREV_FOSTRUM_TDR_RECORD_BYTES 1080u
#define BREV_FOSTRUM_TDR_CAPTURES 8u

// Capture statuses and pair statuses.
#define BREV_FOSTRUM_UNDETERMINED 0
#define BREV_FOSTRUM_NO_PROBLEM 1
#define BREV_FOSTRUM_MISMATCH 2
#define BREV_FOSTRUM_OPEN 3
#define BREV_FOSTRUM_SHORT 4

// "PHY configuration failed: link is still up".
#define BREV_FOSTRUM_LINK_STILL_UP 0xC86B6012u

// What one capture's evaluation found.
typedef struct {
    INT32 Distance;    // metres
    INT32 Status;      // 0 not evaluated, 1 no problem, 3 open, 4 short
    INT32 SampleIndex; // where the fault was placed
    INT32 SampleValue; // its sample minus the baseline
    INT32 Threshold;   // the level it was judged against
    INT32 PeakValue;   // the largest sample minus the baseline
    INT32 DipValue;    // the smallest sample minus the baseline
    INT32 Reserved;
    double Average; // read by the averaging, never set
    UINT8 Unused[BREV_FOSTRUM_TDR_RECORD_BYTES - 40];
} BREV_FOSTRUM_TDR_CAPTURE;
static_assert(sizeof(BREV_FOSTRUM_TDR_CAPTURE) == BREV_FOSTRUM_TDR_RECORD_BYTES);

// One pair's averaged result.
typedef struct {
    INT32 Distance;
    INT32 Status; // 0 undetermined, 1 no problem, 2 mismatch, 3 open, 4 short
    double Average;
    UINT8 Unused[BREV_FOSTRUM_TDR_RECORD_BYTES - 16];
} BREV_FOSTRUM_TDR_PAIR;
static_assert(sizeof(BREV_FOSTRUM_TDR_PAIR) == BREV_FOSTRUM_TDR_RECORD_BYTES);

// The calibration tables by sample position: the distance of a reflection
// there, and the levels beyond which a dip is a short and a peak an open.
extern const double BREV_FOSTRUM_TDR_LENGTH_TABLE[BREV_FOSTRUM_TDR_SAMPLES];
extern const double BREV_FOSTRUM_TDR_SHORT_TABLE[BREV_FOSTRUM_TDR_SAMPLES];
extern const double BREV_FOSTRUM_TDR_OPEN_TABLE[BREV_FOSTRUM_TDR_SAMPLES];

// The evaluation's thresholds: [0] the limit of the pulse's own samples,
// [4] the short percentage, [5] the open percentage ([1]-[3] are kept but
// not used); marked caller-set, they are no longer restored before each
// evaluation.
extern INT32 Global_WembricTdrThresholds[6];
extern UINT8 Global_UseWembricThresholdSetupScreen;
// Every capture of the last run per pair, at entry 8 x pair + capture.
extern INT32 Global_ChannelStatus[32];
extern INT32 Global_ChannelDistance[32];
extern INT32 Global_ChannelSampleIndex[32];
extern INT32 Global_ChannelMaxSampleValue[32];
extern INT32 Global_ChannelMinSampleValue[32];
extern INT32 Global_ChannelThresholdToPass[32];
// 1: every evaluated capture is appended to "GcdRxPac.hex".
extern UINT8 Global_GcdLog;

// Slot 42 for these PHYs.
HUX_STATUS _BrevOmbrelFostrumGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                             UINT32* Quality);
// One pair's eight captures, averaged into `Pairs[Pair]` (four results).
HUX_STATUS _BrevOmbrelFostrumTdr(BREV_ADAPTER_NODE* Node, BREV_FOSTRUM_TDR_PAIR* Pairs, UINT32 Pair);
HUX_STATUS _BrevOmbrelFostrumTdrConfigPhy(BREV_ADAPTER_NODE* Node);
// Fires pair `Pair` and receives its frames; `Length` is the buffer's
// capacity in and the bytes received out.
HUX_STATUS _BrevOmbrelFostrumTdrPulseAndExtractData(BREV_ADAPTER_NODE* Node, UINT32 Pair, UINT32* Length,
                                                    UINT8* Buffer);
// Appends received frames to the buffer while they fit. With `HeaderBytes`
// the first frame is a header, counted there and not appended.
HUX_STATUS _BrevOmbrelReceiveCableData(BREV_ADAPTER_NODE* Node, UINT32* Length, UINT8* Buffer, UINT32* HeaderBytes,
                                       BOOLEAN Wait);
HUX_STATUS _BrevOmbrelPollForLink(BREV_ADAPTER_NODE* Node, BOOLEAN Up);

// Evaluates one capture buffer into its record.
HUX_STATUS _BrevOmbrelFostrumTdrPostProcessing(BREV_FOSTRUM_TDR_CAPTURE* Capture, UINT32 Length, const UINT8* Buffer);
// Averages eight captures into a pair result.
void _BrevOmbrelFostrumTdrGetAverageResults(const BREV_FOSTRUM_TDR_CAPTURE* Captures, BREV_FOSTRUM_TDR_PAIR* Result);
HUX_STATUS _BrevIJostrelxWhatIsTheImpedenceMismatchQuality(UINT32 MismatchCount, UINT32* Quality);
// Merges the four pair results into the record and the quality word;
// `RunStatus` is the status of the last pair's run, which stays the answer
// unless the merge itself fails.
HUX_STATUS _BrevOmbrelFostrumGradePairs(const BREV_FOSTRUM_TDR_PAIR* Pairs, HUX_STATUS RunStatus,
                                        BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);

// For callers outside the slots.
HUX_STATUS _BrevGandrelFostrumTdrSetIndividualThresholds(const INT32* Thresholds);
HUX_STATUS _BrevGandrelFostrumTdrGetIndividualThresholds(INT32* Thresholds);
void _BrevOmbrelFostrumTdrStoreAllIndividualChannelResults(UINT32 Pair, const BREV_FOSTRUM_TDR_CAPTURE* Captures);
HUX_STATUS _BrevOmbrelFostrumTdrGetAllIndividualChannelResults(UINT32* Count, INT32* Status, INT32* Distance,
                                                               INT32* SampleIndex, INT32* MaxSampleValue,
                                                               INT32* MinSampleValue, INT32* ThresholdToPass);
void _BrevWembricCableDiagnosticsLogFileEnable(void);
void _BrevWembricCableDiagnosticsLogFileDisable(void);
BOOLEAN _BrevWembricCableDiagnosticsLogFileStatus(void);
// One line per PHY register the sampled test reads or writes (and the
// status and identifier registers) into "RegDump.txt".
HUX_STATUS _BrevOmbrelFostrumPrintOutRegisters(BREV_ADAPTER_NODE* Node);
// The registers that line lists, in order.
extern const UINT32 Global_BrevFostrumDumpRegisters[28];

// Test seam: the next `Count` allocations of the sampled test answer none.
void _BrevOmbrelFostrumFailAllocations(UINT32 Count);
