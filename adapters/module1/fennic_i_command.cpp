// The 100-megabit family's command unit: controller commands, the command
// block ring's protocol (every command is a block filled in place, marked
// to suspend, the block before it released and the unit resumed), the
// configure byte map, and the start, stop, reset and hardware reset.
#include <cstring>

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

// Commands reach the controller by two paths: a one-byte register write through
// _HuxFennicCsrIssueCommand, and ring blocks that _HuxFennicExecuteCb fills through a builder
// callback. CbToSend is the next block to fill, and CbToCleanUp bounds the free ones. A start
// points both at the ring head, issues a first block that parks the unit, then sends the station
// address and the configure bytes. CommandUnitRunning gates the ring path, AdapterStarted makes a
// repeated start return at once, and HardwareResetDone spares a start the hardware reset. Edits to
// ConfigByteMap stay in host memory until a configure block is sent.
constexpr UINT32 kCommandMask = 0x20;
constexpr UINT32 kStartMask = 0x200;
constexpr UINT32 kConfigureMask = 0x800;

// An invalid handle becomes a null pointer, which callers pass on to FennicInterfaceOf and catch
// by testing its result.
HUX_ADAPTER_STRUCTURE* Resolve(HUX_ADAPTER_HANDLE Handle) {
    return _HuxIsHandleValid(Handle) ? _HuxHandleToStructurePtr(Handle) : nullptr;
}

// Free blocks: the steps from CbToSend forward to the block before
// CbToCleanUp (a fresh ring of n has n - 1).
UINT32 FreeBlocks(const HUX_PELK_INTERFACE* Pelk) {
    // A ring that was never set up or has been freed counts as having no room, so callers refuse
    // instead of walking null links.
    if (Pelk->CbToSend == nullptr || Pelk->CbToCleanUp == nullptr)
        return 0;
    // The walk stops one block short of CbToCleanUp, so equal pointers mean an empty ring and not
    // a full one. With 8 blocks and both pointers on block 0, last is block 7 and the count is 7;
    // after one command CbToSend is block 1 and the count is 6.
    const PELK_CB* last = Pelk->CbToCleanUp->Previous;
    UINT32 count = 0;
    // The cap of 0x10000 steps ends the walk even if the links never lead to last.
    for (const PELK_CB* block = Pelk->CbToSend; block != last && count < 0x10000u; block = block->Next)
        ++count;
    return count;
}

// One host copy of a command block, freed with the scope.
struct BlockCopy {
    // The allocation may fail, so users test block before the first fetch or store. Copying is
    // deleted because two owners would free the same memory.
    PELK_COMMAND_BLOCK* block = static_cast<PELK_COMMAND_BLOCK*>(HUX_ALLOC(sizeof(PELK_COMMAND_BLOCK)));
    ~BlockCopy() { HUX_FREE(block); }
    BlockCopy() = default;
    BlockCopy(const BlockCopy&) = delete;
    BlockCopy& operator=(const BlockCopy&) = delete;
    // Ring blocks are reached through their kernel address, so they are read and written by
    // whole-block copies and not through a pointer. A change made to the host copy has no effect
    // on the ring until store runs.
    void fetch(const PELK_CB* element) { (void)HuxKtoUMemcpy(block, element->KernelVirtual, sizeof(*block)); }
    void store(const PELK_CB* element) { (void)HuxUtoKMemcpy(element->KernelVirtual, block, sizeof(*block)); }
};

// The configure defaults, byte 0 by MAC type.
constexpr UINT8 kConfigureDefaults[32] = {0x16, 0x08, 0x00, 0x00, 0x00, 0x00, 0x32, 0x07, 0x01, 0x00, 0x2B,
                                          0x00, 0x60, 0x00, 0xF2, 0x49, 0x00, 0x40, 0xF2, 0x80, 0x3F, 0x05};

} // namespace

UINT32 _HuxFennicFreeCommandBlocks(const HUX_PELK_INTERFACE* Pelk) { return FreeBlocks(Pelk); }

// ---- controller commands -------------------------------------------------------------------

HUX_STATUS _HuxFennicCsrIssueCommand(HUX_ADAPTER_HANDLE Handle, UINT8 Command, UINT32 GeneralPointer) {
    // The command byte reads back as zero once the controller has taken the previous command. The
    // wait is at most 100 polls 5 us apart, about 500 us plus the register reads.
    for (UINT32 attempt = 0; attempt < 100; ++attempt) {
        // Starting at 0xFF makes a read that stores nothing look like a busy controller, so no
        // command is written on the strength of it.
        UINT8 pending = 0xFF;
        (void)HuxReadMacRegister8(Handle, kCommandByte, &pending);
        if (pending == 0) {
            // The pointer goes in before the command byte, since writing the command is what makes
            // the controller use it. A pointer of 0 leaves the register as it stands.
            if (GeneralPointer != 0)
                (void)HuxWriteMacRegister32(Handle, kGeneralPointer, GeneralPointer);
            (void)HuxWriteMacRegister8(Handle, kCommandByte, Command);
            return HUX_SUCCESS;
        }
        HuxDelayMicroseconds(5);
    }
    HuxMaskedDebugPrint(kCommandMask, "Command failed and timed out (this should not happen)\n");
    return kTimeout;
}

UINT8 _HuxFennicGetCommandUnitStatus(HUX_ADAPTER_HANDLE Handle) {
    UINT8 status = 0;
    (void)HuxReadMacRegister8(Handle, kStatus, &status);
    // Keeps the top two bits, the command unit's state. Callers compare the result with 0, which
    // means idle.
    return static_cast<UINT8>(status & 0xC0u);
}

// ---- the command block ring ------------------------------------------------------------------

HUX_STATUS _HuxFennicCleanCb(PELK_COMMAND_BLOCK* Block) {
    // The link chains this block to the next one in the ring, so it has to survive the wipe;
    // losing it would lead the controller to address 0.
    const UINT32 link = Block->Header.Link;
    std::memset(Block, 0, sizeof(*Block));
    Block->Header.Link = link;
    Block->Transmit.TbdArray = 0xFFFFFFFFu;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicExecuteCb(HUX_ADAPTER_HANDLE Handle, void* Data, UINT32 Length, HUX_MORVICK_CONFIG_FUNC Builder) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (!pelk->CommandUnitRunning) {
        HuxMaskedDebugPrint(kCommandMask, "_HuxFennicExecuteCb: Command issued when cmd unit not running\n");
        return kStartRequired;
    }
    // A ring freed under a running unit stops the unit first, so a unit
    // that runs has its ring; the check stays for any other road.
    if (pelk->CbToSend == nullptr)
        return kResourceUnavailable;
    // The builder's address tells a frame from a control command. Frames need 3 free blocks and
    // other commands 2, so with exactly 2 left a transmit is refused while a configure or disable
    // command still gets through.
    const bool transmit = Builder == _HuxFennicTransmitFrame;
    const UINT32 free = FreeBlocks(pelk);
    if (free < (transmit ? 3u : 2u)) {
        // A full ring is reported in the debug output for control commands alone; a refused
        // transmit returns the same status silently.
        if (!transmit)
            HuxMaskedDebugPrint(kCommandMask, "_HuxFennicExecuteCb: No resources - ResourceCount = %d\n",
                                static_cast<int>(free));
        return kResourceUnavailable;
    }
    BlockCopy current;
    BlockCopy previous;
    // Both copies are secured before the ring is touched, so running out of memory leaves the
    // blocks and CbToSend unchanged.
    if (current.block == nullptr || previous.block == nullptr) {
        HuxMaskedDebugPrint(0xA00000, "_HuxFennicExecuteCb: Memory allocation failed\n");
        return kAllocationFailed;
    }
    PELK_CB* element = pelk->CbToSend;
    element->TxBytes = 0;
    // The block is fetched before the builder runs so that fields the builder does not set, above
    // all the link to the next block, are written back unchanged.
    current.fetch(element);
    (void)Builder(Handle, current.block, Data, Length);
    // The suspend bit is added after the builder, because the builders shown assign the whole
    // command word and would erase it.
    current.block->Header.Command |= kCbSuspend;
    current.store(element);
    // The unit is parked on the previous block. Its suspend bit may go only after the new block is
    // stored complete with its own, otherwise the unit could run on into a half-filled block.
    previous.fetch(element->Previous);
    previous.block->Header.Command &= static_cast<UINT16>(~kCbSuspend);
    previous.store(element->Previous);
    const HUX_STATUS status = _HuxFennicCsrIssueCommand(Handle, kCuResume, 0);
    // CbToSend advances even if the resume timed out, because the block is already part of the
    // released chain by then; the status still tells the caller.
    pelk->CbToSend = element->Next;
    return status;
}

HUX_STATUS _HuxFennicIssueFirstCb(HUX_ADAPTER_HANDLE Handle) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    if (pelk->CbToSend == nullptr)
        return kResourceUnavailable;
    const UINT32 free = FreeBlocks(pelk);
    // The same floor of 2 free blocks as for control commands. During a start this block, the
    // station address and the configure command take one each, so with nothing reclaimed in
    // between a ring of n must satisfy n - 3 >= 2, that is n of at least 5.
    if (free < 2) {
        HuxMaskedDebugPrint(kCommandMask, "_HuxFennicExecuteCb: ResourceCount = %d\n", static_cast<int>(free));
        return kResourceUnavailable;
    }
    BlockCopy copy;
    if (copy.block == nullptr) {
        HuxMaskedDebugPrint(kCommandMask, "_HuxFennicExecuteCb: Failed to allocate memory\n");
        return kAllocationFailed;
    }
    PELK_CB* element = pelk->CbToSend;
    copy.fetch(element);
    // The command word holds nothing but the suspend flag, so the block carries no work. It gives
    // the unit a place to park, from which _HuxFennicExecuteCb can release and resume it.
    copy.block->Header.Command = kCbSuspend;
    copy.store(element);
    // Start, unlike resume, hands over an address: the block's physical one, cut to the 32 bits
    // the pointer register takes.
    const HUX_STATUS status = _HuxFennicCsrIssueCommand(Handle, kCuStart, static_cast<UINT32>(element->KernelPhysical));
    pelk->CbToSend = element->Next;
    pelk->CommandUnitRunning = TRUE;
    return status;
}

// ---- builders ----------------------------------------------------------------------------------

HUX_STATUS _HuxFennicSetupConfigureCb(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void*, UINT32) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Handle);
    if (pelk == nullptr)
        return kHandleInvalid;
    Block->Header.Command = kCbConfigure;
    // The map is copied as it stands at this moment, so edits have to be made before the command
    // is issued.
    std::memcpy(Block->Body, &pelk->ConfigByteMap, sizeof(pelk->ConfigByteMap));
    // Remembers byte 16 of the map just sent, which _HuxFennicGetFlowControlPauseTime later
    // reports.
    pelk->PauseTime = reinterpret_cast<const UINT8*>(&pelk->ConfigByteMap)[16];
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicSetupMacAddress(HUX_ADAPTER_HANDLE Handle, PELK_COMMAND_BLOCK* Block, void* Data, UINT32 Length) {
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    // Data may be null, which leaves the body as it was fetched. A longer buffer is cut to the
    // size of the body, so the copy cannot run past the block.
    Block->Header.Command = kCbStationAddress;
    if (Data != nullptr)
        std::memcpy(Block->Body, Data, Length < sizeof(Block->Body) ? Length : sizeof(Block->Body));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicDisableCommandUnit(HUX_ADAPTER_HANDLE, PELK_COMMAND_BLOCK* Block, void*, UINT32) {
    // End-of-list is the whole command here; _HuxFennicExecuteCb still adds the suspend flag
    // before the block is stored.
    Block->Header.Command = kCbEndOfList;
    return HUX_SUCCESS;
}

// ---- the configure byte map ----------------------------------------------------------------------

void _HuxFennicSetConfigDefaults(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr)
        return;
    HuxMaskedDebugPrint(kConfigureMask, "Setup default config byte map\n");
    auto* bytes = reinterpret_cast<UINT8*>(&pelk->ConfigByteMap);
    // The whole map is replaced, so loopback, duplex and flow control edits made before a start
    // are lost. _HuxFennicResetLink therefore starts the adapter first and edits the map
    // afterwards.
    std::memcpy(bytes, kConfigureDefaults, sizeof(kConfigureDefaults));
    // Has to follow the copy, which would overwrite it. MAC types below 0x10008 get 22 bytes, the
    // others 24.
    pelk->ConfigByteMap.ByteCount = adapter->HuxMacType < 0x10008 ? 22 : 24;
}

namespace {

// Both byte-map calls' checks; 0 lets the copy go on.
HUX_STATUS CheckByteMapBuffer(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size) {
    if (FennicInterfaceOf(Resolve(Handle)) == nullptr)
        return kHandleInvalid;
    if (Size == nullptr)
        return HUX_INVALID_PARAMETER;
    // The size is judged before the buffer pointer, so a caller can pass a null buffer with a size
    // of 0 and learn the size needed. Size is written in this case alone.
    if (*Size < sizeof(PELK_CONFIGURE)) {
        *Size = sizeof(PELK_CONFIGURE);
        return kNotEnoughSpace;
    }
    if (Buffer == nullptr)
        return kHandleInvalid;
    return HUX_SUCCESS;
}

} // namespace

HUX_STATUS _HuxFennicGetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size) {
    const HUX_STATUS checked = CheckByteMapBuffer(Handle, Buffer, Size);
    if (checked != 0)
        return checked;
    std::memcpy(Buffer, &FennicInterfaceOf(Handle)->ConfigByteMap, sizeof(PELK_CONFIGURE));
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicSetConfigurationByteMap(HUX_ADAPTER_HANDLE Handle, UINT8* Buffer, UINT32* Size) {
    const HUX_STATUS checked = CheckByteMapBuffer(Handle, Buffer, Size);
    if (checked != 0)
        return checked;
    // The map is changed before the command is tried. If the command is refused, the new bytes
    // stay in the map and go out with the next configure block, unless a start puts the defaults
    // back first.
    std::memcpy(&FennicInterfaceOf(Handle)->ConfigByteMap, Buffer, sizeof(PELK_CONFIGURE));
    HuxMaskedDebugPrint(kConfigureMask, "_HuxFennicSetConfigurationByteMap: issuing configure command\n");
    return _HuxFennicExecuteCb(Handle, nullptr, 0, _HuxFennicSetupConfigureCb);
}

void _HuxFennicDebugPrintConfigByteMap(HUX_ADAPTER_STRUCTURE* Adapter) {
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Adapter);
    if (pelk == nullptr || !_HuxDebugMaskActive(0x1800))
        return;
    HuxMaskedDebugPrint(0x1800, "Printing configuration byte map\n");
    const auto* bytes = reinterpret_cast<const UINT8*>(&pelk->ConfigByteMap);
    // Four lines of eight bytes cover 32 bytes; the third line, for instance, starts at byte 16
    // and is labelled 0x10.
    for (UINT32 line = 0; line < 4; ++line) {
        const UINT8* b = bytes + 8 * line;
        HuxMaskedDebugPrint(0x1800, "0x%02X: %02X %02X %02X %02X %02X %02X %02X %02X \n", 8 * line, b[0], b[1], b[2],
                            b[3], b[4], b[5], b[6], b[7]);
    }
}

// ---- hardware reset, start, stop and reset ------------------------------------------------------

void _HuxIRuddominInitMdiX(HUX_ADAPTER_STRUCTURE* Adapter) {
    if (Adapter->VendorInfo.Revision <= 14)
        return;
    UINT16 word = 0;
    UINT16 mdix = 0;
    (void)HuxReadEeprom16(Adapter, 3, &word);
    (void)HuxReadPhyRegister16(Adapter, 28, &mdix);
    // Copies bit 7 of EEPROM word 3 into bit 7 of PHY register 28 and keeps the other bits: a word
    // of 0x0080 and a register of 0x0003 give 0x0083.
    mdix = static_cast<UINT16>((mdix & ~0x0080u) | (word & 0x0080u));
    (void)HuxWritePhyRegister16(Adapter, 28, mdix);
}

void _HuxFennicHardwareReset(HUX_ADAPTER_HANDLE Handle) {
    HUX_ADAPTER_STRUCTURE* adapter = Resolve(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr)
        return;
    HuxMaskedDebugPrint(kStartMask, "Resetting the hardware\n");
    // For these PHYs bit 3 of the general control register is raised and dropped again, with 100
    // ms after each edge, before the PHY is addressed below.
    if (IsOutsideVendorPhy(_HuxFennicGetPhyId(Handle))) {
        UINT8 control = 0;
        (void)HuxReadMacRegister8(Handle, kGeneralControl, &control);
        (void)HuxWriteMacRegister8(Handle, kGeneralControl, static_cast<UINT8>(control | 0x08u));
        HuxDelayMilliseconds(100);
        (void)HuxWriteMacRegister8(Handle, kGeneralControl, static_cast<UINT8>(control & ~0x08u));
        HuxDelayMilliseconds(100);
    }
    HuxMaskedDebugPrint(kStartMask, "Resetting the PHY\n");
    (void)HuxWritePhyRegister16(Handle, 0, 0x9000);
    HuxMaskedDebugPrint(kStartMask, "Put CU and RU into selective reset\n");
    (void)HuxWriteMacRegister32(Handle, kPort, 2);
    // The selective reset quiets the two units before the full software reset that follows, and
    // both get 20 us to take effect before the next register access.
    HuxDelayMicroseconds(20);
    HuxMaskedDebugPrint(kStartMask, "Write the software reset port command to CSR register\n");
    (void)HuxWriteMacRegister32(Handle, kPort, 0);
    HuxDelayMicroseconds(20);
    HuxMaskedDebugPrint(kStartMask, "Issue CUC load base and RUC load base commands\n");
    (void)_HuxFennicCsrIssueCommand(Handle, kCuLoadBase, 0);
    (void)_HuxFennicCsrIssueCommand(Handle, kRuLoadBase, 0);
    HuxMaskedDebugPrint(kStartMask, "Setup MDI/MDI-X mode\n");
    _HuxIRuddominInitMdiX(adapter);
    HuxMaskedDebugPrint(kStartMask, "Mask off interrupts - they were enabled after reset\n");
    (void)_HuxFennicSetInterrupts(Handle, FALSE);
    pelk->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    // Tells the next _HuxFennicStartAdapter to skip this routine. _HuxFennicStopAdapter leaves the
    // flag set, so a stop and start do not reset the hardware again.
    pelk->HardwareResetDone = TRUE;
}

HUX_STATUS _HuxFennicStartAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kStartMask, "Entering HuxFennicStartAdapter\n");
    if (!_HuxIsHandleValid(Handle))
        return kHandleInvalid;
    HUX_ADAPTER_STRUCTURE* adapter = _HuxHandleToStructurePtr(Handle);
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(adapter);
    if (pelk == nullptr || pelk->AdapterStarted)
        return HUX_SUCCESS;
    // Without its command block ring (opened without transmit and receive,
    // or the ring freed) the adapter cannot start: nothing is touched and
    // it stays not started.
    if (pelk->CbRingHead == nullptr)
        return kResourceUnavailable;
    _HuxFennicSetConfigDefaults(Handle);
    if (!pelk->HardwareResetDone)
        _HuxFennicHardwareReset(Handle);
    HuxMaskedDebugPrint(kStartMask, "Setup transmit and receive structures\n");
    _HuxFennicSetupTransmitStructures(adapter);
    _HuxFennicSetupReceiveStructures(adapter);
    // Both pointers return to the head, which makes the ring count as empty with all blocks but
    // one free, whatever was queued before.
    pelk->CbToSend = pelk->CbToCleanUp = pelk->CbRingHead;
    HUX_STATUS status = HUX_SUCCESS;
    // Stays true when the unit is already running and needs no first block, so the address and
    // configure commands are still sent.
    bool first_done = true;
    // A command unit the library no longer counts as running gets its first
    // block too: a stop or failed start whose disable command could not be
    // sent left it suspended on the ring, where no later command reaches it.
    if (_HuxFennicGetCommandUnitStatus(Handle) == 0 || !pelk->CommandUnitRunning) {
        HuxMaskedDebugPrint(kStartMask, "Command unit is idle, issue first CB\n");
        status = _HuxFennicIssueFirstCb(Handle);
        if (status != 0) {
            HuxMaskedDebugPrint(kStartMask, "_HuxFennicIssueFirstCb failed.\n");
            first_done = false;
        }
    }
    if (first_done) {
        HuxMaskedDebugPrint(kStartMask, "Reading MAC address\n");
        UINT8 mac[6] = {};
        status = HuxReadAdapterMacAddress(Handle, mac);
        if (status != 0) {
            HuxMaskedDebugPrint(kStartMask, "HuxFennicStartAdapter: HuxReadAdapterMacAddress failed.\n");
        } else {
            status = _HuxFennicExecuteCb(Handle, mac, sizeof(mac), _HuxFennicSetupMacAddress);
            if (status != 0)
                HuxMaskedDebugPrint(kStartMask, "_HuxFennicSetupMacAddress failed.\n");
            status = _HuxFennicExecuteCb(Handle, nullptr, 0, _HuxFennicSetupConfigureCb);
        }
    }
    // Only a start whose commands all went through marks the adapter
    // started: marked after a failure, the start asked again would answer
    // at once, with the station address or the configuration never given.
    // A failed start leaves the units off, as a stop does, so that the start
    // asked again begins on an idle command unit.
    if (status == HUX_SUCCESS) {
        pelk->AdapterStarted = TRUE;
    } else {
        (void)_HuxFennicSetReceiveUnit(Handle, FALSE);
        (void)_HuxFennicSetTransmitUnit(Handle, FALSE);
    }
    // Runs after a failed start too, and its result does not alter the status returned.
    HuxMaskedDebugPrint(kStartMask, "Clearing adapter stats\n");
    (void)_HuxFennicClearAdapterStatistics(Handle);
    return status;
}

HUX_STATUS _HuxFennicStopAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kStartMask, "Entering HuxFennicStopAdapter\n");
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    // _HuxFennicGetAdapterStatistics asks the controller for a dump only while AdapterStarted is
    // set, so the last update must come before the flags are cleared below.
    HuxMaskedDebugPrint(kStartMask, "Updating stats one last time\n");
    (void)HuxUpdateTxRxStatistics(Handle, TRUE, TRUE);
    HuxMaskedDebugPrint(kStartMask, "Disabling transmitter, receiver, and interrupts\n");
    (void)_HuxFennicSetReceiveUnit(Handle, FALSE);
    (void)_HuxFennicSetTransmitUnit(Handle, FALSE);
    (void)_HuxFennicSetInterrupts(Handle, FALSE);
    pelk->ReceiveUnitRunning = FALSE;
    // Cleared after the units are switched off, because _HuxFennicExecuteCb refuses any command
    // once this flag is down.
    pelk->CommandUnitRunning = FALSE;
    pelk->AdapterStarted = FALSE;
    return HUX_SUCCESS;
}

HUX_STATUS _HuxFennicResetAdapter(HUX_ADAPTER_HANDLE Handle) {
    HuxMaskedDebugPrint(kStartMask, "Entering _HuxFennicResetAdapter\n");
    HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Resolve(Handle));
    if (pelk == nullptr)
        return kHandleInvalid;
    (void)_HuxFennicStopAdapter(Handle);
    _HuxFennicHardwareReset(Handle);
    // The area is freed and allocated anew because _HuxFennicAllocateStatisticsArea returns early
    // when one exists. Only a fresh allocation sends the dump address, which the controller needs
    // again after its reset.
    _HuxFennicFreeStatisticsArea(Handle);
    (void)_HuxFennicAllocateStatisticsArea(Handle);
    // The stop cleared AdapterStarted, so this start does its full work, while HardwareResetDone
    // keeps it from resetting again and dropping the dump address just loaded.
    const HUX_STATUS started = _HuxFennicStartAdapter(Handle);
    (void)_HuxFennicSetInterrupts(Handle, FALSE);
    // An adapter opened without its rings has nothing to start, and its
    // reset is the hardware reset alone. With the rings, the reset is as
    // good as the start it ends with: a start that failed (a command the
    // controller never took, a unit that did not start) is the reset's
    // failure, not a success.
    if (pelk->CbRingHead == nullptr)
        return HUX_SUCCESS;
    return started;
}

// ---- interrupts and the Lostrevin enable -----------------------------------------------------------

HUX_STATUS _HuxFennicSetInterrupts(HUX_ADAPTER_HANDLE Handle, BOOLEAN Enable) {
    if (Resolve(Handle) == nullptr)
        return kHandleInvalid;
    UINT8 mask = 0;
    (void)HuxReadMacRegister8(Handle, kInterruptMask, &mask);
    // Bit 0 is a mask bit, so clearing it lets interrupts through. The other bits are kept, and
    // any Enable other than TRUE masks.
    mask = Enable == TRUE ? static_cast<UINT8>(mask & ~1u) : static_cast<UINT8>(mask | 1u);
    (void)HuxWriteMacRegister8(Handle, kInterruptMask, mask);
    return HUX_SUCCESS;
}

BOOLEAN _HuxFennicHasInterruptOccurred(HUX_ADAPTER_HANDLE Handle) {
    HuxDelayMicroseconds(20);
    UINT8 status = 0;
    (void)HuxReadMacRegister8(Handle, kInterruptStatus, &status);
    // Any set status bit counts. Nothing is written back, so acknowledging the interrupt is left
    // to the caller.
    return status != 0 ? TRUE : FALSE;
}

namespace {

void SetLostrevin(HUX_ADAPTER_HANDLE Handle, bool Enable) {
    UINT8 control = 0;
    (void)HuxReadMacRegister8(Handle, kGeneralControl, &control);
    const bool on = (control & 0x04u) != 0;
    // When the bit already has the wanted state, the idle wait and the register write are both
    // skipped.
    if (on == Enable)
        return;
    // Waits for an idle command unit before the bit changes, up to 100 polls 100 us apart, about
    // 10 ms. When the time runs out the bit is written all the same.
    for (UINT32 poll = 0; poll < 100; ++poll) {
        HuxDelayMicroseconds(100);
        if (_HuxFennicGetCommandUnitStatus(Handle) == 0)
            break;
    }
    control = Enable ? static_cast<UINT8>(control | 0x04u) : static_cast<UINT8>(control & ~0x04u);
    (void)HuxWriteMacRegister8(Handle, kGeneralControl, control);
}

} // namespace

void _HuxFennicEnableLostrevin(HUX_ADAPTER_HANDLE Handle) { SetLostrevin(Handle, true); }
void _HuxFennicDisableLostrevin(HUX_ADAPTER_HANDLE Handle) { SetLostrevin(Handle, false); }
