// The VPD editor in the configuration of the byte-order repair tool
// (dorrant): a 512-word image, a 1024-byte default capacity and a 512-entry
// field table. Against the first configuration (vpd_tamblin.h) it tests for
// a blank area in every parse, accepts the keys FG, LC and PG, ignores
// failed data-word reads while loading, builds its empty NVM image without
// a VPD-W section, pads the VPD-W section only to an odd length, writes the
// pointer word only when it differs and retries every NVM word write (10
// tries). It also loads from flash, exports to a word array and builds an
// empty image unchecked. The operations and what they do are in
// vpd_operations.h.
#pragma once

#include "vpd_operations.h"

namespace vpd_dorrant {

using Operations = hux_vpd::Operations<hux_vpd::SecondConfiguration>;

#include "vpd_names.h"

// The calls of this configuration only.
inline constexpr auto& LoadVPDFromFlash = Operations::LoadVPDFromFlash;
inline constexpr auto& SaveVPDToArray = Operations::SaveVPDToArray;
inline constexpr auto& InitializeVPD = Operations::InitializeVPD;
inline constexpr auto& HuxWriteEeprom16Wrapper = Operations::HuxWriteEeprom16Wrapper;

static_assert(sizeof(VPD_IMAGE::Words) == 1024);

} // namespace vpd_dorrant
