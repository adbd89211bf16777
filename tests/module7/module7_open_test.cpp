// Hardware module 7 opening and releasing a board of the newest family:
// the support test and its refusals, the init-flag rules, the admin queue
// brought up and taken down with the firmware check, the register window's
// bounds, and the chip layer's PF-reset roads.
#include "module7_fixture.h"
#include "module7/module7.h"

namespace module7_test {
namespace {

TEST_F(Module7Test, ToolFlagsBringTheAdminQueueUpAndReleaseTakesEverythingDown) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({.flash_exposed = true});
    ASSERT_NE(handle, nullptr) << std::hex << status;
    EXPECT_TRUE(board->admin_queue().send_enabled());
    EXPECT_TRUE(board->admin_queue().receive_enabled());
    ASSERT_NE(board->last_command(0x0001), nullptr);
    EXPECT_EQ(board->reg(0x80480), 31u); // the receive ring handed over, less one slot
    EXPECT_EQ(Interface(handle)->IsAqEnabled, TRUE);
    EXPECT_EQ(Hw(handle)->fw_build, board->firmware().versions().build);
    EXPECT_EQ(Hw(handle)->api_min_ver, 7u);
    EXPECT_EQ(Hw(handle)->is_fpga, TRUE);
    EXPECT_EQ(Hw(handle)->nvm.sr_size, 32768u);
    EXPECT_EQ(handle->IsSocDevice, TRUE);
    EXPECT_EQ(HuxGetAdapterFamily(handle), 7u);
    EXPECT_NE(handle->FlashInfo.MappedFlashAddress, nullptr);

    // The register window's bounds.
    UINT32 value = 0;
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x7FFFFC, &value), 0u);
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x800000, &value), 0xC86A2006u);
    EXPECT_EQ(HuxWriteMacRegister32(handle, 0x800000, 1), 0xC86A2006u);
    EXPECT_EQ(HuxReadMacRegister32(handle, 0x1C0480, nullptr), 1u);

    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(board->firmware().shutdowns(), std::vector<uint32_t>{2u});
    for (uint32_t reg :
         {0x80000u, 0x80100u, 0x80200u, 0x80300u, 0x80400u, 0x80080u, 0x80180u, 0x80280u, 0x80380u, 0x80480u})
        EXPECT_EQ(board->registers().get(reg), 0u) << std::hex << reg;
    EXPECT_EQ(MappingsLeft(), 0u);
}

TEST_F(Module7Test, RefusedDevicesAndFlagsLeaveNothingBehind) {
    // Another vendor's 0xF0A5 passes the support test; the chip layer
    // refuses it after the interface record was taken.
    AddBoard({.vendor_id = 0x1234});
    StartWithDriver();
    const HUX_DEVICE_LOCATION location = PlainLocation(Address());
    HUX_DEVICE_LOCATION copy = location;
    EXPECT_EQ(HuxIsSupportedDeviceModule7(&copy), TRUE);
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(Open(Address(), &handle, kToolFlags), 0xC86A2002u);
    EXPECT_EQ(MappingsLeft(), 0u);
    EXPECT_TRUE(board->sent().empty());
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        if (entry != nullptr) {
            EXPECT_EQ(entry->AdapterInterface, nullptr);
            EXPECT_EQ(entry->NdiFunctions.HuxFuncReadMacRegister32, nullptr);
        }
    // I/O-port or configuration-space register access is refused before
    // anything is taken.
    EXPECT_EQ(Open(Address(), &handle, 0x60000006), 1u);
    EXPECT_EQ(MappingsLeft(), 0u);
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters) {
        if (entry != nullptr) {
            EXPECT_EQ(entry->AdapterInterface, nullptr);
        }
    }
}

TEST_F(Module7Test, TheVirtualFunctionIsNotTheModulesDevice) {
    AddBoard({.device_id = 0xF0A6});
    StartWithDriver();
    HUX_DEVICE_LOCATION location = PlainLocation(Address());
    EXPECT_EQ(HuxIsSupportedDeviceModule7(&location), FALSE);
    HUX_ADAPTER_HANDLE handle = nullptr;
    EXPECT_EQ(HuxInitializeAdapterModule7(location, nullptr, &handle, kToolFlags), 0xC86A201Fu);
}

TEST_F(Module7Test, TenGetVersionTimeOutsFailTheStart) {
    const uint64_t before = host.now_ns();
    HUX_ADAPTER_HANDLE handle =
        StartAndOpen({}, kToolFlags, [](sim::NewestBoard& b) { b.firmware().fault(0x0001).never = true; });
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(status, 0xC86A0A00u);
    size_t versions = 0;
    for (const sim::AdminCommand& command : board->sent())
        versions += command.opcode() == 0x0001;
    EXPECT_EQ(versions, 10u);
    // Ten tries of 10 ms, 250 polls of 1 ms and a 100 ms pause.
    const double seconds = static_cast<double>(host.now_ns() - before) / 1e9;
    EXPECT_GT(seconds, 3.5);
    EXPECT_LT(seconds, 4.5);
    EXPECT_FALSE(board->admin_queue().send_enabled());
    EXPECT_EQ(MappingsLeft(), 0u);
}

TEST_F(Module7Test, AnAdminInterfaceOfMajorVersionOneNeedsTheForceFlag) {
    EXPECT_EQ(StartAndOpen({}, kToolFlags, [](sim::NewestBoard& b) { b.firmware().versions().api_major = 1; }),
              nullptr);
    EXPECT_EQ(status, 0xC86A0A05u);
    HUX_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(Address(), &handle, kToolFlags | 0x20), 0u);
    EXPECT_EQ(Hw(handle)->api_maj_ver, 1u);
    EXPECT_EQ(Hw(handle)->vorl_force_init, TRUE);
}

TEST_F(Module7Test, FlagsWithoutTheAdminQueueStartNoRings) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen({}, 0x00000001);
    ASSERT_NE(handle, nullptr) << std::hex << status;
    EXPECT_TRUE(board->sent().empty());
    EXPECT_FALSE(board->admin_queue().send_enabled());
    EXPECT_EQ(HuxReleaseAdapter(handle), 0u);
    EXPECT_EQ(MappingsLeft(), 0u);
}

// The chip layer's PF reset, by what the board's reset registers say.
TEST_F(Module7Test, PfResetRoads) {
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    oxar_hw* hw = Hw(handle);
    struct Case {
        const char* name;
        std::function<void(sim::NewestBoard&)> prepare;
        oxar_status_code expected;
        uint64_t pf_resets; // PF resets the board saw
    };
    const Case cases[] = {
        {"plain", [](sim::NewestBoard&) {}, OXAR_SUCCESS, 1},
        {"global reset under way", [](sim::NewestBoard& b) { b.begin_global_reset(3); }, OXAR_SUCCESS, 0},
        // The reset-delay field gives 8 reads 100 ms apart: a reset seen
        // busy by all 8 has not ended inside them.
        {"global reset ending on the last read", [](sim::NewestBoard& b) { b.begin_global_reset(7); }, OXAR_SUCCESS, 0},
        {"global reset ending just past the last read", [](sim::NewestBoard& b) { b.begin_global_reset(8); },
         OXAR_ERR_RESET_FAILED, 0},
        {"global reset never ends", [](sim::NewestBoard& b) { b.begin_global_reset(100); }, OXAR_ERR_RESET_FAILED, 0},
        {"no reset delay", [](sim::NewestBoard& b) { b.set_reg(0xB8180, 0); }, OXAR_ERR_RESET_FAILED, 0},
        {"firmware modules not ready", [](sim::NewestBoard& b) { b.set_reg(0xB6008, 0x08); }, OXAR_ERR_RESET_FAILED, 0},
        {"PF reset stuck", [](sim::NewestBoard& b) { b.faults().pf_reset_stuck = true; }, OXAR_ERR_RESET_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->set_reg(0xB8180, 8);
        board->set_reg(0xB6008, 0x18);
        board->set_reg(0x91800, 0);
        board->begin_global_reset(0);
        board->faults().pf_reset_stuck = false;
        const uint64_t before = board->counters().pf_resets;
        c.prepare(*board);
        EXPECT_EQ(oxar_pf_reset(hw), c.expected);
        EXPECT_EQ(board->counters().pf_resets - before, c.pf_resets);
    }
    // The other requests go to the reset register.
    EXPECT_EQ(oxar_reset(hw, OXAR_RESET_CORER), OXAR_SUCCESS);
    EXPECT_EQ(oxar_reset(hw, OXAR_RESET_GLOBR), OXAR_SUCCESS);
    EXPECT_EQ(oxar_reset(hw, OXAR_RESET_EMPR), OXAR_SUCCESS);
    EXPECT_EQ(oxar_reset(hw, 4), OXAR_ERR_OUT_OF_RANGE);
    EXPECT_EQ(board->reset_requests(), (std::vector<uint32_t>{1, 2, 4}));
}

} // namespace
} // namespace module7_test
