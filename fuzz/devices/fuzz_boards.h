// One simulated machine per fuzz process, shared by the targets that read
// what an adapter's hardware answers: a switch board (a port function and a
// VF), a queue-pair board, two 10-gigabit boards and two gigabit boards, each on a
// bus of its own. The library is started on it once with the driver
// stand-in and the bus scanned once; each adapter is opened on first use
// and stays open for the life of the process, so an input costs only what
// its target reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/device_i.h"
#include "device_targets.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "machines/machine.h"
#include "os/hwbus_i.h"
#include "os/os_i.h"
#include "testing/hux_test_support.h"

namespace fuzz_boards {

// The machine's boards, by name.
inline constexpr const char* kSwitch = "switch";
inline constexpr const char* kQueuePair = "queue-pair";
inline constexpr const char* kTengig = "tengig";   // the third generation's layout
inline constexpr const char* kTengig4 = "tengig4"; // the fourth generation's
inline constexpr const char* kGigabit = "gigabit";
// A gigabit board whose function 0 is bound to a network base driver with
// the interface kBaseDriverInterface (its NVM reached on the base-driver
// path).
inline constexpr const char* kBaseDriverBoard = "base-driver";
inline constexpr const char* kBaseDriverInterface = "eth0";

class Machine {
  public:
    static Machine& Get() {
        static Machine* machine = new Machine(); // lives as long as the process
        return *machine;
    }

    sim::Board& board(const char* name) {
        sim::Board* found = machine_->board(name);
        if (found == nullptr)
            device_fuzz::Fail(name, "no such board on the fuzz machine");
        return *found;
    }
    template <typename BoardType> BoardType& board_as(const char* name) { return static_cast<BoardType&>(board(name)); }

    // Function `function` of the board opened with NVM and flash access
    // (the repair programs' flags, unless others are given), once per
    // process.
    HUX_ADAPTER_HANDLE open(const char* name, unsigned function = 0, UINT32 flags = 0x60000000) {
        const std::string key = std::string(name) + "/" + std::to_string(function) + "/" + std::to_string(flags);
        for (const auto& [opened_key, handle] : opened_)
            if (opened_key == key)
                return handle;
        const sim::PciAddress address = board(name).functions().at(function);
        for (const HUX_DEVICE_LOCATION& location : scanned_)
            if (location.Pci.Bus == address.bus && location.Pci.Device == address.device &&
                location.Pci.Function == address.function) {
                HUX_ADAPTER_HANDLE handle = nullptr;
                if (HuxInitializeAdapter(location, nullptr, &handle, flags) != 0 || handle == nullptr)
                    device_fuzz::Fail(name, "the board's adapter does not open");
                opened_.emplace_back(key, handle);
                return handle;
            }
        device_fuzz::Fail(name, "the board's function was not scanned");
    }

    // Function `function` of the board named as the library names its own
    // locations (the device signature in the second word), for a target
    // that opens and releases it per input: an open from it takes the
    // location as it stands, where a plain one costs a bus scan per open.
    HUX_DEVICE_LOCATION location(const char* name, unsigned function = 0) {
        const sim::PciAddress address = board(name).functions().at(function);
        for (HUX_DEVICE_LOCATION location : scanned_)
            if (location.Pci.Bus == address.bus && location.Pci.Device == address.device &&
                location.Pci.Function == address.function) {
                location.OsDeviceLocation.Signature = HUX_DEVICE_SIGNATURE;
                return location;
            }
        device_fuzz::Fail(name, "the board's function was not scanned");
    }

    sim::SimHost& host() { return host_; }
    sim::SimDriver& driver() { return *driver_; }
    sim::PciBus& bus() { return machine_->bus(); }

  private:
    Machine() {
        HuxResetLibraryForTest();
        (void)hux::install_host(&host_);
        driver_ = std::make_unique<sim::SimDriver>(host_);
        machine_ = std::make_unique<sim::Machine>(host_);
        const nlohmann::json boards[] = {
            {{"kind", "switch"},
             {"name", kSwitch},
             {"bus", 4},
             {"vf", true},
             {"vf_index", 3},
             {"mac", "56:34:12:9A:78:56"}},
            {{"kind", "mellis"}, {"name", kQueuePair}, {"bus", 5}},
            {{"kind", "tengig"}, {"name", kTengig}, {"bus", 6}, {"device_id", "1528"}},
            {{"kind", "gigabit"}, {"name", kGigabit}, {"bus", 7}, {"functions", 1}},
            {{"kind", "tengig"}, {"name", kTengig4}, {"bus", 8}, {"device_id", "1563"}},
            {{"kind", "quarrin"}, {"name", kBaseDriverBoard}, {"bus", 9}, {"functions", 1}},
        };
        for (const nlohmann::json& entry : boards) {
            std::string error;
            if (machine_->add_board(entry, error) == nullptr)
                device_fuzz::Fail("fuzz machine", error.c_str());
        }
        const sim::PciAddress bound = machine_->board(kBaseDriverBoard)->functions().at(0);
        machine_->bus().bind(bound, "tarskbe");
        machine_->bus().add_interface(kBaseDriverInterface, bound, "tarskbe");
        machine_->bus().install_sockets();
        driver_->install();
        machine_->bus().attach(*driver_);
        driver_->set_record_bytes(false);
        if (HuxInitializeOs() != 0)
            device_fuzz::Fail("fuzz machine", "the library does not start");
        UINT32 count = HuxGetDeviceCount();
        scanned_.resize(count);
        if (HuxScanForDevices(scanned_.data(), &count) != 0 || count > scanned_.size())
            device_fuzz::Fail("fuzz machine", "the bus scan fails");
        scanned_.resize(count);
    }

    sim::SimHost host_;
    std::unique_ptr<sim::SimDriver> driver_;
    std::unique_ptr<sim::Machine> machine_;
    std::vector<HUX_DEVICE_LOCATION> scanned_;
    std::vector<std::pair<std::string, HUX_ADAPTER_HANDLE>> opened_;
};

// Little-endian words and half-words from the input, zero past its end.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    size_t left() const { return at_ < size_ ? size_ - at_ : 0; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : (at_++, 0); }
    uint16_t half() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t word() {
        const uint32_t low = half();
        return low | static_cast<uint32_t>(half()) << 16;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzz_boards
