// PHYs of outside vendors with a non-volatile memory of their own, and the
// management buses they hang on:
//   - ExternalPhy: a PHY's registers by clause-45 device and register
//     (devices a PHY does not have read as 0xFFFF);
//   - ExternalPhyBus: MDIO addresses 0-31 and 8-bit I2C bus addresses;
//   - AquantiaPhy: the NVR interface of device 30 in front of an SPI flash.
//     A write to 0x0100 with bit 15 runs one SPI transaction: the opcode
//     (bits 7..0), the address bytes from 0x0102/0x0103, the dummy bytes
//     and the data bytes as register 0xC450 counts them (data in bits
//     10..8, dummy 6..4, address 1..0). A command with bit 14 sends the
//     data bytes of 0x0105 (bytes 0 and 1) and 0x0104 (bytes 2 and 3),
//     else the bytes read land there. Bit 10 keeps the transaction open:
//     the next command sends its data bytes only. After a command with an
//     address the address registers advance by its data bytes. 0x0100
//     reads bit 15 (running) and bit 8 (busy) for a few reads;
//   - CortinaPhy: register 0 reads 0x03E5; an EEPROM of 64 KiB behind the
//     engine at 0x5005 (command 1 read, 2 write), 0x5006 (bit 0 complete
//     after a few polls), 0x5007 (byte address), 0x5008 (read data) and
//     0x5009 (write data); writes of 0x0011, 0x0014 and 0x000D recorded.
//
// The NVR engine talks to an SpiTarget: a SpiFlash through its lines, or
// the DataFlash model here (JEDEC 1F 24 00: status 0xD7 with bit 7 ready and
// bit 0 power-of-two pages, page program 0x82, chip erase C7 94 80 9A, the
// page-size configuration 3D 2A 80 A6 that takes effect at the next power
// cycle, reads 0x03 and 0x0B).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "spi_flash.h"

namespace sim {

// One SPI transaction at a time: select, bytes both ways, deselect.
class SpiTarget {
  public:
    virtual ~SpiTarget() = default;
    virtual void select() = 0;
    virtual uint8_t exchange(uint8_t out) = 0;
    virtual void deselect() = 0;
};

// A SpiFlash clocked byte by byte through its four lines (mode 0).
class SpiFlashLines : public SpiTarget {
  public:
    explicit SpiFlashLines(std::shared_ptr<SpiFlash> flash) : flash_(std::move(flash)) {}
    void select() override;
    uint8_t exchange(uint8_t out) override;
    void deselect() override;
    SpiFlash& flash() { return *flash_; }
    // Bits ORed into every status-register answer (an erase error in bit 5).
    void set_status_bits(uint8_t bits) { status_bits_ = bits; }

  private:
    std::shared_ptr<SpiFlash> flash_;
    uint8_t status_bits_ = 0;
    bool status_answer_ = false;
    unsigned position_ = 0;
};

class DataFlash : public SpiTarget {
  public:
    explicit DataFlash(uint32_t size = 0x80000, bool power_of_two = true);
    void select() override;
    uint8_t exchange(uint8_t out) override;
    void deselect() override;

    std::vector<uint8_t>& bytes() { return bytes_; }
    bool power_of_two() const { return power_of_two_; }
    // The page-size configuration was sent; it applies at the next power cycle.
    bool power_of_two_pending() const { return pending_power_of_two_; }
    void power_cycle() { power_of_two_ = pending_power_of_two_ || power_of_two_; }
    uint64_t page_programs() const { return page_programs_; }
    uint64_t erases() const { return erases_; }

    // ---- faults (all off by default) ------------------------------------
    // The store's write faults: programs and erases accepted and none
    // taking, the n-th page program from now not taking, and a byte of
    // bytes() (`read_only_word` names its offset) that programs and erases
    // leave as it is.
    NvmWriteFaults& write_faults() { return write_faults_; }
    // The part stays busy for ever after its next program or erase.
    void set_busy_forever(bool on) { busy_forever_ = on; }

    // ---- options (defaults as above) --------------------------------------
    // The four bytes the JEDEC command answers.
    void set_jedec(std::array<uint8_t, 4> answer) { jedec_ = answer; }
    // Status bit 1: the sectors are protected.
    void set_protected(bool on) { protected_ = on; }
    // A part of `pages` pages of 528 bytes (512 in use once the part is
    // configured for power-of-two pages): while the pages are 528 bytes a
    // device address is page << 10 | byte; after the power cycle it is the
    // plain byte address. Block erase 0x50 clears eight pages at the
    // block's address.
    void set_paged(uint32_t pages);
    uint32_t pages() const { return pages_; }
    // The byte a device address reaches in bytes() (paged parts).
    uint32_t linear(uint32_t address) const;

  private:
    void finish();
    std::array<uint8_t, 4> jedec_ = {0x1F, 0x24, 0x00, 0x00};
    bool protected_ = false;
    uint32_t pages_ = 0;
    uint32_t size_;
    std::vector<uint8_t> bytes_;
    bool power_of_two_;
    bool pending_power_of_two_ = false;
    unsigned busy_left_ = 0;
    std::vector<uint8_t> in_;
    uint64_t page_programs_ = 0;
    uint64_t erases_ = 0;
    NvmWriteFaults write_faults_;
    bool busy_forever_ = false;
};

class ExternalPhy {
  public:
    virtual ~ExternalPhy() = default;
    virtual uint16_t read(uint8_t device, uint16_t reg) = 0;
    virtual void write(uint8_t device, uint16_t reg, uint16_t value) = 0;
};

class ExternalPhyBus {
  public:
    void attach_mdio(unsigned address, std::shared_ptr<ExternalPhy> phy) { mdio_[address & 31] = std::move(phy); }
    void attach_i2c(uint8_t address, std::shared_ptr<ExternalPhy> phy) { i2c_[address & 0xFE] = std::move(phy); }
    // The PHY answering at an MDIO address (none: nullptr), for a board
    // that looks at its PHY's state without a bus cycle.
    std::shared_ptr<ExternalPhy> mdio_target(unsigned address) const {
        const auto found = mdio_.find(address & 31);
        return found == mdio_.end() ? nullptr : found->second;
    }
    // False when nothing answers at the address (the value reads as ones).
    bool mdio_read(unsigned address, uint8_t device, uint16_t reg, uint16_t* value);
    bool mdio_write(unsigned address, uint8_t device, uint16_t reg, uint16_t value);
    bool i2c_read(uint8_t address, uint16_t reg, uint16_t* value);
    bool i2c_write(uint8_t address, uint16_t reg, uint16_t value);
    uint64_t mdio_reads() const { return mdio_reads_; }
    uint64_t i2c_reads() const { return i2c_reads_; }

  private:
    std::map<unsigned, std::shared_ptr<ExternalPhy>> mdio_;
    std::map<uint8_t, std::shared_ptr<ExternalPhy>> i2c_;
    uint64_t mdio_reads_ = 0;
    uint64_t i2c_reads_ = 0;
};

class AquantiaPhy : public ExternalPhy {
  public:
    struct Transaction {
        std::vector<uint8_t> out; // bytes sent, opcode first
        bool closed;              // the chip was deselected after it
    };

    explicit AquantiaPhy(std::shared_ptr<SpiTarget> flash);

    uint16_t read(uint8_t device, uint16_t reg) override;
    void write(uint8_t device, uint16_t reg, uint16_t value) override;

    SpiTarget& flash() { return *flash_; }
    uint16_t get(uint8_t device, uint16_t reg) const;
    void set(uint8_t device, uint16_t reg, uint16_t value) { regs_[key(device, reg)] = value; }
    // Reads of 0x0100 that show a command running, and of a control
    // register that show its reset bit.
    void set_busy_reads(unsigned reads) { busy_reads_ = reads; }
    void set_reset_reads(unsigned reads) { reset_reads_ = reads; }

    // ---- observation --------------------------------------------------------
    const std::vector<uint16_t>& commands() const { return commands_; }
    const std::vector<Transaction>& transactions() const { return transactions_; }
    void clear_log() {
        commands_.clear();
        transactions_.clear();
    }
    // The values written to a register, in order.
    std::vector<uint16_t> writes_to(uint8_t device, uint16_t reg) const;

    // ---- faults ----------------------------------------------------------------
    void set_nvr_never_idle(bool on) { never_idle_ = on; }
    void set_start_stuck(bool on) { start_stuck_ = on; }

  private:
    static uint32_t key(uint8_t device, uint16_t reg) { return static_cast<uint32_t>(device) << 16 | reg; }
    void run(uint16_t command);

    std::shared_ptr<SpiTarget> flash_;
    std::map<uint32_t, uint16_t> regs_;
    std::map<uint32_t, std::vector<uint16_t>> writes_;
    unsigned busy_reads_ = 2;
    unsigned reset_reads_ = 2;
    unsigned busy_left_ = 0;
    std::map<uint32_t, unsigned> reset_left_;
    bool open_ = false;
    std::vector<uint16_t> commands_;
    std::vector<Transaction> transactions_;
    bool never_idle_ = false;
    bool start_stuck_ = false;
};

class CortinaPhy : public ExternalPhy {
  public:
    static constexpr uint32_t kEepromBytes = 0x10000;
    CortinaPhy();

    uint16_t read(uint8_t device, uint16_t reg) override;
    void write(uint8_t device, uint16_t reg, uint16_t value) override;

    std::vector<uint8_t>& eeprom() { return eeprom_; }
    void set_firmware_version(uint16_t version) { version_ = version; }
    void set_complete_polls(unsigned polls) { complete_polls_ = polls; }

    // ---- observation --------------------------------------------------------
    uint64_t id_reads() const { return id_reads_; }
    uint64_t byte_writes() const { return byte_writes_; }
    // Writes of the registers outside the EEPROM engine (0x0011, 0x0014,
    // 0x000D and others), in order.
    struct Write {
        uint16_t reg;
        uint16_t value;
    };
    const std::vector<Write>& control_writes() const { return control_writes_; }

    // ---- faults ----------------------------------------------------------------
    void set_never_complete(bool on) { never_complete_ = on; }
    // A write command at this byte address never completes (and stores
    // nothing).
    void fail_write_at(uint32_t address) { failing_write_ = address; }

  private:
    std::vector<uint8_t> eeprom_;
    std::map<uint16_t, uint16_t> regs_;
    uint16_t version_ = 0x0101;
    unsigned complete_polls_ = 2;
    unsigned pending_ = 0;
    bool hung_ = false;
    bool never_complete_ = false;
    int64_t failing_write_ = -1;
    uint64_t id_reads_ = 0;
    uint64_t byte_writes_ = 0;
    std::vector<Write> control_writes_;
};

} // namespace sim
