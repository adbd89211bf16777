// PCI configuration-word access of the 10-gigabit chip layer.
#include "quorin_osdep.h"

namespace {

UINT16 NoConfigRead(void*, UINT32) { return 0; }
void NoConfigWrite(void*, UINT32, UINT16) {}

constexpr quorin_pci_config_access kNoConfigAccess = {NoConfigRead, NoConfigWrite};
// Never null, since the setter swaps a null argument for the default; the read and write below
// therefore call through it unchecked.
const quorin_pci_config_access* g_config_access = &kNoConfigAccess;

} // namespace

// Returns the access it replaces so the caller can restore it. Only the pointer is kept, so the
// new object must outlive its use.
const quorin_pci_config_access* quorin_set_pci_config_access(const quorin_pci_config_access* access) {
    const quorin_pci_config_access* previous = g_config_access;
    g_config_access = access != nullptr ? access : &kNoConfigAccess;
    return previous;
}

UINT16 quorin_read_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset) {
    return g_config_access->read_word(hw->back, byte_offset);
}

void quorin_write_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset, UINT16 value) {
    g_config_access->write_word(hw->back, byte_offset, value);
}
