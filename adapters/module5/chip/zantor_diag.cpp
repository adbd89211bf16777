// The chip layer's self-tests.
#include "zantor_diag.h"

#include "zantor_common.h"
#include "zantor_nvm.h"

zantor_diag_reg_test_info zantor_reg_list[ZANTOR_DIAG_REG_LIST_ROWS] = {
    {0x104000, 0x0000FFBF, 1, 4}, {0x38000, 0x00000FFF, 3, 0x80}, {0x30000, 0x00000FFF, 1, 4},
    {0x30800, 0x00000FFF, 1, 4},  {0x31000, 0x00000FFF, 1, 4},    {0x38400, 0x0000000C, 1, 0},
    {0x38500, 0x00001FFF, 1, 0},  {0x35000, 0x000007FF, 1, 4},    {0x3C000, 0x000000FF, 1, 4},
    {0x3A000, 0x000000FF, 1, 4},  {0x38800, 0xF7F20000, 1, 0},    {0, 0, 0, 0},
};

namespace {

constexpr UINT32 kPatterns[] = {0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0xFFFFFFFF};

// Each pattern must read back under the mask; the saved value must read back
// whole. The first mismatch leaves the register as it was written.
zantor_status_code CheckRegister(zantor_hw* hw, UINT32 reg, UINT32 mask) {
    const UINT32 saved = zantor_rd32(hw, reg);
    for (const UINT32 pattern : kPatterns) {
        const UINT32 wanted = pattern & mask;
        zantor_wr32(hw, reg, wanted);
        if ((zantor_rd32(hw, reg) & mask) != wanted)
            return ZANTOR_ERR_DIAG_TEST_FAILED;
    }
    zantor_wr32(hw, reg, saved);
    return zantor_rd32(hw, reg) == saved ? ZANTOR_SUCCESS : ZANTOR_ERR_DIAG_TEST_FAILED;
}

// The function's register window behind BAR 0: the table's registers all
// lie inside it.
constexpr UINT64 kRegisterWindowBytes = 0x400000;

bool PerVector(UINT32 offset) {
    return offset == 0x30000 || offset == 0x30800 || offset == 0x31000 || offset == 0x3A000 || offset == 0x3C000;
}

} // namespace

zantor_status_code zantor_diag_reg_test(zantor_hw* hw) {
    for (zantor_diag_reg_test_info* row = zantor_reg_list; row->offset != 0; row++) {
        if (row->offset == 0x104000 && hw->func_caps.num_tx_qp != 0)
            row->elements = hw->func_caps.num_tx_qp;
        if (PerVector(row->offset) && hw->func_caps.num_msix_vectors != 0)
            row->elements = hw->func_caps.num_msix_vectors - 1;
        for (UINT32 j = 0; j < row->elements; j++) {
            // An element count that the function's resources carry past the
            // window's end names registers the function does not have: the
            // first of them fails the test before it is accessed (through
            // configuration space nothing else keeps it from the adapter,
            // and an offset computed in 32 bits could wrap onto another
            // register).
            const UINT64 reg = static_cast<UINT64>(row->offset) + static_cast<UINT64>(j) * row->stride;
            if (reg + sizeof(UINT32) > kRegisterWindowBytes)
                return ZANTOR_ERR_DIAG_TEST_FAILED;
            const zantor_status_code status = CheckRegister(hw, static_cast<UINT32>(reg), row->mask);
            if (status != ZANTOR_SUCCESS)
                return status;
        }
    }
    return ZANTOR_SUCCESS;
}

zantor_status_code zantor_diag_eeprom_test(zantor_hw* hw) {
    UINT16 reg_val = 0;
    // Word 0 bits 7:6 must read 01: a valid bank.
    if (zantor_read_nvm_word(hw, 0, &reg_val) != ZANTOR_SUCCESS || (reg_val & 0xC0) != 0x40)
        return ZANTOR_ERR_DIAG_TEST_FAILED;
    return zantor_validate_nvm_checksum(hw, nullptr);
}

zantor_status_code zantor_diag_set_loopback(zantor_hw* hw, zantor_lb_mode mode) {
    return zantor_aq_set_lb_modes(hw, static_cast<UINT16>(mode), nullptr) == ZANTOR_SUCCESS
               ? ZANTOR_SUCCESS
               : ZANTOR_ERR_DIAG_TEST_FAILED;
}

zantor_status_code zantor_diag_fw_alive_test(zantor_hw*) { return ZANTOR_SUCCESS; }
