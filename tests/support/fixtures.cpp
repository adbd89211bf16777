// Shared test helpers that are not header-only.
#include "sim_fixture.h"
#include "test_adapter.h"

namespace hux_test {
namespace {

// These six accessors add the offset to the mapped base in bytes, so offset 0x10 at any width
// starts 16 bytes into the window. They check neither the range nor the base, and their status is
// 0 whatever the device returns.
HUX_STATUS ReadWindow32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32* Value) {
    *Value = HuxReadRegister32(Handle->RegisterSet + Offset);
    return 0;
}
HUX_STATUS ReadWindow16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16* Value) {
    *Value = HuxReadRegister16(Handle->RegisterSet + Offset);
    return 0;
}
HUX_STATUS ReadWindow8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8* Value) {
    *Value = HuxReadRegister8(Handle->RegisterSet + Offset);
    return 0;
}
HUX_STATUS WriteWindow32(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT32 Value) {
    HuxWriteRegister32(Handle->RegisterSet + Offset, Value);
    return 0;
}
HUX_STATUS WriteWindow16(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT16 Value) {
    HuxWriteRegister16(Handle->RegisterSet + Offset, Value);
    return 0;
}
HUX_STATUS WriteWindow8(HUX_ADAPTER_HANDLE Handle, HUX_REGISTER Offset, UINT8 Value) {
    HuxWriteRegister8(Handle->RegisterSet + Offset, Value);
    return 0;
}

} // namespace

TestAdapter::TestAdapter(sim::SimHost& host, std::shared_ptr<sim::MmioDevice> registers, uint64_t physical,
                         UINT32 window_length)
    : length_(window_length) {
    // The device goes onto the simulated physical address space first, so the mapping below finds
    // it behind `physical`. The move leaves `registers` empty for the rest of the constructor.
    host.physical().add_device(physical, window_length, std::move(registers));
    adapter_ = static_cast<HUX_ADAPTER_HANDLE>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
    // Takes the first free entry; the break keeps the adapter from filling every other free one.
    for (auto& slot : Global_HuxAdapters) {
        if (slot == nullptr) {
            slot = adapter_;
            break;
        }
    }
    void* window = nullptr;
    UINT32 length = window_length;
    if (HuxMmapAddress(&window, physical, &length) == 0)
        adapter_->RegisterSet = static_cast<UINT8*>(window);
    adapter_->HardwarePhysicalAddress = physical;
    // Only the MAC register entries are set here, so a test that needs another table function has
    // to set it itself.
    auto& table = adapter_->NdiFunctions;
    table.HuxFuncReadMacRegister32 = ReadWindow32;
    table.HuxFuncReadMacRegister16 = ReadWindow16;
    table.HuxFuncReadMacRegister8 = ReadWindow8;
    table.HuxFuncWriteMacRegister32 = WriteWindow32;
    table.HuxFuncWriteMacRegister16 = WriteWindow16;
    table.HuxFuncWriteMacRegister8 = WriteWindow8;
}

// Unmapping reads the adapter's fields and the table must not keep a dangling handle, so the
// structure is freed last.
TestAdapter::~TestAdapter() {
    if (adapter_->RegisterSet != nullptr)
        (void)HuxUnmapAddress(adapter_->RegisterSet, adapter_->HardwarePhysicalAddress, length_);
    for (auto& slot : Global_HuxAdapters)
        if (slot == adapter_)
            slot = nullptr;
    HUX_FREE(adapter_);
}

} // namespace hux_test
