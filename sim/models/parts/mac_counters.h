// A controller's statistics counters as registers that clear when read:
// 32-bit counters, and 64-bit ones kept as a low and a high register, which
// clear together when the high half is read (read the low half first).
// Family-free: a family gives the register of each counter it keeps; the
// board's frame paths feed them through the calls below.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "register_block.h"
#include "register_file.h"

namespace sim {

enum class MacStat : uint8_t {
    CrcErrors,
    AlignmentErrors,
    SymbolErrors,
    ReceiveErrors,
    Missed,    // frames the receive path had no descriptor for
    NoBuffers, // ... counted again as receive-no-buffer
    Undersize, // good FCS, shorter than the minimum
    Oversize,  // good FCS, longer than the maximum
    GoodReceived,
    BroadcastReceived,
    MulticastReceived,
    GoodTransmitted,
    BroadcastTransmitted,
    MulticastTransmitted,
    GoodOctetsReceived,    // 64-bit
    GoodOctetsTransmitted, // 64-bit
    TotalOctetsReceived,   // 64-bit
    TotalOctetsTransmitted,
    TotalReceived,
    TotalTransmitted,
    Received64,
    Received127,
    Received255,
    Received511,
    Received1023,
    Received1522,
    Transmitted64,
    Transmitted127,
    Transmitted255,
    Transmitted511,
    Transmitted1023,
    Transmitted1522,
};

struct MacStatRegister {
    MacStat stat;
    uint32_t low;
    uint32_t high = 0; // the high half of a 64-bit counter
};

class MacCounters {
  public:
    MacCounters(ModelRegisterFile& registers, std::span<const MacStatRegister> map);

    // Adds to a counter; a 32-bit counter stops at its largest value.
    void add(MacStat stat, uint64_t amount = 1);
    // A frame that left / a good frame that was taken (sizes with FCS): the
    // packet, octet, size, broadcast and multicast counters.
    void count_transmitted(std::span<const uint8_t> frame_with_fcs);
    void count_received(std::span<const uint8_t> frame_with_fcs);
    // The board calls this after every read: the high half of a 64-bit
    // counter takes its low half with it.
    void after_read(uint32_t offset);
    // Every counter to 0.
    void clear();
    uint64_t value(MacStat stat) const;

  private:
    std::span<const MacStatRegister> map_;
    ModelRegisterFile& regs_;
    std::unordered_map<uint8_t, const MacStatRegister*> by_stat_;
    std::unordered_map<uint32_t, uint32_t> low_of_high_;
};

// The counters as a block of a board's mount table, mounted at 0 as hook
// rows alone (BlockMount::listed false): one on the high half of each 64-bit
// counter of the map, whose read clears the low half with it. The board's
// own rows give every counter its rule (clear on read); the map, the
// device's own data, stays with the board.
class MacCounterBlock : public RegisterBlock {
  public:
    MacCounterBlock(ModelRegisterFile& registers, std::span<const MacStatRegister> map);
    std::span<const RegisterSpec> rows() const override { return rows_; }
    MacCounters& counters() { return counters_; }

  private:
    uint32_t read_high(uint32_t offset, uint32_t value);
    MacCounters counters_;
    std::vector<RegisterSpec> rows_;
};

} // namespace sim
