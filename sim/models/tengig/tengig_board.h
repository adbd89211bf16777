// A register-level model of a second-generation 10-gigabit controller and
// its board, as the chip layer and the adapter module drive it: the SPI
// EEPROM behind the NVM control register (shared with the EERD/EEWR
// register paths), the software semaphore and software/firmware
// synchronisation, firmware mode, device status and control with
// self-clearing reset bits, MDIO answering "no PHY" unless a PHY is added,
// the module I2C lines with optional devices, link registers, receive
// addresses, the host-interface command channel with a small firmware
// stand-in, the mailbox event registers, PCI configuration space and
// faults on demand.
//
// The registers are the table below (generic access rules and reset values,
// see models/parts/register_file.h) plus one side-effect switch per
// direction in tengig_board.cpp. Every other register reads back what was
// written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/sim_physical.h"
#include "models/parts/dma_port.h"
#include "models/parts/i2c_bus.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_eeprom.h"
#include "tengig_generations.h"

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
    // The generation the board poses as, and what the other generations
    // carry (tengig_generations.h).
    TengigGeneration generation = TengigGeneration::ByDeviceId;
    TengigVariantConfig variant;
};

class TengigBoard : public MmioDevice {
  public:
    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kCtrl = 0x00000;
    static constexpr uint32_t kStatus = 0x00008;
    static constexpr uint32_t kEsdp = 0x00020;
    static constexpr uint32_t kI2cCtl = 0x00028;
    static constexpr uint32_t kVfreHigh = 0x001C0; // VF reset events 32-63
    static constexpr uint32_t kVfre = 0x00600;     // VF reset events 0-31
    static constexpr uint32_t kVfreClear = 0x00700;
    static constexpr uint32_t kVfreClearHigh = 0x00704;
    static constexpr uint32_t kVficr = 0x00710; // four registers
    static constexpr uint32_t kEicr = 0x00800;
    static constexpr uint32_t kMsca = 0x0425C;
    static constexpr uint32_t kMsrwd = 0x04260;
    static constexpr uint32_t kAutoc = 0x042A0;
    static constexpr uint32_t kLinks = 0x042A4;
    static constexpr uint32_t kAutoc2 = 0x042A8;
    static constexpr uint32_t kAnlp1 = 0x042B0;
    static constexpr uint32_t kRal0 = 0x05400;
    static constexpr uint32_t kRah0 = 0x05404;
    static constexpr uint32_t kEec = 0x10010;
    static constexpr uint32_t kEerd = 0x10014;
    static constexpr uint32_t kEewr = 0x10018;
    static constexpr uint32_t kFla = 0x1001C; // served by the flash window (models/parts/spi_flash_window.h)
    static constexpr uint32_t kFlop = 0x1013C;
    static constexpr uint32_t kSwsm = 0x10140;
    static constexpr uint32_t kFwsm = 0x10148;
    static constexpr uint32_t kSwFwSync = 0x10160;
    static constexpr uint32_t kFlashRegister = 0x110F4;
    static constexpr uint32_t kCoreCtl = 0x14F00;
    static constexpr uint32_t kFlexMng = 0x15800; // host-interface command RAM, kHostRamDwords dwords
    static constexpr uint32_t kHostRamDwords = 448;
    static constexpr uint32_t kHicr = 0x15F00;

    // CTRL
    static constexpr uint32_t kCtrlLinkReset = 0x8, kCtrlDeviceReset = 0x04000000;
    // STATUS
    static constexpr uint32_t kStatusGio = 0x00080000;
    // ESDP: pin 0 asks for the shared module bus, pin 1 grants it
    static constexpr uint32_t kEsdpGrant = 0x2;
    // I2CCTL
    static constexpr uint32_t kI2cClkIn = 0x1, kI2cClkOut = 0x2, kI2cDataIn = 0x4, kI2cDataOut = 0x8;
    // MSCA
    static constexpr uint32_t kMscaCommand = 0x40000000;
    // EEC; the flash write-enable field (0x30) is kept as written
    static constexpr uint32_t kEecSk = 0x1, kEecCs = 0x2, kEecDi = 0x4, kEecDo = 0x8, kEecFlashWrite = 0x30;
    static constexpr uint32_t kEecReq = 0x40, kEecGnt = 0x80, kEecPresent = 0x100, kEecAddrSize = 0x400;
    // EERD and EEWR
    static constexpr uint32_t kRwStart = 0x1, kRwDone = 0x2;
    // HICR
    static constexpr uint32_t kHicrEnable = 0x1, kHicrCommand = 0x2, kHicrStatusValid = 0x4;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name                 offset           access                   reset  bits                        driven
        {"CTRL",                kCtrl,           Access::ReadWrite},
        {"CTRL.RST",            kCtrl,           Access::SelfClearing,    0,     kCtrlLinkReset | kCtrlDeviceReset},
        {"STATUS",              kStatus,         Access::ReadOnly},        // the function number, from the configuration
        {"STATUS.GIO",          kStatus,         Access::ReadOnly,        0,     kStatusGio,                 true},
        {"ESDP",                kEsdp,           Access::ReadWrite},
        {"ESDP.GRANT",          kEsdp,           Access::ReadWrite,       0,     kEsdpGrant,                 true},
        {"I2CCTL",              kI2cCtl,         Access::ReadOnly},
        {"I2CCTL.OUT",          kI2cCtl,         Access::ReadWrite,       0xA,   kI2cClkOut | kI2cDataOut},
        {"I2CCTL.IN",           kI2cCtl,         Access::ReadOnly,        0,     kI2cClkIn | kI2cDataIn,     true},
        {"VFRE_HIGH",           kVfreHigh,       Access::ReadWrite},
        {"VFRE",                kVfre,           Access::ReadWrite},
        // A 1 clears the event in VFRE (VFRE_HIGH) as well.
        {"VFRECLEAR",           kVfreClear,      Access::WriteOneToClear},
        {"VFRECLEAR_HIGH",      kVfreClearHigh,  Access::WriteOneToClear},
        {"VFICR",               kVficr,          Access::WriteOneToClear, 0,     0xFFFFFFFF,                 false, 4},
        {"EICR",                kEicr,           Access::ClearOnRead},
        {"MSCA",                kMsca,           Access::ReadWrite},
        {"MSCA.START",          kMsca,           Access::SelfClearing,    0,     kMscaCommand},
        {"MSRWD",               kMsrwd,          Access::ReadWrite},
        {"MSRWD.READ_DATA",     kMsrwd,          Access::ReadWrite,       0,     0xFFFF0000,                 true},
        {"AUTOC",               kAutoc,          Access::ReadWrite},       // reset from the configuration
        {"LINKS",               kLinks,          Access::ReadWrite},       // reset from the configuration
        {"ANLP1",               kAnlp1,          Access::ReadWrite},       // bit 16 set by an AUTOC restart
        {"RAL0",                kRal0,           Access::ReadWrite},       // the station address, from the configuration
        {"RAH0",                kRah0,           Access::ReadWrite},
        // Presence, address width and size from the configuration.
        {"EEC",                 kEec,            Access::ReadOnly},
        {"EEC.lines",           kEec,            Access::ReadWrite,       kEecCs, kEecSk | kEecCs | kEecDi | kEecFlashWrite | kEecReq},
        {"EEC.DO.GNT",          kEec,            Access::ReadOnly,        0,     kEecDo | kEecGnt,           true},
        {"EERD",                kEerd,           Access::ReadWrite},
        {"EERD.START",          kEerd,           Access::SelfClearing,    0,     kRwStart},
        {"EERD.DATA.DONE",      kEerd,           Access::ReadWrite,       0,     0xFFFF0000 | kRwDone,       true},
        // Only a write with START set takes the address and data (done at once).
        {"EEWR",                kEewr,           Access::ReadOnly,        kRwDone},
        {"EEWR.START",          kEewr,           Access::SelfClearing,    0,     kRwStart},
        // A read that finds SMBI clear takes it.
        {"SWSM",                kSwsm,           Access::ReadOnly},
        {"SWSM.SMBI.SWESMBI",   kSwsm,           Access::ReadWrite,       0,     0x3},
        {"FWSM",                kFwsm,           Access::ReadWrite},
        {"SW_FW_SYNC",          kSwFwSync,       Access::ReadWrite},
        {"FLASH",               kFlashRegister,  Access::ReadWrite},       // reset from the configuration
        {"CORECTL",             kCoreCtl,        Access::ReadWrite},
        {"CORECTL.DATA",        kCoreCtl,        Access::ReadWrite,       0,     0xFF,                       true},
        {"HICR",                kHicr,           Access::ReadWrite},
        {"HICR.EN",             kHicr,           Access::ReadOnly,        0,     kHicrEnable},               // from the configuration
        {"HICR.C.SV",           kHicr,           Access::ReadWrite,       0,     kHicrCommand | kHicrStatusValid, true},
    };
    // clang-format on

    // ---- faults on demand ---------------------------------------------------------------
    struct Faults {
        bool eerd_never_done = false; // EERD done bit never sets
        bool eewr_never_done = false;
        bool grant_never = false;           // EEC grant never follows the request
        bool smbi_stuck = false;            // SMBI always reads set
        bool swesmbi_never = false;         // SWESMBI never latches
        bool reset_stuck = false;           // CTRL reset bits never clear
        bool master_disable_stuck = false;  // STATUS bit 19 stays set
        bool mdio_busy = false;             // MDIO start bit never clears
        bool phy_reset_stuck = false;       // a PHY's control-register reset bit stays set
        bool spi_busy = false;              // SPI status register always busy
        bool hi_never_done = false;         // host-interface command bit stays set
        bool hi_no_status = false;          // command completes without status valid
        bool an_never_starts = false;       // no auto-negotiation activity after restart
        TengigGenerationFaults generations; // the other generations' parts
    };

    // ---- observation -----------------------------------------------------------------------
    struct Counters {
        // An SPI session is one chip-select period; it counts as guarded when
        // the NVM bit (0x1) of SW_FW_SYNC and the EEC request were held
        // throughout.
        uint64_t spi_sessions = 0;
        uint64_t spi_unguarded_sessions = 0;
        uint64_t eerd_reads = 0;
        uint64_t eewr_writes = 0;
        uint64_t device_resets = 0;
        uint64_t link_resets = 0;
        uint64_t mdio_cycles = 0;
        // MDIO cycles run while neither PHY semaphore bit (0x2, 0x4) was held.
        uint64_t mdio_unguarded_cycles = 0;
        uint64_t host_commands = 0;
        uint64_t analog_writes = 0;
        uint64_t master_disables = 0; // CTRL writes with bit 2
        TengigGenerationCounters generations;
    };

    explicit TengigBoard(const TengigBoardConfig& config = {});
    // A function of a board whose functions share one EEPROM (its size and
    // address width are the EEPROM's; the configuration's are not used).
    TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value (the table's, or
    // the configuration's). Parts and the host-interface RAM keep their
    // contents.
    void reset();

    const TengigBoardConfig& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    // A read with its side effects, and a plain store.
    uint32_t reg(uint32_t offset) { return static_cast<uint32_t>(read(offset, 4)); }
    void set_reg(uint32_t offset, uint32_t value) { regs_.set(offset, value); }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- parts --------------------------------------------------------------------------
    SpiEeprom& eeprom() { return *eeprom_; }
    std::vector<uint16_t>& nvm() { return eeprom_->words(); }
    const std::shared_ptr<SpiEeprom>& shared_eeprom() const { return eeprom_; }
    I2cBus& i2c() { return i2c_; }
    MdioBus& mdio() { return mdio_; }
    // Bus-master access to host memory (detached until the board is on a
    // machine).
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }

    // ---- PCI configuration space ------------------------------------------------------
    uint16_t config_word(uint32_t byte_offset) const;
    void set_config_word(uint32_t byte_offset, uint16_t value);

    // ---- PHYs on the MDIO bus (clause 45) ------------------------------------------------
    // Registers are keyed by (MMD device << 16) | register; unset ones read 0.
    // The reset bit (15) of a device's control register 0 clears itself.
    void add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {});
    // A register of the PHY at an address (0xFFFF: nobody there).
    uint16_t phy_register(unsigned address, uint32_t device, uint32_t reg) const;
    // Sets a register, adding a PHY at the address when there is none.
    void set_phy_register(unsigned address, uint32_t device, uint32_t reg, uint16_t value);

    // ---- firmware stand-in for host-interface commands -------------------------------
    // The handler sees the command RAM (448 dwords) and the command length in
    // dwords that software wrote, and leaves its reply in the RAM. The
    // default echoes the command with the status byte (byte 2) set to 1.
    using HostCommandHandler = std::function<void(std::vector<uint32_t>& ram)>;
    void set_host_command_handler(HostCommandHandler handler) { host_handler_ = std::move(handler); }
    const std::vector<uint32_t>& host_ram() const { return host_ram_; }
    // The command RAM as it was when the last command started.
    const std::vector<uint32_t>& last_host_command() const { return last_command_; }

    // ---- shared module bus arbitration (bits 0/1 of the pin register) ---------
    void set_i2c_arbiter(bool present, bool grants = true) {
        i2c_arbiter_ = present;
        i2c_grants_ = grants;
    }

    // ---- state seen from outside -------------------------------------------------------
    // The software semaphore register without the side effect of a read.
    uint32_t swsm() const { return regs_.get(at(kSwsm)); }
    uint8_t analog_register(uint8_t reg) const { return analog_[reg]; }

    // ---- other generations (tengig_generations.cpp) ------------------------------------
    TengigGeneration generation() const { return generation_; }
    // Where this generation keeps a register the second generation has at
    // `offset` (most stay put).
    uint32_t at(uint32_t offset) const;
    TengigGenerationState& generation_state() { return gen_; }
    // Third and fourth generation: the flash banks behind the shadow RAM
    // (nvm()) and the valid one; an image loaded into both; a power cycle
    // that resets the registers and reloads the shadow RAM from the flash,
    // so words never committed are lost.
    const std::vector<uint16_t>& flash() const { return gen_.flash->words; }
    std::vector<uint16_t> flash_bank(unsigned bank) const;
    unsigned valid_bank() const { return gen_.flash->bank1_valid ? 1u : 0u; }
    // Another function of the same board: its flash is this one's.
    void share_flash_with(const TengigBoard& other) { gen_.flash = other.gen_.flash; }
    void load_nvm(const std::vector<uint16_t>& image);
    void power_cycle();
    TengigSideband& sideband() { return gen_.sideband; }
    TengigFirmware& firmware() { return gen_.firmware; }
    I2cRetimer* retimer() { return gen_.retimer.get(); }
    I2cPortExpander* port_expander() { return gen_.expander.get(); }
    const std::vector<TengigVfMessage>& vf_messages() const { return gen_.vf_messages; }

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    // The generations' side effects (tengig_generations.cpp): registers by
    // their second-generation offset.
    uint32_t canonical(uint32_t offset) const;
    uint32_t read_generation(uint32_t offset, uint32_t value);
    void write_generation(uint32_t offset, uint32_t value, uint32_t before);
    uint32_t read_eec_generation(uint32_t value);
    void write_eec_generation(uint32_t value);
    bool mdio_clause22(uint32_t value);
    void reset_generation();
    void install_generation_parts();
    bool firmware_command();
    // The physical-function stand-in (tengig_vf.cpp).
    void vf_mailbox_written(uint32_t value);
    uint32_t vf_mailbox_read(uint32_t value);
    void commit_shadow_ram();
    friend class TengigFirmware;
    void drive_spi();
    void write_eerd(uint32_t value);
    void write_eewr(uint32_t value);
    void mdio_command(uint32_t value);
    void host_command(uint32_t value);
    void write_corectl(uint32_t value);

    TengigBoardConfig config_;
    TengigGeneration generation_ = config_.generation == TengigGeneration::ByDeviceId
                                       ? TengigGenerationOfDevice(config_.device_id)
                                       : config_.generation;
    std::span<const TengigMovedRegister> moved_ = TengigMovedRegisters(generation_);
    ModelRegisterFile regs_{TengigRegisterTable(generation_)};
    Faults faults_;
    Counters counters_;

    std::shared_ptr<SpiEeprom> eeprom_;
    I2cBus i2c_;
    MdioBus mdio_;
    DmaPort dma_;
    std::vector<uint8_t> pci_config_;

    // This function's view of its SPI session (the part is shared).
    bool spi_selected_ = false;
    bool session_unguarded_ = false;

    std::vector<uint32_t> host_ram_;
    std::vector<uint32_t> last_command_;
    HostCommandHandler host_handler_;

    bool i2c_arbiter_ = false;
    bool i2c_grants_ = true;

    // The analog core's registers behind CORECTL.
    std::array<uint8_t, 256> analog_{};

    TengigGenerationState gen_;
};

} // namespace sim
