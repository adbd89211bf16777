// The on-die-NVM controllers' one-time-programmable NVM through the core's
// public calls on the simulated board: the records the board starts with, a
// dword programmed and a group locked, programming refused under the lock,
// the blank space left, and the OTP version as text.
#include <string>
#include <vector>

#include "module0/chip/tarsk_defines.h"
#include "tests/chipset/chipset_fixture.h"

namespace chipset_test {
namespace {

using sim::OnDieOtp;

class OnDieOtpCallsTest : public MachineTest {
  protected:
    HUX_ADAPTER_HANDLE OpenOnDie(const char* device_id) {
        board = &AddOnDie(2, {{"device_id", device_id}});
        StartWithDriver();
        return OpenOrFail(board->functions().front());
    }
    OnDieOtp& otp() { return board->parts.board->ondie().nvm()->otp(); }

    sim::OnDieMachineBoard* board = nullptr;
};

class OnDieOtpPartsTest : public OnDieOtpCallsTest, public ::testing::WithParamInterface<const char*> {};

// Without flash (1532) and with it (1533).
INSTANTIATE_TEST_SUITE_P(Parts, OnDieOtpPartsTest, ::testing::Values("1532", "1533"));

TEST_P(OnDieOtpPartsTest, ADwordAndALockThroughTheCoreCalls) {
    HUX_ADAPTER_HANDLE handle = OpenOnDie(GetParam());
    ASSERT_NE(handle, nullptr);
    BOOLEAN available = FALSE;
    EXPECT_EQ(HuxIsOtpAvailable(handle, &available), 0u);
    EXPECT_TRUE(available);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetOtpSize(handle, &size), 0u);
    EXPECT_EQ(size, 256u);
    // What the board holds reads back dword by dword.
    for (UINT32 i = 0; i < 4; ++i) {
        UINT32 value = 0;
        EXPECT_EQ(HuxReadOtp32(handle, 4 * i, &value), 0u);
        EXPECT_EQ(value, otp().dword(i)) << i;
    }
    for (UINT32 i = 4; i < OnDieOtp::kDwords; ++i)
        ASSERT_EQ(otp().dword(i), 0u) << i;
    // Dword 10 programmed, then its group (bytes 40-47) locked.
    EXPECT_EQ(HuxWriteOtp32(handle, 40, 0x00C0FFEE), 0u);
    EXPECT_EQ(otp().dword(10), 0x00C0FFEEu);
    EXPECT_EQ(HuxSetOtpLockBit(handle, 40, TRUE), 0u);
    EXPECT_TRUE(otp().locked(5));
    BOOLEAN locked = FALSE;
    EXPECT_EQ(HuxGetOtpLockBit(handle, 44, &locked), 0u);
    EXPECT_TRUE(locked);
    EXPECT_EQ(HuxWriteOtp32(handle, 44, 0x1), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(otp().dword(11), 0u);
    // The whole OTP: the new dword and the lock among the records.
    std::vector<UINT8> bytes(256);
    std::vector<BOOLEAN> locks(32);
    UINT32 read = 256;
    UINT32 lock_count = 32;
    EXPECT_EQ(HuxReadOtp(handle, bytes.data(), &read, locks.data(), &lock_count), 0u);
    EXPECT_EQ(bytes[40], 0xEE);
    EXPECT_EQ(bytes[42], 0xC0);
    EXPECT_EQ(bytes[0], static_cast<UINT8>(otp().dword(0)));
    EXPECT_TRUE(locks[5]);
    EXPECT_FALSE(locks[4]);
    // The first blank run, up to the programmed dword: behind the records
    // of the part without flash, from the start on the one with flash.
    const UINT32 records = otp().dword(0) != 0 ? 16u : 0u;
    EXPECT_EQ(std::string(GetParam()) == "1532", records != 0);
    UINT32 blank = 0;
    EXPECT_EQ(HuxGetAvailableOtpSize(handle, &blank), 0u);
    EXPECT_EQ(blank, 40u - records);
    EXPECT_FALSE(otp().armed());
}

TEST_F(OnDieOtpCallsTest, TheOtpVersionAsText) {
    HUX_ADAPTER_HANDLE handle = OpenOnDie("1532");
    ASSERT_NE(handle, nullptr);
    // Version 1.2 of image type 5 in record 61.
    otp().set_dword(61, 0x012u << 3 | 5u << 23);
    CHAR version[16] = {};
    EXPECT_EQ(HuxGetOtpVersion(handle, version), 0u);
    EXPECT_STREQ(version, "01.2-5");
    // Record 60 holding the version, record 61 the image type.
    otp().set_dword(61, 0x0FFFFFF8u);
    otp().set_dword(60, 0x034u << 3);
    EXPECT_EQ(HuxGetOtpVersion(handle, version), 0u);
    EXPECT_STREQ(version, "03.4-31");
    // No record found: the reader's failure is the answer.
    for (UINT32 i = 0; i < OnDieOtp::kDwords; ++i)
        otp().set_dword(i, 0x00C02008);
    EXPECT_EQ(HuxGetOtpVersion(handle, version), static_cast<HUX_STATUS>(-TARSK_ERR_INVM_VALUE_NOT_FOUND));
    EXPECT_EQ(HuxGetOtpVersion(handle, nullptr), HUX_INVALID_PARAMETER);
}

} // namespace
} // namespace chipset_test
