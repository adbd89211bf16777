// The gigabit board's circuit breaker: two banks of IPv4 address filters on
// the frame path. A blocking destination filter keeps a frame from leaving;
// with the block on, a received frame reaches the host's rings only when a
// passing destination filter matches it (the MAC still counts it).
#include "gigabit_board.h"

namespace sim {

namespace {

constexpr unsigned kControl = 0, kActionA = 4, kAddressA = 6, kPrefixA = 7;
constexpr unsigned kActionB = 12, kAddressB = 14, kPrefixB = 15;
constexpr unsigned kFilters = 31;
// The registers of each entry: the controller's own, and the chipset
// generations' behind the window.
constexpr uint32_t kDirect[16] = {0xA000, 0xA010, 0xA040, 0xA0C0, 0xA800, 0xA880, 0xA8C0, 0xA940,
                                  0xA9C0, 0xAA40, 0xAAC0, 0xAB40, 0xAC00, 0xAC80, 0xACC0, 0xAD40};
constexpr uint32_t kWindow[16] = {0x1000, 0x1100, 0x1200, 0x1300, 0x2000, 0x2100, 0x2200, 0x2300,
                                  0x2400, 0x2500, 0x2600, 0,      0x3000, 0x3100, 0x3200, 0x3300};
constexpr uint32_t kBlock = 0x05, kPass = 0x01;
constexpr uint32_t kByDestination = 2; // 1: by source

struct Addresses {
    bool ipv4 = false;
    uint32_t source = 0;
    uint32_t destination = 0;
};

Addresses addresses_of(std::span<const uint8_t> frame) {
    Addresses a;
    if (frame.size() < 34 || frame[12] != 0x08 || frame[13] != 0x00)
        return a;
    auto word = [&frame](size_t at) {
        return static_cast<uint32_t>(frame[at]) << 24 | static_cast<uint32_t>(frame[at + 1]) << 16 |
               static_cast<uint32_t>(frame[at + 2]) << 8 | frame[at + 3];
    };
    a.ipv4 = true;
    a.source = word(26);
    a.destination = word(30);
    return a;
}

bool matches(uint32_t address, uint32_t filter, uint32_t prefix) {
    const uint32_t bits = prefix > 32 ? 32 : prefix;
    const uint32_t mask = bits == 0 ? 0 : ~0u << (32 - bits);
    return (address & mask) == (filter & mask);
}

} // namespace

uint32_t GigabitBoard::Features::breaker_register(unsigned entry, unsigned index) const {
    if (board_.config_.breaker == Breaker::Direct)
        return board_.regs_.get(kDirect[entry] + 4 * index);
    const auto found = circuit_.find(kWindow[entry] + 8 * index);
    return found == circuit_.end() ? 0 : found->second;
}

namespace {

// Calls `visit(action, address, prefix)` for every filter with an action.
template <typename Get, typename Visit> void each_filter(const Get& get, const Visit& visit) {
    const unsigned banks[2][3] = {{kActionA, kAddressA, kPrefixA}, {kActionB, kAddressB, kPrefixB}};
    for (const auto& bank : banks)
        for (unsigned k = 0; k < kFilters; ++k) {
            const uint32_t action = get(bank[0], k);
            if (action != 0)
                visit(action, get(bank[1], k), get(bank[2], k));
        }
}

} // namespace

bool GigabitBoard::Features::breaker_blocks_transmit(std::span<const uint8_t> frame) {
    if (board_.config_.breaker == Breaker::None || (breaker_register(kControl, 0) & 3u) != 3u)
        return false;
    const Addresses a = addresses_of(frame);
    if (!a.ipv4)
        return false;
    bool blocked = false;
    auto get = [this](unsigned entry, unsigned index) { return breaker_register(entry, index); };
    each_filter(get, [&](uint32_t action, uint32_t address, uint32_t prefix) {
        if (((action >> 16) & 3u) == kByDestination && (action & 0xFFu) == kBlock &&
            matches(a.destination, address, prefix))
            blocked = true;
    });
    return blocked;
}

bool GigabitBoard::Features::breaker_passes_receive(std::span<const uint8_t> frame) {
    if (board_.config_.breaker == Breaker::None || (breaker_register(kControl, 0) & 3u) != 3u)
        return true;
    const Addresses a = addresses_of(frame);
    if (!a.ipv4)
        return true;
    bool any = false;
    bool passed = false;
    auto get = [this](unsigned entry, unsigned index) { return breaker_register(entry, index); };
    each_filter(get, [&](uint32_t action, uint32_t address, uint32_t prefix) {
        any = true;
        const uint32_t by = (action >> 16) & 3u;
        if (by == kByDestination && (action & 0xFFu) == kPass && matches(a.destination, address, prefix))
            passed = true;
    });
    return !any || passed;
}

} // namespace sim
