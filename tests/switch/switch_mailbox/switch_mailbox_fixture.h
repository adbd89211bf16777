// The mailbox tests on a switch board of the machine kind "switch": one
// port function (PF) and a VF it serves as its VF 3, the library started
// with the driver stand-in, both opened from one scan with the repair
// programs' flags. The PF's mailbox to the switch manager and the VF's to
// the PF are the ones the open set up (closed: nothing in the library
// connects them); the PF's mailbox for the VF is made by the test in a VF
// record, as the SR-IOV operations take it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "machines/machine_switch.h"
#include "os/os_i.h"
#include "plimsk_api.h"
#include "plimsk_i.h"
#include "plimsk_mbx.h"
#include "plimsk_tlv.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scanned_locations.h"

namespace switch_mailbox_test {

inline constexpr unsigned kVfIndex = 3;
inline constexpr UINT8 kVfMac[6] = {0x56, 0x34, 0x12, 0x9A, 0x78, 0xD6}; // the PF's plus 0x80

class SwitchMailboxTest : public hux_test::SimMachineTest {
  protected:
    static constexpr unsigned kPf = 0, kVf = 1;

    void TearDown() override {
        (void)HuxEnableDebugPrint(0);
        SimMachineTest::TearDown();
        machine.reset();
    }
    sim::PciBus& MachineBus() override { return machine->bus(); }

    // The board (fields beyond the defaults), the library started, one scan.
    void StartSwitch(nlohmann::json fields = nlohmann::json::object()) {
        machine = std::make_unique<sim::Machine>(host);
        nlohmann::json entry = {{"kind", "switch"}, {"name", "sw"},         {"bus", 4},
                                {"vf", true},       {"vf_index", kVfIndex}, {"mac", "56:34:12:9A:78:56"}};
        entry.update(fields);
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine->add_board(entry, error));
        ASSERT_NE(board, nullptr) << error;
        StartWithDriver();
        scanned = hux_test::ScanLocations();
    }

    HUX_ADAPTER_HANDLE OpenFunction(unsigned function, UINT32 flags = hux_test::kToolFlags) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(hux_test::OpenScanned(scanned, board->functions().at(function), &handle, flags), 0u);
        return handle;
    }
    // The PF opened (and the VF with `with_vf`), their chip records kept.
    void OpenBoth(bool with_vf = true, UINT32 flags = hux_test::kToolFlags) {
        pf = &_HuxPlimskInterface(OpenFunction(kPf, flags))->Shared;
        if (with_vf)
            vf = &_HuxPlimskInterface(OpenFunction(kVf, flags))->Shared;
    }

    sim::SwitchMailbox& Model() { return board->registers.at(kPf)->mailbox(); }
    sim::SwitchManager& Manager() { return Model().manager(); }

    // ---- the PF-VF link ---------------------------------------------------------------------
    // The PF's record of the VF, its mailbox for VF 3 set up, with the
    // VF's address and the VLANs given; the PF sized for 4 VFs.
    void MakeVfRecord() {
        pf->iov.num_vfs = 4;
        pf->iov.num_pools = 4;
        record = std::make_unique<plimsk_vf_info>();
        record->vf_idx = kVfIndex;
        std::memcpy(record->mac, kVfMac, 6);
        ASSERT_EQ(plimsk_pfvf_mbx_init(pf, &record->mbx, plimsk_iov_msg_data_pf, kVfIndex), 0);
    }
    plimsk_mbx_info& PfSide() { return record->mbx; }
    plimsk_mbx_info& VfSide() { return vf->mbx; }

    // A mailbox as an open leaves it: closed, processing nothing, queueing
    // nothing.
    static void ExpectClosed(plimsk_hw* hw, plimsk_mbx_info& mbx) {
        EXPECT_EQ(mbx.state, PLIMSK_STATE_CLOSED);
        EXPECT_EQ(mbx.ops.process(hw, &mbx), 0);
        const UINT32 msg[1] = {0x10001u};
        EXPECT_EQ(mbx.ops.enqueue_tx(hw, &mbx, msg), -511);
    }

    // Both ends connected and brought to OPEN.
    void ConnectLink() {
        ASSERT_EQ(PfSide().ops.connect(pf, &PfSide()), 0);
        ASSERT_EQ(VfSide().ops.connect(vf, &VfSide()), 0);
        Exchange(2);
        ASSERT_EQ(PfSide().state, PLIMSK_STATE_OPEN);
        ASSERT_EQ(VfSide().state, PLIMSK_STATE_OPEN);
    }
    // Rounds of one process on each side, the PF first.
    void Exchange(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            (void)PfSide().ops.process(pf, &PfSide());
            (void)VfSide().ops.process(vf, &VfSide());
        }
    }
    // Rounds until both sides are OPEN with no words queued or in flight
    // (at most 40); the count.
    int Settle() {
        for (int i = 1; i <= 40; ++i) {
            Exchange(1);
            if (PfSide().state == PLIMSK_STATE_OPEN && VfSide().state == PLIMSK_STATE_OPEN &&
                plimsk_fifo_empty(&PfSide().tx) && plimsk_fifo_empty(&VfSide().tx) && PfSide().tail_len == 0 &&
                VfSide().tail_len == 0)
                return i;
        }
        return -1;
    }

    // ---- the switch-manager link -----------------------------------------------------------
    plimsk_mbx_info& Sm() { return pf->mbx; }
    INT32 SmProcess() { return Sm().ops.process(pf, &Sm()); }
    // Connected and through the handshake: two exchanges.
    void ConnectSm() {
        ASSERT_EQ(Sm().ops.connect(pf, &Sm()), 0);
        ASSERT_EQ(SmProcess(), 0);
        ASSERT_EQ(SmProcess(), 0);
        ASSERT_EQ(Sm().state, PLIMSK_STATE_OPEN);
    }
    // Processes until the link is OPEN with nothing left to send either
    // way and all the stand-in wrote read (at most 20); the count.
    int SmSettle() {
        for (int i = 1; i <= 20; ++i) {
            (void)SmProcess();
            if (Sm().state == PLIMSK_STATE_OPEN && plimsk_fifo_empty(&Sm().tx) && Sm().tail_len == 0 &&
                Manager().unsent_words() == 0 && Sm().head == Manager().tail())
                return i;
        }
        return -1;
    }
    // The port map asked for and taken (the host state twice).
    void TakePortMap(UINT32 map = 0xFF000100u) {
        BOOLEAN ready = TRUE;
        ASSERT_EQ(pf->mac.ops.get_host_state(pf, &ready), 0);
        EXPECT_FALSE(ready);
        ASSERT_EQ(pf->mac.ops.get_host_state(pf, &ready), 0);
        EXPECT_TRUE(ready);
        ASSERT_EQ(pf->mac.dglort_map, map);
    }
    // The ids of the messages the stand-in received, in order.
    std::vector<uint16_t> ReceivedIds() const {
        std::vector<uint16_t> ids;
        for (const sim::SwitchManagerMessage& m : board->registers.at(kPf)->mailbox().manager().received())
            ids.push_back(m.id);
        return ids;
    }

    std::string Messages() const {
        std::string all = host.file_content("/var/log/kelvadrv.log");
        for (const auto& line : host.syslog_lines())
            all += line;
        return all;
    }

    std::unique_ptr<sim::Machine> machine;
    sim::SwitchMachineBoard* board = nullptr;
    std::vector<HUX_DEVICE_LOCATION> scanned;
    plimsk_hw* pf = nullptr;
    plimsk_hw* vf = nullptr;
    std::unique_ptr<plimsk_vf_info> record;
};

} // namespace switch_mailbox_test
