// The VPD editor built in the second configuration, for the byte-order
// repair tool.
#include "vpd_dorrant.h"

#include "vpd_editor.h"

namespace vpd_dorrant {

using Editor = hux_vpd::Editor<hux_vpd::SecondConfiguration>;
static_assert(sizeof(VPD_IMAGE::Words) == 1024);

UINT16 LoadVPD(HUX_ADAPTER_HANDLE Handle, VPD_IMAGE* Image) {
    return Editor::LoadVPDPtrOverride(Handle, hux_vpd::kDefaultPointerWord, Image);
}
UINT16 LoadVPDPtrOverride(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, VPD_IMAGE* Image) {
    return Editor::LoadVPDPtrOverride(Handle, PointerWord, Image);
}
UINT16 LoadVPDFromBuffer(const UINT16* Words, UINT16 Count, VPD_IMAGE* Image) {
    return Editor::LoadVPDFromBuffer(Words, Count, Image);
}
UINT16 EnumFirstVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value) { return Editor::EnumFirstVPDField(Image, Value); }
UINT16 EnumNextVPDField(VPD_IMAGE* Image, VPD_FIELD_VALUE* Value) { return Editor::EnumNextVPDField(Image, Value); }
UINT16 FindVPDField(const VPD_IMAGE* Image, UINT32 Kind, const CHAR* Key, VPD_FIELD_VALUE* Value) {
    return Editor::FindVPDField(Image, Kind, Key, Value);
}
UINT16 ModifyVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) { return Editor::ModifyVPDField(Image, Value); }
UINT16 DeleteVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) { return Editor::DeleteVPDField(Image, Value); }
UINT16 CreateVPDField(VPD_IMAGE* Image, const VPD_FIELD_VALUE* Value) { return Editor::CreateVPDField(Image, Value); }
UINT16 SaveVPD(VPD_IMAGE* Image) { return Editor::SaveVPD(Image); }
UINT16 alignVPD(VPD_IMAGE* Image) { return Editor::alignVPD(Image); }
UINT16 CreateBufferVPD(UINT16 Size, VPD_IMAGE* Image) { return Editor::CreateBufferVPD(Size, Image); }
UINT16 DeleteVPD(VPD_IMAGE* Image) { return Editor::DeleteVPD(Image); }
BOOLEAN IsVPDModified(const VPD_IMAGE* Image) { return Image->Modified; }
UINT8 GetVPDChecksum(const VPD_IMAGE* Image) { return Image->Checksum; }
BOOLEAN IsVPDByteReversed(const VPD_IMAGE* Image) { return Image->ByteReversed; }
UINT16 GetVPDData(VPD_IMAGE* Image, UINT16** Words, UINT16* Count) { return Editor::GetVPDData(Image, Words, Count); }
const char* GetVPDErrorString(UINT32 Code) { return hux_vpd::VpdErrorText(Code); }
void ClearVPD(VPD_IMAGE* Image) { Editor::ClearVPD(Image); }
UINT16 RetrieveField(const VPD_IMAGE* Image, UINT16 Index, VPD_FIELD_VALUE* Value) {
    return Editor::RetrieveField(Image, Index, Value);
}
UINT16 DissectVPD(VPD_IMAGE* Image) { return Editor::DissectVPD(Image); }
UINT8 GetVPDByte(const VPD_IMAGE* Image, UINT16 Offset) { return Editor::GetVPDByte(Image, Offset); }
void PutVPDByte(VPD_IMAGE* Image, UINT16 Offset, UINT8 Byte) { Editor::PutVPDByte(Image, Offset, Byte); }

UINT16 LoadVPDFromFlash(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, VPD_IMAGE* Image) {
    return Editor::LoadVPDFromFlash(Handle, Offset, Image);
}
UINT16 SaveVPDToArray(VPD_IMAGE* Image, UINT16* Words, UINT16* Count) {
    return Editor::SaveVPDToArray(Image, Words, Count);
}
UINT16 InitializeVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Capacity, VPD_IMAGE* Image) {
    return Editor::InitializeVPD(Handle, PointerWord, VpdWord, Capacity, Image);
}
// The second configuration's empty NVM image has no VPD-W section.
UINT16 CreateVPD(HUX_ADAPTER_HANDLE Handle, UINT16 PointerWord, UINT16 VpdWord, UINT16 Size, VPD_IMAGE* Image) {
    return Editor::CreateVPD(Handle, PointerWord, VpdWord, Size, Image, false);
}
HUX_STATUS HuxWriteEeprom16Wrapper(HUX_ADAPTER_HANDLE Handle, UINT32 Word, UINT16 Value) {
    return Editor::WriteWordWithRetries(Handle, Word, Value);
}

} // namespace vpd_dorrant
