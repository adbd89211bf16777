// Hardware module 1, the 100-megabit family: the records the adapter layer
// keeps (the per-adapter interface record, the command block and receive
// descriptor rings, the configure byte map, the statistics) and the
// routines the operation table and the family's diagnostics reach.
#pragma once

#include "core/device_i.h"
#include "module1.h"

namespace hux_fennic {

// The codes share the prefix 0xC86A and differ in the low sixteen bits. Callers compare whole
// values, as in kTimeout at 0xC86A0004 against kTransmitTimedOut at 0xC86A2024, so two similar
// conditions stay distinguishable.
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kNotImplemented = 0xC86A0003u;
constexpr HUX_STATUS kTimeout = 0xC86A0004u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kStartRequired = 0xC86A2003u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kNoLink = 0xC86A2008u;
constexpr HUX_STATUS kEepromIndexBad = 0xC86A200Au;
constexpr HUX_STATUS kEepromImageBad = 0xC86A200Bu;
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
constexpr HUX_STATUS kFlashMissing = 0xC86A200Du;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
constexpr HUX_STATUS kHardwareFailure = 0xC86A2019u;
constexpr HUX_STATUS kWrongModule = 0xC86A201Fu;
constexpr HUX_STATUS kFrameClipped = 0xC86A2022u;
constexpr HUX_STATUS kNoReceivePending = 0xC86A2023u;
constexpr HUX_STATUS kTransmitTimedOut = 0xC86A2024u;
constexpr HUX_STATUS kMappingFailed = 0xC86A8004u;

constexpr HUX_DEVICE_FAMILY kFamily = 1;

// The CSRs (byte offsets).
constexpr UINT32 kCsrBytes = 32;
// These four are single bytes side by side, so a 16-bit read at 0x00 returns kStatus in the low
// half and kInterruptStatus in the high half. A 16-bit write at 0x02 would change the interrupt
// mask along with the command.
constexpr HUX_REGISTER kStatus = 0x00, kInterruptStatus = 0x01, kCommandByte = 0x02, kInterruptMask = 0x03;
// kFlashControl and kEepromControl are two bytes apart, so a 32-bit access at 0x0C spans both.
// Keep accesses to them at 16 bits or less.
constexpr HUX_REGISTER kGeneralPointer = 0x04, kPort = 0x08, kFlashControl = 0x0C, kEepromControl = 0x0E;
constexpr HUX_REGISTER kMdiControl = 0x10, kLinkChanged = 0x18, kGeneralControl = 0x1C, kGeneralStatus = 0x1D;

// Controller commands (CSR 0x02).
constexpr UINT8 kRuStart = 0x01, kRuAbort = 0x04, kRuLoadBase = 0x06, kCuStart = 0x10, kCuResume = 0x20;
// Command unit codes occupy the upper four bits and receive unit codes the lower three, so the
// value alone tells which unit it addresses: 0x60 loads the command unit base, 0x06 the receive
// unit base.
constexpr UINT8 kLoadDumpAddress = 0x40, kCuLoadBase = 0x60, kDumpAndReset = 0x70;

// The status word's units.
constexpr UINT16 kRuReady = 0x10, kRuNoResources = 0x08;

// Command block commands and bits.
constexpr UINT16 kCbNop = 0, kCbStationAddress = 1, kCbConfigure = 2, kCbTransmit = 4;
// kCbEndOfList and kCbComplete have the same value but belong to different words: the first goes
// into Command, the second is looked for in Status. A transmit block that suspends afterwards
// carries 4 | 0x4000 = 0x4004 in Command.
constexpr UINT16 kCbSuspend = 0x4000, kCbEndOfList = 0x8000, kCbComplete = 0x8000;

// The two PHYs of an outside vendor with their own link, LED and reset paths.
constexpr UINT32 kOutsidePhyA = 0x00154061, kOutsidePhyB = 0x004DD061;
// All 32 bits must match, including the lowest ones, so an id of 0x00154062 is not accepted
// although it differs from kOutsidePhyA by one digit.
inline bool IsOutsideVendorPhy(UINT32 Id) { return Id == kOutsidePhyA || Id == kOutsidePhyB; }

// With the block sizes below, the default rings take 64 * 2048 = 131072 bytes for commands and 256
// * 2064 = 528384 bytes for receive descriptors.
constexpr UINT32 kDefaultCommandBlocks = 64, kDefaultReceiveDescriptors = 256;
// These sizes have to agree with the structures: 2048 is sizeof(PELK_COMMAND_BLOCK), and 2064 is
// the 16 bytes ahead of the receive buffer plus its 2048. A 1518-byte frame therefore fits in one
// block or one descriptor without chaining.
constexpr UINT32 kBlockBytes = 2048, kRfdBytes = 2064, kRfdBufferBytes = 2048, kLargestFrame = 1518;
// 184 is the size of the 64-bit totals and 84 that of the full hardware dump. Offset 64 is the end
// of sixteen 32-bit counters, where the short dump format puts its completion word; the full
// record has CommandComplete at offset 80 instead.
constexpr UINT32 kStatisticsAreaBytes = 184, kDumpBytes = 84, kDumpCompletionOffset = 64;
constexpr UINT32 kDumpComplete = 0xA007;

} // namespace hux_fennic

// ---- command blocks and receive frame descriptors in DMA memory ----------------------------

typedef struct {
    // The controller writes this word through DMA when it finishes, so software must clear it
    // before handing the block over; a stale kCbComplete would look like an immediate success.
    UINT16 Status;
    // The operation number sits in the low bits and the control flags in the high ones, so they
    // are combined with OR. This word should be complete before the controller can reach the
    // block.
    UINT16 Command;
    // Bus address of the next block, relative to the base loaded with kCuLoadBase or kRuLoadBase.
    // It has 32 bits while KernelPhysical has 64, so the ring must lie where base plus Link can
    // reach it.
    UINT32 Link;
} PELK_COMMAND_BLOCK_HEADER;
static_assert(sizeof(PELK_COMMAND_BLOCK_HEADER) == 8);

// Transmit parameters that follow the common header. The frame itself is stored behind them, so
// one block carries both the command and its data.
typedef struct {
    UINT32 TbdArray;
    UINT16 TcbByteCount;
    // Amount of frame data that must be in the transmit FIFO before sending begins, counted in
    // units of 8 bytes. Too low a value risks an underrun on a busy bus.
    UINT8 Threshold;
    UINT8 TbdNumber;
    // 2032 is what remains of the 2048-byte block after the 8-byte header and the 8 bytes of
    // transmit fields. The largest frame, 1518 bytes, leaves 514 bytes unused.
    UINT8 ImmediateData[2032];
} PELK_TRANSMIT_CB;

typedef struct {
    PELK_COMMAND_BLOCK_HEADER Header;
    // Two views of the same bytes behind the header. Body serves commands with a plain payload,
    // such as the 32-byte configure map; writing through one view overwrites what the other shows.
    union {
        UINT8 Body[2040];
        PELK_TRANSMIT_CB Transmit;
    };
} PELK_COMMAND_BLOCK;
static_assert(sizeof(PELK_COMMAND_BLOCK) == 2048);
// The controller reads these fields at fixed offsets, so the assertions stop the build if a field
// is inserted, resized or padded. Transmit starts at 8, hence 8 + 0 for TbdArray and 8 + 4 for
// TcbByteCount.
static_assert(offsetof(PELK_COMMAND_BLOCK, Transmit) + offsetof(PELK_TRANSMIT_CB, TbdArray) == 8);
static_assert(offsetof(PELK_COMMAND_BLOCK, Transmit) + offsetof(PELK_TRANSMIT_CB, TcbByteCount) == 12);
static_assert(offsetof(PELK_COMMAND_BLOCK, Transmit) + offsetof(PELK_TRANSMIT_CB, Threshold) == 14);
static_assert(offsetof(PELK_COMMAND_BLOCK, Transmit) + offsetof(PELK_TRANSMIT_CB, TbdNumber) == 15);
static_assert(offsetof(PELK_COMMAND_BLOCK, Transmit) + offsetof(PELK_TRANSMIT_CB, ImmediateData) == 16);

// Starts with the same header as a command block, so Status, Command and Link work alike in both
// rings. The buffer follows at offset 16 in the same allocation, so no separate data buffer has to
// be mapped.
typedef struct {
    PELK_COMMAND_BLOCK_HEADER Header;
    UINT32 RbdAddress;
    // Filled in by the controller. The top two bits are flags and the length is in the lower
    // fourteen, so mask with 0x3FFF before using it as a byte count.
    UINT16 ActualSize;
    // Capacity offered to the controller, set by software before the descriptor is handed over. It
    // must not exceed the 2048 bytes of Buffer, or reception could run into the following memory.
    UINT16 Size;
    UINT8 Buffer[2048];
} PELK_RFD;
static_assert(sizeof(PELK_RFD) == 2064);
static_assert(offsetof(PELK_RFD, RbdAddress) == 8 && offsetof(PELK_RFD, ActualSize) == 12);
static_assert(offsetof(PELK_RFD, Size) == 14 && offsetof(PELK_RFD, Buffer) == 16);

// ---- the rings in host memory --------------------------------------------------------------

typedef struct _PELK_CB {
    // Bus address of the memory that KernelVirtual points to. The controller is given this one and
    // the processor uses the other; the two must describe the same block.
    UINT64 KernelPhysical;
    PELK_COMMAND_BLOCK* KernelVirtual;
    UINT32 TxBytes;
    UINT8* LoadedPacket;
    UINT32 LoadedPacketSize;
    // Host pointers that run parallel to the Link addresses in DMA memory. They let software walk
    // the ring without turning a bus address back into a virtual one, so both chains must keep the
    // same order.
    struct _PELK_CB* Next;
    struct _PELK_CB* Previous;
} PELK_CB;

typedef struct _PELK_RX {
    UINT64 KernelPhysical;
    PELK_RFD* KernelVirtual;
    struct _PELK_RX* Next;
    struct _PELK_RX* Previous;
} PELK_RX;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PELK_CB) == 32);
// 20 is the 8-byte address plus three 4-byte pointers. It holds only where a 64-bit member needs
// no more than 4-byte alignment; with 8-byte alignment the structure would be padded to 24.
static_assert(sizeof(PELK_RX) == 20);
#endif

// ---- the configure byte map ----------------------------------------------------------------

typedef struct {
    // Number of map bytes the controller is to take, so settings beyond that count have no effect.
    // Throughout the map the field declared first must land in the lowest bits: a ByteCount of 22
    // gives 0x16.
    UINT8 ByteCount : 6, Pad0 : 2;
    UINT8 RxFifoLimit : 4, TxFifoLimit : 3, Pad1 : 1;
    UINT8 AdaptiveIfs;
    UINT8 MwiEnable : 1, TypeEnable : 1, ReadAlignEnable : 1, TermWriteCacheLine : 1, Pad3 : 4;
    UINT8 RxDmaMaxCount : 7, Pad4 : 1;
    // DmaMaxCountEnable is the top bit of this byte, and the maximum counts here and in the
    // preceding byte matter only when it is set.
    UINT8 TxDmaMaxCount : 7, DmaMaxCountEnable : 1;
    // StandardStatCounter decides the dump format: set, the controller writes the sixteen basic
    // counters; clear, it goes on to the flow control ones. Whoever waits for a dump must look for
    // the completion word where the chosen format puts it.
    UINT8 LateScbUpdate : 1, DirectRxDma : 1, TcoStatsEnable : 1, CnaIntr : 1, StandardTcb : 1, StandardStatCounter : 1,
        RxDiscardOverruns : 1, RxSaveBadFrames : 1;
    UINT8 RxDiscardShortFrames : 1, TxUnderrunRetry : 2, Pad7 : 2, RxExtendedRfd : 1, TxTwoFramesInFifo : 1,
        TxDynamicTbd : 1;
    // The two used bits are at opposite ends of the byte: MiiMode alone is 0x01, CsmaDisabled
    // alone is 0x80.
    UINT8 MiiMode : 1, Pad8 : 6, CsmaDisabled : 1;
    UINT8 RxTcpudpChecksum : 1, Pad9 : 3, VlanArpTco : 1, LinkStatusWake : 1, ArpWake : 1, McMatchWake : 1;
    // Loopback takes the top two bits, so a value of 1 appears as 0x40 in the raw byte and 3 as
    // 0xC0. Zero is normal operation.
    UINT8 Pad10 : 3, NoSourceAddrInsertion : 1, PreambleLength : 2, Loopback : 2;
    UINT8 LinearPriority : 3, Pad11 : 5;
    // Ifs is the gap between frames in units of 16 bit times. A value of 6 gives 6 * 16 = 96 bit
    // times, the Ethernet minimum, and shows as 0x60 in the raw byte.
    UINT8 LinearPriorityMode : 1, Pad12 : 3, Ifs : 4;
    UINT8 IpAddroLo;
    UINT8 IpAddrHi;
    // BroadcastDisabled has inverted sense, so a zeroed byte still accepts broadcasts while
    // leaving promiscuous reception off.
    UINT8 PromiscuousMode : 1, BroadcastDisabled : 1, WaitAfterWin : 1, Pad15_1 : 1, IgnoreUlBit : 1, Crc16Bit : 1,
        Pad15_2 : 1, CrsOrCdt : 1;
    // Low half of a 16-bit delay whose high half is in the next byte: 0x1234 is stored as 0x34
    // here and 0x12 there. Change both together.
    UINT8 FcDelayLo;
    UINT8 FcDelayHi;
    // With RxCrcTransfer set the four checksum bytes are stored with the frame and count in its
    // length, so code that compares lengths has to allow for them.
    UINT8 RxStripping : 1, TxPadding : 1, RxCrcTransfer : 1, RxLongOk : 1, FcPriorityThreshold : 3, Pad18 : 1;
    // MagicPacketDisable and FcDisable switch something off when set, unlike their neighbours, so
    // clearing the byte leaves both functions enabled. FullDuplexForce is 0x40 and FullDuplexPin
    // 0x80.
    UINT8 AddrWake : 1, MagicPacketDisable : 1, FcDisable : 1, FcRestop : 1, FcRestart : 1, FcReject : 1,
        FullDuplexForce : 1, FullDuplexPin : 1;
    UINT8 Pad20_1 : 5, FcPriorityLocation : 1, MultiIa : 1, Pad20_2 : 1;
    UINT8 Pad21_1 : 3, MulticastAll : 1, Pad21_2 : 4;
    UINT8 RxD102RxMode : 1, RxVlanStrip : 1, IpMcastFilter : 1, Type5PktOffloadDisable : 1, Pad22 : 4;
    UINT8 Pad23_1 : 2, DesDisable : 1, PacketCountEnable : 1, OverrunRxReset : 1, Pad23_2 : 3;
    // Fills bytes 24 to 31, bringing the map to the 32 bytes asserted below.
    UINT8 Pad24_32[8];
} PELK_CONFIGURE;
static_assert(sizeof(PELK_CONFIGURE) == 32);

// ---- statistics ------------------------------------------------------------------------------

typedef struct {
    // Written by the controller, so order and width are fixed. These nineteen counters take 76
    // bytes, the two 16-bit ones bring that to 80, and the completion word ends the record at 84.
    UINT32 XmtGoodFrames, XmtMaxCollisions, XmtLateCollisions, XmtUnderruns, XmtLostCRS, XmtDeferred,
        XmtSingleCollision, XmtMultCollisions, XmtTotalCollisions, RcvGoodFrames, RcvCrcErrors, RcvAlignmentErrors,
        RcvResourceErrors, RcvOverrunErrors, RcvCdtErrors, RcvShortFrames, FcXmtPause, FcRcvPause, FcRcvUnsupported;
    UINT16 XmtTcoFrames, RcvTcoFrames;
    // Must be cleared before a dump is requested. The counters may be read only after the
    // controller has written its completion value here.
    UINT32 CommandComplete;
} PELK_KERNEL_HW_STATS;
static_assert(sizeof(PELK_KERNEL_HW_STATS) == 84);

// Running totals in host memory. kDumpAndReset zeroes the hardware counters, so each such dump
// holds just the growth since the last one and has to be added, not copied. The fields are 64 bits
// wide, so the dump record cannot be copied over them as a block.
typedef struct {
    UINT64 XmtGoodFrames, XmtMaxCollisions, XmtLateCollisions, XmtUnderruns, XmtLostCRS, XmtDeferred,
        XmtSingleCollision, XmtMultCollisions, XmtTotalCollisions, RcvGoodFrames, RcvCrcErrors, RcvAlignmentErrors,
        RcvResourceErrors, RcvOverrunErrors, RcvCdtErrors, RcvShortFrames, FcXmtPause, FcRcvPause, FcRcvUnsupported,
        XmtTcoFrames, RcvTcoFrames, TotalBytesTransmitted, TotalBytesReceived;
} PELK_STATISTICS;
// 23 fields of 8 bytes: the 21 counters of the hardware record plus the two byte totals, which the
// dump does not supply and software must count itself.
static_assert(sizeof(PELK_STATISTICS) == 184);

// ---- the per-adapter interface record ---------------------------------------------------------

typedef struct {
    PELK_STATISTICS Statistics;
    // Points to memory the controller writes by DMA, so its contents are a snapshot from the last
    // completed dump, while Statistics above keeps the sums.
    PELK_KERNEL_HW_STATS* StatisticsDumpArea;
    PELK_RX* RxRingHead;
    // Position in the receive ring, separate from the head so that the ring can still be walked
    // from its start.
    PELK_RX* RxToProcess;
    PELK_CB* CbRingHead;
    // Oldest block still to be reclaimed. It trails CbToSend around the ring, and the distance
    // between the two determines how many blocks are free; advancing it past an unfinished block
    // would let that block be overwritten in use.
    PELK_CB* CbToCleanUp;
    PELK_CB* CbToSend;
    UINT16 PauseTime;
    UINT16 RequestedPauseTime;
    BOOLEAN AdapterStarted;
    BOOLEAN ReceiveUnitRunning;
    BOOLEAN CommandUnitRunning;
    UINT16 EepromSize;
    BOOLEAN HardwareResetDone;
    // Host copy of the settings. A configure command transfers the map as a whole, so changing one
    // bit means editing this copy and sending it again; otherwise the other settings would be
    // lost.
    PELK_CONFIGURE ConfigByteMap;
    UINT32 LoopbackMode;
} HUX_PELK_INTERFACE;
#if UINTPTR_MAX == 0xFFFFFFFFu
// On 32-bit builds: 184 for the totals, 24 for six pointers, 4 for the pause times, then flags and
// EEPROM size up to 219, the map up to 251, one byte of padding and 4 for LoopbackMode, giving
// 256.
static_assert(sizeof(HUX_PELK_INTERFACE) == 256);
#endif

// A command block builder: fills the block (host copy) from the data.
typedef HUX_STATUS (*HUX_MORVICK_CONFIG_FUNC)(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data,
                                              UINT32 Length);

// Returns null both for a null handle and for an adapter without an interface record, so one check
// covers both. The cast is not verified: the handle must belong to this family, or the memory is
// read with the wrong layout.
inline HUX_PELK_INTERFACE* FennicInterfaceOf(HUX_ADAPTER_HANDLE Handle) {
    return Handle == nullptr ? nullptr : static_cast<HUX_PELK_INTERFACE*>(Handle->AdapterInterface);
}

// ---- entry, initialisation, registers and flash (fennic_i.cpp) ------------------------------

HUX_STATUS _HuxFennicInitializeAdapter(HUX_DEVICE_LOCATION Location, void* Device, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags);
HUX_STATUS _HuxFennicReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);
HUX_STATUS _HuxFennicSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
void* _HuxFennicGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR _HuxFennicGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8* Value);
HUX_STATUS _HuxFennicReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16* Value);
HUX_STATUS _HuxFennicReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxFennicWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8 Value);
HUX_STATUS _HuxFennicWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16 Value);
HUX_STATUS _HuxFennicWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
// The port variants have the same signatures as the memory-mapped ones above, so either set can
// fill the same function pointers and callers need not know which access mode is active.
HUX_STATUS _HuxFennicReadMacRegisterIo8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8* Value);
HUX_STATUS _HuxFennicReadMacRegisterIo16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16* Value);
HUX_STATUS _HuxFennicReadMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxFennicWriteMacRegisterIo8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8 Value);
HUX_STATUS _HuxFennicWriteMacRegisterIo16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16 Value);
HUX_STATUS _HuxFennicWriteMacRegisterIo32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_MEDIA_TYPE _HuxFennicGetMediaType(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxFennicGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
HUX_STATUS _HuxFennicEnableFlashWrite(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicDisableFlashWrite(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxFennicGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxFennicSetMacIdFromPci(HUX_ADAPTER_STRUCTURE* Adapter);
BOOLEAN _HuxITalvoneIsGostrel(HUX_ADAPTER_STRUCTURE* Adapter, HUX_MAC_TYPE* MacType);
BOOLEAN _HuxFennicIsMiniPciComboDevice(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxFennicGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
HUX_STATUS _HuxFennicDetectFlash(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device);
HUX_STATUS _HuxFennicMapAndIdFlash(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- command unit, configure byte map, start and stop (fennic_i_command.cpp) ------------------

HUX_STATUS _HuxFennicCsrIssueCommand(HUX_ADAPTER_HANDLE Handle, UINT8 Command, UINT32 GeneralPointer);
// Builder decides what the command is, and Data and Length are meant for it. Configuration,
// station address and transmission can thus share one path through the ring.
HUX_STATUS _HuxFennicExecuteCb(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 Length, HUX_MORVICK_CONFIG_FUNC Builder);
HUX_STATUS _HuxFennicIssueFirstCb(HUX_ADAPTER_HANDLE Handle);
// Receives just the block, without a handle, so it cannot move the ring positions; that remains
// the caller's task.
HUX_STATUS _HuxFennicCleanCb(PELK_COMMAND_BLOCK* Block);
UINT8 _HuxFennicGetCommandUnitStatus(HUX_ADAPTER_HANDLE Handle);
// Blocks free for new commands: from CbToSend forward to the block before
// CbToCleanUp (0 without a ring).
UINT32 _HuxFennicFreeCommandBlocks(const HUX_PELK_INTERFACE* Pelk);
void _HuxFennicSetConfigDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicGetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size);
HUX_STATUS _HuxFennicSetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size);
void _HuxFennicDebugPrintConfigByteMap(HUX_ADAPTER_STRUCTURE* Adapter);
// This and the next two match HUX_MORVICK_CONFIG_FUNC, so they can be passed to
// _HuxFennicExecuteCb as its Builder.
HUX_STATUS _HuxFennicSetupConfigureCb(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data, UINT32 Length);
HUX_STATUS _HuxFennicSetupMacAddress(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data, UINT32 Length);
HUX_STATUS _HuxFennicDisableCommandUnit(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data,
                                        UINT32 Length);
HUX_STATUS _HuxFennicStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicResetAdapter(HUX_ADAPTER_HANDLE Handle);
// Returns nothing, so a caller cannot learn from the call itself whether the reset succeeded.
void _HuxFennicHardwareReset(HUX_ADAPTER_HANDLE Handle);
void _HuxIRuddominInitMdiX(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxFennicSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
BOOLEAN _HuxFennicHasInterruptOccurred(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicEnableLostrevin(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicDisableLostrevin(HUX_ADAPTER_HANDLE Handle);

// ---- transmit and receive rings (fennic_txrx.cpp) ------------------------------------------------

HUX_STATUS _HuxFennicAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void* CustomData);
HUX_STATUS _HuxFennicAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 Count, void* CustomData);
// The controller must no longer be working on the ring when it is freed, since it would go on
// fetching blocks by bus address from memory that may have been reused. The same holds for the
// receive ring, where it would also write.
HUX_STATUS _HuxFennicFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxFennicSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Has the builder signature, so a frame goes through the ring like any other command. A block has
// room for 2032 bytes of frame data.
HUX_STATUS _HuxFennicTransmitFrame(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data, UINT32 Length);
HUX_STATUS _HuxFennicTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                         UINT32* Flags);
HUX_STATUS _HuxFennicTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 Length,
                                                   UINT32 Timeout, UINT32* Flags);
HUX_STATUS _HuxFennicReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32* Length,
                                        UINT32* StatusFlags);
HUX_STATUS _HuxFennicGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxFennicGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxFennicGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* Count);
HUX_STATUS _HuxFennicGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxFennicGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* Record);
HUX_STATUS _HuxFennicGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxFennicGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS _HuxFennicLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                 UINT32 PacketSize, UINT32* PacketCount);
HUX_STATUS _HuxFennicTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Buffer, UINT32 BufferSize,
                                     UINT32 PacketSize, UINT32* PacketCount);
void _HuxFennicSetupTransmitStructures(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxFennicSetupReceiveStructures(HUX_ADAPTER_STRUCTURE* Adapter);
void _HuxFennicReturnRfdToRfa(HUX_ADAPTER_HANDLE Handle);
// A receive unit that runs out of descriptors stops and reports kRuNoResources. Returning
// descriptors does not wake it; it needs a new start command.
void _HuxFennicCheckReceiveNoResources(HUX_ADAPTER_HANDLE Handle);
UINT8 _HuxFennicGetReceiveUnitStatus(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicDebugPrintTransmitRing(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- Microwire NVM (fennic_eeprom.cpp) -----------------------------------------------------------

HUX_STATUS _HuxFennicReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
HUX_STATUS _HuxFennicGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxFennicReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16* Value);
HUX_STATUS _HuxFennicWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT16 Value);
HUX_STATUS _HuxFennicUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS _HuxFennicEvaluateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                               BOOLEAN Update);
HUX_ASF_SUPPORT _HuxFennicGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);
HUX_STATUS _HuxFennicWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                      BOOLEAN WriteMacAddress, UINT16* Current);
HUX_STATUS _HuxFennicGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
void _HuxFennicSetupEeprom(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicStandByEeprom(HUX_ADAPTER_HANDLE Handle);
// Data is 16 bits wide, so a single call can send at most sixteen bits; Count allows shorter
// pieces such as an opcode or an address.
void _HuxFennicSendToEeprom(HUX_ADAPTER_HANDLE Handle, UINT16 Data, UINT16 Count);
void _HuxFennicClockEeprom(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicRaiseClock(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicLowerClock(HUX_ADAPTER_HANDLE Handle);
UINT16 _HuxFennicShiftInBits(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicCleanupEeprom(HUX_ADAPTER_HANDLE Handle);
BOOLEAN _HuxFennicWaitForCommandDone(HUX_ADAPTER_HANDLE Handle);

// ---- PHY, link and statistics (fennic_i_link.cpp) ------------------------------------------------

UINT16 _HuxFennicMdioCtrl(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress, UINT32 Operation, UINT32 Register, UINT16 Data);
UINT32 _HuxFennicGetPhyId(HUX_ADAPTER_HANDLE Handle);
// Differs from the function above by the missing underscore and by returning the id through a
// pointer, which leaves the return value free for a status.
HUX_STATUS HuxFennicGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
HUX_STATUS _HuxFennicReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxFennicWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value);
HUX_STATUS _HuxFennicToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN On);
HUX_STATUS _HuxFennicResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings, HUX_LINK_STATE* State);
HUX_STATUS _HuxFennicGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* State);
HUX_STATUS _HuxFennicGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* Value);
// The record keeps pause times in 16 bits although Value has 32, so 65535 is the largest that can
// be represented.
HUX_STATUS _HuxFennicSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 Value);
BOOLEAN _HuxFennicHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* Buffer, UINT32 BufferSize);
HUX_STATUS _HuxFennicClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit, BOOLEAN Receive);
UINT32 _HuxFennicGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicSetupLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicSetupCopperLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicSetupFiberLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennic100mbitFiberSetup(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicCheckForMissingLink(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxFennicForceSpeedDuplex(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicSetAutoNegSpeedDuplex(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicSetAutoNegFlowControl(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicSetLoopbackMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicWaitForAutoNegToComplete(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxFennicWaitForLink(HUX_ADAPTER_HANDLE Handle);
void _HuxFennicInitializeLinkState(HUX_LINK_STATE* State);
void _HuxFennicSetDefaultLinkSettings(HUX_LINK_SETTINGS* Settings);
void _HuxFennicInitializeLinkSettings(HUX_LINK_SETTINGS* Settings);
HUX_STATUS _HuxFennicAllocateStatisticsArea(HUX_ADAPTER_HANDLE Handle);
// The controller remembers the address given with kLoadDumpAddress, so no dump may be pending or
// requested after the area is released until a new address is loaded.
void _HuxFennicFreeStatisticsArea(HUX_ADAPTER_HANDLE Handle);
