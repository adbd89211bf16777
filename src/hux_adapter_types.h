// Records and enumerations of the adapter access core that the operation
// table's signatures and the adapter record use.
#pragma once

#include "hux_device.h"
#include "hux_types.h"
#include "os_i.h"

// ---- scalar kinds ------------------------------------------------------------

typedef UINTN HUX_MAC_TYPE;     // module number << 16 | family index
typedef UINT32 HUX_LINK_MODE;   // a link-mode value with a printable name
typedef void (*HUX_WRITE_FLASH_CALLBACK)(UINT32 Percent);

typedef enum { HuxIoModeMemory = 0, HuxIoModeIo = 1, HuxIoModeConfig = 2 } HUX_IO_MODE;
// The non-zero values are separate bits (1, 2, 4), so several methods can share one mask. A new
// method would need 8; 3 would read as WriteBack together with HeadTail.
typedef enum {
    HuxResourceMethodDefault = 0,
    HuxResourceMethodWriteBack = 1,
    HuxResourceMethodHeadTail = 2,
    HuxResourceMethodHeadWriteBack = 4,
} HUX_RESOURCE_METHOD;
typedef enum { HuxTxModePull = 0, HuxTxModePush = 1, HuxTxModeUnsupported = 2 } HUX_TX_MODE;

// These names are all aliases of UINT32, so the compiler does not keep them apart: a queue type
// passed where a descriptor type is expected compiles without a warning, and overloads can't tell
// them apart.
typedef UINT32 HUX_QUEUE_TYPE;
typedef UINT32 HUX_DESCRIPTOR_TYPE;
typedef UINT32 HUX_DESCRIPTOR_CACHE_TYPE;
typedef UINT32 HUX_FLASH_MODULES;
typedef UINT32 HUX_FLASH_MODE;
typedef UINT32 HUX_OFFLOAD_CAPABILITIES;
typedef UINT32 HUX_PROMISCUOUS_MODE;
typedef UINT32 HUX_MAC_ADDRESS_TYPE;
typedef UINT32 HUX_FIFO_TYPE;
typedef UINT32 HUX_SFP_TYPE;
typedef UINT32 HUX_ASF_SUPPORT;
typedef UINT32 HUX_FIRMWARE_STATUS;
typedef UINT32 HUX_BYPASS_EVENT;
typedef UINT32 HUX_BYPASS_MODE;
typedef UINT32 HUX_BYPASS_WD_TIMEOUT;
typedef UINT32 HUX_DEVICE_FAMILY;
typedef UINT32 HUX_EEE_PARAMS;
typedef UINT32 HUX_FW_MODULE_TYPE;
typedef UINT32 HUX_HW_FILTER_TYPE;
typedef UINT32 HUX_LINK_STATE;
typedef UINT32 HUX_MEDIA_TYPE;
typedef UINT32 HUX_OVH_MITIGATION_TYPES;
typedef UINT32 HUX_PHYSICAL_LAYER_TYPE;
typedef UINT32 HUX_SPEED_DUPLEX;
typedef UINT32 HUX_TIMESYNC_PERIOD;
typedef UINT32 HUX_WAKEUP_FILTERS;
typedef UINT32 HUX_WAKEUP_STATUS;

// Records named by the operation table and defined with the calls that use
// them.
typedef struct _HUX_THERMAL_DATA HUX_THERMAL_DATA;
// Incomplete in this header, like its neighbours: a signature can take a pointer to it, but sizeof
// or a by-value member needs the full definition first.
typedef struct _HUX_BOSQUIL_DATA HUX_BOSQUIL_DATA;
typedef struct _HUX_VIRTUAL_MAIL_MSG HUX_VIRTUAL_MAIL_MSG;

// ---- identity ------------------------------------------------------------------

typedef struct {
    UINT16 Vendor;
    UINT16 Device;
    UINT16 SubVendor;
    UINT16 SubDevice;
    // This single byte after four 16-bit fields normally leaves a padding byte at the end, so
    // compare records field by field rather than with memcmp.
    UINT8 Revision;
} HUX_ADAPTER_VENDOR_INFO;

// ---- link ------------------------------------------------------------------------

typedef struct {
    UINT32 Size;
    BOOLEAN AutoNegotiationEnabled;
    UINT32 AdvertisedSpeedDuplex;
    UINT32 AdvertisedFlowControl;
    UINT32 ForcedSpeedDuplex;
    UINT32 LoopbackMode;
    BOOLEAN WaitForAutoNegotiation;
    UINT32 AdvertisedAutoNegotiationMode;
} HUX_LINK_SETTINGS;

// ---- NVM, OTP and flash ----------------------------------------------------------------

typedef struct {
    UINT32 SizeInWords;
    UINT32 Type;
    UINT32 AddressBits;
    BOOLEAN Present;
    BOOLEAN Detected;
    UINT32 PageSize;
    BOOLEAN ManuallyDetected;
} HUX_EEPROM_INFORMATION;

typedef struct {
    // Sizes are in access units, so the byte size is a product: 2-byte units and a
    // SizeInAccessUnits of 1024 make 2048 bytes. Keep that product in a type wider than 16 bits.
    UINT8 AccessUnitSizeInBytes;
    UINT16 SizeInAccessUnits;
    UINT8 AccessUnitsPerLockBit;
    UINT32 OneBitWriteTimeoutUs;
} HUX_OTP_INFORMATION;

typedef enum {
    // Being 0, this is also the strategy a zero-filled chip record carries; the dummy strategy has
    // to be set explicitly.
    HUX_FLASH_ATMEL_STRATEGY = 0,
    HUX_FLASH_SST_STRATEGY = 1,
    HUX_FLASH_DUMMY_STRATEGY = 2,
} HUX_FLASH_WRITE_STRATEGY;

typedef struct {
    UINT16 FlashId;
    UINT32 FlashSize;
    UINT32 SmallSectorSize;
    UINT32 LargeSectorSize;
    // Only the pointer is held. Copies of the record share the text, so it must outlive all of
    // them.
    const char* StringName;
    HUX_FLASH_WRITE_STRATEGY Strategy;
    UINT8 ChipErase;
    UINT8 SmallSectorErase;
    UINT8 LargeSectorErase;
    UINT8 FastRead;
    UINT8 BulkWrite;
    UINT16 PreOpMenu;
    BOOLEAN NeedsUnprotect;
} HUX_FLASH_CHIP_INFORMATION;

typedef struct {
    HUX_REGISTER RegisterOffset;
    UINT32 Sck;
    UINT32 Cs;
} HUX_SERIAL_FLASH_CLOCK_REGISTER;

typedef struct {
    HUX_REGISTER RegisterOffset;
    UINT32 Si;
    UINT32 So;
    UINT8 SoPosition;
} HUX_SERIAL_FLASH_DATA_REGISTER;

typedef struct {
    HUX_SERIAL_FLASH_CLOCK_REGISTER FlashClockRegister;
    HUX_SERIAL_FLASH_DATA_REGISTER FlashDataRegister;
    // Both hooks are null in a zero-filled record and must be set before they are called.
    void (*_HuxEnableSerialFlashInterface)(HUX_ADAPTER_STRUCTURE* Adapter);
    void (*_HuxDisableSerialFlashInterface)(HUX_ADAPTER_STRUCTURE* Adapter);
} HUX_SERIAL_FLASH_OFFSETS;

typedef struct {
    HUX_REGISTER RegisterOffset;
} HUX_FLSW_REGISTER;

typedef struct {
    HUX_FLSW_REGISTER FlashFlswCtlRegister;
    HUX_FLSW_REGISTER FlashFlswDataRegister;
    HUX_FLSW_REGISTER FlashFlswCntRegister;
} HUX_FLSW_FLASH_OFFSETS;

typedef struct {
    UINT16 FlashId;
    UINT32 UsableFlashSize;
    UINT32 ActualFlashSize;
    HUX_PHYSICAL_ADDRESS FlashAddress;
    void* MappedFlashAddress;
    UINT32 FlashWritePercentage;
    BOOLEAN ExpansionRomBarModified;
    UINT32 OldExpansionRomBar;
    // The two offset sets are separate members, not a union, so filling one leaves the other as it
    // was.
    HUX_SERIAL_FLASH_OFFSETS SerialFlashOffsets;
    HUX_FLSW_FLASH_OFFSETS FlswFlashOffsets;
    // Embedded by value, with a FlashId of its own beside the one at the top of this record.
    // Updating one does not update the other.
    HUX_FLASH_CHIP_INFORMATION FlashChipInfo;
    BOOLEAN SerialFlash;
    BOOLEAN FlashReadOwnership;
    BOOLEAN FlashWriteOwnership;
} HUX_FLASH_INFORMATION;

// ---- transmit-buffer pool -------------------------------------------------------------

typedef struct {
    HUX_PHYSICAL_ADDRESS PhysicalAddress;
    UINT8* VirtualAddress;
    UINT32 UseCount;
    // Stored with a bias of one so that 0 can mean no owner: queue 0 is kept as 1 and queue 3 as
    // 4. Test for 0 before subtracting, since 0 - 1 wraps to 0xFFFFFFFF.
    UINT32 OwnedByQueuePlusOne;
} HUX_TX_BUFFER;

typedef struct {
    UINT32 PacketIndex;
    UINT32 PacketsPerBuffer;
    UINT32 MaximumPacketSize;
} HUX_BLAST_INFO;

typedef struct {
    // A pointer carries no length, so Count has to be kept in step with the array it points to.
    HUX_TX_BUFFER* Buffers;
    UINT32 Count;
    UINT32 Index;
    UINT32 Size;
    HUX_SPIN_LOCK SpinLock;
    HUX_BLAST_INFO* BlastAllocInfo;
} HUX_TX_CONTROL;

// ---- events, access modes, virtual adapters ----------------------------------------------

typedef void (*HUX_EVENT_CALLBACK)(HUX_ADAPTER_HANDLE Handle, UINT32 Event, void* Context);

typedef struct {
    HUX_EVENT_CALLBACK Callback;
    // An untyped pointer matching the callback's last parameter. The record does not own it, so
    // the object must stay alive as long as the callback can run.
    void* Context;
} HUX_EVENT_CALLBACK_STRUCTURE;

#define HUX_EVENT_CALLBACK_COUNT 4u

typedef struct {
    UINT32 PciIoAddrOffset;
    UINT32 PciIoDataOffset;
    UINT32 PciIoAddrEnMask;
    // Address and data offsets form a pair used in two steps. Both steps belong under one hold of
    // the lock, or another thread's address could come between them.
    HUX_SPIN_LOCK SpinLock;
} HUX_PCI_CSR_IO_MODE_INFORMATION;

typedef struct {
    BOOLEAN IsVirtual;
    UINT32 DeviceNumber;
    // A copy of the location, not a reference, so later changes to the parent's own record are not
    // seen here.
    HUX_DEVICE_LOCATION ParentLocation;
    HUX_ADAPTER_HANDLE ParentHandle;
    UINT32 StatisticsRollOver[4];
} HUX_VIRTUAL_ADAPTER;

// Offload, filter, security-association and time-sync state; the calls
// that keep them define their fields.
typedef struct {
    UINT32 OffloadMode;
    HUX_OFFLOAD_CAPABILITIES Capabilities;
} HUX_OFFLOAD_INFO;

typedef struct {
    UINT32 Mss;
} HUX_TSO_INFO;

typedef struct {
    // Standard C has no empty structures; one field gives the record a size, so it can be embedded
    // by value. Adding fields changes the layout of whatever embeds it.
    UINT32 Reserved;
} HUX_PACKET_CONTEXT_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_MACSEC_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_IPSEC_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_FIVE_TUPLE_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_RSS_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_FD_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_TIMESYNC_INFO;

typedef struct {
    UINT32 Reserved;
} HUX_ICSP_INFORMATION;

typedef struct {
    UINT32 PhyType;
    UINT32 PhyAddress;
    // Wide enough to hold the two 16-bit PHY identifier registers of IEEE 802.3 as one value.
    UINT32 PhyId;
} HUX_PHY_INFO;
