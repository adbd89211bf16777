// The 40-gigabit data path end to end: a board's first function opened with
// its own admin queue and the switch configuration, started, put into MAC
// loopback through the link reset, and frames sent, confirmed and received
// back, mapped and through the driver (see loopback_bench.h).
//
// The frames are not addressed to the function: the open's promiscuous
// start (0x01000000) lets the VSI take them.
//
// Run: build/<preset>/bench/bench_fortygig_loopback [frames] [size]
// Without a size, 64- and 1514-byte frames are measured.
#include "loopback_bench.h"
#include "machines/machine_fortygig.h"

int main(int argc, char** argv) {
    const loopback_bench::Board fortygig{
        "fortygig", 5, "40-gigabit board", [](sim::Board& board) -> sim::ModelRegisterFile& {
            return static_cast<sim::FortygigMachineBoard&>(board).registers.front()->registers();
        }};
    loopback_bench::Options options;
    options.init_flags = 0xF1000000u;
    return loopback_bench::Main(fortygig, argc, argv, options);
}
