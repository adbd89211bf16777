// The VPD editor in the configuration of the byte-order repair tool
// (dorrant): a 512-word image, a 1024-byte default capacity and a 512-entry
// field table. Against the first configuration (vpd_tamblin.h) it tests for
// a blank area in every parse, accepts the keys FG, LC and PG, ignores
// failed data-word reads while loading, builds its empty NVM image without
// a VPD-W section, pads the VPD-W section only to an odd length, writes the
// pointer word only when it differs and retries every NVM word write.
//
// Every operation returns one of the result codes of vpd.h (16-bit).
// FindVPDField, ModifyVPDField, DeleteVPDField, CreateVPDField, SaveVPD,
// DeleteVPD, IsVPDModified, GetVPDChecksum and IsVPDByteReversed take valid
// image and record pointers only.
#pragma once

#include "vpd.h"

namespace vpd_dorrant {

using hux_vpd::VPD_FIELD;
using VPD_FIELD_VALUE = hux_vpd::BasicVpdFieldValue<hux_vpd::SecondConfiguration::kValueDataBytes>;
using VPD_IMAGE = hux_vpd::BasicVpdImage<hux_vpd::SecondConfiguration>;

UINT16 LoadVPD(HUX_ADAPTER_HANDLE Handle, VPD_IMAGE* Image);
UINT16 LoadVPDPtrOverride(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, VPD_IMAGE* Image);
// A buffer-only image from the flash bytes at `Offset`, each 32-bit group
// taken in reverse byte order.
UINT16 LoadVPDFromFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, VPD_IMAGE* Image);
UINT16 LoadVPDFromBuffer(const UINT16* Words, UINT16 Count, VPD_IMAGE* Image);

UINT16 EnumFirstVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);
UINT16 EnumNextVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);

UINT16 FindVPDField(const VPD_IMAGE* Image, UINT32 Kind, const CHAR* Key, VPD_FIELD_VALUE* Value);
UINT16 ModifyVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
UINT16 DeleteVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
UINT16 CreateVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);

UINT16 SaveVPD(VPD_IMAGE* Image);
UINT16 alignVPD(VPD_IMAGE* Image);
// Aligns the image and copies its used words out; `Count` is the room of
// the caller's array on entry and the number of words copied on return.
UINT16 SaveVPDToArray(VPD_IMAGE* Image, UINT16* Words, UINT16* Count);

// Empty images. A size above 1024 bytes is clamped to 1024.
UINT16 InitializeVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Capacity, VPD_IMAGE* Image);
UINT16 CreateVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Size, VPD_IMAGE* Image);
UINT16 CreateBufferVPD(UINT16 Size, VPD_IMAGE* Image);
UINT16 DeleteVPD(VPD_IMAGE* Image);

BOOLEAN IsVPDModified(const VPD_IMAGE* Image);
UINT8 GetVPDChecksum(const VPD_IMAGE* Image);
BOOLEAN IsVPDByteReversed(const VPD_IMAGE* Image);
UINT16 GetVPDData(VPD_IMAGE* Image, UINT16** Words, UINT16* Count);
const char* GetVPDErrorString(UINT32 Code);

// One NVM word write, tried up to 10 times with 500 us after every failure;
// the result of the last try.
HUX_STATUS HuxWriteEeprom16Wrapper(HUX_ADAPTER_HANDLE Handle, UINT32 Word, UINT16 Value);

void ClearVPD(VPD_IMAGE* Image);
UINT16 RetrieveField(const VPD_IMAGE* Image, UINT16 Index, VPD_FIELD_VALUE* Value);
UINT16 DissectVPD(VPD_IMAGE* Image);
UINT8 GetVPDByte(const VPD_IMAGE* Image, UINT16 Offset);
void PutVPDByte(VPD_IMAGE* Image, UINT16 Offset, UINT8 Byte);

} // namespace vpd_dorrant
