// The 40-gigabit admin queue's receive path over events the firmware
// writes: the stand-in posts events into the receive ring (their data in
// the slots' buffers), the device then writes the input's descriptor over
// each slot (flags, opcode, datalen, return code, cookie, parameters), and
// the receive ring is drained through the chip layer's clean routine and
// the module's receive operation with the caller buffer sizes the input
// names. The copy never passes either buffer, the pending count stays
// inside the ring, and the drain ends within the ring's length.
//
// Input: caller buffer size, a receive-head fault, then events: 32
// descriptor bytes, a data length and the data.
#include <cstring>

#include "module5/zantor_i.h"
#include "sim_process.h"

namespace fortygig_event_fuzz {
namespace {

using device_fuzz_sim::Input;
using device_fuzz_sim::Seed;

constexpr const char* kName = "fortygig_event";
constexpr unsigned kMaxEvents = 6;

device_fuzz_sim::FortygigChip& Chip() {
    static device_fuzz_sim::FortygigChip* const chip = [] {
        auto* made = new device_fuzz_sim::FortygigChip(kName, 1, 0xFE400000);
        // The module's receive operation finds the chip record through the
        // adapter's interface pointer, whose first member it is.
        made->adapter->handle()->AdapterInterface = &made->hw;
        return made;
    }();
    return *chip;
}

// Cleans one element with a caller buffer of `capacity` bytes (through the
// module's operation when `module` is set); false when the ring is empty.
bool CleanOne(zantor_hw* hw, HUX_ADAPTER_HANDLE handle, UINT16 capacity, bool module) {
    std::vector<UINT8> message(capacity == 0 ? 1 : capacity);
    if (module) {
        UINT8 desc[sizeof(zantor_aq_desc)];
        UINT32 pending = 0;
        const HUX_STATUS status =
            _HuxZantorReceiveAdminQCmd(handle, desc, sizeof(desc), message.data(), capacity, &pending);
        if (pending > hw->aq.arq.count)
            device_fuzz::Fail(kName, "the module's receive reports more pending events than the ring holds");
        // A refusal of a head the ring does not have ends the drain as well.
        const UINT32 head = zantor_rd32(hw, hw->aq.arq.head) & ZANTOR_ARQH_MASK;
        return status != hux_zantor::kNoReceivePending && head < hw->aq.arq.count;
    }
    zantor_arq_event_info event{};
    event.buf_len = capacity;
    event.msg_buf = capacity == 0 ? nullptr : message.data();
    UINT16 pending = 0;
    const zantor_status_code status = zantor_clean_arq_element(hw, &event, &pending);
    if (event.msg_len > capacity)
        device_fuzz::Fail(kName, "an event's length passes the caller's buffer");
    if (event.msg_len > hw->aq.arq_buf_size)
        device_fuzz::Fail(kName, "an event's length passes the slot's buffer");
    if (pending > hw->aq.arq.count)
        device_fuzz::Fail(kName, "more pending events than the ring holds");
    return status == ZANTOR_SUCCESS || status == ZANTOR_ERR_ADMIN_QUEUE_ERROR;
}

int RunOneInput(const uint8_t* data, size_t size) {
    device_fuzz_sim::FortygigChip& chip = Chip();
    zantor_hw* hw = &chip.hw;
    sim::FortygigBoard& board = *chip.board;
    Input input(data, size);
    const UINT16 capacity = static_cast<UINT16>(input.u16() % 4200u);
    const uint8_t fault = input.u8();
    const bool module = (fault & 0x40) != 0;

    unsigned posted = 0;
    while (input.left() >= 32 && posted < kMaxEvents) {
        const std::vector<uint8_t> descriptor = input.bytes(32);
        const uint16_t length = static_cast<uint16_t>(input.u16() % 4200u);
        sim::AdminEvent event;
        event.opcode = 0x0703;
        event.data = input.bytes(length);
        const uint32_t slot = zantor_rd32(hw, hw->aq.arq.head) & ZANTOR_ARQH_MASK;
        board.post_event(std::move(event));
        // The device's own descriptor over the slot it just filled.
        if (slot < hw->aq.arq.count)
            (void)board.dma().write(hw->aq.arq.desc_buf.pa + 32ull * slot, descriptor.data(), descriptor.size());
        ++posted;
    }
    if ((fault & 0x0F) == 0x0F)
        board.faults().receive_head_reads = static_cast<uint32_t>(fault >> 4) * 3u;

    // Every posted event is taken within the ring's length, then the ring
    // answers that nothing is left.
    unsigned taken = 0;
    while (CleanOne(hw, chip.adapter->handle(), capacity, module)) {
        if (++taken > hw->aq.arq.count + 1u)
            device_fuzz::Fail(kName, "the receive ring does not drain");
    }
    board.faults().receive_head_reads.reset();
    while (CleanOne(hw, chip.adapter->handle(), 16, false)) {
        if (++taken > 2u * hw->aq.arq.count + 2u)
            device_fuzz::Fail(kName, "the receive ring does not drain");
    }
    chip.Forget();
    return 0;
}

// An event descriptor: flags, opcode, datalen, return code, cookies and
// parameters (the buffer address left 0; the library uses its own).
Seed Event(Seed seed, uint16_t flags, uint16_t opcode, uint16_t datalen, uint16_t retval, std::vector<uint8_t> params,
           std::vector<uint8_t> data) {
    params.resize(16, 0);
    seed.u16(flags).u16(opcode).u16(datalen).u16(retval).u32(0).u32(0).raw(params);
    seed.u16(static_cast<uint16_t>(data.size())).raw(data);
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> update = {0x01, 0x00, 0x02, 0x00, 0x40, 0x00, 0x00, 0x00};
    // An NVM-update completion as the stand-in posts it, on both roads.
    seeds.push_back(Event(Seed().u16(4096).u8(0), 0x0003, 0x0703, 0, 0, update, {}).done());
    seeds.push_back(Event(Seed().u16(4096).u8(0x40), 0x0003, 0x0703, 0, 0, update, {}).done());
    // A link event with data, an error event, and a datalen past the data,
    // the slot buffer and the caller's buffer.
    seeds.push_back(Event(Seed().u16(64).u8(0), 0x1003, 0x0607, 32, 0, {}, std::vector<uint8_t>(32, 0x21)).done());
    seeds.push_back(Event(Seed().u16(64).u8(0), 0x0007, 0x0703, 0, 0x0002, update, {}).done());
    seeds.push_back(Event(Seed().u16(8).u8(0), 0x1003, 0x0607, 0xFFFF, 0, {}, std::vector<uint8_t>(16, 0x33)).done());
    seeds.push_back(
        Event(Seed().u16(0).u8(0x40), 0x1003, 0x0607, 4096, 0, {}, std::vector<uint8_t>(4096, 0x44)).done());
    // A receive head the ring does not have.
    seeds.push_back(Event(Seed().u16(64).u8(0xFF), 0x0003, 0x0703, 0, 0, update, {}).done());
    // Many events in a row.
    Seed many = Seed().u16(128).u8(0);
    for (int i = 0; i < 6; ++i)
        many = Event(many, 0x0003, static_cast<uint16_t>(0x0700 + i), 8, 0, update, std::vector<uint8_t>(8, 0x55));
    seeds.push_back(many.done());
    return seeds;
}

} // namespace

HUX_DEVICE_FUZZ_TARGET(fortygig_event, RunOneInput, Seeds, "events")

} // namespace fortygig_event_fuzz
