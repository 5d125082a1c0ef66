/*
 * Answers a search from memory, from a run already under way, from Redis or by computing it, in
 * that order. SearchCache::Get settles the first two on the calling thread and posts the rest to
 * the pool; the job stores the report, then Finish hands it to the callers waiting under its key.
 * One mutex guards entries_ and running_ and is released before callbacks, Redis calls and the
 * computation. SharedCache is the Redis side: one connection behind its own mutex, and while it is
 * away searches go on without it.
 */
#include "serve/search_cache.h"

#include <hiredis/hiredis.h>

#include <nlohmann/json.hpp>

namespace ambertide {
namespace {

using Json = nlohmann::json;

// Reverses LookupStatusName by trying the listed values. Another name reads as kNoHit, so a new
// status has to be added here to survive the shared cache.
LookupStatus StatusNamed(const std::string& name) {
  for (LookupStatus status :
       {LookupStatus::kHit, LookupStatus::kNoHit, LookupStatus::kRefused,
        LookupStatus::kUnreachable, LookupStatus::kClosed}) {
    if (LookupStatusName(status) == name) return status;
  }
  return LookupStatus::kNoHit;
}

// For 2 s after a failure, calls skip Redis at once instead of each waiting for a connection
// timeout.
constexpr auto kRetryAfter = std::chrono::seconds(2);

}  // namespace

std::string SearchCacheKey(int platform, std::string_view keyword,
                           std::string_view quality, int listCount) {
  // The keyword comes last, so colons in it cannot shift the other parts. Platform 2, "晴天",
  // quality "high" and 5 results give "ambertide:search:1:2:high:5:晴天".
  return "ambertide:search:1:" + std::to_string(platform) + ":" +
         std::string(quality) + ":" + std::to_string(listCount) + ":" +
         std::string(keyword);
}

// The names written here must change together with those in ReportFromText, which rejects a text
// that lacks one.
std::string ReportToText(const SearchReport& report) {
  Json hits = Json::array();
  for (const Hit& hit : report.lookup.hits) {
    hits.push_back({{"page", hit.song.pageUrl},
                    {"audio", hit.song.audioUrl},
                    {"title", hit.song.title},
                    {"singer", hit.song.singer},
                    {"cover", hit.song.coverUrl},
                    {"album", hit.album},
                    {"lyrics", hit.lyrics},
                    {"id", hit.songId},
                    {"quality", hit.quality},
                    {"note", hit.note}});
  }
  Json object = {{"platform", report.platform},
                 {"found", report.found},
                 {"noticed", report.noticed},
                 {"fields", report.fields},
                 {"lyrics", report.lyrics},
                 {"text", report.lookup.text},
                 {"status", LookupStatusName(report.lookup.status)},
                 {"reason", report.lookup.reason},
                 {"reason_host", report.lookup.reasonHost},
                 {"hits", hits}};
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw, here inside a
  // pool job.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<SearchReport> ReportFromText(std::string_view text) {
  Json object = Json::parse(text, nullptr, false);
  // Covers broken JSON as well, which parses to a discarded value. On nullopt the job in
  // SearchCache::Get computes the report afresh.
  if (!object.is_object()) return std::nullopt;
  try {
    SearchReport report;
    report.platform = object.at("platform").get<int>();
    report.found = object.at("found").get<bool>();
    report.noticed = object.at("noticed").get<bool>();
    const Json& fields = object.at("fields");
    // A shorter array makes at() throw and the whole text is rejected; extra entries are ignored.
    for (size_t i = 0; i < report.fields.size(); ++i) {
      report.fields[i] = fields.at(i).get<std::string>();
    }
    report.lyrics = object.at("lyrics").get<std::string>();
    report.lookup.text = object.at("text").get<std::string>();
    report.lookup.status = StatusNamed(object.at("status").get<std::string>());
    report.lookup.reason = object.at("reason").get<std::string>();
    report.lookup.reasonHost = object.at("reason_host").get<std::string>();
    for (const Json& item : object.at("hits")) {
      Hit hit;
      hit.song.pageUrl = item.at("page").get<std::string>();
      hit.song.audioUrl = item.at("audio").get<std::string>();
      hit.song.title = item.at("title").get<std::string>();
      hit.song.singer = item.at("singer").get<std::string>();
      hit.song.coverUrl = item.at("cover").get<std::string>();
      hit.album = item.at("album").get<std::string>();
      hit.lyrics = item.at("lyrics").get<std::string>();
      hit.songId = item.at("id").get<std::string>();
      hit.quality = item.at("quality").get<std::string>();
      hit.note = item.at("note").get<std::string>();
      report.lookup.hits.push_back(std::move(hit));
    }
    return report;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// Owns the hiredis context, so resetting connection_ also closes the socket.
struct SharedCache::Connection {
  redisContext* context = nullptr;
  ~Connection() {
    if (context != nullptr) redisFree(context);
  }
};

SharedCache::SharedCache(std::string address, Metrics& metrics,
                         std::function<void(const std::string&)> log)
    : metrics_(metrics), log_(std::move(log)) {
  // "cache:6380" gives host "cache" and port 6380; without a colon the whole address is the host.
  size_t colon = address.rfind(':');
  host_ = address.substr(0, colon);
  if (colon != std::string::npos) {
    port_ = std::atoi(address.c_str() + colon + 1);
  }
  // "cache:" and a port that is not a number both come out of atoi as 0 and end up here.
  if (port_ <= 0) port_ = 6379;
  metrics_.SetSharedCache(0);
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed first connection is said once here (Away); Connected() stays
  // quiet until it is back.
  Connected();
}

// Defaulted here, where Connection is a complete type and can be destroyed.
SharedCache::~SharedCache() = default;

// Needs mutex_ held. away_ limits the log to one line per outage, however many retries fail;
// Connected() clears it and logs the return.
void SharedCache::Away(const std::string& why) {
  connection_.reset();
  retry_at_ = std::chrono::steady_clock::now() + kRetryAfter;
  metrics_.SetSharedCache(0);
  if (!away_) {
    away_ = true;
    log_("shared cache " + host_ + ":" + std::to_string(port_) + " is away (" +
         why + "); searching without it until it is back");
  }
}

// Needs mutex_ held. Reconnects on demand, so an outage ends with the first call after retry_at_
// that gets through.
bool SharedCache::Connected() {
  if (connection_) return true;
  if (std::chrono::steady_clock::now() < retry_at_) return false;
  // 300 ms, for connecting and, through redisSetTimeout, for later reads and writes, so a stalled
  // server cannot hold a worker indefinitely.
  timeval timeout{0, 300000};
  redisContext* context =
      redisConnectWithTimeout(host_.c_str(), port_, timeout);
  if (context == nullptr || context->err != 0) {
    // The message is copied before redisFree releases the context that holds it.
    std::string why = context != nullptr ? context->errstr : "no memory";
    if (context != nullptr) redisFree(context);
    Away(why);
    return false;
  }
  redisSetTimeout(context, timeout);
  connection_ = std::make_unique<Connection>();
  connection_->context = context;
  metrics_.SetSharedCache(1);
  if (away_) {
    away_ = false;
    log_("shared cache " + host_ + ":" + std::to_string(port_) + " is back");
  }
  return true;
}

std::optional<std::string> SharedCache::Get(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Connected()) return std::nullopt;
  // %b takes a pointer and a length, so a key with spaces stays one argument. The lock covers the
  // whole round trip because a hiredis context cannot be shared between threads at once.
  auto* reply = static_cast<redisReply*>(
      redisCommand(connection_->context, "GET %b", key.data(), key.size()));
  if (reply == nullptr) {
    // A null reply means the context is no longer usable. errstr becomes a temporary string for
    // this call, so it outlives the context Away() frees.
    Away(connection_->context->errstr);
    return std::nullopt;
  }
  std::optional<std::string> value;
  // An absent key comes as a nil reply and, like an error reply, gives nullopt while the
  // connection stays up.
  if (reply->type == REDIS_REPLY_STRING) {
    value = std::string(reply->str, reply->len);
  }
  freeReplyObject(reply);
  return value;
}

void SharedCache::Set(const std::string& key, const std::string& value,
                      int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Connected()) return;
  // Value and expiry go in one command, so no key is left without a lifetime. An error reply is
  // dropped: the report is merely not shared.
  auto* reply = static_cast<redisReply*>(
      redisCommand(connection_->context, "SET %b %b EX %d", key.data(),
                   key.size(), value.data(), value.size(), seconds));
  if (reply == nullptr) {
    Away(connection_->context->errstr);
    return;
  }
  freeReplyObject(reply);
}

SearchCache::SearchCache(Options options, WorkerPool& pool, Metrics& metrics,
                         std::function<void(const std::string&)> log)
    : options_(std::move(options)), pool_(pool), metrics_(metrics) {
  if (!options_.redis.empty()) {
    shared_ =
        std::make_unique<SharedCache>(options_.redis, metrics, std::move(log));
  }
}

int SearchCache::LifetimeSeconds(const SearchReport& report) const {
  // A found report without audio or lyrics, and with a status other than kHit, gets the same
  // lifetime as an empty one.
  bool good =
      report.found && (!report.audio().empty() || !report.lyrics.empty() ||
                       report.lookup.status == LookupStatus::kHit);
  return good ? options_.cacheSeconds : options_.emptySeconds;
}

void SearchCache::Store(const std::string& key, const Report& report,
                        int seconds) {
  // A lifetime of 0 or less turns storing off for that class of report.
  if (seconds <= 0) return;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Expired entries go first. With maxEntries 1000, the second loop then erases until 499 are
  // left, so the full scan is not repeated on each insert.
  if (entries_.size() >= options_.maxEntries) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      it = it->second.expires <= now ? entries_.erase(it) : std::next(it);
    }
    // Still full of live entries: make room by dropping about half.
    for (auto it = entries_.begin();
         entries_.size() >= options_.maxEntries / 2 && it != entries_.end();) {
      it = entries_.erase(it);
    }
  }
  entries_[key] = Entry{report, now + std::chrono::seconds(seconds)};
}

// Moves the list out and clears the key in one locked step, so a callback is taken once and then
// runs without the lock.
std::vector<SearchCache::Done> SearchCache::TakeWaiting(
    const std::string& key) {
  std::vector<Done> waiting;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = running_.find(key);
  if (it != running_.end()) {
    waiting = std::move(it->second);
    running_.erase(it);
  }
  return waiting;
}

// Run after Store: a caller arriving in between finds the stored entry, and one arriving earlier
// is in the waiting list.
void SearchCache::Finish(const std::string& key, Report report, bool cached) {
  std::vector<Done> waiting = TakeWaiting(key);
  for (size_t i = 0; i < waiting.size(); ++i) {
    // The first asked for the lookup; the others joined it.
    waiting[i](report, cached || i > 0);
  }
}

bool SearchCache::Get(const std::string& key,
                      std::function<SearchReport()> compute, Done done) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      if (it->second.expires > std::chrono::steady_clock::now()) {
        // Copies the shared pointer, so the report stays alive if the entry is erased once the
        // lock is gone.
        Report report = it->second.report;
        lock.unlock();
        metrics_.CountCache(true);
        done(report, true);
        return true;
      }
      entries_.erase(it);
    }
    auto running = running_.find(key);
    if (running != running_.end()) {
      // Joining counts as a hit, since no second lookup is started; `done` runs later, from
      // Finish.
      running->second.push_back(std::move(done));
      lock.unlock();
      metrics_.CountCache(true);
      return true;
    }
    // Tested before the key is registered, so a full pool leaves nothing in running_ to undo.
    if (!pool_.HasRoom()) return false;
    running_[key].push_back(std::move(done));
  }
  // Posted without the lock, which the job itself needs; the pool may therefore fill up after
  // HasRoom(). The job holds `this`, so the cache must outlive it.
  bool posted = pool_.TryPost([this, key, compute = std::move(compute)] {
    if (shared_) {
      if (std::optional<std::string> text = shared_->Get(key)) {
        if (std::optional<SearchReport> report = ReportFromText(*text)) {
          auto shared_report =
              std::make_shared<const SearchReport>(std::move(*report));
          // The shared cache keeps its own lifetime; the copy here lives
          // no longer than a fresh entry would.
          Store(key, shared_report, LifetimeSeconds(*shared_report));
          metrics_.CountCache(true);
          Finish(key, shared_report, true);
          return;
        }
      }
    }
    metrics_.CountCache(false);
    auto report = std::make_shared<const SearchReport>(compute());
    int seconds = LifetimeSeconds(*report);
    Store(key, report, seconds);
    // Redis refuses an expiry of 0, so a report that is not kept here is not sent there either.
    if (shared_ && seconds > 0)
      shared_->Set(key, ReportToText(*report), seconds);
    Finish(key, report, false);
  });
  // The key has to leave running_, or later callers would join a lookup that never runs.
  if (!posted) {
    std::vector<Done> dropped = TakeWaiting(key);
    // The first is the caller, who learns it from the result; whoever
    // joined in the meantime shares the refusal.
    for (size_t i = 1; i < dropped.size(); ++i) dropped[i](nullptr, false);
    return false;
  }
  return true;
}

}  // namespace ambertide
