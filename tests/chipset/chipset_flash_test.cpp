// The chipset LAN's flash through the chipset's flash controller: the
// hardware-sequenced byte, word and dword slots and bank erases, an adapter
// opened without its controller, and the software-sequenced cycles
// (identification by each read-id opcode, an SST part's write enable,
// program, read and erases) and the flash descriptor's parse.
#include <array>

#include "module0/chip/tarsk_dornel8lan.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

class ChipsetFlashTest : public MachineTest {
  protected:
    void TearDown() override {
        for (const auto& [address, length] : mappings_)
            (void)HuxUnmapAddress(address, 0, length);
        MachineTest::TearDown();
    }

    HUX_ADAPTER_HANDLE OpenType(unsigned type, UINT32 flags = hux_test::kToolFlags) {
        board = &AddChipset(2, device_of_type(type));
        StartWithDriver();
        return OpenOrFail(board->functions().front(), flags);
    }

    uint8_t RegionByte(uint32_t offset) {
        return board->flash->bytes()[sim::platform_bank_address(board->layout, 0) + offset];
    }

    // Puts a controller over a flash chip of the test's choosing in place of
    // the board's, for the software-sequenced routines.
    std::shared_ptr<sim::SpiFlash> UseChip(HUX_ADAPTER_HANDLE handle, const sim::SpiFlashChip& chip) {
        auto flash = std::make_shared<sim::SpiFlash>(chip);
        controller = std::make_shared<sim::ChipsetFlashController>(flash, sim::ChipsetFlashController::Config{});
        const uint64_t physical = 0xFEC00000 + 0x10000 * mappings_.size();
        host.physical().add_device(physical, 0x1000, controller);
        void* address = nullptr;
        UINT32 length = 0x1000;
        EXPECT_EQ(HuxMmapAddress(&address, physical, &length), 0u);
        mappings_.push_back({address, length});
        _HuxOmbrelHw(handle)->flash_address = static_cast<UINT8*>(address);
        return flash;
    }

    sim::ChipsetMachineBoard* board = nullptr;
    std::shared_ptr<sim::ChipsetFlashController> controller;

  private:
    std::vector<std::pair<void*, UINT32>> mappings_;
};

TEST_F(ChipsetFlashTest, HardwareSequencedSlotsReadWriteAndEraseTheRegion) {
    HUX_ADAPTER_HANDLE handle = OpenType(22);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncReadFlash8, _HuxDornel8ReadFlash8);
    UINT8 byte = 0;
    UINT16 word = 0;
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadFlash8(handle, 1, &byte), 0u);
    EXPECT_EQ(byte, RegionByte(1));
    ASSERT_EQ(HuxReadFlash16(handle, 8, &word), 0u);
    EXPECT_EQ(word, RegionByte(8) | RegionByte(9) << 8);
    ASSERT_EQ(HuxReadFlash32(handle, 8, &dword), 0u);
    EXPECT_EQ(dword,
              static_cast<UINT32>(RegionByte(8) | RegionByte(9) << 8 | RegionByte(10) << 16 | RegionByte(11) << 24));
    EXPECT_EQ(HuxReadFlash8(handle, 0, nullptr), 1u);

    // Bank 1 is erased: programming lands byte by byte.
    ASSERT_EQ(HuxWriteFlash8(handle, 0x1000, 0x5A), 0u);
    ASSERT_EQ(HuxWriteFlash16(handle, 0x1002, 0x1234), 0u);
    ASSERT_EQ(HuxWriteFlash32(handle, 0x1004, 0xCAFEF00D), 0u);
    EXPECT_EQ(RegionByte(0x1000), 0x5A);
    EXPECT_EQ(RegionByte(0x1002), 0x34);
    EXPECT_EQ(RegionByte(0x1003), 0x12);
    EXPECT_EQ(RegionByte(0x1004), 0x0D);
    EXPECT_EQ(RegionByte(0x1007), 0xCA);

    // The region erase checks the range and then takes both banks; a bank
    // that does not erase is a failed write.
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0x1FFF, 4097), 1u) << "0x3000 bytes are more than the region";
    board->controller->faults().error_address = sim::platform_bank_address(board->layout, 1) + 0x10;
    EXPECT_EQ(HuxEraseFlashRegion(handle, 0, 0x1000), 0xC86A2051u);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0xC86A2051u);
    board->controller->faults().error_address = -1;
    EXPECT_EQ(HuxEraseFlashImage(handle), 0u);
    EXPECT_EQ(RegionByte(0), 0xFF);
    EXPECT_EQ(RegionByte(0x1000), 0xFF);

    // A failed read cycle.
    board->controller->faults().error_address = sim::platform_bank_address(board->layout, 0) + 4;
    EXPECT_EQ(HuxReadFlash8(handle, 4, &byte), 0xC86A2052u);
    EXPECT_EQ(HuxWriteFlash8(handle, 4, 0), 0xC86A2051u);
}

TEST_F(ChipsetFlashTest, WithoutItsControllerMappedTheFlashRoutinesFail) {
    // Opened without the NVM and flash flags: no controller is mapped.
    HUX_ADAPTER_HANDLE handle = OpenType(24, 0x00000001);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(_HuxOmbrelHw(handle)->flash_address, nullptr);
    UINT8 byte = 0;
    UINT32 dword = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0, &byte), 0xC86A2052u);
    EXPECT_EQ(HuxReadFlash32(handle, 0, &dword), 0xC86A2052u);
    EXPECT_EQ(HuxWriteFlash16(handle, 0, 0), 0xC86A2051u);
    EXPECT_EQ(HuxEraseFlashImage(handle), 0xC86A2051u);
    EXPECT_EQ(_HuxDornelFlashControlSSReadData(handle, 0, &byte), 0xC86A200Du);
    UINT16 id = 0;
    EXPECT_EQ(_HuxDornelFlashControlGetFlashId(handle, &id), 0xC86A200Du);
    EXPECT_EQ(_HuxDornelFlashControlInitSwSeq(handle), 0xC86A2010u);
    EXPECT_EQ(_HuxDornelDetectFlashComponents(handle), 0xC86A200Du);
}

// Each read-id opcode in turn, by a part that answers only that one.
TEST_F(ChipsetFlashTest, IdentificationTriesEachReadIdOpcodeInTurn) {
    HUX_ADAPTER_HANDLE handle = OpenType(22);
    ASSERT_NE(handle, nullptr);
    struct Case {
        const char* name;
        uint16_t id_90, id_ab, id_15;
        bool jedec;
        std::vector<uint8_t> tried;
        UINT16 id;
    };
    // A part that does not know the opcode leaves the line high: all ones
    // is no answer, and the next opcode follows. The menu gives the read-id
    // entry an address phase: the repeating answers of 0x15 and 0x9F run
    // through the three address bytes first, so 0x15's two bytes arrive in
    // the other order.
    const Case cases[] = {
        {"0x90", 0xEF13, 0xFFFF, 0xFFFF, false, {0x90}, 0xEF13},
        {"0xAB", 0xFFFF, 0xBF8E, 0xFFFF, false, {0x90, 0xAB}, 0xBF8E},
        {"0x15", 0xFFFF, 0xFFFF, 0x1F46, false, {0x90, 0xAB, 0x15}, 0x461F},
        {"0x9F", 0xFFFF, 0xFFFF, 0xFFFF, true, {0x90, 0xAB, 0x15, 0x9F}, 0xEF40},
        {"none", 0xFFFF, 0xFFFF, 0xFFFF, false, {0x90, 0xAB, 0x15, 0x9F}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SpiFlashChip chip;
        chip.manufacturer = 0xEF;
        chip.memory_type = 0x40;
        chip.capacity = 0x14;
        chip.jedec = c.jedec;
        chip.id_90 = c.id_90;
        chip.id_ab = c.id_ab;
        chip.id_15 = c.id_15;
        chip.id_repeats = true;
        UseChip(handle, chip);
        const HUX_STATUS status = _HuxDornelFlashControlInitSwSeq(handle);
        EXPECT_EQ(controller->software_opcodes(), c.tried);
        if (c.id == 0) {
            EXPECT_EQ(status, 0xC86A2010u);
            continue;
        }
        ASSERT_EQ(status, 0u);
        EXPECT_EQ(handle->FlashInfo.FlashId, c.id == 0x461F || c.id == 0xEF13 ? HUX_GENERIC_FLASH_ID : c.id);
        EXPECT_EQ(controller->read(0x96, 2), 0xFA6Fu);
        EXPECT_EQ(controller->read(0x9D, 1), c.tried.back()) << "the read-id entry";
    }
}

TEST_F(ChipsetFlashTest, SoftwareSequencedCyclesOnAnSstPart) {
    HUX_ADAPTER_HANDLE handle = OpenType(23);
    ASSERT_NE(handle, nullptr);
    sim::SpiFlashChip chip;
    chip.jedec = false;
    chip.id_90 = 0xBF8E; // SST 25VF080B
    chip.size = 0x100000;
    chip.protected_at_power_up = true;
    chip.erases = {{0x20, 0x1000}, {0xD8, 0x10000}, {0xC7, 0}};
    auto flash = UseChip(handle, chip);
    ASSERT_EQ(_HuxDornelFlashControlInitSwSeq(handle), 0u);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashId, 0xBF8E);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashSize, 0x100000u);
    EXPECT_EQ(controller->read(0x9E, 1), 0x20u) << "the small-sector erase opcode";
    EXPECT_EQ(controller->read(0x9F, 1), 0xD8u) << "the large-block erase opcode";
    EXPECT_EQ(controller->read(0x94, 2), 0x5006u) << "the prefix opcodes";

    // The SST part's write enable rewrites its status (the unprotect).
    ASSERT_NE(flash->status() & 0x3C, 0);
    ASSERT_EQ(_HuxDornelFlashControlWriteEnable(handle), 0u);
    EXPECT_EQ(flash->status() & 0x3C, 0);
    EXPECT_EQ(controller->software_opcodes().back(), 0x01);

    // Program and read back one byte, then erase two sectors and the chip.
    ASSERT_EQ(_HuxDornelFlashControlSSWriteData(handle, 0x2345, 0xA5), 0u);
    EXPECT_EQ(flash->bytes()[0x2345], 0xA5);
    UINT8 byte = 0;
    ASSERT_EQ(_HuxDornelFlashControlSSReadData(handle, 0x2345, &byte), 0u);
    EXPECT_EQ(byte, 0xA5);
    const uint64_t erases = flash->erases();
    ASSERT_EQ(HuxDornelFlashControlSSEraseRegion(handle, 0x2000, 0x1001), 0u);
    EXPECT_EQ(flash->erases() - erases, 2u);
    EXPECT_EQ(flash->bytes()[0x2345], 0xFF);
    EXPECT_EQ(HuxDornelFlashControlSSEraseRegion(handle, 0xFFFFF000, 0x2000), 0xC86A2001u);
    EXPECT_EQ(HuxDornelFlashControlSSEraseRegion(handle, 0, 0), 0xC86A2001u);
    ASSERT_EQ(HuxDornelFlashControlSSEraseFlash(handle), 0u);
    EXPECT_EQ(flash->erases() - erases, 2u + 16u) << "1 MiB in 64 KiB blocks";
    handle->FlashInfo.FlashChipInfo.LargeSectorSize = 0;
    ASSERT_EQ(HuxDornelFlashControlSSEraseFlash(handle), 0u);
    EXPECT_EQ(flash->erases() - erases, 18u) << "no large sector: nothing erased";
    ASSERT_EQ(HuxDornelFlashControlWriteDisable(handle), 0u);
    EXPECT_EQ(controller->software_opcodes().back(), 0x04);

    // The cycle: no budget is a timeout; an answer on the one allowed poll
    // counts.
    EXPECT_EQ(_HuxDornelFlashControlSSCycle(handle, 0), 0xC86A0004u);
    EXPECT_EQ(_HuxDornelFlashControlSSCycle(handle, 1), 0u);
    // A repeated id byte is read as a Winbond-style id.
    chip.id_90 = 0x1313;
    chip.id_repeats = true;
    chip.protected_at_power_up = false;
    UseChip(handle, chip);
    UINT16 id = 0;
    SW_SEQ_OPCODE_MENU menu{};
    menu.Opcodes.ReadId = 0x90;
    ASSERT_EQ(_HuxDornelFlashControlSSWriteOpcodeMenu(handle, &menu), 0u);
    ASSERT_EQ(_HuxDornelFlashControlSSWriteOpcodeTypes(handle, 0xFA6F), 0u);
    ASSERT_EQ(_HuxDornelFlashControlGetFlashId(handle, &id), 0u);
    EXPECT_EQ(id, 0xEF13);
}

TEST_F(ChipsetFlashTest, TheDescriptorGivesTheFlashSize) {
    HUX_ADAPTER_HANDLE handle = OpenType(22);
    ASSERT_NE(handle, nullptr);
    // With hardware sequencing the byte slot reads inside the LAN's region,
    // where no descriptor is.
    EXPECT_EQ(_HuxDornelDetectFlashComponents(handle), 0xC86A2010u);
    // Without a valid descriptor software sequencing is installed, and it
    // reads the flash from its start (through the menu the set-up writes).
    board->controller->config().descriptor_valid = false;
    ASSERT_EQ(_HuxDornelFlashControlInitSwSeq(handle), 0u);
    ASSERT_EQ(_HuxDornelDetectFlashComponents(handle), 0u);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncReadFlash8, _HuxDornelFlashControlSSReadData);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncEraseFlashRegion, HuxDornelFlashControlSSEraseRegion);
    EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x100000u);
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0x100000u);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashSize, 0x100000u);
    // The hardware-sequenced cycles now refuse.
    UINT16 word = 0;
    EXPECT_EQ(tarsk_read_flash_word_dornel8lan(_HuxOmbrelHw(handle), 0, &word), -TARSK_ERR_NVM);
}

} // namespace
} // namespace chipset_test
