// The write faults an NVM part's store can have, one record for every part
// (the bit-banged EEPROMs, and the words the EEPROM write register reaches
// through them): writes that are accepted and do not take, the way a
// protected block, a worn cell or a lost write cycle leaves the store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

struct NvmWriteFaults {
    bool writes_fail = false;    // every write is accepted and none changes the store
    uint64_t fail_countdown = 0; // the n-th committed write from now does not take (1: the next)
    int read_only_word = -1;     // a word writes leave as it is (-1: none)

    // One committed write (a page burst, a word): whether it takes; the
    // countdown counts it.
    bool take() {
        bool taken = !writes_fail;
        if (fail_countdown > 0 && --fail_countdown == 0)
            taken = false;
        return taken;
    }
    // Whether writes leave `word` as it is.
    bool keeps(size_t word) const { return read_only_word >= 0 && word == static_cast<size_t>(read_only_word); }
};

} // namespace sim
