// A 40-gigabit board with a flash behind its window, on the module-5
// machine fixture: 0000:05:00.0 carries the flash given (the builder's
// whole flash unless a test gives one), its shadow RAM loaded from the
// flash's active bank.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "models/fortygig/fortygig_nvm.h"
#include "models/parts/spi_flash.h"
#include "tests/module5/module5_fixture.h"

namespace fortygig_nvm_test {

inline sim::SpiFlashChip FlashChip(uint8_t manufacturer, uint8_t type, uint8_t capacity, uint32_t size) {
    sim::SpiFlashChip chip;
    chip.manufacturer = manufacturer;
    chip.memory_type = type;
    chip.capacity = capacity;
    chip.size = size;
    return chip;
}

// The default chip of an 8 MB flash (the table id 0x20BB the board's
// flash-id register reports).
inline sim::SpiFlashChip EightMegabyteChip() { return FlashChip(0x20, 0xBB, 0x17, 0x800000); }

// A 2 MB chip, and the strap that exposes a window of its size.
inline sim::SpiFlashChip TwoMegabyteChip() { return FlashChip(0xC2, 0x24, 0x15, 0x200000); }
constexpr uint32_t kTwoMegabyteWindow = 0x10 | 0x8 | 5u << 6;

// A flash's little-endian word at a byte offset.
inline uint16_t FlashWord(const std::vector<uint8_t>& bytes, uint32_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The checksum a shadow RAM at `bank` should hold, by this test's own sum:
// 0xBABA less the 16-bit sum of its 32768 words but the checksum word and
// the 512 words from each of words 0x2F and 0x3E.
inline uint16_t OwnChecksum(const std::vector<uint8_t>& bytes, uint32_t bank) {
    const uint32_t a = FlashWord(bytes, bank + 2 * 0x2F), b = FlashWord(bytes, bank + 2 * 0x3E);
    uint16_t sum = 0;
    for (uint32_t w = 0; w < 0x8000; ++w)
        if (w != 0x3F && (w < a || w >= a + 512) && (w < b || w >= b + 512))
            sum = static_cast<uint16_t>(sum + FlashWord(bytes, bank + 2 * w));
    return static_cast<uint16_t>(0xBABA - sum);
}

// A programmed flash that holds little besides its shadow RAM (quick to
// write a byte or a dword at a time): the builder's flash of `size` with
// bank 1 valid, its shadow-RAM words from 0xC40 on (the MAC structures,
// pointer targets and protected blocks lie below) and every byte from
// 0x10000 on erased (its checksum valid again), but for the bytes `marks`
// names.
inline std::vector<uint8_t> SparseFlashOf(std::vector<uint16_t> shadow_ram, uint32_t size = 0x200000,
                                          std::vector<std::pair<uint32_t, uint8_t>> marks = {}) {
    std::vector<uint8_t> bytes = sim::BuildFortygigFlash({.size = size, .shadow_ram = std::move(shadow_ram)});
    std::fill(bytes.begin() + 2 * 0xC40, bytes.begin() + 0x10000, 0xFF);
    std::fill(bytes.begin() + 0x10000, bytes.end(), 0xFF);
    const uint16_t checksum = OwnChecksum(bytes, 0);
    bytes[2 * 0x3F] = static_cast<uint8_t>(checksum);
    bytes[2 * 0x3F + 1] = static_cast<uint8_t>(checksum >> 8);
    for (const auto& [at, value] : marks)
        bytes[at] = value;
    return bytes;
}
inline std::vector<uint8_t> SparseFlash(sim::FortygigNvmOptions options = {}, uint32_t size = 0x200000,
                                        std::vector<std::pair<uint32_t, uint8_t>> marks = {}) {
    return SparseFlashOf(sim::BuildFortygigNvm(options), size, std::move(marks));
}

class FlashBoardTest : public module5_test::Module5MachineTest {
  protected:
    // A board with a flash of `bytes` (the chip given) placed behind its
    // window, at 05:00.0 unless another address is given; the last one
    // placed is `board` with `flash`.
    std::shared_ptr<sim::FortygigBoard> AddFlashBoard(sim::FortygigBoardConfig config, std::vector<uint8_t> bytes,
                                                      sim::SpiFlashChip chip = EightMegabyteChip(),
                                                      sim::PciAddress address = sim::PciAddress::at(5, 0, 0)) {
        flash = std::make_shared<sim::SpiFlash>(chip);
        flash->bytes() = std::move(bytes);
        board = MakeBoard(config);
        const uint64_t slot = boards.size();
        sim::FortygigPlacement placement;
        placement.address = address;
        placement.registers = 0xE0000000ull + slot * 0x2000000ull;
        placement.msix = 0xE1000000ull + slot * 0x2000000ull;
        placement.flash = flash;
        sim::AddFortygigFunction(*bus, placement, board);
        boards[address.key()] = board;
        return board;
    }

    // The admin commands of an opcode the tools queue took from `first` on.
    std::vector<sim::AdminCommand> ToolsCommands(uint16_t opcode, size_t first = 0) {
        std::vector<sim::AdminCommand> found;
        const std::vector<sim::AdminCommand>& sent = board->sent(sim::AdminSet::Tools);
        for (size_t i = first; i < sent.size(); ++i)
            if (sent[i].opcode() == opcode)
                found.push_back(sent[i]);
        return found;
    }

    size_t NvmReads() { return ToolsCommands(0x0701).size(); }

    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::FortygigBoard> board;
};

} // namespace fortygig_nvm_test
