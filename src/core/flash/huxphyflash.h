// NVM of PHYs from outside vendors, as the hardware modules put it into the
// PHY-NVM slots:
//   - an Aquantia-style PHY with a serial flash behind its NVR interface in
//     clause-45 device 30 (registers through the paged PHY calls, the device
//     as the page): reset, firmware version, detection by the JEDEC id,
//     preparation and release, byte and image reads and writes, erase;
//   - a Cortina-style PHY with an EEPROM behind an engine in its registers,
//     reached over MDIO (address set, device 0) or over I2C at its bus
//     address: detection, register access, byte and image reads and writes,
//     erase and reload.
// PHY flash data is big-endian in the 16- and 32-bit accesses.
#pragma once

#include "types/hux_adapter.h"

#define HUX_PHY_NVR_DEVICE 30u
#define HUX_PHY_FLASH_TYPE_DATAFLASH 0x2400u
#define HUX_CORTINA_PHY_ID 0x03E5u
#define HUX_CORTINA_EEPROM_SIZE 0xFFFFu
#define HUX_CONFIGURATION_FAILED 0xC86A0006u
#define HUX_EEPROM_WRITE_FAILURE 0xC86A200Cu
#define HUX_EEPROM_READ_FAILURE 0xC86A2029u
#define HUX_FLASH_ERASE_FAILED 0xC86A2025u

// Polls the bounds of the NVR interface: the wait for an idle interface
// (300 polls 10 ms apart), each wait for a command's start bit to clear
// (1 s), the detection's command wait (500 polls of 1 ms), a page program
// (60 busy polls 100 us apart) and an erase (150 polls 100 ms apart).
#define HUX_PHY_NVR_IDLE_POLLS 300u
#define HUX_PHY_NVR_COMMAND_POLLS 100000u // 10 us apart
#define HUX_PHY_NVR_DETECT_POLLS 500u
#define HUX_PHY_FLASH_PROGRAM_POLLS 60u
#define HUX_PHY_FLASH_ERASE_POLLS 150u

// ---- Aquantia-style flash ------------------------------------------------------------------

BOOLEAN _HuxAquantiaIsPhyNvrBusy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaWaitForNvr(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaAcquirePhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaChangePhyNvrConfig(HUX_ADAPTER_HANDLE Handle, UINT32 DataBytes, UINT32 DummyBytes,
                                          UINT32 AddressBytes);
HUX_STATUS _HuxAquantiaSetPhyFlashOffset(HUX_ADAPTER_HANDLE Handle, UINT32 Offset);
HUX_STATUS _HuxAquantiaGetPhyFlashControl(HUX_ADAPTER_HANDLE Handle, UINT16* Status);
BOOLEAN _HuxAquantiaIsPhyFlashBusy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaEnablePhyFlashWrite(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable);
HUX_STATUS _HuxAquantiaErasePhyFlashWithoutPreparing(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaChangePhyFlashPageSizeAt45bd041(HUX_ADAPTER_HANDLE Handle);

HUX_STATUS _HuxAquantiaResetPhy(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaGetExternalPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version);
HUX_STATUS _HuxAquantiaPreparePhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaReleasePhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaDetectPhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaErasePhyFlash(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxAquantiaReadPhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxAquantiaWritePhyFlash8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxAquantiaReadPhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxAquantiaWritePhyFlashImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                          BOOLEAN IsEraseRequired, HUX_WRITE_FLASH_CALLBACK Callback);

HUX_STATUS _HuxReadPhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16* Value);
HUX_STATUS _HuxReadPhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32* Value);
HUX_STATUS _HuxWritePhyFlash16(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT16 Value);
HUX_STATUS _HuxWritePhyFlash32(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value);

// ---- Cortina-style EEPROM --------------------------------------------------------------------

HUX_STATUS _HuxCortinaGetPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version);
HUX_STATUS _HuxCortinaDetectMdioPhyEeprom(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxCortinaDetectI2CPhyEeprom(HUX_ADAPTER_HANDLE Handle);
UINT32 _HuxCortinaGetI2CPhyAddress(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxCortinaReadI2CPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxCortinaWriteI2CPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value);
HUX_STATUS _HuxCortinaReadMdioPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16* Value);
HUX_STATUS _HuxCortinaWriteMdioPhyRegister16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Register, UINT16 Value);
HUX_STATUS _HuxCortinaReadPhyEeprom8Unlocked(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxCortinaWritePhyEeprom8Unlocked(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxCortinaReadPhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8* Value);
HUX_STATUS _HuxCortinaWritePhyEeprom8(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT8 Value);
HUX_STATUS _HuxCortinaReadPhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length,
                                         HUX_WRITE_FLASH_CALLBACK Callback);
// The fourth argument is not used.
HUX_STATUS _HuxCortinaWritePhyEepromImage(HUX_ADAPTER_HANDLE Handle, UINT8* Image, UINT32 Length, BOOLEAN Unused,
                                          HUX_WRITE_FLASH_CALLBACK Callback);
HUX_STATUS _HuxCortinaErasePhyEeprom(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxCortinaReloadPhyEeprom(HUX_ADAPTER_HANDLE Handle);
