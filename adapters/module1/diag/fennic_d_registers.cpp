// The 100-megabit family's register test (the controller's own self-test,
// run through the port register on controllers that have it) and its
// software-interrupt test.
#include "fennic_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

// Tests the controller from the inside: one routine starts its built-in self-test and reads the
// verdict from a small DMA block, the other unmasks the software interrupt and polls for it. Both
// clear the statistics first and leave the adapter stopped. The self-test block goes through three
// steps on every attempt: preset by the host, overwritten by the controller, copied back for
// judging.
constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kSelectiveReset = 2, kSelfTest = 1;
constexpr UINT32 kSelfTestAttempts = 100;
// The self-test needs a controller of a PCI revision above this.
constexpr UINT8 kLastRevisionWithoutSelfTest = 7;
constexpr UINT32 kInterruptChecks = 100;
constexpr UINT8 kAcknowledgeAll = 0xFF, kSoftwareInterrupt = 0x03;

// The block the controller writes its self-test result into.
struct SelfTestBlock {
    UINT32 Signature;
    UINT32 Result;
};
static_assert(sizeof(SelfTestBlock) == 8);

} // namespace

HUX_STATUS _BrevFennicTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    (void)FailingRegister;
    (void)Stop;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)BrevClearAdapterStatistics(Node);
    (void)_HuxFennicStopAdapter(handle);
    auto* host = static_cast<SelfTestBlock*>(HUX_ALLOC(sizeof(SelfTestBlock)));
    UINT64 physical = 0;
    // The port command is ORed into the low bits of this address, so they have to be clear: a
    // block at 0x12340 is sent as 0x12341. The port register is 32 bits wide, so the block must
    // also lie below 4 GB.
    void* device = _HuxAllocateDeviceDmaMemory(handle, sizeof(SelfTestBlock), 16, &physical, __FILE__, __LINE__);
    // Either allocation can fail without the other, so whichever one succeeded is given back here.
    if (host == nullptr || device == nullptr) {
        if (host != nullptr)
            HUX_FREE(host);
        if (device != nullptr)
            _HuxFreeDeviceDmaMemory(handle, device, __FILE__, __LINE__);
        return HUX_INVALID_PARAMETER;
    }
    const bool self_test = handle->VendorInfo.Revision > kLastRevisionWithoutSelfTest;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 attempt = 0; attempt < kSelfTestAttempts; ++attempt) {
        (void)HuxWriteMacRegister32(handle, kPort, kSelectiveReset);
        HuxDelayMicroseconds(20);
        (void)_HuxFennicSetInterrupts(handle, FALSE);
        // Revisions up to 7 get the selective reset and pass on that alone; revision 8 is the
        // first to run the self-test.
        if (!self_test) {
            status = HUX_SUCCESS;
            break;
        }
        // The preset is the opposite of a pass: a zero signature and a nonzero result both count
        // as failure, so a block the controller never wrote cannot pass.
        const SelfTestBlock preset = {0, 0xFFFFFFFFu};
        (void)HuxUtoKMemcpy(device, &preset, sizeof(preset));
        (void)HuxWriteMacRegister32(handle, kPort, static_cast<UINT32>(physical) | kSelfTest);
        HuxDelayMilliseconds(20);
        (void)_HuxFennicSetInterrupts(handle, FALSE);
        (void)HuxKtoUMemcpy(host, device, sizeof(SelfTestBlock));
        HuxMaskedDebugPrint(kProgress, "_BrevFennicTestAdapterRegisters: The RomSignature is 0x%X and Result is 0x%X\n",
                            host->Signature, host->Result);
        if (host->Signature == 0 || host->Result != 0) {
            // A failure is provisional. The adapter is reset and the test repeated, so one pass
            // within the 100 attempts clears it, and the failing status survives when none of them
            // passes.
            status = _BrevMakeCode(BREV_REGISTER_TEST_FAILED);
            (void)HuxResetAdapter(handle);
            continue;
        }
        status = HUX_SUCCESS;
        break;
    }
    HUX_FREE(host);
    _HuxFreeDeviceDmaMemory(handle, device, __FILE__, __LINE__);
    (void)HuxResetAdapter(handle);
    (void)HuxStopAdapter(handle);
    return status;
}

HUX_STATUS _BrevFennicTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)BrevClearAdapterStatistics(Node);
    (void)_HuxFennicStartAdapter(handle);
    (void)HuxSetInterrupts(handle, FALSE);
    // The old mask is saved because it is written back at the end. Pending causes are acknowledged
    // before the software interrupt is unmasked, so that an earlier event is not taken for the one
    // under test.
    UINT8 mask = 0;
    (void)HuxReadMacRegister8(handle, kInterruptMask, &mask);
    (void)HuxWriteMacRegister8(handle, kInterruptStatus, kAcknowledgeAll);
    (void)HuxWriteMacRegister8(handle, kInterruptMask, static_cast<UINT8>(mask | kSoftwareInterrupt));
    bool seen = false;
    // Up to 100 checks with 20 microseconds between them give the interrupt about 2 milliseconds
    // to show.
    for (UINT32 check = 0; check < kInterruptChecks && !seen; ++check) {
        seen = _HuxFennicHasInterruptOccurred(handle) != FALSE;
        if (!seen)
            HuxDelayMicroseconds(20);
    }
    if (seen)
        HuxMaskedDebugPrint(kProgress, "Interrupt has been registered by the adapter\n");
    else
        HuxMaskedDebugPrint(kProgress, "Interrupt has not been registered by the adapter\n");
    (void)HuxWriteMacRegister8(handle, kInterruptMask, mask);
    (void)HuxSetInterrupts(handle, FALSE);
    (void)HuxStopAdapter(handle);
    return seen ? HUX_SUCCESS : _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED);
}
