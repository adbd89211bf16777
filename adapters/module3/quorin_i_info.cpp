// What a 10-gigabit adapter tells about itself: its PHY, its MAC address and
// the offloads it can do.
#include "quorin_api.h"
#include "quorin_i.h"

using namespace hux_quorin;

namespace {

constexpr HUX_OFFLOAD_CAPABILITIES kBasicOffloads = 0x0010205D; // first generation, virtual functions
constexpr HUX_OFFLOAD_CAPABILITIES kFullOffloads = 0x0FFFE05D;  // second generation on
constexpr HUX_OFFLOAD_CAPABILITIES kCloudOffloads = 0x7FFFE05D; // second generation, revision 2
constexpr HUX_OFFLOAD_CAPABILITIES kRastovelOffloads = 0x5FFFE05D;

} // namespace

INT32 _HuxQuorinDetectPhy(HUX_ADAPTER_HANDLE Handle) {
    quorin_hw* hw = _HuxQuorinHw(Handle);
    if (hw->phy.ops.init != nullptr)
        (void)hw->phy.ops.init(hw);
    return quorin_identify_phy(hw);
}

HUX_STATUS _HuxQuorinReadAdapterMacAddress(HUX_ADAPTER_HANDLE Handle, UINT8* MacAddress) {
    if (!_HuxIsHandleValid(Handle) || Handle->AdapterInterface == nullptr)
        return kHandleInvalid;
    if (MacAddress == nullptr)
        return HUX_INVALID_PARAMETER;
    // The chip layer's status (0 or its own negative code) is the answer.
    return static_cast<HUX_STATUS>(quorin_get_mac_addr(_HuxQuorinHw(Handle), MacAddress));
}

HUX_STATUS _HuxQuorinInitializeOffloadCapabilities(HUX_ADAPTER_HANDLE Handle) {
    const HUX_MAC_TYPE mac = Handle->HuxMacType;
    HUX_OFFLOAD_CAPABILITIES offloads = kBasicOffloads;
    if (mac >= kMacHalbrine && mac <= kMacVirtualFunction - 1)
        offloads = kFullOffloads;
    if (mac == kMacHalbrine && _HuxQuorinHw(Handle)->revision_id == 2)
        offloads = kCloudOffloads;
    if (mac == kMacRastovel)
        offloads = kRastovelOffloads;
    Handle->OffloadInfo.SupportedOffload = offloads;
    return HUX_SUCCESS;
}

// Each offload the adapter can do gets its default parameters.
void _HuxQuorinInitOffloadDefaults(HUX_ADAPTER_HANDLE Handle) {
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TSO))
        (void)_HuxSetupTsoDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_MACSEC))
        (void)_HuxQuorinSetupMacSecDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_IPSEC))
        (void)_HuxSetupIpSecDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TUPLE_FILTERS))
        (void)_HuxQuorinSetupTupleDefaults(Handle);
    if (HuxIsOffloadCapable(Handle, HUX_OFFLOAD_TIMESYNC))
        (void)_HuxQuorinSetupTimeSyncDefaults(Handle);
}

BOOLEAN _HuxQuorinIsRscCapable(HUX_ADAPTER_HANDLE Handle) {
    return (Handle->OffloadInfo.SupportedOffload & HUX_OFFLOAD_RSC) != 0 ? TRUE : FALSE;
}
