/*
 * Models a controller whose NVM is a shadow RAM backed by two flash banks, and assembles a
 * complete function around it. Register accesses pass through the board's hooks to OnDieNvm, where
 * writes start an operation and later reads of the same register count it down and finish it.
 * Shadow writes reach the flash only through an EECD update, which writes the inactive bank and
 * then switches to it. Firmware authentication and the write guard both work from pointers held in
 * the shadow.
 */
#include "gigabit_ondie.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kSignatureWord = 0x12;
constexpr uint32_t kFirmwarePointer = 0x10;
constexpr uint32_t kFreeAreaPointer = 0x40;
constexpr uint32_t kFreeAreaSize = 0x41;
constexpr uint32_t kProtectedBelow = 8192;
constexpr uint32_t kSector = 4096;
constexpr uint32_t kFlaProtected = 1u << 6;
constexpr uint32_t kSrwrStart = 0x1, kSrwrDone = 0x2;

// Bit 15 selects 4096-byte units: 0x8003 is byte 0x3000, while 0x3000 is taken as it stands.
uint32_t decode_pointer(uint16_t word) { return (word & 0x8000u) ? (word & 0x7FFFu) * 4096u : word; }

} // namespace

// The controller's registers lie inside the span of the FIFO window: there
// they are the controller's.
void GigabitBoard::OnDie::enable(const OnDieConfig& config) {
    // A repeated call installs a fresh OnDieNvm with the new configuration but keeps the existing
    // hole and mount.
    nvm_ = std::make_shared<OnDieNvm>(board_, config);
    if (!mounted()) {
        board_.regs_.window_hole(OnDieNvm::kBlockStart, OnDieNvm::kBlockEnd - OnDieNvm::kBlockStart);
        board_.regs_.mount(*this, 0);
    }
}

const RegisterSpec GigabitBoard::OnDie::kRows[10] = {
    // EECD bit 23 asks for a flash update: a written 1 starts it and the bit
    // reads 0 (the update's progress shows in bits 25 and 26).
    {.name = "EECD.FLUPD", .offset = kEecd, .access = Access::SelfClearing, .bits = OnDieNvm::kEecdUpdate},
    driven("OTP_PROTECTION", OnDieOtp::kProtection, read_hook<&OnDie::read_controller>(),
           write_hook<&OnDie::write_controller>()),
    driven("OTP_DATA", OnDieOtp::kData, read_hook<&OnDie::read_controller>(), write_hook<&OnDie::write_controller>(),
           OnDieOtp::kDwords),
    driven("OTP_LOCK", OnDieOtp::kLock, read_hook<&OnDie::read_controller>(), write_hook<&OnDie::write_controller>(),
           OnDieOtp::kLockGroups),
    driven("OTP_CONTROL", OnDieOtp::kControl, read_hook<&OnDie::read_controller>(),
           write_hook<&OnDie::write_controller>()),
    driven("SRWR", OnDieNvm::kSrwr, read_hook<&OnDie::read_controller>(), write_hook<&OnDie::write_controller>()),
    driven("FLASH_ID", OnDieNvm::kFlashId, read_hook<&OnDie::read_controller>(),
           write_hook<&OnDie::write_controller>()),
    driven("AUTOLOAD", OnDieNvm::kAutoload, read_hook<&OnDie::read_controller>(),
           write_hook<&OnDie::write_controller>()),
    driven("FW_UPDATE", OnDieNvm::kFirmwareUpdate, read_hook<&OnDie::read_controller>(),
           write_hook<&OnDie::write_controller>()),
    driven("SHADOW_CONTROL", kShadowControl, read_hook<&OnDie::read_shadow_control>(), nullptr),
};

std::span<const RegisterSpec> GigabitBoard::OnDie::rows() const { return kRows; }

// An offset that read32 does not handle, such as AUTOLOAD, leaves the value passed in unchanged.
uint32_t GigabitBoard::OnDie::read_controller(uint32_t offset, uint32_t value) {
    (void)nvm_->read32(offset, value);
    return value;
}

void GigabitBoard::OnDie::write_controller(uint32_t offset, uint32_t, uint32_t value) {
    (void)nvm_->write32(offset, value);
}

OnDieNvm::OnDieNvm(GigabitBoard& board, const OnDieConfig& config)
    : board_(board), config_(config), pll_configured_(config.pll_configured) {
    // A previous update shows as done until a new firmware start clears the state.
    firmware_state_ = config.previous_update_done ? kUpdateDone : 0u;
}

void OnDieNvm::attach_flash(std::shared_ptr<SpiFlash> flash) {
    flash_ = std::move(flash);
    load_shadow_from_flash();
}

uint16_t OnDieNvm::flash_word(uint32_t byte_offset) const {
    const std::vector<uint8_t>& bytes = flash_->bytes();
    // Past the end reads like erased flash, whose signature bits 11b also make a bank invalid.
    if (byte_offset + 1 >= bytes.size())
        return 0xFFFF;
    return static_cast<uint16_t>(bytes[byte_offset] | bytes[byte_offset + 1] << 8);
}

bool OnDieNvm::bank_valid(unsigned bank) const {
    if (!flash_)
        return false;
    // Only 01b in bits 15:14 is valid, so erased 0xFFFF and cleared 0x0000 both fail while 0x4000
    // passes.
    return (flash_word(bank * kBankBytes + 2 * kSignatureWord) >> 14) == 0x1;
}

// Bank 0 wins when both are valid, and is also the fallback when neither is.
unsigned OnDieNvm::loaded_bank() const { return bank_valid(0) ? 0u : (bank_valid(1) ? 1u : 0u); }

void OnDieNvm::load_shadow_from_flash() {
    if (!flash_)
        return;
    active_bank_ = loaded_bank();
    std::vector<uint16_t>& shadow = board_.nvm();
    // Shadow words beyond one bank keep their contents.
    for (size_t w = 0; w < shadow.size() && 2 * w < kBankBytes; ++w)
        shadow[w] = flash_word(static_cast<uint32_t>(active_bank_ * kBankBytes + 2 * w));
}

uint32_t OnDieNvm::eecd_bits(uint32_t value) {
    // These bits are worked out from the model's state, so whatever the caller held in them is
    // dropped first.
    value &= ~(kEecdDumpDone | kEecdFlash | kEecdUpdate | kEecdBank1 | kEecdUpdateDone);
    if (config_.dump_done)
        value |= kEecdDumpDone;
    if (config_.flash && flash_)
        value |= kEecdFlash;
    if (active_bank_ == 1)
        value |= kEecdBank1;
    // Each call counts as one poll. With update_left_ at 2 the first call still reports busy, and
    // the second commits and, if that succeeds, reports done.
    if (updating_) {
        // A commit the chip does not carry out (it stays busy) is tried
        // again on the next read.
        if (!faults_.update_never_done && update_left_ > 0 && --update_left_ == 0 && !finish_update())
            update_left_ = 1;
    }
    if (!updating_)
        value |= kEecdUpdateDone;
    return value;
}

// The commit is the chip's own erase and programs, so that the chip's
// faults apply to it as to any other write: the other bank's sector is
// erased and programmed with the shadow RAM (its signature word marked
// valid), then the old bank's signature goes from 01b to 00b. A chip that
// stays busy does not carry a step out and the update does not end.
bool OnDieNvm::finish_update() {
    // Without a flash there is nothing to commit, so the update simply ends and the active bank
    // stays.
    if (!flash_) {
        updating_ = false;
        ++counters_.flash_updates;
        return true;
    }
    const unsigned target = active_bank_ ^ 1u;
    // A retry starts again from this erase. That works because active_bank_ changes only after the
    // last step, so the target is the same bank each time.
    if (!flash_->erase_range(target * kBankBytes, kBankBytes))
        return false;
    const std::vector<uint16_t>& shadow = board_.nvm();
    // The whole bank is written; words the shadow does not have go out as 0xFFFF.
    for (uint32_t w = 0; 2 * w < kBankBytes; ++w) {
        uint16_t word = w < shadow.size() ? shadow[w] : 0xFFFF;
        if (w == kSignatureWord)
            word = static_cast<uint16_t>((word & 0x3FFFu) | 0x4000u);
        const uint32_t at = target * kBankBytes + 2 * w;
        if (!flash_->program_byte(at, static_cast<uint8_t>(word)) ||
            !flash_->program_byte(at + 1, static_cast<uint8_t>(word >> 8)))
            return false;
    }
    // Words are stored low byte first, so bits 15:14 are in the byte at +1. Masking with 0x3F only
    // clears bits, which flash can program without an erase. Doing this after the new bank is
    // complete means a stop in between still leaves a valid bank.
    const uint32_t old_signature = active_bank_ * kBankBytes + 2 * kSignatureWord + 1;
    if (!flash_->program_byte(old_signature, static_cast<uint8_t>(flash_->bytes()[old_signature] & 0x3Fu)))
        return false;
    active_bank_ = target;
    updating_ = false;
    ++counters_.flash_updates;
    return true;
}

void OnDieNvm::finish_authentication() {
    authenticating_ = false;
    ++counters_.authentications;
    std::vector<uint16_t>& shadow = board_.nvm();
    // A shadow too short for the pointer yields 0xFFFF, which decodes to byte 0x7FFF000; on a
    // flash that ends before it, no dword is read and first stays all ones.
    const uint16_t staged_pointer = shadow.size() > kFreeAreaPointer ? shadow[kFreeAreaPointer] : 0xFFFF;
    const uint32_t staged = decode_pointer(staged_pointer);
    uint32_t first = 0xFFFFFFFFu;
    if (flash_ && staged + 4 <= flash_->bytes().size()) {
        const std::vector<uint8_t>& bytes = flash_->bytes();
        first = static_cast<uint32_t>(bytes[staged]) | static_cast<uint32_t>(bytes[staged + 1]) << 8 |
                static_cast<uint32_t>(bytes[staged + 2]) << 16 | static_cast<uint32_t>(bytes[staged + 3]) << 24;
    }
    firmware_state_ = kUpdateDone;
    // Acceptance compares only the first dword of the staged image. The new pointer goes into the
    // shadow alone: allow() uses it at once, but the flash gets it only with the next EECD update.
    if (first == config_.accepted_first_dword)
        shadow[kFirmwarePointer] = staged_pointer;
    else
        firmware_state_ |= kUpdateRejected;
}

bool OnDieNvm::read32(uint32_t offset, uint32_t& value) {
    if (OnDieOtp::handles(offset)) {
        value = otp_.read(offset);
        return true;
    }
    switch (offset) {
    // Shadow writes complete inside write32, so every read reports done and no start bit.
    case kSrwr:
        value = (board_.registers().get(kSrwr) & ~kSrwrStart) | kSrwrDone;
        return true;
    case kFlashId:
        value = config_.flash && flash_ ? config_.flash_id : 0xFFFFFFFFu;
        return true;
    case kFirmwareUpdate:
        // The read that brings the count to zero also returns the outcome; a silent firmware never
        // counts down.
        if (authenticating_ && !faults_.firmware_silent && firmware_left_ > 0 && --firmware_left_ == 0)
            finish_authentication();
        value = (board_.registers().get(kFirmwareUpdate) & ~(kUpdateDone | kUpdateRejected | kUpdateStart)) |
                firmware_state_;
        return true;
    default:
        return false;
    }
}

bool OnDieNvm::write32(uint32_t offset, uint32_t value) {
    if (OnDieOtp::handles(offset)) {
        otp_.write(offset, value);
        return true;
    }
    switch (offset) {
    case GigabitBoard::kEecd:
        // A request during a running update is ignored and does not restart its countdown.
        if ((value & kEecdUpdate) && !updating_) {
            updating_ = true;
            // At least one poll is needed, since a count of zero would never trigger the commit.
            update_left_ = std::max(1u, config_.update_polls);
        }
        return false; // the lines and the rest as the board has them
    case kSrwr: {
        board_.registers().set(kSrwr, value & ~kSrwrStart);
        if (value & kSrwrStart) {
            std::vector<uint16_t>& shadow = board_.nvm();
            // Bits 15:2 hold the word number and 31:16 the data: 0x12340049 has the start bit set
            // and writes 0x1234 to word 0x12.
            const uint32_t word = (value >> 2) & 0x3FFFu;
            // The shadow RAM's part keeps its write faults.
            NvmWriteFaults* faults =
                board_.spi() != nullptr && &board_.spi()->words() == &shadow ? &board_.spi()->write_faults() : nullptr;
            if (word < shadow.size() && (faults == nullptr || (faults->take() && !faults->keeps(word))))
                shadow[word] = static_cast<uint16_t>(value >> 16);
            // Counts start requests, including those whose word is out of range or held back by a
            // fault.
            ++counters_.shadow_writes;
        }
        return true;
    }
    case kAutoload:
        board_.registers().set(kAutoload, value);
        // Arming has no effect until the next return from D3, and a later write without this bit
        // does not disarm it.
        if (value & (0x10u << 16))
            autoload_armed_ = true;
        return true;
    case kFirmwareUpdate:
        board_.registers().set(kFirmwareUpdate, value & ~(kUpdateDone | kUpdateRejected | kUpdateStart));
        if (value & kUpdateStart) {
            // Clearing the state removes the done and rejected bits of the last run, so a poller
            // cannot take them for this one's.
            firmware_state_ = 0;
            authenticating_ = true;
            firmware_left_ = std::max(1u, config_.firmware_polls);
        }
        return true;
    default:
        return false;
    }
}

// Only a D3 to D0 change counts as a toggle; states 1 and 2 leave in_d3_ as it was. The toggle
// uses up an armed autoload even when the fault keeps the PLL unconfigured.
void OnDieNvm::power_state_written(uint16_t value) {
    const uint16_t state = value & 0x3u;
    if (state == 0x3) {
        in_d3_ = true;
        return;
    }
    if (state == 0 && in_d3_) {
        in_d3_ = false;
        ++counters_.power_toggles;
        if (autoload_armed_ && !faults_.pll_never)
            pll_configured_ = true;
        autoload_armed_ = false;
    }
}

bool OnDieNvm::allow(uint32_t opcode, uint32_t address, uint32_t count) {
    if (!config_.protected_mode)
        return true;
    const std::vector<uint16_t>& shadow = board_.nvm();
    const uint32_t firmware = decode_pointer(shadow[kFirmwarePointer]);
    // The range is half open: pointer 0x8010 with size word 0x10 covers 0x10000 up to, not
    // including, 0x20000.
    const uint32_t firmware_end = firmware + static_cast<uint32_t>(shadow[kFreeAreaSize]) * 4096u;
    uint32_t first = address;
    uint32_t last = address + std::max(1u, count);
    // Opcode 2 affects a whole sector, so address 0x3010 is checked as 0x3000 to 0x4000. Other
    // opcodes cover count bytes, at least one.
    if (opcode == 2) {
        first = address - address % kSector;
        last = first + kSector;
    }
    const bool low = first < kProtectedBelow;
    const bool running = first < firmware_end && last > firmware;
    // Opcode 3 is refused whatever its address.
    if (opcode == 3 || low || running) {
        ++counters_.protected_refusals;
        return false;
    }
    return true;
}

OnDieFunction build_ondie_function(const GigabitBoard::Config& board_config, const OnDieConfig& ondie,
                                   const std::vector<uint8_t>& flash_image, uint32_t shadow_words) {
    OnDieFunction function;
    function.shadow = std::make_shared<SpiEeprom>(shadow_words, 16);
    function.shadow->words().assign(shadow_words, 0xFFFF);
    function.board = std::make_shared<GigabitBoard>(function.shadow, board_config);
    function.board->ondie().enable(ondie);
    OnDieNvm* nvm = function.board->ondie().nvm();
    function.window = function.board;
    // Without a flash the board itself is the window, and the shadow stays blank because only
    // attach_flash loads it.
    if (!ondie.flash)
        return function;
    SpiFlashChip chip;
    chip.manufacturer = static_cast<uint8_t>(ondie.flash_id >> 8);
    chip.memory_type = static_cast<uint8_t>(ondie.flash_id >> 16);
    chip.capacity = static_cast<uint8_t>(ondie.flash_id >> 24);
    // The size doubles with each step of the field: 4 gives 0x100000 bytes, or 1 MB.
    chip.size = 0x10000u << ondie.flash_size_field;
    function.flash = std::make_shared<SpiFlash>(chip);
    // The image must be in the chip before attach_flash, which picks the bank and fills the shadow
    // from it. A longer image is cut to the chip's size.
    std::copy_n(flash_image.begin(), std::min(flash_image.size(), function.flash->bytes().size()),
                function.flash->bytes().begin());
    nvm->attach_flash(function.flash);
    function.flsw = std::make_shared<FlswFlash>(function.board, function.flash);
    // The guard holds a plain pointer, so this OnDieNvm must live as long as the guard is used;
    // calling enable() again would replace it on the board.
    function.flsw->set_guard(
        [nvm](uint32_t opcode, uint32_t address, uint32_t count) { return nvm->allow(opcode, address, count); });
    function.lines = std::make_shared<GigabitFlashWindow>(function.flsw, function.flash, OnDieNvm::kFla);
    // The size field's low three bits go to bits 19:17, and protected mode sets bit 6.
    function.lines->set_fla_fixed_bits((ondie.protected_mode ? kFlaProtected : 0u) | (ondie.flash_size_field & 0x7u)
                                                                                         << 17);
    function.window = function.lines;
    return function;
}

} // namespace sim
