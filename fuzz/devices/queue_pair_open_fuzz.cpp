// The queue-pair family's open, start, stop and release over the NVM
// sections the board holds: the input's words (little-endian, after a
// flags byte) are laid over the board's sound 1024-word NVM from word 0
// and the board is opened from its scanned location with the input's
// flags. An opened adapter reads its address from the software section,
// starts (queues and their contexts from what the open found), stops and
// is released. The open answers an error or a working adapter (its
// registers read); the release answers success and leaves nothing of the
// open behind.
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"
#include "models/queue_pair/queue_pair_nvm.h"
#include "open_road.h"

namespace queue_pair_open_fuzz {

constexpr const char* kName = "queue_pair_open";
constexpr UINT32 kOpenFlags[] = {0x60000000u, 0xE0000000u, 0xA0000000u, 0x80000000u, 0x20000000u};

using Bytes = std::vector<uint8_t>;

struct Board {
    std::vector<uint16_t>* nvm = nullptr;
    std::vector<uint16_t> sound;
    HUX_DEVICE_LOCATION location{};
};

Board& Get() {
    static Board* board = [] {
        auto* b = new Board();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        b->nvm = machine.board(fuzz_boards::kQueuePair).nvm();
        if (b->nvm == nullptr || b->nvm->size() != sim::QueuePairNvmLayout::kWords)
            device_fuzz::Fail(kName, "the board has no 1024-word NVM");
        b->sound = *b->nvm;
        b->location = machine.location(fuzz_boards::kQueuePair, 0);
        return b;
    }();
    return *board;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Board& board = Get();
    fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
    const UINT32 flags = kOpenFlags[(size > 0 ? data[0] : 0) % std::size(kOpenFlags)];
    std::vector<uint16_t>& nvm = *board.nvm;
    nvm = board.sound;
    for (size_t i = 1; i + 1 < size && (i - 1) / 2 < nvm.size(); i += 2)
        nvm[(i - 1) / 2] = static_cast<uint16_t>(data[i] | data[i + 1] << 8);

    device_fuzz_road::OpenStartRelease(kName, machine.host(), machine.driver(), board.location, flags, 0,
                                       [](HUX_ADAPTER_HANDLE handle) {
                                           UINT8 mac[6] = {};
                                           (void)HuxReadAdapterMacAddress(handle, mac);
                                       });
    nvm = board.sound;
    return 0;
}

Bytes ToBytes(uint8_t flags, const std::vector<uint16_t>& words) {
    Bytes bytes{flags};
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
    // The board's own NVM under every set of open flags.
    for (uint8_t flags = 0; flags < std::size(kOpenFlags); ++flags)
        seeds.push_back(ToBytes(flags, sound));
    // An erased NVM; sections sized 0 and as large as the header allows;
    // the software section so late its words lie past the NVM; a damaged
    // signature and checksum; the firmware section moved by word 0.
    seeds.push_back(ToBytes(1, std::vector<uint16_t>(Layout::kWords, 0xFFFF)));
    std::vector<uint16_t> words = sound;
    words[Layout::kFw + 1] = 0;
    seeds.push_back(ToBytes(1, words));
    words = sound;
    words[Layout::kFw + 1] = 0xFF40;
    seeds.push_back(ToBytes(2, words));
    words = sound;
    words[Layout::kFw + 1] = 0x00F8;
    seeds.push_back(ToBytes(1, words));
    words = sound;
    words[Layout::kSw + 2] = 0x1234;
    words[Layout::kChecksum] ^= 1;
    seeds.push_back(ToBytes(2, words));
    words = sound;
    words[0] = 0x0085;
    seeds.push_back(ToBytes(1, words));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(queue_pair_open, RunOneInput, Seeds, "images");

} // namespace queue_pair_open_fuzz
