// The adapter list's walks and order, the user filter and the
// multi-adapter transmit/receive list.
#include <cstring>

#include "brevapi.h"
#include "brevstatus.h"

// Finds, counts and orders the nodes of an adapter list, and keeps two pieces of process-wide
// state: the user filter that bus scans consult and the table of adapters for multi-adapter
// traffic. Searches hand out pointers into the list, and sorting only relinks elements, so those
// pointers stay good until the list is freed. The filter must be installed before a scan to affect
// it. None of the shared state is locked here.
BREV_USER_ADAPTER_FILTER* Global_UserAdapterFilter = nullptr;
UINT32 Global_UserAdapterFilterSize = 0;

BREV_TXRX_LIST_ENTRY Global_AdapterTxrxList[BREV_TXRX_LIST_ENTRIES];
UINT32 Global_TxRxAdapterCount = 0;

// ---- walks ---------------------------------------------------------------------

UINT32 BrevGetNumberOfAdaptersInList(BREV_ADAPTER_LIST List) {
    UINT32 count = 0;
    for (BREV_ADAPTER_LIST_ELEMENT* element = List; element != nullptr; element = element->Next)
        ++count;
    return count;
}

// Position counts from 0: in a list of three, 2 gives the last node and 3 gives null.
BREV_ADAPTER_NODE* BrevGetNthAdapter(BREV_ADAPTER_LIST List, UINT32 Position) {
    BREV_ADAPTER_LIST_ELEMENT* element = List;
    for (UINT32 i = 0; element != nullptr && i < Position; ++i)
        element = element->Next;
    return element != nullptr ? &element->Node : nullptr;
}

// The first match wins, so a null Handle finds the first node that is not open.
BREV_ADAPTER_NODE* BrevGetAdapterNodeFromHandle(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST List) {
    for (BREV_ADAPTER_LIST_ELEMENT* element = List; element != nullptr; element = element->Next)
        if (element->Node.AdapterHandle == Handle)
            return &element->Node;
    return nullptr;
}

// ---- order ---------------------------------------------------------------------

UINT32 _BrevComparePciSbdf(const BREV_ADAPTER_NODE* First, const BREV_ADAPTER_NODE* Second) {
    // Segment (fourth byte of the PCI form), bus, device (low five bits of the
    // second byte), function (its top three bits).
    const UINT8* a = First->DeviceLocation.Bytes;
    const UINT8* b = Second->DeviceLocation.Bytes;
    // Splitting the second byte matters: 0x21 is device 1, function 1 and 0x02 is device 2,
    // function 0. With segment and bus equal, 0x21 sorts first, although it is the larger byte.
    const UINT32 keys_a[] = {a[3], a[0], a[1] & 0x1Fu, UINT32{a[1]} >> 5};
    const UINT32 keys_b[] = {b[3], b[0], b[1] & 0x1Fu, UINT32{b[1]} >> 5};
    for (size_t i = 0; i < 4; ++i) {
        if (keys_a[i] < keys_b[i])
            return 1;
        if (keys_a[i] > keys_b[i])
            return 2;
    }
    return 0;
}

// Compare must return 1 when its first argument belongs in front; any other result leaves the
// order as it is.
void _BrevSortAdapterList(BREV_ADAPTER_LIST* List, BREV_NODE_COMPARE Compare) {
    if (List == nullptr || *List == nullptr || Compare == nullptr)
        return;
    // Insertion sort: the sorted part is the list's head up to `last`; each
    // following element moves in front of the first sorted element it must
    // precede, or stays put, so equal keys keep their order.
    BREV_ADAPTER_LIST_ELEMENT* last = *List;
    // With keys 3, 1, 2: 1 moves before 3 while `last` stays on 3; then 2 passes 1 and stops at 3,
    // giving 1, 2, 3.
    while (last->Next != nullptr) {
        BREV_ADAPTER_LIST_ELEMENT* element = last->Next;
        BREV_ADAPTER_LIST_ELEMENT** link = List;
        while (*link != element && Compare(&element->Node, &(*link)->Node) != 1)
            link = &(*link)->Next;
        if (*link == element) {
            last = element;
            continue;
        }
        // The element is unhooked before its Next is overwritten; the other way round, the rest of
        // the list would be lost.
        last->Next = element->Next;
        element->Next = *link;
        *link = element;
    }
}

// ---- the user filter --------------------------------------------------------------

HUX_STATUS BrevSetUserAdapterFilter(BREV_USER_ADAPTER_FILTER* Filter, UINT32 Count) {
    if (Filter == Global_UserAdapterFilter || Count == Global_UserAdapterFilterSize)
        return HUX_INVALID_PARAMETER;
    // Only the pointer is kept, so the array must stay alive until the filter is replaced or
    // dropped.
    Global_UserAdapterFilter = Filter;
    Global_UserAdapterFilterSize = Count;
    return HUX_SUCCESS;
}

// Forgets the array without freeing it; from then on every device passes.
HUX_STATUS BrevFreeUserAdapterFilter(void) {
    Global_UserAdapterFilter = nullptr;
    Global_UserAdapterFilterSize = 0;
    return HUX_SUCCESS;
}

namespace {
bool Matches(UINT16 wanted, UINT16 value) { return wanted == BREV_FILTER_ANY || wanted == value; }
} // namespace

BOOLEAN _BrevDevicePassesUserFilter(const HUX_DEVICE* Device) {
    if (Global_UserAdapterFilter == nullptr || Global_UserAdapterFilterSize == 0)
        return TRUE;
    const UINT16 vendor = Device->VendorId;
    const UINT16 device = Device->DeviceId;
    const UINT16 sub_vendor = Device->SubVendorId;
    const UINT16 sub_device = Device->SubSystemId;
    // One matching entry is enough, but within it all four fields must match. An entry with only
    // VendorId set and BREV_FILTER_ANY elsewhere admits every device of that vendor.
    for (UINT32 i = 0; i < Global_UserAdapterFilterSize; ++i) {
        const BREV_USER_ADAPTER_FILTER& entry = Global_UserAdapterFilter[i];
        if (Matches(entry.VendorId, vendor) && Matches(entry.DeviceId, device) &&
            Matches(entry.SubVendorId, sub_vendor) && Matches(entry.SubDeviceId, sub_device))
            return TRUE;
    }
    return FALSE;
}

// ---- the multi-adapter list --------------------------------------------------------

void BrevClearTxRxList(void) {
    // Empties the table but leaves the nodes alone, as it merely refers to them.
    for (auto& entry : Global_AdapterTxrxList) {
        entry.Node = nullptr;
        std::memset(entry.DestinationAddress, 0, sizeof(entry.DestinationAddress));
        entry.Mode = 0;
    }
    Global_TxRxAdapterCount = 0;
}

// Stores the node's address, so the node must outlive its entry. Duplicates are not detected, and
// Mode is stored unchecked.
HUX_STATUS BrevAddAdapterToTxRxList(BREV_ADAPTER_NODE* Node, UINT8* DestinationAddress, UINT32 Mode) {
    if (Node == nullptr || DestinationAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    // With 16 entries the last valid index is 15; a seventeenth call is refused before the table
    // is indexed.
    if (Global_TxRxAdapterCount >= BREV_TXRX_LIST_ENTRIES)
        return _BrevMakeCode(BREV_TXRX_LIST_FULL);
    BREV_TXRX_LIST_ENTRY& entry = Global_AdapterTxrxList[Global_TxRxAdapterCount];
    entry.Node = Node;
    std::memcpy(entry.DestinationAddress, DestinationAddress, sizeof(entry.DestinationAddress));
    entry.Mode = Mode;
    entry.LinkFailure = 0;
    ++Global_TxRxAdapterCount;
    return HUX_SUCCESS;
}

BREV_TXRX_LIST_ENTRY* BrevGetAdapterMultiTxrxList(void) { return Global_AdapterTxrxList; }

// Entries below this count are the ones in use.
UINT32 BrevGetAdapterMultiTxrxListSize(void) { return Global_TxRxAdapterCount; }
