// The chip layer's self-tests: registers, the NVM's first word and checksum,
// the loopback switch, and the firmware check.
#pragma once

#include "zantor_type.h"

struct zantor_diag_reg_test_info {
    UINT32 offset;   // first register
    UINT32 mask;     // bits that must hold what is written
    UINT32 elements; // registers in the row
    UINT32 stride;   // bytes between them
};
static_assert(sizeof(zantor_diag_reg_test_info) == 16);

// The register test's rows, ended by a row of zeros. Shared data: the test
// writes the function's element counts into it, and the diagnostics read it.
constexpr UINT32 ZANTOR_DIAG_REG_LIST_ROWS = 12;
extern zantor_diag_reg_test_info zantor_reg_list[ZANTOR_DIAG_REG_LIST_ROWS];

enum zantor_lb_mode {
    ZANTOR_LB_MODE_NONE = 0,
    ZANTOR_LB_MODE_PHY_LOCAL = 1,
    ZANTOR_LB_MODE_PHY_REMOTE = 2,
    ZANTOR_LB_MODE_MAC_LOCAL = 4
};

zantor_status_code zantor_diag_reg_test(zantor_hw* hw);
zantor_status_code zantor_diag_eeprom_test(zantor_hw* hw);
zantor_status_code zantor_diag_set_loopback(zantor_hw* hw, zantor_lb_mode mode);
zantor_status_code zantor_diag_fw_alive_test(zantor_hw* hw);
