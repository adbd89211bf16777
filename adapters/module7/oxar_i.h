// The module layer of hardware module 7: the interface record, the
// adapter's lifecycle and register access, the operation-table fill, the
// admin-queue operations, the shadow RAM as the adapter's EEPROM, the flash
// modules by firmware commands and the flash by the SPI controller.
#pragma once

#include "core/device_i.h"
#include "module7.h"
#include "oxar_common.h"

// The module's private state for one adapter. The opening allocates and zeroes it and hangs it on
// AdapterInterface; the release or a failed opening frees it, and pointers into it end there.
struct HUX_OXAR_INTERFACE {
    // Embedded by value, so the chip layer's record lives exactly as long as this structure.
    oxar_hw Shared;
    // TRUE from a successful queue start until a successful shutdown. Sending also tests the
    // enable bit in the hardware.
    BOOLEAN IsAqEnabled;
    // Set together with IsAqEnabled, but not cleared by the queue's shutdown.
    BOOLEAN IsFwEnabled;
    // Sampled once, during the opening, from bit 0 of kDebugModeRegister.
    BOOLEAN IsDebugModeOn;
    BOOLEAN IsDebugModeFlashSizeValid;
};

namespace hux_oxar {

// Mapping, unmapping and the register bounds check all use this one size, 8 MB, so they stay in
// step.
constexpr UINT32 kRegisterWindow = 0x800000;
// Also returned for a null output pointer or a descriptor of the wrong size, not just for
// unsupported requests.
constexpr HUX_STATUS kNotSupportedHere = 1;
constexpr HUX_STATUS kNotEnoughSpace = 0xC86A0002u;
constexpr HUX_STATUS kFeatureNotEnabled = 0xC86A0005u;
constexpr HUX_STATUS kAqInitFailed = 0xC86A0A00u;
constexpr HUX_STATUS kAqAlreadyRunning = 0xC86A0A01u;
constexpr HUX_STATUS kAqCommandFailed = 0xC86A0A02u;
constexpr HUX_STATUS kAqSendFailed = 0xC86A0A03u;
constexpr HUX_STATUS kAqTimeout = 0xC86A0A04u;
constexpr HUX_STATUS kAqApiVersion = 0xC86A0A05u;
constexpr HUX_STATUS kHandleInvalid = 0xC86A2001u;
constexpr HUX_STATUS kInitFailed = 0xC86A2002u;
constexpr HUX_STATUS kInvalidMacRegister = 0xC86A2006u;
constexpr HUX_STATUS kEepromWriteFailed = 0xC86A200Cu;
constexpr HUX_STATUS kFlashDoesNotExist = 0xC86A200Du;
constexpr HUX_STATUS kInvalidModulePointer = 0xC86A200Fu;
constexpr HUX_STATUS kFlashImageBad = 0xC86A2010u;
constexpr HUX_STATUS kAllocationFailed = 0xC86A2013u;
constexpr HUX_STATUS kResourceUnavailable = 0xC86A2014u;
// Reports an empty receive queue, which a polling caller should expect.
constexpr HUX_STATUS kNoReceivePending = 0xC86A2023u;
constexpr HUX_STATUS kFlashEraseFailed = 0xC86A2025u;
constexpr HUX_STATUS kEepromReadFailed = 0xC86A2029u;
constexpr HUX_STATUS kChecksumFailed = 0xC86A202Au;
constexpr HUX_STATUS kReadOnlyWord = 0xC86A203Eu;
constexpr HUX_STATUS kFlashTooSmall = 0xC86A203Fu;
constexpr HUX_STATUS kFlashWriteFailed = 0xC86A2051u;
constexpr HUX_STATUS kFlashReadFailed = 0xC86A2052u;
constexpr HUX_STATUS kModuleUpdateFailed = 0xC86A2F00u;

// A group of four bits that contains kInitEeprom and kInitFlash. Testing it with a nonzero AND is
// true for either of them: 0x20000000 alone selects the EEPROM slots and the queue. The bit
// 0x10000000 selects the queue without the other two.
constexpr UINT32 kInitAdminQueue = 0xF0000000u;
constexpr UINT32 kInitEeprom = 0x20000000u;
constexpr UINT32 kInitFlash = 0x40000000u;
// Lies outside the queue group, so it does not start the queue by itself.
constexpr UINT32 kInitPciCommand = 0x08000000u;
constexpr UINT32 kInitForce = 0x20u;
constexpr UINT32 kDebugModeRegister = 0x73254;
constexpr UINT32 kFlashAccess = 0x9CE78;

} // namespace hux_oxar

// Handle must not be null. The result is null before the record is allocated and after it is
// freed, so code that can run at those times has to check it.
inline HUX_OXAR_INTERFACE* _HuxOxarInterface(HUX_ADAPTER_HANDLE Handle) {
    return static_cast<HUX_OXAR_INTERFACE*>(Handle->AdapterInterface);
}
// Needs an existing record, as the result of _HuxOxarInterface is not checked.
inline oxar_hw* _HuxOxarHw(HUX_ADAPTER_HANDLE Handle) { return &_HuxOxarInterface(Handle)->Shared; }

// ---- lifecycle and registers (oxar_i.cpp) ----------------------------------------------------
HUX_STATUS _HuxOxarInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                     UINT32 InitFlags);
HUX_STATUS _HuxOxarReleaseAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarStartAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarStopAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarResetAdapter(HUX_ADAPTER_HANDLE Handle);
HUX_DEVICE_FAMILY _HuxOxarGetAdapterFamily(HUX_ADAPTER_HANDLE Handle);
void* _HuxOxarGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress);
HUX_STATUS _HuxOxarReadMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxOxarWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
// VirtualAddress must point to an initialised pointer, since its value decides whether a mapping
// is made.
void _HuxOxarGetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device, void** VirtualAddress,
                              HUX_PHYSICAL_ADDRESS* PhysicalAddress);
// Can be run again on the same adapter, which the opening does. Mode is accepted for the table's
// signature and not read.
void _HuxOxarInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode);

// ---- the admin queue (oxar_i.cpp) --------------------------------------------------------------
HUX_STATUS _HuxOxarInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 AqSize);
HUX_STATUS _HuxOxarShutdownAdminQ(HUX_ADAPTER_HANDLE Handle);
HUX_STATUS _HuxOxarSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                 UINT32 BufferSize, BOOLEAN Postpone);
HUX_STATUS _HuxOxarClearSendAdminQ(HUX_ADAPTER_HANDLE Handle);
// Takes one message per call. PendingCmd may be null; otherwise it receives the chip layer's
// pending count, or 0 if that layer stored none.
HUX_STATUS _HuxOxarReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                                    UINT32 BufferSize, UINT32* PendingCmd);
