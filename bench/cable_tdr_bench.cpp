// The gigabit cable tests' cost: the sampled test's evaluation of one
// capture (a 262,144-byte capture buffer holding one sample frame) per
// second of host time; the host and virtual time of one sampled cable-
// quality run on a server board whose PHY samples a good cable; and the
// virtual (and host) time of one cable-quality run on a good cable for each
// gigabit PHY kind that answers the PHY-register tests.
//
// Run: build/<preset>/bench/bench_cable_tdr [evaluations]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine_chipset.h"
#include "machines/machine_gigabit.h"
#include "machines/machine_legacy_gigabit.h"
#include "models/gigabit/chipset_data_path.h"
#include "models/gigabit/gigabit_board.h"
#include "models/gigabit/tdr_sampler.h"
#include "models/parts/mdio_phy.h"
#include "models/wire/copper_cable.h"
#include "module0/diag/ombrel_cable_sampled.h"
#include "os/os_i.h"
#include "phytest/cable.h"
#include "testing/hux_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Evaluations of one capture per second.
void Evaluations(unsigned long count) {
    // The sampler serves here only to build a sample frame. No board, driver or library start is
    // involved, so the figure is the cost of the evaluation alone.
    sim::MdioPhy phy;
    sim::TdrSampler sampler(phy, nullptr, nullptr, nullptr);
    sampler.place(0, sim::TdrSampler::Reflection{100, sim::TdrSampler::kOpenLevel, 1});
    const std::vector<uint8_t> frame = sampler.frame(0);
    // The frame lies at the start of a full-size capture and the rest of the buffer stays zero.
    // The evaluation is given the whole buffer's length, not the frame's.
    std::vector<UINT8> buffer(BREV_FOSTRUM_TDR_CAPTURE_BYTES, 0);
    std::copy(frame.begin(), frame.end(), buffer.begin());
    BREV_FOSTRUM_TDR_CAPTURE record{};
    // Statuses are joined with OR, so one failing evaluation among many still shows as nonzero. If
    // evaluations failed with different codes, the printed value would be a mix of them.
    HUX_STATUS status = 0;
    const auto start = Clock::now();
    for (unsigned long i = 0; i < count; ++i)
        status |= _BrevOmbrelFostrumTdrPostProcessing(&record, BREV_FOSTRUM_TDR_CAPTURE_BYTES, buffer.data());
    const double ms = Ms(start);
    // For example, 200,000 evaluations in 400 ms give 200,000 / 0.4 = 500,000 captures/s and 400 *
    // 1000 / 200,000 = 2 us each. The distance is the one left in the record after the last
    // evaluation.
    std::printf("sampled test: %lu captures evaluated in %.1f ms: %.0f captures/s (%.2f us each; status 0x%08X, "
                "open at %d m)\n",
                count, ms, count / (ms / 1000.0), ms * 1000.0 / count, status, record.Distance);
}

// One board on a fresh machine, opened for transmit and receive; `prepare`
// fits its PHY's cable test before the open and answers what keeps it.
using Prepare = std::function<std::shared_ptr<void>(sim::Board&)>;

// Prints one row, whether the run works or not. The entry is taken by value because the name and
// bus are added to it below. Each run builds its own host, driver and machine and takes them down
// again, so rows do not depend on their order.
void CableQualityRun(const char* title, nlohmann::json entry, const Prepare& prepare) {
    HuxResetLibraryForTest();
    sim::SimHost host;
    // The host is a local object, so the previous one has to be put back before this function
    // returns.
    hux::Host* previous = hux::install_host(&host);
    sim::SimDriver driver(host);
    driver.install();
    {
        // The inner block makes the machine and everything opened on it go away while the
        // simulated host is still installed.
        sim::Machine machine(host);
        std::string error;
        entry["name"] = "bench";
        entry["bus"] = 2;
        sim::Board* board = machine.add_board(entry, error);
        machine.bus().attach(driver);
        driver.set_record_bytes(false);
        // Holds the fitted cable test for the whole run. It is declared after the machine and so
        // is destroyed before it. A null answer means the PHY could not be fitted, and the open is
        // then skipped.
        std::shared_ptr<void> keep = board != nullptr ? prepare(*board) : nullptr;
        BREV_ADAPTER_LIST list = nullptr;
        BREV_ADAPTER_NODE* node = nullptr;
        if (keep != nullptr && HuxInitializeOs() == 0 &&
            BrevGenerateAdapterList(BREV_LIST_SUPPORTED_DEVICES, FALSE, &list) == 0) {
            // A node that fails to initialize is set back to null, so that the single null test
            // below covers every way the open can fail.
            node = BrevGetNthAdapter(list, 0);
            if (node != nullptr && BrevInitializeAdapter(0x80000000u, node) != 0)
                node = nullptr;
        }
        if (node == nullptr) {
            // The error text comes from adding the board alone. A later failure, such as in the
            // open, adds nothing to it.
            std::printf("%-44s did not open %s\n", title, error.c_str());
        } else {
            BREV_CABLE_QUALITY_RESULT record{};
            UINT32 quality = 0;
            // Both clocks start right before the call, so opening the adapter counts in neither.
            // The virtual clock is in nanoseconds: a difference of 2,500,000 prints as 2.5 ms.
            const uint64_t virtual_start = host.now_ns();
            const auto start = Clock::now();
            const HUX_STATUS status = BrevGetCableQuality(node, &record, &quality);
            const double host_ms = Ms(start);
            std::printf("%-44s %10.1f ms virtual %9.2f ms host  quality %u (0x%08X)\n", title,
                        static_cast<double>(host.now_ns() - virtual_start) / 1e6, host_ms, quality, status);
            (void)BrevReleaseAdapter(node);
        }
        // The list is freed after its node has been released, and also when the list was made but
        // the node did not open.
        if (list != nullptr)
            (void)BrevFreeAdapterList(&list);
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    HuxResetLibraryForTest();
}

// A PHY-register cable test on a PHY, over a good cable.
template <typename Phy> std::shared_ptr<void> CableTest(Phy* phy, sim::copper::TestKind kind) {
    // Passing the null on makes CableQualityRun report the board as not opened instead of testing
    // a PHY that is not there.
    if (phy == nullptr)
        return nullptr;
    return std::make_shared<sim::copper::PhyCableTest>(*phy, kind, std::make_shared<sim::copper::Cable>());
}

} // namespace

int main(int argc, char** argv) {
    const unsigned long evaluations = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    Evaluations(evaluations);

    std::printf("one cable-quality run on a good cable, per PHY kind:\n");
    CableQualityRun("sampled test (0x02A80390, server board)",
                    {{"kind", "gigabit"}, {"device_id", "10A7"}, {"functions", 1}}, [](sim::Board& b) {
                        // The cast relies on the "gigabit" kind in the entry above. The PHY with
                        // the id named in the title is put on the data path before the sampler is
                        // attached to the same model.
                        auto& model = *static_cast<sim::GigabitServerBoard&>(b).registers[0];
                        model.data_path().add_link_phy(
                            1, std::make_shared<sim::MdioPhy>(0x02A80390, sim::MdioPhy::Paging::Register31, 16));
                        return std::shared_ptr<void>(
                            sim::attach_tdr_sampler(model, std::make_shared<sim::copper::Cable>()));
                    });
    using sim::copper::TestKind;
    // The outer call picks the test kind, and the inner function runs later, once the board
    // exists. The kind is captured by value because the outer parameter is gone by then.
    const auto legacy = [](TestKind kind) {
        return [kind](sim::Board& b) {
            return CableTest(static_cast<sim::LegacyGigabitCard&>(b).registers[0]->mdio().phy(1), kind);
        };
    };
    CableQualityRun("older Marvell PHY (MAC 8)", {{"kind", "legacy-gigabit"}, {"device_id", "100E"}, {"functions", 1}},
                    legacy(TestKind::OlderMarvell));
    CableQualityRun("type 5 PHY, registers 176-179 (MAC 40)",
                    {{"kind", "legacy-gigabit"}, {"device_id", "1096"}, {"functions", 1}},
                    legacy(TestKind::MarvellPage5A));
    CableQualityRun("type 8 PHY, page 5", {{"kind", "legacy-gigabit"}, {"device_id", "10D3"}, {"functions", 1}},
                    legacy(TestKind::MarvellPage5C));
    CableQualityRun("page-7 PHY (MAC 68)", {{"kind", "ondie"}}, [](sim::Board& b) {
        return CableTest(static_cast<sim::OnDieMachineBoard&>(b).parts.board->data_path().link_phy(),
                         TestKind::MarvellPage7);
    });
    CableQualityRun("LSI PHY in standby (Quarrin board)", {{"kind", "quarrin"}, {"functions", 1}}, [](sim::Board& b) {
        return CableTest(static_cast<sim::GigabitServerBoard&>(b).registers[0]->data_path().link_phy(),
                         TestKind::LsiStandby);
    });
    // Here the PHY comes as a reference, so the null branch of CableTest is not taken for chipset
    // boards.
    const auto chipset = [](TestKind kind) {
        return [kind](sim::Board& b) {
            return CableTest(&static_cast<sim::ChipsetMachineBoard&>(b).registers->phy(), kind);
        };
    };
    // This row and the next use the same chipset device and differ in the PHY fitted to it and in
    // the matching test kind.
    CableQualityRun("Atheros PHY (chipset)", {{"kind", "chipset"}, {"device", 0}, {"phy", "bentrovy"}},
                    chipset(TestKind::Atheros));
    CableQualityRun("LSI PHY through its window (chipset)", {{"kind", "chipset"}, {"device", 0}, {"phy", "lustrom"}},
                    chipset(TestKind::LsiWindow));

    // The IEEE test modes' frames per second (Action 3) belong here.
    return 0;
}
