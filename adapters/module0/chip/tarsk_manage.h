// The manageability host interface of the gigabit controllers: command
// headers and their checksum, writes into the host-interface RAM, the
// generic command with its read-back, firmware loading, the DHCP cookie and
// transmit packet filtering, the manageability-mode tests and the flexible
// manageability area.
#pragma once

#include "tarsk_hw.h"

UINT8 tarsk_calculate_checksum(UINT8* buffer, UINT32 length);
BOOLEAN tarsk_check_mng_mode_generic(struct tarsk_hw* hw);
INT32 tarsk_mng_enable_host_if_generic(struct tarsk_hw* hw);
INT32 tarsk_mng_write_cmd_header_generic(struct tarsk_hw* hw, struct tarsk_host_mng_command_header* hdr);
INT32 tarsk_mng_host_if_write_generic(struct tarsk_hw* hw, UINT8* buffer, UINT16 length, UINT16 offset, UINT8* sum);
INT32 tarsk_mng_write_dhcp_info_generic(struct tarsk_hw* hw, UINT8* buffer, UINT16 length);
BOOLEAN tarsk_enable_tx_pkt_filtering_generic(struct tarsk_hw* hw);
BOOLEAN tarsk_enable_mng_pass_thru(struct tarsk_hw* hw);
INT32 tarsk_host_interface_command(struct tarsk_hw* hw, UINT32* buffer, UINT32 length);
INT32 tarsk_load_firmware(struct tarsk_hw* hw, UINT32* buffer, UINT32 length);
INT32 tarsk_flex_write(struct tarsk_hw* hw, UINT32 offset, UINT8* buffer, UINT32 length);
INT32 tarsk_flex_read(struct tarsk_hw* hw, UINT32 offset, UINT8* buffer, UINT32 length);
