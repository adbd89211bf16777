// What an open, start, stop and release must leave for the device fuzz
// targets that drive whole adapters over a device's answers: a snapshot of
// everything the library holds of the simulated machine (the driver
// stand-in's DMA blocks, the host's mapped windows, the library's tables of
// mappings, non-paged and DMA memory, its table of open adapters), and the
// capability lists of the 40-gigabit and newest families' firmware as input
// bytes. Host allocations are LeakSanitizer's to find: libFuzzer runs it
// after every input that allocated more than it freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/device_i.h"
#include "device_targets.h"
#include "host/sim_driver.h"
#include "host/sim_host.h"
#include "os/os_i.h"

namespace device_fuzz_road {

struct Held {
    int windows = 0;           // the host's mapped windows
    size_t dma_blocks = 0;     // the driver stand-in's live allocations
    size_t mapped_rows = 0;    // the library's mapping table
    size_t non_paged_rows = 0; // its non-paged memory table
    size_t dma_rows = 0;       // its DMA memory table
    size_t adapters = 0;       // its table of open adapters
};

template <typename Row, size_t N> size_t UsedRows(const Row (&table)[N]) {
    size_t used = 0;
    for (const Row& row : table)
        used += row.Used != 0;
    return used;
}

inline Held Now(sim::SimHost& host, sim::SimDriver& driver) {
    Held held;
    held.windows = host.mapped_windows();
    held.dma_blocks = driver.live_allocations();
    held.mapped_rows = UsedRows(Global_LinuxMemoryMapTable);
    held.non_paged_rows = UsedRows(Global_LinuxNonPagedMemoryTable);
    held.dma_rows = UsedRows(Global_LinuxDmaPciMemoryTable);
    for (HUX_ADAPTER_HANDLE entry : Global_HuxAdapters)
        held.adapters += entry != nullptr;
    return held;
}

// Aborts with what is left when `after` holds more or less than `before`.
inline void ExpectSame(const char* target, const char* when, const Held& before, const Held& after) {
    const char* left = nullptr;
    if (after.windows != before.windows)
        left = "a mapped window";
    else if (after.dma_blocks != before.dma_blocks)
        left = "a DMA block of the driver";
    else if (after.mapped_rows != before.mapped_rows)
        left = "a row of the mapping table";
    else if (after.non_paged_rows != before.non_paged_rows)
        left = "a row of the non-paged memory table";
    else if (after.dma_rows != before.dma_rows)
        left = "a row of the DMA memory table";
    else if (after.adapters != before.adapters)
        left = "an entry of the open adapters";
    if (left == nullptr)
        return;
    static char text[200];
    std::snprintf(text, sizeof(text), "%s: %s differs from before the open", when, left);
    device_fuzz::Fail(target, text);
}

// The road every open target runs: the board opened from `location`; an
// open that answers success must give an adapter that reads register
// `probe`, then `work` runs on it (the target's own steps), a start (asked
// again when it fails) and a stop; a failed open must keep no interface
// record; the release must work and leave nothing of the open held.
inline void OpenStartRelease(const char* target, sim::SimHost& host, sim::SimDriver& driver,
                             HUX_DEVICE_LOCATION location, UINT32 flags, UINT32 probe,
                             const std::function<void(HUX_ADAPTER_HANDLE)>& work = nullptr) {
    const Held before = Now(host, driver);
    HUX_ADAPTER_HANDLE handle = nullptr;
    const HUX_STATUS opened = HuxInitializeAdapter(location, nullptr, &handle, flags);
    if (opened == 0) {
        if (handle == nullptr || handle->AdapterInterface == nullptr)
            device_fuzz::Fail(target, "the open answered success without an adapter");
        UINT32 value = 0;
        if (HuxReadMacRegister32(handle, probe, &value) != 0)
            device_fuzz::Fail(target, "an opened adapter does not read its registers");
        if (work)
            work(handle);
        if (HuxStartAdapter(handle) != 0)
            (void)HuxStartAdapter(handle); // a retried start
        (void)HuxStopAdapter(handle);
    } else if (handle != nullptr && handle->AdapterInterface != nullptr) {
        device_fuzz::Fail(target, "a failed open kept its interface record");
    }
    if (handle != nullptr && HuxReleaseAdapter(handle) != 0)
        device_fuzz::Fail(target, "the release failed");
    ExpectSame(target, "after the release", before, Now(host, driver));
}

// One capability element as the 40-gigabit and newest firmware report it.
struct Capability {
    uint16_t id = 0;
    uint8_t major = 0, minor = 0;
    uint32_t number = 0, logical_id = 0, phys_id = 0;
};

// A list in the input: a count byte (at most kMaxElements), then 16 bytes
// an element (id, major, minor, number, logical id, physical id).
inline constexpr unsigned kMaxElements = 40;

template <typename In> std::vector<Capability> ReadList(In& in) {
    std::vector<Capability> list(in.u8() % (kMaxElements + 1));
    for (Capability& element : list) {
        element.id = in.u16();
        element.major = in.u8();
        element.minor = in.u8();
        element.number = in.u32();
        element.logical_id = in.u32();
        element.phys_id = in.u32();
    }
    return list;
}

template <typename SeedType, typename Element> void WriteList(SeedType& seed, const std::vector<Element>& list) {
    seed.u8(static_cast<uint8_t>(list.size()));
    for (const Element& element : list) {
        seed.u16(element.id);
        if constexpr (requires { element.major_rev; })
            seed.u8(element.major_rev).u8(element.minor_rev);
        else
            seed.u8(element.major).u8(element.minor);
        seed.u32(element.number).u32(element.logical_id).u32(element.phys_id);
    }
}

// The firmware model's element type from an input element.
template <typename Element> Element As(const Capability& c) {
    Element element{};
    element.id = c.id;
    if constexpr (requires { element.major_rev; }) {
        element.major_rev = c.major;
        element.minor_rev = c.minor;
    } else {
        element.major = c.major;
        element.minor = c.minor;
    }
    element.number = c.number;
    element.logical_id = c.logical_id;
    element.phys_id = c.phys_id;
    return element;
}

template <typename Element> std::vector<Element> AsList(const std::vector<Capability>& list) {
    std::vector<Element> out;
    for (const Capability& c : list)
        out.push_back(As<Element>(c));
    return out;
}

} // namespace device_fuzz_road
