// Branding: product names of devices from the per-module tables and the
// core's generic table, the flash chip name and the physical-layer name.
#pragma once

#include "types/hux_adapter.h"
#include "os/pci_i.h"

// One row of a branding table. 0xFFFF in the subsystem fields and 0xFF in
// the revision match any value; the header type and server bit are carried
// for the modules. The last row of every table is the fallback.
typedef struct {
    UINT16 Vendor;
    UINT16 Device;
    UINT16 SubVendor;
    UINT16 SubDevice;
    UINT8 Revision;
    UINT8 HeaderType;
    UINT8 ServerBitEeprom;
    const CHAR* AdapterName;
    const CHAR* MacTypeString;
} ADAPTER_NAME_LOOKUP_TABLE_ENTRY;

#define HUX_BRANDING_ANY_ID 0xFFFFu
#define HUX_BRANDING_ANY_REVISION 0xFFu
#define HUX_UNKNOWN_DEVICE_NAME "Unknown Device"
// The fallback row that ends every table.
#define HUX_BRANDING_FALLBACK_ROW                                                                                      \
    { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, HUX_UNKNOWN_DEVICE_NAME, "" }

// Row counts of the tables.
#define HUX_GENERIC_BRANDING_ROWS 6u
#define HUX_MODULE0_BRANDING_ROWS 441u
#define HUX_MODULE1_BRANDING_ROWS 254u
#define HUX_MODULE2_BRANDING_ROWS 12u
#define HUX_MODULE3_BRANDING_ROWS 203u
#define HUX_MODULE4_BRANDING_ROWS 6u
#define HUX_MODULE5_BRANDING_ROWS 113u
#define HUX_MODULE6_BRANDING_ROWS 7u
#define HUX_MODULE7_BRANDING_ROWS 2u
#define HUX_EMPTY_MODULE_BRANDING_ROWS 1u

extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_GenericAdapterLookupTable[HUX_GENERIC_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module0AdapterLookupTable[HUX_MODULE0_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module1AdapterLookupTable[HUX_MODULE1_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module2AdapterLookupTable[HUX_MODULE2_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module3AdapterLookupTable[HUX_MODULE3_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module4AdapterLookupTable[HUX_MODULE4_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module5AdapterLookupTable[HUX_MODULE5_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module6AdapterLookupTable[HUX_MODULE6_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module7AdapterLookupTable[HUX_MODULE7_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module8AdapterLookupTable[HUX_EMPTY_MODULE_BRANDING_ROWS];
extern const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module9AdapterLookupTable[HUX_EMPTY_MODULE_BRANDING_ROWS];

// The name of the first row matching the identity (else the last row's) and
// its length without the terminator.
const CHAR* _HuxLookupBrandingString(const HUX_ADAPTER_VENDOR_INFO* Identity, UINT32* Length,
                                     const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table, UINT32 Rows);
// Copies a text into a buffer of *Size bytes: cut and terminated when it
// does not fit; *Size receives the text's full length. 0xC86A0002 when the
// buffer was shorter than the text, else 0. A size of 0 writes nothing.
HUX_STATUS _HuxCopyBrandingString(const CHAR* Text, UINT32 Length, CHAR* Buffer, UINT32* Size);
// The identity of a location, looked up in the table and copied.
HUX_STATUS _HuxGetDeviceBrandingStringFromModuleTable(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size,
                                                      const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table, UINT32 Rows);
// The lookup and copy that the modules' vendor-information entry points do.
HUX_STATUS _HuxGetDeviceBrandingStringFromVendorInfoTable(const HUX_ADAPTER_VENDOR_INFO* Identity, CHAR* Buffer,
                                                          UINT32* Size, const ADAPTER_NAME_LOOKUP_TABLE_ENTRY* Table,
                                                          UINT32 Rows);

HUX_STATUS HuxGetDeviceBrandingString(HUX_DEVICE_LOCATION* Location, CHAR* Buffer, UINT32* Size);
HUX_STATUS HuxGetDeviceBrandingStringFromVendorInfo(HUX_ADAPTER_VENDOR_INFO* VendorInfo, CHAR* Buffer, UINT32* Size);
HUX_STATUS HuxGetPciDeviceBrandingString(PCI_DEVICE* Device, CHAR* Buffer, UINT32* Size);
HUX_STATUS HuxGetAdapterBrandingString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size);
HUX_STATUS HuxGetFlashChipIdString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32* Size);
HUX_STATUS HuxGetPhyLayerTypeString(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer, UINT32 Size);

// The texts of the physical-layer values that have one.
typedef struct {
    HUX_PHYSICAL_LAYER_TYPE Value;
    const CHAR* Text;
} HUX_PHY_LAYER_NAME;
#define HUX_PHY_LAYER_NAME_ROWS 30u
extern const HUX_PHY_LAYER_NAME Global_PhyLayerNames[HUX_PHY_LAYER_NAME_ROWS];

// The product name that replaces the branding of one board when its EEPROM
// says it is not the add-in card.
extern const CHAR Global_AdapterOverrideName[];
