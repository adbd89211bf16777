// Device locations, the device count and device descriptions.
#include "os_i.h"

HUX_SUBST_DEVICE_ROW Global_SubstDeviceTable[HUX_SUBST_DEVICE_ROWS];
