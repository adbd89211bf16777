// Hardware module 4, the queue-pair 10-gigabit family: the family's device
// record, the module's per-adapter interface record, and the adapter-layer
// routines the operation table and the module's own files share.
#pragma once

#include "core/device_i.h"
#include "layouts/mellis_queue_records.h"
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
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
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
// The NVM's software section, the second of its chain.
constexpr UINT16 kSwSection = 2;
// The data path.
constexpr HUX_STATUS kQueueInitFailed = 0xC86A8001u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr UINT32 kControlCqEntries = 32, kNicCqEntries = 66, kRingEntries = 32, kCeqEntries = 32;
constexpr UINT32 kWorkDoorbell = 0x40, kCompletionDoorbell = 0x44;
constexpr UINT32 kQueueStatus = 0x40;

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

// ---- the data path's software contexts (mellis_i_queues.cpp, mellis_txrx.cpp) -------------

// The one completion-event queue: its 32-entry ring and the context block
// kept for it.
struct MELLIS_SW_CEQ_CONTEXT {
    mellis_ceq_entry* BaseVirt;
    UINT64 BasePhysical;
    UINT32 Size;
    UINT32 Tail; // the next entry to look at
    mellis_ceq_context* CeqContext;
};

// A completion queue (index 0 the control queue's, 1 the NIC queue's).
struct MELLIS_SW_CQ_CONTEXT {
    MELLIS_SW_CEQ_CONTEXT* Ceq;
    UINT8* BaseVirt;
    UINT64 BasePhysical;
    UINT32 Size; // entries: 32 control, 66 NIC
    UINT32 Head;
    UINT32 Tail; // the next entry
    UINT32 Select;
    UINT32 Id;
    BOOLEAN CheckOverflow;
    mellis_cq_context* CompletionCtx;
};

// A send or receive ring of 32 work entries.
struct MELLIS_SW_WQ_CONTEXT {
    UINT8* BaseVirtual;
    UINT64 BasePhysical;
    UINT32 Size;
    UINT32 Head;
    UINT32 Tail; // the next entry to fill
    MELLIS_SW_CQ_CONTEXT* CQPtr;
};

// The NIC queue pair.
struct MELLIS_SW_QP_CONTEXT {
    UINT32 UnackedSqWqes;    // send entries posted and not yet completed
    UINT32 HeadUnackedSqWqe; // the oldest of them
    MELLIS_SW_WQ_CONTEXT SQ;
    UINT32* TxBufferIndex; // the pool buffer of each send entry
    MELLIS_SW_WQ_CONTEXT RQ;
    UINT64* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
    UINT32 QpId;
    UINT32 PciFunc;
    BOOLEAN ReceiveDataPending;
    mellis_nic_qp_context* QpContext;
    UINT64 QpCtxPhysicalAddress;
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
inline MELLIS_SW_QP_CONTEXT* MellisQpOf(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<MELLIS_SW_QP_CONTEXT*>(MellisInterfaceOf(Handle)->QpSwContext);
}
// The completion queue of index 0 (control) or 1 (NIC); nullptr before the
// software contexts exist.
inline MELLIS_SW_CQ_CONTEXT* MellisCqOf(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    auto* cqs = static_cast<MELLIS_SW_CQ_CONTEXT*>(MellisInterfaceOf(Handle)->CqSwContext);
    return cqs == nullptr ? nullptr : &cqs[Index];
}
inline MELLIS_SW_CEQ_CONTEXT* MellisCeqOf(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<MELLIS_SW_CEQ_CONTEXT*>(MellisInterfaceOf(Handle)->CeqSwContext);
}
inline mellis_hw* MellisHwOf(HUX_ADAPTER_HANDLE Handle) { return &MellisInterfaceOf(Handle)->Hw; }
// P: the port's register base in the indexed space.
inline UINT32 MellisPortBase(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<UINT32>(MellisHwOf(Handle)->lan_id) * hux_mellis::kPortStride;
}

// The module's own register and PHY accesses, through the public calls
// (their statuses are not looked at: the value read stays 0 on a failure).
namespace hux_mellis {

inline UINT32 IndexedRead(HUX_ADAPTER_HANDLE Handle, UINT32 Register) {
    UINT32 value = 0;
    (void)HuxReadIndexedMacRegister32(Handle, Register, &value);
    return value;
}

inline void IndexedWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Value) {
    (void)HuxWriteIndexedMacRegister32(Handle, Register, Value);
}

// Reads a register and writes it back with `Bits` set.
inline void IndexedSet(HUX_ADAPTER_HANDLE Handle, UINT32 Register, UINT32 Bits) {
    IndexedWrite(Handle, Register, IndexedRead(Handle, Register) | Bits);
}

inline UINT32 DirectRead(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

// A per-port clause-45 device: port x 32 + device, which lands on the PHY
// at the PHY's address | port.
inline UINT32 PortDevice(HUX_ADAPTER_HANDLE Handle, UINT32 Device) { return MellisHwOf(Handle)->lan_id * 32u + Device; }

inline UINT16 PhyRead(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register) {
    UINT16 value = 0;
    (void)HuxReadPhyRegister16Ex(Handle, Device, Register, &value);
    return value;
}

inline void PhyWrite(HUX_ADAPTER_HANDLE Handle, UINT32 Device, UINT32 Register, UINT16 Value) {
    (void)HuxWritePhyRegister16Ex(Handle, Device, Register, Value);
}

// The data path's DMA memory (rings, contexts, completions), reached
// through the OS layer's copies: plain copies where the memory is mapped
// into the process, the driver's otherwise.
inline void DmaWrite(void* Dma, const void* Source, UINT32 Bytes) { (void)HuxUtoKMemcpy(Dma, Source, Bytes); }
inline void DmaRead(void* Destination, const void* Dma, UINT32 Bytes) { (void)HuxKtoUMemcpy(Destination, Dma, Bytes); }
// The last word of each 16-byte NIC completion of a ring of `Entries`
// (at most 66), read in one copy.
inline void ReadNicCompletionWords(const UINT8* Ring, UINT32 Entries, UINT32* Words) {
    UINT32 ring[4 * kNicCqEntries];
    DmaRead(ring, Ring, Entries * 16);
    for (UINT32 i = 0; i < Entries; ++i)
        Words[i] = ring[4 * i + 3];
}

} // namespace hux_mellis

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

// Control queue, completion and event queues, NIC queue pair, start and
// teardown (mellis_i_queues.cpp).
// F: the port's first NIC queue id (16 for port 0, 18 for every other).
inline UINT32 MellisNicQueueId(HUX_ADAPTER_HANDLE Handle) { return MellisHwOf(Handle)->lan_id == 0 ? 16u : 18u; }
UINT32 _HuxMellisGetIndexfromQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxMellisStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisCreateSwQueueContextAndResource(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
HUX_STATUS _HuxMellisReinitializeSwQueueContext(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisDestroyAllSwContextAndResource(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisCreateControlQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Port);
HUX_STATUS _HuxMellisCreateCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 CeqId);
HUX_STATUS _HuxMellisCreateCEQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CeqId);
HUX_STATUS _HuxMellisCreateQueuePair(HUX_ADAPTER_HANDLE Handle, UINT32 QpId);
HUX_STATUS _HuxMellisDestroyQueuePair(HUX_ADAPTER_HANDLE Handle, UINT32 QpId);
HUX_STATUS _HuxMellisDestroyCompletionQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 CeqId);
HUX_STATUS _HuxMellisDestroyCEQueue(HUX_ADAPTER_HANDLE Handle, UINT32 CeqId);
HUX_STATUS _HuxMellisDestroyAllQueueAndHWContext(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisCheckCompletionForControlWqe(HUX_ADAPTER_HANDLE Handle, UINT32 Port, UINT32 Opcode,
                                                  BOOLEAN SkipCeq, UINT64* CompletionContext);
HUX_STATUS _HuxMellisCheckCompletionForNICWqe(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, BOOLEAN Send);
HUX_STATUS _HuxMellisCheckCompletionForReceiveWqe(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32* PacketLength);
HUX_STATUS _HuxMellisClearAllCeqe(HUX_ADAPTER_HANDLE Handle);
// The cookie V that names a completion queue towards the controller: the
// address of its context block, sign-extended to 64 bits, shifted right by
// one.
UINT64 _HuxMellisCompletionContextValue(const void* ContextBlock);

// Doorbells, transmit and receive (mellis_txrx.cpp).
void _HuxMellisPostTransmitWorktoHw(HUX_ADAPTER_HANDLE Handle, UINT32 QueueId, UINT32 Count);
void _HuxMellisPostReceiveWorktoHw(HUX_ADAPTER_HANDLE Handle, UINT32 QueueId, UINT32 Count);
void _HuxMellisPostCompletionEntriestoHw(HUX_ADAPTER_HANDLE Handle, UINT32 CqId, UINT32 Count);
UINT32 _HuxMellisGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxMellisGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxMellisGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Amount);
HUX_STATUS _HuxMellisSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxMellisSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxMellisSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxMellisSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxMellisAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
HUX_STATUS _HuxMellisAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData);
HUX_STATUS _HuxMellisAllocateReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Amount, void* CustomData,
                                                      UINT32 Queue);
HUX_STATUS _HuxMellisFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxMellisFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
void _HuxMellisFreeReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS _HuxMellisGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxMellisTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                         UINT32* Flags);
HUX_STATUS _HuxMellisTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags);
HUX_STATUS _HuxMellisTransmitDataOnQueueBase(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                             UINT32 Flags);
HUX_STATUS _HuxMellisLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxMellisTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxMellisReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32* Length,
                                        UINT32* ReceiveFlags);
HUX_STATUS _HuxMellisSetupTxRxResources(HUX_ADAPTER_HANDLE Handle);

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
