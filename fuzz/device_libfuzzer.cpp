// The libFuzzer entry of one device fuzz target, named at compile time by
// HUX_DEVICE_FUZZ_NAME.
//
//   <name>_fuzzer -max_total_time=600 CORPUS_DIR
#include <cstddef>
#include <cstdint>

#include "device_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const device_fuzz::Target* const target = device_fuzz::Find(HUX_DEVICE_FUZZ_NAME);
    if (target == nullptr)
        device_fuzz::Fail(HUX_DEVICE_FUZZ_NAME, "not registered");
    return target->run(data, size);
}
