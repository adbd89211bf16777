// The register scripts of each generation on its board: they pass on the
// implemented bits, and a stuck bit names its register.
#include "family_tengig_fixture.h"

#include <cstdio>
#include <string>

namespace family_tengig_test {
namespace {

struct RegisterCase {
    uint16_t device;
    uint32_t stuck_register; // a register of the generation's script
    uint32_t stuck_bit;      // written as 0 by one of the patterns
};

class TengigRegisterTest : public TengigFamilyTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(TengigRegisterTest, ScriptPassesAndAStuckBitNamesItsRegister) {
    const RegisterCase c = GetParam();
    BREV_ADAPTER_NODE* node = OpenNode(c.device, kToolFlags);
    ASSERT_NE(node, nullptr);
    UINT32 failing = 0xFFFFFFFF;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &failing, &stop), 0u);
    EXPECT_EQ(failing, 0u);
    EXPECT_EQ(node->RegisterScript, nullptr); // the script is freed

    board_->faults().diag.stuck_register = c.stuck_register;
    board_->faults().diag.stuck_bits = c.stuck_bit;
    EXPECT_EQ(BrevTestAdapterRegisters(node, &failing, &stop), 0xC86B8001u);
    EXPECT_EQ(failing, c.stuck_register);
    EXPECT_EQ(node->RegisterScript, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, TengigRegisterTest,
                         ::testing::Values(RegisterCase{0x10C6, 0x5008, 0x1},             // first: filter control
                                           RegisterCase{0x10F8, 0x6000 + 0x40 * 5, 0x80}, // second: a ring base
                                           RegisterCase{0x1528, 0xD000 + 0x40 * 3, 0x100},
                                           RegisterCase{0x1563, 0xCC00 + 4 * 7, 0x1000}),
                         [](const ::testing::TestParamInfo<RegisterCase>& info) {
                             char name[16];
                             std::snprintf(name, sizeof(name), "Device%04X", info.param.device);
                             return std::string(name);
                         });

} // namespace
} // namespace family_tengig_test
