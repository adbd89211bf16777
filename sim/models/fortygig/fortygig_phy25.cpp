/*
 * Models an outside PHY as a sparse map of registers with engines behind device 31, plus a GPIO
 * output block that reports pin changes to a listener. Each register write is logged and stored,
 * and the engine it starts then runs to its end before write returns. Operands must therefore be
 * in place before the command register is written. Busy counters only make later status reads look
 * unfinished, so results already exist while a caller still polls. The engines deliver results
 * through set, which neither logs nor counts an access.
 */
#include "fortygig_phy25.h"

namespace sim {

namespace fortygig_phy25 {

constexpr uint16_t kReset = 0xF404, kTemperatureSensor = 0xF006, kTrigger = 0xF705, kTemperature = 0xF707;
constexpr uint16_t kAlarm = 0x40; // 31:0xF705 bit 6
constexpr uint16_t kSbusCommand = 0xF441, kSbusAddress = 0xF442, kSbusExecute = 0xF443;
constexpr uint16_t kSbusWriteLow = 0xF444, kSbusWriteHigh = 0xF445, kSbusReadLow = 0xF448, kSbusReadHigh = 0xF449;
constexpr uint16_t kRamAddress = 0xF840, kRamWrite = 0xF841, kRamRead = 0xF842, kRamCommand = 0xF843;
constexpr uint16_t kRamControl = 0xF844;
constexpr uint16_t kI2cCommand = 0xF848, kI2cAddress = 0xF849, kI2cStatus = 0xF84A, kI2cData = 0xF84B;
constexpr uint16_t kMoverDone = 0xF851, kEepromPresent = 0xF428, kEepromAccess = 0xF856;
constexpr uint16_t kMoverSize = 0xF860, kMoverDestination = 0xF862, kMoverSource = 0xF864, kMoverHigh = 0xF866;
constexpr uint16_t kReadProgram = 0x5244, kWriteProgram = 0x5752;
constexpr uint8_t kSerdesControl = 0xFF, kSbusController = 0xFD;
// Bases lie at least 0x200 apart and a block spans 26 registers, so block_of can match no more
// than one of them.
constexpr uint16_t kStatsBlocks[] = {0x8100, 0x9010, 0xA010, 0xA210, 0xA410, 0xA610, 0xB010, 0xB210, 0xB410, 0xB610};

} // namespace fortygig_phy25

// The EEPROM starts with every byte 0xFF and the RAM with zeros, so run_mover finds no program
// until one is loaded.
KordanePhy::KordanePhy() : ram_(kRamWords, 0), eeprom_(kEepromBytes, 0xFF) {
    set(kControl, fortygig_phy25::kEepromPresent, 0x2);
}

uint16_t KordanePhy::get(uint8_t device, uint16_t reg) const {
    using namespace fortygig_phy25;
    // Using find keeps this const: an unwritten register reads 0 without gaining an entry.
    const auto found = regs_.find(key(device, reg));
    return found == regs_.end() ? 0 : found->second;
}

std::vector<uint16_t> KordanePhy::writes_to(uint8_t device, uint16_t reg) const {
    using namespace fortygig_phy25;
    const auto found = writes_.find(key(device, reg));
    return found == writes_.end() ? std::vector<uint16_t>{} : found->second;
}

uint16_t KordanePhy::block_of(uint8_t device, uint16_t reg) {
    using namespace fortygig_phy25;
    if (device != 3 && device != 4)
        return 0;
    // The last register is base + 25, the high word of the third counter (17 + 3 * 3 - 1), so
    // 0xA029 belongs to 0xA010 and 0xA02A to no block. The difference is a signed int, so the
    // first test is needed to keep registers below a base from matching.
    for (uint16_t block : kStatsBlocks)
        if (reg >= block && reg - block <= 25)
            return block;
    return 0;
}

void KordanePhy::set_counter(uint8_t device, uint16_t block, Counter which, uint64_t value) {
    using namespace fortygig_phy25;
    // The enumerators are register offsets, so 17, 20 and 23 give the indexes 0, 1 and 2. The mask
    // keeps the 48 bits that three registers can show.
    counters_[{device, block}][(static_cast<uint16_t>(which) - 17) / 3] = value & 0xFFFFFFFFFFFFull;
}

uint64_t KordanePhy::counter(uint8_t device, uint16_t block, Counter which) const {
    using namespace fortygig_phy25;
    const auto found = counters_.find({device, block});
    return found == counters_.end() ? 0 : found->second[(static_cast<uint16_t>(which) - 17) / 3];
}

uint32_t KordanePhy::sbus_register(uint8_t receiver, uint8_t reg) const {
    using namespace fortygig_phy25;
    const auto found = sbus_regs_.find(static_cast<uint32_t>(receiver) << 8 | reg);
    return found == sbus_regs_.end() ? 0 : found->second;
}

uint16_t KordanePhy::read(uint8_t device, uint16_t reg) {
    using namespace fortygig_phy25;
    ++accesses_;
    const uint16_t value = get(device, reg);
    if (const uint16_t block = block_of(device, reg); block != 0) {
        const unsigned at = reg - block;
        if (at == 0) {
            if ((value & 0x40u) == 0 || faults_.stats_reset_stuck)
                return value;
            // With one configured read, the first read after a clear still shows bit 6, and the
            // second drops it from the store and returns it clear.
            unsigned& left = stats_reset_left_[{device, block}];
            if (left > 0) {
                --left;
                return value;
            }
            set(device, reg, static_cast<uint16_t>(value & ~0x40u));
            return static_cast<uint16_t>(value & ~0x40u);
        }
        if (at >= 17) {
            const auto found = counters_.find({device, block});
            const uint64_t count = found == counters_.end() ? 0 : found->second[(at - 17) / 3];
            // Offset 21 gives counter (21 - 17) / 3 = 1, the bytes, and word 4 % 3 = 1, its bits
            // 31:16.
            return static_cast<uint16_t>(count >> (16 * ((at - 17) % 3)));
        }
        return value;
    }
    return device == kControl ? read_control(reg, value) : value;
}

// For the three engines the status bits are made up here and the stored word stays as written, so
// get does not show them. Each busy read uses up one count, and the never-idle faults keep the
// answer busy after the count has run out.
uint16_t KordanePhy::read_control(uint16_t reg, uint16_t value) {
    using namespace fortygig_phy25;
    switch (reg) {
    case kSbusExecute:
        if (faults_.sbus_never_idle || sbus_busy_left_ > 0) {
            if (sbus_busy_left_ > 0)
                --sbus_busy_left_;
            return static_cast<uint16_t>(value | 0x3u);
        }
        return static_cast<uint16_t>(value & ~0x3u);
    case kRamCommand:
        if (faults_.processor_never_idle || processor_busy_left_ > 0) {
            if (processor_busy_left_ > 0)
                --processor_busy_left_;
            return static_cast<uint16_t>(value | 0x2u);
        }
        return static_cast<uint16_t>(value & ~0x2u);
    case kI2cStatus:
        if (faults_.eeprom_never_done || eeprom_busy_left_ > 0) {
            if (eeprom_busy_left_ > 0)
                --eeprom_busy_left_;
            return 0x200;
        }
        return eeprom_status_;
    case kTrigger:
        // The temperature alarm clears on reading.
        if ((value & kAlarm) != 0 && !faults_.alarm_stays)
            set(kControl, kTrigger, static_cast<uint16_t>(value & ~kAlarm));
        // The caller gets the word from before the clearing, so one read reports the alarm and the
        // next finds bit 6 gone.
        return value;
    default:
        return value;
    }
}

void KordanePhy::write(uint8_t device, uint16_t reg, uint16_t value) {
    using namespace fortygig_phy25;
    ++accesses_;
    // Taken before the store because two cases below act on a change of the register: the release
    // from 0x2000 and the rise of bit 5.
    const uint16_t before = get(device, reg);
    writes_[key(device, reg)].push_back(value);
    set(device, reg, value);
    if (const uint16_t block = block_of(device, reg); block != 0) {
        // The counters drop to zero at once; only bit 6 lingers, for as many reads as the fault
        // settings say.
        if (reg == block && (value & 0x40u) != 0) {
            counters_[{device, block}] = {};
            stats_reset_left_[{device, block}] = faults_.stats_reset_reads;
        }
        return;
    }
    if (device != kControl)
        return;
    switch (reg) {
    case kReset:
        // Any non-zero value takes back the done bit, so a done seen after the release belongs to
        // the new run.
        if (value != 0) {
            ++resets_;
            set(kControl, kMoverDone, static_cast<uint16_t>(get(kControl, kMoverDone) & ~1u));
        }
        // The mover runs inside this write, so the program, size and addresses must be set up
        // while the reset is still held.
        if (value == 0 && (before & 0x2000u) != 0)
            run_mover();
        break;
    case kSbusExecute:
        if ((value & 1u) != 0)
            sbus_execute();
        break;
    case kTrigger:
        // Bit 5 must go back to 0 before another measurement. At 40 degrees the low byte becomes
        // 115 (0x73), and the threshold in the high byte is kept.
        if ((value & 0x20u) != 0 && (before & 0x20u) == 0 && (get(kControl, kTemperatureSensor) & 0x8000u) != 0)
            set(kControl, kTemperature,
                static_cast<uint16_t>((get(kControl, kTemperature) & 0xFF00u) | ((temperature_ + 75) & 0xFF)));
        break;
    // The comparison is strict: at 40 degrees the reading is 115, so a threshold byte of 114
    // latches the alarm and 115 does not. It uses the current temperature, not the last measured
    // low byte.
    case kTemperature:
        // A threshold (high byte) below the temperature latches the alarm.
        if ((value >> 8) < ((temperature_ + 75) & 0xFF) && !faults_.alarm_never_latches)
            set(kControl, kTrigger, static_cast<uint16_t>(get(kControl, kTrigger) | kAlarm));
        break;
    case kRamCommand:
        processor_command(value);
        break;
    case kI2cCommand:
        eeprom_command(value);
        break;
    default:
        break;
    }
}

// ---- the SBus ------------------------------------------------------------------------------------

void KordanePhy::sbus_execute() {
    using namespace fortygig_phy25;
    const uint16_t address = get(kControl, kSbusAddress);
    // Address 0xFD08 splits into receiver 0xFD and register 8.
    const auto receiver = static_cast<uint8_t>(address >> 8);
    const auto reg = static_cast<uint8_t>(address);
    const uint16_t command = get(kControl, kSbusCommand);
    if (command == 0x21) {
        sbus_write(receiver, reg,
                   static_cast<uint32_t>(get(kControl, kSbusWriteHigh)) << 16 | get(kControl, kSbusWriteLow));
    } else if (command == 0x22) {
        const uint32_t value = sbus_read(receiver, reg);
        set(kControl, kSbusReadLow, static_cast<uint16_t>(value));
        set(kControl, kSbusReadHigh, static_cast<uint16_t>(value >> 16));
    }
    // An unknown command transfers nothing but still goes busy.
    sbus_busy_left_ = faults_.sbus_busy_reads;
}

void KordanePhy::sbus_write(uint8_t receiver, uint8_t reg, uint32_t value) {
    using namespace fortygig_phy25;
    // Upload data returns before the log and the register map, so it shows up only in the image.
    // With no upload open the same register is an ordinary one.
    if (receiver == kSerdesControl && reg == 0x0A && serdes_.uploading) {
        serdes_.image.push_back(value);
        return;
    }
    if (receiver == kSbusController && reg == 0x14 && sbus_.uploading) {
        sbus_.image.push_back(value);
        return;
    }
    sbus_writes_.push_back({receiver, reg, value});
    sbus_regs_[static_cast<uint32_t>(receiver) << 8 | reg] = value;
    if (receiver == kSerdesControl && reg == 0) {
        // Opening drops the previous image, while closing keeps the new one for a test to look at.
        // Other values leave the upload state alone.
        if (value == 0x40000000u) {
            serdes_.uploading = true;
            serdes_.image.clear();
        } else if (value == 0) {
            serdes_.uploading = false;
        }
    } else if (receiver == kSbusController) {
        if (reg == 3 && (value & 0x80000000u) != 0) {
            sbus_.uploading = true;
            sbus_.image.clear();
        } else if (reg == 1 && (value & 0x200u) == 0) {
            sbus_.uploading = false;
        } else if (reg == 7 && value == 1) {
            // The request was stored by an earlier write of register 2, so register 2 has to be
            // written before register 7.
            raise_interrupt(kSbusController, sbus_register(kSbusController, 2));
        }
    } else if (receiver >= 1 && receiver <= 4 && reg == 3) {
        raise_interrupt(receiver, value);
    }
}

void KordanePhy::raise_interrupt(uint8_t receiver, uint32_t request) {
    using namespace fortygig_phy25;
    uint16_t data = 0;
    // An answer set by a test wins, even over an engine's own id, and is looked up by the whole
    // request word, data half included. Without one, the engine's own ids give the fallback and
    // the others 0.
    const auto answer = [&](uint16_t fallback, bool own) {
        const auto found = answers_.find({receiver, request});
        return found != answers_.end() ? found->second : own ? fallback : 0;
    };
    if (receiver == kSbusController) {
        const uint32_t id = request & 0xFFFFu;
        data = answer(id == 0 ? sbus_.version : id == 1 ? sbus_.build : sbus_.crc_result, id <= 2);
        // The answer sits in the high half, which leaves bit 15 free for the busy flag that
        // sbus_read adds.
        sbus_regs_[static_cast<uint32_t>(kSbusController) << 8 | 8] = static_cast<uint32_t>(data) << 16;
    } else {
        const uint32_t id = request & 0xFFFF0000u;
        // The version needs the whole word to be 0: request 0x00000005 also has id 0 but is not
        // the engine's own, so it answers 0 unless a test set it.
        const bool own = request == 0 || id == 0x3F0000u || id == 0x3C0000u;
        data = answer(request == 0 ? serdes_.version : id == 0x3F0000u ? serdes_.build : serdes_.crc_result, own);
        sbus_regs_[static_cast<uint32_t>(receiver) << 8 | 4] = data;
    }
    // Counted per receiver, so polling one line does not use up another's busy reads.
    interrupt_busy_left_[receiver] = faults_.interrupt_busy_reads;
}

uint32_t KordanePhy::sbus_read(uint8_t receiver, uint8_t reg) {
    using namespace fortygig_phy25;
    uint32_t value = sbus_register(receiver, reg);
    const bool answer = (receiver == kSbusController && reg == 8) || (receiver >= 1 && receiver <= 4 && reg == 4);
    if (!answer)
        return value;
    unsigned& left = interrupt_busy_left_[receiver];
    const bool busy = faults_.interrupt_never_ready || left > 0;
    if (left > 0)
        --left;
    // Busy goes only into the returned copy, so sbus_register shows the answer without it.
    if (busy)
        value |= receiver == kSbusController ? 0x8000u : 0x10000u;
    return value;
}

// ---- the processor and the EEPROM -------------------------------------------------------------------

void KordanePhy::processor_command(uint16_t command) {
    using namespace fortygig_phy25;
    ++processor_commands_;
    // The index wraps but the register does not: address 0x8005 reaches word 5, and the register
    // then moves on to 0x8006.
    const uint16_t address = get(kControl, kRamAddress);
    const uint16_t control = get(kControl, kRamControl);
    if (command == 1) {
        set(kControl, kRamRead, ram_[address % kRamWords]);
        if ((control & 1u) != 0)
            set(kControl, kRamAddress, static_cast<uint16_t>(address + 1));
    } else if (command == 2) {
        ram_[address % kRamWords] = get(kControl, kRamWrite);
        if ((control & 2u) != 0)
            set(kControl, kRamAddress, static_cast<uint16_t>(address + 1));
    }
    processor_busy_left_ = faults_.processor_busy_reads;
}

void KordanePhy::eeprom_command(uint16_t command) {
    using namespace fortygig_phy25;
    ++eeprom_commands_;
    const uint16_t address = get(kControl, kI2cAddress);
    const bool prepared = (get(kControl, kEepromAccess) & 0x3u) == 1;
    eeprom_busy_left_ = faults_.eeprom_busy_reads;
    // Unprepared access, the configured failing address or an unknown command ends with code 3 and
    // leaves the EEPROM untouched. The status is settled now, and read_control hides it until the
    // busy reads are used up.
    if (!prepared || static_cast<int64_t>(address) == faults_.eeprom_fail_at ||
        (command != 0xA900 && command != 0xA800)) {
        eeprom_status_ = 0x300;
        return;
    }
    if (command == 0xA900) {
        eeprom_status_ = static_cast<uint16_t>(0x100u | eeprom_[address]);
        return;
    }
    const auto byte = static_cast<uint8_t>(get(kControl, kI2cData));
    eeprom_[address] = byte;
    // The stored byte is right and only the echo is inverted, so the mismatch shows in this status
    // and not in a later read of the address.
    const uint8_t back = static_cast<int64_t>(address) == faults_.eeprom_wrong_at ? static_cast<uint8_t>(~byte) : byte;
    eeprom_status_ = static_cast<uint16_t>(0x100u | back);
}

void KordanePhy::run_mover() {
    using namespace fortygig_phy25;
    // Any other first word returns with the done bit still clear.
    const uint16_t program = ram_[0];
    if (program != kReadProgram && program != kWriteProgram)
        return;
    // Each register gives only its low 8 bits: 0x01 and 0x20 make 0x120, 288 words.
    const uint32_t words =
        static_cast<uint32_t>(get(kControl, kMoverSize) & 0xFF) << 8 | (get(kControl, kMoverSize + 1) & 0xFF);
    const uint32_t eeprom_word = (static_cast<uint32_t>(get(kControl, kMoverDestination) & 0xFF) << 8 |
                                  (get(kControl, kMoverDestination + 1) & 0xFF)) +
                                 (get(kControl, kMoverHigh) == 1 ? 0x10000u : 0u);
    const uint32_t ram_word =
        static_cast<uint32_t>(get(kControl, kMoverSource) & 0xFF) << 8 | (get(kControl, kMoverSource + 1) & 0xFF);
    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t byte = 2 * (eeprom_word + k);
        const uint32_t at = ram_word + k;
        // The move stops at the first word outside either memory. Words already moved stay, and
        // the done bit is still set below.
        if (byte + 1 >= kEepromBytes || at >= kRamWords)
            break;
        if (program == kReadProgram) {
            // The low byte lies at the even address in both directions: 0x34 followed by 0x12 is
            // the word 0x1234.
            ram_[at] = static_cast<uint16_t>(eeprom_[byte] | eeprom_[byte + 1] << 8);
        } else {
            eeprom_[byte] = static_cast<uint8_t>(ram_[at]);
            eeprom_[byte + 1] = static_cast<uint8_t>(ram_[at] >> 8);
        }
    }
    if (!faults_.mover_never_done)
        set(kControl, kMoverDone, static_cast<uint16_t>(get(kControl, kMoverDone) | 1u));
}

// ---- GPIO outputs -----------------------------------------------------------------------------------

// clang-format off
const RegisterSpec FortygigGpioOutputBlock::kRows[] = {
    {.name = "GLGEN_GPIO_STAT", .offset = kStatus, .access = Access::ReadOnly, .driven = true},
    {.name = "GLGEN_GPIO_SET", .offset = kSet, .access = Access::ReadWrite,
     .on_write = write_hook<&FortygigGpioOutputBlock::write_set>()},
};
// clang-format on

std::span<const RegisterSpec> FortygigGpioOutputBlock::rows() const { return kRows; }

void FortygigGpioOutputBlock::write_set(uint32_t, uint32_t, uint32_t value) {
    if ((value & 0x40u) == 0)
        return;
    // Value 0x65 has bits 6 and 5 set and pin 5, so it drives pin 5 high. Five bits can also name
    // 30 and 31, which have no pin and would index past toggles_.
    const unsigned pin = value & 0x1Fu;
    if (pin >= kPins)
        return;
    const bool high = (value & 0x20u) != 0;
    // Driving a pin to the level it already has is no change, so it neither counts nor calls the
    // listener.
    if (high == level(pin))
        return;
    // The level is stored before the listener runs, so a listener that asks level sees the new
    // one.
    const uint32_t status = get(kStatus);
    set(kStatus, high ? status | 1u << pin : status & ~(1u << pin));
    ++toggles_[pin];
    if (listener_)
        listener_(pin, high);
}

} // namespace sim
