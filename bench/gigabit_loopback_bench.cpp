// The gigabit data path end to end: a Quarrin board in MAC loopback, frames
// sent, confirmed and received back, mapped and through the driver (see
// loopback_bench.h).
//
// Run: build/<preset>/bench/bench_gigabit_loopback [frames] [size]
// Without a size, 64- and 1514-byte frames are measured.
#include "loopback_bench.h"
#include "machines/machine_gigabit.h"

int main(int argc, char** argv) {
    const loopback_bench::Board quarrin{
        "quarrin", 2, "Quarrin board", [](sim::Board& board) -> sim::ModelRegisterFile& {
            return static_cast<sim::GigabitServerBoard&>(board).registers[0]->registers();
        }};
    return loopback_bench::Main(quarrin, argc, argv);
}
