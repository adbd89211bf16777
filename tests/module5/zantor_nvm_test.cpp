// NVM access on the board model: the shadow-RAM registers, the NVM read
// commands in sector-bounded chunks, the write checks, the NVM resource's
// acquisition with its retries and deadline, and the checksum.
#include <gtest/gtest.h>

#include <vector>

#include "zantor_fixture.h"

namespace zantor_nvm_test {
namespace {

using zantor_test::ZantorTest;

// The checksum as the NVM's layout defines it: 0xBABA minus the 16-bit sum
// of the words, leaving out the checksum word and the two modules.
UINT16 ExpectedChecksum(const std::vector<uint16_t>& image, size_t words) {
    const size_t a = image[0x2F], b = image[0x3E];
    UINT16 sum = 0;
    for (size_t i = 0; i < words; i++) {
        if (i == 0x3F || (i >= a && i < a + 512) || (i >= b && i < b + 512))
            continue;
        sum = static_cast<UINT16>(sum + image[i]);
    }
    return static_cast<UINT16>(0xBABA - sum);
}

class ZantorNvmTest : public ZantorTest {
  protected:
    // A second-type part: the NVM through admin commands.
    void MakeAdminPart(sim::FortygigBoardConfig config = {}) {
        config.device_id = 0x37D0;
        Rebuild(config);
    }
};

// The register path: words and runs, a busy done bit, an offset at the
// shadow RAM's end refused before any register is touched, and a done bit
// that never comes.
TEST_F(ZantorNvmTest, RegisterReads) {
    sim::FortygigBoardConfig config;
    config.shadow_ram_busy_reads = 3;
    Rebuild(config);
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    const std::vector<uint16_t>& image = board().nvm();
    UINT16 word = 0;
    ASSERT_EQ(zantor_read_nvm_word(&hw, 0x18, &word), ZANTOR_SUCCESS);
    EXPECT_EQ(word, image[0x18]);
    UINT16 run[5] = {};
    UINT16 words = 5;
    ASSERT_EQ(zantor_read_nvm_buffer(&hw, 0x2D, &words, run), ZANTOR_SUCCESS);
    EXPECT_EQ(words, 5);
    EXPECT_EQ(run[0], image[0x2D]);
    EXPECT_EQ(run[4], image[0x31]);

    WatchMessages();
    const uint64_t reads = board().counters().shadow_reads;
    board().log_writes(true);
    EXPECT_EQ(zantor_read_nvm_word(&hw, hw.nvm.sr_size, &word), ZANTOR_ERR_PARAM);
    EXPECT_EQ(board().counters().shadow_reads, reads);
    EXPECT_TRUE(board().values_written(ZANTOR_GLNVM_SRCTL).empty());
    EXPECT_TRUE(Printed("NVM read error: Offset 32768 beyond Shadow RAM limit 32768"));

    // A run that reaches past the end stops there and says how far it got.
    words = 5;
    EXPECT_EQ(zantor_read_nvm_buffer(&hw, static_cast<UINT16>(hw.nvm.sr_size - 2), &words, run), ZANTOR_ERR_PARAM);
    EXPECT_EQ(words, 2);

    board().faults().shadow_never_done = true;
    EXPECT_EQ(zantor_read_nvm_word(&hw, 0x10, &word), ZANTOR_ERR_TIMEOUT);
    EXPECT_TRUE(Printed("Done bit in GLNVM_SRCTL not set"));
    EXPECT_TRUE(Printed("NVM read error: Couldn't access Shadow RAM address: 0x10"));
}

// The admin path: words 2040-2055 as 8 + 8 words in two commands, the last
// one flagged, all under one read hold of the resource.
TEST_F(ZantorNvmTest, AdminReadsStayInsideSectors) {
    MakeAdminPart();
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ClearSent();
    UINT16 data[16] = {};
    UINT16 words = 16;
    ASSERT_EQ(zantor_read_nvm_buffer(&hw, 2040, &words, data), ZANTOR_SUCCESS);
    EXPECT_EQ(words, 16);
    ASSERT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0008, 0x0701, 0x0701, 0x0009}));
    EXPECT_EQ(Sent()[0].param16(2), ZANTOR_RESOURCE_READ);
    const sim::AdminCommand& first = Sent()[1];
    const sim::AdminCommand& second = Sent()[2];
    EXPECT_EQ(first.param32(4), 2040u * 2);
    EXPECT_EQ(first.param16(2), 16);
    EXPECT_EQ(first.param8(0), 0);
    EXPECT_EQ(second.param32(4), 2048u * 2);
    EXPECT_EQ(second.param16(2), 16);
    EXPECT_EQ(second.param8(0), 1);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(data[i], board().nvm()[2040 + i]) << i;
    // The written-back descriptor of the last command is kept.
    EXPECT_EQ(hw.nvm_wb_desc.opcode, 0x0701);
}

// The limits of one NVM command: each refused with -1 before anything is
// sent, with its line.
TEST_F(ZantorNvmTest, CommandLimits) {
    MakeAdminPart();
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ClearSent();
    WatchMessages();
    std::vector<UINT16> data(2049);
    EXPECT_EQ(__zantor_write_nvm_buffer(&hw, 0, 0, 2049, data.data()), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("zantor_write_nvm_aq: NVM write fail error: cannot write more than 4KB in a single write."));
    EXPECT_EQ(__zantor_write_nvm_buffer(&hw, 0, 2047, 2, data.data()), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("zantor_write_nvm_aq: NVM write error: cannot spread over two sectors in a single write."));
    EXPECT_EQ(__zantor_write_nvm_word(&hw, 32768, data.data()), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("zantor_write_nvm_aq: NVM write error: offset beyond Shadow RAM limit."));
    EXPECT_EQ(zantor_read_nvm_aq(&hw, 0, 0, 2049, data.data(), TRUE), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("NVM write fail error: tried to write 2049 words, limit is 2048."));
    EXPECT_EQ(zantor_read_nvm_aq(&hw, 0, 4095, 2, data.data(), TRUE), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("NVM write error: cannot spread over two sectors in a single write offset=4095 words=2"));
    EXPECT_EQ(zantor_read_nvm_aq(&hw, 0, 32767, 2, data.data(), TRUE), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Printed("NVM write error: offset 32769 beyond Shadow RAM limit 32768"));
    // An offset whose end wraps 32 bits round to 0 is past the end as well.
    EXPECT_EQ(__zantor_write_nvm_word(&hw, 0xFFFFFFFF, data.data()), ZANTOR_ERR_NVM);
    EXPECT_EQ(zantor_read_nvm_aq(&hw, 0, 0xFFFFFFFF, 1, data.data(), TRUE), ZANTOR_ERR_NVM);
    EXPECT_TRUE(Sent().empty());
}

// The NVM resource: granted after a refusal, the holder's time kept; a
// refusal without time left is not retried; the 18-second deadline, also
// across the timer's wrap; and a timer that does not move.
TEST_F(ZantorNvmTest, ResourceAcquisition) {
    MakeAdminPart();
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);

    // Another user holds it for 25 ms more: refused, retried every 10 ms,
    // granted.
    firmware().hold_nvm(25);
    ClearSent();
    ASSERT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_WRITE), ZANTOR_SUCCESS);
    ASSERT_GE(Sent().size(), 2u);
    EXPECT_LE(Sent().size(), 5u);
    const UINT32 timer = board().reg(ZANTOR_GLVFGEN_TIMER);
    EXPECT_GT(hw.nvm.hw_semaphore_timeout, timer + 170000000ull);
    EXPECT_LE(hw.nvm.hw_semaphore_timeout, timer + 180000000ull);
    zantor_release_nvm(&hw);

    // Another user keeps it for a minute: give up after 18 s.
    WatchMessages();
    firmware().hold_nvm(60000);
    UINT64 start = NowMs();
    EXPECT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    UINT64 elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 18000u);
    EXPECT_LT(elapsed, 18500u);
    EXPECT_EQ(hw.nvm.hw_semaphore_timeout, 0u);
    EXPECT_TRUE(Printed("NVM acquire timed out, wait"));
    EXPECT_TRUE(Printed("NVM acquire type 1 failed time_left="));

    // EBUSY with no time left: the failure at once (last: the answer stays).
    firmware().answer(zantor_aqc_opc_request_resource, [](const sim::AdminCommand&, sim::AdminReply& r) {
        r.set_param32(4, 0);
        r.set_retval(ZANTOR_AQ_RC_EBUSY);
    });
    ClearSent();
    EXPECT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(SentOpcodes(), (std::vector<uint16_t>{0x0008}));
}

TEST_F(ZantorNvmTest, AcquisitionAcrossTheTimerWrapAndOnAStuckTimer) {
    for (const bool stuck : {false, true}) {
        SCOPED_TRACE(stuck ? "stuck timer" : "timer wrapping");
        sim::FortygigBoardConfig config;
        config.timer_offset_us = 0xFFFFFFFFu - 2000000u;
        MakeAdminPart(config);
        ASSERT_EQ(Open(), ZANTOR_SUCCESS);
        firmware().hold_nvm(60000);
        board().faults().timer_stuck = stuck;
        const UINT64 start = NowMs();
        EXPECT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
        // 18 s by the timer, or 1800 retries of 10 ms when it stands still.
        EXPECT_GE(NowMs() - start, 18000u);
        EXPECT_LT(NowMs() - start, 19000u);
        board().faults().timer_stuck = false;
    }
}

// The checksum over the model's words on both roads, on shadow RAMs of
// 512, 1024 and 32768 words; a wrong word fails the validation; the update
// writes word 0x3F.
TEST_F(ZantorNvmTest, Checksum) {
    struct Case {
        UINT16 device;
        UINT32 size_code;
    };
    const Case cases[] = {{0x1583, 0}, {0x1583, 1}, {0x37D0, 1}, {0x37D0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " code " << c.size_code);
        sim::FortygigBoardConfig config;
        config.device_id = c.device;
        config.nvm_size_code = c.size_code;
        const size_t words = 512u << c.size_code;
        sim::FortygigNvmOptions options;
        options.words = words;
        options.module_a = 0x100;
        options.module_b = 0x180;
        Rebuild(config, sim::BuildFortygigNvm(options));
        ASSERT_EQ(Open(), ZANTOR_SUCCESS);
        ASSERT_EQ(hw.nvm.sr_size, words);
        // On the admin road the caller holds the resource for reading; the
        // validation gives it back.
        const bool admin = c.device == 0x37D0;
        const auto hold = [&] {
            if (admin) {
                ASSERT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_SUCCESS);
            }
        };
        UINT16 checksum = 0;
        hold();
        ASSERT_EQ(zantor_calc_nvm_checksum(&hw, &checksum), ZANTOR_SUCCESS);
        EXPECT_EQ(checksum, ExpectedChecksum(board().nvm(), words));
        EXPECT_EQ(zantor_validate_nvm_checksum(&hw, nullptr), ZANTOR_SUCCESS);

        board().nvm()[0x40] ^= 0x1;
        checksum = 0;
        hold();
        EXPECT_EQ(zantor_validate_nvm_checksum(&hw, &checksum), ZANTOR_ERR_NVM_CHECKSUM);
        EXPECT_EQ(checksum, ExpectedChecksum(board().nvm(), words));
        // Words inside a module do not count.
        board().nvm()[0x100] ^= 0xFFFF;
        board().nvm()[0x1FF] ^= 0xFFFF;
        UINT16 again = 0;
        hold();
        ASSERT_EQ(zantor_calc_nvm_checksum(&hw, &again), ZANTOR_SUCCESS);
        if (admin)
            zantor_release_nvm(&hw);
        EXPECT_EQ(again, checksum);

        if (admin) {
            ASSERT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_WRITE), ZANTOR_SUCCESS);
            ASSERT_EQ(zantor_update_nvm_checksum(&hw), ZANTOR_SUCCESS);
            zantor_release_nvm(&hw);
            EXPECT_EQ(board().nvm()[0x3F], ExpectedChecksum(board().nvm(), words));
            ASSERT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_SUCCESS);
            EXPECT_EQ(zantor_validate_nvm_checksum(&hw, nullptr), ZANTOR_SUCCESS);
        }
    }
}

// An image whose words sum to a checksum of 0 but that stores another: when
// the stored word cannot be read (the resource refused with no time left),
// the validation answers that failure instead of comparing the computed 0
// with the 0 the unread word was left at.
TEST_F(ZantorNvmTest, UnreadStoredChecksumIsNoMatch) {
    sim::FortygigNvmOptions options;
    options.words = 1024;
    std::vector<uint16_t> image = sim::BuildFortygigNvm(options);
    image[0x40] = static_cast<uint16_t>(image[0x40] + ExpectedChecksum(image, 1024));
    ASSERT_EQ(ExpectedChecksum(image, 1024), 0);
    image[0x3F] = 0x1234;
    sim::FortygigBoardConfig config;
    config.device_id = 0x37D0;
    config.nvm_size_code = 1;
    Rebuild(config, image);
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ASSERT_EQ(zantor_acquire_nvm(&hw, ZANTOR_RESOURCE_READ), ZANTOR_SUCCESS);
    firmware().answer(zantor_aqc_opc_request_resource, [](const sim::AdminCommand&, sim::AdminReply& r) {
        r.set_param32(4, 0);
        r.set_retval(ZANTOR_AQ_RC_EBUSY);
    });
    UINT16 checksum = 0xFFFF;
    EXPECT_EQ(zantor_validate_nvm_checksum(&hw, &checksum), ZANTOR_ERR_ADMIN_QUEUE_ERROR);
    EXPECT_EQ(checksum, 0);
}

// Size code 7 is 65536 words, which the 16-bit size holds as 0: then even
// the module pointers lie beyond the shadow RAM, and the checksum fails on
// their reads before any word is summed.
TEST_F(ZantorNvmTest, SizeCodeSevenLeavesNoWordToRead) {
    sim::FortygigBoardConfig config;
    config.nvm_size_code = 7;
    sim::FortygigNvmOptions options;
    options.words = 1024;
    Rebuild(config, sim::BuildFortygigNvm(options));
    ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(hw.nvm.sr_size, 0);
    UINT16 checksum = 0;
    // Words 0x2F and 0x3E lie beyond a size of 0: the register read refuses.
    EXPECT_EQ(zantor_calc_nvm_checksum(&hw, &checksum), ZANTOR_ERR_NVM_CHECKSUM);
}

} // namespace
} // namespace zantor_nvm_test
