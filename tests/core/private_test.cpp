// The private table and the virtual functions opened from a physical
// function.
#include "core_fixture.h"

namespace hux_test {
namespace {

// Works on the adapter's private function table, where a slot left empty makes its call answer
// 0xC86A0003.
class PrivateTest : public CoreTest {
  protected:
    // Returns a reference, so a slot assigned through it takes effect in the adapter at once.
    HUX_NDI_PRIVATE_FUNCTION_TABLE& priv() { return adapter->private_table(); }
};

// Written by the stubs, which cannot capture, to show which handle and number the library passed
// on.
void* g_seen_handle = nullptr;
UINT32 g_seen_number = 0;

TEST_F(PrivateTest, EveryVirtualFunctionCallRefusesANullHandle) {
    // Real buffers are passed where a call moves data, so that the null handle is the reason for
    // the refusal.
    UINT8 buffer[8] = {};
    UINT16 length = 0;
    UINT32 queue = 0;
    const HUX_STATUS answers[] = {
        _HuxVfReleaseAdapter(nullptr),
        _HuxVfInitializeAdminQ(nullptr, 32),
        _HuxVfShutdownAdminQ(nullptr),
        _HuxVfSendAdminQCmd(nullptr, buffer, 8, buffer, 8, FALSE),
        _HuxVfClearSendAdminQ(nullptr),
        _HuxVfReceiveAdminQCmd(nullptr, buffer, 8, buffer, 8, &queue),
        _HuxVfGetCurrentTxQueue(nullptr, &queue),
        _HuxVfGetCurrentRxQueue(nullptr, &queue),
        _HuxVfReset(nullptr),
        _HuxVfEnableQueue(nullptr, 0, HUX_TX_QUEUE),
        _HuxVfDisableQueue(nullptr, 0, HUX_RX_QUEUE),
        _HuxVfAllocateTransmitResources(nullptr, 1, nullptr),
        _HuxVfAllocateTransmitResourcesPerQueue(nullptr, 1, nullptr, 0),
        _HuxVfAllocateReceiveResources(nullptr, 1, nullptr),
        _HuxVfAllocateReceiveResourcesPerQueue(nullptr, 1, nullptr, 0),
        _HuxVfFreeTransmitResources(nullptr),
        _HuxVfFreeTransmitResourcesPerQueue(nullptr, 0),
        _HuxVfFreeReceiveResources(nullptr),
        _HuxVfFreeReceiveResourcesPerQueue(nullptr, 0),
        _HuxVfSendMessageToPf(nullptr, buffer, 8),
        _HuxVfReceiveMessageFromPf(nullptr, buffer, &length),
    };
    // EXPECT lets the loop go on after a mismatch, so one wrong call does not hide the others.
    for (HUX_STATUS answer : answers)
        EXPECT_EQ(answer, 0xC86A2001u);
}

TEST_F(PrivateTest, PhysicalFunctionCallsReachTheAdaptersOwnSlots) {
    UINT8 message[4] = {1, 2, 3, 4};
    // Valid arguments and no slot yet: the call passes its checks and stops at the empty slot.
    EXPECT_EQ(_HuxVfSendMessageToVf(handle(), 3, message, 4), 0xC86A0003u);
    priv()._HuxFuncVfSendMessageToVf = [](HUX_VF_ADAPTER_HANDLE pf, UINT32 vf, UINT8*, UINT16) -> HUX_STATUS {
        g_seen_handle = pf;
        g_seen_number = vf;
        return 0;
    };
    EXPECT_EQ(_HuxVfSendMessageToVf(handle(), 3, message, 4), 0u);
    EXPECT_EQ(g_seen_handle, handle());
    EXPECT_EQ(g_seen_number, 3u);
    // The slot is filled by now, so the refusal comes from the check of the message pointer.
    EXPECT_EQ(_HuxVfSendMessageToVf(handle(), 3, nullptr, 4), 0xC86A2001u);
    EXPECT_EQ(_HuxVfSendMessageToVf(nullptr, 3, message, 4), 0xC86A2001u);
    UINT16 length = 0;
    EXPECT_EQ(_HuxVfReceiveMessageFromVf(handle(), nullptr, &length), 0xC86A2001u);
    // Separates the two answers: a valid handle without a slot gives 0xC86A0003, and a null handle
    // is refused before the slot is considered.
    EXPECT_EQ(_HuxEnableQueue(handle(), 1, HUX_TX_QUEUE), 0xC86A0003u);
    EXPECT_EQ(_HuxDisableQueue(nullptr, 1, HUX_TX_QUEUE), 0xC86A2001u);
}

TEST_F(PrivateTest, NvmHelpersCheckTheHandleAndTheOffsetSlotTakesOnlyThePointer) {
    static UINT32* seen = nullptr;
    UINT32 offset = 0;
    EXPECT_EQ(_HuxGetOriginalIpsomarIdOffset(nullptr, &offset), 0xC86A2001u);
    EXPECT_EQ(_HuxPreserveFeatureConfig(nullptr, nullptr, 0), 0xC86A2001u);
    EXPECT_EQ(_HuxGetOriginalIpsomarIdOffset(handle(), &offset), 0xC86A0003u);
    // The slot receives no handle, so the module cannot check it; the library has to do so before
    // the call.
    priv()._HuxFuncGetOriginalIpsomarIdOffset = [](UINT32* out) -> HUX_STATUS {
        seen = out;
        *out = 0x41;
        return 0;
    };
    EXPECT_EQ(_HuxGetOriginalIpsomarIdOffset(handle(), &offset), 0u);
    // The caller's own pointer is passed through, not the address of a temporary.
    EXPECT_EQ(seen, &offset);
    EXPECT_EQ(offset, 0x41u);
}

TEST_F(PrivateTest, OpeningAVirtualFunctionWithoutTheSlotFreesTheProvisionalRecord) {
    // A value that is not null and is never dereferenced, so the null found afterwards must have
    // been written by the failing call.
    HUX_VF_ADAPTER_HANDLE vf = reinterpret_cast<HUX_VF_ADAPTER_HANDLE>(0x1);
    EXPECT_EQ(_HuxVfInitializeAdapter(handle(), 0, &vf, 0), 0xC86A0003u);
    EXPECT_EQ(vf, nullptr);
    EXPECT_EQ(_HuxVfInitializeAdapter(nullptr, 0, &vf, 0), 0xC86A2001u);
    EXPECT_EQ(vf, nullptr);
    // A missing output pointer is answered with 1, not with the status for a bad handle.
    EXPECT_EQ(_HuxVfInitializeAdapter(handle(), 0, nullptr, 0), 1u);
}

TEST_F(PrivateTest, OpenedVirtualFunctionReachesItsParentsTable) {
    priv()._HuxFuncVfInitializeAdapter = [](HUX_ADAPTER_HANDLE pf, UINT32, HUX_ADAPTER_HANDLE* vf,
                                            UINT32) -> HUX_STATUS {
        // The provisional record names the parent in its second field.
        EXPECT_EQ(reinterpret_cast<HUX_VF_ADAPTER_STRUCTURE*>(*vf)->PfHandle, pf);
        // Leaves *vf as it is, so the provisional record becomes the opened handle and has to be
        // freed by the test at the end.
        return 0;
    };
    priv()._HuxFuncVfReset = [](HUX_VF_ADAPTER_HANDLE vf) -> HUX_STATUS {
        g_seen_handle = vf;
        return 0x77;
    };
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(_HuxVfInitializeAdapter(handle(), 2, &vf, 0), 0u);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(static_cast<HUX_VF_ADAPTER_STRUCTURE*>(vf)->PfHandle, handle());
    EXPECT_EQ(_HuxVfReset(vf), 0x77u);
    EXPECT_EQ(g_seen_handle, vf);
    // An empty slot in the parent's table; this answer shows that the parent was found, in
    // contrast to the refusal further down.
    EXPECT_EQ(_HuxVfShutdownAdminQ(vf), 0xC86A0003u);
    // Once the parent is gone, its handle in the record is refused.
    auto* parent = adapter->operator->();
    // A parent handle counts as valid while it is listed here, so emptying its entry makes it look
    // closed without destroying the adapter.
    for (auto& entry : Global_HuxAdapters)
        if (entry == parent)
            entry = nullptr;
    EXPECT_EQ(_HuxVfReset(vf), 0xC86A2001u);
    for (auto& entry : Global_HuxAdapters)
        if (entry == nullptr) {
            // Any free entry will do, since the lookup goes by pointer. The break matters: without
            // it the parent would be entered in every free slot.
            entry = parent;
            break;
        }
    // No release slot is installed in this test, so the record is freed directly.
    HUX_FREE(vf);
}

// Head has to be the first member: the library treats the handle as a HUX_VF_ADAPTER_STRUCTURE,
// and the address of this record is then also that of Head.
struct ModuleVfRecord {
    HUX_VF_ADAPTER_STRUCTURE Head;
    int Extra;
};

TEST_F(PrivateTest, ModuleMayReplaceTheProvisionalRecordWithItsOwn) {
    priv()._HuxFuncVfInitializeAdapter = [](HUX_ADAPTER_HANDLE pf, UINT32 id, HUX_ADAPTER_HANDLE* vf,
                                            UINT32) -> HUX_STATUS {
        auto* own = static_cast<ModuleVfRecord*>(HUX_ALLOC(sizeof(ModuleVfRecord)));
        // Must be filled in before the record is handed over, because later calls reach the
        // parent's table through it.
        own->Head.PfHandle = pf;
        own->Extra = static_cast<int>(id);
        *vf = reinterpret_cast<HUX_ADAPTER_HANDLE>(own);
        return 0;
    };
    // The module allocated the record, so its release slot frees it, with the function that pairs
    // with HUX_ALLOC.
    priv()._HuxFuncVfReleaseAdapter = [](HUX_ADAPTER_HANDLE vf) -> HUX_STATUS {
        HUX_FREE(vf);
        return 0;
    };
    HUX_VF_ADAPTER_HANDLE vf = nullptr;
    ASSERT_EQ(_HuxVfInitializeAdapter(handle(), 5, &vf, 0), 0u);
    // The 5 passed as the number comes back through the module's own field, which proves that the
    // returned handle is the replacement.
    EXPECT_EQ(static_cast<ModuleVfRecord*>(vf)->Extra, 5);
    // The provisional record went when the module replaced it (the leak
    // checker of the native build would report it otherwise).
    EXPECT_EQ(_HuxVfReleaseAdapter(vf), 0u);
}

} // namespace
} // namespace hux_test
