// Adapter start, reset and PHY reset with the user's event callbacks and the
// reset delay, LED blinking with its software fallback, the link-mode
// registry, the LAN port and the MSI and MSI-X calls.
#include <cstring>

#include "device_i.h"
#include "device_i_dispatch.h"

namespace {

// Log mask shared by the callback, adapter reset and PHY reset messages; HuxResetLink prints under
// masks of its own.
constexpr UINT32 kControlMask = 0x10800;

// Runs the callback the user registered for the event, if any.
void RunEventCallback(HUX_ADAPTER_HANDLE Handle, UINT32 Index, const char* Line) {
    // Precondition: Index is below HUX_EVENT_CALLBACK_COUNT. The callers here pass the fixed event
    // constants, while indexes that come from the user are checked at registration.
    const HUX_EVENT_CALLBACK_STRUCTURE& entry = Handle->EventCallbacks[Index];
    // A null callback marks an event nobody listens to; HuxUnregisterEventCallback puts an entry
    // back into this state.
    if (entry.Callback == nullptr)
        return;
    HuxMaskedDebugPrint(kControlMask, "%s", Line);
    entry.Callback(entry.Context);
}

// A unit call: the slot, then on success the event callback of its entry.
template <typename Slot>
HUX_STATUS CallAndNotify(HUX_ADAPTER_HANDLE Handle, Slot HUX_NDI_FUNCTION_TABLE::*Member, UINT32 Index,
                         BOOLEAN Enable) {
    // Member selects the table slot, so one body serves both the transmit and the receive unit.
    // The handle is checked first because the slot and the callback entry are both read through
    // it.
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Enable goes only to the slot. The user's callback receives just its context, and it runs
    // after a successful disable as well as after a successful enable.
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.*Member, HUX_NOT_IMPLEMENTED, Handle, Enable);
    if (status != 0)
        return status;
    RunEventCallback(Handle, Index, "Calling user-registered start event callback.\n");
    return HUX_SUCCESS;
}

} // namespace

// Starts the adapter through the module's slot and tells the user afterwards. An empty slot
// answers HUX_NOT_IMPLEMENTED, which is non-zero, so in that case the callback does not run.
HUX_STATUS HuxStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncStartAdapter, HUX_NOT_IMPLEMENTED, Handle);
    if (status != 0)
        return status;
    RunEventCallback(Handle, HUX_EVENT_CALLBACK_START, "Calling user-registered start event callback.\n");
    return HUX_SUCCESS;
}

HUX_STATUS HuxSetTransmitUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return CallAndNotify(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncSetTransmitUnit, HUX_EVENT_CALLBACK_TX_UNIT, Enable);
}

HUX_STATUS HuxSetReceiveUnit(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    return CallAndNotify(Handle, &HUX_NDI_FUNCTION_TABLE::HuxFuncSetReceiveUnit, HUX_EVENT_CALLBACK_RX_UNIT, Enable);
}

// Resets through the module's slot, runs the user's callback on success and then waits ResetDelay
// milliseconds. The callback therefore runs before the wait, and must not count on the delay
// having passed.
HUX_STATUS HuxResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kControlMask, "Entering HuxResetAdapter\n");
    // Without a valid handle there is no ResetDelay to read, so this path leaves before the wait
    // but still logs the closing line.
    if (!_HuxIsHandleValid(Handle)) {
        HuxMaskedDebugPrint(kControlMask, "HuxResetAdapter completed\n");
        return HUX_ADAPTER_HANDLE_INVALID;
    }
    // The status is kept, not returned at once, because the wait below has to follow a failed
    // reset and an empty slot too.
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncResetAdapter, HUX_NOT_IMPLEMENTED, Handle);
    if (status == 0)
        RunEventCallback(Handle, HUX_EVENT_CALLBACK_RESET, "Calling user-registered reset event callback.\n");
    // The wait follows every reset, successful or not.
    HuxDelayMilliseconds(Handle->ResetDelay);
    HuxMaskedDebugPrint(kControlMask, "HuxResetAdapter completed\n");
    return status;
}

// Unlike HuxResetAdapter, this runs no user callback, and it waits ResetDelay only when the slot
// reports success; a failed PHY reset returns at once.
HUX_STATUS HuxResetPhy(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kControlMask, "Entering HuxResetPhy\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status = hux::CallSlot(Handle->NdiFunctions.HuxFuncResetPhy, HUX_NOT_IMPLEMENTED, Handle);
    if (status == 0) {
        HuxDelayMilliseconds(Handle->ResetDelay);
        HuxMaskedDebugPrint(kControlMask, "HuxResetPhy completed\n");
    }
    return status;
}

// LinkSettings and LinkState are handed to the slot as they come, without a null check here, so
// their rules are those of the module's slot.
HUX_STATUS HuxResetLink(HUX_ADAPTER_HANDLE Handle, HUX_LINK_SETTINGS* LinkSettings, HUX_LINK_STATE* LinkState) {
    HuxMaskedDebugPrint(0x11000, "Entering HuxResetLink\n");
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncResetLink, HUX_NOT_IMPLEMENTED, Handle, LinkSettings, LinkState);
    // The wait depends on the delay alone and not on status, so a failed link reset is followed by
    // it too. A delay of 0 skips both the log line and the wait.
    if (Handle->ResetDelay != 0) {
        HuxMaskedDebugPrint(0x1000, "Delaying %d milliseconds requested by HuxSetResetDelay\n",
                            static_cast<int>(Handle->ResetDelay));
        HuxDelayMilliseconds(Handle->ResetDelay);
    }
    return status;
}

// Stores the wait that HuxResetAdapter, HuxResetPhy and HuxResetLink apply after their slot call.
// The value has no upper bound here, and each of those calls blocks for its full length. A bad
// handle is answered with HUX_INVALID_PARAMETER, not with the handle status.
HUX_STATUS HuxSetResetDelay(HUX_ADAPTER_HANDLE Handle, UINT32 Milliseconds) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    Handle->ResetDelay = Milliseconds;
    return HUX_SUCCESS;
}

// Each event has one entry, so a second registration for the same Index replaces the first. The
// Context pointer is stored as given and passed back on each event, so what it points to must stay
// alive until the entry is replaced or unregistered.
HUX_STATUS HuxRegisterEventCallback(HUX_ADAPTER_HANDLE Handle, HUX_TIMER_CALLBACK Callback, UINT32 Index,
                                    void* Context) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // A null callback is refused because null means "none" in the table; removal goes through
    // HuxUnregisterEventCallback. The index check keeps the writes below inside the array.
    if (Callback == nullptr || Index >= HUX_EVENT_CALLBACK_COUNT)
        return HUX_INVALID_PARAMETER;
    Handle->EventCallbacks[Index].Callback = Callback;
    Handle->EventCallbacks[Index].Context = Context;
    return HUX_SUCCESS;
}

// Clearing an entry that holds no callback is not an error: it is simply set to null again and the
// call succeeds.
HUX_STATUS HuxUnregisterEventCallback(HUX_ADAPTER_HANDLE Handle, UINT32 Index) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    if (Index >= HUX_EVENT_CALLBACK_COUNT)
        return HUX_INVALID_PARAMETER;
    Handle->EventCallbacks[Index].Callback = nullptr;
    Handle->EventCallbacks[Index].Context = nullptr;
    return HUX_SUCCESS;
}

HUX_STATUS HuxBlinkAdapterLed(HUX_ADAPTER_HANDLE Handle, UINT32 TimeInterval, UINT32 BlinkInterval) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    // The module's own blinking wins when it answers anything but HUX_NOT_IMPLEMENTED, including
    // an error. The software loop is used for an empty slot or that one status.
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncBlinkAdapterLed, status, Handle, TimeInterval, BlinkInterval))
        return status;
    // Software blinking: the LED changes state every BlinkInterval
    // milliseconds, starting with off, for TimeInterval seconds.
    status = (TimeInterval == 0 || BlinkInterval == 0) ? HUX_NOT_IMPLEMENTED : HUX_SUCCESS;
    // Seconds become milliseconds in 64 bits, since a TimeInterval above 4294967 times 1000 would
    // overflow 32 bits.
    const UINT64 total = static_cast<UINT64>(TimeInterval) * 1000u;
    if (status == HUX_SUCCESS && total != 0) {
        // With TimeInterval 1 and BlinkInterval 300, total is 1000: the LED is set off, on, off,
        // on, and the loop ends after the fourth wait because 4 * 300 = 1200 reaches 1000. Whole
        // steps are waited, so the blinking can run past the requested time by less than one
        // BlinkInterval. The caller is blocked throughout.
        for (UINT64 k = 0;; ++k) {
            (void)HuxToggleAdapterLed(Handle, static_cast<BOOLEAN>(k & 1));
            HuxDelayMilliseconds(BlinkInterval);
            if ((k + 1) * BlinkInterval >= total)
                break;
        }
    }
    (void)HuxToggleAdapterLed(Handle, FALSE);
    return status;
}

// ---------------------------------------------------------------------------
// Link modes
// ---------------------------------------------------------------------------

HUX_LINK_MODE _HuxMakeLinkMode(HUX_LINK_MODE Value, const CHAR* Name) {
    // The scan goes on after a free entry is found, because the value may already be registered
    // further along; stopping early could enter it twice.
    HUX_LINK_MODE_ENTRY* free_entry = nullptr;
    for (HUX_LINK_MODE_ENTRY& entry : Global_LinkModeStruct) {
        if (entry.Used) {
            if (entry.Value == Value)
                return Value;
        } else if (free_entry == nullptr) {
            free_entry = &entry;
        }
    }
    // With the table full the value is still returned, but it has no entry, so
    // HuxGetLinkModeString finds no name for it. For a value already registered the first name
    // stays and the new one is ignored.
    if (free_entry != nullptr) {
        free_entry->Used = TRUE;
        free_entry->Value = Value;
        // A name longer than the field is cut so that it stays terminated.
        std::memset(free_entry->Name, 0, sizeof(free_entry->Name));
        if (Name != nullptr)
            std::strncpy(free_entry->Name, Name, sizeof(free_entry->Name) - 1);
    }
    return Value;
}

const CHAR* HuxGetLinkModeString(HUX_LINK_MODE Value) {
    // Entries are filled from the front and _HuxMakeLinkMode does not free them, so the first
    // unused entry ends the list. Code that cleared an entry in the middle would hide those behind
    // it.
    for (const HUX_LINK_MODE_ENTRY& entry : Global_LinkModeStruct) {
        if (!entry.Used)
            break;
        // The caller gets a pointer into the global table, not a copy, and must not free it.
        if (entry.Value == Value)
            return entry.Name;
    }
    return nullptr;
}

HUX_LINK_MODE HuxGetLinkMode(HUX_ADAPTER_HANDLE Handle) {
    // Registers 0 as the unknown mode before the handle check, so that even a bad handle yields a
    // mode that has a name.
    const HUX_LINK_MODE unknown = _HuxMakeLinkMode(0, "Unknown");
    if (!_HuxIsHandleValid(Handle))
        return unknown;
    // An empty slot and a slot that answers "unknown" look the same here, and both lead to the
    // guess from the media type.
    const HUX_LINK_MODE mode = hux::CallSlot(Handle->NdiFunctions.HuxFuncGetLinkMode, unknown, Handle);
    if (mode != unknown)
        return mode;
    switch (HuxGetMediaType(Handle)) {
    case HUX_MEDIA_TYPE_COPPER:
        return _HuxMakeLinkMode(2, "Copper");
    case HUX_MEDIA_TYPE_FIBER:
        return _HuxMakeLinkMode(1, "Fiber");
    case HUX_MEDIA_TYPE_INTERNAL_SERDES:
        return _HuxMakeLinkMode(4, "SerDes");
    default:
        return unknown;
    }
}

// Count works both ways: it brings the number of modes the caller has room for and returns the
// number the slot reported. A call with a null Modes is the way to ask for that number; it answers
// HUX_NOT_ENOUGH_SPACE with Count filled in.
HUX_STATUS HuxGetSupportedLinkModes(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE* Modes, UINT32* Count) {
    if (Count == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The caller's number is saved first, because Count is cleared and then overwritten by the
    // slot.
    const UINT32 wanted = *Count;
    *Count = 0;
    HUX_LINK_MODE list[HUX_LINK_MODE_ENTRIES] = {};
    const HUX_STATUS status =
        hux::CallSlot(Handle->NdiFunctions.HuxFuncGetSupportedLinkModes, HUX_NOT_IMPLEMENTED, Handle, list, Count);
    // The numbers must be equal, so room to spare is refused as well. If the caller brings 3 and
    // the slot reports 5, nothing is copied and Count returns 5 for the next try.
    if (wanted != *Count || Modes == nullptr)
        return HUX_NOT_ENOUGH_SPACE;
    // A slot reports at most 128 modes; more are not copied.
    const UINT32 copied = wanted < HUX_LINK_MODE_ENTRIES ? wanted : HUX_LINK_MODE_ENTRIES;
    std::memcpy(Modes, list, copied * sizeof(HUX_LINK_MODE));
    return status;
}

HUX_STATUS HuxSetLinkMode(HUX_ADAPTER_HANDLE Handle, HUX_LINK_MODE LinkMode) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // Setting the mode already in use succeeds without touching the hardware slot.
    if (LinkMode == HuxGetLinkMode(Handle))
        return HUX_SUCCESS;
    // First the number of supported modes, then the modes themselves.
    UINT32 count = 0;
    (void)HuxGetSupportedLinkModes(Handle, nullptr, &count);
    HUX_LINK_MODE none = 0;
    // With no modes reported, list points at a local dummy. It has to be non-null, since a null
    // list would make the second query answer HUX_NOT_ENOUGH_SPACE instead of the slot's own
    // status.
    HUX_LINK_MODE* list = &none;
    if (count != 0) {
        list = static_cast<HUX_LINK_MODE*>(HUX_ALLOC(count * sizeof(HUX_LINK_MODE)));
        if (list == nullptr)
            return HUX_RESOURCE_ALLOCATION_FAILED;
    }
    UINT32 fetched = count;
    HUX_STATUS status = HuxGetSupportedLinkModes(Handle, list, &fetched);
    if (count != 0 && status == 0) {
        for (UINT32 i = 0; i < count; ++i) {
            // The slot is called only for a mode found in the supported list, and its answer then
            // replaces the status of the query.
            if (list[i] == LinkMode) {
                status = hux::CallSlot(Handle->NdiFunctions.HuxFuncSetLinkMode, HUX_NOT_IMPLEMENTED, Handle, LinkMode);
                break;
            }
        }
    }
    // The dummy lives on the stack, so only a list that came from HUX_ALLOC is freed.
    if (list != &none)
        HUX_FREE(list);
    return status;
}

// Returns 0 for a bad handle, which callers cannot tell from a real port 0. In the fallback a
// location byte of 0x40 gives port 2.
UINT32 HuxGetLanPort(HUX_ADAPTER_HANDLE Handle) {
    if (!_HuxIsHandleValid(Handle))
        return 0;
    if (Handle->NdiFunctions.HuxFuncGetLanPort != nullptr)
        return Handle->NdiFunctions.HuxFuncGetLanPort(Handle);
    // The PCI function number: the high three bits of the location's second
    // byte.
    return Handle->DeviceLocation.Bytes[1] >> 5;
}

// ---------------------------------------------------------------------------
// MSI and MSI-X
// ---------------------------------------------------------------------------

HUX_STATUS HuxGetMsiCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* MessageCount, BOOLEAN* Enabled) {
    if (MessageCount == nullptr || Enabled == nullptr)
        return HUX_INVALID_PARAMETER;
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    HUX_STATUS status;
    // When the slot does not answer, both outputs are cleared below, so the caller sees zero
    // messages and "not enabled" whatever the slot may have written.
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetMsiCapabilities, status, Handle, MessageCount, Enabled))
        return status;
    *MessageCount = 0;
    *Enabled = FALSE;
    return HUX_NOT_IMPLEMENTED;
}

HUX_STATUS HuxGetMsiXCapabilities(HUX_ADAPTER_HANDLE Handle, UINT32* InterruptMask, HUX_PHYSICAL_ADDRESS* TableBar,
                                  UINT32* TableOffset, UINT32* CapabilityOffset, BOOLEAN* Present) {
    // All five outputs are required, and a bad handle shares their status, unlike in
    // HuxGetMsiCapabilities.
    if (InterruptMask == nullptr || TableBar == nullptr || TableOffset == nullptr || CapabilityOffset == nullptr ||
        Present == nullptr || !_HuxIsHandleValid(Handle))
        return HUX_INVALID_PARAMETER;
    HUX_STATUS status;
    if (hux::SlotAnswered(Handle->NdiFunctions.HuxFuncGetMsiXCapabilities, status, Handle, InterruptMask, TableBar,
                          TableOffset, CapabilityOffset, Present))
        return status;
    *InterruptMask = 0;
    *TableBar = 0;
    *TableOffset = 0;
    *CapabilityOffset = 0;
    *Present = FALSE;
    return HUX_NOT_IMPLEMENTED;
}

namespace {

// 0 when the dword lies inside the adapter's MSI-X window, else the answer.
HUX_STATUS CheckMsixIndex(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex) {
    // The size is in bytes while the index counts dwords. With a size of 0x100, index 63 gives
    // offset 252 and passes, and 64 gives 256 and is refused. In 32 bits, index 0x40000000 times 4
    // would become 0 and pass.
    const UINT32 size = HuxGetMsixMemorySize(Handle);
    if (size == 0)
        return HUX_NOT_IMPLEMENTED;
    // The byte offset is computed wide so that a large index cannot wrap
    // into the window.
    if (static_cast<UINT64>(DwordIndex) * 4u >= size)
        return HUX_INVALID_PARAMETER;
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS HuxReadMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32* Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The window is checked before Value, so an adapter without MSI-X memory answers
    // HUX_NOT_IMPLEMENTED even when Value is null.
    const HUX_STATUS check = CheckMsixIndex(Handle, DwordIndex);
    if (check != 0)
        return check;
    if (Value == nullptr)
        return HUX_INVALID_PARAMETER;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncReadMsixMemory32, HUX_NOT_IMPLEMENTED, Handle, DwordIndex, Value);
}

HUX_STATUS HuxWriteMsixMemory32(HUX_ADAPTER_HANDLE Handle, UINT32 DwordIndex, UINT32 Value) {
    if (!_HuxIsHandleValid(Handle))
        return HUX_ADAPTER_HANDLE_INVALID;
    // The same window check as for reads, made before the slot is called, so an index outside the
    // window does not reach the module.
    const HUX_STATUS check = CheckMsixIndex(Handle, DwordIndex);
    if (check != 0)
        return check;
    return hux::CallSlot(Handle->NdiFunctions.HuxFuncWriteMsixMemory32, HUX_NOT_IMPLEMENTED, Handle, DwordIndex, Value);
}
