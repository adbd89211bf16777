// The transmit/receive parameter block: one description of a diagnostic
// traffic run. Plain data; a copy is a complete description.
#pragma once

#include <cstddef>

#include "types/hux_types.h"

// PacketFormat: 0xFF << 24 | packet type << 16 | payload pattern.
#define BREV_PACKET_FORMAT_DEFAULT 0xFF020000u

typedef struct {
    UINT64 PacketCountLimit;
    UINT64 PacketsToSend;
    UINT64 PacketsToReceive;
    HUX_GENERIC_DESCRIPTOR CustomDataDescriptor;
    HUX_GENERIC_DESCRIPTOR CustomContextDescriptor;
    BOOLEAN UseCustomDescriptors;
    UINT32 PacketSize;
    UINT32 MinRandomPacketSize;
    UINT32 MaxRandomPacketSize;
    UINT32 HwStatErrorThreshold;
    UINT32 PacketPacingMicrosecondValue;
    INT32 TxQueueNumber;
    INT32 RxQueueNumber;
    UINT32 TxFifoCfg;
    UINT32 RxFifoCfg;
    UINT8 ExpectedSourceAddress[6];
    UINT32 NumberOfDestinationAddresses;
    UINT32 DiagTestMaxMissingPackets;
    UINT32 EnableOffloads;
    UINT32 PacketFormat;
    UINT32 PacketVerifyPercentage;
    UINT32 BytesPerTransmit;
    UINT32 Threads;
    UINT32 TestComplexity;
    BOOLEAN ClearStatsCounts;
    BOOLEAN StopOnDescWbError;
    BOOLEAN IgnoreLinkStatus;
    BOOLEAN UseBrevHardwareStats;
    BOOLEAN ContinueAfterVerifyError;
    BOOLEAN ConfirmEveryTransmit;
    BOOLEAN DontResetAdapter;
    BOOLEAN DontStartAdapter;
    BOOLEAN ContinueOnMissingPacket;
    BOOLEAN AcceptBroadcastPackets;
    BOOLEAN CalculatePacketDataCrc;
    BOOLEAN GenerateRandomPacketData;
    BOOLEAN GenerateRandomPayloadData;
    BOOLEAN GenerateRandomPacketSize;
    BOOLEAN GenerateRandomPayloadSize;
    BOOLEAN SmartEchoDisabled;
    BOOLEAN TxPacketPacingDisabled;
    BOOLEAN StopOnHwStatError;
    BOOLEAN VlanStrippingEnabled;
    BOOLEAN VlanFilteringEnabled;
    BOOLEAN AddFabricTag;
    BOOLEAN EnableCustomProtocolInfo;
    BOOLEAN VerifyHwGeneratedCrc;
    BOOLEAN VerifyPacketDataCrc;
    BOOLEAN VerifyReceiveData;
    BOOLEAN RestrictToExpectedSource;
    BOOLEAN EnableThreadedTxrx;
    BOOLEAN DropBadPackets;
    BOOLEAN LineLoopback;
    BOOLEAN DisableK1;
} BREV_TXRX_PARAMETERS;

// The counts, templates and 32-bit fields lie on their natural alignment.
static_assert(offsetof(BREV_TXRX_PARAMETERS, CustomDataDescriptor) == 24);
static_assert(offsetof(BREV_TXRX_PARAMETERS, UseCustomDescriptors) == 0x38);
static_assert(offsetof(BREV_TXRX_PARAMETERS, PacketSize) == 60);
static_assert(offsetof(BREV_TXRX_PARAMETERS, ExpectedSourceAddress) == 96);
static_assert(offsetof(BREV_TXRX_PARAMETERS, NumberOfDestinationAddresses) == 104);
static_assert(offsetof(BREV_TXRX_PARAMETERS, TestComplexity) == 132);
static_assert(offsetof(BREV_TXRX_PARAMETERS, ClearStatsCounts) == 136);
static_assert(offsetof(BREV_TXRX_PARAMETERS, DisableK1) == 165);
static_assert(sizeof(BREV_TXRX_PARAMETERS) == 168);

// A zeroed block from the core allocator (free it with _HuxFreeMemory);
// with WithDefaults 1 the statistics are cleared before a run and frames are
// diagnostic frames with an incrementing payload. NULL when memory is short.
BREV_TXRX_PARAMETERS* BrevAllocateTxrxParametersStructure(UINT8 WithDefaults);

// Writes the block to the debug log (mask 0x18), one line per field.
void BrevDebugPrintTxrxParametersStructure(const BREV_TXRX_PARAMETERS* Parameters);
