// The gigabit family's short feature routines: the DMA-coalescing test, the
// 5-tuple filter set-up of the generic 5-tuple test, the SCTP CRC and the
// IPv4 receive-checksum checks the generic offload engines call for each
// received frame, and the PF to VF mailbox round trip.
#include <cstring>

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "ombrel_d_features.h"
#include "ombrel_i.h"
#include "os/os_i.h"
#include "tarsk_mbx.h"

namespace ombrel_d_checks {

// Holds five entry points that each take an adapter node and drive the controller through the Hux
// and tarsk calls; they share no state of their own and can be called in any order. Some carry out
// a whole operation, such as a loopback transmit run or the programming of a filter table, while
// the two checksum checks judge received frames from the status bits the hardware left. A zero
// status means the routine did its work; the IPv4 check reports its verdict separately, through an
// output byte.
constexpr UINT32 kDmaCoalescing = 0x2508;
constexpr UINT32 kDmaCoalescingEnable = 0x80000000u;
constexpr UINT32 kDmaCoalescingStatus = 0x3F1C;

// Receive write-back, fourth dword: IPv4 checksum computed, and in error.
constexpr UINT32 kIpv4Checked = 1u << 6;
constexpr UINT32 kIpv4Error = 1u << 14;
// SCTP: packet type recognised, checksum done, CRC error.
constexpr UINT32 kSctpPacket = 0x400;
constexpr UINT32 kSctpChecked = 0x20;
constexpr UINT32 kSctpCrcError = 0x20000000u;
constexpr HUX_OFFLOAD_CAPABILITIES kSctpTransmitCrcOnly = 0x200000;

constexpr UINT32 kRxBufferBytes = 16384;

// The read status is dropped. The value starts at 0, so a read that fails without storing anything
// yields 0.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

UINT32 MacType(BREV_ADAPTER_NODE* Node) { return static_cast<UINT32>(HuxGetMacType(Node->AdapterHandle) & 0xFFFFu); }

} // namespace ombrel_d_checks

HUX_STATUS _BrevJornakTestDmac(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // This is the value from before the enable bit is set; its low 14 bits pace the transmit run
    // below.
    const UINT32 control = ombrel_d_checks::Read(handle, ombrel_d_checks::kDmaCoalescing);
    // Coalescing stays on after the test.
    (void)HuxWriteMacRegister32(handle, ombrel_d_checks::kDmaCoalescing,
                                control | ombrel_d_checks::kDmaCoalescingEnable);
    (void)ombrel_d_checks::Read(handle, ombrel_d_checks::kDmaCoalescingStatus);

    BREV_TXRX_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.PacketsToSend = 100;
    // The low 14 bits times 64 give the pacing: a field of 0x10 gives 16 * 64 = 1024 microseconds,
    // and the largest, 0x3FFF, gives 1048512.
    parameters.PacketPacingMicrosecondValue = (control & 0x3FFFu) << 6;
    parameters.PacketFormat = 0xFF010000u;
    // Link status is ignored because the frames loop back inside the MAC. The run is told not to
    // reset or restart the adapter, so that the enable bit written above is still in force while
    // it sends.
    parameters.IgnoreLinkStatus = TRUE;
    parameters.DontResetAdapter = TRUE;
    parameters.DontStartAdapter = TRUE;

    HUX_LINK_SETTINGS link;
    std::memset(&link, 0, sizeof(link));
    link.Size = 32;
    link.AutoNegEnabled = FALSE;
    link.AutoNegAdvertisedSpeedDuplex = 0x20;
    link.AutoNegAdvertisedFlowControl = static_cast<HUX_FLOW_CONTROL>(0);
    link.ForcedSpeedDuplex = 0x20;
    link.LoopbackMode = HUX_LOOPBACK_MODE_MAC;
    link.WaitForAutoNegToComplete = FALSE;
    link.AutoNegAdvertisedMode = static_cast<HUX_AUTONEG_MODE>(0);

    UINT32 result = 0;
    const HUX_STATUS status = BrevTestTransmit(Node, parameters, &link, nullptr, 0, nullptr, &result);
    if (status != 0)
        return status;
    (void)ombrel_d_checks::Read(handle, ombrel_d_checks::kDmaCoalescingStatus);
    return 0;
}

// The hardware's tuple filter count decides how many entries are filled, so the caller's
// FilterInfo must have room for that many.
HUX_STATUS _BrevOmbrelConfigureTupleFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_5TUPLE_INFO* Info, UINT32) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 filters = HuxGetFilterCount(handle, HUX_HW_FILTER_TYPE_TUPLE);
    UINT32 queues = HuxGetRxQueueCount(handle);
    // The queue number below is taken modulo this count, so a count of zero would divide by zero.
    if (queues == 0)
        queues = 1;
    Info->PacketType.ProtocolMask = 7;
    for (UINT32 j = 0; j < filters; ++j) {
        HUX_5TUPLE_FILTER_INFO& entry = Info->FilterInfo[j];
        // Priorities cycle through 1 to 7: entry 0 gets 1, entry 6 gets 7 and entry 7 starts again
        // at 1.
        const UINT32 priority = j % 7 + 1;
        entry.Priority = static_cast<UINT8>(priority);
        switch (priority) {
        case 2:
        case 3:
            entry.Mask = 8;
            break;
        case 7:
            entry.Mask = 0;
            break;
        default:
            entry.Mask = 16;
            break;
        }
        // No two entries share an address pair, and sources and destinations do not overlap in the
        // first 256 entries. Entry 5 gets source 6, destination 262 and port 6.
        entry.SourceIpaddress = j + 1;
        entry.DestIpaddress = j + 257;
        entry.DestPort = static_cast<UINT16>(j + 1);
        // Priorities 1, 2 and 3 are tied to protocol types 0, 1 and 2, so three or more filters
        // set the default queue of each type below. Priorities 4, 5 and 7 follow the index: entry
        // 3 has type 0 and entry 4 has type 1.
        switch (priority) {
        case 1:
            entry.ProtocolType = 0;
            break;
        case 2:
        case 6:
            entry.ProtocolType = 1;
            break;
        case 3:
            entry.ProtocolType = 2;
            break;
        default:
            entry.ProtocolType = static_cast<UINT8>(j % 3);
            break;
        }
        // The default queue of the protocol takes the entry's queue as the
        // caller left it.
        if (priority <= 3)
            Info->DefaultQueue[entry.ProtocolType] = entry.RxQueue;
        entry.RxQueue = static_cast<UINT8>(j % queues);
        entry.QueueEnable = TRUE;
    }
    Info->DeleteAll = TRUE;
    return HuxSetTupleParams(handle, Info, TRUE);
}

// Each rejection returns the same code, so only the log tells them apart; the one for MAC types up
// to 63 logs nothing.
HUX_STATUS _BrevOmbrelValidateSctpTxRxOffload(BREV_ADAPTER_NODE* Node, UINT32 PacketType, UINT32, UINT32 Status, UINT32,
                                              UINT32 ExpectedCrc, UINT8* Frame, UINT32 Corrupted) {
    const HUX_STATUS failure = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    if (ombrel_d_checks::MacType(Node) <= 63)
        return failure;
    if ((PacketType & ombrel_d_checks::kSctpPacket) == 0) {
        HuxMaskedDebugPrint(0x900000, "SCTP packet is not recognized.\n");
        return failure;
    }
    // An exact match, not a bit test: with any other offload enabled too, the descriptor bits
    // further down decide instead of the frame's bytes. The CRC sits at byte 42 of an untagged
    // frame, after 14 bytes of Ethernet header, 20 of IPv4 header without options and 8 of SCTP
    // header. Bytes 12 34 56 78 are read as 0x12345678.
    if (Node->AdapterHandle->OffloadInfo.EnabledOffload == ombrel_d_checks::kSctpTransmitCrcOnly) {
        // The CRC the transmit side inserted, as it arrived.
        const UINT32 found = static_cast<UINT32>(Frame[42]) << 24 | static_cast<UINT32>(Frame[43]) << 16 |
                             static_cast<UINT32>(Frame[44]) << 8 | Frame[45];
        HuxMaskedDebugPrint(0x100000, "\nPacketChecksum in Rx'd buffer = %08X\n", found);
        if ((Status & ombrel_d_checks::kSctpCrcError) == 0 && found == ExpectedCrc) {
            HuxMaskedDebugPrint(0x100000, "SCTP Tx CRC offload passed.\n");
            return 0;
        }
        HuxMaskedDebugPrint(0x900000, "SCTP CRC offload failed.\n");
        HuxMaskedDebugPrint(0x900000, "Checksum = %08X.  Expected checksum = %08X.\n", found, ExpectedCrc);
        return failure;
    }
    // The error bit says something only once the hardware has done the checksum, so this test has
    // to come before it.
    if ((Status & ombrel_d_checks::kSctpChecked) == 0) {
        HuxMaskedDebugPrint(0x900000, "TestPass 0: SCTP Rx Checksum wasn't enabled.\n");
        return failure;
    }
    const bool error = (Status & ombrel_d_checks::kSctpCrcError) != 0;
    // A frame sent with a damaged CRC passes only if the hardware flagged it. Any value other than
    // 1 means an intact frame, for which a raised error bit is the failure.
    if (Corrupted == 1) {
        if (error) {
            HuxMaskedDebugPrint(0x100000, "TestPass1: SCTP CRC error bit set passed.\n");
            return 0;
        }
        HuxMaskedDebugPrint(0x900000, "TestPass1: SCTP CRC error bit set failed.\n");
        return failure;
    }
    if (!error) {
        HuxMaskedDebugPrint(0x100000, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return 0;
    }
    HuxMaskedDebugPrint(0x900000, "TestPass 0: SCTP CRC error bit not set failed.\n");
    return failure;
}

// Good is written only when 0 is returned; on any other status the caller's byte is left as it
// was.
HUX_STATUS _BrevOmbrelReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32*,
                                                  UINT8* Good) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 queue = HuxGetCurrentRxQueue(handle);
    auto* buffer = static_cast<UINT8*>(HUX_ALLOC(ombrel_d_checks::kRxBufferBytes));
    if (buffer == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    std::memset(buffer, 0, ombrel_d_checks::kRxBufferBytes);
    UINT32 descriptor[4] = {};
    // This stays the answer when nothing becomes pending, or when a receive fails before the
    // test's own frame turns up.
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    if (_BrevPollForPendingRxResource(Node, queue, 200) != 0) {
        bool mine = false;
        while (!mine) {
            // The length is passed by address, so it is set back to the full buffer size for each
            // frame.
            UINT32 length = ombrel_d_checks::kRxBufferBytes;
            UINT32 flags = 0;
            if (HuxReceiveDataAndDescriptorOnQueue(handle, queue, buffer, &length, &flags, descriptor) != 0)
                break;
            mine = _BrevIsPacketMyPacketOnQueue(Node, buffer, Parameters, queue) != FALSE;
        }
        if (mine) {
            // A wrong checksum is a result, not a failure of this routine: a fourth dword of
            // 0x4040 gives status 0 with Good FALSE, 0x0040 gives status 0 with Good TRUE, and
            // 0x4000 fails because the checksum was not computed.
            if (descriptor[3] & ombrel_d_checks::kIpv4Checked) {
                *Good = (descriptor[3] & ombrel_d_checks::kIpv4Error) ? FALSE : TRUE;
                status = 0;
            } else {
                HuxMaskedDebugPrint(0x900000, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
                status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            }
        }
    }
    HUX_FREE(buffer);
    return status;
}

HUX_STATUS _BrevOmbrelTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE*, UINT32) {
    HuxMaskedDebugPrint(0x100000, "\n_BrevOmbrelTestIovMailbox Testing VF Mailbox\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    struct tarsk_hw* hw = handle != nullptr ? _HuxOmbrelHw(handle) : nullptr;
    HUX_VIRTUAL_MAIL_MSG message;
    std::memset(&message, 0, sizeof(message));
    message.VfNumber = 0;
    message.MsgSize = 1;
    message.MsgData[0] = 0xDEADBEEFu;
    // Starts at 0 so that a missing hw, or a read that stores nothing, cannot match the pattern.
    UINT32 word = 0;
    if (hw != nullptr) {
        // The two calls' statuses are not looked at: the word tells.
        HuxMaskedDebugPrint(0x100000, " Sending message 0xDEADBEEF from PF to VF0\n");
        (void)tarsk_write_mbx(hw, message.MsgData, message.MsgSize, 0);
        HuxMaskedDebugPrint(0x100000, " Receiving message on VF\n");
        (void)tarsk_read_mbx(hw, &word, 1, 0);
    }
    if (word == 0xDEADBEEFu) {
        HuxMaskedDebugPrint(0x100000, " Mail sent successfully\n");
        return 0;
    }
    HuxMaskedDebugPrint(0x900000, " Message was not correct. Received nothing or 0x%08x instead of 0xDEADBEEF\n", word);
    return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
}
