// The public adapter calls of the access core and the core routines the
// hardware modules and chip layers call. Every public call takes the adapter
// handle first and checks it against the table of 128 open adapters.
#pragma once

#include "device_i_calls.h"
#include "device_priv_i.h"
#include "devicegen_i.h"
#include "types/hux_adapter.h"
#include "huxmodules.h"
#include "os/os_i.h"
#include "os/pci_i.h"
#include "strings_i.h"

// Defined in device_i.cpp with static storage, so every slot is null when the program starts.
// Validity is a matter of pointer identity: a handle is valid while some slot holds that same
// pointer, and the slot's index plays no part.
extern HUX_ADAPTER_HANDLE Global_HuxAdapters[HUX_MAX_ADAPTERS];

// ---------------------------------------------------------------------------
// Adapter table and lifecycle
// ---------------------------------------------------------------------------

// True when the handle is one of the 128 live adapters (file and line are
// the caller's position and are not used).
BOOLEAN _HuxIsHandleValidFunc(HUX_ADAPTER_HANDLE Handle, const char* File, int Line);
// A macro rather than a function, so that __FILE__ and __LINE__ expand at the call site. The
// function tests for null before it scans the table: a slot that was never filled holds null, so
// without that test a null handle would match it and pass as a live adapter.
#define _HuxIsHandleValid(handle) _HuxIsHandleValidFunc((handle), __FILE__, __LINE__)

// The handle is the record's address; nothing is checked.
HUX_ADAPTER_STRUCTURE* _HuxHandleToStructurePtr(HUX_ADAPTER_HANDLE Handle);

// Opens the device at the location into the first free slot of the table
// and hands it to the module that supports it. DeviceInfo is a HUX_DEVICE,
// a PCI configuration image, or NULL.
HUX_STATUS HuxInitializeAdapter(HUX_DEVICE_LOCATION Location, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                UINT32 InitFlags);
// Runs the module's release slot and the OS-side release, then frees the
// record and its slot.
HUX_STATUS HuxReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
// The status takes up the return value, so the record comes back through Adapter. Its address
// later serves as the handle: _HuxHandleToStructurePtr returns its argument unchanged.
HUX_STATUS _HuxFindAvailableAdapterStructure(HUX_DEVICE_LOCATION* Location, HUX_ADAPTER_STRUCTURE** Adapter);
// Takes the record itself instead of a handle, and returns nothing, so its caller gets no sign of
// a failure.
void _HuxInitAdapterDefaultFunctions(HUX_ADAPTER_STRUCTURE* Adapter);

// ---------------------------------------------------------------------------
// Registers, PHY, link, LEDs, reset and interrupts
// ---------------------------------------------------------------------------

HUX_STATUS HuxReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value);
// Offsets count bytes, as the step of 4 between the two halves in _HuxRead64BitMacReg shows. A
// 64-bit register at 0x100 has its low half at 0x100 and its high half at 0x104.
HUX_STATUS HuxReadMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT16* Value);
HUX_STATUS HuxReadMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT8* Value);
// Writes the whole register; there is no mask argument. To change a few bits, a caller reads with
// HuxReadMacRegister32, edits its copy and writes it back. These are separate calls, so a change
// that other code makes to the register between them is overwritten.
HUX_STATUS HuxWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value);
HUX_STATUS HuxWriteMacRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT16 Value);
// The argument is converted to UINT8 at the call: 0x1234 arrives as 0x34, and the status cannot
// tell the caller about the lost bits.
HUX_STATUS HuxWriteMacRegister8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT8 Value);
// The value of HuxReadMacRegister32; its status is not returned.
UINT32 _HuxReadMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset);
// The register at the offset is the low half, offset + 4 the high half.
UINT64 _HuxRead64BitMacReg(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset);

HUX_STATUS HuxReadPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
// Page comes before Register. The form without Ex has no page argument, so a caller that depends
// on a certain page has to name it here.
HUX_STATUS HuxReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS HuxWritePhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS HuxWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data);
HUX_STATUS HuxReadMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32* Value);
HUX_STATUS HuxWriteMphyRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Value, BOOLEAN LineOverride);
// The read and the write share the order Register, Argument, value. In the write both Argument and
// Value are UINT32, so the compiler accepts them swapped.
HUX_STATUS HuxReadSideBandJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Argument,
                                             UINT32* Value);
HUX_STATUS HuxWriteSideBandJessarilRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT32 Argument,
                                              UINT32 Value);
HUX_STATUS HuxGetPhyVendor(HUX_ADAPTER_HANDLE Handle, UINT16* Vendor);

HUX_STATUS HuxStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS HuxResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxResetPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState);
HUX_STATUS HuxSetResetDelay(HUX_ADAPTER_HANDLE Handle, UINT32 Milliseconds);
// Context is a bare pointer with no size, so the object behind it cannot be copied and must stay
// alive for as long as the callback may use it. Keep Index as well: it is what ends the
// registration.
HUX_STATUS HuxRegisterEventCallback(HUX_ADAPTER_HANDLE Handle, HUX_TIMER_CALLBACK Callback, UINT32 Index,
                                    void* Context);
// Finds the registration by Index alone; neither the callback nor its context is passed again.
HUX_STATUS HuxUnregisterEventCallback(HUX_ADAPTER_HANDLE Handle, UINT32 Index);

// Blinks through the module's slot, else toggles the LED in software for
// TimeInterval seconds every BlinkInterval milliseconds.
HUX_STATUS HuxBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval);

// The link-mode registry: 128 values with printable names.
#define HUX_LINK_MODE_ENTRIES 128u
// Counts the closing zero, so the longest name that fits has 127 characters. With 128 entries the
// names alone take 128 * 128 = 16384 bytes.
#define HUX_LINK_MODE_NAME_LENGTH 128u
// One slot of the registry. Used marks a filled slot, so no mode value, not even 0, has to be
// reserved to mean "empty". The table has static storage and starts zeroed, which leaves every
// slot unused.
typedef struct {
    BOOLEAN Used;
    HUX_LINK_MODE Value;
    // An array and not a pointer: the text is held in the entry and does not depend on the buffer
    // it came from.
    CHAR Name[HUX_LINK_MODE_NAME_LENGTH];
} HUX_LINK_MODE_ENTRY;
// One table for the whole process. An entry has no adapter field, so a mode value has the same
// name for every adapter.
extern HUX_LINK_MODE_ENTRY Global_LinkModeStruct[HUX_LINK_MODE_ENTRIES];

// Returns a mode value and not a status, so it can stand in the initialiser of a variable. That
// works even before main: the table is zeroed before any such initialiser runs. It also means that
// no error code comes back.
HUX_LINK_MODE _HuxMakeLinkMode(HUX_LINK_MODE Value, const CHAR* Name);
// Needs no handle, because the registry belongs to the process and not to an adapter. The text is
// const and must not be edited through the result.
const CHAR* HuxGetLinkModeString(HUX_LINK_MODE Value);
HUX_LINK_MODE HuxGetLinkMode(HUX_ADAPTER_HANDLE Handle);
// Modes carries no length of its own; Count is the one size in the call. As it is a pointer, the
// call can change it, so set it again before reusing the variable.
HUX_STATUS HuxGetSupportedLinkModes(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count);
HUX_STATUS HuxSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode);

// The number itself is the return value, so there is no status beside it to report a failure,
// unlike the calls that return HUX_STATUS and fill a pointer.
UINT32 HuxGetLanPort(HUX_ADAPTER_HANDLE Handle);

BOOLEAN HuxHasInterruptOccurred(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxInitializeInterrupts(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxUninitializeInterrupts(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetMsiCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* MessageCount, BOOLEAN* Enabled);
HUX_STATUS HuxGetMsiXCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* InterruptMask, HUX_PHYSICAL_ADDRESS* TableBar,
                                  UINT32* TableOffset, UINT32* CapabilityOffset, BOOLEAN* Present);
// DwordIndex counts 32-bit words, not bytes. An MSI-X table entry is four such words (address low,
// address high, data, vector control), so, counted from the start of the table, the vector control
// of entry 3 is at 3 * 4 + 3 = 15.
HUX_STATUS HuxReadMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS HuxWriteMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Value);

// ---------------------------------------------------------------------------
// NVM, EEPROM, flash, OTP and PHY NVM
// ---------------------------------------------------------------------------

HUX_STATUS HuxReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16* Value);
// WordIndex counts 16-bit words: the word at byte offset 0x20 has index 0x10. Passing a byte
// offset would reach a place twice as far in.
HUX_STATUS HuxWriteEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT16 Data);
HUX_STATUS HuxReadEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS HuxWriteEepromBuffer16(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex, UINT32 DataLength, UINT16* Data);
HUX_STATUS HuxReadIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32* IpsomarId);
HUX_STATUS HuxWriteIpsomarId(HUX_ADAPTER_HANDLE Handle, UINT32 IpsomarId);
HUX_STATUS HuxEraseEepromImage(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReadPartNumber(HUX_ADAPTER_HANDLE Handle, UINT32* PartNumber);
// MacAddress comes without a length. An Ethernet address is 6 bytes, so the buffer must have room
// for at least that many.
HUX_STATUS HuxReadMacAddressFromEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType, UINT8* MacAddress);
HUX_STATUS HuxWriteMacAddressToEeprom(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType, UINT8* MacAddress);
HUX_STATUS HuxValidateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);
HUX_STATUS HuxUpdateManageabilityCrcs(HUX_ADAPTER_HANDLE Handle, UINT16* EepromImage, UINT32 EepromImageSize);
// Takes no image, unlike HuxUpdateManageabilityCrcs, so the contents it works on have to come from
// the adapter and not from a buffer of the caller's.
HUX_STATUS HuxUpdateEepromChecksumAndCrc(HUX_ADAPTER_HANDLE Handle);
// Returns a pointer instead of filling a record of the caller's, as HuxGetFlashInfoStructure does.
// The storage is not the caller's to free; copy the record if a snapshot is needed.
HUX_EEPROM_INFORMATION* HuxGetEepromInfo(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS HuxGetFlashChipId(HUX_ADAPTER_HANDLE Handle, UINT16* ChipId);
HUX_STATUS HuxGetFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxGetFlashChipSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxGetFlashInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_INFORMATION* FlashInfo);
// Pair it with HuxReleaseFlashOwnership on every way out, error paths included. The release has no
// Write argument, so holds for reading and for writing end with the same call.
HUX_STATUS HuxAcquireFlashOwnership(HUX_ADAPTER_HANDLE Handle, BOOLEAN Write);
HUX_STATUS HuxReleaseFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReadFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT32 Offset, UINT8* Buffer,
                              UINT32 BufferSize);
// Has no Offset, unlike HuxReadFlashModule, so a caller cannot name a place inside the module. To
// change a few bytes, read the module, edit the copy and pass that copy here.
HUX_STATUS HuxUpdateFlashModule(HUX_ADAPTER_HANDLE Handle, HUX_FLASH_MODULES Module, UINT8* Buffer, UINT32 BufferSize);
// Takes a start and a length, not a start and an end: the region from 0x1000 up to but not
// including 0x3000 is RegionOffset 0x1000 with RegionSize 0x2000.
HUX_STATUS HuxEraseFlashRegion(HUX_ADAPTER_HANDLE Handle, UINT32 RegionOffset, UINT32 RegionSize);
HUX_STATUS HuxWriteSharedFlashImageEx(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize, UINT32 Flags,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Has the parameters of HuxWriteSharedFlashImageEx without Flags; a caller that must choose flags
// uses that one.
HUX_STATUS HuxWriteSharedFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageSize,
                                    HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// A mismatch is described by two outputs that belong together: FailOffset means little without the
// module in FailModule.
HUX_STATUS HuxVerifyNvm(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize, HUX_FLASH_MODULES* FailModule,
                        UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// The caller names the module here, so FailOffset is the one position output.
HUX_STATUS HuxVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize, HUX_FLASH_MODULES Module,
                              UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Rewrites the flash status register of a chip that powers up protected.
void HuxUnprotectFlash(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS HuxGetFirmwareStatus(HUX_ADAPTER_HANDLE Handle, HUX_FIRMWARE_STATUS* FirmwareStatus);
// The size of Buffer is not passed, so the caller must provide room for the whole text and its
// closing zero.
HUX_STATUS HuxGetFirmwareVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Buffer);

HUX_STATUS HuxReadAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32* Value);
HUX_STATUS HuxWriteAltRam32(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 Value);
// BufferSize comes before Buffer, the reverse of the order in HuxReadFlashModule.
HUX_STATUS HuxReadAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 BufferSize, UINT32* Buffer);
HUX_STATUS HuxWriteAltRam(HUX_ADAPTER_HANDLE Handle, UINT32 Address, UINT32 BufferSize, UINT32* Buffer);

HUX_STATUS HuxInitializeOtp(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxIsOtpAvailable(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Available);
HUX_STATUS HuxGetOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxGetOtpInfoStructure(HUX_ADAPTER_HANDLE Handle, HUX_OTP_INFORMATION* Info);
HUX_STATUS HuxReadOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
// One-time programmable memory cannot be set back: a bit once programmed stays so. Offset and
// Value are both UINT32 and the compiler accepts them swapped, so check both before the call.
HUX_STATUS HuxWriteOtp32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);
HUX_STATUS HuxGetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 Index, BOOLEAN* Locked);
HUX_STATUS HuxSetOtpLockBit(HUX_ADAPTER_HANDLE Handle, UINT32 Index, BOOLEAN Lock);
HUX_STATUS HuxGetOtpProtectionStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* Protected);
HUX_STATUS HuxGetAvailableOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
// Two arrays with a count each: BufferSize goes with Buffer and LockBitsCount with LockBits. Both
// counts are pointers that the call can change, so load them again before another call with the
// same variables.
HUX_STATUS HuxReadOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize, BOOLEAN* LockBits,
                      UINT32* LockBitsCount);
// Takes the same arguments in the same order as HuxReadOtp, but what it programs is permanent.
HUX_STATUS HuxWriteOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BufferSize, BOOLEAN* LockBits,
                       UINT32* LockBitsCount);

HUX_STATUS HuxGetPhyFlashInfo(HUX_ADAPTER_HANDLE Handle, HUX_PHY_FLASH_INFO* Info);
HUX_STATUS HuxGetPhyFlashSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
HUX_STATUS HuxGetPhyEepromInfo(HUX_ADAPTER_HANDLE Handle, HUX_PHY_EEPROM_INFO* Info);
HUX_STATUS HuxGetPhyEepromSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
// Tells a caller which group of calls applies: flash and EEPROM have their own calls for
// information, size, single bytes and whole images.
HUX_PHY_NVM_TYPE HuxGetPhyNvmType(HUX_ADAPTER_HANDLE Handle);
// Offset counts bytes, unlike the WordIndex of HuxReadEeprom16.
HUX_STATUS HuxReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS HuxWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS HuxReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS HuxWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS HuxReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Programming flash can turn ones into zeros but not back: 0xF0 written over 0x0F without an erase
// leaves 0x00. Pass FALSE for IsEraseRequired just where the target is known to be erased.
HUX_STATUS HuxWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength, BOOLEAN IsEraseRequired,
                                 HUX_WRITE_FLASH_CALLBACK DisplayPercent);
HUX_STATUS HuxWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 ImageLength, BOOLEAN IsEraseRequired,
                                  HUX_WRITE_FLASH_CALLBACK DisplayPercent);
// Separate from HuxAcquireFlashOwnership, with its own release and no Write argument; holding one
// does not stand for holding the other.
HUX_STATUS HuxAcquirePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxReleasePhyFlashOwnership(HUX_ADAPTER_HANDLE Handle);

// ---------------------------------------------------------------------------
// Transmit, receive and queues
// ---------------------------------------------------------------------------

HUX_STATUS HuxTransmitDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                  UINT32* TransmitFlags);
// Has no queue argument. Where the queue matters, name it through HuxTransmitDataOnQueue.
HUX_STATUS HuxTransmitData(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32* TransmitFlags);
HUX_STATUS HuxTransmitDataOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                            UINT32 Timeout, UINT32* TransmitFlags);
// DataLength and Timeout are neighbours of the same type, so the compiler does not notice them
// swapped.
HUX_STATUS HuxTransmitDataAndConfirm(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32 Timeout,
                                     UINT32* TransmitFlags);
HUX_STATUS HuxTransmitDataAndDescOnQueueAndConfirm(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data,
                                                   UINT32 DataLength, UINT32 Timeout, UINT32* TransmitFlags,
                                                   void* TxDescriptor);
HUX_STATUS HuxTransmitDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* TxDescriptor);
HUX_STATUS HuxTransmitDescriptor(HUX_ADAPTER_HANDLE Handle, void* TxDescriptor);
HUX_STATUS HuxTransmitDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 DataLength,
                                               UINT32* TransmitFlags, void* TxDescriptor);
HUX_STATUS HuxTransmitDataAndDescriptor(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 DataLength, UINT32* TransmitFlags,
                                        void* TxDescriptor);
HUX_STATUS HuxReceiveDataOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                 UINT32* ReceiveFlags);
HUX_STATUS HuxReceiveData(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32* DataLength, UINT32* ReceiveFlags);
HUX_STATUS HuxReceiveDataAndDescriptorOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32* DataLength,
                                              UINT32* StatusFlags, void* RxDescriptor);
HUX_STATUS HuxReceiveDataAndDescriptor(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32* DataLength, UINT32* StatusFlags,
                                       void* RxDescriptor);
HUX_STATUS HuxGetTransmitResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
HUX_STATUS HuxGetTransmitResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount);
HUX_STATUS HuxGetReceiveResourceCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount);
HUX_STATUS HuxGetReceiveResourceCount(HUX_ADAPTER_HANDLE Handle, UINT32* ResourceCount);
HUX_STATUS HuxTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize, UINT32 PacketSize,
                              UINT32* PacketCount);
HUX_STATUS HuxLoadPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, void* Data, UINT32 BufferSize, UINT32 PacketSize,
                          UINT32* PacketCount);
HUX_STATUS HuxGetMaxPacketSize(HUX_ADAPTER_HANDLE Handle, UINT32* MaxPacketSize);
// Queue numbers start at 0: an adapter with 4 queues has 0 to 3. The choice belongs to the
// adapter, so it affects other code that uses the same handle; code that switches queues for a
// while should put the old one back.
HUX_STATUS HuxSetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
HUX_STATUS HuxSetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber);
// TxControl is untyped, so the compiler cannot check that the caller passes a record of the right
// type and size.
HUX_STATUS HuxGetTxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* TxControl);
HUX_STATUS HuxGetRxControlStructureForQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, void* RxControl);
HUX_TX_CONTROL* HuxGetGenericTxControlPointer(HUX_ADAPTER_HANDLE Handle);
HUX_TX_BUFFER* HuxGetTxBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Index);
// Transmit selects the direction: TRUE asks about transmit, FALSE about receive.
HUX_RESOURCE_METHOD HuxGetCurrentResourceMethod(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit);
// Presets the outputs it is given to 1, then asks the module.
HUX_STATUS HuxGetNoOfVmdqPoolsSupported(HUX_ADAPTER_HANDLE Handle, UINT32* Pools, UINT32* QueuesPerPool,
                                        BOOLEAN* ContiguousQueuesInPool);

// ---------------------------------------------------------------------------
// Offload, filter, security-association and time-sync parameters
// ---------------------------------------------------------------------------

HUX_OFFLOAD_CAPABILITIES HuxGetOffloadCapabilities(HUX_ADAPTER_HANDLE Handle);
HUX_OFFLOAD_CAPABILITIES HuxGetOffloadMode(HUX_ADAPTER_HANDLE Handle);
// Asks what the adapter can do, while HuxIsOffloadEnabled asks what is switched on; a TRUE here
// does not imply a TRUE there.
BOOLEAN HuxIsOffloadCapable(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offloads);
BOOLEAN HuxIsOffloadEnabled(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offloads);
HUX_STATUS HuxSetOffloadMode(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Mode);
HUX_STATUS HuxSetHwDceArbiterConfiguration(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable, UINT32* NumberOfUserPriorities);
HUX_STATUS HuxGetBosquilData(HUX_ADAPTER_HANDLE Handle, HUX_BOSQUIL_DATA* Data);

HUX_STATUS HuxGetFDParams(HUX_ADAPTER_HANDLE Handle, HUX_FLOWDIRECTOR_INFO* Params);
HUX_STATUS HuxSetFDParams(HUX_ADAPTER_HANDLE Handle, HUX_FLOWDIRECTOR_INFO* Params, BOOLEAN Generate);
HUX_STATUS HuxGet5TupleParams(HUX_ADAPTER_HANDLE Handle, HUX_5TUPLE_INFO* Params);
HUX_STATUS HuxSetTupleParams(HUX_ADAPTER_HANDLE Handle, HUX_5TUPLE_INFO* Params, BOOLEAN Generate);
HUX_STATUS HuxGetIpSecParams(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_INFO* Info);
HUX_STATUS HuxSetIpSecParams(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_INFO* Info);
HUX_STATUS HuxGetMacSecParams(HUX_ADAPTER_HANDLE Handle, HUX_MACSEC_INFO* Info);
HUX_STATUS HuxSetMacSecParams(HUX_ADAPTER_HANDLE Handle, HUX_MACSEC_INFO* Info);
HUX_STATUS HuxSetRssParams(HUX_ADAPTER_HANDLE Handle, HUX_RSS_INFO* Info);
// The 40-byte receive-side-scaling hash key the modules program: the key
// published with the RSS hash's verification examples.
constexpr UINT32 kHuxRssKeyBytes = 40;
// The length follows from the hash. Its longest usual input, an IPv6 address pair with ports, is
// 16 + 16 + 2 + 2 = 36 bytes, and each input bit selects a 32-bit window of the key. The last
// window therefore ends within 36 + 4 = 40 bytes.
extern const UINT8 HuxRssRandomKey[kHuxRssKeyBytes];
HUX_STATUS HuxGetTsoParams(HUX_ADAPTER_HANDLE Handle, UINT32* Mss);
// Not the mirror of HuxGetTsoParams: that call yields a bare segment size, while this one needs a
// filled HUX_TSO_INFO, so a value read there cannot be passed straight back.
HUX_STATUS HuxSetTsoParams(HUX_ADAPTER_HANDLE Handle, HUX_TSO_INFO* Info);

HUX_STATUS HuxSetTimesyncMode(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_MODE Mode);
HUX_STATUS HuxGetTimesyncMode(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_MODE* Mode);
HUX_STATUS HuxGetTimesyncParams(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_INFO* Info);
HUX_STATUS HuxSetTimesyncParams(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_INFO* Info);
HUX_STATUS HuxSetTimesyncSystemTimerResolution(HUX_ADAPTER_HANDLE Handle, UINT64 Value, HUX_TIMESYNC_PERIOD_UNIT Unit);
HUX_STATUS HuxGetTimesyncSystemTimerResolution(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD* Period);
HUX_STATUS HuxTimesyncSetupTargetTimeClock(HUX_ADAPTER_HANDLE Handle, UINT64 Frequency, HUX_TIMESYNC_PERIOD_UNIT Unit,
                                           BOOLEAN EnableSdpClock);
// A period is the reciprocal of a frequency: 25 MHz gives 1 / 25,000,000 s = 40 ns. A frequency of
// 0 has no period.
HUX_STATUS _HuxTimesyncConvertFrequency(UINT64 Frequency, HUX_TIMESYNC_PERIOD_UNIT Unit, HUX_TIMESYNC_PERIOD* Period);
HUX_STATUS _HuxTimesyncConvertPeriod(HUX_TIMESYNC_PERIOD* First, HUX_TIMESYNC_PERIOD* Second);
// Both records are const and of the same type, so neither is changed, and the order Base, Period
// is the caller's to get right.
UINT64 _HuxTimesyncCalculateDelay(const HUX_TIMESYNC_PERIOD* Base, const HUX_TIMESYNC_PERIOD* Period);

// ---------------------------------------------------------------------------
// Adapter record accessors and device utilities
// ---------------------------------------------------------------------------

HUX_MAC_TYPE HuxGetMacType(HUX_ADAPTER_HANDLE Handle);
BOOLEAN HuxIsSocDevice(HUX_ADAPTER_HANDLE Handle);
void* HuxGetAdapterInterface(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS HuxGetHuxInitFlags(HUX_ADAPTER_HANDLE Handle, UINT32* InitFlags);
HUX_STATUS HuxGetAdapterLocation(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location);
HUX_STATUS HuxGetVendorInformation(HUX_ADAPTER_HANDLE Handle, HUX_ADAPTER_VENDOR_INFO* Info);
void* HuxGetAdapterAppContext(HUX_ADAPTER_HANDLE Handle);
// No size is passed, so the object cannot be copied and must outlive its use through the adapter.
// HuxGetAdapterAppContext gives a void pointer, which the reader must cast to the type that was
// stored here.
void HuxSetAdapterAppContext(HUX_ADAPTER_HANDLE Handle, void* Context);
void HuxSetSkipFifoPartitionOnReset(HUX_ADAPTER_HANDLE Handle, BOOLEAN Skip);
BOOLEAN HuxIsAsfDevice(void);
HUX_STATUS HuxGetMultipleReceiveQueueConfig(HUX_ADAPTER_HANDLE Handle, void* Config);
HUX_STATUS HuxConfigureMultipleReceiveQueues(HUX_ADAPTER_HANDLE Handle, void* Config);

// Takes a PCI device record and not a handle, so it can be asked before an adapter is open.
BOOLEAN HuxIsEmbeddedDevice(PCI_DEVICE* Device);
HUX_STATUS HuxModifyPciDeviceStructure(PCI_DEVICE* Device, HUX_ADAPTER_VENDOR_INFO* Info);
BOOLEAN HuxIsSupportedDeviceLocation(HUX_DEVICE_LOCATION* Location);
// Modules also have such tests of their own, for example HuxIsSupportedDeviceModule0, which the
// diagnostic families hold as their first member.
BOOLEAN HuxIsSupportedDevice(PCI_DEVICE* Device);
UINT32 HuxGetDeviceFamily(HUX_DEVICE_LOCATION* Location);
BOOLEAN HuxIsDriverlessMode(void);
// Gives two results: a physical address as the return value and a port address through IoAddress.
HUX_PHYSICAL_ADDRESS _HuxGenericGetIoAddress(void* Unused, HUX_DEVICE* Device, PORT_ADDR* IoAddress);
// Works from a location, so it needs no open adapter. In the PCI command register bit 0 enables
// I/O space: with it, 0x0006 (memory space and bus master) becomes 0x0007.
HUX_STATUS _HuxSetUpCommandRegister(HUX_DEVICE_LOCATION* Location, BOOLEAN EnableIo);
HUX_STATUS HuxMarkAdapterNotInUse(HUX_ADAPTER_HANDLE Handle);
// DMA memory for one adapter through its kernel device handle.
void* _HuxAllocateMemoryNonPagedOs(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Size, UINT32 Alignment,
                                   HUX_PHYSICAL_ADDRESS* Physical);
// Address is the pointer that the allocation returned, not the value it stored in Physical, and
// Adapter must be the one it was allocated for.
void _HuxFreeMemoryNonPagedOs(HUX_ADAPTER_STRUCTURE* Adapter, void* Address);
// Returns the address for the processor and gives the one for the device through PhysicalAddress;
// the two must not be mixed up. With an alignment of 128 the low 7 bits are zero: 0x1080
// qualifies, 0x1010 does not.
void* _HuxAllocateDeviceDmaMemory(HUX_ADAPTER_HANDLE Handle, UINT32 Bytes, UINT32 Alignment, UINT64* PhysicalAddress,
                                  const char* File, int Line);
// Takes the pointer that _HuxAllocateDeviceDmaMemory returned, with the same handle.
void _HuxFreeDeviceDmaMemory(HUX_ADAPTER_HANDLE Handle, void* Address, const char* File, int Line);

// The device ids of the maker's embedded parts that HuxIsEmbeddedDevice names.
#define HUX_EMBEDDED_DEVICE_ID_COUNT 5u
// The bound is part of the declaration, so loops and sizeof work wherever this header is included.
// Adding an id means raising HUX_EMBEDDED_DEVICE_ID_COUNT along with the definition.
extern const UINT16 Global_EmbeddedDeviceIds[HUX_EMBEDDED_DEVICE_ID_COUNT];
