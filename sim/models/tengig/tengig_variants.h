// Boards of every 10-gigabit generation by PCI device id: the configuration
// a device id gets (NVM size, identity, management-interface word, sensor),
// NVM images that pass the generation's own checksum, module EEPROMs, and
// a builder that hands out a board with its image loaded.
//
// Checksums (the value word 0x3F holds):
//   first and second generation: words 0..0x3E and the sections of pointer
//     words 3..14, each a length word and that many words
//   third: the same, but pointer words 4 and 5 name no section and a
//     section must end below the NVM size
//   fourth: words 0..65 but 63, and the sections of pointer words 2..14
//     but 4 and 5: word 6 names 36 words, 7 and 8 name 8 words, the others
//     a length word and that many words
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tengig_board.h"

namespace sim {

// The configuration of a board with `device_id` (second generation:
// the Dunmarrow Flat defaults with that id).
TengigBoardConfig TengigConfigFor(uint16_t device_id);

uint16_t TengigNvmChecksumFor(TengigGeneration generation, const std::vector<uint16_t>& image, size_t word_size);
void TengigNvmFixChecksumFor(TengigGeneration generation, std::vector<uint16_t>& image, size_t word_size);

// A factory image: two LAN sections with the MAC address (pointer words 9
// and 10), the first generation's module initialisation scripts (word
// 0x2B), the checksum of the generation.
constexpr uint16_t kTengigLan0Section = 0x0100;
constexpr uint16_t kTengigLan1Section = 0x0120;
constexpr uint16_t kTengigScriptList = 0x0200;
std::vector<uint16_t> BuildTengigNvm(TengigGeneration generation, size_t words, const std::array<uint8_t, 6>& mac);

// Module EEPROMs (page 0xA0).
enum class TengigModule { Sr, Lr, DirectAttach, Er, BaseT };
std::vector<uint8_t> TengigModuleEeprom(TengigModule kind);

// A board with its configuration's image (or the one given) in its NVM,
// and in the valid flash bank where there is one.
std::shared_ptr<TengigBoard> MakeTengigBoard(const TengigBoardConfig& config, std::vector<uint16_t> image = {});

} // namespace sim
