// The firmware stand-in's PHY and link commands, the bandwidth and DCB
// records and the LLDP agent.
#include <algorithm>
#include <cstring>

#include "fortygig_board.h"
#include "fortygig_firmware.h"

namespace sim {

using namespace admin_rc;

namespace {

// Writes the low `width` bytes of the value in little-endian order, growing the buffer first if it
// ends too soon. Put(data, 6, 0x1234, 2) leaves 0x34 at 6 and 0x12 at 7.
void Put(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width);
    for (unsigned i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Clips at both ends: bytes past the end of `from` or `to` are skipped and `to` never grows. An
// empty source therefore leaves the caller's defaults as they were, which the bandwidth queries
// rely on for settings never configured.
void Copy(std::vector<uint8_t>& to, size_t at, const std::vector<uint8_t>& from, size_t from_at, size_t length) {
    for (size_t i = 0; i < length && from_at + i < from.size(); ++i)
        if (at + i < to.size())
            to[at + i] = from[from_at + i];
}

// The position of `needle` in `hay` (hay.size() when absent).
size_t Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    // std::search finds an empty needle at the very start; here it counts as absent, so a
    // zero-length TLV is refused instead of matching at position 0.
    if (needle.empty() || needle.size() > hay.size())
        return hay.size();
    const auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return static_cast<size_t>(at - hay.begin());
}

// Upper bound, itself allowed, on the local MIB's size when 0x0A02 appends to it.
constexpr size_t kMibLimit = 1500;
// Tested against the mask that 0x0613 stores: a set bit there suppresses the link event.
constexpr uint16_t kLinkUpDownMask = 0x0002;

} // namespace

// Any loopback stands in for a partner on the wire, so a looped-back port has a signal with the
// wire down.
bool FortygigFirmware::port_signal() const {
    return board_.wire().link() || link_.loopback != 0 || board_.port().mac_loopback() ||
           board_.loopbacks().phy_loopback();
}

// Clears the link-up bit in a copy only. link_ keeps the state the commands asked for, so the link
// shows up again by itself once the signal returns.
FortygigLink FortygigFirmware::reported_link() const {
    FortygigLink link = link_;
    if (!port_signal())
        link.link_info = static_cast<uint8_t>(link.link_info & ~0x01u);
    return link;
}

// Posts an event when the signal has changed since the last one noted in signal_. While link_
// itself is down the signal cannot alter what is reported, so nothing is sent.
void FortygigFirmware::follow_signal() {
    if (!lse_set_ || (link_.link_info & 0x01) == 0)
        return;
    if (port_signal() != signal_)
        link_event(*lse_set_);
}

// Lays out the parameter block shared by the 0x0607 reply and the link event, so both describe the
// link alike. Bytes not set stay zero. The frame size goes low byte first: 9728 (0x2600) gives
// p[8] = 0x00 and p[9] = 0x26.
std::array<uint8_t, 16> FortygigFirmware::link_params(bool lse) const {
    const FortygigLink link = reported_link();
    std::array<uint8_t, 16> p{};
    p[0] = lse ? 1 : 0; // link-status events enabled
    p[2] = link.phy_type;
    p[3] = link.link_speed;
    p[4] = link.link_info;
    p[5] = link.an_info;
    p[6] = link.ext_info;
    p[7] = link.loopback;
    p[8] = static_cast<uint8_t>(link.max_frame_size);
    p[9] = static_cast<uint8_t>(link.max_frame_size >> 8);
    p[10] = link.config;
    return p;
}

void FortygigFirmware::link_event(AdminSet set) {
    // Noted before the mask is tested, so a change that happens while masked is used up and
    // follow_signal does not post it late after unmasking.
    signal_ = port_signal();
    if ((event_mask_ & kLinkUpDownMask) != 0)
        return;
    AdminEvent event;
    event.opcode = 0x0607;
    event.params = link_params(true);
    board_.post_event(std::move(event), set);
}

// Replaces the whole link state and posts an event even if the new state equals the old one.
void FortygigFirmware::set_link(const FortygigLink& link) {
    link_ = link;
    if (lse_set_)
        link_event(*lse_set_);
}

void FortygigFirmware::link_command(const AdminCommand& command, AdminReply& reply) {
    switch (command.opcode()) {
    case 0x0600: { // PHY abilities: the first values on request, else the present ones
        const bool qualified = (command.param8(0) & 0x1) != 0;
        // Bit 1 picks the settings' values, which 0x0601 does not touch; otherwise the reply shows
        // what 0x0601 last stored.
        const FortygigPhyAbilities& a = (command.param8(0) & 0x2) != 0 ? settings_.phy : phy_;
        // 536 bytes hold the 24-byte head and 16 module entries of 32 bytes: 24 + 16 * 32 = 536.
        // The cap of 16 below keeps the copies inside.
        std::vector<uint8_t> data(536, 0);
        Put(data, 0, a.phy_type, 4);
        data[4] = a.link_speed;
        data[5] = a.abilities;
        Put(data, 6, a.eee_capability, 2);
        Put(data, 8, a.eeer_val, 4);
        data[12] = a.d3_lpan;
        data[13] = a.phy_type_ext;
        data[14] = a.mod_type_ext;
        data[15] = a.ext_comp_code;
        std::copy(a.phy_id.begin(), a.phy_id.end(), data.begin() + 16);
        std::copy(a.module_type.begin(), a.module_type.end(), data.begin() + 20);
        // Without the qualified-modules bit the count byte is 0 and the entries stay zero,
        // whatever the settings list.
        const size_t modules = qualified ? std::min<size_t>(a.qualified_modules.size(), 16) : 0;
        data[23] = static_cast<uint8_t>(modules);
        for (size_t i = 0; i < modules; ++i)
            std::copy(a.qualified_modules[i].begin(), a.qualified_modules[i].end(), data.begin() + 24 + 32 * i);
        reply.data = std::move(data);
        break;
    }
    case 0x0601: { // PHY configuration; bit 5 of the abilities restarts the link at once
        phy_.phy_type = command.param32(0);
        phy_.link_speed = command.param8(4);
        // The restart bit is a one-time request, so it is stripped here; kept, it would show up as
        // an ability in a later 0x0600 reply.
        phy_.abilities = static_cast<uint8_t>(command.param8(5) & ~0x20u);
        phy_.eee_capability = command.param16(6);
        phy_.eeer_val = command.param32(8);
        phy_.d3_lpan = command.param8(12);
        phy_.phy_type_ext = command.param8(13);
        // Without a restart the new abilities are only stored, and the pause bits in an_info wait
        // for the next restart. With one, ability bits 0 and 1 move to an_info bits 5 and 6:
        // abilities 0x3 give 0x60, 0x2 gives 0x40.
        if ((command.param8(5) & 0x20) != 0) {
            ++link_restarts_;
            // The pause the link comes up with is what the PHY now advertises.
            link_.an_info = static_cast<uint8_t>((link_.an_info & ~0x60u) | (phy_.abilities & 0x1u) << 5 |
                                                 (phy_.abilities & 0x2u) << 5);
            if (lse_set_)
                link_event(*lse_set_);
        }
        break;
    }
    case 0x0603: // MAC configuration
        // A zero frame size is refused before link_ changes, so the earlier size and config both
        // survive.
        if (command.param16(0) == 0) {
            reply.set_retval(kEinval);
            return;
        }
        link_.max_frame_size = command.param16(0);
        link_.config = command.param8(2);
        break;
    case 0x0605: // restart auto-negotiation; bit 2 brings the link up, else it stays down
        ++link_restarts_;
        // Bringing the link up also takes over the pause abilities that an earlier 0x0601 stored
        // without restarting.
        if ((command.param8(0) & 0x04) != 0) {
            link_.link_info |= 0x01;
            link_.an_info = static_cast<uint8_t>((link_.an_info & ~0x60u) | (phy_.abilities & 0x1u) << 5 |
                                                 (phy_.abilities & 0x2u) << 5);
        } else {
            // With this bit clear follow_signal stays silent, so plugging the wire in does not
            // raise the link until a command or set_link does.
            link_.link_info &= static_cast<uint8_t>(~0x01u);
        }
        if (lse_set_)
            link_event(*lse_set_);
        break;
    case 0x0607: { // link status; 3 turns link-status events on, 2 off
        // Values 0 and 1 leave the event setting alone and just read the status.
        const uint16_t flags = command.param16(0) & 0x3;
        if (flags == 3) {
            lse_set_ = command.set;
            // Takes the present signal as the baseline, since this reply already reports it; a
            // stale signal_ would make follow_signal post an event for a change the driver has
            // seen.
            signal_ = port_signal();
        } else if (flags == 2)
            lse_set_.reset();
        // Built after the switch above, so byte 0 tells the setting as this command leaves it.
        const std::array<uint8_t, 16> p = link_params(lse_set_.has_value());
        std::memcpy(reply.descriptor.data() + admin_field::kParams, p.data(), p.size());
        break;
    }
    case 0x0613:
        event_mask_ = command.param16(8);
        break;
    case 0x0614:
    case 0x0616: {
        // Both values are 48 bits wide, sent as 32 low bits and 16 high ones: 0x123456789ABC goes
        // out as 0x56789ABC and 0x1234.
        const uint64_t value = command.opcode() == 0x0614 ? local_advertisement_ : settings_.partner_advertisement;
        reply.set_param32(0, static_cast<uint32_t>(value));
        reply.set_param16(4, static_cast<uint16_t>(value >> 32));
        break;
    }
    case 0x0615:
        // The high part is widened before the shift, because shifting a 32-bit int by 32 is
        // undefined.
        local_advertisement_ = command.param32(0) | static_cast<uint64_t>(command.param16(4)) << 32;
        break;
    case 0x0618: // loopback modes, as the link reports them
        // Posts no event itself, but a nonzero mode counts as a signal, so the next follow_signal
        // may report the change.
        link_.loopback = static_cast<uint8_t>(command.param16(0));
        break;
    case 0x0621: // the PHY has no wake-up abilities of its own
        break;
    case 0x0622:
        phy_debug_ = command.param8(0);
        break;
    default:
        reply.set_retval(kEnosys);
        break;
    }
}

// Null when that opcode was never recorded for that SEID; callers then fall back to defaults.
const FortygigFirmware::Record* FortygigFirmware::record(uint16_t opcode, uint16_t seid) const {
    const auto found = records_.find({opcode, seid});
    return found == records_.end() ? nullptr : &found->second;
}

void FortygigFirmware::bandwidth(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    // 0x041D is kept under SEID 0, its first parameter word not being read as one.
    const uint16_t seid = opcode == 0x041D ? 0 : command.param16(0);
    // Stores the parameters and buffer under opcode and SEID; a repeated command overwrites the
    // earlier record whole.
    auto keep = [&] {
        Record& r = records_[{opcode, seid}];
        std::memcpy(r.params.data(), command.descriptor.data() + admin_field::kParams, r.params.size());
        r.buffer = command.buffer;
    };
    // Returns an empty buffer for a setting never made, which the queries take as the cue for
    // their defaults.
    auto buffer_of = [&](uint16_t configure) -> std::vector<uint8_t> {
        const Record* r = record(configure, seid);
        return r != nullptr ? r->buffer : std::vector<uint8_t>{};
    };
    switch (opcode) {
    case 0x0301: // ignore PFC on the traffic classes named, or stop ignoring it
        // Bit 7 of byte 1 selects adding or removing. With 0x05 ignored, naming 0x04 without that
        // bit leaves 0x01, and the reply carries the result.
        if ((command.param8(1) & 0x80) != 0)
            ignored_pfc_ |= command.param8(0);
        else
            ignored_pfc_ &= static_cast<uint8_t>(~command.param8(0));
        reply.set_param8(0, ignored_pfc_);
        break;
    case 0x0302:
        break;
    case 0x041B:
    case 0x041C:
        port_tx_suspended_ = opcode == 0x041B;
        break;
    // These are accepted and recorded without checks. The queries below read back 0x0400, 0x0406,
    // 0x0407, 0x0410, 0x0416 and 0x0417.
    case 0x0400:
    case 0x0406:
    case 0x0407:
    case 0x0410:
    case 0x0413:
    case 0x0414:
    case 0x0415:
    case 0x0416:
    case 0x0417:
    case 0x041D:
        keep();
        break;
    case 0x0408: { // the VSI's bandwidth, from its TC and limit settings
        std::vector<uint8_t> data(64, 0);
        const std::vector<uint8_t> tc = buffer_of(0x0407);
        // A VSI whose classes were never configured reports traffic class 0 alone.
        data[0] = tc.empty() ? 0x01 : tc[0];
        Copy(data, 16, tc, 16, 16);
        if (const Record* limit = record(0x0400, seid)) {
            data[36] = limit->params[4];
            data[37] = limit->params[5];
            data[40] = limit->params[8];
        }
        reply.data = std::move(data);
        break;
    }
    case 0x040A: { // the VSI's ETS settings
        std::vector<uint8_t> data(32, 0);
        const std::vector<uint8_t> tc = buffer_of(0x0407);
        const std::vector<uint8_t> sla = buffer_of(0x0406);
        // The class map comes from the 0x0407 record if there is one, then from 0x0406, else
        // traffic class 0 alone. The three copies below fill the reply without gaps from byte 4: 4
        // to 11, 12 to 27 and 28 to 31.
        data[0] = !tc.empty() ? tc[0] : !sla.empty() ? sla[0] : 0x01;
        Copy(data, 4, tc, 4, 8);
        Copy(data, 12, sla, 16, 16);
        Copy(data, 28, sla, 32, 4);
        reply.data = std::move(data);
        break;
    }
    case 0x0418: { // the switching component's ETS settings
        std::vector<uint8_t> data(64, 0);
        const std::vector<uint8_t> ets = buffer_of(0x0416);
        data[0] = ets.empty() ? 0x01 : ets[0];
        // Same limit layout as in 0x0408, but taken from the 0x0410 record; with no record the
        // limit bytes stay zero.
        if (const Record* limit = record(0x0410, seid)) {
            data[36] = limit->params[4];
            data[37] = limit->params[5];
            data[40] = limit->params[8];
        }
        reply.data = std::move(data);
        break;
    }
    case 0x0419: { // the port's ETS: traffic class 0 alone
        // A fixed answer, whatever 0x0413 to 0x0417 have recorded.
        std::vector<uint8_t> data(68, 0);
        data[4] = 0x01;
        data[8] = 100;
        reply.data = std::move(data);
        break;
    }
    case 0x041A: { // the switching component's bandwidth, as configured
        std::vector<uint8_t> data(32, 0);
        const std::vector<uint8_t> config = buffer_of(0x0417);
        // The default must come before the copy, so that a recorded configuration overwrites it.
        data[0] = 0x01;
        Copy(data, 0, config, 0, 32);
        reply.data = std::move(data);
        break;
    }
    default:
        reply.set_retval(kEnosys);
        break;
    }
}

void FortygigFirmware::lldp(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    const std::vector<uint8_t>& buffer = command.buffer;
    auto report_mib = [&] { reply.set_datalen(static_cast<uint16_t>(local_mib_.size())); };
    switch (opcode) {
    case 0x0A00: { // a MIB: 0 the local one, 1 the remote one
        const unsigned type = command.param8(0) & 0x3u;
        if (type > 1) {
            reply.set_retval(kEinval);
            return;
        }
        const std::vector<uint8_t>& mib = type == 0 ? local_mib_ : settings_.remote_mib;
        // Both full sizes are reported whichever MIB is asked for, while the data is cut to the
        // driver's buffer: a 300-byte MIB read into 100 bytes returns 100 and still reports 300.
        reply.set_param16(2, static_cast<uint16_t>(local_mib_.size()));
        reply.set_param16(4, static_cast<uint16_t>(settings_.remote_mib.size()));
        const size_t length = std::min<size_t>(mib.size(), command.datalen());
        reply.data = std::vector<uint8_t>(mib.begin(), mib.begin() + static_cast<std::ptrdiff_t>(length));
        reply.set_datalen(static_cast<uint16_t>(length));
        break;
    }
    case 0x0A01:
        // The bit is inverted: set turns the change events off, clear turns them on.
        mib_change_events_ = (command.param8(0) & 0x1) == 0;
        break;
    case 0x0A02: { // add a TLV at the end of the local MIB
        const size_t length = command.param16(2);
        if (length == 0 || buffer.size() < length) {
            reply.set_retval(kEinval);
            return;
        }
        // The MIB is untouched on refusal. At 1490 bytes a 10-byte TLV still fits, an 11-byte one
        // gets kEnospc.
        if (local_mib_.size() + length > kMibLimit) {
            reply.set_retval(kEnospc);
            return;
        }
        local_mib_.insert(local_mib_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        report_mib();
        break;
    }
    case 0x0A03: { // replace a TLV: the old one first in the buffer, the new one at the offset
        const size_t old_length = command.param16(2), offset = command.param16(4), new_length = command.param16(6);
        // Both ranges must lie in the buffer before any iterator is formed from them.
        if (buffer.size() < old_length || buffer.size() < offset + new_length) {
            reply.set_retval(kEinval);
            return;
        }
        const std::vector<uint8_t> old_tlv(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(old_length));
        const size_t at = Find(local_mib_, old_tlv);
        if (at == local_mib_.size()) {
            reply.set_retval(kEnoent);
            return;
        }
        // Erasing first and inserting at the same position keeps the neighbours' order even when
        // the lengths differ: a 100-byte MIB with 10 bytes replaced by 14 ends at 104.
        local_mib_.erase(local_mib_.begin() + static_cast<std::ptrdiff_t>(at),
                         local_mib_.begin() + static_cast<std::ptrdiff_t>(at + old_length));
        local_mib_.insert(local_mib_.begin() + static_cast<std::ptrdiff_t>(at),
                          buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                          buffer.begin() + static_cast<std::ptrdiff_t>(offset + new_length));
        report_mib();
        break;
    }
    case 0x0A04: { // delete a TLV
        const size_t length = command.param16(2);
        const std::vector<uint8_t> tlv(buffer.begin(),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(std::min(length, buffer.size())));
        // The needle may be shorter than the length sent, as it is cut to the buffer, so the erase
        // below goes by its own size. An empty one is not found and gives kEnoent.
        const size_t at = Find(local_mib_, tlv);
        if (at == local_mib_.size()) {
            reply.set_retval(kEnoent);
            return;
        }
        local_mib_.erase(local_mib_.begin() + static_cast<std::ptrdiff_t>(at),
                         local_mib_.begin() + static_cast<std::ptrdiff_t>(at + tlv.size()));
        report_mib();
        break;
    }
    case 0x0A05:
        // Stopping only clears the flag; the local MIB is kept and stays readable.
        lldp_running_ = false;
        break;
    case 0x0A06:
        lldp_running_ = true;
        break;
    case 0x0A07: {
        const size_t length = std::min<size_t>(settings_.cee_config.size(), command.datalen());
        reply.data = std::vector<uint8_t>(settings_.cee_config.begin(),
                                          settings_.cee_config.begin() + static_cast<std::ptrdiff_t>(length));
        break;
    }
    case 0x0A08: { // the local MIB as given
        // Replaces the whole MIB with at most what the buffer holds; a zero length empties it.
        const size_t length = std::min<size_t>(command.param16(2), buffer.size());
        local_mib_.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        break;
    }
    case 0x0A09:
        dcbx_running_ = (command.param8(0) & 0x1) != 0;
        break;
    }
}

} // namespace sim
