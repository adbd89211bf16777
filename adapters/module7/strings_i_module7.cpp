// Branding rows of hardware module 7: the product names of its devices, each
// device's board-specific rows before its general row, and the fallback row
// last.
#include "core/strings_i.h"

const ADAPTER_NAME_LOOKUP_TABLE_ENTRY Global_Module7AdapterLookupTable[] = {
    // vendor, device, subsystem vendor, subsystem device, revision, header
    // type, server bit, product name, controller type
    {0x8086, 0xF0A5, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Admin Queue Controller Network Connection", "fpga"},
    HUX_BRANDING_FALLBACK_ROW,
};
