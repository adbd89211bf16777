// Host frames per second of an IEEE test mode's traffic: the run of mode 1
// (1,500-byte frames of one pattern, the same frame each time) and mode 2
// (512-byte frames of a random pattern, a new frame built after each send)
// on a gigabit server board whose wire is held, until a given number of
// frames has gone out.
//
// Run: build/release/bench/bench_ieee_traffic [frames]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "machines/machine_gigabit.h"
#include "phytest/ieee.h"
#include "traffic_bench.h"

namespace {

void Run(sim::SimHost& host, BREV_ADAPTER_NODE* node, UINT32 mode, uint64_t& sent, UINT32& stop) {
    sent = 0;
    stop = 0;
    const traffic_bench::Measure m = traffic_bench::Time(host, [&] { return BrevPerformIeeeTest(node, mode, &stop); });
    std::printf("  mode %u: %8llu frames  %9.0f frames/s of CPU (%8.1f ms)  %8.1f ms wall  %8.3f s virtual (0x%08X)\n",
                mode, static_cast<unsigned long long>(sent), m.per_cpu_second(static_cast<double>(sent)), m.cpu_ms,
                m.host_ms, m.virtual_ms / 1000.0, m.status);
}

} // namespace

int main(int argc, char** argv) {
    const uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    traffic_bench::Session session;
    sim::SimHost& host = session.host;
    sim::SimDriver& driver = session.driver;
    {
        sim::Machine machine(host);
        std::string error;
        auto* board = static_cast<sim::GigabitServerBoard*>(machine.add_board(
            nlohmann::json{{"kind", "gigabit"}, {"name", "board"}, {"bus", 2}, {"functions", 1}}, error));
        if (board == nullptr) {
            std::printf("the board was not made: %s\n", error.c_str());
            return 0;
        }
        sim::GigabitBoard* model = board->registers[0].get();
        model->data_path().add_link_phy(1, std::make_shared<sim::MdioPhy>(0x02A80390));
        uint64_t sent = 0;
        UINT32 stop = 0;
        model->wire().hold();
        model->wire().set_tap([&](std::span<const uint8_t>) {
            if (++sent >= frames)
                stop = 1;
        });
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (HuxInitializeOs() != 0 || BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) != 0) {
            std::printf("the library did not start\n");
            return 0;
        }
        BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
        if (node == nullptr || BrevInitializeAdapter(0x80000000u, node) != 0) {
            std::printf("the board did not open\n");
            return 0;
        }
        (void)HuxStartAdapter(node->AdapterHandle);
        std::printf("IEEE test-mode traffic (action 3) on a gigabit server board, %llu frames a run:\n",
                    static_cast<unsigned long long>(frames));
        Run(host, node, 1, sent, stop);
        Run(host, node, 2, sent, stop);
        (void)BrevReleaseAdapter(node);
        (void)BrevFreeAdapterList(&list);
        (void)HuxExitOs();
    }
    return 0;
}
