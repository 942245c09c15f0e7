// The scope guard restores on every way out, an error included, and not at all once dismissed.
#include "base/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ScopeGuard, RestoresOnReturnAndOnErrorButNotWhenDismissed) {
    int restored = 0;
    {
        const ScopeGuard guard([&] { ++restored; });
    }
    EXPECT_EQ(restored, 1);

    EXPECT_THROW(
        {
            const ScopeGuard guard([&] { ++restored; });
            throw std::runtime_error("way out");
        },
        std::runtime_error);
    EXPECT_EQ(restored, 2);

    {
        ScopeGuard guard([&] { ++restored; });
        guard.Dismiss();
    }
    EXPECT_EQ(restored, 2);
}

} // namespace
