// The first program's body: the VPD repair tool.
#include "os_i.h"

INT32 HuxMain(void) { return 0; }
