// IEEE PHY test modes: a PHY, serdes or retimer is put into one of the
// conformance test modes, held there (with test frames on the wire where
// the mode asks for them) until the caller's stop word holds 1, and then
// put back to normal operation.
//
// Test modes: 0 stop; 1-9 10 Mb/s test signals; 10-14 100 Mb/s; 15-19 the
// 1000BASE-T modes (15 normal operation at forced 1000 Mb/s, 16-19 test
// modes 1-4); 20-30 the 10GBASE-T PMA test modes; 31-51 serdes patterns.
//
// The run (ieee_run.cpp) picks the set-up by MAC type, device family, PHY
// and device; the handlers are by topic: gigabit and 10/100 PHYs
// (ieee_gigabit.cpp), the 10-gigabit serdes and PHYs, the retimer and the
// platform serdes (ieee_tengig.cpp, ieee_retimer.cpp), the serdes lanes,
// mean-square error and signal-to-noise ratio with their logarithms
// (ieee_signal.cpp). The 40-gigabit serdes and PHYs are the family's own,
// in its module's diagnostics (module5/diag/zantor_ieee.h), which the run
// reaches through the family door (`_BrevFamilyIeeeTestModes`). Every wait
// is a bounded poll of the stop word or a fixed delay on the library's
// clock.
#pragma once

#include "diag/brevapi.h"

// The record of one run, zero-filled when the run starts.
struct _IEEE_TEST_PARAMETERS {
    HUX_SPEED_DUPLEX SpeedDuplex; // forced for the test: 1, 8, 32; 0 leaves the link
    UINT32 TestPacketSize;        // length of the test frame
    UINT32 Reserved0;
    UINT32 TestPacketType;    // 0 raw, 1 IEEE 802.3
    UINT32 TestPacketPattern; // payload pattern of the frame builder
    UINT32 TestDataLength;    // caller data for pattern 3
    UINT8* TestData;
    UINT32 PhyOption1; // 1 sets and 2 clears a PHY-specific bit, 0 leaves it
    UINT32 PhyOption2;
    UINT32 PhyOption3;
    UINT32 PhyOption4;
    UINT32 Reserved1[2];
    UINT32 AutoNeg;  // 1 off (control bit 12 cleared), 2 on and restarted, 0 unchanged
    UINT32 MdiMode;  // crossover of the gigabit PHYs: 1, 2, 3; 0 unchanged
    UINT32 Action;   // 2 transmitter on, 3 frames sent continuously, 4 receiver on
    UINT32 LinkMode; // link mode to force on 10- and 40-gigabit adapters; 0 keeps it
    UINT32 TestMode;
    UINT32 CustomPattern[6]; // the custom serdes pattern (mode 46)
    UINT32 CustomPatternLength;
    UINT8 RetimerAddress; // I2C address of the retimer once found
};

// Traffic kinds of `Action`.
#define IEEE_ACTION_TRANSMITTER_ON 2u
#define IEEE_ACTION_SEND_FRAMES 3u
#define IEEE_ACTION_RECEIVER_ON 4u

// "Test mode not supported by this adapter".
#define IEEE_TEST_MODE_NOT_SUPPORTED 0xC86B7021u

// ---- the run (ieee_run.cpp) --------------------------------------------------------------

// Sets the mode up, starts its traffic when the set-up succeeded, waits
// (1 us polls) until *Stop holds 1 and restores; answers the restore's
// status, so a set-up or traffic failure shows only in the debug log. Mode
// 0 restores and answers at once.
HUX_STATUS IeeeRunTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32* Stop);
// The same for a serdes pattern: the two words are the custom pattern's
// first two; no traffic.
HUX_STATUS IeeeHssRunTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, UINT32 PatternWord0, UINT32 PatternWord1, UINT32* Stop);
// The set-up by MAC type, device family, PHY and device.
HUX_STATUS IeeeSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
// Normal operation again, by device and device family.
HUX_STATUS IeeeStopTest(BREV_ADAPTER_NODE* Node);
// The traffic the record's `Action` asks for, until *Stop holds 1.
HUX_STATUS IeeeTransmitReceive(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, UINT32* Stop);
// The presets of modes 1-19 into the record, then the link forced to the
// preset's speed; answers 0.
HUX_STATUS _IeeeGenericSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
// Only the presets (no register touched).
void _IeeeGenericPresets(UINT32 Mode, IEEE_TEST_PARAMETERS* Record);

// ---- gigabit and 10/100 PHYs (ieee_gigabit.cpp) ------------------------------------------------

HUX_STATUS _IeeeOmbrelSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeOmbrelSetSpecialTestModes(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, BOOLEAN* Handled);
HUX_STATUS _IeeeSetGigabitTestModes(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record, BOOLEAN* Handled);
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForCorva(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                  BOOLEAN* Handled);
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForMarvel(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                   BOOLEAN* Handled);
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForAtheros(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                    BOOLEAN* Handled);
HUX_STATUS _IeeeOmbrelSetSpecialTestModesForLsi(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                BOOLEAN* Handled);
HUX_STATUS _IeeeFennicSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeFennicSetSpecialTestModesForAtheros(BREV_ADAPTER_NODE* Node, IEEE_TEST_PARAMETERS* Record,
                                                    BOOLEAN* Handled);
HUX_STATUS _IeeeOmbrelDisableTestBits(BREV_ADAPTER_NODE* Node);

// ---- 10-gigabit serdes and PHYs (ieee_tengig.cpp) -----------------------------------------

HUX_STATUS _IeeeQuorinSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeQuorinDisableTestBits(BREV_ADAPTER_NODE* Node);

// ---- the retimer and the platform serdes (ieee_retimer.cpp) ---------------------------------

// The retimer's I2C address: 0xBE, else 0xB0, whose register 0 reads
// 0x3E5; neither: 0xC86A0003.
HUX_STATUS _IeeeGetInPhiPhyAddress(BREV_ADAPTER_NODE* Node, UINT8* Address);
HUX_STATUS _IeeeInPhiSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeOstrevanVabrishSetupTest(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
HUX_STATUS _IeeeOstrevanUniPhyDisableTestBits(BREV_ADAPTER_NODE* Node);

// ---- lanes, signal quality, logarithms (ieee_signal.cpp) ----------------------------------

// The lane-enable bits of the 10-gigabit serdes (byte n of Lanes non-zero
// enables lane n); both answer 0xC86A0003 after their work, on every family.
HUX_STATUS IeeeHssSetLanes(BREV_ADAPTER_NODE* Node, UINT32 Lanes);
HUX_STATUS IeeeHssGetLanes(BREV_ADAPTER_NODE* Node, UINT8* Lanes);
// The serdes receiver's mean-square error (after a 4 s measurement).
HUX_STATUS _IeeeHssGetMse(BREV_ADAPTER_NODE* Node, UINT32* Mse);
// The link's signal-to-noise ratio in dB: 0xC86A2008 without link, 0xC86A2006
// when the measurement gives nothing to divide.
HUX_STATUS _IeeeHssGetSnr(BREV_ADAPTER_NODE* Node, double* SnrDecibels);
// Logarithms by numerical integration: -1e37 (numerical) or -1e308 for x <= 0.
long double _IeeeLogNumerical(long double X);
long double _IeeeLog(long double X);
long double _IeeeLog10(long double X);
