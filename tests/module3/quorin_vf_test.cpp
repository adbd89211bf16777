// A virtual function of the 10-gigabit family: opened through module 3, its
// reset handshake with the physical function, the link check, its requests
// (address, multicast hashes, VLANs, frame size, interface version) and the
// translation of its register map into its physical function's.
#include <cstring>
#include <functional>
#include <vector>

#include "generation_fixture.h"
#include "generation_machine.h"
#include "module3/chip/quorin_common.h"
#include "module3/chip/quorin_mbx.h"
#include "module3/chip/quorin_vf.h"

namespace module3_test {
namespace {

class Module3VirtualFunctionTest : public GenerationMachineTest {};

// The VF opened as an ordinary PCI function: no NVM, its operations filled,
// and its reset reaches its own register map.
TEST_F(Module3VirtualFunctionTest, OpensAndResetsOnItsOwnRegisterMap) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x10ED, [](sim::TengigBoardConfig& c) { c.variant.vf_filter_type = 2; });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->HuxMacType, hux_quorin::kMacVirtualFunction);
    EXPECT_EQ(handle->InitFlags, 0u);
    quorin_hw* hw = Hw(handle);
    hw->mbx.ops.init_params(hw);
    ASSERT_EQ(quorin_reset_hw(hw), QUORIN_SUCCESS);
    EXPECT_EQ(hw->mac.perm_addr[0], 0x02);
    EXPECT_EQ(hw->mac.perm_addr[5], 0xED);
    EXPECT_EQ(hw->mac.mc_filter_type, 2);
    ASSERT_EQ(board->vfs().vf_messages().size(), 1u);
    // No function-level reset bit: the physical function's job.
    EXPECT_EQ(board->counters().device_resets, 0u);
    // The stop and the clearing wrote the VF's own offsets.
    EXPECT_EQ(board->registers().last_write(0x010C), 0x7u);
    EXPECT_EQ(board->registers().writes_to(0x0E00), 0u);
    EXPECT_EQ(board->registers().get(0x1014), 0x402u);
    EXPECT_EQ(board->registers().get(0x1014 + 0x40 * 6), 0x402u);
    EXPECT_EQ(board->registers().get(0x100C), 0xA200u);
    EXPECT_EQ(board->registers().get(0x200C + 0x40 * 3), 0x2A00u);
    UINT16 word = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0, &word), hux_quorin::kEepromIndexBad);
}

} // namespace
} // namespace module3_test

namespace quorin_test {
namespace {

class QuorinVfTest : public QuorinGenerationTest {
  protected:
    // The VF board with its mailbox operations, reset once.
    void Reset(INT32 expected = QUORIN_SUCCESS) {
        hw.mbx.ops.init_params(&hw);
        EXPECT_EQ(quorin_reset_hw(&hw), expected);
    }
    void SetUpVf(const std::function<void(sim::TengigBoardConfig&)>& adjust = {}) {
        MakeGeneration(0x10ED, adjust);
        ASSERT_EQ(InitSharedCode(), QUORIN_SUCCESS);
    }
    const sim::TengigVfMessage& Last() const { return board->vfs().vf_messages().back(); }
};

TEST_F(QuorinVfTest, ResetReplies) {
    SetUpVf();
    for (UINT8 i = 0; i < 6; ++i)
        hw.mac.perm_addr[i] = static_cast<UINT8>(0xA0 + i);
    board->faults().generations.vf_reset_reply = sim::TengigGenerationFaults::VfReset::Nack;
    Reset();
    EXPECT_EQ(hw.mac.perm_addr[0], 0xA0); // kept
    EXPECT_EQ(hw.mbx.timeout, 2000u);
    board->faults().generations.vf_reset_reply = sim::TengigGenerationFaults::VfReset::Other;
    Reset(QUORIN_ERR_INVALID_MAC_ADDR);
    EXPECT_EQ(hw.mac.perm_addr[0], 0xA0);
    board->faults().generations.vf_reset_reply = sim::TengigGenerationFaults::VfReset::Ack;
    Reset();
    EXPECT_EQ(hw.mac.perm_addr[0], 0x02);
    EXPECT_EQ(board->vfs().vf_messages().size(), 3u);
    for (const auto& message : board->vfs().vf_messages())
        EXPECT_EQ(message.words[0], 0x1u);

    // A reset that never ends: -15 before any message.
    SetUpVf();
    board->faults().generations.vf_reset_in_progress_reads = sim::kTengigForever;
    Reset(QUORIN_ERR_RESET_FAILED);
    EXPECT_TRUE(board->vfs().vf_messages().empty());
    // One that ends in time.
    SetUpVf();
    board->faults().generations.vf_reset_in_progress_reads = 50;
    Reset();
    EXPECT_EQ(board->vfs().vf_messages().size(), 1u);
}

TEST_F(QuorinVfTest, LinkCheck) {
    SetUpVf();
    Reset();
    UINT64 link_reads = 0;
    board->registers().on_read(0x0010, [&](uint32_t, uint32_t value) {
        ++link_reads;
        return value;
    });
    quorin_link_speed speed = 0;
    BOOLEAN up = FALSE;
    // Nothing to ask: up without reading the link register.
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(link_reads, 0u);

    // Asked: the register read, again five times on this type; the physical
    // function's ready word clears the request.
    hw.mac.get_link_status = TRUE;
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_TRUE(up);
    EXPECT_EQ(speed, QUORIN_LINK_SPEED_10GB_FULL);
    EXPECT_EQ(link_reads, 6u);
    EXPECT_FALSE(hw.mac.get_link_status);

    struct Case {
        UINT32 links;
        BOOLEAN up;
        quorin_link_speed speed;
    };
    for (const Case c : {Case{0x60000000, TRUE, QUORIN_LINK_SPEED_1GB_FULL},
                         Case{0x50000000, TRUE, QUORIN_LINK_SPEED_100_FULL}, Case{0x30000000, FALSE, 0}}) {
        board->registers().set(0x0010, c.links);
        hw.mac.get_link_status = TRUE;
        speed = 0;
        ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
        EXPECT_EQ(up, c.up) << std::hex << c.links;
        EXPECT_EQ(speed, c.speed) << std::hex << c.links;
    }

    // A reset shown in the mailbox asks for the link again.
    board->registers().set(0x0010, 0x70000000);
    board->registers().set(0x02FC, 0x80);
    link_reads = 0;
    ASSERT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), QUORIN_SUCCESS);
    EXPECT_GT(link_reads, 0u);
    // A refusal without the ready bit: -1; no mailbox timeout: -1.
    board->registers().set(0x0200, 0x40000000);
    hw.mac.get_link_status = TRUE;
    EXPECT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), -1);
    EXPECT_FALSE(up);
    board->registers().set(0x0200, 0x20000000);
    hw.mbx.timeout = 0;
    EXPECT_EQ(quorin_check_link(&hw, &speed, &up, FALSE), -1);
}

UINT8* NextVfFilterAddress(quorin_hw*, UINT8** position, UINT32* vmdq) {
    UINT8* address = *position;
    *position += 6;
    *vmdq = 0;
    return address;
}

TEST_F(QuorinVfTest, Requests) {
    SetUpVf();
    Reset();
    UINT8 mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(quorin_set_rar(&hw, 0, mac, 0, 1), QUORIN_SUCCESS);
    EXPECT_EQ(Last().words[0], 0x2u);
    EXPECT_EQ(Last().words[1], 0x33221102u);
    EXPECT_EQ(Last().words[2] & 0xFFFFu, 0x5544u);
    ASSERT_EQ(hw.mac.ops.set_uc_addr(&hw, 3, mac), QUORIN_SUCCESS);
    EXPECT_EQ(Last().words[0], 0x6u | 3u << 16);
    ASSERT_EQ(hw.mac.ops.set_uc_addr(&hw, 0, nullptr), QUORIN_SUCCESS);
    EXPECT_EQ(Last().words[0], 0x6u);
    ASSERT_EQ(quorin_set_vfta(&hw, 100, 0, TRUE, FALSE), QUORIN_SUCCESS);
    EXPECT_EQ(Last().words[0], 0x4u | 1u << 16);
    EXPECT_EQ(Last().words[1], 100u);
    ASSERT_EQ(quorinvf_rlpml_set_vf(&hw, 9018), QUORIN_SUCCESS);
    EXPECT_EQ(Last().words[1], 9018u);
    ASSERT_EQ(quorinvf_negotiate_api_version(&hw, 2), QUORIN_SUCCESS);
    EXPECT_EQ(hw.api_version, 2);
    EXPECT_EQ(quorinvf_negotiate_api_version(&hw, 9), QUORIN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(hw.api_version, 2);

    // Refused by the physical function.
    board->faults().generations.vf_refuse = true;
    std::memcpy(hw.mac.addr, mac, 6);
    EXPECT_EQ(quorin_set_rar(&hw, 0, mac, 0, 1), QUORIN_ERR_MBX);
    EXPECT_EQ(hw.mac.addr[1], hw.mac.perm_addr[1]);
    EXPECT_EQ(hw.mac.ops.set_uc_addr(&hw, 3, mac), QUORIN_ERR_NO_ROOM);
    EXPECT_EQ(quorin_set_vfta(&hw, 100, 0, FALSE, FALSE), 0x40000000);
    EXPECT_EQ(quorinvf_rlpml_set_vf(&hw, 9018), QUORIN_ERR_MBX);

    // 31 multicast addresses: 30 hashes, the count 30.
    std::vector<UINT8> list(31 * 6);
    for (size_t i = 0; i < 31; ++i) {
        const UINT8 address[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<UINT8>(i >> 8), static_cast<UINT8>(i * 7)};
        std::memcpy(&list[i * 6], address, 6);
    }
    ASSERT_EQ(quorin_update_mc_addr_list(&hw, list.data(), 31, NextVfFilterAddress, FALSE), QUORIN_SUCCESS);
    const sim::TengigVfMessage& message = Last();
    EXPECT_EQ(message.words[0], 0x3u | 30u << 16);
    for (UINT32 i = 0; i < 30; ++i) {
        const UINT32 hash = quorin_mta_vector(&hw, &list[i * 6]);
        const UINT32 word = message.words[1 + i / 2];
        EXPECT_EQ(i % 2 == 0 ? (word & 0xFFFF) : (word >> 16), hash) << i;
    }
}

TEST(QuorinVfRegisterMap, TranslationRowByRow) {
    struct Case {
        UINT32 vf_offset;
        UINT32 vf;
        UINT32 pf_offset;
    };
    const Case cases[] = {
        {0x0000, 5, 0x0314},
        {0x0008, 5, 0x0008},
        {0x0048, 5, 0x0048},
        {0x3190, 5, 0x3190},
        {0x0010, 5, 0x42A4},
        {0x0100, 5, 0x0B14},
        {0x0104, 5, 0x0C14},
        {0x0108, 5, 0x0D14},
        {0x010C, 5, 0x0E14},
        {0x0110, 5, 0x0F14},
        {0x0114, 5, 0x4D14},
        {0x0140, 5, 0x4E14},
        {0x0200, 5, 0x13140},
        {0x0204, 5, 0x13144},
        {0x0208, 5, 0x13148},
        {0x020C, 5, 0x1314C},
        // All sixteen words of the mailbox buffer, not only the first four.
        {0x0210, 5, 0x13150},
        {0x023C, 5, 0x1317C},
        {0x023C, 63, 0x13000 + 0x3C + 64 * 63},
        {0x0240, 5, 0x0240},
        {0x02FC, 5, 0x4C14},
        {0x0300, 5, 0xEA14},
        {0x101C, 5, 0x115C},
        {0x1020, 5, 0x1160},
        {0x1024, 5, 0xD160},
        {0x1034, 5, 0xD15C},
        {0x201C, 5, 0x8314},
        {0x2020, 5, 0x8428},
        {0x2024, 5, 0x842C},
        // Receive queues: absolute queue 4n + i below 64 in place, from 64 on
        // in the upper block.
        {0x1010, 16, 0xD010},
        {0x1010 + 0xC0, 15, 0x1FD0},
        {0x1000, 0, 0x1000},
        {0x1028 + 0x40, 2, 0x1268},
        {0x1018, 20, 0xC000 + 0x18 + 0x40 * 80},
        // Transmit queues.
        {0x2010, 0, 0x6010},
        {0x2010 + 0x40, 2, 0x6250},
        {0x203C + 0xC0, 31, 0x6000 + 0x3C + 0x40 * 127},
        // Not translated.
        {0x1030, 5, 0x1030},
        {0x2030, 5, 0x2030},
        {0x4000, 5, 0x4000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorin_virt_get_mac_register_offset(c.vf_offset, c.vf), c.pf_offset)
            << std::hex << c.vf_offset << " VF " << std::dec << c.vf;
}

} // namespace
} // namespace quorin_test
