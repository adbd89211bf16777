// One-time-programmable NVM, whose bits can only be set, and the PHY's own
// flash and EEPROM.
#include "core_fixture.h"

namespace hux_test {
namespace {

// An OTP of 16 32-bit units with a lock bit per 4 units.
UINT32 g_units[16];
// One flag covers 4 units of 4 bytes, so the lock stubs find the entry by dividing a byte offset
// by 16.
BOOLEAN g_locks[4];
// The two counters tell a call that reached the module slot from one that was answered without it;
// the status alone is 0 in both cases.
int g_unit_writes = 0;
int g_lock_writes = 0;

// Fills the adapter's function table with stubs over the arrays above. The stubs are captureless
// lambdas, which is what lets them convert to plain function pointers, so their state has to live
// at namespace level and be reset before every test.
class OtpTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        std::fill(std::begin(g_units), std::end(g_units), 0u);
        std::fill(std::begin(g_locks), std::end(g_locks), BOOLEAN{FALSE});
        g_unit_writes = g_lock_writes = 0;
        // The explicit operator->() yields the raw adapter record, whose fields the tests may then
        // set directly.
        auto& info = adapter->operator->()->OtpInfo;
        // These three values must agree with the arrays and with the size stub: 16 units of 4
        // bytes make 64 bytes, and 16 units at 4 per lock bit make 4 locks.
        info.AccessUnitSizeInBytes = 4;
        info.SizeInAccessUnits = 16;
        info.AccessUnitsPerLockBit = 4;
        auto& t = table();
        t.HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN* available) -> HUX_STATUS {
            *available = TRUE;
            return 0;
        };
        t.HuxFuncGetOtpSize = [](HUX_ADAPTER_HANDLE, UINT32* size) -> HUX_STATUS {
            *size = 64;
            return 0;
        };
        // Offsets are in bytes, so 8 selects g_units[2]. The stub has no range check and relies on
        // offsets of 64 and more being refused before they reach it.
        t.HuxFuncReadOtp32 = [](HUX_ADAPTER_HANDLE, UINT32 offset, UINT32* value) -> HUX_STATUS {
            *value = g_units[offset / 4];
            return 0;
        };
        // The value is stored as it comes rather than ORed in, so g_units shows exactly what the
        // library passed down.
        t.HuxFuncWriteOtp32 = [](HUX_ADAPTER_HANDLE, UINT32 offset, UINT32 value) -> HUX_STATUS {
            ++g_unit_writes;
            g_units[offset / 4] = value;
            return 0;
        };
        // The index is also a byte offset: 0 to 15 fall in lock 0, 16 to 31 in lock 1.
        t.HuxFuncGetOtpLockBit = [](HUX_ADAPTER_HANDLE, UINT32 index, BOOLEAN* locked) -> HUX_STATUS {
            *locked = g_locks[index / 16];
            return 0;
        };
        t.HuxFuncSetOtpLockBit = [](HUX_ADAPTER_HANDLE, UINT32 index, BOOLEAN lock) -> HUX_STATUS {
            ++g_lock_writes;
            g_locks[index / 16] = lock;
            return 0;
        };
    }
};

// A write is compared with the unit's current content first: equal values succeed without a module
// call, values that drop a set bit are refused, and the rest go to the slot.
TEST_F(OtpTest, UnitWritesOnlySetBits) {
    g_units[2] = 0x0000FF00;
    EXPECT_EQ(HuxWriteOtp32(handle(), 8, 0x0000FF00), 0u); // the value already there
    EXPECT_EQ(g_unit_writes, 0);
    EXPECT_EQ(HuxWriteOtp32(handle(), 8, 0x0000F000), 0xC86A1008u); // would clear bits
    // 0x00FFFF00 keeps all of 0x0000FF00 and adds 0x00FF0000, so no bit is cleared and this
    // becomes the one write that is counted.
    EXPECT_EQ(HuxWriteOtp32(handle(), 8, 0x00FFFF00), 0u);
    EXPECT_EQ(g_units[2], 0x00FFFF00u);
    EXPECT_EQ(g_unit_writes, 1);
    EXPECT_EQ(HuxWriteOtp32(handle(), 64, 1), 1u); // the read of the current unit refuses it
}

// The same rule as for units, applied to a single flag: asking for the present state succeeds
// without a write, and going from set back to clear is refused.
TEST_F(OtpTest, LockBitsOnlyGoFromClearToSet) {
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 16, FALSE), 0u);
    EXPECT_EQ(g_lock_writes, 0);
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 16, TRUE), 0u);
    EXPECT_EQ(g_lock_writes, 1);
    EXPECT_TRUE(g_locks[1]);
    // Setting a lock twice is no error, and the final count of 1 shows that the second request
    // stayed away from the slot.
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 16, TRUE), 0u);
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 16, FALSE), 0xC86A1008u);
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 0, 2), 0u); // neither clear nor set asked for
    EXPECT_EQ(g_lock_writes, 1);
}

TEST_F(OtpTest, WithoutOtpTheCallsAnswerFeatureNotEnabled) {
    // Replaces the stub from SetUp, as the table is looked up again on each call.
    table().HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN* available) -> HUX_STATUS {
        *available = FALSE;
        return 0;
    };
    UINT32 value = 0;
    BOOLEAN protection = FALSE;
    EXPECT_EQ(HuxReadOtp32(handle(), 0, &value), 0xC86A0005u);
    EXPECT_EQ(HuxWriteOtp32(handle(), 0, 1), 0xC86A0005u);
    EXPECT_EQ(HuxGetOtpProtectionStatus(handle(), &protection), 0xC86A0005u);
    EXPECT_EQ(HuxGetAvailableOtpSize(handle(), &value), 0xC86A0005u);
    // Zeroed beforehand because the call answers 0 even without OTP; a copy would have brought in
    // the 16 from SetUp.
    HUX_OTP_INFORMATION info = {};
    EXPECT_EQ(HuxGetOtpInfoStructure(handle(), &info), 0u);
    EXPECT_EQ(info.SizeInAccessUnits, 0); // untouched
    // A failing availability query is answered as it is, except by the
    // free-size query.
    table().HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN*) -> HUX_STATUS { return 0xC86A1009u; };
    EXPECT_EQ(HuxReadOtp32(handle(), 0, &value), 0xC86A1009u);
    EXPECT_EQ(HuxGetOtpInfoStructure(handle(), &info), 0xC86A1009u);
    // The free-size query folds the failure 0xC86A1009 into the same answer it gives when OTP is
    // absent.
    EXPECT_EQ(HuxGetAvailableOtpSize(handle(), &value), 0xC86A0005u);
}

TEST_F(OtpTest, InfoIsCopiedWhenOtpIsThere) {
    HUX_OTP_INFORMATION info = {};
    EXPECT_EQ(HuxGetOtpInfoStructure(handle(), &info), 0u);
    EXPECT_EQ(info.SizeInAccessUnits, 16);
    EXPECT_EQ(info.AccessUnitsPerLockBit, 4);
}

TEST_F(OtpTest, WholeOtpCallsNeedRoomForTheImageAndTheLockBits) {
    UINT8 buffer[64] = {};
    BOOLEAN locks[4] = {};
    UINT32 size = 64;
    // The image needs 64 bytes and the locks need 16 / 4 = 4 entries; with 3 the call is refused
    // although the image buffer is large enough.
    UINT32 lock_count = 3;
    EXPECT_EQ(HuxReadOtp(handle(), buffer, &size, locks, &lock_count), 0xC86A0002u);
    lock_count = 4;
    // Both sizes now suffice, so the call gets as far as the whole-read slot, which SetUp does not
    // fill. 0xC86A0003 therefore means that the size checks were passed.
    EXPECT_EQ(HuxReadOtp(handle(), buffer, &size, locks, &lock_count), 0xC86A0003u);
    // A write of 57 bytes is refused here, while the next test gets 56 bytes accepted with the
    // same OTP layout.
    size = 57;
    EXPECT_EQ(HuxWriteOtp(handle(), buffer, &size, locks, &lock_count), 0xC86A0002u);
    // No lock bits per unit: no lock blocks, and no division.
    adapter->operator->()->OtpInfo.AccessUnitsPerLockBit = 0;
    // With 0 units per lock bit the expected lock count is 0, so an empty count passes and the
    // call again ends at the unfilled slot.
    lock_count = 0;
    size = 64;
    EXPECT_EQ(HuxReadOtp(handle(), buffer, &size, locks, &lock_count), 0xC86A0003u);
}

TEST_F(OtpTest, WriteOtpMirrorsIntoTheShadowRamAfterSuccess) {
    // Static, because a captureless lambda can use it only with static storage; it is then set
    // again by hand so that a repeated run starts from 0.
    static UINT32 mirrored = 0;
    mirrored = 0;
    table().HuxFuncWriteOtp = [](HUX_ADAPTER_HANDLE, UINT8*, UINT32*, BOOLEAN*, UINT32*) -> HUX_STATUS { return 0; };
    table().HuxFuncWriteOtpToShadowRam = [](HUX_ADAPTER_HANDLE, UINT8*, UINT32 size) -> HUX_STATUS {
        mirrored = size;
        // A status of its own, so the test can see that the mirror step's result becomes the
        // answer of the whole write even though the OTP write succeeded.
        return 0xC86A203Eu;
    };
    UINT8 buffer[56] = {};
    UINT32 size = 56;
    // The lock array and its count may both be null when no lock bits are to be written.
    EXPECT_EQ(HuxWriteOtp(handle(), buffer, &size, nullptr, nullptr), 0xC86A203Eu);
    EXPECT_EQ(mirrored, 56u);
}

TEST_F(OtpTest, FailuresAreLoggedWithTheirText) {
    // Printing has to be enabled before the call, since the entry line is among the output the
    // test compares.
    HuxEnableDebugPrint(0x50000);
    UINT32 value = 0;
    // Offset 3 lies inside the 64 bytes but is not a multiple of the 4-byte unit, which is why it
    // is refused.
    EXPECT_EQ(HuxReadOtp32(handle(), 3, &value), 1u);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Enter HuxReadOtp32 function");
    EXPECT_EQ(lines[1], "00000001 - A parameter was invalid");
}

// Starts from the plain core fixture, so each test installs just the PHY slots it needs.
class PhyNvmTest : public CoreTest {};

TEST_F(PhyNvmTest, DetectionRunsUntilTheRecordSaysDetected) {
    static int detections = 0;
    detections = 0;
    table().HuxFuncDetectPhyFlash = [](HUX_ADAPTER_HANDLE handle) -> HUX_STATUS {
        ++detections;
        // The stub itself records the result. Later calls look at this flag, so a module that left
        // it FALSE would be asked to detect again.
        handle->PhyInfo.FlashInfo.Detected = TRUE;
        handle->PhyInfo.FlashInfo.Size = 0x8000;
        return 0;
    };
    UINT32 size = 0;
    EXPECT_EQ(HuxGetPhyFlashSize(handle(), &size), 0u);
    EXPECT_EQ(size, 0x8000u);
    EXPECT_EQ(HuxGetPhyFlashSize(handle(), &size), 0u);
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(HuxGetPhyFlashSize(nullptr, &size), 1u);
    UINT8 value = 0;
    HuxEnableDebugPrint(0x80000);
    // 0x8000 equals the detected size and is thus the first offset out of range; 0x7FFF would be
    // the last valid one.
    EXPECT_EQ(HuxReadPhyFlash8(handle(), 0x8000, &value), 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Specified offset is not in range of flash."}));
}

TEST_F(PhyNvmTest, FailedEepromDetectionIsAnsweredByTheByteCalls) {
    // Fails without marking anything as detected, so each of the three calls below runs into the
    // detection again and passes its status on.
    table().HuxFuncDetectPhyEeprom = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS { return 0xC86A2009u; };
    UINT8 value = 0;
    EXPECT_EQ(HuxReadPhyEeprom8(handle(), 0, &value), 0xC86A2009u);
    EXPECT_EQ(HuxWritePhyEeprom8(handle(), 0, 1), 0xC86A2009u);
    UINT8 image[4];
    EXPECT_EQ(HuxReadPhyEepromImage(handle(), image, 4, nullptr), 0xC86A2009u);
}

TEST_F(PhyNvmTest, PhyFlashOwnershipFlagFollowsTheSlot) {
    static int calls = 0;
    calls = 0;
    // A reference into the live record, so the checks below see the flag as the library changes
    // it.
    auto& phy_flash = adapter->operator->()->PhyInfo.FlashInfo;
    // Called before the release slot is filled: the 0 comes from the flag alone.
    EXPECT_EQ(HuxReleasePhyFlashOwnership(handle()), 0u); // not held: nothing to do
    table().HuxFuncAcquirePhyFlashOwnership = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS {
        ++calls;
        return 0;
    };
    table().HuxFuncReleasePhyFlashOwnership = [](HUX_ADAPTER_HANDLE) -> HUX_STATUS {
        ++calls;
        return 0;
    };
    EXPECT_EQ(HuxAcquirePhyFlashOwnership(handle()), 0u);
    EXPECT_TRUE(phy_flash.FlashAcquired);
    // The flag is already set, so this succeeds without the slot and the count stays at 1.
    // Acquisitions are not nested: one release is enough to clear the flag.
    EXPECT_EQ(HuxAcquirePhyFlashOwnership(handle()), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(HuxReleasePhyFlashOwnership(handle()), 0u);
    EXPECT_FALSE(phy_flash.FlashAcquired);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(HuxReleasePhyFlashOwnership(nullptr), 0xC86A2001u);
    EXPECT_EQ(HuxGetPhyNvmType(nullptr), HUX_PHY_NVM_NONE);
    adapter->operator->()->PhyInfo.NvmType = HUX_PHY_NVM_FLASH;
    EXPECT_EQ(HuxGetPhyNvmType(handle()), HUX_PHY_NVM_FLASH);
}

} // namespace
} // namespace hux_test
