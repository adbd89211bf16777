// The queue counts of a 10-gigabit adapter and the split of its packet
// buffers: one buffer, four or eight of equal size, in the receive
// (0x03C00 + 4i) and transmit (0x0CC00 + 4i) size registers, whose size
// field is bits 10-19.
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kRxBufferSize = 0x03C00;
constexpr UINT32 kTxBufferSize = 0x0CC00;
constexpr UINT32 kSizeField = 0xFFC00;
constexpr UINT32 kBuffers = 8;
constexpr UINT32 kSplitMask = 0x18;

UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// The first `Used` buffers get Size each; the others none.
void Split(HUX_ADAPTER_HANDLE Handle, UINT32 Base, UINT32 Used, UINT32 Size) {
    (void)Read(Handle, Base);
    for (UINT32 i = 0; i < kBuffers; ++i) {
        const UINT32 value = Read(Handle, Base + 4 * i);
        if (i < Used) {
            if ((value & kSizeField) != (Size & kSizeField))
                (void)HuxWriteMacRegister32(Handle, Base + 4 * i, Size & kSizeField);
        } else if ((value & kSizeField) != 0) {
            (void)HuxWriteMacRegister32(Handle, Base + 4 * i, value & ~kSizeField);
        }
    }
}

} // namespace

HUX_STATUS _HuxQuorinSetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG Config) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 size = quorin->RxFifoSize;
    switch (Config) {
    case QUORIN_RX_8_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to 8 buffers of %dK\n",
                            static_cast<int>(size / 8 / 1024));
        Split(Handle, kRxBufferSize, 8, size / 8);
        break;
    case QUORIN_RX_SINGLE_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to %dK\n", static_cast<int>(size / 1024));
        Split(Handle, kRxBufferSize, 1, size);
        break;
    case QUORIN_RX_4_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting RX FIFO size to 4 buffers of %dK\n",
                            static_cast<int>(size / 4 / 1024));
        Split(Handle, kRxBufferSize, 4, size / 4);
        break;
    default:
        break;
    }
    quorin->RxFifoCfg = Config;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG Config) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(Handle);
    const UINT32 size = quorin->TxFifoSize;
    switch (Config) {
    case QUORIN_TX_8_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to 8 buffers of %dK\n",
                            static_cast<int>(size / 8 / 1024));
        Split(Handle, kTxBufferSize, 8, size / 8);
        break;
    case QUORIN_TX_SINGLE_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to %dK\n", static_cast<int>(size / 1024));
        Split(Handle, kTxBufferSize, 1, size);
        break;
    case QUORIN_TX_4_FIFO:
        HuxMaskedDebugPrint(kSplitMask, "Setting TX FIFO size to 4 buffers of %dK\n",
                            static_cast<int>(size / 4 / 1024));
        Split(Handle, kTxBufferSize, 4, size / 4);
        break;
    default:
        return HUX_INVALID_PARAMETER;
    }
    quorin->TxFifoCfg = Config;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG* Config) {
    *Config = _HuxQuorinInterface(Handle)->RxFifoCfg;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinGetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG* Config) {
    *Config = _HuxQuorinInterface(Handle)->TxFifoCfg;
    return HUX_SUCCESS;
}

UINT32 _HuxQuorinGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->NumberOfTxQueues; }

UINT32 _HuxQuorinGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinInterface(Handle)->NumberOfRxQueues; }
