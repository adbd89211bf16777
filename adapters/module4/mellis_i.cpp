// The queue-pair family's adapter initialisation and release, and the fill
// of the adapter's operation table.
#include "mellis_i.h"

#include <cstring>

#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/huxtxpool.h"
#include "os/hwbus_i.h"

using namespace hux_mellis;

namespace {

// The debug-print mask shared by the messages of the initialisation steps below; the entry message
// uses a mask of its own.
constexpr UINT32 kInitMask = 0x200;

// The register window: the base of memory resource 0, mapped when nothing
// is mapped yet.
void GetMemoryAddress(HUX_ADAPTER_STRUCTURE* Adapter, HUX_DEVICE* Device) {
    // The physical address is refreshed on every call, even when a window is already mapped,
    // because the release passes it to the unmap together with the virtual address.
    Adapter->HardwarePhysicalAddress = HuxGetMemoryResource(Device, 0, HuxIoResourceMemory);
    // An existing mapping is kept, so a second call cannot map the window twice and lose the first
    // pointer. An address of 0 means there is nothing to map.
    if (Adapter->RegisterSet != nullptr || Adapter->HardwarePhysicalAddress == 0)
        return;
    void* window = nullptr;
    UINT32 length = kRegisterWindow;
    // A result of 0 means success. On failure RegisterSet stays null, which is how the caller
    // learns of it, since this helper returns nothing.
    if (HuxMmapAddress(&window, Adapter->HardwarePhysicalAddress, &length) == 0)
        Adapter->RegisterSet = static_cast<UINT8*>(window);
}

} // namespace

// Opens an adapter whose record already exists: *Handle must lead to it, with VendorInfo and
// DeviceLocation filled in, because the hardware record is copied from them and the DeviceLocation
// parameter is ignored. Allocation, MAC type and register window are required and end the open
// with an error. The command register, flash, PHY and link steps have their statuses discarded, so
// a failure there still gives an open adapter.
HUX_STATUS _HuxMellisInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    (void)DeviceLocation;
    HuxMaskedDebugPrint(0x10200, "Entering _HuxMellisInitializeAdapter\n");
    if (Handle == nullptr || DeviceInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(*Handle);
    if (adapter == nullptr)
        return kHandleInvalid;
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);

    // On the failure paths below the record stays hung on the adapter; the
    // release frees it, so its slot is there before the table is filled:
    // the caller releases an adapter whose open failed, and the core's
    // release reaches the module only through that slot.
    adapter->AdapterInterface = HUX_ALLOC(sizeof(HUX_MELLIS_INTERFACE));
    if (adapter->AdapterInterface == nullptr)
        return kAllocationFailed;
    // The zeroed record gives later code its "not there yet" state: MellisCqOf, for one, answers
    // nullptr while CqSwContext is null.
    std::memset(adapter->AdapterInterface, 0, sizeof(HUX_MELLIS_INTERFACE));
    adapter->NdiFunctions.HuxFuncReleaseAdapter = _HuxMellisReleaseAdapter;
    HUX_MELLIS_INTERFACE* mellis = MellisInterfaceOf(adapter);

    // An unrecognised device is refused here, before its command register is touched or its memory
    // mapped.
    if (!_HuxMellisSetMacTypeFromPci(adapter))
        return kInitFailed;
    if ((InitFlags & HUX_INIT_PCI_COMMAND) != 0)
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, TRUE);

    GetMemoryAddress(adapter, device);
    // This one test covers both a missing memory resource and a failed mapping.
    if (adapter->RegisterSet == nullptr) {
        HuxMaskedDebugPrint(kInitMask, "Register set address is NULL. Cannot continue init\n");
        return kInitFailed;
    }
    // The 64-bit address is printed as two 32-bit halves: 0x1F7C00000 appears as
    // 0x00000001'f7c00000.
    HuxMaskedDebugPrint(kInitMask, "Hardware physical address: 0x%08x'%08x\n",
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                        static_cast<UINT32>(adapter->HardwarePhysicalAddress));
    // The family has no MSI-X window.
    adapter->MsixAddress = nullptr;

    mellis_hw& hw = mellis->Hw;
    hw.back = adapter;
    hw.hw_addr = adapter->RegisterSet;
    hw.vendor_id = adapter->VendorInfo.Vendor;
    hw.device_id = adapter->VendorInfo.Device;
    hw.subsystem_device_id = adapter->VendorInfo.SubDevice;
    hw.subsystem_vendor_id = adapter->VendorInfo.SubVendor;
    hw.revision_id = adapter->VendorInfo.Revision;
    // The port number is the top three bits of this byte: 0x20 gives 1, and so a port register
    // base of 0x200 and first NIC queue id 18, while 0x00 gives base 0 and queue id 16. It must be
    // set before any per-port register or PHY access.
    hw.lan_id = static_cast<UINT8>(adapter->DeviceLocation.Bytes[1] >> 5);

    _HuxMellisInitAdapterFunctions(adapter, InitFlags);
    if ((InitFlags & HUX_INIT_FLASH) != 0)
        (void)_HuxMellisMapAndIdFlash(adapter);

    // An erased NVM or flash: the adapter opens, without its data path.
    UINT16 flash_word = 0, nvm_word = 0;
    (void)HuxReadFlash16(adapter, 5, &flash_word);
    (void)HuxReadEeprom16(adapter, 0, &nvm_word);
    // Erased cells read as all ones, and one such word is enough. Both words start at 0, so a read
    // that fails without storing a value does not count as erased. The bit is cleared in the
    // adapter's own flags, which the release tests, and not in the InitFlags parameter.
    if (flash_word == 0xFFFF || nvm_word == 0xFFFF)
        adapter->InitFlags &= ~HUX_INIT_TX_RX;

    if ((InitFlags & HUX_INIT_EEPROM) != 0)
        (void)_HuxMellisInitializePhy(adapter);

    mellis->NumberOfTxQueues = 1;
    mellis->NumberOfRxQueues = 1;
    HuxMaskedDebugPrint(kInitMask, "Queue Counts: Tx = %d, Rx = %d\n", static_cast<int>(mellis->NumberOfTxQueues),
                        static_cast<int>(mellis->NumberOfRxQueues));
    (void)_HuxMellisSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
    const UINT32 largest = HuxGetMaximumContiguousAllocationSize();
    // The packet size is capped at 2048 bytes and lowered to what one contiguous allocation can
    // hold: a limit of 65536 gives 2048, a limit of 1024 gives 1024.
    adapter->MaxPacketSize = largest < 2048 ? largest : 2048;
    return HUX_SUCCESS;
}

// Also serves an adapter whose open stopped halfway: each part is undone only if it is there, and
// its pointer is then cleared, so a repeated call finds nothing left to free. Handle itself must
// not be null.
HUX_STATUS _HuxMellisReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    // The data path is torn down only if it was enabled and started. The hardware is stopped, its
    // queues destroyed and the chip reset before the software contexts go, so that no ring memory
    // is freed while the controller may still use it.
    if ((Handle->InitFlags & HUX_INIT_TX_RX) != 0 && Handle->AdapterInitialized == 1 &&
        Handle->AdapterInterface != nullptr) {
        (void)_HuxMellisStopAdapter(Handle);
        (void)_HuxMellisDestroyAllQueueAndHWContext(Handle);
        Handle->AdapterInitialized = 0;
        _HuxMellisResetHw(Handle);
        (void)_HuxMellisDestroyAllSwContextAndResource(Handle);
    }
    // The unmap comes after the teardown above, which still needs the registers, and uses the same
    // length as the mapping.
    if (Handle->RegisterSet != nullptr) {
        (void)HuxUnmapAddress(Handle->RegisterSet, Handle->HardwarePhysicalAddress, kRegisterWindow);
        Handle->RegisterSet = nullptr;
    }
    // The interface record goes last because the teardown finds its queues and port number through
    // it.
    if (Handle->AdapterInterface != nullptr) {
        HUX_FREE(Handle->AdapterInterface);
        Handle->AdapterInterface = nullptr;
    }
    return HUX_SUCCESS;
}

HUX_DEVICE_FAMILY _HuxMellisGetAdapterFamily(HUX_ADAPTER_HANDLE) { return kFamily; }

// Slots not named here keep their earlier value. The release slot is written again with the value
// the initialisation already gave it.
void _HuxMellisInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 Mode) {
    // Every adapter of the family gets the same slots, whatever the flags.
    (void)Mode;
    HUX_NDI_FUNCTION_TABLE& t = Adapter->NdiFunctions;
    t.HuxFuncInitializeAdapterFunctions = _HuxMellisInitAdapterFunctions;
    t.HuxFuncInitializeAdapter = _HuxMellisInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxMellisReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxMellisStartAdapter;
    t.HuxFuncStopAdapter = _HuxMellisStopAdapter;
    t.HuxFuncResetAdapter = _HuxMellisResetAdapter;
    t.HuxFuncGetAdapterFamily = _HuxMellisGetAdapterFamily;
    t.HuxFuncGetRegisterSetAddress = _HuxMellisGetRegisterSetAddress;
    t.HuxFuncReadMacRegister32 = _HuxMellisReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxMellisWriteMacRegister32;
    t.HuxFuncReadIndexedMacRegister32 = _HuxMellisReadIndexedMacRegister32;
    t.HuxFuncWriteIndexedMacRegister32 = _HuxMellisWriteIndexedMacRegister32;
    t.HuxFuncGetLinkSettings = _HuxMellisGetLinkSettings;
    t.HuxFuncGetEepromSize = _HuxMellisGetEepromSize;
    t.HuxFuncReadEeprom16 = _HuxMellisReadEeprom16;
    t.HuxFuncWriteEeprom16 = _HuxMellisWriteEeprom16;
    t.HuxFuncCalculateEepromChecksum = _HuxMellisCalculateEepromSwChecksum;
    t.HuxFuncUpdateEepromChecksum = _HuxMellisUpdateEepromSwChecksum;
    t.HuxFuncWriteEepromImage = _HuxMellisWriteEepromImage;
    t.HuxFuncWriteEepromImageToBuffer = _HuxMellisWriteEepromImageToBuffer;
    t.HuxFuncReadAdapterMacAddress = _HuxMellisReadAdapterMacAddress;
    t.HuxFuncWriteMacAddressToEeprom = _HuxMellisWriteMacAddressToEeprom;
    t.HuxFuncReadFlash32 = _HuxMellisReadFlash32;
    t.HuxFuncReadFlash16 = _HuxMellisReadFlash16;
    t.HuxFuncReadFlash8 = _HuxMellisReadFlash8;
    t.HuxFuncGetFlashSize = _HuxMellisGetFlashSize;
    t.HuxFuncGetFlashChipId = _HuxMellisGetFlashChipId;
    t.HuxFuncGetFlashChipIdString = _HuxMellisGetFlashChipIdString;
    t.HuxFuncReadFlashImage = _HuxMellisReadFlashImage;
    t.HuxFuncWriteFlashImage = _HuxMellisWriteFlashImage;
    t.HuxFuncEraseFlashImage = _HuxMellisEraseEntireFlashImage;
    // A shared routine, not one of this module's, as are the flash status register write and the
    // transmit resource count further down.
    t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncReadPhyRegister16 = _HuxMellisReadPhyRegister16;
    t.HuxFuncWritePhyRegister16 = _HuxMellisWritePhyRegister16;
    t.HuxFuncReadPhyRegister16Ex = _HuxMellisReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16Ex = _HuxMellisWritePhyRegister16Ex;
    t.HuxFuncGetPhyId = _HuxMellisGetPhyId;
    t.HuxFuncResetLink = _HuxMellisResetLink;
    t.HuxFuncGetLinkCapabilities = _HuxMellisGetLinkCapabilities;
    t.HuxFuncGetPhyAddress = _HuxMellisGetPhyAddress;
    t.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;
    t.HuxFuncGetLinkState = _HuxMellisGetLinkState;
    t.HuxFuncHasLinkChanged = _HuxMellisHasLinkChanged;
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxMellisGetTransmitDescriptorCountOnQueue;
    t.HuxFuncAllocateTransmitResources = _HuxMellisAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxMellisAllocateReceiveResources;
    t.HuxFuncFreeTransmitResources = _HuxMellisFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxMellisFreeReceiveResources;
    t.HuxFuncGetTxResourceAllocation = _HuxMellisGetTxResourceAllocationAmount;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxMellisGetReceiveResourceCountOnQueue;
    t.HuxFuncGetTxQueueCount = _HuxMellisGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxMellisGetRxQueueCount;
    t.HuxFuncSetCurrentTxQueue = _HuxMellisSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxMellisSetCurrentRxQueue;
    t.HuxFuncSetTransmitUnit = _HuxMellisSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxMellisSetReceiveUnit;
    t.HuxFuncClearAdapterStatistics = _HuxMellisClearAdapterStatistics;
    t.HuxFuncLoadPackets = _HuxMellisLoadPackets;
    t.HuxFuncGetAdapterStatistics = _HuxMellisGetAdapterStatistics;
    t.HuxFuncUpdateTxRxStatistics = _HuxMellisUpdateTxRxStatistics;
    t.HuxFuncTransmitPackets = _HuxMellisTransmitPackets;
    t.HuxFuncReceiveDataOnQueue = _HuxMellisReceiveDataOnQueue;
    t.HuxFuncTransmitDataOnQueue = _HuxMellisTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxMellisTransmitDataOnQueueAndConfirm;
}
