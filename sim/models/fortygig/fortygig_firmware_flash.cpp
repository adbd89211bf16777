// The firmware's module updates on a board with a flash: 0x0702 erases a
// free area (its pointer word sent), 0x0703 of a module pointer word
// stages the module's bytes in its free area at the offset sent and
// answers with an event carrying the area's pointer word, the offset and
// the length; the chunk with the last-command flag puts the staged copy in
// place at the module's start. An EMP image's last chunk asks for an EMP
// reset 100 ms later; a whole-NVM update's closes with a second event whose
// flags byte names the reset the new NVM needs. A flat NVM's modules (the
// option ROM at 68, the whole NVM at 66) stage in place. The firmware
// erases and programs the chip as its own controller does, so the chip's
// write faults apply: a write dropped or kept leaves its bytes as they
// were, and a chip busy for ever never completes an erase or an update.
#include <algorithm>
#include <cstring>

#include "fortygig_board.h"
#include "fortygig_firmware.h"

namespace sim {

using namespace admin_rc;

namespace {

constexpr uint64_t kEmpResetDelayNs = 100'000'000;
constexpr uint8_t kEmpImageWord = 11;
constexpr uint8_t kFlatNvmWord = 66, kFlatOptionRomWord = 68;
constexpr uint32_t kFlatNvmBytes = 0x200000, kFlatOptionRomBytes = 0xAF000;

// The free area that stages the module a pointer word names (0: none).
uint8_t StagingArea(uint8_t pointer) {
    switch (pointer) {
    case 3:
    case 4:
    case 9:
    case 14:
    case 15:
    case 61:
    case 83:
        return 70;
    case 5:
    case 11:
    case 12:
        return 64;
    case 77:
    case 79:
        return 68;
    default:
        return 0;
    }
}

// The flash offset a shadow-RAM pointer word points at (none: empty).
std::optional<uint64_t> PointedAt(const std::vector<uint16_t>& words, uint8_t pointer) {
    const uint16_t value = pointer < words.size() ? words[pointer] : 0xFFFF;
    if ((value & 0x7FFF) == 0x7FFF)
        return std::nullopt;
    return (value & 0x8000u) != 0 ? uint64_t{value & 0x7FFFu} * 4096 : uint64_t{value} * 2;
}

bool Flat(const std::vector<uint16_t>& words) { return words.size() > 0x2B && words[0x2B] >= 0x4000; }

// A region's length: a free area's from its size word (sectors), a flat
// NVM's modules by their fixed sizes.
uint64_t RegionBytes(const std::vector<uint16_t>& words, uint8_t pointer) {
    if (Flat(words))
        return pointer == kFlatNvmWord ? kFlatNvmBytes : pointer == kFlatOptionRomWord ? kFlatOptionRomBytes : 0;
    if (pointer >= 64 && pointer <= 70 && pointer % 2 == 0 && pointer + 1u < words.size())
        return uint64_t{words[pointer + 1u]} * 4096;
    return 0;
}

} // namespace

void FortygigFirmware::emp_reset() {
    emp_reset_due_.reset();
    nvm_holder_ = Holder::None;
    nvm_access_ = 0;
    staged_.clear();
}

void FortygigFirmware::module_erase(const AdminCommand& command, AdminReply& reply) {
    SpiFlash* flash = board_.flash();
    const std::vector<uint16_t>& words = board_.nvm();
    const uint8_t pointer = command.param8(1);
    const std::optional<uint64_t> start = PointedAt(words, pointer);
    const uint64_t bytes = RegionBytes(words, pointer);
    if (flash == nullptr || !start || bytes == 0 || *start + bytes > flash->bytes().size()) {
        reply.set_retval(kEinval);
        return;
    }
    if (!nvm_access_allowed(command, true)) {
        reply.set_retval(kEacces);
        return;
    }
    // The chip's faults: an erase that does not take, a byte it keeps, and
    // a chip busy for ever, whose erase never completes.
    const bool done = flash->erase_range(static_cast<uint32_t>(*start), static_cast<uint32_t>(bytes));
    staged_.erase(pointer);
    if (!done || flash->stuck_busy())
        return;
    AdminEvent event;
    event.opcode = 0x0702;
    event.retval = settings_.erase_event_retval;
    if ((event.retval & 0xFF) != 0)
        event.flags |= kAdminFlagError;
    std::memcpy(event.params.data(), command.descriptor.data() + admin_field::kParams, event.params.size());
    reply.events.push_back(event);
}

void FortygigFirmware::module_update(const AdminCommand& command, AdminReply& reply) {
    SpiFlash* flash = board_.flash();
    const std::vector<uint16_t>& words = board_.nvm();
    const uint8_t pointer = command.param8(1);
    const uint32_t length = command.param16(2);
    const uint32_t offset = command.param32(4);
    const bool last = (command.param8(0) & 0x1) != 0;
    const bool flat = Flat(words);
    const uint8_t area = flat && (pointer == kFlatNvmWord || pointer == kFlatOptionRomWord) ? pointer
                         : flat                                                             ? 0
                                                                                            : StagingArea(pointer);
    const std::optional<uint64_t> module = PointedAt(words, pointer);
    const std::optional<uint64_t> staging = PointedAt(words, area);
    const uint64_t room = area != 0 ? RegionBytes(words, area) : 0;
    if (flash == nullptr || area == 0 || !module || !staging || uint64_t{offset} + length > room ||
        *staging + room > flash->bytes().size() || command.buffer.size() < length) {
        reply.set_retval(kEinval);
        return;
    }
    if (!nvm_access_allowed(command, true)) {
        reply.set_retval(kEacces);
        return;
    }
    std::vector<uint8_t>& bytes = flash->bytes();
    // The chunk goes into the staging area as the chip takes it (programs
    // over the erased area, with the chip's faults); a chip busy for ever
    // never completes it.
    const bool failed = settings_.update_event_retval != 0;
    bool carried = true;
    for (uint32_t i = 0; i < length && carried && !failed; ++i)
        carried = flash->program_byte(static_cast<uint32_t>(*staging + offset + i), command.buffer[i]);
    if (!carried || flash->stuck_busy())
        return;
    uint32_t& staged = staged_[area];
    staged = std::max(staged, offset + length);
    AdminEvent done;
    done.opcode = 0x0703;
    done.retval = settings_.update_event_retval;
    if (failed)
        done.flags |= kAdminFlagError;
    std::memcpy(done.params.data(), command.descriptor.data() + admin_field::kParams, done.params.size());
    done.params[1] = area;
    reply.events.push_back(done);
    if (!last || failed)
        return;
    // The staged copy takes the module's place.
    if (*module != *staging && *module + staged <= bytes.size()) {
        const std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(*staging),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(*staging + staged));
        (void)flash->erase_range(static_cast<uint32_t>(*module), staged);
        for (uint32_t i = 0; i < staged; ++i)
            (void)flash->program_byte(static_cast<uint32_t>(*module + i), copy[i]);
    }
    staged_.erase(area);
    modules_updated_.push_back(pointer);
    if (pointer == kEmpImageWord && !flat)
        emp_reset_due_ = board_.now_ns() + kEmpResetDelayNs;
    if (flat && pointer == kFlatNvmWord) {
        AdminEvent closing;
        closing.opcode = 0x0703;
        closing.params[0] = settings_.nvm_update_reset;
        reply.events.push_back(closing);
    }
}

} // namespace sim
