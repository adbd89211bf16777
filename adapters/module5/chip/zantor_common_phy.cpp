// External PHY registers over the controller's MDIO master (clause 22 and
// 45), the LEDs on the controller's GPIO pins and those of the external PHY.
#include "core/huxbounds.h"
#include "zantor_common.h"

namespace {

// Reaches the external PHY's registers over MDIO and drives two kinds of LED. A register access
// goes through MdioCycle, which writes one command word and polls it until the busy bit clears:
// clause 22 needs one cycle, clause 45 an address cycle and then a data cycle. Values travel
// through the port's data register, written before the command that sends it or read after the
// cycle that fetched it. No lock is taken here, so the callers keep two accesses on one port from
// interleaving. The GPIO LED functions rewrite a pin's control register, while the PHY LED
// functions search and rewrite three clause 45 registers.
constexpr UINT32 kMdioCommand = 0x8818C;
constexpr UINT32 kMdioData = 0x8819C;
constexpr UINT32 kMdioPhyAddress = 0x881C0;
constexpr UINT32 kGpioControl = 0x88100;
constexpr UINT32 kPortNumber = 0x1C0480;
// Each command word below has this bit set, so writing a command also raises the flag that
// MdioCycle waits to see cleared.
constexpr UINT32 kMdioBusy = 0x40000000;

// The low 26 bits of the five command words are zero, which leaves room to OR in the register,
// device and PHY address fields.
constexpr UINT32 kCl22Write = 0x54000000;
constexpr UINT32 kCl22Read = 0x58000000;
constexpr UINT32 kCl45Address = 0xC0000000;
constexpr UINT32 kCl45Write = 0xC4000000;
constexpr UINT32 kCl45Read = 0xCC000000;

// The external PHY's LED registers: device 30, 0xC430-0xC432.
constexpr UINT8 kLedDevice = 30;
constexpr UINT16 kFirstLedRegister = 0xC430;
constexpr UINT16 kLastLedRegister = 0xC432;
// A register with any of bits 4-7 set is taken as the link LED.
constexpr UINT16 kLedLinkMask = 0xF0;
// Bit 8 lies outside kLedLinkMask, so writing this value alone also drops the link selection.
constexpr UINT16 kLedOn = 0x100;

// The raw number from the capabilities; check it with MdioPortExists before it goes into a
// register offset.
UINT32 MdioPort(const zantor_hw* hw) { return hw->func_caps.mdio_port_num; }

// The controller has four MDIO masters, and the port is the function
// capabilities' number: another one would put the command, data and PHY
// address words into other ports' or other blocks' registers (the offset
// taken in 32 bits wraps anywhere), so no register is touched for it.
constexpr UINT32 kMdioPorts = 4;
bool MdioPortExists(const zantor_hw* hw) { return _HuxIndexInside(MdioPort(hw), kMdioPorts); }

// One MDIO cycle: the command written, then up to 1000 polls 10 us apart
// until the busy bit clears.
bool MdioCycle(zantor_hw* hw, UINT32 command) {
    // A missing port gives the same false as a timeout, so the callers report both as
    // ZANTOR_ERR_TIMEOUT.
    if (!MdioPortExists(hw))
        return false;
    // The ports' registers are 4 bytes apart: port 2 has its command register at 0x8818C + 8 =
    // 0x88194.
    const UINT32 reg = kMdioCommand + 4 * MdioPort(hw);
    zantor_wr32(hw, reg, command);
    // The register is read before the first delay, so a finished cycle costs no wait; a stuck one
    // gives up after about 10 ms of delays.
    for (UINT32 retry = 0; retry < 1000; retry++) {
        if ((zantor_rd32(hw, reg) & kMdioBusy) == 0)
            return true;
        zantor_usec_delay(10);
    }
    return false;
}

// The register number has the five bits 16-20, so it must be 0-31 or it runs into the PHY address
// at bit 21. Register 2 of PHY 3 gives 0x20000 | 0x600000 = 0x620000.
UINT32 Cl22Fields(UINT16 reg, UINT8 phy_addr) {
    return static_cast<UINT32>(reg) << 16 | static_cast<UINT32>(phy_addr) << 21;
}

// Here bits 16-20 carry the device number, and the 16-bit register number goes into the low half
// of the address cycle instead. Device 30 of PHY 1 gives 0x1E0000 | 0x200000 = 0x3E0000.
UINT32 Cl45Fields(UINT8 page, UINT8 phy_addr) {
    return static_cast<UINT32>(page) << 16 | static_cast<UINT32>(phy_addr) << 21;
}

// The PHY of this function's port.
UINT8 PortPhyAddress(zantor_hw* hw) {
    // The mask keeps the port at 0-3, so the shift in zantor_get_phy_address is at most 20.
    return zantor_get_phy_address(hw, static_cast<UINT8>(zantor_rd32(hw, kPortNumber) & 0x3));
}

bool IgnoredLedMode(UINT32 gpio) {
    // The mode is the five bits 12-16: a register value of 0xA000 has mode 10.
    const UINT32 mode = (gpio >> 12) & 0x1F;
    return mode == 10 || mode == 13 || mode == 14;
}

} // namespace

// The register packs 5-bit addresses from bit 5 up, so device 1 is read from bit 10. Only devices
// 0-4 have a whole field in the 32 bits. The 0 for a missing port is also a possible address, but
// the register accesses refuse such a port themselves.
UINT8 zantor_get_phy_address(zantor_hw* hw, UINT8 dev_num) {
    if (!MdioPortExists(hw))
        return 0;
    const UINT32 reg = zantor_rd32(hw, kMdioPhyAddress + 4 * MdioPort(hw));
    return static_cast<UINT8>((reg >> (5 * dev_num + 5)) & 0x1F);
}

// The value read arrives in the upper half of the data register. On failure *value is left as it
// was.
zantor_status_code zantor_read_phy_register_clause22(zantor_hw* hw, UINT16 reg, UINT8 phy_addr, UINT16* value) {
    if (!MdioCycle(hw, kCl22Read | Cl22Fields(reg, phy_addr))) {
        zantor_debug(hw, ZANTOR_DEBUG_PHY, "PHY: Can't write command to external PHY.\n");
        return ZANTOR_ERR_TIMEOUT;
    }
    *value = static_cast<UINT16>(zantor_rd32(hw, kMdioData + 4 * MdioPort(hw)) >> 16);
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_write_phy_register_clause22(zantor_hw* hw, UINT16 reg, UINT8 phy_addr, UINT16 value) {
    // The data register is written before MdioCycle makes its own port check, so the port is
    // checked here first.
    if (!MdioPortExists(hw))
        return ZANTOR_ERR_TIMEOUT;
    // The value must be in place before the command starts the cycle that sends it.
    zantor_wr32(hw, kMdioData + 4 * MdioPort(hw), value);
    return MdioCycle(hw, kCl22Write | Cl22Fields(reg, phy_addr)) ? ZANTOR_SUCCESS : ZANTOR_ERR_TIMEOUT;
}

zantor_status_code zantor_read_phy_register_clause45(zantor_hw* hw, UINT8 page, UINT16 reg, UINT8 phy_addr,
                                                     UINT16* value) {
    // The first cycle gives the PHY the register number, and the second reads from the register so
    // chosen.
    if (!MdioCycle(hw, kCl45Address | reg | Cl45Fields(page, phy_addr))) {
        zantor_debug(hw, ZANTOR_DEBUG_PHY, "PHY: Can't write command to external PHY.\n");
        return ZANTOR_ERR_TIMEOUT;
    }
    if (!MdioCycle(hw, kCl45Read | Cl45Fields(page, phy_addr))) {
        zantor_debug(hw, ZANTOR_DEBUG_PHY, "PHY: Can't read register value from external PHY.\n");
        return ZANTOR_ERR_TIMEOUT;
    }
    *value = static_cast<UINT16>(zantor_rd32(hw, kMdioData + 4 * MdioPort(hw)) >> 16);
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_write_phy_register_clause45(zantor_hw* hw, UINT8 page, UINT16 reg, UINT8 phy_addr,
                                                      UINT16 value) {
    // This cycle also fails for a missing port, so the data register below is not written for one.
    if (!MdioCycle(hw, kCl45Address | reg | Cl45Fields(page, phy_addr))) {
        zantor_debug(hw, ZANTOR_DEBUG_PHY, "PHY: Can't write command to external PHY.\n");
        return ZANTOR_ERR_TIMEOUT;
    }
    zantor_wr32(hw, kMdioData + 4 * MdioPort(hw), value);
    return MdioCycle(hw, kCl45Write | Cl45Fields(page, phy_addr)) ? ZANTOR_SUCCESS : ZANTOR_ERR_TIMEOUT;
}

// ---- LEDs on the GPIO pins --------------------------------------------------------------

UINT32 zantor_led_is_mine(zantor_hw* hw, int idx) {
    // The index is checked before it is used on the capabilities' LED array.
    if (idx < 0 || idx >= static_cast<int>(ZANTOR_HW_CAP_MAX_GPIO) || !hw->func_caps.led[idx])
        return 0;
    const UINT32 gpio = zantor_rd32(hw, kGpioControl + 4 * static_cast<UINT32>(idx));
    // Bit 3 must be clear and the low two bits must name this port for the pin to count as this
    // function's.
    if ((gpio & 0x8) != 0 || (gpio & 0x3) != hw->port)
        return 0;
    // The register value doubles as the yes answer and saves callers a second read; zero means not
    // mine.
    return gpio;
}

UINT32 zantor_led_get(zantor_hw* hw) {
    // Pins are tried in rising order and the first usable one decides. A result of 0 can mean mode
    // 0 or no such LED.
    for (int i = 22; i <= 29; i++) {
        const UINT32 gpio = zantor_led_is_mine(hw, i);
        if (gpio == 0 || IgnoredLedMode(gpio))
            continue;
        return (gpio >> 12) & 0x1F;
    }
    return 0;
}

void zantor_led_set(zantor_hw* hw, UINT32 mode, BOOLEAN blink) {
    if (mode > 15)
        ZANTOR_DEBUG("%s: invalid mode passed in %X\n", "zantor_led_set", mode);
    for (int i = 22; i <= 29; i++) {
        UINT32 gpio = zantor_led_is_mine(hw, i);
        if (gpio == 0 || IgnoredLedMode(gpio))
            continue;
        // The old mode is cleared first, or its bits would mix with the new: old mode 1 and new
        // mode 4 would give 5.
        gpio &= ~(0x1Fu << 12);
        gpio |= (mode & 0x1F) << 12;
        // Mode 12 does not blink.
        if (blink && mode != 12)
            gpio |= 1u << 11;
        else
            gpio &= ~(1u << 11);
        zantor_wr32(hw, kGpioControl + 4 * static_cast<UINT32>(i), gpio);
        // Stopping at the first match keeps the set on the pin that zantor_led_get reads.
        break;
    }
}

// ---- LEDs of the external PHY ---------------------------------------------------------------

zantor_status_code zantor_led_get_phy(zantor_hw* hw, UINT16* led_addr, UINT16* val) {
    const UINT8 phy_addr = PortPhyAddress(hw);
    zantor_status_code status = ZANTOR_SUCCESS;
    for (UINT16 reg = kFirstLedRegister; reg <= kLastLedRegister; reg++) {
        UINT16 value = 0;
        status = zantor_read_phy_register_clause45(hw, kLedDevice, reg, phy_addr, &value);
        if (status != ZANTOR_SUCCESS)
            return status;
        *val = value;
        // Without a link LED the loop ends with success, *val holding the last register and
        // *led_addr unchanged, so a caller should preset *led_addr to tell the cases apart.
        if ((value & kLedLinkMask) != 0) {
            *led_addr = reg;
            break;
        }
    }
    return status;
}

zantor_status_code zantor_led_set_phy(zantor_hw* hw, BOOLEAN on, UINT16 led_addr, UINT32 mode) {
    const UINT8 phy_addr = PortPhyAddress(hw);
    UINT16 led_reg = 0;
    zantor_status_code status = zantor_read_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, &led_reg);
    if (status != ZANTOR_SUCCESS)
        return status;
    // The original value is kept, to be written back if a later step fails.
    UINT16 led_ctl = led_reg;
    if ((led_reg & kLedLinkMask) != 0) {
        status = zantor_write_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, 0);
        if (status != ZANTOR_SUCCESS)
            return status;
    }
    status = zantor_read_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, &led_reg);
    if (status == ZANTOR_SUCCESS) {
        status = zantor_write_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, on ? kLedOn : 0);
        if (status == ZANTOR_SUCCESS) {
            // With bit 31 set, the low 16 bits of the mode become the register's final value,
            // which lets a caller put back a saved one: 0x80000010 writes 0x0010.
            if ((mode & 0x80000000u) != 0) {
                led_ctl = static_cast<UINT16>(mode);
                return zantor_write_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, led_ctl);
            }
            return ZANTOR_SUCCESS;
        }
    }
    // Reached when the second read or the on/off write failed; the original value goes back, and
    // the status returned is that of this write.
    return zantor_write_phy_register_clause45(hw, kLedDevice, led_addr, phy_addr, led_ctl);
}

zantor_status_code zantor_blink_phy_link_led(zantor_hw* hw, UINT32 time, UINT32 interval) {
    const UINT8 phy_addr = PortPhyAddress(hw);
    UINT16 led_reg = 0;
    UINT16 led_ctl = 0;
    bool found = false;
    for (UINT16 reg = kFirstLedRegister; reg <= kLastLedRegister; reg++) {
        const zantor_status_code status = zantor_read_phy_register_clause45(hw, kLedDevice, reg, phy_addr, &led_ctl);
        if (status != ZANTOR_SUCCESS)
            return status;
        if ((led_ctl & kLedLinkMask) != 0) {
            led_reg = reg;
            found = true;
            break;
        }
    }
    // Without a link LED there is nothing to blink, and no register past the
    // LED block is touched.
    if (!found)
        return ZANTOR_ERR_PHY;
    // The link selection is cleared for the time of the blinking; led_ctl still holds the value to
    // restore.
    zantor_status_code status = zantor_write_phy_register_clause45(hw, kLedDevice, led_reg, phy_addr, 0);
    if (status != ZANTOR_SUCCESS)
        return status;
    if (time > 0 && interval > 0) {
        // The time is in seconds and the interval in milliseconds: time 2 and interval 500 toggle
        // the LED four times. The 64-bit product cannot overflow for a large time.
        for (UINT64 waited = 0; waited < static_cast<UINT64>(time) * 1000; waited += interval) {
            UINT16 value = 0;
            // A failed access ends the blinking with a break and not a return, so that the restore
            // below still runs.
            if (zantor_read_phy_register_clause45(hw, kLedDevice, led_reg, phy_addr, &value) != ZANTOR_SUCCESS)
                break;
            value = (value & kLedOn) != 0 ? 0 : kLedOn;
            if (zantor_write_phy_register_clause45(hw, kLedDevice, led_reg, phy_addr, value) != ZANTOR_SUCCESS)
                break;
            zantor_msec_delay(interval);
        }
    }
    return zantor_write_phy_register_clause45(hw, kLedDevice, led_reg, phy_addr, led_ctl);
}
