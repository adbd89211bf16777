// The editor's operations under the names the programs call, for one
// configuration: read inside a configuration's namespace (vpd_tamblin.h,
// vpd_dorrant.h) after that namespace has named its `Operations`
// (vpd_operations.h), so that one list of names serves both. It therefore
// has no include guard and includes nothing. Each name is a reference to
// the table's function: calls, `using namespace` and function pointers see
// the operation's own signature.
using hux_vpd::VPD_FIELD;
using VPD_FIELD_VALUE = Operations::VPD_FIELD_VALUE;
using VPD_IMAGE = Operations::VPD_IMAGE;

inline constexpr auto& LoadVPD = Operations::LoadVPD;
inline constexpr auto& LoadVPDPtrOverride = Operations::LoadVPDPtrOverride;
inline constexpr auto& LoadVPDFromBuffer = Operations::LoadVPDFromBuffer;

inline constexpr auto& EnumFirstVPDField = Operations::EnumFirstVPDField;
inline constexpr auto& EnumNextVPDField = Operations::EnumNextVPDField;

inline constexpr auto& FindVPDField = Operations::FindVPDField;
inline constexpr auto& ModifyVPDField = Operations::ModifyVPDField;
inline constexpr auto& DeleteVPDField = Operations::DeleteVPDField;
inline constexpr auto& CreateVPDField = Operations::CreateVPDField;

inline constexpr auto& SaveVPD = Operations::SaveVPD;
inline constexpr auto& alignVPD = Operations::alignVPD;

inline constexpr auto& CreateVPD = Operations::CreateVPD;
inline constexpr auto& CreateBufferVPD = Operations::CreateBufferVPD;
inline constexpr auto& DeleteVPD = Operations::DeleteVPD;

inline constexpr auto& IsVPDModified = Operations::IsVPDModified;
inline constexpr auto& GetVPDChecksum = Operations::GetVPDChecksum;
inline constexpr auto& IsVPDByteReversed = Operations::IsVPDByteReversed;
inline constexpr auto& GetVPDData = Operations::GetVPDData;
inline constexpr auto& GetVPDErrorString = Operations::GetVPDErrorString;

inline constexpr auto& ClearVPD = Operations::ClearVPD;
inline constexpr auto& RetrieveField = Operations::RetrieveField;
inline constexpr auto& DissectVPD = Operations::DissectVPD;
inline constexpr auto& GetVPDByte = Operations::GetVPDByte;
inline constexpr auto& PutVPDByte = Operations::PutVPDByte;
