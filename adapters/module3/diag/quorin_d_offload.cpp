// The 10-gigabit routines the framework's offload engines call: the IPv4
// checksum status of a received frame, the SCTP CRC check, the 5-tuple and
// tunnel filter set-ups, and the DMA-coalescing test.
#include "quorin_d.h"

#include <cstring>

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"

#include "quorin_i.h"

namespace quorin_d_offload {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A0002u;
// Receive write-back, fourth dword: IPv4 checksum done and checksum error.
constexpr UINT32 kIpv4ChecksumDone = 0x40u;
constexpr UINT32 kIpv4ChecksumError = 0x8000u;
// The SCTP check's MAC range, packet-type and status bits.
constexpr HUX_MAC_TYPE kSctpFirstMac = 0x30002;
// Both ends of the range are inclusive.
constexpr HUX_MAC_TYPE kSctpLastMac = 0x30063;
constexpr UINT32 kSctpPacketType = 0x400u;
constexpr UINT32 kSctpStatus = 0x20u;
constexpr UINT32 kSctpCrcError = 0x40000000u;
// A 14-byte Ethernet header and a 20-byte IPv4 header without options put the SCTP header at byte
// 34.
constexpr UINT32 kSctpHeaderOffset = 34;
constexpr UINT32 kCoalescingControl = 0x2400u;

// The 5-tuple mask of each filter priority 1 to 7.
constexpr UINT8 kTupleMaskByPriority[7] = {16, 15, 13, 14, 12, 4, 0};

// Bytes 12 34 56 78 in hex give 0x12345678. The casts come before the shifts because a byte of
// 0x80 or more, promoted to a signed int, would not fit after a shift by 24.
UINT32 ReadBigEndian32(const UINT8* Bytes) {
    return static_cast<UINT32>(Bytes[0]) << 24 | static_cast<UINT32>(Bytes[1]) << 16 |
           static_cast<UINT32>(Bytes[2]) << 8 | Bytes[3];
}

} // namespace quorin_d_offload

// The return value says whether the test frame arrived with its checksum examined; whether that
// checksum was good goes out through ChecksumGood. A frame with a bad checksum therefore still
// returns success.
HUX_STATUS _BrevQuorinReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood) {
    (void)Ignored;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 queue = HuxGetCurrentRxQueue(handle);
    const UINT32 pending = _BrevPollForPendingRxResource(Node, queue, 200);
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    // A missing buffer and an empty queue are reported alike, as a packet not received.
    if (buffer == nullptr || pending == 0) {
        HUX_FREE(buffer);
        return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    }
    // Declared outside the loop because the descriptor of the matching frame is evaluated after
    // the loop has ended.
    HUX_GENERIC_DESCRIPTOR descriptor{};
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    // Takes frames off the queue until one is recognised as the test's own. Foreign frames are
    // discarded, and a failed receive call ends the search with the not-received status.
    for (;;) {
        // Reset on each turn, so every receive call is offered the whole buffer.
        UINT32 length = BREV_ENGINE_BUFFER_BYTES;
        UINT32 flags = 0;
        if (HuxReceiveDataAndDescriptorOnQueue(handle, queue, buffer, &length, &flags, &descriptor) != HUX_SUCCESS)
            break;
        if (_BrevIsPacketMyPacketOnQueue(Node, buffer, Parameters, queue)) {
            status = HUX_SUCCESS;
            break;
        }
    }
    // The frame itself is no longer needed; the verdict comes from the descriptor alone.
    HUX_FREE(buffer);
    if (status != HUX_SUCCESS)
        return status;
    // The upper half of the second 64-bit word is the fourth dword. A HighPart of
    // 0x0000804000000000 gives 0x8040, which has both the done and the error bit.
    const UINT32 word3 = static_cast<UINT32>(descriptor.HighPart >> 32);
    // The error bit says something only if the hardware did the check, so the done bit is tested
    // first.
    if ((word3 & quorin_d_offload::kIpv4ChecksumDone) == 0) {
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
        return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    }
    // The output is optional, and it is not written on the failure paths above.
    if (ChecksumGood != nullptr)
        *ChecksumGood = (word3 & quorin_d_offload::kIpv4ChecksumError) == 0 ? TRUE : FALSE;
    return HUX_SUCCESS;
}

// Judges one received frame in one of two ways. With transmit checksum offload enabled, the CRC in
// the frame must match the expected one; otherwise the receive error bit must agree with
// Corrupted.
HUX_STATUS _BrevQuorinValidateSctpTxRxOffload(BREV_ADAPTER_NODE* Node, UINT32 PacketType, UINT32 Ignored1,
                                              UINT32 Status, UINT32 Ignored2, UINT32 ExpectedCrc, UINT8* Frame,
                                              UINT32 Corrupted) {
    (void)Ignored1;
    (void)Ignored2;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const HUX_STATUS failure = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    const HUX_MAC_TYPE mac = HuxGetMacType(handle);
    if (mac < quorin_d_offload::kSctpFirstMac || mac > quorin_d_offload::kSctpLastMac)
        return failure;
    // Both bits are required before the CRC bit is consulted: it tells nothing about a frame not
    // recognised as SCTP.
    if ((PacketType & quorin_d_offload::kSctpPacketType) == 0 || (Status & quorin_d_offload::kSctpStatus) == 0) {
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "SCTP packet is not recognized.\n");
        return failure;
    }
    const bool crc_error = (Status & quorin_d_offload::kSctpCrcError) != 0;
    const UINT32 offloads = handle->OffloadInfo.EnabledOffload;
    // This branch returns in each case, so Corrupted is ignored while transmit offload is on.
    // Frame is read only here.
    if ((offloads & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0) {
        UINT32 header = quorin_d_offload::kSctpHeaderOffset;
        // If both offloads are enabled, the CTS length is used. The 20 bytes added to either
        // length cover an IPv4 header without options.
        if ((offloads & HUX_OFFLOAD_CTS_L2) != 0)
            header = _BrevGetCtsSiaHeaderLength(Node, HUX_OFFLOAD_CTS_L2) + 20;
        else if ((offloads & HUX_OFFLOAD_SIA) != 0)
            header = _BrevGetCtsSiaHeaderLength(Node, HUX_OFFLOAD_SIA) + 20;
        // The checksum is the third field of the SCTP common header, 8 bytes in. In a plain frame
        // it takes up bytes 42 to 45.
        const UINT32 crc = quorin_d_offload::ReadBigEndian32(Frame + header + 8);
        HuxMaskedDebugPrint(quorin_d_offload::kProgress, "\nPacketChecksum in Rx'd buffer = %08X\n", crc);
        // A matching value is not enough: the receiver must not have flagged a CRC error either.
        if (!crc_error && crc == ExpectedCrc) {
            HuxMaskedDebugPrint(quorin_d_offload::kProgress, "SCTP Tx CRC offload passed.\n");
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "SCTP CRC offload failed.\n");
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "Checksum = %08X.  Expected checksum = %08X.\n", crc,
                            ExpectedCrc);
        return failure;
    }
    // For a deliberately corrupted frame the meaning is reversed: the error bit has to be set for
    // a pass. Only the value 1 selects this case.
    if (Corrupted == 1) {
        if (crc_error) {
            HuxMaskedDebugPrint(quorin_d_offload::kProgress, "TestPass1: SCTP CRC error bit set passed.\n");
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "TestPass1: SCTP CRC error bit set failed.\n");
        return failure;
    }
    if (!crc_error) {
        HuxMaskedDebugPrint(quorin_d_offload::kProgress, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(quorin_d_offload::kErrors, "TestPass 0: SCTP CRC error bit not set failed.\n");
    return failure;
}

// Fills the caller's filter array with distinct values derived from the index and programs them
// all at once. The array must have room for as many entries as the adapter reports filters.
HUX_STATUS _BrevQuorinConfigureTupleFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_5TUPLE_INFO* Info, UINT32 Ignored) {
    (void)Ignored;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE);
    const UINT32 queues = HuxGetRxQueueCount(handle);
    Info->PacketType.ProtocolMask = 7;
    // Remembers for which protocol values a default queue has been chosen, so the first filter
    // found keeps it.
    bool default_set[3] = {false, false, false};
    // Without an array the loop is skipped, but the other settings are still handed to the
    // hardware call.
    for (UINT32 i = 0; i < filters && Info->FilterInfo != nullptr; ++i) {
        HUX_5TUPLE_FILTER_INFO& filter = Info->FilterInfo[i];
        // Cycles through 1 to 7: index 6 has priority 7 and index 7 starts again at 1. The mask
        // table is indexed from 0, hence the subtraction below.
        const UINT32 priority = i % 7 + 1;
        filter.Priority = static_cast<UINT8>(priority);
        filter.Mask = quorin_d_offload::kTupleMaskByPriority[priority - 1];
        // Sources start at 1 and destinations at 257, so for up to 256 filters no value appears on
        // both sides. The ports follow the same pattern.
        filter.SourceIpaddress = i + 1;
        filter.DestIpaddress = i + 257;
        filter.DestPort = static_cast<UINT16>(i + 1);
        filter.SourcePort = static_cast<UINT16>(i + 257);
        // Priority 2 alternates between protocols 1 and 2: index 1 gets 2, index 8 gets 1.
        // Priority 1 has protocol 0, and the others cycle through 0 to 2.
        if (priority == 2)
            filter.ProtocolType = static_cast<UINT8>((i & 1) + 1);
        else if (priority == 1)
            filter.ProtocolType = 0;
        else
            filter.ProtocolType = static_cast<UINT8>(i % 3);
        // Guards the remainder against a division by zero; with no queues the filter's queue
        // fields stay as the caller left them.
        if (queues != 0) {
            filter.RxQueue = static_cast<UINT8>(i % queues);
            filter.QueueEnable = TRUE;
        }
        // With 16 queues, index 1 sets the default of protocol 2 to queue 1, and index 8 that of
        // protocol 1 to queue 8. Later filters of priority 2 leave both alone.
        if (priority == 2 && !default_set[filter.ProtocolType]) {
            default_set[filter.ProtocolType] = true;
            Info->DefaultQueue[filter.ProtocolType] = filter.RxQueue;
        }
    }
    Info->DeleteAll = TRUE;
    return HuxSetTupleParams(handle, Info, TRUE);
}

// Programs one active filter that sends its matches to Queue, with the remaining entries disabled.
// The offload selection in Parameters is changed even if the method then fails.
HUX_STATUS _BrevRastovelConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Queue,
                                                           BREV_TXRX_PARAMETERS* Parameters) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_FLOW_DIRECTION);
    Parameters->EnableOffloads = HUX_OFFLOAD_FLOW_DIRECTOR;
    // With no filters there is no entry 0 to program.
    if (filters == 0)
        return HUX_INVALID_PARAMETER;
    HUX_FLOWDIRECTOR_INFO info{};
    info.FilterInfo =
        static_cast<HUX_FLOWDIRECTOR_FILTER_INFO*>(HUX_ALLOC(sizeof(HUX_FLOWDIRECTOR_FILTER_INFO) * filters));
    if (info.FilterInfo == nullptr) {
        HuxMaskedDebugPrint(quorin_d_offload::kErrors, "Failed to allocate memory for Flow Director filters.\n");
        return quorin_d_offload::kAllocationFailed;
    }
    // Entries beyond the first get just one field set below, so the rest of each has to be zeroed
    // here.
    memset(info.FilterInfo, 0, sizeof(HUX_FLOWDIRECTOR_FILTER_INFO) * filters);
    HUX_FLOWDIRECTOR_FILTER_INFO& first = info.FilterInfo[0];
    first.FlowId.FlowType = 13;
    // The entry holds 8 bits for the queue, so only the low byte of Queue is kept.
    first.RxQueue = static_cast<UINT8>(Queue);
    first.QueueEnable = TRUE;
    first.Disable = FALSE;
    first.FilterMode = 0x400000u;
    for (UINT32 i = 1; i < filters; ++i)
        info.FilterInfo[i].Disable = TRUE;
    info.PerfectMatch = TRUE;
    info.DeleteAll = TRUE;
    info.DropQueue = 0;
    const HUX_STATUS status = HuxSetFDParams(handle, &info, TRUE);
    // The array belongs to this method and is released after the hardware call, whatever its
    // outcome. Hence the status is saved first.
    HUX_FREE(info.FilterInfo);
    // Failures of the call are folded into one code; the caller cannot tell them apart.
    return status == HUX_SUCCESS ? HUX_SUCCESS : HUX_INVALID_PARAMETER;
}

// Runs an ordinary transmit test in MAC loopback with coalescing on, paced by the value found in
// the control register. Its result is that of the transmit test.
HUX_STATUS _BrevRastovelTestDmac(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 control = 0;
    (void)HuxReadMacRegister32(handle, quorin_d_offload::kCoalescingControl, &control);
    // Coalescing is switched on and left on.
    (void)HuxWriteMacRegister32(handle, quorin_d_offload::kCoalescingControl, control | 0x80000000u);
    BREV_TXRX_PARAMETERS block{};
    block.PacketsToSend = 100;
    // The low 16 bits times 64: a field of 0x10 gives a pacing of 1024. The largest field, 0xFFFF,
    // gives 4194240 and fits in 32 bits.
    block.PacketPacingMicrosecondValue = (control & 0xFFFFu) << 6;
    block.PacketFormat = 0xFF010000u;
    block.IgnoreLinkStatus = TRUE;
    HUX_LINK_SETTINGS settings{};
    settings.Size = 32;
    settings.AutoNegEnabled = FALSE;
    settings.AutoNegAdvertisedSpeedDuplex = 0x80;
    settings.ForcedSpeedDuplex = 0x80;
    settings.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    // A local flag that is never set here, so the caller has no means of stopping the run through
    // it.
    UINT32 stop = 0;
    return BrevTestTransmit(Node, block, &settings, nullptr, 0, nullptr, &stop);
}
