// The receive packet-type table and its self-check. The table is built at
// compile time from the layout rules of the 8-bit packet types: the plain
// types 0-21, then an outer-IPv4 half (22-87) and the same layout over IPv6
// (88-153); types 154-255 are unused.
#include <array>

#include "zantor_common.h"

namespace {

enum : UINT8 { kInnerNone = 0, kInnerUdp = 1, kInnerTcp = 2, kInnerSctp = 3, kInnerIcmp = 4, kInnerTimesync = 5 };

constexpr zantor_rx_ptype_decoded Unknown(UINT32 ptype) {
    return zantor_rx_ptype_decoded{ptype, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

constexpr zantor_rx_ptype_decoded Known(UINT32 ptype, UINT32 inner, UINT32 payload) {
    return zantor_rx_ptype_decoded{ptype, 1, 0, 0, 0, 0, 0, 0, inner, payload};
}

constexpr zantor_rx_ptype_decoded Ip(UINT32 ptype, UINT32 ver, UINT32 frag, UINT32 tunnel, UINT32 end_prot,
                                     UINT32 end_frag, UINT32 inner, UINT32 payload) {
    return zantor_rx_ptype_decoded{ptype, 1, 1, ver, frag, tunnel, end_prot, end_frag, inner, payload};
}

// One group of seven behind a tunnel end of protocol `end_prot`: fragment,
// plain, UDP, (none), TCP, SCTP, ICMP.
constexpr zantor_rx_ptype_decoded TunnelGroupEntry(UINT32 ptype, UINT32 ver, UINT32 tunnel, UINT32 end_prot,
                                                   UINT32 at) {
    switch (at) {
    case 0:
        return Ip(ptype, ver, 0, tunnel, end_prot, 1, kInnerNone, 2);
    case 1:
        return Ip(ptype, ver, 0, tunnel, end_prot, 0, kInnerNone, 2);
    case 2:
        return Ip(ptype, ver, 0, tunnel, end_prot, 0, kInnerUdp, 3);
    case 3:
        return Unknown(ptype);
    case 4:
        return Ip(ptype, ver, 0, tunnel, end_prot, 0, kInnerTcp, 3);
    case 5:
        return Ip(ptype, ver, 0, tunnel, end_prot, 0, kInnerSctp, 3);
    default:
        return Ip(ptype, ver, 0, tunnel, end_prot, 0, kInnerIcmp, 3);
    }
}

// Entry k of an outer-IP half.
constexpr zantor_rx_ptype_decoded HalfEntry(UINT32 ptype, UINT32 ver, UINT32 k) {
    if (k == 0)
        return Ip(ptype, ver, 1, 0, 0, 0, kInnerNone, 2);
    if (k == 1)
        return Ip(ptype, ver, 0, 0, 0, 0, kInnerNone, 2);
    if (k < 7) // UDP, (none), TCP, SCTP, ICMP straight in the outer IP
        return TunnelGroupEntry(ptype, ver, 0, 0, k);
    if (k < 21) {
        const UINT32 at = k - 7;
        return TunnelGroupEntry(ptype, ver, 1, at / 7 + 1, at % 7);
    }
    const UINT32 at = k - 21;
    const UINT32 tunnel = 2 + at / 15;
    const UINT32 within = at % 15;
    if (within == 0)
        return Ip(ptype, ver, 0, tunnel, 0, 0, kInnerNone, 2);
    return TunnelGroupEntry(ptype, ver, tunnel, (within - 1) / 7 + 1, (within - 1) % 7);
}

constexpr zantor_rx_ptype_decoded Entry(UINT32 ptype) {
    if (ptype == 2)
        return Known(ptype, kInnerTimesync, 1);
    if (ptype == 1 || ptype == 3 || ptype == 6 || ptype == 7 || ptype == 10)
        return Known(ptype, kInnerNone, 1);
    if (ptype == 11)
        return Known(ptype, kInnerNone, 0);
    if (ptype >= 12 && ptype <= 21)
        return Known(ptype, kInnerNone, 2);
    if (ptype >= 22 && ptype <= 87)
        return HalfEntry(ptype, 0, ptype - 22);
    if (ptype >= 88 && ptype <= 153)
        return HalfEntry(ptype, 1, ptype - 88);
    return Unknown(ptype);
}

constexpr std::array<zantor_rx_ptype_decoded, 256> BuildTable() {
    std::array<zantor_rx_ptype_decoded, 256> table{};
    for (UINT32 i = 0; i < 256; i++)
        table[i] = Entry(i);
    return table;
}

} // namespace

const std::array<zantor_rx_ptype_decoded, 256> zantor_ptype_lookup = BuildTable();

void zantor_internally_validate_ptype_table(zantor_hw*) {
    static constexpr const char* kName = "zantor_internally_validate_ptype_table";
    ZANTOR_DEBUG("%s: internally_validate_ptype_table\n", kName);
    ZANTOR_DEBUG("%s: Table size:  0x%x\n", kName, 256u);
    for (UINT32 i = 0; i < 256; i++)
        if (zantor_ptype_lookup[i].ptype != i)
            ZANTOR_DEBUG("%s: Row 0x%X contains ptype 0x%X\n", kName, i, zantor_ptype_lookup[i].ptype);
}
