// NVM of outside vendors' PHYs on the test module's PHY bus: the parts
// themselves, an Aquantia-style PHY with a serial flash (and a DataFlash)
// behind its NVR interface, and a Cortina-style PHY with its EEPROM engine
// over MDIO and over I2C. The slots are filled as the 10-gigabit fill gives
// them to the devices that carry these PHYs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/flash/huxphyflash.h"
#include "models/parts/external_phy.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_module.h"

// Its own namespace: the program's sources are compiled in batches.
namespace phy_flash_test {
namespace {

using hux_test::TestModule;

// Global because the progress callback is a plain function that gets a percentage and no context.
// The fixtures clear it in SetUp, as it outlives a single test.
std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

// The three id bytes and the size are independent: the size is what the model stores, while the
// driver derives its own figure from the id bytes. The detection test uses ids whose size differs
// from the default 0x80000.
sim::SpiFlashChip Chip(uint8_t manufacturer, uint8_t type, uint8_t capacity, uint32_t size = 0x80000) {
    sim::SpiFlashChip chip;
    chip.manufacturer = manufacturer;
    chip.memory_type = type;
    chip.capacity = capacity;
    chip.size = size;
    return chip;
}

// ---- the parts ----------------------------------------------------------------------------

TEST(ExternalPhyParts, TheNvrInterfaceRunsOneSpiTransactionPerCommand) {
    auto flash = std::make_shared<sim::SpiFlash>(Chip(0xEF, 0x40, 0x13));
    flash->bytes()[0x123] = 0x5A;
    sim::AquantiaPhy phy(std::make_shared<sim::SpiFlashLines>(flash));
    // The JEDEC id: four data bytes, no address.
    phy.write(30, 0xC450, 0x0400);
    // The low byte is the SPI opcode, here 0x9F, and bit 15 starts the command. 0xC450 must be set
    // before, since it gives the shape of the transaction: the digits of 0x0113 further down stand
    // for one data byte, one dummy byte and three address bytes.
    phy.write(30, 0x0100, 0x809F);
    // The mask takes in the start bit 0x8000 and the busy bit 0x0100. Both must be clear before
    // the command counts as finished, which the model grants after two polls.
    EXPECT_NE(phy.read(30, 0x0100) & 0x8100, 0) << "running, then idle";
    (void)phy.read(30, 0x0100);
    EXPECT_EQ(phy.read(30, 0x0100) & 0x8100, 0);
    // Data arrives low byte first, beginning in 0x0105 and going on in 0x0104. The id EF 40 13
    // therefore reads as 0x40EF and then 0x13.
    EXPECT_EQ(phy.read(30, 0x0105), 0x40EF);
    EXPECT_EQ(phy.read(30, 0x0104) & 0xFF, 0x13);
    // A read with three address bytes and one dummy byte; the address moves on.
    phy.write(30, 0xC450, 0x0113);
    phy.write(30, 0x0102, 0);
    phy.write(30, 0x0103, 0x123);
    phy.write(30, 0x0100, 0x800B);
    EXPECT_EQ(phy.read(30, 0x0105) & 0xFF, 0x5A);
    // The low address register has moved by the one data byte read, from 0x123 to 0x124, so
    // sequential commands need no new address.
    EXPECT_EQ(phy.get(30, 0x0103), 0x124);
    ASSERT_EQ(phy.transactions().size(), 2u);
    // What the flash saw: the opcode, the address 0x000123 high byte first, then the dummy byte.
    // The log keeps these outgoing bytes apart from the data read.
    EXPECT_EQ(phy.transactions()[1].out, (std::vector<uint8_t>{0x0B, 0x00, 0x01, 0x23, 0x00}));
    // A page program kept open over two commands.
    phy.write(30, 0xC450, 0x0000);
    // Bit 14 marks a command that writes. Write enable has neither address nor data, hence the 0
    // in 0xC450; without it the flash would ignore the page program that follows.
    phy.write(30, 0x0100, 0xC006);
    phy.write(30, 0xC450, 0x0403);
    phy.write(30, 0x0103, 0x200);
    phy.write(30, 0x0105, 0x2211);
    phy.write(30, 0x0104, 0x4433);
    // Bit 10 in 0xC402 keeps the flash selected after the command. The next one, 0xC002, lacks
    // that bit and so ends the page program.
    phy.write(30, 0x0100, 0xC402);
    EXPECT_FALSE(phy.transactions().back().closed);
    phy.write(30, 0x0105, 0x6655);
    phy.write(30, 0x0104, 0x8877);
    phy.write(30, 0x0100, 0xC002);
    EXPECT_TRUE(phy.transactions().back().closed);
    // The second command is logged as an entry of its own with data alone: opcode and address are
    // not sent again in an open transaction. Its bytes land right behind the first four, at 0x204
    // to 0x207.
    EXPECT_EQ(phy.transactions().back().out, (std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(flash->bytes()[0x200], 0x11);
    EXPECT_EQ(flash->bytes()[0x207], 0x88);
    // Reset bits clear after a few reads; faults.
    phy.write(1, 0, 0x8000);
    // The reset bit is seen set on the first read and gone on the third, so callers have to poll
    // it.
    EXPECT_NE(phy.read(1, 0) & 0x8000, 0);
    (void)phy.read(1, 0);
    EXPECT_EQ(phy.read(1, 0) & 0x8000, 0);
    phy.set_nvr_never_idle(true);
    EXPECT_NE(phy.read(30, 0x0100) & 0x0100, 0);
    EXPECT_EQ(phy.read(2, 0), 0xFFFF) << "a device the PHY does not have";
}

TEST(ExternalPhyParts, DataFlashAndCortinaEngine) {
    sim::DataFlash data_flash(0x1000, false);
    data_flash.select();
    data_flash.exchange(0xD7);
    // Bit 7 of the status says ready and bit 0 says that pages are a power of two. The mask 0x81
    // checks both at once: 0x80 means ready with bit 0 clear.
    EXPECT_EQ(data_flash.exchange(0) & 0x81, 0x80) << "ready, pages not a power of two";
    data_flash.deselect();
    // All four bytes must go out under one select, which is why the chip is selected before the
    // first byte alone. The new page size is then pending and takes effect with a power cycle, not
    // at once.
    for (uint8_t byte : {0x3D, 0x2A, 0x80, 0xA6}) {
        if (byte == 0x3D)
            data_flash.select();
        data_flash.exchange(byte);
    }
    data_flash.deselect();
    EXPECT_TRUE(data_flash.power_of_two_pending());
    EXPECT_FALSE(data_flash.power_of_two());
    data_flash.power_cycle();
    EXPECT_TRUE(data_flash.power_of_two());

    sim::CortinaPhy cortina;
    EXPECT_EQ(cortina.read(0, 0), 0x03E5);
    // The engine takes the address in 0x5007 and the data to write in 0x5009, and starts when
    // 0x5005 is written: 2 writes, 1 reads. Address and data therefore come first. Completion
    // shows in 0x5006, data read in 0x5008.
    cortina.write(0, 0x5007, 0x1234);
    cortina.write(0, 0x5009, 0xAB);
    cortina.write(0, 0x5005, 2);
    EXPECT_EQ(cortina.read(0, 0x5006), 0) << "not yet complete";
    (void)cortina.read(0, 0x5006);
    EXPECT_EQ(cortina.read(0, 0x5006), 1);
    EXPECT_EQ(cortina.eeprom()[0x1234], 0xAB);
    cortina.write(0, 0x5005, 1);
    EXPECT_EQ(cortina.read(0, 0x5008), 0xAB);
    cortina.write(0, 0x000D, 0xDEAD);
    // The log holds this one entry although engine registers were written before it, so commands
    // to the EEPROM engine are kept out of it.
    ASSERT_EQ(cortina.control_writes().size(), 1u);
    EXPECT_EQ(cortina.control_writes()[0].value, 0xDEAD);
    cortina.set_never_complete(true);
    cortina.write(0, 0x5005, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cortina.read(0, 0x5006), 0);
}

// ---- the Aquantia-style PHY ----------------------------------------------------------------------

void FillAquantiaSlots(HUX_NDI_FUNCTION_TABLE& t) {
    // Just the byte and image accessors belong to this PHY. The 16-bit and 32-bit slots hold
    // shared functions that break a word into bytes, so they depend on the 8-bit slots being
    // filled too.
    t.HuxFuncWritePhyFlash8 = _HuxAquantiaWritePhyFlash8;
    t.HuxFuncWritePhyFlash16 = _HuxWritePhyFlash16;
    t.HuxFuncWritePhyFlash32 = _HuxWritePhyFlash32;
    t.HuxFuncWritePhyFlashImage = _HuxAquantiaWritePhyFlashImage;
    t.HuxFuncReadPhyFlash8 = _HuxAquantiaReadPhyFlash8;
    t.HuxFuncReadPhyFlash16 = _HuxReadPhyFlash16;
    t.HuxFuncReadPhyFlash32 = _HuxReadPhyFlash32;
    t.HuxFuncReadPhyFlashImage = _HuxAquantiaReadPhyFlashImage;
    t.HuxFuncErasePhyFlash = _HuxAquantiaErasePhyFlash;
    t.HuxFuncDetectPhyFlash = _HuxAquantiaDetectPhyFlash;
    t.HuxFuncAcquirePhyFlashOwnership = _HuxAquantiaPreparePhyFlash;
    t.HuxFuncReleasePhyFlashOwnership = _HuxAquantiaReleasePhyFlash;
    t.HuxFuncGetPhyFirmwareVersion = _HuxAquantiaGetExternalPhyFirmwareVersion;
}

// Fixture for the Aquantia-style PHY. Tests call Build() with any SPI target, or BuildFlash() for
// a serial flash. The PHY sits at MDIO address 3, and the module is told that same address.
class AquantiaTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        g_progress.clear();
    }
    void TearDown() override {
        module.reset();
        StartedLibraryTest::TearDown();
    }
    void Build(std::shared_ptr<sim::SpiTarget> target) {
        module.reset();
        phy = std::make_shared<sim::AquantiaPhy>(std::move(target));
        bus = std::make_shared<sim::ExternalPhyBus>();
        bus->attach_mdio(3, phy);
        module = std::make_unique<TestModule>(host);
        module->AddPhyBus(bus, 3);
        FillAquantiaSlots(module->table());
    }
    void BuildFlash(const sim::SpiFlashChip& chip) {
        // These two members stay null when a test calls Build() directly, as the DataFlash test
        // does. Keep the lines object for status faults and the flash for its contents.
        flash = std::make_shared<sim::SpiFlash>(chip);
        lines = std::make_shared<sim::SpiFlashLines>(flash);
        Build(lines);
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    std::string Log() const { return host.file_content("/var/log/kelvadrv.log"); }
    // Looks at the first byte sent in each entry. Entries that continue an open page program hold
    // data alone, so a data byte equal to the opcode would be counted as well; choose image
    // patterns with that in mind.
    size_t CommandsWithOpcode(uint8_t opcode) const {
        size_t count = 0;
        for (const auto& t : phy->transactions())
            count += !t.out.empty() && t.out[0] == opcode;
        return count;
    }

    std::shared_ptr<sim::SpiFlash> flash;
    std::shared_ptr<sim::SpiFlashLines> lines;
    std::shared_ptr<sim::AquantiaPhy> phy;
    std::shared_ptr<sim::ExternalPhyBus> bus;
    std::unique_ptr<TestModule> module;
};

TEST_F(AquantiaTest, DetectionByTheJedecAnswer) {
    struct Case {
        uint8_t bytes[3];
        UINT32 type;
        UINT32 size;
    };
    // The type joins the second and third id byte: 0x44 and 0x00 give 0x4400. The last row is an
    // id the driver does not support, for which it must report size 0.
    const Case cases[] = {{{0x1F, 0x44, 0x00}, 0x4400, 0x80000},
                          {{0x1F, 0x43, 0x00}, 0x4300, 0x40000},
                          {{0xEF, 0x40, 0x13}, 0x4013, 0x80000},
                          {{0xC2, 0x20, 0xFF}, 0x20FF, 0x200000},
                          {{0x20, 0x20, 0x15}, 0x2015, 0}};
    ASSERT_EQ(HuxEnableDebugPrint(0x80000), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " "
                                        << int(c.bytes[2]));
        BuildFlash(Chip(c.bytes[0], c.bytes[1], c.bytes[2]));
        // Starting from 0xDEAD shows that the call writes the size even when it fails, since the
        // last row expects 0.
        UINT32 size = 0xDEAD;
        const HUX_STATUS status = HuxGetPhyFlashSize(handle(), &size);
        const HUX_PHY_FLASH_INFO& info = (*module)->PhyInfo.FlashInfo;
        EXPECT_EQ(info.Vendor, c.bytes[0]);
        EXPECT_EQ(info.Type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(status, c.size != 0 ? 0u : 0xC86A200Du);
        EXPECT_EQ(info.Detected, c.size != 0 ? TRUE : FALSE);
        // Ownership was prepared and given back: the processor restarted.
        EXPECT_EQ(info.FlashAcquired, FALSE);
        // The whole sequence is compared, in order. It has to be the same for the unsupported id,
        // so a failed detection may not return before ownership is released.
        EXPECT_EQ(phy->writes_to(30, 0xC001), (std::vector<uint16_t>{0x0041, 0x0041, 0x8041, 0x0040}));
        EXPECT_EQ(phy->get(30, 0xC452), 0);
    }
    EXPECT_NE(Log().find("PHY flash is not available.\n"), std::string::npos);
}

TEST_F(AquantiaTest, ThreeHundredBytesAreTwoPages) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    // The flash must be blank first, because the write below does not erase (FALSE) and the bytes
    // behind the image are expected to be 0xFF.
    std::fill(flash->bytes().begin(), flash->bytes().end(), 0xFF);
    // 300 bytes are one full page of 256 and 44 bytes of a second one. The rest of the second page
    // is padded.
    std::vector<UINT8> image(300);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i ^ 0x5C);
    ASSERT_EQ(HuxWritePhyFlashImage(handle(), image.data(), 300, FALSE, Progress), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash->bytes().begin()));
    for (size_t i = 300; i < 512; ++i)
        ASSERT_EQ(flash->bytes()[i], 0xFF) << i;
    // Words begin at indexes that are multiples of 4, and i ^ 0x5C keeps the low two bits clear
    // there. No continued entry can therefore start with 0x02 and disturb the count.
    EXPECT_EQ(CommandsWithOpcode(0x02), 2u) << "two page programs";
    // The second page's last words went out as 0xFF; 64 commands a page.
    size_t page_commands = 0;
    // The mask drops bit 10, so both 0xC402, which keeps the flash selected, and the closing
    // 0xC002 are counted. A page of 256 bytes takes 64 commands of 4 bytes, two pages 128.
    for (const auto& c : phy->commands())
        page_commands += (c & 0xFBFFu) == 0xC002;
    EXPECT_EQ(page_commands, 128u);
    std::vector<uint8_t> last;
    // A closed entry with 4 bytes is the end of a page program. The loop overwrites the first
    // page's end with the second's, which is padding.
    for (const auto& t : phy->transactions())
        if (t.out.size() == 4 && t.closed)
            last = t.out;
    EXPECT_EQ(last, std::vector<uint8_t>(4, 0xFF)) << "the last word of the second page";
    // 256 of 300 bytes are 85 percent after the first page, and 100 follows the second. The last
    // 100 is a separate call at the end of the whole operation.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 85, 100, 100}));
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.FlashAcquired, FALSE);
    // Read back through the image read.
    std::vector<UINT8> back(300);
    ASSERT_EQ(_HuxAquantiaReadPhyFlashImage(handle(), back.data(), 300, nullptr), 0u);
    EXPECT_EQ(back, image);
    // The public calls want a buffer of the flash's size.
    EXPECT_EQ(HuxReadPhyFlashImage(handle(), back.data(), 300, nullptr), 1u);
    // One byte more than the flash holds is refused. The write of 300 bytes above was accepted, so
    // a write may be shorter than the flash, while the public read of 300 is not.
    EXPECT_EQ(HuxWritePhyFlashImage(handle(), image.data(), 0x80001, FALSE, nullptr), 1u);
}

// A progress callback that leaves the PHY's NVR interface busy for good
// once the read has begun.
sim::AquantiaPhy* g_phy_to_stall = nullptr;
// Works once: the first call sets the fault and clears the pointer, later calls just record the
// percentage. The pointer is a global since the callback has no context.
void StallThePhy(UINT32 percent) {
    Progress(percent);
    if (g_phy_to_stall != nullptr)
        g_phy_to_stall->set_nvr_never_idle(true);
    g_phy_to_stall = nullptr;
}

TEST_F(AquantiaTest, AReadThatFailsStillEndsWithTheLastProgressCallback) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    std::vector<UINT8> back(300);
    g_phy_to_stall = phy.get();
    EXPECT_NE(_HuxAquantiaReadPhyFlashImage(handle(), back.data(), 300, StallThePhy), 0u);
    EXPECT_EQ(g_phy_to_stall, nullptr);
    // The 0 comes before the first transfer and the 100 ends the call even though the read failed.
    // No value lies between them because no block was completed.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 100}));
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.FlashAcquired, FALSE) << "ownership given back";
    g_progress.clear();
}

TEST_F(AquantiaTest, EraseAndItsErrorBit) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    UINT32 size = 0;
    // Asking for the size runs the detection, which fills in the flash information before the
    // erase is requested.
    ASSERT_EQ(HuxGetPhyFlashSize(handle(), &size), 0u);
    ASSERT_EQ(HuxErasePhyFlash(handle()), 0u);
    EXPECT_EQ(flash->bytes()[0x100], 0xFF);
    EXPECT_EQ(CommandsWithOpcode(0xC7), 1u);
    // The flash reports an erase error in its status bit 5.
    lines->set_status_bits(0x20);
    ASSERT_EQ(HuxEnableDebugPrint(0x80000), 0u);
    // The erase command itself goes through; the error is found in the status read afterwards.
    // Ownership must be released on this path as well, which the last check covers.
    EXPECT_EQ(HuxErasePhyFlash(handle()), 0xC86A2025u);
    EXPECT_NE(Log().find("Erase error.\n"), std::string::npos);
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.FlashAcquired, FALSE);
    // An image write can erase first.
    lines->set_status_bits(0);
    std::vector<UINT8> image(16, 0x00);
    flash->bytes()[0] = 0x00;
    // This byte shows whether the erase took place. Programming can clear bits but not set them,
    // so 0xF0 over 0x0F would give 0x00; after an erase it gives 0xF0.
    flash->bytes()[1] = 0x0F;
    image[1] = 0xF0;
    ASSERT_EQ(HuxWritePhyFlashImage(handle(), image.data(), 16, TRUE, nullptr), 0u);
    EXPECT_EQ(flash->bytes()[1], 0xF0);
}

TEST_F(AquantiaTest, ADataFlashWithTheWrongPageSize) {
    auto data_flash = std::make_shared<sim::DataFlash>(0x80000, false);
    // The DataFlash is the SPI target itself, with no SpiFlashLines in between. It starts with
    // pages that are not a power of two.
    Build(data_flash);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetPhyFlashSize(handle(), &size), 0u);
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.Type, 0x2400u);
    ASSERT_EQ(HuxEnableDebugPrint(0x80000), 0u);
    // Detection succeeds with the wrong page size, but taking ownership does not: it sends the
    // sequence that changes the page size and then fails, because the new setting waits for a
    // power cycle.
    EXPECT_EQ(HuxAcquirePhyFlashOwnership(handle()), 0xC86A2051u);
    EXPECT_TRUE(data_flash->power_of_two_pending());
    EXPECT_NE(Log().find("PowerOn reset is required.\n"), std::string::npos);
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.FlashAcquired, FALSE);
    // After a power cycle the flash takes images, without write enables.
    data_flash->power_cycle();
    std::vector<UINT8> image(40);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i + 1);
    // Now that the page size is right the same flash is usable, without a new detection. The 40
    // bytes fit in one page, so a single program is expected besides the erase asked for by TRUE.
    ASSERT_EQ(_HuxAquantiaWritePhyFlashImage(handle(), image.data(), 40, TRUE, nullptr), 0u);
    EXPECT_EQ(data_flash->erases(), 1u);
    EXPECT_EQ(data_flash->page_programs(), 1u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), data_flash->bytes().begin()));
    EXPECT_EQ(CommandsWithOpcode(0x06), 0u);
    // Opcode 0x82 replaces the 0x02 of the serial flash, and no 0x06 comes before it. The image
    // values do not put either opcode at the start of a word.
    EXPECT_EQ(CommandsWithOpcode(0x82), 1u);
}

TEST_F(AquantiaTest, WordsAreBigEndian) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    flash->bytes()[0x10] = 0x12;
    flash->bytes()[0x11] = 0x34;
    flash->bytes()[0x12] = 0x56;
    flash->bytes()[0x13] = 0x78;
    UINT16 word = 0;
    ASSERT_EQ(HuxReadPhyFlash16(handle(), 0x10, &word), 0u);
    // The byte at the lowest address is the most significant: 0x12 at 0x10 and 0x34 at 0x11 make
    // 0x1234.
    EXPECT_EQ(word, 0x1234);
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadPhyFlash32(handle(), 0x10, &dword), 0u);
    EXPECT_EQ(dword, 0x12345678u);
    UINT8 byte = 0;
    // Valid offsets end at 0x7FFFF, one below the size.
    EXPECT_EQ(HuxReadPhyFlash8(handle(), 0x80000, &byte), 1u) << "the flash's size is out of range";
    // The writers split the same way, high part first: each byte a
    // one-byte page program of its own, with its address, so the flash
    // takes it.
    phy->clear_log();
    ASSERT_EQ(HuxWritePhyFlash16(handle(), 0x20, 0xABCD), 0u);
    std::vector<std::vector<uint8_t>> writes;
    for (const auto& t : phy->transactions())
        if (!t.out.empty() && t.out[0] == 0x02)
            writes.push_back(t.out);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x20, 0xAB}));
    EXPECT_EQ(writes[1], (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x21, 0xCD}));
    EXPECT_EQ(flash->bytes()[0x20], 0xAB);
    EXPECT_EQ(flash->bytes()[0x21], 0xCD);
    ASSERT_EQ(HuxReadPhyFlash16(handle(), 0x20, &word), 0u);
    EXPECT_EQ(word, 0xABCD) << "read back";
}

TEST_F(AquantiaTest, ResetAndVersion) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    ASSERT_EQ(HuxEnableDebugPrint(0x10000), 0u);
    ASSERT_EQ(_HuxAquantiaResetPhy(handle()), 0u);
    // The part clears its reset bit on the third read, which the driver reports as 300 ms of
    // waiting.
    EXPECT_NE(Log().find("PHY reset is done after 300 ms.\n"), std::string::npos);
    // A hundred reads are more than the driver is willing to poll, so the reset times out after at
    // least 1.5 virtual seconds. The version query afterwards still works.
    phy->set_reset_reads(100);
    const uint64_t start = host.now_ns();
    EXPECT_EQ(_HuxAquantiaResetPhy(handle()), 0xC86A0004u);
    EXPECT_EQ(host.now_ns() - start >= 1500000000ull, true);
    UINT16 version = 0;
    ASSERT_EQ(HuxGetPhyFirmwareVersion(handle(), &version), 0u);
    EXPECT_EQ(version, 0x0305);
}

TEST_F(AquantiaTest, InterfaceFaultsEndInBoundedTime) {
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    phy->set_nvr_never_idle(true);
    uint64_t start = host.now_ns();
    EXPECT_EQ(HuxAcquirePhyFlashOwnership(handle()), 0xC86A0004u);
    // The lower bound matters as much as the upper one: it shows that the driver used up all its
    // polls instead of giving up early.
    EXPECT_GE(host.now_ns() - start, 3000000000ull) << "300 polls 10 ms apart";
    EXPECT_LT(host.now_ns() - start, 4000000000ull);
    // A start bit that never clears: the detection gives up after 500 ms.
    BuildFlash(Chip(0xEF, 0x40, 0x13));
    // BuildFlash() has replaced the PHY, so the busy fault from above is gone and the stuck start
    // bit is tested on its own.
    phy->set_start_stuck(true);
    start = host.now_ns();
    UINT32 size = 0;
    // Detection turns the timeout into its own "no flash" status. The byte read below passes on
    // the timeout code 0xC86A0004 instead.
    EXPECT_EQ(HuxGetPhyFlashSize(handle(), &size), 0xC86A200Du);
    EXPECT_LT(host.now_ns() - start, 2000000000ull);
    // And a byte read after 1 s.
    (*module)->PhyInfo.FlashInfo.Detected = TRUE;
    (*module)->PhyInfo.FlashInfo.Size = 0x80000;
    // Detected and Size were set by hand because the detection failed; the read can then reach the
    // interface and run into the stuck bit there.
    start = host.now_ns();
    UINT8 byte = 0;
    EXPECT_EQ(_HuxAquantiaReadPhyFlash8(handle(), 0, &byte), 0xC86A0004u);
    EXPECT_EQ((*module)->PhyInfo.FlashInfo.FlashAcquired, FALSE);
}

// ---- the Cortina-style PHY ------------------------------------------------------------------------

int g_phy_acquires = 0;
// The slots take plain function pointers, so the lambdas in SetUp cannot capture anything and have
// to count through globals. Tests compare the two counters to see that each acquire was given
// back.
int g_phy_releases = 0;

// Fixture for the Cortina-style PHY. SetUp fills the slots common to both buses, but attaches no
// PHY: a test must call UseMdio() or UseI2c(), which add the chip and the matching register and
// detection functions.
class CortinaTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        g_progress.clear();
        g_phy_acquires = g_phy_releases = 0;
        cortina = std::make_shared<sim::CortinaPhy>();
        bus = std::make_shared<sim::ExternalPhyBus>();
        module = std::make_unique<TestModule>(host);
        // The module starts at PHY address 0, which need not be where the chip is attached.
        // Finding the real address is the job of the detection.
        module->AddPhyBus(bus, 0);
        HUX_NDI_FUNCTION_TABLE& t = module->table();
        t.HuxFuncWritePhyEeprom8 = _HuxCortinaWritePhyEeprom8;
        t.HuxFuncWritePhyEepromImage = _HuxCortinaWritePhyEepromImage;
        t.HuxFuncReadPhyEeprom8 = _HuxCortinaReadPhyEeprom8;
        t.HuxFuncReadPhyEepromImage = _HuxCortinaReadPhyEepromImage;
        t.HuxFuncErasePhyEeprom = _HuxCortinaErasePhyEeprom;
        t.HuxFuncGetPhyFirmwareVersion = _HuxCortinaGetPhyFirmwareVersion;
        t.HuxFuncAcquirePhyFlashOwnership = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS {
            ++g_phy_acquires;
            return 0;
        };
        t.HuxFuncReleasePhyFlashOwnership = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS {
            ++g_phy_releases;
            return 0;
        };
    }
    void TearDown() override {
        module.reset();
        StartedLibraryTest::TearDown();
    }
    // Over MDIO, as the fill gives device 0x15CE.
    void UseMdio(unsigned address) {
        // The chip goes on whichever bus the fixture holds at this moment. A test that wants an
        // empty or a new bus has to replace it before calling this.
        bus->attach_mdio(address, cortina);
        module->table().HuxFuncReadPhyRegister16 = _HuxCortinaReadMdioPhyRegister16;
        module->table().HuxFuncWritePhyRegister16 = _HuxCortinaWriteMdioPhyRegister16;
        module->table().HuxFuncDetectPhyEeprom = _HuxCortinaDetectMdioPhyEeprom;
    }
    // Over I2C, as the fill gives device 0x15AC.
    void UseI2c(uint8_t address) {
        bus->attach_i2c(address, cortina);
        module->table().HuxFuncReadPhyRegister16 = _HuxCortinaReadI2CPhyRegister16;
        module->table().HuxFuncWritePhyRegister16 = _HuxCortinaWriteI2CPhyRegister16;
        module->table().HuxFuncGetPhyAddress = _HuxCortinaGetI2CPhyAddress;
        module->table().HuxFuncDetectPhyEeprom = _HuxCortinaDetectI2CPhyEeprom;
    }
    HUX_ADAPTER_HANDLE handle() const { return module->handle(); }
    std::shared_ptr<sim::CortinaPhy> cortina;
    std::shared_ptr<sim::ExternalPhyBus> bus;
    std::unique_ptr<TestModule> module;
};

TEST_F(CortinaTest, FoundOnMdio) {
    UseMdio(5);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetPhyEepromSize(handle(), &size), 0u);
    // The size is 0xFFFF, not 0x10000, so the last offset the public calls accept is 0xFFFE. The
    // read at 0xFFFF below is refused for that reason.
    EXPECT_EQ(size, 0xFFFFu);
    EXPECT_EQ((*module)->PhyInfo.PhyAddress, 5u);
    EXPECT_EQ((*module)->PhyInfo.EepromInfo.Detected, TRUE);
    // One read at the adapter's address (0), then addresses 0 to 5.
    EXPECT_EQ(bus->mdio_reads(), 7u);
    EXPECT_EQ(module->phy_address, 5u);
    // The EEPROM through the public calls.
    ASSERT_EQ(HuxWritePhyEeprom8(handle(), 0x1234, 0x9C), 0u);
    EXPECT_EQ(cortina->eeprom()[0x1234], 0x9C);
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadPhyEeprom8(handle(), 0x1234, &byte), 0u);
    EXPECT_EQ(byte, 0x9C);
    // One acquire for the write and one for the read; the detection took none.
    EXPECT_EQ(g_phy_acquires, 2);
    EXPECT_EQ(g_phy_releases, 2);
    EXPECT_EQ(HuxReadPhyEeprom8(handle(), 0xFFFF, &byte), 1u);
    UINT16 version = 0;
    ASSERT_EQ(HuxGetPhyFirmwareVersion(handle(), &version), 0u);
    EXPECT_EQ(version, 0x0101);
}

TEST_F(CortinaTest, AFailedMdioSearchKeepsThePhyAddress) {
    module->table().HuxFuncDetectPhyEeprom = _HuxCortinaDetectMdioPhyEeprom;
    // The chip is not attached, so the search finds nothing. Starting from 7 and not from the 0
    // given to AddPhyBus shows that the earlier address is kept rather than reset.
    module->phy_address = 7;
    EXPECT_EQ(_HuxCortinaDetectMdioPhyEeprom(handle()), 1u);
    EXPECT_EQ(module->phy_address, 7u);
    EXPECT_EQ((*module)->PhyInfo.EepromInfo.Detected, FALSE);
}

TEST_F(CortinaTest, FoundOnI2c) {
    UseI2c(0xA4);
    ASSERT_EQ(HuxEnableDebugPrint(0x200), 0u);
    UINT32 size = 0;
    ASSERT_EQ(HuxGetPhyEepromSize(handle(), &size), 0u);
    EXPECT_EQ(size, 0xFFFFu);
    EXPECT_EQ(HuxGetPhyAddress(handle()), 0xA4u);
    // 0xA4 / 2 + 1 is 83 even addresses from 0 to 0xA4, and the first try at 0xBE makes 84 reads.
    EXPECT_EQ(bus->i2c_reads(), 1u + 0xA4 / 2 + 1) << "0xBE first, then 0, 2, ... 0xA4";
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Detected Cortina PHY at address 0x00A4\n"),
              std::string::npos);
    ASSERT_EQ(HuxWritePhyEeprom8(handle(), 3, 0x77), 0u);
    EXPECT_EQ(cortina->eeprom()[3], 0x77);
    // At its usual address it is found at once.
    bus = std::make_shared<sim::ExternalPhyBus>();
    // The new bus has no chip at 0xA4 and its read count starts at 0, so the single read expected
    // below belongs to this detection alone.
    module->AddPhyBus(bus, 0);
    UseI2c(0xBE);
    EXPECT_EQ(_HuxCortinaDetectI2CPhyEeprom(handle()), 0u);
    EXPECT_EQ(bus->i2c_reads(), 1u);
    // Nowhere.
    bus = std::make_shared<sim::ExternalPhyBus>();
    module->AddPhyBus(bus, 0);
    // UseI2c() is not called here, as it would attach the chip again. The register slots it filled
    // earlier are still in place.
    module->table().HuxFuncGetPhyAddress = _HuxCortinaGetI2CPhyAddress;
    EXPECT_EQ(_HuxCortinaDetectI2CPhyEeprom(handle()), 1u);
    // The first try at 0xBE plus all 128 even addresses from 0 to 0xFE.
    EXPECT_EQ(bus->i2c_reads(), 129u);
}

TEST_F(CortinaTest, AnImageBecomesValidOnlyWhenComplete) {
    UseMdio(2);
    (*module)->PhyInfo.PhyAddress = 2;
    std::vector<UINT8> image(1200);
    // Byte 0 of this pattern is 1. That matters because a 0 there marks an incomplete image, and
    // the two cases must differ.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i * 5 + 1);
    cortina->fail_write_at(700);
    EXPECT_EQ(_HuxCortinaWritePhyEepromImage(handle(), image.data(), 1200, FALSE, nullptr), 0xC86A200Cu);
    EXPECT_EQ(cortina->eeprom()[0], 0) << "byte 0 stays 0";
    EXPECT_EQ(cortina->eeprom()[699], image[699]);
    // Writing stops at the failing byte 700: byte 699 has its new value and 701 is still blank.
    EXPECT_EQ(cortina->eeprom()[701], 0xFF);
    EXPECT_EQ(g_phy_acquires, g_phy_releases);

    cortina->fail_write_at(-1);
    g_phy_acquires = g_phy_releases = 0;
    // Remembers how many control writes the failed attempt left in the log, so that just those of
    // the second attempt are compared.
    const size_t controls = cortina->control_writes().size();
    ASSERT_EQ(_HuxCortinaWritePhyEepromImage(handle(), image.data(), 1200, FALSE, Progress), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), cortina->eeprom().begin()));
    // 1200 bytes split into 512, 512 and 176, hence three rounds of acquire and release.
    EXPECT_EQ(g_phy_acquires, 3) << "given up every 512 bytes";
    EXPECT_EQ(g_phy_releases, 3);
    std::vector<std::pair<uint16_t, uint16_t>> writes;
    for (size_t i = controls; i < cortina->control_writes().size(); ++i)
        writes.emplace_back(cortina->control_writes()[i].reg, cortina->control_writes()[i].value);
    // The order is part of the check, not just the values: these are all the control writes of a
    // successful image write.
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, uint16_t>>{
                          {0x0011, 1}, {0x0011, 0}, {0x0014, 0xD232}, {0x000D, 0xDEAD}}));
    // Reported each 256 bytes and rounded down: 256 of 1200 is 21, 512 is 42, 768 is 64, 1024 is
    // 85, and the end is 100.
    EXPECT_EQ(g_progress, (std::vector<UINT32>{21, 42, 64, 85, 100}));
    // Read back.
    std::vector<UINT8> back(1200);
    ASSERT_EQ(_HuxCortinaReadPhyEepromImage(handle(), back.data(), 1200, nullptr), 0u);
    EXPECT_EQ(back, image);
    // Erase: byte 0 only.
    ASSERT_EQ(HuxErasePhyEeprom(handle()), 0u);
    EXPECT_EQ(cortina->eeprom()[0], 0);
    EXPECT_EQ(cortina->eeprom()[1], image[1]);
}

TEST_F(CortinaTest, AnEmptyImageWritesNothing) {
    UseMdio(2);
    UINT8 byte = 0;
    const size_t controls = cortina->control_writes().size();
    // The buffer pointer is valid, so the length of 0 alone causes the refusal. It comes before
    // ownership is taken and before any register or EEPROM write.
    EXPECT_EQ(_HuxCortinaWritePhyEepromImage(handle(), &byte, 0, FALSE, nullptr), 1u);
    EXPECT_EQ(cortina->byte_writes(), 0u);
    EXPECT_EQ(cortina->control_writes().size(), controls);
    EXPECT_EQ(g_phy_acquires, 0);
}

TEST_F(CortinaTest, AnEngineThatNeverCompletes) {
    UseMdio(2);
    (*module)->PhyInfo.PhyAddress = 2;
    cortina->set_never_complete(true);
    UINT8 byte = 0;
    const uint64_t start = host.now_ns();
    // Read and write report a stuck engine with different codes; the write uses the same one as
    // the image write that failed above. Both must release the PHY after the timeout.
    EXPECT_EQ(_HuxCortinaReadPhyEeprom8(handle(), 0, &byte), 0xC86A2029u);
    EXPECT_LT(host.now_ns() - start, 1000000000ull);
    EXPECT_EQ(_HuxCortinaWritePhyEeprom8(handle(), 0, 1), 0xC86A200Cu);
    EXPECT_EQ(g_phy_acquires, g_phy_releases);
}

} // namespace
} // namespace phy_flash_test
