// The adapter's private operation table: 28 slots for queue enable and
// disable, virtual functions opened from their physical function, the
// virtual function's admin queue, the mailbox between the two, virtual-
// function queues and resources, and two NVM operations. It lives in the
// private block that the adapter record's Private member points to.
#pragma once

#include "hux_adapter_types.h"

// A virtual-function record begins with two pointer-sized fields: the record
// of the module that opened the virtual function, then the handle of the
// parent physical-function adapter. The core reads only the second field; a
// module may make its records longer.
typedef struct {
    // These two fields must stay first and in this order, because the core reads PfHandle at one
    // pointer's distance from the start. A module adds its own fields after them.
    void* ModuleInterface;
    HUX_ADAPTER_HANDLE PfHandle;
} HUX_VF_ADAPTER_STRUCTURE;
// An untyped pointer, so the compiler can't tell a virtual function's handle from another pointer;
// the parameter names in the signatures below say which one is expected.
typedef void* HUX_VF_ADAPTER_HANDLE;

// Queue is looked up within the kind given by QueueType, so receive queue 0 and transmit queue 0
// are different queues.
typedef HUX_STATUS (*HUX_ENABLE_QUEUE)(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
typedef HUX_STATUS (*HUX_DISABLE_QUEUE)(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
// Called on the physical function; the new handle comes back through VfHandle, so use it only
// after checking the status. The handle is given back through HUX_VF_RELEASE_ADAPTER.
typedef HUX_STATUS (*HUX_VF_INITIALIZE_ADAPTER)(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfId, HUX_ADAPTER_HANDLE* VfHandle,
                                                UINT32 InitFlags);
typedef HUX_STATUS (*HUX_VF_RELEASE_ADAPTER)(HUX_ADAPTER_HANDLE VfHandle);
// Sets up the queue that the send and receive command operations work on, so it comes before them,
// and the shutdown operation comes last.
typedef HUX_STATUS (*HUX_VF_INITIALIZE_ADMINQ)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 AqSize);
typedef HUX_STATUS (*HUX_VF_SHUTDOWN_ADMINQ)(HUX_VF_ADAPTER_HANDLE VfHandle);
// Descriptor and buffer each travel with their own size, and neither pointer is const, so don't
// count on their contents being unchanged after the call.
typedef HUX_STATUS (*HUX_VF_SEND_ADMINQ_CMD)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize,
                                             UINT8* Buffer, UINT32 BufferSize, BOOLEAN Postpone);
typedef HUX_STATUS (*HUX_VF_CLEAR_SEND_ADMINQ)(HUX_VF_ADAPTER_HANDLE VfHandle);
typedef HUX_STATUS (*HUX_VF_SEND_MESSAGE_TO_PF)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer,
                                                UINT16 MessageLength);
// Runs on the physical function, as its parameter name shows, although the handle type is the
// virtual one. The length is a pointer so that the callee can report it.
typedef HUX_STATUS (*HUX_VF_RECEIVE_MESSAGE_FROM_VF)(HUX_VF_ADAPTER_HANDLE PfHandle, UINT8* MessageBuffer,
                                                     UINT16* MessageLength);
// Needs VfNumber because one physical function serves several virtual ones; the opposite direction
// has a single parent and no such parameter.
typedef HUX_STATUS (*HUX_VF_SEND_MESSAGE_TO_VF)(HUX_VF_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, UINT8* MessageBuffer,
                                                UINT16 MessageLength);
typedef HUX_STATUS (*HUX_VF_RECEIVE_MESSAGE_FROM_PF)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer,
                                                     UINT16* MessageLength);
typedef HUX_STATUS (*HUX_VF_GET_CURRENT_TX_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
typedef HUX_STATUS (*HUX_VF_GET_CURRENT_RX_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
// PendingCmd is a separate output besides the status, so a caller emptying the queue should look
// at both.
typedef HUX_STATUS (*HUX_VF_RECEIVE_ADMINQ_CMD)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize,
                                                UINT8* Buffer, UINT32 BufferSize, UINT32* PendingCmd);
typedef HUX_STATUS (*HUX_VF_RESET)(HUX_VF_ADAPTER_HANDLE VfHandle);
typedef HUX_STATUS (*HUX_VF_ENABLE_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
typedef HUX_STATUS (*HUX_VF_DISABLE_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
typedef HUX_STATUS (*HUX_VF_ALLOCATE_TRANSMIT_RESOURCES)(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueueCount,
                                                         void* CustomData);
// The per-queue form takes the queue number last, after CustomData, and its second parameter is an
// amount and not a number of queues. Mixing it up with the form above would still pass a valid
// UINT32.
typedef HUX_STATUS (*HUX_VF_ALLOCATE_TRANSMIT_RESOURCES_PER_QUEUE)(HUX_ADAPTER_HANDLE VfHandle, UINT32 AllocationAmount,
                                                                   void* CustomData, UINT32 Queue);
typedef HUX_STATUS (*HUX_VF_ALLOCATE_RECEIVE_RESOURCES)(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueueCount,
                                                        void* CustomData);
typedef HUX_STATUS (*HUX_VF_ALLOCATE_RECEIVE_RESOURCES_PER_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount,
                                                                  void* CustomData, UINT32 Queue);
// Counterpart of the allocation for all queues; the per-queue form below releases a single one.
// Receive resources have their own pair, so a full teardown needs both directions.
typedef HUX_STATUS (*HUX_VF_FREE_TRANSMIT_RESOURCES)(HUX_VF_ADAPTER_HANDLE VfHandle);
typedef HUX_STATUS (*HUX_VF_FREE_TRANSMIT_RESOURCES_PER_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);
typedef HUX_STATUS (*HUX_VF_FREE_RECEIVE_RESOURCES)(HUX_VF_ADAPTER_HANDLE VfHandle);
typedef HUX_STATUS (*HUX_VF_FREE_RECEIVE_RESOURCES_PER_QUEUE)(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);
// The only signature without a handle, so the answer can't be chosen per adapter through its
// arguments.
typedef HUX_STATUS (*HUX_GET_ORIGINAL_IPSOMARID_OFFSET)(UINT32* IpsomarIdOffset);
// Image is writable and made of 16-bit units, so pass a buffer that may be changed, and take care
// whether a size is in bytes or in units.
typedef HUX_STATUS (*HUX_PRESERVE_FEATURE_CONFIG)(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);

// The slot order is the contract between the module that fills the table and the callers, which
// may be built separately. Append new operations at the end and never reorder.
typedef struct _HUX_NDI_PRIVATE_FUNCTION_TABLE {
    // The block that holds the table starts zero-filled, so a slot stays null until a module sets
    // it. Test a slot before calling through it.
    HUX_ENABLE_QUEUE _HuxFuncEnableQueue;                                                     // 0
    HUX_DISABLE_QUEUE _HuxFuncDisableQueue;                                                   // 1
    // Slots 2 and 3 open and release a virtual function; the virtual-function slots after them
    // need a handle obtained that way, except 9 and 10, which take the parent's.
    HUX_VF_INITIALIZE_ADAPTER _HuxFuncVfInitializeAdapter;                                    // 2
    HUX_VF_RELEASE_ADAPTER _HuxFuncVfReleaseAdapter;                                          // 3
    HUX_VF_INITIALIZE_ADMINQ _HuxFuncVfInitializeAdminQ;                                      // 4
    HUX_VF_SHUTDOWN_ADMINQ _HuxFuncVfShutdownAdminQ;                                          // 5
    HUX_VF_SEND_ADMINQ_CMD _HuxFuncVfSendAdminQCmd;                                           // 6
    HUX_VF_CLEAR_SEND_ADMINQ _HuxFuncVfClearSendAdminQ;                                       // 7
    HUX_VF_SEND_MESSAGE_TO_PF _HuxFuncVfSendMessageToPf;                                      // 8
    HUX_VF_RECEIVE_MESSAGE_FROM_VF _HuxFuncVfReceiveMessageFromVf;                            // 9
    HUX_VF_SEND_MESSAGE_TO_VF _HuxFuncVfSendMessageToVf;                                      // 10
    HUX_VF_RECEIVE_MESSAGE_FROM_PF _HuxFuncVfReceiveMessageFromPf;                            // 11
    HUX_VF_GET_CURRENT_TX_QUEUE _HuxFuncVfGetCurrentTxQueue;                                  // 12
    HUX_VF_GET_CURRENT_RX_QUEUE _HuxFuncVfGetCurrentRxQueue;                                  // 13
    HUX_VF_RECEIVE_ADMINQ_CMD _HuxFuncVfReceiveAdminQCmd;                                     // 14
    HUX_VF_RESET _HuxFuncVfReset;                                                             // 15
    // Slots 16 and 17 do for a virtual function what slots 0 and 1 do for the adapter itself, with
    // the same queue arguments.
    HUX_VF_ENABLE_QUEUE _HuxFuncVfEnableQueue;                                                // 16
    HUX_VF_DISABLE_QUEUE _HuxFuncVfDisableQueue;                                              // 17
    HUX_VF_ALLOCATE_TRANSMIT_RESOURCES _HuxFuncVfAllocateTransmitResources;                   // 18
    HUX_VF_ALLOCATE_TRANSMIT_RESOURCES_PER_QUEUE _HuxFuncVfAllocateTransmitResourcesPerQueue; // 19
    HUX_VF_ALLOCATE_RECEIVE_RESOURCES _HuxFuncVfAllocateReceiveResources;                     // 20
    HUX_VF_ALLOCATE_RECEIVE_RESOURCES_PER_QUEUE _HuxFuncVfAllocateReceiveResourcesPerQueue;   // 21
    HUX_VF_FREE_TRANSMIT_RESOURCES _HuxFuncVfFreeTransmitResources;                           // 22
    HUX_VF_FREE_TRANSMIT_RESOURCES_PER_QUEUE _HuxFuncVfFreeTransmitResourcesPerQueue;         // 23
    HUX_VF_FREE_RECEIVE_RESOURCES _HuxFuncVfFreeReceiveResources;                             // 24
    HUX_VF_FREE_RECEIVE_RESOURCES_PER_QUEUE _HuxFuncVfFreeReceiveResourcesPerQueue;           // 25
    HUX_GET_ORIGINAL_IPSOMARID_OFFSET _HuxFuncGetOriginalIpsomarIdOffset;                     // 26
    HUX_PRESERVE_FEATURE_CONFIG _HuxFuncPreserveFeatureConfig;                                // 27
} HUX_NDI_PRIVATE_FUNCTION_TABLE;

// Has to be raised together with the table; the assertion below stops the build if just one of
// them changes.
#define HUX_NDI_PRIVATE_FUNCTION_COUNT 28u
// Holds only if the slots are all pointers without padding: 112 bytes with 4-byte pointers, 224
// with 8-byte ones.
static_assert(sizeof(HUX_NDI_PRIVATE_FUNCTION_TABLE) == HUX_NDI_PRIVATE_FUNCTION_COUNT * sizeof(void*));
static_assert(offsetof(HUX_NDI_PRIVATE_FUNCTION_TABLE, _HuxFuncVfInitializeAdapter) == 2 * sizeof(void*));
// Slot 2 and the last slot are pinned by offset. Two slots exchanged between them would pass all
// three assertions, so compare such edits with the numbers beside the fields.
static_assert(offsetof(HUX_NDI_PRIVATE_FUNCTION_TABLE, _HuxFuncPreserveFeatureConfig) == 27 * sizeof(void*));

// The adapter's private block: created zero-filled with the adapter record,
// freed with it.
typedef struct _HUX_ADAPTER_PRIVATE_STRUCTURE {
    // Held by value and not by pointer, so the table needs no allocation of its own, and a pointer
    // to it is good only as long as the adapter record exists.
    HUX_NDI_PRIVATE_FUNCTION_TABLE PrivateFunctions;
} HUX_ADAPTER_PRIVATE_STRUCTURE;
