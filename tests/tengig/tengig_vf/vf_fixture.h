// Virtual functions of a 10-gigabit physical function: the Dunmarrow Flat
// board at 04:00.0 (second generation, SR-IOV with 64 VFs) opened for
// transmit and receive and started, its VFs enabled, scanned and opened as
// adapters of their own through the core.
#pragma once

#include <array>
#include <vector>

#include "tests/tengig/tengig_datapath/datapath_fixture.h"

namespace tengig_test {

// A VF opened for hardware initialisation and rings.
inline constexpr UINT32 kVfFlags = 0xFF000000;

class TengigVfTest : public TengigDataPathTest {
  protected:
    void SetUp() override {
        TengigDataPathTest::SetUp();
        Global_QuorinVfCount = 0;
        Global_QuorinVirtLinkChanged = TRUE;
    }
    void TearDown() override {
        ReleaseOpenAdapters();
        Global_QuorinVfCount = 0;
        TengigDataPathTest::TearDown();
    }

    // The physical function opened and started, then `count` VFs enabled
    // and scanned into `vfs`.
    void EnableVfs(unsigned count, const std::function<void(sim::TengigBoard&)>& prepare = {}) {
        pf = OpenStarted({}, prepare);
        ASSERT_NE(pf, nullptr);
        ASSERT_EQ(HuxEnableVirtualDevices(pf, count, TRUE), 0u);
        std::vector<HUX_DEVICE_LOCATION> found(64);
        UINT32 scanned = 64;
        ASSERT_EQ(HuxScanForEnabledVirtualDevices(pf, found.data(), &scanned), 0u);
        ASSERT_EQ(scanned, count);
        found.resize(scanned);
        vfs = found;
    }

    HUX_STATUS OpenVf(unsigned v, HUX_ADAPTER_HANDLE* handle, UINT32 flags = kVfFlags) {
        return HuxInitializeAdapter(vfs.at(v), nullptr, handle, flags);
    }

    // VF v opened and started: the reset exchange has run.
    HUX_ADAPTER_HANDLE StartedVf(unsigned v) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(OpenVf(v, &handle), 0u);
        if (handle == nullptr)
            return nullptr;
        EXPECT_EQ(HuxStartAdapter(handle), 0u);
        return handle;
    }

    // The address the enable gave VF v: the station address with v + 1
    // added to byte 2 (receive-address entry v + 1).
    std::array<uint8_t, 6> VfAddress(unsigned v) const {
        std::array<uint8_t, 6> address = Station();
        address[2] = static_cast<uint8_t>(address[2] + v + 1);
        return address;
    }

    static HUX_VIRTUAL_MAIL_MSG Mail(UINT16 vf, const std::vector<UINT32>& words) {
        HUX_VIRTUAL_MAIL_MSG mail{};
        mail.VfNumber = vf;
        mail.MsgSize = static_cast<UINT16>(words.size());
        for (size_t i = 0; i < words.size() && i < 16; ++i)
            mail.MsgData[i] = words[i];
        return mail;
    }

    HUX_ADAPTER_HANDLE pf = nullptr;
    std::vector<HUX_DEVICE_LOCATION> vfs;
};

} // namespace tengig_test
