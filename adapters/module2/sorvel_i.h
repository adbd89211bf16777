// Hardware module 2, the first 10-gigabit family: the per-adapter interface
// record (the chip layer's device record first, the ring state and the
// statistics totals) and the routines the operation table and the family's
// diagnostics reach.
#pragma once

#include "core/device_i.h"
#include "module2.h"
#include "pladd_ee.h"
#include "pladd_hw.h"

namespace hux_sorvel {

constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr HUX_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
constexpr HUX_STATUS kFlashMissing = 0xC86A200Du;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kWrongModule = 0xC86A201Fu;
constexpr HUX_STATUS kTransmitTimedOut = 0xC86A2024u;
constexpr HUX_STATUS kNoPortBase = 0xC86A8002u;
constexpr HUX_STATUS kMappingFailed = 0xC86A8004u;

constexpr HUX_DEVICE_FAMILY kFamily = 2;
constexpr UINT32 kRegisterWindow = 0x20000;
constexpr UINT32 kLargestBuffer = 0x4000;
constexpr UINT32 kFifoBytes = 0x48000, kRxFifoBytes = 0x40000, kFifoDwords = kFifoBytes / 4;

// Registers of the module (byte offsets).
constexpr HUX_REGISTER kCtrl = 0x0000, kStatus = 0x0010, kEec = 0x0018, kMaxFrameSize = 0x0020;
constexpr HUX_REGISTER kIcr = 0x0080, kIms = 0x0090, kImc = 0x0098;
constexpr HUX_REGISTER kRctl = 0x0100, kTctl = 0x0600;
constexpr HUX_REGISTER kRdbal = 0x0118, kRdbah = 0x011C, kRdlen = 0x0120, kRdh = 0x0128, kRdt = 0x0130;
constexpr HUX_REGISTER kTdbal = 0x0608, kTdbah = 0x060C, kTdlen = 0x0610, kTdh = 0x0618, kTdt = 0x0620;
constexpr HUX_REGISTER kPauseTime = 0x0640;
constexpr HUX_REGISTER kRxFifoPage = 0x4058, kTxFifoPage = 0x4060, kRxFifoWindow = 0x5000, kTxFifoWindow = 0x6000;

constexpr UINT32 kHardwareCounters = 42;

} // namespace hux_sorvel

typedef struct {
    UINT64 TxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* TxDescVirtual;
    UINT32 TxDescCount;
    UINT32 TxOldestUsedDesc;
    UINT32 TxNextAvailDesc;
    UINT32 TxNumDescAvail;
    UINT64* TxBuffersPhysical;
    UINT8** TxBuffersVirtual;
    UINT32 TxBuffersCount;
} PLADD_TX_CONTROL_STRUCT;

typedef struct {
    UINT64 RxDescPhysical;
    HUX_GENERIC_DESCRIPTOR* RxDescVirtual;
    UINT32 RxDescCount;
    UINT32 RxDescTailIndex;
    UINT32 RxDescDoneCount;
    UINT64* RxBuffersPhysical;
    UINT8** RxBuffersVirtual;
    UINT32 RxNumBuffers;
} PLADD_RX_CONTROL_STRUCT;

typedef struct {
    pladd_hw Shared;
    PLADD_TX_CONTROL_STRUCT TxControl;
    PLADD_RX_CONTROL_STRUCT RxControl;
    UINT64 Statistics[PLADD_STATISTICS_REGISTERS];
    UINT64 StatisticsTotals[hux_sorvel::kHardwareCounters];
} HUX_PLADD_INTERFACE;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PLADD_TX_CONTROL_STRUCT) == 40);
static_assert(sizeof(PLADD_RX_CONTROL_STRUCT) == 36);
static_assert(sizeof(HUX_PLADD_INTERFACE) == 1148);
#endif

inline HUX_PLADD_INTERFACE* SorvelInterfaceOf(HUX_ADAPTER_HANDLE Handle) {
    return Handle == nullptr ? nullptr : static_cast<HUX_PLADD_INTERFACE*>(Handle->AdapterInterface);
}

// ---- initialisation, registers, flash, FIFO, start and stop (sorvel_i.cpp) ------------------------

HUX_STATUS _HuxSorvelInitializeAdapter(HUX_DEVICE_LOCATION Location, void* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
HUX_STATUS HuxSorvelReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelResetAdapter(HUX_ADAPTER_HANDLE Handle);
void _HuxSorvelInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);
HUX_STATUS _HuxSorvelSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
HUX_STATUS HuxSorvelReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS HuxSorvelWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS HuxSorvelReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS HuxSorvelWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
void* HuxSorvelGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR HuxSorvelGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);
HUX_MEDIA_TYPE _HuxSorvelGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSorvelGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
HUX_DEVICE_FAMILY _HuxSorvelGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSorvelSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxSorvelEnableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSorvelDisableFlashWrites(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress, HUX_PHYSICAL_ADDRESS* Physical);
UINT32 HuxSorvelGetFifoSize(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSorvelGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE Type, UINT32* Start, UINT32* End);
HUX_STATUS _HuxSorvelReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value);
BOOLEAN _HuxSorvelSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSorvelGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
HUX_STATUS _HuxSorvelDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
HUX_STATUS _HuxSorvelMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxSorvelInitHardware(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxKesperonSetupTxRxDefaults(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- link, PHY, NVM and statistics (sorvel_i_link.cpp) -------------------------------------------

HUX_STATUS HuxSorvelGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
HUX_STATUS HuxSorvelGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS HuxSorvelResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State);
BOOLEAN HuxSorvelHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* Value);
HUX_STATUS HuxSorvelSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 Value);
HUX_STATUS HuxSorvelReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS HuxSorvelWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value);
UINT32 HuxSorvelGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
HUX_STATUS _HuxSorvelSetPhyDevice(HUX_ADAPTER_HANDLE Handle, UINT32 Device);
HUX_STATUS HuxSorvelToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN On);
HUX_STATUS _HuxSorvelGetLoopbackMode(HUX_ADAPTER_STRUCTURE* Adapter, HUX_LOOPBACK_MODE* Mode);
void _HuxSorvelSetDefaultLinkSettings(HUX_LINK_SETTINGS* Settings);
void _HuxSorvelMapLinkSettingsToShared(const HUX_LINK_SETTINGS* Settings, pladd_hw* Hw);
void _HuxSorvelMapSharedToLinkSettings(const pladd_hw* Hw, HUX_LINK_SETTINGS* Settings);

HUX_STATUS HuxSorvelReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS HuxSorvelGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxSorvelReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value);
HUX_STATUS HuxSorvelWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value);
HUX_STATUS HuxSorvelUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS HuxSorvelWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                     BOOLEAN WriteMacAddress, UINT16* Current);

HUX_STATUS HuxSorvelGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize);
HUX_STATUS HuxSorvelClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
UINT32 _HuxSorvelGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);

// ---- rings (sorvel_txrx.cpp) --------------------------------------------------------------------------

HUX_STATUS HuxSorvelAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void* CustomData);
HUX_STATUS HuxSorvelAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void* CustomData);
HUX_STATUS HuxSorvelFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSorvelSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxSorvelSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxSorvelSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxSorvelTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                         UINT32* Flags);
HUX_STATUS _HuxSorvelTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags);
HUX_STATUS _HuxSorvelTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Descriptor);
HUX_STATUS _HuxSorvelTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                      UINT32 Length, UINT32* Flags, void* Descriptor);
HUX_STATUS _HuxSorvelReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32* Length,
                                        UINT32* Flags);
HUX_STATUS _HuxSorvelReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer,
                                                     UINT32* Length, UINT32* Flags, void* Descriptor);
HUX_STATUS _HuxSorvelGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxSorvelGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS HuxSorvelGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS HuxSorvelGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxSorvelGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxSorvelGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxSorvelLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxSorvelTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
void _HuxSorvelSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSorvelSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxSorvelSetupTxRxResources(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxSorvelGiveRxDescToHardware(HUX_ADAPTER_STRUCTURE* Adapter);
