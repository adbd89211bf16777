// The hand-made test adapter reaches its simulated registers through the
// core's register calls.
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

using hux_test::StartedLibraryTest;

TEST_F(StartedLibraryTest, TestAdapterServesMacRegisters) {
    auto registers = std::make_shared<sim::RegisterFile>();
    // Seeding the register file directly, not through the adapter, shows that the read below
    // really fetches from it.
    registers->set(0x8, 0x80080783);
    hux_test::TestAdapter adapter(host, registers);
    EXPECT_EQ(_HuxReadMacReg(adapter.handle(), 0x8), 0x80080783u);
    EXPECT_EQ(HuxWriteMacRegister32(adapter.handle(), 0x5400, 0x11223344), 0u);
    EXPECT_EQ(registers->get(0x5400), 0x11223344u);
    // The upper half of the 64-bit result must be zero, as only the 32-bit value just written may
    // show.
    EXPECT_EQ(_HuxRead64BitMacReg(adapter.handle(), 0x5400), 0x11223344ull);
    UINT32 value = 0;
    // With a null handle the read returns 1, but the write returns a full status code.
    EXPECT_EQ(HuxReadMacRegister32(nullptr, 0, &value), 1u);
    EXPECT_EQ(HuxWriteMacRegister32(nullptr, 0, 1), 0xC86A2001u);
}

} // namespace
