// The adapter record: one per open adapter, kept in the table of 128 and
// named by its handle. Created and freed only by the adapter access core; a
// hardware module fills its windows, chip-layer record and operation table.
#pragma once

#include "hux_adapter_types.h"
#include "hux_ndi_private_table.h"
#include "hux_ndi_table.h"

// Init flags interpreted by the core and the OS layer; modules interpret the
// rest (the low bits choose the register-access mode).
#define HUX_INIT_TX_RX 0x80000000u
#define HUX_INIT_FLASH 0x40000000u
#define HUX_INIT_EEPROM 0x20000000u
#define HUX_INIT_TAKE_FROM_DRIVER 0x10000000u
#define HUX_INIT_PCI_COMMAND 0x08000000u
#define HUX_INIT_BASE_DRIVER_PATH 0x00000808u

struct _HUX_ADAPTER_STRUCTURE {
    HUX_MAC_TYPE HuxMacType;
    BOOLEAN AdapterInitialized;
    BOOLEAN AdapterStopped;
    UINT32 InitFlags;
    UINT8* RegisterSet;
    HUX_PHYSICAL_ADDRESS HardwarePhysicalAddress;
    UINT8* MsixAddress;
    HUX_PHYSICAL_ADDRESS MsixPhysicalAddress;
    UINT8* GlobalRegisterSet;
    HUX_PHYSICAL_ADDRESS GlobalRegisterSetPhysicalAddress;
    PORT_ADDR HardwareIoAddress;
    HUX_OTP_INFORMATION OtpInfo;
    HUX_FLASH_INFORMATION FlashInfo;
    void* AdapterInterface;
    HUX_DEVICE_LOCATION DeviceLocation;
    HUX_ADAPTER_VENDOR_INFO VendorInfo;
    BOOLEAN IsPciXMode;
    HUX_LINK_SETTINGS LinkSettings;
    void* OsDeviceDetails;
    HUX_NDI_FUNCTION_TABLE NdiFunctions;
    HUX_EEPROM_INFORMATION EepromInfo;
    UINT32 ResetDelay;
    void* DeviceSpecific;
    HUX_EVENT_CALLBACK_STRUCTURE EventCallbacks[HUX_EVENT_CALLBACK_COUNT];
    UINT32 MaxPacketSize;
    HUX_TX_CONTROL TxControl;
    HUX_RESOURCE_METHOD TxResourceMethod;
    HUX_RESOURCE_METHOD RxResourceMethod;
    INT32 BaseDriverFileDescriptor;
    HUX_PACKET_CONTEXT_INFO PacketContextInfo;
    HUX_OFFLOAD_INFORMATION OffloadInfo;
    HUX_TSO_INFO TsoInfo;
    HUX_MACSEC_INFO MacSecInfo;
    HUX_IPSEC_INFO IpSecInfo;
    HUX_5TUPLE_INFO FiveTupleInfo;
    HUX_RSS_INFO RssInfo;
    HUX_FLOWDIRECTOR_INFO FDInfo;
    HUX_TIMESYNC_INFO TimesyncInfo;
    HUX_VIRTUAL_ADAPTER VirtualAdapter;
    void* AppContext;
    BOOLEAN SkipFifoPartitionReset;
    HUX_PCI_CSR_IO_MODE_INFORMATION PciCsrIoInfo;
    HUX_ICSP_INFORMATION IcspInformation;
    HUX_ADAPTER_PRIVATE_STRUCTURE* Private;
    HUX_PHY_INFO PhyInfo;
    BOOLEAN IsSocDevice;
    HUX_TX_MODE TxMode;
};
