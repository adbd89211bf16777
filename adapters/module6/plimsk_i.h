// Hardware module 6, the switch host interface: the module's per-adapter
// record with the chip layer's record embedded first, the per-queue
// control records, and the module routines the operation table and the
// module's own files share.
#pragma once

#include "core/device_i.h"
#include "plimsk_type.h"

namespace hux_plimsk {

constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kQueueDisableFailed = 0xC86A1004u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
// The answer to a global register number while IsBar4Enabled is FALSE, or while the adapter has no
// interface record.
constexpr HUX_STATUS kFeatureNotEnabled = 0xC86A0005u;
constexpr HUX_STATUS kNotSupportedInMode = 0xC86A0007u;
// Given for a handle that fails the core's check and also for one whose interface record is gone,
// for example a start after a release.
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
// Covers more than the opening: a start whose chip-layer call fails returns it too.
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
// When a stop returns this, AdapterStopped has not been set by it.
constexpr HUX_STATUS kStopFailed = 0xC86A2004u;
// Stands for a failure of the chip layer's reset alone. If the stop or link step of a reset fails,
// that step's own status is passed on.
constexpr HUX_STATUS kResetFailed = 0xC86A2005u;
// Returned when the four bytes of a register would not lie wholly inside its window, or when that
// window has no mapped address.
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
// Returned when the interface record or either control array cannot be allocated.
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kFeatureUnsupported = 0xC86A2026u;
constexpr HUX_STATUS kFlashBusy = 0xC86A2045u;
constexpr HUX_STATUS kFlashWriteFailed = 0xC86A2051u;
constexpr HUX_STATUS kPciCapabilityNotFound = 0xC86A4008u;

// Both types are non-zero because 0 is the answer for an unsupported device. Their upper 16 bits,
// 6, equal kFamily.
constexpr HUX_MAC_TYPE kMacPf = 0x60001;
constexpr HUX_MAC_TYPE kMacVf = 0x60002;
constexpr HUX_DEVICE_FAMILY kFamily = 6;

// The three memory windows, by memory resource index.
constexpr UINT32 kRegisterWindow = 0x400000; // BAR0, 4 MB
// At 16 bytes for an MSI-X table entry, 8 KB has room for 512 entries.
constexpr UINT32 kMsixWindow = 0x2000;       // the MSI-X table, 8 KB
// As dwords this is 0x1000000 registers, so the highest global number is 0xFFFFFF. On an FPGA
// model the number is the byte offset, and the highest is 0x3FFFFFC.
constexpr UINT32 kGlobalWindow = 0x4000000;  // BAR4, 64 MB
// One constant sizes both control arrays, both queue counts and the chip layer's max_queues. Queue
// numbers therefore run from 0 to 127, and a change here moves all of them together.
constexpr UINT32 kQueueCount = 128;
// 15 * 1024 bytes.
constexpr UINT32 kMaxPacketCap = 15360;
// Kept as the port number when it could not be read, so code that uses PepNumber has to treat 255
// as no number.
constexpr UINT8 kUnknownPep = 255;

} // namespace hux_plimsk

// One record for each transmit queue, in an array that the opening allocates and zeroes. A zeroed
// record has no ring; starting the adapter allocates the rings, and the release frees them before
// the array.
typedef struct {
    // The physical address is what the device is given for the ring, while the virtual one below
    // is how the processor reaches the same memory.
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    void* TxDescVirtual;
    UINT8* TxDescStored;
    UINT32 TxDescCount;
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    // The head and tail offsets are kept for each queue, so code that moves the ring on need not
    // work them out again.
    UINT32 HeadOffset;
    UINT32 TailOffset;
    UINT32* BufferIndex;
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT8* TxHeadVirtual;
} PLIMSK_TX_CONTROL_STRUCT;

// The receive counterpart, with the same life: zeroed at the opening, given its ring at a start,
// and released before the array that holds it.
typedef struct {
    HUX_PHYSICAL_ADDRESS RxDescPhysical;
    UINT8* RxDescVirtual;
    UINT8* RxDescStored;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    // Two parallel arrays, one of physical and one of virtual buffer addresses. An index has to
    // mean the same buffer in both.
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_PHYSICAL_ADDRESS RxHeadPhysical;
    UINT8* RxHeadVirtual;
    // Held for each queue and not just once for the adapter, so a ring is described by its own
    // record.
    HUX_DESCRIPTOR_TYPE DescriptorType;
} PLIMSK_RX_CONTROL_STRUCT;

#if defined(__i386__)
// The sizes pin the 32-bit layout. Two 8-byte physical addresses, four pointers and six UINT32
// fields make 16 + 16 + 24 = 56 bytes, which holds only without padding. Adding, removing or
// widening a field stops the build here.
static_assert(sizeof(PLIMSK_TX_CONTROL_STRUCT) == 56);
// Here it is two addresses, five pointers, six UINT32 fields and the descriptor type: 16 + 20 + 24
// + 4 = 64 bytes.
static_assert(sizeof(PLIMSK_RX_CONTROL_STRUCT) == 64);
#endif

// The adapter owns one such record through AdapterInterface, from the opening to the release. It
// is zeroed on creation, so a field that no step has filled reads as zero or null.
typedef struct {
    // Held by value, so the chip layer's record lives and dies with this one. Its back field
    // points to the adapter, and its fpga field decides how Locate scales global register numbers.
    plimsk_hw Shared;
    UINT64 BsmInterruptMask;
    // Both counts are zero until the opening reaches its queue part, then 128. An adapter opened
    // without transmit and receive keeps zero.
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    UINT32 QueueBaseIndex;
    // Arrays of kQueueCount records indexed by queue number. They are null when the adapter was
    // opened without transmit and receive, so code that uses a queue must expect that.
    PLIMSK_TX_CONTROL_STRUCT* TxControl;
    PLIMSK_RX_CONTROL_STRUCT* RxControl;
    plimsk_hw_stats HwStats;
    // TRUE needs both the enable bit in register 0 and a successful mapping of the global window.
    // Register access checks this flag, not the bit, before it uses that window.
    BOOLEAN IsBar4Enabled;
    // Filled on each completed opening, with or without queues; 255 means unknown.
    UINT8 PepNumber;
} HUX_PLIMSK_INTERFACE;

HUX_PLIMSK_INTERFACE* _HuxPlimskInterface(HUX_ADAPTER_HANDLE Handle);
// Unlike _HuxPlimskInterface this has no null answer. The handle must have a record, so public
// entry points check the handle before they call it.
inline plimsk_hw* _HuxPlimskHw(HUX_ADAPTER_HANDLE Handle) { return &_HuxPlimskInterface(Handle)->Shared; }

// ---- adapter lifecycle and registers (plimsk_i.cpp) ------------------------------------
HUX_STATUS _HuxPlimskInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
// Ends the use of the handle by this module. Any pointer taken from the interface record, the
// control arrays or the mapped windows is dead afterwards.
HUX_STATUS _HuxPlimskReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
// Calling it on a running adapter is allowed and does not allocate the rings again.
HUX_STATUS _HuxPlimskStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskStopAdapter(HUX_ADAPTER_HANDLE Handle);
// Goes through the public stop, link reset and start calls, so the operation table must be filled.
HUX_STATUS _HuxPlimskResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Register is a dword number, with the top bit set for the global window. Register 2 means byte
// offset 8.
HUX_STATUS _HuxPlimskReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value);
HUX_STATUS _HuxPlimskWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value);
// Either result can be null or zero: the address is null when the window is not mapped, and
// PhysicalAddress may itself be null if the caller does not want it.
void* _HuxPlimskGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
// Reads the device on each call and prints a message, whereas the IsBar4Enabled field of the
// record keeps the answer from the opening.
BOOLEAN _HuxPlimskIsBar4Enabled(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxPlimskGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxPlimskGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxPlimskGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
// Works on the chip layer's record alone, so it needs no adapter, but vendor_id must be filled in
// first. It overwrites the type stored in that record.
HUX_MAC_TYPE _HuxPlimskGetMacTypeFromSharedCode(plimsk_hw* Hw);
// Has to run before the first public call on a new adapter. The opening calls it once the register
// window is mapped, and a failed opening empties the table again.
void _HuxPlimskInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);

// ---- the SPI flash (plimsk_flash_spi.cpp) ------------------------------------------------
HUX_STATUS _HuxPlimskGetFlashInformation(HUX_ADAPTER_HANDLE Handle);
// Returns nothing, so a caller cannot learn from it whether the controller was reached.
void _HuxPlimskEnableSpiController(HUX_ADAPTER_HANDLE Handle);
void _HuxPlimskDisableSpiController(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetSpiControlRegister(HUX_ADAPTER_HANDLE Handle, UINT32 Value);
BOOLEAN _HuxPlimskIsFlashBusy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS _HuxPlimskReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS _HuxPlimskGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxPlimskGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo);
// Single accesses: length 0 = 8 bits, 1 = 16 bits, 2 = 32 bits.
HUX_STATUS _HuxPlimskReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value, UINT32 Length);
// Length is the width code, not a byte count: a dword is 2, and passing 4 would not mean four
// bytes.
HUX_STATUS _HuxPlimskWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Value, UINT32 Length);
// The sized forms fix the width by the type of the value, so no width code is passed.
HUX_STATUS _HuxPlimskReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Value);
HUX_STATUS _HuxPlimskReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value);
HUX_STATUS _HuxPlimskReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value);
HUX_STATUS _HuxPlimskWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8 Value);
HUX_STATUS _HuxPlimskWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value);
HUX_STATUS _HuxPlimskWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32 Value);
// Size is a pointer here, while the write routines below take it by value.
HUX_STATUS _HuxPlimskReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Buffer, UINT32* Size,
                                   HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                    HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskFlashWriteEnable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskFlashWriteDisable(HUX_ADAPTER_HANDLE Handle);
// Size comes before Offset. Both are UINT32, so swapped arguments compile without a word.
HUX_STATUS _HuxPlimskWriteWholeFlash(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteFlashAtmel(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Offset,
                                        UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskEraseFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskEraseFlashAtmel(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// Here Offset comes before Size, the reverse of the write routines above.
HUX_STATUS _HuxPlimskEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size);
HUX_STATUS _HuxPlimskWriteStatusRegister(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---- the NVM modules and banks (plimsk_flash_nvm.cpp) --------------------------------------
BOOLEAN _HuxPlimskIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
BOOLEAN _HuxPlimskIsBankAActive(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer);
HUX_STATUS _HuxPlimskGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Offset);
HUX_STATUS _HuxPlimskGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Size);
HUX_STATUS _HuxPlimskGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                                  UINT32 ImageSize, UINT32* Size);
HUX_STATUS _HuxPlimskGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                             UINT32 ImageSize, UINT8** ModuleBuffer, UINT32* ModuleSize);
// Offset is relative to the module, as the module is named separately, and BufferSize limits what
// may be stored in Buffer.
HUX_STATUS _HuxPlimskReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize);
HUX_STATUS _HuxPlimskCalculateModuleChecksumFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module,
                                                       UINT8* Buffer, UINT32 Size, UINT16* Checksum);
HUX_STATUS _HuxPlimskGetModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT16* Checksum);
HUX_STATUS _HuxPlimskValidateNvmChecksums(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskUpdateModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS _HuxPlimskUpdateNvmChecksums(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer, UINT32 Size);
HUX_STATUS _HuxPlimskSwitchActiveModules(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Bank);
HUX_STATUS _HuxPlimskPreserveModulePointers(HUX_ADAPTER_HANDLE Handle, UINT8* Base);
// Takes a part of a module, given by Offset and Size, whereas _HuxPlimskWriteFlashModule takes no
// offset.
HUX_STATUS _HuxPlimskUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 Size);
HUX_STATUS _HuxPlimskPreserveMacAddresses(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
HUX_STATUS _HuxPlimskVerifyNvmFileImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
HUX_STATUS _HuxPlimskValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 Flags, UINT8* Image, UINT32 ImageSize);
HUX_STATUS _HuxPlimskVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_FLASH_MODULES Module, UINT32* FailOffset,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, HUX_FLASH_MODULES* FailModule,
                               UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Size,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPlimskReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* Id);
HUX_STATUS _HuxPlimskWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 Id);
// No buffer size is passed, so the routine cannot check the room; the caller must provide enough.
HUX_STATUS _HuxPlimskGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
// Takes no handle, so the answer cannot depend on which adapter is open.
HUX_STATUS _HuxPlimskGetOriginalIpsomarIdOffset(UINT32* Offset);

// ---- link, loopback and port number (plimsk_i_link.cpp) ---------------------------------
HUX_STATUS _HuxPlimskGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
// The opening and the reset both pass the adapter's own LinkSettings, so whatever was stored there
// is overwritten.
void _HuxPlimskSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxPlimskGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxPlimskGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
HUX_STATUS _HuxPlimskResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State);
HUX_STATUS _HuxPlimskGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode);
// Answers with a BOOLEAN, unlike the link routines that return a status, so it must be tested as
// true or false and not against HUX_SUCCESS.
BOOLEAN _HuxPlimskSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
BOOLEAN _HuxPlimskHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_MEDIA_TYPE _HuxPlimskGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count);
HUX_LINK_MODE _HuxPlimskGetLinkMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE Mode);
HUX_STATUS _HuxPlimskResetPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
HUX_STATUS _HuxPlimskReadPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber);
HUX_STATUS _HuxPlimskGetPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber);
// Takes a device location and not a handle, so it does not depend on an interface record.
HUX_STATUS _HuxPlimskReadVpdCapabilityData(HUX_DEVICE_LOCATION* Location, UINT32 CapabilityOffset, UINT16 Address,
                                           UINT32 Size, UINT8* Buffer);
HUX_STATUS _HuxPlimskGetPepNumberFromVpdCapability(HUX_DEVICE_LOCATION* Location, UINT32 CapabilityOffset,
                                                   UINT8* PepNumber);

// ---- offloads, filters, statistics, MAC address (plimsk_i_offload.cpp) -----------------
HUX_STATUS _HuxPlimskInitOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
// The opening calls this after _HuxPlimskInitOffloadCapabilities; keep that order, so the
// capabilities are in place when the defaults are chosen.
void _HuxPlimskInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Wanted);
BOOLEAN _HuxPlimskIsRscCapable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* TableEntries);
UINT32 _HuxPlimskGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
HUX_STATUS _HuxPlimskSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxPlimskIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId);
HUX_STATUS _HuxPlimskSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode);
HUX_STATUS _HuxPlimskGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 Size);
HUX_STATUS _HuxPlimskClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
// The two flags choose the directions separately, so one call can ask for either or both.
HUX_STATUS _HuxPlimskUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
UINT32 _HuxPlimskGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);
// No length is passed: Address must point to the six bytes of an Ethernet address.
HUX_STATUS _HuxPlimskSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
HUX_STATUS _HuxPlimskReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxPlimskSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* Descriptor);
HUX_STATUS _HuxPlimskUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Context);

// ---- transmit modes (plimsk_txrx.cpp) --------------------------------------------------
HUX_STATUS _HuxPlimskSetTxMode(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE Mode);
HUX_TX_MODE _HuxPlimskGetTxMode(HUX_ADAPTER_HANDLE Handle);
// The start asks for queue 0 and takes its answer as the mode of all queues, so a mode set on
// another queue alone is not noticed there.
HUX_TX_MODE _HuxPlimskGetQueueTxMode(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxPlimskSetQueueTxMode(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_TX_MODE Mode);
// The start returns this routine's status as its own.
HUX_STATUS _HuxPlimskSetTxModeInAllQueues(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE Mode);
// Returns a number, not a status; the opening calls it for its effect and drops the result.
UINT32 _HuxPlimskCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);

// ---- queues (plimsk_txrx_queues.cpp) -------------------------------------------------------
HUX_STATUS _HuxPlimskAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
// The start calls this after the transmit side and before _HuxPlimskSetupTxRxResources, with a
// null CustomData.
HUX_STATUS _HuxPlimskAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
// Queue is the last argument here, not the second as in most queue routines.
HUX_STATUS _HuxPlimskAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                       UINT32 Queue);
HUX_STATUS _HuxPlimskAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                      UINT32 Queue);
// Must run while TxControl still exists, so the release calls it before it frees the array. The
// receive form follows the same rule.
HUX_STATUS _HuxPlimskFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxPlimskSetupTransmitStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// Needs the rings of both directions to be allocated already. The start passes its handle
// directly, as a handle converts to a structure pointer.
HUX_STATUS _HuxPlimskSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
// The queue number alone is ambiguous, since both directions count from 0; Transmit tells which
// one is meant.
HUX_STATUS _HuxPlimskDisableQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit);
HUX_STATUS _HuxPlimskDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
BOOLEAN _HuxPlimskIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit);
HUX_STATUS _HuxPlimskSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxPlimskSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
UINT32 _HuxPlimskGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxPlimskGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxPlimskGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxPlimskGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxPlimskSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// The record is untyped and no size is given, so the caller must supply room for the whole
// structure.
HUX_STATUS _HuxPlimskGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxPlimskGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxPlimskGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record);
HUX_STATUS _HuxPlimskGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Record);
HUX_STATUS _HuxPlimskGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxPlimskGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxPlimskSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit);
UINT32 _HuxPlimskGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);
HUX_STATUS _HuxPlimskSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_DESCRIPTOR_TYPE _HuxPlimskGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPlimskSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---- transmit (plimsk_txrx_transmit.cpp) ---------------------------------------------------
// A transmit queue with its ring and buffer records, or NULL.
PLIMSK_TX_CONTROL_STRUCT* _HuxPlimskTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxPlimskPushDescriptor(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index,
                                    HUX_GENERIC_DESCRIPTOR* Descriptor);
HUX_STATUS _HuxPlimskGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxPlimskGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxPlimskTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32* TransmitFlags, void* TxDescriptor);
HUX_STATUS _HuxPlimskTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor);
HUX_STATUS _HuxPlimskTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags);
// Takes both the control record and the queue number; the two must belong to the same queue.
HUX_STATUS _HuxPlimskConfirmTransmit(HUX_ADAPTER_HANDLE Handle, PLIMSK_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue);
// Timeout stands before TransmitFlags, so the arguments do not line up with those of the form
// without confirmation.
HUX_STATUS _HuxPlimskTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags);
HUX_STATUS _HuxPlimskTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor);
// BufferSize and PacketSize are neighbours of the same type; swapping them compiles but changes
// how the data is cut into packets.
HUX_STATUS _HuxPlimskLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxPlimskTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);

// ---- receive (plimsk_txrx_receive.cpp) -----------------------------------------------------
HUX_STATUS _HuxPlimskGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
// DataLength is a pointer here, unlike in the transmit routines, so the length can be passed back.
HUX_STATUS _HuxPlimskReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* ReceiveFlags, void* RxDescriptor);
HUX_STATUS _HuxPlimskReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* ReceiveFlags);
// Returns a UINT32 and not a status, so the result must not be compared with HUX_SUCCESS.
UINT32 _HuxPlimskGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 Index);
HUX_STATUS _HuxPlimskCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Descriptor, UINT32* Flags);
HUX_STATUS _HuxPlimskSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
