// The queue-pair family's NVM section chain as the library walks it: the
// input's words (little-endian) are laid over the board's sound 1024-word
// NVM from word 0, the adapter's section information is forgotten (as a
// fresh open leaves it), and the module's readers walk the chain from word
// 0: the section starts, the signatures, the software checksum and the MAC
// address. A success must be what the words say: a signature found where
// the chain puts it, a checksum that sums right, an address read from the
// software section.
#include <algorithm>
#include <vector>

#include "core/device_i.h"
#include "fuzz_boards.h"
#include "mellis_i.h"
#include "models/queue_pair/queue_pair_nvm.h"

namespace queue_pair_nvm_fuzz {

constexpr const char* kName = "queue_pair_nvm";
constexpr UINT16 kSignatures[6] = {0, 0x5746, 0x5753, 0x414D, 0x4F52, 0x464E};

using Bytes = std::vector<uint8_t>;

struct Board {
    HUX_ADAPTER_HANDLE handle = nullptr;
    std::vector<uint16_t>* nvm = nullptr;
    std::vector<uint16_t> sound;
};

Board& Get() {
    static Board* board = [] {
        auto* b = new Board();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        b->nvm = machine.board(fuzz_boards::kQueuePair).nvm();
        if (b->nvm == nullptr || b->nvm->size() != sim::QueuePairNvmLayout::kWords)
            device_fuzz::Fail(kName, "the board has no 1024-word NVM");
        b->sound = *b->nvm;
        b->handle = machine.open(fuzz_boards::kQueuePair, 0);
        return b;
    }();
    return *board;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Board& board = Get();
    std::vector<uint16_t>& nvm = *board.nvm;
    nvm = board.sound;
    for (size_t i = 0; i + 1 < size && i / 2 < nvm.size(); i += 2)
        nvm[i / 2] = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    HUX_ADAPTER_HANDLE handle = board.handle;
    MellisHwOf(handle)->eeprom = {};
    auto word = [&](UINT32 index) -> UINT32 { return index < nvm.size() ? nvm[index] : 0x10000u; };

    UINT32 words = 0;
    if (_HuxMellisGetEepromSize(handle, &words) != 0 || words != 1024)
        device_fuzz::Fail(kName, "the NVM size is not 1024 words");
    for (UINT16 section = 1; section <= 5; ++section) {
        const UINT32 start = _HuxMellisGetEepromSectionStartOffset(handle, section);
        if (_HuxMellisVerifyEepromSignature(handle, section) == 0 && word(start + 2) != kSignatures[section])
            device_fuzz::Fail(kName, "a signature accepted that the NVM does not hold");
    }
    const UINT32 sw = _HuxMellisGetEepromSectionStartOffset(handle, 2);
    UINT16 sum = 0;
    const HUX_STATUS summed = _HuxMellisCalculateEepromSwChecksum(handle, &sum);
    if (summed == 0) {
        UINT32 expected = 0;
        for (UINT32 i = 0; i < 63; ++i)
            expected += word(sw + i);
        if (sw + 62 >= nvm.size() || static_cast<UINT16>(expected) != sum)
            device_fuzz::Fail(kName, "a software checksum over words the NVM does not hold");
    }
    if (_HuxMellisVerifyEepromSwChecksum(handle) == 0 && (sw + 63 >= nvm.size() || word(sw + 63) != sum))
        device_fuzz::Fail(kName, "a software checksum accepted that does not match");
    UINT8 mac[6] = {};
    if (_HuxMellisReadAdapterMacAddress(handle, mac) == 0) {
        if (word(sw + 2) != kSignatures[2] || sw + 7 >= nvm.size())
            device_fuzz::Fail(kName, "an address read from a section without its signature");
        const UINT8 stored[6] = {static_cast<UINT8>(nvm[sw + 5] >> 8), static_cast<UINT8>(nvm[sw + 5]),
                                 static_cast<UINT8>(nvm[sw + 6] >> 8), static_cast<UINT8>(nvm[sw + 6]),
                                 static_cast<UINT8>(nvm[sw + 7] >> 8), static_cast<UINT8>(nvm[sw + 7])};
        if (!std::equal(mac, mac + 5, stored))
            device_fuzz::Fail(kName, "an address other than the software section holds");
    }
    // A word past the NVM is refused, the last one read.
    UINT16 value = 0;
    if (HuxReadEeprom16(handle, 1024, &value) == 0)
        device_fuzz::Fail(kName, "a word past the NVM read");
    return 0;
}

Bytes ToBytes(const std::vector<uint16_t>& words) {
    Bytes bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

std::vector<Bytes> Seeds() {
    using Layout = sim::QueuePairNvmLayout;
    std::vector<Bytes> seeds;
    const std::vector<uint16_t> sound = sim::BuildQueuePairNvm();
    seeds.push_back(ToBytes(sound));
    // Only the chain's head: the first words up to the SW section header.
    seeds.push_back(ToBytes(std::vector<uint16_t>(sound.begin(), sound.begin() + Layout::kSw + 3)));
    // Word 0 with bit 7 (FW at 41); a header whose copies take the chain
    // past the NVM; sizes of 0 (every section at one start); the largest
    // sizes and copy counts; a damaged signature and checksum.
    std::vector<uint16_t> words = sound;
    words[0] = 0x0085;
    seeds.push_back(ToBytes(words));
    words = sound;
    words[Layout::kFw + 1] = 0xFF40;
    seeds.push_back(ToBytes(words));
    words = sound;
    words[Layout::kFw + 1] = 0;
    seeds.push_back(ToBytes(words));
    words.assign(Layout::kWords, 0xFFFF);
    seeds.push_back(ToBytes(words));
    words = sound;
    words[Layout::kSw + 2] = 0x1234;
    words[Layout::kChecksum] ^= 1;
    seeds.push_back(ToBytes(words));
    // The SW section so late that its checksum word lies past the NVM.
    words = sound;
    words[Layout::kFw + 1] = 0x00F8;
    seeds.push_back(ToBytes(words));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(queue_pair_nvm, RunOneInput, Seeds, "images");

} // namespace queue_pair_nvm_fuzz
