// The VPD editor: the operation table of vpd_operations.h defined over the
// image logic (vpd_image.h) and the device I/O (vpd_nvm.h), once for every
// configuration. Only the two configuration units (vpd_tamblin.cpp,
// vpd_dorrant.cpp) include this header; each instantiates the table for its
// own configuration.
#pragma once

#include "vpd_image.h"
#include "vpd_nvm.h"
#include "vpd_operations.h"

namespace hux_vpd {

// ---- Through the NVM ----------------------------------------------------------

template <class Config> UINT16 Operations<Config>::LoadVPD(HUX_ADAPTER_HANDLE Handle, VPD_IMAGE* Image) {
    // Runs the same path as LoadVPDPtrOverride, with the pointer word fixed to
    // kDefaultPointerWord.
    return NvmEditor<Config>::LoadVPDPtrOverride(Handle, kDefaultPointerWord, Image);
}
template <class Config>
UINT16 Operations<Config>::LoadVPDPtrOverride(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, VPD_IMAGE* Image) {
    return NvmEditor<Config>::LoadVPDPtrOverride(Handle, PointerWord, Image);
}
// The requires clause is part of the signature and must match the declaration; a configuration
// without kFlashAndArrayCalls cannot call this member.
template <class Config>
UINT16 Operations<Config>::LoadVPDFromFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Offset,
                                            VPD_IMAGE* Image) requires Config::kFlashAndArrayCalls {
    return NvmEditor<Config>::LoadVPDFromFlash(Handle, Offset, Image);
}
template <class Config> UINT16 Operations<Config>::SaveVPD(VPD_IMAGE* Image) {
    return NvmEditor<Config>::SaveVPD(Image);
}
template <class Config>
UINT16 Operations<Config>::CreateVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Size,
                                     VPD_IMAGE* Image) {
    return NvmEditor<Config>::CreateVPD(Handle, PointerWord, VpdWord, Size, Image);
}
template <class Config> UINT16 Operations<Config>::DeleteVPD(VPD_IMAGE* Image) {
    return NvmEditor<Config>::DeleteVPD(Image);
}
template <class Config>
HUX_STATUS Operations<Config>::HuxWriteEeprom16Wrapper(HUX_ADAPTER_HANDLE Handle, UINT32 Word,
                                                       UINT16 Value) requires Config::kFlashAndArrayCalls {
    return NvmEditor<Config>::WriteWordWithRetries(Handle, Word, Value);
}

// ---- On the image alone ---------------------------------------------------------

template <class Config>
UINT16 Operations<Config>::LoadVPDFromBuffer(const UINT16* Words, UINT16 Count, VPD_IMAGE* Image) {
    // Count is in words; 0 or more than kImageWords gives VPD_INTERNAL_ERROR before the image is
    // cleared.
    return ImageEditor<Config>::LoadVPDFromBuffer(Words, Count, Image);
}
template <class Config> UINT16 Operations<Config>::EnumFirstVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::EnumFirstVPDField(Image, Value);
}
// Continues from the cursor kept in the image. Edits re-parse the table without resetting it, so
// restart with EnumFirstVPDField after one.
template <class Config> UINT16 Operations<Config>::EnumNextVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::EnumNextVPDField(Image, Value);
}
// Key matters only for the two keyword kinds; a string search takes the first string, and other
// kinds give VPD_END.
template <class Config>
UINT16 Operations<Config>::FindVPDField(const VPD_IMAGE* Image, UINT32 Kind, const CHAR* Key, VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::FindVPDField(Image, Kind, Key, Value);
}
// Rebuilds the image in a scratch copy and adjusts the section header by the length difference: a
// value going from 10 to 14 bytes turns a section length of 30 into 34. The image changes only
// once every field has fitted.
template <class Config> UINT16 Operations<Config>::ModifyVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::ModifyVPDField(Image, Value);
}
// The section header shrinks by the data length plus the 3-byte keyword header, so a 5-byte value
// takes 8 off.
template <class Config> UINT16 Operations<Config>::DeleteVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::DeleteVPDField(Image, Value);
}
// A keyword needs an existing section of its kind, so a read-write keyword is refused with
// VPD_DECODING_ERROR on an image from InitializeVPD. A string goes to the front.
template <class Config> UINT16 Operations<Config>::CreateVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::CreateVPDField(Image, Value);
}
// Lengths grow until length % 4 is 1, which with the 3-byte header fills whole dwords: a 6-byte
// string becomes 9, taking 12 bytes.
template <class Config> UINT16 Operations<Config>::alignVPD(VPD_IMAGE* Image) {
    return ImageEditor<Config>::alignVPD(Image);
}
// Count holds the room in words on entry and the words used on success. Alignment comes first, so
// the image is already changed when VPD_NO_SPACE is returned.
template <class Config>
UINT16 Operations<Config>::SaveVPDToArray(VPD_IMAGE* Image, UINT16* Words,
                                          UINT16* Count) requires Config::kFlashAndArrayCalls {
    return ImageEditor<Config>::SaveVPDToArray(Image, Words, Count);
}
// Only fills the image and records the handle and offsets; the device is not written here.
template <class Config>
UINT16 Operations<Config>::InitializeVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Capacity,
                                         VPD_IMAGE* Image) requires Config::kFlashAndArrayCalls {
    return ImageEditor<Config>::InitializeVPD(Handle, PointerWord, VpdWord, Capacity, Image);
}
// Size is in bytes, at least 14: string header 3, VPD-R 7, VPD-W header 3, end tag 1.
template <class Config> UINT16 Operations<Config>::CreateBufferVPD(UINT16 Size, VPD_IMAGE* Image) {
    return ImageEditor<Config>::CreateBufferVPD(Size, Image);
}
template <class Config> BOOLEAN Operations<Config>::IsVPDModified(const VPD_IMAGE* Image) { return Image->Modified; }
// Returns the byte kept from the last RV parsed or written; nothing is summed here.
template <class Config> UINT8 Operations<Config>::GetVPDChecksum(const VPD_IMAGE* Image) { return Image->Checksum; }
template <class Config> BOOLEAN Operations<Config>::IsVPDByteReversed(const VPD_IMAGE* Image) {
    return Image->ByteReversed;
}
// Hands out the image's own array, not a copy, so writes through it bypass Modified and the field
// table. An odd byte count rounds up: 11 bytes give 6 words.
template <class Config> UINT16 Operations<Config>::GetVPDData(VPD_IMAGE* Image, UINT16** Words, UINT16* Count) {
    return ImageEditor<Config>::GetVPDData(Image, Words, Count);
}
template <class Config> const char* Operations<Config>::GetVPDErrorString(UINT32 Code) { return VpdErrorText(Code); }
template <class Config> void Operations<Config>::ClearVPD(VPD_IMAGE* Image) { ImageEditor<Config>::ClearVPD(Image); }
// Headers, RV and the end tag return VPD_DATA with the value filled in, so that code is not a
// failure.
template <class Config>
UINT16 Operations<Config>::RetrieveField(const VPD_IMAGE* Image, UINT16 Index, VPD_FIELD_VALUE* Value) {
    return ImageEditor<Config>::RetrieveField(Image, Index, Value);
}
// After a failed parse the fields found so far stay in the table, but edits and alignment refuse
// the image because no end tag closes it.
template <class Config> UINT16 Operations<Config>::DissectVPD(VPD_IMAGE* Image) {
    return ImageEditor<Config>::DissectVPD(Image);
}
template <class Config> UINT8 Operations<Config>::GetVPDByte(const VPD_IMAGE* Image, UINT16 Offset) {
    return ImageEditor<Config>::GetVPDByte(Image, Offset);
}
// Stores in normal byte order even when ByteReversed is set, and leaves Modified and the field
// table as they were; call DissectVPD to refresh the fields.
template <class Config> void Operations<Config>::PutVPDByte(VPD_IMAGE* Image, UINT16 Offset, UINT8 Byte) {
    ImageEditor<Config>::PutVPDByte(Image, Offset, Byte);
}

} // namespace hux_vpd
