// Module 3's NVM images, addresses and versions, manageability CRCs, flash
// modules and updates, health queries and bypass control: the routines the
// operation table reaches from the third generation on (and some for every
// generation), with the firmware command records of the flash and the
// status codes these routines answer.
#pragma once

#include "quorin_i.h"

namespace hux_quorin {

// The codes are spelled out one by one because they do not run on: 0xC86A203A is skipped before
// the time-out, and the last one jumps to 0xC86A2044. Callers compare against these exact values.
constexpr HUX_STATUS kNvmCannotMergeImages = 0xC86A2037u;
constexpr HUX_STATUS kNvmPointersCorrupted = 0xC86A2038u;
constexpr HUX_STATUS kNvmAuthenticationFailed = 0xC86A2039u;
constexpr HUX_STATUS kNvmAuthenticationTimeout = 0xC86A203Bu;
constexpr HUX_STATUS kNvmUpdateInProgress = 0xC86A2044u;

// Buffer sizes the version texts are formatted within.
constexpr UINT32 kFirmwareDateTextBytes = 29; // "DATE:%d-%d-%d REV:%d.%d"
// Room for nine characters and the terminating zero.
constexpr UINT32 kEepromVersionTextBytes = 10;
// The fixed characters and the terminating zero take 6 bytes, which leaves 6 for the two numbers
// together: "REV:123.456" fills the buffer exactly. A longer format needs a larger size here and
// in every caller's buffer.
constexpr UINT32 kFirmwareRevisionTextBytes = 12; // "REV:%d.%d"

// Image-write flags of the flash image writes.
constexpr UINT32 kImageFlagWriteMacAddress = 0x02;
// Each flag is a bit of its own, so they combine by OR: skipping both the option ROM and the
// validation is 0x24. A new flag needs an unused bit.
constexpr UINT32 kImageFlagSkipOptionRom = 0x04;
constexpr UINT32 kImageFlagSkipValidation = 0x20;

} // namespace hux_quorin

// ---- bypass control ---------------------------------------------------------------------------

// Events whose action the bypass controller keeps, the modes, and the
// watchdog time-out codes (1, 1.5, 2, 3, 4, 8, 16 and 32 seconds).
enum : HUX_BYPASS_EVENT {
    // Stands apart from the values after it: it names the mode in force now and not an event with
    // a stored action.
    HUX_CURRENT_BYPASS_MODE = 0,
    HUX_BYPASS_AUX_ON = 1,
    HUX_BYPASS_MAIN_ON = 2,
    HUX_BYPASS_MAIN_OFF = 3,
    HUX_BYPASS_AUX_OFF = 4,
    HUX_BYPASS_WDTIMEOUT = 5,
};
// These enums have no name of their own and only fix integer constants; HUX_BYPASS_EVENT and
// HUX_BYPASS_MODE are plain integer types. The compiler therefore does not notice an event passed
// where a mode belongs, as in the two neighbouring arguments of _HuxQuorinSetBypassMode.
enum : HUX_BYPASS_MODE {
    HUX_BYPASS_MODE_AUTO = 0,
    HUX_BYPASS_MODE_NORMAL = 1,
    HUX_BYPASS_MODE_BYPASS = 2,
    HUX_BYPASS_MODE_ISOLATE = 3,
    // The first mode that does not fit two bits, which matters wherever a mode is packed into a
    // bit field.
    HUX_BYPASS_MODE_NOP = 4,
};
// The values are codes and not seconds: code 3 means 3 seconds, but code 5 means 8. Passing a
// number of seconds compiles and picks another time-out or, from 8 on, none of these codes.
enum : HUX_BYPASS_WD_TIMEOUT {
    HUX_BYPASS_WD_TIMEOUT_1_S = 0,
    HUX_BYPASS_WD_TIMEOUT_1_5_S = 1,
    HUX_BYPASS_WD_TIMEOUT_2_S = 2,
    HUX_BYPASS_WD_TIMEOUT_3_S = 3,
    HUX_BYPASS_WD_TIMEOUT_4_S = 4,
    HUX_BYPASS_WD_TIMEOUT_8_S = 5,
    HUX_BYPASS_WD_TIMEOUT_16_S = 6,
    HUX_BYPASS_WD_TIMEOUT_32_S = 7,
};

// One event-log entry as the log clear records it.
typedef struct {
    // This record lies outside the packed region below, so the usual alignment applies: its 9
    // bytes of fields take 12. It is a working record in memory, not an image of the EEPROM bytes.
    UINT32 logs;
    UINT32 clear_off; // the entry's EEPROM address
    UINT8 actions;
} quorin_bypass_eeprom;

// ---- firmware command records of the flash (little-endian unless stated) -----------------

#pragma pack(push, 1)
// The 4-byte header: BufferLength big-endian, the bytes after the header.
typedef struct {
    // The one-byte packing is what keeps the header at 4 bytes: BufferLength starts at the odd
    // offset 1, and with normal alignment the header would grow to 6 and shift every record built
    // on it.
    UINT8 Command;
    // A 12-byte record has 8 bytes after the header, sent as 00 08. On a little-endian host the
    // field must therefore hold 0x0800.
    UINT16 BufferLength;
    UINT8 Checksum;
} QUORIN_HOSTIF_HEADER;

// One record serves for both the request and its answer: the header goes out with the command, and
// the fields after it are filled by the firmware.
typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x37
    // Has to be swapped before use on a little-endian host: the bytes 00 40 00 00 mean 0x00400000,
    // or 4 MB.
    UINT32 FlashSize;            // answered big-endian
    // Test bit 7 before using the id bytes, and mask it off before using the rest: 0x83 is a valid
    // id with 3 in the lower bits.
    UINT8 JedecIdBank;           // bit 7: the id bytes are valid
    UINT8 JedecIdManufacturer;
    UINT8 JedecId1stByte;
    UINT8 JedecId2ndByte;
} QUORIN_HOSTIF_FLASH_INFO;

typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x30
    // Address 0x00012340 travels as 00 01 23 40, the reverse of how a little-endian host stores
    // it.
    UINT32 Address;              // big-endian
    // Sixteen bits bound a single command to 65,535; a longer read has to be split. A length of
    // 1024 travels as 04 00.
    UINT16 LengthToRead;         // big-endian
    UINT16 Pad;
} QUORIN_HOSTIF_FLASH_READ;

// Laid out like the read record, so the same byte swaps apply; the command number is what tells
// the two apart. There is no data field: the record only describes the write.
typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x32
    UINT32 Address;              // big-endian
    UINT16 LengthToWrite;        // big-endian
    UINT16 Reserved;
} QUORIN_HOSTIF_FLASH_WRITE;

typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x34
    // One byte, the same width as the result of _HuxRastovelGetModuleId, which turns a
    // HUX_FLASH_MODULES value into the module's id.
    UINT8 ModuleId;
    UINT8 Pad1;
    UINT16 Pad2;
} QUORIN_HOSTIF_FLASH_MODULE_UPDATE;

typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x35
    UINT32 Address;              // big-endian
    // One byte, so a single command covers at most 255 sectors; a larger region takes several
    // commands, each with its own Address.
    UINT8 NumberOfSectorsToErase;
    UINT8 Pad1;
    UINT16 Pad2;
} QUORIN_HOSTIF_FLASH_BLOCK_ERASE;

// Nothing follows the header, so its BufferLength is 0.
typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x38
} QUORIN_HOSTIF_FLASH_APPLY_UPDATE;

typedef struct {
    QUORIN_HOSTIF_HEADER Header; // 0x39
    // The payload is this one byte; the pads after it round the record up to 8 bytes.
    UINT8 SystemFirmwareUpdateControl;
    UINT8 Pad1;
    UINT16 Pad2;
} QUORIN_HOSTIF_GET_FLASH_UPDATE_BEHAVIOR;
#pragma pack(pop)

// These sizes are part of the firmware interface. The checks stop the build if the packing is lost
// or a field is added or widened, but they do not catch two fields of equal width that have
// changed places.
static_assert(sizeof(QUORIN_HOSTIF_HEADER) == 4);
// 4 bytes of header, 4 of size and 4 single bytes. The records are all whole multiples of 4 bytes,
// which the pad fields are there to keep.
static_assert(sizeof(QUORIN_HOSTIF_FLASH_INFO) == 12);
static_assert(sizeof(QUORIN_HOSTIF_FLASH_READ) == 12);
static_assert(sizeof(QUORIN_HOSTIF_FLASH_WRITE) == 12);
static_assert(sizeof(QUORIN_HOSTIF_FLASH_MODULE_UPDATE) == 8);
static_assert(sizeof(QUORIN_HOSTIF_FLASH_BLOCK_ERASE) == 12);
static_assert(sizeof(QUORIN_HOSTIF_FLASH_APPLY_UPDATE) == 4);
static_assert(sizeof(QUORIN_HOSTIF_GET_FLASH_UPDATE_BEHAVIOR) == 8);

// ---- thermal data, firmware status and version, unit data (quorin_i_health.cpp) -------------

HUX_STATUS _HuxQuorinReadThermalData(HUX_ADAPTER_HANDLE Handle, HUX_THERMAL_DATA* ThermalData);
// The finding comes back through AdapterOverheated and the status tells whether the query itself
// worked, so the status has to be checked before the flag is believed.
HUX_STATUS _HuxQuorinCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated);
// Same parameters as the routine above, so one entry of the operation table can hold either of
// them.
HUX_STATUS _HuxRastovelEmTCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated);
HUX_STATUS _HuxRastovelGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus);
// The third generation's firmware date and revision, read from the flash
// image; Buffer holds at least kFirmwareDateTextBytes.
HUX_STATUS _HuxQuorinGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);
HUX_STATUS _HuxQuorinGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* BosquilData);
// Interchangeable with _HuxQuorinGetBosquilData in the operation table, as the two signatures
// match.
HUX_STATUS _HuxQuorinHalbrineGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* BosquilData);

// ---- address writes, image copies, versions and ids in NVM (quorin_eeprom_identity.cpp) -------

HUX_STATUS _HuxQuorinWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                             UINT8* MacAddress);
HUX_STATUS _HuxQuorinWriteSerialMacAddress(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize,
                                           UINT8* MacAddress);
// Works on an image in memory, handed over as 16-bit words, and returns no status for the caller
// to test.
void _HuxQuorinWriteMacAddressToImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize);
// Version must hold at least kEepromVersionTextBytes.
HUX_STATUS _HuxQuorinGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version);
HUX_STATUS _HuxQuorinReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId);
HUX_STATUS _HuxQuorinWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId);
// WordIndex counts 16-bit words, unlike the ByteIndex of the flash commands below: word 0x10 lies
// at byte 0x20.
BOOLEAN _HuxQuorinIsEepromWordPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex);
HUX_ASF_SUPPORT _HuxQuorinGetAsfEepromSupport(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);
// Takes no adapter handle, so the offset is not looked up for a particular adapter.
HUX_STATUS _HuxQuorinGetOriginalIpsomarIdOffset(UINT32* IpsomarIdOffset);

// ---- NVM image writes (quorin_eeprom_image.cpp) -----------------------------------------------

HUX_STATUS _HuxQuorinWriteEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                      BOOLEAN WriteMacAddress, UINT16* CurrentHardwareEepromData);
// Reads words 0..Words-1 back and compares them with the image: the NVM
// write failure at the first that differs or cannot be read.
HUX_STATUS _HuxQuorinVerifyImageWritten(HUX_ADAPTER_HANDLE Handle, const UINT16* Image, UINT32 Words);
// After a whole image is written and read back: the CRCs and the checksum,
// which must then validate.
HUX_STATUS _HuxQuorinFinishImageWrite(HUX_ADAPTER_HANDLE Handle);
// The two BOOLEAN arguments stand side by side and can be swapped without a compiler message;
// check their order at each call.
HUX_STATUS _HuxQuorinWriteSharedEepromImage(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                            BOOLEAN WriteMacAddress, BOOLEAN WriteFirmwarePointers,
                                            UINT16* CurrentHardwareEepromData);
// ProtectedBlocks is untyped, so the compiler cannot check it: the caller must pass the element
// type the routine expects, and ProtectedBlocksCount must match the array.
HUX_STATUS HuxQuorinWriteEepromImageKeepConfig(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                               BOOLEAN WriteToEeprom, UINT16* CurrentHardwareEepromData,
                                               UINT32 BlockTypeMask, void* ProtectedBlocks,
                                               UINT16 ProtectedBlocksCount);
// Source and destination each come with a size of their own. Both are needed, as the image and the
// buffer it goes into may differ in length.
HUX_STATUS _HuxQuorinWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                              BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                              UINT32 EepromImageDataSize);
void _HuxQuorinWriteFirmwarePointersToImage(HUX_ADAPTER_HANDLE Handle, UINT16* Image, UINT32 ImageSize);

// ---- manageability CRCs (quorin_eeprom_crc.cpp) ------------------------------------------------

HUX_STATUS _HuxQuorinEvaluateEepromManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage,
                                                     UINT32 EepromImageSize, BOOLEAN Update);
// Only hands its result back, through AdditionalCrc and AdditionalCrcLocation, and has no Update
// argument.
HUX_STATUS _HuxPendrowCalculateSmbusAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* FlashImage, UINT32 FlashImageSize,
                                            UINT16* EepromImage, UINT32 Pointer, UINT8* AdditionalCrc,
                                            UINT16* AdditionalCrcLocation);
// Takes the same inputs as the calculation above, with an Update flag in place of its two results.
HUX_STATUS _HuxPendrowEvaluateSmbusAsf2Crc(HUX_ADAPTER_HANDLE Handle, UINT16* FlashImage, UINT32 FlashImageSize,
                                           UINT16* EepromImage, UINT32 Pointer, BOOLEAN Update);

// ---- flash identification and programming mode (quorin_flash.cpp) ------------------------------

HUX_FLASH_MODE _HuxRastovelGetFlashProgrammingMode(HUX_ADAPTER_HANDLE Handle);
// Takes the adapter structure, not a handle, as does the routine that sets up the flash functions.
HUX_STATUS _HuxRastovelGetSecuredFlashId(HUX_ADAPTER_STRUCTURE* Adapter);

// ---- firmware flash commands (quorin_flash_hostif.cpp) -----------------------------------------

void _HuxRastovelInitFlashFunctions(HUX_ADAPTER_STRUCTURE* Adapter);
// The six accessors address the flash in bytes whatever their width, so the 32-bit value after the
// one at ByteIndex is at ByteIndex + 4, not + 1.
HUX_STATUS _HuxQuorinHostIfReadFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32* Data);
HUX_STATUS _HuxQuorinHostIfReadFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16* Data);
HUX_STATUS _HuxQuorinHostIfReadFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8* Data);
HUX_STATUS _HuxQuorinHostIfWriteFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT32 Data);
HUX_STATUS _HuxQuorinHostIfWriteFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT16 Data);
HUX_STATUS _HuxQuorinHostIfWriteFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 ByteIndex, UINT8 Data);
// DataSize is passed by address, so the caller needs a variable of its own here and should not
// count on it staying unchanged.
HUX_STATUS _HuxQuorinHostIfReadFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* DataSize,
                                          HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Programming flash can only turn 1 bits into 0; erasing is what sets them back to 1. A region
// therefore has to be erased before new contents go in.
HUX_STATUS _HuxQuorinHostIfEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);
HUX_STATUS _HuxQuorinHostIfWriteFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                            UINT32 RegionOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The read delivers into UINT32 storage, while the matching write below takes bytes. A byte buffer
// needs suitable alignment before it is cast for this call.
HUX_STATUS _HuxQuorinHostIfReadFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT32 DataSize,
                                         UINT32* DataRead, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxQuorinHostIfWriteFlashData(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT32 DataSize,
                                          UINT8* DataToWrite, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxQuorinHostIfFlashModuleUpdate(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
// Translates the module enumeration into the one-byte id of the firmware record. The two
// numberings are separate, so an enumeration value must not be stored in ModuleId directly.
UINT8 _HuxRastovelGetModuleId(HUX_FLASH_MODULES Module);

// ---- flash modules, sizes, combined images, validation (quorin_flash_modules.cpp) ---------------

BOOLEAN _HuxPendrowIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
BOOLEAN _HuxRastovelIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
// The only Sembrik routine declared here; the other module queries come in Pendrow and Rastovel
// forms.
BOOLEAN _HuxSembrikIsFlashModuleSupported(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module);
// The pointer is delivered as one byte, whereas the module offset below is 32 bits wide. Each call
// stores through its argument, so the variable must have the matching width.
HUX_STATUS _HuxPendrowGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ModulePointer);
HUX_STATUS _HuxRastovelGetFlashModulePointer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ModulePointer);
HUX_STATUS _HuxPendrowGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset);
HUX_STATUS _HuxRastovelGetFlashModuleOffset(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleOffset);
HUX_STATUS _HuxPendrowGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize);
HUX_STATUS _HuxRastovelGetFlashModuleSize(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32* ModuleSize);
// Judges an image held in memory instead of the adapter's flash; BufferSize tells how far the
// buffer may be read.
HUX_STATUS _HuxPendrowGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                   UINT32 BufferSize, UINT32* ModuleSize);
HUX_STATUS _HuxRastovelGetFlashModuleSizeFromBuffer(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                                    UINT32 BufferSize, UINT32* ModuleSize);
// The module comes back as an address stored in *ModuleBuffer with its length in
// *ModuleBufferSize, so the caller passes the address of a pointer and not a buffer to fill.
HUX_STATUS _HuxPendrowGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                              UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize);
HUX_STATUS _HuxRastovelGetModuleFromComboImage(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* ComboBuffer,
                                               UINT32 ComboBufferSize, UINT8** ModuleBuffer, UINT32* ModuleBufferSize);
// The byte is the whole answer; there is no separate status.
UINT8 _HuxRastovelGetNvmUpdateBehavior(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxRastovelValidateImageForUpdate(HUX_ADAPTER_HANDLE Handle, UINT32 SecurityCheckFlags, UINT8* Image,
                                              UINT32 ImageSize);
// The management firmware's revision; Buffer holds at least
// kFirmwareRevisionTextBytes.
HUX_STATUS _HuxRastovelGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);

// ---- flash module read, write, update and image writes (quorin_flash_update.cpp) -----------------

HUX_STATUS _HuxPendrowReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                                      UINT32 BufferSize);
HUX_STATUS _HuxRastovelReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                       UINT8* Buffer, UINT32 BufferSize);
// Writes part of a module, from Offset on, with the size passed by value. The whole-module write
// below has no Offset and takes its size by address.
HUX_STATUS _HuxPendrowUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                        UINT8* Buffer, UINT32 BufferSize);
HUX_STATUS _HuxRastovelUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset,
                                         UINT8* Buffer, UINT32 BufferSize);
HUX_STATUS _HuxPendrowWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                       UINT32* BufferSize);
HUX_STATUS _HuxRastovelWriteFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer,
                                        UINT32* BufferSize);
HUX_STATUS _HuxPendrowReloadPhyImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxPendrowWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                 UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxRastovelWriteProtectedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                  UINT32 Flags, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The form without Flags; a caller that needs the image-write flags uses the Ex routine above.
HUX_STATUS _HuxRastovelWriteProtectedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxPendrowWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                              HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxRastovelWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                               HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS _HuxRastovelPreserveMacAddressInFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize);
HUX_STATUS _HuxRastovelDebugWriteFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                            HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// FailOffset is separate from the status, so a mismatch can be located as well as reported.
HUX_STATUS _HuxRastovelDebugVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartingOffset, UINT8* Buffer,
                                        UINT32 BufferSize, UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);

// ---- bypass control (quorin_bypass.cpp) ------------------------------------------------------------

HUX_STATUS _HuxQuorinSetBypassMode(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_EVENT Event, HUX_BYPASS_MODE Mode);
// Takes one of the HUX_BYPASS_WD_TIMEOUT codes, not seconds: 16 seconds is code 6. Turning the
// watchdog on or off is a separate call.
HUX_STATUS _HuxQuorinSetBypassWatchdogTimer(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_WD_TIMEOUT TimeoutValue);
HUX_STATUS _HuxQuorinEnableBypassWatchdogTimer(HUX_ADAPTER_HANDLE Handle, BOOLEAN WatchdogEnable);
HUX_STATUS _HuxQuorinGetBypassMode(HUX_ADAPTER_HANDLE Handle, HUX_BYPASS_EVENT BypassEvent,
                                   HUX_BYPASS_MODE* BypassMode);
// Returns together what the two setters above take separately, with the time-out again as a code.
HUX_STATUS _HuxQuorinGetBypassWatchdogSettings(HUX_ADAPTER_HANDLE Handle, BOOLEAN* WatchdogEnableFlag,
                                               HUX_BYPASS_WD_TIMEOUT* WatchdogTimeout);
HUX_STATUS _HuxQuorinClearBypassLog(HUX_ADAPTER_HANDLE Handle);
