// The queue-pair family's PHYs: the kind and address of each port's PHY
// from the NVM, management frames through the indexed frame register
// (clause 22 for the 1-gigabit PHYs, clause 45 with a done flag for the
// others), the PHY identifier, and the start and reset scripts per kind,
// with the 10-gigabit firmware's heartbeat and ready waits.
#include <initializer_list>

#include "mellis_i.h"

using namespace hux_mellis;

namespace {

// Debug mask for the identification, reset and start messages. The frame helpers print under 0x80
// and 0x180 instead.
constexpr UINT32 kPhyMask = 0x200;
// A clause-45 device argument lands at bit 18 of the frame: its low five
// bits are the MMD device and the next five OR into the port address. Bits
// above those would reach the frame's operation and start bits (a read's
// address frame sent as a write), so such a device is refused.
constexpr UINT32 kFrameDeviceBits = 0x3FF;

// Waits for the MDIO done flag and acknowledges it; the wait judges the
// last value read.
HUX_STATUS WaitForMdio(HUX_ADAPTER_HANDLE Handle) {
    UINT32 status = 0;
    // Polls at most 1000 times with a microsecond between reads, so a silent PHY costs at least
    // about a millisecond per frame.
    for (UINT32 i = 0; i < 1000; ++i) {
        status = IndexedRead(Handle, kMdioDone);
        if ((status & 1u) != 0) {
            // A clause-45 access waits twice, once for each frame. A flag left standing after the
            // address frame would end the second wait before the data frame had finished.
            IndexedWrite(Handle, kMdioDone, 1);
            break;
        }
        HuxDelayMicroseconds(1);
    }
    if (status != 0)
        return HUX_SUCCESS;
    HuxMaskedDebugPrint(0x180, "PHY Not Responding, interrupt Status = 0x%X.\n", status);
    return kTimeout;
}

// Sends an address frame that names the register, then a data frame that carries the value. The
// second goes out only if the first completed. A device of 35, which is 32 + 3, puts 3 into the
// device field and ORs 1 into the port address.
HUX_STATUS Write45(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register, UINT16 Data) {
    if (Device > kFrameDeviceBits)
        return HUX_INVALID_PARAMETER;
    const UINT32 addr = MellisHwOf(Handle)->phy.addr << 23;
    IndexedWrite(Handle, kMdioFrame, addr | 0x20000u | Device << 18 | (Register & 0xFFFFu));
    HUX_STATUS status = WaitForMdio(Handle);
    if (status != 0)
        return status;
    IndexedWrite(Handle, kMdioFrame, addr | 0x10020000u | Device << 18 | Data);
    return WaitForMdio(Handle);
}

// Uses the same address frame as Write45, then a read frame. For PHY address 1, device 3 and
// register 0xD7FD the frames are 0x008ED7FD and 0x308E0000. The answer is taken from the low 16
// bits of the frame register, which is why the second wait must finish first. On failure the
// output is not written.
HUX_STATUS Read45(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register, UINT16* Value) {
    if (Device > kFrameDeviceBits)
        return HUX_INVALID_PARAMETER;
    const UINT32 addr = MellisHwOf(Handle)->phy.addr << 23;
    IndexedWrite(Handle, kMdioFrame, addr | 0x20000u | Device << 18 | (Register & 0xFFFFu));
    if (WaitForMdio(Handle) != 0)
        return kTimeout;
    IndexedWrite(Handle, kMdioFrame, addr | 0x30020000u | Device << 18);
    if (WaitForMdio(Handle) != 0)
        return kTimeout;
    *Value = static_cast<UINT16>(IndexedRead(Handle, kMdioFrame));
    HuxMaskedDebugPrint(0x80, "_HuxMellisReadPhyRegisterClause45 returned value %d.\n", *Value);
    return HUX_SUCCESS;
}

// A single frame is enough here, as the register number sits in the five bits that hold the device
// in clause 45. A number above 31 wraps, so 32 reaches register 0. A fixed 3 ms pause replaces the
// done flag, so this path cannot report a timeout.
HUX_STATUS Write22(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT16 Data) {
    IndexedWrite(Handle, kMdioFrame,
                 MellisHwOf(Handle)->phy.addr << 23 | 0x50020000u | (Register & 0x1Fu) << 18 | Data);
    HuxDelayMilliseconds(3);
    return HUX_SUCCESS;
}

// PHY address 1 and register 4 give the frame 0x60920000. The pause has to come before the read
// back, because the result arrives in the same register that took the command.
HUX_STATUS Read22(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT16* Value) {
    IndexedWrite(Handle, kMdioFrame, MellisHwOf(Handle)->phy.addr << 23 | 0x60020000u | (Register & 0x1Fu) << 18);
    HuxDelayMilliseconds(3);
    *Value = static_cast<UINT16>(IndexedRead(Handle, kMdioFrame));
    return HUX_SUCCESS;
}

// The scripts' accesses, through the public calls.
UINT16 Phy22Read(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    // Starts at 0 so that a read which stores nothing yields a defined value.
    UINT16 value = 0;
    (void)HuxReadPhyRegister16(Handle, Register, &value);
    return value;
}

// One PHY register write in a script.
struct ScriptStep {
    bool port; // port x 32 + device, else the device itself
    UINT32 device;
    UINT32 reg;
    UINT16 value;
};

// Writes the steps strictly in list order and reports nothing back. The firmware start scripts are
// judged afterwards, by whether the heartbeat appears.
void RunScript(HUX_ADAPTER_HANDLE Handle, std::initializer_list<ScriptStep> Steps) {
    for (const ScriptStep& s : Steps)
        PhyWrite(Handle, s.port ? PortDevice(Handle, s.device) : s.device, s.reg, s.value);
}

// Waits for the 10-gigabit firmware to report ready (3.0xD7FD at 0x30 or
// above), kicking it when it reads 0.
HUX_STATUS WaitForFirmwareReady(HUX_ADAPTER_HANDLE Handle) {
    UINT16 ready = PhyRead(Handle, 3, 0xD7FD);
    // The kick raises bit 7 of 0xE854 and drops it again while bit 6 stays set. It is given once,
    // and any nonzero value below 0x30 is simply waited out.
    if (ready == 0) {
        PhyWrite(Handle, 3, 0xE854, 0xC0);
        PhyWrite(Handle, 3, 0xE854, 0x40);
        ready = PhyRead(Handle, 3, 0xD7FD);
    }
    // Allows 600 pauses of 10 ms, about 6 seconds. The value is tested before the count, so a PHY
    // that becomes ready on the last read still succeeds, and one that is ready at the start costs
    // no delay.
    for (UINT32 waits = 0; ready < 0x30; ++waits) {
        if (waits == 600)
            return kInitFailed;
        HuxDelayMilliseconds(10);
        ready = PhyRead(Handle, 3, 0xD7FD);
    }
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS _HuxMellisIdentifyPhy(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kPhyMask, "Entering Function _HuxMellisIdentifyPhy.\n");
    mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    HUX_STATUS status = HUX_SUCCESS;
    // The NVM is read only while the type is still none, so later calls use the stored type and
    // address. An unreadable type word leaves the type at none, and the next call tries again.
    if (phy.type == mellis_phy_none) {
        const UINT32 s = _HuxMellisGetEepromSectionStartOffset(Handle, kSwSection);
        const UINT8 port = MellisHwOf(Handle)->lan_id;
        // Two ports share each word, the even port in the high byte and the odd one in the low
        // byte. Port 2 uses s + 13 for its type and s + 57 for its address, both high; port 3
        // takes the low bytes of the same words. A port above 3 falls back to the low byte of the
        // section's first word for both.
        UINT32 type_word = s, address_word = s;
        bool high = false;
        if (port <= 3) {
            type_word = s + 12 + port / 2;
            address_word = s + 56 + port / 2;
            high = port % 2 == 0;
        }
        UINT16 word = 0;
        if (HuxReadEeprom16(Handle, type_word, &word) == 0) {
            const UINT32 type = high ? word >> 8 : word & 0xFFu;
            // The flags are judged on the raw byte, before types above 10 are stored as 10. A raw
            // 200 therefore supports loopback and ends up as type 10.
            if (type == 4 || type >= 8)
                phy.loopback_supported = TRUE;
            phy.clause22 = type == 2 || type == 5 ? TRUE : FALSE;
            phy.type = static_cast<mellis_eep_phy_type>(type > 10 ? 10u : type);
        }
        status = HuxReadEeprom16(Handle, address_word, &word);
        if (status == 0)
            phy.addr = high ? word >> 8 : word & 0xFFu;
    }
    HuxMaskedDebugPrint(kPhyMask, "_HuxMellisIdentifyPhy: Phy identified as PHY TYPE %d.\n",
                        static_cast<int>(phy.type));
    HuxMaskedDebugPrint(kPhyMask, "_HuxMellisIdentifyPhy: Phy address set to %d.\n", static_cast<int>(phy.addr));
    return status;
}

UINT32 _HuxMellisGetPhyAddress(HUX_ADAPTER_HANDLE Handle) { return MellisHwOf(Handle)->phy.addr; }

// The plain accessors take no device, so a clause-45 PHY is addressed at device 1. phy is a
// reference into the shared state, so the clause flag tested at the end is the one a first-use
// identification has just set.
HUX_STATUS _HuxMellisReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    if (phy.type == mellis_phy_none)
        (void)_HuxMellisIdentifyPhy(Handle);
    return phy.clause22 ? Read22(Handle, Register, Value) : Read45(Handle, 1, Register, Value);
}

HUX_STATUS _HuxMellisWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data) {
    const mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    if (phy.type == mellis_phy_none)
        (void)_HuxMellisIdentifyPhy(Handle);
    return phy.clause22 ? Write22(Handle, Register, Data) : Write45(Handle, 1, Register, Data);
}

HUX_STATUS _HuxMellisReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Device, HUX_REGISTER Register,
                                         UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    if (phy.type == mellis_phy_none) {
        // Unlike the other three register calls, this one stops when identification fails, and the
        // output stays unwritten.
        const HUX_STATUS status = _HuxMellisIdentifyPhy(Handle);
        if (status != 0)
            return status;
    }
    // A clause-22 PHY has no device level, so Device is ignored for it.
    return phy.clause22 ? Read22(Handle, Register, Value) : Read45(Handle, Device, Register, Value);
}

HUX_STATUS _HuxMellisWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Device, HUX_REGISTER Register,
                                          UINT16 Data) {
    const mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    if (phy.type == mellis_phy_none)
        (void)_HuxMellisIdentifyPhy(Handle);
    return phy.clause22 ? Write22(Handle, Register, Data) : Write45(Handle, Device, Register, Data);
}

HUX_STATUS _HuxMellisGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    if (!_HuxIsHandleValid(Handle) || PhyId == nullptr)
        return HUX_INVALID_PARAMETER;
    // A PHY that could not be identified, or whose identifier registers
    // could not be read, has no identifier to answer: the failure is the
    // answer and the output stays as it was (an identifier of 0 is the
    // answer of a PHY kind without identifier registers).
    HUX_STATUS status = _HuxMellisIdentifyPhy(Handle);
    if (status != 0)
        return status;
    mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    // Only types 4 to 9 are asked, and a nonzero identifier is kept, so the two registers are
    // normally read once. Nothing is stored unless both reads succeed.
    if (phy.id == 0 && phy.type >= 4 && phy.type <= 9) {
        UINT16 high = 0, low = 0;
        status = HuxReadPhyRegister16Ex(Handle, 1, 2, &high);
        if (status == 0)
            status = HuxReadPhyRegister16Ex(Handle, 1, 3, &low);
        if (status != 0)
            return status;
        // The low four bits are the revision and are kept out of the identifier, so that revisions
        // of one PHY compare equal. High 0x1234 and low 0x5678 give identifier 0x12345670 and
        // revision 8.
        phy.id = static_cast<UINT32>(high) << 16 | (low & 0xFFF0u);
        phy.revision = low & 0x000Fu;
    }
    *PhyId = phy.id;
    return HUX_SUCCESS;
}

// Running firmware keeps changing this register, so two samples 10 ms apart that differ prove it
// is alive. Equal samples, including two zeros, count as no heartbeat. Each call blocks for at
// least those 10 ms.
BOOLEAN _HuxMellisCheckPhyFwHeartbeat(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kPhyMask, "Entering Function _HuxMellisCheckPhyFwHeartbeat.\n");
    const UINT16 first = PhyRead(Handle, PortDevice(Handle, 3), 0xD7EE);
    HuxDelayMilliseconds(10);
    const UINT16 second = PhyRead(Handle, PortDevice(Handle, 3), 0xD7EE);
    if (first == second)
        return FALSE;
    HuxMaskedDebugPrint(kPhyMask, "HeartBeat found\n");
    return TRUE;
}

HUX_STATUS _HuxMellisInit10gbPhyFw(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 type = MellisHwOf(Handle)->phy.type;
    const bool optical = type == mellis_phy_type_sirvolen || type == mellis_phy_type_sfp_d;
    // The three settings that differ by kind: 0x0C, 0x08 and 1 for the two optical types, 0x04,
    // 0x38 and 0x13 otherwise.
    const UINT16 x = optical ? 0x0C : 0x04, y = optical ? 0x08 : 0x38, z = optical ? 1 : 0x13;
    // Register 0xC300 is cleared near the start and set to 2 as the last step, with the settings
    // written in between. New settings belong between those two writes.
    RunScript(Handle, {{true, 1, 0x0000, 0x8000},
                       {true, 1, 0xC300, 0},
                       {true, 1, 0xC316, 0x0A},
                       {true, 1, 0xC318, 0x52},
                       {true, 1, 0xC302, x},
                       {true, 1, 0xC319, y},
                       {true, 3, 0x0027, z},
                       {true, 1, 0xC31A, 0x98},
                       {true, 3, 0x0026, 0x0E00},
                       {true, 1, 0xD006, 7},
                       {true, 1, 0xD007, 0x0A},
                       {true, 1, 0xD008, 9},
                       {true, 3, 0x0028, 0xA528},
                       {true, 1, 0xC300, 2}});
    // After the fixed wait come up to ten tries of 1 ms plus the 10 ms heartbeat sample, so
    // failure is reported after roughly 800 ms.
    HuxDelayMilliseconds(690);
    for (int i = 0; i < 10; ++i) {
        HuxDelayMilliseconds(1);
        if (_HuxMellisCheckPhyFwHeartbeat(Handle))
            return HUX_SUCCESS;
    }
    return kInitFailed;
}

// Works from the type already stored and does not identify the PHY itself. With the type still
// none it takes the default branch and succeeds without doing anything, so identification has to
// come first.
HUX_STATUS _HuxMellisResetPhy(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kPhyMask, "Entering Function _HuxMellisResetPhy.\n");
    const mellis_phy_info& phy = MellisHwOf(Handle)->phy;
    switch (phy.type) {
    case mellis_phy_type_1g:
        return _HuxMellisInit1gbPhyFw(Handle);
    case mellis_phy_type_rostavan:
    case mellis_phy_type_sirvolen:
    case mellis_phy_type_sfp_d: {
        // A heartbeat means the firmware is already running, so the long start script is skipped.
        // The ready wait and the closing script follow in both cases.
        if (!_HuxMellisCheckPhyFwHeartbeat(Handle)) {
            const HUX_STATUS status = _HuxMellisInit10gbPhyFw(Handle);
            if (status != 0)
                return status;
        }
        const HUX_STATUS status = WaitForFirmwareReady(Handle);
        if (status != 0)
            return status;
        // These steps use device 1 as it stands, without the port offset that the start script
        // applies.
        RunScript(Handle, {{false, 1, 0xD003, 0},
                           {false, 1, 0xF00D, 0xFE},
                           {false, 1, 0xF00E, 0x32},
                           {false, 1, 0xF00F, 2},
                           {false, 1, 0xC314, 0x63}});
        return HUX_SUCCESS;
    }
    case mellis_phy_type_vindrel_key_kr: {
        // This kind is restarted without looking for a heartbeat first. Register 0x0026 gets
        // 0x0E03 when autoneg_advertised is exactly 1 and 0x0E00 for any other value.
        RunScript(Handle, {{true, 1, 0x0000, 0x8000},
                           {true, 1, 0xC300, 0},
                           {true, 1, 0xC302, 0x0C},
                           {true, 1, 0xC316, 0x0A},
                           {true, 1, 0xC318, 0x52},
                           {true, 1, 0xC31A, 0x80},
                           {true, 3, 0x0026, static_cast<UINT16>(phy.autoneg_advertised == 1 ? 0x0E03 : 0x0E00)},
                           {true, 1, 0xC319, 0x10},
                           {true, 3, 0x0027, 0x13},
                           {true, 1, 0xD006, 7},
                           {true, 1, 0xD007, 0x0A},
                           {true, 1, 0xD008, 9},
                           {true, 3, 0x0028, 0xA528},
                           {true, 3, 0x0022, 0x406D},
                           {true, 3, 0x0023, 0x20},
                           {true, 1, 0xC300, 2},
                           {true, 1, 0xD006, 0x0B},
                           {true, 1, 0xD007, 3},
                           {true, 1, 0xD008, 4}});
        HuxDelayMilliseconds(10);
        // The first of the eleven checks follows the 10 ms wait directly, the other ten a further
        // 100 ms each. With the 10 ms samples that allows about 1.1 seconds.
        for (int i = 0; i < 11; ++i) {
            if (i != 0)
                HuxDelayMilliseconds(100);
            if (_HuxMellisCheckPhyFwHeartbeat(Handle))
                return HUX_SUCCESS;
        }
        return kInitFailed;
    }
    default:
        return HUX_SUCCESS;
    }
}

// Bit 15 of register 0 is the standard software reset bit, which the PHY clears by itself when
// done. Through Read22 each poll takes at least 3 ms, so the hundred polls allow about 300 ms.
HUX_STATUS _HuxMellisReset1gbPhy(HUX_ADAPTER_HANDLE Handle) {
    (void)HuxWritePhyRegister16(Handle, 0, 0x8000);
    for (int i = 0; i < 100; ++i)
        if ((Phy22Read(Handle, 0) & 0x8000u) == 0)
            return HUX_SUCCESS;
    return kTimeout;
}

// Only switching loopback off is supported, and a request to enable it is refused before any
// register is touched.
HUX_STATUS _HuxMellisSet1gbPhyLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Enable)
        return kNotImplemented;
    // Clears bit 14, the standard loopback bit, and sets bits 12, 8 and 6: autonegotiation, full
    // duplex and the gigabit speed select. A control value of 0x4000 becomes 0x1140.
    const UINT16 control = Phy22Read(Handle, 0);
    (void)HuxWritePhyRegister16(Handle, 0, static_cast<UINT16>((control & 0xBFFFu) | 0x1140u));
    (void)Phy22Read(Handle, 0);
    (void)Phy22Read(Handle, 23);
    (void)Phy22Read(Handle, 30);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisInit1gbPhyFw(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kPhyMask, "Entering Function _HuxMellis1gbPhyFw.\n");
    const UINT32 p = MellisPortBase(Handle);
    // Replaces the three-bit field at bits 2 to 4 with 1 and keeps the rest. The 0x15 written by
    // the MAC script before queue creation becomes 0x05.
    IndexedWrite(Handle, p + kPhyInterface, (IndexedRead(Handle, p + kPhyInterface) & ~0x1Cu) | 0x04u);
    (void)Phy22Read(Handle, 1);
    (void)HuxWritePhyRegister16(Handle, 23, 0xB000);
    // The reset has to come before the advertisement changes, since it may restore the PHY's
    // defaults. After a timeout none of them is written. They clear bits 5 to 9 of register 4, the
    // 10 and 100 Mb/s abilities, and bit 8 of register 9, gigabit half duplex.
    const HUX_STATUS status = _HuxMellisReset1gbPhy(Handle);
    if (status != 0)
        return status;
    (void)_HuxMellisSet1gbPhyLoopback(Handle, FALSE);
    (void)HuxWritePhyRegister16(Handle, 25, 0xFFEE);
    (void)HuxWritePhyRegister16(Handle, 4, static_cast<UINT16>((Phy22Read(Handle, 4) & 0x3C1Fu) | 0xC000u));
    (void)Phy22Read(Handle, 4);
    (void)HuxWritePhyRegister16(Handle, 9, static_cast<UINT16>(Phy22Read(Handle, 9) & 0xFEFFu));
    (void)Phy22Read(Handle, 9);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxMellisInitializePhy(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kPhyMask, "Entering Function _HuxMellisInitializePhy.\n");
    (void)_HuxMellisIdentifyPhy(Handle);
    const UINT32 type = MellisHwOf(Handle)->phy.type;
    // Bits 2 to 4 become 5 and bit 0 is set, while bit 1 keeps its state: 0x1F turns into 0x17.
    if (type >= 4 && type <= 9) {
        // The port-0 register, on every port.
        IndexedWrite(Handle, kPhyInterface, (IndexedRead(Handle, kPhyInterface) & ~0x1Cu) | 0x15u);
        return HUX_SUCCESS;
    }
    // The 1-gigabit kind gets its full start script here, and its failure is passed on. The
    // remaining kinds need nothing at this point.
    if (type == mellis_phy_type_1g)
        return _HuxMellisInit1gbPhyFw(Handle);
    return HUX_SUCCESS;
}
