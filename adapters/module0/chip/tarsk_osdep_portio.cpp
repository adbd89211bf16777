// Port-mapped MAC register access of the gigabit chip layer, forwarded to
// the gigabit module's I/O-BAR register path. Kept apart from the rest of
// the glue: only the reset code of the older MAC types uses it.
#include "tarsk_osdep.h"

void _HuxTarskWriteMacRegPortIo(HUX_ADAPTER_HANDLE Adapter, UINT32 Register, UINT32 Value) {
    (void)_HuxOmbrelWriteMacRegisterIo32(Adapter, Register, Value);
}

UINT32 _HuxTarskReadMacRegPortIo(HUX_ADAPTER_HANDLE Adapter, UINT32 Register) {
    UINT32 value = 0;
    (void)_HuxOmbrelReadMacRegisterIo32(Adapter, Register, &value);
    return value;
}
