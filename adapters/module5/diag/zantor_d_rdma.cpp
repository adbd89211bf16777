// The 40-gigabit family's protocol-engine tests: the engine's bring-up
// with an ARP-table entry added and removed, and an iWARP loopback of five
// regions between two queue pairs of the same adapter.
#include "zantor_d.h"

#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "packet/brevpacket.h"

#include "zantor_i.h"
#include "zantor_iwarp.h"

namespace zantor_d_rdma {
namespace {

// Checks that an adapter's protocol engine comes up, takes an ARP entry and goes down again, and
// that two queue pairs on one adapter can exchange regions. The loopback builds in layers, the
// engine first, then two resource sets, then the regions, and takes them down in the opposite
// order because each layer sits on the one before. Loopback only fills the structures it is given;
// its caller owns them and frees the regions whatever the result. Fail prints a step's text and
// returns one status code whatever the step.
constexpr UINT32 kEntry = 0x10000u;
constexpr UINT32 kErrors = 0x2000200u;
constexpr HUX_STATUS kMissingAdapter = 0xC86A2001u;
// The tag ranges follow this count. With 6 regions the send tags would be 1 to 6 and the receive
// tags 7 to 12, so the two ranges cannot meet.
constexpr UINT32 kRegions = 5;
constexpr UINT32 kRegionBytes = 1024;
// One queue gets about a second to complete. Loopback waits on two queues in turn, so a stuck
// transfer can take about two seconds to fail.
constexpr UINT32 kCompletionPolls = 1000;

HUX_STATUS Fail(const char* Text) {
    HuxMaskedDebugPrint(kErrors, "%s", Text);
    return _BrevMakeCode(BREV_HUX_INIT_FAILED);
}

// A completion of the set's queue, polled up to 1,000 times 1 ms apart; a
// completion that reports an error (a flushed or failed request) moved no
// data and is no success.
bool Completed(HUX_PE_IWARP_RESOURCES_INFO* Set) {
    for (UINT32 poll = 0; poll < kCompletionPolls; ++poll) {
        // Cleared for each poll, so the fields tested after a success cannot be left over from an
        // earlier try.
        rumbel_cq_poll_info completion{};
        // A status other than success counts as "nothing yet", so it is polled again until the
        // tries run out.
        if (_HuxZantorGetWorkQueueCompletion(Set, &completion) == HUX_SUCCESS)
            return !completion.error && completion.comp_status == RUMBEL_COMPL_STATUS_SUCCESS;
        HuxDelayMilliseconds(1);
    }
    return false;
}

// Owns the host buffers the packet data is built in. The slots start null and fill one by one, so
// the destructor can follow a loop that stopped half way.
struct SourceBuffers {
    UINT8* bytes[kRegions] = {};
    ~SourceBuffers() {
        for (UINT8* b : bytes)
            if (b != nullptr)
                HUX_FREE(b);
    }
};

// Index serves as ARP entry, queue pair and completion queue number alike, so the two ends need
// different values: 1 for the sender, 2 for the receiver. The request holds the Mac pointer
// itself, so the caller's bytes must outlive it.
HUX_PE_INIT_IWARP_RESOURCES_INFO Request(UINT8* Mac, UINT16 Index, UINT32 Source, UINT32 Destination) {
    HUX_PE_INIT_IWARP_RESOURCES_INFO request{};
    request.SourceMacAddress = Mac;
    request.ArpTableIndex = Index;
    request.SourceIpv4Address = Source;
    request.DestinationIpv4Address = Destination;
    request.SourcePort = 1234;
    request.DestinationPort = 1234;
    request.QueuePairId = Index;
    request.CompletionQueueId = Index;
    return request;
}

// The regions registered for the loopback, freed again on a failed run.
struct Regions {
    HUX_ADAPTER_HANDLE handle;
    HUX_PE_MEMORY_REGION_WITH_STAG send[kRegions] = {}, receive[kRegions] = {};
    // Count the registrations that succeeded. If the third send registration fails, sends is 2 and
    // Free releases send[0] and send[1] only.
    UINT32 sends = 0, receives = 0;
    void Free() {
        for (UINT32 i = 0; i < receives; ++i)
            (void)_HuxZantorFreePeSteeringTag(handle, &receive[i]);
        for (UINT32 i = 0; i < sends; ++i)
            (void)_HuxZantorFreePeSteeringTag(handle, &send[i]);
        // Zeroed so that a second call frees nothing twice.
        sends = receives = 0;
    }
};

// Registers and fills the send regions, registers the receive regions, then moves one region at a
// time. On failure it returns at once and frees nothing: Sources and R record what exists so far,
// and the caller releases it.
HUX_STATUS Loopback(BREV_ADAPTER_NODE* Node, HUX_PE_IWARP_RESOURCES_INFO* Sender, HUX_PE_IWARP_RESOURCES_INFO* Receiver,
                    SourceBuffers& Sources, Regions& R) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Each region has a steering tag of its own: 1 to 5 the send regions,
    // 6 to 10 the receive regions.
    for (UINT32 i = 0; i < kRegions; ++i) {
        if (_HuxZantorRegisterPeSteeringTag(handle, &Sender->ProtectionDomain, 1 + i, kRegionBytes, 0, &R.send[i]) !=
            HUX_SUCCESS)
            return Fail("Failed to allocate STag resources for queue #1\n");
        // Counted before the buffer is allocated, so a failed allocation still leaves this region
        // for Free.
        ++R.sends;
        Sources.bytes[i] = static_cast<UINT8*>(HUX_ALLOC(kRegionBytes));
        if (Sources.bytes[i] == nullptr)
            return Fail("Failed to allocate STag resources for queue #1\n");
        (void)_BrevBuildPacketData(Node, 1, Sources.bytes[i], kRegionBytes, nullptr, 0);
        (void)HuxUtoKMemcpy(R.send[i].VirtualAddress, Sources.bytes[i], kRegionBytes);
    }
    for (UINT32 i = 0; i < kRegions; ++i) {
        if (_HuxZantorRegisterPeSteeringTag(handle, &Sender->ProtectionDomain, 1 + kRegions + i, kRegionBytes, 0,
                                            &R.receive[i]) != HUX_SUCCESS)
            return Fail("Failed to allocate STag resources for queue #1\n");
        ++R.receives;
    }
    for (UINT32 i = 0; i < kRegions; ++i) {
        // The receive is posted first so that a buffer is waiting when the send's data arrives.
        // Both completions are taken before the next region starts, so one transfer at most is in
        // flight.
        if (_HuxZantorPostWorkRequestToIwarpReceiveQueue(&R.receive[i], Receiver, i) != HUX_SUCCESS ||
            _HuxZantorPostWorkRequestToIwarpSendQueue(&R.send[i], Sender, i) != HUX_SUCCESS || !Completed(Sender) ||
            !Completed(Receiver))
            return Fail("iWARP loopback transfer failed\n");
    }
    return HUX_SUCCESS;
}

} // namespace
} // namespace zantor_d_rdma

HUX_STATUS _BrevZantorPreconfiguredPeBasicTest(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_rdma;
    HuxMaskedDebugPrint(local::kEntry, "Entering %s\n", "_BrevZantorPreconfiguredPeBasicTest");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (handle == nullptr)
        return local::kMissingAdapter;
    // Shared by a failed bring-up and a failed ARP insert, so this text alone does not tell the
    // two apart.
    const char* engine_disabled = "Failed to initialize PE: Protocol Engine is disabled\n";
    if (_HuxZantorInitializeProtocolEngine(handle, 0, TRUE) != HUX_SUCCESS)
        return local::Fail(engine_disabled);
    // Read into the node itself, so the test also rewrites Node->PermanentNetAddress, which the
    // next call uses.
    if (HuxReadAdapterMacAddress(handle, Node->PermanentNetAddress) != HUX_SUCCESS)
        return local::Fail("Failed to read MAC address\n");
    if (_HuxZantorManagePeArpTable(handle, Node->PermanentNetAddress, 0) != HUX_SUCCESS)
        return local::Fail(engine_disabled);
    // A null MAC address asks for entry 0 to be removed, the one added just above.
    if (_HuxZantorManagePeArpTable(handle, nullptr, 0) != HUX_SUCCESS)
        return local::Fail("Manage ARP Table failed to remove entry\n");
    if (_HuxZantorReleaseProtocolEngine(handle) != HUX_SUCCESS)
        return local::Fail("Failed to free PE\n");
    return HUX_SUCCESS;
}

HUX_STATUS _BrevZantorPreconfiguredIwarpLoopbackTest(BREV_ADAPTER_NODE* Node) {
    namespace local = zantor_d_rdma;
    HuxMaskedDebugPrint(local::kEntry, "Entering %s\n", "_BrevZantorPreconfiguredIwarpLoopbackTest");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (handle == nullptr)
        return local::kMissingAdapter;
    UINT8 mac[6] = {};
    if (HuxReadAdapterMacAddress(handle, mac) != HUX_SUCCESS)
        return local::Fail("Failed to read MAC address\n");
    // The requests mirror each other: the destination of one end is the source of the other.
    HUX_PE_INIT_IWARP_RESOURCES_INFO sender_request = local::Request(mac, 1, 0xC0A80101u, 0xC0A80102u);
    HUX_PE_INIT_IWARP_RESOURCES_INFO receiver_request = local::Request(mac, 2, 0xC0A80102u, 0xC0A80101u);
    HUX_PE_IWARP_RESOURCES_INFO sender{}, receiver{};
    if (_HuxZantorInitializeProtocolEngine(handle, 0, TRUE) != HUX_SUCCESS)
        return local::Fail("Failed to initialize PE: Protocol Engine is disabled\n");
    // A failed step takes down what the test made before it: the regions,
    // the resource sets and the engine (left up they would hold the
    // engine's memory until the adapter is released).
    auto undo = [&](HUX_STATUS Status, bool Receiver, bool Sender) {
        // The Status argument is evaluated before this body runs, so Fail's text is printed before
        // the cleanup starts. The two flags must name only sets that were really initialized.
        if (Receiver)
            (void)_HuxZantorFreeIwarpResources(handle, &receiver);
        if (Sender)
            (void)_HuxZantorFreeIwarpResources(handle, &sender);
        (void)_HuxZantorReleaseProtocolEngine(handle);
        return Status;
    };
    if (_HuxZantorInitializeIwarpResources(handle, &sender_request, &sender) != HUX_SUCCESS)
        return undo(local::Fail("Failed to allocate iWARP resources for queue #1\n"), false, false);
    if (_HuxZantorInitializeIwarpResources(handle, &receiver_request, &receiver) != HUX_SUCCESS)
        return undo(local::Fail("Failed to allocate iWARP resources for queue #2\n"), false, true);
    local::SourceBuffers sources;
    local::Regions regions{handle};
    const HUX_STATUS status = local::Loopback(Node, &sender, &receiver, sources, regions);
    // Runs on success and failure alike, and before the resource sets go, since the regions were
    // registered in the sender's protection domain.
    regions.Free();
    if (status != HUX_SUCCESS)
        return undo(status, true, true);
    if (_HuxZantorFreeIwarpResources(handle, &receiver) != HUX_SUCCESS)
        return local::Fail("Failed to free iWARP resources for queue #2\n");
    if (_HuxZantorFreeIwarpResources(handle, &sender) != HUX_SUCCESS)
        return local::Fail("Failed to free iWARP resources for queue #1\n");
    if (_HuxZantorReleaseProtocolEngine(handle) != HUX_SUCCESS)
        HuxMaskedDebugPrint(local::kErrors, "Failed to free PE\n");
    return HUX_SUCCESS;
}
