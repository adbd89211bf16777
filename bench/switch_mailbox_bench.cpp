// The switch host interface's mailboxes through module 6's chip layer on
// the switch board model: a PF and its switch-manager stand-in exchanging
// port-map requests and answers (one small message each way per round
// trip), and a PF and its VF exchanging self-test messages of 32 words
// and their answers (five exchanges of the 8-word window each way). Each
// figure is messages per second of host CPU time and the host CPU time per
// round trip; the mailboxes wait on nothing here, so no virtual time
// passes.
//
// Run: build/<preset>/bench/bench_switch_mailbox [round trips]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "machines/machine_switch.h"
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_i.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"
#include "testing/hux_test_support.h"

namespace {

constexpr UINT32 kToolFlags = 0x60000000;
constexpr unsigned kVfIndex = 3;

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void Report(const char* what, int round_trips, double cpu) {
    std::printf("%-40s %12.0f messages/s %10.3f us per round trip\n", what,
                cpu > 0 ? 2.0 * round_trips / (cpu / 1e3) : 0.0, cpu * 1e3 / round_trips);
}

HUX_ADAPTER_HANDLE Open(const sim::PciAddress& address) {
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = address.slot_word();
    HUX_ADAPTER_HANDLE handle = nullptr;
    return HuxInitializeAdapter(location, nullptr, &handle, kToolFlags) == 0 ? handle : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const int round_trips = argc > 1 ? std::atoi(argv[1]) : 2000;
    HuxResetLibraryForTest();
    sim::SimHost host;
    hux::Host* previous = hux::install_host(&host);
    int result = 1;
    {
        sim::SimDriver driver(host);
        driver.install();
        driver.set_record_bytes(false);
        sim::Machine machine(host);
        std::string error;
        auto* board = static_cast<sim::SwitchMachineBoard*>(machine.add_board(
            {{"kind", "switch"}, {"name", "sw"}, {"bus", 4}, {"vf", true}, {"vf_index", kVfIndex}}, error));
        machine.bus().attach(driver);
        if (board == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        HUX_ADAPTER_HANDLE pf_handle = nullptr, vf_handle = nullptr;
        if (HuxInitializeOs() == 0 && (pf_handle = Open(board->functions().at(0))) != nullptr &&
            (vf_handle = Open(board->functions().at(1))) != nullptr) {
            plimsk_hw* pf = &_HuxPlimskInterface(pf_handle)->Shared;
            plimsk_hw* vf = &_HuxPlimskInterface(vf_handle)->Shared;
            bool ok = true;

            // The switch manager: a port-map request and its answer.
            plimsk_mbx_info& sm = pf->mbx;
            ok = ok && sm.ops.connect(pf, &sm) == 0 && sm.ops.process(pf, &sm) == 0 && sm.ops.process(pf, &sm) == 0 &&
                 sm.state == PLIMSK_STATE_OPEN;
            UINT32 request[1];
            (void)plimsk_tlv_msg_init(request, PLIMSK_SM_MSG_LPORT_MAP);
            double cpu_start = cpu_ms();
            for (int i = 0; i < round_trips && ok; ++i) {
                pf->mac.dglort_map = 0xFFFF;
                ok = sm.ops.enqueue_tx(pf, &sm, request) == 0 && sm.ops.process(pf, &sm) == 0 &&
                     pf->mac.dglort_map == 0xFF000100u;
            }
            Report("PF and switch manager, 1 + 11 words", round_trips, cpu_ms() - cpu_start);

            // The PF and its VF: a 32-word self-test and its answer.
            pf->iov.num_vfs = 4;
            pf->iov.num_pools = 4;
            auto record = std::make_unique<plimsk_vf_info>();
            record->vf_idx = kVfIndex;
            plimsk_mbx_info& pf_side = record->mbx;
            plimsk_mbx_info& vf_side = vf->mbx;
            ok = ok && plimsk_pfvf_mbx_init(pf, &pf_side, plimsk_iov_msg_data_pf, kVfIndex) == 0 &&
                 pf_side.ops.connect(pf, &pf_side) == 0 && vf_side.ops.connect(vf, &vf_side) == 0;
            for (int i = 0; i < 2; ++i) {
                (void)pf_side.ops.process(pf, &pf_side);
                (void)vf_side.ops.process(vf, &vf_side);
            }
            ok = ok && pf_side.state == PLIMSK_STATE_OPEN && vf_side.state == PLIMSK_STATE_OPEN;
            UINT32 test[64] = {};
            ok = ok && plimsk_tlv_msg_test_create(test, 0x2FFE) == 0;
            cpu_start = cpu_ms();
            for (int i = 0; i < round_trips && ok; ++i) {
                vf_side.test_result = 1;
                ok = vf_side.ops.enqueue_tx(vf, &vf_side, test) == 0;
                for (int exchange = 0; exchange < 20 && vf_side.test_result != 0; ++exchange) {
                    (void)pf_side.ops.process(pf, &pf_side);
                    (void)vf_side.ops.process(vf, &vf_side);
                }
                ok = ok && vf_side.test_result == 0;
            }
            Report("PF and VF, 32 + 3 words", round_trips, cpu_ms() - cpu_start);
            result = ok ? 0 : 1;
        }
        if (vf_handle != nullptr)
            (void)HuxReleaseAdapter(vf_handle);
        if (pf_handle != nullptr)
            (void)HuxReleaseAdapter(pf_handle);
        (void)HuxExitOs();
    }
    hux::install_host(previous);
    return result;
}
