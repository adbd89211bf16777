// Building the adapter list from a bus scan, and opening and releasing the
// adapters of its nodes.
#include <cstring>

#include "brevdiag.h"
#include "core/device_i.h"
#include "core/huxmodules.h"
#include "os/hwbus_i.h"
#include "os/pci_i.h"

namespace {

// Debug print masks: the first marks messages about opening a node, the second those about bus
// scans.
constexpr UINT32 kGeneralMask = 0x200;
constexpr UINT32 kScanMask = 0x400000;

// Frees a node (or list element) allocation; nothing else.
void FreeBlock(void* block) {
    if (block != nullptr)
        HUX_FREE(block);
}

// Whether a scanned device belongs in a list of the type.
bool DevicePassesListType(UINT32 list_type, HUX_DEVICE_LOCATION* location, const HUX_DEVICE& device) {
    // The first two types are settled without asking about the location; the last two put the
    // question to the core by location and ignore the scanned record.
    switch (list_type) {
    case BREV_LIST_ALL_DEVICES:
        return true;
    case BREV_LIST_NETWORK_DEVICES:
        return device.Class == HuxDeviceClassNetwork;
    case BREV_LIST_SUPPORTED_DEVICES:
        return HuxIsSupportedDeviceLocation(location);
    case BREV_LIST_ALTERNATE_NVM_DEVICES:
        return HuxIsHulvaneSupportedByAdapterFamily(location);
    // An unknown type matches no device, so the scan leaves an empty list and
    // BrevGenerateAdapterList reports it as not generated.
    default:
        return false;
    }
}

// The zeroing is needed: BrevInitializeAdapterNode tests AdapterHandle, and stray bytes there
// would be released as an open adapter. The node lives on the heap because its two packet copies
// alone take 32768 bytes. The caller frees it.
BREV_ADAPTER_NODE* NewNode() {
    auto* node = static_cast<BREV_ADAPTER_NODE*>(HUX_ALLOC(sizeof(BREV_ADAPTER_NODE)));
    if (node != nullptr)
        std::memset(node, 0, sizeof(*node));
    return node;
}

} // namespace

// ---- the list -------------------------------------------------------------

BREV_ADAPTER_NODE* _BrevAddAdapterToList(const BREV_ADAPTER_NODE* Node, BREV_ADAPTER_LIST* List) {
    // The list takes a copy, so callers must go on with the returned pointer and not with Node.
    if (Node == nullptr || List == nullptr)
        return nullptr;
    auto* element = static_cast<BREV_ADAPTER_LIST_ELEMENT*>(HUX_ALLOC(sizeof(BREV_ADAPTER_LIST_ELEMENT)));
    if (element == nullptr)
        return nullptr;
    // A bitwise copy: the element now holds the same handle and buffer pointers as Node, so only
    // one of the two may ever be released.
    std::memcpy(&element->Node, Node, sizeof(*Node));
    element->Next = nullptr;
    // Starting from the head pointer itself makes an empty list and an append at the tail the same
    // case: the loop stops at the first null link, and the element is stored there.
    BREV_ADAPTER_LIST_ELEMENT** link = List;
    while (*link != nullptr)
        link = &(*link)->Next;
    *link = element;
    // An open adapter's context names the node where it now lives.
    if (element->Node.AdapterHandle != nullptr)
        HuxSetAdapterAppContext(element->Node.AdapterHandle, &element->Node);
    return &element->Node;
}

// Returns no status: a failed scan, a failed allocation and an empty bus all show only as an empty
// list.
void _BrevScanForAdapters(UINT32 ListType, BOOLEAN Initialize, BREV_ADAPTER_LIST* List) {
    if (List == nullptr)
        return;
    // The old list is closed and freed first, so node pointers taken from it are dead after this
    // call. *List must therefore be null or a real list on entry, not uninitialized.
    BrevFreeAdapterList(List);
    UINT32 count = HuxGetDeviceCount();
    if (count == 0)
        return;
    auto* locations = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(count * sizeof(HUX_DEVICE_LOCATION)));
    if (locations == nullptr) {
        HuxMaskedDebugPrint(kScanMask, "Unable to allocate memory for scanning the bus\n");
        return;
    }
    std::memset(locations, 0, count * sizeof(HUX_DEVICE_LOCATION));
    // The count goes in by pointer, and the loop below runs to whatever value the scan leaves in
    // it.
    if (HuxScanForDevices(locations, &count) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kScanMask, "Unable to scan the bus\n");
        HUX_FREE(locations);
        return;
    }
    for (UINT32 i = 0; i < count; ++i) {
        HUX_DEVICE device = {};
        const HUX_STATUS status = HuxGetDeviceInformation(&locations[i], &device);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kScanMask, "HuxGetDeviceInformation failed %x!\n", status);
            continue;
        }
        // The list type and the user filter must both accept the device; this comes before the
        // node is allocated or any adapter opened.
        if (!DevicePassesListType(ListType, &locations[i], device) || !_BrevDevicePassesUserFilter(&device))
            continue;
        BREV_ADAPTER_NODE* node = NewNode();
        if (node == nullptr)
            continue;
        // A node whose opening fails is still listed.
        (void)BrevInitializeAdapterNode(locations[i], &device, Initialize, 0, node);
        (void)_BrevAddAdapterToList(node, List);
        // Frees the temporary block alone. Once listed, the element holds the handle and buffers,
        // so calling BrevReleaseAdapter here would close the adapter under it.
        HUX_FREE(node);
    }
    HUX_FREE(locations);
}

HUX_STATUS BrevGenerateAdapterList(UINT32 ListType, BOOLEAN Initialize, BREV_ADAPTER_LIST* List) {
    const HUX_STATUS not_generated = _BrevMakeCode(BREV_ADAPTER_LIST_NOT_GENERATED);
    if (List == nullptr)
        return HUX_INVALID_PARAMETER;
    _BrevScanForAdapters(ListType, Initialize, List);
    // The scan reports nothing itself, so the list is the only evidence; a filter that rejects
    // every device ends here too.
    if (*List == nullptr)
        return not_generated;
    // Sorting waits until all nodes are in, because the scan merely appends them in bus scan
    // order.
    _BrevSortAdapterList(List, _BrevComparePciSbdf);
    return HUX_SUCCESS;
}

BREV_ADAPTER_LIST* BrevFreeAdapterList(BREV_ADAPTER_LIST* List) {
    if (List == nullptr)
        return List;
    BREV_ADAPTER_LIST_ELEMENT* element = *List;
    while (element != nullptr) {
        // Next is read before the element is freed, as it lies inside that memory.
        BREV_ADAPTER_LIST_ELEMENT* next = element->Next;
        // The release must come before the free, since it works on the node inside the element and
        // frees the buffers hanging from it. Nodes that were only described have no adapter to
        // close.
        if (element->Node.AdapterHandle != nullptr)
            (void)BrevReleaseAdapter(&element->Node);
        HUX_FREE(element);
        element = next;
    }
    *List = nullptr;
    return List;
}

// ---- opening and releasing ------------------------------------------------

HUX_STATUS BrevInitializeAdapterNode(HUX_DEVICE_LOCATION Location, void* DeviceInfo, BOOLEAN Initialize,
                                     UINT32 InitFlags, BREV_ADAPTER_NODE* Node) {
    // Works in two stages: first the node is filled in from the location and device record, then,
    // if Initialize is set, the adapter is opened and its diagnostic state built. The node must be
    // zeroed or come from an earlier call, since its old handle decides whether a release is
    // needed.
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    Node->HuxInitFlags = InitFlags;
    // An all-zero location keeps the one already in the node.
    if (Location.Words[0] != 0 || Location.Words[1] != 0)
        Node->DeviceLocation = Location;

    bool is_hux_device;
    // DeviceInfo carries no type; the core's test on its content decides which of the two
    // structures it is taken for.
    if (DeviceInfo != nullptr) {
        is_hux_device = HuxIsDeviceAHuxDevice(static_cast<const HUX_DEVICE*>(DeviceInfo));
        if (is_hux_device) {
            std::memcpy(&Node->HuxDevice, DeviceInfo, sizeof(Node->HuxDevice));
            (void)HuxGetPciDeviceFromHuxDevice(&Node->HuxDevice, &Node->PciDevice);
        } else {
            // The whole PCI_DEVICE is copied, so the caller's buffer must have that full size even
            // if only its first bytes were read from the device.
            std::memcpy(&Node->PciDevice, DeviceInfo, sizeof(Node->PciDevice));
        }
    } else {
        // Without a record, the second word of the location tells the kind, and the record stored
        // in the node earlier is used for opening.
        is_hux_device = Node->DeviceLocation.Words[1] == HUX_DEVICE_SIGNATURE;
    }
    // Stops with a node that is described but not open: no handle, no function table, no buffers.
    if (!Initialize)
        return HUX_SUCCESS;

    HuxMaskedDebugPrint(kGeneralMask, "BREV Initializing adapter\n");
    if (Node->AdapterHandle != nullptr) {
        // Release everything the earlier opening made before opening again.
        HuxMaskedDebugPrint(kGeneralMask, "Adapter needs to be released first\n");
        (void)BrevReleaseAdapter(Node);
        Node->AdapterHandle = nullptr;
    }
    // Points into the node and not at DeviceInfo, which may be null when an adapter is reopened.
    void* device_info = is_hux_device ? static_cast<void*>(&Node->HuxDevice) : static_cast<void*>(&Node->PciDevice);
    const HUX_STATUS status = HuxInitializeAdapter(Node->DeviceLocation, device_info, &Node->AdapterHandle, InitFlags);
    HuxMaskedDebugPrint(kGeneralMask, "HuxInitializeAdapter returns %x\n", status);
    if (status != HUX_SUCCESS) {
        // The core keeps the adapter's slot; the node forgets the handle.
        Node->AdapterHandle = nullptr;
        return status;
    }
    // For a temporary node this address is short-lived; _BrevAddAdapterToList sets the context
    // again to the copy in the list.
    HuxSetAdapterAppContext(Node->AdapterHandle, Node);

    // A device that no family accepts keeps an empty table.
    (void)_BrevInitFuncPointers(&Node->DeviceLocation, Node);
    if (Node->DiagFunctions.BrevFuncAllocateHwStats != nullptr)
        (void)Node->DiagFunctions.BrevFuncAllocateHwStats(Node);

    // Either flag is enough. With InitFlags 0 the address is not read, and a new node keeps six
    // zero bytes.
    if ((InitFlags & (BREV_INIT_EEPROM | BREV_INIT_TX_RX)) != 0) {
        HuxMaskedDebugPrint(kGeneralMask, "Reading MAC address\n");
        (void)HuxReadAdapterMacAddress(Node->AdapterHandle, Node->PermanentNetAddress);
    }
    (void)BrevUnregisterTxRxCallback(Node);
    std::memset(&Node->CorruptedPacket, 0, sizeof(Node->CorruptedPacket));

    if ((InitFlags & BREV_INIT_TX_RX) != 0) {
        _BrevShuffleRandomTable(Node, TRUE);
        (void)_BrevInitializePacketInfo(Node);
        const UINT32 queues = HuxGetRxQueueCount(Node->AdapterHandle);
        Node->QueueRxCounters =
            static_cast<BREV_QUEUE_RX_COUNTER*>(HUX_ALLOC(static_cast<size_t>(queues) * sizeof(BREV_QUEUE_RX_COUNTER)));
        // The count stays 0 until the allocation has succeeded, so a null pointer never goes with
        // a nonzero count. With 8 queues the block takes 8 * 12 = 96 bytes.
        Node->QueueRxCounterCount = 0;
        if (Node->QueueRxCounters != nullptr) {
            std::memset(Node->QueueRxCounters, 0, static_cast<size_t>(queues) * sizeof(BREV_QUEUE_RX_COUNTER));
            Node->QueueRxCounterCount = queues;
        }
    }
    std::memset(&Node->CachedLinkState, 0, sizeof(Node->CachedLinkState));

    // The family's status becomes the result. If it fails, the handle remains set and the adapter
    // still has to be released.
    if (Node->DiagFunctions.BrevFuncAdapterSpecificInit != nullptr)
        return Node->DiagFunctions.BrevFuncAdapterSpecificInit(Node, InitFlags);
    return HUX_SUCCESS;
}

// Opens or reopens a node from what it already stores: its own location is passed back in, and the
// null record selects the stored one.
HUX_STATUS BrevInitializeAdapter(UINT32 InitFlags, BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    return BrevInitializeAdapterNode(Node->DeviceLocation, nullptr, TRUE, InitFlags, Node);
}

// Cleans up everything the opening attached to the node but not the node itself, which can then be
// opened again. Each pointer is cleared after its free, so a second release frees nothing twice.
HUX_STATUS BrevReleaseAdapter(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    FreeBlock(Node->HardwareStats);
    Node->HardwareStats = nullptr;
    // The core refuses a NULL handle; that refusal is the answer.
    const HUX_STATUS released = HuxReleaseAdapter(Node->AdapterHandle);
    Node->AdapterHandle = nullptr;
    _BrevFreePacketInfo(Node);
    (void)_BrevFreeRegisterScriptStructure(Node);
    FreeBlock(Node->QueueRxCounters);
    Node->QueueRxCounters = nullptr;
    Node->QueueRxCounterCount = 0;
    // The cleanup above runs whatever the core answered, and any failure is folded into
    // HUX_INVALID_PARAMETER. A node that was never open gets that answer too.
    return released != HUX_SUCCESS ? HUX_INVALID_PARAMETER : HUX_SUCCESS;
}

HUX_STATUS BrevGenerateAdapterNode(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    if (Location == nullptr || Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Wipes the node without releasing it, so one that is still open must go through
    // BrevReleaseAdapter first, or its handle and buffers are lost.
    std::memset(Node, 0, sizeof(*Node));
    // Both buffers hold a whole configuration image, so whichever one the
    // node takes is read within bounds.
    void* device = HUX_ALLOC(sizeof(PCI_DEVICE));
    void* image = HUX_ALLOC(sizeof(PCI_DEVICE));
    // One allocation may have succeeded while the other failed; FreeBlock accepts null, so both
    // can be passed to it.
    if (device == nullptr || image == nullptr) {
        FreeBlock(device);
        FreeBlock(image);
        return HUX_INVALID_PARAMETER;
    }
    std::memset(device, 0, sizeof(PCI_DEVICE));
    std::memset(image, 0, sizeof(PCI_DEVICE));
    HUX_STATUS status;
    if (HuxIsDeviceLocationAHuxDeviceLocation(Location)) {
        (void)HuxGetDeviceInformation(Location, static_cast<HUX_DEVICE*>(device));
        status = BrevInitializeAdapterNode(*Location, device, FALSE, 0, Node);
    } else {
        (void)HuxGetPciDeviceInformation(*Location, image, 64);
        // Only 64 bytes were requested from the device; the zeroing above supplies the rest of the
        // image that gets copied.
        status = BrevInitializeAdapterNode(*Location, image, FALSE, 0, Node);
    }
    HUX_FREE(device);
    HUX_FREE(image);
    return status;
}

// Appends one node without sorting. Adding goes ahead even if the opening failed, so a non-null
// result does not mean an open adapter; check its AdapterHandle.
BREV_ADAPTER_NODE* BrevAddDeviceLocationToList(BREV_ADAPTER_LIST* List, HUX_DEVICE_LOCATION Location,
                                               HUX_DEVICE* Device, BOOLEAN Initialize, UINT32 InitFlags) {
    if (List == nullptr)
        return nullptr;
    HUX_DEVICE record = {};
    if (Device == nullptr) {
        (void)HuxGetDeviceInformation(&Location, &record);
        Device = &record;
    }
    BREV_ADAPTER_NODE* node = NewNode();
    if (node == nullptr)
        return nullptr;
    (void)BrevInitializeAdapterNode(Location, Device, Initialize, InitFlags, node);
    (void)HuxGetPciDeviceFromHuxDevice(Device, &node->PciDevice);
    // Both forms are stored again because the opening fills them only as its own test of the
    // record decides. This has to happen before the node is copied into the list.
    std::memcpy(&node->HuxDevice, Device, sizeof(node->HuxDevice));
    BREV_ADAPTER_NODE* added = _BrevAddAdapterToList(node, List);
    HUX_FREE(node);
    return added;
}

// The counterpart for a plain PCI image: a null PciDevice is replaced by the first 64 bytes read
// at Location, with zeros behind them.
BREV_ADAPTER_NODE* BrevAddPciLocationToList(BREV_ADAPTER_LIST* List, HUX_DEVICE_LOCATION Location,
                                            PCI_DEVICE* PciDevice, BOOLEAN Initialize, UINT32 InitFlags) {
    if (List == nullptr)
        return nullptr;
    PCI_DEVICE image = {};
    if (PciDevice == nullptr) {
        (void)HuxGetPciDeviceInformation(Location, &image, 64);
        PciDevice = &image;
    }
    BREV_ADAPTER_NODE* node = NewNode();
    if (node == nullptr)
        return nullptr;
    (void)BrevInitializeAdapterNode(Location, PciDevice, Initialize, InitFlags, node);
    std::memcpy(&node->PciDevice, PciDevice, sizeof(node->PciDevice));
    BREV_ADAPTER_NODE* added = _BrevAddAdapterToList(node, List);
    HUX_FREE(node);
    return added;
}

// ---- virtual functions ------------------------------------------------------

void _BrevScanForVirtualAdapters(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST* List) {
    if (List == nullptr)
        return;
    BrevFreeAdapterList(List);
    // The scan refuses an empty location array, so a first call cannot ask
    // for the count alone: pass room for the most virtual functions a
    // physical function can have and scan once.
    constexpr UINT32 kMostVirtualFunctions = 64;
    auto* locations = static_cast<HUX_DEVICE_LOCATION*>(HUX_ALLOC(kMostVirtualFunctions * sizeof(HUX_DEVICE_LOCATION)));
    if (locations == nullptr)
        return;
    std::memset(locations, 0, kMostVirtualFunctions * sizeof(HUX_DEVICE_LOCATION));
    UINT32 count = kMostVirtualFunctions;
    if (HuxScanForEnabledVirtualDevices(Handle, locations, &count) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kScanMask, "Unable to scan the bus\n");
        HUX_FREE(locations);
        return;
    }
    // Keeps the loop inside the array should the scan report more entries than there was room for.
    if (count > kMostVirtualFunctions)
        count = kMostVirtualFunctions;
    for (UINT32 i = 0; i < count; ++i) {
        HUX_DEVICE device = {};
        if (HuxGetDeviceInformation(&locations[i], &device) != HUX_SUCCESS)
            continue;
        BREV_ADAPTER_NODE* node = NewNode();
        // Ends the loop but keeps the nodes already listed, so the result may be a partial list.
        if (node == nullptr)
            break;
        (void)BrevInitializeAdapterNode(locations[i], &device, TRUE, 0, node);
        (void)_BrevAddAdapterToList(node, List);
        HUX_FREE(node);
    }
    HUX_FREE(locations);
}

// The nodes stay in scan order; unlike BrevGenerateAdapterList, this does not sort.
HUX_STATUS BrevGenerateVirtualAdapterList(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST* List) {
    const HUX_STATUS not_generated = _BrevMakeCode(BREV_ADAPTER_LIST_NOT_GENERATED);
    if (List == nullptr)
        return HUX_INVALID_PARAMETER;
    _BrevScanForVirtualAdapters(Handle, List);
    return *List == nullptr ? not_generated : HUX_SUCCESS;
}

// Maximum limits how many adapters are reopened, not how many are returned. With 4 found and
// Maximum 2, the first two are reopened with the flags below, the other two keep their opening
// with flags 0, and all 4 are in the list. The caller owns it and frees it with
// BrevFreeAdapterList.
BREV_ADAPTER_LIST BrevFindAndInitVfs(BREV_ADAPTER_NODE* Node, UINT32 Maximum) {
    BREV_ADAPTER_LIST list = nullptr;
    if (Node == nullptr)
        return nullptr;
    (void)BrevGenerateVirtualAdapterList(Node->AdapterHandle, &list);
    UINT32 index = 0;
    for (BREV_ADAPTER_LIST_ELEMENT* element = list; element != nullptr && index < Maximum;
         element = element->Next, ++index) {
        const UINT8* bytes = element->Node.DeviceLocation.Bytes;
        HuxMaskedDebugPrint(0x100000, " Found VF #%d at %d/%d.%d\n", index, bytes[0], bytes[1] & 0x7F, bytes[1] >> 7);
        // The scan has already opened these nodes, so this releases and reopens them. 0xFF000000
        // contains both BREV_INIT_TX_RX and BREV_INIT_EEPROM, which adds the MAC address, packet
        // info and queue counters.
        const HUX_STATUS status = BrevInitializeAdapter(0xFF000000u, &element->Node);
        if (status != HUX_SUCCESS)
            HuxMaskedDebugPrint(0x100000, " Couldn't init VF adapter #%d. Failed code 0x%08x, %s", index, status,
                                _BrevStatusText(status));
    }
    return list;
}
