// Adapter information of a 10-gigabit adapter: the hardware statistics
// (the chip's clear-on-read counters added up into 64-bit counters), the
// part number, the receive-address entries and the identification LED.
#include <cstring>

#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_stats {

// Size of the whole totals structure. It is the least buffer a statistics call accepts, the amount
// it copies out and the amount a clear zeroes, so a field added to quorin_hw_stats changes all
// three.
constexpr UINT32 kStatisticsBytes = sizeof(quorin_hw_stats);
constexpr UINT32 kLedControl = 0x00200;
// Mode value for one LED, one byte wide. The blink routine puts it in bits 0-7 or shifts it to
// bits 8-15, depending on the MAC type.
constexpr UINT32 kBlinkLedMode = 0x4E;
constexpr UINT32 kPartNumberTextSize = 11;

// The handle is tested first, so AdapterInterface is read only through a handle that passed. The
// totals live behind that interface, which is why the statistics calls need both.
bool Valid(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && Handle->AdapterInterface != nullptr; }

// Reading a counter clears it; each value read is added to its total.
UINT32 Add(HUX_ADAPTER_HANDLE Handle, UINT64& Total, UINT32 Offset) {
    // The caller also gets the fresh count by itself, because the register no longer holds it
    // after this read; the missed-packet and broadcast corrections depend on it.
    const UINT32 value = _HuxReadMacReg(Handle, Offset);
    Total += value;
    return value;
}

// A 64-bit counter in a low/high register pair.
void AddPair(HUX_ADAPTER_HANDLE Handle, UINT64& Total, UINT32 Low) {
    // The low register is read first, then the high one 4 bytes above it. The shift binds tighter
    // than the OR, so low 0x10 with high 0x1 adds 0x100000010 to the total.
    const UINT64 low = _HuxReadMacReg(Handle, Low);
    const UINT64 high = _HuxReadMacReg(Handle, Low + 4);
    Total += high << 32 | low;
}

// Takes the device before the register, while quorin_read_phy_reg wants the register first. The
// status is dropped; value starts at 0, so a failed read that stores nothing adds nothing to a
// total.
UINT16 ReadPhy(quorin_hw* Hw, UINT32 Device, UINT32 Register) {
    UINT16 value = 0;
    (void)quorin_read_phy_reg(Hw, Register, Device, &value);
    return value;
}

// The counters of one call, in the order of the counter table; the first
// generation keeps some of them elsewhere or only as high words, and
// corrects two totals afterwards.
HUX_STATUS ReadStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize, bool FirstGeneration) {
    // The size is tested before the handle, so a short buffer answers kNotEnoughSpace even with a
    // bad handle. Both tests come before the first register read, so a refused call clears no
    // counter. The two update calls that follow collect the total-packet and CRC error counters,
    // which the list below leaves out.
    if (BufferSize < kStatisticsBytes)
        return kNotEnoughSpace;
    if (!Valid(Handle))
        return kHandleInvalid;
    (void)_HuxQuorinUpdateTxRxStatistics(Handle, TRUE, TRUE);
    (void)_HuxQuorinGetHwStatFailures(Handle);
    quorin_hw_stats& s = _HuxQuorinInterface(Handle)->HwStats;
    const bool g1 = FirstGeneration;

    Add(Handle, s.illerrc, 0x04004);
    Add(Handle, s.errbc, 0x04008);
    Add(Handle, s.mspdc, 0x04010);
    Add(Handle, s.mlfc, 0x04034);
    Add(Handle, s.mrfc, 0x04038);
    Add(Handle, s.rlec, 0x04040);
    Add(Handle, s.lxontxc, 0x03F60);
    // The first generation has its received flow-control counters at other addresses. Reading the
    // wrong set would leave these totals without their counts, so each such line chooses by g1.
    Add(Handle, s.lxonrxc, g1 ? 0x0CF60 : 0x041A4);
    Add(Handle, s.lxofftxc, 0x03F68);
    Add(Handle, s.lxoffrxc, g1 ? 0x0CF68 : 0x041A8);
    // The array order is the register order: entry k belongs to 0x0405C + 4 * k, so prc64 is at
    // 0x0405C and prc1522 at 0x04070. Reordering the entries would credit counts to the wrong
    // packet size. The errors_rx and sizes_tx arrays work the same way.
    UINT64* sizes_rx[] = {&s.prc64, &s.prc127, &s.prc255, &s.prc511, &s.prc1023, &s.prc1522};
    for (UINT32 k = 0; k < 6; ++k)
        Add(Handle, *sizes_rx[k], 0x0405C + 4 * k);
    Add(Handle, s.gprc, 0x04074);
    const UINT32 broadcast = Add(Handle, s.bprc, 0x04078);
    Add(Handle, s.mprc, 0x0407C);
    Add(Handle, s.gptc, 0x04080);
    // The first generation reads just the upper register of each pair (0x0408C is 0x04088 + 4) and
    // adds it as a plain 32-bit count, without the shift by 32 that AddPair applies. The tor
    // counter below follows the same split.
    if (g1) {
        Add(Handle, s.gorc, 0x0408C);
        Add(Handle, s.gotc, 0x04094);
    } else {
        AddPair(Handle, s.gorc, 0x04088);
        AddPair(Handle, s.gotc, 0x04090);
    }
    UINT64* errors_rx[] = {&s.ruc, &s.rfc, &s.roc, &s.rjc, &s.mngprc, &s.mngpdc};
    for (UINT32 k = 0; k < 6; ++k)
        Add(Handle, *errors_rx[k], 0x040A4 + 4 * k);
    Add(Handle, s.mngptc, 0x0CF90);
    if (g1)
        Add(Handle, s.tor, 0x040C4);
    else
        AddPair(Handle, s.tor, 0x040C0);
    UINT64* sizes_tx[] = {&s.ptc64, &s.ptc127, &s.ptc255, &s.ptc511, &s.ptc1023, &s.ptc1522, &s.mptc, &s.bptc};
    for (UINT32 k = 0; k < 8; ++k)
        Add(Handle, *sizes_tx[k], 0x040D8 + 4 * k);
    Add(Handle, s.xec, 0x04120);
    // Sums what the eight missed-packet counters gave in this call alone, not their running
    // totals. The first-generation correction at the end needs exactly this amount, since earlier
    // calls have already taken out theirs.
    UINT64 missed = 0;
    for (UINT32 k = 0; k < 8; ++k)
        missed += Add(Handle, s.mpc[k], 0x03FA0 + 4 * k);
    if (g1)
        s.mpctotal += missed;
    for (UINT32 k = 0; k < 8; ++k)
        Add(Handle, s.rnbc[k], 0x03FC0 + 4 * k);
    for (UINT32 k = 0; k < 8; ++k) {
        Add(Handle, s.pxontxc[k], 0x03F00 + 4 * k);
        Add(Handle, s.pxofftxc[k], 0x03F20 + 4 * k);
    }
    for (UINT32 k = 0; k < 8; ++k) {
        Add(Handle, s.pxonrxc[k], (g1 ? 0x0CF00 : 0x04140) + 4 * k);
        Add(Handle, s.pxoffrxc[k], (g1 ? 0x0CF20 : 0x04160) + 4 * k);
    }
    // Each of the 16 queues has its own register block, 0x40 bytes apart: queue 2 has its packet
    // count at 0x010B0 and its byte count at 0x010B4.
    for (UINT32 k = 0; k < 16; ++k) {
        Add(Handle, s.qprc[k], 0x01030 + 0x40 * k);
        Add(Handle, s.qbrc[k], 0x01034 + 0x40 * k);
    }
    for (UINT32 k = 0; k < 16; ++k)
        Add(Handle, s.qptc[k], 0x06030 + 0x40 * k);
    // Transmitted bytes sit beside the packet count in the 0x40-byte queue blocks on the first
    // generation. The others keep them in a separate array with 8 bytes per queue, so queue 3 is
    // at 0x08718.
    for (UINT32 k = 0; k < 16; ++k)
        Add(Handle, s.qbtc[k], g1 ? 0x06034 + 0x40 * k : 0x08700 + 8 * k);
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (!g1 && Handle->HuxMacType == kMacPendrow && !hw->mac.is_fpga) {
        // Joins two 16-bit PHY registers into one count, taking five bits from the upper one:
        // 0x1234 and 0x0002 give 0x21234. The next counter uses all 16 upper bits. The casts to
        // UINT32 keep the shift by 16 in unsigned arithmetic.
        s.pcrc8ec += ReadPhy(hw, 3, 0xE810) | static_cast<UINT32>(ReadPhy(hw, 3, 0xE811) & 0x1F) << 16;
        s.ldpcec += ReadPhy(hw, 3, 0xE820) | static_cast<UINT32>(ReadPhy(hw, 3, 0xE821)) << 16;
    }
    if (g1) {
        // Good packets count the missed ones and multicast counts the
        // broadcasts: both are taken out again.
        if (s.gprc >= missed)
            s.gprc -= missed;
        if (s.mprc >= broadcast)
            s.mprc -= broadcast;
    }
    // The caller receives the running totals since the last clear, not the counts of this call. A
    // larger buffer is left untouched past kStatisticsBytes.
    std::memcpy(Buffer, &s, kStatisticsBytes);
    return HUX_SUCCESS;
}

} // namespace quorin_i_stats

// ---- statistics ----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes) {
    return quorin_i_stats::ReadStatistics(Handle, StatisticsBuffer, BufferSizeInBytes, false);
}

HUX_STATUS _HuxQuorinGesmaroGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                                 UINT32 BufferSizeInBytes) {
    return quorin_i_stats::ReadStatistics(Handle, StatisticsBuffer, BufferSizeInBytes, true);
}

// Both halves are needed: the totals in memory are zeroed, and the chip's counters are cleared so
// that events from before this call do not enter the new totals at the next read.
HUX_STATUS _HuxQuorinClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    if (!quorin_i_stats::Valid(Handle))
        return kHandleInvalid;
    (void)quorin_clear_hw_cntrs(_HuxQuorinHw(Handle));
    std::memset(&_HuxQuorinInterface(Handle)->HwStats, 0, quorin_i_stats::kStatisticsBytes);
    return HUX_SUCCESS;
}

// Reading these registers clears them, so the counts go into the shared totals and a later
// statistics call still reports them. The handle is not checked here; ReadStatistics does that
// before it calls.
HUX_STATUS _HuxQuorinUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    quorin_hw_stats& s = _HuxQuorinInterface(Handle)->HwStats;
    if (TxStats)
        s.tpt += _HuxReadMacReg(Handle, 0x040D4);
    if (RxStats)
        s.tpr += _HuxReadMacReg(Handle, 0x040D0);
    return HUX_SUCCESS;
}

UINT32 _HuxQuorinGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw_stats& s = _HuxQuorinInterface(Handle)->HwStats;
    s.crcerrs += _HuxReadMacReg(Handle, 0x04000);
    // Returns the running CRC error total, not the newly read count, and cuts it to 32 bits: a
    // total of 0x100000005 comes back as 5. HwStats keeps the full value.
    return static_cast<UINT32>(s.crcerrs);
}

// ---- part number ----------------------------------------------------------------------------

HUX_STATUS _HuxQuorinReadPartNumber(HUX_ADAPTER_HANDLE Handle, UINT32* PartNumber) {
    if (!quorin_i_stats::Valid(Handle))
        return kHandleInvalid;
    if (PartNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    return quorin_read_pba_num(_HuxQuorinHw(Handle), PartNumber) == QUORIN_SUCCESS ? HUX_SUCCESS : kEepromReadFailed;
}

HUX_STATUS _HuxQuorinReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize) {
    if (!quorin_i_stats::Valid(Handle))
        return kHandleInvalid;
    if (PartNumber == nullptr || PartNumberSize == nullptr)
        return HUX_INVALID_PARAMETER;
    // PartNumberSize is both input and output. It passes the buffer size in, and when that is too
    // small it is set to 11, so the caller can allocate that much and call again. Other outcomes
    // leave it as it was.
    const INT32 status =
        quorin_read_pba_string(_HuxQuorinHw(Handle), reinterpret_cast<UINT8*>(PartNumber), *PartNumberSize);
    switch (status) {
    case QUORIN_SUCCESS:
        return HUX_SUCCESS;
    case QUORIN_NOT_IMPLEMENTED:
        return kNotImplemented;
    case QUORIN_ERR_NO_SPACE:
        *PartNumberSize = quorin_i_stats::kPartNumberTextSize;
        return kNotEnoughSpace;
    default:
        return kEepromReadFailed;
    }
}

// ---- receive addresses -------------------------------------------------------------------

UINT32 _HuxQuorinGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle) {
    return quorin_get_num_rx_addrs(_HuxQuorinHw(Handle));
}

HUX_STATUS _HuxQuorinSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address) {
    // Entries count from 0, so with 16 entries the last valid index is 15.
    if (Index >= _HuxQuorinGetNumberOfRarEntries(Handle))
        return HUX_INVALID_PARAMETER;
    (void)quorin_set_rar(_HuxQuorinHw(Handle), Index, Address, 0, TRUE);
    return HUX_SUCCESS;
}

// ---- identification LED ------------------------------------------------------------------

HUX_STATUS _HuxQuorinToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // The LED number depends on the MAC type: two types use LED 0 and the rest use LED 2. The
    // blink routine ends with a call that switches the LED off and then restores the LED register.
    const UINT32 index = mac == kMacSembrik || mac == kMacRastovelSoc2 ? 0 : 2;
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (LedOn)
        (void)quorin_led_on(hw, index);
    else
        (void)quorin_led_off(hw, index);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    const UINT16 device = Handle->VendorInfo.Device;
    // The register is saved before a mode is written, since the saved value is what goes back at
    // the end. If it cannot be read, 2 takes its place both as the base for the new mode and as
    // the value restored.
    UINT32 saved = 0;
    if (HuxReadMacRegister32(Handle, quorin_i_stats::kLedControl, &saved) != HUX_SUCCESS)
        saved = 2;
    // Parts whose LED follows the link by default get a mode that the
    // toggles can drive.
    const bool phy_led = mac == kMacSembrik && device == 0x15AD;
    UINT16 phy_saved = 0;
    // Only one LED's byte changes. With 0x12345678 saved, kMacPendrow writes 0x1234564E, and
    // kMacHalbrine with device 0x154A writes 0x12344E78.
    if (mac == kMacPendrow) {
        (void)HuxWriteMacRegister32(Handle, quorin_i_stats::kLedControl,
                                    (saved & ~0xFFu) | quorin_i_stats::kBlinkLedMode);
    } else if (mac == kMacHalbrine && device == 0x154A) {
        (void)HuxWriteMacRegister32(Handle, quorin_i_stats::kLedControl,
                                    (saved & ~0xFF00u) | quorin_i_stats::kBlinkLedMode << 8);
    } else if (phy_led) {
        (void)HuxReadPhyRegister16Ex(Handle, 30, 0xC430, &phy_saved);
        (void)HuxWritePhyRegister16Ex(Handle, 30, 0xC430, 0);
    }

    // TimeInterval is in seconds and BlinkInterval in milliseconds. With 1 and 300, toggles happen
    // at 0, 300, 600 and 900 ms (on, off, on, off) and the loop ends after 1200 ms. A
    // BlinkInterval of 0 would never advance waited, so it skips the loop.
    if (TimeInterval != 0 && BlinkInterval != 0) {
        const UINT64 total = static_cast<UINT64>(TimeInterval) * 1000u;
        BOOLEAN on = TRUE;
        for (UINT64 waited = 0; waited < total; waited += BlinkInterval) {
            (void)HuxToggleAdapterLed(Handle, on);
            on = on ? FALSE : TRUE;
            HuxDelayMilliseconds(BlinkInterval);
        }
    }
    // The LED is switched off before the saved register value is written back, so the toggle
    // cannot disturb the restored setting. The result of this last toggle is what the caller gets;
    // failures inside the loop are not reported.
    const HUX_STATUS status = HuxToggleAdapterLed(Handle, FALSE);
    (void)HuxWriteMacRegister32(Handle, quorin_i_stats::kLedControl, saved);
    if (phy_led)
        (void)HuxWritePhyRegister16Ex(Handle, 30, 0xC430, phy_saved);
    return status;
}
