// The server-family board's register blocks (gigabit_board.h): each holds
// rows at offsets from its base whose hooks are its member functions, and
// reaches the board's state through the board. The board mounts them in
// its register file (gigabit_board.cpp), which then runs every access:
// the generic rules, then the row's hook. The blocks' hooks live in the
// topic files (gigabit_board.cpp, gigabit_interrupts.cpp,
// gigabit_rings.cpp, gigabit_features.cpp, gigabit_thermal.cpp,
// gigabit_qav.cpp, gigabit_sriov.cpp, gigabit_shadow_ram.cpp).
//
// A hook row at an offset the board's table names takes no bits (the
// table's rows give the register its rules); a hook row at an offset the
// table leaves out takes every bit as driven, since what its hook answers
// is the model's.
#pragma once

#include "gigabit_board.h"
#include "models/parts/register_block.h"

namespace sim {

class GigabitBoard::Block : public RegisterBlock {
  public:
    explicit Block(GigabitBoard& board) : board_(board) {}

  protected:
    // A row that adds a hook to a register the board's table describes.
    static constexpr RegisterSpec hook(const char* name, uint32_t offset, BlockReadHook on_read,
                                       BlockWriteHook on_write, uint32_t count = 1, uint32_t stride = 4) {
        return {.name = name,
                .offset = offset,
                .access = Access::ReadWrite,
                .bits = 0,
                .count = count,
                .stride = stride,
                .on_read = on_read,
                .on_write = on_write};
    }
    // A row of a register the table leaves out: read-write storage whose
    // reads the hook answers.
    static constexpr RegisterSpec driven(const char* name, uint32_t offset, BlockReadHook on_read,
                                         BlockWriteHook on_write, uint32_t count = 1, uint32_t stride = 4) {
        return {.name = name,
                .offset = offset,
                .access = Access::ReadWrite,
                .driven = true,
                .count = count,
                .stride = stride,
                .on_read = on_read,
                .on_write = on_write};
    }

    GigabitBoard& board_;
};

// CTRL (resets, the target time's pin), STATUS (the link bits), CTRL_EXT
// (the NVM reload) and the I2C command register.
class GigabitBoard::OwnRegisters : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_ctrl(uint32_t offset, uint32_t value);
    void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_status(uint32_t offset, uint32_t value);
    void write_ctrl_ext(uint32_t offset, uint32_t before, uint32_t value);
    void write_i2ccmd(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[4];
};

// The cause registers and their masks (ICR, ICS, IMS, IMC; EICR, EICS,
// EIMS, EIMC) over the interrupt parts, and the pending vectors that
// 0x5B68 reads while MSI-X is on.
class GigabitBoard::Interrupts : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_cause(uint32_t offset, uint32_t value);
    void write_cause(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_pending(uint32_t offset, uint32_t value);
    void write_pending(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[9];
};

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

// The MAC counters with their map: a read of a counter tells the map.
class GigabitBoard::Statistics : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_counter(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[1];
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

// The features beside the data path: the LED log, the wake-up status of
// link changes, the IPsec receive table and the circuit-breaker window.
class GigabitBoard::Features : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    void write_led(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_wake_up(uint32_t offset, uint32_t value);
    void write_ipsec_command(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_ipsec_index(uint32_t offset, uint32_t value);
    void write_ipsec_index(uint32_t offset, uint32_t before, uint32_t value);
    void write_circuit(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[5];
};

// The thermal sensor, at 0x8100: the reading, three thresholds, the
// status and the override; plain board settings while the sensor is off.
class GigabitBoard::Thermal : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_reading(uint32_t offset, uint32_t value);
    uint32_t read_status(uint32_t offset, uint32_t value);
    void write_setting(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[4];
};

// The Qav scheduler (mounted with Config::qav): it watches every access,
// sending what is due before a read and after a write's rules, and reads
// the system time as seconds and nanoseconds.
class GigabitBoard::Qav : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;
    void mount_in(ModelRegisterFile& file);

  private:
    uint32_t read_time(uint32_t offset, uint32_t value);
    void before_read(uint32_t offset);
    void after_write(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[2];
};

// The physical function's side of its virtual functions (mounted with the
// first SR-IOV model attached): the mailbox words and controls, the event
// registers and the VF configuration window.
class GigabitBoard::Sriov : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_pf(uint32_t offset, uint32_t value);
    void write_pf(uint32_t offset, uint32_t before, uint32_t value);
    static const RegisterSpec kRows[5];
};

// The on-die-NVM controller's registers (mounted by enable_ondie, a hole in
// the FIFO window): EECD's flash-update bit, its one-time-programmable records, SRWR, the flash
// identity, the autoload word, the firmware update, and the shadow-RAM
// status 0x12010.
class GigabitBoard::OnDie : public Block {
  public:
    using Block::Block;
    std::span<const RegisterSpec> rows() const override;

  private:
    uint32_t read_controller(uint32_t offset, uint32_t value);
    void write_controller(uint32_t offset, uint32_t before, uint32_t value);
    uint32_t read_shadow_control(uint32_t offset, uint32_t value);
    static const RegisterSpec kRows[10];
};

// Every block of the board, made with it.
struct GigabitBoard::Blocks {
    explicit Blocks(GigabitBoard& board)
        : own(board), interrupts(board), queues(board), statistics(board), packet_buffer(board), caches(board),
          features(board), thermal(board), qav(board), sriov(board), ondie(board) {}
    OwnRegisters own;
    Interrupts interrupts;
    Queues queues;
    Statistics statistics;
    PacketBuffer packet_buffer;
    CacheWindow caches;
    Features features;
    Thermal thermal;
    Qav qav;
    Sriov sriov;
    OnDie ondie;
};

} // namespace sim
