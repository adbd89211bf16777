// What the PHY test modes use of the 40-gigabit module beyond the public
// adapter calls: MAC registers through the firmware's register commands,
// and the PHY debug mode (the firmware's link management of the PHY off).
// Each call takes a 40-gigabit adapter's handle only.
#pragma once

#include "core/device_i.h"

HUX_STATUS _HuxZantorReadMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value);
HUX_STATUS _HuxZantorWriteMacRegister32Aq(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value);
HUX_STATUS _HuxZantorSetPhyDebugMode(HUX_ADAPTER_HANDLE Handle, BOOLEAN EnableSingle, BOOLEAN EnableAll);
