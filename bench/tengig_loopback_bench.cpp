// The 10-gigabit data path end to end: a Dunmarrow board in MAC loopback,
// frames sent, confirmed and received back, mapped and through the driver (see
// loopback_bench.h).
//
// Run: build/<preset>/bench/bench_tengig_loopback [frames] [size]
// Without a size, 64- and 1514-byte frames are measured.
#include "loopback_bench.h"
#include "machines/machine_dunmarrow.h"

int main(int argc, char** argv) {
    const loopback_bench::Board dunmarrow{"dunmarrow", 4, "Dunmarrow board",
                                          [](sim::Board& board) -> sim::ModelRegisterFile& {
                                              return static_cast<sim::DunmarrowBoard&>(board).registers[0]->registers();
                                          }};
    return loopback_bench::Main(dunmarrow, argc, argv);
}
