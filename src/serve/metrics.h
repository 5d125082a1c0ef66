// The service's counters, written out in the Prometheus text format.
#ifndef AMBERTIDE_SERVE_METRICS_H_
#define AMBERTIDE_SERVE_METRICS_H_

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "lookups/lookup_context.h"

namespace ambertide {

class Metrics {
 public:
  void CountRequest(const std::string& route, int status);
  // One finished lookup of `platform` (its short name).
  void CountLookup(const std::string& platform, LookupStatus status,
                   double seconds);
  // One failed upstream request of `platform`: "transport" (no answer),
  // "http_4xx", "http_5xx", or "refused" (the platform's own words).
  void CountUpstreamFailure(const std::string& platform,
                            const std::string& failureClass);
  void CountCache(bool hit);
  // -1: no shared cache configured; 0: away; 1: connected.
  void SetSharedCache(int state) { shared_cache_ = state; }

  std::string Text() const;

 private:
  static constexpr std::array<double, 11> kBuckets = {
      0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
  struct Histogram {
    std::array<long long, kBuckets.size()> counts{};
    long long count = 0;
    double sum = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, long long> requests_;
  std::map<std::string, Histogram> latency_;
  std::map<std::pair<std::string, std::string>, long long> outcomes_;
  std::map<std::pair<std::string, std::string>, long long> failures_;
  std::atomic<long long> cache_hits_{0};
  std::atomic<long long> cache_misses_{0};
  std::atomic<int> shared_cache_{-1};
};

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_METRICS_H_
