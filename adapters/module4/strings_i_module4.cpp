// Branding rows of hardware module 4: the product names of its devices, each
// device's board-specific rows before its general row, and the fallback row
// last.
#include "core/strings_i.h"

const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module4AdapterLookupTable[] = {
    // vendor, device, subsystem vendor, subsystem device, revision, header
    // type, server bit, product name, controller type
    {0x1678, 0x0100, 0x8086, 0x0001, 0xFF, 0xFF, 0, "10 Gigabit Queue Pair Server Adapter", "wistrane"},
    {0x1678, 0x0100, 0x8086, 0x0003, 0xFF, 0xFF, 0, "10 Gigabit Queue Pair Quad Port Server Adapter", "wistrane"},
    {0x1678, 0x0100, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit Queue Pair Network Connection", "wistrane"},
    {0x1678, 0x0110, 0x8086, 0x0002, 0xFF, 0xFF, 0, "10 Gigabit Queue Pair Dual Port Server Adapter", "wistrane"},
    {0x1678, 0x0110, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit Queue Pair Network Connection", "wistrane"},
    HUX_BRANDING_FALLBACK_ROW,
};
