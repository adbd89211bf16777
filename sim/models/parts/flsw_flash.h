// A register-sequenced (FLSW) flash engine: the controller runs the SPI
// flash commands itself and software moves the data one 32-bit word at a
// time. Three registers, at offsets given at construction (the gigabit
// on-die-NVM controller's 0x12048, 0x1204C, 0x12050 by default):
//   control: written as a command word (bits 23..0 address, bits 27..24
//            opcode: 0 read, 1 write, 2 erase the 4 KB sector holding the
//            address, 3 erase the whole device), read as status: the
//            command word, bit 28 when the
//            engine accepted it, bits 30..29 the state (10b done, 01b busy),
//            bit 31 an error;
//   data:    the next word of a read (little-endian flash bytes), or the
//            next word to write;
//   count:   the bytes the next read or write command moves.
// A command is accepted only while the engine is done; it then works for a
// few control reads, and so does each data word (but the last word read).
// A burst moves at most its count of bytes: words beyond it read as ones
// and are not written. Writes only clear bits. Every other
// register belongs to the function's own model.
//
// The engine keeps its own flash bytes, or works on the bytes of a serial
// flash chip that the function also reaches over bit-banged lines: then
// its programs and erases have the chip's write faults, and a chip busy
// for ever leaves the engine busy. A board may guard the writes and erases: a command its guard refuses is not
// accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/sim_physical.h"
#include "spi_flash.h"

namespace sim {

class FlswFlash : public MmioDevice {
  public:
    struct Offsets {
        uint32_t control = 0x12048;
        uint32_t data = 0x1204C;
        uint32_t count = 0x12050;
    };
    struct Command {
        uint32_t opcode;
        uint32_t address;
        uint32_t count; // the burst count when it was issued
        bool accepted;
    };
    // One access to the engine's registers, as the observer sees it.
    struct Access {
        enum Kind { ControlWrite, ControlRead, DataWrite, DataRead, CountWrite } kind;
        uint32_t value;
    };

    FlswFlash(std::shared_ptr<MmioDevice> registers, uint32_t flash_size, const Offsets& offsets);
    FlswFlash(std::shared_ptr<MmioDevice> registers, uint32_t flash_size);
    // On the bytes of a serial flash chip.
    FlswFlash(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> chip, const Offsets& offsets);
    FlswFlash(std::shared_ptr<MmioDevice> registers, std::shared_ptr<SpiFlash> chip);
    FlswFlash(const FlswFlash&) = delete;
    FlswFlash& operator=(const FlswFlash&) = delete;

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    std::vector<uint8_t>& bytes() { return *bytes_; }
    // Asked for every write (1) and erase (2, 3) command with its address
    // and burst count; false refuses the command.
    using Guard = std::function<bool(uint32_t opcode, uint32_t address, uint32_t count)>;
    void set_guard(Guard guard) { guard_ = std::move(guard); }
    const Offsets& offsets() const { return offsets_; }
    // Control reads a command stays busy (and a data word after it).
    void set_busy_polls(unsigned polls) { busy_polls_ = polls; }

    // ---- observation ----------------------------------------------------------
    const std::vector<Command>& commands() const { return commands_; }
    void clear_commands() { commands_.clear(); }
    uint64_t data_reads() const { return data_reads_; }
    uint64_t data_writes() const { return data_writes_; }
    uint64_t control_reads() const { return control_reads_; }
    uint64_t register_writes() const { return register_writes_; }
    // Words moved beyond a burst's count.
    uint64_t overruns() const { return overruns_; }
    // Sees every access to the three registers as it happens.
    void set_observer(std::function<void(const Access&)> observer) { observer_ = std::move(observer); }

    // ---- faults -------------------------------------------------------------------
    void set_refuse_commands(bool on) { refuse_ = on; }
    void set_never_done(bool on) { never_done_ = on; }
    void set_error(bool on) { error_ = on; }

  private:
    uint32_t status() const;
    void command(uint32_t value);
    // The engine never finishes: its own fault, or a chip busy for ever.
    bool stuck() const { return never_done_ || (chip_ != nullptr && chip_->stuck_busy()); }
    // A program and an erase of the bytes: on a chip with its faults.
    void program(uint32_t at, uint8_t value);
    void erase(uint32_t address, uint32_t length);
    void start_busy() { busy_left_ = busy_polls_; }
    void notify(Access::Kind kind, uint32_t value) {
        if (observer_)
            observer_(Access{kind, value});
    }

    std::shared_ptr<MmioDevice> registers_;
    Offsets offsets_;
    std::vector<uint8_t> own_;
    std::shared_ptr<SpiFlash> chip_;
    std::vector<uint8_t>* bytes_;
    Guard guard_;
    unsigned busy_polls_ = 2;

    uint32_t control_ = 0;
    bool accepted_ = false;
    unsigned busy_left_ = 0;
    uint32_t count_ = 0;
    uint32_t opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t left_ = 0; // bytes of the running burst still to move

    bool refuse_ = false;
    bool never_done_ = false;
    bool error_ = false;

    std::vector<Command> commands_;
    uint64_t data_reads_ = 0;
    uint64_t data_writes_ = 0;
    uint64_t control_reads_ = 0;
    uint64_t register_writes_ = 0;
    uint64_t overruns_ = 0;
    std::function<void(const Access&)> observer_;
};

} // namespace sim
