/*
 * Moves IPsec association entries between the data registers and the tables behind them when an
 * index register is written. A store takes whatever the data registers hold at that moment, so
 * they must be filled before the index write; a load fills them for the reads that follow. Each
 * index register has two rows, one calling the hook and one making the command bits self-clearing.
 */
#include "tengig_ipsec_block.h"

namespace sim {

// clang-format off
const RegisterSpec TengigIpsecBlock::kRows[] = {
    {.name = "IPSTXIDX", .offset = kTxIdx, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigIpsecBlock::write_tx_index>()},
    {.name = "IPSTXIDX.CMD", .offset = kTxIdx, .access = Access::SelfClearing, .bits = kRead | kWrite},
    {.name = "IPSTXSALT", .offset = kTxSalt, .access = Access::ReadWrite},
    {.name = "IPSTXKEY", .offset = kTxKey, .access = Access::ReadWrite, .count = 4},
    {.name = "IPSRXIDX", .offset = kRxIdx, .access = Access::ReadWrite,
     .on_write = write_hook<&TengigIpsecBlock::write_rx_index>()},
    {.name = "IPSRXIDX.CMD", .offset = kRxIdx, .access = Access::SelfClearing, .bits = kRead | kWrite},
    {.name = "IPSRXIPADDR", .offset = kRxIpAddr, .access = Access::ReadWrite, .count = 4},
    {.name = "IPSRXSPI", .offset = kRxSpi, .access = Access::ReadWrite},
    {.name = "IPSRXIPIDX", .offset = kRxIpIdx, .access = Access::ReadWrite},
    {.name = "IPSRXKEY", .offset = kRxKey, .access = Access::ReadWrite, .count = 4},
    {.name = "IPSRXSALT", .offset = kRxSalt, .access = Access::ReadWrite},
    {.name = "IPSRXMOD", .offset = kRxMod, .access = Access::ReadWrite},
};
// clang-format on

std::span<const RegisterSpec> TengigIpsecBlock::rows() const { return kRows; }

namespace {

// Ten bits give 0 to 1023, which always fits the 1024-entry tables: 0x80000028 names entry 5.
uint32_t IndexOf(uint32_t value) { return (value >> 3) & 0x3FF; }

} // namespace

void TengigIpsecBlock::write_tx_index(uint32_t, uint32_t, uint32_t value) {
    if ((value & (kRead | kWrite)) == 0)
        return;
    TxSa& sa = tx_sa_[IndexOf(value)];
    // Store is tested first, so a value with both command bits set stores.
    if (value & kWrite) {
        for (uint32_t k = 0; k < 4; ++k)
            sa.key[k] = get(kTxKey + 4 * k);
        sa.salt = get(kTxSalt);
    } else {
        for (uint32_t k = 0; k < 4; ++k)
            set(kTxKey + 4 * k, sa.key[k]);
        set(kTxSalt, sa.salt);
    }
    // The transfer has already happened; only the command bits are put back, so a poll keeps
    // seeing them set.
    if (faults_.ipsec_command_stuck)
        set(kTxIdx, value);
}

void TengigIpsecBlock::write_rx_index(uint32_t, uint32_t, uint32_t value) {
    if ((value & (kRead | kWrite)) == 0)
        return;
    const bool write = (value & kWrite) != 0;
    const uint32_t index = IndexOf(value);
    // For example 0x8000002E stores into entry 5 of the key table: select 3, index 5.
    switch ((value >> 1) & 0x3) {
    case 1: // IP addresses
        // The index field reaches 1023 but this table ends at 127, so this is the one case that
        // needs a range check.
        if (index >= kRxIpCount) {
            ++counters_.ipsec_index_errors;
            break;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            if (write)
                rx_ip_[index][k] = get(kRxIpAddr + 4 * k);
            else
                set(kRxIpAddr + 4 * k, rx_ip_[index][k]);
        }
        break;
    case 2: // SPIs
        // SPI and address index travel as a pair, so both registers must be set before a store.
        if (write) {
            rx_spi_[index] = {get(kRxSpi), get(kRxIpIdx)};
        } else {
            set(kRxSpi, rx_spi_[index].first);
            set(kRxIpIdx, rx_spi_[index].second);
        }
        break;
    case 3: { // keys
        RxKey& key = rx_key_[index];
        if (write) {
            for (uint32_t k = 0; k < 4; ++k)
                key.key[k] = get(kRxKey + 4 * k);
            key.salt = get(kRxSalt);
            key.mode = get(kRxMod);
        } else {
            for (uint32_t k = 0; k < 4; ++k)
                set(kRxKey + 4 * k, key.key[k]);
            set(kRxSalt, key.salt);
            set(kRxMod, key.mode);
        }
        break;
    }
    default: // no table selected
        // Select 0 lands here and shares the counter with out-of-range indexes.
        ++counters_.ipsec_index_errors;
        break;
    }
    if (faults_.ipsec_command_stuck)
        set(kRxIdx, value);
}

} // namespace sim
