// The tests built on the link wait: the plain link test, the time-to-link
// measurement with its check for a link that keeps flapping, the listener
// for bridge protocol frames, and the switch into the node's preferred
// loopback mode.
#include <cstring>

#include "brevtraffic.h"
#include "core/device_i.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kPollMs = 100;
// Time is counted in steps of 100 ms or 600 ms and compared with "greater than", so 29999 makes
// the loop end when the count reaches exactly 30000.
constexpr UINT32 kLinkCheckLimitMs = 29999;
constexpr UINT32 kFlapChecks = 5;
constexpr UINT32 kFlapCheckMs = 600;
constexpr UINT32 kMaxFlaps = 5;
constexpr UINT32 kDefaultListeningMs = 90000;
constexpr UINT32 kListenBufferBytes = 2048;
constexpr UINT8 kSpanningTreeAddress[6] = {0x01, 0x80, 0xC2, 0x00, 0x00, 0x00};

// With 1000 ticks per millisecond, a span of 1,500,000 ticks gives 1500. A rate of zero gives 0
// instead of a division by zero.
UINT64 ElapsedMs(UINT64 from, UINT64 to) {
    const UINT64 ticks = HuxGetTimeStampsPerMillisecond();
    return ticks != 0 ? (to - from) / ticks : 0;
}

} // namespace

HUX_STATUS _BrevGenericTestForLink(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)HuxStartAdapter(Node->AdapterHandle);
    // The status is set before the wait, so anyone watching the node sees what the test is waiting
    // for. It is not changed again here.
    Node->CurrentTestStatus = BREV_TEST_STATUS_WAITING_FOR_LINK;
    if (_BrevPollForValidLinkState(Node, Stop, 0, FALSE) == TRUE)
        return HUX_SUCCESS;
    return _BrevMakeCode(BREV_LINK_TEST_FAILED);
}

// The return value is a time in milliseconds, not a status; BREV_TIME_TO_LINK_FAILED marks every
// kind of failure, including a stop request.
UINT32 _BrevGenericTestTimeToLink(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    HuxMaskedDebugPrint(kProgressMask, "\nBeginning Time To Link Test\n");
    UINT32 local_stop = 0;
    if (Stop == nullptr)
        Stop = &local_stop;
    auto* settings = static_cast<HUX_LINK_SETTINGS*>(HUX_ALLOC(sizeof(HUX_LINK_SETTINGS)));
    if (Node == nullptr || settings == nullptr) {
        if (settings != nullptr)
            HUX_FREE(settings);
        HuxMaskedDebugPrint(kProgressMask, "Time To Link Test ending returning %d milliseconds\n",
                            BREV_TIME_TO_LINK_FAILED);
        return BREV_TIME_TO_LINK_FAILED;
    }
    std::memset(settings, 0, sizeof(*settings));
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "Reseting Adapter");
    (void)HuxResetAdapter(handle);
    // Without settings from the caller, the link is reset with those the adapter reports after its
    // own reset. LinkSettings then points into the local buffer, which must stay allocated until
    // the link reset is done.
    if (LinkSettings == nullptr) {
        settings->Size = sizeof(*settings);
        (void)HuxGetLinkSettings(handle, settings);
        LinkSettings = settings;
    }
    // The clock starts before the link reset, so the time spent in the reset itself is part of the
    // answer.
    const UINT64 start = HuxGetTimeStamp();
    HuxMaskedDebugPrint(kProgressMask, "Reseting Link on Adapter\n");
    (void)HuxResetLink(handle, LinkSettings, nullptr);
    HuxMaskedDebugPrint(kProgressMask, "Starting main TTL Loop %d of 5 max\n", 0);
    // This adds up the nominal delays only, not the time spent in calls, and it is not reset after
    // a flap. The answer comes from the time stamps instead.
    UINT32 elapsed = 0;
    UINT32 flaps = 0;
    UINT32 answer = BREV_TIME_TO_LINK_FAILED;
    bool no_link = false;
    for (;;) {
        if (BrevStopped(Stop)) {
            no_link = true;
            break;
        }
        bool valid = false;
        for (;;) {
            HuxMaskedDebugPrint(kProgressMask, "Starting Link Check Loop. %d of 30000 ms have passed\n", elapsed);
            HuxDelayMilliseconds(kPollMs);
            _BrevDetermineAndRunTxRxCallback(Node);
            if (_BrevCheckForValidLinkState(Node) == TRUE) {
                valid = true;
                break;
            }
            elapsed += kPollMs;
            // After 299 failed polls the count is 29900 and the loop goes on; the 300th makes it
            // 30000 and ends it. The stop word is checked here as well, so a stop does not have to
            // wait for the limit.
            if (elapsed > kLinkCheckLimitMs || BrevStopped(Stop))
                break;
        }
        if (!valid) {
            no_link = true;
            break;
        }
        // The time is taken as soon as the link is seen, so that the watch for flaps, about 3
        // seconds, does not lengthen the answer. The answer of the next call is dropped, because
        // the link coming up is itself a change.
        const UINT64 linked = HuxGetTimeStamp();
        (void)HuxHasLinkChanged(handle);
        bool flapped = false;
        for (UINT32 k = 0; k < kFlapChecks; ++k) {
            HuxMaskedDebugPrint(kProgressMask, "Starting Link Flop Check loop %d of 5.\n", k);
            // The check comes before the delay, so the five checks fall at about 0, 600, 1200,
            // 1800 and 2400 ms after the link was seen.
            if (HuxHasLinkChanged(handle) == TRUE) {
                flapped = true;
                break;
            }
            HuxDelayMilliseconds(kFlapCheckMs);
            elapsed += kFlapCheckMs;
        }
        if (!flapped) {
            HuxMaskedDebugPrint(kProgressMask, "Link didnt flop, exiting with pass\n");
            // The start is not moved after a flap, so the time of earlier, unstable links is
            // included in the answer.
            answer = static_cast<UINT32>(ElapsedMs(start, linked));
            break;
        }
        HuxMaskedDebugPrint(kProgressMask, "Link Flopped, restarting link check\n");
        // The fifth flap ends the test with answer still set to the failure value. Fewer flaps
        // lead to another round, provided the 30-second count is not used up.
        if (++flaps == kMaxFlaps)
            break;
        HuxMaskedDebugPrint(kProgressMask, "Starting main TTL Loop %d of 5 max\n", flaps);
        if (elapsed > kLinkCheckLimitMs)
            break;
    }
    if (no_link)
        HuxMaskedDebugPrint(kProgressMask, "No link obtained, failing test\n");
    // The buffer is freed on every path out of the loop, whether or not the caller's own settings
    // were used in its place.
    HUX_FREE(settings);
    HuxMaskedDebugPrint(kProgressMask, "Time To Link Test ending returning %d milliseconds\n", answer);
    return answer;
}

UINT32 BrevTestTimeToLink(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return 0;
    return _BrevGenericTestTimeToLink(Node, LinkSettings, Stop);
}

// Success only says that the listening took place; whether a bridge frame arrived is reported
// through Seen. All three pointers are required.
HUX_STATUS _BrevTestForSpanningTree(BREV_ADAPTER_NODE* Node, UINT32 ListeningMilliseconds, BOOLEAN* Seen,
                                    UINT32* Stop) {
    if (Node == nullptr || Seen == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    // The listener starts afresh: a stop asked for before the call is
    // forgotten.
    *Stop = 0;
    *Seen = FALSE;
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(kListenBufferBytes));
    if (buffer == nullptr)
        return _BrevMakeCode(BREV_UNKNOWN_FAILURE);
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The receive unit is switched on only if the reset succeeded. A failure of either call gives
    // the same code.
    if (HuxResetAdapter(handle) != HUX_SUCCESS || HuxSetReceiveUnit(handle, TRUE) != HUX_SUCCESS) {
        HUX_FREE(buffer);
        return _BrevMakeCode(BREV_ADAPTER_NOT_READY);
    }
    const UINT64 listening_ms = ListeningMilliseconds != 0 ? ListeningMilliseconds : kDefaultListeningMs;
    // The period is converted to ticks once, so the loop can compare raw time stamps. If the tick
    // rate is zero, the product is zero and the loop is skipped.
    const UINT64 listening = listening_ms * HuxGetTimeStampsPerMillisecond();
    const UINT64 start = HuxGetTimeStamp();
    if (!BrevStopped(Stop) && listening != 0) {
        for (;;) {
            // The length goes in as the buffer's capacity and comes back as the frame's length, so
            // it has to be set again before each receive.
            UINT32 length = kListenBufferBytes;
            UINT32 flags = 0;
            // A frame starts with its destination address, which is compared with the bridge group
            // address 01-80-C2-00-00-00. The length is checked first, because a shorter frame
            // would leave bytes of an earlier one in the comparison.
            if (HuxReceiveData(handle, buffer, &length, &flags) == HUX_SUCCESS && length >= 6 &&
                std::memcmp(buffer, kSpanningTreeAddress, 6) == 0) {
                *Seen = TRUE;
                break;
            }
            // The stop word and the time are checked after each receive that did not match, so a
            // steady flow of other frames cannot extend the listening.
            if (BrevStopped(Stop) || HuxGetTimeStamp() - start >= listening)
                break;
        }
    }
    HUX_FREE(buffer);
    return HUX_SUCCESS;
}

HUX_STATUS BrevTestForSpanningTree(BREV_ADAPTER_NODE* Node, UINT32 ListeningMilliseconds, BOOLEAN* Seen, UINT32* Stop) {
    return _BrevTestForSpanningTree(Node, ListeningMilliseconds, Seen, Stop);
}

HUX_STATUS _BrevSetPreferredLoopbackMode(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    // Settings from the caller take priority, and the node's preferred mode is then not looked at,
    // even if it is HUX_LOOPBACK_MODE_NONE.
    if (LinkSettings != nullptr) {
        status = HuxResetLink(Node->AdapterHandle, LinkSettings, nullptr);
    } else {
        if (Node->PreferredLoopbackMode == HUX_LOOPBACK_MODE_NONE)
            return HUX_NOT_IMPLEMENTED;
        HUX_LINK_SETTINGS settings{};
        settings.ForcedSpeedDuplex = 0x8000;
        settings.LoopbackMode = Node->PreferredLoopbackMode;
        status = HuxResetLink(Node->AdapterHandle, &settings, nullptr);
    }
    // A loopback has no link partner: a reset that says so has done its work.
    return status == BREV_ADAPTER_HAS_NO_LINK ? HUX_SUCCESS : status;
}
