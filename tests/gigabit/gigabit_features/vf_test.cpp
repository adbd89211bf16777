// Virtual functions of the 0x10C9 board opened as adapters: the open that
// holds the PF, the start with its reset handshake through the mailbox,
// the register window's bounds, the configuration space through the PF,
// the filled slots, traffic on the VF's own rings and the release.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/device_i.h"
#include "features_fixture.h"
#include "module0/chip/tarsk_hw.h"
#include "module0/chip/tarsk_mbx.h"
#include "module0/chip/tarsk_vf.h"

namespace {

using hux_test::GigabitFeaturesTest;

class VfTest : public GigabitFeaturesTest {
  protected:
    // The board with four VFs, two of them enabled through the PF.
    // The PF opened with `flags` (transmit and receive: its mailbox set up).
    void EnableTwo(UINT32 flags = hux_test::kToolFlags) {
        board = &Zelmoran(4);
        pf = OpenOrFail(2, 0, flags);
        ASSERT_NE(pf, nullptr);
        ASSERT_EQ(HuxEnableVirtualDevices(pf, 2, TRUE), 0u);
        vfs = ScanVfs(pf);
        ASSERT_EQ(vfs.size(), 2u);
    }

    HUX_STATUS OpenVf(unsigned v, HUX_ADAPTER_HANDLE* handle, UINT32 flags = hux_test::kToolFlags) {
        return HuxInitializeAdapter(vfs[v], nullptr, handle, flags);
    }

    sim::GigabitServerBoard* board = nullptr;
    HUX_ADAPTER_HANDLE pf = nullptr;
    std::vector<HUX_DEVICE_LOCATION> vfs;
};

TEST_F(VfTest, OpenStartRegistersConfigAndRelease) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    const UINT32 before = OpenCount();
    HUX_ADAPTER_HANDLE vf = nullptr;
    const uint64_t virtual_start = host.now_ns();
    const std::clock_t cpu_start = std::clock();
    ASSERT_EQ(OpenVf(1, &vf), 0u);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(OpenCount(), before + 2) << "the VF and the PF it holds";
    HUX_ADAPTER_HANDLE held = vf->VirtualAdapter.PhysHandle;
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, pf);

    ASSERT_EQ(HuxStartAdapter(vf), 0u);
    const uint64_t virtual_ns = host.now_ns() - virtual_start;
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::printf("one VF open and start: %.3f ms virtual, %.3f ms host CPU\n", virtual_ns / 1e6, cpu_ms);

    const auto& received = board->sriov->pf_received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].vf, 1u);
    EXPECT_EQ(received[0].words[0] & 0xFFFFu, 1u) << "reset";
    EXPECT_EQ(received[1].words[0] & 0xFFFFu, 2u) << "MAC address";
    UINT8 mac[6] = {};
    ASSERT_EQ(HuxReadAdapterMacAddress(vf, mac), 0u);
    sim::GigabitBoard& regs = *board->registers[0];
    const uint32_t low = regs.registers().get(0x5400 + 8), high = regs.registers().get(0x5404 + 8);
    const UINT8 expected[6] = {static_cast<UINT8>(low),       static_cast<UINT8>(low >> 8),
                               static_cast<UINT8>(low >> 16), static_cast<UINT8>(low >> 24),
                               static_cast<UINT8>(high),      static_cast<UINT8>(high >> 8)};
    EXPECT_EQ(0, std::memcmp(mac, expected, 6)) << "receive-address entry 1";

    // The register window: 16 KB; offsets outside the VF map are read with
    // a message.
    ASSERT_EQ(HuxEnableDebugPrint(0x2), 0u);
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(vf, 0x3FFC, &value), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Read of illegal register offset 0x03ffc"),
              std::string::npos);
    EXPECT_EQ(HuxReadMacRegister32(vf, 0x0008, &value), 0u);
    EXPECT_EQ(value, regs.data_path().status_register()) << "STATUS mirrors the PF's";
    EXPECT_EQ(HuxReadMacRegister32(vf, 0x4000, &value), 0xC86A2006u);
    // VF configuration dwords through the PF's window: the id fields read
    // 0xFFFF as a VF's do, the subsystem ids are the PF's.
    UINT32 id = 0;
    EXPECT_EQ(_HuxOmbrelVirtReadPciConfig32(vf, 0, &id), 0u);
    EXPECT_EQ(id, 0xFFFFFFFFu);
    UINT32 subsystem = 0;
    EXPECT_EQ(_HuxOmbrelVirtReadPciConfig32(vf, 0x2C / 4, &subsystem), 0u);
    EXPECT_EQ(subsystem, board->sriov->function().peek32(0x2C));

    // The VF fills 68 slots of the table; the others stay empty.
    const auto* slots = reinterpret_cast<void* const*>(&vf->NdiFunctions);
    size_t filled = 0;
    for (size_t i = 0; i < sizeof(vf->NdiFunctions) / sizeof(void*); ++i)
        filled += slots[i] != nullptr;
    EXPECT_EQ(filled, 68u);
    // Slots the VF does not fill.
    BOOLEAN overheated = FALSE;
    EXPECT_EQ(HuxCheckOverheating(vf, &overheated), 0xC86A0003u);

    ASSERT_EQ(HuxReleaseAdapter(vf), 0u);
    EXPECT_EQ(OpenCount(), before) << "the PF released with it";
}

TEST_F(VfTest, ABusScanLocationOfAVfIsRefused) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    HUX_ADAPTER_HANDLE handle = nullptr;
    const sim::PciAddress address = board->sriov->capability().vf_address(0);
    // The VF's id fields read 0xFFFF, so the bus scan lists no function
    // there and the open finds no such slot.
    EXPECT_EQ(OpenBySlot(address, &handle), 0xC86A4006u);
}

} // namespace

namespace {

HUX_VIRTUAL_MAIL_MSG Mail(UINT16 vf, std::vector<UINT32> words) {
    HUX_VIRTUAL_MAIL_MSG message{};
    message.VfNumber = vf;
    message.MsgSize = static_cast<UINT16>(words.size());
    for (size_t i = 0; i < words.size() && i < 16; ++i)
        message.MsgData[i] = words[i];
    return message;
}

TEST_F(VfTest, MailboxBothWays) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo(hux_test::kTxRxFlags));
    board->sriov->stand_ins().pf = false; // the library is the PF
    board->sriov->post_from_vf(1, {0x00000007, 0x11223344, 0x55667788});
    HUX_VIRTUAL_MAIL_MSG in = Mail(1, {0, 0, 0});
    ASSERT_EQ(HuxReceiveVirtualMail(pf, &in), 0u);
    EXPECT_EQ(in.MsgData[0], 0x7u);
    EXPECT_EQ(in.MsgData[1], 0x11223344u);
    EXPECT_EQ(in.MsgData[2], 0x55667788u);
    // The read leaves the event set: a second receive reads the message
    // again, until the PF's next write clears the stale event.
    HUX_VIRTUAL_MAIL_MSG again = Mail(1, {0});
    ASSERT_EQ(HuxReceiveVirtualMail(pf, &again), 0u);
    EXPECT_EQ(again.MsgData[0], 0x7u);
    HUX_VIRTUAL_MAIL_MSG reply = Mail(1, {0x80000007u});
    ASSERT_EQ(HuxSendVirtualMail(pf, &reply), 0u);
    HUX_VIRTUAL_MAIL_MSG none = Mail(1, {0});
    const uint64_t start = host.now_ns();
    EXPECT_EQ(HuxReceiveVirtualMail(pf, &none), 0xC86A0004u);
    EXPECT_GE(host.now_ns() - start, 1000000000u) << "a thousand polls 1 ms apart";

    HUX_VIRTUAL_MAIL_MSG out = Mail(0, {0x00000101, 0xCAFEF00D});
    ASSERT_EQ(HuxSendVirtualMail(pf, &out), 0u);
    ASSERT_FALSE(board->sriov->vf_received().empty());
    EXPECT_EQ(board->sriov->vf_received().back().vf, 0u);
    EXPECT_EQ(board->sriov->vf_received().back().words[0], 0x101u);
    EXPECT_EQ(board->sriov->vf_received().back().words[1], 0xCAFEF00Du);

    HUX_VIRTUAL_MAIL_MSG big = Mail(0, std::vector<UINT32>(16, 1));
    big.MsgSize = 17;
    EXPECT_NE(HuxSendVirtualMail(pf, &big), 0u) << "17 words";
    HUX_VIRTUAL_MAIL_MSG far = Mail(16, {1});
    EXPECT_EQ(HuxSendVirtualMail(pf, &far), 1u) << "mailbox 16";
    EXPECT_EQ(HuxReceiveVirtualMail(pf, &far), 1u);
    UINT32 word = 0;
    EXPECT_EQ(tarsk_read_mbx_pf(_HuxOmbrelHw(pf), &word, 1, 16), -15);
    EXPECT_EQ(tarsk_write_mbx_pf(_HuxOmbrelHw(pf), &word, 1, 16), -15);
}

TEST_F(VfTest, VfMailAndItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(0, &vf), 0u);
    // Before the reset the posted transfers have no time-out.
    UINT32 words[2] = {};
    EXPECT_EQ(tarsk_read_posted_mbx(_HuxOmbrelHw(vf), words, 2, 0), -15);
    ASSERT_EQ(HuxStartAdapter(vf), 0u);
    const size_t before = board->sriov->pf_received().size();
    HUX_VIRTUAL_MAIL_MSG out = Mail(0, {0x00000005, 1518});
    ASSERT_EQ(HuxSendVirtualMail(vf, &out), 0u);
    ASSERT_EQ(board->sriov->pf_received().size(), before + 1);
    EXPECT_EQ(board->sriov->pf_received().back().words[1], 1518u);

    // The PF's reply, then nothing.
    HUX_VIRTUAL_MAIL_MSG in = Mail(0, {0, 0});
    ASSERT_EQ(HuxReceiveVirtualMail(vf, &in), 0u);
    EXPECT_EQ(in.MsgData[0], 0xA0000005u) << "acknowledged with clear-to-send";
    const uint64_t start = host.now_ns();
    EXPECT_EQ(HuxReceiveVirtualMail(vf, &in), 0xC86A0004u);
    const uint64_t waited = host.now_ns() - start;
    EXPECT_GE(waited, 400000000u);
    EXPECT_LE(waited, 700000000u);
}

} // namespace

namespace {

TEST_F(VfTest, TrafficOnTheVfRings) {
    board = &Zelmoran(4, {{"wire", "loopback"}});
    pf = OpenOrFail(2);
    ASSERT_NE(pf, nullptr);
    ASSERT_EQ(HuxEnableVirtualDevices(pf, 2, TRUE), 0u);
    vfs = ScanVfs(pf);
    ASSERT_EQ(vfs.size(), 2u);
    HUX_ADAPTER_HANDLE vf[2] = {};
    for (unsigned v = 0; v < 2; ++v) {
        ASSERT_EQ(OpenVf(v, &vf[v], hux_test::kTxRxFlags), 0u);
        ASSERT_EQ(HuxStartAdapter(vf[v]), 0u);
        EnableUnits(vf[v]);
    }
    sim::GigabitBoard& regs = *board->registers[0];
    const uint32_t low = regs.registers().get(0x5400 + 8), high = regs.registers().get(0x5404 + 8);
    const std::array<uint8_t, 6> vf1 = {static_cast<uint8_t>(low),       static_cast<uint8_t>(low >> 8),
                                        static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 24),
                                        static_cast<uint8_t>(high),      static_cast<uint8_t>(high >> 8)};
    // VF 1's frame leaves by the PF's wire, whose plug returns it; pool
    // classification gives it to VF 1.
    std::vector<uint8_t> frame = Frame(128, vf1, 3);
    ASSERT_EQ(HuxTransmitDataOnQueueAndConfirm(vf[1], 0, frame.data(), 128, 0, nullptr), 0u);
    EXPECT_EQ(board->sriov->vf(1)->frames_sent(), 1u);
    const Received got = Receive(vf[1]);
    ASSERT_EQ(got.status, 0u);
    ASSERT_GE(got.bytes.size(), 128u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), got.bytes.begin()));
    EXPECT_NE(Receive(vf[0]).status, 0u) << "not VF 0's";

    // A counter preset to wrap: the high half counts one more.
    tarsk_hw_stats before{};
    ASSERT_EQ(HuxGetAdapterStatistics(vf[1], &before, sizeof(before)), 0u);
    board->sriov->vf(1)->set(0x0F14, 0xFFFFFFF0u);
    ASSERT_EQ(HuxGetAdapterStatistics(vf[1], &before, sizeof(before)), 0u);
    board->sriov->vf(1)->set(0x0F14, 0x10u);
    tarsk_hw_stats after{};
    ASSERT_EQ(HuxGetAdapterStatistics(vf[1], &after, sizeof(after)), 0u);
    EXPECT_EQ(after.gptc >> 32, (before.gptc >> 32) + 1);
    EXPECT_EQ(after.gptc & 0xFFFFFFFFu, 0x10u);

    static_assert(sizeof(tarsk_hw_stats) == 672);
    std::vector<uint8_t> small(671, 0);
    EXPECT_EQ(HuxGetAdapterStatistics(vf[1], small.data(), 671), 0xC86A0002u);
}

} // namespace

namespace {

// Enabling the receive unit hands the hardware the last descriptor of
// queue 0's ring; a queue 0 without a ring has none, and its tail is left
// alone (taken as it stands the count less one wraps to 0xFFFFFFFF). The
// rows are the two roads of this family that write that tail at the
// enable: a VF of the 0x10C9 board and the FPGA part of type 64 (0xF0E2).
TEST_F(VfTest, ReceiveUnitWithoutARingLeavesTheTailAlone) {
    sim::GigabitServerBoard& fpga =
        AddBoard({{"kind", "gigabit"}, {"name", "fpga"}, {"bus", 3}, {"device_id", "F0E2"}, {"functions", 1}});
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(1, &vf, hux_test::kTxRxFlags), 0u);
    HUX_ADAPTER_HANDLE fpga_handle = OpenOrFail(3, 0, hux_test::kTxRxFlags);
    ASSERT_NE(fpga_handle, nullptr);
    struct Row {
        const char* name;
        HUX_ADAPTER_HANDLE handle;
        sim::ModelRegisterFile& registers;
    };
    const Row rows[] = {{"VF", vf, board->sriov->vf(1)->registers()},
                        {"F0E2", fpga_handle, fpga.registers[0]->registers()}};
    const UINT32 tail = _HuxOmbrelRxQueueRegister(0, OMBREL_QUEUE_TAIL);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HUX_TARSK_INTERFACE* module = Module(row.handle);
        ASSERT_NE(module->RxControl, nullptr);
        ASSERT_EQ(module->RxControl[0].RxDescCount, 0u);
        EXPECT_TRUE(Module(row.handle)->Shared.mac.is_fpga || row.handle->VirtualAdapter.IsVirtualDevice);
        const uint32_t before = row.registers.get(tail);
        row.registers.clear_write_log();
        row.registers.log_writes(true);
        EXPECT_EQ(HuxSetReceiveUnit(row.handle, TRUE), 0u);
        row.registers.log_writes(false);
        // (The enable of the newer types writes the tail back with its own
        // value; no other value reaches it.)
        for (const uint32_t value : row.registers.values_written(tail))
            EXPECT_EQ(value, before);
        EXPECT_EQ(HuxSetReceiveUnit(row.handle, FALSE), 0u);

        // With a ring the enable hands its last descriptor over.
        ASSERT_EQ(HuxAllocateReceiveResources(row.handle, 0xFFFFFFFFu, nullptr), 0u);
        const UINT32 count = module->RxControl[0].RxDescCount;
        ASSERT_NE(count, 0u);
        row.registers.clear_write_log();
        row.registers.log_writes(true);
        EXPECT_EQ(HuxSetReceiveUnit(row.handle, TRUE), 0u);
        row.registers.log_writes(false);
        const std::vector<uint32_t> tails = row.registers.values_written(tail);
        ASSERT_FALSE(tails.empty());
        EXPECT_EQ(tails.front(), count - 1);
        EXPECT_EQ(HuxSetReceiveUnit(row.handle, FALSE), 0u);
    }
    EXPECT_EQ(HuxReleaseAdapter(fpga_handle), 0u);
    EXPECT_EQ(HuxReleaseAdapter(vf), 0u);
}

TEST_F(VfTest, RequestsAsThePfRecordsThem) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(1, &vf), 0u);
    ASSERT_EQ(HuxStartAdapter(vf), 0u);
    struct tarsk_hw* hw = _HuxOmbrelHw(vf);
    const auto& received = board->sriov->pf_received();

    std::vector<UINT8> list(31 * 6);
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<UINT8>(i % 6 == 0 ? 0x01 : i);
    tarsk_update_mc_addr_list_vf(hw, list.data(), 31);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().words[0], 0x001E0003u) << "cut to 30";
    // The hash of the first address: byte 5 << 4 | byte 4 >> 4.
    EXPECT_EQ(received.back().words[1] & 0xFFFu, ((5u << 4) | (4u >> 4)) & 0xFFFu);

    EXPECT_EQ(tarsk_vfta_set_vf(hw, 100, TRUE), 0);
    EXPECT_EQ(received.back().words[0], 0x00010004u);
    EXPECT_EQ(received.back().words[1], 100u);
    EXPECT_EQ(tarsk_promisc_set_vf(hw, tarsk_promisc_enabled), 0);
    EXPECT_EQ(received.back().words[0], 0x00030006u);
    EXPECT_EQ(tarsk_promisc_set_vf(hw, tarsk_num_promisc_types), -5);

    // A refused address leaves the permanent one.
    board->sriov->stand_ins().refuse_address = true;
    UINT8 other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x42};
    std::memcpy(hw->mac.addr, other, 6);
    EXPECT_EQ(tarsk_rar_set_vf(hw, other, 0), 0);
    EXPECT_EQ(received.back().words[0] & 0xFFFFu, 2u);
    EXPECT_EQ(0, std::memcmp(hw->mac.addr, hw->mac.perm_addr, 6));
}

} // namespace

namespace {

TEST_F(VfTest, MailboxFaults) {
    ASSERT_NO_FATAL_FAILURE(EnableTwo());
    HUX_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(OpenVf(0, &vf), 0u);
    struct tarsk_hw* hw = _HuxOmbrelHw(vf);
    // A reset that never completes: the reset gives up after its polls,
    // before any message.
    board->sriov->mailbox().faults().reset_never_completes = true;
    const size_t before = board->sriov->pf_received().size();
    EXPECT_NE(tarsk_reset_hw_vf(hw), 0);
    EXPECT_EQ(board->sriov->pf_received().size(), before);
    board->sriov->mailbox().faults().reset_never_completes = false;
    ASSERT_EQ(tarsk_reset_hw_vf(hw), 0);
    // A lock never granted: the VF's write fails after its attempts.
    board->sriov->mailbox().faults().lock_never_granted = true;
    UINT32 word = 5;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_write_mbx(hw, &word, 1, 0), -15);
    EXPECT_GE(host.now_ns() - start, 10000000u) << "eleven attempts 1 ms apart";
    HUX_VIRTUAL_MAIL_MSG out = Mail(0, {5, 1518});
    EXPECT_EQ(HuxSendVirtualMail(vf, &out), 0xC86A0004u);
}

} // namespace

namespace {

// The VF register map, range by range, against the register paths' check.
TEST(VfRegisterMap, EveryRangeAndTheGapsBetween) {
    struct Range {
        UINT32 first;
        UINT32 last;
    };
    const Range map[] = {
        {0x0000, 0x0000}, {0x0004, 0x0004}, {0x0008, 0x0008}, {0x0800, 0x083F}, {0x0C40, 0x0C40}, {0x0F04, 0x0F04},
        {0x0F10, 0x0F10}, {0x0F14, 0x0F14}, {0x0F18, 0x0F18}, {0x0F34, 0x0F34}, {0x0F3C, 0x0F3C}, {0x0F40, 0x0F40},
        {0x0F44, 0x0F44}, {0x0F48, 0x0F48}, {0x0F50, 0x0F50}, {0x1048, 0x1048}, {0x1520, 0x1520}, {0x1524, 0x1524},
        {0x1528, 0x1528}, {0x152C, 0x152C}, {0x1530, 0x1530}, {0x1580, 0x1580}, {0x1680, 0x1680}, {0x1684, 0x1684},
        {0x1688, 0x1688}, {0x1700, 0x1700}, {0x1740, 0x1740}, {0x24E8, 0x24E8}, {0x2800, 0x2818}, {0x2828, 0x2828},
        {0x2830, 0x2830}, {0x2900, 0x2918}, {0x2928, 0x2928}, {0x2930, 0x2930}, {0x30E8, 0x30E8}, {0x34E8, 0x34E8},
        {0x3800, 0x3818}, {0x3828, 0x3828}, {0x3838, 0x383C}, {0x3900, 0x3918}, {0x3928, 0x3928}, {0x3938, 0x393C},
    };
    UINT32 next = 0;
    for (const Range& range : map) {
        SCOPED_TRACE(range.first);
        for (UINT32 offset = next; offset < range.first; ++offset)
            ASSERT_FALSE(_HuxOmbrelVirtDoesRegisterExist(nullptr, offset)) << offset;
        for (UINT32 offset = range.first; offset <= range.last; ++offset)
            ASSERT_TRUE(_HuxOmbrelVirtDoesRegisterExist(nullptr, offset)) << offset;
        next = range.last + 1;
    }
    for (UINT32 offset = next; offset < 0x4100; ++offset)
        ASSERT_FALSE(_HuxOmbrelVirtDoesRegisterExist(nullptr, offset)) << offset;
}

} // namespace
