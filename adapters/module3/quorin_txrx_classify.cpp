// Receive classification on a 10-gigabit physical function: the
// promiscuous, broadcast and store-bad-packet bits, the receive-address
// entries with their pools, classification by destination address into
// pools (with RSS queues per pool), and the VLAN filter with its table and
// per-queue tag stripping.
#include "quorin_api.h"
#include "quorin_i.h"
#include "quorin_regs.h"

using namespace hux_quorin;

namespace quorin_txrx_classify {

constexpr UINT32 kFilterControl = 0x05080;
constexpr UINT32 kStoreBad = 1u << 1;
constexpr UINT32 kPromiscuousBits = 0x700;
constexpr UINT32 kVlanControl = 0x05088;
constexpr UINT32 kVlanTable = 0x0A000;
constexpr UINT32 kPoolSelect = 0x0A600;
constexpr UINT32 kMultipleQueues = 0x05818;
constexpr UINT32 kVmdqControlGen1 = 0x0581C;
constexpr UINT32 kGen1Classification = 0x02F00;
constexpr UINT32 kPoolEnable = 0x051B0;
constexpr UINT32 kPoolRxEnable = 0x051E0;
constexpr UINT32 kPoolTxEnable = 0x051E4;

// Drops the read's status; value starts at 0 so the result is defined even if nothing is stored.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// An entry is a low and a high word, and the entries lie in two banks. The second base is indexed
// by the full entry number: entry 15 is at 0x05478, entry 16 at 0x0A280.
UINT32 ReceiveAddress(UINT32 Entry) { return Entry < 16 ? 0x05400u + 8u * Entry : 0x0A200u + 8u * Entry; }
// Banked the same way with one word per pool: pool 15 is at 0x054BC, pool 16 at 0x0EA40.
UINT32 SplitReceiveType(UINT32 Pool) { return Pool < 16 ? 0x05480u + 4u * Pool : 0x0EA00u + 4u * Pool; }

} // namespace quorin_txrx_classify

// Mode is the complete wanted state: all three bits are cleared first, so one left out is switched
// off. Mode 5, broadcast with unicast promiscuous, sets 0x600, and the other filter bits keep
// their values.
HUX_STATUS _HuxQuorinSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode) {
    UINT32 value = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kFilterControl) &
                   ~quorin_txrx_classify::kPromiscuousBits;
    if (Mode & 0x4u) // accept broadcast
        value |= 0x400u;
    if (Mode & 0x2u) // multicast promiscuous
        value |= 0x100u;
    if (Mode & 0x1u) // unicast promiscuous
        value |= 0x200u;
    quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kFilterControl, value);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const UINT32 value = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kFilterControl);
    quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kFilterControl,
                                Enable ? value | quorin_txrx_classify::kStoreBad
                                       : value & ~quorin_txrx_classify::kStoreBad);
    return HUX_SUCCESS;
}

// MacAddress is required; Vind and Av may be null and are then skipped.
HUX_STATUS _HuxQuorinGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntryOffset, UINT8* MacAddress, UINT64* Vind,
                                 BOOLEAN* Av) {
    if (RarEntryOffset >= HuxGetNumberOfRarEntries(Handle) || MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    const UINT32 low = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::ReceiveAddress(RarEntryOffset));
    const UINT32 high = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::ReceiveAddress(RarEntryOffset) + 4);
    // The address is stored lowest byte first: low 0x33221100 with 0x5544 in the bottom half of
    // high gives 00 11 22 33 44 55.
    for (UINT32 b = 0; b < 4; ++b)
        MacAddress[b] = static_cast<UINT8>(low >> (8 * b));
    MacAddress[4] = static_cast<UINT8>(high);
    MacAddress[5] = static_cast<UINT8>(high >> 8);
    if (Av != nullptr)
        *Av = (high & 0x80000000u) != 0 ? TRUE : FALSE;
    if (Vind != nullptr) {
        // The meaning of Vind depends on the chip. kMacGesmaro yields a 4-bit pool number, the
        // others a 64-bit mask with one bit per pool, so a value of 3 means pool 3 on the former
        // and pools 0 and 1 on the latter.
        if (Handle->HuxMacType == kMacGesmaro)
            *Vind = (high >> 18) & 0xFu;
        else
            *Vind = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kPoolSelect + 8u * RarEntryOffset) |
                    static_cast<UINT64>(
                        quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kPoolSelect + 8u * RarEntryOffset + 4))
                        << 32;
    }
    // The entry's fields are the answer; the status says nothing.
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _HuxQuorinSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry) {
    // The entry is written for pool 0 and flagged with QUORIN_RAH_AV; the result of quorin_set_rar
    // is passed on by a plain cast.
    return static_cast<HUX_STATUS>(quorin_set_rar(_HuxQuorinHw(Handle), RarEntry, MacAddress, 0, QUORIN_RAH_AV));
}

HUX_STATUS _HuxQuorinGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                               BOOLEAN* ContiguousPerPool) {
    // The range test below relies on the order of HUX_MAC_TYPE: a type placed between kMacHalbrine
    // and kMacRastovelSoc2 gets 64 pools of 2 queues.
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    // Types outside both groups report a single pool with one queue. The count must not be 0,
    // since the classification setup takes a remainder by it.
    UINT32 pools = 1, per_pool = 1;
    BOOLEAN contiguous = TRUE;
    if (mac == kMacGesmaro) {
        pools = 16;
        per_pool = 8;
        contiguous = FALSE;
    } else if (mac >= kMacHalbrine && mac <= kMacRastovelSoc2) {
        pools = 64;
        per_pool = 2;
    }
    if (Pools != nullptr)
        *Pools = pools;
    if (QueuesPerPool != nullptr)
        *QueuesPerPool = per_pool;
    if (ContiguousPerPool != nullptr)
        *ContiguousPerPool = contiguous;
    return HUX_SUCCESS;
}

// Enabling sets the chip's mode, then spreads the receive-address entries over the pools, and last
// sets the queue split per pool if RSS is wanted. Disabling clears the mode and pool enables but
// leaves the pool assignments of the entries in place.
HUX_STATUS _HuxQuorinSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const bool first = Handle->HuxMacType == kMacGesmaro;
    const BOOLEAN vmdq = Handle->RssInfo.VmdqEnabled;
    const UINT32 per_pool = Handle->RssInfo.NoOfRssQueuesPerPool;
    if (!Enable) {
        if (first) {
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kVmdqControlGen1,
                                        quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kVmdqControlGen1) &
                                            ~0x1u);
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kGen1Classification,
                                        quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kGen1Classification) &
                                            ~0x20u);
        } else {
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kMultipleQueues,
                                        quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kMultipleQueues) &
                                            ~0x8u);
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolEnable, 0);
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolRxEnable, 0);
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolTxEnable, 0);
        }
        return HUX_SUCCESS;
    }
    if (first) {
        quorin_txrx_classify::Write(
            Handle, quorin_txrx_classify::kVmdqControlGen1,
            (quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kVmdqControlGen1) & ~0x3u) | 0x1u);
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kGen1Classification,
                                    quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kGen1Classification) |
                                        0x20u);
    } else {
        UINT32 mrqc = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kMultipleQueues);
        // The low bits choose the layout: 0x8 for pools without RSS, 0xA for 4 queues per pool,
        // 0xB for 2.
        if (vmdq != TRUE || per_pool == 0)
            mrqc |= 0x8u;
        else if (per_pool == 4)
            mrqc |= 0xAu;
        else if (per_pool == 2)
            mrqc |= 0xBu;
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kMultipleQueues, mrqc);
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolEnable, 1);
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolRxEnable, 0xFFFFFFFFu);
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolTxEnable, 0xFFFFFFFFu);
    }
    UINT32 pools = 1;
    (void)_HuxQuorinGetNoOfVmdqPoolsSupported(Handle, &pools, nullptr, nullptr);
    const UINT32 entries = HuxGetNumberOfRarEntries(Handle);
    for (UINT32 i = 0; i < entries; ++i) {
        // Deals the entries round the pools: with 64 pools, entry 70 goes to pool 6.
        const UINT32 pool = i % pools;
        if (first) {
            const UINT32 high = quorin_txrx_classify::ReceiveAddress(i) + 4;
            quorin_txrx_classify::Write(Handle, high, quorin_txrx_classify::Read(Handle, high) | pool << 18);
        } else {
            // Both mask words are written, so the entry ends up in exactly one pool. Pool 40 puts
            // 0 in the low word and 1 << 8 in the high one. The split also avoids shifting a
            // 32-bit value by 32 or more, which is undefined.
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolSelect + 8u * i,
                                        pool < 32 ? 1u << pool : 0u);
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kPoolSelect + 8u * i + 4,
                                        pool < 32 ? 0u : 1u << (pool - 32));
        }
    }
    if (!first && vmdq == TRUE && per_pool != 0) {
        // The queue count goes into the top three bits: 2 gives 0x40000000, 4 gives 0x80000000.
        for (UINT32 p = 0; p < pools; ++p)
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::SplitReceiveType(p), (per_pool & 7u) << 29);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxQuorinSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const bool first = Handle->HuxMacType == kMacGesmaro;
    UINT32 control = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kVlanControl);
    if (Enable) {
        // Sets bit 30, clears bit 29 and replaces the low half with 0x8100, the 802.1Q tag type;
        // the other upper bits survive.
        control = ((control | 0x40000000u) & 0xDFFF0000u) | 0x8100u;
        if (first)
            control |= 0x80000000u;
    } else {
        control &= 0x9FFFFFFFu;
        if (first)
            control &= 0x1FFFFFFFu;
    }
    quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kVlanControl, control);
    const UINT32 queues = HuxGetRxQueueCount(Handle);
    // Tag stripping is switched in each queue's control register here, while kMacGesmaro has no
    // per-queue step and uses bit 31 of the shared register above.
    if (!first) {
        for (UINT32 q = 0; q < queues; ++q) {
            const UINT32 reg = _HuxQuorinRxQueueRegister(q, kQuorinQueueControl);
            const UINT32 value = quorin_txrx_classify::Read(Handle, reg);
            quorin_txrx_classify::Write(Handle, reg, Enable ? value | 0x40000000u : value & ~0x40000000u);
        }
    }
    if (Enable) {
        // The table has 128 words with one bit per VLAN ID, 4096 in all; every ID is admitted
        // first and the two writes after the loop take some out.
        for (UINT32 n = 0; n < 128; ++n)
            quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kVlanTable + 4u * n, 0xFFFFFFFFu);
        // Clearing word 1 shuts out IDs 32 to 63. The pattern in the last word then admits only
        // the odd IDs from 4064 to 4095.
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kVlanTable + 4u, 0);
        quorin_txrx_classify::Write(Handle, quorin_txrx_classify::kVlanTable + 0x1FCu, 0xAAAAAAAAu);
    } else {
        (void)quorin_clear_vfta(_HuxQuorinHw(Handle));
    }
    return HUX_SUCCESS;
}

// Shifting by 3 and masking gives the byte offset of the ID's word: ID 100 yields offset 12 and
// bit 4. The mask keeps the offset within the table, so IDs from 4096 wrap round. Only the table
// is consulted, not whether filtering is switched on.
BOOLEAN _HuxQuorinIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId) {
    const UINT32 word = quorin_txrx_classify::Read(Handle, quorin_txrx_classify::kVlanTable + ((VlanId >> 3) & 0x1FCu));
    return ((word >> (VlanId & 31u)) & 1u) != 0 ? TRUE : FALSE;
}
