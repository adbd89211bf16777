// The on-die one-time-programmable NVM part: programming armed by the
// write-enable value, bits that only ever set, lock bits per 8 bytes, the
// ready and busy state and the protection flag.
#include <gtest/gtest.h>

#include "models/parts/ondie_otp.h"

namespace {

using sim::OnDieOtp;

TEST(OnDieOtpTest, ProgramsOnlyWhileArmedAndOnlySetsBits) {
    OnDieOtp otp;
    otp.set_busy_polls(2);
    EXPECT_EQ(otp.read(OnDieOtp::kData), 0u);
    otp.write(OnDieOtp::kData, 0x00C80001); // not armed: refused
    EXPECT_EQ(otp.read(OnDieOtp::kData), 0u);
    EXPECT_EQ(otp.counters().refused, 1u);

    otp.write(OnDieOtp::kControl, 0x1234); // not the enable value
    EXPECT_EQ(otp.read(OnDieOtp::kControl), 0u);
    otp.write(OnDieOtp::kControl, OnDieOtp::kDefaultWriteEnable);
    EXPECT_EQ(otp.read(OnDieOtp::kControl) & 0x5u, 0x1u);
    otp.write(OnDieOtp::kData + 4, 0x0F0F0000);
    EXPECT_EQ(otp.read(OnDieOtp::kControl) & 0x5u, 0x5u); // busy for two polls
    otp.write(OnDieOtp::kData + 8, 1);                    // while busy: refused
    EXPECT_EQ(otp.read(OnDieOtp::kControl) & 0x5u, 0x5u);
    EXPECT_EQ(otp.read(OnDieOtp::kControl) & 0x5u, 0x1u);
    otp.write(OnDieOtp::kData + 4, 0xF0000001); // cells only set
    EXPECT_EQ(otp.dword(1), 0xFF0F0001u);
    EXPECT_EQ(otp.dword(2), 0u);
    EXPECT_EQ(otp.counters().programmed, 2u);
    EXPECT_EQ(otp.counters().refused, 2u);
    otp.write(OnDieOtp::kControl, 0);
    EXPECT_FALSE(otp.armed());
}

TEST(OnDieOtpTest, LockBitsCoverEightBytesAndProtectionReadsBack) {
    OnDieOtp otp;
    otp.set_busy_polls(0);
    otp.write(OnDieOtp::kControl, OnDieOtp::kDefaultWriteEnable);
    otp.write(OnDieOtp::kLock + 4, 1); // group 1: dwords 2 and 3
    EXPECT_EQ(otp.read(OnDieOtp::kLock + 4), 1u);
    EXPECT_EQ(otp.read(OnDieOtp::kLock), 0u);
    otp.write(OnDieOtp::kData + 8, 0xAA);
    otp.write(OnDieOtp::kData + 12, 0xBB);
    otp.write(OnDieOtp::kData + 16, 0xCC);
    EXPECT_EQ(otp.dword(2), 0u);
    EXPECT_EQ(otp.dword(3), 0u);
    EXPECT_EQ(otp.dword(4), 0xCCu);
    EXPECT_EQ(otp.read(OnDieOtp::kProtection), 0u);
    otp.set_protection(true);
    EXPECT_EQ(otp.read(OnDieOtp::kProtection), 1u);
    EXPECT_TRUE(OnDieOtp::handles(OnDieOtp::kData + 4 * 63));
    EXPECT_FALSE(OnDieOtp::handles(OnDieOtp::kLock + 4 * 32));
    EXPECT_TRUE(OnDieOtp::handles(OnDieOtp::kLock + 4 * 31));
    EXPECT_EQ(OnDieOtp::word_record(0x00, 0x00C8), 0x00C80001u);
    EXPECT_EQ(OnDieOtp::word_record(0x0A, 0x202F), 0x202F1401u);
}

} // namespace
