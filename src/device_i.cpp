// The adapter table and the public adapter calls.
#include "device_i.h"

HUX_ADAPTER_HANDLE Global_HuxAdapters[HUX_MAX_ADAPTERS];
