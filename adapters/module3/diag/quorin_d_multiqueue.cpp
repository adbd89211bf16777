// The 10-gigabit multiple-receive-queue and DCB arbiter tests: frames of
// each pool and traffic class must come back on the queue the pool, the
// class of their VLAN priority or the RSS hash within the pool names.
#include "quorin_d.h"

#include <cstring>

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevsteering.h"
#include "packet/brevpacket.h"

#include "quorin_i.h"

namespace quorin_d_multiqueue {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A0002u;
constexpr HUX_STATUS kInitializationFailed = 0xC86B7010u;
constexpr UINT32 kVlanFormat = 0xFF190001u;
constexpr UINT32 kTcpFormat = 0xFF030001u;
// First generation: eight pools, 100 frames for each pool and class.
constexpr UINT32 kPools = 8;
// The total grows with the class count: 8 pools with 4 classes make 3200 frames.
constexpr UINT32 kFramesPerClass = 100;
// Second generation: frames to 256 addresses for each RSS vector.
constexpr UINT32 kAddressFrames = 256;
// The first two entries of the RSS test table are used for each of the 256 addresses, 512 frames
// in a full run.
constexpr UINT32 kRssVectors = 2;
constexpr UINT32 kRssQueuesPerPool = 2;
// Each pass sends one frame per class, so 8 classes make 4000 frames in a full run.
constexpr UINT32 kDcePasses = 500;
// Distance between the first receive queues of neighbouring classes in the arbiter test: class 3
// is expected on queue 48.
constexpr UINT32 kClassQueueStride = 16;

// Two frame buffers, freed with the test.
struct Buffers {
    // Both buffers are requested as soon as the object is made, and either request may fail; ok()
    // has to be asked before a frame is built.
    UINT8* tx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    UINT8* rx = static_cast<UINT8*>(HUX_ALLOC(BREV_ENGINE_BUFFER_BYTES));
    // Declaring the deleted copy constructor suppresses the implicit default one, so it has to be
    // asked for here.
    Buffers() = default;
    // A copy would hold the same two pointers, and both destructors would free them.
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
    ~Buffers() {
        HUX_FREE(tx);
        HUX_FREE(rx);
    }
    // True only with both buffers present. If just one was allocated, the destructor still
    // releases it.
    bool ok() const { return tx != nullptr && rx != nullptr; }
};

// A VLAN-tagged Ethernet II frame to Destination whose tag carries
// Priority in bits 13-15 (the three priority bits; the rest keep the
// default tag).
UINT16 BuildPriorityFrame(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, const UINT8* Destination,
                          UINT32 Priority, UINT8* Frame) {
    (void)BrevClearProtocolInfo(Node);
    // The list of headers is cleared first, so the frame is made of this one header and not of
    // those from the previous frame.
    BREV_PROTOCOL_HEADER* link = BrevAddProtocol(Node, BREV_HEADER_VLAN_ETH_II);
    if (link != nullptr) {
        // The header keeps its 16-bit fields low byte first.
        UINT16 tci = static_cast<UINT16>(link->Header[14] | link->Header[15] << 8);
        // Replaces the top three bits and keeps the low thirteen: priority 5 on a tag of 0x0064
        // gives 0xA064. The second mask drops higher bits of the priority, so 9 would be sent as
        // 1.
        tci = static_cast<UINT16>((tci & ~0xE000u) | ((Priority << 13) & 0xE000u));
        // Written back in the order it was read: 0xA064 is stored as 0x64, then 0xA0.
        link->Header[14] = static_cast<UINT8>(tci);
        link->Header[15] = static_cast<UINT8>(tci >> 8);
        // The destination is the first six bytes of an Ethernet header, so the default address is
        // replaced and the rest of the header stays.
        std::memcpy(link->Header, Destination, 6);
    }
    // No payload is handed over. The returned length is what the callers pass on to the send call.
    return BrevBuildProtocolPacket(Node, Parameters, nullptr, 0, Frame);
}

// Polls one named queue, so a frame steered elsewhere shows up as a failure here. Callers get the
// status only; the received length and flags are dropped.
HUX_STATUS Receive(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Queue, UINT8* Buffer,
                   UINT32* Stop) {
    // Set afresh for each call to the full size of the buffer, so the length of one frame cannot
    // limit the next.
    UINT32 length = BREV_ENGINE_BUFFER_BYTES;
    UINT32 flags = 0;
    return _BrevPollForAndReceivePacket(Node, Parameters, Queue, Buffer, &length, Stop, &flags);
}

// Closing step shared by the three tests, called before the adapter is stopped.
void UnitsOff(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxSetTransmitUnit(Handle, FALSE);
    (void)HuxSetReceiveUnit(Handle, FALSE);
}

} // namespace quorin_d_multiqueue

// Sends to one computed address per pool and expects pool p and class c on receive queue p + 8 *
// c. The queues of a pool are released before those of the next are set up, so the pools have to
// run in order.
HUX_STATUS _BrevQuorinTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Only the exact value TRUE skips the reset.
    if (Parameters->DontResetAdapter != TRUE)
        (void)HuxResetAdapter(handle);
    // This and the next assignment change the caller's block and are not undone at the end.
    Parameters->PacketFormat = quorin_d_multiqueue::kVlanFormat;
    Parameters->TxQueueNumber = -1;
    // Filled in by the arbiter call below; it sets how many classes each pool is tested with.
    UINT32 classes = 0;
    // The arbiters are configured after the optional reset and before the adapter starts. On
    // failure nothing is sent, but the closing steps still run.
    HUX_STATUS status = HuxSetHwDceArbiterConfiguration(handle, TRUE, &classes);
    (void)_BrevGenericSetMacAddressPacketClassification(Node, nullptr, quorin_d_multiqueue::kPools, TRUE);
    if (status == HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_d_multiqueue::kProgress, "Running Multiple RX queue test\n");
        (void)HuxStartAdapter(handle);
        (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
        (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
        (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
        (void)HuxSetTransmitUnit(handle, TRUE);
        (void)HuxSetReceiveUnit(handle, TRUE);
        // Lives only inside this block, so the buffers are gone before the units are switched off.
        quorin_d_multiqueue::Buffers buffers;
        if (!buffers.ok())
            status = _BrevMakeCode(quorin_d_multiqueue::kAllocationFailed);
        // The status is part of the condition, so a failed allocation or a lost frame ends the
        // loop without a separate exit.
        for (UINT32 pool = 0; pool < quorin_d_multiqueue::kPools && status == HUX_SUCCESS; ++pool) {
            UINT8 destination[6];
            (void)_HuxComputeMacAddress(Node->PermanentNetAddress, pool, destination);
            for (UINT32 tc = 0; tc < classes && status == HUX_SUCCESS; ++tc) {
                // Pool 3 with class 2 gives queue 19. Eight pools and eight classes would fill
                // queues 0 to 63 without overlap.
                const UINT32 queue = pool + 8 * tc;
                for (UINT32 frame = 0; frame < quorin_d_multiqueue::kFramesPerClass; ++frame) {
                    const UINT16 length =
                        quorin_d_multiqueue::BuildPriorityFrame(Node, Parameters, destination, tc, buffers.tx);
                    (void)_BrevSetTxRxQueue(Node, Parameters, TRUE);
                    (void)_BrevSendOnePacket(Node, Parameters, HuxGetCurrentTxQueue(handle), buffers.tx, length,
                                             nullptr);
                    // The first missing frame fails the whole test. The break leaves only the
                    // frame loop; the status stops the two outer ones.
                    if (quorin_d_multiqueue::Receive(Node, Parameters, queue, buffers.rx, Stop) != HUX_SUCCESS) {
                        HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors,
                                            "Packet was not received on expected queue in DCE arbiter test.\n");
                        status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                        break;
                    }
                }
            }
            // Leaves before the release below, so the rings of the pool that failed are not freed
            // by this loop.
            if (status != HUX_SUCCESS)
                break;
            // This pool's queues are done; the next pool's get their rings.
            for (UINT32 k = 0; k < 8; ++k)
                (void)_HuxQuorinFreeReceiveResourcesPerQueue(handle, pool + 8 * k);
            // After pool 2, queues 2, 10 and so on to 58 have been freed, and 3, 11 and so on to
            // 59 are selected. The last pool has no successor: for it the sum would reach 64, past
            // the last queue.
            if (pool + 1 < quorin_d_multiqueue::kPools)
                for (UINT32 k = 0; k < 8; ++k)
                    (void)HuxSetCurrentRxQueue(handle, pool + 8 * k + 1);
        }
    }
    // From here on the path is common to success and failure, and takes back the arbiter and
    // address settings made above. The closing calls drop their own status, so the test's result
    // is kept.
    quorin_d_multiqueue::UnitsOff(handle);
    (void)HuxStopAdapter(handle);
    (void)HuxSetHwDceArbiterConfiguration(handle, FALSE, &classes);
    (void)_BrevGenericSetMacAddressPacketClassification(Node, nullptr, quorin_d_multiqueue::kPools, FALSE);
    return status;
}

// Spreads 256 frame addresses over the pools and sends two RSS vectors to each. The expected queue
// is the first queue of the address's pool plus the offset that the redirection table gives for
// the vector's hash.
HUX_STATUS _BrevHalbrineTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    Parameters->EnableOffloads = HUX_OFFLOAD_RSS;
    // Zeroed first, so fields not named here are passed as 0. The settings are handed over before
    // the optional reset.
    HUX_RSS_INFO rss = {};
    rss.VmdqEnabled = TRUE;
    rss.NoOfRssQueuesPerPool = quorin_d_multiqueue::kRssQueuesPerPool;
    (void)HuxSetRssParams(handle, &rss);
    if (Parameters->DontResetAdapter != TRUE)
        (void)HuxResetAdapter(handle);
    const UINT32 addresses = HuxGetNumberOfRarEntries(handle);
    UINT32 pools = 0;
    // The default of 1 keeps the products below meaningful if the query leaves it alone.
    UINT32 queues_per_pool = 1;
    BOOLEAN contiguous = FALSE;
    const HUX_STATUS query = HuxGetNoOfVmdqPoolsSupported(handle, &pools, &queues_per_pool, &contiguous);
    // Without addresses, or without pools to spread them over (a failed
    // query leaves none), the pool of an address cannot be taken: nothing
    // is sent.
    if (addresses == 0 || query != HUX_SUCCESS || pools == 0) {
        HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors, "Initialization of transmit and receive units failed\n");
        // This early exit does the same closing steps as the normal end, since the caller is not
        // told how far the test got.
        quorin_d_multiqueue::UnitsOff(handle);
        (void)HuxStopAdapter(handle);
        (void)_BrevGenericSetMacAddressPacketClassification(Node, nullptr, 0, FALSE);
        return _BrevMakeCode(quorin_d_multiqueue::kInitializationFailed);
    }
    // Picks the second queue of each pool: with 64 pools of 2 queues and 128 addresses the
    // sequence is 1, 3, 5 up to 127. With fewer addresses than pools it wraps, so only pools that
    // an address can reach are selected.
    for (UINT32 i = 0; i < pools; ++i)
        (void)HuxSetCurrentRxQueue(handle, (i % addresses % pools) * queues_per_pool + 1);
    (void)_BrevGenericSetMacAddressPacketClassification(Node, nullptr, addresses, TRUE);
    Parameters->PacketFormat = quorin_d_multiqueue::kTcpFormat;

    HuxMaskedDebugPrint(quorin_d_multiqueue::kProgress, "Running Multiple RX queue support test using VMDq and RSS\n");
    (void)HuxStartAdapter(handle);
    (void)HuxSetOffloadMode(handle, HUX_OFFLOAD_RSS);
    (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
    (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
    (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    HUX_STATUS status = HUX_SUCCESS;
    quorin_d_multiqueue::Buffers buffers;
    if (!buffers.ok())
        status = _BrevMakeCode(quorin_d_multiqueue::kAllocationFailed);
    // With 128 addresses, each is used twice. The status in the condition ends the loop after a
    // failed allocation or frame.
    for (UINT32 i = 0; i < quorin_d_multiqueue::kAddressFrames && status == HUX_SUCCESS; ++i) {
        const UINT32 address = i % addresses;
        UINT8 destination[6];
        (void)_HuxComputeMacAddress(Node->PermanentNetAddress, address, destination);
        // Addresses are dealt to the pools in turn: with 64 pools, address 70 belongs to pool 6.
        const UINT32 pool = address % pools;
        // For pool 6 with 2 queues per pool, contiguous numbering puts the base at queue 12;
        // otherwise the pool number itself is the base.
        const UINT32 base = contiguous == TRUE ? pool * queues_per_pool : pool;
        for (UINT32 v = 0; v < quorin_d_multiqueue::kRssVectors; ++v) {
            // The table entry is converted to the form the packet builder takes, while the hash
            // used below comes from the table directly.
            const BREV_RSS_TEST_ENTRY entry = _BrevRssTestEntryForBuilder(Global_HuxRssTestTable[v]);
            const UINT16 length = _BrevBuildCustomTcpIpPacket(Node, Parameters, &entry, 0, destination, buffers.tx);
            (void)_BrevSendOnePacket(Node, Parameters, 0, buffers.tx, length, nullptr);
            // With base 12 and a table value of 1, the frame has to arrive on queue 13.
            const UINT32 expected = base + _HuxGetQueueFromRDTable(handle, Global_HuxRssTestTable[v].Hash);
            if (quorin_d_multiqueue::Receive(Node, Parameters, expected, buffers.rx, Stop) == HUX_SUCCESS)
                continue;
            HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors,
                                "Packet was not received or bad packet on expected queue in VMDq test.\n");
            // Diagnosis only: the test has failed already, and this looks whether the frame landed
            // one queue lower. The check for a queue above 0 keeps the unsigned subtraction from
            // wrapping.
            UINT32 pending = 0;
            if (expected > 0 && HuxGetReceiveResourceCountOnQueue(handle, expected - 1, &pending) == HUX_SUCCESS &&
                pending != 0)
                HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors,
                                    "Packet erroneously received in queue %d in MRQ test\n", expected - 1);
            status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
            // Leaves the vector loop; the outer loop then stops on the status.
            break;
        }
    }
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(quorin_d_multiqueue::kProgress,
                            "Mutiple receive queue test passed. - All queues tested using VMDq and RSS\n");
    quorin_d_multiqueue::UnitsOff(handle);
    (void)HuxStopAdapter(handle);
    (void)_BrevGenericSetMacAddressPacketClassification(Node, nullptr, 0, FALSE);
    return status;
}

// Checks that each class's frames come back on that class's own receive queue. Unlike the first
// test, it uses a single destination address and picks the transmit queue itself.
HUX_STATUS _BrevHalbrineTestDceArbiters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)_BrevStartAdapterForTest(Node, Parameters, LinkSettings, TRUE);
    Parameters->ConfirmEveryTransmit = TRUE;
    // Set after the adapter has been started for the test, and left changed in the caller's block,
    // as is the transmit confirmation.
    Parameters->PacketFormat = quorin_d_multiqueue::kVlanFormat;
    UINT32 classes = 0;
    HUX_STATUS status = HuxSetHwDceArbiterConfiguration(handle, TRUE, &classes);
    if (status == HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_d_multiqueue::kProgress, "Running DCE Arbiter test\n");
        (void)_BrevSetPreferredLoopbackMode(Node, LinkSettings);
        (void)_BrevPollForValidLinkState(Node, Stop, 0, Parameters->IgnoreLinkStatus);
        (void)HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress);
        quorin_d_multiqueue::Buffers buffers;
        if (!buffers.ok())
            status = _BrevMakeCode(quorin_d_multiqueue::kAllocationFailed);
        for (UINT32 pass = 0; pass < quorin_d_multiqueue::kDcePasses && status == HUX_SUCCESS; ++pass) {
            // The limit of 8 holds even if more classes are reported, because a VLAN priority has
            // three bits and the queue formula below covers classes 0 to 7.
            for (UINT32 tc = 0; tc < classes && tc < 8; ++tc) {
                const UINT16 length = quorin_d_multiqueue::BuildPriorityFrame(
                    Node, Parameters, Node->PermanentNetAddress, tc, buffers.tx);
                // The lower classes have wider ranges of transmit queues. Classes 0 to 7 start at
                // 0, 32, 64, 80, 96, 104, 112 and 120.
                const UINT32 tx_queue = tc < 2 ? 32 * tc : tc < 4 ? 16 * tc + 32 : 8 * tc + 64;
                // A failed send is only logged; the verdict is left to the receive check that
                // follows.
                const HUX_STATUS sent = _BrevSendOnePacket(Node, Parameters, tx_queue, buffers.tx, length, nullptr);
                if (sent != HUX_SUCCESS)
                    HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors, "Unable to transmit error 0x%d.\n", sent);
                // Classes are 16 queues apart on the receive side whatever their transmit range,
                // so class 7 sends on 120 and is expected on 112.
                if (quorin_d_multiqueue::Receive(Node, Parameters, quorin_d_multiqueue::kClassQueueStride * tc,
                                                 buffers.rx, Stop) != HUX_SUCCESS) {
                    HuxMaskedDebugPrint(quorin_d_multiqueue::kErrors,
                                        "Packet was not received on expected queue in DCE arbiter test.\n");
                    status = _BrevMakeCode(BREV_PACKET_FAILED_VALIDATION);
                    // Leaves the class loop; the status then prevents another pass.
                    break;
                }
                HuxMaskedDebugPrint(quorin_d_multiqueue::kProgress,
                                    "Packet WAS received on expected queue in DCE arbiter test.\n");
            }
        }
    }
    // Reached on arbiter failure too, so the units and the adapter are shut down on each path past
    // the argument check.
    quorin_d_multiqueue::UnitsOff(handle);
    (void)HuxStopAdapter(handle);
    (void)HuxSetHwDceArbiterConfiguration(handle, FALSE, &classes);
    return status;
}
