// The newest family's control queue over answers and events the firmware
// writes: one command wrapper of the chip layer is sent on the opened
// adapter's admin queue and the firmware stand-in answers it with the
// input's descriptor (flags, opcode, datalen, return code, parameters) and
// the input's bytes in the attached buffer; the wrapper unpacks its results
// (versions, capability elements, addresses, VSI properties, PHY types,
// register values), and a queue context the answer carries is unpacked by
// the receive-queue context table. Then the input's events are posted and
// the receive side is drained, through the chip layer with the caller
// buffer the input names and through the module's receive operation. The
// send ring still carries a plain command afterwards; the copies stay in
// the buffers; the drain ends within the ring's length.
//
// Input: selector, buffer size, the 32 answer descriptor bytes, a data
// length and the answer data, then events (32 descriptor bytes, data
// length, data).
#include <array>
#include <cstring>
#include <initializer_list>

#include "newest_setup.h"

namespace newest_controlq_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "newest_controlq";
constexpr uint16_t kOpcodes[] = {0x0001, 0x000A, 0x000B, 0x0107, 0x0204, 0x0208, 0x0212,
                                 0x0281, 0x0600, 0x0701, 0xFF03, 0xFF07, 0xFF02};
constexpr unsigned kMaxEvents = 6;

device_fuzz_sim::NewestAdapter& Adapter() {
    static device_fuzz_sim::NewestAdapter* const adapter = new device_fuzz_sim::NewestAdapter(kName, 0x42, 0xC0000000);
    return *adapter;
}

struct Answer {
    sim::AdminDescriptor descriptor{};
    std::vector<uint8_t> data;
};

void Send(oxar_hw* hw, uint8_t selector, std::vector<uint8_t>& buffer, uint16_t size) {
    switch (selector % 12) {
    case 0: {
        oxar_aq_desc desc;
        oxar_fill_default_direct_cmd_desc(&desc, 0xFF02);
        desc.flags |= OXAR_AQ_FLAG_BUF;
        (void)oxar_sq_send_command(hw, &hw->adminq, &desc, buffer.data(), size, nullptr);
        break;
    }
    case 1:
        (void)oxar_aq_get_fw_version(hw, nullptr);
        break;
    case 2: {
        UINT16 data_size = 0;
        (void)oxar_aq_discover_capabilities(hw, buffer.data(), size, &data_size,
                                            (selector & 0x80) != 0 ? 0x000B : 0x000A, nullptr);
        break;
    }
    case 3:
        (void)oxar_aq_manage_mac_read(hw, buffer.data(), size, nullptr);
        break;
    case 4: {
        oxar_vsi_ctx context{};
        context.vsi_num = 3;
        (void)oxar_aq_get_vsi_params(hw, &context, nullptr);
        break;
    }
    case 5: {
        std::vector<UINT8> abilities(536);
        (void)oxar_aq_get_phy_capabilities(hw, 0, FALSE, (selector & 0x80) != 0 ? TRUE : FALSE, abilities.data(),
                                           nullptr);
        break;
    }
    case 6:
        (void)oxar_aq_read_nvm(hw, selector, 0, size, buffer.data(), TRUE, nullptr);
        break;
    case 7: {
        UINT64 value = 0;
        (void)oxar_aq_debug_read_register(hw, 0xB8120, &value, nullptr);
        break;
    }
    case 8: {
        UINT32 value = 0;
        (void)oxar_aq_debug_modify_register(hw, 0xB8120, 1, 2, &value, nullptr);
        break;
    }
    case 9: {
        UINT32 broadcast = 0, multicast = 0, control = 0;
        (void)oxar_aq_get_storm_control(hw, &broadcast, &multicast, &control);
        break;
    }
    case 10: {
        UINT16 switch_id = 0, counter_id = 0;
        (void)oxar_alloc_switch(hw, (selector & 0x80) != 0 ? TRUE : FALSE, &switch_id, &counter_id);
        break;
    }
    default: {
        // A queue context the firmware hands back, unpacked field by field.
        (void)oxar_aq_read_nvm(hw, 0, 0, OXAR_RXQ_CTX_BYTES, buffer.data(), TRUE, nullptr);
        oxar_rlan_ctx context{};
        (void)oxar_get_ctx(buffer.data(), reinterpret_cast<UINT8*>(&context), oxar_rlan_ctx_info);
        break;
    }
    }
}

// Cleans one event with a caller buffer of `capacity` bytes; false when the
// ring has nothing (more) to give.
bool CleanOne(oxar_hw* hw, HUX_ADAPTER_HANDLE handle, UINT16 capacity, bool module) {
    std::vector<UINT8> message(capacity == 0 ? 1 : capacity);
    if (module) {
        UINT8 desc[sizeof(oxar_aq_desc)];
        UINT32 pending = 0;
        const HUX_STATUS status =
            _HuxOxarReceiveAdminQCmd(handle, desc, sizeof(desc), message.data(), capacity, &pending);
        if (pending > hw->adminq.rq.count)
            device_fuzz::Fail(kName, "the module's receive reports more pending events than the ring holds");
        const UINT32 head = oxar_rd32(hw, hw->adminq.rq.head) & hw->adminq.rq.head_mask;
        return status != 0xC86A2023u && head < hw->adminq.rq.count;
    }
    oxar_rq_event_info event{};
    event.buf_len = capacity;
    event.msg_buf = capacity == 0 ? nullptr : message.data();
    UINT16 pending = 0;
    const oxar_status_code status = oxar_clean_rq_element(hw, &hw->adminq, &event, &pending);
    if (event.msg_len > capacity)
        device_fuzz::Fail(kName, "an event's length passes the caller's buffer");
    if (event.msg_len > hw->adminq.rq_buf_size)
        device_fuzz::Fail(kName, "an event's length passes the entry's buffer");
    if (pending > hw->adminq.rq.count)
        device_fuzz::Fail(kName, "more pending events than the ring holds");
    return status == OXAR_SUCCESS || status == OXAR_ERR_AQ_ERROR;
}

int RunOneInput(const uint8_t* data, size_t size) {
    device_fuzz_sim::NewestAdapter& adapter = Adapter();
    oxar_hw* hw = adapter.hw;
    sim::NewestBoard& board = *adapter.board;
    Input input(data, size);
    const uint8_t selector = input.u8();
    const uint16_t buffer_size = static_cast<uint16_t>(input.u16() % 4200u);
    Answer answer;
    const std::vector<uint8_t> descriptor = input.bytes(32);
    if (!descriptor.empty())
        std::memcpy(answer.descriptor.data(), descriptor.data(), descriptor.size());
    answer.data = input.bytes(input.u16() % 4200u);

    for (uint16_t opcode : kOpcodes)
        board.firmware().answer(opcode, [&answer](const sim::AdminCommand&, sim::AdminReply& reply) {
            reply.descriptor = answer.descriptor;
            reply.data = answer.data;
        });
    std::vector<uint8_t> buffer(std::max<size_t>(buffer_size, OXAR_RXQ_CTX_BYTES));
    Send(hw, selector, buffer, buffer_size);
    for (uint16_t opcode : kOpcodes)
        board.firmware().answer(opcode, {});
    if (oxar_aq_get_fw_version(hw, nullptr) != OXAR_SUCCESS)
        device_fuzz::Fail(kName, "the control queue no longer serves a plain command after an answer");

    // The events, each slot's descriptor then written over by the device.
    for (unsigned posted = 0; input.left() >= 32 && posted < kMaxEvents; ++posted) {
        const std::vector<uint8_t> event_descriptor = input.bytes(32);
        sim::AdminEvent event;
        event.opcode = 0x0703;
        event.data = input.bytes(input.u16() % 4200u);
        const uint32_t slot = oxar_rd32(hw, hw->adminq.rq.head) & hw->adminq.rq.head_mask;
        board.post_event(std::move(event));
        if (slot < hw->adminq.rq.count)
            (void)board.dma().write(hw->adminq.rq.desc_buf.pa + 32ull * slot, event_descriptor.data(),
                                    event_descriptor.size());
    }
    const UINT16 capacity = static_cast<UINT16>(1u + (selector & 0x3Fu) * 70u);
    unsigned taken = 0;
    while (CleanOne(hw, adapter.handle, capacity, (selector & 0x40) != 0)) {
        if (++taken > hw->adminq.rq.count + 1u)
            device_fuzz::Fail(kName, "the receive ring does not drain");
    }
    adapter.Forget();
    return 0;
}

Seed Answered(uint8_t selector, uint16_t buffer, uint16_t opcode, uint16_t datalen, uint16_t retval,
              std::vector<uint8_t> params, std::vector<uint8_t> data) {
    Seed seed;
    seed.u8(selector).u16(buffer);
    seed.u16(static_cast<uint16_t>(0x0003 | (retval != 0 ? 0x0004 : 0) | (datalen != 0 ? 0x1000 : 0)));
    seed.u16(opcode).u16(datalen).u16(retval).u32(0).u32(0);
    params.resize(16, 0);
    seed.raw(params);
    seed.u16(static_cast<uint16_t>(data.size())).raw(data);
    return seed;
}

Seed& Event(Seed& seed, uint16_t flags, uint16_t opcode, uint16_t datalen, uint16_t retval, std::vector<uint8_t> params,
            std::vector<uint8_t> data) {
    params.resize(16, 0);
    seed.u16(flags).u16(opcode).u16(datalen).u16(retval).u32(0).u32(0).raw(params);
    seed.u16(static_cast<uint16_t>(data.size())).raw(data);
    return seed;
}

// Capability elements: id, versions, number, logical and physical ids.
std::vector<uint8_t> Elements(std::initializer_list<std::array<uint32_t, 4>> list) {
    Seed seed;
    for (const auto& e : list)
        seed.u16(static_cast<uint16_t>(e[0])).u8(1).u8(0).u32(e[1]).u32(e[2]).u32(e[3]).fill(16, 0);
    return seed.done();
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The stand-in's kind of answers: versions, a function capability list,
    // the MAC addresses, a context image.
    seeds.push_back(Answered(1, 0, 0x0001, 0, 0, {0, 0, 0, 0, 0x10, 0x20, 0, 0, 1, 3, 5, 0, 0, 1, 7, 0}, {}).done());
    const std::vector<uint8_t> caps = Elements({{0x01, 1, 0, 0}, {0x41, 64, 0, 0}, {0x61, 1, 0, 3}, {0x62, 1, 0, 7}});
    seeds.push_back(Answered(2, 4096, 0x000A, static_cast<uint16_t>(caps.size()), 0, {0, 0, 0, 0, 4}, caps).done());
    seeds.push_back(Answered(3, 24, 0x0107, 24, 0, {0xF0},
                             {0, 0x1B, 0x21, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0x21, 4, 5, 6, 0, 0x1B, 0x21, 7, 8, 9})
                        .done());
    seeds.push_back(Answered(11, 32, 0x0701, 32, 0, {}, std::vector<uint8_t>(32, 0xA5)).done());
    // Faults: a count far past the list, a PIN past the tables, a datalen
    // past the buffer, an error answer, a buffer past the ring's slots, and
    // events with datalen past their data and an error flag.
    const std::vector<uint8_t> pins = Elements({{0x61, 1, 0, 200}, {0x62, 1, 0, 9}});
    seeds.push_back(Answered(0x82, 64, 0x000B, 0xFFFF, 0, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, pins).done());
    seeds.push_back(Answered(6, 16, 0x0701, 0x2000, 0, {}, std::vector<uint8_t>(64, 0x33)).done());
    seeds.push_back(Answered(5, 0, 0x0600, 536, 0x0005, {}, std::vector<uint8_t>(536, 0x44)).done());
    seeds.push_back(Answered(0, 4199, 0xFF02, 0, 0, {}, {}).done());
    Seed events = Answered(0x41, 0, 0x0001, 0, 0, {}, {});
    Event(events, 0x1003, 0x0703, 0xFFFF, 0, {0, 0, 2, 0, 0x40}, std::vector<uint8_t>(16, 0x55));
    Event(events, 0x0007, 0x0702, 0, 0x0002, {}, {});
    Event(events, 0x1003, 0x0703, 4096, 0, {}, std::vector<uint8_t>(4096, 0x66));
    seeds.push_back(events.done());
    // An event whose datalen passes the entry's buffer, taken into a
    // caller buffer larger than the entry's (selector 0x3F: 4411 bytes).
    Seed long_event = Answered(0x3F, 0, 0x0001, 0, 0, {}, {});
    Event(long_event, 0x1003, 0x0703, 0xFFFF, 0, {}, std::vector<uint8_t>(64, 0x77));
    seeds.push_back(long_event.done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(newest_controlq, RunOneInput, Seeds, "answers")

} // namespace newest_controlq_fuzz
