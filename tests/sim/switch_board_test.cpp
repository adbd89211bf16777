// The switch host-interface board model and its machine kind: the PCI face
// (identity, BARs, capabilities at their fixed offsets, the VPD read through
// the capability), the control registers (BAR4 permission, MAC address,
// the PF reset, the VF's queue reset), the VF's view of its PF's queue
// blocks, the mailbox windows with their control rule and the
// switch-manager stand-in's answer, and the faults on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/sim_host.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_machine.h"

namespace switch_board_test {
namespace {

using sim::SwitchBoard;
using sim::SwitchControlBlock;
using sim::SwitchQueueBlock;

struct SwitchMachine {
    sim::SimHost host;
    sim::Machine machine{host};
    sim::SwitchMachineBoard* board = nullptr;

    explicit SwitchMachine(nlohmann::json entry) {
        entry["kind"] = "switch";
        entry["name"] = "sw";
        entry["bus"] = 3;
        std::string error;
        board = static_cast<sim::SwitchMachineBoard*>(machine.add_board(entry, error));
        EXPECT_NE(board, nullptr) << error;
    }
    sim::PciFunction& function(unsigned f) { return *machine.bus().find(board->functions().at(f)); }
};

// The VPD bytes from an address, read as the library does: the address
// written with the flag clear, the flag polled, the data dword read.
std::vector<uint8_t> ReadVpd(sim::PciFunction& function, uint32_t address, uint32_t bytes) {
    std::vector<uint8_t> out;
    const uint32_t cap = sim::kSwitchVpdCapability;
    for (uint32_t a = address; a < address + bytes; a += 4) {
        function.config_write(cap, 4, (function.config_read(cap, 4) & 0xFFFFu) | a << 16);
        EXPECT_NE(function.config_read(cap, 4) & 0x80000000u, 0u);
        const uint32_t data = function.config_read(cap + 4, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(data >> (8 * i)));
    }
    out.resize(bytes);
    return out;
}

TEST(SwitchBoard, PciFaceOfPortFunctionsAndTheVf) {
    SwitchMachine m(nlohmann::json{{"functions", 2}, {"vf", true}, {"mac", "56:34:12:9A:78:56"}});
    ASSERT_EQ(m.board->functions().size(), 3u);
    struct Case {
        unsigned function;
        uint16_t device;
        bool global;
        bool vpd;
    };
    for (const Case& c : {Case{0, 0x15A4, true, true}, Case{1, 0x15A4, true, true}, Case{2, 0x15A5, false, false}}) {
        SCOPED_TRACE(c.function);
        sim::PciFunction& f = m.function(c.function);
        EXPECT_EQ(f.vendor(), 0x8086);
        EXPECT_EQ(f.device_id(), c.device);
        EXPECT_EQ(f.bars()[0].size, SwitchBoard::kRegisterBytes);
        EXPECT_EQ(f.bars()[2].size, SwitchBoard::kMsixBytes);
        EXPECT_EQ(f.bars()[4].size, c.global ? SwitchBoard::kGlobalBytes : 0u);
        EXPECT_EQ(f.capability_offset(0x10), sim::kSwitchPcieCapability);
        EXPECT_EQ(f.capability_offset(0x11), sim::kSwitchMsixCapability);
        EXPECT_EQ(f.capability_offset(0x03), c.vpd ? sim::kSwitchVpdCapability : 0u);
        // x8 at 8 GT/s, 128 MSI-X vectors.
        EXPECT_EQ(f.config_read(0x7C, 2), 0x0083u);
        EXPECT_EQ(f.config_read(0x82, 2), 0x0083u);
        EXPECT_EQ(f.config_read(0xB2, 2), 0x007Fu);
        EXPECT_EQ(f.command() & 0x6, 0x6);
    }
    // The port functions' global spaces are one.
    m.board->global_space->set(12, 0xABCD);
    EXPECT_EQ(m.host.physical().read(m.function(1).bars()[4].base + 12, 4), 0xABCDu);
    EXPECT_EQ(m.host.physical().read(m.function(0).bars()[4].base + 12, 4), 0xABCDu);
}

TEST(SwitchBoard, VpdHoldsThePortNumberAndReadsAnyAddress) {
    SwitchMachine m(nlohmann::json{{"functions", 2}});
    const std::vector<uint8_t> image = sim::SwitchVpdImage(4);
    EXPECT_EQ(m.board->registers[1]->vpd(), image);
    // The whole image, and three bytes from an unaligned address.
    EXPECT_EQ(ReadVpd(m.function(1), 0, static_cast<uint32_t>(image.size())), image);
    EXPECT_EQ(ReadVpd(m.function(1), 2, 3), std::vector<uint8_t>(image.begin() + 2, image.begin() + 5));
    // The image: identifier, read-only section with "VP" = "4", 0, end tag;
    // the bytes through the checksum keyword add up to 0.
    EXPECT_EQ(image.front(), 0x82);
    EXPECT_EQ(image.back(), 0x78);
    const std::vector<uint8_t> vp = {'V', 'P', 2, '4', 0};
    EXPECT_NE(std::search(image.begin(), image.end(), vp.begin(), vp.end()), image.end());
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < image.size(); ++i)
        sum = static_cast<uint8_t>(sum + image[i]);
    EXPECT_EQ(sum, 0);
    // A two-digit port.
    const std::vector<uint8_t> twelve = sim::SwitchVpdImage(12);
    const std::vector<uint8_t> vp12 = {'V', 'P', 2, '1', '2'};
    EXPECT_NE(std::search(twelve.begin(), twelve.end(), vp12.begin(), vp12.end()), twelve.end());
    // The fault: the flag never rises.
    m.board->registers[0]->faults().vpd_never_done = true;
    sim::PciFunction& f = m.function(0);
    f.config_write(sim::kSwitchVpdCapability, 4, 0x00040003);
    EXPECT_EQ(f.config_read(sim::kSwitchVpdCapability, 4) & 0x80000000u, 0u);
}

TEST(SwitchBoard, ControlRegistersAndThePfReset) {
    SwitchMachine m(nlohmann::json{{"functions", 2}, {"bar4", 1}, {"mac", "56:34:12:9A:78:56"}, {"fpga", true}});
    SwitchBoard& pf0 = *m.board->registers[0];
    SwitchBoard& pf1 = *m.board->registers[1];
    EXPECT_EQ(pf0.reg(0) & 0x4, 0u);
    EXPECT_EQ(pf1.reg(0) & 0x4, 0x4u);
    pf1.reg_write(0, 0); // the permission is not the function's to change
    EXPECT_EQ(pf1.reg(0) & 0x4, 0x4u);
    EXPECT_EQ(pf0.reg(0x29), 0x563412FFu);
    EXPECT_EQ(pf0.reg(0x28), 0xFF9A7856u);
    EXPECT_EQ(pf1.reg(0x28), 0xFF9A7857u);
    EXPECT_EQ(pf0.reg(0x1886A), 1u);
    // Enable bits read back; the reset turns the queues off, heads and
    // tails to 0, and its bit clears with the reset-done flag set.
    pf0.reg_write(0x8006 + 64 * 7, 0x4000);
    pf0.reg_write(0x8004 + 64 * 7, 5);
    pf0.reg_write(0x4006 + 64 * 255, 0xFD);
    pf0.reg_write(0x4005 + 64 * 255, 127);
    EXPECT_EQ(pf0.reg(0x8006 + 64 * 7), 0x4000u);
    pf0.reg_write(0x20C3, 0x20000011);
    EXPECT_EQ(pf0.reg(0x20C3), 0x11u);
    EXPECT_EQ(pf0.reg(0x8006 + 64 * 7), 0u);
    EXPECT_EQ(pf0.reg(0x8004 + 64 * 7), 0u);
    EXPECT_EQ(pf0.reg(0x4006 + 64 * 255), 0xFCu);
    EXPECT_EQ(pf0.reg(0x4005 + 64 * 255), 0u);
    EXPECT_EQ(pf0.reg(0x13000) & 0x100, 0x100u);
    EXPECT_EQ(pf0.counters().pf_resets, 1u);
    // Faults: a reset that never completes, DMA pending, stuck enables,
    // every register all ones.
    pf0.faults().reset_never_done = true;
    pf0.faults().dma_pending = true;
    pf0.reg_write(0x20C3, 0x20000000);
    EXPECT_EQ(pf0.reg(0x13000) & 0x100, 0u);
    EXPECT_EQ(pf0.reg(0x20C3) & 0x88, 0x88u);
    pf0.faults().enable_stuck = true;
    pf0.reg_write(0x8006, 0x4000);
    pf0.reg_write(0x8006, 0);
    EXPECT_EQ(pf0.reg(0x8006), 0x4000u);
    pf0.faults().all_ones = true;
    EXPECT_EQ(pf0.reg(0x29), 0xFFFFFFFFu);
}

TEST(SwitchBoard, VfSeesItsQueuesInItsPfsBlocks) {
    SwitchMachine m(nlohmann::json{{"vf", true}, {"mac", "56:34:12:9A:78:00"}});
    SwitchBoard& pf = *m.board->registers[0];
    SwitchBoard& vf = *m.board->registers[1];
    EXPECT_EQ(vf.config().queue_base, 248u);
    // Its MAC address in its first queue's ring base, as the PF left it.
    EXPECT_EQ(vf.reg(0x8000), 0x9A788000u);
    EXPECT_EQ(vf.reg(0x8001), 0xFF563412u);
    EXPECT_EQ(pf.reg(0x8000 + 64 * 248), 0x9A788000u);
    // Its queues 0-3 are the PF's 248-251; its other blocks read all ones
    // and ignore writes.
    vf.reg_write(0x4006 + 64 * 3, 0x1);
    EXPECT_EQ(pf.reg(0x4006 + 64 * 251), 0x1u);
    EXPECT_EQ(vf.reg(0x8007 + 64 * 4), 0xFFFFFFFFu);
    vf.reg_write(0x4006 + 64 * 4, 0x1);
    EXPECT_EQ(pf.reg(0x4006 + 64 * 252), 0u);
    // No BAR4 permission, no MAC in 0x28/0x29 (its mailbox window).
    EXPECT_EQ(vf.reg(0), 0u);
    EXPECT_EQ(vf.reg(0x29), 0u);
    // Register 0 bit 3 turns its queues off and clears with the write of 0.
    vf.reg_write(0x8006 + 64 * 1, 0x4000);
    vf.reg_write(0, 0x8);
    EXPECT_EQ(vf.reg(0x8006 + 64 * 1), 0u);
    EXPECT_EQ(vf.reg(0x4006 + 64 * 3), 0u);
    vf.reg_write(0, 0);
    EXPECT_EQ(vf.reg(0), 0u);
    EXPECT_EQ(vf.counters().vf_resets, 1u);
    vf.faults().reset_never_done = true;
    vf.reg_write(0, 0x8);
    vf.reg_write(0, 0);
    EXPECT_EQ(vf.reg(0) & 0x8, 0x8u);
}

TEST(SwitchBoard, MachineEntriesItRefusesAndItsDescription) {
    const std::pair<nlohmann::json, const char*> refusals[] = {
        {{{"functions", 0}}, "\"functions\" must be a number from 1 to 4"},
        {{{"functions", 5}}, "\"functions\" must be a number from 1 to 4"},
        {{{"device_id", "15A5"}}, "\"device_id\" must be a port function's id: 15A4, 15D0 or 15D5"},
        {{{"bar4", 2}, {"functions", 2}}, "\"bar4\" must name one of the port functions, or be -1"},
        {{{"vf", true}, {"vf_index", 64}}, "\"vf_index\" must be a number from 0 to 63"},
    };
    for (const auto& [fields, message] : refusals) {
        sim::SimHost host;
        sim::Machine machine(host);
        nlohmann::json entry = fields;
        entry["kind"] = "switch";
        entry["name"] = "sw";
        entry["bus"] = 3;
        std::string error;
        EXPECT_EQ(machine.add_board(entry, error), nullptr);
        EXPECT_EQ(error, std::string("sw: ") + message);
    }
    SwitchMachine m(nlohmann::json{{"functions", 2}, {"vf", true}, {"device_id", "15D0"}, {"bar4", -1}});
    const nlohmann::json described = m.board->describe();
    EXPECT_EQ(described["functions"], 2);
    EXPECT_EQ(described["vf"], true);
    EXPECT_EQ(described["device_id"], "15D0");
    EXPECT_EQ(described["bar4"], -1);
    EXPECT_EQ(described["vf_index"], 0);
    EXPECT_EQ(m.board->identity(), "8086:15D0 8086:0001");
}

TEST(SwitchBoard, MailboxWindowsControlsAndTheStandIn) {
    SwitchMachine m(nlohmann::json{{"vf", true}, {"vf_index", 5}});
    SwitchBoard& pf = *m.board->registers[0];
    SwitchBoard& vf = *m.board->registers[1];
    EXPECT_EQ(pf.reg(0x20C4), 0x2000u);
    // VF 5's words: the PF writes 0x18050-0x18057 (the VF's 0x20-0x27) and
    // reads 0x18058-0x1805F (the VF's 0x28-0x2F).
    pf.reg_write(0x18051, 0xA);
    vf.reg_write(0x2F, 0xB);
    EXPECT_EQ(vf.reg(0x21), 0xAu);
    EXPECT_EQ(pf.reg(0x1805F), 0xBu);
    // A ring shows on the other side until the clearing write.
    pf.reg_write(0x18805, 0x2);
    EXPECT_EQ(vf.reg(0x10), 0x8u);
    vf.reg_write(0x10, 0x18);
    EXPECT_EQ(vf.reg(0x10), 0u);
    vf.reg_write(0x10, 0x6);
    EXPECT_EQ(pf.reg(0x18805), 0x8u);
    const sim::SwitchMailbox::Control& vf_control = pf.mailbox().vf_control(5);
    EXPECT_EQ(vf_control.rings, 1u);
    EXPECT_EQ(vf_control.acknowledges, 1u);
    EXPECT_EQ(vf_control.clears, 1u);
    // The faults: header bits as each side reads the other's header, one
    // data word changed once.
    sim::SwitchMailbox::Faults& faults = pf.mailbox().faults();
    faults.pf_header_bits = 0x1000;
    faults.vf_header_bits = 0x2000;
    EXPECT_EQ(pf.reg(0x18058), 0x1000u);
    EXPECT_EQ(vf.reg(0x20), 0x2000u);
    faults.flip_next_data = 0xF0;
    EXPECT_EQ(vf.reg(0x21), 0xFAu);
    EXPECT_EQ(vf.reg(0x21), 0xAu);

    // The stand-in: a version-0 header rung at it is answered with version
    // 0 at positions 1, and the PF's control shows the ring.
    pf.reg_write(0x18600, 0x00010001);
    pf.reg_write(0x18842, 0x3A);
    EXPECT_EQ(pf.reg(0x18400), 0x00010001u);
    EXPECT_EQ(pf.reg(0x18842), 0x8u);
    EXPECT_EQ(pf.mailbox().sm_control().connects, 1u);
    EXPECT_EQ(pf.mailbox().manager().counters().answers, 1u);
    // Silent, it does not answer; a version-1 header with a request is
    // read and answered with the port map.
    pf.mailbox().manager().faults().silent = true;
    pf.reg_write(0x18842, 0x2);
    EXPECT_EQ(pf.mailbox().manager().counters().answers, 1u);
    pf.mailbox().manager().faults().silent = false;
    pf.reg_write(0x18601, 0x10100);
    pf.reg_write(0x18600, 0x00011002);
    pf.reg_write(0x18842, 0x2);
    EXPECT_EQ(pf.mailbox().manager().received().size(), 1u);
    EXPECT_EQ(pf.reg(0x18400) & 0xFFFF0FFFu, 0x0002000Cu) << "head 2, tail 12: an 11-word answer";
    EXPECT_EQ(pf.reg(0x18401), 0x10100u | 40u << 20);
}

} // namespace
} // namespace switch_board_test
