/*
 * Joins the register file, the mounted blocks, the admin queues and their firmware, the NVM image
 * and an optional SPI flash into one device. An aligned 32-bit access goes to the register file
 * first, and the switches in read32 and write32 act only when no mounted block claimed the offset.
 * Busy states are counted in reads of the status register, not in time, so polling is what moves
 * them on. The NVM words stand for the shadow RAM: they start from the given or built image and
 * are replaced from the flash whenever a valid bank is found.
 */
#include "fortygig_board.h"

#include <algorithm>

#include "fortygig_autoload.h"
#include "fortygig_nvm.h"

namespace sim {

FortygigBoard::FortygigBoard(const FortygigBoardConfig& config, std::vector<uint16_t> nvm) : config_(config) {
    nvm_->words = std::move(nvm);
    // An empty image is replaced by a built one sized from the config: size code 6 gives 512 << 6
    // = 32768 words.
    if (nvm_->words.empty())
        nvm_->words = BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)});
    regs_.mount(pf_queue_, kPfAdminRegisters.send_base_low);
    regs_.mount(tools_queue_, kToolsAdminRegisters.send_base_low);
    regs_.mount(hmc_, FortygigHmcBlock::kBase);
    regs_.mount(mdio_block_, FortygigMdioBlock::kBase);
    regs_.mount(i2c_, FortygigI2cBlock::kBase);
    regs_.mount(i2c_.lines(), FortygigI2cBlock::kBase + FortygigI2cBlock::kParameters);
    regs_.mount(gpio_outputs_, FortygigMdioBlock::kBase);
    if (chipset_mac())
        regs_.mount(sideband_, FortygigSidebandBlock::kBase);
    regs_.mount(serdes_, FortygigSerdesBlock::kBase);
    regs_.mount(port_, 0);
    regs_.mount(queues_, 0);
    regs_.mount(statistics_, 0);
    regs_.mount(timesync_, 0);
    regs_.mount(wakeup_, 0);
    regs_.mount(firmware_.vf_mailboxes(), 0);
    regs_.mount(interrupts_, 0);
    queues_.build();
    queues_.attach_wire(&wire_);
    regs_.mount(protocol_engine_, 0);
    if (chipset_mac())
        regs_.mount(spi_controller_, kSpiController);
    // Both queues end in the same firmware object. The handler captures this, so the board must
    // stay at one address while the queues hold it.
    auto firmware = [this](const AdminCommand& command, AdminReply& reply) { firmware_.execute(command, reply); };
    pf_queue_.attach_firmware(firmware);
    tools_queue_.attach_firmware(firmware);
    // Runs after the mounts, so a new board gets its configured register values by the same path
    // as a later reset.
    reset();
}

// The queues and the SPI controller are handed clock_, since now_ns has been moved from by then.
// Attaching again replaces the clock in all of them.
void FortygigBoard::attach_clock(std::function<uint64_t()> now_ns) {
    clock_ = std::move(now_ns);
    pf_queue_.attach_clock(clock_);
    tools_queue_.attach_clock(clock_);
    spi_controller_.attach_clock(clock_);
}

// The reset values are rebuilt from the config on each call and must be set before regs_.reset(),
// which puts them into effect. Flash contents are left alone, but the shadow RAM is read from them
// again.
void FortygigBoard::reset() {
    const FortygigBoardConfig& c = config_;
    regs_.set_reset_value(kDebugMode, c.debug_mode ? 1u : 0u);
    regs_.set_reset_value(kPfNumber, c.pf_number);
    regs_.set_reset_value(kPfNumberWidth, c.wide_pf_number ? 0x10u : 0u);
    regs_.set_reset_value(kPort, c.port & 0x3u);
    regs_.set_reset_value(kFirmwareReady, c.firmware_ready);
    regs_.set_reset_value(kResetControl, c.global_reset_delay & 0x3Fu);
    regs_.set_reset_value(kQueueAllocation, c.queue_allocation);
    regs_.set_reset_value(kVfAllocation, c.vf_allocation);
    regs_.set_reset_value(kInterruptAllocation, c.interrupt_allocation);
    for (unsigned i = 0; i < 4; ++i)
        regs_.set_reset_value(kPortEnable + 4 * i, c.port_disabled[i] ? 1u : 0u);
    // Bits 5-7 carry the size code that also sizes the default image: code 6 gives 0x20000C1.
    regs_.set_reset_value(kNvmGens, 0x2000001u | (c.nvm_size_code & 0x7u) << 5);
    regs_.set_reset_value(kNvmFla, c.blank_nvm ? 0u : kNvmFlaValid);
    regs_.set_reset_value(kShadowControl, kShadowDone);
    // The register holds the id with its two bytes swapped: 0x1234 becomes 0x3412.
    regs_.set_reset_value(kFlashId, static_cast<uint32_t>((c.flash_id & 0xFFu) << 8 | c.flash_id >> 8));
    regs_.set_reset_value(kFlashStrap, c.flash_strap);
    const uint32_t hmc = FortygigHmcBlock::kBase;
    regs_.set_reset_value(hmc + FortygigHmcBlock::kTxSize, c.hmc.tx_size_exponent);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kRxSize, c.hmc.rx_size_exponent);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kFcoeContextSize, c.hmc.fcoe_context_exponent);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kFcoeFilterSize, c.hmc.fcoe_filter_exponent);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kLanLimit, c.hmc.lan_queue_limit);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kFcoeContextLimit, c.hmc.fcoe_context_limit);
    regs_.set_reset_value(hmc + FortygigHmcBlock::kFcoeFilterLimit, c.hmc.fcoe_filter_limit);
    for (unsigned i = 0; i < FortygigMdioBlock::kPins; ++i)
        regs_.set_reset_value(kGpio + 4 * i, c.gpio[i]);
    for (unsigned p = 0; p < FortygigMdioBlock::kPorts; ++p)
        regs_.set_reset_value(kPhyAddress + 4 * p, c.phy_addresses[p]);
    regs_.reset();
    nvm_registers_.load_shadow_ram();
    // Assigned outright here, while the chip resets below only ever raise the count.
    reset_busy_reads_ = c.global_reset_busy_reads;
    nvm_registers_.reset();
    timer_was_stuck_ = false;
    firmware_.reset();
    firmware_.set_silent(c.blank_nvm);
}

// flash_ shares ownership and so keeps the raw pointer given to the SPI controller valid; the
// window is held weakly and may go away first. A flash with a valid bank replaces the NVM words at
// once.
void FortygigBoard::attach_flash(std::shared_ptr<SpiFlash> flash, std::weak_ptr<GigabitFlashWindow> window) {
    flash_ = std::move(flash);
    flash_window_ = std::move(window);
    spi_controller_.attach(flash_.get());
    nvm_registers_.load_shadow_ram();
}

// A bank is valid when the top two bits of its first byte are 01, so an erased 0xFF does not
// count. The bank at byte 0 wins when both are valid.
std::optional<uint32_t> FortygigParts::active_bank() const {
    if (!board().flash_)
        return std::nullopt;
    const std::vector<uint8_t>& bytes = board().flash_->bytes();
    for (uint32_t bank : {0u, 0x10000u})
        if (bank < bytes.size() && (bytes[bank] & 0xC0u) == 0x40u)
            return bank;
    return std::nullopt;
}

void FortygigBoard::NvmRegisters::reset() {
    shadow_busy_left_ = 0;
    emp_busy_left_ = 0;
    emp_stuck_at_ = -1;
}

// Without a flash or a valid bank the words stay as they are, which keeps an image passed to the
// constructor in use.
void FortygigBoard::NvmRegisters::load_shadow_ram() {
    const std::optional<uint32_t> bank = board_.active_bank();
    if (!bank)
        return;
    const std::vector<uint8_t>& bytes = board_.flash_->bytes();
    std::vector<uint16_t>& words = board_.nvm_->words;
    words.assign(board_.shadow_ram_words(), 0xFFFF);
    // Bytes pair up low first, so 0x34, 0x12 becomes 0x1234. Words beyond the end of the flash
    // keep the 0xFFFF fill.
    for (size_t w = 0; w < words.size() && *bank + 2 * w + 1 < bytes.size(); ++w)
        words[w] = static_cast<uint16_t>(bytes[*bank + 2 * w] | bytes[*bank + 2 * w + 1] << 8);
}

std::optional<uint64_t> FortygigBoard::flash_window_start() const {
    const uint32_t strap = regs_.get(kFlashStrap);
    if ((strap & 0x8u) == 0)
        return std::nullopt;
    // Either strap field alone selects the 8 MB start: 0x28 has bits 4-5 equal to 2 and gives
    // 0x800000, while 0x08 gives 0x400000.
    const bool far = ((strap >> 6) & 0x7u) == 0x7u || ((strap >> 4) & 0x3u) == 0x2u;
    return far ? 0x800000u : 0x400000u;
}

// Gates the programming in emp_flash_command. The debug bit is read from the live register, so it
// follows what the register holds now, not the config.
bool FortygigBoard::direct_flash_access() const { return config_.blank_nvm || (regs_.get(kDebugMode) & 1u) != 0; }

// Uses only config_, because the constructor asks before any register has its reset value.
bool FortygigBoard::chipset_mac() const {
    const uint16_t id = config_.device_id;
    return id == 0x374C || id == 0x37CC || (id >= 0x37CE && id <= 0x37D3) || id == 0xF0A2;
}

// The width bit chooses how much of the number counts: 0x1A is function 26 when wide and 2
// otherwise.
unsigned FortygigBoard::pf_id() const {
    const uint32_t number = regs_.get(kPfNumber);
    return (regs_.get(kPfNumberWidth) & 0x10u) != 0 ? number & 0xFFu : number & 0x7u;
}

void FortygigParts::mark_read_only(uint32_t first_word, uint32_t words) {
    board().nvm_->read_only.emplace_back(first_word, words);
}

bool FortygigParts::read_only_word(uint32_t word) const {
    // A word below first wraps to a huge unsigned difference, so the one comparison checks both
    // ends of the range.
    for (const auto& [first, words] : board().nvm_->read_only)
        if (word - first < words)
            return true;
    return false;
}

MdioPhy& FortygigParts::add_phy(unsigned address, std::map<uint32_t, uint16_t> registers, unsigned port) {
    auto phy = MdioPhy::clause45(std::move(registers));
    // The reference is taken before the pointer is moved into the bus, and stays good only as long
    // as something still owns the PHY.
    MdioPhy& added = *phy;
    mdio(port).attach(address, std::move(phy));
    return added;
}

MdioPhy& FortygigParts::add_clause22_phy(unsigned address, uint32_t id, unsigned port) {
    auto phy = std::make_shared<MdioPhy>(id);
    MdioPhy& added = *phy;
    mdio(port).attach(address, std::move(phy));
    return added;
}

// Searches from the newest command back and returns null when none matches. The pointer leads into
// the list of sent commands, so use it before more are sent.
const AdminCommand* FortygigParts::last_command(uint16_t opcode, AdminSet set) {
    const std::vector<AdminCommand>& all = sent(set);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->opcode() == opcode)
            return &*it;
    return nullptr;
}

// The VF number travels low byte first in the first two parameter bytes, and the channel opcode in
// the high cookie.
void FortygigParts::post_vf_message(uint16_t vf, std::vector<uint8_t> message, uint32_t channel_opcode) {
    AdminEvent event{.opcode = 0x0801, .cookie_high = channel_opcode, .data = std::move(message)};
    event.params[0] = static_cast<uint8_t>(vf);
    event.params[1] = static_cast<uint8_t>(vf >> 8);
    post_event(std::move(event));
}

uint64_t FortygigBoard::read(uint64_t offset, unsigned width) {
    poll();
    // Narrow, wide or unaligned reads skip read32, so they do not use up any of its busy counts.
    if (width == 4 && (offset & 3) == 0)
        return read32(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

void FortygigBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    poll();
    if (width == 4 && (offset & 3) == 0) {
        write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

uint32_t FortygigBoard::read32(uint32_t offset) {
    bool mounted = false;
    uint32_t value = regs_.read(offset, &mounted);
    if (mounted)
        return value;
    switch (offset) {
    case kResetStatus:
        // With a count of 3, three reads show the low two bits set and the fourth shows them
        // clear.
        if (reset_busy_reads_ > 0) {
            --reset_busy_reads_;
            return value | 0x3u;
        }
        return value & ~0x3u;
    case kShadowControl:
        return nvm_registers_.read_shadow_control(value);
    case kEmpCommand:
        return nvm_registers_.read_emp_command(value);
    case kTimer: {
        // Microseconds of virtual time, wrapping at 2^32.
        const uint32_t now = static_cast<uint32_t>(now_ns() / 1000u) + config_.timer_offset_us;
        // The timer freezes at the value of the first read under the fault. A read with the fault
        // off drops that value, so a later fault freezes at a new one.
        if (faults_.timer_stuck) {
            if (!timer_was_stuck_)
                stuck_timer_ = now;
            timer_was_stuck_ = true;
            return stuck_timer_;
        }
        timer_was_stuck_ = false;
        return now;
    }
    default:
        return value;
    }
}

// The register file takes the value before the switch runs, so the handlers below work on a
// register that has already seen the write.
void FortygigBoard::write32(uint32_t offset, uint32_t value) {
    bool mounted = false;
    (void)regs_.write(offset, value, &mounted);
    if (mounted)
        return;
    switch (offset) {
    case kPfReset:
        if ((value & 1u) != 0) {
            // Under the fault bit 0 is kept set and no reset takes place, so the admin queue keeps
            // its registers.
            if (faults_.pf_reset_stuck)
                regs_.set(kPfReset, regs_.get(kPfReset) | 1u);
            else
                pf_reset();
        }
        break;
    case kShadowControl:
        if ((value & kShadowStart) != 0)
            nvm_registers_.shadow_access(value);
        break;
    case kEmpCommand:
        nvm_registers_.emp_flash_command(value);
        break;
    case kCoreReset:
        // A core, global or EMP reset: both admin queues' registers go back
        // to 0 and the reset status reads busy for the configured reads. A
        // global or core reset loads its autoload module.
        if ((value & 0x7u) != 0) {
            ++counters_.chip_resets;
            pf_queue_.clear();
            tools_queue_.clear();
            // Taking the larger count keeps a new reset from shortening a busy period still
            // running.
            reset_busy_reads_ = std::max(reset_busy_reads_, config_.global_reset_busy_reads);
            // Bit 1 wins when both low bits are set, so 0x3 loads the global module; bit 2 alone
            // loads none.
            if ((value & 0x3u) != 0)
                FortygigAutoload::Run(*this,
                                      (value & 0x2u) != 0 ? FortygigAutoload::kGlobalResetModule
                                                          : FortygigAutoload::kCoreResetModule,
                                      faults_.autoload_left_unloaded);
        }
        regs_.set(kCoreReset, 0);
        break;
    default:
        break;
    }
}

// Goes further than the reset register's EMP bit: the firmware is reset as well and the shadow RAM
// is read again from the flash. No autoload module runs.
void FortygigBoard::emp_reset() {
    ++counters_.chip_resets;
    pf_queue_.clear();
    tools_queue_.clear();
    reset_busy_reads_ = std::max(reset_busy_reads_, config_.global_reset_busy_reads);
    firmware_.emp_reset();
    nvm_registers_.load_shadow_ram();
}

void FortygigBoard::pf_reset() {
    ++counters_.pf_resets;
    // The function's admin queue registers go back to 0; the driver
    // reprograms them. What the firmware keeps is the device's.
    pf_queue_.clear();
}

// The done bit reads clear while the shadow RAM is busy.
uint32_t FortygigBoard::NvmRegisters::read_shadow_control(uint32_t value) {
    if (board_.faults_.shadow_never_done)
        return value & ~kShadowDone;
    // Each read uses up one count, so the done bit shows again only after the configured number of
    // polls.
    if (shadow_busy_left_ > 0) {
        --shadow_busy_left_;
        return value & ~kShadowDone;
    }
    return value;
}

// Bits 14-28 of the command hold the word address. The data register is split: the low half is the
// value to write, the high half the value read.
void FortygigBoard::NvmRegisters::shadow_access(uint32_t value) {
    const uint32_t word = (value >> 14) & 0x7FFFu;
    const uint32_t written = board_.regs_.get(kShadowData) & 0xFFFFu;
    FortygigNvmStore& nvm = *board_.nvm_;
    if ((value & kShadowWrite) != 0) {
        std::vector<uint16_t>& words = nvm.words;
        // Writes land only with a blank NVM and inside the image; others change no word and are
        // not counted, yet still finish as done.
        if (board_.config_.blank_nvm && word < words.size()) {
            ++board_.counters_.shadow_writes;
            if (nvm.write_faults.take() && !nvm.write_faults.keeps(word))
                words[word] = static_cast<uint16_t>(written);
        }
    } else {
        ++board_.counters_.shadow_reads;
        const uint16_t data = word < nvm.words.size() ? nvm.words[word] : 0xFFFF;
        // The low half is preserved: reading 0xABCD with 0x1234 waiting there leaves 0xABCD1234.
        board_.regs_.set(kShadowData, static_cast<uint32_t>(data) << 16 | written);
    }
    // Done is stored at once, and the count set next makes read_shadow_control hide it for a
    // while.
    board_.regs_.set(kShadowControl, (value & ~(kShadowStart | kShadowWrite)) | kShadowDone);
    shadow_busy_left_ = board_.config_.shadow_ram_busy_reads;
}

// Ready while no write is in progress; a write stuck by its fault stays
// not ready while the fault names it, and every write once the chip stays
// busy for ever.
uint32_t FortygigBoard::NvmRegisters::read_emp_command(uint32_t value) {
    const Faults& faults = board_.faults_;
    if (faults.emp_never_ready)
        return value | kEmpBusy;
    if (emp_stuck_at_ >= 0 && emp_stuck_at_ == faults.emp_write_fails_at)
        return value & ~kEmpReady;
    // Reached once the fault is cleared or moved to another address. Forgetting the stuck write
    // means that setting the same fault again does not revive it.
    emp_stuck_at_ = -1;
    if (board_.flash_ && board_.flash_->stuck_busy())
        return value & ~kEmpReady;
    if (emp_busy_left_ > 0) {
        --emp_busy_left_;
        return value & ~kEmpReady;
    }
    return value | kEmpReady;
}

// A write command programs one flash byte (bits only cleared, the chip's
// write faults applied) while the flash's programming road is open; a
// command the EMP does not take is done at once and changes nothing.
void FortygigBoard::NvmRegisters::emp_flash_command(uint32_t value) {
    // Set before any check, so a refused command also reads not ready for the configured number of
    // polls.
    emp_busy_left_ = board_.config_.emp_write_busy_reads;
    // The top byte is the command and the low 24 bits are the flash byte address.
    if ((value & 0xFF000000u) != kEmpWrite || !board_.flash_ || !board_.direct_flash_access())
        return;
    const uint32_t at = value & 0xFFFFFFu;
    const Faults& faults = board_.faults_;
    // A negative value means no fault and has to be ruled out before the cast, which would turn it
    // into a huge address. A match leaves the flash byte untouched.
    if (faults.emp_write_fails_at >= 0 && static_cast<uint64_t>(faults.emp_write_fails_at) == at) {
        emp_stuck_at_ = faults.emp_write_fails_at;
        return;
    }
    // A program of the chip, with the chip's faults.
    if (at < board_.flash_->bytes().size() &&
        board_.flash_->program_byte(at, static_cast<uint8_t>(board_.regs_.get(kEmpData))))
        ++board_.counters_.emp_flash_writes;
}

} // namespace sim
