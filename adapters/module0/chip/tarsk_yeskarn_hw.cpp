// Server family: MAC resets, PCI Express completion timeout, the reset
// script of the first type, hardware initialisation, statistics clear, MAC
// address, receive-FIFO flush, thermal sensors, EEE, VLAN filter writes and
// the pool routines.
#include "tarsk_api.h"
#include "tarsk_defines.h"
#include "tarsk_mac.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

// Indexed directly by the argument of tarsk_rxpbs_adjust_dravenic: 0 gives 36, 3 gives 1 and 10
// gives 140. The values are not ascending, so sorting them would break the lookup.
const std::array<UINT16, 11> tarsk_dravenic_rxpbs_table = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
// The index comes from a two-bit NVM field, so it runs from 0 to 3 and four entries cover it
// without a range check.
const std::array<UINT8, 4> tarsk_emc_therm_limit = {0x20, 0x19, 0x1A, 0x30};
const std::array<UINT8, 4> tarsk_emc_temp_data = {0x00, 0x01, 0x23, 0x2A};

namespace {

// Quiets the MAC before a reset: interrupts are masked first, then receive and transmit are
// stopped. name is the calling routine, so that the debug line shows which reset is running.
void mask_interrupts_and_stop(struct tarsk_hw* hw, const char* name) {
    TARSK_DEBUGOUT("%s: Masking off all interrupts\n", name);
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    tarsk_write_reg(hw, TARSK_RCTL, 0);
    tarsk_write_reg(hw, TARSK_TCTL, 0x8);
    // The flush pushes the three writes out to the device, so that the 10 ms that follow are
    // counted from when they took effect and traffic in progress can drain.
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(10);
}

} // namespace

// ---- resets --------------------------------------------------------------------------------

INT32 tarsk_reset_hw_yeskarn(struct tarsk_hw* hw) {
    // Failures of the preparing steps are logged but do not stop the reset, because a device in a
    // bad state is just what a reset has to recover. The only error handed back is that of the
    // alternate MAC address check at the end.
    TARSK_TRACE();
    if (tarsk_disable_pcie_master_generic(hw))
        TARSK_DEBUGOUT("%s: PCI-E Master disable polling has failed.\n", __func__);
    if (tarsk_set_pcie_completion_timeout(hw))
        TARSK_DEBUGOUT("%s: PCI-E Set completion timeout has failed.\n", __func__);
    mask_interrupts_and_stop(hw, __func__);
    // The current CTRL value is kept and only the reset bit is added, so the other control bits
    // are written back unchanged.
    const UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    TARSK_DEBUGOUT("%s: Issuing a global reset to MAC\n", __func__);
    tarsk_write_reg(hw, TARSK_CTRL, ctrl | TARSK_CTRL_RST);
    if (tarsk_get_auto_rd_done_generic(hw))
        TARSK_DEBUGOUT("%s: Auto Read Done did not complete\n", __func__);
    // With the presence bit clear there is no NVM to load settings from, so the built-in register
    // script takes its place. It has to run after the reset, which would otherwise wipe what it
    // wrote.
    if ((tarsk_read_reg(hw, TARSK_EECD) & TARSK_EECD_PRES) == 0)
        (void)tarsk_reset_init_script_yeskarn(hw);
    // Interrupts are masked a second time because the reset may have undone the first masking. The
    // ICR read that follows drops causes that are still pending.
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    return tarsk_check_alt_mac_addr_generic(hw);
}

// Can reset either the whole device or just this MAC. The wide reset needs a request in
// global_device_reset, a MAC type other than tarsk_dravenic, the management semaphore, and a clear
// TARSK_STATUS_DEV_RST_SET bit. If one of these is missing, it falls back to the ordinary reset.
INT32 tarsk_reset_hw_dravenic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    struct tarsk_dev_spec_yeskarn* dev_spec = &hw->dev_spec._yeskarn;
    bool global = dev_spec->global_device_reset != 0;
    // The request is used up here, whichever reset is chosen in the end, so a later call does an
    // ordinary reset unless the flag is set again.
    dev_spec->global_device_reset = FALSE;
    if (hw->mac.type == tarsk_dravenic)
        global = false;
    UINT32 ctrl = tarsk_read_reg(hw, TARSK_CTRL);
    if (tarsk_disable_pcie_master_generic(hw))
        TARSK_DEBUGOUT("%s: PCI-E Master disable polling has failed.\n", __func__);
    mask_interrupts_and_stop(hw, __func__);
    // The semaphore is requested only while the wide reset is still wanted. If it is refused,
    // global turns false, which also keeps the release at the end from giving back something never
    // taken.
    if (global && hw->mac.ops.acquire_swfw_sync(hw, TARSK_SWFW_SW_MNG_SM) != 0)
        global = false;
    // If the status bit is already set, the ordinary reset is used although global stays true.
    // That is intended to be so for the end of the routine, since the semaphore is held and must
    // still be released.
    if (global && (tarsk_read_reg(hw, TARSK_STATUS) & TARSK_STATUS_DEV_RST_SET) == 0)
        ctrl |= TARSK_CTRL_DEV_RST;
    else
        ctrl |= TARSK_CTRL_RST;
    tarsk_write_reg(hw, TARSK_CTRL, ctrl);
    // The flush is left out for this one device id, which then relies on the 5 ms delay alone.
    if (hw->device_id != 0x0438)
        tarsk_write_flush(hw);
    HuxDelayMilliseconds(5);
    if (tarsk_get_auto_rd_done_generic(hw))
        TARSK_DEBUGOUT("%s: Auto Read Done did not complete\n", __func__);
    // Writes the status bit that the test above looks at, after the reset has been issued and the
    // auto read has been waited for.
    tarsk_write_reg(hw, TARSK_STATUS, TARSK_STATUS_DEV_RST_SET);
    tarsk_write_reg(hw, TARSK_IMC, 0xFFFFFFFFu);
    (void)tarsk_read_reg(hw, TARSK_ICR);
    // Comes after the reset because it rebuilds MDICNFG bits from the NVM. For MAC types other
    // than tarsk_dravenic, or without SGMII, it returns 0 at once.
    if (tarsk_reset_mdicnfg_dravenic(hw))
        TARSK_DEBUGOUT("%s: Could not reset MDICNFG based on EEPROM\n", __func__);
    const INT32 ret = tarsk_check_alt_mac_addr_generic(hw);
    // global is still true here exactly when the semaphore was acquired. The result was saved
    // beforehand so that the release cannot disturb it.
    if (global)
        hw->mac.ops.release_swfw_sync(hw, TARSK_SWFW_SW_MNG_SM);
    return ret;
}

// Fills in a timeout only where none is set, and leaves a value that is already there alone.
INT32 tarsk_set_pcie_completion_timeout(struct tarsk_hw* hw) {
    TARSK_TRACE();
    UINT32 gcr = tarsk_read_reg(hw, TARSK_GCR);
    // Bits 12 to 15 hold the timeout. If they are zero and bit 18 is clear as well, 0x1000 is put
    // in: 0x00000000 becomes 0x00001000, while 0x00002000 keeps its value.
    if ((gcr & 0x0000F000u) == 0 && (gcr & 0x00040000u) == 0)
        gcr |= 0x00001000u;
    // Cleared in every case, whether or not the timeout was changed above.
    gcr &= ~0x00010000u;
    tarsk_write_reg(hw, TARSK_GCR, gcr);
    return 0;
}

// Each script row is a control register, an offset inside it and an eight-bit value. The rows are
// sent in table order, and a failed write does not stop the rest.
INT32 tarsk_reset_init_script_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (hw->mac.type != tarsk_yeskarn)
        return 0;
    TARSK_DEBUGOUT("%s: Running reset init script for yeskarn\n", __func__);
    static constexpr UINT32 script[][3] = {
        {0x24, 0x00, 0x0C},   {0x24, 0x01, 0x78},   {0x24, 0x1B, 0x23},   {0x24, 0x23, 0x15},   {0x5B48, 0x14, 0x00},
        {0x5B48, 0x10, 0x00}, {0x5B44, 0x00, 0xEC}, {0x5B44, 0x61, 0xDF}, {0x5B44, 0x34, 0x05}, {0x5B44, 0x2F, 0x81},
        {0x5B4C, 0x02, 0x47}, {0x5B4C, 0x14, 0x00}, {0x5B4C, 0x10, 0x00},
    };
    // Guards the script length, so a row dropped or added by accident fails the build.
    static_assert(sizeof(script) / sizeof(script[0]) == 13);
    for (const auto& step : script)
        (void)tarsk_write_8bit_ctrl_reg_generic(hw, step[0], step[1], static_cast<UINT8>(step[2]));
    return 0;
}

// ---- initialisation, counters, MAC address
// --------------------------------------------------------

INT32 tarsk_init_hw_yeskarn(struct tarsk_hw* hw) {
    // Brings the MAC from the state after a reset to a working one: filters are emptied first,
    // then the link is set up, then the counters are cleared. An LED failure is only logged; the
    // link result is what the caller gets.
    TARSK_TRACE();
    struct tarsk_mac_info* mac = &hw->mac;
    if (mac->ops.id_led_init(hw))
        TARSK_DEBUGOUT("%s: Error initializing identification LED\n", __func__);
    TARSK_DEBUGOUT("%s: Initializing the IEEE VLAN\n", __func__);
    mac->ops.clear_vfta(hw);
    // Receives the number of address entries for this MAC type, so rar_entry_count has to be
    // filled in before this routine runs. The same holds for the two table sizes used by the loops
    // below.
    tarsk_init_rx_addrs_generic(hw, mac->rar_entry_count);
    TARSK_DEBUGOUT("%s: Zeroing the MTA\n", __func__);
    for (UINT32 i = 0; i < mac->mta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_MTA, i, 0);
    TARSK_DEBUGOUT("%s: Zeroing the UTA\n", __func__);
    for (UINT32 i = 0; i < mac->uta_reg_count; ++i)
        tarsk_write_reg_array(hw, TARSK_UTA, i, 0);
    const INT32 ret = mac->ops.setup_link(hw);
    hw->dev_spec._yeskarn.mtu = 1500;
    // Done after the link set-up so that events counted while the link was being configured do not
    // remain in the statistics. ret is returned afterwards, so the clear happens even if the
    // set-up failed.
    tarsk_clear_hw_cntrs_yeskarn(hw);
    return ret;
}

// Clears by reading: the values are thrown away because the read itself is what resets a counter.
void tarsk_clear_hw_cntrs_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    tarsk_clear_hw_cntrs_base_generic(hw);
    // Some offsets, such as 0x403C and 0x4104, appear twice and are simply read twice. The length
    // check below counts rows, not distinct registers.
    static constexpr UINT32 counters[] = {0x405C, 0x4060, 0x4064, 0x4068, 0x406C, 0x4070, 0x40D8, 0x40DC, 0x40E0,
                                          0x40E4, 0x40E8, 0x40EC, 0x4004, 0x400C, 0x4034, 0x403C, 0x40F8, 0x40FC,
                                          0x40B4, 0x40B8, 0x40BC, 0x4100, 0x4124, 0x4104, 0x4108, 0x410C, 0x4110,
                                          0x4118, 0x411C, 0x4120, 0x402C, 0x403C, 0x40FC, 0x4104, 0x4108, 0x410C,
                                          0x4110, 0x411C, 0x4118, 0x4124, 0x4128, 0x412C, 0x4130, 0x4134, 0x4138};
    static_assert(sizeof(counters) / sizeof(counters[0]) == 45);
    for (UINT32 reg : counters)
        (void)tarsk_read_reg(hw, reg);
    // This extra counter is read only when the SerDes block is in use, either directly or for
    // SGMII.
    if (hw->phy.media_type == tarsk_media_type_internal_serdes || hw->dev_spec._yeskarn.sgmii_active)
        (void)tarsk_read_reg(hw, 0x4228);
}

INT32 tarsk_read_mac_addr_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // The alternate address check goes first, because it may change the address that the generic
    // read then picks up. If it fails, no address is read at all.
    const INT32 ret = tarsk_check_alt_mac_addr_generic(hw);
    if (ret)
        return ret;
    return tarsk_read_mac_addr_generic(hw);
}

void tarsk_rx_fifo_flush_yeskarn(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Bit 16 is set for every MAC type, before the early return below. The rest of the flush
    // concerns only tarsk_yeskarn with management receive enabled. rfctl keeps the value including
    // this bit, so the final restore does not lose it.
    const UINT32 rfctl = tarsk_read_reg(hw, TARSK_RFCTL) | 0x00010000u;
    tarsk_write_reg(hw, TARSK_RFCTL, rfctl);
    if (hw->mac.type != tarsk_yeskarn || (tarsk_read_reg(hw, TARSK_MANC) & TARSK_MANC_RCV_TCO_EN) == 0)
        return;
    UINT32 rxdctl[4];
    // Saves the control word of each of the four queues and then clears its bit 25. The registers
    // are 0x100 apart, so queue 2 is at the base plus 0x200.
    for (UINT32 i = 0; i < 4; ++i) {
        rxdctl[i] = tarsk_read_reg(hw, TARSK_RXDCTL_BASE + 0x100u * i);
        tarsk_write_reg(hw, TARSK_RXDCTL_BASE + 0x100u * i, rxdctl[i] & ~0x02000000u);
    }
    int ms_wait = 0;
    for (; ms_wait < 10; ++ms_wait) {
        HuxDelayMilliseconds(1);
        // ORs the four queues together, so one test shows whether some queue still has the enable
        // bit set. ms_wait reaches 10 only if that bit never cleared in ten polls; the flush then
        // goes on regardless.
        UINT32 any = 0;
        for (UINT32 i = 0; i < 4; ++i)
            any |= tarsk_read_reg(hw, TARSK_RXDCTL_BASE + 0x100u * i);
        if ((any & 0x02000000u) == 0)
            break;
    }
    if (ms_wait == 10)
        TARSK_DEBUGOUT("%s: Queue disable timed out after 10ms\n", __func__);
    // Bit 18 and the length limit RLPML are cleared for the duration of the flush, and both
    // original values are put back at the end.
    tarsk_write_reg(hw, TARSK_RFCTL, rfctl & ~0x00040000u);
    const UINT32 rlpml = tarsk_read_reg(hw, TARSK_RLPML);
    tarsk_write_reg(hw, TARSK_RLPML, 0);
    const UINT32 rctl = tarsk_read_reg(hw, TARSK_RCTL);
    // Clears bits 1 and 2 and sets bit 5. The first write has the receiver off and the second
    // turns bit 1 back on; this off-and-on step, followed by 2 ms, is what flushes the FIFO.
    const UINT32 temp = (rctl & ~(0x2u | 0x4u)) | 0x20u;
    tarsk_write_reg(hw, TARSK_RCTL, temp);
    tarsk_write_reg(hw, TARSK_RCTL, temp | 0x2u);
    tarsk_write_flush(hw);
    HuxDelayMilliseconds(2);
    // Restores in order: queues, then RCTL with a flush, then the length limit and RFCTL. The
    // three closing reads discard counters that the flushed packets may have raised.
    for (UINT32 i = 0; i < 4; ++i)
        tarsk_write_reg(hw, TARSK_RXDCTL_BASE + 0x100u * i, rxdctl[i]);
    tarsk_write_reg(hw, TARSK_RCTL, rctl);
    tarsk_write_flush(hw);
    tarsk_write_reg(hw, TARSK_RLPML, rlpml);
    tarsk_write_reg(hw, TARSK_RFCTL, rfctl);
    (void)tarsk_read_reg(hw, 0x40AC);
    (void)tarsk_read_reg(hw, 0x40A0);
    (void)tarsk_read_reg(hw, 0x4010);
}

// ---- thermal sensors ----------------------------------------------------------------------------

namespace {

// The thermal routines share this gate, so set-up and reading agree on which function owns the
// sensors.
bool thermal_supported(struct tarsk_hw* hw) { return hw->mac.type == tarsk_pavu && hw->bus.func == 0; }

} // namespace

// Sensor 0 is the internal one and takes its limits from MAC registers. Further sensors are
// described by a table in the NVM: a pointer word leads to a configuration word, followed by one
// word for each sensor.
INT32 tarsk_init_thermal_sensor_thresh_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!thermal_supported(hw))
        return TARSK_NOT_IMPLEMENTED;
    struct tarsk_thermal_sensor_data* data = &hw->mac.thermal_sensor_data;
    *data = {};
    data->sensor[0].location = 1;
    data->sensor[0].caution_thresh = static_cast<UINT8>(tarsk_read_reg(hw, TARSK_THHIGHTC));
    data->sensor[0].max_op_thresh = static_cast<UINT8>(tarsk_read_reg(hw, TARSK_THLOWTC));
    UINT16 pointer = 0;
    (void)tarsk_read_nvm(hw, TARSK_NVM_ETS_CFG, 1, &pointer);
    // 0x0000 and 0xFFFF both mean that there is no sensor table. This is still success, since the
    // internal sensor has been set up already. A failed NVM read leaves pointer at its initial 0
    // and so normally ends here too.
    if (pointer == 0x0000 || pointer == 0xFFFF)
        return 0;
    UINT16 config = 0;
    (void)tarsk_read_nvm(hw, pointer, 1, &config);
    // Bits 3 to 5 give the kind of table, and only kind 0 is handled. The internal sensor keeps
    // its limits even though the result is an error.
    if (((config >> 3) & 0x7u) != 0)
        return TARSK_NOT_IMPLEMENTED;
    // Bits 6 to 10 are the distance between the two limits and bits 0 to 2 the sensor count. A
    // word of 0x0142 gives a delta of 5 and a count of 2.
    const UINT8 delta = static_cast<UINT8>((config >> 6) & 0x1Fu);
    const UINT32 count = config & 0x7u;
    for (UINT32 i = 1; i <= count; ++i) {
        UINT16 sensor = 0;
        (void)tarsk_read_nvm(hw, static_cast<UINT16>(pointer + i), 1, &sensor);
        // Splits the sensor word: 0x0964 gives index 1, location 2 and limit 100. The limit then
        // goes to device register 0x19, and with a delta of 5 the stored limits are 100 and 95.
        const UINT32 index = (sensor >> 8) & 0x3u;
        const UINT8 location = static_cast<UINT8>((sensor >> 10) & 0xFu);
        const UINT8 limit = static_cast<UINT8>(sensor & 0xFFu);
        (void)hw->phy.ops.write_i2c_byte(hw, tarsk_emc_therm_limit[index], TARSK_I2C_THERMAL_SENSOR_ADDR, limit);
        // The count field can reach 7, so the array bound is checked here. The chip is given its
        // limit in any case; only the record in data is skipped, also when location is 0.
        if (i < TARSK_MAX_SENSORS && location != 0) {
            data->sensor[i].location = location;
            data->sensor[i].caution_thresh = limit;
            data->sensor[i].max_op_thresh = static_cast<UINT8>(limit - delta);
        }
    }
    return 0;
}

INT32 tarsk_get_thermal_sensor_data_generic(struct tarsk_hw* hw) {
    TARSK_TRACE();
    if (!thermal_supported(hw))
        return TARSK_NOT_IMPLEMENTED;
    struct tarsk_thermal_sensor_data* data = &hw->mac.thermal_sensor_data;
    // The internal temperature comes first, so it is refreshed even when there is no NVM table or
    // an unsupported one.
    data->sensor[0].temp = static_cast<UINT8>(tarsk_read_reg(hw, TARSK_THMJT));
    UINT16 pointer = 0;
    (void)tarsk_read_nvm(hw, TARSK_NVM_ETS_CFG, 1, &pointer);
    if (pointer == 0x0000 || pointer == 0xFFFF)
        return 0;
    UINT16 config = 0;
    (void)tarsk_read_nvm(hw, pointer, 1, &config);
    if (((config >> 3) & 0x7u) != 0)
        return TARSK_NOT_IMPLEMENTED;
    // Capped because the three-bit field can hold up to 7 while the sensor array has
    // TARSK_MAX_SENSORS entries.
    UINT32 count = config & 0x7u;
    if (count > TARSK_MAX_SENSORS)
        count = TARSK_MAX_SENSORS;
    for (UINT32 i = 1; i < count; ++i) {
        UINT16 sensor = 0;
        (void)tarsk_read_nvm(hw, static_cast<UINT16>(pointer + i), 1, &sensor);
        const UINT32 index = (sensor >> 8) & 0x3u;
        // A location of 0 marks an unused entry, so the chip is not asked about it. The result of
        // the I2C read is ignored, and this routine then reports success without refreshing the
        // temperature.
        if (((sensor >> 10) & 0xFu) != 0)
            (void)hw->phy.ops.read_i2c_byte(hw, tarsk_emc_temp_data[index], TARSK_I2C_THERMAL_SENSOR_ADDR,
                                            &data->sensor[i].temp);
    }
    return 0;
}

// ---- EEE
// ---------------------------------------------------------------------------------------------

#define TARSK_IPCNFG_EEE_100M_AN 0x00000004u
#define TARSK_IPCNFG_EEE_1G_AN 0x00000008u
#define TARSK_EEER_TX_LPI_EN 0x00010000u
#define TARSK_EEER_RX_LPI_EN 0x00020000u
#define TARSK_EEER_LPI_FC 0x00040000u
#define TARSK_EEE_SU_LPI_CLK_STP 0x00800000u

// Works on MAC registers, unlike the ortavin routine, which goes through the PHY. eee_disable
// overrides both advertisement arguments.
INT32 tarsk_set_eee_pavu(struct tarsk_hw* hw, BOOLEAN adv1G, BOOLEAN adv100M) {
    TARSK_TRACE();
    // The comparison depends on the order of the MAC type enumeration: types up to and including
    // tarsk_dravenic are left alone. A new type has to be placed with this in mind.
    if (hw->mac.type <= tarsk_dravenic || hw->phy.media_type != tarsk_media_type_copper)
        return 0;
    UINT32 ipcnfg = tarsk_read_reg(hw, TARSK_IPCNFG);
    UINT32 eeer = tarsk_read_reg(hw, TARSK_EEER);
    if (hw->dev_spec._yeskarn.eee_disable) {
        ipcnfg &= ~(TARSK_IPCNFG_EEE_1G_AN | TARSK_IPCNFG_EEE_100M_AN);
        eeer &= ~(TARSK_EEER_TX_LPI_EN | TARSK_EEER_RX_LPI_EN | TARSK_EEER_LPI_FC);
    } else {
        const UINT32 eee_su = tarsk_read_reg(hw, TARSK_EEE_SU);
        // Each speed is set or cleared by its own argument, so a call with adv1G true and adv100M
        // false also withdraws an earlier 100M setting. The low-power bits in eeer are set
        // whichever speeds were chosen.
        ipcnfg = adv100M ? (ipcnfg | TARSK_IPCNFG_EEE_100M_AN) : (ipcnfg & ~TARSK_IPCNFG_EEE_100M_AN);
        ipcnfg = adv1G ? (ipcnfg | TARSK_IPCNFG_EEE_1G_AN) : (ipcnfg & ~TARSK_IPCNFG_EEE_1G_AN);
        eeer |= TARSK_EEER_TX_LPI_EN | TARSK_EEER_RX_LPI_EN | TARSK_EEER_LPI_FC;
        if (eee_su & TARSK_EEE_SU_LPI_CLK_STP)
            TARSK_DEBUGOUT("%s: LPI Clock Stop Bit should not be set!\n", __func__);
    }
    // Both registers are written once with their final values. The reads afterwards discard their
    // results and serve to push the writes out to the device.
    tarsk_write_reg(hw, TARSK_IPCNFG, ipcnfg);
    tarsk_write_reg(hw, TARSK_EEER, eeer);
    (void)tarsk_read_reg(hw, TARSK_IPCNFG);
    (void)tarsk_read_reg(hw, TARSK_EEER);
    return 0;
}

namespace {

// Limits the PHY-based EEE code to copper links with one of two PHY ids. phy.id therefore has to
// be known before the EEE routines run, or they do nothing and return 0.
bool ortavin_eee_phy(struct tarsk_hw* hw) {
    return hw->phy.media_type == tarsk_media_type_copper && (hw->phy.id == 0x01410EA0 || hw->phy.id == 0x01410DD0);
}

} // namespace

INT32 tarsk_set_eee_ortavin(struct tarsk_hw* hw, BOOLEAN adv1G, BOOLEAN adv100M) {
    TARSK_TRACE();
    if (!ortavin_eee_phy(hw))
        return 0;
    UINT16 data = 0;
    INT32 ret;
    // Turning EEE off needs only the advertisement bits 0x0002 and 0x0004 cleared; the page-18
    // step below is needed only when enabling.
    if (hw->dev_spec._yeskarn.eee_disable) {
        ret = tarsk_read_xmdio_reg(hw, 0x3C, 7, &data);
        if (ret)
            return ret;
        data &= static_cast<UINT16>(~0x0006u);
        return tarsk_write_xmdio_reg(hw, 0x3C, 7, data);
    }
    // Register 22 selects the PHY page. Page 18 is chosen to set bit 0 of its register 0, and page
    // 0 is selected again before the XMDIO access, since later code expects the normal page.
    ret = hw->phy.ops.write_reg(hw, 22, 18);
    if (ret)
        return ret;
    ret = hw->phy.ops.read_reg(hw, 0, &data);
    if (ret)
        return ret;
    ret = hw->phy.ops.write_reg(hw, 0, static_cast<UINT16>(data | 0x0001));
    if (ret)
        return ret;
    ret = hw->phy.ops.write_reg(hw, 22, 0);
    if (ret)
        return ret;
    ret = tarsk_read_xmdio_reg(hw, 0x3C, 7, &data);
    if (ret)
        return ret;
    // Bit 1 stands for 100M and bit 2 for 1G. With adv100M false and adv1G true, a value of 0x0002
    // becomes 0x0004; the other bits are kept.
    data = adv100M ? static_cast<UINT16>(data | 0x0002) : static_cast<UINT16>(data & ~0x0002u);
    data = adv1G ? static_cast<UINT16>(data | 0x0004) : static_cast<UINT16>(data & ~0x0004u);
    return tarsk_write_xmdio_reg(hw, 0x3C, 7, data);
}

INT32 tarsk_get_eee_status_ortavin(struct tarsk_hw* hw, BOOLEAN* status) {
    TARSK_TRACE();
    if (!ortavin_eee_phy(hw))
        return 0;
    UINT16 data = 0;
    const INT32 ret = tarsk_read_xmdio_reg(hw, 1, 3, &data);
    // Either of bits 10 and 11 is enough for TRUE. On a read error *status keeps the caller's
    // value.
    if (ret == 0)
        *status = (data & 0x0C00u) ? TRUE : FALSE;
    return ret;
}

// ---- VLAN filter, pools, packet buffers
// ---------------------------------------------------------------

void tarsk_write_vfta_pavu(struct tarsk_hw* hw, UINT32 offset, UINT32 value) {
    // Writes the same value ten times in a row before one flush. The repetition is deliberate and
    // tarsk_clear_vfta_pavu does the same, so it should not be reduced to a single write.
    TARSK_TRACE();
    for (int i = 0; i < 10; ++i)
        tarsk_write_reg_array(hw, TARSK_VFTA, offset, value);
    tarsk_write_flush(hw);
}

void tarsk_clear_vfta_pavu(struct tarsk_hw* hw) {
    TARSK_TRACE();
    // Covers the 128 table entries, with ten zero writes and a flush for each.
    for (UINT32 offset = 0; offset < 128; ++offset) {
        for (int i = 0; i < 10; ++i)
            tarsk_write_reg_array(hw, TARSK_VFTA, offset, 0);
        tarsk_write_flush(hw);
    }
}

void tarsk_vmdq_set_replication_pf(struct tarsk_hw* hw, BOOLEAN enable) {
    TARSK_TRACE();
    UINT32 vt_ctl = tarsk_read_reg(hw, TARSK_VT_CTL);
    // Changes bit 30 only, so the other pool settings in the register survive.
    vt_ctl = enable ? (vt_ctl | 0x40000000u) : (vt_ctl & ~0x40000000u);
    tarsk_write_reg(hw, TARSK_VT_CTL, vt_ctl);
}

namespace {

// Gives the register that holds the pool switch bits, which differs between MAC types. 0 stands
// for no such register and tells the callers to return without any access.
UINT32 switch_control_register(struct tarsk_hw* hw) {
    switch (hw->mac.type) {
    case tarsk_zelmoran:
        return TARSK_SWITCH_CTRL_ZELMORAN;
    case tarsk_pavu:
    case tarsk_ortavin:
        return TARSK_SWITCH_CTRL_PAVU;
    default:
        return 0;
    }
}

} // namespace

void tarsk_vmdq_set_loopback_pf(struct tarsk_hw* hw, BOOLEAN enable) {
    TARSK_TRACE();
    const UINT32 reg = switch_control_register(hw);
    if (reg == 0)
        return;
    UINT32 value = tarsk_read_reg(hw, reg);
    // Bit 31 is the loopback switch. The low bits of the same register belong to the anti-spoofing
    // routine, so this has to remain a read-modify-write.
    value = enable ? (value | 0x80000000u) : (value & ~0x80000000u);
    tarsk_write_reg(hw, reg, value);
}

void tarsk_vmdq_set_anti_spoofing_pf(struct tarsk_hw* hw, BOOLEAN enable, INT32 pf) {
    TARSK_TRACE();
    // Shares its register with the loopback setting, hence the masks that leave bits 16 and up
    // alone when disabling.
    const UINT32 reg = switch_control_register(hw);
    if (reg == 0)
        return;
    UINT32 value = tarsk_read_reg(hw, reg);
    // Enabling first sets the 16 low bits and then flips the two bits of pool pf. The upper limit
    // of 24 keeps the larger shift at 31, the last one that is valid for a 32-bit value; a
    // negative pf skips the flip.
    if (enable) {
        value |= 0x0000FFFFu;
        // The second bit of the pool sits seven places up.
        if (pf >= 0 && pf < 25)
            value ^= (1u << pf) | (1u << (pf + 7));
    } else {
        value &= ~0x0000FFFFu;
    }
    tarsk_write_reg(hw, reg, value);
}

// The size check comes before the lookup, so 10 is the last index used and 11 already gives 0.
UINT16 tarsk_rxpbs_adjust_dravenic(UINT32 data) {
    return data < tarsk_dravenic_rxpbs_table.size() ? tarsk_dravenic_rxpbs_table[data] : 0;
}
