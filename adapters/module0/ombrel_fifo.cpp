// The gigabit module's packet buffer (FIFO): its size and regions, single
// 32-bit words read and written through the generations' four access sets
// (the direct window, the Sulvetta and Dravenic line access, the Jornak
// line access), the per-queue descriptor caches, and the receive/transmit
// split the module sets.
#include "ombrel_i.h"

namespace ombrel_fifo {

// PBA holds both shares in KB: the low ten bits are the receive share and the upper sixteen the
// transmit share. GenericRx and GenericTx split it, and _HuxOmbrelPartitionFifo writes it with
// just the receive share.
constexpr UINT32 kPba = 0x1000;
constexpr UINT32 kEarlyReceiveThreshold = 0x2008;
constexpr UINT32 kRxPacketBufferSize = 0x2404;
constexpr UINT32 kTxPacketBufferSize = 0x3404;
constexpr UINT32 kSwitchPacketBufferSize = 0x3004;
// This register and the four data registers from kFifoData on work as one pair. A write here names
// a 16-byte line and says whether to load or store it; the words themselves pass through kFifoData
// to kFifoData + 12.
constexpr UINT32 kFifoAccess = 0x3100;
constexpr UINT32 kFifoData = 0x3110;
// Page select for the direct window on MAC type 60. It counts in 4 KB steps, and the chosen page
// then shows at kFifoWindow.
constexpr UINT32 kFifoPage = 0x3400;
constexpr UINT32 kFifoWindow = 0x10000;
constexpr UINT32 kPortEnables = 0x5B30;
// The low two bits of each bank register choose which 1024-word bank shows in the matching cache
// window; the other bits are kept when the bank is changed.
constexpr UINT32 kRxCacheBank = 0x25FC;
constexpr UINT32 kTxCacheBank = 0x35FC;
constexpr UINT32 kRxCacheWindow = 0x6000;
constexpr UINT32 kTxCacheWindow = 0x7000;
constexpr UINT32 kLoadLine = 0x40000000u;
constexpr UINT32 kStoreLine = 0x80000000u;
// Limits a Dravenic line address to 18 bits, so that a port's shifted address cannot run into the
// region bit at 0x80000.
constexpr UINT32 kLineMask = 0x3FFFFu;
constexpr UINT32 kKb = 1024;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) { return _HuxReadMacReg(Handle, Offset); }
HUX_STATUS Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    return HuxWriteMacRegister32(Handle, Offset, Value);
}
// Gives the first byte of the 16-byte line that holds Byte: 0x1237 becomes 0x1230.
UINT32 Align16(UINT32 Byte) { return Byte & ~0xFu; }

// The generic set's halves of PBA in bytes.
UINT32 GenericRx(HUX_ADAPTER_HANDLE Handle) { return (Read(Handle, kPba) & 0x3FFu) * kKb; }
// The shift leaves only the upper half, so no mask is needed. A PBA of 0x00180028 gives 24 KB here
// and 40 KB from GenericRx.
UINT32 GenericTx(HUX_ADAPTER_HANDLE Handle) { return (Read(Handle, kPba) >> 16) * kKb; }

// The Sulvetta set's region sizes in bytes.
struct SulvettaSizes {
    UINT32 rx, tx, sw;
};
// Reads all three size registers on each call and keeps nothing, so a changed split shows up in
// the next size, range or word access at the cost of three register reads.
SulvettaSizes Sulvetta(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 rx = Read(Handle, kRxPacketBufferSize);
    const UINT32 tx = Read(Handle, kTxPacketBufferSize);
    const UINT32 sw = Read(Handle, kSwitchPacketBufferSize);
    // Each register carries two KB counts, one at bit 0 and one at bit 16, and a region's size is
    // their sum. A receive register of 0x00200020 gives 32 + 32 = 64 KB. The field widths differ:
    // seven bits for receive, six for transmit and five for the switch.
    return {((rx & 0x7Fu) + ((rx >> 16) & 0x7Fu)) * kKb, ((tx & 0x3Fu) + ((tx >> 16) & 0x3Fu)) * kKb,
            ((sw & 0x1Fu) + ((sw >> 16) & 0x1Fu)) * kKb};
}

// The Jornak set's four regions in bytes, in address order.
struct JornakRegions {
    UINT32 size[4]; // receive, receive management, transmit, transmit management
};
// Unpacks six-bit KB counts from two registers. The order of the array is the address order, which
// _HuxJornakGetFifoRange relies on when it adds the sizes up into region bounds.
JornakRegions Jornak(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 rx = Read(Handle, kRxPacketBufferSize);
    const UINT32 tx = Read(Handle, kTxPacketBufferSize);
    JornakRegions regions{};
    regions.size[0] = (rx & 0x3Fu) * kKb;
    regions.size[1] = ((rx >> 6) & 0x3Fu) * kKb;
    // Four transmit counts are added into one region, and the fifth field is the management share.
    // A register of 0x04145145 holds 5, 5, 5, 5 and 4, so transmit is 20 KB and transmit
    // management 4 KB.
    regions.size[2] = ((tx & 0x3Fu) + ((tx >> 6) & 0x3Fu) + ((tx >> 12) & 0x3Fu) + ((tx >> 18) & 0x3Fu)) * kKb;
    regions.size[3] = ((tx >> 24) & 0x3Fu) * kKb;
    return regions;
}

// The rows of the Dravenic size codes: receive and transmit bytes.
constexpr UINT32 kDravenicRx[] = {0x9000,  0x12000,  0x24000, 1 * kKb, 2 * kKb, 4 * kKb,
                                  8 * kKb, 16 * kKb, 0x8C00,  0x11800, 0x23000};
// Rows match kDravenicRx by index, so the same code selects both shares: code 0 gives 36 KB
// receive and 20 KB transmit, code 8 gives 35 KB and 19 KB.
constexpr UINT32 kDravenicTx[] = {0x5000,  0xA000,   0x14000, 1 * kKb, 2 * kKb, 4 * kKb,
                                  8 * kKb, 16 * kKb, 0x4C00,  0x9800,  0x13000};
// Stops the build when a row is added to just one table. It compares lengths only, so the pairing
// of the values has to be kept by hand.
static_assert(sizeof(kDravenicRx) == sizeof(kDravenicTx));

// The register's value is used as the table code as it stands. The result is the share of one
// port, not of the whole chip.
UINT32 DravenicRx(HUX_ADAPTER_HANDLE Handle) { return _HuxDravenicRxSizeOfCode(Read(Handle, kRxPacketBufferSize)); }
UINT32 DravenicTx(HUX_ADAPTER_HANDLE Handle) { return _HuxDravenicTxSizeOfCode(Read(Handle, kTxPacketBufferSize)); }

} // namespace ombrel_fifo

// Codes 0 to 10 have a row and anything above gives 0. A four-bit code taken from the NVM can
// reach 15, so the bound is needed there as well as for register values.
UINT32 _HuxDravenicRxSizeOfCode(UINT32 Code) {
    return Code < sizeof(ombrel_fifo::kDravenicRx) / sizeof(ombrel_fifo::kDravenicRx[0])
               ? ombrel_fifo::kDravenicRx[Code]
               : 0;
}
UINT32 _HuxDravenicTxSizeOfCode(UINT32 Code) {
    return Code < sizeof(ombrel_fifo::kDravenicTx) / sizeof(ombrel_fifo::kDravenicTx[0])
               ? ombrel_fifo::kDravenicTx[Code]
               : 0;
}

// ---- the generic set ------------------------------------------------------------------------------

UINT32 _HuxOmbrelGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    // The sum of both PBA halves in bytes. The generic read and write routines take their upper
    // limit from this value.
    UINT32 size = ombrel_fifo::GenericRx(Handle) + ombrel_fifo::GenericTx(Handle);
    // On this one MAC type the usable buffer is held to 0x5800 bytes, which is 22 KB, even when
    // the PBA halves add up to more.
    if (_HuxOmbrelHw(Handle)->mac.type == tarsk_dornel9lan && size > 0x5800)
        size = 0x5800;
    return size;
}

// Bounds are in 32-bit words and End is one past the last word, so the two ranges meet without a
// gap. With 40 KB receive and 24 KB transmit, receive is 0 to 10240 and transmit 10240 to 16384.
// Any type other than receive gets the transmit range.
HUX_STATUS _HuxOmbrelGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End) {
    if (Start == nullptr || End == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 rx = ombrel_fifo::GenericRx(Handle);
    if (Type == HUX_FIFO_TYPE_RX) {
        *Start = 0;
        *End = rx / 4;
    } else {
        *Start = rx / 4;
        *End = (rx + ombrel_fifo::GenericTx(Handle)) / 4;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // Offset counts words. Comparing it before the multiplication by 4 keeps a huge offset from
    // wrapping round to a small byte address that would pass.
    if (Offset >= _HuxOmbrelGetFifoSize(Handle) / 4)
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    // Type 60 shows the buffer one 4 KB page at a time, so the page must be chosen before the
    // window is read. Offset 0x500 is byte 0x1400: page 1, window address 0x10400. The page stays
    // selected afterwards, which is why each access sets it anew.
    if (ombrel_fifo::MacType(Handle) == 60) {
        (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoPage, byte >> 12);
        return HuxReadMacRegister32(Handle, ombrel_fifo::kFifoWindow + (byte % 4096), Value);
    }
    return HuxReadMacRegister32(Handle, ombrel_fifo::kFifoWindow + byte, Value);
}

HUX_STATUS _HuxOmbrelWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Offset >= _HuxOmbrelGetFifoSize(Handle) / 4)
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    // On the other types the whole buffer lies in the window, so one register write is enough and
    // its status is returned.
    if (ombrel_fifo::MacType(Handle) != 60)
        return ombrel_fifo::Write(Handle, ombrel_fifo::kFifoWindow + byte, Value);
    // The paged window takes whole 16-byte lines.
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoPage, byte >> 12);
    const UINT32 line = ombrel_fifo::kFifoWindow + ombrel_fifo::Align16(byte % 4096);
    UINT32 words[4] = {};
    // The three neighbours of the target word are read first, because the whole line is written
    // back below and they must keep their contents.
    for (UINT32 i = 0; i < 4; ++i)
        (void)HuxReadMacRegister32(Handle, line + 4 * i, &words[i]);
    // Replaces the one word asked for. Offset 0x502 is byte 0x1408, so the line starts at window
    // address 0x10400 and the new value goes into words[2].
    words[(byte % 16) / 4] = Value;
    HUX_STATUS status = HUX_SUCCESS;
    for (UINT32 i = 0; i < 4; ++i)
        status = ombrel_fifo::Write(Handle, line + 4 * i, words[i]);
    // This is the status of the fourth write alone; the loop overwrites those of the first three.
    return status;
}

// ---- the Sulvetta set -----------------------------------------------------------------------------

UINT32 _HuxSulvettaGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    const ombrel_fifo::SulvettaSizes s = ombrel_fifo::Sulvetta(Handle);
    return s.rx + s.tx + s.sw;
}

// The regions follow one another as receive, transmit, switch, and the ranges are in words with
// End exclusive. A type that is neither receive nor switch gets the transmit range.
HUX_STATUS _HuxSulvettaGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End) {
    if (Start == nullptr || End == nullptr)
        return HUX_INVALID_PARAMETER;
    const ombrel_fifo::SulvettaSizes s = ombrel_fifo::Sulvetta(Handle);
    if (Type == HUX_FIFO_TYPE_RX) {
        *Start = 0;
        *End = s.rx / 4;
    } else if (Type == HUX_FIFO_TYPE_SWITCH) {
        *Start = (s.rx + s.tx) / 4;
        *End = (s.rx + s.tx + s.sw) / 4;
    } else {
        *Start = s.rx / 4;
        *End = (s.rx + s.tx) / 4;
    }
    return HUX_SUCCESS;
}

namespace ombrel_fifo {

// The region bits and line of a Sulvetta byte offset.
void SulvettaLine(HUX_ADAPTER_HANDLE Handle, UINT32 Byte, UINT32* Region, UINT32* Line) {
    const SulvettaSizes s = Sulvetta(Handle);
    if (Byte < s.rx) {
        *Region = 0;
        *Line = Align16(Byte);
    } else if (Byte < s.rx + s.tx) {
        *Region = 0x80000;
        *Line = Align16(Byte - s.rx);
    } else {
        *Region = 0x100000;
        *Line = Byte - s.rx - s.tx;
    }
}

} // namespace ombrel_fifo

HUX_STATUS _HuxSulvettaReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    if (byte >= HuxGetFifoSize(Handle))
        return HUX_INVALID_PARAMETER;
    UINT32 region = 0;
    UINT32 line = 0;
    ombrel_fifo::SulvettaLine(Handle, byte, &region, &line);
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, region | ombrel_fifo::kLoadLine | line);
    // The line has been loaded into the four data registers by the write before this one; Offset %
    // 4 picks the word. Reading before the load would return a word of whichever line was there
    // earlier.
    return HuxReadMacRegister32(Handle, ombrel_fifo::kFifoData + (Offset % 4) * 4, Value);
}

HUX_STATUS _HuxSulvettaWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    if (byte >= HuxGetFifoSize(Handle))
        return HUX_INVALID_PARAMETER;
    UINT32 region = 0;
    UINT32 line = 0;
    // A store moves a full line, so the write goes in three steps: load the line, replace one data
    // register, store the line. Without the load, the other three words would be overwritten with
    // leftovers from an earlier access.
    ombrel_fifo::SulvettaLine(Handle, byte, &region, &line);
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, region | ombrel_fifo::kLoadLine | line);
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoData + (Offset % 4) * 4, Value);
    // Only this step puts the new word into the buffer; until then it sits in the data register.
    // Region and line must be the same as in the load.
    return ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, region | line | ombrel_fifo::kStoreLine);
}

// ---- the Dravenic set -----------------------------------------------------------------------------

UINT32 _HuxDravenicGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    return ombrel_fifo::DravenicRx(Handle) + ombrel_fifo::DravenicTx(Handle);
}

HUX_STATUS _HuxDravenicGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End) {
    if (Start == nullptr || End == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 rx = ombrel_fifo::DravenicRx(Handle);
    if (Type == HUX_FIFO_TYPE_RX) {
        *Start = 0;
        *End = rx / 4;
    } else if (Type == HUX_FIFO_TYPE_MNG_RX) {
        // The receive shares of every enabled port, each from its NVM word.
        static constexpr UINT32 kPortWords[4] = {0x13, 0x93, 0xD3, 0x113};
        // Paired by index with kPortWords: each port has its enable bit here and its NVM word
        // there.
        static constexpr UINT32 kPortBits[4] = {1u << 2, 1u << 8, 1u << 12, 1u << 16};
        const UINT32 enables = ombrel_fifo::Read(Handle, ombrel_fifo::kPortEnables);
        UINT32 combined = 0;
        for (UINT32 port = 0; port < 4; ++port) {
            if ((enables & kPortBits[port]) == 0)
                continue;
            UINT16 word = 0;
            // A failed NVM read is counted as code 0, which stands for 0x9000 bytes and not for
            // nothing.
            if (HuxReadEeprom16(Handle, kPortWords[port], &word) != 0)
                word = 0;
            // Bits 8 to 11 of the NVM word are the port's size code. Four enabled ports with code
            // 0 add up to 0x24000 bytes, so the management range starts at word 0x9000, just
            // behind the last port's share and below the fixed end of 0x9200.
            combined += _HuxDravenicRxSizeOfCode((word >> 8) & 0xFu);
        }
        *Start = combined / 4;
        *End = 0x9200;
    } else {
        *Start = rx / 4;
        *End = rx / 4 + ombrel_fifo::DravenicTx(Handle) / 4;
    }
    return HUX_SUCCESS;
}

// The caller names the region because the same offset leads to different addresses: receive and
// transmit offsets are relative to this port, while management receive offsets are not shifted by
// port.
HUX_STATUS _HuxDravenicReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, HUX_FIFO_TYPE Type, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    if (byte >= HuxGetFifoSize(Handle))
        return HUX_INVALID_PARAMETER;
    const UINT32 rx = ombrel_fifo::DravenicRx(Handle);
    const UINT32 port = _HuxOmbrelGetLanPort(Handle);
    UINT32 line = 0;
    UINT32 region = 0;
    if (Type == HUX_FIFO_TYPE_RX) {
        line = ombrel_fifo::Align16(byte) + rx * port;
    } else if (Type == HUX_FIFO_TYPE_MNG_RX) {
        line = ombrel_fifo::Align16(byte);
    } else {
        // Offset counts receive first, so the receive size is taken off before the port's transmit
        // base is added. For a transmit type the offset must be at or beyond rx, because the
        // subtraction is unsigned and would wrap.
        line = ombrel_fifo::DravenicTx(Handle) * port + ombrel_fifo::Align16(byte - rx);
        region = static_cast<UINT32>(Type) << 19;
    }
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess,
                             region | ombrel_fifo::kLoadLine | (line & ombrel_fifo::kLineMask));
    return HuxReadMacRegister32(Handle, ombrel_fifo::kFifoData + (Offset % 4) * 4, Value);
}

HUX_STATUS _HuxDravenicReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Derives the region from the offset: below this port's receive size is receive, the rest
    // transmit. Management receive can be reached only through the selected read.
    const HUX_FIFO_TYPE type = Offset * 4 >= ombrel_fifo::DravenicRx(Handle) ? HUX_FIFO_TYPE_TX : HUX_FIFO_TYPE_RX;
    return _HuxDravenicReadSelectedFifo32(Handle, Offset, type, Value);
}

HUX_STATUS _HuxDravenicWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    const UINT32 byte = Offset * 4;
    const UINT32 rx = ombrel_fifo::DravenicRx(Handle);
    const UINT32 function = _HuxOmbrelHw(Handle)->bus.func;
    if (byte >= HuxGetFifoSize(Handle))
        return HUX_INVALID_PARAMETER;
    const bool receive = byte < rx;
    // Skips the shares of the lower-numbered functions, then adds the line within this function's
    // own share. Transmit offsets lose the receive size first, as in the read path.
    const UINT32 line = (receive ? rx * function + ombrel_fifo::Align16(byte)
                                 : ombrel_fifo::DravenicTx(Handle) * function + ombrel_fifo::Align16(byte - rx)) &
                        ombrel_fifo::kLineMask;
    const UINT32 region = receive ? 0u : 0x80000u;
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, region | ombrel_fifo::kLoadLine | line);
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoData + (Offset % 4) * 4, Value);
    // Commits the loaded line with its one replaced word, in the same load, replace, store order
    // as the Sulvetta write.
    return ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, region | line | ombrel_fifo::kStoreLine);
}

// ---- the Jornak set -------------------------------------------------------------------------------

UINT32 _HuxJornakGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    const ombrel_fifo::JornakRegions r = ombrel_fifo::Jornak(Handle);
    return r.size[0] + r.size[1] + r.size[2] + r.size[3];
}

HUX_STATUS _HuxJornakGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End) {
    if (Start == nullptr || End == nullptr)
        return HUX_INVALID_PARAMETER;
    const ombrel_fifo::JornakRegions r = ombrel_fifo::Jornak(Handle);
    // Running sums of the region sizes, so that region i spans bounds[i] to bounds[i + 1]. Sizes
    // of 34, 2, 20 and 4 KB give bounds at 0, 34, 36, 56 and 60 KB, and transmit is then words
    // 9216 to 14336.
    UINT32 bounds[5] = {0, r.size[0], 0, 0, 0};
    bounds[2] = bounds[1] + r.size[1];
    bounds[3] = bounds[2] + r.size[2];
    bounds[4] = bounds[3] + r.size[3];
    UINT32 index = 0;
    switch (Type) {
    case HUX_FIFO_TYPE_RX:
        index = 0;
        break;
    case HUX_FIFO_TYPE_MNG_RX:
        index = 1;
        break;
    case HUX_FIFO_TYPE_TX:
        index = 2;
        break;
    case HUX_FIFO_TYPE_MNG_TX:
        index = 3;
        break;
    default:
        // The switch region is empty, at the end of the buffer.
        *Start = *End = bounds[4] / 4;
        return HUX_SUCCESS;
    }
    *Start = bounds[index] / 4;
    *End = bounds[index + 1] / 4;
    return HUX_SUCCESS;
}

namespace ombrel_fifo {

// One word of the Jornak buffer; an offset beyond the last region is refused.
HUX_STATUS JornakAccess(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value, bool Store) {
    const UINT32 byte = Offset * 4;
    // The limit takes in both management regions as well, so they can be read and written by plain
    // offset.
    if (byte >= _HuxJornakGetFifoSize(Handle))
        return HUX_INVALID_PARAMETER;
    // All four regions share one address space here, so the line address needs no region bits.
    const UINT32 line = byte & 0x3FFF0u;
    (void)Write(Handle, kFifoAccess, line | kLoadLine);
    const UINT32 data = kFifoData + (byte & 0xCu);
    if (!Store) {
        (void)HuxReadMacRegister32(Handle, data, Value);
        return HUX_SUCCESS;
    }
    (void)Write(Handle, data, *Value);
    (void)Write(Handle, kFifoAccess, line | kStoreLine);
    return HUX_SUCCESS;
}

} // namespace ombrel_fifo

HUX_STATUS _HuxJornakReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return ombrel_fifo::JornakAccess(Handle, Offset, Value, false);
}

HUX_STATUS _HuxJornakWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Hands over the address of the local parameter; the store path only reads through it.
    return ombrel_fifo::JornakAccess(Handle, Offset, &Value, true);
}

// The type is ignored because a Jornak line address already runs through all four regions.
HUX_STATUS _HuxJornakReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, HUX_FIFO_TYPE, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle) || Value == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)ombrel_fifo::Write(Handle, ombrel_fifo::kFifoAccess, ((Offset * 4) & 0x3FFF0u) | ombrel_fifo::kLoadLine);
    (void)HuxReadMacRegister32(Handle, ombrel_fifo::kFifoData + (Offset % 4) * 4, Value);
    return HUX_SUCCESS;
}

// ---- descriptor caches ----------------------------------------------------------------------------

namespace ombrel_fifo {

// The receive part of the caches in bytes (0 for types without caches).
UINT32 CacheRxPart(HUX_ADAPTER_HANDLE Handle, bool* Known) {
    // The share per receive queue shrinks with newer types: 1024 bytes on type 60, 512 on 62 and
    // 256 from 64 on. Known tells a type without caches from one whose queue count happens to be
    // 0.
    const UINT32 mac_type = MacType(Handle);
    const UINT32 r = HuxGetRxQueueCount(Handle);
    *Known = true;
    if (mac_type == 60)
        return r << 10;
    if (mac_type == 62)
        return r << 9;
    if (mac_type >= 64)
        return r << 8;
    *Known = false;
    return 0;
}

} // namespace ombrel_fifo

UINT32 _HuxOmbrelGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 mac_type = ombrel_fifo::MacType(Handle);
    const UINT32 t = HuxGetTxQueueCount(Handle);
    const UINT32 r = HuxGetRxQueueCount(Handle);
    if (mac_type == 60)
        return (t + r) * 1024;
    if (mac_type == 62)
        return (t + r) * 512;
    // From type 64 on a transmit queue takes more room than a receive queue. Four of each need 4 *
    // 384 + 4 * 256 = 2560 bytes, or 640 words. The receive term must agree with CacheRxPart,
    // which marks where the transmit part starts.
    if (mac_type >= 64)
        return t * 384 + r * 256;
    return 0;
}

HUX_STATUS _HuxOmbrelGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE Type, UINT32* Start,
                                             UINT32* End) {
    if (Start == nullptr || End == nullptr)
        return HUX_INVALID_PARAMETER;
    bool known = false;
    const UINT32 rx_part = ombrel_fifo::CacheRxPart(Handle, &known);
    // Only one of the two outputs is written on this path, so a caller must not use the range
    // after a not-implemented status.
    if (!known) {
        if (Type == HUX_DESCRIPTOR_CACHE_RX)
            *Start = 0;
        else
            *End = _HuxOmbrelGetDescriptorCacheSize(Handle) / 4;
        return HUX_NOT_IMPLEMENTED;
    }
    if (Type == HUX_DESCRIPTOR_CACHE_RX) {
        *Start = 0;
        *End = rx_part / 4;
    } else {
        *Start = rx_part / 4;
        *End = _HuxOmbrelGetDescriptorCacheSize(Handle) / 4;
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    // The size is 0 for types without caches, so every index is refused there before a register is
    // touched.
    if (Value == nullptr || Index >= _HuxOmbrelGetDescriptorCacheSize(Handle) / 4)
        return HUX_INVALID_PARAMETER;
    bool known = false;
    const UINT32 rx_end = ombrel_fifo::CacheRxPart(Handle, &known) / 4;
    const bool receive = Index < rx_end;
    // Receive words come first in the index, but each part has a window of its own that starts at
    // 0, so transmit indexes are shifted down.
    UINT32 index = receive ? Index : Index - rx_end;
    const UINT32 bank_register = receive ? ombrel_fifo::kRxCacheBank : ombrel_fifo::kTxCacheBank;
    if (ombrel_fifo::MacType(Handle) >= 60) {
        UINT32 bank = ombrel_fifo::Read(Handle, bank_register) & ~0x3u;
        // On these types the ports' cache words lie 768 apart. Receive index 10 on port 2 becomes
        // 1546, which is bank 1, word 522, read at 0x6828.
        if (ombrel_fifo::MacType(Handle) >= 64)
            index += _HuxOmbrelGetLanPort(Handle) * 768;
        bank |= (index / 1024) & 0x3u;
        index %= 1024;
        (void)ombrel_fifo::Write(Handle, bank_register, bank);
    }
    (void)HuxReadMacRegister32(
        Handle, (receive ? ombrel_fifo::kRxCacheWindow : ombrel_fifo::kTxCacheWindow) + index * 4, Value);
    return known ? HUX_SUCCESS : HUX_NOT_IMPLEMENTED;
}

// ---- partitioning ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelPartitionFifo(HUX_ADAPTER_HANDLE Handle, UINT32 Partitioning) {
    const UINT32 mac_type = ombrel_fifo::MacType(Handle);
    const struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    auto set_pba = [&](UINT32 Value, const char* Message) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "%s", Message);
        (void)ombrel_fifo::Write(Handle, ombrel_fifo::kPba, Value);
    };
    // FPGA parts and types above 61 keep their split; the Sulvetta, Dravenic and Jornak sets take
    // their sizes from other registers than PBA.
    if (!hw->mac.is_fpga && mac_type <= 61) {
        if (Partitioning == 1) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Setting PBA to 0x%08x RX Min\n", 8u);
            (void)ombrel_fifo::Write(Handle, ombrel_fifo::kPba, 8);
        } else if (Partitioning == 2) {
            // The size has to be taken before PBA is written, because the generic size is itself
            // computed from PBA. A 64 KB buffer gives 64 - 8 = 56 KB receive and leaves 8 KB for
            // transmit.
            const UINT32 size = HuxGetFifoSize(Handle);
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Part has a 0x%08x sized FIFO\n", size);
            if (size == 0) {
                HuxMaskedDebugPrint(OMBREL_DEBUG_INIT,
                                    "ERROR: FIFO Size not set in _HuxOmbrelGetFifoSize, not changing PBA\n");
            } else if (size >= 8 * ombrel_fifo::kKb) {
                // A buffer below 8 KB has no room for the transmit share:
                // PBA stays as it is.
                const UINT32 pba = size / ombrel_fifo::kKb - 8;
                HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Setting PBA to 0x%08x RX Max\n", pba);
                (void)ombrel_fifo::Write(Handle, ombrel_fifo::kPba, pba);
            }
        } else {
            switch (mac_type) {
            case 3:
            case 6:
            case 7:
            case 11:
                set_pba(40, "Setting PBA to 40k Rx, 24k TX.\n");
                break;
            case 8:
                // Type 8 gets its split only when the adapter has an I/O address; otherwise PBA
                // keeps its value.
                if (Handle->HardwareIoAddress != 0)
                    set_pba(40, "Setting PBA to 40k Rx, 24k TX.\n");
                break;
            case 13:
                set_pba(24, "Setting PBA to 24k Rx, 16k TX.\n");
                break;
            case 20:
            case 40:
            case 60:
                set_pba(32, "Setting PBA to 32k Rx, 16k TX.\n");
                break;
            case 30:
                set_pba(16, "Setting PBA to 16k Rx, 16k TX.\n");
                break;
            case 31:
                set_pba(20, "Setting PBA to 20k Rx, 20k TX.\n");
                break;
            case 50:
                set_pba(10, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n");
                break;
            // Both types set the early receive threshold before the small 6 KB receive share is
            // put in place.
            case 51:
            case 52:
                (void)ombrel_fifo::Write(Handle, ombrel_fifo::kEarlyReceiveThreshold, 0x100);
                set_pba(6, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n");
                break;
            case 54:
            case 55:
                set_pba(18, "Setting PBA to 18k Rx, 14k TX.\n");
                break;
            case 57:
                set_pba(19, "Setting PBA to 19k Rx, 13k TX.\n");
                break;
            default:
                HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "PBA no match for mactype, leaving at default.\n");
                break;
            }
        }
    }
    (void)_HuxOmbrelCalculateMaxPacketSize(Handle);
    // Success is returned for unmatched types and skipped partitions too, so it does not show that
    // PBA was written.
    return HUX_SUCCESS;
}
