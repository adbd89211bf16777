// A register-level model of a gigabit server-family controller function, as
// the chip layer drives it: the NVM control and read registers over an SPI
// (or Microwire) EEPROM, the hardware and software/firmware semaphores, the
// status and firmware-mode registers, PHYs on the MDIC management bus, I2C
// devices behind the I2C command register and the bit-banged I2C lines, a
// host-interface RAM with a firmware stand-in, and faults on demand.
//
// Registers the model does not know read back what was written (reset
// value 0). Functions of one board share one EEPROM by sharing the model of
// the part.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/spi_eeprom.h"
#include "host/sim_physical.h"

namespace sim {

// A PHY on the management bus: 16-bit registers, paged through one page
// select register when the PHY kind has one.
class GigabitPhy {
  public:
    enum class Paging {
        None,       // 32 flat registers
        Register22, // register 22 holds the page number
        Register31, // register 31 holds the page number shifted up by 5
    };
    struct Access {
        bool write;
        uint32_t page;
        uint32_t reg;
        uint16_t value;
    };

    explicit GigabitPhy(uint32_t id = 0, Paging paging = Paging::None, uint32_t shared_below = 0);

    uint16_t read(uint32_t reg);
    void write(uint32_t reg, uint16_t value);

    // Direct access for set-up and checks (no log entry).
    uint16_t get(uint32_t page, uint32_t reg) const;
    void set(uint32_t page, uint32_t reg, uint16_t value);
    uint32_t page() const { return page_; }
    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }

  private:
    uint32_t key(uint32_t reg) const;
    bool paged(uint32_t reg) const;

    Paging paging_;
    uint32_t shared_below_;
    uint32_t page_ = 0;
    std::map<uint32_t, uint16_t> regs_;
    std::vector<Access> log_;
};

// A byte-register I2C device (thermal sensor chip, module EEPROM).
struct GigabitI2cDevice {
    uint8_t address = 0xF8; // 8-bit bus address, read/write bit clear
    std::array<uint8_t, 256> regs{};
    uint32_t writes = 0;
};

class GigabitBoard : public MmioDevice {
  public:
    struct Config {
        unsigned lan_id = 0;
        unsigned size_field = 6;    // EECD bits 14:11: 2^(n + 6) words
        bool nvm_present = true;    // EECD bit 8
        bool auto_read_done = true; // EECD bit 9
        bool grant_required = true; // bit-bang lines work only while granted
        uint32_t fwsm = 0;
        uint32_t ctrl_ext = 0;
        // First NVM word of this function's LAN section, whose words 0-2
        // the hardware loads into receive address 0 at reset; negative: no
        // address is loaded.
        int mac_section = -1;
    };

    GigabitBoard(std::shared_ptr<SpiEeprom> eeprom, const Config& config);
    GigabitBoard(std::shared_ptr<MicrowireEeprom> eeprom, const Config& config);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // ---- parts ------------------------------------------------------------------
    SpiEeprom* spi() { return spi_.get(); }
    MicrowireEeprom* microwire() { return microwire_.get(); }
    // The NVM words (shared with every function on the board).
    std::vector<uint16_t>& nvm();
    void add_phy(uint32_t address, std::shared_ptr<GigabitPhy> phy) { phys_[address] = std::move(phy); }
    void add_i2c_phy(uint32_t address, std::shared_ptr<GigabitPhy> phy) { i2c_phys_[address] = std::move(phy); }
    // Pluggable-module bytes behind the I2C command register (addresses 0-511).
    void set_sfp(std::vector<uint8_t> bytes) { sfp_ = std::move(bytes); }
    const std::vector<uint8_t>& sfp() const { return sfp_; }
    void add_i2c_device(std::shared_ptr<GigabitI2cDevice> device) { i2c_devices_.push_back(std::move(device)); }

    // Plain register access (no behaviour).
    uint32_t get(uint32_t offset) const { return regs_.get(offset); }
    void set(uint32_t offset, uint32_t value) { regs_.set(offset, value); }

    // ---- state seen from outside ------------------------------------------------------
    uint32_t sw_fw_sync() const { return sw_sync_ | fw_sync_ << 16; }
    bool swesmbi_held() const { return swesmbi_; }
    bool requested() const { return req_; }
    uint32_t eecd_errors() const { return eecd_errors_; }
    void set_status_bits(uint32_t bits) { status_extra_ = bits; }
    uint32_t status_bits() const { return status_extra_; }
    void set_eecd_errors(uint32_t bits) { eecd_errors_ = bits & 0x38000u; }
    void set_flash_detected(bool detected) { flash_detected_ = detected; }

    // ---- firmware ---------------------------------------------------------------------------
    // Bits the firmware holds in SW_FW_SYNC (the resource masks, not shifted).
    void set_firmware_sync(uint16_t mask) { fw_sync_ = mask; }
    // The firmware stand-in behind the host-interface RAM: runs when software
    // sets the command bit; answers whether the command succeeded.
    using Firmware = std::function<bool(GigabitBoard& board)>;
    void set_firmware(Firmware firmware) { firmware_ = std::move(firmware); }
    uint32_t ram(uint32_t dword) const { return regs_.get(0x8800 + 4 * dword); }
    void set_ram(uint32_t dword, uint32_t value) { regs_.set(0x8800 + 4 * dword, value); }

    // ---- faults --------------------------------------------------------------------------------
    void set_eerd_never_done(bool on) { eerd_never_done_ = on; }
    void set_smbi_stuck(bool on) { smbi_stuck_ = on; }
    void set_swesmbi_blocked(bool on) { swesmbi_blocked_ = on; }
    void set_grant_withheld(bool on) { grant_withheld_ = on; }
    // The grant is withheld once the SPI part has committed `n` more writes
    // than it has now (0: never).
    void withhold_grant_after_writes(uint64_t n) {
        withhold_after_writes_ = n == 0 || !spi_ ? 0 : spi_->committed_writes() + n;
    }
    void set_mdic_never_ready(bool on) { mdic_never_ready_ = on; }
    void set_mdic_error(bool on) { mdic_error_ = on; }
    void set_mdic_wrong_echo(bool on) { mdic_wrong_echo_ = on; }
    void set_i2ccmd_never_ready(bool on) { i2ccmd_never_ready_ = on; }
    void set_firmware_silent(bool on) { firmware_silent_ = on; }

    // ---- observation
    // -----------------------------------------------------------------------------
    uint64_t eerd_reads() const { return eerd_reads_; }
    // Chip selects of the SPI part without the NVM semaphore bit or request.
    uint64_t unguarded_selects() const { return unguarded_selects_; }
    uint64_t spi_selects() const { return spi_selects_; }
    // SW_FW_SYNC writes made without the hardware semaphore.
    uint64_t unguarded_sync_writes() const { return unguarded_sync_writes_; }
    uint64_t semaphore_acquisitions() const { return semaphore_acquisitions_; }
    uint64_t mdic_transactions() const { return mdic_transactions_; }
    uint64_t firmware_commands() const { return firmware_commands_; }
    uint64_t writes_to(uint32_t offset) const;
    // The value last written to a register (before any behaviour applied).
    uint32_t last_write(uint32_t offset) const;

    // Loads receive address 0 (low/high, address-valid bit set) from the
    // LAN section's first three NVM words, as the hardware does at reset
    // and on an NVM reload.
    void load_receive_address();

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    uint32_t eecd_value() const;
    bool grant_withheld() const;
    void write_eecd(uint32_t value);
    void write_eerd(uint32_t value);
    void write_mdic(uint32_t value);
    void write_i2ccmd(uint32_t value);
    void write_hicr(uint32_t value);
    void write_i2c_lines(uint32_t value);
    uint32_t i2c_lines_value() const;
    // Bit-banged I2C bus.
    void i2c_scl_rising();
    void i2c_scl_falling();
    void i2c_start();
    void i2c_stop();
    GigabitI2cDevice* i2c_target();

    Config config_;
    RegisterFile regs_;
    std::shared_ptr<SpiEeprom> spi_;
    std::shared_ptr<MicrowireEeprom> microwire_;
    std::map<uint32_t, std::shared_ptr<GigabitPhy>> phys_;
    std::map<uint32_t, std::shared_ptr<GigabitPhy>> i2c_phys_;
    std::vector<uint8_t> sfp_;
    std::vector<std::shared_ptr<GigabitI2cDevice>> i2c_devices_;
    std::map<uint32_t, uint64_t> write_counts_;
    std::map<uint32_t, uint32_t> last_writes_;

    uint32_t eecd_lines_ = 0x2; // SK, CS, DI as written (deselected)
    bool req_ = false;
    uint32_t eecd_errors_ = 0;
    bool flash_detected_ = false;
    uint32_t eerd_ = 0;
    bool swesmbi_ = false;
    uint16_t sw_sync_ = 0;
    uint16_t fw_sync_ = 0;
    uint32_t status_extra_ = 0;
    Firmware firmware_;

    // Bit-banged I2C lines and the addressed device's state.
    uint32_t i2c_params_ = 0;
    bool scl_ = true;
    bool sda_master_ = true;
    bool sda_slave_ = true;
    enum class I2cPhase { Idle, Address, Offset, WriteData, ReadData };
    I2cPhase i2c_phase_ = I2cPhase::Idle;
    GigabitI2cDevice* i2c_device_ = nullptr;
    uint8_t i2c_shift_ = 0;
    unsigned i2c_bits_ = 0;
    bool i2c_ack_slot_ = false; // the ninth clock of a byte
    bool i2c_reading_ = false;  // the device drives data bytes
    uint8_t i2c_offset_ = 0;
    bool i2c_master_nack_ = false;

    bool eerd_never_done_ = false;
    bool smbi_stuck_ = false;
    bool swesmbi_blocked_ = false;
    bool grant_withheld_ = false;
    uint64_t withhold_after_writes_ = 0; // committed-write count from which the grant is withheld
    bool mdic_never_ready_ = false;
    bool mdic_error_ = false;
    bool mdic_wrong_echo_ = false;
    bool i2ccmd_never_ready_ = false;
    bool firmware_silent_ = false;

    uint64_t eerd_reads_ = 0;
    uint64_t unguarded_selects_ = 0;
    uint64_t spi_selects_ = 0;
    uint64_t unguarded_sync_writes_ = 0;
    uint64_t semaphore_acquisitions_ = 0;
    uint64_t mdic_transactions_ = 0;
    uint64_t firmware_commands_ = 0;
};

} // namespace sim
