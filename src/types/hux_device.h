// How the library names and describes a device: the 16-byte location union
// and the packed 140-byte device record built from a bus scan.
#pragma once

#include "hux_types.h"

// Library-made locations and filled device records carry this signature.
#define HUX_DEVICE_SIGNATURE 0xA55A5AA5u

#pragma pack(push, 1)

// First word of a PCI location: bus, device, function, dword, byte, segment.
typedef struct {
    // Dword and Byte together give the configuration offset as Dword * 4 + Byte: offset 0x3D is
    // dword 15, byte 1. Six bits reach 256 bytes.
    UINT32 Bus : 8;
    UINT32 Device : 5;
    UINT32 Function : 3;
    UINT32 Dword : 6;
    UINT32 Byte : 2;
    UINT32 Segment : 8;
} PCI_SLOT_ID;

typedef struct {
    UINT32 Bus : 8;
    UINT32 Device : 5;
    UINT32 Function : 3;
    // Ten bits reach the 4096-byte extended space: offset 0x104 is dword 65, too large for
    // PCI_SLOT_ID. The room comes from Segment, which this form lacks.
    UINT32 Dword : 10;
    UINT32 Byte : 2;
    UINT32 Reserved : 4;
} PCI_EXPRESS_SLOT_ID;

// A virtual function, seen either through its identifiers or through the
// packed routing-id form of its first word.
typedef struct {
    UINT32 SlotId;
    UINT32 ReservedForSignature;
    UINT32 ParentSlotId;
    UINT16 SupportedModule;
    UINT8 IsVirtualDevice;
    UINT8 Pad;
} VF_SLOT_ID;

typedef struct {
    UINT32 Bus : 8;
    // Splits the same eight bits 7 and 1 instead of 5 and 3, so Device and Function differ from
    // those read through the other PCI views.
    UINT32 Device : 7;
    UINT32 Function : 1;
    UINT32 Dword : 10;
    UINT32 Byte : 2;
    UINT32 Reserved : 4;
    UINT32 ReservedForSignature;
    PCI_EXPRESS_SLOT_ID ParentDevice;
    UINT32 Pad;
} VF_ROUTING_SLOT_ID;

typedef struct {
    // The fields run in the opposite order, as in the PCI configuration address register: bus 1,
    // device 2 gives 0x10000 | 0x1000, and Enable is bit 31.
    UINT32 Byte : 2;
    UINT32 Dword : 6;
    UINT32 Function : 3;
    UINT32 Device : 5;
    UINT32 Bus : 8;
    UINT32 Reserved : 7;
    UINT32 Enable : 1;
} CARDBUS_SLOT_ID;

typedef struct {
    PCI_SLOT_ID Pci;
    // Falls on the word that the virtual-function forms keep as ReservedForSignature, so it can be
    // tested in any of them.
    UINT32 Signature;
} HUX_OS_SLOT_ID;

// The 4-byte views set only the first word; clear all 16 bytes first if locations are compared
// whole.
typedef union {
    PCI_SLOT_ID Pci;
    PCI_EXPRESS_SLOT_ID PciExpress;
    VF_SLOT_ID Vf;
    VF_ROUTING_SLOT_ID VfRouting;
    CARDBUS_SLOT_ID Cardbus;
    HUX_OS_SLOT_ID OsDeviceLocation;
    UINT64 Reserved;
    UINT32 Words[4];
    UINT8 Bytes[16];
} HUX_DEVICE_LOCATION;

typedef enum {
    HuxIoResourceUnused = 0,
    HuxIoResourcePorts = 1,
    HuxIoResourceMemory = 2,
} HUX_IO_RESOURCE_TYPE;

typedef struct {
    UINT32 Type; // HUX_IO_RESOURCE_TYPE
    HUX_PHYSICAL_ADDRESS MemoryAddress;
} HUX_IO_RESOURCE;

// Matches the six base address registers of a standard PCI device header.
#define HUX_MAX_IO_RESOURCES 6

typedef struct {
    UINT8 Valid;
    UINT32 Irq;
    UINT32 Vector;
    UINT32 Trigger;
    UINT32 Affinity;
    UINT32 Mode;
    UINT64 Reserved;
} HUX_INTERRUPT_INFO;

typedef enum {
    HuxDeviceClassLegacy = 0,
    HuxDeviceClassStorage = 1,
    HuxDeviceClassNetwork = 2,
    HuxDeviceClassDisplay = 3,
    HuxDeviceClassMultimedia = 4,
    HuxDeviceClassMemoryController = 5,
    HuxDeviceClassBridge = 6,
    HuxDeviceClassSimpleCommunication = 7,
    HuxDeviceClassSystem = 8,
    // Values 0 to 8 equal the PCI base class codes, but 9 doesn't: USB controllers report the
    // serial bus class, so this one has to be mapped.
    HuxDeviceClassUsb = 9,
    HuxDeviceClassUnknown = 255,
} HUX_DEVICE_CLASS;

typedef struct {
    UINT32 Signature;
    UINT16 VendorId;
    UINT16 DeviceId;
    UINT16 SubSystemId;
    UINT16 SubVendorId;
    UINT8 RevisionId;
    // Packing puts this at offset 13, so access it through the record and not through a plain
    // UINT32 pointer.
    UINT32 Class; // HUX_DEVICE_CLASS
    UINT8 SubClass;
    UINT32 ResourceCount;
    HUX_IO_RESOURCE IoResource[HUX_MAX_IO_RESOURCES];
    HUX_INTERRUPT_INFO InterruptInfo;
    HUX_DEVICE_LOCATION DeviceLocation;
    UINT8 DeviceIsOsConfigured;
} HUX_DEVICE;

#pragma pack(pop)

static_assert(sizeof(PCI_SLOT_ID) == 4);
static_assert(sizeof(PCI_EXPRESS_SLOT_ID) == 4);
static_assert(sizeof(VF_SLOT_ID) == 16);
static_assert(sizeof(VF_ROUTING_SLOT_ID) == 16);
static_assert(sizeof(CARDBUS_SLOT_ID) == 4);
static_assert(sizeof(HUX_DEVICE_LOCATION) == 16);
static_assert(sizeof(HUX_IO_RESOURCE) == 12);
static_assert(sizeof(HUX_INTERRUPT_INFO) == 29);
static_assert(sizeof(HUX_DEVICE) == 140);
static_assert(offsetof(HUX_DEVICE, IoResource) == 22);
// 22 + 6 * 12 + 29 = 123; the location's 16 bytes and the last flag then make 140.
static_assert(offsetof(HUX_DEVICE, DeviceLocation) == 123);
