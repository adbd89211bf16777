// The newest family's firmware stand-in. Its NVM is the board's flash:
// module pointer 0 is the flat flash from byte 0 (the basic bank at byte 0
// holds the shadow RAM, word w at byte 2w), pointers 66 (the NVM module)
// and 68 (the option ROM) are resolved from shadow-RAM words 66-69 (pointer
// word with bit 15: 4 KB sectors, else words; the size word in 4 KB
// sectors). Modules are erased and written in place.
//   0x0701 read `length` bytes (16 bits at 18) at `offset` (24 bits at 20)
//          of module `module_pointer` (byte 17); beyond the flash: EINVAL
//   0x0702 erase: length 0xFFFF is the whole module; fills 0xFF and posts
//          an 0x0702 event with the command's parameters before the
//          command completes
//   0x0703 update: writes the buffer and posts an 0x0703 event with the
//          same module pointer, offset and length; a last-command update
//          of pointer 66 posts one more. Shadow-RAM words marked read-only
//          answer EPERM.
// Erases and updates go to the flash part as the firmware drives it: an
// erase sets bytes to 0xFF, a program (one per 256-byte page) only clears
// bits, and the part's write faults apply. An update of pointer 0 (the
// shadow RAM, which nothing erases first) rewrites each 4 KB sector it
// touches: read, merged, erased, programmed and read back; a sector that
// does not read back as meant is put back as it was, and the update answers
// EIO without its event. An update of a module programs over the module's
// erase (0x0702, the caller's) and answers EIO when the bytes did not take.
// While another agent holds the NVM lock (a request would answer EBUSY),
// erases and updates answer EBUSY and change nothing; with the flash busy
// for ever they are taken in, change nothing and post no event.
#include "newest_firmware.h"

#include <algorithm>

#include "newest_board.h"

namespace sim {

namespace newest_firmware_local {

constexpr uint16_t kGetVersion = 0x0001, kQueueShutdown = 0x0003, kRequestResource = 0x0008, kReleaseResource = 0x0009,
                   kFunctionCaps = 0x000A, kDeviceCaps = 0x000B, kMacRead = 0x0107, kNvmRead = 0x0701,
                   kNvmErase = 0x0702, kNvmUpdate = 0x0703;

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, unsigned width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width);
    for (unsigned i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

AdminEvent EventOf(const AdminCommand& command, uint16_t retval) {
    AdminEvent event;
    event.opcode = command.opcode();
    event.retval = retval;
    if ((retval & 0xFF) != 0)
        event.flags |= kAdminFlagError;
    for (unsigned i = 0; i < 16; ++i)
        event.params[i] = command.param8(i);
    return event;
}

} // namespace newest_firmware_local

NewestFirmware::NewestFirmware(NewestBoard& board) : board_(board) {
    function_caps_ = {{.id = 0x01, .number = 0},  {.id = 0x05, .number = 0x1},
                      {.id = 0x41, .number = 64}, {.id = 0x42, .number = 64},
                      {.id = 0x43, .number = 64}, {.id = 0x17, .number = 8},
                      {.id = 0x61, .phys_id = 2}, {.id = 0x63, .number = 1, .phys_id = 0}};
    device_caps_ = {{.id = 0x05, .number = 0x1}, {.id = 0x41, .number = 2048}, {.id = 0x42, .number = 2048}};
}

void NewestFirmware::reset() {
    lock_.held = false;
    shutdowns_.clear();
    erases_.clear();
    updates_.clear();
}

std::optional<std::pair<uint32_t, uint32_t>> NewestFirmware::module(uint8_t pointer) const {
    if (pointer == 0)
        return std::make_pair(0u, static_cast<uint32_t>(board_.flash().bytes().size()));
    const uint16_t word = board_.shadow_word(pointer);
    if (word == 0xFFFF || word == 0x7FFF)
        return std::nullopt;
    const uint32_t start = (word & 0x8000u) != 0 ? (word & 0x7FFFu) * 4096u : word * 2u;
    const uint32_t size = board_.shadow_word(pointer + 1u) * 4096u;
    return std::make_pair(start, size);
}

void NewestFirmware::execute(const AdminCommand& command, AdminReply& reply) {
    if (silent_) {
        reply.timing = AdminReply::Timing::Never;
        return;
    }
    const uint16_t opcode = command.opcode();
    const OpcodeFault* fault = nullptr;
    if (auto found = faults_.find(opcode); found != faults_.end()) {
        fault = &found->second;
        if (fault->never) {
            reply.timing = AdminReply::Timing::Never;
            return;
        }
        if (fault->retval) {
            reply.set_retval(*fault->retval);
            return;
        }
    }
    if (auto handler = handlers_.find(opcode); handler != handlers_.end()) {
        handler->second(command, reply);
        return;
    }
    switch (opcode) {
    case newest_firmware_local::kGetVersion: {
        const Versions& v = versions_;
        reply.set_param32(0, v.rom);
        reply.set_param32(4, v.build);
        reply.set_param8(8, v.branch);
        reply.set_param8(9, v.fw_major);
        reply.set_param8(10, v.fw_minor);
        reply.set_param8(11, v.fw_patch);
        reply.set_param8(12, v.api_branch);
        reply.set_param8(13, v.api_major);
        reply.set_param8(14, v.api_minor);
        reply.set_param8(15, v.api_patch);
        break;
    }
    case newest_firmware_local::kQueueShutdown:
        shutdowns_.push_back(command.param32(0));
        break;
    case newest_firmware_local::kRequestResource:
    case newest_firmware_local::kReleaseResource:
        resource(command, reply);
        break;
    case newest_firmware_local::kFunctionCaps:
    case newest_firmware_local::kDeviceCaps: {
        const std::vector<NewestCapability>& list =
            opcode == newest_firmware_local::kFunctionCaps ? function_caps_ : device_caps_;
        const size_t bytes = list.size() * 32;
        reply.set_param32(4, static_cast<uint32_t>(list.size()));
        if (command.datalen() < bytes) {
            reply.set_datalen(static_cast<uint16_t>(bytes));
            reply.set_retval(newest_rc::kEnomem);
            break;
        }
        std::vector<uint8_t> data(bytes, 0);
        for (size_t i = 0; i < list.size(); ++i) {
            newest_firmware_local::PutLe(data, 32 * i, list[i].id, 2);
            data[32 * i + 2] = list[i].major;
            data[32 * i + 3] = list[i].minor;
            newest_firmware_local::PutLe(data, 32 * i + 4, list[i].number, 4);
            newest_firmware_local::PutLe(data, 32 * i + 8, list[i].logical_id, 4);
            newest_firmware_local::PutLe(data, 32 * i + 12, list[i].phys_id, 4);
        }
        reply.set_datalen(static_cast<uint16_t>(bytes));
        reply.data = std::move(data);
        break;
    }
    case newest_firmware_local::kMacRead: {
        const std::array<uint8_t, 6>& mac = board_.config().mac;
        std::vector<uint8_t> data(24, 0);
        std::copy(mac.begin(), mac.end(), data.begin());
        std::copy(mac.begin(), mac.end(), data.begin() + 12);
        std::copy(mac.begin(), mac.end(), data.begin() + 18);
        reply.set_param16(0, 0x10 | 0x40 | 0x80);
        reply.data = std::move(data);
        break;
    }
    case newest_firmware_local::kNvmRead:
    case newest_firmware_local::kNvmErase:
    case newest_firmware_local::kNvmUpdate:
        nvm(command, reply);
        break;
    default:
        break; // recorded by the ring, answered OK
    }
    if (fault != nullptr && fault->no_event)
        reply.events.clear();
}

void NewestFirmware::resource(const AdminCommand& command, AdminReply& reply) {
    if (command.param16(0) != 1) {
        reply.set_retval(newest_rc::kEinval);
        return;
    }
    if (command.opcode() == newest_firmware_local::kReleaseResource) {
        lock_.held = false;
        return;
    }
    if (lock_.busy_forever || lock_.busy_requests > 0) {
        if (lock_.busy_requests > 0)
            --lock_.busy_requests;
        reply.set_param32(4, lock_.busy_left_ms);
        reply.set_retval(newest_rc::kEbusy);
        return;
    }
    lock_.held = true;
    reply.set_param32(4, lock_.timeout_ms);
}

void NewestFirmware::nvm(const AdminCommand& command, AdminReply& reply) {
    const uint16_t opcode = command.opcode();
    const uint8_t pointer = command.param8(1);
    const uint32_t offset = command.param32(4) & 0xFFFFFFu;
    uint32_t length = command.param16(2);
    const auto found = module(pointer);
    std::vector<uint8_t>& flash = board_.flash().bytes();
    if (!found) {
        reply.set_retval(newest_rc::kEinval);
        return;
    }
    const auto [start, size] = *found;
    if (opcode != newest_firmware_local::kNvmRead && (lock_.busy_forever || lock_.busy_requests > 0)) {
        // Another agent holds the NVM: it is not this function's to change.
        reply.set_retval(newest_rc::kEbusy);
        return;
    }
    if (opcode == newest_firmware_local::kNvmErase && length == 0xFFFF) {
        if (offset != 0) {
            reply.set_retval(newest_rc::kEinval);
            return;
        }
        length = size;
    }
    const uint64_t from = uint64_t{start} + offset;
    if (from + length > flash.size() || (pointer != 0 && uint64_t{offset} + length > size)) {
        reply.set_retval(newest_rc::kEinval);
        return;
    }
    if (opcode == newest_firmware_local::kNvmRead) {
        reply.data = std::vector<uint8_t>(flash.begin() + static_cast<std::ptrdiff_t>(from),
                                          flash.begin() + static_cast<std::ptrdiff_t>(from + length));
        reply.set_datalen(static_cast<uint16_t>(length));
        return;
    }
    if (flash_busy_) {
        // Taken in; the flash never gets to it.
        return;
    }
    if (opcode == newest_firmware_local::kNvmErase) {
        erase_flash(static_cast<uint32_t>(from), length);
        erases_.push_back({pointer, static_cast<uint32_t>(from), length});
        reply.events.push_back(newest_firmware_local::EventOf(command, erase_event_retval_));
        return;
    }
    // An update.
    if (command.buffer.size() < length) {
        reply.set_retval(newest_rc::kEinval);
        return;
    }
    if (from < board_.shadow_ram_words() * 2ull)
        for (uint32_t word : read_only_)
            if (2ull * word + 1 >= from && 2ull * word < from + length) {
                reply.set_retval(newest_rc::kEperm);
                return;
            }
    const uint8_t* data = command.buffer.data();
    bool taken = true;
    if (pointer == 0) {
        taken = rewrite_flash(static_cast<uint32_t>(from), data, length);
    } else {
        program_flash(static_cast<uint32_t>(from), data, length);
        taken = std::equal(data, data + length, flash.begin() + static_cast<std::ptrdiff_t>(from));
    }
    if (!taken) {
        reply.set_retval(newest_rc::kEio);
        return;
    }
    updates_.push_back({pointer, static_cast<uint32_t>(from), length});
    reply.events.push_back(newest_firmware_local::EventOf(command, newest_rc::kOk));
    if (pointer == 66 && (command.param8(0) & 1u) != 0)
        reply.events.push_back(newest_firmware_local::EventOf(command, newest_rc::kOk));
}

void NewestFirmware::erase_flash(uint32_t from, uint32_t length) {
    SpiFlash& part = board_.flash();
    NvmWriteFaults& faults = part.write_faults();
    std::vector<uint8_t>& bytes = part.bytes();
    if (faults.writes_fail)
        return;
    for (uint64_t at = from; at < uint64_t{from} + length && at < bytes.size(); ++at)
        if (!faults.keeps(at))
            bytes[at] = 0xFF;
}

void NewestFirmware::program_flash(uint32_t from, const uint8_t* data, uint32_t length) {
    SpiFlash& part = board_.flash();
    NvmWriteFaults& faults = part.write_faults();
    std::vector<uint8_t>& bytes = part.bytes();
    constexpr uint32_t kPage = 256;
    for (uint64_t page = from & ~uint64_t{kPage - 1}; page < uint64_t{from} + length; page += kPage) {
        const uint64_t first = std::max<uint64_t>(page, from);
        const uint64_t end = std::min<uint64_t>(page + kPage, uint64_t{from} + length);
        // Pages left erased need no program.
        if (std::all_of(data + (first - from), data + (end - from), [](uint8_t b) { return b == 0xFF; }))
            continue;
        const bool taken = faults.take();
        for (uint64_t at = first; at < end && at < bytes.size(); ++at)
            if (taken && !faults.keeps(at))
                bytes[at] &= data[at - from];
    }
}

bool NewestFirmware::rewrite_flash(uint32_t from, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t>& bytes = board_.flash().bytes();
    constexpr uint32_t kSector = 0x1000;
    bool all = true;
    for (uint64_t sector = from & ~uint64_t{kSector - 1}; sector < uint64_t{from} + length; sector += kSector) {
        const uint64_t end = std::min<uint64_t>(sector + kSector, bytes.size());
        const std::vector<uint8_t> old(bytes.begin() + static_cast<std::ptrdiff_t>(sector),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<uint8_t> meant = old;
        for (uint64_t at = std::max<uint64_t>(sector, from); at < end && at < uint64_t{from} + length; ++at)
            meant[at - sector] = data[at - from];
        if (meant == old)
            continue;
        const auto at = static_cast<uint32_t>(sector);
        const auto span = static_cast<uint32_t>(end - sector);
        erase_flash(at, span);
        program_flash(at, meant.data(), span);
        if (std::equal(meant.begin(), meant.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sector)))
            continue;
        // Put back as it was, as far as the part lets it.
        erase_flash(at, span);
        program_flash(at, old.data(), span);
        all = false;
        break;
    }
    return all;
}

} // namespace sim
