#include "base/BusyScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

// The flag is set inside the scope and cleared however it is left.
TEST(BusyScopeTest, TheFlagIsSetWhileTheScopeLivesAndClearedOnEveryWayOut)
{
    bool busy = false;
    const auto work = [&busy](bool fail) {
        BusyScope scope(busy);
        EXPECT_TRUE(busy);
        if (fail)
            throw std::runtime_error("failed half way");
        return 1;
    };
    EXPECT_EQ(work(false), 1);
    EXPECT_FALSE(busy);
    EXPECT_THROW(work(true), std::runtime_error);
    EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace velmora
