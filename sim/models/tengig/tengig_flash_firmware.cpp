// The fourth 10-gigabit generation's firmware serving the board's flash
// chip: reads, writes and sector erases of its bytes, the chip's identity,
// and the update of a module staged in the free provisioning area.
//
// Records (after the 4-byte header; addresses and lengths big-endian):
//   0x30 read    address (4), length (2): the bytes from RAM byte 12 (0x1580C)
//   0x32 write   address (4), length (2): the bytes staged from RAM byte 12;
//                a length of 1 to 3 takes the staged dword's top bytes
//   0x35 erase   address (4), sector count (1): 4 KB sectors from there
//   (writes, erases and the update's copy program and erase the chip with
//   its write faults; a chip busy for ever answers them refused)
//   0x37 info    answers the size (4 bytes, big-endian), the id-valid bank
//                byte (bit 7) and the three JEDEC bytes
//   0x34 update  module id (1): the free area (NVM word 64, word 65 4 KB
//                units) is authenticated against the running module's header
//                (module id at +60, device id at +644, key block at +128;
//                the header at the module's start for the management
//                firmware, 660 bytes before its end otherwise) and adopted
//                into the running module's area; the shadow RAM (0xFF) is
//                loaded from the area and committed
//   0x38 apply   the restart counter advances after a set number of reads
//   0x39 query   answers the update behaviour
// A write programs (bits only cleared); a range beyond the chip, a read of
// more than 1024 bytes or a failed authentication is refused (status 2).
#include <algorithm>

#include "tengig_board.h"
#include "tengig_firmware.h"

namespace sim {

namespace {

constexpr uint8_t kRefused = 0x02;
constexpr size_t kDataByte = 12; // 0x1580C
constexpr size_t kLargestRead = 1024;
constexpr uint32_t kSector = 0x1000;
constexpr size_t kShadowBytes = 0x4000;
constexpr size_t kEmpPointer = 58, kPhyPointer = 4, kOromPointer = 5, kAreaPointer = 64, kAreaSize = 65;
constexpr uint32_t kHeaderFromEnd = 660;

uint8_t byte_at(const std::vector<uint32_t>& ram, size_t index) {
    return static_cast<uint8_t>(ram[index / 4] >> (8 * (index % 4)));
}

void put_byte(std::vector<uint32_t>& ram, size_t index, uint8_t value) {
    uint32_t& word = ram[index / 4];
    const unsigned shift = 8 * (index % 4);
    word = (word & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
}

uint32_t big_endian(const std::vector<uint32_t>& ram, size_t index, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | byte_at(ram, index + i);
    return value;
}

uint32_t pointer_offset(uint16_t value) { return (value & 0x8000) != 0 ? (value & 0x7FFFu) * 0x1000u : value; }

bool fits(const std::vector<uint8_t>& bytes, uint64_t address, uint64_t length) {
    return address + length <= bytes.size();
}

} // namespace

uint32_t TengigFirmware::read_restarts(const Faults& faults) {
    if (apply_pending_ && faults.apply_reads != kNever && ++apply_read_count_ >= faults.apply_reads) {
        apply_pending_ = false;
        ++restarts_;
    }
    return restarts_;
}

bool TengigFirmware::module_update(TengigBoard& board, uint8_t module) {
    SpiFlash& chip = *board.gen_.flash->chip;
    std::vector<uint8_t>& bytes = chip.bytes();
    std::vector<uint16_t>& shadow = board.nvm();
    auto word = [&](size_t index) -> uint16_t { return index < shadow.size() ? shadow[index] : 0xFFFF; };
    const uint16_t area_pointer = word(kAreaPointer);
    const uint16_t units = word(kAreaSize);
    if (area_pointer == 0xFFFF || units == 0 || units == 0xFFFF)
        return false;
    const uint32_t area = pointer_offset(area_pointer);
    const uint32_t size = units * 0x1000u;
    if (!fits(bytes, area, size))
        return false;

    if (module == 0xFF) {
        // The shadow RAM from the area's first bytes, committed to flash.
        for (size_t i = 0; i < shadow.size() && 2 * i + 1 < kShadowBytes; ++i)
            shadow[i] = static_cast<uint16_t>(bytes[area + 2 * i] | bytes[area + 2 * i + 1] << 8);
        return board.shadow_ram().commit();
    }
    size_t pointer_word = 0;
    uint32_t header = size - kHeaderFromEnd;
    switch (module) {
    case 1:
        pointer_word = kEmpPointer;
        header = 0;
        break;
    case 5:
        pointer_word = kPhyPointer;
        break;
    case 0xFE:
        pointer_word = kOromPointer;
        break;
    default:
        // The PHY configuration lives in the area itself: nothing to move.
        return module == 4;
    }
    const uint16_t running_pointer = word(pointer_word);
    if (running_pointer == 0xFFFF)
        return false;
    const uint32_t running = pointer_offset(running_pointer);
    if (!fits(bytes, running, size))
        return false;
    // Module id, device id and key block must be the running module's.
    struct Field {
        uint32_t at, length;
    };
    for (const Field field : {Field{60, 4}, Field{644, 2}, Field{128, 260}})
        if (!std::equal(bytes.begin() + area + header + field.at,
                        bytes.begin() + area + header + field.at + field.length,
                        bytes.begin() + running + header + field.at))
            return false;
    // The running module's area is erased and programmed from the free
    // area, with the chip's faults; a chip that stays busy fails the update.
    const std::vector<uint8_t> staged(bytes.begin() + area, bytes.begin() + area + size);
    if (!chip.erase_range(running, size))
        return false;
    for (uint32_t i = 0; i < size; ++i)
        if (!chip.program_byte(running + i, staged[i]))
            return false;
    return true;
}

void TengigFirmware::flash_command(TengigBoard& board, std::vector<uint32_t>& ram, Command& c, uint8_t& answer,
                                   bool carried_out) {
    const bool flash_command = c.cmd == kFlashRead || c.cmd == kFlashWrite || c.cmd == kModuleUpdate ||
                               c.cmd == kFlashErase || c.cmd == kFlashInfo || c.cmd == kApplyUpdate ||
                               c.cmd == kUpdateBehavior;
    if (!flash_command)
        return;
    const std::shared_ptr<SpiFlash>& chip = board.gen_.flash->chip;
    if (chip == nullptr) {
        answer = kRefused;
        return;
    }
    std::vector<uint8_t>& bytes = chip->bytes();
    switch (c.cmd) {
    case kFlashRead:
        c.address = big_endian(ram, 4, 4);
        c.length = static_cast<uint16_t>(big_endian(ram, 8, 2));
        if (c.length > kLargestRead || !fits(bytes, c.address, c.length)) {
            answer = kRefused;
            break;
        }
        if (carried_out)
            for (size_t i = 0; i < c.length; ++i)
                put_byte(ram, kDataByte + i, bytes[c.address + i]);
        break;
    case kFlashWrite: {
        c.address = big_endian(ram, 4, 4);
        c.length = static_cast<uint16_t>(big_endian(ram, 8, 2));
        if (c.length == 0 || c.length > kLargestRead || !fits(bytes, c.address, c.length)) {
            answer = kRefused;
            break;
        }
        // Fewer than four bytes are the top bytes of the staged dword.
        const size_t first = c.length < 4 ? kDataByte + 4 - c.length : kDataByte;
        // Each byte is a program of the chip, with its faults; a chip that
        // stays busy ends the write with an error.
        if (carried_out)
            for (size_t i = 0; i < c.length; ++i)
                if (!chip->program_byte(static_cast<uint32_t>(c.address + i), byte_at(ram, first + i))) {
                    answer = kRefused;
                    break;
                }
        break;
    }
    case kFlashErase: {
        c.address = big_endian(ram, 4, 4);
        c.sectors = byte_at(ram, 8);
        const uint32_t start = c.address & ~(kSector - 1);
        if (c.sectors == 0 || c.sectors > 3 || !fits(bytes, start, uint64_t{c.sectors} * kSector)) {
            answer = kRefused;
            break;
        }
        if (carried_out && !chip->erase_range(start, c.sectors * kSector))
            answer = kRefused;
        break;
    }
    case kFlashInfo: {
        if (!carried_out)
            break;
        put_byte(ram, 1, 8); // the answer's length
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        for (size_t i = 0; i < 4; ++i)
            put_byte(ram, 4 + i, static_cast<uint8_t>(size >> (24 - 8 * i)));
        const SpiFlashChip& identity = chip->chip();
        put_byte(ram, 8, board.faults().generations.firmware.jedec_invalid ? 0x00 : 0x80);
        put_byte(ram, 9, identity.manufacturer);
        put_byte(ram, 10, identity.memory_type);
        put_byte(ram, 11, identity.capacity);
        break;
    }
    case kModuleUpdate:
        c.module = byte_at(ram, 4);
        if (!carried_out)
            break;
        if (module_update(board, c.module))
            adopted_.push_back(c.module);
        else
            answer = kRefused;
        break;
    case kApplyUpdate:
        if (carried_out) {
            apply_pending_ = true;
            apply_read_count_ = 0;
        }
        break;
    case kUpdateBehavior:
        if (!carried_out)
            break;
        put_byte(ram, 1, 4);
        put_byte(ram, 4, update_behavior_);
        break;
    default:
        break;
    }
}

} // namespace sim
