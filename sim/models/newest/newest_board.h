// A register-level model of the newest controller family's board (an FPGA
// of the controller, 8086:F0A5), as its chip layer drives it: the admin
// queue (the 40-gigabit ring engine, models/parts/admin_queue_block.h) with this
// family's firmware stand-in behind it (newest_firmware.h), the chip
// registers the set-up and reset paths read, the SPI flash controller at
// 0xB7020 in front of the board's flash (models/parts/spi_flash_controller.h)
// and the flash image that holds the shadow RAM.
//
// Registers with behaviour (every other register reads back what was
// written, the receive-queue context registers from 0x280000 among them):
//   0x73254   bit 0 debug mode
//   0x1C0480  bits 0-2 logical port;  0x9E880  bits 0-2 PF number
//   0xB6100   bits 5-7 shadow-RAM size code (words = 512 << code)
//   0xB6108   bit 6 flash valid (clear: the NVM is blank)
//   0xB8214   microseconds of virtual time (stops on demand)
//   0xB8190   reset requests: CORER 1, GLOBR 2, EMPR 4 (recorded, then 0)
//   0xB612C   read to flush a write
//   0xB8180   bits 0-5 global-reset delay;  0xB8188 bits 0-1 reset in
//             progress (for n reads on demand);  0xB6008 bits 3-4 firmware
//             modules ready
//   0x91800   bit 0 PF reset, clears itself (stays set on demand)
//   0x9CE78   bit 3 flash exposed, bits 6-8 window size (0x10000 << n)
// The board reaches host memory only through its DMA port.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/sim_physical.h"
#include "models/parts/admin_queue_block.h"
#include "models/parts/dma_port.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_controller.h"
#include "newest_firmware.h"

namespace sim {

struct NewestBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0xF0A5;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
    uint8_t port = 0;      // 0x1C0480 bits 0-2
    uint8_t pf_number = 0; // 0x9E880 bits 0-2
    bool debug_mode = false;
    bool blank_nvm = false;
    uint32_t nvm_size_code = 6; // 32768 words
    uint32_t global_reset_delay = 8;
    uint32_t firmware_ready = 0x18;
    // 0x9CE78: the flash window behind BAR0 + 0x1000000 and its size code.
    bool flash_exposed = false;
    uint32_t window_code = 4; // 1 MB
    uint32_t flash_bytes = 0x200000;
    std::array<uint8_t, 6> mac = {0x52, 0x54, 0x00, 0xF0, 0xA5, 0x00};
    SpiFlashController::Settings spi_controller{};
};

// The flash image the board starts with: the shadow RAM in the basic bank
// at byte 0 (valid), the second bank at 0x10000 left erased, the option ROM
// and the NVM module where shadow-RAM words 66-69 put them, the checksum
// word right.
struct NewestImageLayout {
    uint32_t flash_bytes = 0x200000;
    uint32_t shadow_words = 32768;
    std::array<uint8_t, 6> mac = {0x52, 0x54, 0x00, 0xF0, 0xA5, 0x00};
};
std::vector<uint8_t> BuildNewestFlash(const NewestImageLayout& layout);
// The checksum word 63 the image's shadow RAM needs (0xBABA less the sum of
// the others, the excluded areas of words 47 and 62 left out).
uint16_t NewestShadowChecksum(const std::vector<uint8_t>& flash, uint32_t shadow_words);

class NewestBoard : public MmioDevice {
  public:
    using Config = NewestBoardConfig;

    static constexpr uint32_t kRegisterBytes = 0x800000;
    static constexpr uint64_t kFlashWindowOffset = 0x1000000; // from BAR0's address
    static constexpr uint32_t kDebugMode = 0x73254;
    static constexpr uint32_t kPort = 0x1C0480, kPfNumber = 0x9E880;
    static constexpr uint32_t kNvmGens = 0xB6100, kNvmFla = 0xB6108, kFlaValid = 0x40;
    static constexpr uint32_t kCounter = 0xB8214;
    static constexpr uint32_t kResetTrigger = 0xB8190, kFlush = 0xB612C;
    static constexpr uint32_t kResetControl = 0xB8180, kResetStatus = 0xB8188, kFirmwareReady = 0xB6008;
    static constexpr uint32_t kPfReset = 0x91800;
    static constexpr uint32_t kFlashStrap = 0x9CE78;
    static constexpr uint32_t kSpiController = 0xB7020;
    static constexpr uint32_t kRxContext = 0x280000;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name                 offset           access                  reset  bits         driven
        {"DEBUG_MODE",          kDebugMode,      Access::ReadWrite},
        {"PORTNUM",             kPort,           Access::ReadOnly},      // from the configuration
        {"PF_FUNC_RID",         kPfNumber,       Access::ReadOnly},      // from the configuration
        {"NVM_GENS",            kNvmGens,        Access::ReadOnly},      // from the configuration
        {"NVM_FLA",             kNvmFla,         Access::ReadOnly},      // from the configuration
        {"COUNTER_US",          kCounter,        Access::ReadOnly,       0,     0xFFFFFFFF,  true},
        {"RESET_TRIGGER",       kResetTrigger,   Access::SelfClearing,   0,     0x7},
        {"RESET_CONTROL",       kResetControl,   Access::ReadWrite},     // from the configuration
        {"RESET_STATUS",        kResetStatus,    Access::ReadOnly,       0,     0xFFFFFFFF,  true},
        {"FW_READY",            kFirmwareReady,  Access::ReadOnly},      // from the configuration
        {"PF_RESET",            kPfReset,        Access::SelfClearing,   0,     0x1},
        {"FLASH_STRAP",         kFlashStrap,     Access::ReadWrite},     // from the configuration
    };
    // clang-format on

    struct Faults : AdminQueueBlock::Faults, SpiFlashController::Faults {
        bool pf_reset_stuck = false;  // 0x91800 bit 0 never clears
        bool counter_stopped = false; // 0xB8214 stops where it is
    };
    struct Counters : AdminQueueBlock::Counters, SpiFlashController::Counters {
        uint64_t pf_resets = 0;
    };

    explicit NewestBoard(const NewestBoardConfig& config = {}, std::vector<uint8_t> flash = {});

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;
    void reset();

    const NewestBoardConfig& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    uint32_t reg(uint32_t offset) { return static_cast<uint32_t>(read(offset, 4)); }
    void set_reg(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- the admin queue and its firmware --------------------------------------------
    AdminQueueBlock& admin_queue() { return queue_; }
    NewestFirmware& firmware() { return firmware_; }
    const std::vector<AdminCommand>& sent() const { return queue_.sent(); }
    const AdminCommand* last_command(uint16_t opcode) const {
        const std::vector<AdminCommand>& all = queue_.sent();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->opcode() == opcode)
                return &*it;
        return nullptr;
    }
    void post_event(AdminEvent event) { queue_.post(std::move(event)); }

    // ---- the flash ------------------------------------------------------------------------
    SpiFlash& flash() { return *flash_; }
    std::vector<uint8_t>& flash_bytes() { return flash_->bytes(); }
    // Shadow-RAM word w (byte 2w of the flash).
    uint16_t shadow_word(uint32_t w) const;
    void set_shadow_word(uint32_t w, uint16_t value);
    uint32_t shadow_ram_words() const { return 512u << ((regs_.get(kNvmGens) >> 5) & 0x7u); }
    SpiFlashController& spi_controller() { return spi_controller_; }
    // The flash window's size while the strap exposes it (nullopt: hidden).
    std::optional<uint32_t> flash_window_bytes() const;
    // The window device placed at BAR0 + 0x1000000.
    std::shared_ptr<MmioDevice> flash_window();

    // ---- resets ------------------------------------------------------------------------------
    // 0xB8188 bits 0-1 read busy for `reads` more reads.
    void begin_global_reset(unsigned reads) { reset_busy_reads_ = reads; }
    // Reset requests written to 0xB8190, in order.
    const std::vector<uint32_t>& reset_requests() const { return reset_requests_; }

    // ---- parts --------------------------------------------------------------------------
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }
    void attach_clock(std::function<uint64_t()> now_ns);
    uint64_t now_ns() const { return clock_ ? clock_() : 0; }

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);

    NewestBoardConfig config_;
    ModelRegisterFile regs_{kRegisterTable};
    Faults faults_;
    Counters counters_;
    DmaPort dma_;
    std::function<uint64_t()> clock_;
    std::shared_ptr<SpiFlash> flash_;
    NewestFirmware firmware_{*this};
    AdminQueueBlock queue_{AdminSet::Pf, dma_, faults_, counters_};
    SpiFlashController spi_controller_{SpiFlashController::Layout{}, config_.spi_controller, faults_, counters_};
    std::shared_ptr<MmioDevice> window_;
    unsigned reset_busy_reads_ = 0;
    uint32_t stopped_counter_ = 0;
    bool counter_was_stopped_ = false;
    std::vector<uint32_t> reset_requests_;
};

} // namespace sim
