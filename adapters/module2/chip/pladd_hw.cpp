/*
 * Brings the MAC and its optics from reset to a usable link, and holds the smaller routines that
 * setup uses. pladd_init_hw drives the order: reset, NVM image, optics type, receive addresses,
 * filter tables, counters, flow control, link. What it learns goes into the shared pladd_hw
 * record, where later steps and callers read it back. PHY registers are reached through the MDIO
 * command and data registers, with an address cycle followed by a data cycle. Most
 * control-register changes are read-modify-write, so setup must follow the reset, which overwrites
 * the whole register.
 */
#include "pladd_hw.h"

#include "pladd_ee.h"
#include "pladd_osdep.h"

namespace {

// Written whole, not merged. Of the control bits named in the header it has LED_OFF set and the
// pause, loopback and link-reset bits clear, so a reset discards whatever pladd_setup_fc and the
// loopback routines had set.
constexpr UINT32 kMacResetValue = 0x07F40000;
constexpr UINT32 kNvmReset = 0x2000;
constexpr UINT32 kMdioStart = 0x40000000, kMdioWrite = 0x04000000, kMdioRead = 0x08000000;
constexpr UINT32 kAddressValid = 0x80000000u;
constexpr UINT32 kMacLoopbackBit = 0x400;

void Print(const char* format, const char* routine) { HuxMaskedDebugPrint(PLADD_DEBUG_MASK, format, routine); }

// Bit 30 of the command register clears once the cycle is done; ten polls.
// Answers whether it cleared.
bool MdioCycle(pladd_hw* hw, UINT32 command) {
    // Writing the command with bit 30 set starts the cycle, so for a write the data register must
    // be loaded beforehand. A cycle that never finishes costs ten waits of 10 microseconds before
    // false is returned.
    pladd_write_reg(hw, PLADD_MDIO_COMMAND, command);
    for (int poll = 0; poll < 10; ++poll) {
        if ((pladd_read_reg(hw, PLADD_MDIO_COMMAND) & kMdioStart) == 0)
            return true;
        pladd_usec_delay(10);
    }
    return false;
}

// Packs the register into bits 0-15, the device type into 16-20 and the PHY address into 21-25;
// the masks keep an oversized argument out of its neighbour's field. Register 0x803A on PHY 0,
// device 1 gives 0x0001803A, and the read command becomes 0x4801803A.
UINT32 MdioAddress(UINT32 reg, UINT32 phy_addr, UINT32 device_type) {
    return (reg & 0xFFFFu) | (phy_addr & 0x1Fu) << 21 | (device_type & 0x1Fu) << 16;
}

// The optics module: by the image's device id, the 0x1A48 part by the
// vendor name its PHY answers.
pladd_phy_type IdentifyOptics(pladd_hw* hw) {
    switch (hw->device_id) {
    case 0x1048:
        return pladd_phy_type_crelvonta;
    case 0x1B48:
        return pladd_phy_type_abvarin;
    case 0x1A48: {
        // Registers 0x803A to 0x803E hold one character each. The whole 16-bit value is compared,
        // so the first mismatch, including one caused by a nonzero upper byte, selects zemblor.
        static const char kName[] = "CORVA";
        for (UINT32 i = 0; i < 5; ++i)
            if (pladd_read_phy_reg(hw, 0x803A + i, 0, 1) != static_cast<UINT16>(kName[i]))
                return pladd_phy_type_zemblor;
        return pladd_phy_type_brolvetta;
    }
    default:
        return pladd_phy_type_unknown;
    }
}

// Bit 13 of the status decides how speed is read: bits 14-15 index the PCI-X table, while bit 11
// separates 66 from 33 on plain PCI. Bit 12 gives the width in both cases. A status of 0x7000
// decodes as PCI-X, index 1 (100), 64 bits wide.
void DecodeBus(pladd_hw* hw, UINT32 status) {
    if (status & 0x2000u) {
        hw->bus.type = pladd_bus_type_pcix;
        static const pladd_bus_speed kSpeeds[4] = {pladd_bus_speed_66, pladd_bus_speed_100, pladd_bus_speed_133,
                                                   pladd_bus_speed_reserved};
        hw->bus.speed = kSpeeds[(status >> 14) & 0x3u];
    } else {
        hw->bus.type = pladd_bus_type_pci;
        hw->bus.speed = (status & 0x0800u) ? pladd_bus_speed_66 : pladd_bus_speed_33;
    }
    hw->bus.width = (status & 0x1000u) ? pladd_bus_width_64 : pladd_bus_width_32;
}

} // namespace

// Maps a counter index to its offset across runs with different strides and gaps: 18 gives 0x2048,
// 19 gives 0x2050, 25 gives 0x2080, 26 gives 0x2100, 45 gives 0x2150 and 59 gives 0x21D8. There is
// no upper check, so callers must keep the index below PLADD_STATISTICS_REGISTERS.
UINT32 pladd_statistics_register(UINT32 k) {
    if (k <= 18)
        return 0x2000 + 4 * k;
    if (k <= 25)
        return 0x2050 + 8 * (k - 19);
    if (k <= 44)
        return 0x2100 + 4 * (k - 26);
    if (k == 45)
        return 0x2150;
    return 0x2170 + 8 * (k - 46);
}

BOOLEAN mac_addr_valid(const UINT8* address) {
    // The lowest bit of the first byte marks a group address, so broadcast is refused here as
    // well.
    if (address[0] & 1u) {
        Print("%s: MAC address is multicast\n", "mac_addr_valid");
        return FALSE;
    }
    for (int i = 0; i < 6; ++i)
        if (address[i] != 0)
            return TRUE;
    Print("%s: MAC address is all zeros\n", "mac_addr_valid");
    return FALSE;
}

UINT32 pladd_mac_reset(pladd_hw* hw) {
    pladd_write_reg(hw, PLADD_CTRL, kMacResetValue);
    pladd_msec_delay(1);
    // Read before the PHY is touched, so the caller gets the control register as it stood 1 ms
    // after the reset.
    const UINT32 ctrl = pladd_read_reg(hw, PLADD_CTRL);
    // This uses the phy_type already in the record. pladd_init_hw resets before it identifies the
    // optics, so there the branch depends on what an earlier identification left.
    if (hw->phy_type == pladd_phy_type_crelvonta) {
        // Sets bit 15 of control register 0 on MDIO device 1, the standard PHY reset bit; the
        // result of the read that follows is dropped.
        pladd_write_phy_reg(hw, 0, 0, 1, 0x8000);
        (void)pladd_read_phy_reg(hw, 0, 0, 1);
    }
    return ctrl;
}

// Packs the address low byte first: 00 11 22 33 44 55 gives low 0x33221100 and high 0x80005544.
// The high word carries the valid bit and is written last, so a newly enabled entry already has
// its low half.
void pladd_rar_set(pladd_hw* hw, const UINT8* address, UINT32 index) {
    const UINT32 low = static_cast<UINT32>(address[0]) | static_cast<UINT32>(address[1]) << 8 |
                       static_cast<UINT32>(address[2]) << 16 | static_cast<UINT32>(address[3]) << 24;
    const UINT32 high = static_cast<UINT32>(address[4]) | static_cast<UINT32>(address[5]) << 8 | kAddressValid;
    pladd_write_reg(hw, PLADD_RAL(index), low);
    pladd_write_reg(hw, PLADD_RAH(index), high);
}

void pladd_init_rx_addrs(pladd_hw* hw) {
    // A valid address already in the record wins over the NVM and is programmed into entry 0.
    // Otherwise the record is filled from the NVM image and entry 0 is not written, so the image
    // must have been loaded by then.
    if (mac_addr_valid(hw->curr_mac_addr)) {
        Print("%s: Overriding MAC Address in RAR[0]\n", "pladd_init_rx_addrs");
        pladd_rar_set(hw, hw->curr_mac_addr, 0);
    } else {
        pladd_get_ee_mac_addr(hw, hw->curr_mac_addr);
        HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s:  Keeping Permanent MAC Addr =%.2X %.2X %.2X ", "pladd_init_rx_addrs",
                            hw->curr_mac_addr[0], hw->curr_mac_addr[1], hw->curr_mac_addr[2]);
    }
    Print("%s: Clearing RAR[1-15]\n", "pladd_init_rx_addrs");
    for (UINT32 i = 1; i < 3; ++i) {
        pladd_write_reg(hw, PLADD_RAL(i), 0);
        pladd_write_reg(hw, PLADD_RAH(i), 0);
    }
}

void pladd_clear_vfta(pladd_hw* hw) {
    for (UINT32 i = 0; i < 128; ++i)
        pladd_write_reg(hw, PLADD_VFTA(i), 0);
}

BOOLEAN pladd_setup_fc(pladd_hw* hw) {
    // Both pause bits are dropped first, so a direction enabled by an earlier call doesn't survive
    // a change of type.
    UINT32 ctrl = pladd_read_reg(hw, PLADD_CTRL) & ~(PLADD_CTRL_RX_PAUSE | PLADD_CTRL_TX_PAUSE);
    switch (hw->fc.type) {
    case pladd_fc_rx_pause:
        ctrl |= PLADD_CTRL_RX_PAUSE;
        break;
    case pladd_fc_none:
        ctrl |= PLADD_CTRL_FC_NONE;
        break;
    case pladd_fc_tx_pause:
        ctrl |= PLADD_CTRL_TX_PAUSE;
        // A zero pause time leaves the register's present value in place.
        if (hw->fc.pause_time != 0)
            pladd_write_reg(hw, PLADD_PAP, hw->fc.pause_time);
        break;
    case pladd_fc_full:
        ctrl |= PLADD_CTRL_RX_PAUSE | PLADD_CTRL_TX_PAUSE;
        if (hw->fc.pause_time != 0)
            pladd_write_reg(hw, PLADD_PAP, hw->fc.pause_time);
        break;
    default:
        Print("%s: Flow control param set incorrectly\n", "pladd_setup_fc");
        break;
    }
    pladd_write_reg(hw, PLADD_CTRL, ctrl);
    // Types 2 (tx pause) and 3 (full) share this bit, and the thresholds matter only when the MAC
    // sends pause frames. A low mark of 0x4000 with send_xon set is written as 0x80004000.
    if (hw->fc.type & pladd_fc_tx_pause) {
        pladd_write_reg(hw, PLADD_FCRTL, hw->fc.low_water | (hw->fc.send_xon ? 0x80000000u : 0u));
        pladd_write_reg(hw, PLADD_FCRTH, hw->fc.high_water);
    } else {
        pladd_write_reg(hw, PLADD_FCRTL, 0);
        pladd_write_reg(hw, PLADD_FCRTH, 0);
    }
    return TRUE;
}

// Up to eight link resets; the poll counter is eight bits loaded with 8
// once, so the first reset polls 8 times and every later one 256.
BOOLEAN pladd_link_reset(pladd_hw* hw) {
    // If the link never comes up, that makes 8 + 7 * 256 = 1800 polls of 13 microseconds, about 23
    // ms of waiting before FALSE.
    UINT8 polls = 8;
    for (int reset = 0; reset < 8; ++reset) {
        pladd_write_reg(hw, PLADD_CTRL, pladd_read_reg(hw, PLADD_CTRL) | PLADD_CTRL_LINK_RESET);
        do {
            pladd_usec_delay(13);
            // Both conditions must hold in the same poll: the MAC reports link and the XPCSS lanes
            // are aligned.
            if ((pladd_read_reg(hw, PLADD_STATUS) & PLADD_STATUS_LINK_UP) &&
                (pladd_read_reg(hw, PLADD_XPCSS) & PLADD_XPCSS_ALIGNED))
                return TRUE;
        } while (--polls != 0);
    }
    return FALSE;
}

// Records the link state in the device record. When link-up and alignment don't both hold, it
// falls into pladd_link_reset, so a call without a link can block for that routine's full polling
// time.
void pladd_check_for_link(pladd_hw* hw) {
    const UINT32 xpcss = pladd_read_reg(hw, PLADD_XPCSS);
    const UINT32 status = pladd_read_reg(hw, PLADD_STATUS);
    if ((xpcss & PLADD_XPCSS_ALIGNED) && (status & PLADD_STATUS_LINK_UP)) {
        hw->link_up = TRUE;
        return;
    }
    if (status & PLADD_STATUS_LINK_UP)
        Print("%s: XPCSS Not Aligned while Status:LU is set.\n", "pladd_check_for_link");
    hw->link_up = pladd_link_reset(hw);
}

// Returns FALSE only for an unreadable image or an unusable MAC address; pladd_setup_fc answers
// TRUE on every path. A missing link isn't a failure here, so callers must look at link_up.
BOOLEAN pladd_init_hw(pladd_hw* hw) {
    Print("%s: Issuing a global reset to MAC\n", "pladd_init_hw");
    (void)pladd_mac_reset(hw);
    Print("%s: Issuing an EE reset to MAC\n", "pladd_init_hw");
    pladd_write_reg(hw, PLADD_CTRL1, kNvmReset);
    pladd_msec_delay(10);
    // Must come before the device id and the MAC address are taken, since both are read from the
    // cached image.
    if (!pladd_get_eeprom_data(hw))
        return FALSE;
    hw->device_id = pladd_get_ee_device_id(hw);
    hw->phy_type = IdentifyOptics(hw);
    switch (hw->phy_type) {
    case pladd_phy_type_zemblor:
        Print("%s: Identified ZEMBLOR optics\n", "pladd_init_hw");
        break;
    case pladd_phy_type_abvarin:
        Print("%s: Identified ABVARIN optics\n", "pladd_init_hw");
        break;
    case pladd_phy_type_brolvetta:
        Print("%s: Identified BROLVETTA optics\n", "pladd_init_hw");
        break;
    case pladd_phy_type_crelvonta:
        Print("%s: Identified CRELVONTA optics\n", "pladd_init_hw");
        break;
    default:
        Print("%s: Unknown physical layer module\n", "pladd_init_hw");
        break;
    }
    pladd_init_rx_addrs(hw);
    if (!mac_addr_valid(hw->curr_mac_addr)) {
        Print("%s: MAC address invalid after pladd_init_rx_addrs\n", "pladd_init_hw");
        return FALSE;
    }
    // Has to precede pladd_clear_hw_cntrs, which returns without touching the counters while this
    // flag is set.
    hw->adapter_stopped = FALSE;
    DecodeBus(hw, pladd_read_reg(hw, PLADD_STATUS));
    Print("%s: Zeroing the MTA\n", "pladd_init_hw");
    for (UINT32 i = 0; i < 128; ++i)
        pladd_write_reg(hw, PLADD_MTA(i), 0);
    pladd_clear_vfta(hw);
    pladd_clear_hw_cntrs(hw);
    const BOOLEAN flow = pladd_setup_fc(hw);
    pladd_check_for_link(hw);
    return flow;
}

// The bit has inverted sense: clearing it lights the LED and setting it turns the LED off.
void pladd_led_on(pladd_hw* hw) {
    pladd_write_reg(hw, PLADD_CTRL, pladd_read_reg(hw, PLADD_CTRL) & ~PLADD_CTRL_LED_OFF);
}
void pladd_led_off(pladd_hw* hw) {
    pladd_write_reg(hw, PLADD_CTRL, pladd_read_reg(hw, PLADD_CTRL) | PLADD_CTRL_LED_OFF);
}

BOOLEAN pladd_set_mac_loopback(pladd_hw* hw) {
    pladd_write_reg(hw, PLADD_MAC_LOOPBACK, pladd_read_reg(hw, PLADD_MAC_LOOPBACK) | kMacLoopbackBit);
    pladd_write_reg(hw, PLADD_CTRL, pladd_read_reg(hw, PLADD_CTRL) | PLADD_CTRL_MAC_LOOPBACK);
    return TRUE;
}

BOOLEAN pladd_set_loopback_mode(pladd_hw* hw, pladd_lbm_type mode) {
    switch (mode) {
    case pladd_lbm_none:
        Print("%s: Removing loopback mode.\n", "pladd_set_loopback_mode");
        pladd_write_reg(hw, PLADD_CTRL, pladd_read_reg(hw, PLADD_CTRL) & ~PLADD_CTRL_MAC_LOOPBACK);
        return TRUE;
    case pladd_lbm_mac:
        Print("%s: Setting mac loopback mode.\n", "pladd_set_loopback_mode");
        return pladd_set_mac_loopback(hw);
    case pladd_lbm_invalid:
        Print("%s: Loopback mode \"pladd_lbm_invalid\" specified - not setting loopback.\n", "pladd_set_loopback_mode");
        return FALSE;
    default:
        HuxMaskedDebugPrint(PLADD_DEBUG_MASK, "%s: Invalid loopback mode 0x%x specified.\n", "pladd_set_loopback_mode",
                            static_cast<UINT32>(mode));
        return FALSE;
    }
}

BOOLEAN pladd_write_phy_reg_done(pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16 data) {
    // Loaded before either cycle starts, because the write cycle takes its data from this
    // register.
    pladd_write_reg(hw, PLADD_MDIO_DATA, data);
    const UINT32 address = MdioAddress(reg, phy_addr, device_type);
    const bool addressed = MdioCycle(hw, address | kMdioStart);
    // Run even if the address cycle timed out; the result is TRUE only when both finished.
    const bool written = MdioCycle(hw, address | kMdioStart | kMdioWrite);
    return addressed && written ? TRUE : FALSE;
}

BOOLEAN pladd_read_phy_reg_done(pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16* data) {
    const UINT32 address = MdioAddress(reg, phy_addr, device_type);
    const bool addressed = MdioCycle(hw, address | kMdioStart);
    const bool read = MdioCycle(hw, address | kMdioStart | kMdioRead);
    // Read data arrives in the upper half of the register, whereas pladd_write_phy_reg_done places
    // its data in the lower half.
    const UINT16 value = static_cast<UINT16>(pladd_read_reg(hw, PLADD_MDIO_DATA) >> 16);
    if (!addressed || !read)
        return FALSE;
    *data = value;
    return TRUE;
}

// The layer's own scripts only wait for the cycles: what the data register
// holds is their answer either way.
void pladd_write_phy_reg(pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type, UINT16 data) {
    (void)pladd_write_phy_reg_done(hw, reg, phy_addr, device_type, data);
}

// Timeouts are not reported, so a caller can't tell a stale value from a real one;
// pladd_read_phy_reg_done makes that distinction.
UINT16 pladd_read_phy_reg(pladd_hw* hw, UINT32 reg, UINT32 phy_addr, UINT32 device_type) {
    const UINT32 address = MdioAddress(reg, phy_addr, device_type);
    (void)MdioCycle(hw, address | kMdioStart);
    (void)MdioCycle(hw, address | kMdioStart | kMdioRead);
    return static_cast<UINT16>(pladd_read_reg(hw, PLADD_MDIO_DATA) >> 16);
}

void pladd_clear_hw_cntrs(pladd_hw* hw) {
    if (hw->adapter_stopped) {
        Print("%s: Exiting because the adapter is stopped!!!\n", "pladd_clear_hw_cntrs");
        return;
    }
    // The values are discarded: the reads are made for their effect on the counters.
    for (UINT32 k = 0; k < PLADD_STATISTICS_REGISTERS; ++k)
        (void)pladd_read_reg(hw, pladd_statistics_register(k));
}
