// The dispatcher end to end on the feature stand-in: every identifier its
// family lists runs through BrevPerformDiagnosticTest with the public
// calls' own parameter blocks and passes.
#include <vector>

#include "diag/brevdiag.h"
#include "diag/engines/brevengines.h"
#include "tests/features/offload_fixture.h"

namespace {

using DispatchTest = feature_test::OffloadTest;

TEST_F(DispatchTest, EveryListedIdentifierPasses) {
    std::vector<UINT32> tests(BREV_MAX_SUPPORTED_TESTS);
    UINT32 count = static_cast<UINT32>(tests.size());
    ASSERT_EQ(BrevGetSupportedTests(node, &count, tests.data()), 0u);
    tests.resize(count);
    const std::vector<UINT32> expected = {2, 5, 20, 21, 22, 27, 28, 29, 33, 40, 57, 58, 59, 60, BREV_TEST_ID_LOOPBACK};
    EXPECT_EQ(tests, expected);
    for (UINT32 id : tests) {
        EXPECT_EQ(BrevPerformDiagnosticTest(node, nullptr, 0, id, &stop, nullptr, nullptr), 0u)
            << "test " << id << " (" << BrevGetTestNameString(static_cast<INT32>(id)) << ")";
    }
}

} // namespace
