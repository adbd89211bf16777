// The gigabit board's thermal sensor: the temperature reading, the three
// alarm thresholds with their hysteresis, the thermal status the alarms
// drive and the temperature override that makes the alarm logic act on a
// temperature software chooses.
#include "gigabit_board.h"

namespace sim {

namespace {

constexpr uint32_t kReading = 0x8100;
constexpr uint32_t kThresholds[3] = {0x8104, 0x8108, 0x810C};
constexpr uint32_t kThermalStatus = 0x8110;
constexpr uint32_t kOverride = 0x811C;
constexpr uint32_t kOverrideOn = 0x80000000u;
// Status bits driven by the alarms' action bits.
constexpr uint32_t kStatusAlarms = (1u << 30) | (1u << 1) | 1u;

// The override's temperature: its low 12 bits, two's complement.
int override_temperature(uint32_t value) {
    const int raw = static_cast<int>(value & 0xFFFu);
    return raw >= 0x800 ? raw - 0x1000 : raw;
}

// Sign and magnitude in 9 bits (magnitudes above 255 saturate).
uint32_t sign_magnitude(int temperature) {
    const int magnitude = temperature < 0 ? -temperature : temperature;
    const uint32_t low = static_cast<uint32_t>(magnitude > 0xFF ? 0xFF : magnitude);
    return temperature < 0 ? 0x100u | low : low;
}

uint32_t status_bits(uint32_t actions) {
    uint32_t bits = 0;
    if (actions & 0x03u)
        bits |= 1u << 30;
    if (actions & 0x10u)
        bits |= 1u << 1;
    if (actions & 0x80u)
        bits |= 1u;
    return bits;
}

} // namespace

bool GigabitBoard::thermal_read(uint32_t offset, uint32_t& value) {
    if (!thermal_.on)
        return false;
    switch (offset) {
    case kReading: {
        const uint32_t control = regs_.get(kOverride);
        const int temperature = (control & kOverrideOn) ? override_temperature(control) : thermal_.temperature;
        value = (regs_.get(kReading) & ~0x1FFu) | sign_magnitude(temperature);
        return true;
    }
    case kThermalStatus: {
        thermal_update();
        uint32_t bits = 0;
        for (unsigned k = 0; k < 3; ++k)
            if (thermal_.alarm[k])
                bits |= status_bits(regs_.get(kThresholds[k]) >> 24);
        value = (regs_.get(kThermalStatus) & ~kStatusAlarms) | bits;
        return true;
    }
    default:
        return false;
    }
}

bool GigabitBoard::thermal_write(uint32_t offset, uint32_t value) {
    if (!thermal_.on)
        return false;
    switch (offset) {
    case kThresholds[0]:
    case kThresholds[1]:
    case kThresholds[2]:
    case kOverride:
        regs_.set(offset, value);
        thermal_update();
        return true;
    default:
        return false;
    }
}

// The alarms follow the temperature the alarm logic sees now.
void GigabitBoard::thermal_update() {
    if (thermal_.frozen)
        return;
    const uint32_t control = regs_.get(kOverride);
    const int temperature = (control & kOverrideOn) ? override_temperature(control) : thermal_.temperature;
    for (unsigned k = 0; k < 3; ++k) {
        const uint32_t threshold = regs_.get(kThresholds[k]);
        const int trip = static_cast<int>(threshold & 0xFFu);
        const int hysteresis = static_cast<int>((threshold >> 16) & 0xFFu);
        if ((threshold >> 24) == 0) {
            thermal_.alarm[k] = false;
            continue;
        }
        if (!thermal_.alarm[k] && temperature > trip + thermal_.late)
            thermal_.alarm[k] = true;
        else if (thermal_.alarm[k] && temperature < trip - hysteresis - thermal_.late)
            thermal_.alarm[k] = false;
    }
}

} // namespace sim
