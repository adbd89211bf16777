// Feature tests of single offloads in loopback: receive checksum
// validation, transmit checksum insertion, MACsec, VLAN filtering and
// stripping, and the incrementing-payload run. Each prepares the adapter
// itself, sends frames to its own address through the preferred loopback
// mode, judges what comes back and leaves the adapter stopped.
#include "brevfeature_internal.h"
#include "packet/brevpacket.h"

namespace {

using brev::kErrorMask;
using brev::kProgressMask;
using brev::feature::Buffer;
using brev::feature::kEntryMask;
using brev::feature::kFailureMask;

// Handed out by the transmit checksum and VLAN filter tests when a packet buffer is missing. The
// receive checksum, MACsec and incrementing-payload tests answer HUX_NOT_ENOUGH_SPACE for the same
// condition, so a caller has to expect both codes.
constexpr HUX_STATUS kNoTransmitResource = 0xC86B7012u;
// A VLAN ID is 12 bits wide, which gives 4096 values, 0 to 4095. The number serves both as the
// frame count of the enabled run and as the loop limit of the disabled one.
constexpr UINT32 kVlanIds = 4096;
constexpr UINT32 kMacSecFrames = 100;

// These two build the form of the codes that goes out to the caller. What a receive returns is
// compared with the bare BREV_PACKET_ constants instead, so keep the two forms apart when adding a
// check.
HUX_STATUS NotReceived() { return _BrevMakeCode(BREV_PACKET_NOT_RECEIVED); }
HUX_STATUS FailedValidation() { return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION); }

// The clean-up of both checksum tests.
void ChecksumCleanUp(BREV_ADAPTER_NODE* node) {
    // The results of these calls are dropped on purpose of the verdict: the caller has already
    // fixed its status, and a failing clean-up step must not replace it. The offload mode is
    // cleared here, so a checksum setting does not outlive the test.
    HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
    brev::feature::Units(node, FALSE);
    HUX_LINK_SETTINGS zero{};
    (void)HuxResetLink(handle, &zero, nullptr);
    (void)HuxSetOffloadMode(handle, 0);
    (void)HuxStopAdapter(handle);
}

// Only the exact value TRUE keeps the adapter as it is; any other value leads to a reset. Both
// checksum tests call this before they start the adapter and prepare the link.
void ResetUnlessKept(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p) {
    if (p->DontResetAdapter != TRUE)
        (void)HuxResetAdapter(node->AdapterHandle);
}

// The packet formats of the transmit checksum passes: plain, CTS layer 2,
// CTS layer 3, SIA.
constexpr UINT32 kIpv4Formats[4] = {0xFF1F0001u, 0xFF2D0001u, 0xFF2E0001u, 0xFF2F0001u};
constexpr UINT32 kTcpFormats[4] = {0xFF060001u, 0xFF130001u, 0xFF140001u, 0xFF150001u};
constexpr UINT32 kUdpFormats[4] = {0xFF080001u, 0xFF300001u, 0xFF320001u, 0xFF330001u};

// Which tag variant a pass uses: 0 none, 1 CTS layer 2, 2 CTS layer 3, 3
// SIA. The layer-3 tag counts as a bit for TCP and UDP, but for the IPv4
// header only when it is the whole offload word; SIA only as the whole word.
UINT32 TagVariant(UINT32 offloads, UINT32 pass) {
    // The layer 2 bit is looked at first and wins, so a word with both the layer 2 and the layer 3
    // bit gives 1 in each pass.
    if ((offloads & HUX_OFFLOAD_CTS_L2) != 0)
        return 1;
    // With HUX_OFFLOAD_CTS_L3 plus one other bit that is not the layer 2 one, pass 0 fails the
    // equality and ends at 0, while passes 1 and 2 find the bit and return 2. One run can
    // therefore mix untagged IPv4 frames with tagged TCP and UDP frames.
    if (pass == 0 ? offloads == HUX_OFFLOAD_CTS_L3 : (offloads & HUX_OFFLOAD_CTS_L3) != 0)
        return 2;
    if (offloads == HUX_OFFLOAD_SIA)
        return 3;
    return 0;
}

// Indexed by the result of TagVariant, as are the three format tables above. The four tables must
// keep the same order, or a frame would be built for one tag while the adapter is set up for
// another.
constexpr HUX_OFFLOAD_CAPABILITIES kTagBits[4] = {0, HUX_OFFLOAD_CTS_L2, HUX_OFFLOAD_CTS_L3, HUX_OFFLOAD_SIA};

} // namespace

// ---- receive checksum validation -------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestRxChecksumOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    // LinkSettings and Stop are not checked here; they are only handed on to the link preparation
    // and the receive slot.
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    ResetUnlessKept(Node, Parameters);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    (void)HuxStartAdapter(handle);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    // The frames are addressed to Node->PermanentNetAddress, so this has to come before the first
    // one is built.
    brev::feature::ReadOwnMac(Node);
    brev::feature::Units(Node, TRUE);
    Buffer tx;
    if (!tx) {
        // From the call of Units with TRUE onwards each way out passes through the clean-up, which
        // calls Units with FALSE and stops the adapter.
        ChecksumCleanUp(Node);
        return HUX_NOT_ENOUGH_SPACE;
    }
    HuxMaskedDebugPrint(kProgressMask, "Starting RX checksum offload test to see if valid/invalid checksums are "
                                       "identified correctly.\n");
    (void)HuxSetOffloadMode(handle, Parameters->EnableOffloads);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    HUX_STATUS status = HUX_SUCCESS;
    // Pass 0 sends frames with a correct IPv4 header checksum and pass 1 sends corrupted ones. The
    // second pass runs only if the first succeeded, so a failure there is about bad checksums
    // alone. With PacketsToSend at 0 both passes are empty and the answer is success.
    for (UINT32 pass = 0; pass < 2 && status == HUX_SUCCESS; ++pass) {
        for (UINT64 i = 0; i < Parameters->PacketsToSend; ++i) {
            UINT32 flags = 1;
            const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
            if (pass == 1) {
                // The checksum value itself is dropped; the call is made for the offset of the
                // field. Raising the second byte by one makes the field wrong: B1 E6 becomes B1
                // E7. FF wraps to 00 without a carry into the first byte, which still differs from
                // the right value.
                UINT16 offset = 0;
                (void)_BrevGetIpV4Checksum(Node, tx.get(), &offset);
                ++tx.get()[offset + 1];
                flags += 0x10;
            }
            (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
            // Starts as FALSE, so a slot that returns success without writing its verdict fails
            // pass 0 instead of slipping through.
            UINT8 good = FALSE;
            // The receive side depends on the adapter family and comes from the node's function
            // table. An empty slot gives HUX_NOT_IMPLEMENTED, which ends the test after the first
            // frame has been sent.
            const auto slot = Node->DiagFunctions.BrevFuncReceiveAndCheckIpv4Checksum;
            status = slot != nullptr ? slot(Node, Parameters, Stop, &good) : HUX_NOT_IMPLEMENTED;
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kFailureMask, "No packet received in IPV4 checksum test.\n");
                break;
            }
            if (status == BREV_PACKET_FAILED_VALIDATION) {
                HuxMaskedDebugPrint(kFailureMask, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
                break;
            }
            if (status != HUX_SUCCESS)
                break;
            // The slot's status tells whether a frame came and was judged at all; good holds the
            // adapter's verdict on the checksum. Pass 0 needs TRUE and pass 1 needs anything else,
            // so an adapter that gives the same verdict to each frame fails one of the two.
            if (pass == 0 && good != TRUE) {
                HuxMaskedDebugPrint(kFailureMask, "IPv4 valid checksum set IPE bit in RX descriptor incorrectly.\n");
                status = FailedValidation();
                break;
            }
            if (pass == 1 && good == TRUE) {
                HuxMaskedDebugPrint(kFailureMask,
                                    "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly.\n");
                status = FailedValidation();
                break;
            }
        }
    }
    ChecksumCleanUp(Node);
    return status;
}

// ---- transmit checksum insertion ---------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestTxChecksumOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxSetTxDescriptorType(handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(handle, HUX_DESC_LEGACY);
    ResetUnlessKept(Node, Parameters);
    (void)HuxStartAdapter(handle);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    brev::feature::ReadOwnMac(Node);
    brev::feature::Units(Node, TRUE);
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        HuxMaskedDebugPrint(kFailureMask, "Can't allocate Tx or Rx packet buffer.\n");
        ChecksumCleanUp(Node);
        return _BrevMakeCode(kNoTransmitResource);
    }
    HuxMaskedDebugPrint(kProgressMask, "Starting TX checksum offload (checksum insertion) test.\n");
    static const char* const kPassLines[3] = {"Testing IPv4 TX checksum offload.\n",
                                              "Testing IPv4/TCP TX checksum offload.\n",
                                              "Testing IPv4/UDP TX checksum offload.\n"};
    static const HUX_OFFLOAD_CAPABILITIES kPassBits[3] = {HUX_OFFLOAD_TX_IPV4_CHECKSUM, HUX_OFFLOAD_TX_TCP_CHECKSUM,
                                                          HUX_OFFLOAD_TX_UDP_CHECKSUM};
    // Declared outside the loop because the bits add up: pass 0 runs with the IPv4 bit, pass 1
    // with IPv4 and TCP, pass 2 with all three. A tag bit chosen in an earlier pass stays set as
    // well.
    HUX_OFFLOAD_CAPABILITIES flags = 0;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 pass = 0; pass < 3 && status == HUX_SUCCESS; ++pass) {
        // The variant is worked out from the caller's EnableOffloads, not from the growing flags,
        // so the bits gathered in earlier passes cannot change the choice of packet format.
        const UINT32 variant = TagVariant(Parameters->EnableOffloads, pass);
        flags |= kPassBits[pass] | kTagBits[variant];
        HuxMaskedDebugPrint(kProgressMask, "%s", kPassLines[pass]);
        (void)HuxSetOffloadMode(handle, 0);
        // The format is picked while the offload mode is 0, and the new mode is set afterwards,
        // before the first frame of the pass is built. The choice is written into the caller's
        // Parameters and stays there after the test.
        Parameters->PacketFormat = pass == 0   ? kIpv4Formats[variant]
                                   : pass == 1 ? kTcpFormats[variant]
                                               : kUdpFormats[variant];
        (void)HuxSetOffloadMode(handle, flags);
        Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
        for (UINT64 i = 0; i < Parameters->PacketsToSend; ++i) {
            UINT8* frame = tx.get();
            const UINT16 length =
                _BrevBuildPacketForOffload(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, frame);
            // With the layer 3 tag the frame ends in an ESP trailer that is not part of the TCP or
            // UDP data. Its length is taken off before summing: a 100-byte frame with a 20-byte
            // trailer is summed as 80. If the context cannot be read the full length is used. Pass
            // 0 does not use the value.
            UINT16 summed = length;
            if ((flags & HUX_OFFLOAD_CTS_L3) != 0) {
                HUX_PACKET_CONTEXT_INFO context{};
                if (_HuxGetPacketContextInfo(handle, &context) == HUX_SUCCESS)
                    summed = static_cast<UINT16>(summed - context.EspTrailerLength);
            }
            // The checksum helpers work on headers in host byte order, so the frame is turned over
            // before the sum and back before it is sent. Both calls need the same header count, or
            // part of the frame would go out in the wrong order.
            const UINT32 headers = _BrevGetNumberOfProtocolHeadersAdded(Node->PacketInfo);
            (void)_BrevReorderPacketInHostByteOrder(Node, headers, frame);
            // Filled by the checksum helper and used twice later: to clear the field in pass 0 and
            // to find the inserted checksum in the received frame. Note that the TCP and UDP
            // helpers take their last two arguments in opposite order.
            UINT16 offset = 0;
            UINT16 expected = 0;
            if (pass == 0)
                expected = _BrevGetIpV4Checksum(Node, frame, &offset);
            else if (pass == 1)
                expected = _BrevGetTcpChecksum(Node, frame, &offset, 0, summed);
            else
                expected = _BrevGetUdpChecksum(Node, frame, &offset, summed, 0);
            (void)_BrevReorderPacketInNetworkByteOrder(Node, headers, frame);
            // The software value is wiped after it has been saved in expected, so an IPv4 checksum
            // found in the received frame must have been put there by the adapter. It has to
            // happen after the sum, which also delivers the offset.
            if (pass == 0) {
                frame[offset] = 0;
                frame[offset + 1] = 0;
            }
            UINT32 transmit_flags = 1;
            (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), frame, length, &transmit_flags);
            UINT32 received = 0;
            UINT32 receive_flags = 0;
            status = brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received, Stop,
                                            &receive_flags);
            // A lost frame is reported to the caller as a validation failure; other receive errors
            // are passed on unchanged.
            if (status == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kFailureMask, "No packet received in TX checksum offload test.\n");
                status = FailedValidation();
                break;
            }
            if (status != HUX_SUCCESS)
                break;
            const UINT8* bytes = rx.get();
            // The two bytes are read only if both lie inside the received length. For a field at
            // offset 24 at least 26 bytes must have come in; a shorter frame counts as carrying 0,
            // so leftovers in the buffer are not taken for a checksum.
            const UINT16 carried = offset + 1u < received ? brev::feature::GetBe16(bytes + offset) : 0;
            // Either of the two flag bits fails the frame, even when the checksum bytes match.
            if ((receive_flags & 0x60) != 0 || carried != expected) {
                HuxMaskedDebugPrint(kFailureMask, "TX Checksum offload failure.\n");
                HuxMaskedDebugPrint(kFailureMask, "Checksum = 0x%02X%02X.  Expected checksum = 0x%04X.\n",
                                    bytes[offset], bytes[offset + 1], expected);
                status = FailedValidation();
                break;
            }
        }
    }
    ChecksumCleanUp(Node);
    return status;
}

// ---- MACsec ------------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestMacSecOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // A kept adapter is only started; otherwise it is reset. The descriptor types are set after
    // this, so the reset cannot undo them.
    if (Parameters->DontResetAdapter == TRUE)
        (void)HuxStartAdapter(handle);
    else
        (void)HuxResetAdapter(handle);
    brev::feature::DescriptorTypes(Node, HUX_DESC_ADVANCED);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    brev::feature::ReadOwnMac(Node);
    brev::feature::Units(Node, TRUE);
    HuxMaskedDebugPrint(kProgressMask, "Starting MacSec Support in HW test\n");
    // Read after the link has been prepared and before the test's own changes. It is put back at
    // the end on both branches, including the one where a buffer is missing, so the set-up must
    // not return early between here and the restore.
    const HUX_OFFLOAD_CAPABILITIES saved = HuxGetOffloadMode(handle);
    (void)HuxSetOffloadMode(handle, 0);
    (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_MACSEC);
    Buffer tx;
    Buffer rx;
    HUX_STATUS status = HUX_SUCCESS;
    if (!tx || !rx) {
        status = HUX_NOT_ENOUGH_SPACE;
    } else {
        for (UINT32 i = 0; i < kMacSecFrames; ++i) {
            // Cleared for each frame, so that a flag left from the previous one cannot satisfy the
            // check below.
            UINT32 receive_flags = 0;
            const UINT16 length =
                _BrevBuildPacketForOffload(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
            HuxMaskedDebugPrint(kProgressMask, "Packet to be Tx'd: \n");
            _BrevDebugPrintPacket(tx.get(), length);
            UINT32 transmit_flags = 1;
            (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &transmit_flags);
            UINT32 received = 0;
            const HUX_STATUS got = brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received,
                                                          Stop, &receive_flags);
            if (got == BREV_PACKET_NOT_RECEIVED) {
                HuxMaskedDebugPrint(kFailureMask, "No packet received in Gerrasol offload test.\n");
                status = FailedValidation();
                break;
            }
            // The flag is tested before the contents: a frame without it fails at once, and its
            // bytes are not compared. The reason is kept as text so that both kinds of failure
            // share one dump of the received frame and its flags.
            const char* failure = nullptr;
            if (got != HUX_SUCCESS || (receive_flags & 0x1000) == 0)
                failure = "Gerrasol offload failure.\n";
            else if (_BrevFastCheckPacketDataWithHeader(Node, rx.get(), received, tx.get(), length, 100) != TRUE)
                failure = "Gerrasol offload failure: Packet Match failed.\n";
            if (failure != nullptr) {
                HuxMaskedDebugPrint(kProgressMask, "Received Packet:\n");
                _BrevDebugPrintPacket(rx.get(), received);
                HuxMaskedDebugPrint(kFailureMask, "%s", failure);
                HuxMaskedDebugPrint(kFailureMask, "Receive Flags %d\n", receive_flags);
                status = FailedValidation();
                break;
            }
        }
    }
    (void)HuxSetOffloadMode(handle, saved);
    (void)HuxStopAdapter(handle);
    return status;
}

// ---- VLAN ----------------------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    HuxMaskedDebugPrint(kEntryMask, "Entering: %s\n", "_BrevGenericTestVlan");
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Parameters->DontResetAdapter != TRUE) {
        (void)HuxResetAdapter(handle);
        // The reset is done here, so the loopback run is told not to do another, which could undo
        // the descriptor types and the filter set-up that follow. The flag is written to the
        // caller's Parameters and stays TRUE afterwards.
        Parameters->DontResetAdapter = TRUE;
    }
    brev::feature::DescriptorTypes(Node, HUX_DESC_LEGACY);
    Parameters->PacketFormat = 0xFF190001u;
    (void)HuxSetupVlanFiltering(handle, TRUE);
    // One frame for each possible ID. These settings, like the packet format, overwrite what the
    // caller had asked for.
    Parameters->PacketsToSend = kVlanIds;
    Parameters->VlanFilteringEnabled = TRUE;
    Parameters->VlanStrippingEnabled = TRUE;

    HuxMaskedDebugPrint(kProgressMask, "Running VLAN test with enabled VIDs\n");
    HUX_STATUS status = BrevTestLoopback(Node, *Parameters, nullptr, 0, nullptr, Stop);
    HuxMaskedDebugPrint(kProgressMask, "VLAN Loopback function testing enabled VIDs returned %08x\n", status);
    // The second half is worth running only if tagged frames with enabled IDs get through. Without
    // that, silence for the disabled IDs would prove nothing about the filter.
    if (status != HUX_SUCCESS) {
        (void)HuxSetupVlanFiltering(handle, FALSE);
        return status;
    }

    // The adapter is reset between the halves, so filtering is switched on once more after the
    // link has been prepared.
    HuxMaskedDebugPrint(kProgressMask, "Running VLAN test with disabled VIDs\n");
    (void)HuxResetAdapter(handle);
    (void)brev::feature::PrepareLink(Node, Parameters, LinkSettings, Stop);
    (void)HuxSetupVlanFiltering(handle, TRUE);
    brev::feature::ReadOwnMac(Node);
    brev::feature::Units(Node, TRUE);
    Buffer tx;
    Buffer rx;
    if (!tx || !rx) {
        HuxMaskedDebugPrint(kErrorMask, "Can't allocade buffer for Tx or Rx packet.\n");
        (void)HuxSetupVlanFiltering(handle, FALSE);
        return _BrevMakeCode(kNoTransmitResource);
    }
    // One frame serves for all IDs, because the ID travels in the send flags and not in the frame
    // bytes.
    const UINT16 length = _BrevBuildPacket(Node, Parameters, Node->PermanentNetAddress, 0, nullptr, tx.get());
    UINT32 flags = 1;
    for (UINT32 id = 0; id < kVlanIds; ++id) {
        if (HuxIsVlanIdEnabled(handle, id) == TRUE)
            continue;
        // The ID goes into the upper 16 bits and bit 2 is set in the lower half, whose other bits
        // are carried over. If flags is 1 and the ID is 5, the result is 0x00050005; for ID 6 the
        // old upper half is masked off and it becomes 0x00060005.
        flags = id << 16 | ((flags & 0xFFFFu) | 4u);
        (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), tx.get(), length, &flags);
    }
    // A single receive after all the sends is enough, since one frame that got past the filter
    // already fails the test.
    UINT32 received = 0;
    const HUX_STATUS got =
        brev::feature::Receive(Node, Parameters, HuxGetCurrentRxQueue(handle), rx, &received, Stop, nullptr);
    status = HUX_SUCCESS;
    // Here the missing frame is the good outcome. Any other answer fails, be it a received frame
    // or a receive error.
    if (got != BREV_PACKET_NOT_RECEIVED) {
        HuxMaskedDebugPrint(kErrorMask, "Error in VLAN Filtering.  Packet received with a disabled VLAD ID.\n");
        status = FailedValidation();
    }
    brev::feature::Units(Node, FALSE);
    (void)HuxStopAdapter(handle);
    (void)HuxSetupVlanFiltering(handle, FALSE);
    return status;
}

// The short form of the VLAN test: one loopback run of ten frames with stripping on and no second
// half with disabled IDs. The filter set-up is switched off again whatever the run returned.
HUX_STATUS _BrevClientTestVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    (void)LinkSettings;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (Parameters->DontResetAdapter != TRUE) {
        (void)HuxResetAdapter(handle);
        Parameters->DontResetAdapter = TRUE;
    }
    (void)HuxSetupVlanFiltering(handle, TRUE);
    brev::feature::DescriptorTypes(Node, HUX_DESC_LEGACY);
    Parameters->PacketFormat = 0xFF030001u;
    Parameters->PacketsToSend = 10;
    Parameters->VlanFilteringEnabled = FALSE;
    Parameters->VlanStrippingEnabled = TRUE;
    HuxMaskedDebugPrint(kProgressMask, "Running VLAN test with enabled VIDs\n");
    const HUX_STATUS status = BrevTestLoopback(Node, *Parameters, nullptr, 0, nullptr, Stop);
    HuxMaskedDebugPrint(kProgressMask, "VLAN Loopback function testing enabled VIDs returned %08x\n", status);
    (void)HuxSetupVlanFiltering(handle, FALSE);
    return status;
}

// ---- incrementing payload -------------------------------------------------------------------------------------

HUX_STATUS _BrevGenericTestTransmitAndReceiveIncPayload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                        UINT32 Value, UINT32* Stop) {
    (void)Value;
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (HuxStartAdapter(handle) != HUX_SUCCESS)
        return 1;
    brev::feature::Units(Node, TRUE);
    if (_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus) != TRUE)
        return 1;
    Buffer tx;
    Buffer rx;
    Buffer reference;
    if (!tx || !rx || !reference)
        return HUX_NOT_ENOUGH_SPACE;
    // Sizes vary from frame to frame, which is why the reference payload is filled to the end of
    // its buffer and not to one fixed length.
    Parameters->GenerateRandomPacketSize = TRUE;
    Parameters->PacketFormat = 0xFF010000u;
    UINT8 destination[6];
    // The frames go to the broadcast address here, not to the adapter's own address as in the
    // other tests, so the node's address does not have to be read first.
    std::memset(destination, 0xFF, sizeof(destination));
    // The payload pattern counts up from 0 and wraps after 255: payload byte 300 is 44. It starts
    // behind the 14-byte Ethernet header, whose place in the reference stays unfilled. The check
    // below relies on the packet builder producing the same pattern.
    for (UINT32 i = 0; i + 14 < reference.size(); ++i)
        reference.get()[14 + i] = static_cast<UINT8>(i);

    // Run once before the stop word is looked at, so a callback that asks for a stop ends the test
    // with success before a frame is sent.
    _BrevDetermineAndRunTxRxCallback(Node);
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING_AND_RECEIVING;
    if (Stop != nullptr && *Stop == 1)
        return HUX_SUCCESS;
    // The plain failure answer. It turns into the not-received code when a frame is missing, and
    // into success only when the test is stopped after a good round.
    HUX_STATUS answer = 1;
    for (;;) {
        rx.clear();
        const UINT16 length = _BrevBuildPacket(Node, Parameters, destination, 0, nullptr, tx.get());
        (void)_BrevSetTxRxQueue(Node, Parameters, TRUE);
        const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
        UINT32 transmit_flags = 1;
        const HUX_STATUS sent = _BrevSendOnePacket(Node, Parameters, tx_queue, tx.get(), length, &transmit_flags);
        if (sent != HUX_SUCCESS)
            HuxMaskedDebugPrint(kErrorMask, "HuxTransmitDataAndConfirm on queue %d failed code %08x, %s\n", tx_queue,
                                sent, _BrevStatusText(sent));
        // Judged anew in each round. A failed send is logged and the round goes on, but the round
        // can no longer count as good.
        bool last_good = sent == HUX_SUCCESS;
        // The adapter is asked for waiting frames instead of being polled for one. No frame at
        // this moment makes the round a bad one, yet the loop carries on, so a passing loss does
        // not end the test.
        UINT32 pending = 0;
        (void)HuxGetReceiveResourceCount(handle, &pending);
        if (pending == 0) {
            answer = NotReceived();
            last_good = false;
        } else {
            rx.clear();
            (void)_BrevSetTxRxQueue(Node, Parameters, FALSE);
            // Goes in as the size of the buffer and comes back as the length of the frame, so it
            // must be set again before each receive.
            UINT32 received = rx.size();
            const HUX_STATUS got = HuxReceiveData(handle, rx.get(), &received, nullptr);
            last_good = last_good && got == HUX_SUCCESS;
            if (got == HUX_SUCCESS) {
                ++Node->DiagsStats.PacketsReceived;
                // The 802.3 length field is the frame's own word: a length
                // beyond what arrived is cut to what arrived.
                UINT32 declared = received >= 14 ? brev::feature::GetBe16(rx.get() + 12) : 0;
                // With 60 bytes received the payload is 46. A length field of 100 is cut to 46,
                // while a field of 30 stays 30 and leaves the 16 padding bytes out of the
                // comparison. Fewer than 14 bytes give 0 for both.
                const UINT32 payload = received >= 14 ? received - 14 : 0;
                if (declared > payload)
                    declared = payload;
                if (_BrevFastCheckPacketData(Node, rx.get(), 14 + declared, reference.get(), 14 + declared, 100) !=
                    TRUE) {
                    // Only a payload mismatch ends the run on its own. The declared bytes are
                    // dumped eight to a row before the return.
                    for (UINT32 i = 0; i < declared; ++i) {
                        if (i % 8 == 0)
                            HuxMaskedDebugPrint(kErrorMask, "\n    ");
                        HuxMaskedDebugPrint(kErrorMask, "%02X ", rx.get()[14 + i]);
                    }
                    HuxMaskedDebugPrint(kErrorMask, "\n-- END OF RX PACKET DATA---\n");
                    return answer;
                }
            }
        }
        _BrevDetermineAndRunTxRxCallback(Node);
        // The usual way out. The last round decides whether the answer becomes success. Without a
        // stop word the loop runs until a payload mismatch.
        if (Stop != nullptr && *Stop == 1) {
            if (last_good)
                answer = HUX_SUCCESS;
            return answer;
        }
    }
}

// Parameters comes in by value, so the random size and the packet format that the generic test
// writes into it do not reach the caller. The queues are selected first, then the call goes
// through the node's function table.
HUX_STATUS BrevTestTransmitAndReceiveIncPayload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters, UINT32 Value,
                                                UINT32* Stop) {
    // Comes before the node check, so a stop word left over from an earlier test is cleared even
    // when the call is refused.
    brev::ClearStop(Stop);
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)HuxSetCurrentTxQueue(Node->AdapterHandle, static_cast<UINT32>(Parameters.TxQueueNumber));
    (void)HuxSetCurrentRxQueue(Node->AdapterHandle, static_cast<UINT32>(Parameters.RxQueueNumber));
    return brev::CallSlotWithStatus<&BREV_DIAG_FUNCTION_TABLE::BrevFuncTestTransmitAndReceiveIncPayload>(
        Node, &Parameters, Value, Stop);
}
