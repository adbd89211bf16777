// The 40-gigabit open, start, stop and release over the capability lists
// the firmware answers: the function's and the device's lists (queue,
// vector, VSI and function counts and ids, any element id) come from the
// input and the firmware stand-in answers them to the open, which sizes
// its queue arrays and vectors from them; a start (once more when the
// first fails), a stop and the release follow. The open answers an error
// or a working adapter (its registers read); the release answers success
// and leaves nothing of the open behind.
//
// Input: the open's flags (tools flags or transmit and receive too), the
// function list, the device list (open_road.h).
#include "open_road.h"
#include "sim_process.h"

namespace fortygig_open_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "fortygig_open";
const sim::PciAddress kAddress = sim::PciAddress::at(0x48, 0);
constexpr UINT32 kOpenFlags[] = {0x60000000u, 0xE0000000u, 0x80000000u, 0xF0000000u};

struct Board {
    std::shared_ptr<sim::FortygigBoard> board;
    sim::FortygigFirmwareSettings sound;
    HUX_DEVICE_LOCATION location{};
};

Board& Get() {
    static Board* const made = [] {
        auto* b = new Board();
        device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
        const sim::FortygigBoardConfig config{};
        b->board = std::make_shared<sim::FortygigBoard>(
            config, sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)}));
        sim::FortygigPlacement placement;
        placement.address = kAddress;
        placement.registers = 0xD0000000ull;
        placement.msix = 0xD0800000ull;
        sim::AddFortygigFunction(*process.bus, placement, b->board);
        b->sound = b->board->firmware().settings();
        b->location = device_fuzz_sim::LibraryLocation(kAddress);
        return b;
    }();
    return *made;
}

int RunOneInput(const uint8_t* data, size_t size) {
    Board& b = Get();
    device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
    Input in(data, size);
    const UINT32 flags = kOpenFlags[in.u8() % std::size(kOpenFlags)];
    const std::vector<device_fuzz_road::Capability> function = device_fuzz_road::ReadList(in);
    const std::vector<device_fuzz_road::Capability> device = device_fuzz_road::ReadList(in);

    sim::FortygigFirmware& firmware = b.board->firmware();
    firmware.reset();
    firmware.settings() = b.sound;
    firmware.settings().function_capabilities = device_fuzz_road::AsList<sim::FortygigCapability>(function);
    firmware.settings().device_capabilities = device_fuzz_road::AsList<sim::FortygigCapability>(device);

    device_fuzz_road::OpenStartRelease(kName, process.host, *process.driver, b.location, flags, 0xB8188);
    b.board->admin_queue(sim::AdminSet::Pf).clear_sent();
    b.board->admin_queue(sim::AdminSet::Tools).clear_sent();
    b.board->admin_queue(sim::AdminSet::Pf).clear_posted();
    b.board->admin_queue(sim::AdminSet::Tools).clear_posted();
    return 0;
}

std::vector<uint8_t> Make(uint8_t flags, const std::vector<sim::FortygigCapability>& function,
                          const std::vector<sim::FortygigCapability>& device) {
    Seed seed;
    seed.u8(flags);
    device_fuzz_road::WriteList(seed, function);
    device_fuzz_road::WriteList(seed, device);
    return seed.done();
}

std::vector<std::vector<uint8_t>> Seeds() {
    const sim::FortygigFirmwareSettings sound{};
    std::vector<std::vector<uint8_t>> seeds;
    // The stand-in's own lists, under every set of open flags.
    for (uint8_t flags = 0; flags < std::size(kOpenFlags); ++flags)
        seeds.push_back(Make(flags, sound.function_capabilities, sound.device_capabilities));
    // Counts beyond what the function owns: queues past its allocation and
    // the queue space, a product that wraps in 32 bits, no queues, vectors
    // beyond the table, VSIs and functions out of range.
    auto with = [&](uint16_t id, uint32_t number, uint32_t logical = 0, uint32_t physical = 0) {
        std::vector<sim::FortygigCapability> list = sound.function_capabilities;
        bool found = false;
        for (sim::FortygigCapability& element : list)
            if (element.id == id) {
                element.number = number;
                element.logical_id = logical;
                element.phys_id = physical;
                found = true;
            }
        if (!found)
            list.push_back({.id = id, .number = number, .logical_id = logical, .phys_id = physical});
        return list;
    };
    seeds.push_back(Make(3, with(0x42, 100000), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x41, 0x4924925), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x42, 0), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x41, 64, 0, 2040), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x43, 0xFFFFFFFF), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x17, 0xFFFF), sound.device_capabilities));
    seeds.push_back(Make(3, with(0x05, 0xFFFFFFFF), sound.device_capabilities));
    seeds.push_back(Make(1, {}, {}));
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_open, RunOneInput, Seeds, "lists")

} // namespace fortygig_open_fuzz
