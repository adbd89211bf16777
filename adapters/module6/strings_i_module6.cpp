// Branding rows of hardware module 6: the product names of its devices, each
// device's board-specific rows before its general row, and the fallback row
// last.
#include "core/strings_i.h"

const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module6AdapterLookupTable[] = {
    // vendor, device, subsystem vendor, subsystem device, revision, header
    // type, server bit, product name, controller type
    {0x8086, 0x15A4, 0x8086, 0x0001, 0xFF, 0xFF, 0, "Switch Host Interface Server Adapter", "pf"},
    {0x8086, 0x15A4, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Switch Host Interface Network Connection", "pf"},
    {0x8086, 0x15D0, 0x8086, 0x0002, 0xFF, 0xFF, 0, "Switch Host Interface Dual Port Server Adapter", "pf"},
    {0x8086, 0x15D0, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Switch Host Interface Network Connection", "pf"},
    {0x8086, 0x15D5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Switch Host Interface Network Connection", "pf"},
    {0x8086, 0x15A5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Switch Host Interface Virtual Function", "vf"},
    HUX_BRANDING_FALLBACK_ROW,
};
