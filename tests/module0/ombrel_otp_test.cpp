// The one-time-programmable NVM of the on-die-NVM types on a hand-made
// adapter of module MAC type 68, whose register window is the on-die OTP
// part with a shadow-RAM write register: the geometry, a programmed dword
// and a set lock bit seen through the core's whole-OTP calls, programming
// refused under a lock, a write that already holds its value, the state
// poll's timeout and its refusals, the protection status and the image
// loaded into the shadow RAM.
#include <vector>

#include "models/parts/ondie_otp.h"
#include "module0/ombrel_i.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace {

// The registers the OTP routines reach: the OTP part, and the shadow-RAM
// write register 0x12018 over 2048 words; everything else reads 0.
class OnDieWindow : public sim::MmioDevice {
  public:
    static constexpr uint32_t kShadowRamWrite = 0x12018;

    uint64_t read(uint64_t offset, unsigned width) override {
        const auto reg = static_cast<uint32_t>(offset);
        if (width == 4 && sim::OnDieOtp::handles(reg))
            return otp.read(reg);
        if (reg == kShadowRamWrite)
            return srwr;
        return 0;
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        const auto reg = static_cast<uint32_t>(offset);
        if (width == 4 && sim::OnDieOtp::handles(reg)) {
            otp.write(reg, static_cast<uint32_t>(value));
            return;
        }
        if (reg == kShadowRamWrite && (value & 1u)) {
            ++shadow_writes;
            srwr = static_cast<uint32_t>(value) & ~3u;
            if (never_done)
                return;
            shadow[((value >> 2) & 0x3FFFu) % shadow.size()] = static_cast<uint16_t>(value >> 16);
            srwr |= 2u;
        }
    }

    sim::OnDieOtp otp;
    std::vector<uint16_t> shadow = std::vector<uint16_t>(2048, 0xFFFF);
    uint32_t srwr = 0;
    bool never_done = false;
    uint64_t shadow_writes = 0;
};

class OmbrelOtpTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override {
        StartedLibraryTest::SetUp();
        window = std::make_shared<OnDieWindow>();
        adapter = std::make_unique<hux_test::TestAdapter>(host, window);
        HUX_ADAPTER_STRUCTURE* a = adapter->handle();
        a->HuxMacType = 68;
        a->VendorInfo.Vendor = 0x8086;
        a->VendorInfo.Device = 0x1533;
        a->BaseDriverFileDescriptor = -1;
        _HuxOmbrelInitAdapterFunctions(a, 0x60000000);
        ASSERT_EQ(HuxInitializeOtp(a), 0u);
    }
    void TearDown() override {
        adapter.reset();
        StartedLibraryTest::TearDown();
    }
    HUX_ADAPTER_HANDLE handle() const { return adapter->handle(); }
    // The shadow-RAM load through its slot (the core reaches it from its
    // OTP write path).
    HUX_STATUS HuxWriteOtpToShadowRam(HUX_ADAPTER_HANDLE h, UINT8* data, UINT32 bytes) {
        return h->NdiFunctions.HuxFuncWriteOtpToShadowRam(h, data, bytes);
    }

    std::shared_ptr<OnDieWindow> window;
    std::unique_ptr<hux_test::TestAdapter> adapter;
};

TEST_F(OmbrelOtpTest, GeometryAndAvailability) {
    const HUX_OTP_INFORMATION& info = handle()->OtpInfo;
    EXPECT_EQ(info.AccessUnitSizeInBytes, 4);
    EXPECT_EQ(info.SizeInAccessUnits, 64);
    EXPECT_EQ(info.AccessUnitsPerLockBit, 2);
    EXPECT_EQ(info.OneBitWriteTimeoutUs, 10u);
    BOOLEAN available = FALSE;
    EXPECT_EQ(HuxIsOtpAvailable(handle(), &available), 0u);
    EXPECT_TRUE(available);
    UINT32 size = 0;
    EXPECT_EQ(HuxGetOtpSize(handle(), &size), 0u);
    EXPECT_EQ(size, 256u);
    BOOLEAN protection = TRUE;
    EXPECT_EQ(HuxGetOtpProtectionStatus(handle(), &protection), 0u);
    EXPECT_FALSE(protection);
    window->otp.set_protection(true);
    EXPECT_EQ(HuxGetOtpProtectionStatus(handle(), &protection), 0u);
    EXPECT_TRUE(protection);
}

TEST_F(OmbrelOtpTest, ADwordAndALockBitThroughTheWholeOtpCalls) {
    EXPECT_EQ(HuxWriteOtp32(handle(), 0x10, 0x12345678), 0u);
    EXPECT_EQ(window->otp.dword(4), 0x12345678u);
    EXPECT_FALSE(window->otp.armed()); // disarmed again
    UINT32 value = 0;
    EXPECT_EQ(_HuxJornakReadOtp32(handle(), 0x12, &value), 0u); // an offset within the dword
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(HuxReadOtp32(handle(), 0x12, &value), HUX_INVALID_PARAMETER); // the core wants whole dwords
    // Offsets 8..15 share lock bit 1.
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 8, TRUE), 0u);
    EXPECT_TRUE(window->otp.locked(1));
    for (UINT32 offset = 0; offset < 24; ++offset) {
        BOOLEAN locked = FALSE;
        EXPECT_EQ(HuxGetOtpLockBit(handle(), offset, &locked), 0u);
        EXPECT_EQ(locked != 0, offset >= 8 && offset < 16) << offset;
    }
    // The whole OTP through the core.
    std::vector<UINT8> bytes(256);
    std::vector<BOOLEAN> locks(32);
    UINT32 read = static_cast<UINT32>(bytes.size());
    UINT32 lock_count = static_cast<UINT32>(locks.size());
    EXPECT_EQ(HuxReadOtp(handle(), bytes.data(), &read, locks.data(), &lock_count), 0u);
    EXPECT_EQ(read, 256u);
    EXPECT_EQ(lock_count, 32u);
    EXPECT_EQ(bytes[0x10], 0x78);
    EXPECT_EQ(bytes[0x13], 0x12);
    EXPECT_TRUE(locks[1]);
    EXPECT_FALSE(locks[2]);
    // The first blank run ends at the locked group.
    UINT32 available = 0;
    EXPECT_EQ(HuxGetAvailableOtpSize(handle(), &available), 0u);
    EXPECT_EQ(available, 8u); // bytes 0-7, before the locked group
}

TEST_F(OmbrelOtpTest, ProgrammingRefusedUnderALock) {
    ASSERT_EQ(HuxSetOtpLockBit(handle(), 0, TRUE), 0u);
    const uint64_t refused = window->otp.counters().refused;
    EXPECT_EQ(HuxWriteOtp32(handle(), 4, 0x1), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(window->otp.dword(1), 0u);
    // Ten tries, each refused.
    EXPECT_EQ(window->otp.counters().refused - refused, 10u);
}

TEST_F(OmbrelOtpTest, AValueAlreadyHeldNeedsNoCycle) {
    window->otp.set_dword(2, 0xA5A5A5A5);
    const uint64_t programmed = window->otp.counters().programmed;
    EXPECT_EQ(HuxWriteOtp32(handle(), 8, 0xA5A5A5A5), 0u);
    EXPECT_EQ(window->otp.counters().programmed, programmed);
    // A lock bit already set likewise.
    window->otp.set_locked(3, true);
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 24, TRUE), 0u);
    EXPECT_EQ(window->otp.counters().programmed, programmed);
}

TEST_F(OmbrelOtpTest, TheStateNeverReady) {
    // Another write-enable value: the part never arms, every wait runs out.
    window->otp.set_write_enable_value(0x12345678);
    EXPECT_EQ(HuxWriteOtp32(handle(), 0, 0x1), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(HuxSetOtpLockBit(handle(), 0, TRUE), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(window->otp.dword(0), 0u);
    // The poll's own refusals: a timeout of 0, and a step of 0 that would
    // never reach its timeout.
    window->otp.set_write_enable_value(OMBREL_OTP_WRITE_ENABLE);
    (void)HuxWriteMacRegister32(handle(), 0x12324, OMBREL_OTP_WRITE_ENABLE);
    EXPECT_EQ(_HuxJornakPoolOnOtpWriteState(handle(), 0x5, 0x1, 0, 5), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(_HuxJornakPoolOnOtpWriteState(handle(), 0x5, 0x1, 100, 0), HUX_OTP_ACCESS_FAILED);
    EXPECT_EQ(_HuxJornakPoolOnOtpWriteState(handle(), 0x5, 0x1, 100, 5), 0u);
    EXPECT_EQ(_HuxJornakPoolOnOtpWriteState(handle(), 0x5, 0x0, 100, 5), HUX_OTP_ACCESS_FAILED);
}

TEST_F(OmbrelOtpTest, ImageIntoTheShadowRam) {
    std::vector<UINT8> image(4097, 0x00);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<UINT8>(i * 7);
    EXPECT_EQ(HuxWriteOtpToShadowRam(handle(), image.data(), static_cast<UINT32>(image.size())), 0u);
    EXPECT_EQ(window->shadow_writes, 2048u + 2048u); // cleared, then filled
    EXPECT_EQ(window->shadow[0], 0x0700);
    EXPECT_EQ(window->shadow[2047], static_cast<uint16_t>(((4095 * 7) & 0xFF) << 8 | ((4094 * 7) & 0xFF)));
    // A short image leaves the rest cleared.
    UINT8 two[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(HuxWriteOtpToShadowRam(handle(), two, 4), 0u);
    EXPECT_EQ(window->shadow[1], 0x4433);
    EXPECT_EQ(window->shadow[2], 0x0000);
    // 4098 bytes are refused before anything is written.
    std::vector<UINT8> big(4098, 0xFF);
    const uint64_t writes = window->shadow_writes;
    EXPECT_EQ(HuxWriteOtpToShadowRam(handle(), big.data(), 4098), HUX_INVALID_PARAMETER);
    EXPECT_EQ(window->shadow_writes, writes);
    // A write that never completes.
    window->never_done = true;
    EXPECT_EQ(HuxWriteOtpToShadowRam(handle(), two, 4), HUX_ADAPTER_HANDLE_INVALID);
}

} // namespace
