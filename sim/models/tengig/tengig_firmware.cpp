/*
 * Carries out one command that the driver has placed in the firmware RAM and writes the answer
 * back into the same buffer. execute() decodes the header bytes, lets the command's case act on
 * the board's shadow RAM, PHY token, sideband registers or receive control, and hands unlisted
 * commands to flash_command(). The answer replaces header byte 2 at the end, after the request has
 * been copied out. Injected faults can force an answer or withhold it, and either one keeps the
 * command from taking effect. The token holder and the command log last from one call to the next.
 */
#include "tengig_firmware.h"

#include "tengig_board.h"

namespace sim {

namespace {

constexpr uint8_t kDone = 0x01;
constexpr uint8_t kTokenBusy = 0x80;
constexpr uint8_t kRefused = 0x02;
constexpr uint32_t kReceiveControl = 0x03000;
constexpr size_t kDataDword = 3; // 0x1580C

// Byte 0 is the low byte of dword 0: from 0x44332211, index 1 gives 0x22. The index must lie
// inside the buffer.
uint8_t byte_at(const std::vector<uint32_t>& ram, size_t index) {
    return static_cast<uint8_t>(ram[index / 4] >> (8 * (index % 4)));
}

void put_byte(std::vector<uint32_t>& ram, size_t index, uint8_t value) {
    uint32_t& word = ram[index / 4];
    const unsigned shift = 8 * (index % 4);
    word = (word & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
}

// Multi-byte request fields have their high byte first, against the order within a dword. Bytes 00
// 00 02 00 at index 4 give 0x200, although that dword reads 0x00020000.
uint32_t big_endian(const std::vector<uint32_t>& ram, size_t index, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | byte_at(ram, index + i);
    return value;
}

} // namespace

size_t TengigFirmware::count(uint8_t cmd) const {
    size_t n = 0;
    for (const Command& command : log_)
        n += command.cmd == cmd;
    return n;
}

bool TengigFirmware::execute(TengigBoard& board, std::vector<uint32_t>& ram, Faults& faults) {
    Command c;
    c.cmd = byte_at(ram, 0);
    c.byte1 = byte_at(ram, 1);
    c.byte2 = byte_at(ram, 2);
    c.checksum = byte_at(ram, 3);

    // The two faults differ in the return value: a command in no_status makes execute() return
    // false, while a forced status still counts as answered.
    const bool answered = faults.no_status.count(c.cmd) == 0;
    const auto forced = faults.status.find(c.cmd);
    // A command the firmware fails is not carried out.
    const bool carried_out = answered && forced == faults.status.end();
    uint8_t answer = kDone;
    std::vector<uint16_t>& shadow = board.nvm();

    switch (c.cmd) {
    case kReadShadowRam: {
        c.address = big_endian(ram, 4, 4);
        c.length = static_cast<uint16_t>(big_endian(ram, 8, 2));
        const size_t first = c.address / 2;
        const size_t words = c.length / 2;
        // Two words share a dword, rounded up: a length of 6 bytes is 3 words and 2 dwords, so the
        // buffer must hold 3 + 2 = 5 dwords. The test comes before any write to the buffer.
        if (kDataDword + (words + 1) / 2 > ram.size()) {
            answer = kRefused;
            break;
        }
        if (!carried_out)
            break;
        for (size_t i = 0; i < words; ++i) {
            // Words past the end of the shadow RAM read as 0xFFFF instead of failing the command.
            // Even words fill the low half of a dword, odd ones the high half.
            const uint16_t word = first + i < shadow.size() ? shadow[first + i] : 0xFFFF;
            uint32_t& dword = ram[kDataDword + i / 2];
            dword =
                i % 2 == 0 ? (dword & 0xFFFF0000u) | word : (dword & 0x0000FFFFu) | static_cast<uint32_t>(word) << 16;
        }
        break;
    }
    case kWriteShadowRam:
        c.address = big_endian(ram, 4, 4);
        c.length = static_cast<uint16_t>(big_endian(ram, 8, 2));
        // Unlike the address and length, the data word has its low byte first.
        c.data = static_cast<uint16_t>(byte_at(ram, 12) | byte_at(ram, 13) << 8);
        if (c.address / 2 >= shadow.size()) {
            answer = kRefused;
            break;
        }
        // The shadow RAM is the EEPROM part's words, with its write faults.
        if (carried_out && board.eeprom().write_faults().take() && !board.eeprom().write_faults().keeps(c.address / 2))
            shadow[c.address / 2] = c.data;
        break;
    case kCommitShadowRam:
        // A commit the flash chip does not carry out is answered refused.
        if (carried_out && !board.shadow_ram().commit())
            answer = kRefused;
        break;
    case kPhyToken:
        c.port = byte_at(ram, 4);
        c.type = byte_at(ram, 5);
        // Type 0 asks for the token, any other type gives it back. A port that already holds it
        // may ask again and is granted it.
        if (c.type == 0) {
            if (faults.token_refused) {
                answer = kRefused;
            } else if (faults.token_busy != 0) {
                answer = kTokenBusy;
                // All ones keeps the token busy for good. Any other count runs down: 2 gives two
                // busy answers, and the third request is judged normally.
                if (faults.token_busy != ~0ull)
                    --faults.token_busy;
            } else if (token_holder_ >= 0 && token_holder_ != c.port) {
                answer = kTokenBusy; // the other port has it
            } else if (carried_out) {
                token_holder_ = c.port;
            }
        } else if (carried_out) {
            token_holder_ = -1;
        }
        break;
    case kInternalPhy: {
        c.port = byte_at(ram, 4);
        c.type = byte_at(ram, 5);
        c.address = big_endian(ram, 6, 2);
        TengigSideband& sideband = board.generation_state().sideband;
        if (c.type == 0) {
            // Read even when the command is not carried out, so that the log shows the value.
            c.value = sideband.get(0, c.address);
            if (carried_out) {
                sideband.record({false, true, 0, c.address, c.value});
                // The reply overwrites bytes 4-7, where the port, type and address stood, high
                // byte first; they are already saved in c.
                put_byte(ram, 1, 4); // the reply: its read data
                for (size_t i = 0; i < 4; ++i)
                    put_byte(ram, 4 + i, static_cast<uint8_t>(c.value >> (24 - 8 * i)));
            }
        } else {
            c.value = big_endian(ram, 10, 4);
            if (carried_out) {
                sideband.set(0, c.address, c.value);
                sideband.record({true, true, 0, c.address, c.value});
            }
        }
        break;
    }
    case kDisableRx:
        c.port = byte_at(ram, 4);
        if (carried_out)
            board.registers().set(kReceiveControl, board.registers().get(kReceiveControl) & ~0x1u);
        break;
    default:
        flash_command(board, ram, c, answer, carried_out);
        break;
    }

    // A forced status overrides whatever the case chose, a refusal included.
    if (forced != faults.status.end())
        answer = forced->second;
    c.answer = answer;
    put_byte(ram, 2, answer);
    // Every command is logged with its final answer, even one that goes unanswered, so count()
    // covers those too.
    log_.push_back(c);
    return answered;
}

} // namespace sim
