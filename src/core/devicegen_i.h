// Generic routines of the core that public calls fall back to and that the
// hardware modules install into their operation-table slots.
#pragma once

#include "types/hux_adapter.h"

// Compares one module of a combined NVM image with the module in the
// adapter's flash (the verify-module slot's generic form).
HUX_STATUS _HuxGenericVerifyNvmModule(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 BufferSize,
                                      HUX_FLASH_MODULES Module, UINT32* FailOffset,
                                      HUX_WRITE_FLASH_CALLBACK DisplayPercent);

// Paged PHY access on adapters whose PHY takes the page in the register
// number: (page << 5) | (register & 0x1F).
HUX_STATUS _HuxGenericReadPhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxGenericWritePhyRegister16Ex(HUX_ADAPTER_HANDLE Handle, UINT32 Page, HUX_REGISTER Register, UINT16 Data);

// Copies an EEPROM image into a word buffer, from word 0 with the MAC
// address or from word 3 without it, after the module updated its size word.
HUX_STATUS _HuxGenericWriteEepromImageToBuffer(HUX_ADAPTER_HANDLE Handle, UINT16* ImageToWrite, UINT32 ImageToWriteSize,
                                               BOOLEAN WriteMacAddress, UINT16* EepromImageData,
                                               UINT32 EepromImageDataSize);

// MSI and MSI-X capabilities from the adapter's PCI Express configuration
// space; both answer 0.
HUX_STATUS _HuxGenericGetMsiCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* CapabilityOffset, BOOLEAN* Present);
HUX_STATUS _HuxGenericGetMsiXCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* InterruptMask,
                                          HUX_PHYSICAL_ADDRESS* TableBar, UINT32* TableOffset, UINT32* CapabilityOffset,
                                          BOOLEAN* Present);

// MAC register access through the configuration-space address/data pair
// that PciCsrIoInfo describes, under its lock.
HUX_STATUS _HuxGenericReadMacRegister32Pci(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32* Value);
HUX_STATUS _HuxGenericWriteMacRegister32Pci(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER RegisterOffset, UINT32 Value);

// A 16-bit word of the adapter's PCI Express configuration space at a byte
// offset; the read answers 0 when it fails.
UINT16 _HuxReadPciExWord(HUX_ADAPTER_HANDLE Handle, UINT32 Offset);
HUX_STATUS _HuxWritePciExWord(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value);

// The dword at MsixAddress + 4 x index.
HUX_STATUS _HuxGenericReadMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Value);
HUX_STATUS _HuxGenericWriteMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Value);

// Out = Base with N added to its third byte, modulo 256; N above 254 or no
// output answers 1.
HUX_STATUS _HuxComputeMacAddress(const UINT8* Base, UINT32 N, UINT8* Out);
// Upper-cases the letters a to z of a zero-terminated text in place.
void _HuxStrUpper(CHAR* Text);

HUX_STATUS _HuxGetPacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* Info);
HUX_STATUS _HuxSetupTsoDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSetupIpSecDefaults(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxSetCurrentIpSecSa(HUX_ADAPTER_HANDLE Handle, UINT8 Index, HUX_IPSEC_SA_INFO* Out);
UINT8 _HuxGetCurrentIpSecSa(HUX_ADAPTER_HANDLE Handle, HUX_IPSEC_SA_INFO* Out);

// Compares an image with the flash from the module's verify start offset
// plus StartOffset: through the flash slots below the mapped size, serially
// beyond it. 0xC86A2010 with the failing flash offset for a mismatch,
// 0xC86A2052 for a failed read, 0xC86A203F for a chip smaller than the
// image.
HUX_STATUS _HuxVerifyFlash(HUX_ADAPTER_HANDLE Handle, UINT32 StartOffset, UINT8* Image, UINT32 ImageSize,
                           UINT32* FailOffset, HUX_WRITE_FLASH_CALLBACK DisplayPercent);

// One-time-programmable NVM as a whole, in 32-bit units with a lock bit per
// block of units (through the OTP word and lock-bit slots). Units of any
// other size than 4 bytes answer 0xC86A0005.
HUX_STATUS _HuxGetOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);
// The whole OTP into Buffer; BytesRead receives the bytes read, LockBits
// (optional) the lock bit of every block and LockBitsCount their number.
HUX_STATUS _HuxReadOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* BytesRead, BOOLEAN* LockBits,
                       UINT32* LockBitsCount);
// Writes *BytesWritten bytes from offset 0 and, optionally, the lock bits of
// the blocks it completes; both counts come back as written. A last unit
// that the data does not fill keeps the bytes the OTP holds.
HUX_STATUS _HuxWriteOtp(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT32* BytesWritten, BOOLEAN* LockBits,
                        UINT32* LockBitsCount);
// The length of the first run of blank unlocked units, leaving out the last
// 16 bytes of the OTP.
HUX_STATUS _HuxGetAvailableOtpSize(HUX_ADAPTER_HANDLE Handle, UINT32* Size);

// Descriptors in DMA memory: in place when direct access is allowed and
// memory is mapped into the process, else a copy of 16 bytes (types 0 to 3)
// or 32 bytes (higher types) in the caller's buffer, which must hold 32
// bytes for those.
#define HUX_GENERIC_DESCRIPTOR_BYTES 16u
#define HUX_GENERIC_LONG_DESCRIPTOR_BYTES 32u
void* _HuxFetchGenericDescriptor(void* Address, void* Buffer, UINT32 Type, BOOLEAN Direct);
void _HuxReturnGenericDescriptor(void* Address, void* Descriptor, UINT32 Type, BOOLEAN Direct);
// The byte-order hook: the host is little-endian, so the descriptor stays.
void* _HuxSwapGenericDescriptor(void* Descriptor);
void _HuxDebugPrintDescriptor(void* Descriptor, UINT32 Type);

// Public calls that live with the generic code and dispatch to one slot.
HUX_STATUS _HuxLoadFirmware(HUX_ADAPTER_HANDLE Handle, UINT8* Data, UINT32 Size);

// The flash chip table: 61 descriptions of flash chips in search order, row
// 0 the generic chip that every failed lookup answers.
#define HUX_FLASH_CHIP_TABLE_ROWS 61u
#define HUX_GENERIC_FLASH_ID 0xFDFDu
extern const HUX_FLASH_CHIP_INFORMATION Global_FlashChipTable[HUX_FLASH_CHIP_TABLE_ROWS];

// TRUE and the row of the id; FALSE, row 0 and the id rewritten to 0xFDFD
// when no row holds it.
BOOLEAN _HuxGetFlashChipInformationById(UINT16* FlashId, const HUX_FLASH_CHIP_INFORMATION** ChipInfo);
// The size of a parallel flash by its id; 0 for an unknown id.
UINT32 _HuxGetFlashSizeById(UINT16 FlashId);
// 0xC86A200D for the ids that mean no flash is fitted; else 0 and, when
// asked, the chip's name from the table.
HUX_STATUS _HuxLookupFlashChipIdAndStatus(UINT16 FlashId, const CHAR** Name);
