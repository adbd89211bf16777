// The 40-gigabit NVM and flash layout over words the device and an image
// hold: a board opened once through the core (module 5, NVM and flash
// access); for each input some of the board's shadow-RAM words (the bank
// control word, module pointers, size words, map and structure versions)
// take the input's values while the module's layout routines read the
// device's modules (pointer words, sizes, offsets, free areas), and the
// rest of the input is an NVM image in memory that the image routines cut
// modules out of, test for a flat layout, and walk for the kept blocks,
// the feature-configuration section and the PF-allocation fields. A module
// handed out lies inside the image; the walks end.
//
// Input: flags, a count of device words with (index, value) pairs, then
// the image bytes.
#include <array>
#include <cstring>

#include "module5/chip/zantor_nvm.h"
#include "module5/zantor_i.h"
#include "module5/zantor_nvm_i.h"
#include "sim_process.h"

namespace fortygig_nvm_layout_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "fortygig_nvm_layout";
constexpr unsigned kDeviceWords = 0x80; // the words an input may set on the device
constexpr unsigned kMaxDeviceWrites = 16;

struct Opened {
    std::shared_ptr<sim::FortygigBoard> board;
    HUX_ADAPTER_HANDLE handle = nullptr;
    std::vector<uint16_t> original;

    Opened() {
        device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
        const sim::FortygigBoardConfig config{};
        board = std::make_shared<sim::FortygigBoard>(
            config, sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)}));
        sim::FortygigPlacement placement;
        placement.address = sim::PciAddress::at(0x41, 0);
        placement.registers = 0xD0000000ull;
        placement.msix = 0xD0800000ull;
        sim::AddFortygigFunction(*process.bus, placement, board);
        if (HuxInitializeAdapter(device_fuzz_sim::LibraryLocation(placement.address), nullptr, &handle, 0x60000000) !=
                0 ||
            handle == nullptr)
            device_fuzz::Fail(kName, "the board did not open");
        original.assign(board->nvm().begin(), board->nvm().begin() + kDeviceWords);
    }
};

Opened& TheAdapter() {
    static Opened* const opened = new Opened();
    return *opened;
}

// Every module routine asks the device for words (a few admin commands
// each): an input names the three modules it looks at.
using Modules = std::array<HUX_FLASH_MODULES, 3>;

void DeviceLayout(HUX_ADAPTER_HANDLE handle, const Modules& modules) {
    for (HUX_FLASH_MODULES module : modules) {
        UINT32 size = 0, offset = 0;
        UINT8 pointer = 0;
        HUX_FLASH_MODULES fpa = HUX_FLASH_MODULE_COUNT;
        (void)_HuxZantorIsFlashModuleSupported(handle, module);
        (void)_HuxZantorGetFlashModulePointerOffset(handle, module, &pointer);
        (void)_HuxZantorGetFlashModuleSize(handle, module, &size);
        (void)_HuxZantorGetFlashModuleOffset(handle, module, &offset);
        (void)_HuxZantorGetFlashModuleFpa(handle, module, &fpa);
    }
    UINT16 map = 0, structure = 0;
    (void)_HuxZantorGetNvmMapVersion(handle, &map, &structure, nullptr, 0);
}

void ImageLayout(HUX_ADAPTER_HANDLE handle, const Modules& modules, std::vector<uint8_t>& image) {
    UINT8* bytes = image.empty() ? nullptr : image.data();
    const auto size = static_cast<UINT32>(image.size());
    for (HUX_FLASH_MODULES module : modules) {
        UINT8* start = nullptr;
        UINT32 length = 0;
        if (_HuxZantorGetModuleFromComboImage(handle, module, bytes, size, &start, &length) == HUX_SUCCESS &&
            (start < bytes || start > bytes + size || length > static_cast<UINT32>(bytes + size - start)))
            device_fuzz::Fail(kName, "a module was handed out past the image");
        UINT32 from_buffer = 0;
        (void)_HuxZantorGetFlashModuleSizeFromBuffer(handle, module, bytes, size, &from_buffer);
    }
    BOOLEAN flat = FALSE;
    (void)_HuxZantorIsFlatNvmImage(handle, &flat, bytes, size);
}

void ImageWords(HUX_ADAPTER_HANDLE handle, const std::vector<uint8_t>& image) {
    zantor_hw* hw = _HuxZantorHw(handle);
    std::vector<UINT16> words(image.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<UINT16>(image[2 * i] | image[2 * i + 1] << 8);
    UINT16* buffer = words.empty() ? nullptr : words.data();
    const auto count = static_cast<UINT32>(words.size());

    // The blocks an image write keeps, sized from the image's pointers,
    // read out of it and written back into a copy.
    UINT16 blocks = 0;
    if (buffer != nullptr &&
        zantor_get_protected_blocks(hw, nullptr, &blocks, 0xFFFFFFFFu, buffer, count) == ZANTOR_SUCCESS &&
        blocks != 0) {
        std::vector<zantor_eeprom_protected_block> list(blocks);
        UINT16 room = blocks;
        if (zantor_get_protected_blocks(hw, list.data(), &room, 0xFFFFFFFFu, buffer, count) == ZANTOR_SUCCESS) {
            std::vector<std::vector<UINT16>> contents(room);
            for (UINT16 i = 0; i < room; ++i) {
                contents[i].assign(list[i].block_size == 0 ? 1 : list[i].block_size, 0);
                list[i].buffer = contents[i].data();
            }
            if (zantor_read_protected_blocks(hw, list.data(), room, buffer, count) == ZANTOR_SUCCESS) {
                std::vector<UINT16> copy = words;
                (void)zantor_write_protected_blocks(hw, list.data(), room, copy.data(), count);
            }
        }
    }

    // The feature-configuration section: counted, read, written back.
    UINT32 features = 0;
    if (buffer != nullptr && _HuxZantorReadNvmConfigFromBuffer(handle, buffer, count, nullptr, &features) == 0 &&
        features <= 0x8000) {
        std::vector<HUX_ZANTOR_FCID> list(features == 0 ? 1 : features);
        UINT32 read = features;
        if (_HuxZantorReadNvmConfigFromBuffer(handle, buffer, count, list.data(), &read) == 0) {
            if (read > features)
                device_fuzz::Fail(kName, "more features read than the section's count");
            std::vector<UINT16> copy = words;
            (void)_HuxZantorWriteNvmConfigToBuffer(handle, copy.data(), count, list.data(), read);
        }
    }
    // The PF allocations and technology fields carried over from the
    // device into a copy of the image.
    if (buffer != nullptr) {
        std::vector<UINT16> copy = words;
        (void)_HuxZantorPreserveMfpConfig(handle, copy.data(), count);
    }
}

int RunOneInput(const uint8_t* data, size_t size) {
    Opened& opened = TheAdapter();
    Input input(data, size);
    const uint8_t flags = input.u8();
    std::vector<uint16_t>& nvm = opened.board->nvm();
    const unsigned writes = input.u8() % (kMaxDeviceWrites + 1);
    for (unsigned i = 0; i < writes; ++i) {
        const uint8_t index = input.u8();
        const uint16_t value = input.u16();
        nvm[index % kDeviceWords] = value;
    }
    Modules modules{};
    for (HUX_FLASH_MODULES& module : modules)
        module = static_cast<HUX_FLASH_MODULES>(input.u8() % HUX_FLASH_MODULE_COUNT);
    std::vector<uint8_t> image = input.rest();

    if ((flags & 0x01) != 0)
        DeviceLayout(opened.handle, modules);
    if ((flags & 0x02) == 0)
        ImageLayout(opened.handle, modules, image);
    if ((flags & 0x04) == 0)
        ImageWords(opened.handle, image);

    std::copy(opened.original.begin(), opened.original.end(), nvm.begin());
    // The board's record of the commands would otherwise keep every one.
    for (sim::AdminSet set : {sim::AdminSet::Pf, sim::AdminSet::Tools}) {
        opened.board->admin_queue(set).clear_sent();
        opened.board->admin_queue(set).clear_posted();
    }
    return 0;
}

// A shadow-RAM image of the builder, as bytes, with words changed.
std::vector<uint8_t> Image(std::vector<std::pair<uint32_t, uint16_t>> changes = {}, uint32_t words = 0x800) {
    std::vector<uint16_t> nvm = sim::BuildFortygigNvm({.words = 0x8000});
    nvm.resize(words);
    for (const auto& [at, value] : changes)
        if (at < nvm.size())
            nvm[at] = value;
    std::vector<uint8_t> bytes;
    for (uint16_t word : nvm) {
        bytes.push_back(static_cast<uint8_t>(word));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The builder's image, and the device read as it is.
    seeds.push_back(Seed().u8(0x01).u8(0).u8(7).u8(13).u8(24).raw(Image()).done());
    // Module pointers on the device: empty, in sectors (bit 15), past the
    // flash; a size word of 0xFFFF; the bank control word invalid.
    seeds.push_back(Seed()
                        .u8(0x07)
                        .u8(6)
                        .u8(0x05)
                        .u16(0xFFFF)
                        .u8(0x06)
                        .u16(0x8FFF)
                        .u8(0x0B)
                        .u16(0x7FFF)
                        .u8(0x0D)
                        .u16(0x8001)
                        .u8(0x18)
                        .u16(0xFFFF)
                        .u8(0x00)
                        .u16(0x0000)
                        .done());
    // Images: the second bank valid only, both banks invalid, a module
    // pointer that leads past the image, a feature section whose count
    // claims more than the image holds, kept-block pointers past the end,
    // an image cut short, the PF-allocation pointer at the last word.
    std::vector<uint8_t> second = Image({{0, 0x0000}}, 0x8800);
    second[0x10000] = 0x40;
    seeds.push_back(Seed().u8(0x04).u8(0).u8(0).u8(7).u8(13).raw(second).done());
    seeds.push_back(Seed().u8(0x06).u8(0).u8(7).u8(13).u8(24).raw(Image({{0, 0x00FF}})).done());
    seeds.push_back(
        Seed().u8(0x04).u8(0).u8(7).u8(13).u8(24).raw(Image({{0x05, 0x7FF0}, {0x06, 0x8100}, {0x0D, 0x07FE}})).done());
    seeds.push_back(Seed().u8(0x02).u8(0).u8(7).u8(13).u8(24).raw(Image({{0x40, 0x07F0}, {0x7F0, 0xFFFE}})).done());
    seeds.push_back(
        Seed().u8(0x02).u8(0).u8(7).u8(13).u8(24).raw(Image({{0x17, 0x07FF}, {0x30, 0xFFF0}, {0x31, 0x07FE}})).done());
    seeds.push_back(Seed().u8(0x02).u8(0).u8(7).u8(13).u8(24).raw(Image({}, 0x30)).done());
    seeds.push_back(Seed().u8(0x02).u8(0).u8(7).u8(13).u8(24).raw(Image({{0x44, 0x07FB}, {0x7FF, 0x0100}})).done());
    // Found by fuzzing: an image of 131 bytes whose last byte is the low
    // byte of the first free area's size word; the size was read one byte
    // past the image.
    seeds.push_back({0x04, 0x00, 0x07, 0x0d, 0x18, 0x40, 0x00, 0x6d, 0xc4, 0x40, 0x00, 0x6d, 0xc4, 0x34, 0xb5, 0xd5,
                     0x7c, 0x74, 0x07, 0x96, 0x34, 0xb5, 0xd5, 0x7c, 0x74, 0x07, 0x96, 0xce, 0xff, 0x91, 0x52, 0x58,
                     0xfd, 0x31, 0x6f, 0x28, 0x4f, 0xe4, 0x16, 0x06, 0xfa, 0xfa, 0x00, 0x02, 0x05, 0x00, 0x60, 0x03,
                     0x01, 0x9c, 0x4d, 0x3f, 0x14, 0x59, 0xdf, 0xfb, 0xe6, 0x65, 0xa9, 0x87, 0x70, 0x26, 0x3b, 0x40,
                     0x40, 0x09, 0x20, 0x20, 0x5c, 0x58, 0x45, 0x4e, 0x2e, 0x6b, 0xcd, 0xab, 0x00, 0x80, 0x80, 0x00,
                     0x40, 0x00, 0x6d, 0xc4, 0x40, 0x00, 0x6d, 0xc4, 0x34, 0xb5, 0xd5, 0x7c, 0x74, 0x07, 0x96, 0x34,
                     0xb5, 0xd5, 0x7c, 0x74, 0x07, 0x96, 0xce, 0xff, 0x91, 0x52, 0x58, 0xfd, 0x31, 0x6f, 0x28, 0x4f,
                     0xe4, 0x16, 0x06, 0xfa, 0xfa, 0x00, 0x02, 0x05, 0x00, 0x60, 0x03, 0x01, 0x9c, 0x4d, 0x3f, 0x14,
                     0x59, 0xdf, 0xfb, 0xe6, 0x65, 0xa9, 0x87, 0x10});
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_nvm_layout, RunOneInput, Seeds, "layouts")

} // namespace fortygig_nvm_layout_fuzz
