// Flow-control frames (PAUSE, class-based pause, congestion notification),
// the check that tells a sender/responder command frame from test traffic,
// and the reader of blast files.
#include <cstring>

#include "brevpacket_internal.h"

using namespace brev_packet;

namespace {

// The Ethernet minimum of 64 bytes less the 4-byte frame check sequence.
constexpr UINT32 kFlowFrameBytes = 60;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Its 12 characters start at offset 14 of a command frame, so they end at 26, where the command
// value begins.
constexpr char kCommandSignature[] = "BREV COMMAND";

// Addresses of a flow-control frame in a host-order work area.
void StartFlowFrame(BREV_ADAPTER_NODE* node, const UINT8* destination, UINT8* work) {
    // Clearing first matters because the builders set just a few fields and the rest must go out
    // as zero. The builders check node for null before they call this.
    std::memset(work, 0, kFlowFrameBytes);
    std::memcpy(work, destination != nullptr ? destination : kBroadcast, 6);
    std::memcpy(work + 6, node->PermanentNetAddress, 6);
}

} // namespace

void _BrevArrangeEthPauseFlowControlFrameInNetworkByteOrder(UINT8* Frame) {
    // Type, opcode and pause time; the addresses before them are byte strings and keep their
    // order.
    for (UINT32 o : {12u, 14u, 16u})
        Swap16(Frame + o);
}

void _BrevArrangeClassBasedFlowControlFrameInNetworkByteOrder(UINT8* Frame) {
    // Eleven units: type, opcode and the nine values, the last of them at 32.
    for (UINT32 o = 12; o < 34; o += 2)
        Swap16(Frame + o);
}

void _BrevArrangeEthBcnFlowControlFrameInNetworkByteOrder(UINT8* Frame, UINT32 Count) {
    for (UINT32 o : {12u, 14u, 16u, 18u, 28u, 30u})
        Swap16(Frame + o);
    Swap64(Frame + 20);
    // Count 32-bit words from 32, reversed in order and each byte-reversed;
    // they must lie within the 60-byte frame.
    if (Count > (kFlowFrameBytes - 32) / 4)
        Count = (kFlowFrameBytes - 32) / 4;
    // Together the two loops reverse the whole block of 4 * Count bytes. With Count 3, words A B C
    // become C B A and then each has its bytes turned; the middle word of an odd count stays in
    // place.
    UINT8* words = Frame + 32;
    for (UINT32 i = 0; i < Count / 2; ++i)
        for (UINT32 b = 0; b < 4; ++b) {
            const UINT8 t = words[4 * i + b];
            words[4 * i + b] = words[4 * (Count - 1 - i) + b];
            words[4 * (Count - 1 - i) + b] = t;
        }
    for (UINT32 i = 0; i < Count; ++i)
        Swap32(words + 4 * i);
}

HUX_STATUS _BrevBuildEthernetFlowControlPauseFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT16 PauseTime,
                                                   UINT8* Frame) {
    if (Node == nullptr || Frame == nullptr)
        return HUX_INVALID_PARAMETER;
    // Built in a local buffer, so Destination may even point into Frame: it is copied before Frame
    // is cleared.
    UINT8 work[kFlowFrameBytes];
    StartFlowFrame(Node, Destination, work);
    // 0x8808 is the Ethernet type of MAC control frames and 0x0001 the PAUSE opcode.
    Put16(work + 12, 0x8808);
    Put16(work + 14, 0x0001);
    Put16(work + 16, PauseTime);
    _BrevArrangeEthPauseFlowControlFrameInNetworkByteOrder(work);
    std::memset(Frame, 0, kFlowFrameBytes);
    std::memcpy(Frame, work, kFlowFrameBytes);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildClassBasedFlowControlPauseFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination,
                                                     const UINT16* Values, UINT8* Frame) {
    if (Node == nullptr || Frame == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 work[kFlowFrameBytes];
    StartFlowFrame(Node, Destination, work);
    Put16(work + 12, 0x8808);
    Put16(work + 14, 0x0101);
    // A non-null Values must hold nine entries; null sends zeros. Values[0] lands at 16, the other
    // eight from 18 to 33.
    for (UINT32 i = 0; i < 9; ++i)
        Put16(work + 16 + 2 * i, Values != nullptr ? Values[i] : 0);
    _BrevArrangeClassBasedFlowControlFrameInNetworkByteOrder(work);
    // The caller's buffer holds 64 bytes for this kind and is cleared whole.
    std::memset(Frame, 0, 64);
    std::memcpy(Frame, work, kFlowFrameBytes);
    return HUX_SUCCESS;
}

HUX_STATUS _BrevBuildBcnFlowControlFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT8* Frame) {
    if (Node == nullptr || Frame == nullptr)
        return HUX_INVALID_PARAMETER;
    UINT8 work[kFlowFrameBytes];
    StartFlowFrame(Node, Destination, work);
    Put16(work + 12, 0x8100);
    Put16(work + 16, 0x8886);
    // 88 86 00 00 on the wire after the word conversion.
    Put32(work + 32, 0x88860000);
    // With a count of 1 there is no word order to reverse, so just the bytes of the word at 32 are
    // turned.
    _BrevArrangeEthBcnFlowControlFrameInNetworkByteOrder(work, 1);
    std::memset(Frame, 0, kFlowFrameBytes);
    std::memcpy(Frame, work, kFlowFrameBytes);
    return HUX_SUCCESS;
}

// Returns the frame length, or 0 when Node or Frame is null. The answer is 60 for class-based
// pause too, although that builder clears 64 bytes and needs a buffer of that size.
UINT16 BrevBuildFlowControlFrame(BREV_ADAPTER_NODE* Node, const UINT8* Destination, UINT32 Kind, const UINT16* Values,
                                 UINT8* Frame) {
    HUX_STATUS status;
    switch (Kind) {
    case 1:
        status = _BrevBuildClassBasedFlowControlPauseFrame(Node, Destination, Values, Frame);
        break;
    case 2:
        status = _BrevBuildBcnFlowControlFrame(Node, Destination, Frame);
        break;
    case 0:
        status = _BrevBuildEthernetFlowControlPauseFrame(Node, Destination, Values != nullptr ? Values[0] : 0, Frame);
        break;
    // An unknown kind is not an error: it yields a PAUSE frame with time 0, whatever Values holds.
    default:
        status = _BrevBuildEthernetFlowControlPauseFrame(Node, Destination, 0, Frame);
        break;
    }
    return status == HUX_SUCCESS ? static_cast<UINT16>(kFlowFrameBytes) : 0;
}

// Returns the 32-bit value behind the signature, or 0 if the signature is absent. The caller must
// supply at least 30 readable bytes, since no length is passed.
UINT32 _BrevIdentifyCommandPacket(const UINT8* Frame) {
    if (Frame == nullptr || std::memcmp(Frame + 14, kCommandSignature, sizeof(kCommandSignature) - 1) != 0)
        return 0;
    return Get32(Frame + 26);
}

// Turns hex text into bytes and returns how many were completed. The file position carries over,
// so the next call goes on where this one stopped.
UINT32 _BrevReadOneBlastPacket(FILE* File, UINT8* Buffer, UINT32 Length) {
    if (File == nullptr || Buffer == nullptr || Length == 0)
        return 0;
    UINT32 collected = 0;
    bool high = true;
    // At most 10 characters per byte asked for; a file without digits ends
    // the read there.
    const UINT64 budget = static_cast<UINT64>(Length) * 10;
    for (UINT64 read = 0; read < budget && collected < Length; ++read) {
        int c = std::fgetc(File);
        if (c == EOF) {
            // A file shorter than the request is read again from its start, so its bytes repeat
            // until Length is reached or the budget runs out.
            std::rewind(File);
            c = std::fgetc(File);
            if (c == EOF)
                break; // an empty file
        }
        // A semicolon ends the packet early and is consumed, so the next call starts behind it.
        if (c == ';')
            break;
        UINT32 nibble;
        if (c >= '0' && c <= '9')
            nibble = static_cast<UINT32>(c - '0');
        else if (c >= 'A' && c <= 'F')
            nibble = static_cast<UINT32>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            nibble = static_cast<UINT32>(c - 'a' + 10);
        else
            continue;
        // For "4F" the first digit stores 0x40 and the second completes 0x4F. Other characters are
        // skipped without changing the half, so "4 F" reads the same. A single digit left at the
        // end is not counted, though its byte in Buffer has been overwritten.
        if (high) {
            Buffer[collected] = static_cast<UINT8>(nibble << 4);
        } else {
            Buffer[collected] = static_cast<UINT8>(Buffer[collected] | nibble);
            ++collected;
        }
        high = !high;
    }
    return collected;
}
