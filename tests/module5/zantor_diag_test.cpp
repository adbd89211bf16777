// The chip layer's self-tests on the board model.
#include <gtest/gtest.h>

#include <cstring>

#include "module5/chip/zantor_diag.h"
#include "zantor_fixture.h"

namespace zantor_diag_test {
namespace {

using zantor_test::ZantorTest;

class ZantorDiagTest : public ZantorTest {
  protected:
    // The register table is shared data that the test writes into; each
    // case puts it back.
    void SetUp() override {
        ZantorTest::SetUp();
        memcpy(saved_, zantor_reg_list, sizeof(saved_));
    }
    void TearDown() override {
        memcpy(zantor_reg_list, saved_, sizeof(saved_));
        ZantorTest::TearDown();
    }
    zantor_diag_reg_test_info saved_[ZANTOR_DIAG_REG_LIST_ROWS];
};

// The register test passes on registers that hold what is written, writes
// the function's counts into the table and leaves every register as it
// was; a register that does not hold a bit fails it with -62.
TEST_F(ZantorDiagTest, RegisterTest) {
    hw.func_caps.num_tx_qp = 64;
    hw.func_caps.num_msix_vectors = 5;
    board().set_reg(0x104000 + 4 * 63, 0x1234);
    board().set_reg(0x38800, 0xF7F20000u);
    ASSERT_EQ(zantor_diag_reg_test(&hw), ZANTOR_SUCCESS);
    EXPECT_EQ(zantor_reg_list[0].elements, 64u);
    EXPECT_EQ(zantor_reg_list[2].elements, 4u); // 0x30000: vectors - 1
    EXPECT_EQ(zantor_reg_list[9].elements, 4u); // 0x3A000
    EXPECT_EQ(zantor_reg_list[1].elements, 3u); // 0x38000 keeps its count
    EXPECT_EQ(board().registers().get(0x104000 + 4 * 63), 0x1234u);
    EXPECT_EQ(board().registers().get(0x38800), 0xF7F20000u);

    // A read-only register in place of a row: its bit does not hold.
    zantor_reg_list[5] = {0x9C000, 0x1, 1, 0};
    EXPECT_EQ(zantor_diag_reg_test(&hw), ZANTOR_ERR_DIAG_TEST_FAILED);
}

// The NVM test: word 0 must mark a valid bank (0x0040), then the checksum.
TEST_F(ZantorDiagTest, EepromTest) {
    struct Case {
        UINT16 word0;
        bool valid_checksum;
        zantor_status_code expected;
    };
    const Case cases[] = {{0x0040, true, ZANTOR_SUCCESS},
                          {0x00C0, true, ZANTOR_ERR_DIAG_TEST_FAILED},
                          {0x0000, true, ZANTOR_ERR_DIAG_TEST_FAILED},
                          {0x0040, false, ZANTOR_ERR_NVM_CHECKSUM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word0);
        sim::FortygigBoardConfig config;
        config.nvm_size_code = 1;
        sim::FortygigNvmOptions options;
        options.words = 1024;
        options.module_a = 0x100;
        options.module_b = 0x180;
        options.word0 = c.word0;
        options.valid_checksum = c.valid_checksum;
        Rebuild(config, sim::BuildFortygigNvm(options));
        ASSERT_EQ(zantor_init_shared_code(&hw), ZANTOR_SUCCESS);
        EXPECT_EQ(zantor_diag_eeprom_test(&hw), c.expected);
    }
}

TEST_F(ZantorDiagTest, LoopbackAndFirmware) {
    ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    ClearSent();
    EXPECT_EQ(zantor_diag_set_loopback(&hw, ZANTOR_LB_MODE_MAC_LOCAL), ZANTOR_SUCCESS);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].opcode(), 0x0618);
    EXPECT_EQ(Sent()[0].param16(0), ZANTOR_LB_MODE_MAC_LOCAL);
    firmware().fault(zantor_aqc_opc_set_lb_modes).retval = ZANTOR_AQ_RC_EINVAL;
    EXPECT_EQ(zantor_diag_set_loopback(&hw, ZANTOR_LB_MODE_PHY_LOCAL), ZANTOR_ERR_DIAG_TEST_FAILED);
    EXPECT_EQ(zantor_diag_fw_alive_test(&hw), ZANTOR_SUCCESS);
}

} // namespace
} // namespace zantor_diag_test
