// The firmware stand-in's small switch: the MAC, PF and VSI elements with
// their seids, VSIs and VEBs added, updated, read and deleted, MAC/VLAN and
// VLAN tables and promiscuous flags per VSI; tags, E-tags, control-packet
// and cloud filters and mirror rules recorded; UDP tunnels and RSS.
#include <algorithm>
#include <cstring>

#include "fortygig_board.h"
#include "fortygig_firmware.h"

namespace sim {

using namespace admin_rc;

namespace {

// Writes value little-endian into width bytes at offset at, growing the vector when the field
// would end past it. Any bytes added in between are zero, so callers may write fields in any order
// and leave gaps for reserved bytes.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width);
    for (unsigned i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Same byte order as Put, but for the fixed 128-byte VSI property record, which cannot grow: at
// must be at most 126.
void Put16(std::array<uint8_t, 128>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Reads a little-endian word, and answers 0 when either byte lies past the end. A zero result
// therefore does not tell a short buffer from a stored zero; callers that care check the length
// first.
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
    return at + 1 < bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// Counted over the MAC/VLAN entries of all elements together, not per VSI.
constexpr size_t kMacVlanLimit = 1024;
// The table holds both kinds of control filter under this one limit, while the free counts in the
// replies are worked out against half of it, 8, for each kind.
constexpr uint16_t kControlFilterLimit = 16;

} // namespace

// Rebuilds the starting topology, MAC to main VSI to PF, and drops what commands have added to it.
// Both ends of a link are stored, so uplink and downlink have to be set to agree. Tunnel entries
// and RSS keys and tables are not touched here.
void FortygigFirmware::reset_switch() {
    elements_.clear();
    Element mac;
    mac.type = kMacElement;
    mac.seid = kMacSeid;
    mac.downlink = kMainVsiSeid;
    elements_[kMacSeid] = mac;
    Element pf;
    pf.type = kPfElement;
    pf.seid = kPfSeid;
    pf.uplink = kMainVsiSeid;
    elements_[kPfSeid] = pf;
    Element vsi;
    vsi.type = kVsiElement;
    vsi.seid = kMainVsiSeid;
    vsi.uplink = kMacSeid;
    vsi.downlink = kPfSeid;
    // The main VSI's stored parameters: its number, the switch id 0, a
    // contiguous queue map of the function's 64 queues from queue 0, traffic
    // class 0 over all of them, and the scheduler's queue-set handle.
    vsi.vsi_number = kMainVsiNumber;
    Put16(vsi.properties, 28, 0x0000); // mapping flags: contiguous
    Put16(vsi.properties, 30, 0x0000); // queue_mapping[0]: the first queue
    Put16(vsi.properties, 62, 0x0006); // tc_mapping[0]: 2^6 queues from offset 0
    Put16(vsi.properties, 96, kMainQsHandle);
    Put16(vsi.properties, 114, kMainVsiSeid); // sched_id
    // The map takes a copy, so every property has to be written before this line; a later change
    // to the local would not reach the stored element.
    elements_[kMainVsiSeid] = vsi;
    // The three seid counters start in separate ranges, since all element types share one map
    // keyed by seid. They only count up: deleting an element does not give its seid back before
    // the next reset.
    next_vsi_seid_ = kMainVsiSeid + 1;
    next_veb_seid_ = 160;
    next_pv_seid_ = 192;
    next_vsi_number_ = 1;
    statistics_.clear();
    // This counter serves both the statistics requested with 0x0201 and the index given to each
    // new VEB, so the two kinds draw from one sequence.
    next_statistic_ = 1;
    switch_flags_ = port_flags_ = bad_frame_vsi_ = 0;
    control_filters_.clear();
    cloud_filters_.clear();
    mirror_rules_.clear();
    next_mirror_rule_ = 1;
    etags_.clear();
}

// Counted from the map on each call rather than kept in a counter, so adds and deletes have
// nothing to keep in step. The main VSI is included and so uses up one place of kVsiLimit.
uint16_t FortygigFirmware::vsi_count() const {
    return static_cast<uint16_t>(
        std::count_if(elements_.begin(), elements_.end(), [](const auto& e) { return e.second.type == kVsiElement; }));
}

uint16_t FortygigFirmware::veb_count() const {
    return static_cast<uint16_t>(
        std::count_if(elements_.begin(), elements_.end(), [](const auto& e) { return e.second.type == kVebElement; }));
}

// Routes by opcode range. The ranges for filter_command and tag_command admit exactly the opcodes
// those two handle, and neither has a default answer, so widening a range here needs a matching
// case there. Opcodes in the gaps, such as 0x0244 or 0x025F, get ENOSYS.
void FortygigFirmware::switch_command(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    if (opcode <= 0x0205)
        switch_config(command, reply);
    else if (opcode >= 0x0210 && opcode <= 0x0243)
        vsi_command(command, reply);
    else if ((opcode >= 0x0250 && opcode <= 0x0254) || (opcode >= 0x025A && opcode <= 0x025E))
        filter_command(command, reply);
    else if ((opcode >= 0x0255 && opcode <= 0x0259) || opcode == 0x0260 || opcode == 0x0261)
        tag_command(command, reply);
    else
        reply.set_retval(kEnosys);
}

void FortygigFirmware::switch_config(const AdminCommand& command, AdminReply& reply) {
    switch (command.opcode()) {
    // Answers in pages: a 16-byte header, then one 16-byte record per element in seid order. A
    // 64-byte buffer has room for (64 - 16) / 16 = 3 records, which is just enough for the
    // elements present after a reset.
    case 0x0200: { // the elements from the seid given, as many as the buffer holds
        const size_t room = command.datalen() >= 16 ? (command.datalen() - 16u) / 16u : 0;
        std::vector<uint8_t> data(16, 0);
        uint16_t reported = 0, next = 0;
        // The starting seid need not exist. The walk begins at the next higher one, so an element
        // deleted between two pages does not break the listing.
        for (auto it = elements_.lower_bound(command.param16(0)); it != elements_.end(); ++it) {
            // Tested before a record is written, so next is set only when another element really
            // remains. If the last element exactly fills the buffer, next stays 0, which tells the
            // caller the listing is complete; otherwise the caller sends next back as the new
            // start.
            if (reported == room) {
                next = it->first;
                break;
            }
            const Element& e = it->second;
            const size_t at = 16 + 16u * reported;
            data.resize(at + 16, 0);
            data[at] = e.type;
            Put(data, at + 2, e.seid, 2);
            Put(data, at + 4, e.uplink, 2);
            Put(data, at + 6, e.downlink, 2);
            data[at + 11] = e.connection_type;
            Put(data, at + 12, e.scheduler_id, 2);
            Put(data, at + 14, e.element_info, 2);
            ++reported;
        }
        Put(data, 0, reported, 2);
        // The total is that of the whole switch, not of this page, so it can exceed the reported
        // count beside it.
        Put(data, 2, elements_.size(), 2);
        reply.set_param16(0, next);
        // The size has to be read before the vector is moved into the reply on the next line.
        reply.set_datalen(static_cast<uint16_t>(data.size()));
        reply.data = std::move(data);
        break;
    }
    case 0x0201: { // statistics for a seid (and VLAN)
        if (find(command.param16(0)) == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        // The index returned here is the handle that 0x0202 takes to release the entry. Asking
        // twice for the same seid and VLAN makes two entries, each released on its own.
        const uint16_t index = next_statistic_++;
        statistics_[index] = {command.param16(0), command.param16(2)};
        reply.set_param16(4, index);
        break;
    }
    case 0x0202:
        if (statistics_.erase(command.param16(4)) == 0)
            reply.set_retval(kEnoent);
        break;
    // Replaces both values outright; unlike 0x0205 there is no mask of valid bits, so a caller
    // must send the full flags each time.
    case 0x0203:
        port_flags_ = command.param16(0);
        bad_frame_vsi_ = command.param16(2);
        break;
    case 0x0204: { // resources: VEBs, VSIs, MAC/VLAN filters and mirror rules
        size_t macvlans = 0;
        for (const auto& [seid, e] : elements_)
            macvlans += e.macvlans.size();
        struct Resource {
            uint8_t type;
            uint16_t guaranteed, total, used;
        };
        const Resource resources[] = {
            {0x00, 0, kVebLimit, veb_count()},
            {0x01, 1, kVsiLimit, vsi_count()},
            {0x02, 0, static_cast<uint16_t>(kMacVlanLimit), static_cast<uint16_t>(macvlans)},
            {0x0B, 0, kMirrorRuleLimit, static_cast<uint16_t>(mirror_rules_.size())},
        };
        // Only whole 16-byte records are returned, and the list is cut short without a way to
        // continue. A 40-byte buffer has room for 2, so it gets the VEB and VSI rows and a count
        // of 2.
        const size_t room = command.datalen() / 16u;
        std::vector<uint8_t> data;
        uint8_t count = 0;
        for (const Resource& r : resources) {
            if (count == room)
                break;
            const size_t at = 16u * count;
            data.resize(at + 16, 0);
            data[at] = r.type;
            Put(data, at + 2, r.guaranteed, 2);
            Put(data, at + 4, r.total, 2);
            Put(data, at + 6, r.used, 2);
            Put(data, at + 8, r.total - r.used, 2);
            ++count;
        }
        reply.set_param8(0, count);
        reply.data = std::move(data);
        break;
    }
    case 0x0205: {
        const uint16_t valid = command.param16(2);
        // Only bits set in valid change. With stored flags 0x0003, valid 0x0002 and given 0x0000,
        // the result is 0x0001: bit 1 is cleared and bit 0 is kept.
        switch_flags_ = static_cast<uint16_t>((switch_flags_ & ~valid) | (command.param16(0) & valid));
        break;
    }
    default:
        reply.set_retval(kEnosys);
        break;
    }
}

void FortygigFirmware::vsi_command(const AdminCommand& command, AdminReply& reply) {
    // Puts the VSIs in use and those still free into the reply. It counts at the moment of the
    // call, so the add case calls it after inserting, to have the new VSI included.
    auto counts = [&] {
        reply.set_param16(4, vsi_count());
        reply.set_param16(6, static_cast<uint16_t>(kVsiLimit - vsi_count()));
    };
    switch (command.opcode()) {
    case 0x0210: { // add a VSI under an uplink
        const Element* uplink = find(command.param16(0));
        // The copy below reads 128 bytes without checking, so a shorter buffer must be refused
        // here. A missing uplink is reported ahead of a short buffer when both apply.
        if (uplink == nullptr || command.buffer.size() < 128) {
            reply.set_retval(uplink == nullptr ? kEnoent : kEinval);
            return;
        }
        if (vsi_count() >= kVsiLimit) {
            reply.set_retval(kEnospc);
            return;
        }
        Element vsi;
        vsi.type = kVsiElement;
        // The seid and VSI number are taken only after every check has passed, so a refused add
        // uses up neither.
        vsi.seid = next_vsi_seid_++;
        vsi.uplink = command.param16(0);
        vsi.connection_type = command.param8(2);
        vsi.vf_id = command.param8(4);
        vsi.flags = command.param16(6);
        vsi.vsi_number = next_vsi_number_++;
        std::copy_n(command.buffer.begin(), 128, vsi.properties.begin());
        elements_[vsi.seid] = vsi;
        reply.set_param16(0, vsi.seid);
        reply.set_param16(2, vsi.vsi_number);
        counts();
        break;
    }
    case 0x0211: { // update a VSI's properties (the whole record)
        Element* vsi = find(command.param16(0));
        // Called before the checks, so the counts are in the reply even when the update is
        // refused.
        counts();
        if (vsi == nullptr || vsi->type != kVsiElement) {
            reply.set_retval(kEnoent);
            return;
        }
        if (command.buffer.size() < 128) {
            reply.set_retval(kEinval);
            return;
        }
        // The record is replaced as a whole; there is no merging by section. A caller that wants
        // to change one field must send the other bytes back as it read them with 0x0212.
        std::copy_n(command.buffer.begin(), 128, vsi->properties.begin());
        break;
    }
    case 0x0212: { // a VSI's parameters and properties
        const Element* vsi = find(command.param16(0));
        if (vsi == nullptr || vsi->type != kVsiElement) {
            reply.set_retval(kEnoent);
            return;
        }
        reply.set_param16(0, vsi->seid);
        reply.set_param16(2, vsi->vsi_number);
        counts();
        reply.data = std::vector<uint8_t>(vsi->properties.begin(), vsi->properties.end());
        break;
    }
    // Both ends must exist, but neither is relinked: only the new element records the connection.
    // Through its uplink it counts as a dependent of that element when 0x0243 checks whether it
    // may be deleted.
    case 0x0220: { // a port virtualizer between the MAC and a VSI
        if (find(command.param16(2)) == nullptr || find(command.param16(4)) == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        Element pv;
        pv.type = kPvElement;
        pv.seid = next_pv_seid_++;
        pv.uplink = command.param16(2);
        pv.downlink = command.param16(4);
        pv.veb_flags = command.param16(0);
        elements_[pv.seid] = pv;
        reply.set_param16(0, pv.seid);
        break;
    }
    // Set and get share one lookup and the same parameter offset, 2. The flags live in veb_flags,
    // the field VEBs use for theirs.
    case 0x0221:
    case 0x0222: { // a port virtualizer's flags
        Element* pv = find(command.param16(0));
        if (pv == nullptr || pv->type != kPvElement) {
            reply.set_retval(kEnoent);
            return;
        }
        if (command.opcode() == 0x0221)
            pv->veb_flags = command.param16(2);
        else
            reply.set_param16(2, pv->veb_flags);
        break;
    }
    case 0x0230: { // a VEB between an uplink and a downlink VSI (floating without an uplink)
        const uint16_t uplink = command.param16(0), downlink = command.param16(2);
        // Zero means the end is not given and is accepted; any other seid must name an existing
        // element.
        if ((uplink != 0 && find(uplink) == nullptr) || (downlink != 0 && find(downlink) == nullptr)) {
            reply.set_retval(kEnoent);
            return;
        }
        if (veb_count() >= kVebLimit) {
            reply.set_retval(kEnospc);
            return;
        }
        Element veb;
        veb.type = kVebElement;
        veb.seid = next_veb_seid_++;
        veb.uplink = uplink;
        veb.downlink = downlink;
        veb.veb_flags = command.param16(4);
        veb.enabled_tcs = command.param8(6);
        veb.statistic_index = next_statistic_++;
        elements_[veb.seid] = veb;
        // Inserting the VEB moves the downlink below it. With the main VSI as downlink of a first
        // VEB, seid 160, the VSI's uplink changes from the MAC to 160. Deleting the VEB undoes
        // this.
        if (Element* vsi = find(downlink))
            vsi->uplink = veb.seid;
        reply.set_param16(8, veb.seid);
        break;
    }
    case 0x0231:
    case 0x0232: { // a VEB's parameters
        Element* veb = find(command.param16(0));
        if (veb == nullptr || veb->type != kVebElement) {
            reply.set_retval(kEnoent);
            return;
        }
        // The update ends here, so the parameters and VEB counts below are filled in only for
        // 0x0232.
        if (command.opcode() == 0x0231) {
            veb->veb_flags = command.param16(4);
            break;
        }
        reply.set_param16(2, 0); // one switch
        reply.set_param16(4, veb->veb_flags);
        reply.set_param16(6, veb->statistic_index);
        reply.set_param16(8, veb_count());
        reply.set_param16(10, static_cast<uint16_t>(kVebLimit - veb_count()));
        break;
    }
    // The checks run in order: unknown seid ENOENT, then the fixed elements MAC, PF and main VSI
    // EPERM, then dependents EBUSY. Nothing is changed until all pass. A VEB with the main VSI as
    // its downlink can go, but with a second VSI added under it the command is refused until that
    // VSI is deleted.
    case 0x0243: { // delete a VSI, VEB or port virtualizer nothing else hangs from
        const uint16_t seid = command.param16(0);
        Element* e = find(seid);
        if (e == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        if (e->type == kMacElement || e->type == kPfElement || seid == kMainVsiSeid) {
            reply.set_retval(kEperm);
            return;
        }
        // A VEB's own downlink VSI moves back to the VEB's uplink; anything
        // else hanging from the element keeps it.
        for (auto& [other, element] : elements_)
            if (other != seid && element.uplink == seid && element.type != kPfElement &&
                !(e->type == kVebElement && other == e->downlink)) {
                reply.set_retval(kEbusy);
                return;
            }
        if (e->type == kVebElement)
            if (Element* vsi = find(e->downlink); vsi != nullptr && vsi->uplink == seid)
                vsi->uplink = e->uplink;
        // The relinking above has to come first, because e points into the map and is invalid
        // after the erase. The element's MAC/VLAN entries, VLANs and tags are stored inside it and
        // go with it, which frees their share of the switch-wide limits.
        elements_.erase(seid);
        break;
    }
    default:
        reply.set_retval(kEnosys);
        break;
    }
}

// Three groups with different parameter layouts share this method: control-packet filters, cloud
// filters, and the per-VSI commands. The first two return early, because the seid lookup further
// down would read the wrong parameters for them.
void FortygigFirmware::filter_command(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    if (opcode == 0x025E) // WoL switch filters cleared: none are kept
        return;
    if (opcode == 0x025A || opcode == 0x025B) { // control-packet filters
        ControlFilter f;
        std::memcpy(f.mac.data(), command.descriptor.data() + admin_field::kParams, 6);
        f.etype = command.param16(6);
        f.flags = command.param16(8);
        f.seid = command.param16(10);
        // The queue is read only when adding. It takes no part in the match below, so a filter can
        // be removed without knowing which queue it was given.
        f.queue = opcode == 0x025A ? command.param16(12) : 0;
        if (find(f.seid) == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        auto same = [&f](const ControlFilter& g) {
            return g.mac == f.mac && g.etype == f.etype && g.flags == f.flags && g.seid == f.seid;
        };
        // Adding does not look for an equal filter, so a repeated add stores a second copy. A
        // remove takes out the first match only, and each copy needs its own remove.
        if (opcode == 0x025A) {
            if (control_filters_.size() >= kControlFilterLimit) {
                reply.set_retval(kEnospc);
                return;
            }
            control_filters_.push_back(f);
        } else {
            const auto found = std::find_if(control_filters_.begin(), control_filters_.end(), same);
            if (found == control_filters_.end()) {
                reply.set_retval(kEnoent);
                return;
            }
            control_filters_.erase(found);
        }
        // Flag 0x1 ignores the MAC address: an Ethertype filter, else a MAC-Ethertype one.
        const uint16_t etype = static_cast<uint16_t>(std::count_if(control_filters_.begin(), control_filters_.end(),
                                                                   [](const ControlFilter& g) { return g.flags & 1; }));
        const uint16_t mac_etype = static_cast<uint16_t>(control_filters_.size() - etype);
        // Clears the parameter area before the four counts are written, so no earlier content
        // remains behind them. It must stay ahead of the set_param16 calls.
        std::fill(reply.descriptor.begin() + admin_field::kParams, reply.descriptor.end(), 0);
        reply.set_param16(0, mac_etype);
        reply.set_param16(2, etype);
        // The min keeps the subtraction from wrapping when one kind holds more than 8 entries.
        // With 3 MAC-Ethertype and 10 Ethertype filters, the free counts are 8 - 3 = 5 and 8 - 8 =
        // 0.
        reply.set_param16(4, static_cast<uint16_t>(kControlFilterLimit / 2 - std::min<uint16_t>(mac_etype, 8)));
        reply.set_param16(6, static_cast<uint16_t>(kControlFilterLimit / 2 - std::min<uint16_t>(etype, 8)));
        return;
    }
    if (opcode == 0x025C || opcode == 0x025D) { // cloud filters, 64 bytes each
        const uint16_t seid = command.param16(2);
        const size_t count = command.param8(0);
        // The buffer must hold every element the count announces, so the loop below can copy 64
        // bytes each time without a check. A longer buffer is accepted and the rest is echoed back
        // unread.
        if (find(seid) == nullptr || command.buffer.size() < count * 64) {
            reply.set_retval(find(seid) == nullptr ? kEnoent : kEinval);
            return;
        }
        std::vector<uint8_t> data = command.buffer;
        for (size_t i = 0; i < count; ++i) {
            std::array<uint8_t, 64> element{};
            std::copy_n(command.buffer.begin() + static_cast<std::ptrdiff_t>(64 * i), 64, element.begin());
            // Byte 56 carries the answer in the reply, so it is cleared in the stored copy.
            // Matching on removal compares only the 56 bytes before it, together with the seid.
            element[56] = 0;
            if (opcode == 0x025C) {
                cloud_filters_.emplace_back(seid, element);
            } else {
                // A filter that is not found is passed over: the loop goes on with the next one
                // and the command still succeeds.
                const auto found = std::find_if(cloud_filters_.begin(), cloud_filters_.end(), [&](const auto& c) {
                    return c.first == seid && std::equal(c.second.begin(), c.second.begin() + 56, element.begin());
                });
                if (found != cloud_filters_.end())
                    cloud_filters_.erase(found);
            }
            data[64 * i + 56] = 0; // allocated
        }
        reply.data = std::move(data);
        return;
    }
    // MAC/VLAN, VLAN and promiscuous commands name a VSI.
    const uint16_t seid = opcode == 0x0254 ? command.param16(4) : command.param16(2) & 0x7FFF;
    Element* vsi = find(seid);
    if (vsi == nullptr || vsi->type != kVsiElement) {
        reply.set_retval(kEnoent);
        return;
    }
    // Meaningful for 0x0250 to 0x0253 only. For 0x0254 the same parameter holds the promiscuous
    // flags, which that case reads for itself.
    const size_t count = command.param16(0);
    switch (opcode) {
    case 0x0250: { // add MAC/VLAN elements
        if (command.buffer.size() < count * 16) {
            reply.set_retval(kEinval);
            return;
        }
        size_t total = 0;
        for (const auto& [s, e] : elements_)
            total += e.macvlans.size();
        // All or nothing: the whole batch is tested before the first element is stored. With 1020
        // entries in the switch, a batch of 4 fits and a batch of 5 is refused entirely. Equal
        // elements are not merged, so each one counts.
        if (total + count > kMacVlanLimit) {
            reply.set_retval(kEnospc);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            std::array<uint8_t, 16> element{};
            std::copy_n(command.buffer.begin() + static_cast<std::ptrdiff_t>(16 * i), 16, element.begin());
            vsi->macvlans.push_back(element);
        }
        break;
    }
    case 0x0251: { // remove MAC/VLAN elements; each answers its own error code
        if (command.buffer.size() < count * 16) {
            reply.set_retval(kEinval);
            return;
        }
        std::vector<uint8_t> data = command.buffer;
        bool missing = false;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* element = command.buffer.data() + 16 * i;
            // Only the first 8 bytes of an element identify an entry; the rest may differ from
            // what was added. One entry is removed per element sent, even if several match.
            const auto found = std::find_if(vsi->macvlans.begin(), vsi->macvlans.end(), [element](const auto& m) {
                return std::equal(m.begin(), m.begin() + 8, element);
            });
            if (found == vsi->macvlans.end()) {
                data[16 * i + 12] = 0xFF;
                missing = true;
            } else {
                vsi->macvlans.erase(found);
                data[16 * i + 12] = 0;
            }
        }
        reply.data = std::move(data);
        // A missing element does not stop the batch. With three elements and the second unknown,
        // the first and third are still removed, byte 12 of the second reads 0xFF, and the command
        // as a whole answers ENOENT.
        if (missing)
            reply.set_retval(kEnoent);
        break;
    }
    case 0x0252:
    case 0x0253: { // VLAN elements; each answers its result (0 done, 0xFF not)
        if (command.buffer.size() < count * 8) {
            reply.set_retval(kEinval);
            return;
        }
        std::vector<uint8_t> data = command.buffer;
        for (size_t i = 0; i < count; ++i) {
            const uint16_t tag = Get16(command.buffer, 8 * i);
            const auto found = std::find(vsi->vlans.begin(), vsi->vlans.end(), tag);
            // Adding a tag already present succeeds without storing it twice, so one removal is
            // always enough. Removing an absent tag marks only that element and, unlike 0x0251,
            // leaves the command's return value alone.
            if (opcode == 0x0252) {
                if (found == vsi->vlans.end())
                    vsi->vlans.push_back(tag);
                data[8 * i + 4] = 0;
            } else if (found != vsi->vlans.end()) {
                vsi->vlans.erase(found);
                data[8 * i + 4] = 0;
            } else {
                data[8 * i + 4] = 0xFF;
            }
        }
        reply.data = std::move(data);
        break;
    }
    case 0x0254: { // promiscuous flags, the VSI's or one VLAN's
        const uint16_t flags = command.param16(0), valid = command.param16(2), vlan = command.param16(6);
        // Bit 15 of the VLAN parameter selects the per-VLAN flags and the low 12 bits name the
        // VLAN: 0x8064 means VLAN 100, while 0x0064 means the VSI's own flags. The reference lets
        // one masked update serve both.
        uint16_t& target = (vlan & 0x8000) != 0 ? vsi->vlan_promiscuous[vlan & 0x0FFF] : vsi->promiscuous;
        target = static_cast<uint16_t>((target & ~valid) | (flags & valid));
        break;
    }
    }
}

void FortygigFirmware::tag_command(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    // Tags are stored per element but counted over the whole switch, so a change on one VSI shows
    // in the counts any other VSI gets. Call it after the change.
    auto tag_counts = [&] {
        size_t used = 0;
        for (const auto& [s, e] : elements_)
            used += e.tags.size();
        reply.set_param16(12, static_cast<uint16_t>(used));
        reply.set_param16(14, static_cast<uint16_t>(kTagLimit - used));
    };
    auto etag_counts = [&] {
        reply.set_param16(4, static_cast<uint16_t>(etags_.size()));
        reply.set_param16(6, static_cast<uint16_t>(kTagLimit - etags_.size()));
    };
    // Used on the refusal paths of the mirror rule commands too, so a caller learns the table's
    // state even when nothing was added or deleted.
    auto rule_counts = [&] {
        reply.set_param16(4, static_cast<uint16_t>(mirror_rules_.size()));
        reply.set_param16(6, static_cast<uint16_t>(kMirrorRuleLimit - mirror_rules_.size()));
    };
    switch (opcode) {
    case 0x0255: { // add an S-tag to a VSI (to a queue with flag 1)
        Element* vsi = find(command.param16(2));
        if (vsi == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        // The queue is kept only when bit 0 of the flags is set; otherwise 0 is stored, whatever
        // the queue parameter holds.
        vsi->tags.emplace_back(command.param16(4), (command.param16(0) & 1) != 0 ? command.param16(6) : 0);
        tag_counts();
        break;
    }
    case 0x0256:
    case 0x0259: { // remove or replace a tag
        Element* vsi = find(command.param16(0));
        if (vsi == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        // The VSI is at offset 0 and the tag at offset 2 here, whereas the add has them at 2 and
        // 4. Replacing rewrites the tag in place, so the entry keeps its queue and its position.
        const auto found = std::find_if(vsi->tags.begin(), vsi->tags.end(),
                                        [&](const auto& t) { return t.first == command.param16(2); });
        if (found == vsi->tags.end()) {
            reply.set_retval(kEnoent);
            return;
        }
        if (opcode == 0x0256)
            vsi->tags.erase(found);
        else
            found->first = command.param16(4);
        tag_counts();
        break;
    }
    case 0x0257: { // multicast E-tag on a port virtualizer
        if (find(command.param16(0)) == nullptr) {
            reply.set_retval(kEnoent);
            return;
        }
        etags_.emplace_back(command.param16(0), command.param16(2));
        etag_counts();
        break;
    }
    // The pair of seid and tag is the key. If the same pair was added more than once, each call
    // removes one of them.
    case 0x0258: {
        const std::pair<uint16_t, uint16_t> key{command.param16(0), command.param16(2)};
        const auto found = std::find(etags_.begin(), etags_.end(), key);
        if (found == etags_.end()) {
            reply.set_retval(kEnoent);
            return;
        }
        etags_.erase(found);
        etag_counts();
        break;
    }
    case 0x0260: { // add a mirror rule; a full table answers ENOSPC with the counts
        if (mirror_rules_.size() >= kMirrorRuleLimit) {
            // Rule ids start at 1 after a reset, so 0 in the id's place says that no rule was
            // made.
            reply.set_param16(2, 0);
            rule_counts();
            reply.set_retval(kEnospc);
            return;
        }
        MirrorRule rule;
        rule.id = next_mirror_rule_++;
        rule.seid = command.param16(0);
        rule.type = command.param16(2);
        rule.destination = command.param16(6);
        // Stops at the announced count or at the end of the buffer, whichever comes first. A count
        // of 4 with a 6-byte buffer stores 3 entries, and an odd last byte is ignored.
        for (size_t i = 0; i < command.param16(4) && 2 * i + 1 < command.buffer.size(); ++i)
            rule.entries.push_back(Get16(command.buffer, 2 * i));
        mirror_rules_[rule.id] = rule;
        reply.set_param16(2, rule.id);
        rule_counts();
        break;
    }
    case 0x0261: { // delete the rule the destination word names
        if (mirror_rules_.erase(command.param16(6)) == 0) {
            rule_counts();
            reply.set_retval(kEnoent);
            return;
        }
        rule_counts();
        break;
    }
    }
}

void FortygigFirmware::tunnels(const AdminCommand& command, AdminReply& reply) {
    switch (command.opcode()) {
    case 0x0B00: { // a UDP tunnel port into the first free entry
        const uint16_t port = command.param16(0);
        // The port alone decides whether an entry is a duplicate; the same port with another
        // tunnel type is refused as well. This runs before the search for a free entry, so a full
        // table still answers EEXIST for a known port.
        for (const auto& t : tunnels_)
            if (t && t->port == port) {
                reply.set_retval(kEexist);
                return;
            }
        const auto slot = std::find(tunnels_.begin(), tunnels_.end(), std::nullopt);
        if (slot == tunnels_.end()) {
            reply.set_retval(kEnospc);
            return;
        }
        *slot = Tunnel{port, command.param8(5)};
        // The index is the handle for 0x0B01. Freed entries are reused from the lowest: with 0, 1
        // and 2 taken and 1 released, the next port goes into 1.
        reply.set_param8(2, static_cast<uint8_t>(slot - tunnels_.begin()));
        break;
    }
    case 0x0B01: {
        const uint8_t index = command.param8(2);
        // The range test has to come first, since it guards the access to the entry. Releasing an
        // entry that is already free answers ENOENT.
        if (index >= tunnels_.size() || !tunnels_[index]) {
            reply.set_retval(kEnoent);
            return;
        }
        tunnels_[index].reset();
        break;
    }
    case 0x0B02:
    case 0x0B03:
    case 0x0B04:
    case 0x0B05: { // RSS key and lookup table per VSI id (valid bit 15)
        const uint16_t vsi = command.param16(0);
        if ((vsi & 0x8000) == 0) {
            reply.set_retval(kEinval);
            return;
        }
        // The low 10 bits are the VSI id, so 0x8005 means id 5. It is used as a key as it stands,
        // without looking the VSI up among the elements.
        const uint16_t id = vsi & 0x3FF;
        // Part of the lookup table's key, so one id can have two tables side by side. The RSS key
        // is stored by id alone and ignores this bit.
        const bool pf_lut = (command.param16(2) & 1) != 0;
        switch (command.opcode()) {
        case 0x0B02:
            rss_keys_[id] = command.buffer;
            break;
        case 0x0B03:
            rss_luts_[{id, pf_lut}] = command.buffer;
            break;
        case 0x0B04: {
            const auto found = rss_keys_.find(id);
            reply.data = found != rss_keys_.end() ? found->second : std::vector<uint8_t>(52, 0);
            break;
        }
        case 0x0B05: {
            // A stored table comes back at the length it was written with, whatever length is
            // asked for. Only when none was stored does the command's datalen decide the size of
            // the answer.
            const auto found = rss_luts_.find({id, pf_lut});
            reply.data = found != rss_luts_.end() ? found->second : std::vector<uint8_t>(command.datalen(), 0);
            break;
        }
        }
        break;
    }
    }
}

} // namespace sim
