// The 40-gigabit family's per-frame offload checks (IPv4 checksum, SCTP
// CRC from the receive write-back), its VMDq pool and tunnel cloud-filter
// set-up for the framework's tests, and its whole tests of the port VLAN
// and the wake-up filters.
#include "zantor_d.h"

#include <cstring>

#include "core/devicegen_i.h"
#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "packet/brevpacket.h"

#include "zantor_common.h"
#include "zantor_i.h"

namespace zantor_d_offload {
namespace {

// Supplies checks and set-up steps that a test framework calls around its own frames, and two
// tests that run from start to stop by themselves. The per-frame checks judge the receive
// write-back: type and status bits first, then the checksum error bits. The VMDq and tunnel
// routines add filters through the admin queue, and their removal rebuilds the same entries, so
// both sides must be changed together. The port VLAN and wake-up tests set up the adapter, send
// frames and receive them back, keep their verdict in a status variable and stop the adapter at
// the end. Both overwrite fields in the caller's parameters.
constexpr UINT32 kEntry = 0x10000u;
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x800000u;
constexpr UINT32 kSetupErrors = 0x18u;
constexpr HUX_STATUS kHwConfigurationFailure = 0xC86B7024u;
constexpr HUX_STATUS kVlanValidationFailed = 0x486B7020u;
constexpr HUX_STATUS kUnexpectedPacket = 0xC86B7022u;
constexpr HUX_STATUS kNoTransmitResource = 0xC86B7012u;
// This code and kNoLink are returned as they stand; the failure codes around them go through
// _BrevMakeCode first.
constexpr HUX_STATUS kNoReceiveBuffer = 0xC86A2013u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kWakeUpNotDetected = 0xC86B8020u;
// Bits 22 to 24 of the write-back's status word. Any one of them marks the frame's checksum as
// bad.
constexpr UINT32 kChecksumErrors = 0x1C00000u;
constexpr UINT32 kBufferBytes = 16384;
constexpr UINT32 kPools = 10;
// Equals 14 bytes of Ethernet header, 20 of IPv4 header and the 8 SCTP bytes before the checksum.
// A VLAN tag or IP options would move the field.
constexpr UINT32 kSctpCrcOffset = 42;
constexpr UINT32 kTestStateVlan = 7;

UINT32 ReadBigEndian32(const UINT8* Bytes) {
    // Each byte is widened before its shift, so a first byte of 0x80 or more does not run into a
    // sign bit. The bytes 12 34 56 78 (hex) give 0x12345678.
    return static_cast<UINT32>(Bytes[0]) << 24 | static_cast<UINT32>(Bytes[1]) << 16 |
           static_cast<UINT32>(Bytes[2]) << 8 | Bytes[3];
}

// The packet-type table's SCTP mark: bits 2-3 of the entry's third byte.
bool IsSctp(UINT32 PacketType) {
    // Copying the entry into an integer lets the mark be tested with a mask instead of through the
    // entry's fields; the assertion stops the build if an entry is no longer four bytes long. The
    // index is cut to 8 bits, and either marked bit is enough.
    UINT32 entry = 0;
    static_assert(sizeof(zantor_ptype_lookup[0]) == sizeof(entry));
    memcpy(&entry, &zantor_ptype_lookup[PacketType & 0xFFu], sizeof(entry));
    return ((entry >> 16) & 0x0Cu) != 0;
}

// The one description of the tunnel filter, shared by set-up and clean-up so that the removal
// names exactly what was added. The other fields stay zero.
zantor_aqc_add_remove_cloud_filters_element_data TunnelFilter() {
    zantor_aqc_add_remove_cloud_filters_element_data filter{};
    memset(filter.inner_mac, 0xFF, sizeof(filter.inner_mac));
    filter.flags = 0x008A;
    filter.queue_number = 1;
    return filter;
}

// Frees its memory on every return path. The allocation may fail, so users test bytes before the
// first access. Keep instances local: a copy would hold the same pointer and free it a second
// time.
struct Buffer {
    explicit Buffer(UINT32 Bytes) : bytes(static_cast<UINT8*>(HUX_ALLOC(Bytes))) {}
    ~Buffer() {
        if (bytes != nullptr)
            HUX_FREE(bytes);
    }
    UINT8* bytes;
};

} // namespace
} // namespace zantor_d_offload

HUX_STATUS _BrevZantorReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood) {
    namespace local = zantor_d_offload;
    (void)Ignored;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Stays the answer for a failed allocation, a timeout, a failed receive and a frame that is
    // not the test's own. The caller cannot tell these apart, and ChecksumGood is left unwritten
    // in each case.
    HUX_STATUS status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
    local::Buffer buffer(local::kBufferBytes);
    const UINT32 queue = HuxGetCurrentRxQueue(handle);
    if (buffer.bytes == nullptr || _BrevPollForPendingRxResource(Node, queue, 200) == 0)
        return status;
    HUX_GENERIC_DESCRIPTOR descriptor{};
    UINT32 length = local::kBufferBytes, flags = 0;
    if (HuxReceiveDataAndDescriptorOnQueue(handle, queue, buffer.bytes, &length, &flags, &descriptor) != HUX_SUCCESS ||
        _BrevIsPacketMyPacketOnQueue(Node, buffer.bytes, Parameters, queue) != TRUE)
        return status;
    // The status bits sit in the lower 32 bits of the descriptor's second half.
    const UINT32 low = static_cast<UINT32>(descriptor.HighPart);
    // Either of the two low bits is enough here, whereas the SCTP check asks for both. A bad
    // checksum still returns success, because the receive itself worked; the caller has to read
    // ChecksumGood for the result.
    if ((low & 3u) != 0) {
        if (ChecksumGood != nullptr)
            *ChecksumGood = (low & local::kChecksumErrors) == 0 ? TRUE : FALSE;
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(local::kErrors, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
    return _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
}

HUX_STATUS _BrevZantorCheckSctpInRxDesc(BREV_ADAPTER_NODE* Node, UINT32 Ignored1, UINT32 Ignored2, UINT32 DescriptorLow,
                                        UINT32 DescriptorHigh, UINT32 ExpectedCrc, UINT8* Frame, UINT32 Corrupted) {
    namespace local = zantor_d_offload;
    (void)Ignored1, (void)Ignored2;
    const HUX_STATUS failure = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
    const UINT64 word = static_cast<UINT64>(DescriptorHigh) << 32 | DescriptorLow;
    // The packet type lies in bits 30 to 37, across both halves, which is why they are joined
    // first. With DescriptorHigh = 5 and DescriptorLow = 0x80000003 the type is 5 * 4 + 2 = 22.
    const UINT32 type = static_cast<UINT32>(word >> 30) & 0xFFu;
    if (!local::IsSctp(type) || (DescriptorLow & 3u) != 3u) {
        HuxMaskedDebugPrint(local::kErrors, "SCTP packet is not recognized.\n");
        return failure;
    }
    const bool error = (DescriptorLow & local::kChecksumErrors) != 0;
    // With transmit offload on, the hardware's CRC is under test: the receiver must report no
    // error and the frame must carry the expected value. Corrupted plays no part in this branch.
    if ((Node->AdapterHandle->OffloadInfo.EnabledOffload & HUX_OFFLOAD_TX_SCTP_CHECKSUM) != 0) {
        // Reads bytes 42 to 45, so Frame must hold at least 46 bytes; its length is not passed in.
        const UINT32 crc = local::ReadBigEndian32(Frame + local::kSctpCrcOffset);
        HuxMaskedDebugPrint(local::kProgress, "\nPacketChecksum in Rx'd buffer = %08X\n", crc);
        if (!error && crc == ExpectedCrc) {
            HuxMaskedDebugPrint(local::kProgress, "SCTP Tx CRC offload passed.\n");
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(local::kErrors, "SCTP CRC offload failed.\n");
        HuxMaskedDebugPrint(local::kErrors, "Checksum = %08X.  Expected checksum = %08X.\n", crc, ExpectedCrc);
        return failure;
    }
    // Without transmit offload the receiver's check is under test. A frame marked with 1 must
    // raise an error bit; any other value of Corrupted means that the frame must come through
    // without one.
    if (Corrupted == 1) {
        if (error) {
            HuxMaskedDebugPrint(local::kProgress, "TestPass1: SCTP CRC error bit set passed.\n");
            return HUX_SUCCESS;
        }
        HuxMaskedDebugPrint(local::kErrors, "TestPass1: SCTP CRC error bit set failed.\n");
        return failure;
    }
    if (!error) {
        HuxMaskedDebugPrint(local::kProgress, "TestPass 0: SCTP CRC error bit not set passed.\n");
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(local::kErrors, "TestPass 0: SCTP CRC error bit not set failed.\n");
    return failure;
}

HUX_STATUS _BrevZantorSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* PoolCount, void* QueueCount, void* QueuesPerPool,
                                       void* Enabled, UINT8 Setup) {
    namespace local = zantor_d_offload;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    zantor_hw* hw = _HuxZantorHw(handle);
    const UINT16 seid = static_cast<UINT16>(_HuxZantorInterface(handle)->VsiSeid);
    const HUX_STATUS failure = _BrevMakeCode(local::kHwConfigurationFailure);
    HuxMaskedDebugPrint(local::kEntry, "Entering: %s\n", "_BrevZantorSetupVMDqForTest");
    UINT8 mac[6] = {};
    // Needed in both directions: the pool addresses are computed from this one, so removal finds
    // the filters only if it starts from the same address as set-up did.
    if (HuxReadAdapterMacAddress(handle, mac) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(local::kSetupErrors, "Unable to get MAC address\n");
        return failure;
    }
    // The untyped pointers must lead to three UINT32 values and a BOOLEAN. Set-up fills all four
    // before it touches the hardware, so they are changed even when it then fails. Removal reads
    // only the pool count.
    auto* pools = static_cast<UINT32*>(PoolCount);
    if (Setup) {
        *pools = local::kPools;
        *static_cast<UINT32*>(QueueCount) = local::kPools;
        *static_cast<UINT32*>(QueuesPerPool) = 1;
        *static_cast<BOOLEAN*>(Enabled) = TRUE;
        // One filter per pool: address number i on VLAN 1 goes to queue i, so the ten pools use
        // queues 0 to 9.
        zantor_aqc_add_macvlan_element_data elements[local::kPools] = {};
        for (UINT32 i = 0; i < local::kPools; ++i) {
            (void)_HuxComputeMacAddress(mac, i, elements[i].mac_addr);
            elements[i].vlan_tag = 1;
            elements[i].flags = 9;
            elements[i].queue_number = static_cast<UINT16>(i);
        }
        if (zantor_aq_add_macvlan(hw, seid, elements, local::kPools, nullptr) != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(local::kSetupErrors, "Unable to create MAC/VLAN filters\n");
            return failure;
        }
        // Selects each pool's queue in turn, which leaves queue 9 as the current one. Removal goes
        // back to queue 0 for that reason.
        for (UINT32 i = 0; i < local::kPools; ++i) {
            if (HuxSetCurrentRxQueue(handle, i) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(local::kSetupErrors, "Unable to enable RX queue for VMDq\n");
                return failure;
            }
        }
        return HUX_SUCCESS;
    }
    // The count comes from the caller, and the limit keeps the loop inside the array of ten
    // elements: a count of 12 removes 10, a count of 4 removes 4.
    const UINT32 count = *pools < local::kPools ? *pools : local::kPools;
    zantor_aqc_remove_macvlan_element_data elements[local::kPools] = {};
    for (UINT32 i = 0; i < count; ++i) {
        (void)_HuxComputeMacAddress(mac, i, elements[i].mac_addr);
        // Address and VLAN must match what set-up used, or the entry names a different filter.
        elements[i].vlan_tag = 1;
        elements[i].flags = 1;
    }
    // The result is only kept here and reported later, so that the receive resources are freed and
    // both current queues return to 0 even if the removal fails.
    const bool removed =
        zantor_aq_remove_macvlan(hw, seid, elements, static_cast<UINT16>(count), nullptr) == ZANTOR_SUCCESS;
    (void)HuxFreeReceiveResources(handle);
    (void)HuxSetCurrentTxQueue(handle, 0);
    (void)HuxSetCurrentRxQueue(handle, 0);
    if (!removed) {
        HuxMaskedDebugPrint(local::kSetupErrors, "Unable to remove MAC/VLAN filters\n");
        return failure;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Ignored,
                                                         BREV_TXRX_PARAMETERS* Parameters) {
    namespace local = zantor_d_offload;
    (void)Ignored, (void)Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // A local copy is enough, since clean-up builds its own from the same function and no handle
    // has to be kept.
    zantor_aqc_add_remove_cloud_filters_element_data filter = local::TunnelFilter();
    if (zantor_aq_add_cloud_filters(_HuxZantorHw(handle), static_cast<UINT16>(_HuxZantorInterface(handle)->VsiSeid),
                                    &filter, 1) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x200u, "_BrevZantorConfigureFiltersForTunneledPackets: Cloud filter enablement failed\n");
        return _BrevMakeCode(local::kHwConfigurationFailure);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorCleeanUpFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Ignored,
                                                        BREV_TXRX_PARAMETERS* Parameters) {
    namespace local = zantor_d_offload;
    (void)Ignored, (void)Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    zantor_hw* hw = _HuxZantorHw(handle);
    const UINT16 seid = static_cast<UINT16>(_HuxZantorInterface(handle)->VsiSeid);
    zantor_aqc_add_remove_cloud_filters_element_data filter = local::TunnelFilter();
    // Only the first removal can change this; a failure there does not stop the second request.
    HUX_STATUS status = HUX_SUCCESS;
    if (zantor_aq_remove_cloud_filters(hw, seid, &filter, 1) != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(0x200u, "_BrevZantorConfigureFiltersForTunneledPackets: Cloud filter enablement failed\n");
        status = _BrevMakeCode(local::kHwConfigurationFailure);
    }
    // The removal goes out a second time; its answer is not looked at.
    filter = local::TunnelFilter();
    (void)zantor_aq_remove_cloud_filters(hw, seid, &filter, 1);
    return status;
}

HUX_STATUS _BrevZantorTestPortVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Ignored,
                                   UINT32* Stop) {
    namespace local = zantor_d_offload;
    (void)Ignored, (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HuxMaskedDebugPrint(local::kEntry, "Entering: %s\n", "_BrevZantorTestPortVlan");
    // The flag spares only this first reset. The adapter is reset again below once the parameters
    // are set, whatever the flag says.
    if (!p->DontResetAdapter)
        (void)HuxResetAdapter(handle);
    (void)HuxSetTxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(0));
    (void)HuxSetRxDescriptorType(handle, static_cast<HUX_DESCRIPTOR_TYPE>(0));
    // These settings replace the caller's and stay in place after the test.
    p->PacketFormat = 0xFF030001u;
    p->PacketsToSend = 4096;
    // Stripping must be off, because the check below reads the tag out of the received frame.
    p->VlanStrippingEnabled = FALSE;
    HuxMaskedDebugPrint(local::kProgress, "Running VLAN test with disabled VIDs\n");
    (void)HuxResetAdapter(handle);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    (void)HuxSetPromiscuousMode(handle, 0);
    local::Buffer tx(local::kBufferBytes), rx(local::kBufferBytes);
    HUX_STATUS status = HUX_SUCCESS;
    // A failed allocation skips the loop through its status condition and still reaches the
    // shutdown at the end.
    if (tx.bytes == nullptr || rx.bytes == nullptr)
        status = _BrevMakeCode(local::kNoTransmitResource);
    // The first failure ends the loop, but only after that round has released its VLAN set-up.
    for (UINT64 i = 0; status == HUX_SUCCESS && i < p->PacketsToSend; ++i) {
        Node->CurrentTestStatus = local::kTestStateVlan;
        const UINT16 length = _BrevBuildPacket(Node, p, Node->PermanentNetAddress, 0, nullptr, tx.bytes);
        // Ids run from 1 to 4095, one per frame. The last round, i = 4095, gives 4096 & 0xFFF = 0,
        // which is replaced by 1, so id 1 is tested twice and 0 is not used.
        UINT16 id = static_cast<UINT16>((i + 1) & 0xFFFu);
        if (id == 0)
            id = 1;
        // The port VLAN is set up anew for each id. If that fails, the set-up is undone right
        // here, because the break skips the release at the bottom of the loop.
        if (_HuxZantorSetupVlanFilteringEx(handle, TRUE, TRUE, id) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(local::kErrors, "Error, can't configure VLAN filtering.\n");
            (void)_HuxZantorSetupVlanFilteringEx(handle, FALSE, TRUE, id);
            status = _BrevMakeCode(local::kHwConfigurationFailure);
            break;
        }
        const UINT32 tx_queue = HuxGetCurrentTxQueue(handle);
        const UINT32 rx_queue = HuxGetCurrentRxQueue(handle);
        // Set again before each send, as the call is given its address. The result of the send is
        // not looked at; a lost frame shows up as one that was not received.
        UINT32 flags = 1;
        (void)HuxTransmitDataOnQueueAndConfirm(handle, tx_queue, tx.bytes, length, 100, &flags);
        UINT32 received = local::kBufferBytes, rx_flags = 0;
        if (_BrevPollForPendingRxResource(Node, rx_queue, 200) == 0 ||
            HuxReceiveDataOnQueue(handle, rx_queue, rx.bytes, &received, &rx_flags) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(local::kErrors, "Error in VLAN Filtering.  Packet not received.\n");
            status = _BrevMakeCode(BREV_PACKET_NOT_RECEIVED);
        } else {
            // Has to come before the tag is read, since the comparison needs the header fields in
            // host byte order.
            _BrevArrangeVLanTaggedEthIIHeaderInHostByteOrder(rx.bytes);
            UINT16 tci = 0;
            // The tag's value follows the two 6-byte addresses and the 2-byte tag type, at byte
            // 14. The mask then drops the top four bits: 0x2032 & 0xFFF = 0x032, which is id 50.
            memcpy(&tci, rx.bytes + 14, sizeof(tci));
            if ((tci & 0xFFFu) != id) {
                HuxMaskedDebugPrint(local::kErrors, "Error in VLAN Filtering. VLAN tag is incorrect.\n");
                status = _BrevMakeCode(local::kVlanValidationFailed);
            }
        }
        // Every fiftieth id also gets a negative check, but only if its normal check passed. At id
        // 50 the tag is changed to 51, the same frame is sent again, and nothing may arrive this
        // time.
        if (status == HUX_SUCCESS && id % 50 == 0) {
            UINT16 other = static_cast<UINT16>((id + 1) & 0xFFFu);
            if (other == 0)
                other = 1;
            if (_HuxZantorChangeVlanTag(handle, other) != HUX_SUCCESS) {
                HuxMaskedDebugPrint(local::kErrors, "Error, can't change VLAN tag for negative test case.\n");
                status = _BrevMakeCode(local::kHwConfigurationFailure);
            } else {
                flags = 1;
                (void)HuxTransmitDataOnQueueAndConfirm(handle, tx_queue, tx.bytes, length, 100, &flags);
                // Here a timeout is the good result, so each of these rounds waits out the whole
                // poll. A frame that does arrive is taken off the queue before the failure is
                // recorded.
                if (_BrevPollForPendingRxResource(Node, rx_queue, 200) != 0) {
                    received = local::kBufferBytes;
                    (void)HuxReceiveDataOnQueue(handle, rx_queue, rx.bytes, &received, &rx_flags);
                    HuxMaskedDebugPrint(local::kErrors,
                                        "Error in VLAN Filtering. Received packet that shouldn't be received.\n");
                    status = _BrevMakeCode(local::kUnexpectedPacket);
                }
            }
        }
        // Runs after good and failed rounds alike, so the next id starts without the old set-up. A
        // release error is recorded only if nothing failed earlier, which keeps the first cause.
        if (_HuxZantorSetupVlanFilteringEx(handle, FALSE, TRUE, id) != HUX_SUCCESS) {
            HuxMaskedDebugPrint(local::kErrors, "Error, can't release VLAN configuration.\n");
            if (status == HUX_SUCCESS)
                status = _BrevMakeCode(local::kHwConfigurationFailure);
        }
    }
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    (void)HuxSetPromiscuousMode(handle, 7);
    (void)HuxStopAdapter(handle);
    // Clears the state that each round sets, on the failure paths too.
    Node->CurrentTestStatus = 0;
    return status;
}

HUX_STATUS _BrevZantorTestWakeUpFilters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    namespace local = zantor_d_offload;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HuxMaskedDebugPrint(local::kProgress, "Running Zantor Wake Up Filters Test\n");
    // Declared outside the block because LinkSettings may point to it for the rest of the
    // function.
    HUX_LINK_SETTINGS defaults{};
    if (LinkSettings == nullptr) {
        (void)_BrevZantorGetDefaultLinkSettings(Node, &defaults);
        LinkSettings = &defaults;
    }
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, TRUE);
    // Written into the caller's structure when one was passed in. The adapter is already started
    // at this point, so the link is reset for the loopback mode to take effect; the test depends
    // on receiving its own frame.
    LinkSettings->LoopbackMode = Node->PreferredLoopbackMode;
    (void)HuxResetLink(handle, LinkSettings, nullptr);
    local::Buffer tx(local::kBufferBytes), rx(local::kBufferBytes);
    HUX_STATUS status = HUX_SUCCESS;
    if (tx.bytes == nullptr || rx.bytes == nullptr) {
        // This and the missing link skip the test body but not the shutdown, which returns
        // loopback to none and stops the adapter.
        status = local::kNoReceiveBuffer;
    } else if (_BrevPollForValidLinkState(Node, Stop, 0, p->IgnoreLinkStatus) != TRUE) {
        status = local::kNoLink;
    } else {
        HuxDelayMilliseconds(400);
        p->PacketFormat = 0xFF37000Eu;
        (void)BrevAddProtocol(Node, 36);
        (void)BrevAddProtocol(Node, 31);
        (void)BrevAddProtocol(Node, 27);
        (void)BrevAddProtocol(Node, 3);
        // Builds the frame from the protocols added just above, so those calls and their order
        // decide what is sent.
        const UINT16 length = BrevBuildProtocolPacket(Node, p, nullptr, 0, tx.bytes);
        (void)HuxSetWakeUpFilters(handle, 0xF00FFu);
        (void)HuxClearWakeUpStatus(handle);
        // The filters are set and the old status cleared before the frame goes out; otherwise a
        // bit left by earlier traffic could pass the test.
        HuxDelayMilliseconds(100);
        UINT32 flags = 1;
        // A failed send is only logged. The test goes on, and the wake-up status decides.
        if (_BrevSendOnePacket(Node, p, HuxGetCurrentTxQueue(handle), tx.bytes, length, &flags) != HUX_SUCCESS)
            HuxMaskedDebugPrint(local::kErrors, "BrevTestWakeUpFilters: Error, packet did not transmit.\n");
        UINT32 received = local::kBufferBytes;
        // The receive result chooses a log line and nothing more: a frame that is lost or fails
        // validation does not fail the test if the wake-up bit is set.
        const HUX_STATUS got =
            _BrevPollForAndReceivePacket(Node, p, HuxGetCurrentRxQueue(handle), rx.bytes, &received, Stop, nullptr);
        if (got == BREV_PACKET_NOT_RECEIVED)
            HuxMaskedDebugPrint(local::kErrors, "BrevTestWakeUpFilters: Packet was not received.\n");
        else if (got == BREV_PACKET_FAILED_VALIDATION)
            HuxMaskedDebugPrint(local::kErrors, "BrevTestWakeUpFilters: Packet validation error.\n");
        else if (got == HUX_SUCCESS)
            HuxMaskedDebugPrint(local::kProgress, "BrevTestWakeUpFilters: Test successfully received packet.\n");
        // Starts at zero so that a status read that delivers nothing counts as no wake-up.
        HUX_WAKEUP_STATUS wake = 0;
        (void)HuxGetWakeUpStatus(handle, &wake);
        // Only this bit matters, although more filters were enabled: a status of 0x6 passes and
        // 0x4 fails.
        if ((wake & 0x2u) != 0) {
            HuxMaskedDebugPrint(local::kProgress, "BrevTestWakeUpFilters: Filter check for MAG / MC / BC passed!\n");
        } else {
            HuxMaskedDebugPrint(local::kErrors, "BrevTestWakeUpFilters: Error, filter check fail for MAG / MC / BC.\n");
            status = _BrevMakeCode(local::kWakeUpNotDetected);
        }
    }
    (void)_HuxZantorSetLoopbackMode(handle, HUX_LOOPBACK_MODE_NONE);
    (void)HuxStopAdapter(handle);
    return status;
}
