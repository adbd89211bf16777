// The flash of the fourth 10-gigabit generation as its firmware serves it:
// reads, writes and erases by firmware commands through the host-interface
// mailbox (data in the mailbox dwords from 0x1580C, at most 1024 bytes a
// command), the authentication and activation of a module staged in the
// free provisioning area, and the switch of the adapter's flash slots to
// these commands once the flash is identified.
#include <algorithm>
#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/flash/huxflash_flsw.h"
#include "quorin_nvm_i.h"
#include "quorin_sem.h"

using namespace hux_quorin;

namespace quorin_flash_hostif {

// Turns reads, writes, erases and module updates into small command records that Send passes to
// the firmware and judges by its status. The two data calls check the range against the flash
// size, cut the request into chunks, and run each chunk under flash ownership, with the bytes
// themselves passing through the mailbox dwords. The single-value and image calls are thin
// wrappers over those two, and the region write erases before it writes. A module update expects
// the module to be in the flash already; only the EMP image goes on to an activation and a wait
// for the restart. _HuxRastovelInitFlashFunctions enters these functions in the adapter's table,
// choosing some slots by flash mode and MAC type.
constexpr UINT32 kTraceMask = 0x10000;
constexpr UINT32 kFlashMask = 0x80000;
constexpr UINT32 kFlashErrorMask = 0x880000;
// Dword i of the data lies at this register plus 4 * i, so a full 1024-byte chunk uses 256 dwords,
// the last at 0x15C08.
constexpr UINT32 kDataRegister = 0x1580C;
// Must stay a multiple of four: reads and writes move whole dwords, and a read chunk that was not
// one would lose its last bytes in the length / 4 loop.
constexpr UINT32 kChunk = 1024;
constexpr UINT32 kSector = 0x1000;
constexpr UINT32 kRestartCounter = 0x15F40;
// One poll a millisecond, so the wait for the restart lasts about 200 ms.
constexpr UINT32 kRestartPolls = 200;

constexpr UINT8 kReadCommand = 0x30;
constexpr UINT8 kWriteCommand = 0x32;
constexpr UINT8 kModuleUpdateCommand = 0x34;
constexpr UINT8 kEraseCommand = 0x35;
constexpr UINT8 kApplyCommand = 0x38;

constexpr UINT32 kReadTimeoutMs = 500;
constexpr UINT32 kWriteTimeoutMs = 500;
// One erase command may cover three sectors, and this limit applies to the whole command.
constexpr UINT32 kEraseTimeoutMs = 1000;
constexpr UINT32 kUpdateTimeoutMs = 5000;

quorin_hw* Hw(HUX_ADAPTER_HANDLE Handle) { return _HuxQuorinHw(Handle); }

// Only the low 16 bits count. A length of 1024 (0x0400) becomes 0x0004, which a little-endian host
// stores as the bytes 04 00.
UINT16 BigEndian16(UINT32 Value) { return static_cast<UINT16>((Value & 0xFF) << 8 | (Value >> 8 & 0xFF)); }
// Reverses the four bytes: address 0x00012000 becomes 0x00200100.
UINT32 BigEndian32(UINT32 Value) {
    return (Value & 0xFFu) << 24 | (Value & 0xFF00u) << 8 | (Value & 0xFF0000u) >> 8 | Value >> 24;
}

// BufferLength is given in host order and swapped here, so callers must not swap it first. The
// checksum field gets the constant 0xFF; nothing is summed here.
QUORIN_HOSTIF_HEADER Header(UINT8 Command, UINT32 BufferLength) {
    return QUORIN_HOSTIF_HEADER{Command, BigEndian16(BufferLength), 0xFF};
}

// Sends a command record; the firmware's status byte goes to `Status`.
// TRUE when the mailbox carried the command and the status says success
// (for reads, a status whose low four bits are 1).
template <typename Record>
bool Send(HUX_ADAPTER_HANDLE Handle, Record& record, UINT32 Timeout, BOOLEAN Answer = FALSE, bool LooseStatus = false,
          UINT8* Status = nullptr) {
    // Rounded up to whole dwords and zeroed, so a 10-byte record gets three dwords and its two
    // spare bytes go out as zero. The length passed on is still the record's own size.
    UINT32 buffer[(sizeof(Record) + 3) / 4] = {};
    std::memcpy(buffer, &record, sizeof(Record));
    const INT32 sent = quorin_host_interface_command(Hw(Handle), buffer, sizeof(Record), Timeout, Answer);
    // The record changes only when an answer was asked for; otherwise the caller's command stays
    // as it was built.
    if (Answer)
        std::memcpy(&record, buffer, sizeof(Record));
    UINT8 status = 0;
    // The status is fetched even when sending failed, so that a caller who passed Status gets a
    // value on either path.
    const INT32 answered = quorin_get_hi_status(Hw(Handle), &status);
    if (Status != nullptr)
        *Status = status;
    // A failed send outweighs the status byte, which then need not belong to this command.
    if (sent != QUORIN_SUCCESS)
        return false;
    // The loose test looks at the low four bits alone and ignores the result of
    // quorin_get_hi_status: 0x01 and 0x41 both pass, 0x02 does not.
    return LooseStatus ? (status & 0xF) == 1 : answered == QUORIN_SUCCESS;
}

} // namespace quorin_flash_hostif

// Gives the byte that the module-update command carries as ModuleId. A module without an entry
// yields 0, not an error, so a new module that needs a firmware id must be added here.
UINT8 _HuxRastovelGetModuleId(HUX_FLASH_MODULES Module) {
    switch (Module) {
    case HUX_FLASH_MODULE_SHADOW_RAM:
        return 0xFF;
    case HUX_FLASH_MODULE_OPTION_ROM:
        return 0xFE;
    case HUX_FLASH_MODULE_PHY_FIRMWARE:
        return 5;
    case HUX_FLASH_MODULE_EMP_IMAGE:
        return 1;
    case HUX_FLASH_MODULE_PHY_CONFIGURATION:
        return 4;
    default:
        return 0;
    }
}

// ---- reads ---------------------------------------------------------------------------------------

HUX_STATUS _HuxQuorinHostIfReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT32 DataSize,
                                         UINT32* DataRead, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(quorin_flash_hostif::kTraceMask, "Entering _HuxQuorinHostIfReadFlashData\n");
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS)
        return status;
    // The size must be a multiple of four because the mailbox is read in dwords. The sum is made
    // in 64 bits, since 0xFFFFFFFC + 8 would wrap to 4 in 32 bits and pass the check. A size of
    // zero is accepted and reads nothing.
    if (DataRead == nullptr || DataSize % 4 != 0 || static_cast<UINT64>(StartOffset) + DataSize > flash_size)
        return HUX_INVALID_PARAMETER;
    auto* bytes = reinterpret_cast<UINT8*>(DataRead);
    // The step is made at the end of the body, by the length of the chunk just read. A read of
    // 2500 bytes runs as 1024, 1024 and 452.
    for (UINT32 done = 0; done < DataSize;) {
        const UINT32 offset = StartOffset + done;
        const UINT32 length = std::min(DataSize - done, quorin_flash_hostif::kChunk);
        QUORIN_HOSTIF_FLASH_READ command{};
        // The 6 counts what follows the header: four address bytes and two length bytes.
        command.Header = quorin_flash_hostif::Header(quorin_flash_hostif::kReadCommand, 6);
        command.Address = quorin_flash_hostif::BigEndian32(offset);
        command.LengthToRead = quorin_flash_hostif::BigEndian16(length);
        // Ownership that the caller already holds is used and left alone. Otherwise it is taken
        // and given back for each chunk, which lets others reach the flash during a long read;
        // every exit after a successful acquire must therefore release it when took is set.
        const bool took = !Handle->FlashInfo.FlashReadOwnership;
        if (took) {
            status = HuxAcquireFlashOwnership(Handle, FALSE);
            if (status != HUX_SUCCESS) {
                HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Failed to obtain flash ownership!\n");
                return status;
            }
        }
        // Reads are the one command here judged by the loose status test.
        if (!quorin_flash_hostif::Send(Handle, command, quorin_flash_hostif::kReadTimeoutMs, FALSE, true)) {
            if (took)
                (void)HuxReleaseFlashOwnership(Handle);
            HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Failed to read offset 0x%X, breaking!\n",
                                StartOffset);
            return HUX_FLASH_READ_FAILED;
        }
        // The data is fetched before ownership is released, because the next command would use the
        // same mailbox. The copy goes through memcpy since the image read passes a plain byte
        // buffer, which need not be aligned for UINT32.
        for (UINT32 i = 0; i < length / 4; ++i) {
            const UINT32 dword = _HuxReadMacReg(Handle, quorin_flash_hostif::kDataRegister + 4 * i);
            std::memcpy(bytes + done + 4 * i, &dword, 4);
        }
        if (took)
            (void)HuxReleaseFlashOwnership(Handle);
        // Reports the share finished before this chunk, so a 2048-byte read reports 0 and 50. The
        // product is made in 64 bits because done * 100 would overflow 32 bits from about 42.9
        // million bytes on.
        if (DisplayPercent != nullptr)
            DisplayPercent(static_cast<UINT32>(static_cast<UINT64>(done) * 100 / DataSize));
        done += length;
    }
    return HUX_SUCCESS;
}

// The 16- and 8-bit reads read four bytes too and take the low ones.
HUX_STATUS _HuxQuorinHostIfReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Data) {
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    return _HuxQuorinHostIfReadFlashData(Handle, ByteIndex, 4, Data, nullptr);
}

HUX_STATUS _HuxQuorinHostIfReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Data) {
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    // Flash bytes 11 22 33 44 arrive as 0x44332211, and the cast keeps 0x2211. The range check
    // covers all four bytes, so ByteIndex may be at most the flash size minus four. Data is left
    // untouched on failure.
    UINT32 dword = 0;
    const HUX_STATUS status = _HuxQuorinHostIfReadFlashData(Handle, ByteIndex, 4, &dword, nullptr);
    if (status == HUX_SUCCESS)
        *Data = static_cast<UINT16>(dword);
    return status;
}

HUX_STATUS _HuxQuorinHostIfReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data) {
    if (Data == nullptr)
        return HUX_INVALID_PARAMETER;
    // As in the 16-bit read, four bytes from ByteIndex on must lie inside the flash, and Data is
    // written only on success.
    UINT32 dword = 0;
    const HUX_STATUS status = _HuxQuorinHostIfReadFlashData(Handle, ByteIndex, 4, &dword, nullptr);
    if (status == HUX_SUCCESS)
        *Data = static_cast<UINT8>(dword);
    return status;
}

HUX_STATUS _HuxQuorinHostIfReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* DataSize,
                                          HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Entering _HuxQuorinHostIfReadFlashImage\n");
    if (DataSize == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT32 flash_size = 0;
    const HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS)
        return status;
    // Works in two calls: a null buffer or a size that is too small stores the flash size in
    // DataSize and returns kNotEnoughSpace, and the caller then comes back with a buffer of
    // exactly that size.
    if (Buffer != nullptr && *DataSize >= flash_size)
        return _HuxQuorinHostIfReadFlashData(Handle, 0, *DataSize, reinterpret_cast<UINT32*>(Buffer), DisplayPercent);
    *DataSize = flash_size;
    return kNotEnoughSpace;
}

// ---- writes --------------------------------------------------------------------------------------

// A tail of fewer than four bytes is staged in the top bytes of one dword,
// from the caller's bytes only.
HUX_STATUS _HuxQuorinHostIfWriteFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT32 DataSize,
                                          UINT8* DataToWrite, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(quorin_flash_hostif::kTraceMask, "Entering _HuxQuorinHostIfReadFlashData\n");
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS)
        return status;
    // Unlike the read, any byte count is accepted, since the tail branch takes what does not fill
    // a dword. The sum is made in 64 bits so that it cannot wrap past the check.
    if (DataToWrite == nullptr || static_cast<UINT64>(StartOffset) + DataSize > flash_size)
        return HUX_INVALID_PARAMETER;
    for (UINT32 done = 0; done < DataSize;) {
        const UINT32 offset = StartOffset + done;
        const UINT32 remaining = DataSize - done;
        UINT32 length;
        // The last one to four bytes are shifted up so that the final byte lands in bits 24-31: AB
        // CD gives 0xCDAB0000, a single AB gives 0xAB000000. With four bytes the shifts are 0, 8,
        // 16 and 24, an ordinary little-endian dword.
        if (remaining <= 4) {
            length = remaining;
            UINT32 dword = 0;
            for (UINT32 i = 0; i < length; ++i)
                dword |= static_cast<UINT32>(DataToWrite[done + i]) << (8 * (4 - length + i));
            (void)HuxWriteMacRegister32(Handle, quorin_flash_hostif::kDataRegister, dword);
        } else {
            // Rounded down to whole dwords, and what is left over goes round the loop again. A
            // write of 1030 bytes runs as 1024, then 4 of the remaining 6, then 2 through the tail
            // branch.
            length = std::min(remaining, quorin_flash_hostif::kChunk) / 4 * 4;
            for (UINT32 i = 0; i < length / 4; ++i) {
                UINT32 dword = 0;
                // DataToWrite may have any alignment, so the dword is copied bytewise, not read
                // through a cast pointer.
                std::memcpy(&dword, DataToWrite + done + 4 * i, 4);
                (void)HuxWriteMacRegister32(Handle, quorin_flash_hostif::kDataRegister + 4 * i, dword);
            }
        }
        QUORIN_HOSTIF_FLASH_WRITE command{};
        // The buffer length counts the data too, though the data is already in the mailbox and not
        // in this record: a full chunk gives 1024 + 8 = 1032.
        command.Header = quorin_flash_hostif::Header(quorin_flash_hostif::kWriteCommand, length + 8);
        command.Address = quorin_flash_hostif::BigEndian32(offset);
        command.LengthToWrite = quorin_flash_hostif::BigEndian16(length);
        bool sent;
        // With write ownership already held by the caller, the command goes out directly and the
        // ownership stays with the caller. Otherwise it is taken for this one command and released
        // before the result is looked at.
        if (Handle->FlashInfo.FlashWriteOwnership) {
            sent = quorin_flash_hostif::Send(Handle, command, quorin_flash_hostif::kWriteTimeoutMs);
        } else {
            status = HuxAcquireFlashOwnership(Handle, TRUE);
            if (status != HUX_SUCCESS)
                return status;
            sent = quorin_flash_hostif::Send(Handle, command, quorin_flash_hostif::kWriteTimeoutMs);
            (void)HuxReleaseFlashOwnership(Handle);
        }
        // Nothing is rolled back: chunks before this offset are already in the flash when the call
        // fails.
        if (!sent) {
            HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Failed to write byte 0x%X, breaking!\n", offset);
            return kFlashWriteFailed;
        }
        // As in the read, the percentage covers the bytes before this chunk, so the last report
        // stays below 100.
        if (DisplayPercent != nullptr)
            DisplayPercent(static_cast<UINT32>(static_cast<UINT64>(done) * 100 / DataSize));
        done += length;
    }
    return HUX_SUCCESS;
}

// The single writes hand their value's bytes on, so that the 16- and
// 8-bit values are staged as value << 16 and value << 24.
HUX_STATUS _HuxQuorinHostIfWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data) {
    // Four bytes take the tail branch with shifts from 0 to 24, so on a little-endian host the
    // mailbox dword equals Data.
    UINT8 bytes[4];
    std::memcpy(bytes, &Data, 4);
    return _HuxQuorinHostIfWriteFlashData(Handle, ByteIndex, 4, bytes, nullptr);
}

HUX_STATUS _HuxQuorinHostIfWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Data) {
    // Low byte first, as the flash holds it: 0x1234 becomes 34 12, which the tail branch stages as
    // 0x12340000.
    UINT8 bytes[2] = {static_cast<UINT8>(Data), static_cast<UINT8>(Data >> 8)};
    return _HuxQuorinHostIfWriteFlashData(Handle, ByteIndex, 2, bytes, nullptr);
}

HUX_STATUS _HuxQuorinHostIfWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data) {
    // The address of the by-value parameter is enough, because the bytes are used before the call
    // returns.
    return _HuxQuorinHostIfWriteFlashData(Handle, ByteIndex, 1, &Data, nullptr);
}

// ---- erase and region write ------------------------------------------------------------------

// Every 4 KB sector the region touches, three to a command where they fit.
HUX_STATUS _HuxQuorinHostIfEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize) {
    HuxMaskedDebugPrint(quorin_flash_hostif::kTraceMask, "Entering _HuxQuorinHostIfEraseFlashRegion\n");
    // Starts at zero, so if the size query fails without setting it, the range check below refuses
    // any region that ends above zero.
    UINT32 flash_size = 0;
    (void)HuxGetFlashSize(Handle, &flash_size);
    // Start is rounded down and end up to a sector: offset 0x1800 with size 0x1000 gives 0x1000 to
    // 0x3000, two sectors. Bytes outside the region but in those sectors are erased too, so a
    // caller who needs them must save them first.
    UINT64 start = RegionOffset & ~(quorin_flash_hostif::kSector - 1);
    // The mask must be 64 bits wide. Offset 0xFFFFF000 with size 0x2000 ends at 0x100001000; an
    // inverted 32-bit mask would clear the top bit, leave 0x1000 and let the region pass the size
    // check.
    const UINT64 end = (static_cast<UINT64>(RegionOffset) + RegionSize + quorin_flash_hostif::kSector - 1) &
                       ~UINT64{quorin_flash_hostif::kSector - 1};
    if (end > flash_size) {
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask,
                            "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", RegionOffset,
                            RegionSize, flash_size);
        return HUX_INVALID_PARAMETER;
    }
    while (start < end) {
        // Three sectors go into one command only while more than three remain. Five run as 3, 1, 1
        // and four as 3, 1, but exactly three run as 1, 1, 1. The address never passes the end
        // either way.
        const UINT8 sectors = start + 3 * quorin_flash_hostif::kSector < end ? 3 : 1;
        QUORIN_HOSTIF_FLASH_BLOCK_ERASE command{};
        // Four address bytes and the one-byte sector count follow the header.
        command.Header = quorin_flash_hostif::Header(quorin_flash_hostif::kEraseCommand, 5);
        command.Address = quorin_flash_hostif::BigEndian32(static_cast<UINT32>(start));
        command.NumberOfSectorsToErase = sectors;
        (void)HuxAcquireFlashOwnership(Handle, TRUE);
        const bool sent = quorin_flash_hostif::Send(Handle, command, quorin_flash_hostif::kEraseTimeoutMs);
        (void)HuxReleaseFlashOwnership(Handle);
        // Sectors erased by earlier commands stay erased when a later one fails.
        if (!sent) {
            HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Failed to erase region 0x%X, breaking!\n",
                                static_cast<UINT32>(start));
            return kFlashWriteFailed;
        }
        start += sectors * quorin_flash_hostif::kSector;
        // The pause falls while ownership is released, which leaves room for others to take the
        // flash between two commands; after the last one there is nothing to wait for.
        if (start < end)
            HuxDelayMilliseconds(10);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinHostIfWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                            UINT32 RegionOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent) {
    HuxMaskedDebugPrint(quorin_flash_hostif::kTraceMask, "Entering _HuxQuorinHostIfWriteFlashRegion\n");
    UINT32 flash_size = 0;
    HUX_STATUS status = HuxGetFlashSize(Handle, &flash_size);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashErrorMask, "Flash size cannot be defined\n");
        return status;
    }
    // An empty image is an error here, while the plain data write accepts zero bytes. Both the
    // null check and the range check come before the erase, so a bad request does not cost the old
    // contents.
    if (Image == nullptr || ImageSize == 0 || static_cast<UINT64>(RegionOffset) + ImageSize > flash_size) {
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashErrorMask, "Flash image doesn't fit flash device\n");
        return HUX_FLASH_IMAGE_BAD;
    }
    // Programming flash cannot turn cleared bits back into ones, so the region is erased first.
    // From here on the old contents are gone, and a failed write leaves the region erased or
    // partly written.
    status = HuxEraseFlashRegion(Handle, RegionOffset, ImageSize);
    if (status != HUX_SUCCESS) {
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashErrorMask, "Flash region cannot be erased\n");
        return status;
    }
    status = _HuxQuorinHostIfWriteFlashData(Handle, RegionOffset, ImageSize, Image, DisplayPercent);
    if (status != HUX_SUCCESS)
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashErrorMask, "Flash region cannot be written\n");
    return status;
}

// ---- module authentication and activation -----------------------------------------------------

HUX_STATUS _HuxQuorinHostIfFlashModuleUpdate(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module) {
    // Nothing here writes the module: it must already be staged when this is called. The command
    // carries only the module's id, one byte after the header.
    QUORIN_HOSTIF_FLASH_MODULE_UPDATE command{};
    command.Header = quorin_flash_hostif::Header(quorin_flash_hostif::kModuleUpdateCommand, 1);
    command.ModuleId = _HuxRastovelGetModuleId(Module);
    HUX_STATUS status = HuxAcquireFlashOwnership(Handle, TRUE);
    if (status != HUX_SUCCESS)
        return status;
    // Ownership is released before the result is examined, so neither the failure return nor the
    // activation below still holds it.
    const bool authenticated = quorin_flash_hostif::Send(Handle, command, quorin_flash_hostif::kUpdateTimeoutMs);
    (void)HuxReleaseFlashOwnership(Handle);
    if (!authenticated) {
        HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Error authenticating module 0x%02x\n", command.ModuleId);
        return kNvmAuthenticationFailed;
    }
    // For the other modules the firmware's acceptance of the command ends the update.
    if (Module != HUX_FLASH_MODULE_EMP_IMAGE)
        return HUX_SUCCESS;

    // The management firmware restarts on the new image: its restart
    // counter moves on.
    const UINT32 before = _HuxReadMacReg(Handle, quorin_flash_hostif::kRestartCounter);
    // The counter has to be read before this command is sent. Read afterwards, it might already
    // include the restart, and the loop below would wait for a further one until it timed out.
    QUORIN_HOSTIF_FLASH_APPLY_UPDATE apply{};
    apply.Header = quorin_flash_hostif::Header(quorin_flash_hostif::kApplyCommand, 0);
    // A refused activation gives the same code as a failed authentication; only the debug message
    // for the latter tells them apart.
    if (!quorin_flash_hostif::Send(Handle, apply, 0))
        return kNvmAuthenticationFailed;
    for (UINT32 poll = 0; poll < quorin_flash_hostif::kRestartPolls; ++poll) {
        // Only a higher value counts as a restart: 7 before and 8 now ends the wait, while an
        // equal or lower value keeps polling.
        if (_HuxReadMacReg(Handle, quorin_flash_hostif::kRestartCounter) > before) {
            HuxMaskedDebugPrint(quorin_flash_hostif::kFlashMask, "Succesfully applied FW update\n");
            // The counter shows that the restart has happened, and the further second gives the
            // firmware time to come up before the caller goes on.
            HuxDelayMilliseconds(1000);
            return HUX_SUCCESS;
        }
        HuxDelayMilliseconds(1);
    }
    // Reached with the module authenticated and the activation accepted; only the sign of the
    // restart is absent, so this does not mean that the old image is still in place.
    return kNvmAuthenticationTimeout;
}

// ---- the slot switch -------------------------------------------------------------------------------

void _HuxRastovelInitFlashFunctions(HUX_ADAPTER_STRUCTURE* Adapter) {
    const HUX_FLASH_MODE mode = HuxGetFlashProgrammingMode(Adapter);
    const HUX_MAC_TYPE mac = Adapter->HuxMacType;
    // Up to this generation the table is left exactly as it was.
    if (mac <= kMacPendrow)
        return;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    // The firmware commands are entered first as the common set, and the mode-dependent part below
    // overwrites some of them. Later assignments win, so the two parts must keep this order.
    t.HuxFuncReadFlash32 = _HuxQuorinHostIfReadFlash32;
    t.HuxFuncReadFlash16 = _HuxQuorinHostIfReadFlash16;
    t.HuxFuncReadFlash8 = _HuxQuorinHostIfReadFlash8;
    t.HuxFuncWriteFlash8 = _HuxQuorinHostIfWriteFlash8;
    t.HuxFuncWriteFlash16 = _HuxQuorinHostIfWriteFlash16;
    t.HuxFuncWriteFlash32 = _HuxQuorinHostIfWriteFlash32;
    t.HuxFuncFlashWriteEnable = _HuxFlswFlashWriteEnable;
    t.HuxFuncFlashWriteDisable = _HuxFlswFlashWriteDisable;
    t.HuxFuncGetFlashModuleSizeFromBuffer = _HuxRastovelGetFlashModuleSizeFromBuffer;
    t.HuxFuncEraseFlashRegion = _HuxQuorinHostIfEraseFlashRegion;
    t.HuxFuncReadFlashImage = _HuxQuorinHostIfReadFlashImage;
    t.HuxFuncWriteFlashRegion = _HuxQuorinHostIfWriteFlashRegion;

    t.HuxFuncIsFlashModuleSupported = (mac == kMacSembrik || mac == kMacRastovelSoc2)
                                          ? _HuxSembrikIsFlashModuleSupported
                                          : _HuxRastovelIsFlashModuleSupported;
    t.HuxFuncGetFlashModuleSize = _HuxRastovelGetFlashModuleSize;
    t.HuxFuncGetFlashModulePointerOffset = _HuxRastovelGetFlashModulePointer;
    t.HuxFuncGetFlashModuleOffset = _HuxRastovelGetFlashModuleOffset;
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;

    // The second SoC type takes the protected branch whatever its mode says, in line with its chip
    // being identified by firmware command only.
    if (mode != HUX_PROTECTED_FLASH_MODE && mac != kMacRastovelSoc2) {
        // Open flash: single bytes go straight to the chip, through the
        // window on a blank board and over the serial lines otherwise.
        if (mode == HUX_BLANK_FLASH_MODE) {
            // These need the mapped flash window, which _HuxQuorinMapAndIdFlash leaves in place on
            // a blank board.
            t.HuxFuncReadFlash8 = HuxMemReadFlash8;
            t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
        } else {
            // When _HuxQuorinMapAndIdFlash makes the switch, it unmaps the window straight
            // afterwards, so byte access cannot rely on it here. The 16- and 32-bit slots keep the
            // firmware commands.
            t.HuxFuncReadFlash8 = HuxSerialReadFlash8;
            t.HuxFuncWriteFlash8 = HuxSerialWriteFlash8;
        }
        t.HuxFuncWriteFlashImage = _HuxRastovelDebugWriteFlashImage;
        // Replaces the _HuxVerifyFlash entered above; in the protected branch that one stays.
        t.HuxFuncVerifyFlash = _HuxRastovelDebugVerifyFlash;
        t.HuxFuncEraseFlashImage = _HuxSerialEraseFlashImage;
    } else {
        // This branch leaves the whole-image erase slot alone, so it keeps whatever the table held
        // before.
        t.HuxFuncWriteFlashImage = _HuxRastovelWriteProtectedFlashImage;
    }

    // These slots are the same in both branches.
    t.HuxFuncWriteSharedFlashImageEx = _HuxRastovelWriteSharedFlashImageEx;
    t.HuxFuncValidateImageForUpdate = _HuxRastovelValidateImageForUpdate;
    t.HuxFuncReadFlashModule = _HuxRastovelReadFlashModule;
    t.HuxFuncUpdateFlashModule = _HuxRastovelUpdateFlashModule;
}
