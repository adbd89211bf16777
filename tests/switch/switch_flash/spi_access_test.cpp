// Reads, programs and erases of the switch's SPI flash through the public
// calls: single accesses and their byte order, bulk reads, page
// programming across pages, region, chip and block erases, busy parts,
// the status register and verification against an image.
#include <algorithm>
#include <tuple>

#include "switch_flash_fixture.h"

namespace spi_access_test {

using switch_flash_test::Header;
using switch_flash_test::SwitchFlashTest;

class SpiAccessTest : public SwitchFlashTest {
  protected:
    HUX_ADAPTER_HANDLE OpenWith(const char* part = "winbond") {
        StartSwitch({{"flash", part}});
        HUX_ADAPTER_HANDLE handle = OpenPf();
        Spi().clear_transfers();
        return handle;
    }
    std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
        return bytes;
    }
};

TEST_F(SpiAccessTest, SingleAccessesKeepTheFlashByteOrder) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HuxWriteFlash16(handle, 10, 0x1234), 0u);
    EXPECT_EQ(Bytes()[10], 0x34);
    EXPECT_EQ(Bytes()[11], 0x12);
    EXPECT_EQ(HuxWriteFlash32(handle, 12, 0xA1B2C3D4u), 0u);
    EXPECT_EQ(HuxWriteFlash8(handle, 16, 0x77), 0u);
    EXPECT_EQ((std::vector<uint8_t>(Bytes().begin() + 12, Bytes().begin() + 17)),
              (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0x77}));

    UINT32 value32 = 0;
    EXPECT_EQ(HuxReadFlash32(handle, 10, &value32), 0u);
    EXPECT_EQ(value32, 0xC3D41234u);
    UINT16 value16 = 0;
    EXPECT_EQ(HuxReadFlash16(handle, 13, &value16), 0u);
    EXPECT_EQ(value16, 0xB2C3u);
    UINT8 value8 = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 16, &value8), 0u);
    EXPECT_EQ(value8, 0x77u);

    // The header carries the opcode and the byte address.
    EXPECT_EQ(Headers(0x02).front(), (Header{0x02, 10}));
    EXPECT_EQ(Headers(0x03).back(), (Header{0x03, 16}));
    ExpectLeftClean();
}

// A single access reaches no byte past the part: at and past its end, or
// with an index whose end wraps, every width is refused before any
// transfer, and no byte changes; the last bytes inside are reached.
TEST_F(SpiAccessTest, SingleAccessesPastThePartAreRefused) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Bytes().size(), 0x100000u);
    for (size_t i = 0; i < 8; ++i)
        Bytes()[i] = static_cast<uint8_t>(0x10 + i);
    const std::vector<uint8_t> before = Bytes();
    struct Row {
        UINT32 index;
        unsigned width; // bytes
    };
    const Row rows[] = {{0x100000, 1},    {0x100000, 2},    {0x100000, 4},    {0x100001, 1},    {0x100001, 4},
                        {0xFFFFF, 2},     {0xFFFFE, 4},     {0xFFFFD, 4},     {0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 2},
                        {0xFFFFFFFFu, 4}, {0xFFFFFFFDu, 4}, {0xFFFFFFFEu, 2}, {0x1000000, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "index 0x" << row.index << ", " << row.width << " bytes");
        Spi().clear_transfers();
        UINT8 v8 = 0xAA;
        UINT16 v16 = 0xAAAA;
        UINT32 v32 = 0xAAAAAAAAu;
        if (row.width == 1) {
            EXPECT_EQ(HuxReadFlash8(handle, row.index, &v8), 0xC86A200Fu);
            EXPECT_EQ(HuxWriteFlash8(handle, row.index, 0x5A), 0xC86A200Fu);
        } else if (row.width == 2) {
            EXPECT_EQ(HuxReadFlash16(handle, row.index, &v16), 0xC86A200Fu);
            EXPECT_EQ(HuxWriteFlash16(handle, row.index, 0x5A5A), 0xC86A200Fu);
        } else {
            EXPECT_EQ(HuxReadFlash32(handle, row.index, &v32), 0xC86A200Fu);
            EXPECT_EQ(HuxWriteFlash32(handle, row.index, 0x5A5A5A5Au), 0xC86A200Fu);
        }
        EXPECT_TRUE(Spi().transfers().empty());
        EXPECT_EQ(v8, 0xAA);
        EXPECT_EQ(v16, 0xAAAA);
        EXPECT_EQ(v32, 0xAAAAAAAAu);
    }
    EXPECT_EQ(Bytes(), before);

    Bytes()[0xFFFFC] = 0x01;
    Bytes()[0xFFFFD] = 0x02;
    Bytes()[0xFFFFE] = 0x03;
    Bytes()[0xFFFFF] = 0x04;
    UINT32 last32 = 0;
    EXPECT_EQ(HuxReadFlash32(handle, 0xFFFFC, &last32), 0u);
    EXPECT_EQ(last32, 0x04030201u);
    UINT16 last16 = 0;
    EXPECT_EQ(HuxReadFlash16(handle, 0xFFFFE, &last16), 0u);
    EXPECT_EQ(last16, 0x0403u);
    EXPECT_EQ(HuxWriteFlash8(handle, 0xFFFFF, 0x00), 0u);
    EXPECT_EQ(Bytes()[0xFFFFF], 0x00);
    ExpectLeftClean();
}

TEST_F(SpiAccessTest, BulkReadsMatchThePartAndReportProgress) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> pattern = Pattern(Bytes().size(), 3);
    Bytes() = pattern;

    // A buffer smaller than the flash is told the size it needs.
    std::vector<uint8_t> buffer(0x100000);
    UINT32 size = 100;
    EXPECT_EQ(HuxReadFlashImage(handle, buffer.data(), &size, nullptr), 0xC86A0002u);
    EXPECT_EQ(size, 0x100000u);
    size = 0x100000;
    EXPECT_EQ(HuxReadFlashImage(handle, nullptr, &size, nullptr), 0xC86A0002u);

    static std::vector<UINT32> percents;
    percents.clear();
    Spi().record = false;
    size = 0x100000;
    EXPECT_EQ(HuxReadFlashImage(handle, buffer.data(), &size, [](UINT32 p) { percents.push_back(p); }), 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(pattern.begin(), pattern.begin() + 0x100000));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 99u);
    ExpectLeftClean();
}

TEST_F(SpiAccessTest, SixBytesAtAPageStartAreOneHeaderAndTwoChunks) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    UINT8 image[6] = {1, 2, 3, 4, 5, 6};
    // Flag 0x1: the region is erased already.
    EXPECT_EQ(HuxWriteFlashRegionEx(handle, image, sizeof image, 0x1000, 0x1, nullptr), 0u);
    EXPECT_EQ(Headers(0x02), (std::vector<Header>{{0x02, 0x1000}}));
    // The data transfers (status polls shift one byte with bit 17): the
    // first chunk rides with the header, the second follows alone.
    // The region is read back after the program (header 0x03): the
    // program's transfers are those before it.
    std::vector<std::vector<uint8_t>> chunks;
    bool read_back = false;
    for (const auto& t : Spi().transfers()) {
        if ((t.control & 0x800) != 0 && !t.out.empty() && t.out.front() == 0x03)
            read_back = true;
        if (!read_back && (t.control & 0x2000) != 0 && ((t.control >> 17) & 3u) == 0)
            chunks.push_back(t.out);
    }
    EXPECT_EQ(chunks, (std::vector<std::vector<uint8_t>>{{0x02, 0x00, 0x10, 0x00, 1, 2, 3, 4}, {5, 6}}));
    EXPECT_TRUE(read_back);
    EXPECT_EQ((std::vector<uint8_t>(Bytes().begin() + 0x1000, Bytes().begin() + 0x1006)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    ExpectLeftClean();
}

// An offset that is no multiple of four puts a page end inside a chunk.
class SpiAcrossPagesTest : public SpiAccessTest,
                           public ::testing::WithParamInterface<std::tuple<const char*, UINT32, UINT32>> {};

TEST_P(SpiAcrossPagesTest, AnImageAcrossPagesStaysIntact) {
    const auto [part, offset, size] = GetParam();
    HUX_ADAPTER_HANDLE handle = OpenWith(part);
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Pattern(size, 9);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image.data(), size, offset, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(Bytes().begin() + offset, Bytes().begin() + offset + size), image);
    EXPECT_EQ(Bytes()[offset - 1], 0xFF);
    EXPECT_EQ(Bytes()[offset + size], 0xFF);
    ExpectLeftClean();
}

INSTANTIATE_TEST_SUITE_P(Offsets, SpiAcrossPagesTest,
                         ::testing::Values(std::make_tuple("winbond", 2u, 700u),
                                           std::make_tuple("numonyx", 0x20001u, 515u)));

// A program the part accepts and does not take (every write refused, the
// second page program dropped, a byte that keeps its value) is found when
// the region is read back, and answered "Flash write failed"; on both
// kinds of part.
class SpiWriteFaultTest : public SpiAccessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpiWriteFaultTest, AProgramThePartDidNotTakeIsAnswered) {
    struct Row {
        const char* name;
        sim::NvmWriteFaults faults;
    };
    const Row rows[] = {
        {"no write taken", {true, 0, -1}},
        {"the second program dropped", {false, 2, -1}},
        {"a byte kept", {false, 0, 0x1000 + 600}},
    };
    HUX_ADAPTER_HANDLE handle = OpenWith(GetParam());
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> image = Pattern(700, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::fill(Bytes().begin() + 0x1000, Bytes().begin() + 0x2000, 0x00);
        Spi().write_faults() = row.faults;
        EXPECT_EQ(HuxWriteFlashRegion(handle, const_cast<UINT8*>(image.data()), 700, 0x1000, nullptr), 0xC86A2051u);
        EXPECT_NE(std::vector<uint8_t>(Bytes().begin() + 0x1000, Bytes().begin() + 0x1000 + 700), image);
        ExpectLeftClean();
    }
    // Without faults the same write is taken and answered.
    Spi().write_faults() = {};
    EXPECT_EQ(HuxWriteFlashRegion(handle, const_cast<UINT8*>(image.data()), 700, 0x1000, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(Bytes().begin() + 0x1000, Bytes().begin() + 0x1000 + 700), image);
}

INSTANTIATE_TEST_SUITE_P(Parts, SpiWriteFaultTest, ::testing::Values("winbond", "dataflash"));

TEST_F(SpiAccessTest, DataFlashPagesAreFilledWithOnes) {
    HUX_ADAPTER_HANDLE handle = OpenWith("dataflash");
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t>& bytes = Bytes();
    std::fill(bytes.begin(), bytes.begin() + 2048, 0x00);
    std::vector<uint8_t> image = Pattern(700, 1);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image.data(), 700, 0, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 700), image);
    EXPECT_TRUE(std::all_of(bytes.begin() + 700, bytes.begin() + 1024, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Spi().data_flash()->page_programs(), 2u);
    EXPECT_EQ(Headers(0x82), (std::vector<Header>{{0x82, 0}, {0x82, 512}}));
    // The region's block was erased first (eight pages of 512 bytes).
    EXPECT_EQ(Headers(0x50), (std::vector<Header>{{0x50, 0}}));
    ExpectLeftClean();
}

TEST_F(SpiAccessTest, RegionErasesCoverEverySectorOfTheRegion) {
    struct Row {
        UINT32 offset;
        UINT32 size;
        HUX_STATUS status;
        std::vector<uint32_t> sectors;
    };
    const Row rows[] = {
        {4095, 1, 0, {0}},
        {4096, 4097, 0, {4096, 8192}},
        {4000, 200, 0, {0, 4096}}, // an unaligned region keeps no last sector
        {0xFF000, 0x1000, 0, {0xFF000}},
        {0xFF000, 0x1001, 1, {}},     // past 1 MB: refused before any erase
        {0xFFFFF000u, 0x2000, 1, {}}, // an end that would wrap
    };
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        Spi().clear_transfers();
        EXPECT_EQ(HuxEraseFlashRegion(handle, row.offset, row.size), row.status);
        std::vector<uint32_t> sectors;
        for (const Header& h : Headers(0x20))
            sectors.push_back(h.address);
        EXPECT_EQ(sectors, row.sectors);
    }
    ExpectLeftClean();

    // Programming an unaligned region after its erase keeps every byte.
    std::vector<uint8_t> image = Pattern(200, 5);
    std::fill(Bytes().begin(), Bytes().begin() + 8192, 0x00);
    EXPECT_EQ(HuxWriteFlashRegion(handle, image.data(), 200, 4000, nullptr), 0u);
    EXPECT_EQ(std::vector<uint8_t>(Bytes().begin() + 4000, Bytes().begin() + 4200), image);
}

TEST_F(SpiAccessTest, ChipEraseClearsTheWholePart) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    std::fill(Bytes().begin(), Bytes().end(), 0x00);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_TRUE(std::all_of(Bytes().begin(), Bytes().end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Headers(0xC7).size(), 1u);
    ExpectLeftClean();
}

TEST_F(SpiAccessTest, DataFlashEraseGoesBlockByBlock) {
    HUX_ADAPTER_HANDLE handle = OpenWith("dataflash");
    ASSERT_NE(handle, nullptr);
    std::fill(Bytes().begin(), Bytes().end(), 0x00);
    Spi().record = false;
    EXPECT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_TRUE(std::all_of(Bytes().begin(), Bytes().begin() + 0x400000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Spi().data_flash()->erases(), 1024u);
    ExpectLeftClean();
}

TEST_F(SpiAccessTest, APartBusyForEverIsGivenUp) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    Spi().flash()->set_busy_forever(true);
    Spi().record = false;
    UINT8 image[4] = {1, 2, 3, 4};
    EXPECT_EQ(HuxEraseFlashImage(handle), 0xC86A2051u);
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0, 4096), 0xC86A0004u);
    EXPECT_EQ(HuxWriteFlashRegionEx(handle, image, 4, 0, 0x1, nullptr), 0xC86A2045u);
    EXPECT_EQ(HuxWriteFlash8(handle, 0, 0), 0xC86A0004u);
    EXPECT_FALSE(Spi().selected());
    EXPECT_EQ(Global(0x800) & 1u, 0u);
}

// The status register has no public call: its slot serves the core.
TEST_F(SpiAccessTest, StatusRegisterWrites) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteFlashStatusRegister(handle, TRUE), 0u);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteFlashStatusRegister(handle, FALSE), 0u);
    std::vector<std::vector<uint8_t>> writes;
    for (const auto& t : Spi().transfers())
        if (!t.out.empty() && t.out.front() == 0x01)
            writes.push_back(t.out);
    EXPECT_EQ(writes, (std::vector<std::vector<uint8_t>>{{0x01, 0x02}, {0x01, 0xBE}}));
    EXPECT_EQ(Headers(0x06).size(), 2u);
    EXPECT_EQ(Headers(0x50).size(), 0u);
    // The part took the protection bits of the second write.
    EXPECT_EQ(Spi().flash()->status() & 0x3C, 0x3C);
    ExpectLeftClean();

    // A part of the SST strategy enables the write with 0x50.
    handle->FlashInfo.FlashChipInfo.Strategy = HUX_FLASH_SST_STRATEGY;
    Spi().clear_transfers();
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteFlashStatusRegister(handle, TRUE), 0u);
    EXPECT_EQ(Headers(0x50).size(), 1u);
    EXPECT_EQ(Headers(0x06).size(), 0u);
}

TEST_F(SpiAccessTest, VerificationFindsAChangedByte) {
    HUX_ADAPTER_HANDLE handle = OpenWith();
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> image = Pattern(300, 2);
    std::copy(image.begin(), image.end(), Bytes().begin());
    UINT32 fail = 0;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), 300, &fail, nullptr), 0u);
    Bytes()[123] ^= 0x10;
    EXPECT_EQ(HuxVerifyFlash(handle, 0, image.data(), 300, &fail, nullptr), 0xC86A2010u);
    EXPECT_EQ(fail, 123u);
    ExpectLeftClean();
}

} // namespace spi_access_test
