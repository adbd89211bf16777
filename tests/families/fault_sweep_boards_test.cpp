// A board of every family down its road with every step that can fail made
// to fail in turn (the rules of tests/families/fault_sweep.h): opened with
// the family's flags, started, its transmit and receive units on and its
// loopback set, a frame sent and received where the family has a frame
// path, an NVM word read and written and the checksum updated, a firmware
// command where the family's module sends them through the admin queue,
// stopped, reset, shown to work (its frame, or its NVM read against the
// model) and released. The 40-gigabit board has a second road, its RDMA
// engine's: brought up, an endpoint (queue pair, completion queue, tables)
// built, its queue pair flushed, the endpoint taken apart, the engine down
// and up again, and the adapter released with the engine up. The boards are
// the family rows' (sim/machines/board_families.h); each run has a machine
// of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/board_families.h"
#include "machines/machine.h"
#include "models/wire/frame.h"
#include "module5/chip/rumbel_ctrl.h"
#include "module5/zantor_i.h"
#include "module5/zantor_iwarp.h"
#include "tests/families/fault_sweep.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/frames.h"

namespace fault_sweep_boards_test {
namespace {

using hux_test::fault_sweep::Armed;
using hux_test::fault_sweep::Call;
using hux_test::fault_sweep::Positions;
using hux_test::fault_sweep::RunRoad;
using hux_test::fault_sweep::SweptFaults;
using hux_test::fault_sweep::Tallies;
using sim::BoardFamilyRow;
using sim::FaultKind;
using sim::FaultStep;

// The link reset answers the link down where no cable is plugged; the MAC
// loops all the same.
constexpr HUX_STATUS kLinkDown = 0xC86A2008u;
// The gigabit receive control and its strip-CRC bit (a MAC that keeps the
// FCS hands the frame up with it).
constexpr uint32_t kGigabitRctl = 0x0100, kRctlStripCrc = 0x04000000;
// The NVM word the road writes: below the checksum.
constexpr UINT32 kWord = 0x3E;
// The positions of each kind CI sweeps besides the first and the last.
constexpr uint64_t kSpread = 4;

// The roads swept: a board of each family, and the 40-gigabit board's RDMA
// engine ("fortygig/pf+rdma").
const char* const kRows[] = {"gigabit/pavu",      "tengig/second",      "fortygig/pf",
                             "fortygig/pf+rdma",  "newest/fpga",        "switch/pf",
                             "queue-pair/mellis", "hundred_meg/fennic", "first_tengig/sorvel"};
constexpr std::string_view kRdma = "+rdma";

const BoardFamilyRow* FindRow(std::string name) {
    if (name.ends_with(kRdma))
        name.resize(name.size() - kRdma.size());
    for (const BoardFamilyRow& row : sim::board_family_rows())
        if (row.name == name)
            return &row;
    return nullptr;
}

class BoardFaultSweep : public hux_test::SimMachineTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        row = FindRow(GetParam());
        ASSERT_NE(row, nullptr) << GetParam();
        rdma = std::string_view(GetParam()).ends_with(kRdma);
        InstallDriver();
        Build();
        AttachDriverToBus();
        ASSERT_EQ(Start(), 0u);
    }
    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // A fresh machine with the row's board on bus 2.
    void Build() {
        machine.reset();
        machine = std::make_unique<sim::Machine>(host);
        std::string error;
        board = machine->add_board(row->entry(), error);
        ASSERT_NE(board, nullptr) << error;
        if (board != nullptr)
            machine->bus().attach(*driver);
    }

    std::string FrameCheck() {
        std::array<uint8_t, 6> station{};
        if (HuxReadAdapterMacAddress(handle, station.data()) != 0)
            return "the MAC address unread";
        std::vector<uint8_t> frame = hux_test::TestFrame(200, station, 7);
        std::vector<uint8_t> sent = frame;
        const HUX_STATUS sent_status =
            HuxTransmitDataOnQueueAndConfirm(handle, 0, sent.data(), static_cast<UINT32>(sent.size()), 1000, nullptr);
        if (sent_status != 0)
            return "the frame's transmit answered " + std::to_string(sent_status);
        const hux_test::ReceivedFrame received = hux_test::ReceiveFrame(handle, hux_test::ReceiveRoad::Data);
        if (received.status != 0)
            return "the frame's receive answered " + std::to_string(received.status);
        if (row->family == "gigabit") {
            UINT32 rctl = 0;
            (void)HuxReadMacRegister32(handle, kGigabitRctl, &rctl);
            if ((rctl & kRctlStripCrc) == 0)
                sim::frame::append_fcs(frame);
        }
        return received.bytes == frame ? std::string() : "the frame came back changed";
    }

    HUX_STATUS SetLoopback() {
        HUX_LINK_SETTINGS settings = handle->LinkSettings;
        settings.LoopbackMode = static_cast<HUX_LOOPBACK_MODE>(row->loopback);
        HUX_LINK_STATE state{};
        state.Size = sizeof(state);
        const HUX_STATUS status = HuxResetLink(handle, &settings, &state);
        return status == kLinkDown ? 0 : status;
    }

    std::string NvmCheck(UINT32 word) {
        UINT16 value = 0;
        const HUX_STATUS status = HuxReadEeprom16(handle, word, &value);
        if (status != 0)
            return "the NVM read answered " + std::to_string(status);
        return value == (*board->nvm())[word] ? std::string() : "the NVM word read is not the model's";
    }

    bool HasAdminQueue() const { return row->family == "fortygig" || row->family == "newest"; }

    std::vector<Call> Road() {
        std::vector<Call> road;
        const sim::PciAddress address = board->functions().front();
        road.push_back(OpenCall(address));
        if (rdma)
            return RdmaRoad(road);
        FamilyRoad(road);
        return road;
    }

    Call ReleaseCall() {
        return {"release", [this] {
                    const HUX_STATUS status = HuxReleaseAdapter(handle);
                    if (status == 0)
                        handle = nullptr;
                    return status;
                }};
    }

    // The engine brought up; an endpoint's queue pair, completion queue and
    // tables built; its queue pair flushed and the flush's completion
    // awaited; the endpoint taken apart and the engine down. A build that
    // fails keeps what it built for the teardown, which the build asked
    // again runs first.
    std::vector<Call> RdmaRoad(std::vector<Call>& road) {
        road.push_back({"engine up", [this] { return _HuxZantorInitializeProtocolEngine(handle, 0, TRUE); }});
        road.push_back({"endpoint", [this] {
                            if (endpoint_built)
                                (void)_HuxZantorFreeIwarpResources(handle, &endpoint);
                            endpoint = {};
                            endpoint_built = true;
                            HUX_PE_INIT_IWARP_RESOURCES_INFO request{};
                            request.SourceMacAddress = mac.data();
                            request.ArpTableIndex = 1;
                            request.SourceIpv4Address = 0xC0A80A01u;
                            request.DestinationIpv4Address = 0xC0A80A02u;
                            request.SourcePort = 5001;
                            request.DestinationPort = 5001;
                            request.ProtectionDomainId = 1;
                            request.QueuePairId = 1;
                            request.CompletionQueueId = 1;
                            return _HuxZantorInitializeIwarpResources(handle, &request, &endpoint);
                        }});
        road.push_back({"flush",
                        [this] {
                            rumbel_sc_dev* dev = _HuxZantorInterface(handle)->PeShared;
                            rumbel_qp_flush_info info{};
                            info.sq = TRUE;
                            info.rq = TRUE;
                            if (rumbel_sc_qp_flush_wqes(&endpoint.QueuePair, &info, 0, TRUE) != RUMBEL_SUCCESS)
                                return 1u;
                            rumbel_ccq_cqe_info done{};
                            return rumbel_sc_poll_for_cqp_op_done(dev->cqp, RUMBEL_CQP_OP_FLUSH_WQES, &done) ==
                                               RUMBEL_SUCCESS &&
                                           !done.error
                                       ? 0u
                                       : 2u;
                        },
                        [this] {
                            return endpoint.QueuePair.flush_sq && endpoint.QueuePair.flush_rq
                                       ? std::string()
                                       : "the queues are not marked flushed";
                        },
                        // A flush the engine took and then completed with an
                        // error (or never completed) leaves its queues
                        // marked flushed, as a queue once flushed stays: the
                        // flush asked again sends nothing, so no completion
                        // comes. A flush refused before it had its entry
                        // marks nothing and is sent when asked again.
                        [this](HUX_STATUS again) {
                            return again == 2u && endpoint.QueuePair.flush_sq && endpoint.QueuePair.flush_rq;
                        }});
        road.push_back({"endpoint down", [this] {
                            const HUX_STATUS status = _HuxZantorFreeIwarpResources(handle, &endpoint);
                            if (status == 0)
                                endpoint_built = false;
                            return status;
                        }});
        road.push_back({"engine down", [this] { return _HuxZantorReleaseProtocolEngine(handle); }});
        road.push_back({"works", [this] { return _HuxZantorInitializeProtocolEngine(handle, 0, TRUE); }});
        road.push_back(ReleaseCall());
        return road;
    }

    Call OpenCall(sim::PciAddress address) {
        return {"open",
                [this, address] {
                    // A failed opening keeps its record for the
                    // caller to release.
                    if (handle != nullptr)
                        (void)HuxReleaseAdapter(handle);
                    handle = nullptr;
                    return Open(address, &handle, row->open_flags);
                },
                [this] { return handle != nullptr ? std::string() : "no handle"; }};
    }

    void FamilyRoad(std::vector<Call>& road) {
        if (row->offers.frame_path) {
            road.push_back({"start", [this] { return HuxStartAdapter(handle); }});
            road.push_back({"transmit unit", [this] { return HuxSetTransmitUnit(handle, TRUE); }});
            road.push_back({"receive unit", [this] { return HuxSetReceiveUnit(handle, TRUE); }});
            road.push_back({"loopback", [this] { return SetLoopback(); }});
            road.push_back({"frame", [this] { return FrameCheck().empty() ? 0u : 1u; }});
        }
        if (row->offers.nvm) {
            road.push_back({"NVM read",
                            [this] {
                                UINT16 value = 0;
                                return HuxReadEeprom16(handle, kWord, &value);
                            },
                            [this] { return NvmCheck(kWord); }});
        }
        if (row->offers.nvm_writes) {
            road.push_back({"NVM write", [this] {
                                written = static_cast<UINT16>((*board->nvm())[kWord] ^ 0x00FF);
                                return HuxWriteEeprom16(handle, kWord, written);
                            }});
            road.push_back({"checksum update", [this] { return HuxUpdateEepromChecksum(handle); },
                            [this] {
                                return (*board->nvm())[kWord] == written ? std::string()
                                                                         : "the word never reached the NVM";
                            }});
        }
        if (HasAdminQueue()) {
            road.push_back({"firmware command", [this] {
                                // Get version: a direct command with no buffer.
                                std::array<UINT8, 32> desc{};
                                desc[1] = 0x20; // SI
                                desc[2] = 0x01;
                                return HuxSendAdminQCmd(handle, desc.data(), 32, nullptr, 0, FALSE);
                            }});
        }
        if (row->offers.frame_path)
            road.push_back({"stop", [this] { return HuxStopAdapter(handle); }});
        road.push_back({"reset", [this] { return HuxResetAdapter(handle); }});
        if (row->offers.frame_path) {
            road.push_back({"works", [this] {
                                HUX_STATUS status = HuxStartAdapter(handle);
                                if (status == 0)
                                    status = HuxSetTransmitUnit(handle, TRUE);
                                if (status == 0)
                                    status = HuxSetReceiveUnit(handle, TRUE);
                                if (status == 0)
                                    status = SetLoopback();
                                if (status == 0 && !FrameCheck().empty())
                                    status = 1;
                                const HUX_STATUS stopped = HuxStopAdapter(handle);
                                return status != 0 ? status : stopped;
                            }});
        } else if (row->offers.nvm) {
            road.push_back({"works",
                            [this] {
                                UINT16 value = 0;
                                return HuxReadEeprom16(handle, 0, &value);
                            },
                            [this] { return NvmCheck(0); }});
        }
        road.push_back(ReleaseCall());
    }

    void Release() {
        if (endpoint_built && handle != nullptr)
            (void)_HuxZantorFreeIwarpResources(handle, &endpoint);
        endpoint_built = false;
        ReleaseOpenAdapters();
        handle = nullptr;
    }

    const BoardFamilyRow* row = nullptr;
    std::unique_ptr<sim::Machine> machine;
    sim::Board* board = nullptr;
    HUX_ADAPTER_HANDLE handle = nullptr;
    UINT16 written = 0;
    bool rdma = false;
    HUX_PE_IWARP_RESOURCES_INFO endpoint{};
    bool endpoint_built = false;
    std::array<UINT8, 6> mac = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x01};
};

// Positions CI sweeps besides the spread, each guarding a mend: the
// `offset`-th step of its kind within its call (counted from 1).
struct Pinned {
    const char* road;
    const char* call;
    FaultStep step;
    FaultKind kind;
    uint64_t offset;
    const char* guards;
};

const Pinned kPinned[] = {
    {"fortygig/pf", "start", FaultStep::Command, FaultKind::Busy, 2,
     "the start's MAC configuration refused after the host memory cache was built: the start asked again builds "
     "it once, and the release frees its block and object array"},
    {"fortygig/pf", "loopback", FaultStep::Command, FaultKind::Error, 21,
     "a register write of the MAC loopback refused by the firmware: the link reset answers the failure"},
    {"fortygig/pf+rdma", "release", FaultStep::Command, FaultKind::Error, 1,
     "the engine's first destroy refused in the adapter's release: the release takes the engine down all the same"},
    {"tengig/second", "open", FaultStep::HostAllocation, FaultKind::Refused, 31,
     "the open's queue arrays refused: the open answers the failure"},
    {"hundred_meg/fennic", "start", FaultStep::HostAllocation, FaultKind::Refused, 7,
     "the start's station-address command refused its copies, and the disable command after it too: the start "
     "asked again gives the command unit its first block"},
    {"hundred_meg/fennic", "loopback", FaultStep::HostAllocation, FaultKind::Refused, 1,
     "the configure command's copies refused: the link reset answers the failure, not the missing link"},
};

TEST_P(BoardFaultSweep, EveryStepFailsInTurn) {
    const std::string road_name = GetParam();
    const hux_test::fault_sweep::RoadSteps clean =
        RunRoad(host, *driver, Road(), nullptr, nullptr, [this] { Release(); });
    ASSERT_FALSE(HasFailure()) << "the clean run";
    for (const auto& [step, kind] : SweptFaults()) {
        const uint64_t count = clean.total[static_cast<size_t>(step)];
        RecordProperty(std::string(sim::FaultStepName(step)) + " positions", static_cast<int>(count));
        std::vector<uint64_t> positions = Positions(count, kSpread);
        for (const Pinned& pinned : kPinned)
            if (pinned.road == road_name && pinned.step == step && pinned.kind == kind) {
                const auto found = clean.call_starts.find(pinned.call);
                ASSERT_NE(found, clean.call_starts.end()) << pinned.call;
                positions.push_back(found->second[static_cast<size_t>(step)] + pinned.offset);
            }
        auto& tally = Tallies()[{road_name, step, kind}];
        for (uint64_t position : std::set<uint64_t>(positions.begin(), positions.end())) {
            Build();
            const Armed fault{step, kind, position};
            (void)RunRoad(host, *driver, Road(), &fault, &tally, [this] { Release(); });
        }
    }
    hux_test::fault_sweep::PrintTallies(road_name);
}

std::string RowName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '/' || c == '-' || c == '+')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, BoardFaultSweep, ::testing::ValuesIn(kRows), RowName);

} // namespace
} // namespace fault_sweep_boards_test
