// A watch over a loop that waits on the adapter: for frames to leave it, or
// for frames to come back. On an adapter whose transmits never complete, or
// whose receive ring is always full, such a loop would run for ever (or for
// as long as it has frames to miss) when no stop word ends it, so it gives
// up after a stretch of the library's clock in which the adapter made no
// progress, and ends with the test's own failure for what did not work.
#pragma once

#include "os/os_i.h"

// The stretch without progress after which the loop gives up.
#define BREV_STALL_MS 5000u

typedef struct {
    UINT64 Since;    // time stamp of the first pass without progress
    BOOLEAN Waiting; // the passes since Since made none
} BREV_STALL_WATCH;

// Notes one pass of the loop (Progress TRUE when the adapter sent or
// received in it); TRUE once no pass has made progress for BREV_STALL_MS.
// The clock is read only in passes without progress.
inline BOOLEAN _BrevStalled(BREV_STALL_WATCH* Watch, BOOLEAN Progress) {
    if (Progress == TRUE) {
        Watch->Waiting = FALSE;
        return FALSE;
    }
    const UINT64 now = HuxGetTimeStamp();
    if (Watch->Waiting != TRUE) {
        Watch->Waiting = TRUE;
        Watch->Since = now;
        return FALSE;
    }
    const UINT64 ticks = HuxGetTimeStampsPerMillisecond();
    return ticks != 0 && now - Watch->Since >= ticks * BREV_STALL_MS ? TRUE : FALSE;
}
