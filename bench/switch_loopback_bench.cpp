// The switch host interface's data path end to end: a switch port function
// in switch loopback, frames sent, confirmed and received back, in pull mode
// (tail register) and push mode (push window), mapped and through the
// driver (see loopback_bench.h).
//
// Run: build/<preset>/bench/bench_switch_loopback [frames] [size]
// Without a size, 64- and 1514-byte frames are measured.
#include "loopback_bench.h"
#include "machines/machine_switch.h"

int main(int argc, char** argv) {
    const loopback_bench::Board port{"switch", 4, "switch port function",
                                     [](sim::Board& board) -> sim::ModelRegisterFile& {
                                         return static_cast<sim::SwitchMachineBoard&>(board).registers[0]->registers();
                                     }};
    const unsigned long frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000ul;
    std::vector<UINT32> sizes = {64, 1514};
    if (argc > 2)
        sizes = {static_cast<UINT32>(std::strtoul(argv[2], nullptr, 10))};
    for (HUX_TX_MODE mode : {HUX_TX_MODE_PULL, HUX_TX_MODE_PUSH}) {
        std::printf("Switch loopback on the %s, %s mode: transmit, confirm and receive, %lu frames per run\n",
                    port.title, mode == HUX_TX_MODE_PULL ? "pull" : "push", frames);
        for (UINT32 size : sizes)
            loopback_bench::Report(port, frames, size,
                                   {.loopback = HUX_LOOPBACK_MODE_SWITCH, .loopback_name = "switch", .tx_mode = mode});
    }
    return 0;
}
