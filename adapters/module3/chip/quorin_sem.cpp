// Arbitration with the other LAN port and the controller firmware, the
// firmware host-interface command channel, manageability checks, the
// NVM-configured thermal sensors and the external bypass controller.
#include "quorin_sem.h"

#include <cstring>

#include "quorin_api.h"
#include "quorin_nvm.h"
#include "quorin_osdep.h"
#include "quorin_regs.h"

// Both tables are indexed by the two-bit sensor index cut from an NVM sensor word, so four entries
// cover every value the mask lets through. Index 1 reads its temperature from register 0x01 and
// has its limit written to register 0x19. The two tables have to stay in the same order, or one
// sensor would get the limit of another.
const UINT8 quorin_emc_temp_data[4] = {0x00, 0x01, 0x23, 0x2A};
const UINT8 quorin_emc_therm_limit[4] = {0x20, 0x19, 0x1A, 0x30};

namespace {

// Each of the two stages of quorin_get_eeprom_semaphore may use this many polls with
// quorin_udelay(50) between them, so a stage asks for at most 2000 * 50 = 100000 microseconds of
// delay.
constexpr UINT32 kSemaphorePolls = 2000;
// With quorin_msleep(5) after each failed attempt this adds up to about 200 * 5 = 1000 ms, not
// counting the time spent getting the EEPROM semaphore.
constexpr UINT32 kSyncAttempts = 200;

// The semaphore register sits at a different offset in different generations, so it is looked up
// at each access and never written as a fixed offset here.
UINT32 swsm_reg(const quorin_hw* hw) { return quorin_mval(hw, QUORIN_MV_SW_SEMAPHORE); }

} // namespace

// ---- software semaphore and resource synchronisation -------------------------------

INT32 quorin_get_eeprom_semaphore(quorin_hw* hw) {
    QUORIN_TRACE();
    // In debug mode neither bit is touched, here or in the release, so callers carry on as if they
    // held the semaphore while the hardware excludes nobody.
    if (hw->mac.debug_mode == 1)
        return QUORIN_SUCCESS;

    // SMBI: a read that finds it clear takes it.
    bool taken = false;
    for (UINT32 i = 0; i < kSemaphorePolls; ++i) {
        if ((quorin_rd32(hw, swsm_reg(hw)) & QUORIN_SWSM_SMBI) == 0) {
            taken = true;
            break;
        }
        quorin_udelay(50);
    }
    if (!taken) {
        QUORIN_DEBUG("%s: Driver can't access the Eeprom - SMBI Semaphore not granted.\n", __func__);
        // Another driver may have died holding it: force it free once.
        quorin_release_eeprom_semaphore(hw);
        quorin_udelay(50);
        // This read is a new claim as well as a check. If the forced release worked, it returns
        // SMBI clear and so takes it, and the code goes straight on to the second stage.
        if (quorin_rd32(hw, swsm_reg(hw)) & QUORIN_SWSM_SMBI) {
            QUORIN_DEBUG("%s: Software semaphore SMBI between device drivers not granted.\n\n", __func__);
            return QUORIN_ERR_NVM;
        }
    }

    // SWESMBI: set it and read it back.
    for (UINT32 i = 0; i < kSemaphorePolls; ++i) {
        // The register is read first so that writing SWESMBI back keeps SMBI, which the first
        // stage has just taken. The bit counts as granted only if it is still set when read again.
        const UINT32 swsm = quorin_rd32(hw, swsm_reg(hw));
        quorin_wr32(hw, swsm_reg(hw), swsm | QUORIN_SWSM_SWESMBI);
        if (quorin_rd32(hw, swsm_reg(hw)) & QUORIN_SWSM_SWESMBI)
            return QUORIN_SUCCESS;
        quorin_udelay(50);
    }
    QUORIN_DEBUG("%s: SWESMBI Software EEPROM semaphore not granted.\n\n", __func__);
    // SMBI is still held from the first stage at this point. Returning without the release would
    // keep the other driver out.
    quorin_release_eeprom_semaphore(hw);
    return QUORIN_ERR_NVM;
}

// Drops both stages in a single write and does not check who set the bits. That is what allows the
// timeout path of quorin_get_eeprom_semaphore to use it on a claim left by someone else.
void quorin_release_eeprom_semaphore(quorin_hw* hw) {
    QUORIN_TRACE();
    if (hw->mac.debug_mode != 0)
        return;
    const UINT32 swsm = quorin_rd32(hw, swsm_reg(hw));
    quorin_wr32(hw, swsm_reg(hw), swsm & ~(QUORIN_SWSM_SMBI | QUORIN_SWSM_SWESMBI));
    quorin_flush(hw);
}

// Ownership has two levels. The EEPROM semaphore is held just long enough to read and change GSSR,
// while the bit set in GSSR marks the resource as taken for as long as the caller needs it. On
// success the semaphore is already free again, and the caller owes a quorin_release_swfw_sync with
// the same mask.
INT32 quorin_acquire_swfw_sync(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    const UINT32 sw_mask = mask;
    // The firmware's bit for a resource lies five places above the software bit:
    // QUORIN_GSSR_SW_MNG_SM, 0x400, pairs with 0x8000. Both are tested, but only the software bit
    // is set.
    const UINT32 fw_mask = mask << 5;
    UINT32 gssr = 0;
    for (UINT32 attempt = 0; attempt < kSyncAttempts; ++attempt) {
        if (quorin_get_eeprom_semaphore(hw) != QUORIN_SUCCESS)
            return QUORIN_ERR_SWFW_SYNC;
        gssr = quorin_rd32(hw, QUORIN_GSSR);
        // A mask with several resources is granted as a whole or not at all, so no caller waits
        // while holding part of what it asked for.
        if ((gssr & (sw_mask | fw_mask)) == 0) {
            quorin_wr32(hw, QUORIN_GSSR, gssr | sw_mask);
            quorin_release_eeprom_semaphore(hw);
            return QUORIN_SUCCESS;
        }
        // The semaphore has to be dropped before sleeping, since the current holder needs it to
        // clear its own GSSR bit.
        quorin_release_eeprom_semaphore(hw);
        quorin_msleep(5);
    }
    // The holder never let go: clear the stale bits so the next try works.
    if (gssr & (sw_mask | fw_mask))
        quorin_release_swfw_sync(hw, gssr & (sw_mask | fw_mask));
    quorin_msleep(5);
    // Clearing the stale bits does not grant them. The caller owns nothing after this return and
    // has to call again.
    return QUORIN_ERR_SWFW_SYNC;
}

// The mask is used as given, without adding the firmware bits, because the timeout path of
// quorin_acquire_swfw_sync passes software and firmware bits together.
void quorin_release_swfw_sync(quorin_hw* hw, UINT32 mask) {
    QUORIN_TRACE();
    (void)quorin_get_eeprom_semaphore(hw);
    quorin_wr32(hw, QUORIN_GSSR, quorin_rd32(hw, QUORIN_GSSR) & ~mask);
    quorin_release_eeprom_semaphore(hw);
}

// ---- host interface ---------------------------------------------------------------------

INT32 quorin_host_interface_command(quorin_hw* hw, UINT32* buffer, UINT32 length, UINT32 timeout, BOOLEAN return_data) {
    QUORIN_TRACE();
    if (length == 0 || length > QUORIN_HI_MAX_BLOCK_BYTE_LENGTH) {
        QUORIN_DEBUG("%s: Buffer length failure buffersize=%d.\n", __func__, static_cast<int>(length));
        return QUORIN_ERR_HOST_INTERFACE;
    }
    // The semaphore covers the command RAM from before it is filled until the reply has been
    // copied out. After this point errors are stored in status instead of being returned at once,
    // so that each path reaches the release at the end.
    INT32 status = quorin_acquire_swfw_semaphore(hw, QUORIN_GSSR_SW_MNG_SM);
    if (status != QUORIN_SUCCESS)
        return status;

    quorin_wr32(hw, QUORIN_HICAUX, quorin_rd32(hw, QUORIN_HICAUX) | QUORIN_HICAUX_BIT9);
    UINT32 hicr = quorin_rd32(hw, QUORIN_HICR);
    if ((hicr & QUORIN_HICR_EN) == 0) {
        QUORIN_DEBUG("%s: QUORIN_HOST_EN bit disabled.\n", __func__);
        status = QUORIN_ERR_HOST_INTERFACE;
    } else if (length % 4 != 0) {
        QUORIN_DEBUG("%s: Buffer length failure, not aligned to dword", __func__);
        status = QUORIN_ERR_INVALID_ARGUMENT;
    } else {
        for (UINT32 i = 0; i < length / 4; ++i)
            quorin_wr32(hw, QUORIN_FLEX_MNG + 4 * i, buffer[i]);
        // Setting C hands the command to the firmware, so the whole command must be in the RAM
        // first. The loop below takes C reading clear as the sign that the firmware has finished.
        quorin_wr32(hw, QUORIN_HICR, hicr | QUORIN_HICR_C);

        // With a zero timeout nothing is waited for, and the SV bit alone decides the result
        // straight after the command was started.
        bool done = true;
        if (timeout != 0) {
            UINT32 waits = 0;
            hicr = quorin_rd32(hw, QUORIN_HICR);
            while ((hicr & QUORIN_HICR_C) != 0 && waits < timeout) {
                quorin_msleep(1);
                ++waits;
                hicr = quorin_rd32(hw, QUORIN_HICR);
            }
            done = (hicr & QUORIN_HICR_C) == 0;
        }
        if (!done || (quorin_rd32(hw, QUORIN_HICR) & QUORIN_HICR_SV) == 0) {
            QUORIN_DEBUG("%s: Command has failed with no status valid.\n\n", __func__);
            status = QUORIN_ERR_HOST_INTERFACE;
        } else if (return_data) {
            buffer[0] = quorin_rd32(hw, QUORIN_FLEX_MNG);
            const UINT32 reply_bytes = (buffer[0] >> 8) & 0xFF; // buf_len of the header
            if (reply_bytes != 0) {
                // The reply length leaves out the four header bytes. A 12-byte buffer accepts a
                // reply of 8 (8 + 4 = 12) and refuses 9; by then buffer[0] already holds the reply
                // header.
                if (length < reply_bytes + sizeof(quorin_hic_hdr)) {
                    QUORIN_DEBUG("%s: Buffer not large enough for reply message.\n", __func__);
                    status = QUORIN_ERR_HOST_INTERFACE;
                } else {
                    // The length is rounded up to whole dwords: 5 bytes give (5 + 3) / 4 = 2,
                    // filling buffer[1] and buffer[2]. As length is a multiple of 4 here, the
                    // rounding cannot run past the buffer.
                    for (UINT32 i = 1; i <= (reply_bytes + 3) / 4; ++i)
                        buffer[i] = quorin_rd32(hw, QUORIN_FLEX_MNG + 4 * i);
                }
            }
        }
    }
    quorin_release_swfw_semaphore(hw, QUORIN_GSSR_SW_MNG_SM);
    return status;
}

// Takes the status from bits 16 to 23 of the first dword in the command RAM, where cmd_or_resp of
// the reply lies. It therefore reports on whatever was last left there. The status is also stored
// on failure, and ret_status may be null.
INT32 quorin_get_hi_status(quorin_hw* hw, UINT8* ret_status) {
    QUORIN_TRACE();
    const UINT8 status = static_cast<UINT8>(quorin_rd32(hw, QUORIN_FLEX_MNG) >> 16);
    if (ret_status != nullptr)
        *ret_status = status;
    if (status == QUORIN_FW_CEM_RESP_STATUS_SUCCESS)
        return QUORIN_SUCCESS;
    QUORIN_DEBUG("%s: Host interface error=%x.\n", __func__, status);
    return QUORIN_ERR_HOST_INTERFACE;
}

// Returns the byte that brings the sum of the block to zero modulo 256. The bytes 0xDD and 0x05
// add up to 0xE2, which gives 0x1E. The checksum field must hold zero while the sum is taken.
UINT8 quorin_calculate_checksum(const UINT8* buffer, UINT32 length) {
    UINT8 sum = 0;
    for (UINT32 i = 0; i < length; ++i)
        sum = static_cast<UINT8>(sum + buffer[i]);
    return static_cast<UINT8>(0u - sum);
}

INT32 quorin_set_fw_drv_ver_generic(quorin_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub) {
    QUORIN_TRACE();
    quorin_hic_drv_info command{};
    command.hdr.cmd = QUORIN_FW_CEM_CMD_DRIVER_INFO;
    command.hdr.buf_len = QUORIN_FW_CEM_CMD_DRIVER_INFO_LEN;
    command.hdr.cmd_or_resp = 0;
    command.port_num = static_cast<UINT8>(hw->bus.func);
    command.ver_maj = maj;
    command.ver_min = min;
    command.ver_build = build;
    command.ver_sub = sub;
    command.hdr.checksum = 0;
    // The sum runs over 5 + 4 = 9 bytes, from the header to ver_maj. The three padding bytes are
    // sent but not counted.
    command.hdr.checksum =
        quorin_calculate_checksum(reinterpret_cast<const UINT8*>(&command), command.hdr.buf_len + sizeof(command.hdr));

    INT32 status = QUORIN_ERR_HOST_INTERFACE;
    // Only a failure of the exchange itself leads to another send. Once a reply has arrived, its
    // status is final, even if the firmware refused the command.
    for (UINT32 send = 0; send < QUORIN_HI_DRV_INFO_SENDS; ++send) {
        // The reply overwrites this array in place, so it is filled again from command before each
        // send.
        UINT32 words[sizeof(command) / 4];
        std::memcpy(words, &command, sizeof(command));
        status = quorin_host_interface_command(hw, words, sizeof(command), QUORIN_HI_COMMAND_TIMEOUT, TRUE);
        if (status != QUORIN_SUCCESS)
            continue;
        quorin_hic_drv_info reply;
        std::memcpy(&reply, words, sizeof(reply));
        status =
            reply.hdr.cmd_or_resp == QUORIN_FW_CEM_RESP_STATUS_SUCCESS ? QUORIN_SUCCESS : QUORIN_ERR_HOST_INTERFACE;
        break;
    }
    return status;
}

// ---- manageability ---------------------------------------------------------------------

BOOLEAN quorin_mng_present(quorin_hw* hw) {
    if (hw->mac.type < quorin_mac_halbrineEB)
        return FALSE;
    const UINT32 fwsm = quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_FW_MODE));
    return (fwsm & QUORIN_FWSM_MODE_MASK) == QUORIN_FWSM_FW_MODE_PT;
}

// Asks for more than quorin_mng_present does: besides the firmware mode, MANC must have its
// receive bit set and, on the older types, the gate bit must be clear.
BOOLEAN quorin_mng_enabled(quorin_hw* hw) {
    const UINT32 fwsm = quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_FW_MODE));
    if ((fwsm & QUORIN_FWSM_MODE_MASK) != QUORIN_FWSM_FW_MODE_PT)
        return FALSE;
    if ((quorin_rd32(hw, QUORIN_MANC) & QUORIN_MANC_RCV_TCO_EN) == 0)
        return FALSE;
    // The comparison relies on the numbering of quorin_mac_type. Types after quorin_mac_Pendrow
    // skip the gate, and the register is not read for them.
    if (hw->mac.type <= quorin_mac_Pendrow &&
        (quorin_rd32(hw, quorin_mval(hw, QUORIN_MV_PORT_CONFIG)) & QUORIN_FACTPS_MNGCG) != 0)
        return FALSE;
    return TRUE;
}

// ---- thermal sensors -----------------------------------------------------------------

namespace {

// These first masks split the configuration word. 0x0142 gives a sensor count of 2, type 0 and,
// from (0x0142 & 0x07C0) >> 6, a low-threshold distance of 5.
constexpr UINT16 kSensorCount = 0x0007;
constexpr UINT16 kSensorTypeMask = 0x0038;
constexpr UINT16 kLowThresholdShift = 6;
constexpr UINT16 kLowThresholdMask = 0x07C0;
// The remaining masks split a sensor word. 0x055A gives index 1, location 1 and a limit of 0x5A,
// which is 90.
constexpr UINT16 kSensorIndexShift = 8;
constexpr UINT16 kSensorIndexMask = 0x0300;
constexpr UINT16 kSensorLocationShift = 10;
constexpr UINT16 kSensorLocationMask = 0x3C00;
constexpr UINT16 kThresholdMask = 0x00FF;

// Thermal data is only kept by the second generation's first port.
bool thermal_port(quorin_hw* hw) {
    return hw->mac.type == quorin_mac_halbrineEB && (quorin_rd32(hw, QUORIN_STATUS) & QUORIN_STATUS_LAN_ID_1) == 0;
}

} // namespace

// Walks the NVM sensor list afresh on each call and updates only the temperatures; locations and
// thresholds come from quorin_init_thermal_sensor_thresh_generic. The first failed read ends the
// walk, so later entries keep their earlier temperature.
INT32 quorin_get_thermal_sensor_data_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    if (!thermal_port(hw))
        return QUORIN_NOT_IMPLEMENTED;
    UINT16 pointer = 0;
    INT32 status = quorin_read_eeprom(hw, QUORIN_NVM_THERMAL_PTR, &pointer);
    if (status != QUORIN_SUCCESS)
        return status;
    // Zero and 0xFFFF, the value of an erased word, both count as having no sensor table.
    if (pointer == 0 || pointer == 0xFFFF)
        return QUORIN_NOT_IMPLEMENTED;
    UINT16 config = 0;
    status = quorin_read_eeprom(hw, pointer, &config);
    if (status != QUORIN_SUCCESS)
        return status;
    if ((config & kSensorTypeMask) != 0)
        return QUORIN_NOT_IMPLEMENTED;
    // The count field can say up to 7, but the record has room for QUORIN_MAX_SENSORS entries, so
    // the count is cut before it is used as an index.
    UINT32 sensors = config & kSensorCount;
    if (sensors > QUORIN_MAX_SENSORS)
        sensors = QUORIN_MAX_SENSORS;
    quorin_thermal_sensor_data& data = hw->mac.thermal_sensor_data;
    for (UINT32 i = 0; i < sensors; ++i) {
        UINT16 sensor = 0;
        status = quorin_read_eeprom(hw, static_cast<UINT16>(pointer + 1 + i), &sensor);
        if (status != QUORIN_SUCCESS)
            return status;
        const UINT32 index = (sensor & kSensorIndexMask) >> kSensorIndexShift;
        const UINT32 location = (sensor & kSensorLocationMask) >> kSensorLocationShift;
        if (location != 0) {
            status = quorin_read_i2c_byte(hw, quorin_emc_temp_data[index], QUORIN_I2C_THERMAL_SENSOR_ADDR,
                                          &data.sensor[i].temp);
            if (status != QUORIN_SUCCESS)
                return status;
        }
    }
    return QUORIN_SUCCESS;
}

INT32 quorin_init_thermal_sensor_thresh_generic(quorin_hw* hw) {
    QUORIN_TRACE();
    quorin_thermal_sensor_data& data = hw->mac.thermal_sensor_data;
    // Cleared before the port is checked, so a port without sensors ends up with zeros and no old
    // readings.
    data = quorin_thermal_sensor_data{};
    if (!thermal_port(hw))
        return QUORIN_NOT_IMPLEMENTED;
    UINT16 pointer = 0;
    if (quorin_read_eeprom(hw, QUORIN_NVM_THERMAL_PTR, &pointer) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, QUORIN_NVM_THERMAL_PTR);
        return QUORIN_NOT_IMPLEMENTED;
    }
    if (pointer == 0 || pointer == 0xFFFF)
        return QUORIN_NOT_IMPLEMENTED;
    UINT16 config = 0;
    if (quorin_read_eeprom(hw, pointer, &config) != QUORIN_SUCCESS) {
        QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, pointer);
        return QUORIN_NOT_IMPLEMENTED;
    }
    if ((config & kSensorTypeMask) != 0)
        return QUORIN_NOT_IMPLEMENTED;
    const UINT8 delta = static_cast<UINT8>((config & kLowThresholdMask) >> kLowThresholdShift);
    const UINT32 sensors = config & kSensorCount;
    for (UINT32 i = 0; i < sensors; ++i) {
        const UINT16 offset = static_cast<UINT16>(pointer + 1 + i);
        UINT16 sensor = 0;
        if (quorin_read_eeprom(hw, offset, &sensor) != QUORIN_SUCCESS) {
            QUORIN_DEBUG("%s: eeprom read at offset %d failed\n", __func__, offset);
            // An unreadable word costs only its own sensor, unlike in
            // quorin_get_thermal_sensor_data_generic, where it ends the walk.
            continue;
        }
        const UINT32 index = (sensor & kSensorIndexMask) >> kSensorIndexShift;
        const UINT32 location = (sensor & kSensorLocationMask) >> kSensorLocationShift;
        const UINT8 limit = static_cast<UINT8>(sensor & kThresholdMask);
        (void)quorin_write_i2c_byte(hw, quorin_emc_therm_limit[index], QUORIN_I2C_THERMAL_SENSOR_ADDR, limit);
        // All listed sensors have their limit written to the device, up to 7 of them, but only the
        // first three with a location are recorded. The slot is the position in the NVM list, not
        // the sensor index.
        if (i < QUORIN_MAX_SENSORS && location != 0) {
            data.sensor[i].location = static_cast<UINT8>(location);
            // With a limit of 90 and a distance of 5, caution is set at 85 and the maximum at 90.
            data.sensor[i].caution_thresh = static_cast<UINT8>(limit - delta);
            data.sensor[i].max_op_thresh = limit;
        }
    }
    return QUORIN_SUCCESS;
}

// ---- bypass controller --------------------------------------------------------------

namespace {

// One mask in ESDP for each of the three serial lines, and one for the direction of each line.
struct BypassPins {
    UINT32 sck, sdi, sdo, dir_sck, dir_sdi, dir_sdo;
};
// In both tables a line's direction bit is its data bit moved up by eight, for example 0x80 and
// 0x8000.
constexpr BypassPins kBypassGen2 = {0x80, 0x1, 0x40, 0x8000, 0x100, 0x4000};
constexpr BypassPins kBypassGen3 = {0x4, 0x1, 0x2, 0x400, 0x100, 0x200};

// The top two bits of a command select the page and bit 29 marks a write.
constexpr UINT32 kBypassPageMask = 0xC0000000;
constexpr UINT32 kBypassWrite = 0x20000000;

void write_pins(quorin_hw* hw, UINT32 esdp, bool wait = true) {
    quorin_wr32(hw, QUORIN_ESDP, esdp);
    quorin_flush(hw);
    if (wait)
        quorin_msleep(1);
}

} // namespace

// Shifts a 32-bit command out by hand over three ESDP pins and collects 32 status bits during the
// same clocks. A command makes 3 + 32 * 4 + 1 = 132 calls of quorin_msleep(1), so it is slow and
// must run where sleeping is allowed.
INT32 quorin_bypass_rw_generic(quorin_hw* hw, UINT32 cmd, UINT32* status) {
    if (status == nullptr)
        return QUORIN_ERR_PARAM;
    *status = 0;
    BypassPins pins;
    switch (hw->mac.type) {
    case quorin_mac_halbrineEB:
        pins = kBypassGen2;
        break;
    case quorin_mac_Pendrow:
        pins = kBypassGen3;
        break;
    default:
        return QUORIN_ERR_DEVICE_NOT_SUPPORTED;
    }

    // The pins share this register with other bits, so the current value is read and only the
    // serial lines are changed.
    UINT32 esdp = quorin_rd32(hw, QUORIN_ESDP);
    esdp |= pins.dir_sck | pins.dir_sdi;
    esdp &= ~pins.dir_sdo;
    esdp |= pins.sck | pins.sdi;
    write_pins(hw, esdp);
    // Start: data low, then clock low.
    esdp &= ~pins.sdi;
    write_pins(hw, esdp);
    esdp &= ~pins.sck;
    write_pins(hw, esdp);

    for (int bit = 31; bit >= 0; --bit) {
        // The highest bit goes first. Data changes while the clock is low and stays put during the
        // clock pulse that follows.
        esdp = (cmd >> bit) & 1u ? (esdp | pins.sdi) : (esdp & ~pins.sdi);
        write_pins(hw, esdp);
        esdp |= pins.sck;
        write_pins(hw, esdp);
        esdp &= ~pins.sck;
        write_pins(hw, esdp);
        // Reading the register again picks up the controller's answer on the input line. The same
        // value is the base for the next pin writes.
        esdp = quorin_rd32(hw, QUORIN_ESDP);
        *status = (*status << 1) | ((esdp & pins.sdo) ? 1u : 0u);
        quorin_msleep(1);
    }

    // Stop: clock high with data low, then data high.
    esdp |= pins.sck;
    esdp &= ~pins.sdi;
    write_pins(hw, esdp);
    esdp |= pins.sdi;
    write_pins(hw, esdp, false);

    *status = (*status & ~kBypassPageMask) | (cmd & kBypassPageMask);
    return QUORIN_SUCCESS;
}

// Decides whether a read-back matches what was written, with a rule for each page. The pages must
// agree first, as a status from another page says nothing about this one.
BOOLEAN quorin_bypass_valid_rd_generic(UINT32 in_reg, UINT32 out_reg) {
    if ((in_reg & kBypassPageMask) != (out_reg & kBypassPageMask))
        return FALSE;
    switch (in_reg >> 30) {
    case 0: {
        constexpr UINT32 kCompared = 0x00073FF0;
        // On page 0 only the bits in the mask must match, and bits 2 and 3 of the answer must not
        // both be zero, whatever was written there.
        return (in_reg & kCompared) == (out_reg & kCompared) && (out_reg & 0xC) != 0;
    }
    case 1:
        return (in_reg & 0x03FFFFFF) == (out_reg & 0x03FFFFFF);
    default:
        return TRUE;
    }
}

// Changes some fields of a page: event selects the bits to clear and action gives the bits to set.
// ctrl is sent first to fetch the current value.
INT32 quorin_bypass_set_generic(quorin_hw* hw, UINT32 ctrl, UINT32 event, UINT32 action) {
    UINT32 current = 0;
    if (quorin_bypass_rw_generic(hw, ctrl, &current) != QUORIN_SUCCESS)
        return QUORIN_ERR_INVALID_ARGUMENT;
    // The page bits in current were copied from ctrl by quorin_bypass_rw_generic, so the write
    // goes to the page that was read, provided event and action leave those bits alone.
    const UINT32 cmd = (current & ~event) | action | kBypassWrite;
    if (quorin_bypass_rw_generic(hw, cmd, &current) != QUORIN_SUCCESS)
        return QUORIN_ERR_INVALID_ARGUMENT;
    if (cmd & kBypassPageMask) {
        quorin_msleep(100);
        return QUORIN_SUCCESS;
    }
    // The control page: read back until the controller confirms the value.
    for (UINT32 attempt = 0; attempt < 6; ++attempt) {
        UINT32 readback = 0;
        if (quorin_bypass_rw_generic(hw, 0, &readback) != QUORIN_SUCCESS)
            return QUORIN_ERR_INVALID_ARGUMENT;
        if (quorin_bypass_valid_rd_generic(cmd, readback))
            return QUORIN_SUCCESS;
    }
    return QUORIN_ERR_BYPASS;
}

// Reads one byte in two steps: a command with the write bit hands over the address, and after a
// pause the same command without that bit fetches the data. Address 0x12 sends 0xA0001200 and then
// 0x80001200. Higher address bits are dropped, and value is left untouched on failure.
INT32 quorin_bypass_rd_eep_generic(quorin_hw* hw, UINT32 addr, UINT8* value) {
    UINT32 cmd = 0xA0000000u | ((addr & 0xFF) << 8);
    UINT32 status = 0;
    if (quorin_bypass_rw_generic(hw, cmd, &status) != QUORIN_SUCCESS)
        return QUORIN_ERR_INVALID_ARGUMENT;
    quorin_msleep(100);
    cmd &= ~kBypassWrite;
    if (quorin_bypass_rw_generic(hw, cmd, &status) != QUORIN_SUCCESS)
        return QUORIN_ERR_INVALID_ARGUMENT;
    *value = static_cast<UINT8>(status & 0xFF);
    return QUORIN_SUCCESS;
}
