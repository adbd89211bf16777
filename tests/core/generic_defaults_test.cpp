// The core's generic default operations: the transmit-buffer pool (a pool
// allocated again gives its old buffers back first), the transmit resources
// of a queue, the whole-OTP routines on the test module's OTP, the exchange
// of descriptors with DMA memory, and the IPsec defaults.
#include <algorithm>
#include <cstring>

#include "core/huxtxpool.h"
#include "core_fixture.h"
#include "tests/support/test_module.h"

namespace {

using hux_test::CoreTest;
using hux_test::TestModule;

// ---- transmit-buffer pool ------------------------------------------------------------------

class TxPoolTest : public CoreTest {
  protected:
    // A live reference to the adapter's pool. The tests set UseCount through it to mark buffers as
    // busy without sending anything.
    HUX_TX_CONTROL& Pool() { return handle()->TxControl; }
    // Runs even when an ASSERT ends a test early, so the pool cannot leak into the base tear-down.
    // A test may already have freed the pool itself, so a second free has to be harmless.
    void TearDown() override {
        (void)_HuxFreeTransmitBuffers(handle());
        CoreTest::TearDown();
    }
};

TEST_F(TxPoolTest, AllocatingAgainGivesTheOldBuffersBackFirst) {
    // The driver may already hold other allocations, so the checks count relative to this figure.
    const size_t before = driver->live_allocations();
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 4, 256, 16), 0u);
    EXPECT_EQ(driver->live_allocations(), before + 4);
    // A larger pool over a smaller one: the four old buffers are freed, not
    // dropped, and every entry of the new array has a buffer of its own.
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 12, 512, 16), 0u);
    // Twelve and not sixteen: the four buffers of the first pool must be gone. Each buffer counts
    // as one driver allocation.
    EXPECT_EQ(driver->live_allocations(), before + 12);
    EXPECT_EQ(Pool().Count, 12u);
    EXPECT_EQ(Pool().Size, 512u);
    for (UINT32 i = 0; i < 12; ++i)
        EXPECT_NE(Pool().Buffers[i].VirtualAddress, nullptr) << i;
    // And a smaller one over a larger one.
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 2, 64, 16), 0u);
    EXPECT_EQ(driver->live_allocations(), before + 2);
    // The blast record belongs to the pool until the pool is freed.
    Pool().BlastAllocInfo = static_cast<HUX_BLAST_INFO*>(HUX_ALLOC(sizeof(HUX_BLAST_INFO)));
    // Replacing the buffers must not take the blast record with them, which is why allocation
    // cannot simply call the full free routine: that one clears the record, as shown below.
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 3, 64, 16), 0u);
    EXPECT_NE(Pool().BlastAllocInfo, nullptr);
    EXPECT_EQ(_HuxFreeTransmitBuffers(handle()), 0u);
    EXPECT_EQ(Pool().BlastAllocInfo, nullptr);
    EXPECT_EQ(driver->live_allocations(), before);
}

TEST_F(TxPoolTest, PartialAllocations) {
    const size_t before = driver->live_allocations();
    // The ninth allocation fails: eight buffers stay.
    driver->dma_successes_left = 8;
    // An error status, yet a working pool of eight. A caller that can live with fewer buffers has
    // to look at Count, not only at the status.
    EXPECT_EQ(_HuxAllocateTransmitBuffers(handle(), 32, 128, 16), 0xC86A202Eu);
    EXPECT_EQ(Pool().Count, 8u);
    EXPECT_EQ(driver->live_allocations(), before + 8);
    // The third fails: nothing stays, the earlier pool included.
    driver->dma_successes_left = 2;
    // Two buffers are too few to keep, so they are released again, and so are the eight from the
    // previous call. The status differs from the one for a reduced pool.
    EXPECT_EQ(_HuxAllocateTransmitBuffers(handle(), 32, 128, 16), 0xC86A2013u);
    EXPECT_EQ(Pool().Count, 0u);
    EXPECT_EQ(Pool().Buffers, nullptr);
    // Size holds the requested value even though the pool is empty, so only Count and Buffers tell
    // whether there is one.
    EXPECT_EQ(Pool().Size, 128u);
    EXPECT_EQ(driver->live_allocations(), before);
    driver->dma_successes_left = -1;
}

TEST_F(TxPoolTest, RoundRobinOwnersAndReferences) {
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 4, 64, 16), 0u);
    // Buffers 0 and 2 are busy, so a queue can be given only 1 and 3.
    Pool().Buffers[0].UseCount = 1;
    Pool().Buffers[2].UseCount = 1;
    // The search skips 0 and takes 1, which Index then remembers. The owner is stored as queue +
    // 1, here 5 + 1 = 6, so that 0 can mean no owner.
    EXPECT_EQ(_HuxGetNextAvailableTransmitBuffer(handle(), 5), 1u);
    EXPECT_EQ(Pool().Index, 1u);
    EXPECT_EQ(Pool().Buffers[1].OwnedByQueuePlusOne, 6u);
    // The search goes on after the remembered index: 2 is busy, so 3 is next. After that all four
    // are in use and the answer is 0xFFFFFFFF.
    EXPECT_EQ(_HuxGetNextAvailableTransmitBuffer(handle(), 5), 3u);
    EXPECT_EQ(_HuxGetNextAvailableTransmitBuffer(handle(), 5), 0xFFFFFFFFu) << "all in use";
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle()), 0u);
    UINT32 index = 1;
    // Buffer 1 belongs to queue 5. Queue 4 is refused, and its index variable must stay valid
    // because nothing was released.
    EXPECT_EQ(_HuxReleaseTransmitBufferAt(handle(), &index, 4), 1u) << "another queue's buffer";
    EXPECT_EQ(index, 1u);
    // Adds a second reference, so the buffer needs two releases before it is free.
    EXPECT_EQ(_HuxIncrementTransmitBufferReferenceAt(handle(), 1, 5), 0u);
    EXPECT_EQ(_HuxReleaseTransmitBufferAt(handle(), &index, 5), 0u);
    // The caller's index is invalidated after each successful release, even though one reference
    // remains here. That is why it is set again before the second release.
    EXPECT_EQ(index, 0xFFFFFFFFu);
    index = 1;
    EXPECT_EQ(_HuxReleaseTransmitBufferAt(handle(), &index, 5), 0u);
    // Only the last release clears the owner and makes the buffer available, which gives the count
    // of 1 below.
    EXPECT_EQ(Pool().Buffers[1].OwnedByQueuePlusOne, 0u);
    EXPECT_EQ(_HuxGetTransmitBufferCount(handle()), 1u);
}

TEST_F(TxPoolTest, TransmitResourcesAreTheSmallerOfDescriptorsAndBuffers) {
    ASSERT_EQ(_HuxAllocateTransmitBuffers(handle(), 6, 64, 16), 0u);
    // Leaves five of the six buffers free, the number the descriptor counts are weighed against.
    Pool().Buffers[0].UseCount = 1;
    UINT32 count = 0xDEAD;
    // Without the descriptor count there is nothing to answer.
    EXPECT_EQ(_HuxGetTransmitResourceCountOnQueue(handle(), 0, &count), 0xC86A0003u);
    EXPECT_EQ(count, 0xDEADu);
    // Queue 0 has plenty of descriptors and any other queue has three, so each side becomes the
    // limit once: min(100, 5) = 5 and min(3, 5) = 3.
    table().HuxFuncGetTransmitDescriptorCountOnQueue = [](HUX_ADAPTER_HANDLE, UINT32 queue,
                                                          UINT32* free) -> HUX_STATUS {
        *free = queue == 0 ? 100 : 3;
        return 0;
    };
    EXPECT_EQ(_HuxGetTransmitResourceCountOnQueue(handle(), 0, &count), 0u);
    EXPECT_EQ(count, 5u) << "five free buffers";
    EXPECT_EQ(_HuxGetTransmitResourceCountOnQueue(handle(), 1, &count), 0u);
    EXPECT_EQ(count, 3u) << "three free descriptors";
    table().HuxFuncGetTransmitDescriptorCountOnQueue = [](HUX_ADAPTER_HANDLE, UINT32, UINT32*) -> HUX_STATUS {
        return 0xC86A2014u;
    };
    // A fresh value, to show that a failed descriptor query leaves the caller's count alone and
    // passes its status on.
    count = 7;
    EXPECT_EQ(_HuxGetTransmitResourceCountOnQueue(handle(), 0, &count), 0xC86A2014u);
    EXPECT_EQ(count, 7u);
    // Through the public call, when a module installs the routine.
    table().HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;
    EXPECT_EQ(HuxGetTransmitResourceCountOnQueue(handle(), 0, &count), 0xC86A2014u);
}

// ---- one-time-programmable NVM ----------------------------------------------------------------

class WholeOtpTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        // The module is built on the host, so it comes after the base set-up and, in TearDown,
        // goes before the base tear-down.
        module = std::make_unique<TestModule>(host);
    }
    void TearDown() override {
        module.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    std::unique_ptr<TestModule> module;
};

TEST_F(WholeOtpTest, WholeReadAndWriteWithLockBits) {
    module->AddOtp(4, 16, 4); // 64 bytes, four blocks of 16
    UINT32 size = 0;
    ASSERT_EQ(HuxGetOtpSize(handle(), &size), 0u);
    EXPECT_EQ(size, 64u);
    UINT8 data[48];
    for (UINT32 i = 0; i < 48; ++i)
        data[i] = static_cast<UINT8>(0x10 + i);
    // The fourth lock is requested, but 48 bytes fill only three blocks of 16. The lock count
    // therefore drops from 4 to 3 and block 3 stays open.
    BOOLEAN locks[4] = {TRUE, FALSE, TRUE, TRUE};
    UINT32 length = 48;
    UINT32 lock_count = 4;
    ASSERT_EQ(HuxWriteOtp(handle(), data, &length, locks, &lock_count), 0u);
    EXPECT_EQ(length, 48u);
    EXPECT_EQ(lock_count, 3u) << "the three blocks the data completes";
    // Bytes 0x10 to 0x13 form the first unit with the first byte lowest. Unit 11 takes bytes 44 to
    // 47, which hold 0x3C to 0x3F.
    EXPECT_EQ(module->otp[0], 0x13121110u) << "least significant byte first";
    EXPECT_EQ(module->otp[11], 0x3F3E3D3Cu);
    EXPECT_EQ(module->otp_locks, (std::vector<bool>{true, false, true, false}));

    const int reads = module->otp_reads;
    UINT8 back[64];
    // Filled with a value the OTP does not hold, so the 0 expected at byte 48 proves that the
    // blank tail was really read and stored.
    std::memset(back, 0xEE, sizeof(back));
    BOOLEAN read_locks[4] = {};
    UINT32 read_length = sizeof(back);
    UINT32 read_lock_count = 4;
    ASSERT_EQ(HuxReadOtp(handle(), back, &read_length, read_locks, &read_lock_count), 0u);
    EXPECT_EQ(read_length, 64u);
    EXPECT_EQ(read_lock_count, 4u);
    EXPECT_EQ(std::memcmp(back, data, 48), 0);
    EXPECT_EQ(back[48], 0);
    EXPECT_EQ(read_locks[0], TRUE);
    EXPECT_EQ(read_locks[1], FALSE);
    EXPECT_EQ(read_locks[2], TRUE);
    EXPECT_EQ(read_locks[3], FALSE);
    EXPECT_EQ(module->otp_reads - reads, 16) << "one read per unit";

    // Without lock bits at all, neither routine asks for them.
    module->AddOtp(4, 16, 0);
    read_length = sizeof(back);
    // The lock pointers may be null when the OTP has no lock bits.
    ASSERT_EQ(HuxReadOtp(handle(), back, &read_length, nullptr, nullptr), 0u);
    EXPECT_EQ(module->otp_lock_sets, 0);
}

TEST_F(WholeOtpTest, APartialLastUnitKeepsTheBytesTheOtpHolds) {
    module->AddOtp(4, 16, 0);
    // Puts data in the upper half of the unit that the write fills only partly.
    module->otp[2] = 0xAB120000;
    const UINT8 data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    UINT32 length = 10;
    ASSERT_EQ(HuxWriteOtp(handle(), const_cast<UINT8*>(data), &length, nullptr, nullptr), 0u);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(module->otp_writes, 3) << "ten bytes are three units";
    EXPECT_EQ(module->otp[0], 0x04030201u);
    EXPECT_EQ(module->otp[1], 0x08070605u);
    // Ten bytes are two whole units and two bytes more. The last two, 9 and 10, go into the low
    // half, and the upper 0xAB12 has to be merged in from the OTP, not overwritten with zeros.
    EXPECT_EQ(module->otp[2], 0xAB120A09u);
    EXPECT_EQ(module->otp[3], 0u);
}

TEST_F(WholeOtpTest, FreeRuns) {
    // One OTP layout and the free size in bytes expected for it. Units and blocks are given by
    // index.
    struct Case {
        const char* name;
        UINT16 units;
        UINT8 per_lock;
        std::vector<UINT32> used;   // units holding data
        std::vector<UINT32> locked; // locked blocks
        UINT32 free;
    };
    // The answer is the first free run, with the last 16 bytes left out. A blank OTP gives 64 - 16
    // = 48. With units 0 and 4 used, units 1 to 3 give 12. With blocks 0 and 1 locked, units 8 to
    // 11 give 16, since 12 to 15 do not count.
    const Case cases[] = {
        {"blank", 16, 4, {}, {}, 48},
        {"the last 16 bytes do not count", 16, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, 0},
        {"a run between two used units", 16, 4, {0, 4}, {}, 12},
        {"the first run, though a longer one follows", 16, 0, {0, 4, 9}, {}, 12},
        {"a locked block ends the run", 16, 4, {0}, {1}, 12},
        {"a locked block is used", 16, 4, {}, {0, 1}, 16},
        {"one byte used", 16, 4, {6}, {}, 24},
        {"sixteen bytes leave nothing", 4, 0, {}, {}, 0},
        {"twenty bytes leave one unit", 5, 0, {}, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one module, so each lays out its OTP anew before marking units and
        // blocks.
        module->AddOtp(4, c.units, c.per_lock);
        // Unit 6 gets a single nonzero byte, so a unit counts as used as soon as any of its bytes
        // is set. Units 0 to 5 then leave 24 bytes.
        for (UINT32 unit : c.used)
            module->otp[unit] = unit == 6 ? 0x00010000u : 0x5A5A5A5Au;
        for (UINT32 block : c.locked)
            module->otp_locks[block] = true;
        // Starts as nonsense, so the cases expecting 0 show that the value was written and not
        // just left alone.
        UINT32 free = 0xDEAD;
        ASSERT_EQ(HuxGetAvailableOtpSize(handle(), &free), 0u);
        EXPECT_EQ(free, c.free);
    }
}

TEST_F(WholeOtpTest, OnlyFourByteUnits) {
    module->AddOtp(2, 16, 0);
    UINT8 buffer[32] = {};
    UINT32 length = sizeof(buffer);
    EXPECT_EQ(HuxReadOtp(handle(), buffer, &length, nullptr, nullptr), 0xC86A0005u);
    length = 8;
    EXPECT_EQ(HuxWriteOtp(handle(), buffer, &length, nullptr, nullptr), 0xC86A0005u);
    UINT32 free = 7;
    EXPECT_EQ(HuxGetAvailableOtpSize(handle(), &free), 0xC86A0005u);
    // Unlike many failing calls, this one does write its output: the 7 becomes 0.
    EXPECT_EQ(free, 0u);
    // The unit size is checked up front, so neither the read nor the write routine touched the
    // OTP.
    EXPECT_EQ(module->otp_reads + module->otp_writes, 0);
}

TEST_F(WholeOtpTest, SizeNeedsAnAvailableOtp) {
    module->AddOtp(4, 16, 0);
    ASSERT_EQ(HuxEnableDebugPrint(0x10000), 0u);
    // The query itself succeeds and says there is no OTP, which has a status of its own. The
    // second slot below makes the query fail, and then its error is passed through instead.
    module->table().HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN* available) -> HUX_STATUS {
        *available = FALSE;
        return 0;
    };
    UINT32 size = 0;
    EXPECT_EQ(_HuxGetOtpSize(handle(), &size), 0xC86A0005u);
    module->table().HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN*) -> HUX_STATUS { return 0xC86A2014u; };
    EXPECT_EQ(_HuxGetOtpSize(handle(), &size), 0xC86A2014u);
    // The text is matched letter by letter, spelling included, so the log message and this line
    // have to change together.
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Enter _HuxGetOtpSize funtion"), std::string::npos);
    // A failed whole read stops at the first failing unit and reports what
    // it got.
    module->AddOtp(4, 16, 0);
    // Writes a value even on the failing read at byte offset 8. Since buffer[8] stays 0, the value
    // of a failed read must be discarded, while the units at 0 and 4 are kept.
    module->table().HuxFuncReadOtp32 = [](HUX_ADAPTER_HANDLE, UINT32 offset, UINT32* value) -> HUX_STATUS {
        *value = 0x11111111;
        return offset == 8 ? 0xC86A2014u : 0u;
    };
    UINT8 buffer[64] = {};
    UINT32 length = sizeof(buffer);
    EXPECT_EQ(HuxReadOtp(handle(), buffer, &length, nullptr, nullptr), 0xC86A2014u);
    EXPECT_EQ(buffer[7], 0x11);
    EXPECT_EQ(buffer[8], 0);
}

// ---- descriptors -------------------------------------------------------------------------------

class GenericDescriptorTest : public hux_test::StartedLibraryTest {};

TEST_F(GenericDescriptorTest, InPlaceOrACopyByType) {
    // The in-place checks below need memory that maps into the process, so the test stops here if
    // it does not.
    ASSERT_EQ(Global_CanMapUserSpace, 1);
    HUX_PHYSICAL_ADDRESS physical = 0;
    // 64 bytes are two halves: the first is the source for fetching, the second the target for
    // returning.
    auto* ring = static_cast<UINT8*>(_HuxAllocateMemoryNonPaged(64, 16, &physical, __FILE__, __LINE__));
    ASSERT_NE(ring, nullptr);
    // Each byte holds its position plus one, so the last byte copied equals the number of bytes
    // copied.
    for (UINT32 i = 0; i < 32; ++i)
        ring[i] = static_cast<UINT8>(i + 1);
    UINT8 local[32];
    // In place when the caller allows it and memory maps into the process.
    EXPECT_EQ(_HuxFetchGenericDescriptor(ring, local, 0, TRUE), ring);
    struct Case {
        UINT32 type;
        UINT32 bytes;
    };
    // Types 3 and 4 sit on either side of the change from 16 to 32 bytes. 0 and 7 check values
    // further out.
    for (const Case c : {Case{0, 16}, Case{3, 16}, Case{4, 32}, Case{7, 32}}) {
        SCOPED_TRACE(c.type);
        std::memset(local, 0xEE, sizeof(local));
        EXPECT_EQ(_HuxFetchGenericDescriptor(ring, local, c.type, FALSE), local);
        EXPECT_EQ(local[c.bytes - 1], c.bytes);
        if (c.bytes == 16) {
            EXPECT_EQ(local[16], 0xEE) << "a short descriptor copies 16 bytes";
        }
        std::memset(local, 0x40, sizeof(local));
        _HuxReturnGenericDescriptor(ring + 32, local, c.type, FALSE);
        EXPECT_EQ(ring[32 + c.bytes - 1], 0x40);
        // Cleared for the next case. The in-place check after the loop also relies on these bytes
        // being 0.
        std::memset(ring + 32, 0, 32);
    }
    // Returned in place: nothing is copied.
    std::memset(local, 0x77, sizeof(local));
    // With TRUE the descriptor is taken to have been edited in the ring itself, so the differing
    // local copy must not be written over it.
    _HuxReturnGenericDescriptor(ring + 32, local, 4, TRUE);
    EXPECT_EQ(ring[32], 0);
    EXPECT_EQ(_HuxSwapGenericDescriptor(ring), ring);
    _HuxFreeMemoryNonPaged(ring, __FILE__, __LINE__);
}

TEST_F(GenericDescriptorTest, WithoutAProcessMappingTheCopyGoesThroughTheDriver) {
    Global_CanMapUserSpace = 0;
    // A process-wide value, saved here and put back at the end so that later tests find it as it
    // was.
    const INT32 devmem = Global_DevMemFilePtr;
    Global_DevMemFilePtr = 0;
    HUX_PHYSICAL_ADDRESS physical = 0;
    void* ring = _HuxAllocateMemoryNonPagedPci(9, 32, 0, &physical);
    ASSERT_NE(ring, nullptr);
    UINT8 pattern[32];
    for (UINT32 i = 0; i < 32; ++i)
        pattern[i] = static_cast<UINT8>(0xA0 + i);
    // The ring is filled through the library's copy routine because the test has switched off
    // process mapping and should not write through the pointer itself.
    HuxUtoKMemcpy(ring, pattern, 32);
    UINT8 local[32] = {};
    // Taken after the ring was filled, so only the request made by the fetch is counted. The whole
    // 32 bytes must travel in one request.
    const size_t copies = driver->count(0x801, 49);
    EXPECT_EQ(_HuxFetchGenericDescriptor(ring, local, 5, FALSE), local);
    EXPECT_EQ(driver->count(0x801, 49), copies + 1);
    EXPECT_EQ(std::memcmp(local, pattern, 32), 0);
    (void)_HuxFreeMemoryNonPagedPci(9, ring);
    Global_DevMemFilePtr = devmem;
}

TEST_F(GenericDescriptorTest, DebugPrintByType) {
    ASSERT_EQ(HuxEnableDebugPrint(0x20), 0u);
    UINT32 descriptor[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                            0x55555555, 0x66666666, 0x77777777, 0x88888888};
    // Type 1 prints two lines from the first four words, and type 4 prints four lines from all
    // eight, matching the 16 and 32 byte sizes. The words all differ, so a swapped pair would
    // show.
    _HuxDebugPrintDescriptor(descriptor, 1);
    _HuxDebugPrintDescriptor(descriptor, 4);
    const std::vector<std::string> lines = hux_test::DebugLines(host);
    const std::vector<std::string> expected = {
        " LowPart.LowDword:\t11111111 LowPart.HighDword:\t22222222",
        " HighPart.LowDword:\t33333333 HighPart.HighDword:\t44444444",
        " PartOne.LowDword:\t11111111 LowPart.HighDword:\t22222222",
        " PartTwo.LowDword:\t33333333 HighPart.HighDword:\t44444444",
        " PartThree.LowDword:\t55555555 PartThree.HighDword:\t66666666",
        " PartFour.LowDword:\t77777777 PartFour.HighDword:\t88888888",
    };
    // Each line is searched for on its own, so neither the order nor additional debug output
    // matters.
    for (const std::string& line : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

} // namespace
