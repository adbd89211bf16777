// The manageability host interface against a firmware stand-in.
#include <cstring>
#include <utility>

#include "tarsk_fixture.h"
#include "module0/chip/tarsk_mac.h"
#include "module0/chip/tarsk_manage.h"

namespace {

using tarsk_test::TarskTest;

// Fixture with a full simulated board, so that commands can be answered by firmware installed in
// its host interface. It starts with everything a command needs in place, and each test takes away
// one condition or replaces the firmware to see how the calls react.
class TarskManageTest : public TarskTest {
  protected:
    void SetUp() override {
        TarskTest::SetUp();
        AttachQuarrin();
        SetUpPavu();
        hw.mac.arc_subsystem_valid = TRUE;
        // Without this enable bit a command is refused with an error, as CommandLengthsAndRefusals
        // shows.
        board->registers().set(TARSK_HICR, TARSK_HICR_EN);
    }
};

// A firmware that answers a command by adding 1 to every payload dword and
// setting bit 7 of the command byte (the reply flag of this stand-in).
bool echo_plus_one(sim::GigabitBoard& board) {
    const uint32_t header = board.host_interface().ram(0);
    const uint32_t length = header >> 16; // payload bytes in the header's last half
    board.host_interface().set_ram(0, header | 0x80);
    // Dwords 0 and 1 come before the payload, so it starts at index 2. The length is rounded up to
    // whole dwords: 5 bytes are handled as 2.
    for (uint32_t i = 0; i < (length + 3) / 4; ++i)
        board.host_interface().set_ram(2 + i, board.host_interface().ram(2 + i) + 1);
    return true;
}

TEST_F(TarskManageTest, CommandRoundTrip) {
    board->host_interface().set_firmware(*board, sim::GigabitBoard::Firmware(echo_plus_one));
    // The upper half of the first dword gives 8 payload bytes and the low byte the command, 0x31.
    // The answer comes back in the same buffer, so the request is overwritten: 0x31 with bit 7 set
    // reads 0xB1.
    UINT32 buffer[4] = {0x00080031u, 0, 0x11111111u, 0x22222222u};
    ASSERT_EQ(tarsk_host_interface_command(&hw, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(board->counters().firmware_commands, 1u);
    EXPECT_EQ(buffer[0], 0x000800B1u);
    EXPECT_EQ(buffer[2], 0x11111112u);
    EXPECT_EQ(buffer[3], 0x22222223u);
    // The firmware has taken the command bit back and left the status-valid bit, which together
    // mark a successful command.
    EXPECT_EQ(board->registers().get(TARSK_HICR) & (TARSK_HICR_C | TARSK_HICR_SV), TARSK_HICR_SV);
}

TEST_F(TarskManageTest, CommandLengthsAndRefusals) {
    board->host_interface().set_firmware(*board, sim::GigabitBoard::Firmware(echo_plus_one));
    // 450 dwords are 1800 bytes, enough for the longest length tried below.
    static UINT32 buffer[450];
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 1792), 0);
    // 1796 is a multiple of four, so it is refused for its size alone, while 6 is refused for its
    // alignment. Only the 1792-byte command reaches the firmware, as the counter confirms.
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 1796), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 6), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 0), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    EXPECT_EQ(board->counters().firmware_commands, 1u);
    board->registers().set(TARSK_HICR, 0);
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 8), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    // Without the management subsystem or firmware: 0 and nothing done.
    buffer[0] = 0xABCD;
    // Either missing condition alone gives 0 with the buffer untouched, so a result of 0 does not
    // prove that the firmware answered.
    hw.mac.asf_firmware_present = FALSE;
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 8), 0);
    hw.mac.asf_firmware_present = TRUE;
    hw.mac.arc_subsystem_valid = FALSE;
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0xABCDu);
    EXPECT_EQ(board->counters().firmware_commands, 1u);
}

TEST_F(TarskManageTest, FailingAndSilentFirmware) {
    board->host_interface().set_firmware(*board, sim::GigabitBoard::Firmware([](sim::GigabitBoard&) { return false; }));
    UINT32 buffer[2] = {1, 2};
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 8), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    // A failed command does not copy the reply area back, so the caller still has its request.
    EXPECT_EQ(buffer[0], 1u);
    board->faults().firmware_silent = true;
    const uint64_t start = host.now_ns();
    EXPECT_EQ(tarsk_host_interface_command(&hw, buffer, 8), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    // The driver waits at least 500 ms on the host clock before giving up on a silent firmware.
    EXPECT_GE(host.now_ns() - start, 500'000'000u);
    // The command bit stays set after a time-out.
    EXPECT_NE(board->registers().get(TARSK_HICR) & TARSK_HICR_C, 0u);
    // The command left pending also blocks the next user: the interface cannot be enabled while
    // that bit is set.
    EXPECT_EQ(tarsk_mng_enable_host_if_generic(&hw), -TARSK_ERR_HOST_INTERFACE_COMMAND);
}

TEST_F(TarskManageTest, RamWritesCheckTheirBounds) {
    static UINT8 bytes[1784];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<UINT8>(i);
    UINT8 sum = 0;
    // 8 + 1776 ends exactly at byte 1784, the last end accepted; one byte more is refused, and so
    // is an empty write.
    EXPECT_EQ(tarsk_mng_host_if_write_generic(&hw, bytes, 1776, 8, &sum), 0);
    EXPECT_EQ(tarsk_mng_host_if_write_generic(&hw, bytes, 1777, 8, &sum), -TARSK_ERR_PARAM);
    EXPECT_EQ(tarsk_mng_host_if_write_generic(&hw, bytes, 0, 8, &sum), -TARSK_ERR_PARAM);
    // An unaligned start merges into the dword already there.
    board->host_interface().set_ram(0, 0xAABBCCDD);
    // The call adds to the caller's sum and does not start a new one, so it must be zeroed after
    // the writes above.
    sum = 0;
    UINT8 three[3] = {0x01, 0x02, 0x03};
    ASSERT_EQ(tarsk_mng_host_if_write_generic(&hw, three, 3, 2, &sum), 0);
    // Offset 2 puts the first two bytes in the upper half of dword 0 and keeps 0xCCDD below them.
    // The third byte moves on to the lowest byte of dword 1.
    EXPECT_EQ(board->host_interface().ram(0), 0x0201CCDDu);
    EXPECT_EQ(board->host_interface().ram(1) & 0xFF, 0x03u);
    EXPECT_EQ(sum, 6);
}

TEST_F(TarskManageTest, DhcpInformationWithItsChecksum) {
    UINT8 payload[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
    for (uint32_t i = 0; i < 4; ++i)
        board->host_interface().set_ram(i, 0xFFFFFFFF);
    ASSERT_EQ(tarsk_mng_write_dhcp_info(&hw, payload, sizeof(payload)), 0);
    EXPECT_EQ(board->host_interface().ram(2), 0x40302010u);
    EXPECT_EQ(board->host_interface().ram(3), 0x00000050u); // padded with zero bytes
    const UINT32 h0 = board->host_interface().ram(0);
    const UINT32 h1 = board->host_interface().ram(1);
    EXPECT_EQ(h0 & 0xFF, 0x40u);
    EXPECT_EQ(h1 >> 16, 5u);
    UINT8 total = 0;
    // Adds the eight header bytes. The higher bits left by each shift need no mask, because the
    // cast to UINT8 drops them.
    for (int i = 0; i < 4; ++i)
        total = static_cast<UINT8>(total + (h0 >> (8 * i)) + (h1 >> (8 * i)));
    for (UINT8 b : payload)
        total = static_cast<UINT8>(total + b);
    // The header's checksum byte is chosen so that header and payload together sum to zero modulo
    // 256.
    EXPECT_EQ(total, 0);
    EXPECT_NE(board->registers().get(TARSK_HICR) & TARSK_HICR_C, 0u); // handed to the firmware
    hw.mac.arc_subsystem_valid = FALSE;
    // Unlike tarsk_host_interface_command, which returns 0 in this state, this call reports an
    // error.
    EXPECT_EQ(tarsk_mng_write_dhcp_info(&hw, payload, sizeof(payload)), -TARSK_ERR_HOST_INTERFACE_COMMAND);
}

TEST_F(TarskManageTest, CookieDecidesTransmitFiltering) {
    board->registers().set(TARSK_FWSM, 3u << 1); // manageability mode
    hw.mac.ops.check_mng_mode = tarsk_check_mng_mode_generic;
    auto put_cookie = [&](UINT8 status, bool good_checksum) {
        UINT8 cookie[16] = {'Y', 'A', 'R', 'B', status, 0, 0x12, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
        // Computed while byte 15 is still zero, so that all 16 bytes then sum to zero. Flipping
        // one bit afterwards is enough to break that.
        cookie[15] = tarsk_calculate_checksum(cookie, 16);
        if (!good_checksum)
            cookie[15] ^= 1;
        for (uint32_t i = 0; i < 4; ++i) {
            UINT32 dword;
            // Copied through memcpy because the byte array need not be aligned for a dword.
            std::memcpy(&dword, cookie + 4 * i, 4);
            board->registers().set(TARSK_MNG_DHCP_COOKIE + 4 * i, dword);
        }
    };
    put_cookie(0, true);
    EXPECT_FALSE(tarsk_enable_tx_pkt_filtering(&hw));
    EXPECT_FALSE(hw.mac.tx_pkt_filtering);
    EXPECT_EQ(hw.mng_cookie.vlan_id, 0x12);
    put_cookie(1, true);
    EXPECT_TRUE(tarsk_enable_tx_pkt_filtering(&hw));
    put_cookie(0, false);
    // A cookie that fails its checksum cannot switch filtering off: the status is 0 as in the
    // first case, but the result is TRUE.
    EXPECT_TRUE(tarsk_enable_tx_pkt_filtering(&hw));
    EXPECT_TRUE(hw.mac.tx_pkt_filtering);
    board->registers().set(TARSK_FWSM, 0);
    // Without a manageability mode the cookie no longer counts, and filtering is off.
    EXPECT_FALSE(tarsk_enable_tx_pkt_filtering(&hw));
}

TEST(TarskChecksum, TwosComplementOfTheByteSum) {
    UINT8 bytes[3] = {0x10, 0xF0, 0x05};
    // The bytes add up to 0x105, which is 0x05 in eight bits, and 0x100 - 0x05 is 0xFB. A null
    // pointer or a zero length gives 0.
    EXPECT_EQ(tarsk_calculate_checksum(bytes, 3), 0xFB);
    EXPECT_EQ(tarsk_calculate_checksum(nullptr, 3), 0);
    EXPECT_EQ(tarsk_calculate_checksum(bytes, 0), 0);
}

TEST_F(TarskManageTest, PassThroughTests) {
    board->registers().set(TARSK_MANC, TARSK_MANC_RCV_TCO_EN);
    board->registers().set(TARSK_FWSM, 2u << 1);
    EXPECT_TRUE(tarsk_enable_mng_pass_thru(&hw));
    board->registers().set(TARSK_FACTPS, TARSK_FACTPS_MNGCG);
    // The clock gating bit overrides a mode that was accepted just before.
    EXPECT_FALSE(tarsk_enable_mng_pass_thru(&hw));
    board->registers().set(TARSK_FACTPS, 0);
    // Without the firmware status register the decision rests on the MANC bits: SMBus must be
    // enabled and ASF must not be.
    hw.mac.has_fwsm = FALSE;
    board->registers().set(TARSK_MANC, TARSK_MANC_RCV_TCO_EN | TARSK_MANC_SMBUS_EN);
    EXPECT_TRUE(tarsk_enable_mng_pass_thru(&hw));
    board->registers().set(TARSK_MANC, TARSK_MANC_RCV_TCO_EN | TARSK_MANC_SMBUS_EN | TARSK_MANC_ASF_EN);
    EXPECT_FALSE(tarsk_enable_mng_pass_thru(&hw));
    hw.mac.asf_firmware_present = FALSE;
    EXPECT_FALSE(tarsk_enable_mng_pass_thru(&hw));
}

TEST_F(TarskManageTest, FlexibleAreaBytes) {
    UINT8 bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(tarsk_flex_write(&hw, 0, bytes, 4), -TARSK_ERR_HOST_INTERFACE_COMMAND); // area off
    board->registers().set(TARSK_MANC, TARSK_MANC_SMBUS_EN);
    ASSERT_EQ(tarsk_flex_write(&hw, 0x10, bytes, 4), 0);
    // Byte offset 0x10 is dword 4, and the bytes are stored lowest first.
    EXPECT_EQ(board->host_interface().ram(4), 0x04030201u);
    UINT8 back[4] = {};
    ASSERT_EQ(tarsk_flex_read(&hw, 0x10, back, 4), 0);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    // This run would end at byte 2049; an empty run is refused as well.
    EXPECT_EQ(tarsk_flex_write(&hw, 2046, bytes, 3), -TARSK_ERR_PARAM);
    EXPECT_EQ(tarsk_flex_write(&hw, 0, bytes, 0), -TARSK_ERR_PARAM);
    // Runs whose end wraps 32 bits back into the area reach no byte.
    const std::uint32_t before = board->host_interface().ram(4);
    // In 32 bits 0xFFFFFFFF + 2 is 1 and 0xFFFFFFFC + 4 is 0, so a check of the plain sum against
    // the area's size would let both through.
    for (const auto& [offset, length] : {std::pair<UINT32, UINT32>{0xFFFFFFFFu, 2}, {0xFFFFFFFCu, 4}}) {
        EXPECT_EQ(tarsk_flex_write(&hw, offset, bytes, length), -TARSK_ERR_PARAM) << offset << "+" << length;
        EXPECT_EQ(tarsk_flex_read(&hw, offset, back, length), -TARSK_ERR_PARAM) << offset << "+" << length;
    }
    EXPECT_EQ(board->host_interface().ram(4), before);
    board->registers().set(TARSK_MANC, TARSK_MANC_SMBUS_EN | TARSK_MANC_FLEX_BUSY);
    EXPECT_EQ(tarsk_flex_write(&hw, 0, bytes, 1), -TARSK_ERR_HOST_INTERFACE_COMMAND);
    hw.mac.asf_firmware_present = FALSE;
    // With the firmware absent and the busy bit still set, writing and reading fail with different
    // codes, so callers cannot expect the same one from both.
    EXPECT_EQ(tarsk_flex_write(&hw, 0, bytes, 1), -TARSK_ERR_MAC_INIT);
    EXPECT_EQ(tarsk_flex_read(&hw, 0, back, 1), -TARSK_ERR_HOST_INTERFACE_COMMAND);
}

TEST_F(TarskTest, FirmwareLoadOnlyForTheOnDieTypes) {
    auto registers = AttachRegisters(0x1533); // tarsk_jornak
    ASSERT_EQ(tarsk_set_mac_type(&hw), 0);
    static UINT32 image[1024];
    EXPECT_EQ(tarsk_load_firmware(&hw, image, 4096), -TARSK_ERR_CONFIG); // interface off
    registers->set(TARSK_HICR, TARSK_HICR_EN | TARSK_HICR_MEMORY_BASE_EN);
    // 65540 is a multiple of four, so its size is the reason for refusal, while 6 fails on
    // alignment. The image array holds only 4096 bytes, so the refusal has to come before any of
    // it is read.
    EXPECT_EQ(tarsk_load_firmware(&hw, image, 65540), -TARSK_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(tarsk_load_firmware(&hw, image, 6), -TARSK_ERR_INVALID_ARGUMENT);
    // The firmware resets when asked, reports itself loaded and takes the
    // image; each 1 KB block selects its window first.
    std::vector<UINT32> windows;
    // Plays the firmware's part. The flags that the loader waits for appear as soon as it requests
    // the reset, and each command bit is dropped at once, as if the block had been taken.
    registers->on_write(TARSK_HICR, [&](uint32_t, uint32_t value, uint32_t& stored) {
        stored = value;
        if (value & TARSK_HICR_FW_RESET) {
            registers->set(TARSK_EICR, TARSK_EICR_MNG);
            registers->set(TARSK_FWSM, TARSK_FWSM_FW_VALID | 4u << 1);
        }
        if (value & TARSK_HICR_C)
            stored &= ~TARSK_HICR_C;
    });
    registers->on_write(TARSK_HIBBA, [&](uint32_t, uint32_t value, uint32_t& stored) {
        stored = value;
        windows.push_back(value);
    });
    for (UINT32 i = 0; i < 1024; ++i)
        image[i] = i;
    ASSERT_EQ(tarsk_load_firmware(&hw, image, 4096), 0);
    // 4096 bytes make four blocks, each window 0x400 above the one before.
    EXPECT_EQ(windows, (std::vector<UINT32>{0x10000, 0x10400, 0x10800, 0x10C00}));
    // All blocks pass through the same 1 KB of RAM, so the last one remains: dword 255 of the
    // fourth block is 3 * 256 + 255 = 1023.
    EXPECT_EQ(registers->get(0x8800 + 4 * 255), 1023u);
    // The interface is still enabled, so only the changed type can cause this refusal.
    hw.mac.type = tarsk_pavu;
    EXPECT_EQ(tarsk_load_firmware(&hw, image, 4096), -TARSK_ERR_CONFIG);
}

} // namespace
