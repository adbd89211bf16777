// The server-family board's blocks that no accessor names (gigabit_board.h):
// the queue registers over the ring engine, the MAC counters with their
// map, the packet buffer's registers and window, and the descriptor caches'
// window. Each holds rows at offsets from its base whose hooks are its
// member functions, and reaches the board's state through the board; the
// board mounts them in its register file (gigabit_board.cpp), which then
// runs every access: the generic rules, then the row's hook. Their hooks
// live in gigabit_rings.cpp.
#pragma once

#include "gigabit_board.h"
#include "models/parts/register_block.h"

namespace sim {

// The queue registers over the ring engine: a transmit tail sends (or
// hands the queue to the Qav scheduler), a ring's base restarts it.
class GigabitBoard::Queues : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_tail(uint32_t offset, uint32_t before, uint32_t value);
    void write_base(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[6];
};

// The packet buffer: PBA's transmit share, the line access of PBACL, and
// the FIFO window (at its base, paged on the generation that pages it).
class GigabitBoard::PacketBuffer : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

  private:
    void write_pba(uint32_t offset, uint32_t before, uint32_t value);
    void write_line(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t byte(uint32_t offset) const;
    static const RegisterSpec kRows[2];
};

// The descriptor caches' window: the receive cache, then the transmit
// cache, each through its bank register.
class GigabitBoard::CacheWindow : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override { return {}; }
    uint32_t window_read(uint32_t offset) override;
    void window_write(uint32_t offset, uint32_t value) override;

  private:
    uint32_t& dword(uint32_t offset);
};

// The blocks above, made with the board; mount() puts every block of the
// board in its mount table (gigabit_board.cpp).
struct GigabitBoard::Blocks {
    explicit Blocks(GigabitBoard& board) : queues(board), packet_buffer(board), caches(board) {}
    void mount(GigabitBoard& board);
    Queues queues;
    PacketBuffer packet_buffer;
    CacheWindow caches;
};

} // namespace sim
