// When the framework counts an adapter as having link for a test, and the
// bounded wait for it that every traffic test makes before it sends.
#include <cstring>

#include "brevengines.h"
#include "core/device_i.h"

namespace {

constexpr UINT32 kDefaultTimeoutMs = 20000;
constexpr UINT32 kPollMs = 100;
constexpr UINT32 kSettleMs = 1000;

// In these modes the adapter counts as linked even when it reports no link. Any mode not listed
// still needs an established link.
bool IsInternalLoopback(HUX_LOOPBACK_MODE mode) {
    switch (mode) {
    case HUX_LOOPBACK_MODE_MAC:
    case HUX_LOOPBACK_MODE_PHY:
    case HUX_LOOPBACK_MODE_TRANSCEIVER:
    case HUX_LOOPBACK_MODE_MPHY:
    case HUX_LOOPBACK_MODE_SWITCH:
    case HUX_LOOPBACK_MODE_PCS:
        return true;
    default:
        return false;
    }
}

} // namespace

BOOLEAN _BrevCheckForValidLinkState(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return FALSE;
    // The answer is also left in the node, so each call replaces the link state that other code
    // may read there.
    HUX_LINK_STATE& state = Node->CachedLinkState;
    std::memset(&state, 0, sizeof(state));
    // The size is set after the clearing and before the query. The clearing keeps an earlier
    // poll's link from being taken for a current one.
    state.Size = sizeof(state);
    (void)HuxGetLinkState(Node->AdapterHandle, &state);
    const BOOLEAN valid = state.LinkEstablished == TRUE || IsInternalLoopback(state.LoopbackMode) ? TRUE : FALSE;
    HuxMaskedDebugPrint(0x2000, "_BrevCheckForValidLinkState - link: %s, speed: 0x%x, loopback: 0x%x, returning %s\n",
                        state.LinkEstablished == TRUE ? "TRUE" : "FALSE", state.LinkSpeedDuplex, state.LoopbackMode,
                        valid == TRUE ? "TRUE" : "FALSE");
    return valid;
}

BOOLEAN _BrevPollForValidLinkState(BREV_ADAPTER_NODE* Node, UINT32* Stop, UINT32 Timeout, UINT8 IgnoreLink) {
    if (Node == nullptr)
        return FALSE;
    // The node's own wait replaces everything below and gets the arguments unchanged, including a
    // null Stop or a zero Timeout.
    if (Node->DiagFunctions.BrevFuncPollForValidLinkState != nullptr)
        return static_cast<BOOLEAN>(Node->DiagFunctions.BrevFuncPollForValidLinkState(Node, Stop, Timeout, IgnoreLink) &
                                    0xFF);
    // Here the wait is a fixed 6 seconds, and neither the link nor Stop is looked at.
    if (IgnoreLink == TRUE) {
        HuxDelayMilliseconds(5000);
        HuxDelayMilliseconds(kSettleMs);
        return TRUE;
    }
    const UINT64 limit_ms = Timeout == 0 ? kDefaultTimeoutMs : Timeout;
    const UINT64 ticks = HuxGetTimeStampsPerMillisecond();
    const UINT64 start = HuxGetTimeStamp();
    BOOLEAN valid = FALSE;
    for (;;) {
        // Only the value 1 stops the wait. It is checked once per pass, before the 100 ms delay.
        if (Stop != nullptr && *Stop == 1)
            return FALSE;
        HuxDelayMilliseconds(kPollMs);
        _BrevDetermineAndRunTxRxCallback(Node);
        valid = _BrevCheckForValidLinkState(Node);
        if (valid == TRUE)
            break;
        // With 1000 ticks per millisecond, a difference of 2,500,000 is 2500 ms. A rate of zero
        // counts as the full limit, so the loop ends after one check instead of running forever.
        const UINT64 elapsed = ticks != 0 ? (HuxGetTimeStamp() - start) / ticks : limit_ms;
        if (elapsed >= limit_ms)
            break;
    }
    if (valid != TRUE)
        return FALSE;
    // The settling second comes on top of the timeout.
    HuxDelayMilliseconds(kSettleMs);
    return TRUE;
}

BOOLEAN BrevPollForValidLinkState(BREV_ADAPTER_NODE* Node, UINT32* Stop, UINT32 Timeout) {
    if (Node == nullptr)
        return FALSE;
    UINT32 local_stop = 0;
    return static_cast<BOOLEAN>(_BrevPollForValidLinkState(Node, Stop != nullptr ? Stop : &local_stop, Timeout, 0) &
                                0xFF);
}
