// The second program's body run on a simulated machine with Dunmarrow Flat
// boards: the library started with the driver stand-in, standard output and
// standard error of HuxMain captured as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/tengig/tengig_board.h"
#include "models/tengig/tengig_machine.h"
#include "models/tengig/tengig_nvm.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "tests/support/bus_fixture.h"
#include "tools/vpd_dorrant.h"

namespace dorrant_test {

// Points stdout and stderr at memory while it lives.
class CapturedOutput {
  public:
    CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = stdout;
        saved_err_ = stderr;
        stdout = open_memstream(&out_, &out_size_);
        stderr = open_memstream(&err_, &err_size_);
    }
    ~CapturedOutput() { Finish(); }
    void Finish() {
        if (saved_out_ == nullptr)
            return;
        std::fclose(stdout);
        std::fclose(stderr);
        stdout = saved_out_;
        stderr = saved_err_;
        saved_out_ = nullptr;
        out_text_ = std::string(out_, out_size_);
        err_text_ = std::string(err_, err_size_);
        std::free(out_);
        std::free(err_);
    }
    const std::string& Out() {
        Finish();
        return out_text_;
    }
    const std::string& Err() {
        Finish();
        return err_text_;
    }

  private:
    FILE* saved_out_ = nullptr;
    FILE* saved_err_ = nullptr;
    char* out_ = nullptr;
    char* err_ = nullptr;
    size_t out_size_ = 0;
    size_t err_size_ = 0;
    std::string out_text_;
    std::string err_text_;
};

struct RunResult {
    INT32 Result;
    std::string Out;
    std::string Err;
    double VirtualMilliseconds; // on the simulated host's clock
    double CpuMilliseconds;     // this process's CPU time
};

// The banner every run prints first, and the adapter table's frame.
inline std::string Banner() {
    return "\ndorrant 1.0.2\n"
           "Copyright (C) 2009-2026 The Hux developers. All rights reserved.\n"
           "A tool to correct Dunmarrow Flat Big Endian VPD.\n\n";
}
inline const char* kTableHeader = "## Vend Dev  MAC          Branding-String\n"
                                  "-- ---- ---- ------------ ---------------\n";
inline const char* kTableEnd = "-- ---- ---- ------------ ---------------\n\n";
inline const char* kNoBoard = "\nNo Dunmarrow Flat devices found!\n";
inline const char* kBranding = "Dual Port 10 Gigabit Server Adapter";

// A register window whose status register reads all ones.
class AllOnesStatus : public sim::MmioDevice {
  public:
    explicit AllOnesStatus(std::shared_ptr<sim::MmioDevice> inner) : inner_(std::move(inner)) {}
    uint64_t read(uint64_t offset, unsigned width) override {
        return offset == sim::TengigBoard::kStatus ? 0xFFFFFFFFu : inner_->read(offset, width);
    }
    void write(uint64_t offset, unsigned width, uint64_t value) override { inner_->write(offset, width, value); }

  private:
    std::shared_ptr<sim::MmioDevice> inner_;
};

class DorrantTest : public hux_test::SimBusTest {
  protected:
    void SetUp() override {
        SimBusTest::SetUp();
        // Every machine has its host bridge (no module drives it).
        bus->add_function(sim::PciAddress::at(0, 0)).identity(0x8086, 0x3E10).class_code(0x06, 0x00);
    }

    void TearDown() override {
        SimBusTest::TearDown();
        boards.clear();
    }

    // The built-in VPD as the editor saves it (sections padded), so that a
    // repair writes back exactly these words.
    static std::vector<uint16_t> AlignedVpd() {
        static vpd_dorrant::VPD_IMAGE image;
        std::vector<uint16_t> words = sim::DunmarrowFlatVpd();
        EXPECT_EQ(vpd_dorrant::LoadVPDFromBuffer(words.data(), static_cast<UINT16>(words.size()), &image), 0u);
        std::vector<uint16_t> aligned(sim::kDunmarrowVpdWords, 0);
        UINT16 count = sim::kDunmarrowVpdWords;
        EXPECT_EQ(vpd_dorrant::SaveVPDToArray(&image, aligned.data(), &count), 0u);
        return aligned;
    }

    static std::vector<uint16_t> Swapped(std::vector<uint16_t> words) {
        for (uint16_t& w : words)
            w = static_cast<uint16_t>(w << 8 | w >> 8);
        return words;
    }

    // A board whose 512-word VPD area holds `vpd` as given. An unreachable
    // board's register window reads all ones from its status register, so
    // that no opening gets past the register test.
    std::shared_ptr<sim::TengigBoard> AddBoard(sim::PciAddress address, std::vector<uint16_t> vpd,
                                               sim::TengigBoardConfig config = {}, bool unreachable = false) {
        config.function = address.function;
        auto board = std::make_shared<sim::TengigBoard>(config);
        sim::DunmarrowFlatNvmOptions options;
        options.words = config.eeprom_words;
        options.mac = config.mac;
        options.vpd = std::move(vpd);
        board->nvm() = sim::BuildDunmarrowFlatNvm(options);
        const uint64_t slot = boards.size();
        sim::TengigPlacement placement;
        placement.address = address;
        placement.registers = 0xFB000000ull + slot * 0x100000ull;
        placement.msix = 0xFB080000ull + slot * 0x100000ull;
        placement.io_ports = static_cast<uint16_t>(0xD000 + slot * 0x20);
        placement.multifunction = true;
        if (unreachable)
            placement.window = std::make_shared<AllOnesStatus>(board);
        sim::AddTengigFunction(*bus, placement, board);
        boards[address.key()] = board;
        return board;
    }

    RunResult Run() {
        const uint64_t virtual_start = host.now_ns();
        const double cpu_start = CpuMilliseconds();
        CapturedOutput capture;
        const INT32 result = HuxMain();
        RunResult run{result, capture.Out(), capture.Err(), 0, 0};
        run.VirtualMilliseconds = static_cast<double>(host.now_ns() - virtual_start) / 1e6;
        run.CpuMilliseconds = CpuMilliseconds() - cpu_start;
        return run;
    }

    static double CpuMilliseconds() {
        struct timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    // "%2d %04X %04X %s %s\n" for the table.
    static std::string TableLine(int number, const char* mac, const char* branding = kBranding) {
        char line[160];
        std::snprintf(line, sizeof(line), "%2d 8086 10F8 %s %s\n", number, mac, branding);
        return line;
    }

    std::map<uint32_t, std::shared_ptr<sim::TengigBoard>> boards;
};

} // namespace dorrant_test
