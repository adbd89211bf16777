// Diagnostic family selection: one dispatcher per hardware module 0 to 6.
// A dispatcher asks its hardware module whether it drives the device and,
// when it does, hands the node to its family's slot fill.
#pragma once

#include "diag/brevapi.h"

typedef BOOLEAN (*BREV_FAMILY_SUPPORT_TEST)(HUX_DEVICE_LOCATION* Location);
typedef HUX_STATUS (*BREV_FAMILY_FILL)(BREV_ADAPTER_NODE* Node);

// A family: its module's support test and its slot fill. A family whose
// slot fill is not there claims no device.
typedef struct {
    BREV_FAMILY_SUPPORT_TEST IsSupportedDevice;
    BREV_FAMILY_FILL InitFuncPointers;
} BREV_DIAG_FAMILY;

#define BREV_DIAG_FAMILY_COUNT 7u

// Each dispatcher's family (defined beside its dispatcher). Tests may put a
// family of their own in place for as long as they run.
extern BREV_DIAG_FAMILY Global_BrevDiagFamily0;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily1;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily2;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily3;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily4;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily5;
extern BREV_DIAG_FAMILY Global_BrevDiagFamily6;

typedef HUX_STATUS (*BREV_FAMILY_DISPATCHER)(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);

// 0 when the family filled the node's table; 0xC86A201F, the table
// untouched, when its module does not drive the device.
HUX_STATUS BrevInitFuncPointersModule0(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule1(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule2(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule3(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule4(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule5(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);
HUX_STATUS BrevInitFuncPointersModule6(HUX_DEVICE_LOCATION* Location, BREV_ADAPTER_NODE* Node);

// The dispatchers in the order they are tried.
extern const BREV_FAMILY_DISPATCHER Global_BrevFamilyDispatchers[BREV_DIAG_FAMILY_COUNT];

// What every dispatcher does with its family.
HUX_STATUS _BrevOfferNodeToFamily(const BREV_DIAG_FAMILY* Family, HUX_DEVICE_LOCATION* Location,
                                  BREV_ADAPTER_NODE* Node);

// The IEEE test modes of a family that keeps them with its hardware module
// (the 40-gigabit family's serdes patterns and PHY debug mode, which only its
// module reaches): the test-mode run (phytest/ieee_run.cpp) finds them here
// by device family, as the framework finds the slot routines through the
// dispatchers. The run keeps the other families' handlers itself.
typedef struct {
    HUX_STATUS (*SetupTest)(BREV_ADAPTER_NODE* Node, UINT32 Mode, IEEE_TEST_PARAMETERS* Record);
    HUX_STATUS (*DisableTestBits)(BREV_ADAPTER_NODE* Node);
    // Flag 0 hands the PHY to the library (the PHY debug mode on), else back
    // to the firmware.
    HUX_STATUS (*SetPhyManage)(HUX_ADAPTER_HANDLE Handle, UINT32 Flag);
} BREV_FAMILY_IEEE_TEST_MODES;

extern const BREV_FAMILY_IEEE_TEST_MODES Global_BrevIeeeTestModes5;

// A device family's (its hardware module's number), or NULL when the family
// keeps none with its module.
const BREV_FAMILY_IEEE_TEST_MODES* _BrevFamilyIeeeTestModes(UINT32 Family);
