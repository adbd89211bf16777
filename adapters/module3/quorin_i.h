// Hardware module 3, the 10-gigabit family: the module's per-adapter record
// with the chip layer's record embedded first, the per-queue ring records,
// the accumulated statistics, and the module routines the operation table,
// the family's diagnostics and the module's own files share.
#pragma once

#include "core/device_i.h"
#include "quorin_type.h"

// Ties the module's sources together around one record per adapter, HUX_QUORIN_INTERFACE, which
// hangs on the adapter's AdapterInterface pointer and begins with the chip layer's own record.
// Routines receive the adapter, reach that record through two inline accessors and answer with the
// status codes listed first. The MAC type constants are compared by size, so their order matters.
// Per-queue state lives in two arrays reached from the record: initialisation allocates them,
// start gives the queues their rings, and release frees both. Virtual functions have a separate
// set of routines towards the end.
union quorin_atr_input; // the flow director's filter input (quorin_fdir.h)

// ---- status codes the module answers ----------------------------------------------------

namespace hux_quorin {

// The codes share the upper half 0xC86A and differ in the lower half, and success is 0. The list
// is not sorted by value, so look through the whole of it before adding a code.
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kConfigurationFailed = 0xC86A0006u;
// Start, stop and reset answer this both for a handle the core does not accept and for one whose
// AdapterInterface is null, as it is after a failed opening or a release.
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
// Opening gives this when the MAC type cannot be determined, or when neither a mapped window nor
// configuration-space access is available. kInitializationFailed further down is a different
// value, so a caller has to test for the right one.
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kResetFailed = 0xC86A2005u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr HUX_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
// Comes from _HuxQuorinStoreFlashAddress when the address found is 0. Initialisation ignores it,
// so a board without flash still opens.
constexpr HUX_STATUS kFlashDoesNotExist = 0xC86A200Du;
// Opening returns it when the interface record or one of the two queue arrays cannot be allocated.
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kHardwareFailure = 0xC86A2019u;
constexpr HUX_STATUS kRegisterTestFailed = 0xC86A202Fu;
constexpr HUX_STATUS kNoTimestamp = 0xC86A2030u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kEepromSizeIncorrect = 0xC86A201Bu;
constexpr HUX_STATUS kWrongModule = 0xC86A201Fu;
constexpr HUX_STATUS kEepromReadFailed = 0xC86A2029u;
constexpr HUX_STATUS kFlashWriteFailed = 0xC86A2051u;
// Means that the read call itself worked but delivered 0xFFFFFFFF; a read that fails keeps its own
// code.
constexpr HUX_STATUS kRegistersInaccessible = 0xC86A2054u;
constexpr HUX_STATUS kNoSlot = 0xC86A4002u;
constexpr HUX_STATUS kJessarilAccessFailed = 0xC86A4012u;
constexpr HUX_STATUS kInitializationFailed = 0xC86A8001u;
constexpr HUX_STATUS kIoFailure = 0xC86A8002u;

// MAC types of the module (module number 3 in the upper half).
constexpr HUX_MAC_TYPE kMacGesmaro = 0x30001;
// The order of the types carries meaning: a test for above kMacHalbrine picks the third generation
// and later, and one for at most kMacGesmaro picks the first alone. A new type needs a value that
// falls on the right side of such tests.
constexpr HUX_MAC_TYPE kMacHalbrine = 0x30002;
constexpr HUX_MAC_TYPE kMacPendrow = 0x30003;
constexpr HUX_MAC_TYPE kMacRastovel = 0x30004;
constexpr HUX_MAC_TYPE kMacSembrik = 0x30005;
// Initialisation sets IsSocDevice for this type and for kMacSembrik.
constexpr HUX_MAC_TYPE kMacRastovelSoc2 = 0x30006;
// As a number this lies above the other types, so a range test puts a virtual function with the
// newest ones; RegisterWindowSize, for example, answers 0x40000 for it.
constexpr HUX_MAC_TYPE kMacVirtualFunction = 0x30064;

constexpr UINT16 kVendorId = 0x8086;
// The same number as in the upper half of the MAC types: 0x30001 shifted right by 16 is 3.
constexpr HUX_DEVICE_FAMILY kFamily = 3;

// Register windows: 0x20000 bytes up to the third generation, 0x40000 from
// the fourth on; the MSI-X table window.
constexpr UINT32 kRegisterWindowSmall = 0x20000;
constexpr UINT32 kRegisterWindowLarge = 0x40000;
// 16 KiB. Mapping and both places that unmap use this constant, which keeps their lengths equal.
constexpr UINT32 kMsixWindow = 0x4000;
// kMacPendrow, 0x30003, gives 0x20000 and kMacRastovel, 0x30004, gives 0x40000. A type still at 0
// gets the small window, which the clean-up of a failed opening can meet, as it may run before the
// type is known.
inline UINT32 RegisterWindowSize(HUX_MAC_TYPE MacType) {
    return MacType >= kMacRastovel ? kRegisterWindowLarge : kRegisterWindowSmall;
}

// Raises the debug print mask by `Extra` for the scope's length while the
// current mask covers `Required`.
class QuorinDebugMaskRaise {
  public:
    // The push may store an index in index_, and the destructor hands that index back. If the push
    // leaves it alone, the pop receives 0xFFFFFFFF instead.
    QuorinDebugMaskRaise(UINT32 Required, UINT32 Extra) : required_(Required) {
        (void)HuxDebugPrintCheckAndPushMask(Required, Extra, &index_, TRUE);
    }
    // Runs on each way out of the scope, early returns included, so the raised mask does not
    // outlive it. Nested objects are undone in reverse order, the last push first.
    ~QuorinDebugMaskRaise() { (void)HuxDebugPrintCheckAndPopMask(required_, index_); }
    // A copy would pop the same index a second time when it is destroyed.
    QuorinDebugMaskRaise(const QuorinDebugMaskRaise&) = delete;
    QuorinDebugMaskRaise& operator=(const QuorinDebugMaskRaise&) = delete;

  private:
    // Kept because the pop takes the same required mask as the push.
    UINT32 required_;
    UINT32 index_ = 0xFFFFFFFFu; // nothing pushed
};

} // namespace hux_quorin

// ---- accumulated statistics ------------------------------------------------------------

// The chip's clear-on-read counters added up in 64 bits (1600 bytes).
struct quorin_hw_stats {
    // The structure holds 200 totals of 64 bits: 91 up to and including xec, 80 in the five arrays
    // of sixteen, and 29 behind those. Opening clears it with one memset, so a new member has to
    // be plain data for which zero is the right start.
    UINT64 crcerrs;
    UINT64 illerrc;
    UINT64 errbc;
    UINT64 mspdc;
    UINT64 mpctotal;
    // Eight entries, while the arrays from qprc on have sixteen, so an index that fits there can
    // run past the end here. This one starts at byte 40, behind five single totals.
    UINT64 mpc[8];
    UINT64 mlfc;
    UINT64 mrfc;
    UINT64 rlec;
    UINT64 lxontxc;
    UINT64 lxonrxc;
    UINT64 lxofftxc;
    UINT64 lxoffrxc;
    // This and the next three arrays take 4 x 8 x 8 = 256 bytes, from byte 160 to byte 415.
    UINT64 pxontxc[8];
    UINT64 pxonrxc[8];
    UINT64 pxofftxc[8];
    UINT64 pxoffrxc[8];
    UINT64 prc64;
    UINT64 prc127;
    UINT64 prc255;
    UINT64 prc511;
    UINT64 prc1023;
    UINT64 prc1522;
    UINT64 gprc;
    UINT64 bprc;
    UINT64 mprc;
    UINT64 gptc;
    UINT64 gorc;
    UINT64 gotc;
    UINT64 rnbc[8];
    UINT64 ruc;
    UINT64 rfc;
    UINT64 roc;
    UINT64 rjc;
    UINT64 mngprc;
    UINT64 mngpdc;
    UINT64 mngptc;
    UINT64 tor;
    UINT64 tpr;
    UINT64 tpt;
    UINT64 ptc64;
    UINT64 ptc127;
    UINT64 ptc255;
    UINT64 ptc511;
    UINT64 ptc1023;
    UINT64 ptc1522;
    UINT64 mptc;
    UINT64 bptc;
    UINT64 xec;
    // Five arrays of sixteen begin here, 640 bytes from byte 728 on. The queue counts in the
    // adapter's record come from the chip layer and are not limited to 16 there, so a queue number
    // needs its own check before it is used as an index.
    UINT64 qprc[16];
    UINT64 qptc[16];
    UINT64 qbrc[16];
    UINT64 qbtc[16];
    UINT64 qprdc[16];
    UINT64 pxon2offc[8];
    UINT64 fdirustat_add;
    UINT64 fdirustat_remove;
    UINT64 fdirfstat_fadd;
    UINT64 fdirfstat_fremove;
    UINT64 fdirmatch;
    UINT64 fdirmiss;
    UINT64 fccrc;
    UINT64 fclast;
    UINT64 fcoerpdc;
    UINT64 fcoeprc;
    UINT64 fcoeptc;
    UINT64 fcoedwrc;
    UINT64 fcoedwtc;
    UINT64 fcoe_noddp;
    UINT64 fcoe_noddp_ext_buff;
    UINT64 ldpcec;
    UINT64 pcrc8ec;
    UINT64 b2ospc;
    UINT64 b2ogprc;
    UINT64 o2bgptc;
    UINT64 o2bspc;
};
// 200 totals of 8 bytes make 1600, with no padding because the members share one alignment.
// Adding, removing or resizing a member stops the build here.
static_assert(sizeof(quorin_hw_stats) == 1600);

// ---- per-queue ring records -----------------------------------------------------------

typedef enum : UINT32 { QUORIN_TX_SINGLE_FIFO = 0, QUORIN_TX_8_FIFO = 1, QUORIN_TX_4_FIFO = 2 } QUORIN_TX_FIFO_CONFIG;
// The values are codes and not counts: QUORIN_RX_8_FIFO is 1 and QUORIN_RX_4_FIFO is 2, so they
// must not be compared by size. The transmit codes above are numbered the same way but form a
// separate type.
typedef enum : UINT32 { QUORIN_RX_SINGLE_FIFO = 0, QUORIN_RX_8_FIFO = 1, QUORIN_RX_4_FIFO = 2 } QUORIN_RX_FIFO_CONFIG;

// One transmit queue: its descriptor ring (16-byte descriptors), the head
// write-back word and the pool buffer each descriptor points to.
typedef struct {
    // This address and TxDescVirtual describe one block of memory, here as the chip addresses it
    // and there as the program does.
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    void* TxDescVirtual; // NULL: the queue has no ring
    // Also the number of entries in BufferIndex: the reset of the transmit buffers writes that
    // many.
    UINT32 TxDescCount;
    // _HuxQuorinResetAllTransmitBuffers rewrites BufferIndex alone and leaves this member and the
    // two after it as they are.
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    // A 64-bit address, which fits the register pair kQuorinQueueHeadWritebackLow and
    // kQuorinQueueHeadWritebackHigh.
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT32* TxHeadVirtual;
    HUX_DESCRIPTOR_TYPE DescriptorType;
    // Null for a queue without ring resources, and the reset of the transmit buffers skips such a
    // queue. An entry of 0 does not mean empty, so a new array has to be filled with the all-ones
    // mark and not just zeroed.
    UINT32* BufferIndex; // per descriptor; 0xFFFFFFFF: no buffer
} QUORIN_TX_CONTROL_STRUCT;

// One receive queue: its ring, the saved write-back images and one buffer
// per descriptor.
typedef struct {
    HUX_PHYSICAL_ADDRESS RxDescPhysical;
    void* RxDescVirtual; // NULL: the queue has no ring
    void* RxDescStored;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    // This array and RxBuffersVirtual run in parallel: one index names one buffer, here for the
    // chip and there for the program.
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_DESCRIPTOR_TYPE DescriptorType;
} QUORIN_RX_CONTROL_STRUCT;

#if UINTPTR_MAX == 0xFFFFFFFFu
// In member order 8 + 4 + 6 x 4 + 8 + 4 + 4 + 4 = 56, which leaves no room for padding. That holds
// where 64-bit members are aligned to 4 bytes; with 8-byte alignment the size would be 64 and the
// build would stop.
static_assert(sizeof(QUORIN_TX_CONTROL_STRUCT) == 56);
// 8 for the one physical address, 4 x 4 for the four pointers, 6 x 4 for the five counters and
// offsets after them and around them, counted as RxDescCount to TailOffset, and 4 for the type: 52
// in all.
static_assert(sizeof(QUORIN_RX_CONTROL_STRUCT) == 52);
#endif

// ---- the module's per-adapter record ----------------------------------------------------

// Hung on the adapter record's AdapterInterface; its first member is the
// chip layer's record, so the one pointer serves both.
typedef struct {
    // Embedded by value, so it lives exactly as long as the interface record. A quorin_hw pointer
    // kept past a release or a failed opening points to freed memory.
    quorin_hw Shared;
    // Taken from the chip layer during opening, and from then on the length of TxControl. Raising
    // it without a new array would let loops run past the end.
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    // Reset sets this to 0 itself, in addition to selecting queue 0 through HuxSetCurrentTxQueue.
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    // Start programs the packet buffers from this value. Opening and reset both put it back to the
    // single buffer, so another layout chosen in between does not survive a reset.
    QUORIN_TX_FIFO_CONFIG TxFifoCfg;
    QUORIN_RX_FIFO_CONFIG RxFifoCfg;
    // The four sizes from here on are set together by _HuxQuorinSetFifoSizes, once during opening
    // and again in each reset, so a value changed elsewhere lasts until the next reset at most.
    UINT32 TxFifoSize;
    UINT32 RxFifoSize;
    UINT32 TxDescriptorCacheSize;
    UINT32 RxDescriptorCacheSize;
    // Owned by this record. An opening without this array or RxControl fails, so an opened adapter
    // has both until release frees them.
    QUORIN_TX_CONTROL_STRUCT* TxControl;
    QUORIN_RX_CONTROL_STRUCT* RxControl;
    HUX_LOOPBACK_MODE LoopbackMode;
    // Zeroed when the adapter is opened. The reset routine does not clear it itself.
    quorin_hw_stats HwStats;
} HUX_QUORIN_INTERFACE;
// The two accessors below read one pointer as two types, which is right only while this holds.
static_assert(offsetof(HUX_QUORIN_INTERFACE, Shared) == 0);

// Gives null for an adapter whose opening failed or that was released. Release relies on that to
// do nothing the second time.
inline HUX_QUORIN_INTERFACE* _HuxQuorinInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<HUX_QUORIN_INTERFACE*>(Adapter->AdapterInterface);
}
// A null AdapterInterface gives a null result, so callers that use the chip record have to make
// sure first that the adapter is open, as start and stop do.
inline quorin_hw* _HuxQuorinHw(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<quorin_hw*>(Adapter->AdapterInterface);
}

// ---- device recognition (module3.cpp) --------------------------------------------------

HUX_MAC_TYPE _HuxQuorinGetMacTypeFromSharedCode(quorin_hw* Hw);
// Works from a PCI device record alone and so needs no adapter, unlike
// _HuxQuorinSetMacTypeFromPci, which takes the adapter's record.
HUX_MAC_TYPE _HuxQuorinGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonQuorinDevice(PCI_DEVICE* PciDevice);
// Opening treats FALSE and a MAC type left at 0 alike, as an unknown device. It calls this before
// it maps the registers, because the length of the window depends on the type.
BOOLEAN _HuxQuorinSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
// TRUE makes the ordinary opening keep only the low eight bits of the flags it was given.
BOOLEAN _HuxQuorinIsVirtualFunction(UINT16 DeviceId);
HUX_DEVICE_FAMILY _HuxQuorinGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);

// ---- lifecycle (quorin_i.cpp) --------------------------------------------------------------

HUX_STATUS _HuxQuorinInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
// An adapter that is already started gets HUX_SUCCESS at once. Without HUX_INIT_TX_RX just the
// chip layer is started and no rings are allocated.
HUX_STATUS _HuxQuorinStartAdapter(HUX_ADAPTER_HANDLE Handle);
// Leaves the work to the chip layer and does not report its result. The routine itself frees
// nothing, so the arrays and windows stay until release.
HUX_STATUS _HuxQuorinStopAdapter(HUX_ADAPTER_HANDLE Handle);
// Ends in a start of its own and returns that start's status, so the caller need not start the
// adapter again. Offloads, link settings, loopback, current queues and packet-buffer layout go
// back to their defaults.
HUX_STATUS _HuxQuorinResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Ignores the handle and answers success, so its result says nothing about the adapter.
HUX_STATUS _HuxQuorinVfResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Stops and resets the chip first if the adapter was opened with HUX_INIT_TX_RX. Afterwards
// AdapterInterface is null, and a further call answers success without doing anything.
HUX_STATUS _HuxQuorinReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
// The pointer stays the adapter's own and is no longer valid after release. It is null when
// registers are reached through configuration space. PhysicalAddress may be null if the caller
// does not need it.
void* _HuxQuorinGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR _HuxQuorinGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);

// The outputs should be the adapter's own RegisterSet and HardwarePhysicalAddress: the check of
// the new window is given just the adapter, so it has to find the new pointer there.
void _HuxQuorinGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** VirtualAddress,
                                HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxQuorinTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter);
// Also writes MsixPhysicalAddress, even if the mapping then fails; the later unmapping needs that
// address again.
UINT8* _HuxQuorinGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
// The address is stored in FlashInfo even when it is 0, so FlashAddress can be tested later in
// place of the status.
HUX_STATUS _HuxQuorinStoreFlashAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
// Fills in the size, flow control, loopback and speed fields itself, so the caller need not
// prepare them, and earlier choices in them are lost.
void _HuxQuorinSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
void _HuxQuorinSetDriverLoadedBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Loaded);
HUX_STATUS _HuxQuorinResetAllTransmitBuffers(HUX_ADAPTER_HANDLE Handle);

// The sizes initialisation and reset give the packet buffers and caches.
void _HuxQuorinSetFifoSizes(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN AfterReset);

// ---- operation table (quorin_i_table.cpp) ------------------------------------------------

void _HuxQuorinInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);

// ---- registers (quorin_i_registers.cpp) ---------------------------------------------------

HUX_STATUS _HuxQuorinReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
// The plain and the Io32 routines have matching signatures, so one kind can take the place of the
// other behind the same function pointer.
HUX_STATUS _HuxQuorinWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS _HuxQuorinReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxQuorinWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
// The two modes have one type, so the compiler does not notice swapped arguments: registers come
// first, flash second.
HUX_STATUS _HuxQuorinSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
BOOLEAN _HuxQuorinIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinConfigurePciCsr(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxQuorinCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle);

// ---- link, MAC address and offloads (quorin_i_info.cpp) -------------------------------------

INT32 _HuxQuorinDetectPhy(HUX_ADAPTER_HANDLE Handle);
// No length is passed, so the buffer has to hold the six bytes of an Ethernet address.
HUX_STATUS _HuxQuorinReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
// A successful opening calls this with or without HUX_INIT_TX_RX and ignores the status, so the
// capabilities are worked out even for an adapter that carries no traffic.
HUX_STATUS _HuxQuorinInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
// Opening calls it for a traffic adapter only, and after the capabilities have been worked out.
void _HuxQuorinInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxQuorinIsRscCapable(HUX_ADAPTER_HANDLE Handle);

// ---- PHY, I2C, analog and sideband paths (quorin_i_phy.cpp) -----------------------------------

HUX_STATUS _HuxQuorinReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxQuorinWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data);
// The page stands before the register. The plain forms above have no page parameter, so a caller
// that needs a certain page uses the Ex forms.
HUX_STATUS _HuxQuorinReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxQuorinWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data);
// Returns the address itself, so there is no status from which a failure could be told.
UINT32 _HuxQuorinGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress);
HUX_STATUS _HuxQuorinGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
HUX_STATUS _HuxQuorinGetPhyFwVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version);
HUX_STATUS _HuxQuorinResetPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value);
HUX_STATUS _HuxQuorinWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value);
// The device address stands between offset and value. In the write routine below all three are
// UINT8, so arguments in the wrong order still compile.
HUX_STATUS _HuxQuorinReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value);
HUX_STATUS _HuxQuorinWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value);
// The order differs from the byte routines: here the device address comes last, behind the value.
// Offset and value are 16 bits wide.
HUX_STATUS _HuxQuorinReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress);
HUX_STATUS _HuxQuorinWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress);
HUX_STATUS _HuxQuorinReadAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT8* Value);
HUX_STATUS _HuxQuorinWriteAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT8 Value);
HUX_STATUS _HuxQuorinReadAnalogReg8Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8* Value);
HUX_STATUS _HuxQuorinWriteAnalogReg8Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8 Value);
HUX_STATUS _HuxQuorinReadSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                              UINT32* Value);
// Target and Value are both UINT32 and stand side by side, so the compiler does not catch a swap;
// the target comes first.
HUX_STATUS _HuxQuorinWriteSBJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Target,
                                               UINT32 Value);
// Forms a pair with the release below: a path that leaves early after a successful acquire still
// has to release.
HUX_STATUS _HuxQuorinAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);

// ---- link (quorin_i_link.cpp) ------------------------------------------------------------------

// The named link modes of the first two generations.
struct QuorinLinkModeName {
    UINT32 Value;
    const CHAR* Name;
};
// Gives the table's length to sources that see just the extern declaration. Adding a mode means
// raising this number together with the table.
constexpr UINT32 kQuorinLinkModeCount = 20;
extern const QuorinLinkModeName Global_QuorinLinkModeNames[kQuorinLinkModeCount];
// A named mode, registered with the core's link-mode table ("Unknown" for
// a value the family does not name).
HUX_LINK_MODE _HuxQuorinLinkMode(UINT32 Value);

HUX_STATUS _HuxQuorinGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* SpeedDuplex);
// This and the SFP type are returned directly, while the physical layer type comes back through a
// pointer beside a status.
HUX_MEDIA_TYPE _HuxQuorinGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_SFP_TYPE _HuxQuorinGetSfpType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinGetSupportedPhysicalLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Layer);
HUX_STATUS _HuxQuorinGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _HuxQuorinResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxQuorinGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState);
BOOLEAN _HuxQuorinHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* LinkModes, UINT32* Count);
HUX_LINK_MODE _HuxQuorinGetLinkMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode);
HUX_STATUS _HuxQuorinGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime);
HUX_STATUS _HuxQuorinSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime);

// ---- loopback (quorin_i_loopback.cpp) ----------------------------------------------------------

HUX_STATUS _HuxQuorinSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _HuxQuorinGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode);
// Apply and revert come in pairs, this general one and one for each kind of loopback. Revert is
// given a mode too, so the caller must still know which one was applied.
HUX_STATUS _HuxQuorinApplyLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode);
HUX_STATUS _HuxQuorinRevertLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode);
// The two MAC routines return nothing, unlike the PHY, transceiver and external ones, so a caller
// gets no failure to handle.
void _HuxQuorinApplyMacLoopbackMode(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinRevertMacLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinApplyPhyLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinRevertPhyLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinApplyTranscieverLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinRevertTranscieverLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinApplyExternalLoopbackMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinRevertExternalLoopbackMode(HUX_ADAPTER_HANDLE Handle);
void _HuxGesmaroDisableTxOvrenta(HUX_ADAPTER_HANDLE Handle);
void _HuxGesmaroEnableTxOvrenta(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---- statistics, part number, receive addresses, LED (quorin_i_stats.cpp) ----------------------

HUX_STATUS _HuxQuorinGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes);
// Has the signature of the general routine above, so either fits the same function pointer. The
// buffer is untyped, and the size in bytes is all that tells how much of it may be written.
HUX_STATUS _HuxQuorinGesmaroGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                                 UINT32 BufferSizeInBytes);
HUX_STATUS _HuxQuorinClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
// Two BOOLEANs choose the directions independently, transmit first.
HUX_STATUS _HuxQuorinUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
UINT32 _HuxQuorinGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReadPartNumber(HUX_ADAPTER_HANDLE Handle, UINT32* PartNumber);
HUX_STATUS _HuxQuorinReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize);
UINT32 _HuxQuorinGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
HUX_STATUS _HuxQuorinToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn);
HUX_STATUS _HuxQuorinBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval);

// ---- internal memories (quorin_i_memory.cpp) ---------------------------------------------------

UINT32 _HuxQuorinGetFifoSize(HUX_ADAPTER_HANDLE Handle);
// The range is given in dwords and not in bytes: dword 0x100 lies at byte 0x400.
HUX_STATUS _HuxQuorinGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE FifoType, UINT32* StartDword,
                                  UINT32* EndDword);
HUX_STATUS _HuxQuorinReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 RxWidth, UINT32 TxWidth,
                                UINT32* Value);
HUX_STATUS _HuxQuorinWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 RxWidth, UINT32 TxWidth,
                                 UINT32 Data);
// The forms for one MAC type leave out the two width parameters, so they cannot stand behind the
// same function pointer as the general routine.
HUX_STATUS _HuxQuorinHalbrineReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value);
HUX_STATUS _HuxQuorinHalbrineWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data);
HUX_STATUS _HuxQuorinGesmaroReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value);
HUX_STATUS _HuxQuorinGesmaroWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data);
UINT32 _HuxQuorinGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE Type,
                                             UINT32* StartDword, UINT32* EndDword);
HUX_STATUS _HuxGesmaroReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value);
HUX_STATUS _HuxHalbrineReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value);
UINT32 _HuxIHalbrineGetReceiveDmaMemorySize(HUX_ADAPTER_HANDLE Handle, UINT32 MemoryType);
// The value comes back directly and no status goes with it, so a caller cannot tell a failed read
// from data and has to keep DwordIndex in range itself.
UINT32 _HuxIHalbrineReadReceiveDmaMemory(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 MemoryType);
UINT32 _HuxQuorinCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);

// ---- time sync (quorin_i_timesync.cpp) ---------------------------------------------------------

HUX_STATUS _HuxQuorinTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime);
HUX_STATUS _HuxQuorinTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS _HuxQuorinTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS _HuxQuorinTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinTimesyncGetRxTimestampSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId);
HUX_STATUS _HuxQuorinCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle);
// TimeLapsed is unsigned and Adjustment signed: elapsed time cannot be negative, but a clock may
// have to be corrected either way.
HUX_STATUS _HuxQuorinTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment);
HUX_STATUS _HuxQuorinTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment);
HUX_STATUS _HuxQuorinTimesyncSetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64 SystemTime);
HUX_STATUS _HuxQuorinTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution);
HUX_STATUS _HuxQuorinSetupTimeSyncDefaults(HUX_ADAPTER_HANDLE Handle);
// UseDefault and Enable stand side by side as two BOOLEANs, in the same order as in the IPsec and
// MAC security set-up routines. Keep that order in new routines, since swapped arguments compile.
HUX_STATUS _HuxQuorinSetupTimeSyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable);

// ---- IPsec (quorin_i_ipsec.cpp) ------------------------------------------------------------------

UINT32 _HuxQuorinGetIpSecMaxSaCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetUsedSaCount(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetupIpSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable);
// Both directions are given in one call, so a caller that wants to change one has to pass the
// present state of the other.
void _HuxQuorinIpSecSetEnableBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableTxIpSec, BOOLEAN EnableRxIpSec);
// In the two transmit routines Sa is a number; in the receive routines further down the same name
// is a pointer to the record.
void _HuxQuorinIpSecUpdateTxSaTable(HUX_ADAPTER_HANDLE Handle, UINT32 Sa);
void _HuxQuorinIpSecStoreTxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Sa);
void _HuxQuorinIpSecLoadRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Entry, UINT32 Select);
void _HuxQuorinIpSecStoreRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32 Entry, UINT32 Select);
UINT32 _HuxQuorinIpSecGetAvailableSpiTableEntry(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinIpSecUpdateHwRxSpiTable(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Sa, UINT32 Entry);
void _HuxQuorinIpSecUpdateHwRxKeyTable(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Sa, UINT32 Entry, BOOLEAN Delete);
// The counter is passed by pointer to both the add and the delete routine, so the two can work on
// one count that the caller keeps.
HUX_STATUS _HuxQuorinIpSecAddRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32* IpEntriesInUse, HUX_IPSEC_SA_INFO* Sa);
HUX_STATUS _HuxQuorinIpSecDeleteRxSaTableEntry(HUX_ADAPTER_HANDLE Handle, UINT32* IpEntriesInUse,
                                               HUX_IPSEC_SA_INFO* Sa);
void _HuxQuorinIpSecDeleteAllSaInHw(HUX_ADAPTER_HANDLE Handle);

// ---- MAC security (quorin_i_macsec.cpp) ----------------------------------------------------------

HUX_STATUS _HuxQuorinSetupMacSecDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetupMacSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable);

// ---- receive filters (quorin_i_filters.cpp) ------------------------------------------------------

UINT32 _HuxQuorinGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type);
// Queue and filter number are adjacent and both UINT8; the queue comes first.
HUX_STATUS _HuxQuorinEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                        BOOLEAN Enable);
BOOLEAN _HuxQuorinCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue);
HUX_STATUS _HuxQuorinSetupTupleFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Returns nothing, so a number out of range cannot be reported and has to be checked by the
// caller.
void _HuxQuorinDisable5TupleFilter(HUX_ADAPTER_HANDLE Handle, UINT32 FilterNumber);
HUX_STATUS _HuxQuorinSetupTupleDefaults(HUX_ADAPTER_HANDLE Handle);
// The flow director's filters from the adapter's flow-director parameters
// (Enable FALSE: the tables re-initialised), and the removal of one.
HUX_STATUS _HuxQuorinSetupFDFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// A pointer to the input type is enough here, so the forward declaration at the top serves; code
// that fills in the input needs the full definition from quorin_fdir.h.
void _HuxQuorinDisableFDFilter(HUX_ADAPTER_HANDLE Handle, quorin_atr_input* Input, UINT16 SoftId, BOOLEAN PerfectMatch);

// ---- RSS and DCB arbiters (quorin_i_offload.cpp) -----------------------------------------------------

HUX_STATUS _HuxQuorinGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries);
HUX_STATUS _HuxQuorinSetupRssRedirectionTable(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
HUX_STATUS _HuxQuorinSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinHalbrineSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                          UINT32* NumberOfUserPriorities);
HUX_STATUS _HuxQuorinGesmaroSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                         UINT32* NumberOfUserPriorities);

// ---- interrupts, wake-up, mailbox (quorin_i_interrupts.cpp) -------------------------------------------

HUX_STATUS _HuxQuorinSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinStartInterruptThrottleTimer(HUX_ADAPTER_HANDLE Handle, UINT32 Vector, UINT32 TimerValue);
UINT32 _HuxQuorinGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters);
HUX_STATUS _HuxQuorinClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus);
UINT32 _HuxQuorinGetNumOfSupportedVfs(HUX_ADAPTER_HANDLE Handle);
// The virtual function's send and receive routines are declared at the end of the header with the
// same message type, so a change to that type concerns both ends of the mailbox.
HUX_STATUS _HuxQuorinSendPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
HUX_STATUS _HuxQuorinRcvPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);

// ---- FCoE, VLAN, tags and headers (quorin_i_headers.cpp) --------------------------------------------

HUX_STATUS _HuxQuorinEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinSetLegacyRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN SetLegacy);
HUX_STATUS _HuxQuorinEnableDoubleVlanTag(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinSetupCmTagOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinEnableCtsSiaHeader(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload, BOOLEAN Enable);
HUX_STATUS _HuxQuorinGetCtsSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload,
                                         UINT32* LowRegValue, UINT32* HighRegValue, UINT32* SkipOffset,
                                         UINT32* GreOffset, UINT32* NibbleOffset);
// Takes the two register values in the order in which the routine above gives them back, low
// before high.
HUX_STATUS _HuxQuorinUpdateSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegVal, UINT32 HighRegVal);
HUX_STATUS _HuxRastovelConfigureVxlanUdpPort(HUX_ADAPTER_HANDLE Handle, UINT16 Port);
HUX_STATUS _HuxQuorinUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo);

// ---- NVM words (quorin_eeprom.cpp) -----------------------------------------------------------

HUX_STATUS _HuxQuorinGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxQuorinCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
HUX_STATUS _HuxQuorinCalculateEepromSizeWordEx(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                               UINT32 ImageSize);
HUX_STATUS _HuxQuorinUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated);
HUX_STATUS _HuxQuorinVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
// The index counts 16-bit words and not bytes: word 0x10 lies at byte 0x20.
HUX_STATUS _HuxQuorinReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS _HuxQuorinReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxQuorinWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS _HuxQuorinWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxQuorinUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS _HuxQuorinManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle);
// Answers a BOOLEAN while _HuxQuorinValidateEepromChecksum answers a status, so their results read
// the opposite way: zero means success there and FALSE here.
BOOLEAN _HuxQuorinVerifyEepromChecksum(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS _HuxQuorinDetectEeprom(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinFillEepromInfo(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Addressability);

// ---- MAC addresses and the LAN port in NVM (quorin_eeprom_addresses.cpp) ---------------------------

BOOLEAN _HuxQuorinGetLanFuncSelect(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetLanPort(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxIQuorinGetSerialMacAddressLocation(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                                  UINT16* MacAddressLocation);
HUX_STATUS _HuxIQuorinReadSerialMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxQuorinReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                              UINT8* MacAddress);
// The index comes last, behind the output buffer.
HUX_STATUS _HuxIQuorinReadMacAddressByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                            UINT8* MacAddress, UINT32 Index);
BOOLEAN _HuxQuorinAreStoredSettingsWorkable(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinDetermineEepromType(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxQuorinDoesEepromAccessWork(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- flash (quorin_flash.cpp) -------------------------------------------------------------

HUX_STATUS _HuxQuorinGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxQuorinGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxQuorinGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS _HuxQuorinGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo);
HUX_STATUS _HuxQuorinEnableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinDisableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPendrowAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
// Takes no Write flag, whichever kind of access was acquired, and has to follow each successful
// acquire.
HUX_STATUS _HuxPendrowReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxIQuorinGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPendrowGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart);
HUX_STATUS _HuxPendrowWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                        HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The form without Flags; the other parameters are the same and in the same order as in the Ex
// form.
HUX_STATUS _HuxPendrowWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxQuorinRegisterSetEraseFlash(HUX_ADAPTER_HANDLE Handle, UINT32 SectorAddress);
HUX_STATUS _HuxQuorinRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinRegisterSetEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);

// Opening calls this after the flash address is stored and just before _HuxQuorinMapAndIdFlash.
void _HuxQuorinSetFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
// Opening runs this only with HUX_INIT_FLASH and ignores the status, so later code must be ready
// for an adapter whose flash is not mapped.
HUX_STATUS _HuxQuorinMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- bypass boards (quorin_bypass.cpp) ----------------------------------------------------

void _HuxQuorinIcspDetectRegister(HUX_ADAPTER_HANDLE Handle);

// ---- descriptors ------------------------------------------------------------------------

// Dword i (0-3) of a 16-byte descriptor.
inline UINT32 _HuxQuorinDescDword(const HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index) {
    // Indexes 0 and 1 lie in LowPart, 2 and 3 in HighPart. The lowest bit of the index then picks
    // the half, so index 3 is HighPart shifted right by 32.
    const UINT64 part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    // For an even index the shift is 0, and the cast is what cuts off the upper half.
    return static_cast<UINT32>(part >> (32 * (Index & 1u)));
}
// Changes one dword and keeps the other three. Index is not checked: values from 2 on select
// HighPart, so 4 would overwrite dword 2.
inline void _HuxQuorinSetDescDword(HUX_GENERIC_DESCRIPTOR* Desc, unsigned Index, UINT32 Value) {
    UINT64& part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    const unsigned shift = 32 * (Index & 1u);
    // Mask and value are widened to 64 bits before the shift, since shifting a 32-bit value by 32
    // is undefined. With a shift of 32 and a value of 5 the low half stays and the high half
    // becomes 5.
    part = (part & ~(UINT64{0xFFFFFFFFu} << shift)) | static_cast<UINT64>(Value) << shift;
}
// Transmit descriptor kinds by D2 & 0x20F00000; anything else is legacy data.
constexpr UINT32 kQuorinDescClassMask = 0x20F00000u;
// Both named kinds have bits 29 and 21 set; bit 20 tells them apart, clear for context and set for
// advanced data.
constexpr UINT32 kQuorinDescContext = 0x20200000u;
// A D2 of 0x2B300000 masks to 0x20300000 and is advanced data; 0x0B000000 masks to 0 and counts as
// legacy.
constexpr UINT32 kQuorinDescAdvancedData = 0x20300000u;

// Queue register offsets within a queue's 0x40 bytes.
constexpr UINT32 kQuorinQueueBaseLow = 0x00;
// The ring's 64-bit physical address is split over this register and the one before it.
constexpr UINT32 kQuorinQueueBaseHigh = 0x04;
constexpr UINT32 kQuorinQueueLength = 0x08;
constexpr UINT32 kQuorinQueueHead = 0x10;
// In a run of adjoining queue blocks that starts at B, the third queue has its tail at B + 2 x
// 0x40 + 0x18 = B + 0x98.
constexpr UINT32 kQuorinQueueTail = 0x18;
constexpr UINT32 kQuorinQueueControl = 0x28;
constexpr UINT32 kQuorinQueueHeadWritebackLow = 0x38;
// The last dword of a block, since 0x3C + 4 = 0x40; another register cannot be placed behind it
// without running into the next queue.
constexpr UINT32 kQuorinQueueHeadWritebackHigh = 0x3C;

// ---- queue resources (quorin_txrx.cpp) ----------------------------------------------------

// The buffer size of the engine: the largest contiguous allocation, at most
// 16 KiB.
UINT32 _HuxQuorinBufferSize(void);
// Start passes 0xFFFFFFFF as the amount and null as the custom data, here and for the receive
// side. If this fails, start gives up and marks the adapter stopped again.
HUX_STATUS _HuxQuorinAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
HUX_STATUS _HuxQuorinAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount,
                                                       void* CustomData, QUORIN_TX_CONTROL_STRUCT* TxControl);
// Start calls this second. A failure here leaves the transmit resources in place, to be freed at
// release.
HUX_STATUS _HuxQuorinAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
// Names its queue by number, while the transmit counterpart is given the queue's control record.
HUX_STATUS _HuxQuorinAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount,
                                                      void* CustomData, UINT32 Queue);
HUX_STATUS _HuxQuorinAllocateTxBlastResources(HUX_ADAPTER_HANDLE Handle, UINT32 MaxPacketSize, UINT32* NumOfPackets);
// Has to run before TxControl is freed, because the addresses of the rings are kept in those
// records. Release keeps to that order.
HUX_STATUS _HuxQuorinFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl);
HUX_STATUS _HuxQuorinFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);

// ---- queue counts and packet-buffer splits (quorin_txrx_queues.cpp) ------------------------------

UINT32 _HuxQuorinGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxQuorinGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
// A queue's control record (NULL out of range or without records).
QUORIN_TX_CONTROL_STRUCT* _HuxQuorinTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
QUORIN_RX_CONTROL_STRUCT* _HuxQuorinRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxQuorinGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxQuorinGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
// Out is untyped and comes without a size, so the caller has to provide room for the whole record.
HUX_STATUS _HuxQuorinGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Out);
HUX_STATUS _HuxQuorinGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Out);
HUX_STATUS _HuxQuorinGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* Out);
HUX_STATUS _HuxQuorinGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* Out);
// The pointer must not be kept past a release, which frees the control records.
HUX_STATUS _HuxQuorinGetTxControlPointer(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT** TxControl);
HUX_STATUS _HuxQuorinSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_STATUS _HuxQuorinSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_DESCRIPTOR_TYPE _HuxQuorinGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_DESCRIPTOR_TYPE _HuxQuorinGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit);
UINT32 _HuxQuorinGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);
// Both queue numbers are UINT32, the receiving one first. Swapped numbers compile and would name
// the wrong queue as the one to give up its resources.
HUX_STATUS _HuxQuorinMoveRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue, UINT32 ReleaseQueue);
HUX_STATUS _HuxQuorinMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue,
                                                    UINT32 ReleaseQueue);

// ---- rings in the hardware (quorin_txrx_rings.cpp) ----------------------------------------------

UINT32 _HuxQuorinRxQueueRegister(UINT32 Queue, UINT32 Register);
UINT32 _HuxQuorinTxQueueRegister(UINT32 Queue, UINT32 Register);
UINT32 _HuxQuorinSrrctl(UINT32 Queue);
// Start calls this once both directions have their resources and before it sets the packet buffers
// and queue defaults. It does so even if the chip layer's start reported a failure.
HUX_STATUS _HuxQuorinSetupTxRxResources(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinSetupReceiveStructures(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinSetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
void _HuxQuorinSetupReceiveStructuresPerQueueEx(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
void _HuxQuorinSetupTransmitStructures(HUX_ADAPTER_HANDLE Handle);
// Nothing in the signature ties the control record to the queue number, so the caller has to pass
// a matching pair.
HUX_STATUS _HuxQuorinSetupTransmitStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                     UINT32 QueueNumber);
void _HuxQuorinWriteTransmitRegisterDefaults(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                             UINT32 QueueNumber);
// The last step of a start for traffic, after the transmit defaults. An error here marks the
// adapter stopped again and becomes the result of the start.
HUX_STATUS _HuxQuorinSetupRxDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetupRxDefaultsOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxQuorinSetupTxDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
HUX_STATUS _HuxQuorinSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
// Transmit says which ring is meant, because a queue number by itself fits both directions.
BOOLEAN _HuxQuorinIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit);
HUX_STATUS _HuxQuorinDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxQuorinHalbrineEnableRoundRobinTxQueue(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinGesmaroEnableRoundRobinTxQueue(HUX_ADAPTER_HANDLE Handle);

// ---- transmit (quorin_txrx_transmit.cpp) ------------------------------------------------------------

void _HuxQuorinWriteTail(HUX_ADAPTER_HANDLE Handle, UINT32 TailOffset, UINT32 Value);
HUX_STATUS _HuxQuorinTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32* TransmitFlags, void* TxDescriptor);
HUX_STATUS _HuxQuorinTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags);
HUX_STATUS _HuxQuorinTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor);
// DataLength and Timeout are adjacent and both UINT32; the length comes first.
HUX_STATUS _HuxQuorinTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags);
HUX_STATUS _HuxQuorinTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor);
HUX_STATUS _HuxQuorinConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue);
HUX_STATUS _HuxQuorinGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
// BufferSize is the whole data block and PacketSize one packet of it: 4096 bytes at 1024 a packet
// make four.
HUX_STATUS _HuxQuorinLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxQuorinTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxQuorinLoadBlastPacket(HUX_ADAPTER_HANDLE Handle, UINT8* TxPacket, UINT32 CurrentPktSize);
HUX_STATUS _HuxQuorinBlastTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* PacketCount);

// ---- receive (quorin_txrx_receive.cpp) ---------------------------------------------------------------

HUX_STATUS _HuxQuorinReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* ReceiveFlags, void* RxDescriptor);
// The length is a pointer here, unlike on the transmit side, because the routine has to tell the
// caller how much arrived.
HUX_STATUS _HuxQuorinReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* ReceiveFlags);
HUX_STATUS _HuxQuorinGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
void _HuxQuorinGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex);
// The receive flags of a written-back descriptor in a queue's format.
UINT32 _HuxQuorinRxFlags(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* Desc,
                         HUX_DESCRIPTOR_TYPE Type);
// The descriptor is passed as a pointer to a pointer, here and in the next two routines, so the
// caller's own pointer can be changed by the call. Code that goes on using it has to read it again
// afterwards.
HUX_STATUS _HuxQuorinCheckIpSecInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                        UINT32* StatusFlags);
HUX_STATUS _HuxQuorinCheckGerrasolInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                           UINT32* StatusFlags);
HUX_STATUS _HuxQuorinCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR** RxDesc,
                                      UINT32* StatusFlags);

// ---- transmit offloads (quorin_txrx_offload.cpp) ------------------------------------------------------

HUX_STATUS _HuxQuorinSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed);
// Data and context descriptor have the same type, so a swap compiles; the data descriptor comes
// first in these routines.
HUX_STATUS _HuxQuorinSetupSctpCrcOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                               HUX_GENERIC_DESCRIPTOR* DataDesc, HUX_GENERIC_DESCRIPTOR* ContextDesc);
HUX_STATUS _HuxQuorinSetupFcoeCrcOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                               HUX_GENERIC_DESCRIPTOR* DataDesc, HUX_GENERIC_DESCRIPTOR* ContextDesc);
HUX_STATUS _HuxQuorinSetupIpSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                      HUX_GENERIC_DESCRIPTOR* ContextDesc);
HUX_STATUS _HuxQuorinSetupCmTagOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                             HUX_GENERIC_DESCRIPTOR* ContextDesc);
// Neither this nor the time sync routine below is given a context descriptor, so just the data
// descriptor is within their reach.
HUX_STATUS _HuxQuorinSetupMacSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc);
HUX_STATUS _HuxQuorinSetupTimeSyncInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc);
HUX_STATUS _HuxQuorinEnableTsoOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinEnableTxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinSetupFcoeCrcOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinEnableRscOffloadMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Offloads are bits that can be joined with OR, as reset does for the two receive checksum
// offloads.
HUX_STATUS _HuxQuorinSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES EnableOffloadMode);

// ---- receive classification (quorin_txrx_classify.cpp) ---------------------------------------------

HUX_STATUS _HuxQuorinSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode);
HUX_STATUS _HuxQuorinSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntryOffset, UINT8* MacAddress, UINT64* Vind,
                                 BOOLEAN* Av);
// The address comes before the entry number here, the other way round from
// _HuxQuorinSetMacAddress.
HUX_STATUS _HuxQuorinSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry);
HUX_STATUS _HuxQuorinSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                               BOOLEAN* ContiguousPerPool);
HUX_STATUS _HuxQuorinSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// A VLAN ID has 12 bits, so values above 4095 in this 32-bit parameter name no VLAN.
BOOLEAN _HuxQuorinIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId);

// ---- the first revision of the first MAC type (quorin_txrx_gesmaro_rev0.cpp) ------------------------

BOOLEAN _HuxQuorinIsGesmaroRev0(HUX_ADAPTER_HANDLE Handle);
// The routines below repeat the signatures of the general ones, so either can stand behind the
// same function pointer. A change to a general routine's parameters has to be made here as well.
void _HuxQuorinGesmaroRev0SetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
void _HuxQuorinGesmaroRev0GiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex);
HUX_STATUS _HuxQuorinGesmaroRev0ReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                UINT32* DataLength, UINT32* ReceiveFlags,
                                                                void* RxDescriptor);
HUX_STATUS _HuxQuorinGesmaroRev0GetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                               UINT32* ResourceCount);
HUX_STATUS _HuxQuorinGesmaroRev0GetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                                  UINT32* ResourceCount);
HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                                 UINT32 DataLength, UINT32* TransmitFlags,
                                                                 void* TxDescriptor);
HUX_STATUS _HuxQuorinGesmaroRev0ConfirmTransmit(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                UINT32 Timeout, UINT32 Queue);
HUX_STATUS _HuxQuorinGesmaroRev0TransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                              UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags);
HUX_STATUS _HuxQuorinGesmaroRev0LoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                            UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxQuorinGesmaroRev0TransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                                UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxQuorinGesmaroRev0SetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// Start calls the transmit counterpart first and then this one, each with the layout kept in the
// adapter's record, and ignores both results.
HUX_STATUS _HuxQuorinSetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG Config);
HUX_STATUS _HuxQuorinSetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG Config);
HUX_STATUS _HuxQuorinGetNumberOfRxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_RX_FIFO_CONFIG* Config);
HUX_STATUS _HuxQuorinGetNumberOfTxPB(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_FIFO_CONFIG* Config);

// ---- virtual functions (quorin_virt.cpp) ---------------------------------------------------

BOOLEAN _HuxQuorinVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location);
// One variable for the whole process and not one per adapter, so two open adapters share it.
extern UINT32 Global_QuorinVfCount;
HUX_STATUS _HuxQuorinEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable);
HUX_STATUS _HuxQuorinScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location,
                                                  UINT32* Count);
HUX_STATUS _HuxQuorinGetVirtualDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);

// ---- the virtual-function adapter (quorin_virt_adapter.cpp) ---------------------------------

// The VF number of a VF location: its 7-bit device field halved, less 8;
// the VF index is that number less 16.
UINT32 _HuxQuorinGetVfNumber(HUX_DEVICE_LOCATION Location);
// By the rule above, a device field of 50 gives 50 / 2 - 8 = 17 as the VF number and 17 - 16 = 1
// as the index.
UINT32 _HuxQuorinVirtIndex(HUX_ADAPTER_HANDLE Handle);
// The one link-change answer of every virtual function of the process:
// TRUE until the first question.
extern BOOLEAN Global_QuorinVirtLinkChanged;
void _HuxQuorinVirtInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);
// Separate from the ordinary opening, which also accepts a virtual function's device ID but cuts
// its flags down to the low eight bits.
HUX_STATUS _HuxQuorinVirtInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo,
                                           HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags);
HUX_STATUS _HuxQuorinVirtReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Answers a BOOLEAN while the reset below answers a status, so zero means failure here and success
// there.
BOOLEAN _HuxQuorinVirtInitHardware(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxQuorinVirtResetHardware(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxquorinVirtCheckForReset(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxquorinVirtCheckMacLink(HUX_ADAPTER_HANDLE Handle, UINT32* Speed, BOOLEAN* LinkUp);
HUX_STATUS _HuxQuorinVirtGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxQuorinVirtResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings,
                                   HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxQuorinVirtGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
BOOLEAN _HuxQuorinVirtHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_MEDIA_TYPE _HuxQuorinVirtGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
// The total has 64 bits but a reading only 32, so wrapping matters: a counter that goes from
// 0xFFFFFFF0 to 0x10 has advanced by 0x20 and not gone back.
void _HuxQuorinVirtUpdateStat(UINT64* Accumulator, UINT32 Value, UINT32* Rollover);
HUX_STATUS _HuxQuorinVirtUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
HUX_STATUS _HuxQuorinVirtGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                              UINT32 BufferSizeInBytes);
HUX_STATUS _HuxQuorinVirtInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxQuorinVirtGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVirtSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
UINT32 _HuxQuorinVirtGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);

// ---- VF registers, queues and units (quorin_virt_queues.cpp) ---------------------------------

HUX_STATUS _HuxQuorinVirtReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value);
HUX_STATUS _HuxQuorinVirtWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value);
// The index counts dwords and not bytes: configuration byte 0x10 belongs to dword 4.
HUX_STATUS _HuxQuorinVirtReadPciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Data);
HUX_STATUS _HuxQuorinVirtWritePciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Data);
BOOLEAN _HuxQuorinVirtIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit);
HUX_STATUS _HuxQuorinVirtSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinVirtSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxQuorinVirtSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
void _HuxQuorinVirtSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 QueueNumber);
void _HuxQuorinVirtWriteTransmitRegisterDefaults(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl,
                                                 UINT32 QueueNumber);
HUX_STATUS _HuxQuorinVirtSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
HUX_STATUS _HuxQuorinVirtSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
HUX_STATUS _HuxQuorinVirtSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_STATUS _HuxQuorinVirtSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
// Returns nothing, so a descriptor index that does not fit the queue's ring cannot be reported and
// has to be kept in range by the caller.
void _HuxQuorinVirtGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex);

// ---- VF mail (quorin_virt_mailbox.cpp) ---------------------------------------------------------

HUX_STATUS _HuxQuorinSendVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
// Sending and receiving take the same pointer type, so the compiler does not notice a call in the
// wrong direction.
HUX_STATUS _HuxQuorinRcvVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
