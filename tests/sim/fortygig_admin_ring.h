// The 40-gigabit board's admin rings driven by hand: both rings of a
// register set in host RAM, 32-byte descriptors written and read raw, a
// 4 KB buffer per slot.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "tests/module5/fortygig_fixture.h"

namespace fortygig_ring_test {

// One RAM block backs everything: the send ring at offset 0, the receive ring at 0x1000, 32 send
// buffers from 0x2000 and 32 receive buffers from 0x22000. BringUp has to come first, since it
// picks the register set and ring size that Place, Kick and the head readers then use. Send runs
// Place, Kick and Slot in one go.
class AdminRingTest : public fortygig_test::FortygigBoardTest {
  protected:
    // Also divides the buffer area, so BringUp must not get more entries than this: send slot 32
    // would have the address of receive buffer 0.
    static constexpr unsigned kSlots = 32;
    static constexpr uint32_t kBufferBytes = 4096;

    void SetUp() override {
        FortygigBoardTest::SetUp();
        base_ = host.physical().reserve(kBytes);
        ram_ = host.physical().add_ram(base_, kBytes);
        // Slots and buffers that nothing has written yet read as zero.
        std::memset(ram_, 0, kBytes);
    }

    static const sim::AdminRegisters& Registers(sim::AdminSet set) {
        return set == sim::AdminSet::Tools ? sim::kToolsAdminRegisters : sim::kPfAdminRegisters;
    }
    uint64_t SendRing() const { return base_; }
    uint64_t ReceiveRing() const { return base_ + 0x1000; }
    uint64_t SendBuffer(unsigned slot) const { return base_ + 0x2000 + kBufferBytes * slot; }
    uint64_t ReceiveBuffer(unsigned slot) const { return base_ + 0x2000 + kBufferBytes * (kSlots + slot); }
    // Turns a board-side address into a host pointer. The address must lie inside the reserved
    // block, because the offset is used as it is.
    uint8_t* At(uint64_t physical) { return ram_ + (physical - base_); }

    // Both rings up as the driver brings them up: head, tail, length with
    // the enable bit, base; every receive slot armed and handed over.
    void BringUp(sim::AdminSet set = sim::AdminSet::Pf, unsigned entries = kSlots) {
        const sim::AdminRegisters& r = Registers(set);
        set_ = set;
        entries_ = entries;
        // Restarts at 0 together with the head and tail registers, so the next Place fills the
        // slot the board will look at first.
        next_ = 0;
        board().reg_write(r.send_head, 0);
        board().reg_write(r.send_tail, 0);
        board().reg_write(r.send_length, entries | 0x80000000u);
        board().reg_write(r.send_base_low, static_cast<uint32_t>(SendRing()));
        board().reg_write(r.send_base_high, static_cast<uint32_t>(SendRing() >> 32));
        // The descriptors are in RAM before the receive ring is enabled and its tail moves, so the
        // board finds a buffer address in the first slot it takes.
        for (unsigned slot = 0; slot < entries; ++slot)
            Arm(slot);
        board().reg_write(r.receive_head, 0);
        board().reg_write(r.receive_tail, 0);
        board().reg_write(r.receive_length, entries | 0x80000000u);
        board().reg_write(r.receive_base_low, static_cast<uint32_t>(ReceiveRing()));
        board().reg_write(r.receive_base_high, static_cast<uint32_t>(ReceiveRing() >> 32));
        // With 32 entries the tail becomes 31. One further would wrap to 0, the head's value, and
        // a ring whose head equals its tail counts as empty.
        board().reg_write(r.receive_tail, entries - 1);
    }

    // Building from a zeroed descriptor wipes whatever an earlier event wrote back into the slot.
    // Flag 0x1000 is the buffer flag that Place sets too. The tail register is not touched here,
    // so arming alone hands nothing over.
    void Arm(unsigned slot) {
        sim::AdminDescriptor d{};
        sim::AdminPut16(d, sim::admin_field::kFlags, 0x1200);
        sim::AdminPut16(d, sim::admin_field::kDatalen, kBufferBytes);
        sim::AdminPut32(d, sim::admin_field::kAddrHigh, static_cast<uint32_t>(ReceiveBuffer(slot) >> 32));
        sim::AdminPut32(d, sim::admin_field::kAddrLow, static_cast<uint32_t>(ReceiveBuffer(slot)));
        std::memcpy(At(ReceiveRing() + 32 * slot), d.data(), d.size());
    }

    // A command descriptor: flags 0x2000 (plus the buffer flags given), the
    // opcode and parameters.
    static sim::AdminDescriptor Command(uint16_t opcode, std::vector<uint8_t> params = {}, uint16_t flags = 0) {
        sim::AdminDescriptor d{};
        sim::AdminPut16(d, sim::admin_field::kFlags, static_cast<uint16_t>(0x2000 | flags));
        sim::AdminPut16(d, sim::admin_field::kOpcode, opcode);
        // Bytes past the sixteenth are dropped and missing ones stay zero. The check keeps the
        // possibly null data() of an empty vector away from memcpy.
        if (!params.empty())
            std::memcpy(d.data() + sim::admin_field::kParams, params.data(), std::min<size_t>(params.size(), 16));
        return d;
    }

    // Places a command in the next slot (with its buffer when given: the
    // buffer flag, datalen and address set) without handing it over.
    unsigned Place(sim::AdminDescriptor d, const std::vector<uint8_t>& buffer = {}, bool attach = false) {
        const unsigned slot = next_;
        if (attach || !buffer.empty()) {
            // Clears the full 4 KB so that bytes of an earlier command in this slot cannot turn up
            // in SendData. The buffer may be at most 4096 bytes long, or it would run into the
            // next slot's.
            std::memset(At(SendBuffer(slot)), 0, kBufferBytes);
            if (!buffer.empty())
                std::memcpy(At(SendBuffer(slot)), buffer.data(), buffer.size());
            sim::AdminPut16(d, sim::admin_field::kFlags,
                            static_cast<uint16_t>(sim::AdminGet16(d, sim::admin_field::kFlags) | 0x1000));
            // A length already in the descriptor wins, so a test can announce a size other than
            // that of the bytes it supplies.
            if (sim::AdminGet16(d, sim::admin_field::kDatalen) == 0)
                sim::AdminPut16(d, sim::admin_field::kDatalen, static_cast<uint16_t>(buffer.size()));
            sim::AdminPut32(d, sim::admin_field::kAddrHigh, static_cast<uint32_t>(SendBuffer(slot) >> 32));
            sim::AdminPut32(d, sim::admin_field::kAddrLow, static_cast<uint32_t>(SendBuffer(slot)));
        }
        std::memcpy(At(SendRing() + 32 * slot), d.data(), d.size());
        // With 32 entries, slot 31 is followed by 0. Placing 32 commands without a Kick would
        // bring next_ back to the old tail.
        next_ = (next_ + 1) % entries_;
        return slot;
    }
    // Hands the placed commands to the firmware.
    void Kick() { board().reg_write(Registers(set_).send_tail, next_); }
    // Places, hands over and answers the slot's descriptor as written back.
    sim::AdminDescriptor Send(sim::AdminDescriptor d, const std::vector<uint8_t>& buffer = {}, bool attach = false) {
        // The slot is read straight after the tail write, without waiting, so this relies on the
        // command being answered within that write.
        const unsigned slot = Place(d, buffer, attach);
        Kick();
        return Slot(slot);
    }

    sim::AdminDescriptor Slot(unsigned slot) {
        sim::AdminDescriptor d{};
        std::memcpy(d.data(), At(SendRing() + 32 * slot), d.size());
        return d;
    }
    sim::AdminDescriptor Event(unsigned slot) {
        sim::AdminDescriptor d{};
        std::memcpy(d.data(), At(ReceiveRing() + 32 * slot), d.size());
        return d;
    }
    // For the command just sent the slot is next() - 1, which holds until next_ wraps to 0.
    std::vector<uint8_t> SendData(unsigned slot, size_t length) {
        return std::vector<uint8_t>(At(SendBuffer(slot)), At(SendBuffer(slot)) + length);
    }
    std::vector<uint8_t> EventData(unsigned slot, size_t length) {
        return std::vector<uint8_t>(At(ReceiveBuffer(slot)), At(ReceiveBuffer(slot)) + length);
    }
    uint32_t SendHead() { return board().reg(Registers(set_).send_head); }
    // The mask keeps the low ten bits, the slot index, and drops whatever the register holds above
    // them.
    uint32_t ReceiveHead() { return board().reg(Registers(set_).receive_head) & 0x3FF; }
    unsigned next() const { return next_; }

    static uint16_t Retval(const sim::AdminDescriptor& d) { return sim::AdminGet16(d, sim::admin_field::kRetval); }
    static uint16_t Flags(const sim::AdminDescriptor& d) { return sim::AdminGet16(d, sim::admin_field::kFlags); }
    static uint16_t Datalen(const sim::AdminDescriptor& d) { return sim::AdminGet16(d, sim::admin_field::kDatalen); }
    static uint16_t Opcode(const sim::AdminDescriptor& d) { return sim::AdminGet16(d, sim::admin_field::kOpcode); }
    // The offset counts bytes within the 16 parameter bytes, so 14 is the last that fits here and
    // 12 the last for P32.
    static uint16_t P16(const sim::AdminDescriptor& d, unsigned at) {
        return sim::AdminGet16(d, sim::admin_field::kParams + at);
    }
    static uint32_t P32(const sim::AdminDescriptor& d, unsigned at) {
        return sim::AdminGet32(d, sim::admin_field::kParams + at);
    }
    // Low byte first whatever the host's byte order: {0x1234, 5} gives 34 12 05 00.
    static std::vector<uint8_t> Le16(std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes;
        for (uint16_t v : values) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return bytes;
    }

    void ExpectNoRefusal() { EXPECT_TRUE(board().dma().refusals().empty()); }

  private:
    // Two ring pages plus 64 buffers of 4 KB: 0x2000 + 0x40000 = 0x42000 bytes.
    static constexpr size_t kBytes = 0x2000 + 2 * kSlots * kBufferBytes;
    uint64_t base_ = 0;
    uint8_t* ram_ = nullptr;
    sim::AdminSet set_ = sim::AdminSet::Pf;
    unsigned entries_ = kSlots;
    unsigned next_ = 0;
};

} // namespace fortygig_ring_test
