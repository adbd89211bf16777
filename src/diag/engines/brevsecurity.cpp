// Integrity offloads in loopback: SCTP CRC32c validation on receive and
// insertion on transmit (the family's SCTP check in slot 13 reads the
// verdict from the receive descriptor), IPsec processing of frames of every
// security association, IPsec together with TCP segmentation, and the
// public call that programs a table of random associations.
#include <cstdlib>

#include "brevfeature_internal.h"
#include "core/devicegen_i.h"
#include "packet/brevpacket.h"

namespace {

using brev::kErrorMask;
using brev::kProgressMask;
using brev::feature::Buffer;

// Frames for each pass: the receive test runs two passes and so sends up to 200 frames, the
// transmit test up to 100.
constexpr UINT32 kSctpFrames = 100;
constexpr UINT32 kIpSecFrames = 1500;
constexpr UINT32 kIcvBytes = 16;
constexpr UINT32 kSegmentBufferBytes = 18252;
// Room for 32 segment lengths of four bytes each. A frame must not be cut into more segments than
// that, nor into more bytes than the segment buffer holds.
constexpr UINT32 kSegmentTableBytes = 128;

HUX_STATUS Invalid() { return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION); }

UINT32 SctpFormat(UINT32 offloads) {
    // With both flags set the CTS_L2 format wins, as it is tested first.
    if ((offloads & HUX_OFFLOAD_CTS_L2) != 0)
        return 0xFF310001u;
    if ((offloads & HUX_OFFLOAD_SIA) != 0)
        return 0xFF340001u;
    return 0xFF0C0001u;
}

// The preparation both SCTP tests share; answers FALSE when the buffers
// are missing.
void PrepareSctp(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* settings, UINT32* stop) {
    (void)_BrevStartAdapterForTest(node, p, settings, TRUE);
    // The SCTP check is handed the four descriptor words of each frame, and this selects the
    // descriptor type they are written in.
    brev::feature::DescriptorTypes(node, HUX_DESC_ADVANCED);
    (void)brev::feature::PrepareLink(node, p, settings, stop);
    brev::feature::ReadOwnMac(node);
}

// Leaves the adapter stopped with its offloads off; unlike the IPsec tests, the SCTP tests do not
// bring back the mode from before.
void SctpCleanUp(BREV_ADAPTER_NODE* node) {
    (void)HuxSetOffloadMode(node->AdapterHandle, 0);
    (void)HuxStopAdapter(node->AdapterHandle);
}

// Receives the test's frame from queue 0 with its descriptor. FALSE when
// nothing of ours came.
bool ReceiveSctp(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, Buffer& rx, UINT32* length, UINT32 words[4],
                 bool receive_test) {
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    // The number of waiting frames is taken once and bounds the search below; frames that arrive
    // later are left for the next call.
    const UINT32 pending = _BrevPollForPendingRxResource(node, 0, 200);
    if (pending == 0) {
        HuxMaskedDebugPrint(kErrorMask,
                            receive_test ? "No packet received \n" : "No Packet in SCTP CRC offload test\n");
        return false;
    }
    // Frames that are not the test's are read and dropped until one matches. A failed receive ends
    // the search even if more frames were counted.
    for (UINT32 i = 0; i < pending; ++i) {
        UINT32 descriptor[4] = {};
        UINT32 flags = 0;
        *length = rx.size();
        // length carries the buffer size into the receive call and the frame length out of it, so
        // it is set again for every frame. Clearing the buffer keeps bytes of a longer earlier
        // frame from showing up behind a shorter one.
        rx.clear();
        if (HuxReceiveDataAndDescriptorOnQueue(handle, 0, rx.get(), length, &flags, descriptor) != HUX_SUCCESS) {
            if (receive_test)
                HuxMaskedDebugPrint(kErrorMask, "No packet received \n");
            return false;
        }
        HuxMaskedDebugPrint(kProgressMask,
                            receive_test ? "RxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n"
                                         : "\nRxDescriptor: LowPart = %08X, %08X, HighPart = %08X, %08X\n",
                            descriptor[1], descriptor[0], descriptor[3], descriptor[2]);
        // Only a matching frame's descriptor reaches the caller; on failure words is left
        // untouched.
        if (_BrevIsPacketMyPacketOnQueue(node, rx.get(), p, 0) == TRUE) {
            HuxMaskedDebugPrint(kProgressMask, "Received Packet: \n");
            _BrevDebugPrintPacket(rx.get(), *length);
            for (UINT32 w = 0; w < 4; ++w)
                words[w] = descriptor[w];
            return true;
        }
    }
    return false;
}

HUX_STATUS CallSctpCheck(BREV_ADAPTER_NODE* node, const UINT32 words[4], UINT32 expected, UINT8* frame, UINT32 pass) {
    // A family without this check makes the test fail with HUX_NOT_IMPLEMENTED at its first
    // received frame, since both tests stop on a status other than success.
    const auto slot = node->DiagFunctions.BrevFuncSctpOffloadCheck;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    return slot(node, words[0], words[1], words[2], words[3], expected, frame, pass);
}

// The association table of the IPsec tests: S records.
void FillAssociations(HUX_IPSEC_SA_INFO* table, UINT32 count, bool segmentation) {
    // The values follow from the row number, so each run programs the same table. Row 5 without
    // segmentation gets Key[0] 0x15253545, Key[1] 0x25456585, salt 0xA500000F, SPI 6 and protocol
    // type 2. Fields not set here keep the zeros from Table.
    for (UINT32 i = 0; i < count; ++i) {
        HUX_IPSEC_SA_INFO& sa = table[i];
        for (UINT32 k = 0; k < 4; ++k)
            sa.Key[k] = 0x10203040u * (k + 1) + i * 0x01010101u;
        sa.Salt = segmentation ? 0x5A000000u + i : 0xA5000000u + i * 3;
        // Only a full table of 256 gives each row its own value. For other sizes the numbers start
        // again after 128 rows, so rows 0 and 128 would both get 1.
        sa.IpAddress[3] = count == 256 ? i + 1 : i % 128 + 1;
        sa.SpiValue = i + 1;
        // Without segmentation the rows go through types 0, 1 and 2 in turn, which brings both
        // comparisons of the IPsec test into use. The segmentation test keeps to type 0, the type
        // whose frames it compares segment by segment.
        sa.ProtocolType = segmentation ? 0 : i % 3;
        sa.TcpSequenceNo = i + 1;
        sa.SequenceNumber = i + 1;
        sa.Delete = 0;
        sa.IpType = FALSE;
    }
}

HUX_STATUS ApplyAssociations(HUX_ADAPTER_HANDLE handle, HUX_IPSEC_SA_INFO* table, UINT32 count) {
    // The request only points at the table, which has to stay alive during the call. DeleteAll
    // goes with it, so the table is meant to replace earlier associations rather than add to them.
    HUX_IPSEC_INFO info{};
    info.SaInfo = table;
    // The field has 16 bits; a count of 65536 would arrive as 0.
    info.NoOfSaToInit = static_cast<UINT16>(count & 0xFFFF);
    info.EnableTxIpSec = TRUE;
    info.EnableRxIpSec = TRUE;
    info.DeleteAll = TRUE;
    return HuxSetIpSecParams(handle, &info);
}

// The comparison of a frame of an association of protocol type 1 or 2: a
// first difference within the last 16 bytes is the integrity check value
// the adapter wrote.
bool IcvTolerated(BREV_ADAPTER_NODE* node, const UINT8* received, UINT32 received_length, const UINT8* sent,
                  UINT32 sent_length, UINT32 step) {
    // A frame that matches in full needs no tolerance; the rest applies only after a failed
    // comparison, which leaves the place of the difference in the node's CorruptedPacket.
    if (_BrevFastCheckPacketData(node, received, received_length, sent, sent_length, step) == TRUE)
        return true;
    // In a received frame of 100 bytes a difference at offset 84 or later is accepted and one at
    // 83 is not. The length test comes first because the unsigned subtraction would wrap for a
    // frame shorter than 16 bytes.
    if (node->CorruptedPacket.Valid != 0 && received_length >= kIcvBytes &&
        node->CorruptedPacket.BadOffset >= received_length - kIcvBytes) {
        HuxMaskedDebugPrint(kProgressMask,
                            "Even though the packet match failed, it was expected and is at the expected location of "
                            "ICV field which is updated by HW and we don't compute the value in SW \n");
        return true;
    }
    return false;
}

// Owns the association rows for the length of a test, so every return path frees them. Check ok()
// before using get().
class Table {
  public:
    explicit Table(UINT32 count)
        : rows_(static_cast<HUX_IPSEC_SA_INFO*>(HUX_ALLOC(count * sizeof(HUX_IPSEC_SA_INFO)))), count_(count) {
        // The rows start as zeros because FillAssociations does not set every field.
        if (rows_ != nullptr)
            std::memset(rows_, 0, count * sizeof(HUX_IPSEC_SA_INFO));
    }
    ~Table() {
        if (rows_ != nullptr)
            HUX_FREE(rows_);
    }
    // A copy would free the same rows a second time, so copying is ruled out.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    HUX_IPSEC_SA_INFO* get() const { return rows_; }
    // A table of no rows is no allocation.
    bool ok() const { return rows_ != nullptr || count_ == 0; }

  private:
    HUX_IPSEC_SA_INFO* rows_;
    UINT32 count_;
};

} // namespace

// ---- SCTP ------------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestSctpRxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Nothing is reported back from the preparation; if the adapter did not come up, the test
    // finds out when no frame arrives.
    PrepareSctp(Node, Parameters, LinkSettings, Stop);
    HuxMaskedDebugPrint(kProgressMask, "Starting SCTP RX CRC offload test.\n");
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        HuxMaskedDebugPrint(kErrorMask, "Not enough space for TxPacket or RxBuffer.\n");
        SctpCleanUp(Node);
        return HUX_NOT_ENOUGH_SPACE;
    }
    Parameters->PacketFormat = SctpFormat(Parameters->EnableOffloads);
    // The byte the second pass changes, 28 bytes behind the CTS or SIA header; a header of 22
    // bytes gives offset 50. Without such a header it is 42, the same 28 bytes behind a plain
    // Ethernet header of 14.
    const UINT32 tag = (Parameters->EnableOffloads & (HUX_OFFLOAD_CTS_L2 | HUX_OFFLOAD_SIA)) != 0
                           ? _BrevGetCtsSiaHeaderLength(Node, Parameters->EnableOffloads) + 28
                           : 42;
    HuxMaskedDebugPrint(kProgressMask, "Testing SCTP RX CRC offload: Test Pass - %d.\n", 0);
    HUX_STATUS status = HUX_SUCCESS;
    // Pass 0 sends the frames as built, pass 1 sends them damaged. The status is part of both loop
    // conditions, so the first failing frame ends the passes as well.
    for (UINT32 pass = 0; pass < 2 && status == HUX_SUCCESS; ++pass) {
        for (UINT32 i = 0; i < kSctpFrames && status == HUX_SUCCESS; ++i) {
            const UINT16 length = _BrevBuildPacket(Node, Parameters, nullptr, 0, nullptr, tx.get());
            if (length == 0) {
                HuxMaskedDebugPrint(kErrorMask, "SCTP Tx Packet was not created. Aborting.\n");
                status = Invalid();
                break;
            }
            // The change comes after the frame is built, so the checksum in it no longer fits its
            // contents. Adding one changes the byte even at 0xFF, where it wraps to 0, and the
            // next frame is built anew, so the changes do not add up.
            if (pass == 1)
                ++tx.get()[tag];
            Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
            UINT32 flags = 1;
            (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
            _BrevDebugPrintPacket(tx.get(), length);
            Node->CurrentTestStatus = BREV_TEST_STATUS_RECEIVING;
            UINT32 received = 0;
            UINT32 words[4] = {};
            if (!ReceiveSctp(Node, Parameters, rx, &received, words, true)) {
                status = Invalid();
                break;
            }
            // The pass number tells the family's check whether the frame was damaged on purpose.
            // There is no expected checksum to hand over in this direction, hence the 0.
            status = CallSctpCheck(Node, words, 0, rx.get(), pass);
        }
        if (pass == 0)
            HuxMaskedDebugPrint(kProgressMask, "Testing SCTP RX CRC offload: Test Pass - %d.\n", 1);
    }
    // Failures inside the loops break out instead of returning, so each of them still comes
    // through this clean-up.
    SctpCleanUp(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

HUX_STATUS _BrevGenericTestSctpTxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                            HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kProgressMask, "Starting SCTP TX CRC offload (Checksum insertion) test.\n");
    PrepareSctp(Node, Parameters, LinkSettings, Stop);
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        HuxMaskedDebugPrint(kErrorMask, "Not enough space for TxPacket or RxBuffer.\n");
        SctpCleanUp(Node);
        return HUX_NOT_ENOUGH_SPACE;
    }
    Parameters->PacketFormat = SctpFormat(Parameters->EnableOffloads);
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < kSctpFrames; ++i) {
        // Both buffers start each frame as zeros, so neither the software checksum nor the check
        // of the received frame can see bytes of the frame before.
        tx.clear();
        rx.clear();
        const UINT16 length = _BrevBuildPacket(Node, Parameters, nullptr, 0, nullptr, tx.get());
        if (length == 0) {
            HuxMaskedDebugPrint(kErrorMask, "SCTP Tx Packet was not created. Aborting.\n");
            status = Invalid();
            break;
        }
        UINT16 offset = 0;
        // The software's own checksum is worked out before the frame is sent and later handed to
        // the family's check as the value the adapter should have inserted. The offset is filled
        // in by the call but not used here.
        const UINT32 expected = _BrevGetSctpChecksum(Node, tx.get(), &offset, length, 1);
        HuxMaskedDebugPrint(kProgressMask, "\nExpectedChecksum = 0x%08X\n", expected);
        Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
        UINT32 flags = 1;
        (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
        _BrevDebugPrintPacket(tx.get(), length);
        Node->CurrentTestStatus = BREV_TEST_STATUS_RECEIVING;
        UINT32 received = 0;
        UINT32 words[4] = {};
        if (!ReceiveSctp(Node, Parameters, rx, &received, words, false)) {
            HuxMaskedDebugPrint(kErrorMask, "No packet received in SCTP Tx checksum offload test.\n");
            status = Invalid();
            break;
        }
        // No frame is damaged in this test, so the pass number stays 0, and the expected checksum
        // carries the verdict instead.
        status = CallSctpCheck(Node, words, expected, rx.get(), 0);
        if (status != HUX_SUCCESS)
            break;
    }
    SctpCleanUp(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}

// ---- IPsec ------------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestIpSecOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(handle);
    // Taken before the test changes the offloads, as it is what the end of the test puts back.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(handle);
    Table table(count);
    Buffer tx;
    Buffer rx;
    // Up to here the adapter has only been asked for values, so returning needs no clean-up; Table
    // frees its own rows.
    if (!table.ok() || !tx || !rx)
        return HUX_NOT_ENOUGH_SPACE;
    (void)HuxSetOffloadMode(handle, 0);
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    brev::feature::ReadOwnMac(Node);
    HuxMaskedDebugPrint(kProgressMask, "Starting IpSec Support in HW test\n");
    brev::feature::DescriptorTypes(Node, HUX_DESC_ADVANCED);
    // The table is filled and programmed while the offloads are still off; the IPsec mode is
    // turned on only afterwards.
    FillAssociations(table.get(), count, false);
    (void)ApplyAssociations(handle, table.get(), count);
    (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_IPSEC);
    Parameters->EnableOffloads = HUX_OFFLOAD_IPSEC;

    HUX_STATUS status = HUX_SUCCESS;
    UINT32 l4_offset = 0;
    for (UINT32 i = 0; i < kIpSecFrames; ++i) {
        UINT32 receive_flags = 0;
        (void)_BrevSetIpSec(Node, Parameters, i);
        // The association in use is asked for after it has been selected for this frame, since its
        // protocol type decides further down how the received frame is compared.
        HUX_IPSEC_SA_INFO sa{};
        (void)_HuxGetCurrentIpSecSa(handle, &sa);
        const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
        _BrevDebugPrintPacket(tx.get(), length);
        UINT32 flags = 1;
        (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
        UINT32 received = 0;
        const HUX_STATUS got =
            brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received, Stop, &receive_flags);
        _BrevDebugPrintPacket(rx.get(), received);
        if (got == BREV_PACKET_NOT_RECEIVED || got != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrorMask, "No packet received in Ipsec offload test.\n");
            status = Invalid();
            break;
        }
        // Equal bytes alone are not enough: without this flag the adapter did not report the frame
        // as handled by IPsec, and the test fails before any comparison.
        if ((receive_flags & 0x10000u) == 0) {
            HuxMaskedDebugPrint(kErrorMask, "IpSec offload failure.\n");
            HuxMaskedDebugPrint(kErrorMask, "Receive Flags %08X\n", receive_flags);
            status = Invalid();
            break;
        }
        HuxMaskedDebugPrint(kProgressMask, "IpSec Packet recognized.\n");
        bool match;
        // For type 0 the bytes ahead of the L4 header are left out, and the offset is read from
        // the received frame itself. For the other types the frame is compared with a difference
        // allowed only in the last 16 bytes.
        if (sa.ProtocolType == 0) {
            UINT32 kind = 0;
            UINT64 chain = 0;
            l4_offset = _BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(rx.get(), &kind, &chain);
            match = _BrevFastCheckPacketDataStartingAt(Node, rx.get(), received, tx.get(), length, l4_offset) == TRUE;
        } else {
            match = IcvTolerated(Node, rx.get(), received, tx.get(), length, l4_offset);
        }
        if (!match) {
            HuxMaskedDebugPrint(kErrorMask, "IpSec offload failure.\n");
            HuxMaskedDebugPrint(kErrorMask, "Receive Flags %d\n", receive_flags);
            status = Invalid();
            break;
        }
    }
    (void)HuxSetOffloadMode(handle, saved);
    // The adapter and the parameters both end up with the mode the adapter had on entry. The loop
    // leaves by break alone, so failed runs come through here too.
    Parameters->EnableOffloads = saved;
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS _BrevGenericTestIpSecWithTsoOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 count = HuxGetIpSecMaxSecurityAssociations(handle);
    Table table(count);
    Buffer segments(kSegmentBufferBytes);
    Buffer lengths_buffer(kSegmentTableBytes);
    Buffer tx;
    Buffer rx;
    // The adapter has not been changed yet, so there is nothing on it to restore.
    if (!table.ok() || !segments || !lengths_buffer || !tx || !rx) {
        Parameters->EnableOffloads = 0;
        return HUX_NOT_ENOUGH_SPACE;
    }
    // The length table is a plain byte buffer read as 32-bit words, one for each segment in the
    // order they are cut.
    auto* lengths = reinterpret_cast<UINT32*>(lengths_buffer.get());
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(handle);
    (void)HuxSetOffloadMode(handle, 0);
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    brev::feature::ReadOwnMac(Node);
    brev::feature::DescriptorTypes(Node, HUX_DESC_ADVANCED);
    HuxMaskedDebugPrint(kProgressMask, "Starting IpSec  and TSO Support in HW test\n");
    FillAssociations(table.get(), count, true);
    (void)ApplyAssociations(handle, table.get(), count);
    (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_TSO | HUX_OFFLOAD_IPSEC);
    Parameters->EnableOffloads = HUX_OFFLOAD_TSO | HUX_OFFLOAD_IPSEC;

    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < kIpSecFrames && status == HUX_SUCCESS; ++i) {
        (void)_BrevSetIpSec(Node, Parameters, i);
        const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
        // The number of segments the software cut the frame into. 0 means that the cutting failed,
        // and one received frame is then compared with the whole frame sent.
        UINT32 m = 0;
        // The expected segments are worked out before the large frame is sent; the adapter does
        // its own cutting, and the two results are compared below.
        if (_BrevBuildPacketSegments(Node, tx.get(), length, segments.get(), lengths, &m) != HUX_SUCCESS)
            m = 0;
        UINT32 flags = 1;
        (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
        UINT32 taken = 0;    // segments matched
        UINT32 consumed = 0; // bytes of the matched segments in the segment buffer
        // Takes frames until all segments of the one sent have been matched in order. The loop has
        // no limit of its own: when a segment is missing, it ends because the receive call fails.
        while (status == HUX_SUCCESS) {
            UINT32 receive_flags = 0;
            UINT32 received = 0;
            const HUX_STATUS got = brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received,
                                                          Stop, &receive_flags);
            // This is also where a wrong segment shows up in the end: it is passed over as no
            // match, the expected one never comes, and the receive fails.
            if (got != HUX_SUCCESS) {
                status = Invalid();
                break;
            }
            if ((receive_flags & 0x10000u) == 0) {
                HuxMaskedDebugPrint(kErrorMask, "IpSec offload  along with TSo failure.\n");
                HuxMaskedDebugPrint(kErrorMask, "Receive Flags %d\n", receive_flags);
                status = Invalid();
                break;
            }
            HUX_IPSEC_SA_INFO sa{};
            (void)_HuxGetCurrentIpSecSa(handle, &sa);
            UINT32 kind = 0;
            UINT64 chain = 0;
            const UINT32 d = _BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(rx.get(), &kind, &chain);
            bool match;
            if (sa.ProtocolType != 0) {
                match = IcvTolerated(Node, rx.get(), received, tx.get(), length, d);
                if (!match) {
                    HuxMaskedDebugPrint(kErrorMask, "IpSec offload along with TSo failure.\n");
                    HuxMaskedDebugPrint(kErrorMask, "Receive Flags %d\n", receive_flags);
                    status = Invalid();
                    break;
                }
            } else {
                // The comparison below includes the headers, so the 16 bytes just ahead of the L4
                // header are set to zero first; a value the adapter put there then cannot cause a
                // difference by itself. With the header at 58 these are bytes 42 to 57. The guard
                // keeps the start inside the buffer.
                if (d >= kIcvBytes)
                    std::memset(rx.get() + d - kIcvBytes, 0, kIcvBytes);
                if (m != 0) {
                    // The segments lie end to end in the buffer, so the bytes already matched are
                    // the offset of the next one. With lengths of 1000, 1000 and 400, the third
                    // starts at 2000.
                    const UINT32 at = consumed;
                    match =
                        _BrevFastCheckPacketDataWithHeader(Node, rx.get(), received, segments.get() + at,
                                                           lengths[taken], Parameters->PacketVerifyPercentage) == TRUE;
                } else {
                    match = _BrevFastCheckPacketDataWithHeader(Node, rx.get(), received, tx.get(), length,
                                                               Parameters->PacketVerifyPercentage) == TRUE;
                    if (!match) {
                        HuxMaskedDebugPrint(kErrorMask, "IpSec offload along with Tso failure.\n");
                        HuxMaskedDebugPrint(kErrorMask, "Receive Flags %d\n", receive_flags);
                        status = Invalid();
                        break;
                    }
                }
            }
            // A frame that does not fit is dropped, and the next one is held against the same
            // segment, so stray frames between the segments do no harm.
            if (!match)
                continue;
            // Without a list of segments a single matching frame settles this round.
            if (m == 0)
                break;
            // Both counters move only on a match, and the length must be added before taken steps
            // on to the next segment.
            consumed += lengths[taken];
            if (++taken == m)
                break;
        }
    }
    (void)HuxSetOffloadMode(handle, saved);
    // As in the plain IPsec test, the mode found on entry goes back to the adapter and into the
    // parameters, after a failure as well.
    Parameters->EnableOffloads = saved;
    (void)HuxStopAdapter(handle);
    return status;
}

// ---- a table of random associations ------------------------------------------------------------------------

HUX_STATUS BrevInitMultipleIpSecSa(HUX_ADAPTER_HANDLE* Handle, HUX_IPSEC_INFO* Info) {
    if (Handle == nullptr || Info == nullptr || Info->SaInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = *Handle;
    // With a count of 0 the table is not touched, and the request goes to the adapter just as the
    // caller filled it in.
    if (Info->NoOfSaToInit != 0) {
        const UINT32 current = _HuxGetUsedIpSecSaCount(handle);
        const UINT32 wanted = Info->NoOfSaToInit;
        // When fewer associations are wanted than are in use, the surplus rows are cleared: 5 in
        // use and 3 wanted clears rows 3 and 4. SaInfo therefore needs room for the larger of the
        // two counts, not just for NoOfSaToInit.
        for (UINT32 j = wanted; j < current; ++j)
            std::memset(&Info->SaInfo[j], 0, sizeof(HUX_IPSEC_SA_INFO));
        _BrevSeedRandomNumberGenerator();
        const bool wide = HuxGetIpSecMaxSecurityAssociations(handle) == 256;
        // Only the rows beyond those in use get random values; the earlier ones stay as the caller
        // passed them. With 2 in use and 5 wanted, rows 2, 3 and 4 are filled and get protocol
        // types 2, 0 and 1. Nothing keeps two rows from drawing the same SPI or address.
        for (UINT32 j = current; j < wanted; ++j) {
            HUX_IPSEC_SA_INFO& sa = Info->SaInfo[j];
            sa.Delete = 0;
            sa.IpType = FALSE;
            sa.ProtocolType = j % 3;
            sa.SequenceNumber = j;
            sa.TcpSequenceNo = j;
            for (UINT32 k = 0; k < 4; ++k)
                sa.Key[k] = static_cast<UINT32>(rand());
            sa.Salt = static_cast<UINT32>(rand());
            sa.SpiValue = static_cast<UINT32>(rand());
            const UINT32 address = static_cast<UINT32>(rand());
            // Only adapters with 256 associations get the full random number; the others get a
            // value from 0 to 127.
            sa.IpAddress[3] = wide ? address : address & 0x7F;
        }
    }
    (void)HuxSetIpSecParams(handle, Info);
    return HUX_SUCCESS;
}
