// The register-sequenced (FLSW) flash engine on the test module, whose
// register window carries the FLSW flash part at the offsets the gigabit
// module sets for its on-die-NVM controller: the part itself, bursts of
// reads and writes, sector erases in chunks, refused commands, the done
// wait's bound, and flash ownership held only where the engine writes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/flash/huxflash_flsw.h"
#include "models/parts/flsw_flash.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_module.h"

namespace {

using hux_test::TestModule;
using sim::FlswFlash;

// 64 KB, which is 16 erase sectors of 4 KB. The range checks below are written against this end.
constexpr UINT32 kFlashSize = 0x10000;

// Global because the progress callback is a plain function that gets only the percentage. SetUp
// clears it, or one test's calls would show up in the next.
std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

// Drives the part by its registers, without the engine: control at 0x12048, data at 0x1204C, byte
// count at 0x12050. In a control write the top byte is the opcode (0 read, 1 write, 2 erase) and
// the address lies below it. Read back, bit 31 is error, bits 30 and 29 hold 1 for busy or 2 for
// done, and bit 28 is accepted.
TEST(FlswFlashModel, CommandsDoneAndBursts) {
    FlswFlash flsw(std::make_shared<sim::RegisterFile>(), 0x4000);
    // After a command two control reads answer busy and the third answers done. The accepted check
    // below is already the first of them, so one more busy answer follows before done.
    flsw.set_busy_polls(2);
    for (size_t i = 0; i < 16; ++i)
        flsw.bytes()[i] = static_cast<uint8_t>(i);
    // The shift is not masked, so the value 2 also shows that the error bit above the state is
    // clear.
    EXPECT_EQ(flsw.read(0x12048, 4) >> 29, 2u) << "idle is done";
    flsw.write(0x12050, 4, 6);
    flsw.write(0x12048, 4, 0x00000002);
    EXPECT_NE(flsw.read(0x12048, 4) & (1u << 28), 0u) << "accepted";
    flsw.write(0x12048, 4, 0x00000000);
    EXPECT_FALSE(flsw.commands().back().accepted) << "busy: a second command is refused";
    EXPECT_EQ((flsw.read(0x12048, 4) >> 29) & 3, 1u);
    EXPECT_EQ((flsw.read(0x12048, 4) >> 29) & 3, 2u);
    // Byte n holds n, and six bytes from address 2 were asked for. The first word is bytes 2 to 5,
    // low byte first; the second has only 6 and 7 left and is filled up with FF.
    EXPECT_EQ(flsw.read(0x1204C, 4), 0x05040302u);
    EXPECT_EQ(flsw.read(0x1204C, 4), 0xFFFF0706u) << "the count ends the burst";
    EXPECT_EQ(flsw.read(0x1204C, 4), 0xFFFFFFFFu);
    EXPECT_EQ(flsw.overruns(), 1u);
    // A write only clears bits; an erase takes the whole 4 KB sector.
    (void)flsw.read(0x12048, 4);
    (void)flsw.read(0x12048, 4);
    // The two status reads above use up the busy polls; a command sent sooner would be refused
    // like the one earlier in this test.
    flsw.write(0x12050, 4, 4);
    flsw.write(0x12048, 4, 0x01002000);
    (void)flsw.read(0x12048, 4);
    (void)flsw.read(0x12048, 4);
    flsw.write(0x1204C, 4, 0x12345678);
    EXPECT_EQ(flsw.bytes()[0x2000], 0x78);
    EXPECT_EQ(flsw.bytes()[0x2003], 0x12);
    (void)flsw.read(0x12048, 4);
    (void)flsw.read(0x12048, 4);
    // The address is the last byte of the sector at 0x2000, yet the byte at its start is erased
    // too, while sector 0 keeps its contents.
    flsw.write(0x12048, 4, 0x02002FFF);
    EXPECT_EQ(flsw.bytes()[0x2000], 0xFF);
    EXPECT_EQ(flsw.bytes()[0x0000], 0x00);
    // Faults.
    flsw.set_error(true);
    EXPECT_NE(flsw.read(0x12048, 4) & 0x80000000u, 0u);
    flsw.set_error(false);
    flsw.set_never_done(true);
    EXPECT_EQ((flsw.read(0x12048, 4) >> 29) & 3, 1u);
    flsw.set_never_done(false);
    flsw.set_refuse_commands(true);
    flsw.write(0x12048, 4, 0);
    EXPECT_EQ(flsw.read(0x12048, 4) & (1u << 28), 0u);
    // Other registers belong to the function.
    flsw.write(0x100, 4, 0xAB);
    EXPECT_EQ(flsw.read(0x100, 4), 0xABu);
}

// Puts the engine's routines into the test module's function table over a simulated part. An
// observer on the part counts accesses made with ownership in the wrong state, and
// ExpectOwnershipOnlyWhereItWrites judges the counts at the end of a test.
class FlswTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        g_progress.clear();
        flsw = std::make_shared<FlswFlash>(std::make_shared<sim::RegisterFile>(), kFlashSize);
        // i * 3 alone repeats after 256 bytes; the added i >> 9 shifts the pattern from one
        // 512-byte block to the next. Offset 0 holds 0 and offset 0x200 holds 1, so data taken
        // from the wrong block does not match.
        for (UINT32 i = 0; i < kFlashSize; ++i)
            flsw->bytes()[i] = static_cast<uint8_t>(i * 3 + (i >> 9));
        module = std::make_unique<TestModule>(host);
        module->MapRegisters(flsw);
        HUX_FLASH_INFORMATION& info = (*module)->FlashInfo;
        // The engine finds its registers through these offsets, so they must equal the addresses
        // the simulated part answers at.
        info.FlswFlashOffsets.FlashFlswCtlRegister.RegisterOffset = 0x12048;
        info.FlswFlashOffsets.FlashFlswDataRegister.RegisterOffset = 0x1204C;
        info.FlswFlashOffsets.FlashFlswCntRegister.RegisterOffset = 0x12050;
        info.UsableFlashSize = kFlashSize;
        info.ActualFlashSize = kFlashSize;
        info.FlashId = 0xEF40;
        HUX_NDI_FUNCTION_TABLE& t = module->table();
        t.HuxFuncReadFlash8 = HuxFlswReadFlash8;
        t.HuxFuncWriteFlash8 = HuxFlswWriteFlash8;
        t.HuxFuncEraseFlashRegion = HuxFlswEraseFlashRegion;
        t.HuxFuncFlashWriteEnable = _HuxFlswFlashWriteEnable;
        t.HuxFuncFlashWriteDisable = _HuxFlswFlashWriteDisable;
        module->AddOwnership();
        // Every data write and erase command must find ownership held, every
        // read of data find it free.
        flsw->set_observer([this](const FlswFlash::Access& access) {
            const bool owned = module->owned;
            if (access.kind == FlswFlash::Access::DataWrite && !owned)
                ++unowned_writes;
            // The top byte of a control write is the opcode, so 2 picks out the erase commands.
            // Read and write commands are not judged here; a write is judged by its data words.
            if (access.kind == FlswFlash::Access::ControlWrite && (access.value >> 24) == 2 && !owned)
                ++unowned_erases;
            if (access.kind == FlswFlash::Access::DataRead && owned)
                ++owned_reads;
        });
    }
    void TearDown() override {
        // The observer captures this fixture and reads module, so it has to go before module is
        // destroyed.
        flsw->set_observer(nullptr);
        module.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    // Byte counts of the accepted commands in the order they were sent. The opcode is the small
    // number 0, 1 or 2, not the shifted form that HUX_FLSW_OPCODE_ERASE has. Refused commands are
    // left out.
    std::vector<UINT32> CommandCounts(UINT32 opcode) const {
        std::vector<UINT32> counts;
        for (const FlswFlash::Command& c : flsw->commands())
            if (c.opcode == opcode && c.accepted)
                counts.push_back(c.count);
        return counts;
    }
    std::vector<UINT32> CommandAddresses(UINT32 opcode) const {
        std::vector<UINT32> addresses;
        for (const FlswFlash::Command& c : flsw->commands())
            if (c.opcode == opcode && c.accepted)
                addresses.push_back(c.address);
        return addresses;
    }
    // Besides the observer's counts, ownership must be free at the end and taken as often as it
    // was given back, so an error path that leaks it fails here.
    void ExpectOwnershipOnlyWhereItWrites() const {
        EXPECT_EQ(unowned_writes, 0);
        EXPECT_EQ(unowned_erases, 0);
        EXPECT_EQ(owned_reads, 0);
        EXPECT_FALSE(module->owned);
        EXPECT_EQ(module->acquires, module->releases);
    }

    std::shared_ptr<FlswFlash> flsw;
    std::unique_ptr<TestModule> module;
    int unowned_writes = 0;
    int unowned_erases = 0;
    int owned_reads = 0;
};

TEST_F(FlswTest, A4096ByteReadIsTwoBursts) {
    std::vector<UINT8> buffer(4096 + 1);
    // The buffer need not be aligned to a word.
    ASSERT_EQ(_HuxFlswReadFlashData(handle(), 0x100, 4096, reinterpret_cast<UINT32*>(buffer.data() + 1), Progress), 0u);
    EXPECT_TRUE(std::equal(buffer.begin() + 1, buffer.end(), flsw->bytes().begin() + 0x100));
    // A burst count of 4096 is refused, as a later test shows, so the longest burst of whole words
    // is 4092 bytes and 4 are left over. That makes 1023 + 1 = 1024 data reads.
    EXPECT_EQ(CommandCounts(0), (std::vector<UINT32>{4092, 4}));
    EXPECT_EQ(CommandAddresses(0), (std::vector<UINT32>{0x100, 0x100 + 4092}));
    EXPECT_EQ(flsw->data_reads(), 1024u);
    EXPECT_EQ(flsw->overruns(), 0u);
    // One call per burst. 4092 of 4096 bytes is 99.9 percent, cut to 99, and the last call of this
    // read still gives 99.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{99, 99}));
    EXPECT_EQ(module->acquires, 0) << "reads need no ownership";
    // A read of a whole number of short bursts, and the refusals.
    EXPECT_EQ(_HuxFlswReadFlashData(handle(), 0, 6, reinterpret_cast<UINT32*>(buffer.data()), nullptr), 1u);
    // The length 6 above is not a whole number of words. Here 0xFFFFFFFC + 8 wraps to 4 in 32
    // bits, so a check on the bare sum would let it through. The next one ends 4 bytes past the
    // flash.
    EXPECT_EQ(_HuxFlswReadFlashData(handle(), 0xFFFFFFFCu, 8, reinterpret_cast<UINT32*>(buffer.data()), nullptr), 1u);
    EXPECT_EQ(_HuxFlswReadFlashData(handle(), kFlashSize - 4, 8, reinterpret_cast<UINT32*>(buffer.data()), nullptr),
              1u);
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, AnEmptyReadIssuesNoBurst) {
    UINT32 word = 0;
    ASSERT_EQ(_HuxFlswReadFlashData(handle(), 0, 0, &word, Progress), 0u);
    EXPECT_TRUE(flsw->commands().empty());
    EXPECT_TRUE(g_progress.empty());
}

TEST_F(FlswTest, WritesInBurstsOf64WordsAndSingleBytes) {
    // Writing only clears bits, so the fixture's pattern has to be replaced with FF before the
    // written data can be compared.
    std::fill(flsw->bytes().begin(), flsw->bytes().end(), 0xFF);
    std::vector<UINT8> data(261);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<UINT8>(0xA0 ^ i);
    // 260 bytes: 64 words and 1 word.
    ASSERT_EQ(_HuxFlswWriteFlashData(handle(), 0x400, 260, reinterpret_cast<UINT32*>(data.data() + 1), Progress), 0u);
    EXPECT_TRUE(std::equal(data.begin() + 1, data.end(), flsw->bytes().begin() + 0x400));
    EXPECT_EQ(CommandCounts(1), (std::vector<UINT32>{256, 4}));
    EXPECT_EQ(flsw->data_writes(), 65u);
    // The bursts report 98 (256 of 260 bytes) and 100, and a closing call reports 100 again. A
    // write without a burst gets only the closing call, as the next test shows.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{98, 100, 100}));
    EXPECT_EQ(module->acquires, 2) << "one take per burst";
    // 258 bytes: 64 words and two single-byte writes.
    flsw->clear_commands();
    std::fill(flsw->bytes().begin(), flsw->bytes().end(), 0xFF);
    ASSERT_EQ(_HuxFlswWriteFlashData(handle(), 0x800, 258, reinterpret_cast<UINT32*>(data.data() + 1), nullptr), 0u);
    EXPECT_TRUE(std::equal(data.begin() + 1, data.begin() + 259, flsw->bytes().begin() + 0x800));
    // The byte after the end stays erased: the two left-over bytes go out as single-byte commands
    // and are not padded to a word.
    EXPECT_EQ(flsw->bytes()[0x800 + 258], 0xFF);
    EXPECT_EQ(CommandCounts(1), (std::vector<UINT32>{256, 1, 1}));
    EXPECT_EQ(CommandAddresses(1), (std::vector<UINT32>{0x800, 0x900, 0x901}));
    EXPECT_EQ(flsw->overruns(), 0u);
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, AWriteUnderAWordIssuesNoBurst) {
    std::fill(flsw->bytes().begin(), flsw->bytes().end(), 0xFF);
    const UINT8 data[3] = {1, 2, 3};
    // The engine takes a pointer to non-const words even for its source, hence the casts.
    ASSERT_EQ(_HuxFlswWriteFlashData(handle(), 0x10, 3, reinterpret_cast<UINT32*>(const_cast<UINT8*>(data)), Progress),
              0u);
    EXPECT_EQ(CommandCounts(1), (std::vector<UINT32>{1, 1, 1}));
    EXPECT_EQ(g_progress, (std::vector<UINT32>{100}));
    EXPECT_EQ(flsw->bytes()[0x12], 3);
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, SingleTransfers) {
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    ASSERT_EQ(HuxFlswReadFlash8(handle(), 0x21, &byte), 0u);
    EXPECT_EQ(byte, flsw->bytes()[0x21]);
    ASSERT_EQ(HuxFlswReadFlash16(handle(), 0x22, &word), 0u);
    EXPECT_EQ(word, flsw->bytes()[0x22] | flsw->bytes()[0x23] << 8);
    ASSERT_EQ(HuxFlswReadFlash32(handle(), 0x24, &dword), 0u);
    EXPECT_EQ(CommandCounts(0), (std::vector<UINT32>{1, 2, 4}));
    // Only the two target bytes are erased, which is enough for the 16-bit value to be stored
    // exactly, low byte first.
    flsw->bytes()[0x30] = 0xFF;
    flsw->bytes()[0x31] = 0xFF;
    ASSERT_EQ(HuxFlswWriteFlash16(handle(), 0x30, 0xBEEF), 0u);
    EXPECT_EQ(flsw->bytes()[0x30], 0xEF);
    EXPECT_EQ(flsw->bytes()[0x31], 0xBE);
    EXPECT_EQ(module->acquires, 1);
    // Out of range: the write's text serves the read too.
    ASSERT_EQ(HuxEnableDebugPrint(0x80000), 0u);
    EXPECT_EQ(HuxFlswReadFlash16(handle(), kFlashSize - 1, &word), 1u);
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Error: Trying to write beyond Flash Size"),
              std::string::npos);
    // A 4-byte write starting 2 bytes before the end runs 2 bytes past it. The 5-byte read after
    // it is refused although it lies inside the flash, since a single transfer carries at most one
    // dword.
    EXPECT_EQ(HuxFlswWriteFlash32(handle(), kFlashSize - 2, 0), 1u);
    EXPECT_EQ(_HuxFlswReadData(handle(), 0, 5, &dword), 1u);
    EXPECT_EQ(HuxFlswReadFlash8(nullptr, 0, &byte), 0xC86A2001u);
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, ErasesBySectorInChunksOfFour) {
    // 0x1800 + 0x100 lies in the sector at 0x1000.
    ASSERT_EQ(HuxFlswEraseFlashRegion(handle(), 0x1800, 0x100), 0u);
    EXPECT_EQ(CommandAddresses(2), (std::vector<UINT32>{0x1000}));
    EXPECT_EQ(flsw->bytes()[0x1000], 0xFF);
    EXPECT_EQ(flsw->bytes()[0x1FFF], 0xFF);
    EXPECT_NE(flsw->bytes()[0x2001], 0xFF);
    // A region across a sector boundary takes both sectors.
    flsw->clear_commands();
    // 0x2F00 + 0x200 ends at 0x30FF, so the range touches the sectors at 0x2000 and 0x3000.
    ASSERT_EQ(HuxFlswEraseFlashRegion(handle(), 0x2F00, 0x200), 0u);
    EXPECT_EQ(CommandAddresses(2), (std::vector<UINT32>{0x2000, 0x3000}));
    // Nine sectors: chunks of 4, 4 and 1, 10 ms apart, ownership per chunk.
    flsw->clear_commands();
    module->log.clear();
    // Both counts are reset together: the 3 below then belongs to this erase alone, and the final
    // check still finds them equal.
    module->acquires = module->releases = 0;
    ASSERT_EQ(HuxFlswEraseFlashRegion(handle(), 0, 0x9000), 0u);
    EXPECT_EQ(CommandAddresses(2).size(), 9u);
    EXPECT_EQ(module->acquires, 3);
    ASSERT_EQ(module->log.size(), 6u);
    // Each chunk logs a take and a release. Entries 1 and 2 are the first release and the second
    // take, so the 10 ms pause falls while ownership is free; entries 0 and 1 show that no such
    // pause falls inside the chunk.
    EXPECT_GE(module->log[2].time_ns - module->log[1].time_ns, 10000000u);
    EXPECT_GE(module->log[4].time_ns - module->log[3].time_ns, 10000000u);
    EXPECT_LT(module->log[1].time_ns - module->log[0].time_ns, 10000000u);
    // Past the flash.
    EXPECT_EQ(HuxFlswEraseFlashRegion(handle(), kFlashSize - 0x1000, 0x1001), 1u);
    // 0xFFFFF000 + 0x2000 wraps to 0x1000, which would look like a valid end; the region before it
    // is just one byte too long.
    EXPECT_EQ(HuxFlswEraseFlashRegion(handle(), 0xFFFFF000u, 0x2000), 1u);
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, CommandsTheHardwareRefuses) {
    const uint64_t writes = flsw->register_writes();
    // The address field is 24 bits wide, so 0x1000000 would spill into the opcode byte. The second
    // call's opcode would set bit 28, which the part uses for accepted.
    EXPECT_EQ(_HuxWriteFlswFlashCommand(handle(), 0, 0x1000000), 1u);
    EXPECT_EQ(_HuxWriteFlswFlashCommand(handle(), 0x10000000, 0), 1u);
    EXPECT_EQ(flsw->register_writes(), writes) << "refused before any register write";
    EXPECT_EQ(_HuxSetFlswFlashBurstCounter(handle(), 4096), 1u);
    EXPECT_EQ(flsw->register_writes(), writes);
    ASSERT_EQ(HuxEnableDebugPrint(0x80000), 0u);
    flsw->set_refuse_commands(true);
    UINT32 word = 0;
    EXPECT_EQ(_HuxWriteFlswFlashCommand(handle(), HUX_FLSW_OPCODE_ERASE, 0x3000), 1u);
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Hardware rejected opcode=2000000, addr=3000"),
              std::string::npos);
    unowned_erases = 0; // the command above was sent on its own
    EXPECT_EQ(HuxFlswReadFlash32(handle(), 0, &word), 1u);
    EXPECT_EQ(HuxFlswWriteFlash32(handle(), 0, 0), 1u);
    EXPECT_EQ(HuxFlswEraseFlashRegion(handle(), 0, 0x2000), 1u);
    std::vector<UINT32> buffer(64);
    EXPECT_EQ(_HuxFlswWriteFlashData(handle(), 0, 256, buffer.data(), nullptr), 1u);
    EXPECT_EQ(_HuxFlswReadFlashData(handle(), 0, 256, buffer.data(), nullptr), 1u);
    // The writes above gave up at the refused command, so no data word reached the part.
    EXPECT_EQ(flsw->data_writes(), 0u);
    ExpectOwnershipOnlyWhereItWrites();
    // An error indication, as asked for.
    flsw->set_refuse_commands(false);
    flsw->set_error(true);
    BOOLEAN error = FALSE;
    // The routine itself answers 0; the error comes back only through the second argument, so a
    // caller has to look at both.
    EXPECT_EQ(_HuxGetFlswFlashOperationDone(handle(), &error), 0u);
    EXPECT_EQ(error, TRUE);
}

// The bound is a number of polls, and at least 10 s of simulated time passes, or 1 microsecond per
// poll. The wait comes before the first command, so no command is sent, and the exact count shows
// that the write does not wait a second time.
TEST_F(FlswTest, NeverDoneEndsAfterTenMillionPolls) {
    flsw->set_never_done(true);
    const uint64_t start = host.now_ns();
    const uint64_t reads = flsw->control_reads();
    std::vector<UINT32> buffer(64);
    EXPECT_EQ(_HuxFlswWriteFlashData(handle(), 0, 256, buffer.data(), nullptr), 0xC86A0004u);
    EXPECT_EQ(flsw->control_reads() - reads, 10000000u);
    EXPECT_GE(host.now_ns() - start, 10000000000ull);
    EXPECT_TRUE(flsw->commands().empty());
    ExpectOwnershipOnlyWhereItWrites();
}

TEST_F(FlswTest, AWaitThatFailsInsideABurstGivesOwnershipBack) {
    std::fill(flsw->bytes().begin(), flsw->bytes().end(), 0xFF);
    std::vector<UINT32> buffer(64, 0x11223344u);
    // The engine stops finishing after the second data word.
    int words = 0;
    // This replaces the fixture's observer, so its ownership counts stay at 0 and the test checks
    // the module directly. The counter moves only on data writes, as the && stops at the first
    // false operand.
    flsw->set_observer([&](const FlswFlash::Access& access) {
        if (access.kind == FlswFlash::Access::DataWrite && ++words == 2)
            flsw->set_never_done(true);
    });
    EXPECT_EQ(_HuxFlswWriteFlashData(handle(), 0, 256, buffer.data(), nullptr), 0xC86A0004u);
    EXPECT_FALSE(module->owned);
    EXPECT_EQ(module->acquires, 1);
    EXPECT_EQ(module->releases, 1);
}

TEST_F(FlswTest, TheImageAndTheRegion) {
    std::vector<UINT32> image(kFlashSize / 4);
    UINT32 size = 0x1000;
    // A buffer that is too small gets an error, and the needed size is written to the same
    // variable. The second call can therefore pass it on unchanged.
    EXPECT_EQ(_HuxFlswReadFlashImage(handle(), image.data(), &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, kFlashSize);
    ASSERT_EQ(_HuxFlswReadFlashImage(handle(), image.data(), &size, nullptr), 0u);
    EXPECT_TRUE(std::equal(flsw->bytes().begin(), flsw->bytes().end(), reinterpret_cast<UINT8*>(image.data())));
    // A buffer larger than the flash reaches the range check.
    size = kFlashSize + 4;
    // The size is in bytes and the vector in dwords; the buffer really is large enough, so only
    // the range check can refuse the read.
    image.resize(size / 4);
    EXPECT_EQ(_HuxFlswReadFlashImage(handle(), image.data(), &size, nullptr), 1u);

    // 0x300 dwords are 0xC00 bytes, so the write covers 0x3000 to 0x3BFF of an erased sector. Low
    // byte first, the value gives 00 at offset 0 and 5A at offset 2.
    std::vector<UINT32> region(0x300, 0x5A5A0000u);
    ASSERT_EQ(_HuxFlswWriteFlashRegion(handle(), region.data(), 0xC00, 0x3000, nullptr), 0u);
    EXPECT_EQ(CommandAddresses(2), (std::vector<UINT32>{0x3000}));
    EXPECT_EQ(flsw->bytes()[0x3000], 0x00);
    EXPECT_EQ(flsw->bytes()[0x3002], 0x5A);
    EXPECT_EQ(flsw->bytes()[0x3C00], 0xFF) << "erased, not written";
    // 0xF800 + 0xC00 ends 0x400 past the flash, and 0xFFFFF800 + 0xC00 wraps to 0x400. An empty
    // region and a null buffer get the same code.
    EXPECT_EQ(_HuxFlswWriteFlashRegion(handle(), region.data(), 0xC00, kFlashSize - 0x800, nullptr), 0xC86A2010u);
    EXPECT_EQ(_HuxFlswWriteFlashRegion(handle(), region.data(), 0xC00, 0xFFFFF800u, nullptr), 0xC86A2010u);
    EXPECT_EQ(_HuxFlswWriteFlashRegion(handle(), region.data(), 0, 0, nullptr), 0xC86A2010u);
    EXPECT_EQ(_HuxFlswWriteFlashRegion(handle(), nullptr, 4, 0, nullptr), 0xC86A2010u);
    ExpectOwnershipOnlyWhereItWrites();
    EXPECT_EQ(_HuxFlswFlashWriteEnable(handle()), 0u);
    EXPECT_EQ(_HuxFlswFlashWriteDisable(handle()), 0u);
}

} // namespace
