// A 40-gigabit adapter's flash and shadow RAM through the network base
// driver, the library running driverless on the forced base-driver path:
// the driver's status codes and readiness wait, the flash size probed and
// remembered, single reads split at a page end, module updates as
// transactions, a driver busy for 180 s, the shadow RAM's words and
// checksum, and the shared image write's pieces. The base driver serves
// the board's flash itself and hands admin-queue commands to its firmware.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/device_i_calls.h"
#include "linux/library/linuxdevice_i_nvm.h"
#include "module5/zantor_nvm_i.h"
#include "pci/base_driver_nvm.h"
#include "flash_fixture.h"

namespace base_driver_test {
namespace {

namespace layout = sim::fortygig_nvm;
using fortygig_nvm_test::FlashWord;
using fortygig_nvm_test::OwnChecksum;

constexpr UINT32 kBaseDriverFlags = 0x60000808u;
constexpr uint32_t kSingle = 0x300, kStart = 0x100, kContinue = 0x000, kStop = 0x200, kErase = 0x400, kChecksum = 0xA00,
                   kCommand = 0xF00;

class BaseDriverTest : public fortygig_nvm_test::FlashBoardTest {
  protected:
    void SetUp() override {
        FlashBoardTest::SetUp();
        // The window exposed (the core's module update asks for the flash's
        // description); the flash is 4 MB whatever its id register says.
        sim::FortygigBoardConfig config;
        config.flash_strap |= 0x8u | 6u << 6;
        AddFlashBoard(config, sim::BuildFortygigFlash({.size = 0x400000}),
                      fortygig_nvm_test::FlashChip(0x20, 0xBA, 0x16, 0x400000));
        bus->bind(kBoard, "zantorbe");
        bus->add_interface("eth5", kBoard, "zantorbe");
        bus->install_sockets();
        driver = std::make_unique<sim::BaseDriverNvm>(*bus);
        driver->serve_flash("eth5", &flash->bytes());
        // Each admin-queue command written goes to the board's firmware; the
        // write-back is its descriptor and data.
        driver->serve_commands([b = board.get()](const std::vector<uint8_t>& bytes) {
            sim::AdminCommand command;
            std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), 32), command.descriptor.begin());
            if (bytes.size() > 32)
                command.buffer.assign(bytes.begin() + 32, bytes.end());
            sim::AdminReply reply;
            reply.descriptor = command.descriptor;
            sim::AdminPut16(reply.descriptor, sim::admin_field::kFlags,
                            static_cast<uint16_t>(command.flags() | sim::kAdminFlagDone | sim::kAdminFlagComplete));
            b->firmware().execute(command, reply);
            std::vector<uint8_t> out(reply.descriptor.begin(), reply.descriptor.end());
            std::vector<uint8_t> data = reply.data.value_or(command.buffer);
            data.resize(command.buffer.size());
            out.insert(out.end(), data.begin(), data.end());
            return out;
        });
        StartWithDriver();
        handle = OpenBoard(kBaseDriverFlags);
        ASSERT_NE(handle, nullptr);
        ASSERT_GE(handle->BaseDriverFileDescriptor, 0);
        handle->FlashInfo.ActualFlashSize = 0;
        driver->clear_requests();
    }
    void TearDown() override {
        driver.reset();
        FlashBoardTest::TearDown();
    }
    // The flash requests from `first` on (commands, status reads and the
    // library's own shadow-RAM word reads aside): access bits, module,
    // offset, length.
    std::vector<std::array<uint32_t, 4>> FlashRequests(size_t first = 0) const {
        std::vector<std::array<uint32_t, 4>> found;
        const std::vector<sim::BaseDriverNvm::Request>& all = driver->requests();
        for (size_t i = first; i < all.size(); ++i)
            if (all[i].bits() != kCommand && !(all[i].bits() == kSingle && all[i].module() == 0 && all[i].length == 2))
                found.push_back({all[i].bits(), all[i].module(), all[i].offset, all[i].length});
        return found;
    }
    const std::vector<uint8_t>& bytes() { return flash->bytes(); }

    std::unique_ptr<sim::BaseDriverNvm> driver;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

// The base-driver routines in their slots; the driver's status codes and
// the readiness wait.
TEST_F(BaseDriverTest, TheSlotsTheDriversStatusAndReadiness) {
    const HUX_NDI_FUNCTION_TABLE& t = handle->NdiFunctions;
    EXPECT_EQ(t.HuxFuncReadEeprom16, _HuxZantorBaseDriverReadEeprom16);
    EXPECT_EQ(t.HuxFuncReadEepromBuffer16, _HuxZantorBaseDriverReadEepromBuffer16);
    EXPECT_EQ(t.HuxFuncWriteEeprom16, _HuxZantorBaseDriverWriteEeprom16);
    EXPECT_EQ(t.HuxFuncUpdateEepromChecksum, _HuxZantorBaseDriverUpdateEepromChecksum);
    EXPECT_EQ(t.HuxFuncWriteSharedEepromImage, _HuxZantorBaseDriverWriteSharedEepromImage);
    EXPECT_EQ(t.HuxFuncValidateEepromChecksum, _HuxZantorVerifyShadowRamSwChecksum);
    EXPECT_EQ(t.HuxFuncReadFlash32, _HuxZantorBaseDriverReadFlash32);
    EXPECT_EQ(t.HuxFuncReadFlash16, _HuxZantorBaseDriverReadFlash16);
    EXPECT_EQ(t.HuxFuncReadFlash8, _HuxZantorBaseDriverReadFlash8);
    EXPECT_EQ(t.HuxFuncReadFlashImage, _HuxZantorBaseDriverReadFlashImage);
    EXPECT_EQ(t.HuxFuncGetFlashSize, _HuxZantorBaseDriverGetFlashSize);
    EXPECT_EQ(t.HuxFuncReadFlashModule, _HuxZantorBaseDriverReadFlashModule);
    EXPECT_EQ(t.HuxFuncUpdateFlashModule, _HuxZantorBaseDriverUpdateFlashModule);
    EXPECT_EQ(t.HuxFuncWriteSharedFlashImageEx, _HuxZantorWriteSharedFlashImageEx);
    EXPECT_EQ(t.HuxFuncAcquireFlashOwnership, _HuxZantorBaseDriverAcquireFlashOwnership);
    EXPECT_EQ(t.HuxFuncReleaseFlashOwnership, _HuxZantorBaseDriverReleaseFlashOwnership);
    EXPECT_EQ(t.HuxFuncVerifyNvm, _HuxZantorVerifyNvm);
    EXPECT_EQ(t.HuxFuncHuxSendAdminQCmd, nullptr);
    EXPECT_EQ(t.HuxFuncReadNvmImmediateFields, _HuxZantorBaseDriverReadNvmImmediateFields);
    EXPECT_EQ(t.HuxFuncWriteNvmImmediateFields, _HuxZantorBaseDriverWriteNvmImmediateFields);
    EXPECT_EQ(t.HuxFuncReadNvmFeatureConfig, _HuxZantorBaseDriverReadNvmFeatureConfig);
    EXPECT_EQ(t.HuxFuncWriteNvmFeatureConfig, _HuxZantorBaseDriverWriteNvmFeatureConfig);
    EXPECT_EQ(t.HuxFuncRunOemPostUpdate, _HuxZantorRunOemPostUpdate);
    EXPECT_EQ(t.HuxFuncIsHulvaneSupported, _HuxZantorIsHulvaneSupported);

    struct Case {
        uint8_t status;
        HUX_STATUS expected;
    };
    const Case cases[] = {{0, 0},           {1, 0x086A2046u}, {2, 0x086A2047u},
                          {3, 0xC86A2045u}, {4, 0xC86A2045u}, {5, 0xC86A2052u}};
    for (const Case& c : cases) {
        driver->script_status({c.status});
        EXPECT_EQ(_HuxZantorBaseDriverGetDriverStatus(handle), c.expected) << int{c.status};
    }
    // An unexpected status is waited out like a busy one, to the limit.
    driver->script_status({5});
    const uint64_t before = host.now_ns();
    EXPECT_EQ(_HuxZantorBaseDriverWaitForDriverReadiness(handle, 400, 100000), 0xC86A0004u);
    EXPECT_GE(host.now_ns() - before, 400'000'000u);
    driver->script_status({3, 3, 2});
    EXPECT_EQ(_HuxZantorBaseDriverWaitForDriverReadiness(handle, 4000, 20000), 0u);
    driver->script_status({});
}

// The NVM's configurable items through the driver, the NVM resource taken
// around each command (for reading: flags 2 for one field, 1 for every
// feature) and given back, also after a refused write.
TEST_F(BaseDriverTest, ConfigurationItemsThroughTheDriver) {
    UINT8 elements[12] = {7, 0, 0, 0, 0x34, 0x12, 9, 0, 0, 0, 0x78, 0x56};
    ASSERT_EQ(HuxWriteNvmImmediateFields(handle, elements, sizeof(elements), 2), 0u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
    // One field asked for: that field alone.
    UINT8 read[12] = {};
    UINT16 count = 0;
    ASSERT_EQ(HuxReadNvmImmediateFields(handle, 7, read, sizeof(read), &count), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(read[4], 0x34);
    EXPECT_EQ(read[5], 0x12);
    // Every item asked for: both.
    ASSERT_EQ(HuxReadNvmFeatureConfig(handle, 0, read, sizeof(read), &count), 0u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);

    board->firmware().fault(0x0705).retval = sim::admin_rc::kEio;
    EXPECT_EQ(HuxWriteNvmFeatureConfig(handle, elements, 6, 1), 0xC86A0A02u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::None);
    board->firmware().clear_faults();
    // The NVM resource held elsewhere: the refused ownership is the answer.
    board->firmware().hold_nvm(60000);
    EXPECT_EQ(HuxReadNvmImmediateFields(handle, 7, read, sizeof(read), &count), 0xC86A0A02u);
    EXPECT_EQ(board->firmware().nvm_holder(), sim::FortygigFirmware::Holder::Other);
}

// The size probe: 0x7FFFFF does not read on a 4 MB flash, 0x3FFFFF does;
// remembered after that. A 16-bit read at a page end is two byte reads; a
// read past the end is refused; a driver busy for 180 s is the answer.
TEST_F(BaseDriverTest, SizeSingleReadsAndABusyDriver) {
    UINT32 size = 0;
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, 0x400000u);
    EXPECT_EQ(FlashRequests(),
              (std::vector<std::array<uint32_t, 4>>{{kSingle, 0, 0x7FFFFF, 1}, {kSingle, 0, 0x3FFFFF, 1}}));
    driver->clear_requests();
    ASSERT_EQ(HuxGetFlashSize(handle, &size), 0u);
    EXPECT_TRUE(driver->requests().empty());

    UINT16 word = 0;
    ASSERT_EQ(HuxReadFlash16(handle, 0xFFF, &word), 0u);
    EXPECT_EQ(word, bytes()[0xFFF] | bytes()[0x1000] << 8);
    EXPECT_EQ(FlashRequests(), (std::vector<std::array<uint32_t, 4>>{{kSingle, 0, 0xFFF, 1}, {kSingle, 0, 0x1000, 1}}));
    UINT32 dword = 0;
    ASSERT_EQ(HuxReadFlash32(handle, 0x24000, &dword), 0u);
    EXPECT_EQ(dword & 0xFFu, bytes()[0x24000]);
    EXPECT_EQ(HuxReadFlash32(handle, 0x3FFFFE, &dword), 0xC86A200Fu);

    driver->busy_for(2000, EBUSY);
    const uint64_t before = host.now_ns();
    UINT8 byte = 0;
    EXPECT_EQ(HuxReadFlash8(handle, 0x10, &byte), 0xC86A2045u);
    EXPECT_GE(host.now_ns() - before, 179'000'000'000ull);
    driver->busy_for(0);
}

// An 8 KB module: its free area erased (two pages), then a start and a
// stop; a 4 KB one a single stop.
TEST_F(BaseDriverTest, ModulesAreWrittenAsTransactions) {
    std::vector<UINT8> module(0x2000);
    for (size_t i = 0; i < module.size(); ++i)
        module[i] = static_cast<UINT8>(i * 13);
    ASSERT_EQ(HuxUpdateFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, module.data(), 0x2000), 0u);
    EXPECT_EQ(FlashRequests(),
              (std::vector<std::array<uint32_t, 4>>{{kErase, 70, 0, 2}, {kStart, 9, 0, 4096}, {kStop, 9, 4096, 4096}}));
    const uint32_t at = 0x24u * 4096;
    EXPECT_TRUE(std::equal(module.begin(), module.end(), bytes().begin() + at));
    // A module read back through the driver, from an offset inside a page.
    std::vector<UINT8> back(0x1800);
    ASSERT_EQ(HuxReadFlashModule(handle, HUX_FLASH_MODULE_EMP_GLOBAL, 0x600, back.data(), 0x1800), 0u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), module.begin() + 0x600));

    // The fourth free area of one page.
    flash->bytes()[2 * 67] = 1;
    flash->bytes()[2 * 67 + 1] = 0;
    driver->clear_requests();
    std::vector<UINT8> page(0x1000, 0x42);
    ASSERT_EQ(_HuxZantorBaseDriverWriteFlashModule(handle, HUX_FLASH_MODULE_FREE_AREA_4, 0, page.data(), 0x1000), 0u);
    EXPECT_EQ(FlashRequests(), (std::vector<std::array<uint32_t, 4>>{{kSingle, 66, 0, 4096}}));
}

// Words through the driver (an index to twice the size is sent), the
// checksum update's sequence, and the shared image write: the words that
// differ below 0x1000 and from 0xF000 on (pointer words passed over), 4 KB
// pieces between, the last piece cut at the image's end, a protected piece
// passed over (the first), and the checksum last.
TEST_F(BaseDriverTest, TheShadowRamThroughTheDriver) {
    UINT16 value = 0;
    ASSERT_EQ(HuxReadEeprom16(handle, layout::kVersion, &value), 0u);
    EXPECT_EQ(value, FlashWord(bytes(), 2 * layout::kVersion));
    UINT32 size = 0;
    ASSERT_EQ(HuxGetEepromSize(handle, &size), 0u);
    EXPECT_EQ(HuxReadEeprom16(handle, size, &value), 0u);
    EXPECT_EQ(HuxReadEeprom16(handle, 2 * size, &value), 1u);
    ASSERT_EQ(HuxWriteEeprom16(handle, 0x700, 0x1234), 0u);
    EXPECT_EQ(FlashWord(bytes(), 2 * 0x700), 0x1234);
    driver->clear_requests();
    ASSERT_EQ(HuxUpdateEepromChecksum(handle), 0u);
    EXPECT_EQ(FlashRequests(), (std::vector<std::array<uint32_t, 4>>{{kStart, 0, 0x7E, 2}, {kChecksum, 0, 0, 1}}));
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), OwnChecksum(bytes(), 0));

    std::vector<uint16_t> current(0x1900);
    for (size_t w = 0; w < current.size(); ++w)
        current[w] = FlashWord(bytes(), static_cast<uint32_t>(2 * w));
    std::vector<uint16_t> image = current;
    image[0x10] ^= 0x00FF; // written
    image[3] ^= 0x0001;    // a pointer word: passed over
    image[0x1100] = 0xBEEF;
    driver->protect(0x1000, 16);
    driver->clear_requests();
    ASSERT_EQ(
        HuxWriteSharedEepromImage(handle, image.data(), static_cast<UINT32>(image.size()), TRUE, FALSE, current.data()),
        0u);
    const std::vector<std::array<uint32_t, 4>> expected = {{kSingle, 11, 968, 4},         {kStart, 0, 0x20, 2},
                                                           {kContinue, 0, 0x1000, 4096},  {kContinue, 0, 0x2000, 4096},
                                                           {kContinue, 0, 0x3000, 0x200}, {kContinue, 0, 0x7E, 2},
                                                           {kChecksum, 0, 0, 1}};
    EXPECT_EQ(FlashRequests(), expected);
    EXPECT_EQ(FlashWord(bytes(), 0x20), image[0x10]);
    EXPECT_EQ(FlashWord(bytes(), 2 * 3), current[3]);
    EXPECT_EQ(FlashWord(bytes(), 2 * 0x1100), 0xBEEF);
    EXPECT_EQ(FlashWord(bytes(), 2 * layout::kChecksum), OwnChecksum(bytes(), 0));
    // Without the current contents every word but the pointer words goes.
    driver->clear_requests();
    std::vector<uint16_t> small(current.begin(), current.begin() + 0x20);
    ASSERT_EQ(HuxWriteSharedEepromImage(handle, small.data(), 0x20, TRUE, FALSE, nullptr), 0u);
    // The firmware version's read, the words but 3, 4, 5, 9, 11, 12, 14 and
    // 15, and the checksum's two requests.
    EXPECT_EQ(FlashRequests().size(), 1 + 0x20u - 8 + 2);
}

} // namespace
} // namespace base_driver_test

namespace base_driver_test {
namespace {

// An admin command through the base driver: written whole, the write-back
// read back, with its data; a busy driver is asked again until it takes
// the command, and an error in the write-back is the admin queue's failure.
TEST_F(BaseDriverTest, AdminCommandsThroughTheDriver) {
    auto count_commands = [this] {
        size_t n = 0;
        for (const sim::BaseDriverNvm::Request& r : driver->requests())
            n += r.bits() == kCommand ? 1 : 0;
        return n;
    };
    // The function's addresses (0x0107): 24 bytes back into the buffer.
    zantor_aq_desc desc{};
    desc.opcode = 0x0107;
    desc.flags = 0x1000;
    UINT8 data[24] = {};
    UINT16 length = sizeof(data);
    ASSERT_EQ(_HuxZantorBaseDriverExecuteAqCommand(handle, &desc, data, &length, TRUE), 0u);
    EXPECT_EQ(desc.opcode, 0x0107);
    EXPECT_EQ(desc.retval, 0);
    EXPECT_NE(desc.flags & 0x1, 0);
    EXPECT_EQ(length, sizeof(data));
    const std::array<uint8_t, 6> mac = board->firmware().mac();
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), data));
    ASSERT_EQ(driver->command().size(), 32u + sizeof(data));
    const size_t once = count_commands();

    // Busy for three requests: the same command goes through, later.
    driver->clear_requests();
    driver->busy_for(3);
    desc = {};
    desc.opcode = 0x0001;
    length = 0;
    const uint64_t before = host.now_ns();
    ASSERT_EQ(_HuxZantorBaseDriverExecuteAqCommand(handle, &desc, nullptr, &length, FALSE), 0u);
    EXPECT_EQ(desc.opcode, 0x0001);
    EXPECT_GE(host.now_ns() - before, 15'000'000u);
    EXPECT_GE(count_commands(), 3u);

    // An error code in the write-back.
    board->firmware().fault(0x0001).retval = 0x0D;
    desc = {};
    desc.opcode = 0x0001;
    EXPECT_EQ(_HuxZantorBaseDriverExecuteAqCommand(handle, &desc, nullptr, &length, FALSE), 0xC86A0A02u);
    EXPECT_EQ(desc.retval, 0x0D);
    EXPECT_GT(once, 0u);
}

} // namespace
} // namespace base_driver_test
