/* Built with the i686 toolchain at configure time and run under the 32-bit
   personality: it prints what uname says the machine is, which is "i686"
   where this machine runs 32-bit x86 programs directly. */
#include <stdio.h>
#include <sys/utsname.h>

int main(void) {
    struct utsname name;
    if (uname(&name) != 0)
        return 1;
    printf("%s\n", name.machine);
    return 0;
}
