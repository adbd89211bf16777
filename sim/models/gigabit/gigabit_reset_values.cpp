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

void GigabitBoard::Control::restore_reset_values() {
    ModelRegisterFile& regs = board_.regs_;
    regs.set(kCtrl, kCtrlResetValue);
    regs.set(kCtrlExt, regs.reset_value(kCtrlExt));
    const uint32_t flash = regs.get(kEecd) & kEecdFlashDetected;
    regs.set(kEecd, (regs.reset_value(kEecd) | flash | kEecdFlashWriteDisable) & ~(kEecdReq | kEecdGnt));
    for (uint32_t reg : {kFlowControlDelay, kFcttv, kTxcw, kFlop})
        regs.set(reg, 0);
    regs.set(kFcal, 0x00C28001);
    regs.set(kFcah, 0x00000100);
    regs.set(kFct, 0x00008808);
    regs.set(kVet, 0x81008100);
    if (MdioPhy* phy = board_.data_path_.link_phy())
        phy->set(0, 4, kPhyAdvertisementReset);
    const Faults& faults = board_.faults_;
    if (faults.wrong_reset_offset != 0xFFFFFFFFu)
        regs.set(faults.wrong_reset_offset, faults.wrong_reset_value);
}

} // namespace sim
