// The second program's body: the VPD byte-order repair tool.
#include "os_i.h"

INT32 HuxMain(void) { return 0; }
