// The libFuzzer entry of the VPD fuzz target.
//
//   vpd_fuzzer -max_total_time=600 CORPUS_DIR
#include <cstddef>
#include <cstdint>

#include "vpd_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return vpd_fuzz::RunOneInput(data, size); }
