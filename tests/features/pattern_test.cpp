// The memory tests: the FIFO pattern test over the stand-in's FIFO (a stuck
// bit fails it only after all five patterns), the register block and
// pattern tests over a small register file, and the EEPROM test on the
// Quarrin board's NVM image.
#include <map>
#include <vector>

#include "core/device_i.h"
#include "diag/brevdiag.h"
#include "diag/engines/brevfeatures.h"
#include "os/os_i.h"
#include "tests/engines/quarrin_fixture.h"
#include "tests/support/driver_log.h"
#include "tests/support/feature_fixture.h"

namespace {

using sim::feature::FeaturePort;

bool Logged(const sim::SimHost& host, const std::string& text) {
    for (const std::string& line : hux_test::DriverLogMessages(host))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// ---- FIFO ---------------------------------------------------------------------------------------------

class FifoTest : public hux_test::FeatureTest {
  protected:
    std::vector<sim::feature::FeatureConfig> Functions() override {
        sim::feature::FeatureConfig config;
        config.fifo_dwords = 32;
        return {config};
    }
    void SetUp() override {
        FeatureTest::SetUp();
        (void)HuxEnableDebugPrint(0x900000);
        node = Open();
        ASSERT_NE(node, nullptr);
        port = &adapter->port(0);
    }
    BREV_ADAPTER_NODE* node = nullptr;
    FeaturePort* port = nullptr;
    UINT32 stop = 0;
};

TEST_F(FifoTest, PassesAndLeavesTheLastPatternInTheFifo) {
    EXPECT_EQ(BrevTestFifo(node, &stop), 0u);
    for (UINT32 value : port->fifo)
        EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_TRUE(port->stopped);
}

TEST_F(FifoTest, AStuckBitFailsAfterAllFivePatterns) {
    // Dword 0 bit 4 reads 1: the second pattern (bit 4 clear) fails there,
    // and the patterns after it still run over the whole FIFO.
    port->faults.fifo_stuck_bits[0] = 0x10;
    EXPECT_EQ(_BrevGenericTestFifo(node, &stop), 0xC86B8009u);
    EXPECT_TRUE(Logged(host, "_BrevFifoPatternTest: DWORD 0 ReadValue 0xa5a5a5b5 but expected 0xa5a5a5a5. Failing.."));
    EXPECT_TRUE(Logged(host, "_BrevFifoPatternTest: DWORD 0 ReadValue 0x00000010 but expected 0x00000000. Failing.."));
    EXPECT_EQ(port->fifo[31], 0xFFFFFFFFu);
}

TEST_F(FifoTest, AStopWordEndsTheTestBeforeAnyPattern) {
    stop = 1;
    port->faults.fifo_stuck_bits[0] = 0x10;
    EXPECT_EQ(_BrevFifoPatternTest(node, 32, &stop), 0u);
    EXPECT_EQ(port->fifo[0], 0u);
}

// ---- register patterns ----------------------------------------------------------------------------------

// A register file of 16 dwords from offset 0x100, with bits that never
// store, and the values each register was written with.
class RegisterFile : public sim::feature::Feature {
  public:
    void fill_operations(HUX_ADAPTER_STRUCTURE& adapter) override {
        adapter.NdiFunctions.HuxFuncReadMacRegister32 = Read;
        adapter.NdiFunctions.HuxFuncWriteMacRegister32 = Write;
    }
    static RegisterFile& Of(HUX_ADAPTER_HANDLE h) {
        return *sim::feature::FeatureAdapter::PortOf(h)->feature<RegisterFile>();
    }
    static HUX_STATUS Read(HUX_ADAPTER_HANDLE h, HUX_REGISTER offset, UINT32* value) {
        RegisterFile& f = Of(h);
        *value = f.values[offset] & ~f.dead_bits[offset];
        return 0;
    }
    static HUX_STATUS Write(HUX_ADAPTER_HANDLE h, HUX_REGISTER offset, UINT32 value) {
        RegisterFile& f = Of(h);
        f.values[offset] = value;
        ++f.writes[value];
        return 0;
    }
    std::map<UINT32, UINT32> values;
    std::map<UINT32, UINT32> dead_bits;
    std::map<UINT32, UINT32> writes; // by value
};

class RegisterPatternTest : public FifoTest {
  protected:
    void AddFeatures(sim::feature::FeatureAdapter& a) override {
        a.add_feature([] { return std::make_unique<RegisterFile>(); });
    }
    RegisterFile& file() { return *port->feature<RegisterFile>(); }
};

TEST_F(RegisterPatternTest, TheBlockTestExpectsTheMaskedValueBack) {
    // The bits outside the compare mask must read 0: a register file that
    // stores every bit fails each register.
    EXPECT_EQ(_BrevBlockMemoryTest(node, 0x100, 0xA5A5A5A5u, 0x0000FFFFu, 16, 4, &stop), 16u);
    EXPECT_TRUE(Logged(host, "(StartValue & PatternMask): A5A5"));
    for (UINT32 r = 0; r < 16; ++r)
        file().dead_bits[0x100 + 4 * r] = 0xFFFF0000u;
    EXPECT_EQ(_BrevBlockMemoryTest(node, 0x100, 0xA5A5A5A5u, 0x0000FFFFu, 16, 4, &stop), 0u);
    // Nothing to do with no registers or a stop word of 1.
    EXPECT_EQ(_BrevBlockMemoryTest(node, 0x100, 0, 0xFFFFFFFFu, 0, 4, &stop), 0u);
    stop = 1;
    EXPECT_EQ(_BrevBlockMemoryTest(node, 0x100, 0xA5A5A5A5u, 0xFFFFFFFFu, 16, 4, &stop), 0u);
}

TEST_F(RegisterPatternTest, FiftyPassesWriteEachFixedPatternTenTimes) {
    EXPECT_EQ(_BrevPatternTest(node, 0x100, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, &stop), 0u);
    for (UINT32 pattern : {0x5A5A5A5Au, 0xA5A5A5A5u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(file().writes[pattern], 10u * 4) << std::hex << pattern;
    UINT32 total = 0;
    for (const auto& [value, count] : file().writes)
        total += count;
    EXPECT_EQ(total, 50u * 4); // ten random draws make up the rest
}

TEST_F(RegisterPatternTest, AFailingPassAnswersItsErrorCount) {
    file().dead_bits[0x104] = 0x1;
    file().dead_bits[0x108] = 0x1;
    // The first pattern has bit 0 clear; the second has it set.
    EXPECT_EQ(_BrevPatternTest(node, 0x100, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, &stop), 2u);
    EXPECT_TRUE(Logged(host, "Error count at 2, quitting test"));
    EXPECT_EQ(file().writes[0xA5A5A5A5u], 4u);
    EXPECT_EQ(file().writes[0xFFFFFFFFu], 0u);
}

// ---- EEPROM on the Quarrin board ---------------------------------------------------------------------------

class QuarrinEepromTest : public engines_test::QuarrinNodeTest {};

TEST_F(QuarrinEepromTest, TheBoardsImagePassesAndAChangedChecksumWordFails) {
    BREV_ADAPTER_NODE* node = OpenQuarrin();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(_BrevGenericTestEeprom(node, 0x3F), 0u);
    std::vector<uint16_t>* words = board->nvm();
    ASSERT_NE(words, nullptr);
    (*words)[0x3F] ^= 0x0101;
    EXPECT_EQ(_BrevGenericTestEeprom(node, 0x3F), 0xC86B8006u);
}

} // namespace
