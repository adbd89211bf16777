// Helpers the feature tests share: frame buffers from the core allocator
// that free themselves, the link preparation of the common pattern and the
// receive of one frame with its flags.
#pragma once

#include <cstring>

#include "brevfeatures.h"
#include "core/device_i.h"
#include "diag/brevdiag_internal.h"

namespace brev::feature {

constexpr UINT32 kFailureMask = 0x800000;
constexpr UINT32 kEntryMask = 0x10000;

// A zeroed frame buffer of the engines' size; empty when the allocation
// failed.
class Buffer {
  public:
    explicit Buffer(UINT32 bytes = BREV_ENGINE_BUFFER_BYTES)
        : bytes_(static_cast<UINT8*>(HUX_ALLOC(bytes))), size_(bytes) {
        if (bytes_ != nullptr)
            std::memset(bytes_, 0, size_);
    }
    ~Buffer() {
        if (bytes_ != nullptr)
            HUX_FREE(bytes_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    explicit operator bool() const { return bytes_ != nullptr; }
    UINT8* get() const { return bytes_; }
    UINT32 size() const { return size_; }
    void clear() {
        if (bytes_ != nullptr)
            std::memset(bytes_, 0, size_);
    }

  private:
    UINT8* bytes_;
    UINT32 size_;
};

// The preferred loopback mode and the link wait of the common pattern; the
// wait's answer is returned for the tests that look at it.
inline BOOLEAN PrepareLink(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, HUX_LINK_SETTINGS* settings,
                           UINT32* stop) {
    (void)_BrevFeatureSetLoopbackMode(node, settings);
    return _BrevPollForValidLinkState(node, stop, 0, p != nullptr ? p->IgnoreLinkStatus : FALSE);
}

inline void ReadOwnMac(BREV_ADAPTER_NODE* node) {
    (void)HuxReadAdapterMacAddress(node->AdapterHandle, node->PermanentNetAddress);
}

inline void Units(BREV_ADAPTER_NODE* node, BOOLEAN on) {
    (void)HuxSetTransmitUnit(node->AdapterHandle, on);
    (void)HuxSetReceiveUnit(node->AdapterHandle, on);
}

inline void DescriptorTypes(BREV_ADAPTER_NODE* node, HUX_DESCRIPTOR_TYPE type) {
    (void)HuxSetTxDescriptorType(node->AdapterHandle, type);
    (void)HuxSetRxDescriptorType(node->AdapterHandle, type);
}

// One frame of the test from a queue, up to the engines' wait.
inline HUX_STATUS Receive(BREV_ADAPTER_NODE* node, BREV_TXRX_PARAMETERS* p, UINT32 queue, Buffer& buffer,
                          UINT32* length, UINT32* stop, UINT32* flags) {
    *length = buffer.size();
    return _BrevPollForAndReceivePacket(node, p, queue, buffer.get(), length, stop, flags);
}

inline UINT16 GetBe16(const UINT8* bytes) { return static_cast<UINT16>(bytes[0] << 8 | bytes[1]); }

} // namespace brev::feature
