// The 25-gigabit PHY of the 0x158A/0x158B adapters: its resets (by its
// reset register or by the GPIO that holds its reset line), forward error
// correction per line and side, line, PMA and PCS loopbacks, fault bits,
// traffic counters and temperature. Its registers are clause-45 registers
// reached through the public PHY register calls (d:r is device d,
// register r).
#include "core/device_i_calls.h"
#include "os/os_i.h"
#include "zantor_phy_i.h"

using namespace hux_zantor;

namespace zantor_phy25 {

// Passed as the device number of the clause-45 accesses to the 0xF... registers below, not as a
// register or a bit mask.
constexpr UINT32 kKordaneControl = 31;
constexpr UINT16 kKordaneResetControl = 0xF404;
// The status register has one bit per GPIO, while the set register takes the GPIO number in its
// low bits together with the action.
constexpr UINT32 kGpio16 = 0x88140, kGpio17 = 0x88144, kGpioStatus = 0x8817C, kGpioSet = 0x88184;
constexpr UINT16 kTemperatureSensor = 0xF006, kTemperatureConfig = 0xF706, kKordaneTrigger = 0xF705,
                 kKordaneTemperature = 0xF707;
// Temperatures and thresholds are held in a byte as degrees plus 75, so a raw 100 means 25 and a
// raw 0 means -75. Raw values up to 202 fit the signed result (202 - 75 = 127).
constexpr INT32 kTemperatureOffset = 75;
constexpr UINT32 kKordaneMask = 0x180;
constexpr UINT16 kPmaRegisters[] = {0x0000, 0x2000, 0x4000, 0x6000};
constexpr UINT16 kPcsRegisters[] = {0x0000, 0x1000, 0x2000, 0x2200, 0x2400, 0x2600, 0x3000, 0x3200, 0x3400, 0x3600};
// One register to look at for faults. The row's position in the table, not its content, fixes
// which result bits it gets.
struct FaultRow {
    UINT8 device;
    UINT16 reg;
};
// Row k owns bits 2k and 2k+1 of the fault word, so these 19 rows fill bits 0 to 37. A row
// inserted in the middle would shift the meaning of the bits after it; a new row belongs at the
// end, and 32 rows is the limit of a 64-bit word.
constexpr FaultRow kFaultRows[] = {
    {1, 0x0008}, {3, 0x8001}, {3, 0x8003}, {3, 0x8005}, {3, 0x9001}, {3, 0x9002}, {3, 0x9003},
    {3, 0xA000}, {3, 0xA001}, {3, 0xA002}, {3, 0xA200}, {3, 0xA201}, {3, 0xA202}, {3, 0xA400},
    {3, 0xA401}, {3, 0xA402}, {3, 0xA600}, {3, 0xA601}, {3, 0xA602},
};
// Offsets from a statistics block's base to the low word of a counter. Each counter takes three
// registers, hence the steps of 3: with base 0x8100 the packet count is at 0x8111 to 0x8113 and
// the byte count starts at 0x8114.
constexpr UINT16 kCounterPackets = 17, kCounterBytes = 20, kCounterCrc = 23;

HUX_STATUS Read(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT16 Reg, UINT16* Value) {
    return HuxReadPhyRegister16Ex(Handle, Device, Reg, Value);
}
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT16 Reg, UINT16 Value) {
    return HuxWritePhyRegister16Ex(Handle, Device, Reg, Value);
}

// FEC registers of a line and side (the host side 0x1000 above the line side).
UINT16 FecRegister(UINT8 Line, BOOLEAN HostSide, UINT16 Reg) {
    return static_cast<UINT16>(0x2000u * Line + Reg + (HostSide ? 0x1000u : 0u));
}

// Sets or clears bits in each register of a list, stopping at the first
// failed access.
bool ChangeBits(HUX_ADAPTER_HANDLE Handle, UINT32 Device, const UINT16* Regs, UINT32 Count, UINT16 Bits,
                BOOLEAN Enable) {
    // There is no rollback: when a register fails, those before it in the list keep their new
    // value and those after it are untouched.
    for (UINT32 i = 0; i < Count; ++i) {
        UINT16 value = 0;
        if (Read(Handle, Device, Regs[i], &value) != 0)
            return false;
        value = Enable ? static_cast<UINT16>(value | Bits) : static_cast<UINT16>(value & ~Bits);
        if (Write(Handle, Device, Regs[i], value) != 0)
            return false;
    }
    return true;
}

BOOLEAN SetLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, UINT32 Device, const UINT16* Regs, UINT32 Count,
                    UINT16 Bit) {
    // Debug mode must be on before the first bit is changed, since it is what keeps the firmware
    // from managing the PHY meanwhile. If a register then fails, the answer is FALSE but debug
    // mode and the bits already set remain; a call with Enable FALSE takes both back. On the way
    // down the order is reversed: bits first, debug mode last.
    if (Enable) {
        if (_HuxZantorSetPhyDebugMode(Handle, TRUE, FALSE) != 0)
            return FALSE;
        return ChangeBits(Handle, Device, Regs, Count, Bit, TRUE) ? TRUE : FALSE;
    }
    (void)ChangeBits(Handle, Device, Regs, Count, Bit, FALSE);
    (void)_HuxZantorSetPhyDebugMode(Handle, FALSE, FALSE);
    return FALSE;
}

// The statistics block of a link speed (0: none).
UINT16 StatisticsBase(HUX_SPEED_DUPLEX Speed) {
    // The cases are the raw values of the speed enumeration. Speeds 128 and 4096 share one block.
    // The four bases returned here are also among the blocks that _HuxZantorKordaneClearStatiscs
    // resets.
    switch (static_cast<UINT32>(Speed)) {
    case 4:
        return 0xB010;
    case 128:
    case 4096:
        return 0xA010;
    case 8192:
        return 0x9010;
    case 0x4000:
        return 0x8100;
    default:
        return 0;
    }
}

// Reads a 16-bit register into a statistics field scaled by `Scale`.
template <typename Field>
HUX_STATUS ReadField(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, UINT32 Scale, Field* Out, HUX_STATUS Status) {
    // Status is the result of the previous read in a chain. Once a read has failed, the later
    // calls pass its error through without touching the hardware, so the caller can list its reads
    // in a row and check once at the end.
    if (Status != 0)
        return Status;
    UINT16 value = 0;
    const HUX_STATUS status = Read(Handle, kKordaneControl, Reg, &value);
    // The field changes only on success. The product is taken in 32 bits, so a raw 0x0100 with
    // scale 16 gives 4096 and even 0xFFFF times 16 doesn't overflow before the cast to the field's
    // type.
    if (status == 0)
        *Out = static_cast<Field>(value * Scale);
    return status;
}

// Two 16-bit registers added into a field.
template <typename Field>
HUX_STATUS ReadSum(HUX_ADAPTER_HANDLE Handle, UINT16 First, UINT16 Second, Field* Out, HUX_STATUS Status) {
    // Same chaining as ReadField. The field is written only when both registers were read, so it
    // never holds half a sum.
    if (Status != 0)
        return Status;
    UINT16 first = 0, second = 0;
    HUX_STATUS status = Read(Handle, kKordaneControl, First, &first);
    if (status == 0)
        status = Read(Handle, kKordaneControl, Second, &second);
    if (status == 0)
        *Out = static_cast<Field>(static_cast<UINT32>(first) + second);
    return status;
}

// Lets the multi-word counters join the same status chain as ReadField and ReadSum.
HUX_STATUS ReadCounter(HUX_ADAPTER_HANDLE Handle, UINT16 Reg, BOOLEAN Tx, UINT64* Out, HUX_STATUS Status) {
    return Status != 0 ? Status : _HuxZantorKordaneCalculateStatistic(Handle, Reg, Tx, Out);
}

} // namespace zantor_phy25

// Bits 0 to 2 of ResetType choose resets made through the reset register and can be combined; bit
// 3 chooses the GPIO. The register has priority, so the GPIO is used only when bits 0 to 2 are all
// clear. A ResetType with none of the four bits is refused.
HUX_STATUS _HuxZantorKordaneResetPhyEx(HUX_ADAPTER_HANDLE Handle, UINT32 ResetType) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneResetPhyEx");
    UINT16 map = 0;
    if ((ResetType & 1u) != 0)
        map |= 0x4000;
    if ((ResetType & 2u) != 0)
        map |= 0x8000;
    if ((ResetType & 4u) != 0)
        map |= 0x2000;
    // All chosen register resets go out in a single write: ResetType 3 writes 0xC000, for example.
    if (map != 0)
        return _HuxZantorWritePhyRegister16Ex(Handle, kKordaneControl, kKordaneResetControl, map);
    if ((ResetType & 8u) != 0)
        return _HuxZantorKordaneResetPhyViaGpio(Handle);
    return HUX_INVALID_PARAMETER;
}

// The value 15 sets all four request bits, but the register path returns first: 0xE000 is written
// to the reset register and the GPIO is not toggled.
HUX_STATUS _HuxZantorKordaneResetPhy(HUX_ADAPTER_HANDLE Handle) { return _HuxZantorKordaneResetPhyEx(Handle, 15); }

HUX_STATUS _HuxZantorKordaneResetPhyViaGpio(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25;
    const UINT32 port = _HuxZantorHw(Handle)->func_caps.mdio_port_num;
    // Ports 0 and 1 share GPIO 16 and higher port numbers use GPIO 17, so a reset by this route
    // acts on a line that more than one port may depend on.
    const UINT32 gpio = port <= 1 ? 16 : 17;
    const UINT32 control = _HuxZantorRead(Handle, gpio == 16 ? kGpio16 : kGpio17);
    // Only a plain output (function bits 9:7 clear, bit 4 the direction) may
    // be toggled.
    if ((control & 0x390u) != 0x10u)
        return kResetFailed;
    // Each pass reads the present level and asks for the opposite one, so two passes make a pulse
    // and bring the line back to where it started, whichever level that was. The delay holds each
    // level for 100 ms and also lets the first change show in the status register before the
    // second pass reads it.
    for (int edge = 0; edge < 2; ++edge) {
        const UINT32 status = _HuxZantorRead(Handle, kGpioStatus);
        // The shift binds before the mask, so this tests the status bit of the chosen GPIO. For
        // GPIO 16 (0x10) the value written is 0x50 when the line reads 1 and 0x70 when it reads 0;
        // the number and the action bits don't overlap.
        _HuxZantorWrite(Handle, kGpioSet, gpio | ((status >> gpio & 1u) != 0 ? 0x40u : 0x60u));
        HuxDelayMilliseconds(100);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorKordaneGetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Line, BOOLEAN HostSide, UINT32* FecMode) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneGetFecMode");
    // Five lines, 0 to 4, are accepted. *FecMode is written only once all three registers have
    // been read, so an error leaves the caller's value alone.
    if (Line > 4 || FecMode == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 control = 0, rs = 0, ability = 0;
    HUX_STATUS status = Read(Handle, 1, FecRegister(Line, HostSide, 171), &control);
    if (status == 0)
        status = Read(Handle, 1, FecRegister(Line, HostSide, 200), &rs);
    if (status == 0)
        status = Read(Handle, 1, FecRegister(Line, HostSide, 170), &ability);
    if (status != 0)
        return status;
    UINT32 mode = 0;
    // Register 200 supplies mode bits 0x1, 0x2 and 0x4, and only if its bit 2 is set. Its bit 1
    // counts inverted: 0x4 is reported when that bit is clear. So 5 gives 0x1 + 0x2 + 0x4 = 0x7,
    // and 6 gives just 0x1.
    if ((rs & 0x4u) != 0) {
        mode |= 0x1;
        if ((rs & 0x1u) != 0)
            mode |= 0x2;
        if ((rs & 0x2u) == 0)
            mode |= 0x4;
    }
    // Register 171 counts only where register 170 shows the ability as well. Bit 1 is looked at
    // only when bit 0 passed, so 0x10 is never reported without 0x8; 3 in both registers gives
    // 0x18.
    if ((control & 0x1u) != 0 && (ability & 0x1u) != 0) {
        mode |= 0x8;
        if ((control & 0x2u) != 0 && (ability & 0x2u) != 0)
            mode |= 0x10;
    }
    *FecMode = mode;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorKordaneSetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Line, BOOLEAN HostSide, UINT32 FecMode) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneSetFecMode");
    if (Line > 4)
        return HUX_INVALID_PARAMETER;
    UINT16 ability = 0, lane = 0;
    HUX_STATUS status = Read(Handle, 1, FecRegister(Line, HostSide, 170), &ability);
    const auto lane_reg = static_cast<UINT16>((HostSide ? 0xD100u : 0xC100u) + 0x200u * Line);
    if (status == 0)
        status = Read(Handle, 1, lane_reg, &lane);
    // Bit 0 is cleared before either FEC register is written, and this method doesn't set it
    // again. The other bits of the register are kept.
    if (status == 0)
        status = Write(Handle, 1, lane_reg, static_cast<UINT16>(lane & ~1u));
    if (status != 0)
        return status;
    // Reverses the decoding in _HuxZantorKordaneGetFecMode. A request the ability register doesn't
    // cover is dropped without an error: 0x18 writes 3 with both abilities, 1 with only the first
    // and 0 with none. Callers who need to know what took effect have to read the mode back.
    UINT16 control = 0;
    if ((FecMode & 0x8u) != 0 && (ability & 0x1u) != 0)
        control = (FecMode & 0x10u) != 0 && (ability & 0x2u) != 0 ? 3 : 1;
    status = Write(Handle, 1, FecRegister(Line, HostSide, 171), control);
    if (status != 0)
        return status;
    // Without 0x1 the register is set to 0 and the flags 0x2 and 0x4 have no effect. With it, mode
    // 0x7 gives 4 + 1 = 5 and mode 0x1 gives 6, the same values the read side decodes. This write
    // comes last, so if it fails, the new value of register 171 is already in place.
    UINT16 rs = 0;
    if ((FecMode & 0x1u) != 0)
        rs = static_cast<UINT16>(((FecMode & 0x4u) != 0 ? 4 : 6) + ((FecMode & 0x2u) != 0 ? 1 : 0));
    return Write(Handle, 1, FecRegister(Line, HostSide, 200), rs);
}

HUX_STATUS _HuxZantorKordaneSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneSetLineLoopback");
    UINT16 value = 0;
    HUX_STATUS status = Read(Handle, 3, 0xF010, &value);
    if (status != 0)
        return status;
    // Only the top four bits change: 0x0123 becomes 0xF123 and goes back to 0x0123. Unlike the PMA
    // and PCS loopbacks, this one doesn't touch the PHY's debug mode.
    value = Enable ? static_cast<UINT16>(value | 0xF000u) : static_cast<UINT16>(value & 0x0FFFu);
    return Write(Handle, 3, 0xF010, value);
}

// Disabling answers FALSE whatever happened, as every caller expects; the
// PHY's debug mode is then off again.
BOOLEAN _HuxZantorKordaneSetPmaLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneSetPmaLoopback");
    // The count has to match the length of kPmaRegisters, since the pointer carries no length;
    // change both together.
    return SetLoopback(Handle, Enable, 1, kPmaRegisters, 4, 0x0001);
}

BOOLEAN _HuxZantorKordaneSetPcsLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneSetPcsLoopback");
    // Same scheme as the PMA loopback, but on device 3 with bit 14. The 10 is the length of
    // kPcsRegisters and must follow it.
    return SetLoopback(Handle, Enable, 3, kPcsRegisters, 10, 0x4000);
}

// Collects two bits from each row of kFaultRows into one word. A failed read gives up the whole
// result and stores 0, which is also the value for no faults, so the status has to be checked
// before the word is used.
HUX_STATUS _HuxZantorKordaneGetTxRxFaults(HUX_ADAPTER_HANDLE Handle, UINT64* FaultStatus) {
    using namespace zantor_phy25;
    if (FaultStatus == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT64 faults = 0;
    UINT32 k = 0;
    for (const FaultRow& row : kFaultRows) {
        UINT16 value = 0;
        const HUX_STATUS status = Read(Handle, row.device, row.reg, &value);
        if (status != 0) {
            *FaultStatus = 0;
            return status;
        }
        // Register bit 11 goes to the even result bit and bit 10 to the odd one. For row 1, a
        // value of 0x0C00 sets bits 2 and 3, that is 0xC. The shifted 1 must be 64 bits wide
        // because the last row reaches bit 37.
        if ((value & 0x0800u) != 0)
            faults |= 1ull << (2 * k);
        if ((value & 0x0400u) != 0)
            faults |= 1ull << (2 * k + 1);
        ++k;
    }
    *FaultStatus = faults;
    return HUX_SUCCESS;
}

// Three words low first; the third is read and not used (the counter
// keeps 32 of its 48 bits).
HUX_STATUS _HuxZantorKordaneCalculateStatistic(HUX_ADAPTER_HANDLE Handle, UINT16 LowRegAddress, BOOLEAN IsTx,
                                               UINT64* Statistic) {
    using namespace zantor_phy25;
    // Both directions use the same register numbers; the device number alone separates them.
    const UINT32 device = IsTx ? 4 : 3;
    // The output is put together only after all three reads succeeded. With words[0] = 0x5678 and
    // words[1] = 0x1234 it becomes 0x12345678.
    UINT16 words[3] = {};
    for (UINT16 i = 0; i < 3; ++i) {
        const HUX_STATUS status = Read(Handle, device, static_cast<UINT16>(LowRegAddress + i), &words[i]);
        if (status != 0)
            return status;
    }
    *Statistic = static_cast<UINT64>(words[1]) * 65536u + words[0];
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorKordaneGetTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneGetTxRxStatistics");
    HUX_LINK_STATE link = {};
    HUX_STATUS status = HuxGetLinkState(Handle, &link);
    if (status != 0)
        return status;
    // The link speed chooses the block to read. With no block for the speed the method still
    // reports success, and the fields of TxRxStatistics keep what they held before, so success
    // doesn't prove fresh numbers.
    const UINT16 base = StatisticsBase(link.LinkSpeedDuplex);
    if (base == 0) {
        HuxMaskedDebugPrint(0x18, "Unknown link state \n");
        return HUX_SUCCESS;
    }
    // Both devices are prepared whichever direction was asked for. Where bit 0 is already set
    // nothing is written; otherwise it is set and bit 1 cleared, with the remaining bits kept.
    for (UINT32 device : {3u, 4u}) {
        UINT16 control = 0;
        status = Read(Handle, device, base, &control);
        if (status == 0 && (control & 1u) == 0)
            status = Write(Handle, device, base, static_cast<UINT16>((control & ~2u) | 1u));
        if (status != 0)
            return status;
    }
    HUX_PHY_STATISTICS& stats = Handle->PhyInfo.TxRxStatistics;
    // The status is 0 on entry, which starts the chain. The first failing read stops all later
    // ones, those of the receive part included, while fields already stored keep their new values.
    // A non-zero result therefore means a mixture of new and old numbers.
    if (TxStats) {
        status = ReadCounter(Handle, static_cast<UINT16>(base + kCounterPackets), TRUE, &stats.TxPacketCount, status);
        status = ReadCounter(Handle, static_cast<UINT16>(base + kCounterBytes), TRUE, &stats.TxByteCount, status);
        status = ReadField(Handle, 0xF60A, 16, &stats.TxFifoUsage, status);
        status = ReadField(Handle, 0xF603, 16, &stats.TxThresholdUp, status);
        status = ReadField(Handle, 0xF604, 16, &stats.TxThresholdDown, status);
        status = ReadField(Handle, 0xF607, 16, &stats.TxSaturation, status);
        status = ReadSum(Handle, 0xF644, 0xF645, &stats.TxPacketMissed, status);
        status = ReadField(Handle, 0xF646, 1, &stats.TxPacketDroped, status);
    }
    if (RxStats) {
        status = ReadCounter(Handle, static_cast<UINT16>(base + kCounterPackets), FALSE, &stats.RxPacketCount, status);
        status = ReadCounter(Handle, static_cast<UINT16>(base + kCounterBytes), FALSE, &stats.RxByteCount, status);
        status = ReadCounter(Handle, static_cast<UINT16>(base + kCounterCrc), FALSE, &stats.RxCrcErrorCount, status);
        status = ReadField(Handle, 0xF60B, 16, &stats.RxFifoUsage, status);
        status = ReadField(Handle, 0xF605, 16, &stats.RxThresholdUp, status);
        status = ReadSum(Handle, 0xF684, 0xF685, &stats.RxPacketMissed, status);
    }
    return status;
}

HUX_STATUS _HuxZantorKordaneResetStatiscs(HUX_ADAPTER_HANDLE Handle, UINT16 ResetRegister) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneResetStatiscs");
    UINT16 value = 0;
    HUX_STATUS status = Read(Handle, 3, ResetRegister, &value);
    // Bit 6 starts the reset and bit 15 is forced to 0 in the same write; all other bits go back
    // as they were read.
    if (status == 0)
        status = Write(Handle, 3, ResetRegister, static_cast<UINT16>((value & ~0x8000u) | 0x40u));
    if (status != 0)
        return status;
    // The reset counts as done when bit 6 reads 0. There is no delay between the polls, so the
    // time allowed is just that of 20 register reads.
    for (int poll = 0; poll < 20; ++poll) {
        status = Read(Handle, 3, ResetRegister, &value);
        if (status != 0)
            return status;
        if ((value & 0x40u) == 0)
            return HUX_SUCCESS;
    }
    return kTimeout;
}

void _HuxZantorKordaneClearStatiscs(HUX_ADAPTER_HANDLE Handle) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneClearStatiscs");
    UINT16 blocks[10] = {0x8100, 0x9010};
    // Fills entries 2 to 9 behind the two fixed ones, in pairs 0x200 apart: 0xA010 and 0xB010,
    // then 0xA210 and 0xB210, up to 0xA610 and 0xB610. The array size of 10 leaves no spare entry,
    // so a longer loop needs a larger array.
    for (UINT16 i = 0; i < 4; ++i) {
        blocks[2 + 2 * i] = static_cast<UINT16>(0xA010 + 0x200 * i);
        blocks[3 + 2 * i] = static_cast<UINT16>(0xB010 + 0x200 * i);
    }
    // The first block that fails or times out ends the whole clearing. Nothing is returned, so the
    // caller can't tell that later blocks and the registers below were left alone.
    for (UINT16 block : blocks)
        if (_HuxZantorKordaneResetStatiscs(Handle, block) != 0)
            return;
    // These are the missed and dropped packet registers that _HuxZantorKordaneGetTxRxStatistics
    // reads. They lie outside the statistics blocks, so they are zeroed by plain writes.
    for (UINT16 reg : {0xF644, 0xF645, 0xF646, 0xF685, 0xF684})
        if (Write(Handle, kKordaneControl, reg, 0) != 0)
            return;
}

// Takes a measurement in a fixed order: sensor bit on, configuration changed, trigger pulsed,
// result read, configuration put back. The steps share the PHY's registers and there is no lock
// here, so two calls at once could save each other's changed configuration as the original.
HUX_STATUS _HuxZantorKordaneGetPhyTemperature(HUX_ADAPTER_HANDLE Handle, INT8* Temperature) {
    using namespace zantor_phy25;
    if (Temperature == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 value = 0;
    HUX_STATUS status = Read(Handle, kKordaneControl, kTemperatureSensor, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read temperature configuration register.\n");
        return status;
    }
    status = Write(Handle, kKordaneControl, kTemperatureSensor, static_cast<UINT16>(value | 0x8000u));
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't write temperature configuration register.\n");
        return status;
    }
    // Keeps the configuration as found; the last write puts exactly this value back.
    UINT16 held = 0;
    status = Read(Handle, kKordaneControl, kTemperatureConfig, &held);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read temperature configuration register.\n");
        return status;
    }
    // Sets the top two bits to binary 10 and keeps the lower fourteen: 0xC123 becomes 0x8123.
    status = Write(Handle, kKordaneControl, kTemperatureConfig, static_cast<UINT16>((held & 0x3FFFu) | 0x8000u));
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't write temperature configuration register.\n");
        return status;
    }
    // The trigger is a pulse on bit 5. Both writes start from this one reading, so the other bits
    // stay the same across the pulse.
    UINT16 trigger = 0;
    status = Read(Handle, kKordaneControl, kKordaneTrigger, &trigger);
    if (status == 0)
        status = Write(Handle, kKordaneControl, kKordaneTrigger, static_cast<UINT16>(trigger | 0x20u));
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't write temperature configuration register, trigering failed.\n");
        return status;
    }
    // Bit 5 stays high for 50 ms before it is dropped; the result register is read only after
    // that.
    HuxDelayMilliseconds(50);
    status = Write(Handle, kKordaneControl, kKordaneTrigger, static_cast<UINT16>(trigger & ~0x20u));
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't write temperature configuration register, trigering failed.\n");
        return status;
    }
    // The low byte is the temperature plus 75, so 0x64 (100) gives 25. The high byte of the same
    // register is the threshold and is masked off.
    status = Read(Handle, kKordaneControl, kKordaneTemperature, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read temperature.\n");
        return status;
    }
    *Temperature = static_cast<INT8>((value & 0xFF) - kTemperatureOffset);
    // The temperature is already stored by now. If this write fails, the caller gets an error
    // although *Temperature holds the new reading.
    status = Write(Handle, kKordaneControl, kTemperatureConfig, held);
    if (status != 0)
        HuxMaskedDebugPrint(kKordaneMask, "Can't reconfigure PHY.\n");
    return status;
}

// Reads the high byte of the register whose low byte is the temperature, so no trigger is needed:
// 0xAA64 gives 170 - 75 = 95.
HUX_STATUS _HuxZantorKordaneGetPhyTemperatureThreshold(HUX_ADAPTER_HANDLE Handle, INT8* Threshold) {
    using namespace zantor_phy25;
    if (Threshold == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 value = 0;
    const HUX_STATUS status = Read(Handle, kKordaneControl, kKordaneTemperature, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read threshold.\n");
        return status;
    }
    *Threshold = static_cast<INT8>((value >> 8) - kTemperatureOffset);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorKordaneSetPhyTemperatureThreshold(HUX_ADAPTER_HANDLE Handle, INT32 Threshold) {
    using namespace zantor_phy25;
    UINT16 value = 0;
    // The register is read first because the write below covers all 16 bits and has to carry the
    // temperature byte along unchanged.
    HUX_STATUS status = Read(Handle, kKordaneControl, kKordaneTemperature, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read temperature configuration register.\n");
        return status;
    }
    // The register's high byte holds the threshold plus 75, modulo 256 (so
    // a threshold read back as a signed byte goes back as it was); the sum
    // is taken without a signed overflow for any INT32.
    const auto high = static_cast<UINT8>(static_cast<UINT32>(Threshold) + static_cast<UINT32>(kTemperatureOffset));
    // A threshold of 95 gives 170 (0xAA); with 0x64 in the low byte, 0xAA64 is written. A negative
    // one such as -10 gives 65 (0x41).
    status = Write(Handle, kKordaneControl, kKordaneTemperature, static_cast<UINT16>(high << 8 | (value & 0xFF)));
    if (status != 0)
        HuxMaskedDebugPrint(kKordaneMask, "Can't set threshold.\n");
    return status;
}

HUX_STATUS _HuxZantorKordaneReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData) {
    using namespace zantor_phy25;
    HuxMaskedDebugPrint(0x10000, "Entering: %s\n", "_HuxZantorKordaneReadThermalData");
    if (ThermalData == nullptr)
        return HUX_INVALID_PARAMETER;
    INT8 value = 0;
    HUX_STATUS status = _HuxZantorKordaneGetPhyTemperature(Handle, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read temperature for thermal data.\n");
        return status;
    }
    // Signed degrees are stored in an unsigned field, so -5 appears as 251 and a reader has to
    // cast back to a signed byte. The field is set before the threshold is read; if that read
    // fails, Temp is new while CautionThreshold is unchanged.
    ThermalData->Sensor[0].Temp = static_cast<UINT8>(value);
    status = _HuxZantorKordaneGetPhyTemperatureThreshold(Handle, &value);
    if (status != 0) {
        HuxMaskedDebugPrint(kKordaneMask, "Can't read threshold for thermal data.\n");
        return status;
    }
    ThermalData->Sensor[0].CautionThreshold = static_cast<UINT8>(value);
    return HUX_SUCCESS;
}
