// Per-client token buckets: `rate` requests a second, at most `burst` at once.
#ifndef AMBERTIDE_SERVE_RATE_LIMITER_H_
#define AMBERTIDE_SERVE_RATE_LIMITER_H_

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ambertide {

class RateLimiter {
 public:
  // A rate of 0 or less lets everything through.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  // Takes one token from `client`'s bucket; false when it is empty.
  bool Allow(const std::string& client) {
    if (rate_ <= 0) return true;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (buckets_.size() > kMaxClients) Forget(now);
    auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
      double seconds = std::chrono::duration<double>(now - bucket.last).count();
      bucket.tokens = std::min(burst_, bucket.tokens + seconds * rate_);
      bucket.last = now;
    }
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
  }

 private:
  static constexpr size_t kMaxClients = 65536;
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };

  // Drops the buckets that have filled up again: they hold nothing a fresh
  // one would not.
  void Forget(std::chrono::steady_clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      double seconds =
          std::chrono::duration<double>(now - it->second.last).count();
      if (it->second.tokens + seconds * rate_ >= burst_) {
        it = buckets_.erase(it);
      } else {
        ++it;
      }
    }
  }

  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_RATE_LIMITER_H_
