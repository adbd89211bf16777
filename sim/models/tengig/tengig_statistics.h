// The 10-gigabit board's MAC counters as a block mounted at 0: the counters
// the frame path adds to (models/parts/mac_counters.h) at this family's
// offsets; a read of a 64-bit counter's high half clears its low half with
// it (the board's own table makes each counter clear on read).
#pragma once

#include <cstdint>
#include <span>

#include "models/parts/mac_counters.h"
#include "models/parts/register_block.h"

namespace sim {

class TengigStatistics : public RegisterBlock {
  public:
    explicit TengigStatistics(ModelRegisterFile& registers);
    std::span<const RegisterSpec> rows() const override;
    MacCounters& counters() { return counters_; }

  private:
    uint32_t read_high(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[];
    MacCounters counters_;
};

} // namespace sim
