// The flow director's filters of module 3 on the board model: the set-up
// from the adapter's flow-director parameters in signature, perfect and
// cloud mode (the input and mask carried from one filter to the next), the
// removal of a filter, the tables re-initialised, and the refusals.
#include "module3_fixture.h"

#include <cstring>

#include "module3/chip/quorin_fdir.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint32_t kFdirCtrl = 0x0EE00;
constexpr uint32_t kFdirSipv6 = 0x0EE0C;
constexpr uint32_t kFdirIpsa = 0x0EE18;
constexpr uint32_t kFdirIpda = 0x0EE1C;
constexpr uint32_t kFdirHash = 0x0EE28;
constexpr uint32_t kFdirCmd = 0x0EE2C;
constexpr uint32_t kFdirFree = 0x0EE38;
constexpr uint32_t kFdirDip4m = 0x0EE3C;
constexpr uint32_t kFdirSip4m = 0x0EE40;
constexpr uint32_t kFdirTcpm = 0x0EE44;
constexpr uint32_t kFdirM = 0x0EE70;
constexpr uint32_t kFdirIp6m = 0x0EE74;

constexpr uint32_t kFilters = 8191;

UINT32 Reversed(UINT32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }
UINT16 Swapped(UINT16 v) { return static_cast<UINT16>(v >> 8 | v << 8); }

quorin_atr_input Zeroed() {
    quorin_atr_input input;
    std::memset(&input, 0, sizeof(input));
    return input;
}

UINT32 SignatureHash(const quorin_atr_input& input) {
    quorin_atr_hash_dword flow = {};
    quorin_atr_hash_dword common = {};
    flow.dword = input.dword_stream[0];
    for (UINT32 i = 1; i < 14; ++i)
        common.dword ^= input.dword_stream[i];
    return quorin_atr_compute_sig_hash_halbrine(flow, common);
}

UINT16 BucketHash(quorin_atr_input input, quorin_atr_input mask) {
    quorin_atr_compute_perfect_hash_halbrine(&input, &mask);
    return input.formatted.bkt_hash;
}

// Every filter asks for nothing (neither FALSE nor TRUE) unless a test
// sets it.
std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> IdleFilters() {
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> filters(kFilters);
    for (HUX_FLOWDIRECTOR_FILTER_INFO& filter : filters)
        filter.Disable = 2;
    return filters;
}

class Module3FlowDirectorTest : public Module3BoardTest {
  protected:
    HUX_ADAPTER_HANDLE Place(std::vector<HUX_FLOWDIRECTOR_FILTER_INFO>& filters, BOOLEAN perfect, BOOLEAN delete_all) {
        HUX_ADAPTER_HANDLE handle = OpenBoard();
        if (handle == nullptr)
            return nullptr;
        HUX_FLOWDIRECTOR_INFO info = {};
        info.FilterInfo = filters.data();
        info.PerfectMatch = perfect;
        info.DeleteAll = delete_all;
        if (HuxSetFDParams(handle, &info, TRUE) != 0)
            return nullptr;
        board->registers().log_writes(true);
        board->registers().clear_write_log();
        return handle;
    }
};

TEST_F(Module3FlowDirectorTest, SignatureFiltersCarryTheInputOn) {
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> filters = IdleFilters();
    HUX_ATR_INPUT& f0 = filters[0].FlowId;
    f0.SourceIp[3] = 0x0A000001;
    f0.DestIp[3] = 0x0A000002;
    f0.SourcePort = 0x1234;
    f0.DestPort = 0x5678;
    f0.FlowType = 1;
    f0.FlexBytes = 0x0800;
    filters[0].RxQueue = 5;
    filters[0].Disable = FALSE;
    // No source address nor flexible bytes: filter 0's stay in the input.
    HUX_ATR_INPUT& f1 = filters[1].FlowId;
    f1.DestIp[3] = 0x0A000003;
    f1.SourcePort = 0x1111;
    f1.DestPort = 0x2222;
    f1.FlowType = 2;
    filters[1].RxQueue = 6;
    filters[1].Disable = FALSE;
    // An unknown flow type leaves filter 1's; this one is removed.
    HUX_ATR_INPUT& f2 = filters[2].FlowId;
    f2.DestIp[3] = 0x0A000003;
    f2.SourcePort = 0x3333;
    f2.DestPort = 0x4444;
    f2.FlowType = 99;
    filters[2].Disable = TRUE;
    HUX_ADAPTER_HANDLE handle = Place(filters, FALSE, TRUE);
    ASSERT_NE(handle, nullptr);
    const uint64_t enables = board->counters().generations.fdir_enables;
    ASSERT_EQ(_HuxQuorinSetupFDFilters(handle, TRUE), 0u);

    quorin_atr_input e0 = Zeroed();
    e0.formatted.flow_type = 0x01;
    e0.formatted.src_ip[0] = Reversed(0x0A000001);
    e0.formatted.dst_ip[0] = Reversed(0x0A000002);
    e0.formatted.src_port = Swapped(0x1234);
    e0.formatted.dst_port = Swapped(0x5678);
    e0.formatted.flex_bytes = Swapped(0x0800);
    quorin_atr_input e1 = e0;
    e1.formatted.flow_type = 0x03;
    e1.formatted.dst_ip[0] = Reversed(0x0A000003);
    e1.formatted.src_port = Swapped(0x1111);
    e1.formatted.dst_port = Swapped(0x2222);
    quorin_atr_input e2 = e1;
    e2.formatted.src_port = Swapped(0x3333);
    e2.formatted.dst_port = Swapped(0x4444);

    // The tables re-initialised (free count and hash cleared), then the
    // signature mode enabled; filter 0 and 1 added, filter 2 removed.
    EXPECT_EQ(board->registers().values_written(kFdirFree), std::vector<uint32_t>{0u});
    EXPECT_EQ(board->counters().generations.fdir_enables - enables, 2u);
    EXPECT_EQ(board->registers().values_written(kFdirCtrl).back() & 0x3u, 3u);
    const std::vector<uint32_t> hashes = board->registers().values_written(kFdirHash);
    ASSERT_GE(hashes.size(), 3u);
    const std::vector<uint32_t> last_hashes(hashes.end() - 3, hashes.end());
    EXPECT_EQ(last_hashes, (std::vector<uint32_t>{SignatureHash(e0), SignatureHash(e1), SignatureHash(e2)}));
    std::vector<uint32_t> commands;
    for (uint32_t command : board->registers().values_written(kFdirCmd))
        if ((command & 0x3u) != 0)
            commands.push_back(command);
    EXPECT_EQ(commands, (std::vector<uint32_t>{0x8809u | 1u << 5 | 5u << 16, 0x8809u | 3u << 5 | 6u << 16, 2u}));
    // Signature mode programs no perfect-filter words.
    EXPECT_TRUE(board->registers().values_written(kFdirIpsa).empty());
}

TEST_F(Module3FlowDirectorTest, PerfectFiltersKeepAClearedMaskCleared) {
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> filters = IdleFilters();
    // No source address: its mask word cleared for every later filter.
    HUX_ATR_INPUT& f0 = filters[0].FlowId;
    f0.DestIp[3] = 0x0A000002;
    f0.SourcePort = 0x1234;
    f0.DestPort = 0x5678;
    f0.FlowType = 1;
    filters[0].RxQueue = 3;
    filters[0].Disable = FALSE;
    // Flow type 13: the tunnelled address-only filter, ports masked off.
    HUX_ATR_INPUT& f1 = filters[1].FlowId;
    f1.SourceIp[3] = 0x0A000001;
    f1.DestIp[3] = 0x0A000002;
    f1.FlowType = 13;
    filters[1].RxQueue = 4;
    filters[1].Disable = FALSE;
    filters[2].FlowId.DestIp[3] = 0x0A000002;
    filters[2].Disable = TRUE;
    HUX_ADAPTER_HANDLE handle = Place(filters, TRUE, FALSE);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxQuorinSetupFDFilters(handle, TRUE), 0u);

    // Without DeleteAll the tables are not re-initialised first.
    EXPECT_TRUE(board->registers().values_written(kFdirFree).empty());
    const uint32_t control = board->registers().values_written(kFdirCtrl).back();
    EXPECT_EQ(control & 0x3u, 3u);
    EXPECT_EQ(control & 0x00400000u, 0u) << "not cloud mode";
    // The source mask stays cleared though filter 1 names a source.
    EXPECT_EQ(board->registers().values_written(kFdirSip4m), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_EQ(board->registers().values_written(kFdirDip4m), (std::vector<uint32_t>{0u, 0u}));
    // Filter 0 compares the ports, filter 1 none; neither the flexible
    // bytes (none given), the pool or the VLAN.
    EXPECT_EQ(board->registers().values_written(kFdirTcpm), (std::vector<uint32_t>{0u, 0xFFFFFFFFu}));
    EXPECT_EQ(board->registers().values_written(kFdirM), (std::vector<uint32_t>{0x37u, 0x3Fu}));
    EXPECT_EQ(board->registers().values_written(kFdirIpda).front(), Reversed(0x0A000002));
    EXPECT_EQ(board->registers().values_written(kFdirIpsa).front(), 0u);

    quorin_atr_input e0 = Zeroed();
    e0.formatted.flow_type = 0x01;
    e0.formatted.dst_ip[0] = Reversed(0x0A000002);
    e0.formatted.src_port = Swapped(0x1234);
    e0.formatted.dst_port = Swapped(0x5678);
    quorin_atr_input m0 = Zeroed();
    m0.formatted.flow_type = 0x07;
    m0.formatted.dst_ip[0] = 0xFFFFFFFF;
    m0.formatted.src_port = 0xFFFF;
    m0.formatted.dst_port = 0xFFFF;
    const std::vector<uint32_t> hashes = board->registers().values_written(kFdirHash);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[0], BucketHash(e0, m0));
    EXPECT_EQ(hashes[1] >> 16, 1u);
    // The removal hashes the input under an all-zero mask: soft id 2 and
    // the bucket of nothing.
    EXPECT_EQ(hashes[2], 2u << 16 | BucketHash(Zeroed(), Zeroed()));
    const std::vector<uint32_t> commands = board->registers().values_written(kFdirCmd);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front(), 0x8809u | 1u << 5 | 3u << 16);
    EXPECT_EQ(commands[commands.size() - 2] & 0x00FF0000u, 4u << 16);
    EXPECT_EQ(commands.back(), 2u);
}

TEST_F(Module3FlowDirectorTest, CloudModeFromTheFirstFilter) {
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> filters = IdleFilters();
    filters[0].FilterMode = 0x400000;
    HUX_ATR_INPUT& f0 = filters[0].FlowId;
    f0.SourceIp[3] = 0x0A000001;
    f0.DestIp[3] = 0x0A000002;
    f0.FlowType = 11;
    f0.InnerMac[0] = 0x5A;
    f0.TunnelType = 0x1234;
    f0.TniVni = 0x00ABCDEF;
    filters[0].RxQueue = 7;
    filters[0].Disable = FALSE;
    // No inner MAC byte and no TNI: those masks cleared (the tunnel type
    // still compared).
    HUX_ATR_INPUT& f1 = filters[1].FlowId;
    f1.SourceIp[3] = 0x0A000001;
    f1.DestIp[3] = 0x0A000002;
    f1.FlowType = 10;
    f1.TunnelType = 0x1234;
    filters[1].RxQueue = 8;
    filters[1].Disable = FALSE;
    HUX_ADAPTER_HANDLE handle = Place(filters, TRUE, TRUE);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxQuorinSetupFDFilters(handle, TRUE), 0u);

    EXPECT_NE(board->registers().values_written(kFdirCtrl).back() & 0x00400000u, 0u) << "cloud mode";
    EXPECT_EQ(board->registers().values_written(kFdirIp6m), (std::vector<uint32_t>{0xFFFF040Fu, 0xFFFFF7FFu}));
    for (uint32_t m : board->registers().values_written(kFdirM))
        EXPECT_NE(m & 0x40u, 0u);
    // Cloud filters carry the inner MAC, the tunnel and the TNI, not the
    // outer addresses.
    EXPECT_TRUE(board->registers().values_written(kFdirIpsa).empty());
    const std::vector<uint32_t> first_words = board->registers().values_written(kFdirSipv6);
    ASSERT_EQ(first_words.size(), 2u);
    EXPECT_EQ(first_words[0] & 0xFFu, 0x5Au);
    EXPECT_EQ(first_words[1] & 0xFFu, 0u);
    EXPECT_NE(board->registers().values_written(kFdirSipv6 + 4).front() & 0x80000000u, 0u);
    EXPECT_EQ(board->registers().values_written(kFdirSipv6 + 8).front(), Reversed(0x00ABCDEF));
    std::vector<uint32_t> queues;
    for (uint32_t command : board->registers().values_written(kFdirCmd))
        if ((command & 0x3u) == 1)
            queues.push_back(command >> 16 & 0x7Fu);
    EXPECT_EQ(queues, (std::vector<uint32_t>{7u, 8u}));
}

TEST_F(Module3FlowDirectorTest, OffReinitialisesAndTheRefusals) {
    std::vector<HUX_FLOWDIRECTOR_FILTER_INFO> filters = IdleFilters();
    HUX_ADAPTER_HANDLE handle = Place(filters, FALSE, FALSE);
    ASSERT_NE(handle, nullptr);
    board->registers().set(kFdirCtrl, 0x00000F0B);
    ASSERT_EQ(_HuxQuorinSetupFDFilters(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().values_written(kFdirFree), std::vector<uint32_t>{0u});
    EXPECT_EQ(board->registers().values_written(kFdirCtrl), std::vector<uint32_t>{0x00000F03u});
    EXPECT_EQ(board->registers().read(kFdirCtrl) & 0x8u, 0x8u) << "the re-initialisation completed";
    for (uint32_t command : board->registers().values_written(kFdirCmd))
        EXPECT_EQ(command & 0x3u, 0u) << "no filter added or removed";

    board->registers().clear_write_log();
    EXPECT_EQ(_HuxQuorinSetupFDFilters(handle, 2), kInitializationFailed);
    HUX_FREE(handle->FDInfo.FilterInfo);
    handle->FDInfo.FilterInfo = nullptr;
    EXPECT_EQ(_HuxQuorinSetupFDFilters(handle, TRUE), kInitializationFailed);
    EXPECT_TRUE(board->registers().write_log().empty());

    // A removal on its own: the hash word, then the remove command.
    quorin_atr_input input = Zeroed();
    input.formatted.flow_type = 0x02;
    input.formatted.src_port = 0x3412;
    const UINT32 signature = SignatureHash(input);
    _HuxQuorinDisableFDFilter(handle, &input, 9, FALSE);
    const std::vector<sim::ModelRegisterFile::LoggedWrite> expected = {{kFdirHash, signature}, {kFdirCmd, 2}};
    EXPECT_EQ(board->registers().write_log(), expected);
}

} // namespace
} // namespace module3_test
