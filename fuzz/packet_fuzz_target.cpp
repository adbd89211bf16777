// The frame builder's fuzz target.
#include "packet_fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packet/brevpacket.h"

namespace packet_fuzz {
namespace {

// Ends the process on a broken promise, since RunOneInput's result is 0 either way. The text says
// "beyond" for lower bounds as well, as in the SCTP length check.
void Require(bool condition, const char* what, UINT32 value, UINT32 limit) {
    if (condition)
        return;
    std::fprintf(stderr, "packet fuzz: %s = %u beyond %u\n", what, value, limit);
    std::abort();
}

// The frame buffer the received frame lands in.
UINT8 g_frame[BREV_FRAME_BUFFER_BYTES];

} // namespace

// The frame is copied into g_frame, so the locators see a full-size buffer even for a short input.
// Bytes past the buffer's size are cut off.
int RunOneInput(const uint8_t* data, size_t size) {
    const UINT32 length = size < BREV_FRAME_BUFFER_BYTES ? static_cast<UINT32>(size) : BREV_FRAME_BUFFER_BYTES;
    // Clears what the previous input left, so a result depends on this input alone and replays the
    // same.
    std::memset(g_frame, 0, sizeof g_frame);
    if (length > 0)
        std::memcpy(g_frame, data, length);

    UINT64 chain = 0;
    const UINT32 payload = _BrevFindDataOffsetInNwByteOrderedPacket(g_frame, length, &chain);
    Require(payload <= length, "payload offset", payload, length);
    UINT32 kind = 0;
    (void)_BrevGetL3HeaderOffsetInNwByteOrderedPacket(g_frame, &kind);
    (void)_BrevGetL2HeaderOffsetInNwByteOrderedPacket(g_frame, &kind);
    UINT32 l3 = 0, next = 0, after = 0, l3_length = 0, l2_kind = 0, l3_kind = 0;
    (void)_BrevIsLayer3HeaderPresentInNwByteOrderedPacket(g_frame, &l3, &next, &after, &l3_length, &l2_kind, &l3_kind);
    (void)_BrevGetL4HeaderOffsetIpV4InNwByteOrderedPacket(g_frame, &kind, &chain);
    (void)_BrevGetL4HeaderOffsetIpV6InNwByteOrderedPacket(g_frame, &kind, &chain);
    (void)_BrevGetIpv6HdrLengthWithExtensionsFromPacket(g_frame, l3, &next);
    // Starts at the offset the layer 3 lookup stored in `after`, which stays 0 if that call stores
    // nothing. The SCTP common header alone is 12 bytes, hence the lower bound.
    const UINT32 sctp = _BrevGetSctpHdrLenWithChunksFromPacket(g_frame, length, after);
    Require(sctp >= 12, "SCTP length", sctp, 12);
    for (UINT32 l4 : {36u, 37u}) {
        UINT32 nfs = 0;
        (void)_BrevMarkEndOfNfsHeaderInNwByteOrderedPacket(g_frame, after, &l4, &nfs);
    }
    (void)_BrevIdentifyCommandPacket(g_frame);

    // The checksum routines as the receive checks run them, with no node.
    UINT16 field = 0;
    (void)_BrevGetIpV4Checksum(nullptr, g_frame, &field);
    const UINT16 frame_length = static_cast<UINT16>(length);
    for (UINT32 mode = 0; mode < 3; ++mode) {
        (void)_BrevGetTcpChecksum(nullptr, g_frame, &field, mode, frame_length);
        // Offset 0 is accepted as no field. Otherwise both checksum bytes must fit: in a 60-byte
        // frame 58 passes and 59 aborts.
        Require(field == 0 || field + 2u <= length, "TCP checksum field", field, length);
    }
    for (UINT32 pseudo = 0; pseudo < 2; ++pseudo) {
        (void)_BrevGetUdpChecksum(nullptr, g_frame, &field, frame_length, pseudo);
        Require(field == 0 || field + 2u <= length, "UDP checksum field", field, length);
    }
    (void)_BrevGetSctpChecksum(nullptr, g_frame, &field, frame_length, 1);
    // The SCTP checksum is four bytes wide, so the last offset allowed in a 60-byte frame is 56.
    Require(field == 0 || field + 4u <= length, "SCTP checksum field", field, length);

    // The same bytes as a blast file.
    if (size > 0) {
        // The stream is opened for reading, which is why the const_cast does not lead to a write
        // into the input. It covers the whole input, not the shortened copy in g_frame.
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
        if (file != nullptr) {
            // Gives 1 to 64, the size of `out`: a first byte of 0x30 asks for 49 bytes, 0xFF for
            // 64.
            const UINT32 wanted = data[0] % 64 + 1;
            UINT8 out[64];
            const UINT32 got = _BrevReadOneBlastPacket(file, out, wanted);
            Require(got <= wanted, "blast bytes", got, wanted);
            std::fclose(file);
        }
    }
    return 0;
}

} // namespace packet_fuzz
