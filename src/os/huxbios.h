// Readers of the tables the platform firmware leaves in physical memory:
// SMBIOS, the PCI interrupt-routing table, the ACPI root pointer with the
// RSDT and the ASF and MCFG tables behind it, and the iSCSI boot table.
#pragma once

#include "types/hux_device.h"
#include "types/hux_types.h"

// The BIOS search area, walked in 16-byte steps.
#define HUX_BIOS_AREA_START 0xE0000u
#define HUX_BIOS_AREA_LENGTH 0x20000u
#define HUX_SMBIOS_ENTRY_POINT_LENGTH 31u
#define HUX_IBFT_LOW_MEMORY_START 0xA0000u
#define HUX_IBFT_LOW_MEMORY_END 0x100000u
#define HUX_IBFT_HEADER_BYTES 470u

extern UINT32 Global_AcpiMcfgBaseAddress;
extern UINT8 Global_AcpiMcfgBaseAddrValid;

UINT32 _HuxReadMemoryAddress32(void* MappedAddress);
HUX_PHYSICAL_ADDRESS _HuxFindSmbiosStructureTable(void);
// EntryPoint receives the 31-byte entry point; Buffer and Size the table.
HUX_STATUS HuxGetSmbiosTables(UINT8* EntryPoint, void* Buffer, UINT32* Size);
// The first valid "$PIR" table inside a mapped 0x20000-byte BIOS area.
UINT8* _HuxFindIrqRoutingTable(UINT8* MappedArea);
HUX_STATUS HuxGetPciIrqRoutingTable(void* Buffer, UINT32* Size);
HUX_PHYSICAL_ADDRESS _HuxFindRsdPtrStructureTable(HUX_PHYSICAL_ADDRESS Start);
HUX_PHYSICAL_ADDRESS _HuxFindEfiRsdPtrStructureTable(void);
HUX_PHYSICAL_ADDRESS _HuxGetAcpiAsfBaseAddress(UINT32* Length, HUX_PHYSICAL_ADDRESS Start);
UINT32 _HuxGetAcpiMcfgBaseAddress(HUX_PHYSICAL_ADDRESS Start);
HUX_STATUS HuxTestBiosAcpi(void);
HUX_STATUS HuxTestBiosPciE(void);
// The physical address of the function's 4096-byte page in the memory-mapped
// configuration window.
HUX_STATUS _HuxGetPciExpressBaseAddress(HUX_DEVICE_LOCATION Location, UINT32* Address);
HUX_PHYSICAL_ADDRESS _HuxFindIscsiIbftTable(void);
BOOLEAN HuxIsAdapterIscsiBoot(HUX_DEVICE_LOCATION Location);
BOOLEAN _LinuxHuxIsAdapterIscsiBoot(HUX_DEVICE_LOCATION Location);

// Forgets the cached MCFG window (a fresh process has none).
void _HuxResetFirmwareTableCache(void);
