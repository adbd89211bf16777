// A register-level model of a 40-gigabit controller's physical function and
// its board, as the chip layer drives it: the admin queue's physical
// function and tools register sets with the firmware stand-in behind them
// (models/parts/admin_queue_block.h, fortygig_firmware.h), the chip registers the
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

#include "models/parts/admin_queue_block.h"
#include "fortygig_firmware.h"
#include "fortygig_hmc.h"
#include "fortygig_i2c.h"
#include "fortygig_interrupts.h"
#include "fortygig_loopbacks.h"
#include "fortygig_mdio.h"
#include "fortygig_parts.h"
#include "fortygig_phy25.h"
#include "fortygig_port.h"
#include "fortygig_queues.h"
#include "fortygig_serdes.h"
#include "fortygig_sideband.h"
#include "fortygig_statistics.h"
#include "fortygig_timesync.h"
#include "fortygig_wakeup.h"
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

class FortygigBoard : public MmioDevice, public FortygigParts {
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
        // Start and write ask for one word's access; the board takes them
        // back as the access is done.
        {"GLNVM_SRCTL.START",   kShadowControl,        Access::SelfClearing,    0,     kShadowStart | kShadowWrite},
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
    struct Faults : AdminQueueBlock::Faults,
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

        // A reset's autoload (fortygig_autoload.h) leaves its module's last
        // n registers as they were.
        unsigned autoload_left_unloaded = 0;
    };
    struct Counters : AdminQueueBlock::Counters,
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
    // One 32-bit register write (the mount table's write log).
    using RegisterWrite = ModelRegisterFile::LoggedWrite;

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

    // The parts and blocks (the admin queues and the firmware, the NVM
    // store, the flash, the host memory cache, the protocol engine, the
    // port's blocks, PHYs, I2C, sideband, the write log): FortygigParts,
    // fortygig_parts.h.

    // ---- NVM -----------------------------------------------------------------------------
    using NvmStore = FortygigNvmStore;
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
    // The window behind BAR0 the strap exposes: its offset from BAR0
    // (nullopt: not exposed).
    std::optional<uint64_t> flash_window_start() const;
    // The flash's programming road is open (the NVM is blank, or debug mode).
    bool direct_flash_access() const;

    // ---- host memory cache -------------------------------------------------------------------
    // The function number the chip layer derives (the cache's function).
    unsigned pf_id() const;

    // ---- the clock and the MAC type ---------------------------------------------------------
    // The virtual clock (the timer, time-outs, held answers).
    void attach_clock(std::function<uint64_t()> now_ns);
    uint64_t now_ns() const { return clock_ ? clock_() : 0; }
    // A chipset-integrated MAC (MAC type 0x50003 by its device id).
    bool chipset_mac() const;

    // ---- resets ------------------------------------------------------------------------------
    // A global reset in progress: 0xB8188 bits 0-1 read busy for `reads` reads.
    void begin_global_reset(unsigned reads) { reset_busy_reads_ = reads; }

  private:
    friend class FortygigParts;
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    void poll() {
        if (const std::optional<uint64_t> due = firmware_.emp_reset_due(); due && now_ns() >= *due)
            emp_reset();
        pf_queue_.poll();
        tools_queue_.poll();
        firmware_.follow_signal();
    }
    // The EMP restarts (after an EMP image update): both admin queues'
    // registers go back to 0, the reset status reads busy, the firmware
    // frees the NVM and the shadow RAM loads again from the flash.
    void emp_reset();
    void pf_reset();
    // The shadow RAM's control and data registers and the EMP's
    // flash-write registers: the accesses behind them, their busy reads,
    // and the shadow RAM's load from the flash's active bank.
    class NvmRegisters {
      public:
        explicit NvmRegisters(FortygigBoard& board) : board_(board) {}
        void reset();
        void load_shadow_ram();
        uint32_t read_shadow_control(uint32_t value);
        void shadow_access(uint32_t value);
        uint32_t read_emp_command(uint32_t value);
        void emp_flash_command(uint32_t value);

      private:
        FortygigBoard& board_;
        unsigned shadow_busy_left_ = 0;
        unsigned emp_busy_left_ = 0;
        int64_t emp_stuck_at_ = -1; // a write that does not complete while its fault stays
    };

    FortygigBoardConfig config_;
    ModelRegisterFile regs_{kRegisterTable};
    Faults faults_;
    Counters counters_;
    DmaPort dma_;
    std::function<uint64_t()> clock_;

    FortygigFirmware firmware_{*this, config_.firmware};
    AdminQueueBlock pf_queue_{AdminSet::Pf, dma_, faults_, counters_};
    AdminQueueBlock tools_queue_{AdminSet::Tools, dma_, faults_, counters_};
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
    FortygigWakeupBlock wakeup_{*this};
    FortygigInterruptsBlock interrupts_{dma_};
    FortygigLoopbacks loopbacks_{*this};
    SpiFlashController spi_controller_{SpiFlashController::Layout{}, config_.spi_controller, faults_, counters_};
    WirePort wire_;

    std::shared_ptr<NvmStore> nvm_ = std::make_shared<NvmStore>();
    std::shared_ptr<SpiFlash> flash_;
    std::weak_ptr<GigabitFlashWindow> flash_window_;
    unsigned reset_busy_reads_ = 0;
    uint32_t stuck_timer_ = 0;
    bool timer_was_stuck_ = false;
    NvmRegisters nvm_registers_{*this};
};

inline FortygigBoard& FortygigParts::board() { return static_cast<FortygigBoard&>(*this); }
inline const FortygigBoard& FortygigParts::board() const { return static_cast<const FortygigBoard&>(*this); }
inline AdminQueueBlock& FortygigParts::admin_queue(AdminSet set) {
    return set == AdminSet::Tools ? board().tools_queue_ : board().pf_queue_;
}
inline FortygigFirmware& FortygigParts::firmware() { return board().firmware_; }
inline const std::vector<AdminCommand>& FortygigParts::sent(AdminSet set) { return admin_queue(set).sent(); }
inline void FortygigParts::post_event(AdminEvent event, AdminSet set) { admin_queue(set).post(std::move(event)); }
inline std::vector<uint16_t>& FortygigParts::nvm() { return board().nvm_->words; }
inline void FortygigParts::share_nvm(const FortygigBoard& other) { board().nvm_ = other.nvm_; }
inline FortygigNvmStore& FortygigParts::nvm_store() { return *board().nvm_; }
inline SpiFlash* FortygigParts::flash() { return board().flash_.get(); }
inline std::shared_ptr<GigabitFlashWindow> FortygigParts::flash_window() const { return board().flash_window_.lock(); }
inline FortygigHmcBlock& FortygigParts::hmc() { return board().hmc_; }
inline std::optional<uint64_t> FortygigParts::tx_context_address(uint32_t queue) {
    return hmc().resolve(hmc().object_offset(HmcObject::Tx, board().pf_id(), queue));
}
inline std::optional<uint64_t> FortygigParts::rx_context_address(uint32_t queue) {
    return hmc().resolve(hmc().object_offset(HmcObject::Rx, board().pf_id(), queue));
}
inline FortygigProtocolEngine& FortygigParts::protocol_engine() { return board().protocol_engine_; }
inline DmaPort& FortygigParts::dma() { return board().dma_; }
inline void FortygigParts::attach_dma(DmaPort port) { board().dma_ = std::move(port); }
inline MdioBus& FortygigParts::mdio(unsigned port) { return board().mdio_[port % FortygigMdioBlock::kPorts]; }
inline FortygigPortBlock& FortygigParts::port() { return board().port_; }
inline SpiFlashController& FortygigParts::spi_controller() { return board().spi_controller_; }
inline FortygigQueuesBlock& FortygigParts::queues() { return board().queues_; }
inline FortygigStatisticsBlock& FortygigParts::statistics() { return board().statistics_; }
inline FortygigTimesyncBlock& FortygigParts::timesync() { return board().timesync_; }
inline FortygigWakeupBlock& FortygigParts::wakeup() { return board().wakeup_; }
inline WirePort& FortygigParts::wire() { return board().wire_; }
inline FortygigSerdesBlock& FortygigParts::serdes() { return board().serdes_; }
inline FortygigInterruptsBlock& FortygigParts::interrupts() { return board().interrupts_; }
inline FortygigLoopbacks& FortygigParts::loopbacks() { return board().loopbacks_; }
inline void FortygigParts::add_phy(unsigned address, std::shared_ptr<MdioPhy> phy, unsigned port) {
    mdio(port).attach(address, std::move(phy));
}
inline void FortygigParts::add_outside_phy(unsigned address, std::shared_ptr<ExternalPhy> phy, unsigned port) {
    outside_phys(port).attach_mdio(address, std::move(phy));
}
inline ExternalPhyBus& FortygigParts::outside_phys(unsigned port) {
    return board().outside_phys_[port % FortygigMdioBlock::kPorts];
}
inline I2cBus& FortygigParts::i2c(unsigned port) { return board().i2c_.bus(port); }
inline FortygigGpioOutputBlock& FortygigParts::gpio_outputs() { return board().gpio_outputs_; }
inline FortygigSidebandBlock& FortygigParts::sideband() { return board().sideband_; }
inline void FortygigParts::log_writes(bool on) { board().regs_.log_writes(on); }
inline const std::vector<ModelRegisterFile::LoggedWrite>& FortygigParts::write_log() const {
    return board().regs_.write_log();
}
inline void FortygigParts::clear_write_log() { board().regs_.clear_write_log(); }
inline std::vector<uint32_t> FortygigParts::values_written(uint32_t offset) const {
    return board().regs_.values_written(offset);
}

} // namespace sim
