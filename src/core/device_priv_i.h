// The calls on the adapter's private operation table: queue enable and
// disable, the NVM helpers, and the virtual functions opened from a
// physical-function adapter.
#pragma once

#include "types/hux_adapter.h"

// Both queue calls answer HUX_ADAPTER_HANDLE_INVALID for an unknown adapter and
// HUX_NOT_IMPLEMENTED when it has no private block or the slot is empty.
HUX_STATUS _HuxEnableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
HUX_STATUS _HuxDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
// This pair is the parent's side of the message exchange and takes the adapter handle; the virtual
// function's side is the pair at the end, which takes its own handle.
HUX_STATUS _HuxVfSendMessageToVf(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, UINT8* MessageBuffer,
                                 UINT16 MessageLength);
HUX_STATUS _HuxVfReceiveMessageFromVf(HUX_ADAPTER_HANDLE PfHandle, UINT8* MessageBuffer, UINT16* MessageLength);
HUX_STATUS _HuxPreserveFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
// The module's slot is given only the offset pointer, so it cannot tell from its arguments which
// adapter is asking.
HUX_STATUS _HuxGetOriginalIpsomarIdOffset(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarIdOffset);

// Opens virtual function VfId of the physical function: a provisional
// record naming the parent goes to the module, which may replace it by one
// of its own.
HUX_STATUS _HuxVfInitializeAdapter(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfId, HUX_VF_ADAPTER_HANDLE* VfHandle,
                                   UINT32 InitFlags);
// The calls from here on take the handle that _HuxVfInitializeAdapter produced. The parent adapter
// must still be open, for release too, because each call finds its slot through the parent named
// in the record.
HUX_STATUS _HuxVfReleaseAdapter(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxVfInitializeAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 AqSize);
HUX_STATUS _HuxVfShutdownAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle);
// The sizes describe the pointers just before them and are not checked on the way to the module.
HUX_STATUS _HuxVfSendAdminQCmd(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                               UINT32 BufferSize, BOOLEAN Postpone);
HUX_STATUS _HuxVfClearSendAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxVfReceiveAdminQCmd(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                  UINT32 BufferSize, UINT32* PendingCmd);
// Queue receives the number; the return value only tells whether the call worked.
HUX_STATUS _HuxVfGetCurrentTxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
HUX_STATUS _HuxVfGetCurrentRxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
HUX_STATUS _HuxVfReset(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxVfEnableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
HUX_STATUS _HuxVfDisableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
// CustomData is untyped and passes through to the module unread.
HUX_STATUS _HuxVfAllocateTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData);
HUX_STATUS _HuxVfAllocateTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 AllocationAmount,
                                                   void* CustomData, UINT32 Queue);
HUX_STATUS _HuxVfAllocateReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData);
HUX_STATUS _HuxVfAllocateReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueCount, void* CustomData,
                                                  UINT32 Queue);
// Freeing goes by whole side or by single queue, each with its own slot; an empty slot gives
// HUX_NOT_IMPLEMENTED and no other slot is tried.
HUX_STATUS _HuxVfFreeTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxVfFreeTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);
HUX_STATUS _HuxVfFreeReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxVfFreeReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);
// A null MessageBuffer is refused with HUX_ADAPTER_HANDLE_INVALID, the same answer as for a null
// handle.
HUX_STATUS _HuxVfSendMessageToPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer, UINT16 MessageLength);
HUX_STATUS _HuxVfReceiveMessageFromPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer, UINT16* MessageLength);
