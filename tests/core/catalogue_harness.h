// The machinery of the catalogue test: a recorder that can stand in any
// operation slot and keeps the arguments it was called with, the canned
// arguments of the calls and one row per public call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/device_i.h"

namespace hux_test::catalogue {

using H = HUX_ADAPTER_HANDLE;

// Pointer arguments point into these buffers, each at its own address.
inline UINT8* Buffer(int index) {
    alignas(16) static UINT8 buffers[24][1024];
    return buffers[index];
}
inline void ProgressCallback(UINT32) {}
inline constexpr HUX_TIMESYNC_PERIOD kPeriod = {7, HUX_TIMESYNC_NANOSECONDS};

// Every argument and answer as one comparable word.
template <typename T> uint64_t Word(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
    else if constexpr (std::is_enum_v<T>)
        return static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value));
    else
        return static_cast<uint64_t>(value);
}
inline uint64_t Word(HUX_TIMESYNC_PERIOD value) { return value.Value * 16 + value.Unit; }
inline uint64_t Word(std::nullptr_t) { return 0; }
template <typename T> uint64_t W(T value) { return Word(value); }
template <typename... A> std::vector<uint64_t> Ws(A... args) { return {Word(args)...}; }

// What the recorder in a slot answers, by the slot's result type.
template <typename R> R Sentinel() {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(0x5EC0));
    else if constexpr (std::is_enum_v<R>)
        return static_cast<R>(0x77);
    else if constexpr (sizeof(R) == 1)
        return static_cast<R>(0x5A);
    else if constexpr (sizeof(R) == 2)
        return static_cast<R>(0x4242);
    else
        return static_cast<R>(0x5EC0DE01u);
}

struct Recording {
    int calls = 0;
    std::vector<uint64_t> args;
};
inline Recording& Recorded() {
    static Recording recording;
    return recording;
}

template <typename R, typename... P> struct Recorder {
    static R Call(P... args) {
        ++Recorded().calls;
        Recorded().args = {Word(args)...};
        return Sentinel<R>();
    }
};
template <typename R, typename... P> auto RecorderFor(R (*)(P...)) -> R (*)(P...) { return &Recorder<R, P...>::Call; }

// A slot by its position, with the means to fill it with the recorder and
// to empty it.
struct SlotRef {
    size_t index;
    void (*install)(HUX_NDI_FUNCTION_TABLE&);
    void (*clear)(HUX_NDI_FUNCTION_TABLE&);
};
#define SLOT(member)                                                                                                   \
    ::hux_test::catalogue::SlotRef {                                                                                   \
        offsetof(HUX_NDI_FUNCTION_TABLE, member) / sizeof(void*),                                                      \
            [](HUX_NDI_FUNCTION_TABLE& t) { t.member = ::hux_test::catalogue::RecorderFor(t.member); },                \
            [](HUX_NDI_FUNCTION_TABLE& t) { t.member = nullptr; }                                                      \
    }

struct BadCall {
    uint64_t (*call)(H);
    uint64_t expected;
};

inline constexpr uint64_t kSentinelAnswer = ~0ull;

// One public call: the slot it reaches, its answers for an unknown handle
// and an empty slot, the call with canned arguments and the arguments the
// slot must see, calls with a bad argument and their answers, and the
// set-up the call needs besides its own slot (other slots it asks first).
struct Row {
    const char* name;
    SlotRef slot;
    uint64_t invalid;
    uint64_t empty;
    uint64_t (*call)(H);
    std::vector<uint64_t> (*expected)(H);
    std::vector<BadCall> bad;
    void (*setup)(H);
    uint64_t reached = kSentinelAnswer; // the answer when the slot is reached
};

// Set-ups shared by several rows.
inline void SupportPhyIdNvm(H h) {
    h->NdiFunctions.HuxFuncIsPhyIdNvmSupported = [](H) -> BOOLEAN { return TRUE; };
}

// The calls that check their handle and arguments and pass on to one slot,
// written as data (catalogue_dispatch_rows.cpp), and the calls whose rows
// need code of their own.
const std::vector<Row>& DispatchRows();
const std::vector<Row>& HandWrittenRows();

} // namespace hux_test::catalogue
