// The 10-gigabit board's IPsec association tables behind their index
// registers (the block's base is the transmit index register, the receive
// registers 0x500 above it). Transmit: 1024 associations (key and salt),
// index bits 3-12 of IPSTXIDX. Receive: the table select in IPSRXIDX bits
// 1-2 (1 IP addresses, 128 entries of four words; 2 SPIs, 1024 entries of
// SPI and IP-address index; 3 keys, 1024 entries of key, salt and mode) and
// the index in bits 3-12. Bit 30 loads the entry into the data registers,
// bit 31 stores the data registers into it; the command bit reads 0 once
// done (never, with the stuck-command fault). An index beyond its table
// moves nothing and is counted.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "models/parts/register_block.h"

namespace sim {

class TengigIpsecBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kTxIdx = 0x000, kTxSalt = 0x004, kTxKey = 0x008;  // 4 key registers
    static constexpr uint32_t kRxIdx = 0x500, kRxIpAddr = 0x504;                // 4 address registers
    static constexpr uint32_t kRxSpi = 0x514, kRxIpIdx = 0x518, kRxKey = 0x51C; // 4 key registers
    static constexpr uint32_t kRxSalt = 0x52C, kRxMod = 0x530;
    static constexpr uint32_t kRead = 0x40000000, kWrite = 0x80000000;
    static constexpr uint32_t kTxSaCount = 1024, kRxIpCount = 128, kRxSpiCount = 1024;

    struct TxSa {
        std::array<uint32_t, 4> key{};
        uint32_t salt = 0;
    };
    struct RxKey {
        std::array<uint32_t, 4> key{};
        uint32_t salt = 0;
        uint32_t mode = 0;
    };
    struct Faults {
        bool ipsec_command_stuck = false; // a table command bit never clears
    };
    struct Counters {
        uint64_t ipsec_index_errors = 0; // commands naming an entry beyond their table
    };

    TengigIpsecBlock(Faults& faults, Counters& counters) : faults_(faults), counters_(counters) {}
    std::span<const RegisterSpec> rows() const override;

    TxSa& tx_sa(uint32_t index) { return tx_sa_[index]; }
    std::array<uint32_t, 4>& rx_ip(uint32_t index) { return rx_ip_[index]; }
    // SPI (as stored) and IP-address index of an SPI entry.
    std::pair<uint32_t, uint32_t>& rx_spi(uint32_t index) { return rx_spi_[index]; }
    RxKey& rx_key(uint32_t index) { return rx_key_[index]; }

  private:
    void write_tx_index(uint32_t offset, uint32_t before, uint32_t value);
    void write_rx_index(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    Faults& faults_;
    Counters& counters_;
    std::vector<TxSa> tx_sa_ = std::vector<TxSa>(kTxSaCount);
    std::vector<std::array<uint32_t, 4>> rx_ip_ = std::vector<std::array<uint32_t, 4>>(kRxIpCount);
    std::vector<std::pair<uint32_t, uint32_t>> rx_spi_ = std::vector<std::pair<uint32_t, uint32_t>>(kRxSpiCount);
    std::vector<RxKey> rx_key_ = std::vector<RxKey>(kRxSpiCount);
};

} // namespace sim
