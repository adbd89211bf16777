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
