// The simulated machine's physical address space: RAM blocks (DMA memory,
// firmware tables) that the process may touch directly once mapped, and
// device windows (registers, flash) whose every access goes to a model.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim {

// A device window: register files, flash windows, configuration windows.
class MmioDevice {
  public:
    virtual ~MmioDevice() = default;
    // Offsets are from the start of the window; width is 1, 2, 4 or 8 bytes.
    virtual uint64_t read(uint64_t offset, unsigned width) = 0;
    virtual void write(uint64_t offset, unsigned width, uint64_t value) = 0;
};

// A plain register file: every register reads back what was written (reset
// value 0) unless a hook says otherwise.
class RegisterFile : public MmioDevice {
  public:
    using ReadHook = std::function<uint32_t(uint32_t offset, uint32_t stored)>;
    using WriteHook = std::function<void(uint32_t offset, uint32_t value, uint32_t& stored)>;

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    uint32_t get(uint32_t offset) const;
    void set(uint32_t offset, uint32_t value) { registers_[offset & ~3u] = value; }
    void on_read(uint32_t offset, ReadHook hook) { read_hooks_[offset & ~3u] = std::move(hook); }
    void on_write(uint32_t offset, WriteHook hook) { write_hooks_[offset & ~3u] = std::move(hook); }

    uint64_t reads() const { return reads_; }
    uint64_t writes() const { return writes_; }

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);

    std::map<uint32_t, uint32_t> registers_;
    std::map<uint32_t, ReadHook> read_hooks_;
    std::map<uint32_t, WriteHook> write_hooks_;
    uint64_t reads_ = 0;
    uint64_t writes_ = 0;
};

class PhysicalMemory {
  public:
    // Adds RAM at a physical address; returns its backing store.
    uint8_t* add_ram(uint64_t physical, size_t length);
    // Takes RAM away again (a freed DMA block).
    void remove_ram(uint64_t physical);
    void add_device(uint64_t physical, uint64_t length, std::shared_ptr<MmioDevice> device);
    void remove_device(uint64_t physical);

    // Finds the RAM that holds [physical, physical + length); nullptr when
    // the range is not RAM.
    uint8_t* ram_at(uint64_t physical, size_t length);
    // Finds the device window holding physical and the offset inside it.
    MmioDevice* device_at(uint64_t physical, uint64_t* offset);

    uint64_t read(uint64_t physical, unsigned width);
    void write(uint64_t physical, unsigned width, uint64_t value);

    // A fresh page-aligned physical range for a new allocation.
    uint64_t reserve(size_t length);

  private:
    struct Ram {
        uint64_t length;
        std::unique_ptr<uint8_t[]> storage;
        uint8_t* bytes;
    };
    struct Window {
        uint64_t length;
        std::shared_ptr<MmioDevice> device;
    };
    std::map<uint64_t, Ram> ram_;
    std::map<uint64_t, Window> devices_;
    // The last RAM block and device window found, with the span of
    // addresses the maps give them: from the start to the end of the block
    // or window, or to the next one's start when that comes first. Every
    // register access and descriptor fetch looks one up; the maps are asked
    // again when an address falls outside, and forgotten when they change.
    struct Found {
        uint64_t start = 0;
        uint64_t end = 0; // the span's end (exclusive); 0: nothing found yet
        uint64_t block_end = 0;
        void* what = nullptr;
    };
    Found last_ram_;
    Found last_device_;
    uint64_t next_free_ = 0x40000000ull;
};

} // namespace sim
