// Calls for tests and the simulated programs only: they put the library back
// into the state of a freshly started process. Nothing in the programs' road
// calls them.
#pragma once

// Forgets the driver connection, the mapping decision, the debug print's
// masks and sinks, the cached time measurements, the run-time status codes
// and every fixed table.
void HuxResetLibraryForTest(void);

// The pieces, for tests that need only one.
void _HuxResetDebugPrintState(void);
void _HuxResetOsServiceCaches(void);
void _HuxResetStatusCodeTable(void);
