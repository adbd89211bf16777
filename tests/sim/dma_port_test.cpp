// The DMA port of the board models: bus-master reads and writes of the
// driver stand-in's DMA blocks by physical address, and the refusals that
// keep a board from touching anything else.
#include <array>
#include <cstring>

#include "models/parts/dma_port.h"
#include "os/os_i.h"
#include "tests/support/sim_fixture.h"

namespace {

using sim::DmaPort;

// Each test gets one PCI function with bus mastering on and one 0x1000-byte DMA block, known both
// by its CPU pointer and by its physical address, so a transfer made through one view can be
// checked through the other.
class DmaPortTest : public hux_test::StartedLibraryTest {
  protected:
    // The base SetUp comes first because the allocation below calls into the library it starts.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        function = &bus.add_function(sim::PciAddress::at(3, 0));
        function->poke16(0x04, 0x0006); // memory space and bus master
        block = static_cast<uint8_t*>(_HuxAllocateMemoryNonPagedPci(7, 0x1000, 4096, &physical));
        ASSERT_NE(block, nullptr);
    }
    sim::PciBus bus{host};
    sim::PciFunction* function = nullptr;
    uint8_t* block = nullptr;
    HUX_PHYSICAL_ADDRESS physical = 0;
};

TEST_F(DmaPortTest, ReadsAndWritesTheLibrarysDmaBlock) {
    DmaPort port(host.physical(), *function);
    std::memset(block, 0, 0x1000);
    const std::array<uint8_t, 4> frame = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(port.write(physical + 0x10, frame.data(), frame.size()));
    EXPECT_EQ(block[0x10], 0xDE);
    EXPECT_EQ(block[0x13], 0xEF);
    // Stored lowest byte first, so the bytes 78 56 34 12 read back as 0x12345678.
    block[0xFFC] = 0x78;
    block[0xFFD] = 0x56;
    block[0xFFE] = 0x34;
    block[0xFFF] = 0x12;
    uint32_t word = 0;
    ASSERT_TRUE(port.read32(physical + 0xFFC, word)); // the last dword of the block
    EXPECT_EQ(word, 0x12345678u);
    ASSERT_TRUE(port.write64(physical + 0x20, 0x1122334455667788ull));
    uint64_t wide = 0;
    ASSERT_TRUE(port.read64(physical + 0x20, wide));
    EXPECT_EQ(wide, 0x1122334455667788ull);
    // 4 bytes of frame plus 8 from write64; the stores made through the block pointer are not the
    // port's and don't count. The reads add up the same way, 4 + 8.
    EXPECT_EQ(port.bytes_written(), 12u);
    EXPECT_EQ(port.bytes_read(), 12u);
    EXPECT_TRUE(port.refusals().empty());
    EXPECT_EQ(port.last_refusal(), DmaPort::Refusal::None);
}

TEST_F(DmaPortTest, RefusesWhatIsNotRamAndMovesNothing) {
    DmaPort port(host.physical(), *function);
    // The register file counts its accesses, which shows below that a refused transfer never
    // reached the device.
    auto registers = std::make_shared<sim::RegisterFile>();
    host.physical().add_device(0xFEB00000, 0x1000, registers);
    std::memset(block, 0x5A, 0x1000);
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        uint64_t at;
        size_t length;
    };
    // A range must lie wholly inside the block: the first case has 4 valid bytes and 4 beyond. In
    // the last, 0xFFFFFFFFFFFFFFFD + 8 wraps to 5, so a check of the end address alone would be
    // fooled.
    const Case cases[] = {
        {physical + 0xFFC, 8}, // runs past the end of the block
        {physical - 4, 8},     // starts before it
        {0xFEB00000, 4},       // a device window
        {0x10, 4},             // nothing there
        {~0ull - 2, 8},        // wraps round the address space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_FALSE(port.write(c.at, bytes, c.length));
        EXPECT_EQ(port.last_refusal(), DmaPort::Refusal::NotRam);
        uint8_t in[8] = {};
        EXPECT_FALSE(port.read(c.at, in, c.length));
        EXPECT_EQ(in[0], 0u);
    }
    // The first case's leading 4 bytes were inside the block, so the old fill shows that no part
    // was written.
    EXPECT_EQ(block[0xFFC], 0x5A);
    EXPECT_EQ(registers->writes(), 0u);
    EXPECT_EQ(registers->reads(), 0u);
    // Five cases with one write and one read each, recorded in call order: entries 0 and 1 are
    // both the first case's.
    ASSERT_EQ(port.refusals().size(), 10u);
    EXPECT_TRUE(port.refusals()[0].write);
    EXPECT_EQ(port.refusals()[0].physical, physical + 0xFFC);
    EXPECT_EQ(port.refusals()[0].length, 8u);
    EXPECT_FALSE(port.refusals()[1].write);
    EXPECT_EQ(port.bytes_written(), 0u);

    // A freed block is gone for the board too.
    ASSERT_EQ(_HuxFreeMemoryNonPagedPci(7, block), 0u);
    uint32_t word = 0;
    EXPECT_FALSE(port.read32(physical, word));
    EXPECT_EQ(port.last_refusal(), DmaPort::Refusal::NotRam);
}

TEST_F(DmaPortTest, RefusesEverythingWhileBusMasteringIsOff) {
    DmaPort port(host.physical(), *function);
    function->config_write(0x04, 2, 0x0002); // software clears the bus-master bit
    block[0] = 0x11;
    uint32_t word = 0;
    EXPECT_FALSE(port.read32(physical, word));
    EXPECT_FALSE(port.write32(physical, 0xFFFFFFFF));
    // Even an empty transfer is refused and recorded while the bit is clear, hence three refusals.
    EXPECT_FALSE(port.write(physical, &word, 0));
    EXPECT_EQ(port.last_refusal(), DmaPort::Refusal::BusMasterOff);
    EXPECT_EQ(port.refusals().size(), 3u);
    EXPECT_EQ(block[0], 0x11);
    EXPECT_FALSE(port.bus_master());

    // The same port works again, so it follows the command register's current value, not the one
    // at its construction.
    function->config_write(0x04, 2, 0x0006);
    EXPECT_TRUE(port.write32(physical, 0xCAFEF00D));
    EXPECT_EQ(block[0], 0x0D);
    EXPECT_TRUE(port.write(physical, &word, 0)); // nothing to move
    port.clear_refusals();
    EXPECT_TRUE(port.refusals().empty());
}

// A default-constructed port has neither memory nor function behind it, and refuses even a
// zero-length write.
TEST_F(DmaPortTest, ADetachedPortRefusesEverything) {
    DmaPort port;
    EXPECT_FALSE(port.attached());
    uint32_t word = 0;
    EXPECT_FALSE(port.read32(physical, word));
    EXPECT_FALSE(port.write(physical, &word, 0));
    EXPECT_EQ(port.last_refusal(), DmaPort::Refusal::Detached);
}

} // namespace
