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

HUX_STATUS _HuxOmbrelWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                      BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
HUX_STATUS _HuxIBrisletWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                        BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
HUX_STATUS _HuxOmbrelWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                              BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                              UINT32 EepromImageDataSize);
HUX_STATUS _HuxOmbrelWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite,
                                                UINT32 ImageToWriteSize, BOOLEAN WriteToEeprom,
                                                UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                                void* ProtectedBlockList, UINT16 ProtectedBlocksCount);
// Whole-image helpers present but called by nothing: fill the alternate MAC
// addresses (three words per LAN function) with 0xFFFF.
HUX_STATUS _HuxClearAlternateMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
HUX_STATUS _HuxClearAlternateMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle);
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
HUX_STATUS _HuxOmbrelVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxOmbrelIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle);
// The size word of the types that keep it read-only, written through the
// firmware's unlock; the unlock's firmware patch (words 0x200-0x243).
HUX_STATUS _HuxITrelvishWriteWord12h(HUX_ADAPTER_HANDLE Handle, UINT16 Value, UINT32 EepromSize);
#define OMBREL_SIZE_WORD_PATCH_WORDS 68u
#define OMBREL_SIZE_WORD_PATCH_FIRST 0x200u
// The patch the unlock writes (NULL: none known, the unlock refuses).
void _HuxITrelvishSetSizeWordPatch(const UINT16* Patch);
HUX_STATUS _HuxITrelvishEraseEepromImage(HUX_ADAPTER_HANDLE Handle);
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
HUX_STATUS _HuxOmbrelGetOtpVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
// The on-die NVM version text of a version record ("%d%d.%d-%d").
void _HuxOmbrelFormatOtpVersion(const struct tarsk_fw_version* Record, CHAR* Version);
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
// The whole-flash erase and image write of the two types whose flash also
// holds the NVM.
HUX_STATUS _HuxOmbrelMorventEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSollimarEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOmbrelSollimarWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                             HUX_WRITE_FLASH_CALLBACK Callback);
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
// One-time-programmable NVM of the on-die-NVM types (ombrel_otp.cpp)
// ---------------------------------------------------------------------------

// The value of OTP write control 0x12324 that arms programming (the
// controller's fixed write enable); 0 disarms it.
#define OMBREL_OTP_WRITE_ENABLE 0x0000A5A5u
#define HUX_OTP_ACCESS_FAILED 0xC86A1009u

HUX_STATUS _HuxJornakInitializeOtp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxJornakIsOtpAvailable(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Available);
HUX_STATUS _HuxJornakReadOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32* Buffer);
HUX_STATUS _HuxJornakWriteOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, UINT32 Buffer);
HUX_STATUS _HuxJornakGetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN* LockBit);
HUX_STATUS _HuxJornakSetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 ByteOffset, BOOLEAN LockBit);
HUX_STATUS _HuxJornakGetOtpProtectionStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* ProtectingEnabled);
HUX_STATUS _HuxJornakWriteOtpToShadowRam(HUX_ADAPTER_HANDLE Handle, UINT8* DataBuffer, UINT32 NoOfBytesInBuffer);
HUX_STATUS _HuxJornakPoolOnOtpWriteState(HUX_ADAPTER_HANDLE Handle, UINT32 PooledFlags, UINT32 PatternToMatch,
                                         UINT32 Timeout, UINT32 PoolingStep);
HUX_STATUS _HuxJornakWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);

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
