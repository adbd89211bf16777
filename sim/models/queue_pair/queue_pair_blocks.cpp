/*
 * Puts register fronts on devices that sit behind them: a word store, a serial flash on select and
 * exchange lines, an indexed space, an MDIO bus and a link probe. The row tables tie offsets to
 * hooks, and the hooks do the work. NVM and flash commands take effect in full during the register
 * write; the busy state that software then polls is only a count of reads, loaded from
 * busy_reads_. Data registers hold the operands, so they must be filled before a command that
 * sends data and read after one that fetches it.
 */
#include "queue_pair_blocks.h"

namespace sim {

// clang-format off
const RegisterSpec QueuePairNvmBlock::kRows[] = {
    {.name = "NVM_COMMAND", .offset = kCommand, .access = Access::ReadWrite, .bits = 0x30000, .driven = true,
     .on_read = read_hook<&QueuePairNvmBlock::read_command>(),
     .on_write = write_hook<&QueuePairNvmBlock::write_command>()},
    {.name = "NVM_DATA", .offset = kData, .access = Access::ReadWrite},
};
// clang-format on

std::span<const RegisterSpec> QueuePairNvmBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec QueuePairFlashBlock::kRows[] = {
    {.name = "FLASH_COMMAND", .offset = kCommand, .access = Access::ReadWrite, .bits = 0x7, .driven = true,
     .on_read = read_hook<&QueuePairFlashBlock::read_command>(),
     .on_write = write_hook<&QueuePairFlashBlock::write_command>()},
    {.name = "FLASH_DATA", .offset = kData, .access = Access::ReadWrite},
};
// clang-format on

std::span<const RegisterSpec> QueuePairFlashBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec QueuePairWindowBlock::kRows[] = {
    {.name = "WINDOW_INDEX", .offset = 0x0, .access = Access::ReadWrite, .count = kWindows, .stride = 8},
    {.name = "WINDOW_DATA", .offset = 0x4, .access = Access::ReadWrite, .driven = true, .count = kWindows,
     .stride = 8, .on_read = read_hook<&QueuePairWindowBlock::read_data>(),
     .on_write = write_hook<&QueuePairWindowBlock::write_data>()},
};
// clang-format on

std::span<const RegisterSpec> QueuePairWindowBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec QueuePairMdioBlock::kRows[] = {
    {.name = "MDIO_FRAME", .offset = kFrame, .access = Access::ReadWrite,
     .on_write = write_hook<&QueuePairMdioBlock::write_frame>()},
    {.name = "MDIO_DONE", .offset = kDone, .access = Access::WriteOneToClear, .bits = 0x1},
};
// clang-format on

std::span<const RegisterSpec> QueuePairMdioBlock::rows() const { return kRows; }

// clang-format off
const RegisterSpec QueuePairLinkBlock::kRows[] = {
    {.name = "LINK_STATUS", .offset = 0x0, .access = Access::ClearOnRead, .driven = true, .count = 2,
     .stride = 0x200, .on_read = read_hook<&QueuePairLinkBlock::read_status>()},
    {.name = "LANE_STATUS", .offset = 0xC, .access = Access::ReadOnly, .driven = true, .count = 2,
     .stride = 0x200, .on_read = read_hook<&QueuePairLinkBlock::read_lanes>()},
};
// clang-format on

std::span<const RegisterSpec> QueuePairLinkBlock::rows() const { return kRows; }

// ---- NVM --------------------------------------------------------------------------------------

uint32_t QueuePairNvmBlock::read_command(uint32_t, uint32_t value) {
    if ((value & (kRead | kWrite)) == 0)
        return value;
    // These faults leave the request bit standing, so a poll for completion does not end. The
    // second one holds up writes only.
    if (faults_.nvm_never_done || ((value & kWrite) != 0 && faults_.nvm_write_never_done))
        return value;
    // With busy_reads_ at 2, two polls still show the request and the third clears it.
    if (busy_left_ > 0) {
        --busy_left_;
        return value;
    }
    value &= ~(kRead | kWrite);
    set(kCommand, value);
    return value;
}

void QueuePairNvmBlock::write_command(uint32_t, uint32_t, uint32_t value) {
    const uint32_t word = value & 0xFFFFu;
    const bool read = (value & kRead) != 0, write = (value & kWrite) != 0;
    // Equal flags mean neither or both were asked for. The request bits are dropped at once, so
    // software does not wait for work that was not started.
    if (read == write || word >= words_.size()) {
        // No single request, or a word past the part: nothing happens.
        set(kCommand, value & ~(kRead | kWrite));
        return;
    }
    if (read) {
        set(kData, words_[word]);
        ++counters_.nvm_reads;
    } else {
        // take() runs for each accepted write, before keeps() is asked about the word. A write the
        // fault swallows is still counted and still shows busy, so software sees an ordinary
        // completion.
        const bool taken = faults_.nvm_write_faults.take();
        if (taken && !faults_.nvm_write_faults.keeps(word))
            words_[word] = static_cast<uint16_t>(get(kData));
        ++counters_.nvm_writes;
    }
    busy_left_ = busy_reads_;
}

// ---- flash ------------------------------------------------------------------------------------

uint32_t QueuePairFlashBlock::read_command(uint32_t, uint32_t value) {
    // The low three bits are rebuilt on each read: bit 0 while busy, bit 1 once the FIFO fault has
    // run out. With one busy read left and no fault, successive reads give 0x3 and then 0x2.
    value &= ~0x7u;
    if (faults_.flash_busy_forever || busy_left_ > 0) {
        if (busy_left_ > 0)
            --busy_left_;
        value |= 0x1;
    }
    // This countdown uses up the fault setting itself, separately from the busy count.
    if (faults_.flash_fifo_busy_reads > 0)
        --faults_.flash_fifo_busy_reads;
    else
        value |= 0x2;
    return value;
}

void QueuePairFlashBlock::write_command(uint32_t, uint32_t, uint32_t value) {
    // The command word carries the opcode in its top byte and a 24-bit argument below: 0xD8010000
    // sends opcode 0xD8 with address 0x010000.
    const uint8_t opcode = static_cast<uint8_t>(value >> 24);
    const uint32_t argument = value & 0xFFFFFFu;
    // Addresses go out most significant byte first, whereas data words below go least significant
    // byte first.
    auto send_address = [this](uint32_t address) {
        lines_.exchange(static_cast<uint8_t>(address >> 16));
        lines_.exchange(static_cast<uint8_t>(address >> 8));
        lines_.exchange(static_cast<uint8_t>(address));
    };
    switch (opcode) {
    // These opcodes travel alone, and the argument is ignored. Each command has its own select and
    // deselect, which mark where it begins and ends on the lines.
    case 0x06:
    case 0xC7:
        lines_.select();
        lines_.exchange(opcode);
        lines_.deselect();
        break;
    case 0x01:
        lines_.select();
        lines_.exchange(opcode);
        lines_.exchange(static_cast<uint8_t>(argument));
        lines_.deselect();
        break;
    case 0xD8:
        lines_.select();
        lines_.exchange(opcode);
        send_address(argument);
        lines_.deselect();
        break;
    case 0x02: {
        // The data register supplies the four bytes, so it has to be written before the command.
        const uint32_t data = get(kData);
        lines_.select();
        lines_.exchange(opcode);
        send_address(argument);
        for (unsigned i = 0; i < 4; ++i)
            lines_.exchange(static_cast<uint8_t>(data >> (8 * i)));
        lines_.deselect();
        break;
    }
    case 0x0B: {
        lines_.select();
        lines_.exchange(opcode);
        // The read starts on a word boundary: an argument of 0x000106 fetches from 0x000104.
        send_address(argument & ~3u);
        lines_.exchange(0); // the dummy byte
        uint32_t data = 0;
        // The byte sent here is filler; the exchange is made for the byte that comes back.
        for (unsigned i = 0; i < 4; ++i)
            data |= static_cast<uint32_t>(lines_.exchange(0xFF)) << (8 * i);
        lines_.deselect();
        set(kData, data);
        break;
    }
    case 0x05: {
        lines_.select();
        lines_.exchange(opcode);
        const uint8_t status = lines_.exchange(0xFF);
        lines_.deselect();
        set(kData, status);
        break;
    }
    default:
        // Nothing reaches the lines and the busy count is left alone, so an unknown opcode does
        // not look like a running command.
        ++counters_.flash_opcode_errors;
        return;
    }
    ++counters_.flash_commands;
    busy_left_ = busy_reads_;
}

// ---- windows onto the indexed space -------------------------------------------------------

uint32_t QueuePairWindowBlock::read_data(uint32_t offset, uint32_t) { return read_(get(offset - 4)); }

// Each window's index register sits 4 bytes below its data register: the data at 0x14 uses the
// index at 0x10. The index is read at the time of access and is not advanced.
void QueuePairWindowBlock::write_data(uint32_t offset, uint32_t, uint32_t value) { write_(get(offset - 4), value); }

// ---- MDIO -------------------------------------------------------------------------------------

void QueuePairMdioBlock::write_frame(uint32_t, uint32_t, uint32_t value) {
    // Start is in bits 31:30, operation in 29:28, address in 27:23, register in 22:18 and data in
    // 15:0. For example, 0x60880000 has start 1 and operation 2: a read of register 2 at address
    // 1.
    const uint32_t start = value >> 30, operation = (value >> 28) & 0x3u;
    const uint32_t address = (value >> 23) & 0x1Fu, reg = (value >> 18) & 0x1Fu;
    const uint16_t data = static_cast<uint16_t>(value);
    // The result replaces the data half of the frame register, and the request stays visible above
    // it.
    auto answer = [this, value](uint16_t read) { set(kFrame, (value & 0xFFFF0000u) | read); };
    ++counters_.mdio_frames;
    if (start == 1) {
        // Clause 22: no done flag.
        if (operation == 1) {
            bus_.write(address, reg, data);
        } else if (operation == 2) {
            // Starts as all ones, the value software gets if the bus leaves the variable
            // untouched.
            uint16_t read = 0xFFFF;
            bus_.read(address, reg, read);
            answer(read);
        }
        return;
    }
    // Other start codes are counted as frames but reach no device and raise no done flag.
    if (start != 0)
        return;
    switch (operation) {
    // Clause 45 works in two steps: this cycle sets the register address that a later read or
    // write cycle uses.
    case 0:
        bus_.address_cycle(address, reg, data);
        break;
    case 1:
        bus_.write_cycle(address, reg, data, true);
        break;
    // Operations 2 and 3 share one read path.
    default:
        answer(bus_.read_cycle(address, reg));
        break;
    }
    // The flag stays set until software writes 1 to it, so it must be cleared before the next
    // frame to tell that frame's completion apart.
    if (!faults_.mdio_never_done)
        set(kDone, get(kDone) | 1u);
}

// ---- link -------------------------------------------------------------------------------------

uint32_t QueuePairLinkBlock::read_status(uint32_t offset, uint32_t value) {
    // The rows repeat every 0x200 bytes, so the division gives the port: 0x200 is port 1. The link
    // is asked on each read, so the bits come back after a clearing read while it is up.
    return link_(offset / 0x200) ? value | kLinkBits : value;
}

uint32_t QueuePairLinkBlock::read_lanes(uint32_t offset, uint32_t value) {
    // With the link up, the four lane bits are set except those the fault names: lanes_down of 0x2
    // gives 0xD. With it down, all four read 0.
    return link_(offset / 0x200) ? (value | 0xFu) & ~faults_.lanes_down : value & ~0xFu;
}

} // namespace sim
