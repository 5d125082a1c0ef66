// Runs one job per listed hit (its media address, say) at the same time, a
// few at once, so that a list of N costs about one answer's time, not N.
#ifndef AMBERTIDE_LOOKUPS_FAN_OUT_H_
#define AMBERTIDE_LOOKUPS_FAN_OUT_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace ambertide {

// How many of a list's requests run at once.
inline constexpr size_t kFanOutLimit = 6;

// Calls job(i) for every i below `count`, on at most `limit` threads; one
// job runs on the calling thread. Returns when every job has finished.
template <typename Job>
void FanOut(size_t count, const Job& job, size_t limit = kFanOutLimit) {
  if (count == 0) return;
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> threads;
  size_t extra = std::min(count, std::max<size_t>(limit, 1)) - 1;
  threads.reserve(extra);
  for (size_t t = 0; t < extra; ++t) threads.emplace_back(worker);
  worker();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_FAN_OUT_H_
