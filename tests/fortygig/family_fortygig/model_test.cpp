// The board model's pieces the family's tests lean on, without an opened
// adapter: the wake-up filters' matches, the port VLAN's admission and
// stripping, and the autoload walk over the entry types.
#include <gtest/gtest.h>

#include "models/fortygig/fortygig_autoload.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_vsi.h"

namespace family_fortygig_test {
namespace model_test {
namespace {

std::vector<uint8_t> Frame(std::array<uint8_t, 6> destination, std::optional<uint16_t> vlan = std::nullopt) {
    std::vector<uint8_t> frame(destination.begin(), destination.end());
    frame.insert(frame.end(), {0x02, 0, 0, 0, 0, 1});
    if (vlan)
        frame.insert(frame.end(), {0x81, 0x00, static_cast<uint8_t>(*vlan >> 8), static_cast<uint8_t>(*vlan)});
    frame.insert(frame.end(), {0x08, 0x00});
    frame.resize(frame.size() + 46, 0);
    return frame;
}

TEST(FortygigBoardModel, WakeUpMatchesByFilter) {
    sim::FortygigBoard board;
    const std::array<uint8_t, 6> mac = board.firmware().mac();
    const std::array<uint8_t, 6> broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> magic = Frame(mac);
    magic.insert(magic.begin() + 20, 6, 0xFF);
    for (int k = 0; k < 16; ++k)
        magic.insert(magic.begin() + 26 + 6 * k, mac.begin(), mac.end());
    struct Case {
        uint32_t control;
        std::vector<uint8_t> frame;
        bool wakes;
    };
    const Case cases[] = {
        {0x2, magic, true},                                                  // the magic frame
        {0x2, Frame(broadcast), false},                                      // no group filter
        {0x8, Frame(broadcast), true},                                       // broadcast
        {0x8, Frame({0x01, 0x00, 0x5E, 0, 0, 1}), true},                     // multicast
        {0x8, Frame(mac), false},                                            // unicast
        {0x0, magic, false},                                                 // no filter on
        {0x2, std::vector<uint8_t>(magic.begin(), magic.end() - 60), false}, // cut short of its copies
    };
    for (const Case& c : cases) {
        board.reg_write(sim::FortygigWakeupBlock::kControl, c.control);
        board.reg_write(sim::FortygigWakeupBlock::kStatus, 0xFFFFFFFFu);
        board.wakeup().frame_received(c.frame);
        EXPECT_EQ(board.reg(sim::FortygigWakeupBlock::kStatus), c.wakes ? 0x6u : 0u) << c.control;
    }
}

TEST(FortygigBoardModel, PortVlanAdmitsAndStrips) {
    sim::FortygigFirmware::Element vsi;
    vsi.properties[8] = 100; // pvid
    const std::array<uint8_t, 6> to = {0x02, 0, 0, 0, 0, 2};
    struct Case {
        uint8_t flags;
        std::optional<uint16_t> vlan;
        bool admitted;
        std::optional<uint16_t> kept; // the tag the queue sees
    };
    const Case cases[] = {
        {0x1F, 100, true, 100}, // port VLAN, tag kept
        {0x1F, 101, false, {}}, // another VLAN
        {0x1F, {}, true, {}},   // untagged
        {0x07, 100, true, {}},  // port VLAN, tag stripped
        {0x05, {}, false, {}},  // tagged frames only
        {0x06, 100, false, {}}, // untagged frames only
        {0x03, 101, true, 101}, // no port VLAN: left alone
        {0x00, 7, true, 7},     // the default record
    };
    for (const Case& c : cases) {
        vsi.properties[12] = c.flags;
        std::vector<uint8_t> frame = Frame(to, c.vlan);
        EXPECT_EQ(sim::fortygig_vsi::Admits(vsi, frame), c.admitted) << int(c.flags);
        if (!c.admitted)
            continue;
        sim::fortygig_vsi::OnReceive(vsi, frame);
        EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), c.kept) << int(c.flags);
    }
    // Sending inserts the pvid into an untagged frame only.
    vsi.properties[12] = 0x1F;
    std::vector<uint8_t> frame = Frame(to);
    sim::fortygig_vsi::OnSend(vsi, frame);
    EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), 100);
    frame = Frame(to, 5);
    sim::fortygig_vsi::OnSend(vsi, frame);
    EXPECT_EQ(sim::fortygig_vsi::TagOf(frame), 5);
}

TEST(FortygigBoardModel, AutoloadWalkTakesTypesOneAndTwo) {
    std::vector<uint16_t> nvm(0x200, 0);
    std::vector<uint16_t> module = {0};
    auto dword = [&](uint32_t v) { module.insert(module.end(), {uint16_t(v), uint16_t(v >> 16)}); };
    dword(0x1000 << 4 | 1), dword(0xAABBCCDD); // one register
    dword(3), module.push_back(2 * 32 | 1);    // type 3: 3 + 32 x 2 x 2 words
    module.insert(module.end(), 128, 0xEEEE);
    dword(4), module.push_back(32 | 0); // type 4: 3 + (4 + 2) x 2 words
    module.insert(module.end(), 12, 0xEEEE);
    dword(0x2000 << 4 | 2), module.push_back(2 * 32 | 2 << 3); // two registers 128 bytes apart
    dword(1), dword(2);
    module.insert(module.end(), {9, 0, 0}); // another type: 3 words
    module[0] = static_cast<uint16_t>(module.size());
    nvm[59] = 0x40;
    std::copy(module.begin(), module.end(), nvm.begin() + 0x40);
    const std::vector<sim::FortygigAutoload::Load> loads = sim::FortygigAutoload::Walk(nvm, 59);
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].offset, 0x1000u);
    EXPECT_EQ(loads[0].value, 0xAABBCCDDu);
    EXPECT_EQ(loads[1].offset, 0x2000u);
    EXPECT_EQ(loads[2].offset, 0x2080u);
    EXPECT_EQ(loads[2].value, 2u);
}

} // namespace
} // namespace model_test
} // namespace family_fortygig_test
