// Allocation and debug dump of the transmit/receive parameter block.
#include "brevdiag_params.h"

#include <array>
#include <cstring>
#include <string_view>

#include "os/os_i.h"

namespace {

// Used for the early test in the dump and for every line it prints, so the two cannot disagree on
// when the dump is active.
constexpr UINT32 kDumpMask = 0x18;

// Selects how the bytes at a row's offset are read and printed. The read width follows from it:
// eight bytes for Count64, four for the 32-bit shapes, six for Mac and one for Boolean.
enum class Shape { Title, Count64, Unsigned32, Signed32, Hex32, Mac, Boolean };

struct DumpRow {
    Shape shape;
    const char* name; // field name, or the whole line of a title row
    // Byte offset into the parameter block; 0 and unused in a title row.
    size_t offset;
};

// Name and offset come from the same token, so a label cannot point at another field: PacketSize
// gives "PacketSize" and 60. The shape is chosen by hand and must match the field's width, because
// nothing here checks it.
#define FIELD(shape, field)                                                                                            \
    DumpRow { Shape::shape, #field, offsetof(BREV_TXRX_PARAMETERS, field) }
#define TITLE(text)                                                                                                    \
    DumpRow { Shape::Title, text, 0 }

// Carries its own newline, as title rows are printed with a bare "%s".
constexpr const char kRule[] = "------------------------------------------------------\n";

// The dump, line by line. The three descriptor-template fields are not
// shown; the random packet size is shown before the random payload data.
constexpr std::array kDump{
    TITLE(kRule),
    TITLE("           BREV_TXRX_PARAMETERS\n"),
    TITLE(kRule),
    TITLE("--- Packet tx/rx options ---\n"),
    FIELD(Count64, PacketCountLimit),
    FIELD(Count64, PacketsToReceive),
    FIELD(Count64, PacketsToSend),
    FIELD(Unsigned32, PacketSize),
    FIELD(Unsigned32, MinRandomPacketSize),
    FIELD(Unsigned32, MaxRandomPacketSize),
    FIELD(Unsigned32, HwStatErrorThreshold),
    FIELD(Unsigned32, PacketPacingMicrosecondValue),
    FIELD(Signed32, TxQueueNumber),
    FIELD(Signed32, RxQueueNumber),
    FIELD(Unsigned32, TxFifoCfg),
    FIELD(Unsigned32, RxFifoCfg),
    FIELD(Mac, ExpectedSourceAddress),
    FIELD(Unsigned32, NumberOfDestinationAddresses),
    FIELD(Unsigned32, DiagTestMaxMissingPackets),
    FIELD(Unsigned32, EnableOffloads),
    TITLE("--- Miscellaneous tx/rx options ---\n"),
    FIELD(Hex32, PacketFormat),
    FIELD(Unsigned32, PacketVerifyPercentage),
    FIELD(Unsigned32, BytesPerTransmit),
    FIELD(Unsigned32, Threads),
    FIELD(Unsigned32, TestComplexity),
    FIELD(Boolean, ClearStatsCounts),
    FIELD(Boolean, StopOnDescWbError),
    FIELD(Boolean, IgnoreLinkStatus),
    FIELD(Boolean, UseBrevHardwareStats),
    FIELD(Boolean, ContinueAfterVerifyError),
    FIELD(Boolean, ConfirmEveryTransmit),
    FIELD(Boolean, DontResetAdapter),
    FIELD(Boolean, DontStartAdapter),
    FIELD(Boolean, ContinueOnMissingPacket),
    FIELD(Boolean, AcceptBroadcastPackets),
    FIELD(Boolean, CalculatePacketDataCrc),
    FIELD(Boolean, GenerateRandomPacketData),
    FIELD(Boolean, GenerateRandomPacketSize),
    FIELD(Boolean, GenerateRandomPayloadData),
    FIELD(Boolean, GenerateRandomPayloadSize),
    FIELD(Boolean, SmartEchoDisabled),
    FIELD(Boolean, TxPacketPacingDisabled),
    FIELD(Boolean, StopOnHwStatError),
    FIELD(Boolean, VlanStrippingEnabled),
    FIELD(Boolean, VlanFilteringEnabled),
    FIELD(Boolean, AddFabricTag),
    FIELD(Boolean, EnableCustomProtocolInfo),
    TITLE("--- Packet/data verification options ---\n"),
    FIELD(Boolean, VerifyHwGeneratedCrc),
    FIELD(Boolean, VerifyPacketDataCrc),
    FIELD(Boolean, VerifyReceiveData),
    FIELD(Boolean, RestrictToExpectedSource),
    FIELD(Boolean, EnableThreadedTxrx),
    FIELD(Boolean, DropBadPackets),
    FIELD(Boolean, LineLoopback),
    FIELD(Boolean, DisableK1),
    TITLE(kRule),
};

#undef FIELD
#undef TITLE

// "TxrxParameters->" and the field name, filled with dots to 47 characters.
constexpr size_t kLabelWidth = 47;
// Sixteen characters, which leaves 31 of the 47 for the field name and its dots.
constexpr std::string_view kLabelPrefix = "TxrxParameters->";

// The test uses >= so that at least one dot follows each name. A name may have up to 30
// characters: one of 28, such as NumberOfDestinationAddresses, fills 44 and leaves three dots.
constexpr bool LabelsFit() {
    for (const auto& row : kDump)
        if (row.shape != Shape::Title && kLabelPrefix.size() + std::string_view(row.name).size() >= kLabelWidth)
            return false;
    return true;
}
// MakeLabel copies without a bounds check and relies on this: a field name that is too long stops
// the build instead of overrunning the label.
static_assert(LabelsFit());

// Lays down the dots first and then writes prefix and name over them, so what stays uncovered is
// the filler. PacketSize covers 16 + 10 = 26 characters and leaves 21 dots.
void MakeLabel(const char* name, char (&label)[kLabelWidth + 1]) {
    const std::string_view field(name);
    std::memset(label, '.', kLabelWidth);
    std::memcpy(label, kLabelPrefix.data(), kLabelPrefix.size());
    std::memcpy(label + kLabelPrefix.size(), field.data(), field.size());
    // The last of the 48 elements; the copies above bring no terminator with them.
    label[kLabelWidth] = '\0';
}

// Copies the bytes out rather than casting the pointer, which keeps the read free of alignment and
// aliasing rules. T has to be as wide as the field at that offset.
template <typename T> T FieldAt(const BREV_TXRX_PARAMETERS* block, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const UINT8*>(block) + offset, sizeof(T));
    return value;
}

} // namespace

BREV_TXRX_PARAMETERS* BrevAllocateTxrxParametersStructure(UINT8 WithDefaults) {
    auto* block = static_cast<BREV_TXRX_PARAMETERS*>(HUX_ALLOC(sizeof(BREV_TXRX_PARAMETERS)));
    if (block == nullptr)
        return nullptr;
    // Must run before the defaults are set, or it would wipe them; with no defaults asked for,
    // this is the block's final state.
    std::memset(block, 0, sizeof(*block));
    // Only the value 1 asks for defaults; 2, for example, returns the zeroed block.
    if (WithDefaults == 1) {
        block->ClearStatsCounts = TRUE;
        // 0xFF020000 splits into the fixed 0xFF, packet type 2 and payload pattern 0.
        block->PacketFormat = BREV_PACKET_FORMAT_DEFAULT;
    }
    return block;
}

void BrevDebugPrintTxrxParametersStructure(const BREV_TXRX_PARAMETERS* Parameters) {
    // Testing the mask here saves building a label for each row when nothing would be printed.
    if (Parameters == nullptr || !_HuxDebugMaskActive(kDumpMask))
        return;
    char label[kLabelWidth + 1];
    for (const auto& row : kDump) {
        // Title rows leave the loop body here, before MakeLabel, whose length check skips them:
        // the rule line is longer than a label.
        if (row.shape == Shape::Title) {
            HuxMaskedDebugPrint(kDumpMask, "%s", row.name);
            continue;
        }
        MakeLabel(row.name, label);
        switch (row.shape) {
        case Shape::Count64:
            // Only the low 32 bits of a count are shown.
            HuxMaskedDebugPrint(kDumpMask, "%s %d\n", label,
                                static_cast<int>(static_cast<UINT32>(FieldAt<UINT64>(Parameters, row.offset))));
            break;
        case Shape::Unsigned32:
            HuxMaskedDebugPrint(kDumpMask, "%s %d\n", label, static_cast<int>(FieldAt<UINT32>(Parameters, row.offset)));
            break;
        // Read as signed, so a queue number of -1 prints as -1.
        case Shape::Signed32:
            HuxMaskedDebugPrint(kDumpMask, "%s %d\n", label, FieldAt<INT32>(Parameters, row.offset));
            break;
        case Shape::Hex32:
            HuxMaskedDebugPrint(kDumpMask, "%s 0x%x\n", label, FieldAt<UINT32>(Parameters, row.offset));
            break;
        // The address is printed straight from the block in memory order, first byte first.
        case Shape::Mac: {
            const UINT8* mac = reinterpret_cast<const UINT8*>(Parameters) + row.offset;
            HuxMaskedDebugPrint(kDumpMask, "%s %02x-%02x-%02x-%02x-%02x-%02x\n", label, mac[0], mac[1], mac[2], mac[3],
                                mac[4], mac[5]);
            break;
        }
        case Shape::Boolean:
            // Only the byte 1 counts as TRUE.
            HuxMaskedDebugPrint(kDumpMask, "%s %s\n", label,
                                FieldAt<UINT8>(Parameters, row.offset) == 1 ? "TRUE" : "FALSE");
            break;
        // Not reached, since title rows have already continued; it lets the switch name every
        // shape.
        case Shape::Title:
            break;
        }
    }
}
