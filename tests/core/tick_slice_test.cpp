#include "player/platform/tick_slice.h"

#include <gtest/gtest.h>

#include <thread>

namespace tamblor::platform {
namespace {

int ItemsUntilSpent(TickSlice& slice, int most) {
  for (int i = 1; i <= most; ++i)
    if (slice.Spent()) return i;
  return -1;
}

TEST(TickSlice, EndsOnTheItemThatReachesTheCount) {
  TickSlice by_count(5, std::chrono::hours(1));
  EXPECT_EQ(ItemsUntilSpent(by_count, 100), 5);
  TickSlice untimed(1000, std::chrono::steady_clock::duration::zero());
  EXPECT_EQ(ItemsUntilSpent(untimed, 2000), 1000);
}

TEST(TickSlice, EndsAtTheFirstClockReadingPastItsTime) {
  // The time counts from the first reading, kClockEvery items in.
  constexpr int kEvery = static_cast<int>(TickSlice::kClockEvery);
  TickSlice timed(1000000, std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(ItemsUntilSpent(timed, kEvery), -1) << "a slice's time starts at its first reading";
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(ItemsUntilSpent(timed, 100), kEvery);
  // Without a time, the same waits change nothing.
  TickSlice untimed(1000000, std::chrono::steady_clock::duration::zero());
  EXPECT_EQ(ItemsUntilSpent(untimed, kEvery), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(ItemsUntilSpent(untimed, 100), -1);
}

}  // namespace
}  // namespace tamblor::platform
