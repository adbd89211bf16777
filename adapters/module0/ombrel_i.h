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
#define OMBREL_INIT_PCI_CSR 0x00000002u
#define OMBREL_INIT_IO_CSR 0x00000004u
#define OMBREL_INIT_PHY_RESET_QUERY 0x00000010u
#define OMBREL_INIT_FLASH_MEMORY 0x00000100u
#define OMBREL_INIT_FLASH_IO 0x00000200u

// Status codes of the module.
#define HUX_INVALID_MAC_REGISTER 0xC86A2006u
#define HUX_ADAPTER_RESET_FAILED 0xC86A2005u
#define HUX_ADAPTER_HAS_NO_LINK 0xC86A2008u
#define HUX_EEPROM_INDEX_OUT_OF_RANGE 0xC86A200Au
#define HUX_EEPROM_IMAGE_BAD 0xC86A200Bu
#define HUX_EEPROM_WRITE_FAILURE 0xC86A200Cu
#define HUX_FLASH_DOES_NOT_EXIST 0xC86A200Du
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
#define HUX_CONFIGURATION_FAILED 0xC86A0006u
#define HUX_FEATURE_NOT_ENABLED 0xC86A0005u
#define HUX_FLASH_REGION_PROTECTED 0xC86A2035u
#define HUX_SHADOW_RAM_POINTERS_CORRUPTED 0xC86A2038u
#define HUX_FLASH_IMAGE_AUTHENTICATION_FAILED 0xC86A2039u
#define HUX_FIRMWARE_AUTHENTICATION_FAILED 0xC86A203Au
#define HUX_FIRMWARE_AUTHENTICATION_TIMEOUT 0xC86A203Bu

// Sizes of the windows the module maps.
#define OMBREL_REGISTER_WINDOW_SIZE 0x20000u
#define OMBREL_MSIX_WINDOW_SIZE 0x4000u
#define OMBREL_CHIPSET_FLASH_WINDOW_SIZE 160u
#define OMBREL_HIGHEST_REGISTER 0x1FFFFu

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// The 84 hardware statistics counters, in the order the statistics slots
// copy them out.
struct tarsk_hw_stats {
    UINT64 crcerrs, algnerrc, symerrs, rxerrc, mpc, scc, ecol, mcc, latecol, colc, dc, tncrs, sec, cexterr, rlec,
        xonrxc, xontxc, xoffrxc, xofftxc, fcruc, prc64, prc127, prc255, prc511, prc1023, prc1522, gprc, bprc, mprc,
        gptc, gorc, gotc, rnbc, ruc, rfc, roc, rjc, mgprc, mgpdc, mgptc, tor, tot, tpr, tpt, ptc64, ptc127, ptc255,
        ptc511, ptc1023, ptc1522, mptc, bptc, tsctc, tsctfc, iac, icrxptc, icrxatc, ictxptc, ictxatc, ictxqec, ictxqmtc,
        icrxdmtc, icrxoc, cbtmpc, htdpmc, cbrdpc, cbrmpc, rpthc, dbgc1, dbgc2, dbgc3, dbgc4, hgptc, htcbdpc, hgorc,
        hgotc, lenerrs, scvpc, hrmpc, doosync, o2bgptc, o2bspc, b2ospc, b2ogprc;
};
static_assert(sizeof(struct tarsk_hw_stats) == 84 * 8);

// A 16-byte descriptor of a transmit or receive ring.
typedef struct {
    UINT64 LowPart;
    UINT64 HighPart;
} TARSK_RING_DESCRIPTOR;
static_assert(sizeof(TARSK_RING_DESCRIPTOR) == 16);

// One transmit queue's ring.
typedef struct {
    HUX_PHYSICAL_ADDRESS TxDescPhysical;
    TARSK_RING_DESCRIPTOR* TxDescVirtual; // NULL: the queue holds no ring
    UINT32 TxDescCount;
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_PHYSICAL_ADDRESS TxHeadPhysical;
    UINT32* TxHeadVirtual;
    HUX_DESCRIPTOR_TYPE DescriptorType;
    UINT32* BufferIndex; // pool buffer of each descriptor, 0xFFFFFFFF for none
} TARSK_TX_CONTROL_STRUCT;

// One receive queue's ring and buffers.
typedef struct {
    HUX_PHYSICAL_ADDRESS RxDescPhysical;
    TARSK_RING_DESCRIPTOR* RxDescVirtual; // NULL: the queue holds no ring
    TARSK_RING_DESCRIPTOR* RxDescStored;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    HUX_PHYSICAL_ADDRESS* RxBuffersPhysical;
    void** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 HeadOffset;
    UINT32 TailOffset;
    HUX_DESCRIPTOR_TYPE DescriptorType;
} TARSK_RX_CONTROL_STRUCT;

// The module's private per-adapter record (the adapter record's
// AdapterInterface). Shared comes first.
typedef struct {
    struct tarsk_hw Shared;
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    TARSK_TX_CONTROL_STRUCT* TxControl; // NULL when its allocation failed
    TARSK_RX_CONTROL_STRUCT* RxControl;
    HUX_LOOPBACK_MODE LoopbackMode;
    struct tarsk_hw_stats HwStats;
} HUX_TARSK_INTERFACE;
static_assert(offsetof(HUX_TARSK_INTERFACE, Shared) == 0);

inline HUX_TARSK_INTERFACE* _HuxOmbrelInterface(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<HUX_TARSK_INTERFACE*>(Adapter->AdapterInterface);
}
inline struct tarsk_hw* _HuxOmbrelHw(HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<struct tarsk_hw*>(Adapter->AdapterInterface);
}
// The module MAC type (module 0's MAC types are the index itself).
inline UINT32 _HuxOmbrelMacType(const HUX_ADAPTER_STRUCTURE* Adapter) {
    return static_cast<UINT32>(Adapter->HuxMacType & 0xFFFFu);
}
inline bool _HuxOmbrelMacIn(const HUX_ADAPTER_STRUCTURE* Adapter, UINT32 First, UINT32 Last) {
    const UINT32 type = _HuxOmbrelMacType(Adapter);
    return type >= First && type <= Last;
}

// ---------------------------------------------------------------------------
// Lifecycle (ombrel_i.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
HUX_STATUS _HuxOmbrelInitializeSharedCode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags);
void _HuxOmbrelInitPhyWithoutReset(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelInitHardware(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelVfResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelPerformHardwareReset(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceEepromReload);
HUX_STATUS _HuxOmbrelReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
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
void* _HuxOmbrelGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR _HuxOmbrelGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);
void _HuxOmbrelGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, UINT8** Mapped,
                                HUX_PHYSICAL_ADDRESS* Physical);
HUX_STATUS _HuxOmbrelTestRegisterAccess(HUX_ADAPTER_STRUCTURE* Adapter);
UINT8* _HuxOmbrelGetMsixAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
UINT32 _HuxOmbrelGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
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
void _HuxOmbrelMapLinkSettingsToShared(HUX_ADAPTER_STRUCTURE* Adapter, const HUX_LINK_SETTINGS* Settings);
void _HuxOmbrelMapSharedToLinkSettings(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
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
HUX_STATUS _HuxOmbrelReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxOmbrelWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS _HuxOmbrelReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxOmbrelWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data);
BOOLEAN _HuxOmbrelExtractPhyPage(HUX_ADAPTER_HANDLE Handle, UINT32 PhyReg, UINT16* PhyPage);
HUX_STATUS _HuxOmbrelResetPhy(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value);
HUX_STATUS _HuxOmbrelWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value);
HUX_STATUS _HuxOmbrelReadMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value);
HUX_STATUS _HuxFaskerConfigureEcc(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableEcc);
void _HuxOmbrelPerformChipsetSwWorkaround(HUX_ADAPTER_HANDLE Handle);
// The loopback mode the module has set (none until a loopback is set).
HUX_LOOPBACK_MODE _HuxOmbrelGetLoopbackMode(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// MAC address, packet size, part number, virtual functions (ombrel_mac.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxOmbrelSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
UINT32 _HuxOmbrelGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue);
UINT32 _HuxOmbrelCalculateMaxPacketSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize);
HUX_STATUS _HuxOmbrelGetVfDeviceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
UINT32 _HuxOmbrelGetNumOfSupportedVfs(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelRcvPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
HUX_STATUS _HuxOmbrelSendPhysicalFunctionMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);

// ---------------------------------------------------------------------------
// NVM words, size detection and checksums (ombrel_nvm.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxOmbrelReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS _HuxOmbrelReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS _HuxOmbrelWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS _HuxOmbrelManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle);
INT32 _HuxOmbrelInitNvmParams(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelDetectAndIdEeprom(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceDetection);
void _HuxOmbrelDetectEepromSize(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelDetermineEepromType(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelAreStoredSettingsWorkable(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelDoesEepromAccessWork(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelSetEepromMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_EEPROM_TYPE Type, UINT32 Addressability);
void _HuxOmbrelUpdateEepromRegister(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelCopySharedCodeEepromSettings(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelReloadEeprom(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEerdReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);

HUX_STATUS _HuxOmbrelCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
BOOLEAN _HuxOmbrelVerifyEepromChecksum(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelEvaluateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize,
                                               BOOLEAN Update);
HUX_ASF_SUPPORT _HuxOmbrelGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);

// ---------------------------------------------------------------------------
// NVM images, size word, NVM-held MAC addresses, versions (ombrel_nvm_image.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxIBrisletWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                        BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
void _HuxGandrelWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
HUX_STATUS _HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord, UINT16* EepromImage,
                                             UINT32 ImageSize);
HUX_STATUS HuxOmbrelCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
HUX_STATUS _HuxOmbrelUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                          BOOLEAN* Updated);
HUX_STATUS _HuxOmbrelGenericCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
HUX_STATUS _HuxOmbrelGenericUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize,
                                                 BOOLEAN* Updated);
HUX_STATUS _HuxOmbrelGenericVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress);
HUX_STATUS _HuxOmbrelWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress);
HUX_STATUS _HuxIDravenicReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                 UINT8* MacAddress);
HUX_STATUS _HuxIDravenicWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type,
                                                UINT8* MacAddress);
HUX_STATUS _HuxOmbrelReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId);
HUX_STATUS _HuxOmbrelWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId);
HUX_STATUS _HuxOmbrelGetOriginalIpsomarIdOffset(UINT32* Offset);
HUX_STATUS _HuxOmbrelGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
UINT32 _HuxOmbrelGetLanPort(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Flash detection, mapping and identification (ombrel_flash.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
void _HuxOmbrelSerialFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelFlswFlashDetectRegisters(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelIsMorventOnboardNvmFlash(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxOmbrelIsEepromValid(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                     HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxOmbrelGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxOmbrelGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS _HuxOmbrelGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo);
UINT32 _HuxOmbrelGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSetFlashOpcodesInRegisterSet(HUX_ADAPTER_STRUCTURE* Adapter);
// The bit-banged interface's hooks and the register-driven flash controls.
void _HuxOmbrelSerialFlashEnableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxOmbrelSerialFlashDisableBitInterface(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelEnableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelDisableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelRegisterSetEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// The flash through the I/O BAR's address and data ports.
HUX_STATUS _HuxOmbrelReadFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS _HuxOmbrelReadFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxOmbrelReadFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOmbrelWriteFlashIo8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS _HuxOmbrelWriteFlashIo16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS _HuxOmbrelWriteFlashIo32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);
// The flash programming mode of the on-die-NVM types.
HUX_FLASH_MODE _HuxJornakGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// The chipset flash controller (ombrel_chipset_flash.cpp)
// ---------------------------------------------------------------------------

// The eight opcodes of the software-sequencing menu, entry 0 in the lowest
// byte.
typedef union {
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
        UINT32 OpcodeMenuLow32;
        UINT32 OpcodeMenuHigh32;
    };
    UINT64 Menu;
} SW_SEQ_OPCODE_MENU;
static_assert(sizeof(SW_SEQ_OPCODE_MENU) == 8);

// The two type bits of each menu entry (bit 1 an address phase, bit 0 data
// to the chip).
typedef union {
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
    UINT16 Types;
} SW_SEQ_OPCODE_TYPES;
static_assert(sizeof(SW_SEQ_OPCODE_TYPES) == 2);

// Hardware-sequenced access of the LAN's region (invalid handle or NULL
// output 1; failed cycles 0xC86A2052 for reads, 0xC86A2051 for writes).
HUX_STATUS _HuxDornel8ReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS _HuxDornel8ReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxDornel8ReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxDornel8WriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Value);
HUX_STATUS _HuxDornel8WriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Value);
HUX_STATUS _HuxDornel8WriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Value);
HUX_STATUS _HuxDornel8EraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxDornel8EraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Size);
// Software-sequenced cycles (invalid handle 0xC86A2001; no controller
// mapped 0xC86A200D).
HUX_STATUS _HuxDornelFlashControlSSReadCtrl(HUX_ADAPTER_HANDLE Handle, UINT32* Control);
HUX_STATUS _HuxDornelFlashControlSSWriteCtrl(HUX_ADAPTER_HANDLE Handle, UINT32 Control);
HUX_STATUS _HuxDornelFlashControlSSReadStatus(HUX_ADAPTER_HANDLE Handle, UINT8* Status);
HUX_STATUS _HuxDornelFlashControlSSWriteStatus(HUX_ADAPTER_HANDLE Handle, UINT8 Status);
HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeMenu(HUX_ADAPTER_HANDLE Handle, const SW_SEQ_OPCODE_MENU* Menu);
HUX_STATUS _HuxDornelFlashControlSSWriteOpcodeTypes(HUX_ADAPTER_HANDLE Handle, UINT16 Types);
HUX_STATUS _HuxDornelFlashControlSSInitCycle(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxDornelFlashControlSSCycle(HUX_ADAPTER_HANDLE Handle, UINT32 Budget);
HUX_STATUS _HuxDornelFlashControlGetFlashId(HUX_ADAPTER_HANDLE Handle, UINT16* FlashId);
HUX_STATUS _HuxDornelFlashSSTWriteEnable(HUX_ADAPTER_HANDLE Handle);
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
HUX_STATUS _HuxJornakAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS _HuxJornakReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                       HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxJornakWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK DisplayPercent);
BOOLEAN _HuxJornakIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS _HuxJornakGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer);
HUX_STATUS _HuxJornakGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize);
HUX_STATUS _HuxJornakGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                  UINT32 BufferSize, UINT32* ModuleSize);
HUX_STATUS _HuxJornakGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset);
HUX_STATUS _HuxJornakGetFlashModuleOffsetFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                    UINT32 BufferSize, UINT32* ModuleOffset);
HUX_STATUS _HuxJornakGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                             UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize);
BOOLEAN _HuxJornakIsFlashRegionProtected(HUX_ADAPTER_HANDLE Handle, UINT32 Start, UINT32 Size);
HUX_STATUS _HuxJornakWriteFlashRegionWithProtectionCheck(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                         UINT32 RegionOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxJornakReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 BufferSize);
HUX_STATUS _HuxJornakWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 ModuleOffset,
                                      UINT8* Buffer, UINT32* Size);
HUX_STATUS _HuxJornakUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize);
HUX_STATUS _HuxJornakWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxJornakWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                             HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxVerifyFlashJornak(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Buffer, UINT32 BufferSize,
                                 UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxVerifyNvmJornak(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                               HUX_FLASH_MODULES* FailModule, UINT32* FailOffset,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxOmbrelGetFlashVerifyStartOffset(HUX_ADAPTER_HANDLE Handle, UINT32* ImageStart);
HUX_STATUS _HuxJornakProtectMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
HUX_STATUS _HuxGandrelUpdateChecksumInImage(UINT8* Image);

// ---------------------------------------------------------------------------
// Queue resources (ombrel_txrx.cpp)
// ---------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxOmbrelResetAllTransmitBuffers(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxOmbrelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxOmbrelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
UINT32 _HuxOmbrelGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxOmbrelGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
