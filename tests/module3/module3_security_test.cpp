// IPsec and MAC-security offloads of module 3 on the board model: the SA
// tables as the board holds them after a set-up (bytes reversed, a shared
// address entry, the delete of an address's last user, the full address
// table), the counts, the switches; the MAC-security registers with the
// defaults.
#include "module3_fixture.h"

#include <cstring>

namespace module3_test {
namespace {

using namespace hux_quorin;
using sim::TengigBoard;

// Swaps the four bytes of a word end for end, so 0xC0A80001 becomes 0x0100A8C0. The expected
// receive-side addresses and SPIs go through it, while keys and salts are compared as they stand.
UINT32 Reversed(UINT32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// Builds a record whose key and salt both follow from the seed, so a test can tell which record
// reached a table entry. Seed 1 gives the key words 0x100 to 0x103 and seed 2 gives 0x200 to
// 0x203. The seeds used here also keep key and salt non-zero, which matters because a record
// without either ends the list.
HUX_IPSEC_SA_INFO Sa(UINT32 seed, std::array<UINT32, 4> address, UINT32 spi, UINT32 protocol = 0,
                     BOOLEAN ipv6 = FALSE) {
    HUX_IPSEC_SA_INFO sa = {};
    for (UINT32 k = 0; k < 4; ++k)
        sa.Key[k] = seed << 8 | k;
    sa.Salt = seed ^ 0x5A5A5A5A;
    for (UINT32 k = 0; k < 4; ++k)
        sa.IpAddress[k] = address[k];
    sa.SpiValue = spi;
    sa.ProtocolType = protocol;
    sa.IpType = ipv6;
    return sa;
}

// An IPv4 address takes the last of the four words and leaves the first three at 0, here
// 192.168.0.1. The IPv6 address below fills the words from the front, so its first word is the one
// that differs from 0 at that end.
constexpr std::array<UINT32, 4> kAddressA = {0, 0, 0, 0xC0A80001};
constexpr std::array<UINT32, 4> kAddressB = {0x20010DB8, 0, 0, 0x1};

class Module3IpsecTest : public Module3BoardTest {
  protected:
    HUX_ADAPTER_HANDLE OpenIpsec() {
        HUX_ADAPTER_HANDLE handle = OpenBoard();
        return handle;
    }
    // The adapter's associations: these first, the rest empty.
    void Load(HUX_ADAPTER_HANDLE handle, const std::vector<HUX_IPSEC_SA_INFO>& records, bool delete_all = false) {
        // The list has the full 1024 records whatever the test passes, and the value-initialised
        // ones count as empty. The copy below does not check the length, so a test must not hand
        // over more than 1024 records.
        std::vector<HUX_IPSEC_SA_INFO> all(1024);
        std::copy(records.begin(), records.end(), all.begin());
        HUX_IPSEC_INFO info = {};
        info.SaInfo = all.data();
        info.EnableTxIpSec = TRUE;
        info.EnableRxIpSec = TRUE;
        info.DeleteAll = delete_all ? TRUE : FALSE;
        // A failed assertion leaves this helper and not the test that called it. The test would
        // then run on with the associations it had before, so look here first when a later check
        // fails oddly.
        ASSERT_EQ(HuxSetIpSecParams(handle, &info), 0u);
    }
    // Gives an address as the receive table holds it: the bytes within each word are reversed, but
    // the order of the words stays. kAddressB becomes 0xB80D0120, 0, 0, 0x01000000.
    std::array<uint32_t, 4> StoredAddress(const std::array<UINT32, 4>& address) {
        return {Reversed(address[0]), Reversed(address[1]), Reversed(address[2]), Reversed(address[3])};
    }
    // Counts the receive entries whose SPI word is not 0, adding each comparison as 0 or 1. An
    // association with SPI 0 would look like a free entry, so the records in these tests use other
    // values.
    uint32_t SpiEntriesInUse() {
        uint32_t used = 0;
        for (uint32_t n = 0; n < TengigBoard::kRxSpiCount; ++n)
            used += board->ipsec().rx_spi(n).first != 0;
        return used;
    }
};

TEST_F(Module3IpsecTest, LoadedTablesAsTheBoardHoldsThem) {
    HUX_ADAPTER_HANDLE handle = OpenIpsec();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxGetIpSecMaxSecurityAssociations(handle), 1024u);
    // This record keeps its address and SPI and loses just key and salt, which shows that those
    // two decide where the list ends. The record behind it, with seed 5, is complete and must
    // still not be loaded.
    HUX_IPSEC_SA_INFO ended = Sa(9, kAddressB, 0x9000);
    std::memset(ended.Key, 0, sizeof(ended.Key));
    ended.Salt = 0;
    const std::vector<HUX_IPSEC_SA_INFO> records = {Sa(1, kAddressA, 0x1000), Sa(2, kAddressA, 0x1001, 2),
                                                    Sa(3, kAddressB, 0x2000, 1, TRUE), ended, Sa(5, kAddressB, 0x5000)};
    Load(handle, records);
    // The second argument asks for the core's default association and the third switches the
    // offload on or off. With FALSE and TRUE the set-up works from the list that Load has just
    // stored.
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);

    // A transmit association sits at the index of its record, and the receive key entries match
    // that index here because the tables started empty. Neither the key nor the salt is
    // byte-reversed on the way.
    for (UINT32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(board->ipsec().tx_sa(k).key, (std::array<uint32_t, 4>{records[k].Key[0], records[k].Key[1],
                                                                        records[k].Key[2], records[k].Key[3]}));
        EXPECT_EQ(board->ipsec().tx_sa(k).salt, records[k].Salt);
        EXPECT_EQ(board->ipsec().rx_key(k).salt, records[k].Salt);
    }
    // The list ended at the record with no key.
    EXPECT_EQ(board->ipsec().tx_sa(4).salt, 0u);
    // Two addresses, A shared by the first two associations.
    EXPECT_EQ(board->ipsec().rx_ip(0), StoredAddress(kAddressA));
    EXPECT_EQ(board->ipsec().rx_ip(1), StoredAddress(kAddressB));
    EXPECT_EQ(board->ipsec().rx_ip(2), (std::array<uint32_t, 4>{}));
    // The second half of the pair is the index into the address table. Records 0 and 1 both name
    // entry 0, and record 2 names entry 1, so the address index falls behind the record index as
    // soon as an address is shared.
    EXPECT_EQ(board->ipsec().rx_spi(0), (std::pair<uint32_t, uint32_t>{Reversed(0x1000), 0}));
    EXPECT_EQ(board->ipsec().rx_spi(1), (std::pair<uint32_t, uint32_t>{Reversed(0x1001), 0}));
    EXPECT_EQ(board->ipsec().rx_spi(2), (std::pair<uint32_t, uint32_t>{Reversed(0x2000), 1}));
    EXPECT_EQ(SpiEntriesInUse(), 3u);
    // Bit 0 is set in each of the three loaded entries. Protocol 0 with IPv4 adds nothing,
    // protocol 2 adds 0x4 and 0x8 for 0xD, and protocol 1 with IpType set adds 0x4 and 0x10 for
    // 0x15.
    EXPECT_EQ(board->ipsec().rx_key(0).mode, 0x1u);
    EXPECT_EQ(board->ipsec().rx_key(1).mode, 0x1u | 0x4 | 0x8);
    EXPECT_EQ(board->ipsec().rx_key(2).mode, 0x1u | 0x4 | 0x10);
    // Bit 0 of these two registers is the switch for the two directions.
    // SwitchesCountsAndDeleteAll checks that both go back to 0 when the offload is turned off.
    EXPECT_EQ(board->registers().read(0x08900) & 1u, 1u);
    EXPECT_EQ(board->registers().read(0x08E00) & 1u, 1u);
    EXPECT_EQ(board->registers().read(0x08800), 4u);
    EXPECT_EQ(board->registers().read(0x08808), 0x15u);
    EXPECT_EQ(board->counters().ipsec_index_errors, 0u);
    // In use: consecutive records with key or salt.
    EXPECT_EQ(_HuxGetUsedIpSecSaCount(handle), 3u);

    // Again: the entries are found, nothing is stored twice.
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(SpiEntriesInUse(), 3u);
    EXPECT_EQ(board->ipsec().rx_ip(2), (std::array<uint32_t, 4>{}));
    EXPECT_EQ(board->ipsec().rx_spi(1), (std::pair<uint32_t, uint32_t>{Reversed(0x1001), 0}));
}

TEST_F(Module3IpsecTest, DeletingTheAddressesUsers) {
    HUX_ADAPTER_HANDLE handle = OpenIpsec();
    ASSERT_NE(handle, nullptr);
    // Entry 0 of the address table ends up with two users and entry 1 with one, which is what the
    // deletes below depend on.
    Load(handle, {Sa(1, kAddressA, 0x1000), Sa(2, kAddressA, 0x1001), Sa(3, kAddressB, 0x2000)});
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);

    // One of two users goes: the address stays.
    HUX_IPSEC_SA_INFO first = Sa(1, kAddressA, 0x1000);
    first.Delete = 1;
    // The list now names just the record to delete. Associations 2 and 3 are missing from it and
    // must survive on the board, since a set-up without DeleteAll does not remove what the list
    // leaves out.
    Load(handle, {first});
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(board->ipsec().tx_sa(0).salt, 0u);
    EXPECT_EQ(board->ipsec().tx_sa(0).key, (std::array<uint32_t, 4>{}));
    EXPECT_EQ(board->ipsec().rx_spi(0).first, 0u);
    EXPECT_EQ(board->ipsec().rx_key(0).mode, 0u);
    EXPECT_EQ(board->ipsec().rx_key(0).salt, 0u);
    EXPECT_EQ(board->ipsec().rx_ip(0), StoredAddress(kAddressA));
    // The record is cleared in the adapter.
    for (UINT32 word : handle->IpSecInfo.SaInfo[0].Key)
        EXPECT_EQ(word, 0u);
    EXPECT_EQ(handle->IpSecInfo.SaInfo[0].SpiValue, 0u);

    // The last user goes: so does the address.
    HUX_IPSEC_SA_INFO second = Sa(2, kAddressA, 0x1001);
    second.Delete = 1;
    // The record is at index 0 of the list, yet its SPI is in entry 1 of the board. The receive
    // side therefore has to find the entry by its content and not by the position in the list.
    Load(handle, {second});
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(board->ipsec().rx_ip(0), (std::array<uint32_t, 4>{}));
    EXPECT_EQ(board->ipsec().rx_spi(1).first, 0u);
    EXPECT_EQ(board->ipsec().rx_ip(1), StoredAddress(kAddressB));
    EXPECT_EQ(SpiEntriesInUse(), 1u);
    // The search stayed inside the 128 address entries.
    EXPECT_EQ(board->counters().ipsec_index_errors, 0u);

    // A delete with no address entries in use keeps the count at 0, and an
    // unknown address changes nothing.
    UINT32 in_use = 0;
    // The table function is called directly here, with a count the test owns. The count is
    // unsigned, so taking one from 0 would wrap to 0xFFFFFFFF; the entry is still removed from the
    // board.
    HUX_IPSEC_SA_INFO third = Sa(3, kAddressB, 0x2000);
    EXPECT_EQ(_HuxQuorinIpSecDeleteRxSaTableEntry(handle, &in_use, &third), 0u);
    EXPECT_EQ(in_use, 0u);
    EXPECT_EQ(board->ipsec().rx_ip(1), (std::array<uint32_t, 4>{}));
    // No entry holds this address, so the call finds nothing to do. It reports success and leaves
    // the count at 5, which means a caller cannot tell from the status whether something was
    // deleted.
    HUX_IPSEC_SA_INFO unknown = Sa(4, {1, 2, 3, 4}, 0x4000);
    in_use = 5;
    EXPECT_EQ(_HuxQuorinIpSecDeleteRxSaTableEntry(handle, &in_use, &unknown), 0u);
    EXPECT_EQ(in_use, 5u);
    EXPECT_EQ(SpiEntriesInUse(), 0u);
}

TEST_F(Module3IpsecTest, AFullAddressTableRefusesTheNextAssociation) {
    HUX_ADAPTER_HANDLE handle = OpenIpsec();
    ASSERT_NE(handle, nullptr);
    std::vector<HUX_IPSEC_SA_INFO> records;
    // Each of the 129 records has an address of its own, one more than the table's 128 entries.
    // Record 127 brings 0x0A00007F into the last entry, and record 128, with SPI 0x180, finds no
    // room.
    for (UINT32 i = 0; i < 129; ++i)
        records.push_back(Sa(i + 1, {0, 0, 0, 0x0A000000u + i}, 0x100 + i));
    Load(handle, records);
    EXPECT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), kNotEnoughSpace);
    EXPECT_EQ(board->ipsec().rx_ip(127), StoredAddress({0, 0, 0, 0x0A00007F}));
    // The refused association has no SPI or key entry pointing at another
    // one's address.
    EXPECT_EQ(SpiEntriesInUse(), 128u);
    // The whole table is searched and not just entry 128, because a half-stored association could
    // have landed in any free place. Both its SPI and its salt must be absent.
    for (uint32_t n = 0; n < TengigBoard::kRxSpiCount; ++n) {
        EXPECT_NE(board->ipsec().rx_spi(n).first, Reversed(0x100 + 128)) << n;
        EXPECT_NE(board->ipsec().rx_key(n).salt, records[128].Salt) << n;
    }
    // Its transmit association is loaded all the same.
    EXPECT_EQ(board->ipsec().tx_sa(128).salt, records[128].Salt);
    // This count is taken from the adapter's records and not from the board, so it includes the
    // refused association: 129 here against 128 SPI entries in use.
    EXPECT_EQ(_HuxGetUsedIpSecSaCount(handle), 129u);
    EXPECT_EQ(board->counters().ipsec_index_errors, 0u);
}

TEST_F(Module3IpsecTest, SwitchesCountsAndDeleteAll) {
    HUX_ADAPTER_HANDLE handle = OpenIpsec();
    ASSERT_NE(handle, nullptr);
    // No associations at all (opened without the traffic defaults): nothing
    // to load, none in use.
    ASSERT_EQ(handle->IpSecInfo.SaInfo, nullptr);
    EXPECT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(_HuxGetUsedIpSecSaCount(handle), 0u);

    // Only the descriptor: three global registers.
    Load(handle, {Sa(1, kAddressA, 0x1000)});
    // The flag is set in the adapter's own structure after Load, because Load builds a new
    // HUX_IPSEC_INFO and leaves this field at 0.
    handle->IpSecInfo.DescriptorOnly = TRUE;
    board->registers().clear_write_log();
    board->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    board->registers().log_writes(false);
    // The comparison covers the order as well as the values, and one extra register write would
    // fail it. The first two writes are those a full set-up also leaves behind; the tables and the
    // enable bits are not touched.
    const std::vector<sim::ModelRegisterFile::LoggedWrite> global = {{0x08800, 4}, {0x08808, 0x15}, {0x08D00, 0}};
    EXPECT_EQ(board->registers().write_log(), global);
    // Without this reset the next set-up would again stop after the three global registers, and
    // bit 0 of 0x08900 would not be set.
    handle->IpSecInfo.DescriptorOnly = FALSE;

    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(board->registers().read(0x08900) & 1u, 1u);
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, FALSE), 0u);
    EXPECT_EQ(board->registers().read(0x08900) & 1u, 0u);
    EXPECT_EQ(board->registers().read(0x08E00) & 1u, 0u);

    // Everything cleared first, then nothing loaded.
    Load(handle, {}, true);
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(board->ipsec().rx_ip(0), (std::array<uint32_t, 4>{}));
    EXPECT_EQ(SpiEntriesInUse(), 0u);
    EXPECT_EQ(board->ipsec().tx_sa(0).salt, 0u);
    EXPECT_EQ(board->ipsec().rx_key(0).salt, 0u);

    // With the core's defaults: one association.
    ASSERT_EQ(_HuxQuorinSetupIpSecOffload(handle, TRUE, TRUE), 0u);
    EXPECT_EQ(_HuxGetUsedIpSecSaCount(handle), 1u);
    EXPECT_EQ(SpiEntriesInUse(), 1u);

    // The first generation has no IPsec.
    const MacTypeAs first(handle, kMacGesmaro);
    // Switching on is refused for this MAC type, while switching off succeeds with nothing to do.
    // A caller can therefore turn the offload off without asking for the generation first.
    EXPECT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, TRUE), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(_HuxQuorinSetupIpSecOffload(handle, FALSE, FALSE), 0u);
    EXPECT_EQ(_HuxQuorinGetIpSecMaxSaCount(handle), 0u);
}

TEST_F(Module3IpsecTest, ACommandThatNeverCompletesIsOnlyReported) {
    HUX_ADAPTER_HANDLE handle = OpenIpsec();
    ASSERT_NE(handle, nullptr);
    board->faults().ipsec_command_stuck = true;
    // The time is measured on the host's clock around the single call. The wait is the one sign of
    // the time-out that reaches the caller here, as the call hands back no status to check.
    const UINT64 before = host.now_ns();
    _HuxQuorinIpSecStoreTxSaTableEntry(handle, 3);
    EXPECT_GE(host.now_ns() - before, 100000000u); // 10,000 polls 10 microseconds apart
    board->faults().ipsec_command_stuck = false;
    // The command did its work; the next one goes.
    _HuxQuorinIpSecStoreTxSaTableEntry(handle, 4);
    EXPECT_EQ(board->registers().read(0x08900) & 0x80000000u, 0u);
}

// ---- MAC security -----------------------------------------------------------------------

class Module3MacsecTest : public Module3BoardTest {};

TEST_F(Module3MacsecTest, DefaultsAndTheChannels) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    const auto& mac = board->config().mac;
    // The address goes into the registers with its first byte lowest: 02:11:22:33:44:55 would give
    // 0x33221102 and 0x5544. The cast on mac[3] is needed because a byte promotes to int, and
    // shifting one of 0x80 or more by 24 would not fit.
    const uint32_t low = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<uint32_t>(mac[3]) << 24;
    const uint32_t high = mac[4] | mac[5] << 8;
    board->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetupMacSecOffload(handle, TRUE, TRUE), 0u);
    board->registers().log_writes(false);
    const HUX_MACSEC_INFO& info = handle->MacSecInfo;
    EXPECT_EQ(info.RxSciLow, low);
    EXPECT_EQ(info.RxSciHigh, high);
    EXPECT_EQ(info.TxSaPn0, 1u);
    EXPECT_EQ(info.EnableTxMacSec, 2u);
    EXPECT_TRUE(info.IncludeSci);
    EXPECT_TRUE(info.RxReplayProtectEnable);
    // The default key is one word repeated four times and is the same for both directions, while
    // the second transmit key stays 0.
    for (UINT32 k = 0; k < 4; ++k) {
        EXPECT_EQ(info.TxKey0[k], info.TxKey0[0]);
        EXPECT_EQ(info.RxKey0[k], info.TxKey0[0]);
        EXPECT_EQ(info.TxKey1[k], 0u);
    }
    // Without this check the loop above would also pass if every key word were 0.
    EXPECT_NE(info.TxKey0[0], 0u);
    // The threshold went down by eight bits into the register.
    EXPECT_EQ(info.TxPnThreshold, 0xFFFFu);
    // The register keeps the threshold from bit 8 upwards: 0xFFFF moved up by eight gives
    // 0x00FFFF00, and the two low flags make it 0x00FFFF22.
    EXPECT_EQ(board->registers().read(0x08A04), 0x00FFFF00u | 0x20 | 0x2);
    EXPECT_EQ(board->registers().read(0x08A08), low);
    EXPECT_EQ(board->registers().read(0x08A0C), high);
    EXPECT_EQ(board->registers().read(0x08A10), 0x8u);
    EXPECT_EQ(board->registers().read(0x08A14), 0x01000000u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(board->registers().read(0x08A1C + 4 * k), info.TxKey0[k]);
        EXPECT_EQ(board->registers().read(0x08F20 + 4 * k), info.RxKey0[k]);
    }
    EXPECT_EQ(board->registers().read(0x08F04), 0x80u | 2u << 2);
    EXPECT_EQ(board->registers().read(0x08F08), low);
    EXPECT_EQ(board->registers().read(0x08F0C), high);
    EXPECT_EQ(board->registers().read(0x08F10), 0x4u);
    EXPECT_EQ(board->registers().read(0x08F14), 1u);
    EXPECT_EQ(board->registers().read(0x08F18), 0x1000000u);
    // Exactly one write of 0 is expected in each of these two registers. The IPsec set-up uses the
    // same pair and puts 4 into 0x08800.
    EXPECT_EQ(board->registers().values_written(0x08800), (std::vector<uint32_t>{0}));
    EXPECT_EQ(board->registers().values_written(0x08D00), (std::vector<uint32_t>{0}));

    // Again without the defaults: the threshold shifts again.
    handle->MacSecInfo.TxSaSelect = 2;
    handle->MacSecInfo.PostGerrasolHdr = TRUE;
    handle->MacSecInfo.RxReplayProtectEnable = FALSE;
    handle->MacSecInfo.RxPortIdentifier = 7;
    handle->MacSecInfo.RxAnValue[0] = 3;
    handle->MacSecInfo.RxSaSelect = 0;
    // The FALSE for the defaults keeps the fields edited above; TRUE would load the default
    // settings over them.
    ASSERT_EQ(_HuxQuorinSetupMacSecOffload(handle, FALSE, TRUE), 0u);
    EXPECT_EQ(handle->MacSecInfo.TxPnThreshold, 0xFFu);
    EXPECT_EQ(board->registers().read(0x08A04), 0x0000FF00u | 0x20 | 0x2);
    EXPECT_EQ(board->registers().read(0x08A10), 0x18u);
    EXPECT_EQ(board->registers().read(0x08F04), 0x40u | 2u << 2);
    // The port identifier takes the upper 16 bits and the last two address bytes the lower 16. The
    // first set-up read back as the address part alone, so the default port is 0.
    EXPECT_EQ(board->registers().read(0x08F0C), 7u << 16 | high);
    EXPECT_EQ(board->registers().read(0x08F10), 0x3u);
}

TEST_F(Module3MacsecTest, OffDescriptorOnlyAndTheFirstGeneration) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    ASSERT_NE(handle, nullptr);
    // The defaults are stored by a direct call before logging starts, so the settings are there
    // and the log shows just what the set-up calls write.
    ASSERT_EQ(_HuxQuorinSetupMacSecDefaults(handle), 0u);
    board->registers().log_writes(true);
    ASSERT_EQ(_HuxQuorinSetupMacSecOffload(handle, FALSE, FALSE), 0u);
    // Switching off writes no register at all. The log is also known to be empty from here, so the
    // next comparison sees the descriptor-only writes and nothing older.
    EXPECT_TRUE(board->registers().write_log().empty());
    handle->MacSecInfo.DescriptorOnly = TRUE;
    ASSERT_EQ(_HuxQuorinSetupMacSecOffload(handle, FALSE, TRUE), 0u);
    const std::vector<sim::ModelRegisterFile::LoggedWrite> only = {{0x08800, 0}, {0x08D00, 0}};
    EXPECT_EQ(board->registers().write_log(), only);
    board->registers().log_writes(false);
    const MacTypeAs first(handle, kMacGesmaro);
    EXPECT_EQ(_HuxQuorinSetupMacSecOffload(handle, TRUE, TRUE), HUX_FEATURE_NOT_SUPPORTED);
    EXPECT_EQ(_HuxQuorinSetupMacSecOffload(handle, TRUE, FALSE), 0u);
}

} // namespace
} // namespace module3_test
