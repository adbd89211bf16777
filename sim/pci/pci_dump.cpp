/*
 * Prints the bytes the bus answers, not the stored ones: LspciDump reads each function dword by
 * dword through config_read, splits the dwords into bytes and lets LspciDumpEntry format them,
 * sixteen to a row.
 */
#include "pci_dump.h"

#include <cstdio>
#include <vector>

namespace sim {

std::string LspciDumpEntry(const PciAddress& address, std::span<const uint8_t> config) {
    std::string text = address.text() + " function\n";
    // Offsets of three digits where the space reaches past 256 bytes, as
    // lspci writes them.
    const bool extended = config.size() > 256;
    // The longest row takes 4 characters of offset and 16 times 3 of bytes, 52 in all, so 80
    // leaves room.
    char line[80];
    for (size_t row = 0; row < config.size(); row += 16) {
        int at = std::snprintf(line, sizeof line, extended ? "%03zx:" : "%02zx:", row);
        for (size_t i = row; i < row + 16 && i < config.size(); ++i)
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %02x", config[i]);
        text += line;
        text += '\n';
    }
    text += '\n';
    return text;
}

std::string LspciDump(PciBus& bus) {
    std::string text;
    for (PciFunction* function : bus.functions()) {
        std::vector<uint8_t> config(function->config_size());
        for (uint32_t offset = 0; offset < config.size(); offset += 4) {
            const uint32_t dword = function->config_read(offset, 4);
            // Low byte first: a dword 0x10D38086 becomes 86 80 d3 10.
            for (unsigned i = 0; i < 4; ++i)
                config[offset + i] = static_cast<uint8_t>(dword >> (8 * i));
        }
        text += LspciDumpEntry(function->address(), config);
    }
    return text;
}

} // namespace sim
