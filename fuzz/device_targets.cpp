/*
 * Keeps the list of fuzz targets that register themselves during static initialisation, and looks
 * them up by exact name.
 */
#include "device_targets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace device_fuzz {
namespace {

// Built on first use, because registrations run from other sources' initialisers, whose order is
// not fixed.
std::vector<Target>& registry() {
    static std::vector<Target> targets;
    return targets;
}

} // namespace

bool Register(const Target& target) {
    registry().push_back(target);
    return true;
}

const std::vector<Target>& Targets() { return registry(); }

const Target* Find(const char* name) {
    for (const Target& target : registry())
        if (std::strcmp(target.name, name) == 0)
            return &target;
    return nullptr;
}

void Fail(const char* name, const char* what) {
    std::fprintf(stderr, "%s: %s\n", name, what);
    std::fflush(stderr);
    std::abort();
}

} // namespace device_fuzz
