// Adapter information of module 3 on the board model: the statistics (two
// reads, a clear, the first generation's corrections, the buffer size),
// the part number, the receive-address entries and the LED.
#include "module3_fixture.h"

#include <cstring>

#include "module3/chip/quorin_api.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

constexpr uint32_t kLedControl = 0x00200;

class Module3StatsTest : public Module3BoardTest {
  protected:
    // Takes one reading through the public call. It uses EXPECT because a fatal assertion cannot
    // be used in a function that returns a value, so after a failure the test goes on with
    // whatever the structure holds.
    quorin_hw_stats Read(HUX_ADAPTER_HANDLE handle) {
        quorin_hw_stats stats{};
        EXPECT_EQ(HuxGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
        return stats;
    }
    // Every counter register of the second generation's table gets a count.
    void Count(uint32_t base) {
        uint32_t n = base;
        // The lambda holds n by reference, so the numbering runs on through all the groups below
        // and no two registers get the same count. The first register set, 0x04000, receives the
        // base itself, which is why the test can expect crcerrs to be 1.
        auto set = [this, &n](uint32_t offset) { board->registers().set(offset, n++); };
        for (uint32_t offset : {0x04000u, 0x04004u, 0x04008u, 0x04010u, 0x04034u, 0x04038u, 0x04040u, 0x03F60u,
                                0x041A4u, 0x03F68u, 0x041A8u, 0x0CF90u, 0x04120u, 0x040D0u, 0x040D4u})
            set(offset);
        for (uint32_t k = 0; k < 6; ++k) {
            set(0x0405C + 4 * k);
            set(0x040A4 + 4 * k);
        }
        // Nine registers in a row, among them 0x04088 and 0x0408C, the low and high halves of the
        // received octets.
        for (uint32_t offset = 0x04074; offset <= 0x04094; offset += 4)
            set(offset);
        set(0x040C0);
        set(0x040C4);
        // Seven tables with one register per index, eight indexes each, 4 bytes apart.
        for (uint32_t k = 0; k < 8; ++k) {
            for (uint32_t table : {0x040D8u, 0x03FA0u, 0x03FC0u, 0x03F00u, 0x03F20u, 0x04140u, 0x04160u})
                set(table + 4 * k);
        }
        // The first three belong to blocks that repeat every 0x40 bytes, the fourth to a table
        // with a step of 8. With these 64, Count has filled 158 registers.
        for (uint32_t k = 0; k < 16; ++k) {
            set(0x01030 + 0x40 * k);
            set(0x01034 + 0x40 * k);
            set(0x06030 + 0x40 * k);
            set(0x08700 + 8 * k);
        }
    }
};

// The counters as 200 64-bit words.
std::vector<UINT64> Words(const quorin_hw_stats& stats) {
    // The structure is 1600 bytes and is copied as raw memory, which makes 200 words. This lets a
    // test walk through the counters without naming them, and it holds as long as each member is a
    // 64-bit counter.
    std::vector<UINT64> words(sizeof(stats) / sizeof(UINT64));
    std::memcpy(words.data(), &stats, sizeof(stats));
    return words;
}

TEST_F(Module3StatsTest, TwoReadsNeverGoBackAndAClearStartsAgain) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    Count(1);
    // The chip's counters are cleared by reading, so the adapter has to add each reading to its
    // own totals. The second reading below must therefore contain the first one plus the new
    // counts.
    const quorin_hw_stats first = Read(handle);
    EXPECT_EQ(first.crcerrs, 1u);
    EXPECT_EQ(board->registers().read(0x04000), 0u); // read and cleared
    Count(1000);
    const quorin_hw_stats second = Read(handle);
    const std::vector<UINT64> a = Words(first), b = Words(second);
    ASSERT_EQ(a.size(), 200u);
    size_t grew = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_GE(b[i], a[i]) << "counter " << i;
        // Counters that no register in Count feeds stay equal and pass the comparison above.
        // Adding up those that grew makes sure that the loop did not pass simply because nothing
        // moved.
        grew += b[i] > a[i];
    }
    EXPECT_GT(grew, 150u);
    // The octet counters are 64-bit pairs, low word first.
    EXPECT_GT(second.gorc, 0xFFFFFFFFull);

    // After a clear every counter starts from 0: the same counts give the
    // first read's totals again.
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    for (UINT64 word : Words(Interface(handle)->HwStats))
        EXPECT_EQ(word, 0u);
    // The same base gives each register the same count as at the start. If any total had survived
    // the clear, its sum would be larger than in the first reading.
    Count(1);
    EXPECT_EQ(Words(Read(handle)), a);
    // The clear reads the chip's counters away too.
    board->registers().set(0x04000, 5);
    board->registers().set(0x04074, 6);
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    // The 5 and the 6 were waiting in the registers when the clear ran. Had the clear set just the
    // adapter's totals to 0, this reading would pick them up.
    EXPECT_EQ(Read(handle).crcerrs, 0u);
    EXPECT_EQ(Interface(handle)->HwStats.gprc, 0u);
    EXPECT_EQ(_HuxQuorinClearAdapterStatistics(nullptr), kHandleInvalid);
}

TEST_F(Module3StatsTest, TheBufferSizeComesFirst) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    std::vector<UINT8> buffer(1600);
    // With a null handle and one byte too few, the size error is the one reported, so the size is
    // checked before the handle. At 1600 bytes, 200 counters of 8 bytes, the null handle is what
    // fails.
    EXPECT_EQ(_HuxQuorinGetAdapterStatistics(nullptr, buffer.data(), 1599), kNotEnoughSpace);
    EXPECT_EQ(_HuxQuorinGesmaroGetAdapterStatistics(nullptr, buffer.data(), 1599), kNotEnoughSpace);
    EXPECT_EQ(_HuxQuorinGetAdapterStatistics(nullptr, buffer.data(), 1600), kHandleInvalid);
    EXPECT_EQ(HuxGetAdapterStatistics(handle, buffer.data(), 1599), kNotEnoughSpace);
    EXPECT_EQ(HuxGetAdapterStatistics(handle, buffer.data(), 1600), 0u);
}

TEST_F(Module3StatsTest, FirstGenerationCorrections) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->registers().set(0x04074, 100); // good packets received
    board->registers().set(0x04078, 10);  // broadcast
    board->registers().set(0x0407C, 25);  // multicast
    for (uint32_t k = 0; k < 8; ++k)
        board->registers().set(0x03FA0 + 4 * k, k + 1); // missed: 36 in all
    board->registers().set(0x04088, 7);                 // octets: low words are not read
    board->registers().set(0x0408C, 3);
    board->registers().set(0x040C0, 9);
    board->registers().set(0x040C4, 4);
    board->registers().set(0x0CF60, 11); // this generation's receive XON counter
    board->registers().set(0x041A4, 99);
    board->registers().set(0x0CF00, 5); // and its priority XON counters
    board->registers().set(0x06034, 6); // and its per-queue transmit octets
    quorin_hw_stats stats{};
    // The first generation's function is called directly on a board of the second, so the
    // registers set above are the ones it is seen to choose.
    ASSERT_EQ(_HuxQuorinGesmaroGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    // The 36 missed packets are taken out of the 100 received, and the 10 broadcasts out of the 25
    // multicasts, leaving 64 and 15.
    EXPECT_EQ(stats.gprc, 64u);
    EXPECT_EQ(stats.mprc, 15u);
    EXPECT_EQ(stats.bprc, 10u);
    EXPECT_EQ(stats.mpctotal, 36u);
    // The 3 from 0x0408C and the 4 from 0x040C4 are the whole result; the 7 and the 9 in the low
    // registers leave no trace.
    EXPECT_EQ(stats.gorc, 3u);
    EXPECT_EQ(stats.tor, 4u);
    EXPECT_EQ(stats.lxonrxc, 11u);
    EXPECT_EQ(stats.pxonrxc[0], 5u);
    EXPECT_EQ(stats.qbtc[0], 6u);

    // A total below the correction is left as it is.
    board->registers().set(0x04074, 3);
    board->registers().set(0x03FA0, 100);
    ASSERT_EQ(_HuxQuorinGesmaroGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    // The running total is 64 + 3 = 67, and 100 more packets were missed. Subtracting would take
    // an unsigned counter below 0, so the 3 are added with no correction. The missed total still
    // grows, from 36 to 136.
    EXPECT_EQ(stats.gprc, 64u + 3u);
    EXPECT_EQ(stats.mpctotal, 136u);

    // The second generation reads the pairs and keeps no total.
    ASSERT_EQ(HuxClearAdapterStatistics(handle), 0u);
    board->registers().set(0x04074, 100);
    board->registers().set(0x03FA0, 36);
    board->registers().set(0x04088, 7);
    board->registers().set(0x0408C, 3);
    ASSERT_EQ(_HuxQuorinGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    EXPECT_EQ(stats.gprc, 100u);
    EXPECT_EQ(stats.mpctotal, 0u);
    EXPECT_EQ(stats.gorc, 3ull << 32 | 7u);
}

TEST_F(Module3StatsTest, PartNumber) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    UINT32 number = 0;
    ASSERT_EQ(HuxReadPartNumber(handle, &number), 0u);
    // The number leaves out what stands between the first six digits and the last two: the string
    // reads E66104-0FF, the number 0xE66104FF.
    EXPECT_EQ(number, 0xE66104FFu);
    CHAR text[32] = {};
    UINT32 size = sizeof(text);
    ASSERT_EQ(HuxReadPartNumberString(handle, text, &size), 0u);
    EXPECT_STREQ(text, "E66104-0FF");
    // The text is ten characters and needs an eleventh for the terminator. The size works both
    // ways: it states the room on entry and comes back as 11, the size to offer next time.
    size = 10;
    EXPECT_EQ(HuxReadPartNumberString(handle, text, &size), kNotEnoughSpace);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(_HuxQuorinReadPartNumber(handle, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinReadPartNumber(nullptr, &number), kHandleInvalid);
    EXPECT_EQ(_HuxQuorinReadPartNumberString(handle, nullptr, &size), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinReadPartNumberString(nullptr, text, &size), kHandleInvalid);
    // An NVM the words cannot be read from.
    board->faults().eerd_never_done = true;
    EXPECT_EQ(HuxReadPartNumber(handle, &number), kEepromReadFailed);
}

TEST_F(Module3StatsTest, ReceiveAddressEntries) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    const UINT32 entries = HuxGetNumberOfRarEntries(handle);
    EXPECT_EQ(entries, 128u);
    UINT8 address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // Valid indexes run from 0 to 127, so the count itself is the first one refused.
    EXPECT_EQ(HuxSetMacAddress(handle, entries, address), HUX_INVALID_PARAMETER);
    ASSERT_EQ(HuxSetMacAddress(handle, 1, address), 0u);
    // Entry 1 begins at 0x05400 + 8. The first four bytes fill the low register with the first
    // byte lowest; the last two go into the high one, together with the top bit that marks the
    // entry as in use.
    EXPECT_EQ(board->registers().read(0x05408), 0x33221102u);
    EXPECT_EQ(board->registers().read(0x0540C), 0x80005544u);
    ASSERT_EQ(HuxSetMacAddress(handle, 20, address), 0u);
    // Entry 20 is found in a second bank of registers that starts at 0x0A200, again with 8 bytes
    // per entry.
    EXPECT_EQ(board->registers().read(0x0A200 + 8 * 20), 0x33221102u);
    UINT8 mac[6] = {};
    // The adapter's own address must still be the board's after entries 1 and 20 were written.
    ASSERT_EQ(HuxReadAdapterMacAddress(handle, mac), 0u);
    EXPECT_EQ(0, std::memcmp(mac, board->config().mac.data(), 6));
}

TEST_F(Module3StatsTest, LedToggleAndBlink) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    board->registers().set(kLedControl, 0x00830406);
    const uint32_t saved = 0x00830406;
    // LED 2 is controlled by bits 16 to 19: 0xE lights it and 0xF turns it off. The other bits
    // must stay, so 0x00830406 becomes 0x008E0406 and 0x008F0406.
    const uint32_t on = (saved & ~0x000F0000u) | 0x000E0000u; // LED 2
    const uint32_t off = (saved & ~0x000F0000u) | 0x000F0000u;
    ASSERT_EQ(HuxToggleAdapterLed(handle, TRUE), 0u);
    EXPECT_EQ(board->registers().read(kLedControl), on);
    ASSERT_EQ(HuxToggleAdapterLed(handle, FALSE), 0u);
    EXPECT_EQ(board->registers().read(kLedControl), off);

    board->registers().set(kLedControl, saved);
    board->registers().clear_write_log();
    board->registers().log_writes(true);
    const UINT64 start = NowMs();
    ASSERT_EQ(HuxBlinkAdapterLed(handle, 1, 300), 0u);
    board->registers().log_writes(false);
    // A count of 1 gives two rounds of on and off. That makes four waits of 300 milliseconds, 1200
    // in all.
    EXPECT_GE(NowMs() - start, 1200u);
    // On, off, on, off, the final off, and the saved value back.
    EXPECT_EQ(board->registers().values_written(kLedControl), (std::vector<uint32_t>{on, off, on, off, off, saved}));

    // No blink: off and the saved value back.
    board->registers().clear_write_log();
    board->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinBlinkAdapterLed(handle, 0, 300), 0u);
    ASSERT_EQ(_HuxQuorinBlinkAdapterLed(handle, 1, 0), 0u);
    board->registers().log_writes(false);
    // A count of 0 and a time of 0 each skip the blinking, but both still write the LED off and
    // then restore the register, hence two pairs.
    EXPECT_EQ(board->registers().values_written(kLedControl), (std::vector<uint32_t>{off, saved, off, saved}));
}

TEST_F(Module3MachineTest, TheThirdGenerationsPhyErrorCounters) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, [](sim::TengigBoard& board) {
        AddPhyWithId(board, 0, 0x00123450); // a PHY the chip layer does not know
        sim::SetTengigPhyRegister(board, 0, 3, 0xE810, 0x0005);
        sim::SetTengigPhyRegister(board, 0, 3, 0xE811, 0xFFE1); // bits 0-4 only
        sim::SetTengigPhyRegister(board, 0, 3, 0xE820, 0x0007);
        sim::SetTengigPhyRegister(board, 0, 3, 0xE821, 0x0002);
    });
    ASSERT_NE(handle, nullptr);
    quorin_hw_stats stats{};
    ASSERT_EQ(_HuxQuorinGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    EXPECT_EQ(stats.pcrc8ec, 0u); // the second generation has none
    const MacTypeAs third(handle, kMacPendrow);
    ASSERT_EQ(_HuxQuorinGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    // The second register of each pair supplies the upper half. Of 0xFFE1 the low five bits are 1,
    // which gives 0x10005 with the 5 from 0xE810; the other pair gives 0x20007.
    EXPECT_EQ(stats.pcrc8ec, 0x10005u);
    EXPECT_EQ(stats.ldpcec, 0x20007u);
    // Not on an FPGA platform.
    _HuxQuorinHw(handle)->mac.is_fpga = TRUE;
    ASSERT_EQ(_HuxQuorinGetAdapterStatistics(handle, &stats, sizeof(stats)), 0u);
    // The total stays where the last reading left it, with no second count added from the PHY.
    EXPECT_EQ(stats.pcrc8ec, 0x10005u);
}

TEST_F(Module3MachineTest, BlinkPreparesTheLedOfTheBoardsThatNeedIt) {
    sim::TengigBoardConfig config;
    config.device_id = 0x154A;
    HUX_ADAPTER_HANDLE handle = StartAndOpen(config);
    ASSERT_NE(handle, nullptr);
    // The four bytes all differ, so the first write shows which of them was replaced.
    board_->registers().set(kLedControl, 0x12345678);
    board_->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinBlinkAdapterLed(handle, 0, 0), 0u);
    board_->registers().log_writes(false);
    const std::vector<uint32_t> writes = board_->registers().values_written(kLedControl);
    ASSERT_EQ(writes.size(), 3u);
    // The second byte changed from 0x56 to 0x4E before the usual two writes, off and restore. The
    // restored value is the one from before this preparation, so the change does not outlast the
    // call.
    EXPECT_EQ(writes[0], 0x12344E78u);
    EXPECT_EQ(writes[2], 0x12345678u);
    // The third generation replaces the low byte.
    const MacTypeAs third(handle, kMacPendrow);
    board_->registers().clear_write_log();
    board_->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinBlinkAdapterLed(handle, 0, 0), 0u);
    board_->registers().log_writes(false);
    EXPECT_EQ(board_->registers().values_written(kLedControl).front(), 0x1234564Eu);
    // The system-on-chip parts blink LED 0.
    const MacTypeAs soc(handle, kMacSembrik);
    ASSERT_EQ(HuxToggleAdapterLed(handle, TRUE), 0u);
    EXPECT_EQ(board_->registers().read(kLedControl) & 0xFu, 0xEu);
}

} // namespace
} // namespace module3_test
