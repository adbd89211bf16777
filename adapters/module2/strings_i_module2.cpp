// Branding rows of hardware module 2: the product names of its devices, each
// device's board-specific rows before its general row, and the fallback row
// last.
#include "core/strings_i.h"

const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module2AdapterLookupTable[] = {
    // vendor, device, subsystem vendor, subsystem device, revision, header
    // type, server bit, product name, controller type
    {0x8086, 0x1048, 0x8086, 0x0001, 0xFF, 0xFF, 0, "10 Gigabit XF Server Adapter", "farrinog"},
    {0x8086, 0x1048, 0x8086, 0x0005, 0xFF, 0xFF, 0, "10 Gigabit XF Mezzanine Adapter", "farrinog"},
    {0x8086, 0x1048, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit XF Network Connection", "farrinog"},
    {0x8086, 0x109E, 0x8086, 0x0002, 0xFF, 0xFF, 0, "10 Gigabit XF Dual Port Server Adapter", "farrinog"},
    {0x8086, 0x109E, 0x8086, 0x0006, 0xFF, 0xFF, 0, "10 Gigabit XF OCP Adapter", "farrinog"},
    {0x8086, 0x109E, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit XF Network Connection", "farrinog"},
    {0x8086, 0x1A48, 0x8086, 0x0003, 0xFF, 0xFF, 0, "10 Gigabit XF Quad Port Server Adapter", "farrinog"},
    {0x8086, 0x1A48, 0x8086, 0x0007, 0xFF, 0xFF, 0, "10 Gigabit XF Server Adapter", "farrinog"},
    {0x8086, 0x1A48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit XF Network Connection", "farrinog"},
    {0x8086, 0x1B48, 0x8086, 0x0004, 0xFF, 0xFF, 0, "10 Gigabit XF Desktop Adapter", "farrinog"},
    {0x8086, 0x1B48, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "10 Gigabit XF Network Connection", "farrinog"},
    HUX_BRANDING_FALLBACK_ROW,
};
