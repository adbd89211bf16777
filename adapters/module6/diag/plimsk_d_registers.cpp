// The switch family's register test, a script over the transmit and receive
// queue blocks the ring set-up programs, and its MSI-X test, which has each
// of the 256 vectors write its message into a DMA word, enabled and masked.
#include "plimsk_d.h"

#include "core/device_i_calls.h"
#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "os/os_i.h"
#include "os/pci_i.h"

#include "plimsk_i.h"

namespace plimsk_d_registers {

constexpr UINT32 kEntry = 0x110000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr UINT32 kQueues = 256;
constexpr UINT32 kQueueStride = 64;
constexpr UINT32 kFirstPattern = 0xAAAAAAAAu, kSecondPattern = 0x55555555u;
constexpr HUX_STATUS kInterruptTestFailed = 0xC86B8002u;
// The MSI-X message registers: the entries at 0x11000 + 4v, the vector
// select at 0x12000, the send registers from 0x12400.
constexpr UINT32 kMsixEntries = 0x11000u, kMsixSelect = 0x12000u, kMsixSend = 0x12400u;
constexpr UINT32 kMsixSendCount = 0x300u, kSendValue = 0x90000000u;
constexpr UINT32 kMessage = 0xDEADBEAFu;
constexpr UINT32 kMessageReads = 11, kMessageDelayUs = 10;

struct QueueRegister {
    UINT32 Number; // of queue 0
    UINT32 Mask;
};
// Each queue's eight registers, in the order the script tests them.
constexpr QueueRegister kQueueRegisters[] = {
    {0x8001, 0xFFFFFFFFu}, {0x8000, 0xFFFFFF80u}, {0x8002, 0x000FFF80u}, {0x4001, 0xFFFFFFFFu},
    {0x4000, 0xFFFFFF80u}, {0x4002, 0x000FFF80u}, {0x400E, 0x0000FFFFu}, {0x800D, 0x0000FFFFu},
};

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Register, Value);
}

// Adds every queue's steps, lines numbered from 1.
HUX_STATUS BuildScript(BREV_ADAPTER_NODE* Node) {
    UINT32 line = 1;
    for (UINT32 q = 0; q < kQueues; ++q) {
        for (const QueueRegister& r : kQueueRegisters) {
            const UINT32 reg = r.Number + kQueueStride * q;
            const UINT32 steps[4][2] = {{BREV_SCRIPT_WRITE, kFirstPattern},
                                        {BREV_SCRIPT_COMPARE, kFirstPattern},
                                        {BREV_SCRIPT_WRITE, kSecondPattern},
                                        {BREV_SCRIPT_COMPARE, kSecondPattern}};
            for (const auto& step : steps) {
                const HUX_STATUS status =
                    _BrevAddRegisterScriptNode(Node, step[0], BREV_SCRIPT_CSR, reg, step[1], r.Mask, line++);
                if (status != HUX_SUCCESS)
                    return status;
            }
        }
    }
    return HUX_SUCCESS;
}

} // namespace plimsk_d_registers

HUX_STATUS _BrevPlimskTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    using namespace plimsk_d_registers;
    (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kEntry, "Entering %s.\n", __func__);
    (void)HuxStopAdapter(handle);
    HUX_STATUS status = BuildScript(Node);
    if (status == HUX_SUCCESS) {
        UINT32 offset = 0, value = 0, line = 0;
        status = BrevTestRegistersFromScriptStructure(Node, &offset, &value, &line);
        if (status != HUX_SUCCESS && FailingRegister != nullptr)
            *FailingRegister = offset;
    }
    (void)_BrevFreeRegisterScriptStructure(Node);
    (void)HuxResetAdapter(handle);
    return status;
}

HUX_STATUS _BrevPlimskTestAdapterMsiXSingleInterrupt(BREV_ADAPTER_NODE* Node, UINT32 Vector, BOOLEAN Enabled) {
    using namespace plimsk_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (handle == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = _BrevMakeCode(kInterruptTestFailed);
    UINT64 physical = 0;
    void* word = _HuxAllocateDeviceDmaMemory(handle, 4, 4, &physical, __FILE__, __LINE__);
    if (word == nullptr || physical == 0) {
        HuxMaskedDebugPrint(kErrors, "%s: Could not allocate DMA memory to save current MSIx vector\n", __func__);
        if (word != nullptr)
            _HuxFreeDeviceDmaMemory(handle, word, __FILE__, __LINE__);
        return status;
    }
    const UINT32 entry = kMsixEntries + 4 * Vector;
    Write(handle, kMsixSelect, Vector | 0x400u);
    const UINT32 zero = 0;
    (void)HuxUtoKMemcpy(word, &zero, sizeof zero);
    Write(handle, entry, static_cast<UINT32>(physical));
    Write(handle, entry + 1, static_cast<UINT32>(physical >> 32));
    Write(handle, entry + 2, kMessage);
    Write(handle, entry + 3, Enabled ? 0u : 1u);
    UINT32 ignored = 0;
    (void)HuxReadMacRegister32(handle, 0, &ignored);
    Write(handle, kMsixSend + Vector, kSendValue);
    for (UINT32 i = 0; i < kMessageReads; ++i) {
        UINT32 message = 0;
        (void)HuxKtoUMemcpy(&message, word, sizeof message);
        if (message == kMessage) {
            status = HUX_SUCCESS;
            break;
        }
        HuxDelayMicroseconds(kMessageDelayUs);
    }
    _HuxFreeDeviceDmaMemory(handle, word, __FILE__, __LINE__);
    Write(handle, entry, 0);
    Write(handle, entry + 1, 0);
    Write(handle, entry + 3, 1);
    return status;
}

HUX_STATUS _BrevPlimskTestMsiXInterrupts(BREV_ADAPTER_NODE* Node) {
    using namespace plimsk_d_registers;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    if (handle == nullptr)
        return HUX_INVALID_PARAMETER;
    for (UINT32 q = 0; q < kQueues; ++q) {
        Write(handle, 0x8008 + kQueueStride * q, 0x300);
        Write(handle, 0x4008 + kQueueStride * q, 0x300);
    }
    Write(handle, 7, 0x55555555u);
    Write(handle, kMsixSelect, 0x400);

    UINT32 mask = 0, table_offset = 0, capability = 0;
    HUX_PHYSICAL_ADDRESS table_bar = 0;
    BOOLEAN present = FALSE;
    if (HuxGetMsiXCapabilities(handle, &mask, &table_bar, &table_offset, &capability, &present) != HUX_SUCCESS ||
        !present) {
        HuxMaskedDebugPrint(kErrors, "%s: Could not find MSIx capability\n", __func__);
        return _BrevMakeCode(kInterruptTestFailed);
    }
    if (HuxWritePciConfig32(Node->DeviceLocation, capability / 4, 0x80000000u) != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kErrors, "%s: Failed to write to PCI config space\n", __func__);
        return _BrevMakeCode(kInterruptTestFailed);
    }
    for (UINT32 i = 0; i < kMsixSendCount; ++i)
        Write(handle, kMsixSend + i, kSendValue);

    for (UINT32 vector = 0; vector < kQueues; ++vector) {
        HUX_STATUS status = _BrevPlimskTestAdapterMsiXSingleInterrupt(Node, vector, TRUE);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kErrors, "%s: MSIx Interrupt Test (vector enabled): Failed. (Vector: %d)\n", __func__,
                                vector);
            return status;
        }
        status = _BrevPlimskTestAdapterMsiXSingleInterrupt(Node, vector, FALSE);
        if (status != HUX_SUCCESS && status != kInterruptTestFailed) {
            HuxMaskedDebugPrint(kErrors, "%s: MSIx Interrupt Test (vector blocked): Failed. (Vector: %d)\n", __func__,
                                vector);
            return status;
        }
    }
    return HUX_SUCCESS;
}
