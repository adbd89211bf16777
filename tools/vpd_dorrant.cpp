// The VPD editor built in the second configuration, for the byte-order
// repair tool.
#include "vpd_editor.h"

template struct hux_vpd::Operations<hux_vpd::SecondConfiguration>;
