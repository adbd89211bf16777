// The life of a gigabit physical-function adapter: the initialiser the
// module's registry entry calls, the chip layer's set-up, the hardware
// initialisation, start, stop, reset and release, the I/O mode, queue
// counts, the driver-loaded bit, interrupts and offload capabilities.
#include <cstring>

#include "ombrel_i.h"
#include "tarsk_api.h"
#include "tarsk_dornel8lan.h"
#include "tarsk_mac.h"
#include "tarsk_mbx.h"
#include "tarsk_nvm.h"
#include "tarsk_osdep.h"
#include "tarsk_phy.h"
#include "tarsk_yeskarn.h"

namespace ombrel_i {

// Several methods below share this register, each owning different bits: bit 13 for the EEPROM
// reload, bit 25 for the SGMII choice, and bit 28 for the driver-loaded mark on most mac types.
// Every write is therefore built from a fresh read, since a plain write would wipe the other bits.
constexpr UINT32 kCtrlExt = 0x18;
// An index in dwords, not bytes: 0x33 * 4 gives byte offset 0xCC in PCI configuration space.
constexpr UINT32 kPowerStateDword = 0x33;

UINT32 MacType(const HUX_ADAPTER_STRUCTURE* Adapter) { return _HuxOmbrelMacType(Adapter); }

// Splits a 64-bit bus address into high and low halves, because the format strings carry two
// 32-bit fields. For example 0x1FE000000 prints as 0x00000001'FE000000. A format passed here must
// take exactly two UINT32 values, high half first.
void PrintFlashBar(const char* Format, HUX_PHYSICAL_ADDRESS Address) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, Format, static_cast<UINT32>(Address >> 32), static_cast<UINT32>(Address));
}

// Undoes what a failed initialisation mapped and allocated, so that a
// refused adapter holds neither its windows nor its private record, and
// nothing in its operation table reaches the freed record.
HUX_STATUS FailInitialization(HUX_ADAPTER_STRUCTURE* Adapter, HUX_STATUS Status) {
    // Every handle is cleared straight after it is given back, and each step tests for null or
    // zero first, so this can be called from any point of the initialiser once the private record
    // exists.
    if (Adapter->MsixAddress != nullptr)
        (void)HuxUnmapAddress(Adapter->MsixAddress, Adapter->MsixPhysicalAddress, OMBREL_MSIX_WINDOW_SIZE);
    Adapter->MsixAddress = nullptr;
    if (Adapter->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Adapter->RegisterSet, Adapter->HardwarePhysicalAddress, OMBREL_REGISTER_WINDOW_SIZE);
    Adapter->RegisterSet = nullptr;
    HUX_FLASH_INFORMATION& flash = Adapter->FlashInfo;
    if (flash.MappedFlashAddress != nullptr) {
        // The length must be worked out the same way as in _HuxOmbrelReleaseAdapter: mac types 50
        // to 57 use a fixed window, the others the size found by flash detection.
        const UINT32 length =
            _HuxOmbrelMacIn(Adapter, 50, 57) ? OMBREL_CHIPSET_FLASH_WINDOW_SIZE : flash.UsableFlashSize;
        (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, length);
    }
    flash.MappedFlashAddress = nullptr;
    // A non-zero offset doubles as the sign that the spin lock exists. Zeroing it after the free
    // keeps the lock from being freed a second time.
    if (Adapter->PciCsrIoInfo.PciIoAddrOffset != 0) {
        (void)HuxFreeSpinLock(&Adapter->PciCsrIoInfo.SpinLock);
        Adapter->PciCsrIoInfo.PciIoAddrOffset = 0;
    }
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    if (module != nullptr) {
        // The queue control arrays hang off the private record, so they go before it. The
        // initialiser zeroes the record, so both pointers are null when the failure comes before
        // the arrays are allocated.
        HUX_FREE(module->TxControl);
        HUX_FREE(module->RxControl);
        HUX_FREE(module);
    }
    Adapter->AdapterInterface = nullptr;
    HUX_FREE(Adapter->DeviceSpecific);
    Adapter->DeviceSpecific = nullptr;
    std::memset(&Adapter->NdiFunctions, 0, sizeof(Adapter->NdiFunctions));
    // Hands the caller's status back unchanged, so that a failing step can clean up and return in
    // one statement.
    return Status;
}

// The PCI-config register path must work, or the adapter is refused.
bool PciConfigPathWorks(HUX_ADAPTER_STRUCTURE* Adapter) { return HuxIsPciCsrSupported(Adapter) == TRUE; }

} // namespace ombrel_i

// ---- initialisation ---------------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelInitializeAdapter(HUX_DEVICE_LOCATION DeviceLocation, void* DeviceInfo, HUX_ADAPTER_HANDLE* Handle,
                                       UINT32 InitFlags) {
    // Works in a fixed order: check arguments, allocate the private record, identify the mac, map
    // the windows, fill the operation table, set up the shared code, detect flash, size the
    // queues, then touch the hardware if TX/RX was asked for. Later steps read what earlier ones
    // stored. Once the record exists, a failure must leave through FailInitialization.
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_INIT, "Entering _HuxOmbrelInitializeAdapter\n");
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  DeviceInfo      = 0x%p\n", DeviceInfo);
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  Handle          = 0x%p\n", static_cast<void*>(Handle));
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  InitFlags       = 0x%08X\n", InitFlags);
    if (Handle == nullptr || DeviceInfo == nullptr)
        return HUX_INVALID_PARAMETER;
    auto* device = static_cast<HUX_DEVICE*>(DeviceInfo);
    UINT32 flags = InitFlags;
    // A virtual function keeps only the low byte of the flags, so 0xD0000012 becomes 0x12 and
    // every request in the upper 24 bits is dropped.
    if (_HuxOmbrelIsVirtualFunction(device->DeviceId))
        flags &= 0xFFu;
    // The caller supplies the adapter structure through *Handle; this function fills it in and
    // does not allocate it.
    HUX_ADAPTER_STRUCTURE* adapter = *Handle;
    if (adapter == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    // Configuration-space access and port access exclude each other, so asking for both is refused
    // before anything is allocated.
    if ((flags & OMBREL_INIT_PCI_CSR) && (flags & OMBREL_INIT_IO_CSR))
        return HUX_INVALID_PARAMETER;
    adapter->InitFlags = flags;
    (void)DeviceLocation;

    auto* module = static_cast<HUX_TARSK_INTERFACE*>(HUX_ALLOC(sizeof(HUX_TARSK_INTERFACE)));
    if (module == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Failed to allocate memory for adapter interface\n");
        return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    // Zeroing matters for the failure path, which reads the queue array pointers from this record
    // before they may have been set.
    std::memset(module, 0, sizeof(*module));
    adapter->AdapterInterface = module;
    // The mac type steers nearly every later choice, so it must be settled before the first
    // MacType call. A device that is not recognised is refused here.
    if (!_HuxOmbrelSetMacIdFromPci(adapter)) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Device appears to not be a supported 1gb device\n");
        return ombrel_i::FailInitialization(adapter, HUX_ADAPTER_INIT_FAILED);
    }
    const UINT32 mac_type = ombrel_i::MacType(adapter);

    if (mac_type == 55) {
        UINT32 power = 0;
        (void)HuxReadPciConfig32(adapter->DeviceLocation, ombrel_i::kPowerStateDword, &power);
        // Any non-zero value in the low two bits refuses the adapter, so 1 and 2 are turned away
        // as well as 3. The test comes before any window is mapped.
        if ((power & 0x3u) != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Resources not available - D3 state\n");
            return ombrel_i::FailInitialization(adapter, HUX_PCI_DEVICE_IN_D3);
        }
    }
    if (flags & HUX_INIT_PCI_COMMAND) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Setting up command register through PCI\n");
        (void)_HuxSetUpCommandRegister(&adapter->DeviceLocation, HuxOsSupportsIoMode() && mac_type > 5 ? TRUE : FALSE);
    }
    if (flags & OMBREL_INIT_PCI_CSR) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Access to the CSR via PCI I/O Configuration Space is forced\n");
    } else {
        _HuxOmbrelGetMemoryAddress(adapter, device, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);
        (void)_HuxGenericGetIoAddress(adapter, device, &adapter->HardwareIoAddress);
        (void)_HuxOmbrelGetMsixAddress(adapter, device);
    }

    // Captures flags by reference, so a fallback that changes them before calling fill() gets an
    // operation table for the new access path, not the one first asked for.
    auto fill = [&]() {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Setting up default function mappings ...\n");
        _HuxOmbrelInitAdapterFunctions(adapter, flags);
    };
    // Picks the register path. Port access without a port address falls back to configuration
    // space; configuration space is used when forced; otherwise a mapped register window is
    // enough; and with no window, configuration space is the last resort. Each configuration-space
    // path is tested after the table is filled, and a failed test ends the initialisation.
    if ((flags & OMBREL_INIT_IO_CSR) && adapter->HardwareIoAddress == 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Device could not get PortIO address, try CSR via PCI I/O access.\n");
        // The port flag is cleared as the other is set, because the two together are an illegal
        // pair at the top of this function. The result is stored in InitFlags too, since start,
        // reset and release read it from there.
        flags = (flags & ~OMBREL_INIT_IO_CSR) | OMBREL_INIT_PCI_CSR;
        adapter->InitFlags = flags;
        fill();
        if (!ombrel_i::PciConfigPathWorks(adapter))
            return ombrel_i::FailInitialization(adapter, HUX_ADAPTER_INIT_FAILED);
    } else if (flags & OMBREL_INIT_PCI_CSR) {
        fill();
        if (!ombrel_i::PciConfigPathWorks(adapter))
            return ombrel_i::FailInitialization(adapter, HUX_ADAPTER_INIT_FAILED);
    } else if (adapter->RegisterSet != nullptr) {
        fill();
    } else {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT,
                            "Device could not get mapped memory address, try CSR via PCI I/O access.\n");
        flags |= OMBREL_INIT_PCI_CSR;
        adapter->InitFlags = flags;
        fill();
        if (!ombrel_i::PciConfigPathWorks(adapter))
            return ombrel_i::FailInitialization(adapter, HUX_ADAPTER_INIT_FAILED);
    }

    (void)_HuxOmbrelDetectFlash(adapter, device);
    (void)HuxInitializeOtp(adapter);

    struct tarsk_hw* hw = &module->Shared;
    std::memset(&module->HwStats, 0, sizeof(module->HwStats));
    // Ties the shared code to this adapter: the back pointer leads from the hardware structure to
    // the adapter, and the two bases come from the mapping step above. This has to be in place
    // before _HuxOmbrelInitializeSharedCode runs.
    hw->back = adapter;
    hw->hw_addr = adapter->RegisterSet;
    hw->io_base = adapter->HardwareIoAddress;
    hw->mac.get_link_status = FALSE;
    std::memset(hw->mac.addr, 0, sizeof(hw->mac.addr));

    if (mac_type == 1 && (flags & HUX_INIT_PCI_COMMAND)) {
        UINT32 unused = 0;
        (void)HuxReadPciConfig32(adapter->DeviceLocation, 1, &unused);
    }
    // A new adapter counts as stopped. Without this, _HuxOmbrelStartAdapter could take it for a
    // running one and return without doing its work.
    adapter->AdapterStopped = TRUE;
    // TX/RX implies flash detection, so the flash branch further down runs even if the caller did
    // not ask for it.
    if (flags & HUX_INIT_TX_RX) {
        flags |= HUX_INIT_FLASH;
        adapter->InitFlags = flags;
    }
    // On these mac types the flash is mapped ahead of the shared-code set-up, and a failure here
    // is fatal, unlike the earlier flash detection, whose result is ignored.
    if (mac_type >= 50 && mac_type <= 57 && (flags & (HUX_INIT_EEPROM | HUX_INIT_TX_RX))) {
        const HUX_STATUS status = _HuxOmbrelMapAndIdFlash(adapter);
        if (status != 0)
            return ombrel_i::FailInitialization(adapter, status);
    }

    (void)_HuxOmbrelInitializeSharedCode(adapter, flags);
    (void)_HuxOmbrelGetBusInfo(adapter, FALSE);

    if (flags & HUX_INIT_TX_RX) {
        if (mac_type == 67 && hw->phy.id == 0x01410C90) {
            UINT16 value = 0;
            (void)HuxReadPhyRegister16Ex(adapter, 2, 16, &value);
            // The mode sits in bits 7 to 9 of the register. A value of 0x0100 gives 2, which is
            // passed on as the media type; 0x0080 gives 1, which refuses the adapter. Modes other
            // than 1, 2 and 3 leave the media type as it was.
            const UINT16 mode = static_cast<UINT16>((value >> 7) & 0x7u);
            if (mode == 2 || mode == 3) {
                const HUX_STATUS status = _HuxOmbrelSetCurrentMediaType(adapter, mode);
                if (status != 0)
                    return ombrel_i::FailInitialization(adapter, status);
            } else if (mode == 1) {
                return ombrel_i::FailInitialization(adapter, HUX_PHY_MODE_NOT_SUPPORTED);
            }
        }
    }
    // The defaults go into the adapter first and are then copied into the shared code's form, so
    // the two views of the link agree.
    _HuxOmbrelSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
    _HuxOmbrelMapLinkSettingsToShared(adapter, &adapter->LinkSettings);
    if ((flags & HUX_INIT_TX_RX) && mac_type >= 50 && mac_type <= 57) {
        UINT32 size = 0;
        (void)HuxGetEepromSize(adapter, &size);
    }

    if (flags & HUX_INIT_FLASH) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "FLASH init specified. Detecting FLASH registers\n");
        _HuxOmbrelSerialFlashDetectRegisters(adapter);
        _HuxOmbrelFlswFlashDetectRegisters(adapter);
        UINT32 size = 0;
        (void)_HuxOmbrelGetFlashSize(adapter, &size);
        _HuxJornakInitFlashFunctions(adapter);
    } else {
        ombrel_i::PrintFlashBar("Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                                adapter->FlashInfo.FlashAddress);
        HUX_FLASH_INFORMATION& info = adapter->FlashInfo;
        // With no flash detection run, the sizes and identifier are zeroed so that later readers
        // see no flash instead of stale values.
        info.FlashId = 0;
        info.UsableFlashSize = 0;
        info.ActualFlashSize = 0;
        info.MappedFlashAddress = nullptr;
        info.FlashWritePercentage = 0;
    }

    // Must come before the two allocations, which are sized by these counts. Neither count is ever
    // zero, so each array has at least one element.
    _HuxOmbrelDetermineQueueCounts(adapter, flags);
    module->TxControl =
        static_cast<TARSK_TX_CONTROL_STRUCT*>(HUX_ALLOC(sizeof(TARSK_TX_CONTROL_STRUCT) * module->NumberOfTxQueues));
    module->RxControl =
        static_cast<TARSK_RX_CONTROL_STRUCT*>(HUX_ALLOC(sizeof(TARSK_RX_CONTROL_STRUCT) * module->NumberOfRxQueues));
    if (module->TxControl == nullptr || module->RxControl == nullptr) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Failed to allocate memory for adapter interface\n");
        return ombrel_i::FailInitialization(adapter, HUX_RESOURCE_ALLOCATION_FAILED);
    }

    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  PCI-X mode = %s\n", adapter->IsPciXMode ? "TRUE" : "FALSE");
    ombrel_i::PrintFlashBar("  Memory BAR = 0x%08X'%08X\n", adapter->HardwarePhysicalAddress);
    HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "  IO BAR     = 0x%04X\n", adapter->HardwareIoAddress);
    ombrel_i::PrintFlashBar("  Flash BAR  = 0x%08X'%08X\n", adapter->FlashInfo.FlashAddress);

    const UINT32 contiguous = HuxGetMaximumContiguousAllocationSize();
    // Caps a packet at 16 KiB, or less where the system cannot supply that much contiguous memory:
    // a limit of 4096 gives 4096, a limit of 65536 gives 16384.
    adapter->MaxPacketSize = contiguous < 0x4000 ? contiguous : 0x4000u;

    if (flags & HUX_INIT_TX_RX) {
        _HuxOmbrelSetDriverLoadedBit(adapter, TRUE);
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "TXRX init flag specified. Repartitioning FIFO\n");
        {
            UINT32 index = 0;
            // Changes the debug mask while the FIFO is partitioned. The mask is popped only if the
            // push succeeded, because only then does index refer to a saved entry.
            const bool pushed = HuxDebugPrintCheckAndPushMask(OMBREL_DEBUG_INIT, 0x4, &index, TRUE) == 0;
            (void)_HuxOmbrelPartitionFifo(adapter, 0);
            if (pushed)
                (void)HuxDebugPrintCheckAndPopMask(OMBREL_DEBUG_INIT, index);
        }
        if (mac_type == 40) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Storing EXT Status register for Wastrick loopback restoration\n");
            // Room for two 32-bit words: the first keeps the extended control register as it
            // stands now, the second stays zero. DeviceSpecific owns the block, and both the
            // failure path and the release free it from there.
            auto* saved = static_cast<UINT32*>(HUX_ALLOC(8));
            if (saved == nullptr)
                return ombrel_i::FailInitialization(adapter, HUX_RESOURCE_ALLOCATION_FAILED);
            std::memset(saved, 0, 8);
            saved[0] = _HuxReadMacReg(adapter, ombrel_i::kCtrlExt);
            adapter->DeviceSpecific = saved;
        }
        (void)_HuxOmbrelInitializeOffloadCapabilities(adapter);
        // Follows the capability step on purpose, since each default is set up only for an offload
        // the adapter reports as capable.
        _HuxOmbrelInitOffloadDefaults(adapter);
    }
    if (mac_type == 67)
        adapter->IsSocDevice = TRUE;
    return HUX_SUCCESS;
}

// Chooses how much of the shared code to set up. One device ID has its own path; the others split
// on whether TX/RX was asked for and whether registers are reached through configuration space.
// Without TX/RX the parameter blocks are initialised one at a time, as the flags ask, which lets a
// tool look at an adapter without the full set-up.
HUX_STATUS _HuxOmbrelInitializeSharedCode(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    const UINT32 mac_type = ombrel_i::MacType(Adapter);
    if (Adapter->VendorInfo.Device == 0xF0F3) {
        (void)tarsk_setup_init_funcs(hw, FALSE);
        (void)tarsk_init_mac_params(hw);
        if (InitFlags & HUX_INIT_EEPROM)
            (void)_HuxOmbrelInitNvmParams(Adapter);
        if (InitFlags & HUX_INIT_TX_RX) {
            (void)tarsk_init_phy_params(hw);
            // Both hooks are dropped after the PHY parameters are set and before the identifier is
            // read, so that read runs with neither in place. For mac types 50 to 57 the end of
            // this function installs new ones.
            hw->phy.ops.acquire = nullptr;
            hw->phy.ops.release = nullptr;
            (void)tarsk_get_phy_id(hw);
            if (hw->phy.id == 0x01410CD0)
                hw->phy.ops.check_polarity = tarsk_check_polarity_m88;
        }
    } else {
        // Unless the caller takes the device over from its driver, PHY resets are disabled in the
        // shared code. This has to be set before the set-up calls below, which may act on it.
        if ((InitFlags & HUX_INIT_TAKE_FROM_DRIVER) == 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Disabling phy reset due to no unload driver init flag\n");
            hw->phy.reset_disable = TRUE;
        }
        if ((InitFlags & HUX_INIT_TX_RX) == 0) {
            (void)tarsk_setup_init_funcs(hw, FALSE);
            (void)tarsk_init_mac_params(hw);
            if (InitFlags & HUX_INIT_EEPROM)
                (void)_HuxOmbrelInitNvmParams(Adapter);
            // Mac types 50 to 57 skip the hand-built PHY table; they only receive their acquire
            // and release hooks at the end of this function.
            if (!(mac_type >= 50 && mac_type <= 57))
                _HuxOmbrelInitPhyWithoutReset(Adapter);
        } else if ((InitFlags & OMBREL_INIT_PCI_CSR) && mac_type >= 64) {
            (void)tarsk_setup_init_funcs(hw, TRUE);
            // Mac types 64 and up on the configuration-space path have their function tables
            // filled one by one, and only then their parameter blocks.
            tarsk_init_function_pointers_yeskarn(hw);
            tarsk_init_mac_ops_generic(hw);
            tarsk_init_phy_ops_generic(hw);
            tarsk_init_nvm_ops_generic(hw);
            tarsk_init_mbx_ops_generic(hw);
            (void)tarsk_init_mac_params(hw);
            (void)tarsk_init_nvm_params(hw);
            (void)tarsk_init_phy_params(hw);
            (void)tarsk_init_mbx_params(hw);
        } else {
            (void)tarsk_setup_init_funcs(hw, TRUE);
        }
    }
    // Runs last so that these hooks replace whatever any branch above left behind, including the
    // nulls of the special device path.
    if (mac_type >= 50 && mac_type <= 57) {
        hw->phy.ops.acquire = tarsk_acquire_swflag_dornel8lan_vorl;
        hw->phy.ops.release = tarsk_release_swflag_dornel8lan_vorl;
    }
    return HUX_SUCCESS;
}

// Builds the PHY operation table by hand, for adapters opened without TX/RX. The identifier is
// read first, then the reset and register-access functions are chosen from the SGMII state and the
// mac type.
void _HuxOmbrelInitPhyWithoutReset(HUX_ADAPTER_STRUCTURE* Adapter) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    (void)tarsk_get_phy_id(hw);
    hw->phy.ops.read_i2c_byte = tarsk_read_i2c_byte_generic;
    hw->phy.ops.write_i2c_byte = tarsk_write_i2c_byte_generic;
    hw->phy.ops.acquire = tarsk_acquire_phy_yeskarn;
    hw->phy.ops.release = tarsk_release_phy_yeskarn;
    hw->phy.ops.commit = tarsk_phy_sw_reset_generic;
    UINT32 ctrl_ext = tarsk_read_reg(hw, ombrel_i::kCtrlExt);
    const bool sgmii = tarsk_sgmii_active_yeskarn(hw) != FALSE;
    if (sgmii) {
        hw->phy.ops.reset = tarsk_phy_hw_reset_sgmii_yeskarn;
        // Bit 25 must match the reset function chosen beside it: set with SGMII, cleared without.
        // The other bits go back as they were read.
        ctrl_ext |= 1u << 25;
    } else {
        hw->phy.ops.reset = tarsk_phy_hw_reset_generic;
        ctrl_ext &= ~(1u << 25);
    }
    tarsk_write_reg(hw, ombrel_i::kCtrlExt, ctrl_ext);
    // SGMII alone does not decide the accessors. An SGMII link that uses MDIO falls through to the
    // choice by mac type, just like a link without SGMII. The ranges below compare enum values, so
    // they depend on the order of the mac type enumeration.
    if (sgmii && !tarsk_sgmii_uses_mdio_yeskarn(hw)) {
        hw->phy.ops.read_reg = tarsk_read_phy_reg_sgmii_yeskarn;
        hw->phy.ops.write_reg = tarsk_write_phy_reg_sgmii_yeskarn;
    } else if (hw->mac.type >= tarsk_dravenic && hw->mac.type <= tarsk_ortavin) {
        hw->phy.ops.read_reg = tarsk_read_phy_reg_dravenic;
        hw->phy.ops.write_reg = tarsk_write_phy_reg_dravenic;
    } else if (hw->mac.type >= tarsk_jornak && hw->mac.type <= tarsk_krastol) {
        hw->phy.ops.read_reg = tarsk_read_phy_reg_yorbel;
        hw->phy.ops.write_reg = tarsk_write_phy_reg_yorbel;
    } else {
        hw->phy.ops.read_reg = tarsk_read_phy_reg_hestrel;
        hw->phy.ops.write_reg = tarsk_write_phy_reg_hestrel;
    }
}

// Sets the transmit and receive queue counts from the mac type. Types without a branch, such as
// 61, 63, 66 and everything below 20, keep one queue each way.
void _HuxOmbrelDetermineQueueCounts(HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags) {
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Adapter);
    const UINT32 mac_type = ombrel_i::MacType(Adapter);
    const UINT16 device = Adapter->VendorInfo.Device;
    // These device IDs are held to one queue where their mac type would otherwise get two. The
    // flag has no effect on the branches that assign fixed counts.
    const bool single = device == 0x10DF || device == 0x10EA || device == 0x10EB || device == 0x1525;
    UINT32 tx = 1;
    UINT32 rx = 1;
    if (mac_type == 50 || mac_type == 51) {
        // The second queue pair is granted only after a PHY register read, so it needs TX/RX and a
        // PHY type other than the excluded one. Any value but the two listed leaves a single pair.
        if ((InitFlags & HUX_INIT_TX_RX) && module->Shared.phy.type != tarsk_phy_jorvin) {
            UINT16 value = 0;
            (void)HuxReadPhyRegister16Ex(Adapter, 0x308, 0x13, &value);
            if (value == 0x3C7 || value == 0x1FF)
                tx = rx = 2;
        }
    } else if (mac_type == 31 || (mac_type >= 52 && mac_type <= 55) || mac_type == 57) {
        // Both directions move together here: mac type 31 gets two and two, or one and one for a
        // single-queue device.
        tx = rx = single ? 1 : 2;
    } else if ((mac_type >= 20 && mac_type <= 49) || mac_type == 56 || mac_type == 58 || mac_type == 59) {
        // Only transmit can have a second queue here, so mac type 40 ends up with two transmit
        // queues and one receive queue.
        tx = single ? 1 : 2;
        rx = 1;
    } else if (mac_type == 60 || mac_type == 68) {
        tx = rx = 4;
    } else if (mac_type == 62) {
        tx = rx = 16;
    } else if (mac_type == 64 || mac_type == 65 || mac_type == 67) {
        tx = rx = 8;
    } else if (mac_type == 69) {
        tx = rx = 2;
    }
    module->NumberOfTxQueues = tx;
    module->NumberOfRxQueues = rx;
}

HUX_STATUS _HuxOmbrelGetBusInfo(HUX_ADAPTER_HANDLE Handle, BOOLEAN) {
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    (void)tarsk_get_bus_info(hw);
    // Below mac type 60 the function number comes from the PCI location and replaces the shared
    // code's value, so this must follow the call above. It is the top three bits of the byte: 0x20
    // gives function 1, 0x60 gives function 3.
    if (ombrel_i::MacType(Handle) < 60)
        hw->bus.func = static_cast<UINT16>(Handle->DeviceLocation.Bytes[1] >> 5);
    return HUX_SUCCESS;
}

// Sets or clears the bit that marks the hardware as owned by a driver. Its register and position
// depend on the mac type. A hardware reset sets it again for TX/RX adapters, so a caller that
// wants it clear must clear it after the reset.
void _HuxOmbrelSetDriverLoadedBit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Loaded) {
    UINT32 reg = 0;
    UINT32 bit = 0;
    switch (ombrel_i::MacType(Handle)) {
    // These mac types have no such bit here, so the method returns without touching a register.
    case 1:
    case 3:
    case 6:
    case 7:
    case 8:
        return;
    case 11:
    case 13:
        reg = 0x5820;
        bit = 1u << 27;
        break;
    case 30:
    case 31:
        reg = 0x5B50;
        bit = 1u << 3;
        break;
    default:
        reg = ombrel_i::kCtrlExt;
        bit = 1u << 28;
        break;
    }
    // Only the chosen bit changes. With bit 28 and a register value of 0x8, loading writes
    // 0x10000008 and unloading writes 0x8 again.
    const UINT32 value = _HuxReadMacReg(Handle, reg);
    (void)HuxWriteMacRegister32(Handle, reg, Loaded ? (value | bit) : (value & ~bit));
}

// Enabling writes ones to one register and disabling writes ones to another. Enable is compared
// with TRUE and FALSE exactly, so any other non-zero value writes nothing and still returns
// success.
HUX_STATUS _HuxOmbrelSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    const UINT32 mac_type = ombrel_i::MacType(Handle);
    if (Enable == TRUE) {
        (void)HuxWriteMacRegister32(Handle, 0xD0, 0xFFFFFFFFu);
    } else if (Enable == FALSE) {
        // Mac type 1 leaves bit 3 out of the mask and returns early, so it never reaches the extra
        // registers below.
        if (mac_type == 1) {
            (void)HuxWriteMacRegister32(Handle, 0xD8, 0xFFFFFFF7u);
            return HUX_SUCCESS;
        }
        (void)HuxWriteMacRegister32(Handle, 0xD8, 0xFFFFFFFFu);
        // Newer types have further registers to write when disabling, with widths that differ: 10
        // bits for type 60, 5 for type 31, 25 from type 62 up. Type 61 gets only the common write.
        // Enabling does not write these registers.
        if (mac_type == 60) {
            (void)HuxWriteMacRegister32(Handle, 0x1528, 0xFFFFFFFFu);
            (void)HuxWriteMacRegister32(Handle, 0x5B68, 0x3FFu);
        } else if (mac_type == 31) {
            (void)HuxWriteMacRegister32(Handle, 0x5B68, 0x1Fu);
        } else if (mac_type >= 62) {
            (void)HuxWriteMacRegister32(Handle, 0x1528, 0xFFFFFFFFu);
            (void)HuxWriteMacRegister32(Handle, 0x5B68, 0x1FFFFFFu);
        }
    }
    return HUX_SUCCESS;
}

// Builds the supported-offload word by adding groups of bits per mac type. Below type 20 it
// returns without touching the stored word.
HUX_STATUS _HuxOmbrelInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    const UINT32 mac_type = ombrel_i::MacType(Handle);
    if (mac_type < 20)
        return HUX_NOT_IMPLEMENTED;
    HUX_OFFLOAD_CAPABILITIES supported = 0x2055;
    if (mac_type == 52 || mac_type == 53 || mac_type == 54 || mac_type == 62)
        supported = 0x6055;
    // For mac type 62 the base 0x6055 becomes 0x8E055 here, and the full timesync flag is added
    // below.
    if (mac_type == 62)
        supported |= 0x88000;
    if (mac_type == 31 || mac_type == 52)
        supported |= HUX_OFFLOAD_TIMESYNC;
    if (mac_type == 62 || mac_type > 63)
        supported |= HUX_OFFLOAD_FULL_TIMESYNC;
    // For mac type 64 the base 0x2055 becomes 0x5602055, on top of which come the full timesync
    // and five-tuple flags.
    if (mac_type > 63)
        supported |= 0x5600000;
    if (mac_type == 64 || mac_type == 65 || mac_type == 67)
        supported |= HUX_OFFLOAD_5TUPLE;
    Handle->OffloadInfo.SupportedOffload = supported;
    return HUX_SUCCESS;
}

void _HuxOmbrelInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TSO))
        (void)_HuxSetupTsoDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_MACSEC))
        (void)_HuxOmbrelSetupMacSecDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_IPSEC))
        (void)_HuxSetupIpSecDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TUPLE_FILTERS))
        (void)_HuxOmbrelSetupTupleDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TIMESYNC))
        (void)_HuxOmbrelSetupTimesyncDefaults(Handle);
}

HUX_DEVICE_FAMILY _HuxOmbrelGetAdapterFamily(HUX_ADAPTER_HANDLE) { return 0; }

// ---- hardware initialisation, start, stop, reset ----------------------------------------------

BOOLEAN _HuxOmbrelInitHardware(HUX_ADAPTER_STRUCTURE* Adapter) {
    // Brings the hardware up once: address, command register, bus data, reset, shared-code
    // initialisation, then PHY scripts. _HuxOmbrelStartAdapter calls it, and the
    // AdapterInitialized flag keeps a repeated start from resetting a working adapter.
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_START_STOP, "Entering _HuxOmbrelInitHardware\n");
    // Reset and release clear this flag; _HuxOmbrelStopAdapter does not, so a plain stop and start
    // skips the work below.
    if (Adapter->AdapterInitialized) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Initialization skipped because NIC is already initialized.\n");
        return TRUE;
    }
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Reading MAC Address from shared code\n");
    (void)_HuxOmbrelReadAdapterMacAddress(Adapter, hw->mac.perm_addr);
    if (Adapter->InitFlags & HUX_INIT_PCI_COMMAND) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Enabling PCI command register (PCI writes)\n");
        (void)_HuxSetUpCommandRegister(&Adapter->DeviceLocation, ombrel_i::MacType(Adapter) > 5 ? TRUE : FALSE);
    }
    (void)_HuxOmbrelGetBusInfo(Adapter, FALSE);
    (void)_HuxOmbrelPerformHardwareReset(Adapter, FALSE);
    HuxDelayMilliseconds(5);
    UINT32 index = 0;
    const bool pushed = HuxDebugPrintCheckAndPushMask(OMBREL_DEBUG_START_STOP, OMBREL_DEBUG_CHIP, &index, TRUE) == 0;
    (void)tarsk_init_hw(hw);
    if (hw->phy.id == 0x01410DC0)
        tarsk_power_up_phy(hw);
    (void)_HuxOmbrelSetReceiveUnit(Adapter, FALSE);
    _HuxOmbrelPhyInitScripts(Adapter);
    if (_HuxOmbrelGetMediaType(Adapter) == HUX_MEDIA_TYPE_FIBER && ombrel_i::MacType(Adapter) > 7)
        _HuxOmbrelDetectPhy(Adapter);
    if (pushed)
        (void)HuxDebugPrintCheckAndPopMask(OMBREL_DEBUG_START_STOP, index);
    // Set only at the end, because the reset above relies on the flag still being FALSE to trigger
    // its EEPROM reload.
    Adapter->AdapterInitialized = TRUE;
    return TRUE;
}

// Resets the mac and restores what must survive: transmit buffers, FIFO split, driver-loaded bit
// and EEPROM settings. PHY detection comes first on the types that need it, as it must precede the
// shared code's reset.
HUX_STATUS _HuxOmbrelPerformHardwareReset(HUX_ADAPTER_STRUCTURE* Adapter, BOOLEAN ForceEepromReload) {
    HuxMaskedDebugPrint(OMBREL_DEBUG_ENTRY | OMBREL_DEBUG_START_STOP, "Entering _HuxOmbrelPerformHardwareReset\n");
    struct tarsk_hw* hw = _HuxOmbrelHw(Adapter);
    const UINT32 mac_type = ombrel_i::MacType(Adapter);
    if (mac_type == 40) {
        if (hw->phy.type == tarsk_phy_unknown) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Entering glorm2-calmoria PHY detection.\n");
            _HuxOmbrelDetectPhy(Adapter);
        }
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Ending glorm2-calmoria PHY detection, phy type = %d.\n",
                            static_cast<int>(hw->phy.type));
    }
    if (mac_type == 53 || mac_type == 54 || mac_type == 55 || mac_type == 57) {
        // Tries up to 1000 times with a 1 ms pause, so a PHY that never answers costs at least a
        // second. The loop then simply ends and the reset goes on with the type unknown.
        for (UINT32 attempt = 0; attempt < 1000 && hw->phy.type == tarsk_phy_unknown; ++attempt) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "FASKER Phy not detected, detect try #%d\n",
                                static_cast<int>(attempt));
            _HuxOmbrelDetectPhy(Adapter);
            HuxDelayMilliseconds(1);
        }
    }
    {
        UINT32 index = 0;
        const bool pushed =
            HuxDebugPrintCheckAndPushMask(OMBREL_DEBUG_START_STOP, OMBREL_DEBUG_CHIP, &index, TRUE) == 0;
        (void)tarsk_reset_hw(hw);
        (void)_HuxOmbrelResetAllTransmitBuffers(Adapter);
        if (!Adapter->SkipFifoPartitionReset)
            (void)_HuxOmbrelPartitionFifo(Adapter, 0);
        if (pushed)
            (void)HuxDebugPrintCheckAndPopMask(OMBREL_DEBUG_START_STOP, index);
    }
    // Set again after the reset so that the mark is in place however the reset left the register.
    if (Adapter->InitFlags & HUX_INIT_TX_RX)
        _HuxOmbrelSetDriverLoadedBit(Adapter, TRUE);
    // A first bring-up reloads even with ForceEepromReload FALSE, because AdapterInitialized is
    // not yet set. Release passes TRUE since by then the flag may be set. Mac type 60 is left out
    // altogether.
    if ((ForceEepromReload || !Adapter->AdapterInitialized) && mac_type != 60) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Performing EEPROM reload using extended ctrl register\n");
        (void)HuxWriteMacRegister32(Adapter, ombrel_i::kCtrlExt, _HuxReadMacReg(Adapter, ombrel_i::kCtrlExt) | 0x2000u);
        // Gives the reload time to finish before the EEPROM register is updated below.
        HuxDelayMilliseconds(10);
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Updating the EECD register for EEPROM type after the reset\n");
    _HuxOmbrelUpdateEepromRegister(Adapter);
    return HUX_SUCCESS;
}

// Quiets transmit, receive and interrupts, then waits half a second. Start, reset and release all
// pass through here, so each of them takes at least that long when it does its work.
HUX_STATUS _HuxOmbrelStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                        "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)_HuxOmbrelSetTransmitUnit(Handle, FALSE);
    (void)_HuxOmbrelSetReceiveUnit(Handle, FALSE);
    (void)_HuxOmbrelSetInterrupts(Handle, FALSE);
    Handle->AdapterStopped = TRUE;
    HuxDelayMilliseconds(500);
    return HUX_SUCCESS;
}

// Stops first, initialises the hardware if the flags call for it, then allocates and programs the
// queues. AdapterStopped turns FALSE only at the very end, so after an error return the adapter
// still counts as stopped and a new start can try again.
HUX_STATUS _HuxOmbrelStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (!Handle->AdapterStopped) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Adapter is already started, exiting _HuxOmbrelStartAdapter\n");
        return HUX_SUCCESS;
    }
    (void)_HuxOmbrelStopAdapter(Handle);
    const UINT32 top = Handle->InitFlags & 0xFF000000u;
    bool initialised = false;
    // Only the top byte decides. Flags of 0xD0000012 give 0xD0000000 and skip the hardware
    // initialisation, while 0xF0000012 gives 0xF0000000 and runs it. A top byte of zero skips it
    // too.
    if (top != 0 && top != 0xD0000000u && top != 0x80000000u) {
        (void)_HuxOmbrelInitHardware(Handle);
        initialised = true;
    }
    if (Handle->InitFlags & HUX_INIT_TX_RX) {
        // The queue resources come from their slots.
        HUX_STATUS status = HuxAllocateTransmitResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelStartAdapter failed to allocate TX resources\n");
            return status;
        }
        status = HuxAllocateReceiveResources(Handle, 0xFFFFFFFFu, nullptr);
        if (status != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelStartAdapter failed to allocate RX resources\n");
            return status;
        }
        _HuxOmbrelPerformChipsetSwWorkaround(Handle);
        status = _HuxOmbrelSetupTxRxResources(Handle);
        if (status != 0) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "_HuxOmbrelStartAdapter setup TX and RX resources\n");
            return status;
        }
        // The register defaults are written only when this call went through the hardware
        // initialisation; otherwise the registers are left as found.
        if (initialised) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP,
                                "Setting up tx/rx defaults by writing to several tx and rx registers\n");
            _HuxOmbrelSetupTxDefaults(Handle);
            _HuxOmbrelSetupRxDefaults(Handle);
        }
    }
    Handle->AdapterStopped = FALSE;
    return HUX_SUCCESS;
}

// Stops the adapter, puts link, offload, queue and loopback state back to defaults, and starts it
// again. The fixes for particular mac types come after the start, because the start can reset the
// hardware and undo them.
HUX_STATUS _HuxOmbrelResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    (void)_HuxOmbrelStopAdapter(Handle);
    struct tarsk_hw* hw = _HuxOmbrelHw(Handle);
    const UINT32 mac_type = ombrel_i::MacType(Handle);
    if (hw->phy.id != 0) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Calling into shared code to reset the PHY\n");
        (void)tarsk_phy_hw_reset(hw);
    } else if (mac_type == 20 && _HuxOmbrelGetMediaType(Handle) != HUX_MEDIA_TYPE_COPPER) {
        (void)HuxWriteMacRegister32(Handle, 0x24, 0x400);
    }
    // Leaves two offloads enabled, bits 4 and 6, both of which are part of the 0x2055 base that
    // every type from 20 up supports.
    Handle->OffloadInfo.EnabledOffload = 0x50;
    (void)HuxSetCurrentTxQueue(Handle, 0);
    (void)HuxSetCurrentRxQueue(Handle, 0);
    // The defaults go through a local structure into the shared code, so this step leaves the
    // adapter's own LinkSettings alone.
    HUX_LINK_SETTINGS defaults = {};
    _HuxOmbrelSetDefaultLinkSettings(Handle, &defaults);
    _HuxOmbrelMapLinkSettingsToShared(Handle, &defaults);
    hw->mac.get_link_status = FALSE;
    // Must be cleared before the start below, or _HuxOmbrelInitHardware would return at once and
    // the hardware would not be initialised again.
    Handle->AdapterInitialized = FALSE;
    _HuxOmbrelInterface(Handle)->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // The status is kept and returned at the end; the steps after it run whether or not the start
    // succeeded.
    const HUX_STATUS status = HuxStartAdapter(Handle);
    if (mac_type == 40) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "Zeroing GLORM-2 FIFO by writing zeroes through all of it\n");
        // Covers 8192 registers of four bytes each, 32 KiB in all, with the last write at 0x17FFC.
        for (UINT32 reg = 0x10000; reg <= 0x17FFC; reg += 4)
            (void)HuxWriteMacRegister32(Handle, reg, 0);
    }
    // Applies only when bit 23 of the extended control register is set. Bit 16 is then set and bit
    // 18 cleared, so 0x00040000 becomes 0x00010000.
    if (mac_type == 64 && (_HuxReadMacReg(Handle, ombrel_i::kCtrlExt) & (1u << 23))) {
        const UINT32 value = _HuxReadMacReg(Handle, 0x4208);
        (void)HuxWriteMacRegister32(Handle, 0x4208, (value | 1u << 16) & ~(1u << 18));
    }
    if (mac_type == 53 || mac_type == 54) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "ResetAdapter: Disabling K1\n");
        (void)tarsk_configure_k1_dornel8lan(hw, FALSE);
    }
    // Mac type 54 matches this test and the one before it, so it gets both adjustments.
    if (mac_type == 54 || mac_type == 55 || mac_type == 57) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "ResetAdapter: FASKER2 disabling Gerrasol\n");
        (void)_HuxFasker2ConfigureJumboFrames(Handle, TRUE);
    }
    if (mac_type > 67 && Handle->VendorInfo.Revision == 0) {
        (void)HuxWriteMacRegister32(Handle, 0x1514, _HuxReadMacReg(Handle, 0x1514) | 0x10u);
        // The three reads only report registers that are not zero; they change nothing and do not
        // affect the status.
        if (_HuxReadMacReg(Handle, 0x1700) != 0)
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "[GRAVIK WO]  IVAR0 not set to 0\n");
        if (_HuxReadMacReg(Handle, 0x1704) != 0)
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "[GRAVIK WO]  IVAR1 not set to 0\n");
        if (_HuxReadMacReg(Handle, 0x1740) != 0)
            HuxMaskedDebugPrint(OMBREL_DEBUG_START_STOP, "[GRAVIK WO]  MISC IVAR_MISC not set to 0\n");
        // The mask clears bits 16 to 20 and the OR puts 2 in that field, so 0x001F0008 becomes
        // 0x00020008.
        for (UINT32 reg : {0xE028u, 0xC028u})
            (void)HuxWriteMacRegister32(Handle, reg, (_HuxReadMacReg(Handle, reg) & 0xFFE0FFFFu) | 0x20000u);
    }
    return status;
}

HUX_STATUS _HuxOmbrelVfResetAdapter(HUX_ADAPTER_HANDLE) { return HUX_SUCCESS; }

// ---- release and I/O mode -------------------------------------------------------------------------

HUX_STATUS _HuxOmbrelReleaseAdapter(HUX_ADAPTER_HANDLE Handle) {
    // Takes the adapter down in reverse: quiet the hardware while its registers can still be
    // reached, free the queues, unmap the windows, then free the private record. Pointers are
    // cleared as they go.
    HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "_HuxOmbrelReleaseAdapter: Begin ");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Handle->MsixAddress != nullptr)
        (void)HuxUnmapAddress(Handle->MsixAddress, Handle->MsixPhysicalAddress, OMBREL_MSIX_WINDOW_SIZE);
    Handle->MsixAddress = nullptr;
    HUX_TARSK_INTERFACE* module = _HuxOmbrelInterface(Handle);
    if (module != nullptr) {
        struct tarsk_hw* hw = &module->Shared;
        // Without TX/RX the hardware is left untouched, so closing such an adapter does not
        // disturb the device.
        if (Handle->InitFlags & HUX_INIT_TX_RX) {
            HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Stopping the adapter\n");
            (void)_HuxOmbrelStopAdapter(Handle);
            HuxDelayMilliseconds(10);
            if (hw->phy.id != 0) {
                HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Resetting the PHY\n");
                (void)tarsk_phy_hw_reset(hw);
            }
            HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Resetting the hardware\n");
            (void)_HuxOmbrelPerformHardwareReset(Handle, TRUE);
            Handle->AdapterInitialized = FALSE;
            // Has to follow the reset, which sets the bit again for TX/RX adapters. Done earlier,
            // the hardware would stay marked as owned.
            _HuxOmbrelSetDriverLoadedBit(Handle, FALSE);
            if (ombrel_i::MacType(Handle) == 62)
                tarsk_shutdown_fiber_serdes_link(hw);
        }
        HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Freeing tx/rx resources\n");
        (void)_HuxOmbrelFreeTransmitResources(Handle);
        if (module->RxControl != nullptr)
            (void)_HuxOmbrelFreeReceiveResources(Handle);
        HUX_FREE(Handle->FiveTupleInfo.FilterInfo);
        Handle->FiveTupleInfo.FilterInfo = nullptr;
        HUX_FREE(module->TxControl);
        module->TxControl = nullptr;
        HUX_FREE(module->RxControl);
        module->RxControl = nullptr;
    }
    HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Unmapping registerset and flash\n");
    if (Handle->RegisterSet != nullptr)
        (void)HuxUnmapAddress(Handle->RegisterSet, Handle->HardwarePhysicalAddress, OMBREL_REGISTER_WINDOW_SIZE);
    Handle->RegisterSet = nullptr;
    HUX_FLASH_INFORMATION& flash = Handle->FlashInfo;
    if (flash.MappedFlashAddress != nullptr) {
        const UINT32 length =
            _HuxOmbrelMacIn(Handle, 50, 57) ? OMBREL_CHIPSET_FLASH_WINDOW_SIZE : flash.UsableFlashSize;
        (void)HuxUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, length);
    }
    flash.MappedFlashAddress = nullptr;
    // The shared hardware structure lies inside this record, so every use of hw must be over by
    // now.
    HUX_FREE(module);
    Handle->AdapterInterface = nullptr;
    HUX_FREE(Handle->IpSecInfo.SaInfo);
    Handle->IpSecInfo.SaInfo = nullptr;
    HuxMaskedDebugPrint(OMBREL_DEBUG_RELEASE, "Freed up IpSec SA Info structures.\n");
    HUX_FREE(Handle->DeviceSpecific);
    Handle->DeviceSpecific = nullptr;
    // Freed at the end, after the last register access above, with the same zeroing as in
    // FailInitialization.
    if (Handle->PciCsrIoInfo.PciIoAddrOffset != 0) {
        (void)HuxFreeSpinLock(&Handle->PciCsrIoInfo.SpinLock);
        Handle->PciCsrIoInfo.PciIoAddrOffset = 0;
    }
    return HUX_SUCCESS;
}

// Switches access paths by filling the operation table anew from flags built here. Memory
// registers with port flash, for example, give OMBREL_INIT_MEMORY_CSR together with
// OMBREL_INIT_FLASH_IO. A mode that is neither memory nor port adds no flag, and the stored
// InitFlags are not changed by this function itself.
HUX_STATUS _HuxOmbrelSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    UINT32 flags = 0;
    if (RegisterSet == HUX_IO_MODE_MEMORY)
        flags |= OMBREL_INIT_MEMORY_CSR;
    else if (RegisterSet == HUX_IO_MODE_PORT)
        flags |= OMBREL_INIT_IO_CSR;
    if (Flash == HUX_IO_MODE_MEMORY)
        flags |= OMBREL_INIT_FLASH_MEMORY;
    else if (Flash == HUX_IO_MODE_PORT)
        flags |= OMBREL_INIT_FLASH_IO;
    _HuxOmbrelInitAdapterFunctions(Handle, flags);
    return HUX_SUCCESS;
}
