// The chip record's set-up on the board model: MAC types, the shared-code
// set-up, the function reset, the quiescing writes, the part number, the
// packet-type table, receive filter control and the capability parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zantor_fixture.h"

namespace zantor_common_test {
namespace {

using zantor_test::ZantorTest;

class ZantorCommonTest : public ZantorTest {};

// Every listed device id and its neighbours.
TEST_F(ZantorCommonTest, MacTypeOfEveryDevice) {
    const auto expected = [](UINT16 id) {
        if (id == 0x154B || (id >= 0x1572 && id <= 0x1574) || (id >= 0x1580 && id <= 0x158B) || id == 0xFAFA)
            return ZANTOR_MAC_ULMENDOR;
        if (id == 0x374C || id == 0x37CC || (id >= 0x37CE && id <= 0x37D3) || id == 0xF0A2)
            return ZANTOR_MAC_VESPORAN;
        return ZANTOR_MAC_GENERIC;
    };
    for (const UINT16 listed :
         {0x154B, 0x1572, 0x1574, 0x1580, 0x158B, 0xFAFA, 0x374C, 0x37CC, 0x37CE, 0x37D3, 0xF0A2}) {
        for (const UINT16 id : {static_cast<UINT16>(listed - 1), listed, static_cast<UINT16>(listed + 1)}) {
            SCOPED_TRACE(testing::Message() << std::hex << id);
            hw.vendor_id = 0x8086;
            hw.device_id = id;
            hw.mac.type = ZANTOR_MAC_UNKNOWN;
            EXPECT_EQ(zantor_set_mac_type(&hw), ZANTOR_SUCCESS);
            EXPECT_EQ(hw.mac.type, expected(id));
            EXPECT_NE(hw.mac.type, ZANTOR_MAC_TORVASSA);
            EXPECT_NE(hw.mac.type, ZANTOR_MAC_VF);
            EXPECT_NE(hw.mac.type, ZANTOR_MAC_VESPORAN_VF);
        }
    }
    hw.vendor_id = 0x8087;
    hw.device_id = 0x1583;
    hw.mac.type = ZANTOR_MAC_UNKNOWN;
    EXPECT_EQ(zantor_set_mac_type(&hw), ZANTOR_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, ZANTOR_MAC_UNKNOWN);
}

// The shared-code set-up on the board: port, function number, FPGA ids,
// the second type's NVM mode, a blank NVM and an unsupported id.
TEST_F(ZantorCommonTest, SharedCodeSetUp) {
    struct Case {
        const char* name;
        UINT16 device;
        UINT32 pf_number;
        bool wide;
        bool blank;
        zantor_status_code expected;
        UINT8 pf_id;
        bool fpga;
        bool admin_nvm;
    };
    const Case cases[] = {
        {"first type", 0x1583, 2, false, false, ZANTOR_SUCCESS, 2, false, false},
        {"function register 0x1F, narrow", 0x1583, 0x1F, false, false, ZANTOR_SUCCESS, 7, false, false},
        {"function register 0x1F, wide", 0x1583, 0x1F, true, false, ZANTOR_SUCCESS, 0x1F, false, false},
        {"FPGA of the first type", 0x154B, 0, false, false, ZANTOR_SUCCESS, 0, true, false},
        {"second type", 0x37D0, 1, false, false, ZANTOR_SUCCESS, 1, false, true},
        {"FPGA of the second type", 0xF0A2, 1, false, false, ZANTOR_SUCCESS, 1, true, true},
        {"blank NVM", 0x1583, 0, false, true, ZANTOR_ERR_NVM_BLANK_MODE, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FortygigBoardConfig config;
        config.device_id = c.device;
        config.pf_number = c.pf_number;
        config.wide_pf_number = c.wide;
        config.port = 1;
        config.blank_nvm = c.blank;
        Rebuild(config);
        EXPECT_EQ(zantor_init_shared_code(&hw), c.expected);
        EXPECT_EQ(hw.port, 1);
        EXPECT_EQ(hw.pf_id, c.pf_id);
        EXPECT_EQ(hw.mac.is_fpga != 0, c.fpga);
        EXPECT_EQ((hw.flags & ZANTOR_HW_FLAG_AQ_SRCTL_ACCESS_ENABLE) != 0, c.admin_nvm);
        EXPECT_TRUE(hw.phy.get_link_info);
        EXPECT_EQ(hw.nvm.sr_size, 32768);
        EXPECT_EQ(hw.nvm.blank_nvm_mode != 0, c.blank);
    }

    // 0x154C is an FPGA id outside the first type's list: generic, refused
    // before anything is read.
    sim::FortygigBoardConfig config;
    config.device_id = 0x154C;
    Rebuild(config);
    EXPECT_EQ(zantor_init_shared_code(&hw), ZANTOR_ERR_DEVICE_NOT_SUPPORTED);
    EXPECT_EQ(hw.mac.type, ZANTOR_MAC_GENERIC);
    EXPECT_FALSE(hw.mac.is_fpga);
}

// The function reset: a plain one, one that a global reset in progress
// makes unnecessary, and the three time-outs.
TEST_F(ZantorCommonTest, FunctionReset) {
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    const auto resets = [&] { return board().counters().pf_resets; };

    const uint64_t before = resets();
    EXPECT_EQ(zantor_pf_reset(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(resets(), before + 1);

    // A global reset that ends after the first 100 ms wait already reset
    // the function.
    board().begin_global_reset(1);
    EXPECT_EQ(zantor_pf_reset(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(resets(), before + 1);

    WatchMessages();
    board().begin_global_reset(100000);
    UINT64 start = NowMs();
    EXPECT_EQ(zantor_pf_reset(&hw), ZANTOR_ERR_RESET_FAILED);
    EXPECT_GE(NowMs() - start, 8u * 20u * 100u);
    EXPECT_TRUE(Printed("zantor_pf_reset: Global reset polling failed to complete."));
    board().begin_global_reset(0);

    board().faults().pf_reset_stuck = true;
    EXPECT_EQ(zantor_pf_reset(&hw), ZANTOR_ERR_RESET_FAILED);
    EXPECT_TRUE(Printed("zantor_pf_reset: PF reset polling failed to complete."));
    board().faults().pf_reset_stuck = false;

    // The firmware never reports ready: the time-out lines; with one of the
    // two bits the reset goes on.
    for (const UINT32 ready : {0x0u, 0x8u}) {
        sim::FortygigBoardConfig config;
        config.firmware_ready = ready;
        Rebuild(config);
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
        start = NowMs();
        EXPECT_EQ(zantor_pf_reset(&hw), ready == 0 ? ZANTOR_ERR_RESET_FAILED : ZANTOR_SUCCESS);
        EXPECT_GE(NowMs() - start, 200u * 10u);
    }
    EXPECT_TRUE(Printed("zantor_pf_reset: wait for FW Reset complete timedout"));
    EXPECT_TRUE(Printed("zantor_pf_reset: ZANTOR_GLNVM_ULD = 0x0"));
}

// The quiescing writes, in order, for a function with 5 PF and 4 VF
// interrupts, queues 2-4 and VFs 1-2.
TEST_F(ZantorCommonTest, ClearHwWrites) {
    sim::FortygigBoardConfig config;
    config.interrupt_allocation = 5u << 2 | 4u << 13;
    config.queue_allocation = 0x80000000u | 4u << 16 | 2u;
    config.vf_allocation = 0x80000000u | 2u << 8 | 1u;
    Rebuild(config);
    board().log_writes(true);
    zantor_clear_hw(&hw);
    std::vector<sim::FortygigBoard::RegisterWrite> expected = {
        {0x38800, 0},     {0x34800, 0x18},  {0x34804, 0x18},       {0x34808, 0x18},       {0x38500, 0x7FF},
        {0x35000, 0x7FF}, {0x35004, 0x7FF}, {0x35008, 0x7FF},      {0x2A800, 0x7FF},      {0x2A804, 0x7FF},
        {0x25000, 0x7FF}, {0x25004, 0x7FF}, {0xE6500, 0x40000002}, {0xE6500, 0x40000003}, {0xE6500, 0x40000004},
    };
    for (UINT32 i = 0; i < 3; i++) {
        expected.push_back({0x3C000 + 4 * i, 0});
        expected.push_back({0x100000 + 4 * i, 0});
        expected.push_back({0x3A000 + 4 * i, 0});
        expected.push_back({0x120000 + 4 * i, 0});
    }
    EXPECT_EQ(board().write_log(), expected);

    // Counts of 2 and below write no per-vector registers; no queues, no
    // queue writes.
    config.interrupt_allocation = 2u << 2 | 2u << 13;
    config.queue_allocation = 0;
    config.vf_allocation = 0;
    Rebuild(config);
    board().log_writes(true);
    zantor_clear_hw(&hw);
    EXPECT_EQ(board().write_log(), (std::vector<sim::FortygigBoard::RegisterWrite>{{0x38800, 0}, {0x38500, 0x7FF}}));

    // A queue range whose last queue lies below its first, and a VF range
    // alike, hold nothing: no queue or VF write (counted as they stand they
    // would wrap to some four billion writes each).
    config.queue_allocation = 0x80000000u | 2u << 16 | 5u;
    config.vf_allocation = 0x80000000u | 1u << 8 | 3u;
    Rebuild(config);
    board().log_writes(true);
    zantor_clear_hw(&hw);
    EXPECT_EQ(board().write_log(), (std::vector<sim::FortygigBoard::RegisterWrite>{{0x38800, 0}, {0x38500, 0x7FF}}));
}

// The part number: the block as the builder lays it out, a length-1 block,
// the buffer limits, and the refusals.
TEST_F(ZantorCommonTest, PartNumber) {
    struct Case {
        const char* name;
        sim::FortygigNvmOptions nvm;
        UINT32 size;
        zantor_status_code expected;
        std::string text;
    };
    sim::FortygigNvmOptions plain;
    sim::FortygigNvmOptions empty = plain;
    empty.pba = "";
    empty.pba_length = 1;
    sim::FortygigNvmOptions eight = plain;
    eight.pba = "ABCDEFGH";
    sim::FortygigNvmOptions ten = plain;
    ten.pba = "ABCDEFGHIJ";
    sim::FortygigNvmOptions zero = plain;
    zero.pba_length = 0;
    sim::FortygigNvmOptions unflagged = plain;
    unflagged.pba_flags = 0x1234;
    const Case cases[] = {
        {"the builder's block", plain, 64, ZANTOR_SUCCESS, "G12345-002"},
        {"length 1: empty", empty, 1, ZANTOR_SUCCESS, ""},
        {"length 5 in 10 bytes", eight, 10, ZANTOR_SUCCESS, "ABCDEFGH"},
        {"length 6 in 10 bytes", ten, 10, ZANTOR_ERR_PARAM, "untouched"},
        {"length 0", zero, 64, ZANTOR_ERR_NVM, "untouched"},
        {"flag word not 0xFAFA", unflagged, 64, ZANTOR_ERR_NVM, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild({}, sim::BuildFortygigNvm(c.nvm));
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
        WatchMessages();
        char text[64] = "untouched";
        EXPECT_EQ(zantor_read_pba_string(&hw, reinterpret_cast<UINT8*>(text), c.size), c.expected);
        EXPECT_EQ(std::string(text), c.text);
    }
    EXPECT_TRUE(Printed("zantor_read_pba_string: Buffer to small for PBA data."));
    EXPECT_TRUE(Printed("zantor_read_pba_string: Failed to read PBA flags or flag is invalid."));
}

// The packet-type table against its layout rules.
TEST_F(ZantorCommonTest, PacketTypeTable) {
    struct Expect {
        UINT32 known = 0, outer_ip = 0, ver = 0, frag = 0, tunnel = 0, end_prot = 0, end_frag = 0, inner = 0,
               payload = 0;
    };
    const auto rule = [](UINT32 i) {
        Expect e;
        if (i == 1 || i == 3 || i == 6 || i == 7 || i == 10)
            return Expect{1, 0, 0, 0, 0, 0, 0, 0, 1};
        if (i == 2)
            return Expect{1, 0, 0, 0, 0, 0, 0, 5, 1};
        if (i == 11)
            return Expect{1, 0, 0, 0, 0, 0, 0, 0, 0};
        if (i >= 12 && i <= 21)
            return Expect{1, 0, 0, 0, 0, 0, 0, 0, 2};
        if (i < 22 || i > 153)
            return e;
        const UINT32 ver = i >= 88 ? 1 : 0;
        const UINT32 k = i - (ver ? 88 : 22);
        // The seven of a group: end fragment, plain, UDP, none, TCP, SCTP,
        // ICMP.
        const auto group = [&](UINT32 at, UINT32 tunnel, UINT32 end_prot, UINT32 frag_field) {
            static constexpr UINT32 kInner[7] = {0, 0, 1, 0, 2, 3, 4};
            if (at == 3)
                return Expect{};
            Expect g{1, 1, ver, 0, tunnel, end_prot, 0, kInner[at], at < 2 ? 2u : 3u};
            if (at == 0) {
                if (frag_field == 0)
                    g.frag = 1;
                else
                    g.end_frag = 1;
            }
            return g;
        };
        if (k < 7)
            return group(k, 0, 0, 0);
        if (k < 21)
            return group((k - 7) % 7, 1, (k - 7) / 7 + 1, 1);
        const UINT32 tunnel = 2 + (k - 21) / 15;
        const UINT32 within = (k - 21) % 15;
        if (within == 0)
            return Expect{1, 1, ver, 0, tunnel, 0, 0, 0, 2};
        return group((within - 1) % 7, tunnel, (within - 1) / 7 + 1, 1);
    };
    const UINT32 unknown[] = {0,  4,  5,  8,  9,   25,  32,  39,  47,  54,  62, 69,
                              77, 84, 91, 98, 105, 113, 120, 128, 135, 143, 150};
    for (UINT32 i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        const zantor_rx_ptype_decoded& d = zantor_ptype_lookup[i];
        const Expect e = rule(i);
        EXPECT_EQ(d.ptype, i);
        EXPECT_EQ(d.known, e.known);
        EXPECT_EQ(d.outer_ip, e.outer_ip);
        EXPECT_EQ(d.outer_ip_ver, e.ver);
        EXPECT_EQ(d.outer_frag, e.frag);
        EXPECT_EQ(d.tunnel_type, e.tunnel);
        EXPECT_EQ(d.tunnel_end_prot, e.end_prot);
        EXPECT_EQ(d.tunnel_end_frag, e.end_frag);
        EXPECT_EQ(d.inner_prot, e.inner);
        EXPECT_EQ(d.payload_layer, e.payload);
        const bool listed_unknown =
            std::find(std::begin(unknown), std::end(unknown), i) != std::end(unknown) || i >= 154;
        EXPECT_EQ(d.known == 0, listed_unknown);
    }
    // The tunnel families sit where the layout puts them.
    EXPECT_EQ(zantor_ptype_lookup[29].tunnel_type, 1u);
    EXPECT_EQ(zantor_ptype_lookup[43].tunnel_type, 2u);
    EXPECT_EQ(zantor_ptype_lookup[58].tunnel_type, 3u);
    EXPECT_EQ(zantor_ptype_lookup[73].tunnel_type, 4u);
    EXPECT_EQ(zantor_ptype_lookup[87].tunnel_type, 4u);

    WatchMessages();
    zantor_internally_validate_ptype_table(&hw);
    EXPECT_TRUE(Printed("zantor_internally_validate_ptype_table: Table size:  0x100"));
    EXPECT_FALSE(Printed("contains ptype"));
}

// Filter control: the refusals write nothing; accepted settings go into
// the filter-control register through the receive-control road.
TEST_F(ZantorCommonTest, FilterControl) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    EXPECT_EQ(zantor_set_filter_control(&hw, nullptr), ZANTOR_ERR_PARAM);
    EXPECT_EQ(zantor_validate_filter_settings(&hw, nullptr), ZANTOR_ERR_PARAM);
    struct Case {
        const char* name;
        zantor_filter_control_settings settings;
        UINT32 fcoe_filter_limit;
        zantor_status_code expected;
    };
    const auto settings = [](int pe_filt, int pe_cntx, int fcoe_filt, int fcoe_cntx) {
        zantor_filter_control_settings s{};
        s.pe_filt_num = static_cast<zantor_hash_filter_size>(pe_filt);
        s.pe_cntx_num = static_cast<zantor_dma_cntx_size>(pe_cntx);
        s.fcoe_filt_num = static_cast<zantor_hash_filter_size>(fcoe_filt);
        s.fcoe_cntx_num = static_cast<zantor_dma_cntx_size>(fcoe_cntx);
        return s;
    };
    const Case cases[] = {
        {"FCoE filters above 32K", settings(0, 0, 6, 0), 0xFFFF, ZANTOR_ERR_PARAM},
        {"FCoE contexts above 4K", settings(0, 0, 0, 4), 0xFFFF, ZANTOR_ERR_PARAM},
        {"PE filters above 1M", settings(11, 0, 0, 0), 0xFFFF, ZANTOR_ERR_PARAM},
        {"PE contexts above 256K", settings(0, 10, 0, 0), 0xFFFF, ZANTOR_ERR_PARAM},
        {"32K + 4K in a limit of 36863", settings(0, 0, 5, 3), 32768 + 4096 - 1, ZANTOR_ERR_INVALID_SIZE},
        {"32K + 4K in a limit of 36864", settings(0, 0, 5, 3), 32768 + 4096, ZANTOR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board().set_reg(0xC20D0, c.fcoe_filter_limit);
        board().set_reg(0x1C0AC0, 0);
        zantor_filter_control_settings s = c.settings;
        ClearSent();
        EXPECT_EQ(zantor_set_filter_control(&hw, &s), c.expected);
        if (c.expected != ZANTOR_SUCCESS) {
            EXPECT_TRUE(Sent().empty());
        }
    }

    board().set_reg(0x1C0AC0, 0xFFFDFFFFu);
    zantor_filter_control_settings s = settings(3, 2, 1, 1);
    s.hash_lut_size = ZANTOR_HASH_LUT_SIZE_512;
    s.enable_fdir = TRUE;
    s.enable_macvlan = FALSE;
    ASSERT_EQ(zantor_set_filter_control(&hw, &s), ZANTOR_SUCCESS);
    // Bits 17-19 stay as read unless asked for (17 is); 0-16 are the
    // settings.
    EXPECT_EQ(board().registers().get(0x1C0AC0), 0xFFFE0000u | 3 | 2 << 5 | 1 << 10 | 1 << 14 | 1 << 16);
}

// The capability parse of a canned list: an LED pin past the table, a
// count 0x12 of 2, the partition, and a device with no enabled port.
TEST_F(ZantorCommonTest, CapabilityParse) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    std::vector<zantor_aqc_list_capabilities_element_resp> list = {
        {0x05, 0, 0, 0x0F, 0, 0, {}},      // valid functions
        {0x61, 0, 0, 1, 0, 30, {}},        // LED pin 30: no such pin
        {0x61, 0, 0, 1, 0, 29, {}},        // LED pin 29
        {0x12, 0, 0, 2, 0, 0, {}},         // SR-IOV with number 2: left as it was
        {0x21, 0, 0, 1, 0, 0, {}},         // FCoE: never taken
        {0x64, 0, 0, 0x12345, 0x6, 0, {}}, // CSR protection
        {0xF1, 2, 0, 0x2, 7, 9, {}},       // Sarvix, revision 2: capable only
        {0x08, 0, 0, 4, 0x33, 0x5, {}},    // WoL proxy
        {0xF3, 0, 0, 1, 0, 0, {}},         // beyond the known ids
    };
    hw.pf_id = 3;
    hw.func_caps.sr_iov_1_1 = FALSE;
    WatchMessages();
    zantor_parse_discover_capabilities(&hw, list.data(), static_cast<UINT32>(list.size()), 0x000A,
                                       static_cast<UINT32>(list.size() * sizeof(list[0])));
    const zantor_hw_capabilities& caps = hw.func_caps;
    EXPECT_EQ(caps.valid_functions, 0x0Fu);
    EXPECT_TRUE(caps.led[29]);
    EXPECT_TRUE(Printed("HW Capability: LED - PIN 30"));
    EXPECT_FALSE(caps.sr_iov_1_1);
    EXPECT_TRUE(Printed("HW Capability: SR-IOV = 0"));
    EXPECT_FALSE(caps.fcoe);
    EXPECT_TRUE(Printed("device is FCoE capable"));
    EXPECT_EQ(caps.wr_csr_prot, 0x0000000600012345ull);
    EXPECT_TRUE(Printed("HW Capability: wr_csr_prot = 0x2345\n\n"));
    EXPECT_FALSE(caps.sarvix_enable);
    EXPECT_TRUE(caps.sarvix_capable);
    EXPECT_EQ(caps.sarvix_mode, 7u);
    EXPECT_EQ(caps.sarvix_status, 9u);
    EXPECT_EQ(hw.num_wol_proxy_filters, 4);
    EXPECT_EQ(hw.wol_proxy_vsi_seid, 0x33);
    EXPECT_TRUE(caps.apm_wol_support);
    EXPECT_EQ(caps.acpi_prog_method, ZANTOR_ACPI_PROGRAMMING_METHOD_HW_BENZIK);
    EXPECT_TRUE(caps.proxy_support);
    EXPECT_EQ(caps.rx_buf_chain_len, 5);
    // Two enabled ports (the board's default), four functions: PF 3 is in
    // partition 2 of 2.
    EXPECT_EQ(hw.num_ports, 2);
    EXPECT_EQ(hw.partition_id, 2);
    EXPECT_EQ(hw.num_partitions, 2);

    // The count is the firmware's: no more elements than the buffer holds.
    zantor_hw_capabilities before = hw.dev_caps;
    zantor_parse_discover_capabilities(&hw, list.data(), 1000, 0x000B, 3 * sizeof(list[0]));
    EXPECT_EQ(hw.dev_caps.valid_functions, 0x0Fu);
    EXPECT_FALSE(hw.dev_caps.sr_iov_1_1);
    EXPECT_EQ(hw.dev_caps.wr_csr_prot, before.wr_csr_prot);

    // Every port disabled: no partition.
    for (UINT32 port = 0; port < 4; port++)
        board().set_reg(0xB8120 + 4 * port, 1);
    zantor_parse_discover_capabilities(&hw, list.data(), 1, 0x000A, sizeof(list[0]));
    EXPECT_EQ(hw.num_ports, 0);
    EXPECT_EQ(hw.partition_id, 0);
    EXPECT_EQ(hw.num_partitions, 0);
}

} // namespace
} // namespace zantor_common_test
