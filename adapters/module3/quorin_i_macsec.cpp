// MAC-security offload of the 10-gigabit family from the second
// generation on: default parameters in the adapter record, and one
// transmit and one receive secure channel, each with association 0.
#include <cstring>

#include "quorin_i.h"

using namespace hux_quorin;

namespace quorin_i_macsec {

constexpr UINT32 kMacsecMask = 0x18;

constexpr UINT32 kTxControl = 0x08A04;
constexpr UINT32 kTxSciLow = 0x08A08;
constexpr UINT32 kTxSciHigh = 0x08A0C;
constexpr UINT32 kTxAssociation = 0x08A10;
constexpr UINT32 kTxPacketNumber0 = 0x08A14;
constexpr UINT32 kTxKey0 = 0x08A1C;
constexpr UINT32 kRxControl = 0x08F04;
constexpr UINT32 kRxSciLow = 0x08F08;
constexpr UINT32 kRxSciHigh = 0x08F0C;
constexpr UINT32 kRxAssociation0 = 0x08F10;
constexpr UINT32 kRxAssociationValid0 = 0x08F14;
constexpr UINT32 kRxPacketNumber0 = 0x08F18;
constexpr UINT32 kRxKey0 = 0x08F20;
// This is packet number 1 with its bytes reversed, the same word that Reversed(1) gives on the
// transmit side, so both directions start from the same number.
constexpr UINT32 kRxPacketNumberStart = 0x1000000;

// The key the diagnostics' own traffic is protected with: a test pattern
// of four equal words, the same in both directions. It protects nothing of
// a user's.
constexpr UINT32 kDiagnosticMacsecKeyWord = 0x5AC35AC3;

// The status is dropped and value starts at 0, so a read that stores nothing comes back as 0
// instead of an indeterminate word.
UINT32 Read(HUX_ADAPTER_HANDLE Handle, UINT32 Offset) {
    UINT32 value = 0;
    (void)HuxReadMacRegister32(Handle, Offset, &value);
    return value;
}

void Write(HUX_ADAPTER_HANDLE Handle, UINT32 Offset, UINT32 Value) {
    (void)HuxWriteMacRegister32(Handle, Offset, Value);
}

// Swaps the byte order of a word: 0x11223344 becomes 0x44332211, and packet number 1 becomes
// 0x01000000.
UINT32 Reversed(UINT32 Value) {
    return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// Packs the first four address bytes with byte 0 lowest, so 00:11:22:33:44:55 gives 0x33221100
// here and 0x5544 from HighWord. Each byte is widened before its shift, because a byte of 0x80 or
// more moved up by 24 would not fit a signed int.
UINT32 LowWord(const UINT8* Mac) {
    return static_cast<UINT32>(Mac[0]) | static_cast<UINT32>(Mac[1]) << 8 | static_cast<UINT32>(Mac[2]) << 16 |
           static_cast<UINT32>(Mac[3]) << 24;
}

UINT32 HighWord(const UINT8* Mac) { return static_cast<UINT32>(Mac[4]) | static_cast<UINT32>(Mac[5]) << 8; }

} // namespace quorin_i_macsec

// Rebuilds the whole parameter record, so anything a caller stored there earlier is lost. It only
// fills memory; the channel registers change later, in _HuxQuorinSetupMacSecOffload.
HUX_STATUS _HuxQuorinSetupMacSecDefaults(HUX_ADAPTER_HANDLE Handle) {
    HUX_MACSEC_INFO& info = Handle->MacSecInfo;
    // Fields not assigned below stay 0, among them RxAnValue, which later supplies the receive
    // association number.
    std::memset(&info, 0, sizeof(info));
    for (UINT32 k = 0; k < 4; ++k) {
        info.TxKey0[k] = quorin_i_macsec::kDiagnosticMacsecKeyWord;
        info.RxKey0[k] = quorin_i_macsec::kDiagnosticMacsecKeyWord;
    }
    info.TxSaPn0 = 1;
    info.TxSaPn1 = 1;
    info.TxSaSelect = 1;
    info.RxSaSelect = 1;
    info.TxPnThreshold = 0xFFFFFF;
    info.RxPortIdentifier = 0;
    info.EnableRxMacSecMode = 2;
    info.EnableTxMacSec = 2;
    info.IncludeSci = TRUE;
    info.PostGerrasolHdr = FALSE;
    info.RxReplayProtectEnable = TRUE;
    info.DescriptorOnly = FALSE;
    UINT8 mac[6] = {};
    (void)HuxReadAdapterMacAddress(Handle, mac);
    HuxMaskedDebugPrint(0x100000, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    // The receive channel is identified by the adapter's own address, the same one the set-up
    // writes as the transmit identifier. With port 0 both directions therefore carry the same
    // identifier, which suits traffic the adapter sends to itself.
    info.RxSciLow = quorin_i_macsec::LowWord(mac);
    info.RxSciHigh = quorin_i_macsec::HighWord(mac);
    return HUX_SUCCESS;
}

// Takes its parameters from Handle->MacSecInfo. With UseDefault set the record is refilled first,
// even when Enable is false; without it the caller must have filled the record beforehand.
HUX_STATUS _HuxQuorinSetupMacSecOffload(HUX_ADAPTER_HANDLE Handle, BOOLEAN UseDefault, BOOLEAN Enable) {
    // The comparison relies on the order of the MAC type values. The first generation has no
    // offload, so a request to disable it succeeds there and a request to enable it is refused,
    // with the record left alone in both cases.
    if (Handle->HuxMacType <= kMacGesmaro)
        return Enable ? HUX_FEATURE_NOT_SUPPORTED : HUX_SUCCESS;
    if (UseDefault)
        (void)_HuxQuorinSetupMacSecDefaults(Handle);
    // Switching the offload off leaves the channels as they are.
    if (!Enable)
        return HUX_SUCCESS;
    // These two registers are cleared before DescriptorOnly is looked at, so that mode gets them
    // as well.
    quorin_i_macsec::Write(Handle, 0x08800, 0);
    quorin_i_macsec::Write(Handle, 0x08D00, 0);
    HUX_MACSEC_INFO& info = Handle->MacSecInfo;
    // In this mode the call ends here with success, and no channel, key or packet number register
    // is written.
    if (info.DescriptorOnly)
        return HUX_SUCCESS;

    HuxMaskedDebugPrint(quorin_i_macsec::kMacsecMask, "Initializing Gerrasol configuration settings:\n");
    {
        // The inner braces bound the life of this object: it covers the register traces below and
        // is gone before the closing message.
        const QuorinDebugMaskRaise raise(quorin_i_macsec::kMacsecMask, 0x4);
        // The transmit control word is built from nothing, not from the register's old content.
        // Fresh defaults give mode 2, the 0x20 flag and the threshold from bit 8 up, together
        // 0x00FFFF22.
        UINT32 value = info.EnableTxMacSec & 0x3;
        if (info.IncludeSci)
            value |= 0x20;
        value &= ~0xC0u;
        info.TxPnThreshold >>= 8;
        value |= info.TxPnThreshold << 8;
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxControl, value);
        HuxMaskedDebugPrint(0x900004, "YelkTxCtrl Regvalue %08x\n", value);

        UINT8 mac[6] = {};
        (void)HuxReadAdapterMacAddress(Handle, mac);
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxSciLow, quorin_i_macsec::LowWord(mac));
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxSciHigh, quorin_i_macsec::HighWord(mac));
        HuxMaskedDebugPrint(0x100004, "YELKTXSCL = %08X\n", quorin_i_macsec::LowWord(mac));
        HuxMaskedDebugPrint(0x100004, "YELKTXSCH = %08X\n", quorin_i_macsec::HighWord(mac));

        // Read first so that the other bits survive. Bit 0x8 is set in either case, while 0x10
        // follows the association choice: set for TxSaSelect 2, cleared for the default 1.
        value = quorin_i_macsec::Read(Handle, quorin_i_macsec::kTxAssociation) | 0x8;
        value = info.TxSaSelect == 2 ? value | 0x10 : value & ~0x10u;
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxAssociation, value);
        HuxMaskedDebugPrint(0x100004, "YELKTXSA = %08X\n", value);
        const UINT32 packet_number = quorin_i_macsec::Reversed(info.TxSaPn0);
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxPacketNumber0, packet_number);
        HuxMaskedDebugPrint(0x100004, "YELKTXPN0 = %08X\n", packet_number);
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_macsec::Write(Handle, quorin_i_macsec::kTxKey0 + 4 * k, info.TxKey0[k]);

        value = quorin_i_macsec::Read(Handle, quorin_i_macsec::kRxControl) & ~0x30u;
        if (info.PostGerrasolHdr)
            value |= 0x40;
        // The receive mode takes bits 2-3, so mode 2 becomes 0x8. With replay protection adding
        // 0x80, a register that read 0 is written as 0x88 under the defaults.
        value = (value & ~0xCu) | (info.EnableRxMacSecMode & 0x3) << 2;
        value = info.RxReplayProtectEnable ? value | 0x80 : value & ~0x80u;
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxControl, value);
        HuxMaskedDebugPrint(0x900004, "YelkRxCtrl Regvalue %x\n", value);

        // The port identifier goes above the last two address bytes: port 1 with an address ending
        // in 44:55 gives 0x00015544.
        const UINT32 sci_high = info.RxPortIdentifier << 16 | info.RxSciHigh;
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxSciLow, info.RxSciLow);
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxSciHigh, sci_high);
        HuxMaskedDebugPrint(0x100004, "YELKRXSCL = %08X\n", info.RxSciLow);
        HuxMaskedDebugPrint(0x100004, "YELKRXSCH = %08X\n", sci_high);

        // The association number fills the low two bits and 0x4 marks association 0 as the
        // selected one, so the defaults write 0x4.
        value = info.RxAnValue[0] & 0x3;
        if (info.RxSaSelect == 1)
            value |= 0x4;
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxAssociation0, value);
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxAssociationValid0, 1);
        HuxMaskedDebugPrint(0x100004, "YELKRXSA(0) = %08X\n", value);
        quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxPacketNumber0, quorin_i_macsec::kRxPacketNumberStart);
        HuxMaskedDebugPrint(0x100004, "YELKRXPN(0) = %08X\n", quorin_i_macsec::kRxPacketNumberStart);
        for (UINT32 k = 0; k < 4; ++k)
            quorin_i_macsec::Write(Handle, quorin_i_macsec::kRxKey0 + 4 * k, info.RxKey0[k]);
    }
    HuxMaskedDebugPrint(0x900018, "Gerrasol initialization complete.\n");
    return HUX_SUCCESS;
}
