// The process entry of every program: start the library, run the tool's body,
// stop the library. A refused start ends the program at once with status 0.
#include "os/os_i.h"

int main(void) {
    if (HuxInitializeOs() != 0)
        return 0;
    const INT32 result = HuxMain();
    (void)HuxExitOs();
    return result;
}
