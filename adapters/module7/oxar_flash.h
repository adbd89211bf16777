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
HUX_STATUS _HuxOxarMapAndIdFlash(HUX_ADAPTER_HANDLE Handle);
// Unmaps the flash window when it is mapped (release and failed openings).
void _HuxOxarUnmapFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarGetFlashAddress(HUX_ADAPTER_HANDLE Handle, void** VirtualAddress,
                                   HUX_PHYSICAL_ADDRESS* PhysicalAddress);

// ---- direct SPI (blank and debug mode) ------------------------------------------------------------
BOOLEAN _HuxOxarSpiIsFlashBusy(HUX_ADAPTER_HANDLE Handle, UINT32 TimeoutMs, UINT32 StepMs);
HUX_STATUS _HuxOxarSpiReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Buffer, UINT32 Count);
HUX_STATUS _HuxOxarSpiReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOxarSpiReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Value);
HUX_STATUS _HuxOxarSpiReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Value);
HUX_STATUS _HuxOxarSpiWriteFlash(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, const UINT8* Buffer, UINT32 Count);
HUX_STATUS _HuxOxarSpiWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Value);
HUX_STATUS _HuxOxarSpiEraseFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector);
HUX_STATUS _HuxOxarSpiEraseFlashImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarSpiWriteFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Mode,
                                        HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxOxarSpiWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                      HUX_WRITE_FLASH_CALLBACK Progress);
HUX_STATUS _HuxOxarSpiWriteFlashSector(HUX_ADAPTER_HANDLE Handle, UINT32 Sector, const UINT8* Buffer, UINT32 Size);
HUX_STATUS _HuxOxarSpiDiscoverFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS _HuxOxarSpiGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
