// The first 10-gigabit family's own tests: the register pattern test over
// its matrix of rows, the interrupt-cause test and the MAC loopback with its
// engine.
#include "sorvel_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfamily.h"
#include "diag/engines/brevfeatures.h"

#include "sorvel_i.h"

using namespace hux_sorvel;

namespace {

constexpr UINT32 kProgress = 0x100000u;
constexpr UINT32 kErrors = 0x900000u;
constexpr HUX_REGISTER kCauseSet = 0x88, kMaskClear = 0x98;
constexpr HUX_MAC_TYPE kFamilyMacType = 0x20001;
constexpr HUX_STATUS kNoPacketsTransferred = 0xC86B701Cu;

} // namespace

// clang-format off
const BREV_SORVEL_REGISTER_ROW Global_sorvelRegTestMatrix[BREV_SORVEL_REGISTER_ROWS] = {
    {0x138, 0xFFFF,     0xFFFFFFFF, 1},
    {0x118, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x11C, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x120, 0xFFF80,    0xFFFFF,    1},
    {0x128, 0xFFFF,     0xFFFF,     1},
    {0x130, 0xFFFF,     0xFFFF,     1},
    {0x200, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x400, 0xFFFFFFFF, 0xFFFFFFFF, 128},
    {0x110, 0xFFF8,     0xFFF8,     1},
    {0x108, 0x8000FFF8, 0x8000FFF8, 1},
    {0x608, 0xFFFFFFF0, 0xFFFFFFFF, 1},
    {0x60C, 0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x610, 0xFFF80,    0xFFFFF,    1},
    {0x618, 0xFFFF,     0xFFFF,     1},
    {0x620, 0xFFFF,     0xFFFF,     1},
    {0x628, 0xFFFF,     0xFFFF,     1},
    {0x640, 0xFFFF,     0xFFFF,     1},
};
// clang-format on

HUX_STATUS _BrevSorvelTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop) {
    // The patterns overwrite working registers, among them the multicast and VLAN tables at 0x200
    // and 0x400, so the adapter is stopped first. Both exits reset it, so that it doesn't go on
    // running with test patterns in place.
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    (void)HuxStopAdapter(handle);
    for (UINT32 row = 0; row < BREV_SORVEL_REGISTER_ROWS; ++row) {
        const BREV_SORVEL_REGISTER_ROW& r = Global_sorvelRegTestMatrix[row];
        // Zero means the row passed. The first failing row ends the test, and later rows are not
        // tried.
        if (_BrevPatternTest(Node, r.Register, r.PatternMask, r.WriteMask, r.Dwords, Stop) == 0)
            continue;
        // Reports the row's base offset, not the exact dword: a fault anywhere in the 128 dwords
        // from 0x200 to 0x3FC is reported as 0x200.
        if (FailingRegister != nullptr)
            *FailingRegister = r.Register;
        HuxMaskedDebugPrint(kErrors, "Register Test Failing, Loop index: %d, Register: %08X\n", row, r.Register);
        (void)HuxResetAdapter(handle);
        return _BrevMakeCode(BREV_REGISTER_TEST_FAILED);
    }
    // All ones matches no row of the matrix, so it tells the caller that no register failed.
    if (FailingRegister != nullptr)
        *FailingRegister = 0xFFFFFFFFu;
    (void)HuxResetAdapter(handle);
    return HUX_SUCCESS;
}

// Masks every cause, waits for that to settle, then reads the cause register and drops the value.
// The read acknowledges causes already pending, so they aren't mistaken for ones the test raises;
// doing it before the mask write would let new ones slip in.
void _BrevSorvelClearInterruptMask(HUX_ADAPTER_HANDLE Adapter) {
    (void)HuxWriteMacRegister32(Adapter, kMaskClear, 0xFFFFFFFFu);
    HuxDelayMilliseconds(10);
    UINT32 causes = 0;
    (void)HuxReadMacRegister32(Adapter, kIcr, &causes);
}

UINT32 _BrevSorvelDetermineInterruptBits(HUX_MAC_TYPE MacType) {
    // Gives 0xDF, which leaves out bit 5; the family's own MAC type adds bit 9, for 0x2DF.
    UINT32 bits = 0x1Fu | 0x40u | 0x80u;
    if (MacType == kFamilyMacType)
        bits |= 0x200u;
    return bits;
}

BOOLEAN _BrevSorvelTestInterruptOnAdapter(BREV_ADAPTER_NODE* Node) {
    // Supplies what is specific to this family, namely the register offsets, the mask routine and
    // the messages; the walk over the cause bits is shared code. The formats take a pass number
    // and a hexadecimal value, in that order.
    static constexpr brev::family::CauseHooks kHooks = {
        .CauseSet = kCauseSet,
        .CauseRead = kIcr,
        .ClearMask = _BrevSorvelClearInterruptMask,
        .ProgressMask = kProgress,
        .Setting = "Pass %d, Setting ICS for bit %x\n",
        .Read = "Pass %d, Read ICR: %x\n",
    };
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    return brev::family::CauseWalk(handle, kHooks, _BrevSorvelDetermineInterruptBits(HuxGetMacType(handle))) ? TRUE
                                                                                                             : FALSE;
}

HUX_STATUS _BrevSorvelTestAdapterInterrupt(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Interrupts are masked before the reset and the walk. The adapter is left stopped whether the
    // test passes or fails, so the caller has to start it again before using it.
    _BrevSorvelClearInterruptMask(handle);
    HuxMaskedDebugPrint(kProgress, "Resetting Adapter\n");
    (void)HuxResetAdapter(handle);
    const BOOLEAN seen = _BrevSorvelTestInterruptOnAdapter(Node);
    (void)HuxStopAdapter(handle);
    return seen ? HUX_SUCCESS : _BrevMakeCode(BREV_INTERRUPT_TEST_FAILED);
}

HUX_STATUS _BrevSorvelLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // Receives the link state actually reached, which is compared below with the mode asked for.
    // Statistics are cleared before any traffic, so a later PacketsSent of zero refers to this run
    // alone.
    HUX_LINK_STATE state{};
    (void)HuxResetLink(handle, LinkSettings, &state);
    (void)BrevClearAdapterStatistics(Node);
    // Leaves before the transmit and receive units are enabled, so there is nothing to switch off
    // on this path. Null settings skip the comparison.
    if (LinkSettings != nullptr && state.LoopbackMode != LinkSettings->LoopbackMode)
        return _BrevMakeCode(BREV_LOOPBACK_FAILED);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    // Frames are addressed to the adapter's own permanent address, since in loopback it is also
    // the receiver.
    HUX_STATUS status =
        _BrevGenericTestTransmitAndReceiveLockStep(Node, Parameters, Node->PermanentNetAddress, DataLength, Data, Stop);
    // Gives the last frames time to finish before both units are switched off.
    HuxDelayMilliseconds(5);
    (void)HuxSetTransmitUnit(handle, FALSE);
    (void)HuxSetReceiveUnit(handle, FALSE);
    // An exchange that reports success without sending anything has proved nothing, so it is
    // turned into a failure. An earlier error status is kept as it is.
    if (status == HUX_SUCCESS && Node->DiagsStats.PacketsSent == 0) {
        HuxMaskedDebugPrint(kErrors, "_BrevSorvelLoopback: Zero packets sent\n");
        status = _BrevMakeCode(kNoPacketsTransferred);
    }
    return status;
}

HUX_STATUS _BrevSorvelTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    // The shared runner is given the MAC mode and this family's engine as a callback; the same
    // engine also fills the BrevFuncLoopback slot.
    return _BrevRunLoopbackTest(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC,
                                _BrevSorvelLoopback);
}
