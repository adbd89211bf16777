// The built-in demonstration machine of the simulated programs: the boards a
// person can watch the two repair programs work on. Each board kind adds its
// boards here, one entry per board (the format is the machine file's, see
// README.md "Machine files").
#include "machine.h"

namespace sim {

std::string_view demo_machine_description() {
    return R"json({
  "machine": "demonstration machine",
  "boards": [
    { "kind": "quarrin", "name": "quarrin-undecodable-vpd", "bus": 2,
      "mac": "00:1B:21:3C:4D:50", "vpd": "undecodable" },
    { "kind": "quarrin", "name": "quarrin-damaged-sn", "bus": 3,
      "mac": "00:1B:21:3C:5E:60", "vpd": "sn-marker" },
    { "kind": "quarrin", "name": "quarrin-healthy", "bus": 4,
      "mac": "00:1B:21:3C:6F:70" },
    { "kind": "gigabit", "name": "gigabit-other-identity", "bus": 5, "functions": 2,
      "mac": "A0:36:9F:12:34:56", "subsystem": "8086:0001" },
    { "kind": "dunmarrow", "name": "dunmarrow-swapped-vpd", "bus": 6,
      "mac": "00:1B:21:5A:10:F8", "vpd": "swapped" },
    { "kind": "dunmarrow", "name": "dunmarrow-normal-vpd", "bus": 7,
      "mac": "00:1B:21:5A:20:F8", "vpd": "normal" },
    { "kind": "dunmarrow", "name": "dunmarrow-swapped-undecodable", "bus": 8,
      "mac": "00:1B:21:5A:30:F8", "vpd": "swapped-undecodable" }
  ]
})json";
}

} // namespace sim
