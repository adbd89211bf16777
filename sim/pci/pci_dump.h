// Configuration spaces written out in the text form of `lspci -xxxx`, which
// pciutils' lspci reads back with `-F FILE` and decodes as it decodes a
// machine's own devices (`lspci -n -F FILE -vvv`): one header line per
// function ("0000:02:00.0 function"), then its bytes, sixteen to a line
// behind the line's offset ("000: 86 80 ..."), 256 bytes for a PCI
// function and 4096 for a PCI Express one; a blank line ends each.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pci_bus.h"

namespace sim {

// One function's entry.
std::string LspciDumpEntry(const PciAddress& address, std::span<const uint8_t> config);
// Every function on the bus, in bus order, read as software reads it (read
// hooks answering).
std::string LspciDump(PciBus& bus);

} // namespace sim
