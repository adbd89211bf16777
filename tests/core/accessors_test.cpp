// The calls that work on the adapter record itself: their answers for an
// unknown handle, the accessors on a live one, and the device utilities that
// need no bus.
#include <cstring>

#include "core_fixture.h"

namespace hux_test {
namespace {

using H = HUX_ADAPTER_HANDLE;

// Pairs a call with the answer it must give for an unknown handle. The call is a plain function
// pointer, so the table's lambdas cannot capture anything: their other arguments are literals,
// locals or the globals below.
struct RecordCall {
    const char* name;
    uint64_t (*call)(H);
    // Held as 64 bits so that pointers, booleans, sizes and status codes all compare as one type.
    // A 0 here can therefore mean a null pointer or FALSE and need not mean success.
    uint64_t invalid;
};

// Widens a result of any type for the table. The if constexpr is needed because a static_cast from
// a pointer to an integer does not compile, so the branch that does not fit must be discarded. A
// negative signed value would be sign-extended and would no longer equal a 32-bit code.
template <typename T> uint64_t U(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint64_t>(value);
}

// These arguments have static storage because a lambda without captures can still name them. The
// table test looks only at return values, so rows may share one, as several do with g_u32.
UINT32 g_u32 = 0;
HUX_DEVICE_LOCATION g_location = {};
HUX_ADAPTER_VENDOR_INFO g_vendor = {};
HUX_OTP_INFORMATION g_otp = {};
HUX_FLOWDIRECTOR_INFO g_fd = {};
HUX_5TUPLE_INFO g_tuple = {};
HUX_IPSEC_INFO g_ipsec = {};
HUX_MACSEC_INFO g_macsec = {};
HUX_RSS_INFO g_rss = {};
HUX_TSO_INFO g_tso = {};
HUX_TIMESYNC_INFO g_timesync = {};
HUX_TIMESYNC_MODE g_mode = HUX_TIMESYNC_MASTER;
HUX_TIMESYNC_PERIOD g_period = {};
HUX_LINK_MODE g_modes[4] = {};
HUX_PACKET_CONTEXT_INFO g_context = {};
HUX_IPSEC_SA_INFO g_sa = {};
// Gives the registration row a real function to pass, so that a null callback cannot be the reason
// for its answer.
void Callback(void*) {}

// Every call that does not go through a slot of its own, with its answer
// for an unknown handle.
const RecordCall kRecordCalls[] = {
    {"HuxGetMacType", [](H h) { return U(HuxGetMacType(h)); }, 0},
    {"HuxIsSocDevice", [](H h) { return U(HuxIsSocDevice(h)); }, 0},
    {"HuxGetAdapterInterface", [](H h) { return U(HuxGetAdapterInterface(h)); }, 0},
    {"HuxGetHuxInitFlags", [](H h) { return U(HuxGetHuxInitFlags(h, &g_u32)); }, 1},
    {"HuxGetAdapterLocation", [](H h) { return U(HuxGetAdapterLocation(h, &g_location)); }, 0xC86A2001u},
    {"HuxGetVendorInformation", [](H h) { return U(HuxGetVendorInformation(h, &g_vendor)); }, 0xC86A2001u},
    {"HuxGetAdapterAppContext", [](H h) { return U(HuxGetAdapterAppContext(h)); }, 0},
    {"HuxGetEepromInfo", [](H h) { return U(HuxGetEepromInfo(h)); }, 0},
    {"HuxGetPhyNvmType", [](H h) { return U(HuxGetPhyNvmType(h)); }, 0},
    {"HuxGetCurrentResourceMethod", [](H h) { return U(HuxGetCurrentResourceMethod(h, TRUE)); }, 0},
    {"HuxGetGenericTxControlPointer", [](H h) { return U(HuxGetGenericTxControlPointer(h)); }, 0},
    {"HuxGetTxBuffer", [](H h) { return U(HuxGetTxBuffer(h, 0)); }, 0},
    {"HuxGetOffloadCapabilities", [](H h) { return U(HuxGetOffloadCapabilities(h)); }, 0},
    {"HuxGetOffloadMode", [](H h) { return U(HuxGetOffloadMode(h)); }, 0},
    {"HuxIsOffloadCapable", [](H h) { return U(HuxIsOffloadCapable(h, 0)); }, 0},
    {"HuxIsOffloadEnabled", [](H h) { return U(HuxIsOffloadEnabled(h, 0)); }, 0},
    {"HuxSetResetDelay", [](H h) { return U(HuxSetResetDelay(h, 1)); }, 1},
    {"HuxRegisterEventCallback", [](H h) { return U(HuxRegisterEventCallback(h, Callback, 0, nullptr)); }, 0xC86A2001u},
    {"HuxUnregisterEventCallback", [](H h) { return U(HuxUnregisterEventCallback(h, 0)); }, 0xC86A2001u},
    {"HuxGetFlashChipSize", [](H h) { return U(HuxGetFlashChipSize(h, &g_u32)); }, 0},
    {"HuxReleaseFlashOwnership", [](H h) { return U(HuxReleaseFlashOwnership(h)); }, 0xC86A2001u},
    {"HuxGetOtpInfoStructure", [](H h) { return U(HuxGetOtpInfoStructure(h, &g_otp)); }, 1},
    {"HuxGetPhyFlashSize", [](H h) { return U(HuxGetPhyFlashSize(h, &g_u32)); }, 1},
    {"HuxGetPhyEepromSize", [](H h) { return U(HuxGetPhyEepromSize(h, &g_u32)); }, 1},
    {"HuxReleasePhyFlashOwnership", [](H h) { return U(HuxReleasePhyFlashOwnership(h)); }, 0xC86A2001u},
    {"HuxGetLinkMode", [](H h) { return U(HuxGetLinkMode(h)); }, 0},
    {"HuxGetSupportedLinkModes", [](H h) { return U(HuxGetSupportedLinkModes(h, g_modes, &g_u32)); }, 0xC86A2001u},
    {"HuxSetLinkMode", [](H h) { return U(HuxSetLinkMode(h, 3)); }, 0xC86A2001u},
    {"HuxPhyVendor",
     [](H h) {
         // A local will do here, since nothing reads the vendor after the call.
         UINT16 vendor = 0;
         return U(HuxGetPhyVendor(h, &vendor));
     },
     1},
    {"HuxGetFDParams", [](H h) { return U(HuxGetFDParams(h, &g_fd)); }, 1},
    {"HuxSetFDParams", [](H h) { return U(HuxSetFDParams(h, &g_fd, FALSE)); }, 1},
    {"HuxGet5TupleParams", [](H h) { return U(HuxGet5TupleParams(h, &g_tuple)); }, 1},
    {"HuxSetTupleParams", [](H h) { return U(HuxSetTupleParams(h, &g_tuple, FALSE)); }, 1},
    {"HuxGetIpSecParams", [](H h) { return U(HuxGetIpSecParams(h, &g_ipsec)); }, 1},
    {"HuxSetIpSecParams", [](H h) { return U(HuxSetIpSecParams(h, &g_ipsec)); }, 1},
    {"HuxGetMacSecParams", [](H h) { return U(HuxGetMacSecParams(h, &g_macsec)); }, 1},
    {"HuxSetMacSecParams", [](H h) { return U(HuxSetMacSecParams(h, &g_macsec)); }, 1},
    {"HuxSetRssParams", [](H h) { return U(HuxSetRssParams(h, &g_rss)); }, 1},
    {"HuxGetTsoParams", [](H h) { return U(HuxGetTsoParams(h, &g_u32)); }, 1},
    {"HuxSetTsoParams", [](H h) { return U(HuxSetTsoParams(h, &g_tso)); }, 1},
    {"HuxSetTimesyncMode", [](H h) { return U(HuxSetTimesyncMode(h, HUX_TIMESYNC_SLAVE)); }, 1},
    {"HuxGetTimesyncMode", [](H h) { return U(HuxGetTimesyncMode(h, &g_mode)); }, 1},
    {"HuxGetTimesyncParams", [](H h) { return U(HuxGetTimesyncParams(h, &g_timesync)); }, 1},
    {"HuxSetTimesyncParams", [](H h) { return U(HuxSetTimesyncParams(h, &g_timesync)); }, 1},
    {"HuxSetTimesyncSystemTimerResolution",
     [](H h) { return U(HuxSetTimesyncSystemTimerResolution(h, 8, HUX_TIMESYNC_NANOSECONDS)); }, 1},
    {"HuxGetTimesyncSystemTimerResolution", [](H h) { return U(HuxGetTimesyncSystemTimerResolution(h, &g_period)); },
     1},
    {"HuxTimesyncSetupTargetTimeClock",
     [](H h) { return U(HuxTimesyncSetupTargetTimeClock(h, 1, HUX_TIMESYNC_PICOSECONDS, TRUE)); }, 1},
    {"_HuxGetPacketContextInfo", [](H h) { return U(_HuxGetPacketContextInfo(h, &g_context)); }, 0xC86A2001u},
    {"_HuxSetupTsoDefaults", [](H h) { return U(_HuxSetupTsoDefaults(h)); }, 1},
    {"_HuxSetCurrentIpSecSa", [](H h) { return U(_HuxSetCurrentIpSecSa(h, 0, &g_sa)); }, 0xC86A2001u},
    {"_HuxGetCurrentIpSecSa", [](H h) { return U(_HuxGetCurrentIpSecSa(h, &g_sa)); }, 0},
    {"_HuxEnableQueue", [](H h) { return U(_HuxEnableQueue(h, 0, HUX_TX_QUEUE)); }, 0xC86A2001u},
    {"_HuxDisableQueue", [](H h) { return U(_HuxDisableQueue(h, 0, HUX_TX_QUEUE)); }, 0xC86A2001u},
    {"_HuxPreserveFeatureConfig", [](H h) { return U(_HuxPreserveFeatureConfig(h, nullptr, 0)); }, 0xC86A2001u},
    {"_HuxGetOriginalIpsomarIdOffset", [](H h) { return U(_HuxGetOriginalIpsomarIdOffset(h, &g_u32)); }, 0xC86A2001u},
    {"HuxGetAdapterBrandingStringHandle",
     [](H h) {
         char buffer[8];
         UINT32 size = sizeof(buffer);
         return U(HuxGetPhyLayerTypeString(h, buffer, size));
     },
     0},
};

class RecordCallsTest : public CoreTest {};

// Runs each row twice, first with a null handle and then with the address of a record that was
// never registered. Both must give the same answer.
TEST_F(RecordCallsTest, UnknownHandlesGetTheirAnswers) {
    for (const RecordCall& call : kRecordCalls) {
        // All rows share the same two EXPECT lines, so without the trace a failure would not say
        // which call it came from.
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.call(nullptr), call.invalid);
        // A record that is not in the table is not an adapter.
        HUX_ADAPTER_STRUCTURE stranger = {};
        // This pointer is neither null nor unreadable, so a call that only tests for null would
        // get past its check and fail here. The record is made anew for each row, so nothing
        // written to it reaches the next one.
        EXPECT_EQ(call.call(&stranger), call.invalid);
    }
}

// Writes values straight into the live record and reads them back through the public calls, then
// tries the setters the other way round. It also covers null output pointers on a good handle.
TEST_F(RecordCallsTest, AccessorsReadTheRecord) {
    // The explicit operator-> call yields the raw record pointer. It must be bound as a reference:
    // a copy would not be seen by the calls, which find the record through the handle.
    HUX_ADAPTER_STRUCTURE& record = *adapter->operator->();
    record.HuxMacType = 0x30002;
    record.IsSocDevice = TRUE;
    // Only the address of this int matters, as a pointer value that can be recognised when it
    // comes back.
    int module_record = 0;
    record.AdapterInterface = &module_record;
    record.InitFlags = 0x60000000;
    record.DeviceLocation.Bytes[0] = 4;
    // The five values all differ, so the later check for 0x18D0 in SubDevice would notice a
    // neighbouring field copied in its place.
    record.VendorInfo = {0x8086, 0x10F8, 0x103C, 0x18D0, 1};
    EXPECT_EQ(HuxGetMacType(handle()), 0x30002u);
    EXPECT_EQ(HuxIsSocDevice(handle()), TRUE);
    EXPECT_EQ(HuxGetAdapterInterface(handle()), &module_record);
    // Starts at 0 so that 0x60000000 can only have come from the call.
    UINT32 flags = 0;
    EXPECT_EQ(HuxGetHuxInitFlags(handle(), &flags), 0u);
    EXPECT_EQ(flags, 0x60000000u);
    EXPECT_EQ(HuxGetHuxInitFlags(handle(), nullptr), 1u);
    HUX_DEVICE_LOCATION location = {};
    EXPECT_EQ(HuxGetAdapterLocation(handle(), &location), 0u);
    EXPECT_EQ(location.Bytes[0], 4);
    // A null output on a live handle answers 1, while the table expects 0xC86A2001 from the same
    // call for an unknown handle. Callers can tell the two failures apart.
    EXPECT_EQ(HuxGetAdapterLocation(handle(), nullptr), 1u);
    HUX_ADAPTER_VENDOR_INFO vendor = {};
    EXPECT_EQ(HuxGetVendorInformation(handle(), &vendor), 0u);
    EXPECT_EQ(vendor.SubDevice, 0x18D0);
    EXPECT_EQ(HuxGetVendorInformation(handle(), nullptr), 1u);
    int context = 0;
    HuxSetAdapterAppContext(handle(), &context);
    EXPECT_EQ(HuxGetAdapterAppContext(handle()), &context);
    // No result is checked here. The line only requires that a null handle does not crash the
    // setter.
    HuxSetAdapterAppContext(nullptr, &context);
    HuxSetSkipFifoPartitionOnReset(handle(), TRUE);
    EXPECT_EQ(record.SkipFifoPartitionReset, TRUE);
    HUX_ADAPTER_STRUCTURE stranger = {};
    // The setter's effect on an unregistered record is judged by the field itself, which must stay
    // FALSE although TRUE was passed.
    HuxSetSkipFifoPartitionOnReset(&stranger, TRUE);
    EXPECT_EQ(stranger.SkipFifoPartitionReset, FALSE);
    HuxSetSkipFifoPartitionOnReset(nullptr, TRUE);
    EXPECT_EQ(_HuxHandleToStructurePtr(handle()), &record);
}

// Covers the calls whose answers here do not depend on a record, and the one that follows a global
// flag.
TEST_F(RecordCallsTest, FixedAnswersAndDriverlessMode) {
    EXPECT_EQ(HuxIsAsfDevice(), FALSE);
    // Even a null handle gets 0 from this call, unlike the many calls in the table that report an
    // error for one.
    EXPECT_EQ(HuxGetMultipleReceiveQueueConfig(nullptr, nullptr), 0u);
    EXPECT_EQ(HuxConfigureMultipleReceiveQueues(handle(), nullptr), 0u);
    EXPECT_EQ(HuxIsDriverlessMode(), FALSE);
    // The flag is global to the process and must be cleared again below, or later tests would run
    // in driverless mode. The check between is an EXPECT, which lets the test go on to the reset
    // even when it fails.
    Global_VorlDriverLessMode = 1;
    EXPECT_EQ(HuxIsDriverlessMode(), TRUE);
    Global_VorlDriverLessMode = 0;
}

TEST(DeviceUtilities, EmbeddedDevicesAreTheFiveListedIds) {
    // Comparing whole vectors fixes the length and order of the list as well as its values, so
    // adding an id means updating this line.
    EXPECT_EQ(std::vector<UINT16>(std::begin(Global_EmbeddedDeviceIds), std::end(Global_EmbeddedDeviceIds)),
              (std::vector<UINT16>{0x1014, 0x1078, 0x1209, 0x2459, 0x245D}));
    PCI_DEVICE image = {};
    // Only DeviceId is set and the rest of the image stays zero, so the device id alone has to be
    // enough for a TRUE.
    for (UINT16 id : Global_EmbeddedDeviceIds) {
        image.DeviceId = id;
        EXPECT_EQ(HuxIsEmbeddedDevice(&image), TRUE) << std::hex << id;
    }
    // One above the listed 0x1014, so a loose or ranged comparison would show.
    image.DeviceId = 0x1015;
    EXPECT_EQ(HuxIsEmbeddedDevice(&image), FALSE);
    EXPECT_EQ(HuxIsEmbeddedDevice(nullptr), FALSE);
}

// A field with all bits set in the second argument means keep: 0xFFFF for the four 16-bit ids and
// 0xFF for the revision. Any other value replaces the field in the image.
TEST(DeviceUtilities, ModifyPciDeviceKeepsTheFieldsMarkedToKeep) {
    PCI_DEVICE image = {};
    image.VendorId = 0x8086;
    image.DeviceId = 0x1521;
    image.SubsystemVendorId = 0x103C;
    image.SubsystemId = 0x17D1;
    image.RevisionId = 1;
    // Kept for a comparison of the whole structure, which also catches a write to a field outside
    // the five that can be changed.
    const PCI_DEVICE original = image;
    HUX_ADAPTER_VENDOR_INFO keep = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF};
    EXPECT_EQ(HuxModifyPciDeviceStructure(&image, &keep), 0u);
    EXPECT_EQ(std::memcmp(&image, &original, sizeof(image)), 0);
    // Mixes both cases. The device goes from 0x1521 to 0x1522, the subsystem vendor from 0x103C to
    // 0x8086 and the revision from 1 to 3, while the vendor and the subsystem id 0x17D1 are kept.
    HUX_ADAPTER_VENDOR_INFO change = {0xFFFF, 0x1522, 0x8086, 0xFFFF, 3};
    EXPECT_EQ(HuxModifyPciDeviceStructure(&image, &change), 0u);
    EXPECT_EQ(image.VendorId, 0x8086);
    EXPECT_EQ(image.DeviceId, 0x1522);
    EXPECT_EQ(image.SubsystemVendorId, 0x8086);
    EXPECT_EQ(image.SubsystemId, 0x17D1);
    EXPECT_EQ(image.RevisionId, 3);
    EXPECT_EQ(HuxModifyPciDeviceStructure(nullptr, &change), 1u);
    EXPECT_EQ(HuxModifyPciDeviceStructure(&image, nullptr), 1u);
}

TEST(GenericRoutines, MacAddressArithmeticAndUpperCase) {
    const UINT8 base[6] = {0x00, 0x11, 0xFF, 0x33, 0x44, 0x55};
    UINT8 out[6] = {};
    // The offset goes into the third byte alone. 0xFF + 1 wraps to 0x00 with no carry into the
    // 0x11 before it, and the last byte stays 0x55.
    EXPECT_EQ(_HuxComputeMacAddress(base, 1, out), 0u);
    EXPECT_EQ(std::vector<UINT8>(out, out + 6), (std::vector<UINT8>{0x00, 0x11, 0x00, 0x33, 0x44, 0x55}));
    // An offset of 255 is refused with 1, the same answer the next line expects for a null output.
    EXPECT_EQ(_HuxComputeMacAddress(base, 255, out), 1u);
    EXPECT_EQ(_HuxComputeMacAddress(base, 254, nullptr), 1u);
    // Must be an array and not a pointer to the literal, because the routine rewrites the text in
    // place. The digit, hyphen and space show that only letters change.
    char text[] = "adapter-9 Zz";
    _HuxStrUpper(text);
    EXPECT_STREQ(text, "ADAPTER-9 ZZ");
}

// For routines that do their work through the adapter's function table. The tests put stub
// functions into its slots with table().
class GenericSlotRoutines : public CoreTest {};

// The stub must convert to a plain function pointer and so cannot capture a local log.
std::vector<UINT16> g_written_registers;
TEST_F(GenericSlotRoutines, PagedPhyAccessFoldsThePageIntoTheRegister) {
    // The log outlives the test, so a repeated run in one process would otherwise start with old
    // entries.
    g_written_registers.clear();
    table().HuxFuncWritePhyRegister16 = [](HUX_ADAPTER_HANDLE, HUX_REGISTER reg, UINT16) -> HUX_STATUS {
        g_written_registers.push_back(static_cast<UINT16>(reg));
        return 0;
    };
    // Hands back the register number as the data read, so the value shows which register the
    // routine asked for.
    table().HuxFuncReadPhyRegister16 = [](HUX_ADAPTER_HANDLE, HUX_REGISTER reg, UINT16* value) -> HUX_STATUS {
        *value = static_cast<UINT16>(reg);
        return 0;
    };
    // Page 3 and register 0x25: only the low five bits of the register are kept, 0x25 & 0x1F = 5,
    // and the page goes above them, 3 << 5 | 5 = 0x65.
    EXPECT_EQ(_HuxGenericWritePhyRegister16Ex(handle(), 3, 0x25, 1), 0u);
    UINT16 value = 0;
    EXPECT_EQ(_HuxGenericReadPhyRegister16Ex(handle(), 0x800, 2, &value), 0u);
    // Exactly one entry is expected, so the page is not selected by a separate write, and the read
    // does not write at all.
    EXPECT_EQ(g_written_registers, (std::vector<UINT16>{3 << 5 | 5}));
    EXPECT_EQ(value, 2); // (0x800 << 5 | 2) truncated to 16 bits keeps only the register
    EXPECT_EQ(_HuxGenericReadPhyRegister16Ex(handle(), 1, 2, &value), 0u);
    EXPECT_EQ(value, 0x22);
}

// The first three words hold the MAC address. They are skipped when the flag is FALSE and copied
// when it is TRUE.
TEST_F(GenericSlotRoutines, EepromImageCopyKeepsTheMacAddressUnlessAsked) {
    UINT16 image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    UINT16 target[6] = {};
    // Eight words are offered to a target of six, so the copy stops at word 6. The three zeros are
    // the target's initial contents, left alone.
    EXPECT_EQ(_HuxGenericWriteEepromImageToBuffer(handle(), image, 8, FALSE, target, 6), 0u);
    EXPECT_EQ(std::vector<UINT16>(target, target + 6), (std::vector<UINT16>{0, 0, 0, 4, 5, 6}));
    // Depends on the call before it: only four words are copied now, and the 5 and 6 at the end
    // remain from the first copy.
    EXPECT_EQ(_HuxGenericWriteEepromImageToBuffer(handle(), image, 4, TRUE, target, 6), 0u);
    EXPECT_EQ(std::vector<UINT16>(target, target + 6), (std::vector<UINT16>{1, 2, 3, 4, 5, 6}));
    // A null handle answers 1, whereas a null source or target on a good handle answers
    // 0xC86A200B.
    EXPECT_EQ(_HuxGenericWriteEepromImageToBuffer(nullptr, image, 4, TRUE, target, 6), 1u);
    EXPECT_EQ(_HuxGenericWriteEepromImageToBuffer(handle(), nullptr, 4, TRUE, target, 6), 0xC86A200Bu);
    EXPECT_EQ(_HuxGenericWriteEepromImageToBuffer(handle(), image, 4, TRUE, nullptr, 6), 0xC86A200Bu);
}

TEST_F(GenericSlotRoutines, LoadFirmwareLogsItsOutcome) {
    // Debug output has to be switched on before the loads, or there would be no lines to check.
    HuxEnableDebugPrint(0x10000);
    UINT8 data[4] = {};
    EXPECT_EQ(_HuxLoadFirmware(handle(), nullptr, 4), 1u);
    // The test has not put a routine in the load slot yet, so valid data still ends in an error,
    // and one that differs from the 1 for null data.
    EXPECT_EQ(_HuxLoadFirmware(handle(), data, 4), 0xC86A0003u);
    table().HuxFuncLoadFirmware = [](HUX_ADAPTER_HANDLE, UINT8*, UINT32) -> HUX_STATUS { return 0; };
    EXPECT_EQ(_HuxLoadFirmware(handle(), data, 4), 0u);
    const auto lines = Lines();
    // The failure text and the success text end up in one line, so the failure message does not
    // end its line. This is an ASSERT because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Firmware load failed with status code"), std::string::npos);
    EXPECT_NE(lines[0].find("Firmware loaded successfully."), std::string::npos);
}

} // namespace
} // namespace hux_test
