#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "lookups/lookup_support.h"

namespace ambertide {
namespace {

// A search nobody waits for still has to end before what it reads goes
// away; the count of such tasks is what lets the caller know.
TEST(DetachedTest, WaitingSeesTasksStillRunningAndTheirEnd) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(StartDetached([released, &ended] {
      released.wait();
      ++ended;
    }));
  }
  EXPECT_FALSE(WaitForDetached(std::chrono::milliseconds(0)));
  EXPECT_EQ(ended.load(), 0);
  release.set_value();
  EXPECT_TRUE(WaitForDetached(std::chrono::seconds(30)));
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace ambertide
