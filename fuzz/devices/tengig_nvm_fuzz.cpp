// The 10-gigabit NVM's pointer and module walks as the library takes them:
// the input's first byte picks the board (third or fourth generation), the
// rest is laid over the board's NVM words from word 0 (little-endian). The
// public calls then walk it: the checksum over the pointed-to blocks, the
// addresses the NVM's pointers lead to, the part-number text and version,
// and the flash modules its pointer words name. The same bytes are handed
// to the image readers as a combined image; a module found there must lie
// inside it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"

namespace tengig_nvm_fuzz {

constexpr const char* kName = "tengig_nvm";
// The NVM words an input may cover: the pointer area and the blocks near it.
constexpr size_t kMaxWords = 0x4000;

using Bytes = std::vector<uint8_t>;

struct Board {
    HUX_ADAPTER_HANDLE handle = nullptr;
    std::vector<uint16_t>* nvm = nullptr;
    std::vector<uint16_t> sound;
};

Board& Get(unsigned which) {
    static Board* boards = [] {
        auto* b = new Board[2];
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        const char* names[2] = {fuzz_boards::kTengig, fuzz_boards::kTengig4};
        for (int i = 0; i < 2; ++i) {
            b[i].nvm = machine.board(names[i]).nvm();
            b[i].sound = *b[i].nvm;
            b[i].handle = machine.open(names[i], 0);
        }
        return b;
    }();
    return boards[which % 2];
}

int RunOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Board& board = Get(data[0]);
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    std::vector<uint16_t>& nvm = *board.nvm;
    nvm = board.sound;
    for (size_t i = 0; i + 1 < length && i / 2 < std::min(nvm.size(), kMaxWords); i += 2)
        nvm[i / 2] = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
    HUX_ADAPTER_HANDLE handle = board.handle;

    (void)HuxValidateEepromChecksum(handle);
    for (HUX_MAC_ADDRESS_TYPE type : {HUX_MAC_ADDRESS_LAN, HUX_MAC_ADDRESS_SAN, HUX_MAC_ADDRESS_ALTERNATE}) {
        UINT8 mac[6] = {};
        (void)HuxReadMacAddressFromEeprom(handle, type, mac);
    }
    CHAR part[32] = {};
    UINT32 part_size = sizeof(part) - 1;
    if (HuxReadPartNumberString(handle, part, &part_size) == 0 && part[sizeof(part) - 1] != 0)
        device_fuzz::Fail(kName, "a part number past its buffer");
    UINT32 part_number = 0;
    (void)HuxReadPartNumber(handle, &part_number);
    CHAR version[64] = {};
    (void)HuxGetEepromVersion(handle, version);

    Bytes image(bytes, bytes + length);
    for (UINT32 m = 1; m <= HUX_FLASH_MODULE_BANK_A; ++m) {
        const auto module = static_cast<HUX_FLASH_MODULES>(m);
        if (!HuxIsFlashModuleSupported(handle, module))
            continue;
        UINT32 offset = 0, module_size = 0;
        (void)HuxGetFlashModuleOffset(handle, module, &offset);
        (void)HuxGetFlashModuleSize(handle, module, &module_size);
        if (image.empty())
            continue;
        (void)HuxGetFlashModuleSizeFromBuffer(handle, module, image.data(), static_cast<UINT32>(image.size()),
                                              &module_size);
        UINT8* at = nullptr;
        UINT32 found = 0;
        if (HuxGetModuleFromComboImage(handle, module, image.data(), static_cast<UINT32>(image.size()), &at, &found) ==
                0 &&
            (at < image.data() || at + found > image.data() + image.size()))
            device_fuzz::Fail(kName, "a module found outside the image");
    }
    if (!image.empty())
        (void)HuxValidateImageForUpdate(handle, 0x3F, image.data(), static_cast<UINT32>(image.size()));
    return 0;
}

Bytes Input(uint8_t which, const std::vector<uint16_t>& words, size_t count) {
    Bytes bytes = {which};
    for (size_t i = 0; i < std::min(count, words.size()); ++i) {
        bytes.push_back(static_cast<uint8_t>(words[i]));
        bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
    }
    return bytes;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (uint8_t which = 0; which < 2; ++which) {
        const std::vector<uint16_t>& sound = Get(which).sound;
        // The board's own NVM: its first pointers, the pointer area with the
        // blocks it leads to, and as much as a combined image needs.
        seeds.push_back(Input(which, sound, 0x40));
        seeds.push_back(Input(which, sound, 0x800));
        seeds.push_back(Input(which, sound, 0x4000));
        // Every pointer at one word with a length of the whole NVM; pointers
        // and lengths of all ones; a pointer past the NVM.
        std::vector<uint16_t> words(sound.begin(), sound.begin() + std::min<size_t>(sound.size(), 0x800));
        std::vector<uint16_t> loop = words;
        for (size_t p = 3; p <= 0x0F && p < loop.size(); ++p)
            loop[p] = 0x0100;
        if (loop.size() > 0x100)
            loop[0x100] = 0xFFFE;
        seeds.push_back(Input(which, loop, loop.size()));
        std::vector<uint16_t> ones(0x800, 0xFFFF);
        seeds.push_back(Input(which, ones, ones.size()));
        std::vector<uint16_t> far = words;
        for (size_t p = 3; p <= 0x0F && p < far.size(); ++p)
            far[p] = 0x7FF0;
        seeds.push_back(Input(which, far, far.size()));
    }
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(tengig_nvm, RunOneInput, Seeds, "images");

} // namespace tengig_nvm_fuzz
