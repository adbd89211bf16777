// PCI Express extended configuration space and the configuration store.
#include "os_i.h"

HUX_PCIEXP_CONFIG_STORE_ENTRY Global_PciExpConfigStore[HUX_PCIEXP_CONFIG_STORE_ENTRIES];
