// The gigabit module's queue resources as far as the adapter's life needs
// them: the per-queue control records' release (rings, head words, buffers)
// and the pool's reset, and the current-queue and queue-count answers.
#include "core/huxtxpool.h"
#include "ombrel_i.h"

namespace {

void FreeTransmitQueue(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT* Queue) {
    if (Queue->TxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing TX descriptors.\n");
        _HuxFreeDeviceDmaMemory(Handle, Queue->TxDescVirtual, __FILE__, __LINE__);
        Queue->TxDescVirtual = nullptr;
        Queue->TxDescPhysical = 0;
    }
    if (Queue->TxHeadVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing TX Head write-back memory.\n");
        _HuxFreeDeviceDmaMemory(Handle, Queue->TxHeadVirtual, __FILE__, __LINE__);
        Queue->TxHeadVirtual = nullptr;
        Queue->TxHeadPhysical = 0;
    }
    HUX_FREE(Queue->BufferIndex);
    Queue->BufferIndex = nullptr;
}

} // namespace

HUX_STATUS _HuxOmbrelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->TxControl != nullptr)
        for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q)
            FreeTransmitQueue(Handle, &module->TxControl[q]);
    return _HuxFreeTransmitBuffers(Handle);
}

HUX_STATUS _HuxOmbrelFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr)
        return HUX_RESOURCE_UNAVAILABLE;
    if (Queue >= module->NumberOfRxQueues)
        return HUX_INVALID_PARAMETER;
    TARSK_RX_CONTROL_STRUCT& rx = module->RxControl[Queue];
    if (rx.RxDescVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing RX descriptors.\n");
        _HuxFreeDeviceDmaMemory(Handle, rx.RxDescVirtual, __FILE__, __LINE__);
        rx.RxDescVirtual = nullptr;
        rx.RxDescPhysical = 0;
    }
    if (rx.RxBuffersVirtual != nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_DMA, "Freeing RX buffers.\n");
        for (UINT32 i = 0; i < rx.RxNumBuffers; ++i) {
            _HuxFreeDeviceDmaMemory(Handle, rx.RxBuffersVirtual[i], __FILE__, __LINE__);
            rx.RxBuffersVirtual[i] = nullptr;
            if (rx.RxBuffersPhysical != nullptr)
                rx.RxBuffersPhysical[i] = 0;
        }
    }
    HUX_FREE(rx.RxBuffersVirtual);
    rx.RxBuffersVirtual = nullptr;
    HUX_FREE(rx.RxBuffersPhysical);
    rx.RxBuffersPhysical = nullptr;
    HUX_FREE(rx.RxDescStored);
    rx.RxDescStored = nullptr;
    rx.RxNumBuffers = 0;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module->RxControl == nullptr || module->NumberOfRxQueues == 0)
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 q = 0; q < module->NumberOfRxQueues; ++q)
        status = _HuxOmbrelFreeReceiveResourcesPerQueue(Handle, q);
    return status;
}

HUX_STATUS _HuxOmbrelResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module->TxControl == nullptr)
        return HUX_SUCCESS;
    (void)_HuxResetAllTransmitBuffers(Adapter);
    for (UINT32 q = 0; q < module->NumberOfTxQueues; ++q) {
        const TARSK_TX_CONTROL_STRUCT& tx = module->TxControl[q];
        if (tx.BufferIndex != nullptr)
            for (UINT32 i = 0; i < tx.TxDescCount; ++i)
                tx.BufferIndex[i] = 0xFFFFFFFFu;
    }
    return HUX_SUCCESS;
}

UINT32 _HuxOmbrelGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->CurrentTxQueue; }
UINT32 _HuxOmbrelGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->CurrentRxQueue; }
UINT32 _HuxOmbrelGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->NumberOfTxQueues; }
UINT32 _HuxOmbrelGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxOmbrelInterface(Handle)->NumberOfRxQueues; }

namespace {

constexpr UINT32 kRctl = 0x100;
constexpr UINT32 kTctl = 0x400;
constexpr UINT32 kMultipleQueues = 0x5818;

// Queue 0's receive tail register (the first bank).
constexpr UINT32 kRxTail0 = 0x2818;

} // namespace

HUX_STATUS _HuxOmbrelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 tctl = _HuxReadMacReg(Handle, kTctl);
    (void)HuxWriteMacRegister32(Handle, kTctl, Enable ? (tctl | 0x2u) : (tctl & ~0x2u));
    if (Enable)
        (void)HuxSetCurrentTxQueue(Handle, _HuxOmbrelGetCurrentTxQueue(Handle));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const UINT32 mac_type = _HuxOmbrelMacType(Handle);
    UINT32 rctl = _HuxReadMacReg(Handle, kRctl);
    if (Enable) {
        rctl |= 0x801Eu;
        if (mac_type >= 62 && (_HuxReadMacReg(Handle, kMultipleQueues) & 0x3u) == 0x3u) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "VMDq is set. Disabling promiscuious modes unicast, multicast, "
                                                   "and broadcast in RCTL register\n");
            rctl &= ~(1u << 3 | 1u << 4 | 1u << 15);
        }
        (void)HuxWriteMacRegister32(Handle, kRctl, rctl);
        HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
        if (mac_type == 64 && module->Shared.mac.is_fpga && module->RxControl != nullptr) {
            HuxDelayMilliseconds(500);
            (void)HuxWriteMacRegister32(Handle, kRxTail0, module->RxControl[0].RxDescCount - 1u);
        }
        (void)HuxWriteMacRegister32(Handle, 0x5404, _HuxReadMacReg(Handle, 0x5404) | 0x80000000u);
        if (mac_type >= 60)
            (void)HuxWriteMacRegister32(Handle, kRxTail0, _HuxReadMacReg(Handle, kRxTail0));
    } else {
        rctl &= ~(0x1Eu | 1u << 15);
        (void)HuxWriteMacRegister32(Handle, kRctl, rctl);
        // Fifteen receive-address entries: the sixteenth keeps its valid bit.
        for (UINT32 reg = 0x5404; reg <= 0x5474; reg += 8)
            (void)HuxWriteMacRegister32(Handle, reg, _HuxReadMacReg(Handle, reg) & ~0x80000000u);
        (void)HuxWriteMacRegister32(Handle, 0x5800, 0);
    }
    if (Handle->VendorInfo.Device == 0xF0E0)
        (void)HuxWriteMacRegister32(Handle, 0x2814, _HuxReadMacReg(Handle, 0x2814) & ~(1u << 12));
    return HUX_SUCCESS;
}
