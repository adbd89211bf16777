// The queue-pair board's 1024-word NVM: five chained sections from word 0
// (FW at 21, 32 words; SW at 53, 64 words; MA at 117 and RO at 133, 16
// words each; FN at 261 after one more copy of FW, SW and MA), each with
// its signature at start + 2. The software section holds the MAC address
// (S + 5 to S + 7, high byte first), the ports' PHY kinds (S + 12, S + 13:
// port 0 in the high byte of S + 12, port 1 in its low byte) and PHY
// addresses (S + 56, S + 57 likewise) and its checksum at S + 63, the
// 16-bit sum of S + 0 to S + 62.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

struct QueuePairNvmLayout {
    static constexpr uint32_t kWords = 1024;
    static constexpr uint32_t kFw = 21, kSw = 53, kMa = 117, kRo = 133, kFn = 261;
    static constexpr uint32_t kMac = kSw + 5, kPhyKinds = kSw + 12, kPhyAddresses = kSw + 56, kChecksum = kSw + 63;
};

struct QueuePairNvmSettings {
    std::array<uint8_t, 6> mac = {0x00, 0x0C, 0x4E, 0x10, 0x20, 0x00};
    std::array<uint8_t, 4> phy_kinds = {4, 4, 0, 0};
    std::array<uint8_t, 4> phy_addresses = {2, 3, 0, 0};
};

std::vector<uint16_t> BuildQueuePairNvm(const QueuePairNvmSettings& settings = {});
// The software checksum of an image, stored at S + 63.
uint16_t QueuePairSoftwareChecksum(const std::vector<uint16_t>& words);

} // namespace sim
