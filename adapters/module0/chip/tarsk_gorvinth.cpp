// The oldest gigabit MAC type: register translation, parameters, MAC
// address, LEDs on a software-definable pin, flow control, initialisation
// and reset.
#include "tarsk_gorvinth.h"

#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"

// Brings up a fibre MAC, some of whose registers sit at other offsets than in the later layout;
// this table pairs the two. Three init_params hooks are installed first, and running them fills
// the MAC, NVM and PHY settings and operation tables that the other functions rely on. Reset masks
// interrupts, stops traffic and reloads the NVM; initialisation then clears the filters, writes
// the receive addresses, sets up the link and clears the counters. On revision 2 both turn memory
// write and invalidate off around their critical steps, and turn it back on only if the saved PCI
// command word had it.
const std::array<tarsk_register_translation, 26> tarsk_gorvinth_register_map = {{
    {0x2160, 0x0168}, {0x2168, 0x0160}, {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x0110}, {0x2804, 0x0114},
    {0x2808, 0x0118}, {0x2810, 0x0120}, {0x2818, 0x0128}, {0x2820, 0x0108}, {0x2900, 0x0138}, {0x2904, 0x013C},
    {0x2908, 0x0140}, {0x2910, 0x0148}, {0x2918, 0x0150}, {0x3410, 0x8010}, {0x3418, 0x8018}, {0x3800, 0x0420},
    {0x3804, 0x0424}, {0x3808, 0x0428}, {0x3810, 0x0430}, {0x3818, 0x0438}, {0x3820, 0x0440}, {0x5200, 0x0200},
    {0x5400, 0x0040}, {0x5600, 0x0600},
}};

// A linear search over the later offsets. A register without a row has the same offset on both
// layouts, so it comes back unchanged: 0x5400 becomes 0x0040, while 0x0000 stays 0x0000.
UINT32 tarsk_translate_register_gorvinth(UINT32 reg) {
    for (const auto& row : tarsk_gorvinth_register_map)
        if (row.later == reg)
            return row.gorvinth;
    return reg;
}

// Installs just the hooks; the other operations stay unset until the init_params functions have
// run.
void tarsk_init_function_pointers_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->mac.ops.init_params = tarsk_init_mac_params_gorvinth;
    hw->nvm.ops.init_params = tarsk_init_nvm_params_gorvinth;
    hw->phy.ops.init_params = tarsk_init_phy_params_gorvinth;
}

INT32 tarsk_init_mac_params_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    hw->phy.media_type = tarsk_media_type_fiber;
    mac->mta_reg_count = 128;
    mac->rar_entry_count = 15;
    mac->ops.get_bus_info = tarsk_get_bus_info_gorvinth;
    mac->ops.set_lan_id = tarsk_set_lan_id_multi_port_pci;
    mac->ops.reset_hw = tarsk_reset_hw_gorvinth;
    mac->ops.init_hw = tarsk_init_hw_gorvinth;
    mac->ops.setup_link = tarsk_setup_link_gorvinth;
    mac->ops.setup_physical_interface = tarsk_setup_fiber_serdes_link_generic;
    mac->ops.check_for_link = tarsk_check_for_fiber_link_generic;
    mac->ops.update_mc_addr_list = tarsk_update_mc_addr_list_generic;
    mac->ops.write_vfta = tarsk_write_vfta_generic;
    mac->ops.clear_vfta = tarsk_clear_vfta_generic;
    mac->ops.read_mac_addr = tarsk_read_mac_addr_gorvinth;
    mac->ops.rar_set = tarsk_rar_set_gorvinth;
    mac->ops.led_on = tarsk_led_on_gorvinth;
    mac->ops.led_off = tarsk_led_off_gorvinth;
    mac->ops.clear_hw_cntrs = tarsk_clear_hw_cntrs_gorvinth;
    mac->ops.get_link_up_info = tarsk_get_speed_and_duplex_fiber_serdes_generic;
    return 0;
}

// The microwire part without a grant, deselected after every access, and
// no LED default in it.
constexpr tarsk_nvm_operations kGorvinthNvmOps = [] {
    // The lambda copies the shared microwire table at compile time and changes three slots, so the
    // shared table itself is untouched.
    tarsk_nvm_operations ops = tarsk_nvm_ops_microwire;
    ops.acquire = nullptr;
    ops.release = tarsk_stop_nvm;
    ops.valid_led_default = nullptr;
    return ops;
}();

INT32 tarsk_init_nvm_params_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_nvm_info* nvm = &hw->nvm;
    nvm->type = tarsk_nvm_eeprom_microwire;
    nvm->word_size = 64;
    // Six address bits reach exactly the 64 words set above; the two values have to change
    // together.
    nvm->address_bits = 6;
    nvm->opcode_bits = 3;
    nvm->delay_usec = 50;
    tarsk_apply_nvm_ops(&nvm->ops, kGorvinthNvmOps);
    return 0;
}

INT32 tarsk_init_phy_params_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->phy.type = tarsk_phy_none;
    return 0;
}

INT32 tarsk_get_bus_info_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    hw->bus.type = tarsk_bus_type_pci;
    hw->bus.speed = tarsk_bus_speed_unknown;
    hw->bus.width = tarsk_bus_width_unknown;
    return 0;
}

// Each NVM word holds two address bytes, the low byte first: a word 0x1102 gives byte 0 = 0x02 and
// byte 1 = 0x11. The working address is copied only after all three words were read, so a failed
// read leaves mac.addr as it was, though perm_addr may be partly filled.
INT32 tarsk_read_mac_addr_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    for (UINT16 i = 0; i < 3; ++i) {
        UINT16 word = 0;
        const INT32 ret = hw->nvm.ops.read(hw, i, 1, &word);
        if (ret) {
            TARSK_DEBUGOUT("%s: NVM Read Error\n", __func__);
            return ret;
        }
        hw->mac.perm_addr[i * 2] = static_cast<UINT8>(word & 0xFF);
        hw->mac.perm_addr[i * 2 + 1] = static_cast<UINT8>(word >> 8);
    }
    for (int i = 0; i < 6; ++i)
        hw->mac.addr[i] = hw->mac.perm_addr[i];
    return 0;
}

int tarsk_rar_set_gorvinth(struct tarsk_hw* hw, UINT8* addr, UINT32 index) {
    TARSK_TRACE();
    // The first four bytes go into the low word with byte 0 lowest, the last two into the high
    // word. Bytes 02 11 22 33 44 55 give low 0x33221102 and high 0x80005544.
    UINT32 low = static_cast<UINT32>(addr[0]) | static_cast<UINT32>(addr[1]) << 8 | static_cast<UINT32>(addr[2]) << 16 |
                 static_cast<UINT32>(addr[3]) << 24;
    UINT32 high = static_cast<UINT32>(addr[4]) | static_cast<UINT32>(addr[5]) << 8;
    // Bit 31 marks the entry as valid. An all-zero address leaves it clear, so writing zeros is
    // the way to empty an entry.
    if (low != 0 || high != 0)
        high |= 0x80000000u;
    tarsk_write_rar(hw, TARSK_RAL0, index, 0, low);
    tarsk_write_rar(hw, TARSK_RAL0, index, 1, high);
    return 0;
}

INT32 tarsk_led_on_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    ctrl |= TARSK_CTRL_SWDPIN0 | TARSK_CTRL_SWDPIO0;
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

INT32 tarsk_led_off_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    // The pin goes low but stays an output, so the LED is driven off rather than left floating.
    ctrl &= ~TARSK_CTRL_SWDPIN0;
    ctrl |= TARSK_CTRL_SWDPIO0;
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    return 0;
}

INT32 tarsk_setup_link_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    INT32 ret = tarsk_set_default_fc_generic(hw);
    if (ret)
        return ret;
    // Bit 1 of the requested mode is dropped in every case, and bit 0 too when report_tx_early is
    // set: a request of 3 becomes 1, or 0 with early reports. The request itself is kept, so a
    // later set-up starts from it again.
    UINT32 mode = static_cast<UINT32>(hw->fc.requested_mode) & ~2u;
    if (hw->mac.report_tx_early)
        mode &= ~1u;
    hw->fc.current_mode = static_cast<enum tarsk_fc_mode>(mode);
    TARSK_DEBUGOUT("%s: After fix-ups FlowControl is now = %x\n", __func__, hw->fc.current_mode);
    // The mode has to be final here, since the interface is set up before the flow control
    // registers are written. A failure returns with those registers untouched.
    ret = hw->mac.ops.setup_physical_interface(hw);
    if (ret)
        return ret;
    TARSK_DEBUGOUT("%s: Initializing Flow Control address, type and timer regs\n", __func__);
    tarsk_write_reg(hw, TARSK_FCAL, 0x00C28001u);
    tarsk_write_reg(hw, TARSK_FCAH, 0x0100u);
    tarsk_write_reg(hw, TARSK_FCT, 0x8808u);
    tarsk_write_reg(hw, TARSK_FCTTV, hw->fc.pause_time);
    return tarsk_set_fc_watermarks_generic(hw);
}

INT32 tarsk_init_hw_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_write_reg(hw, TARSK_VET, 0);
    hw->mac.ops.clear_vfta(hw);
    if (hw->revision_id == 2) {
        TARSK_DEBUGOUT("%s: Disabling MWI on gorvinth rev 2.0\n", __func__);
        // On revision 2 the receive addresses are written with memory write and invalidate off and
        // RCTL held at 1. The flush makes the write reach the device before the 5 ms start to
        // count.
        tarsk_pci_clear_mwi(hw);
        tarsk_write_reg(hw, TARSK_RCTL, 1);
        tarsk_write_flush(hw);
        HuxDelayMilliseconds(5);
    }
    tarsk_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
    if (hw->revision_id == 2) {
        tarsk_write_reg(hw, TARSK_RCTL, 0);
        tarsk_write_flush(hw);
        HuxDelayMilliseconds(1);
        // Bit 4 of the PCI command word is memory write and invalidate enable, so it is turned on
        // again only where it was on before.
        if (hw->bus.pci_cmd_word & 0x0010u)
            tarsk_pci_set_mwi(hw);
    }
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < hw->mac.mta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
    if (hw->dev_spec._gorvinth.dma_fairness) {
        const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
        tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_PRIOR);
    }
    // The link result is kept until the counters are cleared, so they are cleared even when link
    // set-up fails.
    const INT32 ret = tarsk_setup_link_gorvinth(hw);
    tarsk_clear_hw_cntrs_gorvinth(hw);
    return ret;
}

INT32 tarsk_reset_hw_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->revision_id == 2) {
        TARSK_DEBUGOUT("%s: Disabling MWI on gorvinth rev 2\n", __func__);
        tarsk_pci_clear_mwi(hw);
    }
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", __func__);
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 8);
    // Pushes the three posted writes out to the device, so that the 10 ms wait runs with
    // interrupts masked and traffic stopped before the reset is issued.
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: Issuing a global reset to gorvinth/hallobrin MAC\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    hw->nvm.ops.reload(hw);
    HuxDelayMilliseconds(2);
    // Interrupts are masked a second time after the reset and the NVM reload, and ICR is then read
    // just for the effect of reading it.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    if (hw->revision_id == 2 && (hw->bus.pci_cmd_word & 0x0010u))
        tarsk_pci_set_mwi(hw);
    return 0;
}

void tarsk_clear_hw_cntrs_gorvinth(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070,
                                          0x40D8, 0x40DC, 0x40E0, 0x40E4, 0x40E8, 0x40EC};
    // Nothing is written: the read is what clears a counter, and its value is dropped. A caller
    // that needs the counts must collect them beforehand.
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
}
