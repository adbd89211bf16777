// NVM of outside vendors' PHYs: an Aquantia-style flash behind the NVR
// interface of clause-45 device 30, and a Cortina-style EEPROM behind the
// engine in the PHY's registers.
//
// The NVR interface runs one SPI command per write of register 0x0100 with
// bit 15 set: the command's opcode in bits 7..0, bit 14 when it sends data
// (0x0105 holds bytes 0 and 1, 0x0104 bytes 2 and 3), bit 10 to keep a page
// program open; register 0xC450 counts its address, dummy and data bytes and
// 0x0102/0x0103 hold the address. Bit 15 reads 1 while the command runs,
// bit 8 while the interface is busy.
#include "huxphyflash.h"

#include "core/device_i.h"
#include "huxflash.h"

namespace {

// Debug masks sort the messages: the entry mask carries function traces and the reset-done
// message, the register mask failed register accesses, the sequence mask failed steps. 0x80180
// contains the bits of 0x180 plus bit 19, so the last two overlap.
constexpr UINT32 kEntryMask = 0x10000;
constexpr UINT32 kRegisterMask = 0x180;
constexpr UINT32 kSequenceMask = 0x80180;

// Register numbers within clause-45 device 30. Register 0x0000 is also used in device 1, where
// _HuxAquantiaResetPhy resets the whole PHY through it.
constexpr UINT16 kControl = 0x0000;
constexpr UINT16 kVersion = 0x0020;
constexpr UINT16 kNvrControl = 0x0100;
constexpr UINT16 kAddressHigh = 0x0102;
constexpr UINT16 kAddressLow = 0x0103;
constexpr UINT16 kDataHigh = 0x0104;
constexpr UINT16 kDataLow = 0x0105;
constexpr UINT16 kGlobalControl2 = 0xC001;
constexpr UINT16 kNvrResetControl = 0xC006;
constexpr UINT16 kNvrConfig = 0xC450;
constexpr UINT16 kProvisioning2 = 0xC451;
constexpr UINT16 kProvisioning3 = 0xC452;

// Bits of register 0x0100. Command words below are often written out in full: 0xC006 is 0x8000
// (start) plus 0x4000 (sends data) plus opcode 0x06, and 0x800B is start plus opcode 0x0B without
// sending.
constexpr UINT16 kStart = 0x8000;
constexpr UINT16 kBusy = 0x0100;
constexpr UINT16 kKeepOpen = 0x0400;

void Enter(const char* name) { HuxMaskedDebugPrint(kEntryMask, "Entering: %s\n", name); }

// Register access in the NVR device. The status comes back unchanged; `failure` is only the text
// to log, and leaving it out keeps a failed access silent so that the caller can report it itself.
HUX_STATUS Read(HUX_ADAPTER_HANDLE Handle, UINT16 Register, UINT16* Value, const char* failure = nullptr) {
    const HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, HUX_PHY_NVR_DEVICE, Register, Value);
    if (status != 0 && failure != nullptr)
        HuxMaskedDebugPrint(kRegisterMask, "%s", failure);
    return status;
}

HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT16 Register, UINT16 Value, const char* failure = nullptr) {
    const HUX_STATUS status = HuxWritePhyRegister16Ex(Handle, HUX_PHY_NVR_DEVICE, Register, Value);
    if (status != 0 && failure != nullptr)
        HuxMaskedDebugPrint(kRegisterMask, "%s", failure);
    return status;
}

bool IsDataFlash(HUX_ADAPTER_HANDLE Handle) { return Handle->PhyInfo.FlashInfo.Type == HUX_PHY_FLASH_TYPE_DATAFLASH; }

// Waits while register 0x0100 shows any of `bits`, at most 1 s.
HUX_STATUS WaitCommand(HUX_ADAPTER_HANDLE Handle, UINT16 Bits, const char* failure) {
    for (UINT32 poll = 0; poll < HUX_PHY_NVR_COMMAND_POLLS; ++poll) {
        UINT16 value = 0;
        const HUX_STATUS status = Read(Handle, kNvrControl, &value, failure);
        if (status != 0)
            return status;
        // Status reads, programs and erases wait for bit 15 alone; reads of flash data pass bit 8
        // as well, so that the data registers are fetched only after the interface itself is idle.
        if ((value & Bits) == 0)
            return HUX_SUCCESS;
        // A failed register read ends the wait at once, so a timeout means that the register was
        // readable but a bit stayed set.
        HuxDelayMicroseconds(10);
    }
    return HUX_TIMEOUT_ERROR;
}

// The low 16 bits of a 32-bit value and the high ones.
UINT16 Low(UINT32 value) { return static_cast<UINT16>(value); }
UINT16 High(UINT32 value) { return static_cast<UINT16>(value >> 16); }

// Ownership through the public call, taken only when the caller does not
// already hold it; answers whether it was taken here.
HUX_STATUS TakeUnlessHeld(HUX_ADAPTER_HANDLE Handle, bool* Taken) {
    *Taken = false;
    // A caller that already holds the flash keeps it across many byte accesses. `*Taken` stays
    // false then and also when acquiring fails, so the byte functions release only what they took
    // themselves.
    if (Handle->PhyInfo.FlashInfo.FlashAcquired == TRUE)
        return HUX_SUCCESS;
    const HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    *Taken = status == 0;
    return status;
}

// PHY flash ownership around a Cortina EEPROM access: a module without the
// ownership operation needs none.
class CortinaOwnership {
  public:
    // The constructor cannot report a failure, so callers have to look at status() before they
    // touch the EEPROM.
    explicit CortinaOwnership(HUX_ADAPTER_HANDLE Handle) : handle_(Handle) { take(); }
    ~CortinaOwnership() { give(); }
    CortinaOwnership(const CortinaOwnership&) = delete;
    CortinaOwnership& operator=(const CortinaOwnership&) = delete;
    HUX_STATUS status() const { return status_; }
    void give() {
        // Clearing the flag makes give() harmless when repeated: after an explicit give() the
        // destructor finds nothing held and does not release a second time.
        if (held_)
            (void)HuxReleasePhyFlashOwnership(handle_);
        held_ = false;
    }
    HUX_STATUS take() {
        status_ = HuxAcquirePhyFlashOwnership(handle_);
        // The flag is set from the raw result, before HUX_NOT_IMPLEMENTED is turned into success.
        // Such a module therefore counts as usable but not as held, and give() makes no release
        // call for it.
        held_ = status_ == 0;
        if (status_ == HUX_NOT_IMPLEMENTED)
            status_ = HUX_SUCCESS;
        return status_;
    }

  private:
    HUX_ADAPTER_HANDLE handle_;
    HUX_STATUS status_ = HUX_SUCCESS;
    bool held_ = false;
};

} // namespace

// ---- NVR interface registers -----------------------------------------------------------------

BOOLEAN _HuxAquantiaIsPhyNvrBusy(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaIsPhyNvrBusy");
    UINT16 value = 0;
    // A register that cannot be read counts as busy, so nobody starts a command on an interface in
    // an unknown state.
    if (Read(Handle, kNvrControl, &value, "Can't read PHY global control 2 register.\n") != 0)
        return TRUE;
    return (value & kBusy) != 0 ? TRUE : FALSE;
}

// Polls bit 8 every 10 ms, up to HUX_PHY_NVR_IDLE_POLLS times. Because a failed register read
// looks busy, a lasting read error also ends here as HUX_TIMEOUT_ERROR, not with its own status.
HUX_STATUS _HuxAquantiaWaitForNvr(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaWaitForNvr");
    for (UINT32 poll = 0; poll < HUX_PHY_NVR_IDLE_POLLS; ++poll) {
        if (!_HuxAquantiaIsPhyNvrBusy(Handle))
            return HUX_SUCCESS;
        HuxDelayMilliseconds(10);
    }
    HuxMaskedDebugPrint(kSequenceMask, "Timeout, PHY NVR is busy.\n");
    return HUX_TIMEOUT_ERROR;
}

// Sets how many data, dummy and address bytes the next commands carry. Data goes to bits 10..8,
// dummy to 6..4, address to 1..0: counts 4, 1 and 3 give 0x0413 over the kept bits. The counts
// stay until changed, so each command needs the right ones set before it starts. Larger values are
// cut by the masks: 8 data bytes would become 0.
HUX_STATUS _HuxAquantiaChangePhyNvrConfig(HUX_ADAPTER_HANDLE Handle, UINT32 DataBytes, UINT32 DummyBytes,
                                          UINT32 AddressBytes) {
    Enter("_HuxAquantiaChangePhyNvrConfig");
    UINT16 config = 0;
    HUX_STATUS status = Read(Handle, kNvrConfig, &config, "Can't read PHY NVR configuration register 1.\n");
    if (status != 0)
        return status;
    // Bits 15..11, 7 and 3..2 keep what they hold.
    config =
        static_cast<UINT16>((config & 0xF88Cu) | (DataBytes & 7u) << 8 | (DummyBytes & 7u) << 4 | (AddressBytes & 3u));
    return Write(Handle, kNvrConfig, config, "Can't write PHY NVR configuration register 1.\n");
}

// Splits the address over two registers: 0x12345 puts 0x0001 in 0x0102 and 0x2345 in 0x0103.
// Nothing reaches the flash until a command is started, and the command sends the address only if
// the configuration counts address bytes.
HUX_STATUS _HuxAquantiaSetPhyFlashOffset(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    Enter("_HuxAquantiaSetPhyFlashOffset");
    const HUX_STATUS status = Write(Handle, kAddressHigh, High(Offset), "Can't set required offset - high word.\n");
    if (status != 0)
        return status;
    return Write(Handle, kAddressLow, Low(Offset), "Can't set required offset - low word.\n");
}

HUX_STATUS _HuxAquantiaGetPhyFlashControl(HUX_ADAPTER_HANDLE Handle, UINT16* Status) {
    Enter("_HuxAquantiaGetPhyFlashControl");
    if (Status == nullptr)
        return HUX_INVALID_PARAMETER;
    // Reading the flash status reconfigures the interface to one data byte without address or
    // dummy bytes. This setting remains afterwards, so a caller that goes on with another kind of
    // command must set its own counts again.
    HUX_STATUS status = _HuxAquantiaChangePhyNvrConfig(Handle, 1, 0, 0);
    if (status != 0)
        return status;
    // The status opcode depends on the flash type: 0xD7 for a DataFlash, 0x05 for the others. Bit
    // 14 is clear because the byte comes from the flash.
    status =
        Write(Handle, kNvrControl, IsDataFlash(Handle) ? 0x80D7 : 0x8005, "Can't write command to external PHY.\n");
    if (status != 0)
        return status;
    status = WaitCommand(Handle, kStart, "Can't read data from PHY.\n");
    if (status != 0)
        return status;
    return Read(Handle, kDataLow, Status, "Can't read flash status register from external PHY.\n");
}

// Asks the flash chip itself, whereas _HuxAquantiaIsPhyNvrBusy asks the interface. A failed status
// read answers TRUE, so polling loops keep waiting up to their limit and do not take an unreadable
// flash for a finished one.
BOOLEAN _HuxAquantiaIsPhyFlashBusy(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaIsPhyFlashBusy");
    UINT16 status = 0;
    if (_HuxAquantiaGetPhyFlashControl(Handle, &status) != 0) {
        HuxMaskedDebugPrint(kRegisterMask, "Can't read PHY flash control register.\n");
        return TRUE;
    }
    // A DataFlash reports ready in bit 7, the others busy in bit 0.
    if (IsDataFlash(Handle))
        return (status & 0x80u) == 0 ? TRUE : FALSE;
    return (status & 0x01u) != 0 ? TRUE : FALSE;
}

// Sends the write-enable or write-disable opcode, 0x06 or 0x04, and proves the effect by reading
// the flash status back. Because of that read the interface is left with one data byte and no
// address, and callers have to restore their counts before the next command.
HUX_STATUS _HuxAquantiaEnablePhyFlashWrite(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    Enter("_HuxAquantiaEnablePhyFlashWrite");
    HUX_STATUS status = _HuxAquantiaChangePhyNvrConfig(Handle, 0, 0, 0);
    if (status != 0)
        return status;
    status = Write(Handle, kNvrControl, Enable ? 0xC006 : 0xC004, "Can't write command.\n");
    if (status != 0)
        return status;
    UINT16 flash_status = 0;
    status = _HuxAquantiaGetPhyFlashControl(Handle, &flash_status);
    if (status != 0) {
        HuxMaskedDebugPrint(kRegisterMask, "Can't read PHY flash control word.\n");
        return status;
    }
    // Bit 1 of the status is the write-enable state. With Enable TRUE a status of 0x02 succeeds
    // and 0x00 fails; with FALSE it is the reverse. Comparing with FALSE first lets every nonzero
    // Enable count as true.
    if (((flash_status & 0x2u) != 0) != (Enable != FALSE)) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't change flash write state.\n");
        return HUX_CONFIGURATION_FAILED;
    }
    return HUX_SUCCESS;
}

// ---- reset, version, taking the flash ----------------------------------------------------------

HUX_STATUS _HuxAquantiaResetPhy(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaResetPhy");
    UINT16 control = 0;
    // The reset goes through device 1, not the NVR device, so it calls the register functions
    // directly. Reading first keeps the other control bits when bit 15 is added.
    HUX_STATUS status = HuxReadPhyRegister16Ex(Handle, 1, kControl, &control);
    if (status != 0) {
        HuxMaskedDebugPrint(kRegisterMask, "Can't read control register.\n");
        return status;
    }
    status = HuxWritePhyRegister16Ex(Handle, 1, kControl, static_cast<UINT16>(control | 0x8000u));
    if (status != 0) {
        HuxMaskedDebugPrint(kRegisterMask, "Can't write control register.\n");
        return status;
    }
    // Bit 15 stays set until the reset is over. Each round sleeps before it reads, so the first
    // look comes after 100 ms and the last after 1500 ms; a failed read in between ends the wait
    // with that status.
    for (UINT32 poll = 1; poll <= 15; ++poll) {
        HuxDelayMilliseconds(100);
        status = HuxReadPhyRegister16Ex(Handle, 1, kControl, &control);
        if (status != 0) {
            HuxMaskedDebugPrint(kRegisterMask, "Can't read control register.\n");
            return status;
        }
        if ((control & 0x8000u) == 0) {
            HuxMaskedDebugPrint(kEntryMask, "PHY reset is done after %d ms.\n", static_cast<int>(poll * 100));
            return HUX_SUCCESS;
        }
    }
    return HUX_TIMEOUT_ERROR;
}

HUX_STATUS _HuxAquantiaGetExternalPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version) {
    Enter("_HuxAquantiaGetExternalPhyFirmwareVersion");
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    return Read(Handle, kVersion, Version, "Can't read PHY firmware version register.\n");
}

// Brings the interface into a state where the host can run commands. The steps run in a fixed
// order and the first failure returns at once, leaving the earlier register changes in place;
// nothing is rolled back here.
HUX_STATUS _HuxAquantiaAcquirePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaAcquirePhyFlash");
    HUX_STATUS status = Write(Handle, kProvisioning3, 3, "Can't write PHY provisioning 3 register.\n");
    if (status != 0)
        return status;
    UINT16 value = 0;
    if ((status = Read(Handle, kNvrControl, &value, "Can't read PHY NVR control register.\n")) != 0)
        return status;
    // Adds bit 13 and keeps what was read. Bit 15 of this register starts a command, so the value
    // written back must come from an idle interface; _HuxAquantiaPreparePhyFlash therefore waits
    // before it calls this function.
    if ((status = Write(Handle, kNvrControl, static_cast<UINT16>(value | 0x2000u),
                        "Can't write PHY NVR control register.\n")) != 0)
        return status;
    if ((status = Write(Handle, kGlobalControl2, 0x0041, "Can't write PHY global control 2 register.\n")) != 0)
        return status;
    if ((status = Read(Handle, kNvrResetControl, &value, "Can't read PHY NVR global reset control register.\n")) != 0)
        return status;
    // Bit 14 is set only when the register reads 0; any other content is left alone at this step.
    if (value == 0 &&
        (status = Write(Handle, kNvrResetControl, 0x4000, "Can't write PHY NVR global reset control register.\n")) != 0)
        return status;
    if ((status = Read(Handle, kControl, &value, "Can't read PHY standard control register.\n")) != 0)
        return status;
    if ((status = Write(Handle, kControl, static_cast<UINT16>(value | 0x8000u),
                        "Can't write PHY NVR standard control register.\n")) != 0)
        return status;
    // Bit 15 may already have cleared by itself. Only if it still reads 1 is it written back to 0,
    // with the other bits kept.
    if ((status = Read(Handle, kControl, &value, "Can't read PHY NVR standard control register.\n")) != 0)
        return status;
    if ((value & 0x8000u) != 0 && (status = Write(Handle, kControl, static_cast<UINT16>(value & ~0x8000u),
                                                  "Can't write PHY NVR standard control register.\n")) != 0)
        return status;
    // Gives the PHY 100 ms after the reset bit before bit 14 of 0xC006 is taken away. That bit is
    // tested in the fresh value, so it is cleared whether it was set above or found set.
    HuxDelayMilliseconds(100);
    if ((status = Read(Handle, kNvrResetControl, &value, "Can't read PHY NVR global reset control register.\n")) != 0)
        return status;
    if ((value & 0x4000u) != 0 && (status = Write(Handle, kNvrResetControl, static_cast<UINT16>(value & ~0x4000u),
                                                  "Can't write PHY NVR global reset control register.\n")) != 0)
        return status;
    return Write(Handle, kProvisioning2, 0x01FF, "Can't write PHY NVR provisioning 2 register.\n");
}

// Sends the four-byte sequence 3D 2A 80 A6. The opcode 0x3D comes from the control word, the other
// three are data: 0x802A holds byte 0 (2A) and byte 1 (80), 0x00A6 holds byte 2. Both data
// registers must be filled before the control write, which starts the command.
HUX_STATUS _HuxAquantiaChangePhyFlashPageSizeAt45bd041(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaChangePhyFlashPageSizeAt45bd041");
    HUX_STATUS status = _HuxAquantiaChangePhyNvrConfig(Handle, 3, 0, 0);
    if (status == 0)
        status = Write(Handle, kDataLow, 0x802A, "Can't write data low word.\n");
    if (status == 0)
        status = Write(Handle, kDataHigh, 0x00A6, "Can't write data high word.\n");
    if (status == 0)
        status = Write(Handle, kNvrControl, 0xC03D, "Can't write command.\n");
    if (status == 0)
        status = WaitCommand(Handle, kStart, "Can't read PHY NVR control register.\n");
    return status;
}

// Makes the flash usable in three steps: wait until the interface is idle, take it, and for a
// DataFlash check the page size. The flash type is read from the adapter, so the last step runs
// only if an earlier detection stored the DataFlash type.
HUX_STATUS _HuxAquantiaPreparePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaPreparePhyFlash");
    HUX_STATUS status = _HuxAquantiaWaitForNvr(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.\n");
        return status;
    }
    status = _HuxAquantiaAcquirePhyFlash(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't acquire PHY flash.\n");
        return status;
    }
    if (!IsDataFlash(Handle))
        return HUX_SUCCESS;
    UINT16 flash_status = 0;
    status = _HuxAquantiaGetPhyFlashControl(Handle, &flash_status);
    if (status != 0)
        return status;
    if ((flash_status & 0x1u) == 0) {
        // The DataFlash works with pages that are not a power of two: it is
        // set to the power-of-two size, which it takes only after a power
        // cycle.
        HuxMaskedDebugPrint(kSequenceMask, "PHY flash page size is not supported.\n");
        (void)_HuxAquantiaChangePhyFlashPageSizeAt45bd041(Handle);
        HuxMaskedDebugPrint(kSequenceMask, "PHY flash page size is changed.\n");
        HuxMaskedDebugPrint(kSequenceMask, "PowerOn reset is required.\n");
        // The failure is returned whatever became of the page size command, because the flash
        // cannot be used with the 256-byte pages assumed here until power has been cycled.
        return HUX_FLASH_WRITE_FAILED;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxAquantiaReleasePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaReleasePhyFlash");
    constexpr const char* kGlobalFailure = "Can't write PHY global control 2 register.\n";
    // Bit 15 of 0xC001 is raised in the second write, held for 200 ms and dropped again together
    // with bit 0 by the later 0x0040. The first write settles the low bits before the pulse
    // begins.
    HUX_STATUS status = Write(Handle, kGlobalControl2, 0x0041, kGlobalFailure);
    if (status == 0)
        status = Write(Handle, kGlobalControl2, 0x8041, kGlobalFailure);
    if (status != 0)
        return status;
    HuxDelayMilliseconds(200);
    if ((status = Write(Handle, kGlobalControl2, 0x0040, kGlobalFailure)) != 0)
        return status;
    UINT16 value = 0;
    if ((status = Read(Handle, kNvrControl, &value, "Can't read PHY NVR control register.\n")) != 0)
        return status;
    if ((status = Write(Handle, kNvrControl, value, "Can't write PHY NVR control register.\n")) != 0)
        return status;
    // Undoes the first step of _HuxAquantiaAcquirePhyFlash, which wrote 3 here. It comes last, so
    // a failure in an earlier step leaves the register at 3.
    return Write(Handle, kProvisioning3, 0, "Can't write PHY NVR provisioning 3 register.\n");
}

// ---- detection ------------------------------------------------------------------------------------

HUX_STATUS _HuxAquantiaDetectPhyFlash(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaDetectPhyFlash");
    UINT32 id = 0;
    (void)HuxGetPhyId(Handle, &id);
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.");
        return status;
    }
    // Every path from here gives ownership back.
    auto finish = [&](HUX_STATUS result) {
        (void)HuxReleasePhyFlashOwnership(Handle);
        return result;
    };
    // Opcode 0x9F asks for the flash's identification: no address, four bytes back, of which the
    // first three are used below.
    status = _HuxAquantiaChangePhyNvrConfig(Handle, 4, 0, 0);
    if (status == 0)
        status = Write(Handle, kNvrControl, 0x809F, "Can't write PHY NVR control register.\n");
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't execute NVR command.\n");
        return finish(status);
    }
    bool done = false;
    // Waits 1 ms before every look and needs both the start and the busy bit clear. A failed
    // register read returns its own status, while running out of polls is taken to mean that there
    // is no flash.
    for (UINT32 poll = 0; poll < HUX_PHY_NVR_DETECT_POLLS && !done; ++poll) {
        HuxDelayMilliseconds(1);
        UINT16 value = 0;
        status = Read(Handle, kNvrControl, &value, "Can't read PHY NVR control register.\n");
        if (status != 0)
            return finish(status);
        done = (value & (kStart | kBusy)) == 0;
    }
    if (!done) {
        HuxMaskedDebugPrint(kSequenceMask, "NVR command timed out.\n");
        return finish(HUX_FLASH_DOES_NOT_EXIST);
    }
    UINT16 low = 0;
    UINT16 high = 0;
    status = Read(Handle, kDataLow, &low, "Can't read PHY NVR data low register.\n");
    if (status == 0)
        status = Read(Handle, kDataHigh, &high, "Can't read PHY NVR data low register.\n");
    if (status != 0)
        return finish(status);
    // The identification bytes arrive low byte first. With low = 0x2020 and high = 0x0013 the
    // manufacturer is 0x20, the memory type 0x20 and the capacity 0x13, so Type becomes 0x2013 and
    // Size 0x80000.
    const UINT32 manufacturer = low & 0xFFu;
    const UINT32 memory_type = low >> 8;
    const UINT32 capacity = high & 0xFFu;
    HUX_PHY_FLASH_INFO& info = Handle->PhyInfo.FlashInfo;
    info.Vendor = manufacturer;
    info.Type = memory_type << 8 | capacity;
    // Size 0 marks an unknown part until a case below matches. Vendor and Type are already stored
    // by then, so they describe the chip that answered even if detection fails.
    info.Size = 0;
    if (manufacturer == 0x1F) {
        // For this manufacturer the low five bits of the memory type give the size, doubling with
        // each step from 0x40000 at 3. Memory type 0x24 leaves 4 after the mask, which is 0x80000.
        switch (memory_type & 0x1Fu) {
        case 3:
            info.Size = 0x40000;
            break;
        case 4:
            info.Size = 0x80000;
            break;
        case 5:
            info.Size = 0x100000;
            break;
        case 6:
            info.Size = 0x200000;
            break;
        default:
            break;
        }
    } else if (manufacturer == 0x20 || manufacturer == 0xC2 || manufacturer == 0xEF) {
        // For these three manufacturers only two capacity codes are accepted. Any other leaves
        // Size at 0, and the flash is reported as not existing although it answered.
        if (capacity == 0xFF)
            info.Size = 0x200000;
        else if (capacity == 0x13)
            info.Size = 0x80000;
    }
    if (info.Size == 0) {
        HuxMaskedDebugPrint(kSequenceMask, "PHY flash is not available.\n");
        return finish(HUX_FLASH_DOES_NOT_EXIST);
    }
    // Set only once a size is known, so a successful detection always comes with a nonzero Size.
    info.Detected = TRUE;
    return finish(HUX_SUCCESS);
}

// ---- bytes ---------------------------------------------------------------------------------------

HUX_STATUS _HuxAquantiaReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    Enter("_HuxAquantiaReadPhyFlash8");
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    bool taken = false;
    HUX_STATUS status = TakeUnlessHeld(Handle, &taken);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.\n");
        return status;
    }
    // Opcode 0x0B needs three address bytes and one dummy byte before the data. The counts are set
    // on every call because other commands, such as the status read, change them.
    status = _HuxAquantiaChangePhyNvrConfig(Handle, 1, 1, 3);
    if (status == 0 && (status = _HuxAquantiaSetPhyFlashOffset(Handle, Offset)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't set required offset for read.\n");
    if (status == 0)
        status = Write(Handle, kNvrControl, 0x800B, "Command write to NVR failed.\n");
    if (status == 0)
        status = WaitCommand(Handle, kStart | kBusy, "Can't read data from NVR interface.\n");
    UINT16 data = 0;
    if (status == 0)
        status = Read(Handle, kDataLow, &data, "Can't read data from NVR interface.\n");
    // The caller's byte is written only after every step has succeeded; on failure it keeps its
    // old value.
    if (status == 0)
        *Value = static_cast<UINT8>(data);
    // Reached after success and failure alike, since each step above is skipped once status is
    // nonzero. Ownership that the caller brought along is left with the caller.
    if (taken)
        (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxAquantiaWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    Enter("_HuxAquantiaWritePhyFlash8");
    bool taken = false;
    HUX_STATUS status = TakeUnlessHeld(Handle, &taken);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "ERROR: Failed to acquire PHY NVM ownership\n");
        return status;
    }
    status = _HuxAquantiaChangePhyNvrConfig(Handle, 1, 0, 3);
    if (status != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't change NVR configuration.\n");
    UINT32 size = 0;
    if (status == 0 && (status = HuxGetPhyFlashSize(Handle, &size)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't get flash size.\n");
    // Offsets count from 0, so the size itself is already outside: with 0x80000 bytes the last
    // valid offset is 0x7FFFF. Setting status instead of returning lets the cleanup at the end
    // still run.
    if (status == 0 && Offset >= size) {
        HuxMaskedDebugPrint(kSequenceMask, "Specified offset is not in range of flash.\n");
        status = HUX_INVALID_PARAMETER;
    }
    if (status == 0 && (status = _HuxAquantiaEnablePhyFlashWrite(Handle, TRUE)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't enable write in PHY flash.\n");
    // The write enable leaves the interface set for its status read (one
    // data byte, no address), and opcode 0x0B is a read: the byte goes out
    // as a one-byte page program with its three address bytes, or the flash
    // would never take it.
    if (status == 0 && (status = _HuxAquantiaChangePhyNvrConfig(Handle, 1, 0, 3)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't change NVR configuration.\n");
    if (status == 0 && (status = _HuxAquantiaSetPhyFlashOffset(Handle, Offset)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't set required offset for write.\n");
    if (status == 0)
        status = Write(Handle, kDataLow, Value, "Can't set data to write - low word.\n");
    // The start comes after the counts, the address and the data are in their registers. The
    // opcode is 0x82 for a DataFlash and 0x02 for the others; bit 10 stays clear, so the page
    // program closes after this single byte.
    if (status == 0)
        status = Write(Handle, kNvrControl, IsDataFlash(Handle) ? 0xC082 : 0xC002, "Command write to NVR failed.\n");
    if (status == 0)
        status = WaitCommand(Handle, kStart, "Can't read PHY NVR control register.\n");
    // Runs after a failure too, so that the flash is not left open for writing. Its result is
    // dropped, because the caller needs the status of the write itself.
    if (!IsDataFlash(Handle))
        (void)_HuxAquantiaEnablePhyFlashWrite(Handle, FALSE);
    if (taken)
        (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

// ---- images ----------------------------------------------------------------------------------------

HUX_STATUS _HuxAquantiaReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback) {
    Enter("_HuxAquantiaReadPhyFlashImage");
    if (Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.\n");
        return status;
    }
    // Counts and address are set once for the whole image. Within the loop nothing may run that
    // changes them, such as a flash status read, or the following groups would come back wrong.
    status = _HuxAquantiaChangePhyNvrConfig(Handle, 4, 1, 3);
    if (status == 0 && (status = _HuxAquantiaSetPhyFlashOffset(Handle, 0)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't set required offset for write.\n");
    // The interface moves the flash address on after every group.
    for (UINT32 offset = 0; status == 0 && offset < Length; offset += 4) {
        // Reports once per 256 bytes. The product is 64 bits wide because 100 * offset passes 32
        // bits for offsets above about 42.9 million. With Length 0x80000, offset 0x40000 reports
        // 50.
        if (Callback != nullptr && offset % 256 == 0)
            Callback(static_cast<UINT32>(100ull * offset / Length));
        status = Write(Handle, kNvrControl, 0x800B, "Can't write command to NVR.");
        if (status == 0 && (status = WaitCommand(Handle, kStart | kBusy, "PHY flash read error.")) != 0)
            HuxMaskedDebugPrint(kSequenceMask, "PHY flash read error.");
        UINT16 low = 0;
        UINT16 high = 0;
        if (status == 0)
            status = Read(Handle, kDataLow, &low, "Can't read data from PHY flash.");
        if (status == 0)
            status = Read(Handle, kDataHigh, &high, "Can't read data from PHY flash.");
        // Each register holds its earlier byte in the low half: low = 0x2211 and high = 0x4433
        // give 11 22 33 44 in the buffer.
        const UINT8 bytes[4] = {static_cast<UINT8>(low), static_cast<UINT8>(low >> 8), static_cast<UINT8>(high),
                                static_cast<UINT8>(high >> 8)};
        // Flash is read four bytes at a time even if Length is not a multiple of four. The extra
        // bytes are dropped here: with Length 6 the second group stores only bytes 4 and 5, so the
        // buffer is not overrun.
        for (UINT32 i = 0; status == 0 && i < 4 && offset + i < Length; ++i)
            Buffer[offset + i] = bytes[i];
    }
    // The last report comes also after a failed read: it ends the caller's
    // progress display, and the status tells how the read went.
    if (Callback != nullptr)
        Callback(100);
    (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

// Erases the whole chip. The caller must already hold the flash, as _HuxAquantiaErasePhyFlash and
// the image write do. Two waits follow the command: first for the interface to send it, then for
// the chip to finish erasing, which takes far longer.
HUX_STATUS _HuxAquantiaErasePhyFlashWithoutPreparing(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaErasePhyFlashWithoutPreparing");
    HUX_STATUS status;
    if (IsDataFlash(Handle)) {
        // A DataFlash takes the four bytes C7 94 80 9A: the opcode from the control word, then 94
        // and 80 from the low register and 9A from the high one.
        status = _HuxAquantiaChangePhyNvrConfig(Handle, 3, 0, 0);
        if (status == 0)
            status = Write(Handle, kDataLow, 0x8094, "Can't write data low word.\n");
        if (status == 0)
            status = Write(Handle, kDataHigh, 0x009A, "Can't write data low word.\n");
    } else {
        // Write enable has to come first, and since it ends with a status read, the data count is
        // put back to 0 before the erase opcode goes out alone.
        status = _HuxAquantiaEnablePhyFlashWrite(Handle, TRUE);
        if (status == 0)
            status = _HuxAquantiaChangePhyNvrConfig(Handle, 0, 0, 0);
    }
    if (status == 0)
        status = Write(Handle, kNvrControl, 0xC0C7, "Can't write command.\n");
    if (status == 0)
        status = WaitCommand(Handle, kStart, "Can't read PHY NVR control register.\n");
    if (status == 0) {
        // Timeout is the assumed result until a poll finds the chip idle. A status that cannot be
        // read counts as busy, so that case ends as a timeout as well.
        status = HUX_TIMEOUT_ERROR;
        for (UINT32 poll = 0; poll < HUX_PHY_FLASH_ERASE_POLLS; ++poll) {
            if (!_HuxAquantiaIsPhyFlashBusy(Handle)) {
                UINT16 flash_status = 0;
                // Being idle does not mean that the erase worked, so the status is read once more
                // and bit 5 (0x20) is taken as the error flag.
                status = _HuxAquantiaGetPhyFlashControl(Handle, &flash_status);
                if (status != 0) {
                    HuxMaskedDebugPrint(kRegisterMask, "Can't read PHY flash control register.\n");
                } else if ((flash_status & 0x20u) != 0) {
                    HuxMaskedDebugPrint(kSequenceMask, "Erase error.\n");
                    status = HUX_FLASH_ERASE_FAILED;
                }
                break;
            }
            HuxDelayMilliseconds(100);
        }
    }
    (void)_HuxAquantiaEnablePhyFlashWrite(Handle, FALSE);
    return status;
}

HUX_STATUS _HuxAquantiaErasePhyFlash(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxAquantiaErasePhyFlash");
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.");
        return status;
    }
    // This wrapper exists for callers that do not hold the flash yet. The image write calls the
    // inner function directly, because it has already taken ownership itself.
    status = _HuxAquantiaErasePhyFlashWithoutPreparing(Handle);
    (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxAquantiaWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                          BOOLEAN IsEraseRequired, HUX_WRITE_FLASH_CALLBACK Callback) {
    Enter("_HuxAquantiaWritePhyFlashImage");
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HuxAcquirePhyFlashOwnership(Handle);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Waiting for NVR interface timeout.\n");
        return status;
    }
    // A failed erase does not return here: the nonzero status keeps the page loop from starting,
    // and control falls through to the write disable and the release at the end.
    if (IsEraseRequired && (status = _HuxAquantiaErasePhyFlashWithoutPreparing(Handle)) != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't erase PHY flash.\n");
    const bool data_flash = IsDataFlash(Handle);
    const UINT16 program = data_flash ? 0xC082 : 0xC002;
    // Rounds up to whole pages, so a Length of 300 makes 2 pages. Length 0 makes none, and the
    // loop with its division by Length is never entered.
    const UINT32 pages = (Length + 255) / 256;
    for (UINT32 page = 0; status == 0 && page < pages; ++page) {
        // SPI flashes drop the write enable after each page program, so it has to be given again
        // for every page. The break leads to the cleanup below and keeps the status.
        if (!data_flash && (status = _HuxAquantiaEnablePhyFlashWrite(Handle, TRUE)) != 0) {
            HuxMaskedDebugPrint(kSequenceMask, "Can't enable write in PHY flash.\n");
            break;
        }
        // Has to follow the write enable, whose status read left one data byte and no address. The
        // address is set once per page, and the 64 groups continue from it: page 2 starts at
        // 0x200.
        status = _HuxAquantiaChangePhyNvrConfig(Handle, 4, 0, 3);
        if (status == 0 && (status = _HuxAquantiaSetPhyFlashOffset(Handle, page * 256)) != 0)
            HuxMaskedDebugPrint(kSequenceMask, "Can't set required offset for write.\n");
        // 64 data words; every one but the last keeps the page program open.
        for (UINT32 group = 0; status == 0 && group < 64; ++group) {
            const UINT32 at = page * 256 + group * 4;
            // Fills up the last page with 0xFF, which programs no bits in an erased flash. With
            // Length 300, page 1 gets image bytes 256 to 299 and then 212 fill bytes; nothing is
            // read past the end of the image.
            auto byte = [&](UINT32 i) -> UINT16 { return at + i < Length ? Image[at + i] : 0xFF; };
            status = Write(Handle, kDataLow, static_cast<UINT16>(byte(0) | byte(1) << 8));
            if (status == 0)
                status = Write(Handle, kDataHigh, static_cast<UINT16>(byte(2) | byte(3) << 8));
            // Bit 10 tells the interface to expect more data for the same page: on a non-DataFlash
            // groups 0 to 62 write 0xC402 and group 63 writes 0xC002. That last one ends the
            // command, upon which the chip begins to program.
            if (status == 0)
                status = Write(Handle, kNvrControl, static_cast<UINT16>(group < 63 ? program | kKeepOpen : program));
            if (status == 0)
                status = WaitCommand(Handle, kStart, "Can't write command to NVR.");
            if (status != 0)
                HuxMaskedDebugPrint(kSequenceMask, "Can't write command to NVR.");
        }
        // The next page may start only when the chip has finished this one. As in the erase,
        // timeout is the result unless a poll, 100 microseconds apart, sees the chip idle.
        if (status == 0) {
            status = HUX_TIMEOUT_ERROR;
            for (UINT32 poll = 0; poll < HUX_PHY_FLASH_PROGRAM_POLLS; ++poll) {
                if (!_HuxAquantiaIsPhyFlashBusy(Handle)) {
                    status = HUX_SUCCESS;
                    break;
                }
                HuxDelayMicroseconds(100);
            }
        }
        // The percentage is that of the page's start: four pages of a 1024-byte image report 0,
        // 25, 50 and 75. Since page * 256 is below Length, it stays below 100; the 64-bit product
        // prevents overflow with large images.
        if (status == 0 && Callback != nullptr)
            Callback(static_cast<UINT32>(static_cast<UINT64>(page) * 25600 / Length));
    }
    // The last page's report and the end's: 100 twice.
    if (status == 0 && Callback != nullptr) {
        Callback(100);
        Callback(100);
    }
    // Reached after success and failure alike. A DataFlash got no write enable in the page loop,
    // so it needs no disable here.
    if (!data_flash)
        (void)_HuxAquantiaEnablePhyFlashWrite(Handle, FALSE);
    (void)HuxReleasePhyFlashOwnership(Handle);
    return status;
}

// ---- 16- and 32-bit PHY flash access (big-endian) ---------------------------------------------------

HUX_STATUS _HuxReadPhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Value) {
    Enter("_HuxReadPhyFlash16");
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 high = 0;
    UINT8 low = 0;
    // Most significant byte first: 0x12 at Offset and 0x34 at Offset + 1 give 0x1234. The bytes
    // come through the general HuxReadPhyFlash8, not a vendor's function, and `*Value` changes
    // only when both reads succeed.
    HUX_STATUS status = HuxReadPhyFlash8(Handle, Offset, &high);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't read data from PHY flash - high byte.\n");
        return status;
    }
    status = HuxReadPhyFlash8(Handle, Offset + 1, &low);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't read data from PHY flash - low byte.\n");
        return status;
    }
    *Value = static_cast<UINT16>(high << 8 | low);
    return HUX_SUCCESS;
}

// Built from two 16-bit reads, the high word at the lower offset, so the bytes 12 34 56 78 give
// 0x12345678. A failure in either half leaves `*Value` untouched.
HUX_STATUS _HuxReadPhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    Enter("_HuxReadPhyFlash32");
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT16 high = 0;
    UINT16 low = 0;
    HUX_STATUS status = HuxReadPhyFlash16(Handle, Offset, &high);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't read data from PHY flash - high word.\n");
        return status;
    }
    status = HuxReadPhyFlash16(Handle, Offset + 2, &low);
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't read data from PHY flash - low word.\n");
        return status;
    }
    *Value = static_cast<UINT32>(high) << 16 | low;
    return HUX_SUCCESS;
}

// The high byte goes to the lower offset, matching _HuxReadPhyFlash16. The two writes are
// separate: if the second fails, the first byte has already been changed in the flash.
HUX_STATUS _HuxWritePhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value) {
    Enter("_HuxWritePhyFlash16");
    HUX_STATUS status = HuxWritePhyFlash8(Handle, Offset, static_cast<UINT8>(Value >> 8));
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't write data to PHY flash - high byte.\n");
        return status;
    }
    status = HuxWritePhyFlash8(Handle, Offset + 1, static_cast<UINT8>(Value));
    if (status != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't write data to PHY flash - low byte.\n");
    return status;
}

// Splits the value into words in the same order as the 32-bit read: 0x12345678 stores 0x1234 at
// Offset and 0x5678 at Offset + 2. A failed second half leaves the first half written.
HUX_STATUS _HuxWritePhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    Enter("_HuxWritePhyFlash32");
    HUX_STATUS status = HuxWritePhyFlash16(Handle, Offset, High(Value));
    if (status != 0) {
        HuxMaskedDebugPrint(kSequenceMask, "Can't write data to PHY flash - high word.\n");
        return status;
    }
    status = HuxWritePhyFlash16(Handle, Offset + 2, Low(Value));
    if (status != 0)
        HuxMaskedDebugPrint(kSequenceMask, "Can't write data to PHY flash - low word.\n");
    return status;
}

// ---- Cortina-style EEPROM ------------------------------------------------------------------------------

namespace {

// The EEPROM engine's registers. An access puts the byte offset in 0x5007, for a write also the
// data in 0x5009, then starts with command 1 (read) or 2 (write) in 0x5005 and waits for bit 0 of
// 0x5006; read data appears in 0x5008.
constexpr UINT16 kCortinaCommand = 0x5005;
constexpr UINT16 kCortinaStatus = 0x5006;
constexpr UINT16 kCortinaAddress = 0x5007;
constexpr UINT16 kCortinaReadData = 0x5008;
constexpr UINT16 kCortinaWriteData = 0x5009;
// With 1 ms between polls, one byte may take about half a second before it counts as failed.
constexpr UINT32 kCortinaPolls = 501;

// Records a found PHY. The stored address is what the Cortina register functions use later; it is
// an I2C address in 8-bit form or an MDIO address, depending on which detection ran.
void Detected(HUX_ADAPTER_HANDLE Handle, UINT32 Address) {
    Handle->PhyInfo.PhyAddress = Address;
    Handle->PhyInfo.EepromInfo.Size = HUX_CORTINA_EEPROM_SIZE;
    Handle->PhyInfo.EepromInfo.Detected = TRUE;
    HuxMaskedDebugPrint(0x200, "Detected Cortina PHY at address 0x%04X\n", Address);
}

// Polls the engine's completion bit, 1 ms apart.
HUX_STATUS WaitEeprom(HUX_ADAPTER_HANDLE Handle, HUX_STATUS Timeout) {
    for (UINT32 poll = 0; poll < kCortinaPolls; ++poll) {
        UINT16 status = 0;
        // A register error is passed on as it is; only running out of polls gives the caller's own
        // `Timeout` code, which tells a failed read from a failed write.
        const HUX_STATUS result = HuxReadPhyRegister16(Handle, kCortinaStatus, &status);
        if (result != 0)
            return result;
        if ((status & 0x1u) != 0)
            return HUX_SUCCESS;
        HuxDelayMilliseconds(1);
    }
    return Timeout;
}

// Gives ownership up for 5 ms and takes it again.
HUX_STATUS Pause(CortinaOwnership& Ownership) {
    Ownership.give();
    HuxDelayMilliseconds(5);
    // Ownership may be lost here. The error then stops the image loop, and since nothing is held,
    // the destructor releases nothing. On a module without the ownership operation this is just a
    // 5 ms delay.
    return Ownership.take();
}

} // namespace

HUX_STATUS _HuxCortinaGetPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version) {
    Enter("_HuxCortinaGetPhyFirmwareVersion");
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_STATUS status = HuxReadPhyRegister16(Handle, 0x0022, Version);
    if (status != 0)
        HuxMaskedDebugPrint(kRegisterMask, "ERROR: Can't read PHY global control 2 register.\n");
    return status;
}

HUX_STATUS _HuxCortinaDetectI2CPhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxCortinaDetectI2CPhyEeprom");
    UINT32 id = 0;
    (void)HuxGetPhyId(Handle, &id);
    UINT16 value = 0;
    // Tries address 0xBE first and scans only if the PHY identifier is not found there. A match
    // needs both a successful transfer and the right value in register 0, so other devices on the
    // bus are passed over.
    if (HuxReadI2CCombined(Handle, 0, &value, 0xBE) == 0 && value == HUX_CORTINA_PHY_ID) {
        Detected(Handle, 0xBE);
        return HUX_SUCCESS;
    }
    // In an 8-bit I2C address bit 0 is the direction bit, so only even values are distinct
    // devices: 0, 2, up to 254 makes 128 addresses. The counter is 32 bits wide, so it can pass
    // 254 and end the loop.
    for (UINT32 address = 0; address <= 254; address += 2) {
        value = 0;
        if (HuxReadI2CCombined(Handle, 0, &value, static_cast<UINT8>(address)) == 0 && value == HUX_CORTINA_PHY_ID) {
            Detected(Handle, address);
            return HUX_SUCCESS;
        }
    }
    if (Handle->PhyInfo.EepromInfo.Detected == TRUE)
        HuxMaskedDebugPrint(0x200, "Detected Cortina PHY at address 0x%04X\n", Handle->PhyInfo.PhyAddress);
    else
        HuxMaskedDebugPrint(kSequenceMask, "Unable to detect Cortina PHY!\n");
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _HuxCortinaDetectMdioPhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxCortinaDetectMdioPhyEeprom");
    // Kept because the scan below changes the adapter's PHY address. The address in use is tried
    // first, without changing anything.
    const UINT32 original = HuxGetPhyAddress(Handle);
    UINT16 value = 0;
    if (HuxReadPhyRegister16Ex(Handle, 0, 0, &value) == 0 && value == HUX_CORTINA_PHY_ID) {
        Detected(Handle, HuxGetPhyAddress(Handle));
        return HUX_SUCCESS;
    }
    // MDIO addresses have five bits, hence 0 to 31. On a match the adapter stays set to the
    // address found.
    for (UINT32 address = 0; address < 32; ++address) {
        (void)HuxSetPhyAddress(Handle, address);
        value = 0;
        if (HuxReadPhyRegister16Ex(Handle, 0, 0, &value) == 0 && value == HUX_CORTINA_PHY_ID) {
            Detected(Handle, address);
            return HUX_SUCCESS;
        }
    }
    // Nothing answered: the adapter keeps the PHY address it had, so that
    // later PHY calls reach the same PHY as before.
    (void)HuxSetPhyAddress(Handle, original);
    HuxMaskedDebugPrint(kSequenceMask, "Unable to detect Cortina PHY!\n");
    return HUX_INVALID_PARAMETER;
}

// An invalid handle gives 0, which a caller cannot tell from a stored address of 0.
UINT32 _HuxCortinaGetI2CPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? Handle->PhyInfo.PhyAddress : 0;
}

// Uses the address stored by the detection, which must have run before. The I2C scan stores at
// most 0xFE, so the cast to eight bits loses nothing.
HUX_STATUS _HuxCortinaReadI2CPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    return HuxReadI2CCombined(Handle, static_cast<UINT16>(Register), Value,
                              static_cast<UINT8>(Handle->PhyInfo.PhyAddress));
}

HUX_STATUS _HuxCortinaWriteI2CPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value) {
    return HuxWriteI2CCombined(Handle, static_cast<UINT16>(Register), Value,
                               static_cast<UINT8>(Handle->PhyInfo.PhyAddress));
}

// Selects the Cortina PHY before every access, since the adapter's current PHY address may have
// been changed in between. The selection is not undone afterwards.
HUX_STATUS _HuxCortinaReadMdioPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value) {
    (void)HuxSetPhyAddress(Handle, Handle->PhyInfo.PhyAddress);
    return HuxReadPhyRegister16Ex(Handle, 0, Register, Value);
}

HUX_STATUS _HuxCortinaWriteMdioPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value) {
    (void)HuxSetPhyAddress(Handle, Handle->PhyInfo.PhyAddress);
    return HuxWritePhyRegister16Ex(Handle, 0, Register, Value);
}

// The caller must hold the EEPROM. Address and data have to be in place before command 2 starts
// the engine, and the function returns only when the byte is done. The address register takes 16
// bits, so offsets have to stay below 0x10000.
HUX_STATUS _HuxCortinaWritePhyEeprom8Unlocked(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    HUX_STATUS status = HuxWritePhyRegister16(Handle, kCortinaAddress, static_cast<UINT16>(Offset));
    if (status == 0)
        status = HuxWritePhyRegister16(Handle, kCortinaWriteData, Value);
    if (status == 0)
        status = HuxWritePhyRegister16(Handle, kCortinaCommand, 2);
    if (status != 0)
        return status;
    return WaitEeprom(Handle, HUX_EEPROM_WRITE_FAILURE);
}

// Counterpart of the unlocked write, under the same ownership rule. The data register is valid
// only after the completion bit, so it is read after the wait, and `*Value` changes only on
// success.
HUX_STATUS _HuxCortinaReadPhyEeprom8Unlocked(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = HuxWritePhyRegister16(Handle, kCortinaAddress, static_cast<UINT16>(Offset));
    if (status == 0)
        status = HuxWritePhyRegister16(Handle, kCortinaCommand, 1);
    if (status == 0)
        status = WaitEeprom(Handle, HUX_EEPROM_READ_FAILURE);
    UINT16 data = 0;
    if (status == 0)
        status = HuxReadPhyRegister16(Handle, kCortinaReadData, &data);
    if (status == 0)
        *Value = static_cast<UINT8>(data);
    return status;
}

// Takes and gives back ownership for a single byte; the guard's destructor releases it on every
// return. Image loops use the unlocked form to avoid doing this for each byte.
HUX_STATUS _HuxCortinaReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value) {
    Enter("_HuxCortinaReadPhyEeprom8");
    CortinaOwnership ownership(Handle);
    if (ownership.status() != 0)
        return ownership.status();
    return _HuxCortinaReadPhyEeprom8Unlocked(Handle, Offset, Value);
}

HUX_STATUS _HuxCortinaWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value) {
    Enter("_HuxCortinaWritePhyEeprom8");
    CortinaOwnership ownership(Handle);
    if (ownership.status() != 0)
        return ownership.status();
    return _HuxCortinaWritePhyEeprom8Unlocked(Handle, Offset, Value);
}

// Overwrites one byte only; the rest of the EEPROM keeps its content.
HUX_STATUS _HuxCortinaErasePhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxCortinaErasePhyEeprom");
    // Without its first byte the image is not valid.
    return _HuxCortinaWritePhyEeprom8(Handle, 0, 0);
}

HUX_STATUS _HuxCortinaReloadPhyEeprom(HUX_ADAPTER_HANDLE Handle) {
    Enter("_HuxCortinaReloadPhyEeprom");
    // Leaves 100 ms before the reload is triggered and 500 ms after it. The second delay is spent
    // even if the register write failed, and that write's status is the result.
    HuxDelayMilliseconds(100);
    const HUX_STATUS status = HuxWritePhyRegister16(Handle, 0x000D, 0xDEAD);
    HuxDelayMilliseconds(500);
    return status;
}

HUX_STATUS _HuxCortinaReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback) {
    Enter("_HuxCortinaReadPhyEepromImage");
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    CortinaOwnership ownership(Handle);
    // If ownership was refused, the nonzero status skips the loop and is returned. A Length of 0
    // succeeds without reading anything or calling the callback.
    HUX_STATUS status = ownership.status();
    for (UINT32 i = 0; status == 0 && i < Length; ++i) {
        if (Callback != nullptr && i % 256 == 0)
            Callback(static_cast<UINT32>(100ull * i / Length));
        status = _HuxCortinaReadPhyEeprom8Unlocked(Handle, i, &Image[i]);
        // The firmware gets the EEPROM every 512 bytes, after byte 0 too.
        if (status == 0 && i % 512 == 0)
            status = Pause(ownership);
    }
    return status;
}

// The erase flag has no name because it is not used: every byte is simply written over. The order
// of the writes protects the image: byte 0 is zeroed first, bytes 1 onwards follow, and the real
// byte 0 goes in last.
HUX_STATUS _HuxCortinaWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, BOOLEAN,
                                          HUX_WRITE_FLASH_CALLBACK Callback) {
    Enter("_HuxCortinaWritePhyEepromImage");
    // An empty image writes nothing.
    if (Image == nullptr || Length == 0)
        return HUX_INVALID_PARAMETER;
    CortinaOwnership ownership(Handle);
    if (ownership.status() != 0)
        return ownership.status();
    HUX_STATUS status = HuxWritePhyRegister16(Handle, 0x0011, 1);
    if (status != 0) {
        ownership.give();
        return status;
    }
    // Byte 0 stays 0 until the rest is in, so that only a complete image
    // becomes valid.
    status = _HuxCortinaWritePhyEeprom8Unlocked(Handle, 0, 0);
    // Starts at 1 because byte 0 waits for the end. An error here, or ownership lost in Pause,
    // returns with byte 0 still 0, so the partly written image does not count as valid.
    for (UINT32 i = 1; status == 0 && i < Length; ++i) {
        if (Callback != nullptr && i % 256 == 0)
            Callback(static_cast<UINT32>(100ull * i / Length));
        status = _HuxCortinaWritePhyEeprom8Unlocked(Handle, i, Image[i]);
        // Pauses after bytes 512, 1024 and so on, so that the firmware can get at the EEPROM
        // during a long write. Byte 0 is already 0 by then, so what it finds is marked as not
        // valid.
        if (status == 0 && i % 512 == 0)
            status = Pause(ownership);
    }
    if (status != 0)
        return status;
    // Completes the image, and therefore must come after all other bytes have been written without
    // error.
    status = _HuxCortinaWritePhyEeprom8Unlocked(Handle, 0, Image[0]);
    if (status != 0)
        return status;
    if (Callback != nullptr)
        Callback(100);
    (void)HuxWritePhyRegister16(Handle, 0x0011, 0);
    (void)HuxWritePhyRegister16(Handle, 0x0014, 0xD232);
    // Released before the reload, whose delays alone take 600 ms, so ownership is not held all
    // that time. The destructor then has nothing left to release.
    ownership.give();
    return _HuxCortinaReloadPhyEeprom(Handle);
}
