// Senders of the kernel-driver requests. Each record is built on the stack
// with its output fields preset; without an open driver node nothing is sent
// and the presets are the answer. The value ioctl returns is never examined:
// the record holds the result.
#include "huxioctllib.h"

#include <cstring>

#include "linux/library/hux_host.h"
#include "os_i.h"

namespace {

// Clears the whole record before the header goes in, so reserved bytes, padding and output fields
// reach the driver as 0. The clear has to come first: run later it would wipe the header.
template <typename Record> void init_header(Record& record, UINT32 function, UINT32 block) {
    std::memset(&record, 0, sizeof(record));
    record.Header.Function = function;
    record.Header.Zero = 0;
    // The block size counts only the bytes after the 12-byte header, so the caller passes it
    // without the header.
    record.Header.BlockSize = block;
}

// Derives the block size from the record type: HUX_IOCTL_READ_PORT takes 24 bytes, so BlockSize
// becomes 24 - 12 = 12. Call it before setting any field, since it zeroes the record, and pass the
// record itself, because a pointer would make sizeof measure the pointer.
template <typename Record> void init_record(Record& record, UINT32 function) {
    init_header(record, function, static_cast<UINT32>(sizeof(Record) - sizeof(HUX_IOCTL_HEADER)));
}

// The descriptor is a global set elsewhere; -1 is the one value that counts as closed.
bool driver_open() { return Global_HuxDeviceFileDescriptor != -1; }

// A request that cannot be sent is dropped silently and leaves the record untouched. The presets a
// sender chooses therefore decide what its caller sees without a driver: a status preset of 1
// reads as failure, a zeroed value reads as plain 0.
void send(UINT32 request, void* record) {
    if (driver_open())
        (void)hux::host().ioctl(Global_HuxDeviceFileDescriptor, request, record);
}

// Takes the first sizeof(T) bytes of the 8-byte field, so a UINT16 read uses bytes 0 and 1 and
// ignores the other six. Going through memcpy avoids reading a byte array through a pointer of
// another type.
template <typename T> T read_value(const UINT8 (&field)[8]) {
    T value;
    std::memcpy(&value, field, sizeof(T));
    return value;
}

// Fills only the first sizeof(T) bytes; the rest keep the zeros from init_record, so the record
// must be initialised before this runs.
template <typename T> void write_value(UINT8 (&field)[8], T value) { std::memcpy(field, &value, sizeof(T)); }

// T only picks how many bytes of the answer are used; the width of the access itself is told to
// the driver by the function number. The two must agree, as they do in the three callers below.
// Without a driver the answer is 0, which looks the same as a port that reads 0.
template <typename T> T read_port(UINT32 function, PORT_ADDR port) {
    HUX_IOCTL_READ_PORT record;
    init_record(record, function);
    record.Port = port;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return read_value<T>(record.Value);
}

// The value travels as 32 bits for every width, so one routine serves all three: an 8-bit 0xAB is
// sent as 0x000000AB and the function number says how much of it counts. Result stays 0 when
// nothing was sent.
UINT8 write_port(UINT32 function, PORT_ADDR port, UINT32 value) {
    HUX_IOCTL_WRITE_PORT record;
    init_record(record, function);
    record.Port = port;
    record.Value = value;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Result;
}

// Same scheme as read_port, with a 32-bit address in place of the port number: function gives the
// access width, T the bytes taken from Value, and an unsent request reads as 0.
template <typename T> T read_register(UINT32 function, UINT32 address) {
    HUX_IOCTL_READ_REGISTER record;
    init_record(record, function);
    record.Address = address;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return read_value<T>(record.Value);
}

// Unlike write_port, the value goes into an 8-byte field, so T decides how many bytes are filled
// and must match the width that function names.
template <typename T> UINT8 write_register(UINT32 function, UINT32 address, T value) {
    HUX_IOCTL_WRITE_REGISTER record;
    init_record(record, function);
    record.Address = address;
    write_value<T>(record.Value, value);
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Result;
}

// Arguments come in memcpy order, destination first, while the record stores the source first;
// assigning by field name keeps the two from being swapped. The answer is the record's
// Destination, which is the caller's own value when nothing was sent, so getting it back does not
// prove that a copy took place.
UINT32 memcpy_request(UINT32 function, UINT32 destination, UINT32 source, UINT32 length) {
    HUX_IOCTL_MEMCPY record;
    init_record(record, function);
    record.Source = source;
    record.Destination = destination;
    record.Length = length;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Destination;
}

// The preset is both the value sent to the driver and the answer when no driver node is open; both
// callers pass 0.
UINT32 reference_request(UINT32 function, UINT32 preset) {
    HUX_IOCTL_REFERENCE_COUNT record;
    init_record(record, function);
    record.Value = preset;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    return record.Value;
}

} // namespace

// ---- 0x801 -----------------------------------------------------------------

UINT8 HuxReadPort8Ioctl(PORT_ADDR Port) { return read_port<UINT8>(HUX_OS_FN_READ_PORT8, Port); }
UINT16 HuxReadPort16Ioctl(PORT_ADDR Port) { return read_port<UINT16>(HUX_OS_FN_READ_PORT16, Port); }
UINT32 HuxReadPort32Ioctl(PORT_ADDR Port) { return read_port<UINT32>(HUX_OS_FN_READ_PORT32, Port); }
UINT8 HuxWritePort8Ioctl(PORT_ADDR Port, UINT8 Value) { return write_port(HUX_OS_FN_WRITE_PORT8, Port, Value); }
UINT8 HuxWritePort16Ioctl(PORT_ADDR Port, UINT16 Value) { return write_port(HUX_OS_FN_WRITE_PORT16, Port, Value); }
UINT8 HuxWritePort32Ioctl(PORT_ADDR Port, UINT32 Value) { return write_port(HUX_OS_FN_WRITE_PORT32, Port, Value); }

UINT8 HuxReadRegister8Ioctl(UINT32 Address) { return read_register<UINT8>(HUX_OS_FN_READ_REGISTER8, Address); }
UINT16 HuxReadRegister16Ioctl(UINT32 Address) { return read_register<UINT16>(HUX_OS_FN_READ_REGISTER16, Address); }
UINT32 HuxReadRegister32Ioctl(UINT32 Address) { return read_register<UINT32>(HUX_OS_FN_READ_REGISTER32, Address); }
UINT8 HuxWriteRegister8Ioctl(UINT32 Address, UINT8 Value) {
    return write_register<UINT8>(HUX_OS_FN_WRITE_REGISTER8, Address, Value);
}
UINT8 HuxWriteRegister16Ioctl(UINT32 Address, UINT16 Value) {
    return write_register<UINT16>(HUX_OS_FN_WRITE_REGISTER16, Address, Value);
}
UINT8 HuxWriteRegister32Ioctl(UINT32 Address, UINT32 Value) {
    return write_register<UINT32>(HUX_OS_FN_WRITE_REGISTER32, Address, Value);
}

// Status starts at 1, so an unsent request is reported as a failure. The caller's Address is
// written only when the status comes back 0 and otherwise keeps its old content. Length is read
// but not updated: the length the driver leaves in the record goes only to the debug print.
HUX_STATUS HuxMmapAddressIoctl(UINT32* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length) {
    if (Address == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_MMAP record;
    init_record(record, HUX_OS_FN_MMAP);
    record.Status = 1;
    record.Physical = Physical;
    record.Length = *Length;
    // Keeps the requested length apart from record.Length, which the driver may overwrite, so that
    // the print below can show both.
    const UINT32 requested = *Length;
    send(HUX_IOCTL_OS_SERVICES, &record);
    if (record.Status == 0)
        *Address = record.Address;
    // The format takes 32-bit values, so the physical address is cut to its low half: 0x123456000
    // would print as 23456000. The line is also printed when the mapping failed.
    HuxMaskedDebugPrint(0x200000, "Mapped VirtualAddress = %08X, PhysAddr = %08X, Req Len: %d, Actual Len: %d\n",
                        record.Address, static_cast<UINT32>(Physical), requested, record.Length);
    return record.Status;
}

// Uses the mapping record the other way round: Address, an output of the map request, is an input
// here. Status starts at 1, so without a driver the unmap is reported as failed.
HUX_STATUS HuxUnmapAddressIoctl(UINT32 Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length) {
    HUX_IOCTL_MMAP record;
    init_record(record, HUX_OS_FN_UNMAP);
    record.Status = 1;
    record.Address = Address;
    record.Physical = Physical;
    record.Length = Length;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Status;
}

// Without a driver the answer is 0 on each call, so a loop waiting for the time stamp to advance
// would not end.
UINT64 HuxGetTimeStampIoctl(void) {
    HUX_IOCTL_TIME_STAMP record;
    init_record(record, HUX_OS_FN_TIME_STAMP);
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.TimeStamp;
}

// The waiting is left entirely to the driver: with no driver node open this returns at once,
// without any delay, and the caller is not told.
void HuxDelayMicrosecondsIoctl(UINT32 Microseconds) {
    HUX_IOCTL_DELAY record;
    init_record(record, HUX_OS_FN_DELAY_US);
    record.Microseconds = Microseconds;
    send(HUX_IOCTL_OS_SERVICES, &record);
}

// An answer of 0 is also what comes back when nothing was sent.
HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddressIoctl(UINT32 Address) {
    HUX_IOCTL_PHYSICAL_ADDRESS record;
    init_record(record, HUX_OS_FN_PHYSICAL_ADDRESS);
    record.Address = Address;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Physical;
}

// Two results come back: the kernel address as return value and the physical address through the
// optional pointer. Without a driver both are 0, and *Physical is overwritten with that 0 too. The
// record's KernelDeviceHandle is left at 0, since only the Ex variant uses it.
UINT32 _HuxAllocateMemoryNonPagedIoctl(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical) {
    HUX_IOCTL_ALLOC_NON_PAGED record;
    init_record(record, HUX_OS_FN_ALLOC_NON_PAGED);
    record.Size = Size;
    record.Alignment = Alignment;
    send(HUX_IOCTL_OS_SERVICES, &record);
    if (Physical != nullptr)
        *Physical = record.Physical;
    return record.KernelAddress;
}

// Nothing is reported back, so a release that was not sent goes unnoticed by the caller.
void _HuxFreeMemoryNonPagedIoctl(UINT32 KernelAddress) {
    HUX_IOCTL_FREE_NON_PAGED record;
    init_record(record, HUX_OS_FN_FREE_NON_PAGED);
    record.KernelAddress = KernelAddress;
    send(HUX_IOCTL_OS_SERVICES, &record);
}

// The counter is changed by the driver, not here. With no driver node open it keeps its value and
// the answer is 0, which can also be a genuine result.
UINT32 HuxAtomicIncrement32Ioctl(UINT32 Address) {
    HUX_IOCTL_ATOMIC record;
    init_record(record, HUX_OS_FN_ATOMIC_INCREMENT);
    record.Address = Address;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Result;
}

// Shares the record with the increment; only the function number tells the driver which way to
// count. A 0 therefore means either that the driver answered 0 or that nothing was sent.
UINT32 HuxAtomicDecrement32Ioctl(UINT32 Address) {
    HUX_IOCTL_ATOMIC record;
    init_record(record, HUX_OS_FN_ATOMIC_DECREMENT);
    record.Address = Address;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Result;
}

// First and Second are handed over unchanged; no comparison is made on this side, so their order
// has to match what the driver expects.
UINT32 HuxAtomicTestSet32Ioctl(UINT32 Address, UINT32 First, UINT32 Second) {
    HUX_IOCTL_ATOMIC_TEST_SET record;
    init_record(record, HUX_OS_FN_ATOMIC_TEST_SET);
    record.Address = Address;
    record.First = First;
    record.Second = Second;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Result;
}

HUX_STATUS HuxDebugPrintIoctl(const char* Text) {
    HUX_IOCTL_DEBUG_PRINT record;
    init_record(record, HUX_OS_FN_DEBUG_PRINT);
    // Nonzero preset: without a driver this value is the status the caller receives.
    record.Status = 0xC86A800Bu;
    // A null Text sends an empty string, because the record is already zeroed. Longer texts are
    // cut without notice: of 250 characters the first 199 are sent, and byte 200 stays free for
    // the terminator.
    if (Text != nullptr)
        std::strncpy(record.Text, Text, sizeof(record.Text) - 1);
    // strncpy writes no terminator when the source fills the whole count, so the last byte is set
    // explicitly and the driver gets a terminated string for any length.
    record.Text[sizeof(record.Text) - 1] = '\0';
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Status;
}

// As with the copies, the answer is the record's Destination: the caller's own address when
// nothing was sent, and so no proof that memory was filled.
UINT32 HuxKMemsetIoctl(UINT32 Destination, UINT32 Value, UINT32 Length) {
    HUX_IOCTL_KMEMSET record;
    init_record(record, HUX_OS_FN_KMEMSET);
    record.Value = Value;
    record.Destination = Destination;
    record.Length = Length;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Destination;
}

// The three copies differ only in the function number, which alone tells the driver what kind of
// address each side is; swapping the numbers would still compile and send.
UINT32 HuxKtoUMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length) {
    return memcpy_request(HUX_OS_FN_KTOU_MEMCPY, Destination, Source, Length);
}
UINT32 HuxKtoKMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length) {
    return memcpy_request(HUX_OS_FN_KTOK_MEMCPY, Destination, Source, Length);
}
UINT32 HuxUtoKMemcpyIoctl(UINT32 Destination, UINT32 Source, UINT32 Length) {
    return memcpy_request(HUX_OS_FN_UTOK_MEMCPY, Destination, Source, Length);
}

// The smallest record here: one byte after the header, so BlockSize is 1. The setting is passed on
// to the driver and no copy of it is kept.
void _HuxEnableDebugPrintIoctl(UINT8 Enable) {
    HUX_IOCTL_ENABLE_DEBUG_PRINT record;
    init_record(record, HUX_OS_FN_ENABLE_DEBUG_PRINT);
    record.Enable = Enable;
    send(HUX_IOCTL_OS_SERVICES, &record);
}

// Same record as the plain allocation, but with its own function number and the device handle
// filled in. Results follow the same rules: both addresses are 0 without a driver, and a null
// Physical is allowed.
UINT32 _HuxAllocateMemoryNonPagedExIoctl(UINT32 Size, UINT32 Alignment, HUX_PHYSICAL_ADDRESS* Physical,
                                         UINT32 KernelDeviceHandle) {
    HUX_IOCTL_ALLOC_NON_PAGED record;
    init_record(record, HUX_OS_FN_ALLOC_NON_PAGED_EX);
    record.Size = Size;
    record.Alignment = Alignment;
    record.KernelDeviceHandle = KernelDeviceHandle;
    send(HUX_IOCTL_OS_SERVICES, &record);
    if (Physical != nullptr)
        *Physical = record.Physical;
    return record.KernelAddress;
}

// Frees through the record of the plain variant, with the device handle added.
void _HuxFreeMemoryNonPagedExIoctl(UINT32 KernelAddress, UINT32 KernelDeviceHandle) {
    HUX_IOCTL_FREE_NON_PAGED record;
    init_record(record, HUX_OS_FN_FREE_NON_PAGED_EX);
    record.KernelAddress = KernelAddress;
    record.KernelDeviceHandle = KernelDeviceHandle;
    send(HUX_IOCTL_OS_SERVICES, &record);
}

// Status is preset to 1 as in the plain variant, but on an unsent request the caller's Address is
// overwritten with 0 instead of being kept. Check the status before using the address. Length is
// input only.
HUX_STATUS HuxMmapAddressExIoctl(UINT32* Address, HUX_PHYSICAL_ADDRESS Physical, UINT32* Length,
                                 UINT32 KernelDeviceHandle) {
    if (Address == nullptr || Length == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_MMAP record;
    init_record(record, HUX_OS_FN_MMAP_EX);
    record.Status = 1;
    record.Physical = Physical;
    record.Length = *Length;
    record.KernelDeviceHandle = KernelDeviceHandle;
    send(HUX_IOCTL_OS_SERVICES, &record);
    // This variant hands the address back whatever the status says.
    *Address = record.Address;
    return record.Status;
}

// Address 0 is refused before a record is built, a test the plain unmap does not make. A 0 handed
// back by a failed HuxMmapAddressExIoctl therefore comes back as HUX_INVALID_PARAMETER and nothing
// is sent.
HUX_STATUS HuxUnmapAddressExIoctl(UINT32 Address, HUX_PHYSICAL_ADDRESS Physical, UINT32 Length,
                                  UINT32 KernelDeviceHandle) {
    if (Address == 0)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_MMAP record;
    init_record(record, HUX_OS_FN_UNMAP_EX);
    record.Status = 1;
    record.Address = Address;
    record.Physical = Physical;
    record.Length = Length;
    record.KernelDeviceHandle = KernelDeviceHandle;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Status;
}

// Uses the same record and the same rules as the plain lookup; only the function number differs.
HUX_PHYSICAL_ADDRESS HuxGetPhysicalMemoryAddressExIoctl(UINT32 Address) {
    HUX_IOCTL_PHYSICAL_ADDRESS record;
    init_record(record, HUX_OS_FN_PHYSICAL_ADDRESS_EX);
    record.Address = Address;
    record.Unused = 0;
    send(HUX_IOCTL_OS_SERVICES, &record);
    return record.Physical;
}

// ---- 0x802 -----------------------------------------------------------------

UINT16 _HuxReadPciDeviceCountIoctl(void) {
    HUX_IOCTL_DEVICE_COUNT record;
    init_record(record, HUX_PCI_FN_DEVICE_COUNT);
    send(HUX_IOCTL_PCI_CONFIG, &record);
    return record.Count;
}

HUX_STATUS _HuxReadPciDeviceIoctl(HUX_DEVICE_LOCATION* Locations, UINT16 Capacity) {
    if (Locations == nullptr)
        return HUX_INVALID_PARAMETER;
    // The record and its n locations live on the heap; the driver gets a
    // little more room than the block size names.
    const size_t allocation = 16u * Capacity + 40u;
    auto* record = static_cast<UINT8*>(HUX_ALLOC(allocation));
    if (record == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* head = reinterpret_cast<HUX_IOCTL_READ_DEVICES*>(record);
    head->Header.Function = HUX_PCI_FN_READ_DEVICES;
    head->Header.Zero = 0;
    // Worked for a Capacity of 4: the block is 64 + 24 = 88 bytes, 100 with the header, inside an
    // allocation of 104. The locations start at byte 20, right after the fixed part, and end at
    // byte 84. Capacity has 16 bits, so the largest size, 16 * 65535 + 40, is far from
    // overflowing.
    head->Header.BlockSize = 16u * Capacity + 24u;
    head->Status = 0;
    head->Capacity = Capacity;
    send(HUX_IOCTL_PCI_CONFIG, record);
    // Taken out before the free, because head points into the same heap block.
    const HUX_STATUS status = head->Status;
    if (status == 0)
        std::memcpy(Locations, record + sizeof(HUX_IOCTL_READ_DEVICES), 16u * Capacity);
    HUX_FREE(record);
    return status;
}

// Image must have room for 256 bytes whatever Dwords says: the whole image field is copied, so a
// request for 16 dwords still writes 256 bytes. On a nonzero status the buffer is left alone.
HUX_STATUS _HuxFillPciConfigSpecIoctl(HUX_DEVICE_LOCATION Location, UINT32 Dwords, UINT8* Image) {
    if (Image == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_FILL_CONFIG record;
    init_record(record, HUX_PCI_FN_FILL_CONFIG);
    record.Location = Location;
    record.Dwords = Dwords;
    send(HUX_IOCTL_PCI_CONFIG, &record);
    if (record.Status == 0)
        std::memcpy(Image, record.Image, sizeof(record.Image));
    return record.Status;
}

HUX_STATUS _HuxOSReadPciConfig32Ioctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    // The bus scan sends this request two million times: every field is
    // written once, word by word, instead of clearing the record and copying
    // the location over it (the same bytes, without the calls that a
    // sanitized 32-bit build makes of a block clear and a block copy).
    HUX_IOCTL_PCI_CONFIG32 record;
    // With no block clear in this routine, a field added to the record must also get an assignment
    // here, or it would be sent with whatever the stack held.
    record.Header.Function = HUX_PCI_FN_READ_CONFIG32;
    record.Header.Zero = 0;
    record.Header.BlockSize = static_cast<UINT32>(sizeof(record) - sizeof(HUX_IOCTL_HEADER));
    record.Status = 0;
    // Four 32-bit words make up the 16-byte location, so the loop covers it completely.
    for (size_t word = 0; word < 4; ++word)
        record.Location.Words[word] = Location.Words[word];
    record.DwordIndex = DwordIndex;
    record.Value = 0;
    // After a failed request the caller gets all ones, the value a PCI configuration read gives
    // for an absent device. An unsent request is different: Status and Value both keep their
    // preset 0.
    send(HUX_IOCTL_PCI_CONFIG, &record);
    *Value = record.Status == 0 ? record.Value : 0xFFFFFFFFu;
    return record.Status;
}

// The record of the read, with Value now an input. It is built the ordinary way, through
// init_record and a block copy of the location.
HUX_STATUS _HuxOSWritePciConfig32Ioctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT32 Value) {
    HUX_IOCTL_PCI_CONFIG32 record;
    init_record(record, HUX_PCI_FN_WRITE_CONFIG32);
    record.Location = Location;
    record.DwordIndex = DwordIndex;
    record.Value = Value;
    send(HUX_IOCTL_PCI_CONFIG, &record);
    return record.Status;
}

// ByteEnables and Value are passed through as given; Value is neither masked nor shifted to fit
// the enabled bytes here.
HUX_STATUS _HuxOSWritePciConfigVariableIoctl(HUX_DEVICE_LOCATION Location, UINT32 DwordIndex, UINT8 ByteEnables,
                                             UINT32 Value) {
    HUX_IOCTL_PCI_CONFIG_VARIABLE record;
    init_record(record, HUX_PCI_FN_WRITE_CONFIG_VARIABLE);
    record.Location = Location;
    record.DwordIndex = DwordIndex;
    record.ByteEnables = ByteEnables;
    record.Value = Value;
    send(HUX_IOCTL_PCI_CONFIG, &record);
    return record.Status;
}

// ---- 0x803 -----------------------------------------------------------------

HUX_STATUS _HuxInterruptsIoctl(UINT32 Function, UINT32 KernelContext) {
    HUX_IOCTL_INTERRUPTS_BLOCK record;
    init_record(record, Function);
    record.Status = 1;
    record.KernelContext = KernelContext;
    send(HUX_IOCTL_INTERRUPTS, &record);
    return record.Status;
}

// ---- 0x804 -----------------------------------------------------------------

UINT8 _HuxIsAdapterInUseIoctl(HUX_DEVICE_LOCATION Location) {
    HUX_IOCTL_IN_USE record;
    init_record(record, HUX_DRV_FN_IS_IN_USE);
    record.Location = Location;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    return record.Answer;
}

// Sends the same record as the query with Mark filled in; the result is again the driver's Answer
// byte and not the Mark that was passed.
UINT8 _HuxMarkAdapterInUseIoctl(HUX_DEVICE_LOCATION Location, UINT8 Mark) {
    HUX_IOCTL_IN_USE record;
    init_record(record, HUX_DRV_FN_MARK_IN_USE);
    record.Location = Location;
    record.Mark = Mark;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    return record.Answer;
}

// One routine for three functions. Both outputs are written whatever the status: on an unsent
// request Resources is filled with zeros and the status is 1.
HUX_STATUS _HuxResourceIoctl(UINT32 Function, HUX_DEVICE_LOCATION Location, HUX_IO_RESOURCE* Resources,
                             UINT32* KernelDeviceHandle) {
    HUX_IOCTL_RESOURCES record;
    init_record(record, Function);
    record.Status = 1;
    record.Location = Location;
    // The handle is an input only when releasing. For the other functions the caller's variable
    // may be uninitialised, so it is not read and 0 is sent. On an unsent release the caller thus
    // gets its own handle back.
    if (Function == HUX_DRV_FN_RELEASE_RESOURCES && KernelDeviceHandle != nullptr)
        record.KernelDeviceHandle = *KernelDeviceHandle;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    if (Resources != nullptr)
        std::memcpy(Resources, record.Resources, sizeof(record.Resources));
    if (KernelDeviceHandle != nullptr)
        *KernelDeviceHandle = record.KernelDeviceHandle;
    return record.Status;
}

UINT32 _HuxDriverGetReferenceCount(void) { return reference_request(HUX_DRV_FN_GET_REFERENCE_COUNT, 0); }

// Builds its own record instead of calling reference_request so that the value can be printed on
// both sides of the request. The first print shows the preset 0, the second the driver's answer.
UINT32 _HuxDriverIncrementReferenceCount(void) {
    HUX_IOCTL_REFERENCE_COUNT record;
    init_record(record, HUX_DRV_FN_INCREMENT_REFERENCE);
    HuxMaskedDebugPrint(0x200, "Return Value in function struct = %d\n", record.Value);
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    HuxMaskedDebugPrint(0x200, "Return Value in function struct = %d\n", record.Value);
    return record.Value;
}

void _HuxDriverDecrementReferenceCount(void) { (void)reference_request(HUX_DRV_FN_DECREMENT_REFERENCE, 0); }

// The record has no status field, so an empty version string stands for failure; that is also the
// preset when no driver node is open. Buffer may be null to test only whether the driver answers;
// otherwise it must hold 32 bytes, because the whole field is copied whatever the length of the
// text.
HUX_STATUS HuxGetDriverVersion(CHAR* Buffer) {
    HUX_IOCTL_VERSION record;
    init_record(record, HUX_DRV_FN_VERSION);
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    if (record.Version[0] == '\0')
        return HUX_ADAPTER_INIT_FAILED;
    if (Buffer != nullptr)
        std::memcpy(Buffer, record.Version, sizeof(record.Version));
    return HUX_SUCCESS;
}

UINT32 _HuxAllocateMemoryNonPagedPciIoctl(UINT32 KernelDeviceHandle, UINT32 Size, UINT32 Alignment,
                                          HUX_PHYSICAL_ADDRESS* Physical) {
    HUX_IOCTL_ALLOC_DMA record;
    init_record(record, HUX_DRV_FN_ALLOC_DMA);
    // The same 28 that init_record derives: four 32-bit fields, the 8-byte Physical and the 4-byte
    // Tail, 16 + 8 + 4. If the record changes, this number has to change with it.
    record.Header.BlockSize = 28;
    record.KernelDeviceHandle = KernelDeviceHandle;
    record.Size = Size;
    record.Alignment = Alignment;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    if (Physical != nullptr)
        *Physical = record.Physical;
    return record.Address;
}

// Unlike the other two releases, this one also passes the physical address and the size, so the
// caller must keep both from the allocation.
void _HuxFreeMemoryNonPagedPciIoctl(UINT32 KernelDeviceHandle, UINT32 KernelAddress, HUX_PHYSICAL_ADDRESS Physical,
                                    UINT32 Size) {
    HUX_IOCTL_FREE_DMA record;
    init_record(record, HUX_DRV_FN_FREE_DMA);
    record.KernelDeviceHandle = KernelDeviceHandle;
    record.KernelAddress = KernelAddress;
    record.Physical = Physical;
    record.Size = Size;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
}

// Value is written whatever the status says, so the status has to be checked first. An unsent
// request gives a value of 0 with a status of 0.
HUX_STATUS _HuxOsReadPciExByteIoctl(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8* Value) {
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_PCIEX_BYTE record;
    init_record(record, HUX_DRV_FN_READ_PCIEX_BYTE);
    record.Location = Location;
    record.Offset = Offset;
    HuxMaskedDebugPrint(0x100000, "calling the Ioctl for Config space\n");
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    HuxMaskedDebugPrint(0x100000, "back from the Ioctl for Config space 1\n");
    *Value = record.Value;
    HuxMaskedDebugPrint(0x100000, "bact from the Ioctl for Config space\n");
    return record.Status;
}

HUX_STATUS _HuxOsWritePciExByteIoctl(HUX_DEVICE_LOCATION Location, UINT32 Offset, UINT8 Value) {
    if (Offset > 4096)
        return HUX_INVALID_PARAMETER;
    HUX_IOCTL_PCIEX_BYTE record;
    init_record(record, HUX_DRV_FN_WRITE_PCIEX_BYTE);
    record.Location = Location;
    record.Offset = Offset;
    record.Value = Value;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    return record.Status;
}

HUX_STATUS HuxGetOsRunDomain(UINT32* RunDomain) {
    if (RunDomain == nullptr)
        return HUX_INVALID_PARAMETER;
    // The open test is made here as well as in send, so that without a driver the caller's
    // RunDomain stays untouched.
    if (!driver_open())
        return HUX_IOCTL_FAILED;
    HUX_IOCTL_RUN_DOMAIN record;
    init_record(record, HUX_DRV_FN_RUN_DOMAIN);
    // Covers an ioctl that fails without filling in the record: its return value is ignored, so
    // the failure shows only because this preset survives.
    record.Status = HUX_IOCTL_FAILED;
    send(HUX_IOCTL_DRIVER_SERVICES, &record);
    *RunDomain = record.RunDomain;
    return record.Status;
}
