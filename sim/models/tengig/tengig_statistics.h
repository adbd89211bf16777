// The 10-gigabit board's MAC counters: the map of the counters the frame
// path adds to (models/parts/mac_counters.h) at this family's offsets. The
// board mounts them as a MacCounterBlock at 0; its own table makes each
// counter clear on read.
#pragma once

#include <span>

#include "models/parts/mac_counters.h"

namespace sim {

std::span<const MacStatRegister> TengigStatisticsMap();

} // namespace sim
