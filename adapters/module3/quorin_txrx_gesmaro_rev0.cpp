// The first silicon revision of the first 10-gigabit MAC type keeps its
// descriptors with every dword complemented.
#include "quorin_i.h"

using namespace hux_quorin;

BOOLEAN _HuxQuorinIsGesmaroRev0(HUX_ADAPTER_HANDLE Handle) {
    return Handle->HuxMacType == kMacGesmaro && Handle->VendorInfo.Revision == 0 ? TRUE : FALSE;
}

void _HuxQuorinGesmaroRev0SetupReceiveStructuresPerQueue(HUX_ADAPTER_HANDLE Handle, UINT32 QueueNumber) {
    _HuxQuorinSetupReceiveStructuresPerQueueEx(Handle, QueueNumber);
}
