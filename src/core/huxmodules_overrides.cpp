// Stand-in entry points per module number; the programs never set any.
#include "huxmodules.h"

const HUX_MODULE_ENTRY_POINTS* Global_ModuleEntryOverrides[HUX_MODULE_COUNT];
