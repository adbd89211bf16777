// The newest family's flash modules and NVM update answers: on the opened
// adapter some shadow-RAM words (the module pointer and size words, the
// bank control words) take the input's values while the module routines
// size, locate and read the flash modules; the rest of the input holds an
// NVM image that the image routines cut modules out of, and answers to the
// NVM update and erase commands (descriptor, return code) with the events
// the firmware posts after them (opcode, module pointer, offset, length,
// return code) for the module update, the erase of a free area and the
// wait for an update's completion. A module handed out lies inside the
// image; the waits end; an update is reported done only when an event
// confirmed it.
//
// Input: flags, device word count with (index, value) pairs, a module
// offset and size, the update answer (32 bytes) with its events (32 bytes
// each, a count first), then the image, and a last byte that may ask for
// the update, the erase and the wait.
#include <cstring>

#include "newest_setup.h"

namespace newest_flash_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "newest_flash";
constexpr unsigned kMaxWords = 12;
constexpr unsigned kMaxEvents = 4;
constexpr HUX_FLASH_MODULES kModules[] = {HUX_FLASH_MODULE_SHADOW_RAM, HUX_FLASH_MODULE_OPTION_ROM,
                                          HUX_FLASH_MODULE_NVM};

device_fuzz_sim::NewestAdapter& Adapter() {
    static device_fuzz_sim::NewestAdapter* const adapter = new device_fuzz_sim::NewestAdapter(kName, 0x43, 0xB0000000);
    return *adapter;
}

struct Answer {
    sim::AdminDescriptor descriptor{};
    std::vector<sim::AdminEvent> events;
    unsigned answered = 0;
};

sim::AdminEvent EventOf(const std::vector<uint8_t>& bytes) {
    sim::AdminEvent event;
    auto get16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    event.flags = get16(0);
    event.opcode = get16(2);
    event.retval = get16(6);
    std::memcpy(event.params.data(), bytes.data() + 16, 16);
    return event;
}

void ImageLayout(HUX_ADAPTER_HANDLE handle, std::vector<uint8_t>& image) {
    UINT8* bytes = image.empty() ? nullptr : image.data();
    const auto size = static_cast<UINT32>(image.size());
    for (HUX_FLASH_MODULES module : kModules) {
        UINT8* start = nullptr;
        UINT32 length = 0;
        if (_HuxOxarGetModuleFromComboImage(handle, module, bytes, size, &start, &length) == HUX_SUCCESS &&
            (start < bytes || start > bytes + size || length > static_cast<UINT32>(bytes + size - start)))
            device_fuzz::Fail(kName, "a module was handed out past the image");
        UINT32 from_buffer = 0;
        (void)_HuxOxarGetFlashModuleSizeFromBuffer(handle, module, bytes, size, &from_buffer);
    }
}

int RunOneInput(const uint8_t* data, size_t size) {
    device_fuzz_sim::NewestAdapter& adapter = Adapter();
    HUX_ADAPTER_HANDLE handle = adapter.handle;
    sim::NewestBoard& board = *adapter.board;
    Input input(data, size);
    const uint8_t flags = input.u8();

    // The device's words, put back at the end.
    std::vector<std::pair<uint32_t, uint16_t>> saved;
    const unsigned words = input.u8() % (kMaxWords + 1);
    for (unsigned i = 0; i < words; ++i) {
        const uint32_t index = input.u8() % 0x50u;
        const uint16_t value = input.u16();
        saved.emplace_back(index, board.shadow_word(index));
        board.set_shadow_word(index, value);
    }
    const UINT32 offset = input.u32() % 0x20000u;
    const UINT32 length = input.u16() % 0x2000u;

    Answer answer;
    const std::vector<uint8_t> descriptor = input.bytes(32);
    if (!descriptor.empty())
        std::memcpy(answer.descriptor.data(), descriptor.data(), descriptor.size());
    const unsigned events = input.u8() % (kMaxEvents + 1);
    for (unsigned i = 0; i < events && input.left() >= 32; ++i)
        answer.events.push_back(EventOf(input.bytes(32)));
    std::vector<uint8_t> image = input.rest();
    // The update, the erase and the wait for a confirmation (each a wait of
    // up to 80 s of device time when no event answers it) run when the last
    // byte says so: 0xA0 with bit 1 (update), 2 (erase), 3 (wait). Other
    // last bytes, as in the prefixes of an input, belong to the image.
    uint8_t actions = 0;
    if (!image.empty() && (image.back() & 0xF0) == 0xA0) {
        actions = image.back();
        image.pop_back();
    }

    // The update and erase commands are the input's to answer: the
    // stand-in's flash is never changed.
    for (uint16_t opcode : {uint16_t{0x0702}, uint16_t{0x0703}})
        board.firmware().answer(opcode, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
            reply.descriptor = answer.descriptor;
            if (answer.answered++ == 0)
                reply.events = answer.events;
        });

    // A module of the size words' largest sizes is read and written whole
    // by an update at an offset (hundreds of megabytes): the reads and
    // updates here run on modules of up to 64 KiB.
    bool small = true;
    for (HUX_FLASH_MODULES module : kModules) {
        UINT32 module_size = 0, module_offset = 0;
        (void)_HuxOxarGetFlashModuleSize(handle, module, &module_size);
        (void)_HuxOxarGetFlashModuleOffset(handle, module, &module_offset);
        small = small && module_size <= 0x10000;
    }
    if ((flags & 0x01) != 0 && small) {
        std::vector<UINT8> buffer(length == 0 ? 1 : length);
        (void)_HuxOxarReadFlashModule(handle, kModules[(flags >> 6) % 3], offset, buffer.data(), length);
    }
    if ((actions & 0x02) != 0 && small) {
        std::vector<UINT8> buffer(length == 0 ? 1 : length, 0x5A);
        const HUX_FLASH_MODULES module = (flags & 0x80) != 0 ? HUX_FLASH_MODULE_NVM : HUX_FLASH_MODULE_OPTION_ROM;
        const HUX_STATUS status = _HuxOxarUpdateFlashModule(handle, module, offset, buffer.data(), length);
        if (status == HUX_SUCCESS && length != 0 && answer.answered != 0) {
            // Done only when an event of the answers confirmed a piece.
            bool confirmed = false;
            for (const sim::AdminEvent& event : answer.events)
                confirmed = confirmed || event.opcode == 0x0703;
            if (!confirmed)
                device_fuzz::Fail(kName, "an update was reported done without a confirming event");
        }
    }
    if ((actions & 0x04) != 0) {
        const HUX_FLASH_MODULES module = (flags & 0x80) != 0 ? HUX_FLASH_MODULE_NVM : HUX_FLASH_MODULE_OPTION_ROM;
        (void)_HuxOxarEraseFlashModuleFpa(handle, module);
    }
    if ((actions & 0x08) != 0) {
        for (const sim::AdminEvent& event : answer.events)
            board.post_event(event);
        (void)_HuxOxarWaitForNvmUpdateCompletion(handle, static_cast<UINT8>(offset), length, length);
    }
    if ((flags & 0x10) == 0)
        ImageLayout(handle, image);

    for (uint16_t opcode : {uint16_t{0x0702}, uint16_t{0x0703}})
        board.firmware().answer(opcode, {});
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        board.set_shadow_word(it->first, it->second);
    // Whatever the events left in the receive ring is taken.
    for (unsigned i = 0; i < 64; ++i) {
        oxar_rq_event_info event{};
        if (oxar_clean_rq_element(adapter.hw, &adapter.hw->adminq, &event, nullptr) == OXAR_ERR_AQ_NO_WORK)
            break;
    }
    adapter.Forget();
    return 0;
}

// An answer descriptor (done, complete) with a return code, then events:
// flags, opcode, return code, parameters (command flags, module pointer,
// length, offset).
Seed& Answers(Seed& seed, uint16_t retval, std::initializer_list<std::array<uint32_t, 5>> events) {
    seed.u16(retval != 0 ? 0x0007 : 0x0003).u16(0x0703).u16(0).u16(retval).u32(0).u32(0).fill(16, 0);
    seed.u8(static_cast<uint8_t>(events.size()));
    for (const auto& e : events) {
        seed.u16(0x0003).u16(static_cast<uint16_t>(e[0])).u16(0).u16(static_cast<uint16_t>(e[1])).u32(0).u32(0);
        seed.u8(0).u8(static_cast<uint8_t>(e[2])).u16(static_cast<uint16_t>(e[3])).u32(e[4]).fill(8, 0);
    }
    return seed;
}

std::vector<uint8_t> ShadowImage(std::vector<std::pair<uint32_t, uint16_t>> changes, uint32_t bytes = 0x11000) {
    std::vector<uint8_t> image(bytes, 0xFF);
    image[0] = 0x40;
    image[1] = 0x00;
    for (const auto& [word, value] : changes)
        if (2 * word + 1 < image.size()) {
            image[2 * word] = static_cast<uint8_t>(value);
            image[2 * word + 1] = static_cast<uint8_t>(value >> 8);
        }
    return image;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The device as it is, a module read, and an image with the option ROM
    // in sector 2 of one sector.
    Seed plain = Seed().u8(0x01).u8(0).u32(0).u16(64);
    Answers(plain, 0, {});
    plain.raw(ShadowImage({{68, 0x8002}, {69, 1}}, 0x3000));
    seeds.push_back(plain.done());
    // An update confirmed by its event; one answered with an error; one
    // whose event names another offset; an erase answered by its event.
    Seed update = Seed().u8(0x10).u8(0).u32(0).u16(0x40);
    Answers(update, 0, {{0x0702, 0, 68, 0, 0}, {0x0703, 0, 68, 0x40, 0}});
    seeds.push_back(update.u8(0xA2).done());
    Seed refused = Seed().u8(0x10).u8(0).u32(0).u16(0x10);
    Answers(refused, 0x0005, {{0x0702, 5, 68, 0, 0}});
    seeds.push_back(refused.u8(0xA2).done());
    Seed other = Seed().u8(0x10).u8(0).u32(0x20).u16(0x20);
    Answers(other, 0, {{0x0001, 0, 0, 0, 0}, {0x0703, 0, 0x20, 0x20, 0x20}});
    seeds.push_back(other.u8(0xA8).done());
    Seed erase = Seed().u8(0x10).u8(0).u32(0).u16(0);
    Answers(erase, 0, {{0x0702, 0, 68, 0, 0}});
    seeds.push_back(erase.u8(0xA4).done());
    // Faults: module pointers empty or past the flash, a size word of
    // 0xFFFF, both bank words invalid; images with the second bank only, a
    // pointer past the image, an image too short for its pointer word.
    Seed device = Seed().u8(0x01).u8(5).u8(66).u16(0xFFFF).u8(67).u16(0xFFFF).u8(68).u16(0x7FFF).u8(69).u16(0x1000);
    device.u8(0).u16(0x00FF).u32(0x10).u16(0x1FFF);
    Answers(device, 0, {});
    seeds.push_back(device.done());
    std::vector<uint8_t> second = ShadowImage({{0, 0xFFFF}, {0x8000 + 66, 0x8001}, {0x8000 + 67, 1}}, 0x12000);
    second[0x10000] = 0x40;
    Seed banks = Seed().u8(0x00).u8(0).u32(0).u16(0);
    Answers(banks, 0, {});
    seeds.push_back(banks.raw(second).done());
    Seed past = Seed().u8(0x00).u8(0).u32(0).u16(0);
    Answers(past, 0, {});
    seeds.push_back(past.raw(ShadowImage({{66, 0x87FF}, {68, 0x0010}}, 0x400)).done());
    Seed short_image = Seed().u8(0x00).u8(0).u32(0).u16(0);
    Answers(short_image, 0, {});
    seeds.push_back(short_image.raw({0x40, 0x00, 0x12}).done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(newest_flash, RunOneInput, Seeds, "layouts and answers")

} // namespace newest_flash_fuzz
