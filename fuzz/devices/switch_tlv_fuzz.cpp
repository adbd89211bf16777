// The switch mailboxes' TLV messages as the receiving side takes them:
// the parse against a message's attribute table, the dispatch to the
// handler tables of a PF (from the switch manager and from a VF) and of a
// VF, and the handlers' checked readers. The input's first byte picks the
// table, the second the VF record's flags (how far a VF's requests get);
// the rest is the message, held in a buffer of exactly the words its
// header claims (as the mailbox hands a whole message over), so a look past
// it is caught.
#include <cstring>
#include <vector>

#include "fuzz_boards.h"
#include "machines/machine_switch.h"
#include "plimsk_i.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"

namespace switch_tlv_fuzz {

constexpr const char* kName = "switch_tlv";

using Bytes = std::vector<uint8_t>;

struct Sides {
    plimsk_hw* pf = nullptr;
    plimsk_hw* vf = nullptr;
    plimsk_vf_info record{}; // the PF's record of its VF 3, as the SR-IOV set-up makes it
};

Sides& Get() {
    static Sides* sides = [] {
        auto* s = new Sides();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        s->pf = _HuxPlimskHw(machine.open(fuzz_boards::kSwitch, 0));
        s->vf = _HuxPlimskHw(machine.open(fuzz_boards::kSwitch, 1));
        s->pf->iov.num_vfs = 4;
        s->pf->iov.num_pools = 4;
        s->record.vf_idx = 3;
        const UINT8 mac[6] = {0x56, 0x34, 0x12, 0x9A, 0x78, 0xD6};
        std::memcpy(s->record.mac, mac, 6);
        if (plimsk_pfvf_mbx_init(s->pf, &s->record.mbx, plimsk_iov_msg_data_pf, 3) != 0)
            device_fuzz::Fail(kName, "the VF mailbox does not set up");
        return s;
    }();
    return *sides;
}

// Every attribute the parse handed over lies inside the message, whole.
void CheckResults(UINT32* const* results, const UINT32* msg, size_t words) {
    for (int k = 0; k < PLIMSK_TLV_RESULTS; ++k) {
        const UINT32* at = results[k];
        if (at == nullptr)
            continue;
        if (at < msg + 1 || at >= msg + words)
            device_fuzz::Fail(kName, "an attribute outside the message");
        const size_t attribute_words = 1 + PLIMSK_TLV_PAYLOAD_WORDS(*at);
        if (static_cast<size_t>(at - msg) + attribute_words > words)
            device_fuzz::Fail(kName, "an accepted attribute runs past the message");
        if ((*at & PLIMSK_TLV_ID_MASK) != static_cast<UINT32>(k))
            device_fuzz::Fail(kName, "an attribute filed under another id");
    }
}

const plimsk_tlv_attr* const kTables[] = {plimsk_tlv_msg_test_attr,    plimsk_mac_vlan_msg_attr,
                                          plimsk_lport_state_msg_attr, plimsk_err_msg_attr,
                                          plimsk_lport_map_msg_attr,   plimsk_update_pvid_msg_attr};

int RunOneInput(const uint8_t* data, size_t size) {
    fuzz_boards::Reader in(data, size);
    const uint8_t table = in.byte();
    const uint8_t flags = in.byte();
    const UINT32 header = in.word();
    std::vector<UINT32> msg(1 + PLIMSK_TLV_PAYLOAD_WORDS(header));
    msg[0] = header;
    for (size_t i = 1; i < msg.size(); ++i)
        msg[i] = in.word();

    Sides& sides = Get();
    switch (table % 4) {
    case 0:
        (void)plimsk_tlv_msg_parse(sides.pf, msg.data(), &sides.pf->mbx, plimsk_msg_data_pf);
        break;
    case 1:
        sides.record.vf_flags = flags;
        (void)plimsk_tlv_msg_parse(sides.pf, msg.data(), &sides.record.mbx, plimsk_iov_msg_data_pf);
        break;
    case 2:
        (void)plimsk_tlv_msg_parse(sides.vf, msg.data(), &sides.vf->mbx, plimsk_msg_data_vf);
        break;
    default:
        // The message (or a nested attribute: the parse takes either) against
        // every attribute table, and the readers on what it accepted.
        for (const plimsk_tlv_attr* attrs : kTables) {
            UINT32* results[PLIMSK_TLV_RESULTS];
            if (plimsk_tlv_attr_parse(msg.data(), results, attrs) < 0)
                continue;
            CheckResults(results, msg.data(), msg.size());
            for (UINT32* at : results) {
                if (at == nullptr)
                    continue;
                UINT64 value = 0;
                for (UINT32 len : {1u, 2u, 4u, 8u})
                    (void)plimsk_tlv_attr_get_value(at, &value, len);
                UINT32 structure[PLIMSK_TLV_MAX_LEN / 4 + 1];
                (void)plimsk_tlv_attr_get_le_struct(at, structure, PLIMSK_SWAPI_ERROR_LEN);
            }
        }
        break;
    }
    return 0;
}

Bytes Input(uint8_t table, uint8_t flags, const std::vector<UINT32>& words) {
    Bytes bytes = {table, flags};
    for (UINT32 w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}
std::vector<UINT32> Words(const UINT32* msg) { return {msg, msg + 1 + PLIMSK_TLV_PAYLOAD_WORDS(msg[0])}; }

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    UINT32 msg[1100] = {};
    // The self-test, nested and flat, to a PF from its VF and to a VF.
    for (UINT32 test_flags : {0x2FFEu, 0x1FFEu, 0xFFFFFFEu}) {
        std::memset(msg, 0, sizeof(msg));
        (void)plimsk_tlv_msg_test_create(msg, test_flags);
        seeds.push_back(Input(1, 0x18, Words(msg)));
        seeds.push_back(Input(2, 0, Words(msg)));
        seeds.push_back(Input(3, 0, Words(msg)));
    }
    // A VF's requests: VLAN, unicast and multicast addresses, port state.
    const UINT8 mac[6] = {0x56, 0x34, 0x12, 0x9A, 0x78, 0xD6};
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_MAC_VLAN);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_MAC_VLAN_ATTR_VLAN, 5, 4);
    (void)plimsk_tlv_attr_put_mac_vlan(msg, PLIMSK_MAC_VLAN_ATTR_UNICAST, mac, 5);
    (void)plimsk_tlv_attr_put_mac_vlan(msg, PLIMSK_MAC_VLAN_ATTR_MULTICAST, mac, 0x8005);
    seeds.push_back(Input(1, 0x18, Words(msg)));
    seeds.push_back(Input(2, 0, Words(msg)));
    (void)plimsk_tlv_msg_init(msg, PLIMSK_VF_MSG_LPORT_STATE);
    (void)plimsk_tlv_attr_put_value(msg, PLIMSK_LPORT_STATE_ATTR_XCAST_MODE, 2, 1);
    (void)plimsk_tlv_attr_put_bool(msg, PLIMSK_LPORT_STATE_ATTR_READY);
    seeds.push_back(Input(1, 0x18, Words(msg)));
    seeds.push_back(Input(2, 0, Words(msg)));
    // The switch manager's answers, as its stand-in writes them.
    const std::vector<UINT32> status(7, 0);
    seeds.push_back(
        Input(0, 0, sim::SwitchTlvWriter(PLIMSK_SM_MSG_LPORT_MAP).words(0, status).value(1, 0xFF000100u).done()));
    seeds.push_back(Input(0, 0, sim::SwitchTlvWriter(PLIMSK_SM_MSG_PORT_ENABLE).words(0, status).done()));
    seeds.push_back(Input(0, 0, sim::SwitchTlvWriter(PLIMSK_SM_MSG_PVID).value(13, 7).done()));
    seeds.push_back(Input(0, 0, sim::SwitchTlvWriter(0x150).value(1, 3).done()));
    // Malformed: a string claiming more than its message, an attribute past
    // the end, a length the table does not allow, no message flag, a
    // message claiming more than it holds, nesting inside nesting.
    seeds.push_back(Input(3, 0, {0x100 | PLIMSK_TLV_MSG_FLAG | 8u << 20, 1 | 80u << 20, 0x6261}));
    seeds.push_back(Input(0, 0, {0x100 | PLIMSK_TLV_MSG_FLAG | 6u << 20, 1 | 4u << 20, 0x55}));
    seeds.push_back(Input(0, 0, {0x100 | PLIMSK_TLV_MSG_FLAG | 8u << 20, 1 | 2u << 20, 0x55}));
    seeds.push_back(Input(2, 0, {0x3 | 8u << 20, 1 | 4u << 20, 0x55}));
    seeds.push_back(Input(0, 0, sim::SwitchTlvWriter(PLIMSK_SM_MSG_LPORT_MAP).value(1, 1).claim(4000).done()));
    seeds.push_back(Input(1, 0x18,
                          {PLIMSK_TLV_MSG_FLAG | 24u << 20, 12 | 20u << 20, 12 | 16u << 20, 12 | 12u << 20,
                           12 | 8u << 20, 12 | 4u << 20, 12 | 0u << 20}));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(switch_tlv, RunOneInput, Seeds, "messages");

} // namespace switch_tlv_fuzz
