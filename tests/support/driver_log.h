// The driver log the library's masked debug print writes on the simulated
// host, read back as its messages: each line without its 16-character mask
// and time prefix ("%08x:%05d: ").
#pragma once

#include <string>
#include <vector>

#include "host/sim_host.h"

namespace hux_test {

inline constexpr const char kDriverLogPath[] = "/var/log/kelvadrv.log";

// The lines of a log text, each without its prefix where it has one.
inline std::vector<std::string> DriverLogMessages(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        if (line.size() >= 16 && line[8] == ':' && line[14] == ':')
            line = line.substr(16);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The messages of the host's driver log.
inline std::vector<std::string> DriverLogMessages(const sim::SimHost& host) {
    return DriverLogMessages(host.file_content(kDriverLogPath));
}

} // namespace hux_test
