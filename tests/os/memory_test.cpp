// Memory services: process mappings and their table, non-paged and DMA
// memory, translation back to physical addresses, driver-memory copies.
#include <cstring>

#include "os/huxioctllib.h"
#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;
using hux_test::StartedLibraryTest;

TEST_F(StartedLibraryTest, MappingKeepsTheInPageOffset) {
    ASSERT_EQ(Global_CanMapUserSpace, 1);
    auto registers = std::make_shared<sim::RegisterFile>();
    registers->set(0x10, 0xA1B2C3D4);
    host.physical().add_device(0xFEBC1000, 0x1000, registers);

    void* address = nullptr;
    UINT32 length = 0x20;
    ASSERT_EQ(HuxMmapAddress(&address, 0xFEBC1010, &length), 0u);
    EXPECT_EQ(length, 0x20u);
    const auto& mapped = host.mmap_log().back();
    EXPECT_EQ(mapped.length, 0x30u);
    EXPECT_EQ(mapped.offset, 0xFEBC1000u);
    EXPECT_EQ(static_cast<UINT8*>(address), static_cast<UINT8*>(mapped.address) + 0x10);
    EXPECT_EQ(HuxReadRegister32(address), 0xA1B2C3D4u);

    EXPECT_EQ(HuxGetPhysicalMemoryAddress(address), 0xFEBC1010u);
    EXPECT_EQ(HuxGetPhysicalMemoryAddress(static_cast<UINT8*>(address) + 4), 0u);

    ASSERT_EQ(HuxUnmapAddress(address, 0, 0), 0u);
    EXPECT_EQ(host.munmap_log().back().address, mapped.address);
    EXPECT_EQ(host.munmap_log().back().length, 0x30u);
    EXPECT_EQ(HuxUnmapAddress(address, 0, 0), 1u); // no such mapping any more
}

TEST_F(StartedLibraryTest, MappingCarriesTheWholePhysicalAddress) {
    void* address = nullptr;
    UINT32 length = 0x100;
    ASSERT_EQ(HuxMmapAddress(&address, 0x3FEBC0000ull, &length), 0u);
    EXPECT_EQ(host.mmap_log().back().offset, 0x3FEBC0000ull);
    EXPECT_EQ(HuxGetPhysicalMemoryAddress(address), 0x3FEBC0000ull);
}

// The mapping takes the in-page offset besides the caller's length: a
// length that wraps 32 bits with it maps nothing, rather than a few bytes
// the caller would take for the whole length.
TEST_F(StartedLibraryTest, MappingWhoseLengthWrapsWithTheOffsetIsRefused) {
    const size_t mapped_before = host.mmap_log().size();
    void* address = reinterpret_cast<void*>(1);
    UINT32 length = 0xFFFFF900u; // and 0x800 into the page: 0x100 bytes after the wrap
    EXPECT_EQ(HuxMmapAddress(&address, 0xFEBC1800, &length), 0xC86A8005u);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(host.mmap_log().size(), mapped_before) << "no mapping asked for";
}

TEST_F(StartedLibraryTest, FailedMappingAnswersNotMapped) {
    driver->mmap_fails = true;
    void* address = reinterpret_cast<void*>(1);
    UINT32 length = 0x100;
    EXPECT_EQ(HuxMmapAddress(&address, 0xFEB00000, &length), 0xC86A8005u);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(HuxMmapAddress(nullptr, 0, &length), 1u);
}

TEST_F(StartedLibraryTest, DmaBlocksUpToTheLimitAreAskedFor) {
    driver->clear_requests();
    EXPECT_EQ(_HuxAllocateMemoryNonPagedPci(7, 0x20001, 0, nullptr), nullptr);
    EXPECT_TRUE(driver->requests().empty());

    HUX_PHYSICAL_ADDRESS physical = 0;
    void* block = _HuxAllocateMemoryNonPagedPci(7, 0x20000, 4096, &physical);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(driver->count(0x804, 10), 1u);
    // Mapped into the process: the block is plain memory there.
    std::memset(block, 0x5A, 0x20000);
    EXPECT_EQ(host.physical().ram_at(physical, 1)[0x1FFFF], 0x5A);
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[0].Used, 1u);
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[0].Size, 0x20000u);

    EXPECT_EQ(_HuxFreeMemoryNonPagedPci(7, block), 0u);
    EXPECT_EQ(driver->count(0x804, 11), 1u);
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[0].Used, 0u);
    EXPECT_EQ(driver->live_allocations(), 0u);
    EXPECT_EQ(_HuxFreeMemoryNonPagedPci(7, nullptr), 0u);
}

TEST_F(StartedLibraryTest, DmaWhoseMappingFailsIsGivenBack) {
    driver->mmap_fails = true;
    HUX_PHYSICAL_ADDRESS physical = 0;
    EXPECT_EQ(_HuxAllocateMemoryNonPagedPci(7, 0x1000, 0, &physical), nullptr);
    EXPECT_EQ(driver->count(0x804, 11), 1u);
    EXPECT_EQ(driver->live_allocations(), 0u);
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[0].Used, 0u);
}

TEST_F(StartedLibraryTest, DmaAsksOncePerFreeRowUntilAnswered) {
    driver->dma_failures = 3;
    void* block = _HuxAllocateMemoryNonPagedPci(7, 64, 0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(driver->count(0x804, 10), 4u);
    // The answer takes the row at which it came, after three skipped rows.
    EXPECT_EQ(Global_LinuxDmaPciMemoryTable[3].Used, 1u);
    _HuxFreeMemoryNonPagedPci(7, block);
}

TEST_F(StartedLibraryTest, NonPagedMemoryIsMappedAndTracked) {
    HUX_PHYSICAL_ADDRESS physical = 0;
    void* block = _HuxAllocateMemoryNonPaged(256, 16, &physical, __FILE__, __LINE__);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].Used, 1u);
    EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].UserAddress, reinterpret_cast<UINTN>(block));
    std::memset(block, 0x11, 256);
    EXPECT_EQ(host.physical().ram_at(physical, 256)[255], 0x11);
    _HuxFreeMemoryNonPaged(block, __FILE__, __LINE__);
    EXPECT_EQ(Global_LinuxNonPagedMemoryTable[0].Used, 0u);
    EXPECT_EQ(driver->live_allocations(), 0u);
    EXPECT_EQ(_HuxAllocateMemoryNonPaged(0x20001, 0, nullptr, __FILE__, __LINE__), nullptr);
}

TEST_F(StartedLibraryTest, NonPagedWhoseMappingFailsIsFreed) {
    driver->mmap_fails = true;
    EXPECT_EQ(_HuxAllocateMemoryNonPaged(256, 16, nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(driver->count(0x801, 39), 1u);
    EXPECT_EQ(driver->live_allocations(), 0u);
}

class UnmappedLibraryTest : public SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        host.set_env("MAP_USER_MODE", "0");
        InstallDriver();
        ASSERT_EQ(Start(), 0u);
        ASSERT_EQ(Global_CanMapUserSpace, 0);
    }
};

TEST_F(UnmappedLibraryTest, MemoryAndRegistersGoThroughTheDriver) {
    HUX_PHYSICAL_ADDRESS physical = 0;
    void* block = _HuxAllocateMemoryNonPagedPci(9, 64, 0, &physical);
    ASSERT_NE(block, nullptr);
    // The caller holds the driver's address: copies go through the driver.
    UINT8 source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    HuxUtoKMemcpy(block, source, 8);
    UINT8 back[8] = {};
    HuxKtoUMemcpy(back, block, 8);
    EXPECT_EQ(std::memcmp(back, source, 8), 0);
    HuxKMemset(block, 0xEE, 4);
    HuxKtoUMemcpy(back, block, 8);
    EXPECT_EQ(back[3], 0xEE);
    EXPECT_EQ(back[4], 5);
    EXPECT_EQ(driver->count(0x801, 51), 1u);
    EXPECT_EQ(driver->count(0x801, 49), 2u);
    EXPECT_EQ(driver->count(0x801, 48), 1u);
    EXPECT_EQ(HuxGetPhysicalMemoryAddress(block), physical);

    // A register window mapped by the driver; accesses are driver requests.
    auto registers = std::make_shared<sim::RegisterFile>();
    host.physical().add_device(0xFEA00000, 0x20000, registers);
    void* window = nullptr;
    UINT32 length = 0x20000;
    ASSERT_EQ(HuxMmapAddress(&window, 0xFEA00000, &length), 0u);
    EXPECT_TRUE(host.mmap_log().empty() || host.mmap_log().back().offset != 0xFEA00000);
    HuxWriteRegister32(static_cast<UINT8*>(window) + 0x5400, 0x12345678);
    EXPECT_EQ(registers->get(0x5400), 0x12345678u);
    EXPECT_EQ(HuxReadRegister16(static_cast<UINT8*>(window) + 0x5402), 0x1234u);
    EXPECT_EQ(driver->count(0x801, 21), 1u);
    EXPECT_EQ(driver->count(0x801, 14), 1u);
    EXPECT_EQ(HuxUnmapAddress(window, 0xFEA00000, 0x20000), 0u);
    _HuxFreeMemoryNonPagedPci(9, block);
}

// What the driver maps and allocates is given back whole: each range it
// hands out (in a 32-bit process kept apart from the process's own memory,
// in a wider one a token in the gigabyte its tokens have) can be had again
// once released, so a long run of maps and allocations with their releases
// (6 GB and 5 GB in all, more than either can hold at once) still gets
// each.
TEST_F(UnmappedLibraryTest, MappingsAndBlocksGivenBackCanBeHadAgainWithoutEnd) {
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        void* window = nullptr;
        UINT32 length = 0x10000000;
        ASSERT_EQ(HuxMmapAddress(&window, 0xC0000000ull, &length), 0u);
        ASSERT_EQ(HuxUnmapAddress(window, 0xC0000000ull, 0x10000000), 0u);
    }
    for (int i = 0; i < 40000; ++i) {
        SCOPED_TRACE(i);
        void* block = _HuxAllocateMemoryNonPagedPci(9, 0x20000, 0, nullptr);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(_HuxFreeMemoryNonPagedPci(9, block), 0u);
    }
    EXPECT_EQ(driver->live_allocations(), 0u);
}

TEST_F(SimHostTest, NoDriverAndNoMappingObtainsNothing) {
    sim::SimDriver::Setup setup;
    setup.loaded = setup.node_present = setup.module_installed = false;
    InstallDriver(setup);
    ASSERT_EQ(Start(), 0u);
    ASSERT_EQ(Global_CanMapUserSpace, 0);
    EXPECT_EQ(_HuxAllocateMemoryNonPaged(64, 0, nullptr, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(_HuxAllocateMemoryNonPagedPci(1, 64, 0, nullptr), nullptr);
    EXPECT_EQ(HuxReadRegister32(reinterpret_cast<void*>(0x1000)), 0u);
}

TEST(Allocator, ZeroFilledBlocks) {
    auto* block = static_cast<UINT8*>(_HuxAllocateMemory(1000, __FILE__, __LINE__));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], 0);
    _HuxFreeMemory(block, __FILE__, __LINE__);
    _HuxFreeMemory(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(HuxGetMaximumContiguousAllocationSize(), 0x20000u);
}

} // namespace
