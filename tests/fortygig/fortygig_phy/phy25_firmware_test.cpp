// The 25-gigabit PHY's engines and EEPROM: the SerDes and SBus versions by
// their interrupts, uploads of raw images and of an engine's block in a
// PHY firmware module (with the blocks that lie outside it), the CRC
// checks, the processor's program, the KR training logs; the EEPROM's
// bytes and images (only a whole EEPROM is read) and the
// firmware-assisted block transfers.
#include "phy_fixture.h"

namespace phy25_firmware_test {
namespace {

using fortygig_phy_test::kIoFailure;
using fortygig_phy_test::KordaneTest;
using fortygig_phy_test::kTimeout;

constexpr uint8_t kControl = 31;
constexpr uint16_t kReset = 0xF404;
constexpr HUX_STATUS kImageBad = 0xC86A2010u;

std::vector<UINT32> g_progress;
void Progress(UINT32 percent) { g_progress.push_back(percent); }

std::vector<UINT8> Bytes(size_t size, uint8_t seed) {
    std::vector<UINT8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<UINT8>(seed + 13 * i + (i >> 8));
    return bytes;
}

uint32_t Value32(const std::vector<UINT8>& bytes, size_t index) {
    return bytes[4 * index] | bytes[4 * index + 1] << 8 | bytes[4 * index + 2] << 16 |
           static_cast<uint32_t>(bytes[4 * index + 3]) << 24;
}

void PutWord(std::vector<UINT8>& bytes, size_t word, uint16_t value) {
    bytes[2 * word] = static_cast<UINT8>(value);
    bytes[2 * word + 1] = static_cast<UINT8>(value >> 8);
}

TEST_F(KordaneTest, EngineVersionsUploadsAndTrainingLogs) {
    HUX_ADAPTER_HANDLE handle = OpenKordane();
    ASSERT_NE(handle, nullptr);
    phy->serdes().version = 0x1234;
    phy->serdes().build = 0x5678;
    phy->sbus().version = 0x0102;
    phy->sbus().build = 0x0304;
    phy->set(kControl, 0x0000, 0x0042);
    UINT32 version = 0;
    ASSERT_EQ(_HuxZantorKordaneGetFirmwareVersionEx(handle, HUX_FW_MODULE_SERDES, &version), 0u);
    EXPECT_EQ(version, 0x12345678u);
    ASSERT_EQ(_HuxZantorKordaneGetFirmwareVersionEx(handle, HUX_FW_MODULE_SBUS, &version), 0u);
    EXPECT_EQ(version, 0x01020304u);
    ASSERT_EQ(_HuxZantorKordaneGetFirmwareVersionEx(handle, HUX_FW_MODULE_TASQUEL, &version), 0u);
    EXPECT_EQ(version, 0x00420000u);
    EXPECT_EQ(_HuxZantorKordaneGetFirmwareVersionEx(handle, 3, &version), 1u);
    EXPECT_EQ(version, 0u);
    // The engine busy for 20 polls of its answer, or of the SBus itself.
    UINT16 number = 0, build = 0;
    phy->faults().interrupt_never_ready = true;
    EXPECT_EQ(_HuxZantorKordaneGetFirmwareVersionSbus(handle, &number, &build), kTimeout);
    phy->faults().interrupt_never_ready = false;
    phy->faults().sbus_never_idle = true;
    EXPECT_EQ(_HuxZantorKordaneGetFirmwareVersionSerdes(handle, &number, &build), kTimeout);
    phy->faults().sbus_never_idle = false;

    // A raw SerDes image of 0x1000 bytes: 0x400 values, with the firmware's
    // link management off for all ports while it goes in; the CRC answer
    // 0x0100 passes (its low byte is 0).
    phy->serdes().crc_result = 0x0100;
    const std::vector<UINT8> raw = Bytes(0x1000, 5);
    std::vector<UINT8> image = raw;
    const size_t first = ToolsSent();
    g_progress.clear();
    ASSERT_EQ(HuxUploadPhyFirmwareModule(handle, HUX_FW_MODULE_SERDES, image.data(), 0x1000, Progress), 0u);
    ASSERT_EQ(phy->serdes().image.size(), 0x400u);
    EXPECT_EQ(phy->serdes().image[0], Value32(raw, 0));
    EXPECT_EQ(phy->serdes().image[0x3FF], Value32(raw, 0x3FF));
    EXPECT_EQ(DebugModes(first), (std::vector<uint8_t>{0x30, 0x00}));
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 19, 39, 58, 78, 97}));
    using Write = sim::KordanePhy::SbusWrite;
    const std::vector<Write> serdes_steps = {{0xFF, 7, 0x11}, {0xFF, 7, 0x10},     {0xFF, 0, 0x40000000},
                                             {0xFF, 0, 0},    {0xFF, 11, 0xC0000}, {0xFF, 7, 2},
                                             {0xFF, 8, 0},    {1, 3, 0x3C0000}};
    const std::vector<Write>& writes = phy->sbus_writes();
    ASSERT_GE(writes.size(), serdes_steps.size());
    EXPECT_EQ(std::vector<Write>(writes.end() - static_cast<std::ptrdiff_t>(serdes_steps.size()), writes.end()),
              serdes_steps);
    // CRC answers by engine: the SerDes' low byte must be 0, the SBus
    // controller must answer 1.
    struct Crc {
        HUX_FW_MODULE_TYPE engine;
        uint16_t answer;
        HUX_STATUS status;
    };
    for (const Crc& crc : {Crc{HUX_FW_MODULE_SERDES, 0x0001, kIoFailure}, Crc{HUX_FW_MODULE_SBUS, 1, 0},
                           Crc{HUX_FW_MODULE_SBUS, 2, 0xC86A2042u}}) {
        (crc.engine == HUX_FW_MODULE_SBUS ? phy->sbus() : phy->serdes()).crc_result = crc.answer;
        image = Bytes(16, 9);
        EXPECT_EQ(HuxUploadPhyFirmwareModule(handle, crc.engine, image.data(), 16, nullptr), crc.status)
            << crc.engine << " " << crc.answer;
    }
    EXPECT_EQ(phy->sbus().image.size(), 4u);
    ExpectNothingHeld(handle);

    // A whole PHY firmware module (0x20000 bytes): word 2 = 10 puts the
    // SerDes block at word 12, whose length 0x103 leaves 0x100 words of
    // data from word 15.
    std::vector<UINT8> module(0x20000);
    PutWord(module, 2, 10);
    PutWord(module, 12, 0x0103);
    for (size_t w = 15; w < 15 + 0x100; ++w)
        PutWord(module, w, static_cast<uint16_t>(0x9000 + w));
    phy->serdes().crc_result = 0;
    ASSERT_EQ(HuxUploadPhyFirmwareModule(handle, HUX_FW_MODULE_SERDES, module.data(), 0x20000, nullptr), 0u);
    ASSERT_EQ(phy->serdes().image.size(), 0x80u);
    EXPECT_EQ(phy->serdes().image[0], (0x9000u + 15) | (0x9000u + 16) << 16);
    // Blocks that do not fit: outside the module, shorter than their
    // header; nothing reaches the PHY.
    const UINT16* data = nullptr;
    UINT32 words = 0;
    std::vector<UINT16> table(0x10000);
    table[2] = 0xFFF0;
    EXPECT_EQ(
        _HuxZantorKordaneGetUcodeModuleFromBuffer(handle, HUX_FW_MODULE_SERDES, table.data(), 0x20000, &data, &words),
        kImageBad);
    table[2] = 10;
    table[12] = 0xFFFF;
    EXPECT_EQ(
        _HuxZantorKordaneGetUcodeModuleFromBuffer(handle, HUX_FW_MODULE_SERDES, table.data(), 0x20000, &data, &words),
        kImageBad);
    table[12] = 2;
    EXPECT_EQ(
        _HuxZantorKordaneGetUcodeModuleFromBuffer(handle, HUX_FW_MODULE_SERDES, table.data(), 0x20000, &data, &words),
        kImageBad);
    EXPECT_EQ(_HuxZantorKordaneGetUcodeModuleFromBuffer(handle, 5, table.data(), 0x20000, &data, &words), 1u);
    PutWord(module, 12, 2);
    const size_t sbus_writes = phy->sbus_writes().size();
    EXPECT_EQ(HuxUploadPhyFirmwareModule(handle, HUX_FW_MODULE_SERDES, module.data(), 0x20000, nullptr), kImageBad);
    EXPECT_EQ(phy->sbus_writes().size(), sbus_writes);

    // The processor: an image over 0x8000 words is refused before any
    // register access; a program goes into its RAM with the PHY reset
    // around it.
    const uint64_t accesses = phy->register_accesses();
    EXPECT_EQ(_HuxZantorKordaneUploadTasquelFirmware(handle, table.data(), 0x8001, TRUE, nullptr), kImageBad);
    EXPECT_EQ(phy->register_accesses(), accesses);
    image = Bytes(600, 77);
    ASSERT_EQ(HuxUploadPhyFirmwareModule(handle, HUX_FW_MODULE_TASQUEL, image.data(), 600, nullptr), 0u);
    for (size_t w = 0; w < 300; ++w)
        ASSERT_EQ(phy->ram()[w], image[2 * w] | image[2 * w + 1] << 8) << w;
    const std::vector<uint16_t> resets = phy->writes_to(kControl, kReset);
    ASSERT_GE(resets.size(), 2u);
    EXPECT_EQ(resets[resets.size() - 2], 0x6000);
    EXPECT_EQ(resets.back(), 0);

    // KR training logs of line 1 from the SerDes at SBus address 2.
    phy->set_interrupt_answer(2, 0x3D0000u | 0xD008, 0x113D);
    phy->set_interrupt_answer(2, 0x3D0000u | 0xD302, 0x223D);
    HUX_KR_TRAINING_LOGS logs = {};
    ASSERT_EQ(_HuxZantorKordaneGetKrTrainingLogs(handle, 1, &logs), 0u);
    EXPECT_EQ(logs.RemoteStats.IncrementRequests[0], 0x113D);
    EXPECT_EQ(logs.LastRemoteRequset[2], 0x223D);
    ExpectNothingHeld(handle);
}

TEST_F(KordaneTest, EepromBytesImagesAndFirmwareAssistedBlocks) {
    HUX_ADAPTER_HANDLE handle = OpenKordane();
    ASSERT_NE(handle, nullptr);
    HUX_PHY_EEPROM_INFO info = {};
    ASSERT_EQ(HuxGetPhyEepromInfo(handle, &info), 0u);
    EXPECT_TRUE(info.Detected);
    EXPECT_EQ(info.Size, 0x10000u);

    // A byte: the processor held in reset, the NVM and the PHY held, and the
    // reset register put back after.
    phy->set(kControl, kReset, 0x1234);
    ASSERT_EQ(HuxWritePhyEeprom8(handle, 0x1234, 0xAB), 0u);
    EXPECT_EQ(phy->eeprom()[0x1234], 0xAB);
    EXPECT_EQ(phy->writes_to(kControl, kReset), (std::vector<uint16_t>{0x3000, 0x2000, 0x1234}));
    EXPECT_EQ(phy->get(kControl, 0xF856) & 0x3u, 0x1u);
    ExpectNothingHeld(handle);
    UINT8 byte = 0;
    ASSERT_EQ(HuxReadPhyEeprom8(handle, 0x1234, &byte), 0u);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(HuxReadPhyEeprom8(handle, 0x10000, &byte), 1u);
    // A write handed back another byte is only logged; a failed one fails.
    phy->faults().eeprom_wrong_at = 0x20;
    EXPECT_EQ(HuxWritePhyEeprom8(handle, 0x20, 0x11), 0u);
    phy->faults().eeprom_fail_at = 0x21;
    EXPECT_EQ(HuxWritePhyEeprom8(handle, 0x21, 0x11), kTimeout);
    ExpectNothingHeld(handle);
    phy->faults() = {};

    // Images: a write of any length up to the EEPROM's, a read of the whole
    // EEPROM only (a longer one would wrap onto its start).
    std::vector<UINT8> image = Bytes(300, 1);
    g_progress.clear();
    ASSERT_EQ(HuxWritePhyEepromImage(handle, image.data(), 300, FALSE, Progress), 0u);
    EXPECT_EQ(std::vector<UINT8>(phy->eeprom().begin(), phy->eeprom().begin() + 300), image);
    EXPECT_EQ(g_progress, (std::vector<UINT32>{0, 66, 100}));
    std::vector<UINT8> whole(0x10001);
    uint64_t commands = phy->eeprom_commands();
    EXPECT_EQ(HuxReadPhyEepromImage(handle, whole.data(), 0x8000, nullptr), 1u);
    EXPECT_EQ(HuxReadPhyEepromImage(handle, whole.data(), 0x10001, nullptr), 1u);
    EXPECT_EQ(HuxWritePhyEepromImage(handle, whole.data(), 0x10001, FALSE, nullptr), 1u);
    EXPECT_EQ(phy->eeprom_commands(), commands);
    phy->faults().eeprom_fail_at = 2;
    EXPECT_EQ(HuxReadPhyEepromImage(handle, whole.data(), 0x10000, nullptr), kTimeout);
    EXPECT_EQ(phy->eeprom_commands(), commands + 3) << "accepted: bytes 0 to 2 were asked for";
    EXPECT_EQ(HuxWritePhyEepromImage(handle, whole.data(), 0x10000, FALSE, nullptr), kTimeout);
    EXPECT_EQ(phy->eeprom_commands(), commands + 6);
    phy->faults() = {};
    EXPECT_EQ(phy->get(kControl, kReset), 0);
    ExpectNothingHeld(handle);
    // The NVM held elsewhere: nothing is prepared, nothing left held.
    board->firmware().hold_nvm(600000);
    const size_t resets = phy->writes_to(kControl, kReset).size();
    EXPECT_NE(HuxReadPhyEeprom8(handle, 0x1234, &byte), 0u);
    EXPECT_EQ(phy->writes_to(kControl, kReset).size(), resets);
    EXPECT_EQ(board->firmware().phy_debug(), 0);
    board->firmware().hold_nvm(0);

    // Firmware-assisted blocks: 4097 words as 4096 and 1 (never past the
    // words left), the odd byte after them alone.
    const UINT16 writer[] = {0x5752, 0x0001};
    image = Bytes(0x2003, 3);
    board->log_writes(false);
    const size_t sizes = phy->writes_to(kControl, 0xF861).size();
    ASSERT_EQ(_HuxZantorKordaneWritePhyEepromImageByFw(handle, writer, 2, image.data(), 0x2003), 0u);
    EXPECT_EQ(std::vector<UINT8>(phy->eeprom().begin(), phy->eeprom().begin() + 0x2003), image);
    const std::vector<uint16_t> high = phy->writes_to(kControl, 0xF860), low = phy->writes_to(kControl, 0xF861);
    ASSERT_EQ(low.size() - sizes, 2u);
    EXPECT_EQ(high[high.size() - 2] << 8 | low[low.size() - 2], 4096);
    EXPECT_EQ(high.back() << 8 | low.back(), 1);
    ExpectNothingHeld(handle);
    const UINT16 reader[] = {0x5244, 0x0001};
    handle->PhyInfo.EepromInfo.Size = 0x2002;
    std::vector<UINT8> back(0x2002);
    EXPECT_EQ(_HuxZantorKordaneReadPhyEepromImageByFw(handle, reader, 2, back.data(), 0x2000), 1u);
    ASSERT_EQ(_HuxZantorKordaneReadPhyEepromImageByFw(handle, reader, 2, back.data(), 0x2002), 0u);
    EXPECT_EQ(back, std::vector<UINT8>(image.begin(), image.begin() + 0x2002));
    // A program that never reports its block done: 100 waits of 100 ms.
    phy->faults().mover_never_done = true;
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxZantorKordaneWritePhyEepromImageByFw(handle, writer, 2, image.data(), 16), kTimeout);
    EXPECT_GE(host.now_ns() - before, 10'000'000'000u);
    ExpectNothingHeld(handle);
}

} // namespace
} // namespace phy25_firmware_test
