// The VPD editor in the configuration of the VPD repair tool (tamblin): a
// 256-word image, a 512-byte default capacity and a 256-entry field table.
// Its empty NVM image (CreateVPD) keeps an empty VPD-W section. The
// operations and what they do are in vpd_operations.h.
#pragma once

#include "vpd_operations.h"

namespace vpd_tamblin {

using Operations = hux_vpd::Operations<hux_vpd::FirstConfiguration>;

#include "vpd_names.h"

static_assert(sizeof(VPD_IMAGE::Words) == 512);

} // namespace vpd_tamblin
