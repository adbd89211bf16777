// The operation-table fill: the slots of a second-generation adapter in
// memory-window mode walked against the module's slot list, and the stores
// that depend on MAC type, access mode and device.
#include <cstring>

#include "core/flash/huxflash.h"
#include "core/flash/huxphyflash.h"
#include "core/huxtxpool.h"
#include "module3/quorin_nvm_i.h"
#include "module3_fixture.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// Checks which routine _HuxQuorinInitAdapterFunctions stores in which member of an adapter's
// operation table. One test opens a board and reads its table as a run of pointers against a fixed
// list; the others run the fill on a hand-made adapter record and look at named members. Routines
// and members go through the same conversion to a plain address, so function pointers of different
// types can be compared and listed together. The record is reused by successive fills, so its
// inputs must be set before the fill runs and its other results read before the next one.
template <class F> const void* Fn(F* function) { return reinterpret_cast<const void*>(function); }

// Reads the table as raw memory, so a slot is found by position and not by member name: with
// 8-byte pointers slot 13 starts at byte 104. The bytes are copied out with memcpy because the
// members have many different function pointer types. Nothing here checks the range, so the caller
// must keep the slot below kSlots.
const void* SlotOf(const HUX_NDI_FUNCTION_TABLE& table, size_t slot) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(value));
    return value;
}

// Counts the table in pointer-sized units, which works as long as the structure holds nothing but
// pointers. The walk below depends on the same assumption when it turns a slot number into an
// offset.
constexpr size_t kSlots = sizeof(HUX_NDI_FUNCTION_TABLE) / sizeof(void*);
// Pins the layout that the slot numbers below are written against. A member added or removed in
// the middle would shift the number of each later member, so this stops the build before the list
// is compared with the wrong slots. With 8-byte pointers the table is 351 * 8 = 2808 bytes.
static_assert(kSlots == 351);

// Every slot the fill stores for MAC type 0x30002 in memory-window mode,
// with the routine it receives. Routines this build does not have yet are
// listed with no address: their slots stay empty until they come, and the
// public calls answer "Not Implemented".
struct SlotRow {
    // Position in pointer-sized units from the start of the table, not a byte offset. It must be
    // below kSlots and appear once in the list.
    size_t Slot;
    // Printed when a comparison fails, and not itself checked against the structure. If the layout
    // changes, this text has to be kept in step by hand.
    const char* Member;
    // Also just text for the failure message. The comparison uses Address, so a wrong name here
    // goes unnoticed while the test passes.
    const char* Routine;
    // The value expected in the slot. Null is a real expectation: the slot must then be empty, and
    // the row does not count as installed.
    const void* Address;
};

// Rows are in ascending slot order for the reader; the test looks each one up by its number and
// would accept another order. Gaps matter, since a slot with no row must be null: 8 to 12 are
// absent, so they must be empty. Rows 111 and 139 are present with a null address because the fill
// clears those two members itself, which the last test here checks separately.
const SlotRow kSecondGenerationMemoryWindow[] = {
    {0, "HuxFuncInitializeAdapter", "_HuxQuorinInitializeAdapter", Fn(_HuxQuorinInitializeAdapter)},
    {1, "HuxFuncReleaseAdapter", "_HuxQuorinReleaseAdapter", Fn(_HuxQuorinReleaseAdapter)},
    {2, "HuxFuncStartAdapter", "_HuxQuorinStartAdapter", Fn(_HuxQuorinStartAdapter)},
    {3, "HuxFuncStopAdapter", "_HuxQuorinStopAdapter", Fn(_HuxQuorinStopAdapter)},
    {4, "HuxFuncResetAdapter", "_HuxQuorinResetAdapter", Fn(_HuxQuorinResetAdapter)},
    {5, "HuxFuncResetPhy", "_HuxQuorinResetPhy", Fn(_HuxQuorinResetPhy)},
    {6, "HuxFuncSetIoMode", "_HuxQuorinSetIoMode", Fn(_HuxQuorinSetIoMode)},
    {7, "HuxFuncToggleAdapterLed", "_HuxQuorinToggleAdapterLed", Fn(_HuxQuorinToggleAdapterLed)},
    {13, "HuxFuncGetRegisterSetAddress", "_HuxQuorinGetRegisterSetAddress", Fn(_HuxQuorinGetRegisterSetAddress)},
    {14, "HuxFuncReadMacRegister32", "_HuxQuorinReadMacRegister32", Fn(_HuxQuorinReadMacRegister32)},
    {17, "HuxFuncWriteMacRegister32", "_HuxQuorinWriteMacRegister32", Fn(_HuxQuorinWriteMacRegister32)},
    {20, "HuxFuncGetRegisterSetIoAddress", "_HuxQuorinGetRegisterSetIoAddress", Fn(_HuxQuorinGetRegisterSetIoAddress)},
    {21, "HuxFuncReadMsixMemory32", "_HuxGenericReadMsixMemory32", Fn(_HuxGenericReadMsixMemory32)},
    {22, "HuxFuncWriteMsixMemory32", "_HuxGenericWriteMsixMemory32", Fn(_HuxGenericWriteMsixMemory32)},
    {23, "HuxFuncGetMsixMemorySize", "_HuxQuorinGetMsixMemorySize", Fn(_HuxQuorinGetMsixMemorySize)},
    {24, "HuxFuncGetPhyAddress", "_HuxQuorinGetPhyAddress", Fn(_HuxQuorinGetPhyAddress)},
    {25, "HuxFuncGetPhyId", "_HuxQuorinGetPhyId", Fn(_HuxQuorinGetPhyId)},
    {26, "HuxFuncReadPhyRegister16", "_HuxQuorinReadPhyRegister16", Fn(_HuxQuorinReadPhyRegister16)},
    {27, "HuxFuncReadPhyRegister16Ex", "_HuxQuorinReadPhyRegister16Ex", Fn(_HuxQuorinReadPhyRegister16Ex)},
    {28, "HuxFuncWritePhyRegister16", "_HuxQuorinWritePhyRegister16", Fn(_HuxQuorinWritePhyRegister16)},
    {29, "HuxFuncWritePhyRegister16Ex", "_HuxQuorinWritePhyRegister16Ex", Fn(_HuxQuorinWritePhyRegister16Ex)},
    {33, "HuxFuncGetPhyFirmwareVersion", "_HuxQuorinGetPhyFwVersion", Fn(_HuxQuorinGetPhyFwVersion)},
    {34, "HuxFuncReadI2CEeprom8", "_HuxQuorinReadI2CEeprom8", Fn(_HuxQuorinReadI2CEeprom8)},
    {35, "HuxFuncWriteI2CEeprom8", "_HuxQuorinWriteI2CEeprom8", Fn(_HuxQuorinWriteI2CEeprom8)},
    {36, "HuxFuncReadI2CByte", "_HuxQuorinReadI2CByte", Fn(_HuxQuorinReadI2CByte)},
    {37, "HuxFuncReadI2CCombined", "_HuxQuorinReadI2CCombined", Fn(_HuxQuorinReadI2CCombined)},
    {39, "HuxFuncWriteI2CByte", "_HuxQuorinWriteI2CByte", Fn(_HuxQuorinWriteI2CByte)},
    {40, "HuxFuncWriteI2CCombined", "_HuxQuorinWriteI2CCombined", Fn(_HuxQuorinWriteI2CCombined)},
    {41, "HuxFuncReadAnalogReg8", "_HuxQuorinReadAnalogReg8Ex", Fn(_HuxQuorinReadAnalogReg8Ex)},
    {42, "HuxFuncWriteAnalogReg8", "_HuxQuorinWriteAnalogReg8Ex", Fn(_HuxQuorinWriteAnalogReg8Ex)},
    {46, "HuxFuncAllocateTransmitResources", "_HuxQuorinAllocateTransmitResources",
     Fn(_HuxQuorinAllocateTransmitResources)},
    {47, "HuxFuncAllocateTxBlastResources", "_HuxQuorinAllocateTxBlastResources",
     Fn(_HuxQuorinAllocateTxBlastResources)},
    {48, "HuxFuncAllocateReceiveResources", "_HuxQuorinAllocateReceiveResources",
     Fn(_HuxQuorinAllocateReceiveResources)},
    {49, "HuxFuncFreeTransmitResources", "_HuxQuorinFreeTransmitResources", Fn(_HuxQuorinFreeTransmitResources)},
    {50, "HuxFuncFreeReceiveResources", "_HuxQuorinFreeReceiveResources", Fn(_HuxQuorinFreeReceiveResources)},
    {51, "HuxFuncReleaseReceiveResourcesPerQueue", "_HuxQuorinFreeReceiveResourcesPerQueue",
     Fn(_HuxQuorinFreeReceiveResourcesPerQueue)},
    {52, "HuxFuncMoveAndSetupRxResourcesToQueue", "_HuxQuorinMoveAndSetupRxResourcesToQueue",
     Fn(_HuxQuorinMoveAndSetupRxResourcesToQueue)},
    {53, "HuxFuncDisableRxQueue", "_HuxQuorinDisableRxQueue", Fn(_HuxQuorinDisableRxQueue)},
    {54, "HuxFuncSetTransmitUnit", "_HuxQuorinSetTransmitUnit", Fn(_HuxQuorinSetTransmitUnit)},
    {55, "HuxFuncSetReceiveUnit", "_HuxQuorinSetReceiveUnit", Fn(_HuxQuorinSetReceiveUnit)},
    {56, "HuxFuncSetInterrupts", "_HuxQuorinSetInterrupts", Fn(_HuxQuorinSetInterrupts)},
    {57, "HuxFuncTransmitDataOnQueue", "_HuxQuorinTransmitDataOnQueue", Fn(_HuxQuorinTransmitDataOnQueue)},
    {58, "HuxFuncTransmitDataOnQueueAndConfirm", "_HuxQuorinTransmitDataOnQueueAndConfirm",
     Fn(_HuxQuorinTransmitDataOnQueueAndConfirm)},
    {59, "HuxFuncTransmitDataAndDescOnQueueAndConfirm", "_HuxQuorinTransmitDataAndDescOnQueueAndConfirm",
     Fn(_HuxQuorinTransmitDataAndDescOnQueueAndConfirm)},
    {60, "HuxFuncTransmitDescriptorOnQueue", "_HuxQuorinTransmitDescriptorOnQueue",
     Fn(_HuxQuorinTransmitDescriptorOnQueue)},
    {61, "HuxFuncReceiveDataOnQueue", "_HuxQuorinReceiveDataOnQueue", Fn(_HuxQuorinReceiveDataOnQueue)},
    {62, "HuxFuncReceiveDataAndDescriptorOnQueue", "_HuxQuorinReceiveDataAndDescriptorOnQueue",
     Fn(_HuxQuorinReceiveDataAndDescriptorOnQueue)},
    {63, "HuxFuncGetTransmitResourceCountOnQueue", "_HuxGetTransmitResourceCountOnQueue",
     Fn(_HuxGetTransmitResourceCountOnQueue)},
    {64, "HuxFuncGetReceiveResourceCountOnQueue", "_HuxQuorinGetReceiveResourceCountOnQueue",
     Fn(_HuxQuorinGetReceiveResourceCountOnQueue)},
    {65, "HuxFuncTransmitDataAndDescriptorOnQueue", "_HuxQuorinTransmitDataAndDescriptorOnQueue",
     Fn(_HuxQuorinTransmitDataAndDescriptorOnQueue)},
    {68, "HuxFuncSetRxDescriptorType", "_HuxQuorinSetRxDescriptorType", Fn(_HuxQuorinSetRxDescriptorType)},
    {69, "HuxFuncSetTxDescriptorType", "_HuxQuorinSetTxDescriptorType", Fn(_HuxQuorinSetTxDescriptorType)},
    {70, "HuxFuncGetRxDescriptorType", "_HuxQuorinGetRxDescriptorType", Fn(_HuxQuorinGetRxDescriptorType)},
    {71, "HuxFuncGetTxDescriptorType", "_HuxQuorinGetTxDescriptorType", Fn(_HuxQuorinGetTxDescriptorType)},
    {72, "HuxFuncSetResourceCalculationMethod", "_HuxQuorinSetResourceCalculationMethod",
     Fn(_HuxQuorinSetResourceCalculationMethod)},
    {73, "HuxFuncGetSupportedResourceMethods", "_HuxQuorinGetSupportedResourceMethods",
     Fn(_HuxQuorinGetSupportedResourceMethods)},
    {74, "HuxFuncResetLink", "_HuxQuorinResetLink", Fn(_HuxQuorinResetLink)},
    {75, "HuxFuncGetLinkState", "_HuxQuorinGetLinkState", Fn(_HuxQuorinGetLinkState)},
    {76, "HuxFuncGetLinkSettings", "_HuxQuorinGetLinkSettings", Fn(_HuxQuorinGetLinkSettings)},
    {77, "HuxFuncGetFlowControlPauseTime", "_HuxQuorinGetFlowControlPauseTime", Fn(_HuxQuorinGetFlowControlPauseTime)},
    {78, "HuxFuncSetFlowControlPauseTime", "_HuxQuorinSetFlowControlPauseTime", Fn(_HuxQuorinSetFlowControlPauseTime)},
    {79, "HuxFuncGetLinkCapabilities", "_HuxQuorinGetLinkCapabilities", Fn(_HuxQuorinGetLinkCapabilities)},
    {80, "HuxFuncHasLinkChanged", "_HuxQuorinHasLinkChanged", Fn(_HuxQuorinHasLinkChanged)},
    {83, "HuxFuncReadAdapterMacAddress", "_HuxQuorinReadAdapterMacAddress", Fn(_HuxQuorinReadAdapterMacAddress)},
    {84, "HuxFuncGetEepromSize", "_HuxQuorinGetEepromSize", Fn(_HuxQuorinGetEepromSize)},
    {85, "HuxFuncCalculateEepromSizeWord", "_HuxQuorinCalculateEepromSizeWord", Fn(_HuxQuorinCalculateEepromSizeWord)},
    {86, "HuxFuncUpdateEepromSizeWord", "_HuxQuorinUpdateEepromSizeWord", Fn(_HuxQuorinUpdateEepromSizeWord)},
    {87, "HuxFuncVerifyEepromSizeWord", "_HuxQuorinVerifyEepromSizeWord", Fn(_HuxQuorinVerifyEepromSizeWord)},
    {89, "HuxFuncReadEeprom16", "_HuxQuorinReadEeprom16", Fn(_HuxQuorinReadEeprom16)},
    {90, "HuxFuncReadEepromBuffer16", "_HuxQuorinReadEepromBuffer16", Fn(_HuxQuorinReadEepromBuffer16)},
    {91, "HuxFuncWriteEeprom16", "_HuxQuorinWriteEeprom16", Fn(_HuxQuorinWriteEeprom16)},
    {92, "HuxFuncWriteEepromBuffer16", "_HuxQuorinWriteEepromBuffer16", Fn(_HuxQuorinWriteEepromBuffer16)},
    {93, "HuxFuncUpdateEepromChecksum", "_HuxQuorinUpdateEepromChecksum", Fn(_HuxQuorinUpdateEepromChecksum)},
    {94, "HuxFuncValidateEepromChecksum", "_HuxQuorinValidateEepromChecksum", Fn(_HuxQuorinValidateEepromChecksum)},
    {95, "HuxFuncCalculateEepromChecksum", "_HuxQuorinCalculateEepromChecksum", Fn(_HuxQuorinCalculateEepromChecksum)},
    {96, "HuxFuncEvaluateManageabilityCrcs", "_HuxQuorinEvaluateEepromManageabilityCrcs",
     Fn(_HuxQuorinEvaluateEepromManageabilityCrcs)},
    {97, "HuxFuncGetAsfEepromSupport", "_HuxQuorinGetAsfEepromSupport", Fn(_HuxQuorinGetAsfEepromSupport)},
    {98, "HuxFuncWriteEepromImage", "_HuxQuorinWriteEepromImage", Fn(_HuxQuorinWriteEepromImage)},
    {99, "HuxFuncWriteEepromImageKeepConfig", "HuxQuorinWriteEepromImageKeepConfig",
     Fn(HuxQuorinWriteEepromImageKeepConfig)},
    {100, "HuxFuncWriteSharedEepromImage", "_HuxQuorinWriteSharedEepromImage", Fn(_HuxQuorinWriteSharedEepromImage)},
    {101, "HuxFuncWriteEepromImageToBuffer", "_HuxQuorinWriteEepromImageToBuffer",
     Fn(_HuxQuorinWriteEepromImageToBuffer)},
    {102, "HuxFuncManuallyDetectEeprom", "_HuxQuorinManuallyDetectEeprom", Fn(_HuxQuorinManuallyDetectEeprom)},
    {104, "HuxFuncReadPartNumber", "_HuxQuorinReadPartNumber", Fn(_HuxQuorinReadPartNumber)},
    {105, "HuxFuncReadPartNumberString", "_HuxQuorinReadPartNumberString", Fn(_HuxQuorinReadPartNumberString)},
    {106, "HuxFuncReadIpsomarId", "_HuxQuorinReadIpsomarId", Fn(_HuxQuorinReadIpsomarId)},
    {107, "HuxFuncWriteIpsomarId", "_HuxQuorinWriteIpsomarId", Fn(_HuxQuorinWriteIpsomarId)},
    {108, "HuxFuncGetFlashAddress", "_HuxQuorinGetFlashAddress", Fn(_HuxQuorinGetFlashAddress)},
    {109, "HuxFuncGetFlashSize", "_HuxQuorinGetFlashSize", Fn(_HuxQuorinGetFlashSize)},
    {110, "HuxFuncGetFlashChipId", "_HuxQuorinGetFlashChipId", Fn(_HuxQuorinGetFlashChipId)},
    {111, "HuxFuncGetFlashChipIdString", "(stored empty)", nullptr},
    {112, "HuxFuncGetFlashInfoStructure", "_HuxQuorinGetFlashInfoStructure", Fn(_HuxQuorinGetFlashInfoStructure)},
    {120, "HuxFuncReadFlash32", "HuxMemReadFlash32", Fn(HuxMemReadFlash32)},
    {121, "HuxFuncReadFlash16", "HuxMemReadFlash16", Fn(HuxMemReadFlash16)},
    {122, "HuxFuncReadFlash8", "HuxMemReadFlash8", Fn(HuxMemReadFlash8)},
    {125, "HuxFuncFlashWriteEnable", "_HuxQuorinEnableFlashWrites", Fn(_HuxQuorinEnableFlashWrites)},
    {126, "HuxFuncFlashWriteDisable", "_HuxQuorinDisableFlashWrites", Fn(_HuxQuorinDisableFlashWrites)},
    {127, "HuxFuncWriteFlash32", "HuxMemWriteFlash32", Fn(HuxMemWriteFlash32)},
    {128, "HuxFuncWriteFlash16", "HuxMemWriteFlash16", Fn(HuxMemWriteFlash16)},
    {129, "HuxFuncWriteFlash8", "HuxMemWriteFlash8", Fn(HuxMemWriteFlash8)},
    {130, "HuxFuncEraseFlashImage", "_HuxSerialEraseFlashImage", Fn(_HuxSerialEraseFlashImage)},
    {131, "HuxFuncEraseFlashRegion", "_HuxSerialEraseFlashRegion", Fn(_HuxSerialEraseFlashRegion)},
    {134, "HuxFuncWriteFlashImage", "HuxGenericWriteFlashImage", Fn(HuxGenericWriteFlashImage)},
    {135, "HuxFuncWriteFlashImageEx", "HuxGenericWriteFlashImageEx", Fn(HuxGenericWriteFlashImageEx)},
    {136, "HuxFuncWriteFlashRegion", "HuxGenericWriteFlashRegion", Fn(HuxGenericWriteFlashRegion)},
    {139, "HuxFuncGetFlashWritePercentage", "(stored empty)", nullptr},
    {143, "HuxFuncVerifyFlash", "_HuxVerifyFlash", Fn(_HuxVerifyFlash)},
    {144, "HuxFuncGetEepromFlashSize", "_HuxIQuorinGetEepromFlashSize", Fn(_HuxIQuorinGetEepromFlashSize)},
    {146, "HuxFuncVerifyNvm", "HuxGenericVerifyNvm", Fn(HuxGenericVerifyNvm)},
    {147, "HuxFuncVerifyNvmModule", "_HuxGenericVerifyNvmModule", Fn(_HuxGenericVerifyNvmModule)},
    {154, "HuxFuncWriteFlashStatusRegister", "_HuxSerialFlashWriteStatusRegister",
     Fn(_HuxSerialFlashWriteStatusRegister)},
    {158, "HuxFuncGetAdapterStatistics", "_HuxQuorinGetAdapterStatistics", Fn(_HuxQuorinGetAdapterStatistics)},
    {159, "HuxFuncClearAdapterStatistics", "_HuxQuorinClearAdapterStatistics", Fn(_HuxQuorinClearAdapterStatistics)},
    {160, "HuxFuncUpdateTxRxStatistics", "_HuxQuorinUpdateTxRxStatistics", Fn(_HuxQuorinUpdateTxRxStatistics)},
    {161, "HuxFuncGetHwStatFailures", "_HuxQuorinGetHwStatFailures", Fn(_HuxQuorinGetHwStatFailures)},
    {165, "HuxFuncGetLanPort", "_HuxQuorinGetLanPort", Fn(_HuxQuorinGetLanPort)},
    {166, "HuxFuncGetMediaType", "_HuxQuorinGetMediaType", Fn(_HuxQuorinGetMediaType)},
    {167, "HuxFuncGetSupportedPhysicalLayerType", "_HuxQuorinGetSupportedPhysicalLayerType",
     Fn(_HuxQuorinGetSupportedPhysicalLayerType)},
    {168, "HuxFuncGetSfpType", "_HuxQuorinGetSfpType", Fn(_HuxQuorinGetSfpType)},
    {169, "HuxFuncGetRxControlStructure", "_HuxQuorinGetRxControlStructure", Fn(_HuxQuorinGetRxControlStructure)},
    {170, "HuxFuncGetRxControlStructureForQueue", "_HuxQuorinGetRxControlStructureForQueue",
     Fn(_HuxQuorinGetRxControlStructureForQueue)},
    {171, "HuxFuncGetTxControlStructure", "_HuxQuorinGetTxControlStructure", Fn(_HuxQuorinGetTxControlStructure)},
    {172, "HuxFuncGetTxControlStructureForQueue", "_HuxQuorinGetTxControlStructureForQueue",
     Fn(_HuxQuorinGetTxControlStructureForQueue)},
    {176, "HuxFuncSetCurrentTxQueue", "_HuxQuorinSetCurrentTxQueue", Fn(_HuxQuorinSetCurrentTxQueue)},
    {177, "HuxFuncSetCurrentRxQueue", "_HuxQuorinSetCurrentRxQueue", Fn(_HuxQuorinSetCurrentRxQueue)},
    {178, "HuxFuncEnableTxRoundRobinQueue", "_HuxQuorinHalbrineEnableRoundRobinTxQueue",
     Fn(_HuxQuorinHalbrineEnableRoundRobinTxQueue)},
    {179, "HuxFuncGetCurrentTxQueue", "_HuxQuorinGetCurrentTxQueue", Fn(_HuxQuorinGetCurrentTxQueue)},
    {180, "HuxFuncGetCurrentRxQueue", "_HuxQuorinGetCurrentRxQueue", Fn(_HuxQuorinGetCurrentRxQueue)},
    {181, "HuxFuncGetTxQueueCount", "_HuxQuorinGetTxQueueCount", Fn(_HuxQuorinGetTxQueueCount)},
    {182, "HuxFuncGetRxQueueCount", "_HuxQuorinGetRxQueueCount", Fn(_HuxQuorinGetRxQueueCount)},
    {183, "HuxFuncGetFilterCount", "_HuxQuorinGetFilterCount", Fn(_HuxQuorinGetFilterCount)},
    {184, "HuxFuncIsQueueEnabled", "_HuxQuorinIsQueueEnabled", Fn(_HuxQuorinIsQueueEnabled)},
    {185, "HuxFuncGetTxResourceAllocation", "_HuxQuorinGetTxResourceAllocationAmount",
     Fn(_HuxQuorinGetTxResourceAllocationAmount)},
    {186, "HuxFuncGetRxResourceAllocation", "_HuxQuorinGetRxResourceAllocationAmount",
     Fn(_HuxQuorinGetRxResourceAllocationAmount)},
    {187, "HuxFuncBlinkAdapterLed", "_HuxQuorinBlinkAdapterLed", Fn(_HuxQuorinBlinkAdapterLed)},
    {189, "HuxFuncLoadPackets", "_HuxQuorinLoadPackets", Fn(_HuxQuorinLoadPackets)},
    {190, "HuxFuncLoadBlastPacket", "_HuxQuorinLoadBlastPacket", Fn(_HuxQuorinLoadBlastPacket)},
    {191, "HuxFuncTransmitPackets", "_HuxQuorinTransmitPackets", Fn(_HuxQuorinTransmitPackets)},
    {192, "HuxFuncBlastTransmitPackets", "_HuxQuorinBlastTransmitPackets", Fn(_HuxQuorinBlastTransmitPackets)},
    {193, "HuxFuncSetRarEntry", "_HuxQuorinSetRarEntry", Fn(_HuxQuorinSetRarEntry)},
    {194, "HuxFuncGetRarEntry", "_HuxQuorinGetRarEntry", Fn(_HuxQuorinGetRarEntry)},
    {198, "HuxFuncInitializeAdapterFunctions", "_HuxQuorinInitAdapterFunctions", Fn(_HuxQuorinInitAdapterFunctions)},
    {200, "HuxFuncSetPhyAddress", "_HuxQuorinSetPhyAddress", Fn(_HuxQuorinSetPhyAddress)},
    {203, "HuxFuncGetFifoSize", "_HuxQuorinGetFifoSize", Fn(_HuxQuorinGetFifoSize)},
    {204, "HuxFuncCalculateMaxPacketSize", "_HuxQuorinCalculateMaxPacketSize", Fn(_HuxQuorinCalculateMaxPacketSize)},
    {205, "HuxFuncReadFifo32", "_HuxQuorinHalbrineReadFifo32", Fn(_HuxQuorinHalbrineReadFifo32)},
    {206, "HuxFuncWriteFifo32", "_HuxQuorinHalbrineWriteFifo32", Fn(_HuxQuorinHalbrineWriteFifo32)},
    {208, "HuxFuncGetFifoRange", "_HuxQuorinGetFifoRange", Fn(_HuxQuorinGetFifoRange)},
    {209, "HuxFuncGetMsiXCapabilities", "_HuxGenericGetMsiXCapabilities", Fn(_HuxGenericGetMsiXCapabilities)},
    {214, "HuxFuncGetBosquilData", "_HuxQuorinHalbrineGetBosquilData", Fn(_HuxQuorinHalbrineGetBosquilData)},
    {215, "HuxFuncInitializeOffloadCapabilities", "_HuxQuorinInitializeOffloadCapabilities",
     Fn(_HuxQuorinInitializeOffloadCapabilities)},
    {216, "HuxFuncSetOffloadMode", "_HuxQuorinSetOffloadMode", Fn(_HuxQuorinSetOffloadMode)},
    {217, "HuxFuncIsVlanIdEnabled", "_HuxQuorinIsVlanIdEnabled", Fn(_HuxQuorinIsVlanIdEnabled)},
    {218, "HuxFuncSetupVlanFiltering", "_HuxQuorinSetupVlanFiltering", Fn(_HuxQuorinSetupVlanFiltering)},
    {219, "HuxFuncSetHwMacAddressPacketClassification", "_HuxQuorinSetHwMacAddressPacketClassification",
     Fn(_HuxQuorinSetHwMacAddressPacketClassification)},
    {220, "HuxFuncSetHwDceArbiterConfiguration", "_HuxQuorinHalbrineSetHwDcbArbiterConfiguration",
     Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration)},
    {221, "HuxFuncGetAdapterMsiXInterruptMask", "_HuxQuorinGetAdapterMsiXInterruptMask",
     Fn(_HuxQuorinGetAdapterMsiXInterruptMask)},
    {222, "HuxFuncGetNumberOfRarEntries", "_HuxQuorinGetNumberOfRarEntries", Fn(_HuxQuorinGetNumberOfRarEntries)},
    {224, "HuxFuncGetIpSecMaxSaCount", "_HuxQuorinGetIpSecMaxSaCount", Fn(_HuxQuorinGetIpSecMaxSaCount)},
    {225, "HuxFuncIsRscCapable", "_HuxQuorinIsRscCapable", Fn(_HuxQuorinIsRscCapable)},
    {226, "HuxFuncGetUsedSaCount", "_HuxQuorinGetUsedSaCount", Fn(_HuxQuorinGetUsedSaCount)},
    {227, "HuxFuncEnableVirtualDevices", "_HuxQuorinEnableVirtualDevices", Fn(_HuxQuorinEnableVirtualDevices)},
    {228, "HuxFuncScanForEnabledVirtualDevices", "_HuxQuorinScanForEnabledVirtualDevices",
     Fn(_HuxQuorinScanForEnabledVirtualDevices)},
    {229, "HuxFuncSendVirtualMail", "_HuxQuorinSendPhysicalFunctionMail", Fn(_HuxQuorinSendPhysicalFunctionMail)},
    {230, "HuxFuncRcvVirtualMail", "_HuxQuorinRcvPhysicalFunctionMail", Fn(_HuxQuorinRcvPhysicalFunctionMail)},
    {231, "HuxFuncGetAdapterFamily", "_HuxQuorinGetAdapterFamily", Fn(_HuxQuorinGetAdapterFamily)},
    {232, "HuxFuncSetStoreBadPacket", "_HuxQuorinSetStoreBadPacket", Fn(_HuxQuorinSetStoreBadPacket)},
    {234, "HuxFuncSetLineLoopback", "_HuxQuorinSetLineLoopback", Fn(_HuxQuorinSetLineLoopback)},
    {235, "HuxFuncEnableEth2FilterRx", "_HuxQuorinEnableEth2FilterRx", Fn(_HuxQuorinEnableEth2FilterRx)},
    {236, "HuxFuncUpdatePacketContextInfo", "_HuxQuorinUpdatePacketContextInfo", Fn(_HuxQuorinUpdatePacketContextInfo)},
    {237, "HuxFuncGetDescriptorCacheSize", "_HuxQuorinGetDescriptorCacheSize", Fn(_HuxQuorinGetDescriptorCacheSize)},
    {238, "HuxFuncGetDescriptorCacheRange", "_HuxQuorinGetDescriptorCacheRange", Fn(_HuxQuorinGetDescriptorCacheRange)},
    {239, "HuxFuncReadDescriptorCache32", "_HuxHalbrineReadDescriptorCache32", Fn(_HuxHalbrineReadDescriptorCache32)},
    {240, "HuxFuncGetTransmitDescriptorCountOnQueue", "_HuxQuorinGetTransmitDescriptorCountOnQueue",
     Fn(_HuxQuorinGetTransmitDescriptorCountOnQueue)},
    {241, "HuxFuncGetNoOfVmdqPoolsSupported", "_HuxQuorinGetNoOfVmdqPoolsSupported",
     Fn(_HuxQuorinGetNoOfVmdqPoolsSupported)},
    {242, "HuxFuncCheckValidTimeStamp", "_HuxQuorinCheckValidTimeStamp", Fn(_HuxQuorinCheckValidTimeStamp)},
    {243, "HuxFuncSetPromiscuousMode", "_HuxQuorinSetPromiscuousMode", Fn(_HuxQuorinSetPromiscuousMode)},
    {244, "HuxFuncSetMacAddress", "_HuxQuorinSetMacAddress", Fn(_HuxQuorinSetMacAddress)},
    {245, "HuxFuncStartInterruptThrottleTimer", "_HuxQuorinStartInterruptThrottleTimer",
     Fn(_HuxQuorinStartInterruptThrottleTimer)},
    {246, "HuxFuncGetNumOfSupportedVfs", "_HuxQuorinGetNumOfSupportedVfs", Fn(_HuxQuorinGetNumOfSupportedVfs)},
    {247, "HuxFuncGetRssHwSpecs", "_HuxQuorinGetRssHwSpecs", Fn(_HuxQuorinGetRssHwSpecs)},
    {248, "HuxFuncConfigureRssForTest", "_HuxQuorinSetupRss", Fn(_HuxQuorinSetupRss)},
    {249, "HuxFuncGetQueueFromRDTable", "_HuxQuorinGetQueueFromRDTable", Fn(_HuxQuorinGetQueueFromRDTable)},
    {250, "HuxFuncCheckMacAdrForQueue", "_HuxQuorinCheckMacAdrForQueue", Fn(_HuxQuorinCheckMacAdrForQueue)},
    {251, "HuxFuncGetLinkMode", "_HuxQuorinGetLinkMode", Fn(_HuxQuorinGetLinkMode)},
    {252, "HuxFuncSetLinkMode", "_HuxQuorinSetLinkMode", Fn(_HuxQuorinSetLinkMode)},
    {253, "HuxFuncGetSupportedLinkModes", "_HuxQuorinGetSupportedLinkMode", Fn(_HuxQuorinGetSupportedLinkMode)},
    {254, "HuxFuncEnableRxFcoeFiltering", "_HuxQuorinEnableRxFcoeFiltering", Fn(_HuxQuorinEnableRxFcoeFiltering)},
    {255, "HuxFuncSetLegacyRxFcoeFiltering", "_HuxQuorinSetLegacyRxFcoeFiltering",
     Fn(_HuxQuorinSetLegacyRxFcoeFiltering)},
    {256, "HuxFuncReadMacAddressFromEeprom", "_HuxQuorinReadMacAddressFromEeprom",
     Fn(_HuxQuorinReadMacAddressFromEeprom)},
    {257, "HuxFuncWriteMacAddressToEeprom", "_HuxQuorinWriteMacAddressToEeprom", Fn(_HuxQuorinWriteMacAddressToEeprom)},
    {258, "HuxFuncReadMacAddressFromEepromByIndex", "_HuxIQuorinReadMacAddressByIndex",
     Fn(_HuxIQuorinReadMacAddressByIndex)},
    {262, "HuxFuncGetEepromVersion", "_HuxQuorinGetEepromVersion", Fn(_HuxQuorinGetEepromVersion)},
    {264, "HuxFuncIsEepromWordPointer", "_HuxQuorinIsEepromWordPointer", Fn(_HuxQuorinIsEepromWordPointer)},
    {265, "HuxFuncTimesyncGetSystemTime", "_HuxQuorinTimesyncGetSystemTime", Fn(_HuxQuorinTimesyncGetSystemTime)},
    {266, "HuxFuncTimesyncGetTxPacketTimestamp", "_HuxQuorinTimesyncGetTxPacketTimestamp",
     Fn(_HuxQuorinTimesyncGetTxPacketTimestamp)},
    {267, "HuxFuncTimesyncGetRxPacketTimestamp", "_HuxQuorinTimesyncGetRxPacketTimestamp",
     Fn(_HuxQuorinTimesyncGetRxPacketTimestamp)},
    {268, "HuxFuncTimesyncClearTxPacketTimestamp", "_HuxQuorinTimesyncClearTxPacketTimestamp",
     Fn(_HuxQuorinTimesyncClearTxPacketTimestamp)},
    {269, "HuxFuncTimesyncClearRxPacketTimestamp", "_HuxQuorinTimesyncClearRxPacketTimestamp",
     Fn(_HuxQuorinTimesyncClearRxPacketTimestamp)},
    {270, "HuxFuncTimesyncGetRxSequenceId", "_HuxQuorinTimesyncGetRxTimestampSequenceId",
     Fn(_HuxQuorinTimesyncGetRxTimestampSequenceId)},
    {271, "HuxFuncTimesyncAdjustForClockRateError", "_HuxQuorinTimesyncAdjustForClockRateError",
     Fn(_HuxQuorinTimesyncAdjustForClockRateError)},
    {274, "HuxFuncTimesyncWriteTimeAdjustment", "_HuxQuorinTimesyncWriteTimeAdjustment",
     Fn(_HuxQuorinTimesyncWriteTimeAdjustment)},
    {275, "HuxFuncSetWakeUpFilters", "_HuxQuorinSetWakeUpFilters", Fn(_HuxQuorinSetWakeUpFilters)},
    {276, "HuxFuncClearWakeUpStatus", "_HuxQuorinClearWakeUpStatus", Fn(_HuxQuorinClearWakeUpStatus)},
    {277, "HuxFuncGetWakeUpStatus", "_HuxQuorinGetWakeUpStatus", Fn(_HuxQuorinGetWakeUpStatus)},
    {278, "HuxFuncGetCtsSiaHeaderInfo", "_HuxQuorinGetCtsSiaHeaderInfo", Fn(_HuxQuorinGetCtsSiaHeaderInfo)},
    {279, "HuxFuncEnableDoubleVlanTag", "_HuxQuorinEnableDoubleVlanTag", Fn(_HuxQuorinEnableDoubleVlanTag)},
    {280, "HuxFuncUpdateSiaHeaderInfo", "_HuxQuorinUpdateSiaHeaderInfo", Fn(_HuxQuorinUpdateSiaHeaderInfo)},
    {296, "HuxFuncCheckIfPhyResetIsBlocked", "_HuxQuorinCheckIfPhyResetIsBlocked",
     Fn(_HuxQuorinCheckIfPhyResetIsBlocked)},
    {309, "HuxFuncReadThermalData", "_HuxQuorinReadThermalData", Fn(_HuxQuorinReadThermalData)},
};

// Adds nothing to the board fixture. The derived class gives these tests a suite name of their
// own, which is how GoogleTest groups and filters them.
class Module3TableTest : public Module3BoardTest {};

// Compares in both directions. The first loop takes the list and checks that the table holds what
// it says; the second takes the table and checks that nothing is filled outside the list. Either
// loop alone would let a difference through: a missing store in one case, an extra one in the
// other.
TEST_F(Module3TableTest, SecondGenerationMemoryWindowSlotsMatchTheList) {
    HUX_ADAPTER_HANDLE handle = OpenBoard();
    // A fatal check, because the next statement dereferences the handle to reach the table.
    ASSERT_NE(handle, nullptr);
    // Bound by reference, so the slots are read from the opened adapter's own table, as the open
    // call left it.
    const HUX_NDI_FUNCTION_TABLE& table = handle->NdiFunctions;
    // Marks the slots that have a row. It serves twice: to find a number used by two rows, and
    // afterwards to tell which slots must be empty.
    std::vector<bool> listed(kSlots, false);
    size_t installed = 0;
    for (const SlotRow& row : kSecondGenerationMemoryWindow) {
        // Has to be fatal and come first. Both the vector's index operator and the memory copy in
        // SlotOf are unchecked, so a slot of 351 or more would read beyond their ends.
        ASSERT_LT(row.Slot, kSlots);
        // Must be tested before the mark is set on the next statement. A repeated number usually
        // means a mistyped row, and the slot that was meant would then turn up as unlisted in the
        // second loop.
        EXPECT_FALSE(listed[row.Slot]) << "slot listed twice: " << row.Slot;
        listed[row.Slot] = true;
        // A failed comparison shows two bare addresses, so the slot number and both names are
        // added to make the message readable.
        EXPECT_EQ(SlotOf(table, row.Slot), row.Address) << row.Slot << " " << row.Member << " " << row.Routine;
        // The comparison yields 0 or 1, so the sum counts the rows that name a routine. The two
        // rows with a null address add nothing.
        installed += row.Address != nullptr;
    }
    // Catches a row that is dropped or added without notice. With 209 of the 351 slots listed, the
    // loop below has 142 slots left that must be null. A deliberate change to the fill needs this
    // number changed along with the list.
    EXPECT_EQ(std::size(kSecondGenerationMemoryWindow), 209u);
    // A floor, not an exact count: the list now has 207 rows with an address. It keeps the test
    // from passing on a list of null addresses set against a table that nobody filled, where each
    // comparison would succeed.
    EXPECT_GE(installed, 40u);
    for (size_t slot = 0; slot < kSlots; ++slot) {
        if (!listed[slot]) {
            // An extra store in the fill shows up here. Such a slot needs a row in the list, or
            // the fill must leave it empty for this MAC type and mode.
            EXPECT_EQ(SlotOf(table, slot), nullptr) << "slot " << slot << " is not the module's";
        }
    }
    // The tools' adapter has no flash ownership slots: the public calls
    // answer "Not Implemented".
    EXPECT_EQ(HuxAcquireFlashOwnership(handle, FALSE), kNotImplemented);
    // Release answers differently from acquire although neither slot is filled: the result is 0
    // and not kNotImplemented. A caller can therefore release without having acquired and still
    // see success.
    EXPECT_EQ(HuxReleaseFlashOwnership(handle), 0u); // nothing held: a warning only
}

// The fill on its own, on a hand-made record.
class Module3FillTest : public hux_test::StartedLibraryTest {
  protected:
    // Runs the fill for one combination of MAC type, access mode and device, without opening an
    // adapter. The result is a copy of the table, so a test can keep it while it fills again for
    // another combination. Everything outside the table stays in the record and describes the
    // latest fill. The default device is one for which the tests expect no outside PHY memory.
    HUX_NDI_FUNCTION_TABLE Fill(HUX_MAC_TYPE mac, UINT32 mode, UINT16 device = 0x10F8) {
        // Starts from a fresh record each time. Otherwise a slot stored by an earlier fill would
        // still be there, and a check that a slot is null could fail, or a check that it is set
        // could pass, for the wrong reason.
        record = HUX_ADAPTER_STRUCTURE{};
        // The MAC type and the device identity are inputs to the fill, so they must be in place
        // before the call. Revision and driver descriptor keep their default here; tests that vary
        // those prepare the record themselves.
        record.HuxMacType = mac;
        record.VendorInfo.Vendor = 0x8086;
        record.VendorInfo.Device = device;
        _HuxQuorinInitAdapterFunctions(&record, mode);
        // Returned by value on purpose: a reference would change under the caller at the next
        // fill.
        return record.NdiFunctions;
    }
    // Kept as a member so that tests can set inputs which Fill does not take, and can read results
    // that lie outside the table, such as the PHY memory type.
    HUX_ADAPTER_STRUCTURE record{};
};

// The fill prints one debug line, only when it turns to configuration-space
// register access.
TEST_F(Module3FillTest, PrintsOnlyTheConfigurationSpaceLine) {
    // Printing is switched on and sent to syslog before the count is taken. With output off, the
    // check that mode 0 prints nothing would hold whatever the fill did.
    HuxEnableDebugPrint(0xFFFFFFFF);
    HuxSendDebuggerMessagesToSyslog(TRUE);
    // The count is the baseline, so lines already written before this point do not matter.
    const size_t before = host.syslog_lines().size();
    (void)Fill(kMacRastovel, 0);
    // Mode 0 must leave the count as it was. This comes before the mode 0x2 fill, so a line
    // printed here cannot be mistaken for the expected one.
    EXPECT_EQ(host.syslog_lines().size(), before);
    (void)Fill(kMacRastovel, 0x2);
    // Exactly one new line. The check is fatal because the next one reads the last line, which
    // would be an unrelated older line, or none at all, if nothing had been added.
    ASSERT_EQ(host.syslog_lines().size(), before + 1);
    // The first 16 characters come before the message and are left out of the comparison. The
    // match runs to the end of the line, so additional text after the message would fail it too.
    EXPECT_EQ(host.syslog_lines().back().substr(16), "Access to the CSR via PCI I/O Configuration Space - enabled");
}

// Covers the access modes 0x4, 0x2 and 0 and shows that the result depends on mode and MAC type
// together. Mode 0x2 leaves kMacHalbrine with the window routines but changes both register slots
// for kMacPendrow. The same variable is refilled at each step, so the checks belong to the fill
// just above them.
TEST_F(Module3FillTest, RegisterSlotsFollowTheAccessMode) {
    HUX_NDI_FUNCTION_TABLE t = Fill(kMacHalbrine, 0x4);
    // Mode 0x4 replaces the read and write routines as a pair. Both are checked, since reading by
    // one route and writing by another would go unseen if just one slot were tested.
    EXPECT_EQ(Fn(t.HuxFuncReadMacRegister32), Fn(_HuxQuorinReadMacRegisterIo32));
    EXPECT_EQ(Fn(t.HuxFuncWriteMacRegister32), Fn(_HuxQuorinWriteMacRegisterIo32));
    // Configuration-space mode keeps the window routines on the second
    // generation and gives it no support test.
    t = Fill(kMacHalbrine, 0x2);
    EXPECT_EQ(Fn(t.HuxFuncReadMacRegister32), Fn(_HuxQuorinReadMacRegister32));
    // The null support slot goes with the window routine checked above it: on this MAC type the
    // mode request adds neither the other routines nor a support test.
    EXPECT_EQ(t.HuxFuncIsPciCsrSupported, nullptr);
    // From the third generation on the core's configuration-space routines
    // serve the registers, with the module's support test.
    t = Fill(kMacPendrow, 0x2);
    // These two routines come from the core and not from the module, so this is a case where a
    // shared routine takes the place of the module's own register access.
    EXPECT_EQ(Fn(t.HuxFuncReadMacRegister32), Fn(_HuxGenericReadMacRegister32Pci));
    EXPECT_EQ(Fn(t.HuxFuncWriteMacRegister32), Fn(_HuxGenericWriteMacRegister32Pci));
    EXPECT_EQ(Fn(t.HuxFuncIsPciCsrSupported), Fn(_HuxQuorinIsPciCsrSupported));
    t = Fill(kMacPendrow, 0);
    // The counterpart of the mode 0x2 fill: the same MAC type with mode 0 has the window routine
    // again, so it is the mode that brings in the configuration-space routine.
    EXPECT_EQ(Fn(t.HuxFuncReadMacRegister32), Fn(_HuxQuorinReadMacRegister32));
}

// Checks just whether certain slots are filled, not with which routine. Each flag below stands for
// one condition on the MAC type, and a flag that covers two slots requires both to agree.
TEST_F(Module3FillTest, StoresThatDependOnTheMacType) {
    struct Case {
        HUX_MAC_TYPE Mac;
        // Covers the update and the verify slot for the EEPROM size word. Expected for kMacGesmaro
        // and kMacHalbrine, and empty for the later types in the list.
        bool SizeWordSlots;
        // Covers acquire and release together, since one is of no use without the other. It is the
        // opposite of SizeWordSlots in these five cases.
        bool Ownership;
        // True for kMacPendrow alone, so this is a test for one MAC type and not for a range of
        // generations.
        bool VerifyOffset;
        // False for kMacGesmaro alone; from kMacHalbrine on the slot is filled.
        bool PhyResetBlock;
    };
    // One row per MAC type, with the flags in the order of the fields. For example, kMacPendrow
    // reads false, true, true, true: no size word slots, but flash ownership, a verify start
    // offset and the PHY reset check.
    const Case cases[] = {
        {kMacGesmaro, true, false, false, false},     {kMacHalbrine, true, false, false, true},
        {kMacPendrow, false, true, true, true},       {kMacRastovel, false, true, false, true},
        {kMacRastovelSoc2, false, true, false, true},
    };
    for (const Case& c : cases) {
        const HUX_NDI_FUNCTION_TABLE t = Fill(c.Mac, 0);
        SCOPED_TRACE(c.Mac);
        // Both sides are booleans, so one statement handles the filled and the empty case. The
        // trace above names the MAC type, which the message true against false would not.
        EXPECT_EQ(t.HuxFuncUpdateEepromSizeWord != nullptr, c.SizeWordSlots);
        EXPECT_EQ(t.HuxFuncVerifyEepromSizeWord != nullptr, c.SizeWordSlots);
        EXPECT_EQ(t.HuxFuncAcquireFlashOwnership != nullptr, c.Ownership);
        EXPECT_EQ(t.HuxFuncReleaseFlashOwnership != nullptr, c.Ownership);
        EXPECT_EQ(t.HuxFuncGetFlashVerifyStartOffset != nullptr, c.VerifyOffset);
        EXPECT_EQ(t.HuxFuncCheckIfPhyResetIsBlocked != nullptr, c.PhyResetBlock);
    }
}

// The flash slots depend on the MAC type and also on how the process reaches the device. The first
// part varies the MAC type in mode 0; the second part changes two globals and the driver
// descriptor and checks when the serial routines take over.
TEST_F(Module3FillTest, FlashSlotsFollowTheMacTypeAndTheWayToTheFlash) {
    // The first two generations reach the mapped window without the
    // semaphore; later generations through the guarded routines.
    for (HUX_MAC_TYPE mac : {kMacGesmaro, kMacHalbrine}) {
        const HUX_NDI_FUNCTION_TABLE t = Fill(mac, 0);
        SCOPED_TRACE(mac);
        EXPECT_EQ(Fn(t.HuxFuncReadFlash32), Fn(HuxMemReadFlash32));
        EXPECT_EQ(Fn(t.HuxFuncReadFlash8), Fn(HuxMemReadFlash8));
        EXPECT_EQ(Fn(t.HuxFuncWriteFlash16), Fn(HuxMemWriteFlash16));
        // Erasing and the status register use the serial routines here even though reads and
        // writes go through the mapped window, so the flash slots do not switch as one group.
        EXPECT_EQ(Fn(t.HuxFuncEraseFlashImage), Fn(_HuxSerialEraseFlashImage));
        EXPECT_EQ(Fn(t.HuxFuncEraseFlashRegion), Fn(_HuxSerialEraseFlashRegion));
        EXPECT_EQ(Fn(t.HuxFuncWriteFlashStatusRegister), Fn(_HuxSerialFlashWriteStatusRegister));
    }
    HUX_NDI_FUNCTION_TABLE t = Fill(kMacPendrow, 0);
    // Six slots change together for this type, reads and writes in three widths. A single one left
    // without the semaphore would bypass the guard that the others use.
    EXPECT_EQ(Fn(t.HuxFuncReadFlash32), Fn(HuxMemReadFlash32WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncReadFlash16), Fn(HuxMemReadFlash16WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncReadFlash8), Fn(HuxMemReadFlash8WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncWriteFlash32), Fn(HuxMemWriteFlash32WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncWriteFlash16), Fn(HuxMemWriteFlash16WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncWriteFlash8), Fn(HuxMemWriteFlash8WithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncReadFlashImage), Fn(HuxMemReadFlashImageWithSemaphore));
    EXPECT_EQ(Fn(t.HuxFuncWriteSharedFlashImageEx), Fn(_HuxPendrowWriteSharedFlashImageEx));
    // Shows that the shared image writer checked above is particular to kMacPendrow: kMacRastovel
    // gets the generic image writer in the same slot.
    EXPECT_EQ(Fn(Fill(kMacRastovel, 0).HuxFuncWriteSharedFlashImageEx), Fn(HuxGenericWriteFlashImageEx));
    // The whole-image read slot is filled in the guarded set but stays empty on the second
    // generation.
    EXPECT_EQ(Fill(kMacHalbrine, 0).HuxFuncReadFlashImage, nullptr);
    // The fills in between do not disturb this check. They rewrote the record, while t is still
    // the copy made for kMacPendrow.
    EXPECT_EQ(Fn(t.HuxFuncEraseFlashImage), Fn(_HuxQuorinRegisterSetEraseFlashImage));
    EXPECT_EQ(Fn(t.HuxFuncEraseFlashRegion), Fn(_HuxQuorinRegisterSetEraseFlashRegion));
    t = Fill(kMacRastovel, 0);
    // The register-set erase is not kept by later types: kMacRastovel has the serial erase again,
    // as the first two generations do.
    EXPECT_EQ(Fn(t.HuxFuncEraseFlashImage), Fn(_HuxSerialEraseFlashImage));

    // Driverless, with no way to map device memory into the process: the
    // bit-banged serial routines, up to the third generation and only
    // without a base-driver descriptor.
    const UINT8 driverless = Global_VorlDriverLessMode;
    // Both globals belong to the whole process, so their values are saved here and written back at
    // the end. The checks in between are non-fatal, which lets a failed comparison still reach the
    // restore.
    const INT32 devmem = Global_DevMemFilePtr;
    // These two values together describe the situation, and the fill reads them while it runs, so
    // they must be set before the loop.
    Global_VorlDriverLessMode = 1;
    Global_DevMemFilePtr = 0;
    struct Case {
        HUX_MAC_TYPE Mac;
        // The base-driver descriptor put in the record: -1 stands for none, and 5 for one that is
        // present.
        INT32 Descriptor;
        // Whether all six read and write slots are expected to hold the serial routines.
        bool Serial;
    };
    // The first two rows meet the conditions. Each of the others breaks one: kMacRastovel is past
    // the third generation, and the last row repeats kMacHalbrine with descriptor 5, so the change
    // from true to false there comes from the descriptor alone.
    for (const Case c : {Case{kMacHalbrine, -1, true}, Case{kMacPendrow, -1, true}, Case{kMacRastovel, -1, false},
                         Case{kMacHalbrine, 5, false}}) {
        // The record is built by hand because Fill resets it and offers no way to set the
        // descriptor before the call.
        record = HUX_ADAPTER_STRUCTURE{};
        record.HuxMacType = c.Mac;
        record.VendorInfo.Vendor = 0x8086;
        record.VendorInfo.Device = 0x10F8;
        record.BaseDriverFileDescriptor = c.Descriptor;
        _HuxQuorinInitAdapterFunctions(&record, 0);
        SCOPED_TRACE(testing::Message() << c.Mac << " " << c.Descriptor);
        const HUX_NDI_FUNCTION_TABLE& f = record.NdiFunctions;
        // Compares the outcome of a comparison with the flag. Where the flag is false, this shows
        // that the serial routine was not chosen, but not which routine was.
        EXPECT_EQ(Fn(f.HuxFuncReadFlash32) == Fn(HuxSerialReadFlash32), c.Serial);
        EXPECT_EQ(Fn(f.HuxFuncReadFlash16) == Fn(HuxSerialReadFlash16), c.Serial);
        EXPECT_EQ(Fn(f.HuxFuncReadFlash8) == Fn(HuxSerialReadFlash8), c.Serial);
        EXPECT_EQ(Fn(f.HuxFuncWriteFlash32) == Fn(HuxSerialWriteFlash32), c.Serial);
        EXPECT_EQ(Fn(f.HuxFuncWriteFlash16) == Fn(HuxSerialWriteFlash16), c.Serial);
        EXPECT_EQ(Fn(f.HuxFuncWriteFlash8) == Fn(HuxSerialWriteFlash8), c.Serial);
    }
    // Without this, later tests in the same process would fill their tables under the driverless
    // settings.
    Global_VorlDriverLessMode = driverless;
    Global_DevMemFilePtr = devmem;
}

// Looks at two effects of the device ID: the reset routine for virtual functions, and the kind of
// outside PHY memory, which the fill writes to the record and not to the table.
TEST_F(Module3FillTest, DeviceStores) {
    // A virtual function seen as an ordinary function resets as a no-op.
    for (UINT16 vf : {0x10ED, 0x152E, 0x1515, 0x1530}) {
        const HUX_NDI_FUNCTION_TABLE t = Fill(kMacVirtualFunction, 0, vf);
        EXPECT_EQ(Fn(t.HuxFuncResetAdapter), Fn(_HuxQuorinVfResetAdapter)) << vf;
    }
    // The contrast to the loop above: an ordinary MAC type with the default device keeps the
    // module's full reset.
    EXPECT_EQ(Fn(Fill(kMacHalbrine, 0).HuxFuncResetAdapter), Fn(_HuxQuorinResetAdapter));
    struct NvmCase {
        UINT16 Device;
        HUX_PHY_NVM_TYPE Type;
    };
    // Two devices for flash, two for EEPROM, and the default device for neither. The MAC type is
    // the same throughout, so the difference in the result comes from the device ID.
    for (NvmCase c :
         {NvmCase{0x15AD, HUX_PHY_NVM_FLASH}, NvmCase{0x15C8, HUX_PHY_NVM_FLASH}, NvmCase{0x15AC, HUX_PHY_NVM_EEPROM},
          NvmCase{0x15CE, HUX_PHY_NVM_EEPROM}, NvmCase{0x10F8, HUX_PHY_NVM_NONE}}) {
        (void)Fill(kMacRastovel, 0, c.Device);
        // Read from the record because the type is not part of the returned table. It has to be
        // checked before the next turn, when Fill starts a new record.
        EXPECT_EQ(record.PhyInfo.NvmType, c.Type) << c.Device;
    }
}

// Goes through seven combinations of MAC type and revision. Four slots are compared with an exact
// routine, the rest by whether they are filled. The boundaries differ from feature to feature,
// which is why the flags are separate and are not derived from the MAC type.
TEST_F(Module3FillTest, FeatureSlotsByMacTypeRevisionAndDevice) {
    struct Case {
        HUX_MAC_TYPE Mac;
        // Matters in these cases for the statistics slot of kMacGesmaro: revision 1 gets the
        // routine of its own, revision 0 the generic one, and the other three routines are the
        // same for both.
        UINT8 Revision;
        const void* Statistics;
        const void* ReadFifo;
        const void* DescriptorCache;
        const void* Arbiter;
        // kMacHalbrine is the overlap: it has this flag and the next one set, while kMacGesmaro
        // has just this one and kMacPendrow just the next.
        bool UpToSecond; // line loopback, link modes
        bool FromSecond; // timesync, IPsec counts, FCoE, headers, wake-up, mail, VF count
        // Set for kMacSembrik and kMacRastovelSoc2, and covers the read and the write slot as a
        // pair.
        bool Sideband;
        // Starts one type earlier than Sideband: kMacRastovel has this slot filled but no sideband
        // access.
        bool Vxlan;
    };
    const void* generic = Fn(_HuxQuorinGetAdapterStatistics);
    const void* gesmaro = Fn(_HuxQuorinGesmaroGetAdapterStatistics);
    const Case cases[] = {
        {kMacGesmaro, 1, gesmaro, Fn(_HuxQuorinGesmaroReadFifo32), Fn(_HuxGesmaroReadDescriptorCache32),
         Fn(_HuxQuorinGesmaroSetHwDcbArbiterConfiguration), true, false, false, false},
        {kMacGesmaro, 0, generic, Fn(_HuxQuorinGesmaroReadFifo32), Fn(_HuxGesmaroReadDescriptorCache32),
         Fn(_HuxQuorinGesmaroSetHwDcbArbiterConfiguration), true, false, false, false},
        {kMacHalbrine, 0, generic, Fn(_HuxQuorinHalbrineReadFifo32), Fn(_HuxHalbrineReadDescriptorCache32),
         Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration), true, true, false, false},
        {kMacPendrow, 0, generic, Fn(_HuxQuorinHalbrineReadFifo32), Fn(_HuxHalbrineReadDescriptorCache32),
         Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration), false, true, false, false},
        {kMacRastovel, 0, generic, Fn(_HuxQuorinHalbrineReadFifo32), Fn(_HuxHalbrineReadDescriptorCache32),
         Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration), false, true, false, true},
        {kMacSembrik, 0, generic, Fn(_HuxQuorinHalbrineReadFifo32), Fn(_HuxHalbrineReadDescriptorCache32),
         Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration), false, true, true, true},
        {kMacRastovelSoc2, 0, generic, Fn(_HuxQuorinHalbrineReadFifo32), Fn(_HuxHalbrineReadDescriptorCache32),
         Fn(_HuxQuorinHalbrineSetHwDcbArbiterConfiguration), false, true, true, true},
    };
    for (const Case& c : cases) {
        // Prepared here and not through Fill, which takes no revision; the value must be in the
        // record before the fill looks at it.
        record = HUX_ADAPTER_STRUCTURE{};
        record.HuxMacType = c.Mac;
        record.VendorInfo.Vendor = 0x8086;
        record.VendorInfo.Device = 0x10F8;
        record.VendorInfo.Revision = c.Revision;
        _HuxQuorinInitAdapterFunctions(&record, 0);
        const HUX_NDI_FUNCTION_TABLE& t = record.NdiFunctions;
        // The revision is a byte type that a stream would print as a character, hence the cast to
        // int. The MAC type is shown in hexadecimal.
        SCOPED_TRACE(testing::Message() << std::hex << c.Mac << " revision " << int(c.Revision));
        EXPECT_EQ(Fn(t.HuxFuncGetAdapterStatistics), c.Statistics);
        EXPECT_EQ(Fn(t.HuxFuncReadFifo32), c.ReadFifo);
        EXPECT_EQ(Fn(t.HuxFuncReadDescriptorCache32), c.DescriptorCache);
        EXPECT_EQ(Fn(t.HuxFuncSetHwDceArbiterConfiguration), c.Arbiter);
        EXPECT_EQ(t.HuxFuncSetLineLoopback != nullptr, c.UpToSecond);
        EXPECT_EQ(t.HuxFuncGetLinkMode != nullptr, c.UpToSecond);
        EXPECT_EQ(t.HuxFuncSetLinkMode != nullptr, c.UpToSecond);
        // Eleven slots share one condition, so they are gathered in a list. Converting them first
        // gives elements of one type, which the list needs because the members are different
        // function pointer types. A failure names the case but not the slot.
        for (const void* slot :
             {Fn(t.HuxFuncTimesyncGetSystemTime), Fn(t.HuxFuncTimesyncGetRxSequenceId), Fn(t.HuxFuncGetIpSecMaxSaCount),
              Fn(t.HuxFuncGetUsedSaCount), Fn(t.HuxFuncEnableRxFcoeFiltering), Fn(t.HuxFuncEnableDoubleVlanTag),
              Fn(t.HuxFuncGetWakeUpStatus), Fn(t.HuxFuncSendVirtualMail), Fn(t.HuxFuncRcvVirtualMail),
              Fn(t.HuxFuncGetNumOfSupportedVfs), Fn(t.HuxFuncCheckValidTimeStamp)})
            EXPECT_EQ(slot != nullptr, c.FromSecond);
        EXPECT_EQ(t.HuxFuncReadSideBandJessarilRegister32 != nullptr, c.Sideband);
        EXPECT_EQ(t.HuxFuncWriteSideBandJessarilRegister32 != nullptr, c.Sideband);
        EXPECT_EQ(t.HuxFuncConfigureVxlanUdpPort != nullptr, c.Vxlan);
        // Every adapter gets these.
        EXPECT_EQ(Fn(t.HuxFuncReadAnalogReg8), Fn(_HuxQuorinReadAnalogReg8Ex));
        // This one is filled even where the get and set slots for the link mode are empty, as for
        // kMacPendrow. A filled slot here therefore does not mean that the mode can be read or
        // changed.
        EXPECT_EQ(Fn(t.HuxFuncGetSupportedLinkModes), Fn(_HuxQuorinGetSupportedLinkMode));
        EXPECT_EQ(Fn(t.HuxFuncConfigureRssForTest), Fn(_HuxQuorinSetupRss));
        EXPECT_EQ(Fn(t.HuxFuncGetPhyAddress), Fn(_HuxQuorinGetPhyAddress));
        EXPECT_EQ(Fn(t.HuxFuncReadMacAddressFromEepromByIndex), Fn(_HuxIQuorinReadMacAddressByIndex));
    }
    // The PHY flash of the Cortina devices is arbitrated through the NVM.
    for (UINT16 device : {0x15AC, 0x15CE}) {
        const HUX_NDI_FUNCTION_TABLE t = Fill(kMacSembrik, 0, device);
        // These two devices get the module's own ownership routines on kMacSembrik. The check
        // after the loop keeps the MAC type and changes the device to 0x15AD, which gives another
        // routine in the acquire slot.
        EXPECT_EQ(Fn(t.HuxFuncAcquirePhyFlashOwnership), Fn(_HuxQuorinAcquirePhyFlashOwnership)) << device;
        EXPECT_EQ(Fn(t.HuxFuncReleasePhyFlashOwnership), Fn(_HuxQuorinReleasePhyFlashOwnership)) << device;
    }
    // The Aquantia-style PHY's flash is prepared by the core's routine.
    EXPECT_EQ(Fn(Fill(kMacSembrik, 0, 0x15AD).HuxFuncAcquirePhyFlashOwnership), Fn(_HuxAquantiaPreparePhyFlash));
}

// Follows the device ID with the MAC type held at kMacRastovel. One group of devices fills the PHY
// flash slots, another the PHY EEPROM slots, and the default device fills neither detect slot. The
// two groups exclude each other in these checks: where one detect slot is set, the other is null.
TEST_F(Module3FillTest, OutsidePhyNvmByDevice) {
    // An Aquantia-style PHY's flash.
    for (UINT16 device : {0x15AD, 0x15C8}) {
        const HUX_NDI_FUNCTION_TABLE t = Fill(kMacRastovel, 0, device);
        SCOPED_TRACE(device);
        EXPECT_EQ(Fn(t.HuxFuncWritePhyFlash8), Fn(_HuxAquantiaWritePhyFlash8));
        // The 16-bit and 32-bit slots hold routines without the PHY family in their name, while
        // the 8-bit and image slots hold the family's own. The read slots below follow the same
        // pattern.
        EXPECT_EQ(Fn(t.HuxFuncWritePhyFlash16), Fn(_HuxWritePhyFlash16));
        EXPECT_EQ(Fn(t.HuxFuncWritePhyFlash32), Fn(_HuxWritePhyFlash32));
        EXPECT_EQ(Fn(t.HuxFuncWritePhyFlashImage), Fn(_HuxAquantiaWritePhyFlashImage));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyFlash8), Fn(_HuxAquantiaReadPhyFlash8));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyFlash16), Fn(_HuxReadPhyFlash16));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyFlash32), Fn(_HuxReadPhyFlash32));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyFlashImage), Fn(_HuxAquantiaReadPhyFlashImage));
        EXPECT_EQ(Fn(t.HuxFuncErasePhyFlash), Fn(_HuxAquantiaErasePhyFlash));
        EXPECT_EQ(Fn(t.HuxFuncDetectPhyFlash), Fn(_HuxAquantiaDetectPhyFlash));
        EXPECT_EQ(Fn(t.HuxFuncAcquirePhyFlashOwnership), Fn(_HuxAquantiaPreparePhyFlash));
        EXPECT_EQ(Fn(t.HuxFuncReleasePhyFlashOwnership), Fn(_HuxAquantiaReleasePhyFlash));
        // This slot exists for ordinary devices too, where the list above expects
        // _HuxQuorinGetPhyFwVersion. Here the device's own routine has to win, so the order of the
        // stores in the fill matters.
        EXPECT_EQ(Fn(t.HuxFuncGetPhyFirmwareVersion), Fn(_HuxAquantiaGetExternalPhyFirmwareVersion));
        EXPECT_EQ(t.HuxFuncDetectPhyEeprom, nullptr);
    }
    // A Cortina-style PHY's EEPROM: the same EEPROM routines, over I2C or MDIO.
    for (UINT16 device : {0x15AC, 0x15CE}) {
        // The checks in this loop hold for both devices. What differs between them, the way to the
        // PHY registers and the detection, is tested after the loop.
        const HUX_NDI_FUNCTION_TABLE t = Fill(kMacRastovel, 0, device);
        SCOPED_TRACE(device);
        EXPECT_EQ(Fn(t.HuxFuncWritePhyEeprom8), Fn(_HuxCortinaWritePhyEeprom8));
        EXPECT_EQ(Fn(t.HuxFuncWritePhyEepromImage), Fn(_HuxCortinaWritePhyEepromImage));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyEeprom8), Fn(_HuxCortinaReadPhyEeprom8));
        EXPECT_EQ(Fn(t.HuxFuncReadPhyEepromImage), Fn(_HuxCortinaReadPhyEepromImage));
        EXPECT_EQ(Fn(t.HuxFuncErasePhyEeprom), Fn(_HuxCortinaErasePhyEeprom));
        EXPECT_EQ(Fn(t.HuxFuncGetPhyFirmwareVersion), Fn(_HuxCortinaGetPhyFirmwareVersion));
        EXPECT_EQ(t.HuxFuncDetectPhyFlash, nullptr);
    }
    HUX_NDI_FUNCTION_TABLE t = Fill(kMacRastovel, 0, 0x15AC);
    // Device 0x15AC goes over I2C. That replaces the ordinary register routines and the address
    // lookup as well as the detection.
    EXPECT_EQ(Fn(t.HuxFuncReadPhyRegister16), Fn(_HuxCortinaReadI2CPhyRegister16));
    EXPECT_EQ(Fn(t.HuxFuncWritePhyRegister16), Fn(_HuxCortinaWriteI2CPhyRegister16));
    EXPECT_EQ(Fn(t.HuxFuncGetPhyAddress), Fn(_HuxCortinaGetI2CPhyAddress));
    EXPECT_EQ(Fn(t.HuxFuncDetectPhyEeprom), Fn(_HuxCortinaDetectI2CPhyEeprom));
    t = Fill(kMacRastovel, 0, 0x15CE);
    // Device 0x15CE goes over MDIO. The register slots and the detection get their own routines
    // again, but the address lookup keeps the module's routine, unlike on 0x15AC.
    EXPECT_EQ(Fn(t.HuxFuncReadPhyRegister16), Fn(_HuxCortinaReadMdioPhyRegister16));
    EXPECT_EQ(Fn(t.HuxFuncWritePhyRegister16), Fn(_HuxCortinaWriteMdioPhyRegister16));
    EXPECT_EQ(Fn(t.HuxFuncDetectPhyEeprom), Fn(_HuxCortinaDetectMdioPhyEeprom));
    EXPECT_EQ(Fn(t.HuxFuncGetPhyAddress), Fn(_HuxQuorinGetPhyAddress)) << "the module's own";
    t = Fill(kMacRastovel, 0, 0x10F8);
    // The control case: with the default device both detect slots stay empty, so the stores tested
    // above come from the device ID and not from the MAC type.
    EXPECT_EQ(t.HuxFuncDetectPhyFlash, nullptr);
    EXPECT_EQ(t.HuxFuncDetectPhyEeprom, nullptr);
}

// Tells a slot that the fill clears from one that it does not touch. On a fresh record both look
// the same, so the two members are given a value first and must be null afterwards. They are the
// rows marked as stored empty in the slot list.
TEST_F(Module3FillTest, ExplicitlyEmptySlotsAreClearedAgain) {
    record = HUX_ADAPTER_STRUCTURE{};
    record.HuxMacType = kMacHalbrine;
    // The number is just a non-null marker and is not called. It is written into the record
    // directly, and the fill is then run without Fill, which would replace the record and wipe the
    // marker before the test began.
    record.NdiFunctions.HuxFuncGetFlashChipIdString = reinterpret_cast<HUX_GET_FLASH_CHIP_ID_STRING>(0x1234);
    record.NdiFunctions.HuxFuncGetFlashWritePercentage = reinterpret_cast<HUX_GET_FLASH_WRITE_PERCENTAGE>(0x1234);
    _HuxQuorinInitAdapterFunctions(&record, 0);
    EXPECT_EQ(record.NdiFunctions.HuxFuncGetFlashChipIdString, nullptr);
    EXPECT_EQ(record.NdiFunctions.HuxFuncGetFlashWritePercentage, nullptr);
}

} // namespace
} // namespace module3_test
