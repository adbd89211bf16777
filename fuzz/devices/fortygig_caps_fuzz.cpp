// The 40-gigabit capability discovery over lists the firmware writes: the
// list command is sent with a caller buffer as the module sends it, and
// once more with the size the answer asks for when the first try fails;
// the answer's element count, datalen and return code and the elements
// (ids, numbers, logical and physical ids, revisions) come from the input,
// as do the port registers the parse reads back through the debug-read
// command. The parse reads no element past the buffer, whatever the count
// claims.
//
// Input: buffer size, flags (device or function list, whether the first
// try is refused), datalen, element count, four port words, the elements.
#include <cstring>

#include "sim_process.h"

namespace fortygig_caps_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "fortygig_caps";
constexpr uint16_t kDebugRead = 0xFF03;

device_fuzz_sim::FortygigChip& Chip() {
    static device_fuzz_sim::FortygigChip* const chip = new device_fuzz_sim::FortygigChip(kName, 2, 0xFE800000);
    return *chip;
}

struct Answer {
    uint16_t datalen = 0;
    uint32_t count = 0;
    bool refuse_first = false;
    unsigned tries = 0;
    std::vector<uint8_t> list;
    uint32_t ports[4] = {};
    unsigned port = 0;
};

int RunOneInput(const uint8_t* data, size_t size) {
    device_fuzz_sim::FortygigChip& chip = Chip();
    zantor_hw* hw = &chip.hw;
    sim::FortygigFirmware& firmware = chip.board->firmware();
    Input input(data, size);
    const uint16_t buffer_size = static_cast<uint16_t>(input.u16() % 4200u);
    const uint8_t flags = input.u8();
    Answer answer;
    answer.datalen = input.u16();
    answer.count = input.u32();
    answer.refuse_first = (flags & 0x02) != 0;
    for (uint32_t& port : answer.ports)
        port = input.u32();
    answer.list = input.rest();
    const UINT16 opcode =
        (flags & 0x01) != 0 ? zantor_aqc_opc_list_dev_capabilities : zantor_aqc_opc_list_func_capabilities;

    firmware.answer(opcode, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
        reply.set_datalen(answer.datalen);
        reply.set_param32(4, answer.count);
        if (answer.tries++ == 0 && answer.refuse_first)
            reply.set_retval(0x000C); // ENOMEM: the buffer is too small
        reply.data = answer.list;
    });
    firmware.answer(kDebugRead, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
        reply.set_param32(8, answer.ports[answer.port++ % 4]);
        reply.set_param32(12, 0);
    });

    std::vector<uint8_t> buffer(buffer_size == 0 ? 1 : buffer_size);
    UINT16 needed = 0;
    if (zantor_aq_discover_capabilities(hw, buffer.data(), buffer_size, &needed, opcode, nullptr) != ZANTOR_SUCCESS &&
        needed != 0) {
        // Once more with the size the list needs, in a buffer of that size.
        std::vector<uint8_t> again(needed);
        (void)zantor_aq_discover_capabilities(hw, again.data(), needed, &needed, opcode, nullptr);
    }
    firmware.answer(opcode, {});
    firmware.answer(kDebugRead, {});

    const zantor_hw_capabilities& caps = (flags & 0x01) != 0 ? hw->dev_caps : hw->func_caps;
    if (caps.fcoe)
        device_fuzz::Fail(kName, "FCoE is offered after the parse");
    if (hw->num_ports > 4)
        device_fuzz::Fail(kName, "more ports than there are port registers");
    chip.Forget();
    return 0;
}

// One 32-byte element: id, major revision, minor, number, logical id,
// physical id.
Seed& Element(Seed& seed, uint16_t id, uint32_t number, uint32_t logical = 0, uint32_t physical = 0,
              uint8_t major = 1) {
    seed.u16(id).u8(major).u8(0).u32(number).u32(logical).u32(physical).fill(16, 0);
    return seed;
}

Seed Header(uint16_t buffer, uint8_t flags, uint16_t datalen, uint32_t count) {
    Seed seed;
    seed.u16(buffer).u8(flags).u16(datalen).u32(count).u32(0).u32(0).u32(1).u32(1);
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // A function list of the kind the stand-in answers: switch mode, valid
    // functions, VSIs, queues, MSI-X, LEDs, SDPs, MDIO, iWARP, FCoE.
    Seed list = Header(4096, 0, 12 * 32, 12);
    Element(list, 0x01, 1);
    Element(list, 0x05, 0x0F);
    Element(list, 0x17, 384);
    Element(list, 0x41, 64, 0, 0);
    Element(list, 0x42, 64, 0, 0);
    Element(list, 0x43, 129);
    Element(list, 0x61, 1, 0, 2);
    Element(list, 0x62, 1, 0, 200);
    Element(list, 0x63, 1, 2, 1);
    Element(list, 0x51, 1);
    Element(list, 0x21, 1);
    Element(list, 0xF1, 3, 1, 1, 2);
    seeds.push_back(list.done());
    // The device list with DCB, RSS and the protection words.
    Seed device = Header(4096, 1, 4 * 32, 4);
    Element(device, 0x18, 1, 0xFF, 8);
    Element(device, 0x40, 512, 4);
    Element(device, 0x64, 0x1234, 0x5678);
    Element(device, 0x80, 3);
    seeds.push_back(device.done());
    // Faults: a count far past the buffer, a buffer too small answered with
    // the size needed (and a second answer that claims more again), a
    // datalen beyond the ring's buffers, a list cut short.
    Seed claims = Header(64, 0, 64, 0xFFFFFFFF);
    Element(claims, 0x01, 2);
    Element(claims, 0x13, 32, 0);
    seeds.push_back(claims.done());
    Seed small = Header(32, 2, 96, 3);
    Element(small, 0x12, 1);
    Element(small, 0x14, 1);
    Element(small, 0x45, 8000, 100);
    seeds.push_back(small.done());
    seeds.push_back(Header(32, 3, 0xFFFF, 200).fill(32, 0x61).done());
    seeds.push_back(Header(100, 0, 100, 4).fill(40, 0x08).done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_caps, RunOneInput, Seeds, "lists")

} // namespace fortygig_caps_fuzz
