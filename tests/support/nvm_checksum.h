// Whether an adapter's NVM checksum holds, through the public calls: the
// module's own validation where it has one, else (a family whose checksum
// is its NVM's last word and offers no validation of its own) the checksum
// the module computes against the word it keeps. The queue-pair family
// keeps its checksum inside its software section, where its own check
// (the one its diagnostics use) finds it.
#pragma once

#include "core/device_i.h"
#include "module4/mellis_i.h"

namespace hux_test {

inline HUX_STATUS ValidateNvmChecksum(HUX_ADAPTER_HANDLE handle) {
    const HUX_STATUS status = HuxValidateEepromChecksum(handle);
    if (status != HUX_NOT_IMPLEMENTED)
        return status;
    if (HuxGetAdapterFamily(handle) == hux_mellis::kFamily)
        return _HuxMellisVerifyEepromSwChecksum(handle);
    UINT32 words = 0;
    UINT16 computed = 0, stored = 0;
    if (HuxGetEepromSize(handle, &words) != 0 || words == 0 || HuxCalculateEepromChecksum(handle, &computed) != 0 ||
        HuxReadEeprom16(handle, words - 1, &stored) != 0)
        return HUX_INVALID_PARAMETER;
    return computed == stored ? HUX_SUCCESS : HUX_EEPROM_IMAGE_BAD;
}

} // namespace hux_test
