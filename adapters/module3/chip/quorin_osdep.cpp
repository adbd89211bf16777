// MAC register and PCI configuration-word access of the 10-gigabit chip
// layer.
#include "quorin_osdep.h"

#include "core/device_i.h"
#include "os/pci_i.h"

namespace {

// The default pair: the adapter's own configuration space, by the device
// location in the adapter record behind `back`. Without a record nothing is
// reached: a read gives 0.
UINT16 AdapterConfigRead(void* back, UINT32 byte_offset) {
    auto* adapter = static_cast<HUX_ADAPTER_STRUCTURE*>(back);
    if (adapter == nullptr)
        return 0;
    UINT32 dword = 0;
    if (HuxReadPciConfig32(adapter->DeviceLocation, byte_offset / 4, &dword) != 0)
        return 0;
    return static_cast<UINT16>(dword >> (8 * (byte_offset & 2)));
}

void AdapterConfigWrite(void* back, UINT32 byte_offset, UINT16 value) {
    auto* adapter = static_cast<HUX_ADAPTER_STRUCTURE*>(back);
    if (adapter == nullptr)
        return;
    (void)_HuxWritePciConfig16(adapter->DeviceLocation, byte_offset & ~1u, value);
}

constexpr quorin_pci_config_access kAdapterConfigAccess = {AdapterConfigRead, AdapterConfigWrite};
const quorin_pci_config_access* g_config_access = &kAdapterConfigAccess;

} // namespace

UINT32 quorin_rd32(const quorin_hw* hw, UINT32 reg) { return _HuxReadMacReg(quorin_handle(hw), reg); }

void quorin_wr32(const quorin_hw* hw, UINT32 reg, UINT32 value) {
    (void)HuxWriteMacRegister32(quorin_handle(hw), reg, value);
}

const quorin_pci_config_access* quorin_set_pci_config_access(const quorin_pci_config_access* access) {
    const quorin_pci_config_access* previous = g_config_access;
    g_config_access = access != nullptr ? access : &kAdapterConfigAccess;
    return previous;
}

UINT16 quorin_read_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset) {
    return g_config_access->read_word(hw->back, byte_offset);
}

void quorin_write_pci_cfg_word(quorin_hw* hw, UINT32 byte_offset, UINT16 value) {
    g_config_access->write_word(hw->back, byte_offset, value);
}
