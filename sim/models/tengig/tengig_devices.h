// The device ids the 10-gigabit generations name, for lists that take one
// row per generation from the model's own table (tengig_generations.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "tengig_generations.h"

namespace sim {

// Every device id a generation names, in the table's order (the second
// generation names none: it is every id the family does not know).
struct TengigDeviceGeneration {
    uint16_t device_id;
    TengigGeneration generation;
};
std::span<const TengigDeviceGeneration> TengigDevices();

} // namespace sim
