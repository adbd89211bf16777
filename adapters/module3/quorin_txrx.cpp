// Queue resources of a 10-gigabit adapter: releasing descriptor rings,
// receive buffers, head write-back words and the transmit-buffer pool.
#include "core/huxtxpool.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kFreeMask = 0x200000;

void FreeDma(HUX_ADAPTER_HANDLE Handle, void* Address) {
    if (Address != nullptr)
        _HuxFreeDeviceDmaMemory(Handle, Address, __FILE__, __LINE__);
}

} // namespace

HUX_STATUS _HuxQuorinFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl) {
    if (TxControl == nullptr)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(kFreeMask, "Freeing TX descriptors.\n");
    FreeDma(Handle, TxControl->TxDescVirtual);
    TxControl->TxDescVirtual = nullptr;
    TxControl->TxDescPhysical = 0;
    HuxMaskedDebugPrint(kFreeMask, "Freeing TX Head write-back memory.\n");
    FreeDma(Handle, TxControl->TxHeadVirtual);
    TxControl->TxHeadVirtual = nullptr;
    TxControl->TxHeadPhysical = 0;
    HUX_FREE(TxControl->BufferIndex);
    TxControl->BufferIndex = nullptr;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin != nullptr && quorin->TxControl != nullptr) {
        for (UINT32 q = 0; q < quorin->NumberOfTxQueues; ++q)
            (void)_HuxQuorinFreeTransmitResourcesPerQueue(Handle, &quorin->TxControl[q]);
    }
    // Then the adapter's transmit-buffer pool and blast record.
    return _HuxFreeTransmitBuffers(Handle);
}

HUX_STATUS _HuxQuorinFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin == nullptr || quorin->RxControl == nullptr || Queue >= quorin->NumberOfRxQueues)
        return kResourceUnavailable;
    QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[Queue];
    if (rx.RxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(kFreeMask, "Freeing RX descriptors.\n");
        FreeDma(Handle, rx.RxDescVirtual);
    }
    rx.RxDescVirtual = nullptr;
    rx.RxDescPhysical = 0;
    if (rx.RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(kFreeMask, "Freeing RX buffers.\n");
        for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
            FreeDma(Handle, rx.RxBuffersVirtual[i]);
            rx.RxBuffersVirtual[i] = nullptr;
            if (rx.RxBuffersPhysical != nullptr)
                rx.RxBuffersPhysical[i] = 0;
        }
        HUX_FREE(rx.RxBuffersVirtual);
        rx.RxBuffersVirtual = nullptr;
    }
    HUX_FREE(rx.RxBuffersPhysical);
    rx.RxBuffersPhysical = nullptr;
    HUX_FREE(rx.RxDescStored);
    rx.RxDescStored = nullptr;
    rx.RxNumBuffers = 0;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    if (quorin != nullptr && quorin->RxControl != nullptr) {
        for (UINT32 q = 0; q < quorin->NumberOfRxQueues; ++q)
            (void)_HuxQuorinFreeReceiveResourcesPerQueue(Handle, q);
    }
    return HUX_SUCCESS;
}
