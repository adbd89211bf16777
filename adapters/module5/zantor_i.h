// Hardware module 5's adapter layer: the interface record a 40-gigabit
// physical function carries from opening to release (its first member the
// chip layer's record), its statistics and queue control records, and the
// module's routines behind the operation table.
#pragma once

#include "core/device_i.h"
#include "zantor_common.h"

namespace hux_zantor {

// The status codes share the upper half 0xC86A, so bit 31 is set in each and none can be zero. The
// lower half groups them: 0x00xx for general refusals, 0x20xx for the adapter and its hardware,
// 0x0Axx for the admin queue. A new code has to keep clear of the values already taken in its
// group. These constants sit in the namespace while the records and routines below are global, so
// users outside it must qualify them.
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kFeatureNotEnabled = 0xC86A0005u;
constexpr HUX_STATUS kNotSupported = 0xC86A0006u;
constexpr HUX_STATUS kInvalidConfiguration = 0xC86A0007u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kResetFailed = 0xC86A2005u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kFlashDoesNotExist = 0xC86A200Du;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kHardwareFailure = 0xC86A2019u;
constexpr HUX_STATUS kNoReceivePending = 0xC86A2023u;
constexpr HUX_STATUS kBaseDriverBusy = 0xC86A2045u;
constexpr HUX_STATUS kRegistersInaccessible = 0xC86A2054u;
constexpr HUX_STATUS kAqInitFailed = 0xC86A0A00u;
constexpr HUX_STATUS kAqAlreadyRunning = 0xC86A0A01u;
constexpr HUX_STATUS kAqCommandFailed = 0xC86A0A02u;
constexpr HUX_STATUS kAqSendFailed = 0xC86A0A03u;
constexpr HUX_STATUS kAqTimeout = 0xC86A0A04u;
constexpr HUX_STATUS kAqApiVersion = 0xC86A0A05u;
// Set apart from the run 0x0A00 to 0x0A05 above it, so that run can grow without reaching this
// value.
constexpr HUX_STATUS kToolsAqBusy = 0xC86A0AD0u;

// The cast gives the family its number directly, so this constant has to stay equal to the value
// the core's HUX_DEVICE_FAMILY uses for module 5.
constexpr HUX_DEVICE_FAMILY kFamily = static_cast<HUX_DEVICE_FAMILY>(5);

// Init flags and modes the module looks at.
constexpr UINT32 kInitTxRx = 0x80000000u;
// The init flags are single bits that do not overlap, so they combine with OR and are tested with
// AND. For example, 0x80000000 | 0x40000000 gives 0xC0000000, from which both can still be read. A
// new flag needs a bit that is free here.
constexpr UINT32 kInitFlash = 0x40000000u;
constexpr UINT32 kInitNvm = 0x20000000u;
constexpr UINT32 kInitTakeFromDriver = 0x10000000u;
constexpr UINT32 kInitPciCommand = 0x08000000u;
constexpr UINT32 kInitPromiscuousStart = 0x01000000u;
constexpr UINT32 kInitForceAq = 0x20u;
// The two access values are bits 1 and 2 and share no bit with each other or with the init flags
// above, the lowest of which is bit 5.
constexpr UINT32 kCsrViaConfigSpace = 0x2u;
constexpr UINT32 kCsrViaIoPorts = 0x4u;

// Windows.
constexpr UINT32 kRegisterWindow = 0x400000u;
// BAR0 of a controller whose RDMA doorbells are on (0xBE484 bits 5:4 read 1
// or 2): the engine's doorbells lie past the first 4 MB.
constexpr UINT32 kEngineRegisterWindow = 0x800000u;
// 0x8000 is 32 KB. An MSI-X table entry takes 16 bytes under the PCI standard, so the window could
// hold at most 2048 entries, fewer if the pending bits lie in it too.
constexpr UINT32 kMsixWindow = 0x8000u;

// Admin rings: entries and buffer bytes of both.
constexpr UINT16 kAqEntries = 32;
// Kept in 16 bits, like the data lengths of the admin commands. A value of 65536 or more would not
// fit and would be cut to its low half.
constexpr UINT16 kAqBufferBytes = 4096;

} // namespace hux_zantor

// The bytes the register window maps.
UINT32 _HuxZantorRegisterWindowBytes(const HUX_ADAPTER_STRUCTURE* Adapter);

// ---- records ----------------------------------------------------------------------------

struct zantor_eth_stats {
    // The same twelve counters serve twice, once inside the port's record and once for the VSI.
    // Twelve counters of 8 bytes make the 96 that the assertion below checks, so a counter added
    // here grows both places and moves what follows them.
    UINT64 rx_bytes;
    UINT64 rx_unicast;
    UINT64 rx_multicast;
    UINT64 rx_broadcast;
    UINT64 rx_discards;
    UINT64 rx_unknown_protocol;
    UINT64 tx_bytes;
    UINT64 tx_unicast;
    UINT64 tx_multicast;
    UINT64 tx_broadcast;
    UINT64 tx_discards;
    UINT64 tx_errors;
};

// On 32-bit builds this record is 720 bytes, which is 90 slots of 8 bytes: 12 in eth, 76 more
// 64-bit counters, and the four 32-bit status words that fill the last two slots. A change here
// shows up in the size assertion of ZANTOR_HW_STATS.
struct zantor_hw_port_stats {
    zantor_eth_stats eth;
    UINT64 tx_dropped_link_down;
    UINT64 crc_errors;
    UINT64 illegal_bytes;
    UINT64 error_bytes;
    UINT64 mac_local_faults;
    UINT64 mac_remote_faults;
    UINT64 rx_length_errors;
    UINT64 link_xon_rx;
    UINT64 link_xoff_rx;
    // The arrays of eight are indexed by Ethernet user priority, 0 to 7. The link_ fields beside
    // them are single counters for the link as a whole.
    UINT64 priority_xon_rx[8];
    UINT64 priority_xoff_rx[8];
    UINT64 link_xon_tx;
    UINT64 link_xoff_tx;
    UINT64 priority_xon_tx[8];
    UINT64 priority_xoff_tx[8];
    UINT64 priority_xon_2_xoff[8];
    // The size in a name is the upper edge of its bucket, and the edge of the bucket before it is
    // the lower one. A 300-byte frame therefore belongs to rx_size_511, and one of exactly 64
    // bytes to rx_size_64.
    UINT64 rx_size_64;
    UINT64 rx_size_127;
    UINT64 rx_size_255;
    UINT64 rx_size_511;
    UINT64 rx_size_1023;
    UINT64 rx_size_1522;
    UINT64 rx_size_big;
    UINT64 rx_undersize;
    UINT64 rx_fragments;
    UINT64 rx_oversize;
    UINT64 rx_jabber;
    // The transmit buckets have the same edges in the same order as the receive ones, so the two
    // sets can be compared one for one.
    UINT64 tx_size_64;
    UINT64 tx_size_127;
    UINT64 tx_size_255;
    UINT64 tx_size_511;
    UINT64 tx_size_1023;
    UINT64 tx_size_1522;
    UINT64 tx_size_big;
    UINT64 mac_short_packet_dropped;
    UINT64 checksum_error;
    UINT64 fd_atr_match;
    UINT64 fd_sb_match;
    UINT64 fd_atr_tunnel_match;
    // The four 32-bit words stand together and fill 16 bytes, so the 64-bit counts after them stay
    // aligned without padding. Adding a single 32-bit field here would open a gap where 64-bit
    // values need 8-byte alignment.
    UINT32 fd_atr_status;
    UINT32 fd_sb_status;
    UINT32 tx_lpi_status;
    UINT32 rx_lpi_status;
    UINT64 tx_lpi_count;
    UINT64 rx_lpi_count;
};

// The port's counters and the function's VSI counters.
struct ZANTOR_HW_STATS {
    // The interface record holds this type twice, as HwStats and HwStatsBase, so a counter and its
    // base sit at the same place in the two copies.
    zantor_hw_port_stats Port;
    zantor_eth_stats Vsi;
};

// A VEB the module made (switch loopback): its element id and uplink, and
// what firmware reported of it.
struct zantor_veb_context {
    // Six 16-bit fields take 12 bytes and info takes 16, which gives the asserted 28 with no
    // padding.
    UINT16 seid;
    UINT16 uplink_seid;
    UINT16 veb_number;
    UINT16 vebs_allocated;
    UINT16 vebs_unallocated;
    UINT16 flags;
    UINT8 info[16];
};

// One transmit queue's ring and buffers.
struct ZANTOR_TX_CONTROL_STRUCT {
    // A ring and the head word are named from two sides: the physical address is the one the
    // device is given, the virtual pointer is the one the CPU reads and writes. The two must
    // describe the same memory, so replace them together.
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* TxDescVirtual;
    HUX_GENERIC_DESCRIPTOR* TxDescCache;
    UINT32 TxDescCount;
    // When the oldest-used and next-available indexes meet, they alone cannot tell an empty ring
    // from a full one; the count of available descriptors can. The three have to be updated
    // together, and the indexes wrap at TxDescCount.
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    UINT32* BufferIndex;
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT64* TxHeadVirtual;
};

// One receive queue's ring and buffers.
struct ZANTOR_RX_CONTROL_STRUCT {
    // As with the transmit record, the physical and virtual members come in pairs, one for the
    // device and one for the CPU.
    HUX_PHYSICAL_ADDRESS RxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* RxDescVirtual;
    HUX_GENERIC_DESCRIPTOR* RxDescStored;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    // Both members point to arrays, one of bus addresses and one of CPU pointers, and an index has
    // to mean the same buffer in the two. Their length is a matter of RxNumBuffers, which is kept
    // apart from RxDescCount, so do not take one count as the bound of the other's array.
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_DESCRIPTOR_TYPE DescriptorType;
};

// The fixed UINT32 base gives fields of this type 4 bytes, which the asserted size of
// HUX_ZANTOR_INTERFACE counts on. NON is zero, so a zeroed record reads as needing no reset.
enum HUX_ZANTOR_RESET_TYPE : UINT32 {
    HUX_ZANTOR_RESET_NON = 0,
    HUX_ZANTOR_RESET_POR = 1,
    HUX_ZANTOR_RESET_PERST = 2,
    HUX_ZANTOR_RESET_PCIR = 3,
    HUX_ZANTOR_RESET_EMPR = 4,
    HUX_ZANTOR_RESET_GLOBR = 5,
    HUX_ZANTOR_RESET_CORER = 6,
    HUX_ZANTOR_RESET_PFR = 7,
    HUX_ZANTOR_RESET_VFR = 8,
};

// The RDMA engine's device record (rumbel_type.h), owned by this module
// from opening to release; the engine's driver fills it.
struct rumbel_sc_dev;

// One record per opened physical function, reached through the handle's AdapterInterface. It
// gathers the chip layer's state, the queue records, both statistics snapshots and the switch ids,
// so routines that take only a handle can find them. Pointers into it are good only until the
// adapter is released. Any field added here changes the size asserted below for 32-bit builds.
struct HUX_ZANTOR_INTERFACE {
    // Has to stay the first member: the chip layer's record then starts at the same address as the
    // interface record.
    zantor_hw Shared;
    // Only a pointer, and the type is merely declared above, so this header does not depend on the
    // engine's own. Code that allocates the record or looks inside it must include the full
    // definition.
    rumbel_sc_dev* PeShared;
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    UINT32 QueueBaseIndex;
    ZANTOR_HW_STATS HwStats;
    // The snapshot that counting starts from. For example, a 48-bit counter with base
    // 0xFFFFFFFFFFF0 that now reads 0x10 has seen 0x20 events, since the difference is taken
    // modulo 2^48. A counter that goes fully round more than once between snapshot and reading
    // loses the extra rounds, which a 32-bit one does after 2^32 events.
    ZANTOR_HW_STATS HwStatsBase;
    zantor_driver_version DriverVersion;
    // Indexed by the function's own queue number, below NumberOfTxQueues. The array may be absent,
    // so get a record through _HuxZantorTxQueue, which answers NULL then, and not by indexing
    // here.
    ZANTOR_TX_CONTROL_STRUCT* TxControl;
    ZANTOR_RX_CONTROL_STRUCT* RxControl;
    BOOLEAN IsDebugModeOn;
    BOOLEAN IsDebugModeFlashSizeValid;
    BOOLEAN IsAqEnabled;
    BOOLEAN IsFwEnabled;
    BOOLEAN IsVsiLbEnabled;
    BOOLEAN Is40GbCapable;
    // A count and not a flag, so holds on the tools queue can nest. Each _HuxZantorAquireToolsAq
    // needs its _HuxZantorReleaseToolsAq, or the count never comes back to where it began.
    INT32 ToolsAqReferenceCounter;
    void* SwitchConfig;
    zantor_filter_control_settings FilterSettings;
    zantor_vsi_context VsiCtx;
    zantor_veb_context VebCtx;
    // The element ids are 32 bits wide here but 16 in zantor_veb_context, so copying one into that
    // record narrows it.
    UINT32 MacSeid;
    UINT32 PfSeid;
    UINT32 VsiSeid;
    UINT32 MsixIndex;
    BOOLEAN IsVebEnabled;
    BOOLEAN VlanRangeEnabled;
    // Uses the reset enumeration itself, so a stored value can be passed as the Type of
    // _HuxZantorResetAdapterEx without translation.
    HUX_ZANTOR_RESET_TYPE NvmUpdateRequiredReset;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
// The sizes are checked on 32-bit builds only, because the records with pointers grow when
// pointers take 8 bytes.
static_assert(sizeof(zantor_eth_stats) == 96);
// 720 bytes for the port and 96 for the VSI.
static_assert(sizeof(ZANTOR_HW_STATS) == 816);
static_assert(sizeof(zantor_veb_context) == 28);
// Adds up as an 8-byte physical address, two pointers, six 32-bit numbers, a pointer, another
// physical address and a last pointer: 8 + 8 + 24 + 4 + 8 + 4 = 56, with no padding.
static_assert(sizeof(ZANTOR_TX_CONTROL_STRUCT) == 56);
// 52 is not a multiple of 8, so a physical address may need no more than 4-byte alignment here.
// With 8-byte alignment the compiler would round the size up to 56.
static_assert(sizeof(ZANTOR_RX_CONTROL_STRUCT) == 52);
// 3484 is not a multiple of 8 either, although the record contains 64-bit counters. The assertion
// therefore holds only where the 32-bit ABI aligns those to 4 bytes inside a structure, as the
// i386 System V ABI does, or where packing has the same effect.
static_assert(sizeof(HUX_ZANTOR_INTERFACE) == 3484);
#endif

// For handles of physical functions whose interface record is in place. Neither the handle nor the
// pointer is checked, and the cast does not verify the type. A VF handle leads to a
// HUX_ZANTOR_VF_ADAPTER and must not come through here.
inline HUX_ZANTOR_INTERFACE* _HuxZantorInterface(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<HUX_ZANTOR_INTERFACE*>(Handle->AdapterInterface);
}
// Points into the interface record and allocates nothing, so the caller must not free the result
// or keep it past release.
inline zantor_hw* _HuxZantorHw(HUX_ADAPTER_HANDLE Handle) { return &_HuxZantorInterface(Handle)->Shared; }
// A register through the adapter's road, its status dropped (the queue and
// frame routines look at values, not at access failures).
inline UINT32 _HuxZantorRead(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    // Zero is what the caller gets if a failed access leaves the variable untouched. A zero result
    // therefore cannot be told from a register that reads zero; where that matters, call
    // HuxReadMacRegister32 and look at its status.
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}
// The caller never learns that a write failed. A step that depends on the value having landed must
// read it back or use HuxWriteMacRegister32 directly.
inline void _HuxZantorWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// ---- opening, start, stop, reset and release ------------------------------------------------
HUX_STATUS _HuxZantorInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
// Ends the life of the interface record, so results of _HuxZantorInterface and _HuxZantorHw taken
// earlier are no longer valid. VFs opened from this function use its register window and have to
// be released before it.
HUX_STATUS _HuxZantorReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorResetAdapter(HUX_ADAPTER_HANDLE Handle);
// The form with a choice of reset; _HuxZantorResetAdapter takes no type and so leaves that choice
// to the module.
HUX_STATUS _HuxZantorResetAdapterEx(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_RESET_TYPE Type);
HUX_STATUS _HuxZantorResetAdapterHw(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_RESET_TYPE Type);
HUX_STATUS _HuxZantorCloseAltRamConfiguration(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorWaitForResetCompletion(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializeAdapterAq(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorInitializeAdapterTxRx(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxZantorTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxZantorIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle);
// Gives two addresses of one window: the return value is the pointer for the CPU, and
// PhysicalAddress receives the bus side.
void* _HuxZantorGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
UINT32 _HuxZantorGetQueueGlobalIndex(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
UINT32 _HuxZantorGetPhysicalFunctionIndex(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxZantorGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);

// ---- the operation table --------------------------------------------------------------------
void _HuxZantorInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);
UINT32 _HuxZantorGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
// Routines that answer a constant: no filters, no Ethertype receive
// filters or DCB arbiter here, no thermal sensor to ask, and transmit and
// receive units that the queues' enables govern.
UINT32 _HuxZantorGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type);
HUX_STATUS _HuxZantorEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                        BOOLEAN Enable);
HUX_STATUS _HuxZantorSetHwDcbArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                  UINT32* NumberOfUserPriorities);
// Being a constant, the answer says nothing about the chip's real temperature and must not be used
// as a measurement.
HUX_STATUS _HuxZantorCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated);
// Not a way to stop traffic, since the unit has no switch of its own here. To silence a queue, use
// _HuxZantorDisableQueue on it.
HUX_STATUS _HuxZantorSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxZantorSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---- the library-level admin queue ------------------------------------------------------------
HUX_STATUS _HuxZantorInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 QueueSize);
HUX_STATUS _HuxZantorShutdownAdminQ(HUX_ADAPTER_HANDLE Handle);
// The descriptor arrives as raw bytes with its size, so the caller's notion of the layout is not
// checked by the compiler. _HuxZantorBaseDriverExecuteAqCommand below takes a typed zantor_aq_desc
// instead.
HUX_STATUS _HuxZantorSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                   UINT32 BufferSize, BOOLEAN Postpone);
HUX_STATUS _HuxZantorClearSendAdminQ(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                      UINT32 BufferSize, UINT32* Pending);
// Pair this with _HuxZantorReleaseToolsAq on every way out of the caller. ZantorToolsAqHold does
// so by its destructor and is the simpler choice inside one routine.
HUX_STATUS _HuxZantorAquireToolsAq(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorReleaseToolsAq(HUX_ADAPTER_HANDLE Handle);
// DataLength is a 16-bit length passed by pointer, so one command can describe at most 65535 bytes
// of data.
HUX_STATUS _HuxZantorBaseDriverExecuteAqCommand(HUX_ADAPTER_HANDLE Handle, zantor_aq_desc* Desc, void* Data,
                                                UINT16* DataLength, BOOLEAN WaitForDriver);
// Hands the chip layer's driverless commands to the base driver's road.
void _HuxZantorInstallBaseDriverRoad();
HUX_STATUS _HuxZantorBaseDriverGetDriverStatus(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorBaseDriverWaitForDriverReadiness(HUX_ADAPTER_HANDLE Handle, UINT32 WaitingTime, UINT32 Grid);

// The tools queue held for the length of a scope (admin commands of one
// routine); the acquire's status in status().
class ZantorToolsAqHold {
  public:
    // Members are initialised in the order they are declared, handle_ and then status_. A
    // constructor has no return value, so the result of the acquire is kept for status(), which
    // the caller should read before sending a command.
    explicit ZantorToolsAqHold(HUX_ADAPTER_HANDLE Handle) : handle_(Handle), status_(_HuxZantorAquireToolsAq(Handle)) {}
    // Runs on every way out of the scope, early returns included, and does not consult status_.
    // The release's own status is dropped because a destructor cannot return it.
    ~ZantorToolsAqHold() { (void)_HuxZantorReleaseToolsAq(handle_); }
    // A copy would run the destructor a second time and release twice what was acquired once.
    // Deleting the copy operations also keeps the compiler from supplying moves, so a hold stays
    // in the scope that made it.
    ZantorToolsAqHold(const ZantorToolsAqHold&) = delete;
    ZantorToolsAqHold& operator=(const ZantorToolsAqHold&) = delete;
    HUX_STATUS status() const { return status_; }

  private:
    // Only the handle is stored, not a reference count on the adapter, so the adapter must stay
    // open for as long as the hold lives.
    HUX_ADAPTER_HANDLE handle_;
    HUX_STATUS status_;
};

// ---- what the device and its firmware report -----------------------------------------------
HUX_STATUS _HuxZantorDiscoverCapabilities(HUX_ADAPTER_HANDLE Handle, BOOLEAN Device);
HUX_STATUS _HuxZantorGetSwitchConfiguration(HUX_ADAPTER_HANDLE Handle);
// Buffer comes without a size, so the routine cannot check its room; the caller has to provide
// enough. _HuxZantorReadPartNumberString below does take a size.
HUX_STATUS _HuxZantorGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);
HUX_STATUS _HuxZantorGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* Status);
HUX_STATUS _HuxZantorReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size);
// The function's LAN address: from firmware, or from the NVM while it is
// blank, on the library's driverless road, or behind firmware up to 4.0 on
// the tools queue.
HUX_STATUS _HuxZantorReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxZantorGetAltRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxZantorReadAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32* Value);
HUX_STATUS _HuxZantorWriteAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Value);
HUX_STATUS _HuxZantorReadAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32* Buffer);
HUX_STATUS _HuxZantorWriteAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Count, UINT32* Buffer);

// ---- statistics, VLAN filters, promiscuous modes, packet size, MAC filter ------------------------
// One counter: the low register, the high register of a 48-bit counter (0:
// a 32-bit one) and the base snapshot; the events since, modulo the
// counter's width.
void _HuxZantorComputeStat(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegister, UINT32 HighRegister, UINT64* Statistic,
                           UINT64 Base);
HUX_STATUS _HuxZantorUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
HUX_STATUS _HuxZantorGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 Size);
HUX_STATUS _HuxZantorClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode);
// Address has no length beside it and must point to the six bytes of an Ethernet address.
HUX_STATUS _HuxZantorSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
HUX_STATUS _HuxZantorChangeVlanTag(HUX_ADAPTER_HANDLE Handle, UINT16 Tag);
// A VLAN id has 12 bits, so meaningful values are 0 to 4095 although the parameter is wider. A tag
// as it stands in a frame also carries priority bits above the id, which have to be masked off
// first.
BOOLEAN _HuxZantorIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId);
HUX_STATUS _HuxZantorSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Adds a port VLAN and its tag to the plain form above, which has no means of naming either.
HUX_STATUS _HuxZantorSetupVlanFilteringEx(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, BOOLEAN PortVlan, UINT16 Tag);

// ---- offloads, RSS, packet context, wake-up, UDP tunnels, FCoE ------------------------------------
HUX_STATUS _HuxZantorInitOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
// The open's offload defaults: TSO's and timesync's when the port has them.
void _HuxZantorInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode);
BOOLEAN _HuxZantorIsRscCapable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* TableEntries);
// RSS over eight queues for a test (the library's key, entry n of the
// table queue n & 7), or the hash off.
HUX_STATUS _HuxZantorSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Goes from a table entry to a queue. With the table that _HuxZantorSetupRss writes, entry 13
// gives queue 5, since 13 & 7 is 5.
UINT32 _HuxZantorGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
HUX_STATUS _HuxZantorUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Context);
HUX_STATUS _HuxZantorSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters);
HUX_STATUS _HuxZantorClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* Status);
HUX_STATUS _HuxZantorAddUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort, UINT8 Protocol, UINT8* FilterIndex);
// Takes the index that _HuxZantorAddUdpTunnel handed back, not the UDP port, so the caller must
// keep that index for as long as the tunnel exists.
HUX_STATUS _HuxZantorDelUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT8 FilterIndex);
HUX_STATUS _HuxZantorEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---- timesync --------------------------------------------------------------------------------------
HUX_STATUS _HuxZantorTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime);
HUX_STATUS _HuxZantorTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS _HuxZantorTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS _HuxZantorTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment);
HUX_STATUS _HuxZantorTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution);
// The adjustment is signed, so it can move the clock back as well as forward.
HUX_STATUS _HuxZantorTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment);
// The library's timesync parameters for this port: master, a 1600 ps
// timer, the target-clock pin off.
HUX_STATUS _HuxZantorSetupTimeSyncDefaults(HUX_ADAPTER_HANDLE Handle);
// Stamping on or off (off also frees the latched stamps).
HUX_STATUS _HuxZantorSetupTimesyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);

// ---- virtual functions ------------------------------------------------------------------------------
// A VF opened from its physical function: the handle the library holds
// (the core reads its second field, the parent), and the VF's record with
// its chip record (the parent's register window), its VSI and its range of
// the parent's queue pairs.
struct HUX_ZANTOR_VF_INTERFACE {
    // The register window in here is borrowed from the parent and not mapped for the VF. Releasing
    // a VF must therefore leave the mapping alone, and the parent has to stay open while the VF is
    // in use.
    zantor_hw Shared;
    zantor_vsi_context VsiCtx;
    UINT32 VfId;
    // Together with the count this gives a half-open range of the parent's pairs. With 16 here and
    // a count of 4, the VF has pairs 16 to 19, and its own pair 0 is the parent's 16.
    UINT32 FirstQueuePair;
    UINT32 NumberOfQueuePairs;
    // One number serves both directions, whereas the physical function's record keeps
    // CurrentTxQueue and CurrentRxQueue apart.
    UINT32 CurrentQueuePair;
    BOOLEAN IsAqEnabled;
};
struct HUX_ZANTOR_VF_ADAPTER {
    HUX_ZANTOR_VF_INTERFACE* VfAdapterInterface;
    // The core reads this field through its own HUX_VF_ADAPTER_STRUCTURE, so its offset is fixed
    // by that type. The assertion below stops the build if a change here moves it.
    HUX_ADAPTER_HANDLE PfHandle;
    UINT8 MacAddress[6];
};
#if UINTPTR_MAX == 0xFFFFFFFFu
// Two 4-byte pointers and the 6-byte address come to 14, rounded up to 16 for alignment.
static_assert(sizeof(HUX_ZANTOR_VF_ADAPTER) == 16);
static_assert(sizeof(HUX_ZANTOR_VF_INTERFACE) == 1712);
#endif
// Stands outside the 32-bit condition because the offset must agree with the core's record on
// 64-bit builds as well.
static_assert(offsetof(HUX_ZANTOR_VF_ADAPTER, PfHandle) == offsetof(HUX_VF_ADAPTER_STRUCTURE, PfHandle));

// VF handles travel under two types. Opening, release and three of the four allocation routines
// use HUX_ADAPTER_HANDLE, and the other VF routines use HUX_VF_ADAPTER_HANDLE, so a handle made
// here needs a cast for those.
HUX_STATUS _HuxZantorVfInitializeAdapter(HUX_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, HUX_ADAPTER_HANDLE* VfHandle,
                                         UINT32 InitFlags);
HUX_STATUS _HuxZantorVfReleaseAdapter(HUX_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfInitializeAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 QueueLength);
HUX_STATUS _HuxZantorVfShutdownAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfClearSendAdminQ(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfSendMessageToPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer, UINT16 MessageLength);
// Belongs to the physical function's side: the parameter is named PfHandle although its type is
// the VF handle type.
HUX_STATUS _HuxZantorVfReceiveMessageFromVf(HUX_VF_ADAPTER_HANDLE PfHandle, UINT8* MessageBuffer,
                                            UINT16* MessageLength);
// The physical function may have several VFs, so the receiver is named by number. In the other
// direction a VF has one parent, and _HuxZantorVfSendMessageToPf needs no number.
HUX_STATUS _HuxZantorVfSendMessageToVf(HUX_VF_ADAPTER_HANDLE PfHandle, UINT32 VfNumber, UINT8* MessageBuffer,
                                       UINT16 MessageLength);
HUX_STATUS _HuxZantorVfReceiveMessageFromPf(HUX_VF_ADAPTER_HANDLE VfHandle, UINT8* MessageBuffer,
                                            UINT16* MessageLength);
HUX_STATUS _HuxZantorVfGetCurrentTxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
HUX_STATUS _HuxZantorVfGetCurrentRxQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32* Queue);
HUX_STATUS _HuxZantorVfReset(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfEnableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
HUX_STATUS _HuxZantorVfDisableQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue, HUX_QUEUE_TYPE QueueType);
HUX_STATUS _HuxZantorVfAllocateTransmitResources(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueuePairs, void* CustomData);
HUX_STATUS _HuxZantorVfAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE VfHandle, UINT32 Count, void* CustomData,
                                                         UINT32 Queue);
HUX_STATUS _HuxZantorVfAllocateReceiveResources(HUX_ADAPTER_HANDLE VfHandle, UINT32 QueuePairs, void* CustomData);
HUX_STATUS _HuxZantorVfAllocateReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Count, void* CustomData,
                                                        UINT32 Queue);
HUX_STATUS _HuxZantorVfFreeTransmitResources(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfFreeTransmitResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);
HUX_STATUS _HuxZantorVfFreeReceiveResources(HUX_VF_ADAPTER_HANDLE VfHandle);
HUX_STATUS _HuxZantorVfFreeReceiveResourcesPerQueue(HUX_VF_ADAPTER_HANDLE VfHandle, UINT32 Queue);

// ---- NVM configuration items and the feature-configuration section ------------------------------
struct HUX_ZANTOR_FCID {
    UINT8 FeatureMajor;
    UINT8 FeatureMinor;
    UINT8 ConfigurationMajor;
    UINT8 ConfigurationMinor;
};
// With no padding, an array of features takes exactly 4 bytes an entry, so ten features take 40.
static_assert(sizeof(HUX_ZANTOR_FCID) == 4);
HUX_STATUS _HuxZantorReadNvmConfiguration(HUX_ADAPTER_HANDLE Handle, UINT32 Id, UINT8* Data, UINT16 Size, UINT16* Count,
                                          BOOLEAN Field);
// Count is an input passed by value here, whereas the reading side returns it through a pointer.
// Size is the room or length of Data in bytes and is a different quantity from Count.
HUX_STATUS _HuxZantorWriteNvmConfiguration(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count,
                                           BOOLEAN Field);
HUX_STATUS _HuxZantorReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* Data, UINT16 Size,
                                            UINT16* Count);
HUX_STATUS _HuxZantorWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count);
HUX_STATUS _HuxZantorReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FeatureId, UINT8* Data, UINT16 Size,
                                          UINT16* Count);
HUX_STATUS _HuxZantorWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count);
// The same through the kernel base driver, under the flash ownership.
HUX_STATUS _HuxZantorBaseDriverReadNvmConfig(HUX_ADAPTER_HANDLE Handle, UINT32 Id, UINT8* Data, UINT16 Size,
                                             UINT16* Count, BOOLEAN Field);
HUX_STATUS _HuxZantorBaseDriverWriteNvmConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count,
                                              BOOLEAN Field);
HUX_STATUS _HuxZantorBaseDriverReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* Data,
                                                      UINT16 Size, UINT16* Count);
HUX_STATUS _HuxZantorBaseDriverWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size,
                                                       UINT16 Count);
HUX_STATUS _HuxZantorBaseDriverReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FeatureId, UINT8* Data,
                                                    UINT16 Size, UINT16* Count);
HUX_STATUS _HuxZantorBaseDriverWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT16 Size, UINT16 Count);
// The alternate-NVM items (slot 341).
BOOLEAN _HuxZantorIsHulvaneSupported(HUX_ADAPTER_HANDLE Handle);
// The adapter's feature list (Features NULL: the count only; Count in: the
// array's room, out: the features).
HUX_STATUS _HuxZantorReadNvmConfig(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_FCID* Features, UINT32* Count);
// The feature list of an image's section (Features NULL: the count only;
// Count in: the array's room, out: the features read).
HUX_STATUS _HuxZantorReadNvmConfigFromBuffer(HUX_ADAPTER_HANDLE Handle, const UINT16* Image, UINT32 ImageWords,
                                             HUX_ZANTOR_FCID* Features, UINT32* Count);
// ImageWords counts 16-bit words and not bytes, so a 64 KB image is passed as 32768; giving the
// byte count would let the routine run to twice the image's end. Image is changed in the caller's
// memory, and Count is input only, unlike in the reading routines.
HUX_STATUS _HuxZantorWriteNvmConfigToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords,
                                            const HUX_ZANTOR_FCID* Features, UINT32 Count);

// ---- registers ----------------------------------------------------------------------------------
HUX_STATUS _HuxZantorReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxZantorWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);

// This pair has the same signatures as the one above it, so either can stand in the same
// operation-table slot and callers need not know which is in place.
HUX_STATUS _HuxZantorReadMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxZantorWriteMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);

// ---- PHY registers, the PHY's identity and address, the LAN port, LEDs ------------------------
enum HUX_ZANTOR_PHY_ACCESS_MODE : UINT32 {
    // Clause 22 is the zero value, so a zeroed variable reads as a valid mode and not as an
    // unknown one; set INVALID explicitly where the mode is not yet known. In IEEE 802.3, clause
    // 22 reaches 32 registers by a 5-bit number, while clause 45 adds a device number and 16-bit
    // register addresses.
    HUX_ZANTOR_PHY_ACCESS_CLAUSE_22 = 0,
    HUX_ZANTOR_PHY_ACCESS_CLAUSE_45 = 1,
    HUX_ZANTOR_PHY_ACCESS_CLAUSE_INVALID = 2,
};
HUX_STATUS _HuxZantorReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxZantorWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Value);
// Has no page argument, unlike the Ex form above, so a caller that needs a particular page has to
// use that one.
HUX_STATUS _HuxZantorReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxZantorWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value);
HUX_STATUS _HuxZantorGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
UINT32 _HuxZantorGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
// An MDIO address has five bits, so the useful range is 0 to 31 although the parameter is 32 bits
// wide.
HUX_STATUS _HuxZantorSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress);
UINT32 _HuxZantorGetLanPort(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn);
HUX_STATUS _HuxZantorBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 Time, UINT32 Interval);
HUX_STATUS _HuxZantorBlinkAdapterExternalPhyLed(HUX_ADAPTER_HANDLE Handle, UINT32 Time, UINT32 Interval);

// ---- the external PHY ---------------------------------------------------------------------------
HUX_STATUS _HuxZantorGetExternalPhyType(HUX_ADAPTER_HANDLE Handle, UINT32* Type);
HUX_STATUS _HuxZantorGetPhyAccessMode(HUX_ADAPTER_HANDLE Handle, HUX_ZANTOR_PHY_ACCESS_MODE* Mode);
// The function capabilities' MDIO port as the routines that take a port
// number see it: a number beyond the controller's four ports is 0xFF, which
// they refuse (cut to 8 bits, 0x100 would pass as port 0).
UINT8 _HuxZantorMdioPortNumber(HUX_ADAPTER_HANDLE Handle);
// Pass the result of _HuxZantorMdioPortNumber as PortNumber. Casting the capability's wider number
// to UINT8 at the call would lose the 0xFF mark and let a port out of range pass for a real one.
HUX_STATUS _HuxZantorGetExternalPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT8 PortNumber, UINT8 DeviceNumber,
                                           UINT32* Address);
HUX_STATUS _HuxZantorFillExternalPhyInfo(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorSetPhyDebugMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableSingle, BOOLEAN EnableAll);

// ---- flash state needed by the open ---------------------------------------------------------------
HUX_FLASH_MODE _HuxZantorGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);
// Returns nothing, so a caller can learn of trouble only from the adapter's fields or from a later
// step such as _HuxZantorMapAndIdFlash.
void _HuxZantorStoreFlashAddress(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxZantorMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- link settings, media, link modes and link state ---------------------------------------------
HUX_STATUS _HuxZantorGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
// The settings an adapter starts with: auto-negotiation of every speed the
// link can take, no flow control, no loopback.
HUX_STATUS _HuxZantorSetDefaultLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
HUX_MEDIA_TYPE _HuxZantorGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorGetSupportedPhyLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Type);
// Returns the mode itself with no status beside it, so a failed access can show only in the value.
HUX_LINK_MODE _HuxZantorGetLinkMode(HUX_ADAPTER_HANDLE Handle);
// Modes needs room for every mode of the table (24).
HUX_STATUS _HuxZantorGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count);
HUX_STATUS _HuxZantorSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE Mode);
HUX_STATUS _HuxZantorGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
BOOLEAN _HuxZantorHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
HUX_STATUS _HuxZantorGetLinkStateFromRegisters(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
HUX_STATUS _HuxZantorGetAutoNegAdvertisedMode(HUX_ADAPTER_HANDLE Handle, HUX_AUTONEG_MODE* Mode);
HUX_STATUS _HuxZantorResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State);

// ---- loopback modes -------------------------------------------------------------------------------
BOOLEAN _HuxZantorSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode);
HUX_STATUS _HuxZantorGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode);
// This group mixes HUX_STATUS and BOOLEAN results. The error codes above are nonzero, so a status
// tested like a BOOLEAN would take a failure for success; check which kind a routine returns
// before testing it.
HUX_STATUS _HuxZantorSetLoopbackOnSwitch(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode, BOOLEAN Enable);
BOOLEAN _HuxZantorSetLoopbackModeMac(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxZantorSetLoopbackModeFpga(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE Mode);
HUX_STATUS _HuxZantorSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxZantorEnablePhyLoopbackLorimash(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorDisablePhyLoopbackLorimash(HUX_ADAPTER_HANDLE Handle);
// FALSE does not say whether the loopback is off or its state could not be read, as there is no
// status to tell the two apart.
BOOLEAN _HuxZantorIsPhyLoopbackLorimashEnabled(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorEnableExternalLoopbackLorimash(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorDisableExternalLoopbackLorimash(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxZantorIsExternalLoopbackLorimashEnabled(HUX_ADAPTER_HANDLE Handle);

// ---- queue resources, contexts and enable ----------------------------------------------------------
// The receive and transmit buffer size: the largest contiguous allocation,
// at most 0x3000 bytes.
UINT32 _HuxZantorBufferSize(void);
// A queue's record (NULL: no such queue or no records).
ZANTOR_TX_CONTROL_STRUCT* _HuxZantorTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// Prefer this to indexing RxControl directly, which would skip the check of the queue number and
// of the array's presence.
ZANTOR_RX_CONTROL_STRUCT* _HuxZantorRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// Takes no handle, so the offset follows from the queue number alone and cannot allow for the
// function's QueueBaseIndex.
UINT32 _HuxZantorTxTailRegister(UINT32 Queue);
UINT32 _HuxZantorRxTailRegister(UINT32 Queue);
HUX_STATUS _HuxZantorAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
HUX_STATUS _HuxZantorAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
HUX_STATUS _HuxZantorAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                       UINT32 Queue);
HUX_STATUS _HuxZantorAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                      UINT32 Queue);
HUX_STATUS _HuxZantorFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxZantorFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// The target comes before the source. Arguments 3 and 0 move queue 0's resources to queue 3;
// swapped, they would move them the other way.
HUX_STATUS _HuxZantorMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Target, UINT32 Source);
HUX_STATUS _HuxZantorDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// The caller supplies the transmit record, which must be the one that belongs to Queue. The
// receive counterpart below takes only the number and has to find the record itself.
HUX_STATUS _HuxZantorSetupTransmitStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, ZANTOR_TX_CONTROL_STRUCT* Tx,
                                                     UINT32 Queue);
HUX_STATUS _HuxZantorSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
HUX_STATUS _HuxZantorSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxZantorSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxZantorSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
// Type 1 transmit, 0 receive.
HUX_STATUS _HuxZantorEnableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE Type);
HUX_STATUS _HuxZantorDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_QUEUE_TYPE Type);
// The flag agrees with the numbers of _HuxZantorEnableQueue: TRUE is transmit, as type 1 is, and
// FALSE is receive, as type 0 is.
BOOLEAN _HuxZantorIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit);
UINT32 _HuxZantorGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxZantorGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxZantorSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// Record is untyped here and in the three routines below, so the compiler cannot notice a receive
// record passed to a transmit routine, or too small a one.
HUX_STATUS _HuxZantorGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxZantorGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxZantorGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record);
HUX_STATUS _HuxZantorGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record);
HUX_STATUS _HuxZantorGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxZantorGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxZantorSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_DESCRIPTOR_TYPE _HuxZantorGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxZantorSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit);
UINT32 _HuxZantorGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);

// ---- transmit and receive ------------------------------------------------------------------------------
HUX_STATUS _HuxZantorTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* Flags);
HUX_STATUS _HuxZantorTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* Flags);
HUX_STATUS _HuxZantorTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* Flags,
                                                          void* TxDescriptor);
// Sends a descriptor the caller has built and takes no data, so whatever buffer the descriptor
// names must already be in place and stay there until the device is done with it.
HUX_STATUS _HuxZantorTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor);
HUX_STATUS _HuxZantorTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32* Flags, void* TxDescriptor);
HUX_STATUS _HuxZantorReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* Flags);
HUX_STATUS _HuxZantorReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* Flags, void* RxDescriptor);
HUX_STATUS _HuxZantorGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxZantorGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxZantorLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxZantorTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxZantorSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Takes both the record and the queue number. They must name the same queue, or the wait would
// watch one queue's ring while using another's number.
HUX_STATUS _HuxZantorConfirmTransmit(HUX_ADAPTER_HANDLE Handle, ZANTOR_TX_CONTROL_STRUCT* Tx, UINT32 Timeout,
                                     UINT32 Queue);
// From this call on, the descriptor and its buffer belong to the device. Copy out whatever is
// needed from them first, because the device may overwrite them at any time.
void _HuxZantorGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index);
HUX_STATUS _HuxZantorCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, const HUX_GENERIC_DESCRIPTOR* Desc,
                                      UINT32* Flags);
// Works on two descriptors in the caller's memory and reports through Used. Look at that result
// before deciding how many ring entries the frame takes.
HUX_STATUS _HuxZantorSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Data,
                                          HUX_GENERIC_DESCRIPTOR* Context, BOOLEAN* Used);
// Has no context descriptor among its arguments, so checksum offload by this routine is expressed
// in the data descriptor alone and costs no second ring entry.
HUX_STATUS _HuxZantorSetupChecksumOffloadInDesc(HUX_ADAPTER_HANDLE Handle, HUX_GENERIC_DESCRIPTOR* Data);
