// Feature tests of the common pattern that look at power and link-layer
// features: Energy Efficient Ethernet low-power idle around traffic, the
// wake-up filters, line loopback, the DCE arbiters (one traffic class per
// priority) and the congestion-management tag the adapter inserts.
#include "brevfeature_internal.h"
#include "packet/brevpacket.h"

namespace {

using brev::kErrorMask;
using brev::kProgressMask;
using brev::feature::Buffer;

constexpr HUX_STATUS kLpiNotAchieved = 0xC86B8022u;
constexpr HUX_STATUS kWakeUpNotDetected = 0xC86B8020u;
constexpr UINT32 kEeeIntervalMs = 250;
// At the 250 ms interval the 120th call reaches exactly 30000 ms, which is still allowed; the
// 121st, at 30250 ms, is the first one over the limit.
constexpr UINT64 kEeeLimitMs = 30000;
constexpr UINT32 kDcePasses = 500;
// Counted per transmit queue. With two queues tested, a good run sends 20 frames.
constexpr UINT32 kBcnFrames = 10;
constexpr UINT32 kLinkChangeMask = 0x2000;

// The value starts at 0, so a query that fails without storing anything reads as not being in
// low-power idle, and the checks before and after the traffic then fail.
bool Lpi(HUX_ADAPTER_HANDLE handle) {
    UINT32 status = 0;
    (void)HuxGetEeeParameter(handle, HUX_EEE_TX_LPI_STS, &status);
    return status != 0;
}

// The tag's three priority bits (13-15): eight classes need all three.
void SetTci(BREV_PROTOCOL_HEADER* slot, UINT32 priority_bits) {
    // The caller passes on what BrevAddProtocol returned without looking at it, so a missing
    // header slot is dealt with here.
    if (slot == nullptr)
        return;
    // The header slot holds the tag word low byte first. For priority 5 the caller passes 5 << 13
    // = 0xA000: the mask clears the old priority, the low 13 bits stay, and byte 15 receives A0 in
    // its upper three bits.
    UINT16 tci = static_cast<UINT16>(slot->Header[14] | slot->Header[15] << 8);
    tci = static_cast<UINT16>((tci & ~0xE000u) | (priority_bits & 0xE000u));
    slot->Header[14] = static_cast<UINT8>(tci);
    slot->Header[15] = static_cast<UINT8>(tci >> 8);
}

} // namespace

// ---- EEE ---------------------------------------------------------------------------------------------------

void _BrevEeeTestCallback(void* Context) {
    // Called at intervals while the traffic runs, with the context that lives on the stack of
    // _BrevGenericTestEee. Raising the stop word is how it ends the traffic, which has no packet
    // limit of its own.
    auto* context = static_cast<BREV_EEE_CALLBACK_CONTEXT*>(Context);
    HuxMaskedDebugPrint(kProgressMask, "BrevEeeTestCallback: Running the EEE test callback.\n");
    if (context == nullptr || context->Node == nullptr)
        return;
    // Time is counted in intervals, not read from a clock, so the limit is only as exact as the
    // spacing of the calls.
    context->ElapsedMilliseconds += context->Node->TxRxCallback.IntervalMilliseconds;
    if (context->ElapsedMilliseconds > kEeeLimitMs) {
        HuxMaskedDebugPrint(kErrorMask, "BrevEeeTestCallback: Error, test took too much time.\n");
        if (context->Stop != nullptr)
            *context->Stop = 1;
        if (context->Result != nullptr)
            *context->Result = _BrevMakeCode(kLpiNotAchieved);
        context->Finished = 1;
    }
    // Starts at 1, the opposite of Lpi: a query that stores nothing must not look as if the
    // adapter had left low-power idle. Only the low byte is tested.
    UINT32 status = 1;
    (void)HuxGetEeeParameter(context->Node->AdapterHandle, HUX_EEE_TX_LPI_STS, &status);
    // Traffic should bring the transmitter out of low-power idle. Once that is seen the goal is
    // reached and the run is stopped, with the result left as it is.
    if (static_cast<UINT8>(status) == 0) {
        if (context->Stop != nullptr)
            *context->Stop = 1;
        context->Finished = 1;
    }
}

// Checks three moments: the idle link must be in low-power idle, traffic must bring it out, which
// the callback watches for, and it must be back in afterwards. A failure at one moment is recorded
// and the remaining steps still run, so the adapter is put back in order in each case.
HUX_STATUS _BrevGenericTestEee(BREV_ADAPTER_NODE* Node, void* LinkSettings, UINT32* Stop) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // The traffic runs until the callback sets a stop word: there must be one.
    UINT32 local_stop = 0;
    if (Stop == nullptr)
        Stop = &local_stop;
    HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Running the EEE Test\n");
    UINT32 tx_lpi = 0, rx_lpi = 0, lpi_fc = 0;
    (void)HuxGetEeeParameter(handle, HUX_EEE_TX_LPI_EN, &tx_lpi);
    (void)HuxGetEeeParameter(handle, HUX_EEE_RX_LPI_EN, &rx_lpi);
    (void)HuxGetEeeParameter(handle, HUX_EEE_TX_LPI_FC, &lpi_fc);
    // Support counts as enabled at the start only if all three settings are on; with one of them
    // off, the restore at the end switches support off. They have to be read before the reset and
    // the defaults below change them.
    const BOOLEAN initial = tx_lpi != 0 && rx_lpi != 0 && lpi_fc != 0 ? TRUE : FALSE;
    (void)HuxResetAdapter(handle);
    HUX_LINK_SETTINGS local{};
    auto* settings = static_cast<HUX_LINK_SETTINGS*>(LinkSettings);
    // Without settings from the caller the present ones are read and only the loopback mode is
    // changed. The local block is declared at function level because the start and the traffic run
    // use it through the pointer.
    if (settings == nullptr) {
        local.Size = sizeof(local);
        (void)HuxGetLinkSettings(handle, &local);
        HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Setting the PHY loopback.\n");
        local.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
        settings = &local;
    }
    const HUX_LOOPBACK_MODE mode = settings->LoopbackMode;
    HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Setting the default values in the EEE Setup register.\n");
    (void)HuxSetEeeParametersDefaults(handle);
    HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Enabling the EEE support.\n");
    (void)HuxSetEeeSupport(handle, TRUE);

    HUX_STATUS result = HUX_SUCCESS;
    BREV_TXRX_PARAMETERS zero{};
    // The preparation answers 1 when the block's offload mode could not be
    // set.
    const HUX_STATUS started = _BrevStartAdapterForTest(Node, &zero, settings, FALSE);
    if (started != HUX_SUCCESS) {
        result = started;
        HuxMaskedDebugPrint(kErrorMask, "BrevGenericTestEee: Error, adapter did not start. Status code %d.\n", result);
    } else {
        // Computed once, so that the forcing below is undone under the same condition before the
        // adapter is stopped.
        const bool forced = mode == HUX_LOOPBACK_MODE_PHY || mode == HUX_LOOPBACK_MODE_EXTERNAL;
        if (forced) {
            HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Forcing the EEE autoneg.\n");
            (void)HuxSetEeeParameter(handle, HUX_EEE_AN_FORCED, 1);
        }
        // The link needs time without traffic to enter low-power idle before the first check.
        HuxDelayMilliseconds(1000);
        HuxDelayMicroseconds(100);
        if (!Lpi(handle)) {
            result = _BrevMakeCode(kLpiNotAchieved);
            HuxMaskedDebugPrint(kErrorMask, "BrevGenericTestEee: Error, no LPI state before transmit.\n");
        }
        // The callback gets pointers to the stop word, to result and to this local context. It is
        // therefore unregistered before the block ends; leaving earlier would let it write to a
        // dead stack frame.
        BREV_EEE_CALLBACK_CONTEXT context{Node, Stop, &result, 0, 0};
        (void)BrevRegisterTxRxCallback(Node, _BrevEeeTestCallback, kEeeIntervalMs, &context);
        BREV_TXRX_PARAMETERS traffic{};
        // The run is open-ended, and DontResetAdapter asks it to keep the adapter with the EEE
        // settings made above. Its return value is dropped; the verdict comes from the callback
        // and the two idle checks.
        traffic.PacketsToSend = BREV_NO_PACKET_LIMIT;
        traffic.PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
        traffic.DontResetAdapter = TRUE;
        (void)BrevTestTransmitAndReceive(Node, traffic, settings, nullptr, 0, nullptr, Stop);
        // When the callback raised the stop word, it is taken back, so the caller does not mistake
        // the end of the traffic for a stop request from outside. If the callback had not
        // finished, the word is left alone.
        if (context.Finished == 1 && Stop != nullptr)
            *Stop = 0;
        HuxDelayMicroseconds(100);
        // The traffic has just ended, so this check shows that the adapter goes back to low-power
        // idle by itself. Its failure code replaces a result the callback may have stored.
        if (!Lpi(handle)) {
            result = _BrevMakeCode(kLpiNotAchieved);
            HuxMaskedDebugPrint(kErrorMask, "BrevGenericTestEee: Error, no LPI state after transmit.\n");
        }
        (void)BrevUnregisterTxRxCallback(Node);
        if (forced) {
            HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Disabling the EEE autoneg.\n");
            (void)HuxSetEeeParameter(handle, HUX_EEE_AN_FORCED, 0);
        }
        (void)HuxStopAdapter(handle);
    }
    // Placed behind both branches, so the support setting is put back even when the adapter did
    // not start.
    HuxMaskedDebugPrint(kProgressMask, "BrevGenericTestEee: Restoring initial state of EEE support.\n");
    (void)HuxSetEeeSupport(handle, initial);
    return result;
}

// ---- wake-up filters ----------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestWakeUpFilters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "Running Wake Up Filters Test\n");
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    Buffer tx;
    Buffer rx;
    if (!tx || !rx)
        return HUX_RESOURCE_ALLOCATION_FAILED;
    // One filter check: the packet format, whether the frame goes to the adapter's own address,
    // the wake-up bits that may show up for it, and the two messages.
    struct Case {
        UINT32 format;
        bool own_destination;
        HUX_WAKEUP_STATUS allowed;
        const char* pass;
        const char* fail;
    };
    static const Case kCases[3] = {
        {0xFF37000Eu, false, HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_MC_BIT | HUX_WAKEUP_BC_BIT,
         "BrevTestWakeUpFilters: Filter check for MAG / MC / BC passed!\n",
         "BrevTestWakeUpFilters: Error, filter check fail for MAG / MC / BC.\n"},
        {0xFF37000Eu, true, HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_EX_BIT,
         "BrevTestWakeUpFilters: Filter check for MAG / EX passed!\n",
         "BrevTestWakeUpFilters: Error, filter check fail for MAG / EX.\n"},
        {0xFF370001u, false, HUX_WAKEUP_BC_BIT | HUX_WAKEUP_MC_BIT,
         "BrevTestWakeUpFilters: Filter check for BC / MC passed!\n",
         "BrevTestWakeUpFilters: Error, filter check fail for BC / MC.\n"},
    };
    HUX_STATUS status = HUX_SUCCESS;
    // Each case sends one frame, receives it and then reads the wake-up status. The first failing
    // step leaves the loop with its code in status, and the adapter is stopped after the loop.
    for (const Case& c : kCases) {
        Parameters->PacketFormat = c.format;
        (void)BrevClearProtocolInfo(Node);
        (void)BrevAddProtocol(Node, BREV_HEADER_TCP);
        (void)BrevAddProtocol(Node, BREV_HEADER_IPV4);
        (void)BrevAddProtocol(Node, BREV_HEADER_PTP_V2);
        BREV_PROTOCOL_HEADER* link = BrevAddProtocol(Node, BREV_HEADER_ETH_II);
        // The address is put into the header slot and, after the build, once more into the
        // finished frame. The second copy makes sure the frame leaves with the own address
        // whatever the builder did with the first six bytes.
        if (c.own_destination && link != nullptr)
            std::memcpy(link->Header, Node->PermanentNetAddress, 6);
        const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, tx.get());
        if (c.own_destination)
            std::memcpy(tx.get(), Node->PermanentNetAddress, 6);
        // The filters are set and the old status is cleared for each case before its frame is
        // sent. Without the clearing, bits from the previous case would be counted against the
        // next one.
        status = HuxSetWakeUpFilters(handle, HUX_WAKEUP_FILTERS_ALL);
        if (status == HUX_SUCCESS)
            status = HuxClearWakeUpStatus(handle);
        if (status != HUX_SUCCESS)
            break;
        status = _BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, nullptr);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "BrevTestWakeUpFilters: Error, packet did not transmit.\n");
            break;
        }
        UINT32 received = 0;
        status = brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received, Stop, nullptr);
        if (status == BREV_PACKET_NOT_RECEIVED)
            HuxMaskedDebugPrint(kErrorMask, "BrevTestWakeUpFilters: Packet was not received.\n");
        else if (status == BREV_PACKET_FAILED_VALIDATION)
            HuxMaskedDebugPrint(kErrorMask, "BrevTestWakeUpFilters: Packet validation error.\n");
        if (status != HUX_SUCCESS)
            break;
        HuxMaskedDebugPrint(kProgressMask, "BrevTestWakeUpFilters: Test successfully received packet.\n");
        HUX_WAKEUP_STATUS wake = 0;
        status = HuxGetWakeUpStatus(handle, &wake);
        if (status != HUX_SUCCESS)
            break;
        // A bit outside the allowed set fails the case. HUX_WAKEUP_MC_BIT, for example, is
        // accepted in the first and third case but not in the second, where the frame goes to the
        // adapter's own address.
        if ((wake & ~c.allowed) != 0) {
            HuxMaskedDebugPrint(kErrorMask, "%s", c.fail);
            status = _BrevMakeCode(kWakeUpNotDetected);
            break;
        }
        HuxMaskedDebugPrint(kProgressMask, "%s", c.pass);
    }
    (void)HuxStopAdapter(handle);
    return status;
}

// ---- line loopback ---------------------------------------------------------------------------------------------

HUX_STATUS BrevTestLineLoopback(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // Unlike the other tests this one insists on a stop word: the loop below normally ends only
    // through it.
    if (Node == nullptr || Stop == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // This status is the answer if no link change is seen before the stop; otherwise the result of
    // the last line loopback call takes its place.
    HUX_STATUS result = _BrevStartAdapterForTest(Node, nullptr, LinkSettings, FALSE);
    _BrevDetermineAndRunTxRxCallback(Node);
    while (*Stop != 1) {
        // Line loopback is applied again after each link change, not once at the start. The first
        // time round, the change has to come from the link coming up after the adapter was
        // started.
        if (HuxHasLinkChanged(handle) == TRUE) {
            HuxMaskedDebugPrint(kLinkChangeMask, "Link changed interrupt - querying\n");
            // The size field is filled in before the query so that the library knows which layout
            // of the structure it is given.
            Node->CachedLinkState.Size = sizeof(Node->CachedLinkState);
            (void)HuxGetLinkState(handle, &Node->CachedLinkState);
            result = HuxSetLineLoopback(handle, TRUE);
            // An adapter without line loopback ends the test at once. Other errors stay in result
            // and the loop waits for the next link change.
            if (result == HUX_NOT_IMPLEMENTED)
                break;
        }
        // Sets the pace of the polling: a stop request or a link change may be noticed up to 250
        // ms late.
        HuxDelayMilliseconds(250);
    }
    (void)HuxSetLineLoopback(handle, FALSE);
    (void)HuxStopAdapter(handle);
    return result;
}

// ---- DCE arbiters -----------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestDceArbiters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                       HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    Parameters->PacketFormat = 0xFF190001u;
    Parameters->TxQueueNumber = -1;
    UINT32 classes = 0;
    // Switches the arbiters on and fills in the number of traffic classes. That number drives the
    // loop below and the choice of the receive queue, so the call has to come first.
    HUX_STATUS status = HuxSetHwDceArbiterConfiguration(handle, TRUE, &classes);
    if (status != HUX_SUCCESS)
        return status;
    HuxMaskedDebugPrint(kProgressMask, "Running DCE Arbiter test\n");
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    brev::feature::ReadOwnMac(Node);
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        status = HUX_NOT_ENOUGH_SPACE;
    } else {
        // Each pass sends one frame per class. With eight classes a full run comes to 500 * 8 =
        // 4000 frames.
        for (UINT32 pass = 0; pass < kDcePasses && status == HUX_SUCCESS; ++pass) {
            for (UINT32 i = 0; i < classes; ++i) {
                (void)BrevClearProtocolInfo(Node);
                BREV_PROTOCOL_HEADER* link = BrevAddProtocol(Node, BREV_HEADER_VLAN_ETH_II);
                // The class number is used as the priority, moved up to bits 13 to 15: class 3
                // gives 0x6000.
                SetTci(link, i << 13);
                if (link != nullptr)
                    std::memcpy(link->Header, Node->PermanentNetAddress, 6);
                const UINT16 length = BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, tx.get());
                (void)_BrevSetTxRxQueue(Node, Parameters, TRUE);
                UINT32 flags = 1;
                (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
                (void)BrevClearProtocolInfo(Node);
                // The frame of class i is expected on the first queue of its group, with groups as
                // wide as the number of classes. With eight classes, class 3 is looked for on
                // queue 24; with four, on queue 12.
                const UINT32 queue = i * classes;
                (void)HuxSetCurrentRxQueue(handle, queue);
                UINT32 received = 0;
                const HUX_STATUS got = brev::feature::Receive(Node, Parameters, queue, rx, &received, Stop, nullptr);
                // The break leaves only the loop over the classes; the outer loop ends because
                // status is no longer success.
                if (got == BREV_PACKET_NOT_RECEIVED) {
                    HuxMaskedDebugPrint(kErrorMask, "Packet was not received on expected queue in DCE arbiter test.\n");
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    break;
                }
                // Other receive errors are kept but do not break off the pass: the remaining
                // classes are still tried, and a later success does not clear the code. The outer
                // loop then stops.
                if (got != HUX_SUCCESS)
                    status = got;
            }
        }
        brev::feature::Units(Node, FALSE);
        (void)HuxStopAdapter(handle);
    }
    (void)HuxSetHwDceArbiterConfiguration(handle, FALSE, &classes);
    return status;
}

// ---- the congestion-management tag ----------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestBcnTx(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "BCN Tx Test Info: Test Started.\n");
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    brev::feature::DescriptorTypes(Node, HUX_DESC_ADVANCED);
    const HUX_STATUS loop = _BrevSetPreferredLoopbackMode(Node, LinkSettings);
    // Without a working loopback no frame could come back, so the test gives up here and hands on
    // the code of the loopback set-up, after clearing the offload mode and stopping the adapter.
    if (loop != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestBcnTx: Could not setup link 0x%08x - %s\n", loop,
                            _BrevStatusText(loop));
        (void)HuxSetOffloadMode(handle, 0);
        (void)HuxStopAdapter(handle);
        return loop;
    }
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    brev::feature::ReadOwnMac(Node);
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        HuxMaskedDebugPrint(kProgressMask, " _BrevGenericTestBcnTx: Memory allocation error \n");
        (void)HuxSetOffloadMode(handle, 0);
        (void)HuxStopAdapter(handle);
        return HUX_NOT_ENOUGH_SPACE;
    }
    Parameters->TxQueueNumber = 0;
    Parameters->RxQueueNumber = 0;
    Parameters->PacketFormat = 0xFF190001u;
    (void)HuxSetCurrentRxQueue(handle, 0);
    (void)HuxSetCurrentTxQueue(handle, 0);
    const UINT32 transmit_queues = HuxGetTxQueueCount(handle);
    // At most two queues are tried: eight transmit queues give 2, a single one gives 1. Two are
    // enough to see that the tag follows the queue number.
    const UINT32 tested = transmit_queues > 1 ? 2 : transmit_queues;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = 0; q < tested && status == HUX_SUCCESS; ++q) {
        Parameters->TxQueueNumber = static_cast<INT32>(q);
        (void)HuxSetCurrentTxQueue(handle, q);
        for (UINT32 k = 0; k < kBcnFrames; ++k) {
            const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
            (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, nullptr);
            // Leaves the frame a little time to come round before it is fetched. All frames are
            // expected on receive queue 0, whichever transmit queue they used.
            HuxDelayMilliseconds(2);
            UINT32 received = 0;
            if (brev::feature::Receive(Node, Parameters, 0, rx, &received, Stop, nullptr) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kErrorMask,
                                    "BCN Tx Test Failed: Packet %d was not received on expected queue %d.\n", q, 0);
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            const UINT8* r = rx.get();
            // The last byte is the complement of the transmit queue number: FF for queue 0 and FE
            // for queue 1. A tag that stayed the same for both queues would therefore fail on the
            // second one.
            const UINT8 expected[4] = {0x88, 0x86, 0x00, static_cast<UINT8>(~q)};
            if (std::memcmp(r + 16, expected, 4) != 0) {
                HuxMaskedDebugPrint(kErrorMask, "BCN tag not inserted correctly.\n");
                HuxMaskedDebugPrint(kErrorMask, "  BCN tag Received: %X %X %X %X  Expected: %X %X %X %X \n", r[16],
                                    r[17], r[18], r[19], expected[0], expected[1], expected[2], expected[3]);
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
            // The tag must be added and not written over existing bytes, so the frame has to grow
            // by exactly four: 60 bytes sent must come back as 64.
            if (received != length + 4u) {
                HuxMaskedDebugPrint(kErrorMask, "BCN tag not inserted correctly. \n");
                HuxMaskedDebugPrint(kErrorMask, "Expected packet size %X, Received packet size %X \n", length + 4u,
                                    received);
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                break;
            }
        }
    }
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(kProgressMask, "BCN Tx test passed: CM tag inserted correctly.\n");
    (void)HuxSetOffloadMode(handle, 0);
    (void)HuxStopAdapter(handle);
    return status;
}
