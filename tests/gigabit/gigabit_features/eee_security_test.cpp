// EEE parameters and wake-up status on the Quarrin board, and IPsec
// associations and MAC-security keys on the 0x10C9 board.
#include <cstring>

#include "features_fixture.h"

namespace {

using hux_test::GigabitFeaturesTest;

// Adds nothing to the fixture; the separate class gives these tests a suite name of their own.
class EeeWakeUpTest : public GigabitFeaturesTest {};

// Writes parameters, restores the defaults and reads back, to tell apart the fields that the
// defaults overwrite from those they leave alone.
TEST_F(EeeWakeUpTest, ParametersAndDefaults) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    EXPECT_EQ(HuxSetEeeParameter(handle, HUX_EEE_AN_STS, 1), 1u) << "a status is not written";
    EXPECT_EQ(HuxSetEeeParameter(handle, HUX_EEE_NO_PARAMETER, 1), 1u);
    // 0x41 is 1000001 in binary, one bit too wide for the field. The call still succeeds and keeps
    // the low six bits: 0x41 & 0x3F = 1. Callers get no error for a value out of range.
    EXPECT_EQ(HuxSetEeeParameter(handle, HUX_EEE_TEEE_DLY, 0x41), 0u);
    UINT32 value = 0;
    EXPECT_EQ(HuxGetEeeParameter(handle, HUX_EEE_TEEE_DLY, &value), 0u);
    EXPECT_EQ(value, 1u) << "six bits";
    // 0x33 fits in six bits, so the later check sees it unchanged unless the defaults overwrite
    // it.
    EXPECT_EQ(HuxSetEeeParameter(handle, HUX_EEE_TW_MIN_100, 0x33), 0u);
    EXPECT_EQ(HuxSetEeeParametersDefaults(handle), 0u);
    EXPECT_EQ(regs.registers().get(0x0E34) & 0xFFu, 60u);
    EXPECT_EQ(HuxGetEeeParameter(handle, HUX_EEE_TW_MIN_100, &value), 0u);
    EXPECT_EQ(value, 0x33u) << "the defaults leave it";
    EXPECT_EQ(HuxGetEeeParameter(handle, HUX_EEE_TEEE_DLY, &value), 0u);
    // The delay was 1 before the defaults were applied, so reading 2 proves that this field was
    // rewritten.
    EXPECT_EQ(value, 2u);
    // The status bits are the board's.
    regs.registers().set(0x0E30, regs.registers().get(0x0E30) | 0x80000000u);
    // Bit 31 was set directly in the register. The getter returns the field shifted down, so the
    // caller sees 1 and not 0x80000000.
    EXPECT_EQ(HuxGetEeeParameter(handle, HUX_EEE_TX_LPI_STS, &value), 0u);
    EXPECT_EQ(value, 1u);
}

// Sends frames over the simulated wire and follows the status bits as they build up. The units
// have to be on and the filters set before the first frame, and the status is cleared so that the
// bits seen later come from these frames.
TEST_F(EeeWakeUpTest, StatusFromReceivedFrames) {
    sim::GigabitServerBoard& board = Machine();
    HUX_ADAPTER_HANDLE handle = OpenStarted();
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    EnableUnits(handle);
    const std::array<uint8_t, 6> station = StationAddress(regs);
    ASSERT_EQ(HuxSetWakeUpFilters(handle, HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_BC_BIT | HUX_WAKEUP_EX_BIT), 0u);
    ASSERT_EQ(HuxClearWakeUpStatus(handle), 0u);
    // Starts non-zero so that the zero expected below must have been written by the call.
    HUX_WAKEUP_STATUS status = 0xFFFF;
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status, 0u);

    // A magic packet: six 0xFF, then the station address sixteen times.
    std::vector<uint8_t> magic = Frame(14 + 6 + 96, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The payload begins after the 14-byte Ethernet header, so the six 0xFF bytes fill offsets 14
    // to 19.
    for (size_t i = 0; i < 6; ++i)
        magic[14 + i] = 0xFF;
    // Copy r starts at 20 + 6 * r. The last one, r = 15, starts at 110 and ends at 115, the final
    // byte of the 116-byte frame.
    for (size_t r = 0; r < 16; ++r)
        for (size_t i = 0; i < 6; ++i)
            magic[20 + 6 * r + i] = station[i];
    // The frame is also addressed to broadcast, so this single injection has to raise both the
    // magic packet bit and the broadcast bit.
    regs.wire().inject(magic);
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status & (HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_BC_BIT), HUX_WAKEUP_MAG_BIT | HUX_WAKEUP_BC_BIT);
    // The status is not cleared between the frames, so earlier bits may still be set; the next
    // check looks at the exact-match bit alone.
    regs.wire().inject(Frame(64, station));
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_NE(status & HUX_WAKEUP_EX_BIT, 0u);
    EXPECT_EQ(status & HUX_WAKEUP_MC_BIT, 0u) << "not asked for";
    ASSERT_EQ(HuxClearWakeUpStatus(handle), 0u);
    ASSERT_EQ(HuxGetWakeUpStatus(handle, &status), 0u);
    EXPECT_EQ(status, 0u);
}

class SecurityTest : public GigabitFeaturesTest {
  protected:
    // The adapter owns its association array: a test's own array is put
    // in its place and the adapter's put back before the release.
    struct OwnArray {
        // Members are initialised in the order of their declaration, so info has to stay first:
        // owned and saved are both read through it.
        explicit OwnArray(HUX_ADAPTER_HANDLE handle) : info(handle->IpSecInfo), owned(info.SaInfo) {}
        // Runs on every way out of the test body, including the early return of a failed ASSERT,
        // and before the fixture is torn down. The adapter then has its own array again and not a
        // pointer into the test's stack.
        ~OwnArray() {
            info = saved;
            info.SaInfo = owned;
        }
        // A reference to the adapter's live structure, so whatever a test writes through the
        // handle is what the destructor undoes.
        HUX_IPSEC_INFO& info;
        HUX_IPSEC_SA_INFO* owned;
        HUX_IPSEC_INFO saved = info;
    };
};

// Adds two associations, deletes one and then runs into a table that stays busy, all on one
// adapter, so each part depends on the table the previous one left.
TEST_F(SecurityTest, IpSecAssociationsReachTheTable) {
    sim::GigabitServerBoard& board = Zelmoran();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, hux_test::kTxRxFlags);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    EXPECT_EQ(HuxGetIpSecMaxSecurityAssociations(handle), 256u);

    // The setup call takes no count. Two entries are filled, the third stays zeroed, and the table
    // is expected to end up with exactly two.
    HUX_IPSEC_SA_INFO sa[3] = {};
    for (UINT32 i = 0; i < 2; ++i) {
        // Gives each word a distinct value: association 1's word 3 is 0x10000000 * 2 + 3 =
        // 0x20000003, so a swapped word or entry would show.
        for (UINT32 w = 0; w < 4; ++w)
            sa[i].Key[w] = 0x10000000u * (i + 1) + w;
        sa[i].Salt = 0x5A5A0000u + i;
        sa[i].SpiValue = 0x11223344u + i;
        sa[i].IpAddress[0] = 0xC0A80001u + i;
        sa[i].ProtocolType = 1;
    }
    // Has to come before the structure is overwritten below, since it saves the contents as they
    // are at this moment.
    OwnArray guard(handle);
    HUX_IPSEC_INFO& info = handle->IpSecInfo;
    info = HUX_IPSEC_INFO{};
    info.SaInfo = sa;
    info.EnableRxIpSec = TRUE;
    info.EnableTxIpSec = TRUE;
    ASSERT_EQ(_HuxOmbrelSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    ASSERT_EQ(regs.features().ipsec_entries().size(), 2u);
    EXPECT_EQ(regs.features().ipsec_entries()[1].salt, 0x5A5A0001u);
    EXPECT_EQ(regs.features().ipsec_entries()[1].key[3], 0x20000003u);
    EXPECT_EQ(regs.features().ipsec_entries()[0].spi, 0x44332211u) << "byte-swapped";
    EXPECT_EQ(_HuxGetUsedIpSecSaCount(handle), 2u);

    // Deleting the second association finds it by its key and salt.
    sa[0].Key[0] = 0;
    sa[1].Delete = 1;
    // The copy is made after Delete was set, so it carries the deletion request.
    HUX_IPSEC_SA_INFO one[2] = {sa[1], {}};
    info.SaInfo = one;
    regs.registers().set(0xB450, 0); // the transmit entry the deletion reads: association 1's
    for (UINT32 w = 0; w < 4; ++w)
        regs.registers().set(0xB460 + 4 * w, 0x20000000u + w);
    regs.registers().set(0xB454, 0x5A5A0001u);
    one[0].Key[0] = 1; // a key that lets the walk reach it
    ASSERT_EQ(_HuxOmbrelSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    ASSERT_EQ(regs.features().ipsec_entries().size(), 1u);
    // The remaining salt is association 0's, which shows that the right entry was removed and not
    // just any one.
    EXPECT_EQ(regs.features().ipsec_entries()[0].salt, 0x5A5A0000u);

    // The table's busy bit that never clears.
    regs.faults().ipsec_busy_forever = true;
    HUX_IPSEC_SA_INFO again[2] = {sa[0], {}};
    // The first key word was zeroed before the deletion step, so it gets a value again. Delete is
    // not set in this copy, which makes it an addition.
    again[0].Key[0] = 7;
    info.SaInfo = again;
    // The wait for the busy bit must be bounded: the call comes back with an error code instead of
    // hanging.
    EXPECT_EQ(_HuxOmbrelSetupIpSecOffload(handle, FALSE, TRUE), 0xC86A0004u);
}

// A deletion request on an adapter with no associations returns 1, where the deletion of an
// existing one in the test above returns 0.
TEST_F(SecurityTest, DeletingWithNoneInUse) {
    Zelmoran();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, hux_test::kTxRxFlags);
    ASSERT_NE(handle, nullptr);
    HUX_IPSEC_SA_INFO sa[2] = {};
    sa[0].Key[0] = 1;
    sa[0].Delete = 1;
    OwnArray guard(handle);
    handle->IpSecInfo = HUX_IPSEC_INFO{};
    handle->IpSecInfo.SaInfo = sa;
    EXPECT_EQ(_HuxOmbrelSetupIpSecOffload(handle, FALSE, TRUE), 1u);
}

TEST_F(SecurityTest, MacSecurityKeysAndThreshold) {
    // The station address is fixed here because the register values checked below are built from
    // its bytes.
    sim::GigabitServerBoard& board = Zelmoran(0, {{"mac", "02:11:22:33:44:55"}});
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2, 0, hux_test::kTxRxFlags);
    ASSERT_NE(handle, nullptr);
    sim::GigabitBoard& regs = *board.registers[0];
    ASSERT_EQ(_HuxOmbrelSetupMacSecOffload(handle, TRUE, TRUE), 0u);
    // The first address byte goes into the lowest byte: 02 11 22 33 reads as 0x33221102, and the
    // last two, 44 55, as 0x5544 in the next register.
    EXPECT_EQ(regs.registers().get(0xB008), 0x33221102u);
    EXPECT_EQ(regs.registers().get(0xB00C), 0x00005544u);
    // The threshold sits above the low eight bits, which are masked off. 0x00FFFF00 therefore
    // means a threshold of 0xFFFF.
    const UINT32 first = regs.registers().get(0xB004) & 0xFFFFFF00u;
    EXPECT_EQ(first, 0x00FFFF00u);
    EXPECT_EQ(regs.registers().get(0xB020), 0x03020100u);
    ASSERT_EQ(_HuxOmbrelSetupMacSecOffload(handle, FALSE, TRUE), 0u);
    // Only the second argument changed. The field is now 0xFF, which is 0xFFFF divided by 256 and
    // rounded down.
    EXPECT_EQ(regs.registers().get(0xB004) & 0xFFFFFF00u, 0x0000FF00u) << "the threshold 256 times smaller";
    ASSERT_EQ(_HuxOmbrelSetupMacSecOffload(handle, FALSE, FALSE), 0u);
    // With the last argument FALSE the low two bits must both be clear; the threshold is not
    // checked in this case.
    EXPECT_EQ(regs.registers().get(0xB004) & 0x3u, 0u);
}

} // namespace
