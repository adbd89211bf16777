// The VPD editor built in the first configuration, for the VPD repair tool.
#include "vpd_editor.h"

template struct hux_vpd::Operations<hux_vpd::FirstConfiguration>;
