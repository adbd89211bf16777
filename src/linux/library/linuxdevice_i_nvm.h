// NVM access through the system's network base driver: on the base-driver
// path (driverless, init flags 0x808) an adapter's NVM is read and written
// with the ethtool EEPROM requests on its network interface. The request's
// magic word carries the PCI device id, the module number and access bits
// that make single requests, start/continue/stop transactions, a checksum
// update, a module erase or a command exchange out of the two requests.
#pragma once

#include "types/hux_adapter.h"

// How one request takes part in a transaction.
typedef enum : UINT32 {
    HUX_IOCTL_START_TRANSACTION = 0,
    HUX_IOCTL_CONTINUE_TRANSACTION = 1,
    HUX_IOCTL_STOP_TRANSACTION = 2,
    HUX_IOCTL_SINGLE_TRANSACTION = 3,
    HUX_IOCTL_UPDATE_CHECKSUM = 4,
    HUX_IOCTL_ERASE_MODULE = 5,
    HUX_IOCTL_EXECUTE_COMMAND = 6,
    HUX_IOCTL_INVALID = 7,
} HUX_IOCTL_ACCESS_TYPE;

// Access bits of the magic word.
#define HUX_IOCTL_BITS_START 0x100u
#define HUX_IOCTL_BITS_CONTINUE 0x000u
#define HUX_IOCTL_BITS_STOP 0x200u
#define HUX_IOCTL_BITS_SINGLE 0x300u
#define HUX_IOCTL_BITS_ERASE 0x400u
#define HUX_IOCTL_BITS_CHECKSUM 0xA00u
#define HUX_IOCTL_BITS_COMMAND 0xF00u

// The ethtool EEPROM requests and the header before the data.
#define HUX_ETHTOOL_GET_EEPROM 11u
#define HUX_ETHTOOL_SET_EEPROM 12u
#define HUX_ETHTOOL_EEPROM_HEADER 16u

#define HUX_INVALID_DRIVER_HANDLE 0xC86A2016u
#define HUX_FLASH_REGION_PROTECTED 0xC86A2035u
#define HUX_FLASH_BUSY 0xC86A2045u
#define HUX_IO_DRIVER_CALL_FAILED 0xC86A4009u

// The process-wide transaction state, one flag per direction (TRUE: a
// transaction is open).
extern BOOLEAN Global_BaseDriverReadStarted;
extern BOOLEAN Global_BaseDriverWriteStarted;

// The access bits for a request given the direction's flag, which it
// updates; -1 for a request the state refuses (the flag is then unchanged).
INT32 _HuxOsIoctlAccessTypeTranslation(HUX_IOCTL_ACCESS_TYPE AccessType, BOOLEAN* Started);
// The status of a failed request's errno; EFAULT answers the caller's
// default.
HUX_STATUS _HuxLinuxIoctlResultToHuxErrorCode(INT32 Errno, HUX_STATUS Default);

HUX_STATUS _HuxBaseDriverReadFlashEx(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Module,
                                     UINT32 Offset, UINT8* Buffer, UINT32 Length);
HUX_STATUS _HuxBaseDriverWriteFlash(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Module,
                                    UINT32 Offset, const UINT8* Data, UINT32 Length);
HUX_STATUS _HuxBaseDriverReadFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Module, UINT32 Offset, UINT8* Buffer,
                                   UINT32 Length);
HUX_STATUS _HuxBaseDriverReadEeprom16(HUX_ADAPTER_HANDLE Handle, UINT32 Word, UINT16* Value);
// Value NULL sends a 1-byte request without data.
HUX_STATUS _HuxBaseDriverWriteEeprom16(HUX_ADAPTER_HANDLE Handle, HUX_IOCTL_ACCESS_TYPE AccessType, UINT32 Word,
                                       const UINT16* Value);
HUX_STATUS _HuxBaseDriverSendCommand(HUX_ADAPTER_HANDLE Handle, const UINT8* Buffer, UINT32 Length);
HUX_STATUS _HuxBaseDriverReceiveWriteback(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 Length);
HUX_STATUS _HuxBaseDriverEraseFlashModule(HUX_ADAPTER_HANDLE Handle, UINT32 Module, UINT32 Length);

// The base driver's version text, at most Size - 1 characters and a NUL.
HUX_STATUS HuxGetBaseDriverVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version, UINT32 Size);
