// Accessors of the diagnostic adapter node and the small per-node helpers
// that opening and releasing a node use.
#include <cstdlib>
#include <ctime>

#include "brevapi.h"
#include "linux/library/hux_host.h"

// Hands out fields of one adapter node, mixes its 256-entry random table and releases its script
// list. A NULL node is tolerated throughout: the accessors answer NULL or 0, the shuffle does
// nothing and the release reports success. Several accessors return addresses inside the node, so
// those pointers end with it. The shuffle draws from std::rand, seeded once under a process-wide
// flag.
HUX_ADAPTER_HANDLE BrevGetAdapterHandle(BREV_ADAPTER_NODE* Node) {
    return Node != nullptr ? Node->AdapterHandle : nullptr;
}

UINT8* BrevGetPermanentNetAddress(BREV_ADAPTER_NODE* Node) {
    return Node != nullptr ? Node->PermanentNetAddress : nullptr;
}

BREV_DIAGS_STATS* BrevGetDiagsStatsStruct(BREV_ADAPTER_NODE* Node) {
    return Node != nullptr ? &Node->DiagsStats : nullptr;
}

void* BrevGetHardwareStatsStruct(BREV_ADAPTER_NODE* Node) { return Node != nullptr ? Node->HardwareStats : nullptr; }

HUX_DEVICE_LOCATION* BrevGetDeviceLocationStruct(BREV_ADAPTER_NODE* Node) {
    return Node != nullptr ? &Node->DeviceLocation : nullptr;
}

PCI_DEVICE* BrevGetDeviceInfoStruct(BREV_ADAPTER_NODE* Node) { return Node != nullptr ? &Node->PciDevice : nullptr; }

UINT32 BrevGetHuxInitFlags(BREV_ADAPTER_NODE* Node) { return Node != nullptr ? Node->HuxInitFlags : 0; }

UINT32 BrevGetCurrentTestStatus(BREV_ADAPTER_NODE* Node) { return Node != nullptr ? Node->CurrentTestStatus : 0; }

// Like the other accessors, a NULL node answers NULL.
HUX_LINK_STATE* BrevGetCachedLinkState(BREV_ADAPTER_NODE* Node) {
    return Node != nullptr ? &Node->CachedLinkState : nullptr;
}

// ---- the random table ----------------------------------------------------------

namespace {
bool g_random_seeded = false;
}

void _BrevSeedRandomNumberGenerator(void) {
    if (g_random_seeded)
        return;
    // Zeroed first because the clock's result is ignored: a call that fails without writing leaves
    // the seed at 0 instead of an undefined value.
    struct timespec now = {};
    (void)hux::host().clock_gettime(CLOCK_REALTIME, &now);
    std::srand(static_cast<unsigned>(now.tv_sec));
    g_random_seeded = true;
}

// Clears just the flag, so the next shuffle seeds again; a host clock that reports the same second
// then repeats the same sequence.
void _BrevResetRandomSeedForTest(void) { g_random_seeded = false; }

void _BrevShuffleRandomTable(BREV_ADAPTER_NODE* Node, BOOLEAN Refill) {
    if (Node == nullptr)
        return;
    // With Refill the table starts as 0 to 255, and since the rounds below merely swap entries,
    // each value still occurs exactly once. Without it the present contents are mixed further.
    if (Refill)
        for (UINT32 i = 0; i < 256; ++i)
            Node->RandomTable[i] = static_cast<UINT8>(i);
    _BrevSeedRandomNumberGenerator();
    for (UINT32 round = 0; round < 1024; ++round) {
        // The mask keeps both indexes within 0 to 255. They may be equal, and that round changes
        // nothing.
        const int a = std::rand() & 0xFF;
        const int b = std::rand() & 0xFF;
        const UINT8 kept = Node->RandomTable[a];
        Node->RandomTable[a] = Node->RandomTable[b];
        Node->RandomTable[b] = kept;
    }
}

// ---- the register-script list -------------------------------------------------

HUX_STATUS _BrevFreeRegisterScriptStructure(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_SUCCESS;
    BREV_SCRIPT_STEP* step = Node->RegisterScript;
    while (step != nullptr) {
        // The link has to be read before the step that holds it is freed.
        BREV_SCRIPT_STEP* next = step->Next;
        HUX_FREE(step);
        step = next;
    }
    // With the head cleared, a second call finds an empty list and succeeds.
    Node->RegisterScript = nullptr;
    return HUX_SUCCESS;
}
