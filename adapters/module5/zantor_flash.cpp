// Flash ownership of a 40-gigabit adapter: outside blank mode the firmware
// arbitrates the flash through its NVM resource, which this module takes
// on the tools admin queue.
#include <algorithm>

#include "core/flash/huxflash.h"
#include "module5.h"
#include "zantor_nvm_i.h"

using namespace hux_zantor;

namespace {

// Finds an adapter's flash, maps it into memory and reads it, with an acquire and release pair
// around the accesses the firmware arbitrates. Discovery records sizes, id and mapping in the
// adapter's FlashInfo, and the getters answer from that record alone, refusing while it holds no
// mapping. A single read picks its road at each call: the mapped window if there is one, the
// serial lines in blank mode, otherwise an admin queue command under flash ownership. Whole-image
// reads need the mapping, while module reads go through the admin queue in chunks and take
// ownership afresh for each.
constexpr UINT32 kFlashMask = 0x80000;

} // namespace

// The tools queue is taken first; a refused NVM resource gives it back
// (outside debug mode: there a failure is forgiven, the caller goes on as
// the owner and gives both back itself).
HUX_STATUS _HuxZantorAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write) {
    // Nothing is taken in blank mode. The release makes the same test, so the pair stays balanced
    // only while the programming mode does not change in between.
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE)
        return HUX_SUCCESS;
    const bool debug = _HuxZantorInterface(Handle)->IsDebugModeOn != FALSE;
    const HUX_STATUS tools = _HuxZantorAquireToolsAq(Handle);
    if (tools != 0) {
        HuxMaskedDebugPrint(kFlashMask, "ERROR: Failed to acquire Tools AQ (0x%X).\n", tools);
        // In debug mode this answers success before the NVM resource has even been asked for, so
        // success there does not prove that anything is held.
        return debug ? HUX_SUCCESS : tools;
    }
    const zantor_status_code chip =
        zantor_acquire_nvm(_HuxZantorHw(Handle), Write ? ZANTOR_RESOURCE_WRITE : ZANTOR_RESOURCE_READ);
    if (chip != ZANTOR_SUCCESS) {
        HuxMaskedDebugPrint(kFlashMask, "ERROR: Failed to acquire NVM ownership (SC %d).\n", chip);
        if (debug)
            return HUX_SUCCESS;
        (void)_HuxZantorReleaseToolsAq(Handle);
        return kAqCommandFailed;
    }
    return HUX_SUCCESS;
}

// Gives back in the reverse order of the acquire: the NVM resource first, then the tools queue.
// The queue's own status is dropped, so the answer is success in either mode.
HUX_STATUS _HuxZantorReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle) {
    if (_HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE)
        return HUX_SUCCESS;
    zantor_release_nvm(_HuxZantorHw(Handle));
    (void)_HuxZantorReleaseToolsAq(Handle);
    return HUX_SUCCESS;
}

// held_ is computed from status_, so the class must declare status_ before it: members are
// initialised in declaration order, whatever the order written here. A refused acquire leaves
// held_ false and release() then has nothing to do.
ZantorFlashOwnership::ZantorFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write)
    : handle_(Handle), status_(HuxAcquireFlashOwnership(Handle, Write)), held_(status_ == 0) {}

HUX_STATUS ZantorFlashOwnership::release() {
    if (!held_)
        return HUX_SUCCESS;
    // Cleared before the call, so a second release() returns success without giving the ownership
    // back twice, even when the first one reported a failure.
    held_ = false;
    return HuxReleaseFlashOwnership(handle_);
}

// ---- discovery --------------------------------------------------------------------------------

namespace {

constexpr UINT32 kFlashId = 0xB6104, kFla = 0xB6108, kFlashStrap = 0xBE484, kSpiStart = 0xB7020;
// Bits of the kFla register. The serial lines and the request and grant handshake share it, so a
// write meant for one group has to carry the other's bits along.
constexpr UINT32 kFlaSck = 0x1, kFlaCs = 0x2, kFlaSi = 0x4, kFlaSo = 0x8, kFlaRequest = 0x10, kFlaGrant = 0x20;
constexpr UINT32 kFlaBusy = 0x40000000u, kSpiBusy = 0x80000000u;
// Recorded as the flash id on the chipset MAC and whenever the id came from the FLASHID register,
// so FlashInfo.FlashId does not tell chips apart there.
constexpr UINT16 kStandInFlashId = 0xFEFE;
constexpr UINT32 kReadChunk = 4096;
// Tested for an exact multiple against offsets that advance by 4, so it should stay divisible by
// 4; 10000 gives one report every 2500 reads.
constexpr UINT32 kImageProgressStep = 10000;

bool Blank(HUX_ADAPTER_HANDLE Handle) {
    return _HuxZantorGetFlashProgrammingMode(Handle) == HUX_UNPROTECTED_FLASH_MODE;
}

// Direct use of the serial lines goes around the firmware's arbitration, so it is open only in
// blank mode or in debug mode.
bool DirectRoadOpen(HUX_ADAPTER_HANDLE Handle) { return Blank(Handle) || _HuxZantorInterface(Handle)->IsDebugModeOn; }

// The window's address behind the register BAR by the strap.
HUX_PHYSICAL_ADDRESS WindowAddress(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Strap) {
    // The window starts 8 MB behind the BAR when the size field in bits 6 to 8 is 7 or bits 4 and
    // 5 hold 2, otherwise 4 MB behind it. A strap of 0x1C0 has size field 7 and gives 0x800000;
    // 0x140 has 5 and gives 0x400000.
    const bool far = ((Strap >> 6) & 0x7u) == 0x7u || ((Strap >> 4) & 0x3u) == 0x2u;
    return Adapter->HardwarePhysicalAddress + (far ? 0x800000u : 0x400000u);
}

} // namespace

HUX_STATUS _HuxZantorRequestSerialFlashAccess(HUX_ADAPTER_HANDLE Handle) {
    if (!DirectRoadOpen(Handle))
        return kResourceUnavailable;
    UINT32 fla = 0;
    (void)HuxReadMacRegister32(Handle, kFla, &fla);
    (void)HuxWriteMacRegister32(Handle, kFla, fla | kFlaRequest);
    // Ten polls with 10 microseconds after each, so a refusal is reported after roughly 100
    // microseconds plus the register reads.
    for (UINT32 i = 0; i < 10; ++i) {
        (void)HuxReadMacRegister32(Handle, kFla, &fla);
        if ((fla & kFlaGrant) != 0)
            return HUX_SUCCESS;
        HuxDelayMicroseconds(10);
    }
    return kResourceUnavailable;
}

HUX_STATUS _HuxZantorReleaseSerialFlashAccess(HUX_ADAPTER_HANDLE Handle) {
    if (!DirectRoadOpen(Handle))
        return kResourceUnavailable;
    // Read, then written back with only the request bit cleared, so the serial line bits in the
    // same register keep their levels.
    UINT32 fla = 0;
    (void)HuxReadMacRegister32(Handle, kFla, &fla);
    (void)HuxWriteMacRegister32(Handle, kFla, fla & ~kFlaRequest);
    return HUX_SUCCESS;
}

void _HuxZantorSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    (void)_HuxZantorRequestSerialFlashAccess(Adapter);
    // Chip select goes to 1 before the other lines move. SPI flash is selected by a low level, so
    // a raised line keeps the chip from taking the data and clock changes as a command.
    _HuxSerialFlashSetCS(Adapter, 1);
    _HuxSerialFlashSetSI(Adapter, 0);
    _HuxSerialFlashLowerClock(Adapter);
}

void _HuxZantorSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    (void)_HuxZantorReleaseSerialFlashAccess(Adapter);
}

void _HuxZantorSetFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_SERIAL_FLASH_OFFSETS& lines = Adapter->FlashInfo.SerialFlashOffsets;
    // Cleared as a whole first, so fields not assigned below hold zero and nothing from an earlier
    // setup.
    lines = HUX_SERIAL_FLASH_OFFSETS{};
    lines.FlashClockRegister = {kFla, kFlaSck, kFlaCs};
    lines.FlashDataRegister = {kFla, kFlaSi, kFlaSo, 3};
    lines._HuxEnableSerialFlashInterface = _HuxZantorSerialFlashEnableBitInterface;
    lines._HuxDisableSerialFlashInterface = _HuxZantorSerialFlashDisableBitInterface;
}

// Learns the chip's size by one of three routes, reconciles it with the window size encoded in the
// strap register, then maps the usable part. ActualFlashSize is the chip's size and
// UsableFlashSize the share reachable through the window. FlashAddress must already hold the
// window's physical address.
HUX_STATUS _HuxZantorMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter) {
    static constexpr const char* kName = "_HuxZantorMapAndIdFlash";
    HuxMaskedDebugPrint(0x80200, "Entering: %s\n", kName);
    HUX_FLASH_INFORMATION& info = Adapter->FlashInfo;
    // A mapping marks the work as done, so repeated calls are cheap. A failed attempt leaves the
    // pointer null and the next call runs the whole discovery again.
    if (info.MappedFlashAddress != nullptr)
        return HUX_SUCCESS;
    const bool blank = Blank(Adapter);
    if (Adapter->HuxMacType == HUX_ZANTOR_MAC_TYPE_CHIPSET) {
        // Size discovery runs only in blank mode. Otherwise the size already in the record stands,
        // and a zero there is replaced by the window size further down.
        if (blank)
            (void)_HuxMistrovaDiscoverFlashSize(Adapter, &info.ActualFlashSize);
        info.FlashId = kStandInFlashId;
        info.UsableFlashSize = info.ActualFlashSize;
        HuxMaskedDebugPrint(0x80200, "%s: Flash ID: 0x%04X Size: 0x%08X; read using SPI controller.\n", kName,
                            info.FlashId, info.ActualFlashSize);
    } else if (blank) {
        (void)_HuxSerialGetFlashInformation(Adapter);
        info.UsableFlashSize = info.ActualFlashSize;
        HuxMaskedDebugPrint(0x80200, "%s: Flash ID: 0x%04X Size: 0x%08X; read using the serial interface.\n", kName,
                            info.FlashId, info.ActualFlashSize);
    } else {
        UINT32 id = 0;
        (void)HuxReadMacRegister32(Adapter, kFlashId, &id);
        // Swaps the two low bytes for the chip table: a register value of 0x1234 gives 0x3412. The
        // lookup gets chip by address and may change it, so raw keeps the value for the message.
        UINT16 chip = static_cast<UINT16>(((id >> 8) & 0xFFu) | (id & 0xFFu) << 8);
        const UINT16 raw = chip;
        const HUX_FLASH_CHIP_INFORMATION* row = nullptr;
        // An id without a table row leaves ActualFlashSize as it was; if that is zero, the window
        // size is used below.
        if (_HuxGetFlashChipInformationById(&chip, &row) && row != nullptr)
            (void)_HuxSerialPopulateFlashInformation(Adapter, row, row->FlashSize);
        info.FlashId = kStandInFlashId;
        info.UsableFlashSize = info.ActualFlashSize;
        HuxMaskedDebugPrint(0x80200, "%s: Flash ID: 0x%04X (0x%04X) Size: 0x%08X; read using FLASHID register.\n",
                            kName, info.FlashId, raw, info.ActualFlashSize);
    }
    // The sizes and id recorded above stay in FlashInfo, but the getters still refuse because they
    // test the address too.
    if (info.FlashAddress == 0) {
        HuxMaskedDebugPrint(0x80200, "%s: Flash was not mapped, as it is not exposed on BAR0/1.\n", kName);
        return kFlashDoesNotExist;
    }
    UINT32 strap = 0;
    (void)HuxReadMacRegister32(Adapter, kFlashStrap, &strap);
    // The field counts doublings of 64 KB: 5 gives 0x200000 (2 MB) and 7 gives 0x800000 (8 MB),
    // the largest window it can express.
    const UINT32 window = 0x10000u << ((strap >> 6) & 0x7u);
    static constexpr const char* kSizeText = "%s: Physical Flash size is larger than NVM setting or we could not read "
                                             "the real Flash size - setting flash size to 0x%08X (Flash BAR size).\n";
    // With no size known, the window stands for both sizes. A chip larger than the window keeps
    // its actual size and only the usable one is cut: 16 MB behind an 8 MB window is recorded as
    // 16 MB actual and 8 MB usable.
    if (info.ActualFlashSize == 0) {
        info.ActualFlashSize = info.UsableFlashSize = window;
        HuxMaskedDebugPrint(0x80200, kSizeText, kName, window);
    } else if (window < info.ActualFlashSize) {
        info.UsableFlashSize = window;
        HuxMaskedDebugPrint(0x80200, kSizeText, kName, window);
    }
    // Here the window reaches past the end of the chip. Only the first MAC type has its strap
    // rewritten to shrink the window.
    if (Adapter->HuxMacType == HUX_ZANTOR_MAC_TYPE_FIRST && info.ActualFlashSize < window) {
        UINT32 code = 0;
        switch (info.ActualFlashSize) {
        case 0x200000:
            code = 5;
            break;
        case 0x400000:
            code = 6;
            break;
        case 0x800000:
            code = 7;
            break;
        // A size without a strap code leaves code at 0, so the strap and the window address stay
        // as they are and the mapping still goes ahead.
        default:
            HuxMaskedDebugPrint(0x80200, "%s: Incorrect flash size.\n", kName);
            break;
        }
        if (code != 0) {
            // The code goes into the same field the window was computed from. A 4 MB chip behind
            // an 8 MB window turns strap 0x1C0 into 0x180, since 6 << 6 is 0x180.
            strap = (strap & ~0x1C0u) | code << 6;
            (void)HuxWriteMacRegister32(Adapter, kFlashStrap, strap);
            HuxMaskedDebugPrint(0x80200,
                                "%s: Physical Flash size (0x%08X) is smaller than BAR Flash size (0x%08X). Align BAR "
                                "flash size to physical flash size to avoid MMIO flash access issues.\n",
                                kName, info.ActualFlashSize, window);
            // The size field also decides where the window lies, so the address must be recomputed
            // before the mapping. Going from 7 to 6 moves it from 8 MB to 4 MB behind the BAR,
            // unless bits 4 and 5 hold 2.
            info.FlashAddress = WindowAddress(Adapter, strap);
        }
    }
    void* mapped = nullptr;
    // A local copy, because the length is passed by address and UsableFlashSize must not change
    // with whatever the mapping call writes there.
    UINT32 length = info.UsableFlashSize;
    const HUX_STATUS status = HuxMmapAddress(&mapped, info.FlashAddress, &length);
    if (status == 0 && mapped != nullptr) {
        info.MappedFlashAddress = mapped;
        HuxMaskedDebugPrint(0x80200, "%s: Flash was mapped.\n", kName);
    } else {
        HuxMaskedDebugPrint(0x80200, "%s: Error: Flash mapping failed.\n", kName);
    }
    return status;
}

// Answers the usable size, not the chip's, so a caller that reads up to it stays inside the mapped
// window.
HUX_STATUS _HuxZantorGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size) {
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    if (info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return kFlashDoesNotExist;
    *Size = info.UsableFlashSize;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId) {
    if (ChipId == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    // The same condition as in the size and address getters, but answered with kFlashNotMapped
    // instead of kFlashDoesNotExist; callers that compare codes must allow for both.
    if (info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return kFlashNotMapped;
    *ChipId = info.FlashId;
    return HUX_SUCCESS;
}

// The caller gets a snapshot by plain assignment. The pointers inside it still refer to the
// adapter's own mapping, so the copy must not outlive that.
HUX_STATUS _HuxZantorGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo) {
    if (FlashInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    if (info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return kFlashNotMapped;
    *FlashInfo = info;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (VirtualAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    const HUX_FLASH_INFORMATION& info = Handle->FlashInfo;
    if (info.FlashAddress == 0 || info.MappedFlashAddress == nullptr)
        return kFlashDoesNotExist;
    *VirtualAddress = info.MappedFlashAddress;
    if (PhysicalAddress != nullptr)
        *PhysicalAddress = info.FlashAddress;
    return HUX_SUCCESS;
}

// Polls until the flash is idle or the time is up; a zero Timeout means 500 ms and a zero Delay 10
// ms. The register is read before the time is tested, so there is at least one read, and the last
// delay is followed by another. With the defaults a busy flash is read 51 times before the answer
// is TRUE.
BOOLEAN _HuxZantorIsFlashBusy(HUX_ADAPTER_HANDLE Handle, UINT32 Timeout, UINT32 Delay) {
    const UINT32 limit = Timeout == 0 ? 500 : Timeout;
    const UINT32 step = Delay == 0 ? 10 : Delay;
    // Relies on the numeric order of the MAC type constants: each type above the first is polled
    // through the SPI controller's register.
    const bool spi = Handle->HuxMacType > HUX_ZANTOR_MAC_TYPE_FIRST;
    for (UINT32 waited = 0;;) {
        UINT32 value = 0;
        (void)HuxReadMacRegister32(Handle, spi ? kSpiStart : kFla, &value);
        // On the first MAC type the busy bit counts only together with request and grant:
        // 0x40000030 is busy, 0x40000000 alone is idle.
        const bool busy = spi ? (value & kSpiBusy) != 0
                              : (value & (kFlaBusy | kFlaGrant | kFlaRequest)) == (kFlaBusy | kFlaGrant | kFlaRequest);
        if (!busy)
            return FALSE;
        if (waited >= limit)
            return TRUE;
        HuxDelayMilliseconds(step);
        waited += step;
    }
}

// ---- reads ------------------------------------------------------------------------------------

HUX_STATUS _HuxZantorReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Data,
                               HUX_FLASH_ACCESS_LENGTH DataLength) {
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    // A mapping takes precedence even in blank mode. The busy test uses the default wait, so this
    // road can block for about half a second before it fails.
    if (Handle->FlashInfo.MappedFlashAddress != nullptr) {
        if (_HuxZantorIsFlashBusy(Handle, 0, 0)) {
            HuxMaskedDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
            return kFlashReadFailed;
        }
        switch (DataLength) {
        case HUX_FLASH_8BIT_ACCESS: {
            // Read into a variable of the right width and then widened, so the upper bits of Data
            // are zero: a byte 0xAB arrives as 0x000000AB.
            UINT8 value = 0;
            const HUX_STATUS status = HuxMemReadFlash8(Handle, ByteIndex, &value);
            *Data = value;
            return status;
        }
        case HUX_FLASH_16BIT_ACCESS: {
            UINT16 value = 0;
            const HUX_STATUS status = HuxMemReadFlash16(Handle, ByteIndex, &value);
            *Data = value;
            return status;
        }
        case HUX_FLASH_32BIT_ACCESS:
            return HuxMemReadFlash32(Handle, ByteIndex, Data);
        default:
            return HUX_INVALID_PARAMETER;
        }
    }
    if (Blank(Handle)) {
        if (_HuxZantorRequestSerialFlashAccess(Handle) != 0) {
            HuxMaskedDebugPrint(kFlashMask, "FLASH bit banging read failed - FLASH access was not granted.\n");
            return kFlashReadFailed;
        }
        switch (DataLength) {
        case HUX_FLASH_8BIT_ACCESS: {
            UINT8 value = 0;
            const HUX_STATUS status = HuxSerialReadFlash8(Handle, ByteIndex, &value);
            *Data = value;
            return status;
        }
        case HUX_FLASH_16BIT_ACCESS: {
            UINT16 value = 0;
            const HUX_STATUS status = HuxSerialReadFlash16(Handle, ByteIndex, &value);
            *Data = value;
            return status;
        }
        case HUX_FLASH_32BIT_ACCESS:
            return HuxSerialReadFlash32(Handle, ByteIndex, Data);
        default:
            return HUX_INVALID_PARAMETER;
        }
    }
    // This flag closes the admin queue road only; the two roads above do not look at it.
    if (Handle->FlashInfo.FlashReadOwnership)
        return kFlashReadFailed;
    const UINT16 length = DataLength == HUX_FLASH_8BIT_ACCESS    ? 1
                          : DataLength == HUX_FLASH_16BIT_ACCESS ? 2
                          : DataLength == HUX_FLASH_32BIT_ACCESS ? 4
                                                                 : 0;
    // An unknown width is turned away before the ownership is taken, so no release is owed.
    if (length == 0)
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status = Handle->NdiFunctions.HuxFuncAcquireFlashOwnership != nullptr
                            ? Handle->NdiFunctions.HuxFuncAcquireFlashOwnership(Handle, FALSE)
                            : kNotImplemented;
    if (status != 0)
        return status;
    // Must start at zero: the command fills only the requested one, two or four bytes, and the
    // rest of the word goes to the caller as well.
    UINT32 value = 0;
    // Data is written only on success here, and the ownership is given back on both outcomes.
    if (zantor_aq_read_nvm(_HuxZantorHw(Handle), 0, ByteIndex, length, &value, TRUE, nullptr) != ZANTOR_SUCCESS)
        status = kFlashReadFailed;
    else
        *Data = length == 2 ? value & 0xFFFFu : value;
    (void)Handle->NdiFunctions.HuxFuncReleaseFlashOwnership(Handle);
    return status;
}

HUX_STATUS _HuxZantorReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return _HuxZantorReadFlash(Handle, ByteIndex, Value, HUX_FLASH_32BIT_ACCESS);
}

HUX_STATUS _HuxZantorReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The shared read stores a full 32-bit word, so it needs a local of that size; a UINT16 passed
    // through a cast would be overrun. Value is written even on failure, with zero if nothing was
    // stored.
    UINT32 data = 0;
    const HUX_STATUS status = _HuxZantorReadFlash(Handle, ByteIndex, &data, HUX_FLASH_16BIT_ACCESS);
    *Value = static_cast<UINT16>(data);
    return status;
}

HUX_STATUS _HuxZantorReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 data = 0;
    const HUX_STATUS status = _HuxZantorReadFlash(Handle, ByteIndex, &data, HUX_FLASH_8BIT_ACCESS);
    *Value = static_cast<UINT8>(data);
    return status;
}

HUX_STATUS _HuxZantorReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* DataSize,
                                    HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    if (DataSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 size = 0;
    (void)HuxGetFlashSize(Handle, &size);
    // A null or short buffer turns the call into a size query: the needed size comes back in
    // DataSize with kNotEnoughSpace. On success DataSize is left alone and may be larger than the
    // image.
    if (Buffer == nullptr || *DataSize < size) {
        *DataSize = size;
        return kNotEnoughSpace;
    }
    if (Handle->FlashInfo.MappedFlashAddress == nullptr) {
        HuxMaskedDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n");
        return kFlashReadFailed;
    }
    if (_HuxZantorIsFlashBusy(Handle, 0, 0)) {
        HuxMaskedDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
        return kFlashReadFailed;
    }
    if (size == 0)
        return kHandleInvalid;
    for (UINT32 offset = 0; offset + 4 <= size; offset += 4) {
        UINT32 value = 0;
        const HUX_STATUS status = HuxReadFlash32(Handle, offset, &value);
        if (status != 0) {
            HuxMaskedDebugPrint(kFlashMask, "ERROR 0x%X: Read flash failed.\n", status);
            return status;
        }
        // Stored lowest byte first whatever the host's byte order: 0x44332211 becomes 11 22 33 44.
        for (UINT32 i = 0; i < 4; ++i)
            Buffer[offset + i] = static_cast<UINT8>(value >> (8 * i));
        // The product is formed in 64 bits because offset * 100 passes 32 bits from about 43 MB
        // on. The offset stays below size, so the callback sees 0 first and never 100.
        if (DisplayPercent != nullptr && offset % kImageProgressStep == 0)
            DisplayPercent(static_cast<UINT32>(static_cast<UINT64>(offset) * 100 / size));
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxZantorReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize) {
    static constexpr const char* kFailure = "Error: _HuxZantorReadFlashModule returned %x\n";
    if (!HuxIsFlashModuleSupported(Handle, Module) || Buffer == nullptr)
        return HUX_INVALID_PARAMETER;
    // The tools queue is held for the whole read, while flash ownership is taken and given back
    // around each chunk, which lets other users reach the NVM in between.
    ZantorToolsAqHold hold(Handle);
    if (hold.status() != 0) {
        HuxMaskedDebugPrint(kFlashMask, kFailure, hold.status());
        return hold.status();
    }
    UINT32 size = 0;
    HUX_STATUS status = HuxGetFlashModuleSize(Handle, Module, &size);
    if (status != 0) {
        HuxMaskedDebugPrint(kFlashMask, kFailure, status);
        return status;
    }
    // An offset at or past the module's end counts as success and leaves the buffer untouched, not
    // even filled with 0xFF.
    if (Offset >= size)
        return HUX_SUCCESS;
    // Summed in 64 bits: Offset 0x10 with BufferSize 0xFFFFFFF8 would wrap to 8 in 32 bits and
    // pass the test.
    if (static_cast<UINT64>(Offset) + BufferSize > size) {
        HuxMaskedDebugPrint(kFlashMask, "Error: Requested Offset+BufferSize overlaps module size.\n");
        HuxMaskedDebugPrint(kFlashMask, kFailure, HUX_INVALID_PARAMETER);
        return HUX_INVALID_PARAMETER;
    }
    UINT8 pointer = 0;
    UINT32 offset = Offset;
    // The shadow RAM is read with module pointer 0, so its bank's start is added to the offset.
    // The other modules pass their pointer and keep an offset relative to the module.
    if (Module == HUX_FLASH_MODULE_SHADOW_RAM) {
        UINT32 bank = 0;
        status = HuxGetFlashModuleOffset(Handle, Module, &bank);
        offset += bank;
    } else {
        status = HuxGetFlashModulePointerOffset(Handle, Module, &pointer);
    }
    if (status != 0) {
        HuxMaskedDebugPrint(kFlashMask, kFailure, status);
        return status;
    }
    // After a failure part way, the chunks already read stay in the buffer and the part not
    // reached looks like erased flash.
    std::fill(Buffer, Buffer + BufferSize, 0xFF);
    zantor_hw* hw = _HuxZantorHw(Handle);
    for (UINT32 done = 0; done < BufferSize;) {
        if (Handle->NdiFunctions.HuxFuncAcquireFlashOwnership(Handle, FALSE) != 0) {
            HuxMaskedDebugPrint(kFlashMask, kFailure, kResourceUnavailable);
            return kResourceUnavailable;
        }
        const UINT32 at = offset + done;
        // The first chunk runs only to the next 4096-byte boundary, so no command crosses one:
        // 0x300 bytes from 0x1F00 are read as 0x100 and then 0x200, the second marked as last. The
        // limit of 4096 also keeps the cast to UINT16 below lossless.
        UINT32 chunk = at % kReadChunk != 0 ? kReadChunk - at % kReadChunk : kReadChunk;
        chunk = std::min(chunk, BufferSize - done);
        const BOOLEAN last = done + chunk >= BufferSize ? TRUE : FALSE;
        const zantor_status_code chip =
            zantor_aq_read_nvm(hw, pointer, at, static_cast<UINT16>(chunk), Buffer + done, last, nullptr);
        (void)Handle->NdiFunctions.HuxFuncReleaseFlashOwnership(Handle);
        // Tested only after the release, so a failed read does not leave the flash owned.
        if (chip != ZANTOR_SUCCESS) {
            HuxMaskedDebugPrint(kFlashMask, kFailure, kFlashReadFailed);
            return kFlashReadFailed;
        }
        done += chunk;
    }
    return HUX_SUCCESS;
}
