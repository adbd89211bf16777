/*
 * Models a network board as register blocks mounted in one register file, with an EEPROM, an
 * optional flash chip and an MDIO PHY behind them. Host accesses arrive through read and write,
 * directly or by way of an I/O port pair, and the register file passes them to the hooks of the
 * block concerned. The blocks work from the board's fault settings and counters, so a test can
 * bend their behaviour and see what the host did. The flash window is a path of its own, but a
 * control register decides whether its writes get through. Link changes from the wire and from
 * link resets both end up as an interrupt cause.
 */
#include "sorvel_board.h"

#include <algorithm>

namespace sim {

namespace {

// The 64 NVM words must add up to this value modulo 65536.
constexpr uint16_t kChecksumSum = 0xBABA;

} // namespace

std::vector<uint16_t> BuildSorvelNvm(const SorvelBoardConfig& config) {
    std::vector<uint16_t> words(64, 0);
    // Each word holds two address bytes, the earlier one in the low half: an address starting 00
    // 1B gives word 0 the value 0x1B00.
    for (unsigned i = 0; i < 3; ++i)
        words[i] = static_cast<uint16_t>(config.mac[2 * i] | config.mac[2 * i + 1] << 8);
    words[10] = 0x4000; // the signature, 01b in bits 14-15
    words[11] = config.subsystem_id;
    words[12] = config.subsystem_vendor_id;
    words[13] = config.device_id;
    words[14] = config.vendor_id;
    // The two-bit code lands in bits 9 and 10, so code 3 gives 0x0600; higher bits of the setting
    // are cut off.
    words[15] = static_cast<uint16_t>((config.nvm_flash_code & 0x3u) << 9);
    uint16_t sum = 0;
    // Stops before the last word, which is the checksum itself.
    for (size_t w = 0; w + 1 < words.size(); ++w)
        sum = static_cast<uint16_t>(sum + words[w]);
    // The difference wraps in 16 bits. If the other words add up to 0x1234, this becomes 0xA886.
    // It must be computed last, after the other fields are set.
    words[63] = static_cast<uint16_t>(kChecksumSum - sum);
    return words;
}

// The registers by I/O port: the offset at base, the data at base + 4.
class SorvelBoard::Ports : public PortDevice {
  public:
    // The selected offset lives in this object, so each object made by io_ports keeps its own. It
    // refers to the board and must not outlive it.
    Ports(SorvelBoard& board, uint16_t base) : board_(board), base_(base) {}
    // The offset can be read back at any width, but data needs a full 4-byte access; anything else
    // reads as all ones.
    uint32_t in(uint16_t port, unsigned width) override {
        if (port - base_ == 0)
            return address_;
        if (port - base_ == 4 && width == 4)
            return static_cast<uint32_t>(board_.read(address_, 4));
        return 0xFFFFFFFFu;
    }
    // The host writes the offset first and then accesses the data port, and the offset stays
    // selected for further accesses. Narrow writes are ignored.
    void out(uint16_t port, unsigned width, uint32_t value) override {
        if (port - base_ == 0 && width == 4)
            address_ = value;
        else if (port - base_ == 4 && width == 4)
            board_.write(address_, 4, value);
    }

  private:
    SorvelBoard& board_;
    uint16_t base_;
    uint32_t address_ = 0;
};

// BAR1: reads reach the chip; commands only while the flash control lets
// them.
class SorvelBoard::FlashGate : public MmioDevice {
  public:
    explicit FlashGate(SorvelBoard& board) : board_(board) {}
    // Without a chip, or past its end, the window reads as all ones.
    uint64_t read(uint64_t offset, unsigned width) override {
        if (board_.flash_ == nullptr || offset >= board_.flash_->chip().size)
            return ~0ull;
        return board_.flash_->read(offset, width);
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        // Writes are dropped unless the host has enabled them through the control register; see
        // write_lines.
        if (board_.flash_ == nullptr || offset >= board_.flash_->chip().size || !board_.control_.flash_writable())
            return;
        board_.flash_->write(offset, width, value);
    }

  private:
    SorvelBoard& board_;
};

SorvelBoard::SorvelBoard(const SorvelBoardConfig& config, std::vector<uint16_t> nvm)
    : config_(config), eeprom_(std::make_shared<MicrowireEeprom>(64, 6)), control_(*this, *eeprom_, faults_, counters_),
      interrupts_(faults_), mdio_block_(mdio_, faults_, counters_), data_path_(regs_, dma_, counters_), fifo_(regs_) {
    // A supplied image is used as it is, wrong checksum included, so tests can load a bad one. The
    // default has to be chosen before the resize, which would turn an empty image into 64 words of
    // 0xFFFF. Short images are padded with that value and long ones cut.
    if (nvm.empty())
        nvm = BuildSorvelNvm(config_);
    nvm.resize(64, 0xFFFF);
    eeprom_->words() = std::move(nvm);
    // With size 0 the pointer stays null, which the flash window checks for.
    if (config_.flash_size != 0) {
        ParallelFlashChip chip;
        chip.id = config_.flash_id;
        chip.size = config_.flash_size;
        flash_ = std::make_shared<ParallelFlash>(chip);
    }
    // The optics module's PHY: clause 45 at address 0, its vendor name in
    // device 1.
    std::map<uint32_t, uint16_t> registers;
    // One character per register, from 0x803A to 0x803E. The key carries the device in its upper
    // half, so the first is 0x1803A. A shorter name is filled up with zeros and a longer one cut
    // after five characters. The cast to uint8_t stops a character above 0x7F from being
    // sign-extended.
    for (uint32_t i = 0; i < 5; ++i)
        registers[1u << 16 | (0x803A + i)] =
            i < config_.vendor_name.size() ? static_cast<uint16_t>(static_cast<uint8_t>(config_.vendor_name[i])) : 0;
    phy_ = MdioPhy::clause45(std::move(registers));
    mdio_.attach(0, phy_);
    // The mount table of the one generation.
    const BlockMount mounts[] = {
        {&control_, 0},
        {&interrupts_, SorvelInterruptBlock::kBase},
        {&mdio_block_, SorvelMdioBlock::kBase},
        {&data_path_, 0},
        {&fifo_, 0, SorvelFifoBlock::kRxWindow, 2 * SorvelFifoBlock::kPage},
    };
    regs_.mount(mounts);
    // Only bits 11 to 15 are taken from the configuration. This must precede the reset below,
    // which brings the value into the register.
    regs_.set_reset_value(SorvelControlBlock::kStatus, config_.bus_status & 0xF800u);
    reset();
}

void SorvelBoard::reset() { regs_.reset(); }

std::shared_ptr<PortDevice> SorvelBoard::io_ports(uint16_t base) { return std::make_shared<Ports>(*this, base); }
std::shared_ptr<MmioDevice> SorvelBoard::flash_window() { return std::make_shared<FlashGate>(*this); }

// Aligned 4-byte reads take the register path, and only they show the injected stuck bits, which
// are added to the answer and not stored. Offsets beyond the window read as 32 bits of ones.
uint64_t SorvelBoard::read(uint64_t offset, unsigned width) {
    if (offset >= kWindowBytes)
        return 0xFFFFFFFFu;
    if (width == 4 && (offset & 3) == 0) {
        const uint32_t value = regs_.read(static_cast<uint32_t>(offset));
        return offset == faults_.stuck_offset ? value | faults_.stuck_bits : value;
    }
    return regs_.read_plain(offset, width);
}

// Splits accesses in the same way as read; a write beyond the window is dropped.
void SorvelBoard::write(uint64_t offset, unsigned width, uint64_t value) {
    if (offset >= kWindowBytes)
        return;
    if (width == 4 && (offset & 3) == 0) {
        regs_.write(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
        return;
    }
    regs_.write_plain(offset, width, value);
}

void SorvelBoard::set_link(bool up) {
    // Setting the same state again must not raise a second link-change cause.
    if (up == link_)
        return;
    link_ = up;
    interrupts_.raise(SorvelInterruptBlock::kLinkChange);
}

// ---- device control, status, lines and link -------------------------------------------------

// clang-format off
const RegisterSpec SorvelControlBlock::kRows[] = {
    {.name = "CTRL", .offset = kCtrl, .access = Access::ReadWrite, .on_write = write_hook<&SorvelControlBlock::write_ctrl>()},
    {.name = "CTRL.RESETS", .offset = kCtrl, .access = Access::SelfClearing, .bits = kMacReset | kLinkReset},
    {.name = "CTRL1", .offset = kCtrl1, .access = Access::ReadWrite},
    {.name = "CTRL1.NVM_RESET", .offset = kCtrl1, .access = Access::SelfClearing, .bits = kNvmReset},
    {.name = "STATUS", .offset = kStatus, .access = Access::ReadOnly, .on_read = read_hook<&SorvelControlBlock::read_status>()},
    {.name = "STATUS.LINK", .offset = kStatus, .access = Access::ReadOnly, .bits = kLinkUp, .driven = true},
    {.name = "EEC", .offset = kLines, .access = Access::ReadWrite,
     .on_read = read_hook<&SorvelControlBlock::read_lines>(), .on_write = write_hook<&SorvelControlBlock::write_lines>()},
    {.name = "EEC.DO", .offset = kLines, .access = Access::ReadOnly, .bits = kDo, .driven = true},
    {.name = "XPCSS", .offset = kXpcss, .access = Access::ReadOnly, .on_read = read_hook<&SorvelControlBlock::read_xpcss>()},
    {.name = "XPCSS.ALIGNED", .offset = kXpcss, .access = Access::ReadOnly, .bits = kLanesAligned, .driven = true},
};
// Four registers work on two values, the causes and the mask. ICS adds causes and reading ICR
// clears them; IMS adds mask bits and IMC removes them.
const RegisterSpec SorvelInterruptBlock::kRows[] = {
    {.name = "ICR", .offset = kCause, .access = Access::ClearOnRead},
    {.name = "ICS", .offset = kCauseSet, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&SorvelInterruptBlock::write_set>()},
    {.name = "IMS", .offset = kMaskSet, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&SorvelInterruptBlock::write_mask_set>()},
    {.name = "IMC", .offset = kMaskClear, .access = Access::ReadWrite, .driven = true,
     .on_write = write_hook<&SorvelInterruptBlock::write_mask_clear>()},
};
// The start bit and the upper half of the data register have rows of their own because
// write_command sets them: the first shows completion, the second holds what was read.
const RegisterSpec SorvelMdioBlock::kRows[] = {
    {.name = "MDIO_COMMAND", .offset = kCommand, .access = Access::ReadWrite,
     .on_write = write_hook<&SorvelMdioBlock::write_command>()},
    {.name = "MDIO_COMMAND.START", .offset = kCommand, .access = Access::ReadWrite, .bits = kStart, .driven = true},
    {.name = "MDIO_DATA", .offset = kData, .access = Access::ReadWrite},
    {.name = "MDIO_DATA.READ", .offset = kData, .access = Access::ReadWrite, .bits = 0xFFFF0000, .driven = true},
};
// clang-format on

std::span<const RegisterSpec> SorvelControlBlock::rows() const { return kRows; }
std::span<const RegisterSpec> SorvelInterruptBlock::rows() const { return kRows; }
std::span<const RegisterSpec> SorvelMdioBlock::rows() const { return kRows; }

// The injected count keeps the link down although the wire is up; with a count of 2, the second
// link reset brings it up.
bool SorvelControlBlock::link() const { return board_.wire_link() && faults_.link_down_resets == 0; }

// The link bit is worked out at each read, so whatever is stored in that position does not matter.
uint32_t SorvelControlBlock::read_status(uint32_t, uint32_t value) {
    return (value & ~kLinkUp) | (link() ? kLinkUp : 0u);
}

// Uses the same link() as the status register, so the two agree.
uint32_t SorvelControlBlock::read_xpcss(uint32_t, uint32_t value) {
    return (value & ~kLanesAligned) | (link() ? kLanesAligned : 0u);
}

// The data-out bit comes from the EEPROM at the moment of the read.
uint32_t SorvelControlBlock::read_lines(uint32_t, uint32_t value) {
    return (value & ~kDo) | (eeprom_.data_out() ? kDo : 0u);
}

void SorvelControlBlock::write_lines(uint32_t, uint32_t, uint32_t value) {
    // Disable is tested after enable, so a write with both bits leaves the flash locked, and one
    // with neither keeps the present state.
    if (value & kFlashEnable)
        flash_writable_ = true;
    if (value & kFlashDisable)
        flash_writable_ = false;
    (void)eeprom_.drive((value & kCs) != 0, (value & kSk) != 0, (value & kDi) != 0);
}

void SorvelControlBlock::write_ctrl(uint32_t, uint32_t, uint32_t value) {
    // A MAC reset clears the rings; it does not count down the link fault, which only a link reset
    // does.
    if (value & kMacReset) {
        ++counters_.mac_resets;
        board_.rings().reset();
    }
    if (value & kLinkReset) {
        ++counters_.link_resets;
        // Compares the link before and after the countdown, so a cause is raised only by the reset
        // that brings the link back. With the wire up, a count going from 2 to 1 raises nothing
        // and one going from 1 to 0 does.
        const bool before = link();
        if (faults_.link_down_resets > 0)
            --faults_.link_down_resets;
        if (link() != before)
            board_.raise(SorvelInterruptBlock::kLinkChange);
    }
}

// ---- interrupts ----------------------------------------------------------------------------------

void SorvelInterruptBlock::write_set(uint32_t, uint32_t, uint32_t value) {
    set(kCause, get(kCause) | (value & ~faults_.causes_never_latch));
    set(kCauseSet, 0);
}

// Bits written as 1 are added and zeros change nothing: 0x4 followed by a write of 0x1 gives 0x5.
void SorvelInterruptBlock::write_mask_set(uint32_t, uint32_t before, uint32_t value) { set(kMaskSet, before | value); }

// The counterpart of write_mask_set: a mask of 0x5 with 0x4 written here becomes 0x1.
void SorvelInterruptBlock::write_mask_clear(uint32_t, uint32_t, uint32_t value) {
    set(kMaskSet, get(kMaskSet) & ~value);
    set(kMaskClear, 0);
}

// ---- MDIO ------------------------------------------------------------------------------------------

void SorvelMdioBlock::write_command(uint32_t, uint32_t, uint32_t value) {
    if ((value & kStart) == 0)
        return;
    // With this fault no cycle is run or counted, and the clearing of the start bit at the end is
    // not reached.
    if (faults_.mdio_busy)
        return;
    ++counters_.mdio_cycles;
    // The command holds the register address in bits 0 to 15, the device in 16 to 20, the PHY in
    // 21 to 25 and the operation in 26 and 27.
    const uint32_t phy = (value >> 21) & 0x1Fu;
    const uint32_t device = (value >> 16) & 0x1Fu;
    const uint32_t data = get(kData);
    switch ((value >> 26) & 0x3u) {
    // Clause 45 needs two commands per access: this one sets the register address, and a later
    // read or write uses it. To read register 0x803A of device 1 the host sends 0x0001803A and
    // then 0x08010000, each with the start bit added.
    case 0:
        bus_.address_cycle(phy, device, static_cast<uint16_t>(value));
        break;
    case 1:
        bus_.write_cycle(phy, device, static_cast<uint16_t>(data), true);
        break;
    // The result goes into the upper half and the host's own write data in the lower half is kept.
    case 2:
        set(kData, static_cast<uint32_t>(bus_.read_cycle(phy, device)) << 16 | (data & 0xFFFFu));
        break;
    // Operation 3 runs no bus cycle, but it has been counted and the start bit is still cleared.
    default:
        break;
    }
    set(kCommand, value & ~kStart);
}

} // namespace sim
