#include "platform/ui/ThrottledAction.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

TEST(ThrottledActionTest, FirstRequestRunsAtOnceAndABurstFoldsIntoOneLaterRun) {
    int runs = 0;
    platform::ui::ThrottledAction action(30, [&] { ++runs; });
    action.request();
    EXPECT_EQ(runs, 1);
    for (int i = 0; i < 5; ++i) action.request();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(action.pending());
    ASSERT_TRUE(testing_support::esperaAte([&] { return runs == 2; }, 2000));
    // Nothing asked since: the interval ends without a run, and the next request is immediate again.
    ASSERT_TRUE(testing_support::serveAteOTimer(60));
    EXPECT_EQ(runs, 2);
    action.request();
    EXPECT_EQ(runs, 3);
}

}  // namespace
