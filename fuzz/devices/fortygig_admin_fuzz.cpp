// The 40-gigabit admin queue's send path over answers the firmware writes:
// one command wrapper of the chip layer is sent, and the firmware stand-in
// answers it with the input's descriptor (flags, opcode, datalen, return
// code, cookie, parameters) and the input's bytes in the indirect buffer.
// The send path copies the written-back slot and buffer to the caller and
// the wrapper reads its results out of them; afterwards the ring must still
// carry an ordinary command.
//
// Input: a wrapper selector, a buffer size, the 32 descriptor bytes of the
// answer, then the buffer bytes.
#include <array>
#include <cstring>

#include "sim_process.h"

namespace fortygig_admin_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "fortygig_admin";

// Opcodes whose answers the input takes over.
constexpr std::array<uint16_t, 13> kOpcodes = {0x0001, 0x0107, 0x0200, 0x0204, 0x0212, 0x0600, 0x0607,
                                               0x0701, 0x0704, 0x0A00, 0xFF02, 0xFF03, 0xFF08};

device_fuzz_sim::FortygigChip& Chip() {
    static device_fuzz_sim::FortygigChip* const chip = new device_fuzz_sim::FortygigChip(kName, 0, 0xFE000000);
    return *chip;
}

struct Answer {
    sim::AdminDescriptor descriptor{};
    std::vector<uint8_t> data;
};

void Take(Answer& answer, bool take) {
    sim::FortygigFirmware& firmware = Chip().board->firmware();
    for (uint16_t opcode : kOpcodes) {
        if (take)
            firmware.answer(opcode, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
                reply.descriptor = answer.descriptor;
                reply.data = answer.data;
            });
        else
            firmware.answer(opcode, {});
    }
}

int RunOneInput(const uint8_t* data, size_t size) {
    device_fuzz_sim::FortygigChip& chip = Chip();
    zantor_hw* hw = &chip.hw;
    Input input(data, size);
    const uint8_t selector = input.u8();
    const uint16_t buffer_size = static_cast<uint16_t>(input.u16() % 4200u);
    Answer answer;
    const std::vector<uint8_t> descriptor = input.bytes(32);
    if (!descriptor.empty())
        std::memcpy(answer.descriptor.data(), descriptor.data(), descriptor.size());
    answer.data = input.rest();

    // The caller's buffer, exactly the size it names (ASan guards its ends).
    std::vector<uint8_t> buffer(buffer_size == 0 ? 1 : buffer_size);
    Take(answer, true);
    switch (selector % 13) {
    case 0: {
        zantor_aq_desc desc;
        zantor_fill_default_direct_cmd_desc(&desc, 0xFF02);
        desc.flags |= ZANTOR_AQ_FLAG_BUF;
        if ((selector & 0x80) != 0)
            desc.flags |= ZANTOR_AQ_FLAG_RD;
        (void)zantor_asq_send_command(hw, &desc, buffer.data(), buffer_size, nullptr);
        break;
    }
    case 1: {
        UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
        UINT32 build = 0;
        (void)zantor_aq_get_firmware_version(hw, &fw_major, &fw_minor, &build, &api_major, &api_minor, nullptr);
        break;
    }
    case 2: {
        UINT16 next = 0;
        (void)zantor_aq_get_switch_config(hw, buffer.data(), buffer_size, &next, nullptr);
        break;
    }
    case 3:
        (void)zantor_aq_read_nvm(hw, selector, 0, buffer_size, buffer.data(), TRUE, nullptr);
        break;
    case 4: {
        UINT16 count = 0;
        (void)zantor_aq_read_nvm_config(hw, 2, 0x12, buffer.data(), buffer_size, &count, nullptr);
        break;
    }
    case 5: {
        UINT16 returned = 0;
        UINT8 next_table = 0;
        UINT32 next_index = 0;
        (void)zantor_aq_debug_dump(hw, 1, 2, 0, buffer_size, buffer.data(), &returned, &next_table, &next_index,
                                   nullptr);
        break;
    }
    case 6: {
        UINT16 local = 0, remote = 0;
        (void)zantor_aq_get_lldp_mib(hw, 0, 0, buffer.data(), buffer_size, &local, &remote, nullptr);
        break;
    }
    case 7: {
        UINT16 flags = 0;
        zantor_aqc_mac_address_read_data addresses{};
        (void)zantor_aq_mac_address_read(hw, &flags, &addresses, nullptr);
        break;
    }
    case 8: {
        zantor_link_status link{};
        (void)zantor_aq_get_link_info(hw, (selector & 0x80) != 0 ? TRUE : FALSE, &link, nullptr);
        break;
    }
    case 9: {
        zantor_aq_get_phy_abilities_resp abilities{};
        (void)zantor_aq_get_phy_capabilities(hw, FALSE, (selector & 0x80) != 0 ? TRUE : FALSE, &abilities, nullptr);
        break;
    }
    case 10: {
        UINT64 value = 0;
        (void)zantor_aq_debug_read_register(hw, 0xB8120, &value, nullptr);
        break;
    }
    case 11: {
        UINT8 entries = 0;
        const UINT16 count = static_cast<UINT16>(buffer_size / sizeof(zantor_aqc_switch_resource_alloc_element_resp));
        std::vector<zantor_aqc_switch_resource_alloc_element_resp> elements(count == 0 ? 1 : count);
        (void)zantor_aq_get_switch_resource_alloc(hw, &entries, elements.data(), count, nullptr);
        break;
    }
    default: {
        zantor_vsi_context context{};
        context.seid = 0x200;
        (void)zantor_aq_get_vsi_params(hw, &context);
        break;
    }
    }
    Take(answer, false);

    // Whatever the answer did, the ring still serves the next command.
    UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
    UINT32 build = 0;
    if (zantor_aq_get_firmware_version(hw, &fw_major, &fw_minor, &build, &api_major, &api_minor, nullptr) !=
        ZANTOR_SUCCESS)
        device_fuzz::Fail(kName, "the admin queue no longer serves a plain command after an answer");
    chip.Forget();
    return 0;
}

// A done answer: flags done and complete, the opcode, datalen and return
// code given, parameters from `params`.
Seed Answered(uint8_t selector, uint16_t buffer, uint16_t opcode, uint16_t datalen, uint16_t retval = 0,
              std::vector<uint8_t> params = {}) {
    Seed seed;
    seed.u8(selector).u16(buffer);
    seed.u16(static_cast<uint16_t>(0x0003 | (retval != 0 ? 0x0004 : 0) | (datalen != 0 ? 0x1000 : 0)));
    seed.u16(opcode).u16(datalen).u16(retval).u32(0).u32(0);
    params.resize(16, 0);
    seed.raw(params);
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The stand-in's own answers: a version, a switch page of three
    // elements, an NVM read, the LLDP lengths.
    seeds.push_back(Answered(1, 0, 0x0001, 0, 0, {0, 0, 0, 0, 0xA5, 0xB7, 0, 0, 4, 0, 53, 0, 1, 0, 5, 0}).done());
    seeds.push_back(Answered(2, 512, 0x0200, 0x58, 0, {0, 0, 0, 0})
                        .u16(3)
                        .u16(3)
                        .u32(0)
                        .raw({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                        .raw({17, 0, 16, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                        .raw({19, 0, 0x90, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                        .done());
    seeds.push_back(Answered(3, 64, 0x0701, 64).fill(64, 0x5A).done());
    seeds.push_back(Answered(6, 256, 0x0A00, 256, 0, {0, 0, 0x40, 0, 0x80, 0}).fill(256, 1).done());
    // Faults: a datalen larger than the buffer sent, an error answer with
    // data, a buffer larger than the ring's slots, a dump that claims more
    // than was asked for, a resource list that names more entries than
    // there is room for.
    seeds.push_back(Answered(0, 16, 0xFF02, 0xFFFF).fill(64, 0xEE).done());
    seeds.push_back(Answered(0x80, 100, 0xFF02, 100, 0x000C).fill(100, 0x11).done());
    seeds.push_back(Answered(0, 4199, 0xFF02, 4096).done());
    seeds.push_back(Answered(5, 32, 0xFF08, 0x2000, 0, {0, 7, 0, 0, 1, 0, 0, 0}).fill(32, 2).done());
    seeds.push_back(Answered(11, 24, 0x0204, 24, 0, {200}).fill(24, 3).done());
    seeds.push_back(Answered(4, 10, 0x0704, 10, 0, {0, 0, 0xFF, 0xFF}).fill(10, 4).done());
    seeds.push_back(Answered(8, 0, 0x0607, 0, 0, {0, 0, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).done());
    seeds.push_back(Answered(12, 0, 0x0212, 0x200).fill(0x80, 0x77).done());
    // Found by fuzzing: a link answer whose PHY type and speed bytes are
    // 0xFF (values no table names) was loaded into an enumeration that
    // could not hold them.
    seeds.push_back({0x08, 0x00, 0x00, 0x03, 0x00, 0x07, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_admin, RunOneInput, Seeds, "answers")

} // namespace fortygig_admin_fuzz
