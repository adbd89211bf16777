// Hardware module 4, the queue-pair 10-gigabit family: the family's device
// record, the module's per-adapter interface record, and the adapter-layer
// routines the operation table and the module's own files share.
#pragma once

#include "core/device_i.h"
#include "module4.h"

// ---- status codes the module answers ----------------------------------------------------

namespace hux_mellis {

constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr HUX_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr HUX_STATUS kFlashImageBad = 0xC86A2010u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kWrongModule = 0xC86A201Fu;
constexpr HUX_STATUS kNotSupported = 0xC86A2026u;
constexpr HUX_STATUS kEepromReadFailed = 0xC86A2029u;
constexpr HUX_STATUS kChecksumMismatch = 0xC86A202Au;
// The flash controller's own answers, passed on unchanged.
constexpr HUX_STATUS kFlashUnknownOpcode = static_cast<HUX_STATUS>(-24);
constexpr HUX_STATUS kFlashFifoNotIdle = static_cast<HUX_STATUS>(-25);

constexpr HUX_DEVICE_FAMILY kFamily = 4;
constexpr UINT32 kRegisterWindow = 4096;

// Direct registers.
constexpr UINT32 kNvmCommand = 0x20, kNvmData = 0x24, kFlashCommand = 0x28, kFlashData = 0x2C;
constexpr UINT32 kMacControl = 0x30;
constexpr UINT32 kWindowIndex = 0x50, kWindowData = 0x54;
// Indexed registers (port registers at P + offset, P = port x 0x200).
constexpr UINT32 kPortStride = 0x200;
constexpr UINT32 kTransmitEnable = 0x2000, kPhyInterface = 0x2004, kPortSetup8 = 0x2008, kReceiveEnable = 0x200C;
constexpr UINT32 kPortSetup = 0x2010, kMacReset = 0x2808;
constexpr UINT32 kMdioFrame = 0x2084, kMdioDone = 0x21F0;

} // namespace hux_mellis

// ---- the family's device record ------------------------------------------------------------

enum mellis_mac_type : UINT32 { mellis_mac_unknown = 0, mellis_mac_wistrane = 1 };

enum mellis_eep_phy_type : UINT32 {
    mellis_phy_none = 0,
    mellis_phy_type_cx4 = 1,
    mellis_phy_type_1g = 2,
    mellis_phy_type_rostavan = 3,
    mellis_phy_type_sirvolen = 4,
    mellis_phy_type_tembrock_1g = 5,
    mellis_phy_type_tembrock_10g = 6,
    mellis_phy_type_ulvarra = 7,
    mellis_phy_type_sfp_d = 8,
    mellis_phy_type_vindrel_key_kr = 9,
    mellis_phy_unknown = 10,
};

enum mellis_eeprom_type : UINT32 { mellis_eeprom_uninitialized = 0, mellis_eeprom_spi = 1, mellis_eeprom_none = 2 };

struct mellis_mac_info {
    mellis_mac_type type;
    UINT8 addr[6];
    UINT8 perm_addr[6];
    BOOLEAN autoneg;
    BOOLEAN autoneg_succeeded;
};

struct mellis_phy_info {
    mellis_eep_phy_type type;
    UINT32 addr;
    UINT32 id;
    UINT32 revision;
    UINT32 media_type;
    BOOLEAN reset_disable;
    BOOLEAN clause22;
    UINT32 autoneg_advertised;
    BOOLEAN autoneg_wait_to_complete;
    BOOLEAN loopback_supported;
};

// The section starts are word offsets computed from NVM contents; they are
// kept in 32 bits so that a chain that runs past the NVM's end stays past
// it (and is refused by the word range check) instead of wrapping round to
// a word inside it.
struct mellis_eeprom_info {
    mellis_eeprom_type type;
    UINT16 word_size;
    UINT32 fw_section_start;
    UINT32 sw_section_start;
    UINT32 ma_section_start;
    UINT32 ro_section_start;
    UINT32 fn_section_start;
};

// The statistics: 19 counters of 64 bits.
struct mellis_hw_stats {
    UINT64 crcerrs, rlec, gprc, bprc, mprc, gorc, ruc, rjc, roc, rpc, rscec, tpr, tpt, gotc, gptc, tec, mptc, bptc, tpc;
};
static_assert(sizeof(mellis_hw_stats) == 152);

struct mellis_hw {
    UINT8* hw_addr;
    HUX_ADAPTER_STRUCTURE* back;
    mellis_mac_info mac;
    mellis_phy_info phy;
    mellis_eeprom_info eeprom;
    mellis_hw_stats HwStats; // declared; the interface record's HwStats counts
    UINT16 device_id;
    UINT16 vendor_id;
    UINT16 subsystem_device_id;
    UINT16 subsystem_vendor_id;
    UINT8 lan_id;
    UINT8 revision_id;
    BOOLEAN adapter_stopped;
};

struct HUX_MELLIS_INTERFACE {
    mellis_hw Hw;
    UINT32 SwWordOffset;
    UINT32 NumberOfTxQueues;
    UINT32 NumberOfRxQueues;
    UINT32 CurrentTxQueue;
    UINT32 CurrentRxQueue;
    UINT32 TxFifoSize;
    UINT32 RxFifoSize;
    HUX_LOOPBACK_MODE LoopbackMode;
    void* QpSwContext;
    void* CqSwContext;
    void* CeqSwContext;
    void* CqpContext;
    void* CqpBaseVirtual;
    UINT32 Cqptail;
    mellis_hw_stats HwStats;
};

inline HUX_MELLIS_INTERFACE* MellisInterfaceOf(HUX_ADAPTER_HANDLE Handle) {
    return Handle == nullptr ? nullptr : static_cast<HUX_MELLIS_INTERFACE*>(Handle->AdapterInterface);
}
inline mellis_hw* MellisHwOf(HUX_ADAPTER_HANDLE Handle) { return &MellisInterfaceOf(Handle)->Hw; }
// P: the port's register base in the indexed space.
inline UINT32 MellisPortBase(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<UINT32>(MellisHwOf(Handle)->lan_id) * hux_mellis::kPortStride;
}

// ---- adapter layer (mellis_i.cpp) --------------------------------------------------------------

HUX_STATUS _HuxMellisInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
HUX_STATUS _HuxMellisReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisResetAdapter(HUX_ADAPTER_HANDLE Handle);
void _HuxMellisInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);
HUX_DEVICE_FAMILY _HuxMellisGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);

// Registers, scripts and statistics (mellis_i_registers.cpp).
HUX_STATUS _HuxMellisReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxMellisWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS _HuxMellisReadIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32* Value);
HUX_STATUS _HuxMellisWriteIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value);
UINT32 _HuxMellisGetRegIndex(HUX_ADAPTER_HANDLE Handle, UINT32 Register);
void* _HuxMellisGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxMellisStopAdapter(HUX_ADAPTER_HANDLE Handle);
void _HuxMellisResetHw(HUX_ADAPTER_HANDLE Handle);
void _HuxMellisMacInitScriptPreQueueCreation(HUX_ADAPTER_HANDLE Handle);
void _HuxMellisMacInitScript(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
HUX_STATUS _HuxMellisGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize);
HUX_STATUS _HuxMellisClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);

// Link, loopback and link settings (mellis_i_link.cpp).
HUX_STATUS _HuxMellisGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
HUX_MEDIA_TYPE _HuxMellisGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxMellisGetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LOOPBACK_MODE* Mode);
HUX_STATUS _HuxMellisGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
BOOLEAN _HuxMellisHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxMellisSetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxMellisResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State);
HUX_STATUS _HuxMellisSetupDefaultLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);

// NVM (mellis_eeprom.cpp).
HUX_STATUS _HuxMellisInitializeEepromInfo(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
UINT32 _HuxMellisGetEepromSectionStartOffset(HUX_ADAPTER_HANDLE Handle, UINT16 Section);
HUX_STATUS _HuxMellisReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value);
HUX_STATUS _HuxMellisWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Data);
HUX_STATUS _HuxMellisVerifyEepromSignature(HUX_ADAPTER_HANDLE Handle, UINT16 Section);
HUX_STATUS _HuxMellisUpdateEepromSwSignature(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisCalculateEepromSwChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS _HuxMellisVerifyEepromSwChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisUpdateEepromSwChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxMellisWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE Type, UINT8* MacAddress);
void _HuxMellisWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords);
HUX_STATUS _HuxMellisWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords,
                                      BOOLEAN WriteMacAddress, UINT16* Current);
HUX_STATUS _HuxMellisWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageWords,
                                              BOOLEAN WriteMacAddress, UINT16* Buffer, UINT32 BufferWords);

// PHY (mellis_phy.cpp).
HUX_STATUS _HuxMellisIdentifyPhy(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxMellisGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxMellisWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS _HuxMellisReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Device, HUX_REGISTER Register,
                                         UINT16* Value);
HUX_STATUS _HuxMellisWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Device, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS _HuxMellisGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
HUX_STATUS _HuxMellisInitializePhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisResetPhy(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxMellisCheckPhyFwHeartbeat(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisInit10gbPhyFw(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisInit1gbPhyFw(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisReset1gbPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisSet1gbPhyLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);

// SPI flash (mellis_flash.cpp).
HUX_STATUS _HuxMellisMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxMellisGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS _HuxMellisGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxMellisGetFlashChipIdString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Length);
HUX_STATUS _HuxMellisReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxMellisReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxMellisReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS _HuxMellisWriteFlashCommand(HUX_ADAPTER_HANDLE Handle, UINT8 Opcode, UINT32 Data);
HUX_STATUS _HuxMellisReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 Start, UINT32 Dwords, UINT32* Out);
HUX_STATUS _HuxMellisWriteFlashData(HUX_ADAPTER_HANDLE Handle, const UINT32* Source, UINT32 Destination, UINT32 Dwords);
HUX_STATUS _HuxMellisEraseEntireFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisEraseFlashSectors(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 ImageSize, UINT8 Opcode,
                                       UINT32 SectorSize);
HUX_STATUS _HuxMellisWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                     HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxMellisReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                    HUX_WRITE_FLASH_CALLBACK Progress);
