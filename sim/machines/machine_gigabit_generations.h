// The data-path generations of the gigabit server family's device ids, as
// the "quarrin" and "gigabit" kinds choose them (machine_gigabit.cpp), for
// lists that take one row per generation.
#pragma once

#include <cstdint>
#include <span>

#include "models/gigabit/gigabit_board.h"

namespace sim {

// The device ids whose data path is another generation's than the Quarrin
// board's (every id not listed is the Quarrin board's).
struct GigabitGenerationDevice {
    uint16_t device_id;
    GigabitBoard::Config::Generation generation;
};
std::span<const GigabitGenerationDevice> gigabit_generation_devices();

} // namespace sim
