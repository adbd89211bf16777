// The queue-pair family's register access (the 4 KB direct window and the
// indexed space behind its index/data pairs), the MAC reset and the two
// MAC set-up scripts around queue creation, and the statistics.
#include <cstring>
#include <initializer_list>

#include "mellis_i.h"

using namespace hux_mellis;

namespace {

// A 32-bit register at `Offset` lies wholly inside the 4 KB window (the end
// computed wide, so that no offset wraps back into it).
bool InsideWindow(HUX_REGISTER Offset) { return static_cast<UINT64>(Offset) + sizeof(UINT32) <= kRegisterWindow; }

} // namespace

// Both checks come before the device is touched, so a refused read leaves the output as it was.
// With the 4 KB window, offset 0xFFC is the last one accepted: 0xFFC + 4 is 0x1000, while 0xFFD
// ends at 0x1001 and gets kInvalidMacRegister.
HUX_STATUS _HuxMellisReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    *Value = HuxReadRegister32(Handle->RegisterSet + Offset);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    if (!InsideWindow(Offset))
        return kInvalidMacRegister;
    (void)HuxWriteRegister32(Handle->RegisterSet + Offset, Value);
    return HUX_SUCCESS;
}

UINT32 _HuxMellisGetRegIndex(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    // MDIO frames always go through window 0; every other register through
    // the port's own pair.
    return Register == kMdioFrame ? 0u : MellisHwOf(Handle)->lan_id;
}

// The index write selects the register and the data access then acts on it, so the two steps
// belong together: another access through the same pair in between would change the selection.
// Pairs are 8 bytes apart, so port 1 uses kWindowIndex + 8 and kWindowData + 8, but its MDIO
// frames share pair 0 with port 0.
HUX_STATUS _HuxMellisReadIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32* Value) {
    const UINT32 k = _HuxMellisGetRegIndex(Handle, Register);
    (void)HuxWriteMacRegister32(Handle, kWindowIndex + 8 * k, Register);
    (void)HuxReadMacRegister32(Handle, kWindowData + 8 * k, Value);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisWriteIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    const UINT32 k = _HuxMellisGetRegIndex(Handle, Register);
    (void)HuxWriteMacRegister32(Handle, kWindowIndex + 8 * k, Register);
    (void)HuxWriteMacRegister32(Handle, kWindowData + 8 * k, Value);
    return HUX_SUCCESS;
}

void* _HuxMellisGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = Handle->HardwarePhysicalAddress;
    return Handle->RegisterSet;
}

// Switches off transmit first and then receive, for this port only.
// _HuxMellisMacInitScriptPreQueueCreation writes 1 to the same two registers to switch them on
// again.
HUX_STATUS _HuxMellisStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 p = MellisPortBase(Handle);
    IndexedWrite(Handle, p + kTransmitEnable, 0);
    IndexedWrite(Handle, p + kReceiveEnable, 0);
    return HUX_SUCCESS;
}

void _HuxMellisResetHw(HUX_ADAPTER_HANDLE Handle) {
    mellis_hw* hw = MellisHwOf(Handle);
    const UINT32 p = MellisPortBase(Handle);
    UINT32 control = DirectRead(Handle, kMacControl);
    // A CX4 port gets a fixed value. For the others bit 8 picks the mask: when set, bits 16, 17,
    // 20 and 21 are cleared, otherwise just 16 and 20. So 0x00330100 becomes 0x00000100, while
    // 0x00330000 becomes 0x00220000.
    if (hw->phy.type == mellis_phy_type_cx4)
        control = 0xB0EE2840u;
    else if ((control & 0x100u) != 0)
        control &= 0xFFCCFFFFu;
    else
        control &= 0xFFEEFFFFu;
    (void)HuxWriteMacRegister32(Handle, kMacControl, control);
    // Bit 0 is raised and then dropped as a pulse, with a fresh read each time so that the other
    // bits keep their state. The control register is also read again afterwards, before bits 0, 2
    // and 3 are set together with bit 4 for port 0 or bit 5 for another port.
    IndexedWrite(Handle, p + kMacReset, IndexedRead(Handle, p + kMacReset) | 1u);
    IndexedWrite(Handle, p + kMacReset, IndexedRead(Handle, p + kMacReset) & ~1u);
    (void)HuxWriteMacRegister32(Handle, kMacControl,
                                DirectRead(Handle, kMacControl) | (hw->lan_id == 0 ? 0x1Du : 0x2Du));
    HuxDelayMilliseconds(1);
    // Clears the latched link status of both ports.
    (void)IndexedRead(Handle, 0x2800);
    (void)IndexedRead(Handle, 0x2A00);
}

void _HuxMellisMacInitScriptPreQueueCreation(HUX_ADAPTER_HANDLE Handle) {
    mellis_hw* hw = MellisHwOf(Handle);
    const UINT32 p = MellisPortBase(Handle);
    IndexedWrite(Handle, 0x5004, 0x10001);
    HuxMaskedDebugPrint(0x100000, "Reset register val %x\n", DirectRead(Handle, kMacControl));
    // On a CX4 port both ports' registers are written, 0x200 apart, whichever port runs the
    // script. The next write, in contrast, picks just this port's register.
    if (hw->phy.type == mellis_phy_type_cx4) {
        IndexedWrite(Handle, 0x2834, 0xFF);
        IndexedWrite(Handle, 0x2A34, 0xFF);
    }
    IndexedWrite(Handle, hw->lan_id == 0 ? 0x2838u : 0x2A38u, 0x11110000);
    IndexedWrite(Handle, p + kTransmitEnable, 1);
    IndexedWrite(Handle, p + kPhyInterface, 0x15);
    IndexedWrite(Handle, p + kPortSetup8, 0xFFFF);
    IndexedWrite(Handle, p + kReceiveEnable, 1);
    IndexedWrite(Handle, p + kPortSetup, 0x3C1);
    // From here on the offsets are absolute, without the port base, so each port that runs the
    // script writes the same registers with the same values.
    IndexedWrite(Handle, 0x08E8, 0x81800000u);
    for (UINT32 reg : {0x5008u, 0x5010u, 0x5018u, 0x5020u})
        IndexedWrite(Handle, reg, 0x1F1F1F1F);
    IndexedWrite(Handle, 0x10C8, 3);
    IndexedWrite(Handle, 0x60C0, 0x28E);
    IndexedWrite(Handle, 0x60B8, 3);
    IndexedWrite(Handle, 0x60C8, 0x20);
}

void _HuxMellisMacInitScript(HUX_ADAPTER_HANDLE Handle) {
    // The port's own bit: 1 for port 0, 2 for port 1. It is used below for registers that are
    // addressed without a port base.
    const UINT32 m = 1u << MellisHwOf(Handle)->lan_id;
    IndexedWrite(Handle, 0x6000, 0x44);
    IndexedSet(Handle, 0x6010, m);
    // If the address cannot be read, six zero bytes are programmed. Clearing again after a failure
    // keeps a partly filled buffer from reaching the registers, and the script still runs to its
    // end.
    UINT8 mac[6] = {};
    if (HuxReadAdapterMacAddress(Handle, mac) != 0)
        std::memset(mac, 0, sizeof mac);
    // The last four bytes go here, highest first, and the first two go into 0x6204 with bit 20
    // set. For the bytes 1, 2, 3, 4, 5, 6 this register gets 0x03040506 and 0x6204 gets
    // 0x00100102.
    IndexedWrite(Handle, 0x6200,
                 static_cast<UINT32>(mac[2]) << 24 | static_cast<UINT32>(mac[3]) << 16 |
                     static_cast<UINT32>(mac[4]) << 8 | mac[5]);
    IndexedWrite(Handle, 0x6204, 0x100000u | static_cast<UINT32>(mac[0]) << 8 | mac[1]);
    IndexedSet(Handle, 0x6030, m);
    IndexedWrite(Handle, 0x6000, 0x44);
    IndexedWrite(Handle, 0x6070, 0);
    IndexedWrite(Handle, 0x6078, 0);
    for (UINT32 reg : {0x6010u, 0x6020u, 0x6028u, 0x6018u})
        IndexedSet(Handle, reg, m);
    IndexedWrite(Handle, 0x6070, 0);
    IndexedWrite(Handle, 0x6078, 0);
    IndexedSet(Handle, 0x6010, m);
}

// Each value read is added to a running total, which relies on the hardware counters starting
// afresh once read. A second reader of these registers would therefore take counts away from
// HwStats. The values go both into their own counter and into the grand total, tpt or tpr.
HUX_STATUS _HuxMellisUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive) {
    mellis_hw_stats& s = MellisInterfaceOf(Handle)->HwStats;
    const UINT32 p = MellisPortBase(Handle);
    auto read = [&](UINT32 offset) -> UINT64 { return IndexedRead(Handle, p + offset); };
    if (Transmit) {
        // The low half is read in its own statement because C++ does not fix the order of reads
        // inside one sum. The lambda widens to 64 bits so that the high half can be shifted by 32:
        // high 1 and low 5 give 0x100000005.
        const UINT64 low = read(0x2108);
        const UINT64 good = low + (read(0x210C) << 32);
        s.tpt += good;
        s.gptc += good;
        const UINT64 total = read(0x2118);
        s.tpt += total;
        s.tpc += total;
        const UINT64 errors = read(0x2138);
        s.tpt += errors;
        s.tec += errors;
    }
    if (Receive) {
        const UINT64 low = read(0x2144);
        const UINT64 good = low + (read(0x2148) << 32);
        s.tpr += good;
        s.gprc += good;
        // Each row ties a register to the counter it feeds. If 0x2154 holds 2, the loop adds 2 to
        // rpc and 2 to tpr, so a new receive error register needs just a new row.
        const struct {
            UINT32 offset;
            UINT64 mellis_hw_stats::*counter;
        } kReceive[] = {{0x2154, &mellis_hw_stats::rpc},
                        {0x217C, &mellis_hw_stats::rjc},
                        {0x2180, &mellis_hw_stats::crcerrs},
                        {0x2184, &mellis_hw_stats::rlec},
                        {0x2188, &mellis_hw_stats::rscec}};
        for (const auto& row : kReceive) {
            const UINT64 value = read(row.offset);
            s.tpr += value;
            s.*row.counter += value;
        }
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize) {
    // The checks come first because reading the registers consumes their counts. A refused call
    // leaves both the hardware counters and the caller's buffer alone.
    if (BufferSize < sizeof(mellis_hw_stats))
        return kNotEnoughSpace;
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_HuxMellisUpdateTxRxStatistics(Handle, TRUE, TRUE);
    // The update above has already added the packet and error counters. The registers below feed
    // their own totals without touching tpt or tpr.
    mellis_hw_stats& s = MellisInterfaceOf(Handle)->HwStats;
    const UINT32 p = MellisPortBase(Handle);
    auto read = [&](UINT32 offset) -> UINT64 { return IndexedRead(Handle, p + offset); };
    s.bptc += read(0x2110);
    s.mptc += read(0x2114);
    s.bprc += read(0x214C);
    s.mprc += read(0x2150);
    s.ruc += read(0x2174);
    s.roc += read(0x2178);
    const UINT64 gorc_low = read(0x213C);
    s.gorc += gorc_low + (read(0x2140) << 32);
    const UINT64 gotc_low = read(0x2100);
    s.gotc += gotc_low + (read(0x2104) << 32);
    // The caller gets totals accumulated since the last clear, not the change since the previous
    // call. Exactly sizeof s bytes are written, even into a larger buffer.
    std::memcpy(Buffer, &s, sizeof s);
    return HUX_SUCCESS;
}

// Reads the registers and drops the values so that earlier traffic is not added by the next
// update, then zeroes the software totals. Zeroing HwStats alone would let the pending hardware
// counts come back.
HUX_STATUS _HuxMellisClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 p = MellisPortBase(Handle);
    // P + 0x2174 and P + 0x2178 are left counting: the next full read adds
    // what they held.
    for (UINT32 offset : {0x2110u, 0x2114u, 0x214Cu, 0x2150u, 0x213Cu, 0x2140u, 0x2100u, 0x2104u, 0x2108u, 0x210Cu,
                          0x2118u, 0x2138u, 0x2144u, 0x2148u, 0x2154u, 0x217Cu, 0x2180u, 0x2184u, 0x2188u})
        (void)IndexedRead(Handle, p + offset);
    std::memset(&MellisInterfaceOf(Handle)->HwStats, 0, sizeof(mellis_hw_stats));
    return HUX_SUCCESS;
}
