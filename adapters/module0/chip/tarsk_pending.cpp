// Families whose own operations are not written yet. Their installers leave
// the generic defaults in every table, so each slot stays callable and a set-
// up with device initialisation runs the null initialisers.
#include "tarsk_defines.h"
#include "tarsk_families.h"
#include "tarsk_osdep.h"

void tarsk_init_function_pointers_vf(struct tarsk_hw*) { TARSK_TRACE(); }
