// Hardware module 0, the gigabit family: the module's private per-adapter
// record and every routine of its adapter layer (lifecycle, register paths,
// the operation-table fill, link, PHY and media, MAC address and packet
// size, NVM words, checksums and images, flash detection and
// identification, queue resources).
//
// The private record starts with the chip layer's hardware record, so one
// pointer serves as both: the adapter layer hands it to every chip-layer
// call, and the chip layer reaches the registers back through the core's
// register calls on the record's adapter handle.
//
// Module MAC types are the module's own numbers (1 to 69, see module0.cpp);
// every range test below is on them.
#pragma once

#include "core/device_i.h"
#include "module0.h"
#include "tarsk_hw.h"

// ---------------------------------------------------------------------------
// Debug masks of the module's output
// ---------------------------------------------------------------------------

#define OMBREL_DEBUG_INIT 0x200u
// Each mask is one distinct bit, so masks can be joined with OR and tested one by one with AND.
// Output for release and start/stop together is 0x400 | 0x800 = 0xC00. The values run upwards
// except for OMBREL_DEBUG_CHIP, which sits below the others at 0x40, so look at the whole list
// before taking a free bit.
#define OMBREL_DEBUG_RELEASE 0x400u
#define OMBREL_DEBUG_START_STOP 0x800u
#define OMBREL_DEBUG_LINK_RESET 0x1000u
#define OMBREL_DEBUG_LINK_STATE 0x2000u
#define OMBREL_DEBUG_ENTRY 0x10000u
#define OMBREL_DEBUG_NVM 0x40000u
#define OMBREL_DEBUG_FLASH 0x80000u
#define OMBREL_DEBUG_SWITCHES 0x100000u
#define OMBREL_DEBUG_DMA 0x200000u
#define OMBREL_DEBUG_CHIP 0x40u

// Init flags as the module reads them.
#define OMBREL_INIT_MEMORY_CSR 0x00000001u
// The init flags are single bits that share one UINT32 InitFlags argument with whatever else the
// core passes there. Register access uses bits 0 to 2 and flash access bits 8 and 9, so one call
// can ask for memory-mapped registers with I/O flash: 0x001 | 0x200 = 0x201. Test with AND, not
// equality.
#define OMBREL_INIT_PCI_CSR 0x00000002u
#define OMBREL_INIT_IO_CSR 0x00000004u
#define OMBREL_INIT_PHY_RESET_QUERY 0x00000010u
#define OMBREL_INIT_FLASH_MEMORY 0x00000100u
#define OMBREL_INIT_FLASH_IO 0x00000200u

// Status codes of the module.
#define HUX_INVALID_MAC_REGISTER 0xC86A2006u
// The codes are not in numeric order, and more of the module's codes are defined further down
// beside the features that use them (OTP, transmit, host interface, time sync). Check those places
// too before giving out a new value, because two names with one number cannot be told apart by a
// caller.
#define HUX_ADAPTER_RESET_FAILED 0xC86A2005u
#define HUX_ADAPTER_HAS_NO_LINK 0xC86A2008u
#define HUX_EEPROM_INDEX_OUT_OF_RANGE 0xC86A200Au
#define HUX_EEPROM_IMAGE_BAD 0xC86A200Bu
#define HUX_EEPROM_WRITE_FAILURE 0xC86A200Cu
#define HUX_FLASH_DOES_NOT_EXIST 0xC86A200Du
// This code has its two top bits clear (0x08...) where the other named codes in this header have
// them set (0xC8...). A test on the top bits or on the sign therefore does not class it with them;
// a caller who cares about an unidentified flash has to compare with the full value.
#define HUX_FLASH_ID_UNKNOWN 0x086A200Eu
#define HUX_HARDWARE_FAILURE 0xC86A2019u
#define HUX_FEATURE_NOT_SUPPORTED 0xC86A2026u
#define HUX_EEPROM_READ_FAILURE 0xC86A2029u
#define HUX_FLASH_WRITE_FAILED 0xC86A2051u
#define HUX_CANNOT_ACCESS_REGISTERS 0xC86A2054u
#define HUX_PCI_DEVICE_IN_D3 0xC86A4011u
#define HUX_PHY_MODE_NOT_SUPPORTED 0xC86A100Du
#define HUX_SFP_EEPROM_ACCESS_FAILED 0xC86A100Au
#define HUX_MPHY_READ_FAILED 0xC86A203Cu
#define HUX_MPHY_WRITE_FAILED 0xC86A203Du
#define HUX_CONFIGURATION_FAILED 0xC86A0006u
#define HUX_FEATURE_NOT_ENABLED 0xC86A0005u
#define HUX_FLASH_REGION_PROTECTED 0xC86A2035u
#define HUX_SHADOW_RAM_POINTERS_CORRUPTED 0xC86A2038u
#define HUX_FLASH_IMAGE_AUTHENTICATION_FAILED 0xC86A2039u
#define HUX_FIRMWARE_AUTHENTICATION_FAILED 0xC86A203Au
#define HUX_FIRMWARE_AUTHENTICATION_TIMEOUT 0xC86A203Bu

// Sizes of the windows the module maps.
#define OMBREL_REGISTER_WINDOW_SIZE 0x20000u
// This is 16 KiB. An MSI-X table entry is 16 bytes by the PCI standard, so the window has room for
// 1,024 entries if it held nothing but the table.
#define OMBREL_MSIX_WINDOW_SIZE 0x4000u
// Written in decimal, unlike the two sizes above: 160 bytes is 0xA0, so the last whole dword of
// this window is at offset 0x9C.
#define OMBREL_CHIPSET_FLASH_WINDOW_SIZE 160u

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// One transmit queue's ring.
typedef struct {
    // The physical and the virtual address name the same ring, one for the device and one for the
    // CPU. They have to be set and cleared together; the virtual one is what tells whether a ring
    // exists.
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* TxDescVirtual; // NULL: the queue holds no ring
    UINT32 TxDescCount;
    // The two indexes and the free count below describe one ring state from three sides: the
    // oldest descriptor still in use, the next one to fill, and how many may be filled. Code that
    // moves one has to keep the others in step, and an index has to stay below TxDescCount.
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    // Physical and virtual address of a single 32-bit word kept beside the ring. As with the ring
    // itself, the pair belongs together: replacing one without the other would leave the device
    // and the CPU looking at different memory.
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT32* TxHeadVirtual;
    HUX_DESCRIPTOR_TYPE DescriptorType;
    // The array runs parallel to the ring, one entry for each descriptor, so it needs TxDescCount
    // elements. Buffer 0 is a real buffer, which is why the empty mark is all ones: filling the
    // array with zeros would claim buffer 0 for every descriptor instead of marking them all as
    // free.
    UINT32* BufferIndex; // pool buffer of each descriptor, 0xFFFFFFFF for none
} TARSK_TX_CONTROL_STRUCT;

// One receive queue's ring and buffers.
typedef struct {
    HUX_PHYSICAL_ADDRESS RxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* RxDescVirtual; // NULL: the queue holds no ring
    // A second descriptor pointer of the same type as the ring. It is separate from RxDescVirtual,
    // so a test for whether the queue holds a ring has to use RxDescVirtual and not this field.
    HUX_GENERIC_DESCRIPTOR* RxDescStored;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    // The buffers are kept as two parallel arrays, one of device addresses and one of CPU
    // pointers. Entry i of both means the same buffer, so any reordering or replacement has to be
    // made in both at the same index.
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    void** RxBuffersVirtual;
    // The number of buffers is held apart from the number of descriptors, so do not take
    // RxDescCount as the bound when walking the two buffer arrays.
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_DESCRIPTOR_TYPE DescriptorType;
} TARSK_RX_CONTROL_STRUCT;

// The module's private per-adapter record (the adapter record's
// AdapterInterface). Shared comes first.
typedef struct {
    // This member is embedded, not pointed to, so the chip layer's record lives and dies with this
    // one and has the same address. New fields go after it; one placed before it would shift the
    // record under every chip-layer call.
    struct tarsk_hw Shared;
    // The queue counts bound the two control arrays below: a valid queue number is less than the
    // count for its direction. Transmit and receive are counted separately and need not be equal,
    // so a number that is good for one direction may be out of range for the other.
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    // The current queue is remembered per direction, so choosing a transmit queue leaves the
    // receive choice alone. It is state of the adapter and not of the caller: code that switches
    // it for a moment should put the old number back, or later calls that rely on the current
    // queue will work on another one.
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    // Points to an array indexed by queue number. Because it can be NULL while NumberOfTxQueues is
    // not zero, a range check on the queue number is not enough before indexing; _HuxOmbrelTxRing
    // makes both checks and also looks for the ring itself.
    TARSK_TX_CONTROL_STRUCT* TxControl; // NULL when its allocation failed
    TARSK_RX_CONTROL_STRUCT* RxControl;
    HUX_LOOPBACK_MODE LoopbackMode;
    // Running totals kept in software. The statistics table names its targets as members of this
    // type, so removing or renaming a member here also breaks entries of that table.
    struct tarsk_hw_stats HwStats;
} HUX_TARSK_INTERFACE;
// The build stops here if anything is put in front of Shared. _HuxOmbrelHw casts the interface
// pointer straight to the hardware record without naming the member, so without this check a moved
// field would compile and then corrupt memory at run time.
static_assert(offsetof(HUX_TARSK_INTERFACE, Shared) == 0);

// A plain cast from the untyped interface pointer, with no check. A NULL interface comes back as
// NULL, and an adapter that belongs to another module would yield a pointer of the wrong type, so
// call it only on adapters of this module.
inline HUX_TARSK_INTERFACE* _HuxOmbrelInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<HUX_TARSK_INTERFACE*>(Adapter->AdapterInterface);
}
// Gives the same address as _HuxOmbrelInterface with another type. It is correct only because
// Shared is at offset 0, which the assertion above holds in place.
inline struct tarsk_hw* _HuxOmbrelHw(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<struct tarsk_hw*>(Adapter->AdapterInterface);
}
// The module MAC type (module 0's MAC types are the index itself).
inline UINT32 _HuxOmbrelMacType(const HUX_ADAPTER_STRUCTURE* Adapter) {
    // Keeps just the low 16 bits, which are the module's own number. With 0x00000005 the answer is
    // 5, and 0x00030005 would give 5 as well, so the result says nothing about which module the
    // adapter belongs to; do not use it to tell modules apart.
    return static_cast<UINT32>(Adapter->HuxMacType & 0xFFFFu);
}
// Both ends are included. With First 60 and Last 69, types 60 and 69 match and 59 does not. Pass
// the same number twice to ask for a single type; a First greater than Last matches nothing.
inline bool _HuxOmbrelMacIn(const HUX_ADAPTER_STRUCTURE* Adapter, UINT32 First, UINT32 Last) {
    const UINT32 type = _HuxOmbrelMacType(Adapter);
    return type >= First && type <= Last;
}

// ---------------------------------------------------------------------------
// Lifecycle (ombrel_i.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
// Like the other routines here that take the adapter record and not a handle, this one is for use
// inside the module, where the record already exists. The routines that take a handle have the
// form the core's operation table needs.
HUX_STATUS _HuxOmbrelInitializeSharedCode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags);
// Returns nothing, so a PHY that could not be set up does not show in a result here. A caller that
// needs to know has to look at the PHY state afterwards.
void _HuxOmbrelInitPhyWithoutReset(HUX_ADAPTER_STRUCTURE* Adapter);
// Answers a BOOLEAN and not a HUX_STATUS. Do not compare it with a HUX_ code or return it as one
// from a status routine; the failure has to be turned into a status by the caller.
BOOLEAN _HuxOmbrelInitHardware(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVfResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Takes the record, unlike _HuxOmbrelResetAdapter, and has the extra choice of reloading the NVM
// with the reset. That choice is not open to callers that come in through the handle form.
HUX_STATUS _HuxOmbrelPerformHardwareReset(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceEepromReload);
HUX_STATUS _HuxOmbrelReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
// The register path and the flash path are chosen by two separate arguments, in line with the
// separate init flags for each, so changing one means passing the wanted mode of the other as
// well.
HUX_STATUS _HuxOmbrelSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
void _HuxOmbrelDetermineQueueCounts(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags);
HUX_STATUS _HuxOmbrelGetBusInfo(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseSharedFunction);
void _HuxOmbrelSetDriverLoadedBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Loaded);
HUX_STATUS _HuxOmbrelSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
void _HuxOmbrelInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxOmbrelGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Register access paths (ombrel_regs.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value);
HUX_STATUS _HuxOmbrelWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value);
// (_HuxOmbrelReadMacRegisterIo32 and _HuxOmbrelWriteMacRegisterIo32 are
// declared with the chip layer's port glue in tarsk_osdep.h.)
UINT32 _HuxIGorvinthTranslateMacRegister(HUX_ADAPTER_HANDLE Handle, UINT32 RegisterOffset);
// The mapped address is the return value and the device address comes back through
// PhysicalAddress. The I/O form below has just one address to give and returns it by value.
void* _HuxOmbrelGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR _HuxOmbrelGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);
// Returns no status; what was found is known only from the two outputs. Set both to a known empty
// value before the call and check them after it, before any register access is made through the
// mapping.
void _HuxOmbrelGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** Mapped,
                                HUX_PHYSICAL_ADDRESS* Physical);
HUX_STATUS _HuxOmbrelTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter);
UINT8* _HuxOmbrelGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
UINT32 _HuxOmbrelGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
// The mask is a UINT32, so it can describe at most 32 interrupt causes or vectors, one for each
// bit.
UINT32 _HuxOmbrelGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelConfigurePciCsr(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// The operation-table fill (ombrel_fill.cpp)
// ---------------------------------------------------------------------------

void _HuxOmbrelInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* HuxAdapter, UINT32 Mode);

// ---------------------------------------------------------------------------
// Link, PHY and media (ombrel_link.cpp)
// ---------------------------------------------------------------------------

void _HuxOmbrelSetDefaultLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
// This and _HuxOmbrelMapSharedToLinkSettings are the two directions of one translation, from the
// caller's settings to the chip layer's record and back. A setting added to one needs its
// counterpart in the other, or it is lost when settings are read back after being applied. Neither
// returns a status.
void _HuxOmbrelMapLinkSettingsToShared(HUX_ADAPTER_STRUCTURE* Adapter, const HUX_LINK_SETTINGS* Settings);
void _HuxOmbrelMapSharedToLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
// Reading back with _HuxOmbrelGetForcedSpeedDuplexSettings is the inverse of this call. A new
// forced mode has to be known to both, otherwise what was set is reported as something else.
void _HuxOmbrelSetForcedSpeedDuplexSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_SPEED_DUPLEX Forced);
HUX_SPEED_DUPLEX _HuxOmbrelGetForcedSpeedDuplexSettings(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _HuxOmbrelGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxOmbrelGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
BOOLEAN _HuxOmbrelHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime);
HUX_STATUS _HuxOmbrelSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime);
HUX_MEDIA_TYPE _HuxOmbrelGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetCurrentMediaType(HUX_ADAPTER_HANDLE Handle, UINT16 PhyMode);
HUX_SFP_TYPE _HuxOmbrelGetSfpType(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxGandrelIsSfpModulePlugged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelGetSupportedLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count);
HUX_LINK_MODE _HuxOmbrelGetLinkMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode);
void _HuxOmbrelDetectPhy(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
UINT32 _HuxOmbrelGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress);
// PHY registers are 16 bits wide, while MAC registers are 32, so the two families of access
// routines cannot stand in for each other. The plain form has no page argument; the Ex form below
// takes the page on its own, ahead of the register.
HUX_STATUS _HuxOmbrelReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxOmbrelWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS _HuxOmbrelReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxOmbrelWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data);
// Gives the page back as a UINT16 through the pointer, while the Ex routines take a UINT32 page.
// Pass the address of a 16-bit variable here and let it widen in the later call; pointing at half
// of a 32-bit one leaves its upper half unset.
BOOLEAN _HuxOmbrelExtractPhyPage(HUX_ADAPTER_HANDLE Handle, UINT32 PhyReg, UINT16* PhyPage);
HUX_STATUS _HuxOmbrelResetPhy(HUX_ADAPTER_HANDLE Handle);
// A BOOLEAN question, kept apart from _HuxOmbrelResetPhy. A true answer means that the reset is
// blocked, so the sense is the reverse of a usual go-ahead check.
BOOLEAN _HuxOmbrelCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle);
// The offset is a UINT8, so these two routines reach bytes 0 to 255 of the device. A larger offset
// would be cut to its low byte without an error: 0x104 would access byte 4.
HUX_STATUS _HuxOmbrelReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value);
HUX_STATUS _HuxOmbrelWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value);
// The matching write is declared with the loopback routines and has one more argument,
// LineOverride, so the two do not share a signature.
HUX_STATUS _HuxOmbrelReadMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value);
HUX_STATUS _HuxFaskerConfigureEcc(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableEcc);
void _HuxOmbrelPerformChipsetSwWorkaround(HUX_ADAPTER_HANDLE Handle);
// Both the wanted settings and the resulting state go by pointer, so one call covers setting up
// the link and learning the outcome.
HUX_STATUS _HuxOmbrelResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState);

// ---------------------------------------------------------------------------
// MAC address, packet size, part number, virtual functions (ombrel_mac.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
// Index comes before Address here, while _HuxOmbrelSetRarEntry takes the address first and the
// entry number last. The differing types make a swap fail to compile, but keep the order in mind
// when moving a call from one to the other.
HUX_STATUS _HuxOmbrelSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
// The count bounds the entry number for the receive address calls: valid entries run from 0 to one
// less than this value.
UINT32 _HuxOmbrelGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue);
UINT32 _HuxOmbrelCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);
// The text has its size passed by pointer, unlike the version routines below, which take a bare
// character buffer. Keep the size variable and the buffer together, so that the size always
// describes the buffer that is actually passed.
HUX_STATUS _HuxOmbrelReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize);
HUX_STATUS _HuxOmbrelGetVfDeviceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
// Returns its number directly, while _HuxOmbrelGetVfDeviceCount gives a status and writes the
// number through a pointer. The two answer different questions: how many functions are supported,
// and how many there are.
UINT32 _HuxOmbrelGetNumOfSupportedVfs(HUX_ADAPTER_HANDLE Handle);
// This pair is the physical function's end of the mailbox. The virtual function's end is declared
// with the virtual-function routines at the end of this header and takes the same message type.
HUX_STATUS _HuxOmbrelRcvPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
HUX_STATUS _HuxOmbrelSendPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);

// ---------------------------------------------------------------------------
// NVM words, size detection and checksums (ombrel_nvm.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
// NVM is addressed in 16-bit words and not in bytes. Word 3 is bytes 6 and 7, so a byte offset has
// to be halved before it is passed here. The flash and OTP routines, in contrast, take byte
// offsets.
HUX_STATUS _HuxOmbrelReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS _HuxOmbrelReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxOmbrelWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS _HuxOmbrelManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle);
// The INT32 result is a chip-layer status and not a HUX_STATUS. Translate it before handing it on;
// the HUX_ codes are a different numbering.
INT32 _HuxOmbrelInitNvmParams(HUX_ADAPTER_STRUCTURE* Adapter);
// Nothing is returned, so the outcome is left in the adapter record. ForceDetection lets the
// caller insist on detection instead of relying on settings that are already there.
void _HuxOmbrelDetectAndIdEeprom(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceDetection);
void _HuxOmbrelDetectEepromSize(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelDetermineEepromType(HUX_ADAPTER_STRUCTURE* Adapter);
// This question and _HuxOmbrelDoesEepromAccessWork are both asked with a yes or no answer on the
// record, so detection can try a setting and move on to another when the answer is no.
BOOLEAN _HuxOmbrelAreStoredSettingsWorkable(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelDoesEepromAccessWork(HUX_ADAPTER_STRUCTURE* Adapter);
// Type and Addressability are passed together because they describe one access mode; setting one
// without the other would leave a mixed mode behind.
void _HuxOmbrelSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_EEPROM_TYPE Type, UINT32 Addressability);
void _HuxOmbrelUpdateEepromRegister(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelCopySharedCodeEepromSettings(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelReloadEeprom(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEerdReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);

HUX_STATUS _HuxOmbrelCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
// Gives a BOOLEAN on the record, while _HuxOmbrelValidateEepromChecksum gives a status on the
// handle. Inverting or comparing the wrong one turns a bad checksum into a good one, so check
// which form a call site uses.
BOOLEAN _HuxOmbrelVerifyEepromChecksum(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
// The checksum covers the words of the NVM, so this belongs after the last word write. A word
// written after it leaves the stored sum out of date.
HUX_STATUS _HuxOmbrelUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
// One routine serves both checking and repairing: Update selects which. The image pointer is not
// const because the repairing form may change it, so pass a copy when the original words still
// matter.
HUX_STATUS _HuxOmbrelEvaluateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize,
                                               BOOLEAN Update);
HUX_ASF_SUPPORT _HuxOmbrelGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);

// ---------------------------------------------------------------------------
// NVM images, size word, NVM-held MAC addresses, versions (ombrel_nvm_image.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                      BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
// Has the same arguments as _HuxOmbrelWriteEepromImage, so the fill can put either one into the
// same operation slot. Changing the argument list of one means changing both and the slot type.
HUX_STATUS _HuxIBrisletWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                        BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
// Writes into a buffer of the caller instead of the NVM, so it carries two sizes: one for the
// image coming in and one for the buffer receiving it. They are separate bounds, and a larger
// image does not make the target larger.
HUX_STATUS _HuxOmbrelWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                              BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                              UINT32 EepromImageDataSize);
// WriteToEeprom separates working out the merged image from storing it. ProtectedBlockList is
// untyped, so the compiler cannot check what is passed; its number of elements goes in
// ProtectedBlocksCount, and the list and the count have to be changed together.
HUX_STATUS _HuxOmbrelWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                UINT32 ImageToWriteSize, BOOLEAN WriteToEeprom,
                                                UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                                void* ProtectedBlockList, UINT16 ProtectedBlocksCount);
// Whole-image helpers present but called by nothing: fill the alternate MAC
// addresses (three words per LAN function) with 0xFFFF.
HUX_STATUS _HuxClearAlternateMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
// Three words are six bytes, which is one MAC address, and all ones in them is the filled state.
// With two LAN functions that makes 6 words, or 12 bytes.
HUX_STATUS _HuxClearAlternateMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle);
void _HuxGandrelWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
HUX_STATUS _HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                             UINT32 ImageSize);
// The name without the leading underscore takes just the handle and the result, while the
// underscored one above also takes an image and its size. The two differ by one character at the
// call site, so pick by whether an image is at hand.
HUX_STATUS HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
// Updated tells through a pointer whether the word was changed, apart from the status. Success
// alone does not mean that something was written, so check the flag when later work, such as
// renewing a checksum, depends on the change.
HUX_STATUS _HuxOmbrelUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated);
HUX_STATUS _HuxOmbrelGenericCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
HUX_STATUS _HuxOmbrelGenericUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                                 BOOLEAN* Updated);
HUX_STATUS _HuxOmbrelGenericVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
// A true answer marks the types whose size word cannot be written as a normal word. Ask this
// before choosing the write path; for those types the word goes through _HuxITrelvishWriteWord12h.
BOOLEAN _HuxOmbrelIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle);
// The size word of the types that keep it read-only, written through the
// firmware's unlock; the unlock's firmware patch (words 0x200-0x243).
HUX_STATUS _HuxITrelvishWriteWord12h(HUX_ADAPTER_HANDLE Handle, UINT16 Value, UINT32 EepromSize);
// The length and the first word give the range: 68 is 0x44, and 0x200 + 0x44 - 1 = 0x243, the last
// patched word. Change the two numbers together with any new patch, since the patch is passed
// around as a bare pointer.
#define OMBREL_SIZE_WORD_PATCH_WORDS 68u
#define OMBREL_SIZE_WORD_PATCH_FIRST 0x200u
// The patch the unlock writes (NULL: none known, the unlock refuses).
void _HuxITrelvishSetSizeWordPatch(const UINT16* Patch);
HUX_STATUS _HuxITrelvishEraseEepromImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress);
HUX_STATUS _HuxOmbrelWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress);
// Same arguments as the plain form above, with an own routine because the addresses are handled
// differently on some types. The read and write of one family belong together; reading with one
// and writing with the other could address different words.
HUX_STATUS _HuxIDravenicReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                 UINT8* MacAddress);
HUX_STATUS _HuxIDravenicWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                UINT8* MacAddress);
HUX_STATUS _HuxOmbrelReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId);
HUX_STATUS _HuxOmbrelWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId);
// Takes no handle, so the offset cannot depend on the adapter the caller has in mind.
HUX_STATUS _HuxOmbrelGetOriginalIpsomarIdOffset(UINT32* Offset);
HUX_STATUS _HuxOmbrelGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
// The version goes to a bare character pointer with no size, so the buffer has to be large enough
// before the call. The formatting is split out into _HuxOmbrelFormatOtpVersion, which works on a
// record and needs no hardware.
HUX_STATUS _HuxOmbrelGetOtpVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
// The on-die NVM version text of a version record ("%d%d.%d-%d").
void _HuxOmbrelFormatOtpVersion(const struct tarsk_fw_version* Record, CHAR* Version);
UINT32 _HuxOmbrelGetLanPort(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Flash detection, mapping and identification (ombrel_flash.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
// The three detection helpers from here to _HuxOmbrelMapAndIdFlash work on the record. The two
// register ones return nothing, so what they find can be seen only in the state they leave, while
// mapping and identifying reports a status.
void _HuxOmbrelSerialFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelFlswFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelIsMorventOnboardNvmFlash(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelIsEepromValid(HUX_ADAPTER_STRUCTURE* Adapter);
// VirtualAddress is a pointer to a pointer: the routine fills in an address and does not copy
// flash contents. Check the status before using it, because a flash reached through I/O ports need
// not have a mapping.
HUX_STATUS _HuxOmbrelGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxOmbrelGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxOmbrelGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS _HuxOmbrelGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo);
UINT32 _HuxOmbrelGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter);
// The bit-banged interface's hooks and the register-driven flash controls.
void _HuxOmbrelSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
// The counterpart of the enable call above. The two bracket bit-banged access, so each enable
// needs its disable on the error paths as well; otherwise the interface stays in bit mode for
// whoever uses the flash next.
void _HuxOmbrelSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelEnableFlashWrites(HUX_ADAPTER_HANDLE Handle);
// Pairs with _HuxOmbrelEnableFlashWrites in the same way: writes are allowed between the two
// calls, and leaving early without this one keeps the flash open to writes.
HUX_STATUS _HuxOmbrelDisableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// The whole-flash erase and image write of the two types whose flash also
// holds the NVM.
HUX_STATUS _HuxOmbrelMorventEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSollimarEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// Erase and write exist as a pair for this type because flash bits can be set back to 1 only by an
// erase; programming can just clear them. Since the same flash also holds the NVM, a failure
// between the two steps affects more than the boot image.
HUX_STATUS _HuxOmbrelSollimarWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                             HUX_WRITE_FLASH_CALLBACK Callback);
// The flash through the I/O BAR's address and data ports.
HUX_STATUS _HuxOmbrelReadFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
// ByteIndex counts bytes for all three widths, so reading consecutive dwords goes 0, 4, 8 and not
// 0, 1, 2. The same holds for the writes below.
HUX_STATUS _HuxOmbrelReadFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxOmbrelReadFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOmbrelWriteFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS _HuxOmbrelWriteFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS _HuxOmbrelWriteFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);
// The flash programming mode of the on-die-NVM types.
HUX_FLASH_MODE _HuxJornakGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// One-time-programmable NVM of the on-die-NVM types (ombrel_otp.cpp)
// ---------------------------------------------------------------------------

// The value of OTP write control 0x12324 that arms programming (the
// controller's fixed write enable); 0 disarms it.
#define OMBREL_OTP_WRITE_ENABLE 0x0000A5A5u
// Kept here, away from the main list of codes, together with the OTP routines it belongs to.
#define HUX_OTP_ACCESS_FAILED 0xC86A1009u

HUX_STATUS _HuxJornakInitializeOtp(HUX_ADAPTER_HANDLE Handle);
// The status says whether the question could be answered and Available holds the answer. Look at
// Available only after a good status.
HUX_STATUS _HuxJornakIsOtpAvailable(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Available);
HUX_STATUS _HuxJornakReadOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32* Buffer);
// The value comes in Buffer as one dword, not a pointer as in the read. One-time-programmable bits
// cannot be taken back, so a wrong offset or value stays in the part; read and compare before
// writing.
HUX_STATUS _HuxJornakWriteOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32 Buffer);
HUX_STATUS _HuxJornakGetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN* LockBit);
// LockBit is passed as a value, while the get form returns it by pointer. ByteOffset selects which
// part of the memory the bit belongs to, so use the same offset to set and to check it.
HUX_STATUS _HuxJornakSetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN LockBit);
HUX_STATUS _HuxJornakGetOtpProtectionStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* ProtectingEnabled);
HUX_STATUS _HuxJornakWriteOtpToShadowRam(HUX_ADAPTER_HANDLE Handle, UINT8* DataBuffer, UINT32 NoOfBytesInBuffer);
// PooledFlags chooses the bits of interest and PatternToMatch the value they are to have. Timeout
// and PoolingStep go last and have the same type, as do the two before them, so swapped arguments
// compile without a word.
HUX_STATUS _HuxJornakPoolOnOtpWriteState(HUX_ADAPTER_HANDLE Handle, UINT32 PooledFlags, UINT32 PatternToMatch,
                                         UINT32 Timeout, UINT32 PoolingStep);
// Takes a word index and 16 bits of data, unlike the OTP calls around it, which take byte offsets
// and dwords. Word 0x10 is byte 0x20.
HUX_STATUS _HuxJornakWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);

// ---------------------------------------------------------------------------
// The chipset flash controller (ombrel_chipset_flash.cpp)
// ---------------------------------------------------------------------------

// The eight opcodes of the software-sequencing menu, entry 0 in the lowest
// byte.
typedef union {
    // The order of these members is the order of the menu, so the position is also the entry
    // number that types and cycles refer to. ReadData is entry 2 and ReadStatusReg entry 4.
    // Inserting or moving a member renumbers all that follow, and OpcodeType0 to OpcodeType7 have
    // to be moved with them.
    struct {
        UINT8 WriteStatusReg;
        UINT8 ProgramData;
        UINT8 ReadData;
        UINT8 WriteDisable;
        UINT8 ReadStatusReg;
        UINT8 ReadId;
        UINT8 SmallSectorErase;
        UINT8 LargeBlockErase;
    } Opcodes;
    struct {
        // The same eight bytes as two dwords, for registers that are written 32 bits at a time. On
        // a little-endian machine entries 0 to 3 are in the low dword and 4 to 7 in the high one:
        // with 0x03 in ReadData and all else zero, the low dword is 0x00030000; 0x05 in
        // ReadStatusReg gives 0x00000005 in the high one.
        UINT32 OpcodeMenuLow32;
        UINT32 OpcodeMenuHigh32;
    };
    // The whole menu at once, useful to clear every opcode before filling in some, or to compare
    // two menus in one step.
    UINT64 Menu;
} SW_SEQ_OPCODE_MENU;
// The byte, dword and 64-bit views overlay one another only while the union has exactly eight
// bytes. A ninth opcode or padding would stop the build here instead of writing a shifted menu.
static_assert(sizeof(SW_SEQ_OPCODE_MENU) == 8);

// The two type bits of each menu entry (bit 1 an address phase, bit 0 data
// to the chip).
typedef union {
    // OpcodeType n describes menu entry n and lies in bits 2n and 2n+1. Write status (entry 0)
    // sends data without an address, so 1; program (entry 1) has both, so 3; read data (entry 2)
    // has an address but no data to the chip, so 2. Together: 1 | 3<<2 | 2<<4 = 0x2D.
    struct {
        UINT16 OpcodeType0 : 2;
        UINT16 OpcodeType1 : 2;
        UINT16 OpcodeType2 : 2;
        UINT16 OpcodeType3 : 2;
        UINT16 OpcodeType4 : 2;
        UINT16 OpcodeType5 : 2;
        UINT16 OpcodeType6 : 2;
        UINT16 OpcodeType7 : 2;
    };
    // The raw 16 bits as _HuxDornelFlashControlSSWriteOpcodeTypes takes them. The match with the
    // fields above rests on the compiler placing bit-fields from the lowest bit upwards.
    UINT16 Types;
} SW_SEQ_OPCODE_TYPES;
// Eight fields of two bits have to pack into a single UINT16. If a compiler spread them over more,
// Types would show just some of the entries, and this check catches that.
static_assert(sizeof(SW_SEQ_OPCODE_TYPES) == 2);

// Hardware-sequenced access of the LAN's region (invalid handle or NULL
// output 1; failed cycles 0xC86A2052 for reads, 0xC86A2051 for writes).
HUX_STATUS _HuxDornel8ReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
// The wider forms still take a byte index. Note that an invalid handle answers 1 in this group but
// 0xC86A2001 in the software-sequenced one, so a caller that serves both has to accept either
// value.
HUX_STATUS _HuxDornel8ReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxDornel8ReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxDornel8WriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS _HuxDornel8WriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS _HuxDornel8WriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);
HUX_STATUS _HuxDornel8EraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// The narrower companion of the image erase above: Offset and Size are in the caller's hands, and
// whatever shares the erased range is lost with it.
HUX_STATUS _HuxDornel8EraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size);
// Software-sequenced cycles (invalid handle 0xC86A2001; no controller
// mapped 0xC86A200D).
HUX_STATUS _HuxDornelFlashControlSSReadCtrl(HUX_ADAPTER_HANDLE Handle, UINT32* Control);
// Takes the complete control value and not a mask of bits to change. To alter one field, read the
// control first with the call above, change the copy and write it back; otherwise the other fields
// are overwritten.
HUX_STATUS _HuxDornelFlashControlSSWriteCtrl(HUX_ADAPTER_HANDLE Handle, UINT32 Control);
HUX_STATUS _HuxDornelFlashControlSSReadStatus(HUX_ADAPTER_HANDLE Handle, UINT8* Status);
HUX_STATUS _HuxDornelFlashControlSSWriteStatus(HUX_ADAPTER_HANDLE Handle, UINT8 Status);
// The menu has to be in place before a cycle can name one of its entries, and the types below have
// to describe the same menu. Loading a new menu with the old types would send an opcode with the
// wrong address or data phase.
HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeMenu(HUX_ADAPTER_HANDLE Handle, const SW_SEQ_OPCODE_MENU* Menu);
HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeTypes(HUX_ADAPTER_HANDLE Handle, UINT16 Types);
HUX_STATUS _HuxDornelFlashControlSSInitCycle(HUX_ADAPTER_HANDLE Handle);
// Budget limits the waiting for the cycle, so a controller that does not finish cannot hold the
// caller without end.
HUX_STATUS _HuxDornelFlashControlSSCycle(HUX_ADAPTER_HANDLE Handle, UINT32 Budget);
HUX_STATUS _HuxDornelFlashControlGetFlashId(HUX_ADAPTER_HANDLE Handle, UINT16* FlashId);
HUX_STATUS _HuxDornelFlashSSTWriteEnable(HUX_ADAPTER_HANDLE Handle);
// Programming and erasing need write enable first, and HuxDornelFlashControlWriteDisable takes it
// back afterwards. The SST form above is a separate routine, so a change in the enable sequence
// may concern both.
HUX_STATUS _HuxDornelFlashControlWriteEnable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxDornelFlashControlWriteDisable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxDornelFlashControlSSWriteData(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS _HuxDornelFlashControlSSReadData(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS HuxDornelFlashControlSSEraseRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size);
HUX_STATUS HuxDornelFlashControlSSEraseFlash(HUX_ADAPTER_HANDLE Handle);
void _HuxDornelSetSoftwareSequencing(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxDornelFlashControlInitSwSeq(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxDornelDetectFlashComponents(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// The secured flash of the on-die-NVM controller (ombrel_jornak_flash.cpp)
// ---------------------------------------------------------------------------

void _HuxJornakInitFlashFunctions(HUX_ADAPTER_STRUCTURE* Adapter);
// Brackets access to the flash together with _HuxJornakReleaseFlashOwnership. Write states whether
// the owner means to change the flash; the release has no such argument, so the caller does not
// repeat it. Release on every path out, error paths included, and do not go on when the acquire
// fails.
HUX_STATUS _HuxJornakAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS _HuxJornakReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The same arguments as the Ex form above without Flags, so a caller of this one cannot influence
// the choices those bits stand for.
HUX_STATUS _HuxJornakWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Module support is a question of its own with a BOOLEAN answer. Asking it first keeps an
// unsupported module apart from a module that is supported but cannot be read.
BOOLEAN _HuxJornakIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS _HuxJornakGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer);
HUX_STATUS _HuxJornakGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize);
// Works on an image in memory and is bounded by BufferSize, while the form above asks the adapter.
// The two can differ for the same module, since an image to be written need not have the layout
// that is in the flash now.
HUX_STATUS _HuxJornakGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                  UINT32 BufferSize, UINT32* ModuleSize);
HUX_STATUS _HuxJornakGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset);
HUX_STATUS _HuxJornakGetFlashModuleOffsetFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                    UINT32 BufferSize, UINT32* ModuleOffset);
// The module comes back as a pointer and a size through the last two arguments, the pointer
// through UINT8**. Use the returned size with the returned pointer; ComboBufferSize bounds the
// whole image and not the module in it.
HUX_STATUS _HuxJornakGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                             UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize);
// Start and Size describe a range, so the answer covers the whole stretch. Test the same range
// that will be written, because checking just its first byte would miss a protected part further
// on.
BOOLEAN _HuxJornakIsFlashRegionProtected(HUX_ADAPTER_HANDLE Handle, UINT32 Start, UINT32 Size);
HUX_STATUS _HuxJornakWriteFlashRegionWithProtectionCheck(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                         UINT32 RegionOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxJornakReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize);
// Size is a pointer here, but the update form below takes its BufferSize by value. A caller moving
// between them has to pass an address in one case and a number in the other, and reload the
// variable before using it again.
HUX_STATUS _HuxJornakWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 ModuleOffset,
                                      UINT8* Buffer, UINT32* Size);
HUX_STATUS _HuxJornakUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize);
// Same signature as _HuxJornakWriteFlashImageEx and the shared form below. That lets one operation
// slot hold whichever suits the state of the flash, and a change of arguments has to reach all
// three.
HUX_STATUS _HuxJornakWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxJornakWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Besides the status, FailOffset tells where a difference was found, so it has meaning just after
// a failed comparison. The NVM form below also names the module, because an offset alone does not
// say which one it lies in.
HUX_STATUS _HuxVerifyFlashJornak(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Buffer, UINT32 BufferSize,
                                 UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxVerifyNvmJornak(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                               HUX_FLASH_MODULES* FailModule, UINT32* FailOffset,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxOmbrelGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart);
// Works on the image before it is written, so it has to run ahead of the write. Image is not const
// and may be changed by it.
HUX_STATUS _HuxJornakProtectMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
// Takes no size, so the routine cannot know where the buffer ends. Pass a complete image, not a
// fragment or a single module.
HUX_STATUS _HuxGandrelUpdateChecksumInImage(UINT8* Image);

// ---------------------------------------------------------------------------
// Queue resources (ombrel_txrx.cpp)
// ---------------------------------------------------------------------------

// Per-queue registers: queues 0-3 in the first bank, 4 and up in the second.
inline UINT32 _HuxOmbrelRxQueueRegister(UINT32 Queue, UINT32 Offset) {
    // The first bank has 0x100 bytes per queue, the second 0x40. The second counts from queue 0
    // although it is used from 4 on, so queue 3 is at 0x2B00 and queue 4 at 0xC000 + 0x100 =
    // 0xC100, not 0xC000. The tail of queue 5 is 0xC000 + 0x140 + 0x18 = 0xC158. The queue number
    // is not checked; the caller compares it with the count.
    return Queue < 4 ? 0x2800u + 0x100u * Queue + Offset : 0xC000u + 0x40u * Queue + Offset;
}
inline UINT32 _HuxOmbrelTxQueueRegister(UINT32 Queue, UINT32 Offset) {
    // The transmit twin: queue 0 starts at 0x3800, queue 3 at 0x3B00 and queue 4 at 0xE100. In the
    // second bank Offset has to stay below 0x40, or the address falls into the next queue's
    // registers: queue 4 with offset 0x40 gives 0xE140, which is the start of queue 5.
    return Queue < 4 ? 0x3800u + 0x100u * Queue + Offset : 0xE000u + 0x40u * Queue + Offset;
}
#define OMBREL_QUEUE_BASE_LOW 0x00u
// The ring's 64-bit device address is split over this register and the low one before it. A ring
// above 4 GiB needs both written; with just the low half, the device would use another address.
#define OMBREL_QUEUE_BASE_HIGH 0x04u
#define OMBREL_QUEUE_LENGTH 0x08u
#define OMBREL_QUEUE_SRRCTL 0x0Cu
// The head at 0x10 and the tail at 0x18 are eight bytes apart and not four, so do not derive one
// from the other by adding a dword.
#define OMBREL_QUEUE_HEAD 0x10u
#define OMBREL_QUEUE_TAIL 0x18u
#define OMBREL_QUEUE_CONTROL 0x28u
#define OMBREL_QUEUE_HEAD_WB_LOW 0x38u
// The last dword that fits in a second-bank slot: 0x3C + 4 is exactly the 0x40 stride.
#define OMBREL_QUEUE_HEAD_WB_HIGH 0x3Cu
// Equal to the stride of the second bank, so together with the helpers above this offset stays
// within its queue's own registers just for queues 0 to 3.
#define OMBREL_QUEUE_ARBITRATION 0x40u
// A bit value (bit 25) and not an offset like the names before it. Keep the other bits when
// setting or clearing it, by reading the register first.
#define OMBREL_QUEUE_ENABLE 0x02000000u
// From here on the values are full register addresses that exist once per adapter. Do not pass
// them as Offset to the two queue helpers, which would add the queue's base on top.
#define OMBREL_REG_RCTL 0x0100u
#define OMBREL_REG_TCTL 0x0400u
#define OMBREL_REG_RFCTL 0x5008u
#define OMBREL_REG_MRQC 0x5818u

// The size of every receive and pool buffer.
UINT32 _HuxOmbrelBufferSize(void);

HUX_STATUS _HuxOmbrelAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
HUX_STATUS _HuxOmbrelAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
// Handles one queue where the form above handles the adapter, and has no CustomData. After a
// failure on one queue, others may already hold rings, which is why a missing ring is checked for
// each queue and not once for all.
HUX_STATUS _HuxOmbrelAllocateTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue,
                                                       UINT32 AllocationAmount);
HUX_STATUS _HuxOmbrelAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 AllocationAmount);
// Stop the transmit unit before this: the device reads descriptors from memory on its own, and
// would go on using memory that has been given back.
HUX_STATUS _HuxOmbrelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
// The receive side can give back a single queue, while transmit rings are released here just all
// together. Disable the queue first with _HuxOmbrelDisableRxQueue, so that the device is no longer
// writing into its buffers.
HUX_STATUS _HuxOmbrelFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxOmbrelResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
// The two per-queue set-ups and the default set-ups below return nothing. A queue without a ring
// therefore has to be noticed before they are called or from the control structure afterwards.
void _HuxOmbrelSetupTransmitStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
void _HuxOmbrelSetupReceiveStructuresPerQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
void _HuxOmbrelSetupTxDefaults(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelSetupRxDefaults(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
HUX_STATUS _HuxOmbrelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxOmbrelSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
UINT32 _HuxOmbrelGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
// Transmit selects the direction, since queue numbers start at 0 in both. Leaving it at the wrong
// value gives a valid answer about another queue.
BOOLEAN _HuxOmbrelIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit);
HUX_STATUS _HuxOmbrelDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxOmbrelSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_STATUS _HuxOmbrelSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_DESCRIPTOR_TYPE _HuxOmbrelGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_DESCRIPTOR_TYPE _HuxOmbrelGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle);
// The structure goes through a void pointer, so the compiler does not notice a receive structure
// passed to the transmit call. The two types differ in size and layout; make sure that the pointer
// matches the direction.
HUX_STATUS _HuxOmbrelGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* TxControl);
HUX_STATUS _HuxOmbrelGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* RxControl);
HUX_STATUS _HuxOmbrelGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxControl);
HUX_STATUS _HuxOmbrelGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* RxControl);
// Gives out a typed pointer to the control structure. Unlike a filled-in structure of the caller,
// changes made through it reach the queue's state, and it must not be kept past the release of the
// queue resources.
HUX_STATUS _HuxOmbrelGetTxControlPointer(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT** TxControl);
void* _HuxOmbrelGetCurrentTxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
void* _HuxOmbrelGetCurrentRxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);

// A queue's ring as the data path may use it: NULL when the queue number is
// beyond the count or the queue was never allocated (its array or ring is
// missing).
TARSK_TX_CONTROL_STRUCT* _HuxOmbrelTxRing(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
// The receive form with the same NULL rule. Test the result on every call, since a queue may lose
// its ring between two of them.
TARSK_RX_CONTROL_STRUCT* _HuxOmbrelRxRing(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);

// ---------------------------------------------------------------------------
// Descriptors and offloads in descriptors (ombrel_desc.cpp)
// ---------------------------------------------------------------------------

// D2 & 0x20F00000 tells a descriptor's class.
#define OMBREL_DESC_CLASS_MASK 0x20F00000u
// Compare the masked value for equality and do not just test bits. 0x20000000 is contained in all
// four classes, so a plain AND with it would call every one of them an extended context. A D2 of
// 0x2035004A masks to 0x20300000, advanced data. With bit 29 clear, none of the four matches.
#define OMBREL_DESC_EXTENDED_CONTEXT 0x20000000u
#define OMBREL_DESC_ADVANCED_CONTEXT 0x20200000u
#define OMBREL_DESC_EXTENDED_DATA 0x20100000u
#define OMBREL_DESC_ADVANCED_DATA 0x20300000u

// The dwords of a descriptor.
inline UINT32 _HuxOmbrelDescDword(const HUX_GENERIC_DESCRIPTOR* Desc, UINT32 Index) {
    // Dwords 0 and 1 are the low and high half of LowPart, 2 and 3 those of HighPart. With LowPart
    // 0x1122334455667788, index 0 gives 0x55667788 and index 1 gives 0x11223344. The index is not
    // checked: 4 would read the same as 2.
    const UINT64 part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    return static_cast<UINT32>((Index & 1u) ? part >> 32 : part);
}
inline void _HuxOmbrelSetDescDword(HUX_GENERIC_DESCRIPTOR* Desc, UINT32 Index, UINT32 Value) {
    // A reference and not a copy, so the assignment below changes the descriptor itself.
    UINT64& part = Index < 2 ? Desc->LowPart : Desc->HighPart;
    // Just the chosen half changes. With 0xAAAAAAAABBBBBBBB and Value 1, an odd index gives
    // 0x00000001BBBBBBBB and an even one 0xAAAAAAAA00000001. Value is widened before the shift,
    // because shifting a 32-bit number by 32 is undefined. The whole 64-bit part is read and
    // stored back, so finish these calls before the device may write to the descriptor.
    part = (Index & 1u) ? (part & 0xFFFFFFFFull) | static_cast<UINT64>(Value) << 32
                        : (part & 0xFFFFFFFF00000000ull) | Value;
}
// True for the two context classes, which carry offload parameters and no packet data. Code that
// looks for a buffer or a packet length has to skip such descriptors. A D2 of 0x20200000 is a
// context, 0x20300000 is not.
inline bool _HuxOmbrelIsContextDescriptor(const HUX_GENERIC_DESCRIPTOR* Desc) {
    const UINT32 kind = _HuxOmbrelDescDword(Desc, 2) & OMBREL_DESC_CLASS_MASK;
    return kind == OMBREL_DESC_EXTENDED_CONTEXT || kind == OMBREL_DESC_ADVANCED_CONTEXT;
}

HUX_STATUS _HuxOmbrelSetupHwOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed);
HUX_STATUS _HuxOmbrelSetupTxOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                          HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed);
// Has no ContextUsed, unlike the advanced form below, so the caller cannot learn from this call
// whether the context descriptor is to be sent.
HUX_STATUS _HuxOmbrelSetupExtDescTxOffload(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                           HUX_GENERIC_DESCRIPTOR* ContextDesc);
// Where ContextUsed comes back false, ContextDesc should not go onto the ring. When it is true,
// the context has to go ahead of its data descriptor, because it sets the parameters that the data
// descriptor refers to.
HUX_STATUS _HuxOmbrelSetupAdvDescTxOffload(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                           HUX_GENERIC_DESCRIPTOR* ContextDesc, BOOLEAN* ContextUsed);
HUX_STATUS _HuxOmbrelSetupIpSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                      HUX_GENERIC_DESCRIPTOR* ContextDesc);
HUX_STATUS _HuxOmbrelSetupMacSecInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc);
HUX_STATUS _HuxOmbrelSetupTimeSyncInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc);
HUX_STATUS _HuxOmbrelSetupCmTagOffloadInDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* DataDesc,
                                             HUX_GENERIC_DESCRIPTOR* ContextDesc);
HUX_STATUS _HuxOmbrelCheckRssInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                      UINT32* StatusFlags);
HUX_STATUS _HuxOmbrelCheckIpSecInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                        UINT32* StatusFlags);
HUX_STATUS _HuxOmbrelCheckGerrasolInRxDesc(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, HUX_GENERIC_DESCRIPTOR* RxDesc,
                                           UINT32* StatusFlags);
// The status flags of a receive write-back's error byte.
UINT32 _HuxOmbrelRxErrorFlags(UINT32 ErrorByte);
// The single entry for changing the set of offloads. The routines below switch one feature each;
// most come as an enable and a disable, but TSO has just the enable here.
HUX_STATUS _HuxOmbrelSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode);
HUX_STATUS _HuxOmbrelEnableIpVer4RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelDisableIpVer4RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEnableIpVer6RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelDisableIpVer6RxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEnableTcpUdpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelDisableTcpUdpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEnableSctpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelDisableSctpRxChecksumOffloadMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEnableTsoOffloadMode(HUX_ADAPTER_HANDLE Handle);

// The offload set-ups the offload-mode switch runs that other parts of the
// module own (MAC security, IPsec, time stamping, CM tag, RSS, tuple
// filters): an empty entry answers 0xC86A0003.
typedef HUX_STATUS (*OMBREL_OFFLOAD_SETUP)(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
// One entry for each feature, all of one function type. The set-up routines declared below that
// take UseDefaults and Enable fit; _HuxOmbrelSetupRss, _HuxOmbrelSetupTupleFilters and
// _HuxOmbrelSetupCmTagOffload take just Enable and do not. Since all members have the same type,
// reordering them would silently switch features in an initialiser that lists values by position.
typedef struct {
    OMBREL_OFFLOAD_SETUP MacSecurity;
    OMBREL_OFFLOAD_SETUP IpSec;
    OMBREL_OFFLOAD_SETUP TimeSync;
    OMBREL_OFFLOAD_SETUP CmTag;
    OMBREL_OFFLOAD_SETUP Rss;
    OMBREL_OFFLOAD_SETUP TupleFilters;
} OMBREL_OFFLOAD_SETUPS;
// The table is const, so entries are fixed at build time. The file that defines it has to see this
// declaration first: in C++ a const object at file level is otherwise private to its file, and the
// link would fail.
extern const OMBREL_OFFLOAD_SETUPS Global_OmbrelOffloadSetups;

// ---------------------------------------------------------------------------
// Transmit and receive data paths (ombrel_data.cpp)
// ---------------------------------------------------------------------------

#define HUX_TRANSMIT_TIMED_OUT 0xC86A2024u

HUX_STATUS _HuxOmbrelTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                         UINT32* TransmitFlags);
HUX_STATUS _HuxOmbrelTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 DataLength, UINT32* TransmitFlags, void* TxDescriptor);
HUX_STATUS _HuxOmbrelTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor);
// Joins sending and waiting, and so has a Timeout that the plain transmit forms lack. A run-out
// wait is reported as HUX_TRANSMIT_TIMED_OUT, which does not say that the packet was not sent,
// just that it was not confirmed in time.
HUX_STATUS _HuxOmbrelTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags);
HUX_STATUS _HuxOmbrelTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                          UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                          void* TxDescriptor);
// TxControl and Queue have to mean the same queue, as neither is derived from the other. Queue
// comes last here and Timeout before it, unlike in the calls above; both are UINT32, so a swap
// compiles.
HUX_STATUS _HuxOmbrelConfirmTransmit(HUX_ADAPTER_HANDLE Handle, TARSK_TX_CONTROL_STRUCT* TxControl, UINT32 Timeout,
                                     UINT32 Queue);
// DataLength goes by pointer on the receive side and by value on the transmit side. As the call
// can change it, set it again before each receive in a loop.
HUX_STATUS _HuxOmbrelReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                     UINT32* DataLength, UINT32* StatusFlags, void* RxDescriptor);
HUX_STATUS _HuxOmbrelReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                        UINT32* StatusFlags);
void _HuxOmbrelGiveRxDescToHardware(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue, UINT32 DescIndex);
// Returns the resource at the queue's current position, whereas _HuxOmbrelGiveRxDescToHardware is
// told the descriptor index. Finish with the data first, since the device may overwrite the buffer
// once it has the descriptor back.
HUX_STATUS _HuxOmbrelGiveCurrentRxResourceBackToHw(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
// BufferSize is the room in Data and PacketSize the length of each packet; PacketCount is a
// pointer, so the number can come back changed. Loading puts packets on the ring, and
// _HuxOmbrelTransmitPackets has the same arguments for sending them.
HUX_STATUS _HuxOmbrelLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxOmbrelTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
// The two directions are chosen by separate flags, so one can be refreshed without the other.
HUX_STATUS _HuxOmbrelUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
UINT32 _HuxOmbrelGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Resource counting (ombrel_count.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method,
                                                  BOOLEAN Transmit);
UINT32 _HuxOmbrelGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);
// Counts for a given queue. The forms further down without the OnQueue ending have no queue
// argument and so depend on the adapter's own choice of queue.
HUX_STATUS _HuxOmbrelGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
HUX_STATUS _HuxOmbrelGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
HUX_STATUS _HuxOmbrelGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount);
HUX_STATUS _HuxOmbrelGetReceiveResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount);
HUX_STATUS _HuxOmbrelGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxOmbrelGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);

// ---------------------------------------------------------------------------
// Receive filters and classification (ombrel_filter.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode);
HUX_STATUS _HuxOmbrelSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxOmbrelIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId);
HUX_STATUS _HuxOmbrelSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry);
// Gives the pool set and the valid state along with the address. An entry can hold address bytes
// and still not be valid, so check Valid before treating the address as one that the adapter
// accepts.
HUX_STATUS _HuxOmbrelGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntry, UINT8* MacAddress, UINT64* Pool,
                                 BOOLEAN* Valid);
HUX_STATUS _HuxOmbrelSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                               BOOLEAN* Contiguous);
HUX_STATUS _HuxOmbrelSetHwDceArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable,
                                                  UINT32* NumberOfUserPriorities);
// Receive address entry i's low register (the high one follows it).
UINT32 _HuxOmbrelReceiveAddressRegister(UINT32 Entry);

// ---------------------------------------------------------------------------
// Loopback modes and PHY loopback sequences (ombrel_loopback.cpp,
// ombrel_phy_loopback.cpp)
// ---------------------------------------------------------------------------

BOOLEAN _HuxOmbrelSetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
// Answers a status, with the mode through a pointer, while the setting routines around it answer a
// BOOLEAN. Do not carry the check used for one over to the other.
HUX_STATUS _HuxOmbrelGetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LOOPBACK_MODE* Mode, HUX_MEDIA_TYPE Media);
BOOLEAN _HuxOmbrelSetMacLoopback(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelSetExternalLoopback(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
BOOLEAN _HuxOmbrelSetSerdesLoopback(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetMarvellLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, UINT32 Page, UINT32 Register);
// The write counterpart of _HuxOmbrelReadMphyRegister32, with the extra choice LineOverride that
// the read does not have.
HUX_STATUS _HuxOmbrelWriteMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value,
                                         BOOLEAN LineOverride);
HUX_STATUS _HuxOmbrelSetMphyGbeMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetMphyJubrentMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetMphyLoopbackInJubrentMode(HUX_ADAPTER_HANDLE Handle);
void _HuxOmbrelEnableFostrumExternalLoopback1000(HUX_ADAPTER_HANDLE Handle);
void _HuxOmbrelEnableTobriskExternalLoopback1000(HUX_ADAPTER_HANDLE Handle);

BOOLEAN _HuxOmbrelSetPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
// The PHY routines from here to _HuxOmbrelSetDalvoskLoopback share one signature, so
// _HuxOmbrelSetPhyLoopback can hand on its own arguments unchanged. Keep that form when adding a
// PHY. The non-integrated one below takes no speed.
BOOLEAN _HuxOmbrelSetIntegratedM88PhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetHestrelPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxJornakSetHestrelPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetJorvinPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetLsiPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetAthPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetCalmoriaPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetGelvantiPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetUbrennaPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetDalvoskLoopback(HUX_ADAPTER_STRUCTURE* Adapter, UINT16 Speed);
BOOLEAN _HuxOmbrelSetNonIntegratedPhyLoopback(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelDisableM88PhyReceiver(HUX_ADAPTER_STRUCTURE* Adapter);
// Undoes _HuxOmbrelDisableM88PhyReceiver. Leaving loopback without it would keep the receiver off,
// and the port would then see no link partner.
void _HuxOmbrelEnableM88PhyReceiver(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelResetVellimorClkAndCrs(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelPhyInitScripts(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// FIFO access and packet-buffer partitioning (ombrel_fifo.cpp)
// ---------------------------------------------------------------------------

UINT32 _HuxOmbrelGetFifoSize(HUX_ADAPTER_HANDLE Handle);
// Type picks the part of the buffer whose Start and End are wanted. Use the size call for the
// total and this one for bounds, since a part need not begin at 0.
HUX_STATUS _HuxOmbrelGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End);
HUX_STATUS _HuxOmbrelReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS _HuxOmbrelWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
// Each controller family brings its own size, range, read and write routine with matching
// signatures, so the table fill can install a whole set. Do not mix sets: a range from one family
// says nothing about the offsets that another family's read accepts.
UINT32 _HuxSulvettaGetFifoSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSulvettaGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End);
HUX_STATUS _HuxSulvettaReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS _HuxSulvettaWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
UINT32 _HuxDravenicGetFifoSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxDravenicGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End);
HUX_STATUS _HuxDravenicReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS _HuxDravenicWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
// Has an extra Type argument, so it does not fit the slot of the plain read. The plain form takes
// just an offset, which has to identify the buffer part by itself.
HUX_STATUS _HuxDravenicReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, HUX_FIFO_TYPE Type, UINT32* Value);
UINT32 _HuxJornakGetFifoSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End);
HUX_STATUS _HuxJornakReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS _HuxJornakWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
HUX_STATUS _HuxJornakReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, HUX_FIFO_TYPE Type, UINT32* Value);
UINT32 _HuxOmbrelGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE Type, UINT32* Start,
                                             UINT32* End);
HUX_STATUS _HuxOmbrelReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value);
HUX_STATUS _HuxOmbrelPartitionFifo(HUX_ADAPTER_HANDLE Handle, UINT32 Partitioning);
// The receive size of a Dravenic size code (0 for an unknown code).
UINT32 _HuxDravenicRxSizeOfCode(UINT32 Code);
// Transmit codes have a table of their own; do not look one up with the receive function above,
// even though both take and return a plain UINT32.
UINT32 _HuxDravenicTxSizeOfCode(UINT32 Code);

// ---------------------------------------------------------------------------
// Offload defaults the full initialisation sets (ombrel_offload_defaults.cpp)
// ---------------------------------------------------------------------------

UINT32 _HuxOmbrelGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type);
HUX_STATUS _HuxOmbrelSetupTimesyncDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetupTupleDefaults(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Status codes of the features below
// ---------------------------------------------------------------------------

#define HUX_HOST_INTERFACE_FAILURE 0xC86A201Cu
#define HUX_TIMESYNC_CHECK_FAILED 0xC86A202Fu
#define HUX_NO_TIMESTAMP_FOUND 0xC86A2030u

// ---------------------------------------------------------------------------
// Time synchronisation (ombrel_timesync.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime);
// Sets the clock to an absolute value, which makes time jump. For a small correction
// _HuxOmbrelTimesyncWriteTimeAdjustment takes a signed difference instead, so that time can be
// moved back as well as forward.
HUX_STATUS _HuxOmbrelTimesyncSetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64 SystemTime);
HUX_STATUS _HuxOmbrelTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS _HuxOmbrelTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
// Clearing belongs after reading: take the stamp first, then clear it, so that a later read cannot
// mistake the old stamp for a new one. Transmit and receive stamps are cleared separately.
HUX_STATUS _HuxOmbrelTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelTimesyncGetRxSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId);
HUX_STATUS _HuxOmbrelTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment);
HUX_STATUS _HuxJornakTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment);
// TimeLapsed is unsigned and Adjustment signed, because the clock may run fast or slow over a
// stretch that is itself positive. The correction is a rate, the difference over the elapsed time:
// 100 units gained in 1,000,000 is 100 parts per million. A lapse of 0 gives no rate, so do not
// call it with one.
HUX_STATUS _HuxOmbrelTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment);
HUX_STATUS _HuxIDravenicTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment);
HUX_STATUS _HuxOmbrelTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution);
// Set up the timer with the routine of the same family as the rate adjustment, since both deal
// with how the clock's increment is expressed.
HUX_STATUS _HuxIDravenicTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution);
HUX_STATUS _HuxOmbrelTimesyncSetupTargetTimeClock(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelUpdateTargetTimeClock(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetupTimesyncOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
// The self-check after a time-sync exchange. Missing transmit stamps are
// counted for the whole process (every adapter, across releases).
HUX_STATUS _HuxOmbrelCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// EEE and wake-up (ombrel_eee.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32* Data);
// Data is a plain UINT32 for every parameter, so its meaning depends on ParamId and the compiler
// cannot catch a value meant for another parameter.
HUX_STATUS _HuxOmbrelSetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32 Data);
HUX_STATUS _HuxOmbrelSetEeeParametersDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetEeeSupport(HUX_ADAPTER_HANDLE Handle, BOOLEAN EeeSupportEnabled);
HUX_STATUS _HuxOmbrelGetEeeStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* EeeStatus);
HUX_STATUS _HuxOmbrelSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters);
// A wake-up status that is not cleared would still be there at the next look. Read it first with
// the call below when the cause matters, then clear it.
HUX_STATUS _HuxOmbrelClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus);
// One access to the wake-up space of a chipset-LAN PHY (page 800, or 801 for
// the manageability copy); the chip layer's status.
INT32 _HuxOmbrelAccessPhyWakeupRegMemory(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Data, BOOLEAN Read,
                                         BOOLEAN PageSet);

// ---------------------------------------------------------------------------
// IPsec and MAC security (ombrel_security.cpp)
// ---------------------------------------------------------------------------

BOOLEAN _HuxOmbrelIsGerrasolCapable(HUX_ADAPTER_HANDLE Handle);
// The maximum is a property of the hardware and the next call gives how many entries are taken, so
// what is left is the first minus the second.
UINT32 _HuxOmbrelGetIpSecMaxSaCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetUsedSaCount(HUX_ADAPTER_HANDLE Handle);
void _HuxOmbrelIpSecSetEnableBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
// The receive table's busy bit is waited for at most 1,000 times 100 us
// apart; then 0xC86A0004.
HUX_STATUS _HuxOmbrelSetupIpSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetupMacSecDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetupMacSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);

// ---------------------------------------------------------------------------
// Receive-side scaling and receive filters (ombrel_rss.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries);
UINT32 _HuxOmbrelGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
// Builds nothing when the limits give no queue (VMDq on).
HUX_STATUS _HuxOmbrelSetupRssRedirectionTable(HUX_ADAPTER_HANDLE Handle);
// Takes just the enable flag. The offload form below adds UseDefaults and has the type that the
// offload set-up table needs.
HUX_STATUS _HuxOmbrelSetupRss(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetupRssOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetupTupleFilters(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetupTupleOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
void _HuxOmbrelDisableTupleFilter(HUX_ADAPTER_HANDLE Handle, UINT32 Filter);
// RxQueue and FilterNumber are neighbouring UINT8 arguments, so a swap compiles and routes another
// filter to another queue. Both stay within 0 to 255 by type; their real limits depend on the
// adapter.
HUX_STATUS _HuxOmbrelEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                        BOOLEAN Enable);

// ---------------------------------------------------------------------------
// Statistics (ombrel_stats.cpp)
// ---------------------------------------------------------------------------

// Which MAC types a statistics register is read on.
typedef enum : UINT8 {
    // Value 0, so it is also what a table entry left empty would have. A type 5 adapter reads the
    // entries marked ALWAYS, ABOVE_2, ABOVE_2_NOT_68 and FROM_3_TO_59; type 68 reads ALWAYS,
    // ABOVE_2 and FROM_60. The one-byte base type keeps the choice small in each entry.
    OMBREL_STAT_ALWAYS,
    OMBREL_STAT_ABOVE_2,        // types 3 and up
    OMBREL_STAT_ABOVE_2_NOT_68, // ... but not 68 and 69
    OMBREL_STAT_FROM_60,        // 60 and up
    // Both ends are included, and together with FROM_60 it covers the same types as ABOVE_2. A
    // counter whose register moved at type 60 can therefore have two entries that never apply to
    // the same adapter.
    OMBREL_STAT_FROM_3_TO_59,
    OMBREL_STAT_FROM_7_TO_59,
} OMBREL_STAT_FEED;
// One statistics register (or low and high pair) and the total it feeds.
typedef struct {
    UINT32 reg;
    // Because 0 stands for no high half, a register at offset 0 cannot be named here. For a pair
    // the total is high * 2^32 + low: a low of 5 and a high of 2 add 0x200000005.
    UINT32 high; // 0: a 32-bit counter
    // A pointer to a member and not to a variable: it names which total is meant, and the
    // adapter's own statistics record is supplied when it is used. That is how one constant table
    // serves every adapter.
    UINT64 tarsk_hw_stats::*total;
    OMBREL_STAT_FEED feed;
} OMBREL_STAT_COUNTER;
// The refresh after the packet totals and receive failures, in read order.
#define OMBREL_STAT_COUNTERS 67u
// The count is fixed at 67, so one entry too many does not compile. One too few does: the tail
// would be filled with zeros, which means register 0, the ALWAYS feed and a null member pointer.
// Change the number together with the table.
extern const OMBREL_STAT_COUNTER Global_OmbrelStatisticsCounters[OMBREL_STAT_COUNTERS];
BOOLEAN _HuxOmbrelStatisticsFeeds(OMBREL_STAT_FEED When, UINT32 MacType);
void _HuxOmbrelRefreshStatistics(HUX_ADAPTER_HANDLE Handle);
// The buffer is untyped and comes with its size in bytes, so pass the size of the structure itself
// and not of a pointer to it.
HUX_STATUS _HuxOmbrelGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes);
HUX_STATUS _HuxOmbrelClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// LEDs, thermal data, firmware and other services (ombrel_services.cpp)
// ---------------------------------------------------------------------------

// A command to the manageability firmware: the header (id, length,
// options, checksum) and the command's data.
typedef struct {
    // The header is four single bytes, so it has no padding and the data starts at offset 4.
    // command_length is a UINT8 and can hold up to 255, which is enough for the 252 data bytes but
    // not for the whole 256-byte record.
    struct {
        UINT8 command_id;
        UINT8 command_length;
        UINT8 command_options;
        UINT8 checksum;
    } command_header;
    // 252 bytes of data and 4 of header make the 256 checked below. If the header grows, this has
    // to shrink by the same amount.
    UINT8 command_data[252];
} tarsk_host_command_info;
typedef tarsk_host_command_info HUX_HOST_COMMAND_INFO;
static_assert(sizeof(tarsk_host_command_info) == 256);

HUX_STATUS _HuxOmbrelToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn);
HUX_STATUS _HuxOmbrelBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 Seconds, UINT32 IntervalMs);
HUX_STATUS _HuxPavuBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 Seconds, UINT32 IntervalMs);
HUX_STATUS _HuxPavuReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData);
HUX_STATUS _HuxPavuCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated);
HUX_STATUS _HuxPavuGetOverheatingMitigation(HUX_ADAPTER_HANDLE Handle, HUX_OVH_MITIGATION_TYPES* Mitigation);
HUX_STATUS _HuxJornakGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus);
// The version texts are written bounded: at most 32 bytes with the
// terminating zero, so the caller's buffer must hold 32 bytes.
HUX_STATUS _HuxJornakGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);
// The buffer rule of the call above holds here too: the caller provides 32 bytes, and with no size
// argument a shorter buffer goes unnoticed.
HUX_STATUS _HuxPavuGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);
HUX_STATUS _HuxKrastolLoadFirmware(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
void _HuxOmbrelResetFirmware(HUX_ADAPTER_HANDLE Handle);
// The buffer is const and the sum is returned, so despite the name nothing is stored: the caller
// puts the result into the header's checksum byte. That byte lies within the summed record, so
// settle its value before the sum is taken. Length is 16 bits wide because a full record is 256
// bytes, one more than a UINT8 can hold.
UINT8 _HuxOmbrelUpdateHostInterfaceChecksum(const UINT8* Buffer, UINT16 Length);
HUX_STATUS _HuxOmbrelHostInterfaceCommand(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Command);
void _HuxOmbrelHostInterfaceClockOff(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxWriteCircuitBreakerReg32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value);
HUX_STATUS _HuxReadCircuitBreakerReg32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32* Value);
// The direct switch. The form below adds UseDefaults and so matches OMBREL_OFFLOAD_SETUP.
HUX_STATUS _HuxOmbrelSetupCmTagOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetupCmTagOffloadMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefaults, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* Data);
HUX_STATUS _HuxOmbrelUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo);

// ---------------------------------------------------------------------------
// Power and workaround switches (ombrel_link.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelConfigureK1(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxFasker2ConfigureJumboFrames(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// ---------------------------------------------------------------------------
// Virtual functions (ombrel_virt.cpp, ombrel_virt_queues.cpp)
// ---------------------------------------------------------------------------

// The VF number of a VF location's first word.
UINT32 _HuxOmbrelGetVfNumber(UINT32 SlotId);
// Takes the location by pointer, while the next call takes it by value.
BOOLEAN _HuxOmbrelVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location);
HUX_STATUS _HuxOmbrelGetVirtualDeviceInformation(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device);
BOOLEAN _HuxOmbrelVirtIsSupportedVendorDevice(HUX_DEVICE* Device);
// A failure before the release slot is filled frees what it took; a later
// one (a failed PF open included) is undone by the caller's release.
HUX_STATUS _HuxOmbrelVirtInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo,
                                           HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags);
// The virtual-function counterpart of _HuxOmbrelInitAdapterFunctions, without its Mode argument. A
// virtual function has its own set of routines below, so a new operation for the physical function
// is not available on virtual ones until it is entered there too.
void _HuxOmbrelVirtInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelVirtInitHardware(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelVirtStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVirtStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVirtResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Releases the PF first; a PF handle that is NULL or no longer valid is
// left alone.
HUX_STATUS _HuxOmbrelVirtReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelVirtDoesRegisterExist(HUX_ADAPTER_HANDLE Handle, UINT32 Offset);
// The virtual function has register routines of its own, with _HuxOmbrelVirtDoesRegisterExist to
// ask first. An offset that is good on the physical function need not exist here.
HUX_STATUS _HuxOmbrelVirtReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value);
HUX_STATUS _HuxOmbrelVirtWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value);
HUX_STATUS _HuxOmbrelVirtReadPciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Data);
// The index counts dwords: index 1 is byte offset 4 of the configuration space, the command and
// status registers. Pass the byte offset divided by 4. As a dword covers both registers, read it
// first to keep the half that is not to change.
HUX_STATUS _HuxOmbrelVirtWritePciConfig32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Data);
HUX_STATUS _HuxOmbrelVirtGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxOmbrelVirtResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings,
                                   HUX_LINK_STATE* LinkState);
HUX_STATUS _HuxOmbrelVirtGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
HUX_MEDIA_TYPE _HuxOmbrelVirtGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVirtReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_DEVICE_FAMILY _HuxOmbrelVirtGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVirtSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
UINT32 _HuxOmbrelVirtGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelVirtGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelVirtCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVirtInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
// True for the first question of the process only.
BOOLEAN _HuxOmbrelVirtHasLinkChanged(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS _HuxOmbrelVirtSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelVirtSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxOmbrelVirtIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, BOOLEAN Transmit);
HUX_STATUS _HuxOmbrelVirtSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_STATUS _HuxOmbrelVirtSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
// Returns a status, unlike _HuxOmbrelSetupRxDefaultsOnQueue, which returns nothing, so the two
// cannot share one function pointer type.
HUX_STATUS _HuxOmbrelVirtSetupRxDefaultsOnQueue(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Queue);
HUX_STATUS _HuxOmbrelVirtSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
// The caller owns the 64-bit total and the rollover count, and passes the 32-bit reading by value.
// Give each counter its own pair; sharing one Rollovers variable between two counters would mix
// their wraps.
void _HuxOmbrelVirtUpdateStat(UINT64* Accumulator, UINT32 Value, UINT32* Rollovers);
HUX_STATUS _HuxOmbrelVirtUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
HUX_STATUS _HuxOmbrelVirtGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer,
                                              UINT32 BufferSizeInBytes);
HUX_STATUS _HuxOmbrelRcvVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
// The virtual function's sending end. What is sent here is picked up on the other side by
// _HuxOmbrelRcvPhysicalFunctionMail, so both ends have to agree on the layout of
// HUX_VIRTUAL_MAIL_MSG.
HUX_STATUS _HuxOmbrelSendVirtualFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
// The PF's slots. The scan needs a location array: without one it gives
// the count and answers 0xC86A0002.
HUX_STATUS _HuxOmbrelScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location,
                                                  UINT32* Count);
// One routine for both directions, chosen by Enable. Release the adapters of the virtual functions
// before turning them off, because their registers go away with them.
HUX_STATUS _HuxOmbrelEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable);
