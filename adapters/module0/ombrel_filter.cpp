// The gigabit module's receive filters: promiscuous and broadcast
// acceptance, storing bad packets, VLAN filtering and its table, the
// receive-address table, classification of frames to pools by their
// destination address, the pools a MAC type offers and the two-priority
// arbiter set-up of one type.
#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_gorvinth.h"
#include "tarsk_mac.h"

namespace ombrel_filter {

// Turns filter requests into read-modify-write updates of device registers, so bits outside the
// changed field keep their values. Nothing is cached here: each query reads the hardware again,
// and the registers are the state the functions share. The MAC type decides field widths, the pool
// encoding and whether a step applies. Classification draws on two other functions, one for the
// pool count and one for the address of each receive-address entry, and the entry reader decodes
// the same words.
constexpr UINT32 kCtrl = 0x0000;
constexpr UINT32 kCtrlExt = 0x0018;
constexpr UINT32 kPoolControl = 0x581C;
constexpr UINT32 kVlanTable = 0x5600;
constexpr UINT32 kVlanTableDwords = 128;
constexpr UINT32 kAddressValid = 0x80000000u;
constexpr UINT32 kCtrlVlanMode = 1u << 30;
constexpr UINT32 kRctlStoreBad = 1u << 2;
constexpr UINT32 kRctlUnicast = 1u << 3;
constexpr UINT32 kRctlMulticast = 1u << 4;
constexpr UINT32 kRctlBroadcast = 1u << 15;
constexpr UINT32 kRctlVlanFilter = 1u << 18;
constexpr UINT32 kRctlCanonicalForm = 1u << 19;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

void WriteReg(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

UINT32 VlanTableRegister(HUX_ADAPTER_HANDLE Handle, UINT32 Dword) {
    const UINT32 reg = kVlanTable + 4u * Dword;
    return _HuxOmbrelHw(Handle)->mac.type < 2 ? tarsk_translate_register_gorvinth(reg) : reg;
}

} // namespace ombrel_filter

// Each entry takes 8 bytes, the low word first and the high word at +4. The table is in two
// separate blocks: entry 15 is at 0x5478, but entry 16 starts at 0x54E0. Entry is not
// range-checked, so callers bound it.
UINT32 _HuxOmbrelReceiveAddressRegister(UINT32 Entry) {
    return Entry < 16 ? 0x5400u + 8u * Entry : 0x54E0u + 8u * (Entry - 16u);
}

HUX_STATUS _HuxOmbrelSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode) {
    // All three accept bits are cleared first, which makes Mode the complete new setting: a flag
    // left out is switched off, broadcast included.
    UINT32 rctl = _HuxReadMacReg(Handle, OMBREL_REG_RCTL) &
                  ~(ombrel_filter::kRctlUnicast | ombrel_filter::kRctlMulticast | ombrel_filter::kRctlBroadcast);
    if (Mode & HUX_PROMISCUOUS_BROADCAST_ACCEPT)
        rctl |= ombrel_filter::kRctlBroadcast;
    if (Mode & HUX_PROMISCUOUS_MULTICAST)
        rctl |= ombrel_filter::kRctlMulticast;
    if (Mode & HUX_PROMISCUOUS_UNICAST)
        rctl |= ombrel_filter::kRctlUnicast;
    ombrel_filter::WriteReg(Handle, OMBREL_REG_RCTL, rctl);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const UINT32 rctl = _HuxReadMacReg(Handle, OMBREL_REG_RCTL);
    ombrel_filter::WriteReg(Handle, OMBREL_REG_RCTL,
                            Enable ? rctl | ombrel_filter::kRctlStoreBad : rctl & ~ombrel_filter::kRctlStoreBad);
    return HUX_SUCCESS;
}

BOOLEAN _HuxOmbrelIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId) {
    if (_HuxOmbrelMacIn(Handle, 50, 57))
        return TRUE;
    // The upper bits of the id pick the dword and the low five pick the bit: id 100 is bit 4 of
    // dword 3. The masks make ids above 4095 wrap, so 4196 reads the same bit as 100.
    const UINT32 dword = _HuxReadMacReg(Handle, ombrel_filter::VlanTableRegister(Handle, (VlanId >> 5) & 0x7Fu));
    return (dword >> (VlanId & 0x1Fu)) & 1u ? TRUE : FALSE;
}

HUX_STATUS _HuxOmbrelSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    UINT32 ctrl = _HuxReadMacReg(Handle, ombrel_filter::kCtrl);
    UINT32 rctl = _HuxReadMacReg(Handle, OMBREL_REG_RCTL);
    if (Enable) {
        ctrl |= ombrel_filter::kCtrlVlanMode;
        rctl = (rctl & ~ombrel_filter::kRctlCanonicalForm) | ombrel_filter::kRctlVlanFilter;
    } else {
        ctrl &= ~ombrel_filter::kCtrlVlanMode;
        rctl &= ~ombrel_filter::kRctlVlanFilter;
    }
    ombrel_filter::WriteReg(Handle, ombrel_filter::kCtrl, ctrl);
    // These types get only the VLAN mode bit in the control register; the receive-control value
    // computed above is dropped and the table is left alone. The id query answers TRUE for the
    // same types without reading the table.
    if (_HuxOmbrelMacIn(Handle, 50, 57))
        return HUX_SUCCESS;
    ombrel_filter::WriteReg(Handle, OMBREL_REG_RCTL, rctl);
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    if (Enable) {
        for (UINT32 i = 0; i < ombrel_filter::kVlanTableDwords; ++i)
            tarsk_write_vfta_generic(hw, i, 0xFFFFFFFFu);
        // Ids 32-63 are filtered out; of 4064-4095 only the odd ones pass.
        tarsk_write_vfta_generic(hw, 1, 0);
        tarsk_write_vfta_generic(hw, 127, 0xAAAAAAAAu);
    } else {
        tarsk_clear_vfta(hw);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry) {
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)tarsk_rar_set(_HuxOmbrelHw(Handle), MacAddress, RarEntry);
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntry, UINT8* MacAddress, UINT64* Pool,
                                 BOOLEAN* Valid) {
    if (RarEntry >= HuxGetNumberOfRarEntries(Handle))
        return HUX_INVALID_PARAMETER;
    const UINT32 reg = _HuxOmbrelReceiveAddressRegister(RarEntry);
    const UINT32 low = _HuxReadMacReg(Handle, reg);
    const UINT32 high = _HuxReadMacReg(Handle, reg + 4);
    if (MacAddress != nullptr) {
        // Address bytes are stored least significant first: 00:1B:21:AA:BB:CC reads as low
        // 0xAA211B00, with 0xCCBB in the bottom half of high.
        for (UINT32 i = 0; i < 4; ++i)
            MacAddress[i] = static_cast<UINT8>(low >> (8 * i));
        MacAddress[4] = static_cast<UINT8>(high);
        MacAddress[5] = static_cast<UINT8>(high >> 8);
    }
    const UINT32 pool = (high >> 18) & 0xFFu;
    if (Pool != nullptr) {
        // Types above 61 hold one bit per pool, and the highest set bit is reported: 0x05 gives
        // pool 2. An empty mask gives 0, the same answer as pool 0 alone. Other types return the
        // field as it stands.
        if (ombrel_filter::MacType(Handle) > 61) {
            UINT32 highest = 0;
            for (UINT32 bit = 0; bit < 8; ++bit)
                if (pool & (1u << bit))
                    highest = bit;
            *Pool = highest;
        } else {
            *Pool = pool;
        }
    }
    if (Valid != nullptr)
        *Valid = (high & ombrel_filter::kAddressValid) ? TRUE : FALSE;
    // The read answers 1 even when it succeeded.
    return HUX_INVALID_PARAMETER;
}

HUX_STATUS _HuxOmbrelGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                               BOOLEAN* Contiguous) {
    // Types without a case below keep these defaults, one pool with one queue. Each output pointer
    // may be null, which lets classification ask for the pool count alone.
    UINT32 pools = 1;
    UINT32 per_pool = 1;
    BOOLEAN contiguous = TRUE;
    switch (ombrel_filter::MacType(Handle)) {
    case 52:
        pools = 2;
        per_pool = 2;
        contiguous = FALSE;
        break;
    case 60:
        pools = 4;
        break;
    case 62:
        pools = 8;
        per_pool = 2;
        contiguous = FALSE;
        break;
    case 64:
    case 65:
    case 67:
        pools = 8;
        break;
    default:
        break;
    }
    if (Pools != nullptr)
        *Pools = pools;
    if (QueuesPerPool != nullptr)
        *QueuesPerPool = per_pool;
    if (Contiguous != nullptr)
        *Contiguous = contiguous;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const UINT32 mac_type = ombrel_filter::MacType(Handle);
    UINT32 mrqc = _HuxReadMacReg(Handle, OMBREL_REG_MRQC);
    if (!Enable) {
        // Only the mode field is cleared, two bits wide on type 52 and three on the others. Pool
        // assignments already written to the receive-address entries stay there.
        ombrel_filter::WriteReg(Handle, OMBREL_REG_MRQC, mrqc & ~(mac_type == 52 ? 0x3u : 0x7u));
        return HUX_SUCCESS;
    }
    if (mac_type == 52) {
        mrqc = (mrqc & ~0x3u) | 0x2u;
    } else {
        mrqc = (mrqc & ~0x7u) | 0x3u;
        ombrel_filter::WriteReg(Handle, ombrel_filter::kPoolControl, 0);
    }
    ombrel_filter::WriteReg(Handle, OMBREL_REG_MRQC, mrqc);
    UINT32 pools = 1;
    (void)_HuxOmbrelGetNoOfVmdqPoolsSupported(Handle, &pools, nullptr, nullptr);
    const UINT32 entries = HuxGetNumberOfRarEntries(Handle);
    for (UINT32 i = 0; i < entries; ++i) {
        // Entries are dealt to the pools in turn: with 8 pools, entry 10 goes to pool 2. The zero
        // check protects the modulo.
        const UINT32 pool = i % (pools == 0 ? 1u : pools);
        const UINT32 reg = _HuxOmbrelReceiveAddressRegister(i) + 4;
        // The high word also carries the last two address bytes, so it is read and added to rather
        // than overwritten. For pool 2, type 60 adds the number itself, 2 << 18, while type 62
        // adds the mask bit 1 << 20.
        UINT32 high = _HuxReadMacReg(Handle, reg);
        if (mac_type == 52 || mac_type == 60)
            high |= ombrel_filter::kAddressValid | pool << 18;
        else if (mac_type > 60)
            high |= ombrel_filter::kAddressValid | 1u << (pool + 18);
        ombrel_filter::WriteReg(Handle, reg, high);
    }
    return HUX_SUCCESS;
}

HUX_STATUS _HuxOmbrelSetHwDceArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                  UINT32* NumberOfUserPriorities) {
    constexpr UINT32 kPriorities = 2;
    if (NumberOfUserPriorities != nullptr)
        *NumberOfUserPriorities = kPriorities;
    // Disabling, and any type other than 62, frees the receive resources and selects queue 0 in
    // both directions. The priority count has already been reported as 2 by then.
    if (!Enable || ombrel_filter::MacType(Handle) != 62) {
        (void)HuxFreeReceiveResources(Handle);
        (void)HuxSetCurrentTxQueue(Handle, 0);
        (void)HuxSetCurrentRxQueue(Handle, 0);
        return HUX_SUCCESS;
    }
    HuxMaskedDebugPrint(0x18, "Setting TX FIFO size to 2 buffers of 20K\n");
    // Each half of the value is one buffer's size in K: 0x14 is 20 here, and 0x20 is 32 in the
    // receive write below.
    ombrel_filter::WriteReg(Handle, 0x3404, 0x140014);
    HuxMaskedDebugPrint(0x18, "Setting RX FIFO size to 2 buffers of 32K\n");
    ombrel_filter::WriteReg(Handle, 0x2404, 0x200020);
    ombrel_filter::WriteReg(Handle, ombrel_filter::kCtrlExt,
                            _HuxReadMacReg(Handle, ombrel_filter::kCtrlExt) | 1u << 29);
    ombrel_filter::WriteReg(Handle, OMBREL_REG_MRQC, _HuxReadMacReg(Handle, OMBREL_REG_MRQC) | 0x1u);
    (void)HuxSetTxDescriptorType(Handle, HUX_DESC_ADVANCED);
    (void)HuxSetRxDescriptorType(Handle, HUX_DESC_ADVANCED);
    HUX_STATUS status = HUX_SUCCESS;
    // The priorities use queues 0 and 8. The returned status is the one from selecting receive
    // queue 8, the last call made.
    for (UINT32 priority = 0; priority < kPriorities; ++priority) {
        (void)HuxSetCurrentTxQueue(Handle, 8 * priority);
        status = HuxSetCurrentRxQueue(Handle, 8 * priority);
    }
    return status;
}
