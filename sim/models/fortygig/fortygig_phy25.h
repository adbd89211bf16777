// The 25-gigabit external PHY of the 40-gigabit family's 0x158A/0x158B
// boards, a clause-45 outside PHY (models/parts/external_phy.h) on an MDIO
// bus of the board, and the GPIO outputs one of whose pins holds its reset.
//
// KordanePhy, registers d:r (device d, register r); every register not
// named reads back what was written (unset ones 0):
//   - 31:0xF404 reset control (every non-zero write counted as a reset);
//   - temperature: with the sensor on (31:0xF006 bit 15), a write of
//     31:0xF705 that sets bit 5 measures: the low byte of 31:0xF707 becomes
//     the temperature + 75 (its high byte is the alarm threshold + 75, as
//     written); a write of 31:0xF707 whose threshold is below the
//     temperature latches the alarm, 31:0xF705 bit 6, which a read clears;
//   - statistics: on device 3 (receive) and 4 (transmit) the blocks at
//     0x8100, 0x9010, 0xA010 + 0x200i and 0xB010 + 0x200i: base + 17, + 20
//     and + 23 each the low of three words of a 48-bit counter (packets,
//     bytes, CRC errors); a write of the control word (base) with bit 6
//     clears the block's counters, and bit 6 reads 1 for the configured
//     reads after it, then 0;
//   - the SBus behind 31:0xF441 (command 0x21 write, 0x22 read), 0xF442
//     (receiver << 8 | register), 0xF443 (a write of 1 executes; bits 1:0
//     read 3 for the configured reads after it), 0xF444/0xF445 the value to
//     write, 0xF448/0xF449 the value read. Receivers: 0xFF the SerDes
//     microcontroller's upload control (register 0 = 0x40000000 opens a
//     burst upload of the values written to register 0x0A, 0 closes it),
//     0xFD the SBus controller (register 3 bit 31 opens a burst upload of
//     the values written to register 0x14, register 1 without bit 9 closes
//     it; register 2 = id | data << 16 then register 7 = 1 raises an
//     interrupt whose answer register 8 holds in its high word, bit 15 of
//     the low word busy), 1 to 4 the SerDes of a line (register 3 = id |
//     data raises an interrupt answered in register 4's low word, bit 16
//     busy). Interrupts: SBus id 0 the version, 1 the build, 2 the upload's
//     CRC result; SerDes id 0 the version, 0x3F0000 the build, 0x3C0000
//     the CRC result; any other answers what a test set (else 0). Either
//     answer reads busy for the configured reads;
//   - the processor's RAM (0x8000 words) behind 31:0xF840 (word address),
//     0xF841 (to write), 0xF842 (read), 0xF843 (command 1 read, 2 write;
//     bit 1 reads 1 for the configured reads after it), 0xF844 (bit 0 the
//     address moves on after a read, bit 1 after a write);
//   - the EEPROM (64 KB) behind the I2C engine 31:0xF848 (0xA900 reads the
//     byte at 0xF849, 0xA800 writes 0xF84B there), 0xF84A (bits 10:8: 2
//     busy for the configured reads, then 1 done with the byte in bits 7:0;
//     3 failed). The engine answers only while access is prepared (0xF856
//     bits 1:0 = 01); 0xF428 bit 1 tells the EEPROM is there;
//   - the processor as an EEPROM mover (this stand-in's own program
//     convention): a program whose first RAM word is 0x5244 (a read) or
//     0x5752 (a write), started by a write of 0 to 0xF404 while it held
//     0x2000, moves the words counted by 0xF860/0xF861 between RAM at the
//     word address of 0xF864/0xF865 and the EEPROM at the word address of
//     0xF862/0xF863 (0xF866 = 1 adds 0x10000), toward the RAM for a read,
//     toward the EEPROM for a write, and sets 0xF851 bit 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "models/parts/external_phy.h"
#include "models/parts/register_block.h"

namespace sim {

class KordanePhy : public ExternalPhy {
  public:
    static constexpr uint32_t kEepromBytes = 0x10000, kRamWords = 0x8000;
    static constexpr uint8_t kControl = 31;

    KordanePhy();

    uint16_t read(uint8_t device, uint16_t reg) override;
    void write(uint8_t device, uint16_t reg, uint16_t value) override;

    // ---- set-up and checks (no side effects) -------------------------------------------
    uint16_t get(uint8_t device, uint16_t reg) const;
    void set(uint8_t device, uint16_t reg, uint16_t value) { regs_[key(device, reg)] = value; }
    // The values written to a register, in order.
    std::vector<uint16_t> writes_to(uint8_t device, uint16_t reg) const;

    void set_temperature(int celsius) { temperature_ = celsius; }
    enum class Counter : uint16_t { Packets = 17, Bytes = 20, CrcErrors = 23 };
    void set_counter(uint8_t device, uint16_t block, Counter which, uint64_t value);
    uint64_t counter(uint8_t device, uint16_t block, Counter which) const;

    // An SBus engine: what its interrupts answer and what an upload brought.
    struct Engine {
        uint16_t version = 0;
        uint16_t build = 0;
        uint16_t crc_result = 0;
        std::vector<uint32_t> image; // the values of the last burst upload
        bool uploading = false;
    };
    Engine& serdes() { return serdes_; }
    Engine& sbus() { return sbus_; }
    // The answer to an interrupt request (receiver, request word) other
    // than the engines' own.
    void set_interrupt_answer(uint8_t receiver, uint32_t request, uint16_t data) {
        answers_[{receiver, request}] = data;
    }
    struct SbusWrite {
        uint8_t receiver;
        uint8_t reg;
        uint32_t value;
        bool operator==(const SbusWrite&) const = default;
    };
    // Every SBus write but the uploads' data, in order.
    const std::vector<SbusWrite>& sbus_writes() const { return sbus_writes_; }
    uint32_t sbus_register(uint8_t receiver, uint8_t reg) const;

    std::vector<uint16_t>& ram() { return ram_; }
    std::vector<uint8_t>& eeprom() { return eeprom_; }
    uint64_t resets() const { return resets_; }
    uint64_t eeprom_commands() const { return eeprom_commands_; }
    uint64_t processor_commands() const { return processor_commands_; }
    uint64_t register_accesses() const { return accesses_; }

    // ---- faults (busy counts are reads after each command) ----------------------------
    struct Faults {
        unsigned sbus_busy_reads = 1;
        bool sbus_never_idle = false;
        unsigned interrupt_busy_reads = 1;
        bool interrupt_never_ready = false;
        unsigned processor_busy_reads = 1;
        bool processor_never_idle = false;
        unsigned eeprom_busy_reads = 1;
        bool eeprom_never_done = false;
        int64_t eeprom_fail_at = -1;  // a command at this byte ends with status code 3
        int64_t eeprom_wrong_at = -1; // a write there stores the byte but hands back another
        unsigned stats_reset_reads = 1;
        bool stats_reset_stuck = false;   // bit 6 of a block's control never clears
        bool mover_never_done = false;    // 0xF851 bit 0 never sets
        bool alarm_never_latches = false; // 31:0xF705 bit 6 never sets
        bool alarm_stays = false;         // reading 31:0xF705 leaves bit 6 set
    };
    Faults& faults() { return faults_; }

  private:
    static uint32_t key(uint8_t device, uint16_t reg) { return static_cast<uint32_t>(device) << 16 | reg; }
    // The statistics block a device-3/4 register belongs to (0: none) and
    // its offset in it.
    static uint16_t block_of(uint8_t device, uint16_t reg);
    void sbus_execute();
    void sbus_write(uint8_t receiver, uint8_t reg, uint32_t value);
    uint32_t sbus_read(uint8_t receiver, uint8_t reg);
    void raise_interrupt(uint8_t receiver, uint32_t request);
    void processor_command(uint16_t command);
    void eeprom_command(uint16_t command);
    void run_mover();
    uint16_t read_control(uint16_t reg, uint16_t value);

    std::map<uint32_t, uint16_t> regs_;
    std::map<uint32_t, std::vector<uint16_t>> writes_;
    int temperature_ = 40;
    std::map<std::pair<uint8_t, uint16_t>, std::array<uint64_t, 3>> counters_;
    std::map<std::pair<uint8_t, uint16_t>, unsigned> stats_reset_left_;
    Engine serdes_, sbus_;
    std::map<std::pair<uint8_t, uint32_t>, uint16_t> answers_;
    std::map<uint32_t, uint32_t> sbus_regs_;
    std::vector<SbusWrite> sbus_writes_;
    unsigned sbus_busy_left_ = 0;
    std::map<uint8_t, unsigned> interrupt_busy_left_;
    std::vector<uint16_t> ram_;
    unsigned processor_busy_left_ = 0;
    std::vector<uint8_t> eeprom_;
    unsigned eeprom_busy_left_ = 0;
    uint16_t eeprom_status_ = 0x100;
    uint64_t resets_ = 0;
    uint64_t eeprom_commands_ = 0;
    uint64_t processor_commands_ = 0;
    uint64_t accesses_ = 0;
    Faults faults_;
};

// The GPIO outputs of the 40-gigabit board (one block mounted at 0x88100
// with the MDIO block, whose pin registers configure the pins): 0x8817C
// reads each pin's level in bit i; a write of 0x88184 with bit 6 drives pin
// bits 4:0 to bit 5. A board hangs a part's line on a pin by a listener.
class FortygigGpioOutputBlock : public RegisterBlock {
  public:
    static constexpr uint32_t kStatus = 0x7C, kSet = 0x84; // from the MDIO block's base
    static constexpr unsigned kPins = 30;

    std::span<const RegisterSpec> rows() const override;
    void reset() override { toggles_ = {}; }

    bool level(unsigned pin) const { return (get(kStatus) >> pin & 1u) != 0; }
    // Level changes of a pin since the reset.
    unsigned toggles(unsigned pin) const { return toggles_[pin % kPins]; }
    // Called on every level change of a pin.
    void on_change(std::function<void(unsigned pin, bool level)> listener) { listener_ = std::move(listener); }

  private:
    void write_set(uint32_t offset, uint32_t before, uint32_t value);

    static const RegisterSpec kRows[];

    std::array<unsigned, kPins> toggles_{};
    std::function<void(unsigned, bool)> listener_;
};

} // namespace sim
