// The flash of hardware module 7: the programming mode, the flash modules
// read, erased and updated by firmware commands, and in blank or debug mode
// the flash driven directly through the SPI flash controller; the flash
// window behind BAR0 located and mapped at the opening.
#pragma once

#include "oxar_i.h"

HUX_FLASH_MODE _HuxOxarGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS _HuxOxarReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);

// ---- the flash window ----------------------------------------------------------------------
void _HuxOxarStoreFlashAddress(HUX_ADAPTER_HANDLE Handle);
// Call _HuxOxarStoreFlashAddress first. With FlashAddress at zero this still records the flash ID
// and sizes, but then returns kFlashDoesNotExist. While a mapping exists, a further call returns
// success and changes nothing.
HUX_STATUS _HuxOxarMapAndIdFlash(HUX_ADAPTER_HANDLE Handle);
// Unmaps the flash window when it is mapped (release and failed openings).
void _HuxOxarUnmapFlash(HUX_ADAPTER_HANDLE Handle);
// VirtualAddress is required and PhysicalAddress may be null. The returned pointer is the
// adapter's own mapping, so it goes stale after _HuxOxarUnmapFlash, or after
// _HuxOxarSpiGetFlashSize re-maps the window in debug mode. On failure neither output is written.
HUX_STATUS _HuxOxarGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                   HUX_PHYSICAL_ADDRESS* PhysicalAddress);

// ---- direct SPI (blank and debug mode) ------------------------------------------------------------
BOOLEAN _HuxOxarSpiIsFlashBusy(HUX_ADAPTER_HANDLE Handle, UINT32 TimeoutMs, UINT32 StepMs);
// ByteIndex is an offset from the start of the flash, not an address in the mapped window. Buffer
// is filled only after the controller has reported a clean result, so a failed read leaves it as
// it was.
HUX_STATUS _HuxOxarSpiReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Buffer, UINT32 Count);
// Value may be null, which turns the call into a probe of whether the offset can be read. On
// failure Value receives zero, so only the status tells a failure from a stored zero.
HUX_STATUS _HuxOxarSpiReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOxarSpiReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxOxarSpiReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
// Programming can turn one bits into zeros but not back, so the target range must have been erased
// beforehand. Neither this call nor the sector erase takes flash ownership.
HUX_STATUS _HuxOxarSpiWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, const UINT8* Buffer, UINT32 Count);
HUX_STATUS _HuxOxarSpiWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
// Sector is an index in units of 4 KB, not a byte offset: sector 2 covers bytes 0x2000 to 0x2FFF.
HUX_STATUS _HuxOxarSpiEraseFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector);
// Stops at the first sector that fails and returns its status, leaving the sectors before it
// erased and the later ones untouched.
HUX_STATUS _HuxOxarSpiEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
// Bit 0 of Mode set leaves out the erase, and the caller then vouches that the flash is already
// blank. Progress may be null; otherwise it receives a percentage from 0 to 100.
HUX_STATUS _HuxOxarSpiWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Mode,
                                        HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxOxarSpiWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                      HUX_WRITE_FLASH_CALLBACK Progress);
// Buffer must hold at least 4096 bytes. A larger Size is accepted, but only the first 4096 bytes
// are written.
HUX_STATUS _HuxOxarSpiWriteFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector, const UINT8* Buffer, UINT32 Size);
// The status is HUX_SUCCESS whatever the probe finds; a flash that answers no probe shows up as a
// size of zero. The search cannot report more than 0x800000 bytes.
HUX_STATUS _HuxOxarSpiDiscoverFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
// Gives the usable size, which the BAR window can make smaller than the flash itself. In debug
// mode the first call also probes the flash and may replace the mapping.
HUX_STATUS _HuxOxarSpiGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);

// ---- flash modules by firmware commands (oxar_flash.cpp) -----------------------------------------
// Waits for the firmware's event that confirms an NVM update of that
// module pointer, byte offset and byte length.
HUX_STATUS _HuxOxarWaitForNvmUpdateCompletion(HUX_ADAPTER_HANDLE Handle, UINT8 ModulePointer, UINT32 Offset,
                                              UINT32 Length);
BOOLEAN _HuxOxarIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS _HuxOxarGetFlashModulePointerOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Pointer);
HUX_STATUS _HuxOxarGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Size);
HUX_STATUS _HuxOxarGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                                UINT32 ImageSize, UINT32* Size);
HUX_STATUS _HuxOxarGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* Offset);
HUX_STATUS _HuxOxarGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Image,
                                           UINT32 ImageSize, UINT8** ModuleStart, UINT32* ModuleSize);
HUX_STATUS _HuxOxarReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                   UINT32 Size);
HUX_STATUS _HuxOxarUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                     UINT32 Size);
HUX_STATUS _HuxOxarWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer, UINT32* Length);
HUX_STATUS _HuxOxarEraseFlashModuleFpa(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
HUX_STATUS _HuxOxarReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size,
                                  HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxOxarReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS _HuxOxarReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxOxarReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOxarVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, HUX_FLASH_MODULES* FailedModule,
                             UINT32* FailedOffset, HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxOxarWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                           HUX_WRITE_FLASH_CALLBACK Progress);

// ---- the shadow RAM as the adapter's EEPROM (oxar_eeprom.cpp) ----------------------------------------
HUX_STATUS _HuxOxarGetShadowRamSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxOxarReadShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
HUX_STATUS _HuxOxarReadShadowRamBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 Count, UINT16* Data);
HUX_STATUS _HuxOxarWriteShadowRam16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Value);
HUX_STATUS _HuxOxarCalculateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle, UINT16* Checksum);
HUX_STATUS _HuxOxarVerifyShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarUpdateShadowRamSwChecksum(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarWriteShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 Words, BOOLEAN WriteMacAddress,
                                       UINT16* Current);
HUX_STATUS _HuxOxarWriteSharedShadowRamImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 Words,
                                             BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers, UINT16* Current);
HUX_STATUS _HuxOxarReadPartNumberString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size);
HUX_STATUS _HuxOxarReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* Id);
HUX_STATUS _HuxOxarWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 Id);
HUX_STATUS _HuxOxarGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
BOOLEAN _HuxOxarIsShadowRamWordAPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex);
