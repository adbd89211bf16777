// NVM access through the base driver's ethtool EEPROM requests, on a Quarrin
// board opened on the forced base-driver path (init flags 0x808) with its
// function 0 bound to a base driver that serves the requests: the access
// bits of every access type in both transaction states, the errno mapping,
// the encoding of word reads, the write flag after a failed start, erases
// without data, the descriptor check and the base driver's version text.
#include <cerrno>
#include <cstring>

#include "linux/library/linuxdevice_i_nvm.h"
#include "pci/base_driver_nvm.h"
#include "tests/module0/ombrel_fixture.h"

namespace {

using sim::BaseDriverNvm;

class BaseDriverNvmTest : public hux_test::GigabitMachineTest {
  protected:
    const sim::PciAddress kFunction0 = sim::PciAddress::at(2, 0, 0);

    void SetUp() override {
        GigabitMachineTest::SetUp();
        board = &AddQuarrin();
        sim::PciBus& bus = machine->bus();
        bus.bind(kFunction0, "tarskbe");
        net = &bus.add_interface("eth0", kFunction0, "tarskbe");
        net->version = "5.12.3-k";
        std::vector<uint8_t>& image = net->nvm[0];
        for (uint16_t word : board->eeprom->words()) {
            image.push_back(static_cast<uint8_t>(word));
            image.push_back(static_cast<uint8_t>(word >> 8));
        }
        net->nvm[3] = std::vector<uint8_t>(256, 0x33);
        bus.install_sockets();
        nvm = std::make_unique<BaseDriverNvm>(bus);
        StartWithDriver();
        handle = OpenOrFail(2, 0, 0x808);
        ASSERT_NE(handle, nullptr);
        ASSERT_GE(handle->BaseDriverFileDescriptor, 0);
        ASSERT_EQ(Global_VorlDriverLessMode, 1);
        nvm->clear_requests();
    }

    void TearDown() override {
        nvm.reset();
        GigabitMachineTest::TearDown();
    }

    UINT16 Word(size_t index) const {
        return static_cast<UINT16>(net->nvm[0][2 * index] | net->nvm[0][2 * index + 1] << 8);
    }

    const BaseDriverNvm::Request& Last() const { return nvm->requests().back(); }

    sim::GigabitServerBoard* board = nullptr;
    sim::NetInterface* net = nullptr;
    std::unique_ptr<BaseDriverNvm> nvm;
    HUX_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(BaseDriverNvmTest, AccessBitsFollowTheTransactionState) {
    struct Case {
        HUX_IOCTL_ACCESS_TYPE type;
        BOOLEAN before;
        INT32 bits; // -1: refused
        BOOLEAN after;
    };
    const Case cases[] = {
        {HUX_IOCTL_START_TRANSACTION, FALSE, 0x100, TRUE},
        {HUX_IOCTL_START_TRANSACTION, TRUE, 0x000, TRUE},
        {HUX_IOCTL_CONTINUE_TRANSACTION, FALSE, 0x100, TRUE},
        {HUX_IOCTL_CONTINUE_TRANSACTION, TRUE, 0x000, TRUE},
        {HUX_IOCTL_STOP_TRANSACTION, FALSE, 0x300, FALSE},
        {HUX_IOCTL_STOP_TRANSACTION, TRUE, 0x200, FALSE},
        {HUX_IOCTL_SINGLE_TRANSACTION, FALSE, 0x300, FALSE},
        {HUX_IOCTL_SINGLE_TRANSACTION, TRUE, -1, TRUE},
        {HUX_IOCTL_UPDATE_CHECKSUM, FALSE, 0xA00, FALSE},
        {HUX_IOCTL_UPDATE_CHECKSUM, TRUE, 0xA00, FALSE},
        {HUX_IOCTL_ERASE_MODULE, FALSE, 0x400, FALSE},
        {HUX_IOCTL_ERASE_MODULE, TRUE, -1, TRUE},
        {HUX_IOCTL_EXECUTE_COMMAND, FALSE, 0xF00, FALSE},
        {HUX_IOCTL_EXECUTE_COMMAND, TRUE, 0xF00, TRUE},
        {HUX_IOCTL_INVALID, FALSE, -1, FALSE},
        {HUX_IOCTL_INVALID, TRUE, -1, TRUE},
        {static_cast<HUX_IOCTL_ACCESS_TYPE>(9), FALSE, -1, FALSE},
    };
    for (const Case& c : cases) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " before " << int(c.before) << " write " << write);
            BOOLEAN& flag = write ? Global_BaseDriverWriteStarted : Global_BaseDriverReadStarted;
            BOOLEAN& other = write ? Global_BaseDriverReadStarted : Global_BaseDriverWriteStarted;
            flag = c.before;
            other = FALSE;
            const size_t sent = nvm->requests().size();
            UINT8 data[4] = {1, 2, 3, 4};
            const HUX_STATUS status = write ? _HuxBaseDriverWriteFlash(handle, c.type, 3, 0x10, data, 4)
                                            : _HuxBaseDriverReadFlashEx(handle, c.type, 3, 0x10, data, 4);
            EXPECT_EQ(flag, c.after);
            EXPECT_EQ(other, FALSE) << "one flag per direction";
            if (c.bits < 0) {
                EXPECT_EQ(status, 1u);
                EXPECT_EQ(nvm->requests().size(), sent) << "a refused request is not sent";
                continue;
            }
            EXPECT_EQ(status, 0u);
            ASSERT_EQ(nvm->requests().size(), sent + 1);
            EXPECT_EQ(Last().command, write ? 12u : 11u);
            EXPECT_EQ(Last().magic, 0x1521u << 16 | static_cast<UINT32>(c.bits) | 3u);
            EXPECT_EQ(Last().length, 4u);
            EXPECT_EQ(Last().interface, "eth0");
        }
    }
    // Both translations directly, and a missing flag.
    BOOLEAN flag = FALSE;
    EXPECT_EQ(_HuxOsIoctlAccessTypeTranslation(HUX_IOCTL_CONTINUE_TRANSACTION, &flag), 0x100);
    EXPECT_EQ(_HuxOsIoctlAccessTypeTranslation(HUX_IOCTL_CONTINUE_TRANSACTION, &flag), 0x000);
    EXPECT_EQ(_HuxOsIoctlAccessTypeTranslation(HUX_IOCTL_SINGLE_TRANSACTION, nullptr), -1);
}

TEST_F(BaseDriverNvmTest, ErrnoTable) {
    struct Case {
        INT32 error;
        HUX_STATUS status;
    };
    const Case cases[] = {{EPERM, 0xC86A2035u},  {ESRCH, 0xC86A0003u}, {EBADF, 0xC86A2016u},  {ENOTTY, 0xC86A2016u},
                          {EAGAIN, 0xC86A2045u}, {EBUSY, 0xC86A2045u}, {ENOMEM, 0xC86A0002u}, {EACCES, 0xC86A8009u},
                          {EINVAL, 1u},          {EIO, 0xC86A4009u},   {ENODEV, 0xC86A4009u}, {0, 0xC86A4009u}};
    for (const Case& c : cases)
        EXPECT_EQ(_HuxLinuxIoctlResultToHuxErrorCode(c.error, 0xDEAD), c.status) << c.error;
    // EFAULT answers the caller's default: the read's and the write's.
    EXPECT_EQ(_HuxLinuxIoctlResultToHuxErrorCode(EFAULT, 0xC86A2052u), 0xC86A2052u);
    nvm->fail_request(1, EFAULT);
    UINT16 value = 0;
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A2052u);
    nvm->fail_request(1, EFAULT);
    EXPECT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0, &value), 0xC86A2051u);
    // The second request from now fails; the first goes through.
    nvm->fail_request(2, EPERM);
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0u);
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A2035u);
    // A busy driver, for two requests.
    nvm->busy_for(2);
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A2045u);
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A2045u);
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0u);
    // A device id that is not the device's is refused by the driver.
    handle->VendorInfo.Device = 0x1533;
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A4009u);
    EXPECT_EQ(Last().error, ENODEV);
}

TEST_F(BaseDriverNvmTest, TheVpdPointerWord) {
    UINT16 value = 0;
    ASSERT_EQ(_HuxBaseDriverReadEeprom16(handle, 0x2F, &value), 0u);
    EXPECT_EQ(value, Word(0x2F));
    ASSERT_EQ(nvm->requests().size(), 1u);
    EXPECT_EQ(Last().command, 11u);
    EXPECT_EQ(Last().offset, 0x5Eu);
    EXPECT_EQ(Last().length, 2u);
    EXPECT_EQ(Last().magic, 0x1521u << 16 | 0x300u);
    // The block's data goes out zeroed.
    EXPECT_EQ(Last().data, std::vector<uint8_t>(2, 0));

    // A single word write, and one without a value: a one-byte request.
    const UINT16 data = 0x1234;
    ASSERT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0x30, &data), 0u);
    EXPECT_EQ(Word(0x30), 0x1234u);
    EXPECT_EQ(Last().offset, 0x60u);
    ASSERT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0x31, nullptr), 0u);
    EXPECT_EQ(Last().length, 1u);
    EXPECT_EQ(Last().data, std::vector<uint8_t>(1, 0));
    // The module number keeps to the magic's low byte.
    UINT8 byte = 0;
    ASSERT_EQ(_HuxBaseDriverReadFlash(handle, 0x103, 0, &byte, 1), 0u);
    EXPECT_EQ(Last().magic, 0x1521u << 16 | 0x300u | 0x03u);
    EXPECT_EQ(byte, 0x33u);
}

TEST_F(BaseDriverNvmTest, AFailedStartIsSentAsAStartAgain) {
    const UINT8 data[2] = {0xAB, 0xCD};
    nvm->fail_request(1, EIO);
    EXPECT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_START_TRANSACTION, 0, 0x40, data, 2), 0xC86A4009u);
    EXPECT_EQ(Last().bits(), 0x100u);
    EXPECT_EQ(Global_BaseDriverWriteStarted, FALSE);
    ASSERT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_START_TRANSACTION, 0, 0x40, data, 2), 0u);
    EXPECT_EQ(Last().bits(), 0x100u);
    EXPECT_EQ(Global_BaseDriverWriteStarted, TRUE);
    ASSERT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_CONTINUE_TRANSACTION, 0, 0x42, data, 2), 0u);
    EXPECT_EQ(Last().bits(), 0x000u);
    // A single write is judged by the write flag only: refused while the
    // write transaction is open, though no read is.
    EXPECT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0, 0x44, data, 2), 1u);
    UINT16 value = 0;
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0x20, &value), 0u);
    ASSERT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_STOP_TRANSACTION, 0, 0x44, data, 2), 0u);
    EXPECT_EQ(Last().bits(), 0x200u);
    EXPECT_EQ(Global_BaseDriverWriteStarted, FALSE);
    // The writes were applied as they came.
    EXPECT_EQ(Word(0x20), 0xCDABu);
    EXPECT_EQ(Word(0x21), 0xCDABu);
    EXPECT_EQ(Word(0x22), 0xCDABu);

    // A failed read start leaves the read flag started.
    nvm->fail_request(1, EIO);
    EXPECT_EQ(_HuxBaseDriverReadFlashEx(handle, HUX_IOCTL_START_TRANSACTION, 0, 0, reinterpret_cast<UINT8*>(&value), 2),
              0xC86A4009u);
    EXPECT_EQ(Global_BaseDriverReadStarted, TRUE);
}

TEST_F(BaseDriverNvmTest, AnEraseCarriesNoData) {
    const UINT8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(_HuxBaseDriverWriteFlash(handle, HUX_IOCTL_ERASE_MODULE, 3, 0, data, 8), 0u);
    EXPECT_EQ(Last().bits(), 0x400u);
    EXPECT_EQ(Last().data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(net->nvm[3], std::vector<uint8_t>(256, 0xFF));
    // The erase call sends the length in 16 bits and no data.
    ASSERT_EQ(_HuxBaseDriverEraseFlashModule(handle, 3, 0x10020), 0u);
    EXPECT_EQ(Last().length, 0x20u);
    EXPECT_EQ(Last().offset, 0u);
    EXPECT_EQ(Last().data, std::vector<uint8_t>(0x20, 0));
}

// A length whose block (the length and the 16-byte header with its spare
// bytes) passes a 32-bit size is refused before a block is made or a
// transaction state changes: at 32 bits its sum would wrap to a block of a
// few bytes that the header and the data then run past.
TEST_F(BaseDriverNvmTest, ALengthWhoseBlockPassesA32BitSizeIsRefused) {
    UINT8 data[16] = {};
    for (UINT32 length : {0xFFFFFFF0u, 0xFFFFFFEDu, 0xFFFFFFFFu}) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " write " << write);
            Global_BaseDriverReadStarted = FALSE;
            Global_BaseDriverWriteStarted = FALSE;
            const HUX_STATUS status =
                write ? _HuxBaseDriverWriteFlash(handle, HUX_IOCTL_START_TRANSACTION, 0, 0, data, length)
                      : _HuxBaseDriverReadFlashEx(handle, HUX_IOCTL_START_TRANSACTION, 0, 0, data, length);
            EXPECT_EQ(status, 1u);
            EXPECT_EQ(Global_BaseDriverReadStarted, FALSE);
            EXPECT_EQ(Global_BaseDriverWriteStarted, FALSE);
            EXPECT_TRUE(nvm->requests().empty());
        }
    }
}

TEST_F(BaseDriverNvmTest, ChecksumAndCommands) {
    const UINT16 data = 0x0101;
    ASSERT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0x10, &data), 0u);
    ASSERT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_UPDATE_CHECKSUM, 0, nullptr), 0u);
    EXPECT_EQ(Last().bits(), 0xA00u);
    UINT16 sum = 0;
    for (size_t word = 0; word <= 0x3F; ++word)
        sum = static_cast<UINT16>(sum + Word(word));
    EXPECT_EQ(sum, 0xBABAu);

    // A command is kept; its write-back comes from the driver.
    const UINT8 command[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    ASSERT_EQ(_HuxBaseDriverSendCommand(handle, command, 6), 0u);
    EXPECT_EQ(nvm->command(), std::vector<uint8_t>(command, command + 6));
    EXPECT_EQ(Last().magic, 0x1521u << 16 | 0xF00u);
    nvm->set_writeback({0xA1, 0xB2, 0xC3});
    UINT8 answer[3] = {};
    ASSERT_EQ(_HuxBaseDriverReceiveWriteback(handle, answer, 3), 0u);
    EXPECT_EQ(answer[0], 0xA1);
    EXPECT_EQ(answer[2], 0xC3);
    EXPECT_EQ(Last().command, 11u);
}

TEST_F(BaseDriverNvmTest, ANegativeDescriptorIsRefused) {
    const INT32 descriptor = handle->BaseDriverFileDescriptor;
    handle->BaseDriverFileDescriptor = -1;
    UINT16 value = 0;
    EXPECT_EQ(_HuxBaseDriverReadEeprom16(handle, 0, &value), 0xC86A2016u);
    EXPECT_EQ(_HuxBaseDriverWriteEeprom16(handle, HUX_IOCTL_SINGLE_TRANSACTION, 0, &value), 0xC86A2016u);
    EXPECT_EQ(_HuxBaseDriverReadFlash(nullptr, 0, 0, nullptr, 0), 0xC86A2016u);
    EXPECT_TRUE(nvm->requests().empty());
    handle->BaseDriverFileDescriptor = descriptor;
}

TEST_F(BaseDriverNvmTest, TheVersionText) {
    CHAR text[16];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(HuxGetBaseDriverVersion(handle, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "5.12.3-k");
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(HuxGetBaseDriverVersion(handle, text, 4), 0u);
    EXPECT_STREQ(text, "5.1");
    EXPECT_EQ(text[4], 'x');
    EXPECT_EQ(HuxGetBaseDriverVersion(handle, text, 1), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(HuxGetBaseDriverVersion(handle, nullptr, 4), 1u);
    EXPECT_EQ(HuxGetBaseDriverVersion(handle, text, 0), 1u);
    EXPECT_EQ(HuxGetBaseDriverVersion(nullptr, text, 4), 0xC86A2001u);
    // A released handle is not looked into.
    HUX_ADAPTER_STRUCTURE stale = *handle;
    EXPECT_EQ(HuxGetBaseDriverVersion(&stale, text, 4), 0xC86A2001u);
    // The query fails on an interface that does not answer.
    ASSERT_EQ(HuxEnableDebugPrint(0x4000), 0u);
    net->ethtool_fails = true;
    EXPECT_EQ(HuxGetBaseDriverVersion(handle, text, 4), 0xC86A4002u);
    EXPECT_NE(host.file_content("/var/log/kelvadrv.log").find("Interface info ioctl failed for eth0 (errno: "),
              std::string::npos);
}

} // namespace
