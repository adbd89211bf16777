// Virtual functions of the 10-gigabit family: recognising a virtual-function
// location. Opening one (it reaches its registers through its parent
// physical function) is not part of this module yet.
#include "os/hwbus_i.h"
#include "quorin_i.h"

BOOLEAN _HuxQuorinVirtIsVirtualDevice(HUX_DEVICE_LOCATION* Location) {
    if (Location == nullptr || !HuxIsDeviceLocationAHuxDeviceLocation(Location))
        return FALSE;
    return Location->Vf.IsVirtualDevice == 1 ? TRUE : FALSE;
}

HUX_STATUS _HuxQuorinVirtInitializeAdapter(HUX_DEVICE_LOCATION, void*, HUX_ADAPTER_HANDLE*, UINT32) {
    return hux_quorin::kNotImplemented;
}

// A virtual function's register writes go to its parent at the translated
// offset; until virtual functions open, no adapter reaches this road.
HUX_STATUS _HuxQuorinVirtWriteMacRegister32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    return HuxWriteMacRegister32(Handle, Offset, Value);
}

void _HuxQuorinVirtGiveRxDescToHardware(HUX_ADAPTER_HANDLE Handle, UINT32 Queue, UINT32 DescIndex) {
    _HuxQuorinGiveRxDescToHardware(Handle, Queue, DescIndex);
}
