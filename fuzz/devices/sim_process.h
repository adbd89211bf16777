// The simulated machine a device fuzz target runs on, made once per process:
// the simulated host with the driver stand-in installed and answering from
// one PCI bus, and the library started on it. A target places its board
// on the bus the first time it runs and keeps it (and any adapter it
// opened) for the rest of the process, so an input costs only the bytes it
// feeds and the reads it drives; no bus scan runs per input.
//
// The 40-gigabit chip layer is reached as the family's own tests reach it:
// a board behind a hand-made adapter record (no bus scan at all), its
// chip-layer record set up and its admin queue brought up once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device_targets.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "models/fortygig/fortygig_board.h"
#include "models/fortygig/fortygig_machine.h"
#include "models/fortygig/fortygig_nvm.h"
#include "module5/chip/zantor_adminq.h"
#include "module5/chip/zantor_common.h"
#include "os/os_i.h"
#include "pci/pci_bus.h"
#include "testing/hux_test_support.h"
#include "tests/support/test_adapter.h"

namespace device_fuzz_sim {

class Process {
  public:
    Process() {
        HuxResetLibraryForTest();
        (void)hux::install_host(&host);
        driver = std::make_unique<sim::SimDriver>(host);
        driver->install();
        bus = std::make_unique<sim::PciBus>(host);
        bus->attach(*driver);
        driver->set_record_bytes(false);
        if (HuxInitializeOs() != 0)
            device_fuzz::Fail("device fuzz", "the library did not start on the simulated host");
    }

    sim::SimHost host;
    std::unique_ptr<sim::SimDriver> driver;
    std::unique_ptr<sim::PciBus> bus;
};

// The process's machine, made on first use and kept to the end.
inline Process& TheProcess() {
    static Process* const process = new Process();
    return *process;
}

// The location of a function as a caller outside the library names it.
inline HUX_DEVICE_LOCATION PlainLocation(sim::PciAddress address) {
    HUX_DEVICE_LOCATION location{};
    location.Words[0] = address.slot_word();
    return location;
}

// The function at `address` named as the library names its own locations
// (the device signature in the second word): an open from it takes the
// location as it stands, where a plain one costs a bus scan per open to
// be found.
inline HUX_DEVICE_LOCATION LibraryLocation(sim::PciAddress address) {
    HUX_DEVICE_LOCATION location = PlainLocation(address);
    location.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
    return location;
}

// A 40-gigabit board behind a hand-made adapter record, with the chip
// layer's record over it (32 slots of 4096 bytes on both admin rings) and
// the admin queue up. Each target makes its own at its own bus address and
// register window.
class FortygigChip {
  public:
    FortygigChip(const char* target, uint8_t device, uint64_t window) {
        Process& process = TheProcess();
        const sim::FortygigBoardConfig config{};
        board = std::make_shared<sim::FortygigBoard>(
            config, sim::BuildFortygigNvm({.words = 512u << (config.nvm_size_code & 7u)}));
        sim::AddFortygigFunction(*process.bus, {.address = sim::PciAddress::at(0x40, device)}, board);
        adapter = std::make_unique<hux_test::TestAdapter>(process.host, board, window, 0x400000);
        hw.back = adapter->handle();
        hw.hw_addr = static_cast<UINT8*>(adapter->handle()->RegisterSet);
        hw.vendor_id = config.vendor_id;
        hw.device_id = config.device_id;
        hw.subsystem_vendor_id = config.subsystem_vendor_id;
        hw.subsystem_device_id = config.subsystem_id;
        hw.revision_id = config.revision_id;
        hw.aq.num_arq_entries = 32;
        hw.aq.num_asq_entries = 32;
        hw.aq.arq_buf_size = 4096;
        hw.aq.asq_buf_size = 4096;
        if (zantor_init_shared_code(&hw) != ZANTOR_SUCCESS || zantor_init_adminq(&hw) != ZANTOR_SUCCESS)
            device_fuzz::Fail(target, "the admin queue did not come up on the board model");
    }

    // Drops what the board recorded of the commands and events so far (a
    // long fuzzing run would otherwise keep every one).
    void Forget() {
        for (sim::AdminSet set : {sim::AdminSet::Pf, sim::AdminSet::Tools}) {
            board->admin_queue(set).clear_sent();
            board->admin_queue(set).clear_posted();
        }
    }

    std::shared_ptr<sim::FortygigBoard> board;
    std::unique_ptr<hux_test::TestAdapter> adapter;
    zantor_hw hw{};
};

// Little-endian reads of fuzz input, 0 past its end.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    uint64_t u64() { return u32() | static_cast<uint64_t>(u32()) << 32; }
    // The next `count` bytes (fewer at the end).
    std::vector<uint8_t> bytes(size_t count) {
        const size_t taken = count < size_ - at_ ? count : size_ - at_;
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + taken);
        at_ += taken;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(size_ - at_); }
    size_t left() const { return size_ - at_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Builds seed inputs little-endian.
class Seed {
  public:
    Seed& u8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Seed& u16(uint16_t value) { return u8(static_cast<uint8_t>(value)).u8(static_cast<uint8_t>(value >> 8)); }
    Seed& u32(uint32_t value) { return u16(static_cast<uint16_t>(value)).u16(static_cast<uint16_t>(value >> 16)); }
    Seed& u64(uint64_t value) { return u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32)); }
    Seed& raw(const std::vector<uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Seed& fill(size_t count, uint8_t value) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    std::vector<uint8_t> done() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace device_fuzz_sim
