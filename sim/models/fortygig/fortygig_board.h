// A register-level model of a 40-gigabit controller's physical function and
// its board, as the chip layer drives it: the admin queue's physical
// function and tools register sets with the firmware stand-in behind them
// (fortygig_admin_queue.h, fortygig_firmware.h), the chip registers the
// set-up and reset paths read, the shadow RAM behind its control and data
// registers (the image from fortygig_nvm.h), the LAN host memory cache's
// registers with a resolver from cache offsets to bus addresses
// (fortygig_hmc.h), the MDIO masters with their PHYs and the GPIO pins
// (fortygig_mdio.h) and outputs (fortygig_phy25.h), the I2C buses with
// their command registers and port 0's bit-banged lines (fortygig_i2c.h),
// and on the chipset-integrated MAC the sideband registers
// (fortygig_sideband.h).
//
// The registers are the table below and the blocks' rows (generic access
// rules and reset values, see models/parts/register_file.h) plus one
// side-effect switch per direction in fortygig_board.cpp. Every other
// register reads back what was written. The board reaches host memory only
// through its DMA port.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fortygig_admin_queue.h"
#include "fortygig_firmware.h"
#include "fortygig_hmc.h"
#include "fortygig_i2c.h"
#include "fortygig_mdio.h"
#include "fortygig_phy25.h"
#include "fortygig_port.h"
#include "fortygig_queues.h"
#include "fortygig_serdes.h"
#include "fortygig_sideband.h"
#include "fortygig_statistics.h"
#include "fortygig_timesync.h"
#include "protocol_engine.h"
#include "host/sim_physical.h"
#include "models/parts/dma_port.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/nvm_write_faults.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_controller.h"
#include "models/parts/spi_flash_window.h"
#include "models/wire/wire.h"

namespace sim {

struct FortygigBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x1583;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0002;
    uint8_t revision_id = 2;
    // 0x9C000: the function number (all 8 bits count when 0xBE4A8 bit 4 is
    // set, else the low 3).
    uint32_t pf_number = 0;
    bool wide_pf_number = false; // 0xBE4A8 bit 4
    uint8_t port = 0;            // 0x1C0480 bits 0-1
    bool debug_mode = false;     // 0x78E8C bit 0
    // 0xB6008: bits 3 and 4 tell that the core and global modules are ready.
    uint32_t firmware_ready = 0x18;
    uint32_t global_reset_delay = 8; // 0xB8180 bits 0-5
    // 0xB8188 bits 0-1 read busy for this many reads after a reset.
    unsigned global_reset_busy_reads = 0;
    // 0x881BC: microseconds of virtual time plus this offset (a timer
    // close to its wrap).
    uint32_t timer_offset_us = 0;
    // Allocations: queues 0x1C0400 (bit 31 valid, first 0-10, last 16-26),
    // VFs 0x1C0500 (bit 31, first 0-7, last 8-15), interrupts 0xBE494 (PF
    // count bits 2-12, VF count bits 13-23).
    uint32_t queue_allocation = 0x80000000u | 63u << 16;
    uint32_t vf_allocation = 0;
    uint32_t interrupt_allocation = 129u << 2;
    // 0xB8120 + 4i bit 0: set when port i is disabled.
    std::array<bool, 4> port_disabled = {false, false, true, true};
    // Shadow RAM: 0xB6100 bits 5-7 the size code (words = 512 << code),
    // bits 0 and 25 set; 0xB6108 bit 6 set unless the NVM is blank (its
    // firmware is then silent too). A shadow-RAM read's done bit returns
    // after this many reads of the control register.
    uint32_t nvm_size_code = 6;
    bool blank_nvm = false;
    unsigned shadow_ram_busy_reads = 0;
    // The flash of a board placed with one (fortygig_machine.h): 0xB6104
    // holds the chip's table id with its two bytes exchanged, 0xBE484 the
    // window strap (bit 3 exposed behind BAR0, bits 8:6 the window's size
    // code, 0x10000 << code, bits 5:4 and 8:6 its placement). Bits 5:4
    // are also the RDMA engine's doorbell mode, 1 out of reset.
    uint16_t flash_id = 0x20BB;
    uint32_t flash_strap = 0x10;
    // The EMP's flash-write registers: 0xB6120 bit 31 (ready, done) stays
    // clear for this many reads after a command.
    unsigned emp_write_busy_reads = 0;
    // The chipset-integrated MAC's SPI flash controller at 0xB7020
    // (models/parts/spi_flash_controller.h): its busy times and FIFO depth.
    SpiFlashController::Settings spi_controller{};
    FortygigHmcBlock::Settings hmc;
    // The GPIO pins' presets (0x88100 + 4i): not assigned to a port.
    std::array<uint32_t, FortygigMdioBlock::kPins> gpio = [] {
        std::array<uint32_t, FortygigMdioBlock::kPins> pins{};
        pins.fill(0x8);
        return pins;
    }();
    // The PHY address register of each MDIO port (0x881C0 + 4p).
    std::array<uint32_t, FortygigMdioBlock::kPorts> phy_addresses{};
    // What the firmware reports: addresses, capability lists, the PHY and
    // the link.
    FortygigFirmwareSettings firmware;
};

class FortygigBoard : public MmioDevice {
  public:
    using Config = FortygigBoardConfig;

    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kRegisterBytes = 0x400000; // the register window
    static constexpr uint32_t kDebugMode = 0x78E8C;
    static constexpr uint32_t kPfReset = 0x92400; // bit 0 self-clearing
    static constexpr uint32_t kPfNumber = 0x9C000;
    static constexpr uint32_t kFirmwareReady = 0xB6008;
    static constexpr uint32_t kNvmGens = 0xB6100, kNvmFla = 0xB6108, kShadowControl = 0xB6110, kShadowData = 0xB6114;
    static constexpr uint32_t kPortEnable = 0xB8120; // four registers
    static constexpr uint32_t kResetControl = 0xB8180, kResetStatus = 0xB8188, kCoreReset = 0xB8190;
    static constexpr uint32_t kInterruptAllocation = 0xBE494, kPfNumberWidth = 0xBE4A8;
    static constexpr uint32_t kQueueAllocation = 0x1C0400, kVfAllocation = 0x1C0500, kPort = 0x1C0480;
    static constexpr uint32_t kTimer = 0x881BC;
    static constexpr uint32_t kPxeMode = 0x12A500;
    static constexpr uint32_t kFlashId = 0xB6104, kFlashStrap = 0xBE484;
    // The EMP's flash-write registers: a command (byte offset | 0x05000000)
    // programs the data register's byte; bit 31 ready and done, bits 30
    // and 27 busy.
    static constexpr uint32_t kEmpCommand = 0xB6120, kEmpData = 0xB6124;
    static constexpr uint32_t kEmpReady = 0x80000000u, kEmpBusy = 0x40000000u, kEmpWrite = 0x05000000u;
    static constexpr uint32_t kSpiController = 0xB7020; // the chipset-integrated MAC's
    // MDIO and GPIO (the MDIO block's).
    static constexpr uint32_t kGpio = FortygigMdioBlock::kBase + FortygigMdioBlock::kGpio;
    static constexpr uint32_t kMdioCommand = FortygigMdioBlock::kBase + FortygigMdioBlock::kCommand;
    static constexpr uint32_t kMdioData = FortygigMdioBlock::kBase + FortygigMdioBlock::kData;
    static constexpr uint32_t kPhyAddress = FortygigMdioBlock::kBase + FortygigMdioBlock::kPhyAddress;
    // Shadow-RAM control: done, start, write (with start: the data
    // register's low half goes into the word; taken while the NVM is
    // blank), the word address from bit 14.
    static constexpr uint32_t kShadowDone = 0x80000000u, kShadowStart = 0x40000000u, kShadowWrite = 0x20000000u;
    static constexpr uint32_t kNvmFlaValid = 0x40;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name                 offset                 access                   reset  bits        driven
        {"PRTGEN_DEBUG",        kDebugMode,            Access::ReadWrite},
        {"PFGEN_CTRL.PFSWR",    kPfReset,              Access::SelfClearing,    0,     0x1},
        {"PF_FUNC_RID",         kPfNumber,             Access::ReadOnly},       // from the configuration
        {"GLNVM_ULD",           kFirmwareReady,        Access::ReadOnly},       // from the configuration
        {"GLNVM_GENS",          kNvmGens,              Access::ReadOnly},       // from the configuration
        {"GLNVM_FLA",           kNvmFla,               Access::ReadOnly},       // from the configuration
        {"GLNVM_SRCTL",         kShadowControl,        Access::ReadWrite},
        {"GLNVM_SRCTL.DONE",    kShadowControl,        Access::ReadOnly,        0,     kShadowDone, true},
        {"GLNVM_SRDATA.WRDATA", kShadowData,           Access::ReadWrite,       0,     0x0000FFFF},
        {"GLNVM_SRDATA.RDDATA", kShadowData,           Access::ReadOnly,        0,     0xFFFF0000,  true},
        {"PRTMAC_PORT_ENABLE",  kPortEnable,           Access::ReadOnly,        0,     0xFFFFFFFF,  false, 4},
        {"GLGEN_RSTCTL",        kResetControl,         Access::ReadWrite},      // from the configuration
        {"GLGEN_RSTAT",         kResetStatus,          Access::ReadOnly,        0,     0xFFFFFFFF,  true},
        {"PFINT_ALLOC",         kInterruptAllocation,  Access::ReadOnly},       // from the configuration
        {"PFGEN_PORTNUM_WIDTH", kPfNumberWidth,        Access::ReadOnly},       // from the configuration
        {"PFLAN_QALLOC",        kQueueAllocation,      Access::ReadOnly},       // from the configuration
        {"PFGEN_PORTNUM",       kPort,                 Access::ReadOnly},       // from the configuration
        {"PF_VT_PFALLOC",       kVfAllocation,         Access::ReadOnly},       // from the configuration
        {"PRTTSYN_TIMER",       kTimer,                Access::ReadOnly,        0,     0xFFFFFFFF,  true},
        {"GLNVM_FLASHID",       kFlashId,              Access::ReadOnly},       // from the configuration
        {"GLGEN_FLASH_STRAP",   kFlashStrap,           Access::ReadWrite},      // from the configuration
        {"EMP_FLASH_COMMAND",   kEmpCommand,           Access::ReadWrite},
        {"EMP_FLASH_COMMAND.RDY", kEmpCommand,         Access::ReadOnly,        0,     kEmpReady,   true},
        {"EMP_FLASH_DATA",      kEmpData,              Access::ReadWrite,       0,     0xFF},
    };
    // clang-format on

    // ---- faults on demand ---------------------------------------------------------------
    // The blocks' faults: the admin queue (base_low_mismatch,
    // send_head_reads, receive_head_reads) and the MDIO masters
    // (mdio_never_done). Per-opcode faults of the firmware are its own
    // (FortygigFirmware::fault).
    struct Faults : FortygigAdminQueue::Faults,
                    FortygigMdioBlock::Faults,
                    FortygigProtocolEngine::Faults,
                    SpiFlashController::Faults,
                    FortygigI2cBlock::Faults,
                    FortygigSidebandBlock::Faults,
                    FortygigSerdesBlock::Faults {
        bool pf_reset_stuck = false;     // 0x92400 bit 0 never clears
        bool timer_stuck = false;        // 0x881BC stops where it is
        bool shadow_never_done = false;  // 0xB6110 bit 31 never sets
        bool emp_never_ready = false;    // 0xB6120 reads busy (bit 30) for ever
        int64_t emp_write_fails_at = -1; // an EMP write of this flash byte does not complete while set
    };
    struct Counters : FortygigAdminQueue::Counters,
                      FortygigMdioBlock::Counters,
                      FortygigHmcBlock::Counters,
                      FortygigProtocolEngine::Counters,
                      SpiFlashController::Counters,
                      FortygigI2cBlock::Counters,
                      FortygigSidebandBlock::Counters,
                      FortygigSerdesBlock::Counters {
        uint64_t pf_resets = 0;
        uint64_t chip_resets = 0;      // core, global and EMP resets through 0xB8190
        uint64_t shadow_reads = 0;     // shadow-RAM words read through 0xB6110
        uint64_t shadow_writes = 0;    // shadow-RAM words written through 0xB6110
        uint64_t emp_flash_writes = 0; // flash bytes programmed through 0xB6120
    };
    // One 32-bit register write.
    struct RegisterWrite {
        uint32_t offset;
        uint32_t value;
        bool operator==(const RegisterWrite&) const = default;
    };

    explicit FortygigBoard(const FortygigBoardConfig& config = {}, std::vector<uint16_t> nvm = {});

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value, both admin rings
    // down, the firmware's command state forgotten. The NVM keeps its
    // contents.
    void reset();

    const FortygigBoardConfig& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    const ModelRegisterFile& registers() const { return regs_; }
    // A read with its side effects, and a plain store.
    uint32_t reg(uint32_t offset) { return static_cast<uint32_t>(read(offset, 4)); }
    void reg_write(uint32_t offset, uint32_t value) { write(offset, 4, value); }
    void set_reg(uint32_t offset, uint32_t value) { regs_.set(offset, value); }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- the admin queue and its firmware --------------------------------------------
    FortygigAdminQueue& admin_queue(AdminSet set) { return set == AdminSet::Tools ? tools_queue_ : pf_queue_; }
    FortygigFirmware& firmware() { return firmware_; }
    // Every command the firmware took in on a set's send ring, in order.
    const std::vector<AdminCommand>& sent(AdminSet set = AdminSet::Pf) { return admin_queue(set).sent(); }
    // The last command of an opcode taken in on a set (nullptr: none).
    const AdminCommand* last_command(uint16_t opcode, AdminSet set = AdminSet::Pf) {
        const std::vector<AdminCommand>& all = sent(set);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->opcode() == opcode)
                return &*it;
        return nullptr;
    }
    // Posts an event into a set's receive ring.
    void post_event(AdminEvent event, AdminSet set = AdminSet::Pf) { admin_queue(set).post(std::move(event)); }
    // A message from virtual function `vf`: event 0x0801 with the virtual
    // channel's opcode in the high cookie (1 for a VF's message to its
    // function) and the VF's number in the first parameter.
    void post_vf_message(uint16_t vf, std::vector<uint8_t> message, uint32_t channel_opcode = 1) {
        AdminEvent event{.opcode = 0x0801, .cookie_high = channel_opcode, .data = std::move(message)};
        event.params[0] = static_cast<uint8_t>(vf);
        event.params[1] = static_cast<uint8_t>(vf >> 8);
        post_event(std::move(event));
    }

    // ---- NVM -----------------------------------------------------------------------------
    // The shadow RAM is the device's: the functions of one board share it
    // (share_nvm), with its read-only words and its faults.
    struct NvmStore {
        std::vector<uint16_t> words;
        std::vector<std::pair<uint32_t, uint32_t>> read_only; // first word, words
        NvmWriteFaults write_faults;                          // updates accepted that do not take
        bool grant_withheld = false;                          // the NVM resource is never granted
        bool busy = false;                                    // an update is taken and never completes
    };
    std::vector<uint16_t>& nvm() { return nvm_->words; }
    // This function's shadow RAM becomes `other`'s.
    void share_nvm(const FortygigBoard& other) { nvm_ = other.nvm_; }
    NvmStore& nvm_store() { return *nvm_; }
    // Words the firmware refuses to update (EPERM).
    void mark_read_only(uint32_t first_word, uint32_t words);
    bool read_only_word(uint32_t word) const;
    // The shadow RAM's size in words, by the size code of 0xB6100.
    uint32_t shadow_ram_words() const { return 512u << ((regs_.get(kNvmGens) >> 5) & 0x7u); }

    // ---- flash ------------------------------------------------------------------------------
    // The board's flash (shared by its functions; none: the shadow RAM
    // alone). With one, the shadow RAM loads from the flash's active bank
    // (the first whose control word's low byte has bits 7:6 = 01) at every
    // reset.
    // `window`: the flash-access lines and window in front of the board
    // (the placement's; the board keeps no ownership of it).
    void attach_flash(std::shared_ptr<SpiFlash> flash, std::weak_ptr<GigabitFlashWindow> window = {});
    SpiFlash* flash() { return flash_.get(); }
    std::shared_ptr<GigabitFlashWindow> flash_window() const { return flash_window_.lock(); }
    // The flash offset of the active bank (0 or 0x10000; none valid: nullopt).
    std::optional<uint32_t> active_bank() const;
    // The window behind BAR0 the strap exposes: its offset from BAR0
    // (nullopt: not exposed).
    std::optional<uint64_t> flash_window_start() const;
    // The flash's programming road is open (the NVM is blank, or debug mode).
    bool direct_flash_access() const;

    // ---- host memory cache -------------------------------------------------------------------
    FortygigHmcBlock& hmc() { return hmc_; }
    // The function number the chip layer derives (the cache's function).
    unsigned pf_id() const;
    // The bus address of queue q's context (none: not backed).
    std::optional<uint64_t> tx_context_address(uint32_t queue) {
        return hmc_.resolve(hmc_.object_offset(HmcObject::Tx, pf_id(), queue));
    }
    std::optional<uint64_t> rx_context_address(uint32_t queue) {
        return hmc_.resolve(hmc_.object_offset(HmcObject::Rx, pf_id(), queue));
    }

    // ---- the RDMA protocol engine ---------------------------------------------------------------
    FortygigProtocolEngine& protocol_engine() { return protocol_engine_; }

    // ---- parts --------------------------------------------------------------------------
    // Bus-master access to host memory (detached until the board is placed).
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }
    // The virtual clock (the timer, time-outs, held answers).
    void attach_clock(std::function<uint64_t()> now_ns);
    uint64_t now_ns() const { return clock_ ? clock_() : 0; }
    MdioBus& mdio(unsigned port = 0) { return mdio_[port % FortygigMdioBlock::kPorts]; }
    // The port's MAC registers and link status (fortygig_port.h).
    FortygigPortBlock& port() { return port_; }
    // A chipset-integrated MAC (MAC type 0x50003 by its device id).
    bool chipset_mac() const;
    // Its SPI flash controller in front of the board's flash (mounted on a
    // chipset-integrated MAC alone).
    SpiFlashController& spi_controller() { return spi_controller_; }
    // The queues on the ring engine and the frame path (fortygig_queues.h).
    FortygigQueuesBlock& queues() { return queues_; }
    // The port's and VSIs' statistics counters (fortygig_statistics.h).
    FortygigStatisticsBlock& statistics() { return statistics_; }
    // The port's system time and stamps (fortygig_timesync.h).
    FortygigTimesyncBlock& timesync() { return timesync_; }
    // The port's wire (unplugged until a test or machine plugs it).
    WirePort& wire() { return wire_; }

    // ---- PHYs on the MDIO buses ----------------------------------------------------------------
    // A PHY part attached at an address of a port's bus.
    void add_phy(unsigned address, std::shared_ptr<MdioPhy> phy, unsigned port = 0) {
        mdio(port).attach(address, std::move(phy));
    }
    // A clause-45 PHY built from its registers, keyed (device << 16) |
    // register (unset ones read 0), attached the same way.
    MdioPhy& add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {}, unsigned port = 0);
    // A clause-22 PHY (registers 0-31) answering `id` in registers 2 and 3.
    MdioPhy& add_clause22_phy(unsigned address, uint32_t id = 0, unsigned port = 0);
    // An outside PHY (models/parts/external_phy.h) at an address of a
    // port's bus: its clause-45 cycles go to it.
    void add_outside_phy(unsigned address, std::shared_ptr<ExternalPhy> phy, unsigned port = 0) {
        outside_phys_[port % FortygigMdioBlock::kPorts].attach_mdio(address, std::move(phy));
    }
    ExternalPhyBus& outside_phys(unsigned port = 0) { return outside_phys_[port % FortygigMdioBlock::kPorts]; }

    // ---- I2C, GPIO outputs and the sideband ---------------------------------------------------
    // The I2C bus behind an MDIO/I2C port (port 0's also bit-banged).
    I2cBus& i2c(unsigned port = 0) { return i2c_.bus(port); }
    FortygigGpioOutputBlock& gpio_outputs() { return gpio_outputs_; }
    // The sideband's targets (mounted on the chipset-integrated MAC only).
    FortygigSidebandBlock& sideband() { return sideband_; }
    // The serdes registers behind 0xA4038/0xA403C (fortygig_serdes.h).
    FortygigSerdesBlock& serdes() { return serdes_; }

    // ---- resets ------------------------------------------------------------------------------
    // A global reset in progress: 0xB8188 bits 0-1 read busy for `reads` reads.
    void begin_global_reset(unsigned reads) { reset_busy_reads_ = reads; }

    // ---- register writes ----------------------------------------------------------------------
    // Counts and last values are the mount table's (registers().writes_to,
    // last_write); the ordered log runs while it is on: every 32-bit
    // write, the firmware's register commands included.
    void log_writes(bool on) { logging_writes_ = on; }
    const std::vector<RegisterWrite>& write_log() const { return write_log_; }
    void clear_write_log() { write_log_.clear(); }
    // The values written to one register while the log ran, in order.
    std::vector<uint32_t> values_written(uint32_t offset) const;

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    void poll() {
        if (const std::optional<uint64_t> due = firmware_.emp_reset_due(); due && now_ns() >= *due)
            emp_reset();
        pf_queue_.poll();
        tools_queue_.poll();
    }
    // The EMP restarts (after an EMP image update): both admin queues'
    // registers go back to 0, the reset status reads busy, the firmware
    // frees the NVM and the shadow RAM loads again from the flash.
    void emp_reset();
    void pf_reset();
    void shadow_access(uint32_t value);
    void emp_flash_command(uint32_t value);
    void load_shadow_ram();

    FortygigBoardConfig config_;
    ModelRegisterFile regs_{kRegisterTable};
    Faults faults_;
    Counters counters_;
    DmaPort dma_;
    std::function<uint64_t()> clock_;

    FortygigFirmware firmware_{*this, config_.firmware};
    FortygigAdminQueue pf_queue_{AdminSet::Pf, dma_, faults_, counters_};
    FortygigAdminQueue tools_queue_{AdminSet::Tools, dma_, faults_, counters_};
    FortygigHmcBlock hmc_{dma_, counters_};
    FortygigProtocolEngine protocol_engine_{dma_, faults_, counters_};
    std::array<MdioBus, FortygigMdioBlock::kPorts> mdio_;
    std::array<ExternalPhyBus, FortygigMdioBlock::kPorts> outside_phys_;
    FortygigMdioBlock mdio_block_{mdio_, outside_phys_, faults_, counters_};
    FortygigI2cBlock i2c_{faults_, counters_};
    FortygigGpioOutputBlock gpio_outputs_;
    FortygigSidebandBlock sideband_{faults_, counters_};
    FortygigSerdesBlock serdes_{faults_, counters_};
    FortygigPortBlock port_{*this};
    FortygigQueuesBlock queues_{*this};
    FortygigStatisticsBlock statistics_;
    FortygigTimesyncBlock timesync_{*this};
    SpiFlashController spi_controller_{SpiFlashController::Layout{}, config_.spi_controller, faults_, counters_};
    WirePort wire_;

    std::shared_ptr<NvmStore> nvm_ = std::make_shared<NvmStore>();
    std::shared_ptr<SpiFlash> flash_;
    std::weak_ptr<GigabitFlashWindow> flash_window_;
    unsigned reset_busy_reads_ = 0;
    unsigned shadow_busy_left_ = 0;
    unsigned emp_busy_left_ = 0;
    int64_t emp_stuck_at_ = -1; // a write that does not complete while its fault stays
    uint32_t stuck_timer_ = 0;
    bool timer_was_stuck_ = false;

    bool logging_writes_ = false;
    std::vector<RegisterWrite> write_log_;
};

} // namespace sim
