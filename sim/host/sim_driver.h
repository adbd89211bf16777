// The stand-in for the kernel driver kelvadrv behind /dev/hux. It decodes
// the request records byte by byte, as the driver protocol lays them out, and
// answers from the simulated machine. It also plays the module's life on the
// simulated host: loading by insmod or modprobe, the /proc/devices line, the
// node made by mknod, and unloading by delete_module.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim_host.h"

namespace sim {

// One request as it arrived, before the stand-in answered it.
struct DriverRequest {
    unsigned long request;
    uint32_t function;
    uint32_t zero;
    uint32_t block_size;
    std::vector<uint8_t> bytes;  // the whole record: header and block
    std::vector<uint8_t> answer; // the record after the stand-in answered
    // Further requests, one right after the other, identical to this one in
    // what was sent and what was answered (a poll's delay, say): a wait of
    // millions of them is one entry, not millions.
    uint64_t repeats = 0;
};

// What the PCI side of the machine answers (configuration space, resources,
// extended bytes). The bus model provides it; without one the requests are
// left unanswered, as a driver that does not know them would.
class DriverPciBackend {
  public:
    virtual ~DriverPciBackend() = default;
    // Request 0x802 and functions 3, 4, 8, 12, 13 of request 0x804. Returns
    // false when it does not handle the function.
    virtual bool handle(unsigned long request, uint32_t function, uint8_t* record) = 0;
    // The configuration dword read (function 4) or write (5) of request
    // 0x802: the bulk of a bus scan, taken apart from the other functions.
    virtual void config_dword(uint32_t function, uint8_t* record) { (void)handle(0x802, function, record); }

    // Configuration dword requests answered, here and by the backend.
    uint64_t config_requests() const { return config_requests_; }

  protected:
    // A backend that keeps a map of the buses (segment * 256 + bus) where a
    // function sits lets the driver answer a request for any other bus
    // itself, without a call: nearly every request of a bus scan. Without a
    // map every request goes to config_dword.
    const std::vector<bool>* buses_in_use_ = nullptr;
    uint64_t config_requests_ = 0;

    friend class SimDriver;
};

// I/O port space: a port device answers the ports it claims.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint32_t in(uint16_t port, unsigned width) = 0;
    virtual void out(uint16_t port, unsigned width, uint32_t value) = 0;
};

class SimDriver : public SimFile {
  public:
    explicit SimDriver(SimHost& host);
    ~SimDriver() override;

    // ---- the module's life on the host -------------------------------------
    // Installs the command effects (insmod, modprobe, mknod), the module files
    // and delete_module. With loaded and node_present the driver is reachable
    // at once.
    struct Setup {
        bool module_installed = true; // insmod and modprobe can load it
        bool loaded = true;
        bool node_present = true;
        int major = 245;
        int node_major = -1;        // major the existing node was made with (-1: major)
        int bad_node_errno = ENXIO; // opening a node whose major is wrong
    };
    void install(const Setup& setup);
    void install() { install(Setup{}); }
    bool loaded() const { return loaded_; }
    void load();
    void unload();
    int major() const { return major_; }
    void set_module_installed(bool installed) { module_installed_ = installed; }
    // Makes the node /dev/hux with a major number.
    void make_node(int major);
    static std::string module_path(const std::string& release, bool vunt);

    // ---- answers -------------------------------------------------------------
    std::string version = "1.1.5.6";
    uint32_t run_domain = 0;
    bool run_domain_fails = false;
    uint32_t other_users = 0; // references held by other processes
    uint32_t references() const { return references_; }
    int dma_failures = 0;        // the next n DMA allocations answer nothing
    int dma_successes_left = -1; // after n more DMA allocations every one answers nothing (-1: no limit)
    int non_paged_failures = 0;  // the next n non-paged allocations answer nothing
    bool mmap_fails = false;     // process mappings of the node fail
    void set_pci_backend(DriverPciBackend* backend) { pci_ = backend; }
    void add_port_device(uint16_t first, uint16_t count, std::shared_ptr<PortDevice> device);
    std::map<uint16_t, uint32_t>& ports() { return ports_; }
    // In-use marks by location (first two words).
    std::map<uint64_t, uint8_t>& in_use_marks() { return marks_; }
    std::vector<std::string>& kernel_log() { return kernel_log_; }
    // ---- interrupts (request 0x803) ---------------------------------------------
    // The driver-side contexts registered for interrupts (function 1) and not
    // yet released (function 3), by kernel address.
    const std::vector<uint32_t>& interrupt_contexts() const { return interrupt_contexts_; }
    // A device's interrupt line asserted: every registered context whose
    // interrupt line (bytes 12-15) is the line gets its occurred flag (byte 4)
    // set.
    void assert_interrupt(uint8_t line);
    uint64_t delayed_us() const { return delayed_us_; }

    // ---- what arrived -----------------------------------------------------------
    // The recorded requests in order, runs of identical ones as one entry
    // with its repeat count.
    const std::vector<DriverRequest>& requests() const { return requests_; }
    void clear_requests() { requests_.clear(); }
    size_t count(unsigned long request, uint32_t function) const;
    // Requests whose header did not match the protocol (wrong block size or a
    // non-zero second word).
    const std::vector<std::string>& protocol_errors() const { return protocol_errors_; }
    // Keep every record's bytes (costly on long scans; on by default).
    void set_record_bytes(bool record) { record_bytes_ = record; }

    // Kernel memory: the driver's allocations and register mappings.
    uint8_t* kernel_bytes(uint32_t address, size_t length);
    size_t live_allocations() const;

    // ---- SimFile --------------------------------------------------------------------
    int ioctl(unsigned long request, void* argument) override;
    void* mmap(SimHost& host, size_t length, uint64_t offset) override;

  private:
    [[gnu::noinline]] int decode(unsigned long request, uint8_t* record);
    struct KernelBlock {
        uint32_t length;
        uint64_t physical;
        bool ram; // an allocation (true) or a mapping of device memory
        uint32_t device_handle;
    };

    void handle_os(uint32_t function, uint8_t* record);
    void handle_pci(uint32_t function, uint8_t* record);
    void handle_interrupts(uint32_t function, uint8_t* record);
    void handle_driver(uint32_t function, uint8_t* record);
    bool check_block(unsigned long request, uint32_t function, uint32_t block_size);
    // The last recorded request when it was sent with these bytes (a
    // repeat in the making), else null; and whether it was answered so.
    DriverRequest* last_sent_alike(unsigned long request, const uint8_t* record, size_t length);
    static bool answered_alike(const DriverRequest& logged, const uint8_t* record, size_t length);
    // A delay request: the clock moves by it.
    void delay(uint32_t microseconds);

    uint32_t new_kernel_range(uint32_t length);
    void release_kernel_range(uint32_t address);
    bool kernel_to_physical(uint32_t address, uint64_t* physical);
    uint64_t kernel_read(uint32_t address, unsigned width);
    void kernel_write(uint32_t address, unsigned width, uint64_t value);
    uint32_t allocate(uint32_t size, uint64_t* physical, uint32_t device_handle);
    void free_block(uint32_t address);
    // A 32-bit address from the record as process memory (a user address or a
    // kernel allocation).
    uint8_t* any_bytes(uint32_t address, size_t length);
    uint8_t* context_bytes(uint32_t address);
    uint32_t port_in(uint16_t port, unsigned width);
    void port_out(uint16_t port, unsigned width, uint32_t value);

    SimHost& host_;
    bool loaded_ = false;
    bool module_installed_ = true;
    int major_ = 245;
    int bad_node_errno_ = ENXIO;
    uint32_t references_ = 0;
    DriverPciBackend* pci_ = nullptr;
    std::map<uint16_t, uint32_t> ports_;
    struct PortRange {
        uint16_t count;
        std::shared_ptr<PortDevice> device;
    };
    std::map<uint16_t, PortRange> port_devices_;
    std::map<uint64_t, uint8_t> marks_;
    std::vector<uint32_t> interrupt_contexts_;
    std::vector<std::string> kernel_log_;
    std::map<uint32_t, KernelBlock> kernel_;
    std::vector<std::pair<void*, size_t>> reservations_;
    static constexpr uint64_t kKernelBase = 0xC0000000u; // where a 64-bit process's kernel tokens start
    uint64_t delayed_us_ = 0;
    std::vector<DriverRequest> requests_;
    static constexpr uint32_t kFunctionSlots = 64;
    std::array<std::array<size_t, kFunctionSlots>, 4> fast_counts_{};
    std::map<std::pair<unsigned long, uint32_t>, size_t> counts_;
    std::vector<std::string> protocol_errors_;
    bool record_bytes_ = true;
};

// Little-endian field access on a request record (byte by byte, as the
// records are laid out). Always inlined: a bus scan decodes millions, and
// in a large unity batch the compiler otherwise keeps them as calls, which
// made each configuration request nearly three times as dear in the stand-in.
[[gnu::always_inline]] inline uint8_t get8(const uint8_t* record, size_t offset) { return record[offset]; }
[[gnu::always_inline]] inline uint16_t get16(const uint8_t* record, size_t offset) {
    return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}
[[gnu::always_inline]] inline uint32_t get32(const uint8_t* record, size_t offset) {
    return static_cast<uint32_t>(get16(record, offset)) | static_cast<uint32_t>(get16(record, offset + 2)) << 16;
}
[[gnu::always_inline]] inline uint64_t get64(const uint8_t* record, size_t offset) {
    return static_cast<uint64_t>(get32(record, offset)) | static_cast<uint64_t>(get32(record, offset + 4)) << 32;
}
[[gnu::always_inline]] inline void put8(uint8_t* record, size_t offset, uint8_t value) { record[offset] = value; }
[[gnu::always_inline]] inline void put16(uint8_t* record, size_t offset, uint16_t value) {
    record[offset] = static_cast<uint8_t>(value);
    record[offset + 1] = static_cast<uint8_t>(value >> 8);
}
[[gnu::always_inline]] inline void put32(uint8_t* record, size_t offset, uint32_t value) {
    put16(record, offset, static_cast<uint16_t>(value));
    put16(record, offset + 2, static_cast<uint16_t>(value >> 16));
}
[[gnu::always_inline]] inline void put64(uint8_t* record, size_t offset, uint64_t value) {
    put32(record, offset, static_cast<uint32_t>(value));
    put32(record, offset + 4, static_cast<uint32_t>(value >> 32));
}

} // namespace sim
