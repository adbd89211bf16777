// NVM words of the older gigabit families through the public calls, one
// case per NVM kind (Microwire of 64 and 256 words, bit-banged SPI with 8-
// and 16-bit addresses, EERD reads with SPI or EEWR writes, the on-board
// NVM flash): reads, writes read back, the checksum update, the words that
// change and those that do not, the family's word fix-ups, the second
// port's address, and every semaphore and grant given back, also after a
// failure.
#include <cstring>

#include "legacy_fixture.h"

// Its own namespace: the program's sources are compiled in batches.
namespace legacy_nvm_test {
namespace {

using hux_test::LegacyMachineTest;
using Board = sim::LegacyGigabitBoard;

UINT16 Sum(const std::vector<uint16_t>& words) {
    UINT16 sum = 0;
    for (size_t i = 0; i < 0x40; ++i)
        sum = static_cast<UINT16>(sum + words[i]);
    return sum;
}

// Nothing held: the SWSM bits, the EECD request, SW_FW_SYNC's software half
// and the MDIO ownership bit are all clear.
void ExpectNothingHeld(sim::LegacyGigabitBoard& board) {
    EXPECT_EQ(board.get(Board::kSwsm) & 0x3u, 0u);
    EXPECT_EQ(board.get(Board::kEecd) & Board::kEecdReq, 0u);
    EXPECT_EQ(board.get(Board::kSwFwSync) & 0xFFFFu, 0u);
    EXPECT_EQ(board.get(Board::kExtcnfCtrl) & Board::kExtcnfOwner, 0u);
}

struct KindCase {
    const char* kind;
    uint16_t device_id;
    bool nvm_flash;
    UINT32 words;
};

const KindCase kKinds[] = {
    {"Microwire 64", 0x1004, false, 64},          {"Microwire 256", 0x1013, false, 256},
    {"SPI, 8-bit addresses", 0x1076, false, 256}, {"SPI, EERD reads", 0x105E, false, 1024},
    {"SPI with fix-ups", 0x1096, false, 1024},    {"EERD and EEWR", 0x108B, false, 1024},
    {"on-board NVM flash", 0x108B, true, 2048},
};

TEST_F(LegacyMachineTest, WordsOfEveryNvmKind) {
    uint8_t bus = 2;
    for (const KindCase& c : kKinds)
        AddLegacy(c.device_id, bus++, {{"functions", 1}, {"nvm_flash", c.nvm_flash}});
    StartWithDriver();
    // Every board opens from its location of one scan.
    const std::vector<HUX_DEVICE_LOCATION> scanned = hux_test::ScanLocations();
    bus = 2;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.kind);
        auto& card = *static_cast<sim::LegacyGigabitCard*>(machine->boards()[bus - 2].get());
        sim::LegacyGigabitBoard& board = *card.registers[0];
        HUX_ADAPTER_HANDLE handle = OpenOrFail(scanned, bus++);
        ASSERT_NE(handle, nullptr);
        UINT32 size = 0;
        ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
        EXPECT_EQ(size, c.words);
        const std::vector<uint16_t> before = board.nvm();
        UINT16 value = 0;
        EXPECT_EQ(HuxReadEeprom16(handle, 0x05, &value), 0u);
        EXPECT_EQ(value, before[0x05]);
        EXPECT_EQ(HuxReadEeprom16(handle, c.words - 1, &value), 0u);
        EXPECT_EQ(HuxReadEeprom16(handle, c.words, &value), HUX_EEPROM_INDEX_OUT_OF_RANGE);
        ExpectNothingHeld(board);

        EXPECT_EQ(HuxWriteEeprom16(handle, 0x30, 0x1234), 0u);
        EXPECT_EQ(HuxReadEeprom16(handle, 0x30, &value), 0u);
        EXPECT_EQ(value, 0x1234);
        // The last word (on the 64-word part that is the checksum word,
        // which the update rewrites).
        const UINT32 last = c.words - 1 == 0x3F ? 0x3E : c.words - 1;
        EXPECT_EQ(HuxWriteEeprom16(handle, last, 0x5678), 0u);
        EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
        ExpectNothingHeld(board);
        const std::vector<uint16_t>& after = board.nvm();
        EXPECT_EQ(Sum(after), 0xBABA);
        for (size_t i = 0; i < after.size(); ++i) {
            if (i != 0x30 && i != 0x3F && i != last) {
                EXPECT_EQ(after[i], before[i]) << "word " << i;
            }
        }
        EXPECT_EQ(after[last], 0x5678);
        EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
        // The address of the NVM.
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
        EXPECT_EQ(mac[1] | mac[0] << 8, (before[0] >> 8) | (before[0] & 0xFF) << 8);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyMachineTest, FamilyFixUpsOfTheWrittenWords) {
    struct Case {
        uint16_t device_id;
        bool nvm_flash;
        UINT32 word;
        UINT16 given;
        UINT16 stored;
    };
    const Case cases[] = {
        {0x105E, false, 0x19, 0x0000, 0x1000}, {0x105E, false, 0x1B, 0xFFFF, 0xFC3F},
        {0x10D3, false, 0x1B, 0xFFFF, 0xFFBF}, {0x1096, false, 0x1B, 0xFFFF, 0xFC3F},
        {0x108B, true, 0x4A, 0xFFFF, 0xFFDF},  {0x1013, false, 0x1B, 0xFFFF, 0xFFFF},
    };
    uint8_t bus = 2;
    for (const Case& c : cases)
        AddLegacy(c.device_id, bus++, {{"functions", 1}, {"nvm_flash", c.nvm_flash}});
    StartWithDriver();
    // Every board opens from its location of one scan.
    const std::vector<HUX_DEVICE_LOCATION> scanned = hux_test::ScanLocations();
    bus = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " word " << c.word);
        auto& card = *static_cast<sim::LegacyGigabitCard*>(machine->boards()[bus - 2].get());
        HUX_ADAPTER_HANDLE handle = OpenOrFail(scanned, bus++);
        ASSERT_NE(handle, nullptr);
        // The write succeeds: its read-back is compared with what the
        // family wrote.
        EXPECT_EQ(HuxWriteEeprom16(handle, c.word, c.given), 0u);
        EXPECT_EQ(card.registers[0]->nvm()[c.word], c.stored);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyMachineTest, SecondPortsAddressEndsOneBitApart) {
    AddLegacy(0x1010, 2, {{"mac", "00:1B:21:0A:0B:0C"}});
    StartWithDriver();
    for (uint8_t function : {0, 1}) {
        HUX_ADAPTER_HANDLE handle = OpenOrFail(2, function);
        ASSERT_NE(handle, nullptr);
        UINT8 mac[6] = {};
        EXPECT_EQ(HuxReadMacAddressFromEeprom(handle, HUX_MAC_ADDRESS_LAN, mac), 0u);
        const UINT8 expected[6] = {0x00, 0x1B, 0x21, 0x0A, 0x0B, static_cast<UINT8>(0x0C ^ function)};
        EXPECT_EQ(std::memcmp(mac, expected, 6), 0) << int{function};
        EXPECT_EQ(HuxGetLanPort(handle), function);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

TEST_F(LegacyMachineTest, FailuresGiveTheGrantAndSemaphoresBack) {
    sim::LegacyGigabitCard& microwire = AddLegacy(0x1013, 2);
    sim::LegacyGigabitCard& spi = AddLegacy(0x1096, 3, {{"functions", 1}});
    sim::LegacyGigabitCard& eewr = AddLegacy(0x108B, 4);
    StartWithDriver();
    HUX_ADAPTER_HANDLE first = OpenOrFail(2);
    HUX_ADAPTER_HANDLE second = OpenOrFail(3);
    HUX_ADAPTER_HANDLE third = OpenOrFail(4);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    UINT32 size = 0;
    (void)HuxGetEepromSize(first, &size);
    (void)HuxGetEepromSize(second, &size);
    (void)HuxGetEepromSize(third, &size);
    // The grant withheld: the write fails, the request is taken back.
    microwire.registers[0]->faults().grant_withheld = true;
    EXPECT_EQ(HuxWriteEeprom16(first, 0x30, 0x1111), HUX_EEPROM_WRITE_FAILURE);
    ExpectNothingHeld(*microwire.registers[0]);
    // A Microwire part that never finishes its write.
    microwire.registers[0]->faults().grant_withheld = false;
    microwire.parts.microwire->set_write_never_completes(true);
    EXPECT_EQ(HuxWriteEeprom16(first, 0x30, 0x1111), HUX_EEPROM_WRITE_FAILURE);
    ExpectNothingHeld(*microwire.registers[0]);
    // The firmware holding the NVM: SW_FW_SYNC times out, nothing is left.
    spi.registers[0]->set_firmware_sync(0x1);
    EXPECT_EQ(HuxWriteEeprom16(second, 0x30, 0x1111), HUX_EEPROM_WRITE_FAILURE);
    ExpectNothingHeld(*spi.registers[0]);
    // EEWR never done; EERD never done.
    eewr.registers[0]->faults().eewr_never_done = true;
    EXPECT_EQ(HuxWriteEeprom16(third, 0x30, 0x1111), HUX_EEPROM_WRITE_FAILURE);
    eewr.registers[0]->faults().eerd_never_done = true;
    UINT16 value = 0;
    EXPECT_NE(HuxReadEeprom16(third, 0x30, &value), 0u);
    ExpectNothingHeld(*eewr.registers[0]);
}

TEST_F(LegacyMachineTest, TheOnBoardFlashKeepsItsWordsAcrossAPowerCycle) {
    sim::LegacyGigabitCard& card = AddLegacy(0x108B, 2, {{"nvm_flash", true}});
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(handle->EepromInfo.Type, HUX_EEPROM_EMULATED);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x30, 0xCAFE), 0u);
    EXPECT_EQ(HuxWriteEeprom16(handle, 0x700, 0xBEEF), 0u);
    // The words are in the shadow only until the checksum update commits.
    EXPECT_NE(card.parts.serial_flash->bytes()[0x60], 0xFE);
    EXPECT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(card.registers[0]->counters().commits, 1u);
    EXPECT_EQ(card.parts.serial_flash->bytes()[0x60], 0xFE);
    EXPECT_EQ(card.parts.serial_flash->bytes()[0xE01], 0xBE);
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    // Power off and on: the shadow comes back from the flash.
    card.registers[0]->nvm().assign(2048, 0x0000);
    card.registers[0]->reset();
    handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle, 0x30, &value), 0u);
    EXPECT_EQ(value, 0xCAFE);
    EXPECT_EQ(HuxReadEeprom16(handle, 0x700, &value), 0u);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(HuxValidateEepromChecksum(handle), 0u);
}

TEST_F(LegacyMachineTest, ABrokenChecksumSendsTheDetectionToItsTrial) {
    // Type 11 needs words 0x00-0x3F to sum to 0xBABA; without it the trial
    // writes its pattern into the last word and puts the word back.
    sim::LegacyGigabitCard& card = AddLegacy(0x1013, 2);
    std::vector<uint16_t>& words = card.registers[0]->nvm();
    words[0x3F] ^= 0x0001;
    words[0xFF] = 0x4242;
    StartWithDriver();
    HUX_ADAPTER_HANDLE handle = OpenOrFail(2);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->EepromInfo.ManuallyDetected);
    EXPECT_EQ(handle->EepromInfo.SizeInWords, 256u);
    EXPECT_EQ(words[0xFF], 0x4242);
    EXPECT_GT(card.parts.microwire->writes(), 0u);
    // Types up to 10 take the stored settings without a checksum.
    sim::LegacyGigabitCard& old = AddLegacy(0x1004, 3);
    old.registers[0]->nvm()[0x3F] ^= 0x0001;
    HUX_ADAPTER_HANDLE older = OpenOrFail(3);
    ASSERT_NE(older, nullptr);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetEepromSize(older, &size), 0u);
    EXPECT_FALSE(older->EepromInfo.ManuallyDetected);
    EXPECT_EQ(old.parts.microwire->writes(), 0u);
}

// A manageability pointer near the top of the 16-bit word space puts the
// ASF1 CRC word (pointer + 0xB7, module MAC type 40) or the four-port
// parts' sideband pointer word (pointer + 15) past it. Cut to 16 bits they
// would name word 7 or word 4, and the update would write a CRC into word
// 7's high byte, or after the word that word 4 points at. Neither the live
// NVM nor an image is written; the answer is the one for a word past the
// NVM, as for a CRC word inside the word space but past the NVM.
TEST_F(LegacyMachineTest, ManageabilityWordsPastTheWordSpaceAreNotWritten) {
    struct Case {
        const char* name;
        bool four_port; // the four-port board, else a board of module MAC type 40
        void (*arrange)(std::vector<uint16_t>& words);
    };
    const Case cases[] = {
        {"ASF1 CRC word past the word space", false,
         [](std::vector<uint16_t>& w) {
             w[0x13] = 0x0000; // not the mode that skips the ASF1 area
             w[0x44] = 0xFF50; // CRC word 0x10007
             w[7] = 0xAB12;
         }},
        {"ASF1 CRC word at the word space's end", false,
         [](std::vector<uint16_t>& w) {
             w[0x13] = 0x0000;
             w[0x44] = 0xFF48; // CRC word 0xFFFF
             w[7] = 0xAB12;
         }},
        {"sideband pointer word past the word space", true,
         [](std::vector<uint16_t>& w) {
             w[0x51] = 0xFFF5; // sideband pointer word 0x10004
             w[4] = 0x0300;    // where word 4 would point
             w[0x300] = 2;
             w[0x301] = 0xABCD;
             w[0x302] = 0x1111;
             w[0x303] = 0x2222;
         }},
    };
    AddLegacy(0x1096, 2, {{"functions", 1}});
    sim::GigabitServerBoard& quarrin = AddQuarrin(3);
    StartWithDriver();
    auto& legacy = *static_cast<sim::LegacyGigabitCard*>(machine->boards()[0].get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HUX_ADAPTER_HANDLE handle = OpenOrFail(c.four_port ? 3 : 2);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->HuxMacType, c.four_port ? 65u : 40u);
        std::vector<uint16_t>& words = c.four_port ? quarrin.eeprom->words() : legacy.registers[0]->nvm();
        c.arrange(words);
        UINT32 size = 0;
        ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
        std::vector<uint16_t> image(words.begin(), words.begin() + size);
        const std::vector<uint16_t> image_before = image;
        EXPECT_EQ(HuxUpdateManageabilityCrcs(handle, image.data(), size), HUX_EEPROM_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(image, image_before);
        EXPECT_EQ(HuxValidateManageabilityCrcs(handle, image.data(), size), HUX_EEPROM_INDEX_OUT_OF_RANGE);
        const std::vector<uint16_t> live_before = words;
        EXPECT_EQ(HuxUpdateManageabilityCrcs(handle, nullptr, 0), HUX_EEPROM_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(words, live_before);
        EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    }
}

} // namespace
} // namespace legacy_nvm_test
