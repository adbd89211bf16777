/*
 * Answers the ioctl requests of four families as a kernel driver would, against the host's
 * simulated memory, ports, PCI and clock. A request is a record with a 12-byte head (function,
 * zero, block size) and a block behind it, and the answer is written over the same bytes. ioctl
 * has short cuts for two frequent kinds and hands the rest to decode, which counts, checks the
 * size, dispatches by family and logs. Kernel addresses are 32-bit numbers that kernel_ leads to
 * physical ones. install puts the device node and the commands that load the module into the host.
 */
#include "sim_driver.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/mman.h>

namespace sim {

namespace {

// The families are consecutive numbers, so the size table and the counters can be indexed by
// request - 0x801.
constexpr unsigned long kOs = 0x801, kPci = 0x802, kInterrupts = 0x803, kDriver = 0x804;
// The OS services' delay: a block of one 32-bit microsecond count.
constexpr uint32_t kDelayFunction = 36, kDelayBlock = 4;

// Block sizes the protocol fixes for each function (0x802/2 depends on its
// capacity and is checked separately).
int expected_block(unsigned long request, uint32_t function) {
    // A size leaves out the 12-byte head: kOs function 1 has a block of 12, so its record ends at
    // byte 24 and the port at offset 20 lies inside it.
    static const std::map<std::pair<unsigned long, uint32_t>, int> sizes = {
        {{kOs, 1}, 12},      {{kOs, 2}, 12},      {{kOs, 3}, 12},      {{kOs, 7}, 12},         {{kOs, 8}, 12},
        {{kOs, 9}, 12},      {{kOs, 13}, 12},     {{kOs, 14}, 12},     {{kOs, 15}, 12},        {{kOs, 19}, 16},
        {{kOs, 20}, 16},     {{kOs, 21}, 16},     {{kOs, 25}, 24},     {{kOs, 26}, 24},        {{kOs, 27}, 8},
        {{kOs, 36}, 4},      {{kOs, 37}, 16},     {{kOs, 38}, 24},     {{kOs, 39}, 8},         {{kOs, 40}, 8},
        {{kOs, 41}, 8},      {{kOs, 42}, 16},     {{kOs, 47}, 204},    {{kOs, 48}, 12},        {{kOs, 49}, 12},
        {{kOs, 50}, 12},     {{kOs, 51}, 12},     {{kOs, 54}, 1},      {{kOs, 55}, 24},        {{kOs, 56}, 8},
        {{kOs, 57}, 24},     {{kOs, 58}, 24},     {{kOs, 59}, 16},     {{kPci, 1}, 2},         {{kPci, 3}, 280},
        {{kPci, 4}, 28},     {{kPci, 5}, 28},     {{kPci, 6}, 32},     {{kInterrupts, 1}, 12}, {{kInterrupts, 3}, 12},
        {{kDriver, 1}, 20},  {{kDriver, 2}, 20},  {{kDriver, 3}, 96},  {{kDriver, 4}, 96},     {{kDriver, 5}, 4},
        {{kDriver, 6}, 4},   {{kDriver, 7}, 4},   {{kDriver, 8}, 96},  {{kDriver, 9}, 32},     {{kDriver, 10}, 28},
        {{kDriver, 11}, 20}, {{kDriver, 12}, 28}, {{kDriver, 13}, 28}, {{kDriver, 14}, 8},
    };
    const auto found = sizes.find({request, function});
    // -1 means that no size is fixed; check_block lets such a request through.
    return found == sizes.end() ? -1 : found->second;
}

// The same sizes in a flat table, built once: every request passes here.
constexpr unsigned kFamilies = 4, kFunctions = 64;
int expected_block_fast(unsigned long request, uint32_t function) {
    static const auto table = [] {
        std::array<std::array<int, kFunctions>, kFamilies> sizes{};
        // Slots without a listed function are filled with -1 too, so the table gives the same
        // answer as the map for every index it covers.
        for (unsigned family = 0; family < kFamilies; ++family)
            for (uint32_t fn = 0; fn < kFunctions; ++fn)
                sizes[family][fn] = expected_block(0x801 + family, fn);
        return sizes;
    }();
    // This test keeps the index inside the table; a function of 64 or more goes to the map, which
    // lists none that high and answers -1.
    if (request < 0x801 || request > 0x804 || function >= kFunctions)
        return expected_block(request, function);
    return table[request - 0x801][function];
}

// Eight record bytes taken as one number: two requests share a mark only when all eight agree.
uint64_t location_key(const uint8_t* record, size_t offset) { return get64(record, offset); }

} // namespace

SimDriver::SimDriver(SimHost& host) : host_(host) {}

SimDriver::~SimDriver() {
    // Only a 32-bit process fills reservations_, so in a wider one there is nothing to unmap.
    for (const auto& [base, length] : reservations_)
        ::munmap(base, length);
}

std::string SimDriver::module_path(const std::string& release, bool vunt) {
    return vunt ? "/lib/modules/" + release + "/kernel/drivers/net/kelvadrv/kelvadrv.ko"
                : "/lib/modules/" + release + "/kernel/drivers/net/kelvadrv.ko";
}

void SimDriver::install(const Setup& setup) {
    module_installed_ = setup.module_installed;
    major_ = setup.major;
    bad_node_errno_ = setup.bad_node_errno;
    // The file has to exist before load() runs below, because load() appends the driver's line to
    // it; major_ is set earlier for the same reason.
    host_.add_file("/proc/devices", "Character devices:\n  1 mem\n  4 /dev/vc/0\n  5 /dev/tty\n");
    struct utsname names;
    host_.uname(&names);
    if (module_installed_) {
        host_.add_file(module_path(names.release, false), "module");
        host_.add_file(module_path(names.release, true), "module");
    }
    if (setup.loaded)
        load();
    // A node_major of 0 or more gives the node its own number: with major 250 and node_major 249,
    // opening it on a loaded module yields bad_node_errno.
    if (setup.node_present)
        make_node(setup.node_major >= 0 ? setup.node_major : major_);

    // The handlers registered from here on capture a bare this, so the driver has to stay alive as
    // long as the host may call them.
    host_.add_default_command("insmod", [this](const std::string& command) {
        // "insmod -f -k -s kelvadrv" loads by name; "insmod PATH" needs the file.
        if (!module_installed_)
            return 1;
        // rfind at position 0 is a starts-with test. In the other form the second word of the
        // command is the path that has to exist.
        if (command.rfind("insmod -f -k -s kelvadrv", 0) != 0) {
            std::istringstream words(command);
            std::string verb, path;
            words >> verb >> path;
            if (!host_.exists(path))
                return 1;
        }
        load();
        return 0;
    });
    host_.add_default_command("modprobe kelvadrv", [this](const std::string&) {
        if (!module_installed_)
            return 1;
        load();
        return 0;
    });
    host_.add_default_command("mknod /dev/hux c ", [this](const std::string& command) {
        int major = -1;
        if (std::sscanf(command.c_str(), "mknod /dev/hux c %d 0", &major) != 1)
            return 1;
        // An existing node makes the command fail, so a node with the wrong major number has to be
        // removed before a new one can take its place.
        if (host_.exists("/dev/hux"))
            return 1;
        make_node(major);
        return 0;
    });
    host_.on_delete_module([this](const std::string& name) {
        if (name != "kelvadrv" || !loaded_) {
            errno = ENOENT;
            return -1;
        }
        unload();
        return 0;
    });
}

void SimDriver::load() {
    // Loading twice succeeds without effect, which keeps a second line for the driver out of
    // /proc/devices.
    if (loaded_)
        return;
    loaded_ = true;
    SimNode* devices = host_.node("/proc/devices");
    if (devices != nullptr)
        if (auto* file = dynamic_cast<MemoryFile*>(devices->file.get()))
            file->content() += std::to_string(major_) + " hux\n";
}

void SimDriver::unload() {
    loaded_ = false;
    SimNode* devices = host_.node("/proc/devices");
    if (devices != nullptr) {
        if (auto* file = dynamic_cast<MemoryFile*>(devices->file.get())) {
            // This must be the same text that load() appended, so major_ may not change while the
            // module is loaded, or the line stays behind.
            const std::string line = std::to_string(major_) + " hux\n";
            const size_t at = file->content().find(line);
            if (at != std::string::npos)
                file->content().erase(at, line.size());
        }
    }
}

void SimDriver::make_node(int major) {
    // The node is this driver only while the module is loaded and the node's
    // major number is the module's.
    std::shared_ptr<SimFile> self(std::shared_ptr<SimFile>{}, this);
    // self points at this object without owning it: dropping the node does not delete the driver,
    // and the driver has to outlive the node.
    host_.add_node("/dev/hux", self);
    SimNode* node = host_.node("/dev/hux");
    // loaded_ and major_ are looked at when the check is called, while the node's own major is
    // fixed here, so one node works or fails as the module is loaded and unloaded.
    node->open_check = [this, major]() -> int {
        if (!loaded_)
            return ENXIO;
        if (major != major_)
            return bad_node_errno_;
        return 0;
    };
}

void SimDriver::add_port_device(uint16_t first, uint16_t count, std::shared_ptr<PortDevice> device) {
    // Ranges are keyed by their first port and must not overlap, because a lookup tries only the
    // range that starts nearest at or below the port. A second device at the same first port
    // replaces the first.
    port_devices_[first] = PortRange{count, std::move(device)};
}

size_t SimDriver::count(unsigned long request, uint32_t function) const {
    // The same condition decides in decode() which of the two counters is raised, so both have to
    // change together.
    if (request >= 0x801 && request <= 0x804 && function < kFunctionSlots)
        return fast_counts_[request - 0x801][function];
    const auto found = counts_.find({request, function});
    return found == counts_.end() ? 0 : found->second;
}

size_t SimDriver::live_allocations() const {
    size_t n = 0;
    // Mapped physical ranges also sit in kernel_, but with ram false, and are not counted as
    // allocations.
    for (const auto& [address, block] : kernel_)
        if (block.ram)
            ++n;
    return n;
}

// ---- kernel address space -----------------------------------------------------------

uint32_t SimDriver::new_kernel_range(uint32_t length) {
    // Rounds up to whole pages: 5000 becomes 8192. A length of 0 stays 0, which is why one page is
    // put in its place below.
    const uint32_t pages = (length + 4095u) & ~4095u;
#if UINTPTR_MAX == 0xFFFFFFFFu
    // In a 32-bit process a kernel address must never equal a user address:
    // reserve the range so nothing of the process can live there.
    void* base = ::mmap(nullptr, pages == 0 ? 4096 : pages, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return 0;
    // The length is kept beside the base because munmap needs both when the range is given back.
    reservations_.emplace_back(base, pages == 0 ? 4096 : pages);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
#else
    // A wider process sends user addresses as tokens below this range: the
    // first gap in it that holds the range and a guard page, so the ranges
    // given back are used again.
    const uint64_t need = (pages == 0 ? 4096u : pages) + 4096u;
    // The walk relies on kernel_ being ordered by address. A 5000-byte block at the base moves the
    // candidate past its two pages and a guard page, 12288 bytes up when the base is page-aligned.
    // Nothing is entered here: the caller has to put the block into kernel_ before the next call,
    // or that call gets the same range.
    uint64_t candidate = kKernelBase;
    for (const auto& [start, block] : kernel_) {
        if (start + uint64_t{block.length} + 4096u <= candidate)
            continue;
        // The gap before this block takes the range and its guard page, and later blocks start
        // higher still, so the search is over.
        if (start >= candidate + need)
            break;
        candidate = (start + uint64_t{block.length} + 4095u) / 4096u * 4096u + 4096u;
    }
    // The range and its guard page have to end within 4 GiB to fit a 32-bit address; 0 tells the
    // caller that there was no room.
    return candidate + need <= (uint64_t{1} << 32) ? static_cast<uint32_t>(candidate) : 0;
#endif
}

// A kernel range given back: its block is forgotten and, in a 32-bit
// process, its reservation goes too, so a long run that allocates and
// frees (or maps and unmaps) over and over does not use up the address
// space; only the ranges in use must stay apart from the process's memory.
void SimDriver::release_kernel_range(uint32_t address) {
    // The address has to be the start of the block, since both the map and the reservations are
    // searched by start.
    kernel_.erase(address);
#if UINTPTR_MAX == 0xFFFFFFFFu
    for (auto it = reservations_.begin(); it != reservations_.end(); ++it)
        if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(it->first)) == address) {
            ::munmap(it->first, it->second);
            // Erasing invalidates the iterator, so the loop has to end right after it.
            reservations_.erase(it);
            break;
        }
#endif
}

bool SimDriver::kernel_to_physical(uint32_t address, uint64_t* physical) {
    // upper_bound finds the first block above the address, so the one before it is the only one
    // that can hold it. With a block at 0xC0000000, 0x2000 long and physical 0x10000, address
    // 0xC0000010 gives 0x10010, while 0xC0002000 is already outside.
    auto it = kernel_.upper_bound(address);
    if (it == kernel_.begin())
        return false;
    --it;
    if (address >= it->first + it->second.length)
        return false;
    *physical = it->second.physical + (address - it->first);
    return true;
}

uint8_t* SimDriver::kernel_bytes(uint32_t address, size_t length) {
    uint64_t physical = 0;
    if (!kernel_to_physical(address, &physical))
        return nullptr;
    return host_.physical().ram_at(physical, length);
}

uint8_t* SimDriver::any_bytes(uint32_t address, size_t length) {
    // Kernel ranges are tried first; an address in none of them is taken as one of the process's
    // own.
    if (uint8_t* kernel = kernel_bytes(address, length))
        return kernel;
    return static_cast<uint8_t*>(host_.resolve_user_address(address));
}

uint64_t SimDriver::kernel_read(uint32_t address, unsigned width) {
    uint64_t physical = 0;
    // A read that hits no block gives all ones at its width, 0xFFFF for two bytes. Width 8 is
    // handled apart because shifting a 64-bit value by 64 is undefined.
    if (!kernel_to_physical(address, &physical))
        return width == 8 ? ~0ull : (1ull << (width * 8)) - 1;
    host_.charge_device_access();
    return host_.physical().read(physical, width);
}

void SimDriver::kernel_write(uint32_t address, unsigned width, uint64_t value) {
    uint64_t physical = 0;
    // A write to an address in no block is dropped, and no device access is charged for it.
    if (kernel_to_physical(address, &physical)) {
        host_.charge_device_access();
        host_.physical().write(physical, width, value);
    }
}

uint32_t SimDriver::allocate(uint32_t size, uint64_t* physical, uint32_t device_handle) {
    const uint64_t phys = host_.physical().reserve(size);
    // A request for 0 bytes still gets one byte, so the block covers its own address and lookups
    // can find it.
    host_.physical().add_ram(phys, size == 0 ? 1 : size);
    const uint32_t address = new_kernel_range(size);
    // Without a kernel address the RAM just added is taken back, and *physical is left as the
    // caller set it.
    if (address == 0) {
        host_.physical().remove_ram(phys);
        return 0;
    }
    kernel_[address] = KernelBlock{size == 0 ? 1 : size, phys, true, device_handle};
    *physical = phys;
    return address;
}

void SimDriver::free_block(uint32_t address) {
    const auto found = kernel_.find(address);
    // Only the exact start of an allocation frees it. Zero, an address inside a block, a second
    // free and a mapped range are all ignored.
    if (found == kernel_.end() || !found->second.ram)
        return;
    // The RAM goes first, because release_kernel_range erases the entry that found points to.
    host_.physical().remove_ram(found->second.physical);
    release_kernel_range(address);
}

uint32_t SimDriver::port_in(uint16_t port, unsigned width) {
    auto it = port_devices_.upper_bound(port);
    if (it != port_devices_.begin()) {
        --it;
        if (port < it->first + it->second.count)
            return it->second.device->in(port, width);
    }
    // A port without a device acts as a plain cell: it gives back the value last stored under its
    // number, whatever the width, or all ones if there is none.
    const auto found = ports_.find(port);
    return found == ports_.end() ? 0xFFFFFFFFu : found->second;
}

void SimDriver::port_out(uint16_t port, unsigned width, uint32_t value) {
    auto it = port_devices_.upper_bound(port);
    if (it != port_devices_.begin()) {
        --it;
        // A device in range takes the write alone; ports_ keeps no copy of it.
        if (port < it->first + it->second.count) {
            it->second.device->out(port, width, value);
            return;
        }
    }
    ports_[port] = value;
}

// ---- requests ---------------------------------------------------------------------------

bool SimDriver::check_block(unsigned long request, uint32_t function, uint32_t block_size) {
    int expected = expected_block_fast(request, function);
    if (expected < 0)
        return true; // unknown functions are left unanswered
    // A wrong size is noted and decode() then skips the handler, so the caller sees an unanswered
    // record. A delay sent with a block of 8 is logged as "request 2049 function 36: block size 8,
    // expected 4".
    if (static_cast<uint32_t>(expected) != block_size) {
        protocol_errors_.push_back("request " + std::to_string(request) + " function " + std::to_string(function) +
                                   ": block size " + std::to_string(block_size) + ", expected " +
                                   std::to_string(expected));
        return false;
    }
    return true;
}

DriverRequest* SimDriver::last_sent_alike(unsigned long request, const uint8_t* record, size_t length) {
    // Null also when recording is off, so callers need no test of their own. The comparison is
    // with the bytes as sent and has to come before a handler writes its answer over them.
    if (!record_bytes_ || requests_.empty())
        return nullptr;
    DriverRequest& last = requests_.back();
    if (last.request != request || last.bytes.size() != length || std::memcmp(last.bytes.data(), record, length) != 0)
        return nullptr;
    return &last;
}

bool SimDriver::answered_alike(const DriverRequest& logged, const uint8_t* record, size_t length) {
    return logged.answer.size() == length && std::memcmp(logged.answer.data(), record, length) == 0;
}

void SimDriver::delay(uint32_t microseconds) {
    delayed_us_ += microseconds;
    // Time is moved forward on the host's clock, with no real waiting. The cast comes before the
    // product because 5,000,000 microseconds are 5,000,000,000 ns, more than 32 bits hold.
    host_.advance_ns(static_cast<uint64_t>(microseconds) * 1000u);
}

int SimDriver::ioctl(unsigned long request, void* argument) {
    // Configuration reads and writes are nearly every request of a bus scan:
    // a well-formed one that nobody records goes straight to the bus, with
    // the same checks and counts as every other request.
    auto* record = static_cast<uint8_t*>(argument);
    if (request == kPci && !record_bytes_ && pci_ != nullptr) {
        const uint32_t function = get32(record, 0);
        // Only a request that would pass decode()'s checks may go this way: second word zero and
        // block size 28. A malformed one falls through and is reported there.
        if ((function == 4 || function == 5) && get32(record, 4) == 0 && get32(record, 8) == 28) {
            ++fast_counts_[kPci - 0x801][function];
            const uint32_t word = get32(record, 16);
            const std::vector<bool>* used = pci_->buses_in_use_;
            // The top and the low byte of the word form the index: 0x01000002 gives 1 * 256 + 2 =
            // 258, and the highest is 65535. With no such table, or 1024 or more at offset 32, the
            // bus itself answers.
            if (used != nullptr && get32(record, 32) < 1024 && !(*used)[(word >> 24) * 256u + (word & 0xFFu)]) {
                // Nothing answers on that bus: a read finds all ones, a
                // write goes nowhere.
                ++pci_->config_requests_;
                if (function == 4)
                    put32(record, 36, 0xFFFFFFFFu);
                return 0;
            }
            pci_->config_dword(function, record);
            return 0;
        }
    }
    // A delay is every other request of a poll that waits on a device (ten
    // million of them in a done wait's bound): a well-formed one goes
    // straight to the clock when nothing is recorded or when it repeats the
    // last recorded request, with the same counts and log as decode gives
    // (a delay answers nothing, so its answer is its own bytes).
    if (request == kOs && get32(record, 0) == kDelayFunction && get32(record, 4) == 0 &&
        get32(record, 8) == kDelayBlock) {
        constexpr size_t kLength = 12 + kDelayBlock;
        DriverRequest* last = last_sent_alike(request, record, kLength);
        // Comparing the answer before the delay is carried out is enough, since a delay leaves its
        // record unchanged.
        const bool repeat = last != nullptr && answered_alike(*last, record, kLength);
        if (!record_bytes_ || repeat) {
            // Counted only inside this branch: a delay that has to be logged anew goes on to
            // decode(), which counts it there.
            ++fast_counts_[kOs - 0x801][kDelayFunction];
            if (repeat)
                ++last->repeats;
            delay(get32(record, 12));
            return 0;
        }
    }
    return decode(request, record);
}

int SimDriver::decode(unsigned long request, uint8_t* record) {
    const uint32_t function = get32(record, 0);
    const uint32_t zero = get32(record, 4);
    const uint32_t block = get32(record, 8);
    // The count comes before any check, so a malformed request is counted as well.
    if (request >= 0x801 && request <= 0x804 && function < kFunctionSlots)
        ++fast_counts_[request - 0x801][function];
    else
        ++counts_[{request, function}];

    // A request identical to the last one recorded, answered identically,
    // only counts as a repeat of it.
    const size_t length = 12 + static_cast<size_t>(block);
    DriverRequest* last = last_sent_alike(request, record, length);
    DriverRequest logged{request, function, zero, block, {}, {}};
    // The sent bytes are copied now because the handler overwrites the record. When last matches,
    // the copy is put off, as it may turn out to be a mere repeat.
    if (record_bytes_ && last == nullptr)
        logged.bytes.assign(record, record + length);
    // A second word that is not zero is reported, but the request is still answered, unlike one
    // with a wrong block size.
    if (zero != 0)
        protocol_errors_.push_back("request " + std::to_string(request) + " function " + std::to_string(function) +
                                   ": second word not zero");

    bool valid = true;
    if (request == kPci && function == 2) {
        // The block grows with the number of entries the caller has room for: a capacity of 10
        // needs 16 * 10 + 24 = 184 bytes.
        const uint32_t capacity = get16(record, 16);
        if (block != 16 * capacity + 24) {
            protocol_errors_.push_back("device list: block size " + std::to_string(block));
            valid = false;
        }
    } else {
        valid = check_block(request, function, block);
    }

    if (valid) {
        switch (request) {
        case kOs:
            handle_os(function, record);
            break;
        case kPci:
            handle_pci(function, record);
            break;
        case kInterrupts:
            handle_interrupts(function, record);
            break;
        case kDriver:
            handle_driver(function, record);
            break;
        default:
            break;
        }
    }
    // Equal requests with different answers, such as two clock readings at different times, get an
    // entry each.
    if (last != nullptr && answered_alike(*last, record, length)) {
        ++last->repeats;
    } else if (record_bytes_) {
        // The record holds the answer by now, so the bytes as sent are taken from the last entry,
        // which was found equal to them.
        if (last != nullptr)
            logged.bytes = last->bytes;
        logged.answer.assign(record, record + length);
        requests_.push_back(std::move(logged));
    }
    // The call itself succeeds for every request; a failure shows only in the record's answer
    // fields.
    return 0;
}

void SimDriver::handle_os(uint32_t function, uint8_t* r) {
    // Offsets count from the start of the record, so the block begins at 12. A case that breaks
    // off before writing leaves the answer bytes as they were sent.
    switch (function) {
    case 1:
    case 2:
    case 3: {
        const unsigned width = function == 1 ? 1 : function == 2 ? 2 : 4;
        const uint32_t value = port_in(get16(r, 20), width);
        if (width == 1)
            put8(r, 12, static_cast<uint8_t>(value));
        else if (width == 2)
            put16(r, 12, static_cast<uint16_t>(value));
        else
            put32(r, 12, value);
        break;
    }
    case 7:
    case 8:
    case 9: {
        const unsigned width = function == 7 ? 1 : function == 8 ? 2 : 4;
        // The value field is always 32 bits wide, so it is cut to the access width: function 7
        // with 0x1234 sends 0x34.
        uint32_t value = get32(r, 16);
        if (width == 1)
            value &= 0xFF;
        else if (width == 2)
            value &= 0xFFFF;
        port_out(get16(r, 14), width, value);
        put8(r, 12, 0);
        break;
    }
    case 13:
    case 14:
    case 15: {
        const unsigned width = function == 13 ? 1 : function == 14 ? 2 : 4;
        const uint64_t value = kernel_read(get32(r, 20), width);
        if (width == 1)
            put8(r, 12, static_cast<uint8_t>(value));
        else if (width == 2)
            put16(r, 12, static_cast<uint16_t>(value));
        else
            put32(r, 12, static_cast<uint32_t>(value));
        break;
    }
    case 19:
    case 20:
    case 21: {
        const unsigned width = function == 19 ? 1 : function == 20 ? 2 : 4;
        // Here the field itself has the access width, so only that many bytes are read from offset
        // 20.
        uint64_t value = width == 1 ? get8(r, 20) : width == 2 ? get16(r, 20) : get32(r, 20);
        kernel_write(get32(r, 16), width, value);
        put8(r, 12, 0);
        break;
    }
    case 25:
    case 57: {
        const uint64_t physical = get64(r, 20);
        const uint32_t length = get32(r, 28);
        // A mapping starts on a page, so the offset in the page is added to the length. Physical
        // 0xFEB00010 with length 0x100 makes a 0x110-byte block at 0xFEB00000, and the caller gets
        // the block's address plus 0x10.
        const uint32_t address = new_kernel_range(length + static_cast<uint32_t>(physical & 4095u));
        if (address == 0)
            break;
        // The false marks a mapping rather than RAM: free_block ignores it, and only functions 26
        // and 58 give it back.
        kernel_[address] =
            KernelBlock{length + static_cast<uint32_t>(physical & 4095u), physical & ~4095ull, false, get32(r, 32)};
        put32(r, 16, address + static_cast<uint32_t>(physical & 4095u));
        put32(r, 12, 0);
        break;
    }
    case 26:
    case 58: {
        const uint32_t address = get32(r, 16);
        // The caller gives back the address it was handed, which may lie inside the block, so the
        // block is searched by range and not by its start.
        auto it = kernel_.upper_bound(address);
        if (it == kernel_.begin())
            break;
        --it;
        if (!it->second.ram && address < it->first + it->second.length) {
            // The start is passed by value; the call erases the entry, so it may not be used
            // afterwards.
            release_kernel_range(it->first);
            put32(r, 12, 0);
        }
        break;
    }
    case 27:
        put64(r, 12, host_.now_ns());
        break;
    // Reached when ioctl() passes a delay on, for instance a recorded one that differs from the
    // last entry.
    case kDelayFunction:
        delay(get32(r, 12));
        break;
    case 37:
    case 59: {
        uint64_t physical = 0;
        if (kernel_to_physical(get32(r, 20), &physical))
            put64(r, 12, physical);
        break;
    }
    case 38:
    case 55: {
        // The plan is asked first, so its count covers requests that non_paged_failures would
        // refuse too, and a planned fault uses up none of those.
        if (fault_plan().step(FaultStep::DmaAllocation) != FaultKind::None)
            break;
        if (non_paged_failures > 0) {
            --non_paged_failures;
            break;
        }
        uint64_t physical = 0;
        const uint32_t address = allocate(get32(r, 16), &physical, function == 55 ? get32(r, 32) : 0);
        // When allocate() fails, both the address and the physical address go back as 0.
        put32(r, 12, address);
        put64(r, 24, physical);
        break;
    }
    case 39:
    case 56:
        free_block(get32(r, 12));
        break;
    case 40:
    case 41: {
        if (uint8_t* bytes = any_bytes(get32(r, 16), 4)) {
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            // The answer is the value after the change, unlike function 42, which answers the
            // value before it.
            value = function == 40 ? value + 1 : value - 1;
            std::memcpy(bytes, &value, 4);
            put32(r, 12, value);
        }
        break;
    }
    case 42: {
        // Compare and set: when the word holds the first operand it becomes
        // the second; the answer is the word's earlier value.
        if (uint8_t* bytes = any_bytes(get32(r, 16), 4)) {
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            // With first operand 0 and second 1, a word of 0 becomes 1 and the answer is 0; the
            // same request again answers 1 and changes nothing.
            if (value == get32(r, 20)) {
                const uint32_t next = get32(r, 24);
                std::memcpy(bytes, &next, 4);
            }
            put32(r, 12, value);
        }
        break;
    }
    case 47: {
        // The text field is 200 bytes and may be full, so the extra byte guarantees an end.
        char text[201];
        std::memcpy(text, r + 16, 200);
        text[200] = '\0';
        kernel_log_.emplace_back(text);
        put32(r, 12, 0);
        break;
    }
    case 48: {
        if (uint8_t* bytes = kernel_bytes(get32(r, 16), get32(r, 20)))
            std::memset(bytes, static_cast<int>(get32(r, 12)), get32(r, 20));
        break;
    }
    case 49:
    case 50:
    case 51: {
        const uint32_t length = get32(r, 20);
        // Function 49 copies from kernel to user, 50 within the kernel and 51 from user to kernel.
        // Nothing is copied unless both sides resolve, and memmove allows the two kernel ranges to
        // overlap.
        uint8_t* source = function == 51 ? static_cast<uint8_t*>(host_.resolve_user_address(get32(r, 12)))
                                         : kernel_bytes(get32(r, 12), length);
        uint8_t* destination = function == 49 ? static_cast<uint8_t*>(host_.resolve_user_address(get32(r, 16)))
                                              : kernel_bytes(get32(r, 16), length);
        if (source != nullptr && destination != nullptr)
            std::memmove(destination, source, length);
        break;
    }
    case 54:
        break;
    default:
        break;
    }
}

void SimDriver::handle_pci(uint32_t function, uint8_t* record) {
    // Without a PCI model the record goes back as it was sent.
    if (pci_ != nullptr)
        (void)pci_->handle(kPci, function, record);
}

void SimDriver::handle_interrupts(uint32_t function, uint8_t* record) {
    if (function != 1 && function != 3)
        return;
    put32(record, 12, 0);
    // The context the request names (bytes 20-23 of the record).
    const uint32_t context = get32(record, 20);
    // Removing the context first serves both functions: 3 is then finished, and a repeated
    // registration leaves one entry instead of two.
    std::erase(interrupt_contexts_, context);
    if (function == 1 && context != 0) {
        // A registration starts with no interrupt seen.
        if (uint8_t* bytes = context_bytes(context))
            bytes[4] = 0;
        interrupt_contexts_.push_back(context);
    }
}

// The context's bytes: a kernel address, or the process's view of one of
// the stand-in's allocations (a wider process passes its pointer cut to 32
// bits). Any other address names nothing the stand-in may write.
uint8_t* SimDriver::context_bytes(uint32_t address) {
    // Twenty bytes are asked for so that the flag at byte 4 and the line number at bytes 12-15
    // both lie inside.
    if (uint8_t* bytes = kernel_bytes(address, 20))
        return bytes;
    for (const auto& [kernel, block] : kernel_) {
        if (!block.ram)
            continue;
        uint8_t* base = host_.physical().ram_at(block.physical, block.length);
        if (base == nullptr)
            continue;
        const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
        // The subtraction is unsigned, so an address below low wraps to a huge offset and fails
        // the first test, which also keeps the + 20 from overflowing. In a 64-byte block the last
        // offset accepted is 44.
        if (address - low < block.length && address - low + 20 <= block.length)
            return base + (address - low);
    }
    return nullptr;
}

void SimDriver::assert_interrupt(uint8_t line) {
    for (uint32_t context : interrupt_contexts_) {
        uint8_t* bytes = context_bytes(context);
        // A context whose memory can no longer be found is passed over and stays registered.
        if (bytes == nullptr)
            continue;
        const uint32_t context_line = static_cast<uint32_t>(bytes[12]) | static_cast<uint32_t>(bytes[13]) << 8 |
                                      static_cast<uint32_t>(bytes[14]) << 16 | static_cast<uint32_t>(bytes[15]) << 24;
        // Every context on the line is marked, so devices that share a line are all told.
        if (context_line == line)
            bytes[4] = 1;
    }
}

void SimDriver::handle_driver(uint32_t function, uint8_t* r) {
    switch (function) {
    case 1: {
        // find leaves marks_ untouched: a location never marked reads as 0 without gaining an
        // entry.
        const auto found = marks_.find(location_key(r, 12));
        put8(r, 28, found == marks_.end() ? 0 : found->second);
        break;
    }
    case 2: {
        uint8_t& mark = marks_[location_key(r, 12)];
        const uint8_t wanted = get8(r, 29);
        // Only the change from 2 to 1 is refused. Any other value is stored, so setting 0 first
        // clears a mark of 2.
        if (wanted == 1 && mark == 2) {
            put8(r, 28, 0); // held by another user of the driver
            break;
        }
        mark = wanted;
        put8(r, 28, 1);
        break;
    }
    case 3:
    case 4:
    case 8:
    case 12:
    case 13:
        if (pci_ != nullptr)
            (void)pci_->handle(kDriver, function, r);
        break;
    case 5:
        // The answer adds other_users to the references counted here, so dropping all of our own
        // does not bring it to 0 while others are set.
        put32(r, 12, references_ + other_users);
        break;
    case 6:
        ++references_;
        put32(r, 12, references_ + other_users);
        break;
    case 7:
        // A release without a matching reference is ignored, which keeps the count from going
        // below 0.
        if (references_ > 0)
            --references_;
        break;
    case 9: {
        // The field is cleared first so that a short version is followed by zeros; a longer one is
        // cut at 32 bytes.
        std::memset(r + 12, 0, 32);
        std::memcpy(r + 12, version.data(), std::min<size_t>(version.size(), 32));
        break;
    }
    case 10: {
        if (fault_plan().step(FaultStep::DmaAllocation) != FaultKind::None)
            break;
        if (dma_failures > 0) {
            --dma_failures;
            break;
        }
        // A negative dma_successes_left means no limit and 0 refuses everything; 2 allows two
        // allocations and refuses those after them. Requests refused above do not use it up.
        if (dma_successes_left == 0)
            break;
        if (dma_successes_left > 0)
            --dma_successes_left;
        uint64_t physical = 0;
        const uint32_t address = allocate(get32(r, 20), &physical, get32(r, 12));
        put32(r, 16, address);
        put64(r, 28, physical);
        break;
    }
    case 11:
        free_block(get32(r, 16));
        break;
    case 14:
        // On failure the record is left as sent, without the 0 at offset 12 that marks success.
        if (!run_domain_fails) {
            put32(r, 12, 0);
            put32(r, 16, run_domain);
        }
        break;
    default:
        break;
    }
}

void* SimDriver::mmap(SimHost& host, size_t length, uint64_t offset) {
    // Fails as the system call does, with errno set and MAP_FAILED rather than null. Otherwise the
    // offset is the physical address to map.
    if (mmap_fails) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return host.map_physical(length, offset);
}

} // namespace sim
