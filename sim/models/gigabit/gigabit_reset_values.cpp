// What a device reset (CTRL bit 26) puts back on the server-family
// controllers beyond the data path: the control registers, EECD with its
// request and grant clear and flash writes disabled, the flow-control and
// VLAN ethertype registers, the transmit configuration word, the link PHY's
// advertisement; and the wrong-reset-value fault of the register tests.
#include "gigabit_board.h"

namespace sim {

namespace {

constexpr uint32_t kCtrlResetValue = 0x00000200; // 1000 Mb/s speed bits
constexpr uint32_t kFlowControlDelay = 0x001C;
constexpr uint32_t kFcttv = 0x0170;
constexpr uint32_t kTxcw = 0x0178;
constexpr uint32_t kFlop = 0x103C;

} // namespace

void GigabitBoard::restore_reset_values() {
    regs_.set(kCtrl, kCtrlResetValue);
    regs_.set(kCtrlExt, regs_.reset_value(kCtrlExt));
    const uint32_t flash = regs_.get(kEecd) & kEecdFlashDetected;
    regs_.set(kEecd, (regs_.reset_value(kEecd) | flash | kEecdFlashWriteDisable) & ~(kEecdReq | kEecdGnt));
    for (uint32_t reg : {kFlowControlDelay, kFcttv, kTxcw, kFlop})
        regs_.set(reg, 0);
    regs_.set(kFcal, 0x00C28001);
    regs_.set(kFcah, 0x00000100);
    regs_.set(kFct, 0x00008808);
    regs_.set(kVet, 0x81008100);
    if (link_phy_)
        link_phy_->set(0, 4, kPhyAdvertisementReset);
    if (faults_.wrong_reset_offset != 0xFFFFFFFFu)
        regs_.set(faults_.wrong_reset_offset, faults_.wrong_reset_value);
}

} // namespace sim
