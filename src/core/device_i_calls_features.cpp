// The plain dispatchers of the MSI, offload, VLAN, security-association,
// virtual-function, RSS, link-mode, FCoE, time-sync, wake-up, energy-efficient
// Ethernet, thermal and firmware slots.
// Each call checks its handle and the arguments its contract names, then
// passes the call to its slot unchanged; the answers for an invalid handle and
// for an empty slot are those of the call's contract.

#include "device_i.h"
#include "device_i_dispatch.h"

// Every dispatcher here runs the same way: it tests the handle, in some cases tests output or
// input pointers too, and then returns whatever hux::CallSlot gives back. The handle test has to
// come first because the next step reads the function table through Handle->NdiFunctions. CallSlot
// receives the slot, then the answer to give when that slot is empty, then the arguments in slot
// order. No state is kept and no order between calls is enforced here, so any sequencing is left
// to the caller and to the slot functions.
HUX_STATUS HuxGetPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // A null output pointer is refused with the same status as a bad handle, so the caller cannot
    // tell from HUX_INVALID_PARAMETER alone which argument was wrong.
    if (PepNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetPepNumber, HUX_NOT_IMPLEMENTED, Handle, PepNumber);
}

// Goes through a slot of its own rather than the one behind HuxGetPepNumber, so an adapter may
// fill one and leave the other empty. HUX_NOT_IMPLEMENTED from one of the two calls therefore says
// nothing about the other.
HUX_STATUS HuxReadPepNumber(HUX_ADAPTER_HANDLE Handle, UINT8* PepNumber) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    if (PepNumber == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadPepNumber, HUX_NOT_IMPLEMENTED, Handle, PepNumber);
}

// A bad handle is reported as HUX_ADAPTER_HANDLE_INVALID here, not as HUX_INVALID_PARAMETER as in
// the two calls above. Callers that test for one specific status must know which of the two a call
// uses. UdpPort is handed on without a range check or a byte-order change.
HUX_STATUS _HuxConfigureVxlanUdpPort(HUX_ADAPTER_HANDLE Handle, UINT16 UdpPort) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncConfigureVxlanUdpPort, HUX_NOT_IMPLEMENTED, Handle, UdpPort);
}

HUX_STATUS HuxInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncInitializeOffloadCapabilities, HUX_NOT_IMPLEMENTED, Handle);
}

// The result is a plain yes or no with no room for an error: 0 comes back for a bad handle, for an
// empty slot and for a slot that itself answers no. VlanId is 32 bits wide although an 802.1Q VLAN
// ID has 12, and it is not limited here, so a value such as 5000 reaches the slot as it is.
BOOLEAN HuxIsVlanIdEnabled(HUX_ADAPTER_HANDLE Handle, UINT32 VlanId) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsVlanIdEnabled, 0, Handle, VlanId);
}

// Enable is passed as given, so turning filtering on and turning it off take the same path and the
// slot tells them apart.
HUX_STATUS HuxSetupVlanFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetupVlanFiltering, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS HuxSetHwMacAddressPacketClassification(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetHwMacAddressPacketClassification, HUX_NOT_IMPLEMENTED, Handle,
                         Enable);
}

UINT32 HuxGetAdapterMsiXInterruptMask(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAdapterMsiXInterruptMask, HUX_NOT_IMPLEMENTED, Handle);
}

// Returns a count, not a status, so both failure cases fold into 0. A loop that runs up to this
// count then simply does nothing for a bad handle or an empty slot.
UINT32 HuxGetNumberOfRarEntries(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetNumberOfRarEntries, 0, Handle);
}

// The slot behind this call has a different name, HuxFuncGetIpSecMaxSaCount, which matters when
// searching for the code that fills it.
UINT32 HuxGetIpSecMaxSecurityAssociations(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetIpSecMaxSaCount, 0, Handle);
}

// Uses the same 0 fallback as HuxGetIpSecMaxSecurityAssociations. With a bad handle both calls
// give 0, so a caller that subtracts used from maximum gets 0 free entries. The two slots are
// filled separately, so one count can be real while the other is the fallback.
UINT32 _HuxGetUsedIpSecSaCount(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetUsedSaCount, 0, Handle);
}

// NumberOfVirtualDevices is passed on even when Enable is false; whether the number matters in
// that case is up to the slot.
HUX_STATUS HuxEnableVirtualDevices(HUX_ADAPTER_HANDLE Handle, UINT32 NumberOfVirtualDevices, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEnableVirtualDevices, HUX_NOT_IMPLEMENTED, Handle,
                         NumberOfVirtualDevices, Enable);
}

HUX_STATUS HuxScanForEnabledVirtualDevices(HUX_ADAPTER_HANDLE Handle, HUX_DEVICE_LOCATION* Location, UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Both pointers are required, and either one being null stops the call before the slot runs.
    // No separate capacity argument goes with Location, and Count is forwarded without being read,
    // so this layer cannot check how much room the caller has provided.
    if (Location == nullptr || Count == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncScanForEnabledVirtualDevices, HUX_NOT_IMPLEMENTED, Handle,
                         Location, Count);
}

// Message is not tested here, so a null pointer is forwarded to the slot like any other value.
HUX_STATUS HuxSendVirtualMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSendVirtualMail, HUX_NOT_IMPLEMENTED, Handle, Message);
}

// The receiving half of the mail pair, reached through the slot spelled HuxFuncRcvVirtualMail. As
// with sending, Message is forwarded without a test.
HUX_STATUS HuxReceiveVirtualMail(HUX_ADAPTER_HANDLE Handle, HUX_VIRTUAL_MAIL_MSG* Message) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncRcvVirtualMail, HUX_NOT_IMPLEMENTED, Handle, Message);
}

// The all-ones value 0xFFFFFFFF stands for "no family" both for a bad handle and for an empty
// slot, so code that switches on the result needs a branch for it. Returning this unsigned
// constant without a cast compiles because HUX_DEVICE_FAMILY is an integer type; turning it into a
// C++ enum would break both return statements.
HUX_DEVICE_FAMILY HuxGetAdapterFamily(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0xFFFFFFFFu;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetAdapterFamily, 0xFFFFFFFFu, Handle);
}

HUX_STATUS HuxSetStoreBadPacket(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetStoreBadPacket, 0, Handle, Enable);
}

HUX_STATUS HuxGetVfDeviceCount(HUX_ADAPTER_HANDLE Handle, UINT32* Count) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    if (Count == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetVfDeviceCount, HUX_NOT_IMPLEMENTED, Handle, Count);
}

HUX_STATUS HuxSetLineLoopback(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetLineLoopback, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS HuxEnableEth2FilterRx(HUX_ADAPTER_HANDLE Handle, UINT8 RxQueue, UINT8 FilterNumber, UINT16 Ethertype,
                                 BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // RxQueue and FilterNumber are both UINT8, so swapping them would still compile and would
    // address the wrong queue and filter. Keep the order in step with the slot's signature.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEnableEth2FilterRx, HUX_NOT_IMPLEMENTED, Handle, RxQueue,
                         FilterNumber, Ethertype, Enable);
}

HUX_STATUS HuxUpdatePacketContextInfo(HUX_ADAPTER_HANDLE Handle, HUX_PACKET_CONTEXT_INFO* PacketContextInfo) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdatePacketContextInfo, HUX_NOT_IMPLEMENTED, Handle,
                         PacketContextInfo);
}

UINT32 HuxGetDescriptorCacheSize(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetDescriptorCacheSize, 0, Handle);
}

// The handle is tested before the two output pointers, and the two tests have different statuses.
// A call with a bad handle and a null StartDword therefore reports HUX_ADAPTER_HANDLE_INVALID,
// while a good handle with the same null pointer reports HUX_INVALID_PARAMETER.
HUX_STATUS HuxGetDescriptorCacheRange(HUX_ADAPTER_HANDLE Handle, HUX_DESCRIPTOR_CACHE_TYPE DescriptorCacheType,
                                      UINT32* StartDword, UINT32* EndDword) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Start and end are required together; there is no way to ask for just one end of the range.
    if (StartDword == nullptr || EndDword == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetDescriptorCacheRange, HUX_NOT_IMPLEMENTED, Handle,
                         DescriptorCacheType, StartDword, EndDword);
}

HUX_STATUS HuxReadDescriptorCache32(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    if (Value == nullptr)
        return HUX_SUCCESS;
    // Value is known to be non-null at this point, but Index has not been compared with any cache
    // size or range, so an index out of range is for the slot to handle.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadDescriptorCache32, HUX_NOT_IMPLEMENTED, Handle, Index, Value);
}

HUX_STATUS _HuxGetTransmitDescriptorCountOnQueue(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32* ResourceCount) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    // Neither Queue nor ResourceCount is tested here; both reach the slot exactly as the caller
    // gave them.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetTransmitDescriptorCountOnQueue, HUX_NOT_IMPLEMENTED, Handle,
                         Queue, ResourceCount);
}

HUX_STATUS HuxCheckValidTimeStamp(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCheckValidTimeStamp, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxSetPromiscuousMode(HUX_ADAPTER_HANDLE Handle, HUX_PROMISCUOUS_MODE Mode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetPromiscuousMode, HUX_NOT_IMPLEMENTED, Handle, Mode);
}

HUX_STATUS HuxSetMacAddress(HUX_ADAPTER_HANDLE Handle, UINT32 Index, UINT8* Address) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_SUCCESS;
    // Address travels as a bare byte pointer with no length, so its size cannot be checked here;
    // the caller and the slot must agree on it.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetMacAddress, HUX_NOT_IMPLEMENTED, Handle, Index, Address);
}

HUX_STATUS HuxStartInterruptThrottleTimer(HUX_ADAPTER_HANDLE Handle, UINT32 Vector, UINT32 TimerValue) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncStartInterruptThrottleTimer, HUX_NOT_IMPLEMENTED, Handle, Vector,
                         TimerValue);
}

UINT32 HuxGetNoOfVfsSupported(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetNumOfSupportedVfs, HUX_NOT_IMPLEMENTED, Handle);
}

// Two results come back through pointers, and neither pointer is tested here. When the call ends
// with HUX_ADAPTER_HANDLE_INVALID nothing has been written to them, so read them only after
// checking the status.
HUX_STATUS _HuxGetRssHwSpecs(HUX_ADAPTER_HANDLE Handle, UINT32* QueueCount, UINT32* RdTableEntries) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetRssHwSpecs, HUX_NOT_IMPLEMENTED, Handle, QueueCount,
                         RdTableEntries);
}

HUX_STATUS _HuxConfigureRssForTest(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncConfigureRssForTest, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

// The 0 given for a bad handle or an empty slot is also a possible queue number. A caller that
// needs to tell queue 0 from no answer must make sure of the handle and the slot by other means.
UINT32 _HuxGetQueueFromRDTable(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetQueueFromRDTable, 0, Handle, Index);
}

// A 0 may mean that the address does not match the queue, that the handle is bad or that the slot
// is empty. MacAdr is not tested for null here.
BOOLEAN HuxCheckMacAdrForQueue(HUX_ADAPTER_HANDLE Handle, UINT8* MacAdr, UINT32 Queue) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCheckMacAdrForQueue, 0, Handle, MacAdr, Queue);
}

HUX_STATUS HuxEnableRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEnableRxFcoeFiltering, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

// Has a slot separate from that of HuxEnableRxFcoeFiltering, and neither call triggers the other.
// SetLegacy passes through in both directions, so the same entry point also switches the legacy
// setting back off.
HUX_STATUS _HuxSetLegacyRxFcoeFiltering(HUX_ADAPTER_HANDLE Handle, BOOLEAN SetLegacy) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetLegacyRxFcoeFiltering, HUX_NOT_IMPLEMENTED, Handle, SetLegacy);
}

// MacAddress sits between AddressType and Index in the argument list, and the slot expects that
// same order. Index is not range-checked here.
HUX_STATUS HuxReadMacAddressFromEepromByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                              UINT8* MacAddress, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadMacAddressFromEepromByIndex, HUX_NOT_IMPLEMENTED, Handle,
                         AddressType, MacAddress, Index);
}

HUX_STATUS HuxWriteMacAddressToEepromByIndex(HUX_ADAPTER_HANDLE Handle, HUX_MAC_ADDRESS_TYPE AddressType,
                                             UINT8* MacAddress, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The pointer is the source of the data here, not the destination as in the read call, but it
    // is just as required. Its type is not const, so the signature does not promise the caller
    // that the buffer stays unchanged.
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteMacAddressToEepromByIndex, HUX_NOT_IMPLEMENTED, Handle,
                         AddressType, MacAddress, Index);
}

// Data is taken by value, so there is no pointer to test, and RegisterOffset is forwarded without
// a range check.
HUX_STATUS HuxWriteIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 RegisterOffset, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteIndexedMacRegister32, HUX_NOT_IMPLEMENTED, Handle,
                         RegisterOffset, Data);
}

HUX_STATUS HuxReadIndexedMacRegister32(HUX_ADAPTER_HANDLE Handle, UINT32 RegisterOffset, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // The read direction needs this extra test because its result comes back through a pointer,
    // leaving the return value free for the status.
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadIndexedMacRegister32, HUX_NOT_IMPLEMENTED, Handle,
                         RegisterOffset, Value);
}

HUX_STATUS HuxGetEepromVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    // Only the pointer can be tested: no buffer length is passed, so the caller must know how much
    // room the version text needs.
    if (Version == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetEepromVersion, HUX_NOT_IMPLEMENTED, Handle, Version);
}

// Differs from HuxGetEepromVersion in two ways that matter to shared callers: a bad handle gives
// HUX_ADAPTER_HANDLE_INVALID, and Version is forwarded without a null test.
HUX_STATUS HuxGetOtpVersion(HUX_ADAPTER_HANDLE Handle, CHAR* Version) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetOtpVersion, HUX_NOT_IMPLEMENTED, Handle, Version);
}

BOOLEAN HuxIsEepromWordPointer(HUX_ADAPTER_HANDLE Handle, UINT32 WordIndex) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsEepromWordPointer, 0, Handle, WordIndex);
}

// The time-sync calls from here on answer a bad handle with HUX_INVALID_PARAMETER and do not test
// their pointers, so a null SystemTime goes on to the slot.
HUX_STATUS HuxTimesyncGetSystemTime(HUX_ADAPTER_HANDLE Handle, UINT64* SystemTime) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncGetSystemTime, HUX_NOT_IMPLEMENTED, Handle, SystemTime);
}

HUX_STATUS HuxTimesyncGetTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncGetTxPacketTimestamp, HUX_NOT_IMPLEMENTED, Handle,
                         Timestamp);
}

HUX_STATUS HuxTimesyncGetRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle, UINT64* Timestamp) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncGetRxPacketTimestamp, HUX_NOT_IMPLEMENTED, Handle,
                         Timestamp);
}

// Clearing is a call of its own with its own slot; HuxTimesyncGetTxPacketTimestamp does not invoke
// it. The receive side is split in the same way.
HUX_STATUS HuxTimesyncClearTxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncClearTxPacketTimestamp, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxTimesyncClearRxPacketTimestamp(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncClearRxPacketTimestamp, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxTimesyncGetRxSequenceId(HUX_ADAPTER_HANDLE Handle, UINT16* SequenceId) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncGetRxSequenceId, HUX_NOT_IMPLEMENTED, Handle, SequenceId);
}

// TimeLapsed is unsigned while Adjustment is signed, so a correction can go either way: -5 and 5
// are both passed on unchanged. Keep both types at 64 bits, since narrowing would cut off large
// values.
HUX_STATUS HuxTimesyncAdjustForClockRateError(HUX_ADAPTER_HANDLE Handle, UINT64 TimeLapsed, INT64 Adjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncAdjustForClockRateError, HUX_NOT_IMPLEMENTED, Handle,
                         TimeLapsed, Adjustment);
}

// The slot behind this call is named HuxFuncTimesyncUpdateTargetTimeClock, so a search for
// "Increment" will not find it.
HUX_STATUS HuxTimesyncIncrementTargetTimeClock(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncUpdateTargetTimeClock, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxTimesyncSetupSystemTimer(HUX_ADAPTER_HANDLE Handle, HUX_TIMESYNC_PERIOD Resolution) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncSetupSystemTimer, HUX_NOT_IMPLEMENTED, Handle, Resolution);
}

HUX_STATUS HuxTimesyncWriteTimeAdjustment(HUX_ADAPTER_HANDLE Handle, INT64 TimeAdjustment) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncTimesyncWriteTimeAdjustment, HUX_NOT_IMPLEMENTED, Handle,
                         TimeAdjustment);
}

// The wake-up calls switch to HUX_ADAPTER_HANDLE_INVALID for a bad handle, unlike the time-sync
// group above. Filters is passed by value and its bits are not examined here.
HUX_STATUS HuxSetWakeUpFilters(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_FILTERS Filters) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetWakeUpFilters, HUX_NOT_IMPLEMENTED, Handle, Filters);
}

HUX_STATUS HuxClearWakeUpStatus(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncClearWakeUpStatus, HUX_NOT_IMPLEMENTED, Handle);
}

// Reading the status does not call HuxClearWakeUpStatus; a caller that wants both must make both
// calls, reading before clearing.
HUX_STATUS HuxGetWakeUpStatus(HUX_ADAPTER_HANDLE Handle, HUX_WAKEUP_STATUS* WakeUpStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetWakeUpStatus, HUX_NOT_IMPLEMENTED, Handle, WakeUpStatus);
}

HUX_STATUS HuxGetCtsSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, HUX_OFFLOAD_CAPABILITIES Offload, UINT32* LowRegValue,
                                  UINT32* HighRegValue, UINT32* SkipOffset, UINT32* GreOffset, UINT32* NibbleOffset) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The five UINT32 pointers share one type, so the compiler will not notice if two are swapped.
    // Their order here must stay the same as in the slot's signature.
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetCtsSiaHeaderInfo, HUX_NOT_IMPLEMENTED, Handle, Offload,
                         LowRegValue, HighRegValue, SkipOffset, GreOffset, NibbleOffset);
}

HUX_STATUS HuxEnableDoubleVlanTag(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncEnableDoubleVlanTag, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS HuxUpdateSiaHeaderInfo(HUX_ADAPTER_HANDLE Handle, UINT32 LowRegVal, UINT32 HighRegVal) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncUpdateSiaHeaderInfo, HUX_NOT_IMPLEMENTED, Handle, LowRegVal,
                         HighRegVal);
}

// FALSE covers a bad handle and an empty slot as well as a real no, so an adapter that leaves the
// slot empty counts as having no support.
BOOLEAN HuxIsPciCsrSupported(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return FALSE;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncIsPciCsrSupported, FALSE, Handle);
}

HUX_STATUS HuxSetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32 Data) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetEeeParameter, HUX_NOT_IMPLEMENTED, Handle, ParamId, Data);
}

// Mirrors HuxSetEeeParameter, with the same ParamId type but a pointer in place of the value.
// DataPtr is not tested here.
HUX_STATUS HuxGetEeeParameter(HUX_ADAPTER_HANDLE Handle, HUX_EEE_PARAMS ParamId, UINT32* DataPtr) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetEeeParameter, HUX_NOT_IMPLEMENTED, Handle, ParamId, DataPtr);
}

// The answer arrives through EeeStatus, while the return value tells only whether the query
// worked. The two must not be confused, as a successful call can still report a false status.
HUX_STATUS HuxGetEeeStatus(HUX_ADAPTER_HANDLE Handle, BOOLEAN* EeeStatus) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetEeeStatus, HUX_NOT_IMPLEMENTED, Handle, EeeStatus);
}

HUX_STATUS HuxSetEeeParametersDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetEeeParametersDefaults, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxSetEeeSupport(HUX_ADAPTER_HANDLE Handle, BOOLEAN EeeSupportEnabled) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncSetEeeSupport, HUX_NOT_IMPLEMENTED, Handle, EeeSupportEnabled);
}

HUX_STATUS HuxConfigureK1(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncConfigureK1, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS _HuxConfigureEcc(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // This slot's name starts with an underscore, unlike the other slots used here, so the
    // spelling is deliberate to the build and must match the table's member.
    return hux::CallSlot(Handle->NdiFunctions._HuxFuncConfigureEcc, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS HuxConfigureJumboFrames(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncConfigureJumboFrames, HUX_NOT_IMPLEMENTED, Handle, Enable);
}

HUX_STATUS HuxCheckOverheating(HUX_ADAPTER_HANDLE Handle, BOOLEAN* AdapterOverheated) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The overheating answer is delivered through this pointer and not through the return value,
    // so a call without it would have nowhere to put its result. On the early returns the target
    // is left untouched; check the status before reading it.
    if (AdapterOverheated == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCheckOverheating, HUX_NOT_IMPLEMENTED, Handle, AdapterOverheated);
}

HUX_STATUS HuxReloadPhyImage(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReloadPhyImage, HUX_NOT_IMPLEMENTED, Handle);
}

HUX_STATUS HuxGetOverheatingMitigation(HUX_ADAPTER_HANDLE Handle, HUX_OVH_MITIGATION_TYPES* Mitigation) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncGetOverheatingMitigation, HUX_NOT_IMPLEMENTED, Handle, Mitigation);
}

// With a bad handle or an empty slot the answer is 0, which reads as "not blocked". A caller that
// uses this as a gate before a reset will therefore go ahead on adapters that do not fill the
// slot.
BOOLEAN HuxCheckIfPhyResetIsBlocked(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncCheckIfPhyResetIsBlocked, 0, Handle);
}
