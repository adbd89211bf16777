// The switch diagnostic family's register and MSI-X tests on a switch port
// function: host CPU per run of the register script over the 256 queue
// blocks (8,192 steps) and of the MSI-X test of all 256 vectors, with the
// register accesses each run takes. The 40-gigabit family's preconfigured
// MAC loopback (its fixed block of 50,000 frames, of which the engine runs
// 5,000 a pass) on a 40-gigabit function: host CPU and virtual time per run.
// The queue-pair family's same-packet engine in PHY loopback on a
// queue-pair port: verified frames per second of host CPU.
//
// Run: build/<preset>/bench/bench_family_diag_others [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/device_i.h"
#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine_fortygig.h"
#include "machines/machine_mellis.h"
#include "machines/machine_switch.h"
#include "module4/diag/mellis_d.h"
#include "module5/diag/zantor_d.h"
#include "module6/diag/plimsk_d.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kFullFlags = 0xE0000000u;

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Run> void Report(const char* name, unsigned rounds, sim::ModelRegisterFile& registers, Run run) {
    const uint64_t accesses = registers.reads() + registers.writes();
    const double start = CpuMs();
    HUX_STATUS status = 0;
    for (unsigned i = 0; i < rounds && status == 0; ++i)
        status = run();
    const double ms = (CpuMs() - start) / rounds;
    const double per_run = static_cast<double>(registers.reads() + registers.writes() - accesses) / rounds;
    std::printf("  %-28s %9.2f ms host CPU per run, %9.0f register accesses per run%s\n", name, ms, per_run,
                status == 0 ? "" : "  (FAILED)");
}

// The first node of the machine's adapter list opened with `flags` (its
// list in `list`; nullptr when it does not open).
BREV_ADAPTER_NODE* OpenFirst(BREV_ADAPTER_LIST* list, UINT32 flags) {
    if (BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, list) != 0)
        return nullptr;
    BREV_ADAPTER_NODE* node = BrevGetNthAdapter(*list, 0);
    return node != nullptr && BrevInitializeAdapter(flags, node) == 0 ? node : nullptr;
}

// One machine of one board for a half of the benchmark: the library started
// on it, then `run`, then the library stopped.
template <class Run> void OnMachine(sim::SimHost& host, sim::SimDriver& driver, const nlohmann::json& entry, Run run) {
    HuxResetLibraryForTest();
    sim::Machine machine(host);
    std::string error;
    sim::Board* board = machine.add_board(entry, error);
    machine.bus().attach(driver);
    driver.set_record_bytes(false);
    if (board == nullptr || HuxInitializeOs() != 0) {
        std::printf("the %s board did not start: %s\n", entry.value("kind", "").c_str(), error.c_str());
        return;
    }
    run(*board);
    (void)HuxExitOs();
}

void FortygigHalf(sim::SimHost& host, sim::SimDriver& driver, unsigned rounds) {
    OnMachine(host, driver, {{"kind", "fortygig"}, {"name", "bench"}, {"bus", 5}, {"functions", 1}}, [&](sim::Board&) {
        BREV_ADAPTER_LIST list = nullptr;
        BREV_ADAPTER_NODE* node = OpenFirst(&list, 0xF1000000u);
        if (node == nullptr) {
            std::printf("the 40-gigabit function did not open\n");
        } else {
            std::printf("40-gigabit diagnostic family on a 40-gigabit function, %u runs\n", rounds);
            UINT32 stop = 0;
            HUX_STATUS status = 0;
            const uint64_t virtual_start = host.now_ns();
            const double start = CpuMs();
            UINT64 frames = 0;
            for (unsigned i = 0; i < rounds && status == 0; ++i) {
                status = BrevPreconfiguredMacLoopbackTest(node, &stop);
                frames += node->DiagsStats.PacketsReceived;
            }
            const double ms = (CpuMs() - start) / rounds;
            std::printf("  %-28s %9.2f ms host CPU per run, %9.2f ms virtual, %llu frames a run%s\n",
                        "preconfigured MAC loopback", ms,
                        static_cast<double>(host.now_ns() - virtual_start) / 1e6 / rounds,
                        static_cast<unsigned long long>(frames / rounds), status == 0 ? "" : "  (FAILED)");
        }
        (void)BrevFreeAdapterList(&list);
    });
}

void QueuePairHalf(sim::SimHost& host, sim::SimDriver& driver, unsigned rounds) {
    OnMachine(host, driver, {{"kind", "mellis"}, {"name", "bench"}, {"bus", 6}, {"functions", 1}}, [&](sim::Board&) {
        BREV_ADAPTER_LIST list = nullptr;
        BREV_ADAPTER_NODE* node = OpenFirst(&list, 0x80000000u);
        if (node == nullptr) {
            std::printf("the queue-pair port did not open\n");
            (void)BrevFreeAdapterList(&list);
            return;
        }
        HUX_ADAPTER_HANDLE handle = node->AdapterHandle;
        HUX_LINK_SETTINGS settings{};
        settings.Size = sizeof(settings);
        (void)HuxGetLinkSettings(handle, &settings);
        settings.LoopbackMode = HUX_LOOPBACK_MODE_PHY;
        BREV_TXRX_PARAMETERS block{};
        block.PacketsToSend = 2000;
        block.PacketsToReceive = 2000;
        block.PacketSize = 64;
        block.PacketFormat = 0xFF020000u;
        block.VerifyReceiveData = TRUE;
        block.AcceptBroadcastPackets = TRUE;
        std::printf("Queue-pair diagnostic family on a queue-pair port, %u runs of %llu frames\n", rounds,
                    static_cast<unsigned long long>(block.PacketsToSend));
        UINT32 stop = 0;
        HUX_STATUS status = 0;
        UINT64 frames = 0;
        double seconds = 0;
        for (unsigned i = 0; i < rounds && status == 0; ++i) {
            // Each run on a freshly started port (a run leaves frames in
            // its receive ring); the start is not timed.
            BREV_TXRX_PARAMETERS run = block;
            (void)_BrevStartAdapterForTest(node, &run, &settings, TRUE);
            const double start = CpuMs();
            status = _BrevMellisTransmitAndReceiveSamePacket(node, &run, nullptr, 0, nullptr, &stop);
            seconds += (CpuMs() - start) / 1e3;
            frames += node->DiagsStats.PacketsReceived;
        }
        std::printf("  %-28s %9.0f frames per second of host CPU (%llu verified)", "same-packet engine, 64 bytes",
                    seconds > 0 ? static_cast<double>(frames) / seconds : 0.0, static_cast<unsigned long long>(frames));
        if (status != 0)
            std::printf("  (FAILED %08X)", status);
        std::printf("\n");
        settings.LoopbackMode = HUX_LOOPBACK_MODE_NONE;
        (void)HuxResetLink(handle, &settings, nullptr);
        (void)BrevFreeAdapterList(&list);
    });
}

} // namespace

int main(int argc, char** argv) {
    const unsigned rounds = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 5u;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    {
        sim::Machine machine(host);
        std::string error;
        auto* board = static_cast<sim::SwitchMachineBoard*>(
            machine.add_board({{"kind", "switch"}, {"name", "bench"}, {"bus", 4}}, error));
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        BREV_ADAPTER_LIST list = nullptr;
        if (board != nullptr && HuxInitializeOs() == 0 &&
            BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0) {
            BREV_ADAPTER_NODE* node = BrevGetNthAdapter(list, 0);
            if (node != nullptr && BrevInitializeAdapter(kFullFlags, node) == 0) {
                sim::ModelRegisterFile& registers = board->registers[0]->registers();
                std::printf("Switch diagnostic family on a switch port function, %u runs each\n", rounds);
                UINT32 failing = 0, stop = 0;
                Report("register test", rounds, registers,
                       [&]() { return _BrevPlimskTestAdapterRegisters(node, &failing, &stop); });
                Report("MSI-X test (256 vectors)", rounds, registers,
                       [&]() { return _BrevPlimskTestMsiXInterrupts(node); });
            } else {
                std::printf("the switch port function did not open\n");
            }
            (void)BrevFreeAdapterList(&list);
        }
        (void)HuxExitOs();
    }
    FortygigHalf(host, driver, rounds);
    QueuePairHalf(host, driver, rounds);
    hux::install_host(previous);
    return 0;
}
