// The EEPROM calls: log lines and the generic fallbacks for erasing, the
// part number and the MAC address on an adapter that serves only words.
#include "core_fixture.h"

namespace hux_test {
// Its own namespace: the program's sources are compiled in batches.
namespace nvm_test {
namespace {

// An NVM of words behind the word slots, as the simplest module serves it.
std::vector<UINT16> g_words;
// Indexes of the words that fail, for reading and writing alike.
std::vector<UINT32> g_failing;
// Counts attempts, including those that fail.
int g_writes = 0;

bool Fails(UINT32 word) { return std::find(g_failing.begin(), g_failing.end(), word) != g_failing.end(); }

// On failure the caller's value is left untouched, so what a failed word reads as is decided by
// the library and not here.
HUX_STATUS ReadWord(HUX_ADAPTER_HANDLE, UINT32 index, UINT16* value) {
    if (index >= g_words.size() || Fails(index))
        return 0xC86A200Au;
    *value = g_words[index];
    return 0;
}
HUX_STATUS WriteWord(HUX_ADAPTER_HANDLE, UINT32 index, UINT16 value) {
    // Counted before the checks, so that a test can tell a loop that went on after a failure from
    // one that stopped.
    ++g_writes;
    if (index >= g_words.size() || Fails(index))
        return 0xC86A200Cu;
    g_words[index] = value;
    return 0;
}
HUX_STATUS WordCount(HUX_ADAPTER_HANDLE, UINT32* size) {
    *size = static_cast<UINT32>(g_words.size());
    return 0;
}

class NvmTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The words and counters are globals, because the slots are plain functions without a
        // context. They outlive a test and have to be reset for each.
        g_words.assign(64, 0);
        g_failing.clear();
        g_writes = 0;
        table().HuxFuncReadEeprom16 = ReadWord;
        table().HuxFuncWriteEeprom16 = WriteWord;
        table().HuxFuncGetEepromSize = WordCount;
    }
};

// Word 0 holds the first two bytes: 0x2211 gives 0x11 and then 0x22.
TEST_F(NvmTest, MacAddressComesFromWordsZeroToTwoLowByteFirst) {
    g_words[0] = 0x2211;
    g_words[1] = 0x4433;
    g_words[2] = 0x6655;
    UINT8 mac[6] = {};
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle(), HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle(), HUX_MAC_ADDRESS_SAN, mac), 0xC86A2026u);
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle(), HUX_MAC_ADDRESS_BMC, mac), 0xC86A0003u);
    // A word that fails reads as zero; the answer is the last word's.
    g_failing = {1};
    // Word 1 fails but word 2 succeeds, so the call reports success with two zero bytes in the
    // middle. Only a failure of word 2 reaches the caller.
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle(), HUX_MAC_ADDRESS_LAN, mac), 0u);
    EXPECT_EQ(std::vector<UINT8>(mac, mac + 6), (std::vector<UINT8>{0x11, 0x22, 0, 0, 0x55, 0x66}));
    g_failing = {2};
    EXPECT_EQ(HuxReadMacAddressFromEeprom(handle(), HUX_MAC_ADDRESS_LAN, mac), 0xC86A200Au);
}

TEST_F(NvmTest, MacAddressIsWrittenAsThreeLittleEndianWords) {
    UINT8 mac[6] = {0x00, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(HuxWriteMacAddressToEeprom(handle(), HUX_MAC_ADDRESS_LAN, mac), 0u);
    // Bytes 0x00 and 0x1B form 0x1B00, the first byte in the low half, which mirrors the reading
    // order.
    EXPECT_EQ(g_words[0], 0x1B00);
    EXPECT_EQ(g_words[1], 0xAA21);
    EXPECT_EQ(g_words[2], 0xCCBB);
    EXPECT_EQ(HuxWriteMacAddressToEeprom(handle(), HUX_MAC_ADDRESS_SAN, mac), 0xC86A0003u);
}

TEST_F(NvmTest, PartNumberIsWordEightHighAndWordNineLow) {
    g_words[8] = 0x1234;
    g_words[9] = 0xABCD;
    UINT32 part = 0;
    EXPECT_EQ(HuxReadPartNumber(handle(), &part), 0u);
    EXPECT_EQ(part, 0x1234ABCDu);
    g_failing = {8};
    // The status is that of word 8. The low half is still read, and the failed half counts as 0.
    EXPECT_EQ(HuxReadPartNumber(handle(), &part), 0xC86A200Au);
    EXPECT_EQ(part, 0x0000ABCDu);
    g_failing = {9};
    // A failure of word 9 shows only in the zero low half of the number; the call itself answers
    // 0.
    EXPECT_EQ(HuxReadPartNumber(handle(), &part), 0u);
    EXPECT_EQ(part, 0x12340000u);
}

TEST_F(NvmTest, GenericEraseWritesEveryWordAndAnswersTheLast) {
    // Filled with a value other than the erased 0xFFFF, so a word that was not erased stands out.
    for (auto& word : g_words)
        word = 0x1234;
    g_failing = {5};
    EXPECT_EQ(HuxEraseEepromImage(handle()), 0u);
    // All 64 words were tried, the failing word 5 among them, so one failure does not stop the
    // loop.
    EXPECT_EQ(g_writes, 64);
    EXPECT_EQ(g_words[63], 0xFFFF);
    EXPECT_EQ(g_words[5], 0x1234);
    g_failing = {63};
    // Word 63 is the last one written, so its failure becomes the answer.
    EXPECT_EQ(HuxEraseEepromImage(handle()), 0xC86A200Cu);
}

TEST_F(NvmTest, EraseWithoutASizeWritesNothing) {
    table().HuxFuncGetEepromSize = [](HUX_ADAPTER_HANDLE, UINT32* size) -> HUX_STATUS {
        *size = 64;
        // The size is filled in but the status is a failure. The size must then not be used, and
        // the erase ends as not implemented without a write.
        return 0xC86A2009u;
    };
    EXPECT_EQ(HuxEraseEepromImage(handle()), 0xC86A0003u);
    EXPECT_EQ(g_writes, 0);
}

TEST_F(NvmTest, AModuleEraseIsUsedAndNotImplementedFallsBack) {
    // Only this status, not implemented, leads on to the generic erase, which then writes all 64
    // words.
    table().HuxFuncEraseEepromImage = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS { return 0xC86A0003u; };
    EXPECT_EQ(HuxEraseEepromImage(handle()), 0u);
    EXPECT_EQ(g_writes, 64);
    table().HuxFuncEraseEepromImage = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS { return 0xC86A200Cu; };
    EXPECT_EQ(HuxEraseEepromImage(handle()), 0xC86A200Cu);
    // Still 64 from the first call: another failure of the module's erase is final and starts no
    // word-by-word erase.
    EXPECT_EQ(g_writes, 64);
}

TEST_F(NvmTest, WordAccessLogsEachOutcome) {
    HuxEnableDebugPrint(0x40000);
    g_words[0x2F] = 0x0140;
    UINT16 value = 0;
    EXPECT_EQ(HuxReadEeprom16(handle(), 0x2F, &value), 0u);
    EXPECT_EQ(HuxWriteEeprom16(handle(), 70, 0xBEEF), 0xC86A200Cu);
    EXPECT_EQ(HuxWriteEeprom16(handle(), 3, 0xBEEF), 0u);
    table().HuxFuncReadEeprom16 = nullptr;
    EXPECT_EQ(HuxReadEeprom16(handle(), 4, &value), 0xC86A0003u);
    // A null handle is refused without a log line, which is why five calls leave four lines below.
    EXPECT_EQ(HuxReadEeprom16(nullptr, 4, &value), 0xC86A2001u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "Read 0x0140 from word 0x002f",
                           "Write to word 70 failed code c86a200c EEPROM write failure",
                           "Wrote 0xbeef to word 3",
                           "Read from word 4 failed code c86a0003 Not Implemented",
                       }));
}

TEST_F(NvmTest, BufferAndIpsomarCallsLogToo) {
    HuxEnableDebugPrint(0x40000);
    UINT16 words[4] = {};
    UINT32 id = 0;
    // No slot is set for reading a buffer, and there is no fallback to single words.
    EXPECT_EQ(HuxReadEepromBuffer16(handle(), 0x10, 4, words), 0xC86A0003u);
    table().HuxFuncWriteEepromBuffer16 = [](HUX_ADAPTER_HANDLE, UINT32, UINT32, UINT16*) -> HUX_STATUS { return 0; };
    EXPECT_EQ(HuxWriteEepromBuffer16(handle(), 0x10, 4, words), 0u);
    table().HuxFuncReadIpsomarId = [](HUX_ADAPTER_HANDLE, UINT32* value) -> HUX_STATUS {
        *value = 0x8000ABCD;
        return 0;
    };
    EXPECT_EQ(HuxReadIpsomarId(handle(), &id), 0u);
    EXPECT_EQ(HuxWriteIpsomarId(handle(), 0x1234), 0xC86A0003u);
    // The buffer failure line has no line end: the next line runs on.
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Only the start is compared, because the text of the next message follows on the same line.
    EXPECT_EQ(lines[0].rfind("Read from offset 0x0010 failed code c86a0003 Not Implemented", 0), 0u);
    EXPECT_NE(lines[0].find("Writen buffer of 0004 words from offset 0x0010"), std::string::npos);
    EXPECT_EQ(lines[1], "Read IpsomarId: 0x8000abcd");
    EXPECT_EQ(lines[2], "Write IpsomarId failed code C86A0003 Not Implemented");
}

TEST_F(NvmTest, EepromInfoAsksTheModuleForTheSizeWhileItIsUnknown) {
    // Static because a lambda stored in a plain function slot cannot capture a local. It is set to
    // 0 separately so that a repeated run starts afresh.
    static int queries = 0;
    queries = 0;
    table().HuxFuncGetEepromSize = [](HUX_ADAPTER_HANDLE handle, UINT32* size) -> HUX_STATUS {
        ++queries;
        // The module itself writes the size into the adapter record. The library tests this field,
        // so a module that filled only the output argument would be asked again.
        handle->EepromInfo.SizeInWords = 0x800;
        *size = 0x800;
        return 0;
    };
    HUX_EEPROM_INFORMATION* info = HuxGetEepromInfo(handle());
    // The answer points into the adapter record and is not a copy, so it is of use only as long as
    // the adapter is.
    ASSERT_EQ(info, &adapter->operator->()->EepromInfo);
    EXPECT_EQ(info->SizeInWords, 0x800u);
    (void)HuxGetEepromInfo(handle());
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(HuxGetEepromInfo(nullptr), nullptr);
}

TEST_F(NvmTest, ChecksumAndCrcUpdateRunsTheCrcsFirstAndAnswersTheChecksum) {
    static std::vector<std::string> order;
    order.clear();
    table().HuxFuncEvaluateManageabilityCrcs = [](HUX_ADAPTER_HANDLE, UINT16* image, UINT32 size,
                                                  BOOLEAN update) -> HUX_STATUS {
        // The null image, the size 0 and the update flag are checked inside the slot, and a
        // mismatch shows up as a wrong entry in the order.
        order.push_back(image == nullptr && size == 0 && update == TRUE ? "crcs" : "wrong arguments");
        return 0xC86A202Au;
    };
    table().HuxFuncUpdateEepromChecksum = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS {
        order.push_back("checksum");
        return 0;
    };
    // The CRC step failed with 0xC86A202A, yet the checksum step still ran and its 0 is the
    // answer. A caller does not learn of the CRC failure from this status.
    EXPECT_EQ(HuxUpdateEepromChecksumAndCrc(handle()), 0u);
    EXPECT_EQ(order, (std::vector<std::string>{"crcs", "checksum"}));
}

} // namespace
} // namespace nvm_test
} // namespace hux_test
