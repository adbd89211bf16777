// The RDMA protocol engine of a 40-gigabit physical function as the
// diagnostics drive it: bring-up for one VSI and release in reverse, the
// per-VSI enables, and the engine's object memory (HMC and page-list pool).
#pragma once

#include "rumbel_type.h"
#include "zantor_i.h"

HUX_STATUS _HuxZantorInitializeProtocolEngine(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN IsPf);
HUX_STATUS _HuxZantorReleaseProtocolEngine(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorIsProtocolEngineEnabled(HUX_ADAPTER_HANDLE Handle, BOOLEAN IsPf);
HUX_STATUS _HuxZantorEnableProtocolEngineForVsi(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN IwarpEnable,
                                                BOOLEAN UdaEnable);
HUX_STATUS _HuxZantorEnableVsiLoopback(HUX_ADAPTER_HANDLE Handle, UINT16 VsiNumber, BOOLEAN LoopbackEnable,
                                       BOOLEAN LocalLoopbackEnable);
HUX_STATUS _HuxZantorInitializeProtocolEngineSharedCodeDevice(HUX_ADAPTER_HANDLE Handle, BOOLEAN IsPf);
HUX_STATUS _HuxZantorFreeProtocolEngineSharedCodeDevice(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializePeControlQueuePair(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorDestroyPeControlQueuePair(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializePeControlCompletionQueue(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorDestroyPeControlCompletionQueuePair(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializePeControlCompletionEventQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CceqElements);
HUX_STATUS _HuxZantorDestroyPeControlCompletionEventQueue(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializePeAsynchronousEventQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AeqElements);
HUX_STATUS _HuxZantorDestroyPeAsynchronousEventQueue(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorAllocateHmcForProtocolEngine(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorFreeHmcForProtocolEngine(HUX_ADAPTER_HANDLE Handle);

// The engine record behind an adapter (nullptr: none), and cleared DMA
// blocks for the engine's objects.
namespace zantor_iwarp_mem {
rumbel_sc_dev* Device(HUX_ADAPTER_HANDLE Handle);
void* Dma(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, UINT64* Physical);
void FreeDma(HUX_ADAPTER_HANDLE Handle, void* Block);
} // namespace zantor_iwarp_mem

// Whether any object of the engine exists (its queues, FPM buffers or
// object memory): a release of the adapter then takes the engine down first.
BOOLEAN _HuxZantorProtocolEngineHasObjects(HUX_ADAPTER_HANDLE Handle);
// Takes an engine that has objects down before its records go (the
// adapter's release, a bring-up over an engine left up): a destroy the
// engine refused leaves its object up, and the release is asked once more.
void _HuxZantorTakeDownProtocolEngine(HUX_ADAPTER_HANDLE Handle);

// ---- iWARP resource sets -------------------------------------------------------------------
// What a caller asks of one connection endpoint.
struct HUX_PE_INIT_IWARP_RESOURCES_INFO {
    UINT8* SourceMacAddress;
    UINT16 ArpTableIndex;
    UINT32 SourceIpv4Address;
    UINT32 DestinationIpv4Address;
    UINT16 SourcePort;
    UINT16 DestinationPort;
    UINT16 ProtectionDomainId;
    UINT32 QueuePairId;
    UINT32 CompletionQueueId;
    rumbel_tcp_offload_info* TcpOffloadInfo;  // nullptr: the defaults
    rumbelarp_offload_info* IwarpOffloadInfo; // nullptr: the defaults
};

// One endpoint as built; a nonzero field says its part exists and is undone
// by the teardown (the ARP entry always is).
struct HUX_PE_IWARP_RESOURCES_INFO {
    UINT8 SourceMacAddress[6];
    UINT32 SourceIpv4Address;
    UINT32 DestinationIpv4Address;
    UINT16 SourcePort;
    UINT16 DestinationPort;
    UINT16 ArpTableIndex;
    UINT8 IpTableIndex;
    rumbel_sc_pd ProtectionDomain;
    rumbel_sc_qp QueuePair;
    rumbel_sc_cq CompletionQueue;
};

enum HUX_PE_IPTABLE_OPERATIONS : UINT32 {
    HUX_PE_IP_TABLE_ALLOCATE_ENTRY = 0,
    HUX_PE_IP_TABLE_ADD_ENTRY = 1,
    HUX_PE_IP_TABLE_DELETE_ENTRY = 2,
};

HUX_STATUS _HuxZantorInitializeIwarpResources(HUX_ADAPTER_HANDLE Handle, HUX_PE_INIT_IWARP_RESOURCES_INFO* Request,
                                              HUX_PE_IWARP_RESOURCES_INFO* Resources);
HUX_STATUS _HuxZantorFreeIwarpResources(HUX_ADAPTER_HANDLE Handle, HUX_PE_IWARP_RESOURCES_INFO* Resources);
HUX_STATUS _HuxZantorManagePeArpTable(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT16 ArpTableIndex);
HUX_STATUS _HuxZantorAllocatePeIpTableEntry(HUX_ADAPTER_HANDLE Handle, UINT8* EntryIndex);
HUX_STATUS _HuxZantorManagePeIpTable(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 Ipv4Address,
                                     UINT64 Ipv6AddressHi, UINT64 Ipv6AddressLo, HUX_PE_IPTABLE_OPERATIONS Operation,
                                     UINT8* EntryIndex);
HUX_STATUS _HuxZantorManageAcceleratedPortBitVectorTable(HUX_ADAPTER_HANDLE Handle, UINT16 LocalPort, BOOLEAN AddPort);
HUX_STATUS _HuxZantorManageQuadHashTable(HUX_ADAPTER_HANDLE Handle, rumbel_quad_entry_type EntryType,
                                         UINT32 QueuePairId, UINT32 MulticastGroup, UINT32 SourceIpv4Address,
                                         UINT32 DestinationIpv4Address, UINT16 SourcePort, UINT16 DestPort,
                                         BOOLEAN AddEntry);
HUX_STATUS _HuxZantorCreateProtectionDomain(HUX_ADAPTER_HANDLE Handle, UINT16 PdId, rumbel_sc_pd* ProtectionDomain);
HUX_STATUS _HuxZantorInitializePeCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CompletionQueueId,
                                                 rumbel_sc_cq* CompletionQueue);
HUX_STATUS _HuxZantorDestroyPeCompletionQueue(HUX_ADAPTER_HANDLE Handle, rumbel_sc_cq* CompletionQueue);
HUX_STATUS _HuxZantorInitializePeQueuePair(HUX_ADAPTER_HANDLE Handle, rumbel_sc_pd* ProtectionDomain,
                                           rumbel_qp_host_ctx_info* QpContextInfo, UINT32 QueuePairId,
                                           rumbel_sc_qp* QueuePair);
HUX_STATUS _HuxZantorDestroyPeQueuePair(HUX_ADAPTER_HANDLE Handle, rumbel_sc_qp* QueuePair);
void _HuxZantorSetDefaultIwarpOffloadInfo(rumbelarp_offload_info* Info);
void _HuxZantorSetDefaultIwarpTcpOffloadInfo(rumbel_tcp_offload_info* Info);

// ---- steering tags and memory regions ------------------------------------------------------
struct HUX_PE_MEMORY_REGION_WITH_STAG {
    void* VirtualAddress;
    UINT64 PhysicalAddress;
    UINT32 Size;
    rumbel_sc_pd* ProtectionDomain;
    UINT32 STagId;
    UINT16 AccessRights;
    rumbel_addressing_type AddressType;
};

HUX_STATUS _HuxZantorRegisterPeSteeringTag(HUX_ADAPTER_HANDLE Handle, rumbel_sc_pd* ProtectionDomain, UINT32 STagId,
                                           UINT32 AllocationAmount, UINT16 AccessRights,
                                           HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo);
HUX_STATUS _HuxZantorFreePeSteeringTag(HUX_ADAPTER_HANDLE Handle, HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo);

#if defined(__i386__)
static_assert(sizeof(HUX_PE_INIT_IWARP_RESOURCES_INFO) == 40);
static_assert(sizeof(HUX_PE_MEMORY_REGION_WITH_STAG) == 32);
#endif

// ---- posting and polling -------------------------------------------------------------------
// One receive or one send of a whole region on a resource set's queue pair
// (the region's tag index in bits 8-31, key 0), and one completion taken
// from the set's completion queue.
HUX_STATUS _HuxZantorPostWorkRequestToIwarpReceiveQueue(HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo,
                                                        HUX_PE_IWARP_RESOURCES_INFO* IwarpResources,
                                                        UINT64 WorkRequestId);
HUX_STATUS _HuxZantorPostWorkRequestToIwarpSendQueue(HUX_PE_MEMORY_REGION_WITH_STAG* MemoryRegionInfo,
                                                     HUX_PE_IWARP_RESOURCES_INFO* IwarpResources, UINT64 WorkRequestId);
HUX_STATUS _HuxZantorGetWorkQueueCompletion(HUX_PE_IWARP_RESOURCES_INFO* IwarpResources,
                                            rumbel_cq_poll_info* CompletionQueueElement);
