// The NVM store's slots on the hand-made adapter.
#include "vpd_test_support.h"

namespace vpd_test {

namespace {

// The slots are plain functions that get just an adapter handle, so they reach the current test's
// store through this pointer. It is null outside SetUp and TearDown.
NvmStore* g_store = nullptr;

constexpr HUX_STATUS kStoreFailure = HUX_TIMEOUT_ERROR;

HUX_STATUS ReadWord(HUX_ADAPTER_HANDLE, UINT32 word, UINT16* value) {
    NvmStore& s = *g_store;
    ++s.read_calls;
    // A failed read leaves the caller's value untouched.
    if (word >= s.words.size() || s.failing_reads.count(word) != 0)
        return kStoreFailure;
    *value = s.words[word];
    return 0;
}

HUX_STATUS WriteWord(HUX_ADAPTER_HANDLE, UINT32 word, UINT16 value) {
    NvmStore& s = *g_store;
    // Taken before the call is logged, so the first write has index 0. Failed writes are logged
    // too.
    const size_t call = s.writes.size();
    s.writes.emplace_back(word, value);
    if (s.failing_write_calls.count(call) != 0 || word >= s.words.size())
        return kStoreFailure;
    auto left = s.write_failures_left.find(word);
    if (left != s.write_failures_left.end() && left->second > 0) {
        // With a count of 2, the first two writes to the word fail and the third is stored.
        --left->second;
        return kStoreFailure;
    }
    s.words[word] = value;
    return 0;
}

HUX_STATUS UpdateChecksum(HUX_ADAPTER_HANDLE) {
    NvmStore& s = *g_store;
    ++s.checksum_updates;
    return s.checksum_fails ? kStoreFailure : 0;
}

HUX_STATUS ReadFlash(HUX_ADAPTER_HANDLE, UINT32 index, UINT8* value) {
    NvmStore& s = *g_store;
    s.flash_reads.push_back(index);
    if (index >= s.flash.size() || s.failing_flash_reads.count(index) != 0)
        return kStoreFailure;
    *value = s.flash[index];
    return 0;
}

HUX_STATUS AcquireFlash(HUX_ADAPTER_HANDLE, BOOLEAN) {
    NvmStore& s = *g_store;
    ++s.acquires;
    // An unset status answers as an adapter without flash ownership would.
    return s.acquire_status.value_or(HUX_NOT_IMPLEMENTED);
}

HUX_STATUS ReleaseFlash(HUX_ADAPTER_HANDLE) {
    ++g_store->releases;
    return 0;
}

} // namespace

NvmStore* CurrentStore() { return g_store; }

void NvmAdapterTest::SetUp() {
    hux_test::StartedLibraryTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it must be checked
    // here.
    if (HasFatalFailure())
        return;
    g_store = &store;
    adapter_ = std::make_unique<hux_test::TestAdapter>(host, std::make_shared<sim::RegisterFile>());
    auto& table = (*adapter_)->NdiFunctions;
    table.HuxFuncReadEeprom16 = ReadWord;
    table.HuxFuncWriteEeprom16 = WriteWord;
    table.HuxFuncUpdateEepromChecksum = UpdateChecksum;
    table.HuxFuncReadFlash8 = ReadFlash;
    table.HuxFuncAcquireFlashOwnership = AcquireFlash;
    table.HuxFuncReleaseFlashOwnership = ReleaseFlash;
}

void NvmAdapterTest::TearDown() {
    // The adapter goes first, while the store and the library it was built on are still there.
    adapter_.reset();
    g_store = nullptr;
    hux_test::StartedLibraryTest::TearDown();
}

} // namespace vpd_test
