// The gigabit board's TCP segmentation: a frame whose data descriptor asks
// for segmentation leaves as segments of the context descriptor's MSS (its
// word 3 bits 31:16), cut as models/parts/tcp_segments.h says.
#include "gigabit_board.h"
#include "models/parts/tcp_segments.h"

namespace sim {

std::vector<std::vector<uint8_t>> GigabitBoard::DataPath::segment(const std::vector<uint8_t>& frame, uint32_t mss) {
    return TcpSegments(frame, mss);
}

} // namespace sim
