// The diagnostic family of the 10-gigabit adapters (hardware module 3): the
// slot fill the family dispatcher runs and the family's own slot routines.
#pragma once

#include <initializer_list>

#include "diag/brevapi.h"

HUX_STATUS _BrevQuorinInitFuncPointers(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinAllocateHwStats(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags);
HUX_STATUS _BrevQuorinGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS _BrevQuorinUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevQuorinGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevQuorinGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes);
HUX_STATUS _BrevQuorinGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics);
// Count: the room of Tests on entry, the number of identifiers that apply on
// return (which may be more than were written).
HUX_STATUS _BrevQuorinGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests);
// The generic feature tests' slots (quorin_d_features.cpp).
void _BrevQuorinFillFeatureSlots(BREV_ADAPTER_NODE* Node);

// ---- register, FIFO and EEPROM tests (quorin_d_registers.cpp, quorin_d_fifo.cpp,
// quorin_d_eeprom.cpp) ----------------------------------------------------------------------
HUX_STATUS _BrevQuorinTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevQuorinHalbrineTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevQuorinPendrowTestAdapterRegisters(BREV_ADAPTER_NODE* Node, UINT32* FailingRegister, UINT32* Stop);
HUX_STATUS _BrevQuorinTestMemoryShorts(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevQuorinTestEcc(BREV_ADAPTER_NODE* Node, UINT32* Stop);
// The generic FIFO pattern test, then memory shorts, then ECC; the first
// failure is the answer.
HUX_STATUS _BrevQuorinTestFifo(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevQuorinTestEeprom(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinTestEepromWrite(BREV_ADAPTER_NODE* Node);

// ---- loopback tests (quorin_d_loopback.cpp) -------------------------------------------------
HUX_STATUS _BrevQuorinLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                               HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevQuorinTestLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                   HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop,
                                   UINT32 LoopbackMode);
HUX_STATUS _BrevQuorinTestMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevQuorinTestPhyLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                      HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data, UINT32* Stop);
HUX_STATUS _BrevQuorinTestTransceiverLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                              HUX_LINK_SETTINGS* LinkSettings, UINT16 DataLength, UINT8* Data,
                                              UINT32* Stop);
HUX_STATUS _BrevQuorinPerformPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, BOOLEAN Extended,
                                                       UINT32* Stop);
HUX_STATUS _BrevQuorinPreconfiguredLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
HUX_STATUS _BrevQuorinPreconfiguredExtendedLoopbackTest(BREV_ADAPTER_NODE* Node, UINT32 PhyLoopback, UINT32* Stop);
// Counts: five 32-bit frame counts; words 0 and 1 at 100 Mb/s, 2 at 1 Gb/s,
// 4 at 10 Gb/s (word 3 is not used).
HUX_STATUS _BrevQuorinExternalLoopbackTest(BREV_ADAPTER_NODE* Node, void* Counts, UINT8* Text, UINT32* Stop);
HUX_STATUS _BrevQuorinPerformExternalLoopback(BREV_ADAPTER_NODE* Node, UINT32 SpeedMbps, UINT32 Count, CHAR* Text,
                                              UINT32* Stop);

// ---- offload, filter and queue tests (quorin_d_offload.cpp) ----------------------------------
HUX_STATUS _BrevQuorinReceiveAndCheckIpv4Checksum(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  UINT32* Ignored, UINT8* ChecksumGood);
HUX_STATUS _BrevQuorinValidateSctpTxRxOffload(BREV_ADAPTER_NODE* Node, UINT32 PacketType, UINT32 Ignored1,
                                              UINT32 Status, UINT32 Ignored2, UINT32 ExpectedCrc, UINT8* Frame,
                                              UINT32 Corrupted);
HUX_STATUS _BrevQuorinConfigureTupleFiltersForTest(BREV_ADAPTER_NODE* Node, HUX_5TUPLE_INFO* Info, UINT32 Ignored);
HUX_STATUS _BrevRastovelConfigureFiltersForTunneledPackets(BREV_ADAPTER_NODE* Node, UINT32 Queue,
                                                           BREV_TXRX_PARAMETERS* Parameters);
HUX_STATUS _BrevRastovelTestDmac(BREV_ADAPTER_NODE* Node);

// ---- queue and packet-typing tests (quorin_d_queues.cpp) ---------------------------------------
HUX_STATUS _BrevQuorinTestNfsPacketIdentification(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                  HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- multiple receive queues and DCB arbiters (quorin_d_multiqueue.cpp) -----------------------
HUX_STATUS _BrevQuorinTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevHalbrineTestMultipleRxQueues(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                             HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
HUX_STATUS _BrevHalbrineTestDceArbiters(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                        HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);
// ---- FCoE transmit CRC test (quorin_d_fcoe.cpp) ------------------------------------------------
HUX_STATUS _BrevQuorinTestFcoeTxCrcOffload(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                           HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- time-sync support test of the fourth generation (quorin_d_timesync.cpp) -------------------
HUX_STATUS _BrevRastovelTestTimeSyncSupportinHw(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                                HUX_LINK_SETTINGS* LinkSettings, UINT32* Stop);

// ---- shadow RAM, autoload, alarm and mailbox tests (quorin_d_shadow.cpp) ------------------------
HUX_STATUS _BrevPendrowTestShadowRam(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevRastovelemVerifyNvmAutoload(BREV_ADAPTER_NODE* Node, UINT32* Stop);
HUX_STATUS _BrevQuorinTestFanFailure(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinCheckHwAlarm(BREV_ADAPTER_NODE* Node);

// ---- cable quality (quorin_cable.cpp) ----------------------------------------------------------
// Serial links: the signal-to-noise ratio graded 0 to 5 into *Quality (the
// record's first word 5); no link answers 0xC86A2008.
// One time-domain reflectometry run on the first copper PHY type: the four
// pair lengths in tenths of a metre; TRUE when the run completed.
BOOLEAN _BrevQuorinPerformTdrCheck(BREV_ADAPTER_NODE* Node, UINT32* Lengths, BOOLEAN* Good);
// Slot 42 of the first copper PHY type, and of the PHYs with their own
// cable-test firmware.
HUX_STATUS _BrevQuorinGetCableQuality(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS _BrevQuorinGetCableQualityAq(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result, UINT32* Quality);
HUX_STATUS _BrevQuorinGetCableQualitySerialLink(BREV_ADAPTER_NODE* Node, BREV_CABLE_QUALITY_RESULT* Result,
                                                UINT32* Quality);
HUX_STATUS _BrevQuorinTestIovMailbox(BREV_ADAPTER_NODE* Node, BREV_ADAPTER_NODE* Second, UINT32 Value);

// ---- interrupt and MSI-X tests (quorin_d_interrupt.cpp) --------------------------------
// Flags (32 bytes): the causes the MSI test raises; answers the MAC type.
UINT32 _BrevQuorinDetermineInterruptBits(BREV_ADAPTER_NODE* Node, UINT8* Flags);
void _BrevQuorinClearInterruptMask(HUX_ADAPTER_HANDLE Adapter);
// Save TRUE saves the vectors' table entries (16 bytes each, 128 at most)
// and points them at the landing words; FALSE writes them back.
void _BrevQuorinSetupAndRestoreMsix(BREV_ADAPTER_NODE* Node, UINT32* Saved, BOOLEAN Save);
HUX_STATUS _BrevQuorinTestAdapterInterrupt(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevQuorinTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevGesmaroTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
HUX_STATUS _BrevHalbrineTestMsiXInterrupts(BREV_ADAPTER_NODE* Node);
