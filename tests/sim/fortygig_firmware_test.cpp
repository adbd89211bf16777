// The 40-gigabit firmware stand-in's commands, driven by hand through the
// physical function's rings: what each answers and the state it keeps.
#include "fortygig_admin_ring.h"

namespace fortygig_firmware_test {
namespace {

using fortygig_ring_test::AdminRingTest;

std::vector<uint8_t> Params(std::initializer_list<std::pair<unsigned, uint32_t>> fields32) {
    std::vector<uint8_t> p(16, 0);
    for (const auto& [at, value] : fields32)
        for (unsigned i = 0; i < 4 && at + i < 16; ++i)
            p[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return p;
}

class FirmwareTest : public AdminRingTest {
  protected:
    void SetUp() override {
        AdminRingTest::SetUp();
        BringUp();
    }
    // Resource 1 for reading (1) or writing (2).
    sim::AdminDescriptor Request(uint32_t access) { return Send(Command(0x0008, Params({{0, 1 | access << 16}}))); }
    sim::AdminDescriptor Release() { return Send(Command(0x0009, Params({{0, 1}}))); }
    // An NVM read or update of module 0 (byte offset and length).
    sim::AdminDescriptor Nvm(uint16_t opcode, uint32_t offset, uint16_t length, std::vector<uint8_t> data = {}) {
        data.resize(length);
        return Send(Command(opcode, Params({{0, static_cast<uint32_t>(length) << 16}, {4, offset}}),
                            opcode == 0x0703 ? 0x0400 : 0),
                    data, true);
    }
};

TEST_F(FirmwareTest, TheNvmResourceHasOneHolderAtATime) {
    sim::AdminDescriptor answer = Request(1);
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(P32(answer, 4), 3000u);
    host.advance_ns(1000000000ull);
    answer = Request(2);
    EXPECT_EQ(Retval(answer), 12); // EBUSY with the time left
    EXPECT_EQ(P32(answer, 4), 2000u);
    EXPECT_EQ(Retval(Release()), 0);
    answer = Request(2);
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(P32(answer, 4), 180000u);
    EXPECT_EQ(Retval(Release()), 0);
    // Another user's hold ends with its time-out.
    firmware().hold_nvm(30);
    EXPECT_EQ(P32(Request(1), 4), 30u);
    EXPECT_EQ(Retval(Release()), 1); // not ours to release
    host.advance_ns(30000000);
    EXPECT_EQ(Retval(Request(1)), 0);
    EXPECT_EQ(Retval(Send(Command(0x0008, Params({{0, 2 | 1u << 16}})))), 2); // no such resource
}

TEST_F(FirmwareTest, ATestsOwnAnswerStandsUntilItIsTakenBack) {
    firmware().answer(0x0008, [](const sim::AdminCommand&, sim::AdminReply& reply) { reply.set_retval(12); });
    EXPECT_EQ(Retval(Request(1)), 12);
    // An empty handler gives the opcode back to the stand-in.
    firmware().answer(0x0008, nullptr);
    EXPECT_EQ(Retval(Request(1)), 0);
    EXPECT_EQ(Retval(Release()), 0);
}

TEST_F(FirmwareTest, NvmReadsAndUpdatesOfModuleZero) {
    EXPECT_EQ(Retval(Nvm(0x0701, 0, 4)), 10); // EACCES without the resource
    Request(1);
    sim::AdminDescriptor answer = Nvm(0x0701, 2 * 0x15, 4);
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(SendData(next() - 1, 4), (std::vector<uint8_t>{0xFA, 0xFA, 0x00, 0x02})); // words 0x15, 0x16
    EXPECT_EQ(Retval(Nvm(0x0703, 0x100, 2, {1, 2})), 10);                               // the hold is for reading
    Release();
    Request(2);
    board().mark_read_only(0x80, 1);
    EXPECT_EQ(Retval(Nvm(0x0703, 0x100, 2, {0x34, 0x12})), 1); // EPERM: word 0x80
    EXPECT_NE(board().nvm()[0x80], 0x1234);
    answer = Nvm(0x0703, 0x102, 2, {0x34, 0x12});
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(board().nvm()[0x81], 0x1234);
    // The update's completion event carries its parameters.
    ASSERT_EQ(ReceiveHead(), 1u);
    EXPECT_EQ(Opcode(Event(0)), 0x0703);
    EXPECT_EQ(P32(Event(0), 4), 0x102u);
    EXPECT_EQ(P16(Event(0), 2), 2);
    struct Refused {
        uint32_t params0;
        uint32_t offset;
    };
    for (const Refused& r : {Refused{2u << 16 | 1u << 8, 0}, Refused{2u << 16, 2 * 32768 - 1}})
        EXPECT_EQ(Retval(Send(Command(0x0701, Params({{0, r.params0}, {4, r.offset}})), std::vector<uint8_t>(2))),
                  14); // another module, or past the image: EINVAL
    ExpectNoRefusal();
}

TEST_F(FirmwareTest, CapabilityListsAskForTheRoomTheyNeed) {
    const size_t elements = board().config().firmware.function_capabilities.size();
    sim::AdminDescriptor answer = Send(Command(0x000A, {}, 0), std::vector<uint8_t>(64), true);
    EXPECT_EQ(Retval(answer), 9); // ENOMEM
    EXPECT_EQ(static_cast<size_t>(Datalen(answer)), 32 * elements);
    answer = Send(Command(0x000A), std::vector<uint8_t>(1536), true);
    EXPECT_EQ(Retval(answer), 0);
    EXPECT_EQ(static_cast<size_t>(Datalen(answer)), 32 * elements);
    EXPECT_EQ(P32(answer, 4), elements);
    const std::vector<uint8_t> first = SendData(next() - 1, 32);
    EXPECT_EQ(first[0], 0x01);
    const std::vector<uint8_t> second = SendData(next() - 1, 64);
    EXPECT_EQ(second[32], 0x05);
    EXPECT_EQ(second[36], 0x03); // valid functions
    answer = Send(Command(0x000B), std::vector<uint8_t>(1536), true);
    EXPECT_EQ(P32(answer, 4), board().config().firmware.device_capabilities.size());
}

TEST_F(FirmwareTest, RegisterCommandsReachTheRegisterModel) {
    board().log_writes(true);
    sim::AdminDescriptor answer = Send(Command(0xFF03, Params({{4, sim::FortygigBoard::kPort}})));
    EXPECT_EQ(P32(answer, 12), board().config().port);
    Send(Command(0xFF04, Params({{4, 0x12A500}, {12, 7}})));
    EXPECT_EQ(board().registers().get(0x12A500), 7u);
    answer = Send(Command(0xFF07, Params({{0, 0x12A500}, {8, 0x3}, {12, 0x10}})));
    EXPECT_EQ(P32(answer, 4), 0x14u);
    Send(Command(0x0207, Params({{4, 0x1C0AC0}, {12, 0xABC}})));
    EXPECT_EQ(P32(Send(Command(0x0206, Params({{4, 0x1C0AC0}}))), 12), 0xABCu);
    EXPECT_EQ(board().values_written(0x1C0AC0), (std::vector<uint32_t>{0xABC}));
    EXPECT_EQ(Retval(Send(Command(0xFF03, Params({{4, 0x12A501}})))), 14);
}

TEST_F(FirmwareTest, AlternateRamAndItsWriteDone) {
    Send(Command(0x0900, Params({{0, 13}, {4, 0x80000001}, {8, 12}, {12, 0x80000000}})));
    sim::AdminDescriptor answer = Send(Command(0x0902, Params({{0, 13}, {8, 12}})));
    EXPECT_EQ(P32(answer, 4), 0x80000001u);
    EXPECT_EQ(P32(answer, 12), 0x80000000u);
    EXPECT_EQ(P16(Send(Command(0x0904)), 0) & 0x2, 0x2); // a reset is needed
    EXPECT_EQ(P16(Send(Command(0x0904)), 0) & 0x2, 0);
    EXPECT_EQ(Retval(Send(Command(0x0900, Params({{0, 2048}})))), 14);
    Send(Command(0x0901, Params({{0, 100}, {4, 2}}), 0x0400), {1, 0, 0, 0, 2, 0, 0, 0});
    Send(Command(0x0903, Params({{0, 100}, {4, 2}}), 0x0400), std::vector<uint8_t>(8), true);
    EXPECT_EQ(SendData(next() - 1, 8), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
}

TEST_F(FirmwareTest, AddressesAndPxe) {
    sim::AdminDescriptor answer = Send(Command(0x0107), std::vector<uint8_t>(24), true);
    EXPECT_EQ(P16(answer, 0), 0xD0);
    EXPECT_EQ(SendData(next() - 1, 6), (std::vector<uint8_t>{0x00, 0x1B, 0x21, 0x40, 0x00, 0x00}));
    Send(Command(0x0108, {0, 0, 0x11, 0x02, 0x66, 0x55, 0x44, 0x33}));
    EXPECT_EQ(firmware().mac(), (std::array<uint8_t, 6>{0x02, 0x11, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_TRUE(firmware().pxe_mode());
    Send(Command(0x0110, {2}));
    EXPECT_FALSE(firmware().pxe_mode());
}

TEST_F(FirmwareTest, LinkStatusAndItsEvents) {
    board().wire().plug_loopback();
    sim::AdminDescriptor answer = Send(Command(0x0607, {3}));
    EXPECT_EQ(P16(answer, 0) & 0x3, 1); // events on
    EXPECT_EQ(answer[sim::admin_field::kParams + 2], 24);
    EXPECT_EQ(answer[sim::admin_field::kParams + 4], 0x41);
    EXPECT_EQ(P16(answer, 8), 9728);
    sim::FortygigLink down = firmware().link();
    down.link_info = 0x40;
    firmware().set_link(down);
    ASSERT_EQ(ReceiveHead(), 1u);
    EXPECT_EQ(Opcode(Event(0)), 0x0607);
    EXPECT_EQ(Event(0)[sim::admin_field::kParams + 4], 0x40);
    EXPECT_EQ(P16(Send(Command(0x0607, {2})), 0) & 0x3, 0);
    firmware().set_link(firmware().link());
    EXPECT_EQ(ReceiveHead(), 1u); // events off: none
    // Abilities: the present ones follow the PHY configuration.
    Send(Command(0x0601, Params({{0, 1u << 3}, {4, 0x08 | 0x23u << 8}})));
    Send(Command(0x0600, {0}, 0x0200), std::vector<uint8_t>(536), true);
    std::vector<uint8_t> abilities = SendData(next() - 1, 8);
    EXPECT_EQ(abilities[0], 0x08);
    EXPECT_EQ(abilities[5], 0x03); // the restart bit is no ability
    Send(Command(0x0600, {2}, 0x0200), std::vector<uint8_t>(536), true);
    abilities = SendData(next() - 1, 8);
    EXPECT_EQ(abilities[3], 0x03); // report_init: the first values (CR4 and SR4)
    EXPECT_EQ(firmware().link().an_info & 0x60, 0x60);
    EXPECT_EQ(Retval(Send(Command(0x0603))), 14);
}

// The link the host sees follows the port's wire: unplugged it is down
// (0x0607 and the MAC status), a loopback plug or a partner brings it up,
// and each change posts a link-status event while those are on. A loop of
// the port's own (MAC loopback) gives link without a plug; a link the
// firmware took down stays down whatever the wire.
TEST_F(FirmwareTest, LinkFollowsTheWire) {
    constexpr uint32_t kMacStatus = 0x1E2420, kMacControl = 0x1E2000, kLinkUp = 0x40000000u;
    constexpr size_t kInfo = sim::admin_field::kParams + 4;
    sim::AdminDescriptor answer = Send(Command(0x0607, {3}));
    EXPECT_EQ(answer[kInfo], 0x40); // media, no link
    EXPECT_EQ(board().reg(kMacStatus), 3u << 27);
    EXPECT_EQ(ReceiveHead(), 0u);

    board().wire().plug_loopback();
    ASSERT_EQ(ReceiveHead(), 1u);
    EXPECT_EQ(Opcode(Event(0)), 0x0607);
    EXPECT_EQ(Event(0)[kInfo], 0x41);
    EXPECT_EQ(board().reg(kMacStatus), kLinkUp | 3u << 27);
    EXPECT_EQ(Send(Command(0x0607))[kInfo], 0x41);
    board().wire().unplug();
    ASSERT_EQ(ReceiveHead(), 2u);
    EXPECT_EQ(Event(1)[kInfo], 0x40);
    EXPECT_EQ(board().reg(kMacStatus) & kLinkUp, 0u);

    {
        sim::WirePort partner;
        sim::WirePort::tie(board().wire(), partner);
        ASSERT_EQ(ReceiveHead(), 3u);
        EXPECT_EQ(Event(2)[kInfo], 0x41);
        EXPECT_EQ(board().reg(kMacStatus) & kLinkUp, kLinkUp);
    } // the partner goes: the port is unplugged
    ASSERT_EQ(ReceiveHead(), 4u);
    EXPECT_EQ(Event(3)[kInfo], 0x40);

    board().reg_write(kMacControl, 0x8000);
    EXPECT_EQ(board().reg(kMacStatus) & kLinkUp, kLinkUp);
    ASSERT_EQ(ReceiveHead(), 5u);
    EXPECT_EQ(Event(4)[kInfo], 0x41);
    board().reg_write(kMacControl, 0);
    ASSERT_EQ(ReceiveHead(), 6u);
    EXPECT_EQ(Event(5)[kInfo], 0x40);

    // The firmware's link down (a restart without link-up): a plug changes
    // nothing and posts no event.
    Send(Command(0x0605, {0}));
    ASSERT_EQ(ReceiveHead(), 7u);
    board().wire().plug_loopback();
    EXPECT_EQ(Send(Command(0x0607))[kInfo], 0x40);
    EXPECT_EQ(board().reg(kMacStatus) & kLinkUp, 0u);
    EXPECT_EQ(ReceiveHead(), 7u);
}

TEST_F(FirmwareTest, TheSwitchKnowsItsElements) {
    Send(Command(0x0200), std::vector<uint8_t>(16 + 2 * 16), true);
    std::vector<uint8_t> config = SendData(next() - 1, 48);
    EXPECT_EQ(config[0], 2);  // reported
    EXPECT_EQ(config[2], 3);  // total
    EXPECT_EQ(config[16], 1); // the MAC, seid 2
    EXPECT_EQ(config[18], 2);
    EXPECT_EQ(P16(Slot(next() - 1), 0), 512); // continue from the VSI
    // A VSI under the MAC, then its parameters back.
    std::vector<uint8_t> properties(128, 0);
    properties[8] = 0x2A;
    sim::AdminDescriptor answer = Send(Command(0x0210, Params({{0, 2}})), properties);
    EXPECT_EQ(Retval(answer), 0);
    const uint16_t seid = P16(answer, 0);
    EXPECT_EQ(seid, 513);
    EXPECT_EQ(P16(answer, 4), 2); // in use
    answer = Send(Command(0x0212, Params({{0, seid}})), std::vector<uint8_t>(128), true);
    EXPECT_EQ(P16(answer, 2), 1);
    EXPECT_EQ(SendData(next() - 1, 9)[8], 0x2A);
    // MAC/VLAN elements: the removal answers per element.
    std::vector<uint8_t> element(16, 0);
    element[0] = 0x02;
    Send(Command(0x0250, Params({{0, 1 | (seid | 0x8000u) << 16}}), 0x0400), element);
    std::vector<uint8_t> two = element;
    two.insert(two.end(), 16, 0x0);
    two[16] = 0x04;
    answer = Send(Command(0x0251, Params({{0, 2 | (seid | 0x8000u) << 16}}), 0x0400), two);
    EXPECT_EQ(Retval(answer), 2);
    const std::vector<uint8_t> removed = SendData(next() - 1, 32);
    EXPECT_EQ(removed[12], 0);
    EXPECT_EQ(removed[28], 0xFF);
    Send(Command(0x0254, Params({{0, 0x0003 | 0x0003u << 16}, {4, seid}})));
    EXPECT_EQ(firmware().element(seid)->promiscuous, 0x0003);
    EXPECT_EQ(Retval(Send(Command(0x0243, Params({{0, 512}})))), 1); // the main VSI stays
    EXPECT_EQ(Retval(Send(Command(0x0243, Params({{0, seid}})))), 0);
    EXPECT_EQ(firmware().element(seid), nullptr);
    EXPECT_EQ(Retval(Send(Command(0x0212, Params({{0, seid}})), std::vector<uint8_t>(128), true)), 2);
}

TEST_F(FirmwareTest, RecordsAndAgentsAnswerWhatWasSet) {
    std::vector<uint8_t> tc(32, 0);
    tc[0] = 0x03;
    tc[16] = 0x11;
    Send(Command(0x0407, Params({{0, 512}}), 0x0400), tc);
    Send(Command(0x0400, Params({{0, 512}, {4, 50}, {8, 4}})));
    Send(Command(0x0408, Params({{0, 512}})), std::vector<uint8_t>(64), true);
    const std::vector<uint8_t> bw = SendData(next() - 1, 64);
    EXPECT_EQ(bw[0], 0x03);
    EXPECT_EQ(bw[16], 0x11);
    EXPECT_EQ(bw[36], 50);
    EXPECT_EQ(bw[40], 4);
    EXPECT_EQ(P16(Send(Command(0x0301, {0x05, 0x80})), 0) & 0xFF, 0x05);
    // LLDP: a TLV added, the MIB's length in datalen.
    const std::vector<uint8_t> tlv = {0x02, 0x07, 0x04, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    sim::AdminDescriptor answer = Send(Command(0x0A02, Params({{0, 9u << 16}}), 0x0400), tlv);
    EXPECT_EQ(Datalen(answer), 9);
    EXPECT_EQ(firmware().local_mib(), tlv);
    EXPECT_EQ(Retval(Send(Command(0x0A04, Params({{0, 2u << 16}}), 0x0400), {0x09, 0x09})), 2);
    // UDP tunnels: an index each, a port once.
    EXPECT_EQ(Send(Command(0x0B00, Params({{0, 4789}, {4, 0x0100}})))[sim::admin_field::kParams + 2], 0);
    EXPECT_EQ(Send(Command(0x0B00, Params({{0, 6081}})))[sim::admin_field::kParams + 2], 1);
    EXPECT_EQ(Retval(Send(Command(0x0B00, Params({{0, 4789}})))), 13);
    EXPECT_EQ(Retval(Send(Command(0x0B01, Params({{0, 5u << 16}})))), 2);
    EXPECT_EQ(Retval(Send(Command(0x0625))), 17);
}

} // namespace
} // namespace fortygig_firmware_test
