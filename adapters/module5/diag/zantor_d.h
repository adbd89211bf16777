// The diagnostic family of the 40-gigabit adapters (hardware module 5): the
// slot fill the family dispatcher runs and the family's own slot routines.
#pragma once

#include "diag/brevapi.h"

// The cable routine of the devices with an external copper PHY (0x1586,
// 0x1589), by name and entry.
typedef struct {
    const char* CableName;
    BREV_GET_CABLE_QUALITY Cable;
} BREV_ZANTOR_CABLE_ROUTINES;
// extern makes this one shared object. In C++ a namespace-scope const without it has internal
// linkage, so each source including the header would need its own definition.
extern const BREV_ZANTOR_CABLE_ROUTINES Global_BrevZantorCableRoutines;

HUX_STATUS _BrevZantorInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevZantorGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevZantorUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevZantorGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevZantorGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return; 0xC86A0002 when that is more than the room.
HUX_STATUS _BrevZantorGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);

// ---- register, interrupt, EEPROM and admin-queue tests (zantor_d_registers.cpp,
// zantor_d_interrupt.cpp) ------------------------------------------------------------------
HUX_STATUS _BrevZantorTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevZantorTestAdapterRegistersAq(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorTestPhyRegisters(BREV_ADAPTER_NODE* Node, UINT32* Stop);
// Reports success only when the interrupt on the first vector was raised, showed the expected
// cause and cleared again. The MSI switch and the message registers are put back on a failure as
// well.
HUX_STATUS _BrevZantorTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
// Returns 0xC86A2026 after the walk whether or not a vector misbehaved, so findings on single
// vectors appear in the debug output alone. The one other answer is the interrupt-test failure
// when the save buffer cannot be allocated. It resets the adapter first, so a caller must not
// count on state set up before the call.
HUX_STATUS _BrevZantorTestAdapterMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorTestEeprom(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorTestAdminQueue(BREV_ADAPTER_NODE* Node);

// ---- loopback tests (zantor_d_loopback.cpp) ---------------------------------------------------
// The engine's pass limit for a frame count.
UINT64 _BrevZantorLoopbackPassLimit(UINT64 PacketsToSend);
// Writes into the caller's Parameters and does not put the old values back: PacketsToSend comes
// back as 5,000, for example. Node and Parameters must be valid, while LinkSettings is tested for
// null before its mode is read. The transmit and receive units are switched off on return.
HUX_STATUS _BrevZantorLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
// The common entry for the internal loopback tests: LoopbackMode goes to the framework's runner
// together with _BrevZantorLoopback as the engine. The engine's parameter list therefore has to
// keep the shape the runner calls.
HUX_STATUS _BrevZantorTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode);
// This wrapper and the four after it differ only in the mode constant they hand to
// _BrevZantorTestLoopback, so a change to the passes or the retry rule belongs in the engine, not
// here.
HUX_STATUS _BrevZantorTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevZantorTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevZantorTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop);
HUX_STATUS _BrevZantorTestPcsPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
// Runs in switch mode. When the engine finds that mode in LinkSettings, it addresses the frames to
// the adapter itself instead of broadcasting them and ignores the link status.
HUX_STATUS _BrevZantorTestVsiLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
// PhyLoopback is compared with 1, so 2 counts as no PHY loopback just as 0 does. Extended is true
// for any nonzero value.
HUX_STATUS _BrevZantorPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, BOOLEAN Extended,
                                                       UINT32* Stop);
// The plain and the extended test are the same routine with Extended fixed to FALSE or TRUE.
HUX_STATUS _BrevZantorPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
HUX_STATUS _BrevZantorPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
// Counts: six 32-bit frame counts; words 1 (100 Mb/s), 2 (1 Gb/s), 4
// (10 Gb/s) and 5 (40 Gb/s) are used.
HUX_STATUS _BrevZantorExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop);
// SpeedFlag is a single speed flag, such as 0x20 for 1 Gb/s, and not a set of them: it becomes the
// only advertised speed and is also looked up as an exact value for the speed label.
HUX_STATUS _BrevZantorPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedFlag, UINT32 Count, CHAR* Text,
                                              UINT32* Stop);
// Without transmit offload this engine works in batches of eight frames, so a frame limit is met
// in steps of eight. With offload the whole call goes to the framework's generic routine. Source
// is handed to _BrevBuildPacket in the position where the virtual-function test passes its
// destination address.
HUX_STATUS _BrevZantorTestTransmitAndReceiveLockStep(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                     UINT8* Source, UINT16 DataLength, UINT8* Data, UINT32* Stop);

// ---- shadow RAM, NVM autoload and temperature alarm (zantor_d_nvm.cpp) -------------------------
HUX_STATUS _BrevZantorTestShadowRam(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorKordaneTemperatureThresholdTest(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorTestResetAndCheckNvmAutoLoad(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorVerifyNvmAutoLoad(HUX_ADAPTER_HANDLE Adapter, UINT32 ResetType);
HUX_STATUS _BrevZantorVerifyNvmAutoLoadModule(HUX_ADAPTER_HANDLE Adapter, UINT16 PointerWord);

// ---- offload, VLAN, VMDq, wake-up tests (zantor_d_offload.cpp) ---------------------------------
HUX_STATUS _BrevZantorReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood);
HUX_STATUS _BrevZantorCheckSctpInRxDesc(BREV_ADAPTER_NODE* Node, UINT32 Ignored1, UINT32 Ignored2, UINT32 DescriptorLow,
                                        UINT32 DescriptorHigh, UINT32 ExpectedCrc, UINT8* Frame, UINT32 Corrupted);
// PoolCount in and out (UINT32), QueueCount, QueuesPerPool (UINT32 out),
// Enabled (BOOLEAN out); Setup 1 builds the pools, 0 removes them.
HUX_STATUS _BrevZantorSetupVMDqForTest(BREV_ADAPTER_NODE* Node, void* PoolCount, void* QueueCount, void* QueuesPerPool,
                                       void* Enabled, UINT8 Setup);
HUX_STATUS _BrevZantorConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Ignored,
                                                         BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevZantorCleeanUpFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Ignored,
                                                        BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevZantorTestPortVlan(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, UINT32 Ignored,
                                   UINT32* Stop);
HUX_STATUS _BrevZantorTestWakeUpFilters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevZantorTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- virtual-function tests (zantor_d_iov.cpp) -------------------------------------------------
HUX_STATUS _BrevZantorTestIov(BREV_ADAPTER_NODE* Node, UINT32* Ignored);
// Opens virtual function 0 for the length of the call and releases it before returning. A failed
// release turns a passed exchange into a failure.
HUX_STATUS _BrevZantorTestIovMailbox(BREV_ADAPTER_NODE* Node);
// Returns 0xC86A0003 at once and does not touch Node, so it exchanges no message; the mailbox test
// is the one that covers this path.
HUX_STATUS _BrevZantorTestVfToPfCommunication(BREV_ADAPTER_NODE* Node);
// Uses virtual functions 1 and 2, not the 0 of the mailbox test, and puts the adapter in MAC
// loopback before it opens them.
HUX_STATUS _BrevZantorTestVfToVfCommunication(BREV_ADAPTER_NODE* Node);

// ---- protocol-engine tests (zantor_d_rdma.cpp) -------------------------------------------------
HUX_STATUS _BrevZantorPreconfiguredPeBasicTest(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevZantorPreconfiguredIwarpLoopbackTest(BREV_ADAPTER_NODE* Node);
