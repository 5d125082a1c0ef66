// What one lookup run carries beside its result text: the caller's options
// (quality, how many hits), every request it made, the hits it found and the
// reason it ended as it did. One context per run; the lookups' parallel
// requests all write into the same one, so every member is thread-safe.
#ifndef AMBERTIDE_LOOKUPS_LOOKUP_CONTEXT_H_
#define AMBERTIDE_LOOKUPS_LOOKUP_CONTEXT_H_

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookups/result_text.h"

namespace ambertide {

// How a lookup run ended.
//   kHit          a hit (five values, or lyrics)
//   kNoHit        the service answered in its normal form and had nothing
//   kRefused      an HTTP status of 400 or more, or the platform's own refusal
//                 (risk control, a login demand, a rate limit)
//   kUnreachable  no answer at all (name, connection, time-out, TLS)
//   kClosed       the platform has closed for good; nothing was asked
enum class LookupStatus { kHit, kNoHit, kRefused, kUnreachable, kClosed };

// "hit", "no_hit", "refused", "unreachable", "closed".
std::string_view LookupStatusName(LookupStatus status);

// One finished request.
struct RequestRecord {
  std::string method;   // "GET", "POST", ...
  std::string url;      // as sent, with login-token query values shown as "…"
  std::string host;     // the host (and port) of `url`
  int httpStatus = 0;   // the response's status; 0 when none came
  std::string failure;  // the client's numbered failure ("704 ..."), or ""
  size_t bytes = 0;     // body bytes received
  long long milliseconds = 0;
  std::string note;  // what was left out of the request and why, or ""
};

struct LookupOptions {
  // "best", "flac", "320" or "128": the best tier at or below it; empty:
  // the platform's own setting, else "best".
  std::string quality;
  // 0: the single first hit; N: the first N hits, for listing.
  int listCount = 0;
  // Skip accompaniments, ringtones and fragments when choosing the hit.
  bool skipAccompaniment = true;
  // Called as each request finishes, on the thread that made it.
  std::function<void(const RequestRecord&)> onRequest;
};

// A hit: the five values and what else the lookup learnt about it.
struct Hit {
  SongInfo song;
  std::string album;
  std::string lyrics;   // LRC text when the platform gave it
  std::string songId;   // the platform's own id of the song
  std::string quality;  // the tier `song.audioUrl` is ("flac", "320", ...)
  std::string note;     // why the media address is empty or only a preview
};

class LookupContext {
 public:
  LookupContext() = default;
  explicit LookupContext(LookupOptions options);
  LookupContext(const LookupContext&) = delete;
  LookupContext& operator=(const LookupContext&) = delete;

  const LookupOptions& options() const { return options_; }

  void RecordRequest(RequestRecord record);
  // The platform answered in its own words that it will not serve us.
  void Refuse(std::string_view host, std::string_view reason);
  void AddHit(Hit hit);
  // The platform is closed; no request is made.
  void MarkClosed();

  // Derived from the hits and the requests: a hit wins; then a refusal, then
  // no answer at all; a run whose requests were all answered normally found
  // nothing.
  LookupStatus Status() const;
  // One line for the status: the refusal or failure with its host, or the
  // first hit's note.
  std::string Reason() const;
  // The host the reason is about ("" when none).
  std::string ReasonHost() const;
  std::vector<Hit> Hits() const;
  std::vector<RequestRecord> Requests() const;
  // The platform's own refusals so far, as (host, reason).
  std::vector<std::pair<std::string, std::string>> Refusals() const;

 private:
  struct Refusal {
    std::string host;
    std::string reason;
  };

  LookupOptions options_;
  mutable std::mutex mutex_;
  std::vector<RequestRecord> requests_;
  std::vector<Refusal> refusals_;
  std::vector<Hit> hits_;
  bool closed_ = false;
};

// True when `hit` counts as a hit: a title and a page or media address.
bool IsHit(const SongInfo& song);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_LOOKUP_CONTEXT_H_
