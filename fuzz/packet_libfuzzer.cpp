// The libFuzzer entry of the frame builder's fuzz target.
//
//   packet_fuzzer -max_total_time=600 CORPUS_DIR
#include <cstddef>
#include <cstdint>

#include "packet_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return packet_fuzz::RunOneInput(data, size); }
