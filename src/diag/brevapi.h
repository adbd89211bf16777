// The diagnostic library's adapter node and adapter list: one node per
// adapter that the library works with, kept in a singly linked list sorted
// by segment, bus, device and function.
#pragma once

#include "brevdiag_params.h"
#include "brevdiag_table.h"
#include "packet/brevpacket.h"
#include "types/hux_adapter_types.h"
#include "types/hux_device.h"
#include "os/os_i.h"
#include "os/pci_i.h"

// Init flags of a node's opening that the framework itself reads.
#define BREV_INIT_TX_RX 0x80000000u
#define BREV_INIT_EEPROM 0x20000000u

// The node's diagnostic statistics: 29 counters in this order.
typedef struct {
    UINT64 TxBitsPerSecond;
    UINT64 RxBitsPerSecond;
    UINT64 TxMegabitsPerSecond; // units of 2^20 bits per second
    UINT64 RxMegabitsPerSecond;
    UINT64 TotalMegabitsPerSecond;
    UINT64 Reserved5;
    UINT64 CurrentTimeStamp;
    UINT64 PreviousTimeStamp;
    UINT64 TotalBytesTransmitted;
    UINT64 TotalBytesReceived;
    UINT64 Reserved10;
    UINT64 Reserved11;
    UINT64 PreviousBytesTransmitted;
    UINT64 PreviousBytesReceived;
    UINT64 Reserved14;
    UINT64 Reserved15;
    UINT64 PacketsReceived;
    UINT64 ValidationFailures;
    UINT64 GoodPacketsReceived;
    UINT64 PacketsSent;
    UINT64 TransmitFailures;
    UINT64 Reserved21;
    UINT64 ReceiveErrors;
    UINT64 DataVerifyFailures;
    UINT64 DataVerifySuccesses;
    UINT64 DataCrcMismatches;
    UINT64 DataCrcMatches;
    UINT64 Reserved27;
    UINT64 Reserved28;
} BREV_DIAGS_STATS;
static_assert(sizeof(BREV_DIAGS_STATS) == 29 * 8);

// The registered progress callback of the traffic engines.
typedef struct {
    UINT32 IntervalMilliseconds; // 0: nothing registered
    HUX_TIMER_CALLBACK Callback;
    UINT64 LastRunTimeStamp;
    void* Context;
} BREV_TXRX_CALLBACK;

#define BREV_MAX_PACKET_BYTES 16384u

// The last failed frame comparison, kept for the caller to inspect.
typedef struct {
    UINT8 Valid;
    UINT8 ReceivedPacket[BREV_MAX_PACKET_BYTES];
    UINT8 ExpectedPacket[BREV_MAX_PACKET_BYTES];
    UINT32 BadOffset;
    UINT32 CompareSize;
} BREV_CORRUPTED_PACKET;

// One MSI-X vector of the interrupt tests, landing in a shared DMA page.
typedef struct {
    UINT32 MessageAddressLow;
    UINT32 MessageAddressHigh;
    UINT32* LandingWord;
    UINT32 MessageData; // the complement of the cause bit
    UINT32 CauseBit;
} BREV_MSIX_VECTOR;

typedef struct {
    UINT32 MsixVectorCount;
    BREV_MSIX_VECTOR* MsixVectors;
    UINT32 MsixCapabilityOffset;
    UINT32* MsiLandingWord;
    UINT32 MsiLandingPhysicalLow;
    UINT32 MsiLandingPhysicalHigh;
    UINT32 MsiCapabilityOffset;
} BREV_INTERRUPT_TEST_STATE;

// One step of a register script; the node owns its list.
typedef struct _BREV_SCRIPT_STEP {
    UINT32 Operation;
    UINT32 MemoryType;
    UINT32 Offset;
    UINT32 Value;
    UINT32 Mask;
    UINT32 LineNumber;
    struct _BREV_SCRIPT_STEP* Next;
} BREV_SCRIPT_STEP;

// Per-thread buffers of the traffic engines, element n for queue or thread n;
// the node keeps their number beside the pointer, and a queue at or above
// it has no record.
typedef struct {
    UINT8* RxBuffer;
    UINT8* TxBuffer;
    UINT8 ThreadMacAddress[6];
    BREV_PACKET_INFO* PacketInfo;
    UINT64 PacketsReceived;
    UINT64 PacketsSent;
} BREV_THREAD_BUFFERS;

// Frames received on one receive queue and whether the queue takes part.
#pragma pack(push, 4)
typedef struct {
    UINT64 PacketsReceived;
    UINT8 Enabled;
} BREV_QUEUE_RX_COUNTER;
#pragma pack(pop)
static_assert(sizeof(BREV_QUEUE_RX_COUNTER) == 12);

struct _BREV_ADAPTER_NODE {
    HUX_ADAPTER_HANDLE AdapterHandle; // NULL while the adapter is not open
    UINT8 PermanentNetAddress[6];
    UINT8 Reserved[2];
    BREV_DIAG_FUNCTION_TABLE DiagFunctions;
    BREV_DIAGS_STATS DiagsStats;
    HUX_DEVICE_LOCATION DeviceLocation;
    PCI_DEVICE PciDevice;
    HUX_DEVICE HuxDevice;
    void* HardwareStats; // allocated by the family, freed at release
    BREV_SCRIPT_STEP* RegisterScript;
    UINT32 HuxInitFlags;
    BREV_TXRX_CALLBACK TxRxCallback;
    UINT32 CurrentTestStatus;
    BREV_CORRUPTED_PACKET CorruptedPacket;
    BREV_INTERRUPT_TEST_STATE InterruptTest;
    HUX_LINK_STATE CachedLinkState;
    UINT8 RandomTable[256];
    BREV_PACKET_INFO* PacketInfo;
    BREV_THREAD_BUFFERS* ThreadBuffers;
    UINT32 ThreadBufferCount; // records behind ThreadBuffers
    BREV_QUEUE_RX_COUNTER* QueueRxCounters;
    UINT32 QueueRxCounterCount;              // records behind QueueRxCounters
    HUX_LOOPBACK_MODE PreferredLoopbackMode; // set by the family's adapter-specific set-up
};

// A list element: a whole node followed by the next element. The list
// owns its elements; a node's address is its element's address.
typedef struct _BREV_ADAPTER_LIST_ELEMENT {
    BREV_ADAPTER_NODE Node;
    struct _BREV_ADAPTER_LIST_ELEMENT* Next;
} BREV_ADAPTER_LIST_ELEMENT;
typedef BREV_ADAPTER_LIST_ELEMENT* BREV_ADAPTER_LIST;
static_assert(offsetof(BREV_ADAPTER_LIST_ELEMENT, Node) == 0);

// List types of the scan.
#define BREV_LIST_ALL_DEVICES 1u
#define BREV_LIST_NETWORK_DEVICES 2u
#define BREV_LIST_SUPPORTED_DEVICES 3u
#define BREV_LIST_ALTERNATE_NVM_DEVICES 10u

// The user filter: vendor, device, subsystem vendor, subsystem device; 0xFFFF
// matches any value. The caller owns the array.
typedef struct {
    UINT16 VendorId;
    UINT16 DeviceId;
    UINT16 SubVendorId;
    UINT16 SubDeviceId;
} BREV_USER_ADAPTER_FILTER;
#define BREV_FILTER_ANY 0xFFFFu

extern BREV_USER_ADAPTER_FILTER* Global_UserAdapterFilter;
extern UINT32 Global_UserAdapterFilterSize;

// The multi-adapter transmit/receive list of the multi-adapter tests.
#define BREV_TXRX_LIST_ENTRIES 16u
typedef struct {
    BREV_ADAPTER_NODE* Node;
    UINT8 DestinationAddress[6];
    UINT32 Mode; // 1 transmit and receive, 2 transmit only, 3 receive only, 0 left out
    UINT32 LinkFailure;
} BREV_TXRX_LIST_ENTRY;

extern BREV_TXRX_LIST_ENTRY Global_AdapterTxrxList[BREV_TXRX_LIST_ENTRIES];
extern UINT32 Global_TxRxAdapterCount;

// ---- the list ------------------------------------------------------------

HUX_STATUS BrevGenerateAdapterList(UINT32 ListType, BOOLEAN Initialize, BREV_ADAPTER_LIST* List);
UINT32 BrevGetNumberOfAdaptersInList(BREV_ADAPTER_LIST List);
BREV_ADAPTER_NODE* BrevGetNthAdapter(BREV_ADAPTER_LIST List, UINT32 Position);
BREV_ADAPTER_LIST* BrevFreeAdapterList(BREV_ADAPTER_LIST* List);
BREV_ADAPTER_NODE* BrevGetAdapterNodeFromHandle(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST List);

void _BrevScanForAdapters(UINT32 ListType, BOOLEAN Initialize, BREV_ADAPTER_LIST* List);
typedef UINT32 (*BREV_NODE_COMPARE)(const BREV_ADAPTER_NODE* First, const BREV_ADAPTER_NODE* Second);
void _BrevSortAdapterList(BREV_ADAPTER_LIST* List, BREV_NODE_COMPARE Compare);
// 1 when the first node sorts first, 2 when the second does, 0 when their
// segment, bus, device and function are equal.
UINT32 _BrevComparePciSbdf(const BREV_ADAPTER_NODE* First, const BREV_ADAPTER_NODE* Second);
BREV_ADAPTER_NODE* _BrevAddAdapterToList(const BREV_ADAPTER_NODE* Node, BREV_ADAPTER_LIST* List);

BREV_ADAPTER_NODE* BrevAddDeviceLocationToList(BREV_ADAPTER_LIST* List, HUX_DEVICE_LOCATION Location,
                                               HUX_DEVICE* Device, BOOLEAN Initialize, UINT32 InitFlags);
BREV_ADAPTER_NODE* BrevAddPciLocationToList(BREV_ADAPTER_LIST* List, HUX_DEVICE_LOCATION Location,
                                            PCI_DEVICE* PciDevice, BOOLEAN Initialize, UINT32 InitFlags);

HUX_STATUS BrevSetUserAdapterFilter(BREV_USER_ADAPTER_FILTER* Filter, UINT32 Count);
HUX_STATUS BrevFreeUserAdapterFilter(void);
// True when the device passes the installed filter (always without one).
BOOLEAN _BrevDevicePassesUserFilter(const HUX_DEVICE* Device);

// ---- opening and releasing -----------------------------------------------

HUX_STATUS BrevInitializeAdapter(UINT32 InitFlags, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevReleaseAdapter(BREV_ADAPTER_NODE* Node);
// DeviceInfo: a HUX_DEVICE, a 256-byte configuration image or NULL.
HUX_STATUS BrevInitializeAdapterNode(HUX_DEVICE_LOCATION Location, void* DeviceInfo, BOOLEAN Initialize,
                                     UINT32 InitFlags, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevGenerateAdapterNode(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);

// ---- virtual functions ---------------------------------------------------

HUX_STATUS BrevGenerateVirtualAdapterList(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST* List);
void _BrevScanForVirtualAdapters(HUX_ADAPTER_HANDLE Handle, BREV_ADAPTER_LIST* List);
BREV_ADAPTER_LIST BrevFindAndInitVfs(BREV_ADAPTER_NODE* Node, UINT32 Maximum);

// ---- accessors (NULL or 0 for a NULL node) --------------------------------

HUX_ADAPTER_HANDLE BrevGetAdapterHandle(BREV_ADAPTER_NODE* Node);
UINT8* BrevGetPermanentNetAddress(BREV_ADAPTER_NODE* Node);
BREV_DIAGS_STATS* BrevGetDiagsStatsStruct(BREV_ADAPTER_NODE* Node);
void* BrevGetHardwareStatsStruct(BREV_ADAPTER_NODE* Node);
HUX_DEVICE_LOCATION* BrevGetDeviceLocationStruct(BREV_ADAPTER_NODE* Node);
PCI_DEVICE* BrevGetDeviceInfoStruct(BREV_ADAPTER_NODE* Node);
UINT32 BrevGetHuxInitFlags(BREV_ADAPTER_NODE* Node);
UINT32 BrevGetCurrentTestStatus(BREV_ADAPTER_NODE* Node);
HUX_LINK_STATE* BrevGetCachedLinkState(BREV_ADAPTER_NODE* Node);
BREV_TXRX_LIST_ENTRY* BrevGetAdapterMultiTxrxList(void);
UINT32 BrevGetAdapterMultiTxrxListSize(void);

// ---- the multi-adapter list ----------------------------------------------

void BrevClearTxRxList(void);
HUX_STATUS BrevAddAdapterToTxRxList(BREV_ADAPTER_NODE* Node, UINT8* DestinationAddress, UINT32 Mode);

// ---- helpers of node set-up and release -----------------------------------

// Seeds the standard generator once per process.
void _BrevSeedRandomNumberGenerator(void);
// Forgets the seeding (tests only: a run starts from a fresh process's
// state).
void _BrevResetRandomSeedForTest(void);
// Shuffles the node's random table; with Refill it first holds 0 to 255.
void _BrevShuffleRandomTable(BREV_ADAPTER_NODE* Node, BOOLEAN Refill);
// Frees the node's register-script steps and leaves the list empty.
HUX_STATUS _BrevFreeRegisterScriptStructure(BREV_ADAPTER_NODE* Node);
