// Records and enumerations of the adapter access core that the operation
// table's signatures and the adapter record use.
#pragma once

#include "hux_device.h"
#include "hux_os_types.h"
#include "hux_types.h"

// ---- scalar kinds ------------------------------------------------------------

typedef UINTN HUX_MAC_TYPE;   // module number << 16 | family index
typedef UINT32 HUX_LINK_MODE; // a link-mode value with a printable name
// Progress goes one way: the callback returns nothing, so it can't stop or slow a flash write, and
// it gets no context pointer to tell one adapter from another.
typedef void (*HUX_WRITE_FLASH_CALLBACK)(UINT32 Percent);

// The fixed UINT32 base makes the enumerations of this header exactly four bytes wide. The record
// sizes asserted further down depend on that width.
typedef enum : UINT32 { HUX_IO_MODE_AUTO = 0, HUX_IO_MODE_PORT = 1, HUX_IO_MODE_MEMORY = 2 } HUX_IO_MODE;

// The nonzero values are separate bits (1, 2, 4) and not a running index, so 3 has no name here
// and an array sized by the number of names would be too short for 4.
typedef enum : UINT32 {
    HUX_RESOURCE_DEFAULT = 0,
    HUX_RESOURCE_WRITEBACK = 1,
    HUX_RESOURCE_HEAD_TAIL_MATH = 2,
    HUX_RESOURCE_HEAD_WRITEBACK = 4,
} HUX_RESOURCE_METHOD;

typedef enum : UINT32 { HUX_TX_MODE_PULL = 0, HUX_TX_MODE_PUSH = 1, HUX_TX_MODE_UNSUPPORTED = 2 } HUX_TX_MODE;

// Receive and transmit queues are numbered apart, so a queue number means nothing until it is
// paired with one of these values.
typedef enum : UINT32 { HUX_RX_QUEUE = 0, HUX_TX_QUEUE = 1 } HUX_QUEUE_TYPE;

typedef enum : UINT32 { HUX_DESC_LEGACY = 0, HUX_DESC_ADVANCED = 1 } HUX_DESCRIPTOR_TYPE;

typedef enum : UINT32 {
    HUX_DESCRIPTOR_CACHE_RX = 0,
    HUX_DESCRIPTOR_CACHE_TX = 1,
    HUX_DESCRIPTOR_CACHE_SWITCH = 2,
} HUX_DESCRIPTOR_CACHE_TYPE;

// How a descriptor is copied across the kernel boundary: the 16-byte forms
// 0 to 3, the 32-byte forms 4 to 9.
typedef enum : UINT32 {
    // A 16-byte descriptor is two 8-byte halves. Form 0 moves it as two 64-bit accesses, form 1 as
    // four 32-bit ones, and forms 2 and 3 mix the two, with the low half named first.
    HUX_DESC_ACCESS_ALL_QUADWORDS = 0,
    HUX_DESC_ACCESS_ALL_DWORDS = 1,
    HUX_DESC_ACCESS_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS = 2,
    HUX_DESC_ACCESS_LOWPART_AS_DWORDS_HIGHPART_AS_QUADWORD = 3,
} HUX_GENERIC_DESC_ACCESS_TYPE;

// Flash module numbers of the combined NVM images.
typedef enum : UINT32 {
    HUX_FLASH_MODULE_SHADOW_RAM = 0,
    HUX_FLASH_MODULE_PCIE_ANALOG = 1,
    HUX_FLASH_MODULE_PHY_ANALOG = 2,
    HUX_FLASH_MODULE_EMP_GLOBAL = 3,
    HUX_FLASH_MODULE_EMP_CORE = 4,
    HUX_FLASH_MODULE_MANAGEABILITY = 5,
    HUX_FLASH_MODULE_EMP_SETTINGS = 6,
    HUX_FLASH_MODULE_OPTION_ROM = 7,
    HUX_FLASH_MODULE_PE_IMAGE = 8,
    HUX_FLASH_MODULE_PHY_FIRMWARE = 9,
    HUX_FLASH_MODULE_PE_SETTINGS = 10,
    HUX_FLASH_MODULE_PHY_ACTIVITY_LIST = 11,
    HUX_FLASH_MODULE_CONFIG_METADATA = 12,
    HUX_FLASH_MODULE_NVM = 13,
    HUX_FLASH_MODULE_YESTROVAN_GLOBAL = 14,
    HUX_FLASH_MODULE_EMP_IMAGE = 15,
    HUX_FLASH_MODULE_PHY_CONFIGURATION = 16,
    HUX_FLASH_MODULE_BASE_CONFIGURATION = 17,
    HUX_FLASH_MODULE_SERIAL_NUMBERS = 18,
    HUX_FLASH_MODULE_WIMBRASSO_CONFIG = 19,
    HUX_FLASH_MODULE_BANK_B = 20,
    HUX_FLASH_MODULE_BANK_A = 21,
    // This is a bound and not a module: it equals the number of values before it (0 to 21). A loop
    // that stays below it covers just those, while a loop up to HUX_FLASH_MODULE_COUNT also passes
    // through 22 and has to skip it.
    HUX_FLASH_MODULE_PROGRAMMABLE_COUNT = 22,
    HUX_FLASH_MODULE_BANK_A_AND_B = 23,
    HUX_FLASH_MODULE_FREE_AREA_1 = 24,
    HUX_FLASH_MODULE_FREE_AREA_2 = 25,
    HUX_FLASH_MODULE_FREE_AREA_3 = 26,
    HUX_FLASH_MODULE_FREE_AREA_4 = 27,
    HUX_FLASH_MODULE_PF_ALLOCATIONS = 28,
    HUX_FLASH_MODULE_COUNT = 29,
    // Lies past HUX_FLASH_MODULE_COUNT, so an array of COUNT entries has no element for it; check
    // for this value before using a module number as an index.
    HUX_GENERIC_FLASH_IMAGE = 30,
    // The marker is 0x0000FFFF in a 32-bit value, not all ones, so a comparison with ~0 doesn't
    // find it.
    HUX_FLASH_MODULE_INVALID = 0xFFFF,
} HUX_FLASH_MODULES;

typedef enum : UINT32 {
    // Protected mode is 0, so a zero-filled variable reads as protected and not as undetermined.
    HUX_PROTECTED_FLASH_MODE = 0,
    HUX_UNPROTECTED_FLASH_MODE = 1,
    HUX_NO_FLASH_DETECTED = 2,
    HUX_FLASH_SECURITY_NOT_SUPPORTED = 3,
    HUX_BLANK_FLASH_MODE = 4,
} HUX_FLASH_MODE;

typedef enum : UINT32 {
    // The value is the base-2 logarithm of the access width in bytes: 1 << 0 is 1 byte, 1 << 1 is
    // 2 and 1 << 2 is 4.
    HUX_FLASH_8BIT_ACCESS = 0,
    HUX_FLASH_16BIT_ACCESS = 1,
    HUX_FLASH_32BIT_ACCESS = 2,
} HUX_FLASH_ACCESS_LENGTH;

// Offload capability bits.
typedef UINT32 HUX_OFFLOAD_CAPABILITIES;
// Each capability is one bit, apart from HUX_OFFLOAD_FULL_TIMESYNC, which is two. Sets are built
// with OR, and a new capability needs a bit that no other line uses.
#define HUX_OFFLOAD_TX_IPV4_CHECKSUM 0x00000001u
#define HUX_OFFLOAD_TX_IPV6_CHECKSUM 0x00000002u
#define HUX_OFFLOAD_TX_TCP_CHECKSUM 0x00000004u
#define HUX_OFFLOAD_TX_UDP_CHECKSUM 0x00000008u
#define HUX_OFFLOAD_RX_IPV4_CHECKSUM 0x00000010u
#define HUX_OFFLOAD_RX_IPV6_CHECKSUM 0x00000020u
#define HUX_OFFLOAD_RX_TCP_CHECKSUM 0x00000040u
#define HUX_OFFLOAD_RX_UDP_CHECKSUM 0x00000080u
#define HUX_OFFLOAD_RX_CRC32 0x00000100u
#define HUX_OFFLOAD_RX_IPV4_PAYLOAD_CHECKSUM 0x00000200u
#define HUX_OFFLOAD_RX_PACKET_CHECKSUM 0x00000400u
#define HUX_OFFLOAD_TX_FCS 0x00000800u
#define HUX_OFFLOAD_RX_FCS 0x00001000u
#define HUX_OFFLOAD_TSO 0x00002000u
#define HUX_OFFLOAD_MACSEC 0x00004000u
#define HUX_OFFLOAD_IPSEC 0x00008000u
#define HUX_OFFLOAD_TIMESYNC 0x00010000u
#define HUX_OFFLOAD_RSC 0x00020000u
#define HUX_OFFLOAD_5TUPLE 0x00040000u
#define HUX_OFFLOAD_CM_TAG 0x00080000u
#define HUX_OFFLOAD_DBC 0x00100000u
#define HUX_OFFLOAD_TX_SCTP_CHECKSUM 0x00200000u
#define HUX_OFFLOAD_RX_SCTP_CHECKSUM 0x00400000u
#define HUX_OFFLOAD_TX_FCOE_CRC 0x00800000u
#define HUX_OFFLOAD_RSS 0x01000000u
#define HUX_OFFLOAD_FLOW_DIRECTOR 0x02000000u
#define HUX_OFFLOAD_TUPLE_FILTERS 0x04000000u
// Contains the HUX_OFFLOAD_TIMESYNC bit: 0x08000000 | 0x00010000. A plain nonzero test also
// succeeds when just basic time sync is set, so compare (caps & mask) == mask. Clearing this mask
// clears basic time sync too.
#define HUX_OFFLOAD_FULL_TIMESYNC 0x08010000u
#define HUX_OFFLOAD_CTS_L2 0x10000000u
#define HUX_OFFLOAD_CTS_L3 0x20000000u
#define HUX_OFFLOAD_SIA 0x40000000u

typedef UINT32 HUX_PROMISCUOUS_MODE;
// The modes below are bits that can be combined, for example unicast and multicast together as
// 0x3; none is the absence of all of them.
#define HUX_PROMISCUOUS_NONE 0x0u
#define HUX_PROMISCUOUS_UNICAST 0x1u
#define HUX_PROMISCUOUS_MULTICAST 0x2u
#define HUX_PROMISCUOUS_BROADCAST_ACCEPT 0x4u

typedef enum : UINT32 {
    HUX_MAC_ADDRESS_LAN = 0,
    HUX_MAC_ADDRESS_SAN = 1,
    HUX_MAC_ADDRESS_BMC = 2,
    HUX_MAC_ADDRESS_PORT = 3,
    HUX_MAC_ADDRESS_PF = 4,
    HUX_MAC_ADDRESS_PCI_SERIAL = 5,
    HUX_MAC_ADDRESS_ALTERNATE = 6,
} HUX_MAC_ADDRESS_TYPE;

typedef enum : UINT32 {
    HUX_FIFO_TYPE_RX = 0,
    HUX_FIFO_TYPE_TX = 1,
    HUX_FIFO_TYPE_SWITCH = 2,
    HUX_FIFO_TYPE_MNG_TX = 3,
    HUX_FIFO_TYPE_MNG_RX = 4,
} HUX_FIFO_TYPE;

typedef enum : UINT32 {
    HUX_SFP_TYPE_CU = 0,
    HUX_SFP_TYPE_FIBER = 1,
    HUX_SFP_TYPE_NOT_PRESENT = 2,
    HUX_SFP_TYPE_UNKNOWN = 3,
} HUX_SFP_TYPE;

typedef enum : UINT32 {
    HUX_ASF_NOT_SUPPORTED = 0,
    HUX_ASF1_SUPPORTED = 1,
    HUX_ASF2_SUPPORTED = 2,
    // Equals the OR of the two single values (1 | 2), so testing the bit of one version also finds
    // adapters that support both.
    HUX_ASF1_AND_ASF2_SUPPORTED = 3,
} HUX_ASF_SUPPORT;

// Valid is 0, so the value can't be used as a truth value: if (status) is taken for invalid
// firmware.
typedef enum : UINT32 { HUX_FIRMWARE_VALID = 0, HUX_FIRMWARE_INVALID = 1 } HUX_FIRMWARE_STATUS;

// Bypass control of the 10-gigabit family; the values belong to that module.
typedef UINT32 HUX_BYPASS_EVENT;
typedef UINT32 HUX_BYPASS_MODE;
typedef UINT32 HUX_BYPASS_WD_TIMEOUT;

typedef UINT32 HUX_DEVICE_FAMILY;

typedef enum : UINT32 {
    // Zero selects nothing; the real parameters run from 1 to 15, and HUX_EEE_LAST_PARAM is one
    // past the last of them.
    HUX_EEE_NO_PARAMETER = 0,
    HUX_EEE_TX_LPI_EN = 1,
    HUX_EEE_RX_LPI_EN = 2,
    HUX_EEE_TX_LPI_FC = 3,
    HUX_EEE_TX_LPI_FORCE = 4,
    HUX_EEE_AN_FORCED = 5,
    HUX_EEE_AN_STS = 6,
    HUX_EEE_TX_LPI_STS = 7,
    HUX_EEE_RX_LPI_STS = 8,
    HUX_EEE_TW_MIN_100 = 9,
    HUX_EEE_TW_MIN_1000 = 10,
    HUX_EEE_TW_WAKE_MIN = 11,
    HUX_EEE_XXMII_LPI_STOP = 12,
    HUX_EEE_LPI_CLOCK_STOP = 13,
    HUX_EEE_TX_LU_LPI_DLY = 14,
    HUX_EEE_TEEE_DLY = 15,
    HUX_EEE_LAST_PARAM = 16,
} HUX_EEE_PARAMS;

// Firmware module kinds of the outside PHYs; their values belong to the
// modules that upload and download them.
typedef UINT32 HUX_FW_MODULE_TYPE;

typedef enum : UINT32 {
    HUX_HW_FILTER_TYPE_ETHERTYPE = 0,
    HUX_HW_FILTER_TYPE_TUPLE = 1,
    HUX_HW_FILTER_TYPE_FLOW_DIRECTION = 2,
} HUX_HW_FILTER_TYPE;

typedef enum : UINT32 {
    HUX_MEDIA_TYPE_COPPER = 0,
    HUX_MEDIA_TYPE_FIBER = 1,
    HUX_MEDIA_TYPE_QSFP = 2,
    HUX_MEDIA_TYPE_INTERNAL_SERDES = 3,
    HUX_MEDIA_TYPE_WIRELESS = 4,
    HUX_MEDIA_TYPE_VIRTUAL = 5,
    HUX_MEDIA_TYPE_DIRECT_ATTACH = 6,
    HUX_MEDIA_TYPE_BACKPLANE = 7,
    // Number of the contiguous media values 0 to 7. HUX_MEDIA_TYPE_NONE lies far outside, so a
    // table with COUNT entries needs a range check before it is indexed.
    HUX_MEDIA_TYPE_COUNT = 8,
    HUX_MEDIA_TYPE_NONE = 0xFFFF,
} HUX_MEDIA_TYPE;

typedef enum : UINT32 {
    HUX_OVH_NO_ACTION = 0,
    HUX_OVH_LINK_TROTTLINK = 1,
    HUX_OVH_ADAPTER_POWER_DOWN = 2,
    HUX_OVH_HOST_INTERRUPT = 3,
    // Not supported is an ordinary value inside the range, just below the bound
    // HUX_OVH_LAST_ACTION, so a check against the bound alone lets it through.
    HUX_OVH_NOT_SUPPORTED = 4,
    HUX_OVH_LAST_ACTION = 5,
} HUX_OVH_MITIGATION_TYPES;

// Physical-layer bit set of the adapter interface.
typedef UINT32 HUX_PHYSICAL_LAYER_TYPE;
// Unknown has no bit of its own and is found by comparing with zero; an AND with it gives 0 for
// any set.
#define HUX_PHYSICAL_LAYER_UNKNOWN 0x0u
#define HUX_PHYSICAL_LAYER_10GBASE_T 0x1u
#define HUX_PHYSICAL_LAYER_1000BASE_T 0x2u
#define HUX_PHYSICAL_LAYER_100BASE_TX 0x4u
#define HUX_PHYSICAL_LAYER_SFP_PLUS_CU 0x8u
#define HUX_PHYSICAL_LAYER_10GBASE_LR 0x10u
#define HUX_PHYSICAL_LAYER_10GBASE_LRM 0x20u
#define HUX_PHYSICAL_LAYER_10GBASE_SR 0x40u
#define HUX_PHYSICAL_LAYER_10GBASE_KX4 0x80u
#define HUX_PHYSICAL_LAYER_10GBASE_CX4 0x100u
#define HUX_PHYSICAL_LAYER_1000BASE_KX 0x200u
#define HUX_PHYSICAL_LAYER_1000BASE_BX 0x400u
#define HUX_PHYSICAL_LAYER_10GBASE_KR 0x800u
#define HUX_PHYSICAL_LAYER_10GBASE_XAUI 0x1000u
#define HUX_PHYSICAL_LAYER_SFP_ACTIVE_DA 0x2000u

// Speed and duplex bits.
typedef UINT32 HUX_SPEED_DUPLEX;
// Advertising several speeds is done by OR: 0x20 | 0x8 offers 1000 and 100 full duplex. A forced
// setting or a link result uses the same bits.
#define HUX_SPEED_DUPLEX_NONE 0x0u
#define HUX_SPEED_10_HALF 0x1u
#define HUX_SPEED_10_FULL 0x2u
#define HUX_SPEED_100_HALF 0x4u
#define HUX_SPEED_100_FULL 0x8u
#define HUX_SPEED_1000_HALF 0x10u
#define HUX_SPEED_1000_FULL 0x20u
#define HUX_SPEED_10G_HALF 0x40u
#define HUX_SPEED_10G_FULL 0x80u
#define HUX_SPEED_20G_FULL 0x100u
#define HUX_SPEED_40G_FULL 0x200u
// The bits don't rise with speed from here on: 2500 (0x400) and 5G (0x800) lie above 40G (0x200).
// Picking the fastest mode by the highest bit or the larger number gives a wrong answer.
#define HUX_SPEED_2500_FULL 0x400u
#define HUX_SPEED_5G_FULL 0x800u
#define HUX_SPEED_25G_FULL 0x1000u
#define HUX_SPEED_50G_FULL 0x2000u
#define HUX_SPEED_100G_FULL 0x4000u
// Has all the speed bits set, whose OR is 0x7FFF, plus 0x8000. Compare for equality before testing
// single bits, or an invalid value looks like support for each speed.
#define HUX_SPEED_DUPLEX_INVALID 0xFFFFu

typedef enum : UINT32 {
    HUX_FLOW_CONTROL_NONE = 0,
    HUX_FLOW_CONTROL_RX_PAUSE = 1,
    HUX_FLOW_CONTROL_TX_PAUSE = 2,
    // Full is the OR of receive pause (1) and transmit pause (2), so the two directions can be
    // tested as bits, but only after HUX_FLOW_CONTROL_INVALID, which contains both, has been ruled
    // out.
    HUX_FLOW_CONTROL_FULL = 3,
    HUX_FLOW_CONTROL_COUNT = 4,
    HUX_FLOW_CONTROL_INVALID = 0xFFFF,
} HUX_FLOW_CONTROL;

typedef enum : UINT32 {
    HUX_LOOPBACK_MODE_NONE = 0,
    HUX_LOOPBACK_MODE_MAC = 1,
    HUX_LOOPBACK_MODE_PHY = 2,
    HUX_LOOPBACK_MODE_TRANSCEIVER = 3,
    HUX_LOOPBACK_MODE_EXTERNAL = 4,
    HUX_LOOPBACK_MODE_MPHY = 5,
    HUX_LOOPBACK_MODE_SWITCH = 6,
    HUX_LOOPBACK_MODE_PCS = 7,
    // One past the last mode, 7; a new mode goes before it and raises it. The invalid marker lies
    // outside the counted range.
    HUX_LOOPBACK_MODE_COUNT = 8,
    HUX_LOOPBACK_MODE_INVALID = 0xFFFF,
} HUX_LOOPBACK_MODE;

typedef enum : UINT32 {
    // Default is the zero value and differs from HUX_AUTONEG_MODE_NONE, so a zero-filled settings
    // record asks for the default mode.
    HUX_AUTONEG_MODE_DEFAULT = 0,
    HUX_AUTONEG_MODE_IEEE = 1,
    HUX_AUTONEG_MODE_CONSORTIUM = 2,
    HUX_AUTONEG_MODE_MIXED = 3,
    HUX_AUTONEG_MODE_NONE = 4,
    HUX_AUTONEG_MODE_FULL = 5,
} HUX_AUTONEG_MODE;

// Wake-up filter bits (also the wake-up status).
typedef UINT32 HUX_WAKEUP_FILTERS;
// Shares the filter bits, so an AND of the enabled filters with the status gives the enabled
// causes that were reported.
typedef UINT32 HUX_WAKEUP_STATUS;
#define HUX_WAKEUP_FILTERS_NONE 0x0u
#define HUX_WAKEUP_LNKC_BIT 0x1u // link change
#define HUX_WAKEUP_MAG_BIT 0x2u  // magic packet
#define HUX_WAKEUP_EX_BIT 0x4u   // exact address
#define HUX_WAKEUP_MC_BIT 0x8u   // multicast
#define HUX_WAKEUP_BC_BIT 0x10u  // broadcast
#define HUX_WAKEUP_ARP_BIT 0x20u
#define HUX_WAKEUP_IPV4_BIT 0x40u
#define HUX_WAKEUP_IPV6_BIT 0x80u
#define HUX_WAKEUP_FLX0_BIT 0x10000u // flexible filters
#define HUX_WAKEUP_FLX1_BIT 0x20000u
#define HUX_WAKEUP_FLX2_BIT 0x40000u
#define HUX_WAKEUP_FLX3_BIT 0x80000u
// The OR of the twelve bits above: 0xFF for the eight low ones and 0xF0000 for the four flexible
// filters. Bits 8 to 15 stay clear, so a new filter bit also has to be added here.
#define HUX_WAKEUP_FILTERS_ALL 0xF00FFu

typedef enum : UINT32 {
    HUX_EEPROM_MICROWIRE = 0,
    HUX_EEPROM_SPI = 1,
    HUX_EEPROM_EMULATED = 2,
    // None is 3 and not 0: a zero-filled record reads as a Microwire part, so the type says
    // nothing until it has been filled in.
    HUX_EEPROM_NONE = 3,
} HUX_EEPROM_TYPE;

typedef enum : UINT32 { HUX_PHY_NVM_NONE = 0, HUX_PHY_NVM_EEPROM = 1, HUX_PHY_NVM_FLASH = 2 } HUX_PHY_NVM_TYPE;

// ---- identity ------------------------------------------------------------------

typedef struct {
    // The subsystem vendor comes before the subsystem device here, while HUX_DEVICE stores the
    // subsystem id first. Copy between the two by field; a block copy would swap them.
    UINT16 Vendor;
    UINT16 Device;
    UINT16 SubVendor;
    UINT16 SubDevice;
    UINT8 Revision;
} HUX_ADAPTER_VENDOR_INFO;

// ---- link ------------------------------------------------------------------------

typedef struct {
    UINT32 Size;
    BOOLEAN AutoNegEnabled;
    // The advertised values and the forced one use the same bits but are kept apart, so
    // AutoNegEnabled decides which of them applies.
    HUX_SPEED_DUPLEX AutoNegAdvertisedSpeedDuplex;
    HUX_FLOW_CONTROL AutoNegAdvertisedFlowControl;
    HUX_SPEED_DUPLEX ForcedSpeedDuplex;
    HUX_LOOPBACK_MODE LoopbackMode;
    BOOLEAN WaitForAutoNegToComplete;
    HUX_AUTONEG_MODE AutoNegAdvertisedMode;
} HUX_LINK_SETTINGS;
// Eight fields at four bytes each: a BOOLEAN takes one byte and three bytes of padding, because a
// 32-bit field follows it. The padding isn't set by assigning fields, so clear the record before
// comparing it as bytes.
static_assert(sizeof(HUX_LINK_SETTINGS) == 32);

typedef struct {
    UINT32 Size;
    // The speed, duplex and flow control below describe a link, so read them together with this
    // flag.
    BOOLEAN LinkEstablished;
    HUX_SPEED_DUPLEX LinkSpeedDuplex;
    HUX_FLOW_CONTROL LinkFlowControl;
    BOOLEAN MediaPresent;
    HUX_MEDIA_TYPE MediaType;
    HUX_LOOPBACK_MODE LoopbackMode;
    HUX_AUTONEG_MODE AutoNegAdvertisedMode;
} HUX_LINK_STATE;
// Same size as HUX_LINK_SETTINGS but another field order, so the assertions wouldn't notice one
// record being used for the other.
static_assert(sizeof(HUX_LINK_STATE) == 32);

// ---- NVM, OTP and flash ----------------------------------------------------------------

typedef struct {
    // Counted in words, whereas PageSize next to it names no unit; convert before comparing with a
    // length in bytes.
    UINT32 SizeInWords;
    HUX_EEPROM_TYPE Type;
    UINT16 AddressBits;
    BOOLEAN Present;
    BOOLEAN Detected;
    UINT32 PageSize;
    BOOLEAN ManuallyDetected;
} HUX_EEPROM_INFORMATION;

typedef struct {
    UINT8 AccessUnitSizeInBytes;
    // Counted in access units: with units of 2 bytes, a value of 512 stands for 1024 bytes. Widen
    // before multiplying if the product is to be kept in 16 bits.
    UINT16 SizeInAccessUnits;
    // One lock bit covers this many units, so units can't be locked one by one when it is above 1.
    // A zero here mustn't reach a division.
    UINT8 AccessUnitsPerLockBit;
    UINT32 OneBitWriteTimeoutUs;
} HUX_OTP_INFORMATION;

typedef enum : UINT32 {
    HUX_FLASH_ATMEL_STRATEGY = 0,
    HUX_FLASH_SST_STRATEGY = 1,
    HUX_FLASH_DUMMY_STRATEGY = 2,
} HUX_FLASH_WRITE_STRATEGY;

typedef struct {
    UINT16 FlashId;
    UINT32 FlashSize;
    UINT32 SmallSectorSize;
    UINT32 LargeSectorSize;
    // The record holds just the pointer, so the text has to live as long as the record and its
    // copies.
    const char* StringName;
    HUX_FLASH_WRITE_STRATEGY Strategy;
    UINT8 ChipErase;
    UINT8 SmallSectorErase;
    UINT8 LargeSectorErase;
    UINT8 FastRead;
    UINT8 BulkWrite;
    UINT16 PreOpMenu;
    BOOLEAN NeedsUnprotect;
} HUX_FLASH_CHIP_INFORMATION;

typedef struct {
    HUX_REGISTER RegisterOffset;
    // Clock and chip select share one register offset, so a write that moves one line has to carry
    // the current state of the other.
    UINT32 Sck;
    UINT32 Cs;
} HUX_SERIAL_FLASH_CLOCK_REGISTER;

typedef struct {
    HUX_REGISTER RegisterOffset;
    UINT32 Si;
    UINT32 So;
    // Belongs to So: when an entry for another device changes the one, the other has to be changed
    // with it.
    UINT8 SoPosition;
} HUX_SERIAL_FLASH_DATA_REGISTER;

typedef struct {
    HUX_SERIAL_FLASH_CLOCK_REGISTER FlashClockRegister;
    HUX_SERIAL_FLASH_DATA_REGISTER FlashDataRegister;
    // The pair brackets serial access: enable before the lines are driven, disable afterwards, on
    // error paths too. Both take the adapter record itself and not a handle.
    void (*_HuxEnableSerialFlashInterface)(HUX_ADAPTER_STRUCTURE* Adapter);
    void (*_HuxDisableSerialFlashInterface)(HUX_ADAPTER_STRUCTURE* Adapter);
} HUX_SERIAL_FLASH_OFFSETS;

typedef struct {
    HUX_REGISTER RegisterOffset;
} HUX_FLSW_REGISTER;

typedef struct {
    HUX_FLSW_REGISTER FlashFlswCtlRegister;
    HUX_FLSW_REGISTER FlashFlswDataRegister;
    HUX_FLSW_REGISTER FlashFlswCntRegister;
} HUX_FLSW_FLASH_OFFSETS;

typedef struct {
    UINT16 FlashId;
    UINT32 UsableFlashSize;
    // Kept apart from the usable size, which is the one to bound reads and writes with when the
    // two differ.
    UINT32 ActualFlashSize;
    HUX_PHYSICAL_ADDRESS FlashAddress;
    // The processor's view of the flash, while FlashAddress is the physical one; only this pointer
    // can be dereferenced.
    void* MappedFlashAddress;
    UINT32 FlashWritePercentage;
    // Tells whether OldExpansionRomBar holds a saved register value; without the flag a saved 0
    // can't be told from nothing saved.
    BOOLEAN ExpansionRomBarModified;
    UINT32 OldExpansionRomBar;
    HUX_SERIAL_FLASH_OFFSETS SerialFlashOffsets;
    HUX_FLSW_FLASH_OFFSETS FlswFlashOffsets;
    HUX_FLASH_CHIP_INFORMATION FlashChipInfo;
    BOOLEAN SerialFlash;
    // Read and write ownership are tracked separately, so holding one says nothing about the
    // other.
    BOOLEAN FlashReadOwnership;
    BOOLEAN FlashWriteOwnership;
} HUX_FLASH_INFORMATION;
#if UINTPTR_MAX == 0xFFFFFFFFu
// Checked for 32-bit builds only, because the record holds four pointers, counting those in the
// nested records, and grows with their size.
static_assert(sizeof(HUX_FLASH_INFORMATION) == 124);
#endif

// ---- transmit-buffer pool -------------------------------------------------------------

typedef struct {
    // Both addresses name the same buffer: the device is given this one, the processor uses
    // VirtualAddress.
    HUX_PHYSICAL_ADDRESS PhysicalAddress;
    UINT8* VirtualAddress;
    UINT32 UseCount;
    // Queue number plus one, so that 0 can mean no owner: queue 0 is stored as 1 and queue 3 as 4.
    // A zero-filled pool therefore starts unowned; subtract 1 only after testing for 0.
    UINT32 OwnedByQueuePlusOne;
} HUX_TX_BUFFER;

typedef struct {
    UINT32 PacketIndex;
    UINT32 PacketsPerBuffer;
    UINT32 MaxPacketSize;
} HUX_BLAST_INFO;

typedef struct {
    // Points to an array of Count entries; Index has to stay below Count, which also means an
    // empty pool has no valid index.
    HUX_TX_BUFFER* Buffers;
    UINT32 Count;
    UINT32 Index;
    UINT32 Size;
    // Guards the pool's shared state: finding a free buffer and marking it used must happen under
    // one hold, or two processors could take the same buffer.
    HUX_SPIN_LOCK SpinLock;
    HUX_BLAST_INFO* BlastAllocInfo;
} HUX_TX_CONTROL;

// ---- events, access modes, virtual adapters ----------------------------------------------

// Entry 0 runs after a reset, 1 after a start, 2 after the transmit unit
// was set and 3 after the receive unit was set.
typedef struct {
    // Called with the Context stored beside it, so set both together and keep what Context points
    // to alive while the callback is registered.
    HUX_TIMER_CALLBACK Callback;
    void* Context;
} HUX_EVENT_CALLBACK_STRUCTURE;

// Number of entries and not the last index: 3 is the highest valid one. A new event needs the next
// index and a higher count.
#define HUX_EVENT_CALLBACK_COUNT 4u
#define HUX_EVENT_CALLBACK_RESET 0u
#define HUX_EVENT_CALLBACK_START 1u
#define HUX_EVENT_CALLBACK_TX_UNIT 2u
#define HUX_EVENT_CALLBACK_RX_UNIT 3u

typedef struct {
    UINT32 PciIoAddrOffset;
    UINT32 PciIoDataOffset;
    UINT32 PciIoAddrEnMask;
    // Access through an address and data pair takes two steps. The lock has to be held across
    // both, or another processor could change the address in between and the data would go to the
    // wrong register.
    HUX_SPIN_LOCK SpinLock;
} HUX_PCI_CSR_IO_MODE_INFORMATION;

typedef struct {
    BOOLEAN IsVirtualDevice;
    UINT32 DeviceNumber;
    HUX_DEVICE_LOCATION PhysLocation;
    // The parent adapter's handle, next to its bus location; both concern the physical function
    // and not this virtual one.
    HUX_ADAPTER_HANDLE PhysHandle;
    // Each of these four counts the wraps of one hardware counter so that totals can go beyond its
    // width. For a counter 32 bits wide, 1 rollover and a reading of 5 make 4294967296 + 5 =
    // 4294967301.
    UINT32 VfgprcRollovers;
    UINT32 VfgptcRollovers;
    UINT32 VfgorcRollovers;
    UINT32 VfgotcRollovers;
} HUX_VIRTUAL_ADAPTER;

// In-circuit programming lines of a microcontroller on the board.
typedef struct {
    HUX_REGISTER RegisterOffset;
    // Each line has a level value and a matching direction value (the Dir field) in the same
    // register. The three lines have separate register records because they needn't share a
    // register.
    UINT32 Mclr;
    UINT32 MclrDir;
} HUX_ICSP_MCLR_REGISTER;
typedef struct {
    HUX_REGISTER RegisterOffset;
    UINT32 Dat;
    UINT32 DatDir;
} HUX_ICSP_DAT_REGISTER;
typedef struct {
    HUX_REGISTER RegisterOffset;
    UINT32 Clk;
    UINT32 ClkDir;
} HUX_ICSP_CLK_REGISTER;
typedef struct {
    HUX_ICSP_MCLR_REGISTER MclrRegister;
    HUX_ICSP_DAT_REGISTER DatRegister;
    HUX_ICSP_CLK_REGISTER ClkRegister;
} HUX_ICSP_OFFSETS;
typedef struct {
    UINT16 MicrocontrollerId;
    // Code, configuration and data memory are each given as an offset and a size, so a range check
    // has to use the pair of the same region.
    UINT32 CodeMemoryOffset;
    UINT32 CodeMemorySize;
    UINT32 ConfigMemoryOffset;
    UINT32 ConfigMemorySize;
    UINT32 DataMemoryOffset;
    UINT32 DataMemorySize;
    HUX_ICSP_OFFSETS IcspOffsets;
    BOOLEAN IcspCapable;
} HUX_ICSP_INFORMATION;

// ---- PHY ------------------------------------------------------------------------------------

typedef struct {
    UINT32 Vendor;
    UINT32 Type;
    UINT32 Size;
    BOOLEAN Detected;
    // State that changes while the flash is in use, unlike the fields above, which describe the
    // part; copying the record copies it too.
    BOOLEAN FlashAcquired;
} HUX_PHY_FLASH_INFO;

typedef struct {
    UINT32 Type;
    UINT32 Size;
    BOOLEAN Detected;
} HUX_PHY_EEPROM_INFO;

typedef struct {
    UINT64 TxPacketCount;
    UINT64 RxPacketCount;
    UINT64 TxByteCount;
    // The widths differ by field: 64 bits for packet and byte counts, 32 for missed and 16 for
    // dropped packets. Add them up in a 64-bit variable.
    UINT16 TxFifoUsage;
    UINT16 TxThresholdUp;
    UINT16 TxThresholdDown;
    UINT16 TxSaturation;
    UINT16 TxPacketDroped;
    UINT32 TxPacketMissed;
    UINT64 RxByteCount;
    UINT64 RxCrcErrorCount;
    UINT16 RxFifoUsage;
    UINT16 RxThresholdUp;
    UINT16 RxPacketDroped;
    UINT32 RxPacketMissed;
} HUX_PHY_STATISTICS;

typedef struct {
    UINT8 I2cAddress;
    UINT8 MdioPortNum;
    UINT32 EepromSize;
    BOOLEAN PhyIdNvmSupported;
} HUX_PHY_ID_NVM_INFO;

typedef struct {
    UINT32 Type;
    UINT32 Id;
    UINT32 Address[4];
    UINT8 CurrentDevice;
    BOOLEAN IsPhyAvailable;
    // Tells which of the two records below applies. They lie side by side and not in a union, so
    // the other one still exists and shouldn't be read as valid.
    HUX_PHY_NVM_TYPE NvmType;
    HUX_PHY_FLASH_INFO FlashInfo;
    HUX_PHY_EEPROM_INFO EepromInfo;
    UINT32 PhyAddress;
    HUX_PHY_STATISTICS TxRxStatistics;
    HUX_PHY_ID_NVM_INFO PhyIdInfo;
} HUX_PHY_INFO;

// ---- records named by the operation table ------------------------------------------------------

typedef struct {
    UINT8 Location;
    UINT8 Temp;
    UINT8 CautionThreshold;
    UINT8 MaxOpThreshold;
} HUX_THERMAL_DIODE_DATA;

typedef struct _HUX_THERMAL_DATA {
    HUX_THERMAL_DIODE_DATA Sensor[3];
} HUX_THERMAL_DATA;
// Three sensors of four single bytes each, with no padding, so the record can be handled as 12
// plain bytes.
static_assert(sizeof(HUX_THERMAL_DATA) == 12);

typedef struct {
    UINT8 Fab;
    UINT8 Year;
    UINT8 WorkWeek;
    UINT16 WaferLot;
    UINT32 LotNumber;
    UINT8 LotRun;
    UINT8 XLocation;
    // The coordinate is stored as a magnitude and a sign flag: XLocation 5 with this set means -5.
    // YLocation works the same way.
    BOOLEAN XLocationNegative;
    UINT8 YLocation;
    BOOLEAN YLocationNegative;
    UINT8 Parity;
} HUX_BOSQUIL_FIELDS;

// Decoded fuse data of a controller; the public call clears all 32 bytes.
typedef struct _HUX_BOSQUIL_DATA {
    // Check this first: in a cleared record the fields are zeros that look like decoded values.
    BOOLEAN Valid;
    UINT64 Raw;
    HUX_BOSQUIL_FIELDS Bosquil;
} HUX_BOSQUIL_DATA;
#if UINTPTR_MAX == 0xFFFFFFFFu
// 4 bytes for Valid with padding, 8 for Raw and 20 for the fields. The sum holds where a 64-bit
// integer is aligned to 4 bytes, hence the 32-bit condition.
static_assert(sizeof(HUX_BOSQUIL_DATA) == 32);
#endif

typedef struct _HUX_VIRTUAL_MAIL_MSG {
    UINT16 VfNumber;
    // At most 16, the length of MsgData. A payload of 10 bytes needs 3 words, so round up when
    // converting from bytes.
    UINT16 MsgSize; // in 32-bit words
    UINT32 MsgData[16];
} HUX_VIRTUAL_MAIL_MSG;
static_assert(sizeof(HUX_VIRTUAL_MAIL_MSG) == 68);

// ---- offload, filter, security-association and time-sync state -----------------------------------

typedef struct {
    HUX_OFFLOAD_CAPABILITIES SupportedOffload;
    // Uses the same bits as SupportedOffload and is meant to be a subset of it; nothing in the
    // record enforces this, so mask a request with the supported set.
    HUX_OFFLOAD_CAPABILITIES EnabledOffload;
} HUX_OFFLOAD_INFORMATION;

typedef struct {
    UINT32 Mss;
} HUX_TSO_INFO;

// The frame the transmit offloads work on, kept by the packet builder.
typedef struct {
    UINT16 PacketType;
    UINT16 MacLength;
    UINT16 IpHeaderLength;
    UINT16 IpPacketType;
    UINT16 L4HeaderLength;
    UINT16 L4PacketType;
    BOOLEAN SnapIndication;
    UINT16 TcpChecksumOffset;
    UINT16 TcpChecksumStart;
    UINT32 Mss;
    UINT16 PayLength;
    UINT16 Ipv4ChecksumOffset;
    UINT8 EspTrailerLength;
    // The fields describe one frame, so a new frame with other header lengths or offsets needs
    // them set again before the offload context is built.
    BOOLEAN UpdatedContext;
    UINT16 FcoeFrameLength;
    UINT8 OuterIpLength;
    UINT8 TunnelLength;
    BOOLEAN FabricTagEnabled; // the frame starts with the two fabric-tag words
} HUX_PACKET_CONTEXT_INFO;
// The one-byte and two-byte fields are packed by their order; inserting one may move those behind
// it and change the size.
static_assert(sizeof(HUX_PACKET_CONTEXT_INFO) == 36);

typedef struct {
    UINT32 RxSciLow;
    UINT32 RxSciHigh;
    // Transmit and receive keys alternate at first (TxKey0, RxKey0, TxKey1, RxKey1), then RxKey2
    // to RxKey7 follow. Stepping on from TxKey0 as an array would land in a receive key, so select
    // keys by name.
    UINT32 TxKey0[4];
    UINT32 RxKey0[4];
    UINT32 TxKey1[4];
    UINT32 RxKey1[4];
    UINT32 RxKey2[4];
    UINT32 RxKey3[4];
    UINT32 RxKey4[4];
    UINT32 RxKey5[4];
    UINT32 RxKey6[4];
    UINT32 RxKey7[4];
    UINT32 TxSaPn0;
    UINT32 TxSaPn1;
    UINT32 TxSaSelect;
    UINT32 RxSaSelect;
    UINT32 RxAnValue[4];
    // MACsec packet numbers mustn't repeat under one key, so this limit gives time to change keys
    // before the number runs out.
    UINT32 TxPnThreshold;
    UINT32 RxPortIdentifier;
    UINT32 EnableRxMacSecMode;
    UINT32 EnableTxMacSec;
    BOOLEAN IncludeSci;
    BOOLEAN PostGerrasolHdr;
    BOOLEAN RxReplayProtectEnable;
    BOOLEAN DescriptorOnly;
} HUX_MACSEC_INFO;
// 54 words make 216 bytes, and the four one-byte flags at the end bring it to 220.
static_assert(sizeof(HUX_MACSEC_INFO) == 220);

typedef struct {
    UINT32 Key[4];
    UINT32 Salt;
    // Four words hold an IPv6 address; IpType tells how to read them, as an IPv4 address fills
    // just one.
    UINT32 IpAddress[4];
    UINT32 SpiValue;
    UINT32 ProtocolType;
    UINT32 TcpSequenceNo;
    UINT32 SequenceNumber;
    UINT8 Delete;
    BOOLEAN IpType;
} HUX_IPSEC_SA_INFO;
static_assert(sizeof(HUX_IPSEC_SA_INFO) == 56);

typedef struct {
    // Points to the associations, which are not stored in this record; NoOfSaToInit bounds the
    // array and CurrentSa selects in it.
    HUX_IPSEC_SA_INFO* SaInfo;
    UINT16 NoOfSaToInit;
    UINT8 CurrentSa;
    BOOLEAN EnableTxIpSec;
    BOOLEAN EnableRxIpSec;
    BOOLEAN DeleteAll;
    BOOLEAN DescriptorOnly;
} HUX_IPSEC_INFO;

// Matching is 0, so a zero-filled generator record produces packets that hit the filter.
typedef enum : UINT32 { HUX_PACKETS_MATCH_FILTER = 0, HUX_PACKETS_NO_MATCH_FILTER = 1 } HUX_PACKETS_MATCH;

typedef struct {
    HUX_PACKETS_MATCH MatchFilter;
    UINT16 ProtocolMask;
} HUX_FILTER_PACKET_GENERATION_INFO;

typedef struct {
    // Two bytes of padding follow, because the address arrays need 4-byte alignment. Clear the
    // record before filling it if it is hashed or compared as raw bytes.
    UINT16 VlanId;
    UINT32 SourceIp[4];
    UINT32 DestIp[4];
    UINT16 SourcePort;
    UINT16 DestPort;
    UINT16 FlexBytes;
    UINT8 VMPool;
    UINT8 FlowType;
    UINT8 InnerMac[6];
    UINT16 TunnelType;
    UINT32 TniVni;
} HUX_ATR_INPUT;

typedef struct {
    HUX_ATR_INPUT FlowId;
    UINT8 RxQueue;
    BOOLEAN QueueEnable;
    BOOLEAN Disable;
    UINT32 FilterMode;
} HUX_FLOWDIRECTOR_FILTER_INFO;
// The flow id takes 56 bytes, the queue and two flags 3 plus 1 of padding, and FilterMode 4.
static_assert(sizeof(HUX_FLOWDIRECTOR_FILTER_INFO) == 64);

#define HUX_DO_NOT_MATCH_FILTER_COUNT 10u

typedef struct {
    // Points to filters kept elsewhere, whereas DoNotMatchFilter below is stored inside the
    // record. A plain copy therefore shares the first and duplicates the second.
    HUX_FLOWDIRECTOR_FILTER_INFO* FilterInfo;
    BOOLEAN PerfectMatch;
    UINT8 CurrentFilter;
    UINT8 NoOfFilterToInit;
    BOOLEAN DeleteAll;
    HUX_FILTER_PACKET_GENERATION_INFO PacketType;
    UINT32 DropQueue;
    HUX_FLOWDIRECTOR_FILTER_INFO DoNotMatchFilter[HUX_DO_NOT_MATCH_FILTER_COUNT];
} HUX_FLOWDIRECTOR_INFO;

typedef struct {
    // Addresses here are single 32-bit words, so this filter describes IPv4 flows only;
    // HUX_ATR_INPUT has room for IPv6.
    UINT32 SourceIpaddress;
    UINT32 DestIpaddress;
    UINT16 SourcePort;
    UINT16 DestPort;
    UINT8 ProtocolType;
    UINT8 RxQueue;
    UINT8 Mask;
    UINT8 Priority;
    BOOLEAN QueueEnable;
    BOOLEAN Disable;
} HUX_5TUPLE_FILTER_INFO;
static_assert(sizeof(HUX_5TUPLE_FILTER_INFO) == 20);

typedef struct {
    HUX_5TUPLE_FILTER_INFO* FilterInfo;
    UINT8 CurrentFilter;
    UINT8 NoOfFilterToInit;
    BOOLEAN DeleteAll;
    HUX_FILTER_PACKET_GENERATION_INFO PacketType;
    UINT32 DefaultQueue[3];
    HUX_5TUPLE_FILTER_INFO DoNotMatchFilter[HUX_DO_NOT_MATCH_FILTER_COUNT];
} HUX_5TUPLE_INFO;

#if UINTPTR_MAX == 0xFFFFFFFFu
// A 4-byte pointer, 4 one-byte fields, 8 for the packet type, 4 for the drop queue and 10 filters
// of 64 bytes: 20 + 640. The 5-tuple record adds up likewise to 28 + 200.
static_assert(sizeof(HUX_FLOWDIRECTOR_INFO) == 660);
static_assert(sizeof(HUX_5TUPLE_INFO) == 228);
#endif

typedef struct {
    BOOLEAN VmdqEnabled;
    UINT32 NoOfRssQueuesPerPool;
    UINT32 CurrentRssHash;
} HUX_RSS_INFO;
static_assert(sizeof(HUX_RSS_INFO) == 12);

typedef enum : UINT32 { HUX_TIMESYNC_MASTER = 0, HUX_TIMESYNC_SLAVE = 1 } HUX_TIMESYNC_MODE;

typedef enum : UINT32 {
    // Each unit is 1000 times the one before it, so the factor between two units is 1000 to the
    // power of their difference: picoseconds (1) to microseconds (3) is 1000 * 1000.
    HUX_TIMESYNC_FEMTOSECONDS = 0,
    HUX_TIMESYNC_PICOSECONDS = 1,
    HUX_TIMESYNC_NANOSECONDS = 2,
    HUX_TIMESYNC_MICROSECONDS = 3,
    HUX_TIMESYNC_MILLISECONDS = 4,
    HUX_TIMESYNC_SECONDS = 5,
} HUX_TIMESYNC_PERIOD_UNIT;

typedef struct {
    // Has no meaning without Unit: 8 nanoseconds and 8000 picoseconds are the same period, so
    // bring both to one unit before comparing. Converting to a smaller unit multiplies and can
    // overflow.
    UINT64 Value;
    HUX_TIMESYNC_PERIOD_UNIT Unit;
} HUX_TIMESYNC_PERIOD;

typedef struct {
    HUX_TIMESYNC_MODE Mode;
    HUX_TIMESYNC_PERIOD SystemTimerResolution;
    HUX_TIMESYNC_PERIOD SdpPeriod;
    // A bare number, unlike the two periods above, which carry their unit.
    UINT64 SdpDelay;
    BOOLEAN EnableSdpClock;
} HUX_TIMESYNC_INFO;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HUX_TIMESYNC_INFO) == 40);
#endif

// ---- status codes the core answers besides those of hux_types.h --------------------------------

#define HUX_FEATURE_NOT_ENABLED_IN_HW 0xC86A0005u
#define HUX_FEATURE_NOT_SUPPORTED_IN_MODE 0xC86A0007u
#define HUX_OTP_CANT_BE_UPDATED 0xC86A1008u
#define HUX_ADAPTER_START_REQUIRED 0xC86A2003u
#define HUX_INVALID_MAC_REGISTER 0xC86A2006u
#define HUX_EEPROM_IMAGE_BAD 0xC86A200Bu
#define HUX_FLASH_DOES_NOT_EXIST 0xC86A200Du
// Starts with 0 where the other codes of this list start with C, so a test of the top bits puts it
// in another group. Compare the whole value to recognise it.
#define HUX_FLASH_ID_UNKNOWN 0x086A200Eu
#define HUX_FLASH_INDEX_BAD 0xC86A200Fu
#define HUX_FLASH_IMAGE_BAD 0xC86A2010u
#define HUX_DRIVER_CONNECTION_FAILED 0xC86A2015u
#define HUX_ADAPTER_ALREADY_IN_USE 0xC86A201Au
#define HUX_EEPROM_SIZE_INCORRECT 0xC86A201Bu
#define HUX_MODULE_VALIDITY_MISMATCH 0xC86A201Eu
#define HUX_WRONG_MODULE_FOR_DEVICE 0xC86A201Fu
#define HUX_FEATURE_NOT_SUPPORTED 0xC86A2026u
#define HUX_RESOURCE_PARTIALLY_ALLOCATED 0xC86A202Eu
#define HUX_FLASH_REGION_EMPTY 0xC86A2036u
#define HUX_FLASH_TOO_SMALL 0xC86A203Fu
#define HUX_FLASH_READ_FAILED 0xC86A2052u
#define HUX_FLASH_CHIP_NOT_SUPPORTED 0xC86A2053u
