// The core's serial flash engine and identification on a hand-made adapter
// whose flash-access register drives the serial flash model: JEDEC and
// older id commands, the chip table's refinements and sizes, the status
// register, reads, page and word programming, erases and their timeouts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "core/flash/huxflash.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "module0/ombrel_i.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

// Drives the serial flash engine directly against a simulated chip. A test describes a chip and
// calls Build, which links the chip model, the register window and the adapter. It then calls
// engine functions and checks both sides: the status and FlashInfo on the adapter, and the bytes
// and command log on the chip. The three pointers are empty until Build runs, and handle() and
// info() dereference the adapter, so Build has to come first. Calling Build again replaces all
// three.
class SerialFlashTest : public hux_test::StartedLibraryTest {
  protected:
    void Build(const sim::SpiFlashChip& chip) {
        flash = std::make_shared<sim::SpiFlash>(chip);
        // The window and the test share one chip model, so a test can plant bytes, read the
        // command log or make the chip busy while the engine talks to it through the register.
        window = std::make_shared<sim::GigabitFlashWindow>(std::make_shared<sim::RegisterFile>(), flash);
        adapter = std::make_unique<hux_test::TestAdapter>(host, window);
        HUX_SERIAL_FLASH_OFFSETS& lines = (*adapter)->FlashInfo.SerialFlashOffsets;
        // Clock and data sit in the same register, 0x1C, on separate bits, so the setup has to
        // match the register layout that the window model decodes.
        lines.FlashClockRegister = {0x1C, 0x1, 0x2};
        lines.FlashDataRegister = {0x1C, 0x4, 0x8, 3};
        // The engine reaches the board through function pointers in the adapter. They are filled
        // by hand here, with the interface switches taken from module 0.
        lines._HuxEnableSerialFlashInterface = _HuxOmbrelSerialFlashEnableBitInterface;
        lines._HuxDisableSerialFlashInterface = _HuxOmbrelSerialFlashDisableBitInterface;
        (*adapter)->NdiFunctions.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;
    }
    // The size argument only sets how much storage the model has. It is independent of the
    // capacity byte the chip reports, so a test may let the two differ when it only looks at
    // identification.
    static sim::SpiFlashChip Jedec(uint8_t manufacturer, uint8_t type, uint8_t capacity, uint32_t size = 0x20000) {
        sim::SpiFlashChip chip;
        chip.manufacturer = manufacturer;
        chip.memory_type = type;
        chip.capacity = capacity;
        chip.size = size;
        return chip;
    }
    HUX_ADAPTER_HANDLE handle() { return adapter->handle(); }
    HUX_FLASH_INFORMATION& info() { return (*adapter)->FlashInfo; }

    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::GigabitFlashWindow> window;
    std::unique_ptr<hux_test::TestAdapter> adapter;
};

TEST_F(SerialFlashTest, JedecAnswersAndTheirRows) {
    struct Case {
        uint8_t bytes[3];
        UINT16 id;
        const char* name;
        UINT32 size;
    };
    // The first two bytes form the id, high byte first: 0xEF, 0x40 gives 0xEF40. For some parts
    // the capacity byte refines it, so 0x20, 0x20 with 0x11 becomes 0x20FD while 0x18 stays
    // 0x2020. In all rows but the Atmel one the capacity byte is also the power of two of the
    // size: 0x16 is 22, hence 1 << 22.
    const Case cases[] = {
        {{0x20, 0x20, 0x11}, 0x20FD, "Numonyx M25P10", 0x20000},
        {{0x20, 0x20, 0x18}, 0x2020, "Numonyx M25P Family", 1u << 24},
        {{0x20, 0x80, 0x15}, 0x20FB, "Numonyx M25PE16", 0x200000},
        {{0x20, 0x80, 0x14}, 0x2080, "Numonyx M25PE Family", 1u << 20},
        {{0x1F, 0x66, 0x04}, 0x1F66, "Atmel 25FS Family", 0x80000},
        {{0xEF, 0x40, 0x16}, 0xEF40, "Winbond W25Q Family", 1u << 22},
        {{0xEF, 0x30, 0x11}, 0xEF30, "Winbond W25X Family", 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model keeps its default 0x20000 bytes in every case, so the larger sizes expected
        // below can only come from the id answer and the chip table.
        Build(Jedec(c.bytes[0], c.bytes[1], c.bytes[2]));
        // Identification takes the adapter structure itself rather than a handle, hence the
        // explicit call of operator->.
        EXPECT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
        EXPECT_EQ(info().FlashId, c.id);
        EXPECT_STREQ(info().FlashChipInfo.StringName, c.name);
        EXPECT_EQ(info().ActualFlashSize, c.size);
        EXPECT_EQ(info().FlashChipInfo.FlashSize, c.size);
        EXPECT_TRUE(info().SerialFlash);
        // Build constructs the new adapter before it assigns the pointer, so without this reset
        // the old and the new adapter would exist side by side for a moment.
        adapter.reset();
    }
}

TEST_F(SerialFlashTest, TheOlderCommandsWhenJedecFindsNothing) {
    sim::SpiFlashChip chip = Jedec(0xFF, 0xFF, 0xFF, 0x100000);
    chip.jedec = false;
    // All ones counts as no answer, which makes the engine go on from 0x90 to 0xAB.
    chip.id_90 = 0xFFFF;
    chip.id_ab = 0xBF8E; // SST 25VF080B
    Build(chip);
    EXPECT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    EXPECT_EQ(info().FlashId, 0xBF8E);
    EXPECT_EQ(info().ActualFlashSize, 0x100000u);
    // Only the first three opcodes are compared, which fixes the order of the attempts and leaves
    // open what is sent once the chip is known.
    EXPECT_EQ(flash->opcode_text().substr(0, 8), "9F 90 AB");
}

TEST_F(SerialFlashTest, NoChipLeavesTheIdsAlone) {
    sim::SpiFlashChip chip;
    chip.jedec = false;
    Build(chip);
    // A value planted beforehand shows that a failed identification does not overwrite the id.
    info().FlashId = 0x1234;
    EXPECT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0xC86A200Du);
    EXPECT_EQ(info().FlashId, 0x1234);
    // An unknown but plausible answer is kept.
    Build(Jedec(0x12, 0x34, 0x10));
    EXPECT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0xC86A200Du);
    // This is a new adapter, so 0x1234 now comes from the chip's bytes 0x12 and 0x34, not from the
    // value planted above. The id is stored even though the call still returns an error.
    EXPECT_EQ(info().FlashId, 0x1234);
    EXPECT_EQ(info().FlashChipInfo.FlashId, 0x1234);
}

TEST_F(SerialFlashTest, AChipThatPowersUpProtectedIsUnprotected) {
    sim::SpiFlashChip chip = Jedec(0xBF, 0x41, 0x15, 0x200000); // SST 25VF016B
    chip.protected_at_power_up = true;
    Build(chip);
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    // At least 10 ms must pass on the host's clock during identification when the chip has to be
    // unprotected.
    EXPECT_GE(host.now_ns() - before, 10000000u);
    EXPECT_EQ(flash->status_writes(), 1u);
    EXPECT_EQ(flash->status() & 0x3C, 0);
    // The SST parts enable the status write with 0x50, then write 0x02.
    const auto& commands = flash->commands();
    // Guards the size() - 2 index below, which would wrap on a shorter log. The check also relies
    // on the status write being the very last command of the identification.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2].opcode, 0x50);
    EXPECT_EQ(commands.back().opcode, 0x01);
    EXPECT_EQ(commands.back().bytes.at(0), 0x02);
    // Protecting again writes 0xBE.
    EXPECT_EQ(_HuxSerialFlashWriteStatusRegister(handle(), FALSE), 0u);
    EXPECT_EQ(flash->commands().back().bytes.at(0), 0xBE);
    // The mask picks the protection bits: 0xBE & 0x3C is 0x3C, all set, while the 0x02 written
    // earlier leaves them all clear.
    EXPECT_EQ(flash->status() & 0x3C, 0x3C);
}

TEST_F(SerialFlashTest, ReadsAreLittleEndian) {
    Build(sim::winbond_w25x10());
    for (uint8_t i = 0; i < 4; ++i)
        flash->bytes()[0x40 + i] = static_cast<uint8_t>(0x11 * (i + 1));
    UINT32 value = 0;
    EXPECT_EQ(HuxSerialReadFlash32(handle(), 0x40, &value), 0u);
    // The bytes from 0x40 on are 0x11, 0x22, 0x33, 0x44, and the lowest address lands in the
    // lowest byte. The 16-bit read at 0x42 therefore gives 0x4433.
    EXPECT_EQ(value, 0x44332211u);
    UINT16 half = 0;
    EXPECT_EQ(HuxSerialReadFlash16(handle(), 0x42, &half), 0u);
    EXPECT_EQ(half, 0x4433);
    EXPECT_EQ(HuxSerialReadFlash8(handle(), 0x40, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialReadFlash8(nullptr, 0x40, reinterpret_cast<UINT8*>(&half)), HUX_ADAPTER_HANDLE_INVALID);

    std::vector<UINT8> image(120, 0);
    std::vector<UINT32> progress;
    // The progress callback is a plain function pointer, and only a lambda without captures
    // converts to one. A static pointer lets it reach the local vector.
    static std::vector<UINT32>* seen = nullptr;
    seen = &progress;
    EXPECT_EQ(HuxSerialReadFlashImageFromOffset(
                  handle(), 120, image.data(), 0x40, [](UINT32 p) { seen->push_back(p); }, 0),
              0u);
    EXPECT_EQ(image[0], 0x11);
    EXPECT_EQ(image[3], 0x44);
    // Progress is reported after 50 and 100 of the 120 bytes, as 41 and 83 in integer division.
    // The last 20 bytes bring no report, so a caller of this read must not wait for 100.
    EXPECT_EQ(progress, (std::vector<UINT32>{50 * 100 / 120, 100 * 100 / 120}));
}

TEST_F(SerialFlashTest, AccessesPastTheChipAreRefusedBeforeAnyCommand) {
    Build(sim::winbond_w25x10());
    // Identification fills in ActualFlashSize, from which the test derives its boundary addresses.
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    const UINT32 size = info().ActualFlashSize;
    ASSERT_NE(size, 0u);
    flash->bytes()[size - 1] = 0x5A;
    flash->clear_commands();
    UINT8 byte = 0;
    UINT16 half = 0;
    UINT32 word = 0;
    std::vector<UINT8> image(16);
    // The chip's last byte is in reach; anything that passes its end is not
    // (an address past it would wrap to the chip's start).
    EXPECT_EQ(HuxSerialReadFlash8(handle(), size - 1, &byte), 0u);
    EXPECT_EQ(byte, 0x5A);
    // The successful read above left commands in the log. From here on it has to stay empty
    // through all the refusals.
    flash->clear_commands();
    EXPECT_EQ(HuxSerialReadFlash8(handle(), size, &byte), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialReadFlash16(handle(), size - 1, &half), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialReadFlash32(handle(), size - 2, &word), HUX_INVALID_PARAMETER);
    // In 32 bits 0xFFFFFFFE + 4 wraps to 2, which would look like a valid end, so the range check
    // has to withstand overflow.
    EXPECT_EQ(HuxSerialReadFlash32(handle(), 0xFFFFFFFEu, &word), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialWriteFlash8(handle(), size, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialWriteFlash16(handle(), size - 1, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialWriteFlash32(handle(), 0xFFFFFFFFu, 0), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxSerialReadFlashImageFromOffset(handle(), 16, image.data(), size - 8, nullptr, 0),
              HUX_INVALID_PARAMETER);
    // The length comes before the buffer and the offset after it. Here 0xFFFFFFF0 + 0x20 wraps to
    // 0x10, the same trap with a huge length instead of a huge address.
    EXPECT_EQ(HuxSerialReadFlashImageFromOffset(handle(), 0xFFFFFFF0u, image.data(), 0x20, nullptr, 0),
              HUX_INVALID_PARAMETER);
    EXPECT_TRUE(flash->commands().empty());
    EXPECT_EQ(flash->bytes()[0], 0xFF); // nothing landed at the chip's start
}

TEST_F(SerialFlashTest, PageProgrammingInChunks) {
    Build(sim::winbond_w25x10());
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    std::vector<UINT8> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i * 7);
    flash->clear_commands();
    EXPECT_EQ(_HuxAtmelSerialFlashWriteImage(handle(), image.data(), 300, 0x1000, nullptr), 0u);
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(flash->bytes()[0x1000 + i], image[i]) << i;
    size_t programs = 0;
    for (const auto& command : flash->commands())
        if (command.opcode == 0x02) {
            ++programs;
            // Each program carries three address bytes before its data. 0x1000 starts a page, so
            // 300 bytes split into a full page of 256 and a remainder of 44.
            EXPECT_EQ(command.bytes.size(), programs == 1 ? 3u + 256u : 3u + 44u);
        }
    EXPECT_EQ(programs, 2u);
}

TEST_F(SerialFlashTest, WordProgrammingOfTheSstParts) {
    sim::SpiFlashChip chip = Jedec(0xBF, 0x8E, 0x14, 0x100000); // SST 25VF080B
    chip.sst_word_program = true;
    Build(chip);
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    // An odd length leaves a single byte after two words. It must be written too, and the byte
    // after it must still read as erased.
    UINT8 image[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(_HuxSstSerialFlashWriteImage(handle(), image, 5, 0x100, nullptr), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(flash->bytes()[0x100 + i], image[i]);
    EXPECT_EQ(flash->bytes()[0x105], 0xFF);
}

TEST_F(SerialFlashTest, ErasesPickTheirSectors) {
    Build(sim::winbond_w25x10());
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    // Zeroes everywhere make erased bytes stand out, since an erase turns them into 0xFF.
    flash->bytes().assign(flash->bytes().size(), 0);
    // Nothing to erase is a timeout, and nothing is sent.
    flash->clear_commands();
    EXPECT_EQ(HuxEraseFlashSectorRange(handle(), 0, 0), HUX_TIMEOUT_ERROR);
    EXPECT_TRUE(flash->commands().empty());
    // Small sectors for a range.
    EXPECT_EQ(HuxEraseFlashSectorRange(handle(), 0x1000, 0x2000), 0u);
    EXPECT_EQ(flash->bytes()[0x0FFF], 0);
    EXPECT_EQ(flash->bytes()[0x1000], 0xFF);
    EXPECT_EQ(flash->bytes()[0x2FFF], 0xFF);
    EXPECT_EQ(flash->bytes()[0x3000], 0);
    // An image larger than a small sector takes large sectors.
    flash->clear_commands();
    // One byte more than 0x1000 is enough to switch to the large-sector opcode 0xD8.
    EXPECT_EQ(HuxEraseSectorsForImage(handle(), 0x1001), 0u);
    bool large = false;
    for (const auto& command : flash->commands())
        large = large || command.opcode == 0xD8;
    EXPECT_TRUE(large);
    // The whole chip with its chip-erase opcode.
    flash->bytes().assign(flash->bytes().size(), 0);
    EXPECT_EQ(_HuxSerialEraseFlashImage(handle()), 0u);
    EXPECT_EQ(flash->bytes()[0x1FFFF], 0xFF);
}

TEST_F(SerialFlashTest, AChipWithoutSmallSectorsErasesLargeOnes) {
    sim::SpiFlashChip chip = Jedec(0x1F, 0x65, 0x00, 0x10000); // Atmel 25F512
    chip.erases = {{0x52, 0x8000}, {0x62, 0}};
    Build(chip);
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    flash->clear_commands();
    // The smallest sized erase this chip offers is 0x8000 bytes, so even a 100-byte image clears
    // half of its 0x10000 bytes. Data kept beyond a short image does not survive this call.
    EXPECT_EQ(HuxEraseSectorsForImage(handle(), 100), 0u);
    ASSERT_FALSE(flash->commands().empty());
    bool large = false;
    for (const auto& command : flash->commands())
        large = large || command.opcode == 0x52;
    EXPECT_TRUE(large);
}

TEST_F(SerialFlashTest, AChipThatStaysBusyTimesOut) {
    Build(sim::winbond_w25x10());
    ASSERT_EQ(_HuxSerialGetFlashInformation(adapter->operator->()), 0u);
    // Set only after identification has succeeded, so the failures below belong to the erase and
    // the programming.
    flash->set_busy_forever(true);
    const uint64_t before = host.now_ns();
    EXPECT_EQ(HuxEraseFlashSectorRange(handle(), 0, 0x1000), HUX_TIMEOUT_ERROR);
    // The erase has to keep waiting for at least 10 seconds of host time. The ull suffix matters,
    // as 10,000,000,000 does not fit in 32 bits.
    EXPECT_GE(host.now_ns() - before, 100ull * 100 * 1000000);
    UINT8 byte = 0x5A;
    EXPECT_EQ(_HuxAtmelSerialFlashWriteImage(handle(), &byte, 1, 0, nullptr), 0xC86A2051u);
}

TEST_F(SerialFlashTest, WindowAccessesNeedAMappedWindowInsideTheFlash) {
    Build(sim::winbond_w25x10());
    UINT8 value = 0;
    // Build alone has run, with neither an identification nor a mapping of the window, so even a
    // valid handle, offset 0 and a good pointer are refused. A null handle has its own status.
    EXPECT_EQ(HuxMemReadFlash8(handle(), 0, &value), HUX_INVALID_PARAMETER);
    EXPECT_EQ(HuxMemReadFlash8(nullptr, 0, &value), HUX_ADAPTER_HANDLE_INVALID);
    EXPECT_EQ(HuxMemReadFlash8(handle(), 0, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
