// The chipset flash capability register on the first chipset generation
// (MAC type 50): it lies at +0x30E0 of the block behind the LPC bridge and
// its value is the dword's bits 31:8, not the later generations' dword at
// +0x38C4.
#include <cstring>

#include "family_fixture.h"
#include "machines/machine_chipset.h"
#include "machines/machine_lpc_bridge.h"
#include "module0/diag/ombrel_d_eeprom.h"

namespace {

using family_gigabit::FamilyTest;

class FirstChipsetGeneration : public FamilyTest {};

TEST_F(FirstChipsetGeneration, TheFirstChipsetGenerationReadsItsCapabilityAt0x30E0) {
    sim::LpcBridge bridge = sim::add_lpc_bridge(*machine, host);
    bridge.set_capability(0x00002005, true);
    // The later generations' register holds something else.
    const uint32_t other = 0x0000AB00u;
    std::memcpy(bridge.bytes + 0x38C4, &other, sizeof(other));
    Add({{"kind", "chipset"}, {"device_id", "10C4"}});
    BREV_ADAPTER_NODE* node = Open();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(MacType(node), 50u);
    EXPECT_EQ(_BrevOmbrelReadVsccRegister(node), 0x00002005u);
    // A programmed register passes the configuration check.
    EXPECT_EQ(_BrevValidateDornelNvmConfig(node), 0u);
}

} // namespace
