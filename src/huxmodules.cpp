// The hardware-module registry.
#include "huxmodules.h"

// Supplies the registry's ten validity constants, given external linkage by the header's
// declaration.
const UINT32 Global_DeviceValidityTable[10] = {
    0x4D300A5Au, 0x4D310A5Au, 0x4D320A5Au, 0x4D330A5Au, 0x4D340A5Au,
    0x4D350A5Au, 0x4D360A5Au, 0x4D370A5Au, 0x4D380A5Au, 0x4D390A5Au,
};
