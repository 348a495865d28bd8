// The browser the page tests drive is ended hard when a test is done; what it
// makes in the temporary folder must go with the test, not pile up in /tmp.
#include "support/headless_chromium.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace test_support {
namespace {
namespace fs = std::filesystem;

TEST(HeadlessChromium, LeavesNothingInTheTemporaryFolder) {
    TempDir temporary;
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    {
        HeadlessChromium browser;
        EXPECT_EQ(browser.evaluate("6 * 7"), 42);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporary.path())) left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace test_support
