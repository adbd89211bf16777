// The diagnostic family of the 100-megabit adapters: the node's slot fill,
// the family's statistics slots, its adapter-specific set-up (the preferred
// loopback mode), default link settings, list of supported tests and the
// modem, DES and EEPROM answers.
#include "fennic_d.h"

#include "diag/brevdiag.h"
#include "diag/brevstatus.h"
#include "diag/engines/brevengines.h"
#include "diag/engines/brevfeatures.h"
#include "phytest/brevphytest.h"

#include "fennic_i.h"

using namespace hux_fennic;

namespace {

constexpr HUX_STATUS kNoModem = 0xC86B800Du;
constexpr UINT32 kModemWord = 10;
constexpr UINT8 kDesRegister = 29;
// The controllers with the PHY's cable diagnostics.
constexpr HUX_MAC_TYPE kCableMacFirst = 0x1000F, kCableMacLast = 0x10010;

// Both ends of the range count, so exactly 0x1000F and 0x10010 qualify. The function table and the
// list of supported tests both ask here, which keeps them in agreement.
bool HasCableDiagnostics(BREV_ADAPTER_NODE* Node) {
    const HUX_MAC_TYPE mac = HuxGetMacType(Node->AdapterHandle);
    return mac >= kCableMacFirst && mac <= kCableMacLast;
}

// A successful query is not enough: the flash must also report an address other than 0.
bool HasFlash(BREV_ADAPTER_NODE* Node) {
    HUX_FLASH_INFORMATION flash{};
    return HuxGetFlashInfoStructure(Node->AdapterHandle, &flash) == HUX_SUCCESS && flash.FlashAddress != 0;
}

UINT32 PhyId(BREV_ADAPTER_NODE* Node) {
    UINT32 id = 0;
    (void)HuxGetPhyId(Node->AdapterHandle, &id);
    return id;
}

} // namespace

const BREV_FENNIC_CABLE_ROUTINES Global_BrevFennicCableRoutines = {"_BrevFEGetCableQuality", "_BrevFETdrTest",
                                                                   _BrevFEGetCableQuality, _BrevFETdrTest};

// Negotiation is the default, so the forced setting stays 0. The advertised mask 15 sets the four
// lowest speed and duplex bits.
HUX_STATUS _BrevFennicGetDefaultLinkSettings(BREV_ADAPTER_NODE* Node, HUX_LINK_SETTINGS* LinkSettings) {
    (void)Node;
    LinkSettings->AutoNegEnabled = TRUE;
    LinkSettings->AutoNegAdvertisedSpeedDuplex = 15;
    LinkSettings->AutoNegAdvertisedFlowControl = HUX_FLOW_CONTROL_RX_PAUSE;
    LinkSettings->ForcedSpeedDuplex = 0;
    LinkSettings->LoopbackMode = HUX_LOOPBACK_MODE_NONE;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevFennicAllocateHwStats(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // The node keeps this block, which is sized for this family's statistics structure.
    Node->HardwareStats = HUX_ALLOC(sizeof(PELK_STATISTICS));
    return HUX_SUCCESS;
}

// Called after every frame a traffic engine sends. The command ring gives
// back the blocks the controller finished only when its free count is
// asked for, so the count is asked here too: without it a run stops with
// "resource unavailable" once the ring's blocks are used up.
HUX_STATUS _BrevFennicUpdateTxStats(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters) {
    (void)Parameters;
    UINT32 free_blocks = 0;
    (void)HuxGetTransmitResourceCount(Node->AdapterHandle, &free_blocks);
    (void)HuxUpdateTxRxStatistics(Node->AdapterHandle, TRUE, FALSE);
    // The counters were refreshed just above, so this is the controller's running total of good
    // frames and replaces the old figure instead of adding to it. Without an interface,
    // PacketsSent stays as it was.
    if (const HUX_PELK_INTERFACE* pelk = FennicInterfaceOf(Node->AdapterHandle))
        Node->DiagsStats.PacketsSent = pelk->Statistics.XmtGoodFrames;
    return HUX_SUCCESS;
}

// Collects the family's full statistics in a temporary block and passes on three of them; receive
// overruns are reported as missed packets.
HUX_STATUS _BrevFennicGetIeeeStats(BREV_ADAPTER_NODE* Node, BREV_IEEE_STATISTICS* Statistics) {
    auto* block = static_cast<PELK_STATISTICS*>(HUX_ALLOC(sizeof(PELK_STATISTICS)));
    if (block == nullptr)
        return kAllocationFailed;
    const HUX_STATUS status = HuxGetAdapterStatistics(Node->AdapterHandle, block, sizeof(PELK_STATISTICS));
    Statistics->GoodPacketsReceived = block->RcvGoodFrames;
    Statistics->CrcErrors = block->RcvCrcErrors;
    Statistics->MissedPackets = block->RcvOverrunErrors;
    // The status was saved earlier so that the block can be freed before returning.
    HUX_FREE(block);
    return status;
}

// Gives the byte total as it stands in the adapter's interface and starts no statistics update of
// its own. If there is no interface, *Bytes is left untouched.
HUX_STATUS _BrevFennicGetTotalBytesTransmitted(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    const auto* pelk = static_cast<const HUX_PELK_INTERFACE*>(HuxGetAdapterInterface(Node->AdapterHandle));
    if (pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = pelk->Statistics.TotalBytesTransmitted;
    return HUX_SUCCESS;
}

// The receive counterpart follows the same rules, including the untouched *Bytes on failure.
HUX_STATUS _BrevFennicGetTotalBytesReceived(BREV_ADAPTER_NODE* Node, UINT64* Bytes) {
    const auto* pelk = static_cast<const HUX_PELK_INTERFACE*>(HuxGetAdapterInterface(Node->AdapterHandle));
    if (pelk == nullptr)
        return HUX_INVALID_PARAMETER;
    *Bytes = pelk->Statistics.TotalBytesReceived;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevFennicAdapterSpecificInit(BREV_ADAPTER_NODE* Node, UINT32 InitFlags) {
    // The loopback mode matters only for sending and receiving, so without that flag the node's
    // present preference is kept.
    if ((InitFlags & BREV_INIT_TX_RX) == 0)
        return HUX_SUCCESS;
    // The media type is tested first, so the PHY ID is read only for copper. Other media loop back
    // at the transceiver, copper with an outside vendor's PHY inside the MAC, and the remaining
    // copper adapters in the PHY.
    if (HuxGetMediaType(Node->AdapterHandle) != HUX_MEDIA_TYPE_COPPER)
        Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_TRANSCEIVER;
    else if (IsOutsideVendorPhy(PhyId(Node)))
        Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_MAC;
    else
        Node->PreferredLoopbackMode = HUX_LOOPBACK_MODE_PHY;
    return HUX_SUCCESS;
}

// *Count is the array's capacity on entry and the number of supported tests on return. Success is
// returned even if the list was cut short, so the caller must compare the two; a null Tests just
// asks for the number.
HUX_STATUS _BrevFennicGetSupportedTests(BREV_ADAPTER_NODE* Node, UINT32* Count, UINT32* Tests) {
    const UINT32 capacity = *Count;
    UINT32 count = 0;
    // Tests beyond the capacity are counted but not stored. With room for 4, the array gets 1, 3,
    // 4 and 12, while *Count comes back as 10, or 12 with both flash and cable diagnostics.
    auto add = [&](UINT32 test) {
        if (count < capacity && Tests != nullptr)
            Tests[count] = test;
        ++count;
    };
    for (UINT32 test : {1u, 3u, 4u, 12u, 6u, 5u, 18u, 11u})
        add(test);
    if (HasFlash(Node))
        add(63);
    add(15);
    add(8);
    // This must use the same condition as the cable slots in _BrevFennicInitFuncPointers, or a
    // test would be listed without its routine.
    if (HasCableDiagnostics(Node))
        add(13);
    *Count = count;
    return HUX_SUCCESS;
}

HUX_STATUS _BrevFennicTestForModem(BREV_ADAPTER_NODE* Node) {
    UINT16 word = 0;
    (void)HuxReadEeprom16(Node->AdapterHandle, kModemWord, &word);
    // Bit 0 of the word marks a modem. The word starts at 0, so a read that stores nothing counts
    // as no modem.
    return (word & 1u) != 0 ? HUX_SUCCESS : _BrevMakeCode(kNoModem);
}

// Despite its return type this answers TRUE or FALSE, so callers must not test it as a status.
HUX_STATUS _BrevFennicIsDesSupported(BREV_ADAPTER_NODE* Node, UINT32 Kind) {
    UINT8 value = 0;
    (void)HuxReadMacRegister8(Node->AdapterHandle, kDesRegister, &value);
    // Bits 4 and 5 of the register decide: 0x20 gives 2 and is TRUE only for kind 1, 0x30 gives 3
    // and is TRUE only for kind 3.
    const UINT32 bits = (value >> 4) & 3u;
    if (Kind == 1)
        return bits == 2 ? TRUE : FALSE;
    if (Kind == 3)
        return bits == 3 ? TRUE : FALSE;
    return FALSE;
}

HUX_STATUS _BrevFennicTestEeprom(BREV_ADAPTER_NODE* Node) {
    UINT32 size = 0;
    (void)HuxGetEepromSize(Node->AdapterHandle, &size);
    // The generic test receives the size less one, for example 63 for a size of 64.
    return _BrevGenericTestEeprom(Node, size - 1);
}

// The family's routines and the framework's engines go into the node's
// table; the cable slots only for the controllers with the PHY's cable
// diagnostics, and only once those routines are built.
HUX_STATUS _BrevFennicInitFuncPointers(BREV_ADAPTER_NODE* Node) {
    // The node's table is filled in place and only the slots named here are written; the others
    // keep what they held. The adapter handle must already be open, because the cable check asks
    // it for the MAC type.
    BREV_DIAG_FUNCTION_TABLE& t = Node->DiagFunctions;
    t.BrevFuncLoopback = _BrevFennicLoopback;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceive;
    t.BrevFuncTransmit = _BrevTransmit;
    t.BrevFuncUpdateTxStats = _BrevFennicUpdateTxStats;
    t.BrevFuncAllocateHwStats = _BrevFennicAllocateHwStats;
    t.BrevFuncGetDefaultLinkSettings = _BrevFennicGetDefaultLinkSettings;
    t.BrevFuncGetIeeeStats = _BrevFennicGetIeeeStats;
    t.BrevFuncAdapterSpecificInit = _BrevFennicAdapterSpecificInit;
    t.BrevFuncTestPhyLoopback = _BrevFennicTestPhyLoopback;
    t.BrevFuncTestMacLoopback = _BrevFennicTestMacLoopback;
    t.BrevFuncTestAdapterRegisters = _BrevFennicTestAdapterRegisters;
    t.BrevFuncTestAdapterInterrupt = _BrevFennicTestAdapterInterrupt;
    t.BrevFuncTestForLink = _BrevGenericTestForLink;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestReceive = _BrevGenericTestReceive;
    t.BrevFuncTestPerformBerTransmit = _BrevGenericPerformBerTransmit;
    t.BrevFuncTestPerformBerReceive = _BrevGenericPerformBerReceive;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestSender = _BrevGenericTestSender;
    t.BrevFuncTestResponder = _BrevGenericTestResponder;
    t.BrevFuncTestEeprom = _BrevFennicTestEeprom;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestTransmitAndReceiveIncPayload = _BrevGenericTestTransmitAndReceiveIncPayload;
    t.BrevFuncTestForModem = _BrevFennicTestForModem;
    t.BrevFuncIsDesSupported = _BrevFennicIsDesSupported;
    // On other controllers these two slots are not cleared, merely left as they were.
    if (HasCableDiagnostics(Node)) {
        t.BrevFuncGetCableQuality = Global_BrevFennicCableRoutines.Cable;
        t.BrevFuncTestTdr = Global_BrevFennicCableRoutines.Tdr;
    }
    // One routine serves both the plain and the extended preconfigured loopback test, so a change
    // to it affects both.
    t.BrevFuncPreconfiguredLoopbackTest = _BrevFennicPreconfiguredLoopbackTest;
    t.BrevFuncPreconfiguredExtendedLoopbackTest = _BrevFennicPreconfiguredLoopbackTest;
    t.BrevFuncCalculateCurrentWireSpeed = _BrevCalculateCurrentWireSpeed;
    t.BrevFuncGetTotalBytesTransmitted = _BrevFennicGetTotalBytesTransmitted;
    t.BrevFuncGetTotalBytesReceived = _BrevFennicGetTotalBytesReceived;
    t.BrevFuncGetSupportedTests = _BrevFennicGetSupportedTests;
    t.BrevFuncTestExternalLoopback = _BrevFennicExternalLoopbackTest;
    return HUX_SUCCESS;
}
