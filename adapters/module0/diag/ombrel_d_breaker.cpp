// The gigabit family's circuit-breaker tests: the filter test programs two
// address filters, sends crafted UDP frames in PHY loopback and judges from
// the statistics and the receive head which frames the breaker let through;
// the register test writes and compares the breaker's registers.
#include <cstring>

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "ombrel_d_features.h"
#include "ombrel_i.h"
#include "os/os_i.h"

namespace {

// Checks that the breaker can stop, hold and pass traffic and that its registers keep what is
// written. Both chip families share one filter sequence: a 20-entry register map and a stride tell
// it where each register lies, and this marker stands for an entry a family lacks. The filter test
// probes for the breaker, clears its registers, puts the link in PHY loopback, arms two filters
// and sends three differing rounds, then restores the link and disarms. The register test stands
// apart, going straight through the MAC registers with its own table.
constexpr UINT32 kAbsent = 0xFFFFF;
constexpr UINT32 kCapability = 0x5B84;
constexpr UINT32 kCapabilityBreaker = 1u << 3;
// For this device the capability bit is not needed, the filter test adds one-second waits, and the
// register test switches the control bits on and off by itself.
constexpr UINT16 kAlwaysUsableDevice = 0xF0E0;
constexpr HUX_STATUS kBreakerFailed = 0xC86B701Du;
constexpr HUX_STATUS kRegisterTestFailed = 0xC86B8001u;

// The breaker's registers by entry: the chipset generations' (through the
// window, 8 bytes between a filter's registers) and the controller's.
const UINT32 Global_DORNELxCBRegisterMap[20] = {0x1000, 0x1100, 0x1200, 0x1300, 0x2000,  0x2100, 0x2200,
                                                0x2300, 0x2400, 0x2500, 0x2600, kAbsent, 0x3000, 0x3100,
                                                0x3200, 0x3300, 0x3400, 0x3500, 0x3600,  kAbsent};
// Both maps use the same entry numbers, so code can index either. Entries 4 to 11 and 12 to 19 are
// two parallel banks, eight entries apart: entry 6 at 0xA8C0 pairs with entry 14 at 0xACC0.
const UINT32 Global_QuennetCBRegisterMap[20] = {0xA000, 0xA010, 0xA040, 0xA0C0, 0xA800, 0xA880, 0xA8C0,
                                                0xA940, 0xA9C0, 0xAA40, 0xAAC0, 0xAB40, 0xAC00, 0xAC80,
                                                0xACC0, 0xAD40, 0xADC0, 0xAE40, 0xAEC0, 0xAF40};
// Distance between the same register of neighbouring filters. Filter 1 of entry 3 is at 0x1300 + 8
// = 0x1308 on the chipsets and at 0xA0C0 + 4 = 0xA0C4 on the controller.
constexpr UINT32 kChipsetStride = 8, kControllerStride = 4;
[[maybe_unused]] constexpr UINT32 kChipsetExtra[2] = {0x20F8, 0x30F8};
// Each lies directly after the 31 registers of entry 4 or 12: 0xA800 + 31 * 4 = 0xA87C. The
// clearing loop stops one short of them, so they are cleared separately.
constexpr UINT32 kControllerExtra[2] = {0xA87C, 0xAC7C};

// {register, value written, value expected back, consecutive dwords}.
struct RegisterTestRow {
    UINT32 Register;
    UINT32 Write;
    UINT32 Expected;
    UINT32 Count;
};

// The 18 ranges, each written with 0x55555555 and then 0xAAAAAAAA; the
// expected values give each register's implemented bits.
#define CB_ROWS(w, a87c, a800)                                                                                         \
    {0xA87C, w, a87c, 1}, {0xAC7C, w, a87c, 1}, {0xA040, w, w, 32}, {0xA0C0, w, w, 31}, {0xA800, w, a800, 31},         \
        {0xA8C0, w, w, 31}, {0xA940, w, w, 31}, {0xA9C0, w, w, 31}, {0xAA40, w, w, 31}, {0xAAC0, w, w, 31},            \
        {0xAB40, w, w, 31}, {0xAC00, w, a800, 31}, {0xACC0, w, w, 31}, {0xAD40, w, w, 31}, {0xADC0, w, w, 31},         \
        {0xAE40, w, w, 31}, {0xAEC0, w, w, 31}, {                                                                      \
        0xAF40, w, w, 31                                                                                               \
    }
// The first 18 rows use one pattern and the last 18 its complement, so each bit is written as 0
// and as 1. For 0xA800 the two expected values together cover 0x0303037F; bits outside that are
// expected to read 0 both times.
const RegisterTestRow Global_QuennetCBRegTestMatrix[36] = {CB_ROWS(0x55555555u, 0x5u, 0x01010155u),
                                                           CB_ROWS(0xAAAAAAAAu, 0xBu, 0x0202022Au)};
#undef CB_ROWS

UINT32 MacType(HUX_ADAPTER_HANDLE Handle) { return static_cast<UINT32>(HuxGetMacType(Handle) & 0xFFFFu); }

// The status is dropped; value starts at 0 so the result is defined even if the read stores
// nothing.
UINT32 ReadMac(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// Skips an entry the family lacks, but only on an exact match. Once a stride has been added to
// kAbsent it no longer matches, so callers must not step through absent entries.
void Put(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    if (Register != kAbsent)
        (void)_HuxWriteCircuitBreakerReg32(Handle, Register, Value);
}

UINT32 Get(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    UINT32 value = 0;
    (void)_HuxReadCircuitBreakerReg32(Handle, Register, &value);
    return value;
}

// The 100-byte UDP frame from 192.168.0.127 to 192.168.0.101.
void BuildFrame(UINT8* Frame) {
    static const UINT8 kHeader[] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xAA, 0x00, 0x02, 0x34, 0x12, 0x08, 0x00, // Ethernet II
        0x45, 0x00, 0x00, 98,   0x00, 0x01, 0x00, 0x00, 0xFF, 17,   0x00, 0x00,             // IPv4
        192,  168,  0,    127,  192,  168,  0,    101,                                      // addresses
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66,                                                 // UDP ports, length
        0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xEE, 0xFF, 0x00, 0x11, 0x22, 0x33,
    };
    std::memset(Frame, 0, 100);
    std::memcpy(Frame, kHeader, sizeof(kHeader));
}

constexpr UINT32 kSourceLast = 29, kDestinationLast = 33;

} // namespace

// On types 50 to 57 this is an active probe: it writes 3 to the control register, reads it back
// and leaves it at 0. It must therefore run before the filters are armed, or it would clear the
// control bits. Type 60 is judged by device or capability bit without a write, and other types
// have no breaker.
BOOLEAN _BrevIsCBDiagnosticEnabled(HUX_ADAPTER_HANDLE Adapter) {
    const UINT32 mac_type = MacType(Adapter);
    if (mac_type >= 50 && mac_type <= 57) {
        const UINT32 control = Global_DORNELxCBRegisterMap[0];
        (void)_HuxWriteCircuitBreakerReg32(Adapter, control, 3);
        const UINT32 value = Get(Adapter, control);
        (void)_HuxWriteCircuitBreakerReg32(Adapter, control, 0);
        return (value & 3u) == 3u ? TRUE : FALSE;
    }
    if (mac_type == 60) {
        if (Adapter->VendorInfo.Device == kAlwaysUsableDevice)
            return TRUE;
        return (ReadMac(Adapter, kCapability) & kCapabilityBreaker) != 0 ? TRUE : FALSE;
    }
    return FALSE;
}

// Arms one filter in each bank. Mode changes only bit 2 of the two entry 4 and 12 values, 0x20205
// against 0x20201, so a second call with the other mode changes the action and keeps the
// addresses.
void _EnableCBFilter(HUX_ADAPTER_HANDLE Adapter, const UINT32* Map, UINT32 Stride, BOOLEAN Mode) {
    Put(Adapter, Map[0], 3);
    Put(Adapter, Map[2], 1);
    Put(Adapter, Map[2] + Stride, 3);
    Put(Adapter, Map[3], 0x80000000u);
    Put(Adapter, Map[3] + Stride, 0x80000000u);
    Put(Adapter, Map[4], Mode ? 0x20205u : 0x20201u);
    Put(Adapter, Map[12], Mode ? 0x10205u : 0x10201u);
    Put(Adapter, Map[7], 32);
    Put(Adapter, Map[6], 0xC0A80065u); // 192.168.0.101
    Put(Adapter, Map[15], 32);
    Put(Adapter, Map[14], 0xC0A80064u); // 192.168.0.100
}

// Clears exactly the registers that _EnableCBFilter writes, starting with the control register. A
// register added there has to be added here too.
void _DisableCBFilter(HUX_ADAPTER_HANDLE Adapter, const UINT32* Map, UINT32 Stride) {
    for (UINT32 entry : {0u, 2u})
        Put(Adapter, Map[entry], 0);
    Put(Adapter, Map[2] + Stride, 0);
    Put(Adapter, Map[3], 0);
    Put(Adapter, Map[3] + Stride, 0);
    for (UINT32 entry : {4u, 7u, 6u, 12u, 15u, 14u})
        Put(Adapter, Map[entry], 0);
}

HUX_STATUS _BrevIYeskarnTestCircuitBreakerFilter(BREV_ADAPTER_NODE* Node) {
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    // This answer holds for each early exit below; it is replaced by 0 only once the rounds are
    // about to start.
    HUX_STATUS status = _BrevMakeCode(BREV_TEST_NOT_SUPPORTED);
    const UINT32 mac_type = MacType(handle);
    const bool chipset = mac_type >= 50 && mac_type <= 57;
    if (!chipset && mac_type != 60)
        return status;
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(100));
    if (frame == nullptr)
        return status;
    if (!_BrevIsCBDiagnosticEnabled(handle)) {
        HUX_FREE(frame);
        return status;
    }
    const UINT32* map = chipset ? Global_DORNELxCBRegisterMap : Global_QuennetCBRegisterMap;
    const UINT32 stride = chipset ? kChipsetStride : kControllerStride;
    const bool waits = handle->VendorInfo.Device == kAlwaysUsableDevice;

    BuildFrame(frame);
    (void)HuxResetAdapter(handle);
    // Starts from a known state: every filter register is cleared after the reset, so that only
    // the two filters armed later can affect the frames.
    for (UINT32 entry : {0u, 1u, 5u, 13u})
        Put(handle, map[entry], 0);
    if (!chipset) {
        for (UINT32 extra : kControllerExtra)
            Put(handle, extra, 0);
        Put(handle, map[5] + 4, 0);
        Put(handle, map[13] + 4, 0);
    }
    // Entry 2 has 32 registers while the entries in the next loop have 31, the same counts as in
    // the register test's table.
    for (UINT32 k = 0; k < 32; ++k)
        Put(handle, map[2] + k * stride, 0);
    for (UINT32 k = 0; k < 31; ++k) {
        for (UINT32 entry : {3u, 4u, 6u, 7u, 8u, 9u, 10u, 12u, 14u, 15u, 16u, 17u, 18u})
            Put(handle, map[entry] + k * stride, 0);
        // Entries 11 and 19 are kAbsent in the chipset map. With k * stride added, Put would no
        // longer recognise them and would write to a wrong offset, hence the check here.
        if (!chipset) {
            Put(handle, map[11] + k * stride, 0);
            Put(handle, map[19] + k * stride, 0);
        }
    }

    BREV_TXRX_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.PacketCountLimit = 100;
    parameters.PacketsToSend = 100;
    parameters.PacketsToReceive = 100;
    parameters.PacketSize = 100;
    parameters.PacketPacingMicrosecondValue = 1000;
    parameters.PacketFormat = 0xFF000003u;
    parameters.ConfirmEveryTransmit = TRUE;
    // Asks the engine to leave the adapter unreset, because link, units and filters are set up
    // once and have to last through all three rounds.
    parameters.DontResetAdapter = TRUE;
    parameters.AcceptBroadcastPackets = TRUE;
    parameters.CalculatePacketDataCrc = TRUE;

    HUX_LINK_SETTINGS saved;
    std::memset(&saved, 0, sizeof(saved));
    // Set after the memset, which would otherwise wipe it, and before the structure is handed to
    // the library.
    saved.Size = sizeof(saved);
    (void)HuxGetLinkSettings(handle, &saved);
    // Works on a copy so that saved stays untouched for the restore at the end; only negotiation,
    // advertised speeds and loopback mode differ.
    HUX_LINK_SETTINGS loop = saved;
    loop.AutoNegEnabled = TRUE;
    HUX_SPEED_DUPLEX capabilities = 0;
    (void)_HuxOmbrelGetLinkCapabilities(handle, &capabilities);
    loop.AutoNegAdvertisedSpeedDuplex = capabilities;
    loop.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
    HUX_LINK_STATE state;
    std::memset(&state, 0, sizeof(state));
    (void)HuxResetLink(handle, &loop, &state);
    (void)HuxSetTransmitUnit(handle, TRUE);
    (void)HuxSetReceiveUnit(handle, TRUE);
    _EnableCBFilter(handle, map, stride, TRUE);
    if (waits)
        HuxDelayMilliseconds(1000);

    status = 0;
    // Each round sends, judges the counters and then prepares the frame for the next one, so an
    // edit to the frame takes effect one round later. Statistics are cleared first so the counts
    // belong to this round alone.
    for (UINT32 pass = 0; pass < 3; ++pass) {
        (void)BrevClearAdapterStatistics(Node);
        UINT32 count = 0;
        (void)_BrevTransmitAndReceive(Node, &parameters, frame, 100, frame, &count);
        if (waits)
            HuxDelayMilliseconds(1000);
        const UINT32 received_head = ReadMac(handle, 0x2810);
        const UINT32 transmitted = ReadMac(handle, 0x4080);
        const UINT32 received = ReadMac(handle, 0x4074);
        if (pass == 0) {
            // Blocked on the way out: nothing sent, nothing received.
            if (transmitted != 0 || received != 0)
                status = _BrevMakeCode(kBreakerFailed);
            frame[kSourceLast] = 100;
            frame[kDestinationLast] = 127;
        } else if (pass == 1) {
            // Sent and received, but held from the host.
            _EnableCBFilter(handle, map, stride, FALSE);
            // The last frame, from .100 to .101, carries both filter addresses. It is expected to
            // pass because the mode was just changed, which shows that the mode and not the
            // address lets it through.
            frame[kDestinationLast] = 101;
            parameters.PacketsToSend = 400;
            parameters.PacketsToReceive = 400;
            if (transmitted == 0 || received == 0 || received_head != 0)
                status = _BrevMakeCode(kBreakerFailed);
        } else {
            // Passed all the way to the host's ring.
            if (transmitted < 400 || received < 400 || received_head == 0)
                status = _BrevMakeCode(kBreakerFailed);
        }
        // A failure in the first round does not stop the second, but status is never cleared
        // inside the loop, so it is still reported and the third round is skipped.
        if (pass >= 1 && status != 0)
            break;
    }

    (void)HuxResetLink(handle, &saved, &state);
    (void)HuxStopAdapter(handle);
    // Reached by every path that armed the filters, since the early exits all come before that.
    // The results of the clean-up calls are ignored so the verdict is kept.
    _DisableCBFilter(handle, map, stride);
    HUX_FREE(frame);
    return status;
}

// Returns the failure code both for a mismatch and when the breaker is not enabled or not
// reported; unlike the filter test it has no separate answer for missing support.
HUX_STATUS _BrevIYeskarnTestCircuitBreakerRegisters(BREV_ADAPTER_NODE* Node) {
    HuxMaskedDebugPrint(0x100000, "Entering Gigabit yeskarn Circuit Breaker Register Test\n");
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    UINT32 capability = ReadMac(handle, kCapability);
    const bool always = handle->VendorInfo.Device == kAlwaysUsableDevice;
    // This device gets its control bits and capability bit set here, so it meets the condition
    // below if the control bits read back; other devices must already have both.
    if (always) {
        (void)HuxWriteMacRegister32(handle, 0xA000, ReadMac(handle, 0xA000) | 3u);
        capability |= kCapabilityBreaker;
    }
    HUX_STATUS status = _BrevMakeCode(kRegisterTestFailed);
    if ((ReadMac(handle, 0xA000) & 3u) == 3u && (capability & kCapabilityBreaker)) {
        status = 0;
        for (const RegisterTestRow& row : Global_QuennetCBRegTestMatrix) {
            // Consecutive registers are 4 bytes apart, so row 0xA040 with 32 registers ends at
            // 0xA0BC. The first mismatch ends this loop and then the outer one.
            for (UINT32 k = 0; k < row.Count && status == 0; ++k) {
                const UINT32 offset = row.Register + 4 * k;
                (void)HuxWriteMacRegister32(handle, offset, row.Write);
                const UINT32 value = ReadMac(handle, offset);
                if (value != row.Expected) {
                    HuxMaskedDebugPrint(0x900000,
                                        "Offset 0x%08x not expected value. Expected = 0x%08x, Register = 0x%08x\n",
                                        offset, row.Expected, value);
                    status = _BrevMakeCode(kRegisterTestFailed);
                }
            }
            if (status != 0)
                break;
        }
    }
    // Undoes the enabling above after success and failure alike, touching only the two control
    // bits.
    if (always)
        (void)HuxWriteMacRegister32(handle, 0xA000, ReadMac(handle, 0xA000) & ~3u);
    return status;
}
