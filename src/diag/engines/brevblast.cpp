// The blast transmit: the adapter's blast ring is preloaded with frames,
// built or read from a blast file, and the family's blast routine then
// sends them over and over. Blast files are read through the host
// interface.
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "brevtraffic.h"
#include "core/device_i.h"
#include "core/huxbounds.h"
#include "linux/library/hux_host.h"

namespace brevblast {

// The largest block the blast file is read into.
constexpr UINT64 kMostBlockBytes = 0xFFFFFFFFu;

} // namespace brevblast

namespace {

constexpr UINT32 kPathMask = 0x18;
constexpr UINT32 kMinimumFrameBytes = 14;
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A blast file read whole through the host interface, offered to the
// frame reader as a stream that it can rewind.
class BlastFile {
  public:
    explicit BlastFile(const CHAR* path) {
        if (path == nullptr)
            return;
        hux::Host& host = hux::host();
        const int fd = host.open(path, O_RDONLY, 0);
        if (fd < 0)
            return;
        const off64_t size = host.file_size(fd);
        // The file and its terminator in one block of at most 32-bit size:
        // a larger file is not read at all (it loads nothing, as a file
        // that does not open).
        UINT64 end = 0;
        if (size >= 0 && _HuxCheckedEnd(static_cast<UINT64>(size), 1, brevblast::kMostBlockBytes, &end)) {
            bytes_ = static_cast<char*>(HUX_ALLOC(static_cast<size_t>(end)));
            size_t got = 0;
            while (bytes_ != nullptr && got < static_cast<size_t>(size)) {
                const ssize_t n = host.read(fd, bytes_ + got, static_cast<size_t>(size) - got);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            // An empty file still opens: the reader then finds nothing.
            if (bytes_ != nullptr)
                stream_ = fmemopen(bytes_, got != 0 ? got : 1, "r");
            if (stream_ != nullptr && got == 0)
                (void)std::fseek(stream_, 0, SEEK_END);
        }
        (void)host.close(fd);
    }
    ~BlastFile() {
        if (stream_ != nullptr)
            (void)std::fclose(stream_);
        if (bytes_ != nullptr)
            HUX_FREE(bytes_);
    }
    BlastFile(const BlastFile&) = delete;
    BlastFile& operator=(const BlastFile&) = delete;

    FILE* stream() const { return stream_; }

  private:
    char* bytes_ = nullptr;
    FILE* stream_ = nullptr;
};

} // namespace

HUX_STATUS _BrevGenericTestBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS* Parameters,
                                         HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, const CHAR* BlastFile,
                                         UINT32* BlastArgument) {
    if (Node == nullptr || Parameters == nullptr)
        return HUX_INVALID_PARAMETER;
    BREV_TXRX_PARAMETERS* p = Parameters;
    HUX_ADAPTER_HANDLE handle = Node->AdapterHandle;
    HuxMaskedDebugPrint(kPathMask, "_BrevGenericTestTransmit: starting the adapter\n");
    (void)_BrevStartAdapterForTest(Node, p, LinkSettings, FALSE);
    // The builder writes up to 16,384 bytes, and a fabric tag in front of
    // them: both buffers hold that much whatever PacketSize says.
    auto* frame = static_cast<UINT8*>(HUX_ALLOC(BREV_BLAST_BUFFER_BYTES));
    auto* payload = static_cast<UINT8*>(HUX_ALLOC(BREV_BLAST_BUFFER_BYTES));
    if (frame == nullptr || payload == nullptr) {
        if (frame != nullptr)
            HUX_FREE(frame);
        if (payload != nullptr)
            HUX_FREE(payload);
        return HUX_INVALID_PARAMETER;
    }
    const UINT8* build_destination = Destination != nullptr ? Destination : kBroadcast;
    if ((p->PacketFormat & 0xFFFF) == 3) {
        const UINT32 header = BrevGetHeaderSize(Node, (p->PacketFormat >> 16) & 0xFF);
        const UINT32 packet_size = p->PacketSize;
        const UINT32 room = packet_size < BREV_BLAST_BUFFER_BYTES ? packet_size : BREV_BLAST_BUFFER_BYTES;
        // No room for a payload when the frame size does not pass the header.
        const UINT32 limit = room > header ? room - header : 0;
        ::BlastFile file(BlastFile);
        if (file.stream() != nullptr) {
            for (UINT64 n = 0; n < p->PacketsToSend; ++n) {
                const UINT32 got = limit != 0 ? _BrevReadOneBlastPacket(file.stream(), payload, limit) : 0;
                UINT32 size = header + got;
                if (size < kMinimumFrameBytes)
                    size = kMinimumFrameBytes;
                p->PacketSize = size;
                const UINT16 length =
                    _BrevBuildPacket(Node, p, build_destination, static_cast<UINT16>(got), payload, frame);
                (void)HuxLoadBlastPacket(handle, frame, length);
            }
        }
        p->PacketSize = packet_size;
    } else {
        for (UINT64 n = 0; n < p->PacketsToSend; ++n) {
            const UINT16 length = _BrevBuildPacket(Node, p, build_destination, 0, nullptr, frame);
            (void)HuxLoadBlastPacket(handle, frame, length);
        }
    }
    HuxMaskedDebugPrint(kPathMask, "Setting All queues for RX and TX in Custom Blast mode\n");
    const UINT32 queues = HuxGetTxQueueCount(handle);
    for (UINT32 q = 0; q < queues; ++q)
        (void)HuxSetCurrentTxQueue(handle, q);
    (void)HuxSetCurrentRxQueue(handle, static_cast<UINT32>(p->RxQueueNumber));
    HuxMaskedDebugPrint(kPathMask, "_BrevGenericTestTransmit: enabling the transmitter\n");
    (void)HuxSetTransmitUnit(handle, TRUE);
    UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (Destination == nullptr)
        Destination = broadcast;
    Node->CurrentTestStatus = BREV_TEST_STATUS_TRANSMITTING;
    HuxMaskedDebugPrint(kPathMask, "Custom Packets Blasting Using _BrevCustomBlastTransmit\n");
    const auto slot = Node->DiagFunctions.BrevFuncBlastTransmit;
    const HUX_STATUS status = slot != nullptr ? slot(Node, p, Destination, BlastArgument) : HUX_NOT_IMPLEMENTED;
    HuxDelayMilliseconds(2);
    HUX_FREE(frame);
    HUX_FREE(payload);
    return status;
}

HUX_STATUS BrevTestBlastTransmit(BREV_ADAPTER_NODE* Node, BREV_TXRX_PARAMETERS Parameters,
                                 HUX_LINK_SETTINGS* LinkSettings, UINT8* Destination, const CHAR* BlastFile,
                                 UINT32* Stop) {
    HuxMaskedDebugPrint(kPathMask, "Entering BrevTestTransmit\n");
    if (Node == nullptr)
        return HUX_INVALID_PARAMETER;
    if (Stop != nullptr)
        *Stop = 0;
    if ((Parameters.PacketFormat & 0xFFFF) == 3 && BlastFile == nullptr)
        return HUX_INVALID_PARAMETER;
    const auto slot = Node->DiagFunctions.BrevFuncTestBlastTransmit;
    if (slot == nullptr)
        return HUX_NOT_IMPLEMENTED;
    Node->CurrentTestStatus = BREV_TEST_STATUS_RUNNING;
    const HUX_STATUS status = slot(Node, &Parameters, LinkSettings, Destination, BlastFile, Stop);
    Node->CurrentTestStatus = BREV_TEST_STATUS_IDLE;
    return status;
}
