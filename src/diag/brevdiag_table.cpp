// The node's diagnostic table: emptying it and having a family fill it.
#include "diag/families/brevdiag_family.h"
#include "brevstatus.h"

// Prepares a node's table of diagnostic routines. The table is zeroed first, then the family
// dispatchers are tried in order until one reports success. The offer helper runs a family's own
// support test before that family may fill the table. The slot names are generated from the same
// list as the table, so name and slot share an index.
#define BREV_SLOT_NAME(slot, name, type, arguments) "BrevFunc" #name,
const char* const Global_BrevDiagSlotNames[BREV_DIAG_FUNCTION_COUNT] = {BREV_DIAG_SLOTS(BREV_SLOT_NAME)};
#undef BREV_SLOT_NAME

const BREV_FAMILY_DISPATCHER Global_BrevFamilyDispatchers[BREV_DIAG_FAMILY_COUNT] = {
    BrevInitFuncPointersModule0, BrevInitFuncPointersModule1, BrevInitFuncPointersModule2, BrevInitFuncPointersModule3,
    BrevInitFuncPointersModule4, BrevInitFuncPointersModule5, BrevInitFuncPointersModule6,
};

const BREV_FAMILY_IEEE_TEST_MODES* _BrevFamilyIeeeTestModes(UINT32 Family) {
    static const BREV_FAMILY_IEEE_TEST_MODES* const kByFamily[BREV_DIAG_FAMILY_COUNT] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, &Global_BrevIeeeTestModes5, nullptr,
    };
    // Family is unsigned, so one comparison covers the range; 5 gives the one filled entry.
    return Family < BREV_DIAG_FAMILY_COUNT ? kByFamily[Family] : nullptr;
}

HUX_STATUS _BrevInitFuncPointersToNull(BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    // Value-initialization makes every pointer null, which CallSlot answers with
    // HUX_NOT_IMPLEMENTED.
    Node->DiagFunctions = BREV_DIAG_FUNCTION_TABLE{};
    return HUX_SUCCESS;
}

HUX_STATUS _BrevOfferNodeToFamily(const BREV_DIAG_FAMILY* Family, HUX_DEVICE_LOCATION* Location,
                                  BREV_ADAPTER_NODE* Node) {
    // The module's own support test decides, not the registry.
    if (Family->InitFuncPointers == nullptr || Family->IsSupportedDevice == nullptr ||
        !Family->IsSupportedDevice(Location))
        return 0xC86A201Fu;
    return Family->InitFuncPointers(Node);
}

HUX_STATUS _BrevInitFuncPointers(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node) {
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    (void)_BrevInitFuncPointersToNull(Node);
    // Order matters: the first success ends the search, so later families are not asked.
    for (const BREV_FAMILY_DISPATCHER dispatcher : Global_BrevFamilyDispatchers)
        if (dispatcher(Location, Node) == HUX_SUCCESS)
            return HUX_SUCCESS;
    return _BrevMakeCode(BREV_FUNCTION_TABLE_INIT_FAILURE);
}
