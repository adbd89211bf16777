/*
 * Builds a default NVM image from the settings and computes the 16-bit sum that closes its
 * software section. The sum is stored last, once the words it covers are in place.
 */
#include "queue_pair_nvm.h"

namespace sim {

std::vector<uint16_t> BuildQueuePairNvm(const QueuePairNvmSettings& settings) {
    using L = QueuePairNvmLayout;
    std::vector<uint16_t> words(L::kWords, 0);
    words[0] = 0x0005; // FW at 5 x 4 + 1
    // Header words (size in units of 4 words, no further copies) and
    // signatures.
    words[L::kFw + 1] = 0x0008;
    words[L::kSw + 1] = 0x0010;
    words[L::kMa + 1] = 0x0004;
    words[L::kRo + 1] = 0x0004;
    words[L::kFn + 1] = 0x0004;
    words[L::kFw + 2] = 0x5746;
    words[L::kSw + 2] = 0x5753;
    words[L::kMa + 2] = 0x414D;
    words[L::kRo + 2] = 0x4F52;
    words[L::kFn + 2] = 0x464E;
    // Bytes go in high byte first: a MAC starting 02 1B gives the word 0x021B. The PHY kinds and
    // addresses below pack the same way, port 0 in the high byte.
    for (unsigned i = 0; i < 3; ++i)
        words[L::kMac + i] = static_cast<uint16_t>(settings.mac[2 * i] << 8 | settings.mac[2 * i + 1]);
    for (unsigned i = 0; i < 2; ++i) {
        words[L::kPhyKinds + i] = static_cast<uint16_t>(settings.phy_kinds[2 * i] << 8 | settings.phy_kinds[2 * i + 1]);
        words[L::kPhyAddresses + i] =
            static_cast<uint16_t>(settings.phy_addresses[2 * i] << 8 | settings.phy_addresses[2 * i + 1]);
    }
    words[L::kChecksum] = QueuePairSoftwareChecksum(words);
    return words;
}

// The sum stops short of the checksum word itself and keeps the low 16 bits: 0xFFFF + 0x0002 gives
// 0x0001.
uint16_t QueuePairSoftwareChecksum(const std::vector<uint16_t>& words) {
    uint32_t sum = 0;
    for (uint32_t w = QueuePairNvmLayout::kSw; w < QueuePairNvmLayout::kChecksum && w < words.size(); ++w)
        sum += words[w];
    return static_cast<uint16_t>(sum);
}

} // namespace sim
