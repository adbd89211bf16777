// The RDMA protocol engine of a 40-gigabit physical function as the
// diagnostics drive it: bring-up for one VSI and release in reverse, the
// per-VSI enables, and the engine's object memory (HMC and page-list pool).
#pragma once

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

// Whether any object of the engine exists (its queues, FPM buffers or
// object memory): a release of the adapter then takes the engine down first.
BOOLEAN _HuxZantorProtocolEngineHasObjects(HUX_ADAPTER_HANDLE Handle);
