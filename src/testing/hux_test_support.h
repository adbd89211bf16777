// Calls for tests and the simulated programs only: they put the library back
// into the state of a freshly started process. Nothing in the programs' road
// calls them.
#pragma once

#include "core/huxmodules.h"

// Forgets the driver connection, the mapping decision, the base-driver
// transaction state, the debug print's masks and sinks, the cached time
// measurements, the run-time status codes, the link-mode registry, any
// stand-in module, every fixed table, and the diagnostic engines' queue
// rotation and generator seed.
void HuxResetLibraryForTest(void);

// The pieces, for tests that need only one.
void _HuxResetDebugPrintState(void);
void _HuxResetOsServiceCaches(void);
void _HuxResetStatusCodeTable(void);

// Puts stand-in entry points in the registry's place for a module number
// (0 to 9), so that a test can drive the registry and the adapter lifecycle
// with a module of its own: 0 on success, 1 for a number outside 0 to 9 or
// no entry points. The stand-in answers its own validity constant through
// its GetValidityCode entry. The record must outlive its installation.
HUX_STATUS _HuxInstallTestModule(UINT32 ModuleNumber, const HUX_MODULE_ENTRY_POINTS* EntryPoints);
// Gives every module number back its own entry points.
void _HuxRemoveTestModules(void);
