// A classic pcap file of Ethernet frames (magic 0xA1B2C3D4, version 2.4,
// link type 1), for outside decoders to check built frames, and its reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hux_test {

// Writes the frames, one record each (time stamps count seconds from 1);
// false when the file cannot be written.
bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);

struct PcapFile {
    uint32_t magic = 0;
    uint16_t version_major = 0;
    uint16_t version_minor = 0;
    uint32_t snap_length = 0;
    uint32_t link_type = 0;
    std::vector<std::vector<uint8_t>> frames;
};
// Reads a file WritePcap wrote; false when it is not one.
bool ReadPcap(const std::string& path, PcapFile& file);

} // namespace hux_test
