// The frame-builder tests' fixture: the library started on the simulated
// host with the stand-in adapter, and a node opened on it through the
// framework.
#pragma once

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

#include "diag/brevapi.h"
#include "diag/brevdiag_build.h"
#include "packet/brevpacket.h"
#include "standins/packet_adapter.h"
#include "tests/support/sim_fixture.h"

namespace packet_test {

// A packed record's field by value (the slots are packed, so their fields
// may lie on any byte).
template <typename T> T Copy(T value) { return value; }

class PacketTest : public hux_test::SimHostTest {
  protected:
    void SetUp() override {
        SimHostTest::SetUp();
        InstallDriver();
        driver->set_record_bytes(false);
        adapter = std::make_unique<hux_test::PacketAdapter>(host, *driver);
        ASSERT_EQ(Start(), 0u);
        node = adapter->Open();
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->PacketInfo, nullptr);
        parameters = BrevAllocateTxrxParametersStructure(1);
        ASSERT_NE(parameters, nullptr);
        frame.assign(BREV_FRAME_BUFFER_BYTES + 64, 0);
    }
    void TearDown() override {
        HUX_FREE(parameters);
        adapter.reset();
        SimHostTest::TearDown();
    }

    // A parameter block asking for one packet type, pattern and size.
    BREV_TXRX_PARAMETERS* Format(UINT32 type, UINT32 pattern, UINT32 size) {
        std::memset(parameters, 0, sizeof(*parameters));
        parameters->PacketFormat = 0xFF000000u | type << 16 | pattern;
        parameters->PacketSize = size;
        return parameters;
    }
    UINT16 Build(UINT32 type, UINT32 pattern, UINT32 size) {
        return _BrevBuildPacket(node, Format(type, pattern, size), nullptr, 0, nullptr, frame.data());
    }
    std::vector<UINT8> Bytes(UINT32 from, UINT32 to) const {
        return std::vector<UINT8>(frame.begin() + from, frame.begin() + to);
    }
    UINT16 Be16(UINT32 at) const { return static_cast<UINT16>(frame[at] << 8 | frame[at + 1]); }
    UINT32 Be32(UINT32 at) const { return static_cast<UINT32>(Be16(at)) << 16 | Be16(at + 2); }
    hux_test::PacketAdapterState& State() { return hux_test::PacketAdapter::State(); }

    std::unique_ptr<hux_test::PacketAdapter> adapter;
    BREV_ADAPTER_NODE* node = nullptr;
    BREV_TXRX_PARAMETERS* parameters = nullptr;
    std::vector<UINT8> frame;
};

} // namespace packet_test
