// A register-level model of a second-generation 10-gigabit controller and
// its board, as the chip layer and the adapter module drive it: the SPI
// EEPROM behind the NVM control register (shared with the EERD/EEWR
// register paths), the software semaphore and software/firmware
// synchronisation, firmware mode, device status and control with
// self-clearing reset bits, MDIO answering "no PHY" unless a PHY is added,
// the module I2C lines with optional devices, link registers, receive
// addresses, the host-interface command channel with a small firmware
// stand-in, the mailbox event registers, PCI configuration space and
// faults on demand. Every other register reads back what was written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "models/parts/spi_eeprom.h"
#include "models/parts/i2c_bus.h"
#include "host/sim_physical.h"

namespace sim {

struct TengigBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x10F8;
    uint16_t subsystem_vendor_id = 0x103C;
    uint16_t subsystem_id = 0x18D0;
    uint8_t revision_id = 1;
    uint8_t function = 0; // also STATUS bits 2-3 (LAN id)
    size_t eeprom_words = 16384;
    unsigned eeprom_address_bits = 16;
    unsigned eeprom_size_field = 8; // EEC bits 11-14: words = 1 << (field + 6)
    bool eeprom_present = true;     // EEC bit 8
    size_t eeprom_page_bytes = 32;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x5A, 0x10, 0xF8};
    uint32_t autoc = 0xC0008000; // KX4/KX auto-negotiation
    uint32_t links = 0;
    bool host_interface_enabled = true;
    uint16_t msix_control = 0x003F; // 64 vectors
    uint16_t link_status = 0x0081;  // x8, 2.5 GT/s
    // Register 0x110F4: flash presence (bits 0x2700), window size code (bits
    // 8-10) and bit 13. 0: the board has no flash. A board with flash also
    // needs the chip behind FLA (TengigPlacement::flash).
    uint32_t flash_register = 0;
};

class TengigBoard : public MmioDevice {
  public:
    // Register offsets the model gives behaviour to.
    static constexpr uint32_t kCtrl = 0x00000;
    static constexpr uint32_t kStatus = 0x00008;
    static constexpr uint32_t kEsdp = 0x00020;
    static constexpr uint32_t kI2cCtl = 0x00028;
    static constexpr uint32_t kVfReBase = 0x00600;
    static constexpr uint32_t kVfReHigh = 0x001C0;
    static constexpr uint32_t kVfreClear = 0x00700;
    static constexpr uint32_t kVfreClearHigh = 0x00704;
    static constexpr uint32_t kVficr = 0x00710;
    static constexpr uint32_t kMsca = 0x0425C;
    static constexpr uint32_t kMsrwd = 0x04260;
    static constexpr uint32_t kAutoc = 0x042A0;
    static constexpr uint32_t kLinks = 0x042A4;
    static constexpr uint32_t kAutoc2 = 0x042A8;
    static constexpr uint32_t kAnlp1 = 0x042B0;
    static constexpr uint32_t kCoreCtl = 0x14F00;
    static constexpr uint32_t kEec = 0x10010;
    static constexpr uint32_t kEerd = 0x10014;
    static constexpr uint32_t kEewr = 0x10018;
    static constexpr uint32_t kSwsm = 0x10140;
    static constexpr uint32_t kFwsm = 0x10148;
    static constexpr uint32_t kSwFwSync = 0x10160;
    static constexpr uint32_t kFlexMng = 0x15800;
    static constexpr uint32_t kHostRamDwords = 448;
    static constexpr uint32_t kHicr = 0x15F00;
    static constexpr uint32_t kFla = 0x1001C;
    static constexpr uint32_t kFlop = 0x1013C;
    static constexpr uint32_t kFlashRegister = 0x110F4;

    explicit TengigBoard(const TengigBoardConfig& config = {});
    // A function of a board whose functions share one EEPROM (its size and
    // address width are the EEPROM's; the configuration's are not used).
    TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    const TengigBoardConfig& config() const { return config_; }
    // Plain registers (anything the model gives no behaviour to).
    RegisterFile& registers() { return regs_; }
    uint32_t reg(uint32_t offset) { return static_cast<uint32_t>(read(offset, 4)); }
    void set_reg(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    SpiEeprom& eeprom() { return *eeprom_; }
    std::vector<uint16_t>& nvm() { return eeprom_->words(); }
    const std::shared_ptr<SpiEeprom>& shared_eeprom() const { return eeprom_; }
    I2cBus& i2c() { return i2c_; }

    // ---- PCI configuration space ------------------------------------------------------
    uint16_t config_word(uint32_t byte_offset) const;
    void set_config_word(uint32_t byte_offset, uint16_t value);

    // ---- PHYs on the MDIO bus -----------------------------------------------------------
    // Registers are keyed by (MMD device << 16) | register; unset ones read 0.
    // The reset bit (15) of a device's control register 0 clears itself.
    void add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {});
    uint16_t phy_register(unsigned address, uint32_t device, uint32_t reg) const;
    void set_phy_register(unsigned address, uint32_t device, uint32_t reg, uint16_t value);
    uint64_t mdio_reads(unsigned address) const;
    uint64_t mdio_cycles() const { return mdio_cycles_; }
    // MDIO cycles run while neither PHY semaphore bit (0x2, 0x4) was held.
    uint64_t mdio_unguarded_cycles() const { return mdio_unguarded_; }

    // ---- firmware stand-in for host-interface commands -------------------------------
    // The handler sees the command RAM (448 dwords) and the command length in
    // dwords that software wrote, and leaves its reply in the RAM. The
    // default echoes the command with the status byte (byte 2) set to 1.
    using HostCommandHandler = std::function<void(std::vector<uint32_t>& ram)>;
    void set_host_command_handler(HostCommandHandler handler) { host_handler_ = std::move(handler); }
    uint64_t host_commands() const { return host_commands_; }
    const std::vector<uint32_t>& host_ram() const { return host_ram_; }
    // The command RAM as it was when the last command started.
    const std::vector<uint32_t>& last_host_command() const { return last_command_; }

    // ---- shared module bus arbitration (bits 0/1 of the pin register) ---------
    void set_i2c_arbiter(bool present, bool grants = true) {
        i2c_arbiter_ = present;
        i2c_grants_ = grants;
    }

    // ---- faults on demand --------------------------------------------------------------
    struct Faults {
        bool eerd_never_done = false; // EERD done bit never sets
        bool eewr_never_done = false;
        bool grant_never = false;          // EEC grant never follows the request
        bool smbi_stuck = false;           // SMBI always reads set
        bool swesmbi_never = false;        // SWESMBI never latches
        bool reset_stuck = false;          // CTRL reset bits never clear
        bool master_disable_stuck = false; // STATUS bit 19 stays set
        bool mdio_busy = false;            // MDIO start bit never clears
        bool phy_reset_stuck = false;      // a PHY's control-register reset bit stays set
        bool spi_busy = false;             // SPI status register always busy
        bool hi_never_done = false;        // host-interface command bit stays set
        bool hi_no_status = false;         // command completes without status valid
        bool an_never_starts = false;      // no auto-negotiation activity after restart
    };
    Faults& faults() { return faults_; }

    // ---- NVM observation -------------------------------------------------------------
    // An SPI session is one chip-select period; it counts as guarded when the
    // NVM bit (0x1) of SW_FW_SYNC and the EEC request were held throughout.
    uint64_t spi_sessions() const { return spi_sessions_; }
    uint64_t spi_unguarded_sessions() const { return spi_unguarded_; }
    uint64_t eerd_reads() const { return eerd_reads_; }
    // The software semaphore register without the side effect of a read.
    uint32_t swsm() const { return swsm_; }
    uint64_t eewr_writes() const { return eewr_writes_; }
    uint64_t device_resets() const { return device_resets_; }
    uint64_t link_resets() const { return link_resets_; }
    uint8_t analog_register(uint8_t reg) const { return analog_[reg]; }
    uint64_t analog_writes() const { return analog_writes_; }

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    uint32_t eec_value() const;
    void drive_spi();
    uint32_t i2c_value() const;
    void mdio_command(uint32_t value);
    void host_command(uint32_t value);

    TengigBoardConfig config_;
    RegisterFile regs_;
    std::shared_ptr<SpiEeprom> eeprom_;
    I2cBus i2c_;
    Faults faults_;
    std::vector<uint8_t> pci_config_;

    // NVM control lines and the SPI session shadow.
    uint32_t eec_ = 0x2; // deselected
    bool spi_selected_ = false;
    bool spi_sk_ = false;
    bool session_unguarded_ = false;
    unsigned session_bits_ = 0;
    uint8_t session_opcode_ = 0;
    uint64_t spi_sessions_ = 0;
    uint64_t spi_unguarded_ = 0;
    uint32_t eerd_ = 0;
    uint32_t eewr_ = 0x2; // ready
    uint64_t eerd_reads_ = 0;
    uint64_t eewr_writes_ = 0;

    uint32_t swsm_ = 0;
    uint32_t ctrl_ = 0;
    uint64_t device_resets_ = 0;
    uint64_t link_resets_ = 0;

    struct Phy {
        std::map<uint32_t, uint16_t> registers;
        std::map<uint32_t, uint32_t> address_by_device;
    };
    std::map<unsigned, Phy> phys_;
    std::map<unsigned, uint64_t> mdio_reads_;
    std::map<unsigned, std::map<uint32_t, uint32_t>> mdio_address_;
    uint32_t msca_ = 0;
    uint32_t msrwd_ = 0;
    uint64_t mdio_cycles_ = 0;
    uint64_t mdio_unguarded_ = 0;

    uint32_t i2cctl_ = 0x2 | 0x8; // both lines released

    std::vector<uint32_t> host_ram_;
    std::vector<uint32_t> last_command_;
    uint32_t hicr_ = 0;
    HostCommandHandler host_handler_;
    uint64_t host_commands_ = 0;

    bool i2c_arbiter_ = false;
    bool i2c_grants_ = true;

    std::array<uint8_t, 256> analog_{};
    uint32_t corectl_ = 0;
    uint64_t analog_writes_ = 0;
};

} // namespace sim
