// The adapter's transmit-buffer pool (HUX_TX_CONTROL): DMA buffers shared by
// the transmit queues, each buffer owned by at most one queue at a time with
// a reference count. The modules and the diagnostics take buffers from it;
// the adapter's release frees it.
#pragma once

#include "types/hux_adapter.h"

#define HUX_TX_BUFFERS_PARTIAL 0xC86A202Eu
#define HUX_TX_POOL_EMPTY 0xC86A2003u

// Creates the pool of Count zeroed DMA buffers of Size bytes, freeing the
// buffers of an earlier pool first: 0; a partial pool of at least 8 buffers
// is kept (0xC86A202E); fewer are freed (0xC86A2013).
HUX_STATUS _HuxAllocateTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Count, UINT32 Size, UINT32 Alignment);
// The next unused buffer round-robin, marked owned by Queue + 1 with one
// reference; 0xFFFFFFFF when the pool is empty or every buffer is in use.
UINT32 _HuxGetNextAvailableTransmitBuffer(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
HUX_STATUS _HuxIncrementTransmitBufferReferenceAt(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Index, UINT32 Queue);
HUX_STATUS _HuxReleaseTransmitBufferAt(HUX_ADAPTER_STRUCTURE* Adapter, UINT32* Index, UINT32 Queue);
HUX_STATUS _HuxResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxFreeTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter);
UINT32 _HuxGetTransmitBufferCount(HUX_ADAPTER_STRUCTURE* Adapter);
// The transmit resources of a queue: its free descriptors (the descriptor
// count call), cut to the free buffers of the pool; the descriptor count's
// status.
HUX_STATUS _HuxGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
