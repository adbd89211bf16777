// The gigabit module's operation-table fill: which routine each slot of a
// gigabit adapter's table gets, by module MAC type, register path, flash
// path and NVM flag. One pass of stores; a later store to a slot replaces an
// earlier one, and a "cleared" slot is stored empty. Slots whose routines
// this build does not hold are left as they are (empty after the core's
// zeroing), so the core answers them as not implemented. Virtual functions
// have a fill of their own (ombrel_virt.cpp).
#include "core/devicegen_i.h"
#include "core/flash/huxflash.h"
#include "core/huxtxpool.h"
#include "ombrel_i.h"
#include "tarsk_osdep.h"

// Must be called with a valid adapter whose MAC type can already be determined, as nearly every
// choice below depends on it. Mode adds the register path, the flash path and the NVM flag.
// Because later stores win, the order of the blocks is part of the behaviour: moving a default
// below its special case would undo the special case.
void _HuxOmbrelInitAdapterFunctions(HUX_ADAPTER_STRUCTURE* HuxAdapter, UINT32 Mode) {
    HUX_NDI_FUNCTION_TABLE& t = HuxAdapter->NdiFunctions;
    const UINT32 m = _HuxOmbrelMacType(HuxAdapter);
    // Both ends are included. Type 0 falls outside every range that starts at 1, yet it still
    // reaches the plain else branches further down.
    auto in = [m](UINT32 first, UINT32 last) { return m >= first && m <= last; };

    // ---- lifecycle, registers ----------------------------------------------------------------
    t.HuxFuncInitializeAdapter = _HuxOmbrelInitializeAdapter;
    t.HuxFuncReleaseAdapter = _HuxOmbrelReleaseAdapter;
    t.HuxFuncStartAdapter = _HuxOmbrelStartAdapter;
    t.HuxFuncStopAdapter = _HuxOmbrelStopAdapter;
    // This choice goes by device ID and not by MAC type, so a virtual function gets its own reset
    // even when this fill is run for it.
    t.HuxFuncResetAdapter =
        _HuxOmbrelIsVirtualFunction(HuxAdapter->VendorInfo.Device) ? _HuxOmbrelVfResetAdapter : _HuxOmbrelResetAdapter;
    t.HuxFuncResetPhy = _HuxOmbrelResetPhy;
    t.HuxFuncSetIoMode = _HuxOmbrelSetIoMode;
    t.HuxFuncGetRegisterSetAddress = _HuxOmbrelGetRegisterSetAddress;
    // Default register access, kept unless Mode selects one of the two other paths below.
    t.HuxFuncReadMacRegister32 = _HuxOmbrelReadMacRegister32;
    t.HuxFuncWriteMacRegister32 = _HuxOmbrelWriteMacRegister32;
    // The masked value is compared for equality, so a Mode with both path bits set matches neither
    // branch and the default access stays.
    const UINT32 path = Mode & (OMBREL_INIT_PCI_CSR | OMBREL_INIT_IO_CSR);
    // The I/O path needs no type check, while the configuration-space path is limited to the types
    // listed in its branch. On other types a request for that path is passed over without a
    // message.
    if (path == OMBREL_INIT_IO_CSR) {
        t.HuxFuncReadMacRegister32 = _HuxOmbrelReadMacRegisterIo32;
        t.HuxFuncWriteMacRegister32 = _HuxOmbrelWriteMacRegisterIo32;
    } else if (path == OMBREL_INIT_PCI_CSR && (m == 54 || m == 55 || m == 57 || in(64, 69))) {
        HuxMaskedDebugPrint(OMBREL_DEBUG_INIT, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
        t.HuxFuncReadMacRegister32 = _HuxGenericReadMacRegister32Pci;
        t.HuxFuncWriteMacRegister32 = _HuxGenericWriteMacRegister32Pci;
        // The support query is stored only together with the configuration-space path; in the
        // other cases the slot is not touched.
        t.HuxFuncIsPciCsrSupported = _HuxOmbrelIsPciCsrSupported;
    }
    // The 8-bit and 16-bit register slots are emptied, which leaves 32-bit access as the one width
    // in the table.
    t.HuxFuncReadMacRegister16 = nullptr;
    t.HuxFuncReadMacRegister8 = nullptr;
    t.HuxFuncWriteMacRegister16 = nullptr;
    t.HuxFuncWriteMacRegister8 = nullptr;
    t.HuxFuncGetRegisterSetIoAddress = _HuxOmbrelGetRegisterSetIoAddress;
    t.HuxFuncReadMsixMemory32 = _HuxGenericReadMsixMemory32;
    t.HuxFuncWriteMsixMemory32 = _HuxGenericWriteMsixMemory32;
    t.HuxFuncGetMsixMemorySize = _HuxOmbrelGetMsixMemorySize;

    // ---- PHY, mPHY, I2C ---------------------------------------------------------------------
    t.HuxFuncGetPhyAddress = _HuxOmbrelGetPhyAddress;
    t.HuxFuncGetPhyId = _HuxOmbrelGetPhyId;
    t.HuxFuncReadPhyRegister16 = _HuxOmbrelReadPhyRegister16;
    t.HuxFuncReadPhyRegister16Ex = _HuxOmbrelReadPhyRegister16Ex;
    t.HuxFuncWritePhyRegister16 = _HuxOmbrelWritePhyRegister16;
    t.HuxFuncWritePhyRegister16Ex = _HuxOmbrelWritePhyRegister16Ex;
    // The mPHY routines belong to type 67 alone. The other types get an explicit empty slot here,
    // unlike the conditional stores elsewhere that leave a slot as it was.
    t.HuxFuncReadMphyRegister32 = m == 67 ? _HuxOmbrelReadMphyRegister32 : nullptr;
    t.HuxFuncWriteMphyRegister32 = m == 67 ? _HuxOmbrelWriteMphyRegister32 : nullptr;
    t.HuxFuncExtractPhyPage = _HuxOmbrelExtractPhyPage;
    t.HuxFuncReadI2CEeprom8 = _HuxOmbrelReadI2CEeprom8;
    t.HuxFuncWriteI2CEeprom8 = _HuxOmbrelWriteI2CEeprom8;
    // The three mode and loopback slots follow the same rule as the mPHY register slots, so they
    // are filled or empty together with the registers they depend on.
    t.HuxFuncSetMphyGbeMode = m == 67 ? _HuxOmbrelSetMphyGbeMode : nullptr;
    t.HuxFuncSetMphyJubrentMode = m == 67 ? _HuxOmbrelSetMphyJubrentMode : nullptr;
    t.HuxFuncSetMphyLoopbackInJubrentMode = m == 67 ? _HuxOmbrelSetMphyLoopbackInJubrentMode : nullptr;

    // ---- transmit and receive resources ------------------------------------------------------
    t.HuxFuncFreeTransmitResources = _HuxOmbrelFreeTransmitResources;
    t.HuxFuncFreeReceiveResources = _HuxOmbrelFreeReceiveResources;
    t.HuxFuncReleaseReceiveResourcesPerQueue = _HuxOmbrelFreeReceiveResourcesPerQueue;
    t.HuxFuncSetTransmitUnit = _HuxOmbrelSetTransmitUnit;
    t.HuxFuncSetReceiveUnit = _HuxOmbrelSetReceiveUnit;
    t.HuxFuncSetInterrupts = _HuxOmbrelSetInterrupts;
    // Comes from the shared routines instead of the module's own, although the per-queue slots
    // around it are module-specific.
    t.HuxFuncGetTransmitResourceCountOnQueue = _HuxGetTransmitResourceCountOnQueue;

    // ---- queues, data paths, resource counting, descriptors ---------------------------------
    t.HuxFuncAllocateTransmitResources = _HuxOmbrelAllocateTransmitResources;
    t.HuxFuncAllocateReceiveResources = _HuxOmbrelAllocateReceiveResources;
    t.HuxFuncDisableRxQueue = _HuxOmbrelDisableRxQueue;
    // The transmit and receive paths are the same for all types in this table; differences between
    // generations have to be handled inside the routines.
    t.HuxFuncTransmitDataOnQueue = _HuxOmbrelTransmitDataOnQueue;
    t.HuxFuncTransmitDataOnQueueAndConfirm = _HuxOmbrelTransmitDataOnQueueAndConfirm;
    t.HuxFuncTransmitDataAndDescOnQueueAndConfirm = _HuxOmbrelTransmitDataAndDescOnQueueAndConfirm;
    t.HuxFuncTransmitDescriptorOnQueue = _HuxOmbrelTransmitDescriptorOnQueue;
    t.HuxFuncReceiveDataOnQueue = _HuxOmbrelReceiveDataOnQueue;
    t.HuxFuncReceiveDataAndDescriptorOnQueue = _HuxOmbrelReceiveDataAndDescriptorOnQueue;
    t.HuxFuncGetReceiveResourceCountOnQueue = _HuxOmbrelGetReceiveResourceCountOnQueue;
    t.HuxFuncTransmitDataAndDescriptorOnQueue = _HuxOmbrelTransmitDataAndDescriptorOnQueue;
    t.HuxFuncSetRxDescriptorType = _HuxOmbrelSetRxDescriptorType;
    t.HuxFuncSetTxDescriptorType = _HuxOmbrelSetTxDescriptorType;
    t.HuxFuncGetRxDescriptorType = _HuxOmbrelGetRxDescriptorType;
    t.HuxFuncGetTxDescriptorType = _HuxOmbrelGetTxDescriptorType;
    t.HuxFuncSetResourceCalculationMethod = _HuxOmbrelSetResourceCalculationMethod;
    t.HuxFuncGetSupportedResourceMethods = _HuxOmbrelGetSupportedResourceMethods;
    t.HuxFuncUpdateTxRxStatistics = _HuxOmbrelUpdateTxRxStatistics;
    t.HuxFuncGetHwStatFailures = _HuxOmbrelGetHwStatFailures;
    t.HuxFuncGetRxControlStructure = _HuxOmbrelGetRxControlStructure;
    t.HuxFuncGetRxControlStructureForQueue = _HuxOmbrelGetRxControlStructureForQueue;
    t.HuxFuncGetTxControlStructure = _HuxOmbrelGetTxControlStructure;
    t.HuxFuncGetTxControlStructureForQueue = _HuxOmbrelGetTxControlStructureForQueue;
    t.HuxFuncGetCurrentTxHwBuffer = _HuxOmbrelGetCurrentTxHwBuffer;
    t.HuxFuncGetCurrentRxHwBuffer = _HuxOmbrelGetCurrentRxHwBuffer;
    t.HuxFuncGiveCurrentRxResourceBackToHw = _HuxOmbrelGiveCurrentRxResourceBackToHw;
    t.HuxFuncSetCurrentTxQueue = _HuxOmbrelSetCurrentTxQueue;
    t.HuxFuncSetCurrentRxQueue = _HuxOmbrelSetCurrentRxQueue;
    t.HuxFuncIsQueueEnabled = _HuxOmbrelIsQueueEnabled;
    t.HuxFuncGetTxResourceAllocation = _HuxOmbrelGetTxResourceAllocationAmount;
    t.HuxFuncGetRxResourceAllocation = _HuxOmbrelGetRxResourceAllocationAmount;
    t.HuxFuncLoadPackets = _HuxOmbrelLoadPackets;
    t.HuxFuncTransmitPackets = _HuxOmbrelTransmitPackets;
    t.HuxFuncGetTransmitDescriptorCountOnQueue = _HuxOmbrelGetTransmitDescriptorCountOnQueue;
    t.HuxFuncSetOffloadMode = _HuxOmbrelSetOffloadMode;
    // Type 63 lies between the two conditions and does not get the filter count.
    if (m == 62 || in(64, 69))
        t.HuxFuncGetFilterCount = _HuxOmbrelGetFilterCount;

    // ---- receive filters, loopback, FIFO -------------------------------------------------------
    t.HuxFuncResetLink = _HuxOmbrelResetLink;
    t.HuxFuncSetRarEntry = _HuxOmbrelSetRarEntry;
    t.HuxFuncGetRarEntry = _HuxOmbrelGetRarEntry;
    t.HuxFuncIsVlanIdEnabled = _HuxOmbrelIsVlanIdEnabled;
    t.HuxFuncSetupVlanFiltering = _HuxOmbrelSetupVlanFiltering;
    // Packet classification by MAC address is present on type 52 and again from 60 on, but not on
    // the types between them.
    if (m == 52 || in(60, 69))
        t.HuxFuncSetHwMacAddressPacketClassification = _HuxOmbrelSetHwMacAddressPacketClassification;
    if (m == 62)
        t.HuxFuncSetHwDceArbiterConfiguration = _HuxOmbrelSetHwDceArbiterConfiguration;
    t.HuxFuncSetStoreBadPacket = _HuxOmbrelSetStoreBadPacket;
    t.HuxFuncSetLineLoopback = _HuxOmbrelSetLineLoopback;
    // The pool count is offered from type 52 on without a gap, so types that support no pools have
    // to be told apart by the routine.
    if (in(52, 69))
        t.HuxFuncGetNoOfVmdqPoolsSupported = _HuxOmbrelGetNoOfVmdqPoolsSupported;
    t.HuxFuncSetPromiscuousMode = _HuxOmbrelSetPromiscuousMode;
    // Size, range, read and write must come from the same set, since each set has its own
    // registers and region order. Mixing them would check an offset against one layout and address
    // it in another. Type 62 takes Sulvetta, 64 to 67 Dravenic, 68 and 69 Jornak, and the rest,
    // such as 60, 61 and 63, the generic set.
    if (m == 62) {
        t.HuxFuncGetFifoSize = _HuxSulvettaGetFifoSize;
        t.HuxFuncReadFifo32 = _HuxSulvettaReadFifo32;
        t.HuxFuncWriteFifo32 = _HuxSulvettaWriteFifo32;
        t.HuxFuncGetFifoRange = _HuxSulvettaGetFifoRange;
    } else if (in(64, 67)) {
        t.HuxFuncGetFifoSize = _HuxDravenicGetFifoSize;
        t.HuxFuncReadFifo32 = _HuxDravenicReadFifo32;
        t.HuxFuncWriteFifo32 = _HuxDravenicWriteFifo32;
        // Reading with an explicit region exists only in the Dravenic and Jornak sets; for the
        // other two this slot is not stored.
        t.HuxFuncReadSelectedFifo32 = _HuxDravenicReadSelectedFifo32;
        t.HuxFuncGetFifoRange = _HuxDravenicGetFifoRange;
    } else if (in(68, 69)) {
        t.HuxFuncGetFifoSize = _HuxJornakGetFifoSize;
        t.HuxFuncReadFifo32 = _HuxJornakReadFifo32;
        t.HuxFuncWriteFifo32 = _HuxJornakWriteFifo32;
        t.HuxFuncReadSelectedFifo32 = _HuxJornakReadSelectedFifo32;
        t.HuxFuncGetFifoRange = _HuxJornakGetFifoRange;
    } else {
        // This set works from PBA and the direct window. Type 60 belongs here as well, and its
        // paged window is handled inside the read and write routines.
        t.HuxFuncGetFifoSize = _HuxOmbrelGetFifoSize;
        t.HuxFuncReadFifo32 = _HuxOmbrelReadFifo32;
        t.HuxFuncWriteFifo32 = _HuxOmbrelWriteFifo32;
        t.HuxFuncGetFifoRange = _HuxOmbrelGetFifoRange;
    }
    // Types 61 and 63 get these routines too, but the cache size comes out as 0 for them, so each
    // read is refused and the range answers not implemented.
    if (in(60, 69)) {
        t.HuxFuncGetDescriptorCacheSize = _HuxOmbrelGetDescriptorCacheSize;
        t.HuxFuncGetDescriptorCacheRange = _HuxOmbrelGetDescriptorCacheRange;
        t.HuxFuncReadDescriptorCache32 = _HuxOmbrelReadDescriptorCache32;
    }

    // ---- link and MAC address -----------------------------------------------------------------
    t.HuxFuncGetLinkState = _HuxOmbrelGetLinkState;
    t.HuxFuncGetLinkSettings = _HuxOmbrelGetLinkSettings;
    t.HuxFuncGetFlowControlPauseTime = _HuxOmbrelGetFlowControlPauseTime;
    t.HuxFuncSetFlowControlPauseTime = _HuxOmbrelSetFlowControlPauseTime;
    t.HuxFuncGetLinkCapabilities = _HuxOmbrelGetLinkCapabilities;
    t.HuxFuncHasLinkChanged = _HuxOmbrelHasLinkChanged;
    t.HuxFuncReadAdapterMacAddress = _HuxOmbrelReadAdapterMacAddress;

    // ---- NVM ----------------------------------------------------------------------------------
    t.HuxFuncGetEepromSize = _HuxOmbrelGetEepromSize;
    // Calculating and verifying the size word are chosen as a pair, so that a word is checked by
    // the same rules it was calculated with. Types 13 and 20 have their own pair.
    if (in(1, 11) || in(30, 69)) {
        t.HuxFuncCalculateEepromSizeWord = _HuxOmbrelGenericCalculateEepromSizeWord;
        t.HuxFuncVerifyEepromSizeWord = _HuxOmbrelGenericVerifyEepromSizeWord;
    } else if (m == 13 || m == 20) {
        t.HuxFuncCalculateEepromSizeWord = HuxOmbrelCalculateEepromSizeWord;
        t.HuxFuncVerifyEepromSizeWord = _HuxOmbrelVerifyEepromSizeWord;
    }
    // The update splits differently from the pair above: types 60 to 69 calculate with the generic
    // routine but update with the module's own, like 13 and 20. Changing one group does not change
    // the other.
    if (in(1, 11) || in(30, 57))
        t.HuxFuncUpdateEepromSizeWord = _HuxOmbrelGenericUpdateEepromSizeWord;
    else if (m == 13 || m == 20 || in(60, 69))
        t.HuxFuncUpdateEepromSizeWord = _HuxOmbrelUpdateEepromSizeWord;
    t.HuxFuncIsEepromSizeWordReadOnly = _HuxOmbrelIsEepromSizeWordReadOnly;
    t.HuxFuncReadEeprom16 = _HuxOmbrelReadEeprom16;
    t.HuxFuncReadEepromBuffer16 = _HuxOmbrelReadEepromBuffer16;
    t.HuxFuncWriteEeprom16 = _HuxOmbrelWriteEeprom16;
    t.HuxFuncUpdateEepromChecksum = _HuxOmbrelUpdateEepromChecksum;
    t.HuxFuncValidateEepromChecksum = _HuxOmbrelValidateEepromChecksum;
    t.HuxFuncCalculateEepromChecksum = _HuxOmbrelCalculateEepromChecksum;
    t.HuxFuncEvaluateManageabilityCrcs = _HuxOmbrelEvaluateManageabilityCrcs;
    t.HuxFuncGetAsfEepromSupport = _HuxOmbrelGetAsfEepromSupport;
    // The image writers change over between types 63 and 64, both here and for the buffer variant
    // below, so a new type has to be added to the two places alike.
    if (in(64, 69))
        t.HuxFuncWriteEepromImage = _HuxIBrisletWriteEepromImage;
    else if (in(1, 63))
        t.HuxFuncWriteEepromImage = _HuxOmbrelWriteEepromImage;
    t.HuxFuncWriteEepromImageKeepConfig = _HuxOmbrelWriteEepromImageKeepConfig;
    if (in(1, 63))
        t.HuxFuncWriteEepromImageToBuffer = _HuxGenericWriteEepromImageToBuffer;
    else if (in(64, 69))
        t.HuxFuncWriteEepromImageToBuffer = _HuxOmbrelWriteEepromImageToBuffer;
    t.HuxFuncManuallyDetectEeprom = _HuxOmbrelManuallyDetectEeprom;
    // Erasing the whole NVM image is offered on types 13 and 20 only.
    if (m == 13 || m == 20)
        t.HuxFuncEraseEepromImage = _HuxITrelvishEraseEepromImage;
    t.HuxFuncReadPartNumberString = _HuxOmbrelReadPartNumberString;
    if (in(60, 69)) {
        t.HuxFuncReadIpsomarId = _HuxOmbrelReadIpsomarId;
        t.HuxFuncWriteIpsomarId = _HuxOmbrelWriteIpsomarId;
    }

    // ---- flash --------------------------------------------------------------------------------
    t.HuxFuncGetFlashAddress = _HuxOmbrelGetFlashAddress;
    // Type 69 is left out, so size, chip ID and info structure stay unset there, while type 68 has
    // them in either programming mode.
    if (in(1, 68)) {
        t.HuxFuncGetFlashSize = _HuxOmbrelGetFlashSize;
        t.HuxFuncGetFlashChipId = _HuxOmbrelGetFlashChipId;
        // Emptied on purpose while its neighbours are filled: the chip ID is available as a number
        // but not as a string.
        t.HuxFuncGetFlashChipIdString = nullptr;
        t.HuxFuncGetFlashInfoStructure = _HuxOmbrelGetFlashInfoStructure;
        t.HuxFuncGetEepromFlashSize = _HuxOmbrelGetEepromFlashSize;
    }
    // This store has to come before the no_flash_slots test below, which asks type 68 for its
    // programming mode through this slot.
    if (in(68, 69))
        t.HuxFuncGetFlashProgrammingMode = _HuxJornakGetFlashProgrammingMode;
    // Flash data through the memory window by default; the write side of
    // one type is always bit-banged.
    if (in(1, 40) || in(60, 65) || m == 68) {
        // First choice for reads. The I/O and driverless blocks further down may replace it, and
        // type 68 loses it again in programming mode 2.
        t.HuxFuncReadFlash32 = HuxMemReadFlash32;
        t.HuxFuncReadFlash16 = HuxMemReadFlash16;
        t.HuxFuncReadFlash8 = HuxMemReadFlash8;
    } else if (in(50, 57)) {
        // The chipset's flash controller, one cycle per access.
        t.HuxFuncReadFlash32 = _HuxDornel8ReadFlash32;
        t.HuxFuncReadFlash16 = _HuxDornel8ReadFlash16;
        t.HuxFuncReadFlash8 = _HuxDornel8ReadFlash8;
    }
    // Nearly the same ranges as for reads, except that type 40 is missing here: it reads through
    // the memory window but writes with the serial routines.
    if (in(1, 31) || in(60, 65) || m == 68) {
        t.HuxFuncWriteFlash32 = HuxMemWriteFlash32;
        t.HuxFuncWriteFlash16 = HuxMemWriteFlash16;
        t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
    } else if (in(50, 57)) {
        t.HuxFuncWriteFlash32 = _HuxDornel8WriteFlash32;
        t.HuxFuncWriteFlash16 = _HuxDornel8WriteFlash16;
        t.HuxFuncWriteFlash8 = _HuxDornel8WriteFlash8;
    } else if (m == 40) {
        t.HuxFuncWriteFlash32 = HuxSerialWriteFlash32;
        t.HuxFuncWriteFlash16 = HuxSerialWriteFlash16;
        t.HuxFuncWriteFlash8 = HuxSerialWriteFlash8;
    }
    // Flash through the I/O BAR when asked, and on one type in PCI-X mode.
    if (((Mode & OMBREL_INIT_FLASH_IO) || (m == 6 && HuxAdapter->IsPciXMode)) && !in(50, 57)) {
        t.HuxFuncReadFlash32 = _HuxOmbrelReadFlashIo32;
        t.HuxFuncReadFlash16 = _HuxOmbrelReadFlashIo16;
        t.HuxFuncReadFlash8 = _HuxOmbrelReadFlashIo8;
        // Keeps the serial writes stored above for type 40. With the I/O flag set, that type reads
        // through the I/O BAR and still writes bit by bit.
        if (m != 40) {
            t.HuxFuncWriteFlash32 = _HuxOmbrelWriteFlashIo32;
            t.HuxFuncWriteFlash16 = _HuxOmbrelWriteFlashIo16;
            t.HuxFuncWriteFlash8 = _HuxOmbrelWriteFlashIo8;
        }
    }
    // Without the driver and without mapped memory, the flash is bit-banged.
    if (HuxIsDriverlessMode() && !HuxCanMapMemoryToUserSpace() && in(1, 67)) {
        t.HuxFuncReadFlash32 = HuxSerialReadFlash32;
        t.HuxFuncReadFlash16 = HuxSerialReadFlash16;
        t.HuxFuncReadFlash8 = HuxSerialReadFlash8;
        t.HuxFuncWriteFlash32 = HuxSerialWriteFlash32;
        t.HuxFuncWriteFlash16 = HuxSerialWriteFlash16;
        t.HuxFuncWriteFlash8 = HuxSerialWriteFlash8;
        // An open base driver descriptor brings the memory routines back, for reads and writes
        // alike. The test is for zero or more because 0 is a valid file descriptor.
        if (HuxAdapter->BaseDriverFileDescriptor >= 0) {
            t.HuxFuncReadFlash32 = HuxMemReadFlash32;
            t.HuxFuncReadFlash16 = HuxMemReadFlash16;
            t.HuxFuncReadFlash8 = HuxMemReadFlash8;
            t.HuxFuncWriteFlash32 = HuxMemWriteFlash32;
            t.HuxFuncWriteFlash16 = HuxMemWriteFlash16;
            t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
        }
    }
    // The same types that get flash writes through the memory window, and the older ones, get the
    // enable and disable pair. Types 66, 67 and 69 have neither.
    if (in(1, 65) || m == 68) {
        t.HuxFuncFlashWriteEnable = _HuxOmbrelEnableFlashWrites;
        t.HuxFuncFlashWriteDisable = _HuxOmbrelDisableFlashWrites;
    }
    // A chain in which one branch at most applies. Types 30 and 31 have an erase routine each, 50
    // to 57 use the controller, and types 60 to 65 and 68 erase through the register set.
    if (in(1, 6) || m == 8)
        t.HuxFuncEraseFlashImage = HuxGenericEraseFlashImage;
    else if (m == 7 || in(11, 20) || m == 40)
        t.HuxFuncEraseFlashImage = _HuxSerialEraseFlashImage;
    else if (m == 30)
        t.HuxFuncEraseFlashImage = _HuxOmbrelMorventEraseFlashImage;
    else if (m == 31)
        t.HuxFuncEraseFlashImage = _HuxOmbrelSollimarEraseFlashImage;
    else if (in(50, 57))
        t.HuxFuncEraseFlashImage = _HuxDornel8EraseFlashImage;
    else if (in(60, 65) || m == 68)
        t.HuxFuncEraseFlashImage = _HuxOmbrelRegisterSetEraseFlashImage;
    // Grouped differently from the whole-image erase: types 30, 31, 60 to 65 and 68 all use the
    // serial routine for a region, although their image erase is of another kind.
    if (in(1, 6) || m == 8)
        t.HuxFuncEraseFlashRegion = _HuxGenericEraseFlashRegion;
    else if (m == 7 || in(11, 40) || in(60, 65) || m == 68)
        t.HuxFuncEraseFlashRegion = _HuxSerialEraseFlashRegion;
    else if (in(50, 57))
        t.HuxFuncEraseFlashRegion = _HuxDornel8EraseFlashRegion;
    // The generic image writer and verification; one type keeps the NVM at
    // the flash's start and has its own writer.
    if (in(1, 30) || in(40, 65) || m == 68)
        t.HuxFuncWriteFlashImage = HuxGenericWriteFlashImage;
    else if (m == 31)
        t.HuxFuncWriteFlashImage = _HuxOmbrelSollimarWriteFlashImage;
    // Verification covers the same types as the image writers above, so an image that can be
    // written can also be compared.
    if (in(1, 65) || m == 68)
        t.HuxFuncVerifyFlash = _HuxVerifyFlash;
    t.HuxFuncGetFlashWritePercentage = nullptr;
    t.HuxFuncGetFlashVerifyStartOffset = _HuxOmbrelGetFlashVerifyStartOffset;
    // Splitting a module out of a combined image is limited to the types above 67.
    if (m > 67)
        t.HuxFuncGetModuleFromComboImage = _HuxJornakGetModuleFromComboImage;
    t.HuxFuncWriteFlashStatusRegister = _HuxSerialFlashWriteStatusRegister;
    // Rule P, asked after slot 113 is stored: on type 68 the programming
    // mode comes from the routine this pass has just put there.
    const bool no_flash_slots = m == 67 || m == 69 || (m == 68 && HuxGetFlashProgrammingMode(HuxAdapter) == 2);
    // Stands after all the flash stores so that the clears win. Type 68 needs this most: the
    // memory window routines and the erase and write routines were stored for it above, and in
    // programming mode 2 they have to go again. Size, chip ID and programming mode are not cleared
    // and remain usable.
    if (no_flash_slots) {
        t.HuxFuncReadFlash32 = nullptr;
        t.HuxFuncReadFlash16 = nullptr;
        t.HuxFuncReadFlash8 = nullptr;
        t.HuxFuncFlashWriteEnable = nullptr;
        t.HuxFuncFlashWriteDisable = nullptr;
        t.HuxFuncWriteFlash32 = nullptr;
        t.HuxFuncWriteFlash16 = nullptr;
        t.HuxFuncWriteFlash8 = nullptr;
        t.HuxFuncEraseFlashImage = nullptr;
        t.HuxFuncEraseFlashRegion = nullptr;
        // Nothing in this pass fills the flash module slots. Clearing them removes whatever an
        // earlier fill or the core may have put there.
        t.HuxFuncIsFlashModuleSupported = nullptr;
        t.HuxFuncGetFlashModuleSize = nullptr;
        t.HuxFuncReadFlashModule = nullptr;
        t.HuxFuncUpdateFlashModule = nullptr;
        t.HuxFuncWriteFlashImage = nullptr;
        t.HuxFuncWriteFlashRegion = nullptr;
        t.HuxFuncWriteSharedFlashImageEx = nullptr;
        t.HuxFuncVerifyFlash = nullptr;
        // The one slot that is filled here. It goes to all types that reach this block, so type 67
        // gets the Jornak routine as well.
        t.HuxFuncWriteOtpToShadowRam = _HuxJornakWriteOtpToShadowRam;
    }

    // ---- port, media, queues, packet size ------------------------------------------------------
    t.HuxFuncGetLanPort = _HuxOmbrelGetLanPort;
    t.HuxFuncGetMediaType = _HuxOmbrelGetMediaType;
    t.HuxFuncGetSfpType = _HuxOmbrelGetSfpType;
    t.HuxFuncGetCurrentTxQueue = _HuxOmbrelGetCurrentTxQueue;
    t.HuxFuncGetCurrentRxQueue = _HuxOmbrelGetCurrentRxQueue;
    t.HuxFuncGetTxQueueCount = _HuxOmbrelGetTxQueueCount;
    t.HuxFuncGetRxQueueCount = _HuxOmbrelGetRxQueueCount;
    // The routine puts itself into the table, so the fill can be repeated later with another Mode.
    // A repeated pass does not reset slots whose condition no longer holds; only the stores that
    // run take effect.
    t.HuxFuncInitializeAdapterFunctions = _HuxOmbrelInitAdapterFunctions;
    t.HuxFuncSetPhyAddress = _HuxOmbrelSetPhyAddress;
    t.HuxFuncCalculateMaxPacketSize = _HuxOmbrelCalculateMaxPacketSize;

    // ---- MSI, offloads, virtual functions, link modes, MAC address in NVM, versions ----------------
    if (m == 31 || in(60, 69))
        t.HuxFuncGetMsiXCapabilities = _HuxGenericGetMsiXCapabilities;
    // MSI starts at type 20, while MSI-X is limited to type 31 and the types from 60 on, so a type
    // may have the first without the second.
    if (in(20, 69))
        t.HuxFuncGetMsiCapabilities = _HuxGenericGetMsiCapabilities;
    t.HuxFuncInitializeOffloadCapabilities = _HuxOmbrelInitializeOffloadCapabilities;
    t.HuxFuncGetAdapterMsiXInterruptMask = _HuxOmbrelGetAdapterMsiXInterruptMask;
    t.HuxFuncGetNumberOfRarEntries = _HuxOmbrelGetNumberOfRarEntries;
    // Both mail slots get the physical function's side of the mailbox, in line with this table
    // being for physical functions.
    t.HuxFuncSendVirtualMail = _HuxOmbrelSendPhysicalFunctionMail;
    t.HuxFuncRcvVirtualMail = _HuxOmbrelRcvPhysicalFunctionMail;
    t.HuxFuncGetAdapterFamily = _HuxOmbrelGetAdapterFamily;
    // Only type 62 reports virtual functions; the matching enable and scan slots near the end have
    // the same condition and should be kept in step with it.
    if (m == 62) {
        t.HuxFuncGetVfDeviceCount = _HuxOmbrelGetVfDeviceCount;
        t.HuxFuncGetNumOfSupportedVfs = _HuxOmbrelGetNumOfSupportedVfs;
    }
    t.HuxFuncSetMacAddress = _HuxOmbrelSetMacAddress;
    t.HuxFuncCheckMacAdrForQueue = _HuxOmbrelCheckMacAdrForQueue;
    t.HuxFuncGetLinkMode = _HuxOmbrelGetLinkMode;
    t.HuxFuncSetLinkMode = _HuxOmbrelSetLinkMode;
    t.HuxFuncGetSupportedLinkModes = _HuxOmbrelGetSupportedLinkMode;
    // The change at type 64 matches the one for the NVM image writers. Reading and writing are
    // switched together so that both use the same place for the address.
    if (in(1, 63)) {
        t.HuxFuncReadMacAddressFromEeprom = _HuxOmbrelReadMacAddressFromEeprom;
        t.HuxFuncWriteMacAddressToEeprom = _HuxOmbrelWriteMacAddressToEeprom;
    } else {
        t.HuxFuncReadMacAddressFromEeprom = _HuxIDravenicReadMacAddressFromEeprom;
        t.HuxFuncWriteMacAddressToEeprom = _HuxIDravenicWriteMacAddressToEeprom;
    }
    // Slot 262 is cleared on type 69 and, with the rest of rule P, on type 68
    // in programming mode 2.
    if (in(1, 68) && !(m == 68 && no_flash_slots))
        t.HuxFuncGetEepromVersion = _HuxOmbrelGetEepromVersion;
    else if (m == 69 || m == 68)
        t.HuxFuncGetEepromVersion = nullptr;
    // The OTP version is the counterpart of the NVM version: types 1 to 67 have none, and types 68
    // and 69 get it whatever the programming mode or Mode flag.
    if (in(1, 67))
        t.HuxFuncGetOtpVersion = nullptr;
    else
        t.HuxFuncGetOtpVersion = _HuxOmbrelGetOtpVersion;

    // ---- one-time-programmable NVM: the chip's word and lock-bit routines and
    // the core's whole-OTP routines over them ----------------------------------------------
    if ((Mode & HUX_INIT_EEPROM) != 0 && in(68, 69)) {
        // The OTP slots need both the NVM flag in Mode and type 68 or 69. Without the flag they
        // are left untouched, although the OTP version slot above is filled.
        t.HuxFuncInitializeOtp = _HuxJornakInitializeOtp;
        t.HuxFuncIsOtpAvailable = _HuxJornakIsOtpAvailable;
        t.HuxFuncReadOtp32 = _HuxJornakReadOtp32;
        t.HuxFuncWriteOtp32 = _HuxJornakWriteOtp32;
        t.HuxFuncGetOtpLockBit = _HuxJornakGetOtpLockBit;
        t.HuxFuncSetOtpLockBit = _HuxJornakSetOtpLockBit;
        t.HuxFuncGetOtpProtectionStatus = _HuxJornakGetOtpProtectionStatus;
        // The size, read and write of the whole OTP are shared core routines; they only make sense
        // when the word and lock-bit slots above are filled in the same pass.
        t.HuxFuncGetOtpSize = _HuxGetOtpSize;
        t.HuxFuncReadOtp = _HuxReadOtp;
        t.HuxFuncWriteOtp = _HuxWriteOtp;
        t.HuxFuncGetAvailableOtpSize = _HuxGetAvailableOtpSize;
    }

    // ---- EEE, ECC, PHY reset blocking -----------------------------------------------------------
    if (m == 67) {
        // The parameter slots stay empty on type 67, because the later store of the EEE routines
        // leaves that type out.
        t.HuxFuncSetEeeParameter = nullptr;
        t.HuxFuncGetEeeParameter = nullptr;
        t.HuxFuncSetEeeParametersDefaults = nullptr;
    }
    // These three types get the parameter routines further down but no status. Type 67 is the
    // reverse, with a status routine and no parameters, so a caller should not take one slot as
    // proof of the other.
    if (m == 65 || m == 68 || m == 69)
        t.HuxFuncGetEeeStatus = nullptr;
    // ECC configuration begins at type 55, one type later than the K1 setting below, which begins
    // at 54.
    if (in(55, 69))
        t._HuxFuncConfigureEcc = _HuxFaskerConfigureEcc;
    if (m == 31 || in(60, 69))
        t.HuxFuncCheckIfPhyResetIsBlocked = _HuxOmbrelCheckIfPhyResetIsBlocked;

    // ---- LEDs, statistics, services ---------------------------------------------------------
    t.HuxFuncToggleAdapterLed = _HuxOmbrelToggleAdapterLed;
    t.HuxFuncBlinkAdapterLed = _HuxOmbrelBlinkAdapterLed;
    // Blinking several LEDs together is an extra slot from type 65 on; the single-LED slot above
    // stays filled for all types.
    if (in(65, 69))
        t.HuxFuncBlinkAdapterLeds = _HuxPavuBlinkAdapterLeds;
    t.HuxFuncGetAdapterStatistics = _HuxOmbrelGetAdapterStatistics;
    t.HuxFuncClearAdapterStatistics = _HuxOmbrelClearAdapterStatistics;
    t.HuxFuncGetBosquilData = _HuxOmbrelGetBosquilData;
    t.HuxFuncUpdatePacketContextInfo = _HuxOmbrelUpdatePacketContextInfo;
    // Thermal data is limited to types 65 and 67. Type 66 falls between the two branches and gets
    // neither thermal nor firmware routines.
    if (m == 65 || m == 67) {
        t.HuxFuncReadThermalData = _HuxPavuReadThermalData;
        t.HuxFuncCheckOverheating = _HuxPavuCheckOverheating;
        t.HuxFuncGetOverheatingMitigation = _HuxPavuGetOverheatingMitigation;
        t.HuxFuncGetFirmwareVersion = _HuxPavuGetFirmwareVersion;
    } else if (in(68, 69)) {
        // Types 68 and 69 can report a firmware status and load firmware in addition to the
        // version, but they have no thermal slots.
        t.HuxFuncGetFirmwareVersion = _HuxJornakGetFirmwareVersion;
        t.HuxFuncGetFirmwareStatus = _HuxJornakGetFirmwareStatus;
        t.HuxFuncLoadFirmware = _HuxKrastolLoadFirmware;
    }

    // ---- security offloads, RSS and filters ---------------------------------------------------
    t.HuxFuncIsGerrasolCapable = _HuxOmbrelIsGerrasolCapable;
    t.HuxFuncGetIpSecMaxSaCount = _HuxOmbrelGetIpSecMaxSaCount;
    t.HuxFuncGetUsedSaCount = _HuxOmbrelGetUsedSaCount;
    t.HuxFuncEnableEth2FilterRx = _HuxOmbrelEnableEth2FilterRx;
    // The RSS details and the lookup of a queue in the redirection table are stored from type 64
    // on; earlier types leave both slots as they were.
    if (in(64, 69)) {
        t.HuxFuncGetRssHwSpecs = _HuxOmbrelGetRssHwSpecs;
        t.HuxFuncGetQueueFromRDTable = _HuxOmbrelGetQueueFromRDTable;
    }

    // ---- time synchronisation ------------------------------------------------------------------
    if (m == 31 || m == 52 || m == 62 || in(64, 69)) {
        // Time stamping is spread over separate types: 31, 52, 62 and 64 to 69. The slots are
        // filled as one group, so a type outside this list has no clock, no time stamps and no
        // adjustment.
        t.HuxFuncTimesyncGetSystemTime = _HuxOmbrelTimesyncGetSystemTime;
        t.HuxFuncTimesyncGetTxPacketTimestamp = _HuxOmbrelTimesyncGetTxPacketTimestamp;
        t.HuxFuncTimesyncGetRxPacketTimestamp = _HuxOmbrelTimesyncGetRxPacketTimestamp;
        t.HuxFuncTimesyncClearTxPacketTimestamp = _HuxOmbrelTimesyncClearTxPacketTimestamp;
        t.HuxFuncTimesyncClearRxPacketTimestamp = _HuxOmbrelTimesyncClearRxPacketTimestamp;
        // Types 68 and 69 do not offer the sequence ID of a received packet, although the time
        // stamp itself can be read.
        if (!in(68, 69))
            t.HuxFuncTimesyncGetRxSequenceId = _HuxOmbrelTimesyncGetRxSequenceId;
        t.HuxFuncTimesyncUpdateTargetTimeClock = _HuxOmbrelUpdateTargetTimeClock;
        t.HuxFuncCheckValidTimeStamp = _HuxOmbrelCheckValidTimeStamp;
        // Rate correction and timer setup are chosen together, since both act on the same clock.
        // The split at 64 puts types 31, 52 and 62 on the older pair.
        if (m >= 64) {
            t.HuxFuncTimesyncAdjustForClockRateError = _HuxIDravenicTimesyncAdjustForClockRateError;
            t.HuxFuncTimesyncSetupSystemTimer = _HuxIDravenicTimesyncSetupSystemTimer;
        } else {
            t.HuxFuncTimesyncAdjustForClockRateError = _HuxOmbrelTimesyncAdjustForClockRateError;
            t.HuxFuncTimesyncSetupSystemTimer = _HuxOmbrelTimesyncSetupSystemTimer;
        }
        // This slot has its own split at 68: types 64 to 67 use the Dravenic timer setup above but
        // the module's common time adjustment.
        t.HuxFuncTimesyncWriteTimeAdjustment =
            in(68, 69) ? _HuxJornakTimesyncWriteTimeAdjustment : _HuxOmbrelTimesyncWriteTimeAdjustment;
    }

    // ---- wake-up, EEE, power switches -------------------------------------------------------------
    if (in(64, 69)) {
        // Setting filters, clearing and reading the wake-up status come as a group from type 64
        // on.
        t.HuxFuncSetWakeUpFilters = _HuxOmbrelSetWakeUpFilters;
        t.HuxFuncClearWakeUpStatus = _HuxOmbrelClearWakeUpStatus;
        t.HuxFuncGetWakeUpStatus = _HuxOmbrelGetWakeUpStatus;
    }
    // Comes after the EEE clears above and covers types those clears do not touch, so the two
    // blocks do not undo each other. The status slot of these types remains empty.
    if (m == 65 || m == 68 || m == 69) {
        t.HuxFuncSetEeeParameter = _HuxOmbrelSetEeeParameter;
        t.HuxFuncGetEeeParameter = _HuxOmbrelGetEeeParameter;
        t.HuxFuncSetEeeParametersDefaults = _HuxOmbrelSetEeeParametersDefaults;
    }
    if (m == 67)
        t.HuxFuncGetEeeStatus = _HuxOmbrelGetEeeStatus;
    // Wider than the parameter block: types 66 and 67 can have EEE support switched even though
    // they have no parameter routines.
    if (in(65, 69))
        t.HuxFuncSetEeeSupport = _HuxOmbrelSetEeeSupport;
    if (in(54, 69))
        t.HuxFuncConfigureK1 = _HuxOmbrelConfigureK1;
    // The jumbo frame setup stops at type 57, while the K1 setting just above goes on to 69.
    if (in(54, 57))
        t.HuxFuncConfigureJumboFrames = _HuxFasker2ConfigureJumboFrames;

    // ---- SR-IOV on the physical function -------------------------------------------------------------
    if (m == 62) {
        // Pairs with the virtual function counts stored earlier for type 62. On other types all
        // four slots are left alone.
        t.HuxFuncEnableVirtualDevices = _HuxOmbrelEnableVirtualDevices;
        t.HuxFuncScanForEnabledVirtualDevices = _HuxOmbrelScanForEnabledVirtualDevices;
    }

    // The private table's one slot.
    if (HuxAdapter->Private != nullptr)
        HuxAdapter->Private->PrivateFunctions._HuxFuncGetOriginalIpsomarIdOffset = _HuxOmbrelGetOriginalIpsomarIdOffset;
}
