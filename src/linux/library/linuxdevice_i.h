// The operating-system side of an adapter: set-up before the hardware module
// runs, completion after it, and release.
#pragma once

#include "hux_device.h"
#include "hux_types.h"

HUX_STATUS _HuxInitializeAdapterOs(HUX_DEVICE_LOCATION Location, HUX_DEVICE* Device,
                                   HUX_ADAPTER_STRUCTURE* Adapter, UINT32 InitFlags);
HUX_STATUS _HuxPostInitializeAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter);
HUX_STATUS _HuxReleaseAdapterOs(HUX_ADAPTER_STRUCTURE* Adapter);
