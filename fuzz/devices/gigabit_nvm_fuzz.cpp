// The gigabit NVM image walks as the library takes them: the input's words
// (little-endian, after one byte of choices) are an NVM image; the choices
// say whether the board's NVM holds them too (laid over its sound words
// from word 0) or keeps its own. The public calls then walk both: the
// protected configuration blocks an image write keeps, found through their
// pointers in the image and in the NVM, the manageability areas and their
// CRCs, the image copied into a buffer, the checksum, the part-number text,
// the version and the addresses. The image lies in a buffer of exactly its
// words, so a walk past it is caught.
#include <algorithm>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"

namespace gigabit_nvm_fuzz {

constexpr const char* kName = "gigabit_nvm";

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
        b->nvm = machine.board(fuzz_boards::kGigabit).nvm();
        if (b->nvm == nullptr)
            device_fuzz::Fail(kName, "the board has no NVM words");
        b->sound = *b->nvm;
        b->handle = machine.open(fuzz_boards::kGigabit, 0);
        return b;
    }();
    return *board;
}

int RunOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Board& board = Get();
    const uint8_t choices = data[0];
    std::vector<UINT16> image((size - 1) / 2);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT16>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    std::vector<uint16_t>& nvm = *board.nvm;
    nvm = board.sound;
    if ((choices & 1) != 0)
        std::copy(image.begin(), image.begin() + std::min(image.size(), nvm.size()), nvm.begin());
    HUX_ADAPTER_HANDLE handle = board.handle;
    const UINT32 words = static_cast<UINT32>(image.size());

    (void)HuxValidateEepromChecksum(handle);
    (void)HuxValidateManageabilityCrcs(handle, nullptr, 0);
    CHAR part[32] = {};
    UINT32 part_size = sizeof(part) - 1;
    if (HuxReadPartNumberString(handle, part, &part_size) == 0 && part[sizeof(part) - 1] != 0)
        device_fuzz::Fail(kName, "a part number past its buffer");
    CHAR version[64] = {};
    (void)HuxGetEepromVersion(handle, version);
    for (HUX_MAC_ADDRESS_TYPE type : {HUX_MAC_ADDRESS_LAN, HUX_MAC_ADDRESS_ALTERNATE}) {
        UINT8 mac[6] = {};
        (void)HuxReadMacAddressFromEeprom(handle, type, mac);
    }
    UINT16 size_word = 0;
    (void)HuxCalculateEepromSizeWord(handle, &size_word);
    if (words == 0)
        return 0;

    (void)HuxValidateManageabilityCrcs(handle, image.data(), words);
    std::vector<UINT16> copy(image);
    std::vector<UINT16> buffer(words);
    (void)HuxWriteEepromImageToBuffer(handle, copy.data(), words, (choices & 2) != 0 ? TRUE : FALSE, buffer.data(),
                                      words);
    copy = image;
    // The blocks kept from the NVM, without writing the NVM: the mask of
    // block kinds from the input.
    const UINT32 mask = (choices & 4) != 0 ? 0xFFFFFFFFu : 1u << (choices >> 3 & 0x1F);
    (void)HuxWriteEepromImageKeepConfig(handle, copy.data(), words, FALSE, nullptr, mask, nullptr, 0);
    if (nvm.size() != board.sound.size())
        device_fuzz::Fail(kName, "the NVM changed its size");
    return 0;
}

Bytes Input(uint8_t choices, const std::vector<uint16_t>& words, size_t count) {
    Bytes bytes = {choices};
    for (size_t i = 0; i < std::min(count, words.size()); ++i) {
        bytes.push_back(static_cast<uint8_t>(words[i]));
        bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
    }
    return bytes;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    const std::vector<uint16_t>& sound = Get().sound;
    // The board's own NVM as an image: whole, its first part, laid over the
    // NVM or not.
    seeds.push_back(Input(4, sound, sound.size()));
    seeds.push_back(Input(5, sound, 0x200));
    seeds.push_back(Input(0x0C, sound, 0x100));
    // Pointers of all ones, pointers at the image's last word, a
    // manageability pointer into itself.
    std::vector<uint16_t> ones(0x200, 0xFFFF);
    seeds.push_back(Input(5, ones, ones.size()));
    std::vector<uint16_t> last(sound.begin(), sound.begin() + std::min<size_t>(0x200, sound.size()));
    for (size_t w = 0x10; w < 0x60 && w < last.size(); ++w)
        last[w] = static_cast<uint16_t>(last.size() - 1);
    seeds.push_back(Input(5, last, last.size()));
    std::vector<uint16_t> self = last;
    if (self.size() > 0x51)
        self[0x51] = 0x51;
    seeds.push_back(Input(4, self, self.size()));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(gigabit_nvm, RunOneInput, Seeds, "images");

} // namespace gigabit_nvm_fuzz
