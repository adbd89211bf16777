// Bypass adapters of the 10-gigabit family: at opening, where the board's
// bypass microcontroller has its in-circuit programming lines.
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr UINT32 kPinControlRegister = 0x20;

bool IsBypassDevice(UINT16 Device) { return Device == 0x155C || Device == 0x155D; }

UINT32 FunctionOf(const HUX_DEVICE_LOCATION& Location) { return (Location.Bytes[1] >> 5) & 0x7; }

} // namespace

// The lines are recorded for function 1 of a bypass board only; the pin
// masks depend on the generation.
void _HuxQuorinIcspDetectRegister(HUX_ADAPTER_HANDLE Handle) {
    if (!IsBypassDevice(Handle->VendorInfo.Device) || FunctionOf(Handle->DeviceLocation) != 1)
        return;
    HUX_ICSP_INFORMATION& icsp = Handle->IcspInformation;
    icsp.IcspCapable = TRUE;
    struct Lines {
        UINT32 Mclr, MclrDir, Dat, DatDir, Clk, ClkDir;
    };
    Lines lines{};
    if (Handle->HuxMacType == kMacHalbrine)
        lines = {0x1, 0x100, 0x80, 0x8000, 0x40, 0x4000};
    else if (Handle->HuxMacType == kMacPendrow)
        lines = {0x8, 0x800, 0x2, 0x200, 0x1, 0x100};
    else
        return;
    icsp.IcspOffsets.MclrRegister = {kPinControlRegister, lines.Mclr, lines.MclrDir};
    icsp.IcspOffsets.DatRegister = {kPinControlRegister, lines.Dat, lines.DatDir};
    icsp.IcspOffsets.ClkRegister = {kPinControlRegister, lines.Clk, lines.ClkDir};
}
