// The plain dispatchers of the register, PHY, transmit and receive, link,
// sideband, statistics, port, media, queue, packet and FIFO slots.
// Each call checks its handle and the arguments its contract names, then
// passes the call to its slot unchanged; the answers for an invalid handle and
// for an empty slot are those of the call's contract.

#include "device_i.h"
#include "device_i_dispatch.h"

// Forwards adapter calls to the functions held in the adapter's NdiFunctions table. hux::CallSlot
// receives the slot, the answer to give if the slot is empty, and then the arguments for the slot.
// The handle test has to come first because the table is read through the handle; argument tests
// follow, so a bad handle decides the answer even when a pointer is null as well. Nothing is
// remembered here from one call to the next, which leaves any required order to callers and slots.
// Failure answers vary between calls, so look at the function concerned before relying on one.
HUX_STATUS HuxStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncStopAdapter, HUX_NOT_IMPLEMENTED, Handle);
}

// Both modes have the type HUX_IO_MODE, so the order has to be kept by hand: register set first,
// flash second. A swap would still compile.
HUX_STATUS HuxSetIoMode(HUX_ADAPTER_HANDLE Handle, HUX_IO_MODE RegisterSet, HUX_IO_MODE Flash) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetIoMode, HUX_NOT_IMPLEMENTED, Handle, RegisterSet, Flash);
}

HUX_STATUS HuxToggleAdapterLed(HUX_ADAPTER_HANDLE Handle, BOOLEAN LedOn) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncToggleAdapterLed, HUX_NOT_IMPLEMENTED, Handle, LedOn);
}

HUX_STATUS HuxInitializeAdminQ(HUX_ADAPTER_HANDLE Handle, UINT32 AqSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The slot can count on a size of at least 1. No upper limit is tested here, so a very large
    // AqSize is passed on as it stands.
    if (AqSize == 0)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHuxInitializeAdminQ, HUX_NOT_IMPLEMENTED, Handle, AqSize);
}

// Does not look at whether HuxInitializeAdminQ was called before. With a valid handle the request
// goes straight to the slot, also when it is repeated.
HUX_STATUS HuxShutdownAdminQ(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHuxShutdownAdminQ, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxSendAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer, UINT32 BufferSize,
                            BOOLEAN Postpone) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The descriptor is required and the buffer optional, but pointer and size must agree.
    // Comparing the two tests finds a mismatch: null with 0 gives true != true and passes, null
    // with 16 gives true != false and is refused, and a non-null buffer with size 0 is refused as
    // well.
    if (Desc == nullptr || DescSize == 0 || (Buffer == nullptr) != (BufferSize == 0))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHuxSendAdminQCmd, HUX_NOT_IMPLEMENTED, Handle, Desc, DescSize,
                         Buffer, BufferSize, Postpone);
}

HUX_STATUS HuxClearSendAdminQ(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHuxClearSendAdminQ, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxReceiveAdminQCmd(HUX_ADAPTER_HANDLE Handle, UINT8* Desc, UINT32 DescSize, UINT8* Buffer,
                               UINT32 BufferSize, UINT32* PendingCmd) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Applies the pairing rule of HuxSendAdminQCmd, so null with 0 asks for a command without
    // data. PendingCmd is not part of the test and goes to the slot as given, even if null.
    if (Desc == nullptr || DescSize == 0 || (Buffer == nullptr) != (BufferSize == 0))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHuxReceiveAdminQCmd, HUX_NOT_IMPLEMENTED, Handle, Desc, DescSize,
                         Buffer, BufferSize, PendingCmd);
}

void* HuxGetRegisterSetAddress(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_ADDRESS* PhysicalAddress) {
    if (!_HuxIsHandleValid(Handle))
        return nullptr;
    // PhysicalAddress is handed on without a test. When the slot is empty nothing is stored
    // through it, so after a null result it still holds what the caller put there.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRegisterSetAddress, nullptr, Handle, PhysicalAddress);
}

PORT_ADDR HuxGetRegisterSetIoAddress(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    // The answer 0 covers an invalid handle and an empty slot alike, so test for it before using
    // the result as a port address.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRegisterSetIoAddress, 0, Handle);
}

UINT32 HuxGetMsixMemorySize(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetMsixMemorySize, 0, Handle);
}

UINT32 HuxGetPhyAddress(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0xFFFFFFFFu;
    // All bits set is the mark for both kinds of failure, which leaves 0 free as an address the
    // slot may return.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetPhyAddress, 0xFFFFFFFFu, Handle);
}

HUX_STATUS HuxGetPhyId(HUX_ADAPTER_HANDLE Handle, UINT32* PhyId) {
    // In this call a bad handle gives the same code as a null PhyId. A caller that looks for
    // HUX_ADAPTER_HANDLE_INVALID would miss it.
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (PhyId == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetPhyId, HUX_NOT_IMPLEMENTED, Handle, PhyId);
}

BOOLEAN _HuxExtractPhyPage(HUX_ADAPTER_HANDLE Handle, UINT32 PhyReg, UINT16* PhyPage) {
    if (!_HuxIsHandleValid(Handle))
        return 1;
    // The fallbacks differ: 1 was returned above for an invalid handle, and 3 is returned for an
    // empty slot. Both count as true in a condition, and in neither case does this function write
    // PhyPage.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncExtractPhyPage, 3, Handle, PhyReg, PhyPage);
}

HUX_STATUS HuxGetPhyFirmwareVersion(HUX_ADAPTER_HANDLE Handle, UINT16* Version) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetPhyFirmwareVersion, HUX_NOT_IMPLEMENTED, Handle, Version);
}

// ByteOffset is UINT8, so offsets run from 0 to 255. Value is tested because it is where the byte
// is delivered; HuxWriteI2CEeprom8 takes its byte by value and needs no such test.
HUX_STATUS HuxReadI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadI2CEeprom8, HUX_NOT_IMPLEMENTED, Handle, ByteOffset, Value);
}

HUX_STATUS HuxWriteI2CEeprom8(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteI2CEeprom8, HUX_NOT_IMPLEMENTED, Handle, ByteOffset, Value);
}

// Lets the caller choose the device, which HuxReadI2CEeprom8 does not. Offset and address are
// neighbours of the same type, offset first, so an exchange of the two is not caught by the
// compiler.
HUX_STATUS HuxReadI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadI2CByte, HUX_NOT_IMPLEMENTED, Handle, ByteOffset,
                         DeviceAddress, Value);
}

// The 16-bit offset reaches past the 255 that limits HuxReadI2CByte. Note that Value stands before
// DeviceAddress here.
HUX_STATUS HuxReadI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16* Value, UINT8 DeviceAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadI2CCombined, HUX_NOT_IMPLEMENTED, Handle, Offset, Value,
                         DeviceAddress);
}

// Offset, device address and port are three UINT8 arguments in a row. PortNum is not range-checked
// before the slot receives it.
HUX_STATUS HuxReadI2CByteByMdioPort(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 PortNum,
                                    UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadI2CByteByMdioPort, HUX_NOT_IMPLEMENTED, Handle, ByteOffset,
                         DeviceAddress, PortNum, Value);
}

// The arguments 0x10, 0x50, 0x01 mean value 0x01 at offset 0x10 of device 0x50. As all three are
// UINT8, another order would compile and reach a different device.
HUX_STATUS HuxWriteI2CByte(HUX_ADAPTER_HANDLE Handle, UINT8 ByteOffset, UINT8 DeviceAddress, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteI2CByte, HUX_NOT_IMPLEMENTED, Handle, ByteOffset,
                         DeviceAddress, Value);
}

// Value and DeviceAddress are in the reverse order of HuxWriteI2CByte. If they are exchanged, the
// call still compiles and a value of 0x1234 in the address place is cut to 0x34.
HUX_STATUS HuxWriteI2CCombined(HUX_ADAPTER_HANDLE Handle, UINT16 Offset, UINT16 Value, UINT8 DeviceAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteI2CCombined, HUX_NOT_IMPLEMENTED, Handle, Offset, Value,
                         DeviceAddress);
}

// Page and Register go on without a range check. Only the output pointer is tested, so a bad page
// number has to be caught by the slot.
HUX_STATUS HuxReadAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadAnalogReg8, HUX_NOT_IMPLEMENTED, Handle, Page, Register,
                         Value);
}

HUX_STATUS HuxWriteAnalogReg8(HUX_ADAPTER_HANDLE Handle, UINT32 Page, UINT32 Register, UINT8 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteAnalogReg8, HUX_NOT_IMPLEMENTED, Handle, Page, Register,
                         Value);
}

HUX_STATUS HuxSetMphyGbeMode(HUX_ADAPTER_HANDLE Handle) {
    // The trace comes before the handle test, so it is requested even for calls that are then
    // refused.
    HuxMaskedDebugPrint(0x10000, "Enter HuxSetMphyGbeMode function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetMphyGbeMode, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxSetMphyJubrentMode(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxSetMphyGbeMode function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetMphyJubrentMode, HUX_NOT_IMPLEMENTED, Handle);
}

// Uses a slot of its own and does not call HuxSetMphyJubrentMode first. If a device needs that
// mode to be set beforehand, this function does not see to it.
HUX_STATUS HuxSetMphyLoopbackInJubrentMode(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxSetMphyGbeMode function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetMphyLoopbackInJubrentMode, HUX_NOT_IMPLEMENTED, Handle);
}

// An amount of 0 and a null CustomData both pass, since their meaning is settled by the slot.
HUX_STATUS HuxAllocateTransmitResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncAllocateTransmitResources, HUX_NOT_IMPLEMENTED, Handle,
                         AllocationAmount, CustomData);
}

HUX_STATUS HuxAllocateTxBlastResources(HUX_ADAPTER_HANDLE Handle, UINT32 MaxPacketSize, UINT32* NumOfPackets) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A null NumOfPackets gets the same code as an invalid handle, so HUX_ADAPTER_HANDLE_INVALID
    // from this call does not by itself show that the handle is bad.
    if (NumOfPackets == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncAllocateTxBlastResources, HUX_NOT_IMPLEMENTED, Handle,
                         MaxPacketSize, NumOfPackets);
}

HUX_STATUS HuxAllocateReceiveResources(HUX_ADAPTER_HANDLE Handle, UINT32 AllocationAmount, void* CustomData) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncAllocateReceiveResources, HUX_NOT_IMPLEMENTED, Handle,
                         AllocationAmount, CustomData);
}

// Keeps no record of earlier allocations, so a free without one, or a second free, still reaches
// the slot.
HUX_STATUS HuxFreeTransmitResources(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncFreeTransmitResources, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxFreeReceiveResources(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncFreeReceiveResources, HUX_NOT_IMPLEMENTED, Handle);
}

// Queue is not compared with HuxGetRxQueueCount here; the slot gets the index as passed.
HUX_STATUS HuxReleaseReceiveResourcesPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReleaseReceiveResourcesPerQueue, HUX_NOT_IMPLEMENTED, Handle,
                         Queue);
}

// The queue to be set up comes first and the one to be released second. Exchanging them compiles
// and reverses the move, and equal numbers are not filtered out.
HUX_STATUS HuxMoveAndSetupRxResourcesToQueue(HUX_ADAPTER_HANDLE Handle, UINT32 AllocateQueue, UINT32 ReleaseQueue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncMoveAndSetupRxResourcesToQueue, HUX_NOT_IMPLEMENTED, Handle,
                         AllocateQueue, ReleaseQueue);
}

HUX_STATUS HuxDisableRxQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncDisableRxQueue, HUX_NOT_IMPLEMENTED, Handle, Queue);
}

HUX_STATUS HuxSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetInterrupts, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

// The mode is the return value, so no status can go with it. HUX_TX_MODE_UNSUPPORTED stands for an
// invalid handle as well as for an empty slot.
HUX_TX_MODE HuxGetTxMode(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_TX_MODE_UNSUPPORTED;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTxMode, HUX_TX_MODE_UNSUPPORTED, Handle);
}

HUX_STATUS HuxSetTxMode(HUX_ADAPTER_HANDLE Handle, HUX_TX_MODE TxMode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetTxMode, HUX_NOT_IMPLEMENTED, Handle, TxMode);
}

HUX_STATUS HuxSetRxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    // An invalid handle ends the call with HUX_SUCCESS and no dispatch, so success alone does not
    // show that a type was set. An empty slot is still reported as HUX_NOT_IMPLEMENTED.
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetRxDescriptorType, HUX_NOT_IMPLEMENTED, Handle, Type);
}

HUX_STATUS HuxSetTxDescriptorType(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_TYPE Type) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetTxDescriptorType, HUX_NOT_IMPLEMENTED, Handle, Type);
}

HUX_DESCRIPTOR_TYPE HuxGetRxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    // The function has no status to return, so zero is cast to the enumeration for both failure
    // cases. A slot that answers 0 looks the same to the caller.
    if (!_HuxIsHandleValid(Handle))
        return static_cast<HUX_DESCRIPTOR_TYPE>(0);
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRxDescriptorType, static_cast<HUX_DESCRIPTOR_TYPE>(0), Handle);
}

HUX_DESCRIPTOR_TYPE HuxGetTxDescriptorType(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return static_cast<HUX_DESCRIPTOR_TYPE>(0);
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTxDescriptorType, static_cast<HUX_DESCRIPTOR_TYPE>(0), Handle);
}

// Sets the method for one direction at a time, so transmit and receive take two calls. The slot is
// the one to refuse a method that HuxGetSupportedResourceMethods does not list.
HUX_STATUS HuxSetResourceCalculationMethod(HUX_ADAPTER_HANDLE Handle, HUX_RESOURCE_METHOD Method, BOOLEAN Transmit) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetResourceCalculationMethod, HUX_NOT_IMPLEMENTED, Handle, Method,
                         Transmit);
}

UINT32 HuxGetSupportedResourceMethods(HUX_ADAPTER_HANDLE Handle, BOOLEAN Transmit) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetSupportedResourceMethods, 0, Handle, Transmit);
}

// LinkState is not cleared before dispatch. If the slot is empty the structure keeps its old
// contents, so read it only after a good status.
HUX_STATUS HuxGetLinkState(HUX_ADAPTER_HANDLE Handle, HUX_LINK_STATE* LinkState) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (LinkState == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetLinkState, HUX_NOT_IMPLEMENTED, Handle, LinkState);
}

HUX_STATUS HuxGetLinkSettings(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (LinkSettings == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetLinkSettings, HUX_NOT_IMPLEMENTED, Handle, LinkSettings);
}

HUX_STATUS HuxGetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32* PauseTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (PauseTime == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFlowControlPauseTime, HUX_NOT_IMPLEMENTED, Handle, PauseTime);
}

// PauseTime arrives by value and is not range-checked: 0 and 0xFFFFFFFF both reach the slot.
HUX_STATUS HuxSetFlowControlPauseTime(HUX_ADAPTER_HANDLE Handle, UINT32 PauseTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetFlowControlPauseTime, HUX_NOT_IMPLEMENTED, Handle, PauseTime);
}

HUX_STATUS HuxGetLinkCapabilities(HUX_ADAPTER_HANDLE Handle, HUX_SPEED_DUPLEX* Capabilities) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The missing pointer is answered with the handle's code here, unlike in HuxGetLinkState and
    // HuxGetLinkSettings.
    if (Capabilities == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetLinkCapabilities, HUX_NOT_IMPLEMENTED, Handle, Capabilities);
}

BOOLEAN HuxHasLinkChanged(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    // An empty slot yields 3, which is neither FALSE nor TRUE but counts as true in a condition,
    // so a plain if takes the link as changed. A comparison with TRUE, which is 1, tells the two
    // apart.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncHasLinkChanged, 3, Handle);
}

// FecMode goes to the slot without a null test, so the caller should pass the address of a real
// variable.
HUX_STATUS HuxGetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Port, BOOLEAN Advertised, UINT32* FecMode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFecMode, HUX_NOT_IMPLEMENTED, Handle, Port, Advertised,
                         FecMode);
}

HUX_STATUS HuxSetFecMode(HUX_ADAPTER_HANDLE Handle, UINT8 Port, BOOLEAN Advertised, UINT32 FecMode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetFecMode, HUX_NOT_IMPLEMENTED, Handle, Port, Advertised,
                         FecMode);
}

// No length goes with MacAddress. An Ethernet address takes 6 bytes, so the buffer needs at least
// that much room.
HUX_STATUS HuxReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadAdapterMacAddress, HUX_NOT_IMPLEMENTED, Handle, MacAddress);
}

HUX_STATUS HuxAddUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort, UINT8 Protocol, UINT8* FilterIndex) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxAddUdpTunnel function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // FilterIndex is forwarded as given. The slot needs somewhere to store the index, because
    // HuxDelUdpTunnel works from the index alone.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncAddUdpTunnel, HUX_NOT_IMPLEMENTED, Handle, UdpPort, Protocol,
                         FilterIndex);
}

HUX_STATUS HuxDelUdpTunnel(HUX_ADAPTER_HANDLE Handle, UINT8 FilterIndex) {
    HuxMaskedDebugPrint(0x10000, "Enter HuxDelUdpTunnel function\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncDelUdpTunnel, HUX_NOT_IMPLEMENTED, Handle, FilterIndex);
}

HUX_STATUS HuxRunOemPostUpdate(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncRunOemPostUpdate, HUX_NOT_IMPLEMENTED, Handle);
}

// A size of 0 with a non-null buffer still reaches the slot, which is the place to compare the
// size with the structure it fills.
HUX_STATUS HuxGetAdapterStatistics(HUX_ADAPTER_HANDLE Handle, void* StatisticsBuffer, UINT32 BufferSizeInBytes) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (StatisticsBuffer == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAdapterStatistics, HUX_NOT_IMPLEMENTED, Handle,
                         StatisticsBuffer, BufferSizeInBytes);
}

HUX_STATUS HuxClearAdapterStatistics(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncClearAdapterStatistics, HUX_NOT_IMPLEMENTED, Handle);
}

// The two flags are independent, and setting both to FALSE is not filtered out: the slot is called
// all the same.
HUX_STATUS HuxUpdateTxRxStatistics(HUX_ADAPTER_HANDLE Handle, BOOLEAN TxStats, BOOLEAN RxStats) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateTxRxStatistics, HUX_NOT_IMPLEMENTED, Handle, TxStats,
                         RxStats);
}

// An adapter without failures would also give 0, so 0 does not prove that the counter could be
// read.
UINT32 HuxGetHwStatFailures(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetHwStatFailures, 0, Handle);
}

BOOLEAN HuxIsDeviceDriverLoaded(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsDeviceDriverLoaded, 0, Handle);
}

// Does not ask HuxIsDeviceDriverLoaded first, and unloading twice is not caught here. Callers that
// care about the state have to query it themselves.
HUX_STATUS HuxUnloadDeviceDriver(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUnloadDeviceDriver, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxReloadDeviceDriver(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReloadDeviceDriver, HUX_NOT_IMPLEMENTED, Handle);
}

// HUX_MEDIA_TYPE_NONE is also the answer when nothing could be asked, so it does not prove that
// the port has no medium.
HUX_MEDIA_TYPE HuxGetMediaType(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_MEDIA_TYPE_NONE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetMediaType, HUX_MEDIA_TYPE_NONE, Handle);
}

// A bad handle is reported as HUX_INVALID_PARAMETER, while Type itself goes on untested.
HUX_STATUS HuxGetSupportedPhysicalLayerType(HUX_ADAPTER_HANDLE Handle, HUX_PHYSICAL_LAYER_TYPE* Type) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetSupportedPhysicalLayerType, HUX_NOT_IMPLEMENTED, Handle, Type);
}

// The failure answer is that of an absent module, so a handle gone bad looks to the caller like an
// empty cage.
HUX_SFP_TYPE HuxGetSfpType(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SFP_TYPE_NOT_PRESENT;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetSfpType, HUX_SFP_TYPE_NOT_PRESENT, Handle);
}

// RxControl is untyped and has no size, so caller and slot must agree on the structure beforehand.
// The null test is the only check made on it.
HUX_STATUS HuxGetRxControlStructure(HUX_ADAPTER_HANDLE Handle, void* RxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (RxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRxControlStructure, HUX_NOT_IMPLEMENTED, Handle, RxControl);
}

HUX_STATUS HuxGetTxControlStructure(HUX_ADAPTER_HANDLE Handle, void* TxControl) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (TxControl == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTxControlStructure, HUX_NOT_IMPLEMENTED, Handle, TxControl);
}

void* HuxGetCurrentTxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    // The literal 0 becomes a null pointer, as it does in the empty-slot answer, so the result has
    // to be tested before it is dereferenced.
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetCurrentTxHwBuffer, 0, Handle, Queue);
}

void* HuxGetCurrentRxHwBuffer(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetCurrentRxHwBuffer, 0, Handle, Queue);
}

// Acts on the current resource of the queue. The pointer obtained from HuxGetCurrentRxHwBuffer is
// not passed back; Queue is the only link between the two calls.
HUX_STATUS HuxGiveCurrentRxResourceBackToHw(HUX_ADAPTER_HANDLE Handle, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGiveCurrentRxResourceBackToHw, HUX_NOT_IMPLEMENTED, Handle, Queue);
}

HUX_STATUS HuxEnableTxRoundRobinQueue(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEnableTxRoundRobinQueue, HUX_NOT_IMPLEMENTED, Handle);
}

// 0 is both the failure answer and an ordinary queue index, so check the handle separately where
// the difference matters.
UINT32 HuxGetCurrentTxQueue(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetCurrentTxQueue, 0, Handle);
}

UINT32 HuxGetCurrentRxQueue(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetCurrentRxQueue, 0, Handle);
}

UINT32 HuxGetTxQueueCount(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    // The fallback is 1 and not 0: an adapter with an empty slot counts as having one queue, and a
    // loop over the count runs once. After an invalid handle the count is 0 and the loop does not
    // run.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTxQueueCount, 1, Handle);
}

UINT32 HuxGetRxQueueCount(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRxQueueCount, 1, Handle);
}

UINT32 HuxGetFilterCount(HUX_ADAPTER_HANDLE Handle, HUX_HW_FILTER_TYPE Type) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFilterCount, 0, Handle, Type);
}

// FALSE may mean a disabled queue, an invalid handle or an empty slot. QueueNumber is not checked
// against the count for the chosen direction.
BOOLEAN HuxIsQueueEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber, BOOLEAN Transmit) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsQueueEnabled, 0, Handle, QueueNumber, Transmit);
}

HUX_STATUS HuxGetTxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* AllocationAmount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Uses the handle's code for a null pointer, as HuxAllocateTxBlastResources does.
    if (AllocationAmount == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTxResourceAllocation, HUX_NOT_IMPLEMENTED, Handle,
                         AllocationAmount);
}

HUX_STATUS HuxGetRxResourceAllocationAmount(HUX_ADAPTER_HANDLE Handle, UINT32* AllocationAmount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (AllocationAmount == nullptr)
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRxResourceAllocation, HUX_NOT_IMPLEMENTED, Handle,
                         AllocationAmount);
}

// Neither interval is tested for 0, and as both are UINT32 an exchange of total time and blink
// time would compile.
HUX_STATUS HuxBlinkAdapterLeds(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncBlinkAdapterLeds, HUX_NOT_IMPLEMENTED, Handle, TimeInterval,
                         BlinkInterval);
}

// TxPacket and CurrentPktSize are forwarded without being compared, so the size has to match the
// buffer when the caller passes it.
HUX_STATUS HuxLoadBlastPacket(HUX_ADAPTER_HANDLE Handle, UINT8* TxPacket, UINT32 CurrentPktSize) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncLoadBlastPacket, HUX_NOT_IMPLEMENTED, Handle, TxPacket,
                         CurrentPktSize);
}

// PacketCount is a pointer, so the slot can read a requested number and write back another. Give
// it a defined value before the call.
HUX_STATUS HuxBlastTransmitPackets(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* PacketCount) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncBlastTransmitPackets, HUX_NOT_IMPLEMENTED, Handle, Queue,
                         PacketCount);
}

HUX_STATUS HuxSetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress, UINT32 RarEntry) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetRarEntry, HUX_NOT_IMPLEMENTED, Handle, MacAddress, RarEntry);
}

HUX_STATUS HuxGetRarEntry(HUX_ADAPTER_HANDLE Handle, UINT32 RarEntryOffset, UINT8* MacAddress, UINT64* Vind,
                          BOOLEAN* Av) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Only MacAddress is required here. Vind and Av go to the slot as passed, null included.
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRarEntry, HUX_NOT_IMPLEMENTED, Handle, RarEntryOffset,
                         MacAddress, Vind, Av);
}

HUX_STATUS HuxSetPhyDevice(HUX_ADAPTER_HANDLE Handle, UINT32 PhyId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetPhyDevice, HUX_NOT_IMPLEMENTED, Handle, PhyId);
}

// Accepts 0xFFFFFFFF without complaint, although HuxGetPhyAddress uses that value for failure. Do
// not feed its result back unchecked.
HUX_STATUS HuxSetPhyAddress(HUX_ADAPTER_HANDLE Handle, UINT32 PhyAddress) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetPhyAddress, HUX_NOT_IMPLEMENTED, Handle, PhyAddress);
}

// The size is passed by pointer, so the slot can read the capacity and store another size. Neither
// pointer is tested before dispatch.
HUX_STATUS HuxGetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigByteMapBuffer,
                                      UINT32* BufferSizeInBytes) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetConfigurationByteMap, HUX_NOT_IMPLEMENTED, Handle,
                         ConfigByteMapBuffer, BufferSizeInBytes);
}

HUX_STATUS HuxSetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* ConfigByteMapBuffer,
                                      UINT32* BufferSizeInBytes) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetConfigurationByteMap, HUX_NOT_IMPLEMENTED, Handle,
                         ConfigByteMapBuffer, BufferSizeInBytes);
}

UINT32 HuxGetFifoSize(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFifoSize, 0, Handle);
}

// DwordOffset counts 32-bit units, so byte offset 64 is passed as 16. It is not compared with
// HuxGetFifoSize before the slot is called.
HUX_STATUS HuxReadFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadFifo32, HUX_NOT_IMPLEMENTED, Handle, DwordOffset, Value);
}

HUX_STATUS HuxWriteFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteFifo32, HUX_NOT_IMPLEMENTED, Handle, DwordOffset, Data);
}

// FifoType says which FIFO the offset applies to, a choice HuxReadFifo32 does not offer. Use
// HuxGetFifoRange with the same type to learn the limits.
HUX_STATUS HuxReadSelectedFifo32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordOffset, HUX_FIFO_TYPE FifoType, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadSelectedFifo32, HUX_NOT_IMPLEMENTED, Handle, DwordOffset,
                         FifoType, Value);
}

HUX_STATUS HuxGetFifoRange(HUX_ADAPTER_HANDLE Handle, HUX_FIFO_TYPE FifoType, UINT32* StartDword, UINT32* EndDword) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Both ends are required. The test runs before dispatch, so a call with one null pointer
    // leaves the other variable untouched.
    if (StartDword == nullptr || EndDword == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetFifoRange, HUX_NOT_IMPLEMENTED, Handle, FifoType, StartDword,
                         EndDword);
}
