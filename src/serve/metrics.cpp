/*
 * Counts requests, platform lookups, upstream failures and cache results in memory and renders
 * them as Prometheus text. The labelled counters live in maps behind one mutex, and a label pair
 * gets its series on first use, starting from zero. Text() holds the same mutex while it walks the
 * maps, so a lookup's latency and its outcome show up together. The cache totals and the
 * shared-cache state are atomics outside that lock.
 */
#include "serve/metrics.h"

#include <cstdio>

namespace ambertide {
namespace {

std::string Number(double value) {
  char buffer[32];
  // Six significant digits: 0.005 stays "0.005" and 1234567.8 becomes "1.23457e+06", well within
  // 32 bytes.
  std::snprintf(buffer, sizeof(buffer), "%.6g", value);
  return buffer;
}

}  // namespace

void Metrics::CountRequest(const std::string& route, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_[{route, status}];
}

void Metrics::CountLookup(const std::string& platform, LookupStatus status,
                          double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  Histogram& histogram = latency_[platform];
  // The buckets are cumulative: 0.03 s skips 0.005, 0.01 and 0.025 and adds to the eight from 0.05
  // up. 12 s adds to none of them and shows only in count and sum.
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++histogram.counts[i];
  }
  ++histogram.count;
  histogram.sum += seconds;
  ++outcomes_[{platform, std::string(LookupStatusName(status))}];
}

void Metrics::CountUpstreamFailure(const std::string& platform,
                                   const std::string& failureClass) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++failures_[{platform, failureClass}];
}

// SearchCache calls this from callers of its Get and from pool jobs alike; the atomic increment
// needs no lock.
void Metrics::CountCache(bool hit) { (hit ? cache_hits_ : cache_misses_)++; }

std::string Metrics::Text() const {
  std::string out;
  std::lock_guard<std::mutex> lock(mutex_);
  out +=
      "# HELP ambertide_requests_total Requests answered, by route and "
      "status.\n# TYPE ambertide_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    out += "ambertide_requests_total{route=\"" + key.first + "\",status=\"" +
           std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  }
  out +=
      "# HELP ambertide_lookup_seconds Platform lookup latency.\n"
      "# TYPE ambertide_lookup_seconds histogram\n";
  for (const auto& [platform, h] : latency_) {
    for (size_t i = 0; i < kBuckets.size(); ++i) {
      out += "ambertide_lookup_seconds_bucket{platform=\"" + platform +
             "\",le=\"" + Number(kBuckets[i]) + "\"} " +
             std::to_string(h.counts[i]) + "\n";
    }
    // The format wants a closing +Inf bucket equal to the total count; it is the one bucket that
    // includes lookups over 10 s.
    out += "ambertide_lookup_seconds_bucket{platform=\"" + platform +
           "\",le=\"+Inf\"} " + std::to_string(h.count) + "\n";
    out += "ambertide_lookup_seconds_sum{platform=\"" + platform + "\"} " +
           Number(h.sum) + "\n";
    out += "ambertide_lookup_seconds_count{platform=\"" + platform + "\"} " +
           std::to_string(h.count) + "\n";
  }
  out +=
      "# HELP ambertide_lookups_total Platform lookups, by outcome.\n"
      "# TYPE ambertide_lookups_total counter\n";
  for (const auto& [key, count] : outcomes_) {
    out += "ambertide_lookups_total{platform=\"" + key.first + "\",outcome=\"" +
           key.second + "\"} " + std::to_string(count) + "\n";
  }
  out +=
      "# HELP ambertide_upstream_failures_total Failed platform requests, by "
      "class.\n"
      "# TYPE ambertide_upstream_failures_total counter\n";
  for (const auto& [key, count] : failures_) {
    out += "ambertide_upstream_failures_total{platform=\"" + key.first +
           "\",class=\"" + key.second + "\"} " + std::to_string(count) + "\n";
  }
  out +=
      "# HELP ambertide_cache_hits_total Searches answered from the cache.\n"
      "# TYPE ambertide_cache_hits_total counter\n"
      "ambertide_cache_hits_total " +
      std::to_string(cache_hits_.load()) +
      "\n# HELP ambertide_cache_misses_total Searches that ran a lookup.\n"
      "# TYPE ambertide_cache_misses_total counter\n"
      "ambertide_cache_misses_total " +
      std::to_string(cache_misses_.load()) + "\n";
  // Loaded once, so the test and the printed value agree. At -1 the gauge is left out, which keeps
  // "not configured" apart from 0, "away".
  int shared = shared_cache_.load();
  if (shared >= 0) {
    out +=
        "# HELP ambertide_shared_cache_up 1 while the Redis cache answers, 0 "
        "while it is away (searches then run uncached by it).\n"
        "# TYPE ambertide_shared_cache_up gauge\n"
        "ambertide_shared_cache_up " +
        std::to_string(shared) + "\n";
  }
  return out;
}

}  // namespace ambertide
