#include "fortygig_firmware.h"

#include "fortygig_board.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace admin_rc;

namespace {

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width);
    for (unsigned i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe(const std::vector<uint8_t>& bytes, size_t at, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width && at + i < bytes.size(); ++i)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

} // namespace

FortygigFirmware::FortygigFirmware(FortygigBoard& board, const FortygigFirmwareSettings& settings)
    : board_(board), settings_(settings) {
    reset();
}

void FortygigFirmware::reset() {
    driver_version_.reset();
    shutdowns_.clear();
    pf_context_.reset();
    nvm_holder_ = Holder::None;
    nvm_access_ = 0;
    nvm_until_ns_ = 0;
    staged_.clear();
    emp_reset_due_.reset();
    modules_updated_.clear();
    mac_ = settings_.mac;
    mac_flags_ = settings_.mac_flags;
    pxe_mode_ = true;
    nvm_config_.clear();
    alternate_.fill(0);
    alternate_changed_ = false;
    oem_mode_ = 0;
    phy_ = settings_.phy;
    link_ = settings_.link;
    lse_set_.reset();
    event_mask_ = 0;
    local_advertisement_ = settings_.local_advertisement;
    link_restarts_ = 0;
    phy_debug_ = 0;
    records_.clear();
    ignored_pfc_ = 0;
    port_tx_suspended_ = false;
    local_mib_.clear();
    lldp_running_ = true;
    dcbx_running_ = true;
    mib_change_events_ = true;
    tunnels_.fill(std::nullopt);
    rss_keys_.clear();
    rss_luts_.clear();
    reset_switch();
}

void FortygigFirmware::execute(const AdminCommand& command, AdminReply& reply) {
    if (silent_) {
        reply.timing = AdminReply::Timing::Never;
        return;
    }
    if (interleave_) {
        AdminEvent event;
        event.opcode = interleave_opcode_;
        reply.events.push_back(event);
    }
    const uint16_t opcode = command.opcode();
    if (auto found = faults_.find(opcode); found != faults_.end()) {
        OpcodeFault& fault = found->second;
        if (fault.never) {
            reply.timing = AdminReply::Timing::Never;
            return;
        }
        if (fault.delay_ms > 0) {
            reply.timing = AdminReply::Timing::After;
            reply.delay_ns = static_cast<uint64_t>(fault.delay_ms) * 1000000ull;
        }
        if (fault.busy > 0) {
            --fault.busy;
            reply.set_retval(kEbusy);
            return;
        }
        if (fault.again > 0) {
            --fault.again;
            reply.set_retval(kEagain);
            return;
        }
        if (fault.retval && (*fault.retval & 0xFF) != 0) {
            reply.set_retval(*fault.retval);
            return;
        }
    }
    if (auto handler = handlers_.find(opcode); handler != handlers_.end())
        handler->second(command, reply);
    else
        dispatch(command, reply);
    if (auto found = faults_.find(opcode); found != faults_.end() && found->second.retval)
        reply.set_retval(*found->second.retval);
}

void FortygigFirmware::dispatch(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    if (opcode >= 0x0001 && opcode <= 0x0004)
        general(command, reply);
    else if (opcode == 0x0008 || opcode == 0x0009)
        resource(command, reply);
    else if (opcode == 0x000A || opcode == 0x000B)
        capabilities(command, reply);
    else if (opcode == 0x0107 || opcode == 0x0108 || opcode == 0x0110)
        addresses(command, reply);
    else if (opcode == 0x0206 || opcode == 0x0207 || opcode == 0xFF03 || opcode == 0xFF04 || opcode == 0xFF07 ||
             opcode == 0xFF08)
        registers(command, reply);
    else if (opcode >= 0x0200 && opcode <= 0x0261)
        switch_command(command, reply);
    else if (opcode == 0x0301 || opcode == 0x0302 || (opcode >= 0x0400 && opcode <= 0x041D))
        bandwidth(command, reply);
    else if (opcode >= 0x0600 && opcode <= 0x0622)
        link_command(command, reply);
    else if (opcode == 0x0702)
        module_erase(command, reply);
    else if (opcode == 0x0701 || (opcode >= 0x0703 && opcode <= 0x0705) || opcode == 0x0720)
        nvm(command, reply);
    else if (opcode == 0x0802) // a message to a VF, relayed to VFs 0-2
        vf_mailboxes_.to_vf(command.param16(0), AdminGet32(command.descriptor, admin_field::kCookieHigh),
                            AdminGet32(command.descriptor, admin_field::kCookieLow), command.buffer);
    else if (opcode == 0x0803)
        peer_message(command, reply);
    else if (opcode >= 0x0900 && opcode <= 0x0906)
        alternate(command, reply);
    else if (opcode >= 0x0A00 && opcode <= 0x0A09)
        lldp(command, reply);
    else if (opcode >= 0x0B00 && opcode <= 0x0B05)
        tunnels(command, reply);
    else
        reply.set_retval(kEnosys);
}

void FortygigFirmware::general(const AdminCommand& command, AdminReply& reply) {
    switch (command.opcode()) {
    case 0x0001: // get version
        reply.set_param32(4, versions_.fw_build);
        reply.set_param16(8, versions_.fw_major);
        reply.set_param16(10, versions_.fw_minor);
        reply.set_param16(12, versions_.api_major);
        reply.set_param16(14, versions_.api_minor);
        break;
    case 0x0002: { // driver version
        DriverVersion version;
        for (unsigned i = 0; i < 4; ++i)
            version.version[i] = command.param8(i);
        version.text.assign(command.buffer.begin(), command.buffer.end());
        driver_version_ = version;
        break;
    }
    case 0x0003: // queue shutdown: a driver that goes away leaves the NVM free
        shutdowns_.push_back((command.param32(0) & 1) != 0);
        if ((command.param32(0) & 1) != 0 &&
            nvm_holder() == (command.set == AdminSet::Tools ? Holder::Tools : Holder::Pf))
            nvm_holder_ = Holder::None;
        break;
    case 0x0004: // PF context
        pf_context_ = command.param8(0);
        break;
    }
}

void FortygigFirmware::hold_nvm(uint32_t ms, uint8_t access) {
    nvm_holder_ = Holder::Other;
    nvm_access_ = access;
    nvm_until_ns_ = board_.now_ns() + static_cast<uint64_t>(ms) * 1000000ull;
}

FortygigFirmware::Holder FortygigFirmware::nvm_holder() {
    if (nvm_holder_ != Holder::None && board_.now_ns() >= nvm_until_ns_)
        nvm_holder_ = Holder::None;
    return nvm_holder_;
}

void FortygigFirmware::resource(const AdminCommand& command, AdminReply& reply) {
    const uint16_t id = command.param16(0);
    if (id != 1) {
        reply.set_retval(kEnoent);
        return;
    }
    const Holder me = command.set == AdminSet::Tools ? Holder::Tools : Holder::Pf;
    const Holder holder = nvm_holder();
    if (command.opcode() == 0x0009) {
        if (holder == me)
            nvm_holder_ = Holder::None;
        else if (holder != Holder::None)
            reply.set_retval(kEperm);
        return;
    }
    const uint16_t access = command.param16(2);
    if (access != 1 && access != 2) {
        reply.set_retval(kEinval);
        return;
    }
    if (board_.nvm_store().grant_withheld) {
        reply.set_param32(4, 0);
        reply.set_retval(kEbusy);
        return;
    }
    if (holder != Holder::None) {
        // The time the holder has left, in milliseconds (rounded up).
        const uint64_t left_ns = nvm_until_ns_ - board_.now_ns();
        reply.set_param32(4, static_cast<uint32_t>((left_ns + 999999) / 1000000));
        reply.set_retval(kEbusy);
        return;
    }
    const uint32_t timeout = access == 1 ? settings_.nvm_read_timeout_ms : settings_.nvm_write_timeout_ms;
    nvm_holder_ = me;
    nvm_access_ = static_cast<uint8_t>(access);
    nvm_until_ns_ = board_.now_ns() + static_cast<uint64_t>(timeout) * 1000000ull;
    reply.set_param32(4, timeout);
}

void FortygigFirmware::capabilities(const AdminCommand& command, AdminReply& reply) {
    const std::vector<FortygigCapability>& list =
        command.opcode() == 0x000A ? settings_.function_capabilities : settings_.device_capabilities;
    const size_t needed = list.size() * 32;
    reply.set_param32(4, static_cast<uint32_t>(list.size()));
    reply.set_datalen(static_cast<uint16_t>(needed));
    if (!command.has_buffer() || command.datalen() < needed) {
        reply.set_retval(kEnomem);
        return;
    }
    std::vector<uint8_t> data(needed, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        const FortygigCapability& c = list[i];
        PutLe(data, 32 * i, c.id, 2);
        data[32 * i + 2] = c.major_rev;
        data[32 * i + 3] = c.minor_rev;
        PutLe(data, 32 * i + 4, c.number, 4);
        PutLe(data, 32 * i + 8, c.logical_id, 4);
        PutLe(data, 32 * i + 12, c.phys_id, 4);
    }
    reply.data = std::move(data);
}

void FortygigFirmware::addresses(const AdminCommand& command, AdminReply& reply) {
    switch (command.opcode()) {
    case 0x0107: { // read: LAN, SAN, port and wake-up addresses
        reply.set_param16(0, mac_flags_);
        std::vector<uint8_t> data(24, 0);
        std::array<uint8_t, 6> san = mac_;
        san[5] = static_cast<uint8_t>(san[5] + 1);
        for (unsigned i = 0; i < 6; ++i) {
            data[i] = mac_[i];
            data[6 + i] = san[i];
            data[12 + i] = mac_[i];
            data[18 + i] = mac_[i];
        }
        reply.data = std::move(data);
        break;
    }
    case 0x0108: { // write: the LAN address from now on
        const uint16_t high = command.param16(2);
        const uint32_t low = command.param32(4);
        mac_ = {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high),     static_cast<uint8_t>(low >> 24),
                static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low)};
        break;
    }
    case 0x0110: // leave PXE mode
        pxe_mode_ = false;
        break;
    }
}

bool FortygigFirmware::nvm_access_allowed(const AdminCommand& command, bool write) {
    if (!settings_.nvm_needs_resource)
        return true;
    const Holder me = command.set == AdminSet::Tools ? Holder::Tools : Holder::Pf;
    return nvm_holder() == me && (!write || nvm_access_ == 2);
}

namespace fortygig_firmware {

// Each 4 KB sector from `at` that the update's bytes reach, erased and
// programmed again with its old bytes and the bytes `changed` marks; with
// no fault set the sectors end as a plain overwrite leaves them. Answers
// whether the chip carried every step out (FALSE: it stays busy).
bool RewriteSectors(SpiFlash& chip, uint64_t at, const std::vector<uint8_t>& buffer, const std::vector<bool>& changed) {
    const uint64_t size = chip.bytes().size();
    const uint64_t end = std::min<uint64_t>(at + changed.size(), size);
    if (at >= end)
        return true;
    const uint64_t first = at & ~uint64_t{0xFFF};
    const uint64_t last = std::min<uint64_t>((end + 0xFFF) & ~uint64_t{0xFFF}, size);
    std::vector<uint8_t> wanted(chip.bytes().begin() + static_cast<std::ptrdiff_t>(first),
                                chip.bytes().begin() + static_cast<std::ptrdiff_t>(last));
    for (uint64_t i = 0; at + i < end; ++i)
        if (changed[i])
            wanted[at + i - first] = buffer[i];
    if (!chip.erase_range(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first)))
        return false;
    for (uint64_t i = 0; i < wanted.size(); ++i)
        if (!chip.program_byte(static_cast<uint32_t>(first + i), wanted[i]))
            return false;
    return !chip.stuck_busy();
}

// The shadow RAM into the bank at `target` (erased, then programmed word
// by word, its control word marked valid), then, once that bank reads
// valid, the bank at `left` marked no longer valid. Answers whether the
// chip carried every step out.
bool CommitBank(SpiFlash& chip, uint32_t target, uint32_t left, const std::vector<uint16_t>& words) {
    if (!chip.erase_range(target, static_cast<uint32_t>(2 * words.size())))
        return false;
    for (size_t w = 0; w < words.size(); ++w) {
        auto low = static_cast<uint8_t>(words[w]);
        if (w == 0)
            low = static_cast<uint8_t>((low & ~0xC0u) | 0x40u);
        const auto at = static_cast<uint32_t>(target + 2 * w);
        if (!chip.program_byte(at, low) || !chip.program_byte(at + 1, static_cast<uint8_t>(words[w] >> 8)))
            return false;
    }
    if (chip.stuck_busy())
        return false;
    // The bank left keeps its marker unless the new one reads valid, so
    // that a marker the chip did not take leaves the old bank loading.
    if ((chip.bytes()[target] & 0xC0u) != 0x40u)
        return true;
    if (!chip.program_byte(left, static_cast<uint8_t>(chip.bytes()[left] & ~0xC0u)))
        return false;
    return !chip.stuck_busy();
}

} // namespace fortygig_firmware

void FortygigFirmware::nvm(const AdminCommand& command, AdminReply& reply) {
    std::vector<uint16_t>& image = board_.nvm();
    const uint16_t opcode = command.opcode();
    if (opcode == 0x0720) { // after an update: nothing left to do, where the step exists
        if (!settings_.oem_post_update)
            reply.set_retval(kEsrch);
        return;
    }
    if (opcode == 0x0704) { // configuration read: 6-byte elements (id low, id high, value)
        uint32_t id = command.param16(4);
        if ((command.param8(0) & 0x2) != 0)
            id |= static_cast<uint32_t>(command.param16(6)) << 16;
        std::vector<uint8_t> data;
        const size_t room = command.has_buffer() ? command.datalen() / 6 : 0;
        auto put = [&data](uint32_t element, uint16_t value) {
            const size_t at = data.size();
            PutLe(data, at, element & 0xFFFF, 2);
            PutLe(data, at + 2, element >> 16, 2);
            PutLe(data, at + 4, value, 2);
        };
        if ((command.param8(0) & 0x1) != 0) {
            for (auto it = nvm_config_.lower_bound(id); it != nvm_config_.end() && data.size() / 6 < room; ++it)
                put(it->first, it->second);
        } else if (const auto found = nvm_config_.find(id); found != nvm_config_.end() && room > 0) {
            put(found->first, found->second);
        } else {
            reply.set_param16(2, 0);
            reply.set_retval(found == nvm_config_.end() ? kEnoent : kEnomem);
            return;
        }
        reply.set_param16(2, static_cast<uint16_t>(data.size() / 6));
        reply.set_datalen(static_cast<uint16_t>(data.size()));
        reply.data = std::move(data);
        return;
    }
    if (opcode == 0x0705) { // configuration write
        const size_t count = command.param16(2);
        if (command.buffer.size() < count * 6) {
            reply.set_retval(kEinval);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = GetLe(command.buffer, 6 * i, 2) | GetLe(command.buffer, 6 * i + 2, 2) << 16;
            nvm_config_[id] = static_cast<uint16_t>(GetLe(command.buffer, 6 * i + 4, 2));
        }
        return;
    }
    // Reads and updates of module 0: the image from byte 0 (with a flash:
    // the flash from byte 0); reads of another module pointer: the module
    // its shadow-RAM word points at.
    const uint8_t module = command.param8(1);
    const uint32_t length = command.param16(2);
    const uint32_t offset = command.param32(4);
    const bool write = opcode == 0x0703;
    if (write && module != 0) {
        module_update(command, reply);
        return;
    }
    SpiFlash* flash = board_.flash();
    if (flash != nullptr && !write) {
        uint64_t start = 0;
        if (module != 0) {
            const uint16_t pointer = module < image.size() ? image[module] : 0xFFFF;
            if ((pointer & 0x7FFF) == 0x7FFF) {
                reply.set_retval(kEinval);
                return;
            }
            start = (pointer & 0x8000u) != 0 ? uint64_t{pointer & 0x7FFFu} * 4096 : uint64_t{pointer} * 2;
        }
        const std::vector<uint8_t>& bytes = flash->bytes();
        if (start + offset + length > bytes.size()) {
            reply.set_retval(kEinval);
            return;
        }
        if (!nvm_access_allowed(command, false)) {
            reply.set_retval(kEacces);
            return;
        }
        reply.data = std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start + offset),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(start + offset + length));
        return;
    }
    if (module != 0 || static_cast<uint64_t>(offset) + length > image.size() * 2) {
        reply.set_retval(kEinval);
        return;
    }
    if (!nvm_access_allowed(command, write)) {
        reply.set_retval(kEacces);
        return;
    }
    if (!write) {
        std::vector<uint8_t> data(length);
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(image[(offset + i) / 2] >> (8 * ((offset + i) & 1)));
        reply.data = std::move(data);
        return;
    }
    if (command.buffer.size() < length) {
        reply.set_retval(kEinval);
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        if (board_.read_only_word((offset + i) / 2)) {
            reply.set_retval(kEperm);
            return;
        }
    // The store's faults: an update taken that never completes, one that
    // does not take, a word that keeps its value.
    FortygigBoard::NvmStore& store = board_.nvm_store();
    if (store.busy)
        return;
    const bool taken = store.write_faults.take() && settings_.update_event_retval == 0;
    // The shadow RAM's flash copy: the active bank (none: no copy).
    SpiFlash* chip = nullptr;
    uint64_t bank_at = 0;
    if (flash != nullptr)
        if (const std::optional<uint32_t> bank = board_.active_bank()) {
            chip = flash;
            bank_at = *bank;
        }
    std::vector<bool> changed(taken ? length : 0, false);
    for (uint32_t i = 0; taken && i < length; ++i) {
        if (store.write_faults.keeps((offset + i) / 2))
            continue;
        uint16_t& word = image[(offset + i) / 2];
        const unsigned shift = 8 * ((offset + i) & 1);
        word = static_cast<uint16_t>((word & ~(0xFFu << shift)) | static_cast<uint32_t>(command.buffer[i]) << shift);
        changed[i] = true;
    }
    // The firmware keeps the active bank in step with the shadow RAM as the
    // chip allows: each 4 KB sector the update reaches is erased and
    // programmed again with its bytes and the new ones, so the chip's faults
    // meet it; a chip busy for ever never completes the update.
    if (taken && chip != nullptr && length > 0 &&
        !fortygig_firmware::RewriteSectors(*chip, bank_at + offset, command.buffer, changed))
        return;
    // The last write of an update commits the shadow RAM into the other
    // bank (word 0 bits 7:6 = 01 there, 00 in the bank left): the chip's
    // erase of that bank and its programs there, then the old bank's
    // marker cleared; a chip busy for ever never completes the commit.
    const uint64_t other = bank_at ^ 0x10000u;
    if (taken && chip != nullptr && (command.param8(0) & 0x1u) != 0 && settings_.commit_to_other_bank &&
        other + 2 * image.size() <= chip->bytes().size() &&
        !fortygig_firmware::CommitBank(*chip, static_cast<uint32_t>(other), static_cast<uint32_t>(bank_at), image))
        return;
    // The update's completion comes as an event with the command's
    // parameters, and the update's result.
    AdminEvent event;
    event.opcode = 0x0703;
    event.retval = settings_.update_event_retval;
    if (event.retval != 0)
        event.flags |= kAdminFlagError;
    std::memcpy(event.params.data(), command.descriptor.data() + admin_field::kParams, event.params.size());
    reply.events.push_back(event);
}

void FortygigFirmware::alternate(const AdminCommand& command, AdminReply& reply) {
    auto in_range = [](uint32_t first, uint32_t dwords) {
        return static_cast<uint64_t>(first) + dwords <= kAlternateDwords;
    };
    // The second dword of a pair may be none (address 0xFFFFFFFF): it is
    // passed over, and a read answers 0 for it.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    auto pair_in_range = [&] {
        return in_range(command.param32(0), 1) && (command.param32(8) == kNone || in_range(command.param32(8), 1));
    };
    switch (command.opcode()) {
    case 0x0900: // write two dwords
        if (!pair_in_range()) {
            reply.set_retval(kEinval);
            return;
        }
        alternate_[command.param32(0)] = command.param32(4);
        if (command.param32(8) != kNone)
            alternate_[command.param32(8)] = command.param32(12);
        alternate_changed_ = true;
        break;
    case 0x0902: // read two dwords
        if (!pair_in_range()) {
            reply.set_retval(kEinval);
            return;
        }
        reply.set_param32(4, alternate_[command.param32(0)]);
        reply.set_param32(12, command.param32(8) != kNone ? alternate_[command.param32(8)] : 0);
        break;
    case 0x0901:   // write a run from the buffer
    case 0x0903: { // read a run into the buffer
        const uint32_t first = command.param32(0);
        const uint32_t dwords = command.param32(4);
        if (!in_range(first, dwords) || command.buffer.size() < static_cast<size_t>(dwords) * 4) {
            reply.set_retval(kEinval);
            return;
        }
        if (command.opcode() == 0x0901) {
            for (uint32_t i = 0; i < dwords; ++i)
                alternate_[first + i] = GetLe(command.buffer, 4 * i, 4);
            alternate_changed_ = true;
        } else {
            std::vector<uint8_t> data;
            for (uint32_t i = 0; i < dwords; ++i)
                PutLe(data, 4 * i, alternate_[first + i], 4);
            reply.data = std::move(data);
        }
        break;
    }
    case 0x0904: // write done: a reset is needed when the settings changed
        reply.set_param8(0, static_cast<uint8_t>((command.param8(0) & ~0x2u) | (alternate_changed_ ? 0x2u : 0u)));
        alternate_changed_ = false;
        break;
    case 0x0905:
        oem_mode_ = command.param8(0);
        break;
    case 0x0906: { // clear this function's 64 dwords
        const uint32_t first = 64u * (board_.pf_id() % 32u);
        std::fill(alternate_.begin() + first, alternate_.begin() + first + 64, 0u);
        alternate_changed_ = true;
        break;
    }
    }
}

void FortygigFirmware::registers(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    const uint32_t address = opcode == 0xFF07 ? command.param32(0) : command.param32(4);
    if (opcode != 0xFF08 && ((address & 3) != 0 || address >= FortygigBoard::kRegisterBytes)) {
        reply.set_retval(kEinval);
        return;
    }
    switch (opcode) {
    case 0x0206: // receive-control register read
        reply.set_param32(12, board_.reg(address));
        break;
    case 0x0207:
        board_.reg_write(address, command.param32(12));
        break;
    case 0xFF03: // debug read: a 32-bit register, the high half 0
        reply.set_param32(8, 0);
        reply.set_param32(12, board_.reg(address));
        break;
    case 0xFF04:
        board_.reg_write(address, command.param32(12));
        break;
    case 0xFF07: { // debug modify: the new value comes back
        const uint32_t value = (board_.reg(address) & ~command.param32(8)) | command.param32(12);
        board_.reg_write(address, value);
        reply.set_param32(4, value);
        break;
    }
    case 0xFF08: { // internal tables: three of 64 dwords in clusters 0 and 1
        const uint8_t cluster = command.param8(0);
        const uint8_t table = command.param8(1);
        const uint32_t index = command.param32(4);
        constexpr uint32_t kTables = 3, kDwords = 64;
        if (cluster > 1 || table >= kTables || index >= kDwords) {
            reply.set_retval(kEinval);
            return;
        }
        const uint32_t room = command.has_buffer() ? command.datalen() / 4u : 0u;
        const uint32_t count = std::min(room, kDwords - index);
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < count; ++i)
            PutLe(data, 4 * i, static_cast<uint32_t>(cluster) << 24 | static_cast<uint32_t>(table) << 16 | (index + i),
                  4);
        const bool table_done = index + count == kDwords;
        reply.set_param8(1, table_done ? (table + 1u < kTables ? static_cast<uint8_t>(table + 1) : 0xFF) : table);
        reply.set_param32(4, table_done ? 0 : index + count);
        reply.set_datalen(static_cast<uint16_t>(data.size()));
        reply.data = std::move(data);
        break;
    }
    }
}

} // namespace sim
