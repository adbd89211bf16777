// Bad arguments at the public calls: a table of calls, each with what it
// must answer, walked over one opened adapter. Every row is one call with
// an offset at or past a size, a length that wraps, a length of 0, a NULL
// buffer or a released handle; the walk checks that each call returns with
// the answer its row names, and that a refused flash range reached no
// flash command.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/device_i.h"
#include "machines/machine.h"
#include "models/parts/parallel_flash.h"
#include "models/parts/spi_flash.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scanned_locations.h"

namespace hux_test {

// What a row's call must answer.
enum class Answer {
    kRefused, // anything but success (the row may name the very code)
    kReturns, // any answer: the call only has to come back
    kCut,     // success allowed: its Part cuts the range at the end and says so
};

struct ArgumentRow {
    std::string name;
    Answer answer;
    std::function<HUX_STATUS(HUX_ADAPTER_HANDLE)> call;
    std::optional<HUX_STATUS> code = std::nullopt; // the refusal's code, where it is fixed
    const char* cut = nullptr;                     // kCut: why the Part keeps the cut
    bool silent = false;                           // the flash part, when there is one, sees no command for the call
};

// The sizes the rows are measured against.
struct AdapterSizes {
    UINT32 nvm_words = 0;
    UINT32 flash_bytes = 0;
    UINT32 register_window = 0x20000;
    UINT32 msix_bytes = 0;
};

class ArgumentsTest : public SimMachineTest {
  protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        machine = std::make_unique<sim::Machine>(host);
    }

    void TearDown() override {
        SimMachineTest::TearDown();
        machine.reset();
    }

    sim::PciBus& MachineBus() override { return machine->bus(); }

    sim::Board* AddBoard(const nlohmann::json& entry) {
        std::string error;
        sim::Board* board = machine->add_board(entry, error);
        EXPECT_NE(board, nullptr) << error;
        return board;
    }

    // Starts the library and opens function 0 of the board on `bus` from one
    // scan's locations.
    HUX_ADAPTER_HANDLE StartAndOpen(uint8_t bus) {
        StartWithDriver();
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(OpenScanned(ScanLocations(), sim::PciAddress::at(bus, 0, 0), &handle, kToolFlags), 0u);
        return handle;
    }

    static AdapterSizes SizesOf(HUX_ADAPTER_HANDLE handle) {
        AdapterSizes sizes;
        EXPECT_EQ(HuxGetEepromSize(handle, &sizes.nvm_words), 0u);
        sizes.flash_bytes = handle->FlashInfo.ActualFlashSize;
        sizes.msix_bytes = HuxGetMsixMemorySize(handle);
        return sizes;
    }

    // Runs every row on `handle`. With `released`, the handle was released
    // first: every row must then be refused. `flash` is the board's flash
    // part, when it has one.
    static void Walk(const std::vector<ArgumentRow>& rows, HUX_ADAPTER_HANDLE handle, sim::SpiFlash* flash,
                     bool released = false) {
        for (const ArgumentRow& row : rows) {
            SCOPED_TRACE(row.name + (released ? " (released handle)" : ""));
            if (flash != nullptr)
                flash->clear_commands();
            const HUX_STATUS status = row.call(handle);
            if (released) {
                EXPECT_NE(status, 0u);
                continue;
            }
            switch (row.answer) {
            case Answer::kRefused:
                EXPECT_NE(status, 0u);
                if (row.code) {
                    EXPECT_EQ(status, *row.code);
                }
                break;
            case Answer::kCut:
                EXPECT_NE(row.cut, nullptr) << "a kept cut names its reason";
                EXPECT_EQ(status, 0u) << row.cut;
                break;
            case Answer::kReturns:
                break;
            }
            if (flash != nullptr && row.silent) {
                EXPECT_EQ(flash->opcode_text(), "") << "no flash command for a refused range";
            }
        }
    }

    // Walk for a board whose flash is a parallel chip: its commands are
    // the writes to its window, and a refused flash range wrote none.
    static void WalkParallelFlash(const std::vector<ArgumentRow>& rows, HUX_ADAPTER_HANDLE handle,
                                  sim::ParallelFlash& flash, bool released = false) {
        for (const ArgumentRow& row : rows) {
            const uint64_t writes = flash.window_writes();
            Walk({row}, handle, nullptr, released);
            if (!released && row.silent) {
                EXPECT_EQ(flash.window_writes(), writes) << row.name << ": no flash command for a refused range";
            }
        }
    }

    std::unique_ptr<sim::Machine> machine;
};

} // namespace hux_test
