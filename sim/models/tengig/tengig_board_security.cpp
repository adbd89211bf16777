// The 10-gigabit board's IPsec association tables behind their index
// registers. Transmit: 1024 associations (key and salt), index bits 3-12
// of IPSTXIDX. Receive: the table select in IPSRXIDX bits 1-2 (1 IP
// addresses, 128 entries of four words; 2 SPIs, 1024 entries of SPI and
// IP-address index; 3 keys, 1024 entries of key, salt and mode) and the
// index in bits 3-12. Bit 30 loads the entry into the data registers, bit
// 31 stores the data registers into it; the command bit reads 0 once done
// (never, with the stuck-command fault). An index beyond its table moves
// nothing and is counted.
#include "tengig_board.h"

namespace sim {

namespace {

uint32_t IndexOf(uint32_t value) { return (value >> 3) & 0x3FF; }

} // namespace

void TengigBoard::ipsec_tx_command(uint32_t value) {
    if ((value & (kIpsRead | kIpsWrite)) == 0)
        return;
    TxSa& sa = tx_sa_[IndexOf(value)];
    if (value & kIpsWrite) {
        for (uint32_t k = 0; k < 4; ++k)
            sa.key[k] = regs_.get(kIpsTxKey + 4 * k);
        sa.salt = regs_.get(kIpsTxSalt);
    } else {
        for (uint32_t k = 0; k < 4; ++k)
            regs_.set(kIpsTxKey + 4 * k, sa.key[k]);
        regs_.set(kIpsTxSalt, sa.salt);
    }
    if (faults_.ipsec_command_stuck)
        regs_.set(kIpsTxIdx, value);
}

void TengigBoard::ipsec_rx_command(uint32_t value) {
    if ((value & (kIpsRead | kIpsWrite)) == 0)
        return;
    const bool write = (value & kIpsWrite) != 0;
    const uint32_t index = IndexOf(value);
    switch ((value >> 1) & 0x3) {
    case 1: // IP addresses
        if (index >= kRxIpCount) {
            ++counters_.ipsec_index_errors;
            break;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            if (write)
                rx_ip_[index][k] = regs_.get(kIpsRxIpAddr + 4 * k);
            else
                regs_.set(kIpsRxIpAddr + 4 * k, rx_ip_[index][k]);
        }
        break;
    case 2: // SPIs
        if (write) {
            rx_spi_[index] = {regs_.get(kIpsRxSpi), regs_.get(kIpsRxIpIdx)};
        } else {
            regs_.set(kIpsRxSpi, rx_spi_[index].first);
            regs_.set(kIpsRxIpIdx, rx_spi_[index].second);
        }
        break;
    case 3: { // keys
        RxKey& key = rx_key_[index];
        if (write) {
            for (uint32_t k = 0; k < 4; ++k)
                key.key[k] = regs_.get(kIpsRxKey + 4 * k);
            key.salt = regs_.get(kIpsRxSalt);
            key.mode = regs_.get(kIpsRxMod);
        } else {
            for (uint32_t k = 0; k < 4; ++k)
                regs_.set(kIpsRxKey + 4 * k, key.key[k]);
            regs_.set(kIpsRxSalt, key.salt);
            regs_.set(kIpsRxMod, key.mode);
        }
        break;
    }
    default: // no table selected
        ++counters_.ipsec_index_errors;
        break;
    }
    if (faults_.ipsec_command_stuck)
        regs_.set(kIpsRxIdx, value);
}

} // namespace sim
