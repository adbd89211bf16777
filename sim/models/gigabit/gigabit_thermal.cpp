// The gigabit board's thermal sensor: the temperature reading, the three
// alarm thresholds with their hysteresis, the thermal status the alarms
// drive and the temperature override that makes the alarm logic act on a
// temperature software chooses.
#include "gigabit_blocks.h"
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

// Offsets from the block's base 0x8100.
const RegisterSpec GigabitBoard::Thermal::kRows[4] = {
    hook("THERMAL", kReading - kThermal, read_hook<&Thermal::read_reading>(), nullptr),
    hook("THERMAL", kThresholds[0] - kThermal, nullptr, write_hook<&Thermal::write_setting>(), 3),
    hook("THERMAL", kThermalStatus - kThermal, read_hook<&Thermal::read_status>(), nullptr),
    driven("THERMAL_OVERRIDE", kOverride - kThermal, nullptr, write_hook<&Thermal::write_setting>()),
};

std::span<const RegisterSpec> GigabitBoard::Thermal::rows() const { return kRows; }

uint32_t GigabitBoard::Thermal::read_reading(uint32_t, uint32_t value) {
    const ThermalSensor& sensor = sensor_;
    if (!sensor.on)
        return value;
    const uint32_t control = board_.regs_.get(kOverride);
    const int temperature = (control & kOverrideOn) ? override_temperature(control) : sensor.temperature;
    return (board_.regs_.get(kReading) & ~0x1FFu) | sign_magnitude(temperature);
}

uint32_t GigabitBoard::Thermal::read_status(uint32_t, uint32_t value) {
    if (!sensor_.on)
        return value;
    update();
    uint32_t bits = 0;
    for (unsigned k = 0; k < 3; ++k)
        if (sensor_.alarm[k])
            bits |= status_bits(board_.regs_.get(kThresholds[k]) >> 24);
    return (board_.regs_.get(kThermalStatus) & ~kStatusAlarms) | bits;
}

// The thresholds and the override take what is written (the thresholds'
// rows keep them read-only while the sensor is off).
void GigabitBoard::Thermal::write_setting(uint32_t offset, uint32_t, uint32_t value) {
    if (!sensor_.on)
        return;
    set(offset, value);
    update();
}

// The alarms follow the temperature the alarm logic sees now.
void GigabitBoard::Thermal::update() {
    if (sensor_.frozen)
        return;
    const uint32_t control = board_.regs_.get(kOverride);
    const int temperature = (control & kOverrideOn) ? override_temperature(control) : sensor_.temperature;
    for (unsigned k = 0; k < 3; ++k) {
        const uint32_t threshold = board_.regs_.get(kThresholds[k]);
        const int trip = static_cast<int>(threshold & 0xFFu);
        const int hysteresis = static_cast<int>((threshold >> 16) & 0xFFu);
        if ((threshold >> 24) == 0) {
            sensor_.alarm[k] = false;
            continue;
        }
        if (!sensor_.alarm[k] && temperature > trip + sensor_.late)
            sensor_.alarm[k] = true;
        else if (sensor_.alarm[k] && temperature < trip - hysteresis - sensor_.late)
            sensor_.alarm[k] = false;
    }
}

} // namespace sim
