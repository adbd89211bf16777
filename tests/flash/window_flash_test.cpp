// The memory-mapped flash engine on the test module: a serial flash behind
// a gigabit-style window (the window reads the flash, its writes change
// nothing) and flash-access register, the window usable up to a size of the
// test's choosing. Range and image reads with their ownership pauses, the
// accesses with ownership, the generic verification, the image, region and
// shared-image writers and the NVM verification module by module.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/flash/huxflash.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_module.h"

// Its own namespace: the program's sources are compiled in batches.
namespace window_flash_test {
namespace {

using hux_test::TestModule;

constexpr uint64_t kPhysical = 0xFE800000;
// 6 KB is chosen so that an 8 KB transfer crosses both limits: the 4 KB ownership slice and the
// end of the window. It splits into 4 KB and 2 KB through the window and 2 KB over the serial
// lines.
constexpr UINT32 kWindowSize = 6 * 1024;

// The callback gets a percentage and no context, so the values gather in a global. Each fixture's
// SetUp clears it, or one test's values would reach the next.
std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

// A window whose writes program the serial chip (bits only cleared), for the
// verified writer's road past the window.
class ProgrammingWindow : public sim::MmioDevice {
  public:
    explicit ProgrammingWindow(std::shared_ptr<sim::GigabitFlashWindow> inner) : inner_(std::move(inner)) {}
    // Reads and register accesses go on to the inner window, so its read counter and the serial
    // lines behind its registers keep working.
    uint64_t read(uint64_t offset, unsigned width) override { return inner_->read(offset, width); }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        if (offset < sim::GigabitFlashWindow::kFlashBase) {
            inner_->write(offset, width, value);
            return;
        }
        // Counts accesses, not bytes: a four-byte write adds 1. A count of 6144 for a 6 KB window
        // therefore means one-byte writes without repeats.
        ++programs;
        // This goes straight to the chip's array, past its command decoder, so these writes need
        // no write enable and leave no opcode in the log.
        std::vector<uint8_t>& bytes = inner_->flash().bytes();
        // Byte i of the value goes to offset + i, low byte first. The AND can clear bits but not
        // set them, so a target that was not erased keeps its zeros.
        for (unsigned i = 0; i < width; ++i)
            bytes[offset - sim::GigabitFlashWindow::kFlashBase + i] &= static_cast<uint8_t>(value >> (8 * i));
    }
    uint64_t programs = 0;

  private:
    std::shared_ptr<sim::GigabitFlashWindow> inner_;
};

// Ties one flash chip to two roads, the memory window and the serial lines, so what is written
// over one can be read over the other. The module does not exist until a test calls Build(), which
// has to come before handle() or any access to the module.
class WindowFlashTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        g_progress.clear();
        flash = std::make_shared<sim::SpiFlash>(sim::winbond_w25x10());
        // The i >> 8 term makes neighbouring pages differ. i * 7 alone repeats every 256 bytes, so
        // a read from the wrong page would still match; with the term, byte 0 is 0x00 and byte
        // 0x100 is 0x01.
        for (size_t i = 0; i < flash->bytes().size(); ++i)
            flash->bytes()[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        window = std::make_shared<sim::GigabitFlashWindow>(std::make_shared<sim::RegisterFile>(), flash);
    }
    void TearDown() override {
        // The module was built on the base fixture's host, so it goes before the base is torn
        // down.
        module.reset();
        StartedLibraryTest::TearDown();
    }
    // The module with the window mapped at kPhysical (registers, then the
    // flash from 0x20000) and the chip identified over the serial lines.
    void Build(std::shared_ptr<sim::MmioDevice> device = nullptr, UINT32 usable = kWindowSize) {
        module = std::make_unique<TestModule>(host);
        // Without a device the plain window is mapped, whose flash writes change nothing. The
        // 0x40000 bytes hold 0x20000 of registers followed by the 128 KB chip.
        UINT8* base = module->Map(device != nullptr ? device : window, kPhysical, 0x40000);
        ASSERT_NE(base, nullptr);
        (*module)->RegisterSet = base;
        (*module)->HardwarePhysicalAddress = kPhysical;
        module->FillRegisterSlots();
        module->UseSerialLines();
        // Identification fills FlashInfo, and the size and id it finds are handed to
        // UseFlashWindow below. It needs the register slots and the serial lines, so those are set
        // up first.
        ASSERT_EQ(_HuxSerialGetFlashInformation(module->handle()), 0u);
        const UINT16 id = (*module)->FlashInfo.FlashId;
        module->UseFlashWindow(base + 0x20000, kPhysical + 0x20000, usable, (*module)->FlashInfo.ActualFlashSize, id);
        (*module)->FlashInfo.SerialFlash = TRUE;
        // The erase and verify slots get the library's own functions, so callers that go through
        // the table run the real code. Some tests put stubs here instead.
        module->table().HuxFuncEraseFlashRegion = _HuxSerialEraseFlashRegion;
        module->table().HuxFuncVerifyFlash = _HuxVerifyFlash;
        // Identification has left its opcodes in the log. Without this, commands()[0] would not be
        // the test's own first command.
        flash->clear_commands();
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    // Reads the chip's array directly, so neither the window counter nor the command log moves.
    // The range must lie inside the chip.
    std::vector<UINT8> FlashBytes(UINT32 offset, UINT32 length) const {
        return std::vector<UINT8>(flash->bytes().begin() + offset, flash->bytes().begin() + offset + length);
    }
    size_t Opcodes(uint8_t opcode) const {
        return static_cast<size_t>(std::count_if(flash->commands().begin(), flash->commands().end(),
                                                 [&](const sim::SpiFlash::Command& c) { return c.opcode == opcode; }));
    }
    // Sector, block and chip erase opcodes count alike, so the answer does not depend on the erase
    // size the library picks.
    bool Erased() const { return Opcodes(0x20) + Opcodes(0x52) + Opcodes(0xD8) + Opcodes(0xC7) + Opcodes(0x60) != 0; }

    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::GigabitFlashWindow> window;
    std::unique_ptr<TestModule> module;
};

// ---- reads ---------------------------------------------------------------------------------------

TEST_F(WindowFlashTest, ARangeReadGoesSeriallyBeyondTheWindow) {
    Build();
    module->AddOwnership();
    // The probe's value is stored with each ownership log entry, which shows how far the window
    // reads had come at each take and release.
    module->probe = [this] { return window->flash_window_reads(); };
    std::vector<UINT8> buffer(8192);
    ASSERT_EQ(HuxMemReadFlashData(handle(), 0, 8192, buffer.data(), Progress), 0u);
    EXPECT_EQ(buffer, FlashBytes(0, 8192));
    EXPECT_EQ(window->flash_window_reads(), 6144u);
    // The rest in one serial read from flash offset 6 KB.
    ASSERT_EQ(Opcodes(0x03), 1u);
    // The three address bytes come highest first: 00 18 00 is 0x1800, or 6144, where the window
    // ends.
    EXPECT_EQ(flash->commands()[0].bytes[0], 0x00);
    EXPECT_EQ(flash->commands()[0].bytes[1], 0x18);
    EXPECT_EQ(flash->commands()[0].bytes[2], 0x00);
    // Ownership for reading, given up for 5 ms after the first 4 KB.
    ASSERT_EQ(module->log.size(), 4u);
    EXPECT_TRUE(module->log[0].acquire);
    EXPECT_EQ(module->log[0].write, FALSE);
    EXPECT_EQ(module->log[1].probe, 4096u);
    EXPECT_FALSE(module->log[1].acquire);
    EXPECT_TRUE(module->log[2].acquire);
    // The times are in nanoseconds, so 5,000,000 is the 5 ms pause.
    EXPECT_GE(module->log[2].time_ns - module->log[1].time_ns, 5000000u);
    // The serial part does not move the window counter, so 6144 here says that the window part was
    // done, not whether the serial read had run.
    EXPECT_EQ(module->log[3].probe, 6144u);
    EXPECT_FALSE(module->owned);
    ASSERT_FALSE(g_progress.empty());
    // The first report comes after 4096 of 8192 bytes, which is 50 percent. The later ones stand
    // at 6144 of 8192 or more, which is 75 and up.
    EXPECT_EQ(g_progress.front(), 50u);
    EXPECT_GE(*std::min_element(g_progress.begin() + 1, g_progress.end()), 75u);
}

TEST_F(WindowFlashTest, ARefusedRetakeEndsTheRead) {
    Build();
    module->AddOwnership();
    // The first take succeeds and the one after the 4 KB pause is refused, so the read breaks off
    // in the middle.
    module->refuse_acquire = 2;
    module->refusal = 0xC86A2045u;
    // Debug output has to be switched on for the message checked below to reach the log file.
    ASSERT_EQ(HuxEnableDebugPrint(0x800000), 0u);
    std::vector<UINT8> buffer(8192);
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0, 8192, buffer.data(), nullptr), 0xC86A2045u);
    EXPECT_EQ(window->flash_window_reads(), 4096u);
    // The serial part comes after the window part, so a read that breaks off at 4 KB sends no
    // command at all.
    EXPECT_TRUE(flash->commands().empty());
    EXPECT_FALSE(module->owned);
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Lost flash access!"), std::string::npos);
    // A first take that is refused reads nothing.
    module->acquires = 0;
    // The number names the acquire call to refuse, counted by acquires, which is why that count
    // goes back to 0 first.
    module->refuse_acquire = 1;
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0, 16, buffer.data(), nullptr), 0xC86A2045u);
    // The counter still shows the 4096 of the first read, so the refused call added nothing.
    EXPECT_EQ(window->flash_window_reads(), 4096u);
}

TEST_F(WindowFlashTest, RangeChecks) {
    Build();
    std::vector<UINT8> buffer(0x2000);
    // The end is computed without wrap-around.
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0xFFFFF000u, 0x2000, buffer.data(), nullptr), 1u);
    // In 32 bits the sum above, 0xFFFFF000 + 0x2000, would come to 0x1000 and look valid. Here
    // 0x1F000 + 0x2000 = 0x21000 is plainly past the 0x20000-byte chip.
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0x1F000, 0x2000, buffer.data(), nullptr), 1u);
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0, 16, nullptr, nullptr), 1u);
    EXPECT_EQ(HuxMemReadFlashData(nullptr, 0, 16, buffer.data(), nullptr), 0xC86A2001u);
    // Without ownership slots the read goes on: there is nobody to ask.
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0x1E000, 0x2000, buffer.data(), nullptr), 0u);
    // 0x1E000 + 0x2000 ends exactly at 0x20000, the highest end that is accepted.
    EXPECT_EQ(buffer, FlashBytes(0x1E000, 0x2000));
    // An unmapped window: the whole range serially.
    (*module)->FlashInfo.MappedFlashAddress = nullptr;
    // The usable size still says 6 KB; the missing pointer alone sends the read over the serial
    // lines.
    EXPECT_EQ(HuxMemReadFlashData(handle(), 0x10, 0x100, buffer.data(), nullptr), 0u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x100, flash->bytes().begin() + 0x10));
}

TEST_F(WindowFlashTest, TheImageRead) {
    Build(nullptr, 0x20000);
    std::vector<UINT8> buffer(0x20000);
    // A buffer that is too small fails, but the size needed is written back. A caller can
    // therefore ask with a null buffer and size 0, allocate, and call again.
    UINT32 size = 0x1000;
    EXPECT_EQ(HuxMemReadFlashImageWithSemaphore(handle(), buffer.data(), &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, 0x20000u);
    // The call before has overwritten size with 0x20000, so it is set back to make this a real
    // query.
    size = 0;
    EXPECT_EQ(HuxMemReadFlashImageWithSemaphore(handle(), nullptr, &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, 0x20000u);
    // size still holds the 0x20000 that the query returned.
    ASSERT_EQ(HuxMemReadFlashImageWithSemaphore(handle(), buffer.data(), &size, nullptr), 0u);
    EXPECT_EQ(buffer, FlashBytes(0, 0x20000));
    // A buffer larger than the chip: the chip's size, and 1.
    size = 0x30000;
    buffer.resize(size);
    EXPECT_EQ(HuxMemReadFlashImageWithSemaphore(handle(), buffer.data(), &size, nullptr), 1u);
    EXPECT_EQ(size, 0x20000u);
    (*module)->FlashInfo.MappedFlashAddress = nullptr;
    // size is 0x20000 again from the call before, a value that worked above, so the failure comes
    // from the missing window. Unlike the range read, this one does not turn to the serial lines.
    EXPECT_EQ(HuxMemReadFlashImageWithSemaphore(handle(), buffer.data(), &size, nullptr), 1u);
}

TEST_F(WindowFlashTest, AccessesWithOwnership) {
    Build();
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    // Without ownership slots the guarded accesses fail with "not
    // implemented"; the plain ones work.
    EXPECT_EQ(HuxMemReadFlash8WithSemaphore(handle(), 0, &byte), 0xC86A0003u);
    EXPECT_EQ(HuxMemWriteFlash8WithSemaphore(handle(), 0, 0), 0xC86A0003u);
    module->AddOwnership();
    // The limit is the usable window, not the chip. Offset 6143 is its last byte, and a 16-bit
    // access there would need 6144 as well.
    EXPECT_EQ(HuxMemReadFlash8WithSemaphore(handle(), kWindowSize - 1, &byte), 0u);
    EXPECT_EQ(byte, flash->bytes()[kWindowSize - 1]);
    EXPECT_EQ(HuxMemReadFlash16WithSemaphore(handle(), kWindowSize - 1, &word), 1u) << "one byte past the window";
    EXPECT_EQ(HuxMemReadFlash16WithSemaphore(handle(), 2, &word), 0u);
    EXPECT_EQ(word, flash->bytes()[2] | flash->bytes()[3] << 8);
    EXPECT_EQ(HuxMemReadFlash32WithSemaphore(handle(), 4, &dword), 0u);
    // The writes report success although the plain window drops them; these accesses do not read
    // back what they wrote.
    EXPECT_EQ(HuxMemWriteFlash16WithSemaphore(handle(), 0, 0x1234), 0u);
    EXPECT_EQ(HuxMemWriteFlash32WithSemaphore(handle(), 0, 0x1234), 0u);
    // Six accesses, the refused 16-bit read among them.
    EXPECT_EQ(module->acquires, 6);
    EXPECT_EQ(module->releases, 6);
    ASSERT_EQ(module->log.size(), 12u);
    EXPECT_EQ(module->log[0].write, FALSE);
    // Each access logs a take and a release, so entry 8 is the take of the fifth access, which is
    // the first write.
    EXPECT_EQ(module->log[8].write, TRUE);
    // Ownership already held: not taken again.
    ASSERT_EQ(HuxAcquireFlashOwnership(handle(), TRUE), 0u);
    EXPECT_EQ(HuxMemWriteFlash8WithSemaphore(handle(), 0, 0x12), 0u);
    // Six takes before plus the explicit one make 7, so the write added none.
    EXPECT_EQ(module->acquires, 7);
    EXPECT_EQ(HuxMemReadFlash8WithSemaphore(handle(), 0, &byte), 0u) << "read ownership is asked for";
    // Ownership held for writing does not serve a read, which takes it again for its own kind of
    // access.
    EXPECT_EQ(module->acquires, 8);
    (void)HuxReleaseFlashOwnership(handle());
    // A refused acquire is the answer.
    module->refuse_acquire = module->acquires + 1;
    // acquires stands at 8, so the ninth take is the one refused, and its status comes back
    // unchanged.
    EXPECT_EQ(HuxMemReadFlash32WithSemaphore(handle(), 0, &dword), 0xC86A2045u);
    EXPECT_EQ(HuxMemReadFlash8WithSemaphore(nullptr, 0, &byte), 0xC86A2001u);
}

// ---- verification ---------------------------------------------------------------------------------

TEST_F(WindowFlashTest, VerifyThroughTheWindowAndSerially) {
    Build();
    std::vector<UINT8> image = FlashBytes(0, 8192);
    UINT32 failed = 0xDEAD;
    ASSERT_EQ(HuxVerifyFlash(handle(), 0, image.data(), 8192, &failed, Progress), 0u);
    EXPECT_EQ(g_progress.back(), 100u);
    EXPECT_EQ(g_progress.front(), 0u);
    EXPECT_EQ(window->flash_window_reads(), 6144u);
    EXPECT_EQ(Opcodes(0x03), 1u) << "the bytes past the window in one serial read";
    // A difference in either part, with its offset.
    image[7000] ^= 1;
    // 7000 lies past the 6144-byte window, so the serial part finds it. The offset is counted from
    // the start of the flash, not of the serial part, where it would be 856.
    EXPECT_EQ(HuxVerifyFlash(handle(), 0, image.data(), 8192, &failed, nullptr), 0xC86A2010u);
    EXPECT_EQ(failed, 7000u);
    image[7000] ^= 1;
    // Byte 7000 was put back first, so this is the single difference and the window part has to
    // find it.
    image[100] ^= 1;
    EXPECT_EQ(HuxVerifyFlash(handle(), 0, image.data(), 8192, &failed, nullptr), 0xC86A2010u);
    EXPECT_EQ(failed, 100u);
    // A chip smaller than the image.
    std::vector<UINT8> big(0x20001);
    // 0x20001 is one byte more than the chip holds.
    EXPECT_EQ(HuxVerifyFlash(handle(), 0, big.data(), 0x20001, &failed, nullptr), 0xC86A203Fu);
}

TEST_F(WindowFlashTest, VerifyFromAStartOffsetComparesImageByteZeroWithThatOffset) {
    Build();
    // Image byte i is flash byte start + i; nothing past the image is read.
    std::vector<UINT8> image = FlashBytes(0x1000, 0x800);
    UINT32 failed = 0;
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0x1000, image.data(), 0x800, &failed, nullptr), 0u);
    image[0x7FF] ^= 0x80;
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0x1000, image.data(), 0x800, &failed, nullptr), 0xC86A2010u);
    // The offset reported is the flash offset, start plus image index: 0x1000 + 0x7FF = 0x17FF.
    EXPECT_EQ(failed, 0x17FFu);
    image[0x7FF] ^= 0x80;
    // The module's own start offset comes first.
    module->table().HuxFuncGetFlashVerifyStartOffset = [](HUX_ADAPTER_HANDLE, UINT32* start) -> HUX_STATUS {
        *start = 0x400;
        return 0;
    };
    // The slot's offset and the argument add up: 0x400 + 0xC00 = 0x1000, so the image taken from
    // there still matches.
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0xC00, image.data(), 0x800, &failed, nullptr), 0u);
    // Straddling the end of the window, and wholly past it.
    image = FlashBytes(0x1400 + 0x400, 0x1000);
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0x1400, image.data(), 0x1000, &failed, nullptr), 0u);
    image = FlashBytes(0x4000, 0x100);
    // 0x400 + 0x3C00 = 0x4000, well past the 6 KB window.
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0x3C00, image.data(), 0x100, &failed, nullptr), 0u);
    // A failing start-offset slot is the answer; "not implemented" counts
    // as 0.
    module->table().HuxFuncGetFlashVerifyStartOffset = [](HUX_ADAPTER_HANDLE, UINT32*) -> HUX_STATUS {
        return 0xC86A2014u;
    };
    // The image still holds bytes from 0x4000 and would not match offset 0. Getting the slot's
    // status instead of the mismatch status shows that nothing was compared.
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0, image.data(), 0x100, &failed, nullptr), 0xC86A2014u);
    module->table().HuxFuncGetFlashVerifyStartOffset = [](HUX_ADAPTER_HANDLE, UINT32*) -> HUX_STATUS {
        return 0xC86A0003u;
    };
    // With the slot counting as 0 the compare starts at flash byte 0, so the image is taken from
    // there again.
    image = FlashBytes(0, 0x100);
    EXPECT_EQ(_HuxVerifyFlash(handle(), 0, image.data(), 0x100, &failed, nullptr), 0u);
}

// ---- writers -----------------------------------------------------------------------------------------

std::vector<UINT8> Pattern(size_t length, UINT8 seed) {
    std::vector<UINT8> bytes(length);
    // 13 is odd, so each run of 256 bytes holds every byte value once. With seed 1 it starts 1,
    // 14, 27.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<UINT8>(seed + i * 13);
    return bytes;
}

TEST_F(WindowFlashTest, TheImageWriterNeedsTheImageAsIsFlag) {
    Build();
    std::vector<UINT8> image = Pattern(0x3000, 1);
    // Flags 0 lack bit 1, and the refusal comes before either road to the chip is used.
    EXPECT_EQ(HuxGenericWriteFlashImageEx(handle(), image.data(), 0x3000, 0, nullptr), 0xC86A0003u);
    EXPECT_TRUE(flash->commands().empty());
    EXPECT_EQ(window->flash_window_writes(), 0u);
    EXPECT_EQ(HuxGenericWriteFlashImageEx(nullptr, image.data(), 0x3000, 2, nullptr), 0xC86A2001u);
    EXPECT_EQ(HuxGenericWriteFlashImageEx(handle(), nullptr, 0x3000, 2, nullptr), 0xC86A2010u);
    std::vector<UINT8> big(0x20001);
    // One byte more than the chip holds gives the same status as a null image.
    EXPECT_EQ(HuxGenericWriteFlashImageEx(handle(), big.data(), 0x20001, 2, nullptr), 0xC86A2010u);
    EXPECT_TRUE(flash->commands().empty());
}

TEST_F(WindowFlashTest, WindowWritesFailThenTheImageGoesSerially) {
    Build();
    std::vector<UINT8> image = Pattern(0x3000, 1);
    // This form takes no flags yet succeeds where the Ex form with flags 0 is refused, so it
    // supplies the image-as-is flag itself.
    ASSERT_EQ(HuxGenericWriteFlashImage(handle(), image.data(), 0x3000, Progress), 0u);
    EXPECT_EQ(FlashBytes(0, 0x3000), image);
    EXPECT_TRUE(Erased());
    // The first image byte is 1 and the erased flash reads 0xFF. The plain window never changes
    // that, so the writer uses up its attempts and leaves the window for good.
    EXPECT_EQ(window->flash_window_writes(), 25u) << "25 attempts at the first byte";
    // 0x3000 bytes in 256-byte pages make 48 programs.
    EXPECT_EQ(Opcodes(0x02), 0x3000u / 256) << "then page programs over the serial lines";
    EXPECT_EQ(g_progress.back(), 100u);
}

TEST_F(WindowFlashTest, FlagsThreeWriteWithoutErasing) {
    Build();
    // Flags 3 are bit 1 (image as is) and bit 0 (no erase). Programming can only clear bits, so
    // the chip has to start out blank for the image to come out right.
    std::fill(flash->bytes().begin(), flash->bytes().end(), 0xFF);
    std::vector<UINT8> image = Pattern(0x1000, 9);
    ASSERT_EQ(HuxGenericWriteFlashImageEx(handle(), image.data(), 0x1000, 3, nullptr), 0u);
    EXPECT_FALSE(Erased());
    EXPECT_EQ(FlashBytes(0, 0x1000), image);
}

TEST_F(WindowFlashTest, AWindowThatProgramsTakesTheImageAndTheTailGoesSerially) {
    // The wrapper shares the fixture's window and chip, so the serial lines behind its registers
    // still reach the same flash.
    auto programming = std::make_shared<ProgrammingWindow>(window);
    Build(programming);
    // The writer is called directly below and is given a blank chip, since neither road can turn a
    // 0 back into a 1.
    std::fill(flash->bytes().begin(), flash->bytes().end(), 0xFF);
    std::vector<UINT8> image = Pattern(0x2000, 3);
    module->AddOwnership();
    ASSERT_EQ(_HuxWriteFlashVerifiedImage(handle(), image.data(), 0x2000, 0, Progress), 0u);
    EXPECT_EQ(FlashBytes(0, 0x2000), image);
    // The window took its 6 KB (each byte once), the serial lines the rest
    // at its own offsets.
    EXPECT_EQ(programming->programs, 6144u);
    // 8192 - 6144 = 2048 bytes are left, which is 8 pages of 256.
    EXPECT_EQ(Opcodes(0x02), 8u);
    ASSERT_FALSE(flash->commands().empty());
    // Other opcodes can stand before the first page program in the log, so it is searched for
    // rather than taken from the front.
    const auto program = std::find_if(flash->commands().begin(), flash->commands().end(),
                                      [](const sim::SpiFlash::Command& c) { return c.opcode == 0x02; });
    ASSERT_NE(program, flash->commands().end());
    // bytes[1] is the middle address byte, so 0x18 means 0x1800. The tail keeps its place in the
    // flash instead of starting again at 0.
    EXPECT_EQ(program->bytes[1], 0x18) << "from flash offset 6 KB";
    // Ownership for writing, given up every 4 KB.
    EXPECT_EQ(module->acquires, 2);
    EXPECT_EQ(module->releases, 2);
    EXPECT_EQ(g_progress.back(), 100u);
    // A region past the window: serially only.
    flash->clear_commands();
    programming->programs = 0;
    std::fill(flash->bytes().begin(), flash->bytes().end(), 0xFF);
    // 0x8000 is 32 KB, past the 6 KB window from its first byte, so no window write is tried at
    // all.
    ASSERT_EQ(_HuxWriteFlashVerifiedImage(handle(), image.data(), 0x1000, 0x8000, nullptr), 0u);
    EXPECT_EQ(programming->programs, 0u);
    EXPECT_EQ(FlashBytes(0x8000, 0x1000), std::vector<UINT8>(image.begin(), image.begin() + 0x1000));
    // A parallel chip is not this writer's.
    (*module)->FlashInfo.SerialFlash = FALSE;
    // The leading digit of this status is 0, not C as in the other failures here, so it is
    // compared in full.
    EXPECT_EQ(_HuxWriteFlashVerifiedImage(handle(), image.data(), 0x10, 0, nullptr), 0x086A200Eu);
}

TEST_F(WindowFlashTest, RegionWrites) {
    Build();
    std::vector<UINT8> image = Pattern(0x1000, 5);
    // Misaligned: refused before any erase.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x800, nullptr), 0xC86A200Fu);
    EXPECT_TRUE(flash->commands().empty());
    // This offset is both misaligned and past the chip, and the status is the one for a bad
    // offset.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x20001, nullptr), 0xC86A200Fu);
    // The offset is aligned, but 0x1F000 + 0x1001 = 0x20001 runs one byte past the chip, which
    // gives the length status instead.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1001, 0x1F000, nullptr), 0xC86A2010u);
    // In 32 bits 0x1000 + 0xFFFFFFFF would come to 0xFFF and seem to fit.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0xFFFFFFFFu, 0x1000, nullptr), 0xC86A2010u)
        << "the length is compared without wrap-around";
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), nullptr, 0x10, 0, nullptr), 0xC86A2010u);
    EXPECT_TRUE(flash->commands().empty());
    // Without a sector size only offset 0 is written.
    const HUX_FLASH_CHIP_INFORMATION chip = (*module)->FlashInfo.FlashChipInfo;
    (*module)->FlashInfo.FlashChipInfo.SmallSectorSize = 0;
    (*module)->FlashInfo.FlashChipInfo.LargeSectorSize = 0;
    // 0x1000 is a multiple of the real sector size, but with both sizes at 0 there is nothing to
    // check it against. The saved chip data goes back afterwards because the next write needs it.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x1000, nullptr), 0xC86A200Fu);
    (*module)->FlashInfo.FlashChipInfo = chip;
    // An aligned region: erased, then written at its offset.
    ASSERT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x3000, nullptr), 0u);
    EXPECT_EQ(Opcodes(0x20), 1u) << "one 4 KB sector";
    EXPECT_EQ(FlashBytes(0x3000, 0x1000), image);
    // A region erase that always fails: ten attempts, then its status.
    static int erases = 0;
    // The lambda captures nothing so that it can turn into a plain function pointer for the slot;
    // the counter is static for that reason.
    module->table().HuxFuncEraseFlashRegion = [](HUX_ADAPTER_HANDLE, UINT32, UINT32) -> HUX_STATUS {
        ++erases;
        return 0xC86A0004u;
    };
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x3000, nullptr), 0xC86A0004u);
    EXPECT_EQ(erases, 10);
    // Flag bit 0 skips the erase.
    EXPECT_EQ(HuxGenericWriteFlashRegionEx(handle(), image.data(), 0x1000, 0x3000, 1, nullptr), 0u);
    EXPECT_EQ(erases, 10);
    // Not a serial flash.
    (*module)->FlashInfo.SerialFlash = FALSE;
    // The erase slot still fails with 0xC86A0004, so this status shows that the check for a serial
    // flash comes before the erase.
    EXPECT_EQ(HuxGenericWriteFlashRegion(handle(), image.data(), 0x1000, 0x3000, nullptr), 0xC86A0003u);
}

// ---- the shared image and NVM verification ---------------------------------------------------------------

class SharedImageTest : public hux_test::StartedLibraryTest {
  protected:
    // No flash model stands behind this fixture. The table slots are stubs that record their
    // arguments in Seen(), so the tests check which steps run, in what order and with what values,
    // not bytes in a chip.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        g_progress.clear();
        module = std::make_unique<TestModule>(host);
        (*module)->FlashInfo.UsableFlashSize = 0x200000;
        (*module)->FlashInfo.ActualFlashSize = 0x200000;
        (*module)->FlashInfo.FlashId = 0xEF40;
        (*module)->EepromInfo.Type = HUX_EEPROM_EMULATED;
        (*module)->EepromInfo.SizeInWords = 0x800;
        // The record is static and outlives a test, so it has to be reset here or old values would
        // pass for new ones.
        Seen() = {};
        HUX_NDI_FUNCTION_TABLE& t = module->table();
        // Four modules take part. Module 0 goes to the EEPROM image writer, while 3, 7 and 16 go
        // through the module update slot. Four modules also make the progress steps 25 each.
        t.HuxFuncIsFlashModuleSupported = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m) -> BOOLEAN {
            return m == 0 || m == 3 || m == 7 || m == 16 ? TRUE : FALSE;
        };
        // Module m sits at byte m x 0x1000 of the image, 0x100 bytes long.
        t.HuxFuncGetModuleFromComboImage = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m, UINT8* image, UINT32,
                                              UINT8** data, UINT32* size) -> HUX_STATUS {
            *data = image + m * 0x1000;
            *size = 0x100;
            return 0;
        };
        t.HuxFuncEvaluateManageabilityCrcs = [](HUX_ADAPTER_HANDLE, UINT16* words, UINT32 count,
                                                BOOLEAN update) -> HUX_STATUS {
            Seen().crc_words = count;
            if (update)
                words[1] = 0xC0C0;
            return 0;
        };
        t.HuxFuncWriteSharedEepromImage = [](HUX_ADAPTER_HANDLE, UINT16* words, UINT32 count, BOOLEAN mac,
                                             BOOLEAN pointers, UINT16* current) -> HUX_STATUS {
            Seen().shadow_words = count;
            // Despite its name this is the last word handed over, words[count - 1], which makes a
            // wrong word count visible in the value as well.
            Seen().shadow_first = words[count - 1];
            Seen().mac = mac;
            Seen().pointers = pointers;
            Seen().current = current;
            return 0;
        };
        t.HuxFuncGetFlashInfoStructure = [](HUX_ADAPTER_HANDLE h, HUX_FLASH_INFORMATION* info) -> HUX_STATUS {
            *info = h->FlashInfo;
            return 0;
        };
        t.HuxFuncUpdateFlashModule = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m, UINT32, UINT8*,
                                        UINT32 size) -> HUX_STATUS {
            Seen().updated.push_back(m);
            Seen().update_size = size;
            return 0;
        };
    }
    void TearDown() override {
        module.reset();
        StartedLibraryTest::TearDown();
    }
    struct Record {
        UINT32 crc_words = 0;
        UINT32 shadow_words = 0;
        UINT16 shadow_first = 0;
        // 2 is neither TRUE nor FALSE, so a flag that was never passed cannot look like a correct
        // one.
        BOOLEAN mac = 2;
        BOOLEAN pointers = 2;
        // A non-null start value tells a null that was passed from a stub that was never called.
        // It is never dereferenced.
        UINT16* current = reinterpret_cast<UINT16*>(1);
        std::vector<UINT32> updated;
        UINT32 update_size = 0;
    };
    // The stubs capture nothing and cannot reach the fixture, so the record sits behind a static
    // function.
    static Record& Seen() {
        static Record record;
        return record;
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    std::unique_ptr<TestModule> module;
};

TEST_F(SharedImageTest, ModuleByModule) {
    std::vector<UINT8> image = Pattern(0x100000, 0);
    // Module 0 starts at image byte 0, so bytes 0xFE and 0xFF are word 0x7F, the last of 0x80
    // words. Low byte first, they read 0x1234.
    image[0xFE] = 0x34;
    image[0xFF] = 0x12;
    ASSERT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x100000, 2, Progress), 0u);
    // The CRC step gets the whole image as words: 0x100000 / 2 = 0x80000.
    EXPECT_EQ(Seen().crc_words, 0x80000u);
    EXPECT_EQ(image[2], 0xC0) << "the updated CRC words come back into the caller's image";
    EXPECT_EQ(image[3], 0xC0);
    // The shadow RAM as 0x80 words (its bytes over two), not 0x100.
    EXPECT_EQ(Seen().shadow_words, 0x80u);
    EXPECT_EQ(Seen().shadow_first, 0x1234u);
    EXPECT_EQ(Seen().mac, TRUE);
    EXPECT_EQ(Seen().pointers, TRUE);
    EXPECT_EQ(Seen().current, nullptr);
    // Module 0 is missing here because it went through the EEPROM image writer.
    EXPECT_EQ(Seen().updated, (std::vector<UINT32>{3, 7, 16}));
    EXPECT_EQ(Seen().update_size, 0x100u);
    // A 0 at the start, then 25 for each of the four finished modules.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 25, 50, 75, 100}));
    // Flag bit 2 leaves the option ROM out; without bit 1 the MAC address is kept.
    Seen().updated.clear();
    ASSERT_EQ(HuxGenericWriteSharedFlashImage(handle(), image.data(), 0x100000, nullptr), 0u);
    // No flags were given, so the MAC argument turns FALSE where flag bit 1 made it TRUE above.
    EXPECT_EQ(Seen().mac, FALSE);
    Seen().updated.clear();
    ASSERT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x100000, 4, nullptr), 0u);
    EXPECT_EQ(Seen().updated, (std::vector<UINT32>{3, 16}));
}

TEST_F(SharedImageTest, AFailedModuleEndsTheWriteWithTheLastProgressCallbackAllTheSame) {
    module->table().HuxFuncUpdateFlashModule = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m, UINT32, UINT8*,
                                                  UINT32) -> HUX_STATUS {
        Seen().updated.push_back(m);
        // 7 is the third of the four modules, so some work lies before the failure and some would
        // follow it.
        return m == 7 ? HUX_FLASH_WRITE_FAILED : 0;
    };
    std::vector<UINT8> image = Pattern(0x100000, 0);
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x100000, 2, Progress), HUX_FLASH_WRITE_FAILED);
    EXPECT_EQ(Seen().updated, (std::vector<UINT32>{3, 7})) << "the modules after the failed one are left";
    // 25 and 50 are modules 0 and 3. The failed module reports no 75, yet the closing 100 still
    // comes.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 25, 50, 100}));
    g_progress.clear();
}

TEST_F(SharedImageTest, Refusals) {
    std::vector<UINT8> image(0x80000);
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x80000, 2, nullptr), 0xC86A2010u)
        << "a 512 KB image";
    // One byte more than the 2 MB flash size set up in SetUp.
    image.resize(0x200001);
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x200001, 2, nullptr), 0xC86A2010u);
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), nullptr, 0x100000, 2, nullptr), 1u);
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(nullptr, image.data(), 0x100000, 2, nullptr), 0xC86A2001u);
    (*module)->EepromInfo.Type = HUX_EEPROM_SPI;
    // The shared image writer works with an emulated EEPROM; any other type set here is answered
    // with "not implemented".
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x100000, 2, nullptr), 0xC86A0003u);
    (*module)->EepromInfo.Type = HUX_EEPROM_EMULATED;
    // A missing slot is answered with the same status instead of being called.
    module->table().HuxFuncEvaluateManageabilityCrcs = nullptr;
    EXPECT_EQ(HuxGenericWriteSharedFlashImageEx(handle(), image.data(), 0x100000, 2, nullptr), 0xC86A0003u);
    // None of the refusals above got as far as updating a module.
    EXPECT_TRUE(Seen().updated.empty());
    // Through the public call, which reports 100 once more.
    module->table().HuxFuncWriteSharedFlashImageEx = HuxGenericWriteSharedFlashImageEx;
    // The refusal status passes through the public call unchanged, and a null progress callback is
    // accepted there too.
    EXPECT_EQ(HuxWriteSharedFlashImageEx(handle(), image.data(), 0x80000, 2, nullptr), 0xC86A2010u);
}

TEST_F(SharedImageTest, NvmVerificationModuleByModule) {
    module->table().HuxFuncGetFlashModuleSize = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES, UINT32* size) -> HUX_STATUS {
        *size = 0x100;
        return 0;
    };
    std::vector<UINT8> image = Pattern(0x8000, 0x21);
    // The stub cannot capture the local image, so it reaches it through a static pointer. The
    // pointer and the module list are set again in the body because a static's initialiser runs
    // only once.
    static std::vector<UINT8>* flash_image = nullptr;
    flash_image = &image;
    static std::vector<UINT32> read_modules;
    read_modules.clear();
    module->table().HuxFuncReadFlashModule = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m, UINT32, UINT8* buffer,
                                                UINT32 size) -> HUX_STATUS {
        read_modules.push_back(m);
        // The stub flash serves the image's own bytes, so modules match by default; the flipped
        // bit in module 7 is the one difference.
        std::copy(flash_image->begin() + m * 0x1000, flash_image->begin() + m * 0x1000 + size, buffer);
        if (m == 7)
            buffer[0x42] ^= 1;
        return 0;
    };
    // It starts as the invalid module, so the check below shows that the call filled it in.
    HUX_FLASH_MODULES failed = HUX_FLASH_MODULE_INVALID;
    UINT32 offset = 0;
    g_progress.clear();
    EXPECT_EQ(HuxGenericVerifyNvm(handle(), image.data(), 0x8000, &failed, &offset, Progress), 0xC86A2010u);
    EXPECT_EQ(failed, HUX_FLASH_MODULE_OPTION_ROM);
    // The offset counts within the module: 0x42, not 0x7042 in the image.
    EXPECT_EQ(offset, 0x42u);
    // Modules 1 to 21 only, the PHY configuration left out.
    EXPECT_EQ(read_modules, (std::vector<UINT32>{3, 7}));
    // Modules 3 and 7 are to be checked, so the first one done gives 50. A mismatch ends the run
    // without a closing 100, unlike the shared image writer.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{50}));
    // Nothing to verify is success.
    module->table().HuxFuncIsFlashModuleSupported = [](HUX_ADAPTER_HANDLE, HUX_FLASH_MODULES m) -> BOOLEAN {
        // Modules 0 and 16 are supported but both are outside this verification, so no module is
        // left to compare.
        return m == 0 || m == 16 ? TRUE : FALSE;
    };
    EXPECT_EQ(HuxGenericVerifyNvm(handle(), image.data(), 0x8000, &failed, &offset, nullptr), 0u);
}

} // namespace
} // namespace window_flash_test
