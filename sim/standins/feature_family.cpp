// The feature stand-in's diagnostic family: it accepts the stand-in's
// functions, fills the loopback and traffic slots with the generic engines,
// and lets every feature of the port fill its own slots and add its test
// identifiers.
#include <algorithm>
#include <cstring>

#include "core/device_i.h"
#include "diag/engines/brevfeatures.h"
#include "feature_adapter.h"

namespace sim::feature {
namespace {

HUX_STATUS SpecificInit(BREV_ADAPTER_NODE* node, UINT32) {
    FeaturePort* port = FeatureAdapter::PortOf(node);
    node->PreferredLoopbackMode = port != nullptr ? port->config.preferred_loopback : HUX_LOOPBACK_MODE_MAC;
    return 0;
}

std::vector<UINT32> TestList(BREV_ADAPTER_NODE* node) {
    std::vector<UINT32> tests;
    FeatureAdapter* machine = CurrentAdapter();
    if (machine != nullptr)
        tests = machine->base_tests;
    if (FeaturePort* port = FeatureAdapter::PortOf(node))
        for (const auto& f : port->features)
            f->supported_tests(tests);
    return tests;
}

HUX_STATUS SupportedTests(BREV_ADAPTER_NODE* node, UINT32* count, UINT32* list) {
    const std::vector<UINT32> tests = TestList(node);
    return sim::standin::AnswerTestList(tests.data(), static_cast<UINT32>(tests.size()), count, list);
}

// Slot 16: the loopback in the mode asked for, then the lock-step engine.
HUX_STATUS LoopbackInMode(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                          UINT16 DataLength, UINT8* Data, UINT32* Stop, UINT32 Mode) {
    return sim::standin::LoopbackThenLockStep(Node, Parameters, LinkSettings, static_cast<HUX_LOOPBACK_MODE>(Mode),
                                              DataLength, Data, Stop);
}

} // namespace

HUX_STATUS FamilyMacLoopback(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters, HUX_LINK_SETTINGS* LinkSettings,
                             UINT16 DataLength, UINT8* Data, UINT32* Stop) {
    return LoopbackInMode(Node, Parameters, LinkSettings, DataLength, Data, Stop, HUX_LOOPBACK_MODE_MAC);
}

BOOLEAN FamilySupports(HUX_DEVICE_LOCATION* location) { return IsOurs(location, nullptr); }

HUX_STATUS FamilyFill(BREV_ADAPTER_NODE* node) {
    BREV_DIAG_FUNCTION_TABLE& t = node->DiagFunctions;
    t.BrevFuncTransmitAndReceive = _BrevGenericTransmitAndReceive;
    t.BrevFuncGetDefaultLinkSettings = sim::standin::DefaultLinkSettings;
    t.BrevFuncAdapterSpecificInit = SpecificInit;
    t.BrevFuncGetSupportedTests = SupportedTests;
    t.BrevFuncTestLoopback = LoopbackInMode;
    t.BrevFuncTestMacLoopback = FamilyMacLoopback;
    t.BrevFuncTestTransmit = _BrevGenericTestTransmit;
    t.BrevFuncTestTransmitAndReceive = _BrevGenericTestTransmitAndReceive;
    t.BrevFuncTestTransmitAndReceiveLockStep = _BrevGenericTestTransmitAndReceiveLockStep;
    t.BrevFuncTestFifo = _BrevGenericTestFifo;
    // The node's handle is not open yet while the family fills: the
    // features are reached through the machine's port of the same function.
    FeatureAdapter* machine = CurrentAdapter();
    UINT32 function = 0;
    if (machine != nullptr && IsOurs(&node->DeviceLocation, &function) == TRUE && function < machine->functions())
        for (auto& f : machine->port(function).features)
            f->fill_family(*node);
    return 0;
}

} // namespace sim::feature
