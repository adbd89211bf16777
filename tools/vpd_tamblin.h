// The VPD editor in the configuration of the VPD repair tool (tamblin): a
// 256-word image, a 512-byte default capacity and a 256-entry field table.
//
// Every operation returns one of the result codes of vpd.h (16-bit).
// FindVPDField, ModifyVPDField, DeleteVPDField, CreateVPDField, SaveVPD,
// DeleteVPD, IsVPDModified, GetVPDChecksum and IsVPDByteReversed take valid
// image and record pointers only.
#pragma once

#include "vpd.h"

namespace vpd_tamblin {

using hux_vpd::VPD_FIELD;
using VPD_FIELD_VALUE = hux_vpd::BasicVpdFieldValue<hux_vpd::FirstConfiguration::kValueDataBytes>;
using VPD_IMAGE = hux_vpd::BasicVpdImage<hux_vpd::FirstConfiguration>;

// Loading: from the NVM through the pointer word 0x2F or another one, or
// from a caller's words (1 to 256) into a buffer-only image.
UINT16 LoadVPD(HUX_ADAPTER_HANDLE Handle, VPD_IMAGE* Image);
UINT16 LoadVPDPtrOverride(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, VPD_IMAGE* Image);
UINT16 LoadVPDFromBuffer(const UINT16* Words, UINT16 Count, VPD_IMAGE* Image);

// Enumeration of the identifier string and the keywords, in image order.
UINT16 EnumFirstVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);
UINT16 EnumNextVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value);

// Finding (kind 1: the identifier string, the key is not used; kinds 4 and
// 5: the keyword with both key characters) and editing. Every edit rebuilds
// the whole image and parses it again.
UINT16 FindVPDField(const VPD_IMAGE* Image, UINT32 Kind, const CHAR* Key, VPD_FIELD_VALUE* Value);
UINT16 ModifyVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
UINT16 DeleteVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);
UINT16 CreateVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value);

// Saving: pads every item to four bytes, then writes the pointer word, the
// used words and the NVM checksum. A buffer-only image is only marked
// clean.
UINT16 SaveVPD(VPD_IMAGE* Image);
// The padding step of SaveVPD on its own (also for buffer-only images).
UINT16 alignVPD(VPD_IMAGE* Image);

// Empty images. A size above 512 bytes is clamped to 512.
UINT16 CreateVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Size, VPD_IMAGE* Image);
UINT16 CreateBufferVPD(UINT16 Size, VPD_IMAGE* Image);
UINT16 DeleteVPD(VPD_IMAGE* Image);

BOOLEAN IsVPDModified(const VPD_IMAGE* Image);
UINT8 GetVPDChecksum(const VPD_IMAGE* Image);
BOOLEAN IsVPDByteReversed(const VPD_IMAGE* Image);
UINT16 GetVPDData(VPD_IMAGE* Image, UINT16** Words, UINT16* Count);
const char* GetVPDErrorString(UINT32 Code);

// Lower-level operations the programs and tests may use.
void ClearVPD(VPD_IMAGE* Image);
UINT16 RetrieveField(const VPD_IMAGE* Image, UINT16 Index, VPD_FIELD_VALUE* Value);
UINT16 DissectVPD(VPD_IMAGE* Image);
UINT8 GetVPDByte(const VPD_IMAGE* Image, UINT16 Offset);
void PutVPDByte(VPD_IMAGE* Image, UINT16 Offset, UINT8 Byte);

} // namespace vpd_tamblin
