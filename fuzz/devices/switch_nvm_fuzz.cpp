// The switch chip's NVM modules and banks as the library finds them: the
// input is the start of the flash (the base configuration with its module
// pointers, sizes and active-bank bit, and whatever follows), laid over a
// small sound layout in the board's flash part; the public calls then look
// the modules up and read from them, and the same bytes are handed to the
// image readers as an update file (sizes, module locations, checksums). A read that succeeds
// must answer the flash's bytes; a module found in an image must lie inside
// it.
// g++ 12 at -O2 reports the layout's default MAC-address list (a vector
// built from an initializer list) as maybe uninitialized when its
// constructor is inlined here; the list is a constant and always set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device_i.h"
#include "core/device_i_calls.h"
#include "fuzz_boards.h"
#include "machines/machine_switch.h"
#include "models/switch/switch_nvm.h"

namespace switch_nvm_fuzz {

constexpr const char* kName = "switch_nvm";
// Flash bytes an input may cover. Whole modules are not read from the
// flash: every byte crosses the SPI model bit by bit, and one 4096-byte
// module takes seconds. Their checksums are taken over the image instead.
constexpr size_t kMaxInput = 0x6000;

using Bytes = std::vector<uint8_t>;

sim::SwitchNvmLayout SmallLayout(uint8_t seed = 1) {
    sim::SwitchNvmLayout layout;
    layout.image_size = 0x5000;
    layout.serial_numbers = 0x1000;
    layout.board_config = 0x2000;
    layout.bank_a = 0x3000;
    layout.bank_a_size = 1;
    layout.bank_b = 0x4000;
    layout.bank_b_size = 1;
    layout.seed = seed;
    return layout;
}

struct Board {
    HUX_ADAPTER_HANDLE handle = nullptr;
    sim::SwitchSpiMaster* spi = nullptr;
    std::vector<uint8_t>* flash = nullptr;
    Bytes sound; // the first kMaxInput bytes of the sound layout
};

Board& Get() {
    static Board* board = [] {
        auto* b = new Board();
        fuzz_boards::Machine& machine = fuzz_boards::Machine::Get();
        b->spi = machine.board_as<sim::SwitchMachineBoard>(fuzz_boards::kSwitch).spi.get();
        b->flash = &b->spi->bytes();
        b->sound = sim::SwitchNvmImage(SmallLayout());
        b->sound.resize(kMaxInput, 0xFF);
        std::fill(b->flash->begin(), b->flash->end(), 0xFF);
        std::copy(b->sound.begin(), b->sound.end(), b->flash->begin());
        b->handle = machine.open(fuzz_boards::kSwitch, 0);
        return b;
    }();
    return *board;
}

constexpr HUX_FLASH_MODULES kModules[] = {HUX_FLASH_MODULE_BASE_CONFIGURATION, HUX_FLASH_MODULE_SERIAL_NUMBERS,
                                          HUX_FLASH_MODULE_WIMBRASSO_CONFIG, HUX_FLASH_MODULE_BANK_B,
                                          HUX_FLASH_MODULE_BANK_A};

int RunOneInput(const uint8_t* data, size_t size) {
    Board& board = Get();
    std::vector<uint8_t>& flash = *board.flash;
    const size_t n = std::min(size, kMaxInput);
    std::copy(board.sound.begin(), board.sound.end(), flash.begin());
    std::copy(data, data + n, flash.begin());
    // The SPI model logs every transfer; over a long run the log would grow
    // without end and slow every input down.
    board.spi->clear_transfers();
    HUX_ADAPTER_HANDLE handle = board.handle;

    for (HUX_FLASH_MODULES module : kModules) {
        UINT32 offset = 0, module_size = 0;
        const HUX_STATUS offset_status = HuxGetFlashModuleOffset(handle, module, &offset);
        const HUX_STATUS size_status = HuxGetFlashModuleSize(handle, module, &module_size);
        if (size_status == 0 && (module_size == 0 || module_size % 4096 != 0 || module_size > 254u * 4096u))
            device_fuzz::Fail(kName, "a module size outside what the size byte can say");
        UINT8 piece[8];
        const UINT32 from = module_size > 16 ? 16 : 0;
        const HUX_STATUS read = HuxReadFlashModule(handle, module, from, piece, sizeof(piece));
        if (read == 0) {
            if (offset_status != 0 || size_status != 0)
                device_fuzz::Fail(kName, "a module read of a module that cannot be found");
            const UINT32 length = std::min<UINT32>(sizeof(piece), module_size - from);
            if (static_cast<size_t>(offset) + from + length > flash.size())
                device_fuzz::Fail(kName, "a module read past the flash accepted");
            if (!std::equal(piece, piece + length, flash.begin() + offset + from))
                device_fuzz::Fail(kName, "a module read answers other bytes than the flash holds");
        }
    }
    CHAR version[64] = {};
    (void)HuxGetEepromVersion(handle, version);
    UINT32 id = 0;
    (void)HuxReadIpsomarId(handle, &id);

    // The same bytes as an update image, in a buffer of exactly their size.
    Bytes image(data, data + size);
    for (HUX_FLASH_MODULES module : kModules) {
        UINT32 module_size = 0;
        (void)HuxGetFlashModuleSizeFromBuffer(handle, module, image.data(), static_cast<UINT32>(image.size()),
                                              &module_size);
        UINT8* at = nullptr;
        UINT32 length = 0;
        if (HuxGetModuleFromComboImage(handle, module, image.data(), static_cast<UINT32>(image.size()), &at, &length) ==
            0) {
            if (at < image.data() || at + length > image.data() + image.size())
                device_fuzz::Fail(kName, "a module found outside the image");
        }
    }
    (void)HuxValidateImageForUpdate(handle, 0, image.data(), static_cast<UINT32>(image.size()));
    return 0;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    auto cut = [](Bytes bytes) {
        bytes.resize(std::min(bytes.size(), kMaxInput));
        return bytes;
    };
    seeds.push_back(cut(sim::SwitchNvmImage(SmallLayout())));
    sim::SwitchNvmLayout layout = SmallLayout(5);
    layout.bank_b_active = true;
    seeds.push_back(cut(sim::SwitchNvmImage(layout)));
    layout = SmallLayout(7);
    layout.bad_base_checksum = layout.bad_serial_checksum = layout.bad_board_checksum = true;
    seeds.push_back(cut(sim::SwitchNvmImage(layout)));
    // Bank B running past the image's end; empty and corrupted pointers and
    // sizes; pointers past the flash.
    layout = SmallLayout();
    layout.bank_b = 0x4800;
    layout.bank_b_size = 4;
    seeds.push_back(cut(sim::SwitchNvmImage(layout)));
    Bytes base = cut(sim::SwitchNvmImage(SmallLayout()));
    base.resize(4096);
    Bytes bad = base;
    bad[12] = 0;
    bad[16] = 0xFF;
    bad[21] = bad[22] = bad[23] = 0xFF;
    bad[25] = bad[26] = bad[27] = 0;
    seeds.push_back(bad);
    bad = base;
    bad[13] = 0xFF;
    bad[14] = 0xFF;
    bad[15] = 0x00;
    bad[20] = 0xFE;
    bad[24] = 0xFE;
    seeds.push_back(bad);
    seeds.push_back(Bytes(base.begin(), base.begin() + 100));
    return seeds;
}

HUX_DEVICE_FUZZ_TARGET(switch_nvm, RunOneInput, Seeds, "images");

} // namespace switch_nvm_fuzz
