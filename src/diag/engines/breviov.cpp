// The SR-IOV test: two virtual functions are enabled on the physical
// adapter, opened as nodes, run a lock-step test each, the mailbox between
// the physical function and the first is exercised, and one frame goes
// from the first to the second through the adapter's internal switch. Once
// the functions are enabled, every path closes them and disables them.
#include <cstdint>
#include <cstring>

#include "brevsteering.h"
#include "core/device_i.h"

namespace {

constexpr UINT32 kProgressMask = 0x100000;
constexpr UINT32 kErrorMask = 0x900000;
// Two is what the switch test needs, one function to send and one to receive. The same number sets
// the support check, the count passed to enable and disable, and the size of the node array.
constexpr UINT32 kVfCount = 2;
constexpr UINT32 kFrameBytes = 1008;
// Each try waits 1 ms first, so the receiver gets at least half a second in total to deliver the
// frame.
constexpr UINT32 kReceiveTries = 500;
constexpr UINT32 kConfirmMs = 500;

// Null is accepted, so a caller whose second allocation failed can release both buffers without
// checking which one it got.
void Free(void* buffer) {
    if (buffer != nullptr)
        HUX_FREE(buffer);
}

} // namespace

// First only sends and Second only receives. Both nodes must already be open, and both are reset
// here and stopped at the end, so any state set up on them before the call is lost.
HUX_STATUS _BrevTestIovTwoVfTxRx(BREV_ADAPTER_NODE* First, BREV_ADAPTER_NODE* Second) {
    if (First == nullptr || Second == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* tx = static_cast<UINT8*>(HUX_ALLOC(kFrameBytes));
    auto* rx = static_cast<UINT8*>(HUX_ALLOC(kFrameBytes));
    HuxMaskedDebugPrint(kProgressMask, "\nEntering _BrevTestIovTwoVfTxRx to test switch packet buffer\n");
    if (tx == nullptr || rx == nullptr) {
        Free(tx);
        Free(rx);
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    HUX_ADAPTER_HANDLE sender = First->AdapterHandle;
    HUX_ADAPTER_HANDLE receiver = Second->AdapterHandle;
    (void)HuxResetAdapter(sender);
    (void)HuxResetAdapter(receiver);
    // The frame is addressed to Second's permanent address, which is what the internal switch has
    // to match to deliver it. The returned length is used both for sending and for the comparison.
    const UINT16 length = BrevBuildSimplePacket(First, Second->PermanentNetAddress, 2, 0, kFrameBytes, nullptr, 0, tx);
    (void)HuxSetTransmitUnit(sender, TRUE);
    (void)HuxSetReceiveUnit(receiver, TRUE);
    HuxMaskedDebugPrint(kProgressMask, " _BrevTestIovTwoVfTxRx: Transmitting packet from VF1 to VF2\n");
    HUX_STATUS result = HuxTransmitDataAndConfirm(sender, tx, length, kConfirmMs, nullptr);
    std::memset(rx, 0, kFrameBytes);
    if (result != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, " _BrevTestIovTwoVfTxRx:Transmit failed code 0x%08x - %s\n", result,
                            _BrevStatusText(result));
    } else {
        // The result is preset to "not received", and only a frame with matching contents replaces
        // it. Running out of tries therefore needs no code of its own.
        result = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        for (UINT32 attempt = 0; attempt < kReceiveTries; ++attempt) {
            HuxDelayMilliseconds(1);
            // The length is passed by pointer and may be changed by the call, so it is set again
            // on each try; otherwise a short frame would limit the next one.
            UINT32 received = length;
            if (HuxReceiveData(receiver, rx, &received, nullptr) != HUX_SUCCESS)
                continue;
            HuxMaskedDebugPrint(kProgressMask, " _BrevTestIovTwoVfTxRx:Packet received\n");
            // Taking the smaller length keeps memcmp within the frame that was sent: with 1008
            // bytes sent and 1012 reported, 1008 are compared. A length of zero never counts as a
            // match.
            const UINT32 compared = received < length ? received : length;
            if (compared != 0 && std::memcmp(rx, tx, compared) == 0) {
                HuxMaskedDebugPrint(kProgressMask, " _BrevTestIovTwoVfTxRx:Packet validated correctly.\n");
                result = HUX_SUCCESS;
                break;
            }
            // A frame with other contents does not end the test, since unrelated traffic may
            // arrive first. It does use up one of the tries.
            HuxMaskedDebugPrint(kProgressMask, " _BrevTestIovTwoVfTxRx:Packet failed validation. Will see if another "
                                               "packet exists.\n");
        }
    }
    (void)HuxStopAdapter(sender);
    (void)HuxStopAdapter(receiver);
    Free(tx);
    Free(rx);
    return result;
}

// Loopback and link are set up first and may return directly, as there is nothing to undo yet.
// After the functions are enabled, errors are only stored in result, so that control always
// reaches the cleanup at the end.
HUX_STATUS _BrevGenericTestIov(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    HuxMaskedDebugPrint(kProgressMask, "Entering _BrevGenericTestIov and enabling virtual functions\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (HuxGetNoOfVfsSupported(handle) < kVfCount) {
        HuxMaskedDebugPrint(kErrorMask, " _BrevGenericTestIov: Error no supported VF's.\n");
        return _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    }
    HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Enabling %d VFs for testing.\n", kVfCount);
    (void)HuxResetAdapter(handle);
    // With null settings the node's own preferred loopback mode is used. A node that has none gets
    // HUX_NOT_IMPLEMENTED, which ends the test here.
    HUX_STATUS result = _BrevSetPreferredLoopbackMode(Node, nullptr);
    if (result != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Could not setup loopback mode code 0x%08x - %s\n",
                            result, _BrevStatusText(result));
        return result;
    }
    // A timeout of 0 selects the default of the link wait, which is 20 seconds unless the node
    // supplies its own wait.
    if (BrevPollForValidLinkState(Node, Stop, 0) != TRUE) {
        result = BREV_ADAPTER_HAS_NO_LINK;
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Could establish link error code 0x%08x - %s\n",
                            result, _BrevStatusText(result));
        return result;
    }
    result = HuxEnableVirtualDevices(handle, kVfCount, TRUE);
    if (result != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Could not enable VFs error code 0x%08x - %s\n",
                            result, _BrevStatusText(result));
        return result;
    }
    BREV_ADAPTER_LIST list = BrevFindAndInitVfs(Node, kVfCount);
    // The entries start as null so that the release loop can skip functions that were not found or
    // not reached.
    BREV_ADAPTER_NODE* vfs[kVfCount] = {};
    if (list == nullptr) {
        HuxMaskedDebugPrint(kErrorMask, " _BrevGenericTestIov: VF adapter list not found.\n");
        result = _BrevMakeCode(BREV_ADAPTER_LIST_NOT_GENERATED);
    } else {
        for (UINT32 n = 0; n < kVfCount; ++n) {
            vfs[n] = BrevGetNthAdapter(list, n);
            if (vfs[n] == nullptr) {
                HuxMaskedDebugPrint(kErrorMask, " _BrevGenericTestIov: VF[%X] not found.\n", n);
                result = _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
                // The other function is still tried when one is missing. Its success does not
                // touch result, so the failure recorded here is kept.
                continue;
            }
            const HUX_STATUS status = BrevTestIovTransmitAndReceive(vfs[n], Stop);
            // A failed test ends the loop at once. If it was the first function, vfs[1] stays
            // null.
            if (status != HUX_SUCCESS) {
                result = status;
                break;
            }
        }
        // Success here means that both nodes were found and both passed, so vfs[0] and vfs[1] can
        // be used below without a null check.
        if (result == HUX_SUCCESS) {
            // The mailbox slot carries the stop word as a 32-bit value.
            const auto stop_word = static_cast<UINT32>(reinterpret_cast<uintptr_t>(Stop));
            result = _BrevTestIovMailbox(Node, vfs[0], stop_word);
            if (result == HUX_SUCCESS)
                result = _BrevTestIovTwoVfTxRx(vfs[0], vfs[1]);
        }
    }
    // The cleanup runs in reverse order of the setup: nodes are released, then the list is freed,
    // and only then are the functions disabled. Disabling first would take the devices away from
    // nodes that are still open.
    for (UINT32 n = 0; n < kVfCount; ++n) {
        if (vfs[n] == nullptr)
            continue;
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Releasing virtual adapter %d\n", n);
        (void)BrevReleaseAdapter(vfs[n]);
    }
    if (list != nullptr)
        (void)BrevFreeAdapterList(&list);
    HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestIov: Disabling virtual functions in config space\n");
    (void)HuxEnableVirtualDevices(handle, kVfCount, FALSE);
    HuxMaskedDebugPrint(kProgressMask, "_BrevGenericTestIov: returning code 0x%08x - %s\n", result,
                        _BrevStatusText(result));
    return result;
}
