// The bypass boards of the 10-gigabit family (0x155D of the second
// generation, 0x155C of the third) through module 3: the slots exist on
// PCI function 0 only; each setter changes its own field of the bypass
// microcontroller's control word and keeps the others; the read-backs of
// the modes and the watchdog; the event log's clear, which walks the ring
// back from its newest entry and rewrites the recorded entries' top bytes;
// and a controller that does not answer.
#include <utility>
#include <vector>

#include "generation_machine.h"
#include "module3/quorin_nvm_i.h"

namespace module3_test {
namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

class Module3BypassTest : public GenerationMachineTest {
  protected:
    sim::BypassController& Controller() { return *board->generation_state().bypass; }
    HUX_NDI_FUNCTION_TABLE& Slots(HUX_ADAPTER_HANDLE handle) { return handle->NdiFunctions; }

    HUX_BYPASS_MODE Mode(HUX_ADAPTER_HANDLE handle, HUX_BYPASS_EVENT event) {
        HUX_BYPASS_MODE mode = 99;
        EXPECT_EQ(Slots(handle).HuxFuncGetBypassMode(handle, event, &mode), 0u) << event;
        return mode;
    }
};

TEST_F(Module3BypassTest, TheSlotsExistOnFunctionZeroOnly) {
    const sim::PciAddress second = sim::PciAddress::at(4, 0, 1);
    board = Place(kBoard, sim::MakeTengigBoard(sim::TengigConfigFor(0x155D)), {}, {}, true);
    Place(second, sim::MakeTengigBoard(sim::TengigConfigFor(0x155D)), {}, {}, true);
    HUX_ADAPTER_HANDLE handle = StartAndOpen();
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncSetBypassMode, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncSetBypassWatchdogTimer, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncEnableBypassWatchdogTimer, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncGetBypassMode, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncGetBypassWatchdogSettings, nullptr);
    EXPECT_NE(Slots(handle).HuxFuncClearBypassLog, nullptr);
    EXPECT_FALSE(handle->IcspInformation.IcspCapable);

    HUX_ADAPTER_HANDLE other = nullptr;
    ASSERT_EQ(Open(second, &other), 0u);
    EXPECT_EQ(Slots(other).HuxFuncSetBypassMode, nullptr);
    EXPECT_EQ(Slots(other).HuxFuncSetBypassWatchdogTimer, nullptr);
    EXPECT_EQ(Slots(other).HuxFuncEnableBypassWatchdogTimer, nullptr);
    EXPECT_EQ(Slots(other).HuxFuncGetBypassMode, nullptr);
    EXPECT_EQ(Slots(other).HuxFuncGetBypassWatchdogSettings, nullptr);
    EXPECT_EQ(Slots(other).HuxFuncClearBypassLog, nullptr);
    // The programming lines are recorded on function 1.
    EXPECT_TRUE(other->IcspInformation.IcspCapable);
    EXPECT_EQ(other->IcspInformation.IcspOffsets.DatRegister.Dat, 0x80u);
}

// Each setter on both boards: its field takes the value, the other fields
// stay; the read-backs decode them.
class Module3BypassBoardTest : public Module3BypassTest, public ::testing::WithParamInterface<UINT16> {};

TEST_P(Module3BypassBoardTest, EachSetterChangesItsOwnField) {
    {
        HUX_ADAPTER_HANDLE handle = OpenDevice(GetParam());
        ASSERT_NE(handle, nullptr);
        HUX_NDI_FUNCTION_TABLE& t = Slots(handle);
        // Every field set to something else first.
        constexpr UINT32 kOthers = 0x1 | 0x1u << 4 | 0x2u << 6 | 0x1u << 8 | 0x2u << 10 | 0x1u << 12 | 0x5u << 16;
        Controller().set_control(kOthers);

        struct Case {
            HUX_BYPASS_EVENT Event;
            HUX_BYPASS_MODE Mode;
            UINT32 Shift;
            UINT32 Field;
        };
        const Case cases[] = {
            {HUX_BYPASS_WDTIMEOUT, HUX_BYPASS_MODE_ISOLATE, 12, 3},
            {HUX_CURRENT_BYPASS_MODE, HUX_BYPASS_MODE_BYPASS, 0, 2},
            {HUX_BYPASS_AUX_ON, HUX_BYPASS_MODE_NORMAL, 4, 1},
            {HUX_BYPASS_MAIN_ON, HUX_BYPASS_MODE_NOP, 6, 0},
            {HUX_BYPASS_MAIN_OFF, HUX_BYPASS_MODE_AUTO, 8, 0},
            {HUX_BYPASS_AUX_OFF, HUX_BYPASS_MODE_ISOLATE, 10, 3},
        };
        UINT32 expected = kOthers;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Event);
            ASSERT_EQ(t.HuxFuncSetBypassMode(handle, c.Event, c.Mode), 0u);
            expected = (expected & ~(0x3u << c.Shift)) | c.Field << c.Shift;
            EXPECT_EQ(Controller().control(), expected);
            const HUX_BYPASS_MODE back = c.Field != 0                         ? c.Field
                                         : c.Event == HUX_CURRENT_BYPASS_MODE ? HUX_BYPASS_MODE_AUTO
                                                                              : HUX_BYPASS_MODE_NOP;
            EXPECT_EQ(Mode(handle, c.Event), back);
        }
        // Bad modes and events, and a time-out code of 8, are refused and
        // change nothing.
        EXPECT_EQ(t.HuxFuncSetBypassMode(handle, HUX_BYPASS_AUX_ON, 5), 1u);
        EXPECT_EQ(t.HuxFuncSetBypassMode(handle, 6, HUX_BYPASS_MODE_NORMAL), 1u);
        EXPECT_EQ(t.HuxFuncSetBypassWatchdogTimer(handle, 8), 1u);
        HUX_BYPASS_MODE mode = 99;
        EXPECT_EQ(t.HuxFuncGetBypassMode(handle, 6, &mode), 1u);
        EXPECT_EQ(Controller().control(), expected);

        // The watchdog: its code in bits 16-18, its enable in bit 14.
        ASSERT_EQ(t.HuxFuncSetBypassWatchdogTimer(handle, HUX_BYPASS_WD_TIMEOUT_32_S), 0u);
        expected = (expected & ~0x70000u) | 7u << 16;
        EXPECT_EQ(Controller().control(), expected);
        ASSERT_EQ(t.HuxFuncEnableBypassWatchdogTimer(handle, TRUE), 0u);
        EXPECT_EQ(Controller().control(), expected | 0x4000);
        BOOLEAN enabled = FALSE;
        HUX_BYPASS_WD_TIMEOUT timeout = 99;
        ASSERT_EQ(t.HuxFuncGetBypassWatchdogSettings(handle, &enabled, &timeout), 0u);
        EXPECT_TRUE(enabled);
        EXPECT_EQ(timeout, HUX_BYPASS_WD_TIMEOUT_32_S);
        ASSERT_EQ(t.HuxFuncSetBypassWatchdogTimer(handle, HUX_BYPASS_WD_TIMEOUT_1_5_S), 0u);
        ASSERT_EQ(t.HuxFuncEnableBypassWatchdogTimer(handle, FALSE), 0u);
        EXPECT_EQ(Controller().control(), (expected & ~0x70000u) | 1u << 16);
        ASSERT_EQ(t.HuxFuncGetBypassWatchdogSettings(handle, &enabled, &timeout), 0u);
        EXPECT_FALSE(enabled);
        EXPECT_EQ(timeout, HUX_BYPASS_WD_TIMEOUT_1_5_S);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, Module3BypassBoardTest, ::testing::Values(UINT16{0x155D}, UINT16{0x155C}));

// The newest entry is index 0: the scan goes on at 43 and 42 and stops at
// 41, whose entry is not in use; the recorded entries' top bytes are
// written back last recorded first.
TEST_F(Module3BypassTest, TheLogClearWrapsAndRewritesTheEntriesLastFirst) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x155C);
    ASSERT_NE(handle, nullptr);
    sim::BypassController& c = Controller();
    c.set_log_ring(0x10, 0);
    c.set_log_entry(0, 0x14A1B2C3, 0x01);
    c.set_log_entry(43, 0x25000001, 0x02);
    c.set_log_entry(42, 0x36000002, 0x03);
    c.set_log_entry(41, 0x00000003, 0x04); // not in use
    c.set_log_entry(40, 0x04000004, 0x05); // beyond the stop
    ASSERT_EQ(Slots(handle).HuxFuncClearBypassLog(handle), 0u);
    const Writes expected = {{static_cast<uint8_t>(c.entry_address(42) + 3), 0x36},
                             {static_cast<uint8_t>(c.entry_address(43) + 3), 0x25},
                             {static_cast<uint8_t>(c.entry_address(0) + 3), 0x14}};
    EXPECT_EQ(c.eeprom_writes(), expected);
    // The ring was selected and read first.
    ASSERT_GE(c.commands().size(), 2u);
    EXPECT_EQ(c.commands()[0], 0xA0000100u);
    EXPECT_EQ(c.commands()[1], 0x80000100u);

    // A stop marker (bit 27) at the newest entry ends the scan at once: no
    // byte is written.
    c.clear_commands();
    c.set_log_ring(0x10, 5);
    c.set_log_entry(5, 0x0C000000, 0x00);
    const size_t before = c.eeprom_writes().size();
    ASSERT_EQ(Slots(handle).HuxFuncClearBypassLog(handle), 0u);
    EXPECT_EQ(c.eeprom_writes().size(), before);
}

// A controller that does not answer: the read-backs answer 0xC86A0006 (no
// control word is read as a word of zero fields), the setters 1.
TEST_F(Module3BypassTest, ADeadControllerIsNoControlWord) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x155D);
    ASSERT_NE(handle, nullptr);
    HUX_NDI_FUNCTION_TABLE& t = Slots(handle);
    Controller().set_control(0x2);
    Controller().faults().no_answer = true;
    HUX_BYPASS_MODE mode = 99;
    EXPECT_EQ(t.HuxFuncGetBypassMode(handle, HUX_CURRENT_BYPASS_MODE, &mode), 0xC86A0006u);
    EXPECT_EQ(mode, 99u);
    BOOLEAN enabled = FALSE;
    HUX_BYPASS_WD_TIMEOUT timeout = 99;
    EXPECT_EQ(t.HuxFuncGetBypassWatchdogSettings(handle, &enabled, &timeout), 0xC86A0006u);
    EXPECT_EQ(timeout, 99u);
    EXPECT_EQ(t.HuxFuncSetBypassMode(handle, HUX_BYPASS_AUX_ON, HUX_BYPASS_MODE_BYPASS), 1u);
    EXPECT_EQ(t.HuxFuncEnableBypassWatchdogTimer(handle, TRUE), 1u);

    // One that answers but does not take the settings: they fail with 1.
    Controller().faults().no_answer = false;
    Controller().set_control(0x2);
    Controller().faults().no_confirmation = true;
    EXPECT_EQ(t.HuxFuncSetBypassWatchdogTimer(handle, HUX_BYPASS_WD_TIMEOUT_4_S), 1u);
    EXPECT_EQ(Controller().control(), 0x2u);
    Controller().faults().no_confirmation = false;
    EXPECT_EQ(Mode(handle, HUX_CURRENT_BYPASS_MODE), HUX_BYPASS_MODE_BYPASS);
}

} // namespace
} // namespace module3_test
