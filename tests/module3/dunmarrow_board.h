// A Dunmarrow Flat board model (10-gigabit second generation) for the
// module's tests: the board's factory NVM image unless a whole image is
// given, padded with 0xFFFF to the board's NVM size.
#pragma once

#include <memory>
#include <vector>

#include "models/tengig/tengig_board.h"
#include "models/tengig/tengig_nvm.h"

namespace module3_test {

inline std::shared_ptr<sim::TengigBoard> MakeDunmarrowFlatBoard(const sim::TengigBoardConfig& config = {},
                                                                std::vector<uint16_t> image = {}) {
    auto board = std::make_shared<sim::TengigBoard>(config);
    if (image.empty()) {
        sim::DunmarrowFlatNvmOptions options;
        options.words = config.eeprom_words;
        options.mac = config.mac;
        image = sim::BuildDunmarrowFlatNvm(options);
    }
    image.resize(board->nvm().size(), 0xFFFF);
    board->nvm() = image;
    return board;
}

} // namespace module3_test
