// The 10-gigabit packet-buffer tests: memory shorts (a walking nibble in
// every dword) and the ECC check, in which a dword read while both ECC
// control registers are set answers 0.
#include "quorin_d.h"

#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"

#include "quorin_i.h"

namespace quorin_d_fifo {

// Tests the packet buffer through direct dword writes and reads. The entry function runs the
// framework's generic FIFO test, then the shorts test over every dword, then the ECC test over
// every eighth dword, and each stage runs only if the one before it passed. Offsets here count
// dwords, so the FIFO size in bytes is divided by 4 before it bounds a loop.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_STATUS kFifoTestFailed = 0xC86B8009u;
constexpr UINT32 kRxEccControl = 0x3F70u;
constexpr UINT32 kTxEccControl = 0xCF70u;

// Sets the receive and transmit registers to the same value, since the ECC test needs both sides
// switched together.
void WriteEccControl(HUX_ADAPTER_HANDLE Handle, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, kRxEccControl, Value);
    (void)HuxWriteMacRegister32(Handle, kTxEccControl, Value);
}

} // namespace quorin_d_fifo

HUX_STATUS _BrevQuorinTestMemoryShorts(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    const UINT32 dwords = HuxGetFifoSize(handle) / 4;
    HUX_STATUS status = HUX_SUCCESS;
    HuxMaskedDebugPrint(quorin_d_fifo::kProgress,
                        "Starting memory shorts test. Writing 0x1, 0x10, 0x100 etc to each memory DWORD "
                        "and reading it back.\n");
    for (UINT32 offset = 0; offset < dwords && status == HUX_SUCCESS; ++offset) {
        // Eight patterns per dword, one bit in each nibble: 0x1, 0x10, up to 0x10000000. No
        // pattern is 0, so a read that leaves value at its initial 0 counts as a mismatch.
        for (UINT32 shift = 0; shift < 32; shift += 4) {
            const UINT32 expected = 1u << shift;
            UINT32 value = 0;
            (void)HuxWriteFifo32(handle, offset, expected);
            (void)HuxReadFifo32(handle, offset, &value);
            if (value != expected) {
                HuxMaskedDebugPrint(quorin_d_fifo::kErrors,
                                    " Error: Expected 0x%08x but read 0x%08X from DWORD offset %d in FIFO\n", expected,
                                    value, offset);
                status = _BrevMakeCode(quorin_d_fifo::kFifoTestFailed);
                // Leaves only the inner loop; the outer one stops because its condition also tests
                // status.
                break;
            }
        }
    }
    HuxMaskedDebugPrint(quorin_d_fifo::kProgress, "Completed memory shorts test\n");
    return status;
}

HUX_STATUS _BrevQuorinTestEcc(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxResetAdapter(handle);
    // MAC types up to this one pass without the ECC check, but the reset above has already been
    // done for them.
    if (HuxGetMacType(handle) <= hux_quorin::kMacGesmaro)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(quorin_d_fifo::kProgress, "Starting ECC test.\n");
    const UINT32 dwords = HuxGetFifoSize(handle) / 4;
    // Samples dwords 0, 8, 16 and so on, which keeps the two delays per step to an eighth of what
    // a full sweep would cost.
    for (UINT32 offset = 0; offset < dwords; offset += 8) {
        UINT32 value = 0;
        // The dword is written with both controls at 0, and only then are they set for the first
        // read.
        quorin_d_fifo::WriteEccControl(handle, 0);
        (void)HuxWriteFifo32(handle, offset, 1);
        quorin_d_fifo::WriteEccControl(handle, 1);
        HuxDelayMicroseconds(2);
        (void)HuxReadFifo32(handle, offset, &value);
        if (value != 0) {
            HuxMaskedDebugPrint(quorin_d_fifo::kErrors,
                                " Error (ECC on): Expected 0 but read 0x%08X from DWORD offset %d in FIFO\n", value,
                                offset);
            return _BrevMakeCode(quorin_d_fifo::kFifoTestFailed);
        }
        // With the controls back at 0 the same dword must read 1. This shows that the 0 read
        // before came from the ECC setting and not from a lost write.
        quorin_d_fifo::WriteEccControl(handle, 0);
        HuxDelayMicroseconds(2);
        (void)HuxReadFifo32(handle, offset, &value);
        if (value != 1) {
            HuxMaskedDebugPrint(quorin_d_fifo::kErrors,
                                " Error (ECC on): Expected 1 but read 0x%08X from DWORD offset %d in FIFO\n", value,
                                offset);
            return _BrevMakeCode(quorin_d_fifo::kFifoTestFailed);
        }
    }
    return HUX_SUCCESS;
}

// The ECC test comes last because it resets the adapter before it starts.
HUX_STATUS _BrevQuorinTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop) {
    HUX_STATUS status = _BrevGenericTestFifo(Node, Stop);
    if (status == HUX_SUCCESS)
        status = _BrevQuorinTestMemoryShorts(Node, Stop);
    if (status == HUX_SUCCESS)
        status = _BrevQuorinTestEcc(Node, Stop);
    return status;
}
