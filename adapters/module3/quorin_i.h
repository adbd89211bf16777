// Hardware module 3, the 10-gigabit family: the module's per-adapter record
// with the chip layer's record embedded first, the per-queue ring records,
// the accumulated statistics, and the module routines the operation table,
// the family's diagnostics and the module's own files share.
#pragma once

#include "core/device_i.h"
#include "quorin_type.h"

// ---- status codes the module answers ----------------------------------------------------

namespace hux_quorin {

constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kConfigurationFailed = 0xC86A0006u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kResetFailed = 0xC86A2005u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr HUX_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
constexpr HUX_STATUS kFlashDoesNotExist = 0xC86A200Du;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kHardwareFailure = 0xC86A2019u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kEepromSizeIncorrect = 0xC86A201Bu;
constexpr HUX_STATUS kWrongModule = 0xC86A201Fu;
constexpr HUX_STATUS kEepromReadFailed = 0xC86A2029u;
constexpr HUX_STATUS kFlashWriteFailed = 0xC86A2051u;
constexpr HUX_STATUS kRegistersInaccessible = 0xC86A2054u;
constexpr HUX_STATUS kNoSlot = 0xC86A4002u;
constexpr HUX_STATUS kIoFailure = 0xC86A8002u;

// MAC types of the module (module number 3 in the upper half).
constexpr HUX_MAC_TYPE kMacGesmaro = 0x30001;
constexpr HUX_MAC_TYPE kMacHalbrine = 0x30002;
constexpr HUX_MAC_TYPE kMacPendrow = 0x30003;
constexpr HUX_MAC_TYPE kMacRastovel = 0x30004;
constexpr HUX_MAC_TYPE kMacSembrik = 0x30005;
constexpr HUX_MAC_TYPE kMacRastovelSoc2 = 0x30006;
constexpr HUX_MAC_TYPE kMacVirtualFunction = 0x30064;

constexpr UINT16 kVendorId = 0x8086;
constexpr HUX_DEVICE_FAMILY kFamily = 3;

// Register windows: 0x20000 bytes up to the third generation, 0x40000 from
// the fourth on; the MSI-X table window.
constexpr UINT32 kRegisterWindowSmall = 0x20000;
constexpr UINT32 kRegisterWindowLarge = 0x40000;
constexpr UINT32 kMsixWindow = 0x4000;
inline UINT32 RegisterWindowSize(HUX_MAC_TYPE MacType) {
    return MacType >= kMacRastovel ? kRegisterWindowLarge : kRegisterWindowSmall;
}

} // namespace hux_quorin

// ---- accumulated statistics ------------------------------------------------------------

// The chip's clear-on-read counters added up in 64 bits (1600 bytes).
struct quorin_hw_stats {
    UINT64 crcerrs;
    UINT64 illerrc;
    UINT64 errbc;
    UINT64 mspdc;
    UINT64 mpctotal;
    UINT64 mpc[8];
    UINT64 mlfc;
    UINT64 mrfc;
    UINT64 rlec;
    UINT64 lxontxc;
    UINT64 lxonrxc;
    UINT64 lxofftxc;
    UINT64 lxoffrxc;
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
static_assert(sizeof(quorin_hw_stats) == 1600);

// ---- per-queue ring records -----------------------------------------------------------

typedef enum : UINT32 { QUORIN_TX_SINGLE_FIFO = 0, QUORIN_TX_8_FIFO = 1, QUORIN_TX_4_FIFO = 2 } QUORIN_TX_FIFO_CONFIG;
typedef enum : UINT32 { QUORIN_RX_SINGLE_FIFO = 0, QUORIN_RX_8_FIFO = 1, QUORIN_RX_4_FIFO = 2 } QUORIN_RX_FIFO_CONFIG;

// One transmit queue: its descriptor ring (16-byte descriptors), the head
// write-back word and the pool buffer each descriptor points to.
typedef struct {
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    void* TxDescVirtual; // NULL: the queue has no ring
    UINT32 TxDescCount;
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT32* TxHeadVirtual;
    HUX_DESCRIPTOR_TYPE DescriptorType;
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
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_DESCRIPTOR_TYPE DescriptorType;
} QUORIN_RX_CONTROL_STRUCT;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QUORIN_TX_CONTROL_STRUCT) == 56);
static_assert(sizeof(QUORIN_RX_CONTROL_STRUCT) == 52);
#endif

// ---- the module's per-adapter record ----------------------------------------------------

// Hung on the adapter record's AdapterInterface; its first member is the
// chip layer's record, so the one pointer serves both.
typedef struct {
    quorin_hw Shared;
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    QUORIN_TX_FIFO_CONFIG TxFifoCfg;
    QUORIN_RX_FIFO_CONFIG RxFifoCfg;
    UINT32 TxFifoSize;
    UINT32 RxFifoSize;
    UINT32 TxDescriptorCacheSize;
    UINT32 RxDescriptorCacheSize;
    QUORIN_TX_CONTROL_STRUCT* TxControl;
    QUORIN_RX_CONTROL_STRUCT* RxControl;
    HUX_LOOPBACK_MODE LoopbackMode;
    quorin_hw_stats HwStats;
} HUX_QUORIN_INTERFACE;
static_assert(offsetof(HUX_QUORIN_INTERFACE, Shared) == 0);

inline HUX_QUORIN_INTERFACE* _HuxQuorinInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<HUX_QUORIN_INTERFACE*>(Adapter->AdapterInterface);
}
inline quorin_hw* _HuxQuorinHw(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<quorin_hw*>(Adapter->AdapterInterface);
}

// ---- device recognition (module3.cpp) --------------------------------------------------

HUX_MAC_TYPE _HuxQuorinGetMacTypeFromSharedCode(quorin_hw* Hw);
HUX_MAC_TYPE _HuxQuorinGetMacTypeFromPci(PCI_DEVICE* PciDevice);
BOOLEAN _HuxIsFelvonQuorinDevice(PCI_DEVICE* PciDevice);
BOOLEAN _HuxQuorinSetMacTypeFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxQuorinIsVirtualFunction(UINT16 DeviceId);
HUX_DEVICE_FAMILY _HuxQuorinGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);

// ---- lifecycle (quorin_i.cpp) --------------------------------------------------------------

HUX_STATUS _HuxQuorinInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
HUX_STATUS _HuxQuorinStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinVfResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
void* _HuxQuorinGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR _HuxQuorinGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);

void _HuxQuorinGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** VirtualAddress,
                                HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxQuorinTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter);
UINT8* _HuxQuorinGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
HUX_STATUS _HuxQuorinStoreFlashAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
void _HuxQuorinSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
void _HuxQuorinSetDriverLoadedBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Loaded);
HUX_STATUS _HuxQuorinResetAllTransmitBuffers(HUX_ADAPTER_HANDLE Handle);

// The sizes initialisation and reset give the packet buffers and caches.
void _HuxQuorinSetFifoSizes(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN AfterReset);

// ---- operation table (quorin_i_table.cpp) ------------------------------------------------

void _HuxQuorinInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);

// ---- registers (quorin_i_registers.cpp) ---------------------------------------------------

HUX_STATUS _HuxQuorinReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxQuorinWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS _HuxQuorinReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxQuorinWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS _HuxQuorinSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
BOOLEAN _HuxQuorinIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinConfigurePciCsr(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxQuorinCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle);

// ---- link, MAC address and offloads (quorin_i_info.cpp) -------------------------------------

INT32 _HuxQuorinDetectPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxQuorinInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxQuorinIsRscCapable(HUX_ADAPTER_HANDLE Handle);

// ---- NVM words (quorin_eeprom.cpp) -----------------------------------------------------------

HUX_STATUS _HuxQuorinGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxQuorinCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
HUX_STATUS _HuxQuorinCalculateEepromSizeWordEx(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                               UINT32 ImageSize);
HUX_STATUS _HuxQuorinUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated);
HUX_STATUS _HuxQuorinVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS _HuxQuorinReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxQuorinWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS _HuxQuorinWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxQuorinUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS _HuxQuorinManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxQuorinVerifyEepromChecksum(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS _HuxQuorinDetectEeprom(HUX_ADAPTER_HANDLE Handle);
void _HuxQuorinFillEepromInfo(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Addressability);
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
HUX_STATUS _HuxPendrowReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxIQuorinGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPendrowGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart);
HUX_STATUS _HuxQuorinRegisterSetEraseFlash(HUX_ADAPTER_HANDLE Handle, UINT32 SectorAddress);
HUX_STATUS _HuxQuorinRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinRegisterSetEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);

void _HuxQuorinSetFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxQuorinMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxQuorinSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- bypass boards (quorin_bypass.cpp) ----------------------------------------------------

void _HuxQuorinIcspDetectRegister(HUX_ADAPTER_HANDLE Handle);

// ---- queue resources (quorin_txrx.cpp) ----------------------------------------------------

HUX_STATUS _HuxQuorinFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinFreeTransmitResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, QUORIN_TX_CONTROL_STRUCT* TxControl);
HUX_STATUS _HuxQuorinFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxQuorinFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);

// ---- virtual functions (quorin_virt.cpp) ---------------------------------------------------

BOOLEAN _HuxQuorinVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location);
HUX_STATUS _HuxQuorinVirtInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo,
                                           HUX_ADAPTER_HANDLE* Handle, UINT32 InitFlags);
