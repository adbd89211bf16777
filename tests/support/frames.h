// The frames traffic tests send and the calls that receive them, shared by
// the data-path fixtures of both families and the board contract: a test
// frame addressed to a station, both units turned on, and one frame
// received from a queue with its status, flags and bytes (through the plain
// receive call, or the one that also hands back the descriptor).
// Header-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/device_i.h"

namespace hux_test {

// A frame of `length` bytes without FCS: destination, source, EtherType
// 0x8887, then a counting pattern starting at `seed`.
inline std::vector<uint8_t> TestFrame(size_t length, const std::array<uint8_t, 6>& destination, uint8_t seed = 0) {
    std::vector<uint8_t> frame(length, 0);
    for (size_t i = 0; i < 6 && i < length; ++i)
        frame[i] = destination[i];
    const std::array<uint8_t, 6> source = {0x00, 0x1B, 0x21, 0x99, 0x88, 0x77};
    for (size_t i = 0; i < 6 && 6 + i < length; ++i)
        frame[6 + i] = source[i];
    if (length > 13) {
        frame[12] = 0x88;
        frame[13] = 0x87;
    }
    for (size_t i = 14; i < length; ++i)
        frame[i] = static_cast<uint8_t>(seed + i);
    return frame;
}

// Both units on, as a traffic test turns them on.
inline void EnableTransmitAndReceive(HUX_ADAPTER_HANDLE handle) {
    EXPECT_EQ(HuxSetTransmitUnit(handle, TRUE), 0u);
    EXPECT_EQ(HuxSetReceiveUnit(handle, TRUE), 0u);
}

// One frame received from a queue: its status, flags, bytes cut to the
// length reported, and (from the descriptor road) the descriptor.
struct ReceivedFrame {
    HUX_STATUS status = 0;
    UINT32 flags = 0;
    std::vector<uint8_t> bytes;
    HUX_GENERIC_DESCRIPTOR descriptor{};
};

enum class ReceiveRoad { Data, DataAndDescriptor };

inline ReceivedFrame ReceiveFrame(HUX_ADAPTER_HANDLE handle, ReceiveRoad road, UINT32 queue = 0,
                                  UINT32 capacity = 16384) {
    ReceivedFrame received;
    received.bytes.assign(capacity, 0);
    UINT32 length = capacity;
    received.status = road == ReceiveRoad::Data
                          ? HuxReceiveDataOnQueue(handle, queue, received.bytes.data(), &length, &received.flags)
                          : HuxReceiveDataAndDescriptorOnQueue(handle, queue, received.bytes.data(), &length,
                                                               &received.flags, &received.descriptor);
    received.bytes.resize(received.status == 0 ? length : 0);
    return received;
}

// The same under the names the data-path fixtures give them, for a fixture
// to derive from: its tests call Frame, Receive and EnableUnits.
template <ReceiveRoad road> class FrameHelpers {
  public:
    using Received = ReceivedFrame;

    static std::vector<uint8_t> Frame(size_t length, const std::array<uint8_t, 6>& destination, uint8_t seed = 0) {
        return TestFrame(length, destination, seed);
    }
    static void EnableUnits(HUX_ADAPTER_HANDLE handle) { EnableTransmitAndReceive(handle); }
    static Received Receive(HUX_ADAPTER_HANDLE handle, UINT32 queue = 0, UINT32 capacity = 16384) {
        return ReceiveFrame(handle, road, queue, capacity);
    }
};

} // namespace hux_test
