// The newest family's open and release over the control-queue answers the
// firmware writes: the open brings the admin queue up and checks the
// firmware's version answer (its interface version decides whether the
// queue stays up), and a failed bring-up shuts the queue down again. The
// version answer comes from the input, either as the stand-in's answer with
// the input's versions or as the input's own descriptor (flags, return
// code, datalen, parameters), or never comes; the queue shutdown is
// answered with the input's return code. The open answers an error or a
// working adapter (its registers read); the release answers success and
// leaves nothing of the open behind.
//
// Input: the open's flags, the answer's form, the versions (rom, build,
// branch, firmware major, minor, patch, interface branch, major, minor,
// patch), the descriptor (flags, return code, datalen, 16 parameter
// bytes), the shutdown's return code.
#include "newest_setup.h"
#include "open_road.h"

namespace newest_open_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "newest_open";
const sim::PciAddress kAddress = sim::PciAddress::at(0x49, 0);
constexpr UINT32 kOpenFlags[] = {0x60000000u, 0xF0000000u, 0x20000000u, 0x60000020u, 0x40000000u};
constexpr uint16_t kGetVersion = 0x0001, kQueueShutdown = 0x0003;

enum Form : uint8_t { kVersions = 0, kDescriptor = 1, kNever = 2 };

struct Board {
    std::shared_ptr<sim::NewestBoard> board;
    sim::NewestFirmware::Versions sound;
    HUX_DEVICE_LOCATION location{};
};

Board& Get() {
    static Board* const made = [] {
        auto* b = new Board();
        device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
        b->board = std::make_shared<sim::NewestBoard>();
        sim::NewestPlacement placement;
        placement.address = kAddress;
        placement.registers = 0xC0000000ull;
        sim::AddNewestFunction(*process.bus, placement, b->board);
        b->sound = b->board->firmware().versions();
        b->location = device_fuzz_sim::LibraryLocation(kAddress);
        return b;
    }();
    return *made;
}

struct Answer {
    uint16_t flags = 0, retval = 0, datalen = 0;
    uint8_t params[16] = {};
    uint16_t shutdown_retval = 0;
};

int RunOneInput(const uint8_t* data, size_t size) {
    Board& b = Get();
    device_fuzz_sim::Process& process = device_fuzz_sim::TheProcess();
    Input in(data, size);
    const UINT32 flags = kOpenFlags[in.u8() % std::size(kOpenFlags)];
    const uint8_t form = in.u8() % 3;
    sim::NewestFirmware& firmware = b.board->firmware();
    firmware.reset();
    firmware.clear_faults();
    sim::NewestFirmware::Versions& versions = firmware.versions();
    versions.rom = in.u32();
    versions.build = in.u32();
    versions.branch = in.u8();
    versions.fw_major = in.u8();
    versions.fw_minor = in.u8();
    versions.fw_patch = in.u8();
    versions.api_branch = in.u8();
    versions.api_major = in.u8();
    versions.api_minor = in.u8();
    versions.api_patch = in.u8();
    Answer answer;
    answer.flags = in.u16();
    answer.retval = in.u16();
    answer.datalen = in.u16();
    for (uint8_t& byte : answer.params)
        byte = in.u8();
    answer.shutdown_retval = in.u16();

    if (form == kDescriptor)
        firmware.answer(kGetVersion, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
            sim::AdminPut16(reply.descriptor, sim::admin_field::kFlags, answer.flags);
            sim::AdminPut16(reply.descriptor, sim::admin_field::kRetval, answer.retval);
            reply.set_datalen(answer.datalen);
            for (unsigned i = 0; i < 16; ++i)
                reply.set_param8(i, answer.params[i]);
        });
    else if (form == kNever)
        firmware.fault(kGetVersion).never = true;
    if (answer.shutdown_retval != 0)
        firmware.fault(kQueueShutdown).retval = answer.shutdown_retval;

    device_fuzz_road::OpenStartRelease(kName, process.host, *process.driver, b.location, flags, 0xB8188);
    firmware.answer(kGetVersion, {});
    firmware.clear_faults();
    versions = b.sound;
    b.board->admin_queue().clear_sent();
    b.board->admin_queue().clear_posted();
    return 0;
}

std::vector<uint8_t> Make(uint8_t flags, uint8_t form, const sim::NewestFirmware::Versions& v,
                          uint16_t descriptor_flags = 3, uint16_t retval = 0, uint16_t shutdown = 0) {
    Seed seed;
    seed.u8(flags).u8(form).u32(v.rom).u32(v.build);
    seed.u8(v.branch).u8(v.fw_major).u8(v.fw_minor).u8(v.fw_patch);
    seed.u8(v.api_branch).u8(v.api_major).u8(v.api_minor).u8(v.api_patch);
    seed.u16(descriptor_flags).u16(retval).u16(0);
    seed.u32(v.rom).u32(v.build);
    seed.u8(v.branch).u8(v.fw_major).u8(v.fw_minor).u8(v.fw_patch);
    seed.u8(v.api_branch).u8(v.api_major).u8(v.api_minor).u8(v.api_patch);
    seed.u16(shutdown);
    return seed.done();
}

std::vector<std::vector<uint8_t>> Seeds() {
    const sim::NewestFirmware::Versions sound{};
    std::vector<std::vector<uint8_t>> seeds;
    // The stand-in's own answer under every set of open flags, and as a
    // descriptor of the input's.
    for (uint8_t flags = 0; flags < std::size(kOpenFlags); ++flags)
        seeds.push_back(Make(flags, kVersions, sound));
    seeds.push_back(Make(0, kDescriptor, sound));
    // Interface versions the open refuses or warns of, a refused version
    // command, a written-back descriptor without its done flag, an error
    // flag over return code 0, no answer at all, a refused shutdown.
    sim::NewestFirmware::Versions newer = sound;
    newer.api_major = 2;
    seeds.push_back(Make(0, kVersions, newer));
    seeds.push_back(Make(0, kDescriptor, newer, 3, 0, 5));
    sim::NewestFirmware::Versions older = sound;
    older.api_major = 0;
    older.api_minor = 0;
    seeds.push_back(Make(1, kVersions, older));
    seeds.push_back(Make(0, kDescriptor, sound, 3, 5));
    seeds.push_back(Make(0, kDescriptor, sound, 0));
    seeds.push_back(Make(0, kDescriptor, sound, 7, 0));
    seeds.push_back(Make(1, kNever, sound, 3, 0, 12));
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(newest_open, RunOneInput, Seeds, "answers")

} // namespace newest_open_fuzz
