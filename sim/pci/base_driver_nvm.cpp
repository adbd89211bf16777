/*
 * Answers ethtool EEPROM get and set requests on a simulated PCI bus. The constructor registers
 * handle, which decodes the block, applies any planned failure and otherwise calls act. That
 * serves the command space, a whole flash image or the interface's own modules, in that order.
 * Inner methods return 0 or a positive errno value, which handle turns into errno and -1. Requests
 * that get past the command check are recorded, failed ones included.
 */
#include "base_driver_nvm.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

constexpr uint32_t kGetEeprom = 11;
constexpr uint32_t kSetEeprom = 12;
constexpr uint32_t kHeader = 16;

// Header fields are read low byte first, whatever the host's order.
uint32_t field(const uint8_t* block, unsigned at) {
    return static_cast<uint32_t>(block[at]) | static_cast<uint32_t>(block[at + 1]) << 8 |
           static_cast<uint32_t>(block[at + 2]) << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
}

// Takes a word index, not a byte offset, and leaves the bounds to the caller.
uint16_t word_at(const std::vector<uint8_t>& bytes, size_t word) {
    return static_cast<uint16_t>(bytes[2 * word] | bytes[2 * word + 1] << 8);
}

constexpr uint32_t kDriverStatusModule = 15;
constexpr uint32_t kFlashPage = 4096;

// The active shadow-RAM bank of a whole flash.
uint32_t FlashActiveBank(const std::vector<uint8_t>& flash) {
    // Bank 0 is active when the top two bits of its first byte are 01, as in 0x40 to 0x7F.
    // Anything else, an empty flash included, selects the bank at byte 0x10000.
    return !flash.empty() && (flash[0] & 0xC0u) == 0x40u ? 0 : 0x10000;
}

} // namespace

BaseDriverNvm::BaseDriverNvm(PciBus& bus) : bus_(bus) {
    // The handler captures this, so the object must stay in place for as long as the bus can call
    // it.
    bus_.on_ethtool([this](NetInterface& net, uint32_t command, void* block) { return handle(net, command, block); });
}

// The nth request from now fails, once: 1 fails the next, 3 lets two through first, 0 plans
// nothing.
void BaseDriverNvm::fail_request(unsigned n, int error) {
    fail_countdown_ = n;
    fail_error_ = error;
}

int BaseDriverNvm::handle(NetInterface& net, uint32_t command, void* block) {
    if (command != kGetEeprom && command != kSetEeprom) {
        errno = EOPNOTSUPP;
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(block);
    Request request;
    request.interface = net.name;
    request.command = field(bytes, 0);
    request.magic = field(bytes, 4);
    request.offset = field(bytes, 8);
    request.length = field(bytes, 12);
    // The block must hold length bytes after its header, for a get as well. The record keeps the
    // data as it came in, not the reply.
    request.data.assign(bytes + kHeader, bytes + kHeader + request.length);

    int error = 0;
    // A planned failure comes before the busy count and uses none of it. Neither case reaches act,
    // so no stored bytes change.
    if (fail_countdown_ != 0 && --fail_countdown_ == 0)
        error = fail_error_;
    else if (busy_left_ != 0) {
        --busy_left_;
        error = busy_error_;
    } else
        error = act(net, request, bytes + kHeader);
    request.error = error;
    requests_.push_back(std::move(request));
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int BaseDriverNvm::act(NetInterface& net, Request& request, uint8_t* data) {
    const PciFunction* function = bus_.find(net.address);
    if (function == nullptr || request.device() != function->device_id())
        return ENODEV;
    const bool write = request.command == kSetEeprom;
    const uint32_t bits = request.bits();
    // Tested before the flash and module lookups, so an interface with neither can still take
    // commands.
    if (bits == 0xF00u) {
        if (write) {
            command_ = request.data;
            if (command_handler_)
                writeback_ = command_handler_(command_);
        } else if (request.module() == kDriverStatusModule) {
            // Reads step through the list and then stay on its last entry: two entries give first,
            // second, second. An empty list reads as 0.
            const uint8_t status = statuses_.empty() ? 0 : statuses_[std::min(status_reads_, statuses_.size() - 1)];
            ++status_reads_;
            if (request.length != 0)
                data[0] = status;
        } else if (!writeback_.empty()) {
            // Copies the shorter of the reply and the request; buffer bytes past the reply keep
            // their contents.
            std::memcpy(data, writeback_.data(), std::min<size_t>(writeback_.size(), request.length));
        }
        return 0;
    }
    // An interface with a flash image is served from it alone and never falls back to its modules.
    if (auto served = flashes_.find(net.name); served != flashes_.end())
        return act_on_flash(*served->second, request, data);
    auto found = net.nvm.find(static_cast<uint8_t>(request.module()));
    if (found == net.nvm.end())
        return EINVAL;
    std::vector<uint8_t>& module = found->second;
    switch (bits) {
    case 0x000u:
    case 0x100u:
    case 0x200u:
    case 0x300u: {
        // Added in 64 bits, because offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 and
        // pass.
        if (static_cast<uint64_t>(request.offset) + request.length > module.size())
            return EINVAL;
        if (write)
            std::memcpy(module.data() + request.offset, request.data.data(), request.length);
        else
            std::memcpy(data, module.data() + request.offset, request.length);
        return 0;
    }
    case 0xA00u: {
        if (module.size() < 0x80)
            return EINVAL;
        uint16_t sum = 0;
        // Sums words 0 to 0x3E and stores in word 0x3F what brings the total to 0xBABA modulo
        // 0x10000. A sum of 0xC000 stores 0xFABA.
        for (size_t word = 0; word < 0x3F; ++word)
            sum = static_cast<uint16_t>(sum + word_at(module, word));
        const uint16_t checksum = static_cast<uint16_t>(0xBABA - sum);
        module[0x7E] = static_cast<uint8_t>(checksum);
        module[0x7F] = static_cast<uint8_t>(checksum >> 8);
        return 0;
    }
    // Erases the whole module, whatever the offset and length.
    case 0x400u:
        std::fill(module.begin(), module.end(), 0xFF);
        return 0;
    default:
        return EINVAL;
    }
}

int BaseDriverNvm::act_on_flash(std::vector<uint8_t>& flash, Request& request, uint8_t* data) {
    const bool write = request.command == kSetEeprom;
    const uint32_t bank = FlashActiveBank(flash);
    // Module 0 keeps this start, so its offsets count from the beginning of the flash.
    uint64_t start = 0;
    if (request.module() != 0) {
        // The module number is a word index into the active bank, and both bytes of that pointer
        // must lie in the flash.
        if (bank + 2ull * request.module() + 1 >= flash.size())
            return EINVAL;
        const uint16_t pointer = word_at(flash, bank / 2 + request.module());
        if (pointer == 0xFFFF || pointer == 0x7FFF)
            return EINVAL;
        // The top bit picks the unit: 0x8003 is page 3, byte 12288, while 0x0100 is word 256, byte
        // 512.
        start = (pointer & 0x8000u) != 0 ? uint64_t{pointer & 0x7FFFu} * kFlashPage : uint64_t{pointer} * 2;
    }
    switch (request.bits()) {
    case 0x000u:
    case 0x100u:
    case 0x200u:
    case 0x300u: {
        const uint64_t at = start + request.offset;
        if (at + request.length > flash.size())
            return EINVAL;
        if (!write) {
            std::memcpy(data, flash.data() + at, request.length);
            return 0;
        }
        // Refuses a write that overlaps a protected range, before any byte changes. With 4096
        // bytes protected at 4096, 16 bytes at 4080 end just short and pass; 17 are refused.
        for (const auto& [first, length] : protected_)
            if (at < uint64_t{first} + length && first < at + request.length)
                return EPERM;
        std::memcpy(flash.data() + at, request.data.data(), request.length);
        return 0;
    }
    case 0xA00u: {
        if (bank + 0x10000ull > flash.size())
            return EINVAL;
        const size_t first = bank / 2;
        // These two words point at 512-word areas that the sum leaves out, along with word 0x3F,
        // which holds the result. A pointer of 0xFFFF lies past the 0x8000 words scanned and
        // leaves out nothing.
        const uint32_t a = word_at(flash, first + 0x2F), b = word_at(flash, first + 0x3E);
        uint16_t sum = 0;
        for (uint32_t w = 0; w < 0x8000; ++w)
            if (w != 0x3F && (w < a || w >= a + 512) && (w < b || w >= b + 512))
                sum = static_cast<uint16_t>(sum + word_at(flash, first + w));
        const uint16_t checksum = static_cast<uint16_t>(0xBABA - sum);
        flash[bank + 0x7E] = static_cast<uint8_t>(checksum);
        flash[bank + 0x7F] = static_cast<uint8_t>(checksum >> 8);
        return 0;
    }
    case 0x400u: {
        // For an erase the length counts 4096-byte pages, so 2 clears 8192 bytes from the module's
        // start. The offset plays no part.
        const uint64_t end = start + uint64_t{request.length} * kFlashPage;
        if (end > flash.size())
            return EINVAL;
        std::fill(flash.begin() + static_cast<std::ptrdiff_t>(start), flash.begin() + static_cast<std::ptrdiff_t>(end),
                  0xFF);
        return 0;
    }
    default:
        return EINVAL;
    }
}

} // namespace sim
