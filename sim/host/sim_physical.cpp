/*
 * Answers accesses to simulated physical addresses from two ordered maps, one of RAM blocks and
 * one of device windows. A read or write looks for a device first, then for RAM; with neither,
 * reads give all ones and writes are dropped. A register file turns accesses of 1 to 8 bytes into
 * whole-dword operations, where the counters and hooks sit. Each map has a one-entry lookup cache
 * holding raw pointers, so whatever changes a map must also clear its cache.
 */
#include "sim_physical.h"

#include <algorithm>
#include <cstring>

namespace sim {

uint32_t RegisterFile::get(uint32_t offset) const {
    const auto found = registers_.find(offset & ~3u);
    return found == registers_.end() ? 0 : found->second;
}

uint32_t RegisterFile::read32(uint32_t offset) {
    ++reads_;
    const uint32_t stored = get(offset);
    const auto hook = read_hooks_.find(offset);
    // The hook's result goes to the reader only; the stored value stays as it was.
    return hook == read_hooks_.end() ? stored : hook->second(offset, stored);
}

void RegisterFile::write32(uint32_t offset, uint32_t value) {
    ++writes_;
    // Indexing creates a missing register as 0, so a hook gets a valid reference. With a hook
    // present, it alone decides what is stored.
    uint32_t& stored = registers_[offset];
    const auto hook = write_hooks_.find(offset);
    if (hook == write_hooks_.end())
        stored = value;
    else
        hook->second(offset, value, stored);
}

uint64_t RegisterFile::read(uint64_t offset, unsigned width) {
    const uint32_t aligned = static_cast<uint32_t>(offset) & ~3u;
    const unsigned shift = static_cast<unsigned>(offset & 3u) * 8u;
    if (width == 8)
        return read32(aligned) | static_cast<uint64_t>(read32(aligned + 4)) << 32;
    const uint32_t value = read32(aligned) >> shift;
    if (width == 4)
        return value;
    return value & ((1u << (width * 8u)) - 1u);
}

void RegisterFile::write(uint64_t offset, unsigned width, uint64_t value) {
    const uint32_t aligned = static_cast<uint32_t>(offset) & ~3u;
    if (width == 8) {
        write32(aligned, static_cast<uint32_t>(value));
        write32(aligned + 4, static_cast<uint32_t>(value >> 32));
        return;
    }
    if (width == 4) {
        write32(aligned, static_cast<uint32_t>(value));
        return;
    }
    // Narrow writes merge into the stored dword.
    const unsigned shift = static_cast<unsigned>(offset & 3u) * 8u;
    const uint32_t mask = ((1u << (width * 8u)) - 1u) << shift;
    // The old bits come from get, not read32, so a narrow write runs no read hook and counts no
    // read. Writing byte 0xAB at offset 2 over 0x11223344 uses mask 0x00FF0000 and stores
    // 0x11AB3344, and a write hook sees that whole dword.
    const uint32_t merged = (get(aligned) & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
    write32(aligned, merged);
}

uint8_t* PhysicalMemory::add_ram(uint64_t physical, size_t length) {
    Ram ram;
    ram.length = length;
    // Page-aligned backing, so an in-page offset means the same in the
    // process as in the physical address.
    ram.storage.reset(new uint8_t[length + 4096]());
    const uintptr_t raw = reinterpret_cast<uintptr_t>(ram.storage.get());
    const uintptr_t aligned = (raw + 4095u) & ~static_cast<uintptr_t>(4095u);
    ram.bytes = reinterpret_cast<uint8_t*>(aligned) + (physical & 4095u);
    uint8_t* bytes = ram.bytes;
    ram_[physical] = std::move(ram);
    // A new block may begin inside the cached span or replace the cached block, whose storage is
    // then freed.
    last_ram_ = {};
    return bytes;
}

void PhysicalMemory::remove_ram(uint64_t physical) {
    ram_.erase(physical);
    last_ram_ = {};
}

void PhysicalMemory::add_device(uint64_t physical, uint64_t length, std::shared_ptr<MmioDevice> device) {
    devices_[physical] = Window{length, std::move(device)};
    last_device_ = {};
}

void PhysicalMemory::remove_device(uint64_t physical) {
    devices_.erase(physical);
    last_device_ = {};
}

uint8_t* PhysicalMemory::ram_at(uint64_t physical, size_t length) {
    // The unsigned subtraction tests both bounds at once: an address below start wraps to a huge
    // value. An empty cache compares against 0 and never matches.
    if (physical - last_ram_.start < last_ram_.end - last_ram_.start) {
        if (physical + length > last_ram_.block_end)
            return nullptr;
        return static_cast<uint8_t*>(last_ram_.what) + (physical - last_ram_.start);
    }
    // The only candidate is the last block starting at or below the address, the one just before
    // upper_bound's result.
    auto it = ram_.upper_bound(physical);
    const uint64_t next = it == ram_.end() ? ~0ull : it->first;
    if (it == ram_.begin())
        return nullptr;
    --it;
    const uint64_t start = it->first;
    const uint64_t block_end = start + it->second.length;
    // The span stops at the next block's start. With blocks at 0x1000 (length 0x3000) and 0x2000,
    // the first is cached for 0x1000 to 0x1FFF only, so 0x2800 still reaches the second.
    if (physical < block_end && block_end > start)
        last_ram_ = {start, std::min(block_end, next), block_end, it->second.bytes};
    if (physical + length > block_end)
        return nullptr;
    return it->second.bytes + (physical - start);
}

MmioDevice* PhysicalMemory::device_at(uint64_t physical, uint64_t* offset) {
    if (physical - last_device_.start < last_device_.end - last_device_.start) {
        if (offset != nullptr)
            *offset = physical - last_device_.start;
        return static_cast<MmioDevice*>(last_device_.what);
    }
    auto it = devices_.upper_bound(physical);
    const uint64_t next = it == devices_.end() ? ~0ull : it->first;
    if (it == devices_.begin())
        return nullptr;
    --it;
    if (physical >= it->first + it->second.length)
        return nullptr;
    if (const uint64_t window_end = it->first + it->second.length; window_end > it->first)
        last_device_ = {it->first, std::min(window_end, next), window_end, it->second.device.get()};
    if (offset != nullptr)
        *offset = physical - it->first;
    return it->second.device.get();
}

uint64_t PhysicalMemory::read(uint64_t physical, unsigned width) {
    uint64_t offset = 0;
    // The device is asked first, so a window laid over RAM hides it.
    if (MmioDevice* device = device_at(physical, &offset))
        return device->read(offset, width);
    if (uint8_t* bytes = ram_at(physical, width)) {
        uint64_t value = 0;
        std::memcpy(&value, bytes, width);
        return value;
    }
    // Nothing answers: a master abort reads all ones.
    return width == 8 ? ~0ull : ((1ull << (width * 8u)) - 1u);
}

void PhysicalMemory::write(uint64_t physical, unsigned width, uint64_t value) {
    uint64_t offset = 0;
    if (MmioDevice* device = device_at(physical, &offset)) {
        device->write(offset, width, value);
        return;
    }
    if (uint8_t* bytes = ram_at(physical, width))
        std::memcpy(bytes, &value, width);
}

uint64_t PhysicalMemory::reserve(size_t length) {
    const uint64_t physical = next_free_;
    // Rounds up to whole pages: 5000 bytes take 8192, and the guard page puts the next range 12288
    // above this one. Only addresses are handed out, and they are not reused.
    next_free_ += (length + 4095u) & ~static_cast<uint64_t>(4095u);
    next_free_ += 4096; // a guard page between allocations
    return physical;
}

} // namespace sim
