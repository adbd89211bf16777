// The libFuzzer entry of the device fuzz targets: one program, device_fuzzer,
// that runs the target it is named after (<name>_fuzzer, a link to it the
// build makes for every target), or the one HUX_DEVICE_FUZZ_TARGET names.
//
//   <name>_fuzzer -max_total_time=600 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_targets.h"

namespace {

const device_fuzz::Target* chosen = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string name;
    if (const char* named = std::getenv("HUX_DEVICE_FUZZ_TARGET"); named != nullptr && *named != '\0') {
        name = named;
    } else if (*argc > 0) {
        name = (*argv)[0];
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        const std::string suffix = "_fuzzer";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.erase(name.size() - suffix.size());
    }
    chosen = device_fuzz::Find(name.c_str());
    if (chosen == nullptr)
        device_fuzz::Fail(name.empty() ? "device_fuzzer" : name.c_str(),
                          "no such device fuzz target (run it as <target>_fuzzer or set HUX_DEVICE_FUZZ_TARGET)");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen->run(data, size); }
