// The switch chip's SPI flash through the SPI master in the global space:
// ownership taken from the boot state machine, identification of the part,
// single reads and writes of 1, 2 or 4 bytes, bulk reads, page
// programming, chip, block and sector erases and the status-register
// write. A transfer moves at most four bytes; every routine brackets its
// transfers with ownership (unless the caller holds it) and with the
// controller's enable and disable.
#include <cstring>

#include "core/device_i_calls.h"
#include "core/devicegen_i.h"
#include "os/os_i.h"
#include "plimsk_i.h"

using namespace hux_plimsk;

namespace plimsk_flash_spi {

constexpr UINT32 kFlashMask = 0x80000;
// Bit 0 is the claim: acquiring waits for it to read clear and then writes 1, and releasing clears
// that bit alone.
constexpr HUX_REGISTER kOwnership = 0x80000800u;
// The two halves of one 64-bit mask. It is saved in BsmInterruptMask and set to all ones while the
// flash is owned, then written back on release.
constexpr HUX_REGISTER kMaskLow = 0x80000442u;
constexpr HUX_REGISTER kMaskHigh = 0x80000443u;
constexpr HUX_REGISTER kDataOut = 0x80000C26u;
constexpr HUX_REGISTER kDataIn = 0x80000C27u;
constexpr HUX_REGISTER kHeader = 0x80000C28u;
constexpr HUX_REGISTER kControl = 0x80000C29u;

// Bit 10, bits 11-14 and bit 21 of the control register. The command bits start or shape a
// transfer, so they are cleared again after each one.
constexpr UINT32 kEnable = 0x400, kCommandBits = 0x7800, kBusy = 0x200000;
constexpr UINT32 kOneByteCommand = 0xC800; // header of one byte, then chip select released
constexpr UINT32 kAddressCommand = 0x4800; // header of four bytes, then chip select released
constexpr UINT32 kReleaseSelect = 0x4000;
// 0x8800 sends a one-byte header and 0x22000 reads one byte. kReleaseSelect is absent, so chip
// select stays low and kStatusNext can read a further status byte without sending the opcode
// again.
constexpr UINT32 kStatusFirst = 0x8800 | 0x22000;
constexpr UINT32 kStatusNext = 0x22000;
constexpr UINT32 kStream = 0x2000, kHeaderBit = 0x800;
// With the 10 ms pause after each poll, a part that never becomes ready holds the caller for at
// least 1000 seconds.
constexpr UINT32 kBusyPolls = 100001;
constexpr UINT32 kOwnershipTries = 10;
constexpr UINT32 kSectorBytes = 4096;
// Set for every identified part, whatever its real size. Bulk reads, image checks and region
// erases are bounded by this value, while single accesses are bounded by ActualFlashSize.
constexpr UINT32 kUsableFlashSize = 0x100000;
constexpr UINT8 kDataFlashMaker = 0x1F;
constexpr UINT32 kDataFlashOddPage = 528;
constexpr UINT32 kPageSizeCommand = 0x3D2A80A6u;

// The id holds the maker in its high byte and the device in its low byte, so 0x1F24 gives 0x1F.
UINT8 Maker(HUX_ADAPTER_HANDLE Handle) { return static_cast<UINT8>(Handle->FlashInfo.FlashId >> 8); }
// SmallSectorSize serves here as the program page in bytes, not as the erase unit, which is
// kSectorBytes. It can be 0, so the routines that divide by it substitute a default first.
UINT32 PageSize(HUX_ADAPTER_HANDLE Handle) { return Handle->FlashInfo.FlashChipInfo.SmallSectorSize; }
bool OddPages(HUX_ADAPTER_HANDLE Handle) {
    return Maker(Handle) == kDataFlashMaker && PageSize(Handle) == kDataFlashOddPage;
}

// The status is dropped and the value starts at 0. Code that must tell a failed access from a
// register value calls HuxReadMacRegister32 itself, as the ownership claim and the bulk read do.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Register, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Register, Value);
}

// The current control value with bits 0-10 kept, or only bit 10 (fresh).
UINT32 Kept(HUX_ADAPTER_HANDLE Handle) { return Read(Handle, kControl) & 0x7FFu; }
// Used by the commands that start a read and for the first word of each page in the page-by-page
// programming. It zeroes bits 0-9, which that programming prints as the speed. The command bits
// are dropped by both helpers, so a caller adds exactly those it wants.
UINT32 Fresh(HUX_ADAPTER_HANDLE Handle) { return Read(Handle, kControl) & kEnable; }

// The header has to be in place first, because the control write starts the transfer. A one-byte
// command has its opcode in the header's low byte, whereas a four-byte one has the opcode in the
// top byte and the address in the lower 24 bits.
HUX_STATUS Command(HUX_ADAPTER_HANDLE Handle, UINT32 Header, UINT32 Control) {
    Write(Handle, kHeader, Header);
    return _HuxPlimskSetSpiControlRegister(Handle, Control);
}
// Ends a transfer that was left open, such as a stream or a status poll. It sends no header and no
// data, since neither kHeaderBit nor kStream is set.
HUX_STATUS ReleaseSelect(HUX_ADAPTER_HANDLE Handle) {
    return _HuxPlimskSetSpiControlRegister(Handle, Kept(Handle) | kReleaseSelect);
}
HUX_STATUS WriteEnable(HUX_ADAPTER_HANDLE Handle) { return Command(Handle, 0x06, Kept(Handle) | kOneByteCommand); }
HUX_STATUS WriteDisable(HUX_ADAPTER_HANDLE Handle) { return Command(Handle, 0x04, Kept(Handle) | kOneByteCommand); }

// Ownership for one routine: taken through the public call unless the
// caller holds it (of either kind: asking for the other kind would give the
// caller's up), given back at the end only when taken here.
class Ownership {
  public:
    // When the caller already holds ownership, status_ stays HUX_SUCCESS and taken_ stays false,
    // so the destructor leaves the caller's claim alone. Routines must check status() before they
    // touch the controller.
    Ownership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) : handle_(Handle) {
        const HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
        if (flash.FlashReadOwnership || flash.FlashWriteOwnership)
            return;
        status_ = HuxAcquireFlashOwnership(Handle, Write);
        taken_ = status_ == HUX_SUCCESS;
    }
    ~Ownership() {
        if (taken_)
            (void)HuxReleaseFlashOwnership(handle_);
    }
    HUX_STATUS status() const { return status_; }

  private:
    HUX_ADAPTER_HANDLE handle_;
    HUX_STATUS status_ = HUX_SUCCESS;
    bool taken_ = false;
};

// The controller enabled for one routine.
class Controller {
  public:
    // Routines declare this after their Ownership object. Destructors run in reverse order, so the
    // controller is disabled before the flash is handed back.
    explicit Controller(HUX_ADAPTER_HANDLE Handle) : handle_(Handle) { _HuxPlimskEnableSpiController(Handle); }
    ~Controller() { _HuxPlimskDisableSpiController(handle_); }

  private:
    HUX_ADAPTER_HANDLE handle_;
};

bool Usable(HUX_ADAPTER_HANDLE Handle) { return _HuxIsHandleValid(Handle) && _HuxPlimskInterface(Handle) != nullptr; }

// No part was identified (no BAR4 access, or no JEDEC answer): there are no
// opcodes to send.
bool NoFlash(HUX_ADAPTER_HANDLE Handle) {
    // Only the does-not-exist answer counts. Any other result of the lookup lets the caller go on.
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr) == HUX_FLASH_DOES_NOT_EXIST;
}

// A 528-byte-page DataFlash takes no programs or erases until it has been
// power-cycled: they would reach untranslated addresses.
bool RefuseOddPages(HUX_ADAPTER_HANDLE Handle, const char* Routine) {
    // Reads have no such check, because DeviceAddress translates their addresses. The write path
    // puts the plain index into its header and therefore depends on this refusal.
    if (!OddPages(Handle))
        return false;
    HuxMaskedDebugPrint(kFlashMask, "%s: The flash page size is %d; power-cycle the part first.\n", Routine,
                        static_cast<int>(kDataFlashOddPage));
    return true;
}

// The device address of a byte: DataFlash pages of 528 bytes are addressed
// page << 10 | byte.
UINT32 DeviceAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    // With 528-byte pages, index 1000 is byte 472 of page 1 and becomes 1024 + 472 = 1496. With
    // any other page size the index is already the device address.
    if (PageSize(Handle) == kDataFlashOddPage)
        return (Index / kDataFlashOddPage) * 1024u + Index % kDataFlashOddPage;
    return Index;
}

// A single access of `Length` (0: one byte, 1: two, 2: four) at `Index`
// lies wholly inside the part, and inside what the header's 24 address
// bits reach; the end is computed wide, so that no index wraps back onto
// the part's first bytes.
bool InsidePart(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Length, const char* Routine) {
    // The 24 address bits reach 0x1000000 bytes, so a larger part is treated as if it ended there.
    // A size of 0 refuses every access.
    const UINT64 part = Handle->FlashInfo.ActualFlashSize < 0x1000000u ? Handle->FlashInfo.ActualFlashSize : 0x1000000u;
    // For a part of 0x100000 bytes, four bytes at 0xFFFFE would end at 0x100002 and are refused,
    // while two bytes there end exactly at 0x100000 and pass. Length must already be known to be
    // 0, 1 or 2, as it is used as a shift count.
    if (static_cast<UINT64>(Index) + (1u << Length) <= part)
        return true;
    HuxMaskedDebugPrint(kFlashMask, "%s: Byte index 0x%08x is past the flash part (0x%08x bytes).\n", Routine, Index,
                        static_cast<UINT32>(part));
    return false;
}

// A part still busy with an earlier program or erase ignores the next
// command: a write would then program bytes it never erased. Waits for it
// (as the busy wait after each command does) before a write starts.
bool StillBusy(HUX_ADAPTER_HANDLE Handle, const char* Routine) {
    // Needs ownership and an enabled controller, because the wait itself sends status commands. It
    // can block for the whole poll limit.
    if (!_HuxPlimskIsFlashBusy(Handle))
        return false;
    HuxMaskedDebugPrint(kFlashMask, "%s: The flash is still busy; nothing written.\n", Routine);
    return true;
}

// The byte count sits from bit 17 up: 1 gives 0x20000, 2 gives 0x40000, and a full word of four
// bytes is coded as 0.
UINT32 DataLength(UINT32 Length) { return Length == 0 ? 0x20000u : Length == 1 ? 0x40000u : 0u; }
UINT16 Swap16(UINT16 Value) { return static_cast<UINT16>((Value >> 8) | (Value << 8)); }
UINT32 Swap32(UINT32 Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

UINT32 ElapsedMs(UINT64 Start) {
    const UINT64 per_ms = HuxGetTimeStampsPerMillisecond();
    // An unknown time stamp rate gives 0 ms instead of a division by zero.
    return per_ms == 0 ? 0u : static_cast<UINT32>((HuxGetTimeStamp() - Start) / per_ms);
}

// Reports progress when `Done` has passed a multiple of 100 bytes.
void Progress(HUX_WRITE_FLASH_CALLBACK Callback, UINT32 Before, UINT32 Done, UINT32 Total) {
    // Comparing the hundreds limits the calls: going from 96 to 100 bytes of 400 reports 25, going
    // from 100 to 104 reports nothing. The last call need not say 100, since in steps of four a
    // total of 4096 last reports at 4000 bytes, 97 percent. The product is taken in 64 bits
    // because Done * 100 would overflow 32 bits above about 42 million bytes.
    if (Callback != nullptr && Total != 0 && Done / 100u != Before / 100u)
        Callback(static_cast<UINT32>(static_cast<UINT64>(Done) * 100u / Total));
}

} // namespace plimsk_flash_spi

using namespace plimsk_flash_spi;

// ---- the SPI master ----------------------------------------------------------------------

void _HuxPlimskEnableSpiController(HUX_ADAPTER_HANDLE Handle) {
    // Everything from bit 10 up is dropped before the enable bit is set, so no command bit left in
    // the register can start a transfer. Bits 0-9 are carried over.
    Write(Handle, kControl, (Read(Handle, kControl) & 0x3FFu) | kEnable);
}

void _HuxPlimskDisableSpiController(HUX_ADAPTER_HANDLE Handle) {
    // Clears the enable bit together with all higher bits and leaves bits 0-9 for the next routine
    // that enables the controller.
    Write(Handle, kControl, Read(Handle, kControl) & 0x3FFu);
}

// Runs one transfer: the write starts it, the loop waits for kBusy to clear, and the last write
// takes the command bits out again. Data for an outgoing transfer must already be in kDataOut, and
// incoming data is ready in kDataIn when this returns success.
HUX_STATUS _HuxPlimskSetSpiControlRegister(HUX_ADAPTER_HANDLE Handle, UINT32 Value) {
    HUX_STATUS status = HuxWriteMacRegister32(Handle, kControl, Value);
    if (status != HUX_SUCCESS)
        return status;
    HuxDelayMicroseconds(2);
    UINT32 value = Value;
    // At most 100 polls with 10 microseconds between them, so a stuck transfer costs about a
    // millisecond plus the register reads.
    for (UINT32 poll = 0; poll < 100; ++poll) {
        value = Read(Handle, kControl);
        if ((value & kBusy) == 0)
            break;
        HuxDelayMicroseconds(10);
    }
    if ((value & kBusy) != 0) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Busy bit still set!\n", __func__);
        status = HUX_TIMEOUT_ERROR;
    }
    // Done after a timeout too, so that the register does not keep a pending command. The length
    // bits are not part of this mask; Kept and Fresh drop them before the next transfer.
    Write(Handle, kControl, value & ~(kCommandBits | kBusy));
    return status;
}

// This waits for the part and does not merely ask: it returns FALSE as soon as the part is ready
// and TRUE only when the polls run out. Programs and erases call it after the command to wait for
// completion.
BOOLEAN _HuxPlimskIsFlashBusy(HUX_ADAPTER_HANDLE Handle) {
    // The two families report readiness the opposite way round. A DataFlash answers opcode 0xD7
    // with bit 7 set when ready, so 0x80 means ready. The others answer 0x05 with bit 0 set while
    // busy, so 0x03 means busy and 0x02 means ready.
    const bool data_flash = Maker(Handle) == kDataFlashMaker;
    Write(Handle, kHeader, data_flash ? 0xD7u : 0x05u);
    UINT32 status = 0;
    for (UINT32 poll = 0; poll < kBusyPolls; ++poll) {
        (void)_HuxPlimskSetSpiControlRegister(Handle, Kept(Handle) | (poll == 0 ? kStatusFirst : kStatusNext));
        status = Read(Handle, kDataIn) & 0xFFu;
        const bool ready = data_flash ? (status & 0x80u) != 0 : (status & 0x01u) == 0;
        // Chip select is still low from the polling and must be released on both ways out, or the
        // part would take the next opcode as part of the status read.
        if (ready) {
            (void)ReleaseSelect(Handle);
            return FALSE;
        }
        HuxDelayMilliseconds(10);
    }
    (void)ReleaseSelect(Handle);
    HuxMaskedDebugPrint(kFlashMask, "%s: Flash 0x%04x is still busy! (StatusReg=0x%02x, Timeout=%d)\n", __func__,
                        static_cast<UINT32>(Handle->FlashInfo.FlashId), status, static_cast<int>(kBusyPolls));
    return TRUE;
}

// ---- ownership -----------------------------------------------------------------------------

HUX_STATUS _HuxPlimskAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN) {
    // The unnamed parameter is ignored, so reading and writing make the same claim on the
    // hardware.
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr)
        return kHandleInvalid;
    // Ten tries with 800 ms after each one give the present owner about eight seconds to let go.
    for (UINT32 attempt = 0; attempt < kOwnershipTries; ++attempt) {
        // A register that cannot be read (no BAR4 access) grants nothing.
        UINT32 owner = 0;
        const HUX_STATUS read = HuxReadMacRegister32(Handle, kOwnership, &owner);
        if (read != HUX_SUCCESS)
            return read;
        if ((owner & 1u) == 0) {
            Write(Handle, kOwnership, 1);
            // The mask must be saved before the all-ones writes below. In the other order the
            // saved value would be all ones, and the release would leave it that way.
            plimsk->BsmInterruptMask =
                static_cast<UINT64>(Read(Handle, kMaskLow)) | static_cast<UINT64>(Read(Handle, kMaskHigh)) << 32;
            Write(Handle, kMaskLow, 0xFFFFFFFFu);
            Write(Handle, kMaskHigh, 0xFFFFFFFFu);
            HuxDelayMilliseconds(100);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(800);
    }
    HuxMaskedDebugPrint(kFlashMask, "%s: Failed to obtain flash ownership.\n", __func__);
    return HUX_TIMEOUT_ERROR;
}

HUX_STATUS _HuxPlimskReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr)
        return HUX_SUCCESS;
    // The mask goes back before the claim is dropped, so it is restored while the flash is still
    // owned. The release then clears bit 0 by a read and a write, which keeps the other bits of
    // the ownership register.
    Write(Handle, kMaskLow, static_cast<UINT32>(plimsk->BsmInterruptMask));
    Write(Handle, kMaskHigh, static_cast<UINT32>(plimsk->BsmInterruptMask >> 32));
    Write(Handle, kOwnership, Read(Handle, kOwnership) & ~1u);
    return HUX_SUCCESS;
}

// ---- identification ------------------------------------------------------------------------

HUX_STATUS _HuxPlimskGetFlashInformation(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Entering %s\n", __func__);
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    // An id that was found earlier is final: the part is not asked again as long as FlashId holds
    // something other than 0 or 0xFFFF.
    if (flash.FlashId != 0 && flash.FlashId < 0xFFFF) {
        HuxMaskedDebugPrint(0x10000, "Flash ID 0x%04X\n", static_cast<UINT32>(flash.FlashId));
        return HUX_SUCCESS;
    }
    HUX_PLIMSK_INTERFACE* plimsk = _HuxPlimskInterface(Handle);
    if (plimsk == nullptr || !plimsk->IsBar4Enabled) {
        HuxMaskedDebugPrint(kFlashMask, "%s: PEP does not have access to BAR4!\n", __func__);
        return kResourceUnavailable;
    }
    const HUX_STATUS owned = HuxAcquireFlashOwnership(Handle, FALSE);
    if (owned != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Error: Failed to obtain flash ownership.\n", __func__);
        (void)HuxReleaseFlashOwnership(Handle);
        return owned;
    }
    _HuxPlimskEnableSpiController(Handle);
    (void)Command(Handle, 0x9F, Fresh(Handle) | 0xE800);
    // The command's 0xE800 combines a one-byte header, a read of four bytes and the release of
    // chip select, so the whole answer is in this one word.
    const UINT32 jedec = Read(Handle, kDataIn);
    HuxMaskedDebugPrint(kFlashMask, "Detected Jedec ID is 0x%08x\n", jedec);
    // All zeros or all ones is what the bus gives when no part answers. FlashId is then left as it
    // was.
    if (jedec == 0 || jedec == 0xFFFFFFFFu) {
        HuxMaskedDebugPrint(kFlashMask, "%s: FAILED to read Flash Jedec ID.\n", __func__);
    } else {
        // The word holds maker, device and capacity from the top byte down. For 0xEF401400 the id
        // is 0xEF40, the capacity byte is 0x14, and the size is 1 << 20, one megabyte.
        UINT16 id = static_cast<UINT16>(jedec >> 16);
        const UINT8 maker = static_cast<UINT8>(id >> 8);
        const UINT8 device = static_cast<UINT8>(id);
        // A DataFlash has its size in the device byte instead. Device 0x24 gives (0x24 - 2) % 32 =
        // 2 and so 0x20000 << 2 = 0x80000 bytes. The remainder and the 0x1F mask keep the shift
        // counts below 32, beyond which a shift is undefined.
        const UINT32 size =
            maker == kDataFlashMaker ? 0x20000u << ((device - 2u) % 32u) : 1u << (((jedec >> 8) & 0xFFu) & 0x1Fu);
        // Stored before the table lookup, so a part that the table does not know still has its id
        // and sizes, though no opcodes from a row.
        flash.FlashId = id;
        flash.FlashChipInfo.FlashId = id;
        flash.ActualFlashSize = size;
        flash.UsableFlashSize = kUsableFlashSize;
        const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
        // The lookup takes a pointer it could write through, so it gets a copy and the detected id
        // stays intact.
        UINT16 lookup = id;
        if (!_HuxGetFlashChipInformationById(&lookup, &row) || row == nullptr) {
            HuxMaskedDebugPrint(kFlashMask, "%s: FAILED to get flash chip information.\n", __func__);
        } else {
            // The row describes the family; the part's own id and size stay.
            flash.FlashChipInfo = *row;
            flash.FlashChipInfo.FlashId = id;
            flash.FlashChipInfo.FlashSize = size;
            if (maker == kDataFlashMaker) {
                (void)Command(Handle, 0xD7, Kept(Handle) | 0x2E800);
                const UINT32 status = Read(Handle, kDataIn);
                HuxMaskedDebugPrint(kFlashMask, "Flash Status Register=0x%08x\n", status);
                // Bit 0 of the DataFlash status tells the page size: set for 512 bytes, clear for
                // 528.
                if ((status & 0x1u) != 0) {
                    flash.FlashChipInfo.SmallSectorSize = 512;
                } else {
                    // The part goes on using 528-byte pages until it is power-cycled, so this size
                    // is recorded even though the command to change it follows. It makes
                    // RefuseOddPages block programs and erases while reads use translated
                    // addresses.
                    flash.FlashChipInfo.SmallSectorSize = kDataFlashOddPage;
                    HuxMaskedDebugPrint(kFlashMask, "%s: Detected unsupported page size\n", __func__);
                    HuxMaskedDebugPrint(kFlashMask, "%s: *** Changing page size. Sending command 0x%08x\n", __func__,
                                        kPageSizeCommand);
                    (void)Command(Handle, kPageSizeCommand, Kept(Handle) | kAddressCommand);
                    HuxMaskedDebugPrint(kFlashMask, "POWER CYCLE IS REQUIRED FOR FURTHER OPERATION.\n");
                }
                if ((status & 0x2u) != 0)
                    HuxMaskedDebugPrint(kFlashMask, "Sector protection is enabled on this FLASH!\n");
            } else if (maker == 0x20 || maker == 0xEF) {
                HuxMaskedDebugPrint(kFlashMask, "%s: Setting SmallSectorSize to 256.\n", __func__);
                // Overrides the size from the table row. _HuxPlimskWriteWholeFlash starts a new
                // header at each multiple of it.
                flash.FlashChipInfo.SmallSectorSize = 256;
            }
            HuxMaskedDebugPrint(0x80200, "Flash ID: %04X, Size: 0x%08X (%d KB), Page size: %d.\n",
                                static_cast<UINT32>(id), size, static_cast<int>(size / 1024),
                                static_cast<int>(flash.FlashChipInfo.SmallSectorSize));
        }
    }
    _HuxPlimskDisableSpiController(Handle);
    (void)HuxReleaseFlashOwnership(Handle);
    // This is the ownership result, so it is success even when no part answered or the table has
    // no row. Callers learn about that from the id, which _HuxPlimskGetFlashChipId looks up for
    // this reason.
    return owned;
}

HUX_STATUS _HuxPlimskGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    // A failed identification takes precedence over the lookup result. The id is written to the
    // caller in both cases.
    const HUX_STATUS status = _HuxPlimskGetFlashInformation(Handle);
    *ChipId = Handle->FlashInfo.FlashId;
    return status != HUX_SUCCESS ? status : _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxPlimskGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    *Size = Handle->FlashInfo.UsableFlashSize;
    // The size is handed out even when this lookup reports an error, and it is the usable size,
    // not the part's real one. Nothing is identified here, so identification must have run before.
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

HUX_STATUS _HuxPlimskGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo) {
    *FlashInfo = Handle->FlashInfo;
    return _HuxLookupFlashChipIdAndStatus(Handle->FlashInfo.FlashId, nullptr);
}

// ---- single reads and writes ---------------------------------------------------------------

HUX_STATUS _HuxPlimskReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value, UINT32 Length) {
    // Length is a code, not a byte count. The check comes first because InsidePart shifts by it.
    if (Length > 2)
        return HUX_INVALID_PARAMETER;
    if (NoFlash(Handle))
        return HUX_FLASH_DOES_NOT_EXIST;
    if (!InsidePart(Handle, Index, Length, __func__))
        return HUX_FLASH_INDEX_BAD;
    Ownership ownership(Handle, FALSE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    UINT32 data = 0;
    HUX_STATUS status;
    {
        Controller controller(Handle);
        // Opcode in the top byte, address below: an opcode of 0x03 and address 0x1234 make
        // 0x03001234.
        const UINT32 header = static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.FastRead) << 24 |
                              (DeviceAddress(Handle, Index) & 0xFFFFFFu);
        status = Command(Handle, header, Fresh(Handle) | 0x6800 | DataLength(Length));
        // The first flash byte arrives in the highest byte used. Bytes 11 22 33 44 read as
        // 0x11223344, and the swap below turns that into 0x44332211, the value a little-endian
        // load of those bytes would give.
        data = Read(Handle, kDataIn);
        (void)ReleaseSelect(Handle);
    }
    *Value = Length == 0 ? (data & 0xFFu) : Length == 1 ? Swap16(static_cast<UINT16>(data)) : Swap32(data);
    return status;
}

HUX_STATUS _HuxPlimskWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Value, UINT32 Length) {
    if (Length > 2)
        return HUX_INVALID_PARAMETER;
    if (NoFlash(Handle))
        return HUX_FLASH_DOES_NOT_EXIST;
    if (!InsidePart(Handle, Index, Length, __func__))
        return HUX_FLASH_INDEX_BAD;
    // Also the reason why the header below can use Index directly, without DeviceAddress.
    if (RefuseOddPages(Handle, __func__))
        return kNotSupportedInMode;
    // The same swap as in the read, so a value written at an index reads back unchanged: the low
    // byte of Value goes to the lowest address.
    const UINT32 data = Length == 0   ? (Value & 0xFFu)
                        : Length == 1 ? Swap16(static_cast<UINT16>(Value))
                                      : Swap32(Value);
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    // Must come before the write enable, which a busy part would ignore along with the program
    // that follows.
    if (StillBusy(Handle, __func__))
        return HUX_TIMEOUT_ERROR;
    HUX_STATUS status = WriteEnable(Handle);
    const UINT32 header = static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.BulkWrite) << 24 | (Index & 0xFFFFFFu);
    // The data register is loaded before the command, because the command sends header and data in
    // one transfer.
    Write(Handle, kDataOut, data);
    const HUX_STATUS sent = Command(Handle, header, Kept(Handle) | 0x6800 | DataLength(Length));
    if (status == HUX_SUCCESS)
        status = sent;
    // Waits for the program to finish. A timeout here replaces any earlier error, while otherwise
    // the first error is the one returned.
    if (_HuxPlimskIsFlashBusy(Handle)) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash programming FAILED!\n", __func__);
        status = HUX_TIMEOUT_ERROR;
    } else if (status == HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash Write DONE.\n", __func__);
    }
    (void)WriteDisable(Handle);
    return status;
}

HUX_STATUS _HuxPlimskReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Value) {
    // A read refused before any transfer leaves the caller's value alone.
    UINT32 value = *Value;
    const HUX_STATUS status = _HuxPlimskReadFlash(Handle, Index, &value, 0);
    *Value = static_cast<UINT8>(value);
    return status;
}
HUX_STATUS _HuxPlimskReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value) {
    // Starts from the caller's value for the same reason as the one-byte read: a refused read then
    // writes the same value back.
    UINT32 value = *Value;
    const HUX_STATUS status = _HuxPlimskReadFlash(Handle, Index, &value, 1);
    *Value = static_cast<UINT16>(value);
    return status;
}
HUX_STATUS _HuxPlimskReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    return _HuxPlimskReadFlash(Handle, Index, Value, 2);
}
HUX_STATUS _HuxPlimskWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8 Value) {
    return _HuxPlimskWriteFlash(Handle, Index, Value, 0);
}
HUX_STATUS _HuxPlimskWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value) {
    return _HuxPlimskWriteFlash(Handle, Index, Value, 1);
}
HUX_STATUS _HuxPlimskWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Value) {
    return _HuxPlimskWriteFlash(Handle, Index, Value, 2);
}

// ---- bulk reads ----------------------------------------------------------------------------

HUX_STATUS _HuxPlimskReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Buffer, UINT32* Size,
                                   HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (NoFlash(Handle))
        return HUX_FLASH_DOES_NOT_EXIST;
    const UINT32 flash_size = Handle->FlashInfo.UsableFlashSize;
    // Size is both input and output. A null buffer or a range past the usable size puts the full
    // usable size into it, which tells the caller the upper limit. The sum is taken in 64 bits so
    // that a large offset cannot wrap below the limit.
    if (Buffer == nullptr || static_cast<UINT64>(Offset) + *Size > flash_size) {
        *Size = flash_size;
        return kNotEnoughSpace;
    }
    const UINT64 start = HuxGetTimeStamp();
    Ownership ownership(Handle, FALSE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    HUX_STATUS status = HUX_SUCCESS;
    {
        Controller controller(Handle);
        // The start address is sent once. Chip select stays low between the chunks, and the part
        // moves on through its addresses by itself.
        Write(Handle, kHeader,
              static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.FastRead) << 24 |
                  (DeviceAddress(Handle, Offset) & 0xFFFFFFu));
        for (UINT32 done = 0; done < *Size;) {
            // A size of 10 is read as 4, 4 and 2 bytes. A size of 0 skips the loop and succeeds.
            const UINT32 chunk = *Size - done < 4 ? *Size - done : 4;
            const UINT32 control =
                (done == 0 ? Fresh(Handle) | kHeaderBit : Kept(Handle)) | kStream | (chunk % 4u) << 19;
            status = _HuxPlimskSetSpiControlRegister(Handle, control);
            UINT32 data = 0;
            // Reads the register directly so that a failed access ends the loop instead of storing
            // zeros as flash content.
            if (status == HUX_SUCCESS)
                status = HuxReadMacRegister32(Handle, kDataIn, &data);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(kFlashMask, "ERROR 0x%X: Read flash failed.\n", status);
                break;
            }
            // The first byte is the highest one used: four bytes are taken with shifts 24, 16, 8
            // and 0, two bytes with 8 and 0. Pack builds outgoing words in the same order.
            for (UINT32 i = 0; i < chunk; ++i)
                Buffer[done + i] = static_cast<UINT8>(data >> (8u * (chunk - 1u - i)));
            const UINT32 before = done;
            done += chunk;
            // The percentage is of the whole usable flash, not of *Size, so a read of a small
            // region ends far below 100.
            Progress(DisplayPercent, before, done, flash_size);
        }
        (void)ReleaseSelect(Handle);
    }
    HuxMaskedDebugPrint(kFlashMask, "%s: ReadFlash TimeElapsed: %d ms.\n", __func__,
                        static_cast<int>(ElapsedMs(start)));
    return status;
}

HUX_STATUS _HuxPlimskReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                    HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 flash_size = Handle->FlashInfo.UsableFlashSize;
    // A caller can ask for the size needed by passing a null buffer or a size that is too small,
    // and then call again with enough room.
    if (Buffer == nullptr || *Size < flash_size) {
        *Size = flash_size;
        return kNotEnoughSpace;
    }
    *Size = flash_size;
    return _HuxPlimskReadFlashData(Handle, 0, Buffer, Size, DisplayPercent);
}

// ---- write enable ---------------------------------------------------------------------------

HUX_STATUS _HuxPlimskFlashWriteEnable(HUX_ADAPTER_HANDLE Handle) {
    // Without ownership held by the caller, the flash is claimed for this single command and given
    // back right after it.
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    return WriteEnable(Handle);
}

HUX_STATUS _HuxPlimskFlashWriteDisable(HUX_ADAPTER_HANDLE Handle) {
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    return WriteDisable(Handle);
}

// ---- page programming -----------------------------------------------------------------------

namespace plimsk_flash_spi {

// The usable size through the public call, and whether the image fits at
// the offset.
HUX_STATUS FitImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset, const char* Routine,
                    bool Paged) {
    UINT32 flash_size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(0x880000, "Flash size cannot be defined\n");
        return status;
    }
    HuxMaskedDebugPrint(kFlashMask,
                        Paged ? "Using FlashSize: %d KB, PageSize: %d\n" : "FlashSize: %d KB, PageSize: %d\n",
                        static_cast<int>(flash_size / 1024), static_cast<int>(PageSize(Handle)));
    // An empty image is refused as well as a null one. The end is computed in 64 bits, so Offset +
    // Size cannot wrap to a small number and pass.
    if (Image == nullptr || Size == 0 || static_cast<UINT64>(Offset) + Size > flash_size) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash image doesn't fit flash device\n", Routine);
        return HUX_FLASH_IMAGE_BAD;
    }
    return HUX_SUCCESS;
}

// Puts the first byte highest: 11 22 33 becomes 0x112233, and a single AB becomes 0xAB. Count must
// not exceed 4, or the first bytes would be shifted out.
UINT32 Pack(const UINT8* Bytes, UINT32 Count) {
    UINT32 value = 0;
    for (UINT32 i = 0; i < Count; ++i)
        value = value << 8 | Bytes[i];
    return value;
}

// Reads the programmed region back and compares it with the image: the
// part answers a program it did not take (a protected or worn byte, a
// lost page) as it answers one it took, so only the bytes show it. Reads
// in sectors under one ownership.
HUX_STATUS ReadBack(HUX_ADAPTER_HANDLE Handle, const UINT8* Image, UINT32 Size, UINT32 Offset, const char* Routine) {
    // Held across the loop so that the nested reads find it and do not claim the flash themselves.
    // This module's claim pauses for 100 ms, which over the 256 sectors of a megabyte would add
    // more than 25 seconds.
    Ownership ownership(Handle, FALSE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    UINT8 sector[kSectorBytes];
    for (UINT32 done = 0; done < Size;) {
        // Not const, because _HuxPlimskReadFlashData takes the size by pointer. On success it
        // comes back unchanged and can be used to advance.
        UINT32 chunk = Size - done < kSectorBytes ? Size - done : kSectorBytes;
        const HUX_STATUS status = _HuxPlimskReadFlashData(Handle, Offset + done, sector, &chunk, nullptr);
        if (status != HUX_SUCCESS)
            return status;
        for (UINT32 i = 0; i < chunk; ++i)
            if (sector[i] != Image[done + i]) {
                HuxMaskedDebugPrint(kFlashMask, "%s: Flash byte 0x%08x reads 0x%02x, not the image's 0x%02x!\n",
                                    Routine, Offset + done + i, static_cast<UINT32>(sector[i]),
                                    static_cast<UINT32>(Image[done + i]));
                return kFlashWriteFailed;
            }
        done += chunk;
    }
    return HUX_SUCCESS;
}

} // namespace plimsk_flash_spi

// Streams the image in words of up to four bytes, holding chip select low within a page and
// closing the page at its boundary, which starts the program. It erases nothing itself;
// _HuxPlimskWriteFlashRegionEx does that beforehand unless told not to.
HUX_STATUS _HuxPlimskWriteWholeFlash(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HUX_STATUS status = FitImage(Handle, Image, Size, Offset, __func__, false);
    if (status != HUX_SUCCESS)
        return status;
    const UINT32 page = PageSize(Handle) != 0 ? PageSize(Handle) : 256u;
    const UINT32 opcode = static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.BulkWrite) << 24;
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    if (StillBusy(Handle, __func__))
        return kFlashBusy;
    (void)WriteEnable(Handle);
    bool busy = false;
    for (UINT32 done = 0; done < Size && !busy;) {
        const UINT32 address = Offset + done;
        UINT32 control = Kept(Handle);
        // The first header may start in the middle of a page. Later ones fall exactly on page
        // boundaries, since the chunk calculation below never steps over one.
        if (done == 0 || address % page == 0) {
            // Closing a page takes all three steps in this order: releasing chip select starts the
            // program, the wait lets it finish, and the write enable is sent anew because these
            // parts drop it after each program. The control value is then read again, as those
            // steps have changed the register.
            if (done != 0) {
                (void)ReleaseSelect(Handle);
                if (_HuxPlimskIsFlashBusy(Handle)) {
                    busy = true;
                    break;
                }
                (void)WriteEnable(Handle);
                control = Kept(Handle);
            }
            Write(Handle, kHeader, opcode | (address & 0xFFFFFFu));
            control |= kHeaderBit;
        }
        // A chunk ends at the page's end: the part takes no bytes past it
        // without a new header (it would wrap to the page's start).
        UINT32 chunk = Size - done < 4 ? Size - done : 4;
        // With 256-byte pages, an image of 8 bytes at offset 0xFE goes out as 2 bytes at 0xFE,
        // then 4 at 0x100 under a new header, then the last 2 at 0x104.
        if (page - address % page < chunk)
            chunk = page - address % page;
        Write(Handle, kDataOut, Pack(Image + done, chunk));
        const HUX_STATUS sent = _HuxPlimskSetSpiControlRegister(Handle, control | kStream | (chunk % 4u) << 19);
        // Keeps the first transfer error but carries on with the image. The caller compares the
        // flash with the image only if this stays successful.
        if (status == HUX_SUCCESS)
            status = sent;
        const UINT32 before = done;
        done += chunk;
        Progress(DisplayPercent, before, done, Size);
    }
    // The last page is still open here, so it has to be closed and waited for like the others.
    // After a busy timeout in the loop, chip select is already released and the wait is over.
    if (!busy) {
        Write(Handle, kDataOut, 0);
        (void)ReleaseSelect(Handle);
        busy = _HuxPlimskIsFlashBusy(Handle);
    }
    if (busy) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash programming FAILED!\n", __func__);
        status = kFlashBusy;
    }
    (void)WriteDisable(Handle);
    return status;
}

HUX_STATUS _HuxPlimskWriteFlashAtmel(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HUX_STATUS status = FitImage(Handle, Image, Size, Offset, __func__, true);
    if (status != HUX_SUCCESS)
        return status;
    const UINT32 page = PageSize(Handle) != 0 ? PageSize(Handle) : 512u;
    // Rounds up: 1000 bytes in pages of 512 make 1511 / 512 = 2 pages.
    const UINT32 pages = (Size + page - 1) / page;
    HuxMaskedDebugPrint(kFlashMask,
                        "Programming FLASH using page-by-page programming (Offset=%d, ImageSize=%d, Pages: %d, "
                        "ImageSize/PageSize: %d. Speed: 0x%02x)\n",
                        static_cast<int>(Offset), static_cast<int>(Size), static_cast<int>(pages),
                        static_cast<int>(Size / page), Read(Handle, kControl) & 0x3FFu);
    const UINT32 opcode = static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.BulkWrite) << 24;
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    if (StillBusy(Handle, __func__))
        return kFlashBusy;
    (void)WriteEnable(Handle);
    UINT32 done = 0;
    // The single write enable above serves the whole image on this path, unlike in
    // _HuxPlimskWriteWholeFlash, which repeats it for each page.
    for (UINT32 p = 0; p < pages; ++p) {
        // The pages written line up with the part's own pages only when Offset is a multiple of
        // the page size.
        const UINT32 address = Offset + p * page;
        HuxMaskedDebugPrint(kFlashMask, "==== Page %4d start (Address=0x%08x)\n", static_cast<int>(p), address);
        Write(Handle, kHeader, opcode | (address & 0xFFFFFFu));
        for (UINT32 at = 0; at < page; at += 4) {
            UINT8 bytes[4];
            // Full pages are sent, with 0xFF, the erased state of flash, after the end of the
            // image. For 1000 bytes the second page holds 488 image bytes and 24 of padding.
            for (UINT32 i = 0; i < 4; ++i) {
                const UINT32 index = p * page + at + i;
                bytes[i] = index < Size ? Image[index] : 0xFF;
            }
            const UINT32 data = Pack(bytes, 4);
            if (p * page + at + 4 > Size)
                HuxMaskedDebugPrint(kFlashMask, "Filling rest of the page: %d of %d (compoundNum=%d, TxData=0x%08x)\n",
                                    static_cast<int>(at), static_cast<int>(page), static_cast<int>(at / 4), data);
            Write(Handle, kDataOut, data);
            // The first word of a page carries the header. The following words continue the same
            // open transfer.
            const UINT32 control = at == 0 ? Fresh(Handle) | kHeaderBit : Kept(Handle);
            const HUX_STATUS sent = _HuxPlimskSetSpiControlRegister(Handle, control | kStream);
            if (status == HUX_SUCCESS)
                status = sent;
        }
        HuxMaskedDebugPrint(kFlashMask, "++++ Page %4d DONE  (Index  =0x%08x), releasing chip select\n",
                            static_cast<int>(p), address + page);
        (void)ReleaseSelect(Handle);
        // Releasing chip select has started the program of this page, and the next header may not
        // be sent until it is finished.
        if (_HuxPlimskIsFlashBusy(Handle)) {
            HuxMaskedDebugPrint(kFlashMask, "%s: Flash programming FAILED!\n", __func__);
            status = kFlashBusy;
            break;
        }
        const UINT32 before = done;
        // Clipped to Size so that padding does not count as progress: 1000 bytes go from 512
        // straight to 1000.
        done = (p + 1) * page < Size ? (p + 1) * page : Size;
        Progress(DisplayPercent, before, done, Size);
    }
    (void)WriteDisable(Handle);
    return status;
}

HUX_STATUS _HuxPlimskWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                        UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    const UINT64 start = HuxGetTimeStamp();
    // Checked before the erase, so that a refused write leaves the old content in place.
    if (RefuseOddPages(Handle, __func__))
        return kNotSupportedInMode;
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash size cannot be defined\n", __func__);
        return status;
    }
    // Bit 0 of Flags skips the erase, for a caller that has already erased the region.
    if ((Flags & 0x1u) == 0) {
        HuxMaskedDebugPrint(kFlashMask, "Erasing flash...\n");
        // The full erase is chosen only when the image covers the whole usable size. A region
        // erase works in whole 4096-byte sectors, so data that shares a sector with the image is
        // lost: 0x100 bytes at 0x1800 clear 0x1000 to 0x1FFF.
        status =
            Offset == 0 && Size == flash_size ? HuxEraseFlashImage(Handle) : HuxEraseFlashRegion(Handle, Offset, Size);
        if (status != HUX_SUCCESS) {
            HuxMaskedDebugPrint(kFlashMask, "Flash could not be erased\n");
            return status;
        }
    }
    status = Maker(Handle) == kDataFlashMaker ? _HuxPlimskWriteFlashAtmel(Handle, Image, Size, Offset, DisplayPercent)
                                              : _HuxPlimskWriteWholeFlash(Handle, Image, Size, Offset, DisplayPercent);
    if (status == HUX_SUCCESS)
        status = ReadBack(Handle, Image, Size, Offset, __func__);
    HuxMaskedDebugPrint(kFlashMask, "%s: Flash Programming DONE. TimeElapsed: %d ms.\n", __func__,
                        static_cast<int>(ElapsedMs(start)));
    return status;
}

HUX_STATUS _HuxPlimskWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    return _HuxPlimskWriteFlashRegionEx(Handle, Image, Size, Offset, 0, DisplayPercent);
}

// ---- erases --------------------------------------------------------------------------------

namespace plimsk_flash_spi {

// Erases the 4096-byte sectors (a DataFlash's blocks of eight pages) from
// `Start` to `End` with one write enable first, under ownership and with
// the controller enabled. A region erase enables writes again before each
// sector on parts that forget it; a part that stays busy ends the walk.
HUX_STATUS EraseSectors(HUX_ADAPTER_HANDLE Handle, UINT64 Start, UINT64 End, bool Region, const char* Routine) {
    // Start and End must be multiples of kSectorBytes, which both callers ensure. With equal
    // bounds nothing is erased and the result is success.
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    // The two callers report a busy part differently: a region erase as a timeout, the full erase
    // as a failed write.
    if (StillBusy(Handle, Routine))
        return Region ? HUX_TIMEOUT_ERROR : kFlashWriteFailed;
    (void)WriteEnable(Handle);
    HUX_STATUS status = HUX_SUCCESS;
    const UINT32 opcode = static_cast<UINT32>(Handle->FlashInfo.FlashChipInfo.SmallSectorErase) << 24;
    for (UINT64 sector = Start; sector < End; sector += kSectorBytes) {
        const int index = static_cast<int>(sector / kSectorBytes);
        // Only the DataFlash is left out here. The other parts clear their write enable when an
        // erase completes, so without this the second sector would be ignored.
        if (Region && Maker(Handle) != kDataFlashMaker)
            (void)WriteEnable(Handle);
        if (Region)
            HuxMaskedDebugPrint(kFlashMask, "%s: Erasing Sector %d...\n", Routine, static_cast<int>(sector));
        const HUX_STATUS sent =
            Command(Handle, opcode | static_cast<UINT32>(sector & 0xFFFFFFu), Kept(Handle) | kAddressCommand);
        if (status == HUX_SUCCESS)
            status = sent;
        // The next erase command may not be sent before this one has finished. A timeout ends the
        // loop, but the write disable below is still sent.
        if (_HuxPlimskIsFlashBusy(Handle)) {
            if (Region)
                HuxMaskedDebugPrint(kFlashMask, "%s: Sector Erase FAILED! (sector %d)\n", Routine, index);
            else
                HuxMaskedDebugPrint(kFlashMask, "%s: ERASE FAILED (block %d)!\n", Routine, index);
            status = Region ? HUX_TIMEOUT_ERROR : kFlashWriteFailed;
            break;
        }
    }
    (void)WriteDisable(Handle);
    return status;
}

} // namespace plimsk_flash_spi

// Leaves the checks for a missing part and for 528-byte pages to _HuxPlimskEraseFlashImage, which
// calls it.
HUX_STATUS _HuxPlimskEraseFlash(HUX_ADAPTER_HANDLE Handle) {
    Ownership ownership(Handle, TRUE);
    if (ownership.status() != HUX_SUCCESS)
        return ownership.status();
    Controller controller(Handle);
    if (StillBusy(Handle, __func__))
        return kFlashWriteFailed;
    (void)WriteEnable(Handle);
    // This opcode stays in the low byte of the header, because the command is one byte long and
    // has no address. The other erase opcodes are shifted to the top byte.
    HUX_STATUS status = Command(Handle, Handle->FlashInfo.FlashChipInfo.ChipErase, Kept(Handle) | kOneByteCommand);
    if (_HuxPlimskIsFlashBusy(Handle)) {
        HuxMaskedDebugPrint(kFlashMask, "%s: ERASE FAILED!\n", __func__);
        status = kFlashWriteFailed;
    }
    (void)WriteDisable(Handle);
    return status;
}

HUX_STATUS _HuxPlimskEraseFlashAtmel(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 page = PageSize(Handle) != 0 ? PageSize(Handle) : 512u;
    // A block is eight pages, so with pages of 512 bytes it equals kSectorBytes. A part of 0x80000
    // bytes has 128 blocks. The count comes from the detected size, so the erase is not limited to
    // the usable size.
    const UINT32 blocks = Handle->FlashInfo.FlashChipInfo.FlashSize / (page * 8u);
    HuxMaskedDebugPrint(kFlashMask, "PageSize: %d, Number of blocks: %d\n", static_cast<int>(page),
                        static_cast<int>(blocks));
    return EraseSectors(Handle, 0, static_cast<UINT64>(blocks) * kSectorBytes, false, __func__);
}

HUX_STATUS _HuxPlimskEraseFlashImage(HUX_ADAPTER_HANDLE Handle) {
    if (NoFlash(Handle))
        return HUX_FLASH_DOES_NOT_EXIST;
    if (RefuseOddPages(Handle, __func__))
        return kNotSupportedInMode;
    const UINT64 start = HuxGetTimeStamp();
    const HUX_STATUS status =
        Maker(Handle) == kDataFlashMaker ? _HuxPlimskEraseFlashAtmel(Handle) : _HuxPlimskEraseFlash(Handle);
    HuxMaskedDebugPrint(kFlashMask, "%s: Flash Erase finished with status 0x%08x. TimeElapsed: %d ms.\n", __func__,
                        status, static_cast<int>(ElapsedMs(start)));
    return status;
}

HUX_STATUS _HuxPlimskEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size) {
    if (NoFlash(Handle))
        return HUX_FLASH_DOES_NOT_EXIST;
    if (RefuseOddPages(Handle, __func__))
        return kNotSupportedInMode;
    const UINT64 begin = HuxGetTimeStamp();
    const UINT32 flash_size = Handle->FlashInfo.UsableFlashSize;
    // The sectors from the one holding the region's first byte through the
    // one holding its last, computed wide so that the end cannot wrap.
    const UINT64 start = Offset & ~static_cast<UINT64>(kSectorBytes - 1);
    const UINT64 end = (static_cast<UINT64>(Offset) + Size + kSectorBytes - 1) & ~static_cast<UINT64>(kSectorBytes - 1);
    HuxMaskedDebugPrint(kFlashMask, "%s: Calculated Start: 0x%08x, End 0x%08x\n", __func__, static_cast<UINT32>(start),
                        static_cast<UINT32>(end));
    // Compares the rounded end. The usable size is itself a multiple of 4096, so rounding up does
    // not refuse a region that fits.
    if (end > flash_size) {
        HuxMaskedDebugPrint(kFlashMask, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", Offset,
                            Size, flash_size);
        return HUX_INVALID_PARAMETER;
    }
    const HUX_STATUS status = EraseSectors(Handle, start, end, true, __func__);
    if (status == HUX_SUCCESS)
        HuxMaskedDebugPrint(kFlashMask, "%s: Flash Sector Erase DONE. TimeElapsed: %d ms.\n", __func__,
                            static_cast<int>(ElapsedMs(begin)));
    return status;
}

// ---- the status register ----------------------------------------------------------------------

HUX_STATUS _HuxPlimskWriteStatusRegister(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    HuxMaskedDebugPrint(0x10200, "Entering %s - writing status register \n", __func__);
    // Without a valid handle and interface nothing is written, and the answer is still success.
    if (!Usable(Handle))
        return HUX_SUCCESS;
    Ownership ownership(Handle, TRUE);
    HUX_STATUS status = ownership.status();
    if (status == HUX_SUCCESS) {
        Controller controller(Handle);
        // Parts with the SST strategy get opcode 0x50 before a status write; the others take the
        // ordinary write enable.
        status = Handle->FlashInfo.FlashChipInfo.Strategy == HUX_FLASH_SST_STRATEGY
                     ? Command(Handle, 0x50, Kept(Handle) | kOneByteCommand)
                     : WriteEnable(Handle);
        HuxDelayMicroseconds(5);
        // The top byte is the opcode 0x01 and the next one is the new register value: 0x02 when
        // Enable is TRUE, 0xBE otherwise. The test is for TRUE exactly, so another nonzero value
        // selects 0xBE. The routine does not wait for the part to finish; programs and erases do
        // so through StillBusy before they start.
        const HUX_STATUS written = Command(Handle, Enable == TRUE ? 0x01020000u : 0x01BE0000u, Kept(Handle) | 0x14800);
        if (status == HUX_SUCCESS)
            status = written;
    }
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(kFlashMask, "Error: Setting Flash Status Register failed! Error code: 0x%08x\n", status);
    return status;
}
