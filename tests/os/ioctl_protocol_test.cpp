// The driver request records, checked byte by byte as the stand-in receives
// them, and the presets that answer when no driver is connected.
#include <cstring>
#include <functional>

#include "os/huxioctllib.h"
#include "tests/support/sim_fixture.h"

namespace {

using hux_test::SimHostTest;
using hux_test::StartedLibraryTest;

// Words 2 and 3 get fixed values that differ from each other, so a row can prove that the whole
// 16-byte location was copied. In fill_config the location starts at offset 16, hence word 2 is
// expected at 24. The memset clears the structure before the words are set.
HUX_DEVICE_LOCATION Location(UINT32 first, UINT32 second = 0) {
    HUX_DEVICE_LOCATION location;
    std::memset(&location, 0, sizeof(location));
    location.Words[0] = first;
    location.Words[1] = second;
    location.Words[2] = 0x33333333;
    location.Words[3] = 0x44444444;
    return location;
}

struct Field {
    // Counted from the start of the record, so the 12-byte header of function, zero and block size
    // is included and the first payload byte is at 12.
    size_t offset;
    // In bytes, at most 8, as the value is gathered into 64 bits.
    unsigned width;
    uint64_t value;
};

// One row: a call into the library and the record the driver must receive for it.
struct SenderCase {
    const char* name;
    std::function<void()> send;
    // The request code selects a family of functions; the number in function counts within that
    // family, so 0x801 function 1 and 0x802 function 1 are unrelated.
    unsigned long request;
    uint32_t function;
    // The size of what follows the header, not of the whole record. For mmap it is 24: the last
    // field, 4 bytes at offset 32, ends at 36 = 12 + 24.
    uint32_t block;
    std::vector<Field> fields; // what the record carries when it is sent
};

// googletest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of the raw bytes of the structure.
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }

// Puts the bytes together with the lowest first: 34 12 at the offset gives 0x1234. The at() call
// throws when the record is shorter than the field, so a truncated record fails the test instead
// of being read past its end.
uint64_t FieldAt(const std::vector<uint8_t>& bytes, size_t offset, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(bytes.at(offset + i)) << (8 * i);
    return value;
}

class SenderTable : public StartedLibraryTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(SenderTable, RecordLaysOutEveryField) {
    const SenderCase& c = GetParam();
    // Starting the library has already talked to the driver; those requests are dropped so that
    // the record examined comes from this row.
    driver->clear_requests();
    c.send();
    ASSERT_FALSE(driver->requests().empty());
    // If a sender issues several requests, the last one is compared.
    const sim::DriverRequest& sent = driver->requests().back();
    EXPECT_EQ(sent.request, c.request);
    EXPECT_EQ(sent.function, c.function);
    EXPECT_EQ(sent.zero, 0u);
    EXPECT_EQ(sent.block_size, c.block);
    for (const Field& field : c.fields)
        EXPECT_EQ(FieldAt(sent.bytes, field.offset, field.width), field.value) << "offset " << field.offset;
    EXPECT_TRUE(driver->protocol_errors().empty());
}

// Targets for the senders in the table. They have static storage because the lambdas capture
// nothing and still need addresses to pass. The tests compare the records and not what lands here.
HUX_PHYSICAL_ADDRESS g_physical;
UINT32 g_address;
UINT32 g_length;
UINT8 g_image[256];
UINT32 g_value;

// clang-format off
const SenderCase kSenders[] = {
    {"read_port8", [] { HuxReadPort8Ioctl(0x1234); }, 0x801, 1, 12, {{12, 8, 0}, {20, 2, 0x1234}}},
    {"read_port16", [] { HuxReadPort16Ioctl(0xCF8); }, 0x801, 2, 12, {{20, 2, 0xCF8}}},
    {"read_port32", [] { HuxReadPort32Ioctl(0xCFC); }, 0x801, 3, 12, {{20, 2, 0xCFC}}},
    {"write_port8", [] { HuxWritePort8Ioctl(0x80, 0xAB); }, 0x801, 7, 12,
     {{12, 1, 0}, {14, 2, 0x80}, {16, 4, 0xAB}}},
    {"write_port16", [] { HuxWritePort16Ioctl(0x81, 0xABCD); }, 0x801, 8, 12,
     {{14, 2, 0x81}, {16, 4, 0xABCD}}},
    {"write_port32", [] { HuxWritePort32Ioctl(0x82, 0x89ABCDEF); }, 0x801, 9, 12,
     {{14, 2, 0x82}, {16, 4, 0x89ABCDEF}}},
    {"read_register8", [] { HuxReadRegister8Ioctl(0xD0001000); }, 0x801, 13, 12,
     {{12, 8, 0}, {20, 4, 0xD0001000}}},
    {"read_register16", [] { HuxReadRegister16Ioctl(0xD0001002); }, 0x801, 14, 12,
     {{20, 4, 0xD0001002}}},
    {"read_register32", [] { HuxReadRegister32Ioctl(0xD0001004); }, 0x801, 15, 12,
     {{20, 4, 0xD0001004}}},
    {"write_register8", [] { HuxWriteRegister8Ioctl(0xD0002000, 0x5A); }, 0x801, 19, 16,
     {{12, 1, 0}, {16, 4, 0xD0002000}, {20, 8, 0x5A}}},
    {"write_register16", [] { HuxWriteRegister16Ioctl(0xD0002002, 0x5AA5); }, 0x801, 20, 16,
     {{16, 4, 0xD0002002}, {20, 8, 0x5AA5}}},
    {"write_register32", [] { HuxWriteRegister32Ioctl(0xD0002004, 0xCAFEF00D); }, 0x801, 21, 16,
     {{16, 4, 0xD0002004}, {20, 8, 0xCAFEF00D}}},
    {"mmap",
     [] {
         // Set right before the call because the length is passed by pointer: the value expected
         // at offset 28 must not depend on what an earlier row left in the variable.
         g_length = 0x20000;
         HuxMmapAddressIoctl(&g_address, 0x1FEBC0000ull, &g_length);
     },
     0x801, 25, 24, {{12, 4, 1}, {16, 4, 0}, {20, 8, 0x1FEBC0000ull}, {28, 4, 0x20000}, {32, 4, 0}}},
    {"unmap", [] { HuxUnmapAddressIoctl(0xE0001000, 0xFEBC0000ull, 0x100); }, 0x801, 26, 24,
     {{12, 4, 1}, {16, 4, 0xE0001000}, {20, 8, 0xFEBC0000ull}, {28, 4, 0x100}}},
    {"time_stamp", [] { HuxGetTimeStampIoctl(); }, 0x801, 27, 8, {{12, 8, 0}}},
    {"delay", [] { HuxDelayMicrosecondsIoctl(1234); }, 0x801, 36, 4, {{12, 4, 1234}}},
    {"physical_address", [] { HuxGetPhysicalMemoryAddressIoctl(0xC0010000); }, 0x801, 37, 16,
     {{12, 8, 0}, {20, 4, 0xC0010000}, {24, 4, 0}}},
    {"alloc_non_paged", [] { _HuxAllocateMemoryNonPagedIoctl(0x1000, 64, &g_physical); }, 0x801,
     38, 24, {{12, 4, 0}, {16, 4, 0x1000}, {20, 4, 64}, {24, 8, 0}, {32, 4, 0}}},
    {"free_non_paged", [] { _HuxFreeMemoryNonPagedIoctl(0xC0020000); }, 0x801, 39, 8,
     {{12, 4, 0xC0020000}, {16, 4, 0}}},
    // The atomics carry the address of a word of this process (checked in
    // AtomicsCarryTheWordsAddress below).
    {"atomic_increment", [] { HuxAtomicIncrement32(&g_value); }, 0x801, 40, 8, {}},
    {"atomic_decrement", [] { HuxAtomicDecrement32(&g_value); }, 0x801, 41, 8, {}},
    {"atomic_test_set", [] { HuxAtomicTestSet32(&g_value, 7, 9); }, 0x801, 42, 16,
     {{20, 4, 7}, {24, 4, 9}}},
    {"debug_print", [] { HuxDebugPrintIoctl("hello"); }, 0x801, 47, 204,
     {{12, 4, 0xC86A800B}, {16, 1, 'h'}, {20, 1, 'o'}, {21, 1, 0}}},
    {"kmemset", [] { HuxKMemsetIoctl(0xC0040000, 0xA5, 16); }, 0x801, 48, 12,
     {{12, 4, 0xA5}, {16, 4, 0xC0040000}, {20, 4, 16}}},
    {"ktou", [] { HuxKtoUMemcpyIoctl(0x10000010, 0xC0050000, 8); }, 0x801, 49, 12,
     {{12, 4, 0xC0050000}, {16, 4, 0x10000010}, {20, 4, 8}}},
    {"ktok", [] { HuxKtoKMemcpyIoctl(0xC0060000, 0xC0050000, 8); }, 0x801, 50, 12,
     {{12, 4, 0xC0050000}, {16, 4, 0xC0060000}, {20, 4, 8}}},
    {"utok", [] { HuxUtoKMemcpyIoctl(0xC0060000, 0x10000020, 8); }, 0x801, 51, 12,
     {{12, 4, 0x10000020}, {16, 4, 0xC0060000}, {20, 4, 8}}},
    {"enable_debug_print", [] { _HuxEnableDebugPrintIoctl(1); }, 0x801, 54, 1, {{12, 1, 1}}},
    {"alloc_non_paged_ex", [] { _HuxAllocateMemoryNonPagedExIoctl(0x800, 32, &g_physical, 0x77); },
     0x801, 55, 24, {{16, 4, 0x800}, {20, 4, 32}, {32, 4, 0x77}}},
    {"free_non_paged_ex", [] { _HuxFreeMemoryNonPagedExIoctl(0xC0070000, 0x77); }, 0x801, 56, 8,
     {{12, 4, 0xC0070000}, {16, 4, 0x77}}},
    {"mmap_ex",
     [] {
         // Set anew for the same reason as in the mmap row. The extra argument 0x55 travels at
         // offset 32, where the plain mmap sends 0.
         g_length = 0x4000;
         HuxMmapAddressExIoctl(&g_address, 0xFEB00000ull, &g_length, 0x55);
     },
     0x801, 57, 24, {{12, 4, 1}, {20, 8, 0xFEB00000ull}, {28, 4, 0x4000}, {32, 4, 0x55}}},
    {"unmap_ex", [] { HuxUnmapAddressExIoctl(0xE0002000, 0xFEB00000ull, 0x4000, 0x55); }, 0x801, 58,
     24, {{12, 4, 1}, {16, 4, 0xE0002000}, {28, 4, 0x4000}, {32, 4, 0x55}}},
    {"physical_address_ex", [] { HuxGetPhysicalMemoryAddressExIoctl(0xC0080000); }, 0x801, 59, 16,
     {{20, 4, 0xC0080000}, {24, 4, 0}}},
    {"device_count", [] { _HuxReadPciDeviceCountIoctl(); }, 0x802, 1, 2, {{12, 2, 0}}},
    {"device_list_capacity_3",
     [] {
         // The block grows with the capacity: 16 bytes for each location and 24 more, 16 * 3 + 24
         // = 72. The capacity itself is sent as 16 bits at offset 16.
         HUX_DEVICE_LOCATION locations[3];
         _HuxReadPciDeviceIoctl(locations, 3);
     },
     0x802, 2, 16 * 3 + 24, {{12, 4, 0}, {16, 2, 3}}},
    {"fill_config", [] { _HuxFillPciConfigSpecIoctl(Location(0x00000201), 16, g_image); }, 0x802, 3,
     280, {{12, 4, 0}, {16, 4, 0x00000201}, {24, 4, 0x33333333}, {32, 4, 16}, {36, 8, 0}}},
    {"read_config32", [] { _HuxOSReadPciConfig32Ioctl(Location(0x01000302), 63, &g_value); }, 0x802,
     4, 28, {{12, 4, 0}, {16, 4, 0x01000302}, {28, 4, 0x44444444}, {32, 4, 63}, {36, 4, 0}}},
    {"write_config32", [] { _HuxOSWritePciConfig32Ioctl(Location(0x00000105), 4, 0x00100007); },
     0x802, 5, 28, {{16, 4, 0x00000105}, {32, 4, 4}, {36, 4, 0x00100007}}},
    {"write_config_variable",
     [] { _HuxOSWritePciConfigVariableIoctl(Location(0x00000105), 1, 0x3, 0xBEEF); }, 0x802, 6, 32,
     {{16, 4, 0x00000105}, {32, 4, 1}, {36, 1, 0x3}, {37, 3, 0}, {40, 4, 0xBEEF}}},
    {"interrupts_initialize", [] { _HuxInterruptsIoctl(1, 0xC0090000); }, 0x803, 1, 12,
     {{12, 4, 1}, {16, 4, 0}, {20, 4, 0xC0090000}}},
    {"interrupts_uninitialize", [] { _HuxInterruptsIoctl(3, 0xC0090000); }, 0x803, 3, 12,
     {{12, 4, 1}, {20, 4, 0xC0090000}}},
    {"is_in_use", [] { _HuxIsAdapterInUseIoctl(Location(0x00000300)); }, 0x804, 1, 20,
     {{12, 4, 0x00000300}, {28, 1, 0}}},
    {"mark_in_use", [] { _HuxMarkAdapterInUseIoctl(Location(0x00000300), 1); }, 0x804, 2, 20,
     {{12, 4, 0x00000300}, {28, 1, 0}, {29, 1, 1}}},
    {"request_resources", [] { _HuxResourceIoctl(3, Location(0x00000400), nullptr, nullptr); },
     0x804, 3, 96, {{12, 4, 1}, {16, 4, 0x00000400}, {32, 8, 0}, {96, 8, 0}, {104, 4, 0}}},
    {"release_resources",
     [] {
         // The handle is an input here: the release sends the value it points to at offset 104.
         // The request row above passes null and sends 0 in that place.
         UINT32 handle = 0x1234;
         _HuxResourceIoctl(4, Location(0x00000400), nullptr, &handle);
     },
     0x804, 4, 96, {{12, 4, 1}, {16, 4, 0x00000400}, {104, 4, 0x1234}}},
    {"reference_count", [] { _HuxDriverGetReferenceCount(); }, 0x804, 5, 4, {{12, 4, 0}}},
    {"reference_increment", [] { _HuxDriverIncrementReferenceCount(); }, 0x804, 6, 4, {}},
    {"reference_decrement", [] { _HuxDriverDecrementReferenceCount(); }, 0x804, 7, 4, {}},
    {"fill_resources", [] { _HuxResourceIoctl(8, Location(0x00000500), nullptr, nullptr); }, 0x804,
     8, 96, {{12, 4, 1}, {16, 4, 0x00000500}}},
    {"version",
     [] {
         char text[32];
         HuxGetDriverVersion(text);
     },
     0x804, 9, 32, {{12, 8, 0}, {36, 8, 0}}},
    {"alloc_dma", [] { _HuxAllocateMemoryNonPagedPciIoctl(0x99, 0x2000, 128, &g_physical); }, 0x804,
     10, 28, {{12, 4, 0x99}, {16, 4, 0}, {20, 4, 0x2000}, {24, 4, 128}, {28, 8, 0}}},
    {"free_dma", [] { _HuxFreeMemoryNonPagedPciIoctl(0x99, 0xC00A0000, 0x123456000ull, 0x2000); },
     0x804, 11, 20, {{12, 4, 0x99}, {16, 4, 0xC00A0000}, {20, 8, 0x123456000ull}, {28, 4, 0x2000}}},
    {"read_pciex_byte",
     [] {
         // Receives the answer; the record's data byte at offset 36 goes out as 0.
         UINT8 value;
         _HuxOsReadPciExByteIoctl(Location(0x00000600), 0x101, &value);
     },
     0x804, 12, 28, {{12, 4, 0}, {16, 4, 0x00000600}, {32, 4, 0x101}, {36, 1, 0}}},
    {"write_pciex_byte_4096", [] { _HuxOsWritePciExByteIoctl(Location(0x00000600), 4096, 0x7E); },
     0x804, 13, 28, {{16, 4, 0x00000600}, {32, 4, 4096}, {36, 1, 0x7E}}},
    {"run_domain",
     [] {
         // The first payload word goes out holding 0xC86A2017, the same status the call gives when
         // no driver is connected.
         UINT32 domain;
         HuxGetOsRunDomain(&domain);
     },
     0x804, 14, 8, {{12, 4, 0xC86A2017}, {16, 4, 0}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Senders, SenderTable, ::testing::ValuesIn(kSenders),
                         [](const auto& info) { return std::string(info.param.name); });

// Separate from the table because the expected address is known only at run time.
TEST_F(StartedLibraryTest, AtomicsCarryTheWordsAddress) {
    UINT32 word = 41;
    driver->clear_requests();
    EXPECT_EQ(HuxAtomicIncrement32(&word), 42u);
    const auto& sent = driver->requests().back();
    EXPECT_EQ(FieldAt(sent.bytes, 12, 4), 0u);
    // The record has room for a 32-bit address, so the comparison uses the host's 32-bit address
    // for this word and not the pointer itself.
    EXPECT_EQ(FieldAt(sent.bytes, 16, 4), host.user_address32(&word));
    // The driver side changes the caller's own word through that address, and the call returns the
    // new value.
    EXPECT_EQ(word, 42u);
}

// Without a connection nothing is sent and the presets answer.
TEST_F(SimHostTest, PresetsAnswerWithoutDriver) {
    // The precondition of the whole test: -1 means not connected, as the library has not been
    // started here.
    ASSERT_EQ(Global_HuxDeviceFileDescriptor, -1);
    // A value other than zero, so the check below proves that the call really stored 0.
    UINT32 value = 0xDEAD;
    EXPECT_EQ(_HuxOSReadPciConfig32Ioctl(Location(0x100), 0, &value), 0u);
    EXPECT_EQ(value, 0u);
    // The presets are not uniform. Configuration reads and writes answer 0 as if they had worked,
    // whereas mapping, unmapping, interrupts and resources answer 1.
    EXPECT_EQ(_HuxOSWritePciConfig32Ioctl(Location(0x100), 0, 1), 0u);
    EXPECT_EQ(_HuxOSWritePciConfigVariableIoctl(Location(0x100), 0, 1, 1), 0u);
    UINT32 address = 0, length = 16;
    EXPECT_EQ(HuxMmapAddressIoctl(&address, 0x1000, &length), 1u);
    EXPECT_EQ(HuxUnmapAddressIoctl(0x1000, 0x1000, 16), 1u);
    EXPECT_EQ(_HuxInterruptsIoctl(1, 0), 1u);
    EXPECT_EQ(_HuxResourceIoctl(3, Location(0x100), nullptr, nullptr), 1u);
    UINT32 domain = 7;
    EXPECT_EQ(HuxGetOsRunDomain(&domain), 0xC86A2017u);
    EXPECT_EQ(HuxDebugPrintIoctl("x"), 0xC86A800Bu);
    EXPECT_EQ(HuxReadRegister32Ioctl(0x1000), 0u);
    EXPECT_EQ(HuxReadPort16Ioctl(0x1000), 0u);
    EXPECT_EQ(HuxAtomicIncrement32Ioctl(0x1000), 0u);
    // A null pointer for the physical address is accepted when nothing is allocated; the returned
    // address 0 marks the failure.
    EXPECT_EQ(_HuxAllocateMemoryNonPagedIoctl(16, 0, nullptr), 0u);
    char version[32];
    EXPECT_EQ(HuxGetDriverVersion(version), 0xC86A2002u);
    EXPECT_TRUE(driver->requests().empty());
}

// The driver is connected in this test, so the refusals come from the argument checks and not from
// the presets for a missing connection.
TEST_F(SimHostTest, ArgumentChecksSendNothing) {
    InstallDriver();
    ASSERT_EQ(Start(), 0u);
    // Drops what the start itself has sent; otherwise the final check for an empty list could not
    // hold.
    driver->clear_requests();
    UINT32 length = 4, address = 0;
    EXPECT_EQ(HuxMmapAddressIoctl(nullptr, 0, &length), 1u);
    EXPECT_EQ(HuxMmapAddressIoctl(&address, 0, nullptr), 1u);
    EXPECT_EQ(HuxMmapAddressExIoctl(nullptr, 0, &length, 0), 1u);
    // A zero address is refused here.
    EXPECT_EQ(HuxUnmapAddressExIoctl(0, 0, 4, 0), 1u);
    EXPECT_EQ(_HuxOSReadPciConfig32Ioctl(Location(0), 0, nullptr), 1u);
    EXPECT_EQ(_HuxFillPciConfigSpecIoctl(Location(0), 16, nullptr), 1u);
    EXPECT_EQ(_HuxReadPciDeviceIoctl(nullptr, 4), 1u);
    EXPECT_EQ(_HuxOsReadPciExByteIoctl(Location(0), 0, nullptr), 1u);
    EXPECT_EQ(HuxGetOsRunDomain(nullptr), 1u);
    // One past the limit: the row write_pciex_byte_4096 in the table shows that offset 4096 itself
    // is still sent.
    EXPECT_EQ(_HuxOsWritePciExByteIoctl(Location(0), 4097, 1), 1u);
    EXPECT_TRUE(driver->requests().empty());
}

// A PCI side that answers every configuration read with a failure status.
class FailingPci : public sim::DriverPciBackend {
  public:
    // Answers two requests by writing straight into the record and returns true for them. Other
    // requests get false and an untouched record.
    bool handle(unsigned long request, uint32_t function, uint8_t* record) override {
        // The configuration read, read_config32 in the table above.
        if (request == 0x802 && function == 4) {
            sim::put32(record, 12, 0xC86A4002);
            // Data beside a failure status: a caller that sees 0x12345678 has been given the
            // record's data without regard to the status.
            sim::put32(record, 36, 0x12345678);
            return true;
        }
        // The resource request, request_resources in the table above.
        if (request == 0x804 && function == 3) {
            // Entries 0 and 2 filled, entry 1 empty.
            sim::put32(record, 12, 0);
            // The entries start at offset 32 and take 12 bytes each, a 4-byte type and an 8-byte
            // address. Entry 2 is therefore at 32 + 2 * 12 = 56 with its address at 60, and six
            // entries end at 104, where the handle sits.
            sim::put32(record, 32, 2);
            sim::put64(record, 36, 0xFEBC0000);
            sim::put32(record, 56, 1);
            sim::put64(record, 60, 0xE000);
            sim::put32(record, 104, 0xABCD);
            return true;
        }
        return false;
    }
};

TEST_F(StartedLibraryTest, FailedConfigReadHandsBackAllOnes) {
    FailingPci pci;
    driver->set_pci_backend(&pci);
    UINT32 value = 0;
    EXPECT_EQ(_HuxOSReadPciConfig32Ioctl(Location(0x100), 0, &value), 0xC86A4002u);
    // All ones is also what a PCI configuration read yields when no device responds. The backend's
    // 0x12345678 must not get through.
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // The backend is a local object, so it is detached before it goes out of scope.
    driver->set_pci_backend(nullptr);
}

TEST_F(StartedLibraryTest, ResourceAnswerKeepsAllSixEntriesAndHandle) {
    FailingPci pci;
    driver->set_pci_backend(&pci);
    // Not initialised on purpose of no check: the zero type expected in entry 1 has to come from
    // the driver's answer.
    HUX_IO_RESOURCE resources[HUX_MAX_IO_RESOURCES];
    UINT32 handle = 0;
    EXPECT_EQ(_HuxResourceIoctl(3, Location(0x100), resources, &handle), 0u);
    EXPECT_EQ(resources[0].Type, 2u);
    EXPECT_EQ(static_cast<UINT64>(resources[0].MemoryAddress), 0xFEBC0000u);
    // The empty entry keeps its place: entry 2 is not moved up to fill the gap.
    EXPECT_EQ(resources[1].Type, 0u);
    EXPECT_EQ(resources[2].Type, 1u);
    EXPECT_EQ(static_cast<UINT64>(resources[2].MemoryAddress), 0xE000u);
    EXPECT_EQ(handle, 0xABCDu);
    driver->set_pci_backend(nullptr);
}

TEST_F(StartedLibraryTest, AnswersComeBackFromTheRecord) {
    driver->version = "1.1.5.6-sim";
    // One byte more than the 32-byte version block and zeroed, so the text is terminated even if
    // all 32 bytes are used.
    char version[33] = {};
    ASSERT_EQ(HuxGetDriverVersion(version), 0u);
    EXPECT_STREQ(version, "1.1.5.6-sim");
    driver->run_domain = 1;
    UINT32 domain = 0;
    EXPECT_EQ(HuxGetOsRunDomain(&domain), 0u);
    EXPECT_EQ(domain, 1u);
    driver->other_users = 3;
    // The three other users and this library itself make 4.
    EXPECT_EQ(_HuxDriverGetReferenceCount(), 4u);
    driver->ports()[0x1F0] = 0x11223344;
    EXPECT_EQ(HuxReadPort32Ioctl(0x1F0), 0x11223344u);
    // The narrower read returns the low half of the same port value, 0x3344 out of 0x11223344.
    EXPECT_EQ(HuxReadPort16Ioctl(0x1F0), 0x3344u);
    HuxWritePort8Ioctl(0x1F4, 0x99);
    EXPECT_EQ(driver->ports()[0x1F4], 0x99u);
}

// Takes data through all four kernel memory requests in turn: user to kernel, fill, kernel to
// kernel and back to user. The copy calls take the destination first, then the source, then the
// length.
TEST_F(StartedLibraryTest, KernelMemoryRoundTripThroughTheDriver) {
    HUX_PHYSICAL_ADDRESS physical = 0;
    // 64 bytes are enough for both areas used below: the source at 0 to 23 and its copy at 32 to
    // 55.
    const UINT32 kernel = _HuxAllocateMemoryNonPagedIoctl(64, 16, &physical);
    ASSERT_NE(kernel, 0u);
    EXPECT_NE(physical, 0u);
    // The lookup by kernel address must agree with the physical address handed out at allocation.
    EXPECT_EQ(HuxGetPhysicalMemoryAddressIoctl(kernel), physical);
    UINT8 source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<UINT8>(i * 3);
    // User buffers are named by their 32-bit host address, because the request has no room for a
    // wider pointer.
    HuxUtoKMemcpyIoctl(kernel, host.user_address32(source), 16);
    HuxKMemsetIoctl(kernel + 16, 0x5A, 8);
    // Copies the 16 source bytes and the 8 filled ones behind them in one go; the two ranges do
    // not overlap.
    HuxKtoKMemcpyIoctl(kernel + 32, kernel, 24);
    UINT8 back[24] = {};
    HuxKtoUMemcpyIoctl(host.user_address32(back), kernel + 32, 24);
    // The buffer began as zeros, so both this pattern and the 0x5A tail can only have come back
    // through the kernel copy.
    EXPECT_EQ(std::memcmp(back, source, 16), 0);
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(back[i], 0x5A);
    _HuxFreeMemoryNonPagedIoctl(kernel);
    // The free must reach the driver and release the only allocation made, leaving the count at
    // zero.
    EXPECT_EQ(driver->live_allocations(), 0u);
}

} // namespace
