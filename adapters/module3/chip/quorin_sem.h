// Arbitration with the other port and the firmware (software semaphore and
// software/firmware synchronisation), the firmware host-interface command
// channel, manageability checks, the NVM-configured thermal sensors and
// the external bypass controller.
#pragma once

#include "quorin_type.h"

INT32 quorin_acquire_swfw_sync(quorin_hw* hw, UINT32 mask);
void quorin_release_swfw_sync(quorin_hw* hw, UINT32 mask);
INT32 quorin_get_eeprom_semaphore(quorin_hw* hw);
void quorin_release_eeprom_semaphore(quorin_hw* hw);

INT32 quorin_host_interface_command(quorin_hw* hw, UINT32* buffer, UINT32 length, UINT32 timeout, BOOLEAN return_data);
INT32 quorin_get_hi_status(quorin_hw* hw, UINT8* ret_status);
UINT8 quorin_calculate_checksum(const UINT8* buffer, UINT32 length);
INT32 quorin_set_fw_drv_ver_generic(quorin_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub);

// Host-interface command codes and reply status.
constexpr UINT8 QUORIN_FW_CEM_CMD_DRIVER_INFO = 0xDD;
constexpr UINT8 QUORIN_FW_CEM_CMD_DRIVER_INFO_LEN = 0x5;
constexpr UINT8 QUORIN_FW_CEM_RESP_STATUS_SUCCESS = 0x1;
constexpr UINT32 QUORIN_HI_COMMAND_TIMEOUT = 500;
constexpr UINT32 QUORIN_HI_DRV_INFO_SENDS = 4;

BOOLEAN quorin_mng_present(quorin_hw* hw);
BOOLEAN quorin_mng_enabled(quorin_hw* hw);

INT32 quorin_get_thermal_sensor_data_generic(quorin_hw* hw);
INT32 quorin_init_thermal_sensor_thresh_generic(quorin_hw* hw);
// Per sensor index: temperature and limit registers of the sensor at I2C
// device 0xF8.
extern const UINT8 quorin_emc_temp_data[4];
extern const UINT8 quorin_emc_therm_limit[4];
constexpr UINT8 QUORIN_I2C_THERMAL_SENSOR_ADDR = 0xF8;

INT32 quorin_bypass_rw_generic(quorin_hw* hw, UINT32 cmd, UINT32* status);
BOOLEAN quorin_bypass_valid_rd_generic(UINT32 in_reg, UINT32 out_reg);
INT32 quorin_bypass_set_generic(quorin_hw* hw, UINT32 ctrl, UINT32 event, UINT32 action);
INT32 quorin_bypass_rd_eep_generic(quorin_hw* hw, UINT32 addr, UINT8* value);
