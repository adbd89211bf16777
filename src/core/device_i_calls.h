// Declarations of the public adapter calls that only check their handle and
// arguments and then dispatch to one slot of the operation table.
#pragma once

#include "types/hux_adapter.h"

// The plain dispatchers of the register, PHY, transmit and receive, link,
// sideband, statistics, port, media, queue, packet and FIFO slots.
HUX_STATUS HuxStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash);
HUX_STATUS HuxToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn);
// AqSize has to be at least 1. Zero is answered with HUX_INVALID_PARAMETER before the slot is
// reached.
HUX_STATUS HuxInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 AqSize);
HUX_STATUS HuxShutdownAdminQ(HUX_ADAPTER_HANDLE Handle);
// Desc and DescSize are mandatory. Buffer and BufferSize belong together: pass both, or null and 0
// for a command without data.
HUX_STATUS HuxSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer, UINT32 BufferSize,
                            BOOLEAN Postpone);
HUX_STATUS HuxClearSendAdminQ(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                               UINT32 BufferSize, UINT32* PendingCmd);
// The result has no status beside it, so null is the only sign of an invalid handle or an empty
// slot. Test it before using either address.
void* HuxGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
PORT_ADDR HuxGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle);
// Failure is 0xFFFFFFFF, not 0. Code that treats a zero result as an error would reject an
// ordinary address and let the failure value through.
UINT32 HuxGetPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId);
// Returns a BOOLEAN instead of a status, and its fallback answers are nonzero. A plain truth test
// therefore does not show that PhyPage was filled in.
BOOLEAN _HuxExtractPhyPage(HUX_ADAPTER_HANDLE Handle, UINT32 PhyReg, UINT16* PhyPage);
HUX_STATUS HuxGetPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version);
HUX_STATUS HuxReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value);
HUX_STATUS HuxWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value);
HUX_STATUS HuxReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value);
// The address comes last in the two combined calls but before the value in HuxReadI2CByte and
// HuxWriteI2CByte. Recheck the argument order when changing a call from one form to the other.
HUX_STATUS HuxReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress);
HUX_STATUS HuxReadI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 PortNum,
                                    UINT8* Value);
HUX_STATUS HuxWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value);
HUX_STATUS HuxWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress);
HUX_STATUS HuxReadAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8* Value);
HUX_STATUS HuxWriteAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8 Value);
HUX_STATUS HuxSetMphyGbeMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetMphyJubrentMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetMphyLoopbackInJubrentMode(HUX_ADAPTER_HANDLE Handle);
// Resources taken here are given back through HuxFreeTransmitResources, which takes only the
// handle and so cannot be told to release a part of them.
HUX_STATUS HuxAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
HUX_STATUS HuxAllocateTxBlastResources(HUX_ADAPTER_HANDLE Handle, UINT32 MaxPacketSize, UINT32* NumOfPackets);
HUX_STATUS HuxAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData);
HUX_STATUS HuxFreeTransmitResources(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxFreeReceiveResources(HUX_ADAPTER_HANDLE Handle);
// Releases by queue, where HuxFreeReceiveResources names no queue at all.
HUX_STATUS HuxReleaseReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS HuxMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue, UINT32 ReleaseQueue);
HUX_STATUS HuxDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS HuxSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_TX_MODE HuxGetTxMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetTxMode(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE TxMode);
// An invalid handle is answered with HUX_SUCCESS by this call, by HuxSetTxDescriptorType and by
// HuxSetResourceCalculationMethod. Establish that the handle is good before relying on their
// status.
HUX_STATUS HuxSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_STATUS HuxSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type);
HUX_DESCRIPTOR_TYPE HuxGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_DESCRIPTOR_TYPE HuxGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method, BOOLEAN Transmit);
// The answer covers one direction per call, chosen by Transmit, and 0 stands for no method as well
// as for a call that could not be dispatched.
UINT32 HuxGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);
HUX_STATUS HuxGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState);
HUX_STATUS HuxGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings);
HUX_STATUS HuxGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime);
HUX_STATUS HuxSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime);
HUX_STATUS HuxGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities);
// Returns the answer directly, so a dispatch that did not happen has to be read from the value:
// FALSE for an invalid handle, 3 for an empty slot.
BOOLEAN HuxHasLinkChanged(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Port, BOOLEAN Advertised, UINT32* FecMode);
HUX_STATUS HuxSetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Port, BOOLEAN Advertised, UINT32 FecMode);
HUX_STATUS HuxReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress);
// Keep the index delivered through FilterIndex. HuxDelUdpTunnel accepts that index alone and has
// no port or protocol to find the tunnel by.
HUX_STATUS HuxAddUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort, UINT8 Protocol, UINT8* FilterIndex);
HUX_STATUS HuxDelUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT8 FilterIndex);
HUX_STATUS HuxRunOemPostUpdate(HUX_ADAPTER_HANDLE Handle);
// The buffer is untyped, so the compiler cannot check that it is the structure the adapter's slot
// fills. BufferSizeInBytes is the only description that travels with it.
HUX_STATUS HuxGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes);
HUX_STATUS HuxClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats);
UINT32 HuxGetHwStatFailures(HUX_ADAPTER_HANDLE Handle);
BOOLEAN HuxIsDeviceDriverLoaded(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxUnloadDeviceDriver(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReloadDeviceDriver(HUX_ADAPTER_HANDLE Handle);
HUX_MEDIA_TYPE HuxGetMediaType(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetSupportedPhysicalLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Type);
HUX_SFP_TYPE HuxGetSfpType(HUX_ADAPTER_HANDLE Handle);
// Takes no size, unlike HuxGetAdapterStatistics, so the caller must already know which structure
// this adapter's slot writes.
HUX_STATUS HuxGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* RxControl);
HUX_STATUS HuxGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* TxControl);
void* HuxGetCurrentTxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
void* HuxGetCurrentRxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS HuxGiveCurrentRxResourceBackToHw(HUX_ADAPTER_HANDLE Handle, UINT32 Queue);
HUX_STATUS HuxEnableTxRoundRobinQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle);
// Two different fallbacks apply to both queue counts: 0 for an invalid handle and 1 for an empty
// slot. A result of 1 can thus be a default and not a count read from the device.
UINT32 HuxGetTxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetRxQueueCount(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type);
BOOLEAN HuxIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit);
// A null AllocationAmount is reported as HUX_ADAPTER_HANDLE_INVALID in this call and in the
// receive one, so check the pointer too when that code appears.
HUX_STATUS HuxGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* AllocationAmount);
HUX_STATUS HuxGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* AllocationAmount);
HUX_STATUS HuxBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval);
HUX_STATUS HuxLoadBlastPacket(HUX_ADAPTER_HANDLE Handle, UINT8* TxPacket, UINT32 CurrentPktSize);
HUX_STATUS HuxBlastTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* PacketCount);
HUX_STATUS HuxSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry);
// MacAddress must be non-null. The entry index comes before the address here but after it in
// HuxSetRarEntry; the differing types make the compiler reject a mix-up.
HUX_STATUS HuxGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntryOffset, UINT8* MacAddress, UINT64* Vind,
                          BOOLEAN* Av);
HUX_STATUS HuxSetPhyDevice(HUX_ADAPTER_HANDLE Handle, UINT32 PhyId);
HUX_STATUS HuxSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress);
// The size is passed by pointer in both byte map calls, so it has to be a variable set before the
// call and may hold another value afterwards.
HUX_STATUS HuxGetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigByteMapBuffer, UINT32* BufferSizeInBytes);
HUX_STATUS HuxSetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigByteMapBuffer, UINT32* BufferSizeInBytes);
UINT32 HuxGetFifoSize(HUX_ADAPTER_HANDLE Handle);
// Offsets and ranges in the FIFO calls are in 32-bit units by their names. Stepping to the next
// value means adding 1, not 4.
HUX_STATUS HuxReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value);
HUX_STATUS HuxWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data);
HUX_STATUS HuxReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, HUX_FIFO_TYPE FifoType, UINT32* Value);
HUX_STATUS HuxGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE FifoType, UINT32* StartDword, UINT32* EndDword);

// The plain dispatchers of the EEPROM, flash, NVM image, one-time-programmable
// NVM, alternate-RAM, PHY-NVM and NVM-feature slots.
HUX_STATUS HuxGetEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxCalculateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromSizeWord);
// Takes an image buffer with its size and reports through Updated, so the status and the flag
// answer separate questions: look at the flag only after the status is good.
HUX_STATUS HuxUpdateEepromSizeWord(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 ImageSize, BOOLEAN* Updated);
HUX_STATUS HuxVerifyEepromSizeWord(HUX_ADAPTER_HANDLE Handle);
// Answers by value, so a failed check cannot arrive as a HUX_STATUS.
BOOLEAN HuxIsEepromSizeWordReadOnly(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxUpdateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxValidateEepromChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxCalculateEepromChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_ASF_SUPPORT HuxGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);
// ImageToWrite and CurrentHardwareEepromData are both UINT16 pointers. Exchanging them compiles
// without complaint, so take care which buffer holds the new image.
HUX_STATUS HuxWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                               BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
// The fourth argument is WriteToEeprom, whereas HuxWriteEepromImage has WriteMacAddress in that
// place. A call switched from one to the other keeps compiling while its flag changes meaning.
HUX_STATUS HuxWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                         BOOLEAN WriteToEeprom, UINT16* CurrentHardwareEepromData, UINT32 BlockTypeMask,
                                         void* ProtectedBlocks, UINT16 ProtectedBlocksCount);
// Two BOOLEANs stand side by side, the MAC address flag first and the firmware pointer flag
// second. Exchanging them is not caught by the compiler.
HUX_STATUS HuxWriteSharedEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                     BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers,
                                     UINT16* CurrentHardwareEepromData);
// Carries two buffers, each followed by a size of its own apart from the flag in between. The
// destination is EepromImageData, so this is the variant for composing an image in memory.
HUX_STATUS HuxWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                       BOOLEAN WriteMacAddress, UINT16* EepromImageData, UINT32 EepromImageDataSize);
HUX_STATUS HuxManuallyDetectEeprom(HUX_ADAPTER_HANDLE Handle);
// PartNumberSize is a pointer, so set it to the buffer's size before the call. Afterwards read it
// again, as the slot is able to change it.
HUX_STATUS HuxReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* PartNumber, UINT32* PartNumberSize);
// Both addresses are outputs here, and the return value is a status. HuxGetRegisterSetAddress
// differs in returning its virtual address directly.
HUX_STATUS HuxGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_FLASH_MODE HuxGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);
BOOLEAN HuxIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS HuxGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize);
// Works from a caller's buffer, so BufferSize must describe that buffer, while ModuleSize receives
// the result. HuxGetFlashModuleSize has no buffer argument.
HUX_STATUS HuxGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                           UINT32 BufferSize, UINT32* ModuleSize);
// ModuleBuffer is a pointer to a pointer: the call hands back an address with its size and does
// not fill storage provided by the caller. Settle who owns that memory before freeing it or the
// combo buffer.
HUX_STATUS HuxGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                      UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize);
HUX_STATUS HuxGetFlashModulePointerOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ModulePointer);
HUX_STATUS HuxGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset);
// The index is named in bytes for the three read widths, so consecutive 32-bit reads use 0, 4, 8.
// Only the type of Value tells the calls apart.
HUX_STATUS HuxReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS HuxReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS HuxReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
// DataSize is a pointer here, but ImageSize in HuxWriteFlashImage is a plain value. Do not reuse
// one argument list for the other.
HUX_STATUS HuxReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* DataSize,
                             HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Takes no address or range, so the request concerns the adapter as a whole and not a region.
// HuxFlashWriteDisable has the same shape.
HUX_STATUS HuxFlashWriteEnable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxFlashWriteDisable(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data);
HUX_STATUS HuxWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Data);
// Data is one byte, and a wider argument is narrowed on the way in: 0x1234 arrives as 0x34.
// Splitting larger values is the caller's work, or use the wider forms.
HUX_STATUS HuxWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data);
HUX_STATUS HuxEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxUpdateFlashModuleChecksum(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS HuxWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                              HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The parameter types are the same as in HuxWriteFlashRegion, but the fourth one is Flags here and
// RegionOffset there. Calling the wrong one compiles, and an offset would then be taken as flags.
HUX_STATUS HuxWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 RegionOffset,
                               HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Offset comes before flags. Both are UINT32, so a swap goes unnoticed by the compiler.
HUX_STATUS HuxWriteFlashRegionEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 RegionOffset,
                                 UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxGetFlashWritePercentage(HUX_ADAPTER_HANDLE Handle, UINT32* Percentage);
HUX_STATUS HuxSelectFlashChip(HUX_ADAPTER_HANDLE Handle, UINT32 ChipIndex);
// StartOffset comes before the image, unlike RegionOffset in the region writes, which follows the
// image size. FailOffset is an output and is separate from the status.
HUX_STATUS HuxVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Image, UINT32 ImageSize,
                          UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
UINT32 HuxGetEepromFlashSize(HUX_ADAPTER_HANDLE Handle);
// The flags come ahead of the image and are passed by value, so a caller has to choose the checks
// explicitly.
HUX_STATUS HuxValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 SecurityCheckFlags, UINT8* Image,
                                     UINT32 ImageSize);
HUX_STATUS HuxReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData);
HUX_STATUS HuxGetAltRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxWritePhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value);
HUX_STATUS HuxWritePhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
HUX_STATUS HuxReadPhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Value);
HUX_STATUS HuxReadPhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS HuxErasePhyFlash(HUX_ADAPTER_HANDLE Handle);
// Size is a value and progress is reported through a callback. The download counterpart takes Size
// by pointer and has no callback.
HUX_STATUS HuxUploadPhyFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Buffer,
                                      UINT32 Size, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxDownloadPhyFirmwareModule(HUX_ADAPTER_HANDLE Handle, HUX_FW_MODULE_TYPE ModuleType, UINT8* Buffer,
                                        UINT32* Size);
HUX_STATUS HuxErasePhyEeprom(HUX_ADAPTER_HANDLE Handle);
BOOLEAN HuxIsHulvaneSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReadNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT32 FieldId, UINT8* ConfigData, UINT16 BufferSize,
                                     UINT16* ItemCount);
// Has no field ID, unlike HuxReadNvmImmediateFields, so ConfigData itself has to say which fields
// are meant. The item count is an input here and an output there.
HUX_STATUS HuxWriteNvmImmediateFields(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigData, UINT16 BufferSize,
                                      UINT16 ItemCount);
HUX_STATUS HuxWriteNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigData, UINT16 BufferSize, UINT16 ItemCount);
// BufferSize is UINT16, so a buffer of 65536 bytes would be announced as 0. Keep it at 65535 or
// below.
HUX_STATUS HuxReadNvmFeatureConfig(HUX_ADAPTER_HANDLE Handle, UINT32 FcId, UINT8* ConfigData, UINT16 BufferSize,
                                   UINT16* ItemCount);
BOOLEAN HuxIsPhyIdNvmSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxWritePhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data);
HUX_STATUS HuxReadPhyIdNvm8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data);
// The size is passed by value for both the write and the read of this image, so neither can report
// through it how many bytes were moved.
HUX_STATUS HuxWritePhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToWrite, UINT32 ImageToWriteSize,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxReadPhyIdNvmImage(HUX_ADAPTER_HANDLE Handle, UINT8* ImageToRead, UINT32 ImageToReadSize,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);

// The plain dispatchers of the MSI, offload, VLAN, security-association,
// virtual-function, RSS, link-mode, FCoE, time-sync, wake-up, energy-efficient
// Ethernet, thermal and firmware slots.
HUX_STATUS HuxGetPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber);
// Shares its signature with HuxGetPepNumber, but each is a call of its own, so do not treat them
// as interchangeable without comparing their slots.
HUX_STATUS HuxReadPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber);
HUX_STATUS _HuxConfigureVxlanUdpPort(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort);
HUX_STATUS HuxInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
BOOLEAN HuxIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId);
HUX_STATUS HuxSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
UINT32 HuxGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle);
UINT32 HuxGetIpSecMaxSecurityAssociations(HUX_ADAPTER_HANDLE Handle);
// Counts used associations, while the call above gives the maximum. Both are unsigned, so compare
// before subtracting: 0 minus 1 becomes 4294967295.
UINT32 _HuxGetUsedIpSecSaCount(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable);
// Count is a separate output, and no capacity goes along with Location. Caller and slot have to
// agree beforehand on how much room is needed.
HUX_STATUS HuxScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location, UINT32* Count);
HUX_STATUS HuxSendVirtualMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
HUX_STATUS HuxReceiveVirtualMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message);
HUX_DEVICE_FAMILY HuxGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxGetVfDeviceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count);
HUX_STATUS HuxSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Queue and filter numbers are UINT8. A larger index is narrowed silently, so 256 would select 0.
HUX_STATUS HuxEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                 BOOLEAN Enable);
HUX_STATUS HuxUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo);
UINT32 HuxGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle);
// StartDword and EndDword are neighbours of the same type, so keep their order. The range is asked
// for one cache type at a time.
HUX_STATUS HuxGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE DescriptorCacheType,
                                      UINT32* StartDword, UINT32* EndDword);
HUX_STATUS HuxReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value);
HUX_STATUS _HuxGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
HUX_STATUS HuxCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode);
HUX_STATUS HuxSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address);
HUX_STATUS HuxStartInterruptThrottleTimer(HUX_ADAPTER_HANDLE Handle, UINT32 Vector, UINT32 TimerValue);
// Returns its count directly, whereas HuxGetVfDeviceCount has a status and an output pointer. Only
// the latter can report a failure apart from the number.
UINT32 HuxGetNoOfVfsSupported(HUX_ADAPTER_HANDLE Handle);
// Two UINT32 outputs stand side by side, the queue count first and the table size second.
HUX_STATUS _HuxGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries);
HUX_STATUS _HuxConfigureRssForTest(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
UINT32 _HuxGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
BOOLEAN HuxCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue);
HUX_STATUS HuxEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxSetLegacyRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN SetLegacy);
HUX_STATUS HuxReadMacAddressFromEepromByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                              UINT8* MacAddress, UINT32 Index);
HUX_STATUS HuxWriteMacAddressToEepromByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                             UINT8* MacAddress, UINT32 Index);
HUX_STATUS HuxWriteIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 RegisterOffset, UINT32 Data);
HUX_STATUS HuxReadIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 RegisterOffset, UINT32* Value);
// No length goes with Version here or in HuxGetOtpVersion, unlike HuxReadPartNumberString. The
// caller's buffer has to be large enough for whatever text the slot writes.
HUX_STATUS HuxGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
HUX_STATUS HuxGetOtpVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
BOOLEAN HuxIsEepromWordPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex);
HUX_STATUS HuxTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime);
HUX_STATUS HuxTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS HuxTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp);
HUX_STATUS HuxTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxTimesyncGetRxSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId);
// TimeLapsed is unsigned and Adjustment signed, so only the adjustment can run in either
// direction. The two convert into each other implicitly, and swapped arguments would compile.
HUX_STATUS HuxTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment);
HUX_STATUS HuxTimesyncIncrementTargetTimeClock(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution);
HUX_STATUS HuxTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment);
// The filters are passed by value and replaced or merged as the slot decides. Reading back what
// woke the device is a separate call, HuxGetWakeUpStatus.
HUX_STATUS HuxSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters);
HUX_STATUS HuxClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus);
// Five outputs of one type follow the offload selector, so only their order tells them apart. The
// first two have the same low and high order as the values HuxUpdateSiaHeaderInfo takes.
HUX_STATUS HuxGetCtsSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload, UINT32* LowRegValue,
                                  UINT32* HighRegValue, UINT32* SkipOffset, UINT32* GreOffset, UINT32* NibbleOffset);
HUX_STATUS HuxEnableDoubleVlanTag(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxUpdateSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegVal, UINT32 HighRegVal);
BOOLEAN HuxIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32 Data);
// DataPtr receives what HuxSetEeeParameter takes by value as Data, with the same ParamId naming
// the parameter in both.
HUX_STATUS HuxGetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32* DataPtr);
HUX_STATUS HuxGetEeeStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* EeeStatus);
HUX_STATUS HuxSetEeeParametersDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetEeeSupport(HUX_ADAPTER_HANDLE Handle, BOOLEAN EeeSupportEnabled);
HUX_STATUS HuxConfigureK1(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxConfigureEcc(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxConfigureJumboFrames(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
// Two results come back: the status tells whether the check worked, the flag what it found. Set
// the flag beforehand and read it only after a good status.
HUX_STATUS HuxCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated);
HUX_STATUS HuxReloadPhyImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetOverheatingMitigation(HUX_ADAPTER_HANDLE Handle, HUX_OVH_MITIGATION_TYPES* Mitigation);
BOOLEAN HuxCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle);
