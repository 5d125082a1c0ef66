// Search results kept by (platform, keyword, quality, list length): in memory
// and, when configured, in a Redis shared by several instances. Concurrent
// identical searches share one lookup.
#ifndef AMBERTIDE_SERVE_SEARCH_CACHE_H_
#define AMBERTIDE_SERVE_SEARCH_CACHE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dispatch/search_report.h"
#include "serve/metrics.h"
#include "serve/worker_pool.h"

namespace ambertide {

// The cache's key for one search.
std::string SearchCacheKey(int platform, std::string_view keyword,
                           std::string_view quality, int listCount);

// A report as JSON for the shared cache, and back (nullopt when `text` is
// not one).
std::string ReportToText(const SearchReport& report);
std::optional<SearchReport> ReportFromText(std::string_view text);

// A Redis connection that gives up quietly: every failure counts as a miss
// and marks it away until a later try reconnects.
class SharedCache {
 public:
  // `address` is HOST:PORT. `log` receives one line when it goes away and
  // one when it is back.
  SharedCache(std::string address, Metrics& metrics,
              std::function<void(const std::string&)> log);
  ~SharedCache();
  SharedCache(const SharedCache&) = delete;
  SharedCache& operator=(const SharedCache&) = delete;

  std::optional<std::string> Get(const std::string& key);
  void Set(const std::string& key, const std::string& value, int seconds);

 private:
  struct Connection;
  bool Connected();  // with mutex_ held
  void Away(const std::string& why);

  std::string host_;
  int port_ = 0;
  Metrics& metrics_;
  std::function<void(const std::string&)> log_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
  bool away_ = false;
  std::chrono::steady_clock::time_point retry_at_{};
};

class SearchCache {
 public:
  struct Options {
    int cacheSeconds = 600;
    int emptySeconds = 30;  // for a search that found no media address
    std::string redis;      // HOST:PORT, or "" for none
    size_t maxEntries = 20000;
  };
  using Report = std::shared_ptr<const SearchReport>;
  // `cached`: answered without a lookup of its own.
  using Done = std::function<void(Report report, bool cached)>;

  SearchCache(Options options, WorkerPool& pool, Metrics& metrics,
              std::function<void(const std::string&)> log);

  // Answers `done` from the cache, by joining the same search already
  // running, or by running `compute` on the pool. False (and `done` not
  // called) when the pool's queue is full.
  bool Get(const std::string& key, std::function<SearchReport()> compute,
           Done done);

 private:
  struct Entry {
    Report report;
    std::chrono::steady_clock::time_point expires;
  };
  int LifetimeSeconds(const SearchReport& report) const;
  void Finish(const std::string& key, Report report, bool cached);
  // Removes the lookup of `key` from running_ and returns whoever waited
  // for it, the one who asked first at the front.
  std::vector<Done> TakeWaiting(const std::string& key);
  void Store(const std::string& key, const Report& report, int seconds);

  Options options_;
  WorkerPool& pool_;
  Metrics& metrics_;
  std::unique_ptr<SharedCache> shared_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::vector<Done>> running_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_SEARCH_CACHE_H_
