/*
 * Models a switch's host interface as a board that is either a physical or a virtual function.
 * Accesses enter through read() and write() and reach blocks mounted on one register space; the
 * blocks call back into the board for resets and feed the data path when queue registers, the
 * transmit unit or push slots are written. A virtual function's queue accesses are translated by
 * pf_queue() into a range of the attached PF's blocks. attach_pf() therefore has to come before
 * its queues are used; until then their reads give all ones and their writes are dropped.
 */
#include "switch_board.h"

#include <algorithm>
#include <string>

#include "models/wire/frame.h"

namespace sim {

namespace {

// A large resource of the VPD format: tag, 16-bit little-endian length,
// data.
void AppendResource(std::vector<uint8_t>& image, uint8_t tag, const std::vector<uint8_t>& data) {
    image.push_back(tag);
    image.push_back(static_cast<uint8_t>(data.size()));
    image.push_back(static_cast<uint8_t>(data.size() >> 8));
    image.insert(image.end(), data.begin(), data.end());
}

void AppendKeyword(std::vector<uint8_t>& section, const char* keyword, const std::vector<uint8_t>& data) {
    section.push_back(static_cast<uint8_t>(keyword[0]));
    section.push_back(static_cast<uint8_t>(keyword[1]));
    section.push_back(static_cast<uint8_t>(data.size()));
    section.insert(section.end(), data.begin(), data.end());
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

std::vector<uint8_t> SwitchVpdImage(unsigned port) {
    std::vector<uint8_t> image;
    AppendResource(image, 0x82, Text("Switch Host Interface"));
    std::vector<uint8_t> section;
    AppendKeyword(section, "PN", Text("H12345-001"));
    AppendKeyword(section, "SN", Text("SW0001234567"));
    // The field is two bytes wide whatever the port: port 7 gives the digit 7 and a 0 byte, port
    // 112 gives 1 and 2.
    const std::string digits = std::to_string(port % 100);
    AppendKeyword(section, "VP",
                  {static_cast<uint8_t>(digits[0]), static_cast<uint8_t>(digits.size() > 1 ? digits[1] : 0)});
    // The checksum keyword: one byte that makes the bytes from the start
    // through it add up to 0.
    section.push_back('R');
    section.push_back('V');
    section.push_back(1);
    section.push_back(0);
    AppendResource(image, 0x90, section);
    uint8_t sum = 0;
    for (uint8_t byte : image)
        sum = static_cast<uint8_t>(sum + byte);
    // The RV byte is the image's last at this point, still 0 when summed; a sum of 0x3C makes it
    // 0xC4. The 0x78 end tag goes on afterwards because it lies outside the sum.
    image.back() = static_cast<uint8_t>(0x100 - sum);
    image.push_back(0x78);
    return image;
}

// ---- the control block ----------------------------------------------------------------------

std::span<const RegisterSpec> SwitchControlBlock::rows() const {
    // clang-format off
    static constexpr RegisterSpec kRows[] = {
        {.name = "PCIE_CTRL", .offset = kControl, .access = Access::ReadWrite,
         .on_write = write_hook<&SwitchControlBlock::write_control>()},
        {.name = "PCIE_CTRL.BAR4_ALLOWED", .offset = kControl, .access = Access::ReadOnly, .bits = kBar4Permission},
        {.name = "PCIE_CTRL_EXT", .offset = kLoopback, .access = Access::ReadWrite},
        {.name = "PCIE_SM_MAC_LOW", .offset = kMacLow, .access = Access::ReadWrite},
        {.name = "PCIE_SM_MAC_HIGH", .offset = kMacHigh, .access = Access::ReadWrite},
        {.name = "DMA_CTRL", .offset = kDmaControl, .access = Access::ReadWrite,
         .on_read = read_hook<&SwitchControlBlock::read_dma>(),
         .on_write = write_hook<&SwitchControlBlock::write_dma>()},
        {.name = "DMA_CTRL.RESET", .offset = kDmaControl, .access = Access::SelfClearing, .bits = kPfReset},
        {.name = "PCIE_IP.RESET_DONE", .offset = kResetDone, .access = Access::ReadOnly, .reset = kResetDoneBit,
         .bits = kResetDoneBit},
        {.name = "FPGA_VER", .offset = kFpga, .access = Access::ReadOnly},
    };
    // clang-format on
    return kRows;
}

// Acts only for a VF, and resets only when the bit goes from 0 to 1, so writing 1 again does not
// reset twice.
void SwitchControlBlock::write_control(uint32_t offset, uint32_t before, uint32_t value) {
    (void)offset;
    if (!board_.config().virtual_function())
        return;
    if ((value & kVfReset) != 0 && (before & kVfReset) == 0) {
        ++counters_.vf_resets;
        board_.vf_reset();
    }
    // The reset bit clears with the write of 0, unless the reset never ends.
    if ((value & kVfReset) == 0 && faults_.reset_never_done)
        set(kControl, get(kControl) | kVfReset);
}

uint32_t SwitchControlBlock::read_dma(uint32_t offset, uint32_t value) {
    (void)offset;
    return faults_.dma_pending ? value | kDmaPending : value;
}

void SwitchControlBlock::write_dma(uint32_t offset, uint32_t before, uint32_t value) {
    (void)offset;
    // transmit_all runs only on the step from off to on; a write that keeps the unit on does not
    // run it again.
    if ((value & kTransmitUnit) != 0 && (before & kTransmitUnit) == 0)
        board_.data_path().transmit_all();
    if ((value & kPfReset) == 0 || board_.config().virtual_function())
        return;
    ++counters_.pf_resets;
    board_.pf_reset();
}

// ---- the queue block ----------------------------------------------------------------------

void SwitchQueueBlock::stop_queues(uint32_t first, uint32_t count) {
    // Ring base and length keep their values; only the enable bit, head and tail are cleared, for
    // both directions. The second bound stops the loop at the last block when the range runs past
    // it.
    for (uint32_t q = first; q < first + count && q < kQueues; ++q)
        for (bool transmit : {false, true}) {
            set_queue(transmit, q, kControl,
                      get_queue(transmit, q, kControl) & ~(transmit ? kTransmitEnable : kReceiveEnable));
            set_queue(transmit, q, kHead, 0);
            set_queue(transmit, q, kTail, 0);
        }
}

namespace {

// Where a window offset lies: direction, queue and register.
struct QueueRegister {
    bool transmit;
    uint32_t queue;
    uint32_t reg;
};

// The window holds the blocks of the receive queues, then those of the transmit queues, one dword
// per register. The dword index therefore gives the direction by its half and the queue by
// division, with the modulo taking the transmit half back to queue 0.
QueueRegister Decode(uint32_t offset) {
    const uint32_t index = offset / 4u;
    const uint32_t per_direction = SwitchQueueBlock::kQueues * SwitchQueueBlock::kRegistersPerQueue;
    return {index >= per_direction, (index / SwitchQueueBlock::kRegistersPerQueue) % SwitchQueueBlock::kQueues,
            index % SwitchQueueBlock::kRegistersPerQueue};
}

} // namespace

uint32_t SwitchQueueBlock::window_read(uint32_t offset) {
    const QueueRegister at = Decode(offset);
    // A VF's block q is its PF's block b + q; the blocks it does not own
    // read all ones.
    SwitchQueueBlock* owner = this;
    uint32_t block = at.queue;
    if (board_.config().virtual_function()) {
        if (board_.pf() == nullptr || !board_.pf_queue(at.queue, block))
            return 0xFFFFFFFFu;
        owner = &board_.pf()->queues();
    }
    const uint32_t value = owner->get_queue(at.transmit, block, at.reg);
    if ((at.reg == kHead && faults_.head_out_of_range) || (at.reg == kTail && faults_.tail_out_of_range)) {
        // A head or tail equal to the descriptor count is one past the last index: a ring of 128
        // descriptors reads 128, where 127 is the highest.
        const uint32_t stride = at.transmit ? SwitchDataPath::kTxDescriptorBytes : SwitchDataPath::kRxDescriptorBytes;
        return owner->get_queue(at.transmit, block, kRingLength) / stride;
    }
    return value;
}

// Stores the masked value but tells the data path the value as written, with the queue number this
// function uses rather than the PF's block. For a VF, a queue it does not own ends the write
// before either happens.
void SwitchQueueBlock::window_write(uint32_t offset, uint32_t value) {
    const QueueRegister at = Decode(offset);
    if (board_.config().virtual_function()) {
        uint32_t block = 0;
        if (board_.pf() == nullptr || !board_.pf_queue(at.queue, block))
            return;
        board_.pf()->queues().store(at.transmit, block, at.reg, value);
    } else {
        store(at.transmit, at.queue, at.reg, value);
    }
    board_.data_path().queue_written(at.transmit, at.queue, at.reg, value);
}

namespace {

// The implemented bits of a queue-block register: the ring base's 128-byte
// alignment, the ring length's range and the 16-bit registers.
uint32_t ImplementedBits(bool transmit, uint32_t reg) {
    // Bits outside the mask are lost when written, so a ring length of 0x1234 is kept as 0x1200.
    // Registers 0xD and 0xE swap roles between the directions: the 16-bit one is 0xD for transmit
    // and 0xE for receive.
    switch (reg) {
    case SwitchQueueBlock::kRingBaseLow:
        return 0xFFFFFF80u;
    case SwitchQueueBlock::kRingLength:
        return 0x000FFF80u;
    case 0xD:
        return transmit ? 0x0000FFFFu : 0xFFFFFFFFu;
    case 0xE:
        return transmit ? 0xFFFFFFFFu : 0x0000FFFFu;
    default:
        return 0xFFFFFFFFu;
    }
}

} // namespace

// Masking comes first, so stuck bits show even where the register implements none. The previous
// enable bit has to be read before set_queue replaces it. A stuck_register of 0 means no such
// fault.
void SwitchQueueBlock::store(bool transmit, uint32_t queue, uint32_t reg, uint32_t value) {
    value &= ImplementedBits(transmit, reg);
    const uint32_t number = (transmit ? 0x8000u : 0x4000u) + queue * kRegistersPerQueue + reg;
    if (faults_.stuck_register != 0 && number == faults_.stuck_register)
        value |= faults_.stuck_bits;
    if (reg == kControl && faults_.enable_stuck) {
        // The enable bit, once set, does not clear.
        value |= get_queue(transmit, queue, reg) & (transmit ? kTransmitEnable : kReceiveEnable);
    }
    set_queue(transmit, queue, reg, value);
}

// ---- the MSI-X message block -----------------------------------------------------------------

void SwitchMsixBlock::send(uint32_t vector) {
    if (vector >= kVectors || static_cast<int>(vector) == faults_.silent_vector || faults_.all_silent)
        return;
    if ((entry(vector, 3) & 1u) != 0 && !faults_.masked_sends)
        return;
    // Dwords 0 and 1 hold the address, low half first, and dword 2 the data. A message counts only
    // when the DMA write succeeded; an address of 0 sends nothing.
    const uint64_t address = uint64_t{entry(vector, 1)} << 32 | entry(vector, 0);
    if (address != 0 && board_.dma().write32(address, entry(vector, 2)))
        ++counters_.msix_messages;
}

void SwitchMsixSendWindow::window_write(uint32_t offset, uint32_t value) {
    if (value == SwitchMsixBlock::kSend)
        block_.send(offset / 4u);
}

// ---- the push window ------------------------------------------------------------------------

uint32_t SwitchPushWindow::window_read(uint32_t offset) {
    const auto found = slots_.find(offset / 16u);
    return found == slots_.end() ? 0u : descriptor_dword(found->second, (offset / 4u) % 4u);
}

void SwitchPushWindow::window_write(uint32_t offset, uint32_t value) {
    const uint32_t slot = offset / 16u;
    const unsigned dword = (offset / 4u) % 4u;
    RingDescriptor& descriptor = slots_[slot];
    set_descriptor_dword(descriptor, dword, value);
    // Dword 3 completes the descriptor, so the host has to write it last. Offset 0x101C, for
    // example, is dword 3 of slot 257, which is pushed as 1 and 1. The slot is not erased here, so
    // a later write of dword 3 alone pushes again with the dwords 0 to 2 it still holds.
    if (dword == 3)
        board_.data_path().push(slot / 256u, slot % 256u, descriptor);
}

// ---- the board ------------------------------------------------------------------------------

SwitchBoard::SwitchBoard(const SwitchBoardConfig& config) : config_(config), vpd_(config.vpd) {
    if (config_.virtual_function())
        vpd_.clear();
    regs_.mount(control_, 0);
    regs_.mount_window(queues_, SwitchQueueBlock::kReceiveBase, SwitchQueueBlock::kWindowBytes);
    regs_.mount_window(push_, SwitchPushWindow::kBase, SwitchPushWindow::kBytes);
    regs_.mount_window(msix_block_, SwitchMsixBlock::kEntryBase, SwitchMsixBlock::kEntryBytes);
    regs_.mount_window(msix_send_, SwitchMsixBlock::kSendBase, SwitchMsixBlock::kSendBytes);
    if (config_.virtual_function()) {
        vf_mailbox_block_ = std::make_unique<SwitchVfMailboxBlock>(*this);
        regs_.mount_window(*vf_mailbox_block_, SwitchVfMailboxBlock::kBase, SwitchVfMailboxBlock::kBytes);
    } else {
        mailbox_ = std::make_unique<SwitchMailbox>();
        pf_mailbox_block_ = std::make_unique<SwitchPfMailboxBlock>(*mailbox_);
        regs_.mount_window(*pf_mailbox_block_, SwitchPfMailboxBlock::kBase, SwitchPfMailboxBlock::kBytes);
        // An FPGA model has no switch manager behind its mailbox.
        mailbox_->manager().faults().silent = config_.fpga;
    }
    reset();
    // A PF's rings are its own blocks; a VF's come with its PF.
    if (!config_.virtual_function())
        data_path_.build(queues_.storage(), 0, SwitchQueueBlock::kQueues);
    wire_.set_receiver([this](std::span<const uint8_t> frame) {
        // Without this check the subtraction below would wrap on a short frame. The data path gets
        // frames without their FCS.
        if (frame.size() < frame::kFcsBytes)
            return;
        data_path_.receive(frame.first(frame.size() - frame::kFcsBytes));
    });
}

void SwitchBoard::reset() {
    const SwitchBoardConfig& c = config_;
    const std::array<uint8_t, 6>& m = c.mac;
    const bool vf = c.virtual_function();
    regs_.set_reset_value(SwitchControlBlock::kControl,
                          c.bar4_permission && !vf ? SwitchControlBlock::kBar4Permission : 0u);
    // A VF's 0x28-0x2F are its mailbox window, not a MAC address.
    regs_.set_reset_value(SwitchControlBlock::kMacHigh,
                          vf ? 0u : (uint32_t{m[0]} << 24 | uint32_t{m[1]} << 16 | uint32_t{m[2]} << 8 | 0xFFu));
    // The bytes 02 00 00 12 34 56 give 0x020000FF in the high register and 0xFF123456 in the low
    // one, 0xFF filling the two places between the halves.
    regs_.set_reset_value(SwitchControlBlock::kMacLow,
                          vf ? 0u : (0xFFu << 24 | uint32_t{m[3]} << 16 | uint32_t{m[4]} << 8 | m[5]));
    regs_.set_reset_value(SwitchControlBlock::kFpga, c.fpga ? 1u : 0u);
    regs_.reset();
    data_path_.reset();
}

uint64_t SwitchBoard::read(uint64_t offset, unsigned width) {
    // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined; width 2 gives
    // 0xFFFF.
    if (faults_.all_ones)
        return width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
    if (width == 4 && (offset & 3) == 0)
        return regs_.read(static_cast<uint32_t>(offset));
    return regs_.read_plain(offset, width);
}

void SwitchBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (width == 4 && (offset & 3) == 0) {
        (void)regs_.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

void SwitchBoard::set_reg(uint32_t number, uint32_t value) {
    const uint32_t offset = SwitchRegister(number);
    // The unsigned difference wraps to a large number for offsets below the window, so one
    // comparison checks both ends. Queue registers go straight to storage, past store() with its
    // masks and faults and without telling the data path.
    if (offset - SwitchQueueBlock::kReceiveBase >= SwitchQueueBlock::kWindowBytes) {
        regs_.set(offset, value);
        return;
    }
    queues_.storage().set(offset - SwitchQueueBlock::kReceiveBase, value);
}

void SwitchBoard::attach_pf(std::shared_ptr<SwitchBoard> pf) {
    pf_ = std::move(pf);
    if (pf_ == nullptr)
        return;
    // The PF prepares the VF's address in the VF's first queue's transmit
    // ring base and its default VLAN in that queue's 0x8007.
    const std::array<uint8_t, 6>& m = config_.mac;
    SwitchQueueBlock& queues = pf_->queues();
    const uint32_t first = config_.queue_base;
    // With the bytes 02 00 00 12 34 56 the pair reads 0x12345600 and 0xFF020000.
    queues.set_queue(true, first, SwitchQueueBlock::kRingBaseLow,
                     uint32_t{m[3]} << 24 | uint32_t{m[4]} << 16 | uint32_t{m[5]} << 8);
    queues.set_queue(true, first, SwitchQueueBlock::kRingBaseHigh,
                     0xFFu << 24 | uint32_t{m[0]} << 16 | uint32_t{m[1]} << 8 | m[2]);
    queues.set_queue(true, first, SwitchQueueBlock::kTag, (config_.vlan & 0xFFFu) << 16);
    const uint32_t owned =
        first < SwitchQueueBlock::kQueues ? std::min(config_.queue_count, SwitchQueueBlock::kQueues - first) : 0u;
    data_path_.build(queues.storage(), first, owned);
}

bool SwitchBoard::pf_queue(uint32_t queue, uint32_t& pf_block) const {
    if (queue >= config_.queue_count || config_.queue_base + queue >= SwitchQueueBlock::kQueues)
        return false;
    pf_block = config_.queue_base + queue;
    return true;
}

// Joins four bytes, lowest first: 82 15 00 53 at address 0 reads as 0x53001582. Bytes past the end
// read as 0, and so does everything on a VF, whose image is empty. False means the read never
// finishes.
bool SwitchBoard::vpd_dword(uint32_t address, uint32_t& data) {
    if (faults_.vpd_never_done)
        return false;
    ++counters_.vpd_reads;
    data = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = address + i;
        if (at < vpd_.size())
            data |= uint32_t{vpd_[at]} << (8 * i);
    }
    return true;
}

// Stops all of the PF's blocks, those used by VFs included. The done bit is cleared and, without
// the fault, set again in one store, so it is already up when the reset write returns.
void SwitchBoard::pf_reset() {
    queues_.stop_queues(0, SwitchQueueBlock::kQueues);
    data_path_.reset();
    uint32_t done = regs_.get(SwitchControlBlock::kResetDone) & ~SwitchControlBlock::kResetDoneBit;
    if (!faults_.reset_never_done)
        done |= SwitchControlBlock::kResetDoneBit;
    regs_.set(SwitchControlBlock::kResetDone, done);
}

void SwitchBoard::vf_reset() {
    if (pf_ == nullptr)
        return;
    // Only the blocks this VF owns are stopped, one at a time; the PF's other queues run on.
    for (uint32_t q = 0; q < config_.queue_count; ++q) {
        uint32_t block = 0;
        if (pf_queue(q, block))
            pf_->queues().stop_queues(block, 1);
    }
}

} // namespace sim
